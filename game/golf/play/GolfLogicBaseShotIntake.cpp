// The shots in from the providers: whether the mode's step takes a shot, the notice of a shot not played and
// why, the shots settled at each frame, a shot handed to the ball (or its club data to the ball launched),
// and at the shot's end its offset from the aim line. Apart from the logic's frame (GolfLogic.cpp) because
// every shot passes here, whichever provider sent it.

#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicBaseInternal.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfHud.h"

#include "game/shotinput/DataProvider.h"

#include "engine/gui/GuiFrame.h"

#include <cmath>
#include <cstdio>

using namespace GolfLogicBaseInternal;

CConsoleVar golf_shot_notice_hold("golf_shot_notice_hold", false);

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
    gGolfHud->mShotNoticeShown = true;
    mShotNotice.drawn = false;
    mShotNotice.secondsLeft = kShotNoticeSeconds;
    mShotNotice.text = text;
}

void CGolfLogic::UpdateShotNotice()
{
    gGolfHud->mShotNoticeShown = mShotNotice.active;
    if (!mShotNotice.active)
        return;
    Zek::CGuiFrame* panel = nullptr;
    Zek::CGuiFrame* label = nullptr;
    // A panel the mode has written its own message into is the mode's again.
    if (!FindShotNoticeFrames(panel, label) || !label->GetText() || mShotNotice.text != label->GetText())
    {
        mShotNotice.active = false;
        gGolfHud->mShotNoticeShown = false;
        return;
    }
    // Its time runs from the first frame that drew it: the frame it came in may have begun long before (a
    // slow frame's time is counted whole), and would take the notice down before anybody could read it.
    if (mShotNotice.drawn && !golf_shot_notice_hold.GetBool())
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
    gGolfHud->mShotNoticeShown = false;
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

void CGolfLogic::RequeuePendingShot()
{
    if (!gDataProvider || !mPendingShot)
        return;
    gDataProvider->ReplaceShot(new CShotData(*mPendingShot));
}
