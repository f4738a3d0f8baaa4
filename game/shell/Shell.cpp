/*
 * Turns the command line into start-up flags, picks the window's flags and size, and routes window
 * messages. The arguments are first joined into one line, which the parser then cuts at each dash.
 */
#include "game/shell/Shell.h"

#include "game/screens/Settings.h"
#include "game/shell/Game.h"

#include "engine/core/PlatformShell.h"
#include "engine/framework/Window.h"

#include <cstring>

const char* const kSingleInstanceName = "UlmarGolf";
const char* const kWindowTitle = "ZoviRare";

namespace
{
// The piece is not terminated at its end, so length bounds the comparison. Equal lengths are
// required as well: "p" and "pcx" do not match "pc". Blanks at the front are not stripped.
void MatchWord(const char* piece, int length)
{
    while (length > 0 && piece[length - 1] == ' ')
        --length;
    struct Word
    {
        const char* text;
        bool* flag;
    };
    static const Word kWords[] = {{"debugstaging", &gDebugStaging},
                                  {"pc", &gForceTestProvider},
                                  {"sarvo", &gShowSarvoOption},
                                  {"debuglog", &gDebugLogs},
                                  {"legacy", &gLegacyStart}};
    for (const Word& word : kWords)
        if (static_cast<int>(std::strlen(word.text)) == length && std::strncmp(piece, word.text, length) == 0)
            *word.flag = true;
}
}  // namespace

void Shell_ParseCommandLine(const char* commandLine)
{
    const char* piece = commandLine ? commandLine : "";
    // For "-pc -legacy" the pieces are an empty one, "pc " and "legacy"; the blank after "pc" is
    // dropped in MatchWord.
    for (;;)
    {
        const char* dash = std::strchr(piece, '-');
        const int length = dash ? static_cast<int>(dash - piece) : static_cast<int>(std::strlen(piece));
        MatchWord(piece, length);
        if (!dash)
            break;
        piece = dash + 1;
    }
    gShowSarvoOption = true;
}

Zek::CStrL Shell_JoinArguments(int argc, char** argv)
{
    Zek::CStrL line;
    // Argument 0 is the program's name and is left out.
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            line.AppendChar(' ');
        line.Append(argv[i]);
    }
    return line;
}

void Shell_ChooseWindow(GameSettings& settings, int desktopWidth, int desktopHeight, unsigned& flags, int& width,
                        int& height)
{
    if (settings.Fullscreen)
    {
        // The size comes from the monitor (Engine_Init).
        flags = WINDOW_FULLSCREEN | WINDOW_HIDDEN;
        width = 1920;
        height = 1080;
        return;
    }
    flags = 0;
    width = settings.Window[2];
    height = settings.Window[3];
    // One bad side replaces both: a stored 2560 by 900 on a 1920 by 1080 desktop becomes 1920 by
    // 1080.
    if (width <= 0 || width > desktopWidth || height <= 0 || height > desktopHeight)
    {
        width = settings.Window[2] = 1920;
        height = settings.Window[3] = 1080;
    }
}

intptr_t WndProcHook(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == kWindowMessageCopyData)
    {
        gGameProviders->WindowProc(window, message, wParam, lParam);
        return 0;
    }
    return Window_CallPrevWndProc(window, message, wParam, lParam);
}
