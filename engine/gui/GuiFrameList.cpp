#include "engine/gui/GuiFrameList.h"

#include "engine/core/Xml.h"

namespace Zek
{

CGuiFrame_List::CGuiFrame_List(CGui* document) : CGuiFrame(document)
{
    mFlags |= 1u << GFF_INTERACTIVE;
    mLayout.size = Vector2(75.0f, 100.0f);
    mKeys[0] = mLayout;
    mColors.base = Color(128, 128, 128, 255);
}

void CGuiFrame_List::WriteTypeKeys(CXmlNode* node) const
{
    node->AddAttributeRect("ClipRect", mClipRect);
    node->AddAttributeInt("Direction", mDirection);
}

void CGuiFrame_List::ReadTypeKeys(const CXmlNode* node)
{
    static const int kNoMargins[4] = {0, 0, 0, 0};
    node->GetAttributeRect("ClipRect", mClipRect, kNoMargins);
    mDirection = node->GetAttributeInt("Direction", 1);
}

}  // namespace Zek
