// Leaving a round while a stroke is under way at the game service. The service holds the stroke the game
// created when the ball was struck until its finalize comes: a round left with the ball still in the air
// (the HUD's way out, the page's way offline, the contest's "Exit") would leave it pending there for good, and
// a service that keeps one pending stroke per player refuses every later stroke of his. So the round is played
// on, at once, as far as that stroke's report: the ball flown out on its own simulation, the mode's steps run
// on the time they would have waited, and the finalize they make goes with the round's other reports, which go
// on after the round has closed.
#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeReport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"

extern CConsoleVar sc_PhysicsTimeScale;

namespace
{
// A ball's flight ends within its simulation's own limit, one step of it a pass; the steps that score it wait
// seconds at most (a water drop's five, a hole's score shown): those pass a quarter of a second at a time.
constexpr float kLeaveWaitStep = 0.25f;
constexpr int kLeavePasses = int(kBallMaxFlightTime / kBallStep) + int(60.0f / kLeaveWaitStep);
}  // namespace

bool CGolfLogic::StrokeInPlay() const
{
    // A mode scores its ball once it lies (or is in the water): the stroke is in play until the ball is put
    // back for the next shot, unless the mode has reported it before.
    return mBall && mBall->GetState() != PLAYERBALL_IDLE;
}

void CGolfLogic::FinishStrokeOnLeaving()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (!player || !StrokeInPlay() || !StrokeReports_StrokeOpen(*player))
        return;
    const Zek::CStr name = player->name;
    gLog.Printf("The round is left with %s's stroke under way: its ball is played out and the stroke reported to "
                "the game service\n",
                name.GetBuffer());
    int passes = 0;
    for (; passes < kLeavePasses && StrokeInPlay() && StrokeReports_StrokeOpen(*player); ++passes)
    {
        bool flying = false;
        if (mBall)
        {
            CGolfBall* ball = mBall->GetGolfBall();
            const int state = mBall->GetState();
            flying = ball && ball->IsFlying() && (state == PLAYERBALL_FLYING || state == PLAYERBALL_IN_PLAY);
            // One step of the simulation as a frame of that time runs it (the pose the game reads the ball's
            // place from included), whatever the game's time scale: a scale that held the ball would hold it
            // here for good.
            const float scale = sc_PhysicsTimeScale.GetFloat();
            if (flying && scale > 0.0f)
                ball->UpdateFrame(kBallStep / scale);
            else if (flying)
            {
                if (ball->IsCurrentModel())
                    ball->Step(kBallStep, kBallStep);
                else
                    ball->StepLegacy(kBallStep, kBallStep);
                ball->UpdateFrame(0.0f);
            }
            mBall->Update(kBallStep);
        }
        mElapsed = mFrameTime = flying ? kBallStep : kLeaveWaitStep;
        GameStep(mElapsed);
    }
    if (StrokeReports_StrokeOpen(*player))
        gLog.Warning("The round is left with %s's stroke still open at the game service: its steps did not report "
                     "it within %d passes",
                     name.GetBuffer(), passes);
}
