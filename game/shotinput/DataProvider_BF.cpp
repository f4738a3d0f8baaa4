/*
 * Drives the ball-flight program by exchanging fixed-layout blocks with its window, and turns its
 * shot messages into shot records. Init resets the shared state gBf and finds or starts the
 * program; until the program's window is found, Update does little but look for it. Commands run
 * from SetParam, SetFloatParam, Update and TestShot through SendBlock to the program. Its answers
 * arrive in WindowProc, which checks the sender, sets the ball state and passes shots to
 * OnShotMessage. Delayed reactions, such as reporting a ready ball or sending a new record
 * command, are left as flags in gBf for the next Update.
 */
#include "game/shotinput/DataProvider_BF.h"

#include "engine/framework/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Units.h"
#include "engine/framework/Window.h"
#include "game/shotinput/CopyDataChannel.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ProviderProcess.h"
#include "game/shotinput/ShotInputHost.h"
#include "game/shotinput/ShotInputSettings.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

CConsoleVar debug_bf("debug_bf", false);
// Becomes the speedFactor of each shot the program reports; a test shot uses a fixed 1 instead.
CConsoleVar shot_tweak_ballspeed("shot_tweak_ballspeed", 1.0f, 1.0f, 0.0f);

const char* const kBfProgramTitle = "SwingBetterPrizm";
const char* const kBfGameTitle = "ZoviRare";

namespace
{
constexpr const char* kCalibrationTitle = "FormCalibration2";
constexpr int kKeyL = 76;
constexpr int kKeyR = 82;

// Offsets of the blocks.
constexpr int kOffText2 = 4;
// The two texts take 200 bytes each: 4 to 203 and 204 to 403, right up to the club code.
constexpr int kOffText1 = 204;
constexpr int kOffClub = 404;
constexpr int kOffAzimuth = 408;
constexpr int kOffLaunch = 412;
constexpr int kOffBallSpeed = 416;
constexpr int kOffClubSpeed = 420;
constexpr int kOffBackSpin = 424;
constexpr int kOffSideSpin = 428;
constexpr int kOffCarry = 444;
constexpr int kOffTotal = 448;
constexpr int kOffRight = 452;
constexpr int kOffLeft = 456;
// Hand and marker are single bytes, unlike the four-byte fields before them.
constexpr int kOffHand = 472;
constexpr int kOffMarker = 473;
constexpr int kOffSpinEstimated = 480;
// Three consecutive floats x, y, z, as is the direction after it; together they fill bytes 496 to
// 519.
constexpr int kOffStanceNormal = 496;
constexpr int kOffStanceDirection = 508;

// The one provider's module-wide state.
struct BfState
{
    CDataProvider_BF* provider = nullptr;
    bool programWindow = false;
    pid_t programPid = -1;  // the listener of the program's title
    pid_t startedPid = -1;  // the process this provider started
    float searchTimer = 0.0f;
    bool calibrationWatch = false;
    // True once the calibration window has been seen open, so that its absence afterwards means it
    // was closed.
    bool calibrationWindow = false;
    // 0 waits for the game window to be iconified, 1 counts down to raising it, 2 is done until
    // the next Init.
    int restoreStep = 0;
    float restoreTimer = 0.0f;
    // -1 no ball known, 0 ball reported but not yet announced, 1 ready announced to the game.
    int ballState = -1;
    // Set by the program's message 6; the next Update answers it with command 0.
    bool rearm = false;
    // An index into the club table, not the program's code; BF_ClubCode translates it for each
    // block sent.
    int club = 7;
    bool putting = false;
    float carry = 0.0f;
    float distance = 0.0f;
    float rightOffset = 0.0f;
    float leftOffset = 0.0f;
    float stanceNormal[3] = {};
    float stanceDirection[3] = {};
    // Shared by test shots and measured shots, so their ids do not collide; Init starts it at 0
    // again.
    int shotCounter = 0;
    // Refused and oversized blocks are logged once per sending process.
    CSenderLogGate refusalLog;
};

BfState gBf;

Zek::CStr TimeStamp()
{
    return GetTimeStamp(TIMESTAMP_DOT);
}

bool FindProgramWindow()
{
    pid_t pid = -1;
    gBf.programWindow = CopyData_WindowExists(kBfProgramTitle, &pid);
    // Both values are refreshed together because WindowProc accepts blocks by this process id;
    // without a listener it falls back to -1.
    gBf.programPid = gBf.programWindow ? pid : -1;
    return gBf.programWindow;
}

bool IsRegularFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

float ReadFloat(const uint8_t* block, int offset)
{
    float value;
    // Copied rather than read through a cast pointer, because a byte array gives no alignment for
    // a float. The caller must keep offset + 4 within the block.
    std::memcpy(&value, block + offset, sizeof(value));
    return value;
}

int32_t ReadInt(const uint8_t* block, int offset)
{
    int32_t value;
    std::memcpy(&value, block + offset, sizeof(value));
    return value;
}

void WriteFloat(uint8_t* block, int offset, float value)
{
    std::memcpy(block + offset, &value, sizeof(value));
}

void WriteInt(uint8_t* block, int offset, int32_t value)
{
    std::memcpy(block + offset, &value, sizeof(value));
}

const char* MessageName(int id)
{
    switch (id)
    {
    case 1:
        return "STATUS UPDATE";
    case 2:
        return "BALL_PRESENT";
    case 3:
        return "XX NOT FOUND";
    case 4:
        return "SHOT DETECTED";
    case 6:
        return "XX ERROR";
    default:
        return nullptr;
    }
}
}  // namespace

int BF_ClubCode(int clubIndex)
{
    // Several clubs share a code: indexes 4 to 10 all give 2, while the 7-iron at 17 gives 7 and
    // the putter at 24 gives 12. An index outside the table also gives 7.
    static const int kCodes[kClubCount] = {0, 1, 1, 1, 2, 2, 2, 2,  2,  2,  2,  3, 3,
                                           3, 4, 5, 6, 7, 8, 9, 10, 10, 11, 11, 12};
    return ClubTable_IsValidIndex(clubIndex) ? kCodes[clubIndex] : 7;
}

const char* BF_CommandName(int code)
{
    // Used here for log lines in both directions, while the debug text names incoming ids through
    // MessageName. So an incoming 4 is "Hitting " in the log and "SHOT DETECTED" on the screen.
    switch (code)
    {
    case 0:
        return "StartRecording";
    case 1:
        return "StopRecording ";
    case 2:
        return "BallReady ";
    case 3:
        return "BallLost ";
    case 4:
        return "Hitting ";
    case 5:
        return "SavedImage";
    case 6:
        return "FailureCaliculation ";
    case 7:
        return "Terminate ";
    case 10:
        return "EndSimulation  ";
    case 16:
        return "DominantHand ";
    case 17:
        return "MarkerMode  ";
    case 100:
        return "GetSensorStatus   ";
    case 101:
        return "GetBallStatus   ";
    default:
        return "Unknown";
    }
}

CDataProvider_BF::~CDataProvider_BF()
{
    // Only its own registration is removed; a provider that has registered since then stays in
    // place.
    if (gBf.provider == this)
        gBf.provider = nullptr;
}

int CDataProvider_BF::GetClubIndex() const
{
    return gBf.club;
}

pid_t CDataProvider_BF::GetStartedProcess() const
{
    return gBf.startedPid;
}

bool CDataProvider_BF::Init()
{
    // Drops everything left by an earlier provider, including process ids and the shot counter,
    // before the search fills in the program's window.
    gBf = BfState();
    gBf.provider = this;
    FindProgramWindow();
    gBf.searchTimer = 0.0f;

    if (!gBf.programWindow)
    {
        PushStatus(PROVIDER_STATUS_PROGRAM_NOT_RUNNING);
        const char* path = gShotInputSettings.BFPath.GetBuffer();
        // A missing program is reported but does not make Init fail: Update keeps searching, so a
        // program started later by hand is still found.
        if (IsRegularFile(path))
            gBf.startedPid = Process_Start(path);
        else
            PushStatus(PROVIDER_STATUS_PROGRAM_MISSING);
    }
    else
    {
        SendCommand(102);
    }

    mStarted = true;
    OpenProviderLog("RevoRurudu");
    return true;
}

void CDataProvider_BF::DeInit()
{
    // Only the program's own process is asked to close: the one started here, or the listener of its
    // title, which was checked to be this user's.
    const pid_t pid = gBf.startedPid > 0 ? gBf.startedPid : gBf.programPid;
    // The comparison with getpid keeps the game from ending itself should the listener be its own
    // process.
    if ((gBf.programWindow || gBf.startedPid > 0) && pid > 0 && pid != getpid())
        Process_End(pid, 2000);
    gBf.programWindow = false;
    gBf.programPid = -1;
    gBf.startedPid = -1;
    if (gBf.provider == this)
        gBf.provider = nullptr;
    mStarted = false;
}

void CDataProvider_BF::Update(float dt)
{
    if (!mStarted)
        return;

    if (!gBf.programWindow)
    {
        gBf.searchTimer += dt;
        // Each search opens a connection, so it runs about every three seconds instead of every
        // frame.
        if (gBf.searchTimer > 3.0f)
        {
            if (FindProgramWindow())
                PushStatus(PROVIDER_STATUS_NO_BALL);
            gBf.searchTimer = 0.0f;
        }
        return;
    }

    if (gBf.restoreStep == 0 && Window_IsIconified())
    {
        gBf.restoreStep = 1;
        gBf.restoreTimer = 0.0f;
    }
    else if (gBf.restoreStep == 1)
    {
        gBf.restoreTimer += dt;
        // The window is raised in a later frame than the one that noticed it: with frames of 0.02
        // s, the third count reaches 0.06 s and raises it.
        if (gBf.restoreTimer > 0.05f)
        {
            Window_RaiseMaximized();
            gBf.restoreStep = 2;
        }
    }

    // Sent from here and not from WindowProc, where the program may still be waiting for its own
    // message to be finished.
    if (gBf.rearm)
    {
        gBf.rearm = false;
        SendCommand(0);
    }

    if (gBf.calibrationWatch)
    {
        // Works in two phases, first waiting for the window to appear, then for it to go. Without
        // the first, the frames before the program opens it would look like a closed calibration.
        if (!gBf.calibrationWindow)
        {
            gBf.calibrationWindow = CopyData_WindowExists(kCalibrationTitle);
        }
        else if (!CopyData_WindowExists(kCalibrationTitle))
        {
            Window_RaiseMaximized();
            gBf.calibrationWatch = false;
            gBf.calibrationWindow = false;
        }
    }

    // Control+L and Control+R choose the hand: codes 1 and 2 become command 16 with hand byte 1 or
    // 0.
    if (gShotInputHost->IsControlKeyDown())
    {
        if (Input_WasKeyPressed(kKeyL))
            SendCommand(1);
        if (Input_WasKeyPressed(kKeyR))
            SendCommand(2);
    }

    if (gBf.ballState != -1)
    {
        if (gBf.ballState == 0)
            mBallReadyTimer += dt;
        else
            mBallReadyTimer = 0.0f;
        // The ball must rest a moment before it counts as ready: from a timer of 0 and with frames
        // of 0.06 s, the fourth frame reaches 0.24 s. State 1 then stops a second announcement and
        // lets the next frame clear the timer.
        if (mBallReadyTimer > 0.2f && gBf.ballState == 0)
        {
            PushStatus(PROVIDER_STATUS_READY);
            gBf.ballState = 1;
        }
    }
}

void CDataProvider_BF::TestShot(float value)
{
    FindProgramWindow();
    SendCommand(0);
    CShotData* shot = new CShotData();
    shot->valid = 1;
    shot->launch.sideSpin = 0.0f;
    shot->launch.sideSpinFactor = 1.0f;
    shot->launch.launchAngle = 15.0f;
    shot->launch.azimuth = 0.0f;
    shot->launch.ballSpeed = 80.0f * value;
    shot->launch.backSpin = 2500.0f;
    shot->launch.clubSpeed = kMphToMetresPerSecond * 80.0f * value;
    shot->launch.speedFactor = 1.0f;
    shot->shotId = gBf.shotCounter++;
    // Takes the same way as a measured shot, so records still waiting are replaced and the
    // plausibility check applies.
    ReplaceShot(shot);
    PushStatus(PROVIDER_STATUS_SHOT_DETECTED);
}

bool CDataProvider_BF::SetParam(const Zek::CStr& name, const Zek::CStr& value)
{
    gProviderLog.Printf("%s: PARAM SET %s %s\n", TimeStamp().GetBuffer(), name.GetBuffer(), value.GetBuffer());
    // Looks at once instead of waiting for the next search in Update, so that this command can
    // already reach a program that has just opened.
    if (!gBf.programWindow)
        FindProgramWindow();
    // Code 0 is the default, so "club", "putting", "reset" and unknown names all send command 0,
    // with the club set by then in the block.
    int code = 0;
    if (name == "club")
    {
        gBf.club = value.ToInt();
    }
    else if (name == "putting")
    {
        if (value == "1")
            gBf.club = 16;
        gBf.putting = value == "1";
    }
    else if (name == "hand_left")
        code = 1;
    else if (name == "hand_right")
        code = 2;
    else if (name == "ball_marker")
        return false;
    else if (name == "stop")
        code = -1;
    // "stop" arrives here as -1 because 1 and 2 already stand for the hands; SendCommand turns it
    // into command 1.
    SendCommand(code);
    return true;
}

bool CDataProvider_BF::SetFloatParam(const Zek::CStr& name, const float* value)
{
    const float v = value ? *value : 0.0f;
    struct Stored
    {
        const char* name;
        float* target;
    };
    const Stored stored[] = {
        {"distance", &gBf.distance},
        {"carry", &gBf.carry},
        {"left_offset", &gBf.leftOffset},
        {"right_offset", &gBf.rightOffset},
        {"stance_nrm_x", &gBf.stanceNormal[0]},
        {"stance_nrm_y", &gBf.stanceNormal[1]},
        {"stance_nrm_z", &gBf.stanceNormal[2]},
        {"stance_dir_x", &gBf.stanceDirection[0]},
        {"stance_dir_y", &gBf.stanceDirection[1]},
        {"stance_dir_z", &gBf.stanceDirection[2]},
    };
    // These values are only stored, even with no program window. They go out later with "end_shot"
    // or "stance_done", so the caller must set them before either.
    for (const Stored& s : stored)
    {
        if (name == s.name)
        {
            *s.target = v;
            return true;
        }
    }

    // An action without a program window is dropped, yet still counts as handled.
    if (!gBf.programWindow)
        return true;
    if (name == "end_shot")
        SendBlock(10, 0, 0, true, false);
    else if (name == "stance_done")
        SendBlock(20, 0, 0, false, true);
    else if (name == "calibrate" || name == "brightness")
    {
        // The game window gives way to the program's calibration window until that one closes.
        Window_Iconify();
        gBf.calibrationWatch = true;
        SendBlock(name == "calibrate" ? 8 : 9, 0, 0, false, false);
    }
    return true;
}

void CDataProvider_BF::GetStatusText(Zek::CStr& text, int& a, int& b, int& c)
{
    (void)a;
    (void)b;
    (void)c;
    text = "";
}

void CDataProvider_BF::SendBlock(int command, uint8_t hand, uint8_t marker, bool distances, bool stance)
{
    // Starts as zeros, so a field the command does not use reaches the program as 0.
    uint8_t block[kBfBlockSize] = {};
    WriteInt(block, 0, command);
    std::strcpy(reinterpret_cast<char*>(block + kOffText2), "Halvek 2");
    std::strcpy(reinterpret_cast<char*>(block + kOffText1), "Halvek 1");
    WriteInt(block, kOffClub, BF_ClubCode(gBf.club));
    if (distances)
    {
        // The game hands over metres and the block holds yards: 100 m goes out as about 109.4.
        WriteFloat(block, kOffCarry, gBf.carry * kMetresToYards);
        WriteFloat(block, kOffTotal, gBf.distance * kMetresToYards);
        WriteFloat(block, kOffRight, gBf.rightOffset * kMetresToYards);
        WriteFloat(block, kOffLeft, gBf.leftOffset * kMetresToYards);
    }
    if (command == 16)
        block[kOffHand] = hand;
    if (command == 17)
        block[kOffMarker] = marker;
    if (stance)
    {
        for (int i = 0; i < 3; ++i)
        {
            // Four bytes per component, so the y of the normal lands at 500 and the y of the
            // direction at 512.
            WriteFloat(block, kOffStanceNormal + 4 * i, gBf.stanceNormal[i]);
            WriteFloat(block, kOffStanceDirection + 4 * i, gBf.stanceDirection[i]);
        }
    }
    // Runs on the caller's thread and returns when the program has handled the block or the
    // default wait of 1000 ms is over. A failure is logged and not repeated.
    if (!CopyData_Send(kBfProgramTitle, 0, block, sizeof(block)))
        gLog.Warning("Command %d could not be sent to the ball-flight program", command);

    if (debug_bf.GetBool())
    {
        if (command == 0)
            ShotInput_DebugText(10.0f, ">>>>>>>>>>>>>>>>> RECORD club %d", BF_ClubCode(gBf.club));
        else if (command == 16)
            ShotInput_DebugText(10.0f, ">>>>>>>>>>>>>>>>> SET HAND");
        else if (command == 10)
            ShotInput_DebugText(10.0f, ">>>>>>>>>>>>>>>>> DISTANCES %1.f %1.f",
                                static_cast<double>(gBf.distance * kMetresToYards),
                                static_cast<double>(gBf.carry * kMetresToYards));
        else if (command == 20)
            ShotInput_DebugText(10.0f, ">>>>>>>>>>>>>>>>> STANCE");
        else
            ShotInput_DebugText(10.0f, ">>>>>>>>>>>>>>>>> %d", command);
    }
}

void CDataProvider_BF::SendCommand(int code)
{
    int command = code;
    uint8_t hand = 0;
    uint8_t marker = 0;
    // Maps the internal codes to the program's commands: 1 becomes command 16 with hand 1, 4
    // becomes command 17 with marker 0. Other codes, such as 0 and 102, pass unchanged.
    if (code == 1 || code == 2)
    {
        command = 16;
        hand = code == 1 ? 1 : 0;
    }
    else if (code == 3 || code == 4)
    {
        command = 17;
        marker = code == 3 ? 1 : 0;
    }
    else if (code == -1)
        command = 1;

    // With no window to send to, the game is told to hide the connection indicator instead.
    if (gBf.programWindow)
        SendBlock(command, hand, marker, false, false);
    else
        PushStatus(PROVIDER_STATUS_HIDDEN);
    gProviderLog.Printf("%s: >> SEND TO BF sensorstatus:%d (%s) club:%d hand:%d mark:%d \n", TimeStamp().GetBuffer(),
                        command, BF_CommandName(command), BF_ClubCode(gBf.club), hand, marker);
}

intptr_t CDataProvider_BF::WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    (void)window;
    if (message != kWindowMessageCopyData || lParam == 0 || gBf.provider != this)
        return 0;
    const WindowCopyData& record = *reinterpret_cast<const WindowCopyData*>(lParam);

    // Every process of this user can write to the game window: only the program's own may drive the
    // provider.
    const pid_t sender = static_cast<pid_t>(wParam);
    // The test for a positive id matters because both stored ids are -1 while unknown, and a
    // sender of -1 would otherwise match them.
    const bool fromProgram = sender > 0 && (sender == gBf.startedPid || sender == gBf.programPid);
    if (!fromProgram)
    {
        if (gBf.refusalLog.First(sender))
            gLog.Warning("Ball-flight block from process %d refused: not the ball-flight program (%u bytes)",
                         static_cast<int>(sender), record.size);
        return 0;
    }
    if (record.size > kBfMaxMessageBytes || (record.size > 0 && !record.data))
    {
        if (gBf.refusalLog.First(sender))
            gLog.Warning("Ball-flight block of %u bytes from process %d dropped (at most %u)", record.size,
                         static_cast<int>(sender), kBfMaxMessageBytes);
        return 0;
    }
    if (record.id == 2)
        return 0;

    {
        // Codes not yet taken are out of date once a new block arrives, and the game takes just
        // one per call. The block ends before the switch below because PushStatus takes the same
        // lock.
        std::lock_guard<std::mutex> lock(mQueueLock);
        mStatusQueue.Clear();
    }

    // The first usable block settles the version by its size: 488 bytes give 4, 521 give 6,
    // anything shorter than 488 gives 3. A first block of 500 bytes is dropped and leaves the
    // version at 0, so the next one is tried afresh.
    if (mProtocolVersion == 0)
    {
        if (record.size == 488)
            mProtocolVersion = 4;
        else if (record.size == 521)
            mProtocolVersion = 6;
        else if (record.size < 488)
            mProtocolVersion = 3;
        else
        {
            // Logged only, and once per sender: a message box would stop the game for the program's
            // mistake, and a program repeating it would fill the log.
            if (gBf.refusalLog.First(sender))
                gLog.Error("WM_COPYDATA overflow, expect %d, got %d", kBfBlockSize, static_cast<int>(record.size));
            return 0;
        }
        gLog.Printf("BF version %d\n", mProtocolVersion);
    }

    uint8_t block[kBfBlockSize] = {};
    // Longer blocks are cut and shorter ones padded with zeros, so each offset can be read: after
    // a block of 476 bytes, the spin flag at 480 reads 0.
    const uint32_t size = record.size < static_cast<uint32_t>(kBfBlockSize) ? record.size : kBfBlockSize;
    if (record.data && size > 0)
        std::memcpy(block, record.data, size);

    const int id = ReadInt(block, 0);
    gProviderLog.Printf(
        "%s: <<<<< FROM BF sensorstatus:%d(%s) ballspeed:%.1f carry:%.2f club:%d hand:%d mark:%d \n",
        TimeStamp().GetBuffer(), id, BF_CommandName(id), static_cast<double>(ReadFloat(block, kOffBallSpeed)),
        static_cast<double>(ReadFloat(block, kOffCarry)), ReadInt(block, kOffClub), block[kOffHand], block[kOffMarker]);
    if (gBf.rearm)
        gProviderLog.Printf("ERROR TIMEOUT DISCARING BF MESSAGE\n");

    if (debug_bf.GetBool())
    {
        const char* name = MessageName(id);
        if (name)
            ShotInput_DebugText(10.0f, "%s", name);
        else
            ShotInput_DebugText(10.0f, "Message id %d", id);
    }

    switch (id)
    {
    case 1:
    case 3:
        PushStatus(PROVIDER_STATUS_NO_BALL);
        gBf.ballState = -1;
        break;
    case 2:
        // Only an unknown ball starts the wait; repeated messages about a ball already announced
        // must not announce it again.
        if (gBf.ballState == -1)
            gBf.ballState = 0;
        break;
    case 4:
        // The record is queued before the status is pushed, so a game that sees the code can
        // already find an accepted shot.
        OnShotMessage(block);
        PushStatus(PROVIDER_STATUS_SHOT_DETECTED);
        gBf.ballState = -1;
        break;
    case 6:
        PushStatus(PROVIDER_STATUS_NO_BALL);
        gBf.ballState = -1;
        gBf.rearm = true;
        break;
    default:
        break;
    }
    return 0;
}

void CDataProvider_BF::OnShotMessage(const uint8_t* block)
{
    const float ballMph = ReadFloat(block, kOffBallSpeed);
    const float sideSpin = ReadFloat(block, kOffSideSpin);
    CShotData* shot = new CShotData();
    ShotLaunchData& launch = shot->launch;
    shot->valid = 1;
    // The program counts side spin in the opposite direction to the shot record, so 300 becomes
    // -300.
    launch.sideSpin = -sideSpin;
    launch.sideSpinFactor = 0.0f;
    launch.launchAngle = ReadFloat(block, kOffLaunch);
    launch.azimuth = ReadFloat(block, kOffAzimuth);
    // The block holds miles per hour and the record metres per second: 100 becomes about 44.7.
    launch.ballSpeed = ballMph * kMphToMetresPerSecond;
    launch.backSpin = ReadFloat(block, kOffBackSpin);
    launch.clubSpeed = ReadFloat(block, kOffClubSpeed) * kMphToMetresPerSecond;
    // While putting, a low launch is flattened so the ball rolls: 4 degrees become 0.5, while 12
    // stay 12.
    if (gBf.putting && launch.launchAngle < 10.0f)
        launch.launchAngle = 0.5f;
    launch.spinEstimated = block[kOffSpinEstimated];
    launch.speedFactor = shot_tweak_ballspeed.GetFloat();
    shot->shotId = gBf.shotCounter++;
    // Copied now because after ReplaceShot the record may already be deleted, and the log line
    // below still needs its id.
    const int id = shot->shotId;
    gProviderLog.Printf("%s: <<<<< BF DATA speed:%.1f sidespin:%.1f launch:%.1f azimuth:%.1f backspin:%.1f \n",
                        TimeStamp().GetBuffer(), static_cast<double>(ballMph), static_cast<double>(sideSpin),
                        static_cast<double>(launch.launchAngle), static_cast<double>(launch.azimuth),
                        static_cast<double>(launch.backSpin));
    // The queue owns the record from here on (and deletes one it refuses).
    if (ReplaceShot(shot))
        gProviderLog.Printf("Internal shot id %d added \n", id);
}
