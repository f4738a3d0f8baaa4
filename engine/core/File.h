#pragma once
// The virtual file system. Every file of the system is opened through CFile: a name is read as given
// (relative to the current folder) or else from the search paths, each a folder or a ".qpk" archive,
// in the order they were added. Writes go straight to the named path and create missing folders.
//
// Two roots prefix paths: the read root (empty: content names are relative to the current folder) and
// the write root (the user folder, where logs, settings and the crash dump go).
//
// Threads: the roots are set once at start-up. The search paths are changed on the main thread while
// the file streamer's thread opens files; the list is guarded by gSearchPathsLock (shared while a name
// is resolved, exclusive while the list changes). Each CFile belongs to one thread at a time.

#include <climits>
#include <shared_mutex>

#include "engine/core/Array.h"
#include "engine/core/FileDisc.h"
#include "engine/core/FileKind.h"
#include "engine/core/Qpk.h"
#include "engine/core/Str.h"

namespace Zek
{

enum FileOpenMode
{
    FILE_READ = 0,
    FILE_WRITE = 1,
    FILE_APPEND = 2,
};

// How whole-file buffers are allocated (and so how the caller frees them).
enum FileStorage
{
    FILE_STORAGE_NEW = 1,     // delete[]
    FILE_STORAGE_MALLOC = 2,  // free()
};

// Every file read whole is read within the cap of its kind (FileKind, ReadCap in FileKind.h). Opened for
// reading, a file beyond its cap is refused before a byte is allocated for it: a loose file by its size,
// with the warning "File '<name>' refused: N bytes, more than the CAP a file of its kind may hold (<kind>)",
// an archive entry by its directory's size, with "Refused '<entry>' in archive '<archive>': it holds N
// bytes, more than the CAP a <kind> may take". A whole read also stops at the cap, since a loose file may
// grow after its size was taken: "File '<name>' refused: it grew past the CAP bytes ...".

// What ReadAll returns when it reads nothing.
enum ReadAllError
{
    READALL_NOT_OPENED = -1,  // missing, no regular file, or damaged (an archive entry that does not unpack)
    READALL_BAD_CALL = -2,    // bad arguments, or no memory for the buffer (logged)
    READALL_TOO_LARGE = -3,   // larger than the cap: refused, with one of the warnings above
};

struct SearchPath
{
    CStrL path;              // read root + path + '/', compared exactly
    bool isArchive = false;  // the path ends in ".qpk/"
    CQpkArchive archive;     // the archive's file and its shared directory (empty for a folder)
};

extern CStrL gReadRoot;
extern CStrL gWriteRoot;
extern TSmallArray<SearchPath, 8> gSearchPaths;
extern std::shared_mutex gSearchPathsLock;

void SetDataPaths(const char* readRoot, const char* writeRoot);
CStrL ReadPath(const char* name);
CStrL WritePath(const char* name);
CStrL MakeFolderPath(const char* path);  // ends in '/' unless empty; a final '\' becomes '/'

// Adds a folder or an archive ("....qpk") at the end of the search list; an archive that cannot be
// read is not added. Adding an existing path changes nothing. An archive's directory is the one shared by
// every reader of the archive (Qpk_SharedDirectory): read from the disc when it is not at hand, so a caller
// that must not wait for the disc (the frame) reads it beforehand and passes it in.
void AddSearchPath(const char* path);
// Adds the archive whose directory was read beforehand (off the frame, from ReadPath of the path AddSearchPath
// would be given) as a search path, as AddSearchPath does with that path: nothing is read. False, changing nothing, for an archive without a directory.
bool AddSearchPath(const CQpkArchive& archive);
void RemoveSearchPath(const char* path);
// Whether the path (as AddSearchPath takes it) is in the search list.
bool HasSearchPath(const char* path);

// Names read from course files (meshes, prefabs, trees, their textures) are looked for in the course and
// content folders and must stay there: a name that is absolute, names a drive, or climbs with ".." above
// the folder it is read for (levelsUp: how far that folder may be left, as "../textures/" beside the
// trees) is refused with a log line naming what read it. An empty name passes (it names nothing).
bool IsContainedFileName(const char* name, int levelsUp, const char* what);
// The same answer without the line: for a reader that looks at a name ahead of the one that tells.
bool IsContainedFileNameQuiet(const char* name, int levelsUp);

class CFile : public CFileBase
{
public:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile() override { Close(); }

    // Mode FileOpenMode. A null or empty name is refused with the warning "Illegal (empty) filename". A file
    // opened for reading must be within its cap (a FileKind or a ReadCap).
    bool Open(const char* name, int mode, const ReadCap& cap = FILE_KIND_ANY);
    // The read resolution: the first file the name finds (as given, then along the search paths) is opened,
    // or refused when it is beyond the cap. unpack: when a packed archive entry is unpacked, and into what.
    bool OpenForRead(const char* name, const ReadCap& cap = FILE_KIND_ANY, QpkUnpack unpack = QPK_UNPACK_NEW);
    // Whether the last open for reading found the file beyond its cap (and refused it, logged).
    bool WasRefused() const { return mRefused; }
    // False when bytes written since the open could not all be stored (see File_Disc::Close).
    bool Close();

    int Read(void* buffer, int length) override;
    int Tell() override;                      // -1 for an archive entry
    int Seek(int mode, int offset) override;  // -1 means failure
    int GetSize();
    // The count, or -1 when short. Bytes are buffered: a write is done only once Flush or Close says so.
    int Write(const void* data, int length);
    bool Flush();         // false when buffered bytes could not be written
    int32_t ReadInt32();  // little-endian; bytes not read stay 0

    bool IsOpen() const { return mFromArchive ? mEntry.IsOpen() : mDisc.IsOpen(); }
    bool IsFromArchive() const { return mFromArchive; }
    // The archive the file was read from (empty for a loose file).
    const CStrL& GetArchivePath() const { return mEntry.GetArchivePath(); }
    const CStrL& GetResolvedPath() const { return mResolvedPath; }

    // Reads a whole file within its cap into a buffer of the count + 1 bytes (a NUL after the bytes read).
    // Returns the count read, or a ReadAllError. A packed archive entry is unpacked once, into the buffer
    // handed out.
    static int ReadAll(const char* name, char** out, int storage, const ReadCap& cap = FILE_KIND_ANY);

    // Whether the name opens for reading, whatever its size; nothing is unpacked.
    static bool Exists(const char* name);

private:
    bool Resolve(const char* name, const ReadCap& cap, QpkUnpack unpack);

    File_Disc mDisc;
    CStrL mResolvedPath;
    bool mFromArchive = false;
    bool mRefused = false;
    File_QpkEntry mEntry;
};

class CFile_Memory : public CFileBase
{
public:
    enum Ownership
    {
        NOT_OWNED = 0,
        OWNED_NEW = 1,     // freed with delete[]
        OWNED_MALLOC = 2,  // freed with free()
    };

    CFile_Memory() = default;
    CFile_Memory(const CFile_Memory&) = delete;
    CFile_Memory& operator=(const CFile_Memory&) = delete;
    ~CFile_Memory() override { FreeData(); }

    void SetData(const char* name, void* data, int size, int ownership);

    int Read(void* buffer, int length) override;
    int Tell() override { return mPosition; }
    int Seek(int mode, int offset) override;  // clamps to [0, size]; -1 only for an unknown mode
    int GetSize() const { return mSize; }
    const uint8_t* GetCurrentData() const { return mData + mPosition; }
    const uint8_t* GetData() const { return mData; }

private:
    void FreeData();

    uint8_t* mData = nullptr;
    int mPosition = 0;
    int mSize = 0;
    int mOwnership = NOT_OWNED;
};

// How SaveFile writes (any combination).
enum SaveFlags
{
    SAVE_DURABLE = 0x01,  // synced to the disc before it replaces the old file: the player's own files
    SAVE_PRIVATE = 0x02,  // readable and writable by its owner alone
};

// Whole-file helpers, each within its cap as ReadAll. LoadFile returns the buffer (freed the FileStorage way)
// or null; the out size receives the count or ReadAll's error code.
char* LoadFile(const char* name, int* outSize, int storage = FILE_STORAGE_NEW, const ReadCap& cap = FILE_KIND_ANY);
bool LoadFileToMemory(const char* name, CFile_Memory& file, const ReadCap& cap = FILE_KIND_ANY);
// LoadFile of one archive's entry alone (a course read from its own archive, not through the search paths).
char* LoadEntry(const CQpkArchive& archive, const char* name, int* outSize, int storage, const ReadCap& cap);
// Writes the bytes as the whole file at name, creating missing folders. Every saver of the system writes
// through here: the bytes go to a temporary file of this save's own beside it, which replaces the file only
// once every byte is written and closed without error (Platform_ReplaceFile). So a full disc or a crash
// leaves the old file whole, and two saves of one file at once (two games sharing a user folder) leave
// one of the two texts whole. The file keeps its permissions; a symbolic link at the name is replaced by
// the file, its target never written. Null data or a length of 0 writes an empty file. False, with the
// warning "Could not write" naming the file and the reason, when it could not be written.
bool SaveFile(const char* name, const void* data, int length, int flags = 0);
// Whether the name opens for reading; a packed archive entry is not unpacked for the answer.
bool FileExists(const char* name);

// Moves a file of the user's that cannot be used out of the way ("<name>.bad", "<name>.bad2", ...), so that
// the next save does not destroy what the user may still want from it. The new name; empty when it could not
// be moved.
CStrL SetAsideFile(const char* path);

// The saver's lock (Platform_LockFolderOf) on the folder of a file, for a save that merges what it saves into
// what the file holds: the file is read, merged and written back while it is held, so that two games on one
// user folder never merge into the same old text. Held from the construction to the destruction; a file
// system that keeps no locks saves unlocked (IsHeld false), and so does a save whose lock another holds past
// waitMs (a game stopped or hung while it held it), with the warning "Could not lock".
constexpr int kSaveLockWaitMs = 10000;
class CSaveLock
{
public:
    explicit CSaveLock(const char* path, int waitMs = kSaveLockWaitMs);
    ~CSaveLock();
    CSaveLock(const CSaveLock&) = delete;
    CSaveLock& operator=(const CSaveLock&) = delete;
    bool IsHeld() const { return mHandle >= 0; }

private:
    int mHandle = -1;
};

}  // namespace Zek
