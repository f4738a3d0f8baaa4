#include "velmarlink/velmarlink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <boost/format.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "velmarlink/VmlPlatform.h"
#include "velmarlink/VmlSharedMemory.h"

static_assert(offsetof(VmlTrajectoryInput, shotIndex) == 12);
static_assert(offsetof(VmlTrajectoryInput, values) == 56);
static_assert(offsetof(VmlTrajectoryInput, further) == 136);
static_assert(offsetof(VmlTrajectoryInput, furtherByte) == 200);
static_assert(offsetof(VmlTrajectoryInput, t) == 208);

VML_API int m_msg_id = 0;
VML_API int m_msg_param = 0;
VML_API std::string m_msg_str;
VML_API bool m_new_msg_flag = false;
VML_API std::string m_result_msg_str;

namespace
{

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPi = 3.14159265358979323846;
constexpr int kCompanionId = 1;

const char* const kPlatformPomela = "pomela_V1.0";
const char* const kPlatformVask = "vask_V1.0";
const char* const kPlatformUnknown = "unknown model";

struct ShotValues
{
    float speed = 0, vertical = 0, horizontal = 0;
    float backSpin = 0, sideSpin = 0, rifleSpin = 0;
    float trajConf = 0, spinConf = 0;
    float t[3] = {0, 0, 0};
};

struct ClubValues
{
    float speed = 0, path = 0, attack = 0, faceOffset = 0;
    float speedConf = 0, pathConf = 0, attackConf = 0, faceOffsetConf = 0;
};

// Everything one process keeps. `lock` serializes this process's exports and its poll thread on the block
// and on the kept values; the other process is ordered only by the flags. Callbacks are called without it.
struct Connector
{
    boost::mutex lock;
    VmlBlock block;
    int id = 0;
    std::string name;
    vml_ShotDataCallback shotCallback = nullptr;
    vml_ClubDataCallback clubCallback = nullptr;
    ShotValues shot;
    ClubValues club;
    std::string platformText;

    boost::thread pollThread;
    boost::mutex runLock;  // guards `running` and `generation`; `wake` cuts the sleep short
    boost::condition_variable wake;
    bool running = false;
    unsigned generation = 0;  // which poll thread is the current one

    ~Connector();
};

Connector gConnector;

#define VML_FIELD(field) offsetof(VmlSharedMemory, field)

void StopRunning();

// True while this process holds a block it may use.
bool HaveBlock()
{
    return gConnector.block.state == VmlBlockState::Ready;
}

// Lets go of a block that another process truncated, removed or replaced under us: one log line, the poll
// thread is told to stop, and every export then answers as without a block. Reads and writes go through
// the descriptor (VmlPlatform_Read/Write), so such a block is noticed here instead of faulting. Caller holds
// the lock.
void LoseBlock(VmlAccess access, long long foundSize)
{
    if (access == VmlAccess::Truncated)
        VmlPlatform_Log("ERROR: Shared memory buffer truncated to %lld bytes, expected %d; connector stopped\n",
                        foundSize, static_cast<int>(VML_SHM_SIZE));
    else if (access == VmlAccess::Removed)
        VmlPlatform_Log("ERROR: Shared memory buffer removed or replaced by another process; connector stopped\n");
    else
        VmlPlatform_Log("ERROR: Shared memory buffer cannot be read or written; connector stopped\n");
    VmlPlatform_CloseMapping(&gConnector.block.mapping);
    gConnector.block.state = VmlBlockState::None;
    StopRunning();
}

// Copies bytes of the block in or out. False without a usable block (a lost one is let go). Each copy is
// one system call, so the record a flag hands over is complete in the block before the flag is set, and
// read only after the flag was seen. Caller holds the lock.
bool ReadAt(std::size_t offset, void* bytes, std::size_t size)
{
    if (!HaveBlock())
        return false;
    long long foundSize = 0;
    VmlAccess access = VmlPlatform_Read(gConnector.block.mapping, offset, bytes, size, &foundSize);
    if (access == VmlAccess::Ok)
        return true;
    LoseBlock(access, foundSize);
    return false;
}

bool WriteAt(std::size_t offset, const void* bytes, std::size_t size)
{
    if (!HaveBlock())
        return false;
    long long foundSize = 0;
    VmlAccess access = VmlPlatform_Write(gConnector.block.mapping, offset, bytes, size, &foundSize);
    if (access == VmlAccess::Ok)
        return true;
    LoseBlock(access, foundSize);
    return false;
}

template <class T>
bool Get(std::size_t offset, T* value)
{
    return ReadAt(offset, value, sizeof(T));
}

template <class T>
bool Put(std::size_t offset, T value)
{
    return WriteAt(offset, &value, sizeof(T));
}

bool FlagSet(std::size_t offset)
{
    uint8_t flag = 0;
    return Get(offset, &flag) && flag != 0;
}

void ClearFlag(std::size_t offset)
{
    Put<uint8_t>(offset, 0);
}

void SetFlag(std::size_t offset)
{
    Put<uint8_t>(offset, 1);
}

// The exports that only read also answer from a block that was refused for its version, size or magic
// (it stays open, and nothing is ever written into it). Caller holds the lock.
bool ReadForQuery(std::size_t offset, void* bytes, std::size_t size)
{
    if (gConnector.block.state == VmlBlockState::Refused)
        return gConnector.block.mapping.fd >= 0 &&
               VmlPlatform_Read(gConnector.block.mapping, offset, bytes, size, nullptr) == VmlAccess::Ok;
    return ReadAt(offset, bytes, size);
}

std::string BlockName()
{
    const char* name = std::getenv(VML_SHM_NAME_VARIABLE);
    return (name && name[0]) ? std::string(name) : std::string(VML_SHM_DEFAULT_NAME);
}

// Fallback spin for shots whose measured spin is not trusted: back, side and total spin in rpm from the
// ball speed (m/s) and the launch angles (degrees).
void EstimateSpin(double v, double vertical, double horizontal, double* back, double* side, double* total)
{
    double b = vertical * kPi / 180.0;
    double c = horizontal * kPi / 180.0 * 0.1983446;
    double d = std::exp((70.0 - v) / 500.0);
    double f = v < 20.0 ? ((20.0 - v) * 6.0 + d) * v : d * v;
    double e = 0.2667 - 0.0018 * f + 0.0513 * b;
    double g = std::sqrt(c * c + e * e);
    *total = 16429.0 * g + 2477.0 - 31.0 * f + 2540.0 * b;
    if (g > 0)
    {
        *back = *total * e / g;
        *side = *total * c / g;
    }
    else
    {
        *back = 0;
        *side = 0;
    }
}

ShotValues ConvertTrajectory(const VmlTrajectory& t)
{
    ShotValues s;
    double speed = t.ballSpeed / 100.0;
    double vertical = std::atan2(t.velocityZ, t.velocityX) * kRadToDeg;
    double horizontal = -std::atan2(t.velocityY, t.velocityX) * kRadToDeg;
    double rpm = t.spinRate * 60.0;
    double back = -t.spinAxisY * rpm;
    double side = -t.spinAxisZ * rpm;
    double rifle = -t.spinAxisX * rpm;

    double backEstimate, sideEstimate, totalEstimate;
    EstimateSpin(speed, vertical, horizontal, &backEstimate, &sideEstimate, &totalEstimate);
    if (t.spinConfidence < 0.5 && 0.8 * totalEstimate > 10.0 && speed > 10.0)
    {
        back = 0.8 * backEstimate;
        side = 0.8 * sideEstimate;
        rifle = 0;
    }

    s.speed = static_cast<float>(speed);
    s.vertical = static_cast<float>(vertical);
    s.horizontal = static_cast<float>(horizontal);
    s.backSpin = static_cast<float>(back);
    s.sideSpin = static_cast<float>(side);
    s.rifleSpin = static_cast<float>(rifle);
    s.trajConf = static_cast<float>(t.trajectoryConfidence);
    s.spinConf = static_cast<float>(t.spinConfidence);
    for (int i = 0; i < 3; ++i)
        s.t[i] = static_cast<float>(t.t[i]);
    return s;
}

boost::format MakeShotLogFormat()
{
    boost::format format("Shot %3d %3d   V %6.2f Vert %5.2f Horz %5.2f T(%7.2f,%7.2f,%7.2f) Conf %4.2f "
                         "Spin %5.0f  %5.0f  Rf %5.0f  %4.2f \n");
    format.exceptions(boost::io::no_error_bits);
    return format;
}

std::string ShotLogLine(const VmlTrajectory& t, const ShotValues& s)
{
    boost::format format = MakeShotLogFormat();
    format % t.shotIndex % t.remoteIndex % s.speed % s.vertical % s.horizontal % s.t[0] % s.t[1] % s.t[2] % s.trajConf %
        s.backSpin % s.sideSpin % s.rifleSpin % s.spinConf;
    return format.str();
}

bool AnyQualityAboveHalf(const float r[12])
{
    return std::any_of(r + VML_CLUB_QUALITY, r + 12, [](float q) { return q > 0.5f; });
}

bool AllFinite(const float* values, int count)
{
    return std::all_of(values, values + count, [](float v) { return std::isfinite(v); });
}

// The values a shot callback receives must all be numbers: a block written with NaN, infinities or
// values too large for a float never reaches the game.
bool ShotFinite(const ShotValues& s)
{
    const float values[] = {s.speed, s.vertical, s.horizontal, s.backSpin, s.sideSpin, s.trajConf, s.spinConf};
    return AllFinite(values, 7);
}

// Takes the flagged trajectory: false when none is flagged or it holds values that are not finite (logged,
// and the flags cleared all the same, so it is not taken again). Caller holds the lock.
bool TakeTrajectory(VmlTrajectory* t, ShotValues* s)
{
    if (!FlagSet(VML_FIELD(newTrajectoryFlag)) || !Get(VML_FIELD(trajectory), t))
        return false;
    *s = ConvertTrajectory(*t);
    if (ShotFinite(*s))
        return true;
    VmlPlatform_Log("ERROR: trajectory of shot %d holds values that are not finite, ignored\n", t->shotIndex);
    ClearFlag(VML_FIELD(preTriggerFlag));
    ClearFlag(VML_FIELD(newTrajectoryFlag));
    return false;
}

// Converts a flagged trajectory into the kept shot values. Caller holds the lock.
bool GetNewTraj()
{
    VmlTrajectory t;
    ShotValues s;
    if (!TakeTrajectory(&t, &s))
        return false;
    gConnector.shot = s;
    VmlPlatform_LogText("\n DLL getNewTraj " + ShotLogLine(t, gConnector.shot) + "\n");
    ClearFlag(VML_FIELD(preTriggerFlag));
    ClearFlag(VML_FIELD(newTrajectoryFlag));
    return true;
}

// Reads the club record; false without a block or when it holds values that are not finite (logged).
// Caller holds the lock.
bool ReadClub(float r[12])
{
    if (!ReadAt(VML_FIELD(club), r, 12 * sizeof(float)))
        return false;
    if (AllFinite(r, 12))
        return true;
    VmlPlatform_Log("ERROR: club data holds values that are not finite, ignored\n");
    return false;
}

// Takes flagged club data into the kept club values; false when none was flagged or it was not usable.
// Caller holds the lock.
bool ClubStep()
{
    if (!FlagSet(VML_FIELD(clubReadyFlag)))
        return false;
    float r[12];
    bool usable = ReadClub(r);
    if (usable)
    {
        ClubValues& kept = gConnector.club;
        kept.speedConf = r[VML_CLUB_SPEED + VML_CLUB_QUALITY];
        kept.pathConf = r[VML_CLUB_PATH + VML_CLUB_QUALITY];
        kept.attackConf = r[VML_CLUB_ATTACK + VML_CLUB_QUALITY];
        kept.faceOffsetConf = r[VML_CLUB_FACE_OFFSET + VML_CLUB_QUALITY];
        if (AnyQualityAboveHalf(r))
        {
            kept.speed = r[VML_CLUB_SPEED];
            kept.path = r[VML_CLUB_PATH];
            kept.attack = r[VML_CLUB_ATTACK];
            kept.faceOffset = r[VML_CLUB_FACE_OFFSET];
        }
    }
    ClearFlag(VML_FIELD(clubReadyFlag));
    return usable;
}

void CallShot(vml_ShotDataCallback callback, const ShotValues& s)
{
    if (callback)
        callback(s.speed, s.vertical, s.horizontal, s.backSpin, s.sideSpin, s.trajConf, s.spinConf);
}

void CallClub(vml_ClubDataCallback callback, const ClubValues& c)
{
    if (callback)
        callback(c.speed, c.path, c.attack, c.faceOffset, c.speedConf, c.pathConf, c.attackConf, c.faceOffsetConf);
}

// A poll thread runs while it is the current one: one let go from inside its own callback must not carry on
// beside the thread a new start-up made.
bool Running(unsigned generation)
{
    boost::lock_guard<boost::mutex> guard(gConnector.runLock);
    return gConnector.running && gConnector.generation == generation;
}

void PollThread(unsigned generation)
{
    VmlPlatform_NameThisThread("vml_poll");
    VmlPlatform_Log(" Wait for Server Input \n");
    while (Running(generation))
    {
        bool haveShot = false, haveClub = false;
        ShotValues shot;
        ClubValues club;
        vml_ShotDataCallback shotCallback = nullptr;
        vml_ClubDataCallback clubCallback = nullptr;
        {
            boost::lock_guard<boost::mutex> guard(gConnector.lock);
            if (gConnector.id != kCompanionId && HaveBlock())
            {
                if (GetNewTraj())
                {
                    haveShot = true;
                    shot = gConnector.shot;
                    shotCallback = gConnector.shotCallback;
                }
                if (ClubStep())
                {
                    haveClub = true;
                    club = gConnector.club;
                    clubCallback = gConnector.clubCallback;
                }
            }
        }
        if (haveShot)
            CallShot(shotCallback, shot);
        if (haveClub)
            CallClub(clubCallback, club);

        boost::unique_lock<boost::mutex> runGuard(gConnector.runLock);
        gConnector.wake.wait_for(runGuard, boost::chrono::milliseconds(50),
                                 [generation] { return !gConnector.running || gConnector.generation != generation; });
    }
}

// Tells the poll thread to end at its next step, without waiting for it.
void StopRunning()
{
    {
        boost::lock_guard<boost::mutex> guard(gConnector.runLock);
        gConnector.running = false;
    }
    gConnector.wake.notify_all();
}

// Stops the poll thread and waits for it, so that nothing reads the block once it is let go. Called
// from a callback on the poll thread itself, the thread is let go and ends after the callback returns.
void StopPollThread()
{
    StopRunning();
    if (!gConnector.pollThread.joinable())
        return;
    if (gConnector.pollThread.get_id() == boost::this_thread::get_id())
        gConnector.pollThread.detach();
    else
        gConnector.pollThread.join();
}

bool StartPollThread()
{
    unsigned generation;
    {
        boost::lock_guard<boost::mutex> guard(gConnector.runLock);
        gConnector.running = true;
        generation = ++gConnector.generation;
    }
    try
    {
        gConnector.pollThread = boost::thread(PollThread, generation);
    }
    catch (const boost::thread_resource_error&)
    {
        boost::lock_guard<boost::mutex> guard(gConnector.runLock);
        gConnector.running = false;
        return false;
    }
    return true;
}

Connector::~Connector()
{
    StopPollThread();
    if (block.mapping.fd >= 0 || block.state != VmlBlockState::None)
        VmlSharedMemory_Close(&block);
}

// Clears the pending records before a message goes out, as both message exports do. Caller holds the lock.
void ClearForMessage()
{
    ClearFlag(VML_FIELD(newTrajectoryFlag));
    ClearFlag(VML_FIELD(preTriggerFlag));
    ClearFlag(VML_FIELD(clubReadyFlag));
    Put<int32_t>(VML_FIELD(msgParam), 0);
}

// Puts `id` into the next ring slot; the index moves only after the slot holds the id.
void PushMessage(int32_t id)
{
    int32_t writeIndex = 0;
    if (!Get(VML_FIELD(ringWriteIndex), &writeIndex))
        return;
    int32_t next = VmlSharedMemory_NextIndex(writeIndex);
    if (Put<int32_t>(VML_FIELD(msgRing) + sizeof(int32_t) * static_cast<std::size_t>(next), id))
        Put<int32_t>(VML_FIELD(ringWriteIndex), next);
}

void ResetClubAndTee()
{
    Put<int32_t>(VML_FIELD(teeState), VML_DLL_TEE_POS_UNKNOWN);
    Put(VML_FIELD(club), VmlClubRecord{});
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Start-up and the game's side

void vml_dllinit(int id, std::string name)
{
    VmlPlatform_Log("vml_dllinit() ------- ID %d  Name %s\n\n", id, name.c_str());

    // One poll thread per process: a second start-up replaces the first one's thread and view.
    StopPollThread();
    VmlBlockState state;
    {
        boost::lock_guard<boost::mutex> guard(gConnector.lock);
        gConnector.id = id;
        gConnector.name = name;
        if (gConnector.block.mapping.fd >= 0 || gConnector.block.state != VmlBlockState::None)
            VmlSharedMemory_Close(&gConnector.block);
        state = VmlSharedMemory_Open(BlockName(), &gConnector.block);
        if (state == VmlBlockState::Refused)
            return;
        int32_t writeIndex = 0;
        if (Get(VML_FIELD(ringWriteIndex), &writeIndex))
            Put(VML_FIELD(ringReadIndex), writeIndex);
        ClearFlag(VML_FIELD(preTriggerFlag));
        ClearFlag(VML_FIELD(newTrajectoryFlag));
        ClearFlag(VML_FIELD(clubReadyFlag));
        Put<int32_t>(VML_FIELD(msgParam), 0);
        Put<int32_t>(VML_FIELD(platform), 0);
    }

    if (!StartPollThread())
        VmlPlatform_Log("vml_dllinit could not start the poll thread\n");

    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    VmlPlatform_Log("vml_dllinit   OK\n");
    m_new_msg_flag = false;
    m_msg_id = 0;
    m_msg_param = 0;
    m_msg_str.clear();
    m_result_msg_str.clear();
}

void vml_dlldeinit()
{
    StopPollThread();
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    VmlSharedMemory_Close(&gConnector.block);
}

bool vml_dllconnected()
{
    return true;
}

void vml_RegShotDataCallback(vml_ShotDataCallback callback)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    gConnector.shotCallback = callback;
}

void vml_RegClubDataCallback(vml_ClubDataCallback callback)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    gConnector.clubCallback = callback;
}

bool vml_sendArm(int param, std::string text)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    unsigned p = static_cast<unsigned>(param);
    bool listed = true;
    if (p == 24)
    {
        m_msg_id = 4;
        m_msg_param = 24;
    }
    else if (p <= 23)
    {
        m_msg_id = 5;
        m_msg_param = param;
    }
    else if (p == 98)
    {
        m_msg_id = 8;
        if (text.find("3BALL") != std::string::npos)
            m_msg_param = 9;
        else if (text.find("CAL") != std::string::npos)
            m_msg_param = 6;
        else if (text.find("LIVE") != std::string::npos)
            m_msg_param = 8;
        else
            m_msg_param = 0;
    }
    else if (p == 99)
    {
        m_msg_id = 15;
        m_msg_param = 99;
    }
    else
    {
        listed = false;  // the ring gets the last message again
    }
    if (listed)
    {
        m_msg_str = text;
        m_new_msg_flag = true;
    }

    std::ostringstream line;
    line << "\n DLL - sendArm " << param << " " << text << " m_msg_param " << m_msg_param << "\n";
    VmlPlatform_LogText(line.str());

    if (HaveBlock())
    {
        ClearForMessage();
        Put<int32_t>(VML_FIELD(msgParam), m_msg_param);
        PushMessage(m_msg_id);
        ResetClubAndTee();
    }
    return true;
}

bool vml_sendDisarm(int param, std::string text)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    std::ostringstream line;
    if (param == 13)
    {
        line << "\n DLL - sendDone " << 13 << " " << text << "\n";
        m_msg_id = 13;
        m_msg_param = 13;
    }
    else
    {
        line << "\n DLL - sendDisArm " << param << " " << text << "\n";
        m_msg_id = 6;
        m_msg_param = param;
    }
    VmlPlatform_LogText(line.str());
    m_msg_str = text;
    m_new_msg_flag = true;

    if (HaveBlock())
    {
        ClearForMessage();
        ResetClubAndTee();
        PushMessage(m_msg_id);
    }
    return true;
}

int vml_dllGetPlatform()
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    int32_t platform = 0;
    return ReadForQuery(VML_FIELD(platform), &platform, sizeof platform) ? platform : 0;
}

const char* vml_dllGetPlatformStr()
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    int32_t platform = 0;
    if (!ReadForQuery(VML_FIELD(platform), &platform, sizeof platform))
        return nullptr;
    switch (platform)
    {
    case VML_PLATFORM_POMELA:
        gConnector.platformText = kPlatformPomela;
        break;
    case VML_PLATFORM_VASK:
        gConnector.platformText = kPlatformVask;
        break;
    default:
        gConnector.platformText = kPlatformUnknown;
        break;
    }
    return gConnector.platformText.c_str();
}

int vml_getTeePosition(float* x, float* y, float* z)
{
    VmlPlatform_Log("\n DLL - Poll Dll for TEE pos \n");
    float position[3] = {0, 0, 0};
    int state = VML_DLL_TEE_POS_UNKNOWN;
    {
        boost::lock_guard<boost::mutex> guard(gConnector.lock);
        VmlTeePosition tee;
        int32_t teeState = 0;
        if (Get(VML_FIELD(teePosition), &tee) && Get(VML_FIELD(teeState), &teeState))
        {
            position[0] = tee.x;
            position[1] = tee.y;
            position[2] = tee.z;
            state = teeState;
        }
    }
    if (x)
        *x = position[0];
    if (y)
        *y = position[1];
    if (z)
        *z = position[2];
    return state;
}

// ---------------------------------------------------------------------------------------------------------
// The poll thread's steps on demand

void vml_DllShotDataCallback()
{
    ShotValues shot;
    vml_ShotDataCallback callback;
    {
        boost::lock_guard<boost::mutex> guard(gConnector.lock);
        GetNewTraj();
        shot = gConnector.shot;
        callback = gConnector.shotCallback;
    }
    CallShot(callback, shot);
}

void vml_DllClubDataCallback()
{
    ClubValues club;
    vml_ClubDataCallback callback;
    {
        boost::lock_guard<boost::mutex> guard(gConnector.lock);
        ClubStep();
        club = gConnector.club;
        callback = gConnector.clubCallback;
    }
    CallClub(callback, club);
}

bool vml_getTraj(float* speed, float* launchAngle, float* azimuth, float* backSpin, float* sideSpin, float* trajConf,
                 float* spinConf)
{
    VmlPlatform_Log("\n DLL - Poll Dll for Traj \n");
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    if (!HaveBlock() || !FlagSet(VML_FIELD(newTrajectoryFlag)))
        return false;
    VmlPlatform_Log("vml_getTraj \n\n");

    VmlTrajectory t;
    ShotValues s;
    if (!TakeTrajectory(&t, &s))
        return false;
    float* outs[] = {speed, launchAngle, azimuth, backSpin, sideSpin, trajConf, spinConf};
    float values[] = {s.speed, s.vertical, s.horizontal, s.backSpin, s.sideSpin, s.trajConf, s.spinConf};
    for (int i = 0; i < 7; ++i)
    {
        if (outs[i])
            *outs[i] = values[i];
    }

    VmlPlatform_Log("vml LAUNCH ANGLE %5.2f DEGS  ", s.vertical);
    double right = std::atan2(t.velocityY, t.velocityX) * kRadToDeg;
    if (right >= 0)
        VmlPlatform_Log("vml RIGHT ANGLE %5.2f DEGS\n", right);
    else
        VmlPlatform_Log("vml LEFT ANGLE %5.2f DEGS\n", std::fabs(right));
    VmlPlatform_LogText("\n DLL vml_getTraj " + ShotLogLine(t, s) + "\n");
    ClearFlag(VML_FIELD(preTriggerFlag));
    ClearFlag(VML_FIELD(newTrajectoryFlag));
    VmlPlatform_Log("\n\n");
    return true;
}

bool vml_getClub(float* clubSpeed, float* horizPath, float* vertAttack, float* faceOffset, float* clubSpeedConf,
                 float* horizPathConf, float* vertAttackConf, float* faceOffsetConf)
{
    VmlPlatform_Log("\n DLL - Poll Dll for Club \n");
    float r[12];
    {
        boost::lock_guard<boost::mutex> guard(gConnector.lock);
        if (!ReadClub(r))
            return false;
    }
    auto put = [](float* out, float value)
    {
        if (out)
            *out = value;
    };
    put(clubSpeedConf, r[VML_CLUB_SPEED + VML_CLUB_QUALITY]);
    put(horizPathConf, r[VML_CLUB_PATH + VML_CLUB_QUALITY]);
    put(vertAttackConf, r[VML_CLUB_ATTACK + VML_CLUB_QUALITY]);
    put(faceOffsetConf, r[VML_CLUB_FACE_OFFSET + VML_CLUB_QUALITY]);
    if (!AnyQualityAboveHalf(r))
        return false;
    put(clubSpeed, r[VML_CLUB_SPEED]);
    put(horizPath, r[VML_CLUB_PATH]);
    put(vertAttack, r[VML_CLUB_ATTACK]);
    put(faceOffset, r[VML_CLUB_FACE_OFFSET]);

    std::ostringstream line;
    line << "\n DLL vml_getClub  club speed " << r[VML_CLUB_SPEED] << " horizontal path " << r[VML_CLUB_PATH]
         << " vertical attack " << r[VML_CLUB_ATTACK] << " faceOffset " << r[VML_CLUB_FACE_OFFSET];
    VmlPlatform_LogText(line.str());
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// The companion's side

bool vml_sendpretrigger(const VmlTrajectoryInput* record)
{
    if (!record)
    {
        VmlPlatform_Log("vml_sendpretrigger without a record\n");
        return false;
    }
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    VmlTrajectory t;
    if (Get(VML_FIELD(trajectory), &t))
    {
        t.recordKind = 0;
        t.shotIndex = record->shotIndex;
        t.remoteIndex = record->remoteIndex;
        t.thirdIndex = record->thirdIndex;
        if (Put(VML_FIELD(trajectory), t))
            SetFlag(VML_FIELD(preTriggerFlag));
    }
    std::ostringstream line;
    line << "\n DLL vml_sendpretrigger  DONE shot idx " << record->shotIndex << " remote idx " << record->remoteIndex;
    VmlPlatform_LogText(line.str());
    return true;
}

bool vml_doneTraj(const VmlTrajectoryInput* record)
{
    if (!record)
    {
        VmlPlatform_Log("vml_doneTraj without a record\n");
        return false;
    }
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    VmlTrajectory t;
    if (Get(VML_FIELD(trajectory), &t))
    {
        // The block's own reserved bytes stay as they are; only the record's fields are copied.
        t.recordKind = record->recordKind;
        t.shotIndex = record->shotIndex;
        t.remoteIndex = record->remoteIndex;
        t.thirdIndex = record->thirdIndex;
        const double* v = record->values;
        t.velocityX = v[0];
        t.velocityY = v[1];
        t.velocityZ = v[2];
        t.trajectoryConfidence = v[3];
        t.ballSpeed = v[4];
        t.spinAxisX = v[5];
        t.spinAxisY = v[6];
        t.spinAxisZ = v[7];
        t.spinRate = v[8];
        t.spinConfidence = v[9];
        for (int i = 0; i < 8; ++i)
            t.further[i] = record->further[i];
        t.furtherByte = record->furtherByte;
        for (int i = 0; i < 3; ++i)
            t.t[i] = record->t[i];
        if (Put(VML_FIELD(trajectory), t))
            SetFlag(VML_FIELD(newTrajectoryFlag));  // only once the record is complete
    }
    VmlPlatform_Log("\n DLL vml_doneTraj  DONE ");
    return true;
}

bool vml_doneSetup(int /*unused*/, const std::string& text)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    // The setup text is no trajectory: flagging one here would hand the game the last shot again.
    WriteAt(VML_FIELD(setupText), text.data(), std::min<std::size_t>(text.size(), 1022));
    VmlPlatform_Log("\n DLL vml_doneSetup  DONE ");
    return true;
}

bool vml_doneClubdata(const float* values12)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    if (!HaveBlock() || !values12 || !WriteAt(VML_FIELD(club), values12, sizeof(VmlClubRecord)))
        return false;
    SetFlag(VML_FIELD(clubReadyFlag));
    return true;
}

bool vml_doneClub(float clubSpeed, float horizPath, float vertAttack, float faceOffset)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    ClubValues& kept = gConnector.club;
    kept.speed = clubSpeed;
    kept.path = horizPath;
    kept.attack = vertAttack;
    kept.faceOffset = faceOffset;
    std::ostringstream line;
    line << "\n DLL vml_doneClub  club speed " << clubSpeed << " horizontal path " << horizPath << " vertical attack "
         << vertAttack << " faceOffset " << faceOffset;
    VmlPlatform_LogText(line.str());
    return true;
}

void vml_setteeposition(int state, float x, float y, float z, float w)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    if (Put(VML_FIELD(teeState), static_cast<int32_t>(state)))
    {
        Put(VML_FIELD(teeStateCopy), static_cast<int32_t>(state));
        Put(VML_FIELD(teePosition), VmlTeePosition{x, y, z, w});
    }
}

bool vml_getMsg(int* id, int* param, std::string& text)
{
    int messageId, messageParam;
    {
        boost::lock_guard<boost::mutex> guard(gConnector.lock);
        int32_t read = 0, write = 0;
        if (!Get(VML_FIELD(ringReadIndex), &read) || !Get(VML_FIELD(ringWriteIndex), &write) || read == write)
            return false;
        read = VmlSharedMemory_NextIndex(read);
        if (!Get(VML_FIELD(msgRing) + sizeof(int32_t) * static_cast<std::size_t>(read), &messageId) ||
            !Get(VML_FIELD(msgParam), &messageParam) || !Put(VML_FIELD(ringReadIndex), read))
            return false;
        text = m_msg_str;
        m_new_msg_flag = false;
    }
    if (id)
        *id = messageId;
    if (param)
        *param = messageParam;
    std::ostringstream line;
    line << "vml_getMsg id " << messageId << " param " << messageParam << " str " << text;
    VmlPlatform_LogText(line.str());
    return true;
}

int vml_setsystemconfig(int type, int value)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    if (!HaveBlock())
        return 0;
    auto setBit = [value](uint32_t bit)
    {
        uint32_t flags = 0;
        if (!Get(VML_FIELD(configFlags), &flags))
            return;
        if (value != 0)
            flags |= bit;
        else
            flags &= ~bit;
        Put(VML_FIELD(configFlags), flags);
    };
    switch (type)
    {
    case 11:
        Put<int32_t>(VML_FIELD(configValue11), value);
        break;
    case 12:
        Put<int32_t>(VML_FIELD(msgParam), value);
        break;
    case 13:
        Put<int32_t>(VML_FIELD(configValue13), value);
        break;
    case 14:
        Put<int32_t>(VML_FIELD(platform), value);
        break;
    case 15:
        Put<int32_t>(VML_FIELD(configValue15), value);
        break;
    case 20:
        Put(VML_FIELD(configFlags), static_cast<uint32_t>(value));
        break;
    case 21:
        setBit(0x100);
        break;
    case 22:
        setBit(0x200);
        break;
    case 23:
        setBit(0x400);
        break;
    case 24:
        setBit(0x800);
        break;
    case 25:
        setBit(0x1000);
        break;
    case 26:
        setBit(0x2000);
        break;
    case 28:
        setBit(0x8000);
        break;
    default:
        break;
    }
    return 0;
}
