// What the page, the companion and the game service tell the round: the page's commands (taken at the next
// frame), its mulligans and the answers kept for its calls, the companion's remote commands, and the stroke
// reports with the online panel their outcome raises. Apart from the logic's frame (GolfLogic.cpp) because
// they come from outside the game, some of them on the web thread.

#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicBaseInternal.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/StrokeReport.h"

#include "engine/scene/GolfPin.h"

#include <cstdlib>
#include <cstring>

using namespace GolfLogicBaseInternal;

namespace
{
// The page's mulligan decisions kept for its calls to learn.
constexpr int kKeptWebMulliganDecisions = 16;
}  // namespace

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
    // The one the page has not heard yet is kept however many decisions came since.
    if (asked == mWebMulliganUnheard && mWebMulliganUnheardDecision != MULLIGAN_WAITING)
        return mWebMulliganUnheardDecision;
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
    if (mWebMulliganUnheard > mWebMulligansDecided && mWebMulliganUnheard <= mWebMulligansTaken)
        mWebMulliganUnheardDecision = decision;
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

void CGolfLogic::SetWebMulliganUnheard(int asked)
{
    if (asked == mWebMulliganUnheard)
        return;
    mWebMulliganUnheard = asked;
    mWebMulliganUnheardDecision = MULLIGAN_WAITING;
    // Decided already (a call that joins an ask the round has answered): kept from the decisions.
    for (int i = 0, first = mWebMulligansForgotten + 1; i + 1 < mWebMulliganDecisions.Count(); i += 2)
    {
        if (asked >= first && asked <= mWebMulliganDecisions[i])
            mWebMulliganUnheardDecision = mWebMulliganDecisions[i + 1];
        first = mWebMulliganDecisions[i] + 1;
    }
}

void CGolfLogic::WebMulliganHeard(int asked)
{
    if (asked != mWebMulliganUnheard)
        return;
    mWebMulliganUnheard = 0;
    mWebMulliganUnheardDecision = MULLIGAN_WAITING;
}

const char* CGolfLogic::MulliganRefusal() const
{
    if (ComputeMulliganPossible())
        return nullptr;
    if (GameMode != GAMEMODE_COURSE)
        return "this game takes no mulligans";
    if (mOnlineReportFailed)
        return "the round stopped on a failed stroke report (its panel leaves the round)";
    if (mTopView)
        return "the top view is on";
    MulliganStroke stroke;
    if (!FindMulliganStroke(stroke))
        return stroke.holedPlayer >= 0 ? "the last shot was holed" : "no shot of this hole to take back";
    if (!MulliganCanNameStroke(stroke))
        return "the game has no stroke id of the service's for the shot (its report failed, was settled without "
               "one, or the shot was played before the round was resumed)";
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
    // A round stopped on a failed report takes nothing more: its panel's one way is out of the round.
    if (mOnlineReportFailed)
        return false;
    MulliganStroke stroke;
    if (!FindMulliganStroke(stroke))
        return false;
    // Offered as the HUD offers it: a stroke whose finalize is still on its way is named by that finalize's
    // answer, which the request waits for, as the HUD's does; only a stroke the service gave no id is refused.
    return MulliganCanNameStroke(stroke) && !mTopView;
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
