#include "game/golf/play/GolfHud.h"

#include <gtest/gtest.h>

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

TEST(GolfHud, ShortDistancesInTheDisplayUnit)
{
    EXPECT_STREQ(FormatShortDistance(2.0f, true).GetBuffer(), "2.19 yd");
    gDistanceInFeet = true;
    EXPECT_STREQ(FormatShortDistance(2.0f, true).GetBuffer(), "6' 7\"");
    MetricSettings metric;
    GolfSettings_Set(&metric);
    EXPECT_STREQ(FormatShortDistance(2.0f, true).GetBuffer(), "2.00 m");
    GolfSettings_Set(nullptr);
    gDistanceInFeet = false;
}
