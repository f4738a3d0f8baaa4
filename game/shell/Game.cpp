#include "game/shell/Game.h"

#include "game/shell/SceneWiring.h"
#include "game/shell/Shell.h"
#include "game/shell/ShotInputWiring.h"

#include "game/online/DownloadWorker.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineLobbyState.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebView.h"
#include "game/golf/play/Stats.h"
#include "game/golf/play/StrokeReport.h"
#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseMount.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/GolfHud.h"
#include "game/screens/GolfSettings.h"
#include "game/screens/HudMinimap.h"
#include "game/screens/LogMask.h"
#include "game/screens/RangeScreen.h"
#include "game/screens/Settings.h"
#include "game/screens/SettingsPage.h"

#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/GolfContent.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ShotInputHost.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/FileReadAhead.h"
#include "engine/core/FileWriter.h"
#include "engine/core/Localization.h"
#include "engine/core/Platform.h"
#include "engine/framework/Input.h"
#include "engine/framework/StateManager.h"
#include "engine/framework/Window.h"
#include "engine/gui/GuiStateHooks.h"
#include "engine/landscape/Environment.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"

bool gSarvoNewerModel = true;

namespace
{
// The scene of engine/scene with the game's camera (SceneWiring.h).
class CSceneWiring : public IGameScene
{
public:
    bool Init() override { return Game_SceneInit(); }
    void Shutdown() override { Game_SceneShutdown(); }
    void CreateGameCamera() override { Game_CreateGameCamera(); }
    void DeleteGameCamera() override { Game_DeleteGameCamera(); }
};

// The particle effects of engine/scene (SceneWiring.h).
class CParticlesWiring : public IGameParticles
{
public:
    bool RegisterParticleFXType(int count) override { return Game_RegisterParticleFX(count); }
};

class CNoGameScreens : public IGameScreens
{
public:
    void LoadUserId() override {}
    void AcquireClickSound(const char*) override {}
    void ReleaseClickSound() override {}
    void ScanCourses(int, int) override {}
    CState* CreateState(const char*, const char*, const char*) override { return nullptr; }
};

CSceneWiring gSceneWiring;
CParticlesWiring gParticlesWiring;
CNoGameScreens gNoGameScreens;

// A game state that only clears the screen, standing in for the game screens.
class CState_Placeholder : public CState
{
public:
    CState_Placeholder(const char* name, const char* guiFile, const Zek::Vector4& color)
        : CState(name, guiFile), mColor(color)
    {
    }
    void Update(float dt) override
    {
        CState::Update(dt);
        // What the game screens' state base does every frame: one status code of the provider.
        gGameProviders->TakeStatus(gLastProviderStatus);
    }
    void Render3D() override
    {
        if (gRenderer)
            gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, mColor, 1.0f);
    }

private:
    Zek::Vector4 mColor;
};

struct StateInfo
{
    const char* name;
    const char* className;
    const char* guiFile;
    float fadeIn, fadeOut;
};

const StateInfo kStates[] = {
    {"Splash", "CState_Splash", "content_parvane/guis/HV/splash.gui", 0.5f, 0.5f},
    {"MainMenu", "CState_MainMenu", "content_parvane/guis/HV/mainmenu.gui", 0.0f, 0.0f},
    {"Settings", "CState_Settings", "content_parvane/guis/HV/settings.gui", 0.0f, 0.0f},
    {"Options", "CState_OptionsMenu", "content_parvane/guis/HV/options.gui", 0.5f, 0.5f},
    {"OptionsCTP", "CState_OptionsCTPMenu", "content_parvane/guis/HV/options_ctp.gui", 0.5f, 0.5f},
    {"OptionsHoles", "CState_OptionsHoles", "content_parvane/guis/HV/options_holes.gui", 0.5f, 0.5f},
    {"OptionsPractice", "CState_OptionsPracticeMenu", "content_parvane/guis/HV/options_practice.gui", 0.5f, 0.5f},
    {"Loading", "CState_Loading", "content_parvane/guis/HV/loading.gui", 0.5f, 0.5f},
    {"Game", "CState_Game", "content_parvane/guis/HV/game.gui", 0.5f, 0.5f},
    {"Exiting", "CState_Exiting", "content_parvane/guis/HV/loading.gui", 0.0f, 0.0f},
    {"OnlineMenu", "CState_OnlineWEB", "content_parvane/guis/HV/online_web.gui", 0.5f, 0.5f},
    {"GameArcade", "CState_Game", "content_parvane/guis/HV/arcade_target.gui", 0.0f, 0.0f},
    {"Longdrive", "CState_SpecialLongdrive", "content_parvane/guis/HV/splash.gui", 0.0f, 0.0f},
};

bool CreateProvider(int type)
{
    return gGameProviders->Create(type);
}

void SetProviderParam(const char* name, const char* value)
{
    gGameProviders->SetParam(name, value);
}

bool InitProvider()
{
    return gGameProviders->Init();
}

void LogMissingSeams()
{
    Zek::CStrL missing;
    auto note = [&missing](bool present, const char* what)
    {
        if (present)
            return;
        if (!missing.IsEmpty())
            missing.Append(", ");
        missing.Append(what);
    };
    const bool screens = gGameScreens != &gNoGameScreens;
    note(screens, "user id");
    note(screens, "click sound");
    note(screens, "game screens");
    note(screens, "course catalogue");
    if (!missing.IsEmpty())
        gLog.Printf("Game start-up without: %s\n", missing.GetBuffer());
}
}  // namespace

IGameScene* gGameScene = &gSceneWiring;
IGameParticles* gGameParticles = &gParticlesWiring;
IGameScreens* gGameScreens = &gNoGameScreens;

void Game_SetScene(IGameScene* scene)
{
    gGameScene = scene ? scene : &gSceneWiring;
}

void Game_SetParticles(IGameParticles* particles)
{
    gGameParticles = particles ? particles : &gParticlesWiring;
}

void Game_SetScreens(IGameScreens* screens)
{
    gGameScreens = screens ? screens : &gNoGameScreens;
}

int Game_StartProvider(GameSettings& settings, bool forceTestProvider, bool companionProgramPresent)
{
    int type = settings.Hardware;
    if (forceTestProvider)
        type = HARDWARE_PC;
    else if (type == HARDWARE_PC)
        type = HARDWARE_SARVO;  // the test mode is reached only through the command line
    if (type < HARDWARE_PC || type > HARDWARE_KORMLUND)
    {
        gLog.Warning("Unknown hardware type %d: using the test provider", type);
        type = HARDWARE_PC;
    }

    bool ok = false;
    if (type == HARDWARE_SARVO)
    {
        if (!CreateProvider(type))
        {
            gLog.Warning("No provider for hardware type %d: using the test provider", type);
            type = HARDWARE_PC;
        }
        else
        {
            ok = InitProvider();
            gGameProviders->SelectInterface(gSarvoNewerModel ? "Sarvo 1.2" : "Sarvo 1.1");
            Zek::CStr port;
            port.AppendInt(gShotInputSettings.SerialPort);
            SetProviderParam("port", port.GetBuffer());
        }
    }

    if (!ok)
    {
        if (!companionProgramPresent && (type == HARDWARE_POMELA || type == HARDWARE_VASK))
        {
            gLog.Warning("%s needs its companion program '%s', which is not in the program's folder: the smartphone "
                         "app is used instead",
                         type == HARDWARE_POMELA ? "Pomela" : "Vask", kCompanionProgramFile);
            SettingsPage_KnowHardwareFallback(type);
            type = HARDWARE_KORMLUND;
        }
        // The plug-in provider whose start failed stays and is started a second time.
        if (type != HARDWARE_SARVO && !CreateProvider(type))
        {
            if (type != HARDWARE_PC)
                gLog.Warning("No provider for hardware type %d: using the test provider", type);
            type = HARDWARE_PC;
            if (!CreateProvider(type))
                gLog.Error("No shot-data provider could be made");
        }
        InitProvider();
        if (type == HARDWARE_POMELA || type == HARDWARE_VASK)
        {
            const bool second = gGameProviders->SecondPlatformReported();
            if (type == HARDWARE_POMELA && second)
                type = HARDWARE_VASK;
            else if (type == HARDWARE_VASK && !second)
                type = HARDWARE_POMELA;
        }
    }
    SetProviderParam("foamball", settings.Foamball ? "1" : "0");
    settings.Hardware = type;
    return type;
}

void Game_CreateStates()
{
    int index = 0;
    for (const StateInfo& info : kStates)
    {
        CState* state = gGameScreens->CreateState(info.className, info.name, info.guiFile);
        if (!state)
        {
            // A colour of its own per state, so a switch shows on screen.
            const float shade = 0.1f + 0.05f * static_cast<float>(index % 8);
            const Zek::Vector4 colour(shade * 0.5f, shade, shade * 0.8f, 1.0f);
            state = new CState_Placeholder(info.name, info.guiFile, colour);
        }
        state->SetFadeTimes(info.fadeIn, info.fadeOut);
        gStateManager.AddState(state);
        ++index;
    }
}

namespace
{
// The screens' documents and pictures, the game's material libraries, prefabs and shaders, and the statistics
// hints, read once off the frame: entering a screen, opening a round's panel, loading the first course or the
// first stroke's hint then reads none of them.
Zek::CReadAhead gScreenDocuments;
constexpr const char* kScreenDocuments = "content_parvane/guis/HV";

struct GameContentFolder
{
    const char* folder;
    const char* pattern;
    Zek::FileKind kind;
};
const GameContentFolder kGameContentRead[] = {
    {kScreenDocuments, "*.gui", Zek::FILE_KIND_GUI},
    {kScreenDocuments, "*.png", Zek::FILE_KIND_TEXTURE},
    {"content_parvane/textures", "*.png", Zek::FILE_KIND_TEXTURE},
    {"content_parvane/textures", "*.tga", Zek::FILE_KIND_TEXTURE},
    {"content_parvane/textures/HV", "*.png", Zek::FILE_KIND_TEXTURE},
    {"content_parvane/textures/minimap", "*.png", Zek::FILE_KIND_TEXTURE},
    {"content_parvane", "*.smt", Zek::FILE_KIND_XML},
    {"content_golf", "*.smt", Zek::FILE_KIND_XML},
    {"content_parvane/hv/prefabs", "*.prefab", Zek::FILE_KIND_JSON},
    {"content/shaders", "*.glsl", Zek::FILE_KIND_SHADER},
};

void ReadScreenDocumentsAhead()
{
    gFileWriter.Queue(
        []
        {
            for (const GameContentFolder& read : kGameContentRead)
            {
                Zek::TArray<Zek::CStrL> files;
                FindFiles(read.folder, read.pattern, true, &files, nullptr, 0);
                for (const Zek::CStrL& file : files)
                    gScreenDocuments.Add(file.GetBuffer(), read.kind);
            }
            gScreenDocuments.Add(kGolfMaterialLib, Zek::FILE_KIND_XML);
            gScreenDocuments.Add(kRoundStatsResultsFile, Zek::FILE_KIND_STATS_HINTS);
            gScreenDocuments.Read();
        },
        [] { Zek::CReadAhead::ServeThisThread(&gScreenDocuments); });
}
}  // namespace

bool Game_Init(void*)
{
    // The settings were read before the log opened.
    Settings_LogDeferredWarnings();
    // The saved login of an earlier run is masked in every log from the start, whenever a page logs it.
    LoginStore_HoldSaved();
    LogMissingSeams();
    if (!gGameScene->Init())
        return false;
    gGameScene->CreateGameCamera();
    gGameScreens->LoadUserId();

    // The providers read the club table from their first shot on.
    ClubTable_Build(gClubBags);
    ShotInputHost_Set(&Game_ShotInputHost());
    GameState_InstallSettings();
    GolfHud_Set(&GolfHudScreen_Get());
    Minimap_Set(&HudMinimap_Get());
    RangeScreen_Set(&RangeScreenView_Get());
    GolfOnline_Set(&gOnlineGolfLink);
    // The service's pages: the lobby starts the view, the golf play draws it over its rounds.
    WebGui_Set(&gWebViewHost);
    const bool companionProgram = Zek::FileExists(kCompanionProgramFile);
    SettingsPage_KnowCompanionProgram(companionProgram);
    Game_StartProvider(gSettings, gForceTestProvider, companionProgram);
    Input_SetCursorMode(1);

    const Zek::CStrL logs = GetAppDataFolder(true, "Halvek\\DEZozi\\Logs\\");
    Zek::CStrL gameLog;
    gameLog.Format("%sGame_Log_%s.txt", logs.GetBuffer(), GetTimeStamp(TIMESTAMP_DOT).GetBuffer());
    // The round set-up the game log shows holds the players' bearer tokens: they are masked, here and in the
    // engine log.
    gGameLog.SetFilter(LogMask_Secrets);
    gLog.SetFilter(LogMask_Secrets);
    gGameLog.Open(gameLog.GetBuffer());

    gGameScreens->AcquireClickSound("content_parvane/sounds/click.ogg");
    Zek::CStrL localization;
    localization.Format("content_parvane/localization/%s.xml", gLanguageCode.GetBuffer());
    Localization_Load(localization.GetBuffer());

    // The states' GUI documents: loaded when a state is entered, drawn and fed the input while it is current.
    Gui_InstallStateHooks();
    Game_CreateStates();
    ReadScreenDocumentsAhead();
    gStateManager.QueueSwitch(gStateManager.FindState(gLegacyStart ? "Splash" : "OnlineMenu"));

    gGameParticles->RegisterParticleFXType(0);
    gGameScreens->ScanCourses(0, 1);
    return true;
}

void Game_Update(float dt)
{
    gGameProviders->Update(dt);
    // A scan of the course folders finished on the catalogue's thread reaches the menus and pages here.
    CourseCatalog_Update();
    gStateManager.Update(dt);
    // Whatever road the states took, the page lives only while the game is in the online part.
    OnlinePart_Update(gStateManager);
    // A round's last reports go on to the service after the round has ended.
    StrokeReports_Update();
}

void Game_Render()
{
    gStateManager.Render3D();
    gStateManager.RenderOverlay();
}

bool Game_OnInput(const InputEvent& event)
{
    return gStateManager.OnInput(event);
}

bool Game_MayQuit()
{
    return true;
}

void Game_Shutdown()
{
    Zek::CReadAhead::ServeThisThread(nullptr);
    // The web thread and the page's bridge end first, while the renderer that holds the page's texture is
    // still there; nothing reaches the view afterwards.
    gWebViewHost.Stop();
    WebGui_Set(nullptr);
    // A scan of the course folders under way is broken off at its next file: a close never waits for it.
    CourseCatalog_Shutdown();
    ChosenCourse_Shutdown();
    CourseMount_Shutdown();
    gGameProviders->DeInit();
    // The game state unloads the course it played when it is left. A game ended before its round began (on the
    // loading screen, while the zones stream in) still holds the course the loading state loaded: it goes here,
    // before the golf content its pins and flags hold.
    gStateManager.DeleteAll();
    if (gEnvironment.IsCourseLoaded())
        UnloadCourse();
    Golf_UnloadContent();
    gGameScreens->ReleaseClickSound();
    gGameScene->DeleteGameCamera();
    gGameProviders->Destroy();
    ShotInputHost_Set(nullptr);
    GolfSettings_Set(nullptr);
    GolfHud_Set(nullptr);
    // The contests and the arcade leave the map to the next game; its camera, target and icons go here.
    HudMinimap_Get().Shutdown();
    Minimap_Set(nullptr);
    RangeScreen_Set(nullptr);
    // The stroke reports still open (a finalize on its way when the window was closed) get a few seconds to
    // reach the service, so that no stroke is left pending there; what is left then is logged, each with its path.
    StrokeReports_Drain(kShutdownDrainSeconds);
    GolfOnline_Set(nullptr);
    // A course download under way is broken off; its thread ends before the program does.
    DownloadWorker_Stop();
    gGameScene->Shutdown();
}
