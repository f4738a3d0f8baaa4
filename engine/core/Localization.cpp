/*
 * Keeps one shared table from tag to translation, which loading adds to and expansion reads, so a
 * key is found only once a file holding its tag is loaded. Loading also sets the writing direction
 * and raises the version callers can compare. Quoting and expansion work as a pair: one wraps text
 * in the two mark bytes, the other copies what lies between them unread.
 */
#include "engine/core/Localization.h"

#include "engine/core/Log.h"
#include "engine/core/Xml.h"

#include <cstring>

Zek::THashMap<Zek::CStr, Zek::CStr> gLocalization;
bool gLocalizationRtl = false;
uint16_t gLocalizationFileCount = 0;
uint16_t gLocalizationVersion = 0;

bool Localization_Load(const char* path)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.LoadFile(path);
    if (!root)
        return false;

    const bool rtl = root->GetAttributeBool("RTL", false);
    if (gLocalizationFileCount > 0 && rtl != gLocalizationRtl)
        gLog.Warning("Two or more localization files uses different RTL settings");
    // Set before the entries are read, so a load that returns false over a repeated tag still
    // takes effect here.
    gLocalizationRtl = rtl;
    ++gLocalizationFileCount;
    ++gLocalizationVersion;

    const int count = root->CountElements();
    gLocalization.Reserve(gLocalization.Count() + count);
    bool complete = true;
    for (int i = 0; i < count; ++i)
    {
        Zek::CXmlNode* entry = root->GetElement(i);
        Zek::CXmlNode* text = entry ? entry->GetFirstChild() : nullptr;
        // An entry without leading text is skipped silently and leaves the result true.
        if (!text || text->GetKind() != Zek::XML_TEXT)
            continue;
        // A repeated tag keeps the first translation; the rest of the file still counts.
        if (!gLocalization.InsertUnique(entry->GetName(), Zek::CStr(text->GetName())))
        {
            gLog.Warning("Tried to add an already existing localization tag '%s' from file '%s'", entry->GetName(),
                         path);
            complete = false;
        }
    }
    return complete;
}

Zek::CStrL Localization_Expand(const char* text)
{
    Zek::CStrL out;
    if (!text)
        return out;
    Zek::CStr tag;
    const char* p = text;
    while (*p)
    {
        if (p[0] == kLiteralBegin)
        {
            const char* run = ++p;
            while (*p && *p != kLiteralEnd)
                ++p;
            out.Append(run, static_cast<int>(p - run));
            // An unclosed run reaches the end of the text, where there is no mark to step over.
            if (*p)
                ++p;
            continue;
        }
        if (p[0] == '$' && p[1] == '$')
        {
            const char* start = p + 2;
            const char* end = start;
            // Only a space ends a tag: "$$OK, go" looks up "OK,", and the space stays in the
            // output.
            while (*end && *end != ' ')
                ++end;
            tag.Assign(start, static_cast<int>(end - start));
            if (const auto* entry = gLocalization.Find(tag))
                out.Append(entry->value);
            p = end;
            continue;
        }
        const char* run = p;
        // A lone "$" is copied as ordinary text.
        while (*p && !(p[0] == '$' && p[1] == '$') && *p != kLiteralBegin)
            ++p;
        out.Append(run, static_cast<int>(p - run));
    }
    return out;
}

Zek::CStr Localization_Literal(const char* text)
{
    const char* in = text ? text : "";
    // A text with a byte the expander reads (a key's "$", a mark) is quoted; the marks in it, which nobody
    // types, are left out.
    if (!std::strpbrk(in, "$\x02\x03"))
        return Zek::CStr(in);
    Zek::CStr out;
    out.AppendChar(kLiteralBegin);
    // An end mark kept here would close the run early and expose a following "$$" as a key.
    for (const char* p = in; *p; ++p)
        if (*p != kLiteralBegin && *p != kLiteralEnd)
            out.AppendChar(*p);
    out.AppendChar(kLiteralEnd);
    return out;
}

bool Localization_IsRightToLeft()
{
    return gLocalizationRtl;
}

uint16_t Localization_GetVersion()
{
    return gLocalizationVersion;
}
