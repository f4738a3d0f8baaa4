// The serial trigger sensor against a simulated device on a pseudo-terminal: the test writes the
// device's lines on the master side and reads what the game sends.
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/SerialSensor.h"
#include "game/shotinput/ShotInputSettings.h"
#include "tests/game/shotinput/ShotInputTestSupport.h"
#include "tests/support/ResetShotInput.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
using shotinput_test::RecordingHost;
using shotinput_test::ScratchFolder;

class SimulatedDevice
{
public:
    SimulatedDevice()
    {
        mMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (mMaster >= 0 && grantpt(mMaster) == 0 && unlockpt(mMaster) == 0)
            mSlavePath = ptsname(mMaster);
    }
    ~SimulatedDevice()
    {
        if (mMaster >= 0)
            close(mMaster);
    }
    const std::string& Path() const { return mSlavePath; }
    bool Ok() const { return mMaster >= 0 && !mSlavePath.empty(); }

    void Write(const std::string& bytes)
    {
        ASSERT_EQ(write(mMaster, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the game sent within the time.
    std::string Read(int timeoutMs)
    {
        std::string text;
        const auto end = WaitDeadline(std::chrono::milliseconds(timeoutMs));
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd p{mMaster, POLLIN, 0};
            if (poll(&p, 1, 20) > 0)
            {
                char buffer[256];
                const ssize_t n = read(mMaster, buffer, sizeof(buffer));
                if (n > 0)
                    text.append(buffer, static_cast<size_t>(n));
            }
            else if (!text.empty())
                break;
        }
        return text;
    }

private:
    int mMaster = -1;
    std::string mSlavePath;
};

// Polls until an answer other than nothing comes, for at most the time (a second by default).
int PollAnswer(CSerialSensor& sensor, std::chrono::milliseconds timeout = std::chrono::seconds(1))
{
    int answer = SENSOR_NOTHING;
    WaitFor(
        [&]
        {
            answer = sensor.Poll();
            return answer != SENSOR_NOTHING;
        },
        timeout, std::chrono::milliseconds(10));
    return answer;
}

class SerialSensorPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.Ok());
        ASSERT_TRUE(sensor.OpenDevice(device.Path().c_str()));
    }
    SimulatedDevice device;
    CSerialSensor sensor;
};

TEST_F(SerialSensorPeerTest, TriggerSplitOverTwoReadsIsReadWhole)
{
    device.Write("TRIGGER 25");
    EXPECT_EQ(PollAnswer(sensor, std::chrono::milliseconds(200)), SENSOR_NOTHING);
    device.Write("00 700\r\n");
    EXPECT_EQ(PollAnswer(sensor), SENSOR_TRIGGER);
    EXPECT_FLOAT_EQ(sensor.GetClubSpeed(), 25.0f);
    EXPECT_FLOAT_EQ(sensor.GetFaceAngle(), 7.0f);

    device.Write("TRIGGER 3550 -125\r\n");
    EXPECT_EQ(PollAnswer(sensor), SENSOR_TRIGGER);
    EXPECT_FLOAT_EQ(sensor.GetClubSpeed(), 35.5f);
    EXPECT_FLOAT_EQ(sensor.GetFaceAngle(), -1.25f);
}

TEST_F(SerialSensorPeerTest, StatusAndLevelsAnswers)
{
    device.Write("LEVELS 1 2 3 4 5 6 7 8\r\nOK\r\n");
    EXPECT_EQ(PollAnswer(sensor), SENSOR_LEVELS);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sensor.GetLevel(i), i + 1);
    // The second line of the same read is not lost.
    EXPECT_EQ(PollAnswer(sensor), SENSOR_STATUS_OK);

    // Seven levels are not a levels line; the old levels stay.
    device.Write("LEVELS 9 9 9 9 9 9 9\r\n");
    EXPECT_EQ(PollAnswer(sensor, std::chrono::milliseconds(200)), SENSOR_NOTHING);
    EXPECT_EQ(sensor.GetLevel(0), 1);

    // "OK" counts only once its line has ended; other text is ignored.
    device.Write("OK");
    EXPECT_EQ(PollAnswer(sensor, std::chrono::milliseconds(200)), SENSOR_NOTHING);
    device.Write("\r\nHELLO\r\nTRIGGER x y\r\n");
    EXPECT_EQ(PollAnswer(sensor), SENSOR_STATUS_OK);
    EXPECT_EQ(PollAnswer(sensor, std::chrono::milliseconds(200)), SENSOR_NOTHING);
}

TEST_F(SerialSensorPeerTest, RequestsGoOutWithoutLineEnd)
{
    EXPECT_TRUE(sensor.Send("STATUS"));
    EXPECT_EQ(device.Read(500), "STATUS");
    EXPECT_TRUE(sensor.Send("LEVELS"));
    EXPECT_EQ(device.Read(500), "LEVELS");
}

TEST(SerialSensor, ClosedPortAnswersNothing)
{
    CSerialSensor sensor;
    EXPECT_FALSE(sensor.OpenDevice("/nonexistent/zel-serial"));
    EXPECT_EQ(sensor.Poll(), SENSOR_NOTHING);
    EXPECT_FALSE(sensor.Send("STATUS"));
}

TEST(SerialSensor, SideSpinFromAzimuth)
{
    SimulatedDevice device;
    ASSERT_TRUE(device.Ok());
    CSerialSensor sensor;
    ASSERT_TRUE(sensor.OpenDevice(device.Path().c_str()));
    device.Write("TRIGGER 3000 200\r\n");
    ASSERT_EQ(PollAnswer(sensor), SENSOR_TRIGGER);
    EXPECT_NEAR(sensor.SideSpinFromAzimuth(2.0f), 40.0f, 0.01f);
}

// The test-mode provider turns triggers into shots and passes the console requests to the device.
TEST(SerialSensorProvider, TriggerBecomesATestShot)
{
    ScratchFolder folder;
    RecordingHost host;
    SimulatedDevice device;
    ASSERT_TRUE(device.Ok());
    ClubTable_Build(gClubBags);
    gShotInputSettings.SerialDevice = device.Path().c_str();
    shot_ballspeed_mph.SetFloat(167.0f);

    {
        CDataProvider_PC provider;
        ASSERT_TRUE(provider.Init());
        ASSERT_TRUE(gSerialSensor.IsOpen());
        provider.SetParam("club", "24");

        device.Write("TRIGGER 4000 ");
        provider.Update(0.016f);
        device.Write("150\r\n");
        CShotData* shot = nullptr;
        WaitFor(
            [&]
            {
                provider.Update(0.016f);
                shot = provider.TakeShot();
                return shot != nullptr;
            },
            std::chrono::seconds(1), std::chrono::milliseconds(10));
        ASSERT_NE(shot, nullptr);
        EXPECT_FLOAT_EQ(shot->launch.launchAngle, 0.0f);  // putter
        EXPECT_FLOAT_EQ(shot->launch.backSpin, 3000.0f);
        // Strength 1.5 x 40 m/s of 167 mph, halved for the putt.
        EXPECT_NEAR(shot->launch.ballSpeed, 167.0f * 0.6f * 0.44704f * 0.5f, 0.01f);
        EXPECT_GE(shot_azimuth.GetFloat(), 1.5f - 5.0f);
        EXPECT_LT(shot_azimuth.GetFloat(), 1.5f + 5.0f);
        EXPECT_NEAR(shot->launch.sideSpin, gSerialSensor.SideSpinFromAzimuth(shot_azimuth.GetFloat()), 0.01f);
        delete shot;
        const auto texts = host.Texts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], "Club speed 40.0");
        EXPECT_EQ(texts[1], "Face Angle 1.5");

        sensor_status.SetBool(true);
        sensor_levels.SetBool(true);
        provider.Update(0.016f);
        EXPECT_FALSE(sensor_status.GetBool());
        EXPECT_FALSE(sensor_levels.GetBool());
        EXPECT_EQ(device.Read(500), "STATUSLEVELS");

        device.Write("OK\r\n");
        bool answered = false;
        WaitFor(
            [&]
            {
                provider.Update(0.016f);
                for (const std::string& text : host.Texts())
                    answered = answered || text == "Sensor RESPOND Status OK";
                return answered;
            },
            std::chrono::seconds(1), std::chrono::milliseconds(10));
        EXPECT_TRUE(answered);
    }
    gSerialSensor.Close();
    TestReset_ProviderLog();
    TestReset_ShotInputSettings();
}
}  // namespace
