// The List frame: scroll limits and visible range, press, drag threshold and
// release, selection requests and their events, momentum, the dt 0 update, a
// list without template and the combo box drop-down.

#include "GuiTestSupport.h"

#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameList.h"
#include "engine/gui/GuiFrameText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Zek;

namespace
{

// Runs each test on a 1920 x 1080 root. Screen y grows upwards, so a list's first item sits at its
// upper edge and later items have smaller y.
class GuiFrameListTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        auto* root = new CGuiFrame(&mGui);
        root->SetSizeKeyInt(Vector2i(1920, 1080));
        mGui.SetRoot(root);
    }
    // A vertical list at (100, 100), 200 x 200, with items of 100 x 40.
    CGuiFrame_List* MakeList(int items, CGuiFrame* parent = nullptr)
    {
        // The text frame is added before the loop because AddItem needs an item template: on a
        // list without a child it returns null. A given parent makes the list's position relative
        // to that frame instead of the root.
        auto* list = new CGuiFrame_List(&mGui);
        list->SetName("_List");
        list->SetPosKeyInt(Vector2i(100, 100));
        list->SetSizeKeyInt(Vector2i(200, 200));
        auto* item = new CGuiFrame_Text(&mGui);
        item->SetSizeKeyInt(Vector2i(100, 40));
        CGuiFrame::AddChild(list, item);
        CGuiFrame::AddChild(parent ? parent : mGui.GetRoot(), list);
        for (int i = 0; i < items; ++i)
        {
            CGuiFrame* added = list->AddItem();
            char text[16];
            std::snprintf(text, sizeof(text), "item %d", i);
            added->SetText(text);
        }
        // Input is matched against the frames that were last drawn, so the new items have to be
        // laid out and rendered before a test can press them.
        mGui.Update(1.0f / 60.0f);
        mGui.Render();
        return list;
    }
    // Empties the event queue and returns type, x and y of each event in queue order. Tests also
    // call it just to discard earlier events, so that the next comparison sees only those of its
    // own step.
    std::vector<std::vector<int>> Drain()
    {
        std::vector<std::vector<int>> out;
        while (GuiEvent* e = mGui.PopEvent())
            out.push_back({e->type, e->x, e->y});
        return out;
    }
    void Input(int type, int x, int y) { mGui.HandleInput(Event(type, x, y)); }

    CGui mGui;
};

// The end of the range is exclusive. At scroll 0 five rows of 40 fill the 200 pixels, yet the
// range reaches on to 7; at scroll 200 it starts at 200 / 40 = 5 and stops at the item count, 10.
// SetScroll may be given a value out of range, and the limits are checked after the next Update.
TEST_F(GuiFrameListTest, ScrollIsLimitedAndTheVisibleRangeFollowsIt)
{
    CGuiFrame_List* list = MakeList(10);
    int first = -1, end = -1;
    list->GetVisibleRange(first, end);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 7);
    list->SetScroll(500.0f);
    list->Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(list->GetScroll(), 200.0f);  // 10 * 40 - 200
    list->GetVisibleRange(first, end);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(end, 10);
    list->SetScroll(-30.0f);
    list->Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(list->GetScroll(), 0.0f);
    // Item 0 at the top of the area, the next below it.
    EXPECT_EQ(list->GetItem(0)->GetScreenPos(), Vector2i(100, 260));
    EXPECT_EQ(list->GetItem(1)->GetScreenPos(), Vector2i(100, 220));

    // With no items there is nothing to select, so the request for item 3 reports no change and
    // the selection stays -1, although allowNone is false.
    CGuiFrame_List* empty = MakeList(0);
    empty->GetVisibleRange(first, end);
    EXPECT_EQ(end, 0);
    EXPECT_FALSE(empty->SetSelection(3, false));
    EXPECT_EQ(empty->GetSelection(), -1);
}

TEST_F(GuiFrameListTest, DragThresholdDecidesBetweenSelectingAndScrolling)
{
    CGuiFrame_List* list = MakeList(10);
    Drain();
    // Item 1 spans y 220..260.
    Input(INPUT_LBUTTON_DOWN, 150, 240);
    // Nine pixels of movement still count as a click. The selection event, with the old and the
    // new index, comes before the event of type 0.
    Input(INPUT_MOUSE_MOVE, 150, 249);
    Input(INPUT_LBUTTON_UP, 150, 249);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(Drain(), (std::vector<std::vector<int>>{{4, -1, 1}, {0, 0, 0}}));

    Input(INPUT_LBUTTON_DOWN, 150, 230);
    // The pointer moves 25 pixels but the list scrolls only 15: the first 10 are used up by the
    // threshold. Once the drag has begun, the release selects nothing and queues nothing.
    Input(INPUT_MOUSE_MOVE, 150, 255);
    EXPECT_FLOAT_EQ(list->GetScroll(), 15.0f);
    Input(INPUT_LBUTTON_UP, 150, 255);
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_TRUE(Drain().empty());

    // A release on another item than the pressed one changes nothing.
    list->SetScroll(0.0f);
    // No move is sent between press and release, so this is not a drag; it is the differing item
    // alone that prevents the selection.
    Input(INPUT_LBUTTON_DOWN, 150, 290);  // item 0
    Input(INPUT_LBUTTON_UP, 150, 205);    // item 2
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(GuiFrameListTest, SelectionRequestsAreLimitedAndQueueOnlyChanges)
{
    CGuiFrame_List* list = MakeList(3);
    Drain();
    // The rows build on each other: each starts from the selection the row before left behind, so
    // their order matters. With three items, 99 becomes 2 and -5 becomes 0, or -1 if none is
    // allowed. The row {99, true} asks for the 2 already selected and therefore returns false and
    // queues no event.
    const struct
    {
        int index;
        bool allowNone;
        int selected;
        bool changed;
    } cases[] = {{-5, false, 0, true}, {-5, true, -1, true}, {99, false, 2, true},
                 {99, true, 2, false}, {1, false, 1, true},  {1, false, 1, false}};
    int previous = -1;
    for (const auto& c : cases)
    {
        EXPECT_EQ(list->SetSelection(c.index, c.allowNone), c.changed) << c.index;
        EXPECT_EQ(list->GetSelection(), c.selected);
        const auto events = Drain();
        if (c.changed)
            EXPECT_EQ(events, (std::vector<std::vector<int>>{{4, previous, c.selected}}));
        else
            EXPECT_TRUE(events.empty());
        previous = c.selected;
    }
    // The horizontal request is limited in the same way: 7 ends at 2, the last of the three items.
    EXPECT_TRUE(list->SetSelectionHorizontal(7, false));
    EXPECT_EQ(list->GetSelectionHorizontal(), 2);
    list->Clear();
    EXPECT_EQ(list->GetSelection(), -1);
}

TEST_F(GuiFrameListTest, MomentumLosesTwoPercentPerFrameAndDtZeroStaysFinite)
{
    CGuiFrame_List* list = MakeList(100);
    list->SetScroll(100.0f);
    list->Update(0.5f);  // previous 0 -> 100: 200 px/s
    const float dt = 1.0f / 60.0f;
    list->SetScroll(110.0f);
    list->Update(dt);  // 10 px in the last frame
    float last = list->GetScroll();
    // The 10 pixels moved since the last update carry on at 98 percent, which takes the scroll
    // from 110 to 119.8.
    EXPECT_FLOAT_EQ(last, 110.0f + 10.0f * 0.98f);
    // A speed taken as distance over time would turn infinite or NaN at dt 0. These updates must
    // neither move the list nor lose its momentum, which the next real frame still needs.
    for (int i = 0; i < 5; ++i)
    {
        const float before = list->GetScroll();
        list->Update(0.0f);
        EXPECT_TRUE(std::isfinite(list->GetScroll()));
        EXPECT_FLOAT_EQ(list->GetScroll(), before);
    }
    const float step = list->GetScroll() - 110.0f;
    list->Update(dt);
    // The step of 9.8 shrinks to 9.604. The tolerance allows for rounding when two scroll values
    // near 120 are subtracted.
    EXPECT_NEAR(list->GetScroll() - last, step * 0.98f, 0.01f);

    auto* bare = new CGuiFrame_List(&mGui);
    CGuiFrame::AddChild(mGui.GetRoot(), bare);
    EXPECT_EQ(bare->AddItem(), nullptr);
    EXPECT_TRUE(LogHas("has no item template"));
}

TEST_F(GuiFrameListTest, ComboBoxOpensItsListAndShowsTheClickedItem)
{
    auto* combo = new CGuiFrame_ComboBox(&mGui);
    combo->SetPosKeyInt(Vector2i(100, 400));
    combo->SetSizeKeyInt(Vector2i(200, 40));
    CGuiFrame::AddChild(mGui.GetRoot(), combo);
    auto* label = new CGuiFrame_Text(&mGui);
    label->SetName("_Label");
    CGuiFrame::AddChild(combo, label);
    // The list hangs below the box (relative to the combo box at 100, 400).
    CGuiFrame_List* list = MakeList(3, combo);
    // MakeList placed the list at (100, 100) from the box; this moves it to y 100..300 on the
    // screen. The update and render below bring the layout and the drawn frames in line before the
    // first click.
    list->SetPosKeyInt(Vector2i(0, -300));
    list->SetVisible(false);
    mGui.Update(1.0f / 60.0f);
    mGui.Render();

    Input(INPUT_LBUTTON_DOWN, 150, 420);
    Input(INPUT_LBUTTON_UP, 150, 420);
    EXPECT_TRUE(list->IsVisible());
    EXPECT_EQ(mGui.GetFocusFrame(), list);
    // The list was hidden at the last render, so its items have to be drawn once before the press
    // below can reach them.
    mGui.Update(1.0f / 60.0f);
    mGui.Render();
    // Item 2 spans y 100 + 200 - 120 .. +40 = 180..220.
    Input(INPUT_LBUTTON_DOWN, 150, 200);
    Input(INPUT_LBUTTON_UP, 150, 200);
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_FALSE(list->IsVisible());
    // The label is compared only after another update, which follows the click that selected the
    // item and closed the list.
    mGui.Update(1.0f / 60.0f);
    EXPECT_STREQ(label->GetText(), "item 2");

    // Open again and lose the focus: the list hides.
    Input(INPUT_LBUTTON_DOWN, 150, 420);
    Input(INPUT_LBUTTON_UP, 150, 420);
    ASSERT_TRUE(list->IsVisible());
    mGui.SetFocus(nullptr);
    EXPECT_FALSE(list->IsVisible());
}

}  // namespace
