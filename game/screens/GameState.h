#pragma once
// The state a golf game is played in, registered as "Game" (the game GUI) and as "GameArcade" (the target
// games' GUI). The loading state enters it once the course is loaded. On entry it makes the game mode that
// GameMode names and hands it the course, the camera, the state's GUI and the setup; every frame it updates
// the scene and the game mode; it hands the game mode the drawing, every GUI event and the input (each input
// event also goes to the web view); when the game mode asks to leave it switches to "Exiting". Leaving the
// state ends the game mode and unloads the course.
//
// It also keeps the game camera's field of view in step with the projection screen: golf_screen_width
// metres wide, golf_screen_distance metres in front of the player.
//
// A GameMode outside the known modes starts no game: the state logs it and goes back to the main menu. A game
// mode that cannot find the memory for its start or its frames refuses the course with a line and the error
// shown once, and the player goes back to the menu he came from (the online lobby in an online round): the
// game itself carries on.
//
// Main thread only.

#include "game/screens/StateBase.h"

class CConsoleVar;
namespace Zek
{
class CGui;
}
class CGolfLogic;
class Entity;
class Texture;

extern CConsoleVar golf_screen_width;
extern CConsoleVar golf_screen_distance;

class CState_Game : public CState_Base
{
public:
    CState_Game(const char* name, const char* guiFile);
    ~CState_Game() override;

    bool Init() override;
    void Exit() override;
    void Update(float dt) override;
    void ProcessGui() override;
    void Render3D() override;
    void RenderOverlay() override;
    bool OnInput(const InputEvent& event) override;
    // The game opens on the loading screen, so the state showing it hands its picture on without a fade.
    bool ContinuesPicture(const CState& previous) const override;

    // The game mode of GameMode, or null for a value outside the known modes.
    static CGolfLogic* CreateLogic(int gameMode);
    // The horizontal field of view in degrees for a screen of that width at that distance.
    static float ScreenFieldOfView(float width, float distance);

    CGolfLogic* GetLogic() const { return mLogic; }

private:
    // Makes the game mode of GameMode and starts it on the loaded course.
    void StartGame();
    // The course cannot be played for want of memory at that step ("start its game", "play it"): told, and
    // the game mode gone.
    void RefuseCourse(const char* step);
    void EndGame();
    void FreeLoadingGui();
    void FreeLoadingPicture();
    // The loading screen as the player last saw it, kept for the fade into the round.
    void TakeLoadingPicture();

    CGolfLogic* mLogic = nullptr;
    Entity* mGreenGridEntity = nullptr;
    int mMaterialLibs[2] = {-1, -1};
    float mAppliedScreenWidth = -1.0f;
    float mAppliedScreenDistance = -1.0f;
    // The loading screen, kept up until the game mode has its round in view.
    Zek::CGui* mLoadingGui = nullptr;
    // The round is in view: the loading screen drawn in this frame is kept in mLoadingPicture.
    bool mHandOverPending = false;
    // The loading screen's last picture, laid over the round and fading out over the fade-in time.
    Texture* mLoadingPicture = nullptr;
    float mHandOverSeconds = 0.0f;
    bool mRefused = false;  // the course was refused as its game started
};

// Tests: what makes the game mode of a GameMode (null: CState_Game::CreateLogic).
void GameState_SetLogicMaker(CGolfLogic* (*make)(int gameMode));
