#pragma once
// An online round as the game service describes it, and its hand-over to the game: the lobby page's round
// JSON is read into gOnlineRound (CState_Base::ParseOnlineRound, OnlineRound.cpp), which is turned into the
// setup XML of a course game, a closest-to-the-pin game or a range session (CState_Base::WriteOnlineSetupXml,
// OnlineSetup.cpp) and handed to the loading state.
//
// Both operations belong to the state base, which declares them; they live here with the online side, so
// only the online side's states (the lobby) call them. Main thread only.
//
// The round text comes from the service: every value is data, never a path or a command. The setup it
// makes is always handed over as text (gSetupXml), and the course is only ever one of the catalogue's.

#include "engine/core/Array.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/Secrets.h"
#include "engine/core/Str.h"

struct OnlineRoundPlayer
{
    Zek::CStr name;               // "player_name"
    Zek::CStr uuid;               // "uuid": the key of the round's stroke maps
    Zek::CStr gameIdentifier;     // "game_identifier": the player's bearer token
    Zek::TArray<int> bag;         // the service's club codes of the player's bag
    bool leftHanded = false;      // "hand" is "L"
    int clubDistCode = 2;         // from the 7-iron distance (ClubDistCodeFromSevenIron)
    int latestHoleId = -1;        // hole of the latest stroke, -1 when none
    Zek::CStr latestPosition;     // "coordinates" of the latest stroke's result: three numbers, commas between
    int latestStrokes = 0;        // strokes so far on that hole
    bool latestInHole = false;    // "hole_completed"
    float latestDistance = 0.0f;  // distance to the hole, metres
    Zek::CStr ballType;           // "ball_type"
    int clubSet = 0;              // "club_set"
    Zek::CStr tee{"yellow"};      // colour word of "teeing_type"
    int shotShape = 0;            // "shot_shape"
};

struct OnlineRound
{
    Zek::CStr courseText;          // the course's XML path; the parser leaves it empty (the catalogue gives the path)
    int courseId = -1;             // "in_game_id", -1 when none
    Zek::TArray<int> holeNumbers;  // "number" of each hole, in the JSON's order
    Zek::TArray<int> holeIds;      // "id" of each hole, in the JSON's order
    Zek::TArray<OnlineRoundPlayer> players;
    // The latest or pending stroke.
    bool pending = false;
    int strokeId = 0;
    float ballSpeed = 0.0f;
    float launchAngle = 0.0f;  // a whole number
    float azimuth = 0.0f;
    float backSpin = 0.0f;
    float sideSpin = 0.0f;
    int club = 0;
    float aimAtLaunch = 0.0f;
    // The round's settings.
    int tries = 3;
    Zek::CStr par3Tee{"yellow"};
    int gimmeCode = 3;  // index into the setup writer's gimme table
    int pinSeed = -1;
    bool metric = false;
    int greenStimp = -1;  // -1: the round gives none, the course keeps its green speed
    float masterDrag = 1.0f;
    // Why the round read last sets up nothing (its course not on this machine, a game the game does not play);
    // empty when it was set up.
    Zek::CStr refusal;
};

extern OnlineRound gOnlineRound;

// The round's page addresses for the web view ("redirect_after", "welcome_screen", "hole_pause_screen"),
// which the web host reads when it shows the round's pages.
struct OnlineRoundPages
{
    Zek::CStr redirectAfter;
    Zek::CStr welcomeScreen;
    Zek::CStr holePauseScreen;
};

extern OnlineRoundPages gOnlineRoundPages;

// The practice-area layout of the next online range set-up (2, 3 or 4), -1 when unset. A value typed into
// the console holds for the next online set-up only.
extern CConsoleVar online_practice_mode;

// Conversion tables of the service's values.
int GimmeCodeFromDistance(int distance);                // 0 8, 300 1, 450 2, 600 3, 750 4, 900 5, 950 6, 1000 7, else 0
int ClubDistCodeFromSevenIron(int distance);            // 12000 1, 13000 2, 15000 3, 16000 4, else 0
const char* TeeColourFromTeeingType(const char* type);  // "10" red, "20" yellow, "30" black, else yellow
float MasterDragFromElevation(int elevation);           // 20 0.95, 30 0.9, 40 0.85, 50 0.8, else 1
// The gimme in feet of a gimme code 0..8 (0, 3, 10, 15, 20, 30, 40, 99, -1); a code outside is 15.
int GimmeFeetFromCode(int code);

// Reads the round text into gOnlineRound, gOnlineRoundPages and the online link's round id, without a
// set-up; the players' tokens are masked in every log while the game holds the round, and while the round
// set up last keeps them (gSecrets). Returns the service's game mode (-1 when the text gives none or does not
// parse, and for a round whose tokens the registry has no room to mask, which is not read: a log line says
// so). The round's and the holes' ids are read as the service's answers' ids are (StrokeAnswer_IdOf); the set-up
// (CState_Base::ParseOnlineRound) refuses a round whose round id, or a hole's, cannot be read, with a line: its
// strokes would be reported to another round, or hole, than its own.
int OnlineRound_Read(const char* text);

// Makes hold hold the players' tokens of a round text (masked in every log from now on), leaving room for
// the game's own secrets; false, with the hold as it was, when the registry has no room for them. Reads
// nothing else. Any thread.
bool OnlineRound_HoldTokens(const char* text, Zek::CSecretHold& hold);

// The setup XML of the game type (GameMode 0 course, 1 closest to the pin, 3 range) for gOnlineRound, the
// course path given; the start hole comes back in startHole. Changes nothing else (no catalogue, no
// globals, no settings).
Zek::CStr OnlineRound_SetupXml(int gameMode, const char* coursePath, int practiceLayout, int hardware, int& startHole);
