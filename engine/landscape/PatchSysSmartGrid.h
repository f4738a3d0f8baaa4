#pragma once
// The terrain's level-of-detail system. Every zone keeps a quadtree of square patches of 33 x 33
// vertices, from one 512 m patch (level 5, 16 m between vertices) down to 16 m patches (level 0, the
// heightmap's full 0.5 m resolution). Each frame the trees are refined by the patches' screen-space height
// error as the camera sees them, balanced so that neighbours differ by at most one level, given vertices
// where they changed, and handed the stitched index list that closes the cracks toward a coarser
// neighbour. One shared 16-bit index buffer holds the ten lists.
//
// GPU objects are made through IPatchGpu, so that everything but the drawing runs without a renderer.
//
// Threads: BuildErrorTable on the file streamer's thread (it writes only that zone's table, which the
// main thread reads only once the zone's flag 0x1 is set); everything else on the main thread.

#include "engine/core/Color.h"
#include "engine/landscape/PatchSys.h"
#include "engine/landscape/ZoneStorage.h"

#include <vector>

// What the patch system needs of the renderer. The default makes nothing.
class IPatchGpu
{
public:
    virtual ~IPatchGpu() = default;
    // A static 16-bit index buffer (the caller keeps its own copy for the ray pick).
    virtual void* CreateIndexBuffer(const uint16_t* indices, int count) = 0;
    virtual void DestroyIndexBuffer(void* buffer) = 0;
    // A static vertex buffer of 24-byte vertices (position, normal) bound with the index buffer.
    virtual void* CreateGeometry(void* indexBuffer, int vertexCount) = 0;
    virtual void UploadVertices(void* geometry, const float* vertices, int vertexCount) = 0;
    virtual void DestroyGeometry(void* geometry) = 0;
};

// Never null; null reinstalls the do-nothing default.
extern IPatchGpu* gPatchGpu;
void PatchGpu_Set(IPatchGpu* gpu);

// One range of the shared index buffer, in indices.
struct PatchIndexRange
{
    int32_t offset;
    int32_t count;
};

constexpr int kPatchIndexRanges = 10;
constexpr int kPatchIndexCount = 56256;
constexpr int kPatchEdge = 33;
constexpr int kRootPatchEdge = 17;
constexpr int kErrorTableSize = 341;

// The ten triangle lists: range 0 the full 33 x 33 grid, 1..8 stitched toward the edges (bits 1 -z,
// 2 +z, 4 -x, 8 +x) 2, 4, 1, 8, 6, 5, 9, 10, range 9 the 17 x 17 grid.
void BuildPatchIndexLists(std::vector<uint16_t>& indices, PatchIndexRange ranges[kPatchIndexRanges]);

struct PatchGeometry
{
    float distance = 0.0f;
    void* gpu = nullptr;
    int8_t indexRange = 0;
    uint8_t detailCount = 0;
    uint8_t detailIds[4] = {0x80, 0x80, 0x80, 0x80};
    uint32_t sortKey = 0;
    Zek::Vector3* positions = nullptr;  // edge x edge, for the ray pick and the debug grid
    uint8_t edge = kPatchEdge;
    bool pooled = true;
    PatchGeometry* nextFree = nullptr;
};

struct PatchNode
{
    Zek::AABB box;
    uint16_t sampleX = 0;
    uint16_t sampleZ = 0;
    uint8_t gridX = 0;
    uint8_t gridZ = 0;
    int16_t firstChild = -1;  // four consecutive nodes; in a freed quad: the next free quad, -1 none
    uint8_t zone = 0;
    uint8_t level = 5;
    uint8_t leaf = 1;
    PatchGeometry* geometry = nullptr;
};

struct PatchTree
{
    float rootDistance = 0.0f;
    Zek::TArray<PatchNode> nodes;
    uint16_t freeHead = 0xFFFF;
};

class PatchSys_SmartGrid : public PatchSys
{
public:
    PatchSys_SmartGrid();
    ~PatchSys_SmartGrid() override;
    PatchSys_SmartGrid(const PatchSys_SmartGrid&) = delete;
    PatchSys_SmartGrid& operator=(const PatchSys_SmartGrid&) = delete;

    void OnZoneActivated(TerrainZone* zone) override;
    void OnZoneReleased(TerrainZone* zone) override;
    void OnHiresReleased(TerrainZone* zone) override;
    void OnLowResHeightmapLoaded(TerrainZone* zone) override;
    void OnHiresHeightmapLoaded(TerrainZone* zone) override;
    void BuildErrorTable(int zoneIndex, const uint16_t* samples) override;
    void Update(const Zek::Vector3& cameraPosition) override;
    bool GetZoneBounds(Zek::AABB& box, int zoneIndex) override;
    void CollectVisible(const Zek::Frustum& frustum, Zek::TArray<TerrainZone*>& zones,
                        Zek::TArray<PatchNode*>& patches) override;
    void BuildSortKeys(const Zek::Vector3& cameraPosition, int passKind, Zek::TArray<PatchNode*>& patches) override;
    float Intersect(TerrainZone* const* zones, int count, const Zek::Vector3& start, const Zek::Vector3& end,
                    Zek::Vector3* hit, Zek::Vector3* normal) override;
    void PrintStats(int unused) override;
    void RenderColor(const Zek::TArray<PatchNode*>& patches, int count) override;
    void RenderDepth(const Zek::TArray<PatchNode*>& patches, int count) override;
    void DrawDebug(const Zek::Vector3& cameraPosition, const Zek::TArray<PatchNode*>& patches) override;

    // The camera's vertical field of view (degrees) and the viewport's height in pixels, for the
    // screen-space error of the next updates.
    void SetView(float fovYDegrees, float viewportHeight);

    // True when, walking the tree toward the sample, a leaf comes before a node of the level.
    static bool IsCoarserAt(const PatchTree& tree, int x, int z, int level);
    void AssignIndexRanges();

    // For tests and the debug views.
    const PatchTree& GetTree(int zoneIndex) const { return mTrees[zoneIndex]; }
    const uint16_t* GetErrorTable(int zoneIndex) const { return mErrors[zoneIndex]; }
    const PatchIndexRange& GetIndexRange(int range) const { return mRanges[range]; }
    const std::vector<uint16_t>& GetIndices() const { return mIndices; }
    int GetPoolTotal() const { return mPoolTotal; }
    int GetPoolUsed() const { return mPoolUsed; }
    // The update's phases on their own, for tests: a node split (its four children's first index), the
    // balancing and the geometry of every zone's leaves.
    PatchTree& Tree(int zoneIndex) { return mTrees[zoneIndex]; }
    int SplitNode(int zoneIndex, int node) { return Split(mTrees[zoneIndex], node); }
    void Balance();
    void UpdateAllGeometry(const Zek::Vector3& cameraPosition);
    // Error-table entry of a patch of level 1..5 with its lower corner in samples.
    static int ErrorIndex(int level, int x, int z);

private:
    void InitPatch(PatchNode& n, int zone, int gx, int gz, float lowY, float highY, int level) const;
    int Split(PatchTree& tree, int node);
    void Collapse(PatchTree& tree, int node);
    void ResetTree(int zoneIndex, bool keepRoot);
    void AttachRootRecord(int zoneIndex);
    PatchGeometry* TakeGeometry();
    void ReleaseGeometry(PatchNode& node);
    void BuildVertices(PatchNode& node, PatchGeometry& g, const TerrainZone& zone);
    void Subdivide(int zoneIndex, const Zek::Vector3& p, float k);
    bool UpdateGeometry(PatchTree& tree, int node, const TerrainZone& zone, const Zek::Vector3& p);
    uint16_t ComputeError(int zoneIndex, const uint16_t* samples, int x, int z, int level);
    // The debug views of DrawDebug: a patch's three information lines, and the patches as a wireframe.
    void DrawPatchInfo(const PatchNode& node, const Zek::Vector3& cameraPosition, const Zek::Color& colour) const;
    void DrawWireframe(const Zek::TArray<PatchNode*>& patches, int count);

    PatchTree mTrees[kZoneCount];
    uint16_t mErrors[kZoneCount][kErrorTableSize] = {};
    PatchGeometry mRootRecords[kZoneCount];
    Zek::Vector3 mRootPositions[kZoneCount][kRootPatchEdge * kRootPatchEdge];
    std::vector<uint16_t> mIndices;
    PatchIndexRange mRanges[kPatchIndexRanges] = {};
    void* mIndexBuffer = nullptr;
    std::vector<PatchGeometry*> mPoolBlocks;
    std::vector<Zek::Vector3*> mPoolPositions;
    std::vector<PatchGeometry*> mPoolHandedOut;  // records that made their GPU objects
    PatchGeometry* mPoolFree = nullptr;
    int mPoolTotal = 0;
    int mPoolUsed = 0;
    bool mExtremeLowRes = false;
    float mFovY = 60.0f;
    float mViewportHeight = 1080.0f;
    // Timing of the update's phases: the last 64 frames each, with their sums.
    float mTimes[4][64] = {};
    float mTimeSums[4] = {};
    int mTimeSlot = 0;
};

// 2 (high) changes nothing; 1 sets the error to 12 and extreme low resolution; 0 the error to 30 and
// extreme low resolution.
void SetTerrainQuality(int level);
