/*
 * Loads files on one worker thread and hands the results back in reusable packets. A packet goes
 * from mFree through Request to mPending, is moved by WorkerLoop to mInWork and then mDone, leaves
 * through CollectDone into the caller's list and returns to mFree by Release. The bytes land in
 * the caller's buffer or in a block of a fixed-size first-fit heap, which Start makes and Stop
 * deletes. When that heap is full the worker stays on its packet until Release gives blocks back,
 * so collected packets have to be released for streaming to move on.
 */
#include "engine/core/FileStreamer.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/ExitStops.h"
#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Log.h"

#include <lz4.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

// The engine's scratch heap (declared in Engine.h, made by Engine_Init). It lives here, beside its class, so
// that a library borrowing from it does not pull in the frame loop.
Zek::CBlockHeap* gScratchHeap = nullptr;

namespace
{
// Each heap block starts with two 32-bit ints: the payload's length, then 1 when free or 0 when
// taken. The next header follows the payload directly, so the lengths are the only links between
// blocks.
constexpr int kBlockHeader = 8;

std::thread gStreamThread;
bool gStreamRunning = false;  // main thread only
// Set under the queue mutex; also read without it while the worker waits for heap space.
std::atomic<bool> gStreamQuit{false};
// Guarded by gHeapMutex, both the pointer and the blocks inside: the worker allocates while the
// main thread frees.
Zek::CBlockHeap* gStreamHeap = nullptr;
// Guards mPending. mInWork needs no lock, as the worker alone touches it.
std::mutex gQueueMutex;
std::condition_variable gQueueCond;
// Guards mDone, and makes a finished packet's fields visible to the thread that collects it.
std::mutex gDoneMutex;
std::mutex gHeapMutex;
// Mirrors the done list's count so that the main thread can skip the try-lock without a data race.
std::atomic<int> gDoneCount{0};
// Set by the worker while a request waits for the main thread to release heap blocks.
std::atomic<bool> gWaitingForHeap{false};

// Rounds up to a multiple of 32: 33 gives 64, 64 stays 64, 0 stays 0.
int RoundUp32(int n)
{
    return (n + 31) & ~31;
}

int FrameNow()
{
    return static_cast<int>(GetFrameNumber());
}

float MsNow()
{
    using namespace std::chrono;
    // Counting from the first call keeps the value small enough for a float, which resolves 1 ms
    // or finer up to 16,777,216 ms, about four and a half hours.
    static const steady_clock::time_point start = steady_clock::now();
    return duration<float, std::milli>(steady_clock::now() - start).count();
}

// A requester's step on the worker: one that cannot find its memory (or fails otherwise) leaves its request as
// it stands, with a line, and the worker goes on.
void RunOnWorker(StreamCallback step, CStreamPacket* p)
{
    // An exception leaving the thread's function would end the whole program, so none may pass
    // this point.
    try
    {
        step(p);
    }
    catch (const std::bad_alloc&)
    {
        gLog.Warning("File '%s': the memory to handle it could not be had", p->mPath.GetBuffer());
    }
    catch (...)
    {
        gLog.Warning("File '%s' could not be handled", p->mPath.GetBuffer());
    }
}

int32_t ReadInt(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void WriteInt(uint8_t* p, int32_t v)
{
    memcpy(p, &v, sizeof(v));
}
}  // namespace

// Milliseconds the worker pauses after each packet (0: none); for trying streaming on a slow disc.
CConsoleVar stream_slowdown("stream_slowdown", 0, 1, 0);

// Defined after everything the worker uses, so that it is destroyed (and the worker stopped) first.
CFileStreamer gFileStreamer;

// ---------------------------------------------------------------------------------------------------------
// Block heap

namespace Zek
{
CBlockHeap::CBlockHeap(int length)
{
    // The least length holds one header and 8 bytes of payload, so the first header written below
    // always fits.
    if (length < 2 * kBlockHeader)
        length = 2 * kBlockHeader;
    mLength = length;
    // The 32 spare bytes pay for moving mBase up to a multiple of 32, which shifts it by 31 at
    // most.
    mStorage = static_cast<uint8_t*>(calloc(static_cast<size_t>(length) + 32, 1));
    if (!mStorage)
    {
        // With a length of 0, CanEverHold refuses every size, so a request fails at once and does
        // not wait for space.
        mLength = 0;
        return;
    }
    mBase = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mStorage) + 31) & ~uintptr_t(31));
    // The heap begins as one free block: a length of 1000 gives a payload of 992.
    WriteInt(mBase, mLength - kBlockHeader);
    WriteInt(mBase + 4, 1);
}

CBlockHeap::~CBlockHeap()
{
    free(mStorage);
}

// Tells a size that must wait from one that can never fit. The plain size is compared first so
// that rounding cannot overflow near the largest int. The rounded size counts too: a heap of 100
// has a payload of 92, and 70 bytes are refused because they round to 96.
bool CBlockHeap::CanEverHold(int size) const
{
    return size >= 0 && size <= mLength - kBlockHeader && RoundUp32(size) <= mLength - kBlockHeader;
}

// First fit: walks the headers from the start and takes the first free block that is long enough.
// Null means no such block now, or a size outside the heap's range. The caller holds the lock.
void* CBlockHeap::Alloc(int size)
{
    if (!mBase || size < 0 || size > mLength)
        return nullptr;
    const int rounded = RoundUp32(size);
    uint8_t* const end = mBase + mLength;
    for (uint8_t* p = mBase; p < end;)
    {
        const int payload = ReadInt(p);
        if (ReadInt(p + 4) == 1 && payload >= rounded)
        {
            // Splits only when the rest holds a header and at least one byte more. In a fresh heap
            // of 1000, Alloc(100) takes 128 of the 992, and the rest gets a payload of 992 - 128 -
            // 8 = 856. Otherwise the block is given whole and its header keeps the longer length,
            // so the walk still lands on the next header.
            if (payload - rounded > kBlockHeader)
            {
                uint8_t* rest = p + kBlockHeader + rounded;
                WriteInt(rest, payload - rounded - kBlockHeader);
                WriteInt(rest + 4, 1);
                WriteInt(p, rounded);
            }
            WriteInt(p + 4, 0);
            return p + kBlockHeader;
        }
        p += kBlockHeader + payload;
    }
    return nullptr;
}

// Finds the block by walking the headers, so a pointer that starts no block's payload changes
// nothing. Joining with both neighbours keeps two free blocks from ever lying side by side,
// without which Alloc could fail although enough adjoining space is free.
void CBlockHeap::Free(void* payloadPtr)
{
    if (!mBase || !payloadPtr)
        return;
    uint8_t* const end = mBase + mLength;
    uint8_t* prev = nullptr;
    for (uint8_t* p = mBase; p < end; prev = p, p += kBlockHeader + ReadInt(p))
    {
        if (p + kBlockHeader != payloadPtr)
            continue;
        WriteInt(p + 4, 1);
        if (prev && ReadInt(prev + 4) == 1)
        {
            // The swallowed header becomes payload as well: free blocks of 128 and 64 join to 128
            // + 64 + 8 = 200.
            WriteInt(prev, ReadInt(prev) + ReadInt(p) + kBlockHeader);
            p = prev;
        }
        // Computed after the join above, from the length p has now, so one call can merge three
        // blocks into one.
        uint8_t* next = p + kBlockHeader + ReadInt(p);
        if (next < end && ReadInt(next + 4) == 1)
            WriteInt(p, ReadInt(p) + ReadInt(next) + kBlockHeader);
        return;
    }
}
}  // namespace Zek

// ---------------------------------------------------------------------------------------------------------
// Packets and lists

uint8_t* CStreamPacket::GetImagePixels() const
{
    // The pixel pointer lies in the first bytes of mImageData; memcpy reads it without relying on
    // that storage's alignment or type.
    uint8_t* pixels;
    memcpy(&pixels, mImageData, sizeof(pixels));
    return pixels;
}

void CStreamPacket::SetImagePixels(uint8_t* pixels)
{
    memcpy(mImageData, &pixels, sizeof(pixels));
}

// The links are inside the packet, so a packet can be in one list at a time and must be popped
// from its old list before it is pushed.
void CStreamPacketList::PushBack(CStreamPacket* p)
{
    p->mNext = nullptr;
    p->mPrev = mLast;
    if (mLast)
        mLast->mNext = p;
    else
        mFirst = p;
    mLast = p;
    ++mCount;
}

void CStreamPacketList::PushFront(CStreamPacket* p)
{
    p->mPrev = nullptr;
    p->mNext = mFirst;
    if (mFirst)
        mFirst->mPrev = p;
    else
        mLast = p;
    mFirst = p;
    ++mCount;
}

CStreamPacket* CStreamPacketList::PopFront()
{
    CStreamPacket* p = mFirst;
    if (!p)
        return nullptr;
    mFirst = p->mNext;
    if (mFirst)
        mFirst->mPrev = nullptr;
    else
        mLast = nullptr;
    p->mNext = p->mPrev = nullptr;
    --mCount;
    return p;
}

// Only unlinks the packets: no heap block is freed and nothing goes back to mFree.
void CStreamPacketList::Clear()
{
    for (CStreamPacket* p = mFirst; p;)
    {
        CStreamPacket* next = p->mNext;
        p->mNext = p->mPrev = nullptr;
        p = next;
    }
    mFirst = mLast = nullptr;
    mCount = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Streamer

CFileStreamer::CFileStreamer()
{
    for (CStreamPacket& p : mPackets)
        mFree.PushBack(&p);
}

CFileStreamer::~CFileStreamer()
{
    Stop();
}

// Does nothing while the worker runs, so a new heapSize takes effect only after a Stop. The heap
// is made before the thread, since the worker's first packet may need it.
void CFileStreamer::Start(int heapSize)
{
    if (gStreamRunning)
        return;
    {
        std::lock_guard<std::mutex> lock(gHeapMutex);
        delete gStreamHeap;
        gStreamHeap = new Zek::CBlockHeap(heapSize);
    }
    gStreamQuit.store(false);
    gStreamThread = std::thread(&CFileStreamer::WorkerLoop, this);
    gStreamRunning = true;
    Zek::ExitStop_KeepStop(this);
}

bool CFileStreamer::IsWaitingForHeap() const
{
    return gWaitingForHeap.load();
}

int CFileStreamer::GetHeapLength() const
{
    std::lock_guard<std::mutex> lock(gHeapMutex);
    return gStreamHeap ? gStreamHeap->GetLength() : 0;
}

void CFileStreamer::Stop()
{
    if (!gStreamRunning)
        return;
    {
        // Without the mutex the flag could be set between the worker's test of it and its going to
        // sleep; the notify would be missed and the join would never return.
        std::lock_guard<std::mutex> lock(gQueueMutex);
        gStreamQuit.store(true);
    }
    gQueueCond.notify_all();
    // Waits for the packets already in mInWork, which the worker still finishes. The heap may go
    // only after this, as the worker reads into its blocks.
    gStreamThread.join();
    gStreamRunning = false;
    Zek::ExitStop_Forget(this);
    std::lock_guard<std::mutex> lock(gHeapMutex);
    delete gStreamHeap;
    gStreamHeap = nullptr;
}

bool CFileStreamer::Request(const char* path, void* target, uint8_t* destination, int destinationSize, int expectedSize,
                            bool image, int imageOptions, StreamCallback callback, int userValue,
                            StreamCallback beforeRead)
{
    if (!path || !*path)
        return false;
    if (destination && destinationSize <= 0)
    {
        gLog.Warning("Stream request for '%s' has a buffer without a size", path);
        return false;
    }
    // mFree has no lock, so Request and Release must be called on the same thread. It is empty
    // when all packets are queued, in work or not yet released; the request is then turned down
    // and can be made again later.
    CStreamPacket* p = mFree.PopFront();
    if (!p)
        return false;
    p->mPath = path;
    p->mTarget = target;
    p->mUserValue = userValue;
    p->mExpectedSize = expectedSize;
    p->mDestination = destination;
    p->mDestinationSize = destination ? destinationSize : 0;
    p->mCallback = callback;
    p->mFileSize = 0;
    p->mStatus = STREAM_READ_FAILED;
    p->mImage = image;
    p->mImageOptions = imageOptions;
    memset(p->mImageData, 0, sizeof(p->mImageData));
    p->mHeapBlock = nullptr;
    p->mBeforeRead = beforeRead;
    p->mSource.reset();
    p->mPiece = Zek::CoursePiece();
    // Taken here because the course naming belongs to the calling thread; the worker puts it in
    // force again before it opens the path.
    p->mNamer = Zek::CourseNamer_Current();
    // Holds the start until the worker replaces it with the time taken: asked in frame 100 and
    // done in frame 103, it ends as 3.
    p->mFrames = FrameNow();
    p->mMilliseconds = MsNow();
    {
        std::lock_guard<std::mutex> lock(gQueueMutex);
        mPending.PushBack(p);
    }
    gQueueCond.notify_one();
    return true;
}

bool CFileStreamer::RequestRead(const char* path, void* target, StreamCallback callback, int userValue,
                                uint8_t* destination, int destinationSize)
{
    return Request(path, target, destination, destinationSize, 0, false, 0, callback, userValue);
}

bool CFileStreamer::RequestImage(const char* path, void* target, int imageOptions)
{
    return Request(path, target, nullptr, 0, 0, true, imageOptions, nullptr, 0);
}

// Never blocks the caller: when the worker holds the mutex, the packets stay in mDone for a later
// call. The result is also true when out already held packets on entry.
bool CFileStreamer::CollectDone(CStreamPacketList& out)
{
    if (gDoneCount.load(std::memory_order_acquire) > 0)
    {
        std::unique_lock<std::mutex> lock(gDoneMutex, std::try_to_lock);
        if (lock.owns_lock())
        {
            while (CStreamPacket* p = mDone.PopFront())
                out.PushBack(p);
            gDoneCount.store(0, std::memory_order_release);
        }
    }
    return !out.IsEmpty();
}

void CFileStreamer::FreeHeapBlock(uint8_t*& block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> lock(gHeapMutex);
    // After a stop the heap is gone and its blocks with it.
    if (gStreamHeap)
        gStreamHeap->Free(block);
    block = nullptr;
}

void CFileStreamer::Release(CStreamPacketList& list)
{
    while (CStreamPacket* p = list.PopFront())
    {
        if (p->mImage)
        {
            // A heap block means the pixels lie inside it, so freeing the block frees them.
            // Without one the pixels are a separate allocation, which must come from malloc
            // because free takes it here; null is fine.
            if (p->mHeapBlock)
                FreeHeapBlock(p->mHeapBlock);
            else
                free(p->GetImagePixels());
            p->SetImagePixels(nullptr);
        }
        else
        {
            FreeHeapBlock(p->mHeapBlock);
        }
        p->mSource.reset();
        p->mPiece = Zek::CoursePiece();
        mFree.PushFront(p);
    }
}

void CFileStreamer::WorkerLoop()
{
    while (!gStreamQuit.load())
    {
        {
            std::unique_lock<std::mutex> lock(gQueueMutex);
            gQueueCond.wait(lock, [this] { return !mPending.IsEmpty() || gStreamQuit.load(); });
            // Empties the whole queue under one lock, so Request is not held up while files are
            // read.
            while (CStreamPacket* p = mPending.PopFront())
                mInWork.PushBack(p);
        }
        while (CStreamPacket* p = mInWork.PopFront())
        {
            const Zek::CourseNaming naming(p->mNamer);
            // Runs once, before the first try and not again on a retry. Bytes it leaves in mSource
            // are read in place of the file.
            if (p->mBeforeRead)
                RunOnWorker(p->mBeforeRead, p);
            // Packets are handled strictly in order: one that waits for heap space holds up those
            // behind it, even smaller ones. Each retry opens the file anew.
            int status = ReadPacket(p);
            // A full heap waits for the main thread to release blocks, unless the streamer is stopping.
            while (status == STREAM_HEAP_FULL && !gStreamQuit.load())
            {
                gWaitingForHeap.store(true);
                std::this_thread::yield();
                status = ReadPacket(p);
            }
            gWaitingForHeap.store(false);
            p->mStatus = status;
            // Runs on the worker before the packet reaches mDone, so the main thread cannot
            // collect or release it meanwhile.
            if (p->mCallback)
                RunOnWorker(p->mCallback, p);
            {
                std::lock_guard<std::mutex> lock(gDoneMutex);
                p->mFrames = FrameNow() - p->mFrames;
                p->mMilliseconds = MsNow() - p->mMilliseconds;
                mDone.PushBack(p);
                gDoneCount.store(mDone.Count(), std::memory_order_release);
            }
            const int slowdown = stream_slowdown.GetInt();
            if (slowdown > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(slowdown));
        }
    }
    gLog.Write("Streaming thread done\n");
}

// Chooses where the bytes go. With no expected size they are taken as stored: into the caller's
// buffer, through the image steps, or into a heap block that stays with the packet. An expected
// size above 0 marks an LZ4 block, which is read into the heap and unpacked into the caller's
// buffer.
int CFileStreamer::ReadPacket(CStreamPacket* p)
{
    // A packed archive entry is opened without being unpacked: the checks below refuse one that cannot fit
    // where it goes (the caller's buffer or the heap) from its size alone, and the first read unpacks the
    // rest. One beyond its kind's cap is refused as it opens. Bytes at hand are read as a file would be.
    Zek::CFile file;
    Zek::CFile_Memory memory;
    Zek::CFileBase* source = &file;
    int size = 0;
    if (p->mSource)
    {
        // The image steps read from a CFile, so bytes at hand cannot feed them; sizes are ints
        // from here on.
        if (p->mImage || p->mSource->size() > static_cast<size_t>(INT32_MAX))
            return STREAM_READ_FAILED;
        size = static_cast<int>(p->mSource->size());
        memory.SetData(p->mPath.GetBuffer(), const_cast<uint8_t*>(p->mSource->data()), size,
                       Zek::CFile_Memory::NOT_OWNED);
        source = &memory;
    }
    else
    {
        if (!file.OpenForRead(p->mPath.GetBuffer(), Zek::FILE_KIND_TERRAIN, Zek::QPK_UNPACK_LATER))
            return file.WasRefused() ? STREAM_TOO_BIG : STREAM_NOT_FOUND;
        p->mPiece = Zek::CoursePiece_Of(file);
        size = file.GetSize();
        if (size < 0)
            return STREAM_READ_FAILED;
    }

    if (p->mExpectedSize <= 0)
    {
        if (p->mDestination)
        {
            if (size > p->mDestinationSize)
            {
                gLog.Warning("File '%s' was too big for its buffer: %db (buffer: %db)", p->mPath.GetBuffer(), size,
                             p->mDestinationSize);
                return STREAM_TOO_BIG;
            }
            p->mFileSize = size;
            return source->Read(p->mDestination, size) == size ? STREAM_DONE : STREAM_READ_FAILED;
        }
        if (p->mImage)
            return ReadImage(p, file);
        p->mFileSize = size;
        return ReadIntoHeap(p, *source, size);
    }

    if (!p->mDestination)
        return STREAM_READ_FAILED;
    const int status = ReadIntoHeap(p, *source, size);
    if (status != STREAM_DONE)
        return status;
    // The smaller limit wins: 40000 expected with a buffer of 32768 gives 32768. LZ4 returns a
    // negative number when the output would pass it, and the request fails without writing beyond
    // the buffer.
    const int capacity = p->mExpectedSize < p->mDestinationSize ? p->mExpectedSize : p->mDestinationSize;
    const int unpacked = LZ4_decompress_safe(reinterpret_cast<const char*>(p->mHeapBlock),
                                             reinterpret_cast<char*>(p->mDestination), size, capacity);
    FreeHeapBlock(p->mHeapBlock);
    if (unpacked < 0)
        return STREAM_READ_FAILED;
    // The unpacked count, not the file's size; it may be less than the size expected.
    p->mFileSize = unpacked;
    return STREAM_DONE;
}

int CFileStreamer::ReadIntoHeap(CStreamPacket* p, Zek::CFileBase& file, int size)
{
    uint8_t* block = nullptr;
    {
        // The lock covers the allocation only, so the main thread can free blocks during a slow
        // read.
        std::lock_guard<std::mutex> lock(gHeapMutex);
        if (!gStreamHeap)
            return STREAM_READ_FAILED;
        // Too big for even an empty heap: waiting for releases would never end.
        if (!gStreamHeap->CanEverHold(size))
        {
            gLog.Warning("File '%s' was too big to stream: %db (max allowed: %db)", p->mPath.GetBuffer(), size,
                         gStreamHeap->GetLength());
            return STREAM_TOO_BIG;
        }
        block = static_cast<uint8_t*>(gStreamHeap->Alloc(size));
    }
    if (!block)
        return STREAM_HEAP_FULL;
    // Stored before the read, so that Release gives the block back even when the read comes up
    // short.
    p->mHeapBlock = block;
    return file.Read(block, size) == size ? STREAM_DONE : STREAM_READ_FAILED;
}

int CFileStreamer::ReadImage(CStreamPacket* p, Zek::CFile& file)
{
    p->SetImagePixels(nullptr);
    if (!mImageSteps.readHeader || !mImageSteps.decode)
        return STREAM_READ_FAILED;
    int dataSize = 0;
    // The header step fills mImageData and sets how many bytes to read next; a mode of 0 means it
    // failed.
    const int mode = mImageSteps.readHeader(p->mImageData, file, p->mImageOptions, &dataSize);
    if (mode == 0 || dataSize < 0)
        return STREAM_READ_FAILED;
    const int status = ReadIntoHeap(p, file, dataSize);
    if (status != STREAM_DONE)
        return status;
    // When decode returns true the block is no longer needed and goes back at once. When it
    // returns false the pixels are the block itself, which stays with the packet until Release.
    if (mImageSteps.decode(p->mImageData, mode, p->mHeapBlock, dataSize))
        FreeHeapBlock(p->mHeapBlock);
    else
        p->SetImagePixels(p->mHeapBlock);
    return STREAM_DONE;
}
