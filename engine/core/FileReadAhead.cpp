#include "engine/core/FileReadAhead.h"

#include "engine/core/CourseNames.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Zek
{

namespace
{
// The set that serves the thread, if any.
thread_local const CReadAhead* tServing = nullptr;

// Whether what was read for the name by `readBy` is the file the calling thread's own reader would find: a
// name a course gives is looked for the course's way (inside it, a link leading out refused), a name the game
// gives its own way, and bytes found one way never answer the other. The game's own content is the same file
// whoever names it.
bool SameRoad(const CStrL& readBy, const char* name)
{
    const CourseNamer& reader = CourseNamer_Current();
    if (reader.folder == readBy)
        return true;
    if (!readBy.IsEmpty() || !reader.IsCourse())
        return false;
    const CourseNameRoute route = CourseName_Route(name, reader.folder.GetBuffer());
    return route.place == COURSENAME_GAME_CONTENT && route.path == NormalizedPath(name);
}
}  // namespace

void CReadAhead::Add(const char* name, const ReadCap& cap)
{
    if (!name || !*name)
        return;
    for (const std::unique_ptr<Entry>& entry : mEntries)
        if (entry->name == name && entry->capBytes == cap.maxBytes)
            return;
    auto entry = std::make_unique<Entry>();
    entry->name = name;
    entry->capBytes = cap.maxBytes;
    entry->kindName = cap.kind;
    mEntries.push_back(std::move(entry));
}

void CReadAhead::Read()
{
    for (const std::unique_ptr<Entry>& entry : mEntries)
    {
        if (entry->read)
            continue;
        entry->read = true;
        entry->readBy = CourseNamer_Current().folder;
        char* buffer = nullptr;
        entry->result = CFile::ReadAll(entry->name.GetBuffer(), &buffer, FILE_STORAGE_MALLOC,
                                       ReadCap(entry->kindName, entry->capBytes));
        if (entry->result > 0 && buffer)
            entry->bytes.assign(buffer, static_cast<size_t>(entry->result));
        std::free(buffer);
    }
}

const CReadAhead::Entry* CReadAhead::FindEntry(const char* name) const
{
    if (!name)
        return nullptr;
    for (const std::unique_ptr<Entry>& entry : mEntries)
        if (entry->read && entry->name == name)
            return entry.get();
    return nullptr;
}

const std::string* CReadAhead::Find(const char* name) const
{
    const Entry* entry = FindEntry(name);
    return entry && entry->result >= 0 ? &entry->bytes : nullptr;
}

CReadAhead::Serving::Serving(const CReadAhead* set) : mPrevious(tServing)
{
    tServing = set;
}

CReadAhead::Serving::~Serving()
{
    tServing = mPrevious;
}

void CReadAhead::ServeThisThread(const CReadAhead* set)
{
    tServing = set;
}

bool CReadAhead::Serve(const char* name, char** out, int storage, const ReadCap& cap, int& result)
{
    if (!tServing)
        return false;
    const Entry* entry = tServing->FindEntry(name);
    if (!entry || entry->capBytes != cap.maxBytes || !SameRoad(entry->readBy, name))
        return false;
    if (entry->result < 0)
    {
        result = entry->result;
        return true;
    }
    const size_t size = entry->bytes.size();
    char* buffer = storage == FILE_STORAGE_MALLOC ? static_cast<char*>(std::malloc(size + 1))
                                                  : new (std::nothrow) char[size + 1];
    if (!buffer)
    {
        gLog.Warning("No memory to read '%s' (%zu bytes)", name, size);
        result = READALL_BAD_CALL;
        return true;
    }
    std::memcpy(buffer, entry->bytes.data(), size);
    buffer[size] = 0;
    *out = buffer;
    result = static_cast<int>(size);
    return true;
}

}  // namespace Zek
