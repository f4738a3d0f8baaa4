/*
 * Exercises console variables and the command registry that makes them reachable by name. A
 * variable registers itself on construction with its own address as user data, so the tests go
 * from a name through its bucket to an entry, and from there to the variable or function behind
 * it. The registry is shared by the whole process, so names added by one test can meet those of
 * another; a test that compares a whole bucket needs a first letter the others leave alone.
 * Destroying the registry is final, so that test does it in a child process.
 */
#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

// Holds the arguments of the latest EchoCommand call as string copies, so they stay valid after
// the caller's array is gone.
std::vector<std::string> gEchoed;

void EchoCommand(const char** args, int argCount)
{
    gEchoed.clear();
    for (int i = 0; i < argCount; ++i)
        gEchoed.push_back(args[i]);
}

void NoOp(const char**, int) {}

// Registered during static initialisation, before main, in definition order.
CConsoleVar t_staticInt("t_staticInt", 2, 0, 10);
CConsoleVar t_staticFloat("t_staticFloat", 0.5f, 0.0f, 1.0f);
CConsoleVar t_staticText("t_staticText", "hello");
CConsoleVar t_staticFlag("t_staticFlag", true);
// Initialising a constant with the call makes the registration run before main; the first test
// checks the stored result.
const bool gEchoRegistered = RegisterCommand("t_echo", EchoCommand, 2);

// The bucket is chosen without regard to case but the name is compared exactly, so looking up
// "kvar" gives null even when "Kvar" sits in the same bucket.
const CommandEntry* FindCommand(const char* name)
{
    for (const CommandEntry* e = CCommandManager::Get()->GetBucket(name); e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

// Keeps the order of the linked list, so comparing the result also checks how the registry sorts a
// bucket.
std::vector<std::string> BucketNames(const char* name)
{
    std::vector<std::string> names;
    for (const CommandEntry* e = CCommandManager::Get()->GetBucket(name); e; e = e->next)
        names.push_back(e->name);
    return names;
}

class ConsoleVarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Capture starts afresh for the test, which lets it compare the whole log file with the
        // exact text it expects.
        mLog.Start();
        logPath = mLog.Path();
    }
    void TearDown() override { mLog.Stop(); }

    LogCapture mLog;
    ScratchDir mScratch{"zel_cvar_"};
    // Must stay below mScratch: members are initialised in the order they are declared, and this
    // one reads the scratch folder's path.
    std::filesystem::path dir = mScratch.Path();
    std::filesystem::path logPath;
};

}  // namespace

TEST_F(ConsoleVarTest, StaticRegistrationsAreFound)
{
    EXPECT_TRUE(gEchoRegistered);
    const CConsoleVar* vars[] = {&t_staticInt, &t_staticFloat, &t_staticText, &t_staticFlag};
    const char* names[] = {"t_staticInt", "t_staticFloat", "t_staticText", "t_staticFlag"};
    for (int i = 0; i < 4; ++i)
    {
        const CommandEntry* e = FindCommand(names[i]);
        ASSERT_NE(e, nullptr) << names[i];
        // The entry must point at the variable itself, since running the command changes the
        // variable through it. A plain command such as t_echo has null here and its own argument
        // count instead of -1.
        EXPECT_EQ(e->GetUserData(), vars[i]);
        EXPECT_EQ(e->argCount, -1);
    }
    EXPECT_EQ(t_staticInt.GetInt(), 2);
    EXPECT_FLOAT_EQ(t_staticFloat.GetFloat(), 0.5f);
    EXPECT_STREQ(t_staticText.GetString(), "hello");
    EXPECT_TRUE(t_staticFlag.IsOn());
    EXPECT_FALSE(t_staticInt.CheckChanged());  // the constructors clear the flag by default

    const CommandEntry* echo = FindCommand("t_echo");
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->GetUserData(), nullptr);
    EXPECT_EQ(echo->argCount, 2);
}

TEST_F(ConsoleVarTest, ExecuteCallsTheRightForm)
{
    const char* args[] = {"7", "extra"};
    CCommandManager::Get()->Execute(FindCommand("t_echo"), args, 2);
    EXPECT_EQ(gEchoed, (std::vector<std::string>{"7", "extra"}));

    // A variable's command sets it from the first argument; without arguments it leaves it alone.
    const CommandEntry* var = FindCommand("t_staticInt");
    // Two arguments are passed but only "7" counts; it lies within 0 to 10 and is stored
    // unchanged.
    CCommandManager::Get()->Execute(var, args, 2);
    EXPECT_EQ(t_staticInt.GetInt(), 7);
    EXPECT_TRUE(t_staticInt.CheckChanged());
    // The check above has already used up the changed flag, so finding it clear afterwards proves
    // that this call set nothing.
    CCommandManager::Get()->Execute(var, nullptr, 0);
    EXPECT_EQ(t_staticInt.GetInt(), 7);
    EXPECT_FALSE(t_staticInt.CheckChanged());
}

TEST_F(ConsoleVarTest, DuplicateNamesNextToEachOtherAreRefused)
{
    CCommandManager* m = CCommandManager::Get();
    EXPECT_TRUE(m->AddCommand("Foo", NoOp, nullptr, 0));
    // Names that differ only in case count as duplicates, and the warning quotes the refused
    // spelling, not the one already held.
    EXPECT_FALSE(m->AddCommand("foo", NoOp, nullptr, 0));
    EXPECT_FALSE(m->AddCommand("Foo", NoOp, nullptr, 0));
    EXPECT_EQ(ReadWholeFile(logPath), "- Warning -\t: Trying to add the command 'foo' twice\n\n"
                                      "- Warning -\t: Trying to add the command 'Foo' twice\n\n");

    // Only the strcmp predecessor is compared: with Gz between Goo and goo, all three are accepted.
    EXPECT_TRUE(m->AddCommand("Goo", NoOp, nullptr, 0));
    EXPECT_TRUE(m->AddCommand("Gz", NoOp, nullptr, 0));
    EXPECT_TRUE(m->AddCommand("goo", NoOp, nullptr, 0));
    // strcmp puts upper case before lower, so Gz comes before goo although z follows o in the
    // alphabet.
    EXPECT_EQ(BucketNames("g"), (std::vector<std::string>{"Goo", "Gz", "goo"}));

    // A second variable of the same name still works as a value but is not reachable by name.
    CConsoleVar first("Kvar", 1, 0, 5);
    // Registration is refused here because "Kvar" is the neighbour in the bucket, yet the object
    // keeps its own value and range.
    CConsoleVar second("kvar", 3, 0, 5);
    EXPECT_EQ(FindCommand("Kvar")->GetUserData(), &first);
    EXPECT_EQ(FindCommand("kvar"), nullptr);
    EXPECT_EQ(second.GetInt(), 3);
}

TEST_F(ConsoleVarTest, BucketsAndRefusals)
{
    CCommandManager* m = CCommandManager::Get();
    EXPECT_TRUE(m->AddCommand("zeta", NoOp, nullptr, -1));
    EXPECT_TRUE(m->AddCommand("Zebra", NoOp, nullptr, -1));
    EXPECT_TRUE(m->AddCommand("zap", NoOp, nullptr, -1));
    // Added as zeta, Zebra, zap and listed in strcmp order: Zebra leads because 'Z' is 90 and 'z'
    // is 122.
    EXPECT_EQ(BucketNames("Z"), (std::vector<std::string>{"Zebra", "zap", "zeta"}));
    EXPECT_EQ(m->GetBucket("z"), m->GetBucketByIndex('z'));

    // The escape ends at 'h', which is no hex digit, so the first byte is 0x80. Where char is
    // signed that byte reads as -128, so the bucket index has to come from its unsigned value,
    // 128.
    const char high[] = "\x80high";
    EXPECT_TRUE(m->AddCommand(high, NoOp, nullptr, 0));
    ASSERT_NE(m->GetBucketByIndex(128), nullptr);
    EXPECT_STREQ(m->GetBucketByIndex(128)->name, high);
    // Valid indexes run from 0 to 255; one step outside either end gives null, as a null name
    // does.
    EXPECT_EQ(m->GetBucketByIndex(-1), nullptr);
    EXPECT_EQ(m->GetBucketByIndex(256), nullptr);
    EXPECT_EQ(m->GetBucket(nullptr), nullptr);

    // Eight is the largest argument count the registry accepts.
    EXPECT_TRUE(m->AddCommand("q_eight", NoOp, nullptr, 8));
    EXPECT_FALSE(m->AddCommand("q_nine", NoOp, nullptr, 9));
    EXPECT_FALSE(m->AddCommand(nullptr, NoOp, nullptr, 0));
    EXPECT_FALSE(m->AddCommand("q_null", static_cast<CommandFn>(nullptr), nullptr, 0));
    EXPECT_EQ(FindCommand("q_nine"), nullptr);
    EXPECT_EQ(ReadWholeFile(logPath), "");  // refused silently

    // RegisterCommand reports only a missing registry.
    EXPECT_TRUE(RegisterCommand("q_nine", NoOp, 9));
}

TEST_F(ConsoleVarTest, RangeClampAndChangedFlag)
{
    CConsoleVar ranged("t_ranged", 1, 0, 3);
    ranged.SetInt(7);
    EXPECT_EQ(ranged.GetInt(), 3);
    ranged.SetInt(-2);
    EXPECT_EQ(ranged.GetInt(), 0);

    // A minimum above the maximum, here 1 and -1, means the variable has no range, so 1000 is
    // kept.
    CConsoleVar open("t_open", 1, 1, -1);
    open.SetInt(1000);
    EXPECT_EQ(open.GetInt(), 1000);

    // The default goes through the range as well: 50 becomes 10 before any setter runs.
    CConsoleVar clampedDefault("t_clampedDefault", 50, 0, 10);
    EXPECT_EQ(clampedDefault.GetInt(), 10);

    // 2147483647 becomes 2147483648 as a float, one more than an int can hold, so a plain cast
    // back would overflow. 2000000000 is exact as a float and must come out unchanged.
    CConsoleVar wide("t_wide", 5, 0, 2147483647);  // the bound survives its trip through float
    wide.SetInt(2000000000);
    EXPECT_EQ(wide.GetInt(), 2000000000);

    CConsoleVar scale("t_scale", 2.0f, 1.0f, 5.0f);
    scale.SetFloat(9.0f);
    EXPECT_FLOAT_EQ(scale.GetFloat(), 5.0f);
    scale.SetInt(3);
    EXPECT_FLOAT_EQ(scale.GetFloat(), 3.0f);
    // NaN gets past the range of 1 to 5, since comparing it with either bound is false.
    scale.SetFloat(std::nanf(""));
    EXPECT_TRUE(std::isnan(scale.GetFloat()));

    // The flag is set by every setter, even one that stores the same value, and read once.
    EXPECT_TRUE(scale.CheckChanged());
    EXPECT_FALSE(scale.CheckChanged());
    scale.SetFloat(3.0f);
    scale.SetFloat(3.0f);
    EXPECT_TRUE(scale.CheckChanged());
    EXPECT_FALSE(scale.CheckChanged());
    scale.SetFloat(4.0f);
    // Drops the flag without reporting it, so the change to 4 goes unseen by the next check.
    scale.ClearChanged();
    EXPECT_FALSE(scale.CheckChanged());

    // Int and bool constructors take the initial flag.
    CConsoleVar dirtyInt("t_dirtyInt", 1, 0, 3, true);
    CConsoleVar dirtyBool("t_dirtyBool", false, true);
    CConsoleVar cleanBool("t_cleanBool", false);
    EXPECT_TRUE(dirtyInt.CheckChanged());
    EXPECT_TRUE(dirtyBool.CheckChanged());
    EXPECT_FALSE(cleanBool.CheckChanged());
}

TEST_F(ConsoleVarTest, SetFromTextByType)
{
    CConsoleVar i("t_fromTextInt", 0, 1, -1);
    CConsoleVar b("t_fromTextBool", true);
    CConsoleVar f("t_fromTextFloat", 2.0f, 1.0f, 5.0f);
    CConsoleVar s("t_fromTextString", "old");

    // Text for an int variable may hold a fraction, which is cut off: "2.5" gives 2. Text with no
    // number gives 0.
    i.SetFromText("2.5");
    EXPECT_EQ(i.GetInt(), 2);
    i.SetFromText("abc");
    EXPECT_EQ(i.GetInt(), 0);
    b.SetFromText("0");
    EXPECT_FALSE(b.GetBool());
    b.SetFromText("3");
    EXPECT_TRUE(b.GetBool());
    EXPECT_TRUE(b.EqualsBool(true));
    // Text is read as a number and not as a word, so "yes" counts as 0 and turns the flag off.
    b.SetFromText("yes");
    EXPECT_FALSE(b.GetBool());
    f.SetFromText("abc");
    EXPECT_FLOAT_EQ(f.GetFloat(), 1.0f);  // 0 clamped into the range
    f.SetFromText("4.25");
    EXPECT_FLOAT_EQ(f.GetFloat(), 4.25f);
    s.SetFromText("new value that is longer than the old one");
    EXPECT_STREQ(s.GetString(), "new value that is longer than the old one");
    s.ClearChanged();
    // Null text is ignored completely and does not even set the changed flag, whereas
    // SetString(nullptr) further down empties the text.
    s.SetFromText(nullptr);
    EXPECT_FALSE(s.CheckChanged());

    // SetInt leaves string and bool variables alone but still flags them.
    s.SetInt(5);
    EXPECT_STREQ(s.GetString(), "new value that is longer than the old one");
    EXPECT_TRUE(s.CheckChanged());
    b.SetInt(1);
    EXPECT_FALSE(b.GetBool());
    // Number setters on a string variable keep the text (and flag the change).
    s.ClearChanged();
    s.SetFloat(2.0f);
    s.SetBool(true);
    EXPECT_STREQ(s.GetString(), "new value that is longer than the old one");
    EXPECT_TRUE(s.CheckChanged());
    // A string setter on a number variable keeps the number.
    i.SetInt(4);
    i.SetString("9");
    EXPECT_EQ(i.GetInt(), 4);

    EXPECT_TRUE(i.EqualsInt(4));
    EXPECT_TRUE(i.AtLeast(4));
    EXPECT_FALSE(i.IsAbove(4));
    s.SetString(nullptr);
    EXPECT_STREQ(s.GetString(), "");
}

TEST_F(ConsoleVarTest, RegistryGoneAfterDestroy)
{
    // In a child process: the registry cannot come back once destroyed.
    auto childLog = dir / "child.log";
    // Expectations that fail in the child would not reach the parent, so the child gathers its
    // results in one bool and reports them through its exit code. It opens a log of its own to
    // keep its warnings apart from the parent's capture.
    EXPECT_EXIT(
        {
            gLog.Open(childLog.c_str());
            CCommandManager::Destroy();
            bool ok = CCommandManager::Get() == nullptr;
            CConsoleVar late("t_late", 4, 0, 9);
            late.SetInt(12);
            ok = ok && late.GetInt() == 9;
            ok = ok && !RegisterCommand("t_lateCommand", NoOp, 0);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string warning = "- Warning -\t: Tried to access CCommandManager after it has been deleted\n";
    // One warning for each attempt to reach the registry: the direct Get(), the constructor of the
    // late variable and RegisterCommand. SetInt adds none, and still clamps 12 to 9.
    EXPECT_EQ(ReadWholeFile(childLog), warning + warning + warning);
    EXPECT_NE(CCommandManager::Get(), nullptr);  // this process still has its registry
}
