// The range's statistics page: the shots of the driving range, twenty to a page, filtered by club, with the
// averages of the listed shots under them. The range mode owns the shots and calls the page from its GUI
// events; the HUD's update follows the list's selection and the club filter every frame.

#include "game/screens/GolfHudStatsPage.h"
#include "game/screens/GolfHud.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/shotinput/ClubTable.h"

#include "engine/core/Array.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameList.h"

#include <algorithm>

namespace
{
constexpr int kRowsPerPage = 20;
constexpr float kMph = 2.236934f;
// Pixels between the last row and the averages under it.
constexpr int kAveragesGap = 4;

using RangeShots = Zek::TArray<RangeShotRecord>;

int sStatsPage = 1;
int sStatsClubFilter = -1;
int sStatsRowCount = 0;
const RangeShots* sStatsShots = nullptr;
// The row and the filter item chosen at the last poll. They are compared with what the list holds now and
// never followed: the lists delete their items on every build.
const Zek::CGuiFrame* sStatsSelectedRow = nullptr;
const Zek::CGuiFrame* sStatsComboItem = nullptr;
// The shot index of each row of the list, and the club of each item of the filter's list (-1 all clubs), by
// item index.
Zek::TArray<int> sRowShots;
Zek::TArray<int> sComboClubs;

Zek::CGuiFrame* Child(Zek::CGuiFrame* parent, const char* name)
{
    return parent ? parent->FindChild(name, Zek::GUI_ANY) : nullptr;
}

void SetChildText(Zek::CGuiFrame* parent, const char* name, const char* text)
{
    if (Zek::CGuiFrame* frame = Child(parent, name))
        frame->SetText(text);
}

// The "_Label" of a row's column frame.
void SetColumnLabel(Zek::CGuiFrame* row, const char* column, const char* text)
{
    SetChildText(Child(row, column), "_Label", text);
}

void SetColumnText(Zek::CGuiFrame* row, const char* column, const char* text)
{
    SetChildText(Child(row, column), "Text", text);
}

// The page's columns: carry, club speed, ball speed, launch angle, back spin, side spin, launch direction.
constexpr int kColumns = 7;
// Each column's number format ("-" for a value the shot does not have).
const char* const kColumnFrames[kColumns + 1] = {"Frame0", "Frame1", "Frame2", "Frame3",
                                                 "Frame4", "Frame5", "Frame6", "Frame7"};
const char* const kColumnFormats[kColumns] = {"%.1f", "%.1f", "%.1f", "%.1f", "%.0f", "%.0f", "%.1f"};

// A shot's values as the columns show them (carry in the display unit, speeds in mph); unknown where the
// shot has none: no carry for a ball that never landed, no club speed where none was measured.
// A putt's launch angle and spins are unknown here as on the shot panels.
void ColumnValues(const RangeShotRecord& shot, float (&values)[kColumns])
{
    const ShotLaunchData launch = HudValue_ShownLaunch(shot.launch, shot.clubIndex);
    // A putt carries nothing: its distance is how far it rolled, in the column's unit.
    const bool putt = shot.clubIndex == kClubPutter;
    values[0] = ToDisplayDistance(HudValue_Length(putt ? shot.total : shot.carry));
    values[1] = launch.clubSpeed * kMph;
    values[2] = launch.ballSpeed * kMph;
    values[3] = launch.launchAngle;
    values[4] = launch.backSpin;
    // Adding zero turns a negated zero into zero: no "-0" in the list.
    values[5] = -launch.sideSpin + 0.0f;
    values[6] = launch.azimuth;
}

// The range's ball is in flight or rolling: its shot joins the list once it comes to rest.
bool ShotInPlay()
{
    const CPlayerBall* ball = gGolfLogic ? gGolfLogic->GetBall() : nullptr;
    const int state = ball ? ball->GetState() : PLAYERBALL_IDLE;
    return state == PLAYERBALL_FLYING || state == PLAYERBALL_IN_PLAY;
}

// What the last build was made from: the number of the range's shots and whether a shot was in play. When
// either changes while the page is open, the page is built again.
int sStatsBuiltShots = 0;
bool sStatsBuiltInPlay = false;

const char* ClubName(int club)
{
    return ClubTable_IsValidIndex(club) ? gClubTable[club].name : "";
}

Zek::CGuiFrame_List* AsList(Zek::CGuiFrame* frame)
{
    return frame && frame->GetType() == Zek::GUI_LIST ? static_cast<Zek::CGuiFrame_List*>(frame) : nullptr;
}

// The index of the item in the list, -1 when it is none of its items.
int ItemIndex(const Zek::CGuiFrame_List* list, const Zek::CGuiFrame* item)
{
    if (!list || !item)
        return -1;
    for (int i = 0; i < list->GetItemCount(); ++i)
        if (list->GetItem(i) == item)
            return i;
    return -1;
}

// An item's label: its child "Label", or the item itself when it is the text.
void SetItemLabel(Zek::CGuiFrame* item, const char* text)
{
    if (!item)
        return;
    if (Zek::CGuiFrame* label = Child(item, "Label"))
        label->SetText(text);
    else
        item->SetText(text);
}
}  // namespace

int StatsPage_GetPage()
{
    return sStatsPage;
}

int StatsPage_GetClubFilter()
{
    return sStatsClubFilter;
}

int StatsPage_GetRowCount()
{
    return sStatsRowCount;
}

void StatsPage_Reset()
{
    sStatsPage = 1;
    sStatsClubFilter = -1;
    sStatsRowCount = 0;
    sStatsShots = nullptr;
    sStatsSelectedRow = nullptr;
    sStatsComboItem = nullptr;
    sRowShots.Clear();
    sComboClubs.Clear();
}

void CGolfHudScreen::ForgetStatsShots(const void* shots)
{
    if (!shots || shots == sStatsShots)
        sStatsShots = nullptr;
}

void CGolfHudScreen::BuildStatsPage(const void* shots)
{
    Zek::CGuiFrame* page = Frame("StatsPage");
    if (!page)
        return;
    page->SetVisible(true);
    if (Zek::CGuiFrame* open = Frame("ShowStats"))
        open->SetEnabled(false);
    mGui->SetFocus(page);

    if (shots)
    {
        sStatsShots = static_cast<const RangeShots*>(shots);
        sStatsPage = 1;
    }
    sStatsSelectedRow = nullptr;
    Show("FrameStatsRemove", false);

    // The filter offers the clubs the shots were played with.
    bool played[kClubCount] = {};
    if (sStatsShots)
        for (int i = 0; i < sStatsShots->Count(); ++i)
            if (ClubTable_IsValidIndex((*sStatsShots)[i].clubIndex))
                played[(*sStatsShots)[i].clubIndex] = true;
    Zek::CGuiFrame* header = Frame("StatsHeader");
    Zek::CGuiFrame* combo = Child(header, "StatsComboBox");
    if (combo)
    {
        combo->Update(0.0f);
        Zek::CGuiFrame_List* choices = AsList(Child(combo, "_List"));
        sComboClubs.Clear();
        // The chosen item goes with the list's items.
        sStatsComboItem = nullptr;
        if (choices)
        {
            choices->Clear();
            SetItemLabel(choices->AddItem(), "$$all");
            sComboClubs.Add(-1);
            for (int club = 0; club < kClubCount; ++club)
                if (played[club])
                {
                    SetItemLabel(choices->AddItem(), ClubName(club));
                    sComboClubs.Add(club);
                }
        }
    }
    Zek::CStr filterText("$$Allclubs");
    if (ClubTable_IsValidIndex(sStatsClubFilter) && played[sStatsClubFilter])
        filterText.Format("Club: %s", ClubName(sStatsClubFilter));
    else
        sStatsClubFilter = -1;
    SetChildText(combo, "_Label", filterText.GetBuffer());

    const bool metric = gGolfSettings->Metric();
    // A putt's row gives the length it rolled in this column: the label says so when the list holds one.
    bool putts = false;
    if (const auto* range = dynamic_cast<const CGolfLogicRange*>(gGolfLogic))
        for (int i = 0; i < range->mStats.Count(); ++i)
            putts = putts || range->mStats[i].clubIndex == kClubPutter;
    SetColumnLabel(header, "Frame1",
                   putts ? (metric ? "$$CarryOrPutt (m)" : "$$CarryOrPutt (yd)") : (metric ? "$$Carry (m)" : "$$Carry (yd)"));
    SetColumnLabel(header, "Frame2", "$$c_Club (mph)");
    SetColumnLabel(header, "Frame3", "$$c_Ball (mph)");
    SetColumnLabel(header, "Frame4", "$$c_Launch  \xC2\xB0");
    SetColumnLabel(header, "Frame5", "$$Backspin");
    SetColumnLabel(header, "Frame6", "$$Sidespin");
    SetColumnLabel(header, "Frame7", "$$Launch_dir \xC2\xB0");

    Zek::CGuiFrame_List* list = AsList(Frame("StatsList"));
    if (list)
        list->Clear();
    sRowShots.Clear();
    sStatsRowCount = 0;
    CHudValueAverage averages[kColumns];
    Zek::CGuiFrame* lastRow = nullptr;
    const int first = (sStatsPage - 1) * kRowsPerPage;
    for (int i = 0; sStatsShots && i < sStatsShots->Count(); ++i)
    {
        const RangeShotRecord& shot = (*sStatsShots)[i];
        if (sStatsClubFilter != -1 && shot.clubIndex != sStatsClubFilter)
            continue;
        float values[kColumns];
        ColumnValues(shot, values);
        for (int k = 0; k < kColumns; ++k)
            averages[k].Add(values[k]);
        if (list && sStatsRowCount >= first && sStatsRowCount < first + kRowsPerPage)
        {
            if (Zek::CGuiFrame* row = list->AddItem())
            {
                list->Update(0.0f);
                SetColumnText(row, "Frame0", ClubName(shot.clubIndex));
                for (int k = 0; k < 5; ++k)
                    SetColumnText(row, kColumnFrames[k + 1], FormatValue(values[k], kColumnFormats[k]).GetBuffer());
                // A measured side spin shows in "Text", an estimated one in "TextI".
                Zek::CGuiFrame* spin = Child(row, "Frame6");
                const Zek::CStr spinText = FormatValue(values[5], kColumnFormats[5]);
                const bool estimated = shot.launch.spinEstimated != 0;
                if (Zek::CGuiFrame* measuredText = Child(spin, "Text"))
                {
                    measuredText->SetText(spinText.GetBuffer());
                    measuredText->SetVisible(!estimated);
                }
                if (Zek::CGuiFrame* estimatedText = Child(spin, "TextI"))
                {
                    estimatedText->SetText(spinText.GetBuffer());
                    estimatedText->SetVisible(estimated);
                }
                SetColumnText(row, "Frame7", FormatValue(values[6], kColumnFormats[6]).GetBuffer());
                sRowShots.Add(i);
                lastRow = row;
            }
        }
        ++sStatsRowCount;
    }

    // An empty list says why: no shot has come to rest yet, or the one in play has not.
    sStatsBuiltShots = sStatsShots ? sStatsShots->Count() : 0;
    sStatsBuiltInPlay = ShotInPlay();
    if (Zek::CGuiFrame* note = Frame("StatsNote"))
    {
        note->SetVisible(sStatsRowCount == 0);
        note->SetText(sStatsBuiltInPlay ? "$$stats_in_play" : "$$stats_none");
    }

    Zek::CGuiFrame* select = Frame("StatsPageSelect");
    if (select)
    {
        select->SetVisible(sStatsRowCount > kRowsPerPage);
        if (sStatsRowCount > kRowsPerPage)
        {
            Zek::CStr text;
            text.Format("Shot %d to %d", first + 1, std::min(sStatsPage * kRowsPerPage, sStatsRowCount));
            SetChildText(select, "Text", text.GetBuffer());
        }
    }

    Zek::CGuiFrame* averageRow = Frame("FrameStatsAvg");
    if (!averageRow)
        return;
    averageRow->SetVisible(sStatsRowCount > 0);
    if (sStatsRowCount == 0)
        return;
    // Each average over the shots that have the value: a column without any reads "-".
    for (int k = 0; k < kColumns; ++k)
        SetColumnLabel(averageRow, kColumnFrames[k + 1], FormatValue(averages[k].Get(), kColumnFormats[k]).GetBuffer());
    // Right under the last row of the page, where it stands on the screen.
    Zek::CGuiFrame* parent = averageRow->GetParent();
    if (lastRow && parent)
    {
        const Zek::Vector2i parentPos = parent->GetScreenPos();
        const int x = averageRow->GetScreenPos().x - parentPos.x;
        const int y = lastRow->GetScreenPos().y - averageRow->GetScreenSize().y - kAveragesGap - parentPos.y;
        averageRow->ResolveAnchor(Zek::Vector2i(x, y));
    }
}

void CGolfHudScreen::HideStatsPage()
{
    Show("StatsPage", false);
    if (Zek::CGuiFrame* open = Frame("ShowStats"))
        open->SetEnabled(true);
}

int CGolfHudScreen::GetSelectedStatsRow()
{
    if (!sStatsSelectedRow)
        return -1;
    Zek::CGuiFrame_List* list = AsList(Frame("StatsList"));
    const int row = ItemIndex(list, sStatsSelectedRow);
    if (list)
        list->SetSelection(-1, true);
    if (row < 0 || row >= sRowShots.Count())
        return -1;
    return sRowShots[row];
}

void CGolfHudScreen::ScrollStatsPage(int pages)
{
    sStatsPage += pages;
    const int count = sStatsRowCount > 0 ? (sStatsRowCount - 1) / kRowsPerPage + 1 : 1;
    if (sStatsPage <= 0)
        sStatsPage = count;
    else if (sStatsPage > count)
        sStatsPage = 1;
    BuildStatsPage(nullptr);
}

void CGolfHudScreen::PollStatsPage()
{
    Zek::CGuiFrame* page = mGui ? mGui->FindFrame("StatsPage", Zek::GUI_ANY, false) : nullptr;
    mStatsPageOpen = page && page->IsVisible();
    if (!mStatsPageOpen)
        return;
    // A shot that came to rest (or a ball gone into the water) while the page was open is shown now, not
    // when the page is opened again.
    if ((sStatsShots ? sStatsShots->Count() : 0) != sStatsBuiltShots || ShotInPlay() != sStatsBuiltInPlay)
        BuildStatsPage(nullptr);

    Zek::CGuiFrame_List* list = AsList(Frame("StatsList"));
    Zek::CGuiFrame* selected = list ? list->GetSelectedItem() : nullptr;
    if (selected != sStatsSelectedRow)
    {
        sStatsSelectedRow = selected;
        Zek::CGuiFrame* remove = Frame("FrameStatsRemove");
        if (remove)
        {
            remove->SetVisible(selected != nullptr);
            Zek::CGuiFrame* spot = Child(selected, "FrameRemove");
            if (spot && remove->GetParent())
            {
                const Zek::Vector2i at = spot->GetScreenPos();
                const Zek::Vector2i parentPos = remove->GetParent()->GetScreenPos();
                remove->ResolveAnchor(Zek::Vector2i(at.x - parentPos.x, at.y - parentPos.y));
            }
        }
    }

    Zek::CGuiFrame* combo = Child(Frame("StatsHeader"), "StatsComboBox");
    Zek::CGuiFrame_List* choices = AsList(Child(combo, "_List"));
    Zek::CGuiFrame* chosen = choices ? choices->GetSelectedItem() : nullptr;
    if (!chosen || chosen == sStatsComboItem)
        return;
    sStatsComboItem = chosen;
    const int item = ItemIndex(choices, chosen);
    sStatsClubFilter = item >= 0 && item < sComboClubs.Count() ? sComboClubs[item] : -1;
    BuildStatsPage(nullptr);
}
