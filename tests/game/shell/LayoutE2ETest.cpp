// The running game's screens photographed and held to the layout rule (tests/support/LayoutRule.h) on the
// frames they show, in one game as a player goes through it: the round's options name the scoring system
// chosen, "Tee off" waits for a ticked hole and says so, then a two-player round's second turn, the settings
// page over the round, the hole's end and, back at the main menu, the long drive after a shot.
//
// The game writes the document it shows as it stands ("gui_SaveCurrent" typed into the console: the file
// "curr_gui.gui" with the frames' places, texts and what is shown and enabled); the test lays it out for the
// window and checks it with what the HUD draws outside the document pass (the minimap, the hole score's
// lines) and, over the round, the settings page readied as the round readies it. Every step waits for what
// it means: a state entered in the game log, a log line, a file the game writes, the saved document.
//
// The window is 1280 x 720 unless ZEL_LAYOUT_E2E_WINDOW says otherwise ("1920x1080"); with
// ZEL_LAYOUT_E2E_PICTURES naming a folder the photographs are copied there as "<screen>_<w>x<h>.png".
// The engine's headers come before the harness's: the X11 headers it brings define names they use.
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfSettingsPage.h"

#include "engine/core/Localization.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Renderer.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/LayoutRule.h"

#include "tests/game/shell/ZELClubE2E.h"

#include <memory>

namespace
{

const std::string kGuis = "content_parvane/guis/HV/";

class LayoutE2E : public ZELClubE2E
{
protected:
    // The rule measures texts with the game's fonts: the font renderer runs on the recording GL stand-in.
    static void SetUpTestSuite()
    {
        GlRecorder::Reset();
        gRenderer = new Renderer();
        sReady = gRenderer->Init(false, GlRecorder::FakeLoader) && gFontRenderer.Init(512, 512) &&
                 Localization_Load((kGuis + "../../localization/eng.xml").c_str());
    }
    static void TearDownTestSuite()
    {
        gFontRenderer.Shutdown();
        gFontRenderer.Clear();
        delete gRenderer;
        gRenderer = nullptr;
    }

    void SetUp() override
    {
        ZELClubE2E::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(sReady) << "fonts and texts for the layout rule";
        if (const char* size = std::getenv("ZEL_LAYOUT_E2E_WINDOW"))
        {
            ASSERT_EQ(std::sscanf(size, "%dx%d", &mAskedW, &mAskedH), 2) << size;
        }
    }

    std::string WindowSetting() const
    {
        return "Window=\"0 0 " + std::to_string(mAskedW) + " " + std::to_string(mAskedH) + "\"";
    }

    void Click(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    // Clicks the frame's middle as the document lays it out for the window.
    void ClickFrame(const std::string& window, const char* document, const char* frame)
    {
        guiprobe::LaidOutGui gui(kGuis + document, mWindowW, mWindowH);
        int x = 0, y = 0;
        ASSERT_TRUE(gui.Loaded() && gui.Centre(frame, x, y)) << document << " has no frame " << frame;
        Click(window, x, y);
    }

    // The document the game shows, written on its next update, laid out for the window; null when no whole
    // file came. The console is closed again before this returns.
    std::unique_ptr<guiprobe::LaidOutGui> SavedDocument(const std::string& window)
    {
        std::remove("curr_gui.gui");
        if (!Focus(window) || !SetConsole(window, true))
            return nullptr;
        Xdo({"type", "gui_SaveCurrent 1"});
        Xdo({"key", "Return"});
        const bool closed = SetConsole(window, false);
        const bool written =
            WaitFor([&] { return ReadWholeFile("curr_gui.gui").find("</Gui>") != std::string::npos; }, 120000ms);
        if (!closed || !written)
            return nullptr;
        auto doc = std::make_unique<guiprobe::LaidOutGui>("curr_gui.gui", mWindowW, mWindowH);
        return doc->Loaded() ? std::move(doc) : nullptr;
    }

    // Asks for the shown document until `shows` holds for it; `between` acts before each ask.
    std::unique_ptr<guiprobe::LaidOutGui> SavedDocumentWhen(const std::string& window,
                                                            const std::function<bool(guiprobe::LaidOutGui&)>& shows,
                                                            std::chrono::seconds cap,
                                                            const std::function<void(guiprobe::LaidOutGui*)>& between)
    {
        std::unique_ptr<guiprobe::LaidOutGui> doc;
        const auto deadline = std::chrono::steady_clock::now() + cap;
        while (std::chrono::steady_clock::now() < deadline)
        {
            between(doc.get());
            doc = SavedDocument(window);
            if (doc && shows(*doc))
                return doc;
        }
        return nullptr;
    }

    // One picture of the window as it is now (F11, and the file the game writes for it), also copied to
    // ZEL_LAYOUT_E2E_PICTURES when that names a folder.
    void Photograph(const std::string& window, const std::string& name)
    {
        ASSERT_TRUE(ZELClubE2E::Photograph(window, name, 60000ms).pixelsComplete) << "no picture of " << name;
        if (const char* folder = std::getenv("ZEL_LAYOUT_E2E_PICTURES"))
            std::filesystem::copy_file(mRoot + "/" + name + ".png",
                                       std::string(folder) + "/" + name + "_" + std::to_string(mWindowW) + "x" +
                                           std::to_string(mWindowH) + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // The rule on the shown document with the minimap the HUD draws over a round; `more` adds the rest of
    // the screen. The document is kept beside the pictures.
    void CheckShown(guiprobe::LaidOutGui& shown, const std::string& name,
                    const std::function<void(layoutrule::Layout&)>& more = nullptr)
    {
        std::filesystem::copy_file("curr_gui.gui", mRoot + "/" + name + ".gui",
                                   std::filesystem::copy_options::overwrite_existing);
        mDumps.push_back(name + ".gui");
        gRenderer->SetSize(mWindowW, mWindowH);
        layoutrule::Layout layout(name, mWindowW, mWindowH);
        layout.AddDocument(shown.Gui(), 1);
        if (Zek::CGuiFrame* map = shown.Find("MapFrame"); map && guiprobe::LaidOutGui::Shown(map))
            layout.AddPiece("minimap", layoutrule::MinimapRect(shown.Gui(), mWindowW), 2);
        if (more)
            more(layout);
        layout.Check();
    }

    static std::string Text(guiprobe::LaidOutGui& doc, const char* frame)
    {
        Zek::CGuiFrame* f = doc.Find(frame);
        return f && f->GetText() ? f->GetText() : "";
    }
    static std::string Shown(guiprobe::LaidOutGui& doc, const char* frame)
    {
        Zek::CGuiFrame* f = doc.Find(frame);
        return f && guiprobe::LaidOutGui::Shown(f) ? "shown" : "hidden";
    }
    static bool Usable(guiprobe::LaidOutGui& doc, const char* frame)
    {
        Zek::CGuiFrame* f = doc.Find(frame);
        return f && guiprobe::LaidOutGui::Shown(f) && f->HasFlag(Zek::GFF_ENABLED);
    }
    static std::string English(const std::string& text) { return Localization_Expand(text.c_str()).GetBuffer(); }

    // The settings file's identity and time: the page's "Frame_Back" writes it anew.
    std::string SettingsStamp() const
    {
        struct stat st;
        if (stat((mUserFolder + "settings.xml").c_str(), &st) != 0)
            return std::string();
        return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    }

    static inline bool sReady = false;
    int mAskedW = 1280;
    int mAskedH = 720;
};

TEST_F(LayoutE2E, ThroughTheMenusARoundAndTheLongDriveEveryScreenKeepsItsFramesApart)
{
    pid_t program = 0;
    std::string window;
    // No shot-data panel after a shot, so that the round moves on by itself.
    ASSERT_NO_FATAL_FAILURE(
        StartAtTheMainMenu(WindowSetting() + " ShowShotData=\"0\" ShowMinimap=\"1\"", program, window));
    ASSERT_EQ(mWindowW, mAskedW);
    ASSERT_EQ(mWindowH, mAskedH);
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();

    // Scramble is named under the scoring choice; back to stroke play the two players scramble asked for stay.
    const auto clickUntil = [&](const char* document, const char* frame,
                                const std::function<bool(guiprobe::LaidOutGui&)>& shows) {
        return SavedDocumentWhen(window, shows, 180s,
                                 [&](guiprobe::LaidOutGui*) { ClickFrame(window, document, frame); });
    };
    auto options =
        clickUntil("options.gui", "CheckBoxScramble",
                   [&](guiprobe::LaidOutGui& d) { return Text(d, "GameTypeText") == "$$c_scoring_sys_scramble"; });
    ASSERT_TRUE(options) << GameLog();
    EXPECT_EQ(English(Text(*options, "GameTypeText")), "Scramble");
    EXPECT_EQ(Text(*options, "NumPlayers"), "2");
    Photograph(window, "options_scramble");
    options = clickUntil("options.gui", "CheckBoxStroke",
                         [&](guiprobe::LaidOutGui& d) { return Text(d, "GameTypeText") == "$$c_scoring_sys_stroke"; });
    ASSERT_TRUE(options) << GameLog();
    EXPECT_EQ(Text(*options, "NumPlayers"), "2");
    ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
    Stage("the options are chosen");

    // No hole ticked: "Tee off" cannot be pressed, the subtitle says why, and a press starts nothing.
    auto holes = clickUntil("options_holes.gui", "Clear",
                            [&](guiprobe::LaidOutGui& d) { return Text(d, "Subtitle") == "$$holes_none"; });
    ASSERT_TRUE(holes) << GameLog();
    EXPECT_FALSE(holes->Find("Frame_Play")->HasFlag(Zek::GFF_ENABLED));
    EXPECT_EQ(English(Text(*holes, "Subtitle")), "Tick at least one hole to tee off");
    Photograph(window, "options_holes_none");
    ClickFrame(window, "options_holes.gui", "Frame_Play");
    holes = SavedDocument(window);
    ASSERT_TRUE(holes);
    EXPECT_EQ(Entered("Loading"), 0) << GameLog();
    holes = clickUntil("options_holes.gui", "Front9", [&](guiprobe::LaidOutGui& d) { return Usable(d, "Frame_Play"); });
    ASSERT_TRUE(holes) << GameLog();
    EXPECT_EQ(Text(*holes, "Subtitle"), "$$holes_subtitle");
    ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 360000ms)) << GameLog() << Log();
    Stage("the menus led to the round");

    guiprobe::LaidOutGui game(kGuis + "game.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    const int middleX = mWindowW / 2, middleY = mWindowH * 11 / 20;
    const std::string saved = mUserFolder + "lastgame.xml";
    // The round saves itself once the terrain around the tee is in and a click skipped the fly-over: on a
    // busy machine the software renderer draws a frame or two a second while the course streams in.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            Click(window, middleX, middleY);
            return WaitFor([&] { return ReadWholeFile(saved).find("<gamestate>") != std::string::npos; }, 3000ms);
        },
        900000ms))
        << Log();
    Stage("the round has started");

    // The first player's test shot, typed once the turn awaits a shot ("Concede" can be pressed then): his
    // ball lies on the course when the second player's turn comes, and the other player's box tells where.
    ASSERT_TRUE(SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Usable(d, "Concede"); }, 360s,
        [&](guiprobe::LaidOutGui*) { Click(window, middleX, middleY); }))
        << Log();
    ASSERT_TRUE(SetConsole(window, true));
    Xdo({"type", "shot_simulate 1"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(SetConsole(window, false));
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(saved).find("shots=\"1\"") != std::string::npos; }, 360000ms))
        << ReadWholeFile(saved);
    auto turn = SavedDocumentWhen(
        window,
        [&](guiprobe::LaidOutGui& d)
        { return Shown(d, "CurrentPlayer2") == "shown" && !Text(d, "CurrentPlayer2").empty(); },
        360s, [&](guiprobe::LaidOutGui*) { Click(window, middleX, middleY); });
    ASSERT_TRUE(turn) << Log();
    Photograph(window, "second_turn");
    CheckShown(*turn, "second_turn");
    Stage("the second turn is checked");

    // "Settings" opens the page over the round. The document saved meanwhile is the round's (the page
    // has its own); the page's "Frame_Back" then saves the settings, which shows the page was open when the
    // picture was taken between the two clicks.
    guiprobe::LaidOutGui settings(kGuis + "settings.gui", mWindowW, mWindowH);
    ASSERT_TRUE(settings.Loaded());
    GameMode = GAMEMODE_COURSE;
    GolfSettingsPage_PrepareForRound(settings.Gui());
    std::unique_ptr<guiprobe::LaidOutGui> under;
    bool closed = false;
    for (int attempt = 0; attempt < 4 && !closed; ++attempt)
    {
        const std::string stamp = SettingsStamp();
        ClickFrame(window, "game.gui", "Settings");
        under = SavedDocument(window);
        ASSERT_TRUE(under);
        Photograph(window, "settings_page");
        ClickFrame(window, "settings.gui", "Frame_Back");
        closed = WaitFor([&] { return SettingsStamp() != stamp; }, 30000ms);
    }
    ASSERT_TRUE(closed) << "the settings page never saved the settings";
    CheckShown(*under, "settings_page",
               [&](layoutrule::Layout& layout)
               {
                   layout.AddDocument(settings.Gui(), 4);
                   layout.AddPage(settings.Root(), 4);
               });
    Stage("the settings page is checked");

    // Both players give the hole up ("Concede", then "Confirm_Ok"): the hole's score table shows for
    // five seconds of the game's time (25 frames at the least) from the moment the next hole is named.
    auto end = SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Text(d, "CurrentHole").rfind("$$Hole 2,", 0) == 0; }, 600s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (last && Shown(*last, "Frame_Confirm") == "shown")
                ClickFrame(window, "game.gui", "Confirm_Ok");
            else if (last && Usable(*last, "Concede"))
                ClickFrame(window, "game.gui", "Concede");
            else if (last)
                Click(window, middleX, middleY);  // skips a fly-over
        });
    ASSERT_TRUE(end) << ReadWholeFile(saved);
    Photograph(window, "hole_end");
    CheckShown(*end, "hole_end",
               [&](layoutrule::Layout& layout) { layoutrule::AddHoleScoreLines(layout, end->Gui(), 2, 2); });
    Stage("the hole end is checked");

    // "Exit", then "Confirm_Ok": back at the main menu. "Confirm_Ok" is pressed again only while the saved
    // document still shows the question, so that no press reaches the main menu.
    bool left = false;
    for (int attempt = 0; attempt < 4 && !left; ++attempt)
    {
        ASSERT_TRUE(SavedDocumentWhen(
            window, [&](guiprobe::LaidOutGui& d) { return Shown(d, "Frame_Confirm") == "shown"; }, 180s,
            [&](guiprobe::LaidOutGui* last)
            {
                if (!last || Shown(*last, "Frame_Confirm") != "shown")
                    ClickFrame(window, "game.gui", "Exit");
            }));
        ClickFrame(window, "game.gui", "Confirm_Ok");
        left = WaitFor([&] { return Entered("MainMenu") > 1; }, 60000ms);
    }
    ASSERT_TRUE(left) << GameLog() << Log();
    Stage("the round is left");

    // The long drive after a shot: the shot is written to the range's shot file once it has landed.
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_LD", "Longdrive")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Log().find("Range screen: shot view") != std::string::npos; }, 360000ms)) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(SetConsole(window, true));
    Xdo({"type", "shot_simulate 1"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(SetConsole(window, false));
    const std::string folder = mRoot + "/data/zelclub-common/Zentrica/UlmarLive/Range/";
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const std::string& file : ListFolder(folder))
            {
                const std::string text = ReadWholeFile(folder + file);
                if (std::count(text.begin(), text.end(), '\n') >= 2)
                    return true;
            }
            return false;
        },
        300000ms))
        << Log();
    Photograph(window, "long_drive");
    auto drive = SavedDocument(window);
    ASSERT_TRUE(drive);
    CheckShown(*drive, "long_drive");
    Stage("the long drive is checked");

    CloseAndExit(window, program);
}

}  // namespace
