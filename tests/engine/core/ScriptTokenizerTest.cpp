/*
 * Runs CScriptTokenizer over short scripts and checks the tokens, row numbers, end state and log
 * messages it produces. Table-driven cases fix the exact split for various flag sets, and a fuzz
 * test checks that the cursor keeps moving and stays inside the text. Tests that provoke errors
 * use a fixture that points the global log at a scratch file, which is how the messages can be
 * read back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/ScriptTokenizer.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

using namespace Zek;

namespace
{

struct Tok
{
    int type;
    std::string text;
};

// Collects tokens until NextToken returns false. That happens on an error as well as at the end of
// the text, so a short list can mean either.
std::vector<Tok> Tokenize(const char* text, int flags = SCRIPT_DEFAULT_FLAGS)
{
    CScriptTokenizer tokenizer(text);
    tokenizer.SetFlags(flags);
    std::vector<Tok> tokens;
    CScriptToken token;
    while (tokenizer.NextToken(token))
        tokens.push_back({token.type, token.text.GetBuffer()});
    return tokens;
}

// The log goes to a file in a scratch folder of this test, so that messages can be checked.
class ScriptTokenizerLog : public ::testing::Test
{
protected:
    // kPath points into mPath, so mPath must not change once this has run.
    void SetUp() override
    {
        mPath = mDir.File("script.log");
        kPath = mPath.c_str();
        gLog.Open(kPath);
    }
    // Moves the global log off the scratch file while mDir still exists, since members are
    // destroyed only after TearDown.
    void TearDown() override { gLog.Open("/dev/null"); }
    std::string LogText() { return ReadWholeFile(kPath); }
    ScratchDir mDir{"zel_script_"};
    std::string mPath;
    const char* kPath = nullptr;
};

}  // namespace

// Expected types are written as plain numbers, so renumbering the token types fails here.
TEST(ScriptTokenizer, ExampleTable)
{
    struct Case
    {
        const char* text;
        int flags;
        std::vector<Tok> expected;
    };
    const Case cases[] = {
        {"execfile config/user.cfg", SCRIPT_DEFAULT_FLAGS, {{1, "execfile"}, {1, "config/user.cfg"}}},
        {"set \"a b\" 1.5", SCRIPT_DEFAULT_FLAGS, {{1, "set"}, {2, "a b"}, {3, "1.5"}}},
        {"'single' \"q\"", SCRIPT_KEEP_QUOTES, {{2, "'single'"}, {2, "\"q\""}}},
        {".5.3", SCRIPT_DEFAULT_FLAGS, {{3, ".5.3"}}},
        {"-x", SCRIPT_DEFAULT_FLAGS, {{3, "-"}, {1, "x"}}},
        {"+7 -2.25", SCRIPT_DEFAULT_FLAGS, {{3, "+7"}, {3, "-2.25"}}},
        {"a,{}()=", SCRIPT_DEFAULT_FLAGS, {{1, "a"}, {5, ","}, {6, "{"}, {7, "}"}, {8, "("}, {9, ")"}, {13, "="}}},
        {"x\x80\xffy", SCRIPT_DEFAULT_FLAGS, {{1, "x"}, {1, "y"}}},
        {"$v *w _u a#-_b", SCRIPT_DEFAULT_FLAGS, {{1, "$v"}, {1, "*w"}, {1, "_u"}, {1, "a#-_b"}}},
        {"c:\\dir\\f.txt ./x", SCRIPT_DEFAULT_FLAGS, {{1, "c:\\dir\\f.txt"}, {1, "./x"}}},
        {"a/b", SCRIPT_SKIP_COMMENTS, {{1, "a"}, {13, "/"}, {1, "b"}}},
        {"a // note\nb /* x */ c /*/ d", SCRIPT_DEFAULT_FLAGS, {{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}}},
        {"a // not a comment", SCRIPT_PATHS, {{1, "a"}, {1, "//"}, {1, "not"}, {1, "a"}, {1, "comment"}}},
        {"!--x !a ?", SCRIPT_DEFAULT_FLAGS | SCRIPT_MARKERS, {{10, "!--"}, {1, "x"}, {11, "!"}, {1, "a"}, {12, "?"}}},
        {"!x", SCRIPT_DEFAULT_FLAGS, {{13, "!"}, {1, "x"}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<Tok> got = Tokenize(c.text, c.flags);
        // Must be ASSERT, because the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].type, c.expected[i].type) << c.text << " token " << i;
            EXPECT_EQ(got[i].text, c.expected[i].text) << c.text << " token " << i;
        }
    }
}

TEST(ScriptTokenizer, NewTokenizerHasDefaultFlags)
{
    CScriptTokenizer tokenizer("x");
    EXPECT_EQ(tokenizer.GetFlags(), 12);
    tokenizer.SetFlags(SCRIPT_MARKERS);
    // Without an argument, SetFlags replaces SCRIPT_MARKERS with the defaults rather than adding
    // to it.
    tokenizer.SetFlags();
    EXPECT_EQ(tokenizer.GetFlags(), 12);
}

// Rows count from 0, and rowsSkipped is the number of newlines since the previous token, including
// those inside comments. Here "b" follows two newlines in the comment, giving row 2 and 2 skipped;
// "c" follows one more, giving row 3 and 1 skipped.
TEST(ScriptTokenizer, RowsAndRowsSkipped)
{
    CScriptTokenizer tokenizer("a /* one\ntwo\n*/ b\nc");
    CScriptToken token;
    ASSERT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(token.row, 0);
    EXPECT_EQ(token.rowsSkipped, 0);
    ASSERT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(token.text, "b");
    EXPECT_EQ(token.row, 2);
    EXPECT_EQ(token.rowsSkipped, 2);
    ASSERT_TRUE(tokenizer.NextToken(token));
    EXPECT_EQ(token.text, "c");
    EXPECT_EQ(token.row, 3);
    EXPECT_EQ(token.rowsSkipped, 1);
}

TEST(ScriptTokenizer, EndOfText)
{
    CScriptToken token;
    CScriptTokenizer plain("  \n ");
    EXPECT_FALSE(plain.NextToken(token));
    EXPECT_TRUE(plain.IsAtEnd());
    EXPECT_EQ(token.type, SCRIPT_TOKEN_NONE);

    // Ending inside a comment returns false but does not count as reaching the end.
    CScriptTokenizer lineComment("a // tail");
    EXPECT_TRUE(lineComment.NextToken(token));
    EXPECT_FALSE(lineComment.NextToken(token));
    EXPECT_FALSE(lineComment.IsAtEnd());

    CScriptTokenizer reused("x");
    EXPECT_TRUE(reused.NextToken(token));
    EXPECT_FALSE(reused.NextToken(token));
    // Init must clear the end state as well as replace the text, so one tokenizer can serve
    // several scripts.
    reused.Init("y z");
    EXPECT_FALSE(reused.IsAtEnd());
    EXPECT_TRUE(reused.NextToken(token));
    EXPECT_EQ(token.text, "y");
}

// Errors and an unclosed comment stop the tokenizer before the end, so IsAtEnd stays false. A
// nested comment only warns: "c" is still read and the end is reached. Reported rows are
// zero-based, so "4.." after two newlines is on row 2.
TEST_F(ScriptTokenizerLog, ErrorsAreLoggedAndStopTheTokenizer)
{
    struct Case
    {
        const char* text;
        const char* message;
        bool atEnd;
    };
    const Case cases[] = {
        {"1.2.3", "**** ERROR **** : Number with too many dots in script. Row: 0\n", false},
        {"\n\n4..", "**** ERROR **** : Number with too many dots in script. Row: 2\n", false},
        {"say \"open", "**** ERROR **** : Open string in script\n", false},
        {"\n\"a\nb\"", "**** ERROR **** : Newline on row 1 in script.\n", false},
        {"a /* never closed", "- Warning -\t: Open comment in script\n", false},
        {"/* a /* b */ c", "- Warning -\t: Nested comment in script\n", true},
    };
    for (const Case& c : cases)
    {
        gLog.Open(kPath);
        CScriptTokenizer tokenizer(c.text);
        CScriptToken token;
        int guard = 0;
        // The guard ends the loop after ten tokens if the tokenizer fails to stop.
        while (tokenizer.NextToken(token) && ++guard < 10)
        {
        }
        EXPECT_EQ(tokenizer.IsAtEnd(), c.atEnd) << c.text;
        EXPECT_NE(LogText().find(c.message), std::string::npos) << c.text << "\nlog: " << LogText();
    }
}

TEST_F(ScriptTokenizerLog, SurvivesRandomAndTruncatedInput)
{
    const std::string seed = "execfile \"a b\" 1.5 -x /* c\n */ // d\n {x,y} (1.2) !--q ? 'z' c:\\p/q.r $v";
    // A fixed seed makes mt19937 give the same sequence on every run, so a failure can be
    // repeated.
    std::mt19937 rng(1234);
    std::vector<std::string> corpus;
    // Includes the empty string and the full seed, so the text is cut once inside every quote,
    // comment and number.
    for (size_t n = 0; n <= seed.size(); ++n)
        corpus.push_back(seed.substr(0, n));
    for (int i = 0; i < 2000; ++i)
    {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(rng() % 8);
        // The range 1 to 255 leaves out zero, which would end the C string early.
        for (int e = 0; e < edits; ++e)
            text[rng() % text.size()] = static_cast<char>(1 + rng() % 255);
        corpus.push_back(text);
    }
    for (int i = 0; i < 500; ++i)
    {
        std::string text(rng() % 64, ' ');
        for (char& c : text)
            c = static_cast<char>(1 + rng() % 255);
        corpus.push_back(text);
    }
    zeltest::Mutator mutator(46,
                             {"\"", "'", "/*", "*/", "//", "\n", "\\", "{", "}", "(", ")", ",", "-", ".", "e9", "$"});
    for (int i = 0; i < zeltest::FuzzCount(2000); ++i)
    {
        std::string text = mutator.Mutate(seed);
        // The tokenizer sees only the text before the first zero byte, so cutting there keeps
        // text.size() a tight bound for the final cursor check.
        if (text.find('\0') != std::string::npos)
            text.resize(text.find('\0'));
        corpus.push_back(text);
    }
    for (const std::string& text : corpus)
    {
        // Each text runs with the defaults, with four options combined and with no flags, as the
        // flags choose different scanning paths.
        for (int flags :
             {int(SCRIPT_DEFAULT_FLAGS), SCRIPT_KEEP_QUOTES | SCRIPT_MARKERS | SCRIPT_SKIP_COMMENTS | SCRIPT_PATHS, 0})
        {
            CScriptTokenizer tokenizer(text.c_str());
            tokenizer.SetFlags(flags);
            CScriptToken token;
            const char* last = tokenizer.GetCursor();
            while (tokenizer.NextToken(token))
            {
                // Turns a tokenizer stuck on one spot into a failure instead of an endless loop.
                ASSERT_GT(tokenizer.GetCursor(), last) << "every token consumes at least one byte";
                last = tokenizer.GetCursor();
            }
            // The cursor may rest on the terminating zero but not pass it. It points into the
            // caller's buffer, so text must outlive the tokenizer.
            ASSERT_LE(tokenizer.GetCursor(), text.c_str() + text.size());
        }
    }
}
