// A stand-in for the launch monitor's companion program, built on the connector's companion-side exports.
// It answers every arm message with the platform, the tee position, one shot and its club data, and ends
// at the disarm message (or after 15 seconds). An arm for club 3 gets a shot of low confidence. Each
// message is noted as "msg <id> <param>" in the file named by POMELA_COMPANION_LOG, when it is set, after
// a first line "ready" once its block is made.

#include "velmarlink/velmarlink.h"

#include "tests/support/Wait.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main()
{
    vml_dllinit(1, "QS_COMPANION");
    const char* logPath = std::getenv("POMELA_COMPANION_LOG");
    if (logPath)
    {
        if (FILE* file = std::fopen(logPath, "a"))
        {
            std::fprintf(file, "ready\n");
            std::fclose(file);
        }
    }
    int shots = 0;
    const auto end = WaitDeadline(std::chrono::seconds(15));
    while (std::chrono::steady_clock::now() < end)
    {
        int id = 0, param = 0;
        std::string text;
        if (!vml_getMsg(&id, &param, text))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (logPath)
        {
            if (FILE* file = std::fopen(logPath, "a"))
            {
                std::fprintf(file, "msg %d %d\n", id, param);
                std::fclose(file);
            }
        }
        if (id == 6)
            break;
        if (id != 4 && id != 5)
            continue;
        const bool doubtful = id == 5 && param == 3;
        vml_setsystemconfig(14, 40);
        vml_setteeposition(1, 0.25f, -0.5f, 0.0f, 1.0f);
        // 30 m/s forward and 10 m/s up (31.62 m/s, 18.43 degrees), 3000 rpm of back spin.
        VmlTrajectoryInput shot{};
        shot.recordKind = 1;
        shot.shotIndex = ++shots;
        shot.remoteIndex = shots;
        const double values[10] = {30, 0, 10, doubtful ? 0.49 : 0.95, 3162, 0, -1, 0, 50, doubtful ? 0.64 : 0.9};
        std::memcpy(shot.values, values, sizeof values);
        vml_doneTraj(&shot);
        const float club[12] = {35.5f, 0, -2.0f, -4.5f, 0, 0.3f, 0.9f, 0, 0.8f, 0.7f, 0, 0.6f};
        vml_doneClubdata(club);
    }
    vml_dlldeinit();
    return 0;
}
