#pragma once
// "Settings", the settings screen reached from the main menu and the online lobby: the settings page on its
// own document, plus what only this screen offers: the choice of the launch monitor and the foam ball (both
// used from the next start on, which "FrameRestart" tells), the path of the outside ball-flight program, the
// closest-to-the-pin shot count kept at one or more, quitting the game, and leaving with saving.
// Main thread only.

#include "game/screens/StateBase.h"

class CState_Settings : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override;
    // The state base's update; once the closing notice has been drawn after "FrameExit", the pause and the
    // request to close the window.
    void Update(float dt) override;
    void ProcessGui() override;
    void RenderOverlay() override;
    bool OnInput(const InputEvent&) override { return false; }

    // The title of the ball-flight program's file dialog and what "EditBoxBFPath" shows when no usable
    // program was chosen.
    static const char* const kProgramDialogTitle;
    static const char* const kProgramPathNotSet;
    // How long the quit button waits after the launch monitor's connection is shut down, milliseconds.
    static int sQuitPauseMs;

private:
    void OnClick(Zek::CGuiFrame* frame);
    void ChooseProgramPath();
    void Quit();
    void OnShotCountEdited(Zek::CGuiFrame* box);

    bool mQuitting = false;     // "FrameExit" was clicked: the provider is shut down, the notice shows
    bool mNoticeDrawn = false;  // a frame with the notice has been drawn since
};

// True when the file at path is one of the outside ball-flight programs (by its name, ignoring case) and
// exists.
bool Settings_IsBallFlightProgram(const char* path);
