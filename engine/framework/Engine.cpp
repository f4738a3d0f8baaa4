#include "engine/framework/Engine.h"

#include "engine/framework/Console.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/DebugText.h"
#include "engine/core/File.h"
#include "engine/core/FileStreamer.h"
#include "engine/core/FileWriter.h"
#include "engine/framework/GameHooks.h"
#include "engine/framework/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/framework/ScreenDraw.h"
#include "engine/core/Sound.h"
#include "engine/framework/Window.h"

#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Video.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

int gEngineMaterialLib = -1;
const char* const kEngineMaterials = "content/materials/engine.smt";

CConsoleVar e_ShowFps("e_ShowFps", 0, 1, 0);
CConsoleVar e_ShowDbgMsgs("e_ShowDbgMsgs", true);
CConsoleVar e_SetFixedFps("e_SetFixedFps", 0, 1, 0);
CConsoleVar e_ShowFontCache("e_ShowFontCache", false);
CConsoleVar e_LogFrameTimes("e_LogFrameTimes", false);

namespace
{
const char* const kDebugFont = "content/fonts/couriernew_16.fnt";
constexpr int kScratchHeapBytes = 6291456;

// The second of frames e_LogFrameTimes is gathering.
FrameTimeSecond gLoggedSecond;

// The state fades: the unit square (the whole output) in one colour, blended.
void FadeQuad(Zek::ColorRGB color, float alpha)
{
    if (!gRenderer)
        return;
    const float a = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
    SetUnitGuiProjection();
    Draw2D_TexturedRectUV(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, nullptr,
                          Zek::Color(color.r, color.g, color.b, static_cast<uint8_t>(a * 255.0f)), true);
}

void ResizeFrame()
{
    Game_Update(0.0f);
    Engine_EndFrame(0.0f);
}

double ReadMicroseconds()
{
    return Timer_GetMicroseconds();
}

void DrawDebugLine(const char* text, float x, float y, int alpha, void*)
{
    const uint8_t a = static_cast<uint8_t>(alpha);
    Font::DrawText(gDebugFont, nullptr, text, x + 1.0f, y - 1.0f, TEXT_BYTES, 1.0f, Zek::Color(0, 0, 0, a), 0x24);
    Font::DrawText(gDebugFont, nullptr, text, x, y, TEXT_BYTES, 1.0f, Zek::Color(255, 255, 255, a), 0x24);
}

const char* FilterName(int filter)
{
    switch (filter)
    {
    case FILTER_NEAREST:
        return "NER";
    case FILTER_LINEAR:
        return "LIN";
    case FILTER_BILINEAR:
        return "BIL";
    case FILTER_TRILINEAR:
        return "TRI";
    case FILTER_DEFAULT:
        return "DFT";
    default:
        return "---";
    }
}

void CmdImageList(const char**, int)
{
    if (!gRenderer)
        return;
    gConsole.Printf(Zek::Color::PaleRed, "   i     w    h  mip  fmt  flt  wrp     flg  size name");
    const char* rule = "----------------------------------------------------------------------";
    gConsole.Printf(Zek::Color::PaleRed, "%s", rule);
    const auto& textures = gRenderer->GetTextures();
    int total = 0;
    for (int32_t i = 0; i < textures.Count(); ++i)
    {
        const Texture* t = textures[i];
        if (!t)
            continue;
        char flags[8] = "";
        if (t->flags & 0x01)
            std::snprintf(flags, sizeof(flags), "E ");
        if (t->flags & 0x08)
            std::snprintf(flags + std::strlen(flags), sizeof(flags) - std::strlen(flags), "S ");
        const int size = PixelFormat_GetTextureSize(t->width, t->height, t->depth, t->format, 0, t->mips, t->type);
        total += size;
        gConsole.Printf(i % 2 ? Zek::Color::PaleRed : Zek::Color::PaleBlue,
                        "%4d: %4d %4d %4d %4s %4s %4s %8s %5d %3d %s", i, t->width, t->height, t->mips,
                        PixelFormat_GetInfo(t->format).name, FilterName(t->filter),
                        t->wrap == WRAP_REPEAT ? "REP" : (t->wrap == WRAP_CLAMP ? "CLM" : "---"), flags, size >> 10,
                        t->GetRefCount(), t->GetName().GetBuffer());
    }
    gConsole.Printf(Zek::Color::PaleRed, "%s", rule);
    gConsole.Printf(Zek::Color::PaleRed, "   i     w    h  mip  fmt  flt  wrp  flg  size ref name\n");
    gConsole.Printf(textures.Count() % 2 ? Zek::Color::PaleRed : Zek::Color::PaleBlue, "Total: %d  (%dkb)",
                    textures.Count(), total >> 10);
}
}  // namespace

void Engine_AddStatisticsLines(const RenderStats& stats)
{
    if (stats.triangles <= 1000000)
        AddDebugText("dcalls: %d, tris: %dK (%d), lines: %d", stats.drawCalls, stats.triangles / 1000, stats.triangles,
                     stats.lines);
    else
        AddDebugText("dcalls: %d, tris: %.1fM (%d), lines: %d", stats.drawCalls,
                     static_cast<double>(stats.triangles / 1000000.0f), stats.triangles, stats.lines);
    AddDebugText("texcount: %d, texmem: %.1f Mb", stats.textureCount,
                 static_cast<double>(stats.textureMemoryKB / 1024.0f));
    AddDebugText("vbo: %d (hw: %.1f Mb sw: %dkb), ibo: %d (hw: %dkb sw: %dkb)", stats.vertexBufferCount,
                 static_cast<double>(stats.vertexGpuBytes / 1048576.0f), stats.vertexShadowBytes / 1024,
                 stats.indexBufferCount, stats.indexGpuBytes / 1024, stats.indexShadowBytes / 1024);
    AddDebugText("Cached unfrm calls: %d, Cached: %d", stats.uniformCalls, stats.uniformCallsSkipped);
    AddDebugText("Materials: %d", gResourceFactory.GetMaterialCount());
}

// A start that cannot go on says why where whoever started the program sees it: standard error (a launcher
// shows no log), and the log. Every failure of the start passes here, or through a report of its own.
static bool StartFailed(const char* format, ...) __attribute__((format(printf, 1, 2)));
static bool StartFailed(const char* format, ...)
{
    char reason[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof(reason), format, args);
    va_end(args);
    gLog.Report(Zek::CLog::Report_Error, "%s", reason);
    return false;
}

static bool StartEngine(const char* title, const char* version, int width, int height, const char* readRoot,
                        const char* writeRoot, unsigned windowFlags, void* gameArgument)
{
    InstallCrashHandler();
    if (!gScratchHeap)
        gScratchHeap = new Zek::CBlockHeap(kScratchHeapBytes);
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    Zek::SetDataPaths(readRoot, writeRoot);
    gLog.Open(Zek::WritePath("default.log").GetBuffer());
    // From here on the log's lines and the saves the game asks for go to the disc off the frame, in order.
    Zek::CLog::StartWriting();
    gFileWriter.Start();

    gLog.Printf("\n------------------------------------------------\n");
    gLog.Printf("| Initializing Halvek Engine (%dx%d)\n", width, height);
    gLog.Printf("|\n");
    gLog.Printf("| Running from: %s\n", GetCurrentFolder().GetBuffer());
    gLog.Printf("| Read path: %s\n", Zek::ReadPath("").GetBuffer());
    gLog.Printf("| Write path: %s\n", writeRoot ? writeRoot : "");
    gLog.Printf("------------------------------------------------\n\n");
    gLog.Printf("%s %s\n\n", title, version);
    gLog.Printf("Build %s, %s - %s\n", __TIME__, __DATE__, "Release");
    gLog.Printf("%d threads\n\n", static_cast<int>(std::thread::hardware_concurrency()));

    // The content the game cannot run without is checked whole before any of it is read (the engine's own
    // materials and shaders included): a tree left half-written stops the start here, naming what it lacks,
    // instead of failing on the first file it reads or opening a window that stays black.
    Zek::CStrL incomplete;
    if (!Content_Check(kContentManifest, incomplete))
        return StartFailed("%s", incomplete.GetBuffer());

    if (!Window_InitGlfw())
        return StartFailed("Cannot reach a display for the game's window: %s", Window_StartError());
    if (!Window_Create(title, width, height, windowFlags))
        return StartFailed("Cannot open the game's window with an OpenGL 4.6 core context: %s", Window_StartError());
    gWindowResizeFrame = ResizeFrame;

    gAppTitle = title;
    gAppVersion = version;
    Input_Reset();
    Timer_Init();
    Console_RegisterCommands();
    Sound_Init();

    gRenderer = new Renderer();
    if (!gRenderer->Init(false))
    {
        gLog.Report(Zek::CLog::Report_Error, "Failed to initialize renderer");
        return false;
    }
    gRenderer->SetSize(width, height);
    DetectTextureCompression();

    gResourceFactory.CreateDefaultTextures();
    ShaderClass_CreateAll();
    gEngineMaterialLib = gResourceFactory.LoadMaterialLib(kEngineMaterials, -1);
    if (gEngineMaterialLib == -1)
    {
        gLog.Report(Zek::CLog::Report_Note, "Failed to load engine materials. Running from wrong directory?");
        // A failed start ends the program without a shutdown: the shader classes are its only loose allocations.
        ShaderClass_DeleteAll();
        return false;
    }
    if (!Draw2D_Init())
    {
        ShaderClass_DeleteAll();
        return StartFailed("Cannot set up the engine's 2D drawing");
    }
    gScreenDraw.fadeQuad = FadeQuad;
    gScreenDraw.flush = Draw2D_End;

    // The debug font is made at build time into the "generated" folder of the run folder.
    Zek::AddSearchPath("generated");
    gDebugFont = gResourceFactory.GetFont(kDebugFont);
    if (!gDebugFont)
        gLog.Report(Zek::CLog::Report_Warning, "Could not load debug font");
    gFontRenderer.Init(512, 256);

    RegisterCommand("r_imageList", CmdImageList, -1);
    gFrameTimes.Push(1.0f / 60.0f);

    VideoSystem* video = new VideoSystem();
    if (!RegisterSystem("Video", video))
        delete video;
    if (!Game_Init(gameArgument))
        return StartFailed("The game could not be set up; '%s' says why", Zek::WritePath("default.log").GetBuffer());
    return true;
}

bool Engine_Init(const char* title, const char* version, int width, int height, const char* readRoot,
                 const char* writeRoot, unsigned windowFlags, void* gameArgument, void* rendererArgument)
{
    (void)rendererArgument;  // the renderer takes no argument on this platform
    if (StartEngine(title, version, width, height, readRoot, writeRoot, windowFlags, gameArgument))
        return true;
    // A failed start ends the program without a shutdown: the lines telling why, and any save asked for, are
    // written before it returns. The sound device is closed, so that its library adds no complaint of its own
    // to the one line on standard error that says why.
    Sound_Shutdown();
    gFileWriter.Stop();
    Zek::CLog::StopWriting();
    return false;
}

bool Engine_Tick()
{
    ++gFrameNumber;
    if (gWindowMode.pending != 0)
    {
        Window_ApplyMode(gWindowMode.pending == 1, gWindowMode.target);
        gWindowMode.pending = 0;
    }
    gFrameStartTime = static_cast<float>(GetTimeSeconds());
    double now = Timer_GetMicroseconds();
    float dt = FrameTime_Measure(now, gLastFrameMicroseconds, e_SetFixedFps.GetInt(), ReadMicroseconds);
    gLastFrameMicroseconds = now;
    if (e_LogFrameTimes.GetBool())
    {
        if (gLoggedSecond.Add(dt))
            gLog.Printf("Frame times: %d frames, longest %.0f ms, %d over %.0f ms\n", gLoggedSecond.frames,
                        static_cast<double>(gLoggedSecond.longest * 1000.0f), gLoggedSecond.slow,
                        static_cast<double>(kSlowFrameTime * 1000.0f));
    }
    else if (gLoggedSecond.frames != 0)
    {
        gLoggedSecond = FrameTimeSecond();
    }
    dt = FrameTime_Clamp(dt);
    gFrameTimes.Push(dt);

    Window_PollEvents();
    if (Window_IsIconified())
        SleepMs(200);
    Input_DispatchEvents();
    // What the file writer has done since the last frame is handed to those that asked for it.
    gFileWriter.Update();
    UpdateAllSystems(dt);
    Game_Update(dt);
    Engine_EndFrame(dt);

    if (Platform_TerminationRequested() || Window_DisplayLost())
        Window_RequestClose();
    if (Window_ShouldClose())
    {
        if (Game_MayQuit())
            return false;
        Window_ClearClose();
    }
    return true;
}

void Engine_EndFrame(float dt)
{
    RenderStats stats{};
    if (gRenderer)
    {
        stats = gRenderer->GetStats();
        gRenderer->ResetStats();
    }
    Game_Render();
    const bool wireframe = gRenderer && gRenderer->IsWireframe();
    if (wireframe)
        gRenderer->SetWireframe(false);

    if (e_ShowFps.GetInt() > 0)
    {
        float sum = 0.0f;
        int n = 0;
        for (int i = gFrameTimes.Count() - 1; i >= 0 && sum < 1.0f; --i, ++n)
            sum += gFrameTimes[i];
        const float average = n > 0 ? sum / static_cast<float>(n) : 0.0f;
        AddDebugText("fps: %.0f (dt: %.1f) (Samples taken over 1s: %d)",
                     static_cast<double>(average > 0.0f ? 1.0f / average : 0.0f),
                     static_cast<double>(average * 1000.0f), n);
        if (e_ShowFps.GetInt() > 1)
            Engine_AddStatisticsLines(stats);
    }

    // The lines age every frame, drawn or not, so that the fps line and every other one-frame notice
    // cannot pile up while the texts are hidden or there is no font.
    const float height = gRenderer ? static_cast<float>(gRenderer->GetHeight()) : 0.0f;
    if (e_ShowDbgMsgs.GetBool() && gDebugFont && !gDebugTexts.IsEmpty())
    {
        UpdateGuiProjection();
        const float L = gDebugFont->lineHeight;
        const float band = static_cast<float>(gDebugTexts.Count()) * L;
        Draw2D_TexturedRect(0.0f, height - band, static_cast<float>(DebugText_MaxWidth()), band, nullptr,
                            Zek::Color(0, 0, 0, 128), true);
        DebugText_Run(dt, height, L, DrawDebugLine, nullptr);
        Draw2D_End();
    }
    else
    {
        DebugText_Run(dt, height, 0.0f, nullptr, nullptr);
    }

    if (e_ShowFontCache.GetBool())
    {
        UpdateGuiProjection();
        gFontRenderer.DrawFontCache();
    }
    if (Console_IsOpen())
        gConsole.Draw(0);
    if (wireframe)
        gRenderer->SetWireframe(true);
    // Presenting speaks to the display (the software renderer's swap ends in XSync): not once it is lost.
    if (gRenderer && !Window_DisplayLost())
        gRenderer->Present();
}

void Engine_Shutdown()
{
    // The game's saves so far are on the disc, and what they answer is handed over while the game still is.
    gFileWriter.Flush();
    Game_Shutdown();
    DeleteAllSystems();
    gFontRenderer.Shutdown();
    gResourceFactory.ReleaseFont(&gDebugFont);
    gScreenDraw.fadeQuad = nullptr;
    gScreenDraw.flush = nullptr;
    Draw2D_Shutdown();
    gResourceFactory.UnloadMaterialLib(gEngineMaterialLib);
    gEngineMaterialLib = -1;
    ShaderClass_DeleteAll();
    gResourceFactory.ReportLeaks();
    Sound_Shutdown();
    if (gRenderer)
    {
        gRenderer->ReportTextureLeaks();
        delete gRenderer;
        gRenderer = nullptr;
    }
    CCommandManager::Destroy();
    Window_Destroy();
    // The saves the game's shutdown asked for are written before the program ends, and the logs' lines; what is
    // logged after goes down at once.
    gFileWriter.Stop();
    Zek::CLog::StopWriting();
    delete gScratchHeap;
    gScratchHeap = nullptr;
}

void Input_DispatchEvents()
{
    Input_DispatchEventsTo(Engine_OnKeyEvent, Game_OnInput);
}

namespace
{
// The keys whose press the engine took (the console's keys, its toggle, the screenshot and close keys):
// their release is the engine's too. The game never sees a key go up that it did not see go down; the web
// view, for one, acts on Return when it goes up.
bool gKeysTakenDown[KEY_COUNT];

bool ValidKeyCode(int key)
{
    return key >= 0 && key < KEY_COUNT;
}

bool TakeKeyDown(int key)
{
    if (ValidKeyCode(key))
        gKeysTakenDown[key] = true;
    return true;
}

// Where the characters reported now go. GLFW reports a key's press, then the characters it types, and
// while it is held each repeat's characters again (the repeats themselves are not queued); so a character
// belongs to the last press before it, however many frames later the queue hands it out, and goes where
// that press went. The key that opens or closes the console types into nothing: its character comes after
// the press has already closed the console.
enum CharTarget
{
    CHARS_AS_USUAL,    // the console while it is open, else the game
    CHARS_TO_CONSOLE,  // a press the open console took
    CHARS_TO_NOBODY,   // a press the engine acted on (console toggle, screenshot, closing the window)
};
CharTarget gCharTarget = CHARS_AS_USUAL;
int gCharKey = -1;  // the press the characters belong to; -1 when none is held

void CharsFollow(int key, CharTarget target)
{
    gCharKey = key;
    gCharTarget = target;
}

bool TakeKeyDown(int key, CharTarget chars)
{
    CharsFollow(key, chars);
    return TakeKeyDown(key);
}

// A press that goes on to the game: its release goes there too.
bool GiveKeyDown(int key)
{
    if (ValidKeyCode(key))
        gKeysTakenDown[key] = false;
    CharsFollow(key, CHARS_AS_USUAL);
    Input_OnKeyDown(key);
    return false;
}
}  // namespace

bool Engine_OnKeyEvent(InputEvent& event)
{
    switch (event.type)
    {
    case INPUT_CHAR:
        if (gCharTarget == CHARS_TO_NOBODY)
            return true;
        if (Console_IsOpen() || gCharTarget == CHARS_TO_CONSOLE)
        {
            if (Console_IsOpen())
                gConsole.OnChar(event.code);
            return true;
        }
        Input_OnChar(event.code);
        return false;
    case INPUT_KEY_UP:
        // A key's characters all come before its release.
        if (event.code == gCharKey)
            CharsFollow(-1, CHARS_AS_USUAL);
        Input_OnKeyUp(event.code);
        if (ValidKeyCode(event.code) && gKeysTakenDown[event.code])
        {
            gKeysTakenDown[event.code] = false;
            return true;
        }
        return false;
    case INPUT_KEY_DOWN:
        if (Input_IsKeyDown(KEY_LEFT_CONTROL))
        {
            if (event.code == KEY_GRAVE_ACCENT)
            {
                Window_RequestClose();
                return TakeKeyDown(event.code, CHARS_TO_NOBODY);
            }
            return GiveKeyDown(event.code);
        }
        if (event.code == KEY_F11)
        {
            Window_SaveScreenshot();
            return TakeKeyDown(event.code, CHARS_TO_NOBODY);
        }
        if (event.code == KEY_GRAVE_ACCENT)
        {
            Console_Toggle();
            return TakeKeyDown(event.code, CHARS_TO_NOBODY);
        }
        if (Console_IsOpen())
        {
            gConsole.OnKey(event.code);
            return TakeKeyDown(event.code, CHARS_TO_CONSOLE);
        }
        return GiveKeyDown(event.code);
    default:
        return false;
    }
}

void DetectTextureCompression()
{
    gLog.Printf("Detecting hardware:\n");
    const RendererCaps* caps = gRenderer ? gRenderer->GetCaps() : nullptr;
    // Desktop OpenGL: DXT first, then PVRTC, then ETC1.
    if (caps && caps->dxt)
    {
        SetTextureCompressionMode(1);
        gLog.Printf("Using DXT Compression\n");
    }
    else if (caps && caps->pvrtc)
    {
        SetTextureCompressionMode(2);
        gLog.Printf("Using PVRTC Compression\n");
    }
    else if (caps && caps->etc1)
    {
        SetTextureCompressionMode(3);
        gLog.Printf("Using ETC1 Compression\n");
    }
    else
    {
        gLog.Printf("Could not find any supported texture compression\n");
    }
    gLog.Printf("--------------------------------------------------------------\n");
}

int GetGraphicsQuality()
{
    const int quality = gRenderer ? gRenderer->GetCaps()->quality : 0;
    return quality == 1 || quality == 2 ? quality : 0;
}
