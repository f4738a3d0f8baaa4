#pragma once
// Check box, edit box and combo box frames. This holds what a ".gui" record
// stores of them; toggling, typing and the drop-down belong to their own
// behaviour.

#include "GuiFrame.h"

namespace Zek
{

class CGuiFrame_CheckBox : public CGuiFrame
{
public:
    explicit CGuiFrame_CheckBox(CGui* document);

    int GetType() const override { return GUI_CHECKBOX; }
    const char* GetTypeName() const override { return "CheckBox"; }
    void WriteTypeKeys(CXmlNode* node) const override;
    void ReadTypeKeys(const CXmlNode* node) override;

    int mGroup = 0;  // 0: no group
};

// Edit box option bits.
enum GuiEditOption
{
    GEO_DIGITS_ONLY = 0,
    GEO_NO_SPACE = 1,
    GEO_NUMBERS_ONLY = 2,
    GEO_EMAIL = 3,
    GEO_CLAMP = 4,
    GEO_SHOW_CURSOR = 5,
    GEO_BLINK_CURSOR = 6,
};

class CGuiFrame_EditBox : public CGuiFrame
{
public:
    explicit CGuiFrame_EditBox(CGui* document);

    int GetType() const override { return GUI_EDITBOX; }
    const char* GetTypeName() const override { return "EditBox"; }
    void WriteTypeKeys(CXmlNode* node) const override;
    void ReadTypeKeys(const CXmlNode* node) override;
    bool HasOption(int bit) const { return (mOptions >> bit) & 1u; }
    void SetOption(int bit, bool on);

    CStr mDescriptive;
    int mMaxChars = 0;  // bytes; 0 no limit
    float mClampMin = 0.0f;
    float mClampMax = 1.0f;
    uint32_t mOptions = (1u << GEO_SHOW_CURSOR) | (1u << GEO_BLINK_CURSOR);
};

class CGuiFrame_ComboBox : public CGuiFrame
{
public:
    explicit CGuiFrame_ComboBox(CGui* document);

    int GetType() const override { return GUI_COMBOBOX; }
    const char* GetTypeName() const override { return "ComboBox"; }
};

}  // namespace Zek
