/*
 * Makes random identifiers and converts them to and from hexadecimal text. Each 64-bit value is
 * joined from two 32-bit draws on one global source. Writer and reader both work from the most
 * significant byte down, so written text reads back as the same value.
 */
#include "engine/core/UniqueId.h"

#include "engine/core/Log.h"

std::random_device gUniqueIdSource;

namespace Zek
{

const UniqueId UniqueId::Null;

UniqueId UniqueId::Generate()
{
    // Held in 64 bits because the shift by 32 below would be undefined on a 32-bit value.
    const uint64_t high = static_cast<uint32_t>(gUniqueIdSource());
    const uint64_t low = static_cast<uint32_t>(gUniqueIdSource());
    return UniqueId((high << 32) | low);
}

int UniqueId::ToHex(char* buffer) const
{
    for (int i = 0; i < 8; ++i)
    {
        const unsigned byte = static_cast<unsigned>(value >> (56 - 8 * i)) & 0xffu;
        const unsigned nibbles[2] = {byte >> 4, byte & 0xfu};
        for (int k = 0; k < 2; ++k)
        {
            const unsigned v = nibbles[k];
            buffer[i * 2 + k] = static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10);
        }
    }
    buffer[16] = '\0';
    return 16;
}

CStrL UniqueId::ToString() const
{
    char buffer[17];
    ToHex(buffer);
    return CStrL(buffer);
}

CStrL UniqueId::NewText128()
{
    char digits[33];
    Generate().ToHex(digits);
    // Overwrites the first half's terminator at index 16 and puts its own at index 32.
    Generate().ToHex(digits + 16);
    CStrL text;
    for (int i = 0; i < 32; ++i)
    {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text.AppendChar('-');
        text.AppendChar(digits[i]);
    }
    return text;
}

UniqueId UniqueId::FromHex(const char* text)
{
    // A short text would be read past its end; it gives the null identifier instead.
    for (int i = 0; i < 16; ++i)
    {
        if (text == nullptr || text[i] == '\0')
        {
            gLog.Warning("Identifier '%s' is shorter than 16 hexadecimal digits", text ? text : "");
            return UniqueId();
        }
    }
    // 58 is the character code just after '9'; from there on, 'a' gives 10 and 'f' gives 15, so
    // "3f" becomes 63.
    auto digit = [](char c) -> int { return c < 58 ? c - '0' : c - 'a' + 10; };
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
    {
        const int byte = (digit(text[i * 2]) * 16 | digit(text[i * 2 + 1])) & 0xff;
        v = (v << 8) | static_cast<uint64_t>(byte);
    }
    return UniqueId(v);
}

}  // namespace Zek
