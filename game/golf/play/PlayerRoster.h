#pragma once
// The players of the running game: their per-hole scores, whose turn it is and the log of shot
// snapshots. One roster, gPlayerRoster, lives for the whole run; every game mode fills it from the
// setup XML (the "players" and "info" elements the menus or the online lobby wrote) and clears it when
// it ends. Each player owns a CPlayerBall; in a scramble the players share the side's ball, which the
// side's record owns. Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/course/CourseData.h"
#include "game/shotinput/ClubTable.h"

class CPlayerBall;

// The most players a game reads from a set-up or saved game: above the options screen's 8, the target
// game's 10 and any online group. Set-ups are written by other programs; each player costs a ball.
constexpr int kMaxGamePlayers = 64;

// The longest player name the game keeps, in bytes: a name comes from a set-up written by another program,
// the game service, a saved round or the sign-in, and is shown on panels and written into every top list it
// enters, whose file a reader takes up to its cap. The sign-in's box takes 24.
constexpr int kPlayerNameMaxBytes = 64;
// The name as the game keeps it: cut to kPlayerNameMaxBytes, never inside a character of several bytes.
Zek::CStr Player_BoundName(const char* name);

// The round's air-drag factor (1 at sea level); the ball launch copies it at every shot. The game gives a round
// one between sea level and the thinnest air the settings offer (the ninth condition, 8 steps of 5 % less drag).
extern float gMasterDrag;
constexpr float kMasterDragLeast = 0.6f;
constexpr float kMasterDragMost = 1.0f;

// The columns of the club table's distances a player may choose ("clubdist"); -1 names the settings' table.
constexpr int kClubDistanceTables = static_cast<int>(sizeof(ClubInfo::distances) / sizeof(ClubInfo::distances[0]));

// Balls are made and freed where the ball is defined, so the roster needs only its name.
CPlayerBall* PlayerBall_New();
void PlayerBall_Delete(CPlayerBall* ball);

// One player's state when a shot was struck.
struct ShotSnapshotEntry
{
    Zek::Vector3 position{0.0f, 0.0f, 0.0f};       // the ball's lie (or live) position
    Zek::Vector3 carryPosition{0.0f, 0.0f, 0.0f};  // where the ball first landed
    float aim = 0.0f;                              // heading of the aim direction, degrees
    int strokes = 0;
    int shots = 0;  // the player's shots struck on this hole (a penalty or a concession counts strokes, no shot)
    int sideShare = 0;  // in a scramble, the side's strokes on this hole that came in the player's turns
    bool inHole = false;
    int surface = -1;  // landscape surface index under the position; -1 on the tee
    int reason = 0;    // the player's last stroke reason (1 conceded or picked up, 2 out, 3 water, 5 unplayable)
    int reportedStrokes = 0;
    int club = 0;
    int strokeId = -1;  // online id of the last finalized stroke
    // The stroke report (StrokeReport.h) whose answer will name that stroke, while it is on its way; 0 when
    // strokeId names it.
    int strokeReport = 0;
    int player = -1;  // the player's index in the roster
};

// The state of all players (not dropped, roster order) when a shot was struck.
struct ShotSnapshot
{
    Zek::TArray<ShotSnapshotEntry> entries;
    int hole = 0;
    int onlineHoleId = 0;
    int counter = 0;       // the course game's player-order counter
    int currentIndex = 0;  // the entry of the player who struck
    // Read back with a saved round: the shot struck from it was played before the round was resumed, so its
    // stroke at the game service is not known (the saved round does not keep it).
    bool fromSavedRound = false;
};

// Why a hole ended for a player.
enum StrokeReason
{
    STROKE_REASON_NONE = 0,
    STROKE_REASON_PICKED_UP = 1,
    STROKE_REASON_OUT = 2,
    STROKE_REASON_WATER = 3,
    STROKE_REASON_GIMME = 4,
    STROKE_REASON_UNPLAYABLE = 5,
};

struct CGolfPlayer
{
    Zek::CStr name;
    Zek::CStr uuid;  // the player's id at the game service
    int index = 0;
    Zek::CStr gameId;             // the player's id in the online round
    CPlayerBall* ball = nullptr;  // owned; in a scramble the side's, which the side owns
    Zek::Vector2 spare{0.0f, 0.0f};
    int strokes = 0;
    // Shots struck on the current hole: the strokes less the penalties and the concession.
    int holeShots = 0;
    int strokesAtResume = 0;
    // In a scramble: the strokes of the side's ball on this hole that came in this player's turns (his shots
    // and their penalties). His strokes are the side's, as every player's are.
    int sideShare = 0;
    uint8_t holeDone = 0;
    int holeStrokes[kCourseHoles] = {};
    int holeResults[kCourseHoles] = {};  // against par (stroke play), or +1 won, 0 halved, -1 lost (match)
    int mulligans = 0;
    int tee = TEE_YELLOW;
    uint8_t leftHanded = 0;
    int clubDistTable = -1;
    int ballType = 1;
    int clubSet = 1;
    int shotShape = 1;
    uint8_t dropped = 0;
    int strokeReason = 0;
    int resumedHoleShots = 0;
    int onlineStrokeId = -1;   // the last finalized stroke
    int strokeReport = 0;      // the finalize on its way whose answer names his last stroke; 0: the id does
    int pendingStrokeId = -1;  // the stroke created at launch
    // The online report's bookkeeping.
    int reportedStrokes = 0;
    int strokesBeforePickup = 0;
};

class CPlayerRoster
{
public:
    CPlayerRoster() = default;
    ~CPlayerRoster();
    CPlayerRoster(const CPlayerRoster&) = delete;
    CPlayerRoster& operator=(const CPlayerRoster&) = delete;

    // Parses the setup XML and appends its players (at most kMaxGamePlayers in all; the rest are left out
    // with one log line); sets gMasterDrag and the course name. Always true: a text without players (or
    // that does not parse, which is logged) gives no players.
    bool Load(const char* setupXml);
    // Deletes every ball and empties players, tee order and snapshot log.
    void Clear();

    CGolfPlayer* GetCurrentPlayer() const { return mCurrent; }
    void SetCurrentPlayer(CGolfPlayer* player) { mCurrent = player; }
    CGolfPlayer* PlayersEnd() { return mPlayers.Count() ? &mPlayers[0] + mPlayers.Count() : nullptr; }
    int GetPlayerCount() const { return mPlayers.Count(); }
    CGolfPlayer& GetPlayer(int i) { return mPlayers[i]; }

    Zek::TArray<CGolfPlayer> mPlayers;
    // The side in a scramble: its ball (the one every player plays), its strokes on the hole and its scores.
    CGolfPlayer mScramble;
    Zek::TArray<ShotSnapshot> mSnapshots;
    int mSnapshotCursor = 0;
    Zek::TArray<int> mTeeOrder;
    int mTeeOrderPos = 0;
    CGolfPlayer* mNext = nullptr;
    CGolfPlayer* mCurrent = nullptr;
    Zek::CStr mGameType{"stroke"};  // "stroke", "match" or "scramble"
};

extern CPlayerRoster gPlayerRoster;

// The current player of gPlayerRoster.
CGolfPlayer* GetCurrentPlayer();

// The club bag of a player: the bag of its roster slot for the first four players; the players after
// them share one bag with the standard 14 clubs (never another player's bag, which the lobby may have
// filled from that player's own clubs).
const ClubBag& PlayerRoster_GetBag(const CGolfPlayer& player);
