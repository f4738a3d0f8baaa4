#include "game/shell/Shell.h"
#include "game/shell/Game.h"
#include "game/screens/Settings.h"

#include "engine/core/PlatformShell.h"
#include "engine/framework/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct Flags
{
    // The rows below fill these by position, so a change of order here silently changes what they
    // mean. The pc member is compared with gForceTestProvider.
    bool staging, pc, sarvo, debuglog, legacy;
};

void ResetFlags()
{
    // gShowSarvoOption is cleared too, yet each row expects it true, even the empty line: the
    // parser has to set it without being asked.
    gDebugStaging = gForceTestProvider = gShowSarvoOption = gDebugLogs = gLegacyStart = false;
}

TEST(ShellCommandLine, WordsSetTheirFlags)
{
    struct Case
    {
        const char* line;
        Flags expected;
    };
    // A dash starts a new piece even with no blank before it. "-pc -legacy" splits into "pc " and
    // "legacy", and the first matches once its trailing blank is dropped.
    const Case cases[] = {
        {"", {false, false, true, false, false}},
        {"-pc -legacy", {false, true, true, false, true}},
        {"-PC", {false, false, true, false, false}},    // case-sensitive
        {"- pc", {false, false, true, false, false}},   // a leading blank does not match
        {"-pc   ", {false, true, true, false, false}},  // trailing blanks are dropped
        {"-debugstaging-debuglog", {true, false, true, true, false}},
        {"-sarvo", {false, false, true, false, false}},
        {"pc", {false, true, true, false, false}},            // the text before the first '-' is a piece too
        {"-pcx -legac", {false, false, true, false, false}},  // whole words only
        {"-legacy\t", {false, false, true, false, false}},    // only blanks are trimmed
    };
    for (const Case& c : cases)
    {
        ResetFlags();
        Shell_ParseCommandLine(c.line);
        EXPECT_EQ(gDebugStaging, c.expected.staging) << c.line;
        EXPECT_EQ(gForceTestProvider, c.expected.pc) << c.line;
        EXPECT_EQ(gShowSarvoOption, c.expected.sarvo) << c.line;
        EXPECT_EQ(gDebugLogs, c.expected.debuglog) << c.line;
        EXPECT_EQ(gLegacyStart, c.expected.legacy) << c.line;
    }
    ResetFlags();
}

TEST(ShellCommandLine, ArgumentsJoinWithBlanks)
{
    char a0[] = "ZELClub", a1[] = "-pc", a2[] = "-legacy";
    char* argv[] = {a0, a1, a2};
    // Argument 0, the program's name, is left out, so a count of 1 gives an empty text.
    EXPECT_STREQ(Shell_JoinArguments(3, argv).GetBuffer(), "-pc -legacy");
    EXPECT_STREQ(Shell_JoinArguments(1, argv).GetBuffer(), "");
}

TEST(ShellWindow, SizeRules)
{
    struct Case
    {
        int storedW, storedH, desktopW, desktopH;
        int expectW, expectH;
        bool writtenBack;
    };
    // A stored size stays only when both sides fit the desktop; otherwise both are replaced. For
    // 1600 by 1200 on 1920 by 1080 the width fits but 1200 exceeds 1080, so the result is 1920 by
    // 1080.
    const Case cases[] = {
        {2560, 1440, 1920, 1080, 1920, 1080, true},
        {0, 0, 1920, 1080, 1920, 1080, true},
        {1600, 900, 1920, 1080, 1600, 900, false},
        {1920, 1080, 1920, 1080, 1920, 1080, false},  // as large as the desktop still fits
        {1600, 1200, 1920, 1080, 1920, 1080, true},   // too tall
        {800, 600, 0, 0, 1920, 1080, true},           // no monitor: even a small size gives way
        {1024, 768, 1280, 720, 1920, 1080, true},     // 1920 by 1080 even on a smaller desktop
    };
    for (const Case& c : cases)
    {
        GameSettings s;
        s.Fullscreen = false;
        s.Window[0] = 10;
        s.Window[1] = 20;
        s.Window[2] = c.storedW;
        s.Window[3] = c.storedH;
        // Neither mode yields 99, so reading 0 afterwards proves that the call wrote the flags.
        unsigned flags = 99;
        int w = 0, h = 0;
        Shell_ChooseWindow(s, c.desktopW, c.desktopH, flags, w, h);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(w, c.expectW) << c.storedW << "x" << c.storedH;
        EXPECT_EQ(h, c.expectH) << c.storedW << "x" << c.storedH;
        EXPECT_EQ(s.Window[2], c.writtenBack ? 1920 : c.storedW);
        EXPECT_EQ(s.Window[3], c.writtenBack ? 1080 : c.storedH);
        EXPECT_EQ(s.Window[0], 10);
    }
}

TEST(ShellWindow, FullScreenTakesTheMonitorAndKeepsTheStoredRectangle)
{
    GameSettings s;
    s.Fullscreen = true;
    s.Window[2] = 2560;
    s.Window[3] = 1440;
    unsigned flags = 0;
    int w = 0, h = 0;
    Shell_ChooseWindow(s, 1920, 1080, flags, w, h);
    EXPECT_EQ(flags, 3u);
    // Wider than the 1920 desktop, this would be overwritten in windowed mode; full screen must
    // leave it alone.
    EXPECT_EQ(s.Window[2], 2560);
}

TEST(ShellTables, NamesByStoredIndex)
{
    EXPECT_STREQ(gBallTypeNames[3].GetBuffer(), "No Ball");
    EXPECT_STREQ(gClubSetNames[2].GetBuffer(), "Game Improvement");
    EXPECT_STREQ(gShotShapeNames[4].GetBuffer(), "High");
    EXPECT_STREQ(gImpactNames[0].GetBuffer(), gImpactNames[8].GetBuffer());
    EXPECT_STREQ(gImpactNames[4].GetBuffer(), "Center Hit");
    EXPECT_STREQ(gVersionText, "34442.1.8");
}

int gPrevCalls = 0;
intptr_t PrevProc(void*, uint32_t, uintptr_t, intptr_t)
{
    ++gPrevCalls;
    return 7;
}

int gCopyCalls = 0;
intptr_t CopyProc(void*, uint32_t message, uintptr_t, intptr_t lParam)
{
    ++gCopyCalls;
    EXPECT_EQ(message, kWindowMessageCopyData);
    EXPECT_NE(lParam, 0);
    return 5;
}

// Providers that only count the data blocks of the window procedure.
class CopyCountingProviders : public IGameProviders
{
public:
    bool Create(int) override { return false; }
    bool Init() override { return false; }
    void DeInit() override {}
    void Update(float) override {}
    void SetParam(const char*, const char*) override {}
    void SelectInterface(const char*) override {}
    bool SecondPlatformReported() override { return false; }
    void Destroy() override {}
    bool TakeStatus(int&) override { return false; }
    intptr_t WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        return CopyProc(window, message, wParam, lParam);
    }
};

TEST(ShellWindowHook, DataBlocksGoToTheProviderAndTheRestToThePreviousProcedure)
{
    Window_HookWndProc(PrevProc);
    // Installed second, so that PrevProc is the procedure the hook passes other messages on to.
    Window_HookWndProc(WndProcHook);
    CopyCountingProviders providers;
    Game_SetProviders(&providers);

    WindowCopyData block{1, 3, "abc"};
    // The provider answers 5 but the hook returns 0: the provider's result is not handed back.
    EXPECT_EQ(WndProcHook(nullptr, kWindowMessageCopyData, 0, reinterpret_cast<intptr_t>(&block)), 0);
    EXPECT_EQ(gCopyCalls, 1);
    EXPECT_EQ(gPrevCalls, 0);

    EXPECT_EQ(WndProcHook(nullptr, 0x0F, 0, 0), 7);
    EXPECT_EQ(gPrevCalls, 1);
    // The counters run on through the test, so an unchanged 1 means this message never reached the
    // provider.
    EXPECT_EQ(gCopyCalls, 1);

    // The provider is a local object, so it must be unregistered before it goes out of scope or
    // the game would keep a dangling pointer.
    Game_SetProviders(nullptr);
}

}  // namespace
