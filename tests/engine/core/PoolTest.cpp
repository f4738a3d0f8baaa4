#include "engine/core/Pool.h"

#include "tests/support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <set>
#include <vector>

using Zek::TPool;

namespace
{

struct Record
{
    double a;
    int b;
    char name[20];
};

// Totals after each growth while allocating count objects.
std::vector<int> TotalSteps(TPool<Record>& pool, int count)
{
    std::vector<int> steps;
    for (int i = 0; i < count; ++i)
    {
        pool.Alloc();
        if (steps.empty() || steps.back() != pool.GetTotal())
            steps.push_back(pool.GetTotal());
    }
    return steps;
}

class Pooled
{
    ZEK_POOLED_CLASS(Pooled)
public:
    explicit Pooled(int v) : value(v) {}
    virtual ~Pooled() = default;
    int value;
};
ZEK_POOLED_CLASS_POOL(Pooled, 0, 1.6f);

class PooledBigger : public Pooled
{
public:
    PooledBigger() : Pooled(2) {}
    char extra[64] = {};
};

}  // namespace

TEST(TPoolTest, GrowthSequences)
{
    TPool<Record> standard(0);
    EXPECT_EQ(TotalSteps(standard, 308), (std::vector<int>{8, 12, 19, 30, 48, 76, 121, 193, 308}));
    TPool<Record> renderer(0, 1.5f);
    EXPECT_EQ(TotalSteps(renderer, 90), (std::vector<int>{8, 12, 18, 27, 40, 60, 90}));

    TPool<Record> reserved(5);
    EXPECT_EQ(reserved.GetTotal(), 5);
    EXPECT_EQ(reserved.GetFreeCount(), 5);
    for (int i = 0; i < 6; ++i)
        reserved.Alloc();
    EXPECT_EQ(reserved.GetTotal(), 8);  // max(8, 5 * 1.6)
    EXPECT_EQ(reserved.GetFreeCount(), 2);
}

TEST(TPoolTest, FreedSlotIsReusedFirst)
{
    TPool<Record> pool(0);
    Record* a = pool.Alloc();
    Record* b = pool.Alloc();
    Record* c = pool.Alloc();
    EXPECT_EQ(pool.GetLive().Count(), 3);
    pool.Free(b);
    EXPECT_EQ(pool.GetLive().Count(), 2);
    EXPECT_EQ(pool.GetLive().IndexOf(b), -1);
    EXPECT_EQ(pool.GetFreeCount(), 6);
    EXPECT_EQ(pool.Alloc(), b);
    pool.Free(a);
    pool.Free(c);
    EXPECT_EQ(pool.Alloc(), c);  // last freed, first handed out
    EXPECT_EQ(pool.Alloc(), a);
}

TEST(TPoolTest, ObjectBytesNeverTouchTheFreeList)
{
    TPool<Record> pool(0);
    std::vector<Record*> objects;
    for (int i = 0; i < 100; ++i)
    {
        Record* r = pool.Alloc();
        std::memset(static_cast<void*>(r), 0xAB, sizeof(Record));  // the whole object, up to its last byte
        objects.push_back(r);
    }
    for (int i = 0; i < 100; i += 2)
        pool.Free(objects[i]);
    // The survivors kept their bytes, and the free list hands out exactly the freed slots.
    for (int i = 1; i < 100; i += 2)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(objects[i]);
        for (size_t k = 0; k < sizeof(Record); ++k)
            ASSERT_EQ(bytes[k], 0xAB);
    }
    std::set<Record*> reused;
    for (int i = 0; i < 50; ++i)
        reused.insert(pool.Alloc());
    std::set<Record*> freed;
    for (int i = 0; i < 100; i += 2)
        freed.insert(objects[i]);
    EXPECT_EQ(reused, freed);

    pool.Clear();
    EXPECT_EQ(pool.GetTotal(), 0);
    EXPECT_EQ(pool.GetLive().Count(), 0);
    pool.Alloc();
    EXPECT_EQ(pool.GetTotal(), 8);
}

TEST(TPoolTest, PooledClassUsesItsPool)
{
    int before = Pooled::sPool.GetLive().Count();
    Pooled* p = new Pooled(7);
    EXPECT_EQ(Pooled::sPool.GetLive().Count(), before + 1);
    EXPECT_EQ(p->value, 7);
    delete p;
    EXPECT_EQ(Pooled::sPool.GetLive().Count(), before);
    Pooled* q = new Pooled(8);
    EXPECT_EQ(q, p);  // the same slot again
    delete q;

    // A bigger derived class does not fit a slot and goes to the general heap.
    Pooled* big = new PooledBigger;
    EXPECT_EQ(Pooled::sPool.GetLive().Count(), before);
    EXPECT_EQ(big->value, 2);
    delete big;
}

// Freeing finds an object's place in the live lists at once, in whatever order the objects go; an object given
// back twice, or one the pool never handed out, changes nothing.
TEST(TPoolTest, FreeingInAnyOrderKeepsTheLiveListExact)
{
    struct Order
    {
        const char* name;
        std::function<void(std::vector<Record*>&)> arrange;
    };
    const Order orders[] = {
        {"first made first", [](std::vector<Record*>&) {}},
        {"last made first", [](std::vector<Record*>& v) { std::reverse(v.begin(), v.end()); }},
        {"shuffled", [](std::vector<Record*>& v) { std::shuffle(v.begin(), v.end(), std::mt19937(3)); }},
        {"every other, then the rest",
         [](std::vector<Record*>& v)
         {
             std::vector<Record*> arranged;
             for (size_t i = 0; i < v.size(); i += 2)
                 arranged.push_back(v[i]);
             for (size_t i = 1; i < v.size(); i += 2)
                 arranged.push_back(v[i]);
             v = arranged;
         }},
    };
    for (const Order& order : orders)
    {
        SCOPED_TRACE(order.name);
        TPool<Record> pool(0);
        std::vector<Record*> made;
        for (int i = 0; i < 500; ++i)
            made.push_back(pool.Alloc());
        std::vector<Record*> going = made;
        order.arrange(going);
        std::set<Record*> live(made.begin(), made.end());
        for (size_t i = 0; i < going.size(); ++i)
        {
            pool.Free(going[i]);
            live.erase(going[i]);
            if (i % 37 == 0 || live.size() < 3)
            {
                const std::set<Record*> listed(pool.GetLive().begin(), pool.GetLive().end());
                ASSERT_EQ(listed, live) << "after " << i + 1 << " freed";
                ASSERT_EQ(pool.GetLive().Count(), static_cast<int>(live.size()));
            }
        }
        EXPECT_EQ(pool.GetFreeCount(), pool.GetTotal());
        // Given back twice, or never handed out: nothing changes.
        Record* again = pool.Alloc();
        Record stranger;
        pool.Free(going.back() == again ? going.front() : going.back());
        pool.Free(&stranger);
        EXPECT_EQ(pool.GetLive().Count(), 1);
        EXPECT_EQ(pool.GetLive()[0], again);
        pool.Free(again);
        EXPECT_EQ(pool.Alloc(), again) << "the last freed is handed out first";
    }
}

// Trimming gives back exactly the blocks no handed-out object is in, whatever is still live (none, the first made,
// the last made, one in every block), and the pool hands out every free slot of the blocks it kept, each once,
// before it grows again; the live objects stay where they are.
TEST(TPoolTest, TrimmingGivesBackTheBlocksNoObjectIsInAndKeepsEveryFreeSlot)
{
    struct Case
    {
        const char* name;
        std::function<bool(int)> keep;  // of the 2,000 made, by the order they were made
    };
    const Case cases[] = {
        {"none live", [](int) { return false; }},
        {"the first made", [](int i) { return i == 0; }},
        {"the last made", [](int i) { return i == 1999; }},
        {"every hundredth", [](int i) { return i % 100 == 0; }},
        {"all live", [](int) { return true; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TPool<Record> pool(0);
        std::vector<Record*> made;
        for (int i = 0; i < 2000; ++i)
            made.push_back(pool.Alloc());
        std::set<Record*> live;
        for (int i = 0; i < 2000; ++i)
        {
            if (c.keep(i))
                live.insert(made[static_cast<size_t>(i)]);
            else
                pool.Free(made[static_cast<size_t>(i)]);
        }
        const int before = pool.GetTotal();
        pool.Trim();
        EXPECT_EQ(pool.GetLive().Count(), static_cast<int>(live.size()));
        EXPECT_EQ(std::set<Record*>(pool.GetLive().begin(), pool.GetLive().end()), live);
        if (live.empty())
        {
            EXPECT_EQ(pool.GetTotal(), 0);
        }
        else if (live.size() == 1)
        {
            EXPECT_LT(pool.GetTotal(), before / 2) << "one object keeps one block";
        }
        else if (live.size() == 2000)
        {
            EXPECT_EQ(pool.GetTotal(), before);
        }
        // Every free slot of the kept blocks once, none of them live, then growth.
        const int free = pool.GetFreeCount();
        std::set<Record*> handed;
        for (int i = 0; i < free; ++i)
            handed.insert(pool.Alloc());
        EXPECT_EQ(static_cast<int>(handed.size()), free);
        for (Record* r : live)
            EXPECT_EQ(handed.count(r), 0u);
        EXPECT_NE(pool.Alloc(), nullptr);
        for (Record* r : live)
            pool.Free(r);
    }
}

// A reservation made while slots are free keeps them: none is lost to the free list.
TEST(TPoolTest, GrowingWhileSlotsAreFreeLosesNone)
{
    TPool<Record> pool(0);
    Record* a = pool.Alloc();
    pool.Grow(4);
    std::set<Record*> handed;
    for (int i = 0; i < pool.GetTotal() - 1; ++i)
        handed.insert(pool.Alloc());
    EXPECT_EQ(static_cast<int>(handed.size()), pool.GetTotal() - 1);
    EXPECT_EQ(handed.count(a), 0u);
    EXPECT_EQ(pool.GetFreeCount(), 0);
}

// A block the memory cannot give is std::bad_alloc, as from operator new, and the pool is as it was: the objects
// it handed out live on and it hands out more once there is room. (A child process whose address space may grow
// by 48 MB; objects of 512 KB.)
TEST(TPoolTest, ABlockThatCannotBeHadIsBadAllocAndThePoolAsItWas)
{
    if (!MemoryLimitWorks())
        GTEST_SKIP() << "an address-space limit means nothing under a sanitizer";
    struct Big
    {
        char bytes[512 << 10];
    };
    const int status = RunWithMemoryLimit(48 << 20,
                                          []
                                          {
                                              TPool<Big> pool(0);
                                              std::vector<Big*> held;
                                              try
                                              {
                                                  for (;;)
                                                  {
                                                      Big* b = pool.Alloc();
                                                      b->bytes[0] = 1;
                                                      held.push_back(b);
                                                  }
                                              }
                                              catch (const std::bad_alloc&)
                                              {
                                              }
                                              const int total = pool.GetTotal();
                                              if (held.empty() || pool.GetLive().Count() != static_cast<int>(held.size()))
                                                  return false;
                                              pool.Free(held.back());
                                              Big* again = pool.Alloc();
                                              return again == held.back() && pool.GetTotal() == total;
                                          });
    EXPECT_EQ(status, 0) << "exit status " << status;
}
