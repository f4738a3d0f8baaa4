// A minimal interface plug-in for the provider's tests. It has no Init export (so the provider binds it
// without initialising it) and reports from a thread of its own, as a plug-in that breaks the contract's
// threading rule might: SetFloat("async", v) starts that thread, which delivers a shot of v m/s, the
// status code 5 and the status line "hello" for slot 1. It remembers the text parameters it was given.

#include "game/shotinput/PluginContract.h"

#include <cstring>
#include <string>
#include <thread>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace
{
ShotCallback gShot = nullptr;
StatusCallback gStatus = nullptr;
std::thread gWorker;
int gWritePathCalls = 0;
std::string gSetStrCalls;

void Report(float speed)
{
    ShotLaunchData launch{};
    launch.ballSpeed = speed;
    launch.speedFactor = 7.0f;  // the provider sets its own factor
    ShotClubData club{};
    club.faceContact = 2;
    if (gShot)
        gShot(&launch, &club);
    StatusMessage code{};
    code.kind = STATUS_MESSAGE_CODE;
    code.value = 5;
    StatusMessage line{};
    line.kind = STATUS_MESSAGE_LINE;
    line.value = 1;
    std::strcpy(line.text, "hello");
    if (gStatus)
    {
        gStatus(&code);
        gStatus(&line);
    }
}
}  // namespace

FAKE_API void Version(int* major, int* minor)
{
    *major = 1;
    *minor = 0;
}
FAKE_API const char* ProductName()
{
    return "Fake 1.0";
}
FAKE_API const char* Manufacturer()
{
    return "Test";
}
FAKE_API void ProductVersion(int* major, int* minor)
{
    *major = 2;
    *minor = 5;
}
FAKE_API void SetShotCallback(ShotCallback callback)
{
    gShot = callback;
}
FAKE_API void SetStatusCallback(StatusCallback callback)
{
    gStatus = callback;
}
FAKE_API void SetWritePath(const char*)
{
    ++gWritePathCalls;
}
FAKE_API void Update(float) {}
FAKE_API void SetFloat(const char* name, float value)
{
    if (std::string(name) != "async")
        return;
    if (gWorker.joinable())
        gWorker.join();
    gWorker = std::thread(Report, value);
}
FAKE_API void DeInit()
{
    if (gWorker.joinable())
        gWorker.join();
}
FAKE_API int FakeWritePathCalls()
{
    return gWritePathCalls;
}
FAKE_API int SetStr(const char* name, const char* value)
{
    gSetStrCalls += std::string(name) + "=" + value + ";";
    return 0;
}
// Every SetStr so far as "name=value;" one after another.
FAKE_API const char* FakeSetStrCalls()
{
    return gSetStrCalls.c_str();
}
