/*
 * Checks how Settings_Load fills the global game and shot-input settings from "settings.xml", and
 * what Settings_Save writes back. The fixture gives each test a scratch folder and its own log,
 * and the tests work on real files there: they write one, load it, then read the globals, the
 * folder's contents and the log. Settings, log, data paths and the common data folder are global
 * to the process, so a test that changes more than the fixture resets has to put it back itself.
 * The later tests cover files that cannot be used: broken XML, a FIFO, leftovers of a save, and
 * random mutations.
 */
#include "game/screens/Settings.h"
#include "engine/core/Platform.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"

#include "tests/support/FullDisk.h"
#include "tests/support/ResetCore.h"
#include "tests/support/ResetShell.h"
#include "tests/support/ResetShotInput.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
class SettingsTest : public ::testing::Test
{
protected:
    // The language starts as "fra", which no test's file asks for, so a load that leaves the
    // language alone ("fra" stays) can be told from one that applies the default ("eng"). The log
    // is opened in the scratch folder because several tests search its text.
    void SetUp() override
    {
        mDir = mScratch.Path() + "/";
        Zek::SetDataPaths("", mDir.c_str());
        gLog.Open((mDir + "default.log").c_str());
        TestReset_GameSettings();
        gLanguageCode = "fra";
    }
    // Runs before the fixture's members are destroyed, so the paths and the log are reset while
    // the scratch folder object still exists.
    void TearDown() override
    {
        TestReset_DataPaths();
        TestReset_Log();
    }

    // Replaces the whole file, so a test can call it repeatedly. The text ends at its first zero
    // byte, which is why the mutation test writes its files itself. The ASSERT returns from this
    // helper only, not from the test that called it, and needs the void return type.
    void WriteSettings(const char* text)
    {
        FILE* f = std::fopen((mDir + "settings.xml").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }

    std::string ReadFile(const char* name) const { return ReadWholeFile(mDir + name); }

    ScratchDir mScratch{"zel_settings_"};
    // The scratch path with a trailing slash: file names are appended to it directly.
    std::string mDir;
};

// Without a file the load leaves the start values, which are not the defaults for missing
// attributes: Hardware stays 7 here, but becomes 2 in the next test, where a file exists without
// the attribute.
TEST_F(SettingsTest, NoFileKeepsTheStartValues)
{
    Settings_Load(mDir.c_str());
    EXPECT_EQ(gSettings.Hardware, 7);
    EXPECT_TRUE(gSettings.Fullscreen);
    EXPECT_TRUE(gSettings.RoughReduction);
    EXPECT_EQ(gSettings.DistTable, 3);
    EXPECT_FALSE(gSettings.CamModeHybrid);
    EXPECT_TRUE(gSettings.landcode.IsEmpty());
    EXPECT_TRUE(gSettings.CTPdist0.IsEmpty());
    EXPECT_STREQ(gLanguageCode.GetBuffer(), "fra");
}

// An existing file without attributes overwrites every value checked here with its attribute's
// default, including the language, which moves from the fixture's "fra" to "eng".
TEST_F(SettingsTest, RootOnlyFileGivesTheDefaults)
{
    WriteSettings("<root/>");
    Settings_Load(mDir.c_str());
    EXPECT_EQ(gSettings.Hardware, 2);
    EXPECT_TRUE(gSettings.CamModeHybrid);
    EXPECT_TRUE(gSettings.ViewFromBall);
    EXPECT_FALSE(gSettings.RoughReduction);
    EXPECT_EQ(gSettings.DistTable, 1);
    EXPECT_STREQ(gSettings.landcode.GetBuffer(), "US");
    EXPECT_STREQ(gSettings.CTPdist0.GetBuffer(), "4");
    EXPECT_STREQ(gSettings.CTPdist1.GetBuffer(), "8");
    EXPECT_STREQ(gSettings.CTPname0.GetBuffer(), "Red Player");
    EXPECT_STREQ(gSettings.CTPname1.GetBuffer(), "Blue Player");
    EXPECT_STREQ(gShotInputSettings.BFPath.GetBuffer(),
                 "C:/Program Files/Ditect/SwingBetterPrizm/SwingBetterPrizm_Zentrica.exe");
    EXPECT_EQ(gShotInputSettings.SerialPort, 3);
    EXPECT_STREQ(gLanguageCode.GetBuffer(), "eng");
}

// Shows how loosely values are read. The root's name does not matter; "0" and "FALSE" both mean
// false, yet "no" counts as true; an empty distance becomes "0"; a player's name in the file is
// ignored. A float may stand alone or follow a hexadecimal word, so the first offset reads as 1.5.
TEST_F(SettingsTest, HandWrittenValues)
{
    WriteSettings("<anything CTPdist0=\"\" CTPname0=\"Anna\" Foamball=\"0\" ShowGrid=\"no\" Fullscreen=\"FALSE\" "
                  "OffsetScreen=\"0x0000C03F 1.5\" OffsetScreen_L=\"-0.25\" Window=\"100 50 1280 720\"/>");
    Settings_Load(mDir.c_str());
    EXPECT_STREQ(gSettings.CTPdist0.GetBuffer(), "0");
    EXPECT_STREQ(gSettings.CTPname0.GetBuffer(), "Red Player");
    EXPECT_FALSE(gSettings.Foamball);
    EXPECT_TRUE(gSettings.ShowGrid);
    EXPECT_FALSE(gSettings.Fullscreen);
    EXPECT_FLOAT_EQ(gSettings.OffsetScreen, 1.5f);
    EXPECT_FLOAT_EQ(gSettings.OffsetScreen_L, -0.25f);
    const int window[4] = {100, 50, 1280, 720};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gSettings.Window[i], window[i]) << i;
}

// Two policies for numbers outside their range: most settings return to their default, while the
// two table indexes move to the nearest end. So Hardware 8 gives 2, but DistTable 5 gives 4 and
// DistTable -1 gives 0.
TEST_F(SettingsTest, OutOfRangeValuesFallBackToTheDefaultsOrTheTablesEnd)
{
    struct Case
    {
        const char* attribute;
        const char* value;
        // A pointer to member, so one loop can check a different int field for each row.
        int GameSettings::*field;
        int expected;
    };
    // Rows come in pairs around the limits: the last accepted value and the first refused one,
    // such as DefaultShotShape 4 and 5. The value 99999999999 does not fit a 32-bit int and must
    // also end at the default rather than wrap to some number in range.
    const Case cases[] = {
        {"Hardware", "8", &GameSettings::Hardware, 2},
        {"Hardware", "-1", &GameSettings::Hardware, 2},
        {"Hardware", "0", &GameSettings::Hardware, 0},
        {"Hardware", "7", &GameSettings::Hardware, 7},
        {"DefaultBallType", "4", &GameSettings::DefaultBallType, 2},
        {"DefaultBallType", "3", &GameSettings::DefaultBallType, 3},
        {"DefaultClubSet", "-3", &GameSettings::DefaultClubSet, 2},
        {"DefaultClubSet", "0", &GameSettings::DefaultClubSet, 0},
        {"DefaultShotShape", "5", &GameSettings::DefaultShotShape, 2},
        {"DefaultShotShape", "4", &GameSettings::DefaultShotShape, 4},
        {"DefaultShotShape", "99999999999", &GameSettings::DefaultShotShape, 2},
        // The gimme distances (8) and the 7-iron's distances (5) are indexed by these two: pulled to the
        // nearest end of the table.
        {"Gimmie_option", "7", &GameSettings::Gimmie_option, 7},
        {"Gimmie_option", "8", &GameSettings::Gimmie_option, 7},
        {"Gimmie_option", "-2", &GameSettings::Gimmie_option, 0},
        {"DistTable", "4", &GameSettings::DistTable, 4},
        {"DistTable", "5", &GameSettings::DistTable, 4},
        {"DistTable", "-1", &GameSettings::DistTable, 0},
        {"DistTable", "2147483647", &GameSettings::DistTable, 4},
        // The catalogue's largest course file: at least 1 MB.
        {"CourseXmlMaxMB", "0", &GameSettings::CourseXmlMaxMB, 64},
        {"CourseXmlMaxMB", "-5", &GameSettings::CourseXmlMaxMB, 64},
        {"CourseXmlMaxMB", "1", &GameSettings::CourseXmlMaxMB, 1},
        {"CourseXmlMaxMB", "512", &GameSettings::CourseXmlMaxMB, 512},
        {"CourseXmlMaxMB", "4096", &GameSettings::CourseXmlMaxMB, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
        // Back to the start values for each row, so that a result cannot be left over from the row
        // before.
        TestReset_GameSettings();
        WriteSettings(("<root " + std::string(c.attribute) + "=\"" + c.value + "\"/>").c_str());
        Settings_Load(mDir.c_str());
        EXPECT_EQ(gSettings.*c.field, c.expected);
    }
    // One log collects the warnings of all rows, so it is read once after the loop. The warning
    // names the value as written, the range and the value used instead, for both policies.
    const std::string log = ReadFile("default.log");
    EXPECT_NE(log.find("Setting 'Hardware' = 8 is out of range (0..7), using 2"), std::string::npos) << log;
    EXPECT_NE(log.find("Setting 'DefaultShotShape' = 5 is out of range (0..4), using 2"), std::string::npos) << log;
    EXPECT_NE(log.find("Setting 'Gimmie_option' = 8 is out of range (0..7), using 7"), std::string::npos) << log;
    EXPECT_NE(log.find("Setting 'DistTable' = -1 is out of range (0..4), using 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Setting 'CourseXmlMaxMB' = 0 is out of range (1..2047), using 64"), std::string::npos) << log;
}

// Saves changed values, resets the globals and loads the file again, so whatever matches
// afterwards went through the file. A new setting needs a line in both the assignments and the
// comparisons to be covered.
TEST_F(SettingsTest, SaveAndLoadRoundTrip)
{
    GameSettings& s = gSettings;
    s.DistUnit = 1;
    s.DistUnitJapanese = true;
    s.Hardware = 4;
    s.Foamball = true;
    // This offset and the next are exact in binary, so the comparison after the round trip can ask
    // for equality.
    s.OffsetScreen = 0.375f;
    s.OffsetScreen_L = -12.5f;
    s.CamModeFollow = false;
    s.CamModeHybrid = true;
    s.ShowGrid = false;
    s.ShowMinimap = false;
    s.ViewFromBall = true;
    s.ShowFlagmarker = false;
    s.ShowShotTrace = false;
    s.ShowShotData = 3;
    s.ShowSideShotdata = false;
    s.AllowMulligan = false;
    s.DriverFromTee = false;
    s.Gimmie_option = 7;
    s.Green_speed = 3;
    s.ShowKillbox = 2;
    s.DistTable = 4;
    s.Altitude = 5;
    s.DefaultHandRight = false;
    s.RoughReduction = false;
    s.DefaultBallType = 3;
    s.DefaultClubSet = 0;
    s.DefaultShotShape = 4;
    // Quotes, an ampersand and angle brackets have to be escaped in an attribute; unescaped they
    // would end the value early or break the XML.
    s.IPHost = "127.0.0.1 \"lab\" & <b>";
    s.CTPNumShots = 5;
    s.EnableCTPMarkers = true;
    s.CTPname0 = "Anna";
    s.CTPdist0 = "12";
    s.CTPname1 = "Bo";
    s.CTPdist1 = "";
    s.Fullscreen = false;
    s.Window[0] = 100;
    s.Window[1] = 50;
    s.Window[2] = 1280;
    s.Window[3] = 720;
    s.Minimize = false;
    s.landcode = "SE";
    gShotInputSettings.BFPath = "/opt/ballflight/run with spaces.sh";
    s.HalvekExclusive = true;
    gShotInputSettings.SerialPort = 9;
    s.CourseXmlMaxMB = 100;
    // Copies, because s refers to gSettings itself and will show the loaded values after the
    // reset.
    const GameSettings saved = s;
    const ShotInputSettings savedShotInput = gShotInputSettings;
    ASSERT_TRUE(Settings_Save());
    // rfind with position 0 can match only at the start, so this asks whether the file begins with
    // this text; it also fixes the order of the first three attributes.
    EXPECT_EQ(ReadFile("settings.xml").rfind("<root DistUnit=\"1\" DistUnitJapanese=\"true\" Hardware=\"4\"", 0), 0u);
    // Nothing is left beside the file.
    struct stat st;
    EXPECT_NE(stat((mDir + "settings.xml.tmp").c_str(), &st), 0);

    // Without both resets the comparisons would pass on values still in memory, even if the load
    // did nothing.
    TestReset_GameSettings();
    TestReset_ShotInputSettings();
    Settings_Load(mDir.c_str());
    const GameSettings& r = gSettings;
// The field's name is added to the message, since a failure would otherwise show only two values.
#define EXPECT_SAME(field) EXPECT_EQ(r.field, saved.field) << #field
#define EXPECT_SAME_TEXT(field) EXPECT_STREQ(r.field.GetBuffer(), saved.field.GetBuffer()) << #field
    EXPECT_SAME(DistUnit);
    EXPECT_SAME(DistUnitJapanese);
    EXPECT_SAME(Hardware);
    EXPECT_SAME(Foamball);
    EXPECT_SAME(OffsetScreen);
    EXPECT_SAME(OffsetScreen_L);
    EXPECT_SAME(CamModeFollow);
    EXPECT_SAME(CamModeHybrid);
    EXPECT_SAME(ShowGrid);
    EXPECT_SAME(ShowMinimap);
    EXPECT_SAME(ViewFromBall);
    EXPECT_SAME(ShowFlagmarker);
    EXPECT_SAME(ShowShotTrace);
    EXPECT_SAME(ShowShotData);
    EXPECT_SAME(ShowSideShotdata);
    EXPECT_SAME(AllowMulligan);
    EXPECT_SAME(DriverFromTee);
    EXPECT_SAME(Gimmie_option);
    EXPECT_SAME(Green_speed);
    EXPECT_SAME(ShowKillbox);
    EXPECT_SAME(DistTable);
    EXPECT_SAME(Altitude);
    EXPECT_SAME(DefaultHandRight);
    EXPECT_SAME(RoughReduction);
    EXPECT_SAME(DefaultBallType);
    EXPECT_SAME(DefaultClubSet);
    EXPECT_SAME(DefaultShotShape);
    EXPECT_SAME_TEXT(IPHost);
    EXPECT_SAME(CTPNumShots);
    EXPECT_SAME(EnableCTPMarkers);
    EXPECT_SAME_TEXT(CTPdist0);
    EXPECT_SAME(Fullscreen);
    for (int i = 0; i < 4; ++i)
        EXPECT_SAME(Window[i]);
    EXPECT_SAME(Minimize);
    EXPECT_SAME_TEXT(landcode);
    EXPECT_SAME(HalvekExclusive);
    EXPECT_SAME(CourseXmlMaxMB);
    EXPECT_STREQ(gShotInputSettings.BFPath.GetBuffer(), savedShotInput.BFPath.GetBuffer());
    EXPECT_EQ(gShotInputSettings.SerialPort, savedShotInput.SerialPort);
#undef EXPECT_SAME
#undef EXPECT_SAME_TEXT
    // The names are not kept, and an empty distance reads back as "0".
    EXPECT_STREQ(r.CTPname0.GetBuffer(), "Red Player");
    EXPECT_STREQ(r.CTPname1.GetBuffer(), "Blue Player");
    EXPECT_STREQ(r.CTPdist1.GetBuffer(), "0");
}

// Shot-input settings are stored as attributes of the same file as the game's. The session key is
// the exception: it is written only when it differs from the built-in one, and a load without it
// gives the built-in key again.
TEST_F(SettingsTest, ShotInputSettingsShareTheFile)
{
    const ShotInputSettings defaults;
    gShotInputSettings = defaults;
    gShotInputSettings.SerialDevice = "/dev/ttyUSB0";
    gShotInputSettings.KormlundPort = 23456;
    ASSERT_TRUE(Settings_Save());
    const std::string text = ReadFile("settings.xml");
    EXPECT_NE(text.find("SerialDevice=\"/dev/ttyUSB0\""), std::string::npos);
    // The built-in session key is never written out; a changed one is.
    EXPECT_EQ(text.find("KormlundSessionKey"), std::string::npos);
    // Searches for the key's value as well, in case it was written under another attribute name.
    EXPECT_EQ(text.find(defaults.KormlundSessionKey.GetBuffer()), std::string::npos);

    TestReset_ShotInputSettings();
    Settings_Load(mDir.c_str());
    EXPECT_STREQ(gShotInputSettings.SerialDevice.GetBuffer(), "/dev/ttyUSB0");
    EXPECT_EQ(gShotInputSettings.KormlundPort, 23456);
    EXPECT_STREQ(gShotInputSettings.KormlundSessionKey.GetBuffer(), defaults.KormlundSessionKey.GetBuffer());

    gShotInputSettings.KormlundSessionKey = "00000000-1111-2222-3333-444444444444";
    ASSERT_TRUE(Settings_Save());
    TestReset_ShotInputSettings();
    Settings_Load(mDir.c_str());
    EXPECT_STREQ(gShotInputSettings.KormlundSessionKey.GetBuffer(), "00000000-1111-2222-3333-444444444444");
    // SetUp makes no call to this reset, so the changed key is dropped here before other tests
    // run.
    TestReset_ShotInputSettings();
}

// A save that fails part of the way must return false, log it and leave the previous file byte for
// byte.
TEST_F(SettingsTest, AFailedSaveKeepsTheOldFile)
{
    WriteSettings("<root Hardware=\"3\"/>");
    // A disc that takes no file as large as the new one (the log's stays far smaller) makes the write fail.
    gSettings.Hardware = 5;
    // 512 KB of host name makes the new file at least twice the 256 KB limit set below, so the
    // write cannot fit.
    gSettings.IPHost = std::string(512 * 1024, 'h').c_str();
    {
        // The limit object lives only in this block, around the save it is meant to break.
        FileSizeLimit full(256 * 1024);
        ASSERT_TRUE(full.IsSet());
        EXPECT_FALSE(Settings_Save());
    }
    EXPECT_EQ(ReadFile("settings.xml"), "<root Hardware=\"3\"/>");
    EXPECT_NE(ReadFile("default.log").find("Failed to save settings file"), std::string::npos);
}

// The folder is given with backslashes and comes back with slashes, below XDG_DATA_HOME, and
// exists afterwards.
TEST_F(SettingsTest, AppDataFolderIsCreated)
{
    const std::string home = mDir + "data/";
    const char* old = getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const Zek::CStrL folder = GetAppDataFolder(true, "Halvek\\DEZozi\\");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_STREQ(folder.GetBuffer(), (home + "Halvek/DEZozi/").c_str());
    struct stat st;
    EXPECT_EQ(stat(folder.GetBuffer(), &st), 0);
    // Innermost first, since rmdir removes only empty folders.
    rmdir((home + "Halvek/DEZozi").c_str());
    rmdir((home + "Halvek").c_str());
    rmdir(home.c_str());
}
TEST_F(SettingsTest, AFileThatDoesNotParseIsKeptAsideWithAWarning)
{
    // The tag is never closed. Its attributes look readable, but none may be applied: Hardware
    // stays 7, not 3.
    const char* broken = "<root Hardware=\"3\" Fullscreen=\"false\"";
    WriteSettings(broken);
    Settings_Load(mDir.c_str());
    EXPECT_EQ(gSettings.Hardware, 7) << "the start values stand";
    EXPECT_EQ(ReadFile("settings.xml.bad"), broken);
    EXPECT_NE(ReadFile("default.log").find("cannot be read: kept as '" + mDir + "settings.xml.bad'"), std::string::npos)
        << ReadFile("default.log");
    // The defaults saved now do not replace what was kept; a second bad file takes the next name.
    ASSERT_TRUE(Settings_Save());
    WriteSettings("not xml at all");
    Settings_Load(mDir.c_str());
    EXPECT_EQ(ReadFile("settings.xml.bad"), broken);
    EXPECT_EQ(ReadFile("settings.xml.bad2"), "not xml at all");
}

// Opening a FIFO for reading normally blocks until a writer comes, which would hang the program at
// its start. The load therefore runs on a second thread with a deadline, and must refuse the FIFO,
// log it and remove it from the name.
TEST_F(SettingsTest, AFifoNamedSettingsDoesNotBlockTheStart)
{
    ASSERT_EQ(mkfifo((mDir + "settings.xml").c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [this] { Settings_Load(mDir.c_str()); });
    const bool finished = load.wait_until(WaitDeadline(std::chrono::seconds(5))) == std::future_status::ready;
    if (!finished)
    {
        // Let the blocked reader go so the test can end.
        const int fd = open((mDir + "settings.xml").c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing succeeds only if a reader is there; it wakes that
        // reader, and closing gives it the end of the file. This has to come before the wait
        // below, which would otherwise not return.
        if (fd >= 0)
            close(fd);
    }
    load.wait();
    EXPECT_TRUE(finished) << "Settings_Load waited on the FIFO";
    EXPECT_EQ(gSettings.Hardware, 7);
    EXPECT_NE(ReadFile("default.log").find("is not a regular file"), std::string::npos) << ReadFile("default.log");
    struct stat st;
    EXPECT_NE(stat((mDir + "settings.xml").c_str(), &st), 0) << "the FIFO stays in the way of the next save";
}

// A half-written temporary file beside a good one is deleted by the load without being read: the
// settings come from "settings.xml", which stays as it was.
TEST_F(SettingsTest, TheFileOfAnInterruptedSaveIsRemovedAtStart)
{
    WriteSettings("<root Hardware=\"3\"/>");
    FILE* f = std::fopen((mDir + "settings.xml.tmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("<root Hardw", f);
    std::fclose(f);
    Settings_Load(mDir.c_str());
    EXPECT_EQ(gSettings.Hardware, 3);
    struct stat st;
    EXPECT_NE(stat((mDir + "settings.xml.tmp").c_str(), &st), 0);
    EXPECT_EQ(ReadFile("settings.xml"), "<root Hardware=\"3\"/>");
}

// Without the attribute the common folder lies in "zelclub-common" under the data home; with it,
// the folder named there is the base. The user's own folder has a separate place, apart from both.
TEST_F(SettingsTest, TheCommonDataFolderIsASettingOfItsOwn)
{
    const std::string home = mDir + "data/";
    const char* old = getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    WriteSettings("<root/>");
    Settings_Load(mDir.c_str());
    const Zek::CStrL user = GetAppDataFolder(true, "Halvek\\DEZozi\\");
    const Zek::CStrL common = GetAppDataFolder(false, "Zentrica\\UlmarLive\\");
    WriteSettings(("<root CommonDataFolder=\"" + mDir + "shared\"/>").c_str());
    Settings_Load(mDir.c_str());
    const Zek::CStrL chosen = GetAppDataFolder(false, "Zentrica\\UlmarLive\\");
    // Saved while the chosen folder is still in force, so the stored text can show that it is
    // kept.
    ASSERT_TRUE(Settings_Save());
    const std::string stored = ReadFile("settings.xml");
    // The folder and the environment variable outlive the fixture, so both are put back before the
    // results are checked.
    Platform_SetCommonDataFolder("");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_STREQ(user.GetBuffer(), (home + "Halvek/DEZozi/").c_str());
    EXPECT_STREQ(common.GetBuffer(), (home + "zelclub-common/Zentrica/UlmarLive/").c_str());
    EXPECT_STREQ(chosen.GetBuffer(), (mDir + "shared/Zentrica/UlmarLive/").c_str());
    EXPECT_NE(stored.find("CommonDataFolder=\"" + mDir + "shared\""), std::string::npos) << stored;
    std::system(("rm -rf " + home + " " + mDir + "shared").c_str());
}

// Mutations of a valid file: whatever the loader makes of them, it neither crashes nor loses the file: one
// that parses is still there as it was, any other is kept aside byte for byte.
TEST_F(SettingsTest, MutatedFilesAreReadOrKeptAside)
{
    const std::string seed =
        "<root DistUnit=\"1\" Hardware=\"4\" OffsetScreen=\"0.5\" CamModeFollow=\"false\" DefaultClubSet=\"3\" "
        "landcode=\"DE\" CTPdist0=\"12\" Window=\"10 20 1280 720\" SerialPort=\"7\" KormlundPort=\"2000\"/>\n";
    // A fixed start value, so the same build repeats the same mutations and a failing round number
    // can be run again.
    uint32_t state = 12345;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after short cycles, and the small remainders
        // taken below would show it, so they are dropped.
        return state >> 8;
    };
    const std::string path = mDir + "settings.xml";
    for (int round = 0; round < 1500; ++round)
    {
        std::string bytes = seed;
        const int edits = 1 + static_cast<int>(next() % 4);
        // One to four edits. A cut at position 0 empties the text, and the loop must then stop:
        // the position is a remainder by the size.
        for (int e = 0; e < edits && !bytes.empty(); ++e)
        {
            const size_t at = next() % bytes.size();
            switch (next() % 5)
            {
            case 0:
                bytes[at] = static_cast<char>(next() & 0xFF);
                break;
            case 1:
                bytes.erase(at, 1 + next() % 8);
                break;
            case 2:
                // Ten characters that matter to an XML parser, among them a zero byte in the
                // middle; the remainder by 10 reaches each of them but not the literal's own
                // terminator.
                bytes.insert(at, 1, "<>\"= /&;\0x"[next() % 10]);
                break;
            case 3:
                bytes.insert(at, bytes.substr(next() % bytes.size(), 1 + next() % 16));
                break;
            default:
                bytes.resize(at);
                break;
            }
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Written by length, so that zero bytes and what follows them reach the file.
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        gSettings = GameSettings();
        Settings_Load(mDir.c_str());
        struct stat st;
        // The file's presence tells which way the loader went: still there means it was accepted,
        // gone means it was kept aside.
        if (stat(path.c_str(), &st) == 0)
        {
            ASSERT_EQ(ReadFile("settings.xml"), bytes) << "round " << round;
            Zek::CXmlDocument doc;
            // Parses the file again independently, so that a loader which silently left a broken
            // file in place is caught.
            ASSERT_NE(doc.LoadFile(path.c_str()), nullptr) << "a file that does not parse was left in place";
        }
        else
        {
            ASSERT_EQ(ReadFile("settings.xml.bad"), bytes) << "round " << round;
            // Frees the name for the next round; otherwise the next bad file would go to
            // "settings.xml.bad2" and the comparison would read the old one.
            std::remove((mDir + "settings.xml.bad").c_str());
        }
    }
    // The mutated files also set ports and perhaps other shot-input values, which the loop does
    // not reset between rounds; later tests should not inherit them.
    gShotInputSettings = ShotInputSettings();
    Platform_SetCommonDataFolder("");
}
}  // namespace
