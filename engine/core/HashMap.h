// Hash map keyed by text (held as a CStr) or by a signed 32-bit integer.
//
// The entries lie in one TArray in insertion order (a removal moves the last entry into the hole), so
// iteration walks one array; each bucket holds the index of the first entry of its chain. The bucket count
// is a power of two, at least 8, kept at no less than twice the entry count. Text keys hash with
// HashString (seed 0) and compare case-sensitively; integer keys are their own hash.
//
// Insert does not look for an existing key: inserting a key twice keeps two entries and lookups find the
// later one. Use InsertUnique to refuse duplicates. Not thread-safe.
#pragma once

#include "engine/core/Array.h"
#include "engine/core/Log.h"
#include "engine/core/Str.h"
#include "engine/core/StrUtils.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace Zek
{

// A text key as the map's operations take it: plain C text or any engine string (null counts as empty).
struct THashTextKey
{
    const char* text;
    THashTextKey(const char* t) : text(t ? t : "") {}
    THashTextKey(const CStringBase& s) : text(s.GetBuffer()) {}
};

// How a key type is hashed, compared and stored.
template <class K>
struct THashKeyTraits;

template <>
struct THashKeyTraits<int32_t>
{
    using Arg = int32_t;
    static int32_t Hash(int32_t key) { return key; }
    static bool Equal(int32_t stored, int32_t key) { return stored == key; }
    static void Store(int32_t& stored, int32_t key) { stored = key; }
    static int32_t ArgOf(int32_t stored) { return stored; }
};

template <>
struct THashKeyTraits<CStr>
{
    using Arg = THashTextKey;
    static int32_t Hash(const THashTextKey& key) { return static_cast<int32_t>(HashString(key.text, 0)); }
    static bool Equal(const CStr& stored, const THashTextKey& key)
    {
        return std::strcmp(stored.GetBuffer(), key.text) == 0;
    }
    static void Store(CStr& stored, const THashTextKey& key) { stored = key.text; }
    static THashTextKey ArgOf(const CStr& stored) { return THashTextKey(stored); }
};

template <class K, class V>
class THashMap
{
public:
    using Traits = THashKeyTraits<K>;
    using KeyArg = typename Traits::Arg;

    struct Entry
    {
        int32_t hash;
        int32_t next;  // next entry of the same chain, -1 at the end
        K key;
        V value;
    };

    // What one entry holds at most, in bytes, for those who charge a budget before they fill a map: its place in
    // the entry array (with the growth's room), and its buckets: the map keeps up to four buckets an entry, and a
    // rehash holds the old array while it makes the new one of twice as many.
    static constexpr int64_t kEntryBytesBound =
        TypedArray_SlotBytesBound(static_cast<int64_t>(sizeof(Entry))) + 6 * static_cast<int64_t>(sizeof(int32_t));

    THashMap() = default;
    // Room for exactly n entries and buckets for them.
    explicit THashMap(int32_t room) { Reserve(room); }

    // Adds an entry for the key and returns its value slot, default-constructed, for the caller to assign.
    V& Insert(const KeyArg& key) { return Emplace(key, nullptr); }
    V& Insert(const KeyArg& key, const V& value) { return Emplace(key, &value); }
    // False, changing nothing, when the key is already present.
    bool InsertUnique(const KeyArg& key, const V& value)
    {
        if (Find(key))
            return false;
        Emplace(key, &value);
        return true;
    }

    // The entry of the key inserted last, or null.
    Entry* Find(const KeyArg& key) { return const_cast<Entry*>(std::as_const(*this).Find(key)); }
    const Entry* Find(const KeyArg& key) const
    {
        if (mMask < 0)
            return nullptr;
        int32_t hash = Traits::Hash(key);
        for (int32_t i = mBuckets[hash & mMask]; i >= 0; i = mEntries[i].next)
        {
            const Entry& e = mEntries[i];
            if (e.hash == hash && Traits::Equal(e.key, key))
                return &e;
        }
        return nullptr;
    }
    // The found value, or a default-made one (null for pointer values).
    V FindValue(const KeyArg& key) const
    {
        const Entry* e = Find(key);
        return e ? e->value : V();
    }
    V FindValueOr(const KeyArg& key, const V& fallback) const
    {
        const Entry* e = Find(key);
        return e ? e->value : fallback;
    }

    // Takes the key's entry (as Find finds it) out of its chain, leaving it in the entry array; returns
    // its index or -1.
    int32_t Unlink(const KeyArg& key)
    {
        if (mMask < 0)
            return -1;
        int32_t hash = Traits::Hash(key);
        int32_t* link = &mBuckets[hash & mMask];
        for (int32_t i = *link; i >= 0; i = *link)
        {
            Entry& e = mEntries[i];
            if (e.hash == hash && Traits::Equal(e.key, key))
            {
                *link = e.next;
                return i;
            }
            link = &e.next;
        }
        return -1;
    }

    // Removes the key's entry; the last entry moves into its slot. A missing key gives false, with the
    // warning "Tried to remove non-existing element" when warn is set.
    bool Remove(const KeyArg& key, bool warn = false)
    {
        int32_t i = Unlink(key);
        if (i < 0)
        {
            if (warn)
                gLog.Warning("Tried to remove non-existing element");
            return false;
        }
        int32_t last = mEntries.Count() - 1;
        if (i != last)
        {
            // Unlinked by index, not by key: with duplicate keys another entry could match the key first.
            UnlinkIndex(last);
            mEntries[i] = std::move(mEntries[last]);
            LinkIndex(i);
        }
        mEntries.RemoveLast(1);
        return true;
    }

    // Every bucket empty and no entries; storage kept.
    void Clear()
    {
        for (int32_t& head : mBuckets)
            head = -1;
        mEntries.Clear();
    }

    // Storage for the entries held and buckets for them, once many have gone (a course's million entities): the
    // entries keep their order.
    void ShrinkToFit()
    {
        if (mEntries.GetCapacity() <= 2 * mEntries.Count() + 8)
            return;
        TArray<Entry> kept(mEntries.Count());
        for (Entry& e : mEntries)
            kept.Add() = std::move(e);
        mEntries = std::move(kept);
        mBuckets.FreeStorage();
        Rehash(mEntries.Count());
    }

    // Room for exactly n entries, then buckets for n.
    void Reserve(int32_t n)
    {
        mEntries.Reserve(n, false);
        Rehash(n);
    }

    // Bucket count max(8, smallest power of two >= 2n) up to 2^30, every entry relinked in index order.
    void Rehash(int32_t n)
    {
        int32_t bucketCount = 8;
        while (bucketCount < 2 * static_cast<int64_t>(n) && bucketCount < MAX_BUCKETS)
            bucketCount *= 2;
        mBuckets.SetCount(bucketCount);
        for (int32_t& head : mBuckets)
            head = -1;
        mMask = bucketCount - 1;
        for (int32_t i = 0; i < mEntries.Count(); ++i)
            LinkIndex(i);
    }

    int32_t Count() const { return mEntries.Count(); }
    bool IsEmpty() const { return mEntries.IsEmpty(); }
    int32_t GetBucketCount() const { return mMask + 1; }
    Entry& operator[](int32_t i) { return mEntries[i]; }
    const Entry& operator[](int32_t i) const { return mEntries[i]; }
    const TArray<Entry>& GetEntries() const { return mEntries; }
    Entry* begin() { return mEntries.begin(); }
    Entry* end() { return mEntries.end(); }
    const Entry* begin() const { return mEntries.begin(); }
    const Entry* end() const { return mEntries.end(); }

private:
    // The largest power of two a signed 32-bit bucket count holds; past it the chains grow longer instead.
    static constexpr int32_t MAX_BUCKETS = 1 << 30;

    V& Emplace(const KeyArg& key, const V* value)
    {
        if (mEntries.Count() >= mEntries.GetCapacity())
        {
            // Growth moves the entries, and the key or the value may live in one of them: hold copies.
            K heldKey;
            Traits::Store(heldKey, key);
            std::optional<V> heldValue;
            if (value)
                heldValue.emplace(*value);
            mEntries.Reserve(mEntries.Count() + 1, true);
            return Emplace(Traits::ArgOf(heldKey), heldValue ? &*heldValue : nullptr);
        }
        if (2 * static_cast<int64_t>(mEntries.Count()) >= mMask + 1 && mMask + 1 < MAX_BUCKETS)
            Rehash(mEntries.Count());
        int32_t index = mEntries.Count();
        Entry& e = mEntries.Add();
        e.hash = Traits::Hash(key);
        e.next = -1;
        Traits::Store(e.key, key);
        if (value)
            e.value = *value;
        else
            e.value = V();
        LinkIndex(index);
        return e.value;
    }

    void LinkIndex(int32_t i)
    {
        int32_t& head = mBuckets[mEntries[i].hash & mMask];
        mEntries[i].next = head;
        head = i;
    }
    void UnlinkIndex(int32_t i)
    {
        int32_t* link = &mBuckets[mEntries[i].hash & mMask];
        while (*link != i)
            link = &mEntries[*link].next;
        *link = mEntries[i].next;
    }

    TArray<Entry> mEntries;
    TArray<int32_t> mBuckets;
    int32_t mMask = -1;
};

}  // namespace Zek
