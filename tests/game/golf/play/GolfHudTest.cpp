#include "game/golf/play/GolfHud.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <tuple>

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

// One spelling per unit, whatever panel asks: metres and yards with one decimal, feet as whole feet and inches
// (rounded down) that always name their units; "-" for a distance the game does not know. forceYards marks
// the cases without the unit here.
TEST_P(ShortDistanceFormat, OneSpellingPerUnit)
{
    const DistanceCase& c = GetParam();
    EXPECT_STREQ(FormatShortDistance(c.metres, !c.forceYards).GetBuffer(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(GolfHud, ShortDistanceFormat,
                         ::testing::Values(DistanceCase{false, true, 1.0f, true, false, "3 ft 3 in."},
                                           DistanceCase{false, true, 7.65f, true, true, "25 ft 1 in."},
                                           // 6.5616 ft: rounded down, not to the nearest inch.
                                           DistanceCase{false, true, 2.0f, true, false, "6 ft 6 in."},
                                           DistanceCase{false, true, -1.0f, true, false, "-3 ft 3 in."},
                                           DistanceCase{false, true, kUnknownValue, true, false, "-"},
                                           DistanceCase{false, false, 2.0f, true, false, "2.2 yd"},
                                           DistanceCase{false, false, 2.0f, false, true, "2.2"},
                                           DistanceCase{false, false, kUnknownValue, true, false, "-"},
                                           DistanceCase{true, true, 2.0f, true, false, "2.0 m"},
                                           DistanceCase{true, false, 2.0f, false, true, "2.0"},
                                           DistanceCase{true, false, kUnknownValue, false, true, "-"},
                                           // A zero left of the line is a zero.
                                           DistanceCase{false, false, -0.02f, true, false, "0.0 yd"},
                                           DistanceCase{true, false, -0.04f, false, true, "0.0"},
                                           DistanceCase{false, false, -0.1f, true, false, "-0.1 yd"}),
                         [](const ::testing::TestParamInfo<DistanceCase>& info)
                         { return CaseName(info.param, "NoUnit"); });

// The shot's own lengths go to feet only where every distance is a short one: the ball is putted in a mode
// that measures in feet. A contest's shot from the tee keeps yards beside its result in feet.
TEST(GolfHud, ShotLengthsAreInFeetOnlyForPutts)
{
    struct Case
    {
        bool metric;
        bool feet;
        bool putting;
        DistanceUnit shortUnit;
        DistanceUnit lengthUnit;
        const char* length;  // 4 m
    };
    const Case cases[] = {
        {false, false, false, DISTUNIT_YARDS, DISTUNIT_YARDS, "4.4 yd"},
        {false, true, false, DISTUNIT_FEET, DISTUNIT_YARDS, "4.4 yd"},
        {false, true, true, DISTUNIT_FEET, DISTUNIT_FEET, "13 ft 1 in."},
        {false, false, true, DISTUNIT_YARDS, DISTUNIT_YARDS, "4.4 yd"},
        {true, true, true, DISTUNIT_METRES, DISTUNIT_METRES, "4.0 m"},
    };
    MetricSettings metric;
    for (const Case& c : cases)
    {
        GolfSettings_Set(c.metric ? &metric : nullptr);
        gDistanceInFeet = c.feet;
        gGolfHud->SetPuttingFlag(c.putting);
        const std::string what = std::string(c.length) + (c.feet ? " feet flag" : "") + (c.putting ? " putting" : "");
        EXPECT_EQ(ShortDistanceUnit(), c.shortUnit) << what;
        EXPECT_EQ(ShotLengthUnit(), c.lengthUnit) << what;
        EXPECT_STREQ(FormatShotLength(4.0f).GetBuffer(), c.length) << what;
    }
    GolfSettings_Set(nullptr);
    gDistanceInFeet = false;
    gGolfHud->SetPuttingFlag(false);
}

// What the game does not know reads "-" on every screen, and an average counts only the known values.
TEST(GolfHud, UnknownValuesReadAsADashAndStayOutOfAverages)
{
    ShotLaunchData launch{};
    launch.ballSpeed = 60.0f;
    struct Case
    {
        const char* what;
        float clubSpeed;
        const char* club;
        const char* smash;
    };
    const Case cases[] = {
        {"measured", 40.0f, "89.5", "1.50"},
        {"none (0)", 0.0f, "-", "-"},
        {"none (-9999)", -9999.0f, "-", "-"},
        {"not a number", kUnknownValue, "-", "-"},
        {"infinite", std::numeric_limits<float>::infinity(), "-", "-"},
    };
    // A known value that rounds to zero reads as zero, whichever side it came from.
    for (const auto& [value, format, text] : {std::tuple{-0.04f, "%.1f", "0.0"}, std::tuple{-0.4f, "%.0f", "0"},
                                              std::tuple{-0.0f, "%.1f mph", "0.0 mph"},
                                              std::tuple{-0.06f, "%.1f", "-0.1"}})
        EXPECT_STREQ(FormatValue(value, format).GetBuffer(), text) << value << " " << format;
    for (const Case& c : cases)
    {
        launch.clubSpeed = c.clubSpeed;
        EXPECT_STREQ(FormatValue(HudValue_ClubSpeed(launch) * 2.236934f, "%.1f").GetBuffer(), c.club) << c.what;
        EXPECT_STREQ(FormatValue(HudValue_Smash(launch), "%.2f").GetBuffer(), c.smash) << c.what;
    }
    // A length is known once it is above 0: no carry before the ball lands, no total for a ball gone back.
    for (float none : {0.0f, -3.0f, kUnknownValue})
        EXPECT_STREQ(FormatShotLength(HudValue_Length(none)).GetBuffer(), "-") << none;
    EXPECT_STREQ(FormatShotLength(HudValue_Length(100.0f)).GetBuffer(), "109.4 yd");

    CHudValueAverage average;
    EXPECT_FALSE(HudValue_IsKnown(average.Get()));
    EXPECT_STREQ(FormatValue(average.Get(), "%.1f").GetBuffer(), "-");
    for (float v : {10.0f, kUnknownValue, 20.0f, kUnknownValue})
        average.Add(v);
    EXPECT_EQ(average.Count(), 2);
    EXPECT_FLOAT_EQ(average.Get(), 15.0f);
}

TEST(GolfHud, DisplayDistanceFollowsTheUnit)
{
    EXPECT_FLOAT_EQ(ToDisplayDistance(100.0f), 109.36f);
    MetricSettings metric;
    GolfSettings_Set(&metric);
    EXPECT_FLOAT_EQ(ToDisplayDistance(100.0f), 100.0f);
    GolfSettings_Set(nullptr);
}
