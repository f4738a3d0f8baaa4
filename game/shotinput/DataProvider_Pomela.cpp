/*
 * Takes shots from the velmarlink connector and finds, starts and watches the companion process
 * that goes with it. The callbacks OnShot and OnClub run on the connector's poll thread; they
 * build records and queue them in gPm under its lock, and the main thread's Update passes them on
 * through HandOver. A shot comes as two reports, first the launch and then the club data, joined
 * by a copy of the last launch. The device is armed for a club or the putter, and armState keeps
 * track of that. This state is module-wide, so it serves one provider at a time.
 */
#include "game/shotinput/DataProvider_Pomela.h"

#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Platform.h"
#include "engine/core/Units.h"
#include "engine/framework/Window.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ProviderProcess.h"
#include "game/shotinput/ShotInputHost.h"

#include "velmarlink/velmarlink.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

CConsoleVar pomela_update("pomela_update", false);
CConsoleVar pomela_debug("pomela_debug", false);
CConsoleVar pomela_poll_timeout("pomela_poll_timeout", 0.05f, 1.0f, 0.0f);
CConsoleVar pomela_quorsen_shutdown("pomela_quorsen_shutdown", false);

Zek::CStrL CDataProvider_Pomela::sCompanionPath = "Quorsen.exe";
// Blocking waits on the calling thread, in milliseconds: after starting the companion, after
// arming in Init and after disarming in DeInit.
int CDataProvider_Pomela::sStartPauseMs = 3000;
int CDataProvider_Pomela::sArmPauseMs = 1000;
int CDataProvider_Pomela::sDisarmPauseMs = 1000;

namespace
{

struct PendingText
{
    float seconds;
    std::string text;
};

// A record made by a callback, waiting for the main thread.
struct PendingShot
{
    // Owned here until HandOver releases it; records still queued at DeInit are freed with the
    // list.
    std::unique_ptr<CShotData> record;
    // The club at the time of the report, since the current one may have changed by the time the
    // main thread takes the record.
    int club = 0;
    bool clubDataOnly = false;
    ShotCsvLaunch launch{};
    ShotCsvClub club8{};
};

// The one provider's module-wide state. The fields below the lock are shared with the connector's poll
// thread and used under it; the others belong to the main thread.
struct PomelaState
{
    pid_t companionPid = -1;
    bool startedHere = false;
    bool companionFound = false;
    bool connected = false;
    bool armResult = false;
    bool restartRearm = false;
    float restartTimer = 0.0f;
    bool secondPlatform = false;
    bool foamBall = false;
    int lastTeeState = -1;
    float rawTee[3] = {};
    float speedFactors[kClubCount];

    std::mutex lock;
    // 0 means an arm is due, 1 armed for the current club, 2 armed for the putter.
    int armState = 0;
    bool rightHanded = true;
    // May lie outside the club table, because SetParam stores any number it is given; check it
    // before using it as an index.
    int club = 7;
    // A copy of secondPlatform for the poll thread, which must not read the main thread's field.
    bool estimateClubSpeed = false;  // the second platform
    bool hasLastShot = false;
    uint8_t lastValid = 0;
    ShotLaunchData lastLaunch{};
    int shotCounter = 0;
    uint32_t randomSeed = 7;
    std::vector<PendingShot> pending;
    std::vector<PendingText> texts;
};

PomelaState gPm;

// Queues a debug text for the main thread, which shows it with pomela_debug; the caller holds the lock.
void QueueText(float seconds, const char* format, ...) __attribute__((format(printf, 2, 3)));
void QueueText(float seconds, const char* format, ...)
{
    if (gPm.texts.size() >= 128)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    gPm.texts.push_back({seconds, text});
}

void DebugText(float seconds, const char* text)
{
    if (pomela_debug.GetBool())
        ShotInput_DebugText(seconds, "%s", text);
}

bool IsRegularFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Club speed from ball speed and the club's smash factor; the caller holds the lock.
void EstimateClubSpeed(CShotData& record, int club)
{
    // An index outside the table leaves clubSpeed as the caller set it.
    if (!ClubTable_IsValidIndex(club))
        return;
    const ClubInfo& row = gClubTable[club];
    record.launch.clubSpeed = record.launch.ballSpeed / row.tableSmash;
    float smash = row.tableSmash;
    // Lowered by 0.015 per degree above the reference, so 10 degrees over takes 0.15 off; the
    // result goes to the debug text and not to the record.
    const float over = record.launch.launchAngle - row.tableLaunch;
    if (over > 0.0f)
        smash -= 0.015f * over;
    QueueText(10.0f, "-------------------");
    QueueText(10.0f, "SF %0.3f", static_cast<double>(row.tableSmash));
    QueueText(10.0f, "SF adj. %0.3f", static_cast<double>(smash));
    QueueText(10.0f, "LA ref %0.2f", static_cast<double>(row.tableLaunch));
    QueueText(10.0f, "CS %0.2f m/s", static_cast<double>(record.launch.clubSpeed));
}

// Runs on the poll thread, or on the main thread when TestShot calls it. It holds the lock to the
// end, so HandOver sees either the whole record or none of it.
void OnShot(float speed, float launch, float azimuth, float back, float side, float trajConf, float spinConf)
{
    std::lock_guard<std::mutex> lock(gPm.lock);
    PendingShot pending;
    pending.launch = {speed, launch, azimuth, back, side, trajConf, spinConf};
    pending.club = gPm.club;
    QueueText(10.0f, "trajConf %0.2f", static_cast<double>(trajConf));
    QueueText(10.0f, "spinConf %0.2f", static_cast<double>(spinConf));
    QueueText(10.0f, "-------------------");
    QueueText(10.0f, "backSpin %0.2f", static_cast<double>(back));
    QueueText(10.0f, "sideSpin %0.2f", static_cast<double>(side));
    QueueText(10.0f, "-------------------");

    pending.record = std::make_unique<CShotData>();
    CShotData& r = *pending.record;
    ShotLaunchData& l = r.launch;
    r.valid = trajConf >= 0.5f ? 1 : 0;
    l.ballSpeed = speed;
    l.launchAngle = launch;
    const int club = gPm.club;
    // Spin with a confidence under 0.65 is replaced by one made from the club's table spin, if the
    // club has a row; otherwise the measured spin is used whatever its confidence.
    if (spinConf < 0.65f && ClubTable_IsValidIndex(club))
    {
        const ClubInfo& row = gClubTable[club];
        const float u = Zek::RandomNext(gPm.randomSeed);
        const float typicalSpeed = row.ballSpeed * kMphToMetresPerSecond;
        // Slower shots get less spin: at half the typical speed the scale is 0.5, and above the
        // typical speed it stays at 1.
        const float scale = typicalSpeed > 0.0f ? std::min(1.0f, speed / typicalSpeed) : 1.0f;
        l.backSpin = row.spin * (1.0f + 0.25f * u) * scale;
        // A fifth of the back spin, with the sign of the azimuth; an azimuth of 0 takes the
        // negative side. A back spin of 3000 gives 600 or -600.
        l.sideSpin = azimuth > 0.0f ? 0.2f * l.backSpin : -0.2f * l.backSpin;
        l.spinEstimated = 1;
    }
    else
    {
        l.backSpin = back;
        l.sideSpin = -side;
        l.spinEstimated = 0;
    }
    if (club == kClubPutter)
    {
        l.launchAngle = 0.0f;
        l.sideSpin = 0.0f;
        l.backSpin = 0.0f;
    }
    l.sideSpinFactor = 1.0f;
    l.azimuth = azimuth;
    l.clubSpeed = 0.0f;
    if (gPm.estimateClubSpeed)
        EstimateClubSpeed(r, club);
    const uint8_t estimated = trajConf < 0.5f ? 1 : 0;
    l.ballSpeedEstimated = estimated;
    l.launchAngleEstimated = estimated;
    l.azimuthEstimated = estimated;
    r.shotId = gPm.shotCounter++;
    r.club.faceContact = 0;

    // Copied after the last correction, so the club report that follows carries the same launch as
    // the shot.
    gPm.hasLastShot = true;
    gPm.lastValid = r.valid;
    gPm.lastLaunch = l;
    // A shot ends the arm, so the next "club", "putting" or "rearm" parameter sends a new one.
    gPm.armState = 0;
    gPm.pending.push_back(std::move(pending));
}

void OnClub(float clubSpeed, float horizPath, float vertAttack, float faceOffset, float clubSpeedConf,
            float horizPathConf, float vertAttackConf, float faceOffsetConf)
{
    std::lock_guard<std::mutex> lock(gPm.lock);
    // Club data is only usable with a launch to go with it, so a report before the first shot is
    // dropped.
    if (!gPm.hasLastShot)
        return;
    PendingShot pending;
    pending.clubDataOnly = true;
    pending.club = gPm.club;
    pending.club8 = {clubSpeed,     horizPath,     vertAttack,     faceOffset,
                     clubSpeedConf, horizPathConf, vertAttackConf, faceOffsetConf};
    QueueText(10.0f, "clubSpeedConf %0.2f", static_cast<double>(clubSpeedConf));
    QueueText(10.0f, "horizPathConf %0.2f", static_cast<double>(horizPathConf));
    QueueText(10.0f, "vertAttackConf %0.2f", static_cast<double>(vertAttackConf));
    QueueText(10.0f, "faceOffsetConf %0.2f", static_cast<double>(faceOffsetConf));
    QueueText(10.0f, "-------------------");
    QueueText(10.0f, "faceOffset (cm) %0.1f", static_cast<double>(faceOffset * 100.0f));

    pending.record = std::make_unique<CShotData>();
    CShotData& r = *pending.record;
    r.valid = gPm.lastValid;
    r.clubDataOnly = 1;
    r.launch = gPm.lastLaunch;
    r.launch.clubSpeed = clubSpeed;
    // A doubtful measured speed is replaced by the estimate on either platform, yet stays marked
    // as missing below.
    if (clubSpeedConf < 0.5f)
        EstimateClubSpeed(r, gPm.club);
    ShotClubData& c = r.club;
    c.attackAngle = vertAttack;
    c.clubPath = gPm.rightHanded ? -horizPath : horizPath;
    const float azimuth = gPm.lastLaunch.azimuth;
    // Right-handed, a horizPath of 3 gives a path of -3, and with an azimuth of 2 a face angle of
    // 5; left-handed, the path is 3 and the face angle 1.
    c.faceAngle = azimuth - c.clubPath;
    if (!gPm.rightHanded)
        c.faceAngle = -c.faceAngle;
    c.faceOffset = gPm.rightHanded ? faceOffset : -faceOffset;
    QueueText(20.0f, "-------------------");
    QueueText(20.0f, "horizPath %0.2f", static_cast<double>(horizPath));
    QueueText(20.0f, "mHorizontalAngle %0.2f", static_cast<double>(azimuth));
    QueueText(20.0f, "(adjusted) mPath %0.2f", static_cast<double>(c.clubPath));
    QueueText(20.0f, "(adjusted) mFaceAngle ( mHorizontalAngle - mPath) %0.2f", static_cast<double>(c.faceAngle));
    QueueText(20.0f, "-------------------");
    c.clubSpeedMissing = clubSpeedConf < 0.5f ? 1 : 0;
    // The face angle is derived from the path, so it is only as good as the path's confidence.
    c.faceAngleMissing = horizPathConf < 0.5f ? 1 : 0;
    c.clubPathMissing = horizPathConf < 0.5f ? 1 : 0;
    c.attackAngleMissing = vertAttackConf < 0.5f ? 1 : 0;
    c.faceOffsetMissing = faceOffsetConf < 0.5f ? 1 : 0;
    gPm.pending.push_back(std::move(pending));
}

// Arms for the club (24: the putter); the arm state follows.
bool Arm(int club)
{
    const Zek::CStrL text = Pomela_ArmText(club, gPm.foamBall);
    return vml_sendArm(club, std::string(text.GetBuffer()));
}

void SetArmState(int state)
{
    std::lock_guard<std::mutex> lock(gPm.lock);
    gPm.armState = state;
}

int ArmState()
{
    std::lock_guard<std::mutex> lock(gPm.lock);
    return gPm.armState;
}

// "pomela" is looked for first and wins if both words occur; a text with neither, or a null one,
// counts as the first platform.
void CheckPlatform(const char* text)
{
    const std::string s = text ? text : "";
    bool second = false;
    char line[600];
    if (s.find("pomela") != std::string::npos)
        std::snprintf(line, sizeof(line), "\"pomela\" is present in init_str");
    else if (s.find("vask") != std::string::npos)
    {
        second = true;
        std::snprintf(line, sizeof(line), "\"vask\" is present in init_str");
    }
    else
        std::snprintf(line, sizeof(line), "CheckHW %.500s", s.c_str());
    DebugText(10.0f, line);
    gPm.secondPlatform = second;
    std::lock_guard<std::mutex> lock(gPm.lock);
    gPm.estimateClubSpeed = second;
}
}  // namespace

Zek::CStrL Pomela_ArmText(int club, bool foamBall)
{
    Zek::CStrL text;
    text.Format("{\n  \"Club\": \"c%d\",\n  \"Name\": \"wemb\",\n  \"Ball Type\": \"%s\"\n}", club,
                foamBall ? "Almost Ball" : "Golf Ball");
    return text;
}

// gPm outlives the provider, so a new one takes over whatever state is not set here, such as the
// club and the arm state.
CDataProvider_Pomela::CDataProvider_Pomela(bool secondPlatform)
{
    // Test shots work before a successful Init.
    for (float& factor : gPm.speedFactors)
        factor = 1.0f;
    gPm.secondPlatform = secondPlatform;
    std::lock_guard<std::mutex> lock(gPm.lock);
    gPm.estimateClubSpeed = secondPlatform;
}

CDataProvider_Pomela::~CDataProvider_Pomela()
{
    if (gPm.connected)
    {
        vml_dlldeinit();
        gPm.connected = false;
    }
}

// Sets companionFound when a process is found but does not clear it otherwise; callers that want a
// fresh answer clear it first.
void CDataProvider_Pomela::FindCompanion()
{
    pid_t pid = -1;
    // A process number can be reused after its process ends, so a running one is kept only if it
    // was started here or runs the companion's executable.
    if (gPm.companionPid > 0 && Process_IsRunning(gPm.companionPid) &&
        (gPm.startedHere || Process_RunsExecutable(gPm.companionPid, sCompanionPath.GetBuffer())))
        pid = gPm.companionPid;
    else
        pid = Process_FindByExecutable(sCompanionPath.GetBuffer());
    if (pid <= 0)
        return;
    if (!gPm.companionFound)
        PushStatus(PROVIDER_STATUS_NOT_READY);
    gPm.companionFound = true;
    if (pid != gPm.companionPid)
        gPm.startedHere = false;
    gPm.companionPid = pid;
}

void CDataProvider_Pomela::StartCompanion()
{
    const pid_t pid = Process_Start(sCompanionPath.GetBuffer());
    if (pid > 0)
    {
        gPm.companionPid = pid;
        gPm.startedHere = true;
    }
    SleepMs(sStartPauseMs);
}

bool CDataProvider_Pomela::Init()
{
    if (!IsRegularFile(sCompanionPath.GetBuffer()))
    {
        gPm.companionPid = -1;
        DebugText(10.0f, "QuorsenFound NOT found");
        return false;
    }
    FindCompanion();
    if (!gPm.companionFound)
        StartCompanion();
    // The companion's window must not stay in front of the game's.
    Window_BringToFront();
    // Cleared so that only a companion running at this point counts, whether it was found earlier
    // or has just been started.
    gPm.companionFound = false;
    FindCompanion();

    mWatchTimer = 0.0f;
    OpenProviderLog("Pomela");
    OpenShotCsv("Pomela");

    if (!gPm.companionFound)
    {
        gPm.companionPid = -1;
        gPm.startedHere = false;
        DebugText(10.0f, "QuorsenFound NOT found");
        return false;
    }

    vml_dllinit(11, "QS_GAME");
    // Both callbacks are registered before arming, so that a shot right after the arm is not
    // missed.
    vml_RegShotDataCallback(OnShot);
    vml_RegClubDataCallback(OnClub);

    int club = 0;
    {
        std::lock_guard<std::mutex> lock(gPm.lock);
        club = gPm.club;
    }
    gPm.armResult = Arm(club);
    SetArmState(1);
    gProviderLog.Printf("Arm status: Init %d\n", gPm.armResult ? 1 : 0);
    SleepMs(sArmPauseMs);

    CheckPlatform(vml_dllGetPlatformStr());
    gPm.connected = true;
    PushStatus(PROVIDER_STATUS_NOT_READY);
    for (float& factor : gPm.speedFactors)
        factor = 1.0f;
    LoadTweakTable();
    return true;
}

// The order matters: disarm while the companion and the connector are still up, end the companion,
// close the connector, then empty the queues.
void CDataProvider_Pomela::DeInit()
{
    if (gPm.companionPid > 0)
    {
        vml_sendDisarm(GetClubIndex(), "wemb");
        SleepMs(sDisarmPauseMs);
        // Only the companion's own process: the one started here, or one running its executable.
        if (gPm.startedHere || Process_RunsExecutable(gPm.companionPid, sCompanionPath.GetBuffer()))
            Process_End(gPm.companionPid, 2000);
        gPm.companionPid = -1;
        gPm.startedHere = false;
        gPm.companionFound = false;
    }
    if (gPm.connected)
    {
        // Stops the poll thread, so no callback runs after the provider is gone.
        vml_dlldeinit();
        gPm.connected = false;
    }
    // Locked only after the connector is closed: a callback needs this lock to finish, so holding
    // it while the poll thread is being stopped could hang.
    std::lock_guard<std::mutex> lock(gPm.lock);
    gPm.pending.clear();
    gPm.texts.clear();
    gPm.hasLastShot = false;
}

void CDataProvider_Pomela::HandOver()
{
    std::vector<PendingShot> pending;
    std::vector<PendingText> texts;
    {
        // Swapping keeps the lock short, so the callbacks do not wait for CSV writing or debug
        // output.
        std::lock_guard<std::mutex> lock(gPm.lock);
        pending.swap(gPm.pending);
        texts.swap(gPm.texts);
    }
    for (const PendingText& text : texts)
        DebugText(text.seconds, text.text.c_str());
    Zek::CStrL& row = mCsvRow;
    for (PendingShot& shot : pending)
    {
        CShotData* record = shot.record.release();
        if (!shot.clubDataOnly)
        {
            // Speed factors apply offline only: online play, or an index outside the table, uses
            // 1. The factor is kept for the club report of the same shot.
            mLastSpeedFactor =
                gShotInputHost->IsOnline() || !ClubTable_IsValidIndex(shot.club) ? 1.0f : gPm.speedFactors[shot.club];
            record->launch.speedFactor = mLastSpeedFactor;
            ShotCsv_BeginLine(row, *record, shot.club, shot.launch);
            ReplaceShot(record);
        }
        else
        {
            record->launch.speedFactor = mLastSpeedFactor;
            // Nothing is written when no line is open, as with a second club report for the same
            // shot.
            if (!row.IsEmpty())
            {
                ShotCsv_EndLine(row, shot.club8);
                ShotCsv_WriteLine(row);
                row.Clear();
            }
            AppendShot(record);
        }
    }
}

void CDataProvider_Pomela::Update(float dt)
{
    // Done before the connected check, so that records made by TestShot are delivered without a
    // connection too.
    HandOver();
    if (!gPm.connected)
        return;

    if (pomela_update.GetBool())
    {
        LoadTweakTable();
        pomela_update.SetBool(false);
    }

    if (pomela_debug.GetBool())
    {
        ShotInput_DebugText(0.0f, "Ball raw pos: %.2f %.2f %.2f", static_cast<double>(gPm.rawTee[0]),
                            static_cast<double>(gPm.rawTee[1]), static_cast<double>(gPm.rawTee[2]));
        ShotInput_DebugText(0.0f, "Adjusted pos: %.2f %.2f %.2f", static_cast<double>(mTeePosition[0]),
                            static_cast<double>(mTeePosition[1]), static_cast<double>(mTeePosition[2]));
    }

    // With dt at 0.02 and the default of 0.05, three frames bring the timer to 0.06 and the fourth
    // polls.
    if (mTeePollTimer > pomela_poll_timeout.GetFloat())
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        const int state = vml_getTeePosition(&x, &y, &z);
        gPm.rawTee[0] = x;
        gPm.rawTee[1] = y;
        gPm.rawTee[2] = z;
        // The raw x and y change places, and x is negated on the second platform: a raw (0.1, 0.4)
        // becomes (0.4, 0.1) or (0.4, -0.1). The third value is fixed.
        mTeePosition[0] = y;
        mTeePosition[1] = gPm.secondPlatform ? -x : x;
        mTeePosition[2] = -1.0f;
        if (state != gPm.lastTeeState)
        {
            PushStatus(state == VML_DLL_TEE_POS_FOUND ? PROVIDER_STATUS_READY : PROVIDER_STATUS_NO_BALL);
            gProviderLog.Printf(state == VML_DLL_TEE_POS_FOUND ? "State Change: VML_DLL_TEE_POS_FOUND\n"
                                                               : "State Change: Undefined\n");
            static const char* const kNames[] = {"VML_DLL_TEE_POS_FOUND", "VML_DLL_TEE_POS_SEARCHING",
                                                 "VML_DLL_TEE_POS_UNKNOWN", "VML_DLL_TEE_POS_FOUND_MULTIBALL"};
            if (state >= 1 && state <= 4)
                DebugText(10.0f, kNames[state - 1]);
        }
        gPm.lastTeeState = state;
        mTeePollTimer = 0.0f;
    }
    else
    {
        mTeePollTimer += dt;
    }

    mWatchTimer += dt;
    if (mWatchTimer > 10.0f)
    {
        mWatchTimer = 0.0f;
        const bool running = gPm.companionPid > 0 && Process_IsRunning(gPm.companionPid) &&
                             (gPm.startedHere || Process_RunsExecutable(gPm.companionPid, sCompanionPath.GetBuffer()));
        const int platform = vml_dllGetPlatform();
        const char* platformText = vml_dllGetPlatformStr();
        char line[300];
        std::snprintf(line, sizeof(line), "platform: %d platform str: %.200s", platform,
                      platformText ? platformText : "");
        DebugText(10.0f, line);
        CheckPlatform(platformText);
        if (running)
        {
            DebugText(10.0f, "CheckQuorsen, Quorsen is running.");
        }
        else
        {
            // Cleared before the restart, so that FindCompanion looks for the new process and not
            // at the ended one.
            gPm.companionFound = false;
            gPm.companionPid = -1;
            gPm.startedHere = false;
            StartCompanion();
            FindCompanion();
            // The new companion is not armed at once but after 5 seconds, by the block at the end
            // of Update.
            gPm.restartRearm = true;
            gPm.restartTimer = 0.0f;
            DebugText(10.0f, "Quorsen has exited.");
            PushStatus(PROVIDER_STATUS_HIDDEN);
        }
    }

    if (pomela_quorsen_shutdown.GetBool())
    {
        // companionPid is kept, so once the process has ended the next watch check finds it gone
        // and starts it again.
        if (gPm.companionPid > 0 &&
            (gPm.startedHere || Process_RunsExecutable(gPm.companionPid, sCompanionPath.GetBuffer())))
            Process_End(gPm.companionPid, 2000);
        pomela_quorsen_shutdown.SetBool(false);
    }

    if (gPm.restartRearm)
    {
        gPm.restartTimer += dt;
        if (gPm.restartTimer > 5.0f)
        {
            DebugText(10.0f, "Quorsen AutoRestart re-Arming.");
            gPm.restartRearm = false;
            const int club = GetClubIndex();
            Arm(club);
            SetArmState(club == kClubPutter ? 2 : 1);
        }
    }
}

// Feeds made-up values to the callbacks in the order of a real shot, since OnClub drops data
// without a launch. Each callback takes the lock itself, so it must not be held here.
void CDataProvider_Pomela::TestShot(float power)
{
    const int club = GetClubIndex();
    float speed = 70.0f * power * power;
    float launch = 15.0f + static_cast<float>(club);
    if (club == kClubPutter)
    {
        speed = 3.0f * power;
        launch = 0.0f;
    }
    const float u = Zek::Random();
    float s[9];
    for (float& v : s)
        v = Zek::RandomSigned();
    // The spin confidence falls under OnShot's limit of 0.65 when u is under 0.5, so both
    // estimated and measured spin occur.
    OnShot(speed, launch, 5.0f * s[0], 3400.0f, 200.0f * s[1], 1.0f, 0.4f + 0.5f * u);
    OnClub(speed / 1.5f, 3.0f * s[2], 3.0f * s[3], 0.03f * s[4], 0.4f * (s[5] + 1.0f), 0.5f * (s[6] + 1.0f),
           0.5f * (s[7] + 1.0f), 0.5f * (s[8] + 1.0f));
}

bool CDataProvider_Pomela::SetParam(const Zek::CStr& name, const Zek::CStr& value)
{
    gProviderLog.Printf("%s: PARAM SET %s %s\n", GetTimeStamp(TIMESTAMP_DOT).GetBuffer(), name.GetBuffer(),
                        value.GetBuffer());
    if (!gPm.companionFound)
        return false;

    // Decided under the lock, sent outside it: the connector's thread takes its own locks.
    int armClub = -1;
    // Under the lock: arms for the putter (state 2) or the current club (state 1) unless already armed so.
    auto armFor = [&armClub](bool putting)
    {
        if (putting)
        {
            if (gPm.armState != 2)
            {
                armClub = kClubPutter;
                gPm.armState = 2;
            }
        }
        else if (gPm.armState != 1)
        {
            armClub = gPm.club;
            gPm.armState = 1;
        }
    };
    {
        std::lock_guard<std::mutex> lock(gPm.lock);
        if (name == "foamball" && value == "1")
            gPm.foamBall = true;
        else if (name == "club")
        {
            const int n = value.ToInt();
            // A new club voids the old arm, so armFor sends one even if the state was 1; the same
            // club again sends nothing while armed.
            if (n != gPm.club)
                gPm.armState = 0;
            gPm.club = n;
            armFor(n == kClubPutter);
        }
        else if (name == "putting")
        {
            // gPm.club is not touched, so ending the putt arms for the club chosen before.
            armFor(value == "1");
        }
        else if (name == "hand_left")
            gPm.rightHanded = false;
        else if (name == "hand_right")
            gPm.rightHanded = true;
        else if (name == "rearm" && gPm.armState == 0)
        {
            // Reached only when no arm is in force, so repeated requests do not arm twice.
            armClub = gPm.club;
            gPm.armState = gPm.club == kClubPutter ? 2 : 1;
        }
    }
    if (name == "user_name")
        mUserName = value;
    if (armClub >= 0)
        Arm(armClub);
    return true;
}

void CDataProvider_Pomela::GetStatusText(Zek::CStr& text, int& a, int& b, int& c)
{
    (void)a;
    (void)b;
    (void)c;
    if (gPm.armResult)
    {
        if (!gPm.companionFound)
            text = "Quorsen not started";
        else
            text = gPm.secondPlatform ? "ZEL One running" : "ZEL Pro running";
    }
    else
    {
        text = "ZEL Pro/One N/A";
    }
}

Zek::Vector3 CDataProvider_Pomela::GetTeePosition()
{
    return Zek::Vector3(mTeePosition[0], mTeePosition[1], mTeePosition[2]);
}

void CDataProvider_Pomela::LoadTweakTable()
{
    TweakTable_Read("tweak_pm_v2.xml", gPm.speedFactors, "Tweak read PM");
}

bool CDataProvider_Pomela::IsSecondPlatform() const
{
    return gPm.secondPlatform;
}

int CDataProvider_Pomela::GetArmState() const
{
    return ArmState();
}

// Takes the lock, which is not recursive, so it must not be called with the lock held.
int CDataProvider_Pomela::GetClubIndex() const
{
    std::lock_guard<std::mutex> lock(gPm.lock);
    return gPm.club;
}

// Gives -1 when no companion is known.
pid_t CDataProvider_Pomela::GetCompanionProcess() const
{
    return gPm.companionPid;
}
