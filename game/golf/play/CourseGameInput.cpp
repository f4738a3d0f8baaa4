// The course round's input: the HUD's clicks, the companion's commands and the questions they open
// (concede, mulligan, drop the player, play on after a decided match), each answer taken only at a step
// that takes it. Apart from the turns (CourseGameTurn.cpp) because a click comes at any step, and only
// raises what the turn's wait acts on.

#include "game/golf/play/CourseGame.h"
#include "game/golf/play/CourseGameInternal.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/WebGui.h"

#include "engine/gui/GuiFrame.h"
#include "engine/scene/Entity.h"

#include <cstdlib>
#include <cstring>

using namespace CourseGameInternal;

namespace
{
bool IsTurnQuestion(const char* kind)
{
    return std::strcmp(kind, "concede") == 0 || std::strcmp(kind, "mulligan") == 0 ||
           std::strcmp(kind, "dropplayer") == 0;
}
}  // namespace

void CGolfLogicCourseGame::OnRemoteCommand(const char* name, const char* value)
{
    CGolfLogic::OnRemoteCommand(name, value);
    if (name && std::strcmp(name, "MULLIGAN") == 0)
    {
        // A question is answered first: the launch monitor's mulligan never closes "Leave the round?" in its place.
        if (std::strcmp(gGolfHud->GetConfirmKind(), "exit") == 0)
        {
            gLog.Printf("The launch monitor's mulligan is not taken: \"Leave the round?\" is open\n");
            return;
        }
        mMulliganClicked = true;
        gGolfHud->ClearFocus();
        gGolfHud->HideConfirm();
    }
}

bool CGolfLogicCourseGame::TakesAnswer(const char* kind) const
{
    // The turn's questions only while the turn waits for its shot, and not while the service is asked for a
    // mulligan: the turn is held until its answer, which may take the turn back.
    return !IsTurnQuestion(kind) || (mStep == CGSTEP_WAIT_SHOT && mMulliganReport == 0);
}

void CGolfLogicCourseGame::CloseUnansweredQuestion()
{
    const char* kind = gGolfHud->GetConfirmKind();
    if (!kind || !kind[0] || TakesAnswer(kind))
        return;
    // A shot played while the question was open (or any other move of the round) answers it as "Cancel":
    // the struck ball stands, and no question stays open whose "OK" would do nothing.
    gLog.Printf("The question \"%s\" closes unanswered: the round moved on to step %d\n", kind, mStep);
    gGolfHud->ClearFocus();
    gGolfHud->HideConfirm();
}

void CGolfLogicCourseGame::OnGuiEvent(const char* name, int type)
{
    if (!name)
        return;
    if (mInputBlocked)
    {
        if (type == 0 && std::strcmp(name, "ButtonErrorOk") == 0)
        {
            if (gGolfOnline->IsLoggedIn())
                gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
            mExitRequested = true;
        }
        return;
    }
    const Zek::CStr pending(gGolfHud->GetConfirmKind());
    CGolfLogic::OnGuiEvent(name, type);
    // Held, the button hits at full power from the press on: a click let go within one slow frame reaches
    // the release before any frame could raise the power.
    if (type == 2 && std::strcmp(name, "HitButton") == 0)
    {
        mHitHeld = true;
        mMeterValue = 1.0f;
    }
    if (type != 0)
        return;
    if (std::strcmp(name, "Confirm_Ok") == 0 && !pending.IsEmpty() && !TakesAnswer(pending.GetBuffer()))
    {
        // Closed each frame once the round moves on (CloseUnansweredQuestion); an answer never reaches a step
        // that would drop it.
        gLog.Printf("The answer to \"%s\" comes at step %d, which does not take it: the question closes\n",
                    pending.GetBuffer(), mStep);
        gGolfHud->HideConfirm();
    }
    else if (std::strcmp(name, "Confirm_Ok") == 0)
    {
        if (pending == "mulligan")
        {
            mMulliganClicked = true;
            gGolfHud->ClearFocus();
            gGolfHud->HideConfirm();
        }
        else if (pending == "concede")
        {
            mConcedeClicked = true;
            gGolfHud->HideConfirm();
        }
        else if (pending == "continuematch")
        {
            // The rest of the holes are played: the final card gives way to the next turn.
            gGolfHud->mScorecardShown = false;
            gGolfHud->mRoundOver = false;
            gShotCamera.SetMode(1, 1);
            SetStep(CGSTEP_NEXT_PLAYER);
            WriteSavedGame();
            gGolfHud->ShowMessage(nullptr, HUDMSG_TEXT);
            gGolfHud->HideConfirm();
        }
        else if (pending == "dropplayer")
        {
            CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
            DropPlayer(player ? player->index : 0);
            gGolfHud->ClearFocus();
            gGolfHud->HideConfirm();
        }
    }
    if (!pending.IsEmpty())
        return;
    // A turn's question opens only while the step takes its answer (the buttons are off otherwise; a click
    // on its way as the step changed opens nothing).
    if (std::strcmp(name, "Concede") == 0)
    {
        if (TakesAnswer("concede"))
            gGolfHud->ShowConfirm("concede");
    }
    else if (std::strcmp(name, "Scorecard") == 0)
        mScorecardClicked = true;
    else if (std::strcmp(name, "TopView") == 0)
        mTopView = !mTopView;
    else if (std::strcmp(name, "CheckBoxGreenView") == 0)
    {
        mGreenView = gGolfHud->IsGreenViewChecked();
        // The box shows the view by its tick alone: kept in focus it would stay lit as if pressed.
        gGolfHud->ClearFocus();
        if (mBall)
        {
            Zek::Vector3 live, aim;
            mBall->GetPositionAndAim(live, aim, true);
            gMinimap->Update(0.0f, BallMoving(mBall), live, HeadingDegrees(aim), mBall->GetState() == kBallAtRest);
        }
    }
    else if (std::strcmp(name, "Mulligan") == 0)
    {
        if (TakesAnswer("mulligan") && mMulliganOffered)
            gGolfHud->ShowConfirm("mulligan");
    }
    else if (std::strcmp(name, "DropPlayer") == 0)
    {
        if (TakesAnswer("dropplayer"))
            gGolfHud->ShowConfirm("dropplayer");
    }
    else if (std::strcmp(name, "HitButton") == 0 && mHitHeld)
    {
        mHitHeld = false;
        HitFromClick(gGolfHud->FindFrame(name));
        mMeterValue = 0.0f;
    }
    else if (std::strcmp(name, "IndividualScorecard") == 0)
        gGolfHud->HideScorecard();
    else if (std::strncmp(name, "drop_player", 11) == 0)
    {
        // A player's drop button asks once more before it drops the player.
        Zek::CGuiFrame* frame = gGolfHud->FindFrame(name);
        Zek::CGuiFrame* text = frame ? frame->FindChild("Text", Zek::GUI_ANY) : nullptr;
        const char* shown = text ? text->GetText() : nullptr;
        if (shown && std::strcmp(shown, "Drop") == 0)
            text->SetText("Confirm Drop");
        else if (mStep == CGSTEP_WAIT_SHOT || mStep == CGSTEP_SCORECARD)
            DropPlayer(std::atoi(name + 11));
        else
        {
            // A drop moves the turn on: during a flight or after the round it would cut the steps short.
            gLog.Printf("A player is dropped only while a turn waits for its shot (step %d)\n", mStep);
        }
    }
}
