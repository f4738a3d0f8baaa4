#include "game/golf/play/CourseGame.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/FlagMarker.h"
#include "game/golf/course/GreenGrid.h"
#include "game/golf/course/RingDecal.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"

#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ShotData.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/File.h"
#include "engine/core/FileWriter.h"
#include "engine/core/Localization.h"
#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "engine/framework/Input.h"
#include "engine/gui/GuiFrame.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

float gGimme = 3.0f;
int gPinSeed = -1;
int gPlayerOrderCounter = 0;
int gOnlineRoundKind = 0;
int gMulliganAllowance = 4;
CGolfLogicCourseGame* gGolfLogicCourseGame = nullptr;
Zek::CStrL gRoundStatsFolder;

namespace
{
constexpr int kBallIdle = 0;
constexpr int kBallFlying = 1;
constexpr int kBallInPlay = 2;
constexpr int kBallAtRest = 3;
constexpr int kBallInWater = 4;
constexpr float kFeet = 0.3048f;

float LandscapeLoadProgress()
{
    return gZoneManager.GetLoadProgress();
}

bool LandscapeFirstZoneReady()
{
    return gZoneManager.GetReadyCount() > 0;
}

bool LandscapeGroundReadyAt(const Zek::Vector3& p)
{
    // Ground outside every zone never gets more detail.
    if (!gZoneManager.FindZone(p.x, p.z, 0))
        return true;
    return gZoneManager.GetSurfaceIndex(Zek::Vector2(p.x, p.z)) >= 0;
}

const CourseGameTerrain kLandscapeTerrain = {LandscapeLoadProgress, LandscapeFirstZoneReady, LandscapeGroundReadyAt};

bool TerrainLoaded()
{
    return gCourseGameTerrain.loadProgress() >= 1.0f;
}

bool GroundReadyUnder(const CPlayerBall* ball)
{
    if (!ball || !gCourseGameTerrain.groundReadyAt)
        return true;
    Zek::Vector3 at, aim;
    ball->GetPositionAndAim(at, aim, true);
    return gCourseGameTerrain.groundReadyAt(at);
}

// The ball's path tube starts again.
void ClearPath(CPlayerBall* ball)
{
    if (ball && ball->GetGolfBall())
        ball->GetGolfBall()->ResetPath();
}

bool BallMoving(const CPlayerBall* ball)
{
    return ball && (ball->GetState() == kBallFlying || ball->GetState() == kBallInPlay);
}

float Distance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const Zek::Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

float HorizontalDistance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

int MulliganLimit(int allowance)
{
    return SavedGame_MulliganLimit(allowance);  // -1 unlimited
}

// The round's allowance leaves the player whose shot a mulligan would take back one more.
bool MulliganAllowed(const MulliganStroke& stroke)
{
    const int limit = MulliganLimit(gMulliganAllowance);
    return limit < 0 || (limit > 0 && gPlayerRoster.mPlayers[stroke.player].mulligans < limit);
}

void Message(const char* text)
{
    gGolfHud->ShowMessage(text, HUDMSG_TEXT);
}

bool IsTurnQuestion(const char* kind)
{
    return std::strcmp(kind, "concede") == 0 || std::strcmp(kind, "mulligan") == 0 ||
           std::strcmp(kind, "dropplayer") == 0;
}

// The course's display name ("CourseName", or the "Halvekname" in its place when that is given and asked
// for) and its "Location" from the "Info" element of a course file; false (nothing changed) when the file
// has none.
bool ReadCourseInfo(const char* courseFile, bool nickname)
{
    // The course's read off the frame when it is this file (the menu's), else the file now.
    const std::shared_ptr<const CourseXmlRead> read = gCourse.ReadCourseXml(courseFile);
    if (!read || !read->hasInfo)
        return false;
    gCourse.mDisplayName = nickname && !read->nickname.IsEmpty() ? read->nickname : read->courseName;
    gCourse.mLocation = read->location;
    return true;
}

// The setup argument is always the setup's XML text (the menus, the saved round and the online lobby hand
// over text), never the name of a file: a round from the service must not be able to make the game read a
// file of its choosing. Anything else is refused and the defaults are used.
Zek::CStrL ReadSetupText(const char* setup)
{
    if (!setup || !*setup)
        return Zek::CStrL();
    const char* p = setup;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    if (*p == '<')
        return Zek::CStrL(setup);
    gLog.Warning("The setup is not XML text (a setup is never read from a file): the defaults are used");
    return Zek::CStrL();
}
}  // namespace

namespace
{
bool IsHolePlayed(int hole)
{
    return hole >= 1 && hole <= kCourseHoles && gCourse.mHoles[hole - 1].Played;
}

int OnlineHoleId(int hole)
{
    return hole >= 1 && hole <= kCourseHoles ? gCourse.mHoles[hole - 1].OnlineId : 0;
}

void SetHolePlayed(int hole, bool played, int onlineId)
{
    gCourse.mHoles[hole - 1].Played = played ? 1 : 0;
    gCourse.mHoles[hole - 1].OnlineId = onlineId;
}
}  // namespace

CourseGameTerrain gCourseGameTerrain = kLandscapeTerrain;

void CourseGame_SetTerrain(const CourseGameTerrain* terrain)
{
    gCourseGameTerrain = terrain ? *terrain : kLandscapeTerrain;
}

CGolfLogicCourseGame::CGolfLogicCourseGame() = default;

CGolfLogicCourseGame::~CGolfLogicCourseGame() = default;

int CGolfLogicCourseGame::CurrentPar() const
{
    return Course_GetPar(mHole - 1);
}

void CGolfLogicCourseGame::Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup,
                                bool resume)
{
    gPlayerOrderCounter = 0;
    gPinSeed = -1;
    gScrambleHitter = 0;
    mResumed = false;
    Setup(setup, resume);
    CGolfLogic::Init(courseFile, ballComponent, gameGui, setup, resume);
    // A setup that names the course by its folder ("zel_demo") rather than by its file: the course file
    // just loaded tells its name and location.
    if (!mCourseInfoRead && !ReadCourseInfo(MakeCoursePath("", gCourse.mXmlFile.GetBuffer()).GetBuffer(), !resume))
        gLog.Warning("Course file '%s' has no \"Info\": the course has no name to show", gCourse.mXmlFile.GetBuffer());

    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!mResumed && mBall && player)
    {
        Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
        if (gCourse.GetTeeAndPin(mHole, &tee, 1, &aim, &pin))
            mBall->SetLiePosition(tee);
    }
    if (mBall)
        gShotCamera.SetBall(mBall);
    gGolfHud->SetMode(0);
    gGolfHud->UpdateCurrentScore(false);
    SetStep(CGSTEP_START);
    if (mResumed && gGolfGameMode)
        gGolfGameMode->UpdateHoleScores();
    gMinimap->Init(gameGui, "MapFrame");
    mFlagMarker = FlagMarker::Create();
    gScene.AddEntity(mFlagMarker);
    gGolfHud->mShotDataShown = false;
    gGolfHud->mScorecardShown = false;
    gGolfHud->UpdateKillbox(9, Zek::Vector3(0.0f, 0.0f, 0.0f));
    gGolfHud->ShowTotalDistance(gGolfHud->mTotalDistance, mBall ? mBall->GetCarry() : 0.0f, mDistanceToPin);
}

void CGolfLogicCourseGame::Setup(const char* setup, bool resume)
{
    mCourseInfoRead = false;
    if (resume)
    {
        if (setup && *setup)
            mSavedGame = ReadSetupText(setup);
        if (!mSavedGame.IsEmpty())
            ResumeFromText();
    }
    else
    {
        SetupFromText(ReadSetupText(setup).GetBuffer());
    }
    // A resumed round shows its ring as well: its gimme comes back with it.
    CreateGimmeRing();
}

void CGolfLogicCourseGame::SetupFromText(const char* text)
{
    gPlayerRoster.Load(text);
    CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
    mBall = current ? current->ball : nullptr;

    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.Parse(Zek::CStrL(text));
    const Zek::CXmlNode* info = root ? root->FindElement("info") : nullptr;
    const Zek::CXmlNode& in = info ? *info : Zek::gXmlEmptyNode;
    const char* type = in.GetAttribute("type", "stroke");
    gCourse.mCourseName = in.GetAttribute("course", "coursename");
    mCourseInfoRead = ReadCourseInfo(gCourse.mCourseName.GetBuffer(), true);
    gGimme = SavedGame_ReadFinite(in, "gimmie", 3.0f);
    gPinSeed = in.GetAttributeInt("pinseed", -1);
    gCourse.mPinSeed = gPinSeed;
    const int stimp = in.GetAttributeInt("stimp", -1);
    if (stimp != -1 && gGolfSetGreenSpeed)
        gGolfSetGreenSpeed(4 - stimp);

    delete gGolfGameMode;
    // A scramble plays under the stroke-play rules; kind 2 tells the scramble branches apart.
    gGolfGameMode = GolfGameMode_Create(type);

    const Zek::CXmlNode* holes = root ? root->FindElement("holes") : nullptr;
    int first = -1;
    for (int h = 1; h <= 18; ++h)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "h%d", h);
        const bool played = holes ? holes->GetAttributeBool(name, false) : true;
        std::snprintf(name, sizeof(name), "hid%d", h);
        SetHolePlayed(h, played, holes ? holes->GetAttributeInt(name, 1) : 1);
        if (played && first < 0)
            first = h;
    }
    mHole = first > 0 ? first : 19;

    // Players carrying a "resume" element continue a hole the online lobby started elsewhere.
    const Zek::CXmlNode* players = root ? root->FindElement("players") : nullptr;
    int n = 0;
    for (const Zek::CXmlNode* p = players ? players->GetFirstChild() : nullptr; p; p = p->GetNext())
    {
        if (p->GetKind() != Zek::XML_ELEMENT)
            continue;
        const Zek::CXmlNode* r = p->FindElement("resume");
        if (r && n < gPlayerRoster.mPlayers.Count())
        {
            CGolfPlayer& player = gPlayerRoster.mPlayers[n];
            player.strokes = SavedGame_ReadInt(*r, "shots", 0, 0, kSavedGameMaxStrokes);
            if (player.strokes != 0)
                player.reportedStrokes = player.strokes;
            else
                player.strokes = 1;
            player.strokesBeforePickup = player.strokes;
            player.holeDone = r->GetAttributeBool("inhole", false);
            player.mulligans = SavedGame_ReadInt(*r, "mulligans", 0, 0, kSavedGameMaxStrokes);
            // Beyond any course a position only says that the player holed out (below); it is no lie.
            const Zek::Vector3 pos = SavedGame_ReadPosition(*r, "pos", FLT_MAX);
            if (player.ball && Landscape_IsCoursePosition(pos))
                player.ball->SetLiePosition(pos);
            const int holeId = r->GetAttributeInt("hole", -1);
            for (int h = 1; h <= 18; ++h)
                if (OnlineHoleId(h) == holeId)
                    mHole = h;
            mResumed = true;
            if (std::sqrt(pos.x * pos.x + pos.y * pos.y + pos.z * pos.z) > 1000000.0f)
                player.holeDone = true;
            if (player.holeDone)
            {
                if (player.ball)
                    player.ball->SetVisible(false);
                player.strokes = 0;
                player.holeDone = false;
                player.reportedStrokes = 0;
                ++mHole;
                mResumed = false;
            }
        }
        ++n;
    }

    if (const Zek::CXmlNode* pending = root ? root->FindElement("pending") : nullptr)
    {
        if (mBall)
            mBall->SetAimDirection(DirectionFromHeadingDegrees(SavedGame_ReadFinite(*pending, "aim_at_launch", 0.0f)));
        mPendingReplay = 1;
        delete mPendingShot;
        mPendingShot = new CShotData();
        mPendingShot->valid = 1;
        mPendingShot->shotId = 1;
        mPendingShot->launch.azimuth = SavedGame_ReadFinite(*pending, "azimuth", 0.0f);
        mPendingShot->launch.backSpin = SavedGame_ReadFinite(*pending, "back_spin", 0.0f);
        mPendingShot->launch.ballSpeed = SavedGame_ReadFinite(*pending, "ball_speed", 0.0f);
        mPendingShot->launch.sideSpin = SavedGame_ReadFinite(*pending, "side_spin", 0.0f);
        mPendingShot->launch.launchAngle = SavedGame_ReadFinite(*pending, "launch_angle", 0.0f);
        mPendingShot->launch.speedFactor = 1.0f;
        mPendingShot->launch.sideSpinFactor = 1.0f;
        if (current)
            current->pendingStrokeId = pending->GetAttributeInt("id", -1);
    }
}

void CGolfLogicCourseGame::ResumeFromText()
{
    SavedGame saved;
    SavedGame_Parse(mSavedGame.GetBuffer(), saved);
    gCourse.mCourseName = saved.course;
    mCourseInfoRead = ReadCourseInfo(gCourse.mCourseName.GetBuffer(), false);
    gGimme = saved.gimme;
    gPinSeed = saved.pinSeed;
    gCourse.mPinSeed = gPinSeed;
    if (saved.hasMulliganLimit)
        gMulliganAllowance = SavedGame_MulliganChoice(saved.mulliganLimit);
    for (int h = 1; h <= 18; ++h)
        SetHolePlayed(h, saved.played[h - 1], OnlineHoleId(h));
    delete gGolfGameMode;
    static const char* const kTypes[] = {"stroke", "match", "scramble"};
    gGolfGameMode = GolfGameMode_Create(kTypes[saved.type >= 0 && saved.type < 3 ? saved.type : 0]);
    mHole = saved.hole;

    gPlayerRoster.Clear();
    // A scramble's players play on with the side's ball, from where the first of them saved it; the hole's
    // strokes each saved are his share of the side's.
    const bool scramble = gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE;
    int sideStrokes = 0;
    for (int i = 0; i < saved.players.Count(); ++i)
        sideStrokes += saved.players[i].shots;
    if (scramble && saved.players.Count() > 0)
    {
        gPlayerRoster.mScramble.ball = PlayerBall_New();
        gPlayerRoster.mScramble.ball->SetLiePosition(saved.players[0].pos);
        gPlayerRoster.mScramble.strokes = sideStrokes;
    }
    Zek::TArray<int> strokes;
    for (int i = 0; i < saved.players.Count(); ++i)
    {
        const SavedGamePlayer& s = saved.players[i];
        CGolfPlayer& player = gPlayerRoster.mPlayers[gPlayerRoster.mPlayers.Add(CGolfPlayer())];
        player.name = s.name;
        player.index = i;
        player.tee = s.tee;
        player.strokes = scramble ? sideStrokes : s.shots;
        player.sideShare = scramble ? s.shots : 0;
        player.holeDone = s.inHole;
        player.mulligans = s.mulligans;
        player.leftHanded = s.leftHanded;
        player.clubDistTable = s.clubDist;
        player.ball = scramble ? gPlayerRoster.mScramble.ball : PlayerBall_New();
        if (!scramble)
            player.ball->SetLiePosition(s.pos);
        if (s.inHole)
            player.ball->SetVisible(false);
        for (int k = 0; k < 18; ++k)
            player.holeStrokes[k] = k < mHole - 1 ? s.strokes[k] : 0;
        gPlayerRoster.mTeeOrder.Add(i);
        strokes.Add(s.shots);
    }
    if (gPlayerRoster.mPlayers.Count() > 0)
    {
        for (int k = 0; k < 18; ++k)
            gPlayerRoster.mScramble.holeStrokes[k] = gPlayerRoster.mPlayers[0].holeStrokes[k];
        gScrambleHitter = SavedGame_ScrambleHitter(&strokes[0], strokes.Count());
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
        mBall = gPlayerRoster.mPlayers[0].ball;
    }
    if (gGolfGameMode)
        gGolfGameMode->UpdateHoleScores();
    mResumed = true;
}

void CGolfLogicCourseGame::Exit()
{
    // Before the round goes: a stroke it began at the service is finished there.
    FinishStrokeOnLeaving();
    delete mRingDecal;
    mRingDecal = nullptr;
    if (mFlagMarker)
    {
        gScene.RemoveEntity(mFlagMarker);
        mFlagMarker->Delete();
        mFlagMarker = nullptr;
    }
    gMinimap->Shutdown();
    ShowRoundButtons(CGSTEP_LEFT);
    gPlayerRoster.Clear();
    gCourse.Unload();
    delete gGolfGameMode;
    gGolfGameMode = nullptr;
    mBall = nullptr;
    CGolfLogic::Exit();
}

// What the HUD lets the player use at this step, whether it shows the score of the hole just finished (the
// round has moved on to the next hole by then) and the flag panel.
void CGolfLogicCourseGame::ShowRoundButtons(int step)
{
    gGolfHud->mCanConcede = step == CGSTEP_WAIT_SHOT && TakesAnswer("concede");
    // A player leaves a round under way, at his turn: the round over has nobody left to drop.
    gGolfHud->mCanDropPlayer = step == CGSTEP_WAIT_SHOT && TakesAnswer("dropplayer");
    // The turn's offer stands while the turn waits for its shot: a mulligan asked for during a flight or
    // between turns would have no step to take its answer.
    gGolfHud->mMulliganAllowed = mMulliganOffered && step == CGSTEP_WAIT_SHOT && TakesAnswer("mulligan");
    // The steps that take a click on "Scorecard": it opens the card while a shot is awaited and closes it again.
    gGolfHud->mCanShowScorecard = step == CGSTEP_WAIT_SHOT || step == CGSTEP_SCORECARD || step == CGSTEP_ROUND_OVER ||
                                  step == CGSTEP_SCORECARD_END;
    gGolfHud->mShowHoleScore = step == CGSTEP_BETWEEN_HOLES;
    if (step == CGSTEP_LEFT)
        gGolfHud->mRoundOver = false;
    // The height to the pin shows above the flag while the player aims, as in the other game modes.
    gGolfHud->mFlagInfo = step == CGSTEP_WAIT_SHOT;
}

void CGolfLogicCourseGame::Update(float dt)
{
    if (mWebSkipFlyover.exchange(false))
        mSkipFlyover = true;
    if (mWebProceedFlag.exchange(false))
        mWebProceed = true;
    CGolfLogic::Update(dt);
    GameStep(dt);
    CloseUnansweredQuestion();
    if (mStep != CGSTEP_START && mStep != CGSTEP_LOAD && mStep != CGSTEP_ZONES && mStep != CGSTEP_FLYOVER_SETUP &&
        mStep != CGSTEP_FLYOVER_LOAD)
        mRoundInView = true;
    ShowRoundButtons(mStep);
    mConcedeClicked = false;
    mMulliganClicked = false;
    mScorecardClicked = false;
    mPanelDismissed = false;
    if (mHitHeld)
        mMeterValue = 1.0f;
    if (mHole >= 1 && mHole <= kCourseHoles)
        PlaceMarkersAtPin(dt);
    if (mBall)
    {
        Zek::Vector3 live, aim;
        mBall->GetPositionAndAim(live, aim, true);
        gMinimap->Update(dt, BallMoving(mBall), live, HeadingDegrees(aim), mBall->GetState() == kBallAtRest);
    }
    gGolfHud->ShowHitPercent(mMeterValue);
    // A putt shows no path.
    if (mPutting)
        ClearPath(mBall);
    SettleShots();
    // The page hears of the turn (SelectNextPlayer) while the frame runs and asks at once, before the next
    // frame's steps: the answer it gets is the one for the step the frame has left the round in.
    PublishMulliganAnswer();
}

bool CGolfLogicCourseGame::ShotWaiting() const
{
    return gDataProvider && gDataProvider->HasQueuedShot();
}

ShotIntake CGolfLogicCourseGame::GetShotIntake(ShotRefusal& reason) const
{
    const bool roundOver = mHole >= 19;
    switch (mStep)
    {
    case CGSTEP_BALL_IN_PLAY:
    case CGSTEP_WATER_DROP:
    case CGSTEP_OUT_OF_BOUNDS:
        reason = SHOTREFUSED_IN_PLAY;
        return SHOT_REFUSED;
    case CGSTEP_SHOT_OVER:
    case CGSTEP_SCORE:
    case CGSTEP_REVIEW:
    case CGSTEP_AFTER_SHOT:
    case CGSTEP_HOLE_SCORE_SHOWN:
    case CGSTEP_PUTT_COUNT_SHOWN:
        reason = SHOTREFUSED_SCORING;
        return SHOT_REFUSED;
    case CGSTEP_CONCEDED:
        reason = SHOTREFUSED_CONCEDED;
        return SHOT_REFUSED;
    case CGSTEP_MULLIGAN:
        // Swung by the player whose turn it was: the shot taken back is played again by its own player.
        reason = SHOTREFUSED_MULLIGAN;
        return SHOT_REFUSED;
    case CGSTEP_BETWEEN_HOLES:
    case CGSTEP_WAIT_WEB:
        reason = roundOver ? SHOTREFUSED_ROUND_OVER : SHOTREFUSED_HOLE_OVER;
        return SHOT_REFUSED;
    case CGSTEP_ROUND_OVER:
    case CGSTEP_IDLE:
    case CGSTEP_LEAVE:
    case CGSTEP_LEFT:
    case CGSTEP_SCORECARD_END:
        reason = SHOTREFUSED_ROUND_OVER;
        return SHOT_REFUSED;
    case CGSTEP_RULE_PHASE:
        // The match rule's phase after a hole: its result, then the next hole or the end.
        if (gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_MATCH &&
            static_cast<const CGolfGameModeMatch*>(gGolfGameMode)->mPhase != 0)
        {
            reason = SHOTREFUSED_HOLE_OVER;
            return SHOT_REFUSED;
        }
        return SHOT_TAKEN;
    default:
        // The round's loading, the fly-over, the turn's set-up, the hole's introduction and the side trips
        // of the turn (top view, score card) hold the shot for the turn, whose wait plays it.
        return SHOT_TAKEN;
    }
}

void CGolfLogicCourseGame::OnRemoteCommand(const char* name, const char* value)
{
    CGolfLogic::OnRemoteCommand(name, value);
    if (name && std::strcmp(name, "MULLIGAN") == 0)
    {
        mMulliganClicked = true;
        gGolfHud->ClearFocus();
        gGolfHud->HideConfirm();
    }
}

bool CGolfLogicCourseGame::ComputeMulliganPossible() const
{
    // The page's request is taken by the turn's wait for its shot, and held for it from the moment the turn
    // is chosen (the page is told whose turn it is then, and asks at once): through the ball's placing, the
    // turn's set-up, the hole's introduction, the match rule's word and the turn's side trips. Not while the
    // service is asked for a mulligan already, nor while a held stroke waits to be replayed.
    bool turnWaits = false;
    switch (mStep)
    {
    case CGSTEP_PLACE_BALL:
    case CGSTEP_TURN_SETUP:
    case CGSTEP_HOLE_INTRO:
    case CGSTEP_RULE_WAIT:
    case CGSTEP_WAIT_SHOT:
    case CGSTEP_SCORECARD:
    case CGSTEP_TOPVIEW_UP:
    case CGSTEP_TOPVIEW_DOWN:
        turnWaits = true;
        break;
    case CGSTEP_RULE_PHASE:
        turnWaits = !gGolfGameMode || gGolfGameMode->mKind != GAMEKIND_MATCH ||
                    static_cast<const CGolfGameModeMatch*>(gGolfGameMode)->mPhase == 0;
        break;
    default:
        break;
    }
    if (!turnWaits || mMulliganReport != 0 || mPendingReplay != 0 || !CGolfLogic::ComputeMulliganPossible())
        return false;
    // The page is offered what the HUD's button offers: a mulligan within the round's allowance.
    MulliganStroke stroke;
    return FindMulliganStroke(stroke) && MulliganAllowed(stroke);
}

bool CGolfLogicCourseGame::StrokeInPlay() const
{
    // From the launch (or the concession's report) to the finalize the score step makes.
    switch (mStep)
    {
    case CGSTEP_BALL_IN_PLAY:
    case CGSTEP_WATER_DROP:
    case CGSTEP_OUT_OF_BOUNDS:
    case CGSTEP_SHOT_OVER:
    case CGSTEP_SCORE:
    case CGSTEP_HOLE_SCORE_SHOWN:
    case CGSTEP_PUTT_COUNT_SHOWN:
        return true;
    default:
        return false;
    }
}

bool CGolfLogicCourseGame::TakesAnswer(const char* kind) const
{
    // The turn's questions only while the turn waits for its shot, and not while the service is asked for a
    // mulligan: the turn is held until its answer, which may take the turn back.
    return !IsTurnQuestion(kind) || (mStep == CGSTEP_WAIT_SHOT && mMulliganReport == 0);
}

void CGolfLogicCourseGame::CloseUnansweredQuestion()
{
    const char* kind = gGolfHud->GetConfirmKind();
    if (!kind || !kind[0] || TakesAnswer(kind))
        return;
    // A shot played while the question was open (or any other move of the round) answers it as "Cancel":
    // the struck ball stands, and no question stays open whose "OK" would do nothing.
    gLog.Printf("The question \"%s\" closes unanswered: the round moved on to step %d\n", kind, mStep);
    gGolfHud->ClearFocus();
    gGolfHud->HideConfirm();
}

void CGolfLogicCourseGame::OnGuiEvent(const char* name, int type)
{
    if (!name)
        return;
    if (mInputBlocked)
    {
        if (type == 0 && std::strcmp(name, "ButtonErrorOk") == 0)
        {
            if (gGolfOnline->IsLoggedIn())
                gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
            mExitRequested = true;
        }
        return;
    }
    const Zek::CStr pending(gGolfHud->GetConfirmKind());
    CGolfLogic::OnGuiEvent(name, type);
    // Held, the button hits at full power from the press on: a click let go within one slow frame reaches
    // the release before any frame could raise the power.
    if (type == 2 && std::strcmp(name, "HitButton") == 0)
    {
        mHitHeld = true;
        mMeterValue = 1.0f;
    }
    if (type != 0)
        return;
    if (std::strcmp(name, "Confirm_Ok") == 0 && !pending.IsEmpty() && !TakesAnswer(pending.GetBuffer()))
    {
        // Closed each frame once the round moves on (CloseUnansweredQuestion); an answer never reaches a step
        // that would drop it.
        gLog.Printf("The answer to \"%s\" comes at step %d, which does not take it: the question closes\n",
                    pending.GetBuffer(), mStep);
        gGolfHud->HideConfirm();
    }
    else if (std::strcmp(name, "Confirm_Ok") == 0)
    {
        if (pending == "mulligan")
        {
            mMulliganClicked = true;
            gGolfHud->ClearFocus();
            gGolfHud->HideConfirm();
        }
        else if (pending == "concede")
        {
            mConcedeClicked = true;
            gGolfHud->HideConfirm();
        }
        else if (pending == "continuematch")
        {
            // The rest of the holes are played: the final card gives way to the next turn.
            gGolfHud->mScorecardShown = false;
            gGolfHud->mRoundOver = false;
            gShotCamera.SetMode(1, 1);
            SetStep(CGSTEP_NEXT_PLAYER);
            WriteSavedGame();
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
            gGolfHud->HideConfirm();
        }
        else if (pending == "dropplayer")
        {
            CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
            DropPlayer(player ? player->index : 0);
            gGolfHud->ClearFocus();
            gGolfHud->HideConfirm();
        }
    }
    if (!pending.IsEmpty())
        return;
    // A turn's question opens only while the step takes its answer (the buttons are off otherwise; a click
    // on its way as the step changed opens nothing).
    if (std::strcmp(name, "Concede") == 0)
    {
        if (TakesAnswer("concede"))
            gGolfHud->ShowConfirm("concede");
    }
    else if (std::strcmp(name, "Scorecard") == 0)
        mScorecardClicked = true;
    else if (std::strcmp(name, "TopView") == 0)
        mTopView = !mTopView;
    else if (std::strcmp(name, "CheckBoxGreenView") == 0)
    {
        mGreenView = gGolfHud->IsGreenViewChecked();
        // The box shows the view by its tick alone: kept in focus it would stay lit as if pressed.
        gGolfHud->ClearFocus();
        if (mBall)
        {
            Zek::Vector3 live, aim;
            mBall->GetPositionAndAim(live, aim, true);
            gMinimap->Update(0.0f, BallMoving(mBall), live, HeadingDegrees(aim), mBall->GetState() == kBallAtRest);
        }
    }
    else if (std::strcmp(name, "Mulligan") == 0)
    {
        if (TakesAnswer("mulligan") && mMulliganOffered)
            gGolfHud->ShowConfirm("mulligan");
    }
    else if (std::strcmp(name, "DropPlayer") == 0)
    {
        if (TakesAnswer("dropplayer"))
            gGolfHud->ShowConfirm("dropplayer");
    }
    else if (std::strcmp(name, "HitButton") == 0 && mHitHeld)
    {
        mHitHeld = false;
        HitFromClick(gGolfHud->FindFrame(name));
        mMeterValue = 0.0f;
    }
    else if (std::strcmp(name, "IndividualScorecard") == 0)
        gGolfHud->HideScorecard();
    else if (std::strncmp(name, "drop_player", 11) == 0)
    {
        // A player's drop button asks once more before it drops the player.
        Zek::CGuiFrame* frame = gGolfHud->FindFrame(name);
        Zek::CGuiFrame* text = frame ? frame->FindChild("Text", Zek::GUI_ANY) : nullptr;
        const char* shown = text ? text->GetText() : nullptr;
        if (shown && std::strcmp(shown, "Drop") == 0)
            text->SetText("Confirm Drop");
        else if (mStep == CGSTEP_WAIT_SHOT || mStep == CGSTEP_SCORECARD)
            DropPlayer(std::atoi(name + 11));
        else
        {
            // A drop moves the turn on: during a flight or after the round it would cut the steps short.
            gLog.Printf("A player is dropped only while a turn waits for its shot (step %d)\n", mStep);
        }
    }
}

void CGolfLogicCourseGame::PlaceMarkersAtPin(float dt)
{
    const Zek::Vector3 pin = gCourse.mHoles[mHole - 1].pin;
    const float ground = gZoneManager.GetHeight(pin, nullptr, pin.y);
    if (mFlagMarker)
    {
        const Zek::Vector3 camera = gGolfCamera && gGolfCamera->entity ? gGolfCamera->entity->GetWorldPosition() : pin;
        Zek::Vector3 toCamera = camera - pin;
        toCamera.y = 0.0f;
        mFlagMarker->SetLookAt(pin, pin - toCamera, Zek::Vector3(0.0f, 1.0f, 0.0f));
        mFlagMarker->SetActive(Distance(camera, pin) > 30.0f && gGolfLogicSettings.ShowFlagmarker);
    }
    if (mCup)
        mCup->SetWorldPosition(Zek::Vector3(pin.x, ground + 0.01f, pin.z));
    if (mRingDecal)
    {
        mRingDecal->SetPosition(Zek::Vector3(pin.x, ground, pin.z));
        mRingDecal->Update(dt);
    }
    if (debug_gimmecircle.GetBool())
    {
        const float r = gGimme == 99.0f ? 3.048f : gGimme * kFeet;
        const int segments = 32;
        for (int i = 0; i < segments; ++i)
        {
            const float a0 = 2.0f * Zek::kPi * static_cast<float>(i) / segments;
            const float a1 = 2.0f * Zek::kPi * static_cast<float>(i + 1) / segments;
            DebugDraw_Line(Zek::Vector3(pin.x + r * std::cos(a0), ground + 0.02f, pin.z + r * std::sin(a0)),
                           Zek::Vector3(pin.x + r * std::cos(a1), ground + 0.02f, pin.z + r * std::sin(a1)),
                           Zek::Color(255, 0, 0, 255));
        }
    }
}

void CGolfLogicCourseGame::CreateGimmeRing()
{
    delete mRingDecal;
    mRingDecal = new RingDecal("DecalRedRing");
    mRingDecal->SetRadius(gGimme == 99.0f ? 3.048f : gGimme * kFeet);
    // No gimme distance (0, or -1 for none) has no ring to show: a flat decal would be drawn unscaled.
    mRingDecal->Show(mRingDecal->GetRadius() > 0.0f);
}

bool CGolfLogicCourseGame::NoStrokesYet() const
{
    int64_t sum = 0;
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        sum += gPlayerRoster.mPlayers[i].strokes;
    return sum == 0;
}

void CGolfLogicCourseGame::HoleMessage()
{
    char text[32];
    std::snprintf(text, sizeof(text), "$$Hole %d", mHole);
    Message(text);
}

void CGolfLogicCourseGame::HideHoledBall()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (player && player->holeDone && mBall)
        mBall->SetVisible(false);
}

void CGolfLogicCourseGame::GameStep(float dt)
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    switch (mStep)
    {
    case CGSTEP_START:
        gShotCamera.SetMode(2, 0);
        if (gGolfGameMode)
            gGolfGameMode->SelectNextPlayer();
        ShowShotPhase(0);
        if (mPendingReplay == 1)
        {
            mInputBlocked = true;
            Message("Replaying your stroke");
        }
        SetStep(CGSTEP_LOAD);
        break;
    case CGSTEP_LOAD:
        if (TerrainLoaded())
            SetStep(CGSTEP_ZONES);
        break;
    case CGSTEP_ZONES:
        if (gCourseGameTerrain.firstZoneReady())
        {
            if (mResumed || mPendingReplay == 1)
            {
                gShotCamera.SetMode(1, 0);
                mSkipFlyover = false;
                gGolfHud->WebShowHud();
                SetStep(CGSTEP_NEXT_PLAYER);
            }
            else
                SetStep(CGSTEP_FLYOVER_SETUP);
        }
        break;
    case CGSTEP_FLYOVER_SETUP:
        SkipFlyoverOnClick();
        ShowShotPhase(0);
        gShotCamera.SetMode(2, 0);
        mFlyoverTime = 0.0f;
        BuildFlyoverPath();
        UpdateFlyover(0.0f);
        SetStep(CGSTEP_FLYOVER_LOAD);
        break;
    case CGSTEP_FLYOVER_LOAD:
        SkipFlyoverOnClick();
        // The player does not wait for the view of a hole he has already played into: a shot ends the
        // fly-over and is played from the tee as soon as the ball is there.
        if (ShotWaiting())
        {
            mShotCutFlyover = true;
            EndFlyover();
            break;
        }
        if (TerrainLoaded())
            SetStep(CGSTEP_FLYOVER);
        break;
    case CGSTEP_FLYOVER:
        if (ShotWaiting())
        {
            mShotCutFlyover = true;
            EndFlyover();
            break;
        }
        SkipFlyoverOnClick();
        if (mFlyoverTime == 0.0f)
        {
            PlaceCourseFlags(false);
            UpdateFlyover(0.0f);
            mFlyoverTime = 0.0001f;
        }
        else if (UpdateFlyover(dt) || mSkipFlyover)
        {
            EndFlyover();
            break;
        }
        break;
    case CGSTEP_NEXT_PLAYER:
    {
        // The page's concession or mulligan belongs to the turn it was asked in: one that came while the
        // ball flew, or after, would act on the next player's turn.
        if (mConcedeRequest || mMulliganRequest)
            gLog.Printf("The page's %s request is dropped: it came after the turn's shot\n",
                        mConcedeRequest ? "concede" : "mulligan");
        if (mMulliganRequest)
            DecideWebMulligans(MULLIGAN_REFUSED);
        mConcedeRequest = mMulliganRequest = false;
        if (gGolfGameMode)
            gGolfGameMode->SelectNextPlayer();
        const CGolfPlayer* previous = player;
        player = gPlayerRoster.GetCurrentPlayer();
        mBall = player ? player->ball : mBall;
        SaveGameState(false);
        if (gPlayerRoster.mPlayers.Count() > 1 && player && player->strokes == 0)
            ++gPlayerOrderCounter;
        if (gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE)
            ++gScrambleHitter;
        // Every turn swings from a meter at rest.
        mMeterState = 0;
        mMeterValue = mMeterPower = mMeterSide = 0.0f;
        mMeterTrigger = false;
        BeginTurnPanels(previous, mTurnHole);
        SetStep(CGSTEP_PLACE_BALL);
        break;
    }
    case CGSTEP_HOLE_INTRO:
    {
        // A shot that cut the fly-over is played at once, as one that ends the top view is; so is a shot that
        // comes while the hole is introduced: the turn is ready and the player has swung.
        const bool shot = mShotCutFlyover || ShotWaiting();
        if (mStepTimer >= 3.0f || shot)
        {
            if (mPendingReplay == 0 && player)
                Message(Localization_Literal(player->name.GetBuffer()).GetBuffer());
            SetStep(CGSTEP_WAIT_SHOT);
            if (shot)
                mStepTimer = 3.0f;
            mShotCutFlyover = false;
            break;
        }
        break;
    }
    case CGSTEP_TOPVIEW_UP:
        if (ShotWaiting())
        {
            mTopView = false;
            SetStep(CGSTEP_WAIT_SHOT);
            mStepTimer = 3.0f;
            break;
        }
        if (!mTopView)
        {
            SetStep(CGSTEP_TOPVIEW_DOWN);
            break;
        }
        mTopViewHeight = std::fmin(mTopViewHeight + 15.0f * dt, 20.0f);
        gShotCamera.SetFollowLift(mTopViewHeight);
        break;
    case CGSTEP_TOPVIEW_DOWN:
        mTopViewHeight -= 20.0f * dt;
        if (mTopViewHeight < 0.0f)
        {
            gShotCamera.SetMode(1, 0);
            mTopViewHeight = 0.0f;
            SetStep(CGSTEP_WAIT_SHOT);
            mStepTimer = 1.0f;
            break;
        }
        gShotCamera.SetFollowLift(mTopViewHeight);
        break;
    case CGSTEP_SCORECARD:
        // A shot closes the card and is played, as one that comes over the top view is.
        if (mScorecardClicked || ShotWaiting())
        {
            gGolfHud->mScorecardShown = false;
            const bool shot = !mScorecardClicked;
            SetStep(CGSTEP_WAIT_SHOT);
            if (shot)
                mStepTimer = 3.0f;
            break;
        }
        break;
    case CGSTEP_PLACE_BALL:
        if (PlaceBallForShot())
            SetStep(CGSTEP_TURN_SETUP);
        break;
    case CGSTEP_TURN_SETUP:
        // The turn reads the lie (a driver only from a tee), so it waits for the ground under the ball, however
        // long that takes on a busy machine: the camera follows the ball, so that ground always streams in
        // (ground outside every zone counts as there at once).
        if (TerrainLoaded() && GroundReadyUnder(mBall))
        {
            TurnSetup();
            break;
        }
        break;
    case CGSTEP_WAIT_SHOT:
        WaitForShot();
        break;
    case CGSTEP_REPLAY:
        RequeuePendingShot();
        mPendingReplay = 2;
        SetStep(CGSTEP_WAIT_SHOT);
        mStepTimer = 3.0f;
        break;
    case CGSTEP_RULE_WAIT:
        if (mStepTimer >= 1.0f)
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
        if (mStepTimer >= 5.0f || (gGolfGameMode && !gGolfGameMode->StartHole()))
        {
            SetStep(CGSTEP_WAIT_SHOT);
            break;
        }
        break;
    case CGSTEP_CONCEDED:
        if (mStepTimer >= 3.0f)
        {
            ReportStroke(true);
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
            gMinimap->mRedraw = false;
            SetStep(CGSTEP_SHOT_OVER);
            break;
        }
        break;
    case CGSTEP_MULLIGAN:
        Mulligan();
        // The shot taken back leaves the panels with it: they read "-" until the shot played again. A round
        // that had ended on it goes on.
        gGolfHud->ClearShotData();
        gGolfHud->mRoundOver = false;
        gGolfHud->UpdateCurrentScore(false);
        SetStep(CGSTEP_NEXT_PLAYER);
        break;
    case CGSTEP_BALL_IN_PLAY:
        BallInPlay();
        break;
    case CGSTEP_WATER_DROP:
        if (mStepTimer >= 5.0f)
        {
            WaterDrop();
            break;
        }
        break;
    case CGSTEP_OUT_OF_BOUNDS:
        if (mHazard == 2)
            Message("OB");
        if (mStepTimer >= 5.0f && mBall && player)
        {
            const Zek::Vector3 lie = mBall->GetPosition();
            ClearPath(mBall);
            mBall->Park();
            mBall->SetLiePosition(lie);
            ++player->strokes;
            player->strokeReason = mHazard == 2 ? STROKE_REASON_OUT : STROKE_REASON_UNPLAYABLE;
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
            SetStep(CGSTEP_SHOT_OVER);
            break;
        }
        break;
    case CGSTEP_SHOT_OVER:
        if (mBall && player && mBall->GetState() == kBallInWater)
        {
            mBall->SetState(kBallAtRest);
            ++player->strokes;
            player->strokeReason = STROKE_REASON_WATER;
        }
        if (mStepTimer >= 1.0f || (mBall && mBall->GetState() == kBallIdle))
        {
            if (mBall && mBall->GetState() == kBallIdle)
                gGolfHud->mShotDataShown = false;
            else if (gGolfLogicSettings.ShowShotData > 0)
            {
                gGolfHud->mShotDataShown = true;
                ReportEndOfShotOffset();
                // The shot's length, lie to rest (the stroke report sends it too).
                gGolfHud->mTotalDistance = mShotDistance;
                gGolfHud->ShowTotalDistance(gGolfHud->mTotalDistance, mBall ? mBall->GetCarry() : 0.0f, mDistanceToPin);
            }
            SetStep(CGSTEP_SCORE);
            break;
        }
        break;
    case CGSTEP_SCORE:
        mHoleFinished = EndHoleCheck();
        gGolfHud->UpdateCurrentScore(mHoleFinished);
        ReportStroke(false);
        SetStep(CGSTEP_REVIEW);
        break;
    case CGSTEP_REVIEW:
    {
        const int show = gGolfLogicSettings.ShowShotData;
        if (mPanelDismissed || (mBall && mBall->GetState() == kBallIdle) || show == 0 ||
            (show == 1 && mStepTimer > 5.0f) || (show == 2 && mStepTimer > 10.0f) || mInputBlocked)
        {
            SetStep(CGSTEP_AFTER_SHOT);
            break;
        }
        break;
    }
    case CGSTEP_AFTER_SHOT:
        AfterShot();
        break;
    case CGSTEP_HOLE_SCORE_SHOWN:
        if (mStepTimer >= 2.0f)
        {
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
            SaveGameState(true);
            SetStep(CGSTEP_SHOT_OVER);
            break;
        }
        break;
    case CGSTEP_PUTT_COUNT_SHOWN:
        if (mStepTimer >= 4.0f)
        {
            Message(ScoreTermText(player ? player->strokes : 0, CurrentPar()).GetBuffer());
            SetStep(CGSTEP_HOLE_SCORE_SHOWN);
            break;
        }
        break;
    case CGSTEP_BETWEEN_HOLES:
        if (mStepTimer >= 5.0f)
        {
            if (mHole == 19)
            {
                SaveGameState(false);
                ShowRoundOver();
            }
            else
            {
                gGolfHud->mShotDataShown = false;
                gGolfHud->mScorecardShown = false;
                Message("");
                ResetGreenView();
                SetStep(CGSTEP_FLYOVER_SETUP);
            }
            break;
        }
        break;
    case CGSTEP_WAIT_WEB:
        if (mWebProceed)
        {
            mWebProceed = false;
            if (mHole == 19)
            {
                mExitRequested = true;
                gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
            }
            else
            {
                gGolfHud->mScorecardShown = false;
                Message("");
                ResetGreenView();
                gGolfHud->WebShowHud();
                SetStep(CGSTEP_FLYOVER_SETUP);
                break;
            }
        }
        break;
    case CGSTEP_ROUND_OVER:
        if (mMulliganClicked)
        {
            // The round ended on a holed ball, and a holed ball stands: there is nothing to take back.
            MulliganStroke stroke;
            if (FindMulliganStroke(stroke))
            {
                gGolfHud->mScorecardShown = false;
                Message("Mulligan");
                SetStep(CGSTEP_MULLIGAN);
                break;
            }
            gLog.Printf("Mulligan refused: the round is over and its last shot was holed\n");
        }
        // The round ends with its final card open: the first click closes it, as every click on an open card
        // does; the next opens it again.
        if (mScorecardClicked && gGolfHud->mScorecardShown)
        {
            gGolfHud->mScorecardShown = false;
            break;
        }
        if (mScorecardClicked)
        {
            gGolfHud->mScorecardShown = true;
            SetStep(CGSTEP_SCORECARD_END);
            break;
        }
        break;
    case CGSTEP_LEAVE:
        if (mStepTimer >= 3.0f)
        {
            mExitRequested = true;
            gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
            SetStep(CGSTEP_LEFT);
            break;
        }
        break;
    case CGSTEP_SCORECARD_END:
        if (mScorecardClicked)
        {
            gGolfHud->mScorecardShown = false;
            SetStep(CGSTEP_ROUND_OVER);
            break;
        }
        break;
    case CGSTEP_RULE_PHASE:
        // The match's words are read by the player: their seconds are the wall clock's, as the round's waits.
        if (gGolfGameMode)
            gGolfGameMode->Update(GetElapsed());
        break;
    default:
        break;
    }
    mStepTimer += GetElapsed();
}

void CGolfLogicCourseGame::ResetGreenView()
{
    // A view chosen for one hole is not carried to the next tee: the next hole starts in the usual view, and
    // its box shows so from the fly-over on.
    mGreenView = false;
    gGolfHud->SetGreenViewChecked(false);
    gGolfHud->ClearFocus();
}

void CGolfLogicCourseGame::SkipFlyoverOnClick()
{
    // A click from the fly-over's set-up on ends it as soon as it runs: frames are slow while the hole's
    // ground comes in, and the click of such a frame would be gone by the next.
    if (Input_WasButtonPressed(0))
        mSkipFlyover = true;
}

void CGolfLogicCourseGame::ShowShotPhase(int phase)
{
    mShotPhaseShown = phase;
    gGolfHud->SetShotPhase(phase);
}

void CGolfLogicCourseGame::BeginTurnPanels(const CGolfPlayer* previous, int previousHole)
{
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    mTurnHole = mHole;
    // A turn ended by a concession or a mulligan, not by a flight, left its club and aim frames up.
    if (mShotPhaseShown > 1)
        ShowShotPhase(1);
    if (player != previous || mHole != previousHole)
        gGolfHud->ClearShotData();
    // The lie panel reads the turn's ball from the turn's first frame, not the last ball's lie until the turn's
    // set-up has the ground under this one.
    if (player && player->ball)
    {
        Zek::Vector3 lie, aim;
        player->ball->GetPositionAndAim(lie, aim, false);
        if (player->strokes == 0)
            gGolfHud->ShowTeeSurface();
        else
            gGolfHud->ShowSurface(Course_GetSurfaceName(lie));
    }
}

void CGolfLogicCourseGame::EndFlyover()
{
    gShotCamera.SetMode(1, 0);
    mSkipFlyover = false;
    gGolfHud->WebShowHud();
    SetStep(CGSTEP_NEXT_PLAYER);
}

void CGolfLogicCourseGame::TurnSetup()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (gGolfGameMode)
        PrepareTurn(gGolfGameMode);
    gGolfHud->UpdateCurrentScore(false);
    gGolfHud->mShotDataShown = false;

    // The panel names the player whose shot a mulligan would take back (FindMulliganStroke): the newest shot
    // of the hole, whoever's turn it is now. Where there is none to take back (a hole's first turn, a holed
    // shot, which stands, or a concession) the button is off and says that there is no shot to take back; it
    // names nobody, since no player's stroke is at stake. A round without mulligans shows nothing.
    const int limit = MulliganLimit(gMulliganAllowance);
    MulliganStroke stroke;
    if (!FindMulliganStroke(stroke))
    {
        mMulliganOffered = false;
        gGolfHud->ShowMulligans(limit == 0 ? 0 : kMulligansNoShot, "");
    }
    else
    {
        const CGolfPlayer& who = gPlayerRoster.mPlayers[stroke.player];
        const int left = limit > 0 ? limit - who.mulligans : 0;
        mMulliganOffered = MulliganAllowed(stroke);
        gGolfHud->ShowMulligans(left, who.name.GetBuffer());
    }
    PlaceCourseFlags(false);

    if (NoStrokesYet() || mResumed)
    {
        mResumed = false;
        SetStep(CGSTEP_HOLE_INTRO);
        if (mPendingReplay == 0)
            HoleMessage();
        mGreenView = false;
        gGolfHud->SetGreenViewChecked(false);
    }
    else
    {
        if (player)
            Message(Localization_Literal(player->name.GetBuffer()).GetBuffer());
        SetStep(gGolfGameMode && gGolfGameMode->StartHole() ? CGSTEP_RULE_WAIT : CGSTEP_WAIT_SHOT);
        if (mDistanceToPin < 36.576f)
        {
            mGreenView = true;
            gGolfHud->SetGreenViewChecked(true);
        }
    }
    if (mStep != CGSTEP_HOLE_INTRO)
        mShotCutFlyover = false;
    gGolfHud->mFarPin = mDistanceToPin > 200.0f;
    gMinimap->mRedraw = true;
}

void CGolfLogicCourseGame::SetGameStepFromRules(int step)
{
    if (step == CGSTEP_ROUND_OVER)
        ShowRoundOver();
    else
        SetStep(step);
}

void CGolfLogicCourseGame::ShowRoundOver()
{
    // As every round ends, whichever rule ended it: the final card in front (its last line the result the
    // rules told), none of the aiming and swinging frames under it, and nothing left from the last shot.
    ShowShotPhase(0);
    gGolfHud->mShotDataShown = false;
    gGolfHud->ClearShotData();
    gGolfHud->mScorecardShown = true;
    gGolfHud->mRoundOver = true;
    gGolfHud->UpdateCurrentScore(false);
    // The match rule has told its result by now; the other rounds say that they are over.
    if (!gGolfGameMode || gGolfGameMode->mKind != GAMEKIND_MATCH)
        Message("$$round_over");
    mMeterState = 0;
    mMeterValue = mMeterPower = mMeterSide = 0.0f;
    SetStep(CGSTEP_ROUND_OVER);
    // A round over is saved as over, whichever rule ended it: a match decided with holes to spare is not
    // offered again as a round to resume.
    WriteSavedGame();
}

void CGolfLogicCourseGame::WaitForShot()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    ShowShotPhase(2);
    if (player)
        player->strokeReason = STROKE_REASON_NONE;
    if (mPendingReplay == 1)
    {
        SetStep(CGSTEP_REPLAY);
        return;
    }
    // While the service is asked for a mulligan the turn is held for its answer: a concession waits for it.
    if ((mConcedeClicked || mConcedeRequest) && !mTopView && mMulliganReport == 0)
    {
        mConcedeRequest = false;
        PickUp(true);
        Message("$$Conceded");
        // The turn is over without a flight: nothing is left to aim or swing with while the concession is
        // told, the hole ends or the turn goes on.
        ShowShotPhase(1);
        SetStep(CGSTEP_CONCEDED);
        return;
    }
    if (mMulliganClicked && !mMulliganRequest && !mMulliganOffered)
    {
        // The companion's "MULLIGAN" asks without the button: the turn's offer decides as the button's would.
        gLog.Printf("Mulligan refused: no shot of this hole to take back within the round's allowance\n");
        mMulliganClicked = false;
    }
    // Online the service keeps the round's strokes: a mulligan from the HUD or the companion is asked of it
    // as the page's is, so that the stroke the game takes back is cancelled there too.
    if (mMulliganClicked && gGolfOnline->IsLoggedIn())
        mMulliganRequest = true;
    if (mMulliganClicked || mMulliganRequest)
    {
        bool allowed = true;
        if (mMulliganRequest)
        {
            // The service's answer comes on a later frame, however late: the turn waits for it, as it would for
            // a shot, and the page that asked is told it then.
            if (mMulliganReport == 0)
                mMulliganReport = RequestMulligan();
            const int answer = mMulliganReport ? StrokeReports_MulliganAnswer(mMulliganReport) : MULLIGAN_REFUSED;
            if (answer == MULLIGAN_WAITING)
                return;
            allowed = answer == MULLIGAN_GRANTED;
            mMulliganReport = 0;
            DecideWebMulligans(answer);
            // The service may have cancelled the stroke the game keeps: a failure the player is shown.
            if (answer == MULLIGAN_UNKNOWN)
                ApplyReportOutcome(true, 4);
        }
        mMulliganRequest = false;
        if (allowed)
        {
            Message("Mulligan");
            ShowShotPhase(1);
            SetStep(CGSTEP_MULLIGAN);
            return;
        }
    }
    if (mTopView)
    {
        gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
        SetStep(CGSTEP_TOPVIEW_UP);
        mTopViewHeight = 0.0f;
        // The follow camera carries the view up, whatever camera the turn was left with: after a turn
        // change that is still the last flight's chase (or fixed) camera, which knows no lift.
        gShotCamera.SetMode(1, 0);
        if (mBall)
        {
            Zek::Vector3 aim = mBall->GetAimDirection();
            aim.y = 0.0f;
            gShotCamera.SetFollowDirection(aim);
        }
        return;
    }
    if (mScorecardClicked)
    {
        gGolfHud->mScorecardShown = true;
        SetStep(CGSTEP_SCORECARD);
        return;
    }
    if (mStepTimer >= 3.0f)
    {
        if (debug_golf_shots_auto.GetBool() && gDataProvider)
            gDataProvider->AutoTestShot(mDistanceToPin,
                                        mBall && Course_GetSurfaceName(mBall->GetPosition()).kind == SURFACE_BUNKER);
        const bool queued = gDataProvider && gDataProvider->HasQueuedShot();
        if (queued)
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
        TakeShot(true, false);
        if (mBall && mBall->GetState() != kBallIdle)
        {
            if (!(gGolfLogicSettings.CamModeFollow && gGolfLogicSettings.CamModeHybrid))
                gShotCamera.SetMode(3, 0);
            mInputBlocked = false;
            gGolfHud->mShotDataShown = false;
            gGolfHud->mScorecardShown = false;
            gMinimap->mRedraw = false;
            if (gGreenGrid)
                gGreenGrid->Build(false, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 0.0f), false);
            ShowShotPhase(1);
            if (mPendingReplay == 2)
                mPendingReplay = 0;
            else
                ReportStroke(true);
            SetStep(CGSTEP_BALL_IN_PLAY);
            return;
        }
    }
}

void CGolfLogicCourseGame::BallInPlay()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!mBall || !player)
        return;
    TakeShot(true, false);
    const int state = mBall->GetState();
    if (state == kBallFlying || state == kBallInPlay)
    {
        const bool onGreen = Course_GetSurfaceName(mBall->GetPosition()).kind == SURFACE_GREEN;
        const bool near = onGreen && mLieToPin < 10.0f;
        const bool close = mLieToPin < 27.0f;
        const bool hybrid = gGolfLogicSettings.CamModeHybrid;
        if (near || hybrid || !gGolfLogicSettings.CamModeFollow)
        {
            if (near)
                gShotCamera.SetMode(3, 0);
            else if (close && hybrid)
                gShotCamera.SetMode(0, 0);
            else if (mStepTimer >= 1.0f && hybrid)
                gShotCamera.SetMode(0, 2);
            else
                gShotCamera.SetMode(3, 0);
        }
        else
            gShotCamera.SetMode(0, 0);
        gGolfHud->ShowLengthInfo(false);
        gGolfHud->ShowApex(mBall->GetApex());
        CheckBallHoled();
    }
    else if (state == kBallInWater)
    {
        mHazard = HazardUnderBall();
        SetStep(mHazard == 2 ? CGSTEP_OUT_OF_BOUNDS : CGSTEP_WATER_DROP);
        Message("$$Water");
        if (player->strokes >= CurrentPar() + 5)
            PickUp(false);
        HideHoledBall();
    }
    else if (state == kBallAtRest)
    {
        int putts = -1;
        bool onGreen = false;
        if (!player->holeDone)
            ApplyGimme(putts, onGreen);
        if (player->holeDone)
        {
            const int hardware = gGolfLogicSettings.Hardware;
            Zek::CStr text = ScoreTermText(player ? player->strokes : 0, CurrentPar());
            if ((hardware != HARDWARE_SARVO && hardware != HARDWARE_KORMLUND) || putts == -1)
            {
                if (gGimme == 99.0f && putts >= 1 && putts <= 3)
                {
                    static const char* const kPutts[] = {", 1 putt", ", 2 putts", ", 3 putts"};
                    text += kPutts[putts - 1];
                }
                Message(text.GetBuffer());
                SetStep(CGSTEP_HOLE_SCORE_SHOWN);
            }
            else
            {
                static const char* const kSarvo[] = {"$$Sarvo1putt", "$$Sarvo2putt", "$$Sarvo3putt"};
                Message(onGreen && putts >= 1 && putts <= 3 ? kSarvo[putts - 1] : "$$Sarvo3shot");
                SetStep(CGSTEP_PUTT_COUNT_SHOWN);
            }
        }
        else
        {
            mHazard = HazardUnderBall();
            if (mHazard == 3)
            {
                Message("$$Water");
                SetStep(CGSTEP_WATER_DROP);
            }
            else if (mHazard == 1 || mHazard == 2)
                SetStep(CGSTEP_OUT_OF_BOUNDS);
            else
                SetStep(CGSTEP_SHOT_OVER);
        }
        if (mBall->GetCarry() > 0.0f)
            gGolfHud->ShowBallCarry(mBall->GetCarry());
    }
}

void CGolfLogicCourseGame::AfterShot()
{
    gGolfHud->mShotDataShown = false;
    if (mBall)
    {
        ClearPath(mBall);
        mBall->Park();
    }
    // The hole's strokes are the service's before the round moves on: the page reads its record at the hole's
    // end. The queue shows the player what it waits for (a report that cannot reach the service, or an answer
    // that is overdue).
    if (mHoleFinished && gGolfOnline->IsLoggedIn() && !StrokeReports_IsSettled())
        return;
    if (mHoleFinished && gGolfGameMode && gGolfGameMode->EndHole())
    {
        if (mStep != CGSTEP_RULE_PHASE)
            SetStep(CGSTEP_BETWEEN_HOLES);
        return;
    }
    const bool webRound = gOnlineRoundKind == 2 && gWebGui->GetCurrentGameAddress()[0] != 0;
    if (mHole == 19)
    {
        if (gGolfOnline->IsLoggedIn())
        {
            if (webRound)
            {
                SetStep(CGSTEP_WAIT_WEB);
                gGolfHud->WebReload();
            }
            else
                SetStep(CGSTEP_LEAVE);
        }
        else
            ShowRoundOver();
        SaveGameState(false);
        WriteRoundStatsFile();
    }
    else if (mHoleFinished)
    {
        if (webRound)
        {
            SetStep(CGSTEP_WAIT_WEB);
            gGolfHud->WebReload();
        }
        else
            SetStep(CGSTEP_BETWEEN_HOLES);
    }
    else if (!mBall || mBall->GetState() == kBallIdle)
        SetStep(CGSTEP_NEXT_PLAYER);
}

void CGolfLogicCourseGame::ApplyGimme(int& putts, bool& onGreen)
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
    if (!mBall || !player || !gCourse.GetTeeAndPin(mHole, &tee, player->tee, &aim, &pin))
        return;
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    const float d = HorizontalDistance(live, pin);
    const float r = gGimme * kFeet;
    const int par = CurrentPar();
    onGreen = Course_GetSurfaceName(live).kind == SURFACE_GREEN;

    if (gGimme == 99.0f)
    {
        putts = -1;
        const int hardware = gGolfLogicSettings.Hardware;
        if (hardware == HARDWARE_PC || hardware == HARDWARE_SARVO || hardware == HARDWARE_KORMLUND)
        {
            if (d <= 3.048f)
                putts = 1;
            else if (d <= 9.144f)
                putts = 2;
            else if (d <= 18.288f)
                putts = 3;
            else if (onGreen && d <= 36.576f)
                putts = 3;
        }
        else if (onGreen)
            putts = d <= 3.048f ? 1 : (d <= 13.716f ? 2 : 3);
        if (putts > 0)
        {
            player->holeDone = true;
            player->strokes += putts;
            player->strokeReason = STROKE_REASON_GIMME;
            return;
        }
    }
    else if (!onGreen)
    {
        if (player->strokes >= par + 5)
        {
            player->strokes = par + 5;
            player->holeDone = true;
            player->strokeReason = STROKE_REASON_GIMME;
        }
        HideHoledBall();
        return;
    }
    else if (gGimme == 0.0f)
    {
        if (d < 0.9144f || onGreen)
        {
            player->holeDone = true;
            ++player->strokes;
            player->strokeReason = STROKE_REASON_GIMME;
        }
    }
    else if (gGimme != -1.0f && d < r)
    {
        putts = 1;
        player->holeDone = true;
        ++player->strokes;
        player->strokeReason = STROKE_REASON_GIMME;
    }
    if (player->strokes >= par + 5)
        PickUp(false);
    HideHoledBall();
}

void CGolfLogicCourseGame::PickUp(bool conceded)
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!player)
        return;
    if (conceded)
        player->strokesBeforePickup = player->strokes;
    const bool strokePlay = !gGolfGameMode || gGolfGameMode->mKind == 0;
    player->strokes = strokePlay ? CurrentPar() + 5 : 99;
    if (!conceded)
    {
        player->strokesBeforePickup = player->reportedStrokes;
        player->reportedStrokes = player->strokes;
    }
    player->holeDone = true;
    player->strokeReason = STROKE_REASON_PICKED_UP;
}

int CGolfLogicCourseGame::HazardUnderBall()
{
    if (!mBall)
        return 0;
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    switch (Course_GetSurfaceName(live).lie)
    {
    case LIE_UNPLAYABLE:
        return 1;
    case LIE_OUT:
        return 2;
    case LIE_WATER:
        return 3;
    default:
        return 0;
    }
}

bool CGolfLogicCourseGame::FindWaterDrop(Zek::Vector3& point)
{
    if (!mBall)
        return false;
    const Zek::TArray<Zek::Vector3>& flight = mBall->GetFlightPoints();
    bool haveFirst = false;
    Zek::Vector3 first(0.0f, 0.0f, 0.0f);
    Zek::Vector3 previous(0.0f, 0.0f, 0.0f);
    bool havePrevious = false;
    for (int i = flight.Count() - 1; i >= 1; --i)
    {
        Zek::Vector3 p = flight[i];
        const bool ground = DropToGround(p);
        bool dry = ground && gScene.GetWaterLevel(p) < p.y - 0.2f && Course_GetSurfaceName(p).lie != LIE_WATER;
        if (dry && havePrevious)
        {
            const float run = HorizontalDistance(p, previous);
            const float rise = std::fabs(p.y - previous.y);
            dry = run <= 0.0f || std::atan2(rise, run) * 180.0f / 3.14159265f < 10.0f;
        }
        previous = p;
        havePrevious = true;
        if (!dry)
        {
            haveFirst = false;
            continue;
        }
        if (!haveFirst)
        {
            first = p;
            haveFirst = true;
        }
        else if (Distance(p, first) > 1.0f)
        {
            point = Zek::Vector3(p.x, p.y + 0.021f, p.z);
            return true;
        }
    }
    return false;
}

void CGolfLogicCourseGame::WaterDrop()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!mBall || !player)
        return;
    Zek::Vector3 drop;
    const Zek::Vector3 lie = mBall->GetPosition();
    if (!FindWaterDrop(drop))
        drop = lie;
    mBall->Park();
    mBall->SetLiePosition(drop);
    mBall->SetState(kBallAtRest);
    ++player->strokes;
    player->strokeReason = STROKE_REASON_WATER;
    int putts = -1;
    bool onGreen = false;
    ApplyGimme(putts, onGreen);
    if (player->holeDone)
    {
        Message(ScoreTermText(player ? player->strokes : 0, CurrentPar()).GetBuffer());
        SetStep(CGSTEP_HOLE_SCORE_SHOWN);
    }
    else
        SetStep(CGSTEP_SHOT_OVER);
    gShotCamera.SetMode(1, 1);
}

bool CGolfLogicCourseGame::EndHoleCheck()
{
    // A match's hole decided early (conceded, or the other player can no longer halve it) marks that player
    // done: the hole then ends as every hole does, its strokes kept and the next hole (or the round's end)
    // begun. Left at that, the hole would be over with no hole after it, and its players asked to play on.
    if (gGolfGameMode)
        gGolfGameMode->CheckHoleDecided();
    Zek::TArray<CGolfPlayer>& players = gPlayerRoster.mPlayers;
    for (int i = 0; i < players.Count(); ++i)
        if (!players[i].holeDone && !players[i].dropped)
            return false;
    if (mHole >= 1 && mHole <= 18)
        for (int i = 0; i < players.Count(); ++i)
            players[i].holeStrokes[mHole - 1] = players[i].strokes;
    int next = 19;
    for (int h = mHole + 1; h <= 18; ++h)
    {
        if (IsHolePlayed(h))
        {
            next = h;
            break;
        }
    }
    mHole = next;

    // The next hole's order: fewest strokes first, ties keep the last order.
    Zek::TArray<int>& order = gPlayerRoster.mTeeOrder;
    Zek::TArray<long long> keys;
    for (int i = 0; i < players.Count(); ++i)
    {
        int position = i;
        for (int k = 0; k < order.Count(); ++k)
            if (order[k] == i)
                position = k;
        keys.Add(players[i].dropped ? 999999LL : static_cast<long long>(players[i].strokes) * 100 + position);
        players[i].strokes = 0;
        players[i].holeShots = 0;
        players[i].sideShare = 0;
        players[i].holeDone = false;
    }
    // A scramble's side tees off each hole with its first player.
    gPlayerRoster.mScramble.strokes = 0;
    gScrambleHitter = 0;
    if (gGolfGameMode)
        gGolfGameMode->UpdateHoleScores();
    order.Clear();
    for (int i = 0; i < players.Count(); ++i)
    {
        int at = order.Count();
        for (int k = 0; k < order.Count(); ++k)
        {
            if (keys[i] < keys[order[k]])
            {
                at = k;
                break;
            }
        }
        order.InsertAt(at, i);
    }
    gPlayerOrderCounter = 0;
    return true;
}

void CGolfLogicCourseGame::Mulligan()
{
    // The newest shot is taken back, the one the service is told to cancel (FindMulliganStroke).
    MulliganStroke stroke;
    if (!FindMulliganStroke(stroke))
    {
        gLog.Printf("Mulligan: no shot of this hole to take back\n");
        return;
    }
    Zek::TArray<ShotSnapshot>& log = gPlayerRoster.mSnapshots;
    Zek::TArray<CGolfPlayer>& players = gPlayerRoster.mPlayers;
    const bool scramble = gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE;
    // The hitter goes back to the player whose shot is taken back: back by 2 from the turn after his, back
    // by 1 when no turn came after it (the round's last shot).
    if (scramble)
        gScrambleHitter = stroke.player;
    const ShotSnapshot before = log[stroke.snapshot];
    log.RemoveAtShift(log.Count() - 1);
    log.RemoveAtShift(log.Count() - 1);
    mHole = before.hole;
    gPlayerOrderCounter = before.counter;
    ++players[stroke.player].mulligans;
    // His stroke at the service is the one before the shot again: the turn's snapshot records it (or the
    // finalize still on its way that will name it), and a mulligan asked again before the shot is replayed
    // must name it, not the stroke just cancelled.
    players[stroke.player].onlineStrokeId = stroke.strokeIdBefore;
    players[stroke.player].strokeReport = stroke.strokeReportBefore;
    // Each entry goes back to the player it was taken of: a player dropped since then must not shift the
    // others' entries onto the wrong players.
    for (int n = 0; n < before.entries.Count(); ++n)
    {
        const ShotSnapshotEntry& entry = before.entries[n];
        const int index = SnapshotEntryPlayer(before, n);
        if (index < 0)
            continue;
        CGolfPlayer& player = players[index];
        player.holeDone = entry.inHole;
        player.strokes = entry.strokes;
        player.holeShots = entry.shots;
        player.sideShare = entry.sideShare;
        player.reportedStrokes = entry.reportedStrokes;
        if (scramble)
            gPlayerRoster.mScramble.strokes = entry.strokes;
        if (player.ball)
        {
            if (scramble)
                player.ball->Park();
            player.ball->SetLiePosition(entry.position);
        }
    }
    if (gGolfGameMode)
        gGolfGameMode->UpdateHoleScores();
}

void CGolfLogicCourseGame::DropPlayer(int index)
{
    if (index < 0 || index >= gPlayerRoster.mPlayers.Count())
    {
        gLog.Warning("No player %d to drop", index);
        return;
    }
    // The turn is held for the service's answer to a mulligan: a drop would move it on, and the answer, which
    // may cancel a stroke at the service, would then find no turn to take the shot back.
    if (mMulliganReport != 0)
    {
        gLog.Printf("No player is dropped while the game service decides a mulligan\n");
        return;
    }
    CGolfPlayer& player = gPlayerRoster.mPlayers[index];
    player.dropped = true;
    gGolfHud->mScorecardShown = false;
    if (&player == gPlayerRoster.GetCurrentPlayer())
    {
        // The turn ends as a shot's would, and the hole with it when nobody is left on it: without the check
        // a finished hole's word would end a hole not yet played, or a player who has holed out would be
        // given the turn the dropped player leaves.
        mHoleFinished = EndHoleCheck();
        SetStep(CGSTEP_AFTER_SHOT);
    }
    else
    {
        // A scramble's hitter keeps his turn: the rotation passes over the player who left.
        if (gGolfGameMode && gGolfGameMode->mKind != GAMEKIND_SCRAMBLE)
            gGolfGameMode->SelectNextPlayer();
        SetStep(CGSTEP_WAIT_SHOT);
    }
}

void CGolfLogicCourseGame::SaveGameState(bool useLive)
{
    // A scramble's ball holed in the hitter's turn is every player's before the shot is recorded.
    if (gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE)
        ScrambleSide_Settle();
    RecordShotSnapshot(useLive);
    WriteSavedGame();
}

void CGolfLogicCourseGame::WriteSavedGame()
{
    SavedGame game;
    game.course = gCourse.mCourseName;
    game.type = gGolfGameMode ? gGolfGameMode->mKind : 0;
    // The hole after the last names a round that is over, as it does once its last hole is played.
    const bool over = mStep == CGSTEP_ROUND_OVER || mStep == CGSTEP_SCORECARD_END;
    game.hole = over ? kSavedGameHoles + 1 : mHole;
    game.par = CurrentPar();
    game.gimme = gGimme;
    game.pinSeed = gCourse.mPinSeed;
    // The round goes on with the mulligans it was started with, whatever the options say when it resumes.
    game.hasMulliganLimit = true;
    game.mulliganLimit = MulliganLimit(gMulliganAllowance);
    for (int h = 1; h <= 18; ++h)
        game.played[h - 1] = IsHolePlayed(h);
    const bool scramble = game.type == SAVEDGAME_SCRAMBLE;
    const CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
    {
        const CGolfPlayer& player = gPlayerRoster.mPlayers[i];
        if (player.dropped)
            continue;
        SavedGamePlayer& s = game.players[game.players.Add(SavedGamePlayer())];
        s.name = player.name;
        s.tee = player.tee;
        s.next = &player == current;
        // A scramble's players keep their shares of the side's strokes: a resumed round adds them up and
        // finds the hitter from them.
        s.shots = scramble ? player.sideShare : player.strokes;
        s.inHole = player.holeDone;
        s.pos = player.ball ? player.ball->GetPosition() : Zek::Vector3(0.0f, 0.0f, 0.0f);
        s.mulligans = player.mulligans;
        s.leftHanded = player.leftHanded;
        s.clubDist = player.clubDistTable;
        const CGolfPlayer& card = scramble ? gPlayerRoster.mScramble : player;
        for (int k = 0; k < kSavedGameHoles; ++k)
        {
            s.holeScores[k] = card.holeResults[k];
            s.strokes[k] = card.holeStrokes[k];
        }
    }
    SavedGame_ToText(game, mSavedGame);
    if (mWriteSavedGame)
        SavedGame_WriteFile(mSavedGame);
}

bool CGolfLogicCourseGame::WriteRoundStatsFile()
{
    Zek::TArray<RoundStatsShot> shots;
    const Zek::TArray<ShotSnapshot>& log = gPlayerRoster.mSnapshots;
    const CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
    for (int i = 0; i < log.Count(); ++i)
    {
        const ShotSnapshot& snapshot = log[i];
        if (snapshot.entries.Count() == 0)
            continue;
        const ShotSnapshotEntry& entry = snapshot.entries[0];
        RoundStatsShot& shot = shots[shots.Add(RoundStatsShot())];
        shot.hole = snapshot.hole;
        shot.shotNumber = entry.strokes;
        shot.club = entry.club;
        shot.surface = entry.surface == -1 ? Zek::CStr("Tee") : Course_GetSurfaceInfo(entry.surface).name;
        Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
        if (gCourse.GetTeeAndPin(snapshot.hole, &tee, current ? current->tee : 1, &aim, &pin))
            shot.distance = Distance(entry.position, pin);
        shot.carry = entry.carryPosition;
        shot.pos = entry.position;
        shot.aim = entry.aim;
        shot.inHole = entry.inHole;
        shot.reason = entry.reason;
    }
    // The folder is made, a free name found and the file written off the frame.
    const Zek::CStrL given = gRoundStatsFolder;
    const Zek::CStr date = RoundStats_DateText();
    auto written = std::make_shared<bool>(false);
    gFileWriter.Queue(
        [given, date, shots, written]
        {
            const Zek::CStrL folder = given.IsEmpty() ? GetAppDataFolder(false, "Halvek\\DEZozi\\Stats\\") : given;
            *written = RoundStats_Write(folder.GetBuffer(), date.GetBuffer(), shots, nullptr);
        });
    return gFileWriter.IsRunning() || *written;
}
