/*
 * Drives the test-mode shot provider through parameters, console variables and direct calls, and
 * checks the shot records, status codes and log lines that come out. Most shot inputs are global
 * console variables, so the fixture sets them to known values before it creates the provider. A
 * test changes some of them, fires with TestShot, AutoTestShot or Update, and then takes the one
 * queued record to compare its launch data. The console shot is also run against a minimal second
 * source, where SimulatedShot_Update after Update does the work.
 */
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/SerialSensor.h"
#include "game/shotinput/ShotInputSettings.h"
#include "tests/game/shotinput/ShotInputTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetShotInput.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using shotinput_test::ReadWholeFile;
using shotinput_test::RecordingHost;
using shotinput_test::ScratchFolder;

class DataProviderPCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClubTable_Build(gClubBags);
        // A path with no device behind it keeps gSerialSensor closed, so hardware on the machine
        // cannot take part; the first test checks that.
        gShotInputSettings.SerialDevice = "/nonexistent/zel-serial";
        // The expected speeds below derive from these values: 167 mph times 0.44704 is 74.656 m/s
        // at strength 100.
        shot_ballspeed_mph.SetFloat(167.0f);
        shot_launchangle.SetFloat(20.9f);
        shot_azimuth.SetFloat(0.0f);
        shot_backspin_neg.SetFloat(4686.0f);
        shot_sidespin.SetFloat(0.0f);
        // The flags are global and keep their value between tests; one left on would turn a plain
        // shot into a putt, a preset change or a replay.
        for (CConsoleVar* flag :
             {&shot_toggle_club, &shot_putt_mode, &shot_simulate, &shot_calc_sidespin, &sensor_status, &sensor_levels})
            flag->SetBool(false);
        provider = std::make_unique<CDataProvider_PC>();
        ASSERT_TRUE(provider->Init());
    }
    void TearDown() override
    {
        // The provider is destroyed before the log and the settings are reset, so nothing it does
        // while closing can alter them afterwards.
        provider.reset();
        TestReset_ProviderLog();
        TestReset_ShotInputSettings();
    }

    std::unique_ptr<CShotData> Take()
    {
        // TakeShot hands out a raw pointer that the caller owns, hence the wrapping. An empty
        // queue only records a failure here, and the null is returned for the caller to assert on.
        std::unique_ptr<CShotData> record(provider->TakeShot());
        EXPECT_TRUE(record) << "no shot queued";
        return record;
    }
    std::vector<int> Statuses() { return shotinput_test::TakeStatuses(*provider); }

    // Members are constructed in this order before SetUp runs, so the folder and the host exist
    // before the provider is made, and TearDown drops the provider while both still stand.
    ScratchFolder folder;
    RecordingHost host;
    std::unique_ptr<CDataProvider_PC> provider;
};

TEST_F(DataProviderPCTest, FullStrengthShotUsesTheReferenceValues)
{
    EXPECT_FALSE(gSerialSensor.IsOpen());
    // This replaces the 20.9 that SetUp put into the launch variable.
    provider->SetLaunchAngle(12.0f);
    provider->TestShot(100.0f);
    auto shot = Take();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->valid, 1);
    EXPECT_NEAR(shot->launch.ballSpeed, 74.656f, 0.01f);
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 12.0f);
    EXPECT_FLOAT_EQ(shot->launch.backSpin, 4686.0f);
    EXPECT_FLOAT_EQ(shot->launch.clubSpeed, 0.0f);
    EXPECT_EQ(shot->shotId, 0);
    EXPECT_EQ(shot->sequenceNumber, 0);
    // These two values vary from shot to shot, so only their range is fixed: faceContact may reach
    // both ends, while clubPath stays below 7.5.
    EXPECT_GE(shot->club.faceContact, -3);
    EXPECT_LE(shot->club.faceContact, 3);
    EXPECT_GE(shot->club.clubPath, -7.5f);
    EXPECT_LT(shot->club.clubPath, 7.5f);
    // The shot is remembered for shot_simulate.
    EXPECT_NEAR(shot_simulate_speed_mph.GetFloat(), 167.0f, 0.01f);
    EXPECT_FLOAT_EQ(shot_simulate_launchangle.GetFloat(), 12.0f);

    const std::string log = ReadWholeFile(gProviderLog.GetName().GetBuffer());
    EXPECT_NE(log.find(": SHOT taken id 0\n"), std::string::npos) << log;
}

TEST_F(DataProviderPCTest, NewShotReplacesTheQueuedOneAndCountsUp)
{
    provider->TestShot(50.0f);
    provider->TestShot(60.0f);
    auto shot = Take();
    ASSERT_TRUE(shot);
    // The queue holds one record. The first shot is lost without being taken, but it has used up
    // number 0, so the survivor carries 1, with a speed of 167 x 0.6 x 0.44704 = 44.79 m/s.
    EXPECT_EQ(shot->shotId, 1);
    EXPECT_EQ(shot->sequenceNumber, 1);
    EXPECT_NEAR(shot->launch.ballSpeed, 167.0f * 0.6f * 0.44704f, 0.01f);
    EXPECT_EQ(provider->TakeShot(), nullptr);
}

TEST_F(DataProviderPCTest, ClubAndPuttingParameters)
{
    // Choosing a club also decides the putting state: index 24 turns it on and 5 turns it off, and
    // neither change reports a status.
    provider->SetParam("club", "24");
    EXPECT_TRUE(provider->IsPutting());
    provider->SetParam("club", "5");
    EXPECT_FALSE(provider->IsPutting());
    EXPECT_EQ(provider->GetClub(), 5);
    EXPECT_TRUE(Statuses().empty());

    provider->SetParam("putting", "1");
    EXPECT_TRUE(provider->IsPutting());
    provider->SetParam("putting", "0");
    EXPECT_FALSE(provider->IsPutting());
    provider->SetParam("stop", "");
    // Three calls were made since the statuses were last read, putting twice and stop once, and
    // they give three codes.
    EXPECT_EQ(Statuses(), (std::vector<int>{3, 3, 3}));

    // An index outside the club table is refused.
    provider->SetParam("club", "25");
    provider->SetParam("club", "-1");
    EXPECT_EQ(provider->GetClub(), 5);

    const std::string log = ReadWholeFile(gProviderLog.GetName().GetBuffer());
    EXPECT_NE(log.find(": PARAM SET putting 0\n"), std::string::npos) << log;
    // The empty value still leaves the blank after the name, so the line ends in a space.
    EXPECT_NE(log.find(": PARAM SET stop \n"), std::string::npos) << log;
}

TEST_F(DataProviderPCTest, TextAndFloatParametersSetTheShotVariables)
{
    const float backspin = 2500.5f;
    EXPECT_TRUE(provider->SetFloatParam("backspin", &backspin));
    EXPECT_FLOAT_EQ(shot_backspin_neg.GetFloat(), 2500.5f);
    provider->SetParam("sidespin", "-0.5");
    // The text is a share, not a spin: -0.5 x 3000 rpm = -1500 rpm. The azimuth below is taken as
    // it stands.
    EXPECT_FLOAT_EQ(shot_sidespin.GetFloat(), -1500.0f);
    provider->SetParam("azimuth", "3.25");
    EXPECT_FLOAT_EQ(shot_azimuth.GetFloat(), 3.25f);

    Zek::CStr text;
    int a = 11, b = 12, c = 13;
    provider->GetStatusText(text, a, b, c);
    EXPECT_STREQ(text.GetBuffer(), "Debug PC Mode");
    // The numbers passed in add up to 36, so an unchanged sum shows that this provider leaves them
    // alone.
    EXPECT_EQ(a + b + c, 36);
}

// The side-spin share runs from -1 to 1 (3000 rpm each way). The keyboard meter's strike hands up to four
// times that: such a share, and a text that is no share, is taken within the range and told in the log,
// whichever way it is spelled; the shot then carries what the share gives.
TEST_F(DataProviderPCTest, ASideSpinShareOutsideItsRangeIsTakenWithinIt)
{
    LogCapture log;
    log.Start();
    struct Case
    {
        const char* value;
        float rpm;
        bool logged;
    };
    // The limits 1 and -1 are accepted silently, and 1.0001 is already reported. A value that is
    // not a number gives 0 rather than a limit, and blanks around the number are allowed.
    const Case cases[] = {
        {"0", 0.0f, false},        {"0.25", 750.0f, false}, {"1", 3000.0f, false},   {"-1", -3000.0f, false},
        {"1.0001", 3000.0f, true}, {"4", 3000.0f, true},    {"-4", -3000.0f, true},  {"1e9", 3000.0f, true},
        {"-inf", -3000.0f, true},  {"nan", 0.0f, true},     {"  -2.5 ", -3000.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // The captured log keeps growing, so only the text added after this point belongs to the
        // current case; otherwise one early message would count for every later one.
        const size_t before = log.Text().size();
        provider->SetParam("sidespin", c.value);
        EXPECT_FLOAT_EQ(shot_sidespin.GetFloat(), c.rpm);
        const std::string added = log.Text().substr(before);
        EXPECT_EQ(added.find("side-spin share") != std::string::npos, c.logged) << added;
        provider->TestShot(100.0f);
        EXPECT_FLOAT_EQ(Take()->launch.sideSpin, c.rpm);
    }
    // The float form the golf logic sends takes the same road.
    const float far = -3.6f;
    provider->SetFloatParam("sidespin", &far);
    EXPECT_FLOAT_EQ(shot_sidespin.GetFloat(), -3000.0f);
}

TEST_F(DataProviderPCTest, PuttModeWinsOverPutting)
{
    provider->SetParam("club", "24");
    shot_putt_mode.SetBool(true);
    provider->SetLaunchAngle(14.0f);
    provider->TestShot(100.0f);
    auto shot = Take();
    ASSERT_TRUE(shot);
    // Club 24 has turned putting on as well, which alone would give 37.3 m/s, as the next test
    // shows. The 10 proves that putt mode is decided first.
    EXPECT_FLOAT_EQ(shot->launch.ballSpeed, 10.0f);
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 0.0f);
    EXPECT_FLOAT_EQ(shot->launch.backSpin, 0.0f);
}

TEST_F(DataProviderPCTest, PuttingHalvesTheSpeedAndFlattensTheLaunch)
{
    provider->SetParam("club", "24");
    provider->SetLaunchAngle(14.0f);
    provider->TestShot(100.0f);
    auto shot = Take();
    ASSERT_TRUE(shot);
    EXPECT_NEAR(shot->launch.ballSpeed, 74.656f / 2.0f, 0.01f);
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 0.0f);
}

TEST_F(DataProviderPCTest, ToggleSwitchesBetweenThePresets)
{
    shot_toggle_club.SetBool(true);
    provider->Update(0.016f);
    EXPECT_FALSE(shot_toggle_club.GetBool());
    EXPECT_FLOAT_EQ(shot_ballspeed_mph.GetFloat(), 102.0f);
    EXPECT_FLOAT_EQ(shot_launchangle.GetFloat(), 24.2f);
    EXPECT_FLOAT_EQ(shot_backspin_neg.GetFloat(), 9304.0f);
    shot_toggle_club.SetBool(true);
    provider->Update(0.016f);
    // The second toggle brings the other preset, not the values from before the first: the launch
    // is 10.9 and the spin 2686, where SetUp had 20.9 and 4686. Update clears the flag, so each
    // change needs it set again.
    EXPECT_FLOAT_EQ(shot_ballspeed_mph.GetFloat(), 167.0f);
    EXPECT_FLOAT_EQ(shot_launchangle.GetFloat(), 10.9f);
    EXPECT_FLOAT_EQ(shot_backspin_neg.GetFloat(), 2686.0f);
}

TEST_F(DataProviderPCTest, SimulateRepeatsTheLastShot)
{
    provider->SetLaunchAngle(17.0f);
    shot_sidespin.SetFloat(250.0f);
    provider->TestShot(80.0f);
    auto first = Take();
    ASSERT_TRUE(first);

    // The current angle is changed after the shot, so the 17.0 expected below can only come from
    // the remembered values.
    provider->SetLaunchAngle(3.0f);
    shot_simulate.SetBool(true);
    provider->Update(0.016f);
    EXPECT_FALSE(shot_simulate.GetBool());
    auto again = Take();
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->launch.ballSpeed, first->launch.ballSpeed, 0.001f);
    EXPECT_FLOAT_EQ(again->launch.launchAngle, 17.0f);
    EXPECT_FLOAT_EQ(again->launch.sideSpin, 250.0f);
    // A repeated shot is numbered as a new one.
    EXPECT_EQ(again->shotId, 1);
}

// A shot source that makes no test shots of its own (the smartphone app, a launch monitor).
class OtherSource : public IDataProviderInterface
{
public:
    // This class defines no TakeShot, so the base class supplies it, and a record found there was
    // not made by this source's own Update.
    bool Init() override { return true; }
    void Update(float) override {}
    bool SetParam(const Zek::CStr&, const Zek::CStr&) override { return true; }
    void GetStatusText(Zek::CStr& text, int&, int&, int&) override { text = "Smartphone connected"; }
};

// The console's shot_simulate plays one shot of its five values whatever the source: the test mode makes it
// itself, any other source gets it from the frame's work after its Update.
TEST_F(DataProviderPCTest, ConsoleShotPlaysOnceWhateverTheSource)
{
    OtherSource other;
    struct Case
    {
        const char* source;
        IDataProviderInterface* provider;
    };
    const Case cases[] = {{"test mode", provider.get()}, {"another source", &other}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        shot_simulate_speed_mph.SetFloat(100.0f);
        shot_simulate_launchangle.SetFloat(18.0f);
        shot_simulate_backspin_neg.SetFloat(4000.0f);
        shot_simulate_sidespin.SetFloat(-300.0f);
        shot_simulate_azimuth.SetFloat(2.0f);
        shot_simulate.SetBool(true);
        c.provider->Update(0.016f);
        // The order matters. The test mode plays the shot and clears shot_simulate inside its
        // Update, which leaves nothing for this call; the other source's Update does nothing, so
        // the flag is still set and the shot is made here.
        SimulatedShot_Update(*c.provider);
        EXPECT_FALSE(shot_simulate.GetBool());
        std::unique_ptr<CShotData> shot(c.provider->TakeShot());
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->valid, 1);
        EXPECT_NEAR(shot->launch.ballSpeed, 44.704f, 0.001f);
        EXPECT_FLOAT_EQ(shot->launch.launchAngle, 18.0f);
        EXPECT_FLOAT_EQ(shot->launch.backSpin, 4000.0f);
        EXPECT_FLOAT_EQ(shot->launch.sideSpin, -300.0f);
        EXPECT_FLOAT_EQ(shot->launch.azimuth, 2.0f);
        // The result is wrapped so that an unexpected second record would be freed.
        EXPECT_EQ(std::unique_ptr<CShotData>(c.provider->TakeShot()), nullptr) << "one shot, not two";
        // Nothing more until the variable is set again.
        c.provider->Update(0.016f);
        SimulatedShot_Update(*c.provider);
        EXPECT_EQ(std::unique_ptr<CShotData>(c.provider->TakeShot()), nullptr);
    }
}

TEST_F(DataProviderPCTest, SideSpinCalculationFromFaceAngle)
{
    shot_calc_sidespin.SetBool(true);
    shot_azimuth_for_calc.SetFloat(2.0f);
    shot_face_angle.SetFloat(2.0f);
    provider->TestShot(100.0f);
    auto shot = Take();
    ASSERT_TRUE(shot);
    // SetUp left shot_azimuth at 0, so the 2.0 shows that the calculation takes its azimuth from
    // shot_azimuth_for_calc.
    EXPECT_FLOAT_EQ(shot->launch.azimuth, 2.0f);
    EXPECT_NEAR(shot->launch.sideSpin, 0.0f, 0.01f);  // club path 2 equals the face angle
    const auto texts = host.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Club path 2.00");
    shot_calc_sidespin.SetBool(false);
}

TEST_F(DataProviderPCTest, ControlKeyScattersTheAzimuth)
{
    host.controlDown = true;
    shot_azimuth.SetFloat(30.0f);
    provider->TestShot(100.0f);
    auto shot = Take();
    ASSERT_TRUE(shot);
    // The 30 set above lies far outside this range, so the scatter replaces the azimuth instead of
    // being added to it.
    EXPECT_GE(shot->launch.azimuth, -5.0f);
    EXPECT_LT(shot->launch.azimuth, 5.0f);
}

TEST_F(DataProviderPCTest, AutomaticShotAimsAtTheDistance)
{
    provider->SetParam("club", "17");  // I 7: 120 mph, third distance 134, launch 16.5
    provider->AutoTestShot(100.0f, false);
    auto shot = Take();
    ASSERT_TRUE(shot);
    EXPECT_FLOAT_EQ(provider->GetLaunchAngle(), 16.5f);
    // The wanted distance over the club's 134, times 0.85 of its 120 mph, in m/s: 34.03. The shot
    // is scattered around that, from 33.18 to 34.86, and the extra 0.01 absorbs float rounding.
    const float full = 100.0f / 134.0f * 0.85f * 120.0f * 0.44704f;
    EXPECT_GE(shot->launch.ballSpeed, full * 0.975f - 0.01f);
    EXPECT_LE(shot->launch.ballSpeed, full * 1.0245f + 0.01f);

    // Short shots launch higher; a flagged short shot is twice as strong.
    provider->AutoTestShot(20.0f, true);
    shot = Take();
    ASSERT_TRUE(shot);
    EXPECT_FLOAT_EQ(provider->GetLaunchAngle(), 16.5f * 1.5f);
    // For 20 the plain formula gives 6.81 m/s, which the flag doubles to 13.61; the launch is
    // raised from 16.5 to 24.75.
    const float shortShot = 2.0f * 20.0f / 134.0f * 0.85f * 120.0f * 0.44704f;
    EXPECT_GE(shot->launch.ballSpeed, shortShot * 0.975f - 0.01f);
    EXPECT_LE(shot->launch.ballSpeed, shortShot * 1.0245f + 0.01f);

    provider->SetParam("club", "24");
    provider->AutoTestShot(5.0f, false);
    shot = Take();
    ASSERT_TRUE(shot);
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 0.0f);
}
}  // namespace
