// Check boxes (groups, bound flag, release callback) and edit boxes (filters,
// byte limit, clamping, dragging numbers, Enter, Backspace and Paste).

#include "GuiTestSupport.h"

#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zek;

namespace
{

// Exercises check boxes and edit boxes inside a live tree whose root is made anew for each test.
// Some tests call the controls directly with OnKey, OnRelease or Paste, while the dragging test
// sends mouse input through the CGui and so needs a rendered layout first. Results are read from
// the controls, from the text child of an edit box and from the event queue, which a test has to
// empty before it counts events.
class GuiFrameControlsTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        // The override replaces the base SetUp, so it has to be called by hand.
        GuiFixture::SetUp();
        auto* root = new CGuiFrame(&mGui);
        root->SetSizeKeyInt(Vector2i(1920, 1080));
        mGui.SetRoot(root);
    }
    CGuiFrame_CheckBox* Box(int x, int group)
    {
        auto* b = new CGuiFrame_CheckBox(&mGui);
        b->SetPosKeyInt(Vector2i(x, 100));
        b->SetSizeKeyInt(Vector2i(40, 40));
        b->SetGroup(group);
        // Unchecked before it joins the tree, so that the test alone decides which box of a group
        // is checked.
        b->SetChecked(false);
        CGuiFrame::AddChild(mGui.GetRoot(), b);
        return b;
    }
    CGuiFrame_EditBox* Edit(uint32_t options, int maxChars = 0)
    {
        auto* e = new CGuiFrame_EditBox(&mGui);
        e->SetPosKeyInt(Vector2i(500, 500));
        e->mOptions = options;
        e->mMaxChars = maxChars;
        // The box keeps its characters in this child, which the tests read through GetTextChild.
        auto* text = new CGuiFrame_Text(&mGui);
        text->SetName("Text");
        CGuiFrame::AddChild(e, text);
        CGuiFrame::AddChild(mGui.GetRoot(), e);
        mGui.Render();
        return e;
    }
    void Type(CGuiFrame_EditBox* e, const char* chars)
    {
        // Passes false for plain characters; keys such as Backspace and Enter are sent with true.
        for (const char* c = chars; *c; ++c)
            e->OnKey(*c, false);
    }
    int CountEvents(int type)
    {
        int n = 0;
        // Empties the whole queue, dropping events of other types too, so a second call counts
        // from zero.
        while (GuiEvent* e = mGui.PopEvent())
            n += e->type == type;
        return n;
    }

    CGui mGui;
};

TEST_F(GuiFrameControlsTest, GroupKeepsOneCheckedAndBoxesWithoutGroupToggle)
{
    CGuiFrame_CheckBox* boxes[3] = {Box(100, 2), Box(200, 2), Box(300, 2)};
    bool bound[3] = {false, false, false};
    for (int i = 0; i < 3; ++i)
        boxes[i]->SetBoundFlag(&bound[i]);
    boxes[0]->SetChecked(true);
    boxes[1]->SetChecked(true);
    // Checking the second box clears the first and also the bool bound to it.
    EXPECT_FALSE(boxes[0]->IsChecked() || bound[0]);
    EXPECT_TRUE(boxes[1]->IsChecked() && bound[1]);
    boxes[1]->OnRelease(Vector2i(210, 110), true);  // clicking the checked one
    EXPECT_TRUE(boxes[1]->IsChecked());
    // The checked box of a group cannot be cleared directly, only by checking another one;
    // otherwise the group could end up with none.
    boxes[1]->SetChecked(false);
    EXPECT_TRUE(boxes[1]->IsChecked());
    boxes[2]->OnRelease(Vector2i(310, 110), true);
    EXPECT_EQ(std::vector<bool>({boxes[0]->IsChecked(), boxes[1]->IsChecked(), boxes[2]->IsChecked()}),
              std::vector<bool>({false, false, true}));

    CGuiFrame_CheckBox* single = Box(400, 0);
    std::vector<bool> calls;
    single->SetReleaseCallback([&](CGuiFrame_CheckBox*, bool inside) { calls.push_back(inside); });
    single->OnRelease(Vector2i(410, 110), true);
    EXPECT_TRUE(single->IsChecked());
    // A release outside leaves the state alone but still reaches the callback, hence the false in
    // the middle of the list below.
    single->OnRelease(Vector2i(0, 0), false);
    EXPECT_TRUE(single->IsChecked());
    single->OnRelease(Vector2i(410, 110), true);
    EXPECT_FALSE(single->IsChecked());
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));
}

TEST_F(GuiFrameControlsTest, EditBoxFiltersLimitsAndClamps)
{
    // A maxChars of 0 sets no limit. "150" is cut to the maximum of 100, while "-5" loses its
    // minus to the digit filter and so stays 5.
    const struct
    {
        uint32_t options;
        int maxChars;
        float clampMax;
        const char* typed;
        const char* shown;
    } cases[] = {
        {0, 4, 1.0f, "123456", "1234"},
        {1u << GEO_DIGITS_ONLY | 1u << GEO_CLAMP, 0, 100.0f, "150", "100"},
        {1u << GEO_DIGITS_ONLY | 1u << GEO_CLAMP, 0, 100.0f, "-5", "5"},
        {1u << GEO_DIGITS_ONLY, 0, 1.0f, "a1b2", "12"},
        {1u << GEO_NO_SPACE, 0, 1.0f, "a b c", "abc"},
    };
    for (const auto& c : cases)
    {
        CGuiFrame_EditBox* e = Edit(c.options, c.maxChars);
        e->mClampMax = c.clampMax;
        // Drops whatever building the box has queued, so only typing is counted.
        while (mGui.PopEvent())
        {
        }
        Type(e, c.typed);
        EXPECT_STREQ(e->GetTextChild()->GetText(), c.shown) << c.typed;
        // One event per key, refused ones included: "123456" shows four characters but gives six
        // events.
        EXPECT_EQ(CountEvents(GUI_EVENT_EDIT_CHANGED), static_cast<int>(std::string(c.typed).size()));
    }
    // Backspace on an empty text, Enter drops the focus.
    CGuiFrame_EditBox* e = Edit(0);
    mGui.SetFocus(e);
    e->OnKey(KEY_BACKSPACE, true);
    EXPECT_STREQ(e->GetTextChild()->GetText(), "");
    e->OnKey(KEY_ENTER, true);
    EXPECT_TRUE(e->WasEnterPressed());
    EXPECT_EQ(mGui.GetFocusFrame(), nullptr);
    // Paste takes the text as it is: no filter, limit or event.
    CGuiFrame_EditBox* digits = Edit(1u << GEO_DIGITS_ONLY, 2);
    while (mGui.PopEvent())
    {
    }
    digits->Paste("hello world");
    EXPECT_STREQ(digits->GetTextChild()->GetText(), "hello world");
    EXPECT_EQ(mGui.GetQueuedEventCount(), 0);
    // The placeholder shows the descriptive text while empty.
    e->Update(0.0f);
    EXPECT_STREQ(e->GetTextChild()->mPlaceholder.GetBuffer(), "Edit Box");
}

TEST_F(GuiFrameControlsTest, DraggingANumberMovesItByAHundredthPerPixel)
{
    const struct
    {
        // Each pixel is worth 0.01: 2.5 + 30 * 0.01 = 2.8 and 2.5 - 300 * 0.01 = -0.5, which
        // clamping lifts to 0.
        int dx;
        bool clamp;
        const char* shown;
    } cases[] = {{30, false, "2.8"}, {-300, false, "-0.5"}, {-300, true, "0"}, {0, false, "2.5"}};
    int x = 510;
    for (const auto& c : cases)
    {
        x += 3;  // never a double click
        CGuiFrame_EditBox* e = Edit(1u << GEO_NUMBERS_ONLY | (c.clamp ? 1u << GEO_CLAMP : 0u));
        e->mClampMax = 10.0f;
        e->Paste("2.5");
        mGui.Render();
        mGui.HandleInput(Event(INPUT_LBUTTON_DOWN, x, 510));
        // With dx = -300 the pointer ends near x = 216, well left of the box at 500, and the drag
        // still has to count.
        mGui.HandleInput(Event(INPUT_MOUSE_MOVE, x + c.dx, 510));
        EXPECT_STREQ(e->GetTextChild()->GetText(), c.shown) << c.dx;
        mGui.HandleInput(Event(INPUT_LBUTTON_UP, x + c.dx, 510));
        // The next box is made at the same place, so this one must go or it would overlap it.
        mGui.GetRoot()->DeleteDescendant(e);
    }
}

TEST_F(GuiFrameControlsTest, CaretBlinksWithAPeriodOfOneSecond)
{
    CGuiFrame_EditBox* e = Edit(1u << GEO_SHOW_CURSOR | 1u << GEO_BLINK_CURSOR);
    // The caret is tested on the focused box, with both the show and the blink option set.
    mGui.SetFocus(e);
    std::vector<bool> shown;
    for (int i = 0; i < 6; ++i)
    {
        mGui.Update(0.3f);
        shown.push_back(e->GetTextChild()->mShowCursorMark);
    }
    // The box sees the timer before the update adds to it: 0, 0.3, 0.6, 0.9,
    // 1.2 (restarts at 0), 0.3.
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, false, false, true}));
}

}  // namespace
