/*
 * Gives the golf play the user's settings by two routes. The installed object and setter work on
 * gSettings directly, so a change there shows at the next call. The copied fields are a snapshot:
 * a later change reaches them only when GameState_CopySettings runs again.
 */
#include "game/screens/GolfSettings.h"

#include "game/screens/GameGlobals.h"
#include "game/screens/Settings.h"
#include "game/screens/SettingsPage.h"

#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GolfLogic.h"

namespace
{
class CScreensGolfSettings : public IGolfSettings
{
public:
    int Hardware() const override { return gSettings.Hardware; }
    int GreenSpeed() const override { return gSettings.Green_speed; }
    int Altitude() const override { return gSettings.Altitude; }
    bool ShowGrid() const override { return gSettings.ShowGrid; }
    // Only 1 reads as metric; any other DistUnit gives false.
    bool Metric() const override { return gSettings.DistUnit == 1; }
    bool MetresOnGreen() const override { return gSettings.DistUnitJapanese; }
    bool ShowShotTrace() override { return gSettings.ShowShotTrace; }
    bool RoughReduction() override { return gSettings.RoughReduction; }
    bool ViewFromBall() override { return gSettings.ViewFromBall; }
    float OffsetScreen() override { return gSettings.OffsetScreen; }
    float OffsetScreenLeft() override { return gSettings.OffsetScreen_L; }
};

// Static storage keeps the address GameState_InstallSettings hands out good until the program
// exits.
CScreensGolfSettings gScreensGolfSettings;

// Writes the setting itself, unclamped, so GreenSpeed() returns the new speed at its next call.
void SetGreenSpeed(int speed)
{
    gSettings.Green_speed = speed;
}
}  // namespace

void GameState_InstallSettings()
{
    GolfSettings_Set(&gScreensGolfSettings);
    gGolfSetGreenSpeed = SetGreenSpeed;
    SettingsPage_InstallForGolf();
}

void GameState_CopySettings()
{
    // Served by both routes: after a change Hardware() answers anew while this copy holds the old
    // value.
    gGolfLogicSettings.Hardware = gSettings.Hardware;
    gGolfLogicSettings.ShowShotData = gSettings.ShowShotData;
    gGolfLogicSettings.ShowSideShotdata = gSettings.ShowSideShotdata;
    gGolfLogicSettings.DefaultHandRight = gSettings.DefaultHandRight;
    gGolfLogicSettings.CamModeFollow = gSettings.CamModeFollow;
    gGolfLogicSettings.CamModeHybrid = gSettings.CamModeHybrid;
    gGolfLogicSettings.ShowFlagmarker = gSettings.ShowFlagmarker;
    gGolfLogicSettings.DistTable = gSettings.DistTable;
    gGolfLogicSettings.CTPNumShots = gSettings.CTPNumShots;
    gGolfLogicSettings.LastProviderStatus = gLastProviderStatus;
}
