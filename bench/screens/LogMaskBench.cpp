// What masking a log piece costs (the name-based mask of LogMask.h, then the registered values of
// Secrets.h, as CLog::Write does both), on the lines that cost the most: one piece of 1.5, 3, 6 and 12 KB
// (12 KB is the longest line CLog::Printf writes) made of one pattern repeated, with the registry full of
// bearer tokens. The cost must grow with the line's length alone (the complexity fit reports it) and stay
// well under a millisecond for 12 KB.
//
// And what learning a value costs the other writers: six logs near their cap hold the value when it is
// registered, while a writer goes on writing lines to them; the writer's longest wait for one line
// ("longest_wait_us") must stay near what masking one line costs, whatever the logs hold, while the logs'
// thread masks the files ("masked_ms", from the registration until no log is left to mask). The same writer
// as long again with nothing to mask ("longest_wait_unregistered_us") tells what this machine's scheduling
// costs a line anyway.

#include "engine/core/Log.h"
#include "engine/core/Secrets.h"
#include "game/screens/LogMask.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A token shaped like the game's own identifier, different for each n.
std::string Token(unsigned n)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08x-%04x-4%03x-8%03x-%012x", n * 2654435761u, n & 0xffff, n & 0xfff,
                  (n * 7) & 0xfff, n * 40503u);
    return text;
}

void FillRegistry()
{
    gSecrets.Clear();
    for (unsigned n = 0; n < Zek::CSecretRegistry::kMaxValues; ++n)
        gSecrets.Register(Token(n).c_str());
}

std::string Repeat(const std::string& pattern, size_t length)
{
    std::string line;
    while (line.size() < length)
        line += pattern;
    line.resize(length);
    return line;
}

// Every registered token but its last byte, over and over: the automaton walks deep and falls back at
// every one.
std::string NearMisses(size_t length)
{
    std::string pattern;
    for (unsigned n = 0; n < Zek::CSecretRegistry::kMaxValues; ++n)
    {
        const std::string token = Token(n);
        pattern += token.substr(0, token.size() - 1) + " ";
    }
    return Repeat(pattern, length);
}

// The near misses spelt the way the registry reads through: each byte escaped as JSON writes it, as
// character references, or percent-encoded twice. Both of its passes walk them: the one that reads the text as
// it stands over the escapes' own bytes, the other over the bytes they stand for.
std::string SpeltNearMisses(size_t length, const char* format)
{
    std::string pattern;
    for (unsigned n = 0; n < Zek::CSecretRegistry::kMaxValues; ++n)
    {
        const std::string token = Token(n);
        for (size_t i = 0; i + 1 < token.size(); ++i)
        {
            char spelt[16];
            std::snprintf(spelt, sizeof(spelt), format, unsigned(static_cast<unsigned char>(token[i])));
            pattern += spelt;
        }
        pattern += " ";
    }
    return Repeat(pattern, length);
}

// A round text cut at the line's limit: 300 '{' in a string, then players whose tokens stand after a form
// feed before the colon, as many as fit.
std::string CutRound(size_t length)
{
    std::string line = "JS String received  {\"title\": \"" + std::string(300, '{') + "\", \"players\": [";
    for (unsigned n = 0; line.size() < length; ++n)
        line += "{\"game_identifier\"\f: \"" + Token(1000 + n) + "\", \"player_name\": \"P\"}, ";
    line.resize(length);
    return line;
}

// Values quoted by escaped quotes, each behind one more backslash than the one before: none closes, so each
// would be read to the line's end; the piece's budget stops that.
std::string SlashLadder(size_t length)
{
    std::string line;
    for (size_t k = 1; line.size() < length; ++k)
        line += " gameid:" + std::string(k, '\\') + "\"x";
    line.resize(length);
    return line;
}

// Values of 170 bytes under a secret name, each another ("gameid=<value>; " over and over): the name-based
// mask finds every one of them again in the rest of the line. With sameStart they share their first 160
// bytes; with one value repeated its beginnings stand at every byte.
// With escaped, each value is percent-escapes, so that the matcher takes it as it stands and decoded.
std::string LongValues(size_t length, bool sameStart, bool oneValue, bool escaped = false)
{
    std::string line;
    unsigned seed = 7;
    while (line.size() < length)
    {
        std::string value = sameStart ? std::string(160, 'q') : std::string();
        while (value.size() < 170)
        {
            seed = seed * 1103515245u + 12345u;
            if (escaped)
                value += std::string("%") + "4567"[(seed >> 16) & 3] + "123456789abcde"[(seed >> 20) % 14];
            else
                value += oneValue ? 'a' : "0123456789abcdef"[(seed >> 16) & 15];
        }
        line += "gameid=" + value + "; ";
    }
    line.resize(length);
    return line;
}

void Mask(benchmark::State& state, const std::string& line)
{
    FillRegistry();
    for (auto _ : state)
    {
        Zek::CStrL piece(line.c_str());
        LogMask_Secrets(piece);
        gSecrets.Mask(piece);
        benchmark::DoNotOptimize(piece.GetBuffer());
    }
    state.SetComplexityN(static_cast<int64_t>(line.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
    gSecrets.Clear();
}

void Repeated(benchmark::State& state, const char* pattern)
{
    Mask(state, Repeat(pattern, static_cast<size_t>(state.range(0))));
}

void BM_NearMisses(benchmark::State& state)
{
    Mask(state, NearMisses(static_cast<size_t>(state.range(0))));
}

void BM_CutRound(benchmark::State& state)
{
    Mask(state, CutRound(static_cast<size_t>(state.range(0))));
}

void BM_SlashLadder(benchmark::State& state)
{
    Mask(state, SlashLadder(static_cast<size_t>(state.range(0))));
}

void BM_EscapedNearMisses(benchmark::State& state)
{
    Mask(state, SpeltNearMisses(static_cast<size_t>(state.range(0)), "\\u%04x"));
}

void BM_MarkupNearMisses(benchmark::State& state)
{
    Mask(state, SpeltNearMisses(static_cast<size_t>(state.range(0)), "&#x%x;"));
}

void BM_PercentTwiceNearMisses(benchmark::State& state)
{
    Mask(state, SpeltNearMisses(static_cast<size_t>(state.range(0)), "%%25%02x"));
}

void BM_LongValues(benchmark::State& state)
{
    Mask(state, LongValues(static_cast<size_t>(state.range(0)), false, false));
}

void BM_LongValuesOneStart(benchmark::State& state)
{
    Mask(state, LongValues(static_cast<size_t>(state.range(0)), true, false));
}

void BM_LongEscapedValues(benchmark::State& state)
{
    Mask(state, LongValues(static_cast<size_t>(state.range(0)), false, false, true));
}

void BM_OneLongValue(benchmark::State& state)
{
    Mask(state, LongValues(static_cast<size_t>(state.range(0)), false, true));
}

// Learning one more value with the registry full, of tokens or of values of the longest a piece may be:
// the matcher of every value is built anew, on the registering thread (the main thread for a new game
// identifier), so this is what the page's "generateGameIdentifier" costs a frame at most.
void BM_RegisterIntoAFullRegistry(benchmark::State& state)
{
    const size_t length = static_cast<size_t>(state.range(0));
    gSecrets.Clear();
    const auto value = [&](unsigned n) { return (Token(n) + std::string(length, 'v')).substr(0, length); };
    const size_t count = std::min(Zek::CSecretRegistry::kMaxValues, Zek::CSecretRegistry::kMaxBytes / length);
    for (unsigned n = 0; n < count; ++n)
        gSecrets.Register(value(n).c_str());
    unsigned n = unsigned(count);
    for (auto _ : state)
        gSecrets.Register(value(n++).c_str());
    gSecrets.Clear();
}

// Six logs as the game has them (engine, game, online, web page, download, web engine), each near its cap.
struct FullLogs
{
    static constexpr int kLogs = 6;
    std::string folder;
    std::unique_ptr<Zek::CLog> logs[kLogs];

    FullLogs()
    {
        folder = (std::filesystem::temp_directory_path() / ("zel_logmask_bench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kLogs; ++i)
            logs[i] = std::make_unique<Zek::CLog>();
    }
    ~FullLogs()
    {
        for (auto& log : logs)
            log.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Each log opened anew and written to `size` bytes with lines, a quarter of them holding the value.
    void Fill(const std::string& value, size_t size)
    {
        for (int i = 0; i < kLogs; ++i)
        {
            logs[i]->SetFilter(LogMask_Secrets);
            logs[i]->OpenPrivate((folder + "/log" + std::to_string(i) + ".txt").c_str());
            std::string line;
            for (size_t written = 0, n = 0; written < size; written += line.size(), ++n)
            {
                line = "src: ConsoleAPI msg: line " + std::to_string(n) + " of the page" +
                       (n % 4 == 0 ? " token " + value : std::string(" with nothing to mask in it at all")) + "\n";
                logs[i]->Write(line.c_str());
            }
        }
    }
};

// A writer as the frames are: a line now and then, to every log in turn; the longest a line took, in
// microseconds, once stopped.
class Writer
{
public:
    explicit Writer(FullLogs& logs)
        : mThread(
              [this, &logs]
              {
                  for (int i = 0; !mDone.load(); ++i)
                  {
                      const auto start = std::chrono::steady_clock::now();
                      logs.logs[i % FullLogs::kLogs]->Printf("frame %d: a line of the game with nothing secret\n", i);
                      const double took =
                          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
                      mLongest = std::max(mLongest, took);
                      std::this_thread::sleep_for(std::chrono::microseconds(100));
                  }
              })
    {
    }
    double Stop()
    {
        mDone = true;
        mThread.join();
        return mLongest;
    }

private:
    std::atomic<bool> mDone{false};
    double mLongest = 0;
    std::thread mThread;
};

void BM_RegisterBesideSixFullLogs(benchmark::State& state)
{
    FillRegistry();
    FullLogs full;
    double longestWait = 0, longestIdle = 0, longestMasking = 0, longestRegistration = 0;
    unsigned n = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string value = Token(100000 + n++);
        full.Fill(value, size_t(Zek::CLog::kMaxFileSize) - 96 * 1024);
        Writer writer(full);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        gSecrets.Register(value.c_str());
        const auto registered = std::chrono::steady_clock::now();
        Zek::CLog::WaitForMasking();
        const auto masked = std::chrono::steady_clock::now();
        state.PauseTiming();
        longestWait = std::max(longestWait, writer.Stop());
        // The same writer as long again with nothing registered: what a line takes on this machine anyway.
        Writer idle(full);
        std::this_thread::sleep_for(masked - start);
        longestIdle = std::max(longestIdle, idle.Stop());
        longestRegistration =
            std::max(longestRegistration, std::chrono::duration<double, std::micro>(registered - start).count());
        longestMasking = std::max(longestMasking, std::chrono::duration<double, std::milli>(masked - start).count());
        state.ResumeTiming();
    }
    state.counters["longest_wait_us"] = longestWait;
    state.counters["longest_wait_unregistered_us"] = longestIdle;
    state.counters["register_us"] = longestRegistration;
    state.counters["masked_ms"] = longestMasking;
    gSecrets.Clear();
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (const int size : {1536, 3072, 6144, 12288})
        b->Arg(size);
    b->Complexity(benchmark::oN);
}

}  // namespace

BENCHMARK_CAPTURE(Repeated, gameid_equals, "gameid=")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, gameid_colon, "gameid:")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, authorization, "Authorization: ")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, quoted_unclosed, "{\"game_identifier\": \"")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, escaped_unclosed, "{\\\"gameid\\\":\\\"")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, nested_objects, "gameid:{")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, zero_in_names, "\"gameid\\u0000")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, percent_encoded, "%67ameid%3D")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, form_feed_names, "\"gameid\"\f:\"a7d3e915-6c2b-48f0-b1e4-9f8c7d6e5a4b\",")->Apply(Sizes);
BENCHMARK(BM_NearMisses)->Apply(Sizes);
BENCHMARK(BM_CutRound)->Apply(Sizes);
BENCHMARK(BM_SlashLadder)->Apply(Sizes);
BENCHMARK(BM_EscapedNearMisses)->Apply(Sizes);
BENCHMARK(BM_MarkupNearMisses)->Apply(Sizes);
BENCHMARK(BM_PercentTwiceNearMisses)->Apply(Sizes);
// Escapes that run on: references escaped again and again, percent-escapes encoded again and again, and high
// surrogates before runs of backslashes that the reader looks through for the low half.
BENCHMARK_CAPTURE(Repeated, reference_chain, "&amp;amp;amp;amp;amp;amp;amp;")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, percent_chain, "%25252525252525")->Apply(Sizes);
BENCHMARK_CAPTURE(Repeated, surrogate_runs, "\\uD800\\\\\\\\\\\\\\\\x")->Apply(Sizes);
BENCHMARK(BM_LongValues)->Apply(Sizes);
BENCHMARK(BM_LongValuesOneStart)->Apply(Sizes);
BENCHMARK(BM_LongEscapedValues)->Apply(Sizes);
BENCHMARK(BM_OneLongValue)->Apply(Sizes);
BENCHMARK(BM_RegisterIntoAFullRegistry)->Arg(36)->Arg(int(Zek::CSecretRegistry::kMaxLength))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegisterBesideSixFullLogs)->Iterations(8)->Unit(benchmark::kMillisecond);
