#include "engine/core/FileDisc.h"

#include <cerrno>
#include <climits>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"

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
    // Only regular files: a folder reads as a file of 2 GiB and a FIFO blocks the caller for good.
    bool notRegular = false;
    mHandle = Platform_OpenRegularFile(native.GetBuffer(), mode, &notRegular);
    if (!mHandle && errno == ENOENT && mode[0] == 'r')
    {
        // Content names are written with any letter case; the disc has one spelling.
        CStrL found;
        if (Platform_FindPathNoCase(native.GetBuffer(), found))
            mHandle = Platform_OpenRegularFile(found.GetBuffer(), mode, &notRegular);
    }
    if (notRegular)
        gLog.Warning("Not a regular file, not opened: '%s'", native.GetBuffer());
    return mHandle != nullptr;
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
    if (!mHandle || !buffer || length <= 0)
        return 0;
    return static_cast<int>(fread(buffer, 1, static_cast<size_t>(length), mHandle));
}

int File_Disc::Write(const void* data, int length)
{
    if (!mHandle || !data || length <= 0)
        return 0;
    return static_cast<int>(fwrite(data, 1, static_cast<size_t>(length), mHandle));
}

int File_Disc::Tell()
{
    if (!mHandle)
        return -1;
    return static_cast<int>(ftell(mHandle));
}

int File_Disc::Seek(int mode, int offset)
{
    if (!mHandle)
        return -1;
    const int whence = mode == SEEK_FROM_START ? SEEK_SET : mode == SEEK_FROM_END ? SEEK_END : SEEK_CUR;
    return fseek(mHandle, offset, whence);
}

int File_Disc::GetSize()
{
    if (!mHandle)
        return -1;
    const long position = ftell(mHandle);
    fseek(mHandle, 0, SEEK_END);
    const long size = ftell(mHandle);
    fseek(mHandle, position, SEEK_SET);
    // Positions are ints everywhere in the engine: a larger file reads as its first 2 GiB.
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

bool File_Disc::RealPath(CStrL& out) const
{
    return mHandle && Platform_StreamRealPath(mHandle, out);
}

bool File_Disc::Flush()
{
    if (!mHandle)
        return true;
    const bool flushed = fflush(mHandle) == 0;
    return flushed && !ferror(mHandle);
}

bool File_Disc::Close()
{
    if (!mHandle)
        return true;
    // The error flag remembers a write that failed earlier, even when the last flush went well.
    const bool clean = !ferror(mHandle);
    const bool closed = fclose(mHandle) == 0;
    mHandle = nullptr;
    return clean && closed;
}

}  // namespace Zek
