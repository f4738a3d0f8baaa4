// The range's statistics page in the generated "game.gui" and the closest-to-the-pin and practice options
// documents: each frame the screens look up is there, inside the frame it belongs to and of the type it is
// read as; the statistics list holds exactly twenty rows; the keys these screens show have English texts.

#include "engine/core/Localization.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameList.h"
#include "tests/support/GuiProbe.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Loads generated GUI documents from disk and checks their frame trees without laying them out for
// a window. ExpectFrames loads one document into its own CGui and walks a table of Wanted entries,
// resolving each through FramePath, so a test is mostly a list of paths and types. The statistics
// test then loads "game.gui" a second time to measure the list. The last test needs no document:
// it fills the global localization table and expands keys from it.
const std::string kGuis = "content_parvane/guis/HV/";

// "A/B/C": C inside B inside the first A of the document.
Zek::CGuiFrame* FramePath(Zek::CGui& gui, const std::string& path)
{
    // A path without a slash leaves npos here, so the whole string is the first name and the loop
    // is skipped.
    size_t slash = path.find('/');
    Zek::CGuiFrame* frame = gui.FindFrame(path.substr(0, slash).c_str(), Zek::GUI_ANY, false);
    // A step that finds nothing leaves frame null and ends the walk, so a break anywhere in the
    // path returns null.
    while (frame && slash != std::string::npos)
    {
        const size_t next = path.find('/', slash + 1);
        // On the last part next is npos and the length becomes huge, which substr cuts at the end
        // of the string. For "StatsPage/StatsList" slash is 9, so the part starts at 10 and is
        // "StatsList".
        frame = frame->FindChild(path.substr(slash + 1, next - slash - 1).c_str(), Zek::GUI_ANY);
        slash = next;
    }
    return frame;
}

struct Wanted
{
    const char* path;
    int type;  // 0 any
};

// A failed ASSERT leaves only this function, not the test that called it: the remaining entries of
// this document are skipped, but the caller carries on with its next statement.
void ExpectFrames(const char* document, std::initializer_list<Wanted> frames)
{
    Zek::CGui gui;
    ASSERT_TRUE(gui.Load((kGuis + document).c_str())) << document;
    for (const Wanted& w : frames)
    {
        Zek::CGuiFrame* frame = FramePath(gui, w.path);
        ASSERT_NE(frame, nullptr) << document << ": " << w.path;
        if (w.type)
        {
            // A wrong type does not stop the walk, so one run reports each mismatch up to the
            // first missing frame.
            EXPECT_EQ(frame->GetType(), w.type) << document << ": " << w.path;
        }
    }
}

TEST(GuiContentPractice, TheStatisticsPageHasItsFrames)
{
    // Paths that begin below "StatsPage" start with a search of the whole document, as a lookup by
    // bare name does.
    ExpectFrames("game.gui", {
                                 {"ShowStats", 0},
                                 {"StatsPage", 0},
                                 {"StatsPage/StatsList", Zek::GUI_LIST},
                                 {"StatsList/Row/Frame0/Text", Zek::GUI_TEXT},
                                 {"StatsList/Row/Frame5/Text", Zek::GUI_TEXT},
                                 {"StatsList/Row/Frame6/Text", Zek::GUI_TEXT},
                                 {"StatsList/Row/Frame6/TextI", Zek::GUI_TEXT},
                                 {"StatsList/Row/Frame7/Text", Zek::GUI_TEXT},
                                 {"StatsList/Row/FrameRemove", 0},
                                 {"StatsPage/StatsHeader/StatsComboBox", Zek::GUI_COMBOBOX},
                                 {"StatsComboBox/_Label", Zek::GUI_TEXT},
                                 {"StatsComboBox/_List", Zek::GUI_LIST},
                                 {"StatsComboBox/_List/Item/Label", Zek::GUI_TEXT},
                                 {"StatsHeader/Frame1/_Label", Zek::GUI_TEXT},
                                 {"StatsHeader/Frame7/_Label", Zek::GUI_TEXT},
                                 {"StatsPage/FrameStatsAvg/Frame1/_Label", Zek::GUI_TEXT},
                                 {"FrameStatsAvg/Frame7/_Label", Zek::GUI_TEXT},
                                 {"StatsPage/FrameStatsRemove", 0},
                                 {"StatsPage/StatsPageSelect/Text", Zek::GUI_TEXT},
                                 {"StatsPageSelect/StatsPagePrev", 0},
                                 {"StatsPageSelect/StatsPageNext", 0},
                                 {"StatsPage/FrameStatsClear", 0},
                                 {"StatsPage/CloseStats", 0},
                             });

    // Twenty rows fill the list: a page never scrolls, and the averages go right under its last row.
    Zek::CGui gui;
    // The document ExpectFrames loaded died with its local CGui, so the measurements need their
    // own.
    ASSERT_TRUE(gui.Load((kGuis + "game.gui").c_str()));
    auto* list = static_cast<Zek::CGuiFrame_List*>(gui.FindFrame("StatsList", Zek::GUI_LIST, false));
    ASSERT_NE(list, nullptr);
    // The item size divides the height on the next line; a zero there would end the program rather
    // than fail the test.
    ASSERT_GT(list->GetItemSize(), 0);
    // Integer division drops a partial row: with 30 pixel items, heights from 600 to 629 all count
    // as twenty rows.
    EXPECT_EQ(list->GetSizePixels().y / list->GetItemSize(), 20);
    EXPECT_FALSE(gui.FindFrame("StatsPage", Zek::GUI_ANY, false)->IsVisible());
}

TEST(GuiContentPractice, TheOptionScreensHaveTheirFrames)
{
    ExpectFrames("options_ctp.gui", {
                                        {"HeaderCTP", 0},
                                        {"HeaderLD", 0},
                                        {"H1/Text", Zek::GUI_TEXT},
                                        {"H1/CheckBack", Zek::GUI_CHECKBOX},
                                        {"H1/CheckBack/Text", Zek::GUI_TEXT},
                                        {"H1/CheckMid/Text", Zek::GUI_TEXT},
                                        {"H1/CheckFront/Text", Zek::GUI_TEXT},
                                        {"Frame_Play", 0},
                                        {"Back", 0},
                                    });
    ExpectFrames("options_practice.gui", {
                                             {"Frame_Range", 0},
                                             {"Frame_Range2", 0},
                                             {"Frame_Chip", 0},
                                             {"Frame_Putting", 0},
                                             {"Frame_DynChip", 0},
                                             {"Back", 0},
                                         });
}

TEST(GuiContentPractice, TheShownKeysHaveEnglishTexts)
{
    // The table must be filled before the keys are expanded; an empty expansion is taken as the
    // sign of a key without a text.
    ASSERT_TRUE(Localization_Load("content_parvane/localization/eng.xml"));
    for (const char* key :
         {"$$Allclubs", "$$all", "$$Carry", "$$c_Club", "$$c_Ball", "$$c_Launch", "$$Backspin", "$$Sidespin",
          "$$Launch_dir", "$$stats_average", "$$stats_remove", "$$stats_clear", "$$Hole"})
        EXPECT_FALSE(Localization_Expand(key).IsEmpty()) << key;
}

}  // namespace
