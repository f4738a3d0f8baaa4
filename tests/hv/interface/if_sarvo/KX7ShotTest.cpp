/*
 * Checks how ShotLaunchData is filled from three sources. ConvertShot takes a sensor shot with a
 * club index and a trigger direction, TriggerShot works from two plain numbers, and ApplyTestShot
 * writes a club's table values, scaled, over an existing record. The club table also steps in when
 * a measured launch angle can't be used.
 */
#include "hv/interface/if_sarvo/KX7Shot.h"

#include <gtest/gtest.h>

namespace
{

// The launch angle is the one value the tests vary, since it decides between the measured angle
// and the table's.
KX7ShotData MeasuredShot(float launchAngle)
{
    KX7ShotData shot;
    shot.shotId = 7;
    shot.lastPart = 5;
    shot.ballSpeed = 60.0f;
    shot.clubSpeed = 42.0f;
    shot.launchAngle = launchAngle;
    shot.launchDirection = 3.5f;
    shot.spin = 4200.0f;
    return shot;
}

TEST(KX7ShotTest, MeasuredShotIsConverted)
{
    const ShotLaunchData launch = ConvertShot(MeasuredShot(100.0f), 0, false, 0.0f);
    EXPECT_FLOAT_EQ(launch.ballSpeed, 60.0f);
    EXPECT_FLOAT_EQ(launch.speedFactor, 1.0f);
    EXPECT_FLOAT_EQ(launch.clubSpeed, 42.0f);
    EXPECT_FLOAT_EQ(launch.launchAngle, 100.0f);  // exactly 100 degrees is still measured
    EXPECT_EQ(launch.launchAngleEstimated, 0);
    EXPECT_FLOAT_EQ(launch.azimuth, 3.5f);
    EXPECT_FLOAT_EQ(launch.backSpin, 4200.0f);
    EXPECT_FLOAT_EQ(launch.sideSpin, 0.0f);
    EXPECT_FLOAT_EQ(launch.sideSpinFactor, 1.0f);
}

TEST(KX7ShotTest, UnusableLaunchAngleComesFromTheClubTable)
{
    // 100.5 is just over the limit of 100, so row 17's 16.5 degrees replaces it, and the launch
    // angle is the one value marked as estimated.
    const ShotLaunchData launch = ConvertShot(MeasuredShot(100.5f), 17, false, 0.0f);
    EXPECT_FLOAT_EQ(launch.launchAngle, 16.5f);
    EXPECT_EQ(launch.launchAngleEstimated, 1);
    EXPECT_EQ(launch.ballSpeedEstimated + launch.azimuthEstimated + launch.spinEstimated, 0);
}

TEST(KX7ShotTest, TriggerDirectionShapesSideSpin)
{
    // The bool decides whether the direction counts: with the same 2.0 the side spin is 1500 or 0.
    EXPECT_FLOAT_EQ(ConvertShot(MeasuredShot(10.0f), 0, true, 2.0f).sideSpin, 1500.0f);
    EXPECT_FLOAT_EQ(ConvertShot(MeasuredShot(10.0f), 0, false, 2.0f).sideSpin, 0.0f);

    const ShotLaunchData trigger = TriggerShot(2500, 700);
    // 2500 becomes 25.0 for both speeds. The 700 is not simply divided by 100 as well, since the
    // azimuth is 2.0.
    EXPECT_FLOAT_EQ(trigger.ballSpeed, 25.0f);
    EXPECT_FLOAT_EQ(trigger.clubSpeed, 25.0f);
    EXPECT_FLOAT_EQ(trigger.azimuth, 2.0f);
    EXPECT_FLOAT_EQ(trigger.launchAngle, 0.0f);
    EXPECT_FLOAT_EQ(trigger.speedFactor, 1.0f);
    EXPECT_FLOAT_EQ(trigger.sideSpinFactor, 1.0f);
}

TEST(KX7ShotTest, TestShotsFollowTheClubTable)
{
    struct Case
    {
        int club;
        bool putting;
        float scale;
        float ballSpeed, clubSpeed, backSpin, launchAngle;
    };
    // Putting adds 2.0 to the ball speed but leaves the club speed at 0.6 of the table speed:
    // 74.65568 becomes 76.65568, while the club stays at 44.793408. In the last row the scale
    // halves 48.72736 to 24.36368, and the club speed follows at 14.618208.
    const Case cases[] = {
        {0, false, 1.0f, 74.65568f, 74.65568f * 0.6f, 2700.0f, 11.0f},
        {0, true, 1.0f, 76.65568f, 74.65568f * 0.6f, 0.0f, 1.0f},
        {24, false, 1.0f, 6.70560f, 6.70560f * 0.6f, 0.0f, 0.0f},
        {19, false, 0.5f, 109 * 0.44704f * 0.5f, 109 * 0.44704f * 0.5f * 0.6f, 4350.0f, 20.5f},
    };
    for (const Case& c : cases)
    {
        ShotLaunchData record{};
        record.launchAngle = 45.0f;  // replaced by the club's angle
        record.azimuth = -3.0f;      // stays
        record.sideSpin = 1500.0f;   // stays
        ApplyTestShot(record, c.club, c.putting, c.scale);
        EXPECT_NEAR(record.ballSpeed, c.ballSpeed, 1e-4) << c.club;
        EXPECT_NEAR(record.clubSpeed, c.clubSpeed, 1e-4) << c.club;
        EXPECT_FLOAT_EQ(record.backSpin, c.backSpin) << c.club;
        EXPECT_FLOAT_EQ(record.launchAngle, c.launchAngle) << c.club;
        EXPECT_FLOAT_EQ(record.azimuth, -3.0f);
        EXPECT_FLOAT_EQ(record.sideSpin, 1500.0f);
        EXPECT_FLOAT_EQ(record.speedFactor, 1.0f);
        EXPECT_FLOAT_EQ(record.sideSpinFactor, 1.0f);
    }
}

TEST(KX7ShotTest, ClubTableCoversTheGameIndices)
{
    // Valid rows run from 0 to 24; both ends are tested with their outer neighbours.
    EXPECT_TRUE(IsClubIndex(0));
    EXPECT_TRUE(IsClubIndex(24));
    EXPECT_FALSE(IsClubIndex(-1));
    EXPECT_FALSE(IsClubIndex(25));
    EXPECT_STREQ(ClubTableRow(0).name, "Driver");
    EXPECT_STREQ(ClubTableRow(24).name, "Putter");
    EXPECT_FLOAT_EQ(ClubTableRow(13).launchAngle, 10.5f);
}

}  // namespace
