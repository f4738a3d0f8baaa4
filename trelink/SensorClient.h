// The one client of the camera sensor: the UDP command link with its receive and watch threads, the sensor
// command protocol, the registered callbacks and the TCP image channel.
#pragma once

#include "trelink/ImageStore.h"
#include "trelink/LinkSettings.h"
#include "trelink/TcpModule.h"
#include "trelink/Trelink.h"
#include "trelink/TrelinkPlatform.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trlk
{

class CSensorClient
{
public:
    static constexpr const char* kSdkSuffix = "_SDK_V1.2.0.7";

    CSensorClient();
    // Stops the link first if the game did not, so no thread outlives the client.
    ~CSensorClient();
    CSensorClient(const CSensorClient&) = delete;
    CSensorClient& operator=(const CSensorClient&) = delete;

    LinkSettings& Settings() { return mSettings; }

    // Opens the UDP link to ip, starts the receive thread and the watch thread, asks for the firmware and the
    // hand setting: 0, or -1. A link already open is closed and reopened.
    int Init(const char* ip);
    // Tells the sensor to power down, stops the image channel and the link and joins every thread.
    void ShutDown();

    void RegShotData(trlk_ShotDataCallback callback) { mShotCallback = callback; }
    void RegSpinData(trlk_SpinDataCallback callback) { mSpinCallback = callback; }
    void RegSensorState(trlk_SensorStateCallback callback) { mSensorStateCallback = callback; }
    void RegBallState(trlk_BallStateCallback callback) { mBallStateCallback = callback; }
    void RegClubData(trlk_ClubDataCallback callback) { mClubCallback = callback; }
    void RegSensingArea(trlk_AreaCallback callback) { mSensingAreaCallback = callback; }
    void RegNBallsArea(trlk_AreaCallback callback) { mNBallsAreaCallback = callback; }
    void RegBallAtTee(trlk_BallAtTeeCallback callback) { mBallAtTeeCallback = callback; }

    int SetHighSpeedMode(int mode);
    int SetClub(int code);
    void SetLRState(int state);
    int GetLRState() const { return mReportedLRState; }
    int RequestLRState();

    int GetSDKVer(char* buffer, int size) const;
    int GetSensorType(char* buffer, int size) const;
    int GetFirmwareVerNum(char* buffer, int size) const;
    const uint8_t* GetSensorImage(bool* ready, int* width, int* height, int* count, int* pixelType,
                                  int* byteSize) const;

    // Sends one text as one framed datagram to the sensor: the bytes sent, <= 0 on failure, 0 for no text.
    int SendMsg(const char* text, int length);
    // Checks and dispatches one datagram received from the sensor.
    void processmsg(const uint8_t* data, int length);

    bool IsRunning() const { return mRunning; }
    bool IsConnected() const { return mConnected; }

private:
    int SendText(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int OpenLink(const std::string& ip);
    void SendInitialRequests();
    void StopRecv();
    void StopRecvLocked();
    void RecvThread(Socket socket, Ipv4Endpoint sensor);
    void WatchThread();
    // Waits a protocol pause; true when the library is stopping.
    bool Pause(uint32_t ms);

    void Dispatch(const std::string& text);
    void OnBallState(bool ready);
    void OnData1(const std::string& text);
    void OnData2(const std::string& text);
    void OnData3(const std::string& text);
    void OnSensorError(const std::string& text);
    void OnFirmwareVer(const std::string& text);
    void OnSensingArea(const std::string& text);
    void OnNBallsArea(const std::string& text);
    void OnBallAtTee(const std::string& text);
    void OnGetDate(const std::string& text);
    void OnLRState(const std::string& text);
    void OnHeartBeat(const std::string& text);
    void OnSensorActive(const std::string& text);
    void OnImageSupport();
    void SendImageRequest();
    void ReportSensorState(int state);

    int CopyText(const std::string& text, char* buffer, int size) const;

    std::atomic<trlk_ShotDataCallback> mShotCallback{nullptr};
    std::atomic<trlk_SpinDataCallback> mSpinCallback{nullptr};
    std::atomic<trlk_SensorStateCallback> mSensorStateCallback{nullptr};
    std::atomic<trlk_BallStateCallback> mBallStateCallback{nullptr};
    std::atomic<trlk_ClubDataCallback> mClubCallback{nullptr};
    std::atomic<trlk_AreaCallback> mSensingAreaCallback{nullptr};
    std::atomic<trlk_AreaCallback> mNBallsAreaCallback{nullptr};
    std::atomic<trlk_BallAtTeeCallback> mBallAtTeeCallback{nullptr};

    std::atomic<int> mClubCode{0};
    std::atomic<uint8_t> mHighSpeedMode{0};
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mConnected{false};
    // The stop and restart-pause flags: stop ends the watch thread, restart-pause keeps it from acting while
    // the link is being rebuilt or shut down.
    std::atomic<bool> mStop{false};
    std::atomic<bool> mRestartPause{false};
    CStopEvent mStopEvent;

    LinkSettings mSettings;

    // Guards the UDP socket and the sensor address; held around each datagram send.
    std::mutex mSendMutex;
    Socket mSocket = kNoSocket;
    Ipv4Endpoint mSensor;

    // Serializes opening and stopping the link (main thread and watch thread) and owns the receive thread.
    std::mutex mLinkMutex;
    std::thread mRecvThread;
    // Serializes Init and ShutDown and owns the watch thread.
    std::mutex mApiMutex;
    std::thread mWatchThread;

    // Guards the texts; readers never see half of one.
    mutable std::mutex mTextMutex;
    std::string mAddressText;
    std::string mFirmwareText;
    std::string mSensorType;
    std::string mFirmwareNumber;
    std::string mSdkText;

    std::atomic<uint32_t> mLastHeartbeat{0};
    std::atomic<float> mSpeed{0}, mLaunchAngle{0}, mAzimuth{0};
    std::atomic<float> mBackSpin{0}, mSideSpin{0};
    std::atomic<int> mReportedLRState{-1};
    std::atomic<int> mWantedLRState{-1};

    CImageStore mImage;
    CTcpModule mTcp{mSettings, mImage};
};

}  // namespace trlk
