/*
 * Loads the golf material library and unloads it at shutdown, taking the presence of one material
 * as proof that the library is there. If that material was already loaded elsewhere, no load
 * number is stored and unloading does nothing.
 */
#include "game/golf/GolfContent.h"

#include "engine/render/ResourceFactory.h"

namespace
{
int gGolfLibLoadNumber = -1;
}

bool Golf_LoadContent()
{
    if (gResourceFactory.FindMaterial(kBallPathMaterial))
        return true;
    // Kept until the game shuts down (Golf_UnloadContent), like the engine's own library.
    const int loadNumber = gResourceFactory.LoadMaterialLib(kGolfMaterialLib, -1);
    if (loadNumber >= 0)
        gGolfLibLoadNumber = loadNumber;
    return gResourceFactory.FindMaterial(kBallPathMaterial) != nullptr;
}

void Golf_UnloadContent()
{
    if (gGolfLibLoadNumber < 0)
        return;
    gResourceFactory.UnloadMaterialLib(gGolfLibLoadNumber);
    gGolfLibLoadNumber = -1;
}
