// The secrets the program holds, kept out of every file it writes.
//
// `gSecrets` is told each secret value as the program learns it (the game's own identifier, the players'
// tokens, every bearer token it sends) and masks those values in every piece a log writes (CLog masks each
// piece as it goes down, and the logs written so far whenever a new value is learnt), wherever they stand and
// however a log line spells them: as they are, and read as the game's writers and a page's scripts escape
// text: with any of their characters JSON-escaped ("\/", "\u0035", "\n", escaped again as "\\u0035", a
// backslash of the value as a run of them), percent-encoded once or more ("%2F", "%252F", a blank also as
// "+"), as XML and HTML write them ("&amp;", "&#x35;", "&#53;", "&amp;lt;"), and with ASCII letters in
// either case. A piece that ends inside a value loses what it holds of it (a log also masks the rest of the
// value that its next piece brings). Each stretch of a piece that held a value becomes "****".
//
// Finding the values costs two passes over the piece, whatever their number: one reads the text as it
// stands, the other with its escapes decoded as it goes; the values are found together by one automaton
// (Aho-Corasick), each value as it is and as its own escapes read.
//
// Bounded: kMaxValues values that pass through (the players' tokens, the bearer tokens) and kMaxKept values the
// program keeps for the run (its own identifier, the saved password), each of kMinLength bytes or more. A
// value shorter than kMinLength would mask common words and is not taken; one longer than kMaxLength is taken
// as up to kMaxPieces pieces of at most kMaxLength bytes, each a value of its own. Registering a value that is
// known already makes it the newest; when a new value finds its part of the registry full, the value of that
// part registered least recently is forgotten (the values in use are registered again with every request that
// sends them). A round that names more tokens than the registry holds gives it its first ones: those are the
// ones played.
//
// Any thread may register and mask. Masking works on a snapshot of the values taken under a short lock,
// so a piece being masked never waits for the registry to build its automaton and never sees half of a
// registration. A registration that brings a new value masks the open logs again, and their writers wait
// for that (it reads and rewrites files of at most a log's limit).
#pragma once

#include "engine/core/Str.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zek
{

// [begin, end) of a text, in bytes.
struct TextSpan
{
    size_t begin;
    size_t end;
};

// A hex digit of either case as escapes write it ("\u00e9", "%2F"): its value; -1 for any other byte.
inline int HexDigitOfEscape(char c)
{
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// The four hex digits of an escape at `at` ("\u00e9"'s "00e9") as a number; -1 when they are not all there.
// `digits`, when given, tells how many of them came before the first that is not one (or the text's end).
inline int Hex4OfEscape(const char* s, size_t n, size_t at, int* digits = nullptr)
{
    int value = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int d = at + size_t(i) < n ? HexDigitOfEscape(s[at + size_t(i)]) : -1;
        if (d < 0)
        {
            if (digits)
                *digits = i;
            return -1;
        }
        value = value * 16 + d;
    }
    if (digits)
        *digits = 4;
    return value;
}

// Replaces each stretch of text covered by the spans (in any order; overlapping and touching ones make one
// stretch) by "****". Nothing changes when there are none.
void MaskSpans(CStrL& text, std::vector<TextSpan>& spans);

// A set of values found together in one pass, in every spelling named above.
class CSpellingMatcher
{
public:
    // Values are compared with ASCII letters folded and a blank the same as '+'; empty ones are skipped,
    // and each is read up to CSecretRegistry::kMaxLength bytes.
    explicit CSpellingMatcher(const std::vector<std::string>& values);
    CSpellingMatcher(const CSpellingMatcher&) = delete;
    CSpellingMatcher& operator=(const CSpellingMatcher&) = delete;

    bool IsEmpty() const { return mNodes.size() <= 1; }
    // Adds a span for every place of the text where a value stands; with cutOff, also one from the start of
    // a value's first kShortestCutOff bytes (or more) that the text's end cuts off, to the text's end.
    // Returns where the longest beginning of a value that the text ends in starts (as read either way, an
    // escape the end cuts off included): the text's length when it ends in none.
    size_t Find(const char* text, size_t length, std::vector<TextSpan>& spans, bool cutOff = true) const;

    // Shorter beginnings of a value at a text's end are left: they could as well be any other text.
    static constexpr size_t kShortestCutOff = 4;

private:
    struct Node
    {
        uint32_t fail = 0;       // the state of the longest proper suffix that is a value's beginning
        uint32_t firstEdge = 0;  // this state's edges, sorted by byte: [firstEdge, firstEdge + edgeCount)
        uint16_t edgeCount = 0;
        uint16_t depth = 0;  // decoded bytes read to reach the state
        uint16_t match = 0;  // length of the longest value that ends here (0: none)
    };
    uint32_t Next(uint32_t state, uint8_t byte) const;
    // One pass over the text, its escapes decoded or not; the same contract as Find.
    size_t Pass(const char* text, size_t length, bool decoded, std::vector<TextSpan>& spans, bool cutOff) const;

    std::vector<Node> mNodes;  // mNodes[0] is the start
    std::vector<uint8_t> mEdgeBytes;
    std::vector<uint32_t> mEdgeTargets;
    uint32_t mRootNext[256] = {};
    uint32_t mDeepest = 0;  // the longest value's length
};

class CSecretRegistry
{
public:
    static constexpr size_t kMaxValues = 64;
    static constexpr size_t kMaxKept = 8;
    static constexpr size_t kMinLength = 8;
    static constexpr size_t kMaxLength = 1024;
    static constexpr size_t kMaxPieces = 4;

    CSecretRegistry() = default;
    CSecretRegistry(const CSecretRegistry&) = delete;
    CSecretRegistry& operator=(const CSecretRegistry&) = delete;

    // Takes a secret value that passes through (length bytes, or up to its zero byte when length is npos). A
    // value that is too short is refused (false, one warning per run in the engine log); anything else is
    // known from now on, and the logs written so far are masked again when it is new.
    bool Register(const char* value, size_t length = std::string::npos);
    // As Register, for a value the program keeps for the run: values that pass through never push it out.
    bool Keep(const char* value);
    // Register for several values at once (the tokens of a round), building the matcher once; the number
    // taken (the first kMaxValues of them at most).
    size_t RegisterAll(const std::vector<std::string>& values);
    // Masks the known values in the piece (see the top of this file).
    void Mask(CStrL& piece) const;
    // The spans of the known values in the text, added to spans; returns as CSpellingMatcher::Find.
    size_t Find(const char* text, size_t length, std::vector<TextSpan>& spans, bool cutOff = true) const;

    size_t Count() const;
    // Forgets every value (tests, a new program state).
    void Clear();

private:
    struct Value
    {
        std::string text;
        bool kept;
    };
    size_t Take(const std::vector<std::string>& given, bool kept);

    std::mutex mBuildLock;       // one registration at a time builds the next matcher
    mutable std::mutex mLock;    // the values and the matcher in use
    std::vector<Value> mValues;  // least recently registered first
    std::shared_ptr<const CSpellingMatcher> mMatcher;
    bool mWarnedShort = false;
    bool mWarnedLong = false;
    bool mWarnedFull = false;
};

}  // namespace Zek

// Constructed before any other global (constant initialisation): logs written during start-up use it.
extern Zek::CSecretRegistry gSecrets;
