#pragma once
// The texts of the HUD's confirmation dialog ("Frame_Confirm") and of the online error box ("Error"). The
// operations that show them are members of CGolfHudScreen (GolfHudDialogs.cpp).

#include "engine/core/Str.h"

// The localized text key of a confirmation kind ("exit", "concede", "mulligan", "cleartop",
// "continuematch", "dropplayer"), or null for any other kind (stored as pending but never shown). The
// mulligan's text is followed by whom the mulligan is for.
const char* Hud_GetConfirmText(const char* kind);

// What the dialog asks for a confirmation kind, as it shows it (localized keys and names): one question that
// ends with its question mark and names what it asks about (the round, practice or contest left, the hole
// conceded, the player the mulligan is for or who is dropped), then what the answer does, when it needs
// saying. who: the player named (the mulligan's, the one dropped); empty for none. Empty for a kind the dialog
// does not ask.
struct ConfirmQuestion
{
    Zek::CStr question;
    Zek::CStr note;  // "" or a text that starts with a blank
};
ConfirmQuestion Hud_ConfirmQuestion(const char* kind, const char* who);

// The text of an online error kind 1 to 4, or null for any other kind (the box keeps its text).
const char* Hud_GetOnlineErrorText(int kind);
