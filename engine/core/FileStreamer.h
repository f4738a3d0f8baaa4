#pragma once
// The file streamer reads files on one worker thread, so that the main thread never waits for the disc
// while terrain zones stream in. Requests are records taken from a pool of 32; the worker reads each file
// through Zek::CFile (loose files and archive entries alike) into a fixed-size staging heap, or into the
// caller's buffer, optionally unpacking one LZ4 block or decoding an image, runs the request's callback on
// its own thread and puts the record on the done list. The requester collects finished records on the main
// thread without ever blocking, uses their data and releases them.
//
// Threads: requests, collection and release come from the main thread only; the worker is the only other
// thread. A callback runs on the worker with no lock held and may only touch data that the main thread
// leaves alone until collection.

#include "engine/core/CourseBudget.h"
#include "engine/core/Str.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Zek
{
class CFile;
class CFileBase;

// A fixed-size heap of blocks that tile one allocation: each block is an 8-byte header (payload size,
// free flag) followed by its payload. Sizes are rounded up to 32 bytes. Not thread-safe by itself.
class CBlockHeap
{
public:
    explicit CBlockHeap(int length);
    ~CBlockHeap();
    CBlockHeap(const CBlockHeap&) = delete;
    CBlockHeap& operator=(const CBlockHeap&) = delete;

    // First fit; null when no free block is large enough.
    void* Alloc(int size);
    // Marks the block free and merges it with free neighbours; a pointer that is no block's payload
    // changes nothing.
    void Free(void* payload);

    int GetLength() const { return mLength; }
    // True when a request of this many bytes could be met by an empty heap.
    bool CanEverHold(int size) const;

private:
    uint8_t* mStorage = nullptr;
    uint8_t* mBase = nullptr;
    int mLength = 0;
};
}  // namespace Zek

class CStreamPacket;
typedef void (*StreamCallback)(CStreamPacket* packet);

// Outcome of a request.
enum StreamStatus
{
    STREAM_DONE = 0,
    STREAM_TOO_BIG = 1,    // larger than the staging heap or than the destination buffer
    STREAM_HEAP_FULL = 2,  // internal: retried until memory is released; left so only by a stop
    STREAM_NOT_FOUND = 3,
    STREAM_READ_FAILED = 4,  // also the value while pending
};

// Size of the image record a packet carries for the image step; the image code keeps its texture
// description there (its first member is the pixel pointer).
constexpr int kStreamImageDataSize = 64;

// One request record.
class CStreamPacket
{
public:
    // Run on the worker before the file is opened (null: none): it may name another path, or hand the bytes
    // themselves as mSource (a file several requests share, read once). Once per request, whatever retries.
    StreamCallback mBeforeRead = nullptr;
    // The file's bytes when they are at hand (set by mBeforeRead): read from here, not from the disc. Plain
    // reads only (an image request with a source fails).
    std::shared_ptr<const std::vector<uint8_t>> mSource;
    // What piece of a course the file is (its entry and archive, or its loose path), for the budget's charges
    // of what is made from it: set on the worker as the file opens (or by mBeforeRead with mSource).
    Zek::CoursePiece mPiece;
    CStreamPacket* mNext = nullptr;
    CStreamPacket* mPrev = nullptr;
    Zek::CStrL mPath;
    void* mTarget = nullptr;  // the requester's object, not touched
    int mUserValue = 0;       // the requester's value, not touched
    int mExpectedSize = 0;    // > 0: one LZ4 block that unpacks to at most this many bytes
    uint8_t* mDestination = nullptr;
    int mDestinationSize = 0;  // capacity of mDestination in bytes
    StreamCallback mCallback = nullptr;
    int mFileSize = 0;  // bytes read into the heap, or bytes unpacked into the destination
    int mStatus = STREAM_READ_FAILED;
    bool mImage = false;
    int mImageOptions = 0;
    alignas(8) uint8_t mImageData[kStreamImageDataSize] = {};
    int mFrames = 0;             // frame number at request, then the frames the request took
    float mMilliseconds = 0.0f;  // time at request, then the milliseconds the request took
    uint8_t* mHeapBlock = nullptr;

    // The pixel pointer at the start of the image record.
    uint8_t* GetImagePixels() const;
    void SetImagePixels(uint8_t* pixels);
};

// An intrusive list of packets.
class CStreamPacketList
{
public:
    void PushBack(CStreamPacket* p);
    void PushFront(CStreamPacket* p);
    CStreamPacket* PopFront();
    void Clear();
    bool IsEmpty() const { return mCount == 0; }
    int Count() const { return mCount; }
    CStreamPacket* First() const { return mFirst; }

private:
    CStreamPacket* mFirst = nullptr;
    CStreamPacket* mLast = nullptr;
    int mCount = 0;
};

// The image step, supplied by the image code. ReadHeader reads the container header from the open file
// into the packet's image record (with the request's image options as the size limit) and returns the
// decode mode (0: refused) and the number of bytes to read. Decode turns those bytes into the image
// record and returns true when it made a pixel buffer of its own (freed with the C library's free), false
// when the bytes themselves are the pixels.
struct StreamImageSteps
{
    int (*readHeader)(void* imageData, Zek::CFile& file, int sizeLimit, int* outDataSize) = nullptr;
    bool (*decode)(void* imageData, int mode, uint8_t* bytes, int length) = nullptr;
};

class CFileStreamer
{
public:
    static constexpr int kPacketCount = 32;

    CFileStreamer();
    ~CFileStreamer();

    // Creates the staging heap and starts the worker.
    void Start(int heapSize);
    // Stops and joins the worker, then deletes the heap. Returns promptly even while a request waits for
    // heap space (that request finishes with STREAM_HEAP_FULL). Packets still pending stay unread.
    void Stop();

    // False when the path is null or empty, no packet is free, or a destination comes without its size.
    // beforeRead: the packet's mBeforeRead.
    bool Request(const char* path, void* target, uint8_t* destination, int destinationSize, int expectedSize,
                 bool image, int imageOptions, StreamCallback callback, int userValue,
                 StreamCallback beforeRead = nullptr);
    bool RequestRead(const char* path, void* target, StreamCallback callback, int userValue,
                     uint8_t* destination = nullptr, int destinationSize = 0);
    bool RequestImage(const char* path, void* target, int imageOptions);

    // Moves every finished packet to the caller's list when the done list can be taken without waiting.
    // Returns whether the caller's list is non-empty.
    bool CollectDone(CStreamPacketList& out);
    // Frees each packet's memory and returns it to the pool; the list is left empty.
    void Release(CStreamPacketList& list);

    // Request records free for new requests (main thread).
    int GetFreeCount() const { return mFree.Count(); }
    // Whether the worker holds a request that waits for heap space (any thread).
    bool IsWaitingForHeap() const;
    // The staging heap's length: the largest file a plain read without a buffer of its own can take (any
    // thread; 0 when stopped).
    int GetHeapLength() const;

    // Installs the image step; call it before Start (the worker reads it without a lock). Without it every
    // image request finishes with STREAM_READ_FAILED.
    void SetImageSteps(const StreamImageSteps& steps) { mImageSteps = steps; }

private:
    void WorkerLoop();
    int ReadPacket(CStreamPacket* p);
    int ReadIntoHeap(CStreamPacket* p, Zek::CFileBase& file, int size);
    int ReadImage(CStreamPacket* p, Zek::CFile& file);
    void FreeHeapBlock(uint8_t*& block);

    CStreamPacket mPackets[kPacketCount];
    CStreamPacketList mFree;
    CStreamPacketList mPending;
    CStreamPacketList mInWork;
    CStreamPacketList mDone;
    StreamImageSteps mImageSteps;
};

extern CFileStreamer gFileStreamer;
