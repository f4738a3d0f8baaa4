#include "game/golf/course/GolfContent.h"

#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"

#include <cstdlib>

namespace
{
int gGolfLibLoadNumber = -1;
}

bool Golf_LoadContent()
{
    if (gResourceFactory.FindMaterial(kBallPathMaterial))
        return true;
    // Kept until the game shuts down (Golf_UnloadContent), like the engine's own library. A program that
    // never shuts golf play down (a test) gives the library back at exit, before any static object is
    // destroyed, so its materials' texts are freed.
    const int loadNumber = gResourceFactory.LoadMaterialLib(kGolfMaterialLib, -1);
    if (loadNumber >= 0)
        gGolfLibLoadNumber = loadNumber;
    static const bool atExit = std::atexit(Golf_UnloadContent) == 0;
    (void)atExit;
    return gResourceFactory.FindMaterial(kBallPathMaterial) != nullptr;
}

void Golf_UnloadContent()
{
    if (gGolfLibLoadNumber < 0)
        return;
    gResourceFactory.UnloadMaterialLib(gGolfLibLoadNumber);
    gGolfLibLoadNumber = -1;
}

void Golf_PrepareRoundContent()
{
    const bool meshes = gRenderer != nullptr;
    gResourceLoader.Queue(
        [meshes]
        {
            if (meshes)
                for (const char* mesh : {kGolfBallMesh, kCupMesh, kFlagMarkerMesh})
                    gResourceFactory.PrepareMesh(mesh);
            gResourceFactory.PrepareSound(kBounceSoundPath);
        },
        nullptr);
}
