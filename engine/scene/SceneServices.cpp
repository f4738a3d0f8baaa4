/*
 * Holds the global pointers through which the scene reaches its optional systems, and the
 * do-nothing objects they point to until a real system is installed. Callers use the pointers
 * without a null test, because each setter swaps a null argument for the matching silent object.
 * Calls that a silent class does not override fall through to the defaults in the interface.
 */
#include "engine/scene/SceneServices.h"

#include "engine/render/RenderCamera.h"

namespace
{

class SilentRenderPipeline final : public ISceneRenderPipeline
{
public:
    void Create() override {}
    void Destroy() override {}
    void RenderToTexture(CCamera*, Texture*, int, bool, bool) override {}
};

class SilentRenderQueue final : public ISceneRenderQueue
{
public:
    // Zero tells the caller that no item was queued.
    int AddSubmeshes(Submesh* const*, int, const Zek::Matrix4&, Material* const*, int, void*) override { return 0; }
};

class SilentEnvironment final : public ISceneEnvironment
{
public:
    void Create() override {}
    void Destroy() override {}
    void UpdateLighting() override {}
    void Update(float) override {}
    float GetSeaLevel() override { return 0.0f; }
    // Returns what the inherited SetRenderPass stored, so code that branches on the pass number
    // works without a real environment.
    int GetRenderPass() override { return mRenderPass; }
};

// Inherits UpdateAndReport, which returns 1, so a caller waiting for terrain to load goes on at
// once.
class SilentZoneManager final : public ISceneZoneManager
{
public:
    void Update(CCamera*) override {}
    void CullPatches(const Zek::Frustum&, VisibleSet&) override {}
    void SetTerrainQuality(int) override {}
};

class SilentOrthoDetail final : public ISceneOrthoDetail
{
public:
    void Update(const Zek::Vector2&) override {}
};

class SilentUndergrowth final : public ISceneUndergrowth
{
public:
    void Update(CCamera*) override {}
};

class SilentFoliage final : public ISceneFoliage
{
public:
    void UpdateZoneVisibility(const Zek::Vector3&, const Zek::Frustum&, VisibleSet&, bool, bool, bool) override {}
    // -1 means that the segment met no tree; 0 would read as a hit at its start.
    float IntersectSegment(const Zek::Vector3&, const Zek::Vector3&, bool) override { return -1.0f; }
    int QueryVolume(const Zek::AABB&, SceneTreeInstance*, int) override { return 0; }
};

class SilentSight final : public ISceneSight
{
public:
    bool GetWatchedPoint(Zek::Vector3&) override { return false; }
};

SilentRenderPipeline sSilentRenderPipeline;
SilentRenderQueue sSilentRenderQueue;
SilentEnvironment sSilentEnvironment;
SilentZoneManager sSilentZoneManager;
SilentOrthoDetail sSilentOrthoDetail;
SilentUndergrowth sSilentUndergrowth;
SilentFoliage sSilentFoliage;
SilentSight sSilentSight;

}  // namespace

// These addresses are constants, so the pointers are already set when constructors of other global
// objects run.
ISceneRenderPipeline* gSceneRenderPipeline = &sSilentRenderPipeline;
ISceneRenderQueue* gSceneRenderQueue = &sSilentRenderQueue;
ISceneEnvironment* gSceneEnvironment = &sSilentEnvironment;
ISceneZoneManager* gSceneZoneManager = &sSilentZoneManager;
ISceneOrthoDetail* gSceneOrthoDetail = &sSilentOrthoDetail;
ISceneUndergrowth* gSceneUndergrowth = &sSilentUndergrowth;
ISceneFoliage* gSceneFoliage = &sSilentFoliage;
ISceneSight* gSceneSight = &sSilentSight;

// Stores the pointer alone, as the other setters do. The service stays the property of its owner,
// who must pass null here before destroying it.
void SceneServices_SetRenderPipeline(ISceneRenderPipeline* service)
{
    gSceneRenderPipeline = service ? service : &sSilentRenderPipeline;
}

void SceneServices_SetRenderQueue(ISceneRenderQueue* service)
{
    gSceneRenderQueue = service ? service : &sSilentRenderQueue;
}

void SceneServices_SetEnvironment(ISceneEnvironment* service)
{
    gSceneEnvironment = service ? service : &sSilentEnvironment;
}

void SceneServices_SetZoneManager(ISceneZoneManager* service)
{
    gSceneZoneManager = service ? service : &sSilentZoneManager;
}

void SceneServices_SetOrthoDetail(ISceneOrthoDetail* service)
{
    gSceneOrthoDetail = service ? service : &sSilentOrthoDetail;
}

void SceneServices_SetUndergrowth(ISceneUndergrowth* service)
{
    gSceneUndergrowth = service ? service : &sSilentUndergrowth;
}

void SceneServices_SetFoliage(ISceneFoliage* service)
{
    gSceneFoliage = service ? service : &sSilentFoliage;
}

// Reads the render globals at each call, so the answer follows later lighting changes.
void ISceneEnvironment::GetSunDirection(Zek::Vector3& out)
{
    out = gRenderGlobals.sunDirection;
}

void SceneServices_SetSight(ISceneSight* service)
{
    gSceneSight = service ? service : &sSilentSight;
}
