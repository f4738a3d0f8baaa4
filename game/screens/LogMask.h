#pragma once
// Keeps the bearer tokens of the online side out of the logs: every value of a member or attribute named
// "game_identifier" (the round text's per-player token), "gameid" (the set-up's copy of it) or
// "Authorization" (a header or member) becomes "****", wherever it stands in the text. The names are
// matched in any case and read as JSON reads them: escapes decoded ("game\u005fidentifier"), any blanks,
// tabs and line breaks before the separator (':' or '='), in a JSON text logged as it is or inside a string
// (escaped once or more, its quotes written as \" or \u0022), in a text cut off at the log line's limit,
// in XML attributes, "name=value" pairs and header lines ("Authorization: Bearer ****" keeps its
// "Bearer"). A value is a string's content, a number or literal, or a whole object or array. Besides, the
// JSON documents of the text are parsed: a value found under a secret name there is masked wherever else
// the text holds it. Installed as the filter of the game log, the engine log and the online side's logs
// (Zek::CLog::SetFilter); the web kit's own log lines go through it too.

#include "engine/core/Str.h"

void LogMask_Secrets(Zek::CStrL& text);
