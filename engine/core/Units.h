#pragma once
// Conversions between the units devices and players use and the ones the game keeps: metres, metres per
// second, revolutions per minute. Header only, so the libraries that must not link the engine (plug-ins,
// connectors) take their factors from here too.
//
// The factors are the ones stored files, devices and displays have always used (1.0936 yards to the
// metre, 0.277778 for km/h), not the exact ones: changing them would change the numbers players see.

// Speeds.
constexpr float kMphToMetresPerSecond = 0.44704f;
constexpr float kMetresPerSecondToMph = 2.236934f;
constexpr float kKmhToMetresPerSecond = 0.277778f;
constexpr float kMetresPerSecondToKmh = 3.6f;

// Distances.
constexpr float kMetresToYards = 1.0936f;
constexpr float kYardsToMetres = 0.9144f;
constexpr float kMetresToFeet = 3.28084f;
constexpr float kFeetToMetres = 0.3048f;

// Spin.
constexpr float kRevolutionsPerSecondToRpm = 60.0f;
constexpr float kRpmToRadiansPerSecond = 2.0f * 3.1415927f / 60.0f;
constexpr float kRadiansPerSecondToRpm = 60.0f / (2.0f * 3.1415927f);
