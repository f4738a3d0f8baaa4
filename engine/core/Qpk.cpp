#include "engine/core/Qpk.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <lz4.h>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"

namespace Zek
{

namespace
{

// The most an LZ4 block can grow when decoded is a little under 255 times its size; anything claiming
// more cannot be genuine and would only make us allocate for nothing.
bool PlausibleUnpackedSize(uint32_t packed, uint32_t unpacked)
{
    return static_cast<uint64_t>(unpacked) <= static_cast<uint64_t>(packed) * 255u + 64u;
}

}  // namespace

void Qpk_WriteHeader(uint8_t* out, const QpkHeader& header)
{
    memcpy(out, header.magic, 4);
    WriteLE32(out + 4, header.version);
    WriteLE32(out + 8, header.count);
    WriteLE32(out + 12, header.reserved[0]);
    WriteLE32(out + 16, header.reserved[1]);
}

void Qpk_WriteRecord(uint8_t* out, const QpkDirEntry& record)
{
    memcpy(out, record.name, kQpkNameSize);
    uint8_t* e = out + kQpkNameSize;
    WriteLE32(e + 0, record.entry.dataOffset);
    WriteLE32(e + 4, record.entry.reserved);
    WriteLE32(e + 8, record.entry.unpackedSize);
    WriteLE32(e + 12, record.entry.packedSize);
    memcpy(e + 16, record.entry.reserved2, 8);
}

QpkHeader Qpk_ReadHeader(const uint8_t* in)
{
    QpkHeader header;
    memcpy(header.magic, in, 4);
    header.version = ReadLE32(in + 4);
    header.count = ReadLE32(in + 8);
    header.reserved[0] = ReadLE32(in + 12);
    header.reserved[1] = ReadLE32(in + 16);
    return header;
}

QpkDirEntry Qpk_ReadRecord(const uint8_t* in)
{
    QpkDirEntry record;
    memcpy(record.name, in, kQpkNameSize);
    record.name[kQpkNameSize - 1] = 0;
    const uint8_t* e = in + kQpkNameSize;
    record.entry.dataOffset = ReadLE32(e + 0);
    record.entry.reserved = ReadLE32(e + 4);
    record.entry.unpackedSize = ReadLE32(e + 8);
    record.entry.packedSize = ReadLE32(e + 12);
    memcpy(record.entry.reserved2, e + 16, 8);
    return record;
}

bool CQpkArchive::ReadDirectory(const char* path)
{
    Clear();
    File_Disc file;
    if (!file.OpenRead(path))
        return false;
    mPath = path;

    const char* problem = nullptr;
    const int64_t fileSize = file.GetSize();
    uint8_t raw[kQpkRecordSize];
    QpkHeader header{};
    if (file.Read(raw, kQpkHeaderSize) != kQpkHeaderSize)
        problem = "short header";
    else
    {
        header = Qpk_ReadHeader(raw);
        if (memcmp(header.magic, "QPK", 4) != 0)
            problem = "not an archive";
        else if (header.version > kQpkVersion)
            problem = "unknown version";
        else if (static_cast<int64_t>(header.count) * kQpkRecordSize + kQpkHeaderSize > fileSize)
            problem = "directory larger than the file";
    }

    if (!problem)
    {
        mDirectory.Reserve(static_cast<int32_t>(header.count));
        for (uint32_t i = 0; i < header.count && !problem; ++i)
        {
            if (file.Read(raw, kQpkRecordSize) != kQpkRecordSize)
            {
                problem = "short directory";
                break;
            }
            const QpkDirEntry record = Qpk_ReadRecord(raw);
            const QpkEntry& e = record.entry;
            if (static_cast<int64_t>(e.dataOffset) + e.packedSize > fileSize || e.unpackedSize > INT_MAX)
                problem = "entry outside the file";
            else if (e.IsPacked() && !PlausibleUnpackedSize(e.packedSize, e.unpackedSize))
                problem = "entry size out of range";
            else
                mDirectory.Insert(CStr(record.name), e);
        }
    }

    if (problem)
    {
        gLog.Warning("Refused archive '%s': %s", path, problem);
        Clear();
        return false;
    }
    return true;
}

void CQpkArchive::Clear()
{
    mPath.Clear();
    mDirectory.Clear();
}

const QpkEntry* CQpkArchive::Find(const char* name) const
{
    const auto* e = mDirectory.Find(name);
    return e ? &e->value : nullptr;
}

int CQpkArchive::GetEntryCount() const
{
    return mDirectory.Count();
}

const char* CQpkArchive::GetEntryName(int index) const
{
    return mDirectory[index].key.GetBuffer();
}

const QpkEntry& CQpkArchive::GetEntry(int index) const
{
    return mDirectory[index].value;
}

bool File_QpkEntry::Open(const CQpkArchive& archive, const char* name, const ReadCap& cap, QpkUnpack unpack)
{
    Close();
    mRefused = false;
    const QpkEntry* e = archive.Find(name);
    if (!e)
        return false;
    const char* archivePath = archive.GetPath().GetBuffer();
    if (static_cast<int64_t>(e->unpackedSize) > cap.maxBytes)
    {
        gLog.Warning("Refused '%s' in archive '%s': it holds %u bytes, more than the %lld a %s may take", name,
                     archivePath, e->unpackedSize, static_cast<long long>(cap.maxBytes), cap.kind);
        mRefused = true;
        return false;
    }
    // A block that unpacks to the entry's size is never much larger than it: anything more is not ours to
    // read into memory.
    if (e->IsPacked() && static_cast<int64_t>(e->packedSize) > LZ4_compressBound(static_cast<int>(e->unpackedSize)))
    {
        gLog.Warning("Bad packed entry '%s' in archive '%s'", name, archivePath);
        return false;
    }
    if (!OpenRead(archivePath))
        return false;
    if (e->dataOffset > INT_MAX || File_Disc::Seek(SEEK_FROM_START, static_cast<int>(e->dataOffset)) != 0)
    {
        Close();
        return false;
    }
    mDataOffset = e->dataOffset;
    mPackedSize = e->packedSize;
    mPacked = e->IsPacked();
    mUnpack = unpack == QPK_UNPACK_MALLOC ? QPK_UNPACK_MALLOC : QPK_UNPACK_NEW;
    mSize = static_cast<int>(e->unpackedSize);
    mPosition = 0;
    mArchivePath = archivePath;
    mEntryName = name;
    if (!mPacked || unpack == QPK_UNPACK_LATER)
        return true;
    return EnsureUnpacked();
}

// The archive file may have changed since its directory was read: every step is checked again. A failure
// closes the entry.
bool File_QpkEntry::EnsureUnpacked()
{
    if (!mPacked || mBuffer)
        return true;
    if (!IsOpen())
        return false;
    const size_t bytes = static_cast<size_t>(mSize) + 1;
    const int packedSize = static_cast<int>(mPackedSize);
    uint8_t* buffer =
        mUnpack == QPK_UNPACK_MALLOC ? static_cast<uint8_t*>(malloc(bytes)) : new (std::nothrow) uint8_t[bytes];
    std::unique_ptr<uint8_t[]> packed(buffer ? new (std::nothrow) uint8_t[packedSize > 0 ? packedSize : 1] : nullptr);
    if (!buffer || !packed)
    {
        gLog.Warning("Could not unpack '%s' in archive '%s': no memory for %d bytes", mEntryName.GetBuffer(),
                     mArchivePath.GetBuffer(), buffer ? packedSize : mSize);
        mBuffer = buffer;
        Close();
        return false;
    }
    mBuffer = buffer;
    if (File_Disc::Seek(SEEK_FROM_START, static_cast<int>(mDataOffset)) != 0 ||
        File_Disc::Read(packed.get(), packedSize) != packedSize)
    {
        Close();
        return false;
    }
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.get()),
                                            reinterpret_cast<char*>(mBuffer), packedSize, mSize);
    if (decoded != mSize)
    {
        gLog.Warning("Bad packed entry '%s' in archive '%s'", mEntryName.GetBuffer(), mArchivePath.GetBuffer());
        Close();
        return false;
    }
    mBuffer[mSize] = 0;
    mPosition = 0;
    return true;
}

char* File_QpkEntry::TakeBuffer()
{
    if (!mPacked || !EnsureUnpacked())
        return nullptr;
    char* taken = reinterpret_cast<char*>(mBuffer);
    mBuffer = nullptr;
    Close();
    return taken;
}

void File_QpkEntry::FreeBuffer()
{
    if (mUnpack == QPK_UNPACK_MALLOC)
        free(mBuffer);
    else
        delete[] mBuffer;
    mBuffer = nullptr;
}

int File_QpkEntry::Read(void* buffer, int length)
{
    if (!buffer || length <= 0)
        return 0;
    if (mPacked)
    {
        if (!EnsureUnpacked())
            return 0;
        const int n = length < mSize - mPosition ? length : mSize - mPosition;
        if (!mBuffer || n <= 0)
            return 0;
        memcpy(buffer, mBuffer + mPosition, static_cast<size_t>(n));
        mPosition += n;
        return n;
    }
    if (!IsOpen())
        return 0;
    // Never hand out the bytes of the neighbouring entries.
    const int position = Tell();
    if (position < 0 || position >= mSize)
        return 0;
    const int n = length < mSize - position ? length : mSize - position;
    return File_Disc::Read(buffer, n);
}

int File_QpkEntry::Seek(int mode, int offset)
{
    if (mPacked)
    {
        if (!EnsureUnpacked())
            return -1;
        int64_t position = mPosition;
        if (mode == SEEK_FROM_START)
            position = offset;
        else if (mode == SEEK_FROM_CURRENT)
            position += offset;
        else if (mode == SEEK_FROM_END)
            position = static_cast<int64_t>(mSize) - offset;
        if (position < 0)
        {
            mPosition = 0;
            return -1;
        }
        if (position > mSize)
        {
            mPosition = mSize;
            return -1;
        }
        mPosition = static_cast<int>(position);
        return 1;
    }
    if (!IsOpen())
        return -1;
    int64_t target;
    if (mode == SEEK_FROM_START)
        target = static_cast<int64_t>(mDataOffset) + offset;
    else if (mode == SEEK_FROM_CURRENT)
        return File_Disc::Seek(SEEK_FROM_CURRENT, offset);
    else if (mode == SEEK_FROM_END)
        target = static_cast<int64_t>(mDataOffset) + mSize - offset;
    else
        return 1;
    if (target < 0 || target > INT_MAX)
        return -1;
    return File_Disc::Seek(SEEK_FROM_START, static_cast<int>(target));
}

int File_QpkEntry::Tell()
{
    if (mPacked)
        return mPosition;
    const int position = File_Disc::Tell();
    return position < 0 ? -1 : position - static_cast<int>(mDataOffset);
}

void File_QpkEntry::Close()
{
    File_Disc::Close();
    FreeBuffer();
    mDataOffset = 0;
    mPackedSize = 0;
    mPacked = false;
    mPosition = 0;
    mSize = 0;
}

}  // namespace Zek
