// The library through its exported functions against a simulated sensor on loopback.
#include "tests/support/Scratch.h"
#include "tests/trelink/SimSensor.h"
#include "trelink/Trelink.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Keeps the library's log file of a test run out of the user's Documents folder.
static const std::string& gDocumentsFolder = ScratchEnvFolder("XDG_DOCUMENTS_DIR", "trelink-test-documents-");

using trelink_test::CSimSensor;
using trelink_test::SimImage;

namespace
{

struct Shot
{
    float speed, launch, azimuth, backSpin, sideSpin;
};
struct Club
{
    float speed, path, face, attack, x, y;
    int type;
};

// What the callbacks saw, written on the library's threads.
struct Record
{
    // Guards the vectors below: the library's threads append while the test thread reads through
    // Copy and CountState. It is not recursive, so those methods must not be called with it held.
    std::mutex mutex;
    std::vector<Shot> shots;
    std::vector<std::pair<float, float>> spins;
    std::vector<int> states;
    std::vector<bool> balls;
    std::vector<Club> clubs;

    // Empties the vectors one by one, because a record holding a mutex cannot be replaced by
    // assignment. A vector added to the record must be cleared here too, or its entries leak into
    // the next test.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        shots.clear();
        spins.clear();
        states.clear();
        balls.clear();
        clubs.clear();
    }
    // Takes a reference to one of this record's own vectors and returns a copy. The copy is made
    // before the lock is released, so the caller can inspect it while callbacks go on appending.
    template <typename T>
    std::vector<T> Copy(const std::vector<T>& v)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return v;
    }
    int CountState(int state)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(states.begin(), states.end(), state));
    }
} gSeen;

void OnShot(float s, float l, float a, float b, float sd)
{
    std::lock_guard<std::mutex> lock(gSeen.mutex);
    gSeen.shots.push_back({s, l, a, b, sd});
}
void OnSpin(float b, float s)
{
    std::lock_guard<std::mutex> lock(gSeen.mutex);
    gSeen.spins.push_back({b, s});
}
void OnState(int state)
{
    std::lock_guard<std::mutex> lock(gSeen.mutex);
    gSeen.states.push_back(state);
}
void OnBall(bool ready, int)
{
    std::lock_guard<std::mutex> lock(gSeen.mutex);
    gSeen.balls.push_back(ready);
}
void OnClub(float s, float p, float f, float a, float x, float y, int t)
{
    std::lock_guard<std::mutex> lock(gSeen.mutex);
    gSeen.clubs.push_back({s, p, f, a, x, y, t});
}

std::string Getter(int (*getter)(char*, int))
{
    char buffer[256] = {};
    return getter(buffer, sizeof(buffer)) == 0 ? std::string(buffer) : std::string("<none>");
}

class TrelinkSensorPeer : public ::testing::Test
{
protected:
    // Functional cases run at a fifth of the sensor's timing; the watchdog cases shorten it further.
    void SetUp() override { Configure(20); }

    // Points the library at this test's simulated sensor and starts from an empty record. SetUp
    // has already run it at 20 percent; a test that needs another timing calls it again before
    // Connect, and the later configuration replaces the earlier one.
    void Configure(int timerPercent)
    {
        gSeen.Clear();
        // Local port 0 lets the system choose a free port for the client, so tests do not compete
        // for a fixed one.
        const trlk_LinkConfig config{0, sim.UdpPort(), sim.TcpPort(), timerPercent};
        ASSERT_EQ(trlk_SetLinkConfig(&config), 0);
        trlk_RegShotDataCallback(OnShot);
        trlk_RegSpinDataCallback(OnSpin);
        trlk_RegSensorStateCallback(OnState);
        trlk_RegBallStateCallback(OnBall);
        trlk_RegClubDataCallback(OnClub);
    }

    // Runs before the fixture's members are destroyed, so the library lets go of the link while
    // the simulated sensor still exists.
    void TearDown() override { trlk_ShutDown(); }

    // Opens the link and waits until the first heartbeat answer has connected it.
    void Connect()
    {
        ASSERT_EQ(trlk_Init("127.0.0.1"), 0);
        // State 0 is the connected report. The assertion leaves only this helper on failure, so a
        // test calling it runs on and fails at its own checks.
        ASSERT_TRUE(CSimSensor::WaitFor([] { return gSeen.CountState(0) >= 1; }, 6000)) << "no connection";
    }

    // Each test gets its own sensor, with fresh ports and an empty list of received texts.
    CSimSensor sim;
};

}  // namespace

TEST(TrelinkSensorPeerConfig, RejectsValuesOutOfRange)
{
    // Each row breaks one field and keeps the others valid: local port -1, sensor UDP port 0, TCP
    // port 70000 (above 65535), and timer percentages 0 and 101 on either side of the range 1 to
    // 100.
    const trlk_LinkConfig bad[] = {{-1, 1, 1, 100}, {0, 0, 1, 100}, {0, 1, 70000, 100}, {0, 1, 1, 0}, {0, 1, 1, 101}};
    for (const trlk_LinkConfig& config : bad)
        EXPECT_EQ(trlk_SetLinkConfig(&config), -1);
    EXPECT_EQ(trlk_SetLinkConfig(nullptr), -1);
    EXPECT_EQ(trlk_Init("not an address"), -1);
}

TEST_F(TrelinkSensorPeer, HandshakeSendsStoredSettingsOnFirstHeartbeat)
{
    // Before the link exists the setters fail but keep their values.
    EXPECT_LE(trlk_SetHighSpeedMode(257), 0);
    EXPECT_LE(trlk_SetClub(14), 0);
    EXPECT_EQ(Getter(trlk_GetSDKVer), "<none>");
    // The reply must be in place before Connect, because the client asks for the firmware during
    // the handshake.
    sim.SetFirmwareReply("Firmware ver:TRK_2.0.1\r\n");
    sim.lrStateReply = 1;

    Connect();
    EXPECT_TRUE(sim.WaitForText("Get firmware ver\r\n"));
    EXPECT_TRUE(sim.WaitForText("Get LRState\r\n"));
    // The mode set before the link was 257; its low byte 1 is what goes out, which also proves
    // that the failed setter kept the value.
    EXPECT_TRUE(sim.WaitForText("Set WFS:1\r\n"));
    EXPECT_TRUE(sim.WaitForText("Set club:2;clubDetail:14\r\n"));
    EXPECT_TRUE(sim.WaitForText("OK\r\n", 3)) << "the heartbeat goes out every watch cycle";
    // The state changes only when the sensor's answer has come back, so seeing the request in the
    // sensor's list is not enough.
    EXPECT_TRUE(CSimSensor::WaitFor([] { return trlk_GetLRState() == 1; }));
    EXPECT_EQ(Getter(trlk_GetSensorType), "TRK");
    EXPECT_EQ(Getter(trlk_GetFirmwareVerNum), "2.0.1");
    EXPECT_EQ(Getter(trlk_GetSDKVer), "TRK_SDK_V1.2.0.7");
    EXPECT_EQ(gSeen.CountState(0), 1) << "later heartbeats only keep the link alive";
    EXPECT_EQ(gSeen.CountState(1), 0);
}

TEST_F(TrelinkSensorPeer, SettersSendTheirTexts)
{
    Connect();
    // The code selects the club group that is sent along: 45 and 46 go out as group 3, 1 and 23 as
    // group 1, and 0 and 14 as group 2.
    const std::pair<int, const char*> clubs[] = {
        {46, "Set club:3;clubDetail:46\r\n"}, {45, "Set club:3;clubDetail:45\r\n"},
        {23, "Set club:1;clubDetail:23\r\n"}, {1, "Set club:1;clubDetail:1\r\n"},
        {0, "Set club:2;clubDetail:0\r\n"},   {14, "Set club:2;clubDetail:14\r\n"}};
    for (auto [code, text] : clubs)
    {
        // A setter returns the bytes sent, which is the text plus the five-byte frame header: code
        // 46 gives 26 characters and so 31, code 1 gives 25 and so 30.
        EXPECT_EQ(trlk_SetClub(code), static_cast<int>(std::strlen(text)) + 5);
        EXPECT_TRUE(sim.WaitForText(text)) << text;
    }
    EXPECT_GT(trlk_SetHighSpeedMode(0), 0);
    EXPECT_TRUE(sim.WaitForText("Set WFS:0\r\n"));

    // Neither 2 nor -1 is a valid state; that nothing was sent for them is checked at the end of
    // the test.
    trlk_SetLRState(2);
    trlk_SetLRState(-1);
    // The sensor keeps reporting the other hand: the wanted state is sent again every cycle.
    sim.lrStateReply = 0;
    sim.Send("LRState:0\r\n");
    // The client must have taken in the reported 0 before 1 is asked for, so that the wanted and
    // reported states really differ.
    ASSERT_TRUE(CSimSensor::WaitFor([] { return trlk_GetLRState() == 0; }));
    trlk_SetLRState(1);
    // Three copies of the text prove repetition, as the setter is called just once.
    EXPECT_TRUE(sim.WaitForText("Set LRState:1\r\n", 3));
    // Checked last, after the valid request was seen three times, so a wrongly sent text would
    // have had time to arrive.
    EXPECT_EQ(sim.Count("Set LRState:2\r\n") + sim.Count("Set LRState:-1\r\n"), 0);
}

TEST_F(TrelinkSensorPeer, ShotsInBothModesBallStateAndClubData)
{
    // Set before the link opens, so the handshake carries it to the sensor.
    trlk_SetHighSpeedMode(1);
    Connect();
    sim.Send("Enable\r\n");
    sim.Send("Data1:incline:12.5,azimuth:-1.5,speed:60.0\r\n");
    sim.Send("Data2:sidespin:300,backspin:2500\r\n");
    // The spin is the last of the three texts to take effect, so once it is recorded the shot
    // before it must be there too and needs no wait of its own.
    ASSERT_TRUE(CSimSensor::WaitFor([] { return gSeen.Copy(gSeen.spins).size() == 1; }));
    auto shots = gSeen.Copy(gSeen.shots);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_FLOAT_EQ(shots[0].speed, 60.0f);
    EXPECT_FLOAT_EQ(shots[0].launch, 12.5f);
    EXPECT_FLOAT_EQ(shots[0].azimuth, -1.5f);
    EXPECT_EQ(shots[0].backSpin, 0.0f);
    EXPECT_EQ(shots[0].sideSpin, 0.0f);
    EXPECT_FLOAT_EQ(gSeen.Copy(gSeen.spins)[0].first, 2500.0f);
    EXPECT_FLOAT_EQ(gSeen.Copy(gSeen.spins)[0].second, 300.0f);

    // Back in normal mode the next pair of texts yields one complete shot: the shot count goes to
    // 2 and the spin count stays at 1.
    trlk_SetHighSpeedMode(0);
    sim.Send("Data1:incline:10,azimuth:2,speed:50\r\n");
    sim.Send("Data2:sidespin:-100,backspin:3000\r\n");
    ASSERT_TRUE(CSimSensor::WaitFor([] { return gSeen.Copy(gSeen.shots).size() == 2; }));
    shots = gSeen.Copy(gSeen.shots);
    EXPECT_FLOAT_EQ(shots[1].speed, 50.0f);
    EXPECT_FLOAT_EQ(shots[1].launch, 10.0f);
    EXPECT_FLOAT_EQ(shots[1].azimuth, 2.0f);
    EXPECT_FLOAT_EQ(shots[1].backSpin, 3000.0f);
    EXPECT_FLOAT_EQ(shots[1].sideSpin, -100.0f);
    EXPECT_EQ(gSeen.Copy(gSeen.spins).size(), 1u);

    sim.Send("Get date\r\n");
    ASSERT_TRUE(CSimSensor::WaitFor(
        [&]
        {
            // The answer is "Date:" (5), twelve digits, a dot at index 17 and two digits for the
            // seconds: 20 characters, so no line end follows.
            for (const std::string& text : sim.Texts())
                if (text.rfind("Date:", 0) == 0 && text.size() == 20 && text[17] == '.')
                    return true;
            return false;
        }))
        << "no date answer of the form Date:YYYYMMDDhhmm.ss";

    sim.Send("Data3:clubspeed:40.5\r\n");
    sim.Send("Data3:clubspeed:41,path:1.5,face:-2,attack:-3,pointx:12,pointy:-4,clubtype:2\r\n");
    sim.Send("Disable\r\n");
    // Disable was sent last, so its ball state shows that the club texts sent before it have been
    // handled as well.
    ASSERT_TRUE(CSimSensor::WaitFor([] { return gSeen.Copy(gSeen.balls).size() == 2; }));
    EXPECT_EQ(gSeen.Copy(gSeen.balls), (std::vector<bool>{true, false}));
    const auto clubs = gSeen.Copy(gSeen.clubs);
    ASSERT_EQ(clubs.size(), 2u);
    EXPECT_FLOAT_EQ(clubs[0].speed, 40.5f);
    for (float v : {clubs[0].path, clubs[0].face, clubs[0].attack, clubs[0].x, clubs[0].y})
        EXPECT_EQ(v, -9999.0f);
    EXPECT_EQ(clubs[0].type, 0);
    EXPECT_FLOAT_EQ(clubs[1].path, 1.5f);
    EXPECT_FLOAT_EQ(clubs[1].x, 12.0f);
    EXPECT_EQ(clubs[1].type, 2);
}

// A UDP socket on a loopback address of the test's choice and an ephemeral port.
static int BoundUdp(const char* address)
{
    // The port in the address below stays 0, so the system picks a free one. The caller owns the
    // returned socket and must close it; -1 means the address could not be bound.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The size is separate from the bytes so that a test can send an empty datagram with size 0; it
// must not exceed the length of the vector.
static void SendTo(int fd, uint16_t port, const std::vector<uint8_t>& bytes, size_t size)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::sendto(fd, bytes.data(), size, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

TEST_F(TrelinkSensorPeer, DatagramsFromAnotherAddressAreIgnored)
{
    Connect();
    const int foreign = BoundUdp("127.0.0.2");
    ASSERT_GE(foreign, 0);
    const std::vector<uint8_t> enable = trelink_test::FrameText("Enable\r\n");
    // The last entry of ClientPorts is the port the client is sending from now. It exists only
    // once the sensor has heard the client, which Connect ensures.
    SendTo(foreign, sim.ClientPorts().back(), enable, enable.size());
    // An empty datagram from the sensor would end the link; from a stranger it must not.
    SendTo(foreign, sim.ClientPorts().back(), enable, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The real sensor's text serves as a marker: if it is recorded, the link has survived the
    // stranger's datagrams.
    sim.Send("Disable\r\n");
    ASSERT_TRUE(CSimSensor::WaitFor([] { return !gSeen.Copy(gSeen.balls).empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Exactly one entry, and it is false: the stranger's Enable would have added a true before it.
    EXPECT_EQ(gSeen.Copy(gSeen.balls), (std::vector<bool>{false}));
    EXPECT_EQ(gSeen.CountState(1), 0);
    ::close(foreign);
}

// The sensor may answer from another port than the one the client sends to: its address is what counts.
TEST_F(TrelinkSensorPeer, SensorRepliesFromAnotherPortAreTaken)
{
    Connect();
    const int other = BoundUdp("127.0.0.1");
    ASSERT_GE(other, 0);
    const std::vector<uint8_t> enable = trelink_test::FrameText("Enable\r\n");
    // The same loopback address as the sensor's but a different source port, the opposite case to
    // the foreign address in the test above.
    SendTo(other, sim.ClientPorts().back(), enable, enable.size());
    EXPECT_TRUE(CSimSensor::WaitFor([] { return !gSeen.Copy(gSeen.balls).empty(); }));
    EXPECT_EQ(gSeen.Copy(gSeen.balls), (std::vector<bool>{true}));
    ::close(other);
}

TEST_F(TrelinkSensorPeer, FirmwareStartsImageChannelAndImageArrivesWhole)
{
    // The three chunks add up to 900 bytes, the size of a 10 by 10 image with a count of 3. The
    // byte pattern repeats only every 256 bytes, so a chunk of 400 or 300 written at the wrong
    // offset shows up in the final comparison.
    SimImage image;
    for (int i = 0; i < 900; ++i)
        image.bytes.push_back(static_cast<uint8_t>(i * 7));
    image.chunks = {400, 300, 200};
    image.badAckFirst = true;
    image.extraChunk = 10;
    sim.SetImage(image);
    // The words "Support tcp" in the firmware text are what makes the client open the image
    // channel.
    sim.SetFirmwareReply("Firmware ver:TRK_2.0.1 Support tcp\r\n");
    Connect();

    ASSERT_TRUE(CSimSensor::WaitFor([&] { return sim.TcpConnections() >= 1; })) << "image channel not opened";
    // Type 0 is the heartbeat packet. One must have arrived before the count of bad packets below
    // says anything about the client's checksums.
    ASSERT_TRUE(CSimSensor::WaitFor([&] { return sim.TcpPackets(0) >= 1; })) << "no heartbeat packets";
    EXPECT_EQ(sim.TcpBadPackets(), 0) << "the client's packets carry a valid CRC-32C";

    // Club data makes the client ask for the image; type 1 is that request, and exactly one is
    // expected.
    sim.Send("Data3:clubspeed:40\r\n");
    ASSERT_TRUE(CSimSensor::WaitFor([&] { return sim.TcpPackets(1) == 1; })) << "no image request";

    bool ready = false;
    int width = 0, height = 0, count = 0, type = 0, size = 0;
    const unsigned char* pixels = nullptr;
    ASSERT_TRUE(CSimSensor::WaitFor(
        [&]
        {
            // The getter is polled because the image becomes ready only when all its chunks have
            // arrived.
            pixels = trlk_GetSensorImage(&ready, &width, &height, &count, &type, &size);
            return ready;
        }));
    // Let the extra chunk arrive: it must be dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Read again after the extra 10 bytes were sent: the size must still be 900, not 910, and the
    // pixels unchanged.
    pixels = trlk_GetSensorImage(&ready, &width, &height, &count, &type, &size);
    ASSERT_TRUE(ready);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 10);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(type, 2);
    ASSERT_EQ(size, 900);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 900), image.bytes);

    // Data1 opens a new shot, so the image of the previous one must stop being reported as ready.
    sim.Send("Data1:incline:10,azimuth:2,speed:50\r\n");
    EXPECT_TRUE(CSimSensor::WaitFor(
        [&]
        {
            trlk_GetSensorImage(&ready, &width, &height, &count, &type, &size);
            return !ready;
        }))
        << "a new shot clears the image";

    const int connections = sim.TcpConnections();
    sim.Send("Firmware ver:TRK_2.0.1 Support tcp\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sim.TcpConnections(), connections) << "a second announcement starts nothing new";
}

TEST_F(TrelinkSensorPeer, SilentSensorIsReportedAndComesBack)
{
    // Replaces the 20 percent of SetUp, so the watchdog's timers run four times as fast.
    Configure(5);
    trlk_SetHighSpeedMode(1);
    Connect();
    // Counted before the silence, so the last check can ask for one more than the handshake
    // already sent.
    const int wfs = sim.Count("Set WFS:1\r\n");
    sim.answerHeartbeat = false;
    // State 1 is the lost report; two of them show that the silence is reported more than once
    // while it lasts.
    ASSERT_TRUE(CSimSensor::WaitFor([] { return gSeen.CountState(1) >= 2; })) << "silence not reported";
    sim.answerHeartbeat = true;
    // The first 0 came from Connect, so the second one is the reconnection.
    ASSERT_TRUE(CSimSensor::WaitFor([] { return gSeen.CountState(0) >= 2; })) << "no reconnection";
    EXPECT_TRUE(sim.WaitForText("Set WFS:1\r\n", wfs + 1)) << "settings go out again after the silence";
}

TEST_F(TrelinkSensorPeer, WatchdogRebuildsLinkAfterReceiveError)
{
    Configure(5);
    Connect();
    // Each new client socket gets a port from the system, so a changed port shows that the link
    // was rebuilt and not just resumed.
    const uint16_t firstPort = sim.ClientPorts().back();
    sim.SendRaw({});  // an empty datagram from the sensor is a receive error
    ASSERT_TRUE(CSimSensor::WaitFor([] { return gSeen.CountState(1) >= 1; }));
    ASSERT_TRUE(CSimSensor::WaitFor([&] { return sim.ClientPorts().back() != firstPort; }))
        << "the link was not rebuilt on a new socket";
    // The new socket has to go through the first heartbeat again, which reports state 0 a second
    // time.
    EXPECT_TRUE(CSimSensor::WaitFor([] { return gSeen.CountState(0) >= 2; })) << "heartbeat not answered again";
}

TEST_F(TrelinkSensorPeer, RestartThatCannotBindWaitsForTheGame)
{
    // A fixed local port that the test can take away while the link is down.
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // Binding to port 0 makes the system pick a free port. It is read back into addr and the probe
    // closed, so that the client can bind that very port and the test can take it later.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    socklen_t len = sizeof(addr);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(probe);
    // Same configuration as in Configure at 5 percent, except that the local port is fixed. The
    // callbacks registered by SetUp stay in force.
    const trlk_LinkConfig config{ntohs(addr.sin_port), sim.UdpPort(), sim.TcpPort(), 5};
    ASSERT_EQ(trlk_SetLinkConfig(&config), 0);
    Connect();

    // The empty datagram breaks the link, which makes the watchdog close the client's socket and
    // try to restart.
    sim.SendRaw({});
    const int squatter = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The bind is tried over and over, because it can succeed only in the short time between the
    // client closing its port and binding it again.
    ASSERT_TRUE(
        CSimSensor::WaitFor([&] { return ::bind(squatter, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0; }))
        << "the client never let go of its port";
    // Taken once the port is held, so any text arriving after this would mean that a link came up
    // without it.
    const size_t textsBefore = sim.Texts().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(sim.Texts().size(), textsBefore) << "no link may come up while the port is taken";

    ::close(squatter);
    // The port is free again, yet the client must not come back on its own: only the trlk_Init
    // below may restart it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sim.Texts().size(), textsBefore) << "the watchdog waits for the game after a failed restart";
    EXPECT_EQ(trlk_Init("127.0.0.1"), 0);
    EXPECT_TRUE(CSimSensor::WaitFor([] { return gSeen.CountState(0) >= 2; })) << "the game's restart connects";
}

TEST_F(TrelinkSensorPeer, ImageChannelReconnectsWithoutHeartbeatAnswers)
{
    sim.SetFirmwareReply("Firmware ver:TRK_2.0.1 Support tcp\r\n");
    // The sensor accepts the connection but leaves its heartbeats unanswered; a second accepted
    // connection shows that the client gave up the first.
    sim.answerTcpHeartbeat = false;
    Configure(5);
    Connect();
    ASSERT_TRUE(CSimSensor::WaitFor([&] { return sim.TcpConnections() >= 1; }));
    EXPECT_TRUE(CSimSensor::WaitFor([&] { return sim.TcpConnections() >= 2; }, 6000)) << "no reconnection";
}

TEST_F(TrelinkSensorPeer, ShutDownWithTheSensorsTimingTellsTheSensorOnce)
{
    // The sensor's full timing, so the shutdown has to work while the library's waits are at their
    // longest.
    Configure(100);
    sim.SetFirmwareReply("Firmware ver:TRK_2.0.1 Support tcp\r\n");
    Connect();
    ASSERT_TRUE(CSimSensor::WaitFor([&] { return sim.TcpConnections() >= 1; }));
    // The baseline allows for lost reports made before the shutdown; only the one it adds is
    // checked.
    const int lostBefore = gSeen.CountState(1);

    // How soon it returns with the sensor's timing is the benchmark's (bench/trelink, under_1s); here what the
    // shutdown does: the sensor is told, the link is lost once, and a second shutdown tells it nothing more.
    trlk_ShutDown();
    EXPECT_TRUE(sim.WaitForText("ShutdownPWM\r\n"));
    EXPECT_EQ(gSeen.CountState(1), lostBefore + 1) << "the ending receive thread reports the link lost";

    // TearDown calls it yet again, so repeated shutdowns have to be harmless.
    trlk_ShutDown();
    EXPECT_EQ(sim.Count("ShutdownPWM\r\n"), 1);
}
