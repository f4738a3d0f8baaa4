#pragma once
// Scalar helpers and the engine's pseudo-random generator.
//
// Angles handed to the transform and projection builders are degrees and are converted with kPi
// below (never with a more precise pi), so that every builder gives the same bits everywhere.

#include <cmath>
#include <cstdint>

namespace Zek
{

constexpr float kPi = 3.1415927f;

// Tags for the constructors that build something other than "components unset".
enum IdentityTag
{
    kIdentity
};
enum EmptyTag
{
    kEmpty
};

inline float Min(float a, float b)
{
    return a < b ? a : b;
}
inline float Max(float a, float b)
{
    return a > b ? a : b;
}
inline int Max(int a, int b)
{
    return b < a ? a : b;
}

inline int Abs(int x)
{
    return x < 0 ? -x : x;
}
// The float form goes through double precision.
inline float Abs(float x)
{
    return static_cast<float>(std::fabs(static_cast<double>(x)));
}
inline double Abs(double x)
{
    return std::fabs(x);
}
inline float Fabs(float x)
{
    return std::fabs(x);
}

// -1 for x < 0, 1 for x > 0, else 0 (NaN included).
inline float Sign(float x)
{
    if (x < 0.0f)
        return -1.0f;
    if (x > 0.0f)
        return 1.0f;
    return 0.0f;
}

inline float Sqrt(float x)
{
    return std::sqrt(x);
}
inline float Cos(float x)
{
    return std::cos(x);
}
inline float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}
inline float Saturate(float x)
{
    if (x < 0.0f)
        return 0.0f;
    if (x > 1.0f)
        return 1.0f;
    return x;
}

// Linear congruential generator: seed = seed * 16807 + 1 (mod 2^32) per call. The result takes the
// seed's top 23 bits as the mantissa of a float, so the steps are exact powers of two.
extern uint32_t gRandomSeed;  // starts at 11, never reseeded

float Random();                          // [0, 1) from gRandomSeed
float RandomSigned();                    // [-1, 1) from gRandomSeed
float RandomNext(uint32_t& seed);        // [0, 1) from the caller's own seed
float RandomNextSigned(uint32_t& seed);  // [-1, 1) from the caller's own seed

}  // namespace Zek
