#pragma once
// ".qpk" packed archives: one file holding a directory of named entries, each stored as is or packed as
// one raw LZ4 block. Added as a search path ("name.qpk/"), an archive's entries open through CFile like
// loose files.
//
// Layout (little-endian, unsigned 32-bit):
//   header, 20 bytes: "QPK\0", version (0 or 1; new files hold 1), entry count, 8 reserved bytes (zero)
//   directory: entry count records of 216 bytes from offset 20:
//     name[192] (NUL-terminated, '/' between folders, case-sensitive), data offset, reserved,
//     unpacked size, packed size, 8 reserved bytes
//   data: packed-size bytes at each data offset; packed size == unpacked size means stored as is.
//
// Archives arrive by download, so the reader trusts nothing: a directory that does not fit the file, an
// entry whose data lies outside it, or a block that does not decode to its stated size is refused.
//
// A directory is bounded: at most kQpkMaxEntries records whose names take at most kQpkMaxNameBytes. The
// count is checked from the header before anything is allocated, and what the directory is read into is
// sized from the count and bounded by the caps; a directory past either is refused with a line naming the
// archive. A real course archive holds a few thousand entries (the demo course 91; a course of eighteen
// holes with its terrain zones, ten files each, and its models and pictures some 2,000 to 4,000) with names
// of 10 to 60 characters: the caps leave it thirty times its entries and its names' bytes and more. At the
// caps a directory holds 14 MB and reads in a few tens of milliseconds; the 1.5 million records of 180
// characters a hostile download may claim (324 MB of directory) are refused from its header.
//
// One archive, one directory: a directory is read once per change of its file (its path, size, file
// number and times) and shared, never copied, by everything that reads the archive (its search path, the
// course catalogue, the chosen course's reader). A read breaks off when the caller's stop flag is raised
// or the program is told to end, between records, so a read under way never holds up the game's end.
//
// An entry is opened for what it is read for: its kind's cap (ReadCap) is the most bytes it may hold, and
// the directory's unpacked size is checked against it before a byte is allocated. A block of 1.5 GB packed
// into 6 MB is a valid LZ4 block; only the cap tells it from a thumbnail. An allocation that fails refuses
// the entry, or the directory, like a damaged one, with a log line naming the archive and the entry.

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

#include "engine/core/FileDisc.h"
#include "engine/core/FileKind.h"
#include "engine/core/Str.h"

namespace Zek
{

constexpr int kQpkHeaderSize = 20;
constexpr int kQpkRecordSize = 216;
constexpr int kQpkNameSize = 192;
constexpr uint32_t kQpkVersion = 1;

struct QpkHeader
{
    char magic[4];
    uint32_t version;
    uint32_t count;
    uint32_t reserved[2];
};
static_assert(sizeof(QpkHeader) == kQpkHeaderSize, "header layout");

struct QpkEntry
{
    uint32_t dataOffset;
    uint32_t reserved;
    uint32_t unpackedSize;
    uint32_t packedSize;
    uint8_t reserved2[8];

    bool IsPacked() const { return packedSize != unpackedSize; }
};
static_assert(sizeof(QpkEntry) == 24, "entry layout");

struct QpkDirEntry
{
    char name[kQpkNameSize];
    QpkEntry entry;
};
static_assert(sizeof(QpkDirEntry) == kQpkRecordSize, "record layout");

// Byte images of the on-disc structures (explicitly little-endian).
void Qpk_WriteHeader(uint8_t* out, const QpkHeader& header);
void Qpk_WriteRecord(uint8_t* out, const QpkDirEntry& record);
QpkHeader Qpk_ReadHeader(const uint8_t* in);
QpkDirEntry Qpk_ReadRecord(const uint8_t* in);  // the name is always terminated

// The most records one archive's directory may hold, and the most bytes their names may take, each name
// with its terminator (see above for why a real course fits many times over).
constexpr uint32_t kQpkMaxEntries = 131072;
constexpr int64_t kQpkMaxNameBytes = 8 << 20;

// What became of a directory read.
enum QpkReadStatus
{
    QPK_READ_OK = 0,
    QPK_READ_MISSING,     // no such file (or no regular file): nothing is logged
    QPK_READ_REFUSED,     // damaged or past a cap: logged
    QPK_READ_NO_MEMORY,   // the memory for it could not be had: logged
    QPK_READ_BROKEN_OFF,  // the caller's stop flag, or the program's end, came first
};

// One archive's directory, made whole by one read of its file and never changed after: whoever holds it may
// read it on any thread. Lookups hash the name with a seed of the process's own, so that no file can choose
// names that all fall into one chain.
class CQpkDirectory
{
public:
    CQpkDirectory() = default;
    CQpkDirectory(const CQpkDirectory&) = delete;
    CQpkDirectory& operator=(const CQpkDirectory&) = delete;

    // Reads the header and directory of the archive at path, from the disc, every time (Qpk_SharedDirectory
    // shares what was read). Null with a log line naming the archive when it is damaged or past a cap, or the
    // memory cannot be had; null without one for a missing file or a read broken off (*status tells which,
    // when given). stop may be null.
    static std::shared_ptr<const CQpkDirectory> Read(const char* path, const std::atomic<bool>* stop,
                                                     QpkReadStatus* status);

    // The entry stored under exactly that name (a later record hides an earlier one), or null.
    const QpkEntry* Find(const char* name) const;
    // Records in file order.
    int Count() const { return mCount; }
    const char* Name(int index) const { return mNames.get() + mRecords[index].name; }
    const QpkEntry& Entry(int index) const { return mRecords[index].entry; }
    const CStrL& GetPath() const { return mPath; }
    // What the directory holds in memory.
    int64_t HeldBytes() const { return mHeldBytes; }

private:
    struct Record
    {
        QpkEntry entry;
        uint32_t name;  // offset of its text in mNames
        uint32_t hash;
        int32_t next;  // the record before it in its chain, -1 at the end
    };

    CStrL mPath;
    std::unique_ptr<Record[]> mRecords;
    std::unique_ptr<char[]> mNames;
    std::unique_ptr<int32_t[]> mBuckets;
    uint32_t mMask = 0;
    int mCount = 0;
    int64_t mHeldBytes = 0;
};
using QpkDirectoryPtr = std::shared_ptr<const CQpkDirectory>;

// The archive's directory, shared: each archive (its path, and its file as it is: size, file number and
// times) is read from the disc once and kept for whoever asks next. A thread that asks while another reads
// the same file waits for that read and shares it. What is kept is bounded (kQpkKeptDirectoryBytes, the
// directories used longest ago go first; a directory goes from memory when its last holder lets it go); a
// file written in the last few seconds is read afresh, since a write within the same tick of the file
// system's clock would not show. Null as CQpkDirectory::Read. Any thread.
QpkDirectoryPtr Qpk_SharedDirectory(const char* path, const std::atomic<bool>* stop = nullptr,
                                    QpkReadStatus* status = nullptr);
// The directory kept for the archive as its file is now, or null when none is: looks at the file's times, never
// reads it.
QpkDirectoryPtr Qpk_KeptDirectory(const char* path);
// The most memory the directories kept for the next reader may hold together: four at the caps.
constexpr int64_t kQpkKeptDirectoryBytes = 64ll << 20;
// The counts of directories read and the forgetting of those kept, for tests: QpkTestHooks.h.

// An archive as the file system sees it: its file's path and its shared directory. Copies share the
// directory.
class CQpkArchive
{
public:
    // Takes the archive's directory (Qpk_SharedDirectory: read when it is not at hand); false (with a log line
    // for a damaged file or one past a cap, nothing for a missing one or a read broken off) leaves the archive
    // empty. stop: the caller's flag that breaks the read off (may be null).
    bool ReadDirectory(const char* path, const std::atomic<bool>* stop = nullptr);
    // The archive becomes one whose directory was read already (no disc).
    void SetDirectory(const QpkDirectoryPtr& directory);
    void Clear();
    // How the last ReadDirectory went.
    QpkReadStatus GetReadStatus() const { return mStatus; }

    // The entry stored under exactly that name (a later record hides an earlier one), or null.
    const QpkEntry* Find(const char* name) const;

    // Directory walk in record order.
    int GetEntryCount() const;
    const char* GetEntryName(int index) const;
    const QpkEntry& GetEntry(int index) const;

    const CStrL& GetPath() const { return mPath; }
    const QpkDirectoryPtr& GetDirectory() const { return mDirectory; }

private:
    CStrL mPath;
    QpkDirectoryPtr mDirectory;
    QpkReadStatus mStatus = QPK_READ_MISSING;
};

// When and where File_QpkEntry::Open unpacks a packed entry.
enum QpkUnpack
{
    QPK_UNPACK_NEW = 1,     // at open, into a buffer of array new
    QPK_UNPACK_MALLOC = 2,  // at open, into a buffer of the C library's malloc
    QPK_UNPACK_LATER = 3,   // at the first read or seek (array new): opening looks at the directory only
};

// Reads one entry. A packed entry is decoded whole (at open unless put off); a stored one is read from the
// archive file, never past the entry's own bytes.
class File_QpkEntry : public File_Disc
{
public:
    // Opens the entry when it holds no more than the cap allows, refused with a log line otherwise. A packed
    // entry's buffer has one byte more than the entry, a NUL, so that a whole-file reader can take it over.
    bool Open(const CQpkArchive& archive, const char* name, const ReadCap& cap, QpkUnpack unpack = QPK_UNPACK_NEW);
    // Whether the last Open was refused because the entry holds more than its cap.
    bool WasRefused() const { return mRefused; }
    // A packed entry's unpacked bytes (GetSize() of them and a NUL), freed the way Open was told; the entry
    // is closed. Null for a stored entry, or when unpacking failed.
    char* TakeBuffer();
    int Read(void* buffer, int length) override;
    // Stored entry: 0 on success, -1 on failure, 1 for an unknown mode. Packed entry: 1, or -1 when the
    // position had to be clamped to the entry.
    int Seek(int mode, int offset) override;
    int Tell() override;  // the position inside the entry
    void Close();
    int GetSize() const { return mSize; }
    bool IsPacked() const { return mPacked; }
    const CStrL& GetArchivePath() const { return mArchivePath; }
    ~File_QpkEntry() override { Close(); }

private:
    bool EnsureUnpacked();
    void FreeBuffer();

    uint32_t mDataOffset = 0;
    uint32_t mPackedSize = 0;
    bool mPacked = false;
    bool mRefused = false;
    QpkUnpack mUnpack = QPK_UNPACK_NEW;
    uint8_t* mBuffer = nullptr;
    int mPosition = 0;
    int mSize = 0;
    CStrL mArchivePath;  // for log lines
    CStrL mEntryName;
};

}  // namespace Zek
