#pragma once
// The user's settings as the golf play reads them: the golf play sits below the settings and sees them
// through its settings seam (game/golf/course/CourseSettings.h) and the copy in gGolfLogicSettings.

// Installs the settings as the golf play's (GolfSettings_Set), the green-speed setter and the in-game
// settings page.
void GameState_InstallSettings();
// Copies the settings (and the last provider status) into what the golf logic reads.
void GameState_CopySettings();
