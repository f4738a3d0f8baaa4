/*
 * Sizes and draws the text of a Text frame through a replaceable font backend shared by all such
 * frames. Changes to the text, the scale or the loaded keys only set mDirty; the next DrawTextLine
 * that finds a usable font slot runs FitText, which leaves its result in mFittedSize, and then
 * draws at that size. Draw chooses between content, placeholder and cursor mark and passes each on
 * to DrawTextLine. The backend measures and draws in the style set last, so SetStyle has to come
 * before the calls that depend on it.
 */
#include "engine/gui/GuiFrameText.h"

#include "engine/core/Localization.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/render/FontRenderer.h"

#include <algorithm>
#include <cmath>

namespace Zek
{

namespace
{
constexpr int kFitMaxRows = 128;

class FontRendererBackend : public IGuiFontBackend
{
public:
    void SetStyle(int font, float size, const Color& color, int align) override
    {
        gFontRenderer.SetStyle(font, size, color, align);
    }
    float GetTextWidth(const char* text) override
    {
        float bounds[4];
        gFontRenderer.GetTextBounds(bounds, 0.0f, 0.0f, text, nullptr);
        return bounds[2] - bounds[0];
    }
    float GetLineHeight() override { return gFontRenderer.GetLineHeight(); }
    int BreakLines(const char* text, const char* end, float width, TextRow* rows, int capacity, int* split) override
    {
        return gFontRenderer.BreakLines(text, end, width, rows, capacity, split);
    }
    void DrawText(float x, float y, const char* text) override { gFontRenderer.DrawText(x, y, text); }
    void DrawTextFitted(float x, float y, const char* text, float width, const char* suffix, bool rtl) override
    {
        gFontRenderer.DrawTextFitted(x, y, text, width, suffix, rtl);
    }
    void DrawTextBox(float x, float y, const char* text, float width, float height, const char* suffix,
                     bool rtl) override
    {
        gFontRenderer.DrawTextBox(x, y, text, width, height, suffix, rtl);
    }
};

FontRendererBackend gFontRendererBackend;
// Never null: GuiText_SetFontBackend swaps a null for the built-in backend, so the getter can
// dereference it unchecked. An installed backend is not owned here and must outlive its use.
IGuiFontBackend* gFontBackend = &gFontRendererBackend;

// The text as it is shown: keys expanded, or, for what a player typed, every byte as it stands (a name such
// as "Bo$$b" would otherwise lose all from its "$$" on).
CStrL ShownText(const char* text, bool typed)
{
    return typed ? Localization_Expand(Localization_Literal(text).GetBuffer()) : Localization_Expand(text);
}
}  // namespace

void GuiText_SetFontBackend(IGuiFontBackend* backend)
{
    gFontBackend = backend ? backend : &gFontRendererBackend;
}

IGuiFontBackend& GuiText_GetFontBackend()
{
    return *gFontBackend;
}

CGuiFrame_Text::CGuiFrame_Text(CGui* document) : CGuiFrame(document) {}

bool CGuiFrame_Text::SetText(const char* text)
{
    // Null counts as empty text. Setting the same text again leaves mDirty alone and so costs no
    // new fit.
    if (mText != (text ? text : ""))
    {
        mText = text ? text : "";
        mDirty = true;
    }
    return true;
}

void CGuiFrame_Text::AppendCharacter(uint32_t cp)
{
    // Four bytes hold the longest UTF-8 sequence. There is no terminator, so the append below
    // needs the count.
    char bytes[4];
    const int n = EncodeUtf8(cp, bytes);
    // A zero code point would end the text early.
    if (n == 0 || cp == 0)
        return;
    mText.Append(bytes, n);
    mDirty = true;
}

void CGuiFrame_Text::DeleteLastCharacter()
{
    int i = mText.Length();
    if (i == 0)
        return;
    --i;
    // Continuation bytes have the form 10xxxxxx, so this walks back to the lead byte. For the
    // bytes 61 C3 A9, i goes from 2 to 1 and only 61 is kept.
    while (i > 0 && (static_cast<uint8_t>(mText[i]) & 0xC0) == 0x80)
        --i;
    mText.Assign(mText.GetBuffer(), i);
    mDirty = true;
}

void CGuiFrame_Text::SetTextScale(float scale)
{
    if (scale != mTextScale)
    {
        mTextScale = scale;
        mDirty = true;
    }
}

GuiFontSlot* CGuiFrame_Text::GetFontSlot() const
{
    if (!mDocument || mFontSlot < 0 || mFontSlot >= kGuiFontSlots)
        return nullptr;
    return mDocument->GetFontSlot(mFontSlot);
}

Vector2i CGuiFrame_Text::GetTextAnchor()
{
    // The position is the corner with the smallest y, and top alignment adds the full height. With
    // position (100, 50) and size (200, 40), left and top give (100, 90), centre and middle give
    // (200, 70).
    Vector2i pos, size;
    GetScreenRect(pos, size);
    Vector2i anchor = pos;
    if (mAlign & GTA_CENTRE)
        anchor.x += size.x / 2;
    else if (mAlign & GTA_RIGHT)
        anchor.x += size.x;
    if (mAlign & GTA_MIDDLE)
        anchor.y += size.y / 2;
    else if (mAlign & GTA_TOP)
        anchor.y += size.y;
    return anchor;
}

void CGuiFrame_Text::FitText()
{
    // The desktop height replaces any scale set before. A root 720 high gives 0.667, which turns
    // font size 32 into 21 after truncation.
    if (mDesktopScale && mDocument && mDocument->GetRoot())
        mTextScale = static_cast<float>(mDocument->GetRoot()->GetSizePixels().y) / 1080.0f;
    if (!mShrink)
    {
        mFittedSize = GetScaledFontSize();
        return;
    }
    const GuiFontSlot* slot = GetFontSlot();
    const int font = slot ? slot->fontId : -1;
    IGuiFontBackend& fonts = GuiText_GetFontBackend();
    Vector2i pos, size2;
    GetScreenRect(pos, size2);
    const float W = static_cast<float>(size2.x);
    const int H = size2.y;
    const CStrL text = ShownText(mText.GetBuffer(), IsTypedText());
    // The wrap estimate divides by the size: it never goes below 1 there.
    const int m = mWrap ? std::max(1, mMinSize) : mMinSize;
    // Shrinking needs a minimum below the scaled size: with both at 32 neither loop below runs.
    // The frame height caps the starting size, but not below the minimum.
    int size = GetScaledFontSize();
    if (size > H)
        size = std::max(m, H);

    if (!mWrap)
    {
        // Width grows roughly with size, so the size jumps by the ratio instead of stepping: 40
        // with a width of 250 in a frame of 200 becomes 32. The next pass measures again, because
        // the proportion is only approximate. A zero width leaves the loop before the division.
        while (size > m)
        {
            fonts.SetStyle(font, static_cast<float>(size), Color(255, 255, 255, 255), mAlign);
            const float width = fonts.GetTextWidth(text.GetBuffer());
            if (W >= width)
                break;
            size = std::max(m, static_cast<int>(static_cast<float>(size) * W / width));
        }
        mFittedSize = size;
        return;
    }

    TextRow rows[kFitMaxRows];
    // The largest size tried whose rows fit the height, even if BreakLines reported a split. It is
    // the fallback when no size fits without one, and stays at the minimum if none fits at all.
    float best = static_cast<float>(m);
    bool clean = false;
    while (size > m)
    {
        fonts.SetStyle(font, static_cast<float>(size), Color(255, 255, 255, 255), mAlign);
        const float lineHeight = fonts.GetLineHeight();
        // Whole rows only: a height of 100 with lines of 30 allows 3. A line height below 1 is
        // kept out of the division.
        const int allowed = lineHeight >= 1.0f ? static_cast<int>(static_cast<float>(H) / lineHeight) : H;
        int split = 0;
        const int count = fonts.BreakLines(text.GetBuffer(), nullptr, W, rows, kFitMaxRows, &split);
        if (count <= allowed)
        {
            best = std::max(best, static_cast<float>(size));
            if (!split)
            {
                clean = true;
                break;
            }
        }
        // The summed row widths approximate the text's length on a single line at this size.
        float total = 0.0f;
        for (int i = 0; i < count; ++i)
            total += rows[i].width;
        const float start = static_cast<float>(size);
        // Skips sizes that can't fit by estimate, sparing a BreakLines call for each. From size 40
        // with a total of 900 in a frame of 300 by 100, size 34 allows 2 rows of 382 and fails,
        // while 33 allows 3 rows of 247 and is tried next. The estimate ignores space left at row
        // ends, so the outer loop still breaks the text for real.
        do
        {
            --size;
            if (size <= m)
                break;
            const int rowsAtSize = H / size;
            if (rowsAtSize > 0 && W >= (static_cast<float>(size) / start * total) / static_cast<float>(rowsAtSize))
                break;
        } while (true);
    }
    mFittedSize = clean ? size : static_cast<int>(best);
}

bool CGuiFrame_Text::IsTypedText() const
{
    // Looks through all ancestors, so the text may lie at any depth inside the edit box.
    for (const CGuiFrame* p = GetParent(); p; p = p->GetParent())
        if (p->GetType() == GUI_EDITBOX)
            return true;
    return false;
}

void CGuiFrame_Text::DrawTextLine(const char* text, const Color& color, bool typed)
{
    const CStrL expanded = ShownText(text, typed);
    const GuiFontSlot* slot = GetFontSlot();
    // Leaving before the fit keeps mDirty set, so the size is worked out once the slot has a font.
    if (!slot || slot->fontId < 0)
        return;
    // The fit measures mText, not the line passed in, so an added cursor mark has no influence on
    // the size.
    if (mDirty)
    {
        FitText();
        mDirty = false;
    }
    const Vector2i anchor = GetTextAnchor();
    const Vector2i size = GetScreenSize();
    IGuiFontBackend& fonts = GuiText_GetFontBackend();
    fonts.SetStyle(slot->fontId, static_cast<float>(mFittedSize), color, mAlign);
    const float x = static_cast<float>(anchor.x), y = static_cast<float>(anchor.y);
    if (mTruncate)
    {
        CStrL suffix = Localization_Expand("$$ellipsis");
        if (suffix.IsEmpty())
            suffix = "...";
        const bool rtl = Localization_IsRightToLeft();
        if (mWrap)
            fonts.DrawTextBox(x, y, expanded.GetBuffer(), static_cast<float>(size.x), static_cast<float>(size.y),
                              suffix.GetBuffer(), rtl);
        else
            fonts.DrawTextFitted(x, y, expanded.GetBuffer(), static_cast<float>(size.x), suffix.GetBuffer(), rtl);
    }
    else if (mWrap)
        fonts.DrawTextBox(x, y, expanded.GetBuffer(), static_cast<float>(size.x), -1.0f, nullptr, false);
    else
        fonts.DrawText(x, y, expanded.GetBuffer());
}

void CGuiFrame_Text::Draw(bool highlight)
{
    const GuiStateLook look = GetStateLook(highlight);
    if (!mText.IsEmpty())
    {
        const bool typed = IsTypedText();
        if (mShowCursorMark)
        {
            // The mark goes on a copy; mText and its fit stay untouched while the mark comes and
            // goes.
            CStrL withMark = mText.GetBuffer();
            withMark += "|";
            DrawTextLine(withMark.GetBuffer(), look.a, typed);
        }
        else
            DrawTextLine(mText.GetBuffer(), look.a, typed);
        return;
    }
    // Drawn without the typed flag, so its keys are expanded even inside an edit box.
    if (!mPlaceholder.IsEmpty())
        DrawTextLine(mPlaceholder.GetBuffer(), GetColor(4));
    if (mShowCursorMark)
        DrawTextLine("|", look.a);
}

void CGuiFrame_Text::MirrorAlign()
{
    const int h = GetHAlign();
    if (h == GTA_LEFT)
        SetHAlign(GTA_RIGHT);
    else if (h == GTA_RIGHT)
        SetHAlign(GTA_LEFT);
    // Toggled for centred text too, although its alignment stays the same. MirrorText and
    // UnmirrorText rely on this mark to make repeated calls harmless.
    mAlignMirrored = !mAlignMirrored;
}

void CGuiFrame_Text::MirrorText()
{
    if (!mAlignMirrored)
        MirrorAlign();
}

void CGuiFrame_Text::UnmirrorText()
{
    if (mAlignMirrored)
        MirrorAlign();
}

void CGuiFrame_Text::WriteTypeKeys(CXmlNode* node) const
{
    // The defaults here must equal those in ReadTypeKeys, or a value left out on writing would
    // come back different. The 36 for Align is GTA_LEFT | GTA_TOP.
    node->AddAttributeIfChanged("Text", mText.GetBuffer(), "");
    node->AddAttributeIntIfChanged("Font", mFontSlot, 0);
    node->AddAttributeByteIfChanged("Align", mAlign, 36);
    node->AddAttributeBoolIfChanged("Wrap", mWrap, false);
    node->AddAttributeBoolIfChanged("Truncate", mTruncate, false);
    node->AddAttributeBoolIfChanged("Shrink", mShrink, false);
    node->AddAttributeIntIfChanged("FontSize", mFontSize, 32);
    node->AddAttributeIntIfChanged("MinSize", mMinSize, 32);
    node->AddAttributeFloatIfChanged("TextScale", mTextScale, 1.0f, 1);
    node->AddAttributeBoolIfChanged("DesktopScale", mDesktopScale, false);
}

void CGuiFrame_Text::ReadTypeKeys(const CXmlNode* node)
{
    mText = node->GetAttribute("Text", "");
    mFontSlot = node->GetAttributeInt("Font", 0);
    mAlign = static_cast<uint8_t>(node->GetAttributeInt("Align", 36));
    mWrap = node->GetAttributeBool("Wrap", false);
    mTruncate = node->GetAttributeBool("Truncate", false);
    mShrink = node->GetAttributeBool("Shrink", false);
    mFontSize = node->GetAttributeInt("FontSize", 32);
    mMinSize = node->GetAttributeInt("MinSize", 32);
    mTextScale = node->GetAttributeFloat("TextScale", 1.0f);
    mDesktopScale = node->GetAttributeBool("DesktopScale", false);
    // The fitted size is not among the keys, so it has to be worked out again from the values just
    // read.
    mDirty = true;
}

}  // namespace Zek
