/*
 * Exercises the XML document class both ways: trees are built and the exact bytes written are
 * compared, and text is parsed and the tree, typed getters, error messages and log lines are
 * checked. Nodes belong to their document, so each test keeps a CXmlDocument alive while it uses
 * them. Several tests write a tree and parse the result again, because the parser must accept what
 * the writer produces. The later tests feed in damaged, deeply nested and oversized text to check
 * that limits on nodes, attributes and depth hold.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

using namespace Zek;

namespace
{

std::string Write(const CXmlDocument& doc)
{
    CStrL out;
    doc.ToString(out);
    return out.GetBuffer();
}

// n open elements, and the n end tags that close them.
std::string Nested(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "<a>";
    return text;
}

std::string Closed(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "</a>";
    return text;
}

// Copies the bytes with memcpy, since reading a float through an integer pointer would break the
// aliasing rules. Comparing patterns also tells -0.0 from 0.0.
uint32_t Bits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

}  // namespace

// An element without children closes itself, and child elements go on lines of their own, two
// spaces deeper. The expected text has no XML header and no final line feed.
TEST(XmlWriter, ThreeLineExample)
{
    CXmlDocument doc;
    CXmlNode* root = doc.NewElement("root");
    doc.SetRoot(root);
    root->AddAttribute("a", "1");
    root->AddElement("c");
    EXPECT_EQ(Write(doc), "<root a=\"1\">\n  <c/>\n</root>");
}

TEST(XmlWriter, ExactBytesWithEscapesCommentsAndText)
{
    CXmlDocument doc;
    CXmlNode* root = doc.NewElement("Settings");
    doc.SetRoot(root);
    root->AddAttribute("Name", "a\"b&c'd<e>f");
    // A repeated attribute name is not merged: both are kept and written in the order added.
    root->AddAttribute("Name", "second");
    root->AddAttributeInt("Count", -3);
    root->AddAttributeUInt("Mask", 4000000000u);
    root->AddAttributeBool("On", true);
    CXmlNode* child = root->AddElement("Child");
    // Text stays on the line of its element, because a line break and indentation there would
    // become part of the text when read back.
    child->AddNode(XML_TEXT, "x < y & z");
    CXmlNode* group = root->AddElement("Group");
    // A comment goes out unescaped, right behind the start tag, while the element after it begins
    // a new line.
    group->AddNode(XML_COMMENT, " raw & kept ");
    group->AddElement("Leaf")->AddAttribute("k", "v");
    // The writer skips CDATA nodes, so nothing of this one may show up between Leaf and the end
    // tag of Group.
    group->AddNode(XML_CDATA, "never written");
    root->AddElement("Empty");
    EXPECT_EQ(Write(doc), "<Settings Name=\"a&quot;b&amp;c&apos;d&lt;e&gt;f\" Name=\"second\" Count=\"-3\" "
                          "Mask=\"4000000000\" On=\"true\">\n"
                          "  <Child>x &lt; y &amp; z</Child>\n"
                          "  <Group><!-- raw & kept -->\n"
                          "    <Leaf k=\"v\"/>\n"
                          "  </Group>\n"
                          "  <Empty/>\n"
                          "</Settings>");
}

TEST(XmlWriter, BooleansAsDigitsAndTypedAdders)
{
    CXmlDocument doc(true);
    CXmlNode* root = doc.NewElement("r");
    doc.SetRoot(root);
    root->AddAttributeBool("t", true);
    root->AddAttributeBool("f", false);
    root->AddAttributeVec2i("v", Vector2i(3, -4));
    const int rect[4] = {1, 2, 30, 40};
    root->AddAttributeRect("rc", rect);
    root->AddAttributeColor("c", Color(1, 2, 3, 4));
    root->AddAttributeColor("rgb", ColorRGB(5, 6, 7));
    // The last argument is the float mode: 0 writes the decimal alone, 1 puts the bit pattern in
    // front, 2 shortens the pattern of zero to 0x0, and 3 drops the 0x. The pattern lists the
    // bytes from lowest to highest, so 1.0, which is 0x3F800000, appears as 0000803F.
    root->AddAttributeFloat("f0", 1.5f, 0);
    root->AddAttributeFloat("f1", 1.0f, 1);
    root->AddAttributeFloat("f2", 0.0f, 2);
    root->AddAttributeFloat("f3", -2.5f, 3);
    root->AddAttributeVec2("v2", Vector2(0.0f, -2.5f), 1);
    EXPECT_EQ(Write(doc),
              "<r t=\"1\" f=\"0\" v=\"3 -4\" rc=\"1 2 30 40\" c=\"1 2 3 4\" rgb=\"5 6 7\" f0=\"1.5\" "
              "f1=\"0x0000803F 1\" f2=\"0x0 0\" f3=\"000020C0 -2.5\" v2=\"0x00000000 0 0x000020C0 -2.5\"/>");
}

TEST(XmlWriter, SaveWithoutRootWritesNothing)
{
    ScratchDir dir("zel_xml_none_");
    const std::string path = dir.File("none.xml");
    CXmlDocument doc;
    // Having no root is no error for a save: it reports success and creates no file.
    EXPECT_TRUE(doc.SaveFile(path.c_str()));
    EXPECT_FALSE(FileExists(path.c_str()));
}

TEST(XmlParser, ErrorMessageTable)
{
    struct Case
    {
        const char* text;
        const char* error;  // null: the parse fails without a message
    };
    // The message depends on where the text breaks off: "<a" fails among the attributes, but with
    // spaces behind the name the parser is already looking for '>'. In the last four rows the text
    // does not begin with an element's start tag, which gives a null root and no message.
    const Case cases[] = {
        {"<?xml version=\"1.0\"", "Missing end tag \"?>\" for xml header"},
        {"<?xml version=\"1.0\"?>  \n", "Unexpected end of data while parsing node"},
        {"<a><!-- open", "Unexpected end of data while parsing comment node"},
        {"<a><![CDATA[ open", "Unexpected end of data while parsing CDATA node"},
        {"<a><!DOCTYPE open", "Expected '>'"},
        {"<a>text", "Error while parsing text node"},
        {"<1a/>", "Error parsing element name"},
        {"< a/>", "Error parsing element name"},
        {"<a", "Unexpected end of data while parsing attributes"},
        {"<a x='1'", "Unexpected end of data while parsing attributes"},
        {"<a x/>", "Missing '=' in attribute assignment"},
        {"<a x=1/>", "Expected ' or \""},
        {"<a x='1/>", "Unexpected end of data while parsing attribute value"},
        {"<a x='1' ?>", "Expected '>'"},
        {"<a   ", "Expected '>'"},
        {"<a>", "Unexpected end of data while parsing element"},
        {"<a>  ", "Unexpected end of data while parsing node"},
        {"<a></ab>", "End tag error"},
        {"<a></b>", "Element end tag do not match start tag"},
        {"<a><b><c></b></c></a>", "Element end tag do not match start tag"},
        {"<!-- first --><a/>", nullptr},
        {"<!DOCTYPE a><a/>", nullptr},
        {"text<a/>", nullptr},
        {"</a>", nullptr},
    };
    for (const Case& c : cases)
    {
        CXmlDocument doc;
        EXPECT_EQ(doc.Parse(CStrL(c.text)), nullptr) << c.text;
        if (c.error)
        {
            ASSERT_NE(doc.GetError(), nullptr) << c.text;
            EXPECT_STREQ(doc.GetError(), c.error) << c.text;
        }
        else
            EXPECT_EQ(doc.GetError(), nullptr) << c.text;
    }
}

TEST(XmlParser, DocumentsWithoutRootSucceed)
{
    for (const char* text : {"", "   \n\t ", "\xEF\xBB\xBF  "})
    {
        CXmlDocument doc;
        // The longest text here has six bytes, so strcpy fits; a longer case needs a larger array.
        char buffer[16];
        strcpy(buffer, text);
        // The result is what tells an empty document from a failed one, since the root is null in
        // both cases.
        EXPECT_TRUE(doc.ParseBuffer(buffer, 3)) << text;
        EXPECT_EQ(doc.GetRoot(), nullptr);
        EXPECT_EQ(doc.GetError(), nullptr);
    }
}

TEST(XmlParser, StructureAndText)
{
    CXmlDocument doc;
    // The byte order mark, header, indentation, DOCTYPE, comment and CDATA leave no nodes behind.
    // Reading stops at the end tag of the root, so the lone < in the trailing junk causes no
    // error.
    CXmlNode* root =
        doc.Parse(CStrL("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<Root>\n  <Item x=\"1\" x='2'/>\n  <!DOCTYPE skipped>"
                        "<!-- dropped --><![CDATA[dropped]]>\n  <Other> hi <b/></Other>\n</Root> trailing junk <"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "Root");
    EXPECT_EQ(root->CountElements(), 2);
    ASSERT_NE(root->GetChild(0), nullptr);
    EXPECT_EQ(root->GetChild(0)->GetKind(), XML_ELEMENT) << "indentation makes no text node";
    EXPECT_EQ(root->GetChild(2), nullptr);

    CXmlNode* item = root->FindElement("ITEM");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->CountAttributes(), 2);
    // With two attributes of one name, the lookup by name gives the first; the second can be
    // reached by its index.
    EXPECT_EQ(item->GetAttributeInt("x", 0), 1);
    EXPECT_STREQ(item->FindAttribute(1)->GetValue(), "2");

    CXmlNode* other = root->FindElement("other");
    ASSERT_NE(other, nullptr);
    CXmlNode* text = other->GetChild(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetKind(), XML_TEXT);
    // Spaces around text are kept once it holds more than white space. A text node has its content
    // in its name.
    EXPECT_STREQ(text->GetName(), " hi ");
    EXPECT_EQ(other->GetChild(1)->GetKind(), XML_ELEMENT);
}

TEST(XmlParser, KeepsCommentsAndCdataWhenAsked)
{
    CXmlDocument doc;
    char text[] = "<a><!--c--><![CDATA[<raw>]]></a>";
    // Flags of 0 keep comments and CDATA as nodes, whereas Parse dropped both in the test above.
    // The content of CDATA is taken as it stands, so <raw> does not become an element.
    ASSERT_TRUE(doc.ParseBuffer(text, 0));
    CXmlNode* root = doc.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetChild(0)->GetKind(), XML_COMMENT);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "c");
    EXPECT_EQ(root->GetChild(1)->GetKind(), XML_CDATA);
    EXPECT_STREQ(root->GetChild(1)->GetName(), "<raw>");
}

TEST(XmlParser, EntitiesInValuesAndText)
{
    CXmlDocument doc;
    // The named entities lt, gt, amp, quot and apos are decoded. An unknown name and the numeric
    // form &#65; are no errors and stay in the text as written.
    CXmlNode* root = doc.Parse(CStrL("<a v=\"&lt;b&gt; &unknown; &amp;\" q='&quot;&apos;&#65;'>x&amp;y&lt;</a>"));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetAttribute("v", ""), "<b> &unknown; &");
    EXPECT_STREQ(root->GetAttribute("q", ""), "\"'&#65;");
    EXPECT_STREQ(root->GetChild(0)->GetName(), "x&y<");
}

TEST(XmlParser, LookupsAndDefaults)
{
    CXmlDocument doc;
    CXmlNode* root = doc.Parse(CStrL("<r Name=\"n\"/>"));
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->FindAttribute("Name"), nullptr);
    // Attribute names must match in case, unlike element names, where FindElement("ITEM") finds
    // Item.
    EXPECT_EQ(root->FindAttribute("name"), nullptr);
    EXPECT_STREQ(root->GetAttribute("missing", "def"), "def");
    EXPECT_EQ(root->GetAttributeInt("missing", 7), 7);
    EXPECT_EQ(root->FindElement("x"), nullptr);
}

TEST(XmlNode, GetElementWalksOnceAndStaysConsistent)
{
    CXmlDocument doc;
    CXmlNode* root = doc.Parse(CStrL("<r><a/>t<b/><!--c--><c/></r>"));
    ASSERT_NE(root, nullptr);
    // The index counts elements alone: the text t and the comment are passed over, so b is 1 and c
    // is 2.
    EXPECT_STREQ(root->GetElement(0)->GetName(), "a");
    EXPECT_STREQ(root->GetElement(1)->GetName(), "b");
    EXPECT_STREQ(root->GetElement(2)->GetName(), "c");

    // The calls now go back, past the end, forward and back to the start. A position remembered
    // from one call must not spoil the answer of the next, not even after an index that gave null.
    EXPECT_STREQ(root->GetElement(1)->GetName(), "b");
    EXPECT_EQ(root->GetElement(5), nullptr);
    EXPECT_STREQ(root->GetElement(2)->GetName(), "c");
    EXPECT_STREQ(root->GetElement(0)->GetName(), "a");
    EXPECT_EQ(root->GetElement(-1), nullptr);
}

TEST(XmlNode, TypedGetters)
{
    CXmlDocument doc;
    CXmlNode* root = doc.Parse(
        CStrL("<r b1=\"TRUE\" b2=\"False\" b3=\"0\" b4=\"\" b5=\"no\" u1=\"0x10\" u2=\"010\" u3=\"12\" i=\"42abc\" "
              "f1=\"0x0000803F 1\" f2=\"000020C0 -2.5\" f3=\"0.25\" f4=\"0x0 0\" "
              "v3=\"1 2\" v2=\"0x0000803F 1, 2.5\" c3=\"10 20 30\" c4=\"10.9 20 30 40\" rc=\"1.9 -2.9 3 4\"/>"));
    ASSERT_NE(root, nullptr);
    // The texts 0 and false, in mixed case too, read as false. The empty value and "no" read as
    // true, and the default is used when the attribute is missing.
    EXPECT_TRUE(root->GetAttributeBool("b1", false));
    EXPECT_FALSE(root->GetAttributeBool("b2", true));
    EXPECT_FALSE(root->GetAttributeBool("b3", true));
    EXPECT_TRUE(root->GetAttributeBool("b4", false));
    EXPECT_TRUE(root->GetAttributeBool("b5", false));
    EXPECT_FALSE(root->GetAttributeBool("missing", false));
    // The prefix picks the base: 0x10 is 16, the leading zero makes 010 octal and so 8, and 12 is
    // decimal.
    EXPECT_EQ(root->GetAttributeUInt("u1", 0), 16u);
    EXPECT_EQ(root->GetAttributeUInt("u2", 0), 8u);
    EXPECT_EQ(root->GetAttributeUInt("u3", 0), 12u);
    // Reading stops at the first character that is no digit, so 42abc gives 42 and not the
    // default.
    EXPECT_EQ(root->GetAttributeInt("i", 0), 42);
    // A bit pattern ahead of the decimal is accepted with or without 0x, and a plain decimal works
    // as well.
    EXPECT_EQ(root->GetAttributeFloat("f1", 0), 1.0f);
    EXPECT_EQ(root->GetAttributeFloat("f2", 0), -2.5f);
    EXPECT_EQ(root->GetAttributeFloat("f3", 0), 0.25f);
    EXPECT_EQ(root->GetAttributeFloat("f4", 9), 0.0f);
    // The text has two numbers and the default is a null pointer: the third component comes out as
    // 0, and a missing attribute gives the zero vector.
    const Vector3 v3 = root->GetAttributeVec3("v3", static_cast<const Vector3*>(nullptr));
    EXPECT_EQ(v3, Vector3(1, 2, 0));
    EXPECT_EQ(root->GetAttributeVec3("missing", static_cast<const Vector3*>(nullptr)), Vector3(0, 0, 0));
    // One attribute may mix the forms: x has a bit pattern with its decimal, y a decimal alone,
    // and a comma may stand between them.
    EXPECT_EQ(root->GetAttributeVec2("v2", Vector2(0, 0)), Vector2(1.0f, 2.5f));
    // Three numbers make an opaque colour: alpha becomes 255 although the default colour has alpha
    // 0.
    const Color c3 = root->GetAttributeColor("c3", Color(0, 0, 0, 0));
    EXPECT_EQ(c3.a, 255);
    EXPECT_EQ(c3.r, 10);
    const Color c4 = root->GetAttributeColor("c4", Color(0, 0, 0, 0));
    EXPECT_EQ(c4.r, 10);
    EXPECT_EQ(c4.a, 40);
    int rect[4];
    const int def[4] = {9, 9, 9, 9};
    // Fractions are cut toward zero, so 1.9 gives 1 and -2.9 gives -2.
    root->GetAttributeRect("rc", rect, def);
    EXPECT_EQ(rect[0], 1);
    EXPECT_EQ(rect[1], -2);
    EXPECT_EQ(rect[3], 4);
    root->GetAttributeRect("missing", rect, def);
    EXPECT_EQ(rect[2], 9);
}

TEST(XmlNode, ExactFloatsRoundTripBitExactly)
{
    std::mt19937 rng(99);
    std::vector<float> values = {
        0.0f,       -0.0f, 1.0f, -2.5f, FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, std::numeric_limits<float>::infinity(),
        3.14159274f};
    // Adds random bit patterns to the ten chosen values until there are 200. Patterns that are NaN
    // are dropped and drawn again, and the fixed seed gives the same set on each run.
    while (values.size() < 200)
    {
        const uint32_t bits = rng();
        float f;
        memcpy(&f, &bits, 4);
        if (!std::isnan(f))
            values.push_back(f);
    }
    CXmlDocument doc;
    CXmlNode* root = doc.NewElement("Floats");
    doc.SetRoot(root);
    for (size_t i = 0; i < values.size(); ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "f%zu", i);
        root->AddAttributeFloat(name, values[i], 1);
    }
    // Extreme values in all four components make a long attribute, which has to arrive whole.
    const float vec[4] = {-FLT_MAX, FLT_MAX, -1e-45f, -FLT_MAX};
    root->AddAttributeVec4("big", vec, 1);

    CXmlDocument reread;
    CXmlNode* back = reread.Parse(CStrL(Write(doc).c_str()));
    ASSERT_NE(back, nullptr);
    for (size_t i = 0; i < values.size(); ++i)
    {
        char name[32];
        snprintf(name, sizeof(name), "f%zu", i);
        EXPECT_EQ(Bits(back->GetAttributeFloat(name, 7.0f)), Bits(values[i])) << name;
    }
    float out[4];
    const float zero[4] = {0, 0, 0, 0};
    back->GetAttributeVec4("big", out, zero);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bits(out[i]), Bits(vec[i])) << "component " << i << " must not be cut";
}

TEST(XmlDocument, FilesLoadSaveAndLog)
{
    ScratchDir dir("zel_xml_files_");
    const std::string file = dir.File("folder/sub/doc.xml");
    const char* path = file.c_str();
    {
        CXmlDocument doc;
        // The file does not exist yet, so this creates a root named Settings. The save below must
        // then succeed although the path lies in subfolders.
        CXmlNode* root = doc.LoadOrCreate(path, "Settings");
        ASSERT_NE(root, nullptr);
        root->AddAttribute("Lang", "en");
        root->AddElement("Child")->AddAttributeInt("n", 3);
        ASSERT_TRUE(doc.SaveFile(path));
    }
    EXPECT_EQ(ReadWholeFile(path), "<Settings Lang=\"en\">\n  <Child n=\"3\"/>\n</Settings>");
    // A second document, so that what it finds can have come from nowhere but the file.
    CXmlDocument doc;
    CXmlNode* root = doc.LoadFile(path);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->FindElement("child")->GetAttributeInt("n", 0), 3);

    const std::string log = dir.File("xml.log");
    const std::string bad = dir.File("bad.xml");
    gLog.Open(log.c_str());
    // A missing file gives null and no log line; the file with broken text is the one reported, as
    // the single line expected below shows.
    EXPECT_EQ(doc.LoadFile(dir.File("missing.xml").c_str()), nullptr);
    ASSERT_TRUE(SaveFile(bad.c_str(), "<a>", 3));
    EXPECT_EQ(doc.LoadFile(bad.c_str()), nullptr);
    // Logging moves elsewhere before the file is read back, so the text compared is final.
    gLog.Open("/dev/null");
    EXPECT_EQ(ReadWholeFile(log), "- Warning -\t: Error in xml file: '" + bad + "'\n");
}

TEST(XmlDocument, LargeDocumentsGrowTheArena)
{
    std::string text = "<r>";
    for (int i = 0; i < 20000; ++i)
        text += "<item index=\"" + std::to_string(i) + "\" name=\"n\"/>";
    text += "</r>";
    CXmlDocument doc;
    CXmlNode* root = doc.Parse(CStrL(text.c_str()));
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->CountElements(), 20000);
    // The index rises by one each time, which suits a remembered position. Starting from the first
    // child on each call would take about 20000 * 20000 / 2 = 200 million steps.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(root->GetElement(i)->GetAttributeInt("index", -1), i);
    // The tree keeps growing after the parse, and the nodes handed out before must stay valid:
    // root is used throughout and must then count 20000 + 2000 elements.
    for (int i = 0; i < 2000; ++i)
        root->AddElement("more")->AddAttribute("long", std::string(100, 'x').c_str());
    EXPECT_EQ(root->CountElements(), 22000);
    EXPECT_NE(doc.Parse(CStrL("<b/>")), nullptr) << "a document is reusable after its arena grew";
}

// Parses many damaged forms of one valid document, and random bytes. No result is laid down for a
// single text; instead, a returned root must come without an error, and what is written from it
// must parse again.
TEST(XmlParser, SurvivesTruncatedAndRandomInput)
{
    // Holds a byte order mark, header, both kinds of quotes, entities, a comment, CDATA, a DOCTYPE
    // and an empty element, so that edits can strike in each of these.
    const std::string seed =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<Root a=\"1\" b='x &amp; y'>\n  <Item n=\"&lt;&gt;\"/>\n"
        "  <!-- note --><![CDATA[raw]]><!DOCTYPE d>\n  <Text> hi &quot; </Text>\n  <E></E>\n</Root>\n";
    std::mt19937 rng(2024);
    std::vector<std::string> corpus;
    // Takes each prefix, from the empty text to the whole seed, so the text breaks off once at
    // each byte.
    for (size_t n = 0; n <= seed.size(); ++n)
        corpus.push_back(seed.substr(0, n));
    const char specials[] = "<>/=\"'&!?-[] \n";
    for (int i = 0; i < 3000; ++i)
    {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = rng() % text.size();
            switch (rng() % 3)
            {
            case 0:
                // The values run from 1 to 255. A zero would end the text early, because it is
                // handed to the parser as a C string.
                text[at] = static_cast<char>(1 + rng() % 255);
                break;
            case 1:
                // sizeof counts the terminator too; taking off 1 keeps it from being picked.
                text[at] = specials[rng() % (sizeof(specials) - 1)];
                break;
            default:
                // Near the end erase removes just what is left, so asking for up to 8 characters
                // needs no check.
                text.erase(at, 1 + rng() % 8);
                break;
            }
            // The next edit takes rng() % text.size(), which would divide by zero on an empty
            // text.
            if (text.empty())
                text = "<";
        }
        corpus.push_back(text);
    }
    for (int i = 0; i < 500; ++i)
    {
        std::string text(1 + rng() % 80, ' ');
        for (char& c : text)
            c = static_cast<char>(1 + rng() % 255);
        corpus.push_back(text);
    }
    // The shared mutator, with markup pieces to insert; and nesting just inside and past the limit.
    zeltest::Mutator mutator(20, {"<", ">", "</", "/>", "<a>", "</a>", "=\"", "&amp;", "&#", "<!--", "-->", "<![CDATA[",
                                  "]]>", "<?", "?>", "'"});
    for (int i = 0; i < zeltest::FuzzCount(3000); ++i)
    {
        std::string text = mutator.Mutate(seed);
        // Cuts at the first zero byte, where the C string handed to Parse would end anyway, so the
        // stored text is the one parsed.
        if (text.find('\0') != std::string::npos)
            text.resize(text.find('\0'));
        corpus.push_back(text.empty() ? "<" : text);
    }
    // The x lies inside kXmlMaxDepth open elements and so is one level past the limit.
    corpus.push_back(Nested(kXmlMaxDepth) + "<x/>" + Closed(kXmlMaxDepth));

    int parsed = 0;
    for (const std::string& text : corpus)
    {
        CXmlDocument doc;
        CXmlNode* root = doc.Parse(CStrL(text.c_str()));
        if (root)
        {
            ++parsed;
            ASSERT_EQ(doc.GetError(), nullptr);
            CStrL out;
            doc.ToString(out);  // whatever parsed must also write
            CXmlDocument again;
            ASSERT_NE(again.Parse(out), nullptr) << "written text reparses: " << out.GetBuffer();
        }
        else if (doc.GetError())
        {
            // A null root without a message is allowed too, as for empty text or text that does
            // not begin with an element.
            ASSERT_GT(strlen(doc.GetError()), 0u);
        }
    }
    // Without this the test could pass with nothing parsed, and the write and reparse checks would
    // not have run.
    EXPECT_GT(parsed, 0);
}

// Nesting is recursion in the parser: 100,000 nested elements once overflowed the stack. Documents up to
// the limit parse; deeper ones are refused, and a file of them is refused with the log line.
TEST(XmlParser, NestingDeeperThanTheLimitIsRefused)
{
    CXmlDocument doc;
    ASSERT_NE(doc.Parse(CStrL((Nested(kXmlMaxDepth) + Closed(kXmlMaxDepth)).c_str())), nullptr);
    // One level past the limit finds a count that is off by one; 100000 finds recursion that runs
    // on before the check. The same document is used again after each refusal.
    for (int depth : {kXmlMaxDepth + 1, 100000})
    {
        EXPECT_EQ(doc.Parse(CStrL((Nested(depth) + Closed(depth)).c_str())), nullptr) << depth;
        ASSERT_NE(doc.GetError(), nullptr);
        EXPECT_STREQ(doc.GetError(), "Elements nested too deeply");
    }
    // Unclosed, as a hostile file would be.
    EXPECT_EQ(doc.Parse(CStrL(Nested(100000).c_str())), nullptr);

    ScratchDir dir("zel_xml_deep_");
    const std::string path = dir.File("deep.xml");
    const std::string log = dir.File("deep.log");
    const std::string text = Nested(100000);
    ASSERT_TRUE(SaveFile(path.c_str(), text.data(), static_cast<int>(text.size())));
    gLog.Open(log.c_str());
    EXPECT_EQ(doc.LoadFile(path.c_str()), nullptr);
    gLog.Open("/dev/null");
    // Searches instead of comparing the whole log, because the refusal for depth adds a line of
    // its own ahead of this one.
    EXPECT_NE(ReadWholeFile(log.c_str()).find("Error in xml file: '" + path + "'"), std::string::npos);
}

// What the reader builds is bounded: a text past a limit is refused whole, as for a syntax error, and one
// line names the file and the limit passed. Each limit is met exactly at the edge.
TEST(XmlLimits, TextsPastALimitAreRefusedWithTheLimitNamed)
{
    struct Case
    {
        std::string text;
        XmlLimits limits;
        XmlLimitPassed passed;  // XML_LIMIT_NONE: the text parses
        const char* reason;
    };
    auto many = [](const std::string& piece, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += piece;
        return s;
    };
    const std::string fiveNodes = "<r>x<a/>y<b/></r>";  // r, x, a, y, b: texts count as nodes
    const std::string sixAttributes = "<r a=\"1\" b=\"2\"><c d=\"3\" e=\"4\"/><f g=\"5\" h=\"6\"/></r>";
    // The limits stand in the order nodes, attributes, depth. The 1000 a elements and r make 1001
    // nodes, one past the limit. The attribute rows count over the whole document, 2 in each of
    // three elements. The row that asks for a depth of 5000 is held to 1024, which is the number
    // its message names.
    const Case cases[] = {
        {fiveNodes, {5, 100, 10}, XML_LIMIT_NONE, nullptr},
        {fiveNodes, {4, 100, 10}, XML_LIMIT_NODES, "more than 4 nodes (elements and texts)"},
        {"<r>" + many("<a/>", 1000) + "</r>",
         {1000, 100, 10},
         XML_LIMIT_NODES,
         "more than 1000 nodes (elements and texts)"},
        {sixAttributes, {100, 6, 10}, XML_LIMIT_NONE, nullptr},
        {sixAttributes, {100, 5, 10}, XML_LIMIT_ATTRIBUTES, "more than 5 attributes"},
        {Nested(7) + Closed(7), {100, 100, 7}, XML_LIMIT_NONE, nullptr},
        {Nested(8) + Closed(8), {100, 100, 7}, XML_LIMIT_DEPTH, "elements nested more than 7 deep"},
        {Nested(5000), {100000, 100, 5000}, XML_LIMIT_DEPTH, "elements nested more than 1024 deep"},
        // A syntax error is no limit passed, and is not reported by a parse.
        {"<r><a></r>", {100, 100, 10}, XML_LIMIT_NONE, nullptr},
    };
    ScratchDir dir("zel_xml_limits_");
    const std::string log = dir.File("limits.log");
    const std::string path = dir.File("doc.xml");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 60));
        CXmlDocument doc;
        doc.SetLimits(c.limits);
        // Opening the log again has to start the file over: the comparison covers the whole file
        // and would otherwise see the lines of earlier rows.
        gLog.Open(log.c_str());
        CXmlNode* parsed = doc.Parse(CStrL(c.text.c_str()), "saved text");
        gLog.Open("/dev/null");
        // This row is the one that fails with no limit passed, so the null root must come with
        // XML_LIMIT_NONE and an empty log.
        const bool syntax = c.text == "<r><a></r>";
        EXPECT_EQ(parsed != nullptr, c.passed == XML_LIMIT_NONE && !syntax);
        EXPECT_EQ(doc.GetLimitPassed(), c.passed);
        const std::string expected =
            c.reason ? "- Warning -\t: Xml file 'saved text' refused: " + std::string(c.reason) + "\n" : "";
        EXPECT_EQ(ReadWholeFile(log), expected);

        // The same text as a file: the refusal names the file, then the parse failure as for any error.
        ASSERT_TRUE(SaveFile(path.c_str(), c.text.data(), static_cast<int>(c.text.size())));
        gLog.Open(log.c_str());
        parsed = doc.LoadFile(path.c_str());
        gLog.Open("/dev/null");
        EXPECT_EQ(parsed != nullptr, c.passed == XML_LIMIT_NONE && !syntax);
        // A passed limit gives two lines for a file, first the refusal and then the general
        // failure; a syntax error gives just the second.
        std::string fileLines = c.reason ? "- Warning -\t: Xml file '" + path + "' refused: " + c.reason + "\n" : "";
        if (!parsed)
            fileLines += "- Warning -\t: Error in xml file: '" + path + "'\n";
        EXPECT_EQ(ReadWholeFile(log), fileLines);
    }

    // Without a name the line says it was a text; the limits stay with the document through Clear and
    // every later parse, and a document that refused one text parses the next.
    CXmlDocument doc;
    doc.SetLimits({3, 100, 10});
    gLog.Open(log.c_str());
    EXPECT_EQ(doc.Parse(CStrL(fiveNodes.c_str())), nullptr);
    gLog.Open("/dev/null");
    EXPECT_EQ(ReadWholeFile(log), "- Warning -\t: Xml text refused: more than 3 nodes (elements and texts)\n");
    // GetError carries a fixed text; the number of the limit is found in the log line.
    EXPECT_STREQ(doc.GetError(), "Too many nodes");
    doc.Clear();
    EXPECT_EQ(doc.GetLimitPassed(), XML_LIMIT_NONE);
    EXPECT_EQ(doc.GetLimits().maxNodes, 3);
    EXPECT_NE(doc.Parse(CStrL("<r><a/></r>")), nullptr);
    EXPECT_EQ(doc.GetLimitPassed(), XML_LIMIT_NONE);
}

TEST(XmlLimits, DefaultsAndTheirBounds)
{
    CXmlDocument doc;
    EXPECT_EQ(doc.GetLimits().maxNodes, kXmlMaxNodes);
    EXPECT_EQ(doc.GetLimits().maxAttributes, kXmlMaxAttributes);
    EXPECT_EQ(doc.GetLimits().maxDepth, kXmlMaxDepth);
    // Limits below 1 are raised to 1, and the depth is held at kXmlDepthCeiling. As the parser
    // recurses once a level, that ceiling also bounds the stack a caller can make it use.
    doc.SetLimits({0, -5, kXmlDepthCeiling + 1});
    EXPECT_EQ(doc.GetLimits().maxNodes, 1);
    EXPECT_EQ(doc.GetLimits().maxAttributes, 1);
    EXPECT_EQ(doc.GetLimits().maxDepth, kXmlDepthCeiling);
    EXPECT_NE(doc.Parse(CStrL("<r x=\"1\"/>")), nullptr) << "one element with one attribute is within 1 and 1";
    // The default limits refuse the node bomb of a large file, in the count of nodes built.
    std::string bomb = "<r>";
    // The loop runs to i = kXmlMaxNodes inclusive; with r that makes two nodes more than the
    // limit.
    for (int i = 0; i <= kXmlMaxNodes; ++i)
        bomb += "<a/>";
    bomb += "</r>";
    CXmlDocument defaults;
    EXPECT_EQ(defaults.Parse(CStrL(bomb.c_str())), nullptr);
    EXPECT_EQ(defaults.GetLimitPassed(), XML_LIMIT_NODES);
}

// Indentation grows with depth only up to a level: a deep tree within the depth limit writes a text within
// a fixed multiple of what it holds, not one that grows with its depth times its size.
TEST(XmlWriter, DeepTreesWriteWithinAFixedMultipleOfTheirText)
{
    CXmlDocument doc;
    const std::string shallow = "<r>" + Nested(3) + "<x/>" + Closed(3) + "</r>";
    ASSERT_NE(doc.Parse(CStrL(shallow.c_str())), nullptr);
    EXPECT_EQ(Write(doc), "<r>\n  <a>\n    <a>\n      <a>\n        <x/>\n      </a>\n    </a>\n  </a>\n</r>");

    // Chains of each depth, each text of the same size (two spaces a level would write 2 x depth a level).
    double perByte[3] = {0, 0, 0};
    // The first depth is the one where indentation stops growing. The last is one below the depth
    // limit, because the surrounding r takes up a level.
    const int depths[3] = {kXmlMaxIndentLevels, kXmlMaxDepth / 2, kXmlMaxDepth - 1};
    for (int i = 0; i < 3; ++i)
    {
        std::string text = "<r>";
        // Chains stand side by side until the text has 200000 bytes, so the three texts differ in
        // depth but hardly in size, and output bytes per input byte can be compared.
        while (text.size() < 200000)
            text += Nested(depths[i]) + Closed(depths[i]);
        text += "</r>";
        ASSERT_NE(doc.Parse(CStrL(text.c_str())), nullptr) << depths[i];
        perByte[i] = static_cast<double>(Write(doc).size()) / static_cast<double>(text.size());
    }
    // Past the indentation cap a level costs the same: 2 x (line feed + the capped indentation) + "<a></a>".
    const double bound = (2.0 * (1 + 2 * kXmlMaxIndentLevels) + 7.0) / 7.0;
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(perByte[i], bound) << depths[i];
    // Deeper levels are written at the capped indentation and read back as the same tree.
    std::string deep = Nested(kXmlMaxIndentLevels + 2) + Closed(kXmlMaxIndentLevels + 2);
    ASSERT_NE(doc.Parse(CStrL(deep.c_str())), nullptr);
    const std::string out = Write(doc);
    // Counting the outermost element as level 0, the last two are levels kXmlMaxIndentLevels and
    // one more. Both get the same indentation, and the innermost, being empty, is written as <a/>.
    EXPECT_NE(out.find("\n" + std::string(2 * kXmlMaxIndentLevels, ' ') + "<a>\n" +
                       std::string(2 * kXmlMaxIndentLevels, ' ') + "<a/>"),
              std::string::npos);
    CXmlDocument again;
    ASSERT_NE(again.Parse(CStrL(out.c_str())), nullptr);
    // Equal bytes on the second writing show that the added line breaks and spaces were not read
    // back as text.
    EXPECT_EQ(Write(again), out);
}
