#pragma once
// Puts the foundation's global systems back the way a test program starts with them, for the fixtures that
// change them. Each reset needs only the foundation library.

#include "engine/core/DebugText.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"

// No read or write root: paths are taken as they are given.
inline void TestReset_DataPaths()
{
    Zek::SetDataPaths("", "");
}

// No search paths: files are found only where their path says. Bounded, so a path that will not go away
// cannot hang the test.
inline void TestReset_SearchPaths()
{
    for (int guard = 0; Zek::gSearchPaths.Count() > 0 && guard < 100; ++guard)
        Zek::RemoveSearchPath(Zek::CStrL(Zek::gSearchPaths[0].path).GetBuffer());
}

// The engine log writes to "/dev/null", where the tests keep it between cases.
inline void TestReset_Log()
{
    gLog.Open("/dev/null");
}

// No debug texts on screen.
inline void TestReset_DebugTexts()
{
    gDebugTexts.Clear();
}
