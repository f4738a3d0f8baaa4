/*
 * Assembles shots that the Trelink library reports piecemeal and passes them to the game's main
 * thread. The library calls plain functions with no object argument, so all that they share with
 * the provider lives in gFv, guarded by one mutex. OnShot opens a record, OnSpin may overwrite its
 * spin, and OnClub finishes it and moves it to a list that Update empties. Ball state takes a
 * slower path: a callback notes it, and Update announces it after a short settling time. File
 * reads, the joining of threads and calls into the library are made with the mutex released, so a
 * callback is not held up by them.
 */
#include "game/shotinput/DataProvider_FV.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Platform.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotInputHost.h"
#include "trelink/Trelink.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

CConsoleVar fv_debug("fv_debug", false);
CConsoleVar fv_update("fv_update", false);

namespace
{
// A shot being assembled or waiting for the main thread, with the club it was struck with.
struct FvShot
{
    CShotData record;
    int club = 0;
};

struct PendingText
{
    float seconds;
    std::string text;
};

// The one provider's module-wide state; every field is used under lock, from the library's threads and
// from the main thread.
struct FvState
{
    std::mutex lock;
    bool sensorActive = false;
    // -1 means no ball, 0 a ball seen but not yet announced, 1 a ball announced as ready.
    // Callbacks move it to -1 or from -1 to 0; the step from 0 to 1 belongs to Update.
    int ballState = -1;
    // Set with the first ready announcement and cleared by Init. It keeps Update from reporting a
    // missing ball before one was ever announced.
    bool ballReported = false;
    // Null unless a shot is waiting for its club data. OnSpin and OnClub drop what they get while
    // it is null.
    std::unique_ptr<FvShot> current;
    std::vector<std::unique_ptr<FvShot>> finished;
    std::vector<PendingText> texts;
    // Not reset by Init, so shot ids keep rising when the provider is started again.
    int shotCounter = 0;
    int club = 7;
    bool putting = false;
    bool rightHanded = true;
    bool highSpeed = true;
    // Ball speed factor for each club index. It holds zeros from static storage until Init sets
    // every entry to 1.
    float speedFactors[kClubCount];
};

FvState gFv;

// Queues a debug text for the main thread, which shows it when fv_debug is set; the caller holds the
// lock. Bounded, in case no frame takes them.
void QueueText(float seconds, const char* format, ...) __attribute__((format(printf, 2, 3)));
void QueueText(float seconds, const char* format, ...)
{
    // Once 64 texts wait, new ones are dropped and the older ones stay.
    if (gFv.texts.size() >= 64)
        return;
    // Longer texts are cut to 511 characters by vsnprintf.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    gFv.texts.push_back({seconds, text});
}

// Mirrors a sideways value for right-handed players: -100 becomes 100 for them and stays -100 for
// left-handed ones.
float Signed(bool rightHanded, float side)
{
    return rightHanded ? -side : side;
}

// Starts a new record with no club data yet. The spin given here stands unless OnSpin arrives
// before OnClub.
void OnShot(float speed, float launch, float azimuth, float backSpin, float sideSpin)
{
    std::lock_guard<std::mutex> lock(gFv.lock);
    auto shot = std::make_unique<FvShot>();
    CShotData& r = shot->record;
    // Taken at the strike, so a club change before the next Update does not alter which speed
    // factor this shot gets.
    shot->club = gFv.club;
    r.valid = 1;
    r.launch.ballSpeed = speed;
    QueueText(10.0f, "backSpin %0.2f", static_cast<double>(backSpin));
    r.launch.launchAngle = launch;
    r.launch.backSpin = backSpin;
    r.launch.sideSpin = Signed(gFv.rightHanded, sideSpin);
    r.launch.sideSpinFactor = 1.0f;
    r.launch.azimuth = azimuth;
    r.launch.clubSpeed = 0.0f;
    r.launch.ballSpeedEstimated = 0;
    r.launch.launchAngleEstimated = 0;
    r.launch.azimuthEstimated = 0;
    r.launch.spinEstimated = 0;
    r.shotId = gFv.shotCounter++;
    r.club.faceContact = 0;
    // A shot still waiting for its club data is deleted here and never reaches the main thread.
    gFv.current = std::move(shot);
}

// Replaces the spin that OnShot stored. It has an effect only between OnShot and OnClub, since
// current is null at other times.
void OnSpin(float backSpin, float sideSpin)
{
    std::lock_guard<std::mutex> lock(gFv.lock);
    if (!gFv.current)
        return;
    gFv.current->record.launch.backSpin = backSpin;
    gFv.current->record.launch.sideSpin = Signed(gFv.rightHanded, sideSpin);
    QueueText(10.0f, "backSpin 2 %0.2f", static_cast<double>(backSpin));
}

// Completes the current shot. The face angle is the sum of path and face-to-path after mirroring:
// path 2 and face-to-path -1 give 1 for a right-handed player, while a left-handed one gets -2 + 1
// = -1.
void OnClub(float clubSpeed, float path, float faceToPath, float attack, float pointX, float pointY, int clubType)
{
    (void)pointY;
    (void)clubType;
    std::lock_guard<std::mutex> lock(gFv.lock);
    if (!gFv.current)
        return;
    CShotData& r = gFv.current->record;
    ShotClubData& club = r.club;
    // The marks are compared before any arithmetic, because a negated or scaled mark would no
    // longer equal kShotValueNotMeasured and would pass for a reading.
    club.clubSpeedMissing = clubSpeed == kShotValueNotMeasured ? 1 : 0;
    club.clubPathMissing = path == kShotValueNotMeasured ? 1 : 0;
    club.faceAngleMissing = faceToPath == kShotValueNotMeasured ? 1 : 0;
    club.attackAngleMissing = attack == kShotValueNotMeasured ? 1 : 0;
    club.faceOffsetMissing = pointX == kShotValueNotMeasured ? 1 : 0;
    // Kept for the debug texts, which show the values as the sensor sent them, before mirroring.
    const float reportedPath = path;
    const float reportedFace = faceToPath;
    // A value the sensor did not send keeps its mark: it is neither mirrored nor scaled nor summed.
    const bool pathMeasured = club.clubPathMissing == 0;
    const bool faceMeasured = club.faceAngleMissing == 0;
    if (!gFv.rightHanded)
    {
        if (pathMeasured)
            path = -path;
        if (faceMeasured)
            faceToPath = -faceToPath;
    }
    r.launch.clubSpeed = clubSpeed;
    club.clubPath = path;
    if (pathMeasured && faceMeasured)
        club.faceAngle = path + faceToPath;
    else
    {
        // The sum needs both parts, so one missing part makes the face angle missing even if the
        // sensor did send face-to-path.
        club.faceAngle = kShotValueNotMeasured;
        club.faceAngleMissing = 1;
    }
    club.attackAngle = attack;
    // A pointX of -10 is stored as -0.01.
    club.faceOffset = club.faceOffsetMissing ? kShotValueNotMeasured : pointX * 0.001f;
    QueueText(10.0f, "1.0.0.9 pathAngle %.2f", static_cast<double>(reportedPath));
    QueueText(10.0f, "1.0.0.9 faceToPath %.2f", static_cast<double>(reportedFace));
    QueueText(10.0f, "1.0.0.9 attackAngle %.2f", static_cast<double>(attack));
    QueueText(10.0f, "1.0.0.9 pointX %.2f", static_cast<double>(pointX));
    // Done last, when a spin from OnSpin is already in the record: -250 becomes 250.
    if (r.launch.backSpin < 0.0f)
        r.launch.backSpin = std::fabs(r.launch.backSpin);
    // The shot is complete: it waits for the main thread, and later club data has nothing to complete.
    gFv.finished.push_back(std::move(gFv.current));
}

// A repeated ready leaves states 0 and 1 alone. Setting 0 again would make Update announce the
// same ball twice. Not ready leads to -1 from any state.
void OnBallState(bool ready, int reserved)
{
    (void)reserved;
    std::lock_guard<std::mutex> lock(gFv.lock);
    if (ready && gFv.ballState == -1)
        gFv.ballState = 0;
    else if (!ready)
        gFv.ballState = -1;
}

// States other than 0 and 1 leave the flag as it was.
void OnSensorState(int state)
{
    std::lock_guard<std::mutex> lock(gFv.lock);
    if (state == 0)
        gFv.sensorActive = true;
    else if (state == 1)
        gFv.sensorActive = false;  // the link is lost until the sensor answers again
}

// Reduces the club index to one of three codes: index 7 gives 1, index 16 gives 14, and 24 or more
// gives 45.
int SensorClubCode(int club)
{
    if (club < 13)
        return 1;
    if (club < 24)
        return 14;
    return 45;
}

void SendClub(int code)
{
    trlk_SetClub(code);
    if (fv_debug.GetBool())
        ShotInput_DebugText(10.0f, "Florvent: trlk_SetClub %d", code);
}
}  // namespace

CDataProvider_FV::~CDataProvider_FV()
{
    if (mInitialized)
        DeInit();
}

// Clears the shared state before the callbacks are registered and the library starts, because a
// callback may run from then on and its result must not be wiped.
bool CDataProvider_FV::Init()
{
    {
        std::lock_guard<std::mutex> lock(gFv.lock);
        gFv.sensorActive = false;
        gFv.ballState = -1;
        gFv.ballReported = false;
        gFv.current.reset();
        gFv.finished.clear();
        gFv.texts.clear();
    }
    trlk_RegShotDataCallback(OnShot);
    trlk_RegSpinDataCallback(OnSpin);
    trlk_RegSensorStateCallback(OnSensorState);
    trlk_RegBallStateCallback(OnBallState);
    trlk_RegClubDataCallback(OnClub);
    trlk_Init(gShotInputSettings.SensorAddress.GetBuffer());
    mInitialized = true;
    bool active = false;
    {
        std::lock_guard<std::mutex> lock(gFv.lock);
        // A link that answered at once counts; Init starts out from an inactive sensor otherwise.
        active = gFv.sensorActive;
    }
    if (fv_debug.GetBool())
    {
        char sdk[256] = {};
        trlk_GetSDKVer(sdk, sizeof(sdk));
        ShotInput_DebugText(30.0f, "Florvent:  %s", sdk);
    }
    OpenProviderLog("Florvent");
    PushStatus(active ? PROVIDER_STATUS_NOT_READY : PROVIDER_STATUS_HIDDEN);
    trlk_SetHighSpeedMode(1);
    {
        std::lock_guard<std::mutex> lock(gFv.lock);
        // Reset before LoadTweakTable, which reads the file over the factors now in place. Without
        // this, factors from an earlier run would be its starting point.
        for (float& factor : gFv.speedFactors)
            factor = 1.0f;
    }
    LoadTweakTable();
    return true;
}

// Stops the library before taking the lock. Holding the lock during the join could hang, as a
// callback might be waiting for that same lock.
void CDataProvider_FV::DeInit()
{
    if (!mInitialized)
        return;
    mInitialized = false;
    // Joins the library's threads; the callbacks cannot run afterwards.
    trlk_ShutDown();
    std::lock_guard<std::mutex> lock(gFv.lock);
    gFv.current.reset();
    gFv.finished.clear();
    gFv.texts.clear();
}

// Runs on the main thread once per frame: it drains shots and texts, then handles the tweak reload
// and the ball state.
void CDataProvider_FV::Update(float dt)
{
    std::vector<std::unique_ptr<FvShot>> finished;
    std::vector<PendingText> texts;
    bool active = false;
    int ballState = -1;
    bool ballReported = false;
    {
        std::lock_guard<std::mutex> lock(gFv.lock);
        // Swapping takes the whole list in one short step, so copying records and showing texts
        // happens while callbacks can go on filling the emptied lists.
        finished.swap(gFv.finished);
        texts.swap(gFv.texts);
        active = gFv.sensorActive;
    }
    for (const PendingText& text : texts)
        if (fv_debug.GetBool())
            ShotInput_DebugText(text.seconds, "%s", text.text.c_str());
    for (std::unique_ptr<FvShot>& shot : finished)
    {
        CShotData* record = new CShotData(shot->record);
        {
            std::lock_guard<std::mutex> lock(gFv.lock);
            // The factor is 1 online and for a club index outside the table. The index check also
            // guards the array access, since SetParam stores any number it is given.
            record->launch.speedFactor =
                gShotInputHost->IsOnline() || !ClubTable_IsValidIndex(shot->club) ? 1.0f : gFv.speedFactors[shot->club];
        }
        ReplaceShot(record);
    }

    // Comes after the shots are delivered, so a shot finished just before the link dropped still
    // counts.
    if (!active)
        return;

    if (fv_update.GetBool())
    {
        LoadTweakTable();
        // Cleared after the reload, so setting the variable once reloads once. While the sensor is
        // inactive the request waits.
        fv_update.SetBool(false);
    }

    bool ready = false;
    {
        std::lock_guard<std::mutex> lock(gFv.lock);
        if (gFv.ballState != -1)
        {
            if (gFv.ballState == 0)
                mBallReadyTimer += dt;
            else
                mBallReadyTimer = 0.0f;
            // Starting from a zero timer with frames of 0.06 s, the sum runs 0.06, 0.12, 0.18,
            // 0.24, so the ball is announced on the fourth frame. In the next frame state 1 resets
            // the timer.
            if (mBallReadyTimer > 0.2f && gFv.ballState == 0)
            {
                gFv.ballState = 1;
                gFv.ballReported = true;
                ready = true;
            }
        }
        ballState = gFv.ballState;
        ballReported = gFv.ballReported;
    }
    if (ready)
        PushStatus(PROVIDER_STATUS_READY);
    // Runs in every frame in which an active sensor sees no ball, once a first ball has been
    // announced.
    if (ballState == -1 && ballReported)
        PushStatus(PROVIDER_STATUS_NO_BALL);
}

// Calls OnShot and OnClub on the caller's thread, so the shot waits for the next Update like a
// real one. With p = 1 the club speed is 50 / 1.5, about 33.3.
void CDataProvider_FV::TestShot(float p)
{
    OnShot(50.0f * p, 15.0f, 0.5f, 3000.0f, -100.0f);
    OnClub(50.0f * p / 1.5f, 3.0f * Zek::RandomSigned(), 3.0f * Zek::RandomSigned(), 3.0f * Zek::RandomSigned(), -10.0f,
           0.0f, 0);
}

// Returns true for unknown names too; they are logged and otherwise ignored.
bool CDataProvider_FV::SetParam(const Zek::CStr& name, const Zek::CStr& value)
{
    gProviderLog.Printf("%s: PARAM SET %s %s\n", GetTimeStamp(TIMESTAMP_DOT).GetBuffer(), name.GetBuffer(),
                        value.GetBuffer());
    if (fv_debug.GetBool())
        ShotInput_DebugText(10.0f, "%s: PARAM SET %s %s\n", GetTimeStamp(TIMESTAMP_DOT).GetBuffer(), name.GetBuffer(),
                            value.GetBuffer());
    if (name == "club")
    {
        const int club = value.ToInt();
        {
            std::lock_guard<std::mutex> lock(gFv.lock);
            gFv.club = club;
        }
        // Sent after the lock is released, so the library is not called while its callbacks are
        // locked out.
        SendClub(SensorClubCode(club));
    }
    else if (name == "putting")
    {
        const bool putting = value == "1";
        {
            std::lock_guard<std::mutex> lock(gFv.lock);
            if (putting)
                gFv.club = 16;
            gFv.putting = putting;
        }
        if (putting)
            SendClub(45);
    }
    else if (name == "hand_left" || name == "hand_right")
    {
        const bool right = name == "hand_right";
        trlk_SetLRState(right ? 1 : 0);
        {
            std::lock_guard<std::mutex> lock(gFv.lock);
            gFv.rightHanded = right;
        }
        if (fv_debug.GetBool())
            ShotInput_DebugText(10.0f, "Florvent: trlk_SetLRState(%d)", right ? 1 : 0);
    }
    return true;
}

void CDataProvider_FV::GetStatusText(Zek::CStr& text, int& a, int& b, int& c)
{
    (void)a;
    (void)b;
    (void)c;
    char firmware[256] = {};
    const bool firmwareKnown = trlk_GetFirmwareVerNum(firmware, sizeof(firmware)) == 0;
    if (fv_debug.GetBool())
    {
        if (firmwareKnown)
            ShotInput_DebugText(30.0f, "Florvent: %s", firmware);
        else
            ShotInput_DebugText(30.0f, "Florvent: Firmware not found");
    }
    char sdk[256] = {};
    // A failed query leaves an empty version, and the status line is still built.
    if (trlk_GetSDKVer(sdk, sizeof(sdk)) != 0)
        sdk[0] = 0;
    Zek::CStr version(sdk);
    // Turns underscores into path separators so that GetFileName yields the last piece: "x_y_3"
    // becomes "x/y/3" and gives "3".
    version.ReplaceChar('_', '/');
    const Zek::CStr part = version.GetFileName();

    bool active = false;
    {
        std::lock_guard<std::mutex> lock(gFv.lock);
        active = gFv.sensorActive;
    }
    if (active)
    {
        if (firmwareKnown)
            text.Format("Connected %s", part.GetBuffer());
        else
            text.Format("Connected %s, need firmware upgrade", part.GetBuffer());
    }
    else
    {
        text.Format("Not connected (%s)", part.GetBuffer());
    }
}

void CDataProvider_FV::SetHighSpeedMode(bool on)
{
    trlk_SetHighSpeedMode(on ? 1 : 0);
    std::lock_guard<std::mutex> lock(gFv.lock);
    gFv.highSpeed = on;
}

// Works on a local copy so that the file is read without the lock. Called by Init and, when
// fv_update is set, by Update.
void CDataProvider_FV::LoadTweakTable()
{
    float factors[kClubCount];
    {
        std::lock_guard<std::mutex> lock(gFv.lock);
        std::memcpy(factors, gFv.speedFactors, sizeof(factors));
    }
    const bool read = TweakTable_Read("tweak_fv_v2.xml", factors, "Tweak read FV");
    if (fv_debug.GetBool())
        ShotInput_DebugText(10.0f, read ? "Tweak read FV" : "Missing Tweak read FV");
    std::lock_guard<std::mutex> lock(gFv.lock);
    std::memcpy(gFv.speedFactors, factors, sizeof(factors));
}

bool CDataProvider_FV::IsSensorActive() const
{
    std::lock_guard<std::mutex> lock(gFv.lock);
    return gFv.sensorActive;
}

int CDataProvider_FV::GetClubIndex() const
{
    std::lock_guard<std::mutex> lock(gFv.lock);
    return gFv.club;
}
