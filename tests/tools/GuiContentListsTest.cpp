// The generated frames of the HUD's lists, sign-in, lie panel and swing panel, as the HUD looks them up: the
// top list with its title and row template, the closest-to-the-pin shots, the shot list, the sign-in frame with
// its edit box and its two groups of check boxes, the lie panel's six pictures, and in the shot-data layout
// with the camera's pictures the picture box, its player and the impact view, whose pictures are files of
// their own beside the document (the HUD draws them turned, each as a whole texture).

#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameText.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace
{

const std::string kListsFolder = "content_parvane/guis/HV/";

struct ListsFrame
{
    const char* parent;  // null: anywhere in the document
    const char* name;
    int type;
};

Zek::CGuiFrame* FindIn(Zek::CGui& gui, const char* parent, const char* name, int type)
{
    if (!parent)
        return gui.FindFrame(name, type, false);
    Zek::CGuiFrame* p = gui.FindFrame(parent, Zek::GUI_ANY, false);
    return p ? p->FindChild(name, type) : nullptr;
}

TEST(GuiContentListsTest, TheGameDocumentHoldsTheListsSignInAndLieFrames)
{
    Zek::CGui gui;
    ASSERT_TRUE(gui.Load((kListsFolder + "game.gui").c_str()));
    const int text = Zek::GUI_TEXT, any = Zek::GUI_ANY, check = Zek::GUI_CHECKBOX;
    const ListsFrame frames[] = {
        {nullptr, "Toplist", any},
        {"Toplist", "Title", text},
        {"Toplist", "Template", any},
        {"Template", "Name", text},
        {"Template", "Dist", text},
        {nullptr, "CTP_Shots", any},
        {"CTP_Shots", "First", text},
        {"CTP_Shots", "Second", text},
        {"CTP_Shots", "Third", text},
        {nullptr, "FrameShotList", any},
        {"FrameShotList", "Text0", text},
        {"FrameShotList", "Text1", text},
        {"FrameShotList", "Text2", text},
        {"FrameShotList", "Text3", text},
        {"FrameShotList", "Text4", text},
        {nullptr, "Frame_SignIn", any},
        {"Frame_SignIn", "Editbox", Zek::GUI_EDITBOX},
        {"Editbox", "Text", text},
        {"Frame_SignIn", "FrameNumShots", any},
        {nullptr, "CheckBoxRightHand", check},
        {nullptr, "CheckBoxLeftHand", check},
        {nullptr, "CheckBoxTeeFront", check},
        {nullptr, "CheckBoxTeeMid", check},
        {nullptr, "CheckBoxTeeBack", check},
        {nullptr, "Grass type", any},
        {"Grass type", "Green", any},
        {"Grass type", "Fairway", any},
        {"Grass type", "Rough", any},
        {"Grass type", "Bunker", any},
        {"Grass type", "Waste", any},
        {"Grass type", "Water", any},
        {"Grass type", "Surface text", text},
    };
    for (const ListsFrame& f : frames)
        EXPECT_NE(FindIn(gui, f.parent, f.name, f.type), nullptr) << (f.parent ? f.parent : "") << "/" << f.name;

    // The lists start hidden; the HUD shows them for the contests.
    for (const char* hidden : {"Toplist", "CTP_Shots", "FrameShotList", "Frame_SignIn"})
        EXPECT_FALSE(gui.FindFrame(hidden, Zek::GUI_ANY, false)->IsVisible()) << hidden;

    // Checking one hand clears the other, one tee the others; hands and tees are groups of their own.
    auto group = [&](const char* name)
    { return static_cast<Zek::CGuiFrame_CheckBox*>(gui.FindFrame(name, check, false))->GetGroup(); };
    EXPECT_NE(group("CheckBoxRightHand"), 0);
    EXPECT_EQ(group("CheckBoxRightHand"), group("CheckBoxLeftHand"));
    EXPECT_NE(group("CheckBoxTeeFront"), 0);
    EXPECT_EQ(group("CheckBoxTeeFront"), group("CheckBoxTeeMid"));
    EXPECT_EQ(group("CheckBoxTeeFront"), group("CheckBoxTeeBack"));
    EXPECT_NE(group("CheckBoxTeeFront"), group("CheckBoxRightHand"));

    // Each lie picture is an image of the shared atlas.
    Zek::CGuiFrame* lie = gui.FindFrame("Grass type", Zek::GUI_ANY, false);
    for (const char* picture : {"Green", "Fairway", "Rough", "Bunker", "Waste", "Water"})
        EXPECT_FALSE(lie->FindChild(picture, Zek::GUI_ANY)->GetImage(0).name.IsEmpty()) << picture;
}

TEST(GuiContentListsTest, TheContestsListsSitApartFromWhatTheContestsShowBesideThem)
{
    // What a closest-to-the-pin contest shows at once: the player, its shots, the top list, the lie, the map
    // with its hole panel, the contest's buttons and the launch monitor's state.
    const char* const shownTogether[] = {"FramePlayer",   "CTP_Shots",    "Toplist",   "Grass type",
                                         "FrameHoleInfo", "Restart",      "ClearTop",  "Exit",
                                         "StatusPanel",   "FrameSelClub", "HitButton", "HitPcInterface"};
    for (const int h : {1080, 720})
    {
        const int w = h * 16 / 9;
        guiprobe::LaidOutGui doc(kListsFolder + "game.gui", w, h);
        ASSERT_TRUE(doc.Loaded());
        for (size_t i = 0; i < std::size(shownTogether); ++i)
            for (size_t j = i + 1; j < std::size(shownTogether); ++j)
            {
                Zek::CGuiFrame* a = doc.Find(shownTogether[i]);
                Zek::CGuiFrame* b = doc.Find(shownTogether[j]);
                ASSERT_NE(a, nullptr) << shownTogether[i];
                ASSERT_NE(b, nullptr) << shownTogether[j];
                Zek::Vector2i pa, sa, pb, sb;
                a->GetScreenRect(pa, sa);
                b->GetScreenRect(pb, sb);
                const bool overlap =
                    pa.x < pb.x + sb.x && pb.x < pa.x + sa.x && pa.y < pb.y + sb.y && pb.y < pa.y + sa.y;
                EXPECT_FALSE(overlap) << shownTogether[i] << " and " << shownTogether[j] << " at " << h;
            }
    }
}

TEST(GuiContentListsTest, TheSwingPanelHasItsBoxPlayerImpactViewAndPictures)
{
    Zek::CGui gui;
    ASSERT_TRUE(gui.Load((kListsFolder + "shotdata_3x3_video.gui").c_str()));
    Zek::CGuiFrame* centre = gui.FindFrame("ShotInfoCenter", Zek::GUI_ANY, false);
    ASSERT_NE(centre, nullptr);
    auto find = [&](const char* name) { return centre->FindChild(name, Zek::GUI_ANY); };

    for (const char* name : {"FrameSequence", "SwingFrame", "Club", "ClubDir", "SwingPath", "BallFrame", "ClubSide"})
        EXPECT_NE(find(name), nullptr) << name;
    ASSERT_NE(find("TextAzimuth"), nullptr);
    EXPECT_EQ(find("TextAzimuth")->GetType(), Zek::GUI_TEXT);
    ASSERT_NE(find("Hit_position_text"), nullptr);
    EXPECT_EQ(find("Hit_position_text")->GetParent(), find("SwingFrame"));
    for (int i = 1; i <= 7; ++i)
        EXPECT_NE(find(("Pos_" + std::to_string(i)).c_str()), nullptr) << i;

    // The player's four buttons take the pointer.
    for (const char* button : {"FrameSeqStop", "FrameSeqPlay", "FrameSeqBwd", "FrameSeqFwd"})
    {
        ASSERT_NE(find(button), nullptr) << button;
        EXPECT_TRUE(find(button)->HasFlag(Zek::GFF_INTERACTIVE)) << button;
    }

    // Every picture the HUD turns is a file of its own that lies beside the document.
    std::vector<Zek::CGuiFrame*> pictures = {find("Club"), find("ClubDir"), find("SwingPath"), find("BallFrame")};
    for (const char* type : {"Driver", "Wood", "Hybrid", "Iron", "Iron_2_top", "Wedge", "Putter"})
    {
        Zek::CGuiFrame* head = find("Club")->FindChild(type, Zek::GUI_ANY);
        ASSERT_NE(head, nullptr) << type;
        pictures.push_back(head);
    }
    for (Zek::CGuiFrame* picture : pictures)
    {
        const Zek::CStr& file = picture->GetImage(0).name;
        ASSERT_FALSE(file.IsEmpty()) << picture->GetName().GetBuffer();
        EXPECT_TRUE(std::filesystem::exists(gui.ResolveFromGui(file.GetBuffer()).GetBuffer())) << file.GetBuffer();
        bool inAtlas = false;
        for (const Zek::GuiAtlasImage& image : gui.GetAtlases()[0].images)
            inAtlas = inAtlas || image.name == file;
        EXPECT_FALSE(inAtlas) << file.GetBuffer();
    }
    // The head and the arrows share one box.
    Zek::Vector2i clubPos, clubSize;
    find("Club")->GetScreenRect(clubPos, clubSize);
    for (const char* arrow : {"ClubDir", "SwingPath"})
    {
        Zek::Vector2i pos, size;
        find(arrow)->GetScreenRect(pos, size);
        EXPECT_EQ(pos, clubPos) << arrow;
        EXPECT_EQ(size, clubSize) << arrow;
    }

    // Side views of the clubs, one shown at a time.
    Zek::CGuiFrame* side = find("ClubSide");
    int shown = 0;
    for (const char* type : {"Driver", "Wood", "Hybrid", "Iron", "Iron_2", "Wedge", "Putter"})
    {
        Zek::CGuiFrame* view = side->FindChild(type, Zek::GUI_ANY);
        ASSERT_NE(view, nullptr) << type;
        shown += view->IsVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);

    // The other layouts have no swing panel.
    for (const char* other : {"shotdata_zt3.gui", "shotdata_3x4.gui", "shotdata_3x3.gui"})
    {
        Zek::CGui table;
        ASSERT_TRUE(table.Load((kListsFolder + other).c_str()));
        EXPECT_EQ(table.FindFrame("FrameSequence", Zek::GUI_ANY, false), nullptr) << other;
        EXPECT_EQ(table.FindFrame("SwingFrame", Zek::GUI_ANY, false), nullptr) << other;
    }
}

}  // namespace
