#pragma once
// The two states that frame every game. "Loading" mounts the chosen course's archive (CourseMount.h: its
// directory read off the frame, whichever road led here) while the screen fades in, waits for both, loads the
// course, streams the terrain around the start tee while it shows the progress, and switches to the game
// state: "GameArcade" for the target games (GameMode 5), "Game" otherwise. A course that is refused (its
// archive not mounted, the memory to load it not there) or does not load is reported once ("Could not load
// %s" after the reason's line) and the player is taken back to the menu he came from: the online lobby in an
// online game, else the main menu. The online page may take the player elsewhere while the course loads (its
// calls are served in every frame): the course is then unloaded as the state is left. "Exiting" is entered
// when a game ends and goes back the same way.
//
// Main thread only.

#include "game/screens/CourseMount.h"
#include "game/screens/StateBase.h"

// What the loading state asks of the landscape; tests install their own.
struct LoadingServices
{
    // Loads the course of that XML path; false when it does not load.
    bool (*loadCourse)(const char* courseXmlPath);
    // Streams the terrain zones around the game camera; the progress, 0 to 1, or below 0 when the course is
    // refused on the way (its line written, the course unloaded).
    float (*streamZones)();
    // Reads what loading the course reads ahead, off the frame; true once it is read (asked every frame until
    // then). Null: nothing is read ahead.
    bool (*prepareCourse)(const char* courseXmlPath) = nullptr;
    // Unloads the course loadCourse loaded, when the game does not take it over. Null: the landscape's, when a
    // course is loaded.
    void (*unloadCourse)() = nullptr;
};
// Null reinstalls the landscape's.
void Loading_SetServices(const LoadingServices* services);
// The loading screen's line under its progress says what is being readied: the first tee of a new round,
// the place a resumed round was left at, or the practice ground or contest's tee.
const char* Loading_HintText();
void Loading_ShowHint(Zek::CGuiFrame* root);

class CState_Loading : public CState_Base
{
public:
    enum Step
    {
        STEP_WAIT_FOR_FADE = 0,
        STEP_LOAD_COURSE = 1,
        STEP_STREAM = 2,
        STEP_SWITCH = 3,
        STEP_DONE = 4,
    };

    CState_Loading(const char* name, const char* guiFile);

    bool Init() override;
    // Left for anything but the game (the page went offline or back to its lobby while the zones streamed in):
    // the course it loaded goes with it, as the game state's exit would have unloaded it.
    void Exit() override;
    void Update(float dt) override;
    void RenderOverlay() override;

    // Sets gCourseName and loads the course of gCourseXmlPath, moving the game camera to the start tee; false
    // (with the error box "Could not load %s") when it does not load, or the memory to load it is not there.
    bool LoadCourse();

    int GetStep() const { return mStep; }

private:
    // The course is not played: back to the menu, with the error box "Could not load %s" unless LoadCourse
    // showed it.
    void Refuse(bool report);

    uint8_t mStep = STEP_WAIT_FOR_FADE;
    bool mLoaded = false;  // the course is loaded and not yet handed to the game
    Zek::CStr mArchive;    // the course's archive, empty for a folder course
    CourseMountState mMount = COURSEMOUNT_MOUNTED;
};

class CState_Exiting : public CState_Base
{
public:
    CState_Exiting(const char* name, const char* guiFile);

    bool Init() override;
    void Update(float dt) override;
    void RenderOverlay() override {}
};
