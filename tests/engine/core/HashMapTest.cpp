#include "engine/core/HashMap.h"
#include "engine/core/Log.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>

#include <unistd.h>

using Zek::CStr;
using Zek::THashMap;

namespace
{

// Every entry is reachable through its chain and the map agrees with the reference.
template <class K, class V, class Ref, class ToArg>
void ExpectSameContents(const THashMap<K, V>& map, const Ref& ref, ToArg toArg)
{
    ASSERT_EQ(map.Count(), static_cast<int>(ref.size()));
    for (const auto& [key, value] : ref)
    {
        auto* e = map.Find(toArg(key));
        ASSERT_NE(e, nullptr) << "key lost: " << key;
        ASSERT_EQ(e->value, value);
    }
    for (const auto& e : map)
        ASSERT_EQ(map.Find(toArg(e.key)), &e);
}

}  // namespace

TEST(THashMapTest, EmptyMapAndFirstBuckets)
{
    THashMap<int32_t, int*> map;
    EXPECT_EQ(map.Find(5), nullptr);
    EXPECT_EQ(map.FindValue(5), nullptr);
    EXPECT_EQ(map.Unlink(5), -1);
    EXPECT_FALSE(map.Remove(5));
    EXPECT_EQ(map.GetBucketCount(), 0);
    int value = 1;
    map.Insert(5, &value);
    EXPECT_EQ(map.GetBucketCount(), 8);
    EXPECT_EQ(map.FindValue(5), &value);
    EXPECT_EQ(map.FindValueOr(6, &value), &value);
}

TEST(THashMapTest, BucketsStayAtLeastTwiceTheCount)
{
    // The rehash at count 4 of 8 buckets keeps 8; the next insertion doubles.
    THashMap<int32_t, int> map;
    std::vector<int> bucketsAfter;
    for (int i = 0; i < 17; ++i)
    {
        map.Insert(i * 7, i);
        bucketsAfter.push_back(map.GetBucketCount());
    }
    EXPECT_EQ(bucketsAfter, (std::vector<int>{8, 8, 8, 8, 8, 16, 16, 16, 16, 32, 32, 32, 32, 32, 32, 32, 32}));

    THashMap<int32_t, int> reserved(100);
    EXPECT_EQ(reserved.GetBucketCount(), 256);
    EXPECT_EQ(reserved.GetEntries().GetCapacity(), 100);
}

TEST(THashMapTest, DuplicatesAndCase)
{
    THashMap<CStr, int> map;
    map.Insert("Ball", 1);
    map.Insert("Ball", 2);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Find("Ball")->value, 2);  // the later one
    EXPECT_FALSE(map.InsertUnique("Ball", 3));
    EXPECT_EQ(map.Count(), 2);

    EXPECT_TRUE(map.InsertUnique("ball", 4));
    EXPECT_TRUE(map.InsertUnique("BALL", 5));
    EXPECT_EQ(map.FindValueOr("ball", 0), 4);
    EXPECT_EQ(map.FindValueOr("BALL", 0), 5);
    EXPECT_EQ(map.FindValueOr("bAll", -1), -1);

    // Every string form finds the same key.
    CStr shortKey("ball");
    Zek::CStrL longKey("BALL");
    EXPECT_EQ(map.Find(shortKey)->value, 4);
    EXPECT_EQ(map.Find(longKey)->value, 5);

    EXPECT_TRUE(map.Remove("Ball"));
    EXPECT_EQ(map.Find("Ball")->value, 1);  // the earlier one shows again
}

TEST(THashMapTest, RemoveFromTheMiddle)
{
    THashMap<CStr, int> map;
    const char* names[] = {"tee", "fairway", "rough", "green", "bunker", "water"};
    for (int i = 0; i < 6; ++i)
        map.Insert(names[i], i);
    EXPECT_TRUE(map.Remove("rough"));
    EXPECT_EQ(map.Count(), 5);
    EXPECT_STREQ(map[2].key.GetBuffer(), "water");  // the last entry filled the hole
    int visited = 0;
    for (const auto& e : map)
    {
        EXPECT_EQ(map.Find(e.key)->value, e.value);
        ++visited;
    }
    EXPECT_EQ(visited, 5);
    EXPECT_EQ(map.Find("rough"), nullptr);

    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Find("tee"), nullptr);
    map.Insert("tee", 9);
    EXPECT_EQ(map.Find("tee")->value, 9);
}

TEST(THashMapTest, RemoveWarnsOnlyWhenAsked)
{
    LogCapture log;
    log.Start();
    THashMap<int32_t, int> map;
    map.Insert(1, 1);
    EXPECT_FALSE(map.Remove(2, false));
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(map.Remove(2, true));
    EXPECT_EQ(log.Text(), "- Warning -\t: Tried to remove non-existing element\n");
    EXPECT_TRUE(map.Remove(1, true));
    EXPECT_EQ(log.Text(), "- Warning -\t: Tried to remove non-existing element\n");
}

TEST(THashMapTest, InsertingAKeyTakenFromTheMapWhileItGrows)
{
    THashMap<CStr, int> map;
    map.Insert("a-rather-long-key-that-lives-on-the-heap", 1);
    for (int i = 0; map.Count() < map.GetEntries().GetCapacity(); ++i)
        map.Insert(CStr(i), i);
    map.Insert(map[0].key, map[0].value + 1);  // key and value live in the entries being moved
    EXPECT_EQ(map.Find("a-rather-long-key-that-lives-on-the-heap")->value, 2);
}

TEST(THashMapTest, RandomIntOperationsMatchUnorderedMap)
{
    std::mt19937 rng(1234);
    THashMap<int32_t, int> map;
    std::unordered_map<int32_t, int> ref;
    auto id = [](int32_t k) { return k; };
    for (int step = 0; step < 20000; ++step)
    {
        // Small key range so removals often hit; negative keys exercise the sign of the hash.
        int32_t key = static_cast<int32_t>(rng() % 600) - 300;
        switch (rng() % 3)
        {
        case 0:
        case 1:
        {
            bool inserted = map.InsertUnique(key, step);
            ASSERT_EQ(inserted, ref.emplace(key, step).second);
            break;
        }
        case 2:
            ASSERT_EQ(map.Remove(key), ref.erase(key) == 1);
            break;
        }
        if (step % 997 == 0)
            ExpectSameContents(map, ref, id);
    }
    ExpectSameContents(map, ref, id);
}

TEST(THashMapTest, RandomTextOperationsMatchUnorderedMap)
{
    std::mt19937 rng(99);
    THashMap<CStr, int> map;
    std::unordered_map<std::string, int> ref;
    auto arg = [](const auto& k) -> Zek::THashTextKey
    {
        if constexpr (std::is_same_v<std::decay_t<decltype(k)>, std::string>)
            return k.c_str();
        else
            return k;
    };
    for (int step = 0; step < 20000; ++step)
    {
        // Keys both shorter and longer than the string's inline buffer.
        std::string key = (rng() % 2 ? "k" : "a_long_texture_name_") + std::to_string(rng() % 500);
        if (rng() % 3 != 2)
        {
            ASSERT_EQ(map.InsertUnique(key.c_str(), step), ref.emplace(key, step).second);
        }
        else
        {
            ASSERT_EQ(map.Remove(key.c_str()), ref.erase(key) == 1);
        }
        if (step % 997 == 0)
            ExpectSameContents(map, ref, arg);
    }
    ExpectSameContents(map, ref, arg);
}

TEST(THashMapTest, RandomOperationsWithDuplicateKeys)
{
    // Insert keeps duplicates; every removal must leave all chains intact.
    std::mt19937 rng(7);
    THashMap<int32_t, int> map;
    std::map<int32_t, int> copies;
    for (int step = 0; step < 20000; ++step)
    {
        int32_t key = static_cast<int32_t>(rng() % 40);
        if (rng() % 2)
        {
            map.Insert(key, key * 10);
            ++copies[key];
        }
        else
        {
            bool had = copies[key] > 0;
            ASSERT_EQ(map.Remove(key), had);
            if (had)
                --copies[key];
        }
        if (step % 101 == 0)
        {
            int total = 0;
            for (auto [k, n] : copies)
            {
                total += n;
                ASSERT_EQ(map.Find(k) != nullptr, n > 0);
            }
            ASSERT_EQ(map.Count(), total);
        }
    }
    // Draining every copy must work through the chains alone.
    for (auto [k, n] : copies)
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(map.Remove(k));
    EXPECT_EQ(map.Count(), 0);
}

TEST(THashMapTest, DuplicateBehindTheMovedEntry)
{
    // Entries X, W, A, A; removing X moves the second A to the front of its chain, so removing W then
    // has to unlink the last entry by its position, not by its key.
    THashMap<CStr, int> map;
    map.Insert("X", 0);
    map.Insert("W", 1);
    map.Insert("A", 2);
    map.Insert("A", 3);
    EXPECT_TRUE(map.Remove("X"));
    EXPECT_TRUE(map.Remove("W"));
    EXPECT_EQ(map.Count(), 2);
    EXPECT_TRUE(map.Remove("A"));
    EXPECT_TRUE(map.Remove("A"));
    EXPECT_FALSE(map.Remove("A"));
    EXPECT_EQ(map.Count(), 0);
}

// A map that held many entries and lost most gives back their room: what stays is found as before, in the same
// order, with buckets for what it holds; a map holding as many as it has room for, or none, stays as it is.
TEST(THashMapTest, ShrinkingKeepsEveryEntryInItsOrder)
{
    THashMap<int32_t, int> map;
    std::map<int32_t, int> ref;
    for (int32_t k = 0; k < 20000; ++k)
        map.Insert(k * 7919, k);
    for (int32_t k = 0; k < 20000; ++k)
        if (k % 1000 != 3)
            map.Remove(k * 7919);
        else
            ref[k * 7919] = k;
    std::vector<int32_t> order;
    for (const auto& e : map)
        order.push_back(e.key);
    map.ShrinkToFit();
    ExpectSameContents(map, ref, [](int32_t k) { return k; });
    EXPECT_LE(map.GetBucketCount(), 64);
    EXPECT_LE(map.GetEntries().GetCapacity(), 48);
    std::vector<int32_t> after;
    for (const auto& e : map)
        after.push_back(e.key);
    EXPECT_EQ(after, order);
    // Still a map: it grows and finds again.
    for (int32_t k = 0; k < 1000; ++k)
        map.Insert(-k - 1, k);
    EXPECT_EQ(map.Count(), 1020);
    EXPECT_EQ(map.Find(-500)->value, 499);
    // Emptied, it holds nothing and still answers.
    map.Clear();
    map.ShrinkToFit();
    EXPECT_EQ(map.Find(7919 * 3), nullptr);
    map.Insert(5, 5);
    EXPECT_EQ(map.Find(5)->value, 5);
}
