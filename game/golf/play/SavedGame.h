#pragma once
// The saved course round ("lastgame.xml" in the user folder) and the round statistics file ("Stats_" +
// date + ".json" under the common application-data folder's "Halvek/DEZozi/Stats/").
//
// Both are plain data here: the course game copies its roster, rule object and snapshot log into a
// SavedGame or a list of RoundStatsShot and back, so the file formats can be read and written without a
// running game. Both files are written whole or not at all (Zek::SaveFile), synced to the disc: a full
// disc leaves the file that was there as it was. The running game writes them on the file writer's thread
// (FileWriter.h), in the order it saves them.
//
// A second round on the same day never overwrites the day's statistics: its file takes the next free
// name "Stats_<date>_2.json", "_3", ... so every round of the day stays on disc.

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

constexpr int kSavedGameHoles = 18;
// Strokes on a hole and mulligans as read back: no round counts more.
constexpr int kSavedGameMaxStrokes = 99;
// A player's score: what 18 holes and the current one of at most 99 strokes each can give either way.
constexpr int kSavedGameMaxScore = (kSavedGameHoles + 1) * kSavedGameMaxStrokes;

namespace Zek
{
class CXmlNode;
}

// Rule kinds as the saved type names them.
enum SavedGameType
{
    SAVEDGAME_STROKE = 0,
    SAVEDGAME_MATCH = 1,
    SAVEDGAME_SCRAMBLE = 2,
};

struct SavedGamePlayer
{
    Zek::CStr name;
    int tee = 1;        // 0 red, 1 yellow, 2 white, 3 black
    bool next = false;  // the current player
    int shots = 0;      // strokes on the current hole
    bool inHole = false;
    Zek::Vector3 pos = Zek::Vector3(0.0f, 0.0f, 0.0f);  // the ball's lie
    int mulligans = 0;
    bool leftHanded = false;
    int clubDist = 0;
    // Shots struck on the current hole ("struck"): the strokes less penalties and a concession, which a
    // mulligan does not take back. 0 in a file written before the round kept them.
    int holeShots = 0;
    // Per hole: the score (against par, or in a match +1 won, 0 halved, -1 lost) and the strokes, written for
    // the holes before the current one; a hole the round leaves out is written as 0 and 0. The strokes are
    // read back within 1..10, the scores as written (a match keeps its results by them).
    int holeScores[kSavedGameHoles] = {};
    int strokes[kSavedGameHoles] = {};
    // The player as the round stood when the hole's newest shot was struck ("...before" attributes), kept
    // when the game has it (SavedGame::beforeTurn).
    Zek::Vector3 beforePos = Zek::Vector3(0.0f, 0.0f, 0.0f);
    int beforeStrokes = 0;
    int beforeShots = 0;
    int beforeSide = 0;  // in a scramble, his share of the side's strokes then
    bool beforeInHole = false;
};

struct SavedGame
{
    Zek::CStr course = "coursename";
    int type = SAVEDGAME_STROKE;
    int hole = 1;  // current hole number, 19 after the last
    int par = 0;   // par of the current hole (written only)
    float gimme = 3.0f;
    int pinSeed = -1;
    // The mulligans the round allows each player ("mulliganlimit": 0, 1, 3 or 10, -1 unlimited); false in a
    // file written before the round kept it, which the resume leaves to the round options then.
    bool hasMulliganLimit = false;
    int mulliganLimit = -1;
    bool played[kSavedGameHoles] = {};
    Zek::TArray<SavedGamePlayer> players;  // roster order, dropped players left out
    // A scramble's side: its ball's strokes on the current hole ("sidestrokes") and the saved player whose
    // turn comes next ("hitter", an index into players); -1 in a file written before the round kept them,
    // which the resume then derives from the players' shares.
    int sideStrokes = -1;
    int hitter = -1;
    // The round's air-drag factor ("masterdrag"), which its set-up gave; false in a file written before the
    // round kept it, which the resume leaves as it finds it.
    bool hasMasterDrag = false;
    float masterDrag = 1.0f;
    // The course game's player-order counter ("counter") and the order the players tee off in ("teeorder":
    // indices into players); 0 and empty in a file written before the round kept them, which the resume
    // then starts afresh.
    int counter = 0;
    Zek::TArray<int> teeOrder;
    // The hole's newest shot, so that a mulligan after a resume takes it back as it would have without the
    // resume: the saved player who struck it ("turnbefore", an index into players) and the counter then
    // ("counterbefore"); every player's state then is in his "...before" attributes. -1 when the file does
    // not keep it: the round had no shot of this hole to go back to, or the file was written before the
    // round kept it.
    int beforeTurn = -1;
    int beforeCounter = 0;
};

// The mulligans per player of the round options' choices (0 none, 1 one, 2 three, 3 ten, 4 unlimited): 0, 1,
// 3, 10 or -1; and back, -1 for a count no choice gives.
int SavedGame_MulliganLimit(int choice);
int SavedGame_MulliganChoice(int limit);

// Tee colour names and back; an unknown name gives 1 (yellow).
const char* SavedGame_TeeName(int tee);
int SavedGame_TeeFromName(const char* name);

// The score written for a player: the sum of the hole scores of holes 1 .. hole - 1, and in stroke play a
// holed player's shots - par on top; within +-kSavedGameMaxScore.
int SavedGame_PlayerScore(const SavedGame& game, const SavedGamePlayer& player);

// The "gamestate" document as text.
void SavedGame_ToText(const SavedGame& game, Zek::CStrL& text);

// Reads a saved text into game (reset to the defaults first). A text without "info" keeps the defaults;
// a hole of -1 becomes 1; score-card strokes missing or outside 1..10 become 10; shots, mulligans and par
// are kept within 0..99, positions must lie on a course, and players past kMaxGamePlayers are left out
// (each logged); a tee order that is not one of the players' orders, or a shot's turn that names no player,
// is not read (logged). False (logged) when the text does not parse as XML or has no root.
bool SavedGame_Parse(const char* text, SavedGame& game);

// What a resume checks of a saved text before a round is set up from it, read as SavedGame_Parse reads it
// (the first "info" and "players", whatever their case) but without its lines: the course named, the hole as
// Parse makes it, how many players the text names, and whether the round is over although its hole is not
// past the last: every player has finished that hole and the round plays none after it. False when the text
// does not parse.
struct SavedGameSummary
{
    Zek::CStr course = "coursename";
    int hole = 1;
    int players = 0;
    bool over = false;
};
bool SavedGame_Summarize(const char* text, SavedGameSummary& summary);

// Readers of the numbers of set-ups and saved games, which come from other programs and from disc. An int
// outside lo..hi is clamped; a float that is not finite, or a position with a coordinate that is not
// finite or beyond limit, gives the default (0 for positions); each with a log line naming the element
// and the text. A missing attribute gives the default silently.
int SavedGame_ReadInt(const Zek::CXmlNode& node, const char* attribute, int def, int lo, int hi);
float SavedGame_ReadFinite(const Zek::CXmlNode& node, const char* attribute, float def);
Zek::Vector3 SavedGame_ReadPosition(const Zek::CXmlNode& node, const char* attribute, float limit);

// The scramble hitter on resume: the last player, unless walking back from the second-to-last player
// finds one with the same strokes (he becomes the hitter) before one with more (then the player after him).
int SavedGame_ScrambleHitter(const int* strokes, int count);

// Writes the text to the user folder's "lastgame.xml"; false (logged) when it cannot.
bool SavedGame_WriteFile(const Zek::CStrL& text);

struct RoundStatsShot
{
    int hole = 0;
    int shotNumber = 0;
    int club = 0;
    Zek::CStr surface;      // "Tee" or the landscape surface's name
    float distance = 0.0f;  // metres to the pin
    Zek::Vector3 carry = Zek::Vector3(0.0f, 0.0f, 0.0f);
    Zek::Vector3 pos = Zek::Vector3(0.0f, 0.0f, 0.0f);
    float aim = 0.0f;  // degrees
    bool inHole = false;
    int reason = 0;
};

// The date part of the statistics file name: "%02d-%02d-%d", day, month, year of the local date.
Zek::CStr RoundStats_DateText();

// Writes the formatted statistics JSON into folder (created when missing) as "Stats_" + date + ".json",
// or the next free "_2", "_3", ... name when a round of that day is already there. writtenPath (may be
// null) receives the file written. False (logged) when the file cannot be written.
bool RoundStats_Write(const char* folder, const char* date, const Zek::TArray<RoundStatsShot>& shots,
                      Zek::CStrL* writtenPath);
