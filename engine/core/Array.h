// The engine's arrays.
//
//   TArray<T>          growable array of any element type; storage made with array new, so every slot is a
//                      constructed object; growth by 13/8 from at least 4 slots.
//   TSmallArray<T, N>  the same with its first N slots inside the object; growth by 13/8 with no minimum.
//   TPodArray<T>       array of plain values kept in malloc'd storage and moved as raw bytes by realloc;
//                      growth by 1.7 with at least 8 slots.
//
// Counts are signed 32-bit. Growth is reckoned in 64 bits; an array asked to hold more than a count can
// number ends the program with a message (Container_TooLarge) instead of writing past its storage. Storage
// that cannot be had is std::bad_alloc, as from array new: the array is left as it was, and whoever fills it
// from a file (a course's pieces) refuses that file and goes on.
//
// None of them locks anything: each instance is used by one thread at a time.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Zek
{

// A container was asked for more than a signed 32-bit count can number (what: its kind, slots: the count
// asked for). Its callers hold on to the indices and pointers it hands out, so there is no sound way on:
// the program ends here, with the message in the log and on standard error.
[[noreturn]] void Container_TooLarge(const char* what, int64_t slots);

// The count after adding n slots to count, which must still be a count.
inline int32_t GrownCount(int32_t count, int64_t n, const char* what)
{
    const int64_t grown = static_cast<int64_t>(count) + n;
    if (grown < 0 || grown > INT32_MAX)
        Container_TooLarge(what, grown);
    return static_cast<int32_t>(grown);
}

// Next capacity of the typed arrays: 13/8 of the old one (integer product, then division rounding down),
// repeated until n fits. Computed in 64 bits so that huge arrays do not wrap.
inline int32_t GrowCapacity13_8(int64_t capacity, int32_t n)
{
    while (capacity < n)
    {
        int64_t next = capacity * 13 / 8;
        capacity = next > capacity ? next : capacity + 1;
    }
    return capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity);
}

// What the arrays hold, for those who charge a budget before they fill one (a course's pieces): at most, per
// element, its slot, the spare slots the last growth added beside it, and, while the array grows, its slot in the
// storage being left (old and new live at once while the values are copied or moved). The typed arrays grow by
// 13/8, so an element holds at most 1 + 5/8 + 1 = 21/8 slots; the plain-value arrays by 1.7, at most 2.7 slots
// (realloc may copy). Each storage block also costs the C library's chunk header.
constexpr int64_t kHeapChunkBytes = 16;
constexpr int64_t TypedArray_SlotBytesBound(int64_t slotBytes)
{
    return (slotBytes * 21 + 7) / 8;
}
constexpr int64_t PodArray_SlotBytesBound(int64_t slotBytes)
{
    return (slotBytes * 27 + 9) / 10;
}
// A plain-value array sized once for n values (SetCount, Reserve): exactly its slots, at least 8.
constexpr int64_t PodArray_BytesExact(int64_t slotBytes, int64_t n)
{
    return (n > 8 ? n : 8) * slotBytes + kHeapChunkBytes;
}
// The whole of a typed array of n elements grown one at a time (its first storage has 4 slots).
constexpr int64_t TypedArray_BytesBound(int64_t slotBytes, int64_t n)
{
    return (n <= 4 ? 4 * slotBytes : n * TypedArray_SlotBytesBound(slotBytes)) + kHeapChunkBytes;
}

template <class T>
class TArray
{
public:
    TArray() = default;
    // No storage yet; the first reservation allocates at least initialCapacity slots.
    explicit TArray(int32_t initialCapacity) : mCapacity(initialCapacity > 0 ? -initialCapacity : 0) {}
    TArray(const TArray& other) { *this = other; }
    TArray(TArray&& other) noexcept { Swap(other); }
    ~TArray() { delete[] mData; }

    // Count 0, then room for exactly the other's count, then element-wise assignment.
    TArray& operator=(const TArray& other)
    {
        if (this != &other)
        {
            mCount = 0;
            SetCount(other.mCount);
            for (int32_t i = 0; i < mCount; ++i)
                mData[i] = other.mData[i];
        }
        return *this;
    }
    TArray& operator=(TArray&& other) noexcept
    {
        if (this != &other)
        {
            FreeStorage();
            Swap(other);
        }
        return *this;
    }

    // Makes room for n slots. With grow set the capacity follows the 13/8 rule (from at least 4), otherwise
    // it becomes exactly n. A pending initial capacity (see the constructor) is honoured either way.
    void Reserve(int32_t n, bool grow)
    {
        if (mCapacity >= n)
            return;
        int32_t newCapacity;
        if (mCapacity < 0)
            newCapacity = n > -mCapacity ? n : -mCapacity;
        else if (grow)
            newCapacity = GrowCapacity13_8(mCapacity > 4 ? mCapacity : 4, n);
        else
            newCapacity = n;
        Reallocate(newCapacity);
    }

    // Room for exactly n (no growth rule), then count = n. New slots keep their default-constructed value.
    void SetCount(int32_t n)
    {
        Reserve(n, false);
        mCount = n;
    }

    // Appends a copy of the value; returns its index. The value may live inside this array.
    int32_t Add(const T& value)
    {
        if (mCount >= mCapacity)
        {
            T copy(value);
            Reserve(GrownCount(mCount, 1, "array"), true);
            mData[mCount] = std::move(copy);
        }
        else
        {
            mData[mCount] = value;
        }
        return mCount++;
    }
    int32_t Add(T&& value)
    {
        if (mCount >= mCapacity)
        {
            T moved(std::move(value));
            Reserve(GrownCount(mCount, 1, "array"), true);
            mData[mCount] = std::move(moved);
        }
        else
        {
            mData[mCount] = std::move(value);
        }
        return mCount++;
    }
    // Appends a slot and returns it. The slot may still hold a value from an earlier use: the caller
    // assigns every field.
    T& Add()
    {
        Reserve(GrownCount(mCount, 1, "array"), true);
        return mData[mCount++];
    }

    // Stores the value at index i (clamped to 0..count), moving the elements from i on up by one.
    // Returns the new count.
    int32_t InsertAt(int32_t i, const T& value)
    {
        T copy(value);
        Reserve(GrownCount(mCount, 1, "array"), true);
        if (i < 0)
            i = 0;
        if (i > mCount)
            i = mCount;
        for (int32_t j = mCount; j > i; --j)
            mData[j] = std::move(mData[j - 1]);
        mData[i] = std::move(copy);
        return ++mCount;
    }

    // Removes element i; the last element takes its place. Order is not kept.
    void RemoveAtSwap(int32_t i)
    {
        assert(i >= 0 && i < mCount);
        --mCount;
        if (i != mCount)
            mData[i] = std::move(mData[mCount]);
    }
    // Removes element i keeping the order of the others.
    void RemoveAtShift(int32_t i)
    {
        assert(i >= 0 && i < mCount);
        --mCount;
        for (int32_t j = i; j < mCount; ++j)
            mData[j] = std::move(mData[j + 1]);
    }
    void RemoveLast(int32_t n = 1) { mCount -= n < mCount ? n : mCount; }

    int32_t IndexOf(const T& value) const
    {
        for (int32_t i = 0; i < mCount; ++i)
            if (mData[i] == value)
                return i;
        return -1;
    }
    // Removes the first element equal to the value (swapping the last into its slot); its index or -1.
    int32_t RemoveValue(const T& value)
    {
        int32_t i = IndexOf(value);
        if (i >= 0)
            RemoveAtSwap(i);
        return i;
    }

    void Clear() { mCount = 0; }
    // With clear set the count becomes 0 first; then room for exactly n.
    void ReserveAndClear(int32_t n, bool clear)
    {
        if (clear)
            mCount = 0;
        Reserve(n, false);
    }
    void FreeStorage()
    {
        delete[] mData;
        mData = nullptr;
        mCount = 0;
        mCapacity = 0;
    }

    int32_t Count() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    int32_t GetCapacity() const { return mCapacity < 0 ? 0 : mCapacity; }

    T& At(int32_t i)
    {
        assert(i >= 0 && i < mCount);
        return mData[i];
    }
    const T& At(int32_t i) const
    {
        assert(i >= 0 && i < mCount);
        return mData[i];
    }
    T& operator[](int32_t i)
    {
        assert(i >= 0 && i < mCount);
        return mData[i];
    }
    const T& operator[](int32_t i) const
    {
        assert(i >= 0 && i < mCount);
        return mData[i];
    }
    T& Last()
    {
        assert(mCount > 0);
        return mData[mCount - 1];
    }
    const T& Last() const
    {
        assert(mCount > 0);
        return mData[mCount - 1];
    }
    T* GetData() { return mData; }
    const T* GetData() const { return mData; }
    T* End() { return mData + mCount; }
    const T* End() const { return mData + mCount; }
    T* begin() { return mData; }
    T* end() { return mData + mCount; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

private:
    void Reallocate(int32_t newCapacity)
    {
        T* fresh = new T[newCapacity];
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (mCount > 0)
                std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(mData),
                            sizeof(T) * static_cast<size_t>(mCount));
        }
        else
        {
            for (int32_t i = 0; i < mCount; ++i)
                fresh[i] = std::move(mData[i]);
        }
        delete[] mData;
        mData = fresh;
        mCapacity = newCapacity;
    }
    void Swap(TArray& other) noexcept
    {
        std::swap(mCount, other.mCount);
        std::swap(mCapacity, other.mCapacity);
        std::swap(mData, other.mData);
    }

    int32_t mCount = 0;
    int32_t mCapacity = 0;  // -n: no storage yet, the first reservation allocates at least n
    T* mData = nullptr;
};

// An array whose first N slots lie inside the object, so short lists never reach the heap.
template <class T, int32_t N>
class TSmallArray
{
    static_assert(N > 0, "a small array needs at least one inline slot");

public:
    TSmallArray() = default;
    TSmallArray(const TSmallArray& other) { *this = other; }
    ~TSmallArray() { FreeStorage(); }

    TSmallArray& operator=(const TSmallArray& other)
    {
        if (this != &other)
        {
            mCount = 0;
            Reserve(other.mCount, false);
            for (int32_t i = 0; i < other.mCount; ++i)
                mData[i] = other.mData[i];
            mCount = other.mCount;
        }
        return *this;
    }

    // With grow set the capacity is multiplied by 13/8 from its current value until n fits; otherwise it
    // becomes exactly n. The inline slots are given up for a heap array and never used again.
    void Reserve(int32_t n, bool grow)
    {
        if (mCapacity >= n)
            return;
        int32_t newCapacity = grow ? GrowCapacity13_8(mCapacity, n) : n;
        T* fresh = new T[newCapacity];
        for (int32_t i = 0; i < mCount; ++i)
            fresh[i] = std::move(mData[i]);
        if (mData != mInline)
            delete[] mData;
        mData = fresh;
        mCapacity = newCapacity;
    }

    int32_t Add(const T& value)
    {
        if (mCount >= mCapacity)
        {
            T copy(value);
            Reserve(GrownCount(mCount, 1, "array"), true);
            mData[mCount] = std::move(copy);
        }
        else
        {
            mData[mCount] = value;
        }
        return mCount++;
    }
    T& Add()
    {
        Reserve(GrownCount(mCount, 1, "array"), true);
        return mData[mCount++];
    }
    void RemoveAtShift(int32_t i)
    {
        assert(i >= 0 && i < mCount);
        --mCount;
        for (int32_t j = i; j < mCount; ++j)
            mData[j] = std::move(mData[j + 1]);
    }
    void Clear() { mCount = 0; }

    // Frees a heap array and returns to the inline slots, so the array stays usable afterwards.
    void FreeStorage()
    {
        if (mData != mInline)
            delete[] mData;
        mData = mInline;
        mCapacity = N;
        mCount = 0;
    }

    int32_t Count() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    int32_t GetCapacity() const { return mCapacity; }
    bool UsesInlineSlots() const { return mData == mInline; }
    T& operator[](int32_t i)
    {
        assert(i >= 0 && i < mCount);
        return mData[i];
    }
    const T& operator[](int32_t i) const
    {
        assert(i >= 0 && i < mCount);
        return mData[i];
    }
    T& Last()
    {
        assert(mCount > 0);
        return mData[mCount - 1];
    }
    T* begin() { return mData; }
    T* end() { return mData + mCount; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

private:
    int32_t mCount = 0;
    int32_t mCapacity = N;
    T* mData = mInline;
    T mInline[N];
};

// An array of plain values: the storage comes from malloc/realloc, so values move as raw bytes. New slots
// are value-initialised in place: zero for pointers, integers and plain records; a type whose default
// constructor sets nothing (Vector3) keeps whatever bytes the allocator gave.
template <class T>
class TPodArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "TPodArray moves its values as raw bytes");

public:
    TPodArray() = default;
    explicit TPodArray(int32_t n) { Reserve(n, true); }
    TPodArray(const TPodArray& other) { *this = other; }
    TPodArray(TPodArray&& other) noexcept { Swap(other); }
    ~TPodArray() { Free(); }

    TPodArray& operator=(const TPodArray& other)
    {
        if (this != &other)
        {
            SetCount(other.mCount, true);
            if (other.mCount > 0)
                std::memcpy(static_cast<void*>(mData), other.mData, sizeof(T) * static_cast<size_t>(other.mCount));
        }
        return *this;
    }
    TPodArray& operator=(TPodArray&& other) noexcept
    {
        if (this != &other)
        {
            Free();
            Swap(other);
        }
        return *this;
    }

    // Appends the value, growing by 1.7 when full; returns its index.
    int32_t Add(const T& value)
    {
        if (mCount == mCapacity)
        {
            T copy = value;  // the value may live in the storage that realloc is about to move
            Grow(GrownCapacity(GrownCount(mCount, 1, "plain array")));
            mData[mCount] = copy;
        }
        else
        {
            mData[mCount] = value;
        }
        return mCount++;
    }

    // Appends n slots for the caller to fill; returns the first of them.
    T* Append(int32_t n)
    {
        const int32_t count = GrownCount(mCount, n, "plain array");
        if (mCapacity < count)
            Grow(GrownCapacity(count));
        mCount = count;
        return mData + (mCount - n);
    }

    // Capacity max(8, n), keeping the contents.
    void Grow(int32_t n)
    {
        int32_t newCapacity = n > 8 ? n : 8;
        T* fresh =
            static_cast<T*>(std::realloc(static_cast<void*>(mData), sizeof(T) * static_cast<size_t>(newCapacity)));
        if (!fresh)
            throw std::bad_alloc();
        mData = fresh;
        for (int32_t i = mCapacity; i < newCapacity; ++i)
            ::new (static_cast<void*>(mData + i)) T();
        mCapacity = newCapacity;
    }

    // Fresh storage of max(8, n) slots; the old values are gone and the count is left as it was.
    void Allocate(int32_t n)
    {
        std::free(static_cast<void*>(mData));
        mData = nullptr;
        mCapacity = 0;
        try
        {
            Grow(n);
        }
        catch (...)
        {
            // No storage: nothing may be counted in it.
            mCount = 0;
            throw;
        }
    }

    void Reserve(int32_t n, bool fresh)
    {
        if (mCapacity >= n)
            return;
        if (fresh || mCount == 0)
            Allocate(n);
        else
            Grow(n);
    }

    T* SetCount(int32_t n, bool fresh)
    {
        Reserve(n, fresh);
        mCount = n;
        return mData;
    }

    int32_t IndexOf(const T& value) const
    {
        for (int32_t i = 0; i < mCount; ++i)
            if (mData[i] == value)
                return i;
        return -1;
    }
    // Removes the first equal value, moving the last value into its slot; its index or -1.
    int32_t RemoveValue(const T& value)
    {
        int32_t i = IndexOf(value);
        if (i >= 0)
            RemoveAtSwap(i);
        return i;
    }
    // Removes slot i, moving the last value into it.
    void RemoveAtSwap(int32_t i)
    {
        assert(i >= 0 && i < mCount);
        --mCount;
        mData[i] = mData[mCount];
    }

    void Clear() { mCount = 0; }
    void Free()
    {
        std::free(static_cast<void*>(mData));
        mData = nullptr;
        mCount = 0;
        mCapacity = 0;
    }

    // Storage for the values held and no more (at least 8 slots; none when empty), once a large count is gone.
    void ShrinkToFit()
    {
        if (mCount == 0)
            Free();
        else if (mCapacity > (mCount > 8 ? mCount : 8))
            Grow(mCount);
    }

    int32_t Count() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    int32_t GetCapacity() const { return mCapacity; }
    T& operator[](int32_t i)
    {
        assert(i >= 0 && i < mCapacity);
        return mData[i];
    }
    const T& operator[](int32_t i) const
    {
        assert(i >= 0 && i < mCapacity);
        return mData[i];
    }
    T& Last()
    {
        assert(mCount > 0);
        return mData[mCount - 1];
    }
    T* GetData() { return mData; }
    const T* GetData() const { return mData; }
    T* begin() { return mData; }
    T* end() { return mData + mCount; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

private:
    // 1.7 times the capacity (rounded down), at least the count that must fit and at most the largest count.
    int32_t GrownCapacity(int32_t count) const
    {
        const int64_t grown = static_cast<int64_t>(mCapacity) * 17 / 10;
        return grown < count ? count : (grown > INT32_MAX ? INT32_MAX : static_cast<int32_t>(grown));
    }

    void Swap(TPodArray& other) noexcept
    {
        std::swap(mData, other.mData);
        std::swap(mCount, other.mCount);
        std::swap(mCapacity, other.mCapacity);
    }

    T* mData = nullptr;
    int32_t mCount = 0;
    int32_t mCapacity = 0;
};

}  // namespace Zek
