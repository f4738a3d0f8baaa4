#include "game/golf/play/WebGui.h"

#include <cstdio>

namespace
{
CWebGuiSilent gSilentWebGui;
}

CWebGui* gWebGui = &gSilentWebGui;

void WebGui_Set(CWebGui* web)
{
    gWebGui = web ? web : &gSilentWebGui;
}

Zek::CStr WebGui_JsString(const char* text)
{
    Zek::CStr out("\"");
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (; *p; ++p)
    {
        const unsigned char c = *p;
        if (c == '"' || c == '\\')
        {
            out.AppendChar('\\');
            out.AppendChar(char(c));
        }
        else if (c == '\n')
            out.Append("\\n");
        else if (c == '\r')
            out.Append("\\r");
        else if (c == '\t')
            out.Append("\\t");
        else if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '\'')
        {
            // '<' and '>' keep "</script>" out of a page; the quote keeps old single-quoted templates closed.
            char hex[8];
            snprintf(hex, sizeof(hex), "\\u%04x", c);
            out.Append(hex);
        }
        else if (c == 0xe2 && p[1] == 0x80 && (p[2] == 0xa8 || p[2] == 0xa9))
        {
            // U+2028 and U+2029 end a line inside a JavaScript string literal.
            out.Append(p[2] == 0xa8 ? "\\u2028" : "\\u2029");
            p += 2;
        }
        else
            out.AppendChar(char(c));
    }
    out.AppendChar('"');
    return out;
}
