#pragma once
// The rules of a course round: who plays next and how a hole is scored. Stroke play uses CGolfGameMode,
// two-player match play CGolfGameModeMatch, and a scramble CGolfGameModeScramble: its players play one
// ball, the side's, by turns, and the side scores that ball's strokes as stroke play does.
// The course game creates the object at its set-up (GolfGameMode_Create), keeps it in gGolfGameMode and
// deletes it when it exits. PrepareTurn readies the current player's shot before every stroke.
//
// The rules reach the running golf logic (current hole, balls, club choice, camera, the course game's
// step) through IGolfTurnHost, which the golf logic installs. Main thread only.

#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/course/CourseSurface.h"

class CConsoleVar;
struct CGolfPlayer;

class IGolfTurnHost
{
public:
    virtual ~IGolfTurnHost() = default;
    // The running mode's hole, 1..18.
    virtual int GetCurrentHole() const { return 1; }
    // The flight state of the player's ball: 0 idle, 1 flying, 2 in play, 3 at rest, 4 in water.
    virtual int GetBallState(const CGolfPlayer& player) const
    {
        (void)player;
        return 0;
    }
    // The ball's position (live while it moves or when live is set, else its lie) and aim direction.
    virtual void GetBallPositionAndAim(const CGolfPlayer& player, Zek::Vector3& position, Zek::Vector3& aim,
                                       bool live) const
    {
        (void)player;
        (void)live;
        position = Zek::Vector3(0.0f, 0.0f, 0.0f);
        aim = Zek::Vector3(1.0f, 0.0f, 0.0f);
    }
    virtual void SetBallVisible(CGolfPlayer& player, bool visible)
    {
        (void)player;
        (void)visible;
    }
    // Stores the lie the ball's next launch starts from.
    virtual void SetBallLie(CGolfPlayer& player, const SurfaceInfo& lie)
    {
        (void)player;
        (void)lie;
    }
    // Makes the player's ball the mode's current ball.
    virtual void SetCurrentBall(CGolfPlayer& player) { (void)player; }
    // Places the current ball for the shot (lie, aim, flag).
    virtual void PlaceBall() {}
    // Chooses the club for the distance to the pin from a column of the club distance table (-1: the
    // column the settings name).
    virtual void SelectClubForDistance(float distance, int column)
    {
        (void)distance;
        (void)column;
    }
    virtual void SetPuttingMode(bool on) { (void)on; }
    // The course game's step.
    virtual void SetGameStep(int step) { (void)step; }
    // The shot camera follows the current ball.
    virtual void SetCameraToCurrentBall() {}
    virtual void SetCameraMode(int mode, bool forceReset)
    {
        (void)mode;
        (void)forceReset;
    }
};

// Never null: a stand-in with no balls (every ball idle at the origin) on hole 1.
extern IGolfTurnHost* gGolfTurnHost;
void GolfTurnHost_Set(IGolfTurnHost* host);

enum GolfGameKind
{
    GAMEKIND_STROKE = 0,
    GAMEKIND_MATCH = 1,
    GAMEKIND_SCRAMBLE = 2,
};

// Course game steps the rules set.
enum
{
    COURSESTEP_AIM = 6,
    COURSESTEP_TAKE_SHOT = 13,
    COURSESTEP_MATCH_OVER = 30,
    COURSESTEP_RULES = 35,
};

class CGolfGameMode
{
public:
    explicit CGolfGameMode(int kind = GAMEKIND_STROKE) : mKind(kind) {}
    virtual ~CGolfGameMode() = default;

    // Every frame while the course game's step is 35.
    virtual void Update(float dt);
    // Chooses the player who plays next (farthest from the pin; players on the tee first, in tee order);
    // false while a ball is still in play.
    virtual bool SelectNextPlayer();
    virtual void UpdateHoleScores();
    virtual bool StartHole() { return false; }
    virtual bool EndHole() { return false; }
    virtual bool CheckHoleDecided() { return false; }

    int mKind;
    float mTimer = 0.0f;
};

class CGolfGameModeMatch : public CGolfGameMode
{
public:
    CGolfGameModeMatch() : CGolfGameMode(GAMEKIND_MATCH) {}

    void Update(float dt) override;
    void UpdateHoleScores() override;
    bool StartHole() override;
    bool EndHole() override;
    // Picks up a player who can no longer halve the hole; true when it ended the hole.
    bool CheckHoleDecided() override;

    bool IsMatchDecided(Zek::CStr& winner, bool& allSquare) const;
    bool GetLastHoleWinner(Zek::CStr& winner) const;

    int mPhase = 0;  // 0 while a hole is played, 1 after it ended
};

// A scramble: the side's ball is hit by its players in turn, the hitter (gScrambleHitter) moving on by one
// each turn (the course game moves it, and takes it back for a mulligan); a player who left the round is
// passed over. Whatever the hitter's turn makes of the ball (strokes, holed, picked up) is every player's.
class CGolfGameModeScramble : public CGolfGameMode
{
public:
    CGolfGameModeScramble() : CGolfGameMode(GAMEKIND_SCRAMBLE) {}

    // The hitter plays; the player after him is the next.
    bool SelectNextPlayer() override;
    // Stroke play's rows, and the side's: its ball's strokes on each hole, par + 5 at most.
    void UpdateHoleScores() override;
    // Never decides a hole; the hitter's turn is every player's (a holed ball holes the side).
    bool CheckHoleDecided() override;
};

// The side's ball has one state on the hole, whoever hit it: what the current player's turn made of it
// (strokes, holed or picked up, why the hole ended, the online report's count) becomes every player's, and
// the strokes the turn added are his share (CGolfPlayer::sideShare). Again at once it changes nothing.
void ScrambleSide_Settle();

// The scramble's hitter: the roster index of the player whose turn comes at the next choice of a player.
extern int gScrambleHitter;

// The rule object of the round's game type ("match", "scramble", anything else stroke play).
CGolfGameMode* GolfGameMode_Create(const char* gameType);

extern CGolfGameMode* gGolfGameMode;

// Readies the current player's shot: lie, provider parameters, club, green grid, pin collision, stance,
// statistics hint.
void PrepareTurn(CGolfGameMode* rules);

extern CConsoleVar debug_golf_shots_auto;
extern CConsoleVar caddie_suggest;
extern CConsoleVar debug_carry_roll;
extern CConsoleVar debug_gimmecircle;
