#include "engine/gui/GuiFrameText.h"

#include "engine/core/Localization.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/render/FontRenderer.h"

#include <cmath>

namespace Zek
{

CGuiFrame_Text::CGuiFrame_Text(CGui* document) : CGuiFrame(document) {}

bool CGuiFrame_Text::SetText(const char* text)
{
    if (mText != (text ? text : ""))
    {
        mText = text ? text : "";
        mDirty = true;
    }
    return true;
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
    return mDocument ? mDocument->GetFontSlot(mFontSlot) : nullptr;
}

void CGuiFrame_Text::Draw(bool highlight)
{
    // One line at the scaled font size; fitting, wrapping and truncation belong
    // to the text frame's own behaviour.
    const GuiFontSlot* slot = GetFontSlot();
    if (!slot || slot->fontId < 0 || mText.IsEmpty())
        return;
    const GuiStateLook look = GetStateLook(highlight);
    const CStrL text = Localization_Expand(mText.GetBuffer());
    Vector2i pos, size;
    GetScreenRect(pos, size);
    Vector2i anchor = pos;
    if (mAlign & 2)
        anchor.x += size.x / 2;
    else if (mAlign & 1)
        anchor.x += size.x;
    if (mAlign & 16)
        anchor.y += size.y / 2;
    else if (mAlign & 32)
        anchor.y += size.y;
    gFontRenderer.SetStyle(slot->fontId, std::trunc(static_cast<float>(mFontSize) * mTextScale), look.a, mAlign);
    gFontRenderer.DrawText(static_cast<float>(anchor.x), static_cast<float>(anchor.y), text.GetBuffer());
    mDirty = false;
}

void CGuiFrame_Text::WriteTypeKeys(CXmlNode* node) const
{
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
    mDirty = true;
}

}  // namespace Zek
