#pragma once
// The texts of the HUD's confirmation dialog ("Frame_Confirm") and of the online error box ("Error"). The
// operations that show them are members of CGolfHudScreen (GolfHudDialogs.cpp).

// The localized text key of a confirmation kind ("exit", "concede", "mulligan", "cleartop",
// "continuematch", "dropplayer"), or null for any other kind (stored as pending but never shown). The
// mulligan's text is followed by whom the mulligan is for.
const char* Hud_GetConfirmText(const char* kind);

// The text of an online error kind 1 to 4, or null for any other kind (the box keeps its text).
const char* Hud_GetOnlineErrorText(int kind);
