#include "velmarlink/velmarlink.h"

#include <algorithm>
#include <atomic>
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

std::atomic_ref<uint8_t> Flag(uint8_t& flag)
{
    return std::atomic_ref<uint8_t>(flag);
}

std::atomic_ref<int32_t> RingIndex(VmlSharedMemory* shm, std::size_t offset)
{
    return std::atomic_ref<int32_t>(VmlSharedMemory_Int(shm, offset));
}

bool FlagSet(uint8_t& flag)
{
    return Flag(flag).load(std::memory_order_acquire) != 0;
}

void ClearFlag(uint8_t& flag)
{
    Flag(flag).store(0, std::memory_order_release);
}

void SetFlag(uint8_t& flag)
{
    Flag(flag).store(1, std::memory_order_release);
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

VmlTrajectory ReadTrajectory(const VmlSharedMemory* shm)
{
    VmlTrajectory t;
    std::memcpy(&t, reinterpret_cast<const unsigned char*>(shm) + offsetof(VmlSharedMemory, trajectory), sizeof t);
    return t;
}

void WriteTrajectory(VmlSharedMemory* shm, const VmlTrajectory& t)
{
    std::memcpy(reinterpret_cast<unsigned char*>(shm) + offsetof(VmlSharedMemory, trajectory), &t, sizeof t);
}

// The club record sits unaligned in the block; it is copied out before its floats are used.
void ReadClub(const VmlSharedMemory* shm, float r[12])
{
    std::memcpy(r, reinterpret_cast<const unsigned char*>(shm) + offsetof(VmlSharedMemory, club), 12 * sizeof(float));
}

bool AnyQualityAboveHalf(const float r[12])
{
    return std::any_of(r + VML_CLUB_QUALITY, r + 12, [](float q) { return q > 0.5f; });
}

// Converts a flagged trajectory into the kept shot values. Caller holds the lock.
bool GetNewTraj()
{
    VmlSharedMemory* shm = gConnector.block.shm;
    if (!shm || !FlagSet(shm->newTrajectoryFlag))
        return false;
    VmlTrajectory t = ReadTrajectory(shm);
    gConnector.shot = ConvertTrajectory(t);
    VmlPlatform_LogText("\n DLL getNewTraj " + ShotLogLine(t, gConnector.shot) + "\n");
    ClearFlag(shm->preTriggerFlag);
    ClearFlag(shm->newTrajectoryFlag);
    return true;
}

// Takes flagged club data into the kept club values. Caller holds the lock.
void ClubStep()
{
    VmlSharedMemory* shm = gConnector.block.shm;
    if (!shm || !FlagSet(shm->clubReadyFlag))
        return;
    float r[12];
    ReadClub(shm, r);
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
    ClearFlag(shm->clubReadyFlag);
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
            VmlSharedMemory* shm = gConnector.block.shm;
            if (gConnector.id != kCompanionId && shm)
            {
                if (FlagSet(shm->newTrajectoryFlag) && GetNewTraj())
                {
                    haveShot = true;
                    shot = gConnector.shot;
                    shotCallback = gConnector.shotCallback;
                }
                if (FlagSet(shm->clubReadyFlag))
                {
                    ClubStep();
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

// Stops the poll thread and waits for it, so that nothing reads the block once it is unmapped. Called
// from a callback on the poll thread itself, the thread is let go and ends after the callback returns.
void StopPollThread()
{
    {
        boost::lock_guard<boost::mutex> guard(gConnector.runLock);
        gConnector.running = false;
    }
    gConnector.wake.notify_all();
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
    if (block.mapping.fd >= 0)
        VmlSharedMemory_Close(&block);
}

// Clears the pending records before a message goes out, as both message exports do. Caller holds the lock.
void ClearForMessage(VmlSharedMemory* shm)
{
    ClearFlag(shm->newTrajectoryFlag);
    ClearFlag(shm->preTriggerFlag);
    ClearFlag(shm->clubReadyFlag);
    shm->msgParam = 0;
}

// Puts `id` into the next ring slot; the index moves only after the slot holds the id.
void PushMessage(VmlSharedMemory* shm, int32_t id)
{
    auto writeIndex = RingIndex(shm, offsetof(VmlSharedMemory, ringWriteIndex));
    int32_t next = VmlSharedMemory_NextIndex(writeIndex.load(std::memory_order_relaxed));
    shm->msgRing[next] = id;
    writeIndex.store(next, std::memory_order_release);
}

void ResetClubAndTee(VmlSharedMemory* shm)
{
    shm->teeState = VML_DLL_TEE_POS_UNKNOWN;
    shm->club = VmlClubRecord{};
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
        if (gConnector.block.mapping.fd >= 0)
            VmlSharedMemory_Close(&gConnector.block);
        state = VmlSharedMemory_Open(BlockName(), &gConnector.block);
        if (state == VmlBlockState::Refused)
            return;
        if (VmlSharedMemory* shm = gConnector.block.shm)
        {
            auto writeIndex = RingIndex(shm, offsetof(VmlSharedMemory, ringWriteIndex));
            RingIndex(shm, offsetof(VmlSharedMemory, ringReadIndex))
                .store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
            ClearFlag(shm->preTriggerFlag);
            ClearFlag(shm->newTrajectoryFlag);
            ClearFlag(shm->clubReadyFlag);
            shm->msgParam = 0;
            shm->platform = 0;
        }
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

    if (VmlSharedMemory* shm = gConnector.block.shm)
    {
        ClearForMessage(shm);
        shm->msgParam = m_msg_param;
        PushMessage(shm, m_msg_id);
        ResetClubAndTee(shm);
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

    if (VmlSharedMemory* shm = gConnector.block.shm)
    {
        ClearForMessage(shm);
        ResetClubAndTee(shm);
        PushMessage(shm, m_msg_id);
    }
    return true;
}

int vml_dllGetPlatform()
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    return gConnector.block.shm ? gConnector.block.shm->platform : 0;
}

const char* vml_dllGetPlatformStr()
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    VmlSharedMemory* shm = gConnector.block.shm;
    if (!shm)
        return nullptr;
    switch (shm->platform)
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
        if (VmlSharedMemory* shm = gConnector.block.shm)
        {
            position[0] = shm->teePosition.x;
            position[1] = shm->teePosition.y;
            position[2] = shm->teePosition.z;
            state = shm->teeState;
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
    VmlSharedMemory* shm = gConnector.block.shm;
    if (!shm || !FlagSet(shm->newTrajectoryFlag))
        return false;
    VmlPlatform_Log("vml_getTraj \n\n");

    VmlTrajectory t = ReadTrajectory(shm);
    ShotValues s = ConvertTrajectory(t);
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
    ClearFlag(shm->preTriggerFlag);
    ClearFlag(shm->newTrajectoryFlag);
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
        if (!gConnector.block.shm)
            return false;
        ReadClub(gConnector.block.shm, r);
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
    if (VmlSharedMemory* shm = gConnector.block.shm)
    {
        VmlTrajectory t = ReadTrajectory(shm);
        t.recordKind = 0;
        t.shotIndex = record->shotIndex;
        t.remoteIndex = record->remoteIndex;
        t.thirdIndex = record->thirdIndex;
        WriteTrajectory(shm, t);
        SetFlag(shm->preTriggerFlag);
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
    if (VmlSharedMemory* shm = gConnector.block.shm)
    {
        // The block's own reserved bytes stay as they are; only the record's fields are copied.
        VmlTrajectory t = ReadTrajectory(shm);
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
        WriteTrajectory(shm, t);
        SetFlag(shm->newTrajectoryFlag);  // only once the record is complete
    }
    VmlPlatform_Log("\n DLL vml_doneTraj  DONE ");
    return true;
}

bool vml_doneSetup(int /*unused*/, const std::string& text)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    if (VmlSharedMemory* shm = gConnector.block.shm)
    {
        // The setup text is no trajectory: flagging one here would hand the game the last shot again.
        std::memcpy(shm->setupText, text.data(), std::min<std::size_t>(text.size(), 1022));
    }
    VmlPlatform_Log("\n DLL vml_doneSetup  DONE ");
    return true;
}

bool vml_doneClubdata(const float* values12)
{
    boost::lock_guard<boost::mutex> guard(gConnector.lock);
    VmlSharedMemory* shm = gConnector.block.shm;
    if (!shm || !values12)
        return false;
    std::memcpy(reinterpret_cast<unsigned char*>(shm) + offsetof(VmlSharedMemory, club), values12,
                sizeof(VmlClubRecord));
    SetFlag(shm->clubReadyFlag);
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
    if (VmlSharedMemory* shm = gConnector.block.shm)
    {
        shm->teeState = state;
        shm->teeStateCopy = state;
        shm->teePosition = VmlTeePosition{x, y, z, w};
    }
}

bool vml_getMsg(int* id, int* param, std::string& text)
{
    int messageId, messageParam;
    {
        boost::lock_guard<boost::mutex> guard(gConnector.lock);
        VmlSharedMemory* shm = gConnector.block.shm;
        if (!shm)
            return false;
        auto readIndex = RingIndex(shm, offsetof(VmlSharedMemory, ringReadIndex));
        int32_t read = readIndex.load(std::memory_order_relaxed);
        if (read == RingIndex(shm, offsetof(VmlSharedMemory, ringWriteIndex)).load(std::memory_order_acquire))
            return false;
        text = m_msg_str;
        m_new_msg_flag = false;
        read = VmlSharedMemory_NextIndex(read);
        messageId = shm->msgRing[read];
        messageParam = shm->msgParam;
        readIndex.store(read, std::memory_order_release);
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
    VmlSharedMemory* shm = gConnector.block.shm;
    if (!shm)
        return 0;
    auto setBit = [shm, value](uint32_t bit)
    {
        if (value != 0)
            shm->configFlags |= bit;
        else
            shm->configFlags &= ~bit;
    };
    switch (type)
    {
    case 11:
        shm->configValue11 = value;
        break;
    case 12:
        shm->msgParam = value;
        break;
    case 13:
        shm->configValue13 = value;
        break;
    case 14:
        shm->platform = value;
        break;
    case 15:
        shm->configValue15 = value;
        break;
    case 20:
        shm->configFlags = static_cast<uint32_t>(value);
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
