// The course round's set-up: Init and Exit, the setup's XML text (the players, their tees, the holes, the
// gimme, the pins and the round's kind) and a saved round resumed. Apart from the step machine
// (CourseGame.cpp) because it reads what the menus, the saved game and the online lobby hand over, and
// trusts none of it.

#include "game/golf/play/CourseGame.h"
#include "game/golf/play/CourseGameInternal.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/FlagMarker.h"
#include "game/golf/course/RingDecal.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/ShotCamera.h"

#include "engine/landscape/ZoneManager.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace CourseGameInternal;

namespace
{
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

int OnlineHoleId(int hole)
{
    return hole >= 1 && hole <= kCourseHoles ? gCourse.mHoles[hole - 1].OnlineId : 0;
}

void SetHolePlayed(int hole, bool played, int onlineId)
{
    gCourse.mHoles[hole - 1].Played = played ? 1 : 0;
    gCourse.mHoles[hole - 1].OnlineId = onlineId;
}

// The strokes a match gives a player who can no longer halve the hole (the card shows an "X").
constexpr int kMatchHoleLostStrokes = 98;

// A match's holes as they were decided. The strokes read back (1..10) no longer tell a hole lost by a pick-up
// (99) or the match's mark (98) from one played in ten or more; the saved result of the hole does: where the
// strokes read would halve or turn a hole the file says was won, or give its loser ten, the loser keeps the
// match's mark of a hole lost (the card's "X").
void KeepMatchResults(const SavedGame& saved, int hole)
{
    if (saved.players.Count() < 2 || gPlayerRoster.mPlayers.Count() < 2)
        return;
    const SavedGamePlayer& a = saved.players[0];
    const SavedGamePlayer& b = saved.players[1];
    for (int k = 0; k < hole - 1 && k < kSavedGameHoles; ++k)
    {
        const int result = a.holeScores[k];
        if (!saved.played[k] || (result != 1 && result != -1) || b.holeScores[k] != -result)
            continue;
        // The loser's 10 is the reader's for any count past ten, the match's mark among them, whatever the
        // winner's strokes: a hole lost keeps its mark.
        const SavedGamePlayer& loser = result > 0 ? b : a;
        const int read = a.strokes[k] < b.strokes[k] ? 1 : a.strokes[k] > b.strokes[k] ? -1 : 0;
        if (read != result || loser.strokes[k] == 10)
            gPlayerRoster.mPlayers[result > 0 ? 1 : 0].holeStrokes[k] = kMatchHoleLostStrokes;
    }
}

// The hole's newest shot as the saved round keeps it: the snapshot it was struck from goes back into the log,
// before the one the resumed turn records, as the round had it. Without it (a file written before the round
// kept it, or at a hole's first turn) the shot played before the resume stands.
void RestoreShotBefore(const SavedGame& saved, int hole)
{
    if (!saved.before.IsKept(saved.players.Count()) || saved.players.Count() != gPlayerRoster.mPlayers.Count())
        return;
    ShotSnapshot before;
    saved.before.Restore(before, hole, OnlineHoleId(hole));
    gPlayerRoster.mSnapshots.Add(before);
}
}  // namespace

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

    TeeUpBallsWithoutLie();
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

void CGolfLogicCourseGame::TeeUpBallsWithoutLie()
{
    // A player without a stroke on the hole has his ball on his tee, not where the round has not put it yet (the
    // course's origin of a ball just made); one whose lie the resume could not read, too.
    Zek::TArray<bool> teed;
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
    {
        const CGolfPlayer& player = gPlayerRoster.mPlayers[i];
        teed.Add(!player.dropped && !player.holeDone && player.strokes == 0);
    }
    for (int i = 0; i < mTeedOnResume.Count(); ++i)
        if (mTeedOnResume[i] >= 0 && mTeedOnResume[i] < teed.Count())
            teed[mTeedOnResume[i]] = true;
    mTeedOnResume.Clear();
    for (int i = 0; i < teed.Count(); ++i)
    {
        CGolfPlayer& player = gPlayerRoster.mPlayers[i];
        Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
        if (teed[i] && player.ball && gCourse.GetTeeAndPin(mHole, &tee, player.tee, &aim, &pin))
            player.ball->SetLiePosition(tee);
    }
}

void CGolfLogicCourseGame::Setup(const char* setup, bool resume)
{
    mCourseInfoRead = false;
    mResumedHole = 0;
    mTeedOnResume.Clear();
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
            // Beyond any course a position only says that the player holed out (below); it is no lie. Without
            // one the game can read, his ball waits on his tee.
            Zek::Vector3 pos(0.0f, 0.0f, 0.0f);
            const bool placed =
                SavedGame_ReadPosition(*r, "pos", FLT_MAX, "the ball is put on the player's tee of the hole", pos);
            if (player.ball && placed && Landscape_IsCoursePosition(pos))
                player.ball->SetLiePosition(pos);
            else if (!placed)
                mTeedOnResume.Add(n);
            // The shots the service counts on the hole: those a mulligan could concern.
            player.holeShots = player.reportedStrokes;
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
                player.holeShots = 0;
                ++mHole;
                mResumed = false;
            }
        }
        ++n;
    }
    // The service hands over where the hole stands, not how it stood before its last shot.
    if (mResumed)
        mResumedHole = mHole;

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
    if (saved.hasMasterDrag)
        gMasterDrag = saved.masterDrag;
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
    // strokes each saved are his share of the side's. A file that does not name the side's strokes (written
    // before the round kept them) has them as the sum of the shares.
    const bool scramble = gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE;
    int sideStrokes = saved.sideStrokes;
    if (sideStrokes < 0)
    {
        sideStrokes = 0;
        for (int i = 0; i < saved.players.Count(); ++i)
            sideStrokes += saved.players[i].shots;
    }
    if (scramble && saved.players.Count() > 0)
    {
        gPlayerRoster.mScramble.ball = PlayerBall_New();
        if (saved.players[0].placed)
            gPlayerRoster.mScramble.ball->SetLiePosition(saved.players[0].pos);
        else
            mTeedOnResume.Add(0);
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
        player.holeShots = s.holeShots;
        player.ball = scramble ? gPlayerRoster.mScramble.ball : PlayerBall_New();
        if (!scramble && s.placed)
            player.ball->SetLiePosition(s.pos);
        else if (!scramble)
            mTeedOnResume.Add(i);
        if (s.inHole)
            player.ball->SetVisible(false);
        // A hole the round leaves out has no strokes, as it had none before the round was saved.
        for (int k = 0; k < 18; ++k)
            player.holeStrokes[k] = k < mHole - 1 && saved.played[k] ? s.strokes[k] : 0;
        gPlayerRoster.mTeeOrder.Add(saved.teeOrder.Count() == saved.players.Count() ? saved.teeOrder[i] : i);
        strokes.Add(s.shots);
    }
    if (!scramble && gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_MATCH)
        KeepMatchResults(saved, mHole);
    gPlayerOrderCounter = saved.counter;
    RestoreShotBefore(saved, mHole);
    mResumedHole = mHole;
    if (gPlayerRoster.mPlayers.Count() > 0)
    {
        for (int k = 0; k < 18; ++k)
            gPlayerRoster.mScramble.holeStrokes[k] = gPlayerRoster.mPlayers[0].holeStrokes[k];
        // The hitter the file names, or for a file without one, the one its shares give.
        gScrambleHitter = saved.hitter >= 0 && saved.hitter < strokes.Count()
                              ? saved.hitter
                              : SavedGame_ScrambleHitter(&strokes[0], strokes.Count());
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
        mBall = gPlayerRoster.mPlayers[0].ball;
    }
    if (gGolfGameMode)
        gGolfGameMode->UpdateHoleScores();
    mResumed = true;
    // A round saved once every player had finished the hole (its last ball holed, the next hole's first turn
    // not saved yet) goes on as the round did: that hole ends, its strokes on the card, and the next begins.
    // Left on it, the hole would wait for a shot nobody has to play.
    bool finished = gPlayerRoster.mPlayers.Count() > 0;
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        finished = finished && gPlayerRoster.mPlayers[i].holeDone;
    if (finished)
        EndHoleCheck();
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
