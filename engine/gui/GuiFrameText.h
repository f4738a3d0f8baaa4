#pragma once
// The Text frame: one text in one of the document's eight font slots, aligned
// in the frame's rectangle, optionally word-wrapped, cut with an ellipsis or
// shrunk until it fits, scaled with the desktop height, and mirrored for
// right-to-left languages. "$$" keys are expanded when drawing, so a change of
// language re-fits the text. Edit boxes show their content through a Text
// child, hence the placeholder and the cursor mark; that content is what a
// player typed (a name, a path) and shows as it stands, never read for keys,
// while the placeholder, the document's own text, is. Main thread only.

#include "engine/gui/GuiFrame.h"

struct TextRow;

namespace Zek
{
struct GuiFontSlot;

// What a Text frame asks of the fonts: measuring, breaking and drawing. The
// font renderer serves it unless another backend is installed (tests install
// one of fixed advance).
class IGuiFontBackend
{
public:
    virtual ~IGuiFontBackend() = default;
    virtual void SetStyle(int font, float size, const Color& color, int align) = 0;
    virtual float GetTextWidth(const char* text) = 0;
    virtual float GetLineHeight() = 0;
    virtual int BreakLines(const char* text, const char* end, float width, TextRow* rows, int capacity, int* split) = 0;
    virtual void DrawText(float x, float y, const char* text) = 0;
    virtual void DrawTextFitted(float x, float y, const char* text, float width, const char* suffix, bool rtl) = 0;
    virtual void DrawTextBox(float x, float y, const char* text, float width, float height, const char* suffix,
                             bool rtl) = 0;
};
// None restores the font renderer.
void GuiText_SetFontBackend(IGuiFontBackend* backend);
IGuiFontBackend& GuiText_GetFontBackend();

enum GuiTextAlign
{
    GTA_RIGHT = 1,
    GTA_CENTRE = 2,
    GTA_LEFT = 4,
    GTA_BOTTOM = 8,
    GTA_MIDDLE = 16,
    GTA_TOP = 32,
};

class CGuiFrame_Text : public CGuiFrame
{
public:
    explicit CGuiFrame_Text(CGui* document);

    void Draw(bool highlight) override;
    void MirrorText() override;
    void UnmirrorText() override;
    void InvalidateText() override { mDirty = true; }
    int GetType() const override { return GUI_TEXT; }
    const char* GetTypeName() const override { return "Text"; }
    bool SetText(const char* text) override;
    const char* GetText() const override { return mText.GetBuffer(); }
    void WriteTypeKeys(CXmlNode* node) const override;
    void ReadTypeKeys(const CXmlNode* node) override;

    int GetHAlign() const { return mAlign & 7; }
    int GetVAlign() const { return mAlign & 0x38; }
    void SetHAlign(int bits) { mAlign = static_cast<uint8_t>((mAlign & ~7) | (bits & 7)); }
    // Encodes the code point as UTF-8 and appends it.
    void AppendCharacter(uint32_t codePoint);
    // Removes the last UTF-8 character, all its bytes.
    void DeleteLastCharacter();
    void SetTextScale(float scale);
    float GetTextScale() const { return mTextScale; }
    int GetScaledFontSize() const { return static_cast<int>(static_cast<float>(mFontSize) * mTextScale); }
    int GetMinSize() const { return mMinSize; }
    int GetFittedSize() const { return mFittedSize; }
    int GetFontSlotIndex() const { return mFontSlot; }
    // The document's slot record, or none (also for an index outside the slots).
    GuiFontSlot* GetFontSlot() const;
    bool IsTextDirty() const { return mDirty; }
    // Where the text is drawn: the corner or edge middle its alignment names.
    Vector2i GetTextAnchor();
    // Finds the size at which the text fits (shrink) or takes the scaled size.
    void FitText();
    // typed: the text is what a player typed and is drawn as it stands.
    void DrawTextLine(const char* text, const Color& color, bool typed = false);
    // The frame lies in an edit box: its text is the box's content.
    bool IsTypedText() const;
    // Swaps left and right alignment and toggles the mirrored mark.
    void MirrorAlign();

    CStr mPlaceholder;
    bool mShowCursorMark = false;
    uint8_t mAlign = GTA_LEFT | GTA_TOP;
    bool mTruncate = false;
    CStr mText;
    int mFontSlot = 0;
    bool mDirty = true;
    bool mWrap = false;
    bool mShrink = false;
    bool mDesktopScale = false;
    float mTextScale = 1.0f;
    int mFontSize = 32;
    int mMinSize = 32;
    int mFittedSize = 32;
    bool mAlignMirrored = false;
};

}  // namespace Zek
