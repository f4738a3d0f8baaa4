// GUI effects: the easing curve and the shared timing rule, creation with
// numbered names, the records of every type (round trip, defaults, damaged
// slots) and the runs of the six types on small trees.

#include "GuiFixtures.h"
#include "GuiTestSupport.h"

#include "engine/gui/GuiEffectTypes.h"
#include "engine/gui/GuiFrameControls.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Zek;

namespace
{

// Checks GUI effects by running them on small live trees and by reading their records back from
// text. Trees come from two sources: frames made in code, which get their effects from
// CreateEffect, and documents loaded into a CGui. An effect is then started with TryStartEffect,
// stepped with UpdateTree and judged by what it did to sizes, positions, flags and visibility. The
// root is built only when a test first needs it, so a test that loads a document must load it
// before it adds frames of its own.
class GuiEffectTypesTest : public GuiFixture
{
protected:
    // A root of 1920 x 1080 with pixel children placed at (x, y) with size (w, h).
    CGuiFrame* Root()
    {
        if (!mGui.GetRoot())
        {
            auto* root = new CGuiFrame(&mGui);
            root->SetSizeKeyInt(Vector2i(1920, 1080));
            mGui.SetRoot(root);
        }
        return mGui.GetRoot();
    }
    template <class T = CGuiFrame>
    T* Child(Vector2i pos, Vector2i size, CGuiFrame* parent = nullptr)
    {
        T* f = new T(&mGui);
        f->SetPosKeyInt(pos);
        f->SetSizeKeyInt(size);
        // Without a parent the frame goes under the root, which Root() builds on first use. After
        // a load this is the root of the loaded document.
        CGuiFrame::AddChild(parent ? parent : Root(), f);
        return f;
    }
    // Updates at 60 per second until the frame's effect finishes; the number of
    // updates, or -1 after the limit.
    int RunUntilFinished(CGuiFrame* f, int limit = 5000)
    {
        // Counting starts at 1, so an effect that ends in its first update gives 1. A frame whose
        // effect never started gives 1 as well, which is why tests that depend on the count assert
        // IsEffectRunning first or compare with a number above 1.
        for (int n = 1; n <= limit; ++n)
        {
            f->UpdateTree(1.0f / 60.0f);
            if (!f->IsEffectRunning())
                return n;
        }
        return -1;
    }

    CGui mGui;
};

TEST_F(GuiEffectTypesTest, CubicInOutEasesInAndOut)
{
    // The lower half follows 4t^3 and the upper half mirrors it: 0.25 gives 4 * 0.015625 = 0.0625,
    // and 0.75 gives 1 - 0.0625 = 0.9375.
    const float cases[][2] = {{0.0f, 0.0f}, {0.25f, 0.0625f}, {0.5f, 0.5f}, {0.75f, 0.9375f}, {1.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CEffect::CubicInOut(c[0]), c[1]) << c[0];
}

TEST_F(GuiEffectTypesTest, TimingRuleArrivesAfter578UpdatesAtSpeed1And81AtSpeed10)
{
    // At 60 updates per second these are about 9.6 and 1.35 seconds. Ten times the speed does not
    // mean a tenth of the updates (578 / 81 is about 7), so the counts pin the exact step and
    // arrival rule; a change to either shows up here.
    for (const auto& c : {std::pair<float, int>{1.0f, 578}, {10.0f, 81}})
    {
        CGuiFrame* f = Child(Vector2i(0, 0), Vector2i(10, 10));
        auto* fade = static_cast<CCEffectAlphaFade*>(CreateEffect(f, EFFECT_ALPHA_FADE));
        ASSERT_NE(fade, nullptr);
        fade->mInterpolationSpeed = c.first;
        // The frame fades itself from opaque to clear, so one frame is both the owner of the
        // effect and its only added entry.
        ASSERT_TRUE(fade->AddFrame(f, 1.0f, 0.0f, f->GetUid()));
        f->TryStartEffect(f);
        ASSERT_TRUE(f->IsEffectRunning());
        EXPECT_EQ(RunUntilFinished(f), c.second) << c.first;
    }
}

TEST_F(GuiEffectTypesTest, CreationNumbersASecondEffectOfATypeAndRefusesAFullFrame)
{
    CGuiFrame* f = Child(Vector2i(0, 0), Vector2i(100, 40));
    CEffect* a = CreateEffect(f, EFFECT_SWEEP);
    CEffect* b = CreateEffect(f, EFFECT_SWEEP);
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->mName.GetBuffer(), "Effect_Sweep");
    EXPECT_STREQ(b->mName.GetBuffer(), "Effect_Sweep2");
    // Both slots are taken, so a third effect is refused although its type is valid and not yet
    // used on this frame. The refused call must leave the count below at 2.
    EXPECT_EQ(CreateEffect(f, EFFECT_MODIFIER), nullptr);
    EXPECT_EQ(f->GetEffectsCreated(), 2);
    // The frame is new and its slots are free, so the null can only come from the unknown type 9.
    EXPECT_EQ(CreateEffect(Child(Vector2i(0, 0), Vector2i(1, 1)), 9), nullptr);
    // A new scaling holds its own frame; a new scaling sweep scales its own frame.
    CGuiFrame* g = Child(Vector2i(0, 0), Vector2i(100, 40));
    auto* scaling = static_cast<CEffectScaling*>(CreateEffect(g, EFFECT_SCALING));
    ASSERT_EQ(scaling->mEntries.count, 1);
    EXPECT_EQ(scaling->mEntries.items[0].frame, g);
    // The base size is taken from the frame at creation, here its 100 pixel width; scaling works
    // from this value and not from the current size.
    EXPECT_FLOAT_EQ(scaling->mEntries.items[0].baseSize.x, 100.0f);
    EXPECT_TRUE(scaling->mEntries.items[0].scaleUp);
    auto* sweeping = static_cast<CEffectScalingSweeping*>(CreateEffect(g, EFFECT_SCALING_SWEEPING));
    EXPECT_EQ(sweeping->mFrameToScale, g);
    // Pointer and uid are both set: the uid is what a record stores, and the pointer is what a
    // load finds again from it.
    EXPECT_EQ(sweeping->mFrameToScaleUid, g->GetUid());
}

TEST_F(GuiEffectTypesTest, RecordsOfEveryTypeLoadResolveAndRoundTrip)
{
    ASSERT_TRUE(LoadText(mGui, GuiFixtures::Effects()));
    CGuiFrame* panel = mGui.FindFrame("Panel", 0, false);
    // The dynamic_cast is part of the check: it gives null if Type="0" in the record built another
    // class.
    auto* slide = dynamic_cast<CEffectSweep*>(panel->GetEffectSlot(0).effect);
    ASSERT_NE(slide, nullptr);
    EXPECT_STREQ(slide->mName.GetBuffer(), "Slide");
    EXPECT_FLOAT_EQ(slide->mInterpolationSpeed, 10.0f);
    EXPECT_TRUE(slide->mSimultaneous);
    ASSERT_EQ(slide->mEntries.count, 2);
    EXPECT_FLOAT_EQ(slide->mEntries.items[0].alphaStart, 1.0f);           // 255 reads 1
    EXPECT_FLOAT_EQ(slide->mEntries.items[1].alphaStart, 1.0f / 255.0f);  // missing reads 1/255
    EXPECT_EQ(slide->mEntries.items[0].frame, mGui.FindFrame("LabelA", 0, false));
    // Positions in the record are fractions of the parent, so 0.5 stays 0.5 and is not turned into
    // pixels.
    EXPECT_FLOAT_EQ(slide->mEntries.items[0].end.x, 0.5f);

    auto* push = dynamic_cast<CEffectScalingSweeping*>(mGui.FindFrame("Grow", 0, false)->GetEffectSlot(0).effect);
    ASSERT_NE(push, nullptr);
    // ScalePercentage="50" becomes the factor 1 + 50 / 100 = 1.5.
    EXPECT_FLOAT_EQ(push->mScale.scaleFactor, 1.5f);
    EXPECT_EQ(push->mHorizontalSweep, -1);
    auto* scale = dynamic_cast<CEffectScaling*>(mGui.FindFrame("Grow", 0, false)->GetEffectSlot(1).effect);
    ASSERT_NE(scale, nullptr);
    // AlphaPercentage="-50" becomes 1 - 50 / 100 = 0.5; unlike the scale, the alpha factor does go
    // below 1.
    EXPECT_FLOAT_EQ(scale->mScale.alphaFactor, 0.5f);
    EXPECT_EQ(scale->mEntries.count, 2);  // its own frame is not added twice
    auto* mark = dynamic_cast<CEffectRadioButtonMarker*>(mGui.FindFrame("Radios", 0, false)->GetEffectSlot(0).effect);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->mEntries.count, 3);
    // The position checked next follows from the sizes: a 20 pixel marker on the 40 pixel button
    // at (0, 0) sits at (40 - 20) / 2 = 10 on both axes. Loading alone has to place it, as no
    // effect has been started.
    EXPECT_EQ(mark->mMarker, mGui.FindFrame("Marker", 0, false));
    // R1 is checked (the check box default): the marker sits centred on it.
    EXPECT_EQ(mark->mMarker->GetPosPixels(), Vector2i(10, 10));

    // The first save is compared with a save of its own reload, not with the fixture text, so the
    // writer may order or format things its own way as long as nothing changes on the second pass.
    const std::string first = mDir.File("first.gui"), second = mDir.File("second.gui");
    ASSERT_TRUE(mGui.Save(first.c_str()));
    CGui again;
    ASSERT_TRUE(again.Load(first.c_str()));
    ASSERT_TRUE(again.Save(second.c_str()));
    // Compares from the first line break on, so differences in the first line do not count. A text
    // without a line break would make substr throw.
    auto body = [](const std::string& t) { return t.substr(t.find('\n')); };
    EXPECT_EQ(body(ReadText(first)), body(ReadText(second)));
    // Two saves that both lost the buttons would still be equal, so this looks for the uids in the
    // text itself.
    EXPECT_NE(ReadText(first).find("<AttachedRadioButtons RadioButton1Uid=\"7\""), std::string::npos);
}

TEST_F(GuiEffectTypesTest, RecordForSlotOneAloneAndUnknownTypes)
{
    // The record for slot 0 has an unknown type and builds nothing, so the effect of the second
    // record moves up into slot 0.
    const std::string doc = R"(<Gui Ver="7"><Frame Name="Root" Uid="1"><Effects>
        <Effect1 ID="0" Type="9" ActivationType="0" Name="Nine"/>
        <Effect2 ID="1" Type="5" ActivationType="1" Name="Two"/>
      </Effects></Frame></Gui>)";
    ASSERT_TRUE(LoadText(mGui, doc));
    CGuiFrame* root = mGui.GetRoot();
    ASSERT_NE(root->GetEffectSlot(0).effect, nullptr);
    EXPECT_STREQ(root->GetEffectSlot(0).effect->mName.GetBuffer(), "Two");
    EXPECT_EQ(root->GetEffectSlot(1).effect, nullptr);
    // The activation type of the record stays with the slot it named.
    EXPECT_EQ(root->GetEffectSlot(1).activationType, 1);
}

// The reader indexes the numbered entries once; it must take the entries a lookup by name would: the first
// element of each number whatever its place or letter case, none whose number is written otherwise, and
// nothing after the first number missing or past the count.
TEST_F(GuiEffectTypesTest, NumberedEntriesReadAsALookupByNameFindsThem)
{
    struct Case
    {
        // Goes into NumAttachedFrames as text, which lets a case give a count that does not match
        // its entries.
        const char* count;
        const char* entries;  // inside "AttachedFrames"
        std::vector<uint32_t> uids;
    };
    // The row with 2147483647 must end at the missing third entry and not trust the count. In the
    // last row 4294967297 is 2^32 + 1, which would wrap to 1 in 32 bits; its uid 99 stands first,
    // so a wrapped number would win over the real entry 1.
    const Case cases[] = {
        {"3",
         R"(<AttachedFrame3 FrameUid="13"/><AttachedFrame1 FrameUid="11"/><AttachedFrame2 FrameUid="12"/>)",
         {11, 12, 13}},
        {"3",
         R"(<attachedframe1 FrameUid="11"/><ATTACHEDFRAME2 FrameUid="12"/><AttachedFrame3 FrameUid="13"/>)",
         {11, 12, 13}},
        {"2",
         R"(<AttachedFrame1 FrameUid="11"/><AttachedFrame1 FrameUid="99"/><AttachedFrame2 FrameUid="12"/>)",
         {11, 12}},
        {"3",
         R"(<AttachedFrame1 FrameUid="11"/><AttachedFrame02 FrameUid="12"/><AttachedFrame3 FrameUid="13"/>)",
         {11}},
        {"3",
         R"(<AttachedFrame1 FrameUid="11"/><AttachedFrame2x FrameUid="12"/><AttachedFrame-3 FrameUid="13"/>)",
         {11}},
        {"2",
         R"(<AttachedFrame1 FrameUid="11"/><AttachedFrame2 FrameUid="12"/><AttachedFrame3 FrameUid="13"/>)",
         {11, 12}},
        {"2147483647", R"(<AttachedFrame1 FrameUid="11"/><AttachedFrame2 FrameUid="12"/>)", {11, 12}},
        {"0", R"(<AttachedFrame1 FrameUid="11"/>)", {}},
        {"3", R"(<AttachedFrame2 FrameUid="12"/><AttachedFrame3 FrameUid="13"/>)", {}},
        {"2", R"(text<AttachedFrame1 FrameUid="11"/><Other/><AttachedFrame2 FrameUid="12"/>)", {11, 12}},
        {"2", R"(<AttachedFrame4294967297 FrameUid="99"/><AttachedFrame1 FrameUid="11"/>)", {11}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entries);
        // A new CGui for each case, so no frame or effect of the case before can be mistaken for a
        // result.
        CGui gui;
        const std::string doc = std::string(R"(<Gui Ver="7"><Frame Name="Root" Uid="1"><Effects>)") +
                                R"(<Effect1 ID="0" Type="5" Name="Switch" NumAttachedFrames=")" + c.count +
                                R"("><AttachedFrames>)" + c.entries +
                                "</AttachedFrames></Effect1></Effects></Frame></Gui>";
        ASSERT_TRUE(LoadText(gui, doc));
        auto* modifier = dynamic_cast<CEffectModifier*>(gui.GetRoot()->GetEffectSlot(0).effect);
        ASSERT_NE(modifier, nullptr);
        std::vector<uint32_t> uids;
        // The root is the only frame and has uid 1, so none of these uids finds a frame. The
        // entries must be kept all the same, which is why uids are compared and not pointers.
        for (int i = 0; i < modifier->mEntries.count; ++i)
            uids.push_back(modifier->mEntries.items[i].uid);
        EXPECT_EQ(uids, c.uids);
    }
    // The radio buttons' uids are attributes, looked up by their exact names.
    struct RadioCase
    {
        const char* count;
        const char* attributes;
        std::vector<uint32_t> uids;
    };
    // Attributes differ from the elements above in that letter case matters: "radiobutton1Uid" is
    // not found, and the read ends there with nothing. Values may be hexadecimal, 0x0C being 12, a
    // repeated attribute counts once with its first value, and a negative count reads no buttons.
    const RadioCase radios[] = {
        {"3", R"(RadioButton3Uid="13" RadioButton1Uid="11" RadioButton2Uid="0x0C")", {11, 12, 13}},
        {"2", R"(RadioButton1Uid="11" RadioButton1Uid="99" RadioButton2Uid="12")", {11, 12}},
        {"2", R"(radiobutton1Uid="11" RadioButton2Uid="12")", {}},
        {"2", R"(RadioButton1UID="11" RadioButton2Uid="12")", {}},
        {"3", R"(RadioButton1Uid="11" RadioButton02Uid="12" RadioButton3Uid="13")", {11}},
        {"1", R"(RadioButton1Uid="11" RadioButton2Uid="12")", {11}},
        {"-1", R"(RadioButton1Uid="11")", {}},
    };
    for (const RadioCase& c : radios)
    {
        SCOPED_TRACE(c.attributes);
        CGui gui;
        const std::string doc = std::string(R"(<Gui Ver="7"><Frame Name="Root" Uid="1"><Effects>)") +
                                R"(<Effect1 ID="0" Type="4" Name="Mark" NumAttachedRadioButtons=")" + c.count +
                                R"("><AttachedRadioButtons )" + c.attributes + "/></Effect1></Effects></Frame></Gui>";
        ASSERT_TRUE(LoadText(gui, doc));
        auto* marker = dynamic_cast<CEffectRadioButtonMarker*>(gui.GetRoot()->GetEffectSlot(0).effect);
        ASSERT_NE(marker, nullptr);
        std::vector<uint32_t> uids;
        // As with the modifier, the uids name no frames here and the entries stay.
        for (int i = 0; i < marker->mEntries.count; ++i)
            uids.push_back(marker->mEntries.items[i].uid);
        EXPECT_EQ(uids, c.uids);
    }
}

// Effects resolve their uids through an index of the tree built once per load: the frame they get is the
// first of that uid in depth-first pre-order, as the walk from the root finds it.
TEST_F(GuiEffectTypesTest, EffectsResolveTheFirstFrameOfAUidInPreOrder)
{
    // Uid 5 occurs twice. DeepFive lies deeper but comes first in pre-order, through A; a search
    // level by level would find LaterFive. The effect record stands before the children it names,
    // so its uids can only be resolved once the tree has been read.
    const std::string doc = R"(<Gui Ver="7"><Frame Name="Root" Uid="1"><Effects>
        <Effect1 ID="0" Type="5" Name="Switch" NumAttachedFrames="2"><AttachedFrames>
          <AttachedFrame1 Modifier="8" FrameUid="5"/><AttachedFrame2 Modifier="8" FrameUid="6"/>
        </AttachedFrames></Effect1></Effects>
      <Children Count="2">
        <Frame Name="A" Uid="2"><Children Count="1"><Frame Name="DeepFive" Uid="5"/></Children></Frame>
        <Frame Name="LaterFive" Uid="5"/>
      </Children></Frame></Gui>)";
    ASSERT_TRUE(LoadText(mGui, doc));
    auto* modifier = dynamic_cast<CEffectModifier*>(mGui.GetRoot()->GetEffectSlot(0).effect);
    ASSERT_NE(modifier, nullptr);
    ASSERT_EQ(modifier->mEntries.count, 2);
    EXPECT_EQ(modifier->mEntries.items[0].frame, mGui.FindFrame("DeepFive", 0, false));
    // The entry stays in the list with a null frame, so code that walks the entries has to expect
    // null.
    EXPECT_EQ(modifier->mEntries.items[1].frame, nullptr) << "uid 6 names no frame";
    // After the load the lookup walks the tree again and agrees.
    EXPECT_EQ(mGui.FindFrameByUid(5), mGui.FindFrame("DeepFive", 0, false));
    EXPECT_STREQ(mGui.FindFrameByUid(2)->GetName().GetBuffer(), "A");
}

TEST_F(GuiEffectTypesTest, ScalingGrowsAndShrinksEntriesAndFinishesOnlyAfterReverse)
{
    CGuiFrame* button = Child(Vector2i(100, 100), Vector2i(100, 40));
    CGuiFrame* other = Child(Vector2i(400, 100), Vector2i(100, 40));
    auto* scaling = static_cast<CEffectScaling*>(CreateEffect(button, EFFECT_SCALING));
    scaling->mScale.SetScalePercentage(50.0f);
    // The last argument makes this entry shrink while the button, added by CreateEffect, grows. At
    // 50 percent the sizes end at 100 * 1.5 = 150 and 100 * 0.5 = 50.
    ASSERT_TRUE(scaling->AddFrame(other, Vector2(100.0f, 40.0f), other->GetUid(), false));
    int finished = 0;
    button->SetEffectFinishedCallback([&](int) { ++finished; });
    button->TryStartEffect(button);
    // The limit of 1200 updates is 20 seconds, time enough to reach full size; after that the
    // effect holds there and keeps running until it is reversed.
    EXPECT_EQ(RunUntilFinished(button, 1200), -1);  // the forward run never reports
    EXPECT_EQ(button->GetSizePixels(), Vector2i(150, 60));
    EXPECT_EQ(other->GetSizePixels(), Vector2i(50, 20));
    EXPECT_EQ(finished, 0);
    button->ReverseCurrentEffect();
    EXPECT_GT(RunUntilFinished(button), 0);
    EXPECT_EQ(button->GetSizePixels(), Vector2i(100, 40));
    EXPECT_EQ(other->GetSizePixels(), Vector2i(100, 40));
    // Once for the whole forward and reverse run, not once per entry or direction.
    EXPECT_EQ(finished, 1);

    // A negative percentage keeps the scale at 1: nothing changes size.
    scaling->mScale.SetScalePercentage(-50.0f);
    // Starts the same effect again, which also shows that a finished one can be reused with a new
    // scale.
    button->TryStartEffect(button);
    EXPECT_EQ(RunUntilFinished(button, 600), -1);
    EXPECT_FLOAT_EQ(scaling->mScale.scale, 1.0f);
    EXPECT_EQ(button->GetSizePixels(), Vector2i(100, 40));
    EXPECT_EQ(scaling->mScale.state, 1);
}

TEST_F(GuiEffectTypesTest, ScalingSweepPushesALeftAnchoredNeighbourLeft)
{
    CGuiFrame* grow = Child(Vector2i(600, 100), Vector2i(100, 40));
    CGuiFrame* neighbour = Child(Vector2i(500, 100), Vector2i(50, 40));
    neighbour->SetPosRelative(true);  // the sweep writes fractions of the parent
    auto* push = static_cast<CEffectScalingSweeping*>(CreateEffect(grow, EFFECT_SCALING_SWEEPING));
    push->mScale.SetScalePercentage(50.0f);
    push->mHorizontalSweep = -1;
    // The base position is given as fractions of the 1920 x 1080 root, matching the relative key
    // set above; pixel values here would place the neighbour far outside.
    ASSERT_TRUE(push->AddFrame(neighbour, Vector2(500.0f / 1920.0f, 100.0f / 1080.0f), neighbour->GetUid()));
    grow->TryStartEffect(grow);
    // The return value is left alone because only the layout after 20 seconds matters here.
    RunUntilFinished(grow, 1200);
    EXPECT_EQ(grow->GetSizePixels(), Vector2i(150, 60));
    // Growth 50 px: key flag 0 (left) turns d.x = -50 into +50, times -1.
    EXPECT_NEAR(neighbour->GetScreenPos().x, 450, 1);
}

TEST_F(GuiEffectTypesTest, ModifierActsOnceByItsBits)
{
    ASSERT_TRUE(LoadText(mGui, GuiFixtures::Effects()));
    CGuiFrame* sw = mGui.FindFrame("Switch", 0, false);
    CGuiFrame* m5 = mGui.FindFrame("M5", 0, false);
    CGuiFrame* m10 = mGui.FindFrame("M10", 0, false);
    CGuiFrame* m3 = mGui.FindFrame("M3", 0, false);
    // M5 and M3 must start disabled, and M5 hidden, or the checks after the run would pass without
    // the effect doing anything.
    ASSERT_FALSE(m5->HasFlag(GFF_ENABLED) || m5->IsVisible());
    ASSERT_FALSE(m3->HasFlag(GFF_ENABLED));
    sw->TryStartEffect(sw);
    ASSERT_TRUE(sw->IsEffectRunning());
    // One update is the whole run: a modifier has nothing to interpolate.
    EXPECT_EQ(RunUntilFinished(sw), 1);
    // Modifier 5 is bits 0 and 2, enable and show. Modifier 10 is bits 1 and 3, disable and hide.
    EXPECT_TRUE(m5->HasFlag(GFF_ENABLED) && m5->IsVisible());
    EXPECT_TRUE(!m10->HasFlag(GFF_ENABLED) && !m10->IsVisible());
    EXPECT_TRUE(m3->HasFlag(GFF_ENABLED));
    EXPECT_FALSE(m3->IsVisible());  // bit 0 wins over bit 1; no show or hide bit
}

TEST_F(GuiEffectTypesTest, RadioMarkerGlidesToItsButtonsAndRefusesOthers)
{
    ASSERT_TRUE(LoadText(mGui, GuiFixtures::Effects()));
    CGuiFrame* radios = mGui.FindFrame("Radios", 0, false);
    auto* mark = static_cast<CEffectRadioButtonMarker*>(radios->GetEffectSlot(0).effect);
    auto* r3 = static_cast<CGuiFrame_CheckBox*>(mGui.FindFrame("R3", GUI_CHECKBOX, false));
    EXPECT_FALSE(mark->Start(mGui.FindFrame("Panel", 0, false)));  // not a check box
    // A check box and even a child of the same frame, but not among the attached radio buttons, so
    // it has to be refused. Being a sibling is not enough.
    auto* stranger = Child<CGuiFrame_CheckBox>(Vector2i(0, 0), Vector2i(40, 40), radios);
    EXPECT_FALSE(mark->Start(stranger));
    EXPECT_FALSE(mark->Start(nullptr));
    // The same refusal through the owner: a start that the effect turns down must leave the frame
    // idle.
    radios->TryStartEffect(stranger);
    EXPECT_FALSE(radios->IsEffectRunning());

    // A press on R3 glides the marker; the release inside lets it finish on arrival.
    radios->TryStartEffect(r3);
    ASSERT_TRUE(radios->IsEffectRunning());
    r3->OnRelease(Vector2i(210, 510), true);
    EXPECT_TRUE(mark->mReleasedInside);
    EXPECT_GT(RunUntilFinished(radios), 0) << mark->mState << " " << mark->mCurrent.x << " " << mark->mTarget.x;
    // R3 lies at x = 200 in its parent, so the centred marker ends at 200 + (40 - 20) / 2 = 210.
    EXPECT_EQ(mark->mMarker->GetPosPixels(), Vector2i(210, 10));
    EXPECT_TRUE(r3->IsChecked());
    // A release outside sends it back.
    auto* r2 = static_cast<CGuiFrame_CheckBox*>(mGui.FindFrame("R2", GUI_CHECKBOX, false));
    radios->TryStartEffect(r2);
    // Half a second of glide towards R2, whose target would be 110, before the button is let go.
    for (int i = 0; i < 30; ++i)
        radios->UpdateTree(1.0f / 60.0f);
    r2->OnRelease(Vector2i(0, 0), false);
    EXPECT_GT(RunUntilFinished(radios), 0);
    // Back at R3, the button still checked, and not at 110.
    EXPECT_EQ(mark->mMarker->GetPosPixels(), Vector2i(210, 10));
}

TEST_F(GuiEffectTypesTest, SweepAlreadyAtItsEndFinishesAtOnceOrOneEntryPerUpdate)
{
    // Both frames already stand at their ends: (960, 540) is 0.5 of the root and (480, 270) is
    // 0.25. Together they are done in one update; in sequence each entry still uses up an update
    // of its own, which makes two.
    for (bool simultaneous : {true, false})
    {
        CGuiFrame* owner = Child(Vector2i(0, 0), Vector2i(10, 10));
        CGuiFrame* a = Child(Vector2i(960, 540), Vector2i(10, 10));
        CGuiFrame* b = Child(Vector2i(480, 270), Vector2i(10, 10));
        auto* sweep = static_cast<CEffectSweep*>(CreateEffect(owner, EFFECT_SWEEP));
        sweep->mSimultaneous = simultaneous;
        sweep->AddFrame(a, Vector2(0.0f, 0.0f), Vector2(0.5f, 0.5f), 1.0f, 1.0f, a->GetUid());
        sweep->AddFrame(b, Vector2(0.0f, 0.0f), Vector2(0.25f, 0.25f), 1.0f, 1.0f, b->GetUid());
        owner->TryStartEffect(owner);
        EXPECT_EQ(RunUntilFinished(owner), simultaneous ? 1 : 2) << simultaneous;
        // The start position (0, 0) in the entry must not pull the frame back: a sweep goes on
        // from where the frame is.
        EXPECT_EQ(a->GetScreenPos(), Vector2i(960, 540));
    }
    // A sweep that moves: sequential entries each arrive at their end.
    CGuiFrame* owner = Child(Vector2i(0, 0), Vector2i(10, 10));
    CGuiFrame* c = Child(Vector2i(0, 0), Vector2i(10, 10));
    // With a relative key the position reads back as a fraction, so it can be compared with the
    // end value directly.
    c->SetPosRelative(true);
    auto* sweep = static_cast<CEffectSweep*>(CreateEffect(owner, EFFECT_SWEEP));
    sweep->mInterpolationSpeed = 10.0f;
    sweep->AddFrame(c, Vector2(0.0f, 0.0f), Vector2(0.5f, 0.25f), 1.0f, 1.0f, c->GetUid());
    owner->TryStartEffect(owner);
    EXPECT_GT(RunUntilFinished(owner), 1);
    EXPECT_NEAR(c->GetPosKey().x, 0.5f, 0.001f);
}

TEST_F(GuiEffectTypesTest, EntriesWithoutFramesArePassedOver)
{
    // Uids that name nothing, a missing frame to scale and marker, and copies made
    // by Duplicate (their entries keep the uids of the original).
    std::string doc = GuiFixtures::Effects();
    for (const char* uid : {"FrameUid=\"3\"", "FrameUid=\"4\"", "FrameUid=\"12\"", "FrameToScaleUid=\"5\"",
                            "MarkerFrameUid=\"10\"", "RadioButton2Uid=\"8\""})
    {
        const size_t p = doc.find(uid);
        ASSERT_NE(p, std::string::npos) << uid;
        // Swaps the text between the two quotes after the match for 999, a uid no frame has. Only
        // the first occurrence changes, so uid 3 in the Fade record and uid 4 in the Push record
        // still resolve.
        doc.replace(doc.find('"', p) + 1, doc.find('"', doc.find('"', p) + 1) - doc.find('"', p) - 1, "999");
    }
    ASSERT_TRUE(LoadText(mGui, doc));
    std::vector<CGuiFrame*> copies;
    for (const char* name : {"Panel", "Grow", "Radios", "Switch"})
    {
        CGuiFrame* f = mGui.FindFrame(name, 0, false);
        // Copies go to even places and originals to odd ones; the deletion at the end relies on
        // this order.
        copies.push_back(f->Duplicate());
        copies.push_back(f);
    }
    // Two rounds, so the second starts from whatever state the first one left. Each runs 100 *
    // 0.05 = 5 seconds forward and 5 seconds after the reverse.
    for (CGuiFrame* f : copies)
        for (int round = 0; round < 2; ++round)
        {
            // R2 is the button whose entry now names uid 999, so the marker effect is offered a
            // check box it no longer lists.
            f->TryStartEffect(mGui.FindFrame("R2", GUI_CHECKBOX, false));
            f->CaptureEffectBaseLayouts();
            for (int i = 0; i < 100; ++i)
                f->UpdateTree(0.05f);
            f->ReverseCurrentEffect();
            for (int i = 0; i < 100; ++i)
                f->UpdateTree(0.05f);
        }
    // Steps by two to delete the copies alone: they were never added to the tree, while the
    // originals still belong to it.
    for (size_t i = 0; i < copies.size(); i += 2)
        delete copies[i];
    // There is no value to compare; getting here without a crash on a null frame is the result.
    SUCCEED();
}

}  // namespace
