#include "game/golf/play/TopList.h"

#include "game/golf/play/PlayerRoster.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A name from a setup text may become part of a path only while it stays inside the user folder.
bool IsSafeRelativeName(const char* text)
{
    if (!text || !*text)
        return false;
    if (text[0] == '/' || text[0] == '\\')
        return false;
    if (std::strchr(text, ':'))  // "C:..." and other drive or device forms
        return false;
    const char* part = text;
    while (true)
    {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        const int length = static_cast<int>(end - part);
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        if (!*end)
            return true;
        part = end + 1;
    }
}

// The longest part of a list's name kept as it is: a file name holds 255 bytes, and today's list adds
// "today.xml" to the last part.
constexpr size_t kMaxNamePart = 255 - 9;

// A safe relative name whose every part fits a file name.
bool FitsAsListName(const char* text)
{
    if (!IsSafeRelativeName(text))
        return false;
    size_t part = 0;
    for (const char* c = text; *c; ++c)
    {
        part = (*c == '/' || *c == '\\') ? 0 : part + 1;
        if (part > kMaxNamePart)
            return false;
    }
    return true;
}

// The name with its empty and "." parts left out, each separator kept as it was spelt: the spellings of one
// path give one name. A leading separator stays (a whole path), and ".." stays for the checks to refuse.
std::string WithoutEmptyParts(const char* name)
{
    std::string kept;
    const char* part = name;
    if (*part == '/' || *part == '\\')
        kept += *part++;
    while (*part)
    {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        const size_t length = static_cast<size_t>(end - part);
        if (length > 0 && !(length == 1 && part[0] == '.'))
        {
            if (!kept.empty() && kept.back() != '/' && kept.back() != '\\')
                kept += *(part - 1);  // the separator before this part
            kept.append(part, length);
        }
        part = *end ? end + 1 : end;
    }
    return kept;
}

// The folder the digest names are kept in: a name given from outside never reaches into it as it is, where it
// could stand for another course's list.
const char kByPath[] = "by_path";

bool LiesInByPath(const char* name)
{
    // In any case: a file system may not tell the cases apart.
    size_t at = 0;
    for (; kByPath[at]; ++at)
        if (std::tolower(static_cast<unsigned char>(name[at])) != kByPath[at])
            return false;
    return name[at] == '/' || name[at] == '\\';
}

// A relative name kept as it is: a safe one whose every part fits a file name, outside the digest names' folder.
bool KeptAsIs(const char* name)
{
    return FitsAsListName(name) && !LiesInByPath(name);
}

// The rest of the path after the folder (which ends in '/'), or null when the path does not lie in it.
const char* RestInside(const char* path, const Zek::CStrL& folder)
{
    const size_t length = static_cast<size_t>(folder.Length());
    if (length < 2 || std::strncmp(path, folder.GetBuffer(), length) != 0)
        return nullptr;
    return path + length;
}

// FNV-1a, 64 bits: the same text gives the same digest in every build, so a list is found again.
uint64_t Digest(const char* text)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        hash = (hash ^ *c) * 0x100000001b3ULL;
    return hash;
}

// The name a list is kept under for a name that is no safe relative one: its last two parts for a reader of
// the folder (at most 64 bytes of their end, where the hole number is, in letters, digits, '.', '-' and '_')
// and a digest of what tells the course apart: the path inside the common application-data folder when it
// lies there (a moved folder keeps its courses' lists), else the whole name.
Zek::CStrL DigestName(const char* name)
{
    const Zek::CStrL common = Platform_GetCommonDataFolder();
    Zek::CStrL told;
    if (const char* rest = RestInside(name, common))
    {
        told = "common:";
        told += rest;
    }
    else
    {
        told = "path:";
        told += name;
    }

    const char* start = name + std::strlen(name);
    for (int separators = 0; start > name; --start)
        if ((start[-1] == '/' || start[-1] == '\\') && ++separators == 2)
            break;
    std::string tail(start);
    constexpr size_t kMaxTail = 64;
    if (tail.size() > kMaxTail)
        tail.erase(0, tail.size() - kMaxTail);
    for (char& c : tail)
    {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!plain)
            c = '_';
    }
    if (!tail.empty() && tail[0] == '.')
        tail[0] = '_';

    char digest[24];
    std::snprintf(digest, sizeof(digest), "-%016llx", static_cast<unsigned long long>(Digest(told.GetBuffer())));
    Zek::CStrL kept("by_path/");
    kept += tail.c_str();
    kept += digest;
    return kept;
}

bool Beats(const TopList& list, float result, float entry)
{
    return list.longDrive ? result > entry : result < entry;
}
}  // namespace

Zek::CStr TopList_TodayStamp()
{
    return GetTimeStamp(TIMESTAMP_NO_TIME);
}

Zek::CStrL TopList_KeptName(const char* name)
{
    if (!name || !*name)
        return Zek::CStrL();
    // However the path is spelt ("a//b", "a/./b"), one course has one list.
    const std::string plain = WithoutEmptyParts(name);
    if (plain.empty())
    {
        gLog.Warning("Top list name \"%s\" names no course", name);
        return Zek::CStrL();
    }
    // The lists players already have: a course of the working folder's "courses/".
    if (KeptAsIs(plain.c_str()))
        return Zek::CStrL(plain.c_str());
    // A course of the working folder named by its whole path finds the same list; one of the common folder
    // (installed, downloaded) keeps its digest name wherever the two folders lie.
    const char* rest = RestInside(plain.c_str(), Zek::MakeFolderPath(GetCurrentFolder().GetBuffer()));
    if (rest && KeptAsIs(rest) && !RestInside(plain.c_str(), Platform_GetCommonDataFolder()))
        return Zek::CStrL(rest);
    return DigestName(plain.c_str());
}

bool TopList_BuildPath(const char* folder, const char* name, bool today, Zek::CStrL& path)
{
    path.Clear();
    const Zek::CStrL kept = TopList_KeptName(name);
    if (!IsSafeRelativeName(folder) || kept.IsEmpty())
    {
        gLog.Warning("Top list \"%s\" in \"%s\" refused: names must stay inside the user folder", name ? name : "",
                     folder ? folder : "");
        return false;
    }
    path = Zek::WritePath(folder);
    path += "/";
    path += kept;
    if (today)
        path += "today";
    path += ".xml";
    return true;
}

bool TopList_Load(TopList& list, bool today, const char* todayStamp)
{
    list.entries.Clear();
    if (list.path.IsEmpty())
        return false;
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(list.path.GetBuffer(), Zek::FILE_KIND_TOP_LIST);
    if (!root)
        return false;
    for (const Zek::CXmlNode* child = root->GetFirstChild(); child; child = child->GetNext())
    {
        if (child->GetKind() != Zek::XML_ELEMENT)
            continue;
        const char* date = child->GetAttribute("date", "");
        if (today && std::strcmp(date, todayStamp ? todayStamp : "") != 0)
            continue;
        const float distance = child->GetAttributeFloat("distance", 0.0f);
        // The list holds its best entries only, whatever the file holds: an entry goes before the first it
        // beats (after those it ties with, so a list written in order reads back in its order).
        int at = list.entries.Count();
        for (int i = 0; i < list.entries.Count(); ++i)
        {
            if (Beats(list, distance, list.entries[i].distance))
            {
                at = i;
                break;
            }
        }
        if (at >= kTopListMaxEntries)
            continue;
        TopListEntry entry;
        entry.name = Player_BoundName(child->GetAttribute("name", ""));
        entry.distance = distance;
        entry.date = date;
        list.entries.InsertAt(at, entry);
        if (list.entries.Count() > kTopListMaxEntries)
            list.entries.RemoveAtShift(list.entries.Count() - 1);
    }
    return true;
}

bool TopList_Qualifies(const TopList& list, float result)
{
    const int n = list.entries.Count();
    return n < kTopListMaxEntries || Beats(list, result, list.entries[kTopListMaxEntries - 1].distance);
}

bool TopList_Insert(TopList& list, const char* name, float result, const char* todayStamp)
{
    if (!name || !*name || !TopList_Qualifies(list, result))
        return false;
    TopListEntry entry;
    entry.name = Player_BoundName(name);
    entry.distance = result;
    entry.date = todayStamp;
    int at = list.entries.Count();
    for (int i = 0; i < list.entries.Count(); ++i)
    {
        if (Beats(list, result, list.entries[i].distance))
        {
            at = i;
            break;
        }
    }
    list.entries.InsertAt(at, entry);
    while (list.entries.Count() > kTopListMaxEntries)
        list.entries.RemoveAtShift(list.entries.Count() - 1);
    return true;
}

Zek::CXmlNode* TopList_ToXml(const TopList& list, Zek::CXmlDocument& doc)
{
    doc.Clear();
    Zek::CXmlNode* root = doc.NewElement("toplist");
    doc.SetRoot(root);
    for (int i = 0; i < list.entries.Count(); ++i)
    {
        const TopListEntry& entry = list.entries[i];
        char name[16];
        std::snprintf(name, sizeof(name), "p%d", i);
        Zek::CXmlNode* p = root->AddElement(name);
        p->AddAttribute("name", entry.name.GetBuffer());
        Zek::CStr distance;
        distance.AppendFloat(entry.distance);
        p->AddAttribute("distance", distance.GetBuffer());
        p->AddAttribute("date", entry.date.GetBuffer());
    }
    return root;
}

bool TopList_Save(const TopList& list)
{
    if (list.path.IsEmpty())
        return false;
    Zek::CXmlDocument doc;
    TopList_ToXml(list, doc);
    Zek::CStrL text;
    doc.ToString(text);
    CreateFolders(list.path.GetBuffer());
    return Zek::SaveFile(list.path.GetBuffer(), text.GetBuffer(), text.Length(), Zek::SAVE_DURABLE);
}

bool TopList_Merge(TopList& list, const char* name, float result, bool replace, bool today, const char* todayStamp)
{
    if (list.path.IsEmpty())
        return false;
    const char* path = list.path.GetBuffer();
    Zek::CSaveLock lock(path);
    TopList onDisc;
    onDisc.path = list.path;
    onDisc.longDrive = list.longDrive;
    const PathKind kind = Platform_GetPathKind(path);
    if (kind != PATH_NONE && !(kind == PATH_FILE && TopList_Load(onDisc, today, todayStamp)))
    {
        // What cannot be read may still be what players stored: it goes out of the way, never under the new list.
        const Zek::CStrL aside = Zek::SetAsideFile(path);
        if (aside.IsEmpty())
        {
            gLog.Warning("Top list '%s' cannot be read and could not be kept aside: the result is not saved", path);
            return false;
        }
        gLog.Warning("Top list '%s' cannot be read: kept as '%s'", path, aside.GetBuffer());
        onDisc.entries.Clear();
    }
    if (replace)
        onDisc.entries = list.entries;
    else if (!TopList_Insert(onDisc, name, result, todayStamp))
    {
        // The entry does not enter the list as it stands now: the file stays as it is.
        list.entries = onDisc.entries;
        return true;
    }
    list.entries = onDisc.entries;
    return TopList_Save(onDisc);
}

int TopList_GetRank(const TopList& list, float result, float& rankValue, float& lastValue)
{
    const int n = list.entries.Count();
    if (n == 0)
        return 0;
    lastValue = list.entries[n - 1].distance;
    rankValue = -1.0f;
    for (int i = 0; i < n; ++i)
    {
        if (list.entries[i].distance > result)
        {
            rankValue = list.entries[i].distance;
            return i + 1;
        }
    }
    return n < kTopListMaxEntries ? n + 1 : -1;
}

Zek::CStrL TopList_PercentEncode(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    Zek::CStrL out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p)
    {
        const unsigned char c = *p;
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain)
            out.AppendChar(static_cast<char>(c));
        else
        {
            out.AppendChar('%');
            out.AppendChar(kHex[c >> 4]);
            out.AppendChar(kHex[c & 15]);
        }
    }
    return out;
}

Zek::CStrL TopList_BuildResultLine(int gameMode, int hole, int tee, const char* course, const char* player, int rank,
                                   float result)
{
    Zek::CStrL line("RESULT GolfKem1|");
    if (gameMode == 1)
        line += "GOLF_CTP|";
    else if (gameMode == 2)
        line += "GOLF_LD|";
    else if (gameMode == 4)
        line += "GOLF_ARCADE|";
    line.AppendInt(hole);
    line += "|";
    line.AppendInt(tee);
    line += "|";
    line += TopList_PercentEncode(course);
    line += "|";
    line += TopList_PercentEncode(player);
    if (rank > 0)
    {
        char value[48];
        std::snprintf(value, sizeof(value), "%.2f m", result);
        line += ":";
        line += TopList_PercentEncode(value);
        line += ":";
        line.AppendInt(rank);
    }
    return line;
}
