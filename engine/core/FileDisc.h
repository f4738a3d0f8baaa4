#pragma once
// The reading interface every file of the system shares, and the plain disc file under it.

#include <cstdio>

#include "engine/core/Str.h"

namespace Zek
{

enum FileSeekMode
{
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

class CFileBase
{
public:
    virtual ~CFileBase() = default;

    // Reads up to length bytes into buffer; returns the count read (0 at the end, or when not open).
    virtual int Read(void* buffer, int length) = 0;
    // Current position, or -1 when the file cannot tell.
    virtual int Tell() = 0;
    // Moves the position (FileSeekMode); the result follows the concrete file's convention.
    virtual int Seek(int mode, int offset) = 0;

    const CStrL& GetName() const { return mName; }

protected:
    CStrL mName;
};

// A C library stream on a disc path. Paths may use '\' as separator; a missing path opened for reading
// is retried case-insensitively, folder by folder.
class File_Disc : public CFileBase
{
public:
    File_Disc() = default;
    File_Disc(const File_Disc&) = delete;
    File_Disc& operator=(const File_Disc&) = delete;
    ~File_Disc() override { Close(); }

    bool Open(const char* path, const char* mode);
    bool OpenRead(const char* path) { return Open(path, "rb"); }
    // Creates missing folders and tries once more when the first open fails.
    bool OpenWrite(const char* path, bool append);

    int Read(void* buffer, int length) override;
    // The count taken into the stream's buffer, which is not yet the disc: a full disc shows only when
    // the buffer goes down, so a writer counts its bytes as written once Flush or Close returns true.
    int Write(const void* data, int length);
    int Tell() override;                      // -1 when closed
    int Seek(int mode, int offset) override;  // 0 on success, -1 when closed or failed
    int GetSize();                            // -1 when closed
    bool Flush();                             // false when a write of the stream failed (true when closed)
    // Closes the stream when open. False when any write since the open failed or the close itself
    // failed (the bytes are then not all on the disc); true when nothing was open.
    bool Close();
    bool IsOpen() const { return mHandle != nullptr; }
    // Where the open file lies, every link resolved (Platform_StreamRealPath); false when closed.
    bool RealPath(CStrL& out) const;

protected:
    FILE* mHandle = nullptr;
};

}  // namespace Zek
