#include "game/shotinput/DataProvider_Kormlund.h"

#include "engine/core/Platform.h"
#include "engine/core/Units.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotInputHost.h"
#include "game/shotinput/ShotInputSettings.h"
#include "game/shotinput/ShotNet.h"

#include <cjson/cJSON.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

CConsoleVar ivask_debug("ivask_debug", false);

namespace
{
constexpr float kArmDelay = 0.2f;
const char* const kRedacted = "<redacted>";

// Sleeps in short steps so that a stop request is seen quickly.
void SleepWhile(const std::atomic<bool>& running, int milliseconds)
{
    for (int slept = 0; slept < milliseconds && running.load(); slept += 20)
        SleepMs(milliseconds - slept < 20 ? milliseconds - slept : 20);
}

// Writes a JSON tree in the form the app reads: a name, a colon and a blank, members separated by a
// comma and a blank, no line breaks. Every leaf is printed (and strings escaped) by cJSON.
void WriteJson(const cJSON* item, Zek::CStrL& out)
{
    if (cJSON_IsObject(item) || cJSON_IsArray(item))
    {
        const bool object = cJSON_IsObject(item);
        out += object ? "{" : "[";
        for (const cJSON* child = item->child; child; child = child->next)
        {
            if (child != item->child)
                out += ", ";
            if (object)
            {
                cJSON* name = cJSON_CreateString(child->string ? child->string : "");
                char* printed = cJSON_PrintUnformatted(name);
                out += printed ? printed : "\"\"";
                cJSON_free(printed);
                cJSON_Delete(name);
                out += ": ";
            }
            WriteJson(child, out);
        }
        out += object ? "}" : "]";
        return;
    }
    char* printed = cJSON_PrintUnformatted(item);
    out += printed ? printed : "null";
    cJSON_free(printed);
}

// Replaces the value of every member named "Secret_key" (any case) with a placeholder.
void RedactKeys(cJSON* item)
{
    for (cJSON* child = item ? item->child : nullptr; child;)
    {
        cJSON* next = child->next;
        if (child->string && strcasecmp(child->string, "Secret_key") == 0)
        {
            cJSON* placeholder = cJSON_CreateString(kRedacted);
            // The member keeps its name: it moves over to the placeholder.
            placeholder->string = child->string;
            child->string = nullptr;
            cJSON_ReplaceItemViaPointer(item, child, placeholder);
        }
        else
        {
            RedactKeys(child);
        }
        child = next;
    }
}

// The text of a received message as it may be shown or logged: the parsed tree, key redacted.
Zek::CStrL RedactedText(const cJSON* tree)
{
    cJSON* copy = cJSON_Duplicate(tree, true);
    RedactKeys(copy);
    Zek::CStrL text;
    WriteJson(copy, text);
    cJSON_Delete(copy);
    return text;
}

Zek::CStr ReadText(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsString(item) && item->valuestring)
        return Zek::CStr(item->valuestring);
    Zek::CStr missing("Key '");
    missing += name;
    missing += "' not found or not a string.";
    return missing;
}

int ReadInt(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsNumber(item))
        return item->valueint;
    std::fprintf(stderr, "Key '%s' not found or not an integer.\n", name);
    return 0;
}

float ReadNumber(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsNumber(item))
        return static_cast<float>(item->valuedouble);
    std::fprintf(stderr, "Key '%s' not found or not a decimal.\n", name);
    return 0.0f;
}

bool ReadOptionalNumber(const cJSON* object, const char* name, float& out)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (!cJSON_IsNumber(item))
        return false;
    out = static_cast<float>(item->valuedouble);
    return true;
}

// True for an optional minus and one or more digits: such a game id goes out as the number it is.
bool IsPlainInteger(const char* text)
{
    if (*text == '-')
        ++text;
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The game id goes out unquoted when it is a number, as the app expects; any other text as a JSON
// string and an empty id as null, so the message is always valid JSON.
cJSON* GameIdValue(const Zek::CStr& gameId)
{
    if (gameId.IsEmpty())
        return cJSON_CreateNull();
    if (IsPlainInteger(gameId.GetBuffer()))
        return cJSON_CreateRaw(gameId.GetBuffer());
    return cJSON_CreateString(gameId.GetBuffer());
}

Zek::CStr BroadcastAddressOf(const Zek::CStr& local)
{
    const int dot = [&]
    {
        for (int i = local.Length() - 1; i >= 0; --i)
            if (local[i] == '.')
                return i;
        return -1;
    }();
    if (dot < 0)
        return Zek::CStr();
    Zek::CStr address;
    address.Assign(local.GetBuffer(), dot + 1);
    address += "255";
    return address;
}
}  // namespace

int Kormlund_AppClubId(int clubIndex)
{
    if (clubIndex == 0)
        return 1;
    if (clubIndex >= 1 && clubIndex <= 10)
        return 2;
    if (clubIndex >= 11 && clubIndex <= 13)
        return 3;
    if (clubIndex >= 14 && clubIndex <= 19)
        return clubIndex - 10;
    if (clubIndex >= 20 && clubIndex <= 23)
        return 10;
    if (clubIndex == kClubPutter)
        return 0;
    return -1;
}

CDataProvider_Kormlund::~CDataProvider_Kormlund()
{
    DeInit();
}

bool CDataProvider_Kormlund::Init()
{
    mLocalAddress = gShotInputSettings.KormlundAddress;
    if (mLocalAddress.IsEmpty())
        mLocalAddress = Net_FindLocalAddress();
    mAnnouncement = "Server available at ";
    mAnnouncement += mLocalAddress;
    mAnnouncement += ":";
    mAnnouncement.AppendInt(gShotInputSettings.KormlundPort);

    mRunning = true;
    mInitialized = true;
    mDebug = ivask_debug.GetBool();
    StartBroadcast();
    mServerThread = std::thread(&CDataProvider_Kormlund::ServerThread, this, gShotInputSettings.KormlundPort);
    OpenProviderLog("Kormlund");
    TweakTable_ReadFoam(mFoamFactors);
    return true;
}

void CDataProvider_Kormlund::DeInit()
{
    mRunning = false;
    if (mBroadcastThread.joinable())
        mBroadcastThread.join();
    if (mServerThread.joinable())
        mServerThread.join();
    std::lock_guard<std::mutex> lock(mSocketLock);
    Net_Close(mClientSocket);
    mClientSocket = -1;
}

void CDataProvider_Kormlund::StartBroadcast()
{
    if (mBroadcastThread.joinable())
        mBroadcastThread.join();  // it has left its loop already (not alive)
    mBroadcastThreadAlive = true;
    mBroadcastThread = std::thread(&CDataProvider_Kormlund::BroadcastThread, this, mAnnouncement, 1.0f);
}

void CDataProvider_Kormlund::BroadcastThread(Zek::CStrL text, float interval)
{
    Zek::CStrL error;
    const int fd = Net_OpenBroadcastSocket(error);
    if (fd < 0)
    {
        std::fprintf(stderr, "%s\n", error.GetBuffer());
        mBroadcastThreadAlive = false;
        return;
    }
    Zek::CStr target = gShotInputSettings.KormlundBroadcastAddress;
    if (target.IsEmpty())
        target = BroadcastAddressOf(mLocalAddress);
    const int port = gShotInputSettings.KormlundBroadcastPort;

    mBroadcasting = true;
    while (mRunning && mBroadcastEnabled)
    {
        if (Net_SendDatagram(fd, target.GetBuffer(), port, text.GetBuffer(), text.Length()))
            std::printf("Broadcast message sent: %s\n", text.GetBuffer());
        std::fflush(stdout);
        SleepWhile(mRunning, static_cast<int>(interval * 1000.0f));
    }
    mBroadcasting = false;
    std::printf("Broadcasting stopped.\n");
    Net_Close(fd);
    mBroadcastThreadAlive = false;
}

void CDataProvider_Kormlund::ServerThread(int port)
{
    Zek::CStrL error;
    const int listenSocket = Net_Listen(mLocalAddress.GetBuffer(), port, error);
    if (listenSocket < 0)
    {
        std::fprintf(stderr, "%s\n", error.GetBuffer());
        return;
    }
    std::printf("Server is running on IP: %s and port %d\n", mLocalAddress.GetBuffer(), port);
    std::printf("TCP Server is listening on port %d\n", port);
    std::fflush(stdout);
    while (mRunning)
    {
        PollStep(listenSocket);
        SleepWhile(mRunning, 100);
    }
    CloseClient(nullptr);
    Net_Close(listenSocket);
}

void CDataProvider_Kormlund::PollStep(int listenSocket)
{
    bool listenReadable = false;
    bool clientReadable = false;
    Net_WaitReadable(listenSocket, mClientSocket, 100, listenReadable, clientReadable);

    if (listenReadable)
    {
        const int client = Net_Accept(listenSocket);
        if (client >= 0)
        {
            std::printf("Client connected!\n");
            bool replaced = false;
            {
                std::lock_guard<std::mutex> lock(mSocketLock);
                // The earlier app is no longer read; its socket is closed rather than left open.
                if (mClientSocket >= 0)
                {
                    Net_Close(mClientSocket);
                    replaced = true;
                }
                mClientSocket = client;
            }
            mStream.Reset();
            mConnectionHasSession = false;
            if (replaced)
            {
                // The new app has to open its own session.
                mSessionAccepted = false;
                mClientLost = true;
            }
            mClientConnected = true;
            clientReadable = false;  // the polled socket was the old one
        }
    }

    if (!clientReadable || mClientSocket < 0)
        return;
    char bytes[512];
    const int n = Net_Receive(mClientSocket, bytes, sizeof(bytes));
    if (n > 0)
    {
        mStream.Feed(bytes, n);
        Zek::CStrL message;
        while (mStream.Next(message))
            HandleMessage(message);
        if (const int dropped = mStream.TakeDroppedBytes())
            std::fprintf(stderr, "Error: Invalid JSON format. (%d bytes dropped)\n", dropped);
    }
    else if (n == NET_RECEIVE_CLOSED)
    {
        CloseClient("Client disconnected.");
    }
    else if (n == NET_RECEIVE_ERROR)
    {
        CloseClient("Client lost.");
    }
    std::fflush(stdout);
}

void CDataProvider_Kormlund::CloseClient(const char* reason)
{
    {
        std::lock_guard<std::mutex> lock(mSocketLock);
        if (mClientSocket < 0)
            return;
        Net_Close(mClientSocket);
        mClientSocket = -1;
    }
    if (reason)
        std::printf("%s\n", reason);
    mStream.Reset();
    mConnectionHasSession = false;
    mSessionAccepted = false;
    mClientLost = true;
}

void CDataProvider_Kormlund::QueueDebugText(const char* title, const Zek::CStringBase& text)
{
    if (!mDebug)
        return;
    std::lock_guard<std::mutex> lock(mDebugLock);
    mDebugTexts.Add(Zek::CStrL(title));
    mDebugTexts.Add(Zek::CStrL(text));
}

void CDataProvider_Kormlund::HandleMessage(const Zek::CStrL& text)
{
    cJSON* tree = cJSON_ParseWithLength(text.GetBuffer(), static_cast<size_t>(text.Length()));
    if (!tree)
    {
        std::fprintf(stderr, "Error: Invalid JSON format.\n");
        // The text itself is not logged: unparsed, a key inside it could not be redacted.
        gProviderLog.WriteLine("Received:");
        gProviderLog.Printf("<not JSON, %d bytes>\n", text.Length());
        return;
    }
    const Zek::CStrL shown = RedactedText(tree);
    std::printf("Received from client: %s\n", shown.GetBuffer());
    gProviderLog.WriteLine("Received:");
    gProviderLog.WriteLine(shown.GetBuffer());

    const cJSON* type = cJSON_GetObjectItemCaseSensitive(tree, "msg_type");
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(tree, "data");
    if (!cJSON_IsString(type) || !type->valuestring)
        std::fprintf(stderr, "Error: msg_type not found or not a string.\n");
    else if (!cJSON_IsObject(data))
        std::fprintf(stderr, "Error: data not found or not an object.\n");
    else if (std::strcmp(type->valuestring, "StartSession") == 0)
        OnStartSession(data);
    else if (!mConnectionHasSession)
    {
        // Until the app has shown the key on this connection, nothing else it sends is taken.
        std::fprintf(stderr, "Error: %s refused, no session.\n", type->valuestring);
        gProviderLog.Printf("Refused %s: no session on this connection\n", type->valuestring);
    }
    else if (std::strcmp(type->valuestring, "ShotDetected") == 0)
        OnShotDetected(data);
    else if (std::strcmp(type->valuestring, "EndSession") == 0)
    {
        mConnectionHasSession = false;
        mSessionAccepted = false;
        mSessionEnded = true;
    }
    else if (std::strcmp(type->valuestring, "ShotStatus") == 0)
        OnShotStatus(data);
    else
        std::fprintf(stderr, "Error: Unknown msg_type.\n");

    QueueDebugText("#### RECEIVED", shown);
    cJSON_Delete(tree);
}

void CDataProvider_Kormlund::OnStartSession(const cJSON* data)
{
    const Zek::CStr device = ReadText(data, "device_name");
    const Zek::CStr user = ReadText(data, "user_id");
    const cJSON* keyItem = cJSON_GetObjectItemCaseSensitive(data, "Secret_key");
    const char* key = (cJSON_IsString(keyItem) && keyItem->valuestring) ? keyItem->valuestring : nullptr;
    std::printf("Start Session:\n");
    std::printf("Device Name: %s, User ID: %s, Secret Key: %s\n", device.GetBuffer(), user.GetBuffer(), kRedacted);

    const Zek::CStr& expected = gShotInputSettings.KormlundSessionKey;
    const bool accepted = key && !expected.IsEmpty() && expected == key;
    mConnectionHasSession = accepted;
    mSessionAccepted = accepted;
    if (!accepted)
        gProviderLog.WriteLine("Start Session refused: wrong key");
}

void CDataProvider_Kormlund::OnShotDetected(const cJSON* data)
{
    const int timestamp = ReadInt(data, "timestamp");
    const cJSON* shot = cJSON_GetObjectItemCaseSensitive(data, "shot_data");
    float ballSpeed = ReadNumber(shot, "ball_speed") * kKmhToMetresPerSecond;
    const float launchAngle = ReadNumber(shot, "launch_angle");
    const float azimuth = ReadNumber(shot, "launch_direction");
    float backSpin = 0.0f;
    float sideSpin = 0.0f;
    const bool hasBack = ReadOptionalNumber(shot, "back_spin", backSpin);
    const bool hasSide = ReadOptionalNumber(shot, "side_spin", sideSpin);

    std::printf("Shot Detected:\n");
    std::printf("Timestamp: %d\n", timestamp);
    std::printf("Ball Speed: %.2f m/s, Launch Angle: %.2f, Launch Direction: %.2f\n", static_cast<double>(ballSpeed),
                static_cast<double>(launchAngle), static_cast<double>(azimuth));
    if (hasBack)
        std::printf("Back Spin: %.2f\n", static_cast<double>(backSpin));
    else
        std::printf("Back Spin: Not available\n");
    if (hasSide)
        std::printf("Side Spin: %.2f\n", static_cast<double>(sideSpin));
    else
        std::printf("Side Spin: Not available\n");

    if (mFoamBall)
    {
        const int club = mClubIndex;
        if (ClubTable_IsValidIndex(club))
            ballSpeed *= mFoamFactors[club];
    }
    QueueShot(ballSpeed, launchAngle, azimuth, backSpin, sideSpin, !hasBack || !hasSide);
}

void CDataProvider_Kormlund::QueueShot(float ballSpeed, float launchAngle, float azimuth, float backSpin,
                                       float sideSpin, bool spinEstimated)
{
    CShotData* record = new CShotData();
    record->valid = 1;
    record->launch.ballSpeed = ballSpeed;
    record->launch.clubSpeed = ballSpeed / 1.45f;
    record->launch.launchAngle = launchAngle;
    record->launch.azimuth = azimuth;
    record->launch.backSpin = backSpin;
    record->launch.sideSpin = sideSpin;
    // A spin the app did not send is shown as not measured.
    record->launch.spinEstimated = spinEstimated ? 1 : 0;
    ReplaceShot(record);
    mShotReceived = true;
}

void CDataProvider_Kormlund::OnShotStatus(const cJSON* data)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(data, "shot_status");
    if (!cJSON_IsNumber(item))
    {
        std::printf("Shot Status not found or invalid\n");
        return;
    }
    const int status = item->valueint;
    LocalDateTime now;
    GetLocalDateTime(now);
    Zek::CStrL line;
    line.Format("%02d:%02d:%02d ", now.hour, now.minute, now.second);
    int code = PROVIDER_STATUS_NO_BALL;
    if (status == 1)
    {
        line += "Shot Status: Ready";
        code = PROVIDER_STATUS_READY;
        std::printf("Shot Status: Ready\n");
    }
    else if (status == 2)
    {
        line += "Shot Status: Error";
        std::printf("Shot Status: Error\n");
    }
    else if (status == 0)
    {
        line += "Shot Status: Zero";
        std::printf("Unknown Shot Status: %d\n", status);
    }
    gProviderLog.WriteLine(line.GetBuffer());
    PushStatus(code);
}

void CDataProvider_Kormlund::TestShot(float strength)
{
    QueueShot(50.0f * strength, 15.0f, 0.5f, 3000.0f, -100.0f, false);
}

bool CDataProvider_Kormlund::SetParam(const Zek::CStr& name, const Zek::CStr& value)
{
    if (name == "foamball")
    {
        if (value == "1")
            mFoamBall = true;
    }
    else if (name == "hand_right")
    {
        mRightHanded = true;
        mSettingsChanged = true;
    }
    else if (name == "hand_left")
    {
        mRightHanded = false;
        mSettingsChanged = true;
    }
    else if (name == "club")
    {
        const int club = value.ToInt();
        mAppClubId = Kormlund_AppClubId(club);
        if (ClubTable_IsValidIndex(club))
            mClubIndex = club;
        mSettingsChanged = true;
    }
    return true;
}

bool CDataProvider_Kormlund::SetFloatParam(const Zek::CStr& name, const float* value)
{
    (void)name;
    (void)value;
    return true;
}

void CDataProvider_Kormlund::GetStatusText(Zek::CStr& text, int& a, int& b, int& c)
{
    (void)a;
    (void)b;
    (void)c;
    bool connected;
    {
        std::lock_guard<std::mutex> lock(mSocketLock);
        connected = mClientSocket >= 0;
    }
    if (connected && !mBroadcasting)
    {
        text = "Smartphone connected";
        return;
    }
    text = "Broadcasting on ";
    const Zek::CStr prefix = BroadcastAddressOf(mLocalAddress);
    if (prefix.Length() > 3)
        text.Append(prefix.GetBuffer(), prefix.Length() - 4);
    text += ".*";
}

void CDataProvider_Kormlund::GoTo(int state)
{
    mState = state;
    mStateTimer = 0.0f;
}

void CDataProvider_Kormlund::Send(const char* type, cJSON* data)
{
    cJSON* message = cJSON_CreateObject();
    cJSON_AddStringToObject(message, "msg_type", type);
    cJSON_AddItemToObject(message, "data", data);
    Zek::CStrL text;
    WriteJson(message, text);
    cJSON_Delete(message);
    {
        std::lock_guard<std::mutex> lock(mSocketLock);
        if (mClientSocket >= 0)
            Net_Send(mClientSocket, text.GetBuffer(), text.Length());
    }
    if (ivask_debug.GetBool())
    {
        ShotInput_DebugText(10.0f, ">>>> SENT");
        ShotInput_DebugText(10.0f, "%s", text.GetBuffer());
    }
}

void CDataProvider_Kormlund::SendStartSessionResponse()
{
    cJSON* data = cJSON_CreateObject();
    cJSON_AddStringToObject(data, "message", "message");
    cJSON_AddBoolToObject(data, "arm", true);
    cJSON_AddBoolToObject(data, "status", true);
    cJSON_AddItemToObject(data, "online_game_id", GameIdValue(mOnlineGameId));
    Send("StartSessionResponse", data);
}

void CDataProvider_Kormlund::SendArm()
{
    cJSON* data = cJSON_CreateObject();
    cJSON_AddStringToObject(data, "message", "hello");
    cJSON_AddBoolToObject(data, "arm", true);
    cJSON_AddBoolToObject(data, "status", true);
    cJSON_AddNumberToObject(data, "club_id", mAppClubId);
    cJSON_AddStringToObject(data, "user_handedness", mRightHanded ? "RIGHT" : "LEFT");
    Send("Arm", data);
}

void CDataProvider_Kormlund::Update(float dt)
{
    if (!mInitialized)
        return;
    // The server thread reads the console variable's copy, never the variable itself.
    mDebug = ivask_debug.GetBool();
    {
        Zek::TArray<Zek::CStrL> texts;
        {
            std::lock_guard<std::mutex> lock(mDebugLock);
            texts = mDebugTexts;
            mDebugTexts.Clear();
        }
        for (const Zek::CStrL& text : texts)
            ShotInput_DebugText(10.0f, "%s", text.GetBuffer());
    }

    mStateTimer += dt;
    Zek::CStr gameId;
    int strokeId = 0;
    const bool hasPlayer = gShotInputHost->GetCurrentPlayer(gameId, strokeId);
    if (hasPlayer)
        mOnlineGameId = gameId;

    if (mClientLost.exchange(false))
    {
        {
            std::lock_guard<std::mutex> lock(mSocketLock);
            // A replacing connection may already be there; it stays connected.
            if (mClientSocket < 0)
                mClientConnected = false;
        }
        GoTo(KORMLUND_STATE_WAIT_BROADCAST);
        mBroadcastEnabled = true;
        if (!mBroadcastThreadAlive)
            StartBroadcast();
    }

    if (mSessionEnded.exchange(false))
    {
        Send("EndSession",
             []
             {
                 cJSON* data = cJSON_CreateObject();
                 cJSON_AddNumberToObject(data, "dummy", 0);
                 return data;
             }());
        PushStatus(PROVIDER_STATUS_NOT_READY);
        GoTo(KORMLUND_STATE_WAIT_SESSION);
    }

    const bool settingsChanged = mSettingsChanged.exchange(false);
    const bool shotReceived = mShotReceived.exchange(false);

    switch (mState)
    {
    case KORMLUND_STATE_WAIT_BROADCAST:
        if (mBroadcasting)
        {
            PushStatus(PROVIDER_STATUS_HIDDEN);
            GoTo(KORMLUND_STATE_WAIT_CLIENT);
        }
        break;
    case KORMLUND_STATE_WAIT_CLIENT:
        if (mSessionAccepted)
        {
            mBroadcastEnabled = false;
            SendStartSessionResponse();
            GoTo(KORMLUND_STATE_IDLE);
            mArmNeeded = true;
        }
        if (mClientConnected)
            PushStatus(PROVIDER_STATUS_SEARCHING);
        if (settingsChanged)
            mArmNeeded = true;
        break;
    case KORMLUND_STATE_WAIT_SESSION:
        if (mSessionAccepted)
        {
            mBroadcastEnabled = false;
            SendStartSessionResponse();
            GoTo(KORMLUND_STATE_IDLE);
            PushStatus(PROVIDER_STATUS_SEARCHING);
            mArmNeeded = true;
        }
        if (settingsChanged)
            mArmNeeded = true;
        break;
    case KORMLUND_STATE_IDLE:
        if (settingsChanged || mArmNeeded)
        {
            GoTo(KORMLUND_STATE_ARM_DELAY);
            mArmNeeded = false;
        }
        break;
    case KORMLUND_STATE_ARM_DELAY:
        if (mStateTimer > kArmDelay)
        {
            GoTo(KORMLUND_STATE_ARMED);
            SendArm();
        }
        break;
    case KORMLUND_STATE_ARMED:
        if (settingsChanged)
            SendArm();
        if (shotReceived)
            GoTo(KORMLUND_STATE_SHOT_TAKEN);
        break;
    case KORMLUND_STATE_SHOT_TAKEN:
        if (hasPlayer && gShotInputHost->IsOnline())
        {
            if (strokeId != mLastAnsweredStrokeId)
            {
                GoTo(KORMLUND_STATE_IDLE);
                cJSON* data = cJSON_CreateObject();
                cJSON_AddNumberToObject(data, "online_shot_id", strokeId);
                cJSON_AddBoolToObject(data, "success", true);
                Send("ShotDetectedResponse", data);
                mLastAnsweredStrokeId = strokeId;
            }
        }
        else
        {
            // Without online strokes there is no stroke id to wait for: arm the app for the next shot.
            GoTo(KORMLUND_STATE_IDLE);
            mArmNeeded = true;
        }
        break;
    default:
        break;
    }
}
