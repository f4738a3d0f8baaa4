/*
 * Defines the globals the screens and the shell share, and starts the provider pointer on a
 * do-nothing object, so calls through it work before a provider is installed.
 */
#include "game/screens/GameGlobals.h"

bool gDebugStaging = false;
bool gForceTestProvider = false;
bool gShowSarvoOption = false;
bool gDebugLogs = false;
bool gLegacyStart = false;

const char* const gVersionText = "34442.1.8";

const Zek::CStr gBallTypeNames[4] = {"Foam", "Practice", "Regular", "No Ball"};
const Zek::CStr gClubSetNames[4] = {"Muscle Back", "Players", "Game Improvement", "Hybrid Irons"};
const Zek::CStr gShotShapeNames[5] = {"Low", "Mid Low", "Medium", "Mid High", "High"};
// Indexed by impact plus 4: -4 gives entry 0, 0 gives entry 4 ("Center Hit"), +4 gives entry 8, so
// both ends read as a miss.
const Zek::CStr gImpactNames[9] = {
    "Whif (missed club face)", "Extreme Heel Hit", "Heel Hit",        "Slight Heel Hit",        "Center Hit",
    "Slight Toe Hit",          "Toe Hit",          "Extreme Toe Hit", "Whif (missed club face)"};

Zek::CLog gGameLog;
CCamera* gGameCamera = nullptr;
int gLastProviderStatus = 0;

namespace
{
class CNoProviders : public IGameProviders
{
public:
    bool Create(int) override { return false; }
    bool Init() override { return false; }
    void DeInit() override {}
    void Update(float) override {}
    void SetParam(const char*, const char*) override {}
    void SelectInterface(const char*) override {}
    bool SecondPlatformReported() override { return false; }
    void Destroy() override {}
    intptr_t WindowProc(void*, uint32_t, uintptr_t, intptr_t) override { return 0; }
    // Leaves the argument untouched, so the caller's last status stands.
    bool TakeStatus(int&) override { return false; }
};

CNoProviders gNoProviders;
}  // namespace

IGameProviders* gGameProviders = &gNoProviders;

void GameProviders_Set(IGameProviders* providers)
{
    // Only the pointer changes: the previous provider is neither shut down nor deleted, and the
    // new one must outlive its use here.
    gGameProviders = providers ? providers : &gNoProviders;
}
