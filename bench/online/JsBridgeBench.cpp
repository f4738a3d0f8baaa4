// The round-trip time of one call of a page's bound function over the bridge socket, as the web process's
// extension makes it: the call message out, the bridge's answer back. savePlayerSettings is answered on the
// socket's own thread; getVersions waits for the main thread, here a thread that runs JsBridge_RunPending
// in a tight loop in place of the game's frame (a real frame adds its wait for the next frame on top).
//
// And the page's "getAvailableCourses" just after a course download landed, with the catalogue near its cap:
// the call waits for the catalogue's scan of the folders as they are now while the frames go on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeSocket.h"
#include "game/online/OnlineClient.h"
#include "game/screens/CourseCatalog.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/Scratch.h"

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
    // From the page's current document, of the game site's origin: the bridge answers no other.
    std::string message = std::string("{\"url\":\"") + kGamePage +
                          "\",\"origin\":\"http://127.0.0.1:8123\",\"current\":true,\"name\":\"" + name +
                          "\",\"args\":[";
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

// The resident memory of this process, in kB, from its status.
long ResidentKB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

// A thousand connections to the bridge at once, each beyond the few served closed by it: the time until all of
// them are, and what the bridge holds for them (the resident memory it grew by, "rss_growth_kb"; the end-to-end
// check once judged it under 16 MB).
void BM_AThousandConnectionsAtOnce(benchmark::State& state)
{
    JsBridgeSocket_SetReadTimeoutMs(120000);
    // Both ends of every connection live in this process.
    rlimit files = {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0)
    {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    BridgeRig rig(true);
    if (!rig.Connected() || rig.Call(CallMessage("getVersions", nullptr)) < 0)
    {
        state.SkipWithError("cannot call the bridge");
        return;
    }
    const std::string path = JsBridgeSocket_MakePath().GetBuffer();
    long grown = 0;
    for (auto _ : state)
    {
        const long before = ResidentKB();
        std::vector<int> flood;
        for (int i = 0; i < 1000; ++i)
        {
            sockaddr_un addr = {};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
                flood.push_back(fd);
            else if (fd >= 0)
                close(fd);
        }
        // Until every one beyond the served has been closed by the bridge.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        size_t closed = 0;
        while (std::chrono::steady_clock::now() < end)
        {
            closed = 0;
            for (int fd : flood)
            {
                char c;
                const ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
                closed += n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ? 1 : 0;
            }
            if (closed + size_t(kJsBridgeMaxConnections) >= flood.size())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        grown = std::max(grown, ResidentKB() - before);
        for (int fd : flood)
            close(fd);
    }
    JsBridgeSocket_SetReadTimeoutMs(0);
    state.counters["rss_growth_kb"] = double(grown);
}
BENCHMARK(BM_AThousandConnectionsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CallOnMainThread(benchmark::State& state)
{
    RunCalls(state, true, CallMessage("getVersions", nullptr), "34442.1.8");
}
BENCHMARK(BM_CallOnMainThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A download folder of small course archives, 25 courses each, one archive short of the catalogue's cap, all
// an hour old, scanned once as at the start; the working folder and the common data folder are the tree's
// while a benchmark runs.
class CatalogueTree
{
public:
    static constexpr int kPerArchive = 25;
    static constexpr int kCourses = kMaxCatalogueCourses - kPerArchive;

    CatalogueTree()
    {
        mDownload = mCommon.File("Halvek/Golf/download/");
        std::filesystem::create_directories(mDownload);
        std::filesystem::create_directories(mRoot.File("courses"));
        for (int first = 0; first < kCourses; first += kPerArchive)
        {
            std::vector<QpkTestEntry> files;
            for (int id = first + 1; id <= first + kPerArchive; ++id)
                files.push_back({"Course" + std::to_string(id) + ".xml", CourseXml(id)});
            Finish(files);
            char name[32];
            std::snprintf(name, sizeof(name), "e%05d.qpk", first / kPerArchive);
            WriteBytes((mDownload + name).c_str(), BuildQpk(files));
        }
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const std::string& top : {mRoot.Path(), mCommon.Path()})
        {
            std::filesystem::last_write_time(top, past);
            for (const auto& e : std::filesystem::recursive_directory_iterator(top))
                std::filesystem::last_write_time(e.path(), past);
        }
    }
    void Enter()
    {
        getcwd(mPrevious, sizeof(mPrevious));
        chdir(mRoot.Path().c_str());
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        gLog.Open("/dev/null");
        CourseCatalog_Scan(true);
    }
    void Leave()
    {
        CourseCatalog_Shutdown();
        Platform_SetCommonDataFolder("");
        chdir(mPrevious);
    }
    // A download lands: an archive of one new course (its online id), the one before it gone.
    void Download(int id)
    {
        std::filesystem::remove(mDownload + "znew" + std::to_string((id + 1) % 2) + ".qpk");
        std::vector<QpkTestEntry> files = {{"Course.xml", CourseXml(id)}};
        Finish(files);
        WriteBytes((mDownload + "znew" + std::to_string(id % 2) + ".qpk").c_str(), BuildQpk(files));
    }

private:
    static std::string CourseXml(int id)
    {
        return "<CourseInfo><Info CourseName=\"Course " + std::to_string(id) + "\" online_id=\"" + std::to_string(id) +
               "\" Build=\"2\"/><Course Hole1=\"4 7 0\"/></CourseInfo>";
    }
    static void Finish(std::vector<QpkTestEntry>& files)
    {
        std::string objects = "<Objects>";
        for (int hole = 1; hole <= 18; ++hole)
            objects += "<t type=\"golf_tee_red\" index=\"" + std::to_string(hole) + "\" pos=\"8 8 8\"/>";
        files.push_back({"LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>"});
        files.push_back({"objects_list.xml", objects + "</Objects>"});
    }

    ScratchDir mRoot{"zel_bridge_bench_courses_"};
    ScratchDir mCommon{"zel_bridge_bench_common_"};
    std::string mDownload;
    char mPrevious[4096] = {};
};

// Each iteration a download lands and the page asks for the course list over the bridge socket, while a
// stand-in frame takes the catalogue's scans and runs the bridge's calls (a millisecond apart). The time is
// the page's wait for its answer; "frame_max_ms" the longest frame while it waited (goal: under 100 ms);
// "answer_KB" the answer's size; it holds the new course at the first ask, or the run stops with an error.
void BM_CourseListCallAfterADownload(benchmark::State& state)
{
    static CatalogueTree tree;
    tree.Enter();
    {
        BridgeRig rig(false);
        std::atomic<bool> running{true};
        std::atomic<bool> waiting{false};
        std::atomic<double> frameMaxMs{0.0};
        std::thread frames(
            [&]
            {
                while (running)
                {
                    const auto start = std::chrono::steady_clock::now();
                    CourseCatalog_Update();
                    JsBridge_RunPending();
                    const double ms =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                    if (waiting && ms > frameMaxMs)
                        frameMaxMs = ms;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        const std::string message = CallMessage("getAvailableCourses", nullptr);
        int id = 900000;
        long answer = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            tree.Download(++id);
            state.ResumeTiming();
            waiting = true;
            answer = rig.Call(message);
            waiting = false;
            if (answer < 0 || rig.Answer().find("\\\"" + std::to_string(id) + "\\\"") == std::string::npos)
            {
                state.SkipWithError("the answer misses the course just downloaded");
                break;
            }
        }
        running = false;
        frames.join();
        state.counters["frame_max_ms"] = frameMaxMs.load();
        state.counters["answer_KB"] = double(answer) / 1024.0;
        state.counters["courses"] = CatalogueTree::kCourses + 1;
    }
    tree.Leave();
}
BENCHMARK(BM_CourseListCallAfterADownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
