// File streamer throughput against reading the same files synchronously on the calling thread:
// 1,000 small files into the staging heap, and a few large LZ4 files unpacked into the caller's buffers.

#include "engine/core/File.h"
#include "engine/core/FileStreamer.h"
#include "tests/support/Scratch.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kSmallCount = 1000;
constexpr int kSmallSize = 4096;
constexpr int kLargeCount = 4;
constexpr int kLargeSize = 4 * 1024 * 1024;
// The whole small set is 1,000 * 4,096 = 4,096,000 bytes, a little over a third of this heap.
constexpr int kHeapSize = 11500000;

// The fixture files, written once into a temporary folder and removed at exit.
struct Files
{
    ScratchDir scratch{"zel_streambench_"};
    std::vector<std::string> small;
    std::vector<std::string> large;

    Files()
    {
        std::vector<char> bytes(kSmallSize);
        for (int i = 0; i < kSmallCount; ++i)
        {
            // The cast keeps the low eight bits of i + 13 * j, so the pattern repeats every 256
            // bytes and files whose numbers differ by 256 hold the same bytes.
            for (int j = 0; j < kSmallSize; ++j)
                bytes[j] = static_cast<char>(i + j * 13);
            small.push_back(Write("small" + std::to_string(i) + ".raw", bytes.data(), kSmallSize));
        }
        std::vector<char> raw(kLargeSize);
        // The worst-case packed size, so the compressor cannot run out of room even if the data
        // does not shrink.
        std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(kLargeSize)));
        for (int i = 0; i < kLargeCount; ++i)
        {
            // The first term holds still for 128 bytes at a time, which gives LZ4 runs to pack;
            // each 251st byte has its own offset added and breaks the run. In file 0, byte 250 is
            // 1 * 3 = 3 and byte 251 is 3 + 251 = 254.
            for (int j = 0; j < kLargeSize; ++j)
                raw[j] = static_cast<char>((j >> 7) * (i + 3) + (j % 251 == 0 ? j : 0));
            const int n = LZ4_compress_default(raw.data(), packed.data(), kLargeSize, static_cast<int>(packed.size()));
            large.push_back(Write("large" + std::to_string(i) + ".lz4", packed.data(), n));
        }
    }
    std::string Write(const std::string& name, const char* data, int size)
    {
        // The length is passed explicitly because the data holds zero bytes, at which a plain C
        // string would end.
        return scratch.WriteText(name, std::string(data, static_cast<size_t>(size)));
    }
};

Files& GetFiles()
{
    // Built on the first call. The benchmarks call this before their timed loops, so writing and
    // packing the files is not measured.
    static Files files;
    return files;
}

// Keeps up to the pool's 32 requests in flight until every path has come back.
template <class RequestFn>
int64_t StreamAll(int count, RequestFn request)
{
    // next counts accepted requests and done counts packets that came back. The loop ends on done,
    // so no request is still in flight when the function returns and the caller's buffers may be
    // reused.
    int next = 0;
    int done = 0;
    int64_t bytes = 0;
    CStreamPacketList list;
    while (done < count)
    {
        // A refused request leaves next where it is, so the same file is asked for again after the
        // next collection.
        while (next < count && request(next))
            ++next;
        if (gFileStreamer.CollectDone(list))
        {
            for (CStreamPacket* p = list.First(); p; p = p->mNext)
            {
                bytes += p->mFileSize;
                ++done;
            }
            // Released only after the walk, which still reads the size and the link from each
            // packet.
            gFileStreamer.Release(list);
        }
        else
        {
            std::this_thread::yield();
        }
    }
    return bytes;
}

void BM_StreamSmallFiles(benchmark::State& state)
{
    Files& files = GetFiles();
    // Started and stopped outside the loop, so one running streamer serves all the iterations and
    // its start-up is not timed.
    gFileStreamer.Start(kHeapSize);
    int64_t bytes = 0;
    for (auto _ : state)
        bytes += StreamAll(kSmallCount, [&](int i)
                           { return gFileStreamer.RequestRead(files.small[i].c_str(), nullptr, nullptr, i); });
    gFileStreamer.Stop();
    state.SetItemsProcessed(state.iterations() * kSmallCount);
    state.SetBytesProcessed(bytes);
}
// Wall-clock time, because the default is the calling thread's CPU time, which leaves out work
// done on other threads and time spent waiting.
BENCHMARK(BM_StreamSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncSmallFiles(benchmark::State& state)
{
    Files& files = GetFiles();
    std::vector<char> buffer(kSmallSize);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kSmallCount; ++i)
        {
            Zek::CFile file;
            if (!file.Open(files.small[i].c_str(), 0))
                continue;
            // The buffer is exactly as large as each file the fixture wrote.
            bytes += file.Read(buffer.data(), file.GetSize());
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kSmallCount);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SyncSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamLz4Files(benchmark::State& state)
{
    Files& files = GetFiles();
    // One buffer per file: the four requests may be in flight together, so they must not share a
    // destination.
    std::vector<std::vector<uint8_t>> buffers(kLargeCount, std::vector<uint8_t>(kLargeSize));
    gFileStreamer.Start(kHeapSize);
    int64_t bytes = 0;
    for (auto _ : state)
        bytes += StreamAll(kLargeCount,
                           [&](int i)
                           {
                               return gFileStreamer.Request(files.large[i].c_str(), nullptr, buffers[i].data(),
                                                            kLargeSize, kLargeSize, false, 0, nullptr, i);
                           });
    gFileStreamer.Stop();
    state.SetItemsProcessed(state.iterations() * kLargeCount);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StreamLz4Files)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SyncLz4Files(benchmark::State& state)
{
    Files& files = GetFiles();
    std::vector<char> packed;
    std::vector<char> out(kLargeSize);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kLargeCount; ++i)
        {
            Zek::CFile file;
            if (!file.Open(files.large[i].c_str(), 0))
                continue;
            const int size = file.GetSize();
            // The vector keeps its storage between files, so once the largest packed file has been
            // seen no further allocation is timed.
            packed.resize(static_cast<size_t>(size));
            file.Read(packed.data(), size);
            // A negative result means malformed input and adds nothing. The count is of unpacked
            // bytes: 4 * 4,194,304 = 16,777,216 for a full pass.
            const int n = LZ4_decompress_safe(packed.data(), out.data(), size, kLargeSize);
            bytes += n > 0 ? n : 0;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kLargeCount);
    state.SetBytesProcessed(bytes);
}
// Measured by the same clock as the streamed runs, so the two can be compared directly.
BENCHMARK(BM_SyncLz4Files)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
