#pragma once
// Small stateless text functions shared by the whole engine: path splitting and joining, relative
// paths between content files, text hashes, bounded printf wrappers, trimmed decimal printing of floats
// and the exact text form of floats that the XML and JSON files use.
//
// Paths are plain byte texts with '/' or '\' as separators; ':' also ends a folder part for some
// operations (a drive letter). Nothing here touches the file system or reports errors.
//
// The exact float text is "0x" and eight upper-case hexadecimal digits of the float's IEEE bits, least
// significant byte first (1.0f, bits 3F800000, is 0x0000803F), followed in lists by a space and a
// readable decimal copy that readers skip. The byte order is part of every saved file's format and does
// not depend on the machine.

#include "engine/core/Str.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace Zek
{

struct Vector2;
struct Vector3;
struct Vector4;

inline char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the texts are equal with ASCII letters folded to lower case.
inline bool EqualNoCaseAscii(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        if (ToLowerAscii(*a) != ToLowerAscii(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

// The case-sensitive text hash of the text-keyed maps, the archive directory, the atom table (all with
// seed 0) and the program cache: h = seed + 5381, then h = h * 33 ^ byte for every byte taken as a
// signed 8-bit value, in 32-bit wrap-around arithmetic.
uint32_t HashString(const char* name, uint32_t seed = 0);

// vsnprintf that always terminates: the result is cut to size - 1 when the output did not fit (or
// failed), so it never exceeds size - 1. With a null buffer the C library's count comes back unchanged.
int Vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int Snprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes the exact form of x without a terminator and returns the byte count (at most 10).
// mode 0: nothing; 1: "0x" and 8 digits; 2: the same, but a zero of either sign is "0x0";
// any other mode: the 8 digits without "0x".
int FloatToHex(float x, char* out, int mode);
// The float of 8 hex digits (first pair = least significant byte). "0" followed by a byte that is not
// a digit reads as 0.0. Only 0-9 and A-F are digits; a text without 8 of them reads as 0.0.
float HexToFloat(const char* text);
// One float in either form: "0x..." through HexToFloat (the flag, when given, is set), anything else
// through atof (the flag is cleared).
float ParseFloat(const char* text, bool* wasExact = nullptr);

int HexDigitValue(char c);  // 0-9, A-F; 0 for any other byte
bool IsHexDigit(char c);    // 0-9, A-F (upper case only)

// The code point as UTF-8 into out (room for 4 bytes): the number of bytes written, 0 for a value past
// U+10FFFF. Zero and surrogates are written like any other value; a caller that refuses them checks first.
int EncodeUtf8(uint32_t code, char* out);

}  // namespace Zek

inline bool IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

inline bool IsPathSeparatorOrColon(char c)
{
    return c == '/' || c == '\\' || c == ':';
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Index of the first name of the null-terminated list equal to text ignoring ASCII case, else def.
int FindNameInList(const char* text, const char* const* names, int def);
// The position just after prefix when text starts with it (case-sensitive), else text itself.
const char* SkipPrefix(const char* text, const char* prefix);
// Debug traces of the file system, the streamer, the resource factory and the renderer; does nothing.
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Path functions over C text.
const char* GetExtensionPart(const char* text);  // after the last '.', or an empty text
const char* GetFileNamePart(const char* text);   // after the last '/' or '\' (not ':'); null for null
Zek::CStr GetExtensionLower(const char* text);   // GetExtensionPart with A-Z lowered
Zek::CStrL StripExtension(const char* text);
Zek::CStrL ReplaceExtension(const char* text, const char* extension);  // null text counts as empty
Zek::CStrL GetDirectory(const char* text);                      // folder part with its trailing separator, or empty
Zek::CStrL GetSiblingPath(const char* path, const char* name);  // GetDirectory(path) + name
// Resolves the leading "../" groups of path against the folder base: content/guis/HV/ with
// ../fonts/a.fnt gives content/guis/fonts/a.fnt. A path without "../" is relative to the read root
// and comes back unchanged.
Zek::CStrL ResolveRelativePath(const char* base, const char* path);
// Path expressed relative to the folder base (with or without a trailing separator), with "../" for
// each folder to climb: content/guis/HV/ with content/textures/x.png gives ../../textures/x.png.
Zek::CStrL MakeRelativePath(const char* base, const char* path);

// Case-insensitive text hash of the GUI frame names (A-Z folded; bytes sign-extended).
uint32_t StrHashNoCase(const char* text);

// Prints x with "%.*f" at the precision and, when the precision is above 0, removes trailing zeros and
// then a trailing point: 1.5, 2, 0, -0. Returns the length written.
int FormatFloatTrimmed(char* buffer, size_t size, float x, int precision);
// The floats separated by single spaces: mode 0 writes each trimmed decimal; any other mode writes
// FloatToHex (mode), a space and the trimmed decimal (mode 2 writes a zero as "0x0 0"). Output that
// does not fit the buffer is cut; the text is always terminated. Returns the length.
int FormatFloats(char* buffer, size_t size, const float* values, int count, int mode, int precision);
// Reads up to maxCount floats separated by blanks or commas, in either form, storing them strideBytes
// apart (at least 4). The decimal copy that follows an exact value is skipped. Returns the count stored.
int ParseFloats(const char* text, float* out, int strideBytes, int maxCount);
int ParseFloatList(const char* text, float* out, int maxCount);
// Vectors read with ParseFloatList; components the text does not supply are 0.
Zek::Vector2 ParseVector2(const char* text);
Zek::Vector3 ParseVector3(const char* text);
Zek::Vector4 ParseVector4(const char* text);
