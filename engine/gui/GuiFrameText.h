#pragma once
// The Text frame: a frame that draws one text in a font slot of its document
// instead of a background. This holds what a ".gui" record stores of it and the
// text scale that layout sets; fitting and drawing the text belong to the text
// frame's own behaviour.

#include "GuiFrame.h"

namespace Zek
{
struct GuiFontSlot;

class CGuiFrame_Text : public CGuiFrame
{
public:
    explicit CGuiFrame_Text(CGui* document);

    void Draw(bool highlight) override;
    void InvalidateText() override { mDirty = true; }
    int GetType() const override { return GUI_TEXT; }
    const char* GetTypeName() const override { return "Text"; }
    bool SetText(const char* text) override;
    const char* GetText() const override { return mText.GetBuffer(); }
    void WriteTypeKeys(CXmlNode* node) const override;
    void ReadTypeKeys(const CXmlNode* node) override;

    void SetTextScale(float scale);
    float GetTextScale() const { return mTextScale; }
    int GetFontSlotIndex() const { return mFontSlot; }
    // The document's slot record, or none.
    GuiFontSlot* GetFontSlot() const;
    bool IsTextDirty() const { return mDirty; }

    CStr mPlaceholder;
    bool mShowCursorMark = false;
    uint8_t mAlign = 36;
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
