#include "FileDisc.h"

#include <cerrno>
#include <climits>

#include "Platform.h"

namespace Zek
{

bool File_Disc::Open(const char* path, const char* mode)
{
    Close();
    if (!path || !mode)
        return false;
    CStrL native(path);
    if (native.IsEmpty())
        return false;
    Platform_FixSlashes(&native[0]);
    m_handle = fopen(native.GetBuffer(), mode);
    if (!m_handle && errno == ENOENT && mode[0] == 'r')
    {
        // Content names are written with any letter case; the disc has one spelling.
        CStrL found;
        if (Platform_FindPathNoCase(native.GetBuffer(), found))
            m_handle = fopen(found.GetBuffer(), mode);
    }
    return m_handle != nullptr;
}

bool File_Disc::OpenWrite(const char* path, bool append)
{
    const char* mode = append ? "ab" : "wb";
    if (Open(path, mode))
        return true;
    CreateFolders(path);
    return Open(path, mode);
}

int File_Disc::Read(void* buffer, int length)
{
    if (!m_handle || !buffer || length <= 0)
        return 0;
    return static_cast<int>(fread(buffer, 1, static_cast<size_t>(length), m_handle));
}

int File_Disc::Write(const void* data, int length)
{
    if (!m_handle || !data || length <= 0)
        return 0;
    return static_cast<int>(fwrite(data, 1, static_cast<size_t>(length), m_handle));
}

int File_Disc::Tell()
{
    if (!m_handle)
        return -1;
    return static_cast<int>(ftell(m_handle));
}

int File_Disc::Seek(int mode, int offset)
{
    if (!m_handle)
        return -1;
    const int whence = mode == SEEK_FROM_START ? SEEK_SET : mode == SEEK_FROM_END ? SEEK_END : SEEK_CUR;
    return fseek(m_handle, offset, whence);
}

int File_Disc::GetSize()
{
    if (!m_handle)
        return -1;
    const long position = ftell(m_handle);
    fseek(m_handle, 0, SEEK_END);
    const long size = ftell(m_handle);
    fseek(m_handle, position, SEEK_SET);
    // Positions are ints everywhere in the engine: a larger file reads as its first 2 GiB.
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

void File_Disc::Flush()
{
    if (m_handle)
        fflush(m_handle);
}

void File_Disc::Close()
{
    if (m_handle)
    {
        fclose(m_handle);
        m_handle = nullptr;
    }
}

} // namespace Zek
