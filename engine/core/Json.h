#pragma once
// Typed getters with defaults and adders over cJSON for every JSON file and message of the system.
//
// Member lookups ignore ASCII case. Float arrays are read in three forms: a JSON array of numbers, a
// single number, or a string of values separated by blanks or commas, each decimal or in the exact
// form ("0x" and eight hex digits of the bits, least significant byte first, then a decimal copy that
// readers skip). Float writing modes: 0 plain JSON numbers; any other mode one string member in that
// mode's text form with 3 decimals (modes 1 and 2 are read back bit-exactly).
//
// The helpers own no tree, except where Json_SaveFile is asked to delete it.

#include <cstdint>

#include <cjson/cJSON.h>

#include "engine/core/FileKind.h"
#include "engine/core/Matrix3.h"
#include "engine/core/UniqueId.h"
#include "engine/core/Vector.h"

// A file is read whole and parsed into a tree that costs up to some 40 times its size (an array of
// one-digit numbers: 2 bytes of text, a cJSON item of 64 bytes each), so every JSON file is read within the
// cap of its kind: a larger file is refused unread with a log line (Zek::LoadFile's cap). The default kind's
// is the cap on the entity and prefab files of a course, whose real files hold a few KB to a few hundred KB.

// Files. The loaded tree belongs to the caller (cJSON_Delete); null when missing, too large or not JSON.
cJSON* Json_LoadFile(const char* path, const Zek::ReadCap& cap = Zek::FILE_KIND_JSON);
// As Json_LoadFile, or an empty object when that gave none.
cJSON* Json_LoadFileOrCreate(const char* path, const Zek::ReadCap& cap = Zek::FILE_KIND_JSON);
bool Json_SaveFile(cJSON* tree, const char* path, bool deleteTree);

// Getters: the default when the member is missing.
bool Json_GetBool(const cJSON* object, const char* name, bool def);                  // only JSON true is true
int Json_GetInt(const cJSON* object, const char* name, int def);                     // 0 for a non-number
const char* Json_GetString(const cJSON* object, const char* name, const char* def);  // null for a non-string
Zek::UniqueId Json_GetUniqueId(const cJSON* object, const char* name, Zek::UniqueId def);
float Json_GetFloat(const cJSON* object, const char* name, float def);
Zek::Vector2 Json_GetVector2(const cJSON* object, const char* name, const Zek::Vector2& def);
Zek::Vector3 Json_GetVector3(const cJSON* object, const char* name, const Zek::Vector3& def);
Zek::Matrix3 Json_GetMatrix3(const cJSON* object, const char* name, const Zek::Matrix3& def);
// Up to n floats; returns the number read (0 when missing).
int Json_GetFloatArray(const cJSON* object, const char* name, float* out, int n);
int Json_GetFloats(const cJSON* object, const char* name, float* out, int strideBytes, int n);
int Json_ReadFloats(const cJSON* item, float* out, int strideBytes, int n);
int Json_ReadFloatsPacked(const cJSON* item, float* out, int n);
// The low 16 bits of the first n children (stopping at the array's end) and true; when missing, all n
// set to the fill value and false.
bool Json_GetUInt16Array(const cJSON* object, const char* name, uint16_t* out, int n, uint16_t fill);
bool Json_ReadUInt16Array(const cJSON* item, uint16_t* out, int n, uint16_t fill);

// Adders: each appends a new member (never replacing one).
void Json_AddInt(cJSON* object, const char* name, int value);
void Json_AddFloat(cJSON* object, const char* name, float value);
void Json_AddString(cJSON* object, const char* name, const char* value);
void Json_AddBool(cJSON* object, const char* name, bool value);
void Json_AddUniqueId(cJSON* object, const char* name, Zek::UniqueId value);
void Json_AddVector3(cJSON* object, const char* name, const Zek::Vector3& value);
// Mode 0: a number for one value, else an array; any other mode: one string member in the exact form.
void Json_AddFloats(cJSON* object, const char* name, const float* values, int n, int mode);
void Json_AddFloatExact(cJSON* object, const char* name, float value, int mode = 1);
void Json_AddVector2Ex(cJSON* object, const char* name, const Zek::Vector2& value, int mode);
void Json_AddVector3Ex(cJSON* object, const char* name, const Zek::Vector3& value, int mode);
void Json_AddMatrix3(cJSON* object, const char* name, const Zek::Matrix3& value, int mode);
void Json_AddFloatArray(cJSON* object, const char* name, const float* values, int n, int mode);
void Json_AddFloatsStrided(cJSON* object, const char* name, const float* first, int n, int strideBytes, int mode);

// Adders that write only what differs from the default (floats by ==, so a NaN always differs).
void Json_AddIntIfChanged(cJSON* object, const char* name, int value, int def);
void Json_AddBoolIfChanged(cJSON* object, const char* name, bool value, bool def);
void Json_AddFloatIfChanged(cJSON* object, const char* name, float value, float def);
void Json_AddFloatExactIfChanged(cJSON* object, const char* name, float value, float def, int mode);
void Json_AddVector2IfChanged(cJSON* object, const char* name, const Zek::Vector2& value, const Zek::Vector2& def,
                              int mode);
void Json_AddVector3IfChanged(cJSON* object, const char* name, const Zek::Vector3& value, const Zek::Vector3& def);
void Json_AddVector3ExIfChanged(cJSON* object, const char* name, const Zek::Vector3& value, const Zek::Vector3& def,
                                int mode);
void Json_AddStringIfChanged(cJSON* object, const char* name, const char* value, const char* def);  // byte for byte
