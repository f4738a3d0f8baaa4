#pragma once
// The ortho detail texture "OrthoDetail": the terrain's detailed surface colouring seen from straight
// above, for a square region of the course around the camera, sampled by the grass through uvTransform.
// It is rendered again only when the camera enters another cell or the margin changes, and only once
// every zone under the region has its detail mask. It exists only while grass is enabled.
//
// Main thread only, inside the scene update.
#include "engine/core/Array.h"
#include "engine/core/Vector.h"
#include "engine/scene/SceneServices.h"

class FrameBuffer;
class Material;
class Texture;
struct TerrainZone;

// One 16 m terrain tile of the region.
struct OrthoDetailTile
{
    Zek::Vector2 origin;
    TerrainZone* zone = nullptr;
    uint8_t count = 0;
    uint8_t surfaces[4] = {0x80, 0x80, 0x80, 0x80};
};

class COrthoDetail : public ISceneOrthoDetail
{
public:
    void Init(float cellSize, bool enabled);
    void Shutdown();
    void Invalidate() { valid = false; }
    // The scene's per-frame call: the camera's ground position with t_DetailTextureDistance as margin.
    void Update(const Zek::Vector2& groundXZ) override;
    void Update(const Zek::Vector2& groundXZ, float margin);
    bool IsValid() const { return valid; }
    bool IsEnabled() const { return enabled; }

    // The region of a cell with a margin, and the mapping of it onto 0..1.
    static void GetRegion(const Zek::Vector2i& cell, float cellSize, float margin, Zek::Vector2& min,
                          Zek::Vector2& max);
    static Zek::Vector4 MakeUvTransform(const Zek::Vector2& min, const Zek::Vector2& max);

    FrameBuffer* frameBuffer = nullptr;
    Texture* target = nullptr;
    float cellSize = 32.0f;
    Zek::Vector2i cell{0x7FFFFFFF, 0x7FFFFFFF};
    float distance = -1.0f;
    Zek::Vector4 uvTransform{0.0f, 0.0f, 0.0f, 0.0f};
    bool valid = false;
    bool enabled = false;
    // How many times the region was rendered (tests and statistics).
    int renderCount = 0;

private:
    void CreateTarget();
    void Render(const Zek::Vector2& min, const Zek::Vector2& max, TerrainZone* const* zones, int zoneCount);

    Material* mMaterials[5] = {};
    Zek::TArray<OrthoDetailTile> mTiles;
};

extern COrthoDetail gOrthoDetail;

// Whether grass is enabled ("ug_Enabled"); false while the grass system is not part of the program.
bool OrthoDetail_GrassEnabled();
