#include "engine/core/Localization.h"

#include "engine/core/Log.h"

#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
class LocalizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDir = mScratch.Path();
        mLogPath = mScratch.File("default.log");
        gLog.Open(mLogPath.c_str());
    }

    std::string Write(const char* name, const char* text) { return mScratch.WriteText(name, text); }
    std::string ReadLog() const { return ReadWholeFile(mLogPath); }

    ScratchDir mScratch{"zel_loc_"};
    std::string mDir;
    std::string mLogPath;
};

// The table and its flags live for the whole process, so the cases below load the files once, in order.
TEST_F(LocalizationTest, LoadsExpandsAndWarns)
{
    const uint16_t version = Localization_GetVersion();
    EXPECT_FALSE(Localization_Load((mDir + "/missing.xml").c_str()));
    EXPECT_FALSE(Localization_Load(Write("broken.xml", "<root><hello>Hallo</root>").c_str()));
    EXPECT_EQ(Localization_GetVersion(), version);

    const char* english = "<lang>\n"
                          "  <hello>Hallo &amp; welcome</hello>\n"
                          "  <club>Driver</club>\n"
                          "  <empty/>\n"
                          "  <nested><b>bold</b> text</nested>\n"
                          "</lang>";
    ASSERT_TRUE(Localization_Load(Write("eng.xml", english).c_str()));
    EXPECT_FALSE(Localization_IsRightToLeft());
    EXPECT_EQ(Localization_GetVersion(), static_cast<uint16_t>(version + 1));
    EXPECT_EQ(gLocalization.Find("empty"), nullptr);
    EXPECT_EQ(gLocalization.Find("nested"), nullptr);

    struct Case
    {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"$$hello", "Hallo & welcome"},
        {"Say $$hello to the $$club now", "Say Hallo & welcome to the Driver now"},
        {"$$unknown stays out", " stays out"},
        {"ends with $$", "ends with "},
        {"a lone $ sign and $5", "a lone $ sign and $5"},
        {"$", "$"},
        {"$$hello$$club", ""},  // one tag, "hello$$club", not in the table
        {"$$$club", ""},        // the tag "$club"
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Localization_Expand(c.text).GetBuffer(), c.expanded) << c.text;
    EXPECT_STREQ(Localization_Expand(nullptr).GetBuffer(), "");

    // A repeated tag keeps the first translation; the entries after it are still read.
    const char* extra = "<lang RTL=\"true\"><putter>Putter</putter><club>Wood</club><tee>Tee</tee></lang>";
    EXPECT_FALSE(Localization_Load(Write("extra.xml", extra).c_str()));
    EXPECT_TRUE(Localization_IsRightToLeft());
    EXPECT_STREQ(Localization_Expand("$$club $$putter $$tee").GetBuffer(), "Driver Putter Tee");
    const std::string log = ReadLog();
    EXPECT_NE(log.find("Tried to add an already existing localization tag 'club' from file '" + mDir + "/extra.xml'"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Two or more localization files uses different RTL settings"), std::string::npos) << log;
}
}  // namespace

// Mutated language files (fixed seed) load or are refused; expanding texts against whatever loaded stays
// inside its strings; a good file loads afterwards.
TEST_F(LocalizationTest, FuzzMutatedFilesLoadOrAreRefused)
{
    const std::string seed = "<?xml version=\"1.0\"?>\n<lang rtl=\"true\">\n  <hello>Hallo &amp; welcome</hello>\n"
                             "  <club>Driver $$hello</club>\n  <empty/>\n  <nested><b>bold</b> text</nested>\n"
                             "  <pct>100% &lt;sure&gt;</pct>\n</lang>";
    zeltest::Mutator mutator(107, {"<", ">", "</", "/>", "$$", "$", "&amp;", "&#", "<hello>", "</hello>", "\""});
    const uint16_t version = Localization_GetVersion();
    const std::string path = mScratch.File("fuzz.xml");
    for (int i = 0; i < zeltest::FuzzCount(1500); ++i)
    {
        const zeltest::Bytes bytes = mutator.Mutate(zeltest::Bytes(seed.begin(), seed.end()));
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        Localization_Load(path.c_str());  // false for a file that does not parse or repeats a tag
        for (const char* text : {"$$hello", "$$club and $$pct", "$$", "$$missing $", "plain"})
            Localization_Expand(text);
    }
    EXPECT_GT(Localization_GetVersion(), version);  // some mutations still parse
    ASSERT_TRUE(Localization_Load(Write("good.xml", "<lang><afterfuzz>Hi</afterfuzz></lang>").c_str()));
    EXPECT_STREQ(Localization_Expand("$$afterfuzz").GetBuffer(), "Hi");
}

// What a player typed goes into texts as typed, whatever keys of the table it spells: quoted, it expands to
// itself alone and beside the keys around it.
TEST_F(LocalizationTest, ATypedTextIsNeverReadAsAKey)
{
    ASSERT_TRUE(Localization_Load(Write("typed.xml", "<lang><typed_key>Translated</typed_key><for>for</for></lang>").c_str()));
    const char* const typed[] = {
        "$$typed_key", "$$typed_key more", "Ann$$typed_key", "$", "$$", "$$$", "$$$$typed_key", "a $ b", "Ann", "",
        "$$for", "trailing $", "$$typed_key\x03 $$typed_key", "Bob\x02", "Bob\x03", "\x02Ann\x03", "x\x03$$typed_key",
    };
    for (const char* name : typed)
    {
        SCOPED_TRACE(name);
        // The marks, which nobody types, are left out of what shows.
        std::string shown(name);
        if (shown.find_first_of("$\x02\x03") != std::string::npos)
            for (const char mark : {'\x02', '\x03'})
                shown.erase(std::remove(shown.begin(), shown.end(), mark), shown.end());
        EXPECT_EQ(std::string(Localization_Expand(Localization_Literal(name).GetBuffer()).GetBuffer()), shown);
        Zek::CStr text("$$for ");
        text += Localization_Literal(name);
        text += " $$typed_key";
        EXPECT_EQ(std::string(Localization_Expand(text.GetBuffer()).GetBuffer()), "for " + shown + " Translated");
    }
}
