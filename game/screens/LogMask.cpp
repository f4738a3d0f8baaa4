#include "game/screens/LogMask.h"

#include "engine/core/Secrets.h"
#include "engine/core/StrUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
struct SecretName
{
    const char* name;
    bool wholeLine;  // an unquoted value runs to the end of the line (a header's)
};
const SecretName kNames[] = {{"game_identifier", false}, {"gameid", false}, {"authorization", true}};
const size_t kLongestName = 15;
const long kShortestNamed = 7;  // a name and its separator

// Levels of quoting and encoding read below the logged text: a JSON text logged as a string of a JSON text
// logged..., or percent-encoded in an address.
const int kMaxDepth = 4;
// A value found under a secret name is also masked wherever else it stands in the piece, from this length
// on (shorter ones would mask common words; bearer tokens are far longer) up to the longest a registered
// secret may be.
const size_t kShortestRepeated = 8;
const size_t kLongestRepeated = Zek::CSecretRegistry::kMaxLength;
const size_t kMostRepeated = 64;
// The bytes a piece's values may take to read, per byte of the piece. An honest line needs about one; a
// line made to cost more (values that never close, nested without end) is masked from there to its end.
const size_t kWorkPerByte = 16;
const size_t kWorkBase = 4096;

// A byte the game's JSON reader (cJSON) skips between tokens: every byte from 1 up to the blank. The XML
// reader and the header and "name=value" forms skip fewer of them.
bool IsSpace(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 0x20;
}

// The bytes of a class, as a table (the scan asks for every byte of the piece).
struct ByteClass
{
    bool in[256] = {};
    constexpr explicit ByteClass(const char* members)
    {
        for (; *members; ++members)
            in[static_cast<unsigned char>(*members)] = true;
    }
    constexpr bool operator()(char c) const { return in[static_cast<unsigned char>(c)]; }
};
constexpr ByteClass IsNameChar("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
// Where an unquoted value ends: a header's at the line's end, any other also at what ends a word, a member
// or an attribute.
constexpr ByteClass kLineEnd("\r\n");
constexpr ByteClass kWordEnd(",;}]) \t\r\n<>&\"'\\");
// The first letters of the secret names, in either case.
constexpr ByteClass kNameStart("gGaA");

int Hex4(const std::string& s, size_t at)
{
    return Zek::Hex4OfEscape(s.data(), s.size(), at);
}

// The character an escape stands for: JSON's, and any other escaped character as itself.
char Unescaped(char e)
{
    switch (e)
    {
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    default:
        return e;
    }
}

const SecretName* Secret(const std::string& name)
{
    for (const SecretName& n : kNames)
        if (name.size() == std::strlen(n.name) && strcasecmp(name.c_str(), n.name) == 0)
            return &n;
    return nullptr;
}

struct RawSpan
{
    uint32_t begin, end;  // [begin, end) of the logged text
};

// The logged text as read at one level of quoting or encoding: every character with the span of the
// logged text it was read from (a character of an escape sequence spans the whole sequence). What the scan
// learns of the level's text is kept with it, so that nothing is read twice.
struct View
{
    std::string text;
    std::vector<RawSpan> raw;  // empty for the logged text itself, whose characters are their own spans

    RawSpan Raw(size_t i) const { return raw.empty() ? RawSpan{uint32_t(i), uint32_t(i + 1)} : raw[i]; }

    // Where a string whose content starts at i ends (its closing quote, or the text's size when it does
    // not close), for each quote character; made on first use.
    std::vector<uint32_t> stringEnd[2];
    // The end of the object or array opening at i, plus 1 (0 while unknown); made on first use.
    std::vector<uint32_t> bracketEnd;
    // The last unquoted value read: every start within it ends where it ended.
    size_t bareStart = std::string::npos, bareEnd = 0, bareTrimmed = 0;
    bool bareWholeLine = false;
    // Values are taken for masking elsewhere only from here on, so that overlapping ones are read once.
    size_t takeFrom = 0;

    // Empty again, keeping the storage for the next piece.
    void Clear()
    {
        text.clear();
        raw.clear();
        stringEnd[0].clear();
        stringEnd[1].clear();
        bracketEnd.clear();
        bareStart = std::string::npos;
        bareEnd = bareTrimmed = 0;
        bareWholeLine = false;
        takeFrom = 0;
    }
};

// What the scans of one thread keep from piece to piece: a log line's levels, read again and again, reuse
// their storage instead of asking for it (and the system for its pages) anew each time. A piece far longer
// than a log line gives its storage back.
struct Scratch
{
    View levels[kMaxDepth];  // the logged text, and one view below it per level of quoting or encoding
    View name;               // a name being read
    View value;              // a value being taken
    std::vector<Zek::TextSpan> marks;
    std::vector<std::string> values;
    // The values found under secret names, found again wherever else the line holds them: the registry's own
    // kind of matcher, built anew for each line in the storage of the last.
    Zek::CSpellingMatcher repeated;

    // The longest text whose storage is kept: a log line (CLog::Printf writes 12,288 bytes at most). A level
    // keeps about 21 bytes a character (the text, its spans and what the scan learns of it).
    static constexpr size_t kKept = 16384;
    void Trim()
    {
        for (View& level : levels)
            if (level.text.capacity() > kKept || level.raw.capacity() > kKept)
                level = View();
        if (marks.capacity() > kKept)
            std::vector<Zek::TextSpan>().swap(marks);
        // A line's values make a state of the matcher per byte at most, and as many again decoded.
        repeated.Trim(2 * kKept);
    }
};

// What the scan of one piece gathers.
struct Scan
{
    explicit Scan(Scratch& s) : scratch(s), marks(s.marks), values(s.values)
    {
        marks.clear();
        values.clear();
    }
    Scratch& scratch;
    std::vector<Zek::TextSpan>& marks;
    std::vector<std::string>& values;  // found under secret names, to be masked wherever else they stand
    size_t length = 0;                 // of the logged text
    size_t work = 0, budget = 0;
    bool exhausted = false;

    // Spends a step of reading a value; false (once the budget is gone) when the piece is to be masked to
    // its end from the value being read.
    bool Spend(size_t steps = 1)
    {
        work += steps;
        return work <= budget;
    }
    void MaskToEnd(const View& v, size_t from)
    {
        marks.push_back({from < v.text.size() ? v.Raw(from).begin : length, length});
        exhausted = true;
    }
};

size_t StringEnd(View& v, size_t contentStart, char quote)
{
    std::vector<uint32_t>& ends = v.stringEnd[quote == '"' ? 0 : 1];
    const size_t n = v.text.size();
    if (ends.empty())
    {
        // From the back: a quote ends the string, an escape takes the character after it along (the hex
        // digits of "\u0022" are never quotes), anything else goes on.
        ends.assign(n + 2, uint32_t(n));
        for (size_t i = n; i-- > 0;)
        {
            const char c = v.text[i];
            ends[i] = c == quote ? uint32_t(i) : c == '\\' ? (i + 1 < n ? ends[i + 2] : uint32_t(n)) : ends[i + 1];
        }
    }
    return contentStart <= n ? ends[contentStart] : n;
}

void AppendUtf8(std::string& out, unsigned code)
{
    char bytes[4];
    out.append(bytes, static_cast<size_t>(Zek::EncodeUtf8(code, bytes)));
}

// Reads the quoted string that opens at `at` with its escapes decoded (JSON's, and any other escaped
// character as itself, as a script reads it) into `out`. A name (`limit` given) stops after `limit` decoded
// bytes, and ends at a zero character as the game's JSON reader reads it (the rest up to the closing quote
// is skipped). `end` becomes the position after the closing quote, or the view's end for a string cut off;
// true when the string closed.
bool ReadString(View& v, size_t at, View& out, size_t& end, size_t limit = std::string::npos, bool spans = true)
{
    const std::string& s = v.text;
    const char quote = s[at];
    size_t decoded = 0;
    size_t i = at + 1;
    while (i < s.size())
    {
        const char c = s[i];
        if (c == quote)
        {
            end = i + 1;
            return true;
        }
        if (decoded >= limit)
            break;
        size_t next = i + 1;
        char single = c;
        int code = -1;
        if (c == '\\')
        {
            if (i + 1 >= s.size())
                break;
            const char e = s[i + 1];
            next = i + 2;
            code = e == 'u' ? Hex4(s, i + 2) : -1;
            if (code >= 0)
            {
                next = i + 6;
                // A surrogate pair spells one character.
                if (code >= 0xD800 && code < 0xDC00 && next + 1 < s.size() && s[next] == '\\' && s[next + 1] == 'u')
                {
                    const int low = Hex4(s, next + 2);
                    if (low >= 0xDC00 && low < 0xE000)
                    {
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        next += 6;
                    }
                }
            }
            else
                single = Unescaped(e);
        }
        if (limit != std::string::npos && (code == 0 || (code < 0 && single == '\0')))
        {
            // The name ends here for the reader; the string goes on to its quote.
            const size_t close = StringEnd(v, i, quote);
            end = close < s.size() ? close + 1 : s.size();
            return close < s.size();
        }
        const size_t before = out.text.size();
        if (code >= 0)
            AppendUtf8(out.text, unsigned(code));
        else
            out.text += single;
        decoded += out.text.size() - before;
        // A name's characters need no spans: only values are marked.
        if (spans && limit == std::string::npos)
            for (size_t k = before; k < out.text.size(); ++k)
                out.raw.push_back({v.Raw(i).begin, v.Raw(next - 1).end});
        i = next;
    }
    end = s.size();
    return false;
}

// Skips what the JSON reader skips; with `escaped` also the escapes of those bytes ("\n" as two characters,
// "\f", "\u000b"), which stand between a name and its value in a JSON text logged inside a string.
size_t SkipSpace(const std::string& s, size_t at, bool escaped)
{
    for (;;)
    {
        if (at < s.size() && IsSpace(s[at]))
            ++at;
        else if (escaped && at + 1 < s.size() && s[at] == '\\' && s[at + 1] != '\0' && std::strchr("nrtbf", s[at + 1]))
            at += 2;
        else if (escaped && at + 1 < s.size() && s[at] == '\\' && s[at + 1] == 'u' &&
                 unsigned(Hex4(s, at + 2) - 1) < 0x20u)
            at += 6;
        else
            return at;
    }
}

// Keeps a value found under a secret name, to mask it wherever else the piece holds it.
void TakeValue(View& v, size_t begin, size_t end, Scan& scan)
{
    if (begin < v.takeFrom || end <= begin)
        return;
    v.takeFrom = end;
    const size_t length = end - begin;
    if (length >= kShortestRepeated && length <= kLongestRepeated)
        scan.values.emplace_back(v.text, begin, length);
}

// Adds the view's characters [begin, end) as a span of the logged text to mask.
void Mark(View& v, size_t begin, size_t end, Scan& scan, bool take)
{
    // "Bearer" stays readable: it tells what kind of value was there.
    if (end - begin > 7 && strncasecmp(v.text.c_str() + begin, "Bearer ", 7) == 0)
        begin += 7;
    if (end <= begin)
        return;
    scan.marks.push_back({v.Raw(begin).begin, v.Raw(end - 1).end});
    if (take)
        TakeValue(v, begin, end, scan);
}

// The end of the object or array that opens at `at` (its matching bracket, the strings in it skipped), or
// the view's end when it does not close; npos when the piece's budget ran out. Every bracket met on the way
// learns its own end, so no stretch is read twice for the objects nested in it.
size_t BracketEnd(View& v, size_t at, Scan& scan)
{
    const std::string& s = v.text;
    const size_t n = s.size();
    if (v.bracketEnd.empty())
        v.bracketEnd.assign(n, 0);
    if (v.bracketEnd[at])
        return v.bracketEnd[at] - 1;
    std::vector<size_t> open{at};
    size_t i = at + 1;
    while (!open.empty())
    {
        if (i >= n)
        {
            for (const size_t o : open)
                v.bracketEnd[o] = uint32_t(n + 1);
            break;
        }
        if (!scan.Spend())
            return std::string::npos;
        const char c = s[i];
        if (c == '"')
        {
            const size_t close = StringEnd(v, i + 1, '"');
            i = close < n ? close + 1 : n;
        }
        else if (c == '{' || c == '[')
        {
            if (v.bracketEnd[i])
                i = v.bracketEnd[i] - 1;
            else
                open.push_back(i++);
        }
        else if (c == '}' || c == ']')
        {
            v.bracketEnd[open.back()] = uint32_t(i + 2);
            open.pop_back();
            ++i;
        }
        else
            ++i;
    }
    return v.bracketEnd[at] - 1;
}

// Marks the value that follows the separator ending at `at`: a string's content, a whole object or array,
// or a bare word (a header's value: the rest of the line). A value cut off runs to the end of the view.
void MarkValue(View& v, size_t at, bool wholeLine, bool escapedSpace, Scan& scan)
{
    const std::string& s = v.text;
    const size_t n = s.size();
    at = SkipSpace(s, at, escapedSpace);
    if (at >= n)
        return;
    // A value quoted by escaped quotes (a JSON text inside a string, read as it is logged): it ends at the
    // same run of backslashes and quote.
    size_t slashes = 0;
    while (at + slashes < n && s[at + slashes] == '\\')
        ++slashes;
    if (slashes > 0 && at + slashes < n && (s[at + slashes] == '"' || s[at + slashes] == '\''))
    {
        const char quote = s[at + slashes];
        const size_t begin = at + slashes + 1;
        size_t end = begin;
        while (end < n)
        {
            size_t run = 0;
            while (end + run < n && s[end + run] == '\\')
                ++run;
            // Every byte read counts, the backslashes of a run too.
            if (!scan.Spend(run + 1))
                return scan.MaskToEnd(v, begin);
            if (run == slashes && end + run < n && s[end + run] == quote)
                break;
            end += run > 0 ? run : 1;
        }
        Mark(v, begin, std::min(end, n), scan, true);
        return;
    }
    if (s[at] == '"' || s[at] == '\'')
    {
        const size_t close = StringEnd(v, at + 1, s[at]);
        const size_t end = std::min(close, n);
        // The value as the reader sees it, to be found elsewhere: taken decoded when it is a token's size.
        if (end - at - 1 <= kLongestRepeated * 6 && at + 1 >= v.takeFrom)
        {
            View& decoded = scan.scratch.value;
            decoded.Clear();
            size_t after = 0;
            ReadString(v, at, decoded, after, std::string::npos, false);
            if (!decoded.text.empty())
                TakeValue(decoded, 0, decoded.text.size(), scan);
            v.takeFrom = end;
        }
        Mark(v, at + 1, end, scan, false);
        return;
    }
    if (s[at] == '{' || s[at] == '[')
    {
        // The whole object or array, to its matching bracket.
        const size_t end = BracketEnd(v, at, scan);
        if (end == std::string::npos)
            return scan.MaskToEnd(v, at);
        Mark(v, at, end, scan, false);
        return;
    }
    size_t end = 0;
    if (at >= v.bareStart && at <= v.bareEnd && wholeLine == v.bareWholeLine)
        end = std::max(at, v.bareTrimmed);
    else
    {
        const ByteClass& stops = wholeLine ? kLineEnd : kWordEnd;
        end = at;
        while (end < n && !stops(s[end]))
        {
            if (!scan.Spend())
                return scan.MaskToEnd(v, at);
            ++end;
        }
        v.bareStart = at;
        v.bareEnd = end;
        v.bareWholeLine = wholeLine;
        // Blanks before the line end are the line's, not the value's.
        while (end > at && (s[end - 1] == ' ' || s[end - 1] == '\t'))
            --end;
        v.bareTrimmed = end;
    }
    Mark(v, at, end, scan, true);
}

// The separator after a name ending at `at` (':' or '='), past what the reader skips; npos when none.
size_t Separator(const std::string& s, size_t at, bool escapedSpace)
{
    at = SkipSpace(s, at, escapedSpace);
    return at < s.size() && (s[at] == ':' || s[at] == '=') ? at : std::string::npos;
}

// The view with its percent-escapes decoded ("game%5Fidentifier=" in an address) into out; false when it
// holds none.
bool PercentDecoded(const View& v, View& out)
{
    out.Clear();
    const std::string& s = v.text;
    bool any = false;
    out.text.reserve(s.size());
    out.raw.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        const int high = s[i] == '%' && i + 2 < s.size() ? Zek::HexDigitOfEscape(s[i + 1]) : -1;
        const int low = high >= 0 ? Zek::HexDigitOfEscape(s[i + 2]) : -1;
        if (low >= 0)
        {
            out.text += char(high * 16 + low);
            out.raw.push_back({v.Raw(i).begin, v.Raw(i + 2).end});
            i += 2;
            any = true;
        }
        else
        {
            out.text += s[i];
            out.raw.push_back(v.Raw(i));
        }
    }
    return any;
}

// Whether the text may hold a secret name, at this level or one below: a name itself, or an escape that
// may spell one. A text without any holds none in its strings either.
bool MayHoldSecret(const char* s, size_t n)
{
    for (size_t at = 0; at < n; ++at)
    {
        const char c = s[at];
        if (c == '\\' || c == '%')
            return true;
        if (kNameStart(c))
            for (const SecretName& name : kNames)
            {
                const size_t length = std::strlen(name.name);
                if (n - at >= length && strncasecmp(s + at, name.name, length) == 0)
                    return true;
            }
    }
    return false;
}

void ScanView(View& v, int depth, Scan& scan)
{
    const std::string& s = v.text;
    for (size_t at = 0; at < s.size() && !scan.exhausted; ++at)
    {
        const char c = s[at];
        // A quoted name read as JSON reads it: escapes decoded ("game\u005fidentifier"), any whitespace
        // before the separator. Every quote is tried as the opening one, so a stray quote earlier in the
        // text pairs nothing wrongly.
        if (c == '"' || c == '\'')
        {
            // A secret name begins with its first letter, or with an escape that may spell it.
            if (at + 1 >= s.size() || (!kNameStart(s[at + 1]) && s[at + 1] != '\\'))
                continue;
            View& name = scan.scratch.name;
            name.Clear();
            size_t end = 0;
            if (ReadString(v, at, name, end, kLongestName + 1))
                if (Secret(name.text))
                {
                    const size_t separator = Separator(s, end, false);
                    if (separator != std::string::npos)
                        MarkValue(v, separator + 1, false, false, scan);
                }
            continue;
        }
        // A bare name: a header ("Authorization: Bearer x"), "name=value", an XML attribute, or a quoted
        // name whose opening quote belongs to a string around it; its closing quote may be escaped.
        if (!kNameStart(c) || (at > 0 && IsNameChar(s[at - 1])))
            continue;
        for (const SecretName& n : kNames)
        {
            const size_t length = std::strlen(n.name);
            if (s.size() - at < length || strncasecmp(s.c_str() + at, n.name, length) != 0 ||
                (at + length < s.size() && IsNameChar(s[at + length])))
                continue;
            size_t end = at + length;
            size_t slashes = 0;
            while (end + slashes < s.size() && s[end + slashes] == '\\')
                ++slashes;
            const bool quoted = end + slashes < s.size() && (s[end + slashes] == '"' || s[end + slashes] == '\'');
            if (quoted)
                end += slashes + 1;
            const size_t separator = Separator(s, end, true);
            // Only a header's value runs to the line's end; a quoted name's is a JSON value.
            if (separator != std::string::npos)
                MarkValue(v, separator + 1, n.wholeLine && !quoted, true, scan);
            break;
        }
    }
    if (depth + 1 >= kMaxDepth || scan.exhausted)
        return;

    // The strings of the text, decoded, are read the same way: a JSON text logged inside a string, whose
    // names and values are escaped once more ("{\"gameid\":\"S\"}", "\u0022gameid\u0022").
    for (size_t at = 0; at < s.size() && !scan.exhausted;)
    {
        if (s[at] != '"')
        {
            ++at;
            continue;
        }
        // Only a string long enough for a name and its separator, which may hold a separator (itself or
        // escaped), is worth decoding.
        const size_t close = StringEnd(v, at + 1, '"');
        const size_t end = close < s.size() ? close + 1 : s.size();
        const char* first = s.c_str() + at + 1;
        const char* last = s.c_str() + std::min(close, s.size());
        if (last - first >= kShortestNamed &&
            std::find_if(first, last, [](char c) { return c == ':' || c == '=' || c == '\\'; }) != last)
        {
            View& inner = scan.scratch.levels[depth + 1];
            inner.Clear();
            size_t after = 0;
            inner.text.reserve(size_t(last - first));
            inner.raw.reserve(size_t(last - first));
            ReadString(v, at, inner, after);
            if (inner.text.find_first_of(":=") != std::string::npos &&
                MayHoldSecret(inner.text.data(), inner.text.size()))
                ScanView(inner, depth + 1, scan);
        }
        at = end;
    }
    // And the text with its percent-escapes decoded: a name or separator of an address spelled so.
    if (s.find('%') != std::string::npos && !scan.exhausted)
    {
        View& decoded = scan.scratch.levels[depth + 1];
        if (PercentDecoded(v, decoded) && MayHoldSecret(decoded.text.data(), decoded.text.size()))
            ScanView(decoded, depth + 1, scan);
    }
}

}  // namespace

void LogMask_Secrets(Zek::CStrL& piece)
{
    if (piece.IsEmpty() || !MayHoldSecret(piece.GetBuffer(), size_t(piece.Length())))
        return;
    thread_local Scratch scratch;
    Scan scan(scratch);
    scan.length = size_t(piece.Length());
    scan.budget = scan.length * kWorkPerByte + kWorkBase;
    View& text = scratch.levels[0];
    text.Clear();
    text.text.assign(piece.GetBuffer(), scan.length);
    ScanView(text, 0, scan);

    // The values found under secret names, wherever else they stand: all of them in one more pass.
    for (std::string& value : scan.values)
        if (value.size() > 7 && strncasecmp(value.c_str(), "Bearer ", 7) == 0)
            value.erase(0, 7);
    scan.values.erase(std::remove_if(scan.values.begin(), scan.values.end(),
                                     [](const std::string& value) { return value.size() < kShortestRepeated; }),
                      scan.values.end());
    // A round names one token many times; more values than the registry holds are not looked for
    // elsewhere (each is masked where its name stands).
    std::sort(scan.values.begin(), scan.values.end());
    scan.values.erase(std::unique(scan.values.begin(), scan.values.end()), scan.values.end());
    if (scan.values.size() > kMostRepeated)
        scan.values.resize(kMostRepeated);
    if (!scan.values.empty())
    {
        scratch.repeated.Build(scan.values);
        scratch.repeated.Find(piece.GetBuffer(), scan.length, scan.marks);
    }
    Zek::MaskSpans(piece, scan.marks);
    scratch.Trim();
}
