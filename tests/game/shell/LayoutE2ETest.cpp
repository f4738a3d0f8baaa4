// The running game's screens at 1280 x 720, each photographed and checked by the layout rule on the frames
// it shows: a two-player round's second turn, the hole's end, the settings page over the round, and the
// long drive after a shot. The game writes the document it shows as it stands ("gui_SaveCurrent" from the
// console: "curr_gui.gui"), with the frames' places, texts and what is shown; the test lays it out for the
// window and applies the rule:
// - no two shown frames that hold text or take clicks overlap, unless the later one lies on an opaque frame
//   drawn over the other (a page);
// - nothing shown lies outside the window.
// What the HUD draws outside the document pass (the minimap, the hole score's lines) stands in as rectangles
// where the HUD places them.
#include "tests/game/shell/ZELClubE2E.h"

#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfSettingsPage.h"

#include <gtest/gtest-spi.h>

#include <memory>
#include <sstream>

namespace
{

// A rectangle in window pixels, y up from the bottom as the GUI lays frames out.
struct Box
{
    int x = 0, y = 0, w = 0, h = 0;
    bool Overlaps(const Box& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
    bool Contains(const Box& o) const { return x <= o.x && y <= o.y && o.x + o.w <= x + w && o.y + o.h <= y + h; }
    Box Meet(const Box& o) const
    {
        const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const int x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
        return Box{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    std::string Describe() const
    {
        std::ostringstream s;
        s << x << "," << y << " " << w << "x" << h;
        return s.str();
    }
};

Box BoxOf(Zek::CGuiFrame* f)
{
    Zek::Vector2i pos, size;
    f->GetScreenRect(pos, size);
    return Box{pos.x, pos.y, size.x, size.y};
}

bool IsAncestor(const Zek::CGuiFrame* a, const Zek::CGuiFrame* b)
{
    for (const Zek::CGuiFrame* p = b ? b->GetParent() : nullptr; p; p = p->GetParent())
        if (p == a)
            return true;
    return false;
}

// The frames of the shown documents in drawing order (document after document, each in tree order), and the
// pieces the HUD draws over them.
class ShownScreen
{
public:
    ShownScreen(int w, int h) : mW(w), mH(h) {}

    void AddDocument(Zek::CGuiFrame* root)
    {
        ++mLayer;
        Walk(root, root);
    }
    void AddPiece(const std::string& name, const Box& box)
    {
        mItems.push_back(Item{name, box, nullptr, mLayer + 1, 0});
    }
    int Items() const { return static_cast<int>(mItems.size()); }

    // The rule; the failures name the screen.
    void Check(const std::string& screen) const
    {
        SCOPED_TRACE(screen);
        const Box window{0, 0, mW, mH};
        for (const Shown& s : mShown)
        {
            const std::string name = s.frame->GetName().GetBuffer();
            // The pictures behind the menus are cut to the window's aspect by their own rule.
            if (name.rfind("f43_Background", 0) == 0)
                continue;
            if (s.frame->HasFlag(Zek::GFF_DRAWS) || s.frame->HasFlag(Zek::GFF_INTERACTIVE))
            {
                EXPECT_TRUE(window.Contains(BoxOf(s.frame))) << name << " at " << BoxOf(s.frame).Describe();
            }
        }
        for (const Item& item : mItems)
            if (!item.frame)
            {
                EXPECT_TRUE(window.Contains(item.box)) << item.name << " at " << item.box.Describe();
            }
        for (size_t i = 0; i < mItems.size(); ++i)
            for (size_t j = i + 1; j < mItems.size(); ++j)
            {
                const Item& a = mItems[i];
                const Item& b = mItems[j];
                if (!a.box.Overlaps(b.box) || a.box.Meet(b.box).w == 0 || a.box.Meet(b.box).h == 0)
                    continue;
                if (a.frame && b.frame && (IsAncestor(a.frame, b.frame) || IsAncestor(b.frame, a.frame)))
                    continue;
                if (Covered(b, a) || Covered(a, b))
                    continue;
                ADD_FAILURE() << a.name << " (" << a.box.Describe() << ") and " << b.name << " ("
                              << b.box.Describe() << ") overlap";
            }
    }

private:
    struct Shown
    {
        Zek::CGuiFrame* frame;
        int layer, order;
    };
    struct Item
    {
        std::string name;
        Box box;
        Zek::CGuiFrame* frame;  // null for a piece the HUD draws itself
        int layer, order;
    };

    void Walk(Zek::CGuiFrame* f, Zek::CGuiFrame* root)
    {
        if (!f->IsVisible())
            return;
        const int order = static_cast<int>(mShown.size());
        mShown.push_back(Shown{f, mLayer, order});
        if (f != root)
        {
            const bool text = f->GetType() == Zek::GUI_TEXT && f->GetText() && *f->GetText();
            if (text || f->HasFlag(Zek::GFF_INTERACTIVE))
                mItems.push_back(Item{f->GetName().GetBuffer(), BoxOf(f), f, mLayer, order});
        }
        for (int i = 0; i < f->GetChildCount(); ++i)
            Walk(f->GetChild(i), root);
    }

    static bool Before(int layerA, int orderA, int layerB, int orderB)
    {
        return layerA < layerB || (layerA == layerB && orderA < orderB);
    }

    // Is `top` drawn over `under` on an opaque frame that hides `under` where the two meet? A piece the HUD
    // draws is not a page.
    bool Covered(const Item& top, const Item& under) const
    {
        if (!top.frame)
            return false;
        const Box meet = top.box.Meet(under.box);
        for (const Shown& s : mShown)
        {
            if (s.layer != top.layer || !s.frame->HasFlag(Zek::GFF_DRAWS) || s.frame->GetColor(1).a < 255)
                continue;
            if (under.frame && (s.frame == under.frame || IsAncestor(s.frame, under.frame)))
                continue;
            const bool holdsTop = s.frame == top.frame || IsAncestor(s.frame, top.frame) || s.order < top.order;
            if (holdsTop && Before(under.layer, under.order, s.layer, s.order) && BoxOf(s.frame).Contains(meet))
                return true;
        }
        return false;
    }

    int mW, mH;
    int mLayer = 0;
    std::vector<Shown> mShown;
    std::vector<Item> mItems;
};

class LayoutE2E : public ZELClubE2E
{
protected:
    void Click(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }

    bool ClickFrame(const std::string& window, const char* document, const char* frame)
    {
        guiprobe::LaidOutGui gui(std::string("content_parvane/guis/HV/") + document, mWindowW, mWindowH);
        int x = 0, y = 0;
        if (!gui.Loaded() || !gui.Centre(frame, x, y))
        {
            ADD_FAILURE() << document << " has no frame " << frame;
            return false;
        }
        Click(window, x, y);
        return true;
    }

    // A frame's rectangle in window pixels with the origin at the top left, as the pictures count them.
    static Box PictureBox(guiprobe::LaidOutGui& gui, const char* name)
    {
        Zek::CGuiFrame* f = gui.Find(name);
        if (!f)
            return Box{};
        const Box b = BoxOf(f);
        return Box{b.x, gui.Height() - (b.y + b.h), b.w, b.h};
    }

    static std::array<double, 3> MeanColour(const PngInfo& png, const Box& r)
    {
        std::array<double, 3> sum{255.0, 255.0, 255.0};
        const int dx = r.w / 8, dy = r.h / 8;
        const int x0 = std::max(0, r.x + dx), y0 = std::max(0, r.y + dy);
        const int x1 = std::min(png.width, r.x + r.w - dx), y1 = std::min(png.height, r.y + r.h - dy);
        if (!png.pixelsComplete || x1 <= x0 || y1 <= y0)
            return sum;
        sum = {0.0, 0.0, 0.0};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += png.pixels[(size_t(y) * png.width + x) * png.channels + c];
        for (double& v : sum)
            v /= double(x1 - x0) * double(y1 - y0);
        return sum;
    }

    static double Brightness(const PngInfo& png, const Box& r)
    {
        const int dx = r.w / 8, dy = r.h / 8;
        const int x0 = std::max(0, r.x + dx), y0 = std::max(0, r.y + dy);
        const int x1 = std::min(png.width, r.x + r.w - dx), y1 = std::min(png.height, r.y + r.h - dy);
        if (!png.pixelsComplete || x1 <= x0 || y1 <= y0)
            return 255.0;
        double sum = 0.0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += png.pixels[(size_t(y) * png.width + x) * png.channels + c];
        return sum / (3.0 * double(x1 - x0) * double(y1 - y0));
    }

    // Where the game writes the document it shows.
    std::string SavedDocumentPath() const
    {
        for (const std::string& path : {std::string("curr_gui.gui"), mUserFolder + "curr_gui.gui"})
            if (Exists(path))
                return path;
        return std::string();
    }

    // The game writes the document it shows on its next update; false when no whole file came.
    bool SaveShownDocument(const std::string& window)
    {
        std::remove("curr_gui.gui");
        std::remove((mUserFolder + "curr_gui.gui").c_str());
        if (!Focus(window) || !SetConsole(window, true))
            return false;
        Xdo({"type", "gui_SaveCurrent 1"});
        Xdo({"key", "Return"});
        const bool closed = SetConsole(window, false);
        const bool written = WaitFor(
            [&]
            {
                const std::string path = SavedDocumentPath();
                const std::string text = path.empty() ? std::string() : ReadWholeFile(path);
                return text.find("</Gui>") != std::string::npos;
            },
            120000ms);
        return closed && written;
    }

    // Photographs the screen as `name` (before the console opens over it) unless it was just photographed, asks the game for its document and checks the rule on it with what
    // the HUD draws over it; `more` adds the rest of the screen (the pieces, a page's document).
    void CheckScreen(const std::string& window, const std::string& name, bool photograph = true,
                     const std::function<void(guiprobe::LaidOutGui&, ShownScreen&)>& more = nullptr)
    {
        if (photograph)
            Screenshot(window, name);
        ASSERT_TRUE(SaveShownDocument(window)) << Log();
        const std::string kept = mRoot + "/" + name + ".gui";
        std::filesystem::copy_file(SavedDocumentPath(), kept, std::filesystem::copy_options::overwrite_existing);
        mDumps.push_back(name + ".gui");
        guiprobe::LaidOutGui shown(kept, mWindowW, mWindowH);
        ASSERT_TRUE(shown.Loaded()) << kept;
        ShownScreen screen(mWindowW, mWindowH);
        screen.AddDocument(shown.Root());
        // The minimap the HUD draws at the window's right edge, half as wide as its frame is high.
        if (Zek::CGuiFrame* map = shown.Find("MapFrame"); map && guiprobe::LaidOutGui::Shown(map))
        {
            const Box frame = BoxOf(map);
            screen.AddPiece("minimap", Box{mWindowW - frame.h / 2, frame.y, frame.h / 2, frame.h});
        }
        if (more)
            more(shown, screen);
        std::fprintf(stderr, "%s: %d frames and pieces that hold text or take clicks\n", name.c_str(), screen.Items());
        EXPECT_GT(screen.Items(), 3) << name;
        screen.Check(name + " at " + std::to_string(mWindowW) + "x" + std::to_string(mWindowH));
    }

    // Players who have holed out or given the hole up, as the round saved itself.
    int PlayersDone(const std::string& saved) const
    {
        const std::string text = ReadWholeFile(saved);
        int n = 0;
        for (size_t p = text.find("inhole=\"true\""); p != std::string::npos; p = text.find("inhole=\"true\"", p + 1))
            ++n;
        return n;
    }
};

TEST_F(LayoutE2E, TheSecondTurnTheHoleEndAndTheSettingsPageKeepTheirFramesApart)
{
    // No shot-data panel after a shot, so that the round moves on by itself.
    WriteSettings("Window=\"0 0 1280 720\" ShowShotData=\"0\" ShowMinimap=\"1\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ReadWindowSize()) << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 60000ms)) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "splash.gui", "Start", "MainMenu")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
    // Two players: each picture waits for a drawn frame, so the click has been taken before the next.
    ASSERT_TRUE(ClickFrame(window, "options.gui", "Frame_MorePlayers"));
    Screenshot(window, "layout_options_two_players");
    ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
    Stage("the menus led to the round");

    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    int middleX = mWindowW / 2, middleY = mWindowH * 11 / 20;
    int concedeX = 0, concedeY = 0, okX = 0, okY = 0;
    ASSERT_TRUE(game.Centre("Concede", concedeX, concedeY));
    ASSERT_TRUE(game.Centre("Confirm_Ok", okX, okY));
    const Box confirm = PictureBox(game, "Frame_Confirm");
    const std::string saved = mUserFolder + "lastgame.xml";
    ASSERT_FALSE(WaitForTheRoundToStart(saved, [&] { Click(window, middleX, middleY); }).empty()) << Log();
    ASSERT_NE(ReadWholeFile(saved).find("<p name=", ReadWholeFile(saved).find("<p name=") + 1), std::string::npos)
        << "two players: " << ReadWholeFile(saved);
    Stage("the round has started");

    // A player gives the hole up: "Concede" asks, "Confirm_Ok" answers; until `done` players are through.
    const auto concede = [&](int done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 360s;
        while (PlayersDone(saved) < done && std::chrono::steady_clock::now() < deadline)
        {
            Click(window, middleX, middleY);  // skips a fly-over
            ScreenshotUntil(
                window, "layout_concede_question", [&](const PngInfo& png) { return Brightness(png, confirm) < 70.0; },
                60s, [&] { Click(window, concedeX, concedeY); });
            Click(window, okX, okY);
            WaitFor([&] { return PlayersDone(saved) >= done; }, 20000ms);
        }
        return PlayersDone(saved) >= done;
    };

    // The first player's test shot: his ball lies on the course when the second player's turn comes, and
    // the other-player box tells where.
    ASSERT_TRUE(SetConsole(window, true));
    Xdo({"type", "shot_simulate 1"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(SetConsole(window, false));
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(saved).find("shots=\"1\"") != std::string::npos; }, 360000ms))
        << ReadWholeFile(saved);
    Stage("the first player's shot is saved");
    ASSERT_TRUE(WaitFor(
        [&]
        {
            Click(window, middleX, middleY);
            if (!SaveShownDocument(window))
                return false;
            guiprobe::LaidOutGui shown(SavedDocumentPath(), mWindowW, mWindowH);
            Zek::CGuiFrame* other = shown.Find("CurrentPlayer2");
            return other && guiprobe::LaidOutGui::Shown(other) && other->GetText() && *other->GetText();
        },
        360000ms))
        << Log();
    ASSERT_NO_FATAL_FAILURE(CheckScreen(window, "layout_second_turn"));
    Stage("the second turn is checked");

    // Both players give the hole up: the hole's score table, each player's line drawn by the HUD about the
    // table frame's place in the middle.
    const Box name = PictureBox(game, "HS_Name");
    const Box firstLine{name.x, name.y + name.h, name.w, name.h};
    const Box okButton = PictureBox(game, "Confirm_Ok");
    ASSERT_TRUE(concede(1)) << ReadWholeFile(saved);
    Stage("the second player gave the hole up");
    Click(window, middleX, middleY);
    ScreenshotUntil(
        window, "layout_concede_question", [&](const PngInfo& png) { return Brightness(png, confirm) < 70.0; }, 180s,
        [&] { Click(window, concedeX, concedeY); });
    // The question is gone (its blue button), the first line of the table is there.
    const PngInfo end = ScreenshotUntil(
        window, "layout_hole_end_table",
        [&](const PngInfo& png)
        {
            const std::array<double, 3> button = MeanColour(png, okButton);
            return button[2] < button[1] && Brightness(png, firstLine) < 70.0;
        },
        180s, [&] { Click(window, okX, okY); });
    ASSERT_LT(Brightness(end, firstLine), 70.0) << "the hole's score table";
    ASSERT_NO_FATAL_FAILURE(CheckScreen(window, "layout_hole_end", false,
                                        [&](guiprobe::LaidOutGui& shown, ShownScreen& screen)
                                        {
                                            Zek::CGuiFrame* hs = shown.Find("HoleScore");
                                            ASSERT_TRUE(hs);
                                            hs->SetVisible(true);
                                            const int nameH = BoxOf(shown.Find("HS_Name")).h;
                                            for (int i = 0; i < 2; ++i)
                                                for (const char* part : {"HS_Name", "HS_Result", "HS_Score"})
                                                {
                                                    Box r = BoxOf(shown.Find(part));
                                                    r.y -= nameH - (nameH + 2) * i;
                                                    screen.AddPiece(std::string(part) + " of player " +
                                                                        std::to_string(i + 1),
                                                                    r);
                                                }
                                            hs->SetVisible(false);
                                        }));
    Stage("the hole end is checked");

    // On the next tee "Settings" opens the page over the round: the round's document under it, the page's
    // own document (as the round readies it) over both.
    ASSERT_TRUE(WaitFor([&] { return ReadWholeFile(saved).find("s0=\"") != std::string::npos; }, 360000ms))
        << ReadWholeFile(saved);
    // The page's veil is opaque black over the round: the picture turns dark.
    const auto dark = [](const PngInfo& png)
    {
        const std::array<double, 3> mean = png.MeanOfRows(0, png.height);
        return (mean[0] + mean[1] + mean[2]) / 3.0 < 45.0;
    };
    PngInfo page;
    for (int attempt = 0; attempt < 6 && !(page.pixelsComplete && dark(page)); ++attempt)
    {
        Click(window, middleX, middleY);  // skips the next hole's fly-over
        ClickFrame(window, "game.gui", "Settings");
        page = ScreenshotUntil(window, "layout_settings_page", dark, 60s);
    }
    ASSERT_TRUE(page.pixelsComplete && dark(page)) << "the settings page";
    guiprobe::LaidOutGui settings("content_parvane/guis/HV/settings.gui", mWindowW, mWindowH);
    ASSERT_TRUE(settings.Loaded());
    ASSERT_NO_FATAL_FAILURE(CheckScreen(window, "layout_settings_page", false,
                                        [&](guiprobe::LaidOutGui&, ShownScreen& screen)
                                        {
                                            GameMode = GAMEMODE_COURSE;
                                            GolfSettingsPage_PrepareForRound(settings.Gui());
                                            screen.AddDocument(settings.Root());
                                        }));
    Stage("the settings page is checked");

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 30000ms), 0);
    mPrograms.clear();
}

TEST_F(LayoutE2E, TheLongDriveAfterAShotKeepsItsFramesApart)
{
    WriteSettings("Window=\"0 0 1280 720\" ShowShotData=\"0\" ShowMinimap=\"1\"");
    const pid_t program = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(ReadWindowSize()) << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 60000ms)) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "splash.gui", "Start", "MainMenu")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Frame_LD", "Longdrive")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Log().find("Range screen: shot view") != std::string::npos; }, 360000ms))
        << Log();
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(SetConsole(window, true));
    Xdo({"type", "shot_simulate 1"});
    Xdo({"key", "Return"});
    ASSERT_TRUE(SetConsole(window, false));
    // The shot is written to the range's shot file once it has landed.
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
    Stage("the shot has landed");
    ASSERT_NO_FATAL_FAILURE(CheckScreen(window, "layout_long_drive"));

    CloseWindow(window);
    EXPECT_EQ(WaitExit(program, 30000ms), 0);
    mPrograms.clear();
}

}  // namespace

namespace
{

// The rule itself on the round's document with only its two top buttons (and what holds them) shown: apart they pass, one moved
// onto the other they are reported.
TEST(LayoutRule, ReportsTwoButtonsOverEachOther)
{
    guiprobe::LaidOutGui gui("content_parvane/guis/HV/game.gui", 1280, 720);
    if (!gui.Loaded())
        GTEST_SKIP() << "the generated documents are not in the run folder";
    Zek::CGuiFrame* settings = gui.Find("Settings");
    Zek::CGuiFrame* exit = gui.Find("Exit");
    ASSERT_TRUE(settings && exit);
    Zek::CGuiFrame* root = gui.Root();
    for (int i = 0; i < root->GetChildCount(); ++i)
        root->GetChild(i)->SetVisible(false);
    for (Zek::CGuiFrame* shown : {settings, exit})
        for (Zek::CGuiFrame* f = shown; f && f != root; f = f->GetParent())
            f->SetVisible(true);
    for (int i = 0; i < settings->GetChildCount(); ++i)
        settings->GetChild(i)->SetVisible(false);
    for (int i = 0; i < exit->GetChildCount(); ++i)
        exit->GetChild(i)->SetVisible(false);
    {
        ShownScreen apart(1280, 720);
        apart.AddDocument(root);
        EXPECT_EQ(apart.Items(), 2);
        apart.Check("apart");
    }
    const Box from = BoxOf(exit), to = BoxOf(settings);
    exit->SetPosPixels(exit->GetPosPixels() + Zek::Vector2i(to.x - from.x, to.y - from.y));
    ASSERT_TRUE(BoxOf(exit).Overlaps(BoxOf(settings))) << BoxOf(exit).Describe() << " " << to.Describe();
    ShownScreen over(1280, 720);
    over.AddDocument(root);
    EXPECT_NONFATAL_FAILURE(over.Check("over"), "overlap");
}

}  // namespace
