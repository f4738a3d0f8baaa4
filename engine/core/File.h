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

#include <shared_mutex>

#include "Array.h"
#include "FileDisc.h"
#include "Qpk.h"
#include "Str.h"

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
    FILE_STORAGE_NEW = 1,    // delete[]
    FILE_STORAGE_MALLOC = 2, // free()
};

struct SearchPath
{
    CStrL path;              // read root + path + '/', compared exactly
    bool isArchive = false;  // the path ends in ".qpk/"
    CQpkArchive archive;     // the archive's file and directory (empty for a folder)
};

extern CStrL gReadRoot;
extern CStrL gWriteRoot;
extern TSmallArray<SearchPath, 8> gSearchPaths;
extern std::shared_mutex gSearchPathsLock;

void SetDataPaths(const char* readRoot, const char* writeRoot);
CStrL ReadPath(const char* name);
CStrL WritePath(const char* name);
CStrL MakeFolderPath(const char* path); // ends in '/' unless empty; a final '\' becomes '/'

// Adds a folder or an archive ("....qpk") at the end of the search list; an archive that cannot be
// read is not added. Adding an existing path changes nothing.
void AddSearchPath(const char* path);
void RemoveSearchPath(const char* path);

class CFile : public CFileBase
{
public:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile() override { Close(); }

    // Mode FileOpenMode. A null or empty name is refused with the warning "Illegal (empty) filename".
    bool Open(const char* name, int mode);
    bool OpenForRead(const char* name);
    void Close();

    int Read(void* buffer, int length) override;
    int Tell() override; // -1 for an archive entry
    int Seek(int mode, int offset) override; // -1 means failure
    int GetSize();
    int Write(const void* data, int length); // the count, or -1 when short
    void Flush();
    int32_t ReadInt32(); // little-endian; bytes not read stay 0

    bool IsOpen() const { return m_fromArchive ? m_entry.IsOpen() : m_disc.IsOpen(); }
    bool IsFromArchive() const { return m_fromArchive; }
    const CStrL& GetResolvedPath() const { return m_resolvedPath; }

    // Reads a whole file into a buffer of size + 1 bytes (a NUL after the bytes read). Returns the count
    // read, -1 when the file cannot be opened, -2 for bad arguments or a failed allocation.
    static int ReadAll(const char* name, char** out, int storage);

private:
    File_Disc m_disc;
    CStrL m_resolvedPath;
    bool m_fromArchive = false;
    File_QpkEntry m_entry;
};

class CFile_Memory : public CFileBase
{
public:
    enum Ownership
    {
        NOT_OWNED = 0,
        OWNED_NEW = 1,    // freed with delete[]
        OWNED_MALLOC = 2, // freed with free()
    };

    CFile_Memory() = default;
    CFile_Memory(const CFile_Memory&) = delete;
    CFile_Memory& operator=(const CFile_Memory&) = delete;
    ~CFile_Memory() override { FreeData(); }

    void SetData(const char* name, void* data, int size, int ownership);

    int Read(void* buffer, int length) override;
    int Tell() override { return m_position; }
    int Seek(int mode, int offset) override; // clamps to [0, size]; -1 only for an unknown mode
    int GetSize() const { return m_size; }
    const uint8_t* GetCurrentData() const { return m_data + m_position; }
    const uint8_t* GetData() const { return m_data; }

private:
    void FreeData();

    uint8_t* m_data = nullptr;
    int m_position = 0;
    int m_size = 0;
    int m_ownership = NOT_OWNED;
};

// Whole-file helpers. LoadFile returns the buffer (freed the FileStorage way) or null; the out size
// receives the count or ReadAll's error code.
char* LoadFile(const char* name, int* outSize, int storage = FILE_STORAGE_NEW);
bool LoadFileToMemory(const char* name, CFile_Memory& file);
bool SaveFile(const char* name, const void* data, int length);
bool FileExists(const char* name);

} // namespace Zek
