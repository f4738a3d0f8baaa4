#include "engine/gui/GuiFrameControls.h"

#include "engine/core/Xml.h"

namespace Zek
{

CGuiFrame_CheckBox::CGuiFrame_CheckBox(CGui* document) : CGuiFrame(document)
{
    mFlags |= (1u << GFF_INTERACTIVE) | (1u << GFF_CHECKED);
}

void CGuiFrame_CheckBox::WriteTypeKeys(CXmlNode* node) const
{
    node->AddAttributeIntIfChanged("CheckBoxGroup", mGroup, 0);
}

void CGuiFrame_CheckBox::ReadTypeKeys(const CXmlNode* node)
{
    mGroup = node->GetAttributeInt("CheckBoxGroup", 0);
}

namespace
{
struct EditOptionKey
{
    const char* key;
    int bit;
    bool def;
};
const EditOptionKey kEditOptionKeys[] = {
    {"DigitsOnly", GEO_DIGITS_ONLY, false},   {"NoSpace", GEO_NO_SPACE, false},
    {"NumbersOnly", GEO_NUMBERS_ONLY, false}, {"Email", GEO_EMAIL, false},
    {"ShowCursor", GEO_SHOW_CURSOR, true},    {"BlinkCursor", GEO_BLINK_CURSOR, true},
};
}  // namespace

CGuiFrame_EditBox::CGuiFrame_EditBox(CGui* document) : CGuiFrame(document), mDescriptive("Edit Box")
{
    mFlags |= 1u << GFF_INTERACTIVE;
    mLayout.size = Vector2(140.0f, 40.0f);
    mKeys[0] = mLayout;
}

void CGuiFrame_EditBox::SetOption(int bit, bool on)
{
    if (on)
        mOptions |= 1u << bit;
    else
        mOptions &= ~(1u << bit);
}

void CGuiFrame_EditBox::WriteTypeKeys(CXmlNode* node) const
{
    node->AddAttributeIfChanged("Descriptive", mDescriptive.GetBuffer(), "Edit Box");
    node->AddAttributeIntIfChanged("MaxChars", mMaxChars, 0);
    for (const EditOptionKey& k : kEditOptionKeys)
        node->AddAttributeBoolIfChanged(k.key, HasOption(k.bit), k.def);
    if (HasOption(GEO_CLAMP))
    {
        node->AddAttributeBool("Clamp", true);
        node->AddAttributeFloat("ClampMin", mClampMin, 1);
        node->AddAttributeFloat("ClampMax", mClampMax, 1);
    }
}

void CGuiFrame_EditBox::ReadTypeKeys(const CXmlNode* node)
{
    mDescriptive = node->GetAttribute("Descriptive", "Edit Box");
    mMaxChars = node->GetAttributeInt("MaxChars", 0);
    mClampMin = node->GetAttributeFloat("ClampMin", 0.0f);
    mClampMax = node->GetAttributeFloat("ClampMax", 1.0f);
    for (const EditOptionKey& k : kEditOptionKeys)
        SetOption(k.bit, node->GetAttributeBool(k.key, k.def));
    SetOption(GEO_CLAMP, node->GetAttributeBool("Clamp", false));
}

CGuiFrame_ComboBox::CGuiFrame_ComboBox(CGui* document) : CGuiFrame(document)
{
    mFlags |= 1u << GFF_INTERACTIVE;
}

}  // namespace Zek
