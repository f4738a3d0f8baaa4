#pragma once
// The engine's one window: GLFW's start, the window with its OpenGL 4.6 core context, the callbacks that
// queue input events, the full-screen/windowed switch, the window-procedure hook through which window
// messages of outside programs reach the game, cursor modes and screenshots. Engine_Init creates the
// window (Window_Create) and Engine_Shutdown destroys it. Main thread only.

#include "engine/core/Str.h"

#include <cstdint>

struct GLFWwindow;

// Window flags of Engine_Init.
enum WindowFlags
{
    WINDOW_FULLSCREEN = 0x01,
    WINDOW_HIDDEN = 0x02,
    WINDOW_UNDECORATED = 0x04,
    WINDOW_FLOATING = 0x08,
    WINDOW_NO_AUTO_ICONIFY = 0x10,
    WINDOW_MAXIMIZED = 0x20,
};

struct WindowRect
{
    int32_t x, y, width, height;
};

struct WindowModeState
{
    int32_t pending;    // 0 none, 1 to full screen, 2 to windowed
    WindowRect saved;   // where the window was before it went full screen
    WindowRect target;  // where the next windowed switch puts it
};

extern bool gGlfwReady;
extern GLFWwindow* gWindow;
extern WindowModeState gWindowMode;
// The title and version given to Engine_Init; the title names the screenshots.
extern Zek::CStr gAppTitle;
extern Zek::CStr gAppVersion;

// The window procedure of this platform: messages that outside programs send to the window.
using WindowProc = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Starts GLFW unless it runs already (Engine_Init and the first desktop-size query call it; Window_Destroy
// ends it). False when GLFW cannot start.
bool Window_InitGlfw();
// Engine_Init's window steps: logs GLFW and the monitors, picks the monitor for full screen, sets the
// hints from the flags (4.6 core, a debug context with r_debug), creates the window, reads its client
// size back into width and height, installs the callbacks, makes the context current with swap
// interval 1. False (after "Failed to create window") when there is no window.
bool Window_Create(const char* title, int& width, int& height, unsigned flags);
// Why Window_InitGlfw or Window_Create last failed (GLFW's own words: no display, no context of the version
// asked for), for the line a failed start ends with; empty when nothing failed.
const char* Window_StartError();
void Window_Destroy();

// Called by the size callback to show a frame while the window is resized (Engine_Init sets it).
extern void (*gWindowResizeFrame)();

void* Window_GetHwnd();
// Installs proc and returns the one it replaced; null puts the previous one back.
WindowProc Window_HookWndProc(WindowProc proc);
intptr_t Window_CallPrevWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Polls the window's events (the callbacks queue input) and the window messages (handed to the
// installed window procedure).
void Window_PollEvents();
void Window_GetDesktopSize(int& width, int& height);
void Window_Restore();
// Brings the window to the front, maximized (the request of a second start).
void Window_RaiseMaximized();
// Minimises the window (an outside program's window takes the screen for a while).
void Window_Iconify();
// Shows the window above the others and gives it the focus, as it is (a started program must not hide it).
void Window_BringToFront();
void Window_RequestClose();
bool Window_ShouldClose();

// The window's connection to the display (X11) dying under the running program, as when the X server goes
// away, no longer ends the process from inside Xlib: once the window exists the loss only raises a flag,
// the frame loop closes as the close button makes it (settings saved, engine shut down) and every later
// call on the dead connection returns at once. Window_DisplayLost tells whether it happened.
void Window_WatchDisplayConnection();
bool Window_DisplayLost();
void Window_ClearClose();
bool Window_IsIconified();
void Window_SetAutoIconify(bool on);
bool Window_IsFullscreen();
// Queues a switch for the next frame and returns the rectangle the caller should store.
WindowRect Window_ToggleFullscreen(bool toFullscreen, const WindowRect& requested);
void Window_ApplyMode(bool toFullscreen, const WindowRect& rect);
// The windowed rectangle of a switch back from full screen: the requested one when usable, else the
// saved one, else 85% of the monitor's mode (at least 128 by 128) centred on it.
WindowRect Window_ChooseWindowedRect(const WindowRect& requested, const WindowRect& saved, int modeWidth,
                                     int modeHeight);

// Cursor modes: 0 normal, 1 hidden, 2 disabled.
void Input_SetCursorMode(int mode);
int Input_GetCursorMode();

// The first "<folder><title>_<yymmdd>_<n>.<extension>" that does not exist yet (n up to 9999).
Zek::CStrL MakeUniqueFileName(const char* folder, const char* extension);
// F11: reads the window into "ScreenShots/" as PNG and says on screen (and in the log on failure)
// what happened. True when the file was written.
bool Window_SaveScreenshot();
