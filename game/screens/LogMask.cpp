#include "game/screens/LogMask.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
const char kMask[] = "****";

struct SecretName
{
    const char* name;
    bool wholeLine;  // an unquoted value runs to the end of the line (a header's)
};
const SecretName kNames[] = {{"game_identifier", false}, {"gameid", false}, {"authorization", true}};

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

bool MatchesAt(const std::string& text, size_t at, const char* name, size_t length)
{
    if (at + length > text.size() || (at > 0 && IsNameChar(text[at - 1])))
        return false;
    if (at + length < text.size() && IsNameChar(text[at + length]))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != name[i])
            return false;
    return true;
}

void SkipBlanks(const std::string& text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
}

// Masks the value after the name that ends at `at`; returns where the scan goes on.
size_t MaskValue(std::string& text, size_t at, bool wholeLine)
{
    // The name's closing quote, escaped or not, then the separator.
    if (at < text.size() && text[at] == '\\')
        ++at;
    if (at < text.size() && (text[at] == '"' || text[at] == '\''))
        ++at;
    SkipBlanks(text, at);
    if (at >= text.size() || (text[at] != ':' && text[at] != '='))
        return at;
    ++at;
    SkipBlanks(text, at);
    bool escaped = false;
    if (at + 1 < text.size() && text[at] == '\\' && (text[at + 1] == '"' || text[at + 1] == '\''))
    {
        escaped = true;
        ++at;
    }
    size_t start = at, end = at;
    if (at < text.size() && (text[at] == '"' || text[at] == '\''))
    {
        const char quote = text[at];
        start = end = at + 1;
        while (end < text.size())
        {
            if (escaped ? (text[end] == '\\' && end + 1 < text.size() && text[end + 1] == quote) : text[end] == quote)
                break;
            // Inside a plain string an escape takes the next character with it; a cut text ends the value.
            end += !escaped && text[end] == '\\' ? 2 : 1;
        }
        if (end > text.size())
            end = text.size();
    }
    else
    {
        const char* stops = wholeLine ? "\r\n" : ",;}]) \t\r\n<>&\"'\\";
        while (end < text.size() && !std::strchr(stops, text[end]))
            ++end;
        // Blanks before the line end are the line's, not the value's.
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
            --end;
    }
    // "Bearer" stays readable: it tells what kind of value was there.
    if (end - start > 7 && strncasecmp(text.c_str() + start, "Bearer ", 7) == 0)
        start += 7;
    if (end > start)
        text.replace(start, end - start, kMask);
    return start + sizeof(kMask) - 1;
}
}  // namespace

void LogMask_Secrets(Zek::CStrL& piece)
{
    const char* raw = piece.GetBuffer();
    bool any = false;
    for (const SecretName& n : kNames)
        any = any || strcasestr(raw, n.name) != nullptr;
    if (!any)
        return;
    std::string text(raw, size_t(piece.Length()));
    for (size_t at = 0; at < text.size(); ++at)
        for (const SecretName& n : kNames)
        {
            const size_t length = std::strlen(n.name);
            if (!MatchesAt(text, at, n.name, length))
                continue;
            at = MaskValue(text, at + length, n.wholeLine);
            if (at > 0)
                --at;  // the loop's step
            break;
        }
    piece.Assign(text.c_str(), int(text.size()));
}
