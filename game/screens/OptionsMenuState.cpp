/*
 * Collects the options of a round (players, game type, gimme, mulligans, green speed) and turns
 * them into the setup for the hole choice. Init copies the first player row into the others and
 * fills mPlayers from the settings. Update sends each click to a stepper, to SetNumPlayers or to
 * ApplyPlayerSetting, which change the state and rewrite the frames showing it. Player names, the
 * player count and the game type are kept only in the frames, and StartRound and BuildSetupXml
 * read them back from there. One settings panel is shared by all player rows, and mExpandedRow
 * tells whose it is.
 */
#include "game/screens/OptionsMenuState.h"

#include "game/screens/CourseCatalog.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/MenuFrames.h"
#include "game/screens/Settings.h"

#include "game/golf/play/CourseGame.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"

#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"

#include <algorithm>
#include <cstring>

// Indexed by gSettings.Gimmie_option. The two ends are markers rather than distances: 0 stands for
// the two-putt maximum and 99 for auto-putt.
const float GimmeDistancesFeet[8] = {0.0f, 3.0f, 10.0f, 15.0f, 20.0f, 30.0f, 40.0f, 99.0f};
// Indexed by the mulligan choice; -1 means unlimited.
const int MulligansPerRound[5] = {0, 1, 3, 10, -1};
// Holds an index into MulligansPerRound, not a count, and keeps the choice between visits to the
// screen.
int gMulligansOption = 1;

namespace
{
constexpr int kGimmeChoices = 8;
// Index of the 99 entry in GimmeDistancesFeet; the two have to move together.
constexpr int kAutoPuttChoice = 7;
constexpr int kMulligansChoices = 5;
constexpr int kDistanceTables = 5;
constexpr int kBallTypes = 3;  // "No Ball" is not offered here
constexpr int kClubSets = 4;
constexpr int kShotShapes = 5;
constexpr float kMetresPerFoot = 0.3048f;

// Both tee arrays are indexed by PlayerSetup::tee: 0 red, 1 yellow, 2 black.
const char* const kTeeTexts[3] = {"$$Tee: $$Women", "$$Tee: $$Men", "$$Tee: $$Pro"};
const char* const kTeeBoxes[3] = {"CheckBoxRed", "CheckBoxYellow", "CheckBoxBlack"};

bool IsAutoPuttHardware()
{
    return gSettings.Hardware == HARDWARE_SARVO || gSettings.Hardware == HARDWARE_KORMLUND;
}

// Frame names count from one, so the player at index 0 of mPlayers has the row "Ply1".
Zek::CStr RowName(int number)
{
    Zek::CStr name;
    name.Format("Ply%d", number);
    return name;
}

// "DistTable" comes from the settings file; a hand-edited value outside the table uses its nearest end.
int ClampTable(int table)
{
    return std::clamp(table, 0, kDistanceTables - 1);
}

// Steps a choice by one and keeps it within 0..count-1.
int StepClamped(int value, int step, int count)
{
    // Stops at the ends instead of wrapping as the gimme and mulligan steppers do: with five
    // choices, 4 plus 1 stays 4 and 0 minus 1 stays 0.
    return std::clamp(value + step, 0, count - 1);
}
}  // namespace

Zek::CStr CState_OptionsMenu::DistanceText(int table)
{
    return ClubTable_DistanceText(ClampTable(table), gSettings.DistUnit == 1);
}

// Takes a row counted from zero and clamps it, so callers holding mExpandedRow pass one less.
Zek::CStr CState_OptionsMenu::DistanceTableText(int row) const
{
    return DistanceText(mPlayers[std::clamp(row, 0, kMaxPlayers - 1)].distanceTable);
}

// The order matters here: the game type boxes, the row copies and the panel pointer must be in
// place before SetNumPlayers, and mPlayers must be filled before the rows are refreshed.
bool CState_OptionsMenu::Init()
{
    if (!InitCommon())
        return false;

    // Both choices index tables, so a value out of range is pulled to the nearest end first.
    mGimmeChoice = std::clamp(gSettings.Gimmie_option, 0, kGimmeChoices - 1);
    mMulligansChoice = std::clamp(gMulligansOption, 0, kMulligansChoices - 1);
    MenuSetChecked(MenuFrame(mGui, "CheckBoxMatch"), false);
    // Set before SetNumPlayers(1) below, which reads these boxes: a match box still ticked would
    // turn the 1 into 2.
    MenuSetChecked(MenuFrame(mGui, "CheckBoxStroke"), true);

    const bool autoPutt = IsAutoPuttHardware();
    MenuSetVisible(MenuFrame(mGui, "GimmieTextSarvo1"), autoPutt);
    MenuSetVisible(MenuFrame(mGui, "GimmieTextSarvo2"), autoPutt);
    MenuSetVisible(MenuFrame(mGui, "GimmieTextSarvo3"), autoPutt);
    if (autoPutt)
    {
        // The launch monitor putts by itself: the gimme is fixed to auto-putt.
        mGimmeChoice = kAutoPuttChoice;
        gSettings.Gimmie_option = kAutoPuttChoice;
        MenuSetText(MenuFrame(mGui, "GimmieHeader"), "$$SarvoAutoGimmie");
        MenuSetVisible(MenuFrame(mGui, "GimmieSelected"), false);
        MenuSetVisible(MenuFrame(mGui, "Frame_GimmiePrev"), false);
        MenuSetVisible(MenuFrame(mGui, "Frame_GimmieNext"), false);
        MenuSetText(MenuFrame(mGui, "GimmieTextSarvo1"), "$$Sarvo0to10");
        MenuSetText(MenuFrame(mGui, "GimmieTextSarvo2"), "$$SarvoGreater10");
        MenuSetText(MenuFrame(mGui, "GimmieTextSarvo3"), "$$SarvoGreater30");
        MenuSetText(MenuFrame(mGui, "GimmieText"), "$$SarvoAny");
        // The rule's lines stand where the stepper would; its last line goes under them, not over the third.
        Zek::CGuiFrame* rule = MenuFrame(mGui, "GimmieText");
        if (Zek::CGuiFrame* third = MenuFrame(mGui, "GimmieTextSarvo3"); rule && third)
        {
            // The rule is placed by its bottom edge, so its own height is subtracted as well. If
            // the third line ends at 280 and the rule is 40 high, its bottom goes to 240 and its
            // top touches the third line.
            const int thirdBottom = MenuScreenTop(third) - third->GetScreenSize().y;
            MenuPlaceAtScreenY(rule, rule->GetPosPixels().x, thirdBottom - rule->GetSizePixels().y);
        }
    }
    else
        StepGimme(0);
    // A step of zero changes no choice; it writes the current one to the globals and its text to
    // the screen.
    StepMulligans(0);
    MenuSetText(MenuFrame(mGui, "GameTypeText"), "$$c_scoring_sys_stroke");

    const char* const speedBoxes[4] = {"CheckBoxFast", "CheckBoxMedium", "CheckBoxSlow", "CheckBoxSlowest"};
    // The box order is the value of Green_speed, 0 for fast to 3 for slowest, and Update stores
    // the same numbers.
    for (int i = 0; i < 4; ++i)
        MenuSetChecked(MenuFrame(mGui, speedBoxes[i]), gSettings.Green_speed == i);

    // The first row is the template of the others.
    Zek::CGuiFrame* first = MenuFrame(mGui, "Ply1");
    if (first)
    {
        // Renamed before the row is copied, so each copy contains an "F1" that the loop can find
        // and renumber.
        if (Zek::CGuiFrame* inner = first->FindChild("Frame", Zek::GUI_ANY))
            inner->SetName("F1");
        const Zek::Vector2i pos = first->GetPosPixels();
        const Zek::Vector2i size = first->GetSizePixels();
        const int firstTop = MenuScreenTop(first);
        first->SaveLayoutKey();
        first->SetPosRelative(true);
        MenuSetText(MenuChild(MenuChild(first, "F1"), "DistTable"), DistanceText(gSettings.DistTable).GetBuffer());
        for (int j = 2; j <= kMaxPlayers; ++j)
        {
            Zek::CGuiFrame* row = first->Duplicate();
            if (!row)
                continue;
            // Named before it joins the parent, so that a search for "Ply1" there keeps finding
            // the template.
            row->SetName(RowName(j).GetBuffer());
            if (first->GetParent())
                Zek::CGuiFrame::AddChild(first->GetParent(), row);
            // Each row below the one before.
            MenuPlaceAtScreenY(row, pos.x, firstTop - j * size.y);
            Zek::CStr inner;
            inner.Format("F%d", j);
            if (Zek::CGuiFrame* f = MenuChild(row, "F1"))
                f->SetName(inner.GetBuffer());
            MenuSetChecked(MenuChild(row, "CheckBoxYellow"), true);
        }
    }

    mExpandedRow = -1;
    // Fetched before SetNumPlayers, whose layout step hides this panel.
    mExpandPanel = MenuFrame(mGui, "Expand");
    MenuSetVisible(MenuFrame(mGui, "Expand_ZT3"), false);
    SetNumPlayers(1);

    for (int i = 0; i < kMaxPlayers; ++i)
    {
        PlayerSetup& p = mPlayers[i];
        p.rightHanded = 1;
        p.tee = 1;
        p.distanceTable = ClampTable(gSettings.DistTable);
        // The ball, club and shot values index the name tables without a further check. Clamping
        // here and stepping with StepClamped keep them in range.
        p.ballType = std::clamp(gSettings.DefaultBallType, 0, kBallTypes - 1);
        p.clubSet = std::clamp(gSettings.DefaultClubSet, 0, kClubSets - 1);
        p.shotShape = std::clamp(gSettings.DefaultShotShape, 0, kShotShapes - 1);
    }
    for (int i = 0; i < kMaxPlayers; ++i)
        RefreshPlayerRow(i);
    return true;
}

// Fits the wanted count to the game type: a match is exactly 2, a scramble at least 2, stroke play
// at least 1. Asking for 1 in a scramble gives 2. The boxes must therefore show the new game type
// before this is called.
void CState_OptionsMenu::SetNumPlayers(int count)
{
    const bool match = MenuIsChecked(MenuFrame(mGui, "CheckBoxMatch"));
    const bool scramble = MenuIsChecked(MenuFrame(mGui, "CheckBoxScramble"));
    int low = 1;
    int high = kMaxPlayers;
    if (match)
        low = high = 2;
    else if (scramble)
        low = 2;
    count = std::clamp(count, low, high);
    MenuSetEnabled(MenuFrame(mGui, "Frame_FewerPlayers"), low < count);
    MenuSetEnabled(MenuFrame(mGui, "Frame_MorePlayers"), count < high);
    // A greyed arrow says why beside the count.
    Zek::CStr why;
    // The match case comes first because low and high are both 2 there, and the note about the
    // minimum would otherwise appear.
    if (match)
        why = "$$opt_players_match";
    else if (count == low)
        why = scramble ? "$$opt_players_scramble" : "$$opt_players_min";
    else if (count == high)
        why.Format("$$opt_players_max %d", high);
    MenuSetText(MenuFrame(mGui, "PlayersNote"), why.GetBuffer());
    Zek::CStr text(count);
    // This text is the only record of the player count; Update and StartRound parse it back into a
    // number.
    MenuSetText(MenuFrame(mGui, "NumPlayers"), text.GetBuffer());
    for (int i = 1; i <= kMaxPlayers; ++i)
        MenuSetVisible(mGui ? mGui->FindFrame(RowName(i).GetBuffer(), Zek::GUI_ANY, false) : nullptr, i <= count);
    LayoutPlayerRows();
}

// Stacks the visible rows below the first one and fits the open panel in under its row. Needed
// after each change of the player count or of mExpandedRow.
void CState_OptionsMenu::LayoutPlayerRows()
{
    Zek::CGuiFrame* first = MenuFrame(mGui, "Ply1");
    if (!first)
        return;
    const Zek::Vector2i p = first->GetPosPixels();
    const Zek::Vector2i size = first->GetSizePixels();
    // Hidden first and shown again only when the loop reaches the expanded row, so a closed panel
    // disappears.
    MenuSetVisible(mExpandPanel, false);
    // The cursor counts down from the top edge of the first row, on the screen.
    const int top = MenuScreenTop(first);
    int cursor = 0;
    // i is the row above the gap and i + 1 the row being placed. With rows 40 high and a 100 high
    // panel under row 1, the panel's bottom is 140 below the top, the cursor moves to 141 and row
    // 2 ends at 181. Without the panel the cursor is 41 and row 2 ends at 81.
    for (int i = 1; i < kMaxPlayers; ++i)
    {
        if (i == mExpandedRow && mExpandPanel)
        {
            cursor += size.y;
            const int panelHeight = mExpandPanel->GetSizePixels().y;
            MenuPlaceAtScreenY(mExpandPanel, p.x, top - cursor - panelHeight);
            mExpandPanel->SetVisible(true);
            cursor += panelHeight + 1;
        }
        else
            cursor += size.y + 1;
        Zek::CGuiFrame* next = mGui->FindFrame(RowName(i + 1).GetBuffer(), Zek::GUI_ANY, false);
        if (next && next->IsVisible())
        {
            next->SetSizePixels(size);
            MenuPlaceAtScreenY(next, p.x, top - cursor - size.y);
        }
    }
}

// Wraps at both ends, so one step back from 0 gives 7, the auto-putt entry. The setting is updated
// at once, not when the round starts.
void CState_OptionsMenu::StepGimme(int step)
{
    mGimmeChoice += step;
    if (mGimmeChoice < 0)
        mGimmeChoice = kGimmeChoices - 1;
    else if (mGimmeChoice >= kGimmeChoices)
        mGimmeChoice = 0;
    gSettings.Gimmie_option = mGimmeChoice;
    const float v = GimmeDistancesFeet[mGimmeChoice];
    const bool metric = gSettings.DistUnit == 1;

    Zek::CStr selected;
    // Exact float comparison works because v is copied unchanged from the table. The markers are
    // handled before the units: 10 feet reads "3.0 m" in metric and "10 feet" otherwise.
    if (v == 99.0f)
        selected = "$$c_Autoputt";
    else if (v == 0.0f)
        selected = "$$c_Max2Putts";
    else if (metric)
        selected.Format("%.1f %s", v * kMetresPerFoot, "m");
    else
        selected.Format("%.0f feet", v);
    MenuSetText(MenuFrame(mGui, "GimmieSelected"), selected.GetBuffer());

    const char* rule = v == 0.0f ? "$$c_GimmeInside3" : "$$c_GimmeInsideX";
    if (v == 99.0f)
        rule = "$$c_AutoputtRules";
    MenuSetText(MenuFrame(mGui, "GimmieText"), rule);
}

// Wraps like StepGimme and keeps two globals in step with the member.
void CState_OptionsMenu::StepMulligans(int step)
{
    mMulligansChoice += step;
    if (mMulligansChoice < 0)
        mMulligansChoice = kMulligansChoices - 1;
    else if (mMulligansChoice >= kMulligansChoices)
        mMulligansChoice = 0;
    gMulligansOption = mMulligansChoice;
    // The course game counts the mulligans by the same index.
    gMulliganAllowance = mMulligansChoice;

    // Only the label uses the table value: choice 3 reads 10 and choice 4 reads as unlimited,
    // while the globals receive 3 and 4.
    const int n = MulligansPerRound[mMulligansChoice];
    Zek::CStr text;
    if (n == -1)
        text = "$$c_unlimited";
    else if (n == 0)
        text = "$$c_none";
    else
        text = Zek::CStr(n);
    MenuSetText(MenuFrame(mGui, "MulliganSelected"), text.GetBuffer());
}

// Rewrites the summary of one player, counted from zero, from mPlayers. Rows that do not exist are
// skipped, since the child lookups and text setters accept null.
void CState_OptionsMenu::RefreshPlayerRow(int row)
{
    if (row < 0 || row >= kMaxPlayers || !mGui)
        return;
    const PlayerSetup& p = mPlayers[row];
    Zek::CGuiFrame* frame = mGui->FindFrame(RowName(row + 1).GetBuffer(), Zek::GUI_ANY, false);
    Zek::CGuiFrame* info = MenuChild(frame, "InfoFrame");
    MenuSetText(MenuChild(info, "Info_Hand"), p.rightHanded ? "$$Hand: $$Right" : "$$Hand: $$Left");
    MenuSetText(MenuChild(info, "Info_Tee"), kTeeTexts[std::clamp(p.tee, 0, 2)]);
    Zek::CStr dist("$$Dist_abbr ");
    dist += DistanceTableText(row);
    MenuSetText(MenuChild(info, "Info_Dist"), dist.GetBuffer());

    Zek::CGuiFrame* info2 = MenuChild(frame, "InfoFrame2");
    const struct
    {
        const char* frame;
        const char* label;
        const Zek::CStr& value;
    } more[] = {
        {"Info_BallType", "Ball Type: ", gBallTypeNames[p.ballType]},
        {"Info_Clubset", "Club set: ", gClubSetNames[p.clubSet]},
        {"Info_Shotshape", "Shot Trajectory: ", gShotShapeNames[p.shotShape]},
    };
    for (const auto& m : more)
    {
        Zek::CGuiFrame* f = MenuChild(info2, m.frame);
        Zek::CStr text(m.label);
        text += m.value;
        MenuSetText(f, text.GetBuffer());
        // The three bag lines are filled but kept hidden, so every refresh hides them again.
        MenuSetVisible(f, false);
    }
}

// Loads the shared panel from the expanded player, counted from one. It is called when a row
// opens; afterwards ApplyPlayerSetting updates the stepper texts one at a time.
void CState_OptionsMenu::FillExpandPanel()
{
    if (mExpandedRow < 1 || mExpandedRow > kMaxPlayers || !mExpandPanel)
        return;
    const PlayerSetup& p = mPlayers[mExpandedRow - 1];
    Zek::CGuiFrame* tee = MenuChild(mExpandPanel, "Tee");
    for (int i = 0; i < 3; ++i)
        MenuSetChecked(MenuChild(tee, kTeeBoxes[i]), p.tee == i);
    Zek::CGuiFrame* hand = MenuChild(mExpandPanel, "Handness");
    MenuSetChecked(MenuChild(hand, "CheckBoxLeft"), !p.rightHanded);
    MenuSetChecked(MenuChild(hand, "CheckBoxRight"), p.rightHanded);
    Zek::CGuiFrame* settings = MenuChild(MenuChild(mExpandPanel, "ClubDist"), "DistSettings");
    MenuSetText(MenuChild(settings, "DistTable"), DistanceTableText(mExpandedRow - 1).GetBuffer());
    // The panel opens showing this player's choices, not those of the player it was open for before.
    MenuSetText(MenuChild(mExpandPanel, "BallTypeText"), gBallTypeNames[p.ballType].GetBuffer());
    MenuSetText(MenuChild(mExpandPanel, "ClubSetText"), gClubSetNames[p.clubSet].GetBuffer());
    MenuSetText(MenuChild(mExpandPanel, "ShotShapeText"), gShotShapeNames[p.shotShape].GetBuffer());
}

// Changes one setting of the expanded player according to the clicked frame's name, and does
// nothing while no row is open. An unknown or null name changes no value and only refreshes the
// row. Tick marks are left to the caller.
void CState_OptionsMenu::ApplyPlayerSetting(const char* frameName, Zek::CGuiFrame* clicked)
{
    if (mExpandedRow < 1 || mExpandedRow > kMaxPlayers)
        return;
    PlayerSetup& p = mPlayers[mExpandedRow - 1];
    const Zek::CStr name(frameName ? frameName : "");
    Zek::CGuiFrame* parent = clicked ? clicked->GetParent() : nullptr;
    if (name == "CheckBoxRed")
        p.tee = 0;
    else if (name == "CheckBoxYellow")
        p.tee = 1;
    else if (name == "CheckBoxBlack")
        p.tee = 2;
    else if (name == "CheckBoxLeft")
        p.rightHanded = 0;
    else if (name == "CheckBoxRight")
        p.rightHanded = 1;
    else if (name == "PrevDistTable" || name == "NextDistTable")
    {
        p.distanceTable = StepClamped(p.distanceTable, name == "PrevDistTable" ? -1 : 1, kDistanceTables);
        // The text is looked up beside the clicked arrow. Without a parent only this text is
        // skipped; the new value is still stored.
        MenuSetText(MenuChild(parent, "DistTable"), DistanceTableText(mExpandedRow - 1).GetBuffer());
    }
    else if (name == "PrevBallType" || name == "NextBallType")
    {
        p.ballType = StepClamped(p.ballType, name == "PrevBallType" ? -1 : 1, kBallTypes);
        MenuSetText(MenuChild(parent, "BallTypeText"), gBallTypeNames[p.ballType].GetBuffer());
    }
    else if (name == "PrevClubSet" || name == "NextClubSet")
    {
        p.clubSet = StepClamped(p.clubSet, name == "PrevClubSet" ? -1 : 1, kClubSets);
        MenuSetText(MenuChild(parent, "ClubSetText"), gClubSetNames[p.clubSet].GetBuffer());
    }
    else if (name == "PrevShotShape" || name == "NextShotShape")
    {
        p.shotShape = StepClamped(p.shotShape, name == "PrevShotShape" ? -1 : 1, kShotShapes);
        MenuSetText(MenuChild(parent, "ShotShapeText"), gShotShapeNames[p.shotShape].GetBuffer());
    }
    // The summary in the player's row repeats these settings, so it is rewritten after every
    // change.
    RefreshPlayerRow(mExpandedRow - 1);
}

// Writes one "ply" element for each player and one "info" element for the round. The count is
// clamped, so the setup has at least one player even if the count text was unreadable.
Zek::CStr CState_OptionsMenu::BuildSetupXml(int count) const
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* setup = doc.NewElement("setup");
    doc.SetRoot(setup);
    Zek::CXmlNode* players = setup->AddElement("players");
    // Ball, club and shot choices are written for this one device only, which is narrower than the
    // auto-putt test.
    const bool withBag = gSettings.Hardware == HARDWARE_SARVO;
    count = std::clamp(count, 1, kMaxPlayers);
    for (int i = 0; i < count; ++i)
    {
        const PlayerSetup& p = mPlayers[i];
        Zek::CXmlNode* ply = players->AddElement("ply");
        Zek::CGuiFrame* row = mGui ? mGui->FindFrame(RowName(i + 1).GetBuffer(), Zek::GUI_ANY, false) : nullptr;
        // Names are read from the edit boxes because mPlayers does not hold them. An empty box in
        // the third row gives "Player 3".
        Zek::CStr name(MenuText(MenuChild(row, "EditBoxName")));
        if (name.IsEmpty())
            name.Format("Player %d", i + 1);
        ply->AddAttribute("name", name.GetBuffer());
        ply->AddAttribute("tee", p.tee == 0 ? "red" : p.tee == 2 ? "black" : "yellow");
        ply->AddAttribute("hand", p.rightHanded ? "right" : "left");
        ply->AddAttributeInt("clubdist", p.distanceTable);
        if (withBag)
        {
            ply->AddAttributeInt("BallType", p.ballType);
            ply->AddAttributeInt("ClubSet", p.clubSet);
            ply->AddAttributeInt("ShotShape", p.shotShape);
        }
    }
    Zek::CXmlNode* info = setup->AddElement("info");
    // Match is the fallback, used when neither the stroke nor the scramble box is ticked.
    const char* type = "match";
    if (MenuIsChecked(mGui ? mGui->FindFrame("CheckBoxStroke", Zek::GUI_ANY, false) : nullptr))
        type = "stroke";
    else if (MenuIsChecked(mGui ? mGui->FindFrame("CheckBoxScramble", Zek::GUI_ANY, false) : nullptr))
        type = "scramble";
    info->AddAttribute("type", type);
    // Written in feet whatever unit the screen shows, so choice 2 gives 10 even when the label
    // reads "3.0 m".
    info->AddAttributeFloat("gimmie", GimmeDistancesFeet[std::clamp(mGimmeChoice, 0, kGimmeChoices - 1)], 1);
    const bool haveCourse = gCourseIndex >= 0 && gCourseIndex < gCourseCatalog.Count();
    info->AddAttribute("course", haveCourse ? gCourseCatalog[gCourseIndex].path.GetBuffer() : "");
    Zek::CStr text;
    doc.ToString(text);
    return text;
}

// Refuses to start without a valid course index, since the catalog is indexed with it below.
void CState_OptionsMenu::StartRound()
{
    if (gCourseIndex < 0 || gCourseIndex >= gCourseCatalog.Count())
    {
        gLog.Warning("Options: no course chosen (index %d of %d), the round does not start", gCourseIndex,
                     gCourseCatalog.Count());
        return;
    }
    int count = Zek::CStr(MenuText(MenuFrame(mGui, "NumPlayers"))).ToInt();
    if (MenuIsChecked(MenuFrame(mGui, "CheckBoxMatch")))
        count = 2;
    const Zek::CStr setup = BuildSetupXml(count);
    // The hole choice replaces this only for a partial selection, so a full round starts at hole
    // 1.
    gStartHole = 1;
    SetupGame(setup, gCourseCatalog[gCourseIndex].path.GetBuffer());
    // Switched to last, because the hole choice adds to the setup prepared here.
    gStateManager.SwitchTo("OptionsHoles");
}

void CState_OptionsMenu::Update(float dt)
{
    CState_Base::Update(dt);
    if (!mGui)
        return;
    while (Zek::CGuiFrame* clicked = NextClickedFrame())
    {
        const Zek::CStr name = clicked->GetName();
        // Read again for each click, as an earlier click handled in the same loop may have changed
        // the count.
        const int players = Zek::CStr(MenuText(MenuFrame(mGui, "NumPlayers"))).ToInt();
        if (name == "Frame_Play")
            StartRound();
        else if (name == "Frame_MorePlayers")
            SetNumPlayers(players + 1);
        else if (name == "Frame_FewerPlayers")
            SetNumPlayers(players - 1);
        else if (name == "CheckBoxStroke" || name == "CheckBoxMatch" || name == "CheckBoxScramble")
        {
            const char* const kinds[3] = {"CheckBoxStroke", "CheckBoxMatch", "CheckBoxScramble"};
            // All three boxes are written, so exactly the clicked one ends up ticked, and this
            // happens before SetNumPlayers reads them.
            for (const char* kind : kinds)
                MenuSetChecked(MenuFrame(mGui, kind), name == kind);
            if (name == "CheckBoxMatch")
            {
                SetNumPlayers(2);
                MenuSetText(MenuFrame(mGui, "GameTypeText"), "$$c_scoring_sys_match");
            }
            else
            {
                // The current count is passed again to be fitted to the new type: 1 player becomes
                // 2 on choosing scramble, and 2 stay 2 when leaving a match.
                SetNumPlayers(players);
                MenuSetText(MenuFrame(mGui, "GameTypeText"),
                            name == "CheckBoxStroke" ? "$$c_scoring_sys_stroke" : "$$c_scoring_sys_scramble");
            }
        }
        else if (name == "CheckBoxRed" || name == "CheckBoxYellow" || name == "CheckBoxBlack")
        {
            ApplyPlayerSetting(name.GetBuffer(), clicked);
            // Only boxes beside the clicked one are cleared, because the player rows have boxes
            // with the same names.
            for (const char* box : kTeeBoxes)
                if (name != box)
                    MenuSetChecked(MenuChild(clicked->GetParent(), box), false);
        }
        else if (name == "CheckBoxLeft" || name == "CheckBoxRight" || name == "PrevDistTable" ||
                 name == "NextDistTable" || name == "PrevBallType" || name == "NextBallType" || name == "PrevClubSet" ||
                 name == "NextClubSet" || name == "PrevShotShape" || name == "NextShotShape")
            ApplyPlayerSetting(name.GetBuffer(), clicked);
        else if (name == "CheckBoxFast")
            gSettings.Green_speed = 0;
        else if (name == "CheckBoxMedium")
            gSettings.Green_speed = 1;
        else if (name == "CheckBoxSlow")
            gSettings.Green_speed = 2;
        else if (name == "CheckBoxSlowest")
            gSettings.Green_speed = 3;
        else if (name == "Back")
            gStateManager.SwitchTo("MainMenu");
        else if (name == "Frame_GimmiePrev")
            StepGimme(-1);
        else if (name == "Frame_GimmieNext")
            StepGimme(1);
        else if (name == "Frame_MulligansPrev")
            StepMulligans(-1);
        else if (name == "Frame_MulligansNext")
            StepMulligans(1);
        else if (name == "PopSettings")
        {
            const Zek::CGuiFrame* rowFrame = clicked->GetParent();
            if (!rowFrame || rowFrame->GetName().IsEmpty())
                continue;
            const Zek::CStr& rowName = rowFrame->GetName();
            // The row number is the last character of the parent's name, so "Ply3" and "F3" both
            // give 3. This works for single-digit rows, and a result outside the player range is
            // ignored.
            const int row = rowName[rowName.Length() - 1] - '0';
            if (row < 1 || row > kMaxPlayers)
                continue;
            // A click on the open row closes it. A click on another row moves the panel there,
            // filled with that player's values before the layout shows it.
            if (row == mExpandedRow)
                mExpandedRow = -1;
            else
            {
                mExpandedRow = row;
                FillExpandPanel();
            }
            LayoutPlayerRows();
        }
    }
}
