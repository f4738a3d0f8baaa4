#include "engine/core/Secrets.h"

#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <strings.h>
#include <memory>

constinit Zek::CSecretRegistry gSecrets;

namespace
{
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

// The value as the automaton holds it, into out (whose storage is kept).
void FoldInto(std::string& out, const std::string& value)
{
    const size_t length = std::min(value.size(), Zek::CSecretRegistry::kMaxLength);
    out.resize(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>(Fold(value[i]));
}

// The value read as the decoding pass reads a text (its own escapes decoded, a run of backslashes as one),
// folded, into out.
void DecodedFoldInto(std::string& out, const std::string& value)
{
    const size_t length = std::min(value.size(), Zek::CSecretRegistry::kMaxLength);
    out.clear();
    Decode(value.data(), length, false, [&](char c, size_t, size_t) { out += static_cast<char>(Fold(c)); });
}

// What a matcher's build needs only while it builds, kept by each thread for its next build: a thread that
// builds one for every log line asks the system for no memory after its first lines.
struct BuildScratch
{
    struct Growing
    {
        uint32_t first = 0, last = 0, sibling = 0;
        uint8_t byte = 0;
    };
    std::vector<std::string> folded;
    std::vector<Growing> trie;
    std::vector<uint32_t> queue;
};
thread_local BuildScratch tBuild;

// More spans than this are laid out over the text rather than sorted (a line of a value repeated, or of one
// value's beginnings, has one at nearly every byte).
const size_t kFewSpans = 64;
}  // namespace

namespace Zek
{

void MaskSpans(CStrL& text, std::vector<TextSpan>& spans)
{
    if (spans.empty())
        return;
    const size_t length = static_cast<size_t>(text.Length());
    if (spans.size() <= kFewSpans)
        std::sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.begin < b.begin; });
    else
    {
        // How far the spans that begin at each byte reach, then the stretches in order: a pass over the text,
        // whatever the number of spans.
        thread_local std::vector<uint32_t> reach;
        reach.assign(length + 1, 0);
        for (const TextSpan& span : spans)
        {
            const size_t begin = std::min(span.begin, length);
            const size_t end = std::min(span.end, length);
            if (end > begin && end > reach[begin])
                reach[begin] = static_cast<uint32_t>(end);
        }
        spans.clear();
        for (size_t i = 0; i < length;)
        {
            if (reach[i] == 0)
            {
                ++i;
                continue;
            }
            size_t end = reach[i];
            size_t j = i + 1;
            for (; j <= end && j < length; ++j)
                end = std::max<size_t>(end, reach[j]);
            spans.push_back({i, end});
            i = j;
        }
        // A whole log's storage is given back; a line's is kept for the next.
        if (reach.capacity() > 65536)
            std::vector<uint32_t>().swap(reach);
    }
    std::string out;
    out.reserve(length);
    size_t at = 0;
    size_t stretches = 0;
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
        spans[stretches++] = TextSpan{begin, end};
    }
    spans.resize(stretches);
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

void CSpellingMatcher::Build(const std::vector<std::string>& values)
{
    BuildScratch& scratch = tBuild;
    // The folded values in order: each state's children then come in the order of their bytes. Each value as
    // it stands, for the pass that reads the text so, and as its own escapes read, for the pass that decodes
    // them (a value holding "%41" or "\\" is found spelt as it stands and escaped).
    std::vector<std::string>& folded = scratch.folded;
    if (folded.size() < 2 * values.size())
        folded.resize(2 * values.size());
    size_t count = 0;
    size_t total = 1;
    for (const std::string& value : values)
    {
        if (value.empty())
            continue;
        std::string& plain = folded[count++];
        FoldInto(plain, value);
        total += plain.size();
        std::string& decoded = folded[count++];
        DecodedFoldInto(decoded, value);
        if (decoded == plain || decoded.size() < CSecretRegistry::kMinLength)
            --count;
        else
            total += decoded.size();
    }
    std::sort(folded.begin(), folded.begin() + ptrdiff_t(count),
              [](const std::string& a, const std::string& b)
              { return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), std::less<uint8_t>()); });

    // The trie, each state's children as a list in byte order (first, last, next sibling).
    std::vector<BuildScratch::Growing>& trie = scratch.trie;
    trie.assign(1, BuildScratch::Growing());
    trie.reserve(total);
    mNodes.assign(1, Node());
    mNodes.reserve(total);
    mEdgeBytes.clear();
    mEdgeTargets.clear();
    std::fill(std::begin(mRootNext), std::end(mRootNext), 0u);
    mDeepest = 0;
    for (size_t v = 0; v < count; ++v)
    {
        uint32_t state = 0;
        for (const char c : folded[v])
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
        if (state != 0)
        {
            mNodes[state].match = mNodes[state].depth;
            mDeepest = std::max<uint32_t>(mDeepest, mNodes[state].depth);
        }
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
    std::vector<uint32_t>& queue = scratch.queue;
    queue.clear();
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

void CSpellingMatcher::Trim(size_t states)
{
    if (mNodes.capacity() > states)
    {
        std::vector<Node>().swap(mNodes);
        std::vector<uint8_t>().swap(mEdgeBytes);
        std::vector<uint32_t>().swap(mEdgeTargets);
        std::fill(std::begin(mRootNext), std::end(mRootNext), 0u);
        mDeepest = 0;
    }
    BuildScratch& scratch = tBuild;
    if (scratch.trie.capacity() > states)
    {
        std::vector<BuildScratch::Growing>().swap(scratch.trie);
        std::vector<uint32_t>().swap(scratch.queue);
        std::vector<std::string>().swap(scratch.folded);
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

bool CSecretHold::Set(const std::vector<std::string>& values, size_t leave)
{
    return gSecrets.Hold(*this, values, leave);
}

bool CSecretHold::Set(const char* value, size_t leave)
{
    return Set(value ? std::vector<std::string>{value} : std::vector<std::string>{}, leave);
}

std::vector<std::string> CSecretRegistry::Pieces(const std::vector<std::string>& values)
{
    std::vector<std::string> pieces;
    size_t shortest = 0, longest = 0;
    for (const std::string& value : values)
    {
        if (value.empty())
            continue;
        if (value.size() < kMinLength)
        {
            shortest = value.size();
            continue;
        }
        // A value longer than a piece is held as pieces of about equal length, each long enough to mask.
        const size_t count = std::min(kMaxPieces, (value.size() + kMaxLength - 1) / kMaxLength);
        if (value.size() > kMaxPieces * kMaxLength)
            longest = value.size();
        const size_t length = std::min(kMaxLength, (value.size() + count - 1) / count);
        for (size_t p = 0; p < count; ++p)
        {
            std::string piece = value.substr(p * length, std::min(length, value.size() - p * length));
            // A value given twice, in either case, is one.
            const auto same = [&](const std::string& known)
            { return known.size() == piece.size() && EqualNoCaseAscii(known.c_str(), piece.c_str()); };
            if (std::none_of(pieces.begin(), pieces.end(), same))
                pieces.push_back(std::move(piece));
        }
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
    return pieces;
}

CSecretRegistry::Entry CSecretRegistry::Known(const std::string& piece) const
{
    for (const Entry& entry : mValues)
        if (entry->size() == piece.size() && EqualNoCaseAscii(entry->c_str(), piece.c_str()))
            return entry;
    return nullptr;
}

bool CSecretRegistry::Take(const std::vector<std::string>& pieces, size_t leave, std::vector<Entry>& taken)
{
    // The values taken become the most recently used.
    const auto touch = [this](const std::vector<Entry>& entries)
    {
        for (const Entry& entry : entries)
        {
            auto at = std::find(mValues.begin(), mValues.end(), entry);
            if (at != mValues.end())
                std::rotate(at, at + 1, mValues.end());
        }
    };
    const auto takeKnown = [&]() -> bool
    {
        taken.clear();
        for (const std::string& piece : pieces)
        {
            Entry entry = Known(piece);
            // A value another registration is building the matcher for is not masked yet: wait for it.
            if (!entry || std::find(mUnpublished.begin(), mUnpublished.end(), entry) != mUnpublished.end())
                return false;
            taken.push_back(std::move(entry));
        }
        touch(taken);
        mWarnedFull = false;
        return true;
    };
    // Values known already (a request's token, a round handed over once more) need no new matcher.
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (takeKnown())
            return true;
    }

    std::lock_guard<std::mutex> building(mBuildLock);
    std::vector<std::string> texts;
    size_t heldValues = 0, heldBytes = 0;
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (takeKnown())  // another thread brought them meanwhile
            return true;
        taken.clear();
        size_t count = mValues.size() + leave;
        size_t bytes = mBytes + leave * kLeftBytes;
        for (const std::string& piece : pieces)
        {
            Entry entry = Known(piece);
            if (!entry)
            {
                ++count;
                bytes += piece.size();
            }
            taken.push_back(std::move(entry));
        }
        // Room is made by the values nothing holds, the least recently used first; a held value never goes (the
        // ones being taken are held by `taken` now).
        std::vector<bool> drop(mValues.size(), false);
        for (size_t i = 0; i < mValues.size() && (count > kMaxValues || bytes > kMaxBytes); ++i)
            if (mValues[i].use_count() == 1)
            {
                drop[i] = true;
                --count;
                bytes -= mValues[i]->size();
            }
        if (count > kMaxValues || bytes > kMaxBytes)
        {
            for (const Entry& entry : mValues)
                if (entry.use_count() > 1)
                {
                    ++heldValues;
                    heldBytes += entry->size();
                }
            taken.clear();
            if (mWarnedFull)
                return false;
            mWarnedFull = true;
        }
        else
        {
            size_t kept = 0;
            for (size_t i = 0; i < mValues.size(); ++i)
                if (!drop[i])
                    mValues[kept++] = std::move(mValues[i]);
                else
                    mBytes -= mValues[i]->size();
            mValues.resize(kept);
            for (size_t i = 0; i < pieces.size(); ++i)
                if (!taken[i])
                {
                    taken[i] = std::make_shared<const std::string>(pieces[i]);
                    mValues.push_back(taken[i]);
                    mUnpublished.push_back(taken[i]);
                    mBytes += pieces[i].size();
                }
            touch(taken);
            mWarnedFull = false;
            texts.reserve(mValues.size());
            for (const Entry& entry : mValues)
                texts.push_back(*entry);
        }
    }
    if (taken.empty())
    {
        gLog.Warning("A secret is refused: the secrets the game holds leave no room to mask it (%zu values, %zu bytes "
                     "held; %zu values, %zu bytes at most)",
                     heldValues, heldBytes, kMaxValues, kMaxBytes);
        return false;
    }
    // Built outside the lock the maskers take: a log being written never waits for it.
    auto matcher = std::make_shared<CSpellingMatcher>(texts);
    {
        std::lock_guard<std::mutex> hold(mLock);
        mMatcher = std::move(matcher);
        mUnpublished.clear();
    }
    // What the logs took before the value was known (a page that logs a round before it hands it over) is
    // masked by the logs' own thread.
    CLog::MaskWrittenLogs();
    return true;
}

bool CSecretRegistry::Register(const char* value, size_t length)
{
    if (!value)
        return false;
    if (length == std::string::npos)
        length = std::strlen(value);
    const std::vector<std::string> pieces = Pieces({std::string(value, length)});
    std::vector<Entry> taken;
    return !pieces.empty() && Take(pieces, 0, taken);
}

bool CSecretRegistry::Hold(CSecretHold& hold, const std::vector<std::string>& values, size_t leave)
{
    // What the program keeps must be masked whole: a value whose end the pieces would leave in clear is refused.
    for (const std::string& value : values)
        if (value.size() > kMaxPieces * kMaxLength)
        {
            gLog.Warning("A secret of %zu bytes is refused: it is longer than the %zu bytes that can be masked",
                         value.size(), kMaxPieces * kMaxLength);
            return false;
        }
    const std::vector<std::string> pieces = Pieces(values);
    std::vector<Entry> taken;
    if (!pieces.empty() && !Take(pieces, leave, taken))
        return false;
    // The values held before are given up once the new ones are held: one that both name is never let go.
    hold.mEntries.swap(taken);
    return true;
}

size_t CSecretRegistry::Find(const char* text, size_t length, std::vector<TextSpan>& spans, bool cutOff) const
{
    const std::shared_ptr<const CSpellingMatcher> matcher = Matcher();
    return matcher ? matcher->Find(text, length, spans, cutOff) : length;
}

std::shared_ptr<const CSpellingMatcher> CSecretRegistry::Matcher() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return mMatcher;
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

size_t CSecretRegistry::HeldCount() const
{
    std::lock_guard<std::mutex> hold(mLock);
    return size_t(std::count_if(mValues.begin(), mValues.end(), [](const Entry& e) { return e.use_count() > 1; }));
}

void CSecretRegistry::Clear()
{
    std::lock_guard<std::mutex> building(mBuildLock);
    std::lock_guard<std::mutex> hold(mLock);
    mValues.clear();
    mUnpublished.clear();
    mBytes = 0;
    mMatcher.reset();
    mWarnedShort = false;
    mWarnedLong = false;
    mWarnedFull = false;
}

}  // namespace Zek
