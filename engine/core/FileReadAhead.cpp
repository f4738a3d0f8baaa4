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
// The thread's own set, and its innermost Serving scope (each names the one around it).
thread_local const CReadAhead* tServing = nullptr;
thread_local const CReadAhead::Serving* tScope = nullptr;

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

CReadAhead::Serving::Serving(const CReadAhead* set) : mSet(set), mOuter(tScope)
{
    tScope = this;
}

CReadAhead::Serving::~Serving()
{
    tScope = mOuter;
}

void CReadAhead::ServeThisThread(const CReadAhead* set)
{
    tServing = set;
}

const CReadAhead::Entry* CReadAhead::ServedEntry(const char* name, const ReadCap& cap) const
{
    const Entry* entry = FindEntry(name);
    if (!entry || entry->capBytes != cap.maxBytes || !SameRoad(entry->readBy, name))
        return nullptr;
    return entry;
}

bool CReadAhead::Serve(const char* name, char** out, int storage, const ReadCap& cap, int& result)
{
    // The innermost set that holds the name read the reader's way answers; the next ones are asked after it.
    const Entry* entry = nullptr;
    for (const Serving* scope = tScope; scope && !entry; scope = scope->mOuter)
        if (scope->mSet)
            entry = scope->mSet->ServedEntry(name, cap);
    if (!entry && tServing)
        entry = tServing->ServedEntry(name, cap);
    if (!entry)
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
