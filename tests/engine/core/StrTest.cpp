/*
 * Pins down how the growable strings CStr and CStrL store, edit, compare and cut text. Both begin
 * in a buffer inside the object, 20 and 244 bytes long, and move to a heap block sized in steps of
 * 32 bytes once text and terminator no longer fit. Small helpers look at the buffer itself, so the
 * storage tests compare addresses, capacities and raw bytes and not just printed text. The
 * StrLimit tests at the end share one static length limit and a log capture, which the fixture
 * sets up before a test and puts back after it.
 */
#include "engine/core/Str.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Zek::CStr;
using Zek::CStringBase;
using Zek::CStrL;

namespace
{

// Compares addresses, not contents: a heap block can't share the address of the buffer inside the
// object.
bool UsesInline(CStringBase& s)
{
    return s.GetBuffer() == s.GetInlineBuffer();
}

// Takes the size from Length() and not from the first zero byte, so text with embedded zeros is
// compared whole where a C string comparison would stop early.
std::string Bytes(const CStringBase& s)
{
    return std::string(s.GetBuffer(), s.Length());
}

// Capacity counts the terminator, hence the strict less-than: a 20-byte buffer holds at most 19
// bytes of text.
void ExpectTerminated(const CStringBase& s)
{
    EXPECT_LT(s.Length(), s.Capacity());
    EXPECT_EQ(s.GetBuffer()[s.Length()], 0);
}

}  // namespace

TEST(StrCapacity, InlineLimitsAndLinearGrowth)
{
    CStr s;
    EXPECT_EQ(s.Capacity(), 20);
    // 19 bytes plus the terminator fill the 20-byte inline buffer exactly, the last length that
    // stays inline.
    s = std::string(19, 'a').c_str();
    EXPECT_TRUE(UsesInline(s));
    EXPECT_EQ(s.Capacity(), 20);
    // 20 bytes need 21 with the terminator, so the text moves to the heap and the block is rounded
    // up to 32.
    s = std::string(20, 'b').c_str();
    EXPECT_FALSE(UsesInline(s));
    EXPECT_EQ(s.Capacity(), 32);
    EXPECT_EQ(Bytes(s), std::string(20, 'b'));
    s = std::string(33, 'c').c_str();
    EXPECT_EQ(s.Capacity(), 64);
    EXPECT_EQ(Bytes(s), std::string(33, 'c'));

    CStrL l;
    EXPECT_EQ(l.Capacity(), 244);
    // The same edge for the larger buffer: 243 + 1 = 244 fits, and the next byte needs 245,
    // rounded up to 256.
    l = std::string(243, 'x').c_str();
    EXPECT_TRUE(UsesInline(l));
    l.AppendChar('y');
    EXPECT_FALSE(UsesInline(l));
    EXPECT_EQ(l.Capacity(), 256);
    EXPECT_EQ(Bytes(l), std::string(243, 'x') + "y");
    ExpectTerminated(l);
}

TEST(StrCapacity, AppendingByteByByteGrowsEvery32Bytes)
{
    CStr s;
    std::string expected;
    for (int i = 0; i < 200; ++i)
    {
        const char c = static_cast<char>('a' + i % 26);
        s.AppendChar(c);
        expected += c;
        const int needed = s.Length() + 1;
        // Rounds up to a multiple of 32: 32 needed bytes give 63 / 32 * 32 = 32, and 33 give 64 /
        // 32 * 32 = 64. The loop ends at 201 needed bytes and a block of 224, below the 256 where
        // doubling takes over.
        const int capacity = needed <= 20 ? 20 : (needed + 31) / 32 * 32;
        ASSERT_EQ(s.Capacity(), capacity) << "length " << s.Length();
    }
    EXPECT_EQ(Bytes(s), expected);
    ExpectTerminated(s);
}

// A long text built piece by piece: past 256 bytes every growth at least doubles the block, so the
// number of growths is logarithmic in the length; an explicit Reserve still takes the size asked for.
TEST(StrCapacity, LongTextsGrowGeometricallyAndReserveStaysExact)
{
    struct Case
    {
        int piece;
        int total;
    };
    // One byte at a time, a piece that doesn't divide 32, and a piece far larger than the inline
    // buffer. The last piece may overshoot the total: 7-byte pieces end at 300,006.
    for (const Case c : {Case{1, 1 << 20}, Case{7, 300000}, Case{4096, 1 << 22}})
    {
        CStrL s;
        std::string expected;
        const std::string piece(static_cast<size_t>(c.piece), 'p');
        int growths = 0;
        for (int capacity = s.Capacity(); s.Length() < c.total;)
        {
            s.Append(piece.c_str(), c.piece);
            expected += piece;
            if (s.Capacity() != capacity)
            {
                // Here capacity still holds the size before this growth, so the step from 244
                // inline bytes to the first heap block is exempt from doubling.
                if (capacity >= 256 && !UsesInline(s))
                {
                    ASSERT_GE(s.Capacity(), 2 * capacity) << "piece " << c.piece << " length " << s.Length();
                }
                capacity = s.Capacity();
                ++growths;
            }
        }
        // Loose on purpose of telling the two schemes apart: growing by 32 bytes throughout would
        // take the one-byte case more than 32,000 growths.
        EXPECT_LE(growths, 8 + 25) << "piece " << c.piece;  // the 32-byte steps below 256, then doublings
        EXPECT_EQ(Bytes(s), expected);
        ExpectTerminated(s);
    }

    // The pieces-then-terminate writers grow the same way.
    CStr fast;
    for (int i = 0; i < 100000; ++i)
        fast.AppendCharFast('f');
    // The fast appends are closed by one Terminate call before the text is used.
    fast.Terminate();
    EXPECT_EQ(Bytes(fast), std::string(100000, 'f'));
    // Doubling may overshoot the need by about a factor of two, no more. 256 doubled nine times is
    // 131,072, the first such size that holds 100,001 bytes.
    EXPECT_LT(fast.Capacity(), 2 * 100000 + 64);

    CStrL reserved(std::string(300, 'r').c_str());
    EXPECT_EQ(reserved.Capacity(), 320);
    reserved.Reserve(1000);
    EXPECT_EQ(reserved.Capacity(), 1024);  // rounded up to 32, not doubled
    // One byte more than the block of 1024 gives 33 * 32 = 1056; doubling would have given 2048.
    reserved.Reserve(1025);
    EXPECT_EQ(reserved.Capacity(), 1056);
    // Twice 1056 is 2112, still too small, so the 5001 bytes needed decide the size: rounded up to
    // 32 that is 5024.
    reserved.Assign(std::string(5000, 'a').c_str());
    EXPECT_EQ(reserved.Capacity(), 5024);
    EXPECT_EQ(Bytes(reserved), std::string(5000, 'a'));
}

// Once on the heap, a string keeps its block through clearing, shorter text and dropped bytes, so
// a reused string doesn't allocate again for text that fits.
TEST(StrCapacity, NeverShrinksOrReturnsInline)
{
    CStr s(std::string(40, 'q').c_str());
    const char* block = s.GetBuffer();
    s.Clear();
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Capacity(), 64);
    EXPECT_STREQ(s.GetBuffer(), "");
    s = "short";
    // "short" would fit inline; the unchanged address shows that it was written into the old block
    // instead.
    EXPECT_EQ(s.GetBuffer(), block);
    s.DropLast(3);
    EXPECT_EQ(s.Capacity(), 64);
    EXPECT_EQ(s, "sh");
}

TEST(StrBytes, EmbeddedZeroBytesSurviveGrowth)
{
    // Bytes after a zero must move with the text when it leaves the inline buffer.
    const char data[] = {'a', 0, 'b', 0, 0, 'c', 'd', 0, 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o'};
    CStr s;
    // The count is passed because a scan for the terminator would stop after the first byte. The
    // 19 bytes just fill the inline buffer.
    s.Assign(data, sizeof(data));
    EXPECT_TRUE(UsesInline(s));
    EXPECT_EQ(Bytes(s), std::string(data, sizeof(data)));
    s.Append("0123456789", 10);  // past the inline buffer
    EXPECT_FALSE(UsesInline(s));
    EXPECT_EQ(Bytes(s), std::string(data, sizeof(data)) + "0123456789");
    ExpectTerminated(s);

    CStrL l;
    std::string big(300, 'z');
    big[5] = 0;
    big[250] = 0;
    // 240 bytes stay inline, with the zero at index 5 among them. The next 60 force the move to
    // the heap and bring the zero at index 250, so one zero is moved by growth and the other
    // arrives by append.
    l.Assign(big.data(), 240);
    l.Append(big.data() + 240, 60);
    EXPECT_EQ(Bytes(l), big);
    // Copying between the two string types has to go by length as well, or the copy would end at
    // index 5.
    CStr copy(l);
    EXPECT_EQ(Bytes(copy), big);
}

TEST(StrBytes, ZeroCountsClearOrDoNothing)
{
    CStr s("abc");
    s.Append("xyz", 0);
    EXPECT_EQ(s, "abc");
    // A zero count empties the string on Assign, while on Append it leaves the text alone; the
    // source pointer is not null in either case.
    s.Assign("xyz", 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ(s.GetBuffer(), "");
    // A null text pointer is accepted and treated as empty text.
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

// When the source lies in the string's own buffer, growth replaces the very block being read, so
// the source bytes must outlive the move. Doubling 5 stays inline at 10, doubling 12 or 19 leaves
// the inline buffer, and doubling 30 or 64 swaps one heap block for a larger one.
TEST(StrSelf, AssignAndAppendFromOwnBuffer)
{
    // Short (stays inline), crossing the inline limit, and already on the heap.
    for (int initial : {5, 12, 19, 30, 64})
    {
        std::string text;
        for (int i = 0; i < initial; ++i)
            text += static_cast<char>('A' + i % 26);

        CStr s(text.c_str());
        s.Append(s);
        EXPECT_EQ(Bytes(s), text + text) << initial;
        ExpectTerminated(s);

        CStr t(text.c_str());
        t.Append(t.GetBuffer());
        EXPECT_EQ(Bytes(t), text + text) << initial;

        CStr u(text.c_str());
        // The source starts inside the buffer, not at its front, so its offset has to survive the
        // growth: ABCDE becomes ABCDEBCDE.
        u.Append(u.GetBuffer() + 1, initial - 1);
        EXPECT_EQ(Bytes(u), text + text.substr(1)) << initial;

        CStr v(text.c_str());
        // Source and destination overlap two bytes apart, so the copy must tolerate overlap: ABCDE
        // becomes CDE.
        v.Assign(v.GetBuffer() + 2);
        EXPECT_EQ(Bytes(v), text.substr(2)) << initial;

        CStr w(text.c_str());
        // Self-assignment must not clear the text before reading it, through the operator or
        // through AssignString.
        w = w;
        w.AssignString(w);
        EXPECT_EQ(Bytes(w), text) << initial;

        CStr r(text.c_str());
        // The string is both source and output; emptying the output first would lose the tail that
        // is asked for.
        r.Right(3, r);
        EXPECT_EQ(Bytes(r), text.substr(initial - 3)) << initial;

        CStrL f(text.c_str());
        // Even 64 bytes doubled to 128 fit inline in CStrL, so no block moves here. The danger is
        // another one: the first copied byte lands on the terminator that ends the source, so the
        // length must be known before copying starts.
        f.AppendFast(f.GetBuffer());
        f.Terminate();
        EXPECT_EQ(Bytes(f), text + text) << initial;
    }
}

TEST(StrConstruct, FromTextNumbersAndOtherStrings)
{
    EXPECT_EQ(Bytes(CStr(-42)), "-42");
    EXPECT_EQ(Bytes(CStrL(2147483647)), "2147483647");
    // Floats are written without trailing zeros or a bare decimal point, and negative zero keeps
    // its sign.
    EXPECT_EQ(Bytes(CStr(1.5f)), "1.5");
    EXPECT_EQ(Bytes(CStr(2.0f)), "2");
    EXPECT_EQ(Bytes(CStr(-0.0f)), "-0");

    CStrL longText(std::string(100, 'k').c_str());
    // 100 bytes are inline text in a CStrL but too long for the 20-byte buffer of a CStr, so the
    // copy needs a heap block of its own.
    CStr shortCopy(longText);
    EXPECT_EQ(Bytes(shortCopy), std::string(100, 'k'));
    CStr copy(shortCopy);
    copy[0] = 'X';
    EXPECT_EQ(shortCopy[0], 'k');  // copies own their text
    EXPECT_NE(copy.GetBuffer(), shortCopy.GetBuffer());

    CStr assigned;
    assigned = longText;
    EXPECT_EQ(assigned, longText);
    CStrL l;
    l = shortCopy;
    EXPECT_EQ(l, shortCopy);
}

TEST(StrConstruct, MovesHandOverHeapTextAndCopyInlineText)
{
    CStr heap(std::string(50, 'h').c_str());
    const char* block = heap.GetBuffer();
    CStr moved(std::move(heap));
    EXPECT_EQ(moved.GetBuffer(), block);  // the heap block changed owner
    EXPECT_EQ(Bytes(moved), std::string(50, 'h'));
    // Reading the moved-from string is intended: it must be left empty and back on its inline
    // buffer, so that the block has one owner.
    EXPECT_TRUE(UsesInline(heap));
    EXPECT_EQ(heap.Length(), 0);
    EXPECT_EQ(heap.Capacity(), CStr::INLINE_CAPACITY);
    heap = "reused";  // a moved-from string is an ordinary empty string
    EXPECT_EQ(Bytes(heap), "reused");

    CStrL target(std::string(300, 't').c_str());  // its own heap block is freed (ASan checks)
    CStrL source(std::string(400, 's').c_str());
    target = std::move(source);
    EXPECT_EQ(Bytes(target), std::string(400, 's'));
    EXPECT_TRUE(UsesInline(source));
    ExpectTerminated(source);

    CStr shortText("short");
    // Inline text lives inside the source object and has no block to hand over, so its bytes are
    // copied into the new object's buffer.
    CStr movedShort(std::move(shortText));
    EXPECT_EQ(Bytes(movedShort), "short");
    EXPECT_TRUE(UsesInline(movedShort));
    movedShort = std::move(movedShort);  // self-move leaves the text
    EXPECT_EQ(Bytes(movedShort), "short");
}

TEST(StrAppend, PiecesNumbersAndConcatenation)
{
    CStr s("n");
    s += '_';
    s += "v";
    s.AppendNumber(-7);
    s.AppendInt(12);
    s.AppendFloat(0.25f);
    s.AppendFloat(3.14159f, 2);
    s += CStr("!");
    // The pieces in order are n, _, v, -7, 12, 0.25, 3.14 and !, run together without separators;
    // 3.14159 is cut to two decimals by its precision argument.
    EXPECT_EQ(s, "n_v-7120.253.14!");

    CStrL w;
    w.AppendCharFast('a');
    w.AppendFast("bc");
    w.AppendFast("");
    w.Terminate();
    EXPECT_EQ(w, "abc");

    EXPECT_EQ(CStr("path/") + "file", "path/file");
    // Adding an int appends its decimal digits, not the character with that code.
    EXPECT_EQ(CStrL("item") + 15, "item15");

    CStr c("xyz");
    // SetChar replaces the whole text with one character, unlike the indexed write used on copies
    // above.
    c.SetChar('q');
    EXPECT_EQ(c, "q");
}

// The result is exactly -1, 0 or 1. Bytes compare as unsigned, so 0x80 (128) sorts after 'z'
// (122), though as a signed char it would be -128 and sort before. A text that is a prefix of the
// other sorts first.
TEST(StrCompare, ThreeWayUnsignedBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1},  {"abc", "ab", 1},
        {"", "", 0},       {"\x80", "z", 1},   {"z", "\xff", -1}, {"ABC", "abc", -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CStr(c.a).Compare(c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(CStr(c.a) == c.b, c.expected == 0);
        EXPECT_EQ(CStr(c.a).NotEqual(c.b), c.expected != 0);
        EXPECT_EQ(CStr(c.a).NotEquals(CStr(c.b)), c.expected != 0);
    }
}

TEST(StrCompare, NoCaseAndPrefixes)
{
    EXPECT_EQ(CStr("Frame").CompareNoCase("fRAME"), 0);
    EXPECT_LT(CStr("abc").CompareNoCase("ABD"), 0);
    EXPECT_NE(CStr("\xc3\x84").CompareNoCase("\xc3\xa4"), 0);  // UTF-8 letters are not folded
    // The first 8 bytes, through the slash, match when case is ignored; a count of 9 brings in x
    // against y.
    EXPECT_EQ(CStr("Content/x").CompareNoCaseN("CONTENT/y", 8), 0);
    EXPECT_NE(CStr("Content/x").CompareNoCaseN("CONTENT/y", 9), 0);
    EXPECT_EQ(CStr("abcd").CompareN("abXX", 2), 0);
    EXPECT_NE(CStr("abcd").CompareN("abXX", 3), 0);

    struct Case
    {
        const char* text;
        const char* prefix;
        bool caseSensitive;
        bool expected;
    } starts[] = {
        {"content/a", "content", true, true},
        {"content/a", "Content", true, false},
        {"content/a", "CONTENT", false, true},
        {"ab", "abc", true, false},
        {"abc", "", true, true},
    };
    for (const Case& c : starts)
        EXPECT_EQ(CStr(c.text).StartsWith(c.prefix, c.caseSensitive), c.expected) << c.text << " " << c.prefix;

    EXPECT_TRUE(CStr("model.gltf").EndsWith(".gltf"));
    EXPECT_FALSE(CStr("model.gltf").EndsWith(".GLTF"));
    // The suffix is longer than the text, so the answer must come from the lengths, without
    // reading ahead of the buffer.
    EXPECT_FALSE(CStr("ab").EndsWith("xab"));
    EXPECT_TRUE(CStr("ab").EndsWith(""));
}

TEST(StrEdit, DropStripTrimRight)
{
    CStr s("abcdef");
    s.DropFirst(2);
    EXPECT_EQ(s, "cdef");
    // Counts beyond the length are clamped, so dropping too much leaves an empty, terminated
    // string.
    s.DropFirst(100);
    EXPECT_EQ(s, "");
    s = "abcdef";
    s.DropLast(2);
    EXPECT_EQ(s, "abcd");
    s.DropLast(100);
    EXPECT_EQ(s.Length(), 0);
    ExpectTerminated(s);

    CStr p("Content/x.png");
    // A null prefix counts as matched and strips nothing. A prefix that doesn't match returns
    // false and leaves the text as it was, also when it is longer than the text.
    EXPECT_TRUE(p.StripPrefix(nullptr));
    EXPECT_EQ(p, "Content/x.png");
    EXPECT_FALSE(p.StripPrefix("content/"));
    EXPECT_TRUE(p.StripPrefix("content/", false));
    EXPECT_EQ(p, "x.png");
    EXPECT_FALSE(p.StripPrefix("x.png.bak"));
    EXPECT_EQ(p, "x.png");

    CStr t("1.500000");
    t.TrimRight('0');
    EXPECT_EQ(t, "1.5");
    // With nothing but zeros the trim runs to the start of the text and must stop there.
    t = "000";
    t.TrimRight('0');
    EXPECT_EQ(t, "");

    CStr r("abcdef");
    CStr target;
    r.Right(2, target);
    EXPECT_EQ(target, "ef");
    // A count above the length and a negative count both give the whole text; zero gives an empty
    // one.
    r.Right(50, target);
    EXPECT_EQ(target, "abcdef");
    r.Right(-1, target);
    EXPECT_EQ(target, "abcdef");
    r.Right(0, target);
    EXPECT_EQ(target, "");

    CStr lower("MiXeD \xc3\x84 9");
    // Lowering touches ASCII letters and leaves the two bytes of the UTF-8 letter as they are.
    lower.ToLower();
    EXPECT_EQ(lower, "mixed \xc3\x84 9");
    lower.ReplaceChar(' ', '_');
    EXPECT_EQ(lower, "mixed_\xc3\x84_9");
}

// The position starts at 0 and carries the walk from call to call. The call after the last token
// returns false and sets it back to 0, so the same variable can start another walk. A trailing
// delimiter yields one more, empty token.
TEST(StrEdit, NextTokenWalksAllTokens)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a,b", {"a", "b"}}, {"a,", {"a", ""}}, {"", {""}}, {",,x", {"", "", "x"}}, {"one", {"one"}},
    };
    for (const Case& c : cases)
    {
        CStrL s(c.text);
        CStr token;
        int pos = 0;
        std::vector<std::string> got;
        // The cap of 10 ends the loop should the walk fail to finish.
        while (s.NextToken(',', pos, token) && got.size() < 10)
            got.push_back(Bytes(token));
        EXPECT_EQ(got, c.tokens) << c.text;
        EXPECT_EQ(pos, 0);
    }
    CStr empty;
    CStr token("junk");
    int pos = 0;
    EXPECT_TRUE(empty.NextToken(',', pos, token));
    // The position goes one past the empty text's end; leaving it at 0 would make a finished walk
    // look like one not yet begun.
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(token, "");
}

TEST(StrConvert, NumbersFromText)
{
    // Conversion reads the leading number and ignores what follows; text without a number gives 0.
    EXPECT_EQ(CStr("42").ToInt(), 42);
    EXPECT_EQ(CStr("-3xyz").ToInt(), -3);
    EXPECT_EQ(CStr("abc").ToInt(), 0);
    EXPECT_FLOAT_EQ(CStr("2.5").ToFloat(), 2.5f);
    EXPECT_DOUBLE_EQ(CStr("0.1").ToDouble(), 0.1);
    EXPECT_EQ(CStr("nope").ToFloat(), 0.0f);
}

TEST(StrFormatting, CutsLongOutput)
{
    CStrL s;
    s.Format("%s-%d", "id", 7);
    EXPECT_EQ(s, "id-7");
    const std::string big(9000, 'w');
    s.Format("%s", big.c_str());
    // Output that is too long is cut, not refused: Format keeps 8191 bytes and StrFormat 4095,
    // each one short of a power of two, with the terminator taking the last byte.
    EXPECT_EQ(s.Length(), 8191);
    ExpectTerminated(s);
    CStrL f = Zek::StrFormat("%s", big.c_str());
    EXPECT_EQ(f.Length(), 4095);
    EXPECT_EQ(Bytes(f), big.substr(0, 4095));
    EXPECT_EQ(Zek::StrFormat("%03d|%s", 5, "x"), "005|x");
}

TEST(StrPath, MemberOperations)
{
    // A colon counts as a separator here, so C:file splits after index 1. The extension begins
    // after the last dot even when that dot stands in a folder name: a.b/c has extension b/c and
    // strips to a. Without a separator the index is -1, the path is empty and the file name is the
    // whole text.
    struct Case
    {
        const char* text;
        int lastSeparator;
        const char* path;
        const char* fileName;
        const char* extension;
        const char* stripped;
    } cases[] = {
        {"content/guis/a.xml", 12, "content/guis/", "a.xml", "xml", "content/guis/a"},
        {"C:file", 1, "C:", "file", "", "C:file"},
        {"a.b/c", 3, "a.b/", "c", "b/c", "a"},
        {"dir\\x.tar.gz", 3, "dir\\", "x.tar.gz", "gz", "dir\\x.tar"},
        {"plain", -1, "", "plain", "", "plain"},
        {"", -1, "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        CStrL s(c.text);
        EXPECT_EQ(s.LastSeparatorIndex(), c.lastSeparator) << c.text;
        EXPECT_EQ(s.GetPath(), c.path) << c.text;
        EXPECT_EQ(s.GetFileName(), c.fileName) << c.text;
        EXPECT_EQ(s.GetExtension(), c.extension) << c.text;
        // Runs after the getters because it changes the string they read.
        s.StripExtension();
        EXPECT_EQ(s, c.stripped) << c.text;
    }
}

TEST(StrPath, SetExtensionAndStripFileName)
{
    // The dot may be given or left out, null removes the extension, and text without one gets it
    // added.
    struct Case
    {
        const char* text;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"a.tga", "png", "a.png"},
        {"a.tga", ".png", "a.png"},
        {"a.tga", nullptr, "a"},
        {"dir/a", "png", "dir/a.png"},
    };
    for (const Case& c : cases)
    {
        CStrL s(c.text);
        s.SetExtension(c.extension);
        EXPECT_EQ(s, c.expected) << c.text;
    }

    CStrL p("x/y/z.txt");
    CStr name;
    // Returns the length of what is left. The first argument decides whether the separator stays,
    // as in x/y/ (4) against x/y (3), and the output for the name may be null.
    EXPECT_EQ(p.StripFileName(true, &name), 4);
    EXPECT_EQ(p, "x/y/");
    EXPECT_EQ(name, "z.txt");
    p = "x/y\\z.txt";
    EXPECT_EQ(p.StripFileName(false, nullptr), 3);
    EXPECT_EQ(p, "x/y");
    p = "C:z.txt";  // ':' does not count here
    EXPECT_EQ(p.StripFileName(true, &name), 0);
    EXPECT_EQ(p, "");
    EXPECT_EQ(name, "C:z.txt");

    CStrL t("a/b/");
    t.StripTrailingSeparator();
    EXPECT_EQ(t, "a/b");
    // Without a separator at the end the call changes nothing; the colon in the next case does
    // count as one.
    t.StripTrailingSeparator();
    EXPECT_EQ(t, "a/b");
    t = "C:";
    t.StripTrailingSeparator();
    EXPECT_EQ(t, "C");
}

TEST(StrPath, StripFolders)
{
    // A trailing separator adds no folder, so content/guis/ and content/guis both lose guis for n
    // = 1. A count that uses up the folders leaves empty text, and so does a count of 0.
    struct Case
    {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"content/guis/", 1, "content"},
        {"content/guis", 1, "content"},
        {"content/guis/HV/", 2, "content"},
        {"content/guis/HV/", 3, ""},
        {"content/guis", 0, ""},
        {"/", 1, ""},
        {"", 1, ""},
        {"a\\b\\c", 1, "a\\b"},
    };
    for (const Case& c : cases)
    {
        CStrL s(c.text);
        s.StripFolders(c.n);
        EXPECT_EQ(s, c.expected) << c.text << " n=" << c.n;
    }
}

// A string never grows past the longest text its length can count: a change that would pass it is refused
// before a byte moves, the string keeps its text and the log says so. The limit is lowered to 1,000 bytes
// here, so the growth paths meet it without a gigabyte; the sums themselves are those of the full limit.
class StrLimit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLog.Start();
        // The limit is static and so shared by the strings of the whole program. The call returns
        // the previous value, which TearDown needs: later tests that store longer texts would
        // otherwise be refused.
        mLimitBefore = CStringBase::SetLengthLimit(kLimit);
    }
    void TearDown() override
    {
        CStringBase::SetLengthLimit(mLimitBefore);
        mLog.Stop();
    }

    static constexpr int kLimit = 1000;
    LogCapture mLog;
    int mLimitBefore = 0;
};

TEST_F(StrLimit, EveryGrowthPathStopsAtTheLimitAndKeepsTheText)
{
    const std::string full(kLimit, 'f');
    const std::string over(kLimit + 1, 'o');
    struct Case
    {
        const char* path;
        std::function<void(CStrL&)> grow;
    };
    // The string already holds 1000 bytes, so one more is enough to be refused; Assign, = and
    // Format bring a text of 1001 bytes instead. The + entry checks inside its lambda because the
    // result is a new string and s itself is not changed.
    const Case cases[] = {
        {"Append(text, n)", [](CStrL& s) { s.Append("xy", 2); }},
        {"Append(text)", [](CStrL& s) { s.Append("x"); }},
        {"Append(string)", [](CStrL& s) { s.Append(CStr("x")); }},
        {"Append(itself)", [](CStrL& s) { s.Append(s); }},
        {"+= text", [](CStrL& s) { s += "x"; }},
        {"+= char", [](CStrL& s) { s += 'x'; }},
        {"AppendChar", [](CStrL& s) { s.AppendChar('x'); }},
        {"AppendCharFast", [](CStrL& s) { s.AppendCharFast('x'); }},
        {"AppendFast", [](CStrL& s) { s.AppendFast("x"); }},
        {"AppendInt", [](CStrL& s) { s.AppendInt(7); }},
        {"AppendFloat", [](CStrL& s) { s.AppendFloat(1.5f); }},
        {"SetExtension", [](CStrL& s) { s.SetExtension("png"); }},
        {"Assign(text, n)", [&](CStrL& s) { s.Assign(over.data(), kLimit + 1); }},
        {"= text", [&](CStrL& s) { s = over.c_str(); }},
        {"+ text", [](CStrL& s) { EXPECT_EQ(Bytes(s + "x"), Bytes(s)); }},
        {"Format", [&](CStrL& s) { s.Format("%s", over.c_str()); }},
        {"Reserve", [](CStrL& s) { EXPECT_FALSE(s.Reserve(2 * kLimit)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        CStrL s(full.c_str());
        ASSERT_EQ(s.Length(), kLimit) << "a text of the limit's length is taken whole";
        const char* block = s.GetBuffer();
        c.grow(s);
        EXPECT_EQ(Bytes(s), full);
        EXPECT_EQ(s.GetBuffer(), block) << "the block was not touched";
        // Also shows that a refused fast append leaves the terminator in place, since no Terminate
        // call follows it here.
        ExpectTerminated(s);
    }
    // What was refused before fits once there is room: the limit, not the string, said no.
    CStrL s(std::string(kLimit - 1, 'a').c_str());
    s.AppendChar('b');
    EXPECT_EQ(s.Length(), kLimit);
    EXPECT_TRUE(mLog.Has("A text of 1001 bytes was not stored: longer than a string holds (1000 bytes)"))
        << mLog.Text();
}

// The reported fault at a thousandth of its size: a text appended to itself past the limit (1.2 GB twice
// over a 32-bit length) is refused, and growth that doubles its block near the limit asks for no more than
// the limit's block.
TEST_F(StrLimit, SelfAppendPastTheLimitIsRefusedAndDoublingStopsAtTheLimit)
{
    CStrL s(std::string(600, 's').c_str());
    s.Append(s);
    EXPECT_EQ(s.Length(), 600);
    EXPECT_TRUE(mLog.Has("A text of 1200 bytes was not stored")) << mLog.Text();

    CStrL grown;
    for (int i = 0; i < kLimit; ++i)
        grown.AppendChar('g');
    EXPECT_EQ(grown.Length(), kLimit);
    // 1000 bytes and the terminator, rounded up to 32, make 1024.
    EXPECT_EQ(grown.Capacity(), 1024) << "the last doubling stops at the limit's block";
    grown.AppendChar('!');
    EXPECT_EQ(grown.Length(), kLimit);
}

// At the full limit the sums are made in 64 bits: a count that would wrap a 32-bit length is refused before
// any byte of the source is read or any block asked for.
TEST_F(StrLimit, SumsPastThirtyTwoBitsAreRefusedWithoutTouchingTheSource)
{
    // Lifts the limit that SetUp lowered; TearDown still restores the value from before the test.
    CStringBase::SetLengthLimit(CStringBase::kMaxLength);
    CStrL s("abc");
    const char source[4] = "xyz";  // shorter than the counts: a read of them would run past it
    // 3 + 2147483647 = 2147483650, the number the log must show. The next call gives 2147483648,
    // just one more than a 32-bit int holds.
    s.Append(source, INT32_MAX);
    s.Append(source, INT32_MAX - 2);
    EXPECT_EQ(Bytes(s), "abc");
    EXPECT_FALSE(s.Reserve(INT32_MAX));
    EXPECT_FALSE(s.Reserve(CStringBase::kMaxLength + 2));
    EXPECT_EQ(s.Capacity(), CStrL::INLINE_CAPACITY);
    // With the terminator this is 2147483616, the largest multiple of 32 that fits a 32-bit int.
    // One byte more would round up to 2147483648 and overflow.
    EXPECT_EQ(CStringBase::kMaxLength, 2147483615);
    EXPECT_TRUE(mLog.Has("A text of 2147483650 bytes was not stored")) << mLog.Text();
}

// A loop that keeps trying past the limit fills the log with ten lines at most.
TEST_F(StrLimit, OnlyTheFirstRefusalsAreLogged)
{
    CStrL s(std::string(kLimit, 'f').c_str());
    for (int i = 0; i < 50; ++i)
        s.AppendChar('x');
    const std::string text = mLog.Text();
    size_t lines = 0;
    // Counts occurrences by searching on from one byte past the last hit.
    for (size_t at = text.find("was not stored"); at != std::string::npos; at = text.find("was not stored", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u);
    EXPECT_NE(text.find("(further refusals are not logged)"), std::string::npos);
}
