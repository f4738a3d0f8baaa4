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
// (Aho-Corasick), each value as it is and as its own escapes read. The same automaton finds the values the
// name-based mask of the game's logs reads under secret names (LogMask.h), built per line from their bytes.
//
// What the program holds is never forgotten: each value is held by whatever keeps it (a CSecretHold: the
// game's identifier, the saved login, a round's tokens, a request on its way), and a held value stays masked
// however many others come. A value no longer held stays masked as long as there is room, and is the first
// to go when a new one needs it (the least recently used first). The registry is bounded, kMaxValues values
// of kMinLength to kMaxLength bytes and kMaxBytes in all: when the values held leave no room, a new value is
// refused (the hold stays as it was, its caller refuses what it was to take, and the engine log says so), and
// a hold may ask to leave room for the program's own values (a round's tokens leave kRoomForTheGame). A value
// longer than kMaxLength is taken as up to kMaxPieces pieces of at most kMaxLength bytes, each a value of its
// own; a value held must fit in them whole (a longer one is refused), one passing through is masked in them. Registering a value that is known already makes it the most recently used.
//
// Any thread may register, hold and mask. Masking works on a snapshot of the values taken under a short lock,
// so a piece being masked never waits for the registry to build its automaton and never sees half of a
// registration. A registration that brings a new value asks the logs to mask what they hold (CLog::
// MaskWrittenLogs), which a thread of the logs does: neither the registering thread nor the writers wait for
// the files to be read and written again.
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

// What takes the place of each stretch that held a value.
inline constexpr char kMask[] = "****";
inline constexpr size_t kMaskLength = sizeof(kMask) - 1;

// Replaces each stretch of text covered by the spans (in any order; overlapping and touching ones make one
// stretch) by kMask, and leaves in spans the stretches it replaced, in their order. Nothing changes when
// there are none.
void MaskSpans(CStrL& text, std::vector<TextSpan>& spans);

// A set of values found together in one pass, in every spelling named above.
class CSpellingMatcher
{
public:
    CSpellingMatcher() = default;
    explicit CSpellingMatcher(const std::vector<std::string>& values) { Build(values); }
    CSpellingMatcher(const CSpellingMatcher&) = delete;
    CSpellingMatcher& operator=(const CSpellingMatcher&) = delete;

    // Makes the matcher find these values (any it found before are forgotten), in time linear in their bytes;
    // its storage is kept for the next Build. Values are compared with ASCII letters folded and a blank the
    // same as '+'; empty ones are skipped, and each is read up to CSecretRegistry::kMaxLength bytes.
    void Build(const std::vector<std::string>& values);
    // Gives back storage of more than this many states (a matcher kept for the lines of a thread).
    void Trim(size_t states);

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

// A share in what the registry masks: the values a hold holds are never forgotten while it holds them.
// Whatever keeps a secret keeps a hold beside it (the value in memory, in a file, or in a request still to be
// sent) and sets it to the values it keeps now. Copies hold the same values; a hold gives them up when it is
// set to others, released or destroyed. Holds work on gSecrets. Any thread, one hold on one thread at a time.
class CSecretHold
{
public:
    // Makes the values held these (the registry learns the new ones) and gives up the ones held before.
    // False when the registry has no room for the new ones beside the values held elsewhere and room for
    // `leave` more values of kLeftBytes bytes (the program's own): nothing changes, the hold keeps what it
    // held, and the engine log says so. Values too short to mask are left out (one warning a run), which
    // is no refusal.
    bool Set(const std::vector<std::string>& values, size_t leave = 0);
    bool Set(const char* value, size_t leave = 0);
    // Gives up every value held.
    void Release() { mEntries.clear(); }
    bool IsEmpty() const { return mEntries.empty(); }

private:
    friend class CSecretRegistry;
    // The registry's values, shared with it: a value is held while a hold shares it.
    std::vector<std::shared_ptr<const std::string>> mEntries;
};

class CSecretRegistry
{
public:
    static constexpr size_t kMaxValues = 256;
    static constexpr size_t kMaxBytes = 65536;
    static constexpr size_t kMinLength = 8;
    static constexpr size_t kMaxLength = 1024;
    static constexpr size_t kMaxPieces = 4;
    // What a hold of values a page hands over (a round's tokens) leaves for the game's own values: its
    // identifier, the saved login and the tokens of the requests on their way.
    static constexpr size_t kRoomForTheGame = 16;
    static constexpr size_t kLeftBytes = 256;  // a stored password's most, far more than a token's

    CSecretRegistry() = default;
    CSecretRegistry(const CSecretRegistry&) = delete;
    CSecretRegistry& operator=(const CSecretRegistry&) = delete;

    // Takes a secret value that passes through, held by nothing (length bytes, or up to its zero byte when
    // length is npos): true when it is known from now on. A value that is too short is refused (false, one
    // warning per run in the engine log), and so is one the values held leave no room for.
    bool Register(const char* value, size_t length = std::string::npos);
    // CSecretHold::Set for the hold.
    bool Hold(CSecretHold& hold, const std::vector<std::string>& values, size_t leave = 0);
    // Masks the known values in the piece (see the top of this file).
    void Mask(CStrL& piece) const;
    // The spans of the known values in the text, added to spans; returns as CSpellingMatcher::Find.
    size_t Find(const char* text, size_t length, std::vector<TextSpan>& spans, bool cutOff = true) const;
    // The matcher of the values known now (null while none is): what the logs mask what they hold with.
    std::shared_ptr<const CSpellingMatcher> Matcher() const;

    // Values known, and of them those held.
    size_t Count() const;
    size_t HeldCount() const;
    // Forgets every value, held ones too (tests, a new program state).
    void Clear();

private:
    using Entry = std::shared_ptr<const std::string>;
    // The pieces to hold for the values; warns of short and long ones.
    std::vector<std::string> Pieces(const std::vector<std::string>& values);
    bool Take(const std::vector<std::string>& pieces, size_t leave, std::vector<Entry>& taken);
    // The entry of a piece known now; null when there is none. Under mLock.
    Entry Known(const std::string& piece) const;

    std::mutex mBuildLock;            // one registration at a time builds the next matcher
    mutable std::mutex mLock;         // the values and the matcher in use
    std::vector<Entry> mValues;       // least recently used first
    std::vector<Entry> mUnpublished;  // taken by the registration that builds the next matcher
    size_t mBytes = 0;                // of mValues
    std::shared_ptr<const CSpellingMatcher> mMatcher;
    bool mWarnedShort = false;
    bool mWarnedLong = false;
    bool mWarnedFull = false;  // said once until a value is taken again
};

}  // namespace Zek

// Constructed before any other global (constant initialisation): logs written during start-up use it.
extern Zek::CSecretRegistry gSecrets;
