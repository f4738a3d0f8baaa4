#include "engine/core/File.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/ByteOrder.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/FileReadAhead.h"
#include "engine/core/CourseNames.h"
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

namespace
{

// Appends the entry unless its text is there already; the directory (when an archive) is read.
void AppendSearchPath(const SearchPath& entry)
{
    std::unique_lock<std::shared_mutex> lock(gSearchPathsLock);
    if (FindSearchPath(entry.path) < 0)
        gSearchPaths.Add(entry);
}

}  // namespace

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
    AppendSearchPath(entry);
}

bool AddSearchPath(const CQpkArchive& archive)
{
    if (!archive.GetDirectory() || archive.GetPath().IsEmpty())
        return false;
    // The archive's path is its file's, the read root in front: the entry's text is the one AddSearchPath would
    // make of the path without the root.
    SearchPath entry;
    entry.path = MakeFolderPath(archive.GetPath().GetBuffer());
    entry.isArchive = entry.path.EndsWith(".qpk/");
    if (!entry.isArchive)
        return false;
    entry.archive = archive;
    AppendSearchPath(entry);
    return true;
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

bool HasSearchPath(const char* path)
{
    if (!path)
        return false;
    const CStrL text = SearchPathText(path);
    std::shared_lock<std::shared_mutex> lock(gSearchPathsLock);
    return FindSearchPath(text) >= 0;
}

// ---------------------------------------------------------------------------------------------------

bool CFile::Open(const char* name, int mode, const ReadCap& cap)
{
    mRefused = false;
    if (!name || !name[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return false;
    }
    Close();
    bool ok = false;
    if (mode == FILE_READ)
        ok = OpenForRead(name, cap);
    else if (mode == FILE_WRITE || mode == FILE_APPEND)
        ok = mDisc.OpenWrite(name, mode == FILE_APPEND);
    if (ok)
        mName = name;
    return ok;
}

bool CFile::OpenForRead(const char* name, const ReadCap& cap, QpkUnpack unpack)
{
    return Resolve(name, cap, unpack);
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

namespace
{
thread_local int64_t tLookups = 0;
}  // namespace

int64_t File_LookupsOnThisThread()
{
    return tLookups;
}

// A loose file's size is known once it is open; one beyond the cap is closed again unread.
bool CFile::OpenLoose(const char* path, const ReadCap& cap)
{
    if (!mDisc.OpenRead(path))
        return false;
    const int size = mDisc.GetSize();
    if (size > cap.maxBytes)
    {
        gLog.Warning("File '%s' refused: %d bytes, more than the %lld a file of its kind may hold (%s)", path, size,
                     static_cast<long long>(cap.maxBytes), cap.kind);
        mDisc.Close();
        mRefused = true;
        return false;
    }
    return true;
}

// The first file the name finds is the one read: one beyond the cap is refused, not passed over for a smaller
// file of the same name further along the search paths.
bool CFile::Resolve(const char* name, const ReadCap& cap, QpkUnpack unpack)
{
    mRefused = false;
    mNamedByCourse = false;
    mGameContent = false;
    ++tLookups;
    const CourseNamer& namer = CourseNamer_Current();
    if (namer.IsCourse())
        return ResolveForCourse(name, namer.folder, cap, unpack);
    // A file of the open course named by the game (its course XML read again, a resumed round's) is found as the
    // course finds its own: a link in the course's folder leading out of it is not read whoever names it.
    if (CourseBudget_IsCoursePath(name))
    {
        const CourseNamer open = CourseNamer_OfOpenCourse();
        if (open.IsCourse())
            return ResolveForCourse(name, open.folder, cap, unpack);
    }

    if (OpenLoose(name, cap))
    {
        mResolvedPath = name;
        return true;
    }
    if (mRefused)
        return false;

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
            mRefused = mEntry.WasRefused();
        }
        else
        {
            CStrL joined(searchPath.path);
            joined.Append(shortName);
            if (OpenLoose(joined.GetBuffer(), cap))
            {
                mResolvedPath = joined;
                return true;
            }
        }
        if (mRefused)
            return false;
    }
    return false;
}

// A name the course gives: inside the course alone, or in the game's content; never from the working folder
// first, never from another course's search path, never outside both.
bool CFile::ResolveForCourse(const char* name, const CStrL& courseFolder, const ReadCap& cap, QpkUnpack unpack)
{
    const CourseNameRoute route = CourseName_Route(name, courseFolder.GetBuffer());
    if (route.place == COURSENAME_OUTSIDE)
    {
        CourseNames_TellLeadsOut(name);
        return false;
    }
    mNamedByCourse = true;
    if (route.place == COURSENAME_GAME_CONTENT)
    {
        if (OpenLoose(route.path.GetBuffer(), cap))
        {
            mResolvedPath = route.path;
            mGameContent = true;
            return true;
        }
        if (mRefused)
            return false;
    }
    if (!OpenInCourse(route.path, courseFolder, cap, unpack))
        return false;
    // A link inside a folder course (a file's or a folder's) may lead anywhere: what was opened must lie in the
    // course as the system finds it, whatever its name says.
    if (!mFromArchive && !LiesInFolder(courseFolder))
    {
        mDisc.Close();
        mResolvedPath.Clear();
        CourseNames_TellLeadsOut(name);
        return false;
    }
    return true;
}

bool CFile::LiesInFolder(const CStrL& folder) const
{
    CStrL real, realFolder;
    // Without /proc the path it was opened by tells the same, but for a name found in other letters.
    if (!mDisc.RealPath(real) && !Platform_RealPath(mResolvedPath.GetBuffer(), real))
        return false;
    const CStrL given = SearchPathText(folder.GetBuffer());
    CStrL found;
    if (!Platform_RealPath(given.GetBuffer(), realFolder) &&
        !(Platform_FindPathNoCase(given.GetBuffer(), found) && Platform_RealPath(found.GetBuffer(), realFolder)))
        return false;
    // Both as the disc spells them: a sibling folder whose name differs only in case is another folder.
    const int n = realFolder.Length();
    const char* path = real.GetBuffer();
    if (n == 1)
        return true;  // the course is the root folder
    return real.Length() > n && std::strncmp(path, realFolder.GetBuffer(), static_cast<size_t>(n)) == 0 &&
           path[n] == '/';
}

bool CFile::OpenInCourse(const CStrL& rest, const CStrL& courseFolder, const ReadCap& cap, QpkUnpack unpack)
{
    if (rest.IsEmpty())
        return false;
    const CStrL folder = MakeFolderPath(courseFolder.GetBuffer());
    const CStrL archive = CourseArchiveOf(folder.GetBuffer());
    if (archive.IsEmpty())
    {
        CStrL joined = SearchPathText(folder.GetBuffer());
        joined.Append(rest);
        if (!OpenLoose(joined.GetBuffer(), cap))
            return false;
        mResolvedPath = joined;
        return true;
    }
    // The entry's name: the course's folder inside its archive (usually none), then the rest.
    CStrL entry(folder.GetBuffer() + archive.Length() + 1);
    entry.Append(rest);
    const CStrL archiveText = SearchPathText(archive.GetBuffer());
    std::shared_lock<std::shared_mutex> lock(gSearchPathsLock);
    const int i = FindSearchPath(archiveText);
    if (i < 0 || !gSearchPaths[i].isArchive)
        return false;
    if (!mEntry.Open(gSearchPaths[i].archive, entry.GetBuffer(), cap, unpack))
    {
        mRefused = mEntry.WasRefused();
        return false;
    }
    mResolvedPath = entry;
    mFromArchive = true;
    return true;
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

void NoMemory(const char* name, const File_QpkEntry* entry, int bytes)
{
    if (entry)
        gLog.Warning("Could not read '%s' in archive '%s': no memory for %d bytes", name,
                     entry->GetArchivePath().GetBuffer(), bytes);
    else
        gLog.Warning("Could not read '%s': no memory for %d bytes", name, bytes);
}

// The rest of a whole read once the file is open and found within its cap. A packed entry hands over the
// buffer it was unpacked into, so it is never held twice. Anything else is read into a buffer of its size
// and a NUL: the size was taken when the file was opened, and a loose file that grows meanwhile is read on
// to its end, but never past the cap (an archive entry is never read past its own bytes).
int ReadOpened(CFileBase& file, File_QpkEntry* entry, int size, const char* name, const ReadCap& cap, char** out,
               int storage)
{
    if (entry && entry->IsPacked())
    {
        char* taken = entry->TakeBuffer();
        if (!taken)
            return READALL_NOT_OPENED;
        *out = taken;
        return size;
    }
    const int maxBytes = static_cast<int>(cap.maxBytes < kFileKindLargestMaxBytes ? cap.maxBytes
                                                                                  : kFileKindLargestMaxBytes);
    int capacity = size < 0 ? 0 : size > maxBytes ? maxBytes : size;
    char* buffer = AllocateWhole(static_cast<size_t>(capacity) + 1, storage);
    if (!buffer)
    {
        NoMemory(name, entry, capacity);
        return READALL_BAD_CALL;
    }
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
                             "read (%s)",
                             name, maxBytes, cap.kind);
                return READALL_TOO_LARGE;
            }
            int grown = capacity > maxBytes / 2 ? maxBytes : capacity * 2;
            if (grown < 4096)
                grown = maxBytes < 4096 ? maxBytes : 4096;
            char* larger = AllocateWhole(static_cast<size_t>(grown) + 1, storage);
            if (!larger)
            {
                FreeWhole(buffer, storage);
                NoMemory(name, entry, grown);
                return READALL_BAD_CALL;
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

QpkUnpack UnpackFor(int storage)
{
    return storage == FILE_STORAGE_MALLOC ? QPK_UNPACK_MALLOC : QPK_UNPACK_NEW;
}

bool BadCall(char** out, int storage, const ReadCap& cap)
{
    return !out || storage == 0 || cap.maxBytes < 0;
}

}  // namespace

int CFile::ReadAll(const char* name, char** out, int storage, const ReadCap& cap)
{
    if (BadCall(out, storage, cap))
        return READALL_BAD_CALL;
    *out = nullptr;
    if (!name || !name[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return READALL_NOT_OPENED;
    }
    // A file read ahead for this thread (FileReadAhead.h) is answered without the disc.
    int readAhead = 0;
    if (CReadAhead::Serve(name, out, storage, cap, readAhead))
        return readAhead;
    CFile file;
    if (!file.OpenForRead(name, cap, UnpackFor(storage)))
        return file.WasRefused() ? READALL_TOO_LARGE : READALL_NOT_OPENED;
    return ReadOpened(file, file.mFromArchive ? &file.mEntry : nullptr, file.GetSize(),
                      file.mResolvedPath.GetBuffer(), cap, out, storage);
}

int CFile::ReadAllOpened(char** out, int storage, const ReadCap& cap)
{
    if (BadCall(out, storage, cap))
        return READALL_BAD_CALL;
    *out = nullptr;
    if (!IsOpen())
        return READALL_NOT_OPENED;
    const CStrL resolved(mResolvedPath);
    const int result = ReadOpened(*this, mFromArchive ? &mEntry : nullptr, GetSize(), resolved.GetBuffer(), cap, out,
                                  storage);
    Close();
    return result;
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

char* LoadFile(const char* name, int* outSize, int storage, const ReadCap& cap)
{
    char* buffer = nullptr;
    const int result = CFile::ReadAll(name, &buffer, storage, cap);
    if (outSize)
        *outSize = result;
    return result >= 0 ? buffer : nullptr;
}

bool LoadFileToMemory(const char* name, CFile_Memory& file, const ReadCap& cap)
{
    int size = 0;
    char* data = LoadFile(name, &size, FILE_STORAGE_NEW, cap);
    if (!data)
        return false;
    file.SetData(name, data, size, CFile_Memory::OWNED_NEW);
    return true;
}

char* LoadEntry(const CQpkArchive& archive, const char* name, int* outSize, int storage, const ReadCap& cap)
{
    char* buffer = nullptr;
    int result = READALL_NOT_OPENED;
    File_QpkEntry entry;
    if (BadCall(&buffer, storage, cap))
        result = READALL_BAD_CALL;
    else if (name && entry.Open(archive, name, cap, UnpackFor(storage)))
        result = ReadOpened(entry, &entry, entry.GetSize(), name, cap, &buffer, storage);
    else if (entry.WasRefused())
        result = READALL_TOO_LARGE;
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

CStrL SetAsideFile(const char* path)
{
    if (!path || !*path)
        return CStrL();
    // A name already kept aside is never written over: with every name taken, nothing is moved.
    for (int n = 1; n <= 100; ++n)
    {
        CStrL aside(path);
        aside += ".bad";
        if (n > 1)
            aside.AppendInt(n);
        if (Platform_GetPathKind(aside.GetBuffer()) != PATH_NONE)
            continue;
        if (std::rename(path, aside.GetBuffer()) != 0)
            return CStrL();
        return aside;
    }
    return CStrL();
}

CSaveLock::CSaveLock(const char* path, int waitMs)
{
    CreateFolders(path);
    mHandle = Platform_LockFolderOf(path, waitMs);
    if (mHandle < 0 && errno == ETIMEDOUT)
        gLog.Warning("Could not lock '%s': another game has held its folder's lock for %d ms; saved without it",
                     path ? path : "", waitMs);
}

CSaveLock::~CSaveLock()
{
    Platform_UnlockFolder(mHandle);
}

bool IsContainedFileName(const char* name, int levelsUp, const char* what)
{
    const bool contained = IsContainedFileNameQuiet(name, levelsUp);
    if (!contained)
        gLog.Warning("%s: \"%s\" leads out of the course and content folders; it is not loaded", what ? what : "",
                     name);
    return contained;
}

bool IsContainedFileNameQuiet(const char* name, int levelsUp)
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
    return contained;
}

}  // namespace Zek
