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
// An entry is opened for what it is read for: its kind's cap (ReadCap) is the most bytes it may hold, and
// the directory's unpacked size is checked against it before a byte is allocated. A block of 1.5 GB packed
// into 6 MB is a valid LZ4 block; only the cap tells it from a thumbnail. An allocation that fails refuses
// the entry like a damaged one, with a log line naming the archive and the entry.

#include <climits>
#include <cstdint>

#include "engine/core/FileDisc.h"
#include "engine/core/FileKind.h"
#include "engine/core/HashMap.h"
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

class CQpkArchive
{
public:
    // Reads and checks the header and the directory; false (with a log line for a damaged file, nothing
    // for a missing one) leaves the archive empty.
    bool ReadDirectory(const char* path);
    void Clear();

    // The entry stored under exactly that name (a later record hides an earlier one), or null.
    const QpkEntry* Find(const char* name) const;

    // Directory walk in record order.
    int GetEntryCount() const;
    const char* GetEntryName(int index) const;
    const QpkEntry& GetEntry(int index) const;

    const CStrL& GetPath() const { return mPath; }

private:
    CStrL mPath;
    THashMap<CStr, QpkEntry> mDirectory;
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
