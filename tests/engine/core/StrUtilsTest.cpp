/*
 * Checks free functions that turn floats into text and back, hash strings and take paths apart.
 * The float tests send values through the writers and readers and compare bit patterns, because
 * the hex form has to bring back the exact bits, NaN payloads included. The hash tests pin exact
 * results, and the path tests run tables of input and expected text. The small helpers below wrap
 * the buffer handling of the functions under test.
 */
#include "engine/core/StrUtils.h"
#include "engine/core/Vector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

// Comparing with == would fail for a NaN, which doesn't equal itself, and would miss a lost sign
// on zero, so values are compared by their bits.
uint32_t Bits(float x)
{
    uint32_t b;
    memcpy(&b, &x, sizeof(b));
    return b;
}

// Builds a float straight from its bits, the way to get a NaN with a chosen payload.
float FromBits(uint32_t b)
{
    float x;
    memcpy(&x, &b, sizeof(x));
    return x;
}

// The text is taken by the returned length, not up to a terminator; the longest form, 0x and eight
// digits, is 10 bytes.
std::string Hex(float x, int mode)
{
    char out[16];
    const int n = Zek::FloatToHex(x, out, mode);
    return std::string(out, n);
}

std::string Floats(const std::vector<float>& values, int mode, int precision = 6)
{
    // Large enough for the 16 values of the random test: 10 bytes of hex, up to 40 of decimal text
    // and two spaces make 52 each, 832 in total.
    char buffer[1024];
    const int n = FormatFloats(buffer, sizeof(buffer), values.data(), static_cast<int>(values.size()), mode, precision);
    EXPECT_EQ(static_cast<size_t>(n), strlen(buffer));
    return buffer;
}

std::vector<float> Parse(const char* text, int maxCount = 64)
{
    std::vector<float> out(maxCount);
    const int n = ParseFloatList(text, out.data(), maxCount);
    // Shrinks the result to the count that was read, so a test sees missing or surplus values
    // through its size.
    out.resize(n);
    return out;
}

// Values whose bits are easy to lose: NaNs with payloads, both zeros, denormals, the extremes.
const uint32_t SPECIAL_BITS[] = {
    0x7FC00000u,  // quiet NaN
    0xFFC00000u,  // negative quiet NaN
    0x7FA12345u,  // signalling NaN with a payload
    0x7F800001u,  // smallest signalling NaN
    0x7F800000u,  // +inf
    0xFF800000u,  // -inf
    0x00000000u,  // +0
    0x80000000u,  // -0
    0x00000001u,  // smallest denormal
    0x807FFFFFu,  // largest negative denormal
    0x00800000u,  // FLT_MIN
    0x7F7FFFFFu,  // FLT_MAX
    0xFF7FFFFFu,  // -FLT_MAX
    0x3F800000u,  // 1
    0x3DCCCCCDu,  // 0.1
};

}  // namespace

TEST(StrUtilsExactFloat, HexTextLayout)
{
    // The digits follow the bytes in memory, lowest first: 1.0f is 0x3F800000 and is written
    // 0000803F. Mode 0 writes nothing, mode 1 the full form, mode 2 shortens both zeros to 0x0,
    // and mode 3 leaves out the 0x.
    struct Case
    {
        float x;
        int mode;
        const char* expected;
    } cases[] = {
        {1.0f, 1, "0x0000803F"},  {1.0f, 2, "0x0000803F"},    {-2.5f, 1, "0x000020C0"}, {0.0f, 1, "0x00000000"},
        {-0.0f, 1, "0x00000080"}, {0.0f, 2, "0x0"},           {-0.0f, 2, "0x0"},        {1.0f, 0, ""},
        {1.0f, 3, "0000803F"},    {FLT_MAX, 1, "0xFFFF7F7F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.x, c.mode), c.expected) << c.x << " mode " << c.mode;
}

TEST(StrUtilsExactFloat, ReadingEitherForm)
{
    struct Case
    {
        const char* text;
        float expected;
        bool exact;
    } cases[] = {
        {"0x0000803F", 1.0f, true}, {"0x000020C0", -2.5f, true}, {"0x0", 0.0f, true},
        {"0x0 0", 0.0f, true},      {"0x12", 0.0f, true},  // too few digits: malformed, read as 0
        {"0x0000803f", 0.0f, true},                        // lower case is not a digit
        {"2.5", 2.5f, false},       {"-1e3", -1000.0f, false},   {"junk", 0.0f, false},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected flag, so a call that fails to set it is caught.
        bool exact = !c.exact;
        EXPECT_EQ(Bits(Zek::ParseFloat(c.text, &exact)), Bits(c.expected)) << c.text;
        EXPECT_EQ(exact, c.exact) << c.text;
    }
    // Takes the bare digits that mode 3 writes, without the 0x that ParseFloat uses to recognise
    // the exact form.
    EXPECT_EQ(Zek::HexToFloat("0000803F"), 1.0f);
    EXPECT_EQ(Zek::ParseFloat("0x0000803F", nullptr), 1.0f);

    EXPECT_EQ(Zek::HexDigitValue('0'), 0);
    EXPECT_EQ(Zek::HexDigitValue('9'), 9);
    EXPECT_EQ(Zek::HexDigitValue('A'), 10);
    EXPECT_EQ(Zek::HexDigitValue('F'), 15);
    EXPECT_TRUE(Zek::IsHexDigit('C'));
    // Digits are upper case as the writer makes them, which is why the lower-case text above reads
    // as 0.
    EXPECT_FALSE(Zek::IsHexDigit('c'));
    EXPECT_FALSE(Zek::IsHexDigit('G'));
}

TEST(StrUtilsExactFloat, SpecialValuesRoundTripBitExact)
{
    for (uint32_t bits : SPECIAL_BITS)
    {
        const float x = FromBits(bits);
        const std::string one = Hex(x, 1);
        EXPECT_EQ(Bits(Zek::ParseFloat(one.c_str(), nullptr)), bits) << one;

        // In a list the hex form is followed by the decimal one. The reader must take the pair as
        // one value, so two floats come back as two and not four.
        const std::vector<float> back1 = Parse(Floats({x, x}, 1).c_str());
        ASSERT_EQ(back1.size(), 2u);
        EXPECT_EQ(Bits(back1[0]), bits);
        EXPECT_EQ(Bits(back1[1]), bits);

        // Mode 2 writes every zero as 0x0, so negative zero comes back positive.
        const std::vector<float> back2 = Parse(Floats({x}, 2).c_str());
        ASSERT_EQ(back2.size(), 1u);
        EXPECT_EQ(Bits(back2[0]), bits == 0x80000000u ? 0u : bits);
    }
}

TEST(StrUtilsExactFloat, RandomBitPatternsRoundTrip)
{
    // A fixed seed makes a failure repeatable. The generator returns full 32-bit patterns, so
    // NaNs, infinities and denormals can turn up among the ordinary values.
    std::mt19937 rng(20261213u);
    const int LISTS = 4000;
    const int PER_LIST = 16;
    for (int list = 0; list < LISTS; ++list)
    {
        std::vector<float> values(PER_LIST);
        for (float& v : values)
            v = FromBits(rng());
        // Alternates the modes: even lists use 1 and odd lists use 2.
        const int mode = 1 + (list & 1);
        const std::string text = Floats(values, mode);
        const std::vector<float> back = Parse(text.c_str());
        ASSERT_EQ(back.size(), values.size()) << text;
        for (int i = 0; i < PER_LIST; ++i)
        {
            uint32_t expected = Bits(values[i]);
            if (mode == 2 && expected == 0x80000000u)
                expected = 0;
            ASSERT_EQ(Bits(back[i]), expected) << text;
            ASSERT_EQ(Bits(Zek::ParseFloat(Hex(values[i], 1).c_str(), nullptr)), Bits(values[i]));
        }
    }
}

TEST(StrUtilsFormat, TrimmedDecimals)
{
    // Zeros are trimmed after the decimal point only, so 100 and 10 keep theirs, and the point
    // goes too when nothing follows it. The return value is the length without the terminator.
    struct Case
    {
        float x;
        int precision;
        const char* expected;
    } cases[] = {
        {1.5f, 6, "1.5"},       {2.0f, 6, "2"}, {0.0f, 6, "0"},   {-0.0f, 6, "-0"}, {100.0f, 6, "100"},
        {1234.5f, 6, "1234.5"}, {3.0f, 0, "3"}, {10.0f, 3, "10"}, {0.5f, 3, "0.5"}, {-2.5f, 6, "-2.5"},
    };
    for (const Case& c : cases)
    {
        char buffer[64];
        const int n = FormatFloatTrimmed(buffer, sizeof(buffer), c.x, c.precision);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(n, static_cast<int>(strlen(c.expected)));
    }
    char buffer[64];
    FormatFloatTrimmed(buffer, sizeof(buffer), FLT_MAX, 6);
    // The largest float is written out with all 39 digits and no exponent, so callers need a
    // buffer of at least 40 bytes for it.
    EXPECT_STREQ(buffer, "340282346638528859811704183484516925440");
}

TEST(StrUtilsFormat, FloatListsInEveryMode)
{
    EXPECT_EQ(Floats({0.0f, -2.5f}, 1), "0x00000000 0 0x000020C0 -2.5");
    EXPECT_EQ(Floats({0.0f, -2.5f}, 2), "0x0 0 0x000020C0 -2.5");
    EXPECT_EQ(Floats({0.0f, -2.5f}, 0), "0 -2.5");
    EXPECT_EQ(Floats({1.0f}, 3), "0000803F 1");
    // The precision shortens the decimal part alone; the hex part still carries the exact value,
    // and that is the part the reader uses.
    EXPECT_EQ(Floats({0.123456f}, 2, 3), "0x80D6FC3D 0.123");
    EXPECT_EQ(Floats({}, 1), "");

    // A buffer that is too small cuts the text and keeps it terminated.
    char small[8];
    const float values[] = {1.0f, 2.0f};
    // Seven characters and the terminator fill the 8 bytes, cutting the first hex value in the
    // middle. The return value is the length stored, not the length wanted.
    const int n = FormatFloats(small, sizeof(small), values, 2, 1, 6);
    EXPECT_EQ(n, 7);
    EXPECT_STREQ(small, "0x00008");
}

TEST(StrUtilsFormat, VsnprintfAlwaysTerminates)
{
    const std::string forty(40, 'f');
    char buffer[16];
    // Returns the 15 bytes stored, where the C library's snprintf would return 40. With a null
    // buffer of size 0, as at the end, the result is the full length of 40.
    EXPECT_EQ(Zek::Snprintf(buffer, sizeof(buffer), "%s", forty.c_str()), 15);
    EXPECT_EQ(std::string(buffer), forty.substr(0, 15));
    EXPECT_EQ(Zek::Snprintf(buffer, sizeof(buffer), "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");
    EXPECT_EQ(Zek::Snprintf(nullptr, 0, "%s", forty.c_str()), 40);
}

TEST(StrUtilsParse, FloatLists)
{
    // A run of spaces, commas, tabs or line breaks counts as one separator, so leading ones and
    // doubled commas produce no extra values.
    EXPECT_EQ(Parse(" , 3"), std::vector<float>({3.0f}));
    EXPECT_EQ(Parse(""), std::vector<float>());
    EXPECT_EQ(Parse("0x0000803F 1, 2.5"), std::vector<float>({1.0f, 2.5f}));
    EXPECT_EQ(Parse("1,2,,3"), std::vector<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(Parse("1\n2\t3"), std::vector<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(Parse("0x0 0 0x000020C0 -2.5"), std::vector<float>({0.0f, -2.5f}));
    EXPECT_EQ(Parse("1 2 3 4 5", 3), std::vector<float>({1.0f, 2.0f, 3.0f}));

    // A token runs at most 31 bytes; the rest is read as the next one.
    const std::string digits(40, '1');
    // The 40 digits are read as 31 and then 9, so the second value is nine ones.
    const std::vector<float> split = Parse(digits.c_str());
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[1], 111111111.0f);

    // The stride places values inside records; it is raised to at least 4 bytes.
    struct Record
    {
        float value;
        float untouched[2];
    } records[3] = {};
    records[0].untouched[0] = 9.0f;
    // With a stride of 12 bytes the values land at offsets 0, 12 and 24, stepping over the two
    // floats between them.
    EXPECT_EQ(ParseFloats("4 5 6", &records[0].value, sizeof(Record), 3), 3);
    EXPECT_EQ(records[0].value, 4.0f);
    EXPECT_EQ(records[1].value, 5.0f);
    EXPECT_EQ(records[2].value, 6.0f);
    EXPECT_EQ(records[0].untouched[0], 9.0f);
    float packed[2] = {};
    // A stride of 0 taken literally would put both values in packed[0].
    EXPECT_EQ(ParseFloats("7 8", packed, 0, 2), 2);
    EXPECT_EQ(packed[1], 8.0f);
}

TEST(StrUtilsParse, VectorsZeroWhatIsMissing)
{
    const Zek::Vector2 v2 = ParseVector2("3");
    EXPECT_EQ(v2.x, 3.0f);
    EXPECT_EQ(v2.y, 0.0f);
    // The hex and decimal texts together are one value, y, so z is missing and becomes 0.
    const Zek::Vector3 v3 = ParseVector3("1 0x000020C0 -2.5");
    EXPECT_EQ(v3.x, 1.0f);
    EXPECT_EQ(v3.y, -2.5f);
    EXPECT_EQ(v3.z, 0.0f);
    const Zek::Vector4 v4 = ParseVector4("");
    EXPECT_EQ(v4.x, 0.0f);
    EXPECT_EQ(v4.w, 0.0f);
    // A fifth number is ignored: w takes the fourth.
    const Zek::Vector4 full = ParseVector4("1,2,3,4,5");
    EXPECT_EQ(full.w, 4.0f);
}

TEST(StrUtilsHash, FileFormatValues)
{
    // These values key archive directories and caches on disk, so they are pinned here.
    EXPECT_EQ(Zek::HashString("", 0), 5381u);
    // The second argument is added to the start value: 5381 + 7 = 5388. Each byte then multiplies
    // the hash by 33 and is combined by exclusive or, so "a" gives 177573 ^ 97 = 177604.
    EXPECT_EQ(Zek::HashString("", 7), 5388u);
    EXPECT_EQ(Zek::HashString("a", 0), (5381u * 33u) ^ 97u);
    EXPECT_EQ(Zek::HashString("ab", 0), (((5381u * 33u) ^ 97u) * 33u) ^ 98u);
    EXPECT_EQ(Zek::HashString("\xff", 0), (5381u * 33u) ^ 0xFFFFFFFFu);  // bytes are signed
    EXPECT_NE(Zek::HashString("Frame"), Zek::HashString("FRAME"));

    EXPECT_EQ(StrHashNoCase("Frame"), StrHashNoCase("FRAME"));
    EXPECT_EQ(StrHashNoCase("frame"), Zek::HashString("frame"));
    // The byte 0x80 is no ASCII letter and passes the case folding unchanged, then widens with its
    // sign to 0xFFFFFF80. For letters the result equals HashString of the lower-case text.
    EXPECT_EQ(StrHashNoCase("\x80"), (5381u * 33u) ^ 0xFFFFFF80u);
}

TEST(StrUtilsPath, FunctionsOverText)
{
    EXPECT_STREQ(GetExtensionPart("a.b/c"), "b/c");
    EXPECT_STREQ(GetExtensionPart("noext"), "");
    // Unlike the string class's GetFileName, this function does not split at a colon.
    EXPECT_STREQ(GetFileNamePart("C:file"), "C:file");
    EXPECT_STREQ(GetFileNamePart("x/y\\z.png"), "z.png");
    EXPECT_EQ(GetFileNamePart(nullptr), nullptr);
    EXPECT_EQ(GetExtensionLower("Tex.DDS"), "dds");

    // The last dot counts wherever it stands, so dir.d\f strips to dir. The directory keeps its
    // trailing separator and is empty when there is none, so a sibling path is the directory with
    // the new name put after it.
    struct Case
    {
        const char* text;
        const char* stripped;
        const char* replaced;  // with "png"
        const char* directory;
        const char* sibling;  // with "b.txt"
    } cases[] = {
        {"x/y/z.txt", "x/y/z", "x/y/z.png", "x/y/", "x/y/b.txt"},
        {"file.txt", "file", "file.png", "", "b.txt"},
        {"a.tga", "a", "a.png", "", "b.txt"},
        {"dir.d\\f", "dir", "dir.png", "dir.d\\", "dir.d\\b.txt"},
        {"", "", ".png", "", "b.txt"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StripExtension(c.text), c.stripped) << c.text;
        EXPECT_EQ(ReplaceExtension(c.text, "png"), c.replaced) << c.text;
        EXPECT_EQ(GetDirectory(c.text), c.directory) << c.text;
        EXPECT_EQ(GetSiblingPath(c.text, "b.txt"), c.sibling) << c.text;
    }
    // Null text is treated as empty, a dot given with the extension is not doubled, and a null
    // extension just strips the old one.
    EXPECT_EQ(ReplaceExtension(nullptr, ".msh"), ".msh");
    EXPECT_EQ(ReplaceExtension("a.tga", nullptr), "a");
}

TEST(StrUtilsPath, ResolveRelative)
{
    // Each leading ../ takes one folder off the base: content/guis/HV/ with ../fonts/a.fnt loses
    // HV and gives content/guis/fonts/a.fnt. The base may lack its trailing slash, climbing past
    // its top stops there, and a path that doesn't start with ../ is returned without the base.
    struct Case
    {
        const char* base;
        const char* path;
        const char* expected;
    } cases[] = {
        {"content/guis/HV/", "../fonts/a.fnt", "content/guis/fonts/a.fnt"},
        {"content/guis/HV", "../fonts/a.fnt", "content/guis/fonts/a.fnt"},
        {"content/guis/HV/", "../../a.png", "content/a.png"},
        {"content/guis/HV/", "fonts/a.fnt", "fonts/a.fnt"},  // relative to the read root
        {"x/", "../../a", "a"},
        {"content/guis/", "..\\a", "..\\a"},  // only the '/' form climbs
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRelativePath(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(StrUtilsPath, MakeRelative)
{
    // Shared leading folders are dropped and each base folder left over becomes ../: against
    // content/textures/x.png the base content/guis/HV/ has guis and HV left, hence
    // ../../textures/x.png. The last part of the path is a file name and is not matched as a
    // folder, so a/b against a/b gives ../b.
    struct Case
    {
        const char* base;
        const char* path;
        const char* expected;
    } cases[] = {
        {"content/guis/HV/", "content/guis/HV/atlas.png", "atlas.png"},
        {"content/guis/HV", "content/guis/HV/atlas.png", "atlas.png"},
        {"content/guis/HV/", "content/textures/x.png", "../../textures/x.png"},
        {"content/guis/HV/", "other.png", "../../../other.png"},
        {"a/b", "a/b", "../b"},
        {"content/guis/HV/", "", ""},
        {"", "a/b.png", "a/b.png"},
        {"a//b/", "c.png", "../../c.png"},  // of doubled separators only every other one counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeRelativePath(c.base, c.path), c.expected) << c.base << " , " << c.path;

    // Made relative, then resolved against the same folder, a path comes back.
    EXPECT_EQ(ResolveRelativePath("content/guis/HV/",
                                  MakeRelativePath("content/guis/HV/", "content/fonts/a.fnt").GetBuffer()),
              "content/fonts/a.fnt");
}

TEST(StrUtilsSmall, SeparatorsListsAndPrefixes)
{
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_FALSE(IsPathSeparator(':'));
    EXPECT_TRUE(IsPathSeparatorOrColon(':'));
    EXPECT_TRUE(IsDigit('7'));
    EXPECT_FALSE(IsDigit('a'));

    // The null entry ends the list, as no count is passed. Matching ignores case, and the last
    // argument is returned when the name is not found.
    const char* names[] = {"low", "Medium", "HIGH", nullptr};
    EXPECT_EQ(FindNameInList("medium", names, -1), 1);
    EXPECT_EQ(FindNameInList("high", names, -1), 2);
    EXPECT_EQ(FindNameInList("ultra", names, 0), 0);

    const char* text = "content/guis";
    // Returns a pointer into the same text, so the comparison is by address; when the prefix
    // doesn't match, case included, the original pointer comes back.
    EXPECT_EQ(SkipPrefix(text, "content/"), text + 8);
    EXPECT_EQ(SkipPrefix(text, "Content/"), text);
    DebugPrintf("%d", 1);
}
