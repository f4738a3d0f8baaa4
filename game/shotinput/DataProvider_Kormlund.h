#pragma once
// The provider of a smartphone app on the local network (HARDWARE_KORMLUND).
//
// The game announces itself once a second by UDP ("Server available at <address>:<port>"), accepts one
// TCP connection from the app and exchanges JSON objects with it: the app opens a session with its key,
// is armed with club and hand, sends shots and shot states; the game answers and re-arms. A broadcast
// thread and a server thread do the networking; Update runs the conversation on the main thread.
//
// Only "StartSession" is taken from a connection until it has sent the right key; everything else from
// it is refused. The key is never printed or logged. Addresses, ports and the key come from
// gShotInputSettings.
//
// Console variable: ivask_debug (bool): every JSON text sent or received is shown as debug text.

#include "engine/core/ConsoleVar.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/JsonStream.h"

#include <atomic>
#include <mutex>
#include <thread>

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
    // table. Always true: a thread that cannot open its socket ends with its message.
    bool Init() override;
    // Stops both threads, waits for them and closes the sockets.
    void DeInit() override;
    void Update(float dt) override;
    // A shot of 50 x strength m/s.
    void TestShot(float strength) override;
    bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override;
    bool SetFloatParam(const Zek::CStr& name, const float* value) override;
    void GetStatusText(Zek::CStr& text, int& a, int& b, int& c) override;

    int GetState() const { return mState; }
    // The address the provider announces and listens on.
    const Zek::CStr& GetLocalAddress() const { return mLocalAddress; }

private:
    void BroadcastThread(Zek::CStrL text, float interval);
    void ServerThread(int port);
    void StartBroadcast();
    void PollStep(int listenSocket);
    void CloseClient(const char* reason);
    void HandleMessage(const Zek::CStrL& text);
    void OnStartSession(const cJSON* data);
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

    // Shared between the threads.
    std::atomic<bool> mRunning{true};
    std::atomic<bool> mBroadcastEnabled{true};
    std::atomic<bool> mBroadcasting{false};
    std::atomic<bool> mBroadcastThreadAlive{false};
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

    // Server thread only: the current connection's stream and whether it has opened a session.
    CJsonStream mStream;
    bool mConnectionHasSession = false;

    // Debug texts of the server thread, shown by Update on the main thread.
    std::mutex mDebugLock;
    Zek::TArray<Zek::CStrL> mDebugTexts;
};

extern CConsoleVar ivask_debug;
