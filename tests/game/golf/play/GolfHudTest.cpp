#include "game/golf/play/GolfHud.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "game/golf/course/CourseSettings.h"

namespace
{
struct MetricSettings : IGolfSettings
{
    bool Metric() const override { return true; }
};
}  // namespace

TEST(GolfHud, SilentHudKeepsTheShotAndClaimsNothing)
{
    GolfHud_Set(nullptr);
    CShotData shot;
    shot.launch.ballSpeed = 61.5f;
    gGolfHud->ShowShotData(shot);
    EXPECT_FLOAT_EQ(gGolfHud->GetLastShot().launch.ballSpeed, 61.5f);
    EXPECT_STREQ(gGolfHud->GetConfirmKind(), "");
    Zek::CStr name("old");
    EXPECT_FALSE(gGolfHud->ReadSignInName(name, false));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(gGolfHud->GetSelectedStatsRow(), -1);
}

TEST(GolfHud, RecorderKeepsCallsAndFrameTexts)
{
    CGolfHudRecorder hud;
    GolfHud_Set(&hud);
    gGolfHud->ShowMessage("To win hole", HUDMSG_TEXT);
    gGolfHud->ShowMessage(nullptr, HUDMSG_TOP);
    gGolfHud->ShowShotStats(1, "Green Make perc", "42%");
    gGolfHud->ShowConfirm("mulligan");
    EXPECT_STREQ(hud.mMessage[HUDMSG_TEXT].GetBuffer(), "To win hole");
    EXPECT_FALSE(hud.mMessageShown[HUDMSG_TOP]);
    EXPECT_STREQ(hud.mStatsTitle[1].GetBuffer(), "Green Make perc");
    EXPECT_STREQ(hud.GetConfirmKind(), "mulligan");
    EXPECT_EQ(hud.Count("ShowMessage"), 2);
    EXPECT_STREQ(hud.mCalls[0].GetBuffer(), "ShowMessage 0 To win hole");
    GolfHud_Set(nullptr);
}

// One row per unit set-up: metric or not, the feet flag.
struct DistanceCase
{
    bool metric;
    bool feet;
    float metres;
    bool withUnit;
    bool forceYards;
    const char* expected;
};

// The distance given, beside the case's name (a test's name holds what GoogleTest prints; the struct's
// bytes hold a pointer).
void PrintTo(const DistanceCase& c, std::ostream* out)
{
    *out << c.metres << " m" << (c.withUnit ? " with unit" : " without unit");
}

class DistanceFormat : public ::testing::TestWithParam<DistanceCase>
{
protected:
    void SetUp() override
    {
        const DistanceCase& c = GetParam();
        if (c.metric)
            GolfSettings_Set(&mMetric);
        gDistanceInFeet = c.feet;
    }
    void TearDown() override
    {
        GolfSettings_Set(nullptr);
        gDistanceInFeet = false;
    }
    MetricSettings mMetric;
};

namespace
{
// A case's name: its unit set-up, its flag when set, and what it prints ("ImperialFeet_3_ft_3_in").
std::string CaseName(const DistanceCase& c, const char* flag)
{
    std::string name = c.metric ? "Metric" : "Imperial";
    if (c.feet)
        name += "Feet";
    if (c.forceYards)
        name += flag;
    name += '_';
    for (const char* p = c.expected; *p; ++p)
    {
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
        else if (*p == '-')
            name += "minus";
        else if (name.back() != '_')
            name += '_';
    }
    while (name.back() == '_')
        name.pop_back();
    return name;
}
}  // namespace

TEST_P(DistanceFormat, WholeUnits)
{
    const DistanceCase& c = GetParam();
    EXPECT_STREQ(FormatDistance(c.metres, c.withUnit, c.forceYards).GetBuffer(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(GolfHud, DistanceFormat,
                         ::testing::Values(DistanceCase{true, false, 100.4f, true, false, "100 m"},
                                           DistanceCase{true, true, 100.4f, false, false, "100"},
                                           DistanceCase{false, false, 100.0f, true, false, "109 yd"},
                                           DistanceCase{false, true, 100.0f, true, false, "328 ft"},
                                           DistanceCase{false, true, 100.0f, true, true, "109 yd"},
                                           DistanceCase{false, true, 100.0f, false, false, "328"}),
                         [](const ::testing::TestParamInfo<DistanceCase>& info)
                         { return CaseName(info.param, "ForcedYards"); });

class ShortDistanceFormat : public DistanceFormat
{
};

// forceYards stands for "compact" here.
TEST_P(ShortDistanceFormat, FeetAndInchesRoundedDown)
{
    const DistanceCase& c = GetParam();
    EXPECT_STREQ(FormatShortDistance(c.metres, c.withUnit, c.forceYards).GetBuffer(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(GolfHud, ShortDistanceFormat,
                         ::testing::Values(DistanceCase{false, true, 1.0f, true, false, "3 ft 3 in."},
                                           DistanceCase{false, true, 1.0f, true, true, "3 ' 3"},
                                           DistanceCase{false, true, 1.0f, false, false, "3 ft 3"},
                                           // 6.5616 ft: rounded down, not to the nearest inch.
                                           DistanceCase{false, true, 2.0f, true, false, "6 ft 6 in."},
                                           DistanceCase{false, true, -1.0f, true, false, "-3 ft 3 in."},
                                           DistanceCase{false, false, 2.0f, true, false, "2.19 yd"},
                                           DistanceCase{false, false, 2.0f, false, false, "2.19"},
                                           DistanceCase{true, true, 2.0f, true, false, "2.00 m"}),
                         [](const ::testing::TestParamInfo<DistanceCase>& info)
                         { return CaseName(info.param, "Compact"); });

TEST(GolfHud, DisplayDistanceFollowsTheUnit)
{
    EXPECT_FLOAT_EQ(ToDisplayDistance(100.0f), 109.36f);
    MetricSettings metric;
    GolfSettings_Set(&metric);
    EXPECT_FLOAT_EQ(ToDisplayDistance(100.0f), 100.0f);
    GolfSettings_Set(nullptr);
}
