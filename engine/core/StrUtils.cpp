/*
 * Helpers over plain C text: hashing, bounded formatting, float text and file paths. Floats can be
 * written as an exact bit pattern followed by a readable decimal copy; FormatFloats emits such
 * pairs and ParseFloats reads the pattern and drops the copy, so the two must change together. The
 * path functions work on bytes without touching the disk and build their results in CStrL. The
 * functions keep no state between calls; those that return a pointer into their argument depend on
 * that text staying alive.
 */
#include "engine/core/StrUtils.h"

#include "engine/core/Vector.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Zek
{

namespace
{

// Upper case matters: IsHexDigit refuses a-f, so lower-case digits written here would read back as
// 0.
const char HEX_DIGITS[] = "0123456789ABCDEF";

uint32_t FloatBits(float x)
{
    uint32_t bits;
    memcpy(&bits, &x, sizeof(bits));
    return bits;
}

}  // namespace

// The cast through signed char fixes the result whether the platform's char is signed or not; a
// byte of 0x80 or more flips the upper 24 bits too. With seed 0, "a" gives 5381 * 33 = 177573, XOR
// 97 = 177604.
uint32_t HashString(const char* name, uint32_t seed)
{
    uint32_t h = seed + 5381u;
    if (!name)
        return h;
    for (const char* p = name; *p; ++p)
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

// Unlike the C function, returns the length actually stored, so callers may index the buffer with
// it: ten characters into a size of 8 give 7. A null buffer measures the full length instead. The
// argument list is used up by the call.
int Vsnprintf(char* buffer, size_t size, const char* format, va_list args)
{
    if (!buffer)
        return vsnprintf(nullptr, 0, format, args);
    if (size == 0)
        return 0;
    int n = vsnprintf(buffer, size, format, args);
    if (n < 0 || static_cast<size_t>(n) >= size)
        n = static_cast<int>(size - 1);
    buffer[n] = 0;
    return n;
}

int Snprintf(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = Vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// Writes the lowest byte first and adds no terminator; the caller needs room for up to 10
// characters. 1.0f has the bits 3F800000 and becomes 0000803F, after 0x in modes 1 and 2.
int FloatToHex(float x, char* out, int mode)
{
    if (mode == 0)
        return 0;
    int n = 0;
    if (mode == 1 || mode == 2)
    {
        out[n++] = '0';
        out[n++] = 'x';
        if (mode == 2 && x == 0.0f)
        {
            out[n++] = '0';
            return n;
        }
    }
    const uint32_t bits = FloatBits(x);
    for (int byte = 0; byte < 4; ++byte)
    {
        const uint32_t b = (bits >> (byte * 8)) & 0xFFu;
        out[n++] = HEX_DIGITS[b >> 4];
        out[n++] = HEX_DIGITS[b & 0xFu];
    }
    return n;
}

float HexToFloat(const char* text)
{
    if (!text)
        return 0.0f;
    // Accepts the short zero that FloatToHex writes in mode 2, a single 0 with no second digit.
    if (text[0] == '0' && !IsHexDigit(text[1]))
        return 0.0f;
    uint32_t bits = 0;
    for (int byte = 0; byte < 4; ++byte)
    {
        const char hi = text[byte * 2];
        // Testing the digits one at a time stops at the terminator, so a short text is not read
        // past its end.
        if (!IsHexDigit(hi))
            return 0.0f;
        const char lo = text[byte * 2 + 1];
        if (!IsHexDigit(lo))
            return 0.0f;
        const uint32_t value = static_cast<uint32_t>(HexDigitValue(hi) * 16 + HexDigitValue(lo));
        bits |= value << (byte * 8);
    }
    float x;
    memcpy(&x, &bits, sizeof(x));
    return x;
}

float ParseFloat(const char* text, bool* wasExact)
{
    if (!text)
        text = "";
    // Tested before atof, which would take the digits as a hexadecimal number: 0x0000803F would
    // give 32831 rather than 1.0.
    const bool exact = text[0] == '0' && text[1] == 'x';
    if (wasExact)
        *wasExact = exact;
    if (exact)
        return HexToFloat(text + 2);
    return static_cast<float>(atof(text));
}

// Returns the number of bytes written, without a terminator, or 0 with nothing written from
// 0x110000 up. 0x20AC takes the three-byte branch and gives E2 82 AC.
int EncodeUtf8(uint32_t code, char* out)
{
    if (code < 0x80)
    {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    if (code < 0x110000)
    {
        out[0] = static_cast<char>(0xF0 | (code >> 18));
        out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (code & 0x3F));
        return 4;
    }
    return 0;
}

// A character that is no digit also gives 0, so HexToFloat checks IsHexDigit first.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace Zek

using Zek::CStr;
using Zek::CStrL;

// The list must end with a null pointer. The first match wins, ignoring ASCII case; def comes back
// when nothing matches.
int FindNameInList(const char* text, const char* const* names, int def)
{
    if (!text || !names)
        return def;
    const CStr key(text);
    for (int i = 0; names[i]; ++i)
    {
        if (key.CompareNoCase(names[i]) == 0)
            return i;
    }
    return def;
}

const char* SkipPrefix(const char* text, const char* prefix)
{
    const size_t n = strlen(prefix);
    return strncmp(text, prefix, n) == 0 ? text + n : text;
}

// Discards its arguments, though callers still evaluate them.
void DebugPrintf(const char*, ...) {}

// Without a dot the result points at the text's own terminator, so it can be read as an empty
// string.
const char* GetExtensionPart(const char* text)
{
    if (!text)
        return "";
    const char* dot = strrchr(text, '.');
    return dot ? dot + 1 : text + strlen(text);
}

// Null comes back as null here, while GetExtensionPart turns it into an empty text. A path ending
// in a separator gives an empty name.
const char* GetFileNamePart(const char* text)
{
    if (!text)
        return nullptr;
    const char* name = text;
    for (const char* p = text; *p; ++p)
    {
        if (IsPathSeparator(*p))
            name = p + 1;
    }
    return name;
}

CStr GetExtensionLower(const char* text)
{
    CStr extension(GetExtensionPart(text));
    extension.ToLower();
    return extension;
}

CStrL StripExtension(const char* text)
{
    CStrL result(text);
    result.StripExtension();
    return result;
}

CStrL ReplaceExtension(const char* text, const char* extension)
{
    CStrL result(text);
    result.SetExtension(extension);
    return result;
}

CStrL GetDirectory(const char* text)
{
    CStrL result(text);
    result.StripFileName(true, nullptr);
    return result;
}

// GetDirectory keeps the final separator, so the name can follow directly; a path without one
// gives the name alone.
CStrL GetSiblingPath(const char* path, const char* name)
{
    CStrL result = GetDirectory(path);
    result.Append(name);
    return result;
}

CStrL ResolveRelativePath(const char* base, const char* path)
{
    if (!path)
        path = "";
    int ups = 0;
    while (path[0] == '.' && path[1] == '.' && path[2] == '/')
    {
        path += 3;
        ++ups;
    }
    CStrL result(base);
    // Zero folders to strip empties the text, so a path with no leading "../" comes back without
    // the base. For content/guis/ and ../a.xml one folder goes, the separator is put back, and the
    // result is content/a.xml.
    result.StripFolders(ups);
    if (!result.IsEmpty() && !IsPathSeparator(result[result.Length() - 1]))
        result.AppendChar('/');
    result.Append(path);
    return result;
}

// Bytes are compared exactly, so differing case or slash style ends the common part. From
// content/guis/menu to content/tex/a.tga the common part is content/, two folders remain below it,
// and the result is ../../tex/a.tga.
CStrL MakeRelativePath(const char* base, const char* path)
{
    CStrL result;
    if (!path || !*path)
        return result;
    if (!base)
        base = "";

    int i = 0;
    int lastSeparator = -1;
    while (base[i] != 0 && base[i] == path[i])
    {
        if (IsPathSeparator(base[i]))
            lastSeparator = i;
        ++i;
    }
    if (base[i] == 0)
    {
        if (IsPathSeparator(path[i]))
        {
            result.Assign(path + i + 1);
            return result;
        }
        // True when the base is empty or ends with a separator. Otherwise the match stopped inside
        // a name, as with content/guis and content/guisx/a, which must become ../guisx/a.
        if (i == lastSeparator + 1)
        {
            result.Assign(path + i);
            return result;
        }
    }

    // One "../" for every folder of the base below the common part.
    int parts = 1;
    for (int j = lastSeparator + 1; base[j] != 0; ++j)
    {
        // A trailing separator opens no further folder. Skipping the next character makes a
        // doubled separator count once, and it cannot be the terminator because that was just
        // tested.
        if (IsPathSeparator(base[j]) && base[j + 1] != 0)
        {
            ++parts;
            ++j;
        }
    }
    for (int k = 0; k < parts; ++k)
        result.Append("../");
    result.Append(path + lastSeparator + 1);
    return result;
}

// Equals HashString with seed 0 for text that lower-casing leaves unchanged; the two loops must
// stay in step for that to hold.
uint32_t StrHashNoCase(const char* text)
{
    uint32_t h = 5381u;
    if (!text)
        return h;
    for (const char* p = text; *p; ++p)
    {
        const signed char c = static_cast<signed char>(Zek::ToLowerAscii(*p));
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(c));
    }
    return h;
}

int FormatFloatTrimmed(char* buffer, size_t size, float x, int precision)
{
    int n = Zek::Snprintf(buffer, size, "%.*f", precision, static_cast<double>(x));
    // Only a text with its decimal point may lose zeros (a cut-off text of a huge value has none).
    if (precision > 0 && n > 0 && memchr(buffer, '.', n))
    {
        // Stopping at one character keeps the text from becoming empty. 1.500000 becomes 1.5, and
        // 2.000000 loses its zeros and then its point.
        while (n > 1 && buffer[n - 1] == '0')
            --n;
        if (n > 1 && buffer[n - 1] == '.')
            --n;
        buffer[n] = 0;
    }
    return n;
}

int FormatFloats(char* buffer, size_t size, const float* values, int count, int mode, int precision)
{
    if (size == 0)
        return 0;
    // Each value goes through a local piece so that a full buffer cuts the text instead of overrunning.
    size_t length = 0;
    buffer[0] = 0;
    for (int i = 0; i < count; ++i)
    {
        // The space, the ten hex characters and the second space take at most 12 bytes, leaving 84
        // for the decimal text.
        char piece[96];
        int n = 0;
        if (i > 0)
            piece[n++] = ' ';
        if (mode == 0)
        {
            n += FormatFloatTrimmed(piece + n, sizeof(piece) - n, values[i], precision);
        }
        else
        {
            // In mode 1 the value 1.0 becomes "0x0000803F 1"; in mode 2 zero becomes "0x0 0". Even
            // zero needs its copy, because ParseFloats skips one token after an exact value.
            n += Zek::FloatToHex(values[i], piece + n, mode);
            piece[n++] = ' ';
            if (mode == 2 && values[i] == 0.0f)
                piece[n++] = '0';
            else
                n += FormatFloatTrimmed(piece + n, sizeof(piece) - n, values[i], precision);
        }
        // One byte stays reserved for the terminator. The first piece that does not fit is cut and
        // ends the list.
        const size_t room = size - 1 - length;
        const size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
        memcpy(buffer + length, piece, take);
        length += take;
        if (take < static_cast<size_t>(n))
            break;
    }
    buffer[length] = 0;
    return static_cast<int>(length);
}

namespace
{

bool IsListSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Returns how many values were stored; slots beyond that keep their contents, which lets callers
// preset defaults. The stride is in bytes, so values can land in one field of successive
// structures.
int ParseFloats(const char* text, float* out, int strideBytes, int maxCount)
{
    if (!text || !out)
        return 0;
    if (strideBytes < 4)
        strideBytes = 4;
    const int TOKEN_MAX = 31;
    char* o = reinterpret_cast<char*>(out);
    int count = 0;
    bool previousExact = false;
    const char* p = text;
    while (*p && count < maxCount)
    {
        while (IsListSeparator(*p))
            ++p;
        char token[TOKEN_MAX + 1];
        int n = 0;
        while (*p && !IsListSeparator(*p) && n < TOKEN_MAX)
            token[n++] = *p++;
        token[n] = 0;
        if (n == 0)
            break;
        if (previousExact)
        {
            // The decimal copy that follows every exact value, skipped whole: the decimal text of a
            // large value is longer than a token, and its rest must not be read as a value of its own.
            while (*p && !IsListSeparator(*p))
                ++p;
            // Must be cleared here, since ParseFloat, which otherwise sets it, is bypassed; left
            // set, it would discard all remaining tokens.
            previousExact = false;
            continue;
        }
        const float value = Zek::ParseFloat(token, &previousExact);
        memcpy(o, &value, sizeof(value));
        o += strideBytes;
        ++count;
    }
    return count;
}

int ParseFloatList(const char* text, float* out, int maxCount)
{
    return ParseFloats(text, out, 4, maxCount);
}

// Missing components stay 0, so "5" gives (5, 0).
Zek::Vector2 ParseVector2(const char* text)
{
    float v[2] = {0.0f, 0.0f};
    ParseFloatList(text, v, 2);
    return Zek::Vector2(v[0], v[1]);
}

Zek::Vector3 ParseVector3(const char* text)
{
    float v[3] = {0.0f, 0.0f, 0.0f};
    ParseFloatList(text, v, 3);
    return Zek::Vector3(v[0], v[1], v[2]);
}

// The fourth component defaults to 0 like the others, not to 1.
Zek::Vector4 ParseVector4(const char* text)
{
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ParseFloatList(text, v, 4);
    return Zek::Vector4(v[0], v[1], v[2], v[3]);
}
