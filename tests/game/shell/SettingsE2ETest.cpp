// The settings through the running game: the settings screen from the main menu changes the distance unit
// and Back writes it to "settings.xml"; in a round, "Settings" opens the page over the course and its Back
// saves what was changed there. The pages are photographed on the way.
#include "tests/game/shell/ZELClubE2E.h"

#include <sys/stat.h>

namespace
{

class SettingsE2E : public ZELClubE2E
{
protected:
    std::string SettingsFile() const { return mUserFolder + "settings.xml"; }
    // The stored value of a setting ("" when the file or the attribute is missing).
    std::string Stored(const char* key) const
    {
        const std::string text = ReadWholeFile(SettingsFile());
        const std::string start = std::string(" ") + key + "=\"";
        const size_t at = text.find(start);
        if (at == std::string::npos)
            return std::string();
        const size_t from = at + start.size();
        return text.substr(from, text.find('"', from) - from);
    }
};

TEST_F(SettingsE2E, TheSettingsScreenChangesTheDistanceUnitAndBackSavesIt)
{
    WriteSettings("Window=\"0 0 800 450\" DistUnit=\"0\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_Settings", "Settings")) << GameLog() << Log();
    ExpectMenuShown(MenuPicture(window, "settings_system"));

    // Each screenshot waits for a drawn frame, so the page a click opened is there for the next click.
    ASSERT_TRUE(ClickFrame(window, "settings.gui", "CheckBoxGame"));
    Screenshot(window, "settings_game");
    ASSERT_TRUE(ClickFrame(window, "settings.gui", "CheckBoxMetric"));
    Screenshot(window, "settings_metric");
    EXPECT_EQ(Stored("DistUnit"), "0") << "nothing is saved before Back";

    ASSERT_TRUE(ClickUntilEntered(window, "settings.gui", "Frame_Back", "MainMenu")) << GameLog() << Log();
    EXPECT_EQ(Stored("DistUnit"), "1") << ReadWholeFile(SettingsFile());
    CloseWindow(window);
}

TEST_F(SettingsE2E, TheRoundsSettingsPageOpensFromSettingsAndItsBackSaves)
{
    // The check reads the saved file: a small window keeps the software renderer's frames short.
    WriteSettings("Window=\"0 0 480 270\" DistUnit=\"0\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ThroughTheMenusToTheRound(window, false));
    Stage("the menus led to the round");
    ASSERT_TRUE(WaitFor([&] { return GameLog().find("GolfLogic init mode") != std::string::npos; }, 60000ms));
    // The round takes the page's button once it shows instead of the loading screen: it has, when it saved
    // itself on the tee (a click skips the fly-over on the way).
    const std::string middleX = std::to_string(mWindowW / 2), middleY = std::to_string(mWindowH * 11 / 20);
    ASSERT_FALSE(WaitForTheRoundToStart(mUserFolder + "lastgame.xml",
                                        [&] {
                                            Xdo({"mousemove", "--window", window, middleX, middleY, "click", "1"});
                                        })
                     .empty())
        << Log();
    Stage("the round has started");

    // The settings were read at the start: the file goes, so that the page's save shows by making it anew.
    ASSERT_EQ(std::remove(SettingsFile().c_str()), 0);
    bool saved = false;
    for (int attempt = 0; attempt < 4 && !saved; ++attempt)
    {
        // The page is dark all over: one picture each, no wait for a brighter one.
        ASSERT_TRUE(ClickFrame(window, "game.gui", "Settings"));
        Photograph(window, "round_settings");
        ASSERT_TRUE(ClickFrame(window, "settings.gui", "CheckBoxGame"));
        Photograph(window, "round_settings_game");
        ASSERT_TRUE(ClickFrame(window, "settings.gui", "CheckBoxMetric"));
        Photograph(window, "round_settings_metric");
        ASSERT_TRUE(ClickFrame(window, "settings.gui", "Frame_Back"));
        saved = WaitFor([&] { return !Stored("DistUnit").empty(); }, 30000ms);
        Stage(saved ? "the page saved" : "the page did not save");
    }
    ASSERT_TRUE(saved) << Log();
    EXPECT_EQ(Stored("DistUnit"), "1") << ReadWholeFile(SettingsFile());
    // Back closed the page: the round is shown again.
    Screenshot(window, "round_after_settings");
    CloseWindow(window);
}

}  // namespace
