// "game.gui": the driving range's statistics page. A list of the range's shots, twenty rows to a page, under
// a header with the club filter and the column titles, the averages of the listed shots under the last row,
// the page turner and the buttons that empty the list and close the page.

#include "tools/guigen/GuiHudPieces.h"
#include "tools/guigen/GuiScreens.h"

#include "engine/gui/GuiFrameList.h"

#include <cstdio>

namespace GuiGen
{

namespace
{
constexpr int kPageW = 1680;
constexpr int kColumnsW = 1600;
constexpr int kRowH = 36;
// The averages under the last row stand out from the rows: bold, on a row of their own height with room
// for the bold text at every window size.
constexpr int kAverageRowH = 48;
constexpr int kRows = 20;
constexpr int kClubColumnW = 260;
constexpr int kValueColumnW = 184;
constexpr int kRemoveW = 120;
const Zek::Color kEstimated(255, 214, 120, 255);

// A frame the generator places itself: left and top edges as the other builders measure them.
template <class T>
T* PlaceFrame(T* frame, Zek::CGuiFrame* parent, const char* name, const Box& box)
{
    frame->SetName(name);
    frame->SetFlag(Zek::GFF_SIZE_FROM_IMAGE, false);
    frame->SetKeyFlag(Zek::GKF_LEFT, true);
    frame->SetKeyFlag(Zek::GKF_BOTTOM, false);
    frame->SetKeyFlag(Zek::GKF_TOP, true);
    frame->SetPosKey(Zek::Vector2(static_cast<float>(box.x), static_cast<float>(box.y)));
    frame->SetSizeKey(Zek::Vector2(static_cast<float>(box.w), static_cast<float>(box.h)));
    frame->SaveLayoutKey();
    Zek::CGuiFrame::AddChild(parent, frame);
    return frame;
}

// A list's item template: the list places its items by their bottom-left corner, from its top down.
Zek::CGuiFrame* ItemTemplate(Zek::CGuiFrame_List* list, const char* name, int width, int height)
{
    Zek::CGuiFrame* item = PlaceFrame(new Zek::CGuiFrame(list->GetDocument()), list, name, Box{0, 0, width, height});
    item->SetKeyFlag(Zek::GKF_TOP, false);
    item->SetKeyFlag(Zek::GKF_BOTTOM, true);
    item->SaveLayoutKey();
    return item;
}

// The left edge of column 0 (the club) to 7.
int ColumnX(int column)
{
    return column == 0 ? 0 : kClubColumnW + (column - 1) * kValueColumnW;
}

int ColumnW(int column)
{
    return column == 0 ? kClubColumnW : kValueColumnW;
}

const char* ColumnName(int column)
{
    static char names[8][8];
    std::snprintf(names[column], sizeof(names[column]), "Frame%d", column);
    return names[column];
}

// Columns 1 to 7 of the header and the averages: each a frame with its text "_Label".
void ValueColumns(Zek::CGuiFrame* parent, int height, bool bold, const Zek::Color& colour)
{
    for (int c = 1; c <= 7; ++c)
    {
        Zek::CGuiFrame* column = Group(parent, ColumnName(c), Box{ColumnX(c), 0, ColumnW(c), height});
        Label(column, "_Label", "", Box{8, 0, ColumnW(c) - 16, height}, kSmallSize, bold, Align::Right, colour);
    }
}

// The list's row template: the club and seven values, the side spin twice (measured in "Text", estimated in
// "TextI"), and the spot where the delete button stands beside a selected row.
void RowTemplate(Zek::CGuiFrame_List* list)
{
    Zek::CGuiFrame* row = ItemTemplate(list, "Row", kColumnsW, kRowH);
    row->SetColor(kRowColour, 1);
    row->SetColor(Zek::Color(38, 140, 222, 140), 2);
    row->SetBlendKind(Zek::GUI_BLEND_BLEND);
    for (int c = 0; c <= 7; ++c)
    {
        Zek::CGuiFrame* column = Group(row, ColumnName(c), Box{ColumnX(c), 0, ColumnW(c), kRowH});
        const Align align = c == 0 ? Align::Left : Align::Right;
        Label(column, "Text", "", Box{8, 0, ColumnW(c) - 16, kRowH}, kSmallSize, c == 0, align);
        if (c == 6)
            Label(column, "TextI", "", Box{8, 0, ColumnW(c) - 16, kRowH}, kSmallSize, false, align, kEstimated)
                ->SetVisible(false);
    }
    Group(row, "FrameRemove", Box{kColumnsW - kRemoveW, 2, kRemoveW, kRowH - 4});
}

// The club filter: its text "_Label" and the drop-down list "_List" of the clubs played, which opens below.
void ClubFilter(Zek::CGuiFrame* header)
{
    auto* combo = PlaceFrame(new Zek::CGuiFrame_ComboBox(header->GetDocument()), header, "StatsComboBox",
                             Box{0, 0, kClubColumnW - 12, 52});
    combo->SetColor(kHudButton, 1);
    combo->SetColor(kAccentPressed, 2);
    combo->SetColor(kHudButton, 4);
    combo->SetCornerRadius(kButtonRadius, 15);
    combo->SetBlendKind(Zek::GUI_BLEND_BLEND);
    Label(combo, "_Label", "$$Allclubs", Box{12, 0, kClubColumnW - 36, 52}, kSmallSize, true);
    auto* choices =
        PlaceFrame(new Zek::CGuiFrame_List(header->GetDocument()), combo, "_List", Box{0, 56, kClubColumnW - 12, 440});
    choices->SetColor(Zek::Color(20, 24, 30, 240), 15);
    choices->SetCornerRadius(kButtonRadius, 15);
    choices->SetBlendKind(Zek::GUI_BLEND_BLEND);
    choices->SetVisible(false);
    Zek::CGuiFrame* item = ItemTemplate(choices, "Item", kClubColumnW - 12, 44);
    item->SetColor(kClear, 1);
    item->SetColor(kAccent, 2);
    item->SetBlendKind(Zek::GUI_BLEND_BLEND);
    Label(item, "Label", "", Box{12, 0, kClubColumnW - 36, 44}, kSmallSize);
}
}  // namespace

void HudStatsPanels(Zek::CGuiFrame* root)
{
    // Opaque: the page stands over the range's own panels, whose texts must not show through its rows.
    Zek::CGuiFrame* page = Hidden(Panel(root, "StatsPage", Box{(kScreenW - kPageW) / 2, 40, kPageW, 1000}));
    page->SetColor(Zek::Color(12, 16, 22, 255), 15);
    const int left = (kPageW - kColumnsW) / 2;

    auto* list = PlaceFrame(new Zek::CGuiFrame_List(root->GetDocument()), page, "StatsList",
                            Box{left, 96, kColumnsW, kRows * kRowH});
    list->SetColor(kClear, 15);
    list->SetBlendKind(Zek::GUI_BLEND_BLEND);
    RowTemplate(list);
    // Over the list while it has no row: why it is empty.
    Hidden(
        Label(page, "StatsNote", "", Box{left + 8, 104, kColumnsW - 16, 48}, kBodySize, false, Align::Left, kTextDim));

    Zek::CGuiFrame* averages = Group(page, "FrameStatsAvg", Box{left, 96 + kRows * kRowH + 4, kColumnsW, kAverageRowH});
    Label(averages, "AvgCaption", "$$stats_average", Box{8, 0, kClubColumnW - 16, kAverageRowH}, kSmallSize, true,
          Align::Left, kTextDim);
    ValueColumns(averages, kAverageRowH, true, kTextColour);
    averages->SetVisible(false);

    Hidden(HudButton(page, "FrameStatsRemove", "$$stats_remove", Box{left + kColumnsW - kRemoveW, 98, kRemoveW, 32}));

    Zek::CGuiFrame* select = Hidden(Group(page, "StatsPageSelect", Box{left, 904, 560, kButtonH}));
    HudArrow(select, "StatsPagePrev", "arrow_left", Box{0, 0, kButtonH, kButtonH});
    Label(select, "Text", "", Box{kButtonH + 8, 0, 560 - 2 * kButtonH - 16, kButtonH}, kBodySize, true, Align::Centre);
    HudArrow(select, "StatsPageNext", "arrow_right", Box{560 - kButtonH, 0, kButtonH, kButtonH});
    HudButton(page, "FrameStatsClear", "$$stats_clear", Box{left + kColumnsW - 600, 904, 280, kButtonH});
    HudButton(page, "CloseStats", "$$c_back", Box{left + kColumnsW - 300, 904, 300, kButtonH}, true);

    // After the list, so that the filter's drop-down opens over the rows.
    Zek::CGuiFrame* header = Group(page, "StatsHeader", Box{left, 32, kColumnsW, 56});
    ValueColumns(header, 56, true, kTextDim);
    ClubFilter(header);
}

}  // namespace GuiGen
