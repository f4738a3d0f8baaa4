#pragma once
// How the HUD spells the values it shows, for every screen alike (the side panel, the shot-data panel, the
// statistics page, the closest-to-the-pin panels, the top lists, the game modes' messages and lines).
//
// A value the game does not know is kUnknownValue and reads "-" wherever it is shown; an average counts only
// the known values. The rules that decide what is unknown live here too: a club speed the launch monitor
// did not measure, the length of a shot whose ball never landed, the offset of a ball that went back to its
// lie.
//
// Distances have one spelling per unit: metres "12.3 m", yards "12.3 yd", feet "25 ft 1 in." (whole feet and
// inches, rounded down). Which unit applies follows the setting "DistUnit" and the feet flag a game mode sets
// for its short distances (gDistanceInFeet). Whole lengths of the course (a hole, a range target's band)
// read in whole units, "150 yd" (FormatDistance). Each kind of value has its one formatter below, which
// every panel that shows it calls: the way from a ball to the pin (FormatToPin), a shot's lengths
// (FormatShotLength), a height (FormatHeight). Main thread only.

#include "engine/core/Str.h"

#include <cmath>
#include <limits>

struct ShotLaunchData;

// ---- Unknown values ----

inline constexpr float kUnknownValue = std::numeric_limits<float>::quiet_NaN();

inline bool HudValue_IsKnown(float value)
{
    return std::isfinite(value);
}

// The club speed (m/s) when it was measured: launch monitors report 0 or -9999 for none.
float HudValue_ClubSpeed(const ShotLaunchData& launch);
// Ball speed over club speed; unknown without a club speed.
float HudValue_Smash(const ShotLaunchData& launch);
// A length of the shot (carry, total distance, apex height, metres): unknown unless above 0. A ball that
// never landed has no carry, one that went into the water or back to its lie no total.
float HudValue_Length(float metres);
// The launch values as every panel shows them for a shot played with the club (a gClubTable row): a putt's
// launch angle and spins are not a swing's measure and are unknown, whatever the record holds; the club
// speed is unknown where it was not measured. The record itself is left as it is.
ShotLaunchData HudValue_ShownLaunch(const ShotLaunchData& launch, int club);

// "-" for an unknown value, else the value through the format (one float conversion, e.g. "%.1f mph").
Zek::CStr FormatValue(float value, const char* format);

// The mean of the known values added; unknown while none was.
class CHudValueAverage
{
public:
    void Add(float value);
    float Get() const;
    int Count() const { return mCount; }

private:
    double mSum = 0.0;
    int mCount = 0;
};

// ---- Distances ----

enum DistanceUnit
{
    DISTUNIT_METRES = 0,
    DISTUNIT_YARDS = 1,
    DISTUNIT_FEET = 2,
};

// Metres in the display unit: x 1.0936 (yards) unless the setting "DistUnit" is metric.
float ToDisplayDistance(float metres);
float MetresToFeet(float metres);
// The unit of a mode's short distances (how far from the pin, a contest's result and best, the top lists):
// metres with the metric setting; feet while gDistanceInFeet is set; else yards.
DistanceUnit ShortDistanceUnit();
// The unit of a shot's own lengths (carry, total, apex, offline): metres with the metric setting; feet while
// gDistanceInFeet is set and the ball is putted (the putting green's and the putting games' every distance
// is a short one); else yards.
DistanceUnit ShotLengthUnit();
// "m", "yd" or "ft".
const char* DistanceUnitName(DistanceUnit unit);
// The one spelling of a distance in a unit; "-" when unknown. withUnit false leaves "m" and "yd" off (for a
// cell whose title names the unit); feet always name theirs. A distance below zero keeps its sign.
Zek::CStr FormatDistanceIn(float metres, DistanceUnit unit, bool withUnit);
// A short distance in ShortDistanceUnit.
Zek::CStr FormatShortDistance(float metres, bool withUnit = true);
// A length of the shot in ShotLengthUnit.
Zek::CStr FormatShotLength(float metres, bool withUnit = true);
// Whole display units: "%.0f m" when metric; else "%.0f ft" while gDistanceInFeet is set and forceYards is
// false; else "%.0f yd". withUnit false leaves the unit off.
Zek::CStr FormatDistance(float metres, bool withUnit, bool forceYards);

// Nearer than this a ball's way to the pin reads in the short unit (the 50 yards at which the shot panel
// turns from the offset to the pin).
inline constexpr float kNearPinMetres = 45.72f;
// The way from a ball to the pin, or to the target it is played to: the player's panel, the flag's panel, the
// next player's line, the shot panel's cell, a contest's results, its best and its top lists. Within
// kNearPinMetres in the short unit ("12 ft 4 in.", "6.2 yd", "5.3 m"), beyond it in whole units of the
// course ("147 yd", "134 m"), as the hole's length from the tee reads; "-" when unknown. onGreen: the ball
// lies on the green, where the setting "DistUnitJapanese" reads metres (a value kept apart from its ball,
// a best or a top list's entry, passes false).
Zek::CStr FormatToPin(float metres, bool onGreen = false);
// The unit FormatToPin reads the distance in.
DistanceUnit ToPinUnit(float metres, bool onGreen = false);
// A contest's result, its best and its top lists' entries, wherever they show: the way to the pin of a
// closest-to-the-pin shot (FormatToPin), the length of a long drive (FormatShotLength); "-" for none (below
// 0, the contests' -1, or unknown).
Zek::CStr FormatContestResult(float metres, bool longDrive, bool onGreen = false);
// A height (the pin above or below the ball): one decimal of metres or feet, "5.3 m", "17.3 ft"; whole
// centimetres, "30 cm", for a ball on the green with "DistUnitJapanese". Its sign is left to the caller's
// words.
Zek::CStr FormatHeight(float metres, bool onGreen);
// What the spellings above depend on besides the value: the unit settings, the feet flag and putting. A
// panel that keeps a text writes it again when this changes.
int HudValue_UnitKey();
