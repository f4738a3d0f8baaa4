#include "game/screens/LoadingState.h"

#include "game/screens/ChosenCourse.h"
#include "game/screens/GameGlobals.h"

#include "game/golf/course/GolfContent.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/WebGui.h"

#include "engine/core/Log.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/TerrainRender.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"

namespace
{
// The web view's commands (the online side defines them): apply a pending game address, or show the HUD.
constexpr int kWebOpenGamePage = 1;
constexpr int kWebGotoHud = 3;
// The spinner and bar sit a little below the middle of the screen.
constexpr float kProgressOffset = -8.0f;

bool LandscapeLoadCourse(const char* path)
{
    // The course's information and first tee as the course's read found them, off the frame.
    const ChosenCourseFacts* facts = ChosenCourse_Facts(path);
    if (gEnvironment.LoadCourse(path, nullptr, nullptr, facts ? facts->courseInfo.get() : nullptr))
        return true;
    // A course whose information cannot be read is still set up half way: nothing of it stays behind.
    UnloadCourse();
    return false;
}

float LandscapeStreamZones()
{
    if (!gGameCamera)
        return 1.0f;
    return gZoneManager.Update(gGameCamera->GetPosition(), gGameCamera->GetForward());
}

const LoadingServices kLandscapeServices = {LandscapeLoadCourse, LandscapeStreamZones};
LoadingServices gLoadingServices = kLandscapeServices;
}  // namespace

void Loading_SetServices(const LoadingServices* services)
{
    gLoadingServices = services ? *services : kLandscapeServices;
}

CState_Loading::CState_Loading(const char* name, const char* guiFile) : CState_Base(name, guiFile) {}

bool CState_Loading::Init()
{
    if (!InitCommon())
        return false;
    mStep = STEP_WAIT_FOR_FADE;
    const bool gamePage = gOnlineRoundKind == 2 && gWebGui->GetCurrentGameAddress()[0] != 0;
    gWebGui->SendCommand(gamePage ? kWebOpenGamePage : kWebGotoHud);
    return true;
}

void CState_Loading::Update(float dt)
{
    CState_Base::Update(dt);
    switch (mStep)
    {
    case STEP_WAIT_FOR_FADE:
        // Loading stalls the frame: it waits until the screen has faded in, and for what the course's files
        // tell the set-up (its start tee, its tee types), which are read off the frame.
        if (!mManager->IsSwitching() && CourseFactsReady())
            mStep = STEP_LOAD_COURSE;
        break;
    case STEP_LOAD_COURSE:
        if (LoadCourse())
            mStep = STEP_STREAM;
        else
        {
            // The error was shown once; the player goes back to choose again.
            mStep = STEP_DONE;
            mManager->SwitchTo("MainMenu");
        }
        break;
    case STEP_STREAM:
        if (gLoadingServices.streamZones() >= 1.0f)
            mStep = STEP_SWITCH;
        break;
    case STEP_SWITCH:
        mManager->SwitchTo(GameMode == GAMEMODE_TARGET ? "GameArcade" : "Game");
        mStep = STEP_DONE;
        break;
    default:
        break;
    }
}

bool CState_Loading::LoadCourse()
{
    gCourseName = gCourseXmlPath.GetFileName();
    // The course's pins take their flags from the golf play's materials: they are there before the zones
    // stream in.
    Golf_LoadContent();
    if (!gLoadingServices.loadCourse(gCourseXmlPath.GetBuffer()))
    {
        gLog.Report(Zek::CLog::Report_Error, "Could not load %s", gCourseXmlPath.GetBuffer());
        return false;
    }
    // The zones stream in around the camera: put it on the tee.
    if (gGameCamera && gGameCamera->GetEntity())
        gGameCamera->GetEntity()->SetLocalPosition(gStartTeePosition);
    return true;
}

void CState_Loading::RenderOverlay()
{
    if (gRenderer)
        gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, Zek::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    CState::RenderOverlay();
    DrawTerrainLoadingProgress(kProgressOffset);
}

CState_Exiting::CState_Exiting(const char* name, const char* guiFile) : CState_Base(name, guiFile) {}

bool CState_Exiting::Init()
{
    return InitCommon();
}

void CState_Exiting::Update(float dt)
{
    CState_Base::Update(dt);
    mManager->SwitchTo(GolfLogic_IsOnline() ? "OnlineMenu" : "MainMenu");
}
