// The course round's rules of a hole: the round over, the gimme and the putts it counts, the pick-up, the
// hazard under the ball and the drop out of water, and the end of a hole with the next hole's order. Apart
// from the turns (CourseGameTurn.cpp) because they score a stroke rather than play it.

#include "game/golf/play/CourseGame.h"
#include "game/golf/play/CourseGameInternal.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/ShotCamera.h"

#include "game/shotinput/DataProvider.h"

#include "engine/scene/Scene.h"

#include <cmath>
#include <cstdint>

using namespace CourseGameInternal;

namespace
{
float HorizontalDistance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}
}  // namespace

bool CGolfLogicCourseGame::NoStrokesYet() const
{
    int64_t sum = 0;
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        sum += gPlayerRoster.mPlayers[i].strokes;
    return sum == 0;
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
