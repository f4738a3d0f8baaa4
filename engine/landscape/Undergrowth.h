#pragma once
// Grass and small plants on the terrain around the camera (gUndergrowth).
//
// The ground is cut into 32 m blocks; the blocks of the 7 x 7 window around the camera's block live in a
// cache of 64 slots, each built block holding one vertex buffer of crossed quads. What grows where follows
// the zones' surface masks: a surface may name a grass brush, a brush is a density and a weighted list of
// grass types, and a grass type is a picture of the course's grass atlas ("foliage/ug_dif.dds") with a
// size, a variation, a colour ramp and a jitter. Every brush has one instance pattern per course; building
// a block keeps the pattern's plants whose mask sample carries the brush's surface and stands them on the
// terrain. At most one block is built per frame.
//
// The lists live in gUndergrowthLists (read and written with "LandscapeSettings.xml"); LoadTextures
// clamps what a file could make unsafe (jitter, type counts, indices) before anything reads them.
//
// The course environment calls Init at its creation (Init also installs the object as the scene's
// undergrowth), LoadTextures after the landscape settings are read, UnloadCourse and Shutdown. Main thread.

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/Frustum.h"
#include "engine/core/HashMap.h"
#include "engine/core/Vector.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneStorage.h"
#include "engine/render/HwBuffer.h"
#include "engine/scene/SceneServices.h"

#include <cstdint>

class Material;
class Texture;

// A least-recently-used set of grid keys over a fixed number of nodes; node i owns slot i.
class GridLruCache
{
public:
    explicit GridLruCache(int capacity);

    // The key's slot, now the most recently used; -1 when absent.
    int Find(const Zek::Vector2i& key);
    // Takes the least recently used node (dropping its old key once every node is in use) and gives it
    // the key; returns its slot.
    int Insert(const Zek::Vector2i& key);
    void Reset();

    int GetUsedCount() const { return mUsed; }
    int GetCapacity() const { return mCapacity; }
    // Slots from least to most recently used.
    int GetSlotInOrder(int i) const { return mOrder[i]; }

private:
    void MoveToBack(int slot);

    int mCapacity;
    int mUsed = 0;
    Zek::TArray<int> mOrder;  // slots, least recently used first
    Zek::TArray<Zek::Vector2i> mKeys;
    Zek::THashMap<Zek::Vector2i, int> mMap;
};

// One plant of a brush's pattern, in block-local metres.
struct GrassPlant
{
    Zek::Vector2 position;  // x and z, 0..32
    Zek::Vector2 size;      // half width, height
    uint8_t type;
    uint8_t maskRow;     // int(z * 2), 0..63
    uint8_t maskColumn;  // int(x * 2), 0..63
};

struct UndergrowthBlock
{
    Zek::AABB box;
    Zek::Vector2i key{kNoKey, kNoKey};
    int indexCount = -1;  // -1 not built, 0 nothing to draw
    HwBuffer* vertexBuffer = nullptr;
    int vertexCapacity = 0;
    GlGeom geom;

    static constexpr int kNoKey = 9999999;
};

// 28-byte grass vertex.
struct GrassVertex
{
    float position[3];
    float top[3];     // (0, 0, 0) at the feet, (0, 1, 0) at the top corners
    uint8_t info[4];  // grass type, corner 0..3, 1 at the top else 0, 0
};
static_assert(sizeof(GrassVertex) == 28, "grass vertex layout");

class CUndergrowth final : public ISceneUndergrowth
{
public:
    static constexpr float kBlockSize = 32.0f;
    static constexpr int kCacheSlots = 64;
    static constexpr int kWindowRadius = 3;
    static constexpr int kMaxPlantsPerBlock = 20000;
    static constexpr int kMaxTypesPerBrush = 8;
    static constexpr int kMaxGrassTypes = 32;
    static constexpr int kScratchBytes = kMaxPlantsPerBlock * 8 * 28;

    CUndergrowth();
    ~CUndergrowth() override;

    void Init(bool enabled);
    void Shutdown();
    void LoadTextures();
    void UnloadCourse();
    void Reset();
    bool IsEnabled() const;

    void Update(CCamera* camera) override;
    // The window and render lists for a camera position and frustum; builds at most one block.
    void UpdateAt(const Zek::Vector3& position, const Zek::Frustum& frustum);
    void Render(int passKind) override;
    // ug_Debug: a 300 x 300 pixel top view of the block cache in the window's corner (1: green drawn,
    // blue in the window only, red cached; other values: grey by age), and above 1 the visible count.
    void DrawDebug(CCamera* camera) override;

    // Conversions for settings files of version 6 and older.
    static void ReadLegacyBrushes(const Zek::TArray<LegacyGrassBrush>& legacy, UndergrowthLists& lists);
    static void WriteLegacyBrushes(const UndergrowthLists& lists, Zek::TArray<LegacyGrassBrush>& legacy);

    // Clamps what a settings file could make unsafe: jitter to 0..1, at most 8 types per brush and 32 grass
    // types, type references outside the list dropped, texture indices outside the list set to 0.
    static void SanitizeLists(UndergrowthLists& lists);
    // The brush's fixed pattern of plants for one block.
    static void BuildBrushPattern(const GrassBrush& brush, const Zek::TArray<GrassType>& types,
                                  Zek::TArray<GrassPlant>& out);

    // Mask tests on a zone's surface mask (1024 rows of 512 bytes); x and z are sample column and row.
    static bool MaskTestSimple(const uint8_t* mask, int x, int z, int surface);
    static bool MaskTestConservative(const uint8_t* mask, int x, int z, int surface);
    // Bilinear full-resolution height (height-map units) at a world point of the zone.
    static float SampleHeightBilinear(const Zek::Vector2& point, const Zek::Vector2& corner, const uint16_t* heights);

    // Builds one block (false when its zone lacks the full-resolution level or scratch memory is short).
    bool BuildBlock(int slot);

    // What the last update did, for the statistics and the tests.
    struct UpdateStats
    {
        int found = 0;
        int inserted = 0;
        int built = 0;
    };
    const UpdateStats& GetLastUpdateStats() const { return mStats; }
    const UndergrowthBlock& GetBlock(int slot) const { return mBlocks[slot]; }
    int GetRenderCount() const { return mRenderList.Count(); }
    int GetWindowCount() const { return mWindowList.Count(); }
    const Zek::TArray<GrassPlant>& GetPattern(int brush) const { return mPatterns[brush]; }
    const GridLruCache& GetCache() const { return mCache; }

private:
    void LoadAtlas();
    void RebuildIndexBuffer(int plants);
    void UploadShaderArrays();
    // ug_Debug in the colour passes: each drawn block's box and key.
    void DrawBlockDebug();

    bool mEnabled = false;
    Texture* mAtlas = nullptr;
    Zek::TArray<Zek::Vector4> mTextureUv;  // per texture: umin, vmin, umax, vmax
    Zek::TArray<Zek::TArray<GrassPlant>> mPatterns;
    UndergrowthBlock mBlocks[kCacheSlots];
    GridLruCache mCache{kCacheSlots};
    Zek::Vector2 mRotations[256];
    int mLayout = 0;
    Material* mMaterial = nullptr;
    Material* mDepthMaterial = nullptr;
    int mLibrary = -1;
    HwBuffer* mIndexBuffer = nullptr;
    int mIndexPlants = 0;
    Zek::TSmallArray<int, 49> mWindowList;
    Zek::TSmallArray<int, 49> mRenderList;
    Zek::Vector2i mCentre{UndergrowthBlock::kNoKey, UndergrowthBlock::kNoKey};
    bool mShaderArraysDirty = true;
    UpdateStats mStats;
};

extern CUndergrowth gUndergrowth;
extern CConsoleVar ug_Enabled;
extern CConsoleVar ug_Debug;
