#pragma once
// The two blocks of a shot record that launch-monitor plug-ins deliver byte for byte.
// Little-endian, packed, IEEE 754 single-precision floats; the layouts never change,
// because plug-ins built apart from the game fill them.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Launch of the ball, 36 bytes.
struct ShotLaunchData
{
    float ballSpeed;             // metres per second
    float speedFactor;           // the launch multiplies the ball speed by it; 1.0 by default
    float clubSpeed;             // metres per second; 0 or less means not measured
    float launchAngle;           // degrees above the ground
    float azimuth;               // horizontal launch direction, degrees
    float backSpin;              // revolutions per minute
    float sideSpin;              // revolutions per minute
    float sideSpinFactor;        // the launch multiplies the side spin by it; 1.0 by default
    uint8_t ballSpeedEstimated;  // 1 when estimated, not measured
    uint8_t launchAngleEstimated;
    uint8_t azimuthEstimated;
    uint8_t spinEstimated;  // back and side spin
};

static_assert(sizeof(ShotLaunchData) == 36);
static_assert(std::is_trivially_copyable_v<ShotLaunchData> && std::is_standard_layout_v<ShotLaunchData>);
static_assert(offsetof(ShotLaunchData, ballSpeed) == 0);
static_assert(offsetof(ShotLaunchData, speedFactor) == 4);
static_assert(offsetof(ShotLaunchData, clubSpeed) == 8);
static_assert(offsetof(ShotLaunchData, launchAngle) == 12);
static_assert(offsetof(ShotLaunchData, azimuth) == 16);
static_assert(offsetof(ShotLaunchData, backSpin) == 20);
static_assert(offsetof(ShotLaunchData, sideSpin) == 24);
static_assert(offsetof(ShotLaunchData, sideSpinFactor) == 28);
static_assert(offsetof(ShotLaunchData, ballSpeedEstimated) == 32);
static_assert(offsetof(ShotLaunchData, launchAngleEstimated) == 33);
static_assert(offsetof(ShotLaunchData, azimuthEstimated) == 34);
static_assert(offsetof(ShotLaunchData, spinEstimated) == 35);

// Club delivery, 40 bytes. Devices report an unmeasured value as -9999.0 and set its missing byte.
struct ShotClubData
{
    float reserved0;
    float clubPath;   // degrees
    float faceAngle;  // degrees
    float reserved12;
    float reserved16;
    int32_t faceContact;  // -4..4, heel to toe, 0 centre
    float faceOffset;     // metres, positive toward the toe
    float attackAngle;    // degrees, negative when descending
    uint8_t clubSpeedMissing;
    uint8_t faceAngleMissing;
    uint8_t clubPathMissing;
    uint8_t attackAngleMissing;
    uint8_t faceOffsetMissing;
    uint8_t reserved37[3];
};

static_assert(sizeof(ShotClubData) == 40);
static_assert(std::is_trivially_copyable_v<ShotClubData> && std::is_standard_layout_v<ShotClubData>);
static_assert(offsetof(ShotClubData, reserved0) == 0);
static_assert(offsetof(ShotClubData, clubPath) == 4);
static_assert(offsetof(ShotClubData, faceAngle) == 8);
static_assert(offsetof(ShotClubData, reserved12) == 12);
static_assert(offsetof(ShotClubData, reserved16) == 16);
static_assert(offsetof(ShotClubData, faceContact) == 20);
static_assert(offsetof(ShotClubData, faceOffset) == 24);
static_assert(offsetof(ShotClubData, attackAngle) == 28);
static_assert(offsetof(ShotClubData, clubSpeedMissing) == 32);
static_assert(offsetof(ShotClubData, faceAngleMissing) == 33);
static_assert(offsetof(ShotClubData, clubPathMissing) == 34);
static_assert(offsetof(ShotClubData, attackAngleMissing) == 35);
static_assert(offsetof(ShotClubData, faceOffsetMissing) == 36);
static_assert(offsetof(ShotClubData, reserved37) == 37);
