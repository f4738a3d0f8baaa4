#include "engine/core/File.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace Zek
{

CStrL gReadRoot;
CStrL gWriteRoot;
TSmallArray<SearchPath, 8> gSearchPaths;
std::shared_mutex gSearchPathsLock;

namespace
{

CStrL SearchPathText(const char* path)
{
    CStrL joined(gReadRoot);
    joined.Append(path);
    return MakeFolderPath(joined.GetBuffer());
}

int FindSearchPath(const CStrL& text)
{
    for (int i = 0; i < gSearchPaths.Count(); ++i)
        if (gSearchPaths[i].path == text)
            return i;
    return -1;
}

}  // namespace

void SetDataPaths(const char* readRoot, const char* writeRoot)
{
    gReadRoot = readRoot ? readRoot : "";
    gWriteRoot = writeRoot ? writeRoot : "";
}

CStrL ReadPath(const char* name)
{
    CStrL path(gReadRoot);
    path.Append(name);
    return path;
}

CStrL WritePath(const char* name)
{
    CStrL path(gWriteRoot);
    path.Append(name);
    return path;
}

CStrL MakeFolderPath(const char* path)
{
    CStrL folder(path);
    if (folder.IsEmpty())
        return folder;
    char& last = folder[folder.Length() - 1];
    if (last == '\\')
        last = '/';
    else if (last != '/')
        folder.AppendChar('/');
    return folder;
}

void AddSearchPath(const char* path)
{
    if (!path)
        return;
    const CStrL text = SearchPathText(path);
    {
        std::shared_lock<std::shared_mutex> lock(gSearchPathsLock);
        if (FindSearchPath(text) >= 0)
            return;
    }

    // The directory is read before the list is locked, so the streamer is not held up by the disc.
    SearchPath entry;
    entry.path = text;
    entry.isArchive = text.EndsWith(".qpk/");
    if (entry.isArchive)
    {
        CStrL archiveFile(text);
        archiveFile.DropLast(1);
        if (!entry.archive.ReadDirectory(archiveFile.GetBuffer()))
            return;
    }

    std::unique_lock<std::shared_mutex> lock(gSearchPathsLock);
    if (FindSearchPath(text) < 0)
        gSearchPaths.Add(entry);
}

void RemoveSearchPath(const char* path)
{
    if (!path)
        return;
    const CStrL text = SearchPathText(path);
    std::unique_lock<std::shared_mutex> lock(gSearchPathsLock);
    const int i = FindSearchPath(text);
    if (i < 0)
        return;
    gSearchPaths[i].archive.Clear();
    gSearchPaths.RemoveAtShift(i);
}

// ---------------------------------------------------------------------------------------------------

bool CFile::Open(const char* name, int mode, int unpackLimit)
{
    if (!name || !name[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return false;
    }
    Close();
    bool ok = false;
    if (mode == FILE_READ)
        ok = OpenForRead(name, unpackLimit);
    else if (mode == FILE_WRITE || mode == FILE_APPEND)
        ok = mDisc.OpenWrite(name, mode == FILE_APPEND);
    if (ok)
        mName = name;
    return ok;
}

bool CFile::OpenForRead(const char* name, int unpackLimit)
{
    if (mDisc.OpenRead(name))
    {
        mResolvedPath = name;
        return true;
    }

    std::shared_lock<std::shared_mutex> lock(gSearchPathsLock);
    const char* shortName = name;
    for (const SearchPath& searchPath : gSearchPaths)
    {
        if (searchPath.isArchive)
        {
            // A name given with the archive's own path in front finds its entries, here and in the
            // archives that follow.
            const int length = searchPath.path.Length();
            if (strncmp(shortName, searchPath.path.GetBuffer(), static_cast<size_t>(length)) == 0)
                shortName += length;
            if (mEntry.Open(searchPath.archive, shortName, unpackLimit))
            {
                mResolvedPath = shortName;
                mFromArchive = true;
                return true;
            }
        }
        else
        {
            CStrL joined(searchPath.path);
            joined.Append(shortName);
            if (mDisc.OpenRead(joined.GetBuffer()))
            {
                mResolvedPath = joined;
                return true;
            }
        }
    }
    return false;
}

bool CFile::Close()
{
    mName.Clear();
    const bool stored = mDisc.Close();
    mEntry.Close();
    mFromArchive = false;
    return stored;
}

int CFile::Read(void* buffer, int length)
{
    return mFromArchive ? mEntry.Read(buffer, length) : mDisc.Read(buffer, length);
}

int CFile::Tell()
{
    return mFromArchive ? -1 : mDisc.Tell();
}

int CFile::Seek(int mode, int offset)
{
    return mFromArchive ? mEntry.Seek(mode, offset) : mDisc.Seek(mode, offset);
}

int CFile::GetSize()
{
    return mFromArchive ? mEntry.GetSize() : mDisc.GetSize();
}

int CFile::Write(const void* data, int length)
{
    if (mFromArchive)
        return -1;
    const int written = mDisc.Write(data, length);
    return written < length ? -1 : written;
}

bool CFile::Flush()
{
    return mFromArchive || mDisc.Flush();
}

int32_t CFile::ReadInt32()
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    Read(bytes, 4);
    return ReadLEI32(bytes);
}

namespace
{
char* AllocateWhole(size_t bytes, int storage)
{
    return storage == FILE_STORAGE_MALLOC ? static_cast<char*>(malloc(bytes)) : new (std::nothrow) char[bytes];
}

void FreeWhole(char* buffer, int storage)
{
    if (storage == FILE_STORAGE_MALLOC)
        free(buffer);
    else
        delete[] buffer;
}

// A file within its cap may still not fit in the memory left: the reader refuses it as any other it cannot take.
int RefuseForMemory(const char* name, int bytes)
{
    gLog.Warning("File '%s' refused: no memory for its %d bytes", name, bytes);
    return READALL_BAD_CALL;
}
}  // namespace

int CFile::ReadAll(const char* name, char** out, int storage, int maxBytes)
{
    if (!out || storage == 0 || maxBytes < 1 || maxBytes > kLoadFileLargestMaxBytes)
        return READALL_BAD_CALL;
    *out = nullptr;
    CFile file;
    if (!file.Open(name, FILE_READ, maxBytes))
        return READALL_NOT_OPENED;
    int size = file.GetSize();
    if (size < 0)
        size = 0;
    if (size > maxBytes)
    {
        gLog.Warning("File '%s' refused: %d bytes, more than the %d a file of its kind may hold", name, size,
                     maxBytes);
        return READALL_TOO_LARGE;
    }

    // The size was taken when the file was opened; a file that grows meanwhile is read on to its end, but
    // never past the cap.
    int capacity = size;
    char* buffer = AllocateWhole(static_cast<size_t>(capacity) + 1, storage);
    if (!buffer)
        return RefuseForMemory(name, capacity);
    int count = 0;
    while (true)
    {
        if (count == capacity)
        {
            char probe;
            if (file.Read(&probe, 1) != 1)
                break;
            if (capacity == maxBytes)
            {
                FreeWhole(buffer, storage);
                gLog.Warning("File '%s' refused: it grew past the %d bytes a file of its kind may hold while it was "
                             "read",
                             name, maxBytes);
                return READALL_TOO_LARGE;
            }
            int grown = capacity > maxBytes / 2 ? maxBytes : capacity * 2;
            if (grown < 4096)
                grown = maxBytes < 4096 ? maxBytes : 4096;
            char* larger = AllocateWhole(static_cast<size_t>(grown) + 1, storage);
            if (!larger)
            {
                FreeWhole(buffer, storage);
                return RefuseForMemory(name, grown);
            }
            memcpy(larger, buffer, static_cast<size_t>(count));
            FreeWhole(buffer, storage);
            buffer = larger;
            capacity = grown;
            buffer[count++] = probe;
            continue;
        }
        const int n = file.Read(buffer + count, capacity - count);
        if (n <= 0)
            break;
        count += n;
    }
    buffer[count] = 0;
    *out = buffer;
    return count;
}

// ---------------------------------------------------------------------------------------------------

void CFile_Memory::SetData(const char* name, void* data, int size, int ownership)
{
    FreeData();
    mName = name ? name : "";
    mData = static_cast<uint8_t*>(data);
    mPosition = 0;
    mSize = data && size > 0 ? size : 0;
    mOwnership = ownership;
}

void CFile_Memory::FreeData()
{
    if (mOwnership == OWNED_NEW)
        delete[] mData;
    else if (mOwnership == OWNED_MALLOC)
        free(mData);
    mData = nullptr;
    mSize = 0;
    mPosition = 0;
    mOwnership = NOT_OWNED;
}

int CFile_Memory::Read(void* buffer, int length)
{
    const int n = length < mSize - mPosition ? length : mSize - mPosition;
    if (!buffer || n <= 0)
        return 0;
    memcpy(buffer, mData + mPosition, static_cast<size_t>(n));
    mPosition += n;
    return n;
}

int CFile_Memory::Seek(int mode, int offset)
{
    int64_t position;
    if (mode == SEEK_FROM_START)
        position = offset;
    else if (mode == SEEK_FROM_CURRENT)
        position = static_cast<int64_t>(mPosition) + offset;
    else if (mode == SEEK_FROM_END)
        position = static_cast<int64_t>(mSize) - offset;
    else
        return -1;
    if (position < 0)
        position = 0;
    if (position > mSize)
        position = mSize;
    mPosition = static_cast<int>(position);
    return 0;
}

// ---------------------------------------------------------------------------------------------------

char* LoadFile(const char* name, int* outSize, int storage, int maxBytes)
{
    char* buffer = nullptr;
    const int result = CFile::ReadAll(name, &buffer, storage, maxBytes);
    if (outSize)
        *outSize = result;
    return result >= 0 ? buffer : nullptr;
}

bool LoadFileToMemory(const char* name, CFile_Memory& file, int maxBytes)
{
    int size = 0;
    char* data = LoadFile(name, &size, FILE_STORAGE_NEW, maxBytes);
    if (!data)
        return false;
    file.SetData(name, data, size, CFile_Memory::OWNED_NEW);
    return true;
}

bool SaveFile(const char* name, const void* data, int length, int flags)
{
    if (!name || !name[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return false;
    }
    if (!data || length < 0)
        length = 0;
    const int replaceFlags =
        ((flags & SAVE_DURABLE) ? REPLACE_SYNC : 0) | ((flags & SAVE_PRIVATE) ? REPLACE_PRIVATE : 0);
    bool saved = Platform_ReplaceFile(name, data, length, replaceFlags);
    if (!saved && errno == ENOENT)
    {
        CreateFolders(name);
        saved = Platform_ReplaceFile(name, data, length, replaceFlags);
    }
    if (!saved)
    {
        const int error = errno;
        gLog.Warning("Could not write '%s': %s; nothing was changed", name, strerror(error));
    }
    return saved;
}

bool FileExists(const char* name)
{
    CFile file;
    return file.Open(name, FILE_READ);
}

bool IsContainedFileName(const char* name, int levelsUp, const char* what)
{
    if (!name || !*name)
        return true;
    bool contained = name[0] != '/' && name[0] != '\\' && !std::strchr(name, ':');
    int depth = 0;
    for (const char* part = name; contained && *part;)
    {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        const size_t length = static_cast<size_t>(end - part);
        if (length == 2 && part[0] == '.' && part[1] == '.')
            contained = --depth >= -levelsUp;
        else if (length > 0 && !(length == 1 && part[0] == '.'))
            ++depth;
        part = *end ? end + 1 : end;
    }
    if (!contained)
        gLog.Warning("%s: \"%s\" leads out of the course and content folders; it is not loaded", what ? what : "",
                     name);
    return contained;
}

}  // namespace Zek
