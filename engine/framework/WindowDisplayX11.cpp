// The X11 side of the window: what happens when the display connection dies under the program.
//
// Xlib's default ends the process with exit() from inside whatever call met the dead connection; the
// engine and the game would then never shut down, the settings would not be saved, and static objects
// would be torn down while the engine still holds their resources. An exit handler that returns keeps
// the process alive: Xlib marks the connection dead, every later call on it returns at once, and the
// frame loop sees the flag and closes the program the ordinary way.
#include "engine/framework/Window.h"

#include "engine/core/Log.h"

#include <X11/Xlib.h>

#include <atomic>

// From GLFW's X11 back-end (glfw3native.h would pull in the headers of every X extension it uses).
extern "C" Display* glfwGetX11Display(void);

namespace
{
std::atomic<bool> gDisplayLost{false};

int OnDisplayError(Display*)
{
    if (!gDisplayLost.exchange(true))
        gLog.Warning("The connection to the display was lost: the game closes");
    return 0;
}

void OnDisplayExit(Display*, void*)
{
    gDisplayLost = true;
}
}  // namespace

void Window_WatchDisplayConnection()
{
    Display* display = glfwGetX11Display();
    if (!display)
        return;
    XSetIOErrorHandler(OnDisplayError);
    XSetIOErrorExitHandler(display, OnDisplayExit, nullptr);
}

bool Window_DisplayLost()
{
    return gDisplayLost;
}
