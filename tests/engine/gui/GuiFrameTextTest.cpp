// The Text frame against a font of fixed advance (half the size per byte, a
// line as high as the size): anchors, shrinking with and without wrap, drawing
// of text, placeholder and cursor mark, truncation, mirroring, UTF-8 edits,
// and an edit box's content drawn as typed.

#include "GuiTestSupport.h"

#include "engine/core/Localization.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/FontRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Zek;

namespace
{

class FixedAdvanceFont : public IGuiFontBackend
{
public:
    struct Drawn
    {
        std::string how, text, suffix;
        float size;
        Color color;
        float x, y;
    };
    void SetStyle(int, float size, const Color& color, int) override
    {
        mSize = size;
        mColor = color;
        styles.push_back(size);
    }
    float GetTextWidth(const char* text) override
    {
        ++measures;
        return static_cast<float>(std::strlen(text)) * mSize * 0.5f;
    }
    float GetLineHeight() override { return mSize; }
    // Greedy at blanks; a word wider than the width is split.
    int BreakLines(const char* text, const char* end, float width, TextRow* rows, int capacity, int* split) override
    {
        ++measures;
        *split = 0;
        const float advance = mSize * 0.5f;
        const int perRow = std::max(1, static_cast<int>(width / advance));
        if (!end)
            end = text + std::strlen(text);
        int count = 0;
        const char* p = text;
        while (p < end && count < capacity)
        {
            const char* rowEnd = p;
            const char* q = p;
            while (q < end)
            {
                const char* w = q;
                while (w < end && *w != ' ')
                    ++w;
                if (w - p <= perRow)
                    rowEnd = q = w;
                else if (rowEnd == p)
                {
                    *split = 1;
                    rowEnd = q = p + perRow;
                    break;
                }
                else
                    break;
                if (q < end)
                    ++q;  // the blank
            }
            rows[count++] = TextRow{p, rowEnd, rowEnd, static_cast<float>(rowEnd - p) * advance, 0.0f, 0.0f};
            p = rowEnd;
            while (p < end && *p == ' ')
                ++p;
        }
        return count;
    }
    void DrawText(float x, float y, const char* text) override
    {
        drawn.push_back({"line", text, "", mSize, mColor, x, y});
    }
    void DrawTextFitted(float x, float y, const char* text, float, const char* suffix, bool) override
    {
        drawn.push_back({"fitted", text, suffix ? suffix : "", mSize, mColor, x, y});
    }
    void DrawTextBox(float x, float y, const char* text, float, float, const char* suffix, bool) override
    {
        drawn.push_back({"box", text, suffix ? suffix : "", mSize, mColor, x, y});
    }

    float mSize = 0.0f;
    Color mColor;
    std::vector<float> styles;
    std::vector<Drawn> drawn;
    int measures = 0;
};

class GuiFrameTextTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        GuiText_SetFontBackend(&mFont);
        auto* root = new CGuiFrame(&mGui);
        root->SetSizeKeyInt(Vector2i(1920, 1080));
        mGui.SetRoot(root);
        mGui.GetFontSlot(0)->fontId = 0;  // measured by the fixed font
    }
    void TearDown() override
    {
        GuiText_SetFontBackend(nullptr);
        GuiFixture::TearDown();
    }
    CGuiFrame_Text* Text(Vector2i pos, Vector2i size, const char* text)
    {
        auto* t = new CGuiFrame_Text(&mGui);
        t->SetPosKeyInt(pos);
        t->SetSizeKeyInt(size);
        t->SetText(text);
        CGuiFrame::AddChild(mGui.GetRoot(), t);
        return t;
    }

    FixedAdvanceFont mFont;
    CGui mGui;
};

TEST_F(GuiFrameTextTest, AnchorFollowsTheAlignment)
{
    CGuiFrame_Text* t = Text(Vector2i(10, 20), Vector2i(201, 101), "x");
    const struct
    {
        int align;
        Vector2i anchor;
    } cases[] = {{36, {10, 121}}, {2 | 16, {110, 70}}, {1 | 8, {211, 20}}, {4 | 8, {10, 20}}};
    for (const auto& c : cases)
    {
        t->mAlign = static_cast<uint8_t>(c.align);
        EXPECT_EQ(t->GetTextAnchor(), c.anchor) << c.align;
    }
}

TEST_F(GuiFrameTextTest, ShrinkingFindsTheSizeThatFits)
{
    const struct
    {
        const char* text;
        Vector2i size;
        int font, min;
        bool wrap;
        int fitted;
        float firstTried;
    } cases[] = {
        // 10 bytes at 32 are 160 wide: twice the 80-pixel frame.
        {"abcdefghij", {80, 100}, 32, 10, false, 16, 32.0f},
        // A frame of height 20 starts at max(minimum, 20).
        {"abcdefghij", {80, 20}, 32, 10, false, 16, 20.0f},
        {"abcdefghij", {80, 20}, 32, 25, false, 25, -1.0f},  // starts at the minimum: nothing to try
        // Already fitting: no shrinking.
        {"abc", {80, 100}, 32, 10, false, 32, 32.0f},
        // Wrapping: two words of 5 fit two rows of 80 px at 32 (5 * 16 = 80).
        {"abcde fghij", {80, 64}, 32, 10, true, 32, 32.0f},
        // Never below the minimum, also when nothing fits.
        {"abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz", {40, 30}, 32, 12, true, 12, 30.0f},
        // A minimum below 1 counts as 1 with wrap.
        {"abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz", {40, 30}, 32, 0, true, -1, 30.0f},
    };
    for (const auto& c : cases)
    {
        CGuiFrame_Text* t = Text(Vector2i(0, 0), c.size, c.text);
        t->mShrink = true;
        t->mWrap = c.wrap;
        t->mFontSize = c.font;
        t->mMinSize = c.min;
        mFont.styles.clear();
        t->FitText();
        if (c.fitted >= 0)
            EXPECT_EQ(t->GetFittedSize(), c.fitted) << c.text << " " << c.size.y;
        else
            EXPECT_GE(t->GetFittedSize(), 1);
        if (c.firstTried < 0.0f)
            EXPECT_TRUE(mFont.styles.empty());
        else if (!mFont.styles.empty())
            EXPECT_EQ(mFont.styles.front(), c.firstTried) << c.text;
        else
            ADD_FAILURE() << "nothing measured: " << c.text;
        EXPECT_GE(t->GetFittedSize(), std::max(1, c.min));
    }
    // Without shrink a scaled size below the minimum stays as it is.
    CGuiFrame_Text* t = Text(Vector2i(0, 0), Vector2i(80, 100), "abc");
    t->mFontSize = 8;
    t->mMinSize = 20;
    t->FitText();
    EXPECT_EQ(t->GetFittedSize(), 8);
}

TEST_F(GuiFrameTextTest, DrawsTextPlaceholderAndCursorMark)
{
    CGuiFrame_Text* t = Text(Vector2i(0, 0), Vector2i(200, 40), "");
    t->GetColors().base = Color(1, 2, 3, 255);
    t->GetColors().disabled = Color(9, 9, 9, 128);
    t->mPlaceholder = "Your name";
    t->mShowCursorMark = true;
    t->Draw(false);
    ASSERT_EQ(mFont.drawn.size(), 2u);
    EXPECT_EQ(mFont.drawn[0].text, "Your name");
    EXPECT_EQ(mFont.drawn[0].color.r, 9);
    EXPECT_EQ(mFont.drawn[1].text, "|");
    EXPECT_EQ(mFont.drawn[1].color.r, 1);
    mFont.drawn.clear();
    t->SetText("Bob");
    t->Draw(false);
    ASSERT_EQ(mFont.drawn.size(), 1u);
    EXPECT_EQ(mFont.drawn[0].text, "Bob|");
    EXPECT_FALSE(t->IsTextDirty());
    t->SetText("Bob");
    EXPECT_FALSE(t->IsTextDirty());  // the same text is no change
    t->SetText("Bobby");
    EXPECT_TRUE(t->IsTextDirty());

    // Truncation ends with "..." (no translation of "$$ellipsis" is loaded).
    mFont.drawn.clear();
    t->mShowCursorMark = false;
    t->mTruncate = true;
    t->Draw(false);
    ASSERT_EQ(mFont.drawn.size(), 1u);
    EXPECT_EQ(mFont.drawn[0].how, "fitted");
    EXPECT_EQ(mFont.drawn[0].suffix, "...");
    t->mWrap = true;
    t->Draw(false);
    EXPECT_EQ(mFont.drawn.back().how, "box");

    // A font slot outside the document's eight draws nothing.
    mFont.drawn.clear();
    for (int slot : {-1, 8, 1000})
    {
        t->mFontSlot = slot;
        t->Draw(false);
    }
    EXPECT_TRUE(mFont.drawn.empty());
}

TEST_F(GuiFrameTextTest, MirroringSwapsLeftAndRightOnly)
{
    CGuiFrame_Text* t = Text(Vector2i(0, 0), Vector2i(10, 10), "x");
    const int cases[][2] = {{1 | 32, 4 | 32}, {4 | 8, 1 | 8}, {2 | 16, 2 | 16}};
    for (const auto& c : cases)
    {
        t->mAlign = static_cast<uint8_t>(c[0]);
        t->MirrorText();
        EXPECT_EQ(t->mAlign, c[1]);
        t->MirrorText();  // already mirrored
        EXPECT_EQ(t->mAlign, c[1]);
        t->UnmirrorText();
        EXPECT_EQ(t->mAlign, c[0]);
    }
}

TEST_F(GuiFrameTextTest, AppendsAndDeletesWholeUtf8Characters)
{
    CGuiFrame_Text* t = Text(Vector2i(0, 0), Vector2i(10, 10), "");
    for (uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0u})
        t->AppendCharacter(cp);
    EXPECT_STREQ(t->GetText(), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    const char* after[] = {"A\xC3\xA9\xE2\x82\xAC", "A\xC3\xA9", "A", "", ""};
    for (const char* expected : after)
    {
        t->DeleteLastCharacter();
        EXPECT_STREQ(t->GetText(), expected);
    }
}

// What a player typed into an edit box (a name) is drawn, and measured, as he typed it, whatever keys it
// spells; the box's placeholder and the texts around it are the document's own and still expand.
TEST_F(GuiFrameTextTest, AnEditBoxDrawsWhatWasTypedAsItStands)
{
    gLocalization.InsertUnique(CStr("typed_key"), CStr("Translated"));
    gLocalization.InsertUnique(CStr("name_hint"), CStr("Your name"));
    struct Forget
    {
        ~Forget()
        {
            gLocalization.Remove(CStr("typed_key"));
            gLocalization.Remove(CStr("name_hint"));
        }
    } forget;
    auto* box = new CGuiFrame_EditBox(&mGui);
    box->SetSizeKeyInt(Vector2i(160, 40));
    box->mDescriptive = "$$name_hint";
    CGuiFrame::AddChild(mGui.GetRoot(), box);
    auto* content = new CGuiFrame_Text(&mGui);
    content->SetName("Text");
    content->SetSizeKeyInt(Vector2i(160, 40));
    content->mShrink = true;
    content->mMinSize = 8;
    CGuiFrame::AddChild(box, content);
    CGuiFrame_Text* label = Text(Vector2i(0, 100), Vector2i(400, 40), "$$typed_key");

    // 16 pixels a byte at 32: the box holds 10 bytes before the text shrinks.
    const struct
    {
        const char* typed;
        int fitted;
    } cases[] = {
        {"Bo$$b", 32}, {"$$typed_key", 29}, {"Ann $$unknown_tag", 18}, {"$$", 32}, {"Bo$", 32}, {"Ann", 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        content->SetText("");
        for (const char* p = c.typed; *p; ++p)
            box->OnKey(*p, false);
        mFont.drawn.clear();
        content->Draw(false);
        ASSERT_EQ(mFont.drawn.size(), 1u);
        EXPECT_EQ(mFont.drawn[0].text, c.typed);
        EXPECT_EQ(content->GetFittedSize(), c.fitted);
    }

    mFont.drawn.clear();
    content->SetText("");
    box->Update(0.0f);
    content->Draw(false);
    label->Draw(false);
    ASSERT_EQ(mFont.drawn.size(), 2u);
    EXPECT_EQ(mFont.drawn[0].text, "Your name");
    EXPECT_EQ(mFont.drawn[1].text, "Translated");
}

}  // namespace
