// The WPE kit's side of a frame at 1920 x 1080: what the web thread spends taking the engine's frames out of
// the fdo back-end's shared memory. Static page: one web-thread loop (Update and TakeFrame) while nothing
// changes. Animated page: the web thread's own CPU time per new frame (the shared-memory copy, the wayland
// and GLib dispatch), the wait for the web process excluded. Plain copy: the bare 8 MB copy for reference.
// The benchmark's thread is the web thread. Pages are data: addresses, so no server is needed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/online/WebKit.h"

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const char* const kStaticPage = "data:text/html,<body style='margin:0;background:rgb(20,120,40)'>"
                                "<div style='margin:200px;font:40px sans-serif;color:white'>Lobby</div></body>";
// A full-view gradient whose colours change every animation frame: every row changes.
const char* const kAnimatedPage =
    "data:text/html,<body style='margin:0'><div id='d' style='width:1920px;height:1080px'></div><script>"
    "let t=0;function f(){t++;document.getElementById('d').style.background="
    "'linear-gradient('+(t%25360)+'deg,rgb('+(t%25255)+',80,160),rgb(20,'+(t*3%25255)+',60))';"
    "requestAnimationFrame(f);}f();</script></body>";

class Quiet : public IWebKitListener
{
public:
    void OnLoadStarted(const char*) override {}
    void OnLoadCommitted(const char*) override {}
    void OnLoadFinished(const char*) override { finished = true; }
    void OnLoadFailed(const char* url, const char* error, bool) override
    {
        std::fprintf(stderr, "%s: %s\n", url, error);
    }
    void OnConsoleMessage(int, const char*) override {}
    void OnKitLog(const char*) override {}
    void OnScriptResult(const char*) override {}
    bool finished = false;
};

// One kit for the whole run: WebKit stays with the thread that first used it.
IWebKit* gKit = nullptr;
Quiet gQuiet;
std::string gCache;

bool WaitFrame(int capMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(capMs);
    WebKitFrame frame;
    while (std::chrono::steady_clock::now() < end)
    {
        gKit->Update();
        if (gKit->TakeFrame(frame))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

bool Open(const char* url)
{
    if (!gKit)
    {
        char folder[] = "/tmp/wpebenchXXXXXX";
        if (!mkdtemp(folder))
            return false;
        gCache = folder;
        gKit = WebKit_CreateWpe();
        // Benchmarks run on the main thread, which also runs the exit handlers.
        std::atexit(
            []
            {
                gKit->Destroy();
                delete gKit;
                std::error_code error;
                std::filesystem::remove_all(gCache, error);
            });
        WebKitConfig config;
        config.width = kWidth;
        config.height = kHeight;
        config.cacheFolder = (gCache + "/cache").c_str();
        if (!gKit->Create(config, &gQuiet))
            return false;
    }
    gQuiet.finished = false;
    gKit->Load(url);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gQuiet.finished && std::chrono::steady_clock::now() < end)
    {
        gKit->Update();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return gQuiet.finished && WaitFrame(10000);
}

void BM_WpeStaticPageLoop(benchmark::State& state)
{
    if (!Open(kStaticPage))
    {
        state.SkipWithError("the page did not load");
        return;
    }
    // Let the page settle: no frame for half a second.
    while (WaitFrame(500))
    {
    }
    int frames = 0;
    for (auto _ : state)
    {
        gKit->Update();
        WebKitFrame frame;
        frames += gKit->TakeFrame(frame) ? 1 : 0;
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_WpeStaticPageLoop);

void BM_WpeAnimatedFrame(benchmark::State& state)
{
    if (!Open(kAnimatedPage))
    {
        state.SkipWithError("the page did not load");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    for (auto _ : state)
    {
        if (!WaitFrame(5000))
        {
            state.SkipWithError("no frame came");
            return;
        }
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["fps"] = frames / seconds;
    state.SetBytesProcessed(int64_t(frames) * kWidth * kHeight * 4);
}
// CPU time is the web thread's own; real time includes waiting for the web process to render.
BENCHMARK(BM_WpeAnimatedFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PlainFrameCopy(benchmark::State& state)
{
    std::vector<uint8_t> from(size_t(kWidth) * kHeight * 4, 7), to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_PlainFrameCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
