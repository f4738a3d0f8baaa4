// The program entry of ZELClub: the program's own folder, one instance, the command line, the user folder and
// settings, the window size, the engine, the window-message hook, the frame loop, and the settings saved at the
// end. A start that fails ends with a failure status.

#include "game/screens/Settings.h"
#include "game/shell/Game.h"
#include "game/shell/OnlineWiring.h"
#include "game/shell/Shell.h"

#include "engine/core/Platform.h"
#include "engine/core/PlatformShell.h"
#include "engine/framework/Engine.h"
#include "engine/framework/Window.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Hybrid-graphics drivers read these exported values and run the program on the discrete GPU.
extern "C"
{
    __attribute__((visibility("default"), used)) uint32_t NvOptimusEnablement = 1;
    __attribute__((visibility("default"), used)) int32_t AmdPowerXpressRequestHighPerformance = 1;
}

namespace
{
// The game's files (its content, courses, "Interfaces", the companion program) lie beside the program, and its
// screenshots go there: the program's folder becomes the current one, whatever folder a launcher or a desktop
// shortcut started it in, before anything is read. The names the game reads stay relative to it. A program whose
// folder cannot be told or entered does not start: the working folder is anybody's, and the plug-ins in its
// "Interfaces" would be loaded as the game's own.
bool EnterProgramFolder()
{
    const Zek::CStrL folder = Platform_FindProgramFolder(nullptr, kEngineMaterials);
    if (folder.IsEmpty())
    {
        std::fprintf(stderr,
                     "Cannot tell the program's folder from the name it was started by: the game does not start from "
                     "the working folder '%s'\n",
                     GetCurrentFolder().GetBuffer());
        return false;
    }
    Zek::CStrL why;
    if (!Platform_SetCurrentFolder(folder.GetBuffer(), &why))
    {
        std::fprintf(stderr, "Cannot enter the program's folder '%s' (%s): the game does not start from the working "
                     "folder '%s'\n",
                     folder.GetBuffer(), why.GetBuffer(), GetCurrentFolder().GetBuffer());
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    if (!EnterProgramFolder())
        return EXIT_FAILURE;
    if (!Platform_AcquireSingleInstance(kSingleInstanceName))
    {
        // Another instance runs: bring its window to the front and leave without a word.
        Platform_RaiseRunningWindow(kWindowTitle);
        return 0;
    }

    // A logout or Ctrl-C closes the program as the window's close button does: settings saved, providers
    // and their threads stopped.
    Platform_CatchTerminationSignals();
    Shell_ParseCommandLine(Shell_JoinArguments(argc, argv).GetBuffer());
    Game_SetScreens(&OnlineWiring_Screens());

    const Zek::CStrL userFolder = GetAppDataFolder(true, "Halvek\\DEZozi\\");
    OnlineWiring_InstallSettings();
    Settings_Load(userFolder.GetBuffer());

    unsigned flags = 0;
    int width = 0;
    int height = 0;
    int desktopWidth = 0;
    int desktopHeight = 0;
    Window_GetDesktopSize(desktopWidth, desktopHeight);
    Shell_ChooseWindow(gSettings, desktopWidth, desktopHeight, flags, width, height);

    // The read root stays empty: names are read from the current folder, the program's own. A start that cannot
    // go on has said why (standard error and the log); a launcher hears it failed.
    if (!Engine_Init(kWindowTitle, gVersionText, width, height, "", userFolder.GetBuffer(), flags, nullptr, nullptr))
        return EXIT_FAILURE;

    // Again, in case a library started by the engine put its own handlers in.
    Platform_CatchTerminationSignals();
    Window_Restore();
    Window_HookWndProc(WndProcHook);
    WindowMessages_Listen(kWindowTitle, Window_RaiseMaximized);

    while (Engine_Tick())
    {
    }

    Settings_Save();
    Engine_Shutdown();
    return 0;
}
