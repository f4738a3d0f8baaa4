/*
 * Saves through a temporary file, which either failing step deletes before returning false.
 */
#include "game/golf/play/GolfLogicFile.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"

#include <cstdio>

bool GolfLogic_WriteFileReplacing(const char* path, const char* data, int length)
{
    // Staying in the target's folder matters: a rename cannot cross file systems.
    Zek::CStrL temp(path);
    temp += ".tmp";
    if (!Zek::SaveFile(temp.GetBuffer(), data, length))
    {
        gLog.Warning("Could not write \"%s\"", temp.GetBuffer());
        // A failed write may have left part of the data.
        std::remove(temp.GetBuffer());
        return false;
    }
    if (std::rename(temp.GetBuffer(), path) != 0)
    {
        gLog.Warning("Could not replace \"%s\"", path);
        std::remove(temp.GetBuffer());
        return false;
    }
    return true;
}
