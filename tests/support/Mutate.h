#pragma once
// Mutation fuzzing for the loader tests: small valid seeds are changed a few bytes at a time (bit flips,
// boundary values, numbers near the limits, inserted and removed runs, copied blocks, cuts) with a fixed
// random seed, so every run feeds the loaders the same inputs and a failure can be replayed.
//
// The number of mutations per seed is fixed in each test; ZEL_FUZZ_SCALE (a factor, default 1) makes a
// local run longer without touching the suite.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zeltest
{

using Bytes = std::vector<uint8_t>;

// The count of mutations a test asks for, times ZEL_FUZZ_SCALE when that is set.
inline int FuzzCount(int count)
{
    const char* scale = std::getenv("ZEL_FUZZ_SCALE");
    const int factor = scale ? std::atoi(scale) : 1;
    return count * (factor > 0 ? factor : 1);
}

class Mutator
{
public:
    // tokens: text pieces worth inserting or overwriting with (markup, keywords, separators); may be empty.
    explicit Mutator(uint32_t seed, std::vector<std::string> tokens = {}) : mState(seed ? seed : 1), mTokens(tokens) {}

    uint32_t Next()
    {
        // xorshift32: tiny, fast and the same on every platform.
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState;
    }
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }

    // A copy of the seed with 1 to maxEdits edits.
    Bytes Mutate(const Bytes& seed, int maxEdits = 6)
    {
        Bytes b = seed;
        const int edits = 1 + static_cast<int>(Below(static_cast<uint32_t>(maxEdits)));
        for (int e = 0; e < edits; ++e)
            Edit(b);
        return b;
    }
    std::string Mutate(const std::string& seed, int maxEdits = 6)
    {
        const Bytes b = Mutate(Bytes(seed.begin(), seed.end()), maxEdits);
        return std::string(b.begin(), b.end());
    }

private:
    void Edit(Bytes& b)
    {
        if (b.empty())
        {
            b.push_back(static_cast<uint8_t>(Next()));
            return;
        }
        const size_t at = Below(static_cast<uint32_t>(b.size()));
        switch (Below(mTokens.empty() ? 9 : 11))
        {
        case 0:  // one bit
            b[at] ^= static_cast<uint8_t>(1u << Below(8));
            break;
        case 1:  // any byte
            b[at] = static_cast<uint8_t>(Next());
            break;
        case 2:  // a boundary byte
        {
            static const uint8_t kBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x40};
            b[at] = kBytes[Below(sizeof(kBytes))];
            break;
        }
        case 3:  // a 32-bit number near a limit, little-endian as the engine's formats store them
        {
            static const uint32_t kWords[] = {0,           1,           0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                              0x7FFFFFF0u, 0x0000FFFFu, 0x00010000u, 0x40000000u, 0xFFFFu * 4u};
            const uint32_t w = kWords[Below(sizeof(kWords) / sizeof(kWords[0]))];
            for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
                b[at + i] = static_cast<uint8_t>(w >> (8 * i));
            break;
        }
        case 4:  // a small change to a number
        {
            const int step = 1 + static_cast<int>(Below(4));
            b[at] = static_cast<uint8_t>(b[at] + (Below(2) ? step : -step));
            break;
        }
        case 5:  // remove a run
            b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                    b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + Below(16))));
            break;
        case 6:  // insert a run of random bytes
        {
            const size_t n = 1 + Below(16);
            Bytes run(n);
            for (uint8_t& c : run)
                c = static_cast<uint8_t>(Next());
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            break;
        }
        case 7:  // copy a block of the input over another place
        {
            const size_t from = Below(static_cast<uint32_t>(b.size()));
            const size_t n = 1 + Below(64);
            for (size_t i = 0; i < n && from + i < b.size() && at + i < b.size(); ++i)
                b[at + i] = b[from + i];
            break;
        }
        case 8:  // cut the end off
            b.resize(at);
            break;
        default:  // a token, inserted or written over
        {
            const std::string& t = mTokens[Below(static_cast<uint32_t>(mTokens.size()))];
            if (Below(2))
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), t.begin(), t.end());
            else
                for (size_t i = 0; i < t.size() && at + i < b.size(); ++i)
                    b[at + i] = static_cast<uint8_t>(t[i]);
            break;
        }
        }
    }

    uint32_t mState;
    std::vector<std::string> mTokens;
};

// Wall-clock milliseconds since construction, for a fuzz test to note what it cost.
class FuzzTimer
{
public:
    double Ms() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mStart).count();
    }

private:
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
};

}  // namespace zeltest
