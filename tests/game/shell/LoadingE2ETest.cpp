// The way from the loading screen to the first tee, picture by picture: the window is read as often as the
// test can while the course loads and the round begins, and no picture between the loading screen and the
// tee is black.
#include "tests/game/shell/ZELClubE2E.h"

#include <cstdlib>

namespace
{
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // every second pixel of every second row

    bool Empty() const { return rgb.empty(); }
    // Nothing drawn: every pixel is (next to) the cleared black. A fade passes through dark pictures, but
    // never through one without a trace of what it fades.
    bool Black() const
    {
        for (uint8_t v : rgb)
            if (v > 2)
                return false;
        return true;
    }
    std::array<double, 3> Mean(int y0, int y1) const
    {
        std::array<double, 3> sum{0.0, 0.0, 0.0};
        size_t n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < width; ++x, ++n)
                for (int c = 0; c < 3; ++c)
                    sum[c] += rgb[(size_t(y) * width + x) * 3 + c];
        for (double& v : sum)
            v /= n > 0 ? double(n) : 1.0;
        return sum;
    }
    // The mean difference of the two pictures' components.
    double Difference(const Picture& other) const
    {
        if (other.rgb.size() != rgb.size() || rgb.empty())
            return 255.0;
        double sum = 0.0;
        for (size_t i = 0; i < rgb.size(); ++i)
            sum += std::abs(int(rgb[i]) - int(other.rgb[i]));
        return sum / double(rgb.size());
    }
    // Not the same picture (a spinner turning or a cursor moving changes far less).
    bool Differs(const Picture& other) const { return Difference(other) > 1.0; }
    // How much of the other picture's text still shows in this one: where the other has a white text pixel
    // with a dark one two pixels to its left, the mean brightness step between the same two pixels here (about
    // 200 in the other picture itself, 0 where nothing of it is left). The lowest part of the window, where the
    // mouse pointer stands in both, is left out.
    double TextTrace(const Picture& other) const
    {
        if (other.rgb.size() != rgb.size())
            return 0.0;
        auto at = [](const std::vector<uint8_t>& p, size_t i) { return (int(p[i]) + p[i + 1] + p[i + 2]) / 3.0; };
        auto min3 = [](const std::vector<uint8_t>& p, size_t i) { return std::min({p[i], p[i + 1], p[i + 2]}); };
        auto max3 = [](const std::vector<uint8_t>& p, size_t i) { return std::max({p[i], p[i + 1], p[i + 2]}); };
        double step = 0.0;
        int n = 0;
        for (int y = 0; y < height * 7 / 10; ++y)
            for (int x = 2; x < width; ++x)
            {
                const size_t i = (size_t(y) * width + x) * 3, j = i - 6;
                if (min3(other.rgb, i) < 230 || max3(other.rgb, j) > 120)
                    continue;
                step += at(rgb, i) - at(rgb, j);
                ++n;
            }
        return n > 0 ? step / n : 0.0;
    }
    // Sky above and green ground below: the course seen from the tee.
    bool ShowsTheCourse() const
    {
        const std::array<double, 3> sky = Mean(0, height / 4);
        const std::array<double, 3> ground = Mean(height * 3 / 4, height);
        return sky[2] > sky[0] && ground[1] > ground[0] + 20.0 && ground[1] > ground[2] + 20.0;
    }
};

class LoadingE2E : public ZELClubE2E
{
protected:
    // The window as it is on the screen now.
    Picture Grab(const std::string& windowId)
    {
        Picture picture;
#ifdef ZEL_TEST_HAVE_X11
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!mGrabDisplay)
            mGrabDisplay = XOpenDisplay(mDisplay.c_str());
        if (!mGrabDisplay)
            return picture;
        const Window w = std::strtoul(windowId.c_str(), nullptr, 10);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(mGrabDisplay, w, &a) || a.width < 2 || a.height < 2)
            return picture;
        XImage* image = XGetImage(mGrabDisplay, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!image)
            return picture;
        picture.width = image->width / 2;
        picture.height = image->height / 2;
        picture.rgb.reserve(size_t(picture.width) * picture.height * 3);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const unsigned long p = XGetPixel(image, x * 2, y * 2);
                picture.rgb.push_back(uint8_t((p >> 16) & 0xff));
                picture.rgb.push_back(uint8_t((p >> 8) & 0xff));
                picture.rgb.push_back(uint8_t(p & 0xff));
            }
        XDestroyImage(image);
#else
        (void)windowId;
#endif
        return picture;
    }

    void Keep(const Picture& picture, const std::string& name)
    {
        const std::string file = name + ".ppm";
        if (FILE* f = std::fopen((mRoot + "/" + file).c_str(), "wb"))
        {
            std::fprintf(f, "P6 %d %d 255\n", picture.width, picture.height);
            std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), f);
            std::fclose(f);
            mDumps.push_back(file);
        }
    }

    void TearDown() override
    {
#ifdef ZEL_TEST_HAVE_X11
        if (mGrabDisplay)
            XCloseDisplay(mGrabDisplay);
        mGrabDisplay = nullptr;
#endif
        ZELClubE2E::TearDown();
    }

#ifdef ZEL_TEST_HAVE_X11
    Display* mGrabDisplay = nullptr;
#endif
};

TEST_F(LoadingE2E, TheLoadingScreenStaysUntilTheFirstTeeCanBeShown)
{
#ifndef ZEL_TEST_HAVE_X11
    FAIL() << "built without X11's headers, which the project's packages bring (libx11-dev): the window cannot be read";
#endif
    // Every picture from the loading screen to the first tee is judged as a player's frames draw it.
    mFullQualityFrames = true;
    WriteSettings("Window=\"0 0 800 450\" Hardware=\"0\"");
    const pid_t pid = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 120000ms)) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
    Stage("loading");

    // The loading state fades in from black; from its first picture on the window is never black again: the
    // loading screen hands over to the round without a fade to black, and stays until the round's first view
    // can be drawn, into which it fades. The pictures are read as often as the test can until the fade is
    // over: the course seen from the tee with nothing of the loading screen's text left in it.
    using Clock = std::chrono::steady_clock;
    int pictures = 0, black = 0, kept = 0;
    bool loadingShown = false, gameEntered = false, teeShown = false;
    Picture loadingScreen, last;
    const auto deadline = WaitDeadline(360s);
    while (!teeShown && Clock::now() < deadline)
    {
        const Picture picture = Grab(window);
        if (picture.Empty())
            continue;
        ++pictures;
        if (!loadingShown)
        {
            loadingShown = !picture.Black();
            continue;
        }
        if (picture.Black())
        {
            if (black++ == 0)
            {
                Keep(picture, "first_black");
                Keep(last, "before_black");
            }
            last = picture;
            continue;
        }
        if (!gameEntered)
        {
            gameEntered = Entered("Game") > 0;
            loadingScreen = picture;
            if (gameEntered)
                Keep(picture, "loading_screen");
        }
        else if (picture.Differs(loadingScreen))
        {
            // The hand-over: the loading screen fading into the round, a few of its pictures kept to look at.
            if (kept < 4 && picture.Differs(last))
                Keep(picture, "handover_" + std::to_string(kept++));
            teeShown = picture.ShowsTheCourse() && picture.TextTrace(loadingScreen) < 10.0;
            if (teeShown)
                Keep(picture, "first_tee");
        }
        last = picture;
    }
    Stage("tee");
    std::fprintf(stderr, "%d pictures, %d black\n", pictures, black);
    EXPECT_TRUE(loadingShown);
    EXPECT_TRUE(gameEntered) << GameLog();
    EXPECT_TRUE(teeShown) << GameLog();
    EXPECT_EQ(black, 0) << black << " black pictures among " << pictures;

    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 120000ms), 0);
    mPrograms.clear();
}
}  // namespace
