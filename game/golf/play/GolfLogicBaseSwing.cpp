// The player's own swing without a launch monitor: the club in hand (chosen for the distance, cycled by keys
// and buttons), the aim turned, the hit button's click and the keyboard swing meter, each handing the test
// mode the shot to strike. Apart from the shots in (GolfLogicBaseShotIntake.cpp), which take whatever the
// provider then delivers.

#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicBaseInternal.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfHud.h"

#include "game/shotinput/DataProvider.h"

#include "engine/framework/Input.h"
#include "engine/gui/GuiFrame.h"
#include "engine/scene/GolfPin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace GolfLogicBaseInternal;

namespace
{
constexpr int kKeyRight = 262;
constexpr int kKeyLeft = 263;
constexpr int kKeySpace = 32;
constexpr int kKeyLeftShift = 340;
constexpr int kKeyRightShift = 344;
constexpr int kKeyRightControl = 345;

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

// The current player's bag (the first bag without a player).
const ClubBag& CurrentBag()
{
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    return player ? PlayerRoster_GetBag(*player) : gClubBags[0];
}
}  // namespace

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

const ClubInfo* CGolfLogic::CurrentClubInfo() const
{
    return ClubTable_IsValidIndex(mClub) ? &gClubTable[mClub] : nullptr;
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
