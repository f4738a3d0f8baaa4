#include "engine/core/FileStreamer.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "tests/engine/core/QpkBuilder.h"

#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern CConsoleVar stream_slowdown;

namespace
{
// ---------------------------------------------------------------------------------------------------------
// Block heap

TEST(BlockHeapTest, SmallAllocationsTakeThirtyTwoBytes)
{
    Zek::CBlockHeap heap(1024);
    uint8_t* a = static_cast<uint8_t*>(heap.Alloc(1));
    uint8_t* b = static_cast<uint8_t*>(heap.Alloc(1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b - a, 32 + 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a - 8) % 32, 0u);
}

TEST(BlockHeapTest, FreeingInEitherOrderLeavesOneBlock)
{
    for (bool firstFirst : {true, false})
    {
        SCOPED_TRACE(firstFirst);
        Zek::CBlockHeap heap(1024 + 8);
        void* a = heap.Alloc(100);
        void* b = heap.Alloc(200);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        heap.Free(firstFirst ? a : b);
        heap.Free(firstFirst ? b : a);
        // The whole payload is one free block again.
        EXPECT_EQ(heap.Alloc(1024), a);
    }
}

TEST(BlockHeapTest, SplitsOnlyWhenMoreThanAHeaderIsLeft)
{
    struct Case
    {
        int length;
        int size;
        bool roomAfter;  // a 1-byte block still fits afterwards
    };
    // The single free block has length - 8 bytes of payload.
    const Case cases[] = {
        {8 + 64 + 8, 64, false},       // exactly 8 spare bytes: the whole block is taken
        {8 + 64 + 7, 60, false},       // 7 spare bytes
        {8 + 64 + 8 + 32, 64, true},   // a 32-byte block is split off
        {8 + 64 + 8 + 31, 64, false},  // split off, but too small for any request
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        Zek::CBlockHeap heap(c.length);
        ASSERT_NE(heap.Alloc(c.size), nullptr);
        EXPECT_EQ(heap.Alloc(1) != nullptr, c.roomAfter);
    }
}

TEST(BlockHeapTest, MergesFreeNeighboursAndIgnoresStrangers)
{
    Zek::CBlockHeap heap(8 + 128);
    void* a = heap.Alloc(32);
    void* b = heap.Alloc(32);
    void* c = heap.Alloc(32);  // leaves a free block of 8 bytes behind it
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(heap.Alloc(1), nullptr);
    int stranger = 0;
    heap.Free(&stranger);
    heap.Free(static_cast<uint8_t*>(b) + 8);
    EXPECT_EQ(heap.Alloc(1), nullptr);
    heap.Free(a);
    heap.Free(c);  // takes in the 8-byte block after it
    heap.Free(b);  // merges into a, then takes c in
    EXPECT_EQ(heap.Alloc(128), a);
}

TEST(BlockHeapTest, KnowsWhatCanNeverFit)
{
    Zek::CBlockHeap heap(8 + 122);
    EXPECT_TRUE(heap.CanEverHold(96));
    // 100 bytes round up to 128, more than the 122 bytes of payload.
    EXPECT_FALSE(heap.CanEverHold(100));
    EXPECT_FALSE(heap.CanEverHold(200));
    EXPECT_FALSE(heap.CanEverHold(-1));
    EXPECT_EQ(heap.Alloc(100), nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Streamer

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    return v;
}

std::atomic<int> gCallbacks{0};

void CountCallback(CStreamPacket*)
{
    gCallbacks.fetch_add(1);
}

class FileStreamerTest : public ::testing::Test
{
protected:
    void SetUp() override { gCallbacks = 0; }
    void TearDown() override
    {
        gFileStreamer.Stop();
        CStreamPacketList done;
        gFileStreamer.CollectDone(done);
        gFileStreamer.Release(done);
        gFileStreamer.Release(mHeld);
        gFileStreamer.SetImageSteps(StreamImageSteps());
        TestReset_SearchPaths();
    }

    // Collects until `count` packets have come back, for at most thirty seconds (a busy machine).
    bool CollectN(CStreamPacketList& out, int count)
    {
        const auto end = WaitDeadline(std::chrono::seconds(30));
        while (std::chrono::steady_clock::now() < end)
        {
            gFileStreamer.CollectDone(out);
            if (out.Count() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return out.Count() == count;
    }

    CStreamPacket* CollectOne()
    {
        CStreamPacketList list;
        if (!CollectN(list, 1))
            return nullptr;
        CStreamPacket* p = list.PopFront();
        mHeld.PushBack(p);
        return p;
    }

    void ReleaseHeld() { gFileStreamer.Release(mHeld); }

    ScratchDir mDir{"zel_stream_"};
    CStreamPacketList mHeld;
};

TEST_F(FileStreamerTest, ReadsIntoTheHeapAndRunsCallbacks)
{
    gFileStreamer.Start(64 * 1024);
    const std::vector<uint8_t> data = Pattern(5000, 3);
    const std::string path = mDir.Write("zone.raw", data);
    int target = 0;
    ASSERT_TRUE(gFileStreamer.RequestRead(path.c_str(), &target, CountCallback, 42));
    ASSERT_TRUE(gFileStreamer.RequestRead(mDir.File("missing.raw").c_str(), &target, CountCallback, 7));

    CStreamPacketList list;
    ASSERT_TRUE(CollectN(list, 2));
    EXPECT_EQ(gCallbacks.load(), 2);
    CStreamPacket* good = list.First();
    CStreamPacket* missing = good->mNext;
    EXPECT_EQ(good->mStatus, STREAM_DONE);
    EXPECT_EQ(good->mTarget, &target);
    EXPECT_EQ(good->mUserValue, 42);
    EXPECT_EQ(good->mFileSize, 5000);
    ASSERT_NE(good->mHeapBlock, nullptr);
    EXPECT_EQ(memcmp(good->mHeapBlock, data.data(), data.size()), 0);
    EXPECT_GE(good->mMilliseconds, 0.0f);
    EXPECT_EQ(missing->mStatus, STREAM_NOT_FOUND);
    EXPECT_EQ(missing->mUserValue, 7);
    EXPECT_EQ(missing->mHeapBlock, nullptr);
    gFileStreamer.Release(list);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(FileStreamerTest, RefusesBadRequests)
{
    uint8_t buffer[16];
    EXPECT_FALSE(gFileStreamer.RequestRead(nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(gFileStreamer.RequestRead("", nullptr, nullptr, 0));
    // A buffer must come with its size.
    EXPECT_FALSE(gFileStreamer.RequestRead("zone.raw", nullptr, nullptr, 0, buffer, 0));
}

TEST_F(FileStreamerTest, TheThirtyThirdRequestWaitsForARelease)
{
    const std::string path = mDir.Write("small.raw", Pattern(100, 1));
    gFileStreamer.Start(64 * 1024);
    for (int i = 0; i < CFileStreamer::kPacketCount; ++i)
        ASSERT_TRUE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, i)) << i;
    EXPECT_FALSE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 32));

    CStreamPacketList list;
    ASSERT_TRUE(CollectN(list, CFileStreamer::kPacketCount));
    // Collected packets stay taken until they are released.
    EXPECT_FALSE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 32));
    CStreamPacketList one;
    one.PushBack(list.PopFront());
    gFileStreamer.Release(one);
    EXPECT_TRUE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 32));
    EXPECT_FALSE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 33));
    gFileStreamer.Release(list);
}

TEST_F(FileStreamerTest, AFullHeapWaitsThenSucceeds)
{
    const std::vector<uint8_t> data = Pattern(3000, 9);
    const std::string path = mDir.Write("half.raw", data);
    gFileStreamer.Start(4096);
    ASSERT_TRUE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 1));
    CStreamPacket* first = CollectOne();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->mStatus, STREAM_DONE);

    // The second copy fits the heap but not beside the first.
    ASSERT_TRUE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 2));
    CStreamPacketList second;
    ASSERT_TRUE(WaitFor([] { return gFileStreamer.IsWaitingForHeap(); }, std::chrono::milliseconds(30000)));
    EXPECT_FALSE(gFileStreamer.CollectDone(second));
    ReleaseHeld();
    ASSERT_TRUE(CollectN(second, 1));
    EXPECT_EQ(second.First()->mStatus, STREAM_DONE);
    EXPECT_EQ(memcmp(second.First()->mHeapBlock, data.data(), data.size()), 0);
    gFileStreamer.Release(second);
}

TEST_F(FileStreamerTest, UnpacksAnLz4BlockIntoTheBuffer)
{
    const int unpackedSize = 524288;
    const std::vector<uint8_t> data = Pattern(unpackedSize, 5);
    std::vector<uint8_t> packed(static_cast<size_t>(LZ4_compressBound(unpackedSize)));
    const int packedSize =
        LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(packed.data()),
                             unpackedSize, static_cast<int>(packed.size()));
    ASSERT_GT(packedSize, 0);
    packed.resize(static_cast<size_t>(packedSize));
    const std::string path = mDir.Write("zone.lz4", packed);

    gFileStreamer.Start(1024 * 1024);
    std::vector<uint8_t> buffer(unpackedSize);
    ASSERT_TRUE(gFileStreamer.Request(path.c_str(), nullptr, buffer.data(), unpackedSize, unpackedSize, false, 0,
                                      CountCallback, 0));
    CStreamPacket* p = CollectOne();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mStatus, STREAM_DONE);
    EXPECT_EQ(p->mFileSize, unpackedSize);
    EXPECT_EQ(p->mHeapBlock, nullptr);
    EXPECT_EQ(gCallbacks.load(), 1);
    EXPECT_EQ(buffer, data);
}

TEST_F(FileStreamerTest, OversizeFilesFailWithoutOverflowing)
{
    const std::vector<uint8_t> big = Pattern(1000, 2);
    const std::string plain = mDir.Write("big.raw", big);
    std::vector<uint8_t> packed(static_cast<size_t>(LZ4_compressBound(1000)));
    packed.resize(static_cast<size_t>(LZ4_compress_default(reinterpret_cast<const char*>(big.data()),
                                                           reinterpret_cast<char*>(packed.data()), 1000,
                                                           static_cast<int>(packed.size()))));
    const std::string lz4 = mDir.Write("big.lz4", packed);
    const std::string huge = mDir.Write("huge.raw", Pattern(5000, 4));
    // Not larger than the heap, but larger than its single block can ever hold.
    const std::string almost = mDir.Write("almost.raw", Pattern(4096 - 4, 4));
    // A packed entry of a downloaded archive that claims close to 2 GB: refused from its size, never unpacked
    // (which would take the memory and then fail on its empty block).
    const std::string archive = mDir.File("claims.qpk");
    ASSERT_GT(WriteClaimingQpk(archive.c_str(), "claims.raw", 8u << 20), 0u);
    Zek::AddSearchPath(archive.c_str());
    const std::string entry = "claims.raw";

    struct Case
    {
        const char* name;
        const std::string& path;
        int expected;
        bool buffer;
        int status;
    };
    const Case cases[] = {
        {"plain into a small buffer", plain, 0, true, STREAM_TOO_BIG},
        {"lz4 into a small buffer", lz4, 1000, true, STREAM_READ_FAILED},
        {"larger than the heap", huge, 0, false, STREAM_TOO_BIG},
        {"larger than any block", almost, 0, false, STREAM_TOO_BIG},
        {"lz4 without a buffer", lz4, 1000, false, STREAM_READ_FAILED},
        {"packed entry into a small buffer", entry, 0, true, STREAM_TOO_BIG},
        {"packed entry larger than the heap", entry, 0, false, STREAM_TOO_BIG},
        {"packed entry read as lz4", entry, 1000, true, STREAM_TOO_BIG},
    };
    gFileStreamer.Start(4096);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 100 usable bytes followed by a guard that must stay untouched.
        std::vector<uint8_t> buffer(200, 0xAB);
        ASSERT_TRUE(gFileStreamer.Request(c.path.c_str(), nullptr, c.buffer ? buffer.data() : nullptr,
                                          c.buffer ? 100 : 0, c.expected, false, 0, nullptr, 0));
        CStreamPacket* p = CollectOne();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->mStatus, c.status);
        EXPECT_EQ(p->mHeapBlock, nullptr);
        for (size_t i = 100; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xAB) << i;
        ReleaseHeld();
    }
}

TEST_F(FileStreamerTest, StopReturnsWhileARequestWaitsForTheHeap)
{
    const std::string path = mDir.Write("half.raw", Pattern(3000, 9));
    gFileStreamer.Start(4096);
    ASSERT_TRUE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 1));
    ASSERT_NE(CollectOne(), nullptr);
    ASSERT_TRUE(gFileStreamer.RequestRead(path.c_str(), nullptr, CountCallback, 2));
    ASSERT_TRUE(WaitFor([] { return gFileStreamer.IsWaitingForHeap(); }, std::chrono::milliseconds(30000)));

    // The heap's block is held until after the stop: a stop that waited for the request would never return
    // (the case's time-out).
    gFileStreamer.Stop();

    CStreamPacketList list;
    ASSERT_TRUE(gFileStreamer.CollectDone(list));
    EXPECT_EQ(list.First()->mStatus, STREAM_HEAP_FULL);
    EXPECT_EQ(gCallbacks.load(), 1);
    gFileStreamer.Release(list);
    // The held block belonged to the heap that the stop deleted.
    ReleaseHeld();
}

TEST_F(FileStreamerTest, StopWithoutRequestsIsPrompt)
{
    gFileStreamer.Start(4096);
    gFileStreamer.Stop();
    gFileStreamer.Stop();
    gFileStreamer.Start(4096);
    const std::string path = mDir.Write("a.raw", Pattern(10, 1));
    ASSERT_TRUE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 0));
    ASSERT_NE(CollectOne(), nullptr);
}

TEST_F(FileStreamerTest, SlowdownPausesAfterEachPacket)
{
    const std::string path = mDir.Write("a.raw", Pattern(10, 1));
    stream_slowdown.SetInt(100);
    gFileStreamer.Start(4096);
    ASSERT_TRUE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 0));
    ASSERT_TRUE(gFileStreamer.RequestRead(path.c_str(), nullptr, nullptr, 1));
    CStreamPacketList list;
    const bool collected = CollectN(list, 2);
    gFileStreamer.Stop();
    stream_slowdown.SetInt(0);
    ASSERT_TRUE(collected);
    // The second packet was read only after the pause that followed the first.
    EXPECT_GE(list.First()->mNext->mMilliseconds, 100.0f);
    gFileStreamer.Release(list);
}

// The image steps of a pretend container: a 4-byte header holding the pixel byte count, then the pixels.
// Options 1 asks the decoder for a buffer of its own.
int FakeReadHeader(void* imageData, Zek::CFile& file, int sizeLimit, int* outDataSize)
{
    int32_t count = 0;
    if (file.Read(&count, 4) != 4 || count <= 0)
        return 0;
    memcpy(static_cast<uint8_t*>(imageData) + 8, &sizeLimit, 4);
    *outDataSize = count;
    return 4;
}

bool FakeDecode(void* imageData, int, uint8_t* bytes, int length)
{
    int32_t ownBuffer = 0;
    memcpy(&ownBuffer, static_cast<uint8_t*>(imageData) + 8, 4);
    if (!ownBuffer)
        return false;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
    memcpy(pixels, bytes, static_cast<size_t>(length));
    memcpy(imageData, &pixels, sizeof(pixels));
    return true;
}

TEST_F(FileStreamerTest, ImagesGoThroughTheImageSteps)
{
    std::vector<uint8_t> file = {16, 0, 0, 0};
    const std::vector<uint8_t> pixels = Pattern(16, 8);
    file.insert(file.end(), pixels.begin(), pixels.end());
    const std::string path = mDir.Write("tex.img", file);
    const std::string refused = mDir.Write("bad.img", {0, 0, 0, 0});

    gFileStreamer.Start(4096);
    // Without the image code every image request fails.
    ASSERT_TRUE(gFileStreamer.RequestImage(path.c_str(), nullptr, 0));
    CStreamPacket* p = CollectOne();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mStatus, STREAM_READ_FAILED);
    ReleaseHeld();

    StreamImageSteps steps;
    steps.readHeader = FakeReadHeader;
    steps.decode = FakeDecode;
    gFileStreamer.Stop();
    gFileStreamer.SetImageSteps(steps);
    gFileStreamer.Start(4096);
    for (int own : {0, 1})
    {
        SCOPED_TRACE(own);
        ASSERT_TRUE(gFileStreamer.RequestImage(path.c_str(), nullptr, own));
        p = CollectOne();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->mStatus, STREAM_DONE);
        ASSERT_NE(p->GetImagePixels(), nullptr);
        EXPECT_EQ(memcmp(p->GetImagePixels(), pixels.data(), pixels.size()), 0);
        EXPECT_EQ(p->mHeapBlock != nullptr, own == 0);
        ReleaseHeld();
    }
    ASSERT_TRUE(gFileStreamer.RequestImage(refused.c_str(), nullptr, 0));
    p = CollectOne();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mStatus, STREAM_READ_FAILED);
}
}  // namespace

// The streamer reads a terrain zone's files within a terrain file's cap (16 MB, more than its heap of 6.5 or
// 11.5 MB takes): a packed entry that unpacks to more is refused by its size before it is unpacked, with a
// line, and the request finishes as a file too big to stream.
TEST_F(FileStreamerTest, ATerrainEntryBeyondItsCapIsRefusedBeforeItIsUnpacked)
{
    const int64_t cap = Zek::FileKind_GetCap(Zek::FILE_KIND_TERRAIN).maxBytes;
    ASSERT_EQ(cap, int64_t(16) << 20);
    QpkTestEntry heights;
    heights.name = "p0_0/hmap.raw";
    heights.block = Lz4RunBlock("H", static_cast<size_t>(cap), '\0', "");
    heights.unpacked = static_cast<uint32_t>(cap + 1);
    const std::string archive = mDir.File("zones.qpk");
    ASSERT_TRUE(WriteBytes(archive.c_str(), BuildQpk({heights})));
    Zek::AddSearchPath(archive.c_str());
    const std::string log = mDir.File("stream.log");
    gLog.Open(log.c_str());
    gFileStreamer.Start(64 * 1024);
    ASSERT_TRUE(gFileStreamer.RequestRead("p0_0/hmap.raw", nullptr, nullptr, 0));
    CStreamPacket* p = CollectOne();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mStatus, STREAM_TOO_BIG);
    EXPECT_EQ(p->mHeapBlock, nullptr);
    gLog.Open("/dev/null");
    Zek::RemoveSearchPath(archive.c_str());
    EXPECT_NE(ReadWholeFile(log).find("Refused 'p0_0/hmap.raw' in archive '" + archive + "': it holds " +
                                      std::to_string(cap + 1) + " bytes, more than the " + std::to_string(cap) +
                                      " a terrain file may take"),
              std::string::npos)
        << ReadWholeFile(log);
}
