// The golf logic every game mode builds on: its globals, its life (Init, the course loaded with the seams the
// rules, the course record, the shot camera, the ball and the scene read it through, Exit), its frame (the
// clock, the distances, the online panel, the HUD), the HUD's common clicks and the shot's snapshot. The shots
// in from the providers (GolfLogicBaseShotIntake.cpp), the club, the aim and the swing meter
// (GolfLogicBaseSwing.cpp), the page's and the companion's commands (GolfLogicBaseCommands.cpp) and the
// course's cup, pins and ball placing (GolfLogicBaseCourse.cpp) have files of their own.

#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicBaseInternal.h"

#include "game/golf/ball/GolfServices.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/Stats.h"
#include "game/golf/play/StrokeReport.h"

#include "game/shotinput/DataProvider.h"

#include "engine/core/FrameTime.h"
#include "engine/framework/Input.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace GolfLogicBaseInternal;

int GameMode = GAMEMODE_COURSE;
Zek::Vector3 gTeePosition(0.0f, 0.0f, 0.0f);
int gShotDataLayout = 0;
GolfLogicSettings gGolfLogicSettings;
CGolfLogic* gGolfLogic = nullptr;
CCamera* gGolfCamera = nullptr;
void (*gGolfSetGreenSpeed)(int speed) = nullptr;

namespace GolfLogicBaseInternal
{
void ProviderParam(const char* name, const char* value)
{
    if (gDataProvider)
        gDataProvider->SetParam(Zek::CStr(name), Zek::CStr(value));
}

void ProviderFloat(const char* name, float value)
{
    if (gDataProvider)
        gDataProvider->SetFloatParam(Zek::CStr(name), &value);
}

float Length(const Zek::Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
}  // namespace GolfLogicBaseInternal

extern CConsoleVar golf_analyze;
extern CConsoleVar physics_update;
CConsoleVar shotdata_type_pc("shotdata_type_pc", 4, 1, -1);

bool GolfLogic_GetCurrentPlayer(Zek::CStr& gameId, int& onlineStrokeId)
{
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!player)
        return false;
    gameId = player->gameId;
    onlineStrokeId = player->onlineStrokeId;
    return true;
}

bool GolfLogic_IsStrokeIdComing()
{
    // The finalize that names the player's newest stroke is on its way while he is keyed to it.
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    return player && player->strokeReport != 0;
}

bool GolfLogic_IsOnline()
{
    return gGolfOnline->IsLoggedIn();
}

bool GolfLogic_IsShotAwaited()
{
    ShotRefusal reason = SHOTREFUSED_COUNT;
    return gGolfLogic && !gGolfLogic->IsExitRequested() && gGolfLogic->ShotIntakeNow(reason) == SHOT_TAKEN;
}

Zek::Vector3 DirectionFromHeadingDegrees(float degrees)
{
    const float r = degrees * 3.14159265f / 180.0f;
    return Zek::Vector3(std::sin(r), 0.0f, std::cos(r));
}

float Ease_CubicInOut(float x)
{
    if (x < 0.5f)
        return 4.0f * x * x * x;
    const float f = 2.0f * x - 2.0f;
    return 0.5f * f * f * f + 1.0f;
}

CGolfLogic::CGolfLogic() : mFlyoverPath(Zek::TSpline<Zek::Vector3>::Mode_Extrapolate, 8) {}

CGolfLogic::~CGolfLogic()
{
    delete mPendingShot;
    for (int i = 0; i < mLaunchedShots.Count(); ++i)
        delete mLaunchedShots[i];
    FreeShotDataGui();
    FreeSettingsGui();
}

namespace
{
// What the rules of a round (GameMode.h) ask of the running logic.
class CLogicTurnHost : public IGolfTurnHost
{
public:
    int GetCurrentHole() const override { return gGolfLogic ? gGolfLogic->GetHole() : 1; }
    int GetBallState(const CGolfPlayer& player) const override { return player.ball ? player.ball->GetState() : 0; }
    void GetBallPositionAndAim(const CGolfPlayer& player, Zek::Vector3& position, Zek::Vector3& aim,
                               bool live) const override
    {
        if (player.ball)
            player.ball->GetPositionAndAim(position, aim, live);
    }
    void SetBallVisible(CGolfPlayer& player, bool visible) override
    {
        if (player.ball)
            player.ball->SetVisible(visible);
    }
    void SetBallLie(CGolfPlayer& player, const SurfaceInfo& lie) override
    {
        if (player.ball)
            player.ball->SetLieSurface(lie.kind, lie.lie);
    }
    void SetCurrentBall(CGolfPlayer& player) override
    {
        if (gGolfLogic)
            gGolfLogic->mBall = player.ball;
    }
    void PlaceBall() override
    {
        if (gGolfLogic)
            gGolfLogic->PlaceBallForShot();
    }
    void SelectClubForDistance(float, int column) override
    {
        if (gGolfLogic)
            gGolfLogic->SelectClubForDistance(column, true, true);
    }
    void SetPuttingMode(bool on) override
    {
        if (gGolfLogic)
            gGolfLogic->SetPuttingMode(on);
    }
    void SetGameStep(int step) override
    {
        if (gGolfLogic)
            gGolfLogic->SetGameStepFromRules(step);
    }
    void SetCameraToCurrentBall() override
    {
        if (gGolfLogic && gGolfLogic->mBall)
            gShotCamera.SetBall(gGolfLogic->mBall);
    }
    void SetCameraMode(int mode, bool forceReset) override { gShotCamera.SetMode(mode, forceReset ? 1 : 0); }
};

CLogicTurnHost gLogicTurnHost;

// What the course record's readers ask of the running mode.
class CLogicRoundInfo : public ICourseRoundInfo
{
public:
    int GetHoleBase() const override { return gGolfLogic ? gGolfLogic->mHoleBase : 0; }
    int GetHoleOffset() const override { return gGolfLogic ? gGolfLogic->mHoleOffset : 0; }
    int GetCurrentHole() const override { return gGolfLogic ? gGolfLogic->GetHole() : -1; }
};

CLogicRoundInfo gLogicRoundInfo;

// What the shot camera reads of the running mode.
class CLogicCameraInfo : public IShotCameraGameInfo
{
public:
    float GetDistanceToPin(const CPlayerBall*) override { return gGolfLogic ? gGolfLogic->mLieToPin : -1.0f; }
    bool IsCurrentPlayerLeftHanded() override
    {
        const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
        return player && player->leftHanded;
    }
};

CLogicCameraInfo gLogicCameraInfo;

// What the ball reads of the course: the golf kind under a point and the course's surface sounds.
class CLogicCourseInfo : public IGolfCourseInfo
{
public:
    int GetSurfaceKind(const Zek::Vector3& position) override { return Course_GetSurfaceName(position).kind; }
    CSound* GetSurfaceSound(GolfSurfaceSound which) override
    {
        static const int kSlots[GOLFSOUND_COUNT] = {SURFSOUND_ROUGH, SURFSOUND_FAIRWAY, SURFSOUND_SAND, SURFSOUND_TREE,
                                                    SURFSOUND_WATER};
        return gSurfaceSoundsLoaded && which >= 0 && which < GOLFSOUND_COUNT ? gSurfaceSounds[kSlots[which]] : nullptr;
    }
};

CLogicCourseInfo gLogicCourseInfo;

// The ball the pins and the flag marker keep out of the way of: the current player's, where it is now (in
// flight too).
class CLogicSceneSight : public ISceneSight
{
public:
    bool GetWatchedPoint(Zek::Vector3& position) override
    {
        if (!gGolfLogic || !gGolfLogic->mBall || !gGolfLogic->mBall->GetGolfBall())
            return false;
        Zek::Vector3 aim;
        gGolfLogic->mBall->GetPositionAndAim(position, aim, true);
        return true;
    }
};

CLogicSceneSight gLogicSceneSight;
}  // namespace

void CGolfLogic::SetGameStepFromRules(int step)
{
    (void)step;
}

const Zek::TArray<ShotSnapshot>& CGolfLogic::GetSnapshots() const
{
    return gPlayerRoster.mSnapshots;
}

void CGolfLogic::Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char*, bool)
{
    (void)ballComponent;
    mExitRequested = false;
    mLastShotId = -1;
    mShotBall = nullptr;
    mClub = 4;
    mOnlineReportFailed = false;
    mOnlineReportErrorKind = 0;
    mOnlinePanelKind = 0;
    // Reports of an earlier round still go out, but say nothing to this one.
    StrokeReports_Detach();
    gMinimap->mRedraw = false;
    gGolfHud->mScorecardShown = false;
    // Only the closest-to-the-pin modes raise it again, after this.
    gGolfHud->SetCtpFlag(false);
    if (gameGui)
        gGolfHud->Init(gameGui);

    LoadCourse(courseFile);
    mCup = CreateCupEntity(true);
    if (Entity* globals = gScene.FindEntity("Globals"))
        globals->SetActive(false);

    // What the provider delivered before the game began is played by none of its turns: the player hears of
    // it now, as of the shots the queue dropped meanwhile.
    mShotNotice = ShotNotice();
    gGolfHud->mShotNoticeShown = false;
    mClockStarted = false;
    if (gDataProvider)
    {
        TellDroppedShots();
        while (CShotData* stale = gDataProvider->TakeShot())
        {
            if (!stale->clubDataOnly)
                TellShotNotPlayed(stale->shotId, SHOTREFUSED_BEFORE_GAME);
            delete stale;
        }
    }
    if (gameGui)
        LoadSettingsGui(gameGui);
    if (gameGui)
        LoadShotDataGui();

    mShowSideShotdata = gGolfLogicSettings.ShowSideShotdata;
    mHand = !gGolfLogicSettings.DefaultHandRight;
    SetPuttingMode(false);
    mInputBlocked = false;
}

void CGolfLogic::LoadCourse(const char* courseFile)
{
    GolfTurnHost_Set(&gLogicTurnHost);
    CourseRoundInfo_Set(&gLogicRoundInfo);
    GolfServices_SetShotCameraGameInfo(&gLogicCameraInfo);
    GolfServices_SetCourseInfo(&gLogicCourseInfo);
    SceneServices_SetSight(&gLogicSceneSight);
    gCourse.LoadCourseXml(courseFile, false);
    if (gGolfCamera)
        gShotCamera.Init(gGolfCamera);
    gCourse.LoadObjectsList();
}

void CGolfLogic::Exit()
{
    FinishStrokeOnLeaving();
    gGolfHud->ClearDynamicFrames();
    FreeShotDataGui();
    FreeSettingsGui();
    gGolfHud->SetCtpFlag(false);
    gGolfHud->mShotNoticeShown = false;
    DestroyCupEntity(mCup);
    mCup = nullptr;
    gShotCamera.Shutdown();
    // The round's reports still go out, in order; their answers find no round to tell.
    StrokeReports_Detach();
    gPlayerRoster.Clear();
    gCourse.Unload();
    ProviderParam("stop", "");
    GolfTurnHost_Set(nullptr);
    CourseRoundInfo_Set(nullptr);
    GolfServices_SetShotCameraGameInfo(nullptr);
    GolfServices_SetCourseInfo(nullptr);
    SceneServices_SetSight(nullptr);
}

void CGolfLogic::Render3D()
{
    if (mBall)
        mBall->DrawDebug();
}

void CGolfLogic::UpdateDistances()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!mBall || !player)
        return;
    // The practice hole and a course hole used as a range target are no holes of a round, so the lookup
    // answers false, but it still gives the tee and the flag the ball is played to: the range measures its
    // distances to them. Any other failed lookup leaves the distances as they were.
    const float unset = std::numeric_limits<float>::max();
    Zek::Vector3 tee(unset, unset, unset), aim(0.0f, 0.0f, 0.0f), pin(unset, unset, unset);
    if (!gCourse.GetTeeAndPin(mHole, &tee, player->tee, &aim, &pin) && (tee.x == unset || pin.x == unset))
        return;
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    const Zek::Vector3 lie = mBall->GetPosition();
    mDistanceToPin = Length(live - pin);
    mDistanceFromTee = Length(live - tee);
    mShotDistance = Length(live - lie);
    mLieToPin = Length(lie - pin);
}

void CGolfLogic::TickClock(float dt)
{
    // The engine caps a frame's time, so that a stalled frame moves the ball no farther than a short one:
    // counted in it, a wait the player watches would last five times as long at one frame a second.
    const float now = GetFrameStartTime();
    const float wall = mClockStarted && now > mLastFrameStart ? now - mLastFrameStart : 0.0f;
    mLastFrameStart = now;
    mClockStarted = true;
    mElapsed = wall > dt ? wall : dt;
}

void CGolfLogic::Update(float dt)
{
    mFrameTime = dt;
    TickClock(dt);
    // Losing the online service while logged in shows the connection notice and blocks input until the
    // health check finds the service again; the stroke reports waiting for the service show theirs, and a
    // report that failed for good stands (UpdateOnlinePanel).
    StrokeReports_Update();
    StrokeReportOutcome outcome;
    while (StrokeReports_TakeOutcome(outcome))
        ApplyReportOutcome(outcome.failed, outcome.errorKind);
    gGolfOnline->CheckHealth(dt);
    mOnlineHealthySeen = gGolfOnline->IsHealthy();
    UpdateOnlinePanel();

    ApplyWebCommands();

    if (mBall)
        mBall->Update(dt);
    gShotCamera.Update(dt);
    UpdateDistances();
    if (gGolfLogicSettings.Hardware == HARDWARE_PC)
        UpdateSwingMeter(dt, true);
    gGolfHud->Update(dt);
    if (physics_update.GetBool())
        gCourse.ApplyPhysicsOverrides();
    UpdateSettingsGui(dt);
    UpdateShotDataGui(dt);

    UpdateTeePosition();

    if (mShowSideShotdata != gGolfLogicSettings.ShowSideShotdata)
    {
        mShowSideShotdata = gGolfLogicSettings.ShowSideShotdata;
        if (mShowSideShotdata)
            gGolfHud->ShowFrame("ShotInfo");
        else
            gGolfHud->HideFrame("ShotInfo");
    }

    if (GameMode != GAMEMODE_COURSE && gGolfLogicSettings.DefaultHandRight != mHand)
    {
        mHand = gGolfLogicSettings.DefaultHandRight;
        ProviderParam(mHand ? "hand_right" : "hand_left", "");
        if (CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer())
            player->leftHanded = !mHand;
    }

    UpdateKeys(dt);

    PublishMulliganAnswer();
}

void CGolfLogic::UpdateTeePosition()
{
    if (!gDataProvider)
        return;
    const Zek::Vector3 p = gDataProvider->GetTeePosition();
    gTeePosition = Zek::Vector3(0.1f * p.x + 0.9f * gTeePosition.x, 0.1f * p.y + 0.9f * gTeePosition.y,
                                0.1f * p.z + 0.9f * gTeePosition.z);
    gGolfHud->UpdateKillbox(gGolfLogicSettings.LastProviderStatus, gTeePosition);
}

bool CGolfLogic::OnInput(const InputEvent& event)
{
    if (mInputBlocked)
        return true;
    SettingsGuiInput(event);
    ShotDataGuiInput(event);
    switch (event.type)
    {
    case INPUT_LBUTTON_DOWN:
    case INPUT_TOUCH_DOWN:
        mDragX = static_cast<float>(event.x);
        mDragging = true;
        break;
    case INPUT_LBUTTON_UP:
    case INPUT_TOUCH_UP:
        mDragX = static_cast<float>(event.x);
        mDragging = false;
        break;
    case INPUT_MOUSE_MOVE:
    case INPUT_TOUCH_MOVE:
        if (mDragging)
        {
            Turn(static_cast<float>(event.x) - mDragX);
            mDragX = static_cast<float>(event.x);
        }
        break;
    default:
        break;
    }
    return true;
}

bool CGolfLogic::TakesGuiEvent(const char* name) const
{
    const char* asked = gGolfHud->GetConfirmKind();
    if (!name || !asked || !asked[0])
        return true;
    return std::strcmp(name, "Confirm_Ok") == 0 || std::strcmp(name, "Confirm_Cancel") == 0 ||
           std::strcmp(name, "ButtonErrorOk") == 0;
}

void CGolfLogic::HandleGuiEvent(const char* name, int type)
{
    if (TakesGuiEvent(name))
        OnGuiEvent(name, type);
}

void CGolfLogic::OnGuiEvent(const char* name, int type)
{
    if (type != 0 || !name)
        return;
    const bool confirmPending = gGolfHud->GetConfirmKind()[0] != 0;
    if (mSettingsOpen)
    {
        SettingsPageClick(name);
        return;
    }
    if (std::strcmp(name, "Settings") == 0 || std::strcmp(name, "SettingsFrame") == 0)
        mSettingsOpen = mSettingsGui != nullptr;  // a page that did not load would only hold the clicks
    else if (std::strcmp(name, "OpenHelp") == 0)
        gGolfHud->ShowFrame("HelpPage");
    else if (std::strcmp(name, "CloseHelp") == 0)
        gGolfHud->HideFrame("HelpPage");
    else if (std::strcmp(name, "Confirm_Ok") == 0 && std::strcmp(gGolfHud->GetConfirmKind(), "exit") == 0)
    {
        mExitRequested = true;
        gGolfHud->HideConfirm();
    }
    else if (std::strcmp(name, "Confirm_Cancel") == 0)
        gGolfHud->HideConfirm();
    else if (std::strcmp(name, "Exit") == 0 && GameMode != GAMEMODE_TARGET)
    {
        gGolfHud->HideStatsPage();
        OnStatsPanel();
    }
    if (confirmPending)
        return;

    if (std::strcmp(name, "Exit") == 0 && GameMode != GAMEMODE_TARGET)
    {
        mPanelDismissed = true;
        if (LeavingLosesPlay())
            gGolfHud->ShowConfirm("exit");
        else
            mExitRequested = true;
    }
    else if (std::strcmp(name, "NextClub") == 0)
        CycleClub(-1, true);
    else if (std::strcmp(name, "PrevClub") == 0)
        CycleClub(+1, true);
    else if (std::strcmp(name, "TurnLeft") == 0)
    {
        Turn(10.0f);
        gGolfHud->ResetTipTimer();
    }
    else if (std::strcmp(name, "TurnRight") == 0)
    {
        Turn(-10.0f);
        gGolfHud->ResetTipTimer();
    }
    else if (std::strncmp(name, "FrameSeq", 8) == 0)
        gGolfHud->OnSwingSequenceButton(name);
    else if (std::strcmp(name, "CloseShotdata") == 0)
        mPanelDismissed = true;
    else if (std::strcmp(name, "HitZone") == 0)
        mMeterTrigger = true;
}

void CGolfLogic::DrawHud()
{
    if (GameMode != GAMEMODE_HIDDEN_HUD)
        gGolfHud->DrawPlayerInfo();
}

void CGolfLogic::DrawOverlay()
{
    if (GameMode == GAMEMODE_TARGET || GameMode == GAMEMODE_HIDDEN_HUD)
        return;
    DrawUnderPage();
    // Last: the page is opaque, and nothing the HUD draws outside its document may lie over it.
    DrawSettingsGui();
}

void CGolfLogic::DrawUnderPage()
{
    gGolfHud->Draw();
    // The shot's panel is a document of its own: it waits while a page lies over the round.
    if (!SettingsPageOpen() && !gGolfHud->mStatsPageOpen)
        DrawShotDataGui();
}

void CGolfLogic::RecordShotSnapshot(bool useLive)
{
    ShotSnapshot snapshot;
    CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
    {
        CGolfPlayer& player = gPlayerRoster.mPlayers[i];
        if (player.dropped)
            continue;
        if (&player == current)
            snapshot.currentIndex = snapshot.entries.Count();
        ShotSnapshotEntry& entry = snapshot.entries[snapshot.entries.Add(ShotSnapshotEntry())];
        Zek::Vector3 live(0.0f, 0.0f, 0.0f), dir(1.0f, 0.0f, 0.0f);
        if (player.ball)
        {
            player.ball->GetPositionAndAim(live, dir, true);
            entry.position = useLive ? live : player.ball->GetPosition();
            entry.carryPosition = player.ball->GetLandingPoint();
            entry.aim = HeadingDegrees(player.ball->GetAimDirection());
        }
        entry.strokes = player.strokes;
        entry.shots = player.holeShots;
        entry.sideShare = player.sideShare;
        entry.inHole = player.holeDone;
        entry.reason = player.strokeReason;
        entry.reportedStrokes = player.reportedStrokes;
        entry.strokeId = player.onlineStrokeId;
        entry.strokeReport = player.strokeReport;
        entry.player = i;
        entry.club = mClub;
        entry.surface =
            player.strokes == 0 ? -1 : gZoneManager.GetSurfaceIndex(Zek::Vector2(entry.position.x, entry.position.z));
    }
    snapshot.hole = mHole;
    const int idHole = GameMode == GAMEMODE_RANGE ? 1 : mHole;
    snapshot.onlineHoleId = idHole >= 1 && idHole <= kCourseHoles ? gCourse.mHoles[idHole - 1].OnlineId : 0;
    snapshot.counter = gPlayerOrderCounter;
    gPlayerRoster.mSnapshots.Add(snapshot);
    if (golf_analyze.GetBool())
        PrintRoundSummary();
}
