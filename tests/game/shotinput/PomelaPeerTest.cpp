// The companion-program provider against a stand-in companion (PomelaCompanionMain.cpp) on the
// connector's shared block: the provider finds or starts it, arms the monitor, and the shot and its club
// data come back from the connector's poll thread and reach the queue on the main thread.
#include "game/shotinput/DataProvider_Pomela.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ProviderProcess.h"
#include "tests/game/shotinput/ShotInputTestSupport.h"
#include "tests/support/Wait.h"

#include "velmarlink/VmlPlatform.h"
#include "velmarlink/velmarlink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using shotinput_test::ReadWholeFile;
using shotinput_test::RecordingHost;
using shotinput_test::ScratchFolder;
using shotinput_test::TakeStatuses;

class PomelaProvider : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClubTable_Build(gClubBags);
        // A block of this test's own, and the companion as "Quorsen.exe" in a folder of the test's own.
        mBlock = "/VMLQSSharedMemory.pomela." + std::to_string(getpid());
        setenv("VELMARLINK_SHM_NAME", mBlock.c_str(), 1);
        mCompanion = scratch.Path() + "Quorsen.exe";
        ASSERT_EQ(symlink(POMELA_COMPANION_PATH, mCompanion.c_str()), 0);
        CDataProvider_Pomela::sCompanionPath = mCompanion.c_str();
        // Long enough for a companion on a busy machine (or under a sanitizer) to make its block before the
        // first arm, which it would otherwise never see.
        CDataProvider_Pomela::sStartPauseMs = 1500;
        CDataProvider_Pomela::sArmPauseMs = 100;
        CDataProvider_Pomela::sDisarmPauseMs = 100;
    }
    void TearDown() override
    {
        unsetenv("POMELA_COMPANION_LOG");
        shm_unlink(mBlock.c_str());
        unlink(VmlPlatform_LockFilePath(mBlock).c_str());
    }

    // Frames on this (the main) thread until the predicate holds, at most three seconds.
    template <typename Pred>
    bool Frames(CDataProvider_Pomela& provider, Pred pred)
    {
        return WaitFor(
            [&]
            {
                provider.Update(0.016f);
                return pred();
            },
            std::chrono::seconds(3), std::chrono::milliseconds(10));
    }

    ScratchFolder scratch;
    RecordingHost host;
    std::string mBlock;
    std::string mCompanion;
};
}  // namespace

TEST(PomelaArmText, NamesClubAndBall)
{
    EXPECT_STREQ(Pomela_ArmText(7, false).GetBuffer(),
                 "{\n  \"Club\": \"c7\",\n  \"Name\": \"wemb\",\n  \"Ball Type\": \"Golf Ball\"\n}");
    EXPECT_STREQ(Pomela_ArmText(24, true).GetBuffer(),
                 "{\n  \"Club\": \"c24\",\n  \"Name\": \"wemb\",\n  \"Ball Type\": \"Almost Ball\"\n}");
}

TEST_F(PomelaProvider, MissingCompanionFailsInit)
{
    CDataProvider_Pomela::sCompanionPath = (scratch.Path() + "nothing/Quorsen.exe").c_str();
    CDataProvider_Pomela provider;
    EXPECT_FALSE(provider.Init());
    EXPECT_FALSE(provider.SetParam("club", "3"));
    Zek::CStr text;
    int a = 0, b = 0, c = 0;
    provider.GetStatusText(text, a, b, c);
    EXPECT_STREQ(text.GetBuffer(), "ZEL Pro/One N/A");
}

TEST_F(PomelaProvider, StartedCompanionArmsAndDeliversAShot)
{
    // Another program of this user runs meanwhile: it is neither taken for the companion nor ended.
    char* sleepArgs[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("20"), nullptr};
    pid_t bystander = -1;
    ASSERT_EQ(posix_spawn(&bystander, "/bin/sleep", nullptr, nullptr, sleepArgs, environ), 0);

    CDataProvider_Pomela provider;
    ASSERT_TRUE(provider.Init());
    const pid_t companion = provider.GetCompanionProcess();
    ASSERT_GT(companion, 0);
    EXPECT_NE(companion, bystander);
    EXPECT_TRUE(Process_RunsExecutable(companion, mCompanion.c_str()));
    EXPECT_FALSE(provider.IsSecondPlatform()) << "the companion reports the first platform";
    EXPECT_EQ(TakeStatuses(provider), (std::vector<int>{3, 3}));

    std::unique_ptr<CShotData> shot;
    ASSERT_TRUE(Frames(provider,
                       [&]
                       {
                           shot.reset(provider.TakeShot());
                           return shot != nullptr;
                       }))
        << "no shot";
    EXPECT_EQ(shot->valid, 1);
    EXPECT_EQ(shot->clubDataOnly, 0);
    EXPECT_EQ(shot->shotId, 0);
    EXPECT_NEAR(shot->launch.ballSpeed, 31.62f, 0.01f);
    EXPECT_NEAR(shot->launch.launchAngle, 18.43f, 0.01f);
    EXPECT_NEAR(shot->launch.backSpin, 3000.0f, 0.5f) << "spin confidence 0.9: measured";
    EXPECT_EQ(shot->launch.spinEstimated, 0);
    EXPECT_EQ(provider.GetArmState(), 0) << "a shot asks for a new arm";

    std::unique_ptr<CShotData> club;
    ASSERT_TRUE(Frames(provider,
                       [&]
                       {
                           club.reset(provider.TakeShot());
                           return club != nullptr;
                       }))
        << "no club data";
    EXPECT_EQ(club->clubDataOnly, 1);
    EXPECT_EQ(club->valid, 1);
    EXPECT_NEAR(club->launch.ballSpeed, 31.62f, 0.01f);
    EXPECT_FLOAT_EQ(club->launch.clubSpeed, 35.5f);
    EXPECT_FLOAT_EQ(club->club.clubPath, 2.0f) << "right-handed: the path changes sign";
    EXPECT_FLOAT_EQ(club->club.attackAngle, -4.5f);
    EXPECT_FLOAT_EQ(club->club.faceOffset, 0.3f);
    EXPECT_EQ(club->club.clubSpeedMissing, 0);

    // The tee position: found, and status 5.
    std::vector<int> statuses;
    ASSERT_TRUE(Frames(provider,
                       [&]
                       {
                           for (int code : TakeStatuses(provider))
                               statuses.push_back(code);
                           return !statuses.empty();
                       }));
    EXPECT_EQ(statuses[0], 5);

    // After the shot the game asks for a new arm.
    provider.SetParam("rearm", "");
    EXPECT_EQ(provider.GetArmState(), 1);

    provider.DeInit();
    EXPECT_FALSE(Process_IsRunning(companion)) << "the companion ends with the provider";
    EXPECT_TRUE(Process_IsRunning(bystander)) << "nothing else is ended";
    kill(bystander, SIGKILL);
    waitpid(bystander, nullptr, 0);
}

// The next record from the queue, running frames until it comes.
static std::unique_ptr<CShotData> NextRecord(CDataProvider_Pomela& provider)
{
    std::unique_ptr<CShotData> record;
    WaitFor(
        [&]
        {
            provider.Update(0.016f);
            record.reset(provider.TakeShot());
            return record != nullptr;
        },
        std::chrono::seconds(3), std::chrono::milliseconds(10));
    return record;
}

static int CountLines(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t pos = text.find(line + "\n"); pos != std::string::npos; pos = text.find(line + "\n", pos + 1))
        ++n;
    return n;
}

TEST_F(PomelaProvider, ArmsFollowTheClubAndConfidenceMarksTheShot)
{
    const std::string log = scratch.Path() + "companion.log";
    setenv("POMELA_COMPANION_LOG", log.c_str(), 1);
    CDataProvider_Pomela provider;
    ASSERT_TRUE(provider.Init());
    ASSERT_TRUE(NextRecord(provider));
    ASSERT_TRUE(NextRecord(provider));

    // A new club arms once; the companion answers club 3 with trajectory confidence 0.49 and spin
    // confidence 0.64.
    provider.SetParam("club", "3");
    provider.SetParam("club", "3");
    std::unique_ptr<CShotData> shot = NextRecord(provider);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->valid, 0) << "the game answers with a re-arm";
    EXPECT_EQ(shot->launch.ballSpeedEstimated, 1);
    EXPECT_EQ(shot->launch.launchAngleEstimated, 1);
    EXPECT_EQ(shot->launch.azimuthEstimated, 1);
    EXPECT_EQ(shot->launch.spinEstimated, 1);
    EXPECT_FLOAT_EQ(shot->launch.sideSpin, -0.2f * shot->launch.backSpin) << "azimuth 0: to the left";
    std::unique_ptr<CShotData> club = NextRecord(provider);
    ASSERT_TRUE(club);
    EXPECT_EQ(club->valid, 0);

    // The putter for a left-handed player: no launch angle and no spin; path keeps its sign, face angle
    // and face offset change theirs.
    provider.SetParam("hand_left", "");
    provider.SetParam("club", "24");
    shot = NextRecord(provider);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->valid, 1);
    EXPECT_EQ(shot->launch.launchAngle, 0.0f);
    EXPECT_EQ(shot->launch.backSpin, 0.0f);
    EXPECT_EQ(shot->launch.sideSpin, 0.0f);
    club = NextRecord(provider);
    ASSERT_TRUE(club);
    EXPECT_FLOAT_EQ(club->club.clubPath, -2.0f);
    EXPECT_FLOAT_EQ(club->club.faceAngle, -2.0f);
    EXPECT_FLOAT_EQ(club->club.faceOffset, -0.3f);

    provider.DeInit();
    const std::string messages = ReadWholeFile(log);
    EXPECT_EQ(CountLines(messages, "msg 5 7"), 1) << messages;
    EXPECT_EQ(CountLines(messages, "msg 5 3"), 1) << messages;
    EXPECT_EQ(CountLines(messages, "msg 4 24"), 1) << messages;
    EXPECT_NE(messages.find("msg 6 "), std::string::npos) << "disarmed at the end";
}

TEST_F(PomelaProvider, RunningCompanionIsFoundByItsExecutable)
{
    // The companion runs before the game starts: the provider finds it and starts no second one.
    const std::string log = scratch.Path() + "companion.log";
    setenv("POMELA_COMPANION_LOG", log.c_str(), 1);
    char* args[] = {const_cast<char*>(mCompanion.c_str()), nullptr};
    pid_t running = -1;
    ASSERT_EQ(posix_spawn(&running, mCompanion.c_str(), nullptr, nullptr, args, environ), 0);
    // Running means listening: the companion has made its block (a busy machine may take a while), so
    // the game's first arm is not skipped as one sent before the companion started.
    ASSERT_TRUE(
        WaitFor([&] { return ReadWholeFile(log).find("ready\n") != std::string::npos; }, std::chrono::seconds(10)));

    CDataProvider_Pomela provider;
    ASSERT_TRUE(provider.Init());
    EXPECT_EQ(provider.GetCompanionProcess(), running);
    std::unique_ptr<CShotData> shot;
    ASSERT_TRUE(Frames(provider,
                       [&]
                       {
                           shot.reset(provider.TakeShot());
                           return shot != nullptr;
                       }));
    provider.DeInit();
    EXPECT_FALSE(Process_IsRunning(running)) << "the companion ends with the provider";
}

TEST_F(PomelaProvider, TestShotsFollowConfidenceClubAndHand)
{
    CDataProvider_Pomela::sCompanionPath = (scratch.Path() + "nothing/Quorsen.exe").c_str();
    CDataProvider_Pomela provider;
    provider.Init();
    provider.TestShot(1.0f);
    provider.Update(0.016f);
    std::unique_ptr<CShotData> shot(provider.TakeShot());
    std::unique_ptr<CShotData> club(provider.TakeShot());
    ASSERT_TRUE(shot && club);
    EXPECT_FLOAT_EQ(shot->launch.ballSpeed, 70.0f);
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 22.0f) << "15 + club index 7";
    EXPECT_EQ(shot->launch.spinEstimated, 1) << "spin confidence below 0.65";
    EXPECT_LE(shot->launch.backSpin, gClubTable[7].spin * 1.25f);
    EXPECT_GE(shot->launch.backSpin, gClubTable[7].spin * 0.99f);
    EXPECT_FLOAT_EQ(std::fabs(shot->launch.sideSpin), 0.2f * shot->launch.backSpin);
    EXPECT_EQ(club->clubDataOnly, 1);
}
