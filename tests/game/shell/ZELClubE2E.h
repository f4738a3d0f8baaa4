#pragma once
// The end-to-end tests' harness: starts the built program on an X display (its own Xvfb when there is none)
// with a settings file of the test's, drives it with xdotool, finds the screens' buttons where the GUI
// library lays them out, reads the program's log and decodes its screenshots. Each end-to-end test program
// includes it once.

#include "tests/support/Built.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

// X11 (a package of the build) lets a test close the window the way a window manager does and read its
// pixels; without its headers the harness does without.
#if !defined(ZEL_TEST_HAVE_X11) && __has_include(<X11/Xlib.h>)
#define ZEL_TEST_HAVE_X11 1
#endif
#ifdef ZEL_TEST_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

extern char** environ;

using namespace std::chrono_literals;

// The hang net of a wait for what comes within a frame or two (a picture, a file the game writes on its next
// update): the longest a software-rendered frame may take on a busy two-core machine, a sanitizer build's
// included, where the first frame with a new set of shaders compiles them.
constexpr std::chrono::milliseconds kFrameNet = 180000ms;

inline bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline std::set<std::string> ListFolder(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const char* outputFile)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFile)
    {
        posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the process to end; its exit code, or -1 when it did not end in time (it is then killed).
inline int WaitExit(pid_t pid, std::chrono::milliseconds timeout)
{
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
    if (!ended)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Runs a command to its end and returns what it printed.
inline std::string RunCommand(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    ScratchDir scratch("zel_e2e_out");
    const std::string path = scratch.File("out.txt");
    const pid_t pid = Spawn(args, env, path.c_str());
    if (pid > 0)
        WaitExit(pid, 120000ms);
    return ReadWholeFile(path);
}

// A picture the game's screenshot key wrote: "ZoviRare_<stamp>.png". The game writes it under a temporary
// name first ("….png.tmp-<process>-<number>") and renames it once it is whole; that name is no picture yet.
inline bool IsGameScreenshot(const std::string& name)
{
    const std::string png = ".png";
    return name.rfind("ZoviRare_", 0) == 0 && name.size() > png.size() &&
           name.compare(name.size() - png.size(), png.size(), png) == 0;
}

struct PngInfo
{
    int width = 0, height = 0;
    bool pixelsComplete = false;
    size_t channels = 3;
    std::vector<uint8_t> pixels;  // unfiltered rows, top first, when complete

    // The colour at a pixel (x, y from the top).
    std::array<int, 3> Pixel(int x, int y) const
    {
        const size_t at = (size_t(y) * width + x) * channels;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    // The mean colour of the rows [y0, y1).
    std::array<double, 3> MeanOfRows(int y0, int y1) const { return MeanOfRect(0, y0, width, y1); }

    // The mean colour of a rectangle (window pixels, top-left origin), the part of it within the picture; zero
    // when none is.
    std::array<double, 3> MeanOfRect(int x0, int y0, int x1, int y1) const
    {
        std::array<double, 3> sum{0.0, 0.0, 0.0};
        x0 = std::max(0, x0);
        y0 = std::max(0, y0);
        x1 = std::min(width, x1);
        y1 = std::min(height, y1);
        if (x1 <= x0 || y1 <= y0)
            return sum;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c)
                    sum[c] += pixels[(size_t(y) * width + x) * channels + c];
        for (double& v : sum)
            v /= double(y1 - y0) * double(x1 - x0);
        return sum;
    }

    static double Brightness(const std::array<double, 3>& colour) { return (colour[0] + colour[1] + colour[2]) / 3.0; }

    // The brightness just inside and just outside a side edge of a rectangle, along its middle three quarters.
    std::pair<double, double> SideEdge(int x0, int y0, int x1, int y1, bool left) const
    {
        const int dy = (y1 - y0) / 8;
        if (left)
            return {Brightness(MeanOfRect(x0 + 2, y0 + dy, x0 + 10, y1 - dy)),
                    Brightness(MeanOfRect(x0 - 14, y0 + dy, x0 - 2, y1 - dy))};
        return {Brightness(MeanOfRect(x1 - 10, y0 + dy, x1 - 2, y1 - dy)),
                Brightness(MeanOfRect(x1 + 2, y0 + dy, x1 + 14, y1 - dy))};
    }

    // A dark panel over the bright course at the rectangle: along a side edge the picture is clearly darker just
    // inside than just outside (the horizon runs across the edge, so both sides show the same mix of sky, trees and
    // grass). Either side edge will do: the game's own notices of the screenshots a test takes pile up over the top
    // left on a slow machine and can hide one of them.
    bool DarkPanelAt(int x0, int y0, int x1, int y1) const
    {
        for (const bool left : {true, false})
        {
            const auto [inside, outside] = SideEdge(x0, y0, x1, y1, left);
            if (inside < outside - 25.0)
                return true;
        }
        return false;
    }
};

// A frame's rectangle in window pixels (top-left origin), as the GUI library lays it out for the window.
struct WindowRect
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline bool LaidOutRect(guiprobe::LaidOutGui& gui, const char* name, WindowRect& rect)
{
    Zek::CGuiFrame* frame = gui.Find(name);
    if (!frame)
        return false;
    Zek::Vector2i pos, size;
    frame->GetScreenRect(pos, size);
    rect = WindowRect{pos.x, gui.Height() - (pos.y + size.y), pos.x + size.x, gui.Height() - pos.y};
    return true;
}

// Undoes the five PNG row filters in place; raw holds a filter byte before every row.
inline std::vector<uint8_t> Unfilter(const std::vector<uint8_t>& raw, int width, int height, size_t channels)
{
    const size_t stride = size_t(width) * channels;
    std::vector<uint8_t> out(stride * size_t(height));
    for (int y = 0; y < height; ++y)
    {
        const uint8_t filter = raw[size_t(y) * (stride + 1)];
        const uint8_t* in = &raw[size_t(y) * (stride + 1) + 1];
        uint8_t* row = &out[size_t(y) * stride];
        const uint8_t* up = y > 0 ? row - stride : nullptr;
        for (size_t i = 0; i < stride; ++i)
        {
            const int a = i >= channels ? row[i - channels] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= channels ? up[i - channels] : 0;
            int predictor = 0;
            if (filter == 1)
                predictor = a;
            else if (filter == 2)
                predictor = b;
            else if (filter == 3)
                predictor = (a + b) / 2;
            else if (filter == 4)
            {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            row[i] = uint8_t(in[i] + predictor);
        }
    }
    return out;
}

inline uint32_t U32(const std::string& s, size_t p)
{
    return (uint32_t(uint8_t(s[p])) << 24) | (uint32_t(uint8_t(s[p + 1])) << 16) | (uint32_t(uint8_t(s[p + 2])) << 8) |
           uint32_t(uint8_t(s[p + 3]));
}

// Reads an 8-bit RGB PNG: the size from IHDR, and whether the inflated IDAT holds every row.
inline PngInfo DecodePng(const std::string& file)
{
    PngInfo info;
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return info;
    std::string idat;
    int depth = 0, colour = 0;
    for (size_t p = 8; p + 12 <= file.size();)
    {
        const uint32_t length = U32(file, p);
        const std::string type = file.substr(p + 4, 4);
        if (p + 12 + length > file.size())
            return info;
        const uint32_t crc = U32(file, p + 8 + length);
        if (crc != crc32(0, reinterpret_cast<const Bytef*>(file.data() + p + 4), length + 4))
            return info;
        if (type == "IHDR")
        {
            info.width = int(U32(file, p + 8));
            info.height = int(U32(file, p + 12));
            depth = uint8_t(file[p + 16]);
            colour = uint8_t(file[p + 17]);
        }
        else if (type == "IDAT")
        {
            idat += file.substr(p + 8, length);
        }
        p += 12 + length;
    }
    if (depth != 8 || (colour != 2 && colour != 6) || info.width <= 0 || info.height <= 0)
        return info;
    const size_t channels = colour == 6 ? 4 : 3;  // RGB window shots, RGBA rendered textures
    const size_t expected = (size_t(info.width) * channels + 1) * size_t(info.height);
    std::vector<uint8_t> raw(expected + 16);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) == Z_OK)
        info.pixelsComplete = rawSize == expected;
    info.channels = channels;
    if (info.pixelsComplete)
        info.pixels = Unfilter(raw, info.width, info.height, channels);
    return info;
}

class ZELClubE2E : public ::testing::Test
{
protected:
    const std::chrono::steady_clock::time_point mBegin = std::chrono::steady_clock::now();

    void SetUp() override
    {
        ASSERT_TRUE(Built("./ZELClub")) << "the game, in the run folder";
        const char* display = std::getenv("DISPLAY");
        if (display && *display)
            mDisplay = display;
        else if (!StartXvfb())
            GTEST_SKIP() << "no DISPLAY and no Xvfb could be started";

        mRootDir.emplace("zel_e2e");
        mRoot = mRootDir->Path();
        mkdir((mRoot + "/data").c_str(), 0700);
        mkdir((mRoot + "/run").c_str(), 0700);
        mUserFolder = mRoot + "/data/Halvek/DEZozi/";
        // The software renderer draws on the game's own thread (unless a test asks for DrawWithThreads): its
        // pool of drawing threads (one per core) meets the game's every wait for a finished frame, and beside
        // other games and cases on a few cores those threads wait their turn at each. Two practice walks side by
        // side on two cores took 365 and 470 s with the pool, 130 s each without it; a game alone on many cores
        // draws a little slower.
        mEnv = {"HOME=" + mRoot, "XDG_DATA_HOME=" + mRoot + "/data", "XDG_RUNTIME_DIR=" + mRoot + "/run",
                "DISPLAY=" + mDisplay, "MESA_GL_VERSION_OVERRIDE=4.6", "MESA_GLSL_VERSION_OVERRIDE=460",
                "LP_NUM_THREADS=0", "ALSOFT_DRIVERS=null",
                // Mesa keeps a few KB for the life of the process: leak checking does not apply.
                "ASAN_OPTIONS=detect_leaks=0", "PATH=/usr/bin:/bin"};
        // A display of the caller's may need its authority file.
        if (const char* authority = std::getenv("XAUTHORITY"); authority && mXvfb <= 0)
            mEnv.push_back(std::string("XAUTHORITY=") + authority);
        // A sanitizer build's program reports by the same rules as the test: a report stops it.
        for (const char* options : {"TSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(options))
                mEnv.push_back(std::string(options) + "=" + value);
        ASSERT_NO_FATAL_FAILURE(EnterWorkingFolder());
    }

    // For games whose frame times a benchmark judges: the address sanitizer's quarantine kept small (its
    // default turns a course's load into frames of swapping). Every game draws on its own thread already (the
    // pool, scheduled on a busy machine, made frames whose time was not the game's).
    void JudgeFrameTimes()
    {
        for (std::string& variable : mEnv)
            if (variable.rfind("ASAN_OPTIONS=", 0) == 0)
                variable += ":quarantine_size_mb=16:thread_local_quarantine_size_kb=256";
    }

    // For a game whose address space a test judges: the software renderer's pool of drawing threads, one per
    // core, as a player's machine runs it. Each thread brings its stack and a heap of its own, some 70 MB of
    // address space apiece: the demo course's round reached 1.8 GB with the pool on eight cores, 1.2 GB
    // without it, and a limit set from the one says nothing of a game running the other.
    void DrawWithThreads()
    {
        mEnv.erase(std::remove(mEnv.begin(), mEnv.end(), std::string("LP_NUM_THREADS=0")), mEnv.end());
    }

    void TearDown() override
    {
        for (pid_t pid : mPrograms)
            WaitExit(pid, 0ms);
        if (mXvfb > 0)
        {
            kill(mXvfb, SIGTERM);
            WaitExit(mXvfb, 3000ms);
        }
        if (mRootDir)
        {
            // The program's log and output, and the grabbed areas, are kept when the test fails (or the
            // areas always, with ZEL_E2E_DUMP set).
            KeepArtifactIfFailed(mUserFolder + "default.log", "log");
            KeepArtifactIfFailed(mRoot + "/stdout.txt", "stdout.txt");
            for (const std::string& name : mDumps)
                if (HasFailure() || std::getenv("ZEL_E2E_DUMP"))
                    KeepArtifact(mRoot + "/" + name, name);
        }
        ASSERT_NO_FATAL_FAILURE(mWork.Leave());
        mRootDir.reset();
    }

    // The program runs from a working folder of the test's own that links every entry of the run folder,
    // so that what it writes there (its screenshots in "ScreenShots/") stays apart from other runs'.
    void EnterWorkingFolder()
    {
        char run[4096];
        ASSERT_EQ(getcwd(run, sizeof(run)), run);
        ASSERT_NO_FATAL_FAILURE(mWork.Enter("zel_e2e_cwd"));
        for (const std::string& name : ListFolder(run))
        {
            if (name != "ScreenShots")
            {
                ASSERT_EQ(symlink((std::string(run) + "/" + name).c_str(), name.c_str()), 0) << name;
            }
        }
    }

    bool StartXvfb()
    {
        for (int n = 90; n < 140; ++n)
        {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (Exists(lock) || Exists(socket))
                continue;
            mXvfb = Spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                          {"PATH=/usr/bin:/bin"}, "/dev/null");
            if (mXvfb <= 0)
                return false;
            // The display is ours only when its lock names our server: a test starting at the same moment
            // may have taken the number first, and then ours ends at once.
            bool ended = false;
            const auto ours = [&]
            {
                int status = 0;
                ended = ended || waitpid(mXvfb, &status, WNOHANG) == mXvfb;
                return ended || (Exists(socket) && std::atol(ReadWholeFile(lock).c_str()) == long(mXvfb));
            };
            if (WaitFor(ours, 5000ms) && !ended)
            {
                mDisplay = ":" + std::to_string(n);
#ifdef ZEL_TEST_HAVE_X11
                // Its socket comes before the server takes clients on a busy machine; a game started then
                // finds no monitor and opens a window of the full 1920 x 1080 whatever its settings ask.
                const auto answers = [&]
                {
                    Display* d = XOpenDisplay(mDisplay.c_str());
                    if (d)
                        XCloseDisplay(d);
                    return d != nullptr;
                };
                if (!WaitFor(answers, 10000ms))
                    return false;
#endif
                return true;
            }
            if (!ended)
            {
                kill(mXvfb, SIGTERM);
                WaitExit(mXvfb, 2000ms);
            }
            mXvfb = -1;
        }
        return false;
    }

    pid_t StartProgram(const std::vector<std::string>& args = {"./ZELClub", "-legacy"})
    {
        const pid_t pid = Spawn(args, mEnv, (mRoot + "/stdout.txt").c_str());
        if (pid > 0)
            mPrograms.push_back(pid);
        return pid;
    }

    std::string Log() { return ReadWholeFile(mUserFolder + "default.log"); }

    // Whether the game's log shows the text, waited for: the game's logs reach their files on a thread of their
    // own, in the order they were written, so a line the game logs as it answers a page or a server may reach
    // the file after the answer has reached the test.
    bool LogShows(const std::string& text)
    {
        return WaitFor([&] { return Log().find(text) != std::string::npos; }, 60000ms);
    }

    // Every start pins the provider: the plug-in provider unless the test names another type, and every
    // address a provider could reach on loopback (the start value's provider announces itself on the
    // local network). The window is 800x450 unless the test names one: the software renderer's frames cost
    // by the pixel, and a game's clock runs no faster than its frames. A page of the service has the time a slow
    // machine needs to load (the first web process of a fresh machine on two busy cores took longer than the
    // game's own time-out), unless the test names its own.
    void WriteSettings(const std::string& attributes)
    {
        RunCommand({"mkdir", "-p", mUserFolder}, mEnv);
        std::ofstream settings(mUserFolder + "settings.xml");
        settings << "<root Fullscreen=\"false\" ";
        if (attributes.find("Window=") == std::string::npos)
            settings << "Window=\"0 0 800 450\" ";
        settings << attributes;
        if (attributes.find("Hardware=") == std::string::npos)
            settings << " Hardware=\"2\"";
        if (attributes.find("OnlinePageTimeout=") == std::string::npos)
            settings << " OnlinePageTimeout=\"" << WaitNet(std::chrono::seconds(120)).count() << "\"";
        settings << " KormlundAddress=\"127.0.0.1\" KormlundBroadcastAddress=\"127.0.0.1\" SensorAddress=\"127.0.0.1\""
                 << " SerialDevice=\"" << mRoot << "/no-serial-device\"/>\n";
    }

    // Sends one data block to the running game's window the way an outside program does: its socket in
    // the runtime folder, a data word and a byte count (32-bit little endian), the bytes.
    bool SendToGameWindow(uint32_t dataWord, const std::vector<uint8_t>& bytes)
    {
        const std::string path = mRoot + "/run/ZoviRare.sock";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        std::vector<uint8_t> frame(8);
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i)
        {
            frame[i] = static_cast<uint8_t>(dataWord >> (8 * i));
            frame[4 + i] = static_cast<uint8_t>(size >> (8 * i));
        }
        frame.insert(frame.end(), bytes.begin(), bytes.end());
        const bool sent = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                          send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
        close(fd);
        return sent;
    }

    // The game's window once it is there; a search every quarter second, each a program of its own.
    std::string FindWindow()
    {
        std::string id;
        WaitFor(
            [&]
            {
                id = RunCommand({"xdotool", "search", "--name", "^ZoviRare$"}, mEnv);
                if (id.empty())
                    std::this_thread::sleep_for(200ms);
                return !id.empty();
            },
            240000ms);
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        const size_t lineEnd = id.find('\n');
        return lineEnd == std::string::npos ? id : id.substr(0, lineEnd);
    }

    void Xdo(const std::vector<std::string>& args)
    {
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), args.begin(), args.end());
        RunCommand(command, mEnv);
    }

    // Gives the window the keyboard focus and waits until it has it: keys sent before would go elsewhere.
    bool Focus(const std::string& window)
    {
        return WaitFor(
            [&]
            {
                Xdo({"windowfocus", window});
                std::string focused = RunCommand({"xdotool", "getwindowfocus"}, mEnv);
                while (!focused.empty() && (focused.back() == '\n' || focused.back() == ' '))
                    focused.pop_back();
                return focused == window;
            },
            120000ms);
    }

    // Waits until the PNG file is whole (the program writes it within a frame) and reads it.
    PngInfo WaitForPng(const std::string& path)
    {
        PngInfo png;
        WaitFor(
            [&]
            {
                png = DecodePng(ReadWholeFile(path));
                return png.pixelsComplete;
            },
            kFrameNet);
        return png;
    }

    // Asks the window to close the way a window manager's close button does.
    void CloseWindow(const std::string& windowId)
    {
#ifdef ZEL_TEST_HAVE_X11
        if (Display* d = XOpenDisplay(mDisplay.c_str()))
        {
            const Window w = std::strtoul(windowId.c_str(), nullptr, 10);
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
            e.xclient.data.l[1] = CurrentTime;
            XSendEvent(d, w, False, NoEventMask, &e);
            XCloseDisplay(d);
            return;
        }
#endif
        // Left Control with the back-quote key closes the window from inside.
        Xdo({"windowfocus", windowId});
        Xdo({"key", "ctrl+grave"});
    }

    // The upper half of the window, where the console panel opens, as RGB bytes, left of where the console
    // lists the names a half-typed command could complete (a dark box over the right side from 28 columns of
    // ten pixels before the edge, a third of an 800-pixel window); empty when it cannot be read (no X11 in
    // the build, or the window is gone).
    std::vector<uint8_t> GrabConsoleArea(const std::string& windowId)
    {
        std::vector<uint8_t> rgb;
#ifdef ZEL_TEST_HAVE_X11
        // A window that went away answers with an X error, which must not end the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Display* d = XOpenDisplay(mDisplay.c_str());
        if (!d)
            return rgb;
        const Window w = std::strtoul(windowId.c_str(), nullptr, 10);
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, w, &a) && a.width > 0 && a.height > 1)
        {
            const int columns = a.width / 10 > 28 ? (a.width / 10 - 28) * 10 - 5 : a.width;
            if (XImage* image = XGetImage(d, w, 0, 0, columns, a.height / 2, AllPlanes, ZPixmap))
            {
                mGrabWidth = image->width;
                rgb.reserve(size_t(image->width) * image->height * 3);
                for (int y = 0; y < image->height; ++y)
                    for (int x = 0; x < image->width; ++x)
                    {
                        if (LeftOutOfTheConsoleArea(x, y))
                        {
                            rgb.insert(rgb.end(), kLeftOut.begin(), kLeftOut.end());
                            continue;
                        }
                        const unsigned long p = XGetPixel(image, x, y);
                        rgb.push_back(uint8_t((p >> 16) & 0xff));
                        rgb.push_back(uint8_t((p >> 8) & 0xff));
                        rgb.push_back(uint8_t(p & 0xff));
                    }
                XDestroyImage(image);
            }
        }
        XCloseDisplay(d);
#else
        (void)windowId;
#endif
        return rgb;
    }

    // A panel the game may hold open where the console opens (a shot's data until the player closes it, in
    // window pixels from the top-left corner): it is as dark and grey as the console, and over the course's
    // sky took the area past the console's share with the console closed. Its pixels count neither way.
    void LeaveOutOfTheConsoleArea(int x, int y, int w, int h) { mNotConsole.push_back({x, y, w, h}); }

    bool LeftOutOfTheConsoleArea(int x, int y) const
    {
        for (const std::array<int, 4>& r : mNotConsole)
            if (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3])
                return true;
        return false;
    }

    // The share of the area's pixels in the console panel's dark, almost opaque grey; left-out pixels (pure
    // green in the grab, so that a dump shows them) count neither way.
    static double GreyShare(const std::vector<uint8_t>& rgb)
    {
        size_t grey = 0, judged = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        {
            if (rgb[i] == kLeftOut[0] && rgb[i + 1] == kLeftOut[1] && rgb[i + 2] == kLeftOut[2])
                continue;
            ++judged;
            const int lo = std::min({rgb[i], rgb[i + 1], rgb[i + 2]});
            const int hi = std::max({rgb[i], rgb[i + 1], rgb[i + 2]});
            grey += lo >= 40 && hi <= 95 && hi - lo <= 24 ? 1 : 0;
        }
        return judged > 0 ? double(grey) / double(judged) : 0.0;
    }

    // The console panel covers the area: most pixels are its grey.
    static bool ConsoleShown(const std::vector<uint8_t>& rgb) { return GreyShare(rgb) >= 0.6; }

    // Opens or closes the console and waits until the window shows it so.
    bool SetConsole(const std::string& window, bool open)
    {
        // Without a way to read the window the key is sent once: the keys after it reach the program in
        // order, so whatever is typed next goes to the console however slow the frames are.
        if (GrabConsoleArea(window).empty())
        {
            Xdo({"key", "grave"});
            return true;
        }
        if (ConsoleShown(GrabConsoleArea(window)) == open)
            return true;
        // One key: a second one could only close again what a slow frame is about to open.
        Xdo({"key", "grave"});
        if (WaitFor([&] { return ConsoleShown(GrabConsoleArea(window)) == open; }, kFrameNet))
            return true;
        DumpArea(GrabConsoleArea(window), open ? "not_opened" : "not_closed");
        return false;
    }

    // A grabbed area goes to "console_<name>.ppm" in the scratch folder, for looking at when it is kept.
    void DumpArea(const std::vector<uint8_t>& rgb, const std::string& name)
    {
        if (rgb.empty() || mGrabWidth <= 0)
            return;
        const std::string file = "console_" + name + ".ppm";
        if (FILE* f = std::fopen((mRoot + "/" + file).c_str(), "wb"))
        {
            std::fprintf(f, "P6 %d %d 255\n", mGrabWidth, int(rgb.size() / 3 / size_t(mGrabWidth)));
            std::fwrite(rgb.data(), 1, rgb.size(), f);
            std::fclose(f);
            mDumps.push_back(file);
        }
    }

    // ---- Through the menus ----

    // The game states' own log, "Game_Log_<stamp>.txt" in the user folder's "Logs": a line for every state
    // entered ("From State Splash to MainMenu").
    std::string GameLog()
    {
        for (const std::string& name : ListFolder(mUserFolder + "Logs"))
            if (name.find("Game_Log_") == 0)
                return ReadWholeFile(mUserFolder + "Logs/" + name);
        return std::string();
    }

    // The folder of the range's shot files, one file a session.
    std::string RangeShotFolder() const { return mRoot + "/data/zelclub-common/Zentrica/UlmarLive/Range/"; }

    // Lines of the range's shot files (one a shot, after each file's header).
    int RangeShotLines()
    {
        int lines = 0;
        for (const std::string& name : ListFolder(RangeShotFolder()))
        {
            const std::string text = ReadWholeFile(RangeShotFolder() + name);
            lines += static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
        }
        return lines;
    }

    // From the main menu to the closest-to-the-pin contest's loading, on the first hole's back tee. A click
    // during the options' fade-in is not taken, so the tee and "Frame_Play" are repeated until it loads.
    void StartTheContest(const std::string& window)
    {
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CTP", "OptionsCTP")) << GameLog() << Log();
        const int before = Entered("Loading");
        bool loading = false;
        for (int i = 0; i < 12 && !loading; ++i)
        {
            ASSERT_TRUE(ClickFrame(window, "options_ctp.gui", "CheckBack"));
            ASSERT_TRUE(ClickFrame(window, "options_ctp.gui", "Frame_Play"));
            loading = WaitFor([&] { return Entered("Loading") > before; }, 10000ms);
        }
        ASSERT_TRUE(loading) << GameLog() << Log();
    }

    // Whether a picture shows the lobby's offline screen: its blue "Play offline" button where the document
    // lays "GoOffline" out, over the grass of the picture behind.
    std::function<bool(const PngInfo&)> OfflineButtonShown()
    {
        guiprobe::LaidOutGui lobby("content_parvane/guis/HV/online_web.gui", mWindowW, mWindowH);
        int buttonX = 0, buttonY = 0;
        EXPECT_TRUE(lobby.Loaded() && lobby.Centre("GoOffline", buttonX, buttonY));
        // Left of the button's text, which covers its centre.
        buttonX -= mWindowW * 130 / 1920;
        return [buttonX, buttonY](const PngInfo& png)
        {
            if (!png.pixelsComplete || buttonX >= png.width || buttonY >= png.height)
                return false;
            const std::array<int, 3> c = png.Pixel(buttonX, buttonY);
            return c[2] > c[0] + 80 && c[2] > c[1] + 30;
        };
    }

    // The lobby's offline screen in a picture within a minute.
    void ExpectTheOfflineScreen(const std::string& window, const std::string& picture)
    {
        const auto buttonShown = OfflineButtonShown();
        EXPECT_TRUE(buttonShown(ScreenshotUntil(window, picture, buttonShown, std::chrono::seconds(60))))
            << "the offline screen's Play offline button";
    }

    // How often the state has been entered so far.
    int Entered(const std::string& state)
    {
        const std::string log = GameLog();
        const std::string line = " to " + state + "\n";
        int n = 0;
        for (size_t p = log.find(line); p != std::string::npos; p = log.find(line, p + 1))
            ++n;
        return n;
    }

    // The window's size as the program logged it when it made the window.
    bool ReadWindowSize()
    {
        // The game's lines reach its output on their own thread: its window may show before the line is there.
        std::string log;
        size_t at = std::string::npos;
        WaitFor(
            [&]
            {
                log = Log();
                at = log.find("Created window: <");
                return at != std::string::npos && log.find('>', at) != std::string::npos;
            },
            60000ms);
        return at != std::string::npos &&
               std::sscanf(log.c_str() + at, "Created window: <%d x %d>", &mWindowW, &mWindowH) == 2;
    }

    struct GuiBox
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // A frame's rectangle in window pixels (top-left origin) where the GUI library lays it out for the window.
    bool GuiBoxOf(const char* document, const char* frame, GuiBox& box)
    {
        guiprobe::LaidOutGui gui(std::string("content_parvane/guis/HV/") + document, mWindowW, mWindowH);
        Zek::CGuiFrame* f = gui.Loaded() ? gui.Find(frame) : nullptr;
        if (!f)
            return false;
        Zek::Vector2i pos, size;
        f->GetScreenRect(pos, size);
        box = GuiBox{pos.x, mWindowH - (pos.y + size.y), pos.x + size.x, mWindowH - pos.y};
        return true;
    }
    // The mean brightness inside the box, an eighth in from each edge.
    static double MeanBrightness(const PngInfo& png, const GuiBox& b)
    {
        const int dx = (b.x1 - b.x0) / 8, dy = (b.y1 - b.y0) / 8;
        double sum = 0.0;
        int n = 0;
        for (int y = std::max(0, b.y0 + dy); y < std::min(png.height, b.y1 - dy); ++y)
            for (int x = std::max(0, b.x0 + dx); x < std::min(png.width, b.x1 - dx); ++x, ++n)
                for (int c = 0; c < 3; ++c)
                    sum += png.pixels[(size_t(y) * png.width + x) * png.channels + c];
        return n > 0 ? sum / (3.0 * n) : 0.0;
    }

    // Clicks the frame's middle as the document lays it out for the window; false, with a failure, when the
    // document has no such frame.
    bool ClickFrame(const std::string& window, const char* document, const char* frame)
    {
        guiprobe::LaidOutGui gui(std::string("content_parvane/guis/HV/") + document, mWindowW, mWindowH);
        int x = 0, y = 0;
        if (!gui.Loaded() || !gui.Centre(frame, x, y))
        {
            ADD_FAILURE() << document << " has no frame " << frame;
            return false;
        }
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
        return true;
    }

    // "Exit", and its question's "Confirm_Ok" where the game asks (a sitting with shots), from a game back to
    // the main menu. A game with nothing to lose leaves at once: no press follows it to the menus.
    void BackToTheMainMenu(const std::string& window)
    {
        const int menus = Entered("MainMenu");
        const int exiting = Entered("Exiting");
        for (int i = 0; i < 10 && Entered("Exiting") == exiting; ++i)
        {
            ASSERT_TRUE(ClickFrame(window, "game.gui", "Exit"));
            if (WaitFor([&] { return Entered("Exiting") > exiting; }, 1500ms))
                break;
            ASSERT_TRUE(ClickFrame(window, "game.gui", "Confirm_Ok"));
            WaitFor([&] { return Entered("Exiting") > exiting; }, 10000ms);
        }
        ASSERT_GT(Entered("Exiting"), exiting) << GameLog();
        ASSERT_TRUE(WaitFor([&] { return Entered("MainMenu") > menus; }, 120000ms)) << GameLog();
    }

    // Clicks the middle of a frame of a screen's document, where the GUI library lays the frame out for the
    // window, until the state is entered once more. A click during a fade is not taken, so it is repeated,
    // slowly enough that a click never reaches the next screen.
    bool ClickUntilEntered(const std::string& window, const char* document, const char* frame, const std::string& state)
    {
        guiprobe::LaidOutGui gui(std::string("content_parvane/guis/HV/") + document, mWindowW, mWindowH);
        int x = 0, y = 0;
        if (!gui.Loaded() || !gui.Centre(frame, x, y))
        {
            ADD_FAILURE() << document << " has no frame " << frame;
            return false;
        }
        const int before = Entered(state);
        for (int i = 0; i < 12; ++i)
        {
            Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
            if (WaitFor([&] { return Entered(state) > before; }, 10000ms))
                return true;
        }
        return false;
    }

    // Screenshots (each named <name>, the last one kept) until one shows what is asked or the cap has passed;
    // `between` runs before each, else a second passes between them.
    PngInfo ScreenshotUntil(const std::string& window, const std::string& name,
                            const std::function<bool(const PngInfo&)>& shows, std::chrono::seconds cap,
                            const std::function<void()>& between = nullptr)
    {
        PngInfo png;
        const auto deadline = WaitDeadline(cap);
        do
        {
            if (between)
                between();
            png = Screenshot(window, name);
            mDumps.erase(std::unique(mDumps.begin(), mDumps.end()), mDumps.end());
            if (png.pixelsComplete && shows(png))
                break;
            if (!between)
                std::this_thread::sleep_for(1000ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return png;
    }

    // Pictures of a screen that shows for a few seconds only (the hole score between two holes shows for five):
    // F11 is pressed every fifth of a second while fewer than two of its pictures are still to come, so that a
    // picture is taken in nearly every frame, however long a frame and a picture take on a busy machine; every
    // picture is judged as it comes. `between` runs before each key. The first picture that shows what is asked
    // is kept as "<name>.png" (or the last one, when none does within the cap).
    PngInfo WatchPictures(const std::string& window, const std::string& name,
                          const std::function<bool(const PngInfo&)>& shows, std::chrono::seconds cap,
                          const std::function<void()>& between = nullptr)
    {
        std::set<std::string> seen = ListFolder("ScreenShots");
        PngInfo png;
        std::string kept;
        int pending = 0;
        auto lastKey = std::chrono::steady_clock::time_point();
        const auto deadline = WaitDeadline(cap);
        bool shown = false;
        while (!shown && std::chrono::steady_clock::now() < deadline)
        {
            const auto now = std::chrono::steady_clock::now();
            // A key whose picture never came (pressed while the window had no focus) is given up after a while.
            if (pending < 2 || now - lastKey > kFrameNet)
            {
                if (between)
                    between();
                Xdo({"windowfocus", window});
                Xdo({"key", "F11"});
                pending = std::min(pending + 1, 2);
                lastKey = now;
            }
            std::vector<std::string> come;
            for (const std::string& file : ListFolder("ScreenShots"))
                if (!seen.count(file) && IsGameScreenshot(file))
                    come.push_back(file);
            // In the order the game numbered them.
            std::sort(come.begin(), come.end(),
                      [](const std::string& a, const std::string& b)
                      { return a.size() != b.size() ? a.size() < b.size() : a < b; });
            for (const std::string& file : come)
            {
                seen.insert(file);
                pending = std::max(pending - 1, 0);
                const PngInfo picture = WaitForPng("ScreenShots/" + file);
                if (!picture.pixelsComplete || shown)
                    continue;
                png = picture;
                kept = file;
                shown = shows(picture);
            }
            std::this_thread::sleep_for(200ms);
        }
        if (!kept.empty())
        {
            std::filesystem::copy_file("ScreenShots/" + kept, mRoot + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
            mDumps.push_back(name + ".png");
        }
        return png;
    }

    // F11 until the picture shows the screen rather than a fade to black, or, given `shows`, until it shows
    // what is asked (a screen still fading in, or with the console still rolling up, is not the screen yet);
    // the picture is kept beside the test's output as "<name>.png" when the test fails or ZEL_E2E_DUMP is set.
    PngInfo Screenshot(const std::string& window, const std::string& name,
                       const std::function<bool(const PngInfo&)>& shows = nullptr)
    {
        std::set<std::string> seen = ListFolder("ScreenShots");
        PngInfo png;
        std::string shot;
        const auto deadline = WaitDeadline(shows ? kFrameNet : 60000ms);
        do
        {
            Xdo({"windowfocus", window});
            Xdo({"key", "F11"});
            shot.clear();
            if (!WaitFor(
                    [&]
                    {
                        for (const std::string& file : ListFolder("ScreenShots"))
                            if (!seen.count(file) && IsGameScreenshot(file))
                                shot = file;
                        return !shot.empty();
                    },
                    kFrameNet))
                break;
            seen.insert(shot);
            png = WaitForPng("ScreenShots/" + shot);
            if (png.pixelsComplete)
            {
                const std::array<double, 3> mean = png.MeanOfRows(0, png.height);
                if (shows ? shows(png) : mean[0] + mean[1] + mean[2] > 120.0)
                    break;
            }
            std::this_thread::sleep_for(1000ms);
        } while (std::chrono::steady_clock::now() < deadline);
        if (!shot.empty())
        {
            std::filesystem::copy_file("ScreenShots/" + shot, mRoot + "/" + name + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
            mDumps.push_back(name + ".png");
        }
        return png;
    }

    // One F11 picture, whatever it shows (a dark page is no fade to wait out): it proves a frame was drawn
    // after the input before it. Kept like Screenshot's; incomplete when none came within the wait.
    PngInfo Photograph(const std::string& window, const std::string& name,
                       std::chrono::milliseconds wait = kFrameNet)
    {
        const std::set<std::string> seen = ListFolder("ScreenShots");
        Xdo({"windowfocus", window});
        Xdo({"key", "F11"});
        std::string shot;
        WaitFor(
            [&]
            {
                for (const std::string& file : ListFolder("ScreenShots"))
                    if (!seen.count(file) && IsGameScreenshot(file))
                        shot = file;
                return !shot.empty();
            },
            wait);
        if (shot.empty())
            return PngInfo();
        const PngInfo png = WaitForPng("ScreenShots/" + shot);
        std::filesystem::copy_file("ScreenShots/" + shot, mRoot + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
        mDumps.push_back(name + ".png");
        return png;
    }

    // Writes how long the test has run at this stage to the output, for a slow machine's record.
    void Stage(const char* what) const
    {
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - mBegin);
        std::fprintf(stderr, "[%3lld s] %s\n", static_cast<long long>(s.count()), what);
    }

    // The window's size read from the log, then from the splash, once it shows, to the main menu, where the
    // frames are made cheap unless the test judges how finely they are drawn, and the game's notices are
    // hidden from the pictures to come.
    void ToTheMainMenu(const std::string& window)
    {
        ASSERT_TRUE(ReadWindowSize()) << Log();
        ASSERT_TRUE(WaitFor([&] { return Entered("Splash") > 0; }, 240000ms)) << GameLog() << Log();
        ASSERT_TRUE(ClickUntilEntered(window, "splash.gui", "Start", "MainMenu")) << GameLog() << Log();
        if (!mFullQualityFrames)
        {
            ASSERT_NO_FATAL_FAILURE(CheapFrames(window));
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE(HideNotices(window));
        }
    }

    // The frame-time log on: a line a second of the frames drawn in it ("Frame times: ...").
    void LogFrameTimes(const std::string& window)
    {
        EXPECT_TRUE(SetConsole(window, true));
        Xdo({"type", "e_LogFrameTimes 1"});
        Xdo({"key", "Return"});
        EXPECT_TRUE(SetConsole(window, false));
    }

    // From the main menu through "Play course", the options and the hole choice's "Tee off" to the loading
    // screen.
    void TeeOff(const std::string& window)
    {
        EXPECT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
        EXPECT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
        EXPECT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
    }

    // Each picture the tests take (F11) makes the game note it at the top left of the screen for five seconds
    // of its time ("Saved Screenshot: ..."), over what the next picture is judged by (the menu's sky, a
    // panel): on a slow machine the note of one picture still shows in the next. The console turns the notes
    // off ("e_ShowDbgMsgs"), as a player could; the pictures then show the screens alone.
    void HideNotices(const std::string& window)
    {
        Console(window, {"e_ShowDbgMsgs 0"});
    }

    // Commands typed into the console, which has run them once it shows closed again.
    void Console(const std::string& window, std::initializer_list<std::string> commands)
    {
        ASSERT_TRUE(Focus(window));
        ASSERT_TRUE(SetConsole(window, true));
        for (const std::string& command : commands)
        {
            Xdo({"type", command});
            Xdo({"key", "Return"});
        }
        ASSERT_TRUE(SetConsole(window, false));
    }

    // Most games here judge what the game does, not how finely the software renderer draws it. The console
    // runs a file that turns multisampling, ambient occlusion, shadow casting, refraction and the depth
    // pre-pass off, as a player could: a frame then costs the software renderer a quarter to a fifth of its
    // time (a round at 960x540 on two cores: 130 ms instead of 620), and since a frame counts at most a fifth
    // of a second of the game's time, the game's clock keeps up with the wall clock again. The ball's flight
    // runs three times as fast ("sc_PhysicsTimeScale"): it is simulated in fixed steps, so it lands where it
    // would, only sooner. It also draws as the engine's low preset does: no grass, the trees' cards from 25 m,
    // bilinear filtering, no detail textures on the terrain, no water reflection (the practice walk alone on
    // one core: 207 s instead of 353); and no water at all ("l_Water 0", a tenth of a frame on the range). The
    // keys reach the console in order, so the file has run once the console shows closed.
    void CheapFrames(const std::string& window)
    {
        Console(window, {CheapFramesCommand()});
    }

    // Writes the file into the working folder and gives the console command that runs it. It hides the game's
    // notices too, as HideNotices does.
    static std::string CheapFramesCommand()
    {
        std::ofstream("e2e_frames.cfg")
            << "pipe_Msaa 0\npipe_Ssao 0\nsm_Cast 0\npipe_Refraction 0\npipe_DepthPass 0\ne_ShowDbgMsgs 0\n"
            << "sc_PhysicsTimeScale 3\n"
            << "ug_Enabled 0\nf_LODStart 25\nf_LODRange 5\nr_textureFilter bilinear\nt_UseDetailTextures 0\n"
            << "sc_Reflection 0\nl_Water 0\n";
        return "execfile e2e_frames.cfg";
    }

    // The game started with the settings, its window found and focused, through the splash to the main menu.
    void StartAtTheMainMenu(const std::string& settings, pid_t& program, std::string& window)
    {
        WriteSettings(settings);
        program = StartProgram({"./ZELClub", "-legacy", "-pc"});
        ASSERT_GT(program, 0);
        window = FindWindow();
        ASSERT_FALSE(window.empty()) << Log();
        ASSERT_TRUE(Focus(window));
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
    }

    // The window closed as a player closes it: the game exits cleanly.
    void CloseAndExit(const std::string& window, pid_t program)
    {
        CloseWindow(window);
        EXPECT_EQ(WaitExit(program, 120000ms), 0);
        mPrograms.clear();
    }

    // From the splash through the main menu (the demo course, the only full course of the run folder, comes
    // first), the round's options and the hole choice as they open, and loading into the round. The main
    // menu and the options are photographed on the way when shots is set.
    void ThroughTheMenusToTheRound(const std::string& window, bool shots)
    {
        ASSERT_NO_FATAL_FAILURE(ToTheMainMenu(window));
        if (shots)
            ExpectMenuShown(MenuPicture(window, "mainmenu"));
        ASSERT_TRUE(ClickUntilEntered(window, "mainmenu.gui", "CoursePlay", "Options")) << GameLog() << Log();
        if (shots)
            ExpectMenuShown(MenuPicture(window, "options"));
        ASSERT_TRUE(ClickUntilEntered(window, "options.gui", "Frame_Play", "OptionsHoles")) << GameLog() << Log();
        ASSERT_TRUE(ClickUntilEntered(window, "options_holes.gui", "Frame_Play", "Loading")) << GameLog() << Log();
        ASSERT_TRUE(WaitFor([&] { return Entered("Game") > 0; }, 240000ms)) << GameLog() << Log();
    }

    // A menu over the course picture: sky blue at the top, grass green at the bottom, dark panels between.
    static bool MenuShown(const PngInfo& png, std::array<double, 3>& top, std::array<double, 3>& bottom)
    {
        top = png.MeanOfRows(0, png.height / 20);
        bottom = png.MeanOfRows(png.height * 19 / 20, png.height);
        return top[2] > top[0] + 30.0 && bottom[1] > bottom[0] + 20.0;
    }
    static void ExpectMenuShown(const PngInfo& png)
    {
        ASSERT_TRUE(png.pixelsComplete);
        std::array<double, 3> top{}, bottom{};
        MenuShown(png, top, bottom);
        EXPECT_GT(top[2], top[0] + 30.0) << "sky";
        EXPECT_GT(bottom[1], bottom[0] + 20.0) << "grass";
    }

    // The picture of a menu once it has faded in over the course picture, for ExpectMenuShown to judge.
    PngInfo MenuPicture(const std::string& window, const std::string& name)
    {
        return Screenshot(window, name,
                          [](const PngInfo& png)
                          {
                              std::array<double, 3> top{}, bottom{};
                              return MenuShown(png, top, bottom);
                          });
    }

    bool mFullQualityFrames = false;  // set by a test that judges the drawn picture itself
    int mWindowW = 0;
    int mWindowH = 0;
    int mGrabWidth = 0;
    static constexpr std::array<uint8_t, 3> kLeftOut{0, 255, 0};
    std::vector<std::array<int, 4>> mNotConsole;
    std::string mDisplay;
    pid_t mXvfb = -1;
    std::optional<ScratchDir> mRootDir;
    std::string mRoot;
    std::string mUserFolder;
    std::vector<std::string> mEnv;
    std::vector<pid_t> mPrograms;
    std::vector<std::string> mDumps;  // names in mRoot
    ScratchCwd mWork;
};

// ---- Shared steps of several tests ----

// How often a part occurs in a text.
inline int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// The seconds of the frame-time log ("e_LogFrameTimes") in a piece of the program's log.
struct FrameSeconds
{
    int seconds = 0;
    int frames = 0;
    int longestMs = 0;
    int slow = 0;  // frames over 100 ms
};

inline FrameSeconds ReadFrameSeconds(const std::string& log)
{
    FrameSeconds s;
    const std::string prefix = "Frame times: ";
    for (size_t p = log.find(prefix); p != std::string::npos; p = log.find(prefix, p + 1))
    {
        int frames = 0, longest = 0, slow = 0;
        if (std::sscanf(log.c_str() + p + prefix.size(), "%d frames, longest %d ms, %d over 100 ms", &frames, &longest,
                        &slow) != 3)
            continue;
        ++s.seconds;
        s.frames += frames;
        s.slow += slow;
        s.longestMs = std::max(s.longestMs, longest);
    }
    return s;
}

// Whether a line of the log holds every part, the first one first.
inline bool HasLineWith(const std::string& log, const std::vector<std::string>& parts)
{
    for (size_t p = log.find(parts[0]); p != std::string::npos; p = log.find(parts[0], p + 1))
    {
        const std::string line = log.substr(p, log.find('\n', p) - p);
        bool all = true;
        for (const std::string& part : parts)
            all = all && line.find(part) != std::string::npos;
        if (all)
            return true;
    }
    return false;
}

// A figure of a process's status in KB (0 when it cannot be read): "VmHWM:" its peak resident memory so far,
// "VmRSS:" what it holds now, "VmPeak:" its peak address space.
inline long ProcessStatusKB(pid_t pid, const char* field)
{
    const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + std::strlen(field));
}

// The working folder's "courses" becomes a folder of its own holding a copy of the demo course, for a test
// to change; the file names are relative to the working folder.
inline void CopyDemoCourse()
{
    namespace fs = std::filesystem;
    const fs::path source = fs::read_symlink("courses") / "zel_demo";
    fs::remove("courses");
    fs::create_directories("courses/zel_demo");
    fs::copy(source, "courses/zel_demo", fs::copy_options::recursive);
}

// The working folder's "courses" becomes a folder of its own holding links to the run folder's courses but
// the demo course: a course a test adds is the one the menu chooses. Returns the run folder's courses folder.
inline std::filesystem::path CoursesWithoutTheDemo()
{
    namespace fs = std::filesystem;
    const fs::path source = fs::read_symlink("courses");
    fs::remove("courses");
    fs::create_directories("courses");
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "zel_demo")
            fs::create_directory_symlink(entry.path(), fs::path("courses") / entry.path().filename());
    return source;
}

inline void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = ReadWholeFile(path);
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sky above, green ground below: shots are taken until the view shows the course or three minutes have passed
// (the software renderer on a busy machine draws a frame or two a second).
inline void ExpectTheCourseInView(const std::string& window, const std::function<void(const char*)>& key,
                                  std::string* lastShot = nullptr)
{
    std::set<std::string> seen;
    std::array<double, 3> sky{}, ground{};
    const auto deadline = WaitDeadline(180s);
    do
    {
        std::this_thread::sleep_for(2000ms);
        key("F11");
        std::string shot;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                for (const std::string& name : ListFolder("ScreenShots"))
                    if (!seen.count(name) && IsGameScreenshot(name))
                        shot = name;
                return !shot.empty();
            },
            kFrameNet));
        seen.insert(shot);
        if (lastShot)
            *lastShot = shot;
        PngInfo png;
        WaitFor(
            [&]
            {
                png = DecodePng(ReadWholeFile("ScreenShots/" + shot));
                return png.pixelsComplete;
            },
            kFrameNet);
        ASSERT_TRUE(png.pixelsComplete);
        sky = png.MeanOfRows(0, png.height / 4);
        ground = png.MeanOfRows(png.height * 3 / 4, png.height);
    } while (!(sky[2] > sky[0] && ground[1] > ground[0] + 20.0 && ground[1] > ground[2] + 20.0) &&
             std::chrono::steady_clock::now() < deadline);
    EXPECT_GT(sky[2], sky[0]) << "blue sky in " << window;
    EXPECT_GT(ground[1], ground[0] + 20.0) << "green ground";
    EXPECT_GT(ground[1], ground[2] + 20.0) << "green ground";
}

// Nothing the sanitizers report in what the program printed.
inline void ExpectNoSanitizerReport(const std::string& output)
{
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("ThreadSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error:"), std::string::npos) << output;
}

// The round saves itself once the terrain around the tee is in and a click skipped the fly-over; the
// saved text tells where the players stand.
inline std::string WaitForTheRoundToStart(const std::string& saved, const std::function<void()>& click)
{
    // Six minutes: a saturated machine draws a frame or two a second while the course streams in.
    const auto deadline = WaitDeadline(360s);
    while (std::chrono::steady_clock::now() < deadline)
    {
        click();
        if (WaitFor([&] { return ReadWholeFile(saved).find("<gamestate>") != std::string::npos; }, 3000ms))
            return ReadWholeFile(saved);
    }
    return std::string();
}
