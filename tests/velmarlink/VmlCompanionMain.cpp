// A stand-in for the launch monitor's companion program, built only on the companion-side exports. It
// starts the connector as process 1, waits for the game's arm message, answers with the platform, the tee
// position, one trajectory and its club data, waits for the disarm message and ends. Each step is
// reported as one line on file descriptor 3 for the test that started it.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <unistd.h>

#include "tests/support/Wait.h"
#include "velmarlink/velmarlink.h"

namespace
{

void Report(const std::string& line)
{
    std::string text = line + "\n";
    if (write(3, text.data(), text.size()) < 0)
        std::perror("companion report");
}

// Waits at most five seconds for the game's next message.
bool WaitForMessage(int* id, int* param)
{
    std::string text;
    return WaitFor([&] { return vml_getMsg(id, param, text); }, std::chrono::seconds(5), std::chrono::milliseconds(5));
}

}  // namespace

int main()
{
    // A test that stopped reading its report pipe makes the report fail, never ends the stand-in mid-step.
    std::signal(SIGPIPE, SIG_IGN);
    vml_dllinit(1, "QS_COMPANION");
    Report("ready");

    int id = 0, param = 0;
    if (!WaitForMessage(&id, &param))
    {
        Report("no arm message");
        return 2;
    }
    Report("msg " + std::to_string(id) + " " + std::to_string(param));

    vml_setsystemconfig(14, 40);
    vml_setteeposition(1, 0.25f, -0.5f, 0.0f, 1.0f);

    // The worked example: 30 m/s forward and 10 m/s up at a ball speed of 31.62 m/s, 3000 rpm of back spin.
    VmlTrajectoryInput shot{};
    shot.recordKind = 1;
    shot.shotIndex = 1;
    shot.remoteIndex = 1;
    const double values[10] = {30, 0, 10, 0.95, 3162, 0, -1, 0, 50, 0.9};
    std::memcpy(shot.values, values, sizeof values);
    vml_doneTraj(&shot);

    const float club[12] = {35.5f, 0, -2.0f, -4.5f, 0, 0.3f, 0.9f, 0, 0.8f, 0.7f, 0, 0.6f};
    vml_doneClubdata(club);
    Report("delivered");

    if (!WaitForMessage(&id, &param))
    {
        Report("no disarm message");
        return 3;
    }
    Report("msg " + std::to_string(id) + " " + std::to_string(param));
    vml_dlldeinit();
    return 0;
}
