/*
 * Starts and stops the engine's scene for the game and keeps its one camera in gGameCamera. The
 * render queue, the pipeline and the landscape are installed before the scene starts; shutdown
 * ends the scene before the landscape is removed.
 */
#include "game/shell/SceneWiring.h"

#include "engine/landscape/Environment.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ParticleFX.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"

bool Game_SceneInit()
{
    RenderQueue_Install();
    RenderPipeline_Install();
    Landscape_Install();
    return gScene.Init(nullptr);
}

void Game_SceneShutdown()
{
    gScene.Shutdown();
    Landscape_Uninstall();
}

void Game_CreateGameCamera()
{
    // A second call keeps the existing camera, so pointers to it stay valid.
    if (gGameCamera)
        return;
    gGameCamera = CreateCameraEntity("Game Camera");
    gGameCamera->SetPerspectiveHFov(72.0f, 1.0f, 4000.0f, 0.0f);
}

void Game_DeleteGameCamera()
{
    DeleteCameraEntity(gGameCamera);
    gGameCamera = nullptr;
}

bool Game_RegisterParticleFX(int count)
{
    return RegisterParticleFXType(count);
}
