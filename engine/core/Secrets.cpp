#include "engine/core/Secrets.h"

#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <functional>

constinit Zek::CSecretRegistry gSecrets;

namespace
{
const char kMask[] = "****";

// The four hex digits at `at` as a number; -1 when they are not all there. `digits` tells how many of them
// were there before the first that is not one (or the text's end).
int Hex4(const char* s, size_t n, size_t at, int& digits)
{
    int value = 0;
    for (digits = 0; digits < 4; ++digits)
    {
        const int d = at + digits < n ? Zek::HexDigitOfEscape(s[at + digits]) : -1;
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

// A backslash at `at`, as it is or percent-encoded (a JSON text in an address): its length, 0 for none.
size_t BackslashAt(const char* s, size_t n, size_t at)
{
    if (at < n && s[at] == '\\')
        return 1;
    if (at + 2 < n && s[at] == '%' && s[at + 1] == '5' && (s[at + 2] == 'C' || s[at + 2] == 'c'))
        return 3;
    return 0;
}

// The end of the backslashes that start at `at`.
size_t EndOfBackslashes(const char* s, size_t n, size_t at)
{
    while (const size_t length = BackslashAt(s, n, at))
        at += length;
    return at;
}

// The character an escape's backslashes stand before, when it is one that JSON escapes alone ('/', '"',
// '\''), as it is or percent-encoded; its length, 0 for none.
size_t EscapedAt(const char* s, size_t n, size_t at, char& c)
{
    if (at < n && (s[at] == '/' || s[at] == '"' || s[at] == '\''))
    {
        c = s[at];
        return 1;
    }
    if (at + 2 < n && s[at] == '%' && s[at + 1] == '2')
    {
        const char low = s[at + 2];
        c = low == 'F' || low == 'f' ? '/' : low == '2' ? '"' : low == '7' ? '\'' : 0;
        return c ? 3 : 0;
    }
    return 0;
}

uint8_t Fold(char c)
{
    return static_cast<uint8_t>(Zek::ToLowerAscii(c));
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
        std::string f = value.substr(0, CSecretRegistry::kMaxLength);
        for (char& c : f)
            c = static_cast<char>(Fold(c));
        total += f.size();
        folded.push_back(std::move(f));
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

void CSpellingMatcher::Find(const char* s, size_t n, std::vector<TextSpan>& spans) const
{
    if (IsEmpty() || !s || n == 0)
        return;
    // Where the last decoded bytes began in the text, as many as the deepest state reaches back.
    size_t ring = 1;
    while (ring <= mDeepest)
        ring <<= 1;
    // Values are at most kMaxLength bytes long, so the ring fits on the stack.
    size_t starts[2 * CSecretRegistry::kMaxLength];
    static_assert(sizeof(starts) / sizeof(starts[0]) > CSecretRegistry::kMaxLength);
    size_t decoded = 0;
    uint32_t state = 0;
    const Node* nodes = mNodes.data();
    size_t* const ring0 = starts;
    const size_t wrap = ring - 1;
    const auto feed = [&](char c, size_t begin, size_t end) __attribute__((always_inline))
    {
        ring0[decoded & wrap] = begin;
        ++decoded;
        const uint8_t byte = Fold(c);
        // Most bytes of a line begin no value: the start's table answers them at once.
        state = state == 0 ? mRootNext[byte] : Next(state, byte);
        if (const uint32_t match = nodes[state].match)
            spans.push_back({ring0[(decoded - match) & wrap], end});
    };

    size_t i = 0;
    while (i < n)
    {
        const char c = s[i];
        if (BackslashAt(s, n, i))
        {
            // An escape, at any depth of quoting, also in an address: "\u0035", "\\u0035", "\/", "\\\/",
            // "\"", "%5Cu0035", "%5C%2F".
            const size_t j = EndOfBackslashes(s, n, i);
            if (j == n)
                break;
            if (s[j] == 'u')
            {
                int digits = 0;
                int code = Hex4(s, n, j + 1, digits);
                if (code >= 0)
                {
                    size_t next = j + 5;
                    // A surrogate pair spells one character.
                    if (code >= 0xD800 && code < 0xDC00 && BackslashAt(s, n, next))
                    {
                        const size_t k = EndOfBackslashes(s, n, next);
                        int lowDigits = 0;
                        const int low = k < n && s[k] == 'u' ? Hex4(s, n, k + 1, lowDigits) : -1;
                        if (low >= 0xDC00 && low < 0xE000)
                        {
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                            next = k + 5;
                        }
                    }
                    char bytes[4];
                    const int count = EncodeUtf8(static_cast<uint32_t>(code), bytes);
                    for (int b = 0; b < count; ++b)
                        feed(bytes[b], i, next);
                    i = next;
                    continue;
                }
                if (j + 1 + size_t(digits) == n)
                    break;  // the text ends inside the escape
            }
            else
            {
                char escaped = 0;
                if (const size_t length = EscapedAt(s, n, j, escaped))
                {
                    feed(escaped, i, j + length);
                    i = j + length;
                    continue;
                }
            }
            while (i < j)
            {
                const size_t length = BackslashAt(s, n, i);
                feed('\\', i, i + length);
                i += length;
            }
            continue;
        }
        if (c == '%')
        {
            const int high = i + 1 < n ? Zek::HexDigitOfEscape(s[i + 1]) : -1;
            const int low = i + 2 < n ? Zek::HexDigitOfEscape(s[i + 2]) : -1;
            if (high >= 0 && low >= 0)
            {
                feed(static_cast<char>(high * 16 + low), i, i + 3);
                i += 3;
                continue;
            }
            if (i + 1 == n || (i + 2 == n && high >= 0))
                break;  // the text ends inside the escape
        }
        feed(c, i, i + 1);
        ++i;
    }
    // A value whose beginning the text's end cuts off (with an escape it had begun, if any).
    const uint32_t depth = mNodes[state].depth;
    if (depth >= kShortestCutOff)
        spans.push_back({starts[(decoded - depth) & (ring - 1)], n});
}

bool CSecretRegistry::Register(const char* value, size_t length)
{
    if (!value)
        return false;
    if (length == std::string::npos)
        length = std::strlen(value);
    return RegisterAll({std::string(value, std::min(length, kMaxLength))}) == 1;
}

size_t CSecretRegistry::RegisterAll(const std::vector<std::string>& given)
{
    std::vector<std::string> taken;
    size_t shortest = 0;
    for (const std::string& value : given)
    {
        if (value.empty())
            continue;
        if (value.size() < kMinLength)
            shortest = value.size();
        else
            taken.push_back(value.substr(0, std::min(value.size(), kMaxLength)));
    }
    if (shortest > 0)
    {
        bool warn = false;
        {
            std::lock_guard<std::mutex> hold(mLock);
            warn = !mWarnedShort;
            mWarnedShort = true;
        }
        if (warn)
            gLog.Warning("A secret of %zu bytes is too short to be masked wherever it stands (%zu bytes at least)",
                         shortest, kMinLength);
    }
    if (taken.empty())
        return 0;

    std::lock_guard<std::mutex> building(mBuildLock);
    std::vector<std::string> values;
    bool added = false;
    bool warnFull = false;
    {
        std::lock_guard<std::mutex> hold(mLock);
        for (const std::string& text : taken)
        {
            auto known = std::find_if(mValues.begin(), mValues.end(),
                                      [&](const std::string& v)
                                      { return v.size() == text.size() && EqualNoCaseAscii(v.c_str(), text.c_str()); });
            // A known value becomes the newest; the matcher already finds it.
            if (known != mValues.end())
            {
                std::rotate(known, known + 1, mValues.end());
                continue;
            }
            if (mValues.size() >= kMaxValues)
            {
                mValues.erase(mValues.begin());
                warnFull = !mWarnedFull;
                mWarnedFull = true;
            }
            mValues.push_back(text);
            added = true;
        }
        if (added)
            values = mValues;
    }
    if (added)
    {
        // Built outside the lock the maskers take: a log being written never waits for it.
        auto matcher = std::make_shared<const CSpellingMatcher>(values);
        std::lock_guard<std::mutex> hold(mLock);
        mMatcher = std::move(matcher);
    }
    if (warnFull)
        gLog.Warning("More than %zu secrets were made this run: the oldest are no longer masked wherever they stand",
                     kMaxValues);
    return taken.size();
}

void CSecretRegistry::Find(const char* text, size_t length, std::vector<TextSpan>& spans) const
{
    std::shared_ptr<const CSpellingMatcher> matcher;
    {
        std::lock_guard<std::mutex> hold(mLock);
        matcher = mMatcher;
    }
    if (matcher)
        matcher->Find(text, length, spans);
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
    mWarnedFull = false;
}

}  // namespace Zek
