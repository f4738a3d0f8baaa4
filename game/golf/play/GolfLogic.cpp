#include "game/golf/play/GolfLogic.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/GolfServices.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/Stats.h"
#include "game/golf/play/StrokeReport.h"

#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ShotData.h"

#include "engine/core/Color.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Log.h"
#include "engine/core/Sound.h"
#include "engine/core/StrUtils.h"
#include "engine/framework/Input.h"
#include "engine/gui/GuiFrame.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

int GameMode = GAMEMODE_COURSE;
Zek::Vector3 gTeePosition(0.0f, 0.0f, 0.0f);
int gShotDataLayout = 0;
GolfLogicSettings gGolfLogicSettings;
CGolfLogic* gGolfLogic = nullptr;
CCamera* gGolfCamera = nullptr;
void (*gGolfSetGreenSpeed)(int speed) = nullptr;

namespace
{
// The page's mulligan decisions kept for its calls to learn.
constexpr int kKeptWebMulliganDecisions = 16;
constexpr int kKeyRight = 262;
constexpr int kKeyLeft = 263;
constexpr int kKeySpace = 32;
constexpr int kKeyLeftShift = 340;
constexpr int kKeyRightShift = 344;
constexpr int kKeyRightControl = 345;

// The logo the flags of a game carry, and the shadow bias of the pin's material: the thin pole would lose
// its shadow to the usual normal offset, so it is pulled the other way.
const char* const kFlagLogoTexture = "content_parvane/textures/HV/KelvaneLogo.png";
constexpr float kPinShadowBiasScale = -0.5f;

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

// Whether the test mode halves the next shot's speed, as it does for a putt: its last word on it was the club
// (the putter) or the putting mode, whichever came last.
bool sProviderPutts = false;

void ProviderClub(int club)
{
    sProviderPutts = club == kClubPutter;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", club);
    ProviderParam("club", text);
}

float HorizontalDistance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

float Length(const Zek::Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The current player's bag (the first bag without a player).
const ClubBag& CurrentBag()
{
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    return player ? PlayerRoster_GetBag(*player) : gClubBags[0];
}

}  // namespace

namespace
{
struct ShotRefusalLines
{
    const char* text;  // the player's, a text of the game's texts
    const char* log;
};
const ShotRefusalLines kShotRefusals[SHOTREFUSED_COUNT] = {
    {"$$shot_np_in_play", "the ball of the last shot was still in play"},
    {"$$shot_np_scoring", "the last shot was still being scored"},
    {"$$shot_np_conceded", "the hole had just been conceded"},
    {"$$shot_np_mulligan", "a mulligan was being taken"},
    {"$$shot_np_hole_over", "the hole was over"},
    {"$$shot_np_round_over", "the game was over"},
    {"$$shot_np_results", "the results were being shown"},
    {"$$shot_np_sign_in", "no player had signed in"},
    {"$$shot_np_setup", "the game and its players were still being chosen"},
    {"$$shot_np_replay", "the stroke the game service holds was being replayed first"},
    {"$$shot_np_replaced", "a newer shot replaced it before the game took it"},
    {"$$shot_np_implausible", "its values are none a golf shot can have"},
    {"$$shot_np_unreadable", "the launch monitor marked it as not measured"},
    {"$$shot_np_before_game", "it came before the game began"},
    {"$$shot_np_no_player", "there was no player to play it"},
};
}  // namespace

const char* ShotRefusal_Text(ShotRefusal reason)
{
    return reason >= 0 && reason < SHOTREFUSED_COUNT ? kShotRefusals[reason].text : "";
}

const char* ShotRefusal_LogText(ShotRefusal reason)
{
    return reason >= 0 && reason < SHOTREFUSED_COUNT ? kShotRefusals[reason].log : "";
}

extern CConsoleVar golf_analyze;
extern CConsoleVar physics_update;
CConsoleVar golf_putt_radius("golf_putt_radius", 0.1f, 1.0f, 0.0f);
CConsoleVar golf_putt_speed_threshold("golf_putt_speed_threshold", 3.0f, 1.0f, 0.0f);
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

bool GolfLogic_IsOnline()
{
    return gGolfOnline->IsLoggedIn();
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

Entity* CreateCupEntity(bool active)
{
    Entity* cup = new Entity("Golf Cup");
    MeshComponent* mesh = new MeshComponent();
    cup->AddComponent(mesh);
    if (gRenderer)
        mesh->SetMesh(gResourceFactory.GetMesh(kCupMesh, nullptr),
                      MeshComponent::SET_FACTORY);
    gScene.AddEntity(cup);
    cup->SetFlag(Entity::FLAG_COLLIDE, false);
    cup->SetActive(active);
    return cup;
}

void DestroyCupEntity(Entity* cup)
{
    if (!cup)
        return;
    gScene.RemoveEntity(cup);
    cup->Delete();
}

bool DropToGround(Zek::Vector3& point)
{
    const float height = gZoneManager.GetHeight(point, nullptr, -1.0f);
    if (height == -1.0f)
        return false;
    const Zek::Vector3 start(point.x, height + 1.0f, point.z);
    const float hit = gZoneManager.IntersectSegment(start, Zek::Vector3(0.0f, -1.0f, 0.0f), 5.0f, nullptr);
    // A segment that misses although the height query answered keeps the ball on that height.
    point = Zek::Vector3(point.x, hit >= 0.0f ? start.y - hit : height, point.z);
    return true;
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

CourseHole* Course_GetHole(int hole)
{
    int index = hole;
    if (hole < 0)
    {
        const int current = gGolfLogic ? gGolfLogic->GetHole() : 1;
        index = current == -1 ? (gGolfLogic ? gGolfLogic->mHoleBase + gGolfLogic->mHoleOffset : 0) : current - 1;
    }
    return index >= 0 && index < kCourseHoles ? &gCourse.mHoles[index] : nullptr;
}

bool Course_GetPinPosition(int hole, Zek::Vector3& pin)
{
    const CourseHole* record = Course_GetHole(hole);
    if (record)
        pin = record->pin;
    return record != nullptr;
}

int Course_GetPar(int hole)
{
    const CourseHole* record = Course_GetHole(hole);
    return record ? record->par : -1;
}

int Course_GetHoleValue(int hole)
{
    const CourseHole* record = Course_GetHole(hole);
    return record ? record->value : -1;
}

void CGolfLogic::ReportStroke(bool pending)
{
    StrokeReportContext context;
    context.gameMode = GameMode;
    if (mBall)
    {
        Zek::Vector3 aim;
        mBall->GetPositionAndAim(context.ballPosition, aim, true);
        context.ballInWater = mBall->GetState() == PLAYERBALL_IN_WATER;
        context.ballCarry = mBall->GetCarry();
        context.aimHeading = HeadingDegrees(mBall->GetAimDirection());
    }
    context.club = mClub;
    context.distanceToPin = mDistanceToPin;
    context.distanceFromTee = mDistanceFromTee;
    ::ReportStroke(pending, context);
    // A report still on its way gives its outcome to a later frame's Update.
    if (context.answered)
        ApplyReportOutcome(context.failed, context.errorKind);
}

void CGolfLogic::ApplyReportOutcome(bool failed, int errorKind)
{
    // The service's record lacks what the game counts, or the game cannot learn what it holds: that stands
    // on the screen as the failure it is, whatever later reports do.
    if (!failed || mOnlineReportFailed)
        return;
    mOnlineReportFailed = true;
    mOnlineReportErrorKind = errorKind;
    UpdateOnlinePanel();
}

void CGolfLogic::UpdateOnlinePanel()
{
    int kind = 0;
    if (gGolfOnline->IsLoggedIn())
    {
        const int trouble = StrokeReports_Trouble();
        if (mOnlineReportFailed)
            kind = mOnlineReportErrorKind;
        else if (trouble == REPORTS_UNREACHED)
            kind = 1;
        else if (trouble == REPORTS_SLOW || !gGolfOnline->IsHealthy())
            kind = 2;
    }
    if (kind != 0)
        mInputBlocked = true;
    if (kind == mOnlinePanelKind)
        return;
    gGolfHud->ShowOnlineError(kind != 0, kind != 0 ? kind : mOnlinePanelKind);
    if (kind != 0)
        mPanelDismissed = true;
    else
        mInputBlocked = false;
    mOnlinePanelKind = kind;
}

bool CGolfLogic::LeavingLosesPlay() const
{
    ShotRefusal reason = SHOTREFUSED_COUNT;
    if (GetShotIntake(reason) != SHOT_REFUSED)
        return true;
    switch (reason)
    {
    case SHOTREFUSED_ROUND_OVER:
    case SHOTREFUSED_RESULTS:
    case SHOTREFUSED_SIGN_IN:
    case SHOTREFUSED_SETUP:
        return false;
    default:
        return true;
    }
}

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

void CGolfLogic::ApplyWebCommands()
{
    Zek::TArray<int> commands;
    {
        std::lock_guard<std::mutex> lock(mWebLock);
        commands = mWebCommands;
        mWebCommands.Clear();
    }
    for (int i = 0; i < commands.Count(); ++i)
    {
        switch (commands[i])
        {
        case WEBCMD_MULLIGAN:
            mMulliganRequest = true;
            ++mWebMulligansTaken;
            break;
        case WEBCMD_CONCEDE:
            mConcedeRequest = true;
            break;
        case WEBCMD_MINIMAP_ON:
            mMinimapOn = true;
            break;
        case WEBCMD_MINIMAP_OFF:
            mMinimapOn = false;
            break;
        case WEBCMD_BLOCK_INPUT:
            mInputBlocked = true;
            break;
        case WEBCMD_UNBLOCK_INPUT:
            mInputBlocked = false;
            break;
        case WEBCMD_OPEN_SETTINGS:
            mSettingsOpen = true;
            break;
        default:
            break;
        }
    }
}

void CGolfLogic::OnWebCommand(int command)
{
    if (command < WEBCMD_MULLIGAN || command > WEBCMD_OPEN_SETTINGS)
        return;
    std::lock_guard<std::mutex> lock(mWebLock);
    mWebCommands.Add(command);
    if (command == WEBCMD_MULLIGAN)
        ++mWebMulligansAsked;
}

int CGolfLogic::AskWebMulligan()
{
    std::lock_guard<std::mutex> lock(mWebLock);
    mWebCommands.Add(WEBCMD_MULLIGAN);
    return ++mWebMulligansAsked;
}

int CGolfLogic::WebMulliganDecision(int asked) const
{
    // Each decision covers the asks taken since the one before it (pairs: the last ask it covers, decision).
    int first = mWebMulligansForgotten + 1;
    for (int i = 0; i + 1 < mWebMulliganDecisions.Count(); i += 2)
    {
        if (asked >= first && asked <= mWebMulliganDecisions[i])
            return mWebMulliganDecisions[i + 1];
        first = mWebMulliganDecisions[i] + 1;
    }
    // Not taken by a frame yet, or taken and waiting for the service; one decided long ago is forgotten.
    return asked > mWebMulligansDecided ? MULLIGAN_WAITING : MULLIGAN_REFUSED;
}

void CGolfLogic::DecideWebMulligans(int decision)
{
    // The page's asks taken since the last decision were one request of the round's: they share its answer,
    // however many the page made.
    if (mWebMulligansTaken <= mWebMulligansDecided)
        return;
    mWebMulliganDecisions.Add(mWebMulligansTaken);
    mWebMulliganDecisions.Add(decision);
    mWebMulligansDecided = mWebMulligansTaken;
    // Only the recent ones: the page's call waits a few seconds at most.
    while (mWebMulliganDecisions.Count() > 2 * kKeptWebMulliganDecisions)
    {
        mWebMulligansForgotten = mWebMulliganDecisions[0];
        mWebMulliganDecisions.RemoveAtShift(0);
        mWebMulliganDecisions.RemoveAtShift(0);
    }
}

const char* CGolfLogic::MulliganRefusal() const
{
    if (ComputeMulliganPossible())
        return nullptr;
    if (GameMode != GAMEMODE_COURSE)
        return "this game takes no mulligans";
    if (mTopView)
        return "the top view is on";
    MulliganStroke stroke;
    if (!FindMulliganStroke(stroke))
        return stroke.holedPlayer >= 0 ? "the last shot was holed" : "no shot of this hole to take back";
    if (!MulliganCanNameStroke(stroke))
        return "the game service gave the shot no stroke id to cancel (its report failed)";
    return "the round is not waiting for a shot, a mulligan is already asked, or the player's mulligans are used up";
}

bool CGolfLogic::ComputeMulliganPossible() const
{
    // The entry of the stroke the mulligan would cancel, not the one of the player now up: the page must not
    // be offered a mulligan of a stroke the game would not take back, nor one of an older stroke (the id
    // the player held before the shot, while that shot's finalize is still on its way).
    // Only the course game takes a mulligan: the range and the other modes record snapshots and report
    // strokes too, but the page must not offer a mulligan nothing would answer.
    if (GameMode != GAMEMODE_COURSE)
        return false;
    MulliganStroke stroke;
    if (!FindMulliganStroke(stroke))
        return false;
    // Offered as the HUD offers it: a stroke whose finalize is still on its way is named by that finalize's
    // answer, which the request waits for, as the HUD's does; only a stroke the service gave no id is refused.
    return MulliganCanNameStroke(stroke) && !mTopView;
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

void CGolfLogic::UpdateKeys(float dt)
{
    // Up is handled before Down when both were pressed in one frame.
    if (Input_WasKeyPressed(KEY_UP))
        CycleClub(-1, true);
    if (Input_WasKeyPressed(KEY_DOWN))
        CycleClub(+1, true);
    if (Input_IsKeyDown(kKeyLeft))
    {
        mTurnTimer += 8.0f * dt;
        Turn(dt * mTurnTimer * 50.0f);
    }
    else if (Input_IsKeyDown(kKeyRight))
    {
        mTurnTimer += 8.0f * dt;
        Turn(dt * mTurnTimer * -50.0f);
    }
    else
    {
        mTurnTimer = 1.0f;
    }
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

void CGolfLogic::OnRemoteCommand(const char* name, const char* value)
{
    if (!name)
        return;
    if (std::strcmp(name, "CLUB_SELECT") == 0)
        CycleClub(std::atoi(value ? value : "0"), true);
    else if (std::strcmp(name, "CHANGE_DIR") == 0 && mBall)
    {
        const float heading = HeadingDegrees(mBall->GetAimDirection());
        mBall->SetAimDirection(DirectionFromHeadingDegrees(heading - 0.5f * std::atof(value ? value : "0")));
    }
}

const ClubInfo* CGolfLogic::CurrentClubInfo() const
{
    return ClubTable_IsValidIndex(mClub) ? &gClubTable[mClub] : nullptr;
}

ShotIntake CGolfLogic::GetShotIntake(ShotRefusal& reason) const
{
    (void)reason;
    return SHOT_TAKEN;
}

ShotIntake CGolfLogic::ShotIntakeNow(ShotRefusal& reason) const
{
    // The replay puts the held stroke into the provider's queue in place of whatever is there.
    if (mPendingReplay == 1)
    {
        reason = SHOTREFUSED_REPLAY;
        return SHOT_REFUSED;
    }
    return GetShotIntake(reason);
}

bool CGolfLogic::FindShotNoticeFrames(Zek::CGuiFrame*& panel, Zek::CGuiFrame*& text)
{
    panel = gGolfHud->FindFrame("Frame_Info");
    text = panel ? panel->FindChild("Text", Zek::GUI_ANY) : nullptr;
    return panel && text;
}

void CGolfLogic::TellShotNotPlayed(int shotId, ShotRefusal reason)
{
    gLog.Printf("Shot %d not played: %s\n", shotId, ShotRefusal_LogText(reason));
    ShowShotNotice(ShotRefusal_Text(reason));
}

void CGolfLogic::ShowShotNotice(const char* text)
{
    Zek::CGuiFrame* panel = nullptr;
    Zek::CGuiFrame* label = nullptr;
    if (!FindShotNoticeFrames(panel, label))
        return;
    if (!mShotNotice.active)
    {
        mShotNotice.panelWasVisible = panel->IsVisible();
        mShotNotice.textBefore = label->GetText() ? label->GetText() : "";
    }
    label->SetText(text);
    panel->SetVisible(true);
    mShotNotice.active = true;
    mShotNotice.drawn = false;
    mShotNotice.secondsLeft = kShotNoticeSeconds;
    mShotNotice.text = text;
}

void CGolfLogic::UpdateShotNotice()
{
    if (!mShotNotice.active)
        return;
    Zek::CGuiFrame* panel = nullptr;
    Zek::CGuiFrame* label = nullptr;
    // A panel the mode has written its own message into is the mode's again.
    if (!FindShotNoticeFrames(panel, label) || !label->GetText() || mShotNotice.text != label->GetText())
    {
        mShotNotice.active = false;
        return;
    }
    // Its time runs from the first frame that drew it: the frame it came in may have begun long before (a
    // slow frame's time is counted whole), and would take the notice down before anybody could read it.
    if (mShotNotice.drawn)
        mShotNotice.secondsLeft -= mElapsed;
    mShotNotice.drawn = true;
    if (mShotNotice.secondsLeft > 0.0f)
    {
        // The modes' messages hide every message place before they show their own: the notice stays for its
        // time beside them.
        panel->SetVisible(true);
        return;
    }
    label->SetText(mShotNotice.textBefore.GetBuffer());
    panel->SetVisible(mShotNotice.panelWasVisible);
    mShotNotice.active = false;
}

void CGolfLogic::TellDroppedShots()
{
    IDataProviderInterface::ShotNote note;
    while (gDataProvider->TakeShotNote(note))
        TellShotNotPlayed(note.shotId, note.kind == IDataProviderInterface::SHOTNOTE_IMPLAUSIBLE ? SHOTREFUSED_IMPLAUSIBLE
                                                                                             : SHOTREFUSED_REPLACED);
}

void CGolfLogic::SettleShots()
{
    if (gDataProvider)
    {
        TellDroppedShots();
        // A step that takes shots plays them (now, or when its turn is ready); any other step hands each
        // one back at once, so that none waits to be played later, in another turn or by another player.
        ShotRefusal reason = SHOTREFUSED_SCORING;
        if (ShotIntakeNow(reason) == SHOT_REFUSED)
            while (CShotData* record = gDataProvider->TakeShot())
                HandOffShot(record, true, false);
    }
    UpdateShotNotice();
}

void CGolfLogic::TakeShot(bool showShotData, bool checkLaunch)
{
    if (!gDataProvider)
        return;
    if (CShotData* record = gDataProvider->TakeShot())
        HandOffShot(record, showShotData, checkLaunch);
}

void CGolfLogic::HandOffShot(CShotData* record, bool showShotData, bool checkLaunch)
{
    if (!record->valid)
    {
        ProviderParam("rearm", "");
        if (!record->clubDataOnly)
            TellShotNotPlayed(record->shotId, SHOTREFUSED_UNREADABLE);
        delete record;
        return;
    }
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!record->clubDataOnly)
    {
        // A ball in play is never launched again: the shot would count a stroke of its own and the flight
        // the player watches would be cut off for it.
        ShotRefusal reason = SHOTREFUSED_SCORING;
        if (ShotIntakeNow(reason) == SHOT_REFUSED)
        {
            TellShotNotPlayed(record->shotId, reason);
            delete record;
            return;
        }
        if (!mBall || !player)
        {
            TellShotNotPlayed(record->shotId, SHOTREFUSED_NO_PLAYER);
            delete record;
            return;
        }
        mLastShotId = record->shotId;
        // A ball keeps a pointer to the record it flies, so each record lives until that ball's next
        // launch (or the end of the game).
        if (CShotData* previous = mBall->GetShot())
        {
            for (int i = 0; i < mLaunchedShots.Count(); ++i)
                if (mLaunchedShots[i] == previous)
                {
                    mLaunchedShots.RemoveAtSwap(i);
                    delete previous;
                    break;
                }
        }
        mLaunchedShots.Add(record);
        // The line the offset is measured from: the lie the ball leaves and the aim it leaves in (the player
        // may turn the aim while it flies, and the modes move the lie once it rests).
        mShotLie = mBall->GetPosition();
        mShotAim = mBall->GetAimDirection();
        mShotBall = mBall;
        mBall->Shoot(record, Zek::Vector3(0.0f, 0.0f, -1.0f), Zek::Vector3(1.0f, 0.0f, 0.0f));
        // The scene has stepped the balls of this frame before the game mode takes its shot: the new
        // flight takes its first step here, so that the frame's picture already shows the ball leaving
        // rather than the next one.
        if (CGolfBall* flight = mBall->GetGolfBall())
            flight->UpdateFrame(mFrameTime);
        if (showShotData && GameMode != GAMEMODE_HIDDEN_HUD)
            gGolfHud->ShowShotData(*record);
        if (mBall->GetLieKind() == kLieKindBunker)
            Course_StartSandFX(mBall->GetPosition());
        ++player->strokes;
        ++player->holeShots;
        ++mLaunches;
    }
    else
    {
        // Club data belongs to the ball already launched: before any launch there is nothing to complete.
        CShotData* launched = mBall ? mBall->GetShot() : nullptr;
        if (showShotData && GameMode != GAMEMODE_HIDDEN_HUD && launched)
        {
            gGolfHud->ShowShotData(*record);
            launched->launch.clubSpeed = record->launch.clubSpeed;
            launched->club = record->club;
        }
    }
    if (checkLaunch)
    {
        const ClubInfo* club = CurrentClubInfo();
        if (club)
        {
            const float angle = record->launch.launchAngle;
            const LaunchCheckResult result = ClubInfo_CheckLaunch(*club, angle);
            const Zek::Color colour =
                result == LAUNCH_IN_RANGE ? Zek::Color(0, 255, 0, 255) : Zek::Color(255, 0, 0, 255);
            char diff[64];
            std::snprintf(diff, sizeof(diff), "diff typical: %.1f", angle - club->launch);
            gGolfHud->ShowLaunchCheck(true, diff, LaunchCheck_Text(result), colour);
        }
    }
    if (record->clubDataOnly)
        delete record;
}

void CGolfLogic::SetPuttingMode(bool on)
{
    mPutting = on;
    gGolfHud->SetPuttingFlag(on);
    ProviderParam("putting", on ? "1" : "0");
    sProviderPutts = on;
}

void CGolfLogic::SelectClubForDistance(int column, bool useStored, bool show)
{
    if (!mBall)
        return;
    Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f), live, dir;
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    gCourse.GetTeeAndPin(mHole, &tee, player ? player->tee : 1, &aim, &pin);
    mBall->GetPositionAndAim(live, dir, true);
    const float d = useStored ? mDistanceToPin : Length(live - pin);
    const int lieKind = Course_GetSurfaceName(live).kind;
    if (column < 0)
        column = gGolfLogicSettings.DistTable;
    if (column < 0 || column > 4)
        column = 0;

    int choice = 0;
    float best = 100000.0f;
    const ClubBag& bag = CurrentBag();
    for (int i = 0; i + 1 < bag.count; ++i)
    {
        const ClubInfo* club = bag.clubs[i];
        if (!club || (club->id == 0 && lieKind != 4))
            continue;
        const float distance = club->distances[column];
        const float diff = distance == -1.0f ? 100000.0f : std::fabs(distance - d);
        if (diff < best)
        {
            best = diff;
            choice = club->id;
        }
    }
    if (lieKind == 1)
        choice = kClubPutter;
    HandClub(choice, show);
}

void CGolfLogic::HandClub(int club, bool show)
{
    mClub = club;
    if (show)
        gGolfHud->ShowClubName(gClubTable[mClub].name);
    ProviderClub(mClub);
}

void CGolfLogic::CycleClub(int delta, bool show)
{
    const ClubBag& bag = CurrentBag();
    if (bag.count <= 0)
        return;
    int position = 0;
    for (int i = 0; i < bag.count; ++i)
        if (bag.clubs[i] && bag.clubs[i]->id == mClub)
            position = i;
    position += delta;
    // A delta of several clubs ("CLUB_SELECT") wraps as often as it needs.
    position %= bag.count;
    if (position < 0)
        position += bag.count;
    if (!bag.clubs[position])
        return;
    mClub = bag.clubs[position]->id;
    if (show)
        gGolfHud->ShowClubName(gClubTable[mClub].name);
    ProviderClub(mClub);
}

void CGolfLogic::Turn(float amount)
{
    if (!mBall)
        return;
    const float heading = HeadingDegrees(mBall->GetAimDirection());
    mBall->SetAimDirection(DirectionFromHeadingDegrees(heading + amount * 0.1f));
}

bool CGolfLogic::PlaceBallForShot()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
    if (!mBall || !player || !gCourse.GetTeeAndPin(mHole, &tee, player->tee, &aim, &pin))
        return false;
    bool ok;
    Zek::Vector3 direction;
    if (player->strokes == 0)
    {
        Zek::Vector3 p = tee;
        ok = DropToGround(p);
        p.y += 0.021f;
        mBall->SetLiePosition(ok ? p : tee);
        direction = (Course_GetPar(mHole - 1) == 3 ? pin : aim) - tee;
    }
    else
    {
        Zek::Vector3 p = mBall->GetPosition();
        ok = DropToGround(p);
        if (ok)
        {
            p.y += 0.021f;
            mBall->SetLiePosition(p);
        }
        direction = pin - p;
    }
    if (mPendingReplay != 2)
    {
        direction.y = 0.0f;
        const float length = Length(direction);
        if (length > 0.0f)
            mBall->SetAimDirection(direction * (1.0f / length));
    }
    return ok;
}

void CGolfLogic::PlaceCourseFlags(bool keepAll)
{
    for (int r = 0; r < gScene.GetRootSlotCount(); ++r)
    {
        Entity* root = gScene.GetRootSlot(r);
        if (!root || !root->GetName().StartsWith("Zone"))
            continue;
        for (int c = 0; c < root->GetChildCount(); ++c)
        {
            Entity* child = root->GetChild(c);
            if (GolfPin* pin = static_cast<GolfPin*>(child->FindComponent(GolfPin::kTypeId)))
                PlacePin(child, pin, keepAll);
            for (int t = 0; t < TEE_SLOTS; ++t)
            {
                if (gCourse.mTeeNames[t].IsEmpty() || !(child->GetName() == gCourse.mTeeNames[t]))
                    continue;
                Zek::Vector3 p = child->GetWorldPosition();
                p.y = gZoneManager.GetHeight(p, nullptr, p.y);
                child->SetWorldPosition(p);
            }
        }
    }
}

void CGolfLogic::PlacePin(Entity* entity, GolfPin* pin, bool keepAll)
{
    if (!mFlagTexturesSet)
    {
        mFlagTexturesSet = true;
        // The flags of every pin share their materials: one change dresses them all.
        Texture* logo = gRenderer ? gResourceFactory.GetTexture(kFlagLogoTexture, FILTER_DEFAULT, WRAP_REPEAT,
                                                                TEXREQ_GEN_MIPS, false, 0)
                                  : nullptr;
        if (logo)
        {
            for (Material* flag : {pin->flagMaterial, pin->flagBlendMaterial})
                if (flag)
                    flag->SetTexture(TEXKIND_ALBEDO, logo);
            gResourceFactory.ReleaseTexture(&logo);
        }
    }
    for (int h = 0; h < kCourseHoles; ++h)
    {
        CourseHole& hole = gCourse.mHoles[h];
        if (hole.number != pin->pinId)
            continue;
        Zek::Vector3 p = entity->GetWorldPosition();
        const float dx = p.x - hole.pin.x;
        const float dz = p.z - hole.pin.z;
        if (!keepAll && dx * dx + dz * dz > 1.0f)
        {
            // Another candidate position of this hole's pin: not the one drawn for the round.
            entity->SetActive(false);
            continue;
        }
        p.y = gZoneManager.GetHeight(p, nullptr, p.y) - 0.05f;
        entity->SetWorldPosition(p);
        // The pole's mesh draws with the plain or the faded material, whichever the pin's opacity asks for.
        for (Material* pole : {pin->pinMaterial, pin->pinBlendMaterial})
            if (pole)
                pole->shadowBiasScale = kPinShadowBiasScale;
        hole.pinObject = pin;
    }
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

bool CGolfLogic::CheckBallHoled()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
    if (!mBall || !player || !gCourse.GetTeeAndPin(mHole, &tee, player->tee, &aim, &pin))
        return false;
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    const float r = golf_putt_radius.GetFloat();
    const float h = HorizontalDistance(live, pin);
    if (!(h < r) || r <= 0.0f)
        return false;
    const float threshold = golf_putt_speed_threshold.GetFloat() * (r - h) / r;
    CGolfBall* golfBall = mBall->GetGolfBall();
    const float speed =
        golfBall && golfBall->GetSamples().Count() > 0 ? Length(golfBall->GetSamples().Last().velocity) : 0.0f;
    const float ground = gZoneManager.GetHeight(pin, nullptr, pin.y);
    if (speed > threshold || live.y - ground > 0.05f)
        return false;
    player->holeDone = true;
    if (golfBall)
        golfBall->Stop();
    mBall->SetVisible(false);
    if (gSurfaceSoundsLoaded)
        Sound_Play(gSurfaceSounds[SURFSOUND_CUP], 1.0f);
    return true;
}

float Shot_OfflineDistance(const Zek::Vector3& lie, const Zek::Vector3& aim, const Zek::Vector3& rest)
{
    // Across the line, whatever way along it the ball went: a ball that ran on past the line's far end or
    // came to rest behind its lie is as far to the side as it lies from the line, not from an end of it.
    const float length = std::sqrt(aim.x * aim.x + aim.z * aim.z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return kUnknownValue;
    const float dx = rest.x - lie.x, dz = rest.z - lie.z;
    // Positive to the right of the aim: y up, the right of (x, z) is (-z, x).
    return (dz * aim.x - dx * aim.z) / length;
}

float CGolfLogic::MeasureOffline() const
{
    // Only the ball that was launched last has a line to measure from (another player's ball may be the
    // current one by now).
    if (!mBall || mBall != mShotBall)
        return kUnknownValue;
    if (mBall->GetState() == PLAYERBALL_IN_WATER || mBall->IsInWater())
        return kUnknownValue;
    // A ball taken back to its lie, or dropped, after water or out of bounds lies where it did not come to
    // rest: it has no offset to show.
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    const int reason = player ? player->strokeReason : STROKE_REASON_NONE;
    if (reason == STROKE_REASON_WATER || reason == STROKE_REASON_OUT || reason == STROKE_REASON_UNPLAYABLE)
        return kUnknownValue;
    Zek::Vector3 rest, dir;
    mBall->GetPositionAndAim(rest, dir, true);
    return Shot_OfflineDistance(mShotLie, mShotAim, rest);
}

void CGolfLogic::ReportEndOfShotOffset()
{
    const float offline = MeasureOffline();
    // The ball-flight program reads both offsets with every result; an unknown one is no offset to either
    // side rather than the last shot's.
    const float o = HudValue_IsKnown(offline) ? std::fabs(offline) : 0.0f;
    const bool left = HudValue_IsKnown(offline) && offline < 0.0f;
    ProviderFloat("left_offset", left ? o : 0.0f);
    ProviderFloat("right_offset", left ? 0.0f : o);
    ProviderFloat("end_shot", 0.0f);
    gGolfHud->ShowOfflineOrToPin(offline);
}

void CGolfLogic::HitFromClick(Zek::CGuiFrame* frame)
{
    HitFromClick(frame, mMeterValue);
}

void CGolfLogic::HitFromClick(Zek::CGuiFrame* frame, float power)
{
    const bool putter = mClub == kClubPutter;
    float side = 0.0f;
    if (frame && !putter)
    {
        Zek::Vector2i pos, size;
        frame->GetScreenRect(pos, size);
        if (size.x > 0)
            side = 2.0f * static_cast<float>(gInputState.mouseX - pos.x) / static_cast<float>(size.x) - 1.0f;
    }
    // A release dragged off the button still counts as its nearest edge.
    HandSideShare(side);
    if (gDataProvider)
        gDataProvider->SetLaunchAngle(putter ? 0.0f : 10.0f + 2.0f * static_cast<float>(mClub));

    float factor = 1.0f;
    if (mClub == 22)
        factor = 0.4f;
    else if (mClub != 0 && !putter)
    {
        const ClubInfo* club = CurrentClubInfo();
        if (club)
            factor = std::fmin(1.0f, club->ballSpeed / 167.0f + 0.05f);
    }
    const bool control = Input_IsKeyDown(KEY_LEFT_CONTROL) || Input_IsKeyDown(kKeyRightControl);
    const bool shift = Input_IsKeyDown(kKeyLeftShift) || Input_IsKeyDown(kKeyRightShift);
    if (gDataProvider && control && shift)
        gDataProvider->TestShot(power * factor);
}

void CGolfLogic::RequeuePendingShot()
{
    if (!gDataProvider || !mPendingShot)
        return;
    gDataProvider->ReplaceShot(new CShotData(*mPendingShot));
}

float SwingMeter_Power(float value)
{
    const float v = std::clamp(value, 0.0f, 1.25f);
    return v <= 1.0f ? v : 1.0f + ((v - 1.0f) / 0.25f) * (kSwingMeterTopPower - 1.0f);
}

float SwingMeter_Share(float power)
{
    return std::clamp(power / kSwingMeterTopPower, 0.0f, 1.0f);
}

float SwingMeter_BallSpeedMph(int club, float power)
{
    const ClubInfo* row = club >= 0 && club < kClubCount ? &gClubTable[club] : nullptr;
    return row ? row->ballSpeed * std::clamp(power, 0.0f, kSwingMeterTopPower) : 0.0f;
}

namespace
{
// A share within -1 .. 1: the nearer end past it, none for a value that is no number.
float ShareWithin(float share)
{
    return share >= -1.0f && share <= 1.0f ? share : share < -1.0f ? -1.0f : share > 1.0f ? 1.0f : 0.0f;
}
}  // namespace

float SwingMeter_SideShare(float side)
{
    return ShareWithin(side * kSwingMeterSideScale);
}

void CGolfLogic::HandSideShare(float share)
{
    // Every side the test mode is handed, from the meter's strike or the hit button's click, passes here: the
    // test mode reads it as a share of its widest side spin, -1 .. 1.
    char text[32];
    FormatFloatTrimmed(text, sizeof(text), ShareWithin(share), 6);
    ProviderParam("sidespin", text);
}

void CGolfLogic::UpdateSwingMeter(float dt, bool show)
{
    const ClubInfo* club = CurrentClubInfo();
    switch (mMeterState)
    {
    case 0:
        if (mMeterTrigger)
        {
            mMeterState = 1;
            mMeterValue = 0.0f;
        }
        break;
    case 1:
        if (mMeterValue > 1.25f || mMeterTrigger)
        {
            if (mMeterValue > 1.25f)
                mMeterValue = 1.25f;
            mMeterPower = SwingMeter_Power(mMeterValue);
            mMeterState = 2;
        }
        else
        {
            mMeterValue += dt * (1.0f - static_cast<float>(mClub) / 25.0f * 0.5f);
        }
        break;
    case 2:
    {
        float rate = mMeterPower < 0.75f ? 0.75f : (mMeterPower > 1.25f ? 1.25f : mMeterPower);
        rate = mMeterPower > 1.0f ? std::pow(rate, 5.0f) : rate * rate;
        mMeterValue -= dt * rate;
        if (mMeterValue < -0.5f || mMeterTrigger)
        {
            mMeterState = 3;
            const float offset = mMeterValue + 0.25f;
            float c = offset < -0.25f ? -0.25f : (offset > 0.25f ? 0.25f : offset);
            c /= 0.25f;
            mMeterSide = c * c * 0.4f * (offset < 0.0f ? -1.0f : 1.0f);
        }
        break;
    }
    case 3:
    {
        const bool putter = mClub == kClubPutter;
        if (putter)
            ProviderFloat("azimuth", mMeterSide * 10.0f);
        else
        {
            ProviderFloat("azimuth", 0.0f);
            HandSideShare(SwingMeter_SideShare(mMeterSide));
        }
        float strength = 0.0f;
        if (club && gDataProvider)
        {
            gDataProvider->SetLaunchAngle(club->launch);
            ProviderFloat("backspin", club->spin);
            // A test shot's strength is a share of the test mode's 167 mph, and the test mode halves a putt's
            // speed (after the putter is handed over, or the putting mode set): the swing asks for the club's
            // own speed either way.
            strength = SwingMeter_BallSpeedMph(mClub, mMeterPower) / 1.67f;
            if (sProviderPutts)
                strength *= 2.0f;
        }
        const float e = std::fabs(mMeterSide) * static_cast<float>(std::rand()) / (static_cast<float>(RAND_MAX) + 1.0f);
        if (gDataProvider)
            gDataProvider->TestShot(strength * (1.0f - e));
        mMeterState = 4;
        mMeterLaunchesAtStrike = mLaunches;
        break;
    }
    case 4:
    {
        // The follow-through holds until the Space key, or until the shot it struck has been played and the
        // ball waits for the next one: the panel does not keep the last swing's state into the next shot. A
        // launch counts whether or not its ball was ever seen moving: a shot of a few yards may rest in the
        // frame it left in.
        const int ball = mBall ? mBall->GetState() : PLAYERBALL_IDLE;
        const bool moving = ball == PLAYERBALL_FLYING || ball == PLAYERBALL_IN_PLAY;
        ShotRefusal reason = SHOTREFUSED_COUNT;
        const bool ready = mLaunches != mMeterLaunchesAtStrike && !moving && ShotIntakeNow(reason) == SHOT_TAKEN;
        if (Input_WasKeyPressed(kKeySpace) || ready)
        {
            mMeterState = 0;
            mMeterValue = mMeterPower = mMeterSide = 0.0f;
        }
        break;
    }
    default:
        mMeterState = 0;
        break;
    }
    mMeterTrigger = false;
    if (show)
        gGolfHud->ShowSwingMeter(mMeterValue, mMeterPower, mMeterState, mMeterSide);
}
