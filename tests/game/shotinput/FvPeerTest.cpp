// The camera-sensor provider through the client library against a simulated sensor on loopback: the
// library's threads call the provider back, and the assembled shot reaches the queue on the main thread.
#include "game/shotinput/DataProvider_FV.h"
#include "game/shotinput/ShotInputSettings.h"
#include "tests/game/shotinput/ShotInputTestSupport.h"
#include "tests/support/Wait.h"
#include "tests/trelink/SimSensor.h"
#include "trelink/Trelink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

// Keeps the library's log file of a test run out of the user's Documents folder.
static const std::string& gDocumentsFolder = ScratchEnvFolder("XDG_DOCUMENTS_DIR", "zel-fv-documents-");

namespace
{
using shotinput_test::RecordingHost;
using shotinput_test::ScratchFolder;
using shotinput_test::TakeStatuses;
using trelink_test::CSimSensor;

// Each case starts the provider itself, through Start or, where no connection is wanted, by
// calling Init. The library's threads then fill the provider while the test thread waits, and
// Frames plays the game loop that makes finished shots available.
class FvProvider : public ::testing::Test
{
protected:
    // The library runs at a fraction of the sensor's timing; the provider talks to the simulated sensor.
    void Start(int timerPercent)
    {
        // The ports are those the simulator already listens on, and they have to be in place
        // before Init, which starts connecting.
        const trlk_LinkConfig config{0, sim.UdpPort(), sim.TcpPort(), timerPercent};
        ASSERT_EQ(trlk_SetLinkConfig(&config), 0);
        gShotInputSettings.SensorAddress = "127.0.0.1";
        ASSERT_TRUE(provider.Init());
        ASSERT_TRUE(CSimSensor::WaitFor([this] { return provider.IsSensorActive(); }, 6000)) << "no connection";
        // Throws away the statuses of connecting, so that a case sees only the codes its own
        // messages cause.
        TakeStatuses(provider);
    }
    // Runs after a failed ASSERT too, and ends the provider's work while the simulator and the
    // host still exist.
    void TearDown() override { provider.DeInit(); }

    // Runs frames on this (the main) thread until the predicate holds or two seconds have passed.
    template <typename Pred>
    bool Frames(Pred pred)
    {
        return WaitFor(
            [&]
            {
                // The frame comes before the predicate, so a shot or status that this Update
                // delivers is seen in the same round.
                provider.Update(0.016f);
                return pred();
            },
            std::chrono::seconds(2), std::chrono::milliseconds(5));
    }

    Zek::CStr StatusText()
    {
        Zek::CStr text;
        // GetStatusText fills three numbers besides the text; the cases here compare only the
        // text.
        int a = 0, b = 0, c = 0;
        provider.GetStatusText(text, a, b, c);
        return text;
    }

    // Members are destroyed in reverse order, so the provider goes first and the simulator, host
    // and folder outlive it. Keep it declared last.
    ScratchFolder scratch;
    RecordingHost host;
    CSimSensor sim;
    CDataProvider_FV provider;
};
}  // namespace

// One shot is spread over three messages and must reach the queue as a single record, with signs
// and units converted on the way.
TEST_F(FvProvider, ShotSpinAndClubDataArriveOnceAssembled)
{
    Start(20);
    sim.SetFirmwareReply("Firmware ver:TRK_2.0.1\r\n");
    struct ClubCase
    {
        const char* club;
        const char* text;
    };
    // The cases cover the club values 1, 2 and 3. The neighbouring indexes 12 and 13 lie on either
    // side of the change from 1 to 2, so a border moved by one would fail here.
    for (const ClubCase& c :
         {ClubCase{"12", "Set club:1;clubDetail:1\r\n"}, ClubCase{"24", "Set club:3;clubDetail:45\r\n"},
          ClubCase{"13", "Set club:2;clubDetail:14\r\n"}})
    {
        provider.SetParam("club", c.club);
        EXPECT_TRUE(sim.WaitForText(c.text)) << c.club;
    }

    sim.Send("Enable\r\n");
    std::vector<int> statuses;
    ASSERT_TRUE(Frames(
        [&]
        {
            // Taking the codes removes them from the provider, so they are gathered across frames
            // instead of being compared frame by frame.
            for (int code : TakeStatuses(provider))
                statuses.push_back(code);
            return !statuses.empty();
        }));
    EXPECT_EQ(statuses, std::vector<int>{5}) << "ball ready after 0.2 s";

    // High-speed mode: the shot without spins, then its spins, then the club data.
    sim.Send("Data1:incline:12.5,azimuth:-1.5,speed:60.0\r\n");
    sim.Send("Data2:sidespin:300,backspin:-2500\r\n");
    sim.Send("Data3:clubspeed:41,path:2,face:-1,attack:-3,pointx:12,pointy:-4,clubtype:2\r\n");
    std::unique_ptr<CShotData> shot;
    ASSERT_TRUE(Frames(
        [&]
        {
            // TakeShot gives the caller ownership of the shot, or null when none is queued; the
            // unique_ptr frees it.
            shot.reset(provider.TakeShot());
            return shot != nullptr;
        }));
    EXPECT_EQ(shot->valid, 1);
    EXPECT_EQ(shot->shotId, 0);
    EXPECT_FLOAT_EQ(shot->launch.ballSpeed, 60.0f);
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 12.5f);
    EXPECT_FLOAT_EQ(shot->launch.azimuth, -1.5f);
    EXPECT_FLOAT_EQ(shot->launch.backSpin, 2500.0f) << "a negative back spin is turned";
    EXPECT_FLOAT_EQ(shot->launch.sideSpin, -300.0f) << "right-handed";
    EXPECT_FLOAT_EQ(shot->launch.clubSpeed, 41.0f);
    EXPECT_FLOAT_EQ(shot->club.clubPath, 2.0f);
    // The message carried path 2 and face -1; the expected angle agrees with their sum, 2 + (-1) =
    // 1.
    EXPECT_FLOAT_EQ(shot->club.faceAngle, 1.0f);
    EXPECT_FLOAT_EQ(shot->club.attackAngle, -3.0f);
    // The point of 12 arrives divided by 1000, as 0.012.
    EXPECT_FLOAT_EQ(shot->club.faceOffset, 0.012f);
    EXPECT_EQ(shot->club.clubPathMissing, 0);

    // Club data once more without a new shot completes nothing.
    sim.Send("Data3:clubspeed:40,path:1,face:1,attack:1,pointx:1,pointy:1,clubtype:1\r\n");
    // Sent after the stray club data, so waiting for its statuses also gives that data frames in
    // which a wrong second shot would show up.
    sim.Send("Disable\r\n");
    // Without this the 5 from before would still be the first entry and the check for 4 would
    // fail.
    statuses.clear();
    ASSERT_TRUE(Frames(
        [&]
        {
            for (int code : TakeStatuses(provider))
                statuses.push_back(code);
            return statuses.size() >= 2;
        }));
    EXPECT_EQ(statuses[0], 4) << "no ball after one was reported";
    EXPECT_EQ(provider.TakeShot(), nullptr) << "the shot arrives once";

    // Polled instead of read once, and matched only at its start, so text after the version is
    // left open.
    ASSERT_TRUE(CSimSensor::WaitFor([&] { return StatusText().StartsWith("Connected V1.2.0.7"); }))
        << StatusText().GetBuffer();
}

// The same kind of messages as for a right-handed player, with the signs a left-handed one needs,
// first with the path unmeasured and then with both angles there.
TEST_F(FvProvider, LeftHandedClubDataAndMissingValues)
{
    Start(20);
    provider.SetParam("hand_left", "");
    sim.Send("Data1:incline:10,azimuth:2,speed:50\r\n");
    sim.Send("Data2:sidespin:300,backspin:3000\r\n");
    // A path of -9999 means not measured. Mirroring must skip it, since a turned sign would make
    // it look like a real value of 9999.
    sim.Send("Data3:clubspeed:40,path:-9999,face:-1,attack:-3,pointx:12,pointy:0,clubtype:0\r\n");
    std::unique_ptr<CShotData> shot;
    ASSERT_TRUE(Frames(
        [&]
        {
            shot.reset(provider.TakeShot());
            return shot != nullptr;
        }));
    // The 300 sent keeps its sign here, while the right-handed case expects -300.
    EXPECT_FLOAT_EQ(shot->launch.sideSpin, 300.0f);
    EXPECT_EQ(shot->club.clubPathMissing, 1);
    EXPECT_FLOAT_EQ(shot->club.clubPath, kShotValueNotMeasured) << "an unmeasured path keeps its mark";
    // The face value -1 was sent, yet it counts as missing because the angle cannot be worked out
    // without the path.
    EXPECT_EQ(shot->club.faceAngleMissing, 1) << "no face angle without the path";
    EXPECT_FLOAT_EQ(shot->club.faceAngle, kShotValueNotMeasured);
    EXPECT_FLOAT_EQ(shot->club.attackAngle, -3.0f);
    // The offset is not mirrored: 12 gives 0.012 for either hand.
    EXPECT_FLOAT_EQ(shot->club.faceOffset, 0.012f);

    // Both measured: mirrored for a left-handed player.
    sim.Send("Data1:incline:10,azimuth:2,speed:50\r\n");
    sim.Send("Data2:sidespin:300,backspin:3000\r\n");
    sim.Send("Data3:clubspeed:40,path:2,face:-1,attack:-3,pointx:12,pointy:0,clubtype:0\r\n");
    ASSERT_TRUE(Frames(
        [&]
        {
            // The first empty answer already frees the earlier shot, so the loop can end only on a
            // new one.
            shot.reset(provider.TakeShot());
            return shot != nullptr;
        }));
    EXPECT_FLOAT_EQ(shot->club.clubPath, -2.0f);
    // Path 2 and face -1 add up to 1, which mirroring turns into -1.
    EXPECT_FLOAT_EQ(shot->club.faceAngle, -1.0f);
}

TEST_F(FvProvider, LostSensorIsReportedAsNotConnected)
{
    // The timers run at 5 percent here, so that the silence is noticed well within the wait.
    Start(5);
    EXPECT_TRUE(StatusText().StartsWith("Connected"));
    sim.answerHeartbeat = false;
    // No frames run during this wait: losing and regaining the sensor has to show without Update.
    ASSERT_TRUE(CSimSensor::WaitFor([this] { return !provider.IsSensorActive(); }, 6000));
    EXPECT_TRUE(StatusText().StartsWith("Not connected (")) << StatusText().GetBuffer();
    sim.answerHeartbeat = true;
    ASSERT_TRUE(CSimSensor::WaitFor([this] { return provider.IsSensorActive(); }, 6000)) << "no reconnection";
    EXPECT_TRUE(StatusText().StartsWith("Connected"));
}

// Start cannot be used, because it insists on a connection.
TEST_F(FvProvider, TestShotWithoutSensor)
{
    const trlk_LinkConfig config{0, sim.UdpPort(), sim.TcpPort(), 20};
    ASSERT_EQ(trlk_SetLinkConfig(&config), 0);
    // Has to be switched off before Init, or the provider could connect before the first check.
    sim.answerHeartbeat = false;
    gShotInputSettings.SensorAddress = "127.0.0.1";
    provider.Init();
    EXPECT_EQ(TakeStatuses(provider), std::vector<int>{0});
    EXPECT_TRUE(StatusText().StartsWith("Not connected (")) << StatusText().GetBuffer();
    provider.SetParam("hand_right", "");  // the hand outlives one provider; earlier cases may leave it left
    provider.TestShot(1.0f);
    EXPECT_EQ(provider.TakeShot(), nullptr) << "handed over in Update";
    provider.Update(0.016f);
    std::unique_ptr<CShotData> shot(provider.TakeShot());
    ASSERT_TRUE(shot);
    EXPECT_FLOAT_EQ(shot->launch.ballSpeed, 50.0f);
    EXPECT_FLOAT_EQ(shot->launch.sideSpin, 100.0f);
    EXPECT_FLOAT_EQ(shot->club.faceOffset, -0.01f);
}
