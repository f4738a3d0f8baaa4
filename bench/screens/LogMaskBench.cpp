// What masking a log piece costs (the name-based mask of LogMask.h, then the registered values of
// Secrets.h, as CLog::Write does both), on the lines that cost the most: one piece of 1.5, 3, 6 and 12 KB
// (12 KB is the longest line CLog::Printf writes) made of one pattern repeated, with the registry full of
// bearer tokens. The cost must grow with the line's length alone (the complexity fit reports it) and stay
// well under a millisecond for 12 KB.

#include "engine/core/Secrets.h"
#include "game/screens/LogMask.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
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
