#pragma once
// The engine's start-up, frame loop and shutdown.
//
// Engine_Init brings everything up in a fixed order: crash handler, file roots, the log "default.log"
// with its banner, the file writer's thread (FileWriter.h), the window, input, timer, console commands, sound,
// renderer, default resources, engine materials, 2D drawing, the debug font, the engine systems and last the
// game (Game_Init). Engine_Tick runs one frame, handing over what the file writer did first; Engine_Shutdown
// takes everything down in reverse, the file writer last, once every save asked for is on the disc. Main
// thread only.

#include "engine/core/ConsoleVar.h"
#include "engine/core/FrameTime.h"
#include "engine/core/System.h"

struct InputEvent;
struct RenderStats;

extern int gEngineMaterialLib;  // load number of the engine materials, -1 when not loaded
// The engine's material library, relative to the read root: the content the engine cannot start without, and
// so the file that tells a folder holding the game's content.
extern const char* const kEngineMaterials;

namespace Zek
{
class CBlockHeap;
}
// 6,291,456 bytes of scratch memory for temporary vertex and index data (foliage, undergrowth); made by
// Engine_Init, deleted by Engine_Shutdown, null outside.
extern Zek::CBlockHeap* gScratchHeap;

extern CConsoleVar e_ShowFps;
extern CConsoleVar e_ShowDbgMsgs;
extern CConsoleVar e_SetFixedFps;
extern CConsoleVar e_ShowFontCache;
// Set: once a second the log gets "Frame times: <n> frames, longest <ms> ms, <k> over 100 ms": the frames of
// that second, the longest of them before the clamp (a stall shows whole) and the slow ones. Off by default.
extern CConsoleVar e_LogFrameTimes;

// False when the start cannot go on (no display, no OpenGL 4.6 core context, the content missing, the game's own
// set-up failed): the reason is then on standard error and in the log, one line, and the log's lines and the
// saves asked for are on the disc. The caller ends the program with a failure status.
bool Engine_Init(const char* title, const char* version, int width, int height, const char* readRoot,
                 const char* writeRoot, unsigned windowFlags, void* gameArgument, void* rendererArgument);
// One frame; false when the window is to close and the game agrees.
bool Engine_Tick();
// Renders the game, the overlays and the console, and presents.
void Engine_EndFrame(float dt);
void Engine_Shutdown();

// The one-frame debug lines of e_ShowFps 2 from a copy of the renderer's statistics.
void Engine_AddStatisticsLines(const RenderStats& stats);

// Hands the queued input to the engine keys and then to the game (once per frame).
void Input_DispatchEvents();
// The engine keys: F11 screenshot, back-quote console, left Control + back-quote closes the window;
// while the console is open it takes keys and characters. A key whose press the engine took has its
// release taken too. True when the event is used up (it goes nowhere else).
bool Engine_OnKeyEvent(InputEvent& event);

// Chooses and logs the compressed texture family from the renderer's capabilities.
void DetectTextureCompression();
// 0 low, 1 medium, 2 high, from the renderer's capabilities.
int GetGraphicsQuality();
