/*
 * Starts, updates and ends the scene and keeps its list of root entities. Init applies the quality
 * preset, makes the cameras and the main view, then creates the pipeline and the environment;
 * Shutdown releases them. AddEntity and RemoveEntity change the root list and walk the subtree to
 * tell its components. Update copies the given camera into tickCamera, steps physics, updates the
 * roots, closes emptied slots and then updates the systems that follow the camera. The screenshot
 * command renders from tickCamera too, so it shows the view of the last Update.
 */
#include "engine/scene/Scene.h"

#include "engine/framework/Console.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/FileWriter.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Sound.h"
#include "engine/framework/Window.h"
#include "engine/render/Image.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Cloth.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/MeshGrounder.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/PolyMesh.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/ShadowCascades.h"
#include "engine/scene/Spline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

CConsoleVar sc_PhysicsTimeScale("sc_PhysicsTimeScale", 1.0f, 1.0f, -1.0f);
CConsoleVar entity_info("entity_info", 0, 1, -1);
CConsoleVar obj_cull_pixel_threshold("obj_cull_pixel_threshold", 6, 1, -1);
CConsoleVar query_test("query_test", 0, 1, -1);

CScene gScene;

const char* const kSceneMaterials = "content/materials/scene.smt";

namespace
{

// The variable of that name, or null when no variable of it is registered.
CConsoleVar* FindConsoleVar(const char* name)
{
    CCommandManager* manager = CCommandManager::Get();
    for (CommandEntry* e = manager ? manager->GetBucket(name) : nullptr; e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return static_cast<CConsoleVar*>(e->userData);
    return nullptr;
}

// Sets a variable owned by another system; nothing when that system is not part of the program.
void SetConsoleVar(const char* name, const char* value)
{
    if (CConsoleVar* var = FindConsoleVar(name))
        var->SetFromText(value);
}

void HiResShotCommand(const char** args, int argCount)
{
    if (argCount < 2)
    {
        gConsole.Print("Usage: sc_HiResShot [resX] [resY]");
        return;
    }
    if (!gRenderer)
        return;
    const int maxSize = gRenderer->GetCaps()->maxTextureSize > 0 ? gRenderer->GetCaps()->maxTextureSize : 1;
    // Both sizes are kept between 1 and the largest texture size: with a limit of 4096, the
    // arguments 5000 and abc give 4096 by 1, as atoi turns the text into 0.
    const int width = std::clamp(std::atoi(args[0]), 1, maxSize);
    const int height = std::clamp(std::atoi(args[1]), 1, maxSize);
    Texture* texture = gRenderer->CreateTexture2D("hires", width, height, PF_8888, 1, 1, nullptr);
    if (!texture)
        return;
    gSceneRenderPipeline->RenderToTexture(gScene.tickCamera, texture, 0, true, true);
    // Shared, because the queued job can run after this function has returned and must keep the
    // pixels alive. The texture can be destroyed at once, since its content has been read back by
    // then.
    auto image = std::make_shared<Zek::CImage>();
    if (gRenderer->ReadTextureToImage(texture, *image, 0, PF_8888, 0))
    {
        // Named, packed and saved off the frame.
        gFileWriter.Queue(
            [image]
            {
                const Zek::CStrL path = MakeUniqueFileName("ScreenShots/", "png");
                if (!image->SavePng(path.GetBuffer(), true))
                    gLog.Warning("Could not save '%s'", path.GetBuffer());
            });
    }
    gRenderer->DestroyTexture(texture);
}

// The graphics quality level, 0 low, 1 medium, 2 high, as the renderer's capability record gives it (the
// engine's GetGraphicsQuality reads the same record; the scene does not need the engine loop for it).
int SceneGraphicsQuality()
{
    const int quality = gRenderer ? gRenderer->GetCaps()->quality : 0;
    return quality == 1 || quality == 2 ? quality : 0;
}

}  // namespace

void Scene_ApplyQualityPreset(int level)
{
    // High sets only the terrain quality and leaves the console variables as they are; any level
    // below 1 counts as low.
    if (level >= 2)
    {
        gLog.Printf("HIGH Quality\n");
        gSceneZoneManager->SetTerrainQuality(2);
    }
    else if (level == 1)
    {
        gLog.Printf("MEDIUM Quality\n");
        gSceneZoneManager->SetTerrainQuality(1);
        SetConsoleVar("f_LODStart", "60");
        SetConsoleVar("f_LODRange", "5");
        obj_cull_pixel_threshold.SetIntValue(8);
    }
    else
    {
        gLog.Printf("LOW Quality\n");
        gSceneZoneManager->SetTerrainQuality(0);
        SetConsoleVar("ug_Enabled", "0");
        SetConsoleVar("f_LODStart", "25");
        SetConsoleVar("f_LODRange", "5");
        SetConsoleVar("r_textureFilter", "bilinear");
        SetConsoleVar("rs_Enable", "1");
        SetConsoleVar("pipe_DepthPass", "0");
        SetConsoleVar("pipe_Msaa", "0");
        SetConsoleVar("pipe_Refraction", "0");
        obj_cull_pixel_threshold.SetIntValue(12);
    }
}

CScene::CScene() : roots(64), drawableTree(512) {}

// Frees nothing behind the raw pointers: the view, the cameras and the frame buffer are released
// by Shutdown.
CScene::~CScene() = default;

bool CScene::Init(PhysicsStep step)
{
    RegisterMeshComponentType(1024);
    RegisterMeshGrounderType(8);
    RegisterDecalType(8);
    RegisterSplineMeshType(8);
    RegisterSplinePathType(8);
    RegisterWaterMeshType(8);
    RegisterAnimatorType(8);
    RegisterClothComponentType(8);
    RegisterPolyMeshType(8);

    // Comes before the pipeline and the environment are created, so that they start with the
    // level's variables, such as pipe_Msaa, already in place.
    Scene_ApplyQualityPreset(SceneGraphicsQuality());
    physicsStep = step;
    Camera_InstallRenderUniforms(true);
    reflectionCamera = CreateCameraEntity("Reflection Cam");
    tickCamera = CreateCameraEntity("Tick Cam");

    gLog.Printf("Creating Main Render View\n");
    mainView = new SceneView();
    if (gRenderer)
        renderToTextureBuffer = gRenderer->CreateFrameBuffer();
    RegisterCommand("sc_HiResShot", HiResShotCommand, -1);

    // The water, sky, occlusion-blur and depth-view materials the passes and the environment ask for.
    if (gRenderer && sceneMaterialLib < 0)
        sceneMaterialLib = gResourceFactory.LoadMaterialLib(kSceneMaterials, -1);
    gLog.Printf("Creating pipeline\n");
    gSceneRenderPipeline->Create();
    gLog.Printf("Creating environment\n");
    gSceneEnvironment->Create();
    return true;
}

void CScene::Shutdown()
{
    gSceneEnvironment->Destroy();
    // Entities still in the list are reported, not deleted. A slot can be null here when a root
    // was removed after the last compaction.
    for (Entity* e : roots)
        if (e)
            gLog.Warning("Entity '%s' was not removed from scene", e->name.GetBuffer());
    roots.Clear();
    pendingRemovals.Clear();
    // The cached prefabs hold meshes and materials: they go before the resources are counted at exit.
    gPrefabCache.Clear();
    gSceneRenderPipeline->Destroy();
    Scene_ReleaseDebugMaterials();
    if (sceneMaterialLib >= 0)
        gResourceFactory.UnloadMaterialLib(sceneMaterialLib);
    sceneMaterialLib = -1;
    if (renderToTextureBuffer && gRenderer)
        gRenderer->DestroyFrameBuffer(renderToTextureBuffer);
    renderToTextureBuffer = nullptr;
    // SceneView has no destructor that frees its shadows, so they are deleted while the view still
    // points to them.
    if (mainView)
        delete mainView->shadows;
    delete mainView;
    mainView = nullptr;
    Camera_InstallRenderUniforms(false);
    DeleteCameraEntity(reflectionCamera);
    DeleteCameraEntity(tickCamera);
    reflectionCamera = nullptr;
    tickCamera = nullptr;
}

void CScene::AddEntity(Entity* entity, int mode, Entity* relative)
{
    if (!entity)
        return;
    if (!entity->parent)
    {
        int index = roots.Count();
        switch (mode)
        {
        case Entity::INSERT_FRONT:
            index = 0;
            break;
        case Entity::INSERT_BEFORE:
            index = roots.IndexOf(relative);
            break;
        case Entity::INSERT_AFTER:
        {
            const int at = roots.IndexOf(relative);
            // A root that is not found stays negative instead of becoming 0, which would mean the
            // front; one found in slot 2 gives 3.
            index = at < 0 ? at : at + 1;
            break;
        }
        default:
            break;
        }
        roots.InsertAt(index, entity);
    }
    SetSceneRecursive(this, entity);
}

// Components are told only when their entity's scene changes, so adding a subtree again does not
// notify them twice. The walk continues below entities already in the scene, which picks up
// children attached since. The scene pointer is set first, so OnAddedToScene can use it.
void CScene::SetSceneRecursive(CScene* scene, Entity* entity)
{
    if (entity->scene != scene)
    {
        entity->scene = scene;
        for (int i = 0; i < entity->components.Count(); ++i)
            entity->components[i]->OnAddedToScene();
    }
    for (int i = 0; i < entity->children.Count(); ++i)
        SetSceneRecursive(scene, entity->children[i]);
}

void CScene::RemoveEntity(Entity* entity)
{
    if (!entity)
        return;
    if (!entity->parent)
    {
        const int i = roots.IndexOf(entity);
        if (i >= 0)
        {
            // Emptied rather than erased, as Update may be walking the list: erasing slot 3 would
            // move the next root into it and the loop would skip that root.
            roots[i] = nullptr;
            pendingRemovals.Add(i);
        }
    }
    DetachRecursive(entity);
}

void CScene::DetachRecursive(Entity* entity)
{
    // The callbacks run while the entity still points at its scene; the pointer is cleared only
    // after them.
    for (int i = 0; i < entity->components.Count(); ++i)
        entity->components[i]->OnRemovedFromScene();
    entity->scene = nullptr;
    for (int i = 0; i < entity->children.Count(); ++i)
        DetachRecursive(entity->children[i]);
}

Entity* CScene::RemoveEntityByName(const char* name)
{
    Entity* e = FindEntity(name);
    if (e)
        RemoveEntity(e);
    return e;
}

Entity* CScene::FindEntity(const char* name) const
{
    if (!name)
        return nullptr;
    for (Entity* e : roots)
        if (e && e->name == name)
            return e;
    return nullptr;
}

void CScene::CompactEntities()
{
    // The stored indices are not read; the list only tells whether there is a slot to close.
    if (pendingRemovals.IsEmpty())
        return;
    // The emptied slots (those the removals name: a root slot is emptied by RemoveEntity alone) go in one pass, the
    // others keeping their order: a course that leaves ten thousand roots at once costs what its roots are, not
    // their square.
    int kept = 0;
    // kept never passes i, so no root is overwritten before it has moved: A, null, B, null, C
    // becomes A, B, C with kept at 3, and the last two slots are cut.
    for (int i = 0; i < roots.Count(); ++i)
        if (roots[i])
            roots[kept++] = roots[i];
    roots.RemoveLast(roots.Count() - kept);
    pendingRemovals.Clear();
}

void CScene::Update(CCamera* camera, float dt)
{
    // The later steps work from this copy; when camera is null they go on from the previous one.
    if (camera && tickCamera)
        camera->CopyTo(tickCamera);
    gSceneEnvironment->UpdateLighting();
    // Only physics time is scaled: at 0.5 a frame of 0.016 s steps physics by 0.008 s, while the
    // entities get the full dt. Physics goes first, so the entity updates see its result.
    if (physicsStep)
        physicsStep(dt * sc_PhysicsTimeScale.GetFloat());
    // The count is read anew for every slot: roots appended by an update are updated this frame.
    for (int i = 0; i < roots.Count(); ++i)
        if (Entity* e = roots[i])
            e->Update(dt);
    // Waits until the loop has ended, because it moves roots to other slots.
    CompactEntities();
    gSceneZoneManager->Update(tickCamera);
    if (tickCamera)
    {
        const Zek::Vector3 p = tickCamera->GetPosition();
        gSceneOrthoDetail->Update(Zek::Vector2(p.x, p.z));
    }
    gSceneEnvironment->Update(dt);
    gSceneUndergrowth->Update(tickCamera);
    if (tickCamera && tickCamera->entity)
        Sound_UpdateListener(tickCamera->entity->GetWorldMatrix());
    if (entity_info.GetInt() != 0)
        ListComponentTypes();
}

void Scene_ReleaseSpareMemory()
{
    Entity::sPool.Trim();
    gComponentRegistry.TrimPools();
    UnknownComponent::sPool.Trim();
    PrefabInstance::sPool.Trim();
    GolfPin::sPool.Trim();
    gEntityGuidMap.ShrinkToFit();
    // Comes last, because the allocator can give back only the memory that the trims above have
    // already freed.
    Platform_ReleaseFreedMemory();
}
