// A stand-in for the ball-flight program, for the provider's peer test. It listens under the program's
// window title (through the same window listener the game uses), notes every command block it receives in "bfprogram.log" in the runtime folder, and answers
// StartRecording with a ball on the tee and one shot. At its start it sends one block that is too large, as
// a faulty program might. It ends when it is told to, or after 20 seconds.

#include "engine/core/Platform.h"
#include "engine/core/PlatformShell.h"
#include "game/shotinput/CopyDataChannel.h"
#include "game/shotinput/DataProvider_BF.h"

#include "tests/support/Wait.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace
{
bool gShotRequested = false;

void Note(const std::string& line)
{
    const std::string path = std::string(Platform_GetRuntimeFolder().GetBuffer()) + "bfprogram.log";
    if (FILE* file = std::fopen(path.c_str(), "a"))
    {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

intptr_t OnCommand(void*, uint32_t, uintptr_t, intptr_t lParam)
{
    const WindowCopyData& record = *reinterpret_cast<const WindowCopyData*>(lParam);
    uint8_t block[kBfBlockSize] = {};
    std::memcpy(block, record.data, record.size < sizeof(block) ? record.size : sizeof(block));
    int32_t command, club;
    std::memcpy(&command, block, 4);
    std::memcpy(&club, block + 404, 4);
    char line[700];
    std::snprintf(line, sizeof(line), "cmd %d size %u club %d hand %d text %s", command, record.size, club, block[472],
                  reinterpret_cast<const char*>(block + 4));
    Note(line);
    if (command == 0)
        gShotRequested = true;
    return 0;
}

void PutFloat(uint8_t* block, int offset, float value)
{
    std::memcpy(block + offset, &value, 4);
}

void SendMessage(int id, uint32_t size, bool withShot)
{
    uint8_t block[600] = {};
    std::memcpy(block, &id, 4);
    if (withShot)
    {
        PutFloat(block, 408, 1.5f);     // azimuth
        PutFloat(block, 412, 12.0f);    // launch
        PutFloat(block, 416, 100.0f);   // ball speed, mph
        PutFloat(block, 420, 70.0f);    // club speed, mph
        PutFloat(block, 424, 3000.0f);  // back spin
        PutFloat(block, 428, 300.0f);   // side spin
        block[480] = 1;                 // spin estimated
    }
    CopyData_Send(kBfGameTitle, 0, block, size, 0);
}
}  // namespace

int main()
{
    if (!WindowMessages_Listen(kBfProgramTitle, nullptr))
        return 2;
    SendMessage(1, 600, false);
    const auto end = WaitDeadline(std::chrono::seconds(20));
    while (std::chrono::steady_clock::now() < end)
    {
        WindowMessages_Poll(nullptr, OnCommand);
        if (gShotRequested)
        {
            gShotRequested = false;
            SendMessage(2, 488, false);
            SendMessage(4, 488, true);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WindowMessages_Close();
    return 0;
}
