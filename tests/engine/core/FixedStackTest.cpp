/*
 * Checks a fixed-capacity stack: Push returns the new count, or -1 when full, and Pop returns the
 * newest value.
 */
#include <gtest/gtest.h>

#include "engine/core/FixedStack.h"

using namespace Zek;

TEST(FixedStack, DropsPushesWhenFull)
{
    TFixedStack<int, 3> stack;
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.Push(1), 1);
    EXPECT_EQ(stack.Push(2), 2);
    EXPECT_EQ(stack.Push(3), 3);
    EXPECT_EQ(stack.Push(4), -1);  // dropped
    EXPECT_EQ(stack.Count(), 3);
    EXPECT_EQ(stack.Pop(), 3);
    EXPECT_EQ(stack.Pop(), 2);
    // Two pops left one value, so the count becomes 2.
    EXPECT_EQ(stack.Push(5), 2);
    EXPECT_EQ(stack.Pop(), 5);
    EXPECT_EQ(stack.Pop(), 1);
    EXPECT_TRUE(stack.IsEmpty());
}
