// The connector's exports in one process: messages, platform and tee queries, trajectory conversion with
// the spin estimate, club data, the companion's writers and the poll thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OutputCapture.h"
#include "tests/velmarlink/VmlTestSupport.h"
#include "velmarlink/velmarlink.h"

namespace
{

// The members follow the order of the callback's arguments, because OnShot fills them by position.
struct Shot
{
    float speed, launch, azimuth, back, side, trajConf, spinConf;
};
struct Club
{
    float speed, path, attack, face, speedConf, pathConf, attackConf, faceConf;
};

// What the callbacks received, filled on whichever thread calls them.
struct Received
{
    // Guards both lists. The callbacks take it themselves, so a test must not hold it while it
    // calls something that runs a callback or waits for one.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Shot> shots;
    std::vector<Club> clubs;
};
// Global because the callbacks are plain functions without a context argument. SetUp empties it
// for the next test.
Received gReceived;

// Appends instead of overwriting, so that tests can also detect a shot that is delivered twice or
// not at all.
void OnShot(float speed, float launch, float azimuth, float back, float side, float trajConf, float spinConf)
{
    std::lock_guard<std::mutex> guard(gReceived.lock);
    gReceived.shots.push_back({speed, launch, azimuth, back, side, trajConf, spinConf});
    gReceived.changed.notify_all();
}

void OnClub(float speed, float path, float attack, float face, float speedConf, float pathConf, float attackConf,
            float faceConf)
{
    std::lock_guard<std::mutex> guard(gReceived.lock);
    gReceived.clubs.push_back({speed, path, attack, face, speedConf, pathConf, attackConf, faceConf});
    gReceived.changed.notify_all();
}

using namespace std::chrono_literals;

// Evaluates pred with gReceived.lock held, so pred may read the lists but must not lock again.
// Only OnShot and OnClub wake it; a condition on anything else needs the polling ::WaitFor.
template <class Pred>
bool WaitFor(Pred pred)
{
    std::unique_lock<std::mutex> guard(gReceived.lock);
    return gReceived.changed.wait_until(guard, WaitDeadline(std::chrono::seconds(3)), pred);
}

// Builds a record as the companion would write it: a direction vector, the ball speed in
// hundredths of m/s, the spin axis, the spin rate in revolutions per second and its confidence.
// The trajectory confidence is fixed at 0.95, which the tests expect back.
VmlTrajectoryInput Trajectory(double vx, double vy, double vz, double speedHundredths, double ax, double ay, double az,
                              double revsPerSecond, double spinConf)
{
    VmlTrajectoryInput in{};
    in.recordKind = 1;
    // This index appears in the log text "trajectory of shot 3" that a later test waits for.
    in.shotIndex = 3;
    in.remoteIndex = 4;
    double values[10] = {vx, vy, vz, 0.95, speedHundredths, ax, ay, az, revsPerSecond, spinConf};
    for (int i = 0; i < 10; ++i)
        in.values[i] = values[i];
    in.t[0] = 1.0;
    in.t[1] = 2.0;
    in.t[2] = 3.0;
    return in;
}

class VelmarlinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The name is chosen before a test calls vml_dllinit, so that start-up works on the test's
        // own block.
        mName = UseOwnBlockName("vml");
        std::lock_guard<std::mutex> guard(gReceived.lock);
        gReceived.shots.clear();
        gReceived.clubs.clear();
    }
    void TearDown() override
    {
        // Shutting down comes first, so that the poll thread has stopped before the callbacks are
        // cleared and the block's files are removed. Tests that have shut down already simply do
        // it twice.
        vml_dlldeinit();
        vml_RegShotDataCallback(nullptr);
        vml_RegClubDataCallback(nullptr);
        RemoveBlockFiles(mName);
    }
    // Both sides in this process; the companion's id keeps the poll thread out of the way.
    void StartAsCompanion() { vml_dllinit(1, "QS_COMPANION"); }

    std::string mName;
};

// Removes one message from the ring and returns its id, or -1 when there is none. The text is
// dropped.
int TakeMessage(int* param)
{
    int id = -1;
    std::string text;
    return vml_getMsg(&id, param, text) ? id : -1;
}

TEST_F(VelmarlinkTest, WithoutABlockQueriesAnswerTheirDefaults)
{
    EXPECT_EQ(vml_dllGetPlatform(), 0);
    EXPECT_EQ(vml_dllGetPlatformStr(), nullptr);
    // Starting at 9 shows that the outputs are set to zero even though the answer is UNKNOWN.
    float x = 9, y = 9, z = 9;
    EXPECT_EQ(vml_getTeePosition(&x, &y, &z), VML_DLL_TEE_POS_UNKNOWN);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    // Arming succeeds without a block and fills the process's own m_msg_ variables, but there is
    // no ring from which vml_getMsg could take the message.
    EXPECT_TRUE(vml_sendArm(3, "three"));
    EXPECT_EQ(m_msg_id, 5);
    EXPECT_EQ(m_msg_param, 3);
    EXPECT_EQ(m_msg_str, "three");
    EXPECT_TRUE(m_new_msg_flag);
    int param;
    EXPECT_EQ(TakeMessage(&param), -1);
    float values[12] = {};
    EXPECT_FALSE(vml_doneClubdata(values));
    float f[8];
    EXPECT_FALSE(vml_getTraj(f, f + 1, f + 2, f + 3, f + 4, f + 5, f + 6));
    EXPECT_FALSE(vml_getClub(f, f + 1, f + 2, f + 3, f + 4, f + 5, f + 6, f + 7));
    EXPECT_TRUE(vml_dllconnected());
}

TEST_F(VelmarlinkTest, ArmMessagesCarryTheirIdAndParameter)
{
    StartAsCompanion();
    struct Case
    {
        int param;
        const char* text;
        int id;
        int blockParam;
    };
    // Arm values 0 to 23 give message 5 and 24 gives 4, with the value as parameter. For 98 the
    // parameter comes from a case-sensitive search of the text: 3BALL gives 9 even when CAL is
    // present too, CAL alone 6, LIVE 8 and none of them 0. 99 gives message 15.
    const Case cases[] = {
        {24, "putter", 4, 24}, {0, "driver", 5, 0},    {23, "wedge", 5, 23},   {98, "CAL then 3BALL", 8, 9},
        {98, "xCALx", 8, 6},   {98, "cal LIVE", 8, 8}, {98, "cal live", 8, 0}, {99, "", 15, 99},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(vml_sendArm(c.param, c.text));
        EXPECT_EQ(m_msg_str, c.text);
        EXPECT_TRUE(m_new_msg_flag);
        int id = -1, param = -1;
        std::string text;
        ASSERT_TRUE(vml_getMsg(&id, &param, text));
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(param, c.blockParam);
        EXPECT_EQ(text, c.text);  // this process's own text; the block carries none
        // Taking the message clears the flag that the arm call set.
        EXPECT_FALSE(m_new_msg_flag);
    }
}

TEST_F(VelmarlinkTest, UnlistedArmValueRepeatsTheLastMessage)
{
    StartAsCompanion();
    for (int unlisted : {30, -1, 97})
    {
        SCOPED_TRACE(unlisted);
        // Puts a known message in place again, so each unlisted value is tested against the same
        // predecessor.
        vml_sendArm(7, "seven");
        int param;
        // This message has to be taken first; otherwise the read below would return it and not the
        // repeated one.
        ASSERT_EQ(TakeMessage(&param), 5);
        EXPECT_TRUE(vml_sendArm(unlisted, "other"));
        EXPECT_EQ(m_msg_str, "seven");
        EXPECT_FALSE(m_new_msg_flag);  // taken by vml_getMsg above and not set again
        // The unlisted call still writes a ring entry, but with the id and parameter of the
        // message before it.
        EXPECT_EQ(TakeMessage(&param), 5);
        EXPECT_EQ(param, 7);
    }
}

TEST_F(VelmarlinkTest, DisarmSendsDoneOrDisarmWithBlockParameterZero)
{
    StartAsCompanion();
    int param = -1;
    // 13 is sent as message 13, while other values such as 5 below become message 6. The block
    // parameter is 0 either way, and only m_msg_param keeps the caller's value.
    EXPECT_TRUE(vml_sendDisarm(13, "bye"));
    EXPECT_EQ(m_msg_id, 13);
    EXPECT_EQ(m_msg_param, 13);
    EXPECT_EQ(TakeMessage(&param), 13);
    EXPECT_EQ(param, 0);

    EXPECT_TRUE(vml_sendDisarm(5, "wemb"));
    EXPECT_EQ(m_msg_id, 6);
    EXPECT_EQ(m_msg_param, 5);
    EXPECT_EQ(m_msg_str, "wemb");
    EXPECT_EQ(TakeMessage(&param), 6);
    EXPECT_EQ(param, 0);
}

TEST_F(VelmarlinkTest, RingHandsOverMessagesInOrder)
{
    StartAsCompanion();
    // 24 gives id 4 and 9 gives id 5. The ring stores ids alone, so both reads below return the
    // parameter 9.
    vml_sendArm(24, "putter");
    vml_sendArm(9, "nine");
    int param = -1;
    EXPECT_EQ(TakeMessage(&param), 4);
    EXPECT_EQ(param, 9);  // one parameter for the whole ring: the one sent last
    EXPECT_EQ(TakeMessage(&param), 5);
    EXPECT_EQ(param, 9);
    EXPECT_EQ(TakeMessage(&param), -1);

    // Thirty-two unread messages bring the write index round to the read index: nothing to read.
    for (int i = 0; i < 32; ++i)
        vml_sendArm(i % 24, "club");
    // i % 24 stays within the arm values 0 to 23, so each of the 32 calls writes an entry. Equal
    // indices mean an empty ring, so a reader that falls this far behind loses all 32.
    EXPECT_EQ(TakeMessage(&param), -1);
}

TEST_F(VelmarlinkTest, SecondStartUpDropsUnreadMessagesAndPlatform)
{
    StartAsCompanion();
    vml_setsystemconfig(14, 40);
    vml_sendArm(2, "two");
    // Starts again without shutting down in between, with a platform code and an unread message
    // still in the block.
    vml_dllinit(1, "QS_COMPANION");
    EXPECT_TRUE(PollThreadsBecome(1));  // the first start-up's thread is stopped, not left running
    int param;
    EXPECT_EQ(TakeMessage(&param), -1);
    EXPECT_EQ(vml_dllGetPlatform(), 0);
    // The process's own copy of the last message is cleared as well, not just the block.
    EXPECT_EQ(m_msg_id, 0);
    EXPECT_TRUE(m_msg_str.empty());
}

TEST_F(VelmarlinkTest, PlatformCodeNamesThePlatform)
{
    StartAsCompanion();
    struct Case
    {
        int code;
        const char* text;
    };
    // An unlisted code, 0 included, yields a text and not null; null is the answer without a
    // block.
    const Case cases[] = {{40, "pomela_V1.0"}, {41, "vask_V1.0"}, {0, "unknown model"}, {42, "unknown model"}};
    for (const Case& c : cases)
    {
        vml_setsystemconfig(14, c.code);
        EXPECT_EQ(vml_dllGetPlatform(), c.code);
        const char* text = vml_dllGetPlatformStr();
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(VelmarlinkTest, TeePositionFollowsTheCompanionAndArmResetsIt)
{
    StartAsCompanion();
    float x, y, z;
    EXPECT_EQ(vml_getTeePosition(&x, &y, &z), VML_DLL_TEE_POS_UNKNOWN);
    // Only the three coordinates come back through vml_getTeePosition; the last argument has no
    // output there.
    vml_setteeposition(VML_DLL_TEE_POS_FOUND, 0.25f, -0.5f, 0.75f, 1.0f);
    EXPECT_EQ(vml_getTeePosition(&x, &y, &z), VML_DLL_TEE_POS_FOUND);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, -0.5f);
    EXPECT_EQ(z, 0.75f);
    // Arming for the next shot discards the position found for the previous one, so the companion
    // has to report it again.
    vml_sendArm(4, "four");
    EXPECT_EQ(vml_getTeePosition(&x, &y, &z), VML_DLL_TEE_POS_UNKNOWN);
}

TEST_F(VelmarlinkTest, TrajectoryBecomesLaunchValues)
{
    StartAsCompanion();
    // Twelve degrees in radians. Its cosine and sine form a direction of length 1, so the 40 m/s
    // expected below can only come from the separate speed value.
    const double r12 = 12.0 * M_PI / 180.0;
    struct Case
    {
        const char* what;
        VmlTrajectoryInput in;
        float speed, launch, azimuth, back, side;
    };
    // In the first case the launch angle is atan(10 / 30) = 18.43 degrees, the speed 3162 / 100
    // and the spin 50 * 60 = 3000 per minute. In the second, vy = -3 gives an azimuth of +5.71
    // degrees, and the axis (0, -0.8, 0.6) splits 3000 into 2400 back and -1800 side. Spin is
    // estimated at confidence 0.4 and 40 m/s, but not at confidence 0.5 or at 10 m/s.
    const Case cases[] = {
        {"worked example", Trajectory(30, 0, 10, 3162, 0, -1, 0, 50, 0.9), 31.62f, 18.43f, 0.0f, 3000.0f, 0.0f},
        {"measured spin to the side", Trajectory(30, -3, 0, 3015, 0, -0.8, 0.6, 50, 0.9), 30.15f, 0.0f, 5.71f, 2400.0f,
         -1800.0f},
        {"untrusted spin is estimated", Trajectory(std::cos(r12), 0, std::sin(r12), 4000, 0, -1, 0, 50, 0.4), 40.0f,
         12.0f, 0.0f, 3995.5f, 0.0f},
        {"confidence 0.5 keeps the measurement", Trajectory(std::cos(r12), 0, std::sin(r12), 4000, 0, -1, 0, 50, 0.5),
         40.0f, 12.0f, 0.0f, 3000.0f, 0.0f},
        {"slow ball keeps the measurement", Trajectory(std::cos(r12), 0, std::sin(r12), 1000, 0, -1, 0, 50, 0.2), 10.0f,
         12.0f, 0.0f, 3000.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(vml_doneTraj(&c.in));
        float speed, launch, azimuth, back, side, trajConf, spinConf;
        ASSERT_TRUE(vml_getTraj(&speed, &launch, &azimuth, &back, &side, &trajConf, &spinConf));
        EXPECT_NEAR(speed, c.speed, 0.005);
        EXPECT_NEAR(launch, c.launch, 0.005);
        EXPECT_NEAR(azimuth, c.azimuth, 0.005);
        EXPECT_NEAR(back, c.back, 0.5);
        EXPECT_NEAR(side, c.side, 0.5);
        EXPECT_NEAR(trajConf, 0.95, 1e-6);
        // The confidence is passed on as measured, even where the spin itself was replaced by an
        // estimate.
        EXPECT_NEAR(spinConf, c.in.values[9], 1e-6);
        // Taken: the flag is clear until the next trajectory.
        EXPECT_FALSE(vml_getTraj(&speed, &launch, &azimuth, &back, &side, &trajConf, &spinConf));
    }
}

TEST_F(VelmarlinkTest, ShotCallbackOnDemandRepeatsTheKeptShot)
{
    StartAsCompanion();
    vml_RegShotDataCallback(OnShot);
    VmlTrajectoryInput in = Trajectory(30, 0, 10, 3162, 0, -1, 0, 50, 0.9);
    ASSERT_TRUE(vml_doneTraj(&in));
    // The first call takes the new trajectory. The second finds none and delivers the kept values
    // again.
    vml_DllShotDataCallback();
    vml_DllShotDataCallback();
    // Locked only after the calls above, because OnShot needs the same mutex.
    std::lock_guard<std::mutex> guard(gReceived.lock);
    ASSERT_EQ(gReceived.shots.size(), 2u);
    for (const Shot& s : gReceived.shots)
    {
        EXPECT_NEAR(s.speed, 31.62, 0.005);
        EXPECT_NEAR(s.launch, 18.43, 0.005);
        EXPECT_NEAR(s.back, 3000, 0.5);
    }
}

TEST_F(VelmarlinkTest, ClubDataKeepsValuesWhenNoQualityIsTrusted)
{
    StartAsCompanion();
    vml_RegClubDataCallback(OnClub);
    // Values sit at 0, 2, 3 and 5, their confidences at 6, 8, 9 and 11. Slots 1, 4, 7 and 10 are
    // not passed to the callback, so a 99 showing up would reveal a wrong index.
    const float trusted[12] = {40, 99, 2, -3, 99, 0.5f, 0.9f, 0, 0.8f, 0.7f, 0, 0.6f};
    // The best quality here is exactly 0.5, which is not enough: the callback repeats the earlier
    // values but with these new confidences.
    const float untrusted[12] = {50, 50, 50, 50, 50, 50, 0.4f, 0.5f, 0.4f, 0.4f, 0.3f, 0.4f};
    ASSERT_TRUE(vml_doneClubdata(trusted));
    vml_DllClubDataCallback();
    ASSERT_TRUE(vml_doneClubdata(untrusted));
    vml_DllClubDataCallback();
    vml_DllClubDataCallback();  // nothing new: the same values again

    std::lock_guard<std::mutex> guard(gReceived.lock);
    ASSERT_EQ(gReceived.clubs.size(), 3u);
    const Club& a = gReceived.clubs[0];
    EXPECT_EQ(a.speed, 40);
    EXPECT_EQ(a.path, 2);
    EXPECT_EQ(a.attack, -3);
    EXPECT_EQ(a.face, 0.5f);
    EXPECT_EQ(a.speedConf, 0.9f);
    EXPECT_EQ(a.pathConf, 0.8f);
    EXPECT_EQ(a.attackConf, 0.7f);
    EXPECT_EQ(a.faceConf, 0.6f);
    // Entry 1 comes from the untrusted record and entry 2 from the call without new data; both
    // show the speed 40 and not 50.
    for (int i : {1, 2})
    {
        const Club& b = gReceived.clubs[i];
        EXPECT_EQ(b.speed, 40);
        EXPECT_EQ(b.face, 0.5f);
        EXPECT_EQ(b.speedConf, 0.4f);
        EXPECT_EQ(b.faceConf, 0.4f);
    }
}

TEST_F(VelmarlinkTest, GetClubNeedsOneTrustedQuality)
{
    StartAsCompanion();
    float v[4] = {-1, -1, -1, -1}, q[4];
    // Only slot 7 exceeds 0.5. It is not among the returned confidences, yet it is enough for the
    // record to be accepted.
    const float onlyUnused[12] = {41, 1, 3, -2, 1, 0.25f, 0, 0.9f, 0, 0, 0, 0};
    ASSERT_TRUE(vml_doneClubdata(onlyUnused));
    EXPECT_TRUE(vml_getClub(&v[0], &v[1], &v[2], &v[3], &q[0], &q[1], &q[2], &q[3]));
    EXPECT_EQ(v[0], 41);
    EXPECT_EQ(v[1], 3);
    EXPECT_EQ(v[2], -2);
    EXPECT_EQ(v[3], 0.25f);

    // Two qualities of exactly 0.5 show that the limit itself does not count as trusted.
    const float none[12] = {41, 1, 3, -2, 1, 0.25f, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f};
    ASSERT_TRUE(vml_doneClubdata(none));
    float untouched[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(vml_getClub(&untouched[0], &untouched[1], &untouched[2], &untouched[3], &q[0], &q[1], &q[2], &q[3]));
    // A refused record leaves the four values as the caller set them, while the confidences are
    // written all the same. Callers must therefore go by the return value before using the values.
    EXPECT_EQ(untouched[0], -1);
    EXPECT_EQ(q[0], 0.5f);
    EXPECT_EQ(q[1], 0.1f);
    EXPECT_EQ(q[3], 0.4f);
}

TEST_F(VelmarlinkTest, SetupTextIsCopiedAndMarksNoTrajectory)
{
    StartAsCompanion();
    // A second view of the same block for checking single bytes. It must come after the start-up
    // that creates the block.
    RawBlock raw(mName, false);
    ASSERT_TRUE(raw.Ok());
    VmlTrajectoryInput in = Trajectory(30, 0, 10, 3162, 0, -1, 0, 50, 0.9);
    ASSERT_TRUE(vml_doneTraj(&in));
    float f[7];
    // Takes the shot first, so that the flag is clear before the setup text arrives.
    ASSERT_TRUE(vml_getTraj(f, f + 1, f + 2, f + 3, f + 4, f + 5, f + 6));

    EXPECT_TRUE(vml_doneSetup(0, std::string(2000, 'a')));
    // The text starts at offset 4457 and is cut to 1022 characters, so index 1021 holds the last
    // one and index 1022 the terminating zero.
    EXPECT_EQ(raw.Get<char>(4457 + 1021), 'a');
    EXPECT_EQ(raw.Get<char>(4457 + 1022), 0);
    EXPECT_TRUE(vml_doneSetup(0, std::string(10, 'b')));
    EXPECT_EQ(raw.Get<char>(4457 + 9), 'b');
    // The shorter text replaces only its own ten bytes; the eleventh still comes from the longer
    // text before it.
    EXPECT_EQ(raw.Get<char>(4457 + 10), 'a');

    // The last shot must not come round again because a setup text arrived.
    EXPECT_EQ(raw.Get<uint8_t>(369), 0);
    EXPECT_FALSE(vml_getTraj(f, f + 1, f + 2, f + 3, f + 4, f + 5, f + 6));
}

TEST_F(VelmarlinkTest, SystemConfigSetsAndClearsFlagBits)
{
    StartAsCompanion();
    RawBlock raw(mName, false);
    ASSERT_TRUE(raw.Ok());
    struct Case
    {
        int type;
        uint32_t bit;
    };
    // The bit is 0x100 shifted left by type - 21, so 28 gives 0x100 << 7 = 0x8000. Type 27 is
    // missing because it changes nothing, as the end of the test checks.
    const Case cases[] = {{21, 0x100}, {22, 0x200}, {23, 0x400}, {24, 0x800}, {25, 0x1000}, {26, 0x2000}, {28, 0x8000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Bit 0 is set through type 20 and has to survive both the setting and the clearing of the
        // other bit.
        vml_setsystemconfig(20, 0x1);
        // Any nonzero value sets the bit, not just 1; zero clears it.
        vml_setsystemconfig(c.type, 5);
        EXPECT_EQ(raw.Get<uint32_t>(3816), 0x1u | c.bit);
        vml_setsystemconfig(c.type, 0);
        EXPECT_EQ(raw.Get<uint32_t>(3816), 0x1u);
    }
    vml_setsystemconfig(27, 1);
    EXPECT_EQ(raw.Get<uint32_t>(3816), 0x1u);
}

TEST_F(VelmarlinkTest, CompanionWritersRefuseMissingRecords)
{
    StartAsCompanion();
    RawBlock raw(mName, false);
    ASSERT_TRUE(raw.Ok());
    // A null record must be refused before its flag byte is raised, or the reader would take old
    // contents for new data. The flags checked are 3642 for club data, 369 for the trajectory and
    // 368 for the pre-trigger.
    EXPECT_FALSE(vml_doneClubdata(nullptr));
    EXPECT_EQ(raw.Get<uint8_t>(3642), 0);
    EXPECT_FALSE(vml_doneTraj(nullptr));
    EXPECT_FALSE(vml_sendpretrigger(nullptr));
    EXPECT_EQ(raw.Get<uint8_t>(369), 0);
    EXPECT_EQ(raw.Get<uint8_t>(368), 0);
}

TEST_F(VelmarlinkTest, PollThreadDeliversShotsAndClubDataAndStopsOnDeinit)
{
    vml_dllinit(11, "QS_GAME");
    EXPECT_TRUE(PollThreadsBecome(1));
    // Both callbacks are in place before the records are written, as the poll thread may take a
    // record at once.
    vml_RegShotDataCallback(OnShot);
    vml_RegClubDataCallback(OnClub);

    // The test writes the records itself, in the companion's place, while the connector runs with
    // the game's id.
    VmlTrajectoryInput in = Trajectory(30, 0, 10, 3162, 0, -1, 0, 50, 0.9);
    ASSERT_TRUE(vml_doneTraj(&in));
    const float club[12] = {35, 0, 1, -2, 0, 0.1f, 0.9f, 0, 0.9f, 0.9f, 0, 0.9f};
    ASSERT_TRUE(vml_doneClubdata(club));
    ASSERT_TRUE(WaitFor([] { return !gReceived.shots.empty() && !gReceived.clubs.empty(); }));
    {
        // The lock must be released before vml_dlldeinit, which waits for the poll thread: a
        // callback blocked on this mutex would never let that thread finish.
        std::lock_guard<std::mutex> guard(gReceived.lock);
        EXPECT_EQ(gReceived.shots.size(), 1u);
        EXPECT_NEAR(gReceived.shots[0].speed, 31.62, 0.005);
        EXPECT_EQ(gReceived.clubs[0].speed, 35);
    }

    vml_dlldeinit();
    EXPECT_TRUE(PollThreadsBecome(0));
}

// A shot callback still running when the game shuts the connector down: the shut-down waits for it, so the
// block is never unmapped under the poll thread.
std::atomic<bool> gInsideSlowCallback{false};
// Atomic because the poll thread sets it and the test reads it without a lock.
std::atomic<bool> gSlowCallbackDone{false};

void SlowShotCallback(float, float, float, float, float, float, float)
{
    // Announced before the sleep, so the test can start the shut-down while the callback still has
    // about 300 ms to run.
    gInsideSlowCallback = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gSlowCallbackDone = true;
}

TEST_F(VelmarlinkTest, DeinitWaitsForThePollThreadBeforeUnmapping)
{
    vml_dllinit(11, "QS_GAME");
    vml_RegShotDataCallback(SlowShotCallback);
    VmlTrajectoryInput in = Trajectory(30, 0, 10, 3162, 0, -1, 0, 50, 0.9);
    ASSERT_TRUE(vml_doneTraj(&in));
    // The slow callback does not signal gReceived.changed, so this uses the polling wait and not
    // the one defined above.
    ASSERT_TRUE(::WaitFor([] { return gInsideSlowCallback.load(); }, 10000ms));
    vml_dlldeinit();
    // Holds only if vml_dlldeinit waited for the callback, since it was called during the sleep.
    EXPECT_TRUE(gSlowCallbackDone);
}

// Shuts down on the poll thread itself, which cannot wait for its own end. The OnShot call
// afterwards, with zeros as a mere marker, proves that vml_dlldeinit returned.
void ShutDownFromCallback(float, float, float, float, float, float, float)
{
    vml_dlldeinit();
    OnShot(0, 0, 0, 0, 0, 0, 0);
}

TEST_F(VelmarlinkTest, ShutDownFromInsideTheShotCallbackEndsThePollThread)
{
    vml_dllinit(11, "QS_GAME");
    vml_RegShotDataCallback(ShutDownFromCallback);
    VmlTrajectoryInput in = Trajectory(30, 0, 10, 3162, 0, -1, 0, 50, 0.9);
    ASSERT_TRUE(vml_doneTraj(&in));
    ASSERT_TRUE(WaitFor([] { return !gReceived.shots.empty(); }));
    // The thread can end only after the callback has returned, so its end is polled for and not
    // expected at once.
    EXPECT_TRUE(PollThreadsBecome(0));
    EXPECT_EQ(vml_dllGetPlatformStr(), nullptr);  // the block is closed
}

// Another process truncates the block under the running connector: logged, the poll thread ends and the
// exports answer as without a block; the process carries on.
TEST_F(VelmarlinkTest, TruncatedBlockIsLoggedAndStopsTheConnector)
{
    vml_dllinit(11, "QS_GAME");
    ASSERT_TRUE(PollThreadsBecome(1));
    vml_RegShotDataCallback(OnShot);
    // Capturing starts before the truncation, because the poll thread may log the error
    // immediately afterwards.
    testing::internal::CaptureStdout();
    const int fd = shm_open(mName.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // The connector's mapping stays, but touching a page past the new end raises SIGBUS, which
    // would normally end the process.
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);
    // The results are collected while stdout is captured and checked after the capture ends, so
    // that failure messages are not swallowed.
    const bool stopped = PollThreadsBecome(0);
    float x = 9, y = 9, z = 9;
    const int tee = vml_getTeePosition(&x, &y, &z);
    const bool armed = vml_sendArm(5, "five");
    const char* platform = vml_dllGetPlatformStr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stopped);
    EXPECT_NE(out.find("ERROR: Shared memory buffer truncated to 0 bytes, expected 5486; connector stopped"),
              std::string::npos)
        << out;
    EXPECT_EQ(tee, VML_DLL_TEE_POS_UNKNOWN);
    EXPECT_EQ(x, 0.0f);
    EXPECT_TRUE(armed);
    EXPECT_EQ(platform, nullptr);
}

// The block's name is taken over by another block: the connector notices at its next access and stops
// rather than going on with a block nobody else sees; the new block is left alone.
TEST_F(VelmarlinkTest, ReplacedBlockIsNoticedAndLeftAlone)
{
    vml_dllinit(11, "QS_GAME");
    ASSERT_TRUE(PollThreadsBecome(1));
    OutputCapture out;
    // Removing the name does not disturb the connector's existing mapping. The replacement shows
    // only when the name is compared with what is mapped, and a new block takes that name on the
    // next line.
    shm_unlink(mName.c_str());
    RawBlock other(mName, true);
    ASSERT_TRUE(other.Ok());
    other.WriteHeader(20230220, 5486, 0x4B656561);
    // A marker in the new block. Finding 7 there at the end shows that the arm call below did not
    // write to this place.
    other.Put<int32_t>(140, 7);
    vml_sendArm(5, "five");
    // Whichever access comes first, the poll thread's or the call's, says so.
    EXPECT_TRUE(
        out.Wait("ERROR: Shared memory buffer removed or replaced by another process; connector stopped", 10000ms))
        << out.Text();
    out.Stop();
    EXPECT_TRUE(PollThreadsBecome(0));
    EXPECT_EQ(other.Get<int32_t>(140), 7);
    // The shut-down would normally remove the name, but by now it belongs to the other block.
    vml_dlldeinit();
    EXPECT_TRUE(BlockExists(mName)) << "the other block keeps its name";
}

// Values that are not finite numbers, written into the block, never reach the callbacks.
TEST_F(VelmarlinkTest, NonFiniteValuesNeverReachTheCallbacks)
{
    vml_dllinit(11, "QS_GAME");
    vml_RegShotDataCallback(OnShot);
    vml_RegClubDataCallback(OnClub);
    OutputCapture out;
    const double nan = std::nan("");
    // 1e308 is finite as a double, and even after the division by 100 the 1e306 is far beyond the
    // largest float, about 3.4e38. It has to be refused like a NaN.
    const VmlTrajectoryInput bad[] = {
        Trajectory(30, 0, 10, nan, 0, -1, 0, 50, 0.9),         // ball speed
        Trajectory(30, 0, 10, 1e308, 0, -1, 0, 50, 0.9),       // too large for a float
        Trajectory(30, 0, 10, 3162, 0, -1, 0, INFINITY, 0.9),  // spin rate
        Trajectory(nan, 0, 10, 3162, 0, -1, 0, 50, 0.9),       // direction
    };
    // Each record is refused before the next one takes its place.
    const std::string refused = "ERROR: trajectory of shot 3 holds values that are not finite, ignored";
    for (size_t n = 0; n < std::size(bad); ++n)
    {
        ASSERT_TRUE(vml_doneTraj(&bad[n]));
        // Waits for one more refusal per record. The block holds a single trajectory, so writing
        // the next one earlier could overwrite a record that was never examined.
        ASSERT_TRUE(out.Wait(refused, 10000ms, n + 1)) << n << "\n" << out.Text();
    }
    // The qualities are trusted at 0.9, so the refusal can come only from the speed that is not a
    // number.
    const float club[12] = {std::nanf(""), 0, 1, -2, 0, 0.1f, 0.9f, 0, 0.9f, 0.9f, 0, 0.9f};
    ASSERT_TRUE(vml_doneClubdata(club));
    ASSERT_TRUE(out.Wait("ERROR: club data holds values that are not finite, ignored", 10000ms)) << out.Text();
    {
        std::lock_guard<std::mutex> guard(gReceived.lock);
        EXPECT_TRUE(gReceived.shots.empty());
        EXPECT_TRUE(gReceived.clubs.empty());
    }
    // A valid shot afterwards shows that the refusals did not stop the poll thread, and its
    // arrival means that the earlier records have been dealt with.
    VmlTrajectoryInput good = Trajectory(30, 0, 10, 3162, 0, -1, 0, 50, 0.9);
    ASSERT_TRUE(vml_doneTraj(&good));
    ASSERT_TRUE(WaitFor([] { return !gReceived.shots.empty(); }));
    // One message per bad record: a refused trajectory is not examined again in the next poll
    // cycle.
    EXPECT_EQ(out.Count(refused), std::size(bad));
    out.Stop();
    std::lock_guard<std::mutex> guard(gReceived.lock);
    ASSERT_EQ(gReceived.shots.size(), 1u);
    EXPECT_NEAR(gReceived.shots[0].speed, 31.62, 0.005);
}

TEST_F(VelmarlinkTest, CompanionPollThreadLeavesTheRecordsAlone)
{
    StartAsCompanion();
    vml_RegShotDataCallback(OnShot);
    VmlTrajectoryInput in = Trajectory(30, 0, 10, 3162, 0, -1, 0, 50, 0.9);
    ASSERT_TRUE(vml_doneTraj(&in));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // several poll cycles
    {
        std::lock_guard<std::mutex> guard(gReceived.lock);
        EXPECT_TRUE(gReceived.shots.empty());
    }
    float f[7];
    // The trajectory can still be taken, so the companion's poll thread did not clear its flag. If
    // it had, the game in the other process would miss the shot.
    EXPECT_TRUE(vml_getTraj(f, f + 1, f + 2, f + 3, f + 4, f + 5, f + 6));
}

}  // namespace
