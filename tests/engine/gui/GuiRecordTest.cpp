// The frame record: what the writer leaves out, exact and pixel keys, the blend
// kind, the readers of versions 1-2, 3-4 and 5+, damaged counts, the type keys
// of every frame type and right-to-left saving.

#include "GuiFixtures.h"
#include "GuiTestSupport.h"

#include "engine/core/Localization.h"
#include "engine/gui/GuiEffect.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameList.h"
#include "engine/gui/GuiFrameText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Zek;

namespace
{

// Checks a frame's text record from both sides: frames made in code are written and their text
// searched, and hand-written records are loaded and the resulting frame inspected. RecordText
// serializes one frame without a document around it, while LoadRecord wraps a record in a
// versioned root, so joining the two gives a round trip in memory. The save-and-load test goes
// through files instead and compares two successive saves. Frames come from a CGui local to the
// test, which stays in scope while they are used.
class GuiRecordTest : public GuiFixture
{
protected:
    // The record of a frame as text.
    static std::string RecordText(CGuiFrame* frame)
    {
        auto doc = std::make_unique<CXmlDocument>();
        doc->SetRoot(frame->Write(*doc));
        CStrL out;
        doc->ToString(out);
        // Returning std::string copies the text out of the local buffer before that buffer is
        // destroyed.
        return out.GetBuffer();
    }
    // A document holding one root record of the given version.
    CGuiFrame* LoadRecord(CGui& gui, int version, const std::string& record)
    {
        // The number is written as given, so version 0 yields Ver="0" rather than leaving the
        // attribute out.
        const std::string text = "<Gui Ver=\"" + std::to_string(version) + "\">" + record + "</Gui>";
        // A document that fails to load gives null, which is why callers assert on the result
        // before using the frame.
        if (!LoadText(gui, text))
            return nullptr;
        return gui.GetRoot();
    }
};

TEST_F(GuiRecordTest, UidOnlyRecordWritesBackOnlyUidAndOneEmptyKey)
{
    CGui gui;
    CGuiFrame* f = LoadRecord(gui, 7, "<Frame Uid=\"5\"/>");
    ASSERT_NE(f, nullptr);
    // The whole text is compared, so a default value that the writer began to emit would fail
    // here, as would a Name the record never had.
    EXPECT_EQ(RecordText(f), "<Frame Uid=\"5\">\n  <Keys>\n    <Key/>\n  </Keys>\n</Frame>");
    // A frame made in code with an empty name writes that name.
    CGuiFrame unnamed(&gui);
    EXPECT_NE(RecordText(&unnamed).find("Name=\"\""), std::string::npos);
}

TEST_F(GuiRecordTest, RelativeKeysRoundTripExactlyAndPixelKeysTruncate)
{
    CGui gui;
    CGuiFrame root(&gui);
    root.SetName("Frame");
    root.SetKeyFlag(GKF_REL_POS, true);
    root.SetKeyFlag(GKF_REL_SIZE, true);
    // Values such as 0.1 and 1/3 have no exact binary form and 1e-7 is very small, so a writer
    // that used too few digits or a fixed number of decimals would change their bits.
    const Vector2 pos(0.1f, 1.0f / 3.0f), size(0.7f, 1e-7f);
    root.SetPosKey(pos);
    root.SetSizeKey(size);
    // The setters come first and the save after them, since the checks below read stored key 0 and
    // not the current layout.
    root.SaveLayoutKey();
    CGui back;
    CGuiFrame* r = LoadRecord(back, 7, RecordText(&root));
    ASSERT_NE(r, nullptr);
    // Comparing bytes demands the identical float, where a tolerant comparison would hide a lost
    // last digit.
    EXPECT_EQ(std::memcmp(&r->GetStoredKey(0).pos, &pos, sizeof(pos)), 0);
    EXPECT_EQ(std::memcmp(&r->GetStoredKey(0).size, &size, sizeof(size)), 0);

    CGuiFrame pixels(&gui);
    // The values tell truncation from other conversions: rounding would turn 10.7 into 11 and 99.9
    // into 100, and rounding down would turn -20.2 into -21.
    pixels.SetPosKey(Vector2(10.7f, -20.2f));
    pixels.SetSizeKey(Vector2(99.9f, 50.0f));
    pixels.SaveLayoutKey();
    const std::string text = RecordText(&pixels);
    EXPECT_NE(text.find("Pos=\"10 -20\""), std::string::npos) << text;
    EXPECT_NE(text.find("Size=\"99 50\""), std::string::npos) << text;
}

TEST_F(GuiRecordTest, BlendIsWrittenAsFlagBitSevenAndAsText)
{
    CGui gui;
    CGuiFrame f(&gui);
    f.SetName("Frame");
    f.SetBlendKind(GUI_BLEND_BLEND);
    const std::string text = RecordText(&f);
    EXPECT_NE(text.find("FrameFlags=\"244\""), std::string::npos) << text;  // 116 | 128
    EXPECT_NE(text.find("Blend=\"Blend\""), std::string::npos) << text;
    f.SetBlendKind(GUI_BLEND_ADD);
    EXPECT_NE(RecordText(&f).find("Blend=\"Add\""), std::string::npos);
    // Leaving blend for add must clear bit 7 as well as change the text. The reader lets that bit
    // win over the text, as the version 6 row of the next test shows, so a leftover bit would load
    // the frame with the wrong kind.
    EXPECT_FALSE(f.HasFlag(GFF_LEGACY_BLEND));
}

TEST_F(GuiRecordTest, ReaderFollowsTheFileVersion)
{
    const struct
    {
        int version;
        const char* record;
        // Expected results: the frame's flag word after loading, then the flags of its layout.
        // They are separate words; in the version 4 row 8564 is 8192 + 256 + 116 and stays whole,
        // while the layout gets 16 for relative position plus 1 for left, 17. PosRel also wins
        // there over Pos. In the first version 5 row 118 loses 2 and 64 and becomes 52.
        uint32_t flags, keyFlags;
        Vector2 pos;
        int blend;
    } cases[] = {
        // version 4: bits 13 and 8 become relative position and left; the flag
        // word stays as read
        {4, "<Frame FrameFlags=\"8564\" PosRel=\"0.25 0.5\" Pos=\"7 7\"/>", 8564, 17, {0.25f, 0.5f}, 0},
        {3, "<Frame FrameFlags=\"1140\" Pos=\"7 8\"/>", 1140, 4, {7, 8}, 0},  // bit 10: bottom only
        // version 5: bit 1 clears bits 1 and 6; a legacy anchor bit clears all
        // four
        {5, "<Frame FrameFlags=\"118\"><Keys><Key Pos=\"3 4\"/></Keys></Frame>", 52, 5, {3, 4}, 0},
        {5, "<Frame FrameFlags=\"628\"/>", 116, 5, {0, 0}, 0},
        // bit 7 wins over the text; the text alone sets the kind
        {6, "<Frame FrameFlags=\"244\" Blend=\"Add\"/>", 244, 5, {0, 0}, 1},
        {7, "<Frame Blend=\"Mul\"/>", 116, 5, {0, 0}, 3},
        // no number: the rules of version 5
        {0,
         "<Frame FrameFlags=\"118\"><Keys><Key Flags=\"10\" Pos=\"1 "
         "2\"/></Keys></Frame>",
         52,
         10,
         {1, 2},
         0},
        // versions 1 and 2 read no layout and stay opaque
        {2,
         "<Frame Blend=\"Add\" Pos=\"9 9\"><Keys><Key Pos=\"5 "
         "5\"/></Keys></Frame>",
         116,
         5,
         {0, 0},
         0},
    };
    for (const auto& c : cases)
    {
        // A fresh gui for each row keeps one version's result from leaking into the next.
        CGui gui;
        CGuiFrame* f = LoadRecord(gui, c.version, c.record);
        ASSERT_NE(f, nullptr) << c.record;
        EXPECT_EQ(f->GetFlags(), c.flags) << c.record;
        EXPECT_EQ(f->GetLayout().flags, c.keyFlags) << c.record;
        EXPECT_FLOAT_EQ(f->GetLayout().pos.x, c.pos.x) << c.record;
        EXPECT_FLOAT_EQ(f->GetLayout().pos.y, c.pos.y) << c.record;
        EXPECT_EQ(f->GetBlendKind(), c.blend) << c.record;
    }
}

TEST_F(GuiRecordTest, CountsAboveWhatIsPresentReadWhatExists)
{
    // Each key's x is its index, so a kept key shows which of the twelve it was.
    std::string twelve = "<Frame><Keys Count=\"12\">";
    for (int i = 0; i < 12; ++i)
        twelve += "<Key Pos=\"" + std::to_string(i) + " 0\"/>";
    twelve += "</Keys></Frame>";
    const struct
    {
        const char* what;
        std::string record;
        // Expected counts after loading. Twelve keys are cut to eight, and a frame has one key
        // even when the record lists none. For children, a count that is too large stops at the
        // two present, a negative one reads none although a child is there, and an unknown tag is
        // skipped without ending the list.
        int keys, children;
    } cases[] = {
        {"Count 12 of 12 keys", twelve, 8, 0},
        {"Count 3 of 1 key", "<Frame><Keys Count=\"3\"><Key Pos=\"4 4\"/></Keys></Frame>", 1, 0},
        {"Count 0", "<Frame><Keys Count=\"0\"/></Frame>", 1, 0},
        {"no Keys", "<Frame/>", 1, 0},
        {"huge children Count",
         "<Frame><Children "
         "Count=\"2000000000\"><Frame/><Text/></Children></Frame>",
         1, 2},
        {"negative children Count", "<Frame><Children Count=\"-4\"><Frame/></Children></Frame>", 1, 0},
        {"unknown child tag", "<Frame><Children Count=\"2\"><Button/><Frame/></Children></Frame>", 1, 1},
    };
    for (const auto& c : cases)
    {
        CGui gui;
        CGuiFrame* f = LoadRecord(gui, 7, c.record);
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_EQ(f->GetKeyCount(), c.keys) << c.what;
        EXPECT_EQ(f->GetChildCount(), c.children) << c.what;
        // Missing keys keep the default layout.
        if (f->GetKeyCount() < kGuiMaxLayoutKeys)
        {
            // The index equals the key count, so this is the first slot the record did not fill.
            EXPECT_FLOAT_EQ(f->GetStoredKey(f->GetKeyCount()).size.x, 50.0f) << c.what;
        }
    }
    CGui gui;
    CGuiFrame* f = LoadRecord(gui, 7, twelve);
    // Slot 7 holding x = 7 shows that the first eight keys are kept, in order, and the later four
    // dropped.
    EXPECT_FLOAT_EQ(f->GetStoredKey(7).pos.x, 7.0f);
}

TEST_F(GuiRecordTest, EveryFrameTypeRoundTripsThroughSaveAndLoad)
{
    CGui gui;
    ASSERT_TRUE(LoadText(gui, GuiFixtures::V7()));
    const std::string first = mDir.File("first.gui"), second = mDir.File("second.gui");
    ASSERT_TRUE(gui.Save(first.c_str()));
    CGui again;
    ASSERT_TRUE(again.Load(first.c_str()));
    ASSERT_TRUE(again.Save(second.c_str()));
    // Loading hands every created frame a uid before its record replaces it, so
    // only the document's uid counter differs.
    auto body = [](const std::string& t) { return t.substr(t.find('\n')); };
    // The comparison starts at the first line break, which drops the line carrying the uid
    // counter. Text without a line break would make substr throw and fail the test.
    EXPECT_EQ(body(ReadText(first)), body(ReadText(second)));

    // Equal saves alone would miss a value lost in the first load, because both files would lack
    // it, so the fields are also checked against the fixture's values. The type passed to
    // FindFrame is what justifies each downcast.
    auto* text = static_cast<CGuiFrame_Text*>(again.FindFrame("Title", GUI_TEXT, false));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetText(), "Hello");
    EXPECT_EQ(text->mAlign, 18);
    EXPECT_EQ(text->mFontSize, 40);
    EXPECT_TRUE(text->mWrap);
    auto* list = static_cast<CGuiFrame_List*>(again.FindFrame("Items", GUI_LIST, false));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->mClipRect[3], 4);
    EXPECT_EQ(list->mDirection, 0);
    auto* check = static_cast<CGuiFrame_CheckBox*>(again.FindFrame("Check", GUI_CHECKBOX, false));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->mGroup, 2);
    EXPECT_TRUE(check->IsChecked());
    auto* edit = static_cast<CGuiFrame_EditBox*>(again.FindFrame("NameBox", GUI_EDITBOX, false));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->HasOption(GEO_SHOW_CURSOR));  // a cleared "ShowCursor" survives
    EXPECT_TRUE(edit->HasOption(GEO_BLINK_CURSOR));
    EXPECT_TRUE(edit->HasOption(GEO_CLAMP));
    EXPECT_FLOAT_EQ(edit->mClampMax, 2.0f);
    EXPECT_STREQ(edit->mDescriptive.GetBuffer(), "Your name");
    EXPECT_EQ(edit->mMaxChars, 12);
    ASSERT_NE(again.FindFrame("Combo", GUI_COMBOBOX, false), nullptr);

    CGuiFrame* slider = again.FindFrame("Slider", GUI_FRAME, false);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetKeyCount(), 2);
    EXPECT_EQ(slider->GetBlendKind(), GUI_BLEND_ADD);
    EXPECT_FALSE(slider->CanTriggerParentEffect());
    ASSERT_NE(slider->GetEffectSlot(1).effect, nullptr);
    EXPECT_STREQ(slider->GetEffectSlot(1).effect->mName.GetBuffer(), "Fade");
    EXPECT_EQ(slider->GetEffectSlot(0).activationType, 1);
    // The scaling loads with its own frame as its first attached frame.
    CGuiFrame* ok = again.FindFrame("OkButton", GUI_FRAME, false);
    ASSERT_NE(ok->GetEffectSlot(0).effect, nullptr);
    EXPECT_EQ(ok->GetEffectSlot(0).effect->mTypeCode, 1);
    EXPECT_STREQ(ok->GetEffectSlot(0).effect->mName.GetBuffer(), "Grow");
}

TEST_F(GuiRecordTest, MirroredFrameSavesTheLeftToRightLayoutAndStaysMirrored)
{
    CGui gui;
    CGuiFrame* f = LoadRecord(gui, 7, "<Frame><Keys><Key Flags=\"5\" Pos=\"12 3\"/></Keys></Frame>");
    ASSERT_NE(f, nullptr);
    f->MirrorLayout();
    // Flags 5 are left (1) plus 4; mirroring swaps left for right (2), giving 6. Without this
    // precondition the checks on the text would prove nothing.
    ASSERT_EQ(f->GetLayout().flags, 6u);
    const std::string text = RecordText(f);
    EXPECT_EQ(text.find("Flags=\"6\""), std::string::npos) << text;  // the default 5 is left out
    EXPECT_NE(text.find("Pos=\"12 3\""), std::string::npos) << text;
    EXPECT_TRUE(f->IsMirrored());
    // Writing must turn the layout back only for the record; a save that altered the live frame
    // would make it jump on screen.
    EXPECT_EQ(f->GetLayout().flags, 6u);
}

}  // namespace
