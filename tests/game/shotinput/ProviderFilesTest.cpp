#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotData.h"
#include "tests/game/shotinput/ShotInputTestSupport.h"
#include "tests/support/ResetShotInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using shotinput_test::ReadWholeFile;
using shotinput_test::ScratchFolder;
using shotinput_test::WriteWholeFile;

LocalDateTime When(int year, int month, int day, int hour, int minute)
{
    LocalDateTime when{};
    when.year = year;
    when.month = month;
    when.day = day;
    when.hour = hour;
    when.minute = minute;
    return when;
}

TEST(ProviderFileNames, CarryTheTimeStamps)
{
    EXPECT_STREQ(ProviderLog_FileName("PC", When(2024, 1, 31, 9, 5)).GetBuffer(), "PC_Log_20240131_09.05.txt");
    EXPECT_STREQ(ProviderLog_FileName("Kormlund", When(2025, 12, 1, 23, 59)).GetBuffer(),
                 "Kormlund_Log_20251201_23.59.txt");
    EXPECT_STREQ(ShotCsv_FileName(When(2024, 1, 31, 9, 5)).GetBuffer(), "Shotdata_20240131_09_05.csv");
}

TEST(ProviderFiles, SecondRunInTheSameMinuteKeepsTheFirstLog)
{
    ScratchFolder folder;
    const Zek::CStrL first = OpenProviderLog("PC");
    gProviderLog.WriteLine("first run");
    const Zek::CStrL second = OpenProviderLog("PC");
    gProviderLog.WriteLine("second run");
    TestReset_ProviderLog();

    EXPECT_NE(std::string(first.GetBuffer()), std::string(second.GetBuffer()));
    EXPECT_NE(std::string(first.GetBuffer()).find(folder.DataPath("Halvek/DEZozi/Logs/PC_Log_")), std::string::npos);
    EXPECT_EQ(ReadWholeFile(first.GetBuffer()), "first run\n");
    EXPECT_EQ(ReadWholeFile(second.GetBuffer()), "second run\n");
}

TEST(ProviderFiles, UniquePathCountsUpBeforeTheExtension)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "Shotdata_20240131_09_05.csv";
    EXPECT_EQ(std::string(MakeUniqueFilePath(Zek::CStrL(path.c_str())).GetBuffer()), path);
    WriteWholeFile(path, "x");
    WriteWholeFile(folder.Path() + "Shotdata_20240131_09_05_2.csv", "x");
    EXPECT_EQ(std::string(MakeUniqueFilePath(Zek::CStrL(path.c_str())).GetBuffer()),
              folder.Path() + "Shotdata_20240131_09_05_3.csv");
}

// Names are claimed as they are chosen: writers choosing at once, each on a thread of its own, never share a name,
// and each name chosen is there, empty, for its writer (a name seen free and opened later could be another's).
// What is already there is never taken, whatever it is; where nothing can be made the path comes back as it is.
TEST(ProviderFiles, WritersChoosingAtOnceNeverShareAName)
{
    ScratchFolder folder;
    const std::string path = folder.Path() + "Range/Shotdata_20240131_09_05.csv";
    constexpr int kWriters = 8;
    constexpr int kEach = 12;
    std::vector<std::vector<std::string>> chosen(kWriters);
    {
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back(
                [&, w]
                {
                    for (int i = 0; i < kEach; ++i)
                        chosen[w].push_back(MakeUniqueFilePath(Zek::CStrL(path.c_str())).GetBuffer());
                });
        for (std::thread& t : writers)
            t.join();
    }
    std::set<std::string> names;
    for (const std::vector<std::string>& list : chosen)
        for (const std::string& name : list)
        {
            EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name;
            names.insert(name);
        }
    EXPECT_EQ(names.size(), size_t(kWriters * kEach));
    EXPECT_EQ(names.count(path), 1u);

    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> make;  // what stands at the name first (its folder is there)
        const char* expected;                          // the name given back, in the case's folder
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { std::filesystem::create_directories(p); }, "log_2.txt"},
        {"a link to a missing file",
         [](const std::string& p) { std::filesystem::create_symlink(p + ".gone", p); }, "log_2.txt"},
        {"a file in the way of the folder",
         [](const std::string& p)
         {
             const std::string caseFolder = std::filesystem::path(p).parent_path().string();
             std::filesystem::remove(caseFolder);
             WriteWholeFile(caseFolder, "x");
         },
         "log.txt"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string caseFolder = folder.Path() + "case" + std::to_string(n++);
        const std::string name = caseFolder + "/log.txt";
        std::filesystem::create_directories(caseFolder);
        c.make(name);
        EXPECT_EQ(std::string(MakeUniqueFilePath(Zek::CStrL(name.c_str())).GetBuffer()),
                  caseFolder + "/" + c.expected)
            << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "case1/log.txt.gone")) << "a link is never followed";
}

TEST(ShotCsv, HeaderAndLinesAreExact)
{
    ScratchFolder folder;
    ClubTable_Build(nullptr);
    const Zek::CStrL path = OpenShotCsv("Pomela");
    // Shot data go under the common application-data folder, not the user's.
    const std::string common = folder.DataPath("zelclub-common/Zentrica/UlmarLive/Pomela/Shotdata_");
    EXPECT_NE(std::string(path.GetBuffer()).find(common), std::string::npos);

    CShotData record;
    record.shotId = 3;
    record.launch.speedFactor = 1.05f;
    record.launch.backSpin = 2999.5f;
    record.launch.sideSpin = -120.25f;
    const ShotCsvLaunch launch = {61.234f, 12.5f, -1.75f, 3000.0f, -120.0f, 0.9f, 0.456f};
    const ShotCsvClub club = {42.0f, -2.5f, -4.125f, 0.01f, 1.0f, 0.5f, 0.25f, -9999.0f};
    Zek::CStrL line;
    ShotCsv_BeginLine(line, record, 17, launch);
    ShotCsv_EndLine(line, club);
    ShotCsv_WriteLine(line);

    record.shotId = 4;
    ShotCsv_BeginLine(line, record, kClubPutter, launch);
    ShotCsv_EndLine(line, club);
    ShotCsv_WriteLine(line);
    gShotCsv.Open("/dev/null");

    const std::string expected =
        "id,club,speed,launchAngle,azumith,backSpin,sideSpin,trajConf,spinConf,speed_factor,backSpin_Mod,"
        "sideSpin_Mod,clubSpeed,horizPath,vertAttack,faceOffset,clubSpeedConf,horizPathConf,vertAttackConf,"
        "faceOffsetConf\n"
        "3,I 7,61.23,12.50,-1.75,3000.00,-120.00,0.90,0.46,1.05,2999.50,-120.25,42.00,-2.50,-4.12,0.01,1.00,0.50,"
        "0.25,-9999.00\n"
        "4,$$Putter,61.23,12.50,-1.75,3000.00,-120.00,0.90,0.46,1.05,2999.50,-120.25,42.00,-2.50,-4.12,0.01,1.00,"
        "0.50,0.25,-9999.00\n";
    EXPECT_EQ(ReadWholeFile(path.GetBuffer()), expected);
}

TEST(TweakTables, MissingFileOrAttributeGivesOne)
{
    ScratchFolder folder;
    float factors[kClubCount];
    for (float& f : factors)
        f = 1.0f;
    EXPECT_FALSE(TweakTable_Read("tweak_sv_v2.xml", factors, "Tweak read SV"));
    for (float f : factors)
        EXPECT_FLOAT_EQ(f, 1.0f);

    WriteWholeFile(folder.Path() + "tweak_sv_v2.xml", "<root c0=\"1.25\" c4=\"0.5\" c24=\"0.9\"/>");
    EXPECT_TRUE(TweakTable_Read("tweak_sv_v2.xml", factors, "Tweak read SV"));
    EXPECT_FLOAT_EQ(factors[0], 1.25f);
    EXPECT_FLOAT_EQ(factors[4], 0.5f);
    EXPECT_FLOAT_EQ(factors[5], 1.0f);  // no "c5"
    EXPECT_FLOAT_EQ(factors[24], 0.9f);

    // A broken file counts as missing and changes nothing.
    WriteWholeFile(folder.Path() + "tweak_fv_v2.xml", "<root c0=\"2.0\"");
    EXPECT_FALSE(TweakTable_Read("tweak_fv_v2.xml", factors, "Tweak read FV"));
    EXPECT_FLOAT_EQ(factors[0], 1.25f);
}

TEST(TweakTables, FoamTableIsWrittenWithDefaultsWhenMissing)
{
    ScratchFolder folder;
    float factors[kClubCount] = {};
    TweakTable_ReadFoam(factors);
    const float expected[kClubCount] = {1.19f,  1.17f,  1.17f,  1.165f, 1.165f, 1.165f, 1.165f, 1.165f, 1.165f,
                                        1.165f, 1.165f, 1.124f, 1.124f, 1.124f, 1.12f,  1.12f,  1.12f,  1.12f,
                                        1.12f,  1.12f,  1.08f,  1.02f,  1.02f,  1.02f,  1.0f};
    for (int i = 0; i < kClubCount; ++i)
        EXPECT_FLOAT_EQ(factors[i], expected[i]) << i;

    const std::string written = ReadWholeFile(folder.Path() + "tweak_pm_v2_foam.xml");
    EXPECT_EQ(written.rfind("<KillBoxParams c0=\"1.190\" c1=\"1.170\" c2=\"1.170\" c3=\"1.165\"", 0), 0u) << written;
    EXPECT_NE(written.find("c20=\"1.080\" c21=\"1.020\""), std::string::npos);
    EXPECT_NE(written.find("c24=\"1.0\""), std::string::npos);
}

TEST(TweakTables, FoamTableWithOnlyTheDriverGivesZeroForTheRest)
{
    ScratchFolder folder;
    WriteWholeFile(folder.Path() + "tweak_pm_v2_foam.xml", "<KillBoxParams c0=\"1.3\"/>");
    float factors[kClubCount];
    TweakTable_ReadFoam(factors);
    EXPECT_FLOAT_EQ(factors[0], 1.3f);
    for (int i = 1; i < kClubCount; ++i)
        EXPECT_FLOAT_EQ(factors[i], 0.0f) << i;
}
}  // namespace
