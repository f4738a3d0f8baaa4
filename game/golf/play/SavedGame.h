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
// Strokes on a hole as read back: no round counts more.
constexpr int kSavedGameMaxStrokes = 99;
// Mulligans as read back: a round with unlimited mulligans counts every one a player takes, far below this, which
// keeps the count taking more of them far from an int's end.
constexpr int kSavedGameMaxMulligans = 1000000;
// A player's score: what 18 holes and the current one of at most 99 strokes each can give either way.
constexpr int kSavedGameMaxScore = (kSavedGameHoles + 1) * kSavedGameMaxStrokes;

namespace Zek
{
class CXmlNode;
}
struct ShotSnapshot;
struct SavedGame;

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
    // The ball's lie. A player read without one ("pos" missing, or not a position) has his ball put on his tee of
    // the hole, never at the course's origin.
    Zek::Vector3 pos = Zek::Vector3(0.0f, 0.0f, 0.0f);
    bool placed = false;
    int mulligans = 0;
    bool leftHanded = false;
    int clubDist = 0;
    // Shots struck on the current hole ("struck"): the strokes less penalties and a concession, which a
    // mulligan does not take back. A file written before the round kept them gives the strokes, the most it
    // tells of them.
    int holeShots = 0;
    // Per hole: the score (against par, or in a match +1 won, 0 halved, -1 lost) and the strokes, written for
    // the holes before the current one; a hole the round leaves out is written as 0 and 0. The strokes are
    // read back within 1..10, the scores as written (a match keeps its results by them).
    int holeScores[kSavedGameHoles] = {};
    int strokes[kSavedGameHoles] = {};
};

// One player as the hole stood when its newest shot was struck.
struct SavedPlayerBefore
{
    Zek::Vector3 lie = Zek::Vector3(0.0f, 0.0f, 0.0f);  // "liebefore"
    int strokes = 0;                                    // "strokesbefore"
    int shots = 0;                                      // "struckbefore": shots struck on the hole
    int side = 0;                                       // "sidebefore": in a scramble, his share of the side's strokes
    bool inHole = false;                                // "holedbefore"
};

// The hole as it stood when its newest shot was struck, so that a mulligan after a resume takes that shot back as
// it would have without the resume: the saved player who struck it ("turnbefore" of "info", an index into the
// players), the player-order counter then ("counterbefore") and every saved player then (the "...before"
// attributes of each "p"). It goes with the round whole or not at all: a file that does not keep it (the hole's
// first turn, or a file written before the round kept it) or keeps it unsound has the hole's newest shot stand.
struct SavedShotBefore
{
    int turn = -1;
    int counter = 0;
    Zek::TArray<SavedPlayerBefore> players;  // the saved players in their order

    // Kept for a round of `count` saved players: a turn naming one of them, and each of them then.
    bool IsKept(int count) const { return turn >= 0 && turn < count && players.Count() == count; }
    void Clear();
    // From the snapshot the newest shot was struck from: entryPlayer gives each of its entries' saved player (-1:
    // not saved). False (nothing kept) unless its striker and every one of the count saved players are in it.
    bool Take(const ShotSnapshot& snapshot, const Zek::TArray<int>& entryPlayer, int count);
    // The snapshot it was taken from, as far as it keeps it (entry n is saved player n), for the hole given.
    void Restore(ShotSnapshot& snapshot, int hole, int onlineHoleId) const;
    // Writes its attributes onto "info" and onto the n-th player's "p", when kept for count players.
    void WriteInfo(Zek::CXmlNode& info, int count) const;
    void WritePlayer(Zek::CXmlNode& p, int n, int count) const;
    // Reads it from the saved text's "info" (may be null) and its players' "p" elements in order, and holds it
    // against the hole as game has read it from the same text, since a mulligan puts every player back to it: every
    // player but the striker must stand as saved (strokes, shots, holing, lie; in a scramble the side's strokes and
    // ball are the striker's, and each player's share is his saved one), and the striker's state must come before
    // his saved one (no more strokes or shots, fewer strokes once he has struck since, at most one shot back with
    // the strokes that shot can count, holed only as he still is). The player whose turn it now is had his ball put
    // down for it since: onto the ground under it, or without a stroke onto his tee, from which the mulligan does not
    // take it further back (nor off the ground it was put down on: a height far from it is told and not taken). What does not read whole (a turn
    // naming no player, a player without his lie then, a lie that is no position, a count out of range) or does not
    // agree is refused with one line naming the attribute (a lie refused as a "pos" is told by that line), and
    // nothing of it is kept. tell false leaves the lines unsaid.
    void Read(const Zek::CXmlNode* info, const Zek::TArray<const Zek::CXmlNode*>& players, const SavedGame& game,
              bool tell);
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
    // The hole's newest shot, as it is taken back.
    SavedShotBefore before;
};

// The mulligans per player of the round options' choices (0 none, 1 one, 2 three, 3 ten, 4 unlimited): 0, 1,
// 3, 10 or -1; and back, -1 for a count no choice gives.
int SavedGame_MulliganLimit(int choice);
int SavedGame_MulliganChoice(int limit);

// The tee colour's name as the saved round writes it; an unknown tee is yellow's.
const char* SavedGame_TeeName(int tee);

// The score written for a player: the sum of the hole scores of holes 1 .. hole - 1, and in stroke play a
// holed player's shots - par on top; within +-kSavedGameMaxScore.
int SavedGame_PlayerScore(const SavedGame& game, const SavedGamePlayer& player);

// The "gamestate" document as text.
void SavedGame_ToText(const SavedGame& game, Zek::CStrL& text);

// Reads a saved text into game (reset to the defaults first). A text without "info" keeps the defaults;
// a hole of -1 becomes 1, one outside 1..19 too; a current hole the round's "holes" leave out (while they play
// some) is played; score-card strokes missing or outside 1..10 become 10; par is kept within 0..99, mulligans
// within 0..kSavedGameMaxMulligans; a number, bool or position that is not wholly one (a word, a number with words
// after it), a float whose exact form is shown beside a decimal that is not its value, a kind, tee or hand in
// another word than the game writes, a club distance table the set-up would not take, an air-drag factor no round
// is given or a hitter naming no player read is not read and its default is used; a player's strokes or shots on
// the hole ("shots", "struck") that are no count within 0..99 read as the hole not begun for him (no strokes, no
// shots, not holed, his ball on his tee; in a scramble that keeps its side's strokes, his share and shots as none,
// the side's ball and holing as saved) and the hole's newest shot as one that cannot be taken back; a lie that is
// not a position on a course is not read (his ball goes on his tee, and the newest shot, unless he struck it,
// cannot be taken back); players past kMaxGamePlayers are left out; a tee order that is not one of the players'
// orders is not read; the newest shot is read as SavedShotBefore::Read reads it. Each with one line. False
// (logged) when the text does not parse as XML or has no root.
bool SavedGame_Parse(const char* text, SavedGame& game);

// What a resume checks of a saved text before a round is set up from it: SavedGame_Parse's reading of it, without
// its lines. The course named, the hole as Parse makes it, how many players the text names, and whether the round
// is over although its hole is not past the last: every player has finished that hole as Parse reads him (a
// player whose count it refuses has not) and the round plays none after it. False when the text does not parse.
struct SavedGameSummary
{
    Zek::CStr course = "coursename";
    int hole = 1;
    int players = 0;
    bool over = false;
};
bool SavedGame_Summarize(const char* text, SavedGameSummary& summary);

// Readers of the numbers of set-ups and saved games, which come from other programs and from disc. Only a value
// that is wholly a number is read (blanks around it aside): an int as a whole decimal number, a float as a decimal
// or in the document's exact form; a word, or a number with words after it, gives the default. An int outside
// lo..hi is clamped; a float that is not finite gives the default. Each with a log line naming the element and the
// text. A missing attribute gives the default silently.
int SavedGame_ReadInt(const Zek::CXmlNode& node, const char* attribute, int def, int lo, int hi);
float SavedGame_ReadFinite(const Zek::CXmlNode& node, const char* attribute, float def);
// A position: three numbers, blanks or commas between them, each finite and within limit of the course's
// centre. False when the attribute is missing (silently) or is no such position: then one line names the
// element, the attribute and its text, and ends with `without`, what the game does without it.
bool SavedGame_ReadPosition(const Zek::CXmlNode& node, const char* attribute, float limit, const char* without,
                            Zek::Vector3& position);
// An attribute's text as a log line tells it: at most 80 characters, control bytes as "\xNN", so that whatever
// a file holds, its line stays one line.
Zek::CStr SavedGame_LogText(const char* text);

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
