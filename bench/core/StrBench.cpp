// The engine's string against std::string on the same work: a 16 MB text built from 4 KB pieces, as a loader
// that reads a file in pieces builds it. Both run in every iteration, in alternating order, so the ratio
// compares them under the same machine load; the iteration time is the engine string's.
#include "engine/core/Str.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace
{

constexpr int kPiece = 4096;
constexpr int kTotal = 16 * 1024 * 1024;

std::string Piece()
{
    std::string piece(kPiece, ' ');
    for (int i = 0; i < kPiece; ++i)
        piece[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
    return piece;
}

double BuildZek(const std::string& piece)
{
    const auto start = std::chrono::steady_clock::now();
    Zek::CStrL text;
    for (int n = 0; n < kTotal; n += kPiece)
        text.Append(piece.data(), kPiece);
    benchmark::DoNotOptimize(text.GetBuffer());
    const auto end = std::chrono::steady_clock::now();
    if (text.Length() != kTotal)
        return -1.0;
    return std::chrono::duration<double>(end - start).count();
}

double BuildStd(const std::string& piece)
{
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    for (int n = 0; n < kTotal; n += kPiece)
        text.append(piece.data(), kPiece);
    benchmark::DoNotOptimize(text.data());
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
}

// "ratio" is the engine string's total time over std::string's; the goal is at most 1.5.
void BM_StrAppend16MBIn4KBPieces(benchmark::State& state)
{
    const std::string piece = Piece();
    double zek = 0.0;
    double stdTotal = 0.0;
    bool zekFirst = true;
    for (auto _ : state)
    {
        double a, b;
        if (zekFirst)
        {
            a = BuildZek(piece);
            b = BuildStd(piece);
        }
        else
        {
            b = BuildStd(piece);
            a = BuildZek(piece);
        }
        zekFirst = !zekFirst;
        if (a < 0.0)
        {
            state.SkipWithError("the engine string lost bytes");
            return;
        }
        zek += a;
        stdTotal += b;
        state.SetIterationTime(a);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["zek_ms"] = zek / runs * 1000.0;
    state.counters["std_ms"] = stdTotal / runs * 1000.0;
    state.counters["ratio"] = stdTotal > 0.0 ? zek / stdTotal : 0.0;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTotal));
}
BENCHMARK(BM_StrAppend16MBIn4KBPieces)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
