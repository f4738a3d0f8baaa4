// The way from the loading screen to the first tee, picture by picture: the window is read as often as the
// test can while the course loads and the round begins, and the window is never left black between the
// loading screen and the tee.
#include "tests/game/shell/ZELClubE2E.h"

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
    GTEST_SKIP() << "the window cannot be read without X11";
#endif
    WriteSettings("Window=\"0 0 800 450\" Hardware=\"0\"");
    const pid_t pid = StartProgram({"./ZELClub", "-legacy", "-pc"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return Log().find("Created window: <") != std::string::npos; }, 30000ms)) << Log();
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
    ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
    ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
    Stage("loading");

    // The loading state fades in from black; from its first picture on, until the tee is in view, the window
    // shows something. The switch from the loading screen to the round passes through a fade to black and
    // back, which on a busy machine holds its darkest picture while the game mode sets up: a black stretch
    // as long as that is the fade, a longer one a window left black.
    using Clock = std::chrono::steady_clock;
    int pictures = 0, black = 0;
    bool loadingShown = false, teeShown = false;
    Clock::duration longestBlack{}, blackSince{};
    bool inBlack = false;
    Picture last;
    const auto deadline = Clock::now() + 360s;
    while (Clock::now() < deadline)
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
        const Clock::duration now = Clock::now().time_since_epoch();
        if (picture.Black())
        {
            if (black++ == 0)
            {
                Keep(picture, "first_black");
                Keep(last, "before_black");
            }
            if (!inBlack)
                blackSince = now;
            inBlack = true;
            longestBlack = std::max(longestBlack, now - blackSince);
            continue;
        }
        inBlack = false;
        if (picture.ShowsTheCourse() && Entered("Game") > 0)
        {
            Keep(picture, "first_tee");
            teeShown = true;
            break;
        }
        last = picture;
    }
    Stage("tee");
    std::fprintf(stderr, "%d pictures, %d black, the longest black stretch %lld ms\n", pictures, black,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longestBlack).count()));
    EXPECT_TRUE(loadingShown);
    EXPECT_TRUE(teeShown) << GameLog();
    EXPECT_LT(longestBlack, 3s) << black << " black pictures among " << pictures;

    CloseWindow(window);
    EXPECT_EQ(WaitExit(pid, 20000ms), 0);
    mPrograms.clear();
}
}  // namespace
