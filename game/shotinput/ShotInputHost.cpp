#include "game/shotinput/ShotInputHost.h"

#include <cstdarg>
#include <cstdio>

namespace
{
class CSilentHost : public IShotInputHost
{
public:
    void ShowDebugText(float, const char*) override {}
    bool IsControlKeyDown() override { return false; }
    bool GetCurrentPlayer(Zek::CStr&, int&) override { return false; }
    bool IsOnline() override { return false; }
    bool IsShotAwaited() override { return false; }
};

CSilentHost gSilentHost;
}  // namespace

IShotInputHost* gShotInputHost = &gSilentHost;

void ShotInputHost_Set(IShotInputHost* host)
{
    gShotInputHost = host ? host : &gSilentHost;
}

void ShotInput_DebugText(float seconds, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off; vsnprintf still ends it with a zero.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    gShotInputHost->ShowDebugText(seconds, text);
}
