// GUI input and events: the 16-slot ring, presses, double clicks, drags and
// releases, focus and keys, the wheel, disabled input and the hit test; and
// what a frame hands the batcher in each state.

#include "GuiTestSupport.h"

#include "engine/core/Localization.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Zek;

namespace
{

// A frame that records what reaches its optional input hooks.
class RecordingFrame : public CGuiFrame
{
public:
    using CGuiFrame::CGuiFrame;
    void OnKey(int key, bool isKeyCode) override { keys.push_back(isKeyCode ? key : -key); }
    void OnScroll(const Vector2i&, int delta) override { scrolls.push_back(delta); }
    void OnDoubleClick(const Vector2i&) override { ++doubleClicks; }
    std::vector<int> keys;
    std::vector<int> scrolls;
    int doubleClicks = 0;
};

class GuiInputTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        mRoot = new CGuiFrame(&mGui);
        mRoot->SetName("Root");
        mRoot->SetFlags(1u << GFF_VISIBLE | 1u << GFF_ENABLED);
        mRoot->SetSizeKeyInt(Vector2i(1920, 1080));
        mGui.SetRoot(mRoot);
        mButton = new RecordingFrame(&mGui);
        mButton->SetName("Button");
        mButton->SetFlag(GFF_INTERACTIVE, true);
        mButton->SetPosKeyInt(Vector2i(100, 100));
        mButton->SetSizeKeyInt(Vector2i(100, 40));
        CGuiFrame::AddChild(mRoot, mButton);
        mGui.Render();
    }
    // The queued events as (type, x, y) triples, oldest first; the queue is
    // emptied.
    std::vector<std::vector<int>> Drain()
    {
        std::vector<std::vector<int>> out;
        while (GuiEvent* e = mGui.PopEvent())
            out.push_back({e->type, e->x, e->y});
        return out;
    }
    void Click(int x, int y)
    {
        mGui.HandleInput(Event(INPUT_LBUTTON_DOWN, x, y));
        mGui.HandleInput(Event(INPUT_LBUTTON_UP, x, y));
    }

    CGui mGui;
    CGuiFrame* mRoot = nullptr;
    RecordingFrame* mButton = nullptr;
};

TEST_F(GuiInputTest, RingHoldsFifteenEvents)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(mGui.PushEvent(GuiEvent(mButton, 2, i, 0)), i < 15) << i;
    EXPECT_EQ(mGui.GetQueuedEventCount(), 15);
    EXPECT_EQ(mGui.PopEvent()->x, 0);
    EXPECT_TRUE(mGui.PushEvent(GuiEvent(mButton, 2, 99, 0)));
    std::vector<int> xs;
    while (GuiEvent* e = mGui.PopEvent())
        xs.push_back(e->x);
    ASSERT_EQ(xs.size(), 15u);
    EXPECT_EQ(xs.front(), 1);
    EXPECT_EQ(xs.back(), 99);
    EXPECT_EQ(mGui.PopEvent(), nullptr);
}

// A deleted frame takes its queued events along (its children's too), wherever they sit in the ring and
// across its wrap; the other events keep their order, and the event the owner popped last no longer
// points at the freed frame.
TEST_F(GuiInputTest, DeletedFrameTakesItsQueuedEventsAlong)
{
    for (int readIndex : {0, 7, 13})
    {
        CGuiFrame* panel = new CGuiFrame(&mGui);
        CGuiFrame* child = new CGuiFrame(&mGui);
        CGuiFrame::AddChild(panel, child);
        CGuiFrame::AddChild(mRoot, panel);
        for (int i = 0; i < readIndex; ++i)
        {
            ASSERT_TRUE(mGui.PushEvent(GuiEvent(mButton, 0)));
            ASSERT_NE(mGui.PopEvent(), nullptr);
        }
        ASSERT_TRUE(mGui.PushEvent(GuiEvent(panel, 0, -1, 0)));
        const std::vector<std::pair<CGuiFrame*, int>> queued = {{mButton, 1}, {child, 2},   {panel, 3}, {mButton, 4},
                                                                {child, 5},   {mButton, 6}, {panel, 7}};
        for (const auto& [frame, x] : queued)
            ASSERT_TRUE(mGui.PushEvent(GuiEvent(frame, 2, x, 0)));
        GuiEvent* popped = mGui.PopEvent();
        ASSERT_NE(popped, nullptr);
        ASSERT_EQ(popped->frame, panel);

        ASSERT_TRUE(mRoot->DeleteDescendant(panel));
        EXPECT_EQ(popped->frame, nullptr) << "read index " << readIndex;
        EXPECT_EQ(mGui.GetQueuedEventCount(), 3) << "read index " << readIndex;
        std::vector<int> xs;
        while (GuiEvent* e = mGui.PopEvent())
        {
            EXPECT_EQ(e->frame, mButton);
            xs.push_back(e->x);
        }
        EXPECT_EQ(xs, (std::vector<int>{1, 4, 6})) << "read index " << readIndex;
        // The ring still takes fifteen.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(mGui.PushEvent(GuiEvent(mButton, 2, i, 0)), i < 15) << i;
        Drain();
    }
}

TEST_F(GuiInputTest, SecondPressWithinHalfASecondOnTheSamePixelIsADoubleClick)
{
    const struct
    {
        float seconds;
        int dx;
        bool doubleClick;
    } cases[] = {{0.3f, 0, true}, {0.6f, 0, false}, {0.3f, 1, false}};
    for (const auto& c : cases)
    {
        mGui.Update(5.0f);  // forget the earlier presses
        Click(150, 120);
        EXPECT_EQ(Drain(), (std::vector<std::vector<int>>{{2, 150, 120}, {0, 0, 0}}));
        mGui.Update(c.seconds);
        const int before = mButton->doubleClicks;
        Click(150 + c.dx, 120);
        const auto events = Drain();
        if (c.doubleClick)
        {
            EXPECT_EQ(events, (std::vector<std::vector<int>>{{0, 0, 0}})) << c.seconds;
            EXPECT_EQ(mButton->doubleClicks, before + 1);
        }
        else
        {
            EXPECT_EQ(events, (std::vector<std::vector<int>>{{2, 150 + c.dx, 120}, {0, 0, 0}})) << c.seconds;
            EXPECT_EQ(mButton->doubleClicks, before);
        }
    }
}

TEST_F(GuiInputTest, PressDragOffAndReleaseOutside)
{
    CGuiFrame* other = new CGuiFrame(&mGui);
    CGuiFrame::AddChild(mRoot, other);
    mGui.SetFocus(other);
    EXPECT_TRUE(mGui.HandleInput(Event(INPUT_LBUTTON_DOWN, 110, 110)));
    EXPECT_TRUE(mButton->IsPressed());
    EXPECT_TRUE(mGui.HandleInput(Event(INPUT_MOUSE_MOVE, 400, 300)));
    EXPECT_FALSE(mButton->IsPressed());
    EXPECT_TRUE(mButton->IsHot());
    EXPECT_TRUE(mGui.HandleInput(Event(INPUT_LBUTTON_UP, 400, 300)));
    EXPECT_FALSE(mButton->IsHot());
    // The base frame queues its click even outside; the focus stays where it was.
    EXPECT_EQ(Drain(), (std::vector<std::vector<int>>{{2, 110, 110}, {3, 400, 300}, {0, 0, 0}}));
    EXPECT_EQ(mGui.GetFocusFrame(), other);
    // Moving without a hot frame is not taken; a release inside focuses the
    // frame.
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_MOUSE_MOVE, 120, 120)));
    Click(120, 120);
    EXPECT_EQ(mGui.GetFocusFrame(), mButton);
    // A release with no hot frame clears the focus.
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_LBUTTON_UP, 1000, 1000)));
    EXPECT_EQ(mGui.GetFocusFrame(), nullptr);
}

TEST_F(GuiInputTest, KeysReachOnlyAFocusedFrameAndOnlyBackspaceAndEnter)
{
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_KEY_DOWN, 0, 0, KEY_ENTER)));
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_CHAR, 0, 0, 'x')));
    mGui.SetFocus(mButton);
    for (int key : {65, int(KEY_BACKSPACE), int(KEY_ENTER), int(KEY_TAB)})
        EXPECT_TRUE(mGui.HandleInput(Event(INPUT_KEY_DOWN, 0, 0, key))) << key;
    EXPECT_TRUE(mGui.HandleInput(Event(INPUT_CHAR, 0, 0, 'x')));
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_KEY_UP, 0, 0, KEY_ENTER)));
    EXPECT_EQ(mButton->keys, (std::vector<int>{KEY_BACKSPACE, KEY_ENTER, -'x'}));
    // Middle and right buttons are never taken.
    for (int type : {2, 3, 4, 5})
        EXPECT_FALSE(mGui.HandleInput(Event(type, 150, 120))) << type;
}

TEST_F(GuiInputTest, WheelReachesTheFrameUnderThePointerAndIsStillOffered)
{
    gInputState.mouseX = 150;
    gInputState.mouseY = 120;
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_MOUSE_WHEEL, 0, 0, -2)));
    EXPECT_EQ(mButton->scrolls, (std::vector<int>{-2}));
    gInputState.mouseX = 1500;
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_MOUSE_WHEEL, 0, 0, 1)));
    EXPECT_EQ(mButton->scrolls.size(), 1u);
}

TEST_F(GuiInputTest, DisabledInputTakesNothingAndLeavesTheCursorTimer)
{
    mGui.Update(1.0f);
    const float timer = mGui.GetCursorTimer();
    mGui.SetInputEnabled(false);
    for (int type : {0, 1, 7, 12, 14})
        EXPECT_FALSE(mGui.HandleInput(Event(type, 150, 120, KEY_ENTER))) << type;
    EXPECT_FLOAT_EQ(mGui.GetCursorTimer(), timer);
    EXPECT_EQ(mGui.GetQueuedEventCount(), 0);
    mGui.SetInputEnabled(true);
    mGui.HandleInput(Event(INPUT_MOUSE_MOVE, 150, 120));
    EXPECT_FLOAT_EQ(mGui.GetCursorTimer(), kGuiCursorSeconds);
}

TEST_F(GuiInputTest, HitTestNeedsTheInteractiveAndEnabledBitsAndTheRoundedShape)
{
    // A child with the default flags (not interactive) over the button: the
    // button below is hit.
    CGuiFrame* label = new CGuiFrame(&mGui);
    label->SetPosKeyInt(Vector2i(0, 0));
    label->SetSizeKeyInt(Vector2i(100, 40));
    CGuiFrame::AddChild(mButton, label);
    mGui.Render();
    EXPECT_EQ(mGui.HitTest(Vector2i(150, 120)), mButton);
    mButton->SetCornerRadius(10, 15);
    EXPECT_EQ(mGui.HitTest(Vector2i(100, 100)), nullptr);
    EXPECT_EQ(mGui.HitTest(Vector2i(105, 105)), mButton);
    mButton->SetEnabled(false);
    EXPECT_EQ(mGui.HitTest(Vector2i(150, 120)), nullptr);
    // The later of two overlapping frames is on top.
    mButton->SetEnabled(true);
    RecordingFrame* top = new RecordingFrame(&mGui);
    top->SetFlag(GFF_INTERACTIVE, true);
    top->SetPosKeyInt(Vector2i(150, 100));
    CGuiFrame::AddChild(mRoot, top);
    mGui.Render();
    EXPECT_EQ(mGui.HitTest(Vector2i(160, 120)), top);
}

TEST_F(GuiInputTest, HoverLookFollowsThePointerWithoutTakingTheMove)
{
    const Color base(20, 20, 20, 40), hot(220, 180, 100, 255);
    mButton->SetColor(base, 1);
    mButton->SetColor(hot, 2);
    auto lookRed = [this] { return mButton->GetStateLook(false).a.r; };
    // Over the button: the hover look, halfway to the pressed colour; the move is still not taken and no
    // event is queued.
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_MOUSE_MOVE, 120, 120)));
    EXPECT_EQ(mGui.GetHoverFrame(), mButton);
    EXPECT_TRUE(mButton->IsHovered());
    EXPECT_EQ(lookRed(), 120);
    EXPECT_EQ(mButton->GetStateLook(false).a.a, 148);
    EXPECT_EQ(mGui.GetQueuedEventCount(), 0);
    // Pressed: the pressed look wins.
    mGui.HandleInput(Event(INPUT_LBUTTON_DOWN, 120, 120));
    EXPECT_FALSE(mButton->IsHovered());
    EXPECT_EQ(lookRed(), hot.r);
    mGui.HandleInput(Event(INPUT_LBUTTON_UP, 120, 120));
    EXPECT_EQ(lookRed(), 120);
    // Off the button, disabled, or with input off: the normal look.
    mGui.HandleInput(Event(INPUT_MOUSE_MOVE, 900, 900));
    EXPECT_EQ(mGui.GetHoverFrame(), nullptr);
    EXPECT_EQ(lookRed(), base.r);
    mGui.HandleInput(Event(INPUT_MOUSE_MOVE, 120, 120));
    mButton->SetEnabled(false);
    EXPECT_FALSE(mButton->IsHovered());
    mButton->SetEnabled(true);
    mGui.SetInputEnabled(false);
    EXPECT_EQ(mGui.GetHoverFrame(), nullptr);
    mGui.SetInputEnabled(true);
    // A deleted frame is forgotten.
    mGui.HandleInput(Event(INPUT_MOUSE_MOVE, 120, 120));
    ASSERT_EQ(mGui.GetHoverFrame(), mButton);
    mRoot->DeleteDescendant(mButton);
    mButton = nullptr;
    EXPECT_EQ(mGui.GetHoverFrame(), nullptr);
}

// ---- Drawing ----

class GuiLookTest : public GuiFixture
{
};

TEST_F(GuiLookTest, StateLooksPickImageAndColours)
{
    Texture* normal = MakeTexture("normal.png", 8, 8);
    Texture* hot = MakeTexture("hot.png", 8, 8);
    Texture* checked = MakeTexture("checked.png", 8, 8);
    const Color base(10, 10, 10, 255), top(20, 20, 20, 255), hotC(30, 30, 30, 255), checkedC(40, 40, 40, 255),
        disabledC(50, 50, 50, 128);
    const struct
    {
        const char* what;
        bool hotImage, checkedImage, checkedFlag, pressed, enabled, parentEnabled, gradient;
        Texture* texture;
        Color a, b;
    } cases[] = {
        {"plain", true, true, false, false, true, true, false, normal, base, base},
        {"gradient", true, true, false, false, true, true, true, normal, base, top},
        {"checked", true, true, true, false, true, true, true, checked, checkedC, checkedC},
        {"checked without its image", true, false, true, false, true, true, false, normal, checkedC, checkedC},
        {"checked and pressed", true, true, true, true, true, true, false, hot, hotC, hotC},
        {"pressed without a hot image", false, true, true, true, true, true, false, normal, hotC, hotC},
        {"disabled and checked", true, true, true, false, false, true, false, checked, disabledC, disabledC},
        {"parent disabled", true, true, false, false, true, false, false, normal, disabledC, disabledC},
    };
    for (const auto& c : cases)
    {
        CGui gui;
        CGuiFrame* root = new CGuiFrame(&gui);
        root->SetSizeKeyInt(Vector2i(1920, 1080));
        gui.SetRoot(root);
        CGuiFrame* f = new CGuiFrame(&gui);
        CGuiFrame::AddChild(root, f);
        f->SetFlag(GFF_INTERACTIVE, true);
        f->SetImage("normal.png", 0, false);
        f->SetImage(c.hotImage ? "hot.png" : "", 1, false);
        f->SetImage(c.checkedImage ? "checked.png" : "", 2, false);
        f->SetFlag(GFF_CHECKED, c.checkedFlag);
        f->SetColor(base, 1);
        f->SetColor(hotC, 2);
        f->SetColor(disabledC, 4);
        f->SetColor(checkedC, 8);
        f->GetColors().top = top;
        f->GetColors().gradient = c.gradient;
        if (c.pressed)
        {
            gui.Render();
            ASSERT_TRUE(gui.HandleInput(Event(INPUT_LBUTTON_DOWN, 4, 4))) << c.what;  // sized 8 x 8 from its image
        }
        f->SetEnabled(c.enabled);
        root->SetEnabled(c.parentEnabled);
        const GuiStateLook look = f->GetStateLook(false);
        EXPECT_EQ(look.texture, c.texture) << c.what;
        EXPECT_EQ(look.a.r, c.a.r) << c.what;
        EXPECT_EQ(look.b.r, c.b.r) << c.what;
        EXPECT_EQ(look.a.a, c.a.a) << c.what;
        // What reaches the batcher: colour A along the bottom, B along the top.
        ResetBatch();
        f->Draw(false);
        ASSERT_EQ(gDraw2D.vertices.Count(), 4) << c.what;
        EXPECT_EQ(gDraw2D.vertices[0].color.r, c.a.r) << c.what;
        EXPECT_EQ(gDraw2D.vertices[2].color.r, c.b.r) << c.what;
        EXPECT_EQ(gDraw2D.batches[0].texture, c.texture) << c.what;
    }
}

TEST_F(GuiLookTest, NinePatchOnAHundredByFortyFrame)
{
    Texture* t = MakeTexture("patch.png", 32, 32);
    ASSERT_NE(t, nullptr);
    CGui gui;
    CGuiFrame* f = new CGuiFrame(&gui);
    gui.SetRoot(f);
    f->SetFlag(GFF_SIZE_FROM_IMAGE, false);
    f->SetSizeKeyInt(Vector2i(100, 40));
    f->SetImage("patch.png", 0, false);
    f->SetPatch9(8);
    f->SetCornerRadius(6, 15);  // a nine-patch wins over the rounded form
    f->Draw(false);
    ASSERT_EQ(gDraw2D.vertices.Count(), 36);
    auto quad = [](int q, int v) { return gDraw2D.vertices[q * 4 + v]; };
    // Corners 8 x 8, centre 84 x 24 from (8, 8).
    EXPECT_FLOAT_EQ(quad(0, 2).x - quad(0, 0).x, 8.0f);
    EXPECT_FLOAT_EQ(quad(8, 2).y - quad(8, 0).y, 8.0f);
    EXPECT_FLOAT_EQ(quad(4, 0).x, 8.0f);
    EXPECT_FLOAT_EQ(quad(4, 0).y, 8.0f);
    EXPECT_FLOAT_EQ(quad(4, 2).x - quad(4, 0).x, 84.0f);
    EXPECT_FLOAT_EQ(quad(4, 2).y - quad(4, 0).y, 24.0f);
    // Border texels 8 / 32 from each edge; the centre inset by half a texel.
    EXPECT_FLOAT_EQ(quad(0, 2).u, 0.25f);
    EXPECT_FLOAT_EQ(quad(8, 0).u, 0.75f);
    EXPECT_FLOAT_EQ(quad(4, 0).u, 0.25f + 0.5f / 32.0f);
    EXPECT_FLOAT_EQ(quad(4, 2).v, 0.75f - 0.5f / 32.0f);

    // Mirrored for a right-to-left language, the border texels still come from
    // the image's edges.
    ResetBatch();
    f->GetColors();
    const bool rtl = gLocalizationRtl;
    gLocalizationRtl = true;
    CGui mirrored;
    ASSERT_TRUE(LoadText(mirrored, "<Gui Ver=\"7\"><Frame FrameFlags=\"112\" Patch9=\"8\" "
                                   "MirrorImageForRTL=\"true\" "
                                   "Img=\"patch.png\"><Keys><Key Size=\"100 40\"/></Keys></Frame></Gui>"));
    mirrored.GetRoot()->Draw(false);
    gLocalizationRtl = rtl;
    ASSERT_EQ(gDraw2D.vertices.Count(), 36);
    EXPECT_FLOAT_EQ(quad(0, 0).u, 1.0f);
    EXPECT_FLOAT_EQ(quad(0, 2).u, 0.75f);
    EXPECT_FLOAT_EQ(quad(8, 2).u, 0.0f);
}

TEST_F(GuiLookTest, AtlasImagesDrawTheirOwnSubRectangle)
{
    MakeTexture("atlas256.png", 256, 128);
    CGui gui;
    ASSERT_TRUE(LoadText(gui, "<Gui Ver=\"7\"><Atlases><Atlas Name=\"atlas256.png\"><Image "
                              "Name=\"star\" x=\"64\" "
                              "w=\"64\" h=\"32\"/></Atlas></Atlases><Frame Img=\"star\"/></Gui>"));
    gui.GetRoot()->Draw(false);
    ASSERT_EQ(gDraw2D.vertices.Count(), 4);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[0].v, 0.0f);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[2].u, 0.5f);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[2].v, 0.25f);
    EXPECT_FLOAT_EQ(gDraw2D.vertices[2].x, 64.0f);  // sized from the entry
}

TEST_F(GuiLookTest, DrawTreeSkipsInvisibleSubtreesAndListTemplates)
{
    CGui gui;
    ASSERT_TRUE(LoadText(gui, "<Gui Ver=\"7\"><Frame><Children Count=\"2\"><List><Children "
                              "Count=\"2\"><Frame "
                              "Name=\"Template\"/><Frame Name=\"Item\"/></Children></List><Frame "
                              "FrameFlags=\"100\">"
                              "<Children><Frame/></Children></Frame></Children></Frame></Gui>"));
    gui.GetRoot()->DrawTree(false, nullptr);
    // The list flushes the batch around its scissored items, so the item's quad
    // is what is left of root, list and item; the invisible frame and its child
    // draw nothing.
    EXPECT_EQ(gDraw2D.vertices.Count(), 4);
    ResetBatch();
    gui.GetRoot()->DrawTree(false, gui.FindFrame("List", GUI_LIST, false));
    EXPECT_EQ(gDraw2D.vertices.Count(), 4);
}

}  // namespace
