#include "game/shell/ShotInputWiring.h"

#include "game/shell/Game.h"

#include "game/shotinput/DataProvider.h"
#include "game/shotinput/DataProvider_BF.h"
#include "game/shotinput/DataProvider_Dynamic.h"
#include "game/shotinput/DataProvider_FV.h"
#include "game/shotinput/DataProvider_Kormlund.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/DataProvider_Pomela.h"
#include "game/shotinput/ShotInputHost.h"

#include "engine/core/DebugText.h"
#include "engine/core/Input.h"

namespace
{
// GLFW's code of the right Control key; the engine names only the left one.
constexpr int kKeyRightControl = 345;

class CGameShotInputHost : public IShotInputHost
{
public:
    void ShowDebugText(float seconds, const char* text) override { AddDebugTextTimed(seconds, "%s", text); }
    bool IsControlKeyDown() override { return Input_IsKeyDown(KEY_LEFT_CONTROL) || Input_IsKeyDown(kKeyRightControl); }
    bool GetCurrentPlayer(Zek::CStr&, int&) override { return false; }
    bool IsOnline() override { return false; }
};

CGameShotInputHost gGameShotInputHost;

IDataProviderInterface* MakeProvider(int hardwareType)
{
    switch (hardwareType)
    {
    case HARDWARE_PC:
    case HARDWARE_ZT2:
        return new CDataProvider_PC();
    case HARDWARE_BF:
        return new CDataProvider_BF();
    case HARDWARE_SARVO:
        return new CDataProvider_Dynamic();
    case HARDWARE_FV:
        return new CDataProvider_FV();
    case HARDWARE_POMELA:
    case HARDWARE_VASK:
        return new CDataProvider_Pomela(hardwareType == HARDWARE_VASK);
    case HARDWARE_KORMLUND:
        return new CDataProvider_Kormlund();
    default:
        return nullptr;
    }
}

void DestroyProvider()
{
    delete gDataProvider;
    gDataProvider = nullptr;
}

bool CreateProvider(int hardwareType)
{
    IDataProviderInterface* provider = MakeProvider(hardwareType);
    if (!provider)
        return false;
    if (gDataProvider)
    {
        // Only one provider talks to the devices at a time.
        gDataProvider->DeInit();
        DestroyProvider();
    }
    gDataProvider = provider;
    return true;
}

bool InitProvider()
{
    return gDataProvider && gDataProvider->Init();
}

void DeInitProvider()
{
    if (gDataProvider)
        gDataProvider->DeInit();
}

void UpdateProvider(float dt)
{
    if (gDataProvider)
        gDataProvider->Update(dt);
}

void SetProviderParam(const char* name, const char* value)
{
    if (gDataProvider)
        gDataProvider->SetParam(Zek::CStr(name), Zek::CStr(value));
}

void SelectProviderInterface(const char* productName)
{
    if (gDataProvider)
        gDataProvider->SelectInterface(Zek::CStr(productName));
}

bool SecondPlatformReported()
{
    return gDataProvider && gDataProvider->IsSecondPlatform();
}

intptr_t ProviderWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return gDataProvider ? gDataProvider->WindowProc(window, message, wParam, lParam) : 0;
}
}  // namespace

ProviderSeam gProviderSeam = {CreateProvider,         InitProvider,     DeInitProvider,
                              UpdateProvider,         SetProviderParam, SelectProviderInterface,
                              SecondPlatformReported, DestroyProvider,  ProviderWindowProc};

IShotInputHost& Game_ShotInputHost()
{
    return gGameShotInputHost;
}
