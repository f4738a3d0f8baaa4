#pragma once
// Array-backed stack of fixed capacity for tree traversals that must neither recurse nor allocate.
// A push onto a full stack is dropped (the traversal then skips that subtree).

#include <cstdint>

namespace Zek
{

template <class T, int N>
struct TFixedStack
{
    int32_t count = 0;
    T items[N];

    // The new count, or -1 when the stack was full and the item was dropped.
    int Push(const T& item)
    {
        if (count >= N)
            return -1;
        items[count++] = item;
        return count;
    }
    // The top item; call only while count > 0.
    T Pop() { return items[--count]; }

    bool IsEmpty() const { return count == 0; }
    int Count() const { return count; }
    static constexpr int Capacity() { return N; }
};

}  // namespace Zek
