// The shared block: its layout against the companion program's offsets, its creation, its checks and how
// long its name lives.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/velmarlink/VmlTestSupport.h"
#include "velmarlink/VmlSharedMemory.h"
#include "velmarlink/velmarlink.h"

namespace
{

// Gives a test a block name of its own, which vml_dllinit then uses although no test passes it
// one: RawBlock opened on mName sees what the exports wrote. Tests read the block through RawBlock
// at literal offsets instead of through VmlSharedMemory, so a mistake in the struct cannot cancel
// itself out.
class VmlSharedMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { mName = UseOwnBlockName("shm"); }
    // Runs even when an ASSERT leaves the body early, so the connector is shut down before the
    // block's files go. Some tests have already called vml_dlldeinit themselves, so here it must
    // tolerate a second call.
    void TearDown() override
    {
        vml_dlldeinit();
        RemoveBlockFiles(mName);
    }

    std::string mName;
};

// Needs no live block, hence TEST without the fixture. Offsets such as 3570 and 3643 are not
// multiples of four, so the struct has to stay packed; default alignment would shift the fields
// behind them.
TEST(VmlSharedMemoryLayout, StructFieldsSitAtTheContractOffsets)
{
    struct Row
    {
        std::size_t actual, expected;
        const char* field;
    };
    // VmlSharedMemory rows count from the start of the block, VmlTrajectory rows from the start of
    // the record. The record sits at 144, so velocityX at 24 is byte 144 + 24 = 168 of the block.
    const Row rows[] = {
        {offsetof(VmlSharedMemory, version), 0, "version"},
        {offsetof(VmlSharedMemory, size), 4, "size"},
        {offsetof(VmlSharedMemory, msgRing), 8, "message ring"},
        {offsetof(VmlSharedMemory, ringReadIndex), 136, "read index"},
        {offsetof(VmlSharedMemory, ringWriteIndex), 140, "write index"},
        {offsetof(VmlSharedMemory, trajectory), 144, "trajectory"},
        {offsetof(VmlSharedMemory, preTriggerFlag), 368, "pre-trigger flag"},
        {offsetof(VmlSharedMemory, newTrajectoryFlag), 369, "new-trajectory flag"},
        {offsetof(VmlSharedMemory, textSlots), 370, "text slots"},
        {offsetof(VmlSharedMemory, slotValues), 3570, "slot values"},
        {offsetof(VmlSharedMemory, clubReadyFlag), 3642, "club-ready flag"},
        {offsetof(VmlSharedMemory, club), 3643, "club record"},
        {offsetof(VmlSharedMemory, teeState), 3772, "tee state"},
        {offsetof(VmlSharedMemory, teePosition), 3776, "tee position"},
        {offsetof(VmlSharedMemory, teeStateCopy), 3808, "tee state copy"},
        {offsetof(VmlSharedMemory, configFlags), 3816, "configuration flags"},
        {offsetof(VmlSharedMemory, configValue13), 3820, "configuration value 13"},
        {offsetof(VmlSharedMemory, msgParam), 3824, "message parameter"},
        {offsetof(VmlSharedMemory, configValue11), 3828, "configuration value 11"},
        {offsetof(VmlSharedMemory, platform), 3832, "platform"},
        {offsetof(VmlSharedMemory, configValue15), 3836, "configuration value 15"},
        {offsetof(VmlSharedMemory, setupText), 4457, "setup text"},
        {offsetof(VmlSharedMemory, magic), 5482, "magic"},
        {offsetof(VmlTrajectory, recordKind), 8, "trajectory kind"},
        {offsetof(VmlTrajectory, shotIndex), 12, "trajectory shot index"},
        {offsetof(VmlTrajectory, velocityX), 24, "trajectory velocity"},
        {offsetof(VmlTrajectory, ballSpeed), 56, "trajectory ball speed"},
        {offsetof(VmlTrajectory, spinRate), 88, "trajectory spin rate"},
        {offsetof(VmlTrajectory, spinConfidence), 96, "trajectory spin confidence"},
        {offsetof(VmlTrajectory, further), 104, "trajectory further values"},
        {offsetof(VmlTrajectory, furtherByte), 168, "trajectory further byte"},
        {offsetof(VmlTrajectory, t), 176, "trajectory T values"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.field;
    // The magic is the last field: 5482 + 4 = 5486. Anything appended behind it fails here even if
    // the offsets above still hold.
    EXPECT_EQ(sizeof(VmlSharedMemory), 5486u);
}

TEST_F(VmlSharedMemoryTest, CreatorWritesItsValuesAtTheirOffsets)
{
    vml_dllinit(1, "QS_COMPANION");
    RawBlock raw(mName, false);
    ASSERT_TRUE(raw.Ok());

    EXPECT_EQ(raw.Get<uint32_t>(0), 20230220u);
    EXPECT_EQ(raw.Get<uint32_t>(4), 5486u);
    EXPECT_EQ(raw.Get<uint32_t>(5482), 0x4B656561u);

    struct Row
    {
        std::size_t offset;
        int32_t value;
    };
    // Both ring indices start at -1, so the first message sent moves the write index to 0 and uses
    // slot 0.
    std::vector<Row> rows = {
        {136, -1},  {140, -1},  {3634, 0},  {3638, 1}, {3764, 10}, {3768, 1}, {3772, 3},
        {3792, -1}, {3808, -1}, {3812, -1}, {3816, 0}, {3824, 0},  {3832, 0},
    };
    // Sixteen four-byte values run from 3570 to 3633 and end right before the field at 3634
    // checked above.
    for (std::size_t i = 0; i < 16; ++i)
        rows.push_back({3570 + 4 * i, -1});
    for (const Row& row : rows)
        EXPECT_EQ(raw.Get<int32_t>(row.offset), row.value) << "offset " << row.offset;
    // These twelve bytes fill the gap between the value at 3792 and the tee state copy at 3808.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(raw.Get<uint8_t>(3796 + i), 0xFF) << "offset " << 3796 + i;
    // Only the first byte of a 200-byte slot is checked, which is enough for an empty string. The
    // last slot starts at 370 + 200 * 15 = 3370 and ends at 3570, where the slot values begin.
    for (std::size_t slot = 0; slot < 16; ++slot)
        EXPECT_EQ(raw.Get<char>(370 + 200 * slot), 0) << "text slot " << slot;
    for (std::size_t offset : {368u, 369u, 3642u})
        EXPECT_EQ(raw.Get<uint8_t>(offset), 0) << "flag at " << offset;
}

// Calls the companion's exports and then the game's in one process, on one block. The order
// matters: the arm message at the end is checked by what it resets, so the flags, club data and
// tee state must have been set before it.
TEST_F(VmlSharedMemoryTest, CompanionExportsWriteAtTheirOffsets)
{
    vml_dllinit(1, "QS_COMPANION");
    RawBlock raw(mName, false);
    ASSERT_TRUE(raw.Ok());

    struct Config
    {
        int type, value;
        std::size_t offset;
    };
    // Type 12 writes 3824, the same field that arming later fills with its parameter.
    const Config configs[] = {
        {11, 111, 3828}, {13, 113, 3820}, {14, 41, 3832}, {15, 115, 3836}, {20, 0x5, 3816}, {12, 77, 3824},
    };
    for (const Config& c : configs)
    {
        EXPECT_EQ(vml_setsystemconfig(c.type, c.value), 0);
        EXPECT_EQ(raw.Get<int32_t>(c.offset), c.value) << "type " << c.type;
    }

    // One call stores the state twice, at 3772 and in the copy at 3808. The position values are
    // exact in binary, so comparing floats with EXPECT_EQ is sound.
    vml_setteeposition(4, 1.5f, 2.5f, 3.5f, 4.5f);
    EXPECT_EQ(raw.Get<int32_t>(3772), 4);
    EXPECT_EQ(raw.Get<int32_t>(3808), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(raw.Get<float>(3776 + 4 * i), 1.5f + i);

    float club[12];
    for (int i = 0; i < 12; ++i)
        club[i] = 10.0f + i;
    // The club floats start at 3643, directly behind the one-byte flag at 3642, and are therefore
    // unaligned in the block.
    ASSERT_TRUE(vml_doneClubdata(club));
    EXPECT_EQ(raw.Get<uint8_t>(3642), 1);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(raw.Get<float>(3643 + 4 * i), club[i]);

    // The three groups of doubles start at 100, 200 and 300, so a value copied into the wrong
    // group or position shows up as a wrong number.
    VmlTrajectoryInput in{};
    in.recordKind = 7;
    in.shotIndex = 21;
    in.remoteIndex = 22;
    in.thirdIndex = 23;
    for (int i = 0; i < 10; ++i)
        in.values[i] = 100.0 + i;
    for (int i = 0; i < 8; ++i)
        in.further[i] = 200.0 + i;
    in.furtherByte = 9;
    for (int i = 0; i < 3; ++i)
        in.t[i] = 300.0 + i;
    raw.Put<uint8_t>(144, 0xAB);  // a reserved byte of the record, which the copy leaves alone
    ASSERT_TRUE(vml_doneTraj(&in));
    EXPECT_EQ(raw.Get<uint8_t>(369), 1);
    EXPECT_EQ(raw.Get<uint8_t>(144), 0xAB);
    EXPECT_EQ(raw.Get<uint8_t>(152), 7);
    EXPECT_EQ(raw.Get<int32_t>(156), 21);
    EXPECT_EQ(raw.Get<int32_t>(160), 22);
    EXPECT_EQ(raw.Get<int32_t>(164), 23);
    // Record offset 24 plus 144 gives 168; ten doubles end at 248, where the further values start.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(raw.Get<double>(168 + 8 * i), 100.0 + i);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(raw.Get<double>(248 + 8 * i), 200.0 + i);
    EXPECT_EQ(raw.Get<uint8_t>(312), 9);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(raw.Get<double>(320 + 8 * i), 300.0 + i);

    // The same input still has recordKind 7, yet the block's kind byte becomes 0: a pre-trigger
    // does not carry over the caller's kind. This overwrites the kind checked above, so it must
    // come after those checks.
    ASSERT_TRUE(vml_sendpretrigger(&in));
    EXPECT_EQ(raw.Get<uint8_t>(368), 1);
    EXPECT_EQ(raw.Get<uint8_t>(152), 0);

    ASSERT_TRUE(vml_doneSetup(0, "setup"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(raw.Get<char>(4457 + i), "setup"[i]);

    // The game's arm message lands in ring slot 0 and clears what the companion had pending.
    ASSERT_TRUE(vml_sendArm(7, "seven"));
    EXPECT_EQ(raw.Get<int32_t>(140), 0);
    EXPECT_EQ(raw.Get<int32_t>(8), 5);
    EXPECT_EQ(raw.Get<int32_t>(3824), 7);
    // The tee state was 4 from vml_setteeposition; arming puts it back to its initial 3.
    EXPECT_EQ(raw.Get<int32_t>(3772), 3);
    for (std::size_t offset : {368u, 369u, 3642u})
        EXPECT_EQ(raw.Get<uint8_t>(offset), 0) << "flag at " << offset;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(raw.Get<float>(3643 + 4 * i), 0.0f);
    // The second message goes into slot 1, at 8 + 4 * 1 = 12, and the parameter drops from arm's 7
    // to 0.
    ASSERT_TRUE(vml_sendDisarm(13, "done"));
    EXPECT_EQ(raw.Get<int32_t>(140), 1);
    EXPECT_EQ(raw.Get<int32_t>(12), 13);
    EXPECT_EQ(raw.Get<int32_t>(3824), 0);
}

// A live block of another layout must not be used: its header mismatch is logged and the process goes on
// without a block and without a poll thread.
TEST_F(VmlSharedMemoryTest, MismatchingBlockIsRefusedWithALogLine)
{
    struct Case
    {
        // objectSize is the real length of the shared object, while size is what its header
        // claims; the cases vary them separately.
        const char* what;
        std::size_t objectSize;
        uint32_t version, size, magic;
        std::string line;
    };
    // With all three header fields wrong, only the version line is expected, which fixes the
    // version as the first header check. The 600-byte object is too short to hold the magic at
    // 5482, so its real length is reported instead of a header value.
    const Case cases[] = {
        {"version", 5486, 20230219, 5486, 0x4B656561,
         "ERROR: Shared memory buffer version mismatch, saw 20230219, expected 20230220\n"},
        {"size field", 5486, 20230220, 5000, 0x4B656561,
         "ERROR: Shared memory buffer size mismatch, saw 5000, expected 5486\n"},
        {"magic", 5486, 20230220, 5486, 0x12345678,
         "ERROR: Shared memory buffer magic number mismatch, saw 0x12345678, expected 0x4b656561\n"},
        {"version before size", 5486, 1, 2, 3,
         "ERROR: Shared memory buffer version mismatch, saw 1, expected 20230220\n"},
        {"short object", 600, 0, 0, 0, "ERROR: Shared memory buffer size mismatch, saw 600, expected 5486\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Held open through the whole iteration, so the block counts as live and is refused
        // instead of being created anew as an abandoned one would be.
        RawBlock peer(mName, true, c.objectSize);
        ASSERT_TRUE(peer.Ok());
        const bool fullSize = c.objectSize >= VML_SHM_SIZE;
        if (fullSize)
        {
            peer.WriteHeader(c.version, c.size, c.magic);
            // Marker values that the sends and setters below would change if they reached the
            // block.
            peer.Put<int32_t>(140, 4);
            peer.Put<int32_t>(3772, 2);
            peer.Put<int32_t>(3832, VML_PLATFORM_VASK);
        }

        testing::internal::CaptureStdout();
        vml_dllinit(11, "QS_GAME");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(out.find("vml_dllinit   OK"), std::string::npos);
        EXPECT_TRUE(PollThreadsBecome(0));

        // The platform queries answer from a refused block that can be read; nothing is written into it.
        if (fullSize)
        {
            EXPECT_EQ(vml_dllGetPlatform(), VML_PLATFORM_VASK);
            ASSERT_NE(vml_dllGetPlatformStr(), nullptr);
            EXPECT_STREQ(vml_dllGetPlatformStr(), "vask_V1.0");
        }
        else
        {
            EXPECT_EQ(vml_dllGetPlatform(), 0);
            EXPECT_EQ(vml_dllGetPlatformStr(), nullptr);
        }
        // Sending still returns true without a block, so the result alone does not prove delivery.
        EXPECT_TRUE(vml_sendArm(5, "five"));
        EXPECT_TRUE(vml_sendDisarm(6, "six"));
        vml_setteeposition(1, 1, 2, 3, 4);
        vml_setsystemconfig(14, 40);
        if (fullSize)
        {
            // Had the calls been written through, the write index would have moved on from 4, the
            // tee state would be 1 and the platform 40.
            EXPECT_EQ(peer.Get<int32_t>(140), 4);
            EXPECT_EQ(peer.Get<int32_t>(3772), 2);
            EXPECT_EQ(peer.Get<int32_t>(3824), 0);
            EXPECT_EQ(peer.Get<int32_t>(3832), VML_PLATFORM_VASK);
        }
        EXPECT_TRUE(PollThreadsBecome(0));
        // The next case needs a fresh connector and a free name. Shutting down leaves the name
        // because the peer still holds the block, so it is removed by hand; TearDown runs only
        // once, after the loop.
        vml_dlldeinit();
        EXPECT_TRUE(BlockExists(mName));
        RemoveBlockFiles(mName);
    }
}

TEST_F(VmlSharedMemoryTest, BlockLeftByACrashedProcessIsCreatedAnew)
{
    {
        RawBlock crashed(mName, true);
        ASSERT_TRUE(crashed.Ok());
        crashed.WriteHeader(1, 2, 3);  // whatever an old run left; nobody holds it any more
        crashed.Put<int32_t>(140, 9);
        // Gives up the hold on the block but leaves its name behind, as a process that died would.
        crashed.Abandon();
    }
    // Without a leftover name, vml_dllinit would simply create a first block and the checks below
    // would prove nothing about recovery.
    ASSERT_TRUE(BlockExists(mName));

    testing::internal::CaptureStdout();
    vml_dllinit(11, "QS_GAME");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("left behind by an ended process"), std::string::npos) << out;
    EXPECT_NE(out.find("FileMapping version 20230220 size 5486 magic 0x4b656561  Created Yes\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("wqrdll_init successful\n"), std::string::npos);

    RawBlock raw(mName, false);
    ASSERT_TRUE(raw.Ok());
    // The old block had version 1 and write index 9, so these values show that it was initialised
    // again and not adopted.
    EXPECT_EQ(raw.Get<uint32_t>(0), 20230220u);
    EXPECT_EQ(raw.Get<int32_t>(140), -1);
}

// A valid header makes the connector join the existing block. Capturing covers both start and
// shutdown, since the expected lines come from both calls.
TEST_F(VmlSharedMemoryTest, OpenerOfALiveBlockSaysSoAndLeavesItsName)
{
    RawBlock peer(mName, true);
    ASSERT_TRUE(peer.Ok());
    peer.WriteHeader(20230220, 5486, 0x4B656561);

    testing::internal::CaptureStdout();
    vml_dllinit(11, "QS_GAME");
    vml_dlldeinit();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Created No\n"), std::string::npos) << out;
    EXPECT_NE(out.find("wqrdll_deinit()\n\nwqrdll_deinit Shutdown\n"), std::string::npos) << out;
    // The other process still holds the block, so its name stays for a restarted peer to find.
    EXPECT_TRUE(BlockExists(mName));
}

// Counterpart of the test above: with no peer holding the block, the same shutdown takes the name
// away.
TEST_F(VmlSharedMemoryTest, LastProcessToCloseRemovesTheName)
{
    vml_dllinit(11, "QS_GAME");
    EXPECT_TRUE(BlockExists(mName));
    vml_dlldeinit();
    EXPECT_FALSE(BlockExists(mName));
}

}  // namespace
