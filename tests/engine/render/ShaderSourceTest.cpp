// Shader sources without GL: include directives, joining, cycles and limits, defines and cache keys.

#include "engine/render/ShaderSource.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Writes small shader files into a scratch directory, loads them by path and compares the joined
// text, or the captured log, with what is expected. Loaded sources are kept in the global
// gShaderSources, which TearDown empties so that each test can count its own entries from zero.
// Join is the common route: it fetches the source and has Concat write it, with its includes, into
// a buffer of a chosen size. The last two tests need no files and check the define text and the
// program key directly.
class ShaderSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The include test writes files below "sub", so the directory is made beforehand.
        mkdir((mDir + "sub").c_str(), 0755);
        mLog.Start();
    }
    void TearDown() override
    {
        ShaderSource_DeleteAll();
        mLog.Stop();
    }
    std::string Write(const std::string& name, const std::string& text) { return mScratch.WriteText(name, text); }
    std::string LogText() const { return mLog.Text(); }
    // The joined text, or "<null>" when the join fails.
    std::string Join(const std::string& path, size_t room = kShaderStageTextMax)
    {
        ShaderSource* s = ShaderSource_Get(path.c_str());
        // A source that cannot be loaded gives "<missing>", which keeps it apart from one that
        // loads but fails to join.
        if (!s)
            return "<missing>";
        // Exactly as large as requested, so the limit tests can place the end of the buffer to the
        // byte.
        std::vector<char> buffer(room);
        char* end = s->Concat(buffer.data(), buffer.data() + buffer.size());
        if (!end)
            return "<null>";
        // Concat returns the end of the text, not counting the closing NUL.
        return std::string(buffer.data(), end);
    }

    ScratchDir mScratch{"zel_shader_src_"};
    // Built from mScratch, so it has to be declared after it.
    const std::string mDir = mScratch.Path() + "/";
    LogCapture mLog;
};

// An included file's text comes before that of the file naming it, and the directive lines stay in
// the output. "leaf.glsl" is found because it is looked up in "sub", next to mid.glsl.
TEST_F(ShaderSourceTest, IncludesAreJoinedDepthFirstRelativeToTheIncludingFile)
{
    Write("sub/leaf.glsl", "leaf\n");
    Write("sub/mid.glsl", "//! #include \"leaf.glsl\"\nmid\n");
    Write("other.glsl", "other\n");
    // The first two lines show that the blank after "//!" is optional and that tabs count as
    // blanks. common.glsl is skipped whatever its directory or case, and a plain #include is
    // ordinary text.
    const std::string top = Write("top.glsl", "//!#include \"sub/mid.glsl\"\n"
                                              "//!\t#include\t\"other.glsl\"\n"
                                              "//! #include \"common.glsl\"\n"
                                              "//! #include \"../shaders/COMMON.GLSL\"\n"
                                              "//! not an include\n"
                                              "#include \"ignored.glsl\"\n"
                                              "top\n");
    EXPECT_EQ(Join(top),
              "leaf\n//! #include \"leaf.glsl\"\nmid\nother\n"
              "//!#include \"sub/mid.glsl\"\n//!\t#include\t\"other.glsl\"\n//! #include \"common.glsl\"\n"
              "//! #include \"../shaders/COMMON.GLSL\"\n//! not an include\n#include \"ignored.glsl\"\ntop\n");
    ShaderSource* s = ShaderSource_Get(top.c_str());
    // Only direct includes are listed: mid and other. The leaf belongs to mid.
    ASSERT_EQ(s->includes.Count(), 2);
    EXPECT_EQ(gShaderSources.Count(), 4);  // loaded once each, common.glsl skipped
    EXPECT_EQ(ShaderSource_Get(top.c_str()), s);
}

// Nothing guards against repeated inclusion: the shared file is loaded once but its text is
// written for each include. Counting 'S' works because no other text here has a capital S.
TEST_F(ShaderSourceTest, AFileIncludedTwiceOccursTwice)
{
    Write("shared.glsl", "S\n");
    Write("a.glsl", "//! #include \"shared.glsl\"\nA\n");
    Write("b.glsl", "//! #include \"shared.glsl\"\nB\n");
    const std::string top = Write("top.glsl", "//! #include \"a.glsl\"\n//! #include \"b.glsl\"\nT\n");
    const std::string joined = Join(top);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), 'S'), 2);
    EXPECT_EQ(gShaderSources.Count(), 4);
}

TEST_F(ShaderSourceTest, MissingIncludeIsLoggedAndSkipped)
{
    const std::string top = Write("top.glsl", "//! #include \"nothere.glsl\"\nT\n");
    EXPECT_EQ(Join(top), "//! #include \"nothere.glsl\"\nT\n");
    EXPECT_NE(LogText().find("Failed to load '" + mDir + "nothere.glsl'"), std::string::npos);
    // The failed load leaves no empty entry behind that a later request could find.
    EXPECT_EQ(ShaderSource_Get((mDir + "nothere.glsl").c_str()), nullptr);
}

// The file ends inside the name, so the name runs to the end of the text. The missing newline is
// logged but not added to the output.
TEST_F(ShaderSourceTest, UnclosedQuoteTakesTheRestAsName)
{
    const std::string top = Write("top.glsl", "T\n//! #include \"x.glsl");
    EXPECT_EQ(Join(top), "T\n//! #include \"x.glsl");
    EXPECT_NE(LogText().find("Failed to load '" + mDir + "x.glsl'"), std::string::npos);
    EXPECT_NE(LogText().find("is missing ending New Line"), std::string::npos);
}

// Covers a loop over two files and a file naming itself. The result is "<null>" and not
// "<missing>", so loading succeeds and it is the join that refuses.
TEST_F(ShaderSourceTest, IncludeCyclesFailTheJoin)
{
    Write("a.glsl", "//! #include \"b.glsl\"\nA\n");
    Write("b.glsl", "//! #include \"a.glsl\"\nB\n");
    const std::string self = Write("self.glsl", "//! #include \"self.glsl\"\nS\n");
    EXPECT_EQ(Join(mDir + "a.glsl"), "<null>");
    EXPECT_EQ(Join(self), "<null>");
    EXPECT_NE(LogText().find("includes itself"), std::string::npos);
    // The failed join leaves nothing marked: an unrelated file still joins.
    EXPECT_EQ(Join(Write("fine.glsl", "F\n")), "F\n");
}

TEST_F(ShaderSourceTest, LimitsFailTheJoinWithoutOverrun)
{
    // One character over the limit. Unlike a missing include, a name that is too long fails the
    // whole join.
    const std::string longName(kShaderIncludeNameMax + 1, 'n');
    const std::string top = Write("top.glsl", "//! #include \"" + longName + "\"\nT\n");
    EXPECT_EQ(Join(top), "<null>");
    EXPECT_NE(LogText().find("longer than 127 characters"), std::string::npos);

    const std::string okName(kShaderIncludeNameMax - 4, 'o');
    Write(okName, "ok\n");
    EXPECT_EQ(Join(Write("ok.glsl", "//! #include \"" + okName + "\"\n")).substr(0, 3), "ok\n");

    // The join never writes past the end it is given: the text plus its NUL must fit.
    const std::string big = Write("big.glsl", std::string(99, 'x') + "\n");
    // The text is 99 + 1 = 100 characters, so a room of 100 lacks the byte for the NUL and 101 is
    // just enough.
    EXPECT_EQ(Join(big, 100), "<null>");
    EXPECT_EQ(Join(big, 101).size(), 100u);
    Write("part.glsl", std::string(59, 'p') + "\n");
    // Each file would fit by itself, with 60 and 25 + 41 = 66 characters, but together they make
    // 126. The limit applies to the joined text.
    EXPECT_EQ(Join(Write("outer.glsl", "//! #include \"part.glsl\"\n" + std::string(40, 'q') + "\n"), 100), "<null>");
    EXPECT_NE(LogText().find("with its includes is longer than"), std::string::npos);
}

// Each name between semicolons becomes one define line, and a semicolon at the end adds no empty
// one.
TEST_F(ShaderSourceTest, MacrosToDefines)
{
    struct Case
    {
        const char* text;
        const char* defines;
    };
    const Case cases[] = {
        {"", ""},
        {"A;B;", "#define A\n#define B\n"},
        {"A;B", "#define A\n#define B\n"},
        {"ONE", "#define ONE\n"},
    };
    for (const Case& c : cases)
    {
        // Starts with old content to show that the output is replaced, not appended to, even for
        // an empty input.
        Zek::CStrL out("stale");
        MacrosToDefines(c.text, out);
        EXPECT_STREQ(out.GetBuffer(), c.defines) << c.text;
    }
}

// The key is the name's hash, XORed with the hash of the defines if there are any. The number
// seeds both hashes, so changing it changes the key too.
TEST_F(ShaderSourceTest, ProgramKeyHash)
{
    EXPECT_EQ(ProgramKeyHash("Gui", 0, nullptr), Zek::HashString("Gui", 0));
    EXPECT_EQ(ProgramKeyHash("Gui", 7, "#define X\n"), Zek::HashString("Gui", 7) ^ Zek::HashString("#define X\n", 7));
    EXPECT_NE(ProgramKeyHash("Gui", 0, nullptr), ProgramKeyHash("Gui", 0, "#define X\n"));
    EXPECT_NE(ProgramKeyHash("Gui", 0, nullptr), ProgramKeyHash("Gui", 1, nullptr));
}

}  // namespace
