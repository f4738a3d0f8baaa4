#pragma once
// Keeps the bearer tokens of the online side out of the logs: every value of a member or attribute named
// "game_identifier" (the round text's per-player token), "gameid" (the set-up's copy of it) or
// "Authorization" (a header or member) becomes "****", wherever it stands in the text: JSON (also escaped
// inside a string), XML attributes, or a header line ("Authorization: Bearer ****" keeps its "Bearer").
// The names are matched in any case. Installed as the filter of the game log, the engine log and the
// online side's logs (Zek::CLog::SetFilter).

#include "engine/core/Str.h"

void LogMask_Secrets(Zek::CStrL& text);
