#include "game/golf/play/GolfLogicCTP.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/FlagMarker.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ShotData.h"

#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool Is(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

float Distance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    return (b - a).Length();
}

}  // namespace

int Ctp_TeeFromName(const char* name)
{
    if (Is(name, "red"))
        return TEE_RED;
    if (Is(name, "black"))
        return TEE_BLACK;
    if (Is(name, "white"))
        return TEE_WHITE;
    return TEE_YELLOW;
}

int Ctp_ReadHole(const Zek::CXmlNode& info, const char* contest)
{
    const int hole = info.GetAttributeInt("hole", -1);
    if (hole < 1 || hole > kCourseHoles)
    {
        gLog.Warning("%s: no hole 1..18 in the setup (%d), playing hole 1", contest, hole);
        return 1;
    }
    const int holeId = info.GetAttributeInt("hole_id", -1);
    if (holeId != -1)
        gCourse.mHoles[hole - 1].OnlineId = holeId;
    return hole;
}

CtpSetup Ctp_ReadSetup(CGolfLogic& contest, const char* setup, const char* name, Zek::CXmlDocument& doc)
{
    CtpSetup read;
    gPlayerRoster.Load(setup ? setup : "");
    if (!gPlayerRoster.GetCurrentPlayer() && gPlayerRoster.mPlayers.Count() > 0)
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
    read.player = gPlayerRoster.GetCurrentPlayer();
    contest.mBall = read.player ? read.player->ball : nullptr;

    read.root = setup ? doc.Parse(Zek::CStrL(setup)) : nullptr;
    const Zek::CXmlNode* info = read.root ? read.root->FindElement("info") : nullptr;
    read.info = info ? info : &Zek::gXmlEmptyNode;
    read.course = read.info->GetAttribute("course", "coursename");
    gCourse.LoadDisplayName(read.course.GetBuffer());
    contest.mHole = Ctp_ReadHole(*read.info, name);
    read.tee = Ctp_TeeFromName(read.info->GetAttribute("Par3tee", ""));
    if (read.player)
        read.player->tee = read.tee;
    return read;
}

float Ctp_ReadPendingStroke(CGolfLogic& contest, const Zek::CXmlNode& pending)
{
    delete contest.mPendingShot;
    contest.mPendingShot = new CShotData();
    contest.mPendingShot->shotId = 1;
    contest.mPendingShot->valid = 1;
    contest.mPendingShot->launch.ballSpeed = SavedGame_ReadFinite(pending, "ball_speed", 0.0f);
    contest.mPendingShot->launch.launchAngle = SavedGame_ReadFinite(pending, "launch_angle", 0.0f);
    contest.mPendingShot->launch.azimuth = SavedGame_ReadFinite(pending, "azimuth", 0.0f);
    contest.mPendingShot->launch.backSpin = SavedGame_ReadFinite(pending, "back_spin", 0.0f);
    contest.mPendingShot->launch.sideSpin = SavedGame_ReadFinite(pending, "side_spin", 0.0f);
    contest.mPendingShot->launch.speedFactor = 1.0f;
    contest.mPendingShot->launch.sideSpinFactor = 1.0f;
    const float aim = SavedGame_ReadFinite(pending, "aim_at_launch", 0.0f);
    if (contest.mBall)
        contest.mBall->SetAimDirection(DirectionFromHeadingDegrees(aim));
    contest.mPendingReplay = 1;
    return aim;
}

Zek::CStrL Ctp_TopListKey(const char* course, int hole)
{
    std::string key(course ? course : "");
    key += '_';
    const size_t dot = key.rfind('.');
    if (dot != std::string::npos)
        key.resize(dot);
    key += std::to_string(hole);
    return Zek::CStrL(key.c_str());
}

void CtpResultMessage::Show(const char* text, float value, bool drive, bool green)
{
    caption = text ? text : "";
    metres = value;
    longDrive = drive;
    onGreen = green;
    shown = Text();
    gGolfHud->ShowMessage(shown.GetBuffer(), HUDMSG_TEXT);
}

void CtpResultMessage::Follow()
{
    const Zek::CStr now = Text();
    if (now == shown)
        return;
    shown = now;
    gGolfHud->ShowMessage(shown.GetBuffer(), HUDMSG_TEXT);
}

Zek::CStr CtpResultMessage::Text() const
{
    const Zek::CStr value = FormatContestResult(metres, longDrive, onGreen);
    if (caption.IsEmpty())
        return value;
    Zek::CStr text;
    text.Format("%s %s", caption.GetBuffer(), value.GetBuffer());
    return text;
}

CGolfLogicCTP::CGolfLogicCTP() = default;

CGolfLogicCTP::~CGolfLogicCTP() = default;

void CGolfLogicCTP::Setup(const char* setup)
{
    Zek::CXmlDocument doc;
    const CtpSetup read = Ctp_ReadSetup(*this, setup, "Closest to the pin", doc);
    const Zek::CXmlNode& in = *read.info;
    mCourseText = read.course;
    mTeeColour = read.tee;
    mTries = std::clamp(in.GetAttributeInt("tries", gGolfLogicSettings.CTPNumShots), kMinTries, kMaxTries);
    mResumeShots = std::clamp(in.GetAttributeInt("resume_shots", 0), 0, kMaxTries);
    mClosest = Is(in.GetAttribute("type", ""), "ctp");
    if (Is(in.GetAttribute("special", ""), "vevede"))
        gGolfHud->mEvent = true;

    const Zek::CXmlNode* players = read.root ? read.root->FindElement("players") : nullptr;
    for (const Zek::CXmlNode* p = players ? players->GetFirstChild() : nullptr; p; p = p->GetNext())
        if (p->GetKind() == Zek::XML_ELEMENT)
            mPlayerName = Player_BoundName(p->GetAttribute("name", ""));

    const Zek::CXmlNode* pending = read.root ? read.root->FindElement("pending") : nullptr;
    if (pending && mBall)
    {
        mPendingAim = Ctp_ReadPendingStroke(*this, *pending);
        if (read.player)
            read.player->pendingStrokeId = pending->GetAttributeInt("id", 0);
    }

    mListKind = mClosest ? "ctp" : "ld";
    mListKey = Ctp_TopListKey(mCourseText.GetBuffer(), mHole);
    LoadTopList(mListKind.GetBuffer(), mListKey.GetBuffer(), false);
    LoadTopList(mListKind.GetBuffer(), mListKey.GetBuffer(), true);
    gGolfHud->mFlagInfo = false;
    gGolfHud->ShowCtpShotsLeft(mTries);
    gGolfHud->ResetCtpShots();
}

void CGolfLogicCTP::Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool)
{
    gCourse.mPinSeed = 0;
    CGolfLogic::Init(courseFile, ballComponent, gameGui, setup, false);
    mGameGui = gameGui;
    Setup(setup);
    if (mBall)
    {
        const Zek::Vector3 tee = gCourse.mHoles[mHole - 1].tees[TEE_YELLOW];
        mBall->SetLiePosition(tee);
    }
    gShotCamera.SetBall(mBall);
    // Feet whenever the player reads yards, also after the unit changes in the contest.
    gDistanceInFeet = mClosest;
    SetStep(CTPSTEP_NEW);
    gGolfHud->SetMode(mClosest ? 3 : 4);
    gGolfHud->SetCtpFlag(mClosest);
    gMinimap->Init(gameGui, "MapFrame");
    gGolfHud->ShowTeeSurface();
    mFlagMarker = FlagMarker::Create();
    gScene.AddEntity(mFlagMarker);
    SetPuttingMode(false);
}

void CGolfLogicCTP::Exit()
{
    if (mFlagMarker)
    {
        gScene.RemoveEntity(mFlagMarker);
        mFlagMarker->Delete();
        mFlagMarker = nullptr;
    }
    delete mPendingShot;
    mPendingShot = nullptr;
    CGolfLogic::Exit();
    mBall = nullptr;
}

void CGolfLogicCTP::ClearTrace()
{
    if (mBall && mBall->GetGolfBall())
        mBall->GetGolfBall()->ResetPath();
}

float CGolfLogicCTP::MeasureShot() const
{
    if (!mBall)
        return 0.0f;
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    if (mClosest)
        return Distance(live, gCourse.mHoles[mHole - 1].pin);
    return Distance(mTeedAt, live);
}

bool CGolfLogicCTP::OfferResult(float value)
{
    if (mBest == -1.0f || (mClosest && value < mBest) || (!mClosest && value > mBest))
    {
        mBest = value;
        return true;
    }
    return false;
}

void CGolfLogicCTP::SignIn(const Zek::CStr& name, bool setTee)
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!player)
        return;
    if (setTee)
        player->tee = gGolfHud->GetSelectedTee();
    player->name = Player_BoundName(name.GetBuffer());
    gGolfHud->ShowPlayerFrame(true, true);
    SetStep(CTPSTEP_TEE_UP);
    gGolfLogicSettings.DefaultHandRight = gGolfHud->IsRightHandChecked();
}

void CGolfLogicCTP::Update(float dt)
{
    CGolfLogic::Update(dt);
    GameStep(dt);
    mPanelDismissed = false;
    if (mHitHeld)
        mHitPower = 1.0f;
    gGolfHud->ShowHitPercent(mHitPower);

    const Zek::Vector3 pin = gCourse.mHoles[mHole - 1].pin;
    if (mFlagMarker)
    {
        const Zek::Vector3 camera = gGolfCamera && gGolfCamera->entity ? gGolfCamera->entity->GetWorldPosition() : pin;
        Zek::Vector3 toCamera = camera - pin;
        toCamera.y = 0.0f;
        if (toCamera.LengthSquared() > 1e-6f)
            mFlagMarker->SetLookAt(pin, pin - toCamera, Zek::Vector3(0.0f, 1.0f, 0.0f));
        mFlagMarker->SetActive(Distance(camera, pin) > 30.0f && gGolfLogicSettings.ShowFlagmarker);
    }

    // Return in the sign-in name box signs in as the button does, on the tee chosen before. The edit box
    // gives up the focus on Return before this runs, so the focus of the last frame counts as well. Only
    // while the contest waits for it: a key held on would sign in again in the middle of a contest.
    const Zek::CGuiFrame* focus = mGameGui ? mGameGui->GetFocusFrame() : nullptr;
    const bool inNameBox = focus && focus->GetName() == "EditBox";
    // A quick Return in a slow frame is let go in the frame it was pressed: pressed counts as well as held.
    const bool enter = Input_WasKeyPressed(KEY_ENTER) || Input_IsKeyDown(KEY_ENTER);
    if (mStep == CTPSTEP_SIGN_IN && (inNameBox || mNameBoxFocused) && enter)
    {
        Zek::CStr typed;
        if (gGolfHud->ReadSignInName(typed, false))
            SignIn(typed, false);
    }
    mNameBoxFocused = inNameBox;
    SettleShots();
}

void CGolfLogicCTP::OnGuiEvent(const char* name, int type)
{
    if (mInputBlocked || !name)
        return;
    const bool clearTopPending = Is(gGolfHud->GetConfirmKind(), "cleartop");
    CGolfLogic::OnGuiEvent(name, type);
    if (type == Zek::GUI_EVENT_PRESS)
    {
        // Full power from the press on: a click let go within one slow frame is no weaker.
        if (Is(name, "HitButton"))
        {
            mHitHeld = true;
            mHitPower = 1.0f;
        }
        return;
    }
    if (type != Zek::GUI_EVENT_CLICK)
        return;
    if (Is(name, "HitButton") && mHitHeld)
    {
        mHitHeld = false;
        HitFromClick(gGolfHud->FindFrame(name), mHitPower);
        mHitPower = 0.0f;
    }
    else if (Is(name, "Button_SignIn"))
    {
        Zek::CStr typed;
        if (gGolfHud->ReadSignInName(typed, false))
            SignIn(typed, true);
    }
    else if (Is(name, "Restart"))
    {
        SetStep(CTPSTEP_NEW);
        gGolfHud->ShowMessage(nullptr, 0);
        gGolfHud->ResetCtpShots();
        ClearTrace();
    }
    else if (Is(name, "ClearTop"))
        gGolfHud->ShowConfirm("cleartop");
    else if (Is(name, "Confirm_Ok") && clearTopPending)
    {
        mTopList.entries.Clear();
        mTodayList.entries.Clear();
        SubmitToTopList("", 0.0f, false, true);
        SubmitToTopList("", 0.0f, true, true);
        gGolfHud->HideConfirm();
    }
    else if (Is(name, "CTPLessShots") || Is(name, "CTPMoreShots"))
    {
        mTries = std::clamp(mTries + (Is(name, "CTPLessShots") ? -1 : 1), kMinTries, kMaxTries);
        gGolfHud->ShowCtpShotsLeft(mTries);
        // The strip counts against the new number; a finished contest's strip keeps what it ended with.
        if (mStep != CTPSTEP_CONTEST_RESULT)
            gGolfHud->ShowCtpShots(mBest, mShotsTaken, mTries);
    }
}

bool CGolfLogicCTP::OnInput(const InputEvent& event)
{
    CGolfLogic::OnInput(event);
    return true;
}

void CGolfLogicCTP::DrawHud()
{
    gGolfHud->DrawPlayerInfo();
}

void CGolfLogicCTP::OnRemoteCommand(const char* name, const char* value)
{
    CGolfLogic::OnRemoteCommand(name, value);
    if (!name || !Is(name, "PLAYERNAME"))
        return;
    Zek::CStr ignored;
    gGolfHud->ReadSignInName(ignored, false);
    if (CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer())
        player->name = Player_BoundName(value);
    gGolfHud->ShowPlayerFrame(true, true);
    SetStep(CTPSTEP_TEE_UP);
    mShotsTaken = 0;
    mBest = -1.0f;
    PlaceCourseFlags(false);
    gGolfHud->ShowBallCarry(0.0f);
    gGolfHud->ShowMessage(nullptr, 0);
    gGolfHud->ResetCtpShots();
    gGolfHud->ShowCtpShots(mBest, mShotsTaken, mTries);
    ClearTrace();
}

void CGolfLogicCTP::FlightCamera()
{
    const GolfLogicSettings& s = gGolfLogicSettings;
    if (s.CamModeFollow && !s.CamModeHybrid)
        gShotCamera.SetMode(0, 0);
    else if (s.CamModeHybrid && mStepTimer > 1.0f)
        gShotCamera.SetMode(0, 2);
    else
        gShotCamera.SetMode(3, 0);
}

void CGolfLogicCTP::GameStep(float)
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    switch (mStep)
    {
    case CTPSTEP_NEW:
        if (!PlaceBallForShot() || gCourseGameTerrain.loadProgress() < 1.0f)
            break;
        // A resumed contest counts its shots once; the contests after it start from none.
        mShotsTaken = mResumeShots;
        mResumeShots = 0;
        mBest = -1.0f;
        mContestStage = 0;
        // Before the first shot the strip already says how many there are: "Shots: 0 of 3" and no best.
        gGolfHud->ShowCtpShots(mBest, mShotsTaken, mTries);
        PlaceCourseFlags(false);
        gGolfHud->ShowBallCarry(0.0f);
        if (mPlayerName.IsEmpty())
        {
            // Until someone signs in nobody plays: the player's panel, which still told the last contest's last
            // try ("Strokes: 1" after three shots), goes as on the first entry.
            gGolfHud->ShowPlayerFrame(false, true);
            gGolfHud->ShowSignIn(true, mTeeColour);
            // The club panel beside the sign-in shows the club the contest starts with, not an empty name;
            // the tee-up chooses again for the tee the player signs in on.
            SelectClubForDistance(-1, false, true);
            SetStep(CTPSTEP_SIGN_IN);
        }
        else
        {
            if (player)
                player->name = mPlayerName;
            gGolfHud->ShowPlayerFrame(true, true);
            gGolfLogicSettings.DefaultHandRight = gGolfHud->IsRightHandChecked();
            SetStep(CTPSTEP_TEE_UP);
        }
        gGolfHud->SetShotPhase(2);
        if (mPendingReplay == 1)
        {
            mInputBlocked = true;
            gGolfHud->ShowMessage("Replaying your stroke", 0);
        }
        break;
    case CTPSTEP_SIGN_IN:
        break;
    case CTPSTEP_TEE_UP:
        if (!gCourseGameTerrain.firstZoneReady() || !mBall)
            break;
        mBall->SetState(PLAYERBALL_IDLE);
        ClearTrace();
        if (player)
        {
            player->strokes = 0;
            player->holeShots = 0;
        }
        PlaceBallForShot();
        // The replayed stroke leaves in the direction it was struck, not the one the tee placement aims.
        if (mPendingReplay == 1)
            mBall->SetAimDirection(DirectionFromHeadingDegrees(mPendingAim));
        mTeedAt = mBall->GetPosition();
        gShotCamera.SetBall(mBall);
        gShotCamera.SetMode(1, 1);
        PlaceCourseFlags(false);
        gGolfHud->ShowBallCarry(0.0f);
        gMinimap->mOn = mClosest;
        gMinimap->Update(0.0f, false, mTeedAt, HeadingDegrees(mBall->GetAimDirection()), true);
        if (mShotsTaken == 0)
            SelectClubForDistance(-1, false, true);
        else
            CycleClub(0, true);
        RecordShotSnapshot(false);
        SetStep(CTPSTEP_WAIT_SHOT);
        break;
    case CTPSTEP_WAIT_SHOT:
        gGolfHud->ShowLengthInfo(mClosest);
        gGolfHud->mFlagInfo = mClosest;
        if (mPendingReplay == 1)
        {
            SetStep(CTPSTEP_REPLAY);
            break;
        }
        TakeShot(true, false);
        if (mBall && mBall->GetState() == PLAYERBALL_FLYING)
        {
            SetStep(CTPSTEP_FLIGHT);
            if (!(gGolfLogicSettings.CamModeFollow && gGolfLogicSettings.CamModeHybrid))
                gShotCamera.SetMode(3, 0);
            gGolfHud->mFlagInfo = false;
            // The replayed stroke was opened online before; only a new stroke is reported.
            if (mPendingReplay == 2)
                mPendingReplay = 0;
            else
                ReportStroke(true);
        }
        break;
    case CTPSTEP_REPLAY:
        if (mStepTimer > 3.0f)
        {
            RequeuePendingShot();
            mPendingReplay = 2;
            mInputBlocked = false;
            gGolfHud->ShowMessage(nullptr, 0);
            SetStep(CTPSTEP_WAIT_SHOT);
        }
        break;
    case CTPSTEP_FLIGHT:
    {
        TakeShot(true, false);
        if (!mBall)
            break;
        const int state = mBall->GetState();
        if (state == PLAYERBALL_FLYING || state == PLAYERBALL_IN_PLAY)
        {
            FlightCamera();
            gGolfHud->ShowLengthInfo(mClosest);
        }
        if (state == PLAYERBALL_AT_REST)
            SetStep(CTPSTEP_RESULT);
        else if (state == PLAYERBALL_IN_WATER)
        {
            SetStep(CTPSTEP_RESULT);
            gGolfHud->ShowMessage("$$Water", 0);
        }
        if (mBall->GetCarry() != 0.0f)
            gGolfHud->ShowBallCarry(mBall->GetCarry());
        break;
    }
    case CTPSTEP_RESULT:
        Result();
        break;
    case CTPSTEP_PAUSE:
        if (!mLastInWater)
            mResultMessage.Follow();
        if (mStepTimer > 2.0f)
        {
            if (gGolfLogicSettings.ShowShotData != 0)
                gGolfHud->mShotDataShown = true;
            SetStep(CTPSTEP_REVIEW);
        }
        break;
    case CTPSTEP_REVIEW:
    {
        if (!mLastInWater)
            mResultMessage.Follow();
        const int show = gGolfLogicSettings.ShowShotData;
        if (mPanelDismissed || (show == 1 && mStepTimer > 5.0f) || (show == 2 && mStepTimer > 10.0f) || show == 0 ||
            mInputBlocked)
            EndReview();
        break;
    }
    case CTPSTEP_CONTEST_RESULT:
        ContestResult();
        break;
    default:
        break;
    }
    mStepTimer += GetElapsed();
}

ShotIntake CGolfLogicCTP::GetShotIntake(ShotRefusal& reason) const
{
    switch (mStep)
    {
    case CTPSTEP_SIGN_IN:
        reason = SHOTREFUSED_SIGN_IN;
        return SHOT_REFUSED;
    case CTPSTEP_FLIGHT:
        reason = SHOTREFUSED_IN_PLAY;
        return SHOT_REFUSED;
    case CTPSTEP_CONTEST_RESULT:
    case CTPSTEP_IDLE:
        reason = SHOTREFUSED_RESULTS;
        return SHOT_REFUSED;
    default:
        // One player tees up again and again: a shot while the last one is measured and shown is the next
        // try, played from the tee once the ball is back there (or refused, should the contest end first).
        return SHOT_TAKEN;
    }
}

void CGolfLogicCTP::Result()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!mBall)
        return;
    mLastInWater = mBall->GetState() == PLAYERBALL_IN_WATER;
    // The offset from the aim line for the shot-data panel and the ball-flight program, as after every shot
    // of the other modes (none for a ball in the water).
    ReportEndOfShotOffset();
    if (mLastInWater)
    {
        SetStep(CTPSTEP_PAUSE);
        RecordShotSnapshot(true);
        if (player)
        {
            ++player->strokes;
            player->strokeReason = STROKE_REASON_WATER;
        }
        ReportStroke(false);
        return;
    }
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    gGolfHud->ShowTotalDistance(Distance(mTeedAt, live), mBall->GetCarry(),
                                Distance(live, gCourse.mHoles[mHole - 1].pin));
    // The player's panel gives the distance where the ball came to rest, as the result below does (its last
    // value was the one of the last frame the ball moved).
    gGolfHud->ShowLengthInfo(mClosest);
    // The stroke opened at launch is closed here as after a water shot, so no stroke stays pending online.
    ReportStroke(false);
    SetStep(CTPSTEP_PAUSE);
    const float value = MeasureShot();
    // As the player's panel gives the way to the pin where the ball came to rest.
    mResultMessage.Show("", value, !mClosest, mBall->GetLieKind() == SURFACE_GREEN);
    OfferResult(value);
}

void CGolfLogicCTP::EndReview()
{
    gGolfHud->mShotDataShown = false;
    ++mShotsTaken;
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (player)
    {
        player->strokes = 0;
        player->holeShots = 0;
        // A water shot's outcome must not be reported again with the next stroke.
        player->strokeReason = STROKE_REASON_NONE;
    }
    if (mLastInWater)
        gGolfHud->AddResultLine("No result");
    // The strip counts a shot into the water too; its best stays what it was ("-" while there is none).
    gGolfHud->ShowCtpShots(mBest, mShotsTaken, mTries);
    gGolfHud->ShowMessage("", 0);
    if (mShotsTaken < mTries)
    {
        SetStep(CTPSTEP_TEE_UP);
        return;
    }
    // A contest without a result enters nothing.
    if (mBest != -1.0f)
    {
        const char* name = player ? player->name.GetBuffer() : "";
        float rankValue = -1.0f, lastValue = -1.0f;
        const int place = GetTopListRank(mBest, rankValue, lastValue);
        SubmitToTopList(name, mBest, false, false);
        SubmitToTopList(name, mBest, true, false);
        // Today's entry also goes to the service, with its place (first on an empty list).
        if (place >= 0 && name[0])
            PostResultLine(name, place == 0 ? 1 : place, mBest);
    }
    SetStep(CTPSTEP_CONTEST_RESULT);
}

void CGolfLogicCTP::ContestResult()
{
    const bool none = mBest == -1.0f;
    if (none && mContestStage == 0)
    {
        gGolfHud->ShowMessage("Sorry, no results", 0);
        mContestStage = 2;
    }
    else if (!none && mContestStage == 0)
    {
        // The caption with its value from the start: a caption alone would read as a result with none.
        // Spelled as the result after each shot, the strip and the top lists spell it.
        mResultMessage.Show("Best result:", mBest, !mClosest, false);
        mContestStage = 2;
    }
    else if (!none)
        mResultMessage.Follow();
    if (mStepTimer > (none ? 3.0f : 8.0f))
    {
        SetStep(CTPSTEP_NEW);
        gGolfHud->ShowMessage("", 0);
        gGolfHud->ResetCtpShots();
        ClearTrace();
    }
}
