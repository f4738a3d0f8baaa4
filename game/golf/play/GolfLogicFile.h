#pragma once
// How the golf logic writes its files (saved game, statistics, top lists): the new text goes to a
// temporary file beside the target and is renamed over it, so a crash or a full disc while writing
// never leaves a half-written file where the old one was.

#include "engine/core/Str.h"

// Writes the bytes to path + ".tmp", then renames that file to path. False, with a log line naming the
// file, when either step fails; the old file then stays as it was.
bool GolfLogic_WriteFileReplacing(const char* path, const char* data, int length);
