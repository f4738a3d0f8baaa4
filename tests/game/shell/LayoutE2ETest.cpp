// The running game's screens photographed and held to the layout rule (tests/support/LayoutRule.h) on the
// frames they show, in two games as a player goes through them:
// - the rounds: the main menu's greyed "Resume round" with its reason, the round's options name the scoring
//   system chosen, "Tee off" waits for a ticked hole and says so; a two-player round's second turn, the
//   settings page over the round, the score card, the green view and the top view, a concession's turn
//   change, the hole's end; then the closest-to-the-pin contest: its options, the sign-in, the first result
//   and the second shot, each with the shot-data panel the game draws over its HUD; then a match decided
//   early, its question beside its final card, and the main menu after it, "Resume round" greyed with why;
// - the practice: the practice options, each practice area with its target view before and after a shot and
//   its view of the shot, the driving range's statistics page and the range in metres once the settings page
//   turned the unit (every value of it in metres), and the long drive after a shot.
// Each game runs at a window size of its own (1280 x 720 and 1024 x 768), unless ZEL_LAYOUT_E2E_WINDOW names
// one for both ("1920x1080"); with ZEL_LAYOUT_E2E_PICTURES naming a folder the photographs are copied there as
// "<screen>_<w>x<h>.png" (and only then is the course behind the screens drawn whole).
//
// The game writes the document it shows as it stands ("gui_SaveCurrent" typed into the console: the file
// "curr_gui.gui" with the frames' places, texts and what is shown and enabled); the test lays it out for the
// window and checks it with what the game draws outside the document pass: the minimap, the hole score's
// lines, the range's target view, and the documents it draws over the HUD (the settings page readied as the
// round readies it, the shot-data panel of the launch monitor in use with a shot's values). Every step waits
// for what it means: a state entered in the game log, a log line, a file the game writes, the saved document.
// The engine's headers come before the harness's: the X11 headers it brings define names they use.
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfSettingsPage.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/GolfHudShotData.h"
#include "game/screens/Settings.h"
#include "game/screens/SettingsPage.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"

#include "engine/core/Localization.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Renderer.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/LayoutRule.h"
#include "tests/support/UnitRule.h"

#include "tests/game/shell/ZELClubE2E.h"

#include <fstream>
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
    }

    // The game's window: the test's own size unless ZEL_LAYOUT_E2E_WINDOW names another.
    void StartGame(int w, int h, const std::string& settings, pid_t& program, std::string& window)
    {
        int askedW = w, askedH = h;
        if (const char* size = std::getenv("ZEL_LAYOUT_E2E_WINDOW"))
        {
            ASSERT_EQ(std::sscanf(size, "%dx%d", &askedW, &askedH), 2) << size;
        }
        const std::string attributes =
            "Window=\"0 0 " + std::to_string(askedW) + " " + std::to_string(askedH) + "\" " + settings;
        ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu(attributes, program, window));
        ASSERT_EQ(mWindowW, askedW);
        ASSERT_EQ(mWindowH, askedH);
        std::fprintf(stderr, "at %dx%d\n", mWindowW, mWindowH);
        // The rule judges the documents the game shows, never the course drawn behind them: unless pictures
        // are asked for, the game draws neither the terrain nor the trees (console settings a player has).
        // Two practice walks side by side on two cores took 221 and 225 s with them, 131 and 134 s without.
        if (!std::getenv("ZEL_LAYOUT_E2E_PICTURES"))
        {
            std::ofstream("e2e_layout.cfg") << "t_Render 0\nf_RenderBranches 0\nf_RenderFronds 0\nf_RenderCards 0\n";
            ASSERT_NO_FATAL_FAILURE(Console(window, "execfile e2e_layout.cfg"));
        }
    }

    void Click(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    // A command typed into the console, which is closed again before this returns.
    void Console(const std::string& window, const std::string& command)
    {
        ASSERT_TRUE(Focus(window));
        ASSERT_TRUE(SetConsole(window, true));
        Xdo({"type", command});
        Xdo({"key", "Return"});
        ASSERT_TRUE(SetConsole(window, false));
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

    // Asks for the shown document until `shows` holds for it; `between` acts before each ask. Without
    // `between` the console stays open from one ask to the next, so that a document is asked for in nearly
    // every frame, where opening and closing the console for each ask took longer. A screen that shows for a
    // few seconds is still missed when reading one document takes the test longer (the thread sanitizer's
    // test program on a busy machine): the walk holds such a screen until it has read it where the game lets
    // a player hold it (the contest's result, with the shot-data panel kept open).
    std::unique_ptr<guiprobe::LaidOutGui> SavedDocumentWhen(const std::string& window,
                                                            const std::function<bool(guiprobe::LaidOutGui&)>& shows,
                                                            std::chrono::seconds cap,
                                                            const std::function<void(guiprobe::LaidOutGui*)>& between)
    {
        std::unique_ptr<guiprobe::LaidOutGui> doc;
        const auto deadline = WaitDeadline(cap);
        if (!between)
        {
            if (!Focus(window) || !SetConsole(window, true))
                return nullptr;
            std::unique_ptr<guiprobe::LaidOutGui> found;
            while (!found && std::chrono::steady_clock::now() < deadline)
            {
                std::remove("curr_gui.gui");
                Xdo({"type", "gui_SaveCurrent 1"});
                Xdo({"key", "Return"});
                if (!WaitFor([&] { return ReadWholeFile("curr_gui.gui").find("</Gui>") != std::string::npos; },
                             120000ms))
                    break;
                doc = std::make_unique<guiprobe::LaidOutGui>("curr_gui.gui", mWindowW, mWindowH);
                if (doc->Loaded() && shows(*doc))
                    found = std::move(doc);
            }
            if (!SetConsole(window, false))
                return nullptr;
            return found;
        }
        while (std::chrono::steady_clock::now() < deadline)
        {
            between(doc.get());
            doc = SavedDocument(window);
            if (doc && shows(*doc))
                return doc;
        }
        return nullptr;
    }

    // One picture of the window as it is now (F11, and the file the game writes for it), copied to
    // ZEL_LAYOUT_E2E_PICTURES, for looking at; without that folder none is taken (the rule judges the saved
    // documents, which are kept when a check fails), so the suite's game stays short.
    PngInfo Photograph(const std::string& window, const std::string& name)
    {
        if (!std::getenv("ZEL_LAYOUT_E2E_PICTURES"))
            return PngInfo();
        const PngInfo png = ZELClubE2E::Photograph(window, name, 60000ms);
        EXPECT_TRUE(png.pixelsComplete) << "no picture of " << name;
        if (const char* folder = std::getenv("ZEL_LAYOUT_E2E_PICTURES"); folder && png.pixelsComplete)
            std::filesystem::copy_file(mRoot + "/" + name + ".png",
                                       std::string(folder) + "/" + name + "_" + std::to_string(mWindowW) + "x" +
                                           std::to_string(mWindowH) + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
        return png;
    }

    // Pictures until one shows the shot-data panel (its edge darker than the course just beside it) or a
    // minute has passed; the panel shows a few seconds after the result. The last picture is kept.
    void PhotographWithTheShotPanel(const std::string& window, const std::string& name)
    {
        if (!std::getenv("ZEL_LAYOUT_E2E_PICTURES"))
            return;
        guiprobe::LaidOutGui* panel = ShotDataPanel();
        Zek::CGuiFrame* frame = panel ? panel->Find("ShotInfoCenter") : nullptr;
        const layoutrule::Rect r = frame ? layoutrule::ScreenRect(frame) : layoutrule::Rect{};
        const int edge = std::max(4, mWindowH / 120);
        const auto brightness = [&](const PngInfo& png, int x0, int x1)
        {
            double sum = 0.0;
            int n = 0;
            const int y0 = mWindowH - (r.y + r.h) + r.h / 3, y1 = mWindowH - r.y - r.h / 3;
            for (int y = std::max(0, y0); y < std::min(png.height, y1); ++y)
                for (int x = std::max(0, x0); x < std::min(png.width, x1); ++x, ++n)
                    for (int c = 0; c < 3; ++c)
                        sum += png.pixels[(size_t(y) * png.width + x) * png.channels + c];
            return n > 0 ? sum / (3.0 * n) : 0.0;
        };
        const auto deadline = WaitDeadline(60s);
        do
        {
            const PngInfo png = Photograph(window, name);
            if (!png.pixelsComplete || !frame || r.x < 3 * edge)
                return;
            const double inside = brightness(png, r.x + edge / 2, r.x + edge);
            const double outside = brightness(png, r.x - 2 * edge, r.x - edge);
            if (inside < outside - 30.0)
                return;
        } while (std::chrono::steady_clock::now() < deadline);
    }

    // The shot-data panel the game draws over its HUD after a shot: the document of the launch monitor in
    // use, laid out for the window, with a shot's values written as the HUD writes them.
    guiprobe::LaidOutGui* ShotDataPanel()
    {
        if (mShotPanel)
            return mShotPanel.get();
        int kind = 0;
        const char* file = ShotData_GuiFile(mHardware, 4, kind);  // 4: the keyboard test mode's panel
        if (!file)
            return nullptr;
        mShotPanel = std::make_unique<guiprobe::LaidOutGui>(file, mWindowW, mWindowH);
        if (!mShotPanel->Loaded())
        {
            ADD_FAILURE() << "no shot-data panel " << file;
            mShotPanel.reset();
            return nullptr;
        }
        mShotPanel->Root()->SetFlag(Zek::GFF_DRAWS, false);
        CShotData shot;
        shot.valid = 1;
        shot.launch.ballSpeed = 67.0f;
        shot.launch.clubSpeed = 45.0f;
        shot.launch.launchAngle = 12.5f;
        shot.launch.azimuth = -2.5f;
        shot.launch.backSpin = 10500.0f;
        shot.launch.sideSpin = -2500.0f;
        gSettings.Hardware = mHardware;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
            {
                const std::string name = "C" + std::to_string(row) + std::to_string(column);
                Zek::CGuiFrame* cell = mShotPanel->Find(name.c_str());
                if (!cell)
                    continue;
                const ShotDataCellText text = ShotData_GetCellText(kind, row * 10 + column, mHardware, shot, 12.5f);
                cell->FindChild("Title", Zek::GUI_ANY)->SetText(text.title.GetBuffer());
                cell->FindChild("Value", Zek::GUI_ANY)
                    ->SetText(text.value.IsEmpty() ? "163.4 yd" : text.value.GetBuffer());
            }
        if (Zek::CGuiFrame* header = mShotPanel->Find("Header"); header && mHardware == 0)
            header->SetText("$$sd_header - $$c_KeyboardTestMode");
        return mShotPanel.get();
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
    // With the shot-data panel over the HUD, as after a shot.
    void CheckShownWithShotPanel(guiprobe::LaidOutGui& shown, const std::string& name,
                                 const std::function<void(layoutrule::Layout&)>& more = nullptr)
    {
        CheckShown(shown, name,
                   [&](layoutrule::Layout& layout)
                   {
                       if (more)
                           more(layout);
                       if (guiprobe::LaidOutGui* panel = ShotDataPanel())
                           layout.AddDocument(panel->Gui(), 3);
                   });
    }

    static std::string Text(guiprobe::LaidOutGui& doc, const char* frame)
    {
        Zek::CGuiFrame* f = doc.Find(frame);
        return f && f->GetText() ? f->GetText() : "";
    }
    static std::string ChildText(guiprobe::LaidOutGui& doc, const char* frame, const char* child)
    {
        Zek::CGuiFrame* f = doc.Find(frame);
        Zek::CGuiFrame* c = f ? f->FindChild(child, Zek::GUI_ANY) : nullptr;
        return c && c->GetText() ? c->GetText() : "";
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

    // "Settings" over the game, a tab of its page, one press on a frame of it and "Frame_Back", until the
    // settings file the page writes on its way out holds `want`. A press that steps a value on is given once a
    // visit, so that a lost press is given again; one taken whose "Frame_Back" was lost steps once more, and the
    // value, which wraps, comes round within the visits.
    void SetOverTheGame(const std::string& window, const char* tab, const char* frame, const std::string& want)
    {
        const std::string file = mUserFolder + "settings.xml";
        for (int attempt = 0; attempt < 6 && ReadWholeFile(file).find(want) == std::string::npos; ++attempt)
        {
            const std::string stamp = SettingsStamp();
            // Each press waits for a frame drawn after it (the saved document) before the next.
            for (const auto& [document, pressed] :
                 {std::pair{"game.gui", "Settings"}, std::pair{"settings.gui", tab}, std::pair{"settings.gui", frame}})
            {
                ClickFrame(window, document, pressed);
                ASSERT_TRUE(SavedDocument(window));
            }
            ClickFrame(window, "settings.gui", "Frame_Back");
            WaitFor([&] { return SettingsStamp() != stamp; }, 30000ms);
        }
        ASSERT_NE(ReadWholeFile(file).find(want), std::string::npos) << ReadWholeFile(file);
    }

    void ToMetres(const std::string& window)
    {
        SetOverTheGame(window, "CheckBoxGame", "CheckBoxMetric", "DistUnit=\"1\"");
    }

    // "Exit", then "Confirm_Ok" where the game asks (a game under way): back at the main menu. A game with
    // nothing to lose leaves without the question. "Confirm_Ok" is pressed only while the saved document
    // shows the question, so that no press reaches the main menu. A question asked is the one given (its key:
    // what it leaves), when one is given.
    void LeaveToTheMainMenu(const std::string& window, const char* question = nullptr, const char* picture = nullptr)
    {
        const int before = Entered("MainMenu");
        const int exiting = Entered("Exiting");
        const auto leaving = [&] { return Entered("MainMenu") > before || Entered("Exiting") > exiting; };
        bool left = false;
        for (int attempt = 0; attempt < 4 && !left; ++attempt)
        {
            auto asked = SavedDocumentWhen(
                window, [&](guiprobe::LaidOutGui& d) { return leaving() || Shown(d, "Frame_Confirm") == "shown"; },
                180s,
                [&](guiprobe::LaidOutGui* last)
                {
                    if (!leaving() && (!last || Shown(*last, "Frame_Confirm") != "shown"))
                        ClickFrame(window, "game.gui", "Exit");
                });
            ASSERT_TRUE(asked || leaving());
            if (asked && question && Shown(*asked, "Frame_Confirm") == "shown")
            {
                EXPECT_EQ(ChildText(*asked, "Frame_Confirm", "Text"), question);
                if (picture)
                    Photograph(window, picture);
            }
            if (!leaving())
                ClickFrame(window, "game.gui", "Confirm_Ok");
            left = WaitFor([&] { return Entered("MainMenu") > before; }, 60000ms);
        }
        ASSERT_TRUE(left) << GameLog() << Log();
    }

    // Where the range's view put its choice (window pixels from the top-left corner), logged after `from`.
    bool PlaceOf(const char* kind, int index, size_t from, int& x, int& y)
    {
        const std::string log = Log();
        const std::string mark = std::string("Range screen: ") + kind + " " + std::to_string(index) + " at ";
        const size_t at = log.rfind(mark);
        return at != std::string::npos && at >= from &&
               std::sscanf(log.c_str() + at + mark.size(), "%d %d", &x, &y) == 2;
    }
    bool Logged(const std::string& line, size_t from) { return Log().find(line, from) != std::string::npos; }

    // The range's target view as the range screen draws it over the document: the rectangle its last line
    // gives ("in x y w h", window pixels from the top-left corner); without one, in the middle, half the
    // window high and one and a half times as wide, a twentieth of its height above the middle.
    layoutrule::Rect TargetView()
    {
        const std::string log = Log();
        const size_t line = log.rfind("Range screen: target view");
        const size_t in = line == std::string::npos ? line : log.find(" in ", line);
        int x = 0, y = 0, w = 0, h = 0;
        if (in != std::string::npos && in < log.find('\n', line) &&
            std::sscanf(log.c_str() + in, " in %d %d %d %d", &x, &y, &w, &h) == 4)
            return layoutrule::Rect{x, mWindowH - y - h, w, h};
        const int side = mWindowH / 2;
        w = static_cast<int>(static_cast<float>(side) * 1.5f);
        const int topDown = (mWindowH - side) / 2 - side / 20;
        return layoutrule::Rect{(mWindowW - w) / 2, mWindowH - topDown - side, w, side};
    }

    // Clicks the child of a frame's child (the hole choice's rows each hold a "Check").
    void ClickChild(const std::string& window, const char* document, const char* frame, const std::string& row,
                    const char* child)
    {
        guiprobe::LaidOutGui gui(kGuis + document, mWindowW, mWindowH);
        Zek::CGuiFrame* parent = gui.Loaded() ? gui.Find(frame) : nullptr;
        Zek::CGuiFrame* r = parent ? parent->FindChild(row.c_str(), Zek::GUI_ANY) : nullptr;
        Zek::CGuiFrame* target = r ? r->FindChild(child, Zek::GUI_ANY) : nullptr;
        ASSERT_TRUE(target) << document << " " << frame << "/" << row << "/" << child;
        const layoutrule::Rect rect = layoutrule::ScreenRect(target);
        Click(window, rect.x + rect.w / 2, mWindowH - (rect.y + rect.h / 2));
    }

    // The main menu with "Resume round" greyed and the line under it giving the reason: photographed and held
    // to the rule.
    void ExpectResumeGreyedFor(const std::string& window, const std::string& why, const std::string& name)
    {
        auto menu = SavedDocumentWhen(
            window,
            [&](guiprobe::LaidOutGui& d) { return d.Find("Frame_Resume") && Shown(d, "ResumeNote") == "shown"; }, 180s,
            nullptr);
        ASSERT_TRUE(menu) << Log();
        EXPECT_FALSE(menu->Find("Frame_Resume")->HasFlag(Zek::GFF_ENABLED));
        EXPECT_EQ(Text(*menu, "ResumeNoteText"), why);
        EXPECT_FALSE(English(Text(*menu, "ResumeNoteText")).empty());
        Photograph(window, name);
        CheckShown(*menu, name);
    }

    static inline bool sReady = false;
    // The harness starts the game with the test provider ("-pc"): it plays as the keyboard test mode, with its
    // controls (the meter, the widest) and its shot-data panel.
    const int mHardware = HARDWARE_PC;
    std::unique_ptr<guiprobe::LaidOutGui> mShotPanel;
};

TEST_F(LayoutE2E, ThroughTheMenusARoundAndAContestEveryScreenKeepsItsFramesApart)
{
    pid_t program = 0;
    std::string window;
    // The shot-data panel shows five seconds after a shot: a round moves on by itself after it.
    ASSERT_NO_FATAL_FAILURE(StartGame(1280, 720, "ShowShotData=\"1\" ShowMinimap=\"1\"", program, window));
    // No round was saved yet: "Resume round" is greyed and the line under it says why.
    ASSERT_NO_FATAL_FAILURE(ExpectResumeGreyedFor(window, "$$mm_resume_none", "main_menu_no_saved_round"));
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
    CheckShown(*options, "options_scramble");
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
    CheckShown(*holes, "options_holes_none");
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
    ASSERT_NO_FATAL_FAILURE(Console(window, "shot_simulate 1"));
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(saved).find("shots=\"1\"") != std::string::npos; }, 360000ms))
        << ReadWholeFile(saved);
    auto turn = SavedDocumentWhen(
        window,
        [&](guiprobe::LaidOutGui& d)
        { return Shown(d, "CurrentPlayer2") == "shown" && !Text(d, "CurrentPlayer2").empty() && Usable(d, "Concede"); },
        360s, [&](guiprobe::LaidOutGui*) { Click(window, middleX, middleY); });
    ASSERT_TRUE(turn) << Log();
    Photograph(window, "second_turn");
    CheckShown(*turn, "second_turn");
    Stage("the second turn is checked");

    // "Settings" opens the page over the round. The document saved meanwhile is the round's (the page
    // has its own); the page's "Frame_Back" then saves the settings, which shows the page was open when the
    // picture was taken between the two clicks. The test's copy of the page is readied as the round's is.
    guiprobe::LaidOutGui settings(kGuis + "settings.gui", mWindowW, mWindowH);
    ASSERT_TRUE(settings.Loaded());
    GameMode = GAMEMODE_COURSE;
    gForceTestProvider = true;
    gSettings.Hardware = mHardware;
    ClubTable_Build(gClubBags);
    GolfSettingsPage_PrepareForRound(settings.Gui());
    SettingsPage_Init(&settings.Gui());
    for (const char* hidden : {"ButtonBFCalibrate", "ButtonBFBrightness"})
        settings.Find(hidden)->SetVisible(false);
    settings.Find("LinkText")->SetVisible(true);
    gForceTestProvider = false;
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
    // From here on the shot-data panel stays until it is closed, and with it the contest's result: a shown
    // result lasts seven seconds, and reading one saved document took the thread sanitizer's test program on
    // a busy machine longer. The round plays no more shots.
    ASSERT_NO_FATAL_FAILURE(SetOverTheGame(window, "CheckBoxShotData", "ShotDataNext", "ShowShotData=\"2\""));
    ASSERT_NO_FATAL_FAILURE(SetOverTheGame(window, "CheckBoxShotData", "ShotDataNext", "ShowShotData=\"3\""));

    // "Scorecard" opens the card over the turn; a second press closes it.
    auto card = SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Shown(d, "FullScoreCard") == "shown"; }, 180s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (!last || Usable(*last, "Scorecard"))
                ClickFrame(window, "game.gui", "Scorecard");
        });
    ASSERT_TRUE(card) << Log();
    Photograph(window, "scorecard");
    CheckShown(*card, "scorecard", [&](layoutrule::Layout& layout) { layout.AddPage(card->Find("FullScoreCard"), 1); });
    ASSERT_TRUE(SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Shown(d, "FullScoreCard") == "hidden" && Usable(d, "Concede"); },
        180s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (!last || Shown(*last, "FullScoreCard") == "shown")
                ClickFrame(window, "game.gui", "Scorecard");
        }));
    Stage("the score card is checked");

    // The green view: the map frames the green around the pin.
    auto green = SavedDocumentWhen(
        window,
        [&](guiprobe::LaidOutGui& d)
        { return d.Find("CheckBoxGreenView") && d.Find("CheckBoxGreenView")->IsChecked() && Usable(d, "Concede"); },
        180s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (!last || !last->Find("CheckBoxGreenView")->IsChecked())
                ClickFrame(window, "game.gui", "CheckBoxGreenView");
        });
    ASSERT_TRUE(green) << Log();
    Photograph(window, "green_view");
    CheckShown(*green, "green_view");
    Stage("the green view is checked");

    // The top view: the camera rises over the ball, and the turn takes no concession meanwhile; a second
    // press brings the camera down again.
    auto top = SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Shown(d, "TopView") == "shown" && !Usable(d, "Concede"); }, 180s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (!last || Usable(*last, "Concede"))
                ClickFrame(window, "game.gui", "TopView");
        });
    ASSERT_TRUE(top) << Log();
    // The camera rises over a second or two of the game's time: the view is taken once more after that.
    top = SavedDocument(window);
    ASSERT_TRUE(top);
    Photograph(window, "top_view");
    CheckShown(*top, "top_view");
    ASSERT_TRUE(SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Usable(d, "Concede"); }, 180s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (!last || !Usable(*last, "Concede"))
                ClickFrame(window, "game.gui", "TopView");
        }));
    Stage("the top view is checked");

    // A concession hands the turn on: from the frame the next player is named, his panels are his turn's (no
    // shot of the other player's in the side panel, nothing to aim with before his turn is set up), and the
    // screen keeps its frames apart.
    const std::string conceding = Text(*turn, "CurrentPlayer");
    ASSERT_TRUE(SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Shown(d, "Frame_Confirm") == "shown"; }, 180s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (!last || Usable(*last, "Concede"))
                ClickFrame(window, "game.gui", "Concede");
        }))
        << Log();
    ClickFrame(window, "game.gui", "Confirm_Ok");
    auto handedOn = SavedDocumentWhen(
        window,
        [&](guiprobe::LaidOutGui& d)
        { return !Text(d, "CurrentPlayer").empty() && Text(d, "CurrentPlayer") != conceding; },
        180s, nullptr);
    ASSERT_TRUE(handedOn) << Log();
    EXPECT_EQ(English(Text(*handedOn, "CurrentHole")).rfind("Hole 1,", 0), 0u) << "the same hole";
    EXPECT_EQ(Text(*handedOn, "BallSpeed"), "-") << "the other player's shot is not this turn's";
    EXPECT_EQ(Shown(*handedOn, "Frame_Confirm"), "hidden");
    Photograph(window, "concession_turn_change");
    CheckShown(*handedOn, "concession_turn_change");
    Stage("the concession's turn change is checked");

    // The other player gives the hole up too ("Concede", then "Confirm_Ok"): the hole's score table shows for
    // five seconds (the game's waits count the wall's time, however few frames) from the moment the next hole
    // is named.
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

    ASSERT_NO_FATAL_FAILURE(LeaveToTheMainMenu(window, "$$c_ConfirmExit", "round_leave"));
    Stage("the round is left");

    // The closest-to-the-pin contest on the first par-3 hole's back tee (the row the template stands in).
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CTP", "OptionsCTP")) << GameLog() << Log();
    auto contestOptions =
        clickUntil("options_ctp.gui", "CheckBack", [&](guiprobe::LaidOutGui& d) { return Usable(d, "Frame_Play"); });
    ASSERT_TRUE(contestOptions) << GameLog();
    Photograph(window, "options_ctp");
    CheckShown(*contestOptions, "options_ctp");
    const int games = Entered("Game");
    ASSERT_TRUE(ClickUntilEntered(window, "options_ctp.gui", "Frame_Play", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > games; }, 360000ms)) << GameLog() << Log();
    Stage("the contest is loaded");

    // The sign-in opens once the tee is in; a name typed and "Play" start the contest.
    auto signIn = SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Shown(d, "Frame_SignIn") == "shown"; }, 600s, nullptr);
    ASSERT_TRUE(signIn) << Log();
    Photograph(window, "ctp_sign_in");
    CheckShown(*signIn, "ctp_sign_in");
    ASSERT_TRUE(SavedDocumentWhen(
        window,
        [&](guiprobe::LaidOutGui& d)
        { return Shown(d, "Frame_SignIn") == "hidden" && Shown(d, "FramePlayer") == "shown"; },
        180s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (last && Shown(*last, "Frame_SignIn") != "shown")
                return;
            // The console's key, pressed to save the document, also reached the name box (a key left of 1).
            ClickFrame(window, "game.gui", "EditBox");
            for (int i = 0; i < 12; ++i)
                Xdo({"key", "BackSpace"});
            Xdo({"type", "Alice"});
            ClickFrame(window, "game.gui", "Button_SignIn");
        }))
        << Log();
    Stage("the player has signed in");

    // A shot awaited shows the club; its result shows in the middle in feet and inches, and the shot's
    // values in the shot-data panel over the HUD, until the panel's "CloseShotdata" closes both. The
    // contest's panel counts the shots from the start ("Shots: 0 of 3") and counts each once it has been
    // reviewed. The panel held open lies where the console opens: the harness judges the console beside it.
    {
        guiprobe::LaidOutGui* panel = ShotDataPanel();
        Zek::CGuiFrame* frame = panel ? panel->Find("ShotInfoCenter") : nullptr;
        ASSERT_TRUE(frame);
        const layoutrule::Rect r = layoutrule::ScreenRect(frame);
        LeaveOutOfTheConsoleArea(r.x, mWindowH - (r.y + r.h), r.w, r.h);
    }
    const auto resultShown = [&](guiprobe::LaidOutGui& d)
    { return Shown(d, "TextMessage") == "shown" && Text(d, "TextMessage").find(" ft ") != std::string::npos; };
    const auto playShot = [&](const std::string& counted, const std::string& name)
    {
        ASSERT_TRUE(SavedDocumentWhen(
            window,
            [&](guiprobe::LaidOutGui& d)
            { return Shown(d, "FrameSelClub") == "shown" && ChildText(d, "CTP_Shots", "First") == counted; },
            360s,
            [&](guiprobe::LaidOutGui* last)
            {
                int x = 0, y = 0;
                if (last && resultShown(*last) && ShotDataPanel() && ShotDataPanel()->Centre("CloseShotdata", x, y))
                    Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
            }))
            << Log();
        ASSERT_NO_FATAL_FAILURE(Console(window, "shot_simulate 1"));
        auto result = SavedDocumentWhen(window, resultShown, 360s, nullptr);
        ASSERT_TRUE(result) << Log();
        PhotographWithTheShotPanel(window, name);
        // The player's panel gives the distance to the pin as the result does, with its label, and the flag's
        // panel under it the same.
        EXPECT_EQ(Text(*result, "LengthInfo"), "$$ToPin: " + Text(*result, "TextMessage"));
        EXPECT_EQ(ChildText(*result, "FlagInfo", "ToFlag"), Text(*result, "TextMessage"));
        CheckShownWithShotPanel(*result, name);
    };
    ASSERT_NO_FATAL_FAILURE(playShot("Shots: 0 of 3", "ctp_first_result"));
    Stage("the first result is checked");
    ASSERT_NO_FATAL_FAILURE(playShot("Shots: 1 of 3", "ctp_second_shot"));
    Stage("the second shot is checked");

    ASSERT_NO_FATAL_FAILURE(LeaveToTheMainMenu(window, "$$c_ConfirmExitContest", "ctp_leave"));
    Stage("the contest is left");

    // A match of the first three holes, the first two given up by the same player (who tees off first, and on
    // the second hole after the other's test shot): two holes down with one to play, the match is decided, and
    // the question whether to play the hole left stands beside the final card (the card's holes not played
    // read "-", as those left out of the round do).
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
    ASSERT_TRUE(clickUntil("options.gui", "CheckBoxMatch",
                           [&](guiprobe::LaidOutGui& d) { return Text(d, "GameTypeText") == "$$c_scoring_sys_match"; }))
        << GameLog();
    ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
    ASSERT_TRUE(clickUntil("options_holes.gui", "Clear",
                           [&](guiprobe::LaidOutGui& d) { return Text(d, "Subtitle") == "$$holes_none"; }))
        << GameLog();
    for (int hole = 1; hole <= 3; ++hole)
    {
        const std::string row = "H" + std::to_string(hole);
        ASSERT_TRUE(SavedDocumentWhen(
            window,
            [&](guiprobe::LaidOutGui& d)
            {
                Zek::CGuiFrame* nine = d.Find("HolesFront9");
                Zek::CGuiFrame* r = nine ? nine->FindChild(row.c_str(), Zek::GUI_ANY) : nullptr;
                Zek::CGuiFrame* check = r ? r->FindChild("Check", Zek::GUI_ANY) : nullptr;
                return check && check->IsChecked();
            },
            180s, [&](guiprobe::LaidOutGui*) { ClickChild(window, "options_holes.gui", "HolesFront9", row, "Check"); }))
            << "hole " << hole;
    }
    const int rounds = Entered("Game");
    ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > rounds; }, 360000ms)) << GameLog() << Log();
    Stage("the match has started");
    // The shot's review ends at once from here (the walk set the panel to stay until closed).
    ASSERT_TRUE(SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Usable(d, "Concede"); }, 600s,
        [&](guiprobe::LaidOutGui*) { Click(window, middleX, middleY); }))
        << Log();
    ASSERT_NO_FATAL_FAILURE(SetOverTheGame(window, "CheckBoxShotData", "ShotDataNext", "ShowShotData=\"0\""));
    std::string loser, shotFor;
    auto decided = SavedDocumentWhen(
        window,
        [&](guiprobe::LaidOutGui& d) {
            return Shown(d, "Frame_Confirm") == "shown" &&
                   ChildText(d, "Frame_Confirm", "Text") == "$$c_Playrestofholes";
        },
        900s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (last && Shown(*last, "Frame_Confirm") == "shown")
                ClickFrame(window, "game.gui", "Confirm_Ok");
            else if (last && Usable(*last, "Concede"))
            {
                const std::string who = Text(*last, "CurrentPlayer");
                if (loser.empty())
                    loser = who;
                if (who == loser)
                    ClickFrame(window, "game.gui", "Concede");
                else if (shotFor != who + Text(*last, "CurrentHole"))
                {
                    shotFor = who + Text(*last, "CurrentHole");
                    Console(window, "shot_simulate 1");
                }
            }
            else if (last)
                Click(window, middleX, middleY);  // skips a fly-over
        });
    ASSERT_TRUE(decided) << Log();
    Photograph(window, "match_decided");
    {
        Zek::CGuiFrame* card = decided->Find("FullScoreCard");
        Zek::CGuiFrame* dialog = decided->Find("Frame_Confirm");
        ASSERT_TRUE(card && dialog);
        EXPECT_EQ(Shown(*decided, "FullScoreCard"), "shown") << "the final card beside the question";
        EXPECT_EQ(English(ChildText(*decided, "Frame_Confirm", "Text")).back(), '?');
        EXPECT_FALSE(layoutrule::ScreenRect(card).Overlaps(layoutrule::ScreenRect(dialog)))
            << "the question over the card";
        // The players' rows: the two holes played hold their strokes, every other hole the one look of a hole
        // not played.
        Zek::CGuiFrame* holder = decided->Find("ScorecardHolder");
        ASSERT_TRUE(holder);
        const int rows = holder->GetChildCount();
        ASSERT_GE(rows, 6);
        for (int r = rows - 2; r < rows; ++r)
        {
            Zek::CGuiFrame* mid = holder->GetChild(r)->FindChild("Mid", Zek::GUI_ANY);
            ASSERT_TRUE(mid);
            for (int h = 0; h < mid->GetChildCount(); ++h)
            {
                Zek::CGuiFrame* cell = mid->GetChild(h);
                const std::string value = cell->FindChild("Text", Zek::GUI_ANY)->GetText();
                EXPECT_TRUE(guiprobe::LaidOutGui::Shown(cell)) << "row " << r << " hole " << h + 1;
                EXPECT_EQ(value == "-", h >= 2) << "row " << r << " hole " << h + 1 << ": '" << value << "'";
            }
        }
        CheckShown(*decided, "match_decided",
                   [&](layoutrule::Layout& layout)
                   {
                       layout.AddPage(card, 1);
                       layout.AddPage(dialog, 2);
                   });
    }
    Stage("the decided match is checked");

    // Not going on: the round is over and saved as over; "Exit" leaves without a question, and the main menu's
    // "Resume round" is greyed with the line that says why. The question stands where the game moved it, beside
    // the card: its button is pressed where the shown document has it.
    const auto cancel = [&](guiprobe::LaidOutGui& shown)
    {
        int x = 0, y = 0;
        if (shown.Centre("Confirm_Cancel", x, y))
            Click(window, x, y);
    };
    cancel(*decided);
    ASSERT_TRUE(SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return Shown(d, "Frame_Confirm") == "hidden"; }, 180s,
        [&](guiprobe::LaidOutGui* last)
        {
            if (last && Shown(*last, "Frame_Confirm") == "shown")
                cancel(*last);
        }));
    ASSERT_NO_FATAL_FAILURE(LeaveToTheMainMenu(window));
    ASSERT_NO_FATAL_FAILURE(ExpectResumeGreyedFor(window, "$$mm_resume_over", "main_menu_round_over"));
    Stage("the greyed resume is checked");
    CloseAndExit(window, program);
}

// The practice areas one after another from the practice options, each as a player meets it: its target view
// (opened by the area, or by "FrameSelTarget" on the driving range), a choice picked in it, the view of the
// shot, a test shot with its values, the target view again; the driving range's statistics page; then the
// long drive after a shot.
TEST_F(LayoutE2E, ThePracticeAreasAndTheLongDriveKeepTheirFramesApart)
{
    pid_t program = 0;
    std::string window;
    // The shot-data panel is shown after a shot (five seconds) only for the pictures: the checks add it as the
    // game draws it, and without it every shot's review ends at once.
    const bool pictures = std::getenv("ZEL_LAYOUT_E2E_PICTURES") != nullptr;
    ASSERT_NO_FATAL_FAILURE(
        StartGame(1024, 768, pictures ? "ShowShotData=\"1\"" : "ShowShotData=\"0\"", program, window));

    struct Area
    {
        const char* button;
        const char* name;
    };
    const Area areas[] = {{"Frame_Range", "driving_range"},
                          {"Frame_Range2", "practice_ground"},
                          {"Frame_Chip", "chipping"},
                          {"Frame_Putting", "putting"},
                          {"Frame_DynChip", "short_game"}};
    // The target view the range screen draws over the HUD: in its frame at the bottom-right corner on the
    // driving range; over the middle of the window on a range of holes. There the view's frame, which draws
    // nothing and takes the presses on the view, reaches over four fifths of the window from that corner (as
    // the range screen lays it out), beyond the view: what lies there is the HUD's, whose buttons come after
    // the frame and take their own presses first. The view stands for its frame then, as a panel: it may
    // lie over none of the HUD's texts and buttons (it would cover them, or they would show through it).
    const auto checkTargetView = [&](guiprobe::LaidOutGui& doc, const std::string& name)
    {
        Zek::CGuiFrame* frame = doc.Find("ShotviewFrame");
        ASSERT_TRUE(frame);
        const bool wide = layoutrule::ScreenRect(frame).w > mWindowW / 2;
        if (wide)
            frame->SetVisible(false);
        CheckShown(doc, name,
                   [&](layoutrule::Layout& layout)
                   {
                       if (wide)
                           layout.AddPanelPiece("target view", TargetView(), 2);
                   });
    };
    for (const Area& area : areas)
    {
        SCOPED_TRACE(area.name);
        const std::string name = area.name;
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Range", "OptionsPractice")) << GameLog() << Log();
        if (area.button == areas[0].button)
        {
            auto practice = SavedDocumentWhen(
                window, [&](guiprobe::LaidOutGui& d) { return d.Find("Frame_Range") != nullptr; }, 180s, nullptr);
            ASSERT_TRUE(practice);
            Photograph(window, "options_practice");
            CheckShown(*practice, "options_practice");
        }
        const size_t from = Log().size();
        const int games = Entered("Game");
        ASSERT_TRUE(ClickUntilEntered(window, "options_practice.gui", area.button, "Loading")) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > games; }, 360000ms)) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Logged("Range screen: ", from); }, 360000ms)) << Log();
        Stage((name + ": in view").c_str());

        // The target view: the area's own at its start, else the one "FrameSelTarget" opens.
        size_t viewFrom = Log().rfind("Range screen: target view");
        if (viewFrom == std::string::npos || viewFrom < from)
        {
            viewFrom = Log().size();
            ASSERT_TRUE(SavedDocumentWhen(
                window, [&](guiprobe::LaidOutGui&) { return Logged("Range screen: target view", viewFrom); }, 180s,
                [&](guiprobe::LaidOutGui*) { ClickFrame(window, "game.gui", "FrameSelTarget"); }))
                << Log();
            viewFrom = Log().rfind("Range screen: target view");
        }
        auto before = SavedDocument(window);
        ASSERT_TRUE(before);
        Photograph(window, name + "_targets");
        checkTargetView(*before, name + "_targets");

        // A tee first where the view offers tees, then a target: the view gives way to the view of the shot.
        int x = 0, y = 0;
        if (PlaceOf("tee", 0, viewFrom, x, y))
        {
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    Click(window, x, y);
                    return WaitFor([&] { return PlaceOf("target", 0, viewFrom, x, y); }, 10000ms);
                },
                120000ms))
                << Log();
        }
        ASSERT_TRUE(PlaceOf("target", 0, viewFrom, x, y)) << Log();
        ASSERT_TRUE(WaitFor(
            [&]
            {
                Click(window, x, y);
                return WaitFor([&] { return Logged("Range screen: shot view", viewFrom); }, 10000ms);
            },
            120000ms))
            << Log();
        // The view of the shot is checked after the shot, with the shot's values over it.
        Photograph(window, name + "_shot_view");

        // A test shot: the range writes its line once the shot's review has ended (the putting green writes
        // none); the shot list, empty in the area's new document, names it as its review begins, which the
        // pictures wait for, to show the shot's values. The values are checked over the HUD.
        const int lines = RangeShotLines();
        ASSERT_NO_FATAL_FAILURE(Console(window, "shot_simulate 1"));
        if (!pictures && area.button != std::string("Frame_Putting"))
        {
            ASSERT_TRUE(WaitFor([&] { return RangeShotLines() > lines; }, 360000ms)) << Log();
        }
        auto shot = SavedDocumentWhen(
            window, [&](guiprobe::LaidOutGui& d) { return !ChildText(d, "FrameShotList", "Text0").empty(); }, 360s,
            nullptr);
        ASSERT_TRUE(shot) << Log();
        Stage((name + ": shot").c_str());
        PhotographWithTheShotPanel(window, name + "_shot");
        CheckShownWithShotPanel(*shot, name + "_shot");

        if (area.button == areas[0].button)
        {
            // The statistics page lists the shot over the range; "CloseStats" closes it.
            auto stats = SavedDocumentWhen(
                window, [&](guiprobe::LaidOutGui& d) { return Shown(d, "StatsPage") == "shown"; }, 180s,
                [&](guiprobe::LaidOutGui* last)
                {
                    if (!last || Usable(*last, "ShowStats"))
                        ClickFrame(window, "game.gui", "ShowStats");
                });
            ASSERT_TRUE(stats) << Log();
            Photograph(window, "statistics_page");
            CheckShown(*stats, "statistics_page",
                       [&](layoutrule::Layout& layout) { layout.AddPage(stats->Find("StatsPage"), 1); });
            ASSERT_TRUE(SavedDocumentWhen(
                window, [&](guiprobe::LaidOutGui& d) { return Shown(d, "StatsPage") == "hidden"; }, 180s,
                [&](guiprobe::LaidOutGui*) { ClickFrame(window, "game.gui", "CloseStats"); }));

            // The settings page over the range turns the distances to metres: from the next frame every value
            // of the range reads in them (its target, its rings and average, the last shot's lengths, the
            // slope), not once a flag is picked; the areas after it play in metres.
            ASSERT_NO_FATAL_FAILURE(ToMetres(window));
            auto metres = SavedDocumentWhen(
                window,
                [&](guiprobe::LaidOutGui& d)
                {
                    const std::string target = ChildText(d, "RangeCircleStats", "ToFlag");
                    return target.size() > 2 && target.compare(target.size() - 2, 2, " m") == 0;
                },
                180s, nullptr);
            ASSERT_TRUE(metres) << Log();
            Photograph(window, "driving_range_metres");
            CheckShown(*metres, "driving_range_metres");
            unitrule::ExpectThePlayersUnit({&metres->Gui()}, true, "the driving range in metres");
        }

        // The target view again after the shot.
        const size_t again = Log().size();
        ASSERT_TRUE(SavedDocumentWhen(
            window, [&](guiprobe::LaidOutGui&) { return Logged("Range screen: target view", again); }, 180s,
            [&](guiprobe::LaidOutGui*) { ClickFrame(window, "game.gui", "FrameSelTarget"); }))
            << Log();
        auto after = SavedDocument(window);
        ASSERT_TRUE(after);
        Photograph(window, name + "_targets_after_shot");
        checkTargetView(*after, name + "_targets_after_shot");
        Stage(area.name);

        // Leaving asks about the practice the player is in, not a round.
        const std::string leave = name + "_leave";
        ASSERT_NO_FATAL_FAILURE(LeaveToTheMainMenu(
            window, area.button == areas[0].button ? "$$c_ConfirmExitRange" : "$$c_ConfirmExitPractice",
            leave.c_str()));
    }

    // The long drive after a shot: the shot is written to the range's shot file once it has landed.
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_LD", "Longdrive")) << GameLog() << Log();
    const size_t from = Log().size();
    ASSERT_TRUE(WaitFor([&] { return Logged("Range screen: shot view", from); }, 360000ms)) << Log();
    // The game's document starts with an empty shot list: its first line names the shot as its review begins;
    // the range's line is written when the review has ended.
    const int lines = RangeShotLines();
    ASSERT_NO_FATAL_FAILURE(Console(window, "shot_simulate 1"));
    if (!pictures)
    {
        ASSERT_TRUE(WaitFor([&] { return RangeShotLines() > lines; }, 360000ms)) << Log();
    }
    auto drive = SavedDocumentWhen(
        window, [&](guiprobe::LaidOutGui& d) { return !ChildText(d, "FrameShotList", "Text0").empty(); }, 360s,
        nullptr);
    ASSERT_TRUE(drive) << Log();
    PhotographWithTheShotPanel(window, "long_drive");
    CheckShownWithShotPanel(*drive, "long_drive");
    Stage("the long drive is checked");

    CloseAndExit(window, program);
}

}  // namespace
