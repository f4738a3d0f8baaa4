/*
 * Speaks the sensor's text protocol over UDP: commands go out as framed datagrams, and a valid
 * reply is matched by keyword to one handler, which updates shared state and calls the registered
 * callback on the thread that handles it. Init opens the link and starts a receive thread tied to
 * that socket, plus a watch thread that survives reopening, sends periodic keep-alives and
 * rebuilds the link after the receive thread has cleared mRunning. A firmware reply that offers
 * tcp starts the image channel; Data1 then retires the previous image and Data3 requests the next.
 * Locks nest from mApiMutex to mLinkMutex to mSendMutex or mTextMutex, and the watch thread stays
 * clear of mApiMutex because ShutDown joins it while holding that.
 */
#include "trelink/SensorClient.h"

#include "trelink/TrelinkLog.h"
#include "trelink/UdpFrame.h"

#include <spdlog/spdlog.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace trlk
{

namespace
{

// The most groups one area message can carry is far below this; a larger count is cut to it.
constexpr int kMaxAreaCount = 64;
// Limits one receive wait, so the receive loop tests mRunning again about 20 times a second even
// when the sensor is silent.
constexpr int kReceiveStepMs = 50;

// Reads "<keyword><count>,g1;g2;..." where each group is four numbers separated by ','.
std::vector<float> ParseArea(const std::string& text, int& count)
{
    count = 0;
    const char* s = text.c_str();
    const char* colon = std::strchr(s, ':');
    // A missing colon, an unreadable number or a negative count all become 0, which gives an empty
    // vector and skips the loop.
    if (!colon || std::sscanf(colon + 1, "%d", &count) != 1 || count < 0)
        count = 0;
    if (count > kMaxAreaCount)
        count = kMaxAreaCount;
    // Sized by the announced count and filled with zeros, so callers can read count * 4 values
    // even from a short text: "area:2,1,2,3,4" gives 1,2,3,4,0,0,0,0.
    std::vector<float> values(static_cast<size_t>(count) * 4, 0.0f);
    // The comma that ends the count also marks the start of the first group.
    const char* cursor = colon ? std::strchr(colon, ',') : nullptr;
    for (int i = 0; cursor && i < count; ++i)
    {
        // Steps over the ',' before the first group, or the ';' before a later one.
        ++cursor;
        float* g = &values[static_cast<size_t>(i) * 4];
        // An incomplete group ends the parse; the numbers already read from it stay in the vector.
        if (std::sscanf(cursor, "%f,%f,%f,%f", g, g + 1, g + 2, g + 3) < 4)
            break;
        cursor = std::strchr(cursor, ';');
    }
    return values;
}

}  // namespace

CSensorClient::CSensorClient()
{
    // The logger is built before any thread of the client exists.
    GetLogger();
}

CSensorClient::~CSensorClient()
{
    // After an explicit ShutDown mRunning is already false, so this second pass sends no
    // power-down text.
    ShutDown();
}

int CSensorClient::Init(const char* ip)
{
    std::lock_guard<std::mutex> api(mApiMutex);
    if (mStop)
    {
        // A new start after a shutdown: the watch thread was joined, the image channel may start again.
        mStop = false;
        // With the event still set, each Pause would report a stop and the new watch thread would
        // end at its first wait.
        mStopEvent.Reset();
        mTcp.ResetAfterStop();
    }
    if (OpenLink(ip ? ip : "") != 0)
        return -1;
    // A repeated Init keeps the watch thread it already has; assigning to a joinable std::thread
    // would terminate the program.
    if (!mWatchThread.joinable())
        mWatchThread = std::thread(&CSensorClient::WatchThread, this);
    SendInitialRequests();
    return 0;
}

// Returns 0 with a receive thread running, or -1 with the previous link already closed. Init and
// the watch thread both come here, and the stored address changes only when the open succeeds.
int CSensorClient::OpenLink(const std::string& ip)
{
    std::lock_guard<std::mutex> link(mLinkMutex);
    // Never leave a receive thread on a socket that is about to be replaced.
    StopRecvLocked();
    Ipv4Endpoint sensor;
    if (!ParseIpv4(ip.c_str(), sensor))
    {
        GetLogger()->warn("bad sensor address {0:s}", ip);
        return -1;
    }
    sensor.port = static_cast<uint16_t>(mSettings.sensorUdpPort.load());
    Socket socket = UdpSocket();
    if (socket == kNoSocket)
    {
        GetLogger()->warn("socket failed...");
        return -1;
    }
    // The local port is fixed by the settings, one more reason why the previous socket has to be
    // closed before this point.
    if (!UdpBind(socket, static_cast<uint16_t>(mSettings.localUdpPort.load())))
    {
        GetLogger()->warn("bind failed...");
        // The socket has not reached mSocket yet, so nothing else would close it.
        CloseSocket(socket);
        return -1;
    }
    {
        // Socket and address change under one lock, so a concurrent SendMsg cannot pair the new
        // socket with the old address.
        std::lock_guard<std::mutex> send(mSendMutex);
        mSocket = socket;
        mSensor = sensor;
    }
    {
        std::lock_guard<std::mutex> text(mTextMutex);
        // Kept for the watch thread, which reopens the link with it, and for the image channel,
        // which connects to the same device.
        mAddressText = ip;
    }
    // Set before the thread starts, because RecvThread ends as soon as it finds the flag cleared.
    mRunning = true;
    // Counts the silence from now; an old beat would make the watch thread report a timeout on its
    // next pass.
    mLastHeartbeat = TickMs();
    // The thread gets its own copies of socket and address, so it reads neither member and needs
    // no lock for them.
    mRecvThread = std::thread(&CSensorClient::RecvThread, this, socket, sensor);
    // Lets the watch thread act again, and tells one that is waiting to rebuild that a link is
    // already open.
    mRestartPause = false;
    return 0;
}

void CSensorClient::SendInitialRequests()
{
    SendText("Get firmware ver\r\n");
    // The pause separates the two requests; a stop during it drops the second one.
    if (Pause(100))
        return;
    RequestLRState();
    Pause(100);
}

void CSensorClient::StopRecv()
{
    std::lock_guard<std::mutex> link(mLinkMutex);
    StopRecvLocked();
}

// The caller holds mLinkMutex. With no receive thread to join, this clears mRunning, closes the
// socket and leaves mConnected as it is.
void CSensorClient::StopRecvLocked()
{
    // The receive thread notices the cleared flag within one poll step; the socket is closed only after it
    // has ended, so no thread ever receives on a closed descriptor.
    mRunning = false;
    if (mRecvThread.joinable())
    {
        JoinThread(mRecvThread);
        // Cleared only now: a heartbeat handled while the thread was ending must not leave the flag set.
        mConnected = false;
    }
    // Taken so that the socket is not closed in the middle of another thread's send.
    std::lock_guard<std::mutex> send(mSendMutex);
    CloseSocket(mSocket);
}

void CSensorClient::ShutDown()
{
    std::lock_guard<std::mutex> api(mApiMutex);
    if (mRunning)
    {
        SendText("ShutdownPWM\r\n");
        // Leaves the power-down text some time to go out before the socket is closed.
        SleepMs(mSettings.Ms(100));
    }
    mTcp.Stop();
    mRestartPause = true;
    mStop = true;
    // Wakes the watch thread from its waits, the longest of which is 5 seconds before scaling, so
    // the join below need not sit them out.
    mStopEvent.Set();
    // The watch thread may be rebuilding the link; it is joined before the link is closed for good.
    JoinThread(mWatchThread);
    StopRecv();
    // StopRecv clears this only when it had a thread to join; here it is cleared in any case.
    mConnected = false;
}

bool CSensorClient::Pause(uint32_t ms)
{
    // The wait is scaled by the timer percentage: at 10 percent, Pause(100) lasts 10 ms.
    return mStopEvent.Wait(mSettings.Ms(ms));
}

void CSensorClient::RecvThread(Socket socket, Ipv4Endpoint sensor)
{
    const uint32_t start = TickMs();
    // Holds off receiving for the first second, scaled, in short steps so that a cleared mRunning
    // ends the delay early.
    while (mRunning && TickMs() - start < mSettings.Ms(1000))
        SleepMs(std::min<uint32_t>(10, mSettings.Ms(1000)));

    bool failed = false;
    GetLogger()->debug("start recv msg....");
    while (mRunning)
    {
        uint8_t buffer[kUdpReceiveBuffer] = {};
        Ipv4Endpoint from;
        const int got = UdpReceiveFrom(socket, buffer, kUdpReceiveBuffer, kReceiveStepMs, from);
        // Nothing arrived in this step; going round again is what tests mRunning.
        if (got == kSockTimeout)
            continue;
        // Errors skip this test, because from names a sender only when a datagram was received.
        if (got >= 0 && from.address != sensor.address)
        {
            // Only the configured sensor may drive the link. Its address is what identifies it: the client
            // fixes the ports it binds and sends to, and a sensor may answer from another one.
            GetLogger()->warn("datagram from unexpected sender {0:s} ignored", FormatIpv4(from));
            continue;
        }
        // Every other result, an empty datagram included, is treated below as a lost link.
        if (got > 0 && got <= kUdpReceiveBuffer)
        {
            processmsg(buffer, got);
            GetLogger()->debug("start recv msg....");
            continue;
        }
        GetLogger()->warn("socket recv error...");
        failed = true;
        ReportSensorState(1);
        // Ends this loop and is also the signal on which the watch thread rebuilds the link;
        // failed keeps the loss from being reported a second time.
        mRunning = false;
        mConnected = false;
    }
    // A link closed under the thread counts as lost, as a receive error would.
    if (!failed)
        ReportSensorState(1);
    GetLogger()->debug("Recv thread teminate...");
}

// Each pass, 2 seconds apart before scaling, either tends a running link or tries to rebuild a
// lost one. Each wait inside it is on the stop event, so ShutDown can end it at any of them.
void CSensorClient::WatchThread()
{
    while (!mStopEvent.Wait(mSettings.Ms(2000)))
    {
        if (mRestartPause)
            continue;
        if (mRunning)
        {
            SendText("OK\r\n");
            bool noFirmware;
            {
                std::lock_guard<std::mutex> text(mTextMutex);
                // The firmware question is repeated until an answer is stored, since the image
                // channel also starts from that answer.
                noFirmware = mFirmwareText.empty();
            }
            if (noFirmware)
            {
                if (Pause(100))
                    return;
                SendText("Get firmware ver\r\n");
            }
            const int wanted = mWantedLRState;
            // Repeats the wanted setting until the sensor confirms it: with 1 wanted and 0
            // reported, each pass sends it again until OnLRState stores 1. A wanted value of -1
            // means none was ever set.
            if (wanted != -1 && wanted != mReportedLRState)
            {
                if (Pause(100))
                    return;
                SetLRState(wanted);
            }
            // The reported value is -1 before the first answer and after an unreadable one, so
            // both lead to a new request.
            if (mReportedLRState == -1)
            {
                if (Pause(100))
                    return;
                RequestLRState();
            }
            // Silence is only reported, on each pass while it lasts; the socket stays open. The
            // next beat finds mConnected false and so announces the sensor again and resends its
            // settings.
            if (TickMs() - mLastHeartbeat > mSettings.Ms(6000))
            {
                GetLogger()->warn("Trelink device heart beat time out...");
                mConnected = false;
                ReportSensorState(1);
            }
            continue;
        }
        GetLogger()->warn("watching: sensor error, try restart");
        // Only a successful OpenLink clears this flag, so it also shows, after the long wait
        // below, whether Init has opened a link in the meantime.
        mRestartPause = true;
        mRunning = false;
        mConnected = false;
        StopRecv();
        if (mStopEvent.Wait(mSettings.Ms(5000)))
            return;
        // The game may have opened the link again meanwhile; then there is nothing to rebuild.
        if (!mRestartPause)
            continue;
        std::string address;
        {
            // The address is copied out because OpenLink locks mTextMutex itself and would
            // deadlock if it were still held.
            std::lock_guard<std::mutex> text(mTextMutex);
            address = mAddressText;
        }
        if (OpenLink(address) == 0)
            SendInitialRequests();
    }
}

int CSensorClient::SendMsg(const char* text, int length)
{
    if (!text || length <= 0)
        return 0;
    const std::vector<uint8_t> frame = EncodeUdpFrame(text, length);
    if (frame.empty())
    {
        GetLogger()->warn("send msg error: text of {0:d} bytes too long", length);
        return -1;
    }
    int result;
    {
        std::lock_guard<std::mutex> send(mSendMutex);
        result = UdpSendTo(mSocket, mSensor, frame.data(), static_cast<int>(frame.size()));
    }
    if (result <= 0)
        GetLogger()->warn("send msg error...{0:d}", result);
    return result;
}

int CSensorClient::SendText(const char* format, ...)
{
    char text[kUdpMaxPayload + 1];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length of the uncut text, so one that does not fit yields more than
    // kUdpMaxPayload. A negative result, from a formatting error, makes SendMsg return 0.
    const int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return SendMsg(text, length);
}

int CSensorClient::SetHighSpeedMode(int mode)
{
    GetLogger()->debug("SetHighSpeedMode:{0:d}", mode);
    // Only the low byte counts: 257 becomes 1, and 256 becomes 0, the value for which the handlers
    // hold the shot back until its spin arrives.
    const uint8_t value = static_cast<uint8_t>(mode & 0xFF);
    // Stored whether or not the send works, because OnHeartBeat sends it again on the next
    // connection.
    mHighSpeedMode = value;
    return SendText("Set WFS:%d\r\n", value);
}

// Derives the club type from the detail code: 45 and 46 give 3, 1 and 23 give 1, everything else
// gives 2, including the initial 0. Code 46 is sent as "Set club:3;clubDetail:46". The code is
// remembered first, so OnHeartBeat can repeat it.
int CSensorClient::SetClub(int code)
{
    mClubCode = code;
    int clubType;
    if (code == 45 || code == 46)
    {
        GetLogger()->debug("GF_CLUBTYPE_PUTTER:{0:d}", code);
        clubType = 3;
    }
    else if (code == 1 || code == 23)
    {
        GetLogger()->debug("GF_CLUBTYPE_WOOD1:{0:d}", code);
        clubType = 1;
    }
    else
    {
        GetLogger()->debug("GF_CLUBTYPE_IRON:{0:d}", code);
        clubType = 2;
    }
    return SendText("Set club:%d;clubDetail:%d\r\n", clubType, code);
}

void CSensorClient::SetLRState(int state)
{
    if (state != 0 && state != 1)
        return;
    if (mRunning)
        SendText("Set LRState:%d\r\n", state);
    // Remembered even without a link; the watch thread sends it once one is running. Values other
    // than 0 and 1 never get here, so they cannot replace an earlier wish.
    mWantedLRState = state;
    GetLogger()->debug("Try to SetLRState:{0:d}", state);
}

int CSensorClient::RequestLRState()
{
    return SendText("Get LRState\r\n");
}

// Copies the whole text with its terminator or nothing: "ABC" needs a size of at least 4. An empty
// text gives -1, which is what the getters return until a firmware reply has been stored. The
// caller holds mTextMutex.
int CSensorClient::CopyText(const std::string& text, char* buffer, int size) const
{
    if (text.empty() || !buffer || size <= 0 || text.size() + 1 > static_cast<size_t>(size))
        return -1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

int CSensorClient::GetSDKVer(char* buffer, int size) const
{
    std::lock_guard<std::mutex> text(mTextMutex);
    return CopyText(mSdkText, buffer, size);
}

int CSensorClient::GetSensorType(char* buffer, int size) const
{
    std::lock_guard<std::mutex> text(mTextMutex);
    return CopyText(mSensorType, buffer, size);
}

int CSensorClient::GetFirmwareVerNum(char* buffer, int size) const
{
    std::lock_guard<std::mutex> text(mTextMutex);
    return CopyText(mFirmwareNumber, buffer, size);
}

const uint8_t* CSensorClient::GetSensorImage(bool* ready, int* width, int* height, int* count, int* pixelType,
                                             int* byteSize) const
{
    // All six outputs are required; if one is missing, none is written.
    if (!ready || !width || !height || !count || !pixelType || !byteSize)
        return nullptr;
    const ImageInfo info = mImage.Snapshot();
    GetLogger()->debug("GetSensorImage:{0:d} {1:d} {2:d} {3:d} {4:d} {5:d}", int(info.ready), info.width, info.height,
                       info.count, info.pixelType, info.byteSize);
    *ready = info.ready;
    // Without a finished image only ready is written, and the other outputs keep the caller's
    // values.
    if (!info.ready)
        return nullptr;
    *width = info.width;
    *height = info.height;
    *count = info.count;
    *pixelType = info.pixelType;
    *byteSize = info.byteSize;
    // Hands on the pointer from the snapshot; no pixels are copied here and the caller does not
    // own them.
    return info.buffer;
}

// A frame that fails any check is logged and dropped without an answer to the sensor; only an
// intact one reaches Dispatch.
void CSensorClient::processmsg(const uint8_t* data, int length)
{
    const UdpFrameResult frame = DecodeUdpFrame(data, length);
    switch (frame.status)
    {
    case UdpFrameStatus::TooShort:
        GetLogger()->warn("processmsg:len {0:d}", length);
        return;
    case UdpFrameStatus::BadHead0:
        GetLogger()->warn("head error0 {0:x}", unsigned(frame.head));
        return;
    case UdpFrameStatus::BadHead1:
        GetLogger()->warn("head error1 {0:x}", unsigned(frame.head));
        return;
    case UdpFrameStatus::BadLength:
        GetLogger()->warn("processmsg: length field {0:d} does not fit the {1:d} bytes received", frame.length, length);
        return;
    case UdpFrameStatus::BadCheck:
        GetLogger()->warn("checkFlag error {0:x}--{1:x}", unsigned(frame.check), unsigned(frame.computedCheck));
        return;
    case UdpFrameStatus::Ok:
        break;
    }
    GetLogger()->debug("recv datalen:{0:d}", frame.length);
    GetLogger()->debug("recv:{0:s}", frame.text);
    Dispatch(frame.text);
}

// Runs at most one handler per text and silently ignores a text without a known word. The search
// is case-sensitive and matches inside longer words, so a new keyword must not occur in a message
// meant for an entry further down.
void CSensorClient::Dispatch(const std::string& text)
{
    using Handler = void (CSensorClient::*)(const std::string&);
    struct Entry
    {
        const char* keyword;
        Handler handler;
    };
    // Tried in this order, after the two ball-state words; the first keyword found anywhere in the text wins.
    static const Entry kTable[] = {
        {"Data1:", &CSensorClient::OnData1},
        {"Data2:", &CSensorClient::OnData2},
        {"Sensor error:", &CSensorClient::OnSensorError},
        {"Firmware ver:", &CSensorClient::OnFirmwareVer},
        {"Data3:", &CSensorClient::OnData3},
        {"area:", &CSensorClient::OnSensingArea},
        {"nballs:", &CSensorClient::OnNBallsArea},
        {"Tee", &CSensorClient::OnBallAtTee},
        {"Get date", &CSensorClient::OnGetDate},
        {"LRState:", &CSensorClient::OnLRState},
        {"OK", &CSensorClient::OnHeartBeat},
        {"Active", &CSensorClient::OnSensorActive},
    };
    if (text.find("Disable") != std::string::npos)
    {
        OnBallState(false);
        return;
    }
    if (text.find("Enable") != std::string::npos)
    {
        OnBallState(true);
        return;
    }
    for (const Entry& entry : kTable)
    {
        if (text.find(entry.keyword) != std::string::npos)
        {
            (this->*entry.handler)(text);
            return;
        }
    }
}

void CSensorClient::ReportSensorState(int state)
{
    // The pointer is loaded once, so a callback unregistered by another thread cannot turn null
    // between the test and the call.
    if (auto callback = mSensorStateCallback.load())
        callback(state);
}

void CSensorClient::OnBallState(bool ready)
{
    GetLogger()->debug("OnBallState: {0:d}", int(ready));
    if (auto callback = mBallStateCallback.load())
        callback(ready, 0);
}

void CSensorClient::OnData1(const std::string& text)
{
    GetLogger()->debug("OnData1: {0:s}", text);
    // A new shot starts here, so the game must not take the previous shot's image for this one.
    mImage.ClearReady();
    float incline = 0, azimuth = 0, speed = 0;
    // Fields that cannot be read keep their 0.
    std::sscanf(text.c_str(), "Data1:incline:%f,azimuth:%f,speed:%f", &incline, &azimuth, &speed);
    GetLogger()->debug("speed:{0:f} launch:{1:f} azimuth:{2:f}", speed, incline, azimuth);
    mSpeed = speed;
    mLaunchAngle = incline;
    mAzimuth = azimuth;
    mBackSpin = 0;
    mSideSpin = 0;
    // In high-speed mode the shot is reported at once with zero spin, and OnData2 delivers the
    // spin separately. Otherwise the stored values wait for OnData2, which reports everything in
    // one call.
    if (mHighSpeedMode != 0)
    {
        if (auto callback = mShotCallback.load())
            callback(speed, incline, azimuth, 0, 0);
    }
}

void CSensorClient::OnData2(const std::string& text)
{
    GetLogger()->debug("OnData2: {0:s}", text);
    float sideSpin = 0, backSpin = 0;
    // The text carries side spin first, while the callbacks take back spin first.
    std::sscanf(text.c_str(), "Data2:sidespin:%f,backspin:%f", &sideSpin, &backSpin);
    GetLogger()->debug("backspin:{0:f} sidespin:{1:f}", backSpin, sideSpin);
    mBackSpin = backSpin;
    mSideSpin = sideSpin;
    if (mHighSpeedMode != 0)
    {
        if (auto callback = mSpinCallback.load())
            callback(backSpin, sideSpin);
    }
    else if (auto callback = mShotCallback.load())
    {
        // Joins the values kept by OnData1 with this spin: speed 60, launch 12 and azimuth -1,
        // followed by sidespin 300 and backspin 2500, give the call (60, 12, -1, 2500, 300).
        callback(mSpeed, mLaunchAngle, mAzimuth, backSpin, sideSpin);
    }
}

void CSensorClient::OnData3(const std::string& text)
{
    GetLogger()->debug("OnData3: {0:s}", text);
    // -9999 marks a value that was not read. Scanning stops at the first mismatch, so
    // "Data3:clubspeed:40,path:2" leaves face, attack and both points at -9999 and the club type
    // at 0.
    float clubSpeed = 0, path = -9999.0f, face = -9999.0f, attack = -9999.0f, pointX = -9999.0f, pointY = -9999.0f;
    int clubType = 0;
    std::sscanf(text.c_str(), "Data3:clubspeed:%f,path:%f,face:%f,attack:%f,pointx:%f,pointy:%f,clubtype:%d",
                &clubSpeed, &path, &face, &attack, &pointX, &pointY, &clubType);
    GetLogger()->debug("clubspd:{0},path:{1},face:{2},attack:{3},pointx:{4},pointy:{5},clubtype:{6}", clubSpeed, path,
                       face, attack, pointX, pointY, clubType);
    if (auto callback = mClubCallback.load())
        callback(clubSpeed, path, face, attack, pointX, pointY, clubType);
    SendImageRequest();
}

void CSensorClient::OnSensorError(const std::string& text)
{
    GetLogger()->debug("OnSensorError:{0:s}", text);
    // An unreadable code is reported as 1, the same state as a lost link.
    int code = 1;
    std::sscanf(text.c_str(), "Sensor error:%d", &code);
    ReportSensorState(code);
}

void CSensorClient::OnFirmwareVer(const std::string& text)
{
    GetLogger()->debug("OnFirmwareVer {0:s}", text);
    char firmware[kUdpReceiveBuffer] = {};
    std::sscanf(text.c_str(), "Firmware ver:%254s", firmware);
    const std::string full = firmware;
    // Splits at the first underscore: "TR1_2.5" gives type "TR1" and number "2.5", and the SDK
    // text is "TR1" plus kSdkSuffix. Without an underscore both parts hold the whole text.
    const size_t underscore = full.find('_');
    std::string type = full;
    std::string number = full;
    if (underscore != std::string::npos)
    {
        type = full.substr(0, underscore);
        number = full.substr(underscore + 1);
        number = number.substr(0, number.find('\r'));
    }
    {
        std::lock_guard<std::mutex> lock(mTextMutex);
        mFirmwareText = full;
        mSensorType = type;
        mFirmwareNumber = number;
        mSdkText = type + kSdkSuffix;
    }
    // Searches the full message, because the scanned word ends at the first blank. The text lock
    // is released by now, as OnImageSupport takes it again.
    if (text.size() >= 11 && text.find("Support tcp") != std::string::npos)
        OnImageSupport();
}

void CSensorClient::OnSensingArea(const std::string& text)
{
    GetLogger()->debug("OnSensingArea");
    int count = 0;
    const std::vector<float> values = ParseArea(text, count);
    GetLogger()->debug("number: {0:d}", count);
    // The values live in a local vector, so the pointer is good only during the callback. With a
    // count of 0 there is nothing to read behind it.
    if (auto callback = mSensingAreaCallback.load())
        callback(count, values.data());
}

void CSensorClient::OnNBallsArea(const std::string& text)
{
    GetLogger()->debug("OnNBallsArea");
    int count = 0;
    const std::vector<float> values = ParseArea(text, count);
    GetLogger()->debug("number: {0:d}", count);
    if (auto callback = mNBallsAreaCallback.load())
        callback(count, values.data());
}

void CSensorClient::OnBallAtTee(const std::string& text)
{
    GetLogger()->debug("OnBallAtTee");
    int onTee = 0;
    // An unreadable number leaves 0, which is reported as no ball on the tee.
    std::sscanf(text.c_str(), "Tee %d", &onTee);
    if (auto callback = mBallAtTeeCallback.load())
        callback(onTee != 0);
}

void CSensorClient::OnGetDate(const std::string&)
{
    GetLogger()->debug("OnGetDate");
    const LocalDateTime now = LocalNow();
    // All fields are zero-padded to a fixed width, and a dot sets off the seconds: 13:05:09 ends
    // the text with "1305.09".
    SendText("Date:%04d%02d%02d%02d%02d.%02d", now.year, now.month, now.day, now.hour, now.minute, now.second);
}

void CSensorClient::OnLRState(const std::string& text)
{
    int state = -1;
    std::sscanf(text.c_str(), "LRState:%d", &state);
    // An unreadable state is stored as -1, which makes the watch thread ask again.
    mReportedLRState = state;
    GetLogger()->debug("OnLRState:{0:s} {1:d}", text, state);
}

void CSensorClient::OnHeartBeat(const std::string&)
{
    GetLogger()->debug("OnHeartBeat");
    mLastHeartbeat = TickMs();
    // Only the beat that turns the link from lost to connected goes on; later ones just refresh
    // the time. Mode and club are then sent again, since either may have been set while no sensor
    // was listening.
    if (mConnected.exchange(true))
        return;
    ReportSensorState(0);
    SetHighSpeedMode(mHighSpeedMode);
    SetClub(mClubCode);
}

void CSensorClient::OnSensorActive(const std::string&)
{
    GetLogger()->debug("OnSensorActive");
    mConnected = true;
    ReportSensorState(0);
}

void CSensorClient::OnImageSupport()
{
    GetLogger()->debug("OnImageSupport");
    std::string address;
    {
        std::lock_guard<std::mutex> lock(mTextMutex);
        address = mAddressText;
    }
    // True only for the first firmware reply after a start, so repeated replies do not reconnect a
    // channel that its own watch thread already looks after.
    if (!mTcp.Begin(address))
        return;
    if (mTcp.Connect() != 0)
        GetLogger()->warn("tcp moudle init failed...");
    else
        GetLogger()->info("tcp moudle init success");
}

void CSensorClient::SendImageRequest()
{
    mTcp.QueueImageRequest();
}

}  // namespace trlk
