// The generated "settings.gui" as the settings screen and the round's copy of the page use it: the frames
// only the round's copy or the quit button look up are there with their parts, the screen offsets' markers
// sit in the middle of their tracks, the contest shot count takes digits only, the round's "Settings" button
// shows, and the page's keys have English texts.

#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

const std::string kSettings = "content_parvane/guis/HV/settings.gui";

int CountNamed(Zek::CGuiFrame* frame, const char* name)
{
    int n = std::strcmp(frame->GetName().GetBuffer(), name) == 0 ? 1 : 0;
    for (int i = 0; i < frame->GetChildCount(); ++i)
        n += CountNamed(frame->GetChild(i), name);
    return n;
}

TEST(GuiContentSettings, TheRoundsAndTheQuitButtonsFramesAreThere)
{
    Zek::CGui gui;
    ASSERT_TRUE(gui.Load(kSettings.c_str()));
    for (const char* name :
         {"BKG", "OffsetSetting", "OffsetSettingLeft", "OffsetIndicatorBkg", "OffsetIndicatorBkgLeft", "BFHW_Frame",
          "Handness", "LinkText", "ReportBug", "FrameClosing", "Desktop"})
        EXPECT_EQ(CountNamed(gui.GetRoot(), name), 1) << name;
    // The round's copy hides the background and, with it, the picture inside.
    Zek::CGuiFrame* background = gui.FindFrame("BKG", Zek::GUI_ANY, false);
    ASSERT_NE(background, nullptr);
    EXPECT_GT(background->GetChildCount(), 0);
    for (const char* setting : {"OffsetSetting", "OffsetSettingLeft"})
    {
        Zek::CGuiFrame* row = gui.FindFrame(setting, Zek::GUI_ANY, false);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->FindChild("Text", Zek::GUI_TEXT), nullptr) << setting;
    }
    // What the round hides or shows lies inside its frame.
    Zek::CGuiFrame* bf = gui.FindFrame("BFHW_Frame", Zek::GUI_ANY, false);
    for (const char* inside : {"EditBoxBFPath", "ButtonProgramPath", "FrameBFSettings", "FrameBFResetStance"})
        EXPECT_NE(bf->FindChild(inside, Zek::GUI_ANY), nullptr) << inside;
    Zek::CGuiFrame* hand = gui.FindFrame("Handness", Zek::GUI_ANY, false);
    EXPECT_NE(hand->FindChild("CheckBoxLeft", Zek::GUI_CHECKBOX), nullptr);
    EXPECT_NE(hand->FindChild("CheckBoxRight", Zek::GUI_CHECKBOX), nullptr);
    EXPECT_FALSE(gui.FindFrame("LinkText", Zek::GUI_ANY, false)->IsVisible());
    EXPECT_FALSE(gui.FindFrame("FrameClosing", Zek::GUI_ANY, false)->IsVisible());

    auto* shots = static_cast<Zek::CGuiFrame_EditBox*>(gui.FindFrame("EditBoxCTPShots", Zek::GUI_EDITBOX, false));
    ASSERT_NE(shots, nullptr);
    EXPECT_TRUE(shots->HasOption(Zek::GEO_DIGITS_ONLY));
}

TEST(GuiContentSettings, TheOffsetMarkersStartInTheMiddleOfTheirTracks)
{
    guiprobe::LaidOutGui gui(kSettings, 1920, 1080);
    ASSERT_TRUE(gui.Loaded());
    const char* const markers[2][2] = {{"OffsetIndicator", "OffsetIndicatorBkg"},
                                       {"OffsetIndicatorLeft", "OffsetIndicatorBkgLeft"}};
    for (const auto& m : markers)
    {
        int mx = 0, my = 0, tx = 0, ty = 0;
        ASSERT_TRUE(gui.Centre(m[0], mx, my)) << m[0];
        ASSERT_TRUE(gui.Centre(m[1], tx, ty)) << m[1];
        EXPECT_NEAR(mx, tx, 2) << m[0];
        EXPECT_NEAR(my, ty, 2) << m[0];
    }
}

TEST(GuiContentSettings, TheRoundShowsItsSettingsButton)
{
    Zek::CGui game;
    ASSERT_TRUE(game.Load("content_parvane/guis/HV/game.gui"));
    Zek::CGuiFrame* frame = game.FindFrame("SettingsFrame", Zek::GUI_ANY, false);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsVisible());
    EXPECT_NE(frame->FindChild("Settings", Zek::GUI_ANY), nullptr);
}

TEST(GuiContentSettings, ThePagesKeysHaveEnglishTexts)
{
    // Read as a plain document: the localization table is the content test's to load.
    Zek::CXmlDocument english;
    const Zek::CXmlNode* root = english.LoadFile("content_parvane/localization/eng.xml");
    ASSERT_NE(root, nullptr);
    for (const char* key :
         {"set_link", "set_report_bug", "set_closing", "SD_NO", "SD_5", "SD_10", "SD_STAY", "Right:", "Left:"})
    {
        const Zek::CXmlNode* entry = root->FindElement(key);
        ASSERT_NE(entry, nullptr) << key;
        const Zek::CXmlNode* text = entry->GetFirstChild();
        ASSERT_NE(text, nullptr) << key;
        EXPECT_GT(std::strlen(text->GetName()), 0u) << key;
    }
}

}  // namespace
