#include "game/golf/play/GolfHud.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <tuple>

#include "game/golf/course/CourseSettings.h"
#include "game/shotinput/ClubTable.h"

namespace
{
struct MetricSettings : IGolfSettings
{
    bool Metric() const override { return true; }
};
struct MetresOnGreenSettings : IGolfSettings
{
    bool MetresOnGreen() const override { return true; }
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

// Each kind of value has its one formatter, which every panel that shows it calls; the rows are the units
// and the places a value can take. The way to a pin reads in whole units of the course from afar (as the
// hole's length from its tee) and in the short unit near it (feet and inches where the mode measures in
// feet; metres on the green with "DistUnitJapanese"); a contest's result reads as its way to the pin, or a
// long drive as a shot's length; a height with one decimal in either unit.
TEST(GolfHud, EachKindOfValueReadsOneWayInEachUnit)
{
    enum Units
    {
        YARDS,
        FEET,
        METRES,
        JAPANESE,
    };
    struct Case
    {
        Units units;
        float metres;
        bool onGreen;
        const char* toPin;
        const char* closest;    // a closest-to-the-pin result
        const char* longDrive;  // a long drive's result
        const char* height;
    };
    const Case cases[] = {
        {YARDS, 134.6f, false, "147 yd", "147 yd", "147.2 yd", "441.6 ft"},
        {FEET, 134.6f, false, "147 yd", "147 yd", "147.2 yd", "441.6 ft"},
        {METRES, 134.6f, false, "135 m", "135 m", "134.6 m", "134.6 m"},
        // At the line of 50 yards, and just inside it.
        {FEET, 45.72f, false, "50 yd", "50 yd", "50.0 yd", "150.0 ft"},
        {FEET, 45.7f, false, "149 ft 11 in.", "149 ft 11 in.", "50.0 yd", "149.9 ft"},
        {YARDS, 5.67f, false, "6.2 yd", "6.2 yd", "6.2 yd", "18.6 ft"},
        {FEET, 5.67f, false, "18 ft 7 in.", "18 ft 7 in.", "6.2 yd", "18.6 ft"},
        {METRES, 5.67f, true, "5.7 m", "5.7 m", "5.7 m", "5.7 m"},
        {JAPANESE, 4.0f, true, "4.0 m", "4.0 m", "4.4 yd", "400 cm"},
        {JAPANESE, 4.0f, false, "4.4 yd", "4.4 yd", "4.4 yd", "13.1 ft"},
        // Nothing to show: none yet (the contests' -1), not known.
        {FEET, -1.0f, false, "-", "-", "-", "-"},
        {METRES, kUnknownValue, false, "-", "-", "-", "-"},
    };
    MetricSettings metric;
    MetresOnGreenSettings japanese;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.toPin) + " " + std::to_string(c.metres));
        GolfSettings_Set(c.units == METRES     ? static_cast<IGolfSettings*>(&metric)
                         : c.units == JAPANESE ? &japanese
                                               : nullptr);
        gDistanceInFeet = c.units == FEET;
        // -1 is no distance but a contest's "none": only its results read it.
        const float distance = c.metres >= 0.0f ? c.metres : kUnknownValue;
        EXPECT_STREQ(FormatToPin(distance, c.onGreen).GetBuffer(), c.toPin);
        EXPECT_STREQ(FormatContestResult(c.metres, false, c.onGreen).GetBuffer(), c.closest);
        EXPECT_STREQ(FormatContestResult(c.metres, true, c.onGreen).GetBuffer(), c.longDrive);
        EXPECT_STREQ(FormatHeight(distance, c.onGreen).GetBuffer(), c.height);
    }
    // The key a panel keeps its texts by changes with each setting a spelling depends on.
    GolfSettings_Set(nullptr);
    gDistanceInFeet = false;
    const int yards = HudValue_UnitKey();
    GolfSettings_Set(&metric);
    EXPECT_NE(HudValue_UnitKey(), yards);
    GolfSettings_Set(&japanese);
    EXPECT_NE(HudValue_UnitKey(), yards);
    GolfSettings_Set(nullptr);
    gDistanceInFeet = true;
    EXPECT_NE(HudValue_UnitKey(), yards);
    gDistanceInFeet = false;
    gGolfHud->SetPuttingFlag(true);
    EXPECT_NE(HudValue_UnitKey(), yards);
    gGolfHud->SetPuttingFlag(false);
    EXPECT_EQ(HudValue_UnitKey(), yards);
}

// A putt's launch angle and spins are no swing's measure: every panel shows them as unknown, whatever the
// record holds; a club speed that was not measured is unknown too. The record is left as it is.
TEST(GolfHud, APuttsLaunchAndSpinsAreUnknownOnEveryPanel)
{
    ShotLaunchData launch{};
    launch.ballSpeed = 3.0f;
    launch.clubSpeed = -9999.0f;
    launch.launchAngle = 0.0f;
    launch.azimuth = 0.5f;
    launch.backSpin = 0.0f;
    launch.sideSpin = 0.0f;
    for (const int club : {kClubPutter, 17, 0})
    {
        const ShotLaunchData shown = HudValue_ShownLaunch(launch, club);
        const bool putt = club == kClubPutter;
        EXPECT_EQ(HudValue_IsKnown(shown.launchAngle), !putt) << club;
        EXPECT_EQ(HudValue_IsKnown(shown.backSpin), !putt) << club;
        EXPECT_EQ(HudValue_IsKnown(shown.sideSpin), !putt) << club;
        EXPECT_FLOAT_EQ(shown.ballSpeed, 3.0f);
        EXPECT_FLOAT_EQ(shown.azimuth, 0.5f);
        EXPECT_FALSE(HudValue_IsKnown(shown.clubSpeed));
    }
    EXPECT_FLOAT_EQ(launch.launchAngle, 0.0f);
}
