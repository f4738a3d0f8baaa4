/*
 * Runs one Serialize function in both directions to show that an archive writes what differs from
 * the default and, when reading, takes a field from its attribute or else from the default. Save
 * turns a Sample into text, and Load reads text into a Sample with several fields first set wrong.
 * The remaining tests cover arrays, enumerations and children chosen by type name, with a log file
 * catching the warnings.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/XmlArchive.h"
#include "tests/support/Scratch.h"

using namespace Zek;

namespace
{

// Names indexed by the enumeration's value; the null entry ends the list.
const char* const kShapes[] = {"Box", "Sphere", "Capsule", nullptr};

// The defaults stand here twice, as member initializers and as arguments in Serialize. The two
// must agree, or an untouched Sample would write attributes and no longer come out as an empty
// element.
struct Sample
{
    bool visible = true;
    int count = 3;
    uint8_t alpha = 200;
    float scale = 1.0f;
    float exact = 0.1f;
    Vector2 uv = Vector2(0.0f, 0.0f);
    Vector3 offset = Vector3(1.0f, 2.0f, 3.0f);
    float tint[4] = {1, 1, 1, 1};
    Vector2i cell = Vector2i(0, 0);
    CStrL name = "Default";
    CAtom tag;
    Color color = Color(255, 255, 255, 255);
    float glow[4] = {0.5f, 0.25f, 0, 1};
    uint32_t flags = 0x5;
    int shape = 1;

    void Serialize(CXmlArchive& ar)
    {
        static const float one[4] = {1, 1, 1, 1};
        static const float glowDefault[4] = {0.5f, 0.25f, 0, 1};
        ar.Bool("Visible", visible, true);
        ar.Int("Count", count, 3);
        ar.Byte("Alpha", alpha, 200);
        // The last argument is the float mode: 0 writes rounded decimals, 1 keeps the exact bits.
        ar.Float("Scale", scale, 1.0f, 0);
        ar.Float("Exact", exact, 0.1f, 1);
        ar.Vec2("UV", uv, Vector2(0.0f, 0.0f), 1);
        ar.Vec3("Offset", offset, Vector3(1.0f, 2.0f, 3.0f), 1);
        ar.Vec4("Tint", tint, one, 1);
        ar.Vec2i("Cell", cell, Vector2i(0, 0));
        ar.String("Name", name, "Default");
        ar.Atom("Tag", tag, "");
        ar.Color("Color", color, Color(255, 255, 255, 255));
        // Four floats that pass through bytes, so 0.5 reads back as 128 / 255 and not as 0.5.
        ar.Color("Glow", glow, glowDefault);
        // The number is a bit index, and each bit has a default of its own: bits 0 and 2 on and
        // bit 1 off make up 0x5.
        ar.Flag("Lit", flags, 0, true);
        ar.Flag("Cast", flags, 1, false);
        ar.Flag("Recv", flags, 2, true);
        ar.Enum("Shape", shape, kShapes, 1);
    }
};

// The archive's last argument, false, selects writing: Serialize fills the root element, which the
// document then turns into text. With digits set, booleans come out as 0 and 1.
std::string Save(Sample& sample, bool digits = false)
{
    CXmlDocument doc(digits);
    doc.SetRoot(doc.NewElement("Sample"));
    CXmlArchive ar(0, doc.GetRoot(), false);
    sample.Serialize(ar);
    CStrL out;
    doc.ToString(out);
    return out.GetBuffer();
}

Sample Load(const std::string& text)
{
    CXmlDocument doc;
    Sample sample;
    // Start from values that differ from every default, so that reading must set each field.
    sample.visible = false;
    sample.count = -1;
    sample.alpha = 1;
    sample.scale = 9;
    sample.name = "junk";
    sample.flags = 0;
    sample.shape = 2;
    // True selects reading. The document has to stay alive while Serialize goes through its nodes.
    CXmlArchive ar(0, doc.Parse(CStrL(text.c_str())), true);
    sample.Serialize(ar);
    return sample;
}

// Lets a test compare bit patterns, where == would take 0.0 and -0.0 for equal.
uint32_t Bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// Sends the global log to a scratch file for one test, and to /dev/null afterwards so that later
// tests do not write into it.
class XmlArchiveLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mPath = mDir.File("archive.log");
        gLog.Open(mPath.c_str());
    }
    void TearDown() override { gLog.Open("/dev/null"); }
    // Reads while the log is still open, so it counts on the lines having reached the file by
    // then.
    std::string LogText() { return ReadWholeFile(mPath); }
    ScratchDir mDir{"zel_xmlarchive_"};
    std::string mPath;
};

}  // namespace

TEST(XmlArchive, DefaultsAreNotWrittenAndReloadAsDefaults)
{
    Sample defaults;
    EXPECT_EQ(Save(defaults), "<Sample/>");
    const Sample loaded = Load("<Sample/>");
    EXPECT_TRUE(loaded.visible);
    EXPECT_EQ(loaded.count, 3);
    EXPECT_EQ(loaded.alpha, 200);
    EXPECT_EQ(loaded.scale, 1.0f);
    EXPECT_EQ(loaded.exact, 0.1f);
    EXPECT_EQ(loaded.offset, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(loaded.tint[3], 1.0f);
    EXPECT_EQ(loaded.name, "Default");
    EXPECT_STREQ(loaded.tag.GetText(), "");
    EXPECT_EQ(loaded.color.r, 255);
    EXPECT_EQ(loaded.glow[0], 128 / 255.0f) << "colours of floats pass through bytes";
    EXPECT_EQ(loaded.flags, 0x5u);
    EXPECT_EQ(loaded.shape, 1);

    // A missing element reads from the empty node: every default again.
    CXmlDocument doc;
    // The first argument is a tag that Child hands on, even to an archive for a missing element.
    CXmlArchive ar(7, doc.Parse(CStrL("<Root/>")), true);
    CXmlArchive missing = ar.Child("Nothing");
    EXPECT_EQ(missing.GetNode(), &gXmlEmptyNode);
    EXPECT_EQ(missing.GetTag(), 7);
    // The root's name is not checked: an element called Other reads like an empty Sample.
    Sample fromMissing = Load("<Other/>");
    EXPECT_EQ(fromMissing.count, 3);
}

TEST(XmlArchive, ChangedFieldsRoundTrip)
{
    Sample s;
    s.visible = false;
    s.count = -12;
    s.alpha = 7;
    s.scale = 2.5f;
    s.exact = 1.0f / 3.0f;
    // FLT_MAX here and the tiny 1e-45 below test the exact mode; six decimals would turn the
    // latter into 0.
    s.uv = Vector2(0.5f, -FLT_MAX);
    s.offset = Vector3(-1.0f, 1e-45f, 3.0f);
    s.tint[0] = 0.25f;
    s.cell = Vector2i(4, -5);
    s.name = "Fairway";
    s.tag.Assign("rough");
    s.color = Color(1, 2, 3, 4);
    s.glow[2] = 1.0f;
    // 0x6 clears bit 0, sets bit 1 and leaves bit 2 on. Lit and Cast therefore differ from their
    // defaults and are written, while Recv is left out.
    s.flags = 0x6;
    s.shape = 2;
    const std::string text = Save(s);
    EXPECT_EQ(text.find("Visible=\"false\""), text.find("Visible"));
    EXPECT_NE(text.find("Name=\"Fairway\""), std::string::npos);
    EXPECT_NE(text.find("Shape=\"Capsule\""), std::string::npos);
    EXPECT_NE(text.find("Cast=\"true\""), std::string::npos);
    EXPECT_NE(text.find("Lit=\"false\""), std::string::npos);
    EXPECT_EQ(text.find("Recv"), std::string::npos);

    const Sample r = Load(text);
    EXPECT_FALSE(r.visible);
    EXPECT_EQ(r.count, -12);
    EXPECT_EQ(r.alpha, 7);
    EXPECT_EQ(r.scale, 2.5f);
    EXPECT_EQ(Bits(r.exact), Bits(1.0f / 3.0f));
    EXPECT_EQ(Bits(r.uv.y), Bits(-FLT_MAX));
    EXPECT_EQ(Bits(r.offset.y), Bits(1e-45f));
    EXPECT_EQ(r.tint[0], 0.25f);
    EXPECT_EQ(r.cell.y, -5);
    EXPECT_EQ(r.name, "Fairway");
    EXPECT_STREQ(r.tag.GetText(), "rough");
    EXPECT_EQ(r.color.a, 4);
    EXPECT_EQ(r.glow[2], 1.0f);
    EXPECT_EQ(r.flags, 0x6u);
    EXPECT_EQ(r.shape, 2);

    EXPECT_NE(Save(s, true).find("Visible=\"0\""), std::string::npos);
}

TEST(XmlArchive, FloatModesAndTextCase)
{
    Sample s;
    s.scale = 1.0f / 3.0f;  // mode 0: 6 decimals
    s.name = "DEFAULT";     // differs only in case: not written
    const std::string text = Save(s);
    EXPECT_EQ(text, "<Sample Scale=\"0.333333\"/>");
    const Sample r = Load(text);
    EXPECT_EQ(r.scale, 0.333333f);
    // The attribute was skipped, so reading gives the default's own spelling and the upper case is
    // lost.
    EXPECT_EQ(r.name, "Default");
}

TEST(XmlArchive, Arrays)
{
    CXmlDocument doc;
    doc.SetRoot(doc.NewElement("Root"));
    CXmlArchive writer(0, doc.GetRoot(), false);
    // An array of length 0 adds no element to the text, and reading the absent element gives a
    // count of 0 again.
    CXmlArchive none = writer.BeginArray("Empty", 0);
    EXPECT_EQ(none.GetCount(), 0);
    CXmlArchive items = writer.BeginArray("Items", 2);
    for (int i = 0; i < 2; ++i)
    {
        CXmlArchive item = items.NextChild("Item");
        int value = 10 + i;
        item.Int("Value", value, 0);
    }
    CStrL text;
    doc.ToString(text);
    EXPECT_EQ(std::string(text.GetBuffer()),
              "<Root>\n  <Items Count=\"2\">\n    <Item Value=\"10\"/>\n    <Item Value=\"11\"/>\n  </Items>\n</Root>");

    CXmlDocument in;
    CXmlArchive reader(0, in.Parse(text), true);
    EXPECT_EQ(reader.BeginArray("Empty", 0).GetCount(), 0);
    // Element names match without regard to case, and when reading the count comes from the file,
    // not from the argument 0.
    CXmlArchive back = reader.BeginArray("items", 0);
    ASSERT_EQ(back.GetCount(), 2);
    for (int i = 0; i < back.GetCount(); ++i)
    {
        int value = 0;
        back.ChildAt("Item", i).Int("Value", value, 0);
        EXPECT_EQ(value, 10 + i);
    }

    CXmlDocument counted;
    CXmlArchive noCount(0, counted.Parse(CStrL("<R><A><x/><y/><!--c--><z/></A><B Count=\"5\"><x v=\"1\"/></B></R>")),
                        true);
    // Without a Count attribute the child elements are counted and the comment is skipped: x, y
    // and z make 3. Where Count is present it wins, so B reports 5 with a single child.
    EXPECT_EQ(noCount.BeginArray("A", 0).GetCount(), 3);
    CXmlArchive five = noCount.BeginArray("B", 0);
    ASSERT_EQ(five.GetCount(), 5);
    int v = -1;
    five.ChildAt("x", 4).Int("v", v, 42);
    EXPECT_EQ(v, 42) << "elements past the children read their defaults";
}

TEST_F(XmlArchiveLog, EnumerationsAndPolymorphicChildren)
{
    CXmlDocument doc;
    doc.SetRoot(doc.NewElement("Root"));
    CXmlArchive writer(0, doc.GetRoot(), false);
    int shape = 1;
    // The last argument true writes the value although it equals the default; with false it is
    // left out.
    writer.Enum("Always", shape, kShapes, 1, true);
    writer.Enum("Never", shape, kShapes, 1, false);
    int type = 2;
    // The type name becomes the element's own name, so type 2 appears as Capsule.
    writer.PolymorphicChild(type, kShapes);
    type = 0;
    writer.PolymorphicChild(type, kShapes);
    CStrL text;
    doc.ToString(text);
    EXPECT_EQ(std::string(text.GetBuffer()), "<Root Always=\"Sphere\">\n  <Capsule/>\n  <Box/>\n</Root>");

    CXmlDocument in;
    CXmlArchive reader(0, in.Parse(CStrL("<Root A=\"sphere\" B=\"Cube\" C=\"\"><CAPSULE/><Unknown/></Root>")), true);
    int a = 0, b = 0, c = 0;
    reader.Enum("A", a, kShapes, 2);
    EXPECT_EQ(a, 1);
    // A name outside the table and an empty value both give the default, 2.
    reader.Enum("B", b, kShapes, 2);
    EXPECT_EQ(b, 2);
    reader.Enum("C", c, kShapes, 2);
    EXPECT_EQ(c, 2);
    int t1 = -1, t2 = -1, t3 = 9;
    // Each call takes the next child. CAPSULE matches despite its case and an unknown name gives
    // type 0; once the children run out, the type keeps its old value, 9, and the archive points
    // at the empty node.
    reader.PolymorphicChild(t1, kShapes);
    EXPECT_EQ(t1, 2);
    reader.PolymorphicChild(t2, kShapes);
    EXPECT_EQ(t2, 0);
    CXmlArchive absent = reader.PolymorphicChild(t3, kShapes);
    EXPECT_EQ(t3, 9);
    EXPECT_EQ(absent.GetNode(), &gXmlEmptyNode);
    // Cube, the empty value, Unknown and the absent child are all odd inputs, yet just two
    // warnings are expected.
    EXPECT_EQ(LogText(), "- Warning -\t: Unknown idx\n- Warning -\t: Could not serialize\n");
}
