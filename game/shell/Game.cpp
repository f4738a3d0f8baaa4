#include "game/shell/Game.h"

#include "game/shell/SceneWiring.h"
#include "game/shell/Settings.h"
#include "game/shell/Shell.h"
#include "game/shell/ShotInputWiring.h"

#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ShotInputHost.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/Input.h"
#include "engine/core/Localization.h"
#include "engine/core/Platform.h"
#include "engine/core/StateManager.h"
#include "engine/core/Window.h"
#include "engine/render/Renderer.h"

GameSeams gGameSeams = {.sceneInit = Game_SceneInit,
                        .sceneShutdown = Game_SceneShutdown,
                        .createGameCamera = Game_CreateGameCamera,
                        .deleteGameCamera = Game_DeleteGameCamera,
                        .loadUserId = nullptr,
                        .releaseClickSound = nullptr,
                        .acquireClickSound = nullptr,
                        .registerParticleFXType = nullptr,
                        .scanCourses = nullptr,
                        .createState = nullptr};
Zek::CLog gGameLog;
bool gSarvoNewerModel = true;

namespace
{
// A game state that only clears the screen, standing in for the game screens.
class CState_Placeholder : public CState
{
public:
    CState_Placeholder(const char* name, const char* guiFile, const Zek::Vector4& color)
        : CState(name, guiFile), mColor(color)
    {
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
    return gProviderSeam.create && gProviderSeam.create(type);
}

void SetProviderParam(const char* name, const char* value)
{
    if (gProviderSeam.setParam)
        gProviderSeam.setParam(name, value);
}

bool InitProvider()
{
    return gProviderSeam.init && gProviderSeam.init();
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
    note(gGameSeams.sceneInit, "scene");
    note(gGameSeams.createGameCamera, "game camera");
    note(gGameSeams.loadUserId, "user id");
    note(gGameSeams.acquireClickSound, "click sound");
    note(gGameSeams.createState, "game screens");
    note(gGameSeams.registerParticleFXType, "particles");
    note(gGameSeams.scanCourses, "course catalogue");
    if (!missing.IsEmpty())
        gLog.Printf("Game start-up without: %s\n", missing.GetBuffer());
}
}  // namespace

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
            if (gProviderSeam.selectInterface)
                gProviderSeam.selectInterface(gSarvoNewerModel ? "Sarvo 1.2" : "Sarvo 1.1");
            Zek::CStr port;
            port.AppendInt(gShotInputSettings.SerialPort);
            SetProviderParam("port", port.GetBuffer());
        }
    }

    if (!ok)
    {
        if (!companionProgramPresent && (type == HARDWARE_POMELA || type == HARDWARE_VASK))
            type = HARDWARE_KORMLUND;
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
            const bool second = gProviderSeam.secondPlatformReported && gProviderSeam.secondPlatformReported();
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
        CState* state =
            gGameSeams.createState ? gGameSeams.createState(info.className, info.name, info.guiFile) : nullptr;
        if (!state)
        {
            // A colour of its own per state, so a switch shows on screen.
            const float shade = 0.1f + 0.05f * static_cast<float>(index % 8);
            state =
                new CState_Placeholder(info.name, info.guiFile, Zek::Vector4(shade * 0.5f, shade, shade * 0.8f, 1.0f));
        }
        state->SetFadeTimes(info.fadeIn, info.fadeOut);
        gStateManager.AddState(state);
        ++index;
    }
}

bool Game_Init(void*)
{
    LogMissingSeams();
    if (gGameSeams.sceneInit && !gGameSeams.sceneInit())
        return false;
    if (gGameSeams.createGameCamera)
        gGameSeams.createGameCamera();
    if (gGameSeams.loadUserId)
        gGameSeams.loadUserId();

    ShotInputHost_Set(&Game_ShotInputHost());
    Game_StartProvider(gSettings, gForceTestProvider, Zek::FileExists("Quorsen.exe"));
    Input_SetCursorMode(1);

    const Zek::CStrL logs = GetAppDataFolder(true, "Halvek\\DEZozi\\Logs\\");
    Zek::CStrL gameLog;
    gameLog.Format("%sGame_Log_%s.txt", logs.GetBuffer(), GetTimeStamp(TIMESTAMP_DOT).GetBuffer());
    gGameLog.Open(gameLog.GetBuffer());

    if (gGameSeams.acquireClickSound)
        gGameSeams.acquireClickSound("content_parvane/sounds/click.ogg");
    Zek::CStrL localization;
    localization.Format("content_parvane/localization/%s.xml", gLanguageCode.GetBuffer());
    Localization_Load(localization.GetBuffer());

    Game_CreateStates();
    gStateManager.QueueSwitch(gStateManager.FindState(gLegacyStart ? "Splash" : "OnlineMenu"));

    if (gGameSeams.registerParticleFXType)
        gGameSeams.registerParticleFXType(0);
    if (gGameSeams.scanCourses)
        gGameSeams.scanCourses(0, 1);
    return true;
}

void Game_Update(float dt)
{
    if (gProviderSeam.update)
        gProviderSeam.update(dt);
    gStateManager.Update(dt);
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
    if (gProviderSeam.deInit)
        gProviderSeam.deInit();
    gStateManager.DeleteAll();
    if (gGameSeams.releaseClickSound)
        gGameSeams.releaseClickSound();
    if (gGameSeams.deleteGameCamera)
        gGameSeams.deleteGameCamera();
    if (gProviderSeam.destroy)
        gProviderSeam.destroy();
    ShotInputHost_Set(nullptr);
    if (gGameSeams.sceneShutdown)
        gGameSeams.sceneShutdown();
}
