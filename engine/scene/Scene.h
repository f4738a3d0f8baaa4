#pragma once
// The scene: the root entities in order, the tree of drawables used for culling and ray queries, the
// cameras the scene keeps for itself ("Reflection Cam", "Tick Cam") and the main render view. One global,
// gScene: started by the game's start-up (Init), updated every frame by the state that shows the course,
// shut down at exit.
//
// A root removed with RemoveEntity leaves its slot empty until the end of the next Update, when the
// empty slots are compacted in one pass; the game only appends roots, so nothing is ever inserted before
// an empty slot.
//
// Main thread only; Update must not run while a view is being rendered.
#include "engine/core/Array.h"
#include "engine/core/DynTree.h"
#include "engine/core/Vector.h"
#include "engine/render/MeshCollision.h"
#include "engine/scene/SceneQueries.h"

#include <cstdint>

class CCamera;
class Entity;
class FrameBuffer;
class Texture;
class CShadowCascades;

// One render view of the scene.
struct SceneView
{
    CCamera* camera = nullptr;           // culls and decides the level of detail
    CCamera* renderCamera = nullptr;     // the frame is drawn from it; the same as camera unless given
    FrameBuffer* frameBuffer = nullptr;  // the final image's; none = the window
    CShadowCascades* shadows = nullptr;  // made on first use, owned by the view
    int32_t viewport[4] = {0, 0, 0, 0};  // x, y, width, height
};

class CScene
{
public:
    using PhysicsStep = void (*)(float dt);

    CScene();
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Registers the component types, applies the quality preset, makes the cameras, the main view, the
    // render pipeline and the course environment. Always true.
    bool Init(PhysicsStep step);
    void Shutdown();

    // A parentless entity goes into the root list by mode (Entity::InsertMode; relative names the root
    // to insert before or after); either way the subtree joins the scene.
    void AddEntity(Entity* entity, int mode = 1, Entity* relative = nullptr);
    static void SetSceneRecursive(CScene* scene, Entity* entity);
    // Takes the subtree out of the scene at once; a root's slot is emptied until the next compaction.
    void RemoveEntity(Entity* entity);
    static void DetachRecursive(Entity* entity);
    Entity* RemoveEntityByName(const char* name);
    // The first root with exactly that name (case-sensitive); children are not searched.
    Entity* FindEntity(const char* name) const;
    void CompactEntities();
    // The frame's update of everything in the scene, seen from the camera; dt in seconds.
    void Update(CCamera* camera, float dt);

    // Queries (SceneQueries.cpp).
    // mask: drawable flags every kept drawable must have (CullMask).
    void Cull(CCamera* camera, VisibleSet& set, uint32_t mask);
    bool Raycast(const Zek::Vector3& start, const Zek::Vector3& end, int ignoreProxy, RayHit& hit);
    float GetWaterLevel(const Zek::Vector3& position);
    // Drawables with a collision tree whose leaf contains (x, z) and whose mesh a vertical ray hits.
    int QueryWaterCandidates(const Zek::Vector2& groundXZ, Zek::TSmallArray<Drawable*, 64>& list);
    int QueryBox(const Zek::AABB& box, int ignoreProxy, Zek::TSmallArray<Drawable*, 16>& list, bool collidableOnly);
    // Appends the contacts of the sphere with collidable drawables and trees; returns how many it added.
    int CollectTriangles(int ignoreProxy, const Zek::Vector3& centre, float radius, CollisionContactList& contacts,
                         int optionA, float optionB);

    // The frame (SceneRender.cpp). afterOpaque runs after the opaque pass, before the refractive layer.
    void Render(CCamera* camera, CCamera* renderCamera, void (*afterOpaque)());
    void SetupView(SceneView& view, CCamera* camera, CCamera* renderCamera, Texture* target, bool createShadows);
    void RenderView(SceneView& view, void (*afterOpaque)());
    void RenderOpaque(VisibleSet& set);
    void RenderTranslucent(VisibleSet& set);
    void RenderDepthPass(CCamera* camera, VisibleSet& set);
    // The view's shadow cascades into their atlas (ShadowCascades.cpp).
    void RenderShadowCascades(SceneView& view);
    // The debug overlays (SceneDebug.cpp): target tiles and the cascades after the frame, the bounding
    // volumes and water heights inside it.
    void RenderDebugViews(CCamera* camera);
    void DrawDebugShapes(CCamera* renderCamera);
    void SetupReflection(CCamera* camera, VisibleSet& set);
    void RenderReflection(CCamera* renderCamera);
    // Renders from the camera into the texture; colourDepth above 0 replaces the water's colour depth for
    // this render. Every variable it overrides is put back.
    void RenderToTexture(CCamera* camera, Texture* texture, float colourDepth, bool fullTerrainDetail,
                         bool noFoliageFade);

    int GetRootSlotCount() const { return roots.Count(); }
    Entity* GetRootSlot(int i) const { return roots[i]; }

    Zek::TArray<Entity*> roots;
    Zek::TPodArray<int32_t> pendingRemovals;
    DynTree drawableTree;
    PhysicsStep physicsStep = nullptr;
    float waterLevel = 0.0f;
    CCamera* reflectionCamera = nullptr;
    CCamera* tickCamera = nullptr;
    SceneView* mainView = nullptr;
    FrameBuffer* renderToTextureBuffer = nullptr;
    int32_t sceneMaterialLib = -1;  // load number of the scene's material library
};

// Gives back the depth-view materials the debug overlay took on first use.
void Scene_ReleaseDebugMaterials();

// The scene's material library (water, sky, occlusion blur, depth views).
extern const char* const kSceneMaterials;

extern CScene gScene;

// The graphics quality preset (0 low, 1 medium, 2 high): the log line, the terrain quality and the
// console variables of the level.
void Scene_ApplyQualityPreset(int level);

// Gives back what a course's entities left spare once they are gone: the blocks of the entity and component pools
// that hold no object, the guid map's room, and the allocator's freed pages. Without it a course of a million
// entities would leave the game holding their memory for whatever it plays next. The course's unload calls it;
// main thread, tens of milliseconds after such a course.
void Scene_ReleaseSpareMemory();
