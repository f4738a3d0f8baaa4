/*
 * Reads a QPK archive's directory into a table of records found by hashed name, and serves single
 * entries as if each were a file of its own. CQpkDirectory::Read checks the directory while it
 * builds it; Qpk_SharedDirectory keeps the finished ones by path and file stamp, so that several
 * readers of an unchanged file share one read. CQpkArchive holds such a directory, and
 * File_QpkEntry::Open looks a name up in it, then reads the bytes from the archive file or unpacks
 * them with LZ4 into memory. The kept directories are shared between threads under gKeptMutex.
 */
#include "engine/core/Qpk.h"
#include "engine/core/QpkTestHooks.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include <lz4.h>

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace Zek
{

namespace
{

// The most an LZ4 block can grow when decoded is a little under 255 times its size; anything claiming
// more cannot be genuine and would only make us allocate for nothing.
bool PlausibleUnpackedSize(uint32_t packed, uint32_t unpacked)
{
    // Reckoned in 64 bits, since 255 times a 32-bit size can overflow. Ten packed bytes may claim
    // up to 10 * 255 + 64 = 2614.
    return static_cast<uint64_t>(unpacked) <= static_cast<uint64_t>(packed) * 255u + 64u;
}

}  // namespace

// Each field goes to its fixed offset in little-endian order, so neither the struct's padding nor
// the machine's byte order reaches the file. The caller's buffer must have room for the 20 bytes
// written.
void Qpk_WriteHeader(uint8_t* out, const QpkHeader& header)
{
    memcpy(out, header.magic, 4);
    WriteLE32(out + 4, header.version);
    WriteLE32(out + 8, header.count);
    WriteLE32(out + 12, header.reserved[0]);
    WriteLE32(out + 16, header.reserved[1]);
}

// The name field is copied at its full width, whatever follows its terminator included; the 24
// bytes of the entry come after it.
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

// Only decodes the bytes: magic, version and count are judged by CQpkDirectory::Read.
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
    // A name that fills its whole field has no terminator. Ending it here keeps the later strlen
    // and strcmp inside the field, at the cost of that name's last byte.
    record.name[kQpkNameSize - 1] = 0;
    const uint8_t* e = in + kQpkNameSize;
    record.entry.dataOffset = ReadLE32(e + 0);
    record.entry.reserved = ReadLE32(e + 4);
    record.entry.unpackedSize = ReadLE32(e + 8);
    record.entry.packedSize = ReadLE32(e + 12);
    memcpy(record.entry.reserved2, e + 16, 8);
    return record;
}

// ---- Reading a directory

namespace
{

// How many records are read from the file at a time, and how often the stop flags are looked at.
constexpr uint32_t kRecordsPerRead = 256;

// The names' hash: FNV-1a over a seed of the process's own, so that no archive can know which names share a
// chain.
uint32_t NameHash(const char* name)
{
    // Set once, at the first call. The hashes hold only within this process and must not be
    // written to a file.
    static const uint64_t seed = 0xCBF29CE484222325ULL ^
                                 (static_cast<uint64_t>(Timer_ReadCounter()) * 0x9E3779B97F4A7C15ULL) ^
                                 reinterpret_cast<uintptr_t>(&seed);
    uint64_t h = seed;
    for (const char* p = name; *p; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001B3ULL;
    // The bucket is chosen by the low bits, so the upper half is folded into them.
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Relaxed order is enough: the flag is only a request to stop and no other data is read on the
// strength of it. A null flag leaves the program's own termination as the one reason to stop.
bool StopAsked(const std::atomic<bool>* stop)
{
    return (stop && stop->load(std::memory_order_relaxed)) || Platform_TerminationRequested();
}

}  // namespace

// Builds the directory in three steps: the header is checked, the tables are allocated from its
// count, and the records are read in chunks, each checked before it is entered. Any failure
// returns null with the status telling which kind it was; a half-filled directory is released on
// the way out.
std::shared_ptr<const CQpkDirectory> CQpkDirectory::Read(const char* path, const std::atomic<bool>* stop,
                                                         QpkReadStatus* status)
{
    QpkReadStatus dummy;
    QpkReadStatus& result = status ? *status : dummy;
    // Stands for a null path and for a file that cannot be opened; the later returns overwrite it.
    result = QPK_READ_MISSING;
    File_Disc file;
    if (!path || !file.OpenRead(path))
        return nullptr;

    // The reason for a refusal. While it is empty the archive is still acceptable.
    CStrL problem;
    const int64_t fileSize = file.GetSize();
    uint8_t raw[kQpkHeaderSize];
    QpkHeader header{};
    if (file.Read(raw, kQpkHeaderSize) != kQpkHeaderSize)
        problem = "short header";
    else
    {
        header = Qpk_ReadHeader(raw);
        // Four bytes are compared, so the zero after the three letters is part of the magic.
        if (memcmp(header.magic, "QPK", 4) != 0)
            problem = "not an archive";
        else if (header.version > kQpkVersion)
            problem = "unknown version";
        else if (header.count > kQpkMaxEntries)
            problem.Format("its directory holds %u entries, more than the %u an archive may hold", header.count,
                           kQpkMaxEntries);
        else if (static_cast<int64_t>(header.count) * kQpkRecordSize + kQpkHeaderSize > fileSize)
            problem = "directory larger than the file";
    }
    if (!problem.IsEmpty())
    {
        gLog.Warning("Refused archive '%s': %s", path, problem.GetBuffer());
        result = QPK_READ_REFUSED;
        return nullptr;
    }

    // Everything is sized from the count, which is within its cap: the names' room is what the count's names
    // could take, never more than their cap.
    const uint32_t count = header.count;
    // A power of two, so that a mask can replace the division, and at least twice the count, so
    // that chains stay short. A count of 100 gives 256 buckets.
    uint32_t buckets = 8;
    while (buckets < 2 * count)
        buckets *= 2;
    // A name with its terminator takes at most kQpkNameSize bytes, so this room suffices for the
    // copies below, together with the check against kQpkMaxNameBytes.
    const int64_t nameRoom = std::min<int64_t>(static_cast<int64_t>(count) * kQpkNameSize, kQpkMaxNameBytes);
    // These allocations give null instead of throwing, and one check below turns a failure into
    // QPK_READ_NO_MEMORY. The deleter may then be given null, which delete ignores.
    std::shared_ptr<CQpkDirectory> directory(new (std::nothrow) CQpkDirectory, [](CQpkDirectory* d) { delete d; });
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kRecordsPerRead * kQpkRecordSize]);
    if (directory)
    {
        directory->mRecords.reset(new (std::nothrow) Record[count > 0 ? count : 1]);
        directory->mNames.reset(new (std::nothrow) char[nameRoom > 0 ? nameRoom : 1]);
        directory->mBuckets.reset(new (std::nothrow) int32_t[buckets]);
    }
    if (!directory || !chunk || !directory->mRecords || !directory->mNames || !directory->mBuckets)
    {
        gLog.Warning("Refused archive '%s': no memory for its directory of %u entries", path, count);
        result = QPK_READ_NO_MEMORY;
        return nullptr;
    }
    CQpkDirectory& d = *directory;
    d.mPath = path;
    d.mMask = buckets - 1;
    // What TrimKept charges for this directory. It counts the room reserved for names, not just
    // the part they fill.
    d.mHeldBytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(Record)) + nameRoom +
                   static_cast<int64_t>(buckets) * 4;
    // -1 ends a chain; 0 could not, being the index of the first record.
    for (uint32_t i = 0; i < buckets; ++i)
        d.mBuckets[i] = -1;

    int64_t nameBytes = 0;
    // A break in the inner loop leaves that loop alone, so the outer condition looks at problem as
    // well. 600 records are read as 256, 256 and 88.
    for (uint32_t first = 0; first < count && problem.IsEmpty(); first += kRecordsPerRead)
    {
        if (StopAsked(stop))
        {
            result = QPK_READ_BROKEN_OFF;
            return nullptr;
        }
        const uint32_t n = std::min(kRecordsPerRead, count - first);
        const int bytes = static_cast<int>(n * kQpkRecordSize);
        if (file.Read(chunk.get(), bytes) != bytes)
        {
            problem = "short directory";
            break;
        }
        for (uint32_t k = 0; k < n; ++k)
        {
            const QpkDirEntry record = Qpk_ReadRecord(chunk.get() + static_cast<size_t>(k) * kQpkRecordSize);
            const QpkEntry& e = record.entry;
            // The sum is made in 64 bits so that a large offset cannot wrap round to a small one.
            // The unpacked size must fit an int because File_QpkEntry keeps sizes and positions in
            // one.
            if (static_cast<int64_t>(e.dataOffset) + e.packedSize > fileSize || e.unpackedSize > INT_MAX)
            {
                problem = "entry outside the file";
                break;
            }
            if (e.IsPacked() && !PlausibleUnpackedSize(e.packedSize, e.unpackedSize))
            {
                problem = "entry size out of range";
                break;
            }
            const size_t length = strlen(record.name) + 1;
            if (nameBytes + static_cast<int64_t>(length) > kQpkMaxNameBytes)
            {
                // The record is told counting from one: the fourth of the second chunk is 256 + 3
                // + 1 = 260.
                problem.Format("the names of its directory take more than the %lld bytes an archive's may (at "
                               "record %u of %u)",
                               static_cast<long long>(kQpkMaxNameBytes), first + k + 1, count);
                break;
            }
            Record& r = d.mRecords[d.mCount];
            r.entry = e;
            // An offset into mNames, where the names lie one after another with their terminators.
            r.name = static_cast<uint32_t>(nameBytes);
            memcpy(d.mNames.get() + nameBytes, record.name, length);
            nameBytes += static_cast<int64_t>(length);
            r.hash = NameHash(record.name);
            // At the head of its chain: a later record with the same name hides an earlier one.
            int32_t& head = d.mBuckets[r.hash & d.mMask];
            // The old head must be saved before it is replaced. If record 2 heads the chain and
            // record 7 joins it, 7 links to 2 and becomes the head, so Find meets 7 first.
            r.next = head;
            head = d.mCount++;
        }
    }
    if (!problem.IsEmpty())
    {
        gLog.Warning("Refused archive '%s': %s", path, problem.GetBuffer());
        result = QPK_READ_REFUSED;
        return nullptr;
    }
    result = QPK_READ_OK;
    return directory;
}

// Walks one chain, comparing hashes first so that strcmp runs just for likely matches. The match
// is exact, case included. The entry returned lies inside the directory and is valid as long as
// the directory lives.
const QpkEntry* CQpkDirectory::Find(const char* name) const
{
    if (!name || mCount == 0)
        return nullptr;
    const uint32_t hash = NameHash(name);
    for (int32_t i = mBuckets[hash & mMask]; i >= 0; i = mRecords[i].next)
    {
        const Record& r = mRecords[i];
        if (r.hash == hash && strcmp(mNames.get() + r.name, name) == 0)
            return &r.entry;
    }
    return nullptr;
}

// ---- The directories kept for their next reader

namespace
{

// Either being read, with no directory yet, or finished, with one. Qpk_SharedDirectory makes the
// slot in the first state, then completes it or erases it.
struct KeptDirectory
{
    uint64_t stamp = 0;  // the file's fingerprint when it was read
    QpkDirectoryPtr directory;
    uint64_t lastUse = 0;
    bool reading = false;  // a thread reads it now; the others wait for it
};

std::mutex gKeptMutex;
std::condition_variable gKeptChanged;
std::unordered_map<std::string, KeptDirectory> gKept;  // by path, under gKeptMutex
// Counts uses, not time: the larger lastUse is the more recent one. Changed under gKeptMutex.
uint64_t gUseClock = 0;
// Atomic because it is raised outside the mutex.
std::atomic<int> gDirectoryReads{0};
thread_local int tDirectoryReads = 0;

// Under gKeptMutex: the directories no one reads go, those used longest ago first, until what is kept fits.
void TrimKept()
{
    // Each pass adds up what is held and drops one directory. With a limit of 100 and sizes 60, 30
    // and 40 from oldest to newest, the sum is 130; the 60 goes, and 70 fits. Erasing gives up the
    // map's reference, so whoever still holds that directory can go on using it.
    for (;;)
    {
        int64_t held = 0;
        auto oldest = gKept.end();
        for (auto it = gKept.begin(); it != gKept.end(); ++it)
        {
            if (!it->second.directory)
                continue;
            held += it->second.directory->HeldBytes();
            if (!it->second.reading && (oldest == gKept.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        }
        if (held <= kQpkKeptDirectoryBytes || oldest == gKept.end())
            return;
        gKept.erase(oldest);
    }
}

}  // namespace

// Works in three stages: under the lock it looks for a kept directory or claims the slot, without
// the lock it reads the file, and under the lock again it publishes the result. Other archives can
// thus be looked up during a slow read.
QpkDirectoryPtr Qpk_SharedDirectory(const char* path, const std::atomic<bool>* stop, QpkReadStatus* status)
{
    QpkReadStatus dummy;
    QpkReadStatus& result = status ? *status : dummy;
    result = QPK_READ_MISSING;
    if (!path || !path[0])
        return nullptr;
    const std::string key(path);
    bool settled = false;
    // A stamp of 0 means there is nothing to compare by: the file is read for this caller and not
    // kept.
    const uint64_t stamp = Platform_FileStamp(path, &settled);
    if (stamp != 0)
    {
        std::unique_lock<std::mutex> lock(gKeptMutex);
        // Looked up anew after every wait, because waiting releases the lock and another thread
        // may have erased or replaced the entry meanwhile.
        for (auto it = gKept.find(key); it != gKept.end() && it->second.stamp == stamp; it = gKept.find(key))
        {
            if (!it->second.reading)
            {
                it->second.lastUse = ++gUseClock;
                result = QPK_READ_OK;
                return it->second.directory;
            }
            // Another thread reads this very file: its read is shared, unless our own stop comes first.
            gKeptChanged.wait_for(lock, std::chrono::milliseconds(20));
            // The wait ends after 20 ms even without a notification, so a stop is noticed while
            // the other thread's read is still running.
            if (StopAsked(stop))
            {
                result = QPK_READ_BROKEN_OFF;
                return nullptr;
            }
        }
        // A file that is being written may change again within its clock's tick: it is read by each asker.
        if (settled)
        {
            // This may take over the slot of an older stamp, even while another thread is reading
            // for it. That thread will find the stamp changed and leave the slot alone.
            KeptDirectory& slot = gKept[key];
            slot.stamp = stamp;
            slot.directory.reset();
            slot.reading = true;
        }
    }

    ++gDirectoryReads;
    ++tDirectoryReads;
    QpkDirectoryPtr directory = CQpkDirectory::Read(path, stop, &result);
    // No slot was claimed in this case, so there is none to settle and no one waiting on it.
    if (stamp == 0 || !settled)
        return directory;
    // Kept only when the file is as it was before it was read. A refusal is not kept: it is told by the read
    // that found it, and a thread that waited for it reads the file itself.
    bool after = false;
    // A changed or unsettled stamp means the bytes read may not match the file as it is now. The
    // caller still gets the directory; it is just not shared.
    const bool keep = directory && Platform_FileStamp(path, &after) == stamp && after;
    std::lock_guard<std::mutex> lock(gKeptMutex);
    auto it = gKept.find(key);
    // The slot is still this thread's only if it is being read under the same stamp; otherwise it
    // belongs to a later reader.
    if (it != gKept.end() && it->second.reading && it->second.stamp == stamp)
    {
        if (keep)
        {
            it->second.reading = false;
            it->second.directory = directory;
            // Set before trimming, so that the newest directory is the last to go. One that
            // exceeds the limit by itself is dropped at once, and the caller's own reference keeps
            // it alive.
            it->second.lastUse = ++gUseClock;
            TrimKept();
        }
        else
            gKept.erase(it);
    }
    // Sent whether the directory was kept or not: the waiters either find it or see the slot gone
    // and read for themselves.
    gKeptChanged.notify_all();
    return directory;
}

// Neither reads the file nor waits: returns a finished directory whose stamp matches the file now,
// and null otherwise.
QpkDirectoryPtr Qpk_KeptDirectory(const char* path)
{
    if (!path || !path[0])
        return nullptr;
    bool settled = false;
    // Taken before the lock, so that no thread waits on the file system through the mutex.
    const uint64_t stamp = Platform_FileStamp(path, &settled);
    std::lock_guard<std::mutex> lock(gKeptMutex);
    auto it = gKept.find(path);
    if (stamp == 0 || !settled || it == gKept.end() || it->second.reading || it->second.stamp != stamp)
        return nullptr;
    it->second.lastUse = ++gUseClock;
    return it->second.directory;
}

// Counts the reads Qpk_SharedDirectory started in the whole process, those that failed included.
int Qpk_DirectoryReads()
{
    return gDirectoryReads.load();
}

// The same count for the calling thread, which other threads' reads do not disturb.
int Qpk_DirectoryReadsOnThisThread()
{
    return tDirectoryReads;
}

// Slots being read stay, so that the threads waiting on them can still share the result.
void Qpk_ForgetDirectories()
{
    std::lock_guard<std::mutex> lock(gKeptMutex);
    for (auto it = gKept.begin(); it != gKept.end();)
        it = it->second.reading ? std::next(it) : gKept.erase(it);
}

// ---- An archive

bool CQpkArchive::ReadDirectory(const char* path, const std::atomic<bool>* stop)
{
    // Cleared first, so a failed read leaves the archive empty, with mStatus telling why.
    Clear();
    mDirectory = Qpk_SharedDirectory(path, stop, &mStatus);
    if (!mDirectory)
        return false;
    mPath = path;
    return true;
}

// A null directory leaves the archive empty, with the status QPK_READ_MISSING.
void CQpkArchive::SetDirectory(const QpkDirectoryPtr& directory)
{
    Clear();
    mDirectory = directory;
    if (mDirectory)
    {
        mPath = mDirectory->GetPath();
        mStatus = QPK_READ_OK;
    }
}

void CQpkArchive::Clear()
{
    mPath.Clear();
    mDirectory.reset();
    mStatus = QPK_READ_MISSING;
}

const QpkEntry* CQpkArchive::Find(const char* name) const
{
    return mDirectory ? mDirectory->Find(name) : nullptr;
}

int CQpkArchive::GetEntryCount() const
{
    return mDirectory ? mDirectory->Count() : 0;
}

// Needs a directory, and an index from 0 to GetEntryCount() - 1: unlike Find, it does not check
// for an empty archive.
const char* CQpkArchive::GetEntryName(int index) const
{
    return mDirectory->Name(index);
}

const QpkEntry& CQpkArchive::GetEntry(int index) const
{
    return mDirectory->Entry(index);
}

// Closes what was open before, then looks up the entry and checks its sizes before it opens the
// archive file. mRefused is set just when the entry exceeds the caller's cap, which tells that
// failure from the others.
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
        // For 1000 unpacked bytes the bound is 1000 + 1000 / 255 + 16 = 1019; a packed size of
        // 1020 ends here.
        gLog.Warning("Bad packed entry '%s' in archive '%s'", name, archivePath);
        return false;
    }
    if (!OpenRead(archivePath))
        return false;
    // The offset must fit the int that Seek takes.
    if (e->dataOffset > INT_MAX || File_Disc::Seek(SEEK_FROM_START, static_cast<int>(e->dataOffset)) != 0)
    {
        Close();
        return false;
    }
    mDataOffset = e->dataOffset;
    mPackedSize = e->packedSize;
    mPacked = e->IsPacked();
    // Says how the buffer is allocated and so how it must be freed. QPK_UNPACK_LATER concerns the
    // moment alone and uses new.
    mUnpack = unpack == QPK_UNPACK_MALLOC ? QPK_UNPACK_MALLOC : QPK_UNPACK_NEW;
    mSize = static_cast<int>(e->unpackedSize);
    mPosition = 0;
    mArchivePath = archivePath;
    mEntryName = name;
    // A stored entry is read straight from the file. With QPK_UNPACK_LATER the first Read, Seek or
    // TakeBuffer unpacks, and a failure to unpack is reported there.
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
    // One byte more for the closing zero, added as size_t because mSize may be INT_MAX.
    const size_t bytes = static_cast<size_t>(mSize) + 1;
    const int packedSize = static_cast<int>(mPackedSize);
    uint8_t* buffer =
        mUnpack == QPK_UNPACK_MALLOC ? static_cast<uint8_t*>(malloc(bytes)) : new (std::nothrow) uint8_t[bytes];
    std::unique_ptr<uint8_t[]> packed(buffer ? new (std::nothrow) uint8_t[packedSize > 0 ? packedSize : 1] : nullptr);
    if (!buffer || !packed)
    {
        gLog.Warning("Could not unpack '%s' in archive '%s': no memory for %d bytes", mEntryName.GetBuffer(),
                     mArchivePath.GetBuffer(), buffer ? packedSize : mSize);
        // Handed over even on failure, so that Close frees it in the way it was allocated.
        mBuffer = buffer;
        Close();
        return false;
    }
    mBuffer = buffer;
    // Unpacking may come long after Open, so the position is set again. A short read counts as
    // failure.
    if (File_Disc::Seek(SEEK_FROM_START, static_cast<int>(mDataOffset)) != 0 ||
        File_Disc::Read(packed.get(), packedSize) != packedSize)
    {
        Close();
        return false;
    }
    // Writes at most mSize bytes and returns a negative number for a malformed block. A block that
    // decodes to fewer bytes than the directory promised is refused too.
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.get()),
                                            reinterpret_cast<char*>(mBuffer), packedSize, mSize);
    if (decoded != mSize)
    {
        gLog.Warning("Bad packed entry '%s' in archive '%s'", mEntryName.GetBuffer(), mArchivePath.GetBuffer());
        Close();
        return false;
    }
    // Lets text be used as a C string. The zero is not counted in mSize, so Read does not hand it
    // out.
    mBuffer[mSize] = 0;
    mPosition = 0;
    return true;
}

// Passes the unpacked bytes to the caller, who must release them with free under QPK_UNPACK_MALLOC
// and with delete[] otherwise. A stored entry gives null.
char* File_QpkEntry::TakeBuffer()
{
    if (!mPacked || !EnsureUnpacked())
        return nullptr;
    char* taken = reinterpret_cast<char*>(mBuffer);
    // Let go before Close, which would free it. Close also forgets the size, so it must be asked
    // for beforehand.
    mBuffer = nullptr;
    Close();
    return taken;
}

// Relies on mUnpack being unchanged since the allocation; Open closes the entry before it sets a
// new one. A null buffer does no harm in either branch.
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
        // Cut to what is left: at position 90 of 100, a request for 20 gives 10.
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
    // Seek does not hold a stored entry's position within its bounds, so a place before or after
    // the entry is caught here.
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
        // 64 bits, so that adding an offset cannot overflow. A mode that is none of the three
        // leaves the position as it is and returns 1.
        int64_t position = mPosition;
        if (mode == SEEK_FROM_START)
            position = offset;
        else if (mode == SEEK_FROM_CURRENT)
            position += offset;
        else if (mode == SEEK_FROM_END)
            position = static_cast<int64_t>(mSize) - offset;
        if (position < 0)
        {
            // A target outside the entry fails but still moves the position to the nearer end.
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
    // A position in the archive file, not in the entry. For an entry of 100 bytes at 500, 10 from
    // the end is 500 + 100 - 10 = 590.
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

// Counts from the start of the entry in both cases: file position 590 in an entry at 500 is 90. A
// packed entry not yet unpacked answers without unpacking.
int File_QpkEntry::Tell()
{
    if (mPacked)
        return mPosition;
    const int position = File_Disc::Tell();
    return position < 0 ? -1 : position - static_cast<int>(mDataOffset);
}

// Serves Open, TakeBuffer and the failures of unpacking as well. mRefused is left alone, so the
// reason for a refusal outlasts a Close until the next Open.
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
