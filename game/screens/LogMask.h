#pragma once
// Keeps the bearer tokens of the online side out of the logs by their names, for the values the game does
// not know yet (a round text is logged as it arrives; the values the game holds are masked by value in
// every log, engine/core/Secrets.h): every value of a member or attribute named "game_identifier" (the
// round text's per-player token), "gameid" (the set-up's copy of it) or "Authorization" (a header or
// member) becomes "****", wherever it stands in the text. The names are matched in any case and read as the
// game's JSON reader reads them: escapes decoded ("game\u005fidentifier"), every byte it skips (1 up to the
// blank: form feeds, vertical tabs, line breaks...) before the separator (':' or '='), in a JSON text logged
// as it is or inside a string (escaped once or more, its quotes written as \" or \u0022), percent-encoded
// in an address ("game%5Fidentifier="), in a text cut off at the log line's limit, in XML attributes,
// "name=value" pairs and header lines ("Authorization: Bearer ****" keeps its "Bearer"). A value is a
// string's content, a number or literal, or a whole object or array. A value found so is masked wherever
// else the text holds it, in the spellings the registry knows.
//
// One pass per level of quoting, whatever the text: what a value's reading learns (where a string or an
// object ends) is kept for the next, and a text made to cost more than kWorkPerByte steps a byte is masked
// from the value being read to its end.
//
// Installed as the filter of the game log, the engine log, the online side's logs and the web kit's log
// (Zek::CLog::SetFilter).

#include "engine/core/Str.h"

void LogMask_Secrets(Zek::CStrL& text);
