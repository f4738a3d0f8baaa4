#include "game/shotinput/ShotData.h"

#include <cstring>

CShotData::CShotData() : Zek::TSpline_CatmullRom<Zek::Vector3>(Mode_Extrapolate, 8)
{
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
    return kLabels[code - kFaceContactMin];
}
