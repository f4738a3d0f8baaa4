// The HUD's sign-in frame, the closest-to-the-pin shot panel, the lists the HUD keeps for other panels (result
// lines, the two top lists, the range's shot list), the lie panel, the top-list panel and the arcade totals.

#include "game/screens/GolfHud.h"

#include "engine/core/Localization.h"
#include "engine/core/Color.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/Renderer.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/screens/Settings.h"

namespace
{
constexpr int kToplistRows = 10;   // rows "Row0" .. "Row9" that SetMode makes
constexpr int kToplistShown = 8;   // entries a list shows at most
constexpr int kShotListShown = 5;  // "Text0" .. "Text4" of "FrameShotList"
constexpr float kArcadeLineH = 40.0f;
constexpr float kArcadeFirstLine = 200.0f;  // pixels above the bottom edge
const Zek::Color kWhite(255, 255, 255, 255);

Zek::CGuiFrame* Child(Zek::CGuiFrame* parent, const char* name)
{
    return parent ? parent->FindChild(name, Zek::GUI_ANY) : nullptr;
}

void SetChildText(Zek::CGuiFrame* parent, const char* name, const char* text)
{
    if (Zek::CGuiFrame* child = Child(parent, name))
        child->SetText(text);
}

void ShowChild(Zek::CGuiFrame* parent, const char* name, bool shown)
{
    if (Zek::CGuiFrame* child = Child(parent, name))
        child->SetVisible(shown);
}

// Checks the box; a box of a group clears the others of its group, a box without one stays alone, so the
// others named are cleared here too.
void CheckOne(Zek::CGuiFrame* chosen, Zek::CGuiFrame* const* others, int count)
{
    for (int i = 0; i < count; ++i)
        if (others[i] && others[i] != chosen)
            others[i]->SetFlag(Zek::GFF_CHECKED, false);
    if (!chosen)
        return;
    if (chosen->GetType() == Zek::GUI_CHECKBOX)
        static_cast<Zek::CGuiFrame_CheckBox*>(chosen)->SetChecked(true);
    else
        chosen->SetFlag(Zek::GFF_CHECKED, true);
}

// The edit box's text lies in its child "Text".
Zek::CGuiFrame* SignInTextFrame(Zek::CGuiFrame* signIn)
{
    Zek::CGuiFrame* edit = Child(signIn, "Editbox");
    return Child(edit, "Text");
}

}  // namespace

// ---- Sign-in ----

void CGolfHudScreen::ShowSignIn(bool showNumShots, int tee)
{
    Zek::CGuiFrame* signIn = Frame("Frame_SignIn");
    if (signIn)
    {
        if (Zek::CGuiFrame* text = SignInTextFrame(signIn))
            text->SetText("");
        signIn->SetVisible(true);
        if (mGui)
            if (Zek::CGuiFrame* edit = Child(signIn, "Editbox"))
                mGui->SetFocus(edit);
        ShowChild(signIn, "FrameNumShots", showNumShots);
    }

    auto box = [this](const char* name) { return mGui ? mGui->FindFrame(name, Zek::GUI_CHECKBOX, true) : nullptr; };
    Zek::CGuiFrame* hands[2] = {box("CheckBoxRightHand"), box("CheckBoxLeftHand")};
    CheckOne(gSettings.DefaultHandRight ? hands[0] : hands[1], hands, 2);

    // Player tee types: red 0, yellow 1, white 2, black 3; white and black both play from the back.
    Zek::CGuiFrame* tees[3] = {box("CheckBoxTeeFront"), box("CheckBoxTeeMid"), box("CheckBoxTeeBack")};
    Zek::CGuiFrame* chosen = nullptr;
    if (tee == 0)
        chosen = tees[0];
    else if (tee == 1)
        chosen = tees[1];
    else if (tee == 2 || tee == 3)
        chosen = tees[2];
    if (chosen)
        CheckOne(chosen, tees, 3);
}

bool CGolfHudScreen::ReadSignInName(Zek::CStr& name, bool hide)
{
    name.Clear();
    Zek::CGuiFrame* signIn = Frame("Frame_SignIn");
    if (!signIn)
        return false;
    if (Zek::CGuiFrame* text = SignInTextFrame(signIn))
        if (const char* typed = text->GetText())
            name = typed;
    if (hide)
        signIn->SetVisible(false);
    if (name.IsEmpty())
        return false;
    signIn->SetVisible(false);
    return true;
}

bool CGolfHudScreen::IsRightHandChecked() const
{
    Zek::CGuiFrame* right = mGui ? mGui->FindFrame("CheckBoxRightHand", Zek::GUI_CHECKBOX, true) : nullptr;
    return right ? right->IsChecked() : true;
}

int CGolfHudScreen::GetSelectedTee() const
{
    auto checked = [this](const char* name)
    {
        Zek::CGuiFrame* frame = mGui ? mGui->FindFrame(name, Zek::GUI_CHECKBOX, true) : nullptr;
        return frame && frame->IsChecked();
    };
    if (checked("CheckBoxTeeMid"))
        return 1;
    if (checked("CheckBoxTeeBack"))
        return 3;
    if (checked("CheckBoxTeeFront"))
        return 0;
    return 1;
}

// ---- Closest-to-the-pin shots and result lines ----

void CGolfHudScreen::AddResultLine(const char* text)
{
    mResultLines.Add(Zek::CStr(text ? text : ""));
}

void CGolfHudScreen::ResetCtpShots()
{
    mResultLines.Clear();
    mCtpShotsFrame = Frame("CTP_Shots");
    for (const char* name : {"First", "Second", "Third"})
        SetChildText(mCtpShotsFrame, name, "");
}

void CGolfHudScreen::ShowCtpShots(float best, int shots, int total)
{
    if (!mCtpShotsFrame)
        mCtpShotsFrame = Frame("CTP_Shots");
    Zek::CStr text;
    text.Format("Shots: %d of %d", shots, total);
    SetChildText(mCtpShotsFrame, "First", text.GetBuffer());
    SetChildText(mCtpShotsFrame, "Second", "$$Roundsbest:");
    // The contests keep -1 while they have no best; spelled as the contest's result after each shot.
    const bool longDrive = !mClosestToPin;
    SetValueText(Child(mCtpShotsFrame, "Third"), [best, longDrive] { return FormatContestResult(best, longDrive); });
}

// ---- Top-list documents ----

void CGolfHudScreen::SetTopList(void* element, bool second)
{
    Zek::CStr& text = second ? mTopListText1 : mTopListText0;
    Zek::CXmlDocument& doc = second ? mTopList1 : mTopList0;
    text.Clear();
    // The element is written out through the document that takes it (it may even be one of its own nodes,
    // so it is written before the document lets go of its arena), then the document parses the text.
    if (auto* node = static_cast<Zek::CXmlNode*>(element))
    {
        doc.SetRoot(node);
        doc.ToString(text);
    }
    doc.Clear();
    if (!text.IsEmpty())
        doc.Parse(text);
    // The list on show takes the new entries now (a result just entered, a list cleared), not only when the
    // panel turns to it next.
    if (second == mShownTopList && mToplistFrame)
    {
        mShownTopList = !second;
        ShowTopList(second);
    }
}

// ---- Shot list ----

void CGolfHudScreen::AddShotListLine(const char* text)
{
    mShotList.InsertAt(0, Zek::CStr(text ? text : ""));
    Zek::CGuiFrame* list = Frame("FrameShotList");
    const int shown = mShotList.Count() < kShotListShown ? mShotList.Count() : kShotListShown;
    for (int i = 0; i < shown; ++i)
    {
        Zek::CStr name;
        name.Format("Text%d", i);
        SetChildText(list, name.GetBuffer(), mShotList[i].GetBuffer());
    }
}

// ---- Lie panel ----

void CGolfHudScreen::ShowSurface(const SurfaceInfo& surface)
{
    Zek::CGuiFrame* lie = Frame("Grass type");
    if (!lie)
        return;
    const int kind = surface.kind;
    const bool sand = surface.name == "Bunker" || surface.name == "Sand";
    const bool green = kind == SURFACE_GREEN || kind == SURFACE_TEE;
    const bool fairway = kind == SURFACE_FAIRWAY;
    const bool bunker = kind == SURFACE_BUNKER && sand;
    const bool waste = kind == SURFACE_BUNKER && !sand;
    ShowChild(lie, "Green", green);
    ShowChild(lie, "Fairway", fairway);
    ShowChild(lie, "Bunker", bunker);
    ShowChild(lie, "Waste", waste);
    ShowChild(lie, "Rough", !green && !fairway && kind != SURFACE_BUNKER);
    ShowChild(lie, "Water", false);
    if (Zek::CGuiFrame* text = Child(lie, "Surface text"))
    {
        text->SetColor(kWhite, 3);
        // A surface without a name (the ground not streamed in yet) is one the panel does not know.
        text->SetText(surface.name.IsEmpty() ? "-" : surface.name.GetBuffer());
    }
}

void CGolfHudScreen::ShowTeeSurface()
{
    Zek::CGuiFrame* lie = Frame("Grass type");
    if (!lie)
        return;
    ShowChild(lie, "Green", true);
    for (const char* name : {"Fairway", "Rough", "Bunker", "Waste", "Water"})
        ShowChild(lie, name, false);
    if (Zek::CGuiFrame* text = Child(lie, "Surface Text"))
    {
        text->SetText("Tee");
        text->SetColor(kWhite, 3);
    }
}

// ---- Top-list panel ----

void CGolfHudScreen::ShowTopList(bool today)
{
    if (today == mShownTopList)
        return;
    mShownTopList = today;
    if (!mToplistFrame)
        return;
    SetChildText(mToplistFrame, "Title", today ? "$$TODAYSBEST" : "$$BESTEVER");

    Zek::CGuiFrame* rows[kToplistRows] = {};
    for (int i = 0; i < kToplistRows; ++i)
    {
        Zek::CStr name;
        name.Format("Row%d", i);
        rows[i] = Child(mToplistFrame, name.GetBuffer());
        SetChildText(rows[i], "Name", "");
        SetChildText(rows[i], "Dist", "");
    }

    const Zek::CStr& source = today ? mTopListText1 : mTopListText0;
    const Zek::CXmlDocument& doc = today ? mTopList1 : mTopList0;
    Zek::CXmlNode* root = doc.GetRoot();
    int count = source.IsEmpty() || !root ? 0 : root->CountElements();
    if (count > kToplistShown)
        count = kToplistShown;
    const bool longDrive = gGolfLogic && gGolfLogic->mLongDriveList;
    for (int j = 0; j < count; ++j)
    {
        const Zek::CXmlNode* entry = root->GetElement(j);
        if (!entry || !rows[j])
            continue;
        rows[j]->SetVisible(true);
        // A typed name shows as typed, never read as a text key.
        SetChildText(rows[j], "Name", Localization_Literal(entry->GetAttribute("name", "")).GetBuffer());
        const float metres = entry->GetAttributeFloat("distance", -1.0f);
        SetValueText(Child(rows[j], "Dist"), [metres, longDrive] { return FormatContestResult(metres, longDrive); });
    }
    // A list without entries says so on its first row rather than stand as an empty box.
    if (count == 0 && rows[0])
    {
        rows[0]->SetVisible(true);
        SetChildText(rows[0], "Name", "$$toplist_none");
    }
}

// ---- Arcade totals ----

void CGolfHudScreen::DrawArcadeTotals()
{
    if (!gRenderer)
        return;
    const Zek::GuiFontSlot* slot = mGui ? mGui->GetFontSlot(0) : nullptr;
    const int font = slot ? slot->fontId : -1;
    Zek::IGuiFontBackend& fonts = Zek::GuiText_GetFontBackend();
    // GUI units count from the bottom edge: the first player's line lies 200 pixels above it, the next ones
    // 40 pixels higher each.
    const int players = gArcadePlayerNames.Count();
    for (int i = 0; i < players; ++i)
    {
        const float y = kArcadeFirstLine + kArcadeLineH * static_cast<float>(i);
        fonts.SetStyle(font, 40.0f, kWhite, Zek::GTA_LEFT | Zek::GTA_MIDDLE);
        fonts.DrawText(10.0f, y, gArcadePlayerNames[i].GetBuffer());
        fonts.SetStyle(font, 40.0f, kWhite, Zek::GTA_RIGHT | Zek::GTA_MIDDLE);
        if (i < mResultLines.Count())
            fonts.DrawText(200.0f, y, mResultLines[i].GetBuffer());
        const float total = i < gArcadeTotals.Count() ? gArcadeTotals[i] : 0.0f;
        if (total != 0.0f)
        {
            Zek::CStr text;
            text.Format("T: %.2f", total);
            fonts.DrawText(320.0f, y, text.GetBuffer());
        }
    }
}
