#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Qpk.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

using namespace Zek;

namespace
{

// Cases about the archive's own layout read within a cap no entry of theirs comes near.
const ReadCap kCap = {"test file", 1 << 30};

std::string Repeat(const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

std::vector<QpkTestEntry> SampleEntries()
{
    return {
        {"a.txt", "hello", false}, {"dir/b.bin", Repeat("golf ball ", 400), true},
        {"empty", "", false},      {"dup", "first", false},
        {"small", "abcd", true},   {"dup", "second", false},
    };
}

std::string ReadEntry(File_QpkEntry& entry)
{
    std::string text(static_cast<size_t>(entry.GetSize()) + 16, '\0');
    const int n = entry.Read(&text[0], static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}

// Each case writes its archive and its log into a scratch folder of its own.
class Qpk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mLog = mDir.File("qpk.log");
        mPath = mDir.File("archive.qpk");
        kLog = mLog.c_str();
        kPath = mPath.c_str();
        gLog.Open(kLog);
    }
    void TearDown() override { gLog.Open("/dev/null"); }
    std::string LogText() { return ReadWholeFile(kLog); }
    ScratchDir mDir{"zel_qpk_"};
    std::string mLog, mPath;
    const char* kLog = nullptr;
    const char* kPath = nullptr;
};

}  // namespace

TEST_F(Qpk, ByteLayoutOfHeaderAndRecord)
{
    const std::vector<uint8_t> image = BuildQpk({{"x/y", "data", false}});
    ASSERT_EQ(image.size(), 20u + 216u + 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 4), std::string("QPK\0", 4));
    EXPECT_EQ(Peek32(image, 4), 1u);
    EXPECT_EQ(Peek32(image, 8), 1u);
    EXPECT_EQ(Peek32(image, 12), 0u);
    EXPECT_EQ(Peek32(image, 16), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 20), "x/y");
    EXPECT_EQ(Peek32(image, QpkRecordField(0, kQpkFieldOffset)), 236u);
    EXPECT_EQ(Peek32(image, QpkRecordField(0, kQpkFieldUnpacked)), 4u);
    EXPECT_EQ(Peek32(image, QpkRecordField(0, kQpkFieldPacked)), 4u);
}

TEST_F(Qpk, DirectoryLookupAndWalk)
{
    ASSERT_TRUE(WriteBytes(kPath, BuildQpk(SampleEntries())));
    CQpkArchive archive;
    ASSERT_TRUE(archive.ReadDirectory(kPath));
    EXPECT_EQ(archive.GetPath(), kPath);
    ASSERT_EQ(archive.GetEntryCount(), 6);
    EXPECT_STREQ(archive.GetEntryName(0), "a.txt");
    EXPECT_STREQ(archive.GetEntryName(5), "dup");
    EXPECT_NE(archive.Find("dir/b.bin"), nullptr);
    EXPECT_EQ(archive.Find("DIR/b.bin"), nullptr);
    EXPECT_EQ(archive.Find("b.bin"), nullptr);

    File_QpkEntry entry;
    ASSERT_TRUE(entry.Open(archive, "dup", kCap));
    EXPECT_EQ(ReadEntry(entry), "second") << "a later record hides an earlier one";
}

TEST_F(Qpk, VersionsZeroAndOneAndEmptyArchives)
{
    for (uint32_t version : {0u, 1u})
    {
        ASSERT_TRUE(WriteBytes(kPath, BuildQpk({{"f", "x", false}}, version)));
        CQpkArchive archive;
        EXPECT_TRUE(archive.ReadDirectory(kPath)) << version;
    }
    ASSERT_TRUE(WriteBytes(kPath, BuildQpk({})));
    CQpkArchive archive;
    ASSERT_TRUE(archive.ReadDirectory(kPath));
    EXPECT_EQ(archive.GetEntryCount(), 0);
    EXPECT_EQ(archive.Find("anything"), nullptr);
}

TEST_F(Qpk, StoredAndPackedEntriesRead)
{
    ASSERT_TRUE(WriteBytes(kPath, BuildQpk(SampleEntries())));
    CQpkArchive archive;
    ASSERT_TRUE(archive.ReadDirectory(kPath));
    ASSERT_TRUE(archive.GetEntry(1).IsPacked());

    File_QpkEntry entry;
    ASSERT_TRUE(entry.Open(archive, "dir/b.bin", kCap));
    EXPECT_EQ(entry.GetSize(), 4000);
    EXPECT_EQ(ReadEntry(entry), Repeat("golf ball ", 400));

    // Reads of a stored entry stop at its end instead of running into the next entry's bytes.
    ASSERT_TRUE(entry.Open(archive, "a.txt", kCap));
    EXPECT_EQ(ReadEntry(entry), "hello");
    char byte;
    EXPECT_EQ(entry.Read(&byte, 1), 0);
    EXPECT_EQ(entry.Seek(SEEK_FROM_START, 1), 0);
    EXPECT_EQ(ReadEntry(entry), "ello");
    EXPECT_EQ(entry.Seek(SEEK_FROM_END, 2), 0);
    EXPECT_EQ(ReadEntry(entry), "lo");
    EXPECT_EQ(entry.Seek(SEEK_FROM_CURRENT, -100), 0);
    EXPECT_EQ(entry.Read(&byte, 1), 0) << "before the entry nothing is handed out either";
    EXPECT_EQ(entry.Seek(7, 0), 1);

    ASSERT_TRUE(entry.Open(archive, "empty", kCap));
    EXPECT_EQ(entry.GetSize(), 0);
    EXPECT_EQ(entry.Read(&byte, 1), 0);

    EXPECT_FALSE(entry.Open(archive, "missing", kCap));
    EXPECT_FALSE(entry.IsOpen());
}

TEST_F(Qpk, SeekingInsideAPackedEntry)
{
    ASSERT_TRUE(WriteBytes(kPath, BuildQpk(SampleEntries())));
    CQpkArchive archive;
    ASSERT_TRUE(archive.ReadDirectory(kPath));
    File_QpkEntry entry;
    ASSERT_TRUE(entry.Open(archive, "small", kCap));
    struct Case
    {
        int mode, offset, result, position;
    };
    const Case cases[] = {
        {SEEK_FROM_END, 10, -1, 0},    {SEEK_FROM_START, 2, 1, 2}, {SEEK_FROM_CURRENT, 1, 1, 3},
        {SEEK_FROM_CURRENT, 5, -1, 4}, {SEEK_FROM_END, 1, 1, 3},   {9, 0, 1, 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(entry.Seek(c.mode, c.offset), c.result) << c.mode << " " << c.offset;
        EXPECT_EQ(entry.Tell(), c.position) << c.mode << " " << c.offset;
    }
    char rest[8];
    EXPECT_EQ(entry.Read(rest, 8), 1);
    EXPECT_EQ(rest[0], 'd');
}

TEST_F(Qpk, DamagedArchivesAreRefusedWithALogLine)
{
    const std::vector<uint8_t> good = BuildQpk(SampleEntries());
    struct Case
    {
        const char* what;
        std::vector<uint8_t> image;
        const char* logged;  // null: nothing is logged
    };
    std::vector<Case> cases;
    auto patched = [&](size_t at, uint32_t value)
    {
        std::vector<uint8_t> image = good;
        Poke32(image, at, value);
        return image;
    };
    {
        std::vector<uint8_t> image = good;
        image[3] = 'X';
        cases.push_back({"magic without its NUL", image, "not an archive"});
    }
    cases.push_back({"version 2", patched(4, 2), "unknown version"});
    cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "short header"});
    cases.push_back({"truncated directory", std::vector<uint8_t>(good.begin(), good.begin() + 20 + 216 * 2 + 100),
                     "directory larger than the file"});
    cases.push_back({"count beyond the file", patched(8, 0xFFFFFFFFu), "directory larger than the file"});
    cases.push_back(
        {"offset beyond the file", patched(QpkRecordField(2, kQpkFieldOffset), 0x7FFFFFF0u), "entry outside the file"});
    cases.push_back(
        {"offset plus size wraps", patched(QpkRecordField(0, kQpkFieldOffset), 0xFFFFFFFEu), "entry outside the file"});
    cases.push_back({"packed size beyond the file", patched(QpkRecordField(1, kQpkFieldPacked), 1u << 30),
                     "entry outside the file"});
    cases.push_back({"absurd unpacked size", patched(QpkRecordField(4, kQpkFieldUnpacked), 0x7FFFFFFFu),
                     "entry size out of range"});

    for (const Case& c : cases)
    {
        gLog.Open(kLog);
        ASSERT_TRUE(WriteBytes(kPath, c.image));
        CQpkArchive archive;
        EXPECT_FALSE(archive.ReadDirectory(kPath)) << c.what;
        EXPECT_EQ(archive.GetEntryCount(), 0) << c.what;
        EXPECT_EQ(archive.Find("a.txt"), nullptr) << c.what;
        EXPECT_NE(LogText().find(std::string("Refused archive '") + kPath + "': " + c.logged), std::string::npos)
            << c.what << "\n"
            << LogText();
    }

    gLog.Open(kLog);
    CQpkArchive archive;
    EXPECT_FALSE(archive.ReadDirectory(mDir.File("missing.qpk").c_str()));
    EXPECT_EQ(LogText(), "") << "a missing archive is not an error of the archive";
}

TEST_F(Qpk, AnUnterminatedNameIsCutAtItsLastByte)
{
    std::vector<uint8_t> image = BuildQpk({{"n", "x", false}});
    memset(image.data() + 20, 'a', 192);
    ASSERT_TRUE(WriteBytes(kPath, image));
    CQpkArchive archive;
    ASSERT_TRUE(archive.ReadDirectory(kPath));
    EXPECT_EQ(strlen(archive.GetEntryName(0)), 191u);
}

TEST_F(Qpk, BlocksThatDoNotDecodeToTheirSizeFailToOpen)
{
    std::vector<uint8_t> image = BuildQpk(SampleEntries());
    // "small" (4 bytes) claims 6: the block decodes to fewer bytes than stated.
    Poke32(image, QpkRecordField(4, kQpkFieldUnpacked), 6);
    // "dir/b.bin" gets a corrupted block body.
    const uint32_t offset = Peek32(image, QpkRecordField(1, kQpkFieldOffset));
    for (uint32_t i = 0; i < 16; ++i)
        image[offset + i] = 0xFF;
    ASSERT_TRUE(WriteBytes(kPath, image));
    CQpkArchive archive;
    ASSERT_TRUE(archive.ReadDirectory(kPath));
    File_QpkEntry entry;
    EXPECT_FALSE(entry.Open(archive, "small", kCap));
    EXPECT_FALSE(entry.Open(archive, "dir/b.bin", kCap));
    EXPECT_FALSE(entry.IsOpen());
    EXPECT_TRUE(entry.Open(archive, "a.txt", kCap));
}

TEST_F(Qpk, SurvivesTruncatedAndRandomArchives)
{
    const std::vector<uint8_t> good = BuildQpk(SampleEntries());
    std::mt19937 rng(77);
    std::vector<std::vector<uint8_t>> corpus;
    for (size_t n = 0; n <= good.size(); n += 7)
        corpus.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    for (int i = 0; i < 1500; ++i)
    {
        std::vector<uint8_t> image = good;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e)
        {
            // Aim most edits at the header and directory, where the numbers are.
            const size_t span = rng() % 4 == 0 ? image.size() : std::min<size_t>(image.size(), 20 + 6 * 216);
            image[rng() % span] = static_cast<uint8_t>(rng());
        }
        corpus.push_back(image);
    }
    zeltest::Mutator mutator(78);
    for (int i = 0; i < zeltest::FuzzCount(600); ++i)
        corpus.push_back(mutator.Mutate(good));
    for (int i = 0; i < 200; ++i)
    {
        std::vector<uint8_t> image(rng() % 600);
        for (uint8_t& b : image)
            b = static_cast<uint8_t>(rng());
        if (image.size() >= 4 && rng() % 2)
            memcpy(image.data(), "QPK", 4);
        corpus.push_back(image);
    }

    int opened = 0;
    for (const std::vector<uint8_t>& image : corpus)
    {
        ASSERT_TRUE(WriteBytes(kPath, image));
        CQpkArchive archive;
        if (!archive.ReadDirectory(kPath))
        {
            ASSERT_EQ(archive.GetEntryCount(), 0);
            continue;
        }
        for (int i = 0; i < archive.GetEntryCount(); ++i)
        {
            File_QpkEntry entry;
            if (!entry.Open(archive, archive.GetEntryName(i), kCap))
                continue;
            ++opened;
            std::vector<char> buffer(static_cast<size_t>(entry.GetSize()) + 8);
            const int n = entry.Read(buffer.data(), static_cast<int>(buffer.size()));
            ASSERT_LE(n, entry.GetSize());
            entry.Seek(SEEK_FROM_END, static_cast<int>(rng() % 64));
            entry.Read(buffer.data(), static_cast<int>(buffer.size()));
        }
    }
    EXPECT_GT(opened, 0);
}

// An entry is opened for a kind with a cap, and its size is checked against the cap before anything is
// allocated: the directory's unpacked size says it, whatever the block. An entry opened with its unpacking
// put off unpacks at the first read; a whole-file reader takes the unpacked buffer over (it ends in a NUL);
// and a block larger than any block of the entry's size could be is refused unread.
TEST_F(Qpk, EntriesAreOpenedWithinTheirCap)
{
    QpkTestEntry run;
    run.name = "run";
    run.block = Lz4RunBlock("head", 1000, 'z', "tail!");
    run.unpacked = 4 + 1000 + 5;
    ASSERT_TRUE(WriteBytes(kPath, BuildQpk({run, {"stored", "plain bytes"}, {"packed", Repeat("ab", 500), true}})));
    CQpkArchive archive;
    ASSERT_TRUE(archive.ReadDirectory(kPath));

    struct Case
    {
        const char* name;
        int64_t cap;
        bool opens;
    };
    const Case cases[] = {
        {"run", 1009, true},   {"run", 1008, false},   {"stored", 11, true},
        {"stored", 10, false}, {"packed", 1000, true}, {"packed", 999, false},
    };
    for (const Case& c : cases)
    {
        gLog.Open(kLog);
        File_QpkEntry entry;
        EXPECT_EQ(entry.Open(archive, c.name, ReadCap{"thing", c.cap}), c.opens) << c.name << " " << c.cap;
        const std::string refusal = std::string("Refused '") + c.name + "' in archive '" + kPath + "': it holds ";
        EXPECT_EQ(LogText().find(refusal) != std::string::npos, !c.opens) << LogText();
        if (!c.opens)
        {
            EXPECT_NE(LogText().find(" bytes, more than the " + std::to_string(c.cap) + " a thing may take"),
                      std::string::npos)
                << LogText();
        }
    }

    File_QpkEntry entry;
    ASSERT_TRUE(entry.Open(archive, "run", kCap, QPK_UNPACK_LATER));
    EXPECT_TRUE(entry.IsPacked());
    EXPECT_EQ(entry.GetSize(), 1009);
    char first[5] = {};
    EXPECT_EQ(entry.Read(first, 4), 4);
    EXPECT_STREQ(first, "head");
    ASSERT_TRUE(entry.Open(archive, "run", kCap, QPK_UNPACK_MALLOC));
    char* taken = entry.TakeBuffer();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(std::string(taken), "head" + std::string(1000, 'z') + "tail!");
    free(taken);
    EXPECT_FALSE(entry.IsOpen());
    ASSERT_TRUE(entry.Open(archive, "stored", kCap));
    EXPECT_EQ(entry.TakeBuffer(), nullptr) << "a stored entry has no buffer to hand over";

    // "packed" claims a block far larger than 1000 bytes could ever need.
    std::vector<uint8_t> image = BuildQpk({{"big block", Repeat("x", 64), false}});
    Poke32(image, QpkRecordField(0, kQpkFieldUnpacked), 8);
    ASSERT_TRUE(WriteBytes(kPath, image));
    ASSERT_TRUE(archive.ReadDirectory(kPath));
    gLog.Open(kLog);
    EXPECT_FALSE(entry.Open(archive, "big block", kCap));
    EXPECT_NE(LogText().find("Bad packed entry 'big block'"), std::string::npos) << LogText();
}
