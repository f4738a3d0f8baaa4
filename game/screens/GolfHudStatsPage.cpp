// The range's statistics page: the shots of the driving range, twenty to a page, filtered by club, with the
// averages of the listed shots under them. The range mode owns the shots and calls the page from its GUI
// events; the HUD's update follows the list's selection and the club filter every frame.

#include "game/screens/GolfHudStatsPage.h"
#include "game/screens/GolfHud.h"

#include "game/golf/course/CourseSettings.h"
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

Zek::CStr Number(const char* format, float value)
{
    Zek::CStr text;
    text.Format(format, value);
    return text;
}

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
    SetColumnLabel(header, "Frame1", metric ? "$$Carry (m)" : "$$Carry (yd)");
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
    float sums[7] = {};
    Zek::CGuiFrame* lastRow = nullptr;
    const int first = (sStatsPage - 1) * kRowsPerPage;
    for (int i = 0; sStatsShots && i < sStatsShots->Count(); ++i)
    {
        const RangeShotRecord& shot = (*sStatsShots)[i];
        if (sStatsClubFilter != -1 && shot.clubIndex != sStatsClubFilter)
            continue;
        // Adding zero turns a negated zero into zero: no "-0" in the list.
        const float side = -shot.launch.sideSpin + 0.0f;
        const float values[7] = {shot.carry,
                                 shot.launch.clubSpeed * kMph,
                                 shot.launch.ballSpeed * kMph,
                                 shot.launch.launchAngle,
                                 shot.launch.backSpin,
                                 side,
                                 shot.launch.azimuth};
        for (int k = 0; k < 7; ++k)
            sums[k] += values[k];
        if (list && sStatsRowCount >= first && sStatsRowCount < first + kRowsPerPage)
        {
            if (Zek::CGuiFrame* row = list->AddItem())
            {
                list->Update(0.0f);
                SetColumnText(row, "Frame0", ClubName(shot.clubIndex));
                SetColumnText(row, "Frame1", Number("%.1f", ToDisplayDistance(shot.carry)).GetBuffer());
                SetColumnText(row, "Frame2", Number("%.1f", values[1]).GetBuffer());
                SetColumnText(row, "Frame3", Number("%.1f", values[2]).GetBuffer());
                SetColumnText(row, "Frame4", Number("%.1f", values[3]).GetBuffer());
                SetColumnText(row, "Frame5", Number("%.0f", values[4]).GetBuffer());
                // A measured side spin shows in "Text", an estimated one in "TextI".
                Zek::CGuiFrame* spin = Child(row, "Frame6");
                const Zek::CStr spinText = Number("%.0f", side);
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
                SetColumnText(row, "Frame7", Number("%.1f", values[6]).GetBuffer());
                sRowShots.Add(i);
                lastRow = row;
            }
        }
        ++sStatsRowCount;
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

    Zek::CGuiFrame* averages = Frame("FrameStatsAvg");
    if (!averages)
        return;
    averages->SetVisible(sStatsRowCount > 0);
    if (sStatsRowCount == 0)
        return;
    const float n = static_cast<float>(sStatsRowCount);
    SetColumnLabel(averages, "Frame1", Number("%.1f", ToDisplayDistance(sums[0] / n)).GetBuffer());
    SetColumnLabel(averages, "Frame2", Number("%.1f", sums[1] / n).GetBuffer());
    SetColumnLabel(averages, "Frame3", Number("%.1f", sums[2] / n).GetBuffer());
    SetColumnLabel(averages, "Frame4", Number("%.1f", sums[3] / n).GetBuffer());
    SetColumnLabel(averages, "Frame5", Number("%.0f", sums[4] / n).GetBuffer());
    SetColumnLabel(averages, "Frame6", Number("%.0f", sums[5] / n).GetBuffer());
    SetColumnLabel(averages, "Frame7", Number("%.1f", sums[6] / n).GetBuffer());
    // Right under the last row of the page, where it stands on the screen.
    Zek::CGuiFrame* parent = averages->GetParent();
    if (lastRow && parent)
    {
        const Zek::Vector2i parentPos = parent->GetScreenPos();
        const int x = averages->GetScreenPos().x - parentPos.x;
        const int y = lastRow->GetScreenPos().y - averages->GetScreenSize().y - kAveragesGap - parentPos.y;
        averages->ResolveAnchor(Zek::Vector2i(x, y));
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
