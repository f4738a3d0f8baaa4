/*
 * Checks the club table, the bags built from it, the launch-angle check and the hole-score wording
 * against literal values. Before each fixture test, ClubTable_Build runs on the shared gClubBags,
 * and the tests then read the global table, codes and bags directly. Rows are addressed by index
 * throughout, so a reordered table breaks the expected numbers here as well as the bag contents.
 * The score wording depends on strokes and par alone and needs no fixture.
 */
#include "game/shotinput/ClubTable.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class ClubTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ClubTable_Build(gClubBags); }
};

TEST_F(ClubTableTest, RowsCarryTheirIndexAndValues)
{
    // The later tests treat a row's id and its position as the same number, which holds only while
    // this loop passes.
    for (int i = 0; i < kClubCount; ++i)
        EXPECT_EQ(gClubTable[i].id, i);

    const ClubInfo& driver = gClubTable[0];
    EXPECT_STREQ(driver.name, "Driver");
    EXPECT_FLOAT_EQ(driver.spin, 2700.0f);
    EXPECT_FLOAT_EQ(driver.ballSpeed, 167.0f);
    EXPECT_FLOAT_EQ(driver.distances[4], 305.0f);
    EXPECT_FLOAT_EQ(driver.launchMax, 18.0f);
    EXPECT_FLOAT_EQ(driver.tableSmash, 1.487f);

    // The row carries two launch figures, 16.5 in launch and 16.1 in tableLaunch, so swapped
    // columns show up here.
    const ClubInfo& seven = gClubTable[17];
    EXPECT_STREQ(seven.name, "I 7");
    EXPECT_FLOAT_EQ(seven.launch, 16.5f);
    EXPECT_FLOAT_EQ(seven.launchMin, 12.0f);
    EXPECT_FLOAT_EQ(seven.launchMax, 34.0f);
    EXPECT_FLOAT_EQ(seven.loft, 20.5f);
    EXPECT_FLOAT_EQ(seven.tableLaunch, 16.1f);

    EXPECT_STREQ(gClubTable[kClubPutter].name, "$$Putter");
    EXPECT_FLOAT_EQ(gClubTable[kClubPutter].ballSpeed, 15.0f);
    EXPECT_EQ(gClubOnlineCodes[0], 10);
    EXPECT_EQ(gClubOnlineCodes[kClubPutter], 140);
}

TEST_F(ClubTableTest, EveryBagHoldsTheStandardFourteen)
{
    // Table indexes in slot order; 1, 3 and 5 to 13 are left out.
    const int expected[kClubBagSize] = {0, 2, 4, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (int b = 0; b < kClubBagCount; ++b)
    {
        // The count is asserted first because the loop below dereferences each of the slots.
        ASSERT_EQ(gClubBags[b].count, kClubBagSize);
        for (int i = 0; i < kClubBagSize; ++i)
            EXPECT_EQ(gClubBags[b].clubs[i]->id, expected[i]) << "bag " << b << " slot " << i;
    }
}

TEST_F(ClubTableTest, BagFromOnlineCodesFollowsTableOrder)
{
    ClubBag bag{};
    // The putter's code comes first here, yet the driver must take slot 0: the order of the input
    // does not count.
    const int codes[] = {140, 10};
    ClubBag_FromOnlineCodes(bag, codes, 2);
    ASSERT_EQ(bag.count, 2);
    EXPECT_STREQ(bag.clubs[0]->name, "Driver");
    EXPECT_STREQ(bag.clubs[1]->name, "$$Putter");

    // The repeated 80 fills two slots with row 17, and 999 matches no row and is dropped. The
    // count of 2 also shows that the call starts the bag afresh instead of adding to the earlier
    // two clubs.
    const int twiceAndUnknown[] = {80, 999, 80};
    ClubBag_FromOnlineCodes(bag, twiceAndUnknown, 3);
    ASSERT_EQ(bag.count, 2);
    EXPECT_EQ(bag.clubs[0]->id, 17);
    EXPECT_EQ(bag.clubs[1]->id, 17);

    // The modulo keeps each of the 30 codes a real one, so only the bag's size can limit the
    // count.
    int many[30];
    for (int i = 0; i < 30; ++i)
        many[i] = gClubOnlineCodes[i % kClubCount];
    ClubBag_FromOnlineCodes(bag, many, 30);
    EXPECT_EQ(bag.count, kClubBagSize);
}

TEST_F(ClubTableTest, IndexOutsideTheTableGivesNoRow)
{
    EXPECT_EQ(ClubTable_Get(-1), nullptr);
    EXPECT_EQ(ClubTable_Get(kClubCount), nullptr);
    ASSERT_NE(ClubTable_Get(kClubPutter), nullptr);
    EXPECT_EQ(ClubTable_Get(kClubPutter)->id, kClubPutter);
}

// A distance table reads as the 7-iron's typical distance, the club named as the table names it (the name
// the HUD shows for the club in hand), in whole metres or yards; a table outside 0..4 reads as the nearer end.
TEST_F(ClubTableTest, ADistanceTableNamesTheSevenIronAsTheTableDoes)
{
    EXPECT_STREQ(gClubTable[kClubSevenIron].name, "I 7");
    struct Case
    {
        int table;
        bool metric;
        const char* text;
    };
    // Both units describe one distance: 189 yd times 0.9144 is 172.8, shown as 173 m.
    const Case cases[] = {
        {0, true, "I 7: 104 m"},   {1, true, "I 7: 120 m"},   {4, true, "I 7: 173 m"},  {0, false, "I 7: 114 yd"},
        {2, false, "I 7: 147 yd"}, {4, false, "I 7: 189 yd"}, {-3, true, "I 7: 104 m"}, {9, false, "I 7: 189 yd"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ClubTable_DistanceText(c.table, c.metric).GetBuffer(), c.text) << c.table << " " << c.metric;
}

TEST(ScoreTermText, NamesTheHoleScore)
{
    struct Case
    {
        int strokes, par;
        const char* text;
    };
    // One stroke is a hole in one whatever the par, so 1 on a par 5 is not named by its difference
    // of four. Past the named differences the number itself is printed: 9 strokes on par 4 gives
    // "5 over".
    const Case cases[] = {
        {1, 3, "HIO"},   {1, 5, "HIO"},      {2, 3, "Birdie"},   {4, 4, "Par"},
        {5, 4, "Bogey"}, {6, 4, "D. Bogey"}, {7, 4, "T. Bogey"}, {8, 4, "Q. Bogey"},
        {3, 5, "Eagle"}, {2, 5, "D. Eagle"}, {9, 4, "5 over"},   {2, 6, "-4 over"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ScoreTermText(c.strokes, c.par).GetBuffer(), c.text) << c.strokes << "/" << c.par;
}

TEST_F(ClubTableTest, LaunchCheckIgnoresClubsWithoutRange)
{
    struct Case
    {
        int club;
        float angle;
        LaunchCheckResult result;
    };
    // The limits belong to the range: 34.0 is exactly the maximum of row 17 and still passes,
    // while 19.0 exceeds the driver's 18.
    const Case cases[] = {
        {1, 12.0f, LAUNCH_IN_RANGE},                                  // FW 2 has no range: never "Above Max"
        {22, 40.0f, LAUNCH_IN_RANGE},                                 // SW
        {24, 3.0f, LAUNCH_IN_RANGE},                                  // putter
        {0, 10.0f, LAUNCH_IN_RANGE},                                  // Driver 0..18
        {0, 19.0f, LAUNCH_ABOVE_MAX}, {17, 11.0f, LAUNCH_BELOW_MIN},  // I 7 12..34
        {17, 34.0f, LAUNCH_IN_RANGE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClubInfo_CheckLaunch(gClubTable[c.club], c.angle), c.result) << c.club << " " << c.angle;
    EXPECT_STREQ(LaunchCheck_Text(LAUNCH_ABOVE_MAX), "Above Max");
    EXPECT_STREQ(LaunchCheck_Text(LAUNCH_BELOW_MIN), "Below Min");
    EXPECT_STREQ(LaunchCheck_Text(LAUNCH_IN_RANGE), "In range");
}
}  // namespace
