#include "game/golf/play/SavedGame.h"

#include "game/golf/play/PlayerRoster.h"

#include "engine/core/File.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

SavedGame TwoPlayers()
{
    SavedGame game;
    game.course = "zel_demo";
    game.type = SAVEDGAME_STROKE;
    game.hole = 3;
    game.par = 4;
    game.gimme = 3.0f;
    game.pinSeed = 17;
    for (int h = 0; h < kSavedGameHoles; ++h)
        game.played[h] = h != 5;
    SavedGamePlayer& a = game.players.Add();
    a.name = "Ann";
    a.tee = 2;
    a.next = true;
    a.shots = 5;
    a.inHole = true;
    a.pos = Zek::Vector3(300.5f, 12.25f, 180.125f);
    a.leftHanded = true;
    a.clubDist = 2;
    a.holeScores[0] = 1;
    a.holeScores[1] = -1;
    a.strokes[0] = 5;
    a.strokes[1] = 3;
    SavedGamePlayer& b = game.players.Add();
    b.name = "Bo \"B\" <x>";
    b.tee = 0;
    b.strokes[0] = 0;  // a value no round can have: read back as 10
    b.strokes[1] = 15;
    return game;
}

TEST(SavedGameTest, EachSaveReplacesTheText)
{
    // The round keeps the text between saves: a second save is the whole text, once.
    Zek::CStrL text;
    SavedGame_ToText(TwoPlayers(), text);
    const std::string once = text.GetBuffer();
    SavedGame_ToText(TwoPlayers(), text);
    EXPECT_EQ(std::string(text.GetBuffer()), once);
    EXPECT_EQ(once.find("<gamestate>", 1), std::string::npos);
}

TEST(SavedGameTest, RoundTripKeepsWhatResumeReads)
{
    Zek::CStrL text;
    SavedGame_ToText(TwoPlayers(), text);
    const std::string xml = text.GetBuffer();
    // Attribute order and forms as the file fixes them.
    EXPECT_NE(xml.find("<info course=\"zel_demo\" type=\"stroke\" hole=\"3\" par=\"4\" gimmie=\"0x"),
              std::string::npos);
    EXPECT_NE(xml.find("h5=\"1\" h6=\"0\""), std::string::npos);
    EXPECT_NE(xml.find("name=\"Ann\" tee=\"white\" next=\"true\" score=\"1\" shots=\"5\" inhole=\"true\" "
                       "pos=\"300.500 12.250 180.125\" mulligans=\"0\" hand=\"left\" clubdist=\"2\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<scorecard h0=\"1\" s0=\"5\" h1=\"-1\" s1=\"3\""), std::string::npos) << xml;

    SavedGame back;
    ASSERT_TRUE(SavedGame_Parse(text.GetBuffer(), back));
    EXPECT_STREQ(back.course.GetBuffer(), "zel_demo");
    EXPECT_EQ(back.hole, 3);
    EXPECT_FLOAT_EQ(back.gimme, 3.0f);
    EXPECT_EQ(back.pinSeed, 17);
    EXPECT_FALSE(back.played[5]);
    ASSERT_EQ(back.players.Count(), 2);
    EXPECT_EQ(back.players[0].tee, 2);
    EXPECT_TRUE(back.players[0].leftHanded);
    EXPECT_TRUE(back.players[0].inHole);
    EXPECT_FLOAT_EQ(back.players[0].pos.z, 180.125f);
    EXPECT_EQ(back.players[0].strokes[1], 3);
    EXPECT_STREQ(back.players[1].name.GetBuffer(), "Bo \"B\" <x>");
    EXPECT_EQ(back.players[1].strokes[0], 10);
    EXPECT_EQ(back.players[1].strokes[1], 10);
    EXPECT_EQ(back.players[1].strokes[2], 0);  // the current hole has no card value yet
}

TEST(SavedGameTest, DefaultsForMissingParts)
{
    struct Case
    {
        const char* text;
        int hole;
        int type;
        int tee;
    };
    const Case cases[] = {
        {"<gamestate/>", 1, SAVEDGAME_STROKE, 1},
        {"<gamestate><info hole=\"-1\" type=\"match\"/><players><p/></players></gamestate>", 1, SAVEDGAME_MATCH, 1},
        {"<gamestate><info hole=\"7\" type=\"scramble\"/><players><p tee=\"black\"/></players></gamestate>", 7,
         SAVEDGAME_SCRAMBLE, 3},
        {"<gamestate><info hole=\"99\" type=\"??\"/><players><p tee=\"Red\"/></players></gamestate>", 1,
         SAVEDGAME_STROKE, 1},
    };
    for (const Case& c : cases)
    {
        SavedGame game;
        ASSERT_TRUE(SavedGame_Parse(c.text, game)) << c.text;
        EXPECT_EQ(game.hole, c.hole) << c.text;
        EXPECT_EQ(game.type, c.type) << c.text;
        EXPECT_FLOAT_EQ(game.gimme, 3.0f);
        if (game.players.Count() > 0)
        {
            EXPECT_EQ(game.players[0].tee, c.tee) << c.text;
            for (int k = 0; k < game.hole - 1; ++k)
                EXPECT_EQ(game.players[0].strokes[k], 10);
        }
    }
}

TEST(SavedGameTest, ScrambleHitterOnResume)
{
    struct Case
    {
        std::vector<int> strokes;
        int hitter;
    };
    const Case cases[] = {{{4, 3, 3}, 1}, {{3, 3, 3}, 0}, {{2, 3, 4}, 2}, {{5}, 0}, {{3, 4, 3}, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(SavedGame_ScrambleHitter(c.strokes.data(), static_cast<int>(c.strokes.size())), c.hitter);
}

TEST(SavedGameTest, StrokePlayScoreAddsTheHoledPlayersCurrentHole)
{
    SavedGame game = TwoPlayers();
    EXPECT_EQ(SavedGame_PlayerScore(game, game.players[0]), 0 + (5 - 4));
    game.type = SAVEDGAME_MATCH;
    EXPECT_EQ(SavedGame_PlayerScore(game, game.players[0]), 0);
}

TEST(SavedGameTest, MutatedTextsNeverCrash)
{
    LogCapture log;
    log.Start();
    Zek::CStrL text;
    SavedGame_ToText(TwoPlayers(), text);
    const std::string base = text.GetBuffer();
    zeltest::Mutator mutator(31, {"<", ">", "\"", "hole=\"", "-1", "99999999999", "<p>", "</players>", "s0=\"",
                                  "shots=\"2147483647\"", "shots=\"-2147483648\"", "nan", "inf", "1e39", "par=\""});
    for (int i = 0; i < zeltest::FuzzCount(400); ++i)
    {
        const std::string mutated = mutator.Mutate(base);
        SavedGame game;
        if (SavedGame_Parse(mutated.c_str(), game))
        {
            EXPECT_GE(game.hole, 1);
            EXPECT_LE(game.hole, 19);
            EXPECT_LE(game.players.Count(), 64);
            for (const SavedGamePlayer& p : game.players)
            {
                EXPECT_TRUE(p.shots >= 0 && p.shots <= 99 && p.mulligans >= 0 && p.mulligans <= 99);
                EXPECT_TRUE(!p.placed || std::isfinite(p.pos.x + p.pos.y + p.pos.z));
                SavedGame_PlayerScore(game, p);
            }
        }
    }
}

// Numbers of a saved game that no round can have are kept to what one can, each with a line naming the
// element; a stroke count no hole has reads as the hole not begun; positions off every course are not read; and
// the scores written back stay in range.
TEST(SavedGameTest, NumbersNoRoundHasAreBoundedWhenRead)
{
    struct Case
    {
        const char* info;
        const char* player;
        int hole, par, shots, mulligans;
        bool placed;
        const char* line;
    } cases[] = {
        {"hole=\"3\" par=\"4\"", "shots=\"2147483647\"", 3, 4, 0, 0, false,
         "<p shots=\"2147483647\"> is no count within 0..99: player 1's hole is read as not begun"},
        {"hole=\"3\" par=\"4\"", "shots=\"-2147483648\"", 3, 4, 0, 0, false,
         "<p shots=\"-2147483648\"> is no count within 0..99: player 1's hole is read as not begun"},
        {"hole=\"3\" par=\"4\"", "mulligans=\"99999999999\"", 3, 4, 0, kSavedGameMaxMulligans, true,
         "<p mulligans=\"99999999999\"> is outside 0..1000000; 1000000 is used"},
        {"hole=\"3\" par=\"-2147483648\"", "shots=\"5\"", 3, 0, 5, 0, true,
         "<info par=\"-2147483648\"> is outside 0..99; 0 is used"},
        {"hole=\"2147483647\"", "", 1, 0, 0, 0, true, "Saved game names hole 2147483647: starting at hole 1"},
        {"hole=\"19\"", "", 19, 0, 0, 0, true, nullptr},
        {"hole=\"3\"", "pos=\"nan 0 0\"", 3, 0, 0, 0, false, "<p pos=\"nan 0 0\"> is not a position"},
        {"hole=\"3\"", "pos=\"0 inf 0\"", 3, 0, 0, 0, false, "<p pos=\"0 inf 0\"> is not a position"},
        {"hole=\"3\"", "pos=\"1e39 0 0\"", 3, 0, 0, 0, false, "<p pos=\"1e39 0 0\"> is not a position"},
        {"hole=\"3\"", "pos=\"2e6 0 0\"", 3, 0, 0, 0, false, "<p pos=\"2e6 0 0\"> is beyond any course"},
        {"hole=\"3\" gimmie=\"nan\"", "", 3, 0, 0, 0, true, "<info gimmie=\"nan\"> is not a number; 3 is used"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        log.Start();
        const std::string text = std::string("<gamestate><info type=\"stroke\" ") + c.info +
                                 "/><players><p name=\"A\" inhole=\"true\" " +
                                 (std::string(c.player).find("pos=") == std::string::npos ? "pos=\"1 2 3\" " : "") +
                                 c.player + "/></players></gamestate>";
        SavedGame game;
        ASSERT_TRUE(SavedGame_Parse(text.c_str(), game)) << text;
        ASSERT_EQ(game.players.Count(), 1);
        EXPECT_EQ(game.hole, c.hole) << text;
        EXPECT_EQ(game.par, c.par) << text;
        EXPECT_EQ(game.players[0].shots, c.shots) << text;
        EXPECT_EQ(game.players[0].mulligans, c.mulligans) << text;
        EXPECT_EQ(game.players[0].placed, c.placed) << text;
        if (c.placed)
        {
            EXPECT_EQ(game.players[0].pos, Zek::Vector3(1, 2, 3)) << text;
        }
        EXPECT_TRUE(std::isfinite(game.gimme)) << text;
        if (c.line)
        {
            EXPECT_TRUE(log.Has(c.line)) << text << "\n" << log.Text();
        }
        // The score written back from what was read, and from the ends of an int, stays in range.
        EXPECT_LE(std::abs(SavedGame_PlayerScore(game, game.players[0])), kSavedGameMaxScore);
    }
    SavedGame extreme;
    extreme.hole = 19;
    extreme.par = -2147483647 - 1;
    for (int k = 0; k < kSavedGameHoles; ++k)
        extreme.played[k] = true;
    SavedGamePlayer& p = extreme.players.Add();
    p.inHole = true;
    p.shots = 2147483647;
    for (int k = 0; k < kSavedGameHoles; ++k)
        p.holeScores[k] = 2147483647;
    EXPECT_EQ(SavedGame_PlayerScore(extreme, p), kSavedGameMaxScore);
    for (int k = 0; k < kSavedGameHoles; ++k)
        p.holeScores[k] = -2147483647 - 1;
    p.inHole = false;
    EXPECT_EQ(SavedGame_PlayerScore(extreme, p), -kSavedGameMaxScore);
}

TEST(SavedGameTest, PlayersPastTheLimitAreLeftOutWithOneLine)
{
    for (const int count : {64, 65, 5000})
    {
        LogCapture log;
        log.Start();
        std::string text = "<gamestate><info hole=\"2\"/><players>";
        for (int i = 0; i < count; ++i)
            text += "<p name=\"P" + std::to_string(i) + "\" shots=\"1\"/>";
        text += "</players></gamestate>";
        SavedGame game;
        ASSERT_TRUE(SavedGame_Parse(text.c_str(), game));
        EXPECT_EQ(game.players.Count(), count < 64 ? count : 64) << count;
        const std::string line = "Saved game names " + std::to_string(count) + " players: the first 64 are read, " +
                                 std::to_string(count - 64) + " are left out";
        EXPECT_EQ(log.Has(line), count > 64) << log.Text();
        const std::string all = log.Text();
        EXPECT_EQ(all.find("players:"), all.rfind("players:")) << "one line";
    }
}

// What a resume checks of a saved text agrees with what the round is then set up from (the same course, hole
// and players, found the same way), and reading it says nothing in the log.
TEST(SavedGameTest, TheSummaryAgreesWithTheParse)
{
    const std::string players70 = []
    {
        std::string p = "<players>";
        for (int i = 0; i < 70; ++i)
            p += "<p name=\"P" + std::to_string(i) + "\"/>";
        return p + "</players>";
    }();
    const struct
    {
        std::string text;
        const char* course;
        int hole;
        int players;  // named in the text (the parse keeps at most kMaxGamePlayers)
    } cases[] = {
        {"<g><info course=\"courses/a/Course.xml\" hole=\"4\"/><players><p/><p/></players></g>", "courses/a/Course.xml",
         4, 2},
        {"<g><INFO course=\"x\" hole=\"19\"/><info course=\"y\"/><PLAYERS/><players><p/></players></g>", "x", 19, 0},
        {"<g><info hole=\"0\"/><players>text<!-- c --><p/></players></g>", "coursename", 1, 1},
        {"<g><info hole=\"-1\"/></g>", "coursename", 1, 0},
        {"<g><info course=\"../../etc/passwd\" hole=\"99\"/>" + players70 + "</g>", "../../etc/passwd", 1, 70},
        {"<g/>", "coursename", 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        LogCapture log;
        log.Start();
        SavedGameSummary summary;
        ASSERT_TRUE(SavedGame_Summarize(c.text.c_str(), summary));
        EXPECT_TRUE(log.Text().empty()) << log.Text();
        EXPECT_STREQ(summary.course.GetBuffer(), c.course);
        EXPECT_EQ(summary.hole, c.hole);
        EXPECT_EQ(summary.players, c.players);
        SavedGame game;
        ASSERT_TRUE(SavedGame_Parse(c.text.c_str(), game));
        EXPECT_STREQ(game.course.GetBuffer(), summary.course.GetBuffer());
        EXPECT_EQ(game.hole, summary.hole);
        EXPECT_EQ(game.players.Count() > 0, summary.players > 0);
    }
    SavedGameSummary summary;
    EXPECT_FALSE(SavedGame_Summarize("<g><info", summary));
    EXPECT_FALSE(SavedGame_Summarize(nullptr, summary));
}

// A saved round whose hole every player had finished goes on at the next hole it plays, and is over when it plays
// none after it (the menu does not offer it then).
TEST(SavedGameTest, ARoundWhoseLastHoleEveryoneFinishedIsOver)
{
    const struct
    {
        const char* holes;
        const char* second;  // the second player's "inhole"
        bool over;
    } cases[] = {
        {"h1=\"1\" h2=\"1\"", "true", true},
        {"h1=\"1\" h2=\"1\" h5=\"1\"", "true", false},
        {"h1=\"1\" h2=\"1\"", "false", false},
        {"h2=\"1\" h18=\"1\"", "true", false},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("<gamestate><info hole=\"2\"/><holes ") + c.holes +
                                 "/><players><p name=\"A\" inhole=\"true\"/><p name=\"B\" inhole=\"" + c.second +
                                 "\"/></players></gamestate>";
        SCOPED_TRACE(text);
        SavedGameSummary summary;
        ASSERT_TRUE(SavedGame_Summarize(text.c_str(), summary));
        EXPECT_EQ(summary.hole, 2);
        EXPECT_EQ(summary.over, c.over);
    }
}

TEST(SavedGameTest, SecondRoundOfTheDayKeepsTheFirstFile)
{
    ScratchDir dir("zel_stats_");
    const std::string folder = dir.File("Stats");
    Zek::TArray<RoundStatsShot> shots;
    RoundStatsShot& shot = shots.Add();
    shot.hole = 1;
    shot.shotNumber = 0;
    shot.surface = "Tee";
    shot.distance = 350.5f;
    shot.inHole = false;

    Zek::CStrL first, second;
    ASSERT_TRUE(RoundStats_Write(folder.c_str(), "13-12-2026", shots, &first));
    shots[0].hole = 2;
    ASSERT_TRUE(RoundStats_Write(folder.c_str(), "13-12-2026", shots, &second));
    EXPECT_EQ(std::string(first.GetBuffer()), folder + "/Stats_13-12-2026.json");
    EXPECT_EQ(std::string(second.GetBuffer()), folder + "/Stats_13-12-2026_2.json");

    cJSON* tree = cJSON_Parse(ReadFile(first.GetBuffer()).c_str());
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(tree, "dtRoundPlayed")->valuestring, "13-12-2026");
    const cJSON* item = cJSON_GetArrayItem(cJSON_GetObjectItem(tree, "Shots"), 0);
    EXPECT_EQ(cJSON_GetObjectItem(item, "HoleNumber")->valueint, 1);
    EXPECT_STREQ(cJSON_GetObjectItem(item, "Surface")->valuestring, "Tee");
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(item, "InHole")));
    const char* const order[] = {"HoleNumber", "ShotNumber", "Club", "Surface", "Distance", "CarryPosX", "CarryPosY",
                                 "CarryPosZ",  "PosX",       "PosY", "PosZ",    "AimDir",   "InHole",    "Reason"};
    int i = 0;
    for (const cJSON* m = item->child; m; m = m->next, ++i)
        EXPECT_STREQ(m->string, order[i]);
    cJSON_Delete(tree);
    EXPECT_FALSE(std::filesystem::exists(std::string(first.GetBuffer()) + ".tmp"));
}

TEST(SavedGameTest, UnwritableTargetIsLoggedAndReported)
{
    LogCapture log;
    log.Start();
    ScratchDir dir("zel_stats_");
    // A folder where the file should be: the rename cannot replace it.
    std::filesystem::create_directories(dir.File("Stats_1-1-2000.json/x"));
    Zek::TArray<RoundStatsShot> shots;
    Zek::CStrL written;
    EXPECT_TRUE(RoundStats_Write(dir.Path().c_str(), "1-1-2000", shots, &written));  // takes the next name
    // A file where the folder should be: nothing can be written inside it.
    WriteWholeFile(dir.File("blocked"), "a file");
    EXPECT_FALSE(RoundStats_Write(dir.File("blocked").c_str(), "x", shots, nullptr));
    EXPECT_TRUE(log.Has("Could not write"));
}

// The round's mulligans per player go with the saved round, in every count the round options offer; a text
// written before the round kept them, or one with a count no option gives, leaves the options' choice (the
// latter with a line).
// What a mulligan after a resume needs goes with the round: each player's shots on the hole, the order the
// players tee off in, the player-order counter, and the hole's newest shot (who struck it and every player as
// the round stood then). A file written before the round kept them reads as it did.
TEST(SavedGameTest, TheHolesNewestShotGoesWithTheRound)
{
    SavedGame game = TwoPlayers();
    game.counter = 2;
    game.teeOrder.Add(1);
    game.teeOrder.Add(0);
    game.players[0].holeShots = 4;
    // Bo's shot is the newest: he had 3 strokes and 2 shots before it; Ann, who had holed out, stood as she stands.
    game.players[1].shots = 4;
    game.players[1].holeShots = 3;
    game.before.turn = 1;
    game.before.counter = 1;
    game.before.players.Add(SavedPlayerBefore());
    game.before.players.Add(SavedPlayerBefore());
    game.before.players[1].lie = Zek::Vector3(250.25f, 11.5f, -40.125f);
    game.before.players[1].strokes = 3;
    game.before.players[1].shots = 2;
    game.before.players[1].side = 1;
    game.before.players[0].lie = game.players[0].pos;
    game.before.players[0].strokes = 5;
    game.before.players[0].shots = 4;
    game.before.players[0].inHole = true;
    Zek::CStrL text;
    SavedGame_ToText(game, text);
    const std::string xml = text.GetBuffer();
    EXPECT_NE(xml.find("counter=\"2\" teeorder=\"1 0\" turnbefore=\"1\" counterbefore=\"1\""), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("liebefore=\"250.250 11.500 -40.125\" strokesbefore=\"3\" struckbefore=\"2\" sidebefore=\"1\" "
                       "holedbefore=\"false\""),
              std::string::npos)
        << xml;

    SavedGame back;
    ASSERT_TRUE(SavedGame_Parse(text.GetBuffer(), back));
    EXPECT_EQ(back.counter, 2);
    ASSERT_EQ(back.teeOrder.Count(), 2);
    EXPECT_EQ(back.teeOrder[0], 1);
    EXPECT_EQ(back.teeOrder[1], 0);
    EXPECT_EQ(back.before.turn, 1);
    EXPECT_EQ(back.before.counter, 1);
    EXPECT_EQ(back.players[0].holeShots, 4);
    ASSERT_TRUE(back.before.IsKept(2));
    EXPECT_TRUE(back.before.players[0].inHole);
    EXPECT_EQ(back.before.players[1].lie, Zek::Vector3(250.25f, 11.5f, -40.125f));
    EXPECT_EQ(back.before.players[1].strokes, 3);
    EXPECT_EQ(back.before.players[1].shots, 2);
    EXPECT_EQ(back.before.players[1].side, 1);

    // Without a shot to go back to, nothing of it is written.
    game.before.Clear();
    game.teeOrder.Clear();
    SavedGame_ToText(game, text);
    EXPECT_EQ(std::string(text.GetBuffer()).find("before"), std::string::npos) << text.GetBuffer();
    EXPECT_EQ(std::string(text.GetBuffer()).find("teeorder"), std::string::npos) << text.GetBuffer();

    // Read from a file that does not keep them, or keeps them unsound (each refusal logged).
    struct Case
    {
        const char* info;
        const char* second;  // the second player's attributes
        int teeOrder;        // players in the order read
        int beforeTurn;
        const char* line;
    };
    const char* const kPlaced = "liebefore=\"4 5 6\" pos=\"4 5 6\"";
    const Case cases[] = {
        {"hole=\"2\"", "", 0, -1, nullptr},
        {"hole=\"2\" teeorder=\"1 0\" turnbefore=\"0\"", kPlaced, 2, 0, nullptr},
        {"hole=\"2\" teeorder=\" 1  0 \"", "", 2, -1, nullptr},
        {"hole=\"2\" turnbefore=\"1\"", "", 0, -1,
         "player 2 keeps no place before the last shot (\"liebefore\"); the shot cannot be taken back"},
        {"hole=\"2\" teeorder=\"1 1\"", "", 0, -1, "<info teeorder=\"1 1\"> is no order of its 2 players"},
        {"hole=\"2\" teeorder=\"0\"", "", 0, -1, "<info teeorder=\"0\"> is no order of its 2 players"},
        {"hole=\"2\" teeorder=\"0 2\"", "", 0, -1, "<info teeorder=\"0 2\"> is no order of its 2 players"},
        {"hole=\"2\" teeorder=\"0 1x\"", "", 0, -1, "<info teeorder=\"0 1x\"> is no order of its 2 players"},
        {"hole=\"2\" turnbefore=\"2\"", kPlaced, 0, -1, "<info turnbefore=\"2\"> names no player of the 2"},
        {"hole=\"2\" turnbefore=\"-1\"", kPlaced, 0, -1, "<info turnbefore=\"-1\"> names no player of the 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.info);
        LogCapture log;
        log.Start();
        const std::string saved =
            std::string("<gamestate><info ") + c.info +
            "/><players><p name=\"A\" shots=\"2\" liebefore=\"1 2 3\" strokesbefore=\"1\" struckbefore=\"1\"/>"
            "<p name=\"B\" " +
            c.second + "/></players></gamestate>";
        SavedGame read;
        ASSERT_TRUE(SavedGame_Parse(saved.c_str(), read));
        EXPECT_EQ(read.teeOrder.Count(), c.teeOrder);
        EXPECT_EQ(read.before.IsKept(2) ? read.before.turn : -1, c.beforeTurn);
        // A file that does not keep the shots struck gives the strokes.
        EXPECT_EQ(read.players[0].holeShots, 2);
        if (c.line)
        {
            EXPECT_TRUE(log.Has(c.line)) << log.Text();
        }
        else
        {
            EXPECT_TRUE(log.Text().empty()) << log.Text();
        }
    }
}

// A lie, or the lie before the hole's newest shot, as a hand edit leaves it: read when it is three finite numbers
// in any spelling a number has (blanks or commas between them), refused otherwise with one line naming the
// attribute and what the round does without it: a ball without its lie goes on its player's tee (never to the
// course's origin), and the newest shot without every lie before it, or without the lie of a player who did not
// strike it, cannot be taken back. A count of strokes or shots no hole has reads as the player's hole not begun,
// which leaves no shot to take back.
TEST(SavedGameTest, AHandEditedLieOrCountIsReadOrRefusedWithOneLine)
{
    const char* const kTee = "the ball is put on the player's tee of the hole";
    const char* const kNoTakingBack = "the last shot cannot be taken back";
    struct Row
    {
        const char* attribute;  // of the second player
        const char* text;
        bool read;
        const char* line;  // the one line's end, when refused
    };
    const Row rows[] = {
        {"pos", "by the bunker", false, kTee},
        {"pos", "nan nan nan", false, kTee},
        {"pos", "inf 10 300", false, kTee},
        {"pos", "1e39 10 300", false, kTee},
        {"pos", "250 10", false, kTee},
        {"pos", "250 10 300 4", false, kTee},
        {"pos", "", false, kTee},
        {"pos", "0x1p8 10 300", false, kTee},
        {"pos", "250 10 300\n- Warning -\t: forged", false, kTee},
        {"pos", "2e6 10 300", false, kTee},
        {"pos", " 250,10\t300 ", true, nullptr},
        {"pos", "+2.5e2 1e1 .3e3", true, nullptr},
        {"liebefore", "left of the tree", false, kNoTakingBack},
        {"liebefore", "nan nan nan", false, kNoTakingBack},
        {"liebefore", "-inf 10 300", false, kNoTakingBack},
        {"liebefore", "250 10", false, kNoTakingBack},
        {"liebefore", "250,10,300", true, nullptr},
        {"strokesbefore", "-1", false, kNoTakingBack},
        {"struckbefore", "two", false, kNoTakingBack},
        {"sidebefore", "100", false, kNoTakingBack},
        {"shots", "-4", false,
         "player 2's hole is read as not begun, his ball on his tee, and its last shot cannot be "
         "taken back"},
        {"shots", "100", false, "player 2's hole is read as not begun"},
        {"shots", "3.5", false, "player 2's hole is read as not begun"},
        {"struck", "-1", false, "player 2's hole is read as not begun"},
        {"shots", " 1 ", true, nullptr},
    };
    const std::string kept =
        "liebefore=\"250 10 300\" strokesbefore=\"1\" struckbefore=\"1\" sidebefore=\"0\" holedbefore=\"true\"";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.attribute) + "=\"" + row.text + "\"");
        // The second player, holed out with one shot, with his lie and the state before the first player's shot.
        std::string second = std::string("shots=\"1\" struck=\"1\" inhole=\"true\" pos=\"250 10 300\" ") + kept;
        const std::string edited = std::string(row.attribute) + "=\"" + row.text + "\"";
        const size_t at = second.find(std::string(row.attribute) + "=\"");
        second.replace(at, second.find('"', at + std::strlen(row.attribute) + 2) + 1 - at, edited);
        const std::string text =
            "<gamestate><info hole=\"2\" turnbefore=\"0\" counterbefore=\"0\"/><holes h2=\"1\"/>"
            "<players><p name=\"A\" shots=\"1\" pos=\"1 2 3\" liebefore=\"4 5 6\"/><p name=\"B\" " +
            second + "/></players></gamestate>";
        LogCapture log;
        log.Start();
        SavedGame game;
        ASSERT_TRUE(SavedGame_Parse(text.c_str(), game)) << text;
        ASSERT_EQ(game.players.Count(), 2);
        const SavedGamePlayer& b = game.players[1];
        const std::string all = log.Text();
        const bool count = std::string(row.attribute) == "shots" || std::string(row.attribute) == "struck";
        if (row.read)
        {
            EXPECT_TRUE(all.empty()) << all;
            EXPECT_TRUE(game.before.IsKept(2));
            EXPECT_TRUE(b.placed);
            EXPECT_EQ(b.pos, Zek::Vector3(250.0f, 10.0f, 300.0f));
            continue;
        }
        // One line, naming the attribute as the file spells it, whatever the text holds.
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << all;
        EXPECT_NE(all.find("<p " + std::string(row.attribute) + "=\""), std::string::npos) << all;
        EXPECT_NE(all.find(row.line), std::string::npos) << all;
        const bool lie = std::string(row.attribute) == "pos";
        // Refused, it is not read as anything: no lie at the origin, no shot to take back to one. Nor is the first
        // player's shot taken back without the second player's lie: it would move his ball off his tee.
        EXPECT_EQ(b.placed, !lie && !count);
        EXPECT_FALSE(game.before.IsKept(2));
        if (count)
        {
            EXPECT_EQ(b.shots, 0);
            EXPECT_EQ(b.holeShots, 0);
            EXPECT_FALSE(b.inHole);
        }
        EXPECT_TRUE(game.players[0].placed);
    }
}

// Where the hole's newest shot was struck from goes with the round through one structure: taken from the
// snapshot, written, read back and restored as the snapshot the mulligan finds; a player of the snapshot who left
// the round since, or one missing from it, leaves nothing kept.
TEST(SavedGameTest, TheShotBeforeTravelsWhole)
{
    ShotSnapshot snapshot;
    snapshot.hole = 4;
    snapshot.counter = 2;
    snapshot.currentIndex = 1;
    for (int i = 0; i < 3; ++i)
    {
        ShotSnapshotEntry& e = snapshot.entries[snapshot.entries.Add(ShotSnapshotEntry())];
        e.position = Zek::Vector3(100.0f + i, 10.0f, 200.5f);
        e.strokes = 3 + i;
        e.shots = 2 + i;
        e.sideShare = i;
        e.inHole = i == 2;
    }
    // The first entry's player has left the round: the saved players are the other two.
    Zek::TArray<int> entryPlayer;
    entryPlayer.Add(-1);
    entryPlayer.Add(0);
    entryPlayer.Add(1);
    SavedGame game;
    game.hole = 4;
    // The hole as saved after the shot: its striker has one stroke and one shot more, the other stands as he stood.
    SavedGamePlayer& striker = game.players.Add();
    striker.shots = 5;
    striker.holeShots = 4;
    SavedGamePlayer& other = game.players.Add();
    other.shots = 5;
    other.holeShots = 4;
    other.inHole = true;
    other.pos = snapshot.entries[2].position;
    ASSERT_TRUE(game.before.Take(snapshot, entryPlayer, 2));
    Zek::CStrL text;
    SavedGame_ToText(game, text);
    SavedGame back;
    ASSERT_TRUE(SavedGame_Parse(text.GetBuffer(), back));
    ASSERT_TRUE(back.before.IsKept(2)) << text.GetBuffer();
    ShotSnapshot restored;
    back.before.Restore(restored, 4, 44);
    EXPECT_TRUE(restored.fromSavedRound);
    EXPECT_EQ(restored.hole, 4);
    EXPECT_EQ(restored.onlineHoleId, 44);
    EXPECT_EQ(restored.counter, 2);
    EXPECT_EQ(restored.currentIndex, 0);
    ASSERT_EQ(restored.entries.Count(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const ShotSnapshotEntry& was = snapshot.entries[i + 1];
        const ShotSnapshotEntry& is = restored.entries[i];
        EXPECT_EQ(is.player, i);
        EXPECT_EQ(is.position, was.position);
        EXPECT_EQ(is.strokes, was.strokes);
        EXPECT_EQ(is.shots, was.shots);
        EXPECT_EQ(is.sideShare, was.sideShare);
        EXPECT_EQ(is.inHole, was.inHole);
    }

    // The striker not saved, or a saved player not in the snapshot: nothing kept, nothing written.
    entryPlayer[1] = -1;
    EXPECT_FALSE(game.before.Take(snapshot, entryPlayer, 2));
    entryPlayer[1] = 0;
    EXPECT_FALSE(game.before.Take(snapshot, entryPlayer, 3));
    SavedGame_ToText(game, text);
    EXPECT_EQ(std::string(text.GetBuffer()).find("before"), std::string::npos) << text.GetBuffer();
}

// The card of a hole the round leaves out is written as not played (0 strokes, 0 against par), whatever the
// player's row holds for it (a resumed round reads such a hole's missing strokes as 10), and counts nothing.
TEST(SavedGameTest, AHoleNotPlayedIsWrittenAsNotPlayed)
{
    SavedGame game = TwoPlayers();
    game.hole = 8;
    for (int k = 0; k < kSavedGameHoles; ++k)
    {
        game.players[0].strokes[k] = 10;
        game.players[0].holeScores[k] = 6;
    }
    game.players[0].inHole = false;
    Zek::CStrL text;
    SavedGame_ToText(game, text);
    const std::string xml = text.GetBuffer();
    EXPECT_NE(xml.find("h4=\"6\" s4=\"10\" h5=\"0\" s5=\"0\" h6=\"6\" s6=\"10\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("score=\"36\""), std::string::npos) << "six holes played: " << xml;
    SavedGame back;
    ASSERT_TRUE(SavedGame_Parse(text.GetBuffer(), back));
    EXPECT_EQ(back.players[0].holeScores[4], 6);
    EXPECT_EQ(back.players[0].holeScores[5], 0);
}

TEST(SavedGameTest, TheMulliganAllowanceGoesWithTheRound)
{
    const int limits[] = {0, 1, 3, 10, -1};
    for (int choice = 0; choice < 5; ++choice)
    {
        SCOPED_TRACE(choice);
        EXPECT_EQ(SavedGame_MulliganLimit(choice), limits[choice]);
        EXPECT_EQ(SavedGame_MulliganChoice(limits[choice]), choice);
        SavedGame game = TwoPlayers();
        game.hasMulliganLimit = true;
        game.mulliganLimit = limits[choice];
        Zek::CStrL text;
        SavedGame_ToText(game, text);
        SavedGame read;
        ASSERT_TRUE(SavedGame_Parse(text.GetBuffer(), read));
        EXPECT_TRUE(read.hasMulliganLimit);
        EXPECT_EQ(read.mulliganLimit, limits[choice]);
    }
    struct Case
    {
        const char* info;
        bool kept;
        bool logged;
    };
    const Case cases[] = {
        {"<info hole=\"2\"/>", false, false},
        {"<info hole=\"2\" mulliganlimit=\"2\"/>", false, true},
        {"<info hole=\"2\" mulliganlimit=\"x\"/>", false, true},
        {"<info hole=\"2\" mulliganlimit=\"10\"/>", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.info);
        LogCapture log;
        log.Start();
        SavedGame read;
        ASSERT_TRUE(SavedGame_Parse((std::string("<gamestate>") + c.info + "</gamestate>").c_str(), read));
        EXPECT_EQ(read.hasMulliganLimit, c.kept);
        EXPECT_EQ(log.Has("mulliganlimit"), c.logged) << log.Text();
        log.Stop();
    }
}

}  // namespace

// The menu's summary reads a saved round as the resume will: a player whose stroke count is none a hole has is read
// as not having begun the hole (SavedGame_Parse), so he has not finished it, and a round whose last hole he has
// still to play is not over. Told "over" by the menu, the round could never be resumed, though the game would go on.
TEST(SavedGameTest, TheSummaryCountsAPlayerWhoseCountIsRefusedAsNotFinished)
{
    for (const char* shots : {"-4", "100", "3.5", "lots"})
    {
        const std::string text = std::string("<gamestate><info hole=\"2\"/><holes h1=\"1\" h2=\"1\"/><players>"
                                             "<p name=\"A\" inhole=\"true\" shots=\"") +
                                 shots + "\"/></players></gamestate>";
        SCOPED_TRACE(text);
        LogCapture log;
        log.Start();
        SavedGame game;
        ASSERT_TRUE(SavedGame_Parse(text.c_str(), game));
        ASSERT_EQ(game.players.Count(), 1);
        ASSERT_FALSE(game.players[0].inHole);
        SavedGameSummary summary;
        ASSERT_TRUE(SavedGame_Summarize(text.c_str(), summary));
        EXPECT_FALSE(summary.over);
    }
}

// A number of the saved round that a hand edit left as words, or as a number with words after it, is no number:
// it is refused with one line naming it, never read silently as the 0 (or the part) a C reader makes of it. Read
// so, "gimmie" 0 holes every ball that reaches the green with one more stroke, "masterdrag" 0 flies the ball without
// air, and a player's "mulligans" 0 gives back the mulligans he had used.
namespace
{
// Parses the saved text as the round reads it, the lines it tells caught in log (started afresh).
bool ParseTelling(const std::string& text, SavedGame& game, LogCapture& log)
{
    log.Start();
    return SavedGame_Parse(text.c_str(), game);
}
}  // namespace

TEST(SavedGameTest, ANumberGivenAsWordsIsToldNotReadAsZero)
{
    const struct
    {
        const char* element;  // "info" or "p"
        const char* attribute;
        const char* text;
    } rows[] = {
        {"info", "gimmie", "three feet"}, {"info", "masterdrag", "thin"}, {"info", "par", "four"},
        {"info", "counter", "two"},       {"p", "mulligans", "lots"},     {"p", "mulligans", "2 of 3"},
    };
    for (const auto& row : rows)
    {
        const std::string edit = std::string(row.attribute) + "=\"" + row.text + "\"";
        const std::string info =
            std::string("<info type=\"stroke\" hole=\"3\" ") + (std::string(row.element) == "info" ? edit : "") + "/>";
        const std::string player = std::string("<p name=\"A\" shots=\"1\" pos=\"1 2 3\" ") +
                                   (std::string(row.element) == "p" ? edit : "") + "/>";
        const std::string text = "<gamestate>" + info + "<players>" + player + "</players></gamestate>";
        SCOPED_TRACE(text);
        LogCapture log;
        SavedGame game;
        ASSERT_TRUE(ParseTelling(text, game, log));
        EXPECT_NE(log.Text().find(std::string("<") + row.element + " " + edit + ">"), std::string::npos) << log.Text();
    }
}

// Every value of the saved round is read whole or not at all: each form the game writes (a float's exact form
// with or without the decimal shown after it, blanks around a number, a sign) reads as that value, and anything
// else (a word, a number with words after it, a form of the C readers the game never writes) is told in one line
// naming it, and the attribute's default is used. The rows are the numbers and bools of each part of the file.
TEST(SavedGameTest, EveryValueOfTheFileIsReadWholeOrToldAndItsDefaultUsed)
{
    using Get = double (*)(const SavedGame&);
    const Get gimme = [](const SavedGame& g) { return double(g.gimme); };
    const Get drag = [](const SavedGame& g) { return double(g.masterDrag); };
    const Get par = [](const SavedGame& g) { return double(g.par); };
    const Get seed = [](const SavedGame& g) { return double(g.pinSeed); };
    const Get hole = [](const SavedGame& g) { return double(g.hole); };
    const Get counter = [](const SavedGame& g) { return double(g.counter); };
    const Get limit = [](const SavedGame& g) { return g.hasMulliganLimit ? double(g.mulliganLimit) : -99.0; };
    const Get third = [](const SavedGame& g) { return double(g.played[2]); };
    const Get mulligans = [](const SavedGame& g) { return double(g.players[0].mulligans); };
    const Get clubDist = [](const SavedGame& g) { return double(g.players[0].clubDist); };
    const Get inHole = [](const SavedGame& g) { return double(g.players[0].inHole); };
    const Get next = [](const SavedGame& g) { return double(g.players[0].next); };
    const Get cardStrokes = [](const SavedGame& g) { return double(g.players[0].strokes[0]); };
    const Get cardScore = [](const SavedGame& g) { return double(g.players[0].holeScores[0]); };
    const struct
    {
        const char* element;  // "info", "holes", "p" or "scorecard"
        const char* attribute;
        const char* text;
        Get get;
        double value;
        bool told;
    } rows[] = {
        {"info", "gimmie", "0x00000040 2", gimme, 2.0, false},
        {"info", "gimmie", "0x00000040", gimme, 2.0, false},
        {"info", "gimmie", "00000040 2", gimme, 2.0, false},
        {"info", "gimmie", "0x0", gimme, 0.0, false},
        {"info", "gimmie", " 2.5 ", gimme, 2.5, false},
        {"info", "gimmie", "0x00000040 two", gimme, 3.0, true},
        {"info", "gimmie", "2.5 feet", gimme, 3.0, true},
        {"info", "gimmie", "0x1p1", gimme, 3.0, true},
        {"info", "gimmie", "", gimme, 3.0, true},
        {"info", "masterdrag", "0.9 thin", drag, 1.0, true},
        {"info", "masterdrag", "0x0000803F 1", drag, 1.0, false},
        {"info", "masterdrag", "0x9A99193F 0.6", drag, double(0.6f), false},
        {"info", "masterdrag", "0.5", drag, 1.0, true},
        {"info", "masterdrag", "0x3333733F 0.95000", drag, double(0.95f), false},
        {"info", "masterdrag", "0x3333733F 0.96", drag, 1.0, true},
        {"info", "par", "+4", par, 4.0, false},
        {"info", "par", "4.0", par, 0.0, true},
        {"info", "pinseed", "-12", seed, -12.0, false},
        {"info", "pinseed", "seven", seed, -1.0, true},
        {"info", "hole", "three", hole, 1.0, true},
        {"info", "counter", "1e0", counter, 0.0, true},
        {"info", "mulliganlimit", " 3 ", limit, 3.0, false},
        {"info", "mulliganlimit", "3 each", limit, -99.0, true},
        {"holes", "h3", "maybe", third, 0.0, true},
        {"holes", "h3", " TRUE ", third, 1.0, false},
        {"p", "mulligans", " 2 ", mulligans, 2.0, false},
        {"p", "clubdist", "far", clubDist, 0.0, true},
        {"p", "inhole", "no", inHole, 0.0, true},
        {"p", "inhole", "1", inHole, 1.0, false},
        {"p", "next", "yes", next, 0.0, true},
        {"scorecard", "s0", "four", cardStrokes, 10.0, true},
        {"scorecard", "s0", "4", cardStrokes, 4.0, false},
        {"scorecard", "h0", "minus one", cardScore, 0.0, true},
    };
    for (const auto& row : rows)
    {
        const std::string edit = std::string(row.attribute) + "=\"" + row.text + "\"";
        const auto at = [&](const char* element) { return std::string(row.element) == element ? edit : ""; };
        // On a hole the round plays (one it leaves out is told), with a score card before it.
        const std::string onHole = std::string(row.attribute) == "hole" ? "" : "hole=\"2\" ";
        const std::string text = "<gamestate><info type=\"stroke\" " + onHole + at("info") +
                                 "/><holes h1=\"1\" h2=\"1\" " + at("holes") +
                                 "/><players><p name=\"A\" shots=\"1\" pos=\"1 2 3\" " + at("p") + "><scorecard " +
                                 at("scorecard") + "/></p></players></gamestate>";
        SCOPED_TRACE(text);
        LogCapture log;
        SavedGame game;
        ASSERT_TRUE(ParseTelling(text, game, log));
        ASSERT_EQ(game.players.Count(), 1);
        EXPECT_DOUBLE_EQ(row.get(game), row.value);
        const std::string all = log.Text();
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), row.told ? 1 : 0) << all;
        if (row.told)
        {
            EXPECT_NE(all.find("<" + std::string(row.element) + " " + edit + ">"), std::string::npos) << all;
        }
    }
}

namespace
{
// One change to a saved player's attributes: a value, or (null) the attribute left out.
struct BeforeEdit
{
    int player;
    const char* attribute;
    const char* text;
};

// A saved round of two players on hole 2 as the round writes it just after the first player's shot, with the state
// before that shot, and the edits made to it. Stroke play: A had 1 stroke and 1 shot from (5 0 5) and now has 2 at
// (10 0 10); B, whose turn it is, stands at (20 0 20) with 3 as he did. Scramble: the side's ball went from (5 0 5)
// to (10 0 10) and from 2 strokes to 3; A's share of them from 1 to 2, B's is 1.
std::string RoundAfterAShot(bool scramble, const std::vector<BeforeEdit>& edits)
{
    std::vector<std::vector<std::pair<std::string, std::string>>> players = {
        {{"shots", "2"},
         {"struck", "2"},
         {"inhole", "false"},
         {"pos", "10 0 10"},
         {"liebefore", "5 0 5"},
         {"strokesbefore", scramble ? "2" : "1"},
         {"struckbefore", "1"},
         {"sidebefore", scramble ? "1" : "0"},
         {"holedbefore", "false"}},
        {{"shots", scramble ? "1" : "3"},
         {"struck", scramble ? "1" : "3"},
         {"inhole", "false"},
         {"pos", scramble ? "10 0 10" : "20 0 20"},
         {"liebefore", scramble ? "5 0 5" : "20 0 20"},
         {"strokesbefore", scramble ? "2" : "3"},
         {"struckbefore", scramble ? "1" : "3"},
         {"sidebefore", scramble ? "1" : "0"},
         {"holedbefore", "false"}},
    };
    for (const BeforeEdit& e : edits)
    {
        auto& attributes = players[e.player];
        const auto it =
            std::find_if(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == e.attribute; });
        if (!e.text)
            attributes.erase(it);
        else if (it != attributes.end())
            it->second = e.text;
        else
            attributes.emplace_back(e.attribute, e.text);
    }
    std::string text = std::string("<gamestate><info type=\"") + (scramble ? "scramble\" sidestrokes=\"3" : "stroke") +
                       "\" hole=\"2\" turnbefore=\"0\" counterbefore=\"0\"/><holes h2=\"1\"/><players>";
    for (size_t i = 0; i < players.size(); ++i)
    {
        text += "<p name=\"" + std::string(i == 0 ? "A" : "B") + "\"";
        for (const auto& a : players[i])
            text += " " + a.first + "=\"" + a.second + "\"";
        text += "/>";
    }
    return text + "</players></gamestate>";
}
}  // namespace

// A mulligan after a resume puts every player back to the state the saved round keeps from before the hole's newest
// shot, so that state is kept only where taking the shot back changes nothing but the shot: every player who did
// not strike it stands as the hole is saved (strokes, shots, holing, lie; in a scramble the side's strokes and ball
// are the striker's and each share is the saved one), and the striker's state comes before his saved one. Anything
// else is refused with one line naming the attribute (the shot then stands). A state the round itself writes is
// kept: a shot, a concession (strokes without a shot), a holed ball's (which stands), a lie as a hand spells it.
TEST(SavedGameTest, TheStateBeforeTheNewestShotIsKeptOnlyWhereItLeadsToTheHoleAsSaved)
{
    const struct
    {
        bool scramble;
        std::vector<BeforeEdit> edits;
        const char* refused;  // the attribute the one line names; null: kept
    } rows[] = {
        {false, {}, nullptr},
        {false, {{0, "liebefore", "99 0 99"}}, nullptr},
        {false, {{0, "struckbefore", "2"}}, nullptr},
        // A's shot drew a penalty stroke, or holed his ball with its putts counted.
        {false, {{0, "shots", "3"}}, nullptr},
        {false, {{0, "shots", "5"}, {0, "inhole", "true"}}, nullptr},
        {false, {{0, "shots", "4"}}, "strokesbefore"},
        {false,
         {{0, "holedbefore", "true"}, {0, "inhole", "true"}, {0, "strokesbefore", "2"}, {0, "struckbefore", "2"}},
         nullptr},
        {false, {{1, "liebefore", "20.004,0,20"}}, nullptr},
        // B's turn now: his ball was put down for it, onto the ground under it, or onto his tee without a stroke.
        {false, {{1, "next", "true"}, {1, "liebefore", "20 2.5 20"}}, nullptr},
        {false,
         {{1, "next", "true"},
          {1, "shots", "0"},
          {1, "struck", "0"},
          {1, "strokesbefore", "0"},
          {1, "struckbefore", "0"},
          {1, "liebefore", "330 12 95"}},
         nullptr},
        {false, {{1, "next", "true"}, {1, "liebefore", "20 0 21"}}, "liebefore"},
        {false, {{0, "strokesbefore", "40"}}, "strokesbefore"},
        {false, {{0, "strokesbefore", "2"}}, "strokesbefore"},
        {false, {{0, "struckbefore", "3"}}, "struckbefore"},
        {false, {{0, "holedbefore", "true"}}, "holedbefore"},
        {false, {{0, "holedbefore", "true"}, {0, "inhole", "true"}}, "holedbefore"},
        {false, {{1, "strokesbefore", "9"}}, "strokesbefore"},
        {false, {{1, "strokesbefore", nullptr}}, "strokesbefore"},
        {false, {{1, "struckbefore", "2"}}, "struckbefore"},
        {false, {{1, "holedbefore", "true"}}, "holedbefore"},
        {false, {{1, "liebefore", "80 0 80"}}, "liebefore"},
        {false, {{1, "pos", nullptr}}, "liebefore"},
        {true, {}, nullptr},
        {true, {{1, "pos", "50 0 50"}}, nullptr},
        {true, {{1, "strokesbefore", "1"}}, "strokesbefore"},
        {true, {{1, "liebefore", "6 0 6"}}, "liebefore"},
        {true, {{1, "sidebefore", "0"}}, "sidebefore"},
        {true, {{0, "sidebefore", "3"}}, "sidebefore"},
        {true, {{0, "strokesbefore", "3"}}, "strokesbefore"},
    };
    for (const auto& row : rows)
    {
        const std::string text = RoundAfterAShot(row.scramble, row.edits);
        SCOPED_TRACE(text);
        LogCapture log;
        SavedGame game;
        ASSERT_TRUE(ParseTelling(text, game, log));
        ASSERT_EQ(game.players.Count(), 2);
        EXPECT_EQ(game.before.IsKept(2), row.refused == nullptr);
        if (game.before.IsKept(2))
        {
            // Where a mulligan puts the player who did not strike: where the hole has him, within the ground's height;
            // in a scramble where the side's ball lay.
            const Zek::Vector3 at = row.scramble ? game.before.players[0].lie : game.players[1].pos;
            EXPECT_NEAR(game.before.players[1].lie.x, at.x, 0.01f);
            EXPECT_NEAR(game.before.players[1].lie.z, at.z, 0.01f);
        }
        const std::string all = log.Text();
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), row.refused ? 1 : 0) << all;
        if (row.refused)
        {
            const bool named = all.find(std::string("<p ") + row.refused + "=\"") != std::string::npos ||
                               all.find(std::string("<p> without \"") + row.refused + "\"") != std::string::npos;
            EXPECT_TRUE(named) << all;
            EXPECT_NE(all.find("the last shot cannot be taken back"), std::string::npos) << all;
        }
    }
}

// A value the game never writes is refused with exactly one line naming it, never taken silently: a kind, tee or
// hand given in another word, a club table the round has none of, a scramble hitter naming no player saved, a
// hole past any int, a current hole the round does not play.
TEST(SavedGameTest, AValueTheGameNeverWritesIsToldInExactlyOneLine)
{
    const struct
    {
        const char* info;    // attributes of "info" beside the course
        const char* holes;   // attributes of "holes"
        const char* player;  // attributes of the second "p"
        const char* named;   // what the one line shows
    } rows[] = {
        {"type=\"matchplay\" hole=\"3\"", "h3=\"1\"", "", "type=\"matchplay\""},
        {"type=\"stroke\" hole=\"3\"", "h3=\"1\"", "tee=\"blue\"", "tee=\"blue\""},
        {"type=\"stroke\" hole=\"3\"", "h3=\"1\"", "hand=\"lefty\"", "hand=\"lefty\""},
        {"type=\"stroke\" hole=\"3\"", "h3=\"1\"", "clubdist=\"7\"", "clubdist=\"7\""},
        {"type=\"scramble\" hole=\"3\" hitter=\"5\"", "h3=\"1\"", "", "hitter=\"5\""},
        {"type=\"stroke\" hole=\"99999999999\"", "h3=\"1\"", "", "hole=\"99999999999\""},
        {"type=\"stroke\" hole=\"5\"", "h3=\"1\"", "", "hole"},
    };
    for (const auto& row : rows)
    {
        const std::string text = std::string("<gamestate><info course=\"zel_demo\" ") + row.info + "/><holes " +
                                 row.holes + "/><players><p name=\"A\" shots=\"1\" pos=\"1 2 3\"/><p name=\"B\" " +
                                 "shots=\"1\" pos=\"4 5 6\" " + row.player + "/></players></gamestate>";
        SCOPED_TRACE(text);
        LogCapture log;
        SavedGame game;
        ASSERT_TRUE(ParseTelling(text, game, log));
        const std::string all = log.Text();
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << all;
        EXPECT_NE(all.find(row.named), std::string::npos) << all;
    }
}

// One mulligan takes back one shot: a state before the newest shot that has the striker, not holed, further back
// than one shot and its penalty (every stroke of the hole gone) is refused with one line, as a hand edit made it.
TEST(SavedGameTest, TheStateBeforeTheNewestShotIsNeverMoreThanOneShotBack)
{
    const struct
    {
        bool scramble;
        std::vector<BeforeEdit> edits;
    } rows[] = {
        // A now on 4 strokes, 4 struck; before: none.
        {false, {{0, "shots", "4"}, {0, "struck", "4"}, {0, "strokesbefore", "0"}, {0, "struckbefore", "0"}}},
        // A now on 4 strokes, 4 struck; before: 1 and 1, three shots back.
        {false, {{0, "shots", "4"}, {0, "struck", "4"}}},
        // The side's ball back from 3 strokes to none.
        {true, {{0, "strokesbefore", "0"}, {1, "strokesbefore", "0"}}},
    };
    for (const auto& row : rows)
    {
        const std::string text = RoundAfterAShot(row.scramble, row.edits);
        SCOPED_TRACE(text);
        LogCapture log;
        SavedGame game;
        ASSERT_TRUE(ParseTelling(text, game, log));
        EXPECT_FALSE(game.before.IsKept(2)) << "one mulligan would take back more than the newest shot";
        const std::string all = log.Text();
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << all;
    }
}

// A float the game writes in its exact form shows the decimal beside the bits: a player who edits that decimal (the
// one number he can read) has it read, or is told in one line that it is not; his value is never overruled in
// silence by the bits he left as they were.
TEST(SavedGameTest, AnEditedDecimalBesideTheExactFormIsNeverOverruledInSilence)
{
    const struct
    {
        const char* attribute;
        const char* text;  // the game wrote the bits with the decimal before the edit: 5 and 0.95
        float edited;
        float def;
    } rows[] = {
        {"gimmie", "0x0000A040 7", 7.0f, 3.0f},
        {"masterdrag", "0x3333733F 0.8", 0.8f, 1.0f},
    };
    for (const auto& row : rows)
    {
        const std::string text = std::string("<gamestate><info type=\"stroke\" hole=\"3\" ") + row.attribute + "=\"" +
                                 row.text +
                                 "\"/><players><p name=\"A\" shots=\"1\" pos=\"1 2 3\"/></players>"
                                 "</gamestate>";
        SCOPED_TRACE(text);
        LogCapture log;
        SavedGame game;
        ASSERT_TRUE(ParseTelling(text, game, log));
        const float read = std::string(row.attribute) == "gimmie" ? game.gimme : game.masterDrag;
        const std::string all = log.Text();
        const long lines = std::count(all.begin(), all.end(), '\n');
        if (lines == 0)
        {
            EXPECT_FLOAT_EQ(read, row.edited) << "the value typed is overruled without a word";
        }
        else
        {
            EXPECT_EQ(lines, 1) << all;
            EXPECT_FLOAT_EQ(read, row.def);
            EXPECT_NE(all.find(std::string(row.attribute) + "=\"" + row.text + "\""), std::string::npos) << all;
        }
    }
}

// A file spoilt all over (every score of every player a word) tells its first faults one by one and the rest in one
// closing line: default.log gets a budget's worth of lines for the whole file, not one for each of a thousand values.
// The file's values are read as one by one all the same.
TEST(SavedGameTest, AFileSpoiltAllOverTellsItsFirstFaultsAndCountsTheRest)
{
    // The round is over: every hole's score is read.
    std::string text = "<gamestate><info type=\"stroke\" hole=\"19\"/><players>";
    for (int i = 0; i < kMaxGamePlayers; ++i)
    {
        text += "<p name=\"P" + std::to_string(i) + "\" shots=\"1\" pos=\"1 2 3\"><scorecard";
        for (int k = 0; k < kSavedGameHoles; ++k)
            text += " s" + std::to_string(k) + "=\"four\"";
        text += "/></p>";
    }
    text += "</players></gamestate>";
    LogCapture log;
    SavedGame game;
    ASSERT_TRUE(ParseTelling(text, game, log));
    ASSERT_EQ(game.players.Count(), kMaxGamePlayers);
    EXPECT_EQ(game.players[kMaxGamePlayers - 1].strokes[kSavedGameHoles - 1], 10);
    const std::string all = log.Text();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 33) << all;
    const int faults = kMaxGamePlayers * kSavedGameHoles;
    EXPECT_NE(all.find("Saved game: " + std::to_string(faults - 32) +
                       " more of its values are not read as written; only the first 32 are told"),
              std::string::npos)
        << all;
    // The next reading has its own budget: a file with one fault tells it.
    LogCapture again;
    ASSERT_TRUE(ParseTelling("<gamestate><info gimmie=\"three\"/></gamestate>", game, again));
    EXPECT_NE(again.Text().find("<info gimmie=\"three\"> is not a number"), std::string::npos) << again.Text();
}
