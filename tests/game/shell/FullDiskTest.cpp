// Every file the game saves, on a full disc: the file that was there stays whole, no temporary file is
// left, a log line says why, and the saver reports the failure. Each case runs on a full tmpfs (in a
// private mount namespace, skipped where none can be made) and with the file-size limit at 0 (everywhere).

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/SavedGame.h"
#include "game/golf/play/TopList.h"
#include "game/online/OnlineStore.h"
#include "game/screens/GolfHudKillbox.h"
#include "game/screens/Settings.h"
#include "game/shotinput/ProviderFiles.h"

#include "engine/core/File.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Image.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Scene.h"

#include "tests/game/golf/play/GolfLogicTestSupport.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogCapture.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
// Runs the game's savers in a folder on a disc with no room, and checks what they leave behind,
// what they return and what they log. The first test takes them from a table of prepare and save
// steps: prepare steps run while there is room, the old contents are read, the disc is filled,
// then the save steps run one by one against that snapshot. The second test reaches two of the
// savers through play, with a round started, a shot hit and the game closed. Both tests work on
// the program's globals (data paths, settings, shot data file, current game), so the order of
// set-up, fill and clean-up matters. Results are gathered in the checks object inside the run and
// handed to googletest at the end by FULL_DISK_REPORT.
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

// Gives the whole content of a file, or the marker "<missing>" when it can't be opened, so a lost
// file and an emptied one compare as different things.
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are, since the results are compared for exact equality.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::stringstream s;
    // For an empty file this puts the string stream in a failed state, but str() still gives an
    // empty string.
    s << in.rdbuf();
    return s.str();
}

// Every file and folder under the folder, by relative name.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no set order; sorting lets two listings be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// Makes one line for failure messages, with a space after each name: "a" and "b" give "a b ".
std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

// What the kernel gives as the reason on each way of filling the disc.
const char* Reason(FullDiskWay way)
{
    // These are the C library's texts for ENOSPC and EFBIG, and the log is searched for them word
    // for word.
    return way == FULL_DISK_TMPFS ? "No space left on device" : "File too large";
}

// One saver of the game. prepare writes, with room on the disc, the files that must survive (the same
// saver's earlier result where there is one); save runs the saver on the full disc and gives what it
// reported (true for savers that report nothing but the log line).
struct Saver
{
    const char* name;
    // May be empty for a saver with no earlier file. The order counts, because the snapshots are
    // kept in one flat list and read back in the same order.
    std::vector<std::string> kept;  // files under the folder that must stay as they were
    std::function<void(const std::string& folder)> prepare;
    std::function<bool(const std::string& folder)> save;
    // When false, the value save returns is a fixed true and is not checked; the log and the
    // folder are the evidence.
    bool reports;      // the saver returns its result
    std::string logs;  // what its log line says besides "Could not write"
};

// A result entered into a contest's list as the game enters it: merged into the file under the saver's lock.
bool EnterResult(const std::string& folder, float result)
{
    // Only the path is set here, so anything else the merged list holds has to come from the file.
    TopList list;
    list.path = (folder + "/Contest/list.xml").c_str();
    return TopList_Merge(list, "Ann", result, false, false, "D");
}

// The hole number is the only thing that differs between calls, which is enough to tell two
// written files apart.
Zek::TArray<RoundStatsShot> OneShot(int hole)
{
    Zek::TArray<RoundStatsShot> shots;
    RoundStatsShot& shot = shots.Add();
    shot.hole = hole;
    shot.surface = "Tee";
    return shots;
}

// Builds the table in the field order of Saver. Where an old file is kept, save writes something
// other than prepare did (hole 4 then 5, "old" then "new"), so an overwrite shows in the
// comparison. The round statistics save aims at a second file for the same date, as its expected
// "_2" name shows, and the first must stay untouched.
std::vector<Saver> Savers()
{
    // A tmpfs hands out space in whole pages, so a short line could still fit in the last page of
    // shots.csv on a full disc. With 4096-byte pages, 5000 characters can't fit in what is left of
    // one, and the write has to ask for a new page.
    const std::string longLine(5000, 'x');  // past what a tmpfs page has left after the lines before it
    return {
        {"settings",
         {"settings.xml"},
         [](const std::string&)
         {
             // The file gets 3 and the setting in memory then goes to 5, so the later save has a
             // changed value to write.
             gSettings.Hardware = 3;
             Settings_Save();
             gSettings.Hardware = 5;
         },
         [](const std::string&) { return Settings_Save(); },
         true,
         "settings.xml"},
        {"lastgame",
         {"lastgame.xml"},
         [](const std::string&) { SavedGame_WriteFile(Zek::CStrL("<gamestate><info hole=\"4\"/></gamestate>")); },
         [](const std::string&)
         { return SavedGame_WriteFile(Zek::CStrL("<gamestate><info hole=\"5\"/></gamestate>")); },
         true,
         "lastgame.xml"},
        {"round statistics",
         {"Stats/Stats_13-12-2026.json"},
         [](const std::string& folder)
         { RoundStats_Write((folder + "/Stats").c_str(), "13-12-2026", OneShot(1), nullptr); },
         [](const std::string& folder)
         { return RoundStats_Write((folder + "/Stats").c_str(), "13-12-2026", OneShot(2), nullptr); },
         true,
         "Stats_13-12-2026_2.json"},
        {"top list",
         {"Contest/list.xml"},
         [](const std::string& folder) { EnterResult(folder, 4.0f); },
         [](const std::string& folder) { return EnterResult(folder, 2.0f); },
         true,
         "list.xml"},
        {"region store",
         {"datec.dat"},
         [](const std::string&) { RegionStore_Save("https://eu.example.com/", "https://api.eu.example.com/"); },
         [](const std::string&) { return RegionStore_Save("https://us.example.com/", "https://api.us.example.com/"); },
         true,
         "Online store \"/datec.dat\" could not be written"},
        {"login store",
         {"data.dat"},
         [](const std::string&) { LoginStore_Save("ann", "secret"); },
         [](const std::string&) { return LoginStore_Save("bo", "other"); },
         true,
         "Online store \"/data.dat\" could not be written"},
        {"killbox file",
         {},
         [](const std::string&) { Killbox_Reset(); },
         [](const std::string&)
         {
             // Loading is the step that tries to write the file here, and its result isn't used,
             // so the entry returns true.
             Killbox_Load();
             return true;
         },
         false,
         "Could not write the killbox file"},
        {"foam ball table",
         {},
         [](const std::string&) {},
         [](const std::string&)
         {
             // The factors are thrown away; the call is made for the write it attempts when there
             // is no table in the folder.
             float factors[kClubCount];
             TweakTable_ReadFoam(factors);
             return true;
         },
         false,
         "Could not write the foam ball table"},
        {"screenshot",
         {},
         [](const std::string& folder) { std::filesystem::create_directories(folder + "/ScreenShots"); },
         [](const std::string& folder)
         {
             // 4 by 4 pixels of 4 bytes each, 64 bytes in all. The ScreenShots folder was made in
             // prepare, so it is already in the listing and only the image can be new.
             const uint8_t pixels[4 * 4 * 4] = {};
             return Image_SavePngFile((folder + "/ScreenShots/shot.png").c_str(), pixels, PF_8888, 4, 4, true);
         },
         true,
         "shot.png"},
        {"XML document",
         {"doc.xml"},
         [](const std::string& folder)
         {
             // "old" and "new" have the same length, so a size check alone could not tell the two
             // documents apart.
             Zek::CXmlDocument doc;
             doc.SetRoot(doc.NewElement("old"));
             doc.SaveFile((folder + "/doc.xml").c_str());
         },
         [](const std::string& folder)
         {
             Zek::CXmlDocument doc;
             doc.SetRoot(doc.NewElement("new"));
             return doc.SaveFile((folder + "/doc.xml").c_str());
         },
         true,
         "doc.xml"},
        {"JSON file",
         {"tree.json"},
         [](const std::string& folder)
         {
             cJSON* tree = cJSON_CreateObject();
             Json_AddInt(tree, "old", 1);
             Json_SaveFile(tree, (folder + "/tree.json").c_str(), true);
         },
         [](const std::string& folder)
         {
             cJSON* tree = cJSON_CreateObject();
             Json_AddInt(tree, "new", 2);
             return Json_SaveFile(tree, (folder + "/tree.json").c_str(), true);
         },
         true,
         "tree.json"},
        {"shot data lines",
         {"shots.csv"},
         [](const std::string& folder)
         {
             // Unlike the other entries, this file is opened while there is room and save appends
             // through the same global. The file must then end exactly after these two lines, with
             // no part of the long line behind them.
             gShotCsv.Open((folder + "/shots.csv").c_str());
             gShotCsv.WriteLine(kShotCsvHeader);
             ShotCsv_WriteLine(Zek::CStrL("1,Driver,70.00"));
         },
         [longLine](const std::string&)
         {
             // The line is captured by value, because the local in Savers is gone by the time this
             // runs.
             ShotCsv_WriteLine(Zek::CStrL(longLine.c_str()));
             return true;
         },
         false,
         "Could not write to '"},
    };
}

// Holds no state; the parameter is the way of filling the disc, so each test body runs once for
// each way.
class FullDiskTest : public ::testing::TestWithParam<FullDiskWay>
{
};

TEST_P(FullDiskTest, EverySaverKeepsTheOldFileAndSaysWhy)
{
    const FullDiskWay way = GetParam();
    const FullDiskRun run = RunOnFullDisk(
        way,
        [way](const std::string& folder, const std::function<void()>& fill, FullDiskChecks& checks)
        {
            LogPieces log;
            // Must come before the prepare steps: savers that are handed no path, such as
            // Settings_Save, find the folder through this setting.
            Zek::SetDataPaths("", (folder + "/").c_str());
            const std::vector<Saver> savers = Savers();
            for (const Saver& saver : savers)
                saver.prepare(folder);
            std::vector<std::string> before;
            for (const Saver& saver : savers)
                for (const std::string& file : saver.kept)
                {
                    before.push_back(ReadFile(folder + "/" + file));
                    // An empty or missing old file would make the later "is as it was" comparison
                    // prove nothing, so that is reported here.
                    checks.Expect(before.back() != "<missing>" && !before.back().empty(),
                                  std::string(saver.name) + ": " + file + " was written with room on the disc");
                }

            fill();
            // Taken after the fill, so anything the filling itself puts in the folder is in both
            // listings.
            const std::vector<std::string> listed = Listing(folder);
            // Walks the snapshots in step with the savers. The first six entries keep one file
            // each and use 0 to 5; killbox, foam table and screenshot keep none, so the XML
            // document uses 6, JSON 7 and the shot data 8.
            size_t kept = 0;
            for (const Saver& saver : savers)
            {
                const std::string name = saver.name;
                // The reason text is the same for all savers, so a line left from the one before
                // could pass for this one's.
                LogPieces::Clear();
                const bool reported = saver.save(folder);
                if (saver.reports)
                    checks.Expect(!reported, name + ": the saver reports the failure");
                for (const std::string& file : saver.kept)
                    checks.Expect(ReadFile(folder + "/" + file) == before[kept++],
                                  name + ": " + file + " is as it was");
                // Compared after each saver, not once at the end, so that a stray file is blamed
                // on the saver that left it.
                checks.Expect(Listing(folder) == listed, name + ": no file is left or made; before: " + Joined(listed) +
                                                             "after: " + Joined(Listing(folder)));
                checks.Expect(LogPieces::Has(saver.logs) && LogPieces::Has(Reason(way)),
                              name + ": a log line names the file and says why; the log: " + LogPieces::Text());
            }
            // Moves the global writer off shots.csv, and the data paths off the folder, before the
            // run ends.
            gShotCsv.Open("/dev/null");
            Zek::SetDataPaths("", "");
        });
    FULL_DISK_REPORT(run);
}

// A shot from the first tee, then the program's close, on a full disc: the saved round and the settings that
// were there stay as they were.
TEST_P(FullDiskTest, ATeeShotAndACloseLeaveTheSavedRoundAndTheSettings)
{
    const FullDiskWay way = GetParam();
    const FullDiskRun run = RunOnFullDisk(
        way,
        [way](const std::string& folder, const std::function<void()>& fill, FullDiskChecks& checks)
        {
            // One frame is a sixtieth of a second, so the loop limits below are 60 * 60 frames for
            // one minute of play and 60 * 120 for two.
            constexpr float kH = 1.0f / 60.0f;
            LogPieces log;
            SetUpFlatCourseGround(10.0f);
            Zek::SetDataPaths("", (folder + "/").c_str());
            gRoundStatsFolder = (folder + "/Stats/").c_str();
            SetCoursePath("courses/zel_demo/Course.xml");
            const char* const teeTypes[] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
            // The list has four names, so TEE_SLOTS must not be more than four.
            for (int i = 0; i < TEE_SLOTS; ++i)
                gTeeTypeNames[i] = teeTypes[i];
            // The globals are given the addresses of these two locals, so the game has to be
            // deleted before this function returns.
            CRecordingProvider provider;
            CGolfHudRecorder hud;
            gDataProvider = &provider;
            GolfHud_Set(&hud);
            CourseGame_SetTerrain(&kReadyTerrain);
            gGolfLogicSettings = GolfLogicSettings();
            gGolfLogicSettings.ShowShotData = 0;

            // A round saved earlier and the settings of the last close.
            checks.Expect(Settings_Save(), "the settings are saved with room on the disc");
            // The saved round is at hole 7 while the new game starts at the first tee, so a round
            // written over it would show.
            checks.Expect(
                SavedGame_WriteFile(Zek::CStrL("<gamestate><info course=\"zel_demo\" hole=\"7\"/></gamestate>")),
                "a saved round is written with room on the disc");
            const std::string settings = ReadFile(folder + "/settings.xml");
            const std::string lastgame = ReadFile(folder + "/lastgame.xml");
            fill();
            const std::vector<std::string> listed = Listing(folder);

            auto* game = new CGolfLogicCourseGame();
            gGolfLogic = game;
            game->Init("Course.xml", nullptr, nullptr,
                       "<setup><players><p name=\"Ann\"/></players><info type=\"stroke\" course=\"zel_demo\"/></setup>",
                       false);
            // Steps the balls first and the game after, so the game sees where each ball got to in
            // the same frame. Players without a ball are passed over.
            auto frame = [&]
            {
                for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
                {
                    CPlayerBall* ball = gPlayerRoster.mPlayers[i].ball;
                    if (ball && ball->GetGolfBall())
                        ball->GetGolfBall()->UpdateFrame(kH);
                }
                game->Update(kH);
            };
            // The frame limit keeps a game that never gets ready from hanging the test; the check
            // after the loop then reports it.
            for (int i = 0; i < 60 * 60 && game->GetStep() != CGSTEP_WAIT_SHOT; ++i)
                frame();
            checks.Expect(game->GetStep() == CGSTEP_WAIT_SHOT, "the first tee waits for the shot");
            provider.ReplaceShot(MakeShot(60.0f, 13.0f, 0.0f, 1));
            // The shot flies, the ball comes to rest and the next turn is set up: the round is saved there.
            bool flew = false;
            // The game is still in the waiting step when this loop starts, so the step alone would
            // end it at once. It ends only when the ball has been in play and the game waits
            // again.
            for (int i = 0; i < 60 * 120 && !(flew && game->GetStep() == CGSTEP_WAIT_SHOT); ++i)
            {
                frame();
                // Once true it stays true, though the ball-in-play step itself passes.
                flew = flew || game->GetStep() == CGSTEP_BALL_IN_PLAY;
            }
            checks.Expect(flew && game->GetStep() == CGSTEP_WAIT_SHOT,
                          "the tee shot was played and the next one waited for");
            checks.Expect(gPlayerRoster.GetCurrentPlayer() && gPlayerRoster.GetCurrentPlayer()->strokes == 1,
                          "the tee shot counts");

            // The close: the game ends, then the program saves the settings as it leaves.
            game->Exit();
            // The test owns the game. The global is cleared right after, so nothing reaches the
            // deleted object through it.
            delete game;
            gGolfLogic = nullptr;
            checks.Expect(!Settings_Save(), "the settings save at the close reports the failure");

            checks.Expect(ReadFile(folder + "/lastgame.xml") == lastgame, "lastgame.xml is as it was");
            checks.Expect(ReadFile(folder + "/settings.xml") == settings, "settings.xml is as it was");
            checks.Expect(Listing(folder) == listed, "no file is left or made: " + Joined(Listing(folder)));
            // The log isn't cleared between the two failures and both give the same reason, so the
            // full path is part of the text searched for.
            checks.Expect(LogPieces::Has("Could not write '" + folder + "/lastgame.xml': " + Reason(way)),
                          "the log says why the round was not saved: " + LogPieces::Text());
            checks.Expect(LogPieces::Has("Could not write '" + folder + "/settings.xml': " + Reason(way)),
                          "the log says why the settings were not saved: " + LogPieces::Text());

            // Comes after the checks, and while the provider and the HUD recorder still exist.
            ClearCourseGameGlobals();
            gScene.CompactEntities();
        });
    FULL_DISK_REPORT(run);
}

// The way's name becomes the end of the test name, so it must be unique and hold only letters,
// digits and underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Ways, FullDiskTest, ::testing::Values(FULL_DISK_TMPFS, FULL_DISK_SIZE_LIMIT),
                         [](const ::testing::TestParamInfo<FullDiskWay>& info)
                         { return std::string(FullDiskWayName(info.param)); });
}  // namespace
