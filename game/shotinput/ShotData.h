#pragma once
// One shot as a launch monitor measured it.
//
// The record is the optional measured trajectory (the spline it derives from) followed by the shot's
// numbers. The launch and club blocks keep the byte layout that interface plug-ins fill by copying
// (ShotBlocks.h), and the whole record keeps its size and field offsets, checked below.

#include "engine/core/Spline.h"
#include "engine/core/Vector.h"
#include "game/shotinput/ShotBlocks.h"

#include <cstddef>
#include <cstdint>

class CGolfBall;

// Devices report a value they did not measure as this; the matching missing byte is set as well.
constexpr float kShotValueNotMeasured = -9999.0f;

// Face contact codes run from -4 (missed, heel side) through 0 (centre) to 4 (missed, toe side).
constexpr int kFaceContactMin = -4;
constexpr int kFaceContactMax = 4;

class CShotData : public Zek::TSpline_CatmullRom<Zek::Vector3>
{
public:
    // An empty trajectory (extrapolating, room for 8 keys), every field 0 and the ball null, except the
    // speed and side-spin factors, which are 1.0.
    CShotData();
    // Copies the trajectory keys and every field, the ball reference included.
    CShotData(const CShotData& other) = default;
    CShotData& operator=(const CShotData& other) = default;
    ~CShotData() override = default;

    int32_t sequenceNumber = 0;  // of the test-mode provider; 0 otherwise
    int32_t shotId = 0;          // the providers number their shots from 0; the golf logic's shot number
    uint8_t valid = 0;           // 1 when the record carries a shot that may be launched
    uint8_t clubDataOnly = 0;    // 1 when the record only completes the club data of the shot in flight
    ShotLaunchData launch;
    ShotClubData club;
    CGolfBall* ball = nullptr;  // set by the player's ball when it takes the record; providers never write it
};

// What a golf shot can be. A record with a launch value outside these limits, a value that is not a finite
// number, or a face contact code outside its range comes from a faulty or hostile device and never reaches
// the shot queue. Club values only have to be numbers: devices put -9999.0 and sums with it there, and
// none of them moves the ball.
constexpr float kShotMaxBallSpeed = 150.0f;   // m/s; the fastest drives reach about 95
constexpr float kShotMaxClubSpeed = 150.0f;   // m/s; 0 or less means not measured
constexpr float kShotMaxLaunchAngle = 90.0f;  // degrees up or down
constexpr float kShotMaxAzimuth = 180.0f;     // degrees either way
constexpr float kShotMaxSpin = 30000.0f;      // rpm, back and side spin either way
constexpr float kShotMaxFactor = 10.0f;       // speed and side-spin factors, from 0

// Null when the record may be queued; otherwise the name of the first value that may not, with the
// value in *value.
const char* ShotData_FindImplausibleValue(const CShotData& record, float* value);

// The label that the HUD shows for a face contact code; an empty text for a code outside -4..4, so a
// wrong code from a device never reads past the label table.
const char* ShotData_GetFaceContactLabel(int code);

// The layout is part of the record's contract (the blocks are delivered byte for byte, and the size is
// checked where records are handed around). offsetof on a class with a base is conditionally supported;
// g++ gives the right answer and only warns, so the warning is silenced for these checks.
static_assert(sizeof(CShotData) == 152);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CShotData, sequenceNumber) == 56);
static_assert(offsetof(CShotData, shotId) == 60);
static_assert(offsetof(CShotData, valid) == 64);
static_assert(offsetof(CShotData, clubDataOnly) == 65);
static_assert(offsetof(CShotData, launch) == 68);
static_assert(offsetof(CShotData, club) == 104);
static_assert(offsetof(CShotData, ball) == 144);
#pragma GCC diagnostic pop
