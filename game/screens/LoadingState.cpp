#include "game/screens/LoadingState.h"

#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseMount.h"
#include "game/screens/GameGlobals.h"

#include "game/golf/course/GolfContent.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/WebGui.h"

#include "engine/core/Log.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/TerrainRender.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"

#include <new>

namespace
{
// The web view's commands (the online side defines them): apply a pending game address, or show the HUD.
constexpr int kWebOpenGamePage = 1;
constexpr int kWebGotoHud = 3;
// The spinner and bar sit a little below the middle of the screen.
constexpr float kProgressOffset = -8.0f;

bool LandscapeLoadCourse(const char* path)
{
    bool loaded = false;
    try
    {
        // The course's information and first tee as the course's read found them, off the frame.
        const ChosenCourseFacts* facts = ChosenCourse_Facts(path);
        loaded = gEnvironment.LoadCourse(path, nullptr, nullptr, facts ? facts->courseInfo.get() : nullptr);
    }
    catch (const std::bad_alloc&)
    {
        // The readers refuse what they cannot hold; what is left (the containers a course fills) is refused here.
        gLog.Warning("Course '%s' refused: the memory to load it could not be had", path);
    }
    if (loaded)
    {
        Golf_PrepareRoundContent();
        Course_PrepareSurfaceSounds();
        return true;
    }
    // A course whose information cannot be read is still set up half way: nothing of it stays behind.
    UnloadCourse();
    return false;
}

float LandscapeStreamZones()
{
    if (!gGameCamera)
        return 1.0f;
    try
    {
        return gZoneManager.Update(gGameCamera->GetPosition(), gGameCamera->GetForward());
    }
    catch (const std::bad_alloc&)
    {
        gLog.Warning("Course '%s' refused: the memory to stream its terrain could not be had",
                     gCourseXmlPath.GetBuffer());
    }
    UnloadCourse();
    return -1.0f;
}

bool LandscapePrepareCourse(const char* path)
{
    return gEnvironment.PrepareCourse(path);
}

void LandscapeUnloadCourse()
{
    if (gEnvironment.IsCourseLoaded())
        UnloadCourse();
}

const LoadingServices kLandscapeServices = {LandscapeLoadCourse, LandscapeStreamZones, LandscapePrepareCourse,
                                            LandscapeUnloadCourse};
LoadingServices gLoadingServices = kLandscapeServices;
}  // namespace

const char* Loading_HintText()
{
    if (gResumeGame)
        return "$$loading_hint_resume";
    if (GameMode != GAMEMODE_COURSE)
        return "$$loading_hint_tee";
    return "$$loading_hint";
}

void Loading_ShowHint(Zek::CGuiFrame* root)
{
    if (Zek::CGuiFrame* hint = root ? root->FindChild("LoadingHint", Zek::GUI_ANY) : nullptr)
        hint->SetText(Loading_HintText());
}

void Loading_SetServices(const LoadingServices* services)
{
    gLoadingServices = services ? *services : kLandscapeServices;
    if (!gLoadingServices.unloadCourse)
        gLoadingServices.unloadCourse = LandscapeUnloadCourse;
}

CState_Loading::CState_Loading(const char* name, const char* guiFile) : CState_Base(name, guiFile) {}

bool CState_Loading::Init()
{
    if (!InitCommon())
        return false;
    Loading_ShowHint(mGui ? mGui->GetRoot() : nullptr);
    mStep = STEP_WAIT_FOR_FADE;
    mLoaded = false;
    // The course's archive is mounted while the screen fades in, its directory read off the frame.
    mArchive = CourseMount_ArchiveOf(gCourseXmlPath.GetBuffer());
    mMount = CourseMount_Mount(mArchive, gCourseXmlPath.GetBuffer());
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
        if (mMount == COURSEMOUNT_READING)
            mMount = CourseMount_Mount(mArchive, gCourseXmlPath.GetBuffer());
        if (mMount == COURSEMOUNT_REFUSED)
            Refuse(true);
        // Loading stalls the frame: it waits until the screen has faded in, the course's archive is mounted
        // and then what the course's files tell the set-up (its start tee, its tee types) is read off the frame,
        // from the directory the mount read, and so are the files the load reads.
        else if (!mManager->IsSwitching() && mMount == COURSEMOUNT_MOUNTED && CourseFactsReady() &&
                 (!gLoadingServices.prepareCourse || gLoadingServices.prepareCourse(gCourseXmlPath.GetBuffer())))
            mStep = STEP_LOAD_COURSE;
        break;
    case STEP_LOAD_COURSE:
        mLoaded = LoadCourse();
        if (mLoaded)
            mStep = STEP_STREAM;
        else
            Refuse(false);
        break;
    case STEP_STREAM:
    {
        const float progress = gLoadingServices.streamZones();
        if (progress < 0.0f)
        {
            // The streaming unloaded the course it refused.
            mLoaded = false;
            Refuse(true);
        }
        else if (progress >= 1.0f)
            mStep = STEP_SWITCH;
        break;
    }
    case STEP_SWITCH:
        mManager->SwitchTo(GameMode == GAMEMODE_TARGET ? "GameArcade" : "Game");
        mStep = STEP_DONE;
        break;
    default:
        break;
    }
}

void CState_Loading::Exit()
{
    // The game state takes over the course; any other state the game goes to leaves it behind, where nothing
    // would unload it before the next course (the next state was entered first: it is still the queued one).
    const CState* next = mManager ? mManager->GetQueued() : nullptr;
    const bool toGame = next && (next->mName == "Game" || next->mName == "GameArcade");
    if (mLoaded && !toGame)
    {
        gLog.Printf("Loading left for %s before the round began: the course is unloaded\n",
                    next ? next->mName.GetBuffer() : "no state");
        gLoadingServices.unloadCourse();
    }
    mLoaded = false;
    mStep = STEP_DONE;
    CState_Base::Exit();
}

void CState_Loading::Refuse(bool report)
{
    // The reason's line was written once, and the error is shown once; the player goes back to choose again, in
    // the menu he came from.
    if (report)
        gLog.Report(Zek::CLog::Report_Error, "Could not load %s", gCourseXmlPath.GetBuffer());
    // The page was shown the round as it started loading: it hears the round is over.
    if (GolfLogic_IsOnline())
        gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
    mStep = STEP_DONE;
    mManager->SwitchTo(GolfLogic_IsOnline() ? "OnlineMenu" : "MainMenu");
}

bool CState_Loading::LoadCourse()
{
    gCourseName = gCourseXmlPath.GetFileName();
    bool loaded = false;
    // The load's one entry: whatever it could not find the memory for refuses the course, never the game.
    try
    {
        // The course's pins take their flags from the golf play's materials: they are there before the zones
        // stream in.
        Golf_LoadContent();
        loaded = gLoadingServices.loadCourse(gCourseXmlPath.GetBuffer());
    }
    catch (const std::bad_alloc&)
    {
        gLog.Warning("Course '%s' refused: the memory to load it could not be had", gCourseXmlPath.GetBuffer());
    }
    if (!loaded)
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
