/*
 * Reads typed values from cJSON trees with a default to fall back on, and writes them back as
 * members. Lookups by name go through one null-tolerant helper, and the float getters all end in
 * Json_ReadFloats, which picks its decoder from the item's JSON type. On the writing side the
 * vector, matrix and array adders meet in Json_AddFloats, which chooses between plain numbers and
 * a single text member. The IfChanged adders compare first and then call the plain ones, so a
 * member they leave out has to be read with the same default it was compared with.
 */
#include "engine/core/Json.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/File.h"
#include "engine/core/StrUtils.h"

namespace
{

// A null object counts as a missing member, so the result of a failed lookup can be passed
// straight to a getter, which then answers with its default.
const cJSON* Member(const cJSON* object, const char* name)
{
    if (!object || !name)
        return nullptr;
    return cJSON_GetObjectItem(object, name);
}

// The longest value in any mode: a separator, 10 bytes of exact form, a space and the 40 characters
// of -FLT_MAX with its decimals trimmed (3.4e38 has no fraction at 3 decimals).
constexpr int kExactFloatTextMax = 52;
// Up to this count the text is built on the stack, which takes 128 * 52 + 1 = 6657 bytes.
constexpr int kStackFloats = 128;

}  // namespace

cJSON* Json_LoadFile(const char* path, const Zek::ReadCap& cap)
{
    int size = 0;
    char* text = Zek::LoadFile(path, &size, Zek::FILE_STORAGE_NEW, cap);
    if (!text)
        return nullptr;
    // The length is passed along, so the text needs no terminator. cJSON copies the strings it
    // parses, which is why the buffer can go before the tree is used.
    cJSON* tree = cJSON_ParseWithLength(text, static_cast<size_t>(size));
    delete[] text;
    return tree;
}

cJSON* Json_LoadFileOrCreate(const char* path, const Zek::ReadCap& cap)
{
    cJSON* tree = Json_LoadFile(path, cap);
    return tree ? tree : cJSON_CreateObject();
}

bool Json_SaveFile(cJSON* tree, const char* path, bool deleteTree)
{
    // The text has to be printed before the tree is deleted. With deleteTree set the tree is gone
    // even when printing or saving fails, so the caller must not touch it afterwards.
    char* text = tree ? cJSON_Print(tree) : nullptr;
    if (deleteTree)
        cJSON_Delete(tree);
    if (!text)
        return false;
    const bool ok = Zek::SaveFile(path, text, static_cast<int>(strlen(text)));
    // The text came from cJSON's allocator and must be released through it, not with delete[].
    cJSON_free(text);
    return ok;
}

bool Json_GetBool(const cJSON* object, const char* name, bool def)
{
    const cJSON* item = Member(object, name);
    // A member of another type reads as false and not as def: the number 1 gives false even when
    // def is true.
    return item ? cJSON_IsTrue(item) != 0 : def;
}

int Json_GetInt(const cJSON* object, const char* name, int def)
{
    const cJSON* item = Member(object, name);
    if (!item)
        return def;
    // cJSON truncates fractions and clamps to the int range, so 2.9 reads as 2 and 3000000000 as
    // INT_MAX.
    return cJSON_IsNumber(item) ? item->valueint : 0;
}

const char* Json_GetString(const cJSON* object, const char* name, const char* def)
{
    const cJSON* item = Member(object, name);
    if (!item)
        return def;
    // The string belongs to the tree and is valid only until that is deleted. A non-null def does
    // not rule out a null result, since a present member of another type gives null.
    return cJSON_IsString(item) ? item->valuestring : nullptr;
}

Zek::UniqueId Json_GetUniqueId(const cJSON* object, const char* name, Zek::UniqueId def)
{
    const cJSON* item = Member(object, name);
    // A wrong type or an empty text counts as missing here, unlike in Json_GetInt, which answers 0
    // for a wrong type.
    if (!item || !cJSON_IsString(item) || !item->valuestring || !item->valuestring[0])
        return def;
    return Zek::UniqueId::FromHex(item->valuestring);
}

int Json_ReadFloats(const cJSON* item, float* out, int strideBytes, int n)
{
    if (!item || !out || n <= 0)
        return 0;
    // The stride runs from the start of one float to the start of the next; anything below 4, zero
    // and negatives included, means packed. A stride of 12 fills the same component of consecutive
    // three-float vectors.
    if (strideBytes < 4)
        strideBytes = 4;
    char* o = reinterpret_cast<char*>(out);
    if (cJSON_IsString(item))
        return item->valuestring ? ParseFloats(item->valuestring, out, strideBytes, n) : 0;
    if (cJSON_IsArray(item))
    {
        // Children that are not numbers still take a slot and count, with the 0 that cJSON leaves
        // in valuedouble: [1, "a", 3] gives 1, 0, 3.
        int count = 0;
        for (const cJSON* child = item->child; child && count < n; child = child->next)
        {
            *reinterpret_cast<float*>(o + static_cast<ptrdiff_t>(count) * strideBytes) =
                static_cast<float>(child->valuedouble);
            ++count;
        }
        return count;
    }
    *out = static_cast<float>(item->valuedouble);
    // Whatever is neither string nor array counts as one value, so true, null or an object reads
    // as 0 and hides the caller's default.
    return 1;
}

int Json_ReadFloatsPacked(const cJSON* item, float* out, int n)
{
    return Json_ReadFloats(item, out, 4, n);
}

int Json_GetFloats(const cJSON* object, const char* name, float* out, int strideBytes, int n)
{
    return Json_ReadFloats(Member(object, name), out, strideBytes, n);
}

int Json_GetFloatArray(const cJSON* object, const char* name, float* out, int n)
{
    return Json_ReadFloats(Member(object, name), out, 4, n);
}

float Json_GetFloat(const cJSON* object, const char* name, float def)
{
    float value = 0.0f;
    return Json_GetFloatArray(object, name, &value, 1) == 1 ? value : def;
}

Zek::Vector2 Json_GetVector2(const cJSON* object, const char* name, const Zek::Vector2& def)
{
    float v[2];
    return Json_GetFloatArray(object, name, v, 2) == 2 ? Zek::Vector2(v[0], v[1]) : def;
}

Zek::Vector3 Json_GetVector3(const cJSON* object, const char* name, const Zek::Vector3& def)
{
    float v[3];
    // All or nothing: [1, 2] gives the whole default, never a mix of the two, while [1, 2, 3, 4]
    // gives the first three.
    return Json_GetFloatArray(object, name, v, 3) == 3 ? Zek::Vector3(v[0], v[1], v[2]) : def;
}

Zek::Matrix3 Json_GetMatrix3(const cJSON* object, const char* name, const Zek::Matrix3& def)
{
    Zek::Matrix3 m;
    // The nine values fill m.m in storage order, the order Json_AddMatrix3 writes, so a matrix
    // survives the round trip without being transposed.
    return Json_GetFloatArray(object, name, m.m, 9) == 9 ? m : def;
}

bool Json_ReadUInt16Array(const cJSON* item, uint16_t* out, int n, uint16_t fill)
{
    if (!item)
    {
        for (int i = 0; i < n; ++i)
            out[i] = fill;
        return false;
    }
    // Entries past the end of a short array keep what the caller had in them: [7, 8] with n = 4
    // writes out[0] and out[1] only and still returns true.
    int i = 0;
    for (const cJSON* child = item->child; child && i < n; child = child->next)
        out[i++] = static_cast<uint16_t>(child->valueint);
    return true;
}

bool Json_GetUInt16Array(const cJSON* object, const char* name, uint16_t* out, int n, uint16_t fill)
{
    return Json_ReadUInt16Array(Member(object, name), out, n, fill);
}

void Json_AddInt(cJSON* object, const char* name, int value)
{
    cJSON_AddNumberToObject(object, name, value);
}

void Json_AddFloat(cJSON* object, const char* name, float value)
{
    // Widening to double is exact, so 0.1f is printed as 0.10000000149011612 and reads back as the
    // same float.
    cJSON_AddNumberToObject(object, name, static_cast<double>(value));
}

void Json_AddString(cJSON* object, const char* name, const char* value)
{
    // A null value is stored as an empty string, so the member exists and Json_GetString will not
    // fall back to its default.
    cJSON_AddStringToObject(object, name, value ? value : "");
}

void Json_AddBool(cJSON* object, const char* name, bool value)
{
    cJSON_AddBoolToObject(object, name, value);
}

void Json_AddUniqueId(cJSON* object, const char* name, Zek::UniqueId value)
{
    // Room for 16 hex digits and the terminator. The id travels as text because a JSON number
    // passes through a double, which is exact for integers only up to 2^53.
    char text[17];
    value.ToHex(text);
    cJSON_AddStringToObject(object, name, text);
}

void Json_AddVector3(cJSON* object, const char* name, const Zek::Vector3& value)
{
    const float v[3] = {value.x, value.y, value.z};
    Json_AddFloats(object, name, v, 3, 0);
}

void Json_AddFloats(cJSON* object, const char* name, const float* values, int n, int mode)
{
    // With no values no member is added at all, not even an empty array, so a later read finds it
    // missing.
    if (!object || !values || n <= 0)
        return;
    if (mode == 0)
    {
        // A lone value becomes a bare number instead of an array of one; Json_ReadFloats accepts
        // both.
        if (n == 1)
        {
            cJSON_AddNumberToObject(object, name, static_cast<double>(values[0]));
            return;
        }
        cJSON* array = cJSON_AddArrayToObject(object, name);
        for (int i = 0; i < n; ++i)
            cJSON_AddItemToArray(array, cJSON_CreateNumber(static_cast<double>(values[i])));
        return;
    }
    // Sized for the longest text every value can take, so nothing is ever cut.
    char stackText[kStackFloats * kExactFloatTextMax + 1];
    std::unique_ptr<char[]> heapText;
    char* text = stackText;
    size_t size = sizeof(stackText);
    if (n > kStackFloats)
    {
        // Past 128 values the same bound sizes a heap buffer: 200 values take 200 * 52 + 1 = 10401
        // bytes. The unique_ptr frees it on return.
        size = static_cast<size_t>(n) * kExactFloatTextMax + 1;
        heapText.reset(new char[size]);
        text = heapText.get();
    }
    FormatFloats(text, size, values, n, mode, 3);
    // cJSON stores its own copy of the text, so the local buffer may end with this call.
    cJSON_AddStringToObject(object, name, text);
}

void Json_AddFloatExact(cJSON* object, const char* name, float value, int mode)
{
    // The mode is passed on unchanged, so mode 0 still writes a plain number here.
    Json_AddFloats(object, name, &value, 1, mode);
}

void Json_AddVector2Ex(cJSON* object, const char* name, const Zek::Vector2& value, int mode)
{
    const float v[2] = {value.x, value.y};
    Json_AddFloats(object, name, v, 2, mode);
}

void Json_AddVector3Ex(cJSON* object, const char* name, const Zek::Vector3& value, int mode)
{
    const float v[3] = {value.x, value.y, value.z};
    Json_AddFloats(object, name, v, 3, mode);
}

void Json_AddMatrix3(cJSON* object, const char* name, const Zek::Matrix3& value, int mode)
{
    Json_AddFloats(object, name, value.m, 9, mode);
}

void Json_AddFloatArray(cJSON* object, const char* name, const float* values, int n, int mode)
{
    Json_AddFloats(object, name, values, n, mode);
}

void Json_AddFloatsStrided(cJSON* object, const char* name, const float* first, int n, int strideBytes, int mode)
{
    if (!first || n <= 0)
        return;
    if (strideBytes < 4)
        strideBytes = 4;
    float stackValues[256];
    std::unique_ptr<float[]> heapValues;
    float* values = stackValues;
    // Strided input is gathered into a packed array first, because Json_AddFloats reads its values
    // back to back. Up to 256 values need no heap.
    if (n > 256)
    {
        heapValues.reset(new float[static_cast<size_t>(n)]);
        values = heapValues.get();
    }
    const char* p = reinterpret_cast<const char*>(first);
    // The stride counts bytes, and memcpy keeps the read valid when it is not a multiple of the
    // float alignment. With a stride of 12 and n = 3, floats 0, 3 and 6 are taken.
    for (int i = 0; i < n; ++i)
        memcpy(&values[i], p + static_cast<ptrdiff_t>(i) * strideBytes, sizeof(float));
    Json_AddFloats(object, name, values, n, mode);
}

void Json_AddIntIfChanged(cJSON* object, const char* name, int value, int def)
{
    if (value != def)
        Json_AddInt(object, name, value);
}

void Json_AddBoolIfChanged(cJSON* object, const char* name, bool value, bool def)
{
    if (value != def)
        Json_AddBool(object, name, value);
}

void Json_AddFloatIfChanged(cJSON* object, const char* name, float value, float def)
{
    // The comparison has no tolerance, so a difference in the last bit is written. Negative zero
    // equals zero, however, and is left out against a default of 0.
    if (!(value == def))
        Json_AddFloat(object, name, value);
}

void Json_AddFloatExactIfChanged(cJSON* object, const char* name, float value, float def, int mode)
{
    if (!(value == def))
        Json_AddFloatExact(object, name, value, mode);
}

void Json_AddVector2IfChanged(cJSON* object, const char* name, const Zek::Vector2& value, const Zek::Vector2& def,
                              int mode)
{
    // One differing component writes both, as Json_GetVector2 accepts only a complete pair.
    if (!(value.x == def.x && value.y == def.y))
        Json_AddVector2Ex(object, name, value, mode);
}

void Json_AddVector3IfChanged(cJSON* object, const char* name, const Zek::Vector3& value, const Zek::Vector3& def)
{
    if (!(value.x == def.x && value.y == def.y && value.z == def.z))
        Json_AddVector3(object, name, value);
}

void Json_AddVector3ExIfChanged(cJSON* object, const char* name, const Zek::Vector3& value, const Zek::Vector3& def,
                                int mode)
{
    // The floats are compared, not their text, so a component 0.0001 away from its default is
    // written even where the text form shows 3 decimals.
    if (!(value.x == def.x && value.y == def.y && value.z == def.z))
        Json_AddVector3Ex(object, name, value, mode);
}

void Json_AddStringIfChanged(cJSON* object, const char* name, const char* value, const char* def)
{
    // Null and empty count as equal on both sides, which also keeps null away from strcmp. A null
    // value against a default of "x" differs and is written as an empty string.
    if (strcmp(value ? value : "", def ? def : "") != 0)
        Json_AddString(object, name, value);
}
