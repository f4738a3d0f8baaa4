#include "engine/core/CourseNames.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "engine/core/CourseBudget.h"
#include "engine/core/Log.h"

namespace Zek
{

namespace
{

thread_local CourseNamer tNamer;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool EqualNoCaseN(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The name up to its first ".." part (the whole name when it has none).
CStrL BeforeFirstClimb(const char* name)
{
    for (const char* part = name; *part;)
    {
        const char* end = part;
        while (*end && !IsSeparator(*end))
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
        {
            CStrL before;
            before.Assign(name, static_cast<int>(part - name));
            return before;
        }
        part = *end ? end + 1 : end;
    }
    return CStrL(name);
}

}  // namespace

namespace
{
std::atomic<int64_t> gToldOut{0};
}  // namespace

void CourseNames_TellLeadsOut(const char* name)
{
    if (gToldOut.fetch_add(1) >= kCourseNamesToldOut)
        return;
    // The name is the course's text: told as it is spelt, but never as more than one line of the log.
    const CStrL told = LogQuote(name, 512);
    gLog.Warning("\"%s\" named by the course leads out of the course and the game's content folders; it is not read",
                 told.GetBuffer());
}

void CourseNames_TellUntold()
{
    const int64_t untold = gToldOut.exchange(0) - kCourseNamesToldOut;
    if (untold > 0)
        gLog.Warning("%lld more names named by the course lead out of the course and the game's content folders; "
                     "they are not read",
                     static_cast<long long>(untold));
}

const CourseNamer& CourseNamer_Current()
{
    return tNamer;
}

CourseNaming::CourseNaming(const CourseNamer& namer) : mPrevious(tNamer)
{
    tNamer = namer;
}

CourseNaming::~CourseNaming()
{
    const bool forACourse = tNamer.IsCourse();
    tNamer = mPrevious;
    // What the thread's work for the course said again and again is told with its count as the work ends; so are
    // the names it gave that lead out, when no course is open to tell them as it goes (the menu's reading).
    if (forACourse && !tNamer.IsCourse())
    {
        gLog.TellRepeatsOfCourseWork();
        if (!CourseBudget_IsOpen())
            CourseNames_TellUntold();
    }
}

CStrL NormalizedPath(const char* path, bool* climbs)
{
    if (climbs)
        *climbs = false;
    CStrL out;
    if (!path)
        return out;
    std::vector<std::pair<const char*, int>> parts;
    for (const char* part = path; *part;)
    {
        const char* end = part;
        while (*end && !IsSeparator(*end))
            ++end;
        const int length = static_cast<int>(end - part);
        if (length == 2 && part[0] == '.' && part[1] == '.')
        {
            if (parts.empty())
            {
                if (climbs)
                    *climbs = true;
            }
            else
                parts.pop_back();
        }
        else if (length > 0 && !(length == 1 && part[0] == '.'))
            parts.emplace_back(part, length);
        part = *end ? end + 1 : end;
    }
    if (IsSeparator(path[0]))
        out.AppendChar('/');
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
            out.AppendChar('/');
        out.Append(parts[i].first, parts[i].second);
    }
    return out;
}

bool PathIsUnder(const CStrL& path, const CStrL& folder, CStrL* rest)
{
    const size_t n = static_cast<size_t>(folder.Length());
    if (n == 0 || static_cast<size_t>(path.Length()) < n)
        return false;
    const char* p = path.GetBuffer();
    if (!EqualNoCaseN(p, folder.GetBuffer(), n))
        return false;
    // The root folder "/" ends in its separator; any other folder is followed by one, or by nothing.
    const bool root = n == 1 && folder[0] == '/';
    if (!root && p[n] != '\0' && p[n] != '/')
        return false;
    if (rest)
        *rest = p + n + (!root && p[n] == '/' ? 1 : 0);
    return true;
}

CStrL CourseArchiveOf(const char* courseFolder)
{
    CStrL archive;
    if (!courseFolder)
        return archive;
    const char* last = nullptr;
    for (const char* p = std::strstr(courseFolder, ".qpk/"); p; p = std::strstr(p + 1, ".qpk/"))
        last = p;
    if (last)
        archive.Assign(courseFolder, static_cast<int>(last - courseFolder) + 4);
    return archive;
}

bool IsGameContentPath(const char* path)
{
    if (!path || IsSeparator(path[0]))
        return false;
    size_t first = 0;
    while (path[first] && !IsSeparator(path[first]))
        ++first;
    if (first == 7)
        return EqualNoCaseN(path, "content", 7);
    return first > 8 && EqualNoCaseN(path, "content_", 8);
}

CourseNameRoute CourseName_Route(const char* name, const char* courseFolder)
{
    CourseNameRoute route;
    if (!name || !courseFolder || !courseFolder[0])
        return route;
    bool climbs = false;
    const CStrL path = NormalizedPath(name, &climbs);
    const CStrL course = NormalizedPath(courseFolder);
    if (climbs)
        return route;
    if (PathIsUnder(path, course, &route.path))
    {
        route.place = COURSENAME_IN_COURSE;
        return route;
    }
    // Absolute, a drive or a scheme ("C:", "file:"), outside the course.
    if (path[0] == '/' || std::strchr(path.GetBuffer(), ':'))
        return route;
    // Built from the course's folder, then climbing out of it ("courses/c/models/../../other/x.bin").
    if (PathIsUnder(NormalizedPath(BeforeFirstClimb(name).GetBuffer()), course))
        return route;
    if (IsGameContentPath(path.GetBuffer()))
    {
        route.place = COURSENAME_GAME_CONTENT;
        route.path = path;
        return route;
    }
    // A course written where its editor kept it ("courses/<its folder there>/..."): the rest is the course's.
    route.place = COURSENAME_IN_COURSE;
    route.path = path;
    if (path.Length() > 8 && EqualNoCaseN(path.GetBuffer(), "courses/", 8))
    {
        const char* rest = std::strchr(path.GetBuffer() + 8, '/');
        if (rest && rest[1])
            route.path = CStrL(rest + 1);
    }
    return route;
}

}  // namespace Zek
