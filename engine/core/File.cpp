#include "engine/core/File.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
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

constexpr int64_t kMB = 1024 * 1024;

struct KindCap
{
    const char* name;
    int64_t builtIn;
};

const KindCap kKindCaps[FILE_KIND_COUNT] = {
    {"file", 128 * kMB},  {"course file", 64 * kMB},  {"thumbnail", 8 * kMB},
    {"texture", 128 * kMB}, {"terrain file", 16 * kMB}, {"sound", 64 * kMB},
};

std::atomic<int64_t> gKindMaxBytes[FILE_KIND_COUNT] = {
    {kKindCaps[0].builtIn}, {kKindCaps[1].builtIn}, {kKindCaps[2].builtIn},
    {kKindCaps[3].builtIn}, {kKindCaps[4].builtIn}, {kKindCaps[5].builtIn},
};

// A file that is only looked for, never read.
constexpr ReadCap kNoCap = {"file", INT64_MAX};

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

ReadCap FileKind_GetCap(int kind)
{
    if (kind < 0 || kind >= FILE_KIND_COUNT)
        kind = FILE_KIND_ANY;
    return ReadCap{kKindCaps[kind].name, gKindMaxBytes[kind].load(std::memory_order_relaxed)};
}

void FileKind_SetMaxBytes(int kind, int64_t maxBytes)
{
    if (kind < 0 || kind >= FILE_KIND_COUNT)
        return;
    gKindMaxBytes[kind].store(maxBytes < 0 ? kKindCaps[kind].builtIn : maxBytes, std::memory_order_relaxed);
}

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

bool CFile::Open(const char* name, int mode, int kind)
{
    if (!name || !name[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return false;
    }
    Close();
    bool ok = false;
    if (mode == FILE_READ)
        ok = OpenForRead(name, kind);
    else if (mode == FILE_WRITE || mode == FILE_APPEND)
        ok = mDisc.OpenWrite(name, mode == FILE_APPEND);
    if (ok)
        mName = name;
    return ok;
}

bool CFile::OpenForRead(const char* name, int kind, int unpack)
{
    return Resolve(name, FileKind_GetCap(kind), unpack);
}

bool CFile::Exists(const char* name)
{
    if (!name || !name[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return false;
    }
    CFile file;
    return file.Resolve(name, kNoCap, QPK_UNPACK_LATER);
}

bool CFile::Resolve(const char* name, const ReadCap& cap, int unpack)
{
    // A loose file's size is known once it is open; one beyond the cap is closed again unread.
    auto openLoose = [&](const char* path)
    {
        if (!mDisc.OpenRead(path))
            return false;
        const int64_t size = mDisc.GetSize();
        if (size > cap.maxBytes)
        {
            gLog.Warning("Refused '%s': it holds %lld bytes, more than the %lld a %s may take", path,
                         static_cast<long long>(size), static_cast<long long>(cap.maxBytes), cap.kind);
            mDisc.Close();
            return false;
        }
        return true;
    };
    if (openLoose(name))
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
            if (mEntry.Open(searchPath.archive, shortName, cap, unpack))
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
            if (openLoose(joined.GetBuffer()))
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

// The rest of a whole read once the file is open: a packed entry hands over the buffer it was unpacked
// into (so it is never held twice), anything else is read into a buffer of its size and a NUL.
int ReadOpened(CFileBase& file, File_QpkEntry* entry, int size, const char* name, char** out, int storage)
{
    if (size < 0)
        size = 0;
    if (entry && entry->IsPacked())
    {
        char* taken = entry->TakeBuffer();
        if (!taken)
            return -1;
        *out = taken;
        return size;
    }
    const size_t bytes = static_cast<size_t>(size) + 1;
    char* buffer = storage == FILE_STORAGE_MALLOC ? static_cast<char*>(malloc(bytes)) : new (std::nothrow) char[bytes];
    if (!buffer)
    {
        if (entry)
            gLog.Warning("Could not read '%s' in archive '%s': no memory for %d bytes", name,
                         entry->GetArchivePath().GetBuffer(), size);
        else
            gLog.Warning("Could not read '%s': no memory for %d bytes", name, size);
        return -2;
    }
    int count = file.Read(buffer, size);
    if (count < 0)
        count = 0;
    buffer[count] = 0;
    *out = buffer;
    return count;
}

int UnpackFor(int storage)
{
    return storage == FILE_STORAGE_MALLOC ? QPK_UNPACK_MALLOC : QPK_UNPACK_NEW;
}

}  // namespace

int CFile::ReadAll(const char* name, char** out, int storage, int kind)
{
    if (!out || storage == 0)
        return -2;
    *out = nullptr;
    if (!name || !name[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return -1;
    }
    CFile file;
    if (!file.OpenForRead(name, kind, UnpackFor(storage)))
        return -1;
    return ReadOpened(file, file.mFromArchive ? &file.mEntry : nullptr, file.GetSize(),
                      file.mResolvedPath.GetBuffer(), out, storage);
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

char* LoadFile(const char* name, int* outSize, int storage, int kind)
{
    char* buffer = nullptr;
    const int result = CFile::ReadAll(name, &buffer, storage, kind);
    if (outSize)
        *outSize = result;
    return result >= 0 ? buffer : nullptr;
}

bool LoadFileToMemory(const char* name, CFile_Memory& file, int kind)
{
    int size = 0;
    char* data = LoadFile(name, &size, FILE_STORAGE_NEW, kind);
    if (!data)
        return false;
    file.SetData(name, data, size, CFile_Memory::OWNED_NEW);
    return true;
}

char* LoadEntry(const CQpkArchive& archive, const char* name, int* outSize, int storage, int kind)
{
    char* buffer = nullptr;
    int result = -1;
    File_QpkEntry entry;
    if (name && entry.Open(archive, name, FileKind_GetCap(kind), UnpackFor(storage)))
        result = ReadOpened(entry, &entry, entry.GetSize(), name, &buffer, storage);
    if (outSize)
        *outSize = result;
    return result >= 0 ? buffer : nullptr;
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
    return CFile::Exists(name);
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
