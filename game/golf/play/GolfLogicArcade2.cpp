/*
 * Runs a target game in which several players take turns hitting one shared ball at a pin and
 * score by how close it ends. Update advances the ball and camera, then GameStep, a step machine
 * on mStep that leads from loading through the menu, player entry, the turns and the standings.
 * GUI events mostly just set fields such as mGameType and mStart, which the waiting steps poll on
 * a later frame. The players live in mPlayers, indexed by mCurrent, while the roster contributes
 * the ball and the hand. Init must have run before Update, and Exit frees what Init created.
 */
#include "game/golf/play/GolfLogicArcade2.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/FlagMarker.h"
#include "game/golf/course/RingDecal.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"

#include "engine/core/Localization.h"
#include "engine/core/DebugText.h"
#include "engine/core/Log.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The club the game starts with; the player changes it with the club buttons.
constexpr int kStartClub = 17;
// Parallel to kRingSizes and to mRings: index 0 is the blue inner ring, index 1 the red outer one.
const char* const kRingNames[2] = {"DecalBlueRing", "DecalRedRing"};
const float kRingSizes[2] = {kTargetInnerRing, kTargetOuterRing};

// Neither argument may be null, since strcmp reads both; OnGuiEvent tests its name before the
// first call.
bool Is(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// Distance on the ground plane: x and z count and y is ignored, so offsets of 3 in x and 4 in z
// give 5 whatever the height difference.
float Horizontal(const Zek::Vector3& a, const Zek::Vector3& b)
{
    return std::hypot(b.x - a.x, b.z - a.z);
}

void ProviderParam(const char* name, const char* value)
{
    if (gDataProvider)
        gDataProvider->SetParam(Zek::CStr(name), Zek::CStr(value));
}

// Takes the pointer by reference so that it can null the caller's copy, which makes a second call
// do nothing. The entity leaves the scene before it is deleted, so the scene does not keep a
// pointer to a dead object.
void DestroyEntity(Entity*& entity)
{
    if (!entity)
        return;
    gScene.RemoveEntity(entity);
    entity->Delete();
    entity = nullptr;
}
}  // namespace

// Five points per unit inside a distance of 2, rounded down: 0.5 gives 1.5 * 5 = 7.5, so 7 points,
// 1.0 gives 5 and 1.9 gives 0.5, so none. Even 0.01 gives 9.95 and so 9; ten takes a distance of
// practically zero.
int TargetGame_Points(float distance)
{
    const float p = 2.0f - distance;
    const float points = std::floor(p * 5.0f);
    // NaN (a ball with no position) scores nothing.
    if (!(points > 0.0f))
        return 0;
    // The cap keeps the result at ten even for a negative distance, and the test above has already
    // removed NaN, which must not reach the cast to int.
    return points >= 10.0f ? 10 : static_cast<int>(points);
}

CGolfLogicArcade2::CGolfLogicArcade2() = default;

CGolfLogicArcade2::~CGolfLogicArcade2() = default;

// ---- GUI ----

Zek::CGuiFrame* CGolfLogicArcade2::Frame(const char* name) const
{
    // Null when there is no GUI, as after Exit, or when the screen has no frame of that name.
    return mGui ? mGui->FindFrame(name, Zek::GUI_ANY, false) : nullptr;
}

// A missing frame is ignored, so a screen layout may leave out a text.
void CGolfLogicArcade2::SetText(const char* name, const char* text) const
{
    Zek::CGuiFrame* frame = Frame(name);
    if (!frame || frame->SetText(text))
        return;
    // A panel that shows its text in a child.
    if (Zek::CGuiFrame* child = frame->FindChild("Text", Zek::GUI_TEXT))
        child->SetText(text);
}

void CGolfLogicArcade2::Show(const char* name, bool visible) const
{
    if (Zek::CGuiFrame* frame = Frame(name))
        frame->SetVisible(visible);
}

// Brings the two check boxes, the data provider, the roster player and mHand in line with
// mRightHand. Both boxes are written each time, so they stay opposites even when the player clicks
// the one that is already checked. The roster's current player must be set first, or leftHanded is
// not updated.
void CGolfLogicArcade2::SendHand()
{
    for (const char* name : {"CheckBoxRightHand", "CheckBoxLeftHand"})
    {
        Zek::CGuiFrame* frame = Frame(name);
        if (frame && frame->GetType() == Zek::GUI_CHECKBOX)
            static_cast<Zek::CGuiFrame_CheckBox*>(frame)->SetChecked(Is(name, "CheckBoxRightHand") == mRightHand);
    }
    // The hand is told by which of the two parameter names is set.
    ProviderParam(mRightHand ? "hand_right" : "hand_left", "");
    if (CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer())
        player->leftHanded = mRightHand ? 0 : 1;
    mHand = mRightHand;
}

// Lists the players still in, in turn order, one line each such as "Name 7p". The heading differs
// for the points game because nobody is put out there.
Zek::CStrL CGolfLogicArcade2::InGameText() const
{
    Zek::CStrL text(mGameType == TARGET_POINTS ? "PLAYERS: \n" : "IN GAME: \n");
    for (int i = 0; i < mPlayers.Count(); ++i)
    {
        if (!mPlayers[i].inGame)
            continue;
        text += mPlayers[i].name;
        text += " ";
        text.AppendInt(mPlayers[i].points);
        text += "p \n";
    }
    return text;
}

Zek::CStrL CGolfLogicArcade2::OutText() const
{
    Zek::CStrL text("OUT: \n");
    for (int i = 0; i < mPlayers.Count(); ++i)
    {
        if (mPlayers[i].inGame)
            continue;
        text += mPlayers[i].name;
        text += " ";
        text.AppendInt(mPlayers[i].points);
        text += "p \n";
    }
    return text;
}

// Sorts indices instead of mPlayers itself, because that array's order is the turn order and
// mCurrent points into it. The sort is stable, so ties keep the order of entry: points of 4, 9 and
// 4 are listed as players 1, 0, 2.
Zek::CStrL CGolfLogicArcade2::StandingsText(bool final) const
{
    Zek::TArray<int> order;
    for (int i = 0; i < mPlayers.Count(); ++i)
        order.Add(i);
    std::stable_sort(order.GetData(), order.GetData() + order.Count(),
                     [this](int a, int b) { return mPlayers[a].points > mPlayers[b].points; });
    Zek::CStrL text(final ? "FINAL STANDINGS: \n" : "CURRENT STANDINGS: \n");
    for (int i = 0; i < order.Count(); ++i)
    {
        text.AppendInt(mPlayers[order[i]].points);
        text += "p ";
        text += mPlayers[order[i]].name;
        text += "\n";
    }
    return text;
}

// Also keeps the buttons within the limits: a round needs at least one player, and AddPlayer takes
// no more than kTargetMaxPlayers.
void CGolfLogicArcade2::RefreshPlayerList()
{
    Zek::CStrL names;
    for (int i = 0; i < mPlayers.Count(); ++i)
    {
        names += Localization_Literal(mPlayers[i].name.GetBuffer());  // shown as typed
        names += "\n";
    }
    SetText("PlayerListText", names.GetBuffer());
    if (Zek::CGuiFrame* start = Frame("StartRound"))
        start->SetEnabled(mPlayers.Count() > 0);
    if (Zek::CGuiFrame* add = Frame("AddPlayer"))
        add->SetEnabled(mPlayers.Count() < kTargetMaxPlayers);
}

// The list of players who are out is shown just in elimination, the one game type that puts
// players out.
void CGolfLogicArcade2::RefreshLists()
{
    SetText("ListLeft", InGameText().GetBuffer());
    SetText("ListRight", OutText().GetBuffer());
    Show("ListRight", mGameType == TARGET_ELIMINATION);
}

void CGolfLogicArcade2::ShowPoints()
{
    const TargetPlayer* player = CurrentPlayer();
    char text[32];
    std::snprintf(text, sizeof(text), "Pts: %d", player ? player->points : 0);
    SetText("Points", text);
    Show("Points", true);
}

// The text is rebuilt just when showing; on hiding, the final argument has no effect.
void CGolfLogicArcade2::ShowStandings(bool show, bool final)
{
    if (show)
        SetText("ListCenter", StandingsText(final).GetBuffer());
    Show("ListCenter", show);
}

// An index outside the club table leaves the previous name on screen.
void CGolfLogicArcade2::ShowClubName()
{
    if (ClubTable_IsValidIndex(mClub))
        SetText("TextClubName", gClubTable[mClub].name);
}

// A null or empty name is skipped silently, while a name beyond the limit is logged. Duplicate
// names are accepted, since turns and points go by index. The edit box and the list are refreshed
// whether or not the name was taken.
void CGolfLogicArcade2::AddPlayer(const char* name)
{
    if (name && name[0] && mPlayers.Count() < kTargetMaxPlayers)
    {
        TargetPlayer& player = mPlayers[mPlayers.Add(TargetPlayer())];
        player.name = name;
    }
    else if (name && name[0])
        gLog.Warning("Target game: at most %d players; \"%s\" was not added", kTargetMaxPlayers, name);
    Zek::CGuiFrame* edit = Frame("NameEditBox");
    if (edit && edit->GetType() == Zek::GUI_EDITBOX)
        static_cast<Zek::CGuiFrame_EditBox*>(edit)->Paste("");
    RefreshPlayerList();
}

// ---- Set-up and tear-down ----

void CGolfLogicArcade2::Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool)
{
    (void)ballComponent;
    mGui = gameGui;
    mExitRequested = false;
    mLastShotId = -1;
    mOnlineReportFailed = false;
    mInputBlocked = false;
    // The course has to be loaded before the tee of its first hole is read further down.
    LoadCourse(courseFile);

    if (gGolfSetGreenSpeed)
        gGolfSetGreenSpeed(0);
    gPlayerRoster.Load(setup ? setup : "");
    if (gPlayerRoster.mPlayers.Count() == 0)
    {
        // The players are entered on the game's own screen; the roster only lends them its ball.
        gLog.Warning("Target game: the set-up names no player; one stands in for the ball");
        gPlayerRoster.Load("<setup><players><p name=\"Player\"/></players></setup>");
    }
    // The first roster player stays current for the whole game. A change of turn moves mCurrent
    // alone, so the target players share this one ball and hand setting.
    gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
    mBall = gPlayerRoster.mPlayers[0].ball;
    mClub = kStartClub;
    mRightHand = gGolfLogicSettings.DefaultHandRight;
    // Comes after SetCurrentPlayer because it writes leftHanded into the roster's current player.
    SendHand();

    // mHole counts from 1 and gCourse.mHoles from 0, hence the "mHole - 1" in the lookups.
    mHole = 1;
    if (mBall)
        mBall->SetLiePosition(gCourse.mHoles[0].tees[TEE_YELLOW]);
    gShotCamera.SetBall(mBall);
    gShotCamera.SetMode(1, 1);
    SetStep(0);
    for (int i = 0; i < 2; ++i)
    {
        // This object owns the rings until Exit deletes them, so each Init needs its Exit before
        // the next one.
        mRings[i] = new RingDecal(kRingNames[i]);
        // The size constants are diameters, and SetRadius takes half of that.
        mRings[i]->SetRadius(kRingSizes[i] * 0.5f);
        mRings[i]->Show(true);
    }
    mFlagMarker = FlagMarker::Create();
    gScene.AddEntity(mFlagMarker);
    for (const char* name : {"Info", "Points", "ListLeft", "ListRight", "ListCenter"})
        SetText(name, "");
    for (const char* name : {"PlayerSetup", "ListCenter", "FrameSelClub"})
        Show(name, false);
    // The PC hardware setting swaps the hold-and-release button for the swing meter interface;
    // Update tests the same setting before it runs the meter.
    const bool testMode = gGolfLogicSettings.Hardware == HARDWARE_PC;
    Show("HitButton", !testMode);
    Show("HitPcInterface", testMode);
}

// Frees the marker and rings made by Init and nulls their pointers, so that the checks in
// UpdateRings and UpdateMarker skip them. The ball came from the roster, so it is not deleted here
// and just its pointer is dropped.
void CGolfLogicArcade2::Exit()
{
    DestroyEntity(mFlagMarker);
    for (RingDecal*& ring : mRings)
    {
        delete ring;
        ring = nullptr;
    }
    gPlayerRoster.Clear();
    gCourse.Unload();
    CGolfLogic::Exit();
    mBall = nullptr;
    mGui = nullptr;
}

// ---- Play ----

TargetPlayer* CGolfLogicArcade2::CurrentPlayer()
{
    // The range check covers an empty list, where mCurrent is 0 but there is no player. The result
    // points into mPlayers, so do not hold it across a change to that list.
    return mCurrent >= 0 && mCurrent < mPlayers.Count() ? &mPlayers[mCurrent] : nullptr;
}

// Returns false and leaves pin untouched when mHole is outside the course. NextTurn sets mHole to
// 0 once nobody is left in, and through this check scoring, distances and the marker then stop.
bool CGolfLogicArcade2::CurrentPin(Zek::Vector3& pin) const
{
    if (mHole < 1 || mHole > kCourseHoles)
        return false;
    pin = gCourse.mHoles[mHole - 1].pin;
    return true;
}

void CGolfLogicArcade2::ClearTrace()
{
    if (mBall && mBall->GetGolfBall())
        mBall->GetGolfBall()->ResetPath();
}

// Puts the ball on the current hole's tee, aims it and turns the flag marker to the line of play.
// Step 0 passes drop as false while the terrain is still loading; once it is loaded, the ball is
// set down on the ground found below the tee.
void CGolfLogicArcade2::PlaceBall(bool drop)
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!mBall || !player || mHole < 1 || mHole > kCourseHoles)
        return;
    Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aimPoint(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
    // If the lookup for the player's tee fails, the yellow tee and the hole's own pin and aim
    // point are used.
    if (!gCourse.GetTeeAndPin(mHole, &tee, player->tee, &aimPoint, &pin))
    {
        const CourseHole& hole = gCourse.mHoles[mHole - 1];
        tee = hole.tees[TEE_YELLOW];
        pin = hole.pin;
        aimPoint = hole.aim;
    }
    // Holes above par 3 aim at the hole's aim point, shorter ones straight at the pin.
    // Course_GetPar takes the index from 0.
    Zek::Vector3 aim = (Course_GetPar(mHole - 1) > 3 ? aimPoint : pin) - tee;
    aim.y = 0.0f;
    if (drop)
    {
        Zek::Vector3 ground = tee;
        // If no ground is found, the tee keeps its height from the course data.
        if (DropToGround(ground))
            tee = ground + Zek::Vector3(0.0f, 0.021f, 0.0f);
    }
    mBall->SetLiePosition(tee);
    const float length = aim.Length();
    // When tee and aim point coincide there is no direction to normalise; the test avoids a
    // division by zero and the ball keeps its old aim.
    if (length > 1e-6f)
        mBall->SetAimDirection(aim * (1.0f / length));
    player->holeDone = 0;
    mBall->SetVisible(true);
    mPin = pin;
    mDistanceToPin = (pin - tee).Length();
    // Stays as measured from the tee, while UpdateDistances overwrites mDistanceToPin as the ball
    // moves.
    mLieToPin = mDistanceToPin;
    if (mFlagMarker)
    {
        // The marker looks along the flat line from tee to pin, so it stays upright on sloping
        // holes. A tee right at the pin gives no line, so a fixed direction steps in.
        Zek::Vector3 away = pin - tee;
        away.y = 0.0f;
        if (away.Length() < 1e-6f)
            away = Zek::Vector3(0.0f, 0.0f, -1.0f);
        mFlagMarker->SetLookAt(pin, pin + away, Zek::Vector3(0.0f, 1.0f, 0.0f));
        // Hidden for now; UpdateMarker decides later in the same Update whether it is shown.
        mFlagMarker->SetActive(false);
    }
}

// Called once per shot, from step 9, when the ball has come to rest or is in water. Practice shots
// score nothing. Water ends the method before any points are added; in elimination it also puts
// the player out, while in the points game it costs just that shot.
void CGolfLogicArcade2::ScoreShot()
{
    if (mGameType == TARGET_PRACTICE || !mBall)
        return;
    TargetPlayer* player = CurrentPlayer();
    if (mBall->GetState() == PLAYERBALL_IN_WATER)
    {
        if (mGameType == TARGET_ELIMINATION)
        {
            SetText("Info", "In Water, you're out");
            if (player)
                player->inGame = 0;
        }
        else
            SetText("Info", "In Water, carry on my wayward son");
        Show("Info", true);
        return;
    }
    Zek::Vector3 live, dir, pin;
    mBall->GetPositionAndAim(live, dir, true);
    if (!CurrentPin(pin))
        return;
    // Measured on the ground plane, so the height of the ball relative to the pin does not change
    // the score.
    const float d = Horizontal(live, pin);
    const int points = TargetGame_Points(d);
    // Shows the raw value before rounding and limits, so a distance of 3 appears as -5 points.
    AddDebugTextTimed(5.0f, "dist %.2f, pts %.2f", d, (2.0f - d) * 5.0f);
    char text[48];
    if (points == 10)
        std::snprintf(text, sizeof(text), "Points: BULLSEYE 10");
    else
        std::snprintf(text, sizeof(text), "Points: %d", points);
    SetText("Info", text);
    Show("Info", true);
    if (player)
        player->points += points;
    ShowPoints();
}

// Passes the turn to the next player still in and, when the search wraps past the end of the list,
// finishes the hole. With players 0 and 2 in and mCurrent at 0, player 2 follows on the same hole;
// after player 2 the search wraps to 0 and the hole is over. A lone player wraps on each shot.
void CGolfLogicArcade2::NextTurn()
{
    const int count = mPlayers.Count();
    int next = -1;
    bool wrapped = false;
    for (int i = mCurrent + 1; i < count && next < 0; ++i)
        if (mPlayers[i].inGame)
            next = i;
    if (next < 0)
    {
        wrapped = true;
        for (int i = 0; i < count && next < 0; ++i)
            if (mPlayers[i].inGame)
                next = i;
    }
    if (next >= 0)
        mCurrent = next;

    // The next turn starts at step 5, which passes straight through because mStart stays true
    // during a game.
    if (!wrapped)
        SetStep(5);
    else
    {
        // The second search covers the whole list, so finding nobody there means that no player is
        // left in.
        const bool ended = next < 0;
        if (ended)
            mHole = 0;
        // Tested before mHole is raised, so the last hole is itself played by everyone still in
        // before the game ends.
        if (!ended && mHole != kTargetLastHole)
        {
            Show("Info", false);
            // Practice stays on the same hole.
            if (mGameType != TARGET_PRACTICE)
                ++mHole;
            if (count < 2)
                SetStep(5);
            else
            {
                SetStep(14);
                ShowStandings(true, false);
            }
        }
        else
            SetStep(12);
    }
    // Runs after the turn has passed, so a player just put out appears in the other list.
    RefreshLists();
}

// Each call handles one step; a SetStep inside a case takes effect on the next call. Steps that
// wait simply break and are tried again next frame.
void CGolfLogicArcade2::GameStep(float)
{
    const bool zoneReady = gCourseGameTerrain.firstZoneReady();
    const bool loaded = gCourseGameTerrain.loadProgress() >= 1.0f && zoneReady;
    switch (mStep)
    {
    case 0:
        // Repeated each frame until the terrain is loaded, so the ball stands at the tee's stored
        // height for now.
        PlaceBall(false);
        gShotCamera.SetBall(mBall);
        if (!loaded)
            break;
        PlaceCourseFlags(true);
        PlaceCourseFlags(false);
        PlaceBall(true);
        gShotCamera.SetMode(1, 1);
        mHole = 1;
        mGameType = TARGET_NONE;
        Show("PlayerSetup", false);
        SetText("ListLeft", "");
        SetText("ListRight", "");
        ShowStandings(false, false);
        for (const char* name : {"FrameSelClub", "Info", "Header"})
            Show(name, false);
        SetStep(1);
        break;
    case 1:
        Show("Menu", true);
        // Clearing the type here makes step 2 wait for a fresh click on one of the three game
        // buttons.
        mGameType = TARGET_NONE;
        SetStep(2);
        break;
    case 2:
        if (mGameType == TARGET_NONE)
            break;
        Show("Menu", false);
        if (mGameType == TARGET_PRACTICE)
            mHole = kTargetPracticeHole;
        for (RingDecal* ring : mRings)
            if (ring)
                ring->Show(true);
        SetStep(4);
        break;
    case 4:
        // Step 15 also leads here, so after a game the set-up panel returns with the same game
        // type and the players already entered, without the menu.
        if (mStepTimer < 1.0f)
            break;
        Show("PlayerSetup", true);
        RefreshPlayerList();
        if (mGui)
            mGui->SetFocus(Frame("NameEditBox"));
        // Still true from the game before; left so, step 5 would start a round without waiting for
        // the start button.
        mStart = false;
        SetText("Header", "Target Games");
        Show("Header", true);
        SetStep(5);
        break;
    case 5:
    {
        // Holds the first turn until StartRound is clicked; later turns go straight on.
        if (!mStart)
            break;
        PlaceBall(true);
        const TargetPlayer* player = CurrentPlayer();
        SetText("Header", player ? Localization_Literal(player->name.GetBuffer()).GetBuffer() : "");
        Show("Header", true);
        ShowPoints();
        RefreshLists();
        SetStep(7);
        break;
    }
    case 7:
    {
        // The shot is not prepared before the terrain zone is ready and there is a ball.
        if (!zoneReady || !mBall)
            break;
        mBall->SetState(PLAYERBALL_IDLE);
        ClearTrace();
        gShotCamera.SetMode(1, 1);
        UpdateDistances();
        const bool metric = gGolfSettings->Metric();
        char distance[32];
        std::snprintf(distance, sizeof(distance), metric ? "%.0f m" : "%.0f yd", ToDisplayDistance(mPinDistance));
        char text[96];
        // The sign of the height difference becomes a word and the number is shown without it:
        // -1.5 reads as 1.5 downhill. Level ground counts as uphill.
        std::snprintf(text, sizeof(text), "%s , %s %s", distance,
                      FormatShortDistance(std::fabs(mHeightDifference)).GetBuffer(),
                      mHeightDifference < 0.0f ? "downhill" : "uphill");
        SetText("Info", text);
        Show("Info", true);
        SelectClubForDistance(gGolfLogicSettings.DistTable, false, false);
        ShowClubName();
        SetStep(8);
        break;
    }
    case 8:
        TakeShot(false, false);
        // The shot is counted when the ball is seen flying, and leaving the step at once keeps it
        // from being counted twice.
        if (mBall && mBall->GetState() == PLAYERBALL_FLYING)
        {
            Show("Info", false);
            Show("Header", false);
            if (TargetPlayer* player = CurrentPlayer())
                ++player->shots;
            SetStep(9);
        }
        break;
    case 9:
    {
        TakeShot(false, false);
        if (!mBall)
            break;
        const int state = mBall->GetState();
        if (state == PLAYERBALL_FLYING || state == PLAYERBALL_IN_PLAY)
            gShotCamera.SetMode(gGolfLogicSettings.CamModeFollow ? 0 : 3, 0);
        else if (state == PLAYERBALL_AT_REST || state == PLAYERBALL_IN_WATER)
        {
            // Must come before step 10, which turns the in-water state into at rest; scored later,
            // a ball in water would earn points by its distance.
            ScoreShot();
            SetStep(10);
        }
        break;
    }
    case 10:
        if (mBall && mBall->GetState() == PLAYERBALL_IN_WATER)
            mBall->SetState(PLAYERBALL_AT_REST);
        // A missing ball passes as well, so the game does not hang here.
        if (!mBall || mBall->GetState() == PLAYERBALL_AT_REST)
            SetStep(11);
        break;
    case 11:
        // Leaves the points on screen for two seconds before the turn passes.
        if (mStepTimer > 2.0f)
            NextTurn();
        break;
    case 12:
        // Standings of one player would say little, so a single player gets the score in the info
        // line.
        if (mPlayers.Count() == 1)
        {
            char text[48];
            std::snprintf(text, sizeof(text), "Game ends, score: %d", mPlayers[0].points);
            SetText("Info", text);
            Show("Info", true);
        }
        else
            ShowStandings(true, true);
        Show("Points", false);
        // The follow camera stands back from the ball's aim point by the lie-to-pin distance.
        mLieToPin = 10.0f;
        gShotCamera.SetMode(1, 1);
        SetStep(15);
        break;
    case 14:
        if (mStepTimer > 5.0f)
        {
            ShowStandings(false, false);
            SetStep(5);
        }
        break;
    case 15:
        if (mStepTimer > 10.0f)
        {
            Show("Info", false);
            Show("Points", false);
            // NextTurn may have left mHole at 0 or at the last hole, and PlaceBall does nothing
            // outside the valid range.
            mHole = 1;
            mCurrent = 0;
            ShowStandings(false, true);
            SetStep(4);
        }
        break;
    default:
        break;
    }
    // Added after the switch, so a step tests the time gathered up to the previous frame.
    mStepTimer += GetElapsed();
}

// Without a ball or a valid pin the last values stay. For a pin 12 away on the ground and 5 lower,
// mPinDistance is 13, mHorizontalDistance 12 and mHeightDifference -5.
void CGolfLogicArcade2::UpdateDistances()
{
    Zek::Vector3 pin;
    if (!mBall || !CurrentPin(pin))
        return;
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    mPin = pin;
    mPinDistance = (pin - live).Length();
    mHeightDifference = pin.y - live.y;
    mHorizontalDistance = Horizontal(live, pin);
    mDistanceToPin = mPinDistance;
}

void CGolfLogicArcade2::UpdateRings(float dt)
{
    Zek::Vector3 pin;
    // Without a pin the rings keep their last position but are still updated.
    const bool placed = CurrentPin(pin);
    if (placed)
        pin.y = gZoneManager.GetHeight(pin, nullptr, pin.y) + 0.05f;
    for (RingDecal* ring : mRings)
    {
        if (!ring)
            continue;
        if (placed)
            ring->SetPosition(pin);
        ring->Update(dt);
    }
}

void CGolfLogicArcade2::UpdateMarker()
{
    Zek::Vector3 pin;
    if (!mFlagMarker || !CurrentPin(pin))
        return;
    // As in the course round: the marker helps find a distant pin and stays out of the way near it.
    const Zek::Vector3 camera =
        gGolfCamera && gGolfCamera->GetEntity() ? gGolfCamera->GetEntity()->GetWorldPosition() : pin;
    // Without a camera the pin's own position stands in, which makes the distance 0 and hides the
    // marker.
    mFlagMarker->SetActive((camera - pin).Length() > 30.0f && gGolfLogicSettings.ShowFlagmarker);
}

// The order matters: the ball moves first so that GameStep reacts to its state in this frame, and
// the distances, rings and marker follow because GameStep may have moved the ball or changed the
// hole.
void CGolfLogicArcade2::Update(float dt)
{
    TickClock(dt);
    if (mBall)
        mBall->Update(dt);
    gShotCamera.Update(dt);
    GameStep(dt);
    UpdateDistances();
    if (gGolfLogicSettings.Hardware == HARDWARE_PC)
    {
        UpdateKeys(dt);
        UpdateSwingMeter(dt, true);
    }
    if (mStep >= 8)
    {
        // Holding the button adds 50 percent per second, so full power takes two seconds and then
        // stays at 100.
        if (mHitHeld)
            mHitPower = std::min(mHitPower + 50.0f * dt, 100.0f);
        char text[32];
        std::snprintf(text, sizeof(text), "%.0f%%", mHitPower);
        SetText("HitPercent", text);
        if (Zek::CGuiFrame* marker = Frame("PowerMarker"))
        {
            const Zek::Vector2 pos = marker->GetPosKey();
            // Maps 0 to 100 percent onto x from 0.24 to 0.74, so 40 percent lands at 0.44; y is
            // kept.
            marker->SetPosKey(Zek::Vector2(mHitPower / 100.0f * 0.5f + 0.24f, pos.y));
        }
        // mMeterPower is a fraction, unlike mHitPower, which is already in percent: 0.35 shows as
        // 35%.
        std::snprintf(text, sizeof(text), "%.0f%%", mMeterPower * 100.0f);
        SetText("HitClickPercent", text);
        std::snprintf(text, sizeof(text), "%.2f", mMeterSide);
        SetText("SpinText", text);
    }
    UpdateRings(dt);
    UpdateMarker();
    Zek::CGuiFrame* focus = mGui ? mGui->GetFocusFrame() : nullptr;
    // Enter in the name box takes the same path as a click on the add button.
    if (focus && focus->GetName() == "NameEditBox" && Input_WasKeyPressed(KEY_ENTER))
        OnGuiEvent("AddPlayer", Zek::GUI_EVENT_CLICK);
    SettleShots();
}

// Derives the answer from the step alone and writes reason just when the shot is refused.
ShotIntake CGolfLogicArcade2::GetShotIntake(ShotRefusal& reason) const
{
    switch (mStep)
    {
    case 5:
        // Once the round has started, step 5 passes on to the shot steps by itself, so a shot
        // arriving now is already accepted.
        if (mStart)
            return SHOT_TAKEN;
        reason = SHOTREFUSED_SETUP;
        return SHOT_REFUSED;
    case 7:
    case 8:
        return SHOT_TAKEN;
    case 9:
        reason = SHOTREFUSED_IN_PLAY;
        return SHOT_REFUSED;
    case 10:
    case 11:
        reason = SHOTREFUSED_SCORING;
        return SHOT_REFUSED;
    case 12:
    case 14:
    case 15:
        reason = SHOTREFUSED_RESULTS;
        return SHOT_REFUSED;
    default:
        // The course loading, the choice of the game and of its players: no turn is coming yet.
        reason = SHOTREFUSED_SETUP;
        return SHOT_REFUSED;
    }
}

bool CGolfLogicArcade2::FindShotNoticeFrames(Zek::CGuiFrame*& panel, Zek::CGuiFrame*& text)
{
    // The game keeps the HUD hidden: its own screen's info line tells the player.
    panel = text = Frame("Info");
    // False when the screen has no info line; otherwise panel and text are the same frame.
    return panel != nullptr;
}

// The base class sees each named event first. Pressing matters here just for the hit button, whose
// hold Update turns into power; everything else reacts to the click.
void CGolfLogicArcade2::OnGuiEvent(const char* name, int type)
{
    if (!name)
        return;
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
        // The click on release plays the power gathered so far, about 60 after 1.2 seconds, so it
        // must be read before it is reset for the next hold.
        HitFromClick(Frame(name), mHitPower);
        mHitPower = 0.0f;
    }
    else if (Is(name, "Button1"))
        mGameType = TARGET_ELIMINATION;
    else if (Is(name, "Button2"))
        mGameType = TARGET_POINTS;
    else if (Is(name, "Button3"))
        mGameType = TARGET_PRACTICE;
    else if (Is(name, "AddPlayer"))
    {
        Zek::CGuiFrame* edit = Frame("NameEditBox");
        const char* typed = nullptr;
        if (edit && edit->GetType() == Zek::GUI_EDITBOX)
            if (Zek::CGuiFrame_Text* text = static_cast<Zek::CGuiFrame_EditBox*>(edit)->GetTextChild())
                typed = text->GetText();
        // This name hides the parameter: from here to the end of the block it is the typed player
        // name, not the frame's.
        const Zek::CStrL name(typed ? typed : "");
        AddPlayer(name.GetBuffer());
    }
    else if (Is(name, "ClearPlayerlist"))
    {
        mPlayers.Clear();
        // Keeps the index at the start; until someone is added, CurrentPlayer returns null.
        mCurrent = 0;
        RefreshPlayerList();
    }
    else if (Is(name, "StartRound"))
    {
        if (mPlayers.Count() == 0)
        {
            gLog.Warning("Target game: a round needs at least one player");
            return;
        }
        // Step 5 polls this flag and begins the first turn.
        mStart = true;
        // The list survives from one game to the next, so points, shots and the in-game flag are
        // reset here for each player.
        for (int i = 0; i < mPlayers.Count(); ++i)
        {
            mPlayers[i].inGame = 1;
            mPlayers[i].points = 0;
            mPlayers[i].shots = 0;
        }
        mCurrent = 0;
        Show("PlayerSetup", false);
    }
    else if (Is(name, "NextClubArcade") || Is(name, "PrevClubArcade"))
    {
        CycleClub(Is(name, "NextClubArcade") ? -1 : +1, false);
        ShowClubName();
        Show("FrameSelClub", true);
    }
    else if (Is(name, "Restart"))
        SetStep(0);
    else if (Is(name, "Exit"))
        mExitRequested = true;
    else if (Is(name, "HitZone"))
        mMeterTrigger = true;
    else if (Is(name, "CheckBoxRightHand") || Is(name, "CheckBoxLeftHand"))
    {
        mRightHand = Is(name, "CheckBoxRightHand");
        SendHand();
    }
}

// The base class's result is dropped and true is returned for each event.
bool CGolfLogicArcade2::OnInput(const InputEvent& event)
{
    CGolfLogic::OnInput(event);
    return true;
}
