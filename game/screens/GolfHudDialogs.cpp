// The HUD's confirmation dialog and its small message panels: the mulligan counter, the online error box,
// the club name, the green-view check box, the closest-to-the-pin shot count, the statistics lines, the tip
// timer and the two commands to the online round's page.
#include "game/screens/GolfHudDialogs.h"

#include <cstring>

#include "engine/core/Localization.h"
#include "engine/core/Log.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/SavedGame.h"
#include "game/golf/play/WebGui.h"
#include "game/screens/GolfHud.h"

namespace
{
struct ConfirmEntry
{
    const char* kind;
    const char* text;
};

const ConfirmEntry kConfirmTexts[] = {
    {"exit", "$$c_ConfirmExit"},
    {"concede", "$$c_ConfirmConcedeHole"},
    {"mulligan", "$$c_ConfirmMulligan "},
    {"cleartop", "$$c_ReallyCleartoplists"},
    {"continuematch", "$$c_Playrestofholes"},
    {"dropplayer", "$$c_Dropcurrentplayer"},
};

const char* const kOnlineErrorTexts[] = {
    "Shot report fail, server not reached",
    "Server connection lost, retrying...",
    "Shot report fail, unsuccesful",
    "Shot report fail, unknown error",
    "Shot report fail, the service kept an earlier try of this stroke",
};

constexpr float kTipSeconds = 5.0f;

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// A child of a frame of the game GUI; null (and a warning) when either is missing.
Zek::CGuiFrame* Child(const CGolfHudScreen& hud, const char* parent, const char* child)
{
    Zek::CGuiFrame* frame = hud.Frame(parent);
    if (!frame)
        return nullptr;
    Zek::CGuiFrame* found = frame->FindChild(child, Zek::GUI_ANY);
    if (!found)
        gLog.Warning("Could not find frame '%s' under '%s' of the game GUI", child, parent);
    return found;
}
}  // namespace

const char* Hud_GetConfirmText(const char* kind)
{
    if (!kind)
        return nullptr;
    for (const ConfirmEntry& entry : kConfirmTexts)
        if (std::strcmp(entry.kind, kind) == 0)
            return entry.text;
    return nullptr;
}

const char* Hud_GetOnlineErrorText(int kind)
{
    if (kind < 1 || kind > int(sizeof(kOnlineErrorTexts) / sizeof(kOnlineErrorTexts[0])))
        return nullptr;
    return kOnlineErrorTexts[kind - 1];
}

namespace
{
Zek::CStr ConcedeScoreText()
{
    // What the hole will count, beside the question: the player decides on it.
    Zek::CStr text;
    const int kind = gGolfGameMode ? gGolfGameMode->mKind : GAMEKIND_STROKE;
    if (kind == GAMEKIND_MATCH)
        text = " $$c_ConcedeMatch";
    else if (kind == GAMEKIND_SCRAMBLE)
        text = " $$c_ConcedeScramble";
    else
    {
        const int par = Course_GetPar(-1);
        if (par > 0)
            text.Format(" $$c_ConcedeStroke %d $$c_strokes (par + 5).", par + 5);
        else
            text = " $$c_ConcedeStroke par + 5.";
    }
    return text;
}

// What "Exit" leaves: the round, or the practice or contest the running mode is.
const char* LeaveQuestion()
{
    switch (GameMode)
    {
    case GAMEMODE_RANGE:
        if (const auto* range = dynamic_cast<const CGolfLogicRange*>(gGolfLogic))
        {
            if (range->mLongDrive)
                return "$$c_ConfirmExitLongDrive";
            if (range->mKind == RANGE_CHIPPING || range->mKind == RANGE_PUTTING || range->mCourseHoleRange)
                return "$$c_ConfirmExitPractice";
        }
        return "$$c_ConfirmExitRange";
    case GAMEMODE_CTP:
        return gGolfLogic && gGolfLogic->mLongDriveList ? "$$c_ConfirmExitLongDriveContest" : "$$c_ConfirmExitContest";
    case GAMEMODE_ARCADE:
        return "$$c_ConfirmExitArcade";
    default:
        return "$$c_ConfirmExit";
    }
}
}  // namespace

ConfirmQuestion Hud_ConfirmQuestion(const char* kind, const char* who)
{
    // A question's mark follows the name it asks about, never a "$$" key: a key runs to the next blank, and
    // a mark written onto it would be read as part of the key.
    ConfirmQuestion asked;
    const char* text = Hud_GetConfirmText(kind);
    if (!text)
        return asked;
    const bool named = who && who[0];
    if (std::strcmp(kind, "exit") == 0)
        asked.question = LeaveQuestion();
    else if (std::strcmp(kind, "concede") == 0)
    {
        const int hole = gGolfLogic ? gGolfLogic->GetHole() : 0;
        if (hole >= 1 && hole <= kCourseHoles)
            asked.question.Format("$$c_ConfirmConcedeHole %d?", hole);
        else
            asked.question = "$$c_ConfirmConcedeThisHole";
        asked.note = ConcedeScoreText();
    }
    else if (std::strcmp(kind, "mulligan") == 0)
    {
        if (named)
            asked.question.Format("$$c_ConfirmMulligan $$for %s?", who);
        else
            asked.question = "$$c_ConfirmMulliganAny";
    }
    else if (std::strcmp(kind, "dropplayer") == 0)
    {
        if (named)
            asked.question.Format("$$c_Drop %s $$c_FromTheGame", who);
        else
            asked.question = text;
    }
    else
        asked.question = text;
    return asked;
}

void CGolfHudScreen::ShowConfirm(const char* kind)
{
    mConfirmKind = OrEmpty(kind);
    if (!Hud_GetConfirmText(kind))
        return;
    // Whom the question names: the player the mulligan is for (as the counter names him), or the player
    // dropped.
    Zek::CStr who;
    if (std::strcmp(kind, "mulligan") == 0)
    {
        if (Zek::CGuiFrame* counter = Child(*this, "Mulligan", "TextWho"))
        {
            const char* shown = OrEmpty(counter->GetText());
            who = std::strncmp(shown, "$$for ", 6) == 0 ? shown + 6 : shown;
        }
    }
    else if (std::strcmp(kind, "dropplayer") == 0)
    {
        if (const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer())
            who = Localization_Literal(player->name.GetBuffer());
    }
    const ConfirmQuestion asked = Hud_ConfirmQuestion(kind, who.GetBuffer());
    Zek::CStr message(asked.question);
    message += asked.note;
    Show("Frame_Confirm", true);
    if (Zek::CGuiFrame* box = Child(*this, "Frame_Confirm", "Text"))
        box->SetText(message.GetBuffer());
    PlaceDialogsClearOfTheCard();
}

void CGolfHudScreen::HideConfirm()
{
    Show("Frame_Confirm", false);
    mConfirmKind.Clear();
}

const char* CGolfHudScreen::GetConfirmKind() const
{
    return mConfirmKind.GetBuffer();
}

void CGolfHudScreen::ShowFrame(const char* name)
{
    if (Zek::CGuiFrame* frame = FindFrame(name))
        frame->SetVisible(true);
}

void CGolfHudScreen::HideFrame(const char* name)
{
    if (Zek::CGuiFrame* frame = FindFrame(name))
        frame->SetVisible(false);
}

void CGolfHudScreen::ShowMulligans(int left, const char* playerName)
{
    Zek::CGuiFrame* leftText = Child(*this, "Mulligan", "TextLeft");
    Zek::CGuiFrame* who = Child(*this, "Mulligan", "TextWho");
    if (left == kMulligansNoShot || left == kMulligansBeforeResume)
    {
        // No shot to take back (yet, or since the round was resumed): the greyed button says why, and names
        // nobody.
        if (leftText)
        {
            leftText->SetVisible(true);
            leftText->SetText(left == kMulligansNoShot ? "$$MullNoShot" : "$$MullBeforeResume");
        }
        if (who)
        {
            who->SetVisible(false);
            who->SetText("");
        }
        return;
    }
    if (left == -1)
    {
        // The player has holed out.
        if (leftText)
        {
            leftText->SetVisible(true);
            leftText->SetText("$$MullHoledOut");
        }
    }
    else
    {
        // At 0 with a round's allowance the player has used it up: the greyed button says so. At 0 without
        // one (no mulligans, or as many as the player likes) there is no count to give.
        const bool usedUp = left == 0 && SavedGame_MulliganLimit(gMulliganAllowance) > 0;
        if (leftText)
        {
            Zek::CStr text("$$MullLeft: ");
            text.AppendInt(left);
            leftText->SetText(usedUp ? "$$MullNoneLeft" : text.GetBuffer());
            leftText->SetVisible(left != 0 || usedUp);
        }
        if (who)
            who->SetVisible(left != 0 || usedUp);
    }
    if (who)
    {
        Zek::CStr text("$$for ");
        text += Localization_Literal(playerName);
        who->SetText(text.GetBuffer());
    }
}

void CGolfHudScreen::ShowOnlineError(bool shown, int kind)
{
    Show("Error", shown);
    if (const char* text = Hud_GetOnlineErrorText(kind))
        if (Zek::CGuiFrame* box = Child(*this, "Error", "Text"))
            box->SetText(text);
    if (Zek::CGuiFrame* button = Child(*this, "ButtonErrorOk", "Text"))
        button->SetText("Exit");
}

bool CGolfHudScreen::IsOnlineErrorShown() const
{
    const Zek::CGuiFrame* box = mGui ? mGui->FindFrame("Error", Zek::GUI_ANY, false) : nullptr;
    return box && box->IsVisible();
}

void CGolfHudScreen::ShowClubName(const char* name)
{
    SetText("TextClubName", OrEmpty(name));
}

void CGolfHudScreen::SetGreenViewChecked(bool checked)
{
    mGreenViewChecked = checked;
    Zek::CGuiFrame* frame = Frame("CheckBoxGreenView");
    if (frame && frame->GetType() == Zek::GUI_CHECKBOX)
        static_cast<Zek::CGuiFrame_CheckBox*>(frame)->SetChecked(checked);
}

bool CGolfHudScreen::IsGreenViewChecked() const
{
    // The check box as the player left it; the last value set without a GUI.
    if (mGui)
        if (Zek::CGuiFrame* frame = mGui->FindFrame("CheckBoxGreenView", Zek::GUI_CHECKBOX, false))
            return frame->IsChecked();
    return mGreenViewChecked;
}

void CGolfHudScreen::ShowCtpShotsLeft(int number)
{
    Zek::CStr text;
    text.AppendInt(number);
    SetText("CTPNumShots", text.GetBuffer());
}

void CGolfHudScreen::ShowShotStats(int line, const char* title, const char* text)
{
    if (line != 0 && line != 1)
        return;
    if (Zek::CGuiFrame* frame = Child(*this, "ShotStats", line == 0 ? "Title1" : "Title2"))
        frame->SetText(OrEmpty(title));
    if (Zek::CGuiFrame* frame = Child(*this, "ShotStats", line == 0 ? "Info1" : "Info2"))
        frame->SetText(OrEmpty(text));
}

void CGolfHudScreen::WebShowHud()
{
    gWebGui->SendCommand(3);
}

void CGolfHudScreen::WebReload()
{
    gWebGui->SendCommand(2);
}

void CGolfHudScreen::ResetTipTimer()
{
    mTipTimer = kTipSeconds;
}
