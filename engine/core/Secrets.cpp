#include "engine/core/Secrets.h"

#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <strings.h>
#include <unordered_set>

constinit Zek::CSecretRegistry gSecrets;

namespace
{
const char kMask[] = "****";

bool IsHex(const char* s, size_t n, size_t at)
{
    return at < n && Zek::HexDigitOfEscape(s[at]) >= 0;
}

// A percent-escape at `at`, encoded once or more ("%2F", "%252F", "%25252F"): its byte and its length; 0
// for none. `cut` is set when the text ends inside one, or inside what may still become a deeper one ("%25").
size_t PercentAt(const char* s, size_t n, size_t at, uint8_t& byte, bool& cut)
{
    if (at >= n || s[at] != '%')
        return 0;
    size_t k = at + 1;
    // "%25" before two more hex digits is the escape of those, encoded once more.
    while (k + 3 < n && s[k] == '2' && s[k + 1] == '5' && IsHex(s, n, k + 2) && IsHex(s, n, k + 3))
        k += 2;
    const size_t rest = n - k;
    const bool deeper = rest >= 2 && s[k] == '2' && s[k + 1] == '5' && (rest == 2 || (rest == 3 && IsHex(s, n, k + 2)));
    if (rest == 0 || (rest == 1 && IsHex(s, n, k)) || deeper)
    {
        cut = true;
        return 0;
    }
    if (!IsHex(s, n, k) || !IsHex(s, n, k + 1))
        return 0;
    byte = static_cast<uint8_t>(Zek::HexDigitOfEscape(s[k]) * 16 + Zek::HexDigitOfEscape(s[k + 1]));
    return k + 2 - at;
}

// A backslash at `at`, as it is or percent-encoded (a JSON text in an address): its length, 0 for none.
size_t BackslashAt(const char* s, size_t n, size_t at, bool& cut)
{
    if (at < n && s[at] == '\\')
        return 1;
    uint8_t byte = 0;
    const size_t length = PercentAt(s, n, at, byte, cut);
    return byte == '\\' ? length : 0;
}

// The character an escape's backslashes stand before, when JSON writes it so: '/', '"', '\'' as they are
// or percent-encoded, and the letters of the control characters ("\n"); its length, 0 for none.
size_t EscapedAt(const char* s, size_t n, size_t at, char& c, bool& cut)
{
    if (at >= n)
        return 0;
    switch (s[at])
    {
    case '/':
    case '"':
    case '\'':
        c = s[at];
        return 1;
    case 'n':
        c = '\n';
        return 1;
    case 'r':
        c = '\r';
        return 1;
    case 't':
        c = '\t';
        return 1;
    case 'b':
        c = '\b';
        return 1;
    case 'f':
        c = '\f';
        return 1;
    default:
        break;
    }
    uint8_t byte = 0;
    const size_t length = PercentAt(s, n, at, byte, cut);
    if (length == 0 || (byte != '/' && byte != '"' && byte != '\''))
        return 0;
    c = static_cast<char>(byte);
    return length;
}

bool StartsWithNoCase(const char* s, size_t n, size_t at, const char* word, size_t length)
{
    return n - at >= length && strncasecmp(s + at, word, length) == 0;
}

struct NamedEntity
{
    const char* name;  // with its ';'
    size_t length;
    char c;
};
const NamedEntity kNamedEntities[] = {
    {"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"quot;", 5, '"'}, {"apos;", 5, '\''},
};
const size_t kLongestEntityBody = 10;  // "#x10FFFF;", "#1114111;"

// The body of a character reference after its '&' at `at`: one of the five names XML writes, or a number
// ("#53;", "#x35;"); its code and length, 0 for none. `cut` is set when the text ends inside what may be
// one.
size_t EntityBodyAt(const char* s, size_t n, size_t at, uint32_t& code, bool& cut)
{
    const size_t rest = n - at;
    for (const NamedEntity& e : kNamedEntities)
    {
        if (StartsWithNoCase(s, n, at, e.name, e.length))
        {
            code = static_cast<uint8_t>(e.c);
            return e.length;
        }
        if (rest < e.length && StartsWithNoCase(s, n, at, e.name, rest))
            cut = true;
    }
    if (at >= n || s[at] != '#')
        return 0;
    const bool hex = at + 1 < n && (s[at + 1] == 'x' || s[at + 1] == 'X');
    size_t k = at + (hex ? 2 : 1);
    const size_t first = k;
    code = 0;
    while (k < n && k - first < 8)
    {
        const int digit = hex ? Zek::HexDigitOfEscape(s[k]) : (s[k] >= '0' && s[k] <= '9' ? s[k] - '0' : -1);
        if (digit < 0)
            break;
        code = code * (hex ? 16 : 10) + uint32_t(digit);
        ++k;
    }
    if (k == n)
    {
        cut = true;
        return 0;
    }
    if (k == first || s[k] != ';' || code == 0 || code > 0x10FFFF)
        return 0;
    return k + 1 - at;
}

// A character reference at `at` ("&amp;", "&#x35;", escaped again as "&amp;#x35;"): its code and length, 0
// for none.
size_t EntityAt(const char* s, size_t n, size_t at, uint32_t& code, bool& cut)
{
    if (at >= n || s[at] != '&')
        return 0;
    size_t k = at + 1;
    for (;;)
    {
        const size_t length = EntityBodyAt(s, n, k, code, cut);
        if (length == 0)
            return 0;
        // "&amp;" before another reference's body is that reference, written once more.
        bool deeper = false;
        uint32_t inner = 0;
        if (code == '&' && length == 4 && EntityBodyAt(s, n, k + 4, inner, deeper) > 0)
        {
            k += 4;
            continue;
        }
        if (code == '&' && length == 4 && deeper)
            cut = true;
        return k + length - at;
    }
}

// Reads the text as its writers may have spelt it and calls feed(byte, begin, end) for each byte it stands
// for, [begin, end) being the stretch of the text it was read from: JSON's escapes at any depth of quoting
// ("\u0035", "\\u0035", "\/", "\n"; a run of backslashes before any other character is one backslash),
// percent-escapes encoded once or more, and character references. Returns where it stopped: the text's end,
// or with stopAtCut the start of an escape that the text's end cuts off (without stopAtCut that one is read
// as it stands).
template <class Feed>
size_t Decode(const char* s, size_t n, bool stopAtCut, Feed&& feed)
{
    size_t i = 0;
    while (i < n)
    {
        bool cut = false;
        // A percent-escape is read once: it may stand for a backslash, or for any other byte.
        uint8_t byte = 0;
        const size_t percent = s[i] == '%' ? PercentAt(s, n, i, byte, cut) : 0;
        if (s[i] == '\\' || (percent > 0 && byte == '\\'))
        {
            size_t j = i;
            while (const size_t length = BackslashAt(s, n, j, cut))
                j += length;
            if (j == n || cut)
            {
                if (stopAtCut)
                    return i;
                feed('\\', i, j);
                i = j;
                continue;
            }
            if (s[j] == 'u')
            {
                int digits = 0;
                int code = Zek::Hex4OfEscape(s, n, j + 1, &digits);
                if (code >= 0)
                {
                    size_t next = j + 5;
                    // A surrogate pair spells one character.
                    bool lowCut = false;
                    if (code >= 0xD800 && code < 0xDC00 && BackslashAt(s, n, next, lowCut))
                    {
                        size_t k = next;
                        while (const size_t length = BackslashAt(s, n, k, lowCut))
                            k += length;
                        int lowDigits = 0;
                        const int low = k < n && s[k] == 'u' ? Zek::Hex4OfEscape(s, n, k + 1, &lowDigits) : -1;
                        if (low >= 0xDC00 && low < 0xE000)
                        {
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                            next = k + 5;
                        }
                    }
                    char bytes[4];
                    const int count = Zek::EncodeUtf8(static_cast<uint32_t>(code), bytes);
                    for (int b = 0; b < count; ++b)
                        feed(bytes[b], i, next);
                    i = next;
                    continue;
                }
                if (stopAtCut && j + 1 + size_t(digits) == n)
                    return i;  // the text ends inside the escape
            }
            else
            {
                char escaped = 0;
                if (const size_t length = EscapedAt(s, n, j, escaped, cut))
                {
                    feed(escaped, i, j + length);
                    i = j + length;
                    continue;
                }
                if (stopAtCut && cut)
                    return i;
            }
            // However deep the quoting, a run before any other character stands for one backslash.
            feed('\\', i, j);
            i = j;
            continue;
        }
        if (percent > 0)
        {
            feed(static_cast<char>(byte), i, i + percent);
            i += percent;
            continue;
        }
        if (s[i] == '&')
        {
            uint32_t code = 0;
            if (const size_t length = EntityAt(s, n, i, code, cut))
            {
                char bytes[4];
                const int count = Zek::EncodeUtf8(code, bytes);
                for (int b = 0; b < count; ++b)
                    feed(bytes[b], i, i + length);
                i += length;
                continue;
            }
        }
        if (stopAtCut && cut)
            return i;
        feed(s[i], i, i + 1);
        ++i;
    }
    return n;
}

// Folded for comparing: ASCII letters in one case, and a blank as a form writes it ('+').
uint8_t Fold(char c)
{
    return c == '+' ? uint8_t(' ') : static_cast<uint8_t>(Zek::ToLowerAscii(c));
}

// The value as the automaton holds it.
std::string Folded(const std::string& value)
{
    std::string f = value.substr(0, Zek::CSecretRegistry::kMaxLength);
    for (char& c : f)
        c = static_cast<char>(Fold(c));
    return f;
}

// The value read as the decoding pass reads a text (its own escapes decoded, a run of backslashes as one),
// folded.
std::string DecodedFolded(const std::string& value)
{
    const std::string v = value.substr(0, Zek::CSecretRegistry::kMaxLength);
    std::string out;
    out.reserve(v.size());
    Decode(v.data(), v.size(), false, [&](char c, size_t, size_t) { out += static_cast<char>(Fold(c)); });
    return out;
}
}  // namespace

namespace Zek
{

void MaskSpans(CStrL& text, std::vector<TextSpan>& spans)
{
    if (spans.empty())
        return;
    std::sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.begin < b.begin; });
    const size_t length = static_cast<size_t>(text.Length());
    std::string out;
    out.reserve(length);
    size_t at = 0;
    for (size_t i = 0; i < spans.size();)
    {
        const size_t begin = std::min(spans[i].begin, length);
        size_t end = std::min(spans[i].end, length);
        for (++i; i < spans.size() && spans[i].begin <= end; ++i)
            end = std::max(end, std::min(spans[i].end, length));
        if (begin < at || end <= begin)
            continue;
        out.append(text.GetBuffer() + at, begin - at);
        out += kMask;
        at = end;
    }
    out.append(text.GetBuffer() + at, length - at);
    text.Assign(out.c_str(), static_cast<int>(out.size()));
}

inline uint32_t CSpellingMatcher::Next(uint32_t state, uint8_t byte) const
{
    for (;;)
    {
        if (state == 0)
            return mRootNext[byte];
        const Node& node = mNodes[state];
        const uint8_t* first = mEdgeBytes.data() + node.firstEdge;
        const uint8_t* last = first + node.edgeCount;
        const uint8_t* found = std::lower_bound(first, last, byte);
        if (found != last && *found == byte)
            return mEdgeTargets[static_cast<size_t>(found - mEdgeBytes.data())];
        state = node.fail;
    }
}

CSpellingMatcher::CSpellingMatcher(const std::vector<std::string>& values)
{
    // The folded values in order: each state's children then come in the order of their bytes.
    std::vector<std::string> folded;
    folded.reserve(values.size());
    size_t total = 1;
    for (const std::string& value : values)
    {
        if (value.empty())
            continue;
        // The value as it stands, for the pass that reads the text so, and as its own escapes read, for the
        // pass that decodes them (a value holding "%41" or "\\" is found spelt as it stands and escaped).
        std::string plain = Folded(value);
        std::string decoded = DecodedFolded(value);
        if (decoded != plain && decoded.size() >= CSecretRegistry::kMinLength)
        {
            total += decoded.size();
            folded.push_back(std::move(decoded));
        }
        total += plain.size();
        folded.push_back(std::move(plain));
    }
    std::sort(folded.begin(), folded.end(),
              [](const std::string& a, const std::string& b)
              { return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), std::less<uint8_t>()); });

    // The trie, each state's children as a list in byte order (first, last, next sibling).
    struct Growing
    {
        uint32_t first = 0, last = 0, sibling = 0;
        uint8_t byte = 0;
    };
    std::vector<Growing> trie(1);
    trie.reserve(total);
    mNodes.reserve(total);
    mNodes.resize(1);
    for (const std::string& value : folded)
    {
        uint32_t state = 0;
        for (const char c : value)
        {
            const uint8_t byte = static_cast<uint8_t>(c);
            // Sorted input: a child with this byte, when there is one, is the last one made.
            const uint32_t last = trie[state].last;
            if (last != 0 && trie[last].byte == byte)
            {
                state = last;
                continue;
            }
            const uint32_t next = static_cast<uint32_t>(trie.size());
            trie.emplace_back();
            trie.back().byte = byte;
            mNodes.emplace_back();
            mNodes.back().depth = static_cast<uint16_t>(mNodes[state].depth + 1);
            if (last != 0)
                trie[last].sibling = next;
            else
                trie[state].first = next;
            trie[state].last = next;
            state = next;
        }
        mNodes[state].match = mNodes[state].depth;
        mDeepest = std::max<uint32_t>(mDeepest, mNodes[state].depth);
    }

    // The edges laid out state by state; the start's also as a table.
    mEdgeBytes.reserve(trie.size());
    mEdgeTargets.reserve(trie.size());
    for (size_t state = 0; state < trie.size(); ++state)
    {
        mNodes[state].firstEdge = static_cast<uint32_t>(mEdgeBytes.size());
        for (uint32_t child = trie[state].first; child != 0; child = trie[child].sibling)
        {
            mEdgeBytes.push_back(trie[child].byte);
            mEdgeTargets.push_back(child);
        }
        mNodes[state].edgeCount = static_cast<uint16_t>(mEdgeBytes.size() - mNodes[state].firstEdge);
    }
    for (uint32_t child = trie[0].first; child != 0; child = trie[child].sibling)
        mRootNext[trie[child].byte] = child;

    // Failure states, shallow states first: a state's falls back to the state of its longest proper suffix,
    // and a value that ends at that suffix ends here too.
    std::vector<uint32_t> queue;
    queue.reserve(trie.size());
    for (uint32_t child = trie[0].first; child != 0; child = trie[child].sibling)
        queue.push_back(child);
    for (size_t head = 0; head < queue.size(); ++head)
    {
        const uint32_t state = queue[head];
        for (uint32_t child = trie[state].first; child != 0; child = trie[child].sibling)
        {
            Node& node = mNodes[child];
            node.fail = Next(mNodes[state].fail, trie[child].byte);
            if (node.match == 0)
                node.match = mNodes[node.fail].match;
            queue.push_back(child);
        }
    }
}

size_t CSpellingMatcher::Find(const char* s, size_t n, std::vector<TextSpan>& spans, bool cutOff) const
{
    if (IsEmpty() || !s || n == 0)
        return n;
    // The text as it stands finds a value that its escapes would read as something else ("%5e0c..." read
    // as "^0c..."); the decoded text finds every escaped spelling.
    const size_t plain = Pass(s, n, false, spans, cutOff);
    // Without a '\\', '%' or '&' the decoding pass would read the same bytes at the same places.
    if (std::none_of(s, s + n, [](char c) { return c == '\\' || c == '%' || c == '&'; }))
        return plain;
    return std::min(plain, Pass(s, n, true, spans, cutOff));
}

size_t CSpellingMatcher::Pass(const char* s, size_t n, bool decoded, std::vector<TextSpan>& spans, bool cutOff) const
{
    // Where the last bytes read began in the text, as many as the deepest state reaches back.
    size_t ring = 1;
    while (ring <= mDeepest)
        ring <<= 1;
    // Values are at most kMaxLength bytes long, so the ring fits on the stack.
    size_t starts[2 * CSecretRegistry::kMaxLength];
    static_assert(sizeof(starts) / sizeof(starts[0]) > CSecretRegistry::kMaxLength);
    size_t count = 0;
    uint32_t state = 0;
    const Node* nodes = mNodes.data();
    size_t* const ring0 = starts;
    const size_t wrap = ring - 1;
    const auto feed = [&](char c, size_t begin, size_t end) __attribute__((always_inline))
    {
        ring0[count & wrap] = begin;
        ++count;
        const uint8_t byte = Fold(c);
        // Most bytes of a line begin no value: the start's table answers them at once.
        state = state == 0 ? mRootNext[byte] : Next(state, byte);
        if (const uint32_t match = nodes[state].match)
            spans.push_back({ring0[(count - match) & wrap], end});
    };
    size_t stop = n;
    if (decoded)
        stop = Decode(s, n, true, feed);
    else
        for (size_t i = 0; i < n; ++i)
            feed(s[i], i, i + 1);

    // A value whose beginning the text's end cuts off (with an escape it had begun, if any). A value read
    // to its end goes no further: only a shorter one it ends in may still be begun.
    uint32_t open = state;
    while (open != 0 && mNodes[open].edgeCount == 0)
        open = mNodes[open].fail;
    const uint32_t depth = mNodes[open].depth;
    const size_t begun = depth > 0 ? starts[(count - depth) & wrap] : stop;
    if (cutOff && depth >= kShortestCutOff)
        spans.push_back({begun, n});
    return begun;
}

bool CSecretRegistry::Register(const char* value, size_t length)
{
    if (!value)
        return false;
    if (length == std::string::npos)
        length = std::strlen(value);
    return Take({std::string(value, length)}, false) == 1;
}

bool CSecretRegistry::Keep(const char* value)
{
    return value && Take({std::string(value)}, true) == 1;
}

size_t CSecretRegistry::RegisterAll(const std::vector<std::string>& values)
{
    return Take(values, false);
}

size_t CSecretRegistry::Take(const std::vector<std::string>& given, bool kept)
{
    const size_t cap = kept ? kMaxKept : kMaxValues;
    // The pieces to hold, of the first values that fit the cap (a round's first players are the ones that
    // play); a value given twice counts once.
    std::vector<std::string> pieces;
    std::unordered_set<std::string> seen;
    size_t shortest = 0, longest = 0, values = 0;
    for (const std::string& value : given)
    {
        if (value.empty())
            continue;
        if (value.size() < kMinLength)
        {
            shortest = value.size();
            continue;
        }
        std::string key = value;
        for (char& c : key)
            c = ToLowerAscii(c);
        if (seen.count(key))
            continue;
        // A value longer than a piece is held as pieces of about equal length, each long enough to mask.
        const size_t count = std::min(kMaxPieces, (value.size() + kMaxLength - 1) / kMaxLength);
        if (pieces.size() + count > cap)
            break;
        seen.insert(std::move(key));
        if (value.size() > kMaxPieces * kMaxLength)
            longest = value.size();
        const size_t length = std::min(kMaxLength, (value.size() + count - 1) / count);
        for (size_t p = 0; p < count; ++p)
            pieces.push_back(value.substr(p * length, std::min(length, value.size() - p * length)));
        ++values;
    }
    bool warnShort = false, warnLong = false;
    if (shortest > 0 || longest > 0)
    {
        std::lock_guard<std::mutex> hold(mLock);
        warnShort = shortest > 0 && !mWarnedShort;
        mWarnedShort = mWarnedShort || shortest > 0;
        warnLong = longest > 0 && !mWarnedLong;
        mWarnedLong = mWarnedLong || longest > 0;
    }
    if (warnShort)
        gLog.Warning("A secret of %zu bytes is too short to be masked wherever it stands (%zu bytes at least)",
                     shortest, kMinLength);
    if (warnLong)
        gLog.Warning("A secret of %zu bytes is masked in its first %zu bytes only", longest, kMaxPieces * kMaxLength);
    if (pieces.empty())
        return 0;

    std::lock_guard<std::mutex> building(mBuildLock);
    std::vector<std::string> texts;
    bool added = false;
    bool warnFull = false;
    {
        std::lock_guard<std::mutex> hold(mLock);
        // Forgets the least recent values of a part of the registry until it has room for `room` more.
        const auto makeRoom = [&](bool part, size_t room)
        {
            const size_t partCap = part ? kMaxKept : kMaxValues;
            size_t held = size_t(std::count_if(mValues.begin(), mValues.end(), [&](const Value& v) { return v.kept == part; }));
            for (auto v = mValues.begin(); held + room > partCap && v != mValues.end();)
            {
                if (v->kept != part)
                {
                    ++v;
                    continue;
                }
                v = mValues.erase(v);
                --held;
                warnFull = warnFull || !mWarnedFull;
            }
        };
        for (const std::string& text : pieces)
        {
            auto known = std::find_if(mValues.begin(), mValues.end(),
                                      [&](const Value& v)
                                      { return v.text.size() == text.size() && EqualNoCaseAscii(v.text.c_str(), text.c_str()); });
            // A known value becomes the newest (and kept, when it is to be); the matcher already finds it.
            if (known != mValues.end())
            {
                Value value = std::move(*known);
                mValues.erase(known);
                if (kept && !value.kept)
                {
                    value.kept = true;
                    makeRoom(true, 1);
                }
                mValues.push_back(std::move(value));
                continue;
            }
            makeRoom(kept, 1);
            mValues.push_back({text, kept});
            added = true;
        }
        mWarnedFull = mWarnedFull || warnFull;
        if (added)
            for (const Value& v : mValues)
                texts.push_back(v.text);
    }
    if (added)
    {
        // Built outside the lock the maskers take: a log being written never waits for it.
        auto matcher = std::make_shared<const CSpellingMatcher>(texts);
        {
            std::lock_guard<std::mutex> hold(mLock);
            mMatcher = std::move(matcher);
        }
        // What the logs took before the value was known (a page that logs a round before it hands it over)
        // is masked now.
        CLog::MaskWrittenLogs();
    }
    if (warnFull)
        gLog.Warning("More than %zu secrets were made this run: the oldest are no longer masked wherever they stand",
                     cap);
    return values;
}

size_t CSecretRegistry::Find(const char* text, size_t length, std::vector<TextSpan>& spans, bool cutOff) const
{
    std::shared_ptr<const CSpellingMatcher> matcher;
    {
        std::lock_guard<std::mutex> hold(mLock);
        matcher = mMatcher;
    }
    return matcher ? matcher->Find(text, length, spans, cutOff) : length;
}

void CSecretRegistry::Mask(CStrL& piece) const
{
    if (piece.IsEmpty())
        return;
    std::vector<TextSpan> spans;
    Find(piece.GetBuffer(), static_cast<size_t>(piece.Length()), spans);
    MaskSpans(piece, spans);
}

size_t CSecretRegistry::Count() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mValues.size();
}

void CSecretRegistry::Clear()
{
    std::lock_guard<std::mutex> building(mBuildLock);
    std::lock_guard<std::mutex> hold(mLock);
    mValues.clear();
    mMatcher.reset();
    mWarnedShort = false;
    mWarnedLong = false;
    mWarnedFull = false;
}

}  // namespace Zek
