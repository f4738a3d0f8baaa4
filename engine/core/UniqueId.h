#pragma once
// Random 64-bit identifiers of entities and components; 0 is the null identifier. The text form is
// 16 lower-case hexadecimal digits, most significant byte first.

#include <cstdint>
#include <random>

#include "engine/core/Str.h"

namespace Zek
{

struct UniqueId
{
    uint64_t value;

    constexpr UniqueId() : value(0) {}
    constexpr explicit UniqueId(uint64_t v) : value(v) {}

    // Two draws from gUniqueIdSource: the first gives the high 32 bits, the second the low 32 bits.
    static UniqueId Generate();

    // Writes 16 digits and a terminator into a buffer of at least 17 characters; returns 16.
    int ToHex(char* buffer) const;
    CStrL ToString() const;
    // Reads 16 digits without validating them: only the lower-case form that ToHex writes reads back.
    // A text shorter than 16 characters gives the null identifier and a warning.
    static UniqueId FromHex(const char* text);
    // A new random 128-bit identifier in the common 36-character text form (8-4-4-4-12 lower-case
    // hexadecimal digits): the game's identifier and the names its requests to the game service carry.
    static CStrL NewText128();

    bool IsNull() const { return value == 0; }
    bool operator==(const UniqueId& b) const { return value == b.value; }
    bool operator!=(const UniqueId& b) const { return value != b.value; }

    static const UniqueId Null;
};

}  // namespace Zek

// The platform's non-deterministic source; used only by Zek::UniqueId::Generate.
extern std::random_device gUniqueIdSource;
