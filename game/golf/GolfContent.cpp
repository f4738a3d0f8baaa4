#include "game/golf/GolfContent.h"

#include "engine/render/ResourceFactory.h"

bool Golf_LoadContent()
{
    if (gResourceFactory.FindMaterial(kBallPathMaterial))
        return true;
    // Kept for the whole run, like the engine's own library.
    gResourceFactory.LoadMaterialLib(kGolfMaterialLib, -1);
    return gResourceFactory.FindMaterial(kBallPathMaterial) != nullptr;
}
