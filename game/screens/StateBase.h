#pragma once
// The common base of the game's screens and the set-up the screens hand each other.
//
// Every screen is a game state (CState) that derives from CState_Base. Its Init starts with InitCommon (a
// line in the game log, the GUI document loaded and laid out for the window, no click sound on entry), its
// Update with CState_Base::Update (the click sound after a press, the GUI and its events, one status code of
// the shot-data provider) and, when it draws more than its GUI, its RenderOverlay with
// CState_Base::RenderOverlay.
//
// States never call each other: a menu fills the game set-up below (through SetupGame or ResumeGame) and
// switches by name; the loading state loads the course and switches to the game state, which starts the
// game mode of GameMode (game/golf/play/GolfLogic.h) with gSetupXml.
//
// Main thread only.

#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/framework/StateManager.h"

struct InputEvent;

namespace Zek
{
class CGui;
class CGuiFrame;
}  // namespace Zek

class CState_Base : public CState
{
public:
    CState_Base(const char* name, const char* guiFile);

    // Each state defines its Init and calls InitCommon first, returning false at once when it fails.
    bool Init() override = 0;
    // The click sound, the GUI's update with ProcessGui, one status code of the provider.
    void Update(float dt) override;
    // Leaves the GUI's events queued; states with buttons override it.
    void ProcessGui() override {}
    void Render3D() override {}
    // The 2-D pass and the GUI.
    void RenderOverlay() override;
    bool OnInput(const InputEvent& event) override;

    // The next button the player clicked in the state's GUI, or null when no click is left; other events
    // are dropped on the way.
    Zek::CGuiFrame* NextClickedFrame();

    // The first step of every state's Init: logs the switch, loads the GUI file, sets the GUI's time since
    // the last press to one second (entering a state never clicks) and lays the GUI out for the window.
    // False when the GUI file does not load.
    bool InitCommon();

    // A new game: the caller has set GameMode, gStartHole and gCourseIndex (and mounted the course's archive,
    // CourseMount.h, or left it to the loading state) and switches to the next state itself afterwards. Stores
    // the course path and setup, reads the course's tee types and the start tee. Always true.
    static bool SetupGame(const Zek::CStr& setupXml, const char* coursePath);
    // A saved round ("lastgame.xml"): finds the course in the catalogue, mounts its archive (or has it read for
    // the loading state to mount), stores the course path and setup with gResumeGame set, reads the tee types
    // and switches to "Loading". False, switching nothing, when the course's archive is refused.
    static bool ResumeGame(const Zek::CStr& setupXml, const char* coursePath);
    // The four tee object type names of the course gCourseIndex (golf's gTeeTypeNames): its "Types" element,
    // else the standard names; nothing changes without a course or when its XML does not load.
    static void LoadCourseTeeTypes();
    // gStartTeePosition from the course folder's objects list ("objects_list_hv.xml" when present, else
    // "objects_list.xml"): the first "golf_tee" of hole gStartHole, (0, 200, 0) when there is none. False
    // (position unchanged) when the list does not load.
    static bool FindStartTeePosition();
    // A game on a practice area (PracticeArea): one setup for two players on the yellow tees and the area's
    // course and layout, the green speed set to medium, the practice hole, and a catalogue that holds only
    // that course; then "Loading". Another area plays the course gCourseIndex without a layout, and does
    // not start when there is no such course.
    static void StartPractice(int area);
    // The setup StartPractice writes for an area on a course.
    static Zek::CStr PracticeSetupXml(int area, const char* coursePath);

    // The online round the lobby page hands over (defined with the online side, game/online/OnlineRound.cpp,
    // so only states of the online side call them). ParseOnlineRound reads the service's round text into
    // gOnlineRound and sets up its game through WriteOnlineSetupXml; a text that does not parse or names a
    // game the game does not play sets up nothing.
    void ParseOnlineRound(const Zek::CStr& text);
    // The set-up of gOnlineRound as GameMode and gOnlineRoundKind: the course chosen by its online id, the
    // setup text handed to SetupGame, then "Loading" through this state's manager. Always true.
    bool WriteOnlineSetupXml(int gameMode, int roundKind);
};

// The practice areas of StartPractice.
enum PracticeArea
{
    PRACTICE_RANGE = 0,       // the driving range
    PRACTICE_CHIPPING = 1,    // holes 10 to 14 of the practice course
    PRACTICE_PUTTING = 2,     // holes 15 to 17 of the practice course
    PRACTICE_GROUND = 3,      // holes 1 to 9 of the practice course
    PRACTICE_SHORT_GAME = 4,  // the practice course's short game from changing spots
};

// ---- The game set-up (the menus write it, the loading and game states read it) ----
extern int gStartHole;                   // hole of the start tee; 19 is the practice hole of ranges and long drive
extern int gCourseIndex;                 // index into gCourseCatalog, -1 when none
extern Zek::CStr gCourseXmlPath;         // the chosen course's XML file
extern Zek::CStr gSetupXml;              // the setup text the game mode reads at its Init
extern bool gResumeGame;                 // the game continues the saved round
extern Zek::CStr gCourseName;            // file-name part of the loaded course path (the loading state sets it)
extern Zek::CStr gMountedCourseArchive;  // the course archive in the search paths, empty when none
extern Zek::Vector3 gStartTeePosition;   // world position of the start tee

// The local profile ("profiles/settings.xml" in the user folder).
extern Zek::CStr gProfileUserId;  // empty when none
extern int gProfileSignedIn;      // 1 when gProfileUserId is not empty

// Reads the local profile's user id; called once at start-up before the states are made.
void Profile_LoadUserId();

// "m" when distances are shown in metres (setting "DistUnit" 1), else "yd".
const char* DistanceUnitName();

// The click sound CState_Base::Update plays after a press; the start-up loads it ("content_parvane/sounds/
// click.ogg") and releases it at shutdown. Without it the click is silent.
void Screens_AcquireClickSound(const char* path);
void Screens_ReleaseClickSound();
// How many clicks the states have played since the start, silent ones included (for tests).
int Screens_GetClickCount();
// The click of a press in a document that is not a state's own (the round's settings page).
void Screens_PlayClick();
