// The game's side of the connector against a companion process (VmlCompanionMain.cpp) that shares the
// block: arm and disarm messages go out, a trajectory and its club data come back through the callbacks.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/velmarlink/VmlTestSupport.h"
#include "velmarlink/velmarlink.h"
#include "tests/support/Wait.h"

// Handed to posix_spawn so that the companion runs with this process's environment.
extern char** environ;

namespace
{

// The lock guards every other member. The counters only grow and outlive a single test, so a test
// compares them with the values it noted beforehand.
struct Received
{
    std::mutex lock;
    std::condition_variable changed;
    int shots = 0;
    int clubs = 0;
    float shot[7] = {};
    float club[8] = {};
};
Received gReceived;

// Called from the connector's thread while the test waits, so the values are stored and counted
// under the lock before the waiting test is woken.
void OnShot(float speed, float launch, float azimuth, float back, float side, float trajConf, float spinConf)
{
    std::lock_guard<std::mutex> guard(gReceived.lock);
    const float values[7] = {speed, launch, azimuth, back, side, trajConf, spinConf};
    std::memcpy(gReceived.shot, values, sizeof values);
    ++gReceived.shots;
    gReceived.changed.notify_all();
}

// Stores the four values first and their four confidences after them, the order in which
// PlayOneShot compares them.
void OnClub(float speed, float path, float attack, float face, float speedConf, float pathConf, float attackConf,
            float faceConf)
{
    std::lock_guard<std::mutex> guard(gReceived.lock);
    const float values[8] = {speed, path, attack, face, speedConf, pathConf, attackConf, faceConf};
    std::memcpy(gReceived.club, values, sizeof values);
    ++gReceived.clubs;
    gReceived.changed.notify_all();
}

// The companion program, with the pipe on which it reports its steps.
class CompanionProcess
{
public:
    // Kills a companion that a failed test left running and reaps it, so no zombie remains. After
    // WaitForExit has collected the process mPid is -1 and no signal is sent, as the system may
    // have given the id to another process.
    ~CompanionProcess()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (mReport >= 0)
            close(mReport);
    }

    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        // Above 3, so that the child's dup2 onto 3 always makes a fresh descriptor.
        mReport = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
        // Both copies are close-on-exec, so the companion inherits only descriptor 3, which dup2
        // creates without that flag.
        int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
        close(fds[0]);
        close(fds[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);
        char* argv[] = {const_cast<char*>(VML_COMPANION_PATH), nullptr};
        int rc = posix_spawn(&mPid, VML_COMPANION_PATH, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end. Otherwise the pipe would never report its end
        // after the companion died, and NextLine would sit out its full three seconds.
        close(writeEnd);
        // A failed spawn leaves the id unspecified, and the destructor must not signal such a
        // process.
        if (rc != 0)
            mPid = -1;
        return rc == 0;
    }

    // The next reported line, or "" when none comes within three seconds.
    std::string NextLine()
    {
        // One deadline covers the whole call, so a companion that sends fragments cannot extend
        // the wait.
        auto deadline = WaitDeadline(std::chrono::seconds(3));
        for (;;)
        {
            // One read may bring several lines. Those left in mBuffer are served before the pipe
            // is polled again.
            std::size_t end = mBuffer.find('\n');
            if (end != std::string::npos)
            {
                std::string line = mBuffer.substr(0, end);
                mBuffer.erase(0, end + 1);
                return line;
            }
            const int left = WaitLeftMs(deadline);
            if (left <= 0)
                return "";
            pollfd p{mReport, POLLIN, 0};
            if (poll(&p, 1, left) <= 0)
                return "";
            char chunk[256];
            ssize_t n = read(mReport, chunk, sizeof chunk);
            // Zero means that the companion has closed its end; a fragment without a newline is
            // not returned.
            if (n <= 0)
                return "";
            mBuffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // The exit code, or -1 when it has not ended within three seconds.
    int WaitForExit()
    {
        int status = 0;
        // With WNOHANG waitpid returns 0 while the companion still runs, so the predicate holds
        // only once it has been reaped.
        if (!WaitFor([&] { return waitpid(mPid, &status, WNOHANG) == mPid; }, std::chrono::seconds(3),
                     std::chrono::milliseconds(10)))
            return -1;
        mPid = -1;
        // A companion ended by a signal also gives -1, so the caller cannot tell it from a
        // timeout.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t mPid = -1;
    int mReport = -1;
    std::string mBuffer;
};

class VelmarlinkPeerTest : public ::testing::Test
{
protected:
    void SetUp() override { mName = UseOwnBlockName("peer"); }
    void TearDown() override
    {
        vml_dlldeinit();
        RemoveBlockFiles(mName);
    }

    // One companion run: arm, take the shot and club data, disarm, and the companion ends.
    void PlayOneShot(CompanionProcess& companion)
    {
        // Shots of an earlier run or test are still counted in gReceived, so only the increase is
        // meaningful.
        int shotsBefore, clubsBefore;
        {
            std::lock_guard<std::mutex> guard(gReceived.lock);
            shotsBefore = gReceived.shots;
            clubsBefore = gReceived.clubs;
        }
        // Arm value 7 must reach the companion as message 5 with parameter 7. Its answer comes
        // only after that, so the counters above have to be read before this call.
        EXPECT_TRUE(vml_sendArm(7, R"({"club":"7 iron","player":"Ann","ball":"range"})"));
        ASSERT_EQ(companion.NextLine(), "msg 5 7");
        ASSERT_EQ(companion.NextLine(), "delivered");
        {
            std::unique_lock<std::mutex> guard(gReceived.lock);
            // Shot and club data arrive through separate callbacks, possibly after the companion
            // has reported "delivered", so the wait needs both. The lock is then held while the
            // values are compared.
            ASSERT_TRUE(gReceived.changed.wait_until(
                guard, WaitDeadline(std::chrono::seconds(3)),
                [&] { return gReceived.shots > shotsBefore && gReceived.clubs > clubsBefore; }));
            EXPECT_EQ(gReceived.shots, shotsBefore + 1);
            EXPECT_NEAR(gReceived.shot[0], 31.62, 0.005);  // speed m/s
            EXPECT_NEAR(gReceived.shot[1], 18.43, 0.005);  // launch angle
            EXPECT_NEAR(gReceived.shot[2], 0.0, 0.005);    // azimuth
            EXPECT_NEAR(gReceived.shot[3], 3000.0, 0.5);   // back spin
            EXPECT_NEAR(gReceived.shot[4], 0.0, 0.5);      // side spin
            EXPECT_NEAR(gReceived.shot[5], 0.95, 1e-6);
            EXPECT_NEAR(gReceived.shot[6], 0.9, 1e-6);
            // Club values pass through without arithmetic, so they are compared exactly, unlike
            // the converted shot values above.
            const float club[8] = {35.5f, -2.0f, -4.5f, 0.3f, 0.9f, 0.8f, 0.7f, 0.6f};
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(gReceived.club[i], club[i]) << "club value " << i;
        }

        // Platform and tee position are read before the disarm, while the companion is still
        // running.
        const char* platform = vml_dllGetPlatformStr();
        ASSERT_NE(platform, nullptr);
        EXPECT_STREQ(platform, "pomela_V1.0");
        float x, y, z;
        EXPECT_EQ(vml_getTeePosition(&x, &y, &z), VML_DLL_TEE_POS_FOUND);
        EXPECT_EQ(x, 0.25f);
        EXPECT_EQ(y, -0.5f);
        EXPECT_EQ(z, 0.0f);

        // The companion sees message 6 with parameter 0; the 7 given here does not travel in the
        // block.
        EXPECT_TRUE(vml_sendDisarm(7, "wemb"));
        EXPECT_EQ(companion.NextLine(), "msg 6 0");
        EXPECT_EQ(companion.WaitForExit(), 0);
    }

    std::string mName;
};

TEST_F(VelmarlinkPeerTest, CompanionCreatesTheBlockAndDeliversAShot)
{
    CompanionProcess companion;
    ASSERT_TRUE(companion.Start());
    ASSERT_EQ(companion.NextLine(), "ready");

    // The companion has already reported "ready", so the game joins a block that exists instead of
    // creating it.
    vml_dllinit(11, "QS_GAME");
    EXPECT_TRUE(PollThreadsBecome(1));
    vml_RegShotDataCallback(OnShot);
    vml_RegClubDataCallback(OnClub);
    // A failed ASSERT inside PlayOneShot returns only from that method, and the test goes on with
    // the lines below.
    PlayOneShot(companion);

    // Called here as well as in TearDown, because the checks below need the connector already shut
    // down.
    vml_dlldeinit();
    EXPECT_TRUE(PollThreadsBecome(0));
    EXPECT_FALSE(BlockExists(mName));  // both sides gone: the name is removed
}

TEST_F(VelmarlinkPeerTest, RestartedCompanionFindsTheGamesBlock)
{
    // Here the game comes first and holds the block through both runs, so the second companion
    // must join it and the callbacks need registering only once.
    vml_dllinit(11, "QS_GAME");
    vml_RegShotDataCallback(OnShot);
    vml_RegClubDataCallback(OnClub);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        // Declared inside the loop so that process and pipe of one run are gone before the next
        // run starts.
        CompanionProcess companion;
        ASSERT_TRUE(companion.Start());
        ASSERT_EQ(companion.NextLine(), "ready");
        PlayOneShot(companion);
        EXPECT_TRUE(BlockExists(mName));  // the game still holds it
    }
    vml_dlldeinit();
    EXPECT_FALSE(BlockExists(mName));
}

}  // namespace
