#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Qpk.h"
#include "engine/core/QpkTestHooks.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/MemoryLimit.h"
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
    cases.push_back({"count beyond the file", patched(8, 7), "directory larger than the file"});
    cases.push_back({"count past the cap", patched(8, 0xFFFFFFFFu),
                     "its directory holds 4294967295 entries, more than the 131072 an archive may hold"});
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

namespace
{

// A course's own entries, as an archive holds them beside its filler.
std::vector<QpkTestEntry> CourseEntries()
{
    return {{"Course.xml", "<CourseInfo/>", true}, {"objects_list.xml", "<Objects/>"}, {"zone_0_0/hmap.raw", "hm"}};
}

// The file's times a minute back: written long enough ago for its fingerprint to be trusted.
void Settle(const char* path)
{
    const auto back = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60);
    std::filesystem::last_write_time(path, back);
}

}  // namespace

// A directory is bounded by its count of records and the bytes of their names: at either cap it is read, one
// record or one name past it, or far past it (1.5 million records of 180 characters), it is refused with a line
// naming the archive, the count from the header before anything is allocated. Filler records lie before or
// after the course's own entries, with short names or long ones; each row tells what the directory holds.
TEST_F(Qpk, ADirectoryIsReadWithinItsCapsAndRefusedPastThem)
{
    const uint32_t course = static_cast<uint32_t>(CourseEntries().size());
    const int64_t courseNames = 11 + 17 + 18;  // the three names with their terminators
    const uint32_t cap = kQpkMaxEntries;
    // The most names of 180 characters that fit beside the course's own.
    const uint32_t longAtCap = static_cast<uint32_t>((kQpkMaxNameBytes - courseNames) / 181);
    struct Row
    {
        const char* what;
        uint32_t before;
        uint32_t after;
        size_t nameLength;
        const char* refusal;  // null: read
    };
    const Row rows[] = {
        {"records at the cap, short names, before the course's", cap - course, 0, 8, nullptr},
        {"records at the cap, short names, after the course's", 0, cap - course, 8, nullptr},
        {"names at their cap, long names, before the course's", longAtCap, 0, 180, nullptr},
        {"names at their cap, long names, after the course's", 0, longAtCap, 180, nullptr},
        {"one record past the cap", cap - course + 1, 0, 8, "its directory holds 131073 entries, more than the 131072"},
        {"one long name past their cap, before the course's", longAtCap + 1, 0, 180,
         "the names of its directory take more than the 8388608 bytes an archive's may"},
        {"one long name past their cap, after the course's", 0, longAtCap + 1, 180,
         "the names of its directory take more than the 8388608 bytes an archive's may"},
        {"records at the cap, long names", cap / 2, cap / 2 - course, 180,
         "the names of its directory take more than the 8388608 bytes an archive's may"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(WriteQpkWithFiller(kPath, CourseEntries(), row.before, row.after, row.nameLength));
        gLog.Open(kLog);
        CQpkArchive archive;
        const bool read = archive.ReadDirectory(kPath);
        if (row.refusal)
        {
            EXPECT_FALSE(read);
            EXPECT_EQ(archive.GetReadStatus(), QPK_READ_REFUSED);
            EXPECT_NE(LogText().find(std::string("Refused archive '") + kPath + "': " + row.refusal), std::string::npos)
                << LogText();
            continue;
        }
        ASSERT_TRUE(read) << LogText();
        EXPECT_EQ(archive.GetEntryCount(), static_cast<int>(row.before + row.after + course));
        EXPECT_NE(archive.Find("Course.xml"), nullptr);
        EXPECT_NE(archive.Find("zone_0_0/hmap.raw"), nullptr);
        const uint32_t last = row.before + row.after - 1;
        EXPECT_NE(archive.Find(QpkFillerName(last, row.nameLength).c_str()), nullptr);
        File_QpkEntry entry;
        ASSERT_TRUE(entry.Open(archive, "Course.xml", kCap));
        EXPECT_EQ(ReadEntry(entry), "<CourseInfo/>");
        // What a directory at the caps holds: the records, the names' room, the buckets.
        const int64_t held = archive.GetDirectory()->HeldBytes();
        std::printf("%s: %d records, %.1f MB held\n", row.what, archive.GetEntryCount(), held / 1048576.0);
        EXPECT_LE(held, 16ll << 20);
        EXPECT_EQ(LogText(), "");
    }

    // Far past the cap: the demo course's shape with 1.5 million records of 180 characters, 324 MB of directory
    // that takes no room on the disc. The header alone refuses it: nothing is read past it.
    const uint32_t heavy = 1500000 + course;
    std::vector<uint8_t> header(kQpkHeaderSize);
    Qpk_WriteHeader(header.data(), QpkHeader{{'Q', 'P', 'K', 0}, 1, heavy, {0, 0}});
    ASSERT_TRUE(WriteBytes(kPath, header));
    ASSERT_EQ(truncate(kPath, static_cast<off_t>(kQpkHeaderSize + uint64_t(heavy) * kQpkRecordSize)), 0);
    gLog.Open(kLog);
    CQpkArchive archive;
    EXPECT_FALSE(archive.ReadDirectory(kPath));
    EXPECT_NE(LogText().find(std::string("Refused archive '") + kPath + "': its directory holds 1500003 entries"),
              std::string::npos)
        << LogText();
}

// One archive, one directory: each reader of an unchanged archive shares the directory read first, the search
// paths included, and a changed file is read again while the holders of the old directory keep theirs. A file
// written in the last seconds is read by each reader (its fingerprint cannot be trusted yet), and so is one
// whose read was broken off. Threads asking at once share one read.
TEST_F(Qpk, ADirectoryIsReadOnceAndSharedUntilItsFileChanges)
{
    Qpk_ForgetDirectories();
    ASSERT_TRUE(WriteBytes(kPath, BuildQpk(SampleEntries())));
    Settle(kPath);
    const int before = Qpk_DirectoryReads();
    CQpkArchive first, second;
    ASSERT_TRUE(first.ReadDirectory(kPath));
    ASSERT_TRUE(second.ReadDirectory(kPath));
    EXPECT_EQ(Qpk_DirectoryReads(), before + 1);
    EXPECT_EQ(first.GetDirectory(), second.GetDirectory());
    EXPECT_EQ(Qpk_KeptDirectory(kPath), first.GetDirectory());

    // Its search path shares it too, and so does a mount of the archive read beforehand.
    AddSearchPath(kPath);
    EXPECT_EQ(Qpk_DirectoryReads(), before + 1);
    {
        std::shared_lock<std::shared_mutex> lock(gSearchPathsLock);
        ASSERT_EQ(gSearchPaths.Count(), 1);
        EXPECT_EQ(gSearchPaths[0].archive.GetDirectory(), first.GetDirectory());
    }
    EXPECT_TRUE(CFile::Exists((std::string(kPath) + "/a.txt").c_str()));
    RemoveSearchPath(kPath);
    EXPECT_TRUE(AddSearchPath(second));
    EXPECT_TRUE(HasSearchPath(kPath));
    RemoveSearchPath(kPath);
    EXPECT_EQ(Qpk_DirectoryReads(), before + 1);

    // Eight readers at once: one read.
    Qpk_ForgetDirectories();
    std::vector<std::thread> threads;
    std::vector<QpkDirectoryPtr> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[static_cast<size_t>(i)] = Qpk_SharedDirectory(kPath); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(Qpk_DirectoryReads(), before + 2);
    for (const QpkDirectoryPtr& d : seen)
        EXPECT_EQ(d, seen[0]);

    // The file changes: read again; the old directory stays whole for whoever holds it.
    ASSERT_TRUE(WriteBytes(kPath, BuildQpk({{"other", "o", false}})));
    Settle(kPath);
    CQpkArchive third;
    ASSERT_TRUE(third.ReadDirectory(kPath));
    EXPECT_EQ(Qpk_DirectoryReads(), before + 3);
    EXPECT_NE(third.Find("other"), nullptr);
    EXPECT_NE(first.Find("a.txt"), nullptr);

    // Written just now: each reader reads it, and nothing is kept.
    ASSERT_TRUE(WriteBytes(kPath, BuildQpk(SampleEntries())));
    ASSERT_TRUE(third.ReadDirectory(kPath));
    ASSERT_TRUE(second.ReadDirectory(kPath));
    EXPECT_EQ(Qpk_DirectoryReads(), before + 5);
    EXPECT_EQ(Qpk_KeptDirectory(kPath), nullptr);

    // A read broken off by its caller's flag: no directory, no line, nothing kept.
    Settle(kPath);
    gLog.Open(kLog);
    std::atomic<bool> stop{true};
    EXPECT_FALSE(third.ReadDirectory(kPath, &stop));
    EXPECT_EQ(third.GetReadStatus(), QPK_READ_BROKEN_OFF);
    EXPECT_EQ(third.GetEntryCount(), 0);
    EXPECT_EQ(Qpk_KeptDirectory(kPath), nullptr);
    EXPECT_EQ(LogText(), "");
    ASSERT_TRUE(third.ReadDirectory(kPath));
    EXPECT_NE(Qpk_KeptDirectory(kPath), nullptr);
}

// Under a memory limit the directory at its caps is refused with a line, and the reader carries on: nothing
// aborts. The read runs in a fresh process of this test program (a process that has freed large blocks before
// keeps their room and needs no more to read), whose address space may grow by 2 MB; the directory needs 13.
TEST_F(Qpk, ADirectoryThatFindsNoMemoryIsRefusedWithALine)
{
    if (!MemoryLimitWorks())
        GTEST_SKIP() << "a sanitizer's shadow memory fills the address space a limit counts";
    if (const char* archivePath = std::getenv("ZEL_QPK_NO_MEMORY_ARCHIVE"))
    {
        // The fresh process: its log goes where its parent reads it.
        gLog.Open(std::getenv("ZEL_QPK_NO_MEMORY_LOG"));
        const rlim_t limit = static_cast<rlim_t>(AddressSpaceBytes() + (2 << 20));
        const rlimit r = {limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0)
            _exit(2);
        CQpkArchive archive;
        const bool read = archive.ReadDirectory(archivePath);
        gLog.Open("/dev/null");
        _exit(!read && archive.GetReadStatus() == QPK_READ_NO_MEMORY ? 0 : 1);
    }
    ASSERT_TRUE(WriteQpkWithFiller(kPath, CourseEntries(), kQpkMaxEntries / 2, kQpkMaxEntries / 2 - 3, 60));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string archive = std::string("ZEL_QPK_NO_MEMORY_ARCHIVE=") + kPath;
    const std::string log = std::string("ZEL_QPK_NO_MEMORY_LOG=") + kLog;
    const std::string filter = "--gtest_filter=Qpk.ADirectoryThatFindsNoMemoryIsRefusedWithALine";
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    char* envp[] = {const_cast<char*>(archive.c_str()), const_cast<char*>(log.c_str()), nullptr};
    gLog.Open("/dev/null");
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0 refused for want of memory, 1 otherwise, 2 no limit set";
    EXPECT_NE(LogText().find(std::string("Refused archive '") + kPath + "': no memory for its directory of 131072 entries"),
              std::string::npos)
        << LogText();
}
