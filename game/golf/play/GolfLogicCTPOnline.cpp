#include "game/golf/play/GolfLogicCTPOnline.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/FlagMarker.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogicCTP.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ShotData.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

CConsoleVar ctponline_SetUUID("ctponline_SetUUID", -1, 1, -1);

namespace
{
// Counts of shots from here on are never taken for the smallest (a record that stands out of the turns).
constexpr int kShotCountCeiling = 100;

bool Is(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

float Distance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    return (b - a).Length();
}

}  // namespace

OnlinePlayerId gLocalPlayerId;

void OnlinePlayerId::NewLocalSession(const Zek::CStr& gameId)
{
    gameid = gameId;
    uuid = GetTimeStamp(TIMESTAMP_NO_TIME);
    name = GetTimeStamp(TIMESTAMP_COLON);
}

CGolfLogicCTPOnline::CGolfLogicCTPOnline() = default;

CGolfLogicCTPOnline::~CGolfLogicCTPOnline() = default;

void CGolfLogicCTPOnline::Setup(const char* setup)
{
    Zek::CXmlDocument doc;
    const CtpSetup read = Ctp_ReadSetup(*this, setup, "Closest to the pin online", doc);
    const Zek::CXmlNode& in = *read.info;
    mCourseText = read.course;
    mTeeColour = read.tee;
    mTries = std::clamp(in.GetAttributeInt("tries", 3), CGolfLogicCTP::kMinTries, CGolfLogicCTP::kMaxTries);
    if (Is(in.GetAttribute("special", ""), "vevede"))
        gGolfHud->mEvent = true;

    mPlayers.Clear();
    mRound = -1;
    const Zek::CXmlNode* players = read.root ? read.root->FindElement("players") : nullptr;
    int leftOut = 0;
    for (const Zek::CXmlNode* p = players ? players->GetFirstChild() : nullptr; p; p = p->GetNext())
    {
        if (p->GetKind() != Zek::XML_ELEMENT)
            continue;
        if (mPlayers.Count() >= kMaxGamePlayers)
        {
            ++leftOut;
            continue;
        }
        OnlinePlayerId& record = mPlayers[mPlayers.Add(OnlinePlayerId())];
        record.name = Player_BoundName(p->GetAttribute("name", ""));
        record.uuid = p->GetAttribute("uuid", "");
        record.gameid = p->GetAttribute("gameid", "");
        record.shotsTaken = std::max(p->GetAttributeInt("resume_shots", 0), 0);
        record.best = SavedGame_ReadFinite(*p, "resume_distance", OnlinePlayerId::kNoResult);
        if (!record.HasResult())
            record.best = OnlinePlayerId::kNoResult;
        if (mRound == -1 || record.shotsTaken < mRound)
            mRound = record.shotsTaken;
    }
    if (leftOut > 0)
        gLog.Warning("The game set-up names %d players: %d play, %d are left out", mPlayers.Count() + leftOut,
                     mPlayers.Count(), leftOut);
    if (mPlayers.Count() == 0)
        gLog.Warning("Closest to the pin online: the setup names no players");

    const Zek::CXmlNode* pending = read.root ? read.root->FindElement("pending") : nullptr;
    if (pending && mBall)
    {
        mPendingAim = Ctp_ReadPendingStroke(*this, *pending);
        mPendingStrokeId = pending->GetAttributeInt("id", 0);
        if (read.player)
            read.player->pendingStrokeId = mPendingStrokeId;
    }

    mListKey = Ctp_TopListKey(mCourseText.GetBuffer(), mHole);
    LoadTopList("ctp", mListKey.GetBuffer(), false);
    LoadTopList("ctp", mListKey.GetBuffer(), true);
    gGolfHud->mFlagInfo = false;
    gGolfHud->ShowCtpShotsLeft(1);
    gGolfHud->ResetCtpShots();
}

void CGolfLogicCTPOnline::Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool)
{
    gCourse.mPinSeed = 0;
    CGolfLogic::Init(courseFile, ballComponent, gameGui, setup, false);
    Setup(setup);
    if (mBall)
        mBall->SetLiePosition(gCourse.mHoles[mHole - 1].tees[TEE_YELLOW]);
    gShotCamera.SetBall(mBall);
    // Feet whenever the player reads yards, also after the unit changes in the contest.
    gDistanceInFeet = true;
    SetStep(CTPOSTEP_START);
    gGolfHud->SetMode(3);
    gGolfHud->SetCtpFlag(true);
    gMinimap->Init(gameGui, "MapFrame");
    gGolfHud->ShowTeeSurface();
    mFlagMarker = FlagMarker::Create();
    gScene.AddEntity(mFlagMarker);
    SetPuttingMode(false);
}

void CGolfLogicCTPOnline::Exit()
{
    // Before the contest goes: a stroke it began at the service is finished there.
    FinishStrokeOnLeaving();
    if (mFlagMarker)
    {
        gScene.RemoveEntity(mFlagMarker);
        mFlagMarker->Delete();
        mFlagMarker = nullptr;
    }
    delete mPendingShot;
    mPendingShot = nullptr;
    // The base clears the roster with the balls and releases the course's pins and sounds.
    CGolfLogic::Exit();
    mBall = nullptr;
    mPlayers.Clear();
    mCurrent = -1;
}

void CGolfLogicCTPOnline::ClearTrace()
{
    if (mBall && mBall->GetGolfBall())
        mBall->GetGolfBall()->ResetPath();
}

float CGolfLogicCTPOnline::MeasureShot() const
{
    if (!mBall)
        return 0.0f;
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    return Distance(live, gCourse.mHoles[mHole - 1].pin);
}

void CGolfLogicCTPOnline::ShowPlayerInWebHud(const OnlinePlayerId& record)
{
    // The uuid comes from the set-up, which the online lobby fills from the service: it goes into the
    // page as a string literal, never as script.
    Zek::CStr call;
    call.Format("window.showPlayerInHUD(%s)", WebGui_JsString(record.uuid.GetBuffer()).GetBuffer());
    gWebGui->QueueJsCall(call.GetBuffer());
}

void CGolfLogicCTPOnline::CheckConsoleUuid()
{
    const int index = ctponline_SetUUID.GetInt();
    if (index == -1)
        return;
    ctponline_SetUUID.SetInt(-1);
    if (index < 0 || index >= mPlayers.Count())
    {
        gLog.Warning("ctponline_SetUUID: no player %d (the game has %d)", index, mPlayers.Count());
        return;
    }
    ShowPlayerInWebHud(mPlayers[index]);
}

bool CGolfLogicCTPOnline::SelectNextPlayer()
{
    int fewest = kShotCountCeiling;
    for (int i = 0; i < mPlayers.Count(); ++i)
        fewest = std::min(fewest, mPlayers[i].shotsTaken);
    Zek::TArray<int> candidates;
    for (int i = 0; i < mPlayers.Count(); ++i)
        if (mPlayers[i].shotsTaken == fewest)
            candidates.Add(i);
    if (candidates.Count() == 0)
        return false;
    if (candidates.Count() > 1 && fewest != 0)
    {
        // Equal bests keep the setup order.
        std::stable_sort(&candidates[0], &candidates[0] + candidates.Count(),
                         [this](int a, int b) { return mPlayers[a].best < mPlayers[b].best; });
    }
    mCurrent = candidates[0];
    const OnlinePlayerId& record = mPlayers[mCurrent];

    // The roster holds the same players in the same order; the uuid decides where they differ. Players
    // without a uuid (or sharing one) keep their own place.
    CGolfPlayer* chosen = nullptr;
    if (mCurrent < gPlayerRoster.mPlayers.Count() && gPlayerRoster.mPlayers[mCurrent].uuid == record.uuid)
        chosen = &gPlayerRoster.mPlayers[mCurrent];
    for (int i = 0; i < gPlayerRoster.mPlayers.Count() && !chosen; ++i)
        if (gPlayerRoster.mPlayers[i].uuid == record.uuid)
            chosen = &gPlayerRoster.mPlayers[i];
    if (!chosen && mCurrent < gPlayerRoster.mPlayers.Count())
        chosen = &gPlayerRoster.mPlayers[mCurrent];
    if (chosen)
    {
        gPlayerRoster.SetCurrentPlayer(chosen);
        mBall = chosen->ball;
        // Everybody plays the contest from its tee.
        chosen->tee = mTeeColour;
        // The resumed stroke belongs to the player whose turn was interrupted: the one on turn again now.
        if (mPendingReplay == 1 && mPendingStrokeId != -1)
            chosen->pendingStrokeId = mPendingStrokeId;
    }

    ShowPlayerInWebHud(record);
    gGolfHud->UpdateCurrentScore(false);
    return true;
}

void CGolfLogicCTPOnline::Update(float dt)
{
    CGolfLogic::Update(dt);
    GameStep(dt);
    mPanelDismissed = false;
    CheckConsoleUuid();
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
    SettleShots();
}

ShotIntake CGolfLogicCTPOnline::GetShotIntake(ShotRefusal& reason) const
{
    switch (mStep)
    {
    case CTPOSTEP_FLIGHT:
        reason = SHOTREFUSED_IN_PLAY;
        return SHOT_REFUSED;
    case CTPOSTEP_RESULT:
    case CTPOSTEP_PAUSE:
    case CTPOSTEP_REVIEW:
        // The players take turns: a shot now could only be played in the next player's turn.
        reason = SHOTREFUSED_SCORING;
        return SHOT_REFUSED;
    case CTPOSTEP_FINAL:
    case CTPOSTEP_IDLE:
        reason = SHOTREFUSED_ROUND_OVER;
        return SHOT_REFUSED;
    default:
        return SHOT_TAKEN;
    }
}

void CGolfLogicCTPOnline::OnGuiEvent(const char* name, int type)
{
    if (!name)
        return;
    if (mInputBlocked)
    {
        // Only the online error's button counts: the game leaves for the main menu, offline.
        if (type == Zek::GUI_EVENT_CLICK && Is(name, "ButtonErrorOk"))
        {
            gGolfOnline->LogOut();
            mExitRequested = true;
        }
        return;
    }
    CGolfLogic::OnGuiEvent(name, type);
    // Full power from the press on: a click let go within one slow frame is no weaker.
    if (type == Zek::GUI_EVENT_PRESS && Is(name, "HitButton"))
    {
        mHitHeld = true;
        mHitPower = 1.0f;
    }
    else if (type == Zek::GUI_EVENT_CLICK && Is(name, "HitButton") && mHitHeld)
    {
        mHitHeld = false;
        HitFromClick(gGolfHud->FindFrame(name), mHitPower);
        mHitPower = 0.0f;
    }
}

bool CGolfLogicCTPOnline::OnInput(const InputEvent& event)
{
    CGolfLogic::OnInput(event);
    return true;
}

void CGolfLogicCTPOnline::DrawHud()
{
    gGolfHud->DrawPlayerInfo();
}

void CGolfLogicCTPOnline::FlightCamera()
{
    const GolfLogicSettings& s = gGolfLogicSettings;
    if (s.CamModeFollow && !s.CamModeHybrid)
        gShotCamera.SetMode(0, 0);
    else if (s.CamModeHybrid && mStepTimer > 1.0f)
        gShotCamera.SetMode(0, 2);
    else
        gShotCamera.SetMode(3, 0);
}

void CGolfLogicCTPOnline::GameStep(float)
{
    switch (mStep)
    {
    case CTPOSTEP_START:
        if (mPlayers.Count() == 0)
        {
            // Nobody to take a turn: the game waits for the player to leave.
            gLog.Warning("Closest to the pin online: no players, no turn starts");
            SetStep(CTPOSTEP_IDLE);
            break;
        }
        if (!PlaceBallForShot() || gCourseGameTerrain.loadProgress() < 1.0f)
            break;
        SetStep(CTPOSTEP_NEXT_TURN);
        PlaceCourseFlags(false);
        gGolfHud->ShowBallCarry(0.0f);
        gGolfLogicSettings.DefaultHandRight = gGolfHud->IsRightHandChecked();
        mCurrent = 0;
        gGolfHud->SetShotPhase(2);
        if (mPendingReplay == 1)
        {
            mInputBlocked = true;
            gGolfHud->ShowMessage("Replaying your stroke", 0);
        }
        break;
    case CTPOSTEP_NEXT_TURN:
        if (gCourseGameTerrain.firstZoneReady() && mStepTimer > 3.0f)
            TeeUp();
        break;
    case CTPOSTEP_ANNOUNCE:
        Announce();
        break;
    case CTPOSTEP_ANNOUNCE_PAUSE:
        if (mStepTimer > 3.0f)
        {
            gGolfHud->ShowMessage("", 0);
            SetStep(CTPOSTEP_WAIT_SHOT);
            mMessageCleared = false;
        }
        break;
    case CTPOSTEP_WAIT_SHOT:
        WaitForShot();
        break;
    case CTPOSTEP_REPLAY:
        if (mStepTimer > 3.0f)
        {
            RequeuePendingShot();
            mPendingReplay = 2;
            mInputBlocked = false;
            gGolfHud->ShowMessage(nullptr, 0);
            SetStep(CTPOSTEP_WAIT_SHOT);
            mMessageCleared = true;
        }
        break;
    case CTPOSTEP_FLIGHT:
        Flight();
        break;
    case CTPOSTEP_RESULT:
        Result();
        break;
    case CTPOSTEP_PAUSE:
        if (!mLastInWater)
            mResultMessage.Follow();
        if (mStepTimer > 2.0f)
        {
            if (gGolfLogicSettings.ShowShotData != 0)
                gGolfHud->mShotDataShown = true;
            SetStep(CTPOSTEP_REVIEW);
        }
        break;
    case CTPOSTEP_REVIEW:
    {
        if (!mLastInWater)
            mResultMessage.Follow();
        const int show = gGolfLogicSettings.ShowShotData;
        if (mPanelDismissed || (show == 1 && mStepTimer > 5.0f) || (show == 2 && mStepTimer > 10.0f) || show == 0 ||
            mInputBlocked)
            EndReview();
        break;
    }
    case CTPOSTEP_FINAL:
        Final();
        break;
    default:
        break;
    }
    mStepTimer += GetElapsed();
}

void CGolfLogicCTPOnline::TeeUp()
{
    if (!SelectNextPlayer())
    {
        gLog.Warning("Closest to the pin online: no player can take a turn");
        SetStep(CTPOSTEP_IDLE);
        return;
    }
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (mBall)
    {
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
        gMinimap->mOn = true;
        gMinimap->Update(0.0f, false, mTeedAt, HeadingDegrees(mBall->GetAimDirection()), true);
    }
    PlaceCourseFlags(false);
    gGolfHud->ShowBallCarry(0.0f);
    SelectClubForDistance(-1, false, true);
    // The strip shows the player on turn: their shots so far and their best ("-" while there is none).
    if (const OnlinePlayerId* record = GetCurrentRecord())
        gGolfHud->ShowCtpShots(record->HasResult() ? record->best : kUnknownValue, record->shotsTaken, mTries);
    RecordShotSnapshot(false);
    mStage = 0;
    SetStep(CTPOSTEP_ANNOUNCE);
}

void CGolfLogicCTPOnline::Announce()
{
    if (mRoundBanner)
    {
        if (mStepTimer < 5.0f)
        {
            if (mStage == 0)
            {
                char text[32];
                std::snprintf(text, sizeof(text), "Round %d", mRound + 1);
                gGolfHud->ShowMessage(text, 0);
                mStage = 1;
            }
        }
        else if (mStepTimer < 6.0f)
        {
            if (mStage < 2)
            {
                gGolfHud->ShowMessage("", 0);
                mStage = 2;
            }
        }
        else
            mRoundBanner = false;
        return;
    }
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    char text[160];
    std::snprintf(text, sizeof(text), "Next up: %s", player ? player->name.GetBuffer() : "");
    gGolfHud->ShowMessage(text, 0);
    SetStep(CTPOSTEP_ANNOUNCE_PAUSE);
}

void CGolfLogicCTPOnline::WaitForShot()
{
    gGolfHud->ShowLengthInfo(true);
    gGolfHud->mFlagInfo = true;
    if (mStepTimer > 3.0f && !mMessageCleared)
    {
        gGolfHud->ShowMessage("", 0);
        mMessageCleared = true;
    }
    if (mPendingReplay == 1)
    {
        SetStep(CTPOSTEP_REPLAY);
        return;
    }
    TakeShot(true, false);
    if (!mBall || mBall->GetState() != PLAYERBALL_FLYING)
        return;
    SetStep(CTPOSTEP_FLIGHT);
    if (!(gGolfLogicSettings.CamModeFollow && gGolfLogicSettings.CamModeHybrid))
        gShotCamera.SetMode(3, 0);
    gGolfHud->mFlagInfo = false;
    // The replayed stroke was opened online before; only a new stroke is reported.
    if (mPendingReplay == 2)
        mPendingReplay = 0;
    else
        ReportStroke(true);
    gGolfHud->ShowMessage("", 0);
}

void CGolfLogicCTPOnline::Flight()
{
    TakeShot(true, false);
    if (!mBall)
        return;
    const int state = mBall->GetState();
    if (state == PLAYERBALL_FLYING || state == PLAYERBALL_IN_PLAY)
    {
        FlightCamera();
        gGolfHud->ShowLengthInfo(true);
    }
    if (state == PLAYERBALL_AT_REST)
        SetStep(CTPOSTEP_RESULT);
    else if (state == PLAYERBALL_IN_WATER)
    {
        SetStep(CTPOSTEP_RESULT);
        gGolfHud->ShowMessage("$$Water", 0);
    }
    if (mBall->GetCarry() != 0.0f)
        gGolfHud->ShowBallCarry(mBall->GetCarry());
}

void CGolfLogicCTPOnline::Result()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    OnlinePlayerId* record = GetCurrentRecord();
    if (!mBall)
        return;
    // The player's last try completes the hole in the online report.
    if (player && record)
        player->holeDone = record->shotsTaken + 1 >= mTries ? 1 : 0;
    mLastInWater = mBall->GetState() == PLAYERBALL_IN_WATER;
    // The offset from the aim line for the shot-data panel and the ball-flight program, as after every shot
    // of the other modes (none for a ball in the water).
    ReportEndOfShotOffset();
    // The stroke report of this mode sends the HUD's total distance as the distance to the hole.
    const float value = MeasureShot();
    gGolfHud->mTotalDistance = value;
    if (mLastInWater)
    {
        SetStep(CTPOSTEP_PAUSE);
        // The snapshot keeps the lie before the stroke (the tee) and the outcome that ended it.
        if (player)
            player->strokeReason = STROKE_REASON_WATER;
        RecordShotSnapshot(false);
        if (player)
            ++player->strokes;
        ReportStroke(false);
        return;
    }
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    gGolfHud->ShowTotalDistance(Distance(mTeedAt, live), mBall->GetCarry(), value);
    // The player's panel gives the distance where the ball came to rest, as the result does.
    gGolfHud->ShowLengthInfo(true);
    SetStep(CTPOSTEP_PAUSE);
    // As the player's panel gives the way to the pin where the ball came to rest.
    mResultMessage.Show("", value, false, mBall->GetLieKind() == SURFACE_GREEN);
    if (record && (!record->HasResult() || value < record->best))
        record->best = value;
    RecordShotSnapshot(false);
    ReportStroke(false);
}

void CGolfLogicCTPOnline::EndReview()
{
    gGolfHud->mShotDataShown = false;
    OnlinePlayerId* record = GetCurrentRecord();
    if (record)
        ++record->shotsTaken;
    if (CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer())
    {
        player->strokes = 0;
        player->holeShots = 0;
        player->strokeReason = STROKE_REASON_NONE;
    }
    if (mLastInWater)
        gGolfHud->AddResultLine("No result");
    // The strip counts a shot into the water too; a player without a result shows none ("-").
    if (record)
        gGolfHud->ShowCtpShots(record->HasResult() ? record->best : kUnknownValue, record->shotsTaken, mTries);
    gGolfHud->ShowMessage("", 0);

    bool allDone = true;
    bool roundDone = true;
    for (int i = 0; i < mPlayers.Count(); ++i)
    {
        allDone = allDone && mPlayers[i].shotsTaken >= mTries;
        roundDone = roundDone && mPlayers[i].shotsTaken > mRound;
    }
    if (allDone)
    {
        // A player without a measured shot enters nothing.
        for (int i = 0; i < mPlayers.Count(); ++i)
        {
            if (!mPlayers[i].HasResult())
                continue;
            const char* name = mPlayers[i].name.GetBuffer();
            float rankValue = -1.0f, lastValue = -1.0f;
            const int place = GetTopListRank(mPlayers[i].best, rankValue, lastValue);
            SubmitToTopList(name, mPlayers[i].best, false, false);
            SubmitToTopList(name, mPlayers[i].best, true, false);
            // Today's entry also goes to the service, with its place (first on an empty list).
            if (place >= 0 && name[0])
                PostResultLine(name, place == 0 ? 1 : place, mPlayers[i].best);
        }
        mStage = 0;
        SetStep(CTPOSTEP_FINAL);
        return;
    }
    if (roundDone)
    {
        ++mRound;
        mRoundBanner = true;
    }
    SetStep(CTPOSTEP_NEXT_TURN);
    ClearTrace();
}

void CGolfLogicCTPOnline::Final()
{
    const OnlinePlayerId* record = GetCurrentRecord();
    const bool none = !record || !record->HasResult();
    if (none && mStage == 0)
    {
        gGolfHud->ShowMessage("Sorry, no results", 0);
        mStage = 2;
    }
    else if (!none && mStage == 0)
    {
        // The caption with its value from the start: a caption alone would read as a result with none.
        // Spelled as the result after each shot, the strip and the top lists spell it.
        mResultMessage.Show("Best result:", record->best, false, false);
        mStage = 2;
    }
    else if (!none)
        mResultMessage.Follow();
    // The page reads the contest's strokes from the service once told the round is complete: every report
    // has the service's word first (the queue shows the player what it waits for).
    if (mStepTimer > (none ? 3.0f : 8.0f) && (!gGolfOnline->IsLoggedIn() || StrokeReports_IsSettled()))
    {
        mExitRequested = true;
        gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
        SetStep(CTPOSTEP_IDLE);
    }
}
