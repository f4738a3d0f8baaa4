/*
 * Turns shot values and lengths in metres into the texts of the HUD. A missing value travels as
 * kUnknownValue through the calculations and ends as "-" in the formatters. The unit is chosen
 * anew at each call from gGolfSettings, gDistanceInFeet and gGolfHud, with the metric setting
 * tested first, so both pointers must be set before. Texts kept by a caller go stale when these
 * change, which HudValue_UnitKey lets it detect.
 */
#include "game/golf/play/HudValues.h"

#include "engine/core/Units.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GolfHud.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/ShotBlocks.h"

namespace
{
// The feet the HUD has always shown (kMetresToFeet's 3.28084 would move a few inches' rounding).
constexpr float kFeetPerMetre = 3.2808f;
// A value that rounds to zero reads "0.0", not "-0.0": a dash in front of a zero would be a second spelling
// of it (and beside "-" for an unknown value, a misleading one).
void DropSignOfZero(Zek::CStr& text)
{
    const char* t = text.GetBuffer();
    if (!t || t[0] != '-')
        return;
    // One digit from 1 to 9 proves the value is not zero: "-0.3" keeps its dash, "-0.0 yd" loses
    // it.
    for (const char* c = t + 1; *c; ++c)
        if (*c >= '1' && *c <= '9')
            return;
    // The tail is copied first because t points into the buffer of the text being assigned.
    const Zek::CStr rest(t + 1);
    text = rest;
}
}  // namespace

float HudValue_ClubSpeed(const ShotLaunchData& launch)
{
    // Zero and negative speeds count as not measured, which also keeps the divisor in
    // HudValue_Smash above zero.
    return launch.clubSpeed > 0.0f && HudValue_IsKnown(launch.clubSpeed) ? launch.clubSpeed : kUnknownValue;
}

float HudValue_Smash(const ShotLaunchData& launch)
{
    const float club = HudValue_ClubSpeed(launch);
    return HudValue_IsKnown(club) ? launch.ballSpeed / club : kUnknownValue;
}

float HudValue_Length(float metres)
{
    return metres > 0.0f && HudValue_IsKnown(metres) ? metres : kUnknownValue;
}

ShotLaunchData HudValue_ShownLaunch(const ShotLaunchData& launch, int club)
{
    // Works on a copy, so the launch passed in keeps its measured values; for the putter the
    // launch angle and both spins then format as "-".
    ShotLaunchData shown = launch;
    shown.clubSpeed = HudValue_ClubSpeed(launch);
    if (club == kClubPutter)
        shown.launchAngle = shown.backSpin = shown.sideSpin = kUnknownValue;
    return shown;
}

Zek::CStr FormatValue(float value, const char* format)
{
    Zek::CStr text;
    if (!HudValue_IsKnown(value))
        text = "-";
    else
    {
        // The format must take exactly one double. With "%.1f", -0.04 prints as "-0.0" and leaves
        // as "0.0".
        text.Format(format, static_cast<double>(value));
        DropSignOfZero(text);
    }
    return text;
}

void CHudValueAverage::Add(float value)
{
    // Unknown values touch neither sum nor count: 10, unknown and 20 average to 15.
    if (!HudValue_IsKnown(value))
        return;
    mSum += value;
    ++mCount;
}

float CHudValueAverage::Get() const
{
    // With nothing added the average is itself unknown, which avoids dividing by zero.
    return mCount > 0 ? static_cast<float>(mSum / mCount) : kUnknownValue;
}

float ToDisplayDistance(float metres)
{
    return gGolfSettings->Metric() ? metres : metres * kMetresToYards;
}

float MetresToFeet(float metres)
{
    return metres * kFeetPerMetre;
}

DistanceUnit ShortDistanceUnit()
{
    if (gGolfSettings->Metric())
        return DISTUNIT_METRES;
    return gDistanceInFeet ? DISTUNIT_FEET : DISTUNIT_YARDS;
}

DistanceUnit ShotLengthUnit()
{
    if (gGolfSettings->Metric())
        return DISTUNIT_METRES;
    // Stricter than ShortDistanceUnit: feet also need the HUD to be putting, so other shots stay
    // in yards with the feet setting on.
    return gDistanceInFeet && gGolfHud->mPutting ? DISTUNIT_FEET : DISTUNIT_YARDS;
}

const char* DistanceUnitName(DistanceUnit unit)
{
    switch (unit)
    {
    case DISTUNIT_METRES:
        return "m";
    case DISTUNIT_FEET:
        return "ft";
    default:
        return "yd";
    }
}

Zek::CStr FormatDistanceIn(float metres, DistanceUnit unit, bool withUnit)
{
    Zek::CStr text;
    if (!HudValue_IsKnown(metres))
    {
        text = "-";
        return text;
    }
    if (unit != DISTUNIT_FEET)
    {
        const float value = unit == DISTUNIT_METRES ? metres : metres * kMetresToYards;
        if (withUnit)
            text.Format("%.1f %s", static_cast<double>(value), DistanceUnitName(unit));
        else
            text.Format("%.1f", static_cast<double>(value));
        DropSignOfZero(text);
        return text;
    }
    // Whole feet and whole inches, both rounded down. A distance below zero keeps its sign in front of the
    // feet (rounding the negative value down would give "-4 ft 8 in." for -1 m).
    const float feet = MetresToFeet(std::fabs(metres));
    // 1 m is 3.2808 ft: 3 whole feet, and 0.2808 * 12 = 3.37 gives 3 inches, "3 ft 3 in.". Feet
    // keep their unit names even when withUnit is false, since the two numbers need them.
    const float wholeFeet = std::floor(feet);
    const int inches = static_cast<int>(std::floor((feet - wholeFeet) * 12.0f));
    // The sign is dropped when both parts are zero: -0.02 m is under one inch and reads "0 ft 0
    // in.".
    const char* sign = metres < 0.0f && (wholeFeet > 0.0f || inches > 0) ? "-" : "";
    text.Format("%s%.0f ft %d in.", sign, static_cast<double>(wholeFeet), inches);
    return text;
}

Zek::CStr FormatShortDistance(float metres, bool withUnit)
{
    return FormatDistanceIn(metres, ShortDistanceUnit(), withUnit);
}

Zek::CStr FormatShotLength(float metres, bool withUnit)
{
    return FormatDistanceIn(metres, ShotLengthUnit(), withUnit);
}

// Rounds to the nearest whole unit, so 100 m in feet reads "328 ft". forceYards overrides the feet
// setting only; with metric on the text stays in metres.
Zek::CStr FormatDistance(float metres, bool withUnit, bool forceYards)
{
    Zek::CStr text;
    if (!HudValue_IsKnown(metres))
        text = "-";
    else if (gGolfSettings->Metric())
        text.Format(withUnit ? "%.0f m" : "%.0f", static_cast<double>(metres));
    else if (gDistanceInFeet && !forceYards)
        text.Format(withUnit ? "%.0f ft" : "%.0f", static_cast<double>(MetresToFeet(metres)));
    else
        text.Format(withUnit ? "%.0f yd" : "%.0f", static_cast<double>(metres * kMetresToYards));
    return text;
}

DistanceUnit ToPinUnit(float metres, bool onGreen)
{
    if (gGolfSettings->Metric() || (onGreen && gGolfSettings->MetresOnGreen()))
        return DISTUNIT_METRES;
    // The limit itself counts as far, so exactly kNearPinMetres is already in yards.
    return metres >= kNearPinMetres ? DISTUNIT_YARDS : ShortDistanceUnit();
}

Zek::CStr FormatToPin(float metres, bool onGreen)
{
    const DistanceUnit unit = ToPinUnit(metres, onGreen);
    // Far from the pin the whole units of the hole's length from the tee; feet are for near it only.
    if (HudValue_IsKnown(metres) && metres >= kNearPinMetres)
    {
        Zek::CStr text;
        text.Format(unit == DISTUNIT_METRES ? "%.0f m" : "%.0f yd",
                    static_cast<double>(unit == DISTUNIT_METRES ? metres : metres * kMetresToYards));
        return text;
    }
    return FormatDistanceIn(metres, unit, true);
}

Zek::CStr FormatContestResult(float metres, bool longDrive, bool onGreen)
{
    // A negative result stands for none and reads "-", while zero remains a valid distance.
    const float known = metres >= 0.0f ? metres : kUnknownValue;
    return longDrive ? FormatShotLength(known) : FormatToPin(known, onGreen);
}

Zek::CStr FormatHeight(float metres, bool onGreen)
{
    Zek::CStr text;
    if (!HudValue_IsKnown(metres))
    {
        text = "-";
        return text;
    }
    // Centimetres appear only when metres on the green are combined with non-metric units
    // elsewhere: 0.25 m reads "25 cm" there, but fully metric settings keep metres with one
    // decimal.
    if (onGreen && gGolfSettings->MetresOnGreen() && !gGolfSettings->Metric())
        text.Format("%.0f cm", static_cast<double>(metres * 100.0f));
    else if (gGolfSettings->Metric())
        text.Format("%.1f m", static_cast<double>(metres));
    else
        text.Format("%.1f ft", static_cast<double>(MetresToFeet(metres)));
    DropSignOfZero(text);
    return text;
}

int HudValue_UnitKey()
{
    // One bit for each setting the unit choice reads: feet while putting, without metric, gives 4
    // + 8 = 12. A further setting that affects the texts needs its own bit, or a change of it
    // would leave the key equal.
    return (gGolfSettings->Metric() ? 1 : 0) | (gGolfSettings->MetresOnGreen() ? 2 : 0) | (gDistanceInFeet ? 4 : 0) |
           (gGolfHud->mPutting ? 8 : 0);
}
