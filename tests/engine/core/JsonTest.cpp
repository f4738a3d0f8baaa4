/*
 * Checks the JSON helpers built on cJSON by reading values from parsed text, building trees and
 * comparing their printed form, and sending floats through text and back. Exact floats are stored
 * as a string that pairs the hexadecimal bytes of each value with a readable decimal, and the
 * array reader counts such a pair as one value. The tests also separate the cases a caller must
 * tell apart: a missing member, one of the wrong type and an array that is too short. Trees are
 * mostly held in a Tree guard, which frees them when the test ends.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Json.h"
#include "tests/support/Scratch.h"

using namespace Zek;

namespace
{

// Comparing floats with == would accept 0.0 for -0.0, so the round trip compares bit patterns.
// memcpy reads them without breaking the aliasing rules.
uint32_t Bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// The caller owns the returned tree. A parse failure is recorded but does not stop the test, and
// null is returned.
cJSON* Parse(const char* text)
{
    cJSON* tree = cJSON_Parse(text);
    EXPECT_NE(tree, nullptr) << text;
    return tree;
}

// A tree that deletes itself.
struct Tree
{
    // Takes ownership. Members looked up in the tree are freed with it, and a guard must not be
    // copied, or the tree would be deleted twice.
    explicit Tree(cJSON* t) : tree(t) {}
    ~Tree() { cJSON_Delete(tree); }
    cJSON* tree;
};

}  // namespace

TEST(Json, GettersAndDefaults)
{
    Tree t(Parse(R"({"Position":[1,2,3], "two":[1,2], "one":1, "yes":true, "no":false, "s":"text",
                    "num":7.9, "id":"00000000000000ff", "emptyId":"", "nine":[1,2,3,4,5,6,7,8,9]})"));
    const cJSON* o = t.tree;
    EXPECT_FALSE(Json_GetBool(o, "one", true)) << "only JSON true is true";
    EXPECT_TRUE(Json_GetBool(o, "yes", false));
    EXPECT_FALSE(Json_GetBool(o, "no", true));
    EXPECT_TRUE(Json_GetBool(o, "missing", true));
    EXPECT_EQ(Json_GetInt(o, "num", 0), 7);
    // The default stands in for a missing member only: a string that is present reads as 0, not 5.
    EXPECT_EQ(Json_GetInt(o, "s", 5), 0);
    EXPECT_EQ(Json_GetInt(o, "missing", 5), 5);
    // Member names are matched without regard to case: "S" finds "s", as "position" finds
    // "Position" below.
    EXPECT_STREQ(Json_GetString(o, "S", "d"), "text");
    // A member of another type gives null rather than the default, so the result needs a check
    // even when a default is passed.
    EXPECT_EQ(Json_GetString(o, "num", "d"), nullptr);
    EXPECT_STREQ(Json_GetString(o, "missing", "d"), "d");
    EXPECT_EQ(Json_GetVector3(o, "position", Vector3(0, 0, 0)), Vector3(1, 2, 3));
    EXPECT_EQ(Json_GetVector3(o, "two", Vector3(9, 9, 9)), Vector3(9, 9, 9));
    EXPECT_EQ(Json_GetVector2(o, "two", Vector2(0, 0)), Vector2(1, 2));
    EXPECT_EQ(Json_GetFloat(o, "num", 0), 7.9f);
    EXPECT_EQ(Json_GetFloat(o, "two", 4.0f), 1.0f) << "the first value of an array";
    EXPECT_EQ(Json_GetUniqueId(o, "id", UniqueId(1)).value, 0xffu);
    EXPECT_EQ(Json_GetUniqueId(o, "emptyId", UniqueId(1)).value, 1u);
    EXPECT_EQ(Json_GetMatrix3(o, "nine", Matrix3(kIdentity)).m[8], 9.0f);
    // Two values are too few for a matrix, so the whole default is returned. A partial copy would
    // leave 2 in m[1].
    EXPECT_EQ(Json_GetMatrix3(o, "two", Matrix3(kIdentity)).m[1], 0.0f);
}

TEST(Json, FloatForms)
{
    Tree t(Parse(R"({"exact":"0x0000803F 1", "list":"1, 2.5 0x000020C0 -2.5", "single":4.5, "arr":[1,2,3,4]})"));
    // The hexadecimal digits are the bytes in little-endian memory order: 00 00 80 3F is
    // 0x3F800000, which is 1.0.
    EXPECT_EQ(Json_GetFloat(t.tree, "exact", 0), 1.0f);
    float out[4] = {9, 9, 9, 9};
    // Three values, 1, 2.5 and -2.5: the last hexadecimal and decimal texts are one pair. out[3]
    // is therefore not written.
    EXPECT_EQ(Json_GetFloatArray(t.tree, "list", out, 4), 3);
    EXPECT_EQ(out[2], -2.5f);
    EXPECT_EQ(out[3], 9.0f);
    EXPECT_EQ(Json_GetFloatArray(t.tree, "single", out, 4), 1);
    EXPECT_EQ(out[0], 4.5f);
    EXPECT_EQ(Json_GetFloatArray(t.tree, "missing", out, 4), 0);

    struct Pair
    {
        float a, b;
    };
    Pair pairs[3] = {};
    // The stride is a whole Pair, so value i lands in pairs[i].a and each b keeps its zero.
    EXPECT_EQ(Json_GetFloats(t.tree, "arr", &pairs[0].a, sizeof(Pair), 3), 3);
    EXPECT_EQ(pairs[2].a, 3.0f);
    EXPECT_EQ(pairs[1].b, 0.0f);
}

TEST(Json, UInt16Arrays)
{
    Tree t(Parse(R"({"a":[1,2,3,65537,5]})"));
    uint16_t out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_TRUE(Json_GetUInt16Array(t.tree, "A", out, 8, 0));
    // Values are cut to 16 bits: 65537 - 65536 = 1.
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(out[4], 5);
    // The array has five values, and elements past them are left alone. The default fills the
    // buffer only when the member is missing, as below.
    EXPECT_EQ(out[5], 7);
    EXPECT_EQ(out[7], 7);
    EXPECT_FALSE(Json_GetUInt16Array(t.tree, "missing", out, 8, 42));
    EXPECT_EQ(out[0], 42);
    EXPECT_EQ(out[7], 42);
}

TEST(Json, AddersAndIfChanged)
{
    Tree t(cJSON_CreateObject());
    cJSON* o = t.tree;
    Json_AddInt(o, "i", 3);
    Json_AddFloat(o, "f", 0.5f);
    Json_AddString(o, "s", "x");
    Json_AddBool(o, "b", true);
    Json_AddUniqueId(o, "id", UniqueId(0x0123456789abcdefull));
    Json_AddVector3(o, "v", Vector3(1, 2, 3));
    Json_AddFloatExact(o, "e", 1.0f);
    const float one = 2.0f;
    // A single value in mode 0 is written as a plain number, not as an array or a string.
    Json_AddFloats(o, "plain1", &one, 1, 0);
    Json_AddVector2Ex(o, "v2", Vector2(0.0f, -2.5f), 2);
    // Equal values add no member at all, which is why "same" never appears in the expected text.
    Json_AddIntIfChanged(o, "same", 1, 1);
    Json_AddBoolIfChanged(o, "same", true, true);
    Json_AddFloatIfChanged(o, "same", 1.0f, 1.0f);
    // NaN is not equal to itself, so it counts as changed, and cJSON prints it as null.
    Json_AddFloatIfChanged(o, "nan", std::nanf(""), std::nanf(""));
    Json_AddStringIfChanged(o, "same", "Text", "Text");
    Json_AddStringIfChanged(o, "case", "text", "Text");
    Json_AddVector3IfChanged(o, "same", Vector3(1, 2, 3), Vector3(1, 2, 3));
    // One differing component is enough to write all three.
    Json_AddVector3ExIfChanged(o, "v3", Vector3(1, 2, 4), Vector3(1, 2, 3), 1);
    char* text = cJSON_PrintUnformatted(o);
    EXPECT_STREQ(text, "{\"i\":3,\"f\":0.5,\"s\":\"x\",\"b\":true,\"id\":\"0123456789abcdef\",\"v\":[1,2,3],"
                       "\"e\":\"0x0000803F 1\",\"plain1\":2,\"v2\":\"0x0 0 0x000020C0 -2.5\",\"nan\":null,"
                       "\"case\":\"text\",\"v3\":\"0x0000803F 1 0x00000040 2 0x00008040 4\"}");
    cJSON_free(text);
}

TEST(Json, ExactFloatsRoundTripBitExactly)
{
    // The fixed seed gives the same values on every run.
    std::mt19937 rng(5);
    std::vector<float> values = {
        0.0f, -0.0f, FLT_MAX, -FLT_MAX, FLT_MIN, -1e-45f, std::numeric_limits<float>::infinity()};
    while (values.size() < 200)
    {
        // Random bit patterns reach all sizes of float, including subnormal ones, which random
        // decimal numbers would rarely do.
        const uint32_t bits = rng();
        float f;
        memcpy(&f, &bits, 4);
        if (!std::isnan(f))
            values.push_back(f);
    }
    Tree t(cJSON_CreateObject());
    Json_AddFloats(t.tree, "values", values.data(), 200, 1);
    const cJSON* member = cJSON_GetObjectItem(t.tree, "values");
    ASSERT_TRUE(cJSON_IsString(member));
    EXPECT_EQ(std::string(member->valuestring).rfind("0x", 0), 0u);

    char* text = cJSON_Print(t.tree);
    Tree back(Parse(text));
    cJSON_free(text);
    // Filled with 7 so that an element the reader skipped would show up in the comparison.
    std::vector<float> read(200, 7.0f);
    ASSERT_EQ(Json_GetFloatArray(back.tree, "VALUES", read.data(), 200), 200);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(Bits(read[i]), Bits(values[i])) << i;
}

TEST(Json, LongestExactTextsAreNeverCut)
{
    // -FLT_MAX takes the longest text there is; 128 of them still fit without a heap buffer and more
    // go to one sized the same way.
    for (int n : {1, 73, 128, 129, 300})
    {
        std::vector<float> values(static_cast<size_t>(n), -FLT_MAX);
        for (int mode : {1, 2, 3})
        {
            Tree t(cJSON_CreateObject());
            Json_AddFloatArray(t.tree, "v", values.data(), n, mode);
            const char* s = cJSON_GetObjectItem(t.tree, "v")->valuestring;
            // Eight hexadecimal digits, with two more characters outside mode 3, then a space and
            // the 40 characters of -FLT_MAX: a minus sign and 39 digits. With a separator between
            // values, 128 of them in mode 1 take 128 * 51 + 127 = 6655 characters.
            const size_t perValue = (mode == 3 ? 8 : 10) + 1 + 40;
            EXPECT_EQ(strlen(s), static_cast<size_t>(n) * perValue + static_cast<size_t>(n - 1)) << n << " " << mode;
            if (mode != 3)
            {
                std::vector<float> read(static_cast<size_t>(n));
                EXPECT_EQ(Json_GetFloatArray(t.tree, "v", read.data(), n), n);
                EXPECT_EQ(read.back(), -FLT_MAX);
            }
        }
    }

    struct Strided
    {
        float value;
        int other;
    };
    std::vector<Strided> records(300, Strided{-FLT_MAX, 1});
    // The last record differs from the rest, so the check on read[299] proves that the stride
    // reached the end.
    records[299].value = 1.0f;
    Tree t(cJSON_CreateObject());
    Json_AddFloatsStrided(t.tree, "s", &records[0].value, 300, sizeof(Strided), 1);
    std::vector<float> read(300);
    ASSERT_EQ(Json_GetFloatArray(t.tree, "s", read.data(), 300), 300);
    EXPECT_EQ(read[299], 1.0f);
    EXPECT_EQ(read[0], -FLT_MAX);
}

TEST(Json, Files)
{
    ScratchDir dir("zel_json_");
    const std::string path = dir.File("sub/file.json");
    cJSON* tree = cJSON_CreateObject();
    Json_AddInt(tree, "hole", 7);
    ASSERT_TRUE(Json_SaveFile(tree, path.c_str(), true));
    Tree loaded(Json_LoadFile(path.c_str()));
    ASSERT_NE(loaded.tree, nullptr);
    EXPECT_EQ(Json_GetInt(loaded.tree, "hole", 0), 7);

    const std::string missing = dir.File("missing.json");
    const std::string bad = dir.File("bad.json");
    EXPECT_EQ(Json_LoadFile(missing.c_str()), nullptr);
    ASSERT_TRUE(SaveFile(bad.c_str(), "{\"a\":", 5));
    EXPECT_EQ(Json_LoadFile(bad.c_str()), nullptr);
    // Where Json_LoadFile gives null for the same missing file, this one returns an object ready
    // to be filled.
    Tree created(Json_LoadFileOrCreate(missing.c_str()));
    ASSERT_NE(created.tree, nullptr);
    EXPECT_TRUE(cJSON_IsObject(created.tree));
}
