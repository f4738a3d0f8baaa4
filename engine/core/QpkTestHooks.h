#pragma once
// Seams the tests and benchmarks watch and reset the archives' shared directories with; the game never calls
// them.

#include "engine/core/Qpk.h"

namespace Zek
{

// How many directories have been read from the disc since the start.
int Qpk_DirectoryReads();
// How many of them the calling thread read (what the frame itself read).
int Qpk_DirectoryReadsOnThisThread();
// Forgets every directory kept (holders keep theirs).
void Qpk_ForgetDirectories();

}  // namespace Zek
