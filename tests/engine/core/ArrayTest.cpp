/*
 * Exercises three growable arrays that differ in where their first slots live and how fast they
 * grow. A shared helper adds values one at a time and records each capacity it meets, which turns
 * a growth rule into a list that can be compared. The other tests cover what removal, insertion,
 * clearing and freeing do to the count, the order and the storage. Exact capacities are part of
 * what is checked, so a change to a growth factor or a first size needs new lists here.
 */
#include "engine/core/Array.h"
#include "engine/core/Str.h"

#include <gtest/gtest.h>

#include <vector>

using Zek::CStrL;
using Zek::TArray;
using Zek::TPodArray;
using Zek::TSmallArray;

namespace
{

// Distinct capacities seen while adding count values one at a time.
template <class Array>
std::vector<int> CapacitySteps(Array& array, int count)
{
    std::vector<int> steps;
    for (int i = 0; i < count; ++i)
    {
        array.Add(i);
        // Adding does not shrink the storage, so comparing with the last recorded step is enough
        // to keep the list free of repeats.
        if (steps.empty() || steps.back() != array.GetCapacity())
            steps.push_back(array.GetCapacity());
    }
    return steps;
}

}  // namespace

TEST(TArrayTest, GrowsBy13Over8FromFour)
{
    TArray<int> array;
    // Each step is the old capacity times 13 / 8, rounded down: 4 gives 6.5, so 6, and 6 gives
    // 9.75, so 9. The count of 386 fills the last capacity exactly; one more value would add a
    // step.
    EXPECT_EQ(CapacitySteps(array, 386), (std::vector<int>{4, 6, 9, 14, 22, 35, 56, 91, 147, 238, 386}));
    for (int i = 0; i < array.Count(); ++i)
        ASSERT_EQ(array[i], i);
}

TEST(TArrayTest, FirstReservationSizes)
{
    TArray<int> pending(16);
    EXPECT_EQ(pending.GetCapacity(), 0);  // nothing allocated yet
    pending.Add(1);
    EXPECT_EQ(pending.GetCapacity(), 16);

    TArray<int> plain;
    plain.Add(1);
    EXPECT_EQ(plain.GetCapacity(), 4);

    TArray<int> counted;
    // With nothing allocated yet, the storage is sized to the count itself instead of going
    // through 4, 6, 9 and 14.
    counted.SetCount(10);
    EXPECT_EQ(counted.GetCapacity(), 10);
    EXPECT_EQ(counted.Count(), 10);

    TArray<int> pendingLarger(16);
    pendingLarger.SetCount(20);  // more than the pending capacity: exactly what was asked
    EXPECT_EQ(pendingLarger.GetCapacity(), 20);
}

TEST(TArrayTest, RemovalAndInsertion)
{
    TArray<int> one;
    one.Add(7);
    // The removed element is also the last one, so there is nothing to move into its place.
    one.RemoveAtSwap(0);
    EXPECT_EQ(one.Count(), 0);

    TArray<int> a;
    for (int v : {10, 20, 30, 40})
        a.Add(v);
    a.RemoveAtSwap(1);  // last moves into the hole
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{10, 40, 30}));
    a.RemoveAtShift(0);  // order kept
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{40, 30}));

    // InsertAt returns the new count, not the index used.
    EXPECT_EQ(a.InsertAt(-5, 1), 3);  // clamped to the front
    EXPECT_EQ(a.InsertAt(99, 2), 4);  // clamped to the end
    EXPECT_EQ(a.InsertAt(2, 3), 5);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 40, 3, 30, 2}));

    EXPECT_EQ(a.IndexOf(30), 3);
    // RemoveValue returns the index where the value was found. The last value, 2, moves into that
    // slot, so the order changes as with RemoveAtSwap.
    EXPECT_EQ(a.RemoveValue(40), 1);
    EXPECT_EQ(a.RemoveValue(99), -1);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 2, 3, 30}));

    a.RemoveLast(3);
    EXPECT_EQ(a.Count(), 1);
    // Asking for more than the one element left empties the array and does not take the count
    // below zero.
    a.RemoveLast(5);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.End(), a.GetData());
}

TEST(TArrayTest, StorageLifecycle)
{
    TArray<int> a;
    for (int i = 0; i < 10; ++i)
        a.Add(100 + i);
    int capacity = a.GetCapacity();
    a.Clear();
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.GetCapacity(), capacity);

    // Slots past the count stay constructed objects holding their last value.
    EXPECT_EQ(a.Add(), 100);

    a.ReserveAndClear(40, true);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.GetCapacity(), 40);

    a.FreeStorage();
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCapacity(), 0);
    // Freeing also forgets the earlier reservation of 40, so the first Add starts from the default
    // of 4 again.
    a.Add(5);
    EXPECT_EQ(a.GetCapacity(), 4);
}

TEST(TArrayTest, CopyAndAliasedAdd)
{
    TArray<CStrL> names;
    names.Add(CStrL("first"));
    names.Add(CStrL("second"));
    names.Add(CStrL("third"));
    names.Add(CStrL("fourth"));
    // The storage must be full here, or the next Add would not grow and the aliased source would
    // go untested.
    ASSERT_EQ(names.GetCapacity(), 4);
    names.Add(names[0]);  // the source lives in the storage that this growth replaces
    EXPECT_TRUE(names[4] == "first");

    TArray<CStrL> copy;
    copy = names;
    EXPECT_EQ(copy.Count(), 5);
    EXPECT_EQ(copy.GetCapacity(), 5);  // exactly the other's count
    for (int i = 0; i < names.Count(); ++i)
        EXPECT_TRUE(copy[i] == names[i]);
    // The copy owns its strings, so a change to the source does not reach it.
    names[0] = "changed";
    EXPECT_TRUE(copy[0] == "first");
}

TEST(TSmallArrayTest, InlineSlotsThenGrowth)
{
    TSmallArray<int, 8> a;
    EXPECT_TRUE(a.UsesInlineSlots());
    // The growth is TArray's 13 / 8, but it starts from the 8 inline slots: 8, 13, then 21.125
    // rounded down to 21.
    EXPECT_EQ(CapacitySteps(a, 89), (std::vector<int>{8, 13, 21, 34, 55, 89}));
    EXPECT_FALSE(a.UsesInlineSlots());
    for (int i = 0; i < a.Count(); ++i)
        ASSERT_EQ(a[i], i);

    // The array falls back to its inline slots, so it has room again without an allocation.
    a.FreeStorage();
    EXPECT_TRUE(a.UsesInlineSlots());
    EXPECT_EQ(a.Count(), 0);
    a.Add(42);  // usable again after freeing
    EXPECT_EQ(a[0], 42);
}

TEST(TPodArrayTest, GrowsBy1Point7FromEight)
{
    TPodArray<int> a;
    // Each step is the old capacity times 1.7, rounded down: 8 gives 13.6, so 13, and 13 gives
    // 22.1, so 22.
    EXPECT_EQ(CapacitySteps(a, 513), (std::vector<int>{8, 13, 22, 37, 62, 105, 178, 302, 513}));
    for (int i = 0; i < a.Count(); ++i)
        ASSERT_EQ(a[i], i);
}

TEST(TPodArrayTest, NewSlotsOfPointersReadZero)
{
    static int targets[9];
    TPodArray<int*> a;
    for (int i = 0; i < 8; ++i)
        a.Add(&targets[i]);
    EXPECT_EQ(a.GetCapacity(), 8);
    a.Add(&targets[8]);
    EXPECT_EQ(a.GetCapacity(), 13);
    // These slots lie past the count of 9 but within the capacity of 13, so the reads stay inside
    // the storage.
    for (int i = 9; i < 13; ++i)
        EXPECT_EQ(a[i], nullptr);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a[i], &targets[i]);
}

TEST(TPodArrayTest, AppendGrowsToTheCount)
{
    TPodArray<uint16_t> a;
    uint16_t* first = a.Append(20);
    EXPECT_EQ(a.GetCapacity(), 20);
    EXPECT_EQ(first, a.GetData());
    for (int i = 0; i < 20; ++i)
        first[i] = static_cast<uint16_t>(i);
    // One entry more than 20 grows the storage by the usual factor, 20 * 1.7 = 34. Growth may move
    // the data, so first must not be used after this call; the old values are read through the
    // array.
    uint16_t* next = a.Append(1);
    EXPECT_EQ(a.GetCapacity(), 34);
    EXPECT_EQ(next, a.GetData() + 20);
    EXPECT_EQ(a[19], 19);
}

TEST(TPodArrayTest, RemoveValueMovesTheLast)
{
    TPodArray<int> a;
    for (int v : {1, 2, 3})
        a.Add(v);
    EXPECT_EQ(a.RemoveValue(9), -1);
    EXPECT_EQ(a.Count(), 3);
    // The result is the index of the match. The last value, 3, fills slot 0, which leaves 3, 2.
    EXPECT_EQ(a.RemoveValue(1), 0);
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[1], 2);
}

TEST(TPodArrayTest, ReserveKeepsOrDropsContents)
{
    TPodArray<int> a;
    for (int v : {5, 6, 7})
        a.Add(v);
    a.Reserve(50, false);  // grows, keeping values
    EXPECT_EQ(a.GetCapacity(), 50);
    EXPECT_EQ(a[2], 7);

    // The flag decides whether old contents survive: false kept the 7 in slot 2 above, true makes
    // that slot read 0.
    int* data = a.SetCount(100, true);  // fresh storage: old values gone
    EXPECT_EQ(a.Count(), 100);
    EXPECT_EQ(a.GetCapacity(), 100);
    EXPECT_EQ(data[2], 0);

    a.Free();
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.Count(), 0);
    // A requested size below the minimum is raised to 8, and the storage is there at once, unlike
    // TArray's pending size.
    TPodArray<int> sized(3);
    EXPECT_EQ(sized.GetCapacity(), 8);
}

// A count past what 32 bits hold ends the program with a message, before any storage is asked for, instead
// of wrapping to a small count and writing past the storage.
TEST(TPodArrayDeathTest, AppendingPastTheLargestCountEndsWithAMessage)
{
    // 16 + 2147483647 is 2147483663, which an int32_t cannot hold, so the sum in the message has
    // to be formed in a wider type. The statement runs in a child process, so the test program
    // itself goes on.
    EXPECT_DEATH(
        {
            TPodArray<uint8_t> a;
            a.Append(16);
            a.Append(INT32_MAX);
        },
        "A plain array was asked to hold 2147483663 entries, more than it can");
}
