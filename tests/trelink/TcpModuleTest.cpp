/*
 * Exercises the image channel without a network: packets are built in memory, handed straight to
 * the module, and the result is read back from the image store. An acknowledgement announces pixel
 * type, width, height and count, which fixes the byte size to expect; image chunks then fill the
 * buffer until exactly that many bytes have arrived and the image turns ready. The order matters,
 * because chunks count only against an accepted acknowledgement. The first tests check the
 * checksum and the packet layout on which the rest depends.
 */
#include "trelink/TcpModule.h"

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

// Keeps the library's log file of a test run out of the user's Documents folder.
static const std::string& gDocumentsFolder = ScratchEnvFolder("XDG_DOCUMENTS_DIR", "trelink-test-documents-");

using namespace trlk;

namespace
{

// Reads four bytes as a little-endian number. The caller must make sure that at + 3 is still
// inside the vector, since nothing is checked here.
uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void Put(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The CRC has to be computed last, because it covers the type, sequence and data set before it. A
// test that wants a damaged packet alters a field afterwards.
TcpPacket Packet(uint32_t type, std::vector<uint8_t> data)
{
    TcpPacket packet;
    packet.type = type;
    packet.sequence = 7;
    packet.data = std::move(data);
    packet.UpdateCrc();
    return packet;
}

// The data is four little-endian 32-bit numbers, 16 bytes in all. Negative arguments pass through
// the unsigned cast and keep their bit pattern, so -1 travels as 0xFFFFFFFF.
TcpPacket Ack(int pixelType, int width, int height, int count)
{
    std::vector<uint8_t> data;
    for (int v : {pixelType, width, height, count})
        Put(data, static_cast<uint32_t>(v));
    return Packet(MT_GETIMAGE_ACK, data);
}

// Image bytes numbered from first, behind the 8 bytes the client skips.
TcpPacket Chunk(int size, int first)
{
    std::vector<uint8_t> data(8, 0xEE);
    // The numbering wraps after 255, so byte values repeat in chunks longer than 256.
    for (int i = 0; i < size; ++i)
        data.push_back(static_cast<uint8_t>(first + i));
    return Packet(MT_IMAGEDATA, data);
}

class TrelinkImageChannel : public ::testing::Test
{
protected:
    LinkSettings settings;
    CImageStore image;
    // Must stay below settings and image: members are constructed in order of declaration and the
    // module is built from both.
    CTcpModule module{settings, image};
};

}  // namespace

TEST(TrelinkCrc32c, CheckValueOfTheStandardString)
{
    const char* text = "123456789";
    EXPECT_EQ(Crc32c(reinterpret_cast<const uint8_t*>(text), 9), 0xE3069283u);
    EXPECT_EQ(Crc32c(nullptr, 0), 0u);
}

// The sequence counter belongs to the process and starts at 0, so no test that runs earlier in the
// same process may build a client packet.
TEST(TrelinkTcpPacket, ClientPacketsAreTwentyBytesWithSharedSequence)
{
    const std::vector<uint8_t> heartbeat = BuildClientPacket(MT_HEARTBEAT);
    const std::vector<uint8_t> request = BuildClientPacket(MT_GETIMAGE);
    for (const auto* packet : {&heartbeat, &request})
    {
        ASSERT_EQ(packet->size(), 20u);
        EXPECT_EQ(U32(*packet, 0), kTcpMagic);
        EXPECT_EQ(U32(*packet, 4), 0u);
        // The CRC covers bytes 4 to 15, leaving out the magic in front and the CRC itself at 16.
        EXPECT_EQ(U32(*packet, 16), Crc32c(packet->data() + 4, 12));
    }
    EXPECT_EQ(U32(heartbeat, 8), uint32_t(MT_HEARTBEAT));
    EXPECT_EQ(U32(request, 8), uint32_t(MT_GETIMAGE));
    EXPECT_EQ(U32(heartbeat, 12), 0u) << "the first packet of the process carries sequence 0";
    EXPECT_EQ(U32(request, 12), 1u);
}

TEST(TrelinkTcpPacket, SerializeAndParseHeadAgree)
{
    const TcpPacket packet = Chunk(5, 1);
    const std::vector<uint8_t> bytes = packet.Serialize();
    // A head of 16 bytes, then 8 skipped bytes plus 5 image bytes, then the CRC.
    ASSERT_EQ(bytes.size(), 16u + 13u + 4u);
    TcpPacket parsed;
    EXPECT_EQ(TcpPacket::ParseHead(bytes.data(), parsed), 13u);
    EXPECT_EQ(parsed.type, uint32_t(MT_IMAGEDATA));
    EXPECT_EQ(parsed.sequence, 7u);
    EXPECT_EQ(U32(bytes, bytes.size() - 4), Crc32c(bytes.data() + 4, bytes.size() - 8));
}

TEST_F(TrelinkImageChannel, ImageIsCompleteOnlyWithEveryByte)
{
    struct Case
    {
        const char* name;
        std::vector<int> chunks;
        bool ready;
        int64_t received;
    };
    // The acknowledgement announces 10 * 10 * 3 pixels of 3 bytes, so 900. A chunk that would pass
    // this is dropped whole: 500 + 401 is 901, the count stays at 500, and a later 400 still
    // completes the image.
    const Case cases[] = {
        {"whole image", {500, 400}, true, 900},
        {"one byte short", {500, 399}, false, 899},
        {"overflowing chunk is dropped", {500, 401}, false, 500},
        {"overflow then the right rest", {500, 401, 400}, true, 900},
        {"chunk after completion is dropped", {900, 1}, true, 900},
    };
    for (const Case& c : cases)
    {
        // A new acknowledgement starts the count again, which keeps the cases independent although
        // they share one store.
        module.HandlePacket(Ack(2, 10, 10, 3));
        int first = 0;
        for (int size : c.chunks)
        {
            module.HandlePacket(Chunk(size, first));
            first += size;
        }
        const ImageInfo info = image.Snapshot();
        EXPECT_EQ(info.byteSize, 900) << c.name;
        EXPECT_EQ(info.ready, c.ready) << c.name;
        EXPECT_EQ(image.BytesReceived(), c.received) << c.name;
    }
}

TEST_F(TrelinkImageChannel, ChunksAreAssembledInOrder)
{
    module.HandlePacket(Ack(0, 4, 3, 1));
    module.HandlePacket(Chunk(5, 0));
    module.HandlePacket(Chunk(7, 5));
    const ImageInfo info = image.Snapshot();
    ASSERT_TRUE(info.ready);
    ASSERT_EQ(info.byteSize, 12);
    std::vector<uint8_t> expected(12);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(std::vector<uint8_t>(info.buffer, info.buffer + 12), expected);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.count, 1);
    EXPECT_EQ(info.pixelType, 0);
}

TEST_F(TrelinkImageChannel, BytesPerPixelFollowPixelType)
{
    // Each image has 2 * 2 * 2 = 8 pixels. Types outside 0 to 2, here 3 and -5, count as one byte
    // per pixel.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {-5, 1}};
    for (auto [type, bytes] : cases)
    {
        module.HandlePacket(Ack(type, 2, 2, 2));
        EXPECT_EQ(image.Snapshot().byteSize, 8 * bytes) << "pixel type " << type;
    }
}

TEST_F(TrelinkImageChannel, BufferIsReplacedOnlyForLargerImages)
{
    module.HandlePacket(Ack(0, 10, 10, 1));
    const uint8_t* first = image.Snapshot().buffer;
    // 25 bytes fit into the 100 already allocated, so the pointer stays; the 400 bytes further
    // down do not fit.
    module.HandlePacket(Ack(0, 5, 5, 1));
    EXPECT_EQ(image.Snapshot().buffer, first);
    EXPECT_EQ(image.Snapshot().byteSize, 25);
    module.HandlePacket(Ack(0, 20, 20, 1));
    EXPECT_EQ(image.Snapshot().byteSize, 400);
    EXPECT_NE(image.Snapshot().buffer, nullptr);
}

TEST_F(TrelinkImageChannel, MalformedPacketsChangeNothing)
{
    module.HandlePacket(Ack(2, 10, 10, 3));
    module.HandlePacket(Chunk(100, 0));

    // With the 100 bytes already stored, these 800 would complete the image, so accepting the
    // broken CRC would show as ready.
    TcpPacket badCrc = Chunk(800, 100);
    badCrc.crc ^= 1;
    // Eight bytes hold only two of the four numbers, and the three bytes of the next packet do not
    // even fill the part that is skipped.
    TcpPacket shortAck = Packet(MT_GETIMAGE_ACK, {1, 0, 0, 0, 10, 0, 0, 0});
    TcpPacket shortData = Packet(MT_IMAGEDATA, {1, 2, 3});
    TcpPacket unknown = Packet(9, {1, 2, 3});
    for (const TcpPacket* p : {&badCrc, &shortAck, &shortData, &unknown})
        module.HandlePacket(*p);

    const ImageInfo info = image.Snapshot();
    EXPECT_EQ(info.byteSize, 900);
    EXPECT_FALSE(info.ready);
    EXPECT_EQ(image.BytesReceived(), 100);
}

TEST_F(TrelinkImageChannel, UnreasonableSizesAreRefused)
{
    // The last case would need 65535 * 65535 * 100 * 3 bytes, about 1.29 * 10^12, which also
    // overflows 32-bit arithmetic.
    const int cases[][4] = {{0, 0, 10, 1}, {0, -1, 10, 1}, {0, 10, 10, 0}, {2, 65535, 65535, 100}};
    for (const auto& c : cases)
    {
        module.HandlePacket(Ack(c[0], c[1], c[2], c[3]));
        EXPECT_EQ(image.Snapshot().byteSize, 0);
        module.HandlePacket(Chunk(1, 0));
        EXPECT_FALSE(image.Snapshot().ready) << "no image is expected after a refused acknowledgement";
    }
}

TEST_F(TrelinkImageChannel, NewShotClearsReady)
{
    module.HandlePacket(Ack(0, 2, 2, 1));
    module.HandlePacket(Chunk(4, 0));
    ASSERT_TRUE(image.Snapshot().ready);
    image.ClearReady();
    EXPECT_FALSE(image.Snapshot().ready);
    // All 4 bytes are still counted as received, so a plain comparison of received and expected
    // size would make the image ready again.
    module.HandlePacket(Chunk(0, 0));
    EXPECT_FALSE(image.Snapshot().ready) << "an empty chunk does not bring a finished image back";
}

TEST_F(TrelinkImageChannel, RequestIsNotQueuedWhileDown)
{
    EXPECT_FALSE(module.QueueImageRequest());
}
