// The online round's hand-over: the service's round JSON read into gOnlineRound, the conversion tables, and
// the setup XML written for each game type, handed to the loading state with the catalogue's course.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/core/File.h"
#include "engine/core/Qpk.h"
#include "engine/core/QpkTestHooks.h"
#include "engine/framework/StateManager.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogic.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineRound.h"
#include "game/screens/ChosenCourse.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseMount.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"
#include "game/shotinput/ClubTable.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

namespace
{
// A lobby state reduced to the name "OnlineMenu": it lets the tests call ParseOnlineRound
// directly, without the lobby's page or the state manager behind it. What a test then checks is
// what that call left in the globals (gOnlineRound, gSetupXml, gCourseCatalog, GameMode and the
// others).
class LobbyStand : public CState_Base
{
public:
    LobbyStand() : CState_Base("OnlineMenu", "") {}
    // Overridden so that nothing is loaded for the lobby; the tests need its round hand-over
    // alone.
    bool Init() override { return true; }
};

// Setting up a round works on globals, so each test starts from the same ones: full club bags, two
// courses with online ids 7001 and 7002, and no range layout typed. TearDown puts the globals back
// for whatever test runs next in the same program.
class OnlineRoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClubTable_Build(gClubBags);
        // A successful set-up leaves just the chosen course in the catalogue, so the two courses
        // are added afresh for each test instead of once for all.
        gCourseCatalog.Clear();
        AddCourse("courses/sunny/Course.xml", 7001);
        AddCourse("courses/hill/Course.xml", 7002);
        // The hardware changes the set-up text: with 7 the gimme is written as 99 whatever the
        // round says. It is pinned to 0 here, and a test that wants another value sets it itself.
        gSettings.Hardware = 0;
        gSettings.DistUnit = 0;
        // -1 means that no practice layout is typed in. Any other value left over would choose the
        // layout of the next range round.
        online_practice_mode.SetInt(-1);
        mLog.Start();
    }
    void TearDown() override
    {
        mLog.Stop();
        gCourseCatalog.Clear();
        gSetupXml.Clear();
        gCourseXmlPath.Clear();
        gCourseIndex = -1;
        gStartHole = 1;
        GameMode = 0;
        gOnlineRoundKind = 0;
        gOnlineGolfLink.mRoundId = 0;
        gSettings = GameSettings();
        online_practice_mode.SetInt(-1);
        // Reading a new round does not clear the whole record: the stroke id, the tries and the
        // pin seed stay until a round names new ones. A fresh object is what keeps them from
        // reaching the next test.
        gOnlineRound = OnlineRound();
        gOnlineRoundPages = OnlineRoundPages();
        ClubTable_Build(gClubBags);
    }

    // The online id is what links a round to a course: the round's "in_game_id", a text such as
    // "7001", is read as a number and looked up against it. No archive path is set, unlike the
    // entry the archive test builds by hand.
    static void AddCourse(const char* path, int onlineId)
    {
        CourseEntry entry;
        entry.path = path;
        entry.onlineId = onlineId;
        gCourseCatalog.Add(entry);
    }

    LobbyStand mLobby;
    LogCapture mLog;
};

// Gives a std::string so that comparisons look at the text and not at the pointer, and so that a
// failed check can print the whole set-up.
std::string SetupText()
{
    return gSetupXml.GetBuffer();
}
}  // namespace

// An online round on a course in an archive mounts it without reading its directory on the frame: at once when
// the directory is at hand (read before, the file unchanged), else it is read on the mount's thread for the
// loading state to mount.
TEST_F(OnlineRoundTest, ACourseInAnArchiveIsMountedOffTheFrame)
{
    ScratchDir dir("zel_online_archive_");
    const std::string archive = dir.File("round.qpk");
    ASSERT_TRUE(WriteBytes(archive.c_str(), BuildQpk({{"Course.xml", "<CourseInfo/>"}})));
    // The write time is set once, before either pass, so the archive looks unchanged from the
    // moment its directory is first read.
    std::filesystem::last_write_time(archive, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    const char* round = R"({"round": {"id": 12, "game_mode": 30, "holes": [{"number": 7, "id": 1234}],
        "course": {"in_game_id": "7003"}}, "players": [{"uuid": "u1", "player_name": "Ann"}]})";
    // The first pass has no directory in memory, the second has it read beforehand. The passes
    // differ in when the archive is mounted, but must end in the same state.
    for (bool atHand : {false, true})
    {
        SCOPED_TRACE(atHand ? "at hand" : "not at hand");
        // Each pass starts with no mount under way, no search path, no mounted archive and no
        // remembered directory. Forgetting the directories is what makes the "not at hand" case
        // true even if something read this archive earlier.
        CourseMount_Shutdown();
        TestReset_SearchPaths();
        gMountedCourseArchive.Clear();
        Zek::Qpk_ForgetDirectories();
        if (atHand)
        {
            // This read is made before the counters are noted below, so it does not count as one
            // of the round's own reads.
            ASSERT_NE(Zek::Qpk_SharedDirectory(archive.c_str()), nullptr);
        }
        gCourseCatalog.Clear();
        CourseEntry entry;
        entry.path = (archive + "/Course.xml").c_str();
        entry.archivePath = archive.c_str();
        entry.onlineId = 7003;
        gCourseCatalog.Add(entry);
        // Two counts are kept: the reads of all threads together, and those of this thread, which
        // plays the part of the frame. The second must not move during the hand-over; the first is
        // settled once the other threads are done.
        const int reads = Zek::Qpk_DirectoryReads();
        const int framesReads = Zek::Qpk_DirectoryReadsOnThisThread();
        // With the mount's reads held, a directory that is not at hand cannot arrive between the
        // hand-over and the checks. The empty mounted archive expected below therefore does not
        // depend on how fast the other thread is.
        CourseMount_HoldReads(true);
        mLobby.ParseOnlineRound(round);
        EXPECT_STREQ(gCourseXmlPath.GetBuffer(), entry.path.GetBuffer());
        // The chosen course's facts are read on their own thread meanwhile, which may read the directory.
        EXPECT_EQ(Zek::Qpk_DirectoryReadsOnThisThread(), framesReads) << "the frame reads no directory";
        // At hand, the archive is already mounted when ParseOnlineRound returns. Otherwise nothing
        // is mounted yet, and the loading state has to do it.
        EXPECT_STREQ(gMountedCourseArchive.GetBuffer(), atHand ? archive.c_str() : "");
        // The hold is lifted first, so that the read it kept back can run. Both background jobs
        // are then finished before the total is checked, since either of them may read the
        // directory.
        CourseMount_HoldReads(false);
        CourseMount_Finish();
        ChosenCourse_Finish();
        // What the loading state then does.
        EXPECT_EQ(CourseMount_Mount(CourseMount_ArchiveOf(gCourseXmlPath.GetBuffer())), COURSEMOUNT_MOUNTED);
        EXPECT_STREQ(gMountedCourseArchive.GetBuffer(), archive.c_str());
        EXPECT_TRUE(Zek::HasSearchPath(archive.c_str()));
        // One read in all when the directory was not at hand, although the mount and the chosen
        // course's facts may both want it: they must share the result. When it was at hand, no
        // further read is allowed.
        EXPECT_EQ(Zek::Qpk_DirectoryReads(), reads + (atHand ? 0 : 1));
    }
    // The fixture's TearDown does not touch the mount, the search paths or the mounted archive, so
    // this test clears them itself, before its scratch folder goes away.
    CourseMount_Shutdown();
    TestReset_SearchPaths();
    gMountedCourseArchive.Clear();
}

// The service's values match exact steps: there is no rounding to the nearest one, and what
// matches no step gets the table's fallback. The rows beside the valid steps hold that rule in
// place.
TEST_F(OnlineRoundTest, ConversionTables)
{
    // The code found here is turned into feet by the last table of this test: 450 gives code 2,
    // which is 10 feet, and 1000 gives code 7, which is 99. A distance of 0 has a code of its own,
    // 8, while a value off the steps such as 601 gives 0.
    const int gimme[][2] = {{0, 8},   {300, 1},  {450, 2}, {600, 3},  {750, 4}, {900, 5},
                            {950, 6}, {1000, 7}, {1, 0},   {-300, 0}, {601, 0}, {100000, 0}};
    for (const auto& c : gimme)
        EXPECT_EQ(GimmeCodeFromDistance(c[0]), c[1]) << c[0];
    // 14000 lies between two valid steps and still gives 0, as do zero and a negative distance. A
    // player whose settings give no distance at all does not pass through this fallback: he has
    // code 2 in the set-up.
    const int clubDist[][2] = {{12000, 1}, {13000, 2}, {15000, 3}, {16000, 4}, {14000, 0}, {0, 0}, {-12000, 0}};
    for (const auto& c : clubDist)
        EXPECT_EQ(ClubDistCodeFromSevenIron(c[0]), c[1]) << c[0];
    // The type is compared as text, so "030" and "30 " are not "30" and fall back to yellow, as an
    // empty text or a null pointer does.
    const char* tees[][2] = {{"10", "red"},  {"20", "yellow"},  {"30", "black"},  {"25", "yellow"},
                             {"", "yellow"}, {"030", "yellow"}, {"30 ", "yellow"}};
    for (const auto& c : tees)
        EXPECT_STREQ(TeeColourFromTeeingType(c[0]), c[1]) << c[0];
    EXPECT_STREQ(TeeColourFromTeeingType(nullptr), "yellow");
    // From 20 to 50 each step of 10 takes another 0.05 off the drag, starting at 0.95. Values
    // between the steps are not interpolated: 25 gives 1.0, the same as no elevation.
    const struct
    {
        int elevation;
        float drag;
    } drags[] = {{20, 0.95f}, {30, 0.9f}, {40, 0.85f}, {50, 0.8f}, {0, 1.0f}, {25, 1.0f}, {-20, 1.0f}};
    for (const auto& c : drags)
        EXPECT_FLOAT_EQ(MasterDragFromElevation(c.elevation), c.drag) << c.elevation;
    // The index is the gimme code, so the order of this array matters. The loop's bound of 9 must
    // follow its length.
    const int feet[] = {0, 3, 10, 15, 20, 30, 40, 99, -1};
    for (int code = 0; code < 9; ++code)
        EXPECT_EQ(GimmeFeetFromCode(code), feet[code]) << code;
}

// One text names nearly all that a round can hold, and each member is checked where it ends up. A
// second, nearly empty round then shows which members a new round resets and which it keeps.
TEST_F(OnlineRoundTest, ReadsTheRoundRecord)
{
    // Several values are there to be overruled or ignored: the first player's hand, tee and club
    // distance are given again under "current_player_settings", and "nobody" and "ghost" are not
    // among the players. The second hole spells its id before its number, since the order of
    // members must not matter.
    const char text[] = R"({
      "round": {"id": 4711, "game_mode": 20, "title": "x", "pin_seed": 17,
                "settings": {"gimme_distance": 1000, "green_stimp": 2, "tries": 5, "teeing_type": 30,
                             "elevation": 40, "mulligans": 3},
                "holes": [{"number": 3, "id": 303}, {"id": 304, "number": 4}],
                "course": {"in_game_id": "7002", "id": 9, "title": "Hill"}},
      "players": [
        {"uuid": "u-1", "game_identifier": "g-1", "player_name": "Ann", "bag": [1, 2, 3],
         "interface_settings": {"units": "imperial"},
         "player_settings": {"hand": "L", "7_iron_distance": 15000, "teeing_type": 10, "ball_type": "Soft",
                             "club_set": 2, "shot_shape": 1}},
        {"uuid": "u-2", "game_identifier": "g-2", "player_name": "Bob",
         "interface_settings": {"units": "metric"}, "player_settings": {"teeing_type": 25}}],
      "latest_stroke": {"u-2": {"hole_id": 304, "id": 88,
                                "stroke_result": {"hole_completed": 1, "coordinates": "1.5,2,3",
                                                  "num_strokes": 4, "distance_to_hole": 1234}},
                        "nobody": {"hole_id": 999, "id": 99, "stroke_result": {"num_strokes": 9}}},
      "pending_stroke": [{"id": 90, "stroke_data": {"ball_speed": 61.5, "launch_angle": 12.7, "azimuth": -1.25,
                          "back_spin": 3000.5, "side_spin": -200, "club": 6, "aim_at_launch": 2.5}}],
      "stroke_counts": {"u-1": 2, "ghost": 7},
      "redirect_after": "https://game.example/after", "welcome_screen": "https://game.example/welcome",
      "hole_pause_screen": "https://game.example/pause",
      "current_player_settings": {"user": {"hand": "R", "seven_iron_distance": 16000, "teeing_type": "30"}}
    })";
    // The reader returns the round's game mode. Without the right one the checks below would say
    // nothing, so the test stops here.
    ASSERT_EQ(OnlineRound_Read(text), 20);
    // This refers to the global record itself and is no copy, so after the second read further
    // down the same name shows the new round.
    const OnlineRound& r = gOnlineRound;
    EXPECT_EQ(gOnlineGolfLink.mRoundId, 4711);
    // The course comes from "in_game_id"; the "id" of 9 beside it in the text is not used for it.
    EXPECT_EQ(r.courseId, 7002);
    EXPECT_EQ(r.pinSeed, 17);
    EXPECT_EQ(r.gimmeCode, 7);
    EXPECT_EQ(r.greenStimp, 2);
    EXPECT_EQ(r.tries, 5);
    // The round's own teeing type, 30, gives the par 3 tee. The players' tees are kept apart from
    // it, in their own records.
    EXPECT_STREQ(r.par3Tee.GetBuffer(), "black");
    EXPECT_FLOAT_EQ(r.masterDrag, 0.85f);
    // Hole numbers and hole ids are two lists matched by position: entry 1 is hole 4 with id 304,
    // whichever of the two the text named first.
    ASSERT_EQ(r.holeNumbers.Count(), 2);
    EXPECT_EQ(r.holeNumbers[0], 3);
    EXPECT_EQ(r.holeNumbers[1], 4);
    EXPECT_EQ(r.holeIds[0], 303);
    EXPECT_EQ(r.holeIds[1], 304);
    // The last player's settings decide the round's units.
    EXPECT_TRUE(r.metric);

    ASSERT_EQ(r.players.Count(), 2);
    // This refers to an entry of the round's player list, which the second read empties, so it and
    // the one for the second player must not be used after that read.
    const OnlineRoundPlayer& ann = r.players[0];
    EXPECT_STREQ(ann.name.GetBuffer(), "Ann");
    EXPECT_STREQ(ann.uuid.GetBuffer(), "u-1");
    EXPECT_STREQ(ann.gameIdentifier.GetBuffer(), "g-1");
    ASSERT_EQ(ann.bag.Count(), 3);
    EXPECT_EQ(ann.bag[2], 3);
    // The current player's settings come last and win for the first player.
    EXPECT_FALSE(ann.leftHanded);
    // Her own "7_iron_distance" of 15000 would give code 3. The current player's settings spell
    // the key "seven_iron_distance", and their 16000 gives the 4 expected here.
    EXPECT_EQ(ann.clubDistCode, 4);
    EXPECT_STREQ(ann.tee.GetBuffer(), "black");
    // The ball, the club set and the shot shape are not in the current player's settings, so her
    // own values stay: those settings replace what they name and nothing else.
    EXPECT_STREQ(ann.ballType.GetBuffer(), "Soft");
    EXPECT_EQ(ann.clubSet, 2);
    EXPECT_EQ(ann.shotShape, 1);
    // The count comes from "stroke_counts", which names her by uuid. She has no latest stroke, so
    // her hole id stays at -1.
    EXPECT_EQ(ann.latestStrokes, 2);
    EXPECT_EQ(ann.latestHoleId, -1);

    const OnlineRoundPlayer& bob = r.players[1];
    EXPECT_STREQ(bob.tee.GetBuffer(), "yellow");  // teeing type 25
    // Bob's settings give no iron distance, which leaves him with code 2.
    EXPECT_EQ(bob.clubDistCode, 2);
    // The latest stroke is matched to its player by uuid, the key it stands under, and not by its
    // position in the text.
    EXPECT_EQ(bob.latestHoleId, 304);
    EXPECT_TRUE(bob.latestInHole);
    EXPECT_STREQ(bob.latestPosition.GetBuffer(), "1.5,2,3");
    EXPECT_EQ(bob.latestStrokes, 4);
    // The service's distance is divided by 100: 1234 becomes 12.34.
    EXPECT_FLOAT_EQ(bob.latestDistance, 12.34f);

    // Strokes of nobody in the round are left alone; the pending stroke's id comes last.
    EXPECT_TRUE(mLog.Has("the latest stroke of \"nobody\" names no player of the round; ignored"));
    EXPECT_TRUE(mLog.Has("the stroke count of \"ghost\" names no player of the round; ignored"));
    // The latest stroke carries id 88 and the pending one id 90, and both go to this one field;
    // the pending stroke's must win, because that is the stroke still to be finalized. The 99 of
    // "nobody" must not get here at all.
    EXPECT_EQ(r.strokeId, 90);
    EXPECT_TRUE(r.pending);
    EXPECT_FLOAT_EQ(r.ballSpeed, 61.5f);
    // The launch angle loses its fraction, 12.7 becoming 12, while the other values of the stroke
    // keep theirs.
    EXPECT_FLOAT_EQ(r.launchAngle, 12.0f);
    EXPECT_FLOAT_EQ(r.azimuth, -1.25f);
    EXPECT_FLOAT_EQ(r.backSpin, 3000.5f);
    EXPECT_FLOAT_EQ(r.sideSpin, -200.0f);
    EXPECT_EQ(r.club, 6);
    EXPECT_FLOAT_EQ(r.aimAtLaunch, 2.5f);

    EXPECT_STREQ(gOnlineRoundPages.redirectAfter.GetBuffer(), "https://game.example/after");
    EXPECT_STREQ(gOnlineRoundPages.welcomeScreen.GetBuffer(), "https://game.example/welcome");
    EXPECT_STREQ(gOnlineRoundPages.holePauseScreen.GetBuffer(), "https://game.example/pause");

    // A new round resets what each round sets and keeps the rest until the round says otherwise.
    ASSERT_EQ(OnlineRound_Read(R"({"round": {"game_mode": 10}})"), 10);
    // With no gimme in the text the code is 3, which stands for 15 feet; the course set-up for a
    // round without settings shows that figure.
    EXPECT_EQ(r.gimmeCode, 3);
    EXPECT_EQ(r.courseId, -1);
    EXPECT_EQ(r.players.Count(), 0);
    EXPECT_EQ(r.holeNumbers.Count(), 0);
    EXPECT_FALSE(r.pending);
    EXPECT_FLOAT_EQ(r.masterDrag, 1.0f);
    // These three come from the round before. A caller that must not inherit them has to replace
    // gOnlineRound before reading.
    EXPECT_EQ(r.strokeId, 90);
    EXPECT_EQ(r.tries, 5);
    EXPECT_EQ(r.pinSeed, 17);
}

TEST_F(OnlineRoundTest, UnexpectedTypesAndBrokenTexts)
{
    // The expected number is the reader's return value. -1 stands for no game mode found, be it
    // that the text is no JSON, that it is no object, or that "round" is an array. A mode given as
    // text reads as 0, 30.9 is cut to 30, and 1e300 is held at the largest int instead of
    // overflowing.
    const struct
    {
        const char* text;
        int gameMode;
    } cases[] = {
        {"", -1},
        {"not json", -1},
        {"[1,2,3]", -1},
        {R"({"round": {"game_mode": "30"}})", 0},
        {R"({"round": {"game_mode": 30.9}})", 30},
        {R"({"round": [], "players": {}, "latest_stroke": [], "pending_stroke": {}})", -1},
        {R"({"round": {"game_mode": 1e300, "course": {"in_game_id": 7001}}})", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnlineRound_Read(c.text), c.gameMode) << c.text;
    // A number where a text is expected reads as an empty text, a text where a number is expected as 0.
    OnlineRound_Read(R"({"round": {"course": {"in_game_id": 7001}, "pin_seed": "5"},
                        "players": [{"uuid": 12, "player_name": ["A"], "player_settings": {"teeing_type": "30"}}]})");
    // The course id is expected as text, so the number 7001 reads as empty and gives 0. That
    // differs from a round that names no course, which gives -1.
    EXPECT_EQ(gOnlineRound.courseId, 0);
    EXPECT_EQ(gOnlineRound.pinSeed, 0);
    // The player stays in the round even though neither his uuid nor his name could be read; both
    // are just empty.
    ASSERT_EQ(gOnlineRound.players.Count(), 1);
    EXPECT_STREQ(gOnlineRound.players[0].uuid.GetBuffer(), "");
    EXPECT_STREQ(gOnlineRound.players[0].name.GetBuffer(), "");
    // Among a player's own settings the teeing type is expected as a number, so the text "30"
    // reads as 0 and falls back to yellow. Under "current_player_settings" the same text is
    // understood and gives black.
    EXPECT_STREQ(gOnlineRound.players[0].tee.GetBuffer(), "yellow");
    // The current player's settings with nobody in the round.
    OnlineRound_Read(R"({"current_player_settings": {"user": {"hand": "L"}}})");
    // Those settings are meant for the first player. With an empty list there is nobody to give
    // them to, so they are dropped with a line in the log.
    EXPECT_TRUE(mLog.Has("the current player's settings come with no player in the round; ignored"));
}

// Game mode 30 plays a single hole: the text names two, and the first gives the start hole, the
// hole number and the hole id of the set-up.
TEST_F(OnlineRoundTest, ClosestToThePinOnHoleSeven)
{
    mLobby.ParseOnlineRound(R"({"round": {"id": 12, "game_mode": 30, "settings": {"tries": 4, "elevation": 30},
        "holes": [{"number": 7, "id": 1234}, {"number": 8, "id": 1235}], "course": {"in_game_id": "7001"}},
      "players": [{"uuid": "u1", "game_identifier": "gid-1", "player_name": "Ann",
                   "player_settings": {"teeing_type": 10, "7_iron_distance": 13000}},
                  {"uuid": "u2", "game_identifier": "gid-2", "player_name": "Bob"}],
      "latest_stroke": {"u2": {"hole_id": 1234, "stroke_result": {"hole_completed": 0,
                        "coordinates": "10,0,20", "num_strokes": 2, "distance_to_hole": 450}}}})");
    EXPECT_EQ(GameMode, GAMEMODE_CTP);
    EXPECT_EQ(gOnlineRoundKind, 0);
    EXPECT_EQ(gStartHole, 7);
    EXPECT_EQ(gOnlineGolfLink.mRoundId, 12);
    EXPECT_STREQ(gCourseXmlPath.GetBuffer(), "courses/sunny/Course.xml");
    // The catalogue is cut down to the course being played, which is why the course index is 0.
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    EXPECT_STREQ(gCourseCatalog[0].path.GetBuffer(), "courses/sunny/Course.xml");
    EXPECT_EQ(gCourseIndex, 0);
    // The whole text is compared, attribute order included. Ann's 13000 gives clubdist 2 and her
    // teeing type 10 gives red, which is also the Par3tee since the round names no tee of its own.
    // Elevation 30 gives the drag of 0.9, and Bob's 450 becomes a resume distance of 4.5. In this
    // game type a resumed player's state is written as attributes of his ply element.
    EXPECT_EQ(SetupText(), "<setup>\n"
                           "  <players>\n"
                           "    <ply name=\"Ann\" clubdist=\"2\" tee=\"red\" uuid=\"u1\" gameid=\"gid-1\"/>\n"
                           "    <ply name=\"Bob\" clubdist=\"2\" tee=\"yellow\" uuid=\"u2\" gameid=\"gid-2\" "
                           "resume_shots=\"2\" resume_inhole=\"false\" resume_pos=\"10,0,20\" resume_hole=\"1234\" "
                           "resume_distance=\"4.5\"/>\n"
                           "  </players>\n"
                           "  <info course=\"courses/sunny/Course.xml\" hole=\"7\" hole_id=\"1234\" type=\"ctp\" "
                           "tries=\"4\" master_drag=\"0.9\" Par3tee=\"red\"/>\n"
                           "</setup>");
    // No loading state is registered in this test, so this complaint is the proof that the
    // hand-over asked for the switch to it.
    EXPECT_TRUE(mLog.Has("No state named 'Loading'"));
}

// Game modes 20 and 10 both make a course round and differ in the round kind, 1 and 2. Here a
// resumed player gets a child element of his own, where closest to the pin writes attributes.
TEST_F(OnlineRoundTest, CourseRounds)
{
    // The figure after the gimmie's first number shows the feet: 450 is code 2, so 10, and a round
    // without settings has code 3, so 15. In the first case 300 would mean 3 feet, but hardware 7
    // makes it 99. A pin seed or a stimp the round does not give is written as -1, and a round
    // without players still gets one player in its set-up.
    const struct
    {
        const char* name;
        int hardware;
        const char* json;
        const char* setup;
        int roundKind;
        int distUnit;
    } cases[] = {
        {"Hardware 7 plays counted putts whatever the gimme", 7,
         R"({"round": {"id": 1, "game_mode": 20, "pin_seed": 3, "settings": {"gimme_distance": 300, "green_stimp": 1},
             "holes": [{"number": 1, "id": 11}], "course": {"in_game_id": "7002"}},
             "players": [{"uuid": "a", "game_identifier": "ga", "player_name": "Ann", "player_settings": {"hand": "L"},
                          "interface_settings": {"units": "imperial"}}]})",
         "<setup>\n"
         "  <players>\n"
         "    <ply name=\"Ann\" clubdist=\"2\" tee=\"yellow\" uuid=\"a\" gameid=\"ga\" hand=\"left\"/>\n"
         "  </players>\n"
         "  <info course=\"courses/hill/Course.xml\" gimmie=\"0x0000C642 99\" pinseed=\"3\" stimp=\"1\" "
         "master_drag=\"1\"/>\n"
         "  <holes h1=\"true\" hid1=\"11\"/>\n"
         "</setup>",
         1, 0},
        {"three holes, metric, a resumed player and a pending stroke", 0,
         R"({"round": {"id": 1, "game_mode": 10, "settings": {"gimme_distance": 450, "elevation": 20},
             "holes": [{"number": 1, "id": 101}, {"number": 2, "id": 102}, {"number": 3, "id": 103}],
             "course": {"in_game_id": "7001"}},
             "players": [{"uuid": "a", "game_identifier": "ga", "player_name": "Ann",
                          "interface_settings": {"units": "metric"}},
                         {"uuid": "b", "game_identifier": "gb", "player_name": "Bob"}],
             "latest_stroke": {"b": {"hole_id": 102, "stroke_result": {"hole_completed": 1, "coordinates": "1,2,3",
                               "num_strokes": 5}}},
             "pending_stroke": [{"id": 77, "stroke_data": {"ball_speed": 50.5, "launch_angle": 14.9, "azimuth": 1.5,
                                 "back_spin": 2500, "side_spin": 100.25, "club": 3, "aim_at_launch": -2}}]})",
         "<setup>\n"
         "  <players>\n"
         "    <ply name=\"Ann\" clubdist=\"2\" tee=\"yellow\" uuid=\"a\" gameid=\"ga\" hand=\"right\"/>\n"
         "    <ply name=\"Bob\" clubdist=\"2\" tee=\"yellow\" uuid=\"b\" gameid=\"gb\" hand=\"right\">\n"
         "      <resume inhole=\"true\" pos=\"1,2,3\" hole=\"102\" shots=\"5\"/>\n"
         "    </ply>\n"
         "  </players>\n"
         "  <info course=\"courses/sunny/Course.xml\" gimmie=\"0x00002041 10\" pinseed=\"-1\" stimp=\"-1\" "
         "master_drag=\"0.95\"/>\n"
         "  <holes h1=\"true\" hid1=\"101\" h2=\"true\" hid2=\"102\" h3=\"true\" hid3=\"103\"/>\n"
         "  <pending id=\"77\" aim_at_launch=\"-2\" azimuth=\"1.5\" back_spin=\"2500\" ball_speed=\"50.5\" "
         "club=\"3\" launch_angle=\"14\" side_spin=\"100.25\"/>\n"
         "</setup>",
         2, 1},
        {"no player and no hole", 0, R"({"round": {"id": 1, "game_mode": 20, "course": {"in_game_id": "7001"}}})",
         "<setup>\n"
         "  <players>\n"
         "    <ply name=\"Brindle\" clubdist=\"2\" tee=\"yellow\" uuid=\"\" gameid=\"\" hand=\"right\"/>\n"
         "  </players>\n"
         "  <info course=\"courses/sunny/Course.xml\" gimmie=\"0x00007041 15\" pinseed=\"-1\" stimp=\"-1\" "
         "master_drag=\"1\"/>\n"
         "  <holes/>\n"
         "</setup>",
         1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The pin seed of one round survives into the next: without this line the second case
        // would write the first one's 3 where it expects -1.
        gOnlineRound = OnlineRound();
        // The case before left just its own course in the catalogue, and the next one may be
        // played on the other.
        gCourseCatalog.Clear();
        AddCourse("courses/sunny/Course.xml", 7001);
        AddCourse("courses/hill/Course.xml", 7002);
        gSettings.Hardware = c.hardware;
        // Starts from the opposite unit, so the check fails if the round leaves the setting alone.
        gSettings.DistUnit = 1 - c.distUnit;
        mLobby.ParseOnlineRound(c.json);
        EXPECT_EQ(GameMode, GAMEMODE_COURSE);
        EXPECT_EQ(gOnlineRoundKind, c.roundKind);
        EXPECT_EQ(gStartHole, 1);
        EXPECT_EQ(gSettings.DistUnit, c.distUnit);
        EXPECT_EQ(SetupText(), c.setup);
    }
}

// A range round takes its layout from the console variable if one is typed there, or from the
// course ids 1001 and 1002. Such a round is set up as "range2" with start hole 19; other range
// rounds are plain and start at their own hole.
TEST_F(OnlineRoundTest, RangeLayouts)
{
    // Course id 1002 picks the practice range's putting layout for this set-up only.
    const struct
    {
        const char* name;
        int typed;  // online_practice_mode typed into the console first
        const char* json;
        const char* info;  // after the course, which is the practice range's when it is on disc
        // A layout starts at 19 although the info element still carries the round's hole: in the
        // first case hole 5 is written while the start hole is 19. The plain range starts at its
        // hole, 9.
        int startHole;
    } cases[] = {
        {"course 1002 chooses layout 4", -1,
         R"({"round": {"id": 1, "game_mode": 50, "holes": [{"number": 5, "id": 55}], "course": {"in_game_id": "1002"}}})",
         "\" hole=\"5\" hole_id=\"55\" master_drag=\"1\" mode=\"range2\" hole_starts=\"15\" "
         "num_pins=\"3\" num_tees=\"3\" center_pole=\"2\" Par3tee=\"yellow\"/>",
         19},
        {"layout 3 typed in the console", 3,
         R"({"round": {"id": 1, "game_mode": 50, "course": {"in_game_id": "7001"}}})",
         "\" hole=\"1\" hole_id=\"1\" master_drag=\"1\" mode=\"range2\" hole_starts=\"10\" "
         "num_pins=\"5\" num_tees=\"5\" center_pole=\"1\" Par3tee=\"yellow\"/>",
         19},
        {"course 1001 chooses layout 2", -1,
         R"({"round": {"id": 1, "game_mode": 50, "course": {"in_game_id": "1001"}}})",
         "\" hole=\"1\" hole_id=\"1\" master_drag=\"1\" mode=\"range2\" hole_starts=\"1\" "
         "num_pins=\"9\" num_tees=\"6\" center_pole=\"0\" Par3tee=\"yellow\"/>",
         19},
        {"a plain range", -1,
         R"({"round": {"id": 1, "game_mode": 50, "holes": [{"number": 9, "id": 99}], "course": {"in_game_id": "7002"}},
             "players": [{"uuid": "p", "player_name": "Pat", "player_settings": {"teeing_type": 30}}]})",
         "\" hole=\"9\" hole_id=\"99\" master_drag=\"1\" mode=\"range\" Par3tee=\"black\"/>", 9},
    };
    // The practice ranges this machine holds, in a working folder of the test's own.
    ScratchCwd cwd;
    // The practice ranges are looked up under "courses/" relative to the working folder, so the
    // test must be inside its own folder before it makes them and before the first round is read.
    ASSERT_NO_FATAL_FAILURE(cwd.Enter("zel_online_ranges_"));
    for (const char* range : {"hvg_range", "hvg_practicerange", "vevede_drivers_range"})
    {
        const std::string folder = cwd.Path() + "/courses/" + range;
        std::filesystem::create_directories(folder);
        WriteWholeFile(folder + "/Course.xml",
                       std::string("<CourseInfo><Info CourseName=\"") + range + "\"/></CourseInfo>");
        WriteWholeFile(folder + "/LandscapeSettings.xml", "<LandscapeSettings Ver=\"9\"/>");
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set anew for each case, because setting up a round puts the variable back to -1.
        online_practice_mode.SetInt(c.typed);
        mLobby.ParseOnlineRound(c.json);
        EXPECT_EQ(GameMode, GAMEMODE_RANGE);
        EXPECT_EQ(gOnlineRoundKind, 3);
        EXPECT_EQ(gStartHole, c.startHole);
        // The choice holds for one set-up, whether it was typed or made by the course id. Left in
        // place, it would turn the next plain range into a layout.
        EXPECT_EQ(online_practice_mode.GetInt(), -1);
        // The course path is taken from the global, so the cases need not say which range folder
        // is chosen. The expected text starts with the quotation mark that closes this path.
        EXPECT_NE(SetupText().find(std::string("<info course=\"") + gCourseXmlPath.GetBuffer() + c.info),
                  std::string::npos)
            << SetupText();
        // The practice range alone.
        ASSERT_EQ(gCourseCatalog.Count(), 1);
        EXPECT_STREQ(gCourseCatalog[0].path.GetBuffer(), gCourseXmlPath.GetBuffer());
        EXPECT_TRUE(gCourseXmlPath.StartsWith("courses/")) << gCourseXmlPath.GetBuffer();
    }
    // The default player of a range.
    mLobby.ParseOnlineRound(R"({"round": {"id": 1, "game_mode": 50, "settings": {"teeing_type": 10}}})");
    // The round's teeing type of 10 colours the par 3 tee alone: the default player keeps yellow
    // while Par3tee is red.
    EXPECT_NE(
        SetupText().find("<ply name=\"CTP\" clubdist=\"2\" tee=\"yellow\" uuid=\"\" gameid=\"\" hand=\"right\"/>"),
        std::string::npos)
        << SetupText();
    EXPECT_NE(SetupText().find("Par3tee=\"red\""), std::string::npos) << SetupText();

    // A practice range this machine does not hold sets nothing up: the catalogue and the set-up stay.
    std::filesystem::remove_all(cwd.Path() + "/courses/hvg_practicerange");
    // A known course, a marker text and a game mode that is not the range's are put in place
    // first. Had the round been set up even in part, at least one of them would have changed.
    gCourseCatalog.Clear();
    AddCourse("courses/sunny/Course.xml", 7001);
    gSetupXml = "untouched";
    GameMode = GAMEMODE_COURSE;
    mLobby.ParseOnlineRound(R"({"round": {"id": 1, "game_mode": 50, "course": {"in_game_id": "1002"}}})");
    EXPECT_STREQ(gSetupXml.GetBuffer(), "untouched");
    EXPECT_EQ(GameMode, GAMEMODE_COURSE);
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    EXPECT_STREQ(gCourseCatalog[0].path.GetBuffer(), "courses/sunny/Course.xml");
    EXPECT_TRUE(mLog.Has("its practice range is not on this machine; the player stays in the lobby"));
    ASSERT_NO_FATAL_FAILURE(cwd.Leave());
}

// These texts give no game mode, or one that has no set-up, such as 40 or 0. The lobby must then
// leave the globals alone, so that the player stays where he is.
TEST_F(OnlineRoundTest, NoSetUpForOtherGameModes)
{
    for (const char* text : {"{}", "garbage", R"({"round": {"game_mode": 40}})", R"({"round": {"game_mode": 0}})"})
    {
        // Marker values: any write to the set-up text or to the game mode shows in the checks
        // below.
        gSetupXml = "untouched";
        GameMode = 4;
        mLobby.ParseOnlineRound(text);
        EXPECT_STREQ(gSetupXml.GetBuffer(), "untouched") << text;
        EXPECT_EQ(GameMode, 4) << text;
        // Both courses must still be there. A set-up that went as far as choosing its course would
        // have left one.
        EXPECT_EQ(gCourseCatalog.Count(), 2) << text;
    }
}

TEST_F(OnlineRoundTest, PlayerBags)
{
    // The codes are taken from the game's own table, so the test keeps working when the service's
    // numbering changes there.
    const int driverCode = gClubOnlineCodes[0];
    const int putterCode = gClubOnlineCodes[kClubPutter];
    // The players cover a bag of two known clubs, a bag with a code the game does not know, two
    // players with no bag, and a fifth whose bag has no place to go.
    const std::string json =
        "{\"round\": {\"id\": 1, \"game_mode\": 20, \"course\": {\"in_game_id\": \"7001\"}}, \"players\": ["
        "{\"uuid\": \"a\", \"bag\": [" +
        std::to_string(driverCode) + ", " + std::to_string(putterCode) +
        "]}, {\"uuid\": \"b\", \"bag\": [-5]}, {\"uuid\": \"c\"}, "
        "{\"uuid\": \"d\"}, {\"uuid\": \"e\", \"bag\": [1]}]}";
    mLobby.ParseOnlineRound(json.c_str());
    ASSERT_EQ(gClubBags[0].count, 2);
    // A bag holds pointers into the club table and not copies, in the order the service listed the
    // clubs. The table and the online codes share one index.
    EXPECT_EQ(gClubBags[0].clubs[0], &gClubTable[0]);
    EXPECT_EQ(gClubBags[0].clubs[1], &gClubTable[kClubPutter]);
    // A bag that names no club the game knows keeps the clubs the player had.
    EXPECT_EQ(gClubBags[1].count, kClubBagSize);
    // The log counts players from 1 and the bags count from 0: player 2 is gClubBags[1].
    EXPECT_TRUE(mLog.Has("the bag of player 2 names no club"));
    EXPECT_TRUE(mLog.Has("player 5 has no bag of his own"));
    // Five players are all written.
    size_t plies = 0;
    // Each search starts one character after the last hit, or it would find the same element for
    // ever. SetupText gives a new copy each time, so the position is all that carries over.
    for (size_t at = SetupText().find("<ply "); at != std::string::npos; at = SetupText().find("<ply ", at + 1))
        ++plies;
    EXPECT_EQ(plies, 5u);
}

// Texts from the service are data: whatever they hold, the parser and the writer neither crash nor leave
// the set-up inconsistent (run under AddressSanitizer in the sanitizer builds).
TEST_F(OnlineRoundTest, MutatedRoundsAreSafe)
{
    // The seed is a complete round, so that many of the changed texts still get past the parser
    // and into the writer. The name holds characters that XML reserves, which puts the writer's
    // escaping to work even when the name is left as it is.
    const std::string seed = R"({"round": {"id": 3, "game_mode": 20, "pin_seed": 4,
        "settings": {"gimme_distance": 600, "green_stimp": 1, "tries": 3, "teeing_type": 20, "elevation": 30},
        "holes": [{"number": 1, "id": 11}, {"number": 18, "id": 18}], "course": {"in_game_id": "7001"}},
      "players": [{"uuid": "a", "game_identifier": "g", "player_name": "Ann <&\"'>", "bag": [1, 2],
        "interface_settings": {"u": "metric"}, "player_settings": {"hand": "L", "7_iron_distance": 12000}}],
      "latest_stroke": {"a": {"hole_id": 11, "id": 5, "stroke_result": {"coordinates": "1,2,3", "num_strokes": 2}}},
      "pending_stroke": [{"id": 6, "stroke_data": {"ball_speed": 40, "launch_angle": 10, "club": 2}}],
      "stroke_counts": {"a": 3}, "current_player_settings": {"user": {"teeing_type": "10"}}})";
    // The fixed number makes the changes repeat from run to run, so a failure can be found again.
    // The listed pieces are what break structure or ranges: brackets and quotes, a second game
    // mode, a number too large for a double, and an escaped zero character.
    zeltest::Mutator mutator(0x0a11e44u, {"{", "}", "[", "]", "\"", ":", ",", "\"game_mode\": 30", "\"number\"",
                                          "\"players\"", "null", "1e309", "-1", "\\u0000"});
    const int modes[] = {10, 20, 30, 50};
    for (int i = 0; i < zeltest::FuzzCount(1500); ++i)
    {
        std::string text = mutator.Mutate(seed);
        // A change may have hit this member, so it is replaced only where it is still found; the
        // 15 is the length of the text searched for. The modes take turns: rounds 0 to 3 of the
        // loop use 10, 20, 30 and 50, so each kind of set-up gets its share.
        const size_t at = text.find("\"game_mode\": 20");
        if (at != std::string::npos)
            text.replace(at, 15, "\"game_mode\": " + std::to_string(modes[i % 4]));
        gCourseCatalog.Clear();
        AddCourse("courses/sunny/Course.xml", 7001);
        mLobby.ParseOnlineRound(Zek::CStr(text.c_str()));
        // This must hold on every road through the hand-over: a round that is refused midway may
        // not leave a layout chosen for the next one.
        EXPECT_EQ(online_practice_mode.GetInt(), -1);
        // The text is not cleared between rounds of the loop, so it may come from an earlier one.
        // Whichever round wrote it, it has to begin as XML.
        if (!gSetupXml.IsEmpty())
        {
            EXPECT_EQ(gSetupXml[0], '<');
        }
        // Whatever the bag lists held, a count outside this range would send later readers past
        // the end of the bag's array.
        for (int b = 0; b < kClubBagCount; ++b)
            EXPECT_TRUE(gClubBags[b].count >= 0 && gClubBags[b].count <= kClubBagSize);
    }
}

// The round's id names the round every stroke report of it is sent to, and each hole's id the hole a stroke is
// recorded on. A service that writes its ids as strings of digits, as its answers may since they are read by name
// (data.id), or a round text without an id: the game reports every stroke of the round to the round the text named,
// or it refuses the round with a line; never to round 0, to hole 0, or to the round before.
TEST_F(OnlineRoundTest, ARoundIsReportedToTheRoundItsTextNamesOrRefused)
{
    // The round id is passed as a whole member with its comma, so that an empty text leaves it out
    // and the JSON still holds together. The hole id is passed as a bare value, with its quotes if
    // it is to be a string.
    const auto text = [](const char* roundId, const char* holeId)
    {
        return std::string(R"({"round": {)") + roundId + R"("game_mode": 30, "holes": [{"number": 7, "id": )" +
               holeId + R"(}], "course": {"in_game_id": "7001"}},
            "players": [{"uuid": "u1", "game_identifier": "gid-1", "player_name": "Ann"}]})";
    };
    const struct
    {
        const char* what;
        const char* roundId;  // the member as the text spells it, empty for none
        const char* holeId;
        // -1 marks a row whose text names no round; there the check is that the id of the row
        // before it was not kept.
        int round;
        int hole;
    } rows[] = {
        {"numbers", R"("id": 4502, )", "1234", 4502, 1234},
        {"a round id of digits", R"("id": "4503", )", "1234", 4503, 1234},
        {"a hole id of digits", R"("id": 4504, )", R"("1235")", 4504, 1235},
        {"no round id", "", "1234", -1, 1234},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        mLobby.ParseOnlineRound(text(row.roundId, row.holeId).c_str());
        // Refusing is a valid outcome for any row. The ids are compared only if the game went on
        // to play the round, and then they must be the ones the text gave.
        const bool refused = !gOnlineRound.refusal.IsEmpty();
        if (refused)
            continue;
        // The row without a round id has to come right after the one with 4504: that is the number
        // which would show up if the old id stayed in place.
        if (row.round >= 0)
            EXPECT_EQ(gOnlineGolfLink.mRoundId, row.round);
        else
            EXPECT_NE(gOnlineGolfLink.mRoundId, 4504) << "the round before's id";
        ASSERT_EQ(gOnlineRound.holeIds.Count(), 1);
        EXPECT_EQ(gOnlineRound.holeIds[0], row.hole);
    }
}

// A resumed round's strokes name their hole and their stroke by ids, read as the round's own ids are (a number or a
// string of its digits) and whatever the order of the text's members: a service that writes its ids as strings, or
// its pending strokes before its latest ones, resumes the same round as one that does neither.
TEST_F(OnlineRoundTest, AResumedRoundsStrokesNameTheirHoleAndStrokeWhateverTheSpelling)
{
    const char* const round = R"("round": {"id": "9", "game_mode": 20, "course": {"in_game_id": "7001"},
        "holes": [{"number": 1, "id": "101"}, {"number": 2, "id": "102"}]},
      "players": [{"uuid": "a", "game_identifier": "ga", "player_name": "Ann"}])";
    const char* const latest = R"("latest_stroke": {"a": {"hole_id": HOLE, "id": 76,
        "stroke_result": {"hole_completed": 0, "coordinates": "1,2,3", "num_strokes": 2}}})";
    // Its id, 77, differs from the latest stroke's 76, so the set-up shows which of the two was
    // taken.
    const char* const pending = R"("pending_stroke": [{"id": 77, "stroke_data": {"ball_speed": 50, "club": 3}}])";
    // Puts the hole id into the latest stroke as spelled and joins the two stroke members in the
    // order asked for. The search for HOLE does not hit "hole_id" or "hole_completed", which are
    // in lower case.
    const auto text = [&](const char* hole, bool pendingFirst)
    {
        std::string l = latest;
        l.replace(l.find("HOLE"), 4, hole);
        return std::string("{") + round + ", " + (pendingFirst ? std::string(pending) + ", " + l : l + ", " + pending) +
               "}";
    };
    const struct
    {
        const char* what;
        const char* hole;
        bool pendingFirst;
    } rows[] = {
        {"ids as numbers, latest first", "102", false},
        {"the hole id as digits", R"("102")", false},
        {"the pending stroke before the latest", "102", true},
        {"both", R"("102")", true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Without a fresh record, the stroke or the refusal of one row could pass for the result
        // of the next.
        gOnlineRound = OnlineRound();
        mLobby.ParseOnlineRound(text(row.hole, row.pendingFirst).c_str());
        // Refusing is no way out here: these spellings are all readable, so the round must be
        // resumed.
        ASSERT_TRUE(gOnlineRound.refusal.IsEmpty()) << gOnlineRound.refusal.GetBuffer();
        // Ann goes on at hole 2, where her ball lies, and her pending stroke is finalized by its own id.
        EXPECT_NE(SetupText().find(R"(<resume inhole="false" pos="1,2,3" hole="102" shots="2"/>)"), std::string::npos)
            << SetupText();
        // The id has to be 77 even where the pending stroke is read first. If the latest stroke,
        // read after it, overwrote the id, 76 would stand here.
        EXPECT_NE(SetupText().find(R"(<pending id="77")"), std::string::npos) << SetupText();
    }
}

// Every hole of a round is reported by its own id: a hole the text gives no id is refused as one whose id cannot be
// read, never reported under the next hole's id (or under another round's hole 1).
TEST_F(OnlineRoundTest, AHoleWithoutAnIdIsRefusedNotGivenAnothersId)
{
    // The hole without an id comes first, with one that has an id behind it. If the ids were
    // simply collected in a list, 102 would move up to hole 1, and its strokes would be reported
    // under hole 2.
    mLobby.ParseOnlineRound(R"({"round": {"id": 9, "game_mode": 20, "course": {"in_game_id": "7001"},
        "holes": [{"number": 1}, {"number": 2, "id": 102}]},
      "players": [{"uuid": "a", "game_identifier": "ga", "player_name": "Ann"}]})");
    const bool refused = !gOnlineRound.refusal.IsEmpty();
    // The first check names the worst outcome, an id that slid to the wrong hole; the second asks
    // for the refusal itself.
    EXPECT_TRUE(refused || SetupText().find(R"(hid1="102")") == std::string::npos) << SetupText();
    EXPECT_TRUE(refused) << SetupText();
}

// A pending stroke whose id is none the game can read is not replayed under no id (its finalize could not be sent,
// and the service would keep it pending for good): the round says so with a line.
TEST_F(OnlineRoundTest, APendingStrokeWithoutAReadableIdIsTold)
{
    // Four ways of being unreadable: a negative number, a fraction, a text that is not all digits,
    // and null. The rest of the round is in order, so a refusal or a log line can be put down to
    // the id.
    for (const char* id : {"-5", "1.5", R"("x77")", "null"})
    {
        SCOPED_TRACE(id);
        // Each id needs a line of its own: the check below looks for a word that the id before it
        // may have logged as well.
        mLog.Start();
        gOnlineRound = OnlineRound();
        mLobby.ParseOnlineRound((std::string(R"({"round": {"id": 9, "game_mode": 20, "course": {"in_game_id": "7001"},
            "holes": [{"number": 1, "id": 101}]},
          "players": [{"uuid": "a", "game_identifier": "ga", "player_name": "Ann"}],
          "pending_stroke": [{"id": )") +
                                 id + R"(, "stroke_data": {"ball_speed": 50}}]})")
                                    .c_str());
        // Either answer will do, a refusal of the round or a line that names the member. What may
        // not happen is that the stroke is dropped or replayed without a word.
        EXPECT_TRUE(!gOnlineRound.refusal.IsEmpty() || mLog.Has("pending_stroke")) << mLog.Text();
    }
}
