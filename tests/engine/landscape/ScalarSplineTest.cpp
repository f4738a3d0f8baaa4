/*
 * Checks scalar curves made from presets or read from XML text, and the clamping and mapping that
 * Get adds to the raw curve of Evaluate. CurveDoc turns a piece of XML into a root node, which
 * ReadCurve or ReadVectorCurve searches for a named element with a key count and the keys as plain
 * numbers. Reading replaces the keys a curve had, but only if the element is there and starts with
 * text. The tests therefore start from a preset and compare both the return value and the keys
 * left.
 */
#include "engine/landscape/ScalarSpline.h"

#include "engine/core/Xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{

// The root of a document holding one curve element with the given text.
struct CurveDoc
{
    // The root belongs to doc, so it is valid as long as this object lives.
    explicit CurveDoc(const std::string& body) { root = doc.Parse(Zek::CStrL(("<G>" + body + "</G>").c_str())); }
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = nullptr;
};

}  // namespace

TEST(ScalarSpline, PresetsGiveTheirShapes)
{
    struct Case
    {
        int preset;
        float at0, atHalf, at1;
        int keys;
    };
    // Presets 9 and -1 lie outside the known ones and give a curve without keys, which reads as 0
    // everywhere. Presets 7 and 8 agree at these three points and differ in their number of keys.
    const Case cases[] = {{0, 0.5f, 0.5f, 0.5f, 2}, {1, 1, 1, 1, 2},        {2, 0, 0, 0, 2},        {3, 0, 0.5f, 1, 2},
                          {4, 1, 0.5f, 0, 2},       {5, 0.5f, 0.75f, 1, 2}, {6, 0.5f, 0.25f, 0, 2}, {7, 0, 1, 0, 3},
                          {8, 0, 1, 0, 5},          {9, 0, 0, 0, 0},        {-1, 0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        const CScalarSpline s(CScalarSpline::Kind_Unit, c.preset, nullptr);
        EXPECT_EQ(s.GetNumKeys(), c.keys) << c.preset;
        EXPECT_NEAR(s.Get(0.0f), c.at0, 1e-6f) << c.preset;
        EXPECT_NEAR(s.Get(0.5f), c.atHalf, 1e-6f) << c.preset;
        EXPECT_NEAR(s.Get(1.0f), c.at1, 1e-6f) << c.preset;
        EXPECT_STREQ(s.GetName(), "");
    }
}

// The signed kind maps a value v to 2v - 1: the constant presets 1, 0 and 0.5 become 1, -1 and 0.
TEST(ScalarSpline, SignedKindMapsToMinusOneToOne)
{
    EXPECT_EQ(CScalarSpline(CScalarSpline::Kind_Signed, 1, "g").Get(0.3f), 1.0f);
    EXPECT_EQ(CScalarSpline(CScalarSpline::Kind_Signed, 2, "g").Get(0.3f), -1.0f);
    EXPECT_NEAR(CScalarSpline(CScalarSpline::Kind_Signed, 0, "g").Get(0.9f), 0.0f, 1e-6f);
}

TEST(ScalarSpline, GetStaysInRangeWhereTheCurveOvershoots)
{
    for (int kind : {0, 1})
    {
        CScalarSpline s(kind, 2, nullptr);
        s.Clear();
        // Sharp steps make the Catmull-Rom curve swing past 0 and 1 between the keys and beyond them.
        const float keys[][2] = {{0, 0}, {0.1f, 1}, {0.2f, 0}, {0.3f, 1}, {0.4f, 1}, {0.5f, 0}};
        for (const auto& k : keys)
            s.AppendKey(k[0], k[1]);
        float lowest = 1e9f, highest = -1e9f, rawLow = 1e9f, rawHigh = -1e9f;
        // Runs from -0.2 to 1.2, past the first key at 0 and the last at 0.5, so the stretches
        // beyond the keys are covered too.
        for (int i = -20; i <= 120; ++i)
        {
            const float t = static_cast<float>(i) / 100.0f;
            lowest = std::min(lowest, s.Get(t));
            highest = std::max(highest, s.Get(t));
            rawLow = std::min(rawLow, s.Evaluate(t));
            rawHigh = std::max(rawHigh, s.Evaluate(t));
        }
        // The raw curve has to leave 0 to 1, or the limits checked below would say nothing about
        // clamping.
        EXPECT_LT(rawLow, 0.0f);
        EXPECT_GT(rawHigh, 1.0f);
        EXPECT_EQ(lowest, kind == 0 ? 0.0f : -1.0f);
        EXPECT_EQ(highest, 1.0f);
    }
}

TEST(ScalarSpline, ReadCurveTakesTheKeysOfTheText)
{
    struct Case
    {
        const char* body;
        int read;        // return value
        int keys;        // keys after reading
        float lastTime;  // time of the last key, when there are keys
    };
    // A return value of 0 has two meanings, told apart by the keys: a count of 0 or less empties
    // the curve, while missing text leaves the two keys of preset 4. Numbers after the count are
    // pairs of time and value, and a pair without its value is dropped, as in the row that
    // announces 5 keys.
    const Case cases[] = {
        {"<Len>3, 0, 0, 0.5, 1, 1, 0</Len>", 3, 3, 1.0f},
        {"<LEN>2 0 1 0x0000803F 1 0</LEN>", 2, 2, 1.0f},   // names ignore case; exact floats
        {"<Len>5 0 0 0.5 1 1</Len>", 2, 2, 0.5f},          // more keys announced than present
        {"<Len>3.9 0 0 0.5 1 1 0 2 2</Len>", 3, 3, 1.0f},  // the count is truncated
        {"<Len>0</Len>", 0, 0, 0.0f},                      // an empty curve
        {"<Len>-4 0 0</Len>", 0, 0, 0.0f},
        {"<Len>nan 0 0</Len>", 0, 0, 0.0f},
        {"<Len></Len>", 0, 2, 1.0f},               // no text: the preset stays
        {"<Len><X/>2 0 0 1 1</Len>", 0, 2, 1.0f},  // the first child is not text
        {"<Other>2 0 0 1 1</Other>", 0, 2, 1.0f},  // no such element
    };
    for (const Case& c : cases)
    {
        CurveDoc d(c.body);
        ASSERT_NE(d.root, nullptr) << c.body;
        CScalarSpline curve(0, 4, "Length");
        EXPECT_EQ(ReadCurve("Len", d.root, curve), c.read) << c.body;
        ASSERT_EQ(curve.GetNumKeys(), c.keys) << c.body;
        if (c.keys > 0)
        {
            EXPECT_EQ(curve.GetTimes()[c.keys - 1], c.lastTime) << c.body;
        }
    }
    CurveDoc d("<Len>3, 0, 0, 0.5, 1, 1, 0</Len>");
    CScalarSpline curve(0, 4, "Length");
    ReadCurve("Len", d.root, curve);
    EXPECT_EQ(curve.GetPoints()[1], 1.0f);
    EXPECT_EQ(curve.GetTimes()[1], 0.5f);
    EXPECT_EQ(curve.GetPoints()[2], 0.0f);

    CurveDoc empty("<Len>0</Len>");
    ReadCurve("Len", empty.root, curve);
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f) << "a curve without keys is 0";
    EXPECT_EQ(curve.Get(0.5f), 0.0f);
}

TEST(ScalarSpline, ReadCurveKeepsFileOrderAndAtMost128Keys)
{
    // Announces 500 keys and holds 300, both above the limit of 128. The times fall from 300 by
    // one per key, so the last one kept, key 127, has time 300 - 127 = 173.
    std::string text = "500";
    for (int i = 0; i < 300; ++i)
        text += " " + std::to_string(300 - i) + " 0.5";
    CurveDoc d("<C>" + text + "</C>");
    CScalarSpline curve;
    EXPECT_EQ(ReadCurve("C", d.root, curve), 128);
    ASSERT_EQ(curve.GetNumKeys(), 128);
    EXPECT_EQ(curve.GetTimes()[0], 300.0f) << "keys are not sorted";
    EXPECT_EQ(curve.GetTimes()[127], 173.0f);

    Zek::TSpline_CatmullRom<Zek::Vector3> shape;
    // A vector key takes four numbers, the time and then x, y and z. The 7 after the second key is
    // left unread.
    CurveDoc v("<Shape>2, 0, 0 0 0, 1, 1 5 2, 7</Shape>");
    EXPECT_EQ(ReadVectorCurve("shape", v.root, shape), 2);
    EXPECT_EQ(shape.GetPoints()[1], Zek::Vector3(1, 5, 2));

    std::string big = "1000";
    for (int i = 0; i < 200 * 4; ++i)
        big += " 1";
    CurveDoc b("<Shape>" + big + "</Shape>");
    EXPECT_EQ(ReadVectorCurve("Shape", b.root, shape), 128);
}
