#pragma once
// The "Game" state until the game screens bring theirs: it runs the golf logic of the chosen game mode on
// the start course (CourseWiring.h), hands it the frame, the input and the provider's status, and shows a
// small text overlay (hole, par, strokes, distance to the pin, club) where the HUD will be. Leaving the
// game (the logic's exit request) goes to the main menu.

#include "engine/framework/StateManager.h"

class CGolfLogic;

class CState_Game : public CState
{
public:
    CState_Game(const char* name, const char* guiFile);
    ~CState_Game() override;

    bool Init() override;
    void Exit() override;
    void Update(float dt) override;
    void Render3D() override;
    void RenderOverlay() override;
    bool OnInput(const InputEvent& event) override;

    CGolfLogic* GetLogic() const { return mLogic; }

private:
    CGolfLogic* mLogic = nullptr;
};

// The setup the stand-in state starts the round with: the user folder's "gamesetup.xml" when the menus
// wrote one, else one player on the yellow tees, stroke play over every hole.
const char* GameState_DefaultSetup();
// Installs the shell's settings as the golf play's (GolfSettings_Set) and the green-speed setter.
void GameState_InstallSettings();
// What the course catalogue does for the menus: the tee object type names from the course information
// file's "Types" element, or the standard names.
void GameState_SetTeeTypeNames(const char* courseInfoPath);
// Copies the shell's settings into what the golf logic reads.
void GameState_CopySettings();
