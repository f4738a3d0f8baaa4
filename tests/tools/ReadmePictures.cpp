// The README's pictures, taken from the running game: the main menu, the first hole of the demo course with its
// HUD after a drive, and the driving range's statistics page after three shots of three clubs. Each is taken
// at 1280x720 with every pass of the renderer on, once the screen has settled, halved to 640x360 (a mean of
// each two by two pixels) and written as a PNG into the folder named by ZEL_README_PICTURES;
// tools/readme-pictures builds this program, runs it from the run folder and packs the pictures into a
// palette. Not a test of the suite: it judges nothing beyond finding the screens it photographs, and it is not
// listed with ctest.
#include "tests/game/shell/ZELClubE2E.h"

#include <zlib.h>

namespace
{

constexpr int kWindowW = 1280;
constexpr int kWindowH = 720;

void PutU32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((v >> shift) & 0xff));
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutU32(out, uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutU32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// The picture halved in both directions, as 8-bit RGB rows with a filter byte of 0 before each.
std::vector<uint8_t> HalvedRows(const PngInfo& png, int& width, int& height)
{
    width = png.width / 2;
    height = png.height / 2;
    std::vector<uint8_t> rows;
    rows.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; ++y)
    {
        rows.push_back(0);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += png.pixels[(size_t(2 * y + dy) * png.width + size_t(2 * x + dx)) * png.channels + c];
                rows.push_back(uint8_t((sum + 2) / 4));
            }
    }
    return rows;
}

// Writes the picture, halved, as an RGB PNG into the pictures' folder.
void KeepHalved(const PngInfo& png, const std::string& name)
{
    ASSERT_TRUE(png.pixelsComplete) << name;
    const char* folder = std::getenv("ZEL_README_PICTURES");
    ASSERT_TRUE(folder && *folder) << "ZEL_README_PICTURES names no folder";
    int width = 0, height = 0;
    const std::vector<uint8_t> rows = HalvedRows(png, width, height);
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, rows.data(), uLong(rows.size()), 9),
              Z_OK);
    packed.resize(packedSize);
    std::string header;
    PutU32(header, uint32_t(width));
    PutU32(header, uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, not interlaced
    std::string file("\x89PNG\r\n\x1a\n", 8);
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", std::string());
    std::ofstream out(std::string(folder) + "/" + name + ".png", std::ios::binary);
    out << file;
    ASSERT_TRUE(out.good()) << name;
}

// The sky at the top and grass at the bottom: the course, faded in, behind whatever the screen shows.
bool CourseShown(const PngInfo& png)
{
    const std::array<double, 3> top = png.MeanOfRows(0, png.height / 20);
    const std::array<double, 3> bottom = png.MeanOfRows(png.height * 19 / 20, png.height);
    return top[2] > top[0] + 30.0 && bottom[1] > bottom[0] + 15.0;
}

// The mean brightness of a rectangle of the picture (window pixels, top-left origin).
double Brightness(const PngInfo& png, int x0, int y0, int x1, int y1)
{
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, png.width), y1 = std::min(y1, png.height);
    if (x1 <= x0 || y1 <= y0)
        return 0.0;
    double sum = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                sum += png.pixels[(size_t(y) * png.width + x) * png.channels + c];
    return sum / (3.0 * double(y1 - y0) * double(x1 - x0));
}

// A frame's rectangle in window pixels with the origin at the top left, where the GUI library lays it out.
struct Rect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool FrameRect(guiprobe::LaidOutGui& gui, const char* name, Rect& r)
{
    Zek::CGuiFrame* frame = gui.Find(name);
    if (!gui.Loaded() || !frame)
        return false;
    Zek::Vector2i pos, size;
    frame->GetScreenRect(pos, size);
    r = Rect{pos.x, gui.Height() - (pos.y + size.y), pos.x + size.x, gui.Height() - pos.y};
    return true;
}

// A dark panel is up over the course: just inside one of its side edges the picture is clearly darker than
// just outside.
bool PanelShown(const PngInfo& png, const Rect& r)
{
    const int dy = (r.y1 - r.y0) / 8;
    const double leftIn = Brightness(png, r.x0 + 2, r.y0 + dy, r.x0 + 10, r.y1 - dy);
    const double leftOut = Brightness(png, r.x0 - 14, r.y0 + dy, r.x0 - 2, r.y1 - dy);
    const double rightIn = Brightness(png, r.x1 - 10, r.y0 + dy, r.x1 - 2, r.y1 - dy);
    const double rightOut = Brightness(png, r.x1 + 2, r.y0 + dy, r.x1 + 14, r.y1 - dy);
    return leftIn < leftOut - 25.0 || rightIn < rightOut - 25.0;
}

// The mean difference of two pictures of one size, per channel (0 .. 255); 255 for pictures of two sizes.
double MeanDifference(const PngInfo& a, const PngInfo& b)
{
    if (!a.pixelsComplete || !b.pixelsComplete || a.width != b.width || a.height != b.height ||
        a.channels != b.channels)
        return 255.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return sum / double(a.pixels.size());
}

class ReadmePictures : public ZELClubE2E
{
protected:
    // The pointer moved into the window's bottom right corner, where the game draws it out of sight.
    void PointerAway(const std::string& window)
    {
        Xdo({"mousemove", "--window", window, std::to_string(kWindowW - 1), std::to_string(kWindowH - 1)});
    }

    // Pictures until one shows what is asked and hardly differs from the one before: the fades are over and
    // the screen has settled (the trees' sway and the water still move a little).
    PngInfo Settled(const std::string& window, const std::string& name,
                    const std::function<bool(const PngInfo&)>& shows)
    {
        PngInfo before, png;
        const auto deadline = WaitDeadline(600s);
        do
        {
            before = png;
            png = Screenshot(window, name);
            if (png.pixelsComplete && shows(png) && MeanDifference(before, png) < 1.0)
                break;
        } while (std::chrono::steady_clock::now() < deadline);
        return png;
    }

    // The game at the main menu in a 1280x720 window, drawn as a player's machine draws it.
    void Start(const std::string& settings, pid_t& program, std::string& window)
    {
        mFullQualityFrames = true;
        DrawWithThreads();
        ASSERT_NO_FATAL_FAILURE(StartAtTheMainMenu("Window=\"0 0 " + std::to_string(kWindowW) + " " +
                                                       std::to_string(kWindowH) + "\" " + settings,
                                                   program, window));
    }

    // One test shot of the keyboard test mode: ball speed (mph), launch (degrees), back and side spin (rpm). The
    // values go through a file the console runs: typed one by one, their keys came faster than the software
    // renderer's frames took them at this size, and the input queue dropped some.
    void Shot(const std::string& window, int mph, int launch, int backSpin, int sideSpin)
    {
        std::ofstream("readme_shot.cfg") << "shot_simulate_speed_mph " << mph << "\nshot_simulate_launchangle "
                                         << launch << "\nshot_simulate_backspin_neg " << backSpin
                                         << "\nshot_simulate_sidespin " << sideSpin << "\nshot_simulate 1\n";
        ASSERT_TRUE(Focus(window));
        ASSERT_TRUE(SetConsole(window, true));
        Xdo({"type", "execfile readme_shot.cfg"});
        Xdo({"key", "Return"});
        ASSERT_TRUE(SetConsole(window, false));
    }
};

TEST_F(ReadmePictures, MainMenu)
{
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(Start("", program, window));
    PointerAway(window);
    ASSERT_NO_FATAL_FAILURE(KeepHalved(Settled(window, "main-menu", CourseShown), "main-menu"));
    CloseAndExit(window, program);
}

TEST_F(ReadmePictures, FirstHole)
{
    // The shot-data panel stays until it is closed ("Always"), so the picture shows the shot's values.
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(Start("ShowShotData=\"3\"", program, window));
    guiprobe::LaidOutGui shotData("content_parvane/guis/HV/shotdata_3x3.gui", mWindowW, mWindowH);
    Rect centre;
    ASSERT_TRUE(FrameRect(shotData, "ShotInfoCenter", centre));
    ASSERT_NO_FATAL_FAILURE(TeeOff(window));
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 600000ms)) << GameLog() << Log();
    const std::string x = std::to_string(kWindowW / 2), y = std::to_string(kWindowH * 11 / 20);
    ASSERT_FALSE(WaitForTheRoundToStart(mUserFolder + "lastgame.xml",
                                        [&] {
                                            Xdo({"mousemove", "--window", window, x, y, "click", "1"});
                                        })
                     .empty())
        << Log();

    // A drive from the first tee; once the ball is at rest the panel with its values opens at the top.
    ASSERT_NO_FATAL_FAILURE(Shot(window, 150, 12, 2900, -200));
    PointerAway(window);
    const auto panel = [&](const PngInfo& png) { return CourseShown(png) && PanelShown(png, centre); };
    ASSERT_TRUE(ScreenshotUntil(window, "first-hole", panel, 600s).pixelsComplete);
    ASSERT_NO_FATAL_FAILURE(KeepHalved(Settled(window, "first-hole", panel), "first-hole"));
    CloseAndExit(window, program);
}

TEST_F(ReadmePictures, RangeStatistics)
{
    pid_t program = 0;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(Start("ShowShotData=\"0\"", program, window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "Range", "OptionsPractice")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options_practice.gui", "Frame_Range", "Loading")) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 600000ms)) << GameLog() << Log();
    ASSERT_TRUE(WaitFor([&] { return Log().find("Range screen: shot view") != std::string::npos; }, 600000ms));
    // A wedge, a short iron and a long iron, one club longer each time (the Up key), as a player warms up.
    struct Launch
    {
        int mph, launch, backSpin, sideSpin;
    };
    const Launch launches[] = {{96, 27, 8900, -300}, {118, 18, 6900, 250}, {134, 13, 4800, -150}};
    int shot = 0;
    for (const Launch& l : launches)
    {
        ++shot;
        ASSERT_NO_FATAL_FAILURE(Shot(window, l.mph, l.launch, l.backSpin, l.sideSpin));
        ASSERT_TRUE(WaitFor([&] { return RangeShotLines() >= shot; }, 600000ms)) << "shot " << shot;
        for (int i = 0; i < 4; ++i)
            Xdo({"key", "Up"});
    }
    guiprobe::LaidOutGui game("content_parvane/guis/HV/game.gui", mWindowW, mWindowH);
    ASSERT_TRUE(game.Loaded());
    int x = 0, y = 0;
    ASSERT_TRUE(game.Centre("ShowStats", x, y));
    Zek::CGuiFrame* list = game.Find("StatsList");
    ASSERT_NE(list, nullptr);
    // The page is open once the lower half of its list, below the three rows, is its dark panel.
    Zek::Vector2i pos, size;
    list->GetScreenRect(pos, size);
    const int x0 = pos.x + size.x / 4, x1 = pos.x + size.x * 3 / 4;
    const int y0 = mWindowH - (pos.y + size.y) + size.y / 2, y1 = mWindowH - pos.y - size.y / 8;
    const auto pageShown = [&](const PngInfo& png)
    {
        double sum = 0.0;
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
                for (int c = 0; c < 3; ++c)
                    sum += png.pixels[(size_t(py) * png.width + px) * png.channels + c];
        return sum / (3.0 * double(y1 - y0) * double(x1 - x0)) < 70.0;
    };
    const PngInfo opened =
        ScreenshotUntil(window, "range-statistics", pageShown, 300s,
                        [&] {
                            Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
                        });
    ASSERT_TRUE(opened.pixelsComplete && pageShown(opened)) << "the statistics page did not open";
    PointerAway(window);
    ASSERT_NO_FATAL_FAILURE(KeepHalved(Settled(window, "range-statistics", pageShown), "range-statistics"));
    CloseAndExit(window, program);
}

}  // namespace
