/*
 * Gives a shot record its starting values, names its face contact codes and checks its numbers
 * against the limits in the header. The check runs down a table of name, value and range and stops
 * at the first entry that fails, so the table's order decides which fault is reported.
 */
#include "game/shotinput/ShotData.h"

#include <cmath>
#include <cstring>

CShotData::CShotData() : Zek::TSpline_CatmullRom<Zek::Vector3>(Mode_Extrapolate, 8)
{
    // The two blocks have no default values of their own, so they are zeroed here before the
    // factors are set. A factor left at 0 would cancel the ball speed or the side spin it
    // multiplies.
    std::memset(&launch, 0, sizeof(launch));
    std::memset(&club, 0, sizeof(club));
    launch.speedFactor = 1.0f;
    launch.sideSpinFactor = 1.0f;
}

const char* ShotData_GetFaceContactLabel(int code)
{
    static const char* const kLabels[kFaceContactMax - kFaceContactMin + 1] = {
        "Whif (missed club face)", "Extreme Heel Hit", "Heel Hit",        "Slight Heel Hit",         "Center Hit",
        "Slight Toe Hit",          "Toe Hit",          "Extreme Toe Hit", "Whif (missed club face)",
    };
    if (code < kFaceContactMin || code > kFaceContactMax)
        return "";
    // The lowest code maps to index 0: code -1 gives -1 - (-4) = 3, "Slight Heel Hit".
    return kLabels[code - kFaceContactMin];
}

namespace
{
// One value of the record and the range it must lie in.
struct ShotValueCheck
{
    const char* name;
    float value;
    float min;
    float max;
};
}  // namespace

const char* ShotData_FindImplausibleValue(const CShotData& record, float* value)
{
    const ShotLaunchData& l = record.launch;
    const ShotClubData& c = record.club;
    // An infinite bound switches the range test off for that side. The finiteness test below still
    // applies to such a value.
    const float any = INFINITY;
    const ShotValueCheck checks[] = {
        {"ball speed", l.ballSpeed, 0.0f, kShotMaxBallSpeed},
        {"speed factor", l.speedFactor, 0.0f, kShotMaxFactor},
        {"club speed", l.clubSpeed, -any, kShotMaxClubSpeed},
        {"launch angle", l.launchAngle, -kShotMaxLaunchAngle, kShotMaxLaunchAngle},
        {"azimuth", l.azimuth, -kShotMaxAzimuth, kShotMaxAzimuth},
        {"back spin", l.backSpin, -kShotMaxSpin, kShotMaxSpin},
        {"side spin", l.sideSpin, -kShotMaxSpin, kShotMaxSpin},
        {"side-spin factor", l.sideSpinFactor, 0.0f, kShotMaxFactor},
        {"club path", c.clubPath, -any, any},
        {"face angle", c.faceAngle, -any, any},
        {"face offset", c.faceOffset, -any, any},
        {"attack angle", c.attackAngle, -any, any},
        {"face contact", static_cast<float>(c.faceContact), static_cast<float>(kFaceContactMin),
         static_cast<float>(kFaceContactMax)},
    };
    for (const ShotValueCheck& check : checks)
    {
        // NaN compares false with both bounds and would pass the range tests, so it needs the
        // isfinite test.
        if (!std::isfinite(check.value) || check.value < check.min || check.value > check.max)
        {
            if (value)
                *value = check.value;
            return check.name;
        }
    }
    return nullptr;
}
