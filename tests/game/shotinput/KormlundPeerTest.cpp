// The smartphone provider against a simulated app over loopback: the test hears the announcement,
// connects, opens a session and sends shots the way a phone on the network would.
#include "game/shotinput/DataProvider_Kormlund.h"
#include "game/shotinput/JsonStream.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotInputSettings.h"
#include "tests/game/shotinput/ShotInputTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ResetShotInput.h"
#include "tests/support/StandInApp.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using shotinput_test::ReadWholeFile;
using shotinput_test::RecordingHost;
using shotinput_test::ScratchFolder;
using namespace standin;

const char* const kKey = "5E3A1C9F-7B24-4D61-A8E0-3F92C6D471B8";

// Where the test hears the announcement.
class AnnouncementListener
{
public:
    AnnouncementListener()
    {
        mFd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = Loopback(0);
        bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        mPort = BoundPort(mFd);
    }
    ~AnnouncementListener() { close(mFd); }
    int Port() const { return mPort; }
    std::string Receive(std::chrono::milliseconds timeout)
    {
        pollfd p{mFd, POLLIN, 0};
        if (poll(&p, 1, WaitMs(timeout)) <= 0)
            return std::string();
        char buffer[512];
        const ssize_t n = recv(mFd, buffer, sizeof(buffer), 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

private:
    int mFd = -1;
    int mPort = 0;
};

const char* const kArmSevenRight = R"({"msg_type": "Arm", "data": {"message": "hello", "arm": true, "status": true, )"
                                   R"("club_id": 7, "user_handedness": "RIGHT"}})";

class KormlundPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gShotInputSettings.KormlundAddress = "127.0.0.1";
        gShotInputSettings.KormlundBroadcastAddress = "127.0.0.1";
        gShotInputSettings.KormlundBroadcastPort = listener.Port();
        gShotInputSettings.KormlundPort = FreeTcpPort();
        ivask_debug.SetBool(false);
        provider = std::make_unique<CDataProvider_Kormlund>();
    }
    void TearDown() override
    {
        provider->DeInit();
        provider.reset();
        TestReset_ProviderLog();
        TestReset_ShotInputSettings();
    }

    // Runs frames until the condition holds, for at most the time.
    bool Pump(const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        const auto end = WaitDeadline(std::chrono::milliseconds(timeoutMs));
        while (std::chrono::steady_clock::now() < end)
        {
            provider->Update(0.05f);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool WaitForMessage(SimulatedApp& app, const std::string& expected, int timeoutMs = 20000)
    {
        return Pump(
            [&]
            {
                app.Collect();
                for (const std::string& m : app.messages)
                    if (m == expected)
                        return true;
                return false;
            },
            timeoutMs);
    }
    std::unique_ptr<CShotData> WaitForShot(int timeoutMs = 20000)
    {
        CShotData* shot = nullptr;
        Pump([&] { return (shot = provider->TakeShot()) != nullptr; }, timeoutMs);
        return std::unique_ptr<CShotData>(shot);
    }
    std::vector<int> Statuses() { return shotinput_test::TakeStatuses(*provider); }
    // Connects, opens a session and waits for the first arm message.
    void OpenSession(SimulatedApp& app, const std::string& response)
    {
        ASSERT_TRUE(app.Connected());
        app.Send(StartSession(kKey));
        ASSERT_TRUE(WaitForMessage(app, response));
        ASSERT_TRUE(WaitForMessage(app, kArmSevenRight));
    }

    ScratchFolder folder;
    RecordingHost host;
    AnnouncementListener listener;
    std::unique_ptr<CDataProvider_Kormlund> provider;
};

// A provider still running when a program ends (a start that failed half way, a tool) has its threads ended
// before the settings and the log they read are destroyed: the announcing thread leaves its loop.
TEST_F(KormlundPeerTest, AProviderStillRunningWhenTheProgramEndsEndsItsThreadsFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            dup2(2, 1);
            if (!provider->Init())
                std::_Exit(2);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "Broadcasting stopped");
}

TEST_F(KormlundPeerTest, AppOpensSessionAndEveryShotArrivesOnce)
{
    OutputCapture out;
    provider->SetParam("hand_right", "");
    provider->SetParam("club", "17");
    ASSERT_TRUE(provider->Init());

    // The app learns the address from the first announcement and connects at once.
    const std::string announcement = listener.Receive(10s);
    const std::string prefix = "Server available at 127.0.0.1:";
    ASSERT_EQ(announcement.rfind(prefix, 0), 0u) << announcement;
    const int port = std::stoi(announcement.substr(prefix.size()));
    EXPECT_EQ(port, gShotInputSettings.KormlundPort);
    SimulatedApp app(port);
    ASSERT_TRUE(app.Connected()) << "announced before the server listens";
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_WAIT_CLIENT; }));
    Zek::CStr status;
    int a = 0, b = 0, c = 0;
    provider->GetStatusText(status, a, b, c);
    EXPECT_STREQ(status.GetBuffer(), "Broadcasting on 127.0.0.*");

    const std::string start = StartSession(kKey);
    app.SendPieces({start.substr(0, 40), start.substr(40)});
    ASSERT_TRUE(WaitForMessage(app, R"({"msg_type": "StartSessionResponse", "data": {"message": "message", )"
                                    R"("arm": true, "status": true, "online_game_id": null}})"));
    ASSERT_TRUE(WaitForMessage(app, kArmSevenRight));
    EXPECT_EQ(provider->GetState(), KORMLUND_STATE_ARMED);
    const std::vector<int> codes = Statuses();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 0);
    EXPECT_EQ(codes.back(), 6);
    EXPECT_TRUE(Pump(
        [&]
        {
            provider->GetStatusText(status, a, b, c);
            return status == "Smartphone connected";
        }));

    // A shot cut in three, its last piece running on into the next message.
    const std::string shot = Shot(180, R"(, "back_spin": 3200)");
    const std::string ready = R"({"msg_type": "ShotStatus", "data": {"shot_status": 1}})";
    app.SendPieces({shot.substr(0, 25), shot.substr(25, 50), shot.substr(75) + ready.substr(0, 20), ready.substr(20)});
    auto record = WaitForShot();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->valid, 1);
    EXPECT_EQ(record->shotId, 0);
    EXPECT_NEAR(record->launch.ballSpeed, 50.0f, 0.001f);
    EXPECT_NEAR(record->launch.clubSpeed, 34.48f, 0.01f);
    EXPECT_FLOAT_EQ(record->launch.launchAngle, 12.5f);
    EXPECT_FLOAT_EQ(record->launch.azimuth, -2.0f);
    EXPECT_FLOAT_EQ(record->launch.backSpin, 3200.0f);
    EXPECT_FLOAT_EQ(record->launch.sideSpin, 0.0f);
    EXPECT_EQ(record->launch.spinEstimated, 1);  // no side spin sent
    EXPECT_FLOAT_EQ(record->launch.speedFactor, 1.0f);

    // Offline the provider arms the app again for the next shot, and the shot came exactly once.
    app.messages.clear();
    ASSERT_TRUE(WaitForMessage(app, kArmSevenRight));
    EXPECT_EQ(provider->TakeShot(), nullptr);
    const std::vector<int> afterShot = Statuses();
    EXPECT_NE(std::find(afterShot.begin(), afterShot.end(), 5), afterShot.end());

    // A second shot arrives glued to a status message in one piece.
    const std::string error = R"({"msg_type": "ShotStatus", "data": {"shot_status": 2}})";
    app.Send(Shot(90, R"(, "back_spin": 2100, "side_spin": -300.5)") + error);
    record = WaitForShot();
    ASSERT_TRUE(record);
    EXPECT_NEAR(record->launch.ballSpeed, 25.0f, 0.001f);
    EXPECT_FLOAT_EQ(record->launch.sideSpin, -300.5f);
    EXPECT_EQ(record->launch.spinEstimated, 0);
    EXPECT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_ARMED; }));
    EXPECT_EQ(provider->TakeShot(), nullptr);

    // A key anywhere in a message, in any case and more than once, never reaches the log.
    app.Send(std::string(R"({"msg_type": "Hello", "data": {"Secret_key": ")") + kKey + R"(", "x": {"secret_KEY": ")" +
             kKey + R"("}, "SECRET_key": ")" + kKey + R"("}})");
    const std::string start2 = StartSession(kKey);
    app.Send(start2);
    EXPECT_TRUE(
        Pump([&] { return ReadWholeFile(gProviderLog.GetName().GetBuffer()).find("Hello") != std::string::npos; }));

    provider->DeInit();
    const std::string printed = out.Stop();
    EXPECT_EQ(printed.find(kKey), std::string::npos);
    EXPECT_NE(printed.find("Secret Key: <redacted>"), std::string::npos);
    EXPECT_NE(printed.find("Broadcast message sent: Server available at 127.0.0.1:"), std::string::npos);

    const std::string log = ReadWholeFile(gProviderLog.GetName().GetBuffer());
    EXPECT_EQ(log.find(kKey), std::string::npos) << log;
    EXPECT_NE(log.find("Received:\n"), std::string::npos);
    EXPECT_NE(log.find("\"Secret_key\": \"<redacted>\""), std::string::npos) << log;
    EXPECT_NE(log.find(" Shot Status: Ready\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Shot Status: Error\n"), std::string::npos) << log;
}

TEST_F(KormlundPeerTest, ConnectionWithoutTheKeyGetsNoShotIn)
{
    ASSERT_TRUE(provider->Init());
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_WAIT_CLIENT; }));

    {
        SimulatedApp stranger(gShotInputSettings.KormlundPort);
        ASSERT_TRUE(stranger.Connected());
        stranger.Send(Shot(150, ""));
        stranger.Send(StartSession("00000000-0000-0000-0000-000000000000"));
        stranger.Send(Shot(160, ""));
        EXPECT_FALSE(Pump(
            [&]
            {
                stranger.Collect();
                return provider->TakeShot() != nullptr || !stranger.messages.empty();
            },
            800));
        EXPECT_EQ(provider->GetState(), KORMLUND_STATE_WAIT_CLIENT);
    }

    // An app with the key opens a session; a second connection then replaces it, but without the key its
    // shots are refused.
    SimulatedApp app(gShotInputSettings.KormlundPort);
    provider->SetParam("hand_right", "");
    provider->SetParam("club", "17");
    OpenSession(app, R"({"msg_type": "StartSessionResponse", "data": {"message": "message", "arm": true, )"
                     R"("status": true, "online_game_id": null}})");
    SimulatedApp intruder(gShotInputSettings.KormlundPort);
    ASSERT_TRUE(intruder.Connected());
    intruder.Send(Shot(170, ""));
    EXPECT_FALSE(Pump([&] { return provider->TakeShot() != nullptr; }, 800));
    // The app is not pushed out by a connection without the key: it still delivers its shots.
    EXPECT_TRUE(app.Collect());
    app.Send(Shot(100, ""));
    auto shot = WaitForShot();
    ASSERT_TRUE(shot);
    EXPECT_NEAR(shot->launch.ballSpeed, 100.0f * 0.277778f, 0.01f);
    // The stranger is closed when it has not sent the key in time.
    EXPECT_TRUE(Pump([&] { return !intruder.Collect(); }, 10000));
    EXPECT_TRUE(app.Collect());

    provider->DeInit();
    const std::string log = ReadWholeFile(gProviderLog.GetName().GetBuffer());
    EXPECT_EQ(log.find(kKey), std::string::npos);
    EXPECT_NE(log.find("Start Session refused: wrong key"), std::string::npos) << log;
    EXPECT_NE(log.find("Refused ShotDetected: no session on this connection"), std::string::npos) << log;
}

TEST_F(KormlundPeerTest, OnlineStrokeIsAnsweredAndSessionsCanRestart)
{
    host.hasPlayer = true;
    host.online = true;
    host.gameId = "4711";
    host.onlineStrokeId = 0;
    ivask_debug.SetBool(true);
    provider->SetParam("hand_right", "");
    provider->SetParam("club", "17");
    ASSERT_TRUE(provider->Init());
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_WAIT_CLIENT; }));
    SimulatedApp app(gShotInputSettings.KormlundPort);
    const std::string response = R"({"msg_type": "StartSessionResponse", "data": {"message": "message", )"
                                 R"("arm": true, "status": true, "online_game_id": 4711}})";
    OpenSession(app, response);

    host.strokeIdComing = true;
    app.Send(Shot(100, ""));
    ASSERT_TRUE(WaitForShot());
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_SHOT_TAKEN; }));
    // It waits for the stroke to be reported online, then answers with the stroke id.
    host.onlineStrokeId = 12;
    host.strokeIdComing = false;
    ASSERT_TRUE(WaitForMessage(app, R"({"msg_type": "ShotDetectedResponse", "data": {"online_shot_id": 12, )"
                                    R"("success": true}})"));

    // The club change re-arms with the new club; the putter is app club 0.
    provider->SetParam("club", "24");
    ASSERT_TRUE(WaitForMessage(app, R"({"msg_type": "Arm", "data": {"message": "hello", "arm": true, )"
                                    R"("status": true, "club_id": 0, "user_handedness": "RIGHT"}})"));

    // A stroke whose id never comes (its report failed, or the service named none the game can read) holds the app
    // only while the report is on its way: then it is told the stroke has none, and armed for the next shot.
    app.messages.clear();
    host.strokeIdComing = true;
    app.Send(Shot(100, ""));
    ASSERT_TRUE(WaitForShot());
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_SHOT_TAKEN; }));
    EXPECT_FALSE(Pump([&] { return provider->GetState() != KORMLUND_STATE_SHOT_TAKEN; }, 500))
        << "answered while the report is on its way";
    host.strokeIdComing = false;
    ASSERT_TRUE(WaitForMessage(app, R"({"msg_type": "ShotDetectedResponse", "data": {"online_shot_id": -1, )"
                                    R"("success": true}})"));
    ASSERT_TRUE(WaitForMessage(app, R"({"msg_type": "Arm", "data": {"message": "hello", "arm": true, )"
                                    R"("status": true, "club_id": 0, "user_handedness": "RIGHT"}})"));

    Statuses();
    app.Send(R"({"msg_type": "EndSession", "data": {}})");
    ASSERT_TRUE(WaitForMessage(app, R"({"msg_type": "EndSession", "data": {"dummy": 0}})"));
    EXPECT_EQ(provider->GetState(), KORMLUND_STATE_WAIT_SESSION);
    const std::vector<int> codes = Statuses();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 3), codes.end());

    // After the session ended shots are refused until a new session starts.
    app.Send(Shot(100, ""));
    EXPECT_FALSE(Pump([&] { return provider->TakeShot() != nullptr; }, 500));
    app.messages.clear();
    app.Send(StartSession(kKey));
    ASSERT_TRUE(WaitForMessage(app, response));
    EXPECT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_ARMED; }));

    // With ivask_debug every text sent and received is shown, the key redacted.
    const std::vector<std::string> texts = host.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), ">>>> SENT"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "#### RECEIVED"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), response), texts.end());
    for (const std::string& text : texts)
        EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    ivask_debug.SetBool(false);
}

// A second app that sends the key replaces the first; until then the first is the one that is read.
TEST_F(KormlundPeerTest, NewConnectionWithTheKeyReplacesTheApp)
{
    provider->SetParam("hand_right", "");
    provider->SetParam("club", "17");
    ASSERT_TRUE(provider->Init());
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_WAIT_CLIENT; }));
    const std::string response = R"({"msg_type": "StartSessionResponse", "data": {"message": "message", "arm": )"
                                 R"(true, "status": true, "online_game_id": null}})";
    SimulatedApp first(gShotInputSettings.KormlundPort);
    OpenSession(first, response);
    OutputCapture out;
    SimulatedApp second(gShotInputSettings.KormlundPort);
    ASSERT_TRUE(second.Connected());
    // A message without the key: once it is read, the newcomer is taken and waits beside the app.
    second.Send(R"({"msg_type": "Hello", "data": {}})");
    ASSERT_TRUE(out.Wait(R"(Received from client: {"msg_type": "Hello", "data": {}})", 10000ms)) << out.Text();
    out.Stop();
    EXPECT_TRUE(first.Collect()) << "still the app";
    second.Send(StartSession(kKey));
    ASSERT_TRUE(WaitForMessage(second, response));
    EXPECT_TRUE(Pump([&] { return !first.Collect(); })) << "the earlier app is closed";
    second.Send(Shot(90, ""));
    EXPECT_TRUE(WaitForShot());
}

// A piece that is not JSON leaves an open brace behind; it must not swallow the messages after it.
TEST_F(KormlundPeerTest, GarbledPieceNeverSilencesTheConnection)
{
    provider->SetParam("hand_right", "");
    provider->SetParam("club", "17");
    ASSERT_TRUE(provider->Init());
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_WAIT_CLIENT; }));
    SimulatedApp app(gShotInputSettings.KormlundPort);
    OpenSession(app, R"({"msg_type": "StartSessionResponse", "data": {"message": "message", "arm": true, )"
                     R"("status": true, "online_game_id": null}})");

    // Followed by a whole message: the fragment is dropped at once and the message handled.
    app.Send("this is { not json");
    app.Send(Shot(120, ""));
    auto shot = WaitForShot();
    ASSERT_TRUE(shot);
    EXPECT_NEAR(shot->launch.ballSpeed, 120.0f * 0.277778f, 0.01f);

    // Followed only by pieces of the next message: the fragment is dropped when it has waited too long.
    OutputCapture errors(stderr);
    app.Send(R"({"msg_type": "ShotDetected", "data": {)");
    ASSERT_TRUE(errors.Wait("Error: Invalid JSON format. (38 bytes dropped)", 10000ms)) << errors.Text();
    errors.Stop();
    const std::string end = R"({"msg_type": "EndSession", "data": {}})";
    app.SendPieces({end.substr(0, 12), end.substr(12)});
    EXPECT_TRUE(WaitForMessage(app, R"({"msg_type": "EndSession", "data": {"dummy": 0}})"));
}

// Hundreds of connections at once: the app behind them still opens its session at once.
TEST_F(KormlundPeerTest, ConnectionFloodLetsTheAppIn)
{
    OutputCapture out;
    ASSERT_TRUE(provider->Init());
    ASSERT_TRUE(out.Wait("TCP Server is listening on port " + std::to_string(gShotInputSettings.KormlundPort), 10000ms))
        << out.Text();
    // Waiting for a client means listening already.
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_WAIT_CLIENT; }));
    out.Stop();
    std::vector<int> flood;
    const sockaddr_in address = Loopback(gShotInputSettings.KormlundPort);
    for (int i = 0; i < 500; ++i)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            flood.push_back(fd);
        else
            close(fd);
    }
    EXPECT_GT(flood.size(), 400u);
    SimulatedApp app(gShotInputSettings.KormlundPort);
    ASSERT_TRUE(app.Connected());
    app.Send(StartSession(kKey));
    EXPECT_TRUE(WaitForMessage(app, R"({"msg_type": "StartSessionResponse", "data": {"message": "message", )"
                                    R"("arm": true, "status": true, "online_game_id": null}})"));
    for (int fd : flood)
        close(fd);
}

// A message of 60 KB, as large as the app may send, is read in whole buffers and answered promptly.
TEST_F(KormlundPeerTest, LargeMessageIsAnsweredPromptly)
{
    ASSERT_TRUE(provider->Init());
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_WAIT_CLIENT; }));
    SimulatedApp app(gShotInputSettings.KormlundPort);
    ASSERT_TRUE(app.Connected());
    const std::string start = R"({"msg_type": "StartSession", "data": {"device_name": ")" + std::string(60000, 'p') +
                              R"(", "user_id": "u-1", "Secret_key": ")" + kKey + R"("}})";
    app.Send(start);
    EXPECT_TRUE(WaitForMessage(app,
                               R"({"msg_type": "StartSessionResponse", "data": {"message": "message", )"
                               R"("arm": true, "status": true, "online_game_id": null}})"));
}

// The app is armed only while the game awaits a shot: never while no round runs, while a shot waits in the queue
// to be launched or while its ball is in play; once the next turn awaits its shot, with the club and hand that
// changed meanwhile. Each phase runs well past the arm's delay before the game awaits a shot again, and the Arm
// that then comes must be the phase's first message of its kind (messages arrive in the order they were sent).
TEST_F(KormlundPeerTest, TheAppIsArmedOnlyWhileTheGameAwaitsAShot)
{
    host.shotAwaited = false;
    provider->SetParam("hand_right", "");
    provider->SetParam("club", "17");
    ASSERT_TRUE(provider->Init());
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_WAIT_CLIENT; }));
    SimulatedApp app(gShotInputSettings.KormlundPort);
    ASSERT_TRUE(app.Connected());
    size_t phase = 0;  // the first message of the phase
    const auto beginPhase = [&]
    {
        app.Collect();
        phase = app.messages.size();
    };
    beginPhase();
    app.Send(StartSession(kKey));
    ASSERT_TRUE(WaitForMessage(app, R"({"msg_type": "StartSessionResponse", "data": {"message": "message", )"
                                    R"("arm": true, "status": true, "online_game_id": null}})"));

    const auto arm = [](int clubId, const char* hand)
    {
        return std::string(R"({"msg_type": "Arm", "data": {"message": "hello", "arm": true, "status": true, )") +
               R"("club_id": )" + std::to_string(clubId) + R"(, "user_handedness": ")" + hand + R"("}})";
    };
    // Frames of the provider, twice as long as the arm's delay lasts.
    const auto frames = [&]
    {
        for (int i = 0; i < 8; ++i)
            provider->Update(0.05f);
    };
    // The game awaits a shot again: the next Arm comes, and it is the first of the phase.
    const auto armedOnce = [&](const std::string& expected, const char* what)
    {
        SCOPED_TRACE(what);
        host.shotAwaited = true;
        std::vector<std::string> arms;
        const auto armsOfThePhase = [&]
        {
            app.Collect();
            arms.clear();
            for (size_t i = phase; i < app.messages.size(); ++i)
                if (app.messages[i].find(R"("msg_type": "Arm")") != std::string::npos)
                    arms.push_back(app.messages[i]);
            return !arms.empty();
        };
        ASSERT_TRUE(Pump(armsOfThePhase)) << "no Arm once the game awaits a shot";
        EXPECT_EQ(arms, std::vector<std::string>{expected}) << "an Arm before the game awaited a shot";
        EXPECT_EQ(provider->GetState(), KORMLUND_STATE_ARMED);
    };

    // No round yet (the menus): no Arm, whatever the club.
    frames();
    provider->SetParam("club", "14");
    frames();
    ASSERT_NO_FATAL_FAILURE(armedOnce(arm(4, "RIGHT"), "the round's first turn"));

    // A shot comes; until the game takes it from the queue, a second swing would replace it.
    beginPhase();
    app.Send(Shot(150, ""));
    ASSERT_TRUE(Pump([&] { return provider->HasQueuedShot() && provider->GetState() != KORMLUND_STATE_ARMED; }));
    frames();
    EXPECT_TRUE(provider->HasQueuedShot());
    // Launched: its ball is in play, and the player's hand and club change meanwhile.
    host.shotAwaited = false;
    delete provider->TakeShot();
    frames();
    provider->SetParam("hand_left", "");
    provider->SetParam("club", "0");
    frames();
    ASSERT_NO_FATAL_FAILURE(armedOnce(arm(1, "LEFT"), "the next turn"));

    // Armed, the game stops awaiting (a concession, the hole's end): a club changed then waits for the next turn.
    beginPhase();
    host.shotAwaited = false;
    provider->SetParam("club", "24");
    frames();
    ASSERT_NO_FATAL_FAILURE(armedOnce(arm(0, "LEFT"), "after the hole's end"));

    // A swing the app sends unasked while no shot is awaited is followed by the next turn's Arm like any other.
    beginPhase();
    host.shotAwaited = false;
    provider->SetParam("club", "17");
    frames();
    app.Send(Shot(120, ""));
    ASSERT_TRUE(WaitForShot());
    frames();
    ASSERT_NO_FATAL_FAILURE(armedOnce(arm(7, "LEFT"), "after a swing not asked for"));

    // The app ends its session and opens a new one while a ball is in play: the new session's Arm waits too.
    beginPhase();
    host.shotAwaited = false;
    app.Send(R"({"msg_type": "EndSession", "data": {}})");
    ASSERT_TRUE(WaitForMessage(app, R"({"msg_type": "EndSession", "data": {"dummy": 0}})"));
    app.Send(StartSession(kKey));
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_IDLE; }));
    frames();
    ASSERT_NO_FATAL_FAILURE(armedOnce(arm(7, "LEFT"), "after a new session"));
}

// Values no golf shot can have never reach the queue.
TEST_F(KormlundPeerTest, ShotWithImpossibleValuesIsRefused)
{
    provider->SetParam("hand_right", "");
    provider->SetParam("club", "17");
    ASSERT_TRUE(provider->Init());
    ASSERT_TRUE(Pump([&] { return provider->GetState() == KORMLUND_STATE_WAIT_CLIENT; }));
    SimulatedApp app(gShotInputSettings.KormlundPort);
    OpenSession(app, R"({"msg_type": "StartSessionResponse", "data": {"message": "message", "arm": true, )"
                     R"("status": true, "online_game_id": null}})");
    for (const char* speed : {"1e300", "-180", "99999"})
    {
        app.Send(std::string(R"({"msg_type": "ShotDetected", "data": {"timestamp": 1, "shot_data": {"ball_speed": )") +
                 speed + R"(, "launch_angle": 12.5, "launch_direction": -2.0}}})");
        EXPECT_FALSE(Pump([&] { return provider->TakeShot() != nullptr; }, 500)) << speed;
    }
    app.Send(Shot(150, ""));
    EXPECT_TRUE(WaitForShot());
}

// What the settings screen and the HUD show, and "default.log" says, when no phone can reach the game: the
// status names the fault in place of "Broadcasting on ...", which would promise an app that finds the game.
void ExpectCutOff(CDataProvider_Kormlund& provider, const LogCapture& log, const std::string& status,
                  const std::string& logLine)
{
    Zek::CStr text;
    int a = 0, b = 0, c = 0;
    provider.GetStatusText(text, a, b, c);
    EXPECT_EQ(std::string(text.GetBuffer()), status);
    Zek::CStr fault;
    EXPECT_TRUE(provider.GetFaultText(fault));
    EXPECT_EQ(std::string(fault.GetBuffer()), status);
    const std::string written = log.Text();
    EXPECT_NE(written.find(logLine), std::string::npos) << written;
    // Told once, by whichever side found it first.
    EXPECT_EQ(written.find("Smartphone app:"), written.rfind("Smartphone app:")) << written;
}

// Runs frames until the server thread has listened or given up: the broadcast waits for it.
bool WaitForServerThread(CDataProvider_Kormlund& provider)
{
    return WaitFor(
        [&]
        {
            provider.Update(0.05f);
            return provider.GetState() == KORMLUND_STATE_WAIT_CLIENT;
        },
        20s, 10ms);
}

// A computer with no network up but loopback: nothing to announce or listen on.
TEST(KormlundNoNetwork, StatusAndLogSayNoNetworkIsUp)
{
    if (!InOwnNetNamespace())
    {
        const NetNamespaceRun run = RunCaseInOwnNetNamespace("KormlundNoNetwork.StatusAndLogSayNoNetworkIsUp");
        if (!run.skipped.empty())
            GTEST_SKIP() << "no network namespace can be made here: " << run.skipped;
        ASSERT_TRUE(run.failed.empty()) << run.failed;
        ASSERT_TRUE(run.finished) << "the case did not end in its network namespace";
        EXPECT_EQ(run.exitCode, 0) << "the case failed in its network namespace (its report is above)";
        return;
    }
    ScratchFolder folder;
    RecordingHost host;
    LogCapture log;
    log.Start();
    CDataProvider_Kormlund provider;
    ASSERT_TRUE(provider.Init());
    EXPECT_TRUE(provider.GetLocalAddress().IsEmpty()) << provider.GetLocalAddress().GetBuffer();
    ASSERT_TRUE(WaitForServerThread(provider));
    ExpectCutOff(provider, log, "No network is up", "Smartphone app: no network is up");
    provider.DeInit();
    const std::string providerLog = ReadWholeFile(gProviderLog.GetName().GetBuffer());
    EXPECT_NE(providerLog.find("No network is up"), std::string::npos) << providerLog;
}

// Another program holds the port: the server cannot listen, and says so rather than announce a dead end.
TEST_F(KormlundPeerTest, AServerThatCannotListenSaysSo)
{
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(gShotInputSettings.KormlundPort);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    LogCapture log;
    log.Start();
    ASSERT_TRUE(provider->Init());
    ASSERT_TRUE(WaitForServerThread(*provider));
    const std::string where = "127.0.0.1:" + std::to_string(gShotInputSettings.KormlundPort);
    ExpectCutOff(*provider, log, "Cannot listen on " + where, "Smartphone app: cannot listen on " + where);
    close(holder);
}

// A key the app cannot send is told at the start, without the key; the right form passes in either case.
TEST_F(KormlundPeerTest, ASessionKeyNotOfTheAppsFormIsWarnedOfWithoutShowingIt)
{
    struct Case
    {
        const char* key;
        bool warned;
    };
    const Case cases[] = {
        {kKey, false},
        {"5e3a1c9f-7b24-4d61-a8e0-3f92c6d471b8", false},
        {"", true},
        {"5E3A1C9F-7B24-4D61-A8E0-3F92C6D471B", true},
        {"5E3A1C9F_7B24-4D61-A8E0-3F92C6D471B8", true},
        {"5E3A1C9F-7B24-4D61-A8E0-3F92C6D471BX", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        gShotInputSettings.KormlundSessionKey = c.key;
        LogCapture log;
        log.Start();
        provider = std::make_unique<CDataProvider_Kormlund>();
        ASSERT_TRUE(provider->Init());
        provider->DeInit();
        const std::string written = log.Text();
        EXPECT_EQ(written.find("Setting 'KormlundSessionKey' is not a key of 36 characters") != std::string::npos,
                  c.warned)
            << written;
        if (*c.key)
        {
            EXPECT_EQ(written.find(c.key), std::string::npos) << written;
        }
    }
}

TEST(Kormlund, TestShotAndClubIds)
{
    CDataProvider_Kormlund provider;
    provider.TestShot(1.0f);
    std::unique_ptr<CShotData> shot(provider.TakeShot());
    ASSERT_TRUE(shot);
    EXPECT_FLOAT_EQ(shot->launch.ballSpeed, 50.0f);
    EXPECT_FLOAT_EQ(shot->launch.launchAngle, 15.0f);
    EXPECT_FLOAT_EQ(shot->launch.azimuth, 0.5f);
    EXPECT_FLOAT_EQ(shot->launch.backSpin, 3000.0f);
    EXPECT_FLOAT_EQ(shot->launch.sideSpin, -100.0f);
    EXPECT_NEAR(shot->launch.clubSpeed, 34.48f, 0.01f);

    const int expected[kClubCount] = {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 10, 0};
    for (int i = 0; i < kClubCount; ++i)
        EXPECT_EQ(Kormlund_AppClubId(i), expected[i]) << i;
    EXPECT_EQ(Kormlund_AppClubId(25), -1);
    EXPECT_EQ(Kormlund_AppClubId(-1), -1);
}
}  // namespace
