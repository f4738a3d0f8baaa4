/*
 * Connects the game to the shot providers in both directions. CRealProviders makes the provider
 * for a hardware type, keeps it in gDataProvider and forwards the game's calls to it;
 * CGameShotInputHost answers the providers' questions about keys, player and online state. A
 * provider has to be created before it can be initialised, and without one the forwarding calls do
 * nothing or answer false or 0.
 */
#include "game/shell/ShotInputWiring.h"

#include "game/golf/play/GolfLogic.h"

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
#include "engine/framework/Input.h"

namespace
{
// GLFW's code of the right Control key; the engine names only the left one.
constexpr int kKeyRightControl = 345;

class CGameShotInputHost : public IShotInputHost
{
public:
    // The text goes through "%s", so a percent sign in a provider's message is not taken as a
    // format.
    void ShowDebugText(float seconds, const char* text) override { AddDebugTextTimed(seconds, "%s", text); }
    bool IsControlKeyDown() override { return Input_IsKeyDown(KEY_LEFT_CONTROL) || Input_IsKeyDown(kKeyRightControl); }
    bool GetCurrentPlayer(Zek::CStr& gameId, int& onlineStrokeId) override
    {
        return GolfLogic_GetCurrentPlayer(gameId, onlineStrokeId);
    }
    bool IsOnline() override { return GolfLogic_IsOnline(); }
    bool IsShotAwaited() override { return GolfLogic_IsShotAwaited(); }
    bool IsStrokeIdComing() override { return GolfLogic_IsStrokeIdComing(); }
};

CGameShotInputHost gGameShotInputHost;

// Several types share a class: HARDWARE_ZT2 runs on the PC provider, and HARDWARE_VASK is the
// Pomela provider with its flag set to true. The caller owns the result; null means an unknown
// type.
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

// The providers of game/shotinput; the hardware type picks the class and the one made becomes
// gDataProvider.
class CRealProviders : public IGameProviders
{
public:
    // The new provider is made first, so an unknown type returns false and leaves the current
    // provider in place and running. Creating does not start the new one; that takes a call to
    // Init.
    bool Create(int hardwareType) override
    {
        IDataProviderInterface* provider = MakeProvider(hardwareType);
        if (!provider)
            return false;
        if (gDataProvider)
        {
            // Only one provider talks to the devices at a time.
            gDataProvider->DeInit();
            Destroy();
        }
        gDataProvider = provider;
        return true;
    }

    bool Init() override { return gDataProvider && gDataProvider->Init(); }

    // Stops the provider but keeps the object, so gDataProvider remains set until Destroy.
    void DeInit() override
    {
        if (gDataProvider)
            gDataProvider->DeInit();
    }

    void Update(float dt) override
    {
        if (!gDataProvider)
            return;
        gDataProvider->Update(dt);
        // Runs after the provider's own update, on the same provider, so a simulated shot follows
        // whatever the device did in this frame.
        SimulatedShot_Update(*gDataProvider);
    }

    void SetParam(const char* name, const char* value) override
    {
        if (gDataProvider)
            gDataProvider->SetParam(Zek::CStr(name), Zek::CStr(value));
    }

    void SelectInterface(const char* productName) override
    {
        if (gDataProvider)
            gDataProvider->SelectInterface(Zek::CStr(productName));
    }

    bool SecondPlatformReported() override { return gDataProvider && gDataProvider->IsSecondPlatform(); }

    // Deletes without stopping, so DeInit has to come first, as in Create. Clearing the pointer
    // makes a second call harmless.
    void Destroy() override
    {
        delete gDataProvider;
        gDataProvider = nullptr;
    }

    // False without a provider, and lastStatus then keeps its old value.
    bool TakeStatus(int& lastStatus) override
    {
        return gDataProvider && DataProvider_TakeStatus(*gDataProvider, lastStatus);
    }

    intptr_t WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        return gDataProvider ? gDataProvider->WindowProc(window, message, wParam, lParam) : 0;
    }
};

CRealProviders gRealProviders;
}  // namespace

// The real providers are the game's from the program's start.
const bool gRealProvidersInstalled = (GameProviders_Set(&gRealProviders), true);

void Game_SetProviders(IGameProviders* providers)
{
    // Null selects the real providers, so the game is never left without an IGameProviders object.
    GameProviders_Set(providers ? providers : &gRealProviders);
}

IShotInputHost& Game_ShotInputHost()
{
    return gGameShotInputHost;
}
