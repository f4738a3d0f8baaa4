#include "File.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Log.h"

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

} // namespace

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

bool CFile::Open(const char* name, int mode)
{
    if (!name || !name[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return false;
    }
    Close();
    bool ok = false;
    if (mode == FILE_READ)
        ok = OpenForRead(name);
    else if (mode == FILE_WRITE || mode == FILE_APPEND)
        ok = m_disc.OpenWrite(name, mode == FILE_APPEND);
    if (ok)
        m_name = name;
    return ok;
}

bool CFile::OpenForRead(const char* name)
{
    if (m_disc.OpenRead(name))
    {
        m_resolvedPath = name;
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
            if (m_entry.Open(searchPath.archive, shortName))
            {
                m_resolvedPath = shortName;
                m_fromArchive = true;
                return true;
            }
        }
        else
        {
            CStrL joined(searchPath.path);
            joined.Append(shortName);
            if (m_disc.OpenRead(joined.GetBuffer()))
            {
                m_resolvedPath = joined;
                return true;
            }
        }
    }
    return false;
}

void CFile::Close()
{
    m_name.Clear();
    m_disc.Close();
    m_entry.Close();
    m_fromArchive = false;
}

int CFile::Read(void* buffer, int length)
{
    return m_fromArchive ? m_entry.Read(buffer, length) : m_disc.Read(buffer, length);
}

int CFile::Tell()
{
    return m_fromArchive ? -1 : m_disc.Tell();
}

int CFile::Seek(int mode, int offset)
{
    return m_fromArchive ? m_entry.Seek(mode, offset) : m_disc.Seek(mode, offset);
}

int CFile::GetSize()
{
    return m_fromArchive ? m_entry.GetSize() : m_disc.GetSize();
}

int CFile::Write(const void* data, int length)
{
    if (m_fromArchive)
        return -1;
    const int written = m_disc.Write(data, length);
    return written < length ? -1 : written;
}

void CFile::Flush()
{
    if (!m_fromArchive)
        m_disc.Flush();
}

int32_t CFile::ReadInt32()
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    Read(bytes, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

int CFile::ReadAll(const char* name, char** out, int storage)
{
    if (!out || storage == 0)
        return -2;
    *out = nullptr;
    CFile file;
    if (!file.Open(name, FILE_READ))
        return -1;
    int size = file.GetSize();
    if (size < 0)
        size = 0;
    const size_t bytes = static_cast<size_t>(size) + 1;
    char* buffer = storage == FILE_STORAGE_MALLOC ? static_cast<char*>(malloc(bytes)) : new (std::nothrow) char[bytes];
    if (!buffer)
        return -2;
    int count = file.Read(buffer, size);
    if (count < 0)
        count = 0;
    buffer[count] = 0;
    *out = buffer;
    return count;
}

// ---------------------------------------------------------------------------------------------------

void CFile_Memory::SetData(const char* name, void* data, int size, int ownership)
{
    FreeData();
    m_name = name ? name : "";
    m_data = static_cast<uint8_t*>(data);
    m_position = 0;
    m_size = data && size > 0 ? size : 0;
    m_ownership = ownership;
}

void CFile_Memory::FreeData()
{
    if (m_ownership == OWNED_NEW)
        delete[] m_data;
    else if (m_ownership == OWNED_MALLOC)
        free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    m_ownership = NOT_OWNED;
}

int CFile_Memory::Read(void* buffer, int length)
{
    const int n = length < m_size - m_position ? length : m_size - m_position;
    if (!buffer || n <= 0)
        return 0;
    memcpy(buffer, m_data + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int CFile_Memory::Seek(int mode, int offset)
{
    int64_t position;
    if (mode == SEEK_FROM_START)
        position = offset;
    else if (mode == SEEK_FROM_CURRENT)
        position = static_cast<int64_t>(m_position) + offset;
    else if (mode == SEEK_FROM_END)
        position = static_cast<int64_t>(m_size) - offset;
    else
        return -1;
    if (position < 0)
        position = 0;
    if (position > m_size)
        position = m_size;
    m_position = static_cast<int>(position);
    return 0;
}

// ---------------------------------------------------------------------------------------------------

char* LoadFile(const char* name, int* outSize, int storage)
{
    char* buffer = nullptr;
    const int result = CFile::ReadAll(name, &buffer, storage);
    if (outSize)
        *outSize = result;
    return result >= 0 ? buffer : nullptr;
}

bool LoadFileToMemory(const char* name, CFile_Memory& file)
{
    int size = 0;
    char* data = LoadFile(name, &size, FILE_STORAGE_NEW);
    if (!data)
        return false;
    file.SetData(name, data, size, CFile_Memory::OWNED_NEW);
    return true;
}

bool SaveFile(const char* name, const void* data, int length)
{
    CFile file;
    if (!file.Open(name, FILE_WRITE))
        return false;
    if (data && length > 0)
        return file.Write(data, length) == length;
    return true;
}

bool FileExists(const char* name)
{
    CFile file;
    return file.Open(name, FILE_READ);
}

} // namespace Zek
