// The round-trip time of one call of a page's bound function over the bridge socket, as the web process's
// extension makes it: the call message out, the bridge's answer back. savePlayerSettings is answered on the
// socket's own thread; getVersions waits for the main thread, here a thread that runs JsBridge_RunPending
// in a tight loop in place of the game's frame (a real frame adds its wait for the next frame on top).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/core/File.h"
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeSocket.h"
#include "game/online/OnlineClient.h"

namespace
{

const char* const kGamePage = "http://127.0.0.1:8123/lobby/index.html";

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0)
    {
        const ssize_t n = recv(fd, p, size, 0);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// The bridge socket in a private runtime folder, a connected client and, on request, a stand-in frame.
class BridgeRig
{
public:
    explicit BridgeRig(bool frame)
    {
        char folder[] = "/tmp/zel_bridge_bench_XXXXXX";
        mFolder = mkdtemp(folder) ? folder : "/tmp";
        setenv("XDG_RUNTIME_DIR", mFolder.c_str(), 1);
        Zek::SetDataPaths("", (mFolder + "/").c_str());  // the stored login getVersions reads
        // The game's site is the page origin the bridge answers; it learns it in a frame.
        gOnlineServiceUrl = "http://127.0.0.1:8123/";
        JsBridge_Reset();
        JsBridge_RunPending();
        const std::string path = JsBridgeSocket_MakePath().GetBuffer();
        JsBridgeSocket_Start(path.c_str());
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        mFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(mFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
        {
            close(mFd);
            mFd = -1;
        }
        if (frame)
        {
            mFrameRunning = true;
            mFrame = std::thread(
                [this]
                {
                    while (mFrameRunning)
                    {
                        JsBridge_RunPending();
                        std::this_thread::yield();
                    }
                });
        }
    }
    ~BridgeRig()
    {
        if (mFd >= 0)
            close(mFd);
        mFrameRunning = false;
        if (mFrame.joinable())
            mFrame.join();
        JsBridge_Shutdown();
        JsBridgeSocket_Stop();
        JsBridge_Reset();
        Zek::SetDataPaths("", "");
        std::error_code error;
        std::filesystem::remove_all(mFolder, error);
    }

    bool Connected() const { return mFd >= 0; }
    const std::string& Answer() const { return mAnswer; }

    // One call and its answer; the answer's length, or -1 when the connection failed.
    long Call(const std::string& message)
    {
        const uint32_t size = uint32_t(message.size());
        const uint8_t header[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        if (!WriteAll(mFd, header, 4) || !WriteAll(mFd, message.data(), message.size()))
            return -1;
        uint8_t answerHeader[4];
        if (!ReadAll(mFd, answerHeader, 4))
            return -1;
        const uint32_t answerSize =
            answerHeader[0] | answerHeader[1] << 8 | answerHeader[2] << 16 | uint32_t(answerHeader[3]) << 24;
        mAnswer.resize(answerSize);
        return ReadAll(mFd, mAnswer.data(), answerSize) ? long(answerSize) : -1;
    }

private:
    std::string mFolder;
    int mFd = -1;
    std::atomic<bool> mFrameRunning{false};
    std::thread mFrame;
    std::string mAnswer;
};

std::string CallMessage(const char* name, const char* arg)
{
    std::string message = std::string("{\"url\":\"") + kGamePage + "\",\"name\":\"" + name + "\",\"args\":[";
    if (arg)
        message += arg;
    return message + "]}";
}

void RunCalls(benchmark::State& state, bool frame, const std::string& message, const char* expected)
{
    BridgeRig rig(frame);
    if (!JsBridge_IsAllowedPage(kGamePage))
    {
        state.SkipWithError("the bridge does not answer the test page");
        return;
    }
    if (!rig.Connected())
    {
        state.SkipWithError("cannot connect to the bridge socket");
        return;
    }
    // The answer is the bridge's, not a refusal of the page.
    if (rig.Call(message) < 0 || rig.Answer().find(expected) == std::string::npos)
    {
        state.SkipWithError(("unexpected answer: " + rig.Answer()).c_str());
        return;
    }
    for (auto _ : state)
    {
        const long size = rig.Call(message);
        if (size < 0)
        {
            state.SkipWithError("the bridge closed the connection");
            break;
        }
        benchmark::DoNotOptimize(size);
    }
}

void BM_CallOnWebThread(benchmark::State& state)
{
    RunCalls(state, false, CallMessage("savePlayerSettings", "\"{\\\"volume\\\": 3, \\\"units\\\": \\\"m\\\"}\""),
             "{\"result\":null}");
}
BENCHMARK(BM_CallOnWebThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CallOnMainThread(benchmark::State& state)
{
    RunCalls(state, true, CallMessage("getVersions", nullptr), "34442.1.8");
}
BENCHMARK(BM_CallOnMainThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
