/*
 * Runs an arcade game of short closest-to-the-pin rounds, in which each player's best distance per
 * round is added to a total and the lowest total wins. Update measures how far the ball lies from
 * the target and then calls GameStep, a state machine on mStep that loads, signs in, gives each
 * player a turn, scores it and ends the game. The step passes from one method to the next through
 * SetStep, with ShotResult and EndShot doing the scoring between two shots. Names, totals and the
 * round number are globals, so they outlast one logic object.
 */
#include "game/golf/play/GolfLogicArcade.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/GreenGrid.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"

#include "engine/core/Localization.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/scene/Entity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Names and totals are parallel: index i in both belongs to the same player. Code that adds a name
// must add a total as well, as Setup and SignIn do.
Zek::TArray<Zek::CStr> gArcadePlayerNames;
Zek::TArray<float> gArcadeTotals;
// Counts rounds started: 0 before the first, raised in step 2. Steps 0 and 2 use it, before it is
// raised, as the index of the coming round's hole.
int gArcadeRound = 0;
int gArcadeShotsPerRound = 3;

namespace
{
bool Is(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// Distance on the ground plane; height is ignored. From (0,0,0) to (3,5,4) it gives 5.
float Horizontal(const Zek::Vector3& a, const Zek::Vector3& b)
{
    return std::hypot(b.x - a.x, b.z - a.z);
}

// A vector too short to have a usable direction gives the fallback instead of a division by almost
// zero, which matters when tee and target coincide.
Zek::Vector3 Unit(const Zek::Vector3& v, const Zek::Vector3& fallback)
{
    const float length = v.Length();
    return length > 1e-6f ? v * (1.0f / length) : fallback;
}

void ProviderParam(const char* name, const char* value)
{
    if (gDataProvider)
        gDataProvider->SetParam(Zek::CStr(name), Zek::CStr(value));
}

const char* ListSuffix(int kind)
{
    switch (kind)
    {
    case ARCADE_PUTTING:
        return "putting";
    case ARCADE_CHIPPING:
        return "chip";
    case ARCADE_PAR3:
        return "par3";
    case ARCADE_DRIVER:
        return "driver";
    default:
        return "";
    }
}

Zek::CStr Short(float metres)
{
    return FormatShortDistance(metres);
}
}  // namespace

// Fills the fields from the info element. With no text, a failed parse or no such element it
// returns early and leaves the fields as they were.
void ArcadeSetup::Read(const char* setup)
{
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = setup ? doc.Parse(Zek::CStrL(setup)) : nullptr;
    const Zek::CXmlNode* info = root ? root->FindElement("info") : nullptr;
    if (!info)
        return;
    course = info->GetAttribute("course", "coursename");
    hole = info->GetAttributeInt("hole", -1);
    holes[0] = info->GetAttributeInt("hole_1", -1);
    holes[1] = info->GetAttributeInt("hole_2", -1);
    holes[2] = info->GetAttributeInt("hole_3", -1);
    // A setup may name only the list of holes; the first of them then serves as the hole. With
    // hole absent and hole_1 = 4, hole becomes 4.
    if (hole == -1)
        hole = holes[0];
    mode = info->GetAttributeInt("mode", -1);
    par3Tee = info->GetAttribute("Par3tee", "");
    type = info->GetAttribute("type", "");
}

CGolfLogicArcade::CGolfLogicArcade() = default;

CGolfLogicArcade::~CGolfLogicArcade() = default;

// Total of the player whose turn it is. Step 4 raises mNextPlayer as it starts a turn, so the
// current player is one behind it: mNextPlayer = 2 means index 1. Before the first turn the clamp
// turns -1 into 0.
float& CGolfLogicArcade::CurrentTotal()
{
    const int i = std::clamp(mNextPlayer - 1, 0, gArcadeTotals.Count() - 1);
    return gArcadeTotals[i];
}

// Takes players, course, mode and holes from the setup text, and leaves mHole within
// 1..kCourseHoles so that later code can index mHoles[mHole - 1] of the course without a check.
void CGolfLogicArcade::Setup(const char* setup)
{
    gPlayerRoster.Load(setup ? setup : "");
    if (!gPlayerRoster.GetCurrentPlayer() && gPlayerRoster.mPlayers.Count() > 0)
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    mBall = player ? player->ball : nullptr;

    ArcadeSetup s;
    s.Read(setup);
    mCourseText = s.course;
    gCourse.LoadDisplayName(mCourseText.GetBuffer());
    mKind = s.mode;
    mNoun = mKind == ARCADE_PUTTING ? "Putt" : "Shot";
    mHoles.Clear();
    // Entries left out of the setup (-1) are skipped and the rest are clamped, so the list can be
    // shorter than the number of rounds; GameStep then repeats its last hole.
    for (int h : s.holes)
        if (h != -1)
            mHoles.Add(std::clamp(h, 1, kCourseHoles));
    if (s.hole >= 1 && s.hole <= kCourseHoles)
        mHole = s.hole;
    else
    {
        gLog.Warning("Arcade: no hole 1..18 in the setup (%d), playing hole 1", s.hole);
        mHole = 1;
    }
    // The arcade plays its own list of players; a game started without one plays the setup's players.
    if (gArcadePlayerNames.Count() == 0)
        for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        {
            gArcadePlayerNames.Add(gPlayerRoster.mPlayers[i].name);
            gArcadeTotals.Add(0.0f);
        }
    while (gArcadeTotals.Count() < gArcadePlayerNames.Count())
        gArcadeTotals.Add(0.0f);

    // Top lists are kept for a solo game only. The kind comes from the mode and the key from
    // course and hole, as in "arcade_chip" with "<course>_7", so each hole has lists of its own.
    if (PlayerCount() == 1)
    {
        Zek::CStrL kind("arcade_");
        kind += ListSuffix(mKind);
        char key[256];
        std::snprintf(key, sizeof(key), "%s_%d", mCourseText.GetBuffer(), mHole);
        LoadTopList(kind.GetBuffer(), key, false);
        LoadTopList(kind.GetBuffer(), key, true);
    }
    gGolfHud->mFlagInfo = false;
}

void CGolfLogicArcade::Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool)
{
    gCourse.mPinSeed = 0;
    CGolfLogic::Init(courseFile, ballComponent, gameGui, setup, false);
    mGameGui = gameGui;
    Setup(setup);
    // Needs Setup to have run, since that is where both mBall and a valid mHole come from.
    if (mBall)
        mBall->SetLiePosition(gCourse.mHoles[mHole - 1].tees[TEE_YELLOW]);
    gShotCamera.SetBall(mBall);
    gShotCamera.SetMode(1, 1);
    SetStep(0);
    gGolfHud->SetMode(5);
    gMinimap->Init(gameGui, "MapFrame");
    gGolfHud->ShowTeeSurface();
}

// mBall was taken from a roster player, so it is dropped together with the roster. The arcade
// names, totals and round are left alone here.
void CGolfLogicArcade::Exit()
{
    gPlayerRoster.Clear();
    gCourse.Unload();
    CGolfLogic::Exit();
    mBall = nullptr;
}

void CGolfLogicArcade::ClearTrace()
{
    if (mBall && mBall->GetGolfBall())
        mBall->GetGolfBall()->ResetPath();
}

// Chooses ball position, target and aim for the current mode and stores them in mTee and mTarget,
// from which Update measures the shot. With drop false the ball's start is not put on the ground;
// step 0 calls it that way while the course loads and calls it again with true once it is ready.
void CGolfLogicArcade::PlaceBall(bool drop)
{
    SetPuttingMode(false);
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!mBall || !player)
        return;
    CourseHole& hole = gCourse.mHoles[mHole - 1];
    const Zek::Vector3 forward(0.0f, 0.0f, -1.0f);
    Zek::Vector3 tee = mBall->GetPosition();
    Zek::Vector3 target = hole.pin;
    Zek::Vector3 d = forward;

    // Par 3, and also a mode outside the known range, use the normal placing for a shot on the
    // hole. The branch returns early, so the aim, club, marker and grid code at the end does not
    // run for it.
    if (mKind == ARCADE_PAR3 || mKind < ARCADE_PUTTING || mKind > ARCADE_DRIVER)
    {
        PlaceBallForShot();
        Zek::Vector3 t(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
        gCourse.GetTeeAndPin(mHole, &t, player->tee, &aim, &pin);
        hole.grayTee = t;
        hole.greenTee = pin;
        mTee = mBall->GetPosition();
        mTarget = pin;
        return;
    }
    if (mKind == ARCADE_DRIVER)
    {
        tee = gCourse.mPracticeTee;
        // Without a valid target index the target lies 200 straight ahead of the practice tee,
        // along negative z.
        if (mTargetIndex >= 0 && mTargetIndex < gCourse.mPracticePins.Count())
            target = gCourse.mPracticePins[mTargetIndex].position;
        else
            target = tee + forward * 200.0f;
        Zek::Vector3 flat = target - tee;
        flat.y = 0.0f;
        d = Unit(flat, forward);
    }
    else
    {
        const bool putting = mKind == ARCADE_PUTTING;
        // A zero vector means that the hole has no such tee set, and the practice area is used
        // instead.
        if (hole.grayTee.LengthSquared() > 0.0f)
        {
            tee = hole.grayTee;
            target = hole.greenTee;
            // Putts start from the stored tee, while chips start 40 from the target on the side of
            // the hole's aim point.
            if (!putting)
                tee = target + Unit(hole.aim - target, forward) * 40.0f;
            SetPuttingMode(putting);
            gCourse.MovePin(mHole - 1, target, true);
        }
        else
        {
            tee = gCourse.mPracticeTee;
            const Zek::Vector3 pin =
                gCourse.mPracticePins.Count() > 0 ? gCourse.mPracticePins[0].position : tee + forward * 20.0f;
            const Zek::Vector3 towards = Unit(pin - tee, forward);
            // A putt starts 10 nearer the practice pin and a chip 10 behind the tee. The target
            // then lies further along the same line, by 10 for each target index: with index 2 a
            // putt is 10 + 20 = 30 long and a chip 30 + 20 = 50.
            tee = tee + towards * (putting ? 10.0f : -10.0f);
            target = tee + towards * (static_cast<float>(mTargetIndex) * 10.0f + (putting ? 10.0f : 30.0f));
            gCourse.MovePin(0, target, true);
        }
        // The aim is a level heading. It is taken before tee and target are put on the ground, so
        // a slope between them does not tilt it.
        Zek::Vector3 flat = target - tee;
        flat.y = 0.0f;
        d = Unit(flat, forward);
        if (putting && !gGolfSettings->Metric())
            gDistanceInFeet = true;
    }
    if (drop)
    {
        DropToGround(tee);
        tee.y += 0.021f;
    }
    DropToGround(target);
    target.y += 0.01f;
    mTee = tee;
    mTarget = target;
    mBall->SetLiePosition(tee);
    mBall->SetAimDirection(d);
    player->holeDone = 0;
    mBall->SetVisible(true);
    CycleClub(0, true);
    gGolfHud->ShowTeeSurface();
    // Measured after both points have been set to their final heights, so it includes the climb or
    // fall between them.
    const float distance = (target - tee).Length();
    mDistanceToPin = distance;
    ProviderParam("ball_marker", distance < 80.0f ? "0" : "1");
    if (gGreenGrid)
        gGreenGrid->Build(gGolfSettings->ShowGrid() && distance < 40.0f, tee, target, false);
}

// The order matters: the ball is measured before GameStep runs, so step 9 scores with this frame's
// mMeasured.
void CGolfLogicArcade::Update(float dt)
{
    CGolfLogic::Update(dt);
    if (mBall)
    {
        Zek::Vector3 live, dir;
        mBall->GetPositionAndAim(live, dir, true);
        // Putts and chips are measured level and 0.1 is taken off, not going below zero: 2.5 from
        // the target counts as 2.4, and 0.06 as 0. The other modes use the full distance including
        // height. mHoled is set in step 8 and scoring follows a frame later, so a holed ball has
        // become 0 by then.
        if (mKind == ARCADE_PUTTING || mKind == ARCADE_CHIPPING)
            mMeasured = mHoled ? 0.0f : std::max(0.0f, Horizontal(live, mTarget) - 0.1f);
        else
            mMeasured = mHoled ? 0.0f : (live - mTarget).Length();
    }
    GameStep(dt);
    // Power grows by 50 a second while the button is held and stops at 100, so half a second gives
    // 25 and two seconds give full power.
    if (mHitHeld)
        mHitPower = std::min(mHitPower + 50.0f * dt, 100.0f);
    gGolfHud->ShowHitPercent(mHitPower / 100.0f);

    // Return in the sign-in name box signs in as the button does, while the game waits for it. The edit
    // box gives up the focus on Return before this runs, so the focus of the last frame counts as well.
    const Zek::CGuiFrame* focus = mGameGui ? mGameGui->GetFocusFrame() : nullptr;
    const bool inNameBox = focus && focus->GetName() == "EditBox";
    // A quick Return in a slow frame is let go in the frame it was pressed: pressed counts as well as held.
    const bool enter = Input_WasKeyPressed(KEY_ENTER) || Input_IsKeyDown(KEY_ENTER);
    if (mStep == 1 && (inNameBox || mNameBoxFocused) && enter)
    {
        Zek::CStr typed;
        if (gGolfHud->ReadSignInName(typed, false))
            SignIn(typed);
    }
    // Stored after the test above, so that the next frame can tell whether the box had the focus
    // in this one.
    mNameBoxFocused = inNameBox;
    SettleShots();
}

// Tells from the step whether a shot arriving now may be played. The reason is written only when
// the shot is refused; otherwise the caller's value is untouched.
ShotIntake CGolfLogicArcade::GetShotIntake(ShotRefusal& reason) const
{
    switch (mStep)
    {
    case 1:
        reason = SHOTREFUSED_SIGN_IN;
        return SHOT_REFUSED;
    case 8:
        reason = SHOTREFUSED_IN_PLAY;
        return SHOT_REFUSED;
    case 9:
    case 10:
    case 11:
    case 12:
        // The players take turns, and a player's next shot of the round is set up anew: a shot while the last
        // one is measured and shown belongs to no turn.
        reason = SHOTREFUSED_SCORING;
        return SHOT_REFUSED;
    case 13:
    case 14:
    case 15:
    case 16:
        reason = SHOTREFUSED_RESULTS;
        return SHOT_REFUSED;
    default:
        // The course loading, a round's start, its banner and a turn's announcement and address hold the shot
        // for the turn, whose wait plays it.
        return SHOT_TAKEN;
    }
}

bool CGolfLogicArcade::LeavingLosesPlay() const
{
    // Between two rounds no shot is under way, yet the game is unfinished and its total would be
    // lost. After the last round the base class decides alone.
    if ((mStep == 13 || mStep == 14) && gArcadeRound < kArcadeRounds)
        return true;
    return CGolfLogic::LeavingLosesPlay();
}

// Renames the first arcade player and starts the game by going to step 2. An entry is added first
// if the list is empty, so that index 0 exists.
void CGolfLogicArcade::SignIn(const Zek::CStr& typed)
{
    const Zek::CStr name = Player_BoundName(typed.GetBuffer());
    if (gArcadePlayerNames.Count() == 0)
    {
        gArcadePlayerNames.Add(name);
        gArcadeTotals.Add(0.0f);
    }
    gArcadePlayerNames[0] = name;
    if (CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer())
        player->name = name;
    gGolfHud->ShowPlayerFrame(true, true);
    SetStep(2);
    gGolfLogicSettings.DefaultHandRight = gGolfHud->IsRightHandChecked();
}

void CGolfLogicArcade::OnGuiEvent(const char* name, int type)
{
    if (!name)
        return;
    // Read before the base class handles the event, so that the test further down judges the
    // confirm box as it stood when the click came, whatever the base class does with it.
    const bool clearTopPending = Is(gGolfHud->GetConfirmKind(), "cleartop");
    CGolfLogic::OnGuiEvent(name, type);
    if (type == Zek::GUI_EVENT_PRESS)
    {
        if (Is(name, "HitButton"))
            mHitHeld = true;
        return;
    }
    if (type != Zek::GUI_EVENT_CLICK)
        return;
    if (Is(name, "HitButton"))
    {
        mHitHeld = false;
        // The click ends the hold: the shot is played with the power gathered so far, which is
        // cleared only afterwards.
        HitFromClick(gGolfHud->FindFrame(name), mHitPower);
        mHitPower = 0.0f;
    }
    else if (Is(name, "Restart"))
    {
        gArcadeRound = 0;
        if (gArcadeTotals.Count() > 0)
            gArcadeTotals[0] = 0.0f;
        mNextPlayer = 0;
        SetStep(0);
        gGolfHud->ShowMessage("", 0);
        gGolfHud->ResetCtpShots();
        ClearTrace();
    }
    else if (Is(name, "ClearTop") || (Is(name, "Confirm_Ok") && clearTopPending))
    {
        // An empty name never enters a list; forcing the save writes both lists back empty.
        mTopList.entries.Clear();
        mTodayList.entries.Clear();
        SubmitToTopList("", 0.0f, false, true);
        SubmitToTopList("", 0.0f, true, true);
        if (clearTopPending)
            gGolfHud->HideConfirm();
    }
    else if (Is(name, "Button_SignIn"))
    {
        Zek::CStr typed;
        if (gGolfHud->ReadSignInName(typed, false))
            SignIn(typed);
    }
}

bool CGolfLogicArcade::OnInput(const InputEvent& event)
{
    CGolfLogic::OnInput(event);
    return true;
}

void CGolfLogicArcade::DrawHud()
{
    gGolfHud->DrawPlayerInfo();
}

void CGolfLogicArcade::DrawUnderPage()
{
    CGolfLogic::DrawUnderPage();
    gMinimap->Draw();
}

// Announces the coming shot to a solo player. In the final round it adds how much distance is left
// for a place on the list: with a total of 4.0 and a value of 6.5 to beat, it reports 2.5.
void CGolfLogicArcade::ShowRoundMessage()
{
    char text[160];
    const float total = CurrentTotal();
    const Zek::CStr totalText = Short(total);
    if (PlayerCount() == 1 && gArcadeRound >= kArcadeRounds)
    {
        float rankValue = -1.0f, lastValue = -1.0f;
        const int place = GetTopListRank(total, rankValue, lastValue);
        if (place == 1)
            std::snprintf(text, sizeof(text), "%s 3 of 3. Total is %s, Within %s for Todays Best", mNoun,
                          totalText.GetBuffer(), Short(rankValue - total).GetBuffer());
        else if (place > 1 && place == mTodayList.entries.Count() + 1)
            std::snprintf(text, sizeof(text), "%s 3 of 3. Total is %s", mNoun, totalText.GetBuffer());
        else if (place > 1)
            std::snprintf(text, sizeof(text), "%s 3 of 3. Total is %s, Within %s for place %d", mNoun,
                          totalText.GetBuffer(), Short(rankValue - total).GetBuffer(), place);
        else
            std::snprintf(text, sizeof(text), "%s 3 of 3. Current total is %s", mNoun, totalText.GetBuffer());
    }
    else if (PlayerCount() == 1 && gArcadeRound > 1)
        std::snprintf(text, sizeof(text), "%s 2 of 3. Total is %s", mNoun, totalText.GetBuffer());
    else
        std::snprintf(text, sizeof(text), "%s 1 of 3", mNoun);
    gGolfHud->ShowMessage(text, 2);
    gGolfHud->UpdateCurrentScore(false);
}

// Scores the shot that has just ended and keeps the smaller distance in mBest, where a negative
// value means no result yet. Distances of 4.2 and then 3.1 leave 3.1.
void CGolfLogicArcade::ShotResult()
{
    if (!mBall)
        return;
    if (mBall->GetState() == PLAYERBALL_IN_WATER)
    {
        if (mKind == ARCADE_PAR3)
        {
            // On a par 3 the ball counts where it went in; it is measured next frame.
            mBall->SetState(PLAYERBALL_AT_REST);
            return;
        }
        // In the other modes a ball in the water uses up the shot, but mBest stays as it was.
        SetStep(10);
        return;
    }
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    const float value = mMeasured;
    gGolfHud->ShowTotalDistance((live - mTee).Length(), mBall->GetCarry(), value);
    SetStep(10);
    char text[96];
    if (mHoled)
        std::snprintf(text, sizeof(text), "In the hole!");
    else
        std::snprintf(text, sizeof(text), "%s to hole", Short(value).GetBuffer());
    gGolfHud->ShowMessage(text, 0);
    mBest = mBest < 0.0f ? value : std::min(mBest, value);
    PostResultLine(CurrentPlayerName(), gArcadeRound, value);
}

const char* CGolfLogicArcade::CurrentPlayerName() const
{
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    return player ? player->name.GetBuffer() : "";
}

// Counts the shot and either lets the same player go on (step 11) or closes the turn (step 12).
// With three shots per round, the first two lead to 11 and the third to 12.
void CGolfLogicArcade::EndShot()
{
    gGolfHud->mShotDataShown = false;
    ++mShots;
    if (CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer())
    {
        player->strokes = 0;
        player->holeShots = 0;
    }
    if (mShots < gArcadeShotsPerRound)
    {
        SetStep(11);
        return;
    }
    // Added even when it is the negative marker, because step 13 uses the position in this list as
    // the player index.
    mLegResults.Add(mBest);
    SetStep(12);
    if (PlayerCount() > 1 && mBest >= 0.0f)
    {
        // In the player's unit, spelled as the totals and the top lists are.
        char text[64];
        std::snprintf(text, sizeof(text), "Best shot: %s", Short(mBest).GetBuffer());
        gGolfHud->ShowMessage(text, 0);
        gGolfHud->AddResultLine(Short(mBest).GetBuffer());
    }
    // A round whose every ball went into the water has no result: it adds nothing, rather than lowering
    // the total by the "none" marker.
    if (mBest >= 0.0f)
        CurrentTotal() += mBest;
}

// Returns to step 0 with round 0, which leads to the sign-in again. The names stay. The first
// total is cleared even when clearTotals is false.
void CGolfLogicArcade::EndGame(bool clearTotals)
{
    if (clearTotals)
        for (int i = 0; i < gArcadeTotals.Count(); ++i)
            gArcadeTotals[i] = 0.0f;
    if (gArcadeTotals.Count() > 0)
        gArcadeTotals[0] = 0.0f;
    gArcadeRound = 0;
    SetStep(0);
    gGolfHud->ShowMessage("", 0);
    gGolfHud->ResetCtpShots();
    ClearTrace();
    mNextPlayer = 0;
    mLegResults.Clear();
}

// Called each frame during step 16, and does nothing until the last message has been up long
// enough: 6 seconds for places 1 to 8, 3 seconds otherwise. The place is worked out before the
// result is submitted, so the result is not ranked against itself, and the move to step 15 keeps
// it from being submitted twice.
void CGolfLogicArcade::ShowFinalPlace()
{
    float rankValue = -1.0f, lastValue = -1.0f;
    const float total = gArcadeTotals.Count() > 0 ? gArcadeTotals[0] : 0.0f;
    const int place = GetTopListRank(total, rankValue, lastValue);
    const bool placed = place >= 1 && place <= 8;
    if (mStepTimer < (placed ? 6.0f : 3.0f))
        return;
    char text[64];
    if (place == 1)
        std::snprintf(text, sizeof(text), "NEW TODAYS NUMBER ONE!");
    else if (placed)
        std::snprintf(text, sizeof(text), "Congrats, place %d", place);
    else
        std::snprintf(text, sizeof(text), "End of game");
    gGolfHud->ShowMessage(text, 1);
    const char* name = gArcadePlayerNames.Count() > 0 ? gArcadePlayerNames[0].GetBuffer() : "";
    SubmitToTopList(name, total, false, false);
    SubmitToTopList(name, total, true, false);
    SetStep(15);
}

// One pass per frame. A round goes 0, 2, 3, 4; a turn goes 6, 5, 7, 8, 9, 10, then 11 and back to
// 6 for another shot, or 12 and back to 4. When nobody is left, 4 leads to 13 and 14, and from
// there to step 0 for the next round or to the end of the game.
void CGolfLogicArcade::GameStep(float)
{
    const bool zoneReady = gCourseGameTerrain.firstZoneReady();
    const bool loaded = gCourseGameTerrain.loadProgress() >= 1.0f && zoneReady;
    switch (mStep)
    {
    case 0:
        // Rounds beyond the end of the list reuse its last hole: holes 4 and 9 give 4, 9, 9 over
        // three rounds.
        if (mHoles.Count() > 0)
            mHole = mHoles[std::min(gArcadeRound, mHoles.Count() - 1)];
        PlaceBall(false);
        gShotCamera.SetBall(mBall);
        if (!loaded)
            break;
        // Sign-in belongs to the start of the game only; later rounds go straight to step 2.
        if (gArcadeRound > 0)
        {
            SetStep(2);
            break;
        }
        gGolfHud->SetShotPhase(0);
        PlaceCourseFlags(true);
        PlaceCourseFlags(false);
        PlaceBall(true);
        gShotCamera.SetMode(1, 1);
        gGolfHud->ShowSignIn(false, 1);
        SetStep(1);
        break;
    case 1:
        break;
    case 2:
        if (!loaded || !mBall)
            break;
        mBall->SetState(PLAYERBALL_IDLE);
        ClearTrace();
        mShots = 0;
        mBest = -1.0f;
        // Must come before gArcadeRound is raised below, as the old value is the zero-based index
        // of this round.
        if (mHoles.Count() > 0)
            mHole = mHoles[std::min(gArcadeRound, mHoles.Count() - 1)];
        SetStep(3);
        ++gArcadeRound;
        if (gArcadeRound == kArcadeRounds)
            gGolfHud->ShowMessage("Final round", 1);
        else
        {
            char text[32];
            std::snprintf(text, sizeof(text), "Round %d", gArcadeRound);
            gGolfHud->ShowMessage(text, 1);
        }
        PlaceCourseFlags(false);
        PlaceBall(true);
        gShotCamera.SetBall(mBall);
        gGolfHud->ShowBallCarry(0.0f);
        gGolfHud->SetShotPhase(2);
        break;
    case 3:
        if (mStepTimer > 5.0f)
            SetStep(4);
        break;
    case 4:
        // Everyone has had a turn in this round, so its results are shown next.
        if (mNextPlayer >= PlayerCount())
        {
            SetStep(13);
            break;
        }
        if (CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer())
            player->name = gArcadePlayerNames[mNextPlayer];
        ++mNextPlayer;
        gGolfHud->ShowPlayerFrame(true, true);
        SetStep(6);
        break;
    case 5:
        if (mStepTimer > 3.0f || PlayerCount() == 1)
        {
            ShowRoundMessage();
            SetStep(7);
        }
        break;
    case 6:
        if (!zoneReady || !mBall)
            break;
        mBall->SetState(PLAYERBALL_IDLE);
        ClearTrace();
        mHoled = false;
        SetStep(7);
        PlaceBall(true);
        gShotCamera.SetBall(mBall);
        gMinimap->mOn = true;
        gMinimap->Update(0.0f, false, mTee, HeadingDegrees(mBall->GetAimDirection()), true);
        SelectClubForDistance(gGolfLogicSettings.DistTable, false, true);
        gGolfHud->ShowMessage("", 0);
        if (mShots == 0)
        {
            // Replaces the step 7 set above. The first shot of a turn passes through the
            // announcement in step 5, and the later ones go straight to the shot.
            SetStep(5);
            if (PlayerCount() > 1)
                gGolfHud->ShowMessage(Localization_Literal(gArcadePlayerNames[mNextPlayer - 1].GetBuffer()).GetBuffer(), 0);
        }
        break;
    case 7:
        TakeShot(true, false);
        gGolfHud->ShowLengthInfo(true);
        if (mKind == ARCADE_PAR3 || mKind == ARCADE_DRIVER)
            gGolfHud->mFlagInfo = true;
        if (mBall && mBall->GetState() == PLAYERBALL_FLYING)
        {
            SetStep(8);
            gGolfHud->mFlagInfo = false;
            // The player's first stroke of the game announces the player to the service, without a result.
            if (gArcadeRound == 1 && mShots == 0)
                PostResultLine(CurrentPlayerName(), 0, 0.0f);
        }
        break;
    case 8:
    {
        TakeShot(true, false);
        if (!mBall)
            break;
        const int state = mBall->GetState();
        if (state == PLAYERBALL_FLYING || state == PLAYERBALL_IN_PLAY)
        {
            gShotCamera.SetMode(gGolfLogicSettings.CamModeFollow ? 0 : 3, 0);
            gGolfHud->ShowLengthInfo(true);
        }
        // Holing is tested before the resting and water states, so a ball that has dropped ends
        // the shot without having to come to rest.
        if (!mHoled && CheckBallHoled())
            mHoled = true;
        if (mBall->GetState() == PLAYERBALL_AT_REST || mHoled)
            SetStep(9);
        else if (state == PLAYERBALL_IN_WATER)
        {
            SetStep(9);
            gGolfHud->ShowMessage("$$Water", 0);
        }
        break;
    }
    case 9:
        ShotResult();
        break;
    case 10:
        EndShot();
        break;
    case 11:
        if (mStepTimer > 3.0f)
        {
            gGolfHud->ShowMessage("", 0);
            SetStep(6);
        }
        break;
    case 12:
        // A solo player gets 3 seconds to read the result; with several players the turn passes on
        // at once. EndShot has already stored mBest, so it can be cleared here for the next turn.
        if (mStepTimer > 3.0f || PlayerCount() > 1)
        {
            gGolfHud->ShowMessage("", 0);
            mShots = 0;
            mBest = -1.0f;
            SetStep(4);
        }
        break;
    case 13:
    {
        // The smallest distance wins the round and turns without a result are skipped: 3.2, -1,
        // 2.5 gives index 2. On a tie the earlier player wins, and with no result at all the
        // message is blank.
        int winner = -1;
        for (int i = 0; i < mLegResults.Count(); ++i)
            if (mLegResults[i] >= 0.0f && (winner < 0 || mLegResults[i] < mLegResults[winner]))
                winner = i;
        char text[160];
        if (PlayerCount() == 1)
            std::snprintf(text, sizeof(text), "Current total is %s",
                          Short(gArcadeTotals.Count() > 0 ? gArcadeTotals[0] : 0.0f).GetBuffer());
        else if (winner >= 0 && winner < PlayerCount())
            std::snprintf(text, sizeof(text), "%s wins leg with %s", gArcadePlayerNames[winner].GetBuffer(),
                          Short(mLegResults[winner]).GetBuffer());
        else
            text[0] = 0;
        gGolfHud->ShowMessage(text, 0);
        SetStep(14);
        break;
    }
    case 14:
        // After the last round a solo player goes on to the top list in step 16, while several
        // players have their totals compared, lowest first, and go to step 15.
        if (gArcadeRound >= kArcadeRounds)
        {
            char text[160];
            if (PlayerCount() == 1)
            {
                std::snprintf(text, sizeof(text), "Your total is %s",
                              Short(gArcadeTotals.Count() > 0 ? gArcadeTotals[0] : 0.0f).GetBuffer());
                gGolfHud->ShowMessage(text, 0);
                SetStep(16);
            }
            else
            {
                int best = 0;
                for (int i = 1; i < gArcadeTotals.Count() && i < PlayerCount(); ++i)
                    if (gArcadeTotals[i] < gArcadeTotals[best])
                        best = i;
                std::snprintf(text, sizeof(text), "Game ends, %s wins with total %.2f",
                              gArcadePlayerNames[best].GetBuffer(), gArcadeTotals[best]);
                gGolfHud->ShowMessage(text, 0);
                SetStep(15);
            }
        }
        else if (mStepTimer > 3.0f)
        {
            SetStep(0);
            gGolfHud->ShowMessage("", 0);
            gGolfHud->ResetCtpShots();
            ClearTrace();
            mNextPlayer = 0;
            mLegResults.Clear();
        }
        break;
    case 15:
        if (mStepTimer > 5.0f)
            EndGame(true);
        break;
    case 16:
        ShowFinalPlace();
        break;
    default:
        break;
    }
    // Added after the switch, so the waits above test the time gathered up to the previous frame.
    mStepTimer += GetElapsed();
}
