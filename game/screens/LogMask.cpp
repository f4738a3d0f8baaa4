#include "game/screens/LogMask.h"

#include "engine/core/StrUtils.h"

#include <algorithm>
#include <cctype>
#include <cjson/cJSON.h>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace
{
const char kMask[] = "****";

struct SecretName
{
    const char* name;
    bool wholeLine;  // an unquoted value runs to the end of the line (a header's)
};
const SecretName kNames[] = {{"game_identifier", false}, {"gameid", false}, {"authorization", true}};
const size_t kLongestName = 15;

// Strings inside strings are read this deep (a JSON text logged as a string of a JSON text logged...).
const int kMaxDepth = 4;
// JSON documents tried per piece: a cut text fails at every opening brace up to the cut.
const int kMaxParses = 256;
// A value found by parsing is also masked wherever else it stands in the piece, from this length on
// (shorter ones would mask common words; bearer tokens are far longer).
const size_t kShortestRepeated = 8;

using Span = std::pair<size_t, size_t>;  // [begin, end) of the logged text

// The logged text as read at one level of quoting: every character with the span of the logged text it
// was read from (a character of an escape sequence spans the whole sequence).
struct View
{
    std::string text;
    std::vector<Span> raw;
};

const SecretName* Secret(const std::string& name)
{
    for (const SecretName& n : kNames)
        if (strcasecmp(name.c_str(), n.name) == 0)
            return &n;
    return nullptr;
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int Hex4(const std::string& s, size_t at)
{
    if (at + 4 > s.size())
        return -1;
    int value = 0;
    for (size_t i = at; i < at + 4; ++i)
    {
        const int digit = HexValue(s[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

void AppendUtf8(std::string& out, unsigned code)
{
    char bytes[4];
    out.append(bytes, static_cast<size_t>(Zek::EncodeUtf8(code, bytes)));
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

// Reads the quoted string that opens at `at` with its escapes decoded (JSON's, and any other escaped
// character as itself, as a script reads it), into `out` when given. A name (`limit` given) stops after
// `limit` decoded bytes, and ends at a zero character as the game's JSON reader reads it (the rest up to the
// closing quote is skipped). `end` becomes the position after the closing quote, or the view's end for a
// string cut off; true when the string closed.
bool ReadString(const View& v, size_t at, View* out, size_t& end, size_t limit = std::string::npos)
{
    const std::string& s = v.text;
    const char quote = s[at];
    size_t decoded = 0;
    bool nameEnded = false;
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
        std::string piece(1, c);
        if (c == '\\')
        {
            if (i + 1 >= s.size())
                break;
            const char e = s[i + 1];
            next = i + 2;
            int code = e == 'u' ? Hex4(s, i + 2) : -1;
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
                piece.clear();
                AppendUtf8(piece, unsigned(code));
            }
            else
                piece.assign(1, Unescaped(e));
        }
        if (limit != std::string::npos && (nameEnded || piece[0] == '\0'))
        {
            nameEnded = true;
            i = next;
            continue;
        }
        decoded += piece.size();
        if (out)
            for (char p : piece)
            {
                out->text += p;
                out->raw.emplace_back(v.raw[i].first, v.raw[next - 1].second);
            }
        i = next;
    }
    end = s.size();
    return false;
}

// Skips blanks, tabs and line breaks; with `escaped` also their escapes ("\n" as two characters), which
// stand between a name and its value in a JSON text logged inside a string.
size_t SkipSpace(const std::string& s, size_t at, bool escaped)
{
    for (;;)
    {
        if (at < s.size() && IsSpace(s[at]))
            ++at;
        else if (escaped && at + 1 < s.size() && s[at] == '\\' && std::strchr("nrt", s[at + 1]))
            at += 2;
        else
            return at;
    }
}

// Adds the view's characters [begin, end) as a span of the logged text to mask.
void Mark(const View& v, size_t begin, size_t end, std::vector<Span>& marks)
{
    // "Bearer" stays readable: it tells what kind of value was there.
    if (end - begin > 7 && strncasecmp(v.text.c_str() + begin, "Bearer ", 7) == 0)
        begin += 7;
    if (end > begin)
        marks.emplace_back(v.raw[begin].first, v.raw[end - 1].second);
}

// Marks the value that follows the separator ending at `at`: a string's content, a whole object or array,
// or a bare word (a header's value: the rest of the line). A value cut off runs to the end of the view.
void MarkValue(const View& v, size_t at, bool wholeLine, bool escapedSpace, std::vector<Span>& marks)
{
    const std::string& s = v.text;
    at = SkipSpace(s, at, escapedSpace);
    if (at >= s.size())
        return;
    // A value quoted by escaped quotes (a JSON text inside a string, read as it is logged): it ends at the
    // same run of backslashes and quote.
    size_t slashes = 0;
    while (at + slashes < s.size() && s[at + slashes] == '\\')
        ++slashes;
    if (slashes > 0 && at + slashes < s.size() && (s[at + slashes] == '"' || s[at + slashes] == '\''))
    {
        const char quote = s[at + slashes];
        const size_t begin = at + slashes + 1;
        size_t end = begin;
        while (end < s.size())
        {
            size_t run = 0;
            while (end + run < s.size() && s[end + run] == '\\')
                ++run;
            if (run == slashes && end + run < s.size() && s[end + run] == quote)
                break;
            end += run > 0 ? run : 1;
        }
        Mark(v, begin, std::min(end, s.size()), marks);
        return;
    }
    if (s[at] == '"' || s[at] == '\'')
    {
        size_t end = 0;
        const bool closed = ReadString(v, at, nullptr, end);
        Mark(v, at + 1, closed ? end - 1 : end, marks);
        return;
    }
    if (s[at] == '{' || s[at] == '[')
    {
        // The whole object or array, to its matching bracket.
        int depth = 0;
        size_t end = at;
        while (end < s.size())
        {
            const char c = s[end];
            if (c == '"')
            {
                ReadString(v, end, nullptr, end);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
            {
                ++end;
                break;
            }
            ++end;
        }
        Mark(v, at, end, marks);
        return;
    }
    const char* stops = wholeLine ? "\r\n" : ",;}]) \t\r\n<>&\"'\\";
    size_t end = at;
    while (end < s.size() && !std::strchr(stops, s[end]))
        ++end;
    // Blanks before the line end are the line's, not the value's.
    while (end > at && (s[end - 1] == ' ' || s[end - 1] == '\t'))
        --end;
    Mark(v, at, end, marks);
}

// The separator after a name ending at `at` (':' or '='), past any blanks and line breaks; npos when none.
size_t Separator(const std::string& s, size_t at, bool escapedSpace)
{
    at = SkipSpace(s, at, escapedSpace);
    return at < s.size() && (s[at] == ':' || s[at] == '=') ? at : std::string::npos;
}

void ScanView(const View& v, int depth, std::vector<Span>& marks)
{
    const std::string& s = v.text;
    for (size_t at = 0; at < s.size(); ++at)
    {
        const char c = s[at];
        // A quoted name read as JSON reads it: escapes decoded ("game\u005fidentifier"), any whitespace
        // before the separator. Every quote is tried as the opening one, so a stray quote earlier in the
        // text pairs nothing wrongly.
        if (c == '"' || c == '\'')
        {
            View name;
            size_t end = 0;
            if (ReadString(v, at, &name, end, kLongestName + 1))
                if (Secret(name.text))
                {
                    const size_t separator = Separator(s, end, false);
                    if (separator != std::string::npos)
                        MarkValue(v, separator + 1, false, false, marks);
                }
            continue;
        }
        // A bare name: a header ("Authorization: Bearer x"), "name=value", an XML attribute, or a quoted
        // name whose opening quote belongs to a string around it; its closing quote may be escaped.
        if (!IsNameChar(c) || (at > 0 && IsNameChar(s[at - 1])))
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
                MarkValue(v, separator + 1, n.wholeLine && !quoted, true, marks);
            break;
        }
    }

    // The strings of the text, decoded, are read the same way: a JSON text logged inside a string, whose
    // names and values are escaped once more ("{\"gameid\":\"S\"}", "\u0022gameid\u0022").
    if (depth + 1 >= kMaxDepth)
        return;
    for (size_t at = 0; at < s.size();)
    {
        if (s[at] != '"')
        {
            ++at;
            continue;
        }
        View inner;
        size_t end = 0;
        ReadString(v, at, &inner, end);
        if (inner.text.find_first_of(":=") != std::string::npos)
            ScanView(inner, depth + 1, marks);
        at = end;
    }
}

// The values of the secret members of a parsed JSON document, and of the JSON texts inside its strings.
void CollectSecrets(const cJSON* item, bool secret, int depth, std::vector<std::string>& values)
{
    for (const cJSON* child = item ? item->child : nullptr; child; child = child->next)
    {
        const bool isSecret = secret || (child->string && Secret(child->string));
        if (cJSON_IsString(child) && child->valuestring)
        {
            const char* text = child->valuestring;
            if (isSecret)
            {
                std::string value(text);
                if (strncasecmp(text, "Bearer ", 7) == 0)
                    value.erase(0, 7);
                values.push_back(value);
            }
            else if (depth + 1 < kMaxDepth)
            {
                const char* start = text;
                while (IsSpace(*start))
                    ++start;
                if (*start == '{' || *start == '[')
                {
                    cJSON* inner = cJSON_Parse(start);
                    CollectSecrets(inner, false, depth + 1, values);
                    cJSON_Delete(inner);
                }
            }
        }
        else if (cJSON_IsNumber(child) && isSecret)
        {
            char* printed = cJSON_PrintUnformatted(child);
            if (printed)
                values.push_back(printed);
            cJSON_free(printed);
        }
        else
            CollectSecrets(child, isSecret, depth, values);
    }
}

// Marks every place of the text where a value stands as it is, or as JSON writes it.
void MarkRepeated(const std::string& text, const std::string& value, std::vector<Span>& marks)
{
    if (value.size() < kShortestRepeated)
        return;
    std::vector<std::string> spellings{value};
    cJSON* asJson = cJSON_CreateString(value.c_str());
    if (char* printed = asJson ? cJSON_PrintUnformatted(asJson) : nullptr)
    {
        const std::string quoted(printed);
        if (quoted.size() > 2 && quoted.compare(1, quoted.size() - 2, value) != 0)
            spellings.push_back(quoted.substr(1, quoted.size() - 2));
        cJSON_free(printed);
    }
    cJSON_Delete(asJson);
    for (const std::string& spelling : spellings)
        for (size_t at = text.find(spelling); at != std::string::npos; at = text.find(spelling, at + 1))
            marks.emplace_back(at, at + spelling.size());
}

// Every JSON document of the text (a whole one, or the whole objects inside a text cut off), parsed as
// JSON means it: its secret members found by their decoded names, their values masked wherever they stand.
void ParseDocuments(const std::string& text, std::vector<Span>& marks)
{
    std::vector<std::string> values;
    int parses = 0;
    for (size_t at = text.find_first_of("{["); at != std::string::npos && parses < kMaxParses;
         at = text.find_first_of("{[", at + 1))
    {
        ++parses;
        const char* end = nullptr;
        cJSON* document = cJSON_ParseWithLengthOpts(text.c_str() + at, text.size() - at, &end, 0);
        if (!document)
            continue;
        CollectSecrets(document, false, 0, values);
        cJSON_Delete(document);
        if (end && end > text.c_str() + at)
            at = size_t(end - text.c_str()) - 1;
    }
    // One token is often named many times (every player of a round played with one login).
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    for (const std::string& value : values)
        MarkRepeated(text, value, marks);
}

bool MayHoldSecret(const char* text)
{
    // A name may be spelled with escapes of any of its letters.
    if (std::strchr(text, '\\'))
        return true;
    for (const SecretName& n : kNames)
        if (strcasestr(text, n.name))
            return true;
    return false;
}
}  // namespace

void LogMask_Secrets(Zek::CStrL& piece)
{
    if (!MayHoldSecret(piece.GetBuffer()))
        return;
    View text;
    text.text.assign(piece.GetBuffer(), size_t(piece.Length()));
    text.raw.reserve(text.text.size());
    for (size_t i = 0; i < text.text.size(); ++i)
        text.raw.emplace_back(i, i + 1);

    std::vector<Span> marks;
    ScanView(text, 0, marks);
    ParseDocuments(text.text, marks);
    if (marks.empty())
        return;

    // Overlapping and touching spans become one mask.
    std::sort(marks.begin(), marks.end());
    std::vector<Span> merged;
    for (const Span& m : marks)
    {
        if (!merged.empty() && m.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, m.second);
        else
            merged.push_back(m);
    }
    std::string out;
    out.reserve(text.text.size());
    size_t at = 0;
    for (const Span& m : merged)
    {
        out.append(text.text, at, m.first - at);
        out += kMask;
        at = m.second;
    }
    out.append(text.text, at, std::string::npos);
    piece.Assign(out.c_str(), int(out.size()));
}
