#include "engine/core/MathUtil.h"

#include <bit>

namespace Zek
{

uint32_t gRandomSeed = 11;

namespace
{

// 0x3f800000 is the bit pattern of 1.0, 0x40000000 that of 2.0; the mantissa holds the seed's top bits.
float FloatFromSeed(uint32_t seed, uint32_t exponentBits)
{
    return std::bit_cast<float>(exponentBits | (seed >> 9));
}

}  // namespace

float RandomNext(uint32_t& seed)
{
    seed = seed * 16807u + 1u;
    return FloatFromSeed(seed, 0x3f800000u) - 1.0f;
}

float RandomNextSigned(uint32_t& seed)
{
    seed = seed * 16807u + 1u;
    return FloatFromSeed(seed, 0x40000000u) - 3.0f;
}

float Random()
{
    return RandomNext(gRandomSeed);
}

float RandomSigned()
{
    return RandomNextSigned(gRandomSeed);
}

}  // namespace Zek
