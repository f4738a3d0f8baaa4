// End to end: the small GUI program runs a game state with a ".gui" document on
// an X display (its own Xvfb when there is none), and xdotool clicks and types
// into it: a button pops a press and a click (two clicks on one pixel within half
// a second make the second a double click: a click without a press); a clamped
// digits-only edit box takes typed text; a combo box opens its list and shows the
// picked item in its label.

#include "tests/support/Built.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace std::chrono_literals;

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& output)
{
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 3000ms))
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// The lines the program printed with the prefix ("EVENT ", "TEXT "), without it.
std::vector<std::string> Lines(const std::string& output, const std::string& prefix)
{
    std::vector<std::string> lines;
    size_t p = 0;
    while ((p = output.find(prefix, p)) != std::string::npos)
    {
        const size_t end = output.find('\n', p);
        if (end == std::string::npos)
            break;
        if (p == 0 || output[p - 1] == '\n')
            lines.push_back(output.substr(p + prefix.size(), end - p - prefix.size()));
        p = end;
    }
    return lines;
}

std::vector<std::string> Events(const std::string& output)
{
    return Lines(output, "EVENT ");
}

class GuiClickE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Built(ZEL_GUI_CLICK_APP)) << "the GUI test program";
        if (const char* display = std::getenv("DISPLAY"); display && *display)
            mDisplay = display;
        else if (!StartXvfb())
            GTEST_SKIP() << "no DISPLAY and no Xvfb could be started";
        mEnv = {"HOME=" + mDir.Path(),
                "DISPLAY=" + mDisplay,
                "XDG_RUNTIME_DIR=" + mDir.Path(),
                "MESA_GL_VERSION_OVERRIDE=4.6",
                "MESA_GLSL_VERSION_OVERRIDE=460",
                "ALSOFT_DRIVERS=null",
                "ASAN_OPTIONS=detect_leaks=0",
                "PATH=/usr/bin:/bin"};
        if (const char* authority = std::getenv("XAUTHORITY"); authority && mXvfb <= 0)
            mEnv.push_back(std::string("XAUTHORITY=") + authority);
        // A sanitizer build's program reports by the same rules as the test: a report stops it.
        for (const char* options : {"TSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(options))
                mEnv.push_back(std::string(options) + "=" + value);
    }
    void TearDown() override
    {
        Stop(mApp);
        Stop(mXvfb);
    }
    bool StartXvfb()
    {
        for (int n = 150; n < 200; ++n)
        {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (Exists("/tmp/.X" + std::to_string(n) + "-lock") || Exists(socket))
                continue;
            mXvfb = Spawn({"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                          {"PATH=/usr/bin:/bin"}, "/dev/null");
            if (mXvfb > 0 && WaitFor([&] { return Exists(socket); }, 5000ms))
            {
                mDisplay = ":" + std::to_string(n);
                return true;
            }
            Stop(mXvfb);
            mXvfb = -1;
        }
        return false;
    }
    // Starts the program on the document and waits until it has drawn it; returns its window id.
    std::string StartApp(const std::string& gui, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {ZEL_GUI_CLICK_APP, gui, mDir.Path() + "/"};
        args.insert(args.end(), extra.begin(), extra.end());
        mApp = Spawn(args, mEnv, mOutput);
        if (mApp <= 0 || !WaitFor([&] { return ReadWholeFile(mOutput).find("READY") != std::string::npos; }, 15000ms))
            return "";
        std::string window;
        WaitFor(
            [&]
            {
                window = Xdo({"search", "--name", "^GuiClick$"});
                return !window.empty();
            },
            5000ms);
        return window.substr(0, window.find('\n'));
    }
    // The move and the click reach the program in this order, so the click lands where the pointer went.
    void ClickAt(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        Xdo({"click", "1"});
    }
    // Waits until the program's GUI time has gone on by the time since the last event it printed: the
    // GUI counts frame times, which a slow frame cuts short, so the wall clock says nothing about it.
    bool WaitGuiTimeAfterLastEvent(std::chrono::milliseconds time)
    {
        return WaitFor(
            [&]
            {
                const std::string output = Output();
                const size_t event = output.rfind("EVENT ");
                if (event == std::string::npos)
                    return false;
                const std::vector<std::string> clocks = Lines(output.substr(event), "CLOCK ");
                return clocks.size() >= 2 && std::stoll(clocks.back()) - std::stoll(clocks.front()) >= time.count();
            },
            30000ms);
    }
    std::string Output() { return ReadWholeFile(mOutput); }
    bool OutputHas(const std::string& line)
    {
        return WaitFor([&] { return Output().find(line) != std::string::npos; }, 5000ms);
    }

    std::string Xdo(const std::vector<std::string>& args)
    {
        std::vector<std::string> command = {"xdotool"};
        command.insert(command.end(), args.begin(), args.end());
        const std::string out = mDir.File(("xdo" + std::to_string(mXdoRuns++)).c_str());
        const pid_t pid = Spawn(command, mEnv, out);
        int status = 0;
        if (pid > 0 && !WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5000ms))
            Stop(pid);
        return ReadWholeFile(out);
    }

    ScratchDir mDir{"zel_gui_e2e_"};
    std::string mOutput = mDir.File("output.txt");
    std::string mDisplay;
    std::vector<std::string> mEnv;
    pid_t mXvfb = -1;
    pid_t mApp = -1;
    int mXdoRuns = 0;
};

TEST_F(GuiClickE2E, ClickAndDoubleClickOnAButton)
{
    // A 400 x 300 window; the button covers GUI x 100..300, y 100..200 (window
    // rows 100..200 from the top).
    const std::string gui = mDir.WriteText("click.gui", R"(<Gui Ver="7">
  <Frame Name="Root" FrameFlags="48"><Keys><Key Flags="37"/></Keys>
    <Children>
      <Frame Name="Button" FrameFlags="124" Col="40 160 60 255"><Keys><Key Pos="100 100" Size="200 100"/></Keys></Frame>
    </Children>
  </Frame>
</Gui>
)");
    const std::string output = mOutput;
    const std::string window = StartApp(gui);
    ASSERT_FALSE(window.empty()) << Output();

    // One click in the button, then, well after it, two clicks 150 ms apart on
    // one pixel.
    ClickAt(window, 200, 150);
    ASSERT_TRUE(WaitFor([&] { return Events(ReadWholeFile(output)).size() >= 2; }, 5000ms)) << ReadWholeFile(output);
    // Well apart in the GUI's time (more than its half second), so the next click is no double click.
    ASSERT_TRUE(WaitGuiTimeAfterLastEvent(800ms)) << ReadWholeFile(output);
    Xdo({"click", "--repeat", "2", "--delay", "150", "1"});
    ASSERT_TRUE(WaitFor([&] { return Events(ReadWholeFile(output)).size() >= 5; }, 5000ms)) << ReadWholeFile(output);
    // Frames after the last click bring no further event.
    ASSERT_TRUE(WaitGuiTimeAfterLastEvent(100ms)) << ReadWholeFile(output);

    const std::vector<std::string> events = Events(ReadWholeFile(output));
    // GUI y counts from the bottom: window row 150 of 300 is GUI row 149.
    const std::vector<std::string> expected = {"2 Button 200 149", "0 Button 0 0", "2 Button 200 149", "0 Button 0 0",
                                               "0 Button 0 0"};
    EXPECT_EQ(events, expected) << ReadWholeFile(output);
}

TEST_F(GuiClickE2E, TypingIntoAClampedBoxAndPickingFromAComboBox)
{
    // A 400 x 300 window, GUI y from the bottom. The edit box covers window rows
    // 40..80, the combo box rows 110..150 and its list, hidden until the combo box
    // takes the focus, rows 160..280 with 40-pixel items from the top.
    const std::string gui = mDir.WriteText("boxes.gui", R"(<Gui Ver="7">
  <Frame Name="Root" FrameFlags="48"><Keys><Key Flags="37"/></Keys>
    <Children Count="2">
      <EditBox Name="Edit" FrameFlags="124" DigitsOnly="1" Clamp="1" ClampMin="0" ClampMax="100">
        <Keys><Key Pos="50 220" Size="200 40"/></Keys>
        <Children><Text Name="Text" FrameFlags="116"><Keys><Key Pos="0 0" Size="200 40"/></Keys></Text></Children>
      </EditBox>
      <ComboBox Name="Combo" FrameFlags="124">
        <Keys><Key Pos="50 150" Size="200 40"/></Keys>
        <Children Count="2">
          <Text Name="_Label" FrameFlags="116"><Keys><Key Pos="0 0" Size="200 40"/></Keys></Text>
          <List Name="_List" FrameFlags="108" Direction="1">
            <Keys><Key Pos="0 -130" Size="200 120"/></Keys>
            <Children><Text Name="Item" FrameFlags="116"><Keys><Key Pos="0 0" Size="200 40"/></Keys></Text></Children>
          </List>
        </Children>
      </ComboBox>
    </Children>
  </Frame>
</Gui>
)");
    const std::string window = StartApp(gui, {"_List=Alpha,Beta,Gamma"});
    ASSERT_FALSE(window.empty()) << Output();

    ClickAt(window, 150, 60);
    Xdo({"type", "--delay", "60", "150"});
    ASSERT_TRUE(OutputHas("TEXT Edit 100\n")) << Output();
    const std::vector<std::string> texts = Lines(Output(), "TEXT Edit ");
    EXPECT_EQ(texts.back(), "100") << Output();
    int edits = 0;
    for (const std::string& e : Events(Output()))
        edits += e.rfind("6 Edit ", 0) == 0;
    EXPECT_EQ(edits, 3) << Output();

    ClickAt(window, 150, 130);
    ClickAt(window, 150, 220);
    ASSERT_TRUE(OutputHas("TEXT Combo Beta\n")) << Output();
}

}  // namespace
