/*
 * Runs the engine's single GLFW window: starting the library, creating the window and its context,
 * and turning its callbacks into queued input events. Window_InitGlfw has to succeed before
 * Window_Create, and Window_PollEvents then drives the callbacks and hands window messages to the
 * installed procedure. A full-screen switch takes two steps: Window_ToggleFullscreen records it in
 * gWindowMode, and Window_ApplyMode changes the window. Calls that would talk to the display first
 * ask Reachable or Window_DisplayLost, while those that only read or set GLFW's own state test
 * gWindow alone. Screenshots are read from the renderer here and finished by the file writer.
 */
#include "engine/framework/Window.h"

#include "engine/core/DebugText.h"
#include "engine/core/File.h"
#include "engine/core/FileWriter.h"
#include "engine/framework/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/PlatformShell.h"

#include "engine/render/Image.h"
#include "engine/render/Renderer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <memory>
#include <vector>

GLFWwindow* gWindow = nullptr;
WindowModeState gWindowMode = {};
Zek::CStr gAppTitle;
Zek::CStr gAppVersion;
void (*gWindowResizeFrame)() = nullptr;

namespace
{
// Errors before the engine log is open are dropped: the log object may not even be built yet.
bool gLogErrors = false;

// Both procedure pointers start here, so messages can be handed on without a null check before
// anything is hooked.
intptr_t DefaultWindowProc(void*, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

WindowProc gWindowProc = DefaultWindowProc;
// Holds one step of history only. Hooking A and then B leaves A here, and the default procedure is
// no longer reachable through the hook.
WindowProc gPrevWndProc = DefaultWindowProc;

// Set while the window is asked to minimise itself: without a window manager (a bare X server) GLFW cannot,
// which leaves the window as it was and is no error of the program's.
bool gIconifying = false;

// GLFW's last error, kept whether or not it is logged: without a display GLFW fails before the window's
// errors are logged, and a start that ends there must still say why.
char gStartError[512] = "";

void OnGlfwError(int, const char* description)
{
    // The text is copied because GLFW owns the description. Longer messages are cut to the buffer
    // and stay terminated.
    std::snprintf(gStartError, sizeof(gStartError), "%s", description ? description : "");
    if (!gLogErrors)
        return;
    if (gIconifying)
        gLog.Warning("Glfw - the window stays as it is: %s", description ? description : "");
    else
        gLog.Error("Glfw - %s", description ? description : "");
}

void OnKey(GLFWwindow*, int key, int, int action, int)
{
    // Repeats are dropped so that a held key gives one down and one up. Text entry still repeats,
    // since GLFW sends repeated characters through OnChar.
    if (key == GLFW_KEY_UNKNOWN || action == GLFW_REPEAT)
        return;
    Input_PushEvent(action == GLFW_PRESS ? INPUT_KEY_DOWN : INPUT_KEY_UP, key, 0, 0);
}

void OnChar(GLFWwindow*, unsigned int codePoint)
{
    Input_PushEvent(INPUT_CHAR, static_cast<int>(codePoint), 0, 0);
}

void OnMouseButton(GLFWwindow*, int button, int action, int)
{
    const bool press = action == GLFW_PRESS;
    switch (button)
    {
    case GLFW_MOUSE_BUTTON_LEFT:
        Input_PushEvent(press ? INPUT_LBUTTON_DOWN : INPUT_LBUTTON_UP, 0, 0, 0);
        break;
    case GLFW_MOUSE_BUTTON_RIGHT:
        Input_PushEvent(press ? INPUT_RBUTTON_DOWN : INPUT_RBUTTON_UP, 0, 0, 0);
        break;
    case GLFW_MOUSE_BUTTON_MIDDLE:
        Input_PushEvent(press ? INPUT_MBUTTON_DOWN : INPUT_MBUTTON_UP, 0, 0, 0);
        break;
    // Extra buttons, such as the side buttons of a mouse, queue nothing.
    default:
        break;
    }
}

void OnScroll(GLFWwindow*, double, double yOffset)
{
    if (yOffset != 0.0)
        Input_PushEvent(INPUT_MOUSE_WHEEL, static_cast<int>(yOffset), 0, 0);
}

void OnCursorPos(GLFWwindow* window, double x, double y)
{
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    // GLFW counts y from the top, the engine from the bottom row. In a window 600 high, y 0
    // becomes 599 and y 599 becomes 0.
    Input_PushEvent(INPUT_MOUSE_MOVE, 0, static_cast<int>(x), height - static_cast<int>(y) - 1);
}

void OnResize(GLFWwindow*, int width, int height)
{
    // A minimised window can report 0 by 0. The renderer gets at least 1 by 1, so sizes and aspect
    // ratios never divide by zero.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (gRenderer)
    {
        gRenderer->SetSize(width, height);
        gRenderer->SetViewportRect(0, 0, width, height);
    }
    // Keeps showing frames while the window is dragged or resized.
    if (gWindowMode.pending == 0 && gWindowResizeFrame)
        gWindowResizeFrame();
}

// The all-zero rectangle that gWindowMode starts with fails on its width, so "nothing saved yet"
// needs no separate flag. Negative positions fail too, which includes a window on a monitor left
// of or above the primary one.
bool Usable(const WindowRect& r)
{
    return r.x >= 0 && r.y >= 0 && r.width >= 1 && r.height >= 1;
}

// The window can be spoken to: it exists and its display connection is alive. Once Xlib reported the
// connection lost, no further call may reach it (Xlib's state of a dead connection is not safe to call into);
// the frame loop closes the program without it.
bool Reachable()
{
    return gWindow && !Window_DisplayLost();
}
}  // namespace

bool gGlfwReady = false;

// Can be called repeatedly: once GLFW runs, further calls only return true and keep the last error
// text. After a failure the next call tries again.
bool Window_InitGlfw()
{
    if (!gGlfwReady)
    {
        gStartError[0] = '\0';
        // GLFW allows this before glfwInit, and it has to come first so that a failing start
        // leaves its reason in gStartError.
        glfwSetErrorCallback(OnGlfwError);
        gGlfwReady = glfwInit() == GLFW_TRUE;
        // Supplies a reason only if the callback did not, so GLFW's own words win.
        if (!gGlfwReady && !gStartError[0])
            std::snprintf(gStartError, sizeof(gStartError), "GLFW cannot start");
    }
    return gGlfwReady;
}

const char* Window_StartError()
{
    return gStartError;
}

// On entry width and height are the wanted size. Full screen replaces them with the primary
// monitor's current mode, and success replaces them with the size the window really got. GLFW must
// already be running, otherwise the call fails and leaves the earlier start error in place.
bool Window_Create(const char* title, int& width, int& height, unsigned flags)
{
    gLogErrors = true;
    if (!gGlfwReady)
        return false;
    gStartError[0] = '\0';
    gLog.Printf("GLFW: %s\n", glfwGetVersionString());
    int monitorCount = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&monitorCount);
    for (int i = 0; i < monitorCount; ++i)
    {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode)
            gLog.Printf("Monitor %d: %dx%d %dhz\n", i, mode->width, mode->height, mode->refreshRate);
    }

    // Stays null for a windowed start, and also for a full-screen request when no primary monitor
    // or mode is found. The window is then created windowed with the caller's size.
    GLFWmonitor* monitor = nullptr;
    if (flags & WINDOW_FULLSCREEN)
    {
        GLFWmonitor* primary = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = primary ? glfwGetVideoMode(primary) : nullptr;
        if (primary && mode)
        {
            monitor = primary;
            width = mode->width;
            height = mode->height;
        }
    }
    // Catches an empty size from the caller as well as from the monitor, before GLFW is asked for
    // a window. GLFW keeps running on this path.
    if (width <= 0 || height <= 0)
    {
        std::snprintf(gStartError, sizeof(gStartError), "the monitor's video mode has no size (%d x %d)", width,
                      height);
        return false;
    }

    // Hints persist between windows, so they are reset before the flags are applied.
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, (flags & WINDOW_HIDDEN) ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_DECORATED, (flags & WINDOW_UNDECORATED) ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_FLOATING, (flags & WINDOW_FLOATING) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_AUTO_ICONIFY, (flags & WINDOW_NO_AUTO_ICONIFY) ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_MAXIMIZED, (flags & WINDOW_MAXIMIZED) ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 6);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, r_debug.GetBool() ? GLFW_TRUE : GLFW_FALSE);

    gWindow = glfwCreateWindow(width, height, title, monitor, nullptr);
    if (!gWindow)
    {
        // The error callback has normally filled this during glfwCreateWindow. The fallback keeps
        // Window_StartError from being empty after a failure.
        if (!gStartError[0])
            std::snprintf(gStartError, sizeof(gStartError), "GLFW made no window");
        gLog.Printf("Failed to create window\n");
        glfwTerminate();
        // Cleared together with glfwTerminate so that a later Window_InitGlfw really starts the
        // library again.
        gGlfwReady = false;
        return false;
    }
    // The window system may grant another size than the one asked for, so the caller gets the real
    // one.
    glfwGetWindowSize(gWindow, &width, &height);
    gLog.Printf("Created window: <%d x %d>\n", width, height);

    glfwSetMouseButtonCallback(gWindow, OnMouseButton);
    glfwSetWindowSizeCallback(gWindow, OnResize);
    glfwSetCursorPosCallback(gWindow, OnCursorPos);
    glfwSetScrollCallback(gWindow, OnScroll);
    glfwSetCharCallback(gWindow, OnChar);
    glfwSetKeyCallback(gWindow, OnKey);
    // glfwSwapInterval acts on the current context, so the context must be made current first.
    glfwMakeContextCurrent(gWindow);
    glfwSwapInterval(1);
    Window_WatchDisplayConnection();
    return true;
}

void Window_Destroy()
{
    WindowMessages_Close();
    // With the display gone, destroying the window and ending GLFW would only speak to the dead connection:
    // both are left to the end of the process.
    const bool lost = Window_DisplayLost();
    if (gWindow && !lost)
        glfwDestroyWindow(gWindow);
    // Cleared even when the display is lost and the window was not destroyed. From here on
    // Reachable is false and the close queries answer without a window.
    gWindow = nullptr;
    if (gGlfwReady && !lost)
        glfwTerminate();
    gGlfwReady = false;
}

void* Window_GetHwnd()
{
    return gWindow;
}

// After hooking A over the default, null brings the default back. After A and then B, null brings
// back A, and a second null changes nothing, because the previous pointer is left alone.
WindowProc Window_HookWndProc(WindowProc proc)
{
    const WindowProc replaced = gWindowProc;
    if (proc)
    {
        gPrevWndProc = gWindowProc;
        gWindowProc = proc;
    }
    else
    {
        gWindowProc = gPrevWndProc;
    }
    return replaced;
}

// Meant to be called from a hooked procedure to pass on what it does not handle. With nothing
// hooked it reaches the default, which returns 0.
intptr_t Window_CallPrevWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return gPrevWndProc(window, message, wParam, lParam);
}

void Window_PollEvents()
{
    if (!Window_DisplayLost())
        glfwPollEvents();
    // Window messages do not depend on the display connection, so they are still delivered after
    // it is lost.
    WindowMessages_Poll(gWindow, gWindowProc);
}

void Window_GetDesktopSize(int& width, int& height)
{
    // Zero by zero tells the caller that GLFW, the display or the monitor's mode was unavailable.
    width = height = 0;
    // The program asks before the engine starts, so this may be GLFW's first use.
    GLFWmonitor* primary = Window_InitGlfw() && !Window_DisplayLost() ? glfwGetPrimaryMonitor() : nullptr;
    const GLFWvidmode* mode = primary ? glfwGetVideoMode(primary) : nullptr;
    if (mode)
    {
        width = mode->width;
        height = mode->height;
    }
}

void Window_Restore()
{
    if (!Reachable())
        return;
    glfwRestoreWindow(gWindow);
    // Restoring also shows a window created hidden (the full-screen start), as the window system's own
    // restore does elsewhere.
    glfwShowWindow(gWindow);
}

void Window_RaiseMaximized()
{
    if (!Reachable())
        return;
    glfwShowWindow(gWindow);
    glfwMaximizeWindow(gWindow);
    glfwFocusWindow(gWindow);
}

void Window_Iconify()
{
    if (!Reachable())
        return;
    // GLFW calls the error callback from inside the failing call, so the flag covers just this
    // request.
    gIconifying = true;
    glfwIconifyWindow(gWindow);
    gIconifying = false;
}

void Window_BringToFront()
{
    if (!Reachable())
        return;
    glfwShowWindow(gWindow);
    glfwFocusWindow(gWindow);
}

void Window_RequestClose()
{
    // The close flag is kept in GLFW's window object, so this works even with a dead display
    // connection, unlike the calls guarded by Reachable.
    if (gWindow)
        glfwSetWindowShouldClose(gWindow, GLFW_TRUE);
}

bool Window_ShouldClose()
{
    return gWindow && glfwWindowShouldClose(gWindow);
}

void Window_ClearClose()
{
    if (gWindow)
        glfwSetWindowShouldClose(gWindow, GLFW_FALSE);
}

bool Window_IsIconified()
{
    return Reachable() && glfwGetWindowAttrib(gWindow, GLFW_ICONIFIED);
}

void Window_SetAutoIconify(bool on)
{
    if (Reachable())
        glfwSetWindowAttrib(gWindow, GLFW_AUTO_ICONIFY, on ? GLFW_TRUE : GLFW_FALSE);
}

bool Window_IsFullscreen()
{
    return gWindow && glfwGetWindowMonitor(gWindow) != nullptr;
}

// Works purely on its arguments. A 1920 by 1080 mode without a usable rectangle gives 1632 by 918
// at (144, 81).
WindowRect Window_ChooseWindowedRect(const WindowRect& requested, const WindowRect& saved, int modeWidth,
                                     int modeHeight)
{
    if (Usable(requested))
        return requested;
    if (Usable(saved))
        return saved;
    WindowRect r;
    r.width = modeWidth * 85 / 100;
    r.height = modeHeight * 85 / 100;
    r.width = r.width < 128 ? 128 : r.width;
    r.height = r.height < 128 ? 128 : r.height;
    r.x = (modeWidth - r.width) / 2;
    r.y = (modeHeight - r.height) / 2;
    return r;
}

// Changes nothing on screen. If the switch cannot happen, or the window is already in the wanted
// state, the request comes back unchanged and pending is not touched.
WindowRect Window_ToggleFullscreen(bool toFullscreen, const WindowRect& requested)
{
    GLFWmonitor* primary = gGlfwReady ? glfwGetPrimaryMonitor() : nullptr;
    if (!Reachable() || toFullscreen == Window_IsFullscreen() || !primary)
        return requested;
    gWindowMode.pending = toFullscreen ? 1 : 2;
    if (toFullscreen)
    {
        gWindowMode.target = WindowRect{0, 0, 0, 0};
        // The windowed place is recorded before the switch, because afterwards the window's
        // position and size are those of full screen.
        WindowRect& s = gWindowMode.saved;
        glfwGetWindowPos(gWindow, &s.x, &s.y);
        glfwGetWindowSize(gWindow, &s.width, &s.height);
        return s;
    }
    const GLFWvidmode* mode = glfwGetVideoMode(primary);
    gWindowMode.target =
        Window_ChooseWindowedRect(requested, gWindowMode.saved, mode ? mode->width : 0, mode ? mode->height : 0);
    return gWindowMode.target;
}

void Window_ApplyMode(bool toFullscreen, const WindowRect& rect)
{
    GLFWmonitor* primary = gGlfwReady ? glfwGetPrimaryMonitor() : nullptr;
    // The state is tested again, since the window may have changed between queuing and applying.
    if (!Reachable() || toFullscreen == Window_IsFullscreen() || !primary)
        return;
    if (toFullscreen)
    {
        const GLFWvidmode* mode = glfwGetVideoMode(primary);
        if (!mode)
            return;
        glfwSetWindowMonitor(gWindow, primary, 0, 0, mode->width, mode->height, mode->refreshRate);
        glfwSwapInterval(r_vsync.GetInt());
    }
    else
    {
        glfwSetWindowMonitor(gWindow, nullptr, rect.x, rect.y, rect.width, rect.height, GLFW_DONT_CARE);
    }
}

void Input_SetCursorMode(int mode)
{
    // Comes before the window check, so the remembered position is dropped even when there is no
    // window to change.
    Input_ForgetMousePosition();
    if (!Reachable())
        return;
    // Any value other than 0 or 1 means disabled, and Input_GetCursorMode reports it as 2.
    const int glfwMode = mode == 0 ? GLFW_CURSOR_NORMAL : (mode == 1 ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_DISABLED);
    glfwSetInputMode(gWindow, GLFW_CURSOR, glfwMode);
}

int Input_GetCursorMode()
{
    if (!gWindow)
        return 0;
    const int mode = glfwGetInputMode(gWindow, GLFW_CURSOR);
    return mode == GLFW_CURSOR_NORMAL ? 0 : (mode == GLFW_CURSOR_HIDDEN ? 1 : 2);
}

// The folder must end with its separator, since none is added. If the names with 0 and 1 exist,
// the result ends in _2. The name is only tested, not reserved.
Zek::CStrL MakeUniqueFileName(const char* folder, const char* extension)
{
    const Zek::CStr stamp = GetTimeStamp(TIMESTAMP_SHORT_YEAR | TIMESTAMP_NO_TIME);
    Zek::CStrL name;
    for (int n = 0; n <= 9999; ++n)
    {
        name.Format("%s%s_%s_%d.%s", folder, gAppTitle.GetBuffer(), stamp.GetBuffer(), n, extension);
        if (!Zek::FileExists(name.GetBuffer()))
            break;
    }
    return name;
}

bool Window_SaveScreenshot()
{
    // The frame's pixels are read here; the picture's name is chosen, and the picture packed and saved, off the
    // frame (the file writer's thread), and told once it is on the disc.
    auto image = std::make_shared<Zek::CImage>();
    if (gRenderer && gRenderer->GetWidth() > 0 && gRenderer->GetHeight() > 0)
    {
        gRenderer->BindFrameBuffer(nullptr, true);
        gRenderer->ReadScreenToImage(*image);
    }
    // Both jobs share these objects by reference count, because they may run long after this
    // function has returned.
    auto name = std::make_shared<Zek::CStrL>();
    auto saved = std::make_shared<bool>(false);
    gFileWriter.Queue(
        [image, name, saved]
        {
            *name = MakeUniqueFileName("ScreenShots/", "png");
            *saved = image->pixels && image->SavePng(name->GetBuffer(), true);
        },
        [name, saved]
        {
            if (*saved)
            {
                AddDebugTextTimed(5.0f, "Saved Screenshot: %s\n", name->GetBuffer());
                return;
            }
            gLog.Warning("Could not save screenshot '%s'", name->GetBuffer());
            AddDebugTextTimed(5.0f, "Could not save screenshot: %s\n", name->GetBuffer());
        });
    // With the writer running, true means the work was accepted, not that it succeeded. The order
    // matters: *saved is then not read while the writer may be setting it.
    return gFileWriter.IsRunning() || *saved;
}
