#pragma once

// The block "VMLQSSharedMemory" that the game's and the companion program's copies of velmarlink share.
// There is no lock between the two processes: the writer fills a record and then sets its one-byte flag,
// the reader tests the flag, reads the record and clears the flag. VmlSharedMemory is the layout; the
// bytes themselves stay in the shared object and are copied in and out field by field. Every offset below is part of the
// contract with the companion program; the static_asserts keep them fixed.

#include <cstddef>
#include <cstdint>
#include <string>

#include "velmarlink/VmlPlatform.h"

constexpr uint32_t VML_SHM_VERSION = 20230220;
constexpr uint32_t VML_SHM_SIZE = 5486;
constexpr uint32_t VML_SHM_MAGIC = 0x4B656561;
constexpr int VML_MSG_RING_SIZE = 32;
constexpr const char* VML_SHM_DEFAULT_NAME = "/VMLQSSharedMemory";
// Environment variable that names another block (tests running side by side use their own).
constexpr const char* VML_SHM_NAME_VARIABLE = "VELMARLINK_SHM_NAME";

// Platform codes written by the companion program.
constexpr int32_t VML_PLATFORM_POMELA = 40;
constexpr int32_t VML_PLATFORM_VASK = 41;

#pragma pack(push, 1)

// A trajectory as the companion leaves it: velocities in m/s (x forward, y sideways, z up), ball speed in
// hundredths of m/s, the spin axis and the spin rate in revolutions per second.
struct VmlTrajectory
{
    uint8_t reserved0[8];
    uint8_t recordKind;  // 0 in a pre-trigger notice
    uint8_t pad9[3];
    int32_t shotIndex;
    int32_t remoteIndex;
    int32_t thirdIndex;
    double velocityX;
    double velocityY;
    double velocityZ;
    double trajectoryConfidence;
    double ballSpeed;
    double spinAxisX;
    double spinAxisY;
    double spinAxisZ;
    double spinRate;
    double spinConfidence;
    double further[8];
    uint8_t furtherByte;
    uint8_t pad169[7];
    double t[3];
    uint8_t reserved200[24];
};
static_assert(sizeof(VmlTrajectory) == 224);

// Club values 0 to 5 and their qualities 6 to 11, each quality six places after its value.
struct VmlClubRecord
{
    float v[12];
};
static_assert(sizeof(VmlClubRecord) == 48);

enum
{
    VML_CLUB_SPEED = 0,
    VML_CLUB_PATH = 2,
    VML_CLUB_ATTACK = 3,
    VML_CLUB_FACE_OFFSET = 5,
    VML_CLUB_QUALITY = 6  // add to a value's index for its quality
};

struct VmlTeePosition
{
    float x, y, z, w;
};

struct VmlSharedMemory
{
    uint32_t version;
    uint32_t size;
    int32_t msgRing[VML_MSG_RING_SIZE];
    int32_t ringReadIndex;   // slot read last; equal to the write index when nothing is unread
    int32_t ringWriteIndex;  // slot written last
    VmlTrajectory trajectory;
    uint8_t preTriggerFlag;
    uint8_t newTrajectoryFlag;
    char textSlots[16][200];
    int32_t slotValues[16];
    int32_t reserved3634;
    int32_t reserved3638;
    uint8_t clubReadyFlag;
    VmlClubRecord club;
    uint8_t reserved3691[16];
    uint8_t reserved3707;
    uint8_t reserved3708[56];
    int32_t reserved3764;
    int32_t reserved3768;
    int32_t teeState;
    VmlTeePosition teePosition;
    int32_t reserved3792;
    uint8_t reserved3796[12];
    int32_t teeStateCopy;
    int32_t reserved3812;
    uint32_t configFlags;
    int32_t configValue13;
    int32_t msgParam;  // the parameter of the message sent last
    int32_t configValue11;
    int32_t platform;
    int32_t configValue15;
    int32_t reserved3840;
    int32_t reserved3844;
    uint8_t reserved3848[256];
    uint8_t reserved4104[96];
    uint8_t reserved4200[257];
    char setupText[1024];
    uint8_t reserved5481;
    uint32_t magic;
};

#pragma pack(pop)

static_assert(sizeof(VmlSharedMemory) == VML_SHM_SIZE);
static_assert(offsetof(VmlSharedMemory, trajectory) == 144);
static_assert(offsetof(VmlSharedMemory, club) == 3643);
static_assert(offsetof(VmlSharedMemory, setupText) == 4457);
static_assert(offsetof(VmlSharedMemory, magic) == 5482);

enum class VmlBlockState
{
    None,     // nothing could be created or opened, or the block was let go
    Refused,  // another process holds a block of another version, size or magic (logged); only read from
    Ready
};

// One process's hold on the block. Every field is read and written through VmlPlatform_Read and
// VmlPlatform_Write at its offset in VmlSharedMemory, never through a pointer into shared memory.
struct VmlBlock
{
    VmlBlockState state = VmlBlockState::None;
    VmlMapping mapping;  // open while Ready, and while Refused when the object is large enough to read
};

// Creates the block named `name` (with its leading '/') or opens the one the other process made. The
// creator writes the header and the creator's values; an opener checks version, size and magic in that
// order and refuses the first mismatch with a log line. A refused block of full size stays open, to be read
// and never written.
VmlBlockState VmlSharedMemory_Open(const std::string& name, VmlBlock* block);

// Logs the shut-down lines and lets the object go (the last process removes its name).
void VmlSharedMemory_Close(VmlBlock* block);

// Moves a ring index on by one slot; an index that is out of range in the block still yields a valid slot.
inline int32_t VmlSharedMemory_NextIndex(int32_t index)
{
    return ((index % VML_MSG_RING_SIZE) + VML_MSG_RING_SIZE + 1) % VML_MSG_RING_SIZE;
}
