// The GUI frame: layout with anchors, relative keys and hot resize, mirroring,
// the rounded hit shape, the tree operations and the frame's side of its effect
// chain.

#include "GuiTestSupport.h"

#include "engine/gui/GuiEffect.h"
#include "engine/gui/GuiFrame.h"

#include <gtest/gtest.h>

using namespace Zek;

namespace
{

// Builds small frame trees inside a document. Rendering is left to the tests that send input,
// while the layout tests just read screen positions and sizes, which are brought up to date when
// asked for.
class GuiFrameTest : public GuiFixture
{
protected:
    // A root of the given rectangle with one child, owned by the document.
    CGuiFrame* MakeRoot(const Vector2i& pos, const Vector2i& size)
    {
        // A further call replaces the document's root, so pointers into the tree of an earlier
        // call must not be used afterwards.
        CGuiFrame* root = new CGuiFrame(&mGui);
        root->SetName("Root");
        root->SetPosKeyInt(pos);
        root->SetSizeKeyInt(size);
        mGui.SetRoot(root);
        return root;
    }
    CGuiFrame* AddChild(CGuiFrame* parent, const char* name)
    {
        CGuiFrame* child = new CGuiFrame(&mGui);
        child->SetName(name);
        CGuiFrame::AddChild(parent, child);
        return child;
    }
    // Writes all six flags, clearing those not given, so nothing remains of the defaults or of an
    // earlier loop pass. From the lowest bit they mean left, right, bottom, top, relative position
    // and relative size; an axis with neither of its anchors set is centred.
    void SetKeyFlags(CGuiFrame* f, uint32_t flags)
    {
        for (int bit = 0; bit < 6; ++bit)
            f->SetKeyFlag(bit, (flags >> bit) & 1u);
    }

    CGui mGui;
};

TEST_F(GuiFrameTest, LayoutPlacesChildrenByAnchors)
{
    // Offsets count inwards from the anchored edge. The first row adds them to the parent's
    // corner, 100 + 10 and 100 + 20. In the row with flags 8, x is centred, 10 + (100 - 20) / 2 -
    // 5 = 45, and y hangs from the top, 10 + 100 - 20 = 90.
    const struct
    {
        Vector2i parentPos, parentSize;
        uint32_t flags;
        Vector2 pos, size;
        Vector2i wantPos, wantSize;
    } cases[] = {
        // left and bottom (the default key flags)
        {{100, 100}, {300, 300}, 5, {10, 20}, {50, 50}, {110, 120}, {50, 50}},
        // right and top: 400 - 50 - 10, 300 - 50 - 20
        {{0, 0}, {400, 300}, 10, {10, 20}, {50, 50}, {340, 230}, {50, 50}},
        // centred: (400 - 51) / 2 = 174, (300 - 51) / 2 = 124
        {{0, 0}, {400, 300}, 0, {0, 0}, {51, 51}, {174, 124}, {51, 51}},
        // centring a wider child rounds towards zero: (400 - 401) / 2 = 0, not -1
        {{0, 0}, {400, 300}, 0, {0, 0}, {401, 301}, {0, 0}, {401, 301}},
        // centred with an offset; the other axis anchored top
        {{10, 10}, {100, 100}, 8, {-5, 0}, {20, 20}, {10 + 40 - 5, 10 + 80}, {20, 20}},
        // relative position and size: (0.5, 0.25) of 1920 x 1080
        {{0, 0}, {1920, 1080}, 5 | 16 | 32, {0.25f, 0.5f}, {0.5f, 0.25f}, {480, 540}, {960, 270}},
    };
    for (const auto& c : cases)
    {
        CGuiFrame* root = MakeRoot(c.parentPos, c.parentSize);
        CGuiFrame* child = AddChild(root, "Child");
        SetKeyFlags(child, c.flags);
        child->SetPosKey(c.pos);
        child->SetSizeKey(c.size);
        EXPECT_EQ(child->GetScreenPos().x, c.wantPos.x) << c.flags;
        EXPECT_EQ(child->GetScreenPos().y, c.wantPos.y) << c.flags;
        EXPECT_EQ(child->GetScreenSize().x, c.wantSize.x) << c.flags;
        EXPECT_EQ(child->GetScreenSize().y, c.wantSize.y) << c.flags;
    }
}

TEST_F(GuiFrameTest, RootIgnoresAnchorsAndRelativeSizeUsesTheRenderTarget)
{
    CGuiFrame* root = MakeRoot({10, 20}, {50, 50});
    // Right and top would move a child, but a root has no parent to be anchored to and stays at
    // (10, 20). Its relative size is taken from the 1920 x 1080 render target: 0.5 and 0.25 give
    // 960 x 270.
    SetKeyFlags(root, 2 | 8 | 32);
    root->SetSizeKey(Vector2(0.5f, 0.25f));
    EXPECT_EQ(root->GetScreenPos().x, 10);
    EXPECT_EQ(root->GetScreenPos().y, 20);
    EXPECT_EQ(root->GetScreenSize().x, 960);
    EXPECT_EQ(root->GetScreenSize().y, 270);
    // Switching to pixels keeps the pixels.
    root->SetSizeRelative(false);
    EXPECT_FLOAT_EQ(root->GetSizeKey().x, 960.0f);
    EXPECT_FLOAT_EQ(root->GetSizeKey().y, 270.0f);
    EXPECT_EQ(root->GetScreenSize().x, 960);
    EXPECT_EQ(root->GetScreenSize().y, 270);
    // ...and back.
    root->SetSizeRelative(true);
    EXPECT_FLOAT_EQ(root->GetSizeKey().x, 0.5f);
    EXPECT_EQ(root->GetScreenSize().y, 270);
}

TEST_F(GuiFrameTest, ResolveAnchorInvertsLayout)
{
    CGuiFrame* root = MakeRoot({0, 0}, {400, 300});
    CGuiFrame* child = AddChild(root, "Child");
    // The flags cover the four corners and the centred case. For flags 10 the key has to become
    // 400 - 51 - 37 = 312 and 300 - 31 - 12 = 257. The odd sizes make centring round, (400 - 51) /
    // 2 = 174, so the inverse must round the same way to hit 37 exactly: 37 - 174 = -137.
    for (uint32_t flags : {5u, 10u, 0u, 6u, 9u})
    {
        SetKeyFlags(child, flags);
        // The size is set first because every anchor except left and bottom needs it to work out
        // the position key.
        child->SetSizeKeyInt(Vector2i(51, 31));
        child->ResolveAnchor(Vector2i(37, 12));
        EXPECT_EQ(child->GetScreenPos().x, 37) << flags;
        EXPECT_EQ(child->GetScreenPos().y, 12) << flags;
    }
}

TEST_F(GuiFrameTest, PressedButtonGrowsAboutItsCentre)
{
    CGuiFrame* root = MakeRoot({0, 0}, {1920, 1080});
    CGuiFrame* button = AddChild(root, "Button");
    button->SetFlag(GFF_INTERACTIVE, true);
    button->SetPosKeyInt(Vector2i(200, 100));
    button->SetSizeKeyInt(Vector2i(100, 40));
    button->SetHotResize(10);
    // The press finds its target among the frames drawn last, so the button has to be rendered
    // once first.
    mGui.Render();
    ASSERT_TRUE(mGui.HandleInput(Event(INPUT_LBUTTON_DOWN, 250, 120)));
    ASSERT_TRUE(button->IsPressed());
    // Both sides grow by a tenth, 100 to 110 and 40 to 44, and the position moves back by half of
    // the growth, 200 - 5 and 100 - 2, which keeps the centre in place.
    EXPECT_EQ(button->GetScreenSize().x, 110);
    EXPECT_EQ(button->GetScreenSize().y, 44);
    EXPECT_EQ(button->GetScreenPos().x, 195);
    EXPECT_EQ(button->GetScreenPos().y, 98);
    // Dragging off releases the growth; the release restores the keys' size.
    mGui.HandleInput(Event(INPUT_MOUSE_MOVE, 900, 900));
    EXPECT_EQ(button->GetScreenSize().x, 100);
    mGui.HandleInput(Event(INPUT_LBUTTON_UP, 900, 900));
    EXPECT_EQ(button->GetScreenPos().x, 200);
}

TEST_F(GuiFrameTest, SizeFromImageAndWhatMarksTheLayoutDirty)
{
    MakeTexture("img64x32.png", 64, 32);
    CGuiFrame* root = MakeRoot({0, 0}, {200, 200});
    root->SetFlag(GFF_SIZE_FROM_IMAGE, false);  // set in the default flags
    root->SetImage("img64x32.png", 0, false);
    EXPECT_EQ(root->GetScreenSize().x, 200);
    root->SetFlag(GFF_SIZE_FROM_IMAGE, true);
    // Changing the flag only marks the layout as dirty; reading the screen size below recomputes
    // it and clears the mark.
    EXPECT_TRUE(root->IsLayoutDirty());
    EXPECT_EQ(root->GetScreenSize().x, 64);
    EXPECT_EQ(root->GetScreenSize().y, 32);
    // Visibility has no influence on the layout, so hiding the frame must not mark it dirty again.
    root->SetVisible(false);
    EXPECT_FALSE(root->IsLayoutDirty());
    root->SetFlag(GFF_SIZE_FROM_IMAGE, false);
    EXPECT_TRUE(root->IsLayoutDirty());
    EXPECT_EQ(root->GetScreenSize().x, 200);
}

TEST_F(GuiFrameTest, MirroringTwiceRestoresEveryKey)
{
    // Three stored keys: centred, left and bottom, right and top with relative
    // values.
    const std::string text = "<Gui Ver=\"7\"><Frame><Keys Count=\"3\">"
                             "<Key Flags=\"0\" Pos=\"12 3\"/><Key Flags=\"5\" Pos=\"7 1\" Size=\"20 "
                             "30\"/>"
                             "<Key Flags=\"58\" Pos=\"0.25 0.5\"/></Keys></Frame></Gui>";
    CGui doc;
    ASSERT_TRUE(LoadText(doc, text));
    CGuiFrame* m = doc.GetRoot();
    ASSERT_EQ(m->GetKeyCount(), 3);
    // These are copies, so they keep the original values while the frame's own keys are mirrored
    // in place.
    GuiLayoutKey before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = m->GetStoredKey(i);
    // A centred key has no side to swap, so its x offset changes sign, 12 to -12. An anchored key
    // trades left for right and keeps its vertical and relative bits: 5 becomes 2 | 4, and 58,
    // which is 2 | 8 | 16 | 32, becomes 1 | 8 | 48.
    m->MirrorLayout();
    EXPECT_TRUE(m->IsMirrored());
    EXPECT_FLOAT_EQ(m->GetStoredKey(0).pos.x, -12.0f);
    EXPECT_EQ(m->GetStoredKey(1).flags, 2u | 4u);
    EXPECT_EQ(m->GetStoredKey(2).flags, 1u | 8u | 48u);
    m->MirrorLayout();
    EXPECT_FALSE(m->IsMirrored());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m->GetStoredKey(i) == before[i]) << i;
}

// A point in the square of a rounded corner must lie within the radius of that corner's circle
// centre; elsewhere the inclusive bounds decide. Mask bit 0 is the top-right corner, as 14 leaves
// it square. With the radius limited to 20 the bottom-left centre is (20, 20): (0, 0) is 28.3 away
// and outside, (6, 6) is 19.8 away and just inside.
TEST_F(GuiFrameTest, ContainsPointHonoursRoundedCorners)
{
    CGuiFrame* f = MakeRoot({0, 0}, {100, 40});
    const struct
    {
        int radius, mask;
        Vector2i point;
        bool inside;
    } cases[] = {
        {0, 15, {100, 40}, true},    // bounds included
        {0, 15, {101, 40}, false},   //
        {10, 15, {100, 40}, false},  // top-right corner point outside the circle
        {10, 14, {100, 40}, true},   // that corner not rounded
        {10, 15, {1, 1}, false},     // bottom-left, 12.7 from the centre (10, 10)
        {10, 15, {4, 4}, true},      // 8.5 from it
        {10, 15, {50, 0}, true},     // along an edge
        {10, 0, {0, 0}, true},       // no corner rounded
        {200, 15, {0, 0}, false},    // the radius is limited to half the height: 20
        {200, 15, {6, 6}, true},
    };
    for (const auto& c : cases)
    {
        f->SetCornerRadius(c.radius, c.mask);
        EXPECT_EQ(f->ContainsPoint(c.point), c.inside) << c.radius << " " << c.mask << " " << c.point.x;
    }
}

TEST_F(GuiFrameTest, TreeSearchRemovalAndDuplicate)
{
    CGuiFrame* root = MakeRoot({0, 0}, {400, 300});
    CGuiFrame* a = AddChild(root, "Panel");
    CGuiFrame* b = AddChild(a, "OkButton");
    CGuiFrame* c = AddChild(root, "Other");
    // The search includes the frame it starts from, ignores case and goes below the direct
    // children. A type that does not match gives null even if the name does.
    EXPECT_EQ(root->FindChild("root", GUI_ANY), root);
    EXPECT_EQ(root->FindChild("OKBUTTON", GUI_FRAME), b);
    EXPECT_EQ(root->FindChild("OkButton", GUI_TEXT), nullptr);
    EXPECT_EQ(mGui.FindFrameByUid(c->GetUid()), c);

    b->SetColor(Color(1, 2, 3, 4), 1);
    a->SetPosKeyInt(Vector2i(30, 40));
    // The moved position goes into the stored key before the copy is made, and the copy then
    // reports the same 30.
    a->SaveLayoutKey();
    CGuiFrame* copy = a->Duplicate();
    ASSERT_NE(copy, nullptr);
    // A duplicate belongs to no tree, so the caller owns it and deletes it below. Its whole
    // subtree gets fresh uids, as uids are used to look frames up, while properties such as the
    // colours are carried over.
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_NE(copy->GetUid(), a->GetUid());
    ASSERT_EQ(copy->GetChildCount(), 1);
    EXPECT_NE(copy->GetChild(0)->GetUid(), b->GetUid());
    EXPECT_EQ(copy->GetChild(0)->GetColor(1).b, 3);
    EXPECT_FLOAT_EQ(copy->GetPosKey().x, 30.0f);
    delete copy;

    // Removing only detaches the frame and hands it to the caller. Once it is out of the tree,
    // both removing and deleting it return false and leave it alive, which the explicit delete
    // relies on.
    EXPECT_TRUE(root->RemoveDescendant(c));
    EXPECT_FALSE(root->RemoveDescendant(c));
    EXPECT_FALSE(root->DeleteDescendant(c));
    delete c;
    // Deletes b although it is a grandchild of the root. The pointer is dead from here on, so the
    // check goes by name.
    EXPECT_TRUE(root->DeleteDescendant(b));
    EXPECT_EQ(root->FindChild("OkButton", GUI_ANY), nullptr);
}

TEST_F(GuiFrameTest, DestroyingTheHotAndFocusFrameLeavesNoDanglingPointer)
{
    CGuiFrame* root = MakeRoot({0, 0}, {400, 300});
    CGuiFrame* button = AddChild(root, "Button");
    button->SetFlag(GFF_INTERACTIVE, true);
    mGui.Render();
    ASSERT_TRUE(mGui.HandleInput(Event(INPUT_LBUTTON_DOWN, 10, 10)));
    ASSERT_EQ(mGui.GetHotFrame(), button);
    mGui.SetFocus(button);
    // The document holds plain pointers to the hot frame, the focus frame and the drawn frames.
    // Deleting a frame has to clear them all, since the next input would otherwise reach a
    // destroyed object.
    ASSERT_TRUE(root->DeleteDescendant(button));
    EXPECT_EQ(mGui.GetHotFrame(), nullptr);
    EXPECT_EQ(mGui.GetFocusFrame(), nullptr);
    // The draw list no longer holds it either: the next input finds nothing.
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_LBUTTON_UP, 10, 10)));
    EXPECT_FALSE(mGui.HandleInput(Event(INPUT_LBUTTON_DOWN, 10, 10)));
}

// An effect without any behaviour that counts its calls. It never ends by itself, so a test
// decides with Finish when a run is over, and accept set to false makes Start refuse.
class CountingEffect : public CEffect
{
public:
    CountingEffect() : CEffect(0, "Effect_Sweep") {}
    bool Start(CGuiFrame*) override
    {
        ++starts;
        return accept;
    }
    void ResetForReverse() override { ++reverses; }
    int starts = 0;
    int reverses = 0;
    bool accept = true;
};

TEST_F(GuiFrameTest, EffectChainRunsSlotZeroThenOneThenStartsOver)
{
    // The factory makes each effect of this type a CountingEffect, which is what permits the
    // static_casts below. The registration is global, so the test takes it back at its end.
    Effect_RegisterType(0, []() -> CEffect* { return new CountingEffect(); });
    CGuiFrame* f = MakeRoot({0, 0}, {100, 100});
    auto* e0 = static_cast<CountingEffect*>(CreateEffect(f, 0));
    auto* e1 = static_cast<CountingEffect*>(CreateEffect(f, 0));
    ASSERT_TRUE(e0 && e1);
    EXPECT_EQ(CreateEffect(f, 0), nullptr);  // both slots full
    // Both effects are constructed alike; CreateEffect then sets the id to the slot and appends a
    // 2 to the second name.
    EXPECT_EQ(e0->mId, 0);
    EXPECT_EQ(e1->mId, 1);
    EXPECT_STREQ(e1->mName.GetBuffer(), "Effect_Sweep2");
    std::vector<int> finished;
    f->SetEffectFinishedCallback([&](int id) { finished.push_back(id); });

    f->TryStartEffect(f);
    f->TryStartEffect(f);  // ignored while running
    EXPECT_EQ(e0->starts, 1);
    f->ReverseCurrentEffect();
    EXPECT_EQ(e0->reverses, 1);
    // Finishing stops the run and moves the index on, but starts nothing: the next slot waits for
    // another TryStartEffect. The callback receives the id of the effect that ended.
    e0->Finish();
    EXPECT_FALSE(f->IsEffectRunning());
    EXPECT_EQ(f->GetCurrentEffectIndex(), 1);
    f->TryStartEffect(f);
    EXPECT_EQ(e1->starts, 1);
    e1->Finish();
    EXPECT_EQ(f->GetCurrentEffectIndex(), 0);
    f->TryStartEffect(f);
    EXPECT_EQ(e0->starts, 2);
    EXPECT_EQ(finished, (std::vector<int>{0, 1}));

    // A refused start leaves the frame idle.
    e1->accept = false;
    // The effect in slot 0 is still in its second run. Finishing it makes slot 1 current, so the
    // start that follows reaches the effect that now refuses.
    e0->Finish();
    f->TryStartEffect(f);
    EXPECT_FALSE(f->IsEffectRunning());
    Effect_RegisterType(0, nullptr);
}

// With slot 1 empty the index must return to 0 after a finish. If it moved on to 1, the second
// pass would start nothing and the count would stay at 1.
TEST_F(GuiFrameTest, OneEffectIsReadyAgainAfterEachFinish)
{
    Effect_RegisterType(3, []() -> CEffect* { return new CountingEffect(); });
    CGuiFrame* f = MakeRoot({0, 0}, {100, 100});
    auto* e = static_cast<CountingEffect*>(CreateEffect(f, 3));
    ASSERT_NE(e, nullptr);
    for (int run = 1; run <= 3; ++run)
    {
        f->TryStartEffect(f);
        EXPECT_EQ(e->starts, run);
        e->Finish();
        EXPECT_EQ(f->GetCurrentEffectIndex(), 0);
    }
    Effect_RegisterType(3, nullptr);
}

}  // namespace
