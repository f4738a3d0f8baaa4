#pragma once
// The provider of a smartphone app on the local network (HARDWARE_KORMLUND).
//
// The game announces itself once a second by UDP ("Server available at <address>:<port>"), from the moment
// its server listens (a phone connects as soon as it hears the first announcement), accepts one TCP
// connection from the app and exchanges JSON objects with it: the app opens a session with its key,
// is armed with club and hand, sends shots and shot states; the game answers. The app is armed only while
// the game awaits a shot (gShotInputHost->IsShotAwaited, no shot waiting in the queue): after a shot, once
// its ball has come to rest and the next turn takes its shot, never while the ball is in play. A broadcast
// thread and a server thread do the networking; Update runs the conversation on the main thread.
//
// Only "StartSession" is taken from a connection until it has sent the right key; everything else from
// it is refused. The key is never printed or logged. Addresses, ports and the key come from
// gShotInputSettings.
//
// Strangers on the network cannot push the app out: while an app is connected, a new connection waits
// beside it and replaces it only once it has sent the right key. A connection that has not sent the key
// within a few seconds is closed, and only a few connections wait at a time (the oldest goes first), so
// a flood of connections never keeps the real app out. Sockets are read in whole buffers as data
// arrives, and a fragment of a message that is not completed in time, or is followed by a whole new
// message, is dropped with the error line instead of swallowing everything after it.
//
// With no network up (no adapter that is up has a private IPv4 address, and no "KormlundAddress" set) or a
// server that cannot listen, no phone can reach the game: the status text says so in place of
// "Broadcasting on ...", and "default.log" says why. Both are found at Init and hold for the run.
//
// Console variable: ivask_debug (bool): every JSON text sent or received is shown as debug text.

#include "engine/core/ConsoleVar.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/JsonStream.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct cJSON;

enum KormlundState
{
    KORMLUND_STATE_WAIT_BROADCAST = 0,
    KORMLUND_STATE_WAIT_CLIENT = 1,
    KORMLUND_STATE_WAIT_SESSION = 2,
    KORMLUND_STATE_IDLE = 3,
    KORMLUND_STATE_ARM_DELAY = 4,
    KORMLUND_STATE_ARMED = 5,
    KORMLUND_STATE_SHOT_TAKEN = 6,
};

// The words of GetFaultText: no network up, and a server that cannot listen (followed by "<address>:<port>").
extern const char* const kKormlundNoNetworkText;
extern const char* const kKormlundCannotListenText;

// The app's club id of a club index 0..24 (driver 1, woods and hybrids 2, irons 3..9, wedges 10,
// putter 0); -1 for anything else.
int Kormlund_AppClubId(int clubIndex);

class CDataProvider_Kormlund : public IDataProviderInterface
{
public:
    CDataProvider_Kormlund() = default;
    // Stops the threads if DeInit was not called.
    ~CDataProvider_Kormlund() override;

    // Finds the address, starts both threads, opens the provider log "Kormlund" and reads the foam-ball
    // table. Always true: a thread that cannot open its socket ends with its message; no network up, or a
    // server that cannot listen, is also told in "default.log" and by the status text.
    bool Init() override;
    // Stops both threads, waits for them and closes the sockets.
    void DeInit() override;
    void Update(float dt) override;
    // A shot of 50 x strength m/s.
    void TestShot(float strength) override;
    bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override;
    bool SetFloatParam(const Zek::CStr& name, const float* value) override;
    void GetStatusText(Zek::CStr& text, int& a, int& b, int& c) override;
    // "No network is up", or "Cannot listen on <address>:<port>" once the server gave up.
    bool GetFaultText(Zek::CStr& text) override;

    int GetState() const { return mState; }
    // The address the provider announces and listens on.
    const Zek::CStr& GetLocalAddress() const { return mLocalAddress; }

    // Seconds a new connection has to send the right key; seconds a fragment of a message may wait for
    // its rest. Tests shorten them.
    static float sHandshakeSeconds;
    static float sFragmentSeconds;
    // Connections that wait beside the app for their key, at most.
    static constexpr int kMaxWaitingConnections = 8;

private:
    // One TCP connection with its own stream of received bytes.
    struct Connection
    {
        int socket = -1;
        CJsonStream stream;
        bool hasSession = false;      // has sent the right key (the app's connection only)
        bool everHadSession = false;  // a session once opened here: no key deadline any more
        double connectedAt = 0.0;     // seconds on the steady clock
        double fragmentSince = -1.0;  // since when the stream holds an unfinished message
    };
    enum class ReadOutcome
    {
        Open,     // everything there was read
        Session,  // a waiting connection sent the right key (the rest is read once it is the app's)
        Closed,   // the peer closed the connection
        Failed    // the connection failed
    };

    void BroadcastThread(Zek::CStrL text, float interval);
    void ServerThread(int port);
    // Lets the waiting broadcast thread send its first announcement.
    void OnServerStarted();
    void StartBroadcast();
    void PollStep(int listenSocket);
    void AcceptConnections(int listenSocket);
    // Reads what has arrived in whole buffers and handles each message as it completes.
    ReadOutcome Service(Connection& connection, bool isClient);
    // Gives up on an unfinished message that waited too long, or that a whole new one follows.
    void DropStaleFragment(Connection& connection, double now, bool wholeMessageFollows);
    void CloseWaiting(size_t index, const char* reason);
    // Makes the waiting connection that sent the key the app's connection, closing the earlier one.
    void Promote(size_t index);
    void CloseClient(const char* reason);
    // Handles the whole messages the connection's stream holds; for a waiting connection it stops at the
    // one that opened a session and returns true.
    bool HandleMessages(Connection& connection, bool isClient);
    // True when the message opened a session with the right key.
    bool HandleMessage(Connection& connection, const Zek::CStrL& text, bool isClient);
    // Prints the session request and tells whether it carries the right key.
    bool OnStartSession(const cJSON* data);
    // A line about a waiting connection's message for the provider log, while the budget lasts.
    void LogWaiting(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void OnShotDetected(const cJSON* data);
    void OnShotStatus(const cJSON* data);
    void QueueShot(float ballSpeed, float launchAngle, float azimuth, float backSpin, float sideSpin,
                   bool spinEstimated);
    void QueueDebugText(const char* title, const Zek::CStringBase& text);

    void GoTo(int state);
    // Builds and sends one message; data is taken over.
    void Send(const char* type, cJSON* data);
    void SendStartSessionResponse();
    void SendArm();

    // Main thread.
    int mState = KORMLUND_STATE_WAIT_BROADCAST;
    float mStateTimer = 0.0f;
    bool mArmNeeded = false;
    int mLastAnsweredStrokeId = 0;
    Zek::CStr mOnlineGameId;
    bool mRightHanded = false;
    int mAppClubId = 7;
    std::atomic<int> mClubIndex{17};  // I 7, the club of app id 7; indexes the foam factors
    std::atomic<bool> mFoamBall{false};
    float mFoamFactors[25] = {};
    bool mInitialized = false;

    // Written before the threads start, read afterwards.
    Zek::CStr mLocalAddress;
    Zek::CStrL mAnnouncement;
    int mPort = 0;
    bool mNoNetwork = false;  // no address to announce or listen on

    // Shared between the threads.
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mBroadcastEnabled{true};
    std::atomic<bool> mBroadcasting{false};
    // The server thread listens, or has given up: only then does the first announcement go out, since a
    // phone that hears it connects at once.
    bool mServerStarted = false;  // under mServerStartLock
    std::mutex mServerStartLock;
    std::condition_variable mServerStartChanged;
    std::atomic<bool> mBroadcastThreadAlive{false};
    std::atomic<bool> mListenFailed{false};  // the server thread could not listen and has ended
    std::atomic<bool> mClientConnected{false};
    std::atomic<bool> mClientLost{false};
    std::atomic<bool> mSessionAccepted{false};
    std::atomic<bool> mSessionEnded{false};
    std::atomic<bool> mShotReceived{false};
    std::atomic<bool> mSettingsChanged{false};
    std::atomic<bool> mDebug{false};  // ivask_debug as the main thread last read it

    std::thread mBroadcastThread;
    std::thread mServerThread;

    // The client socket: written by the server thread, used for sending by the main thread; closing and
    // sending never overlap.
    std::mutex mSocketLock;
    int mClientSocket = -1;

    // Server thread only: the app's connection (its socket mirrored in mClientSocket for the main thread)
    // and the connections that wait for their key.
    Connection mClient;
    std::vector<Connection> mWaiting;
    int mWaitingLogLines = 0;  // lines about waiting connections since the last session opened

    // Debug texts of the server thread, shown by Update on the main thread.
    std::mutex mDebugLock;
    Zek::TArray<Zek::CStrL> mDebugTexts;
};

extern CConsoleVar ivask_debug;
