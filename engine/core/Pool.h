// Free-list object pool: the storage of pooled classes (components, drawables, renderer objects).
//
// A slot is the object's bytes followed by one pointer-sized word: the free-list link while the slot is free,
// the object's index in the live lists while it is handed out. The word lies outside the object, so an object
// can be built in a slot without disturbing it, and freeing one finds its place in the live lists at once, once
// a look through the few blocks has found the slot is the pool's: making and freeing n objects costs
// O(n log n) at worst whatever the order (a course of a hundred thousand entities leaves as fast as it came).
// Blocks of slots come from malloc and are returned only by Clear. The pool neither constructs nor destroys
// objects: a pooled class routes its operator new/delete here (ZEK_POOLED_CLASS below), so creating and
// deleting one never reaches the heap.
//
// A block that cannot be had is std::bad_alloc, as from operator new, and the pool is left as it was: whoever
// makes objects from a file (a course's entities) refuses that file, and the program goes on.
// Not thread-safe.
#pragma once

#include "engine/core/Array.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace Zek
{

template <class T>
class TPool
{
public:
    // Growth factors: 1.6 for most pools, 1.5 for the renderer's object pools and the material pool.
    static constexpr float kDefaultGrowth = 1.6f;

    // An empty pool; with reserve > 0 one block of that many slots.
    explicit TPool(int32_t reserve = 0, float growth = kDefaultGrowth) : mGrowth(growth) { Grow(reserve); }
    TPool(const TPool&) = delete;
    TPool& operator=(const TPool&) = delete;
    ~TPool() { Clear(); }

    // Hands out a slot (uninitialised bytes for one T). When none is free the pool grows to
    // max(8, total * growth) slots first. A freed slot is the first to be handed out again.
    T* Alloc()
    {
        if (!mFreeHead)
        {
            // Reckoned in 64 bits: the product can pass what a signed 32-bit count holds.
            int64_t target = static_cast<int64_t>(static_cast<float>(mTotal) * mGrowth);
            if (target < 8)
                target = 8;
            if (target <= mTotal)
                target = static_cast<int64_t>(mTotal) + 1;
            if (target > INT32_MAX)
                target = GrownCount(mTotal, 1, "pool");
            Grow(static_cast<int32_t>(target - mTotal));
        }
        unsigned char* slot = mFreeHead;
        T* object = reinterpret_cast<T*>(slot);
        // The live lists make room first: when they cannot, the slot stays free and nothing changed.
        const int32_t index = mLive.Add(object);
        try
        {
            mLive2.Add(object);
        }
        catch (...)
        {
            mLive.RemoveAtSwap(index);
            throw;
        }
        mFreeHead = Link(slot);
        SetIndex(slot, index);
        return object;
    }

    // Gives the object's slot back; the object must already be destroyed. An object the pool did not hand
    // out, or one already given back, changes nothing.
    void Free(T* object)
    {
        if (!object)
            return;
        unsigned char* slot = reinterpret_cast<unsigned char*>(object);
        // The word after a slot is read only once the slot is known to be one of the pool's: past an object
        // that is not, it would be someone else's memory.
        if (!Owns(slot))
            return;
        const intptr_t index = GetIndex(slot);
        if (index < 0 || index >= mLive.Count() || mLive[static_cast<int32_t>(index)] != object)
            return;
        // Both lists hold the object at the same place (they change together): the last object takes its
        // place in each, and learns its new index.
        const int32_t i = static_cast<int32_t>(index);
        mLive.RemoveAtSwap(i);
        mLive2.RemoveAtSwap(i);
        if (i < mLive.Count())
            SetIndex(reinterpret_cast<unsigned char*>(mLive[i]), i);
        Link(slot) = mFreeHead;
        mFreeHead = slot;
    }

    // Adds a block of n slots (nothing for n <= 0), linked in address order; it becomes the first block
    // and its first slot the free head. Its last slot links to the slots that were free before, so that a
    // reservation made while some are free loses none of them.
    void Grow(int32_t n)
    {
        if (n <= 0)
            return;
        Block* block = static_cast<Block*>(std::malloc(sizeof(Block)));
        if (!block)
            throw std::bad_alloc();
        block->storage = static_cast<unsigned char*>(AllocateStorage(static_cast<size_t>(n) * kSlotSize));
        if (!block->storage)
        {
            std::free(block);
            throw std::bad_alloc();
        }
        block->count = n;
        block->next = mBlocks;
        mBlocks = block;
        mTotal += n;
        for (int32_t i = 0; i < n; ++i)
        {
            unsigned char* slot = block->storage + static_cast<size_t>(i) * kSlotSize;
            Link(slot) = i + 1 < n ? slot + kSlotSize : mFreeHead;
        }
        mFreeHead = block->storage;
    }

    // Gives back to the system every block that holds no handed-out object, and the live lists' spare room: a course
    // of a million entities leaves the pool as large as it made it, and the next course, whatever it is made of,
    // finds that memory in use. The free slots of the blocks kept are linked again in address order. Linear in the
    // pool's slots; for the moment a course is left, not for a frame.
    void Trim()
    {
        Block** link = &mBlocks;
        while (Block* block = *link)
        {
            bool used = false;
            for (int32_t i = 0; i < block->count && !used; ++i)
                used = IsLive(block->storage + static_cast<size_t>(i) * kSlotSize);
            if (used)
            {
                link = &block->next;
                continue;
            }
            *link = block->next;
            mTotal -= block->count;
            std::free(block->storage);
            std::free(block);
        }
        mFreeHead = nullptr;
        unsigned char** tail = &mFreeHead;
        for (Block* block = mBlocks; block; block = block->next)
            for (int32_t i = 0; i < block->count; ++i)
            {
                unsigned char* slot = block->storage + static_cast<size_t>(i) * kSlotSize;
                if (IsLive(slot))
                    continue;
                *tail = slot;
                tail = &Link(slot);
            }
        *tail = nullptr;
        mLive.ShrinkToFit();
        mLive2.ShrinkToFit();
    }

    // Frees every block; objects still handed out become invalid.
    void Clear()
    {
        while (mBlocks)
        {
            Block* next = mBlocks->next;
            std::free(mBlocks->storage);
            std::free(mBlocks);
            mBlocks = next;
        }
        mLive.Free();
        mLive2.Free();
        mTotal = 0;
        mFreeHead = nullptr;
    }

    // What one handed-out object holds at most, in bytes, for those who charge a budget before they make objects:
    // its slot, the spare slots a growth of the pool adds beside it (a pool grown by g holds up to g slots for each
    // live object), and its entries in the two live lists with their growth's room.
    int64_t HeldBytesBound() const
    {
        return static_cast<int64_t>(static_cast<double>(kSlotSize) * mGrowth) + 1 +
               2 * PodArray_SlotBytesBound(static_cast<int64_t>(sizeof(T*)));
    }

    int32_t GetFreeCount() const { return mTotal - mLive.Count(); }
    int32_t GetTotal() const { return mTotal; }
    // Every object handed out and not yet given back.
    const TPodArray<T*>& GetLive() const { return mLive; }

private:
    struct Block
    {
        unsigned char* storage;
        int32_t count;  // slots
        Block* next;    // the older block
    };

    static constexpr size_t kAlign = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);
    static constexpr size_t kLinkOffset = (sizeof(T) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
    static constexpr size_t kSlotSize = (kLinkOffset + sizeof(void*) + kAlign - 1) / kAlign * kAlign;

    static void* AllocateStorage(size_t bytes)
    {
        if constexpr (kAlign > alignof(std::max_align_t))
            return std::aligned_alloc(kAlign, bytes);
        else
            return std::malloc(bytes);
    }
    // Whether the address is the start of a slot of one of the blocks. The blocks grow by a factor, so there
    // are few of them: a course of a hundred thousand entities has some twenty.
    bool Owns(const unsigned char* slot) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(slot);
        for (const Block* block = mBlocks; block; block = block->next)
        {
            const uintptr_t first = reinterpret_cast<uintptr_t>(block->storage);
            if (at >= first && at - first < static_cast<uintptr_t>(block->count) * kSlotSize)
                return (at - first) % kSlotSize == 0;
        }
        return false;
    }
    static unsigned char*& Link(unsigned char* slot) { return *reinterpret_cast<unsigned char**>(slot + kLinkOffset); }
    // Whether a slot of the pool's holds a handed-out object: its word is the object's index in the live lists,
    // and the list holds it there (a free slot's word is an address, which no index is).
    bool IsLive(unsigned char* slot) const
    {
        const intptr_t index = GetIndex(slot);
        return index >= 0 && index < mLive.Count() && mLive[static_cast<int32_t>(index)] == reinterpret_cast<T*>(slot);
    }
    // The same word of a handed-out slot: its index in the live lists. A free slot's word is a link, an
    // address; an index is told from it by Free's check that the live list holds the object there.
    static intptr_t GetIndex(unsigned char* slot) { return reinterpret_cast<intptr_t>(Link(slot)); }
    static void SetIndex(unsigned char* slot, int32_t index)
    {
        Link(slot) = reinterpret_cast<unsigned char*>(static_cast<intptr_t>(index));
    }

    unsigned char* mFreeHead = nullptr;
    Block* mBlocks = nullptr;  // the most recently added block
    int32_t mTotal = 0;
    TPodArray<T*> mLive;
    TPodArray<T*> mLive2;  // kept identical to mLive by the same operations
    float mGrowth;
};

}  // namespace Zek

// Routes a class's operator new/delete to its own pool. In the class body (it leaves the access public):
//     ZEK_POOLED_CLASS(Drawable)
// and in one .cpp file:
//     ZEK_POOLED_CLASS_POOL(Drawable, 0, 1.6f);
// A derived class of another size that inherits these operators is served by the general heap, so the
// slots always fit the objects built in them.
#define ZEK_POOLED_CLASS(Class)                                                                                        \
public:                                                                                                                \
    static Zek::TPool<Class> sPool;                                                                                    \
    static void* operator new(size_t size)                                                                             \
    {                                                                                                                  \
        return size == sizeof(Class) ? static_cast<void*>(sPool.Alloc()) : ::operator new(size);                       \
    }                                                                                                                  \
    static void operator delete(void* p, size_t size)                                                                  \
    {                                                                                                                  \
        if (!p)                                                                                                        \
            return;                                                                                                    \
        if (size == sizeof(Class))                                                                                     \
            sPool.Free(static_cast<Class*>(p));                                                                        \
        else                                                                                                           \
            ::operator delete(p);                                                                                      \
    }

#define ZEK_POOLED_CLASS_POOL(Class, reserve, growth) Zek::TPool<Class> Class::sPool((reserve), (growth))
