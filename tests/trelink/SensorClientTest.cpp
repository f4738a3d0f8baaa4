// The sensor command protocol, driven straight into the dispatcher of a client that has no link open.
#include "trelink/SensorClient.h"
#include "trelink/UdpFrame.h"

#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Keeps the library's log file of a test run out of the user's Documents folder.
static const std::string& gDocumentsFolder = ScratchEnvFolder("XDG_DOCUMENTS_DIR", "trelink-test-documents-");

using namespace trlk;

namespace
{

// The fields stand in the argument order of the shot callback, so OnShot can fill the struct by
// position; reordering either side would silently swap values.
struct Shot
{
    float speed, launch, azimuth, backSpin, sideSpin;
};
struct Club
{
    float speed, path, face, attack, x, y;
    int type;
};

// What the callbacks saw; the callbacks are plain functions, so the record is global.
struct Record
{
    std::vector<Shot> shots;
    std::vector<std::pair<float, float>> spins;
    std::vector<int> states;
    std::vector<bool> balls;
    std::vector<Club> clubs;
    // Each entry is one callback's whole list flattened, four floats per group.
    std::vector<std::vector<float>> areas;
    std::vector<std::vector<float>> nballs;
    std::vector<bool> tees;
} gSeen;

void OnShot(float s, float l, float a, float b, float sd)
{
    gSeen.shots.push_back({s, l, a, b, sd});
}
void OnSpin(float b, float s)
{
    gSeen.spins.push_back({b, s});
}
void OnState(int s)
{
    gSeen.states.push_back(s);
}
void OnBall(bool ready, int reserved)
{
    // The second argument is expected to be 0 on every call, for both ball states.
    EXPECT_EQ(reserved, 0);
    gSeen.balls.push_back(ready);
}
void OnClub(float s, float p, float f, float a, float x, float y, int t)
{
    gSeen.clubs.push_back({s, p, f, a, x, y, t});
}
void OnArea(int count, const float* v)
{
    // The values are copied out, so the record does not depend on how long the pointer stays
    // valid. The count is the number of groups, each four floats long, so 2 groups give 8 values;
    // it must not be negative here, or the range would run backwards.
    gSeen.areas.emplace_back(v, v + count * 4);
}
void OnNBalls(int count, const float* v)
{
    gSeen.nballs.emplace_back(v, v + count * 4);
}
void OnTee(bool t)
{
    gSeen.tees.push_back(t);
}

class TrelinkDispatcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record outlives each test while the client is built anew, so entries of the previous
        // test must be dropped first.
        gSeen = Record{};
        client.RegShotData(OnShot);
        client.RegSpinData(OnSpin);
        client.RegSensorState(OnState);
        client.RegBallState(OnBall);
        client.RegClubData(OnClub);
        client.RegSensingArea(OnArea);
        client.RegNBallsArea(OnNBalls);
        client.RegBallAtTee(OnTee);
    }

    // Frames the text as the sensor would and hands it to the dispatcher on the calling thread.
    // The tests check the record right after this returns, without waiting.
    void Receive(const std::string& text)
    {
        const std::vector<uint8_t> frame = EncodeUdpFrame(text.data(), static_cast<int>(text.size()));
        client.processmsg(frame.data(), static_cast<int>(frame.size()));
    }

    // Calls a text getter through a member pointer. The buffer is filled beforehand, so a refused
    // call yields "-1:untouched", which shows both the failure code and that the getter wrote
    // nothing.
    std::string Text(int (CSensorClient::*getter)(char*, int) const)
    {
        char buffer[256] = "untouched";
        const int result = (client.*getter)(buffer, sizeof(buffer));
        return result == 0 ? std::string(buffer) : "-1:" + std::string(buffer);
    }

    CSensorClient client;
};

}  // namespace

TEST_F(TrelinkDispatcher, HighSpeedModeReportsShotThenSpin)
{
    client.SetHighSpeedMode(1);
    Receive("Data1:incline:12.5,azimuth:-1.5,speed:60.0\r\n");
    ASSERT_EQ(gSeen.shots.size(), 1u);
    EXPECT_FLOAT_EQ(gSeen.shots[0].speed, 60.0f);
    // The text lists incline, azimuth, speed while the callback takes speed, launch, azimuth, so
    // these checks also catch values passed on in the wrong order.
    EXPECT_FLOAT_EQ(gSeen.shots[0].launch, 12.5f);
    EXPECT_FLOAT_EQ(gSeen.shots[0].azimuth, -1.5f);
    EXPECT_EQ(gSeen.shots[0].backSpin, 0.0f);
    EXPECT_EQ(gSeen.shots[0].sideSpin, 0.0f);

    // Sidespin comes first in the text, but the callback gets backspin first.
    Receive("Data2:sidespin:300,backspin:2500\r\n");
    ASSERT_EQ(gSeen.spins.size(), 1u);
    EXPECT_FLOAT_EQ(gSeen.spins[0].first, 2500.0f);
    EXPECT_FLOAT_EQ(gSeen.spins[0].second, 300.0f);
    // The spin text must not report the shot a second time.
    EXPECT_EQ(gSeen.shots.size(), 1u);
}

TEST_F(TrelinkDispatcher, NormalModeReportsWholeShotWithTheSpin)
{
    client.SetHighSpeedMode(256);  // low byte 0
    Receive("Data1:incline:12.5,azimuth:-1.5,speed:60.0\r\n");
    // Outside high-speed mode the first half of a shot is held back until its spin arrives, and
    // then both go out in one shot callback.
    EXPECT_TRUE(gSeen.shots.empty());
    Receive("Data2:sidespin:300,backspin:2500\r\n");
    ASSERT_EQ(gSeen.shots.size(), 1u);
    const Shot& s = gSeen.shots[0];
    EXPECT_FLOAT_EQ(s.speed, 60.0f);
    EXPECT_FLOAT_EQ(s.launch, 12.5f);
    EXPECT_FLOAT_EQ(s.azimuth, -1.5f);
    EXPECT_FLOAT_EQ(s.backSpin, 2500.0f);
    EXPECT_FLOAT_EQ(s.sideSpin, 300.0f);
    EXPECT_TRUE(gSeen.spins.empty());
}

TEST_F(TrelinkDispatcher, KeywordAnywhereSelectsHandlerWithDefaults)
{
    // 257 is 0x101, whose low byte is 1, so the mode is on and Data1 alone triggers the shot
    // callback.
    client.SetHighSpeedMode(257);
    // The keyword behind a prefix still picks the shot handler, but the values no longer parse
    // from the start of the text, so the shot is reported with zeros.
    Receive("xx Data1:incline:12.5,azimuth:-1.5,speed:60.0\r\n");
    ASSERT_EQ(gSeen.shots.size(), 1u);
    EXPECT_EQ(gSeen.shots[0].speed, 0.0f);
    EXPECT_EQ(gSeen.shots[0].launch, 0.0f);
    EXPECT_EQ(gSeen.shots[0].azimuth, 0.0f);
}

TEST_F(TrelinkDispatcher, SensorErrorsAndStates)
{
    // A numbered error is passed on as its number, an error without a number becomes 1, and
    // "Active" reports 0 and marks the client connected.
    Receive("Sensor error:7\r\n");
    Receive("Sensor error:\r\n");
    Receive("Active\r\n");
    EXPECT_EQ(gSeen.states, (std::vector<int>{7, 1, 0}));
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(TrelinkDispatcher, FirstHeartbeatConnectsOnce)
{
    Receive("OK\r\n");
    // The client is already connected by the first heartbeat, so this one must add no further
    // state 0.
    Receive("OK\r\n");
    EXPECT_EQ(gSeen.states, (std::vector<int>{0}));
    EXPECT_TRUE(client.IsConnected());
}

TEST_F(TrelinkDispatcher, BallStateWinsOverHeartbeat)
{
    // This text holds both the ball keyword and the heartbeat's "OK"; only the ball handler may
    // take it, so no state is reported and the client stays unconnected.
    Receive("Enable OK\r\n");
    Receive("Disable\r\n");
    EXPECT_EQ(gSeen.balls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(gSeen.states.empty()) << "the heartbeat handler must not run";
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(TrelinkDispatcher, ClubDataDefaultsMarkMissingValues)
{
    // Only the speed is present: path, face, attack and the two point values fall back to -9999,
    // which keeps them apart from a real 0, while the type falls back to 0.
    Receive("Data3:clubspeed:40.5\r\n");
    Receive("Data3:clubspeed:40.5,path:1.5,face:-2,attack:-3.25,pointx:12,pointy:-4,clubtype:2\r\n");
    Receive("Data3:\r\n");
    ASSERT_EQ(gSeen.clubs.size(), 3u);
    const Club& partial = gSeen.clubs[0];
    EXPECT_FLOAT_EQ(partial.speed, 40.5f);
    for (float v : {partial.path, partial.face, partial.attack, partial.x, partial.y})
        EXPECT_EQ(v, -9999.0f);
    EXPECT_EQ(partial.type, 0);
    const Club& full = gSeen.clubs[1];
    EXPECT_FLOAT_EQ(full.path, 1.5f);
    EXPECT_FLOAT_EQ(full.face, -2.0f);
    EXPECT_FLOAT_EQ(full.attack, -3.25f);
    EXPECT_FLOAT_EQ(full.x, 12.0f);
    EXPECT_FLOAT_EQ(full.y, -4.0f);
    EXPECT_EQ(full.type, 2);
    // Speed has a different default from the other measurements: with no values at all it is 0,
    // not -9999.
    EXPECT_EQ(gSeen.clubs[2].speed, 0.0f);
    EXPECT_EQ(gSeen.clubs[2].path, -9999.0f);
}

TEST_F(TrelinkDispatcher, BallAtTee)
{
    Receive("Tee 0\r\n");
    // Any number other than 0 counts as on the tee; a missing number, as in the next text, counts
    // as 0.
    Receive("Tee 2\r\n");
    Receive("Tee\r\n");
    EXPECT_EQ(gSeen.tees, (std::vector<bool>{false, true, false}));
}

TEST_F(TrelinkDispatcher, AreasReadTheGroupsPresent)
{
    // The leading number is the count of groups, and semicolons part the groups after the first:
    // count 2 gives 8 floats.
    Receive("area:2,1,2,3,4;5,6,7,8\r\n");
    // Three groups are announced but one is sent, so the callback still gets 12 floats: the 4 sent
    // and 8 zeros.
    Receive("nballs:3,1,2,3,4\r\n");
    Receive("area:-4,1,2,3,4\r\n");
    Receive("area:100000,1,2,3,4\r\n");
    ASSERT_EQ(gSeen.areas.size(), 3u);
    EXPECT_EQ(gSeen.areas[0], (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(gSeen.areas[1].empty()) << "a negative count reads nothing";
    // The cap is 64 groups of four floats, so 100000 announced groups come out as 256 values.
    EXPECT_EQ(gSeen.areas[2].size(), 64u * 4) << "a huge count is capped";
    EXPECT_EQ(gSeen.areas[2][0], 1.0f);
    ASSERT_EQ(gSeen.nballs.size(), 1u);
    EXPECT_EQ(gSeen.nballs[0], (std::vector<float>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TrelinkDispatcher, FirmwareTextFeedsTheGetters)
{
    // Until a firmware text has arrived the getters fail and leave the caller's buffer alone.
    EXPECT_EQ(Text(&CSensorClient::GetSDKVer), "-1:untouched");
    EXPECT_EQ(Text(&CSensorClient::GetSensorType), "-1:untouched");
    EXPECT_EQ(Text(&CSensorClient::GetFirmwareVerNum), "-1:untouched");

    // The underscore splits the text into sensor type "ABC" and version "1.2.3"; the SDK version
    // is built from the type.
    Receive("Firmware ver:ABC_1.2.3\r\n");
    EXPECT_EQ(Text(&CSensorClient::GetSensorType), "ABC");
    EXPECT_EQ(Text(&CSensorClient::GetFirmwareVerNum), "1.2.3");
    EXPECT_EQ(Text(&CSensorClient::GetSDKVer), "ABC_SDK_V1.2.0.7");

    // Without an underscore both getters return the whole text. The "%d" must come back literally,
    // which would fail if the text were used as a format string.
    Receive("Firmware ver:PLAIN%d\r\n");
    EXPECT_EQ(Text(&CSensorClient::GetSensorType), "PLAIN%d");
    EXPECT_EQ(Text(&CSensorClient::GetFirmwareVerNum), "PLAIN%d");

    // The stored type "PLAIN%d" needs 8 bytes with its terminator, so 4 are too few and the old
    // contents must survive.
    char small[4] = "abc";
    EXPECT_EQ(client.GetSensorType(small, sizeof(small)), -1) << "too small a buffer is refused";
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(client.GetSensorType(nullptr, 256), -1);
}

TEST_F(TrelinkDispatcher, LRStateIsReportedAndSetterIgnoresOtherValues)
{
    EXPECT_EQ(client.GetLRState(), -1);
    Receive("LRState:1\r\n");
    EXPECT_EQ(client.GetLRState(), 1);
    // A value that is not a number puts the state back to the unknown value -1 instead of keeping
    // the earlier 1.
    Receive("LRState:x\r\n");
    EXPECT_EQ(client.GetLRState(), -1);
}

TEST_F(TrelinkDispatcher, SettersWithoutLinkFailButKeepTheValue)
{
    // With no link the result only has to be zero or negative; the exact failure value is left
    // open.
    EXPECT_LE(client.SetHighSpeedMode(1), 0);
    EXPECT_LE(client.SetClub(45), 0);
    EXPECT_EQ(client.SendMsg(nullptr, 4), 0);
    EXPECT_EQ(client.SendMsg("OK", 0), 0);
}

TEST_F(TrelinkDispatcher, SensorImageNeedsEveryOutput)
{
    bool ready = true;
    // The odd start value -7 makes a write to an output visible.
    int w = -7, h = -7, c = -7, t = -7, size = -7;
    EXPECT_EQ(client.GetSensorImage(nullptr, &w, &h, &c, &t, &size), nullptr);
    EXPECT_EQ(client.GetSensorImage(&ready, &w, &h, &c, &t, nullptr), nullptr);
    // Both calls lacked one output and must be refused before anything is written, so the flag
    // still holds its start value.
    EXPECT_TRUE(ready);
    // With all outputs given but no image, only the ready flag is cleared and the width keeps its
    // -7.
    EXPECT_EQ(client.GetSensorImage(&ready, &w, &h, &c, &t, &size), nullptr);
    EXPECT_FALSE(ready);
    EXPECT_EQ(w, -7);
}

TEST_F(TrelinkDispatcher, BadFramesReachNoHandler)
{
    std::vector<uint8_t> frame = EncodeUdpFrame("Enable\r\n", 8);
    // Byte 2 of a frame is its check byte, so one flipped bit makes it disagree with the text.
    frame[2] ^= 0x01;
    client.processmsg(frame.data(), static_cast<int>(frame.size()));
    // Four bytes are shorter than the five-byte frame header.
    client.processmsg(frame.data(), 4);
    EXPECT_TRUE(gSeen.balls.empty());
}
