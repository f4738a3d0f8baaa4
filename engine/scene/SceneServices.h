#pragma once
// What the scene needs of the systems built on top of it: the render pipeline and the render queue, the
// course environment, the terrain zone manager, the ortho detail texture, the undergrowth and the trees.
// Each is a small interface declared here; the system that provides it installs its implementation once
// at start-up. Until then a silent stand-in answers: it draws nothing, streams nothing, reports no
// terrain, no trees and no water, and never logs.
//
// Every global below is never null; passing null to its setter reinstalls the stand-in. Main thread only.
#include "engine/core/AABB.h"
#include "engine/core/Frustum.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"

#include <cstdint>

class CCamera;
class Material;
class MeshCollision;
class Submesh;
class Texture;
struct VisibleSet;

// The per-frame render pipeline: its targets and passes are created at scene start-up and destroyed at
// shutdown; RenderToTexture renders the scene from a camera into a texture (the large screenshot).
class ISceneRenderPipeline
{
public:
    virtual ~ISceneRenderPipeline() = default;
    virtual void Create() = 0;
    virtual void Destroy() = 0;
    virtual void RenderToTexture(CCamera* camera, Texture* texture, int face, bool fullTerrainDetail,
                                 bool noFoliageFade) = 0;
    // The scene depth of the frame's depth pass; none without one.
    virtual Texture* GetGBufDepth() { return nullptr; }
};

// The render queue that drawables hand their submeshes to. materials may be null (each submesh then
// draws with its own material); userData goes with every item. Returns the number of items added.
class ISceneRenderQueue
{
public:
    virtual ~ISceneRenderQueue() = default;
    virtual int AddSubmeshes(Submesh* const* submeshes, int count, const Zek::Matrix4& world,
                             Material* const* materials, int materialCount, void* userData) = 0;
};

// One water block of the active time of day ("Water2" for the sea, "Water2_Mesh" for lakes and ponds).
struct SceneWaterBump
{
    int32_t angle = 0;      // degrees
    int32_t angleOffs = 0;  // degrees, the second direction's turn from the first
    float speed = 0.0f;
    float speedScale = 1.0f;
    float scale = 0.0f;
    float strength = 0.0f;
};

struct SceneWaterSettings
{
    float reflDistort = 0.0f;
    float refrDistort = 0.0f;
    float specExp = 0.0f;
    float foamTile = 0.0f;
    float foamDepth = 0.0f;
    SceneWaterBump bump[2];
    // Gamma-space colours, 0..1.
    Zek::Vector4 startColor;
    Zek::Vector4 waterColor;
    Zek::Vector4 refractionColor;
    Zek::Vector2 colorDepths;
    // Texture names; empty keeps the materials' own.
    const char* normalMap = "";
    const char* foamMap = "";
};

// The course environment: lighting, wind, the sea level and the render pass in progress.
class ISceneEnvironment
{
public:
    virtual ~ISceneEnvironment() = default;
    // Starts terrain streaming, undergrowth, the detail texture and the "Terrain" and "Sky" entities.
    virtual void Create() = 0;
    virtual void Destroy() = 0;
    // Sun direction and the sun and sky colours of the active time of day into the render globals.
    virtual void UpdateLighting() = 0;
    // Wind.
    virtual void Update(float dt) = 0;
    // The course's sea level in metres.
    virtual float GetSeaLevel() = 0;
    // The direction toward the sun (the sky's); the stand-in gives the lighting's sun.
    virtual void GetSunDirection(Zek::Vector3& out);
    // The course's world direction in degrees, which turns the sun about the vertical; 0 without a course.
    virtual float GetWorldDirection() { return 0.0f; }
    // How much of the active time of day's fog covers the sky box (0 clear); 0 without a course.
    virtual float GetFogOnSkyBox() { return 0.0f; }
    // The water block of the active time of day (mesh: "Water2_Mesh", else "Water2"); null until a course
    // gives one, and the water then draws with its own defaults.
    virtual const SceneWaterSettings* GetWaterSettings(bool) { return nullptr; }
    // The course wind: a unit direction (zero while there is none) and its speed.
    virtual Zek::Vector3 GetWindDirection() { return Zek::Vector3(0.0f, 0.0f, 0.0f); }
    virtual float GetWindSpeed() { return 0.0f; }
    // The environment map the materials sample on texture unit 10; none until the course has one.
    virtual Texture* GetEnvironmentMap() { return nullptr; }
    // The render pass in progress: 0 main colour, 1 depth pre-pass, 2 reflection, 3 shadow cast (with the
    // cascade being drawn), 4 shadow mask. The passes set it; materials, terrain, trees and grass read it.
    virtual void SetRenderPass(int kind, int cascade)
    {
        mRenderPass = kind;
        mRenderCascade = cascade;
    }
    virtual int GetRenderPass() = 0;
    int GetRenderCascade() const { return mRenderCascade; }

protected:
    int mRenderPass = 0;
    int mRenderCascade = 0;
};

// The terrain zones around the camera and their patch level of detail.
class ISceneZoneManager
{
public:
    virtual ~ISceneZoneManager() = default;
    virtual void Update(CCamera* camera) = 0;
    // Update, then whether the terrain around the camera is fully loaded (1 or more) or still streaming (0).
    virtual int UpdateAndReport(CCamera* camera)
    {
        Update(camera);
        return 1;
    }
    // Draws the set's terrain patches in the render pass in progress; orders them for the pass first.
    virtual void RenderTerrain(VisibleSet&) {}
    virtual void BuildPatchSortKeys(CCamera*, VisibleSet&) {}
    // Fills the set's zones and patches with what the six planes see.
    virtual void CullPatches(const Zek::Frustum& frustum, VisibleSet& set) = 0;
    // Terrain quality 0 low, 1 medium, 2 high.
    virtual void SetTerrainQuality(int level) = 0;
    // The terrain height under the point's x and z (with the surface normal when asked), or defaultHeight
    // where the full-resolution heights are not loaded.
    virtual float GetHeight(const Zek::Vector3&, Zek::Vector3*, float defaultHeight) { return defaultHeight; }
    // The nearest height sample under x and z, or -1 where it is not loaded.
    virtual float GetHeightRaw(float, float) { return -1.0f; }
};

// The terrain detail texture around a ground position (x, z).
class ISceneOrthoDetail
{
public:
    virtual ~ISceneOrthoDetail() = default;
    virtual void Update(const Zek::Vector2& groundXZ) = 0;
};

// The grass blocks around the camera.
class ISceneUndergrowth
{
public:
    virtual ~ISceneUndergrowth() = default;
    virtual void Update(CCamera* camera) = 0;
    // Draws the grass: pass 0 main, 1 depth pre-pass, 3 shadow cast.
    virtual void Render(int) {}
    // Its debug view over the frame (console-controlled); nothing by default.
    virtual void DrawDebug(CCamera*) {}
};

// One tree met by a volume query: its world matrix and its type's collision tree.
struct SceneTreeInstance
{
    Zek::Matrix4 world;
    const MeshCollision* collision;
};

// The course's trees.
class ISceneFoliage
{
public:
    virtual ~ISceneFoliage() = default;
    // Fills the set's tree lists for the camera position, the frustum and the set's visible zones.
    virtual void UpdateZoneVisibility(const Zek::Vector3& cameraPosition, const Zek::Frustum& frustum, VisibleSet& set,
                                      bool mainOrDepthPass, bool shadows, bool reflectionPass) = 0;
    // Distance from start to the nearest tree along the segment, or -1.
    virtual float IntersectSegment(const Zek::Vector3& start, const Zek::Vector3& end, bool treeBoxesOnly) = 0;
    // Up to maxCount trees whose boxes overlap the box; returns how many were written.
    virtual int QueryVolume(const Zek::AABB& box, SceneTreeInstance* out, int maxCount) = 0;
    // Orders the set's tree lists for drawing from the camera position.
    virtual void UpdateVisibility(const Zek::Vector3&, VisibleSet&) {}
    // Draws the set's trees: pass 0 and 1 opaque parts, 2 the translucent ones.
    virtual void Render(int, VisibleSet&) {}
    // Debug labels and boxes of the set's trees in the main view (console-controlled); nothing by default.
    virtual void DrawDebug(VisibleSet&) {}
};

// What the view is about: the point (the ball the player watches) that the objects drawn to mark places on
// the course (the pins and their flags, the flag marker) must never hide from the camera. The game installs
// it while a game mode runs; the silent stand-in names no point.
class ISceneSight
{
public:
    virtual ~ISceneSight() = default;
    // The watched point, true; false when there is none.
    virtual bool GetWatchedPoint(Zek::Vector3& point) = 0;
};

extern ISceneRenderPipeline* gSceneRenderPipeline;
extern ISceneRenderQueue* gSceneRenderQueue;
extern ISceneEnvironment* gSceneEnvironment;
extern ISceneZoneManager* gSceneZoneManager;
extern ISceneOrthoDetail* gSceneOrthoDetail;
extern ISceneUndergrowth* gSceneUndergrowth;
extern ISceneFoliage* gSceneFoliage;
extern ISceneSight* gSceneSight;

void SceneServices_SetRenderPipeline(ISceneRenderPipeline* service);
void SceneServices_SetRenderQueue(ISceneRenderQueue* service);
void SceneServices_SetEnvironment(ISceneEnvironment* service);
void SceneServices_SetZoneManager(ISceneZoneManager* service);
void SceneServices_SetOrthoDetail(ISceneOrthoDetail* service);
void SceneServices_SetUndergrowth(ISceneUndergrowth* service);
void SceneServices_SetFoliage(ISceneFoliage* service);
void SceneServices_SetSight(ISceneSight* service);
