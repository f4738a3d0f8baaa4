#pragma once
// The List frame: a frame whose first child is the template of its items. This
// holds what a ".gui" record stores of it; scrolling and selection belong to
// the list's own behaviour.

#include "GuiFrame.h"

namespace Zek
{

class CGuiFrame_List : public CGuiFrame
{
public:
    explicit CGuiFrame_List(CGui* document);

    int GetType() const override { return GUI_LIST; }
    const char* GetTypeName() const override { return "List"; }
    void WriteTypeKeys(CXmlNode* node) const override;
    void ReadTypeKeys(const CXmlNode* node) override;
    // The item template is never drawn nor listed.
    int FirstDrawnChild() const override { return 1; }

    CGuiFrame* mComboBoxOwner = nullptr;  // the combo box that uses this list as its drop-down
    int mClipRect[4] = {0, 0, 0, 0};      // left, right, bottom and top margins
    int mDirection = 1;                   // 0 horizontal, 1 vertical
};

}  // namespace Zek
