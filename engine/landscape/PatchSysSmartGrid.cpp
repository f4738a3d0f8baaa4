/*
 * Keeps one quadtree of terrain patches per zone and refines it around the camera each frame.
 * Update runs a fixed sequence: Subdivide marks leaves from the error tables, Balance evens out
 * neighbouring levels, UpdateAllGeometry builds or recycles vertices, and AssignIndexRanges picks
 * index lists that close the cracks. Zone events reset the trees when heights arrive or leave, so
 * the next Update rebuilds from the data at hand. CollectVisible, BuildSortKeys and Intersect read
 * the leaves and their records, so they rely on the state the last Update left.
 */
#include "engine/landscape/PatchSysSmartGrid.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/DebugText.h"
#include "engine/core/Frustum.h"
#include "engine/core/Intersect.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

// None of these is clamped (min above max).
CConsoleVar t_SmartMaxScreenspaceError("t_SmartMaxScreenspaceError", 6.0f, 1.0f, -1.0f);
// When set, a zone without full-resolution heights keeps its one root record and skips
// subdivision.
CConsoleVar t_SmartExtremeLowRes("t_SmartExtremeLowRes", false);
CConsoleVar t_Balance("t_Balance", 1, 1, -1);
// The level at which Subdivide stops: 0 allows 16 m patches, and each step up doubles the side, to
// 512 m at the root's level 5.
CConsoleVar t_LowestDetailLevel("t_LowestDetailLevel", 0, 1, -1);
// In metres. Subdivide refines patches nearer than this whatever their error, and BuildSortKeys
// gives detail layers to patches nearer than this.
CConsoleVar t_DetailTextureDistance("t_DetailTextureDistance", 32.0f, 1.0f, -1.0f);
CConsoleVar t_UseDetailTextures("t_UseDetailTextures", true);
extern CConsoleVar t_Info;  // the zone manager's

namespace
{
// Used while no GPU layer is installed. Its handles are null, and the patch system just passes
// handles back to the layer, so trees, CPU positions and Intersect work the same without graphics.
class SilentPatchGpu : public IPatchGpu
{
public:
    void* CreateIndexBuffer(const uint16_t*, int) override { return nullptr; }
    void DestroyIndexBuffer(void*) override {}
    void* CreateGeometry(void*, int) override { return nullptr; }
    void UploadVertices(void*, const float*, int) override {}
    void DestroyGeometry(void*) override {}
};

SilentPatchGpu gSilentPatchGpu;

// A traversal pops one node and pushes at most four, over the five levels below the root, so a
// stack holds at most 1 + 5 * 3 = 16 entries.
constexpr int kStackSize = 32;
constexpr int kPoolStart = 400;

// Sample (x, z) of a zone's 1027-wide heights, which carry one sample of border all round.
inline uint16_t Sample(const uint16_t* h, int x, int z)
{
    // Valid x and z run from -1 to 1025, which lets the normals read one sample past the zone's
    // edge. Sample (0, 0) is element 1028.
    return h[(z + 1) * kHiresEdge + x + 1];
}

// The top n bits of a non-negative float's pattern, which order like the floats themselves.
inline uint32_t Quantise(float d, int n)
{
    // Negated so that NaN becomes 0 as well as negative distances.
    if (!(d > 0.0f))
        d = 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &d, 4);
    // With 16 bits, 1.0 (0x3F800000) gives 0x3F80 and 2.0 gives 0x4000, so the order holds.
    // Distances that differ just in the dropped low bits become equal.
    return n >= 32 ? bits : bits >> (32 - n);
}

}  // namespace

IPatchGpu* gPatchGpu = &gSilentPatchGpu;

// Null puts the silent layer back. Patch systems pass their handles to whichever layer is current,
// so install one before creating a PatchSys_SmartGrid and keep it until that system is destroyed.
void PatchGpu_Set(IPatchGpu* gpu)
{
    gPatchGpu = gpu ? gpu : &gSilentPatchGpu;
}

// Raises the tolerated pixel error to make the terrain coarser: 12 is twice the default of 6, and
// 30 is five times. Other levels change nothing, so the values set by an earlier call stay in
// force.
void SetTerrainQuality(int level)
{
    if (level == 1)
    {
        t_SmartMaxScreenspaceError.SetFloat(12.0f);
        t_SmartExtremeLowRes.SetBool(true);
    }
    else if (level == 0)
    {
        t_SmartMaxScreenspaceError.SetFloat(30.0f);
        t_SmartExtremeLowRes.SetBool(true);
    }
}

// Builds one list with ten ranges: 0 is the full patch grid, 1 to 8 are the same grid with one or
// two edges stitched to a neighbour of half the density, and 9 is the small root grid.
// AssignIndexRanges relies on this numbering.
void BuildPatchIndexLists(std::vector<uint16_t>& indices, PatchIndexRange ranges[kPatchIndexRanges])
{
    indices.clear();
    indices.reserve(kPatchIndexCount);
    auto grid = [&](int n)
    {
        for (int l = 0; l < n - 1; ++l)
        {
            for (int m = 0; m < n - 1; ++m)
            {
                // b is the cell's first corner and c the one a row further in +z. Cells with an
                // even m + l are cut from b to c + 1, odd ones from c to b + 1. ComputeError
                // measures the same diagonals, so both must change together.
                const int b = m + n * l;
                const int c = m + n * (l + 1);
                const int t[6] = {b, c, c + 1, b, c + 1, b + 1};
                const int u[6] = {b, c, b + 1, c, c + 1, b + 1};
                const int* tri = ((m + l) & 1) ? u : t;
                for (int i = 0; i < 6; ++i)
                    indices.push_back(static_cast<uint16_t>(tri[i]));
            }
        }
    };
    grid(kPatchEdge);
    ranges[0] = {0, static_cast<int32_t>(indices.size())};

    // The snap target of a vertex that is a midpoint of one of the stitched edges, or the vertex itself.
    auto snap = [](int v, int mask)
    {
        // The mask bits name edges: 1 is -z, 2 is +z, 4 is -x and 8 is +x. Odd vertices on a
        // stitched edge are missing from the coarser neighbour, so each slides to an even one
        // beside it; on the -z edge vertex 1 becomes vertex 2.
        const int m = v % kPatchEdge;
        const int l = v / kPatchEdge;
        if ((mask & 1) && l == 0 && (m & 1))
            return v + 1;
        if ((mask & 2) && l == kPatchEdge - 1 && (m & 1))
            return v - 1;
        if ((mask & 4) && m == 0 && (l & 1))
            return v + kPatchEdge;
        if ((mask & 8) && m == kPatchEdge - 1 && (l & 1))
            return v - kPatchEdge;
        return v;
    };
    // Ranges 1 to 4 stitch +z, -x, -z and +x. Ranges 5 to 8 stitch the corner pairs -x+z, -x-z,
    // +x-z and +x+z.
    static const int kMasks[8] = {2, 4, 1, 8, 6, 5, 9, 10};
    const int fullCount = ranges[0].count;
    for (int r = 0; r < 8; ++r)
    {
        const int start = static_cast<int>(indices.size());
        for (int i = 0; i < fullCount; i += 3)
        {
            const int a = snap(indices[i], kMasks[r]);
            const int b = snap(indices[i + 1], kMasks[r]);
            const int c = snap(indices[i + 2], kMasks[r]);
            // Of the two triangles that meet at a moved vertex, one collapses and is dropped. With
            // 32 cells a side the full grid has 2048 triangles, one stitched edge leaves 2032 and
            // two leave 2016.
            if (a == b || b == c || a == c)
                continue;
            indices.push_back(static_cast<uint16_t>(a));
            indices.push_back(static_cast<uint16_t>(b));
            indices.push_back(static_cast<uint16_t>(c));
        }
        ranges[r + 1] = {start, static_cast<int32_t>(indices.size()) - start};
    }
    const int start = static_cast<int>(indices.size());
    grid(kRootPatchEdge);
    ranges[9] = {start, static_cast<int32_t>(indices.size()) - start};
}

// The table holds the root first, then each level's grid row by row: 1, 4, 16, 64 and 256 entries
// for levels 5 down to 1. Level 3 at sample (256, 512) is entry 5 + 4 * 2 + 1 = 14. Level 0 has no
// entries of its own, because its patches already use every sample.
int PatchSys_SmartGrid::ErrorIndex(int level, int x, int z)
{
    static const int kOffsets[6] = {0, 85, 21, 5, 1, 0};
    return kOffsets[level] + (32 >> level) * (z >> (level + 5)) + (x >> (level + 5));
}

// The index buffer comes first because each geometry is created against it. Each zone has one root
// record, which uses index range 9 and is not pooled, so ReleaseGeometry detaches it without
// putting it on the free list.
PatchSys_SmartGrid::PatchSys_SmartGrid()
{
    BuildPatchIndexLists(mIndices, mRanges);
    mIndexBuffer = gPatchGpu->CreateIndexBuffer(mIndices.data(), static_cast<int>(mIndices.size()));
    for (int i = 0; i < kZoneCount; ++i)
    {
        PatchGeometry& g = mRootRecords[i];
        g.gpu = gPatchGpu->CreateGeometry(mIndexBuffer, kRootPatchEdge * kRootPatchEdge);
        g.indexRange = 9;
        g.edge = kRootPatchEdge;
        g.pooled = false;
        g.positions = mRootPositions[i];
    }
    mExtremeLowRes = t_SmartExtremeLowRes.GetBool();
    // The pool's first block, so that a course's first frames do not grow it piecemeal.
    PatchGeometry* block = new PatchGeometry[kPoolStart];
    mPoolBlocks.push_back(block);
    // Linked back to front so that records are handed out from the start of the block.
    for (int i = kPoolStart - 1; i >= 0; --i)
    {
        block[i].nextFree = mPoolFree;
        mPoolFree = &block[i];
    }
    mPoolTotal = kPoolStart;
}

PatchSys_SmartGrid::~PatchSys_SmartGrid()
{
    for (PatchGeometry& g : mRootRecords)
        gPatchGpu->DestroyGeometry(g.gpu);
    // Every record that was ever handed out made GPU objects; free or in use, they go with the pool.
    for (PatchGeometry* g : mPoolHandedOut)
        gPatchGpu->DestroyGeometry(g->gpu);
    for (PatchGeometry* block : mPoolBlocks)
        delete[] block;
    for (Zek::Vector3* p : mPoolPositions)
        delete[] p;
    // Goes last, since the geometries were created with it.
    gPatchGpu->DestroyIndexBuffer(mIndexBuffer);
}

// The new values take effect at the next Update, which derives its error scale from them.
void PatchSys_SmartGrid::SetView(float fovYDegrees, float viewportHeight)
{
    mFovY = fovYDegrees;
    mViewportHeight = viewportHeight;
}

// Fills a node as a childless leaf covering 32 << level samples, or 16 << level metres, a side.
// Grid (3, 1) on level 2 starts at sample (384, 128), which is 192 m and 64 m from the zone's
// origin. The geometry pointer is cleared without a release, so the node must not hold a pooled
// record at this point.
void PatchSys_SmartGrid::InitPatch(PatchNode& n, int zone, int gx, int gz, float lowY, float highY, int level) const
{
    const TerrainZone* z = gZoneManager.GetZone(zone);
    n.sampleX = static_cast<uint16_t>(gx * (32 << level));
    n.sampleZ = static_cast<uint16_t>(gz * (32 << level));
    n.gridX = static_cast<uint8_t>(gx);
    n.gridZ = static_cast<uint8_t>(gz);
    const float ox = std::trunc(z->origin.x) + n.sampleX * 0.5f;
    const float oz = std::trunc(z->origin.y) + n.sampleZ * 0.5f;
    const float size = static_cast<float>(16 << level);
    n.box = Zek::AABB(Zek::Vector3(ox, lowY, oz), Zek::Vector3(ox + size, highY, oz + size));
    n.geometry = nullptr;
    n.zone = static_cast<uint8_t>(zone);
    n.level = static_cast<uint8_t>(level);
    n.firstChild = -1;
    n.leaf = 1;
}

// Children lie in consecutive groups of four, so firstChild alone finds them: bit 0 of the offset
// is +x and bit 1 is +z. A group from the free list is reused before the array grows. Growth may
// move the nodes, so hold indices, not references, across this call.
int PatchSys_SmartGrid::Split(PatchTree& tree, int node)
{
    int first;
    if (tree.freeHead != 0xFFFF)
    {
        first = tree.freeHead;
        const int16_t next = tree.nodes[first].firstChild;
        tree.freeHead = next < 0 ? 0xFFFF : static_cast<uint16_t>(next);
    }
    else
    {
        first = tree.nodes.Count();
        for (int i = 0; i < 4; ++i)
            tree.nodes.Add();
    }
    const PatchNode parent = tree.nodes[node];
    for (int i = 0; i < 4; ++i)
    {
        // The children borrow the parent's height range until BuildVertices measures their own.
        InitPatch(tree.nodes[first + i], parent.zone, 2 * parent.gridX + (i & 1), 2 * parent.gridZ + (i >> 1),
                  parent.box.min.y, parent.box.max.y, parent.level - 1);
    }
    tree.nodes[node].firstChild = static_cast<int16_t>(first);
    return first;
}

// Detaches the record from the node. A pooled one goes to the head of the free list with its
// positions and GPU object intact for the next taker.
void PatchSys_SmartGrid::ReleaseGeometry(PatchNode& node)
{
    PatchGeometry* g = node.geometry;
    node.geometry = nullptr;
    if (!g || !g->pooled)
        return;
    g->nextFree = mPoolFree;
    mPoolFree = g;
    --mPoolUsed;
}

// Frees the node's own record and everything below it; the node itself and its leaf flag stay.
void PatchSys_SmartGrid::Collapse(PatchTree& tree, int node)
{
    ReleaseGeometry(tree.nodes[node]);
    const int first = tree.nodes[node].firstChild;
    if (first < 0)
        return;
    // The children must go first: each reads its own firstChild, and afterwards that field of the
    // first child becomes the link of the free list. An empty list is 0xFFFF in freeHead but -1 in
    // a link.
    for (int i = 0; i < 4; ++i)
        Collapse(tree, first + i);
    tree.nodes[first].firstChild = tree.freeHead == 0xFFFF ? int16_t(-1) : static_cast<int16_t>(tree.freeHead);
    tree.freeHead = static_cast<uint16_t>(first);
    tree.nodes[node].firstChild = -1;
}

// Collapse returns the records to the pool before the nodes are dropped. With keepRoot the root
// survives without geometry; otherwise the tree ends up empty, which the traversals take as
// nothing to do.
void PatchSys_SmartGrid::ResetTree(int zoneIndex, bool keepRoot)
{
    PatchTree& tree = mTrees[zoneIndex];
    if (!tree.nodes.IsEmpty())
        Collapse(tree, 0);
    if (tree.nodes.Count() > 1 || !keepRoot)
        tree.nodes.SetCount(keepRoot && !tree.nodes.IsEmpty() ? 1 : 0);
    // The freed groups lay beyond the nodes that were kept, so their list is void.
    tree.freeHead = 0xFFFF;
}

// Needs no rebuild, because OnLowResHeightmapLoaded has already filled the record's vertices. Call
// it after ResetTree, since a pooled record on the root would be overwritten here without going
// back to the pool.
void PatchSys_SmartGrid::AttachRootRecord(int zoneIndex)
{
    PatchTree& tree = mTrees[zoneIndex];
    if (tree.nodes.IsEmpty())
        return;
    tree.nodes[0].leaf = 1;
    tree.nodes[0].geometry = &mRootRecords[zoneIndex];
}

// The record may still carry its last user's index range and vertices; UpdateGeometry sets both.
// The pool grows by adding blocks and leaves the old ones in place, so the pointers held by nodes
// stay valid.
PatchGeometry* PatchSys_SmartGrid::TakeGeometry()
{
    if (!mPoolFree)
    {
        // Grows the total by half: 400 becomes 600 through a block of 200, and then 900.
        const int grow = std::max(8, static_cast<int>(1.5 * mPoolTotal)) - mPoolTotal;
        PatchGeometry* block = new PatchGeometry[grow];
        mPoolBlocks.push_back(block);
        for (int i = grow - 1; i >= 0; --i)
        {
            block[i].nextFree = mPoolFree;
            mPoolFree = &block[i];
        }
        mPoolTotal += grow;
    }
    PatchGeometry* g = mPoolFree;
    mPoolFree = g->nextFree;
    g->nextFree = nullptr;
    // Null positions mark a record on its first use. Its arrays and GPU object are made just then,
    // so the untouched part of a block costs neither, and the destructor knows from these two
    // lists what to free.
    if (!g->positions)
    {
        g->positions = new Zek::Vector3[kPatchEdge * kPatchEdge];
        mPoolPositions.push_back(g->positions);
        mPoolHandedOut.push_back(g);
        g->gpu = gPatchGpu->CreateGeometry(mIndexBuffer, kPatchEdge * kPatchEdge);
    }
    ++mPoolUsed;
    return g;
}

// Fills the positions that Intersect reads later, uploads position and normal as six floats a
// vertex, and fits the node's box to the real heights. Pooled records use the full-resolution
// heights if the zone has them; root records take the low ones in either case.
void PatchSys_SmartGrid::BuildVertices(PatchNode& node, PatchGeometry& g, const TerrainZone& zone)
{
    const float unit = gLandscapeSettings.GetHeightUnit();
    float vertices[kPatchEdge * kPatchEdge * 6];
    float lo = FLT_MAX;
    float hi = -FLT_MAX;
    int n = kPatchEdge;
    if (zone.HasBits(ZONE_HIRES_HEIGHTS) && zone.hires && g.pooled)
    {
        const uint16_t* h = zone.hires->heights;
        // Patches have the same number of cells on each level, so coarser ones skip samples: level
        // 3 steps 8 samples, or 4 m.
        const int step = 1 << node.level;
        const float spacing = step * 0.5f;
        for (int l = 0; l < n; ++l)
        {
            for (int m = 0; m < n; ++m)
            {
                const int sx = node.sampleX + m * step;
                const int sz = node.sampleZ + l * step;
                const float y = Sample(h, sx, sz) * unit;
                // The two samples on either side lie 1 m apart, so their height difference is the
                // slope and y is 1. The distance does not grow with the level, so a vertex shared
                // by two levels gets the same normal in both.
                Zek::Vector3 nrm((static_cast<float>(Sample(h, sx - 1, sz)) - Sample(h, sx + 1, sz)) * unit, 1.0f,
                                 (static_cast<float>(Sample(h, sx, sz - 1)) - Sample(h, sx, sz + 1)) * unit);
                nrm.Normalize();
                const Zek::Vector3 p(node.box.min.x + m * spacing, y, node.box.min.z + l * spacing);
                const int v = m + n * l;
                g.positions[v] = p;
                float* out = vertices + v * 6;
                out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = nrm.x, out[4] = nrm.y, out[5] = nrm.z;
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        }
    }
    else
    {
        const uint16_t* low = gZoneManager.GetZoneData(zone.index).lowRes;
        int stride;
        int c0 = 0;
        int r0 = 0;
        float spacing;
        if (!g.pooled)
        {
            n = kRootPatchEdge;
            // Sixteen cells of 32 m span the zone's 512 m; the low heights are 8 m apart, hence
            // four to a step.
            stride = 4;
            spacing = 32.0f;
        }
        else
        {
            // Low heights lie 8 m apart, which is 16 fine samples. Level 5 takes every second one
            // and level 4 each one. Subdivide stops at level 4 for zones without fine heights,
            // because smaller patches would fall between these samples.
            stride = node.level >= 4 ? 1 << (node.level - 4) : 1;
            spacing = static_cast<float>(16 << node.level) / 32.0f;
            c0 = node.sampleX / 16;
            r0 = node.sampleZ / 16;
        }
        for (int l = 0; l < n; ++l)
        {
            for (int m = 0; m < n; ++m)
            {
                const int c = std::min(c0 + m * stride, kLowResEdge - 1);
                const int r = std::min(r0 + l * stride, kLowResEdge - 1);
                float y = low[r * kLowResEdge + c] * unit;
                // The zone's edge sinks a little so that seams toward finer neighbours stay hidden.
                if (c == 0 || c == kLowResEdge - 1 || r == 0 || r == kLowResEdge - 1)
                    y -= 1.0f;
                const Zek::Vector3 p(node.box.min.x + m * spacing, y, node.box.min.z + l * spacing);
                const int v = m + n * l;
                g.positions[v] = p;
                float* out = vertices + v * 6;
                out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = 0.0f, out[4] = 1.0f, out[5] = 0.0f;
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        }
    }
    // The fitted range feeds the distance tests, the frustum test and the ray test, all of which
    // use this box.
    node.box.min.y = lo;
    node.box.max.y = hi;
    gPatchGpu->UploadVertices(g.gpu, vertices, n * n);
}

// The root covers the whole zone at level 5. No heights are in yet, so it gets a wide range of 0
// to 1000 until BuildVertices narrows it.
void PatchSys_SmartGrid::OnZoneActivated(TerrainZone* zone)
{
    PatchTree& tree = mTrees[zone->index];
    tree.nodes.SetCount(0);
    tree.freeHead = 0xFFFF;
    InitPatch(tree.nodes.Add(), zone->index, 0, 0, 0.0f, 1000.0f, 5);
}

void PatchSys_SmartGrid::OnZoneReleased(TerrainZone* zone)
{
    ResetTree(zone->index, false);
}

// Patches built from the fine heights go back to the pool. With the extreme setting the root
// record takes over at once; otherwise the next Update builds patches from the low heights.
void PatchSys_SmartGrid::OnHiresReleased(TerrainZone* zone)
{
    ResetTree(zone->index, true);
    if (t_SmartExtremeLowRes.GetBool())
        AttachRootRecord(zone->index);
}

void PatchSys_SmartGrid::OnLowResHeightmapLoaded(TerrainZone* zone)
{
    PatchTree& tree = mTrees[zone->index];
    if (tree.nodes.IsEmpty())
        return;
    PatchNode& root = tree.nodes[0];
    root.geometry = &mRootRecords[zone->index];
    // Done even when the setting is off: it gives the root box its real height range, and it lets
    // AttachRootRecord switch to the record later without a rebuild.
    BuildVertices(root, *root.geometry, *zone);
    if (!t_SmartExtremeLowRes.GetBool())
        root.geometry = nullptr;
}

// Patches built from the low heights have to go, since UpdateGeometry keeps a leaf's record once
// it has one.
void PatchSys_SmartGrid::OnHiresHeightmapLoaded(TerrainZone* zone)
{
    ResetTree(zone->index, true);
}

// Stores and returns the largest height error, in raw height units, of drawing this square with
// the level's spacing rather than with the next finer one. The children's errors are folded in, so
// a node's value is at least that of each node below it, and a smooth parent cannot hide a rough
// child from Subdivide.
uint16_t PatchSys_SmartGrid::ComputeError(int zoneIndex, const uint16_t* h, int x, int z, int level)
{
    int childError = 0;
    if (level >= 2)
    {
        const int half = 32 << (level - 1);
        childError = ComputeError(zoneIndex, h, x, z, level - 1);
        childError = std::max<int>(childError, ComputeError(zoneIndex, h, x + half, z, level - 1));
        childError = std::max<int>(childError, ComputeError(zoneIndex, h, x, z + half, level - 1));
        childError = std::max<int>(childError, ComputeError(zoneIndex, h, x + half, z + half, level - 1));
    }
    const int c = 1 << (level - 1);
    float own = 0.0f;
    auto edge = [&](int ax, int az, int bx, int bz)
    {
        // Ends of 100 and 110 give a mean of 105, so a middle sample of 120 makes an error of 15.
        const float mid = Sample(h, (ax + bx) / 2, (az + bz) / 2);
        const float mean = 0.5f * (static_cast<float>(Sample(h, ax, az)) + Sample(h, bx, bz));
        own = std::max(own, std::fabs(mid - mean));
    };
    for (int l = 0; l < 32; ++l)
    {
        for (int m = 0; m < 32; ++m)
        {
            const int x0 = x + m * 2 * c;
            const int z0 = z + l * 2 * c;
            const int x1 = x0 + 2 * c;
            const int z1 = z0 + 2 * c;
            // A cell measures its -z and -x edges; the last row and column add the far ones, so a
            // shared edge is measured once.
            edge(x0, z0, x1, z0);
            edge(x0, z0, x0, z1);
            if (l == 31)
                edge(x0, z1, x1, z1);
            if (m == 31)
                edge(x1, z0, x1, z1);
            // Follows the diagonal that BuildPatchIndexLists draws in this cell.
            if (((m + l) & 1) == 0)
                edge(x0, z0, x1, z1);
            else
                edge(x1, z0, x0, z1);
        }
    }
    const int error = std::max(static_cast<int>(own), childError);
    const uint16_t stored = static_cast<uint16_t>(std::min(error, 0xFFFF));
    mErrors[zoneIndex][ErrorIndex(level, x, z)] = stored;
    return stored;
}

// A failed read zeroes the zone's table, after which Subdivide splits that zone by the detail
// distance alone. A zone index out of range is ignored.
void PatchSys_SmartGrid::BuildErrorTable(int zoneIndex, const uint16_t* samples)
{
    if (zoneIndex < 0 || zoneIndex >= kZoneCount)
        return;
    if (!samples)
    {
        std::memset(mErrors[zoneIndex], 0, sizeof(mErrors[zoneIndex]));
        return;
    }
    ComputeError(zoneIndex, samples, 0, 0, 5);
}

// k turns a height error in metres into the distance at which it covers the allowed number of
// pixels. This pass marks leaves from the root down but frees nothing: children under a new leaf
// keep their records until UpdateGeometry, so Balance can reopen them without rebuilding.
void PatchSys_SmartGrid::Subdivide(int zoneIndex, const Zek::Vector3& p, float k)
{
    PatchTree& tree = mTrees[zoneIndex];
    if (tree.nodes.IsEmpty())
        return;
    const TerrainZone* zone = gZoneManager.GetZone(zoneIndex);
    const int lowest =
        zone->HasBits(ZONE_HIRES_HEIGHTS) ? t_LowestDetailLevel.GetInt() : std::max(4, t_LowestDetailLevel.GetInt());
    const float near = t_DetailTextureDistance.GetFloat();
    const float factor = k * gLandscapeSettings.GetHeightUnit();
    int stack[kStackSize];
    int top = 0;
    stack[top++] = 0;
    while (top > 0)
    {
        const int i = stack[--top];
        tree.nodes[i].leaf = 1;
        if (tree.nodes[i].level <= lowest)
            continue;
        const PatchNode& n = tree.nodes[i];
        const float d2 = n.box.DistanceSquared(p);
        const float e = factor * mErrors[zoneIndex][ErrorIndex(n.level, n.sampleX, n.sampleZ)];
        // Splits when the camera is nearer than the detail distance or than e. With k = 60, an
        // error of 0.5 m splits the patch within 30 m, while an error of 0 leaves just the first
        // test.
        if (!(d2 < near * near || d2 < e * e))
            continue;
        // From here on the node is reached by index, because Split may move the nodes.
        tree.nodes[i].leaf = 0;
        int first = tree.nodes[i].firstChild;
        if (first < 0)
            first = Split(tree, i);
        for (int c = 3; c >= 0 && top < kStackSize; --c)
            stack[top++] = first + c;
    }
}

// Descends from the root toward sample (x, z); meeting a leaf before the given level means the
// spot is drawn coarser. An empty tree counts as not coarser, which leaves that edge unstitched. x
// and z must lie inside the zone.
bool PatchSys_SmartGrid::IsCoarserAt(const PatchTree& tree, int x, int z, int level)
{
    if (tree.nodes.IsEmpty())
        return false;
    int i = 0;
    for (;;)
    {
        const PatchNode& n = tree.nodes[i];
        if (n.level == level)
            return false;
        if (n.leaf || n.firstChild < 0)
            return true;
        const int h = 32 << (n.level - 1);
        i = n.firstChild + (x >= n.sampleX + h ? 1 : 0) + (z >= n.sampleZ + h ? 2 : 0);
    }
}

// Splits leaves until neighbours in the full-resolution zones differ by at most one level, because
// a stitched edge skips every second vertex and no more. Levels are worked from fine to coarse,
// and a split adds leaves to lists still to come, so one sweep is enough.
void PatchSys_SmartGrid::Balance()
{
    TerrainZone* zones[kZoneCount];
    const int count = gZoneManager.GetHiresZones(zones);
    // Neighbours by side: 0 -x, 1 +x, 2 -z, 3 +z.
    std::vector<std::array<int, 4>> neighbours(count);
    struct Entry
    {
        int zone;
        int node;
    };
    std::vector<Entry> lists[4];
    for (int a = 0; a < count; ++a)
    {
        neighbours[a].fill(-1);
        for (int b = 0; b < count; ++b)
        {
            const Zek::Vector2i d(zones[b]->gridKey.x - zones[a]->gridKey.x, zones[b]->gridKey.y - zones[a]->gridKey.y);
            if (d.y == 0 && d.x == -1)
                neighbours[a][0] = b;
            else if (d.y == 0 && d.x == 1)
                neighbours[a][1] = b;
            else if (d.x == 0 && d.y == -1)
                neighbours[a][2] = b;
            else if (d.x == 0 && d.y == 1)
                neighbours[a][3] = b;
        }
        const PatchTree& tree = mTrees[zones[a]->index];
        if (tree.nodes.IsEmpty())
            continue;
        int stack[kStackSize];
        int top = 0;
        stack[top++] = 0;
        while (top > 0)
        {
            const PatchNode& n = tree.nodes[stack[--top]];
            if (n.leaf)
            {
                // A level 4 leaf would ask for a level 5 neighbour, which the root already is.
                if (n.level <= 3)
                    lists[n.level].push_back({a, static_cast<int>(&n - &tree.nodes[0])});
                continue;
            }
            for (int c = 3; c >= 0 && top < kStackSize; --c)
                stack[top++] = n.firstChild + c;
        }
    }
    for (int level = 0; level <= 3; ++level)
    {
        for (size_t e = 0; e < lists[level].size(); ++e)
        {
            const Entry entry = lists[level][e];
            int zoneNumber = entry.zone;
            const PatchNode& n = mTrees[zones[zoneNumber]->index].nodes[entry.node];
            // The leaf may have been split since it was listed.
            if (!n.leaf)
                continue;
            // q is the place among the four siblings. Each sibling checks one outer side of the
            // parent, -z, +x, -x and +z for q from 0 to 3, so together they cover its four sides.
            // A level 2 leaf at sample (640, 256) has q = 1 and looks at (768, 256).
            const int q = (n.gridX & 1) + 2 * (n.gridZ & 1);
            const int s = 32 << level;
            int x = n.sampleX;
            int z = n.sampleZ;
            int side;
            if (q == 0)
                z -= 1, side = 2;
            else if (q == 1)
                x += s, side = 1;
            else if (q == 2)
                x -= 1, side = 0;
            else
                z += s, side = 3;
            if (x < 0 || z < 0 || x >= kZoneSamples || z >= kZoneSamples)
            {
                zoneNumber = neighbours[zoneNumber][side];
                if (zoneNumber < 0)
                    continue;
                // Wraps into the neighbour's own coordinates: -1 becomes 1023 and 1024 becomes 0.
                x &= kZoneSamples - 1;
                z &= kZoneSamples - 1;
            }
            PatchTree& tree = mTrees[zones[zoneNumber]->index];
            if (tree.nodes.IsEmpty())
                continue;
            int i = 0;
            // Walks down to the node that is as large as the leaf's parent and covers the point,
            // opening the leaves that stand in the way.
            while (tree.nodes[i].level != level + 1)
            {
                if (tree.nodes[i].leaf)
                {
                    tree.nodes[i].leaf = 0;
                    // Children kept from an earlier frame may still be marked as inner nodes, so
                    // they are made leaves again; otherwise more detail than needed would come
                    // back.
                    int first = tree.nodes[i].firstChild;
                    if (first < 0)
                        first = Split(tree, i);
                    else
                        for (int c = 0; c < 4; ++c)
                            tree.nodes[first + c].leaf = 1;
                    const int childLevel = tree.nodes[i].level - 1;
                    if (childLevel <= 3)
                        for (int c = 0; c < 4; ++c)
                            lists[childLevel].push_back({zoneNumber, first + c});
                }
                const PatchNode& cur = tree.nodes[i];
                const int h = 32 << (cur.level - 1);
                i = cur.firstChild + (x >= cur.sampleX + h ? 1 : 0) + (z >= cur.sampleZ + h ? 2 : 0);
            }
        }
    }
}

// Brings the records in line with the leaf flags and returns whether anything was built in this
// subtree, so that boxes are refitted just along those branches.
bool PatchSys_SmartGrid::UpdateGeometry(PatchTree& tree, int node, const TerrainZone& zone, const Zek::Vector3& p)
{
    if (tree.nodes[node].leaf)
    {
        if (tree.nodes[node].firstChild >= 0)
        {
            // The children are collapsed one by one and not through the node, because Collapse on
            // the node would also give away the record it may still be using.
            const int first = tree.nodes[node].firstChild;
            for (int i = 0; i < 4; ++i)
                Collapse(tree, first + i);
            tree.nodes[first].firstChild = tree.freeHead == 0xFFFF ? int16_t(-1) : static_cast<int16_t>(tree.freeHead);
            tree.freeHead = static_cast<uint16_t>(first);
            tree.nodes[node].firstChild = -1;
        }
        bool built = false;
        PatchNode& n = tree.nodes[node];
        // A record already present is kept as it is; the zone events detach it when the heights
        // change.
        if (!n.geometry)
        {
            n.geometry = TakeGeometry();
            n.geometry->indexRange = 0;
            BuildVertices(n, *n.geometry, zone);
            built = true;
        }
        n.geometry->distance = std::sqrt(n.box.DistanceSquared(p));
        return built;
    }
    // An inner node is drawn through its children, so its own record goes back before they take
    // theirs.
    ReleaseGeometry(tree.nodes[node]);
    const int first = tree.nodes[node].firstChild;
    bool any = false;
    for (int i = 0; i < 4; ++i)
        any |= UpdateGeometry(tree, first + i, zone, p);
    if (any)
    {
        float lo = FLT_MAX;
        float hi = -FLT_MAX;
        for (int i = 0; i < 4; ++i)
        {
            lo = std::min(lo, tree.nodes[first + i].box.min.y);
            hi = std::max(hi, tree.nodes[first + i].box.max.y);
        }
        tree.nodes[node].box.min.y = lo;
        tree.nodes[node].box.max.y = hi;
    }
    return any;
}

// Chooses anew each frame, because a neighbour can change level while this patch stays as it is.
// Zones without full-resolution heights are passed over and keep the range they have.
void PatchSys_SmartGrid::AssignIndexRanges()
{
    TerrainZone* zones[kZoneCount];
    const int count = gZoneManager.GetHiresZones(zones);
    for (int a = 0; a < count; ++a)
    {
        const TerrainZone* zone = zones[a];
        const PatchTree& tree = mTrees[zone->index];
        if (tree.nodes.IsEmpty())
            continue;
        const PatchTree* side[4];  // -x, +x, -z, +z
        static const int kDx[4] = {-1, 1, 0, 0};
        static const int kDz[4] = {0, 0, -1, 1};
        for (int s = 0; s < 4; ++s)
        {
            const TerrainZone* nb = gZoneManager.FindZoneByKey(
                Zek::Vector2i(zone->gridKey.x + kDx[s], zone->gridKey.y + kDz[s]), ZONE_HIRES_HEIGHTS);
            side[s] = nb ? &mTrees[nb->index] : nullptr;
        }
        int stack[kStackSize];
        int top = 0;
        stack[top++] = 0;
        while (top > 0)
        {
            const PatchNode& n = tree.nodes[stack[--top]];
            if (!n.leaf)
            {
                for (int c = 3; c >= 0 && top < kStackSize; --c)
                    stack[top++] = n.firstChild + c;
                continue;
            }
            if (!n.geometry)
                continue;
            // Two sides of a patch face its siblings, which are of the same size or split further,
            // so just the two on the parent's border can meet a coarser patch.
            const int q = (n.gridX & 1) + 2 * (n.gridZ & 1);
            const int s = 32 << n.level;
            const int x = n.sampleX;
            const int z = n.sampleZ;
            // Looks at one sample beyond the side, in this tree or in the neighbouring zone's.
            // Without such a neighbour the answer is false and the edge keeps its full detail.
            auto probe = [&](int sideIndex, int px, int pz, bool inside)
            {
                const PatchTree* t = inside ? &tree : side[sideIndex];
                return t && IsCoarserAt(*t, px & (kZoneSamples - 1), pz & (kZoneSamples - 1), n.level);
            };
            const bool xSide = (q & 1) ? probe(1, x + s, z, x + s < kZoneSamples) : probe(0, x - 1, z, x > 0);
            const bool zSide = (q & 2) ? probe(3, x, z + s, z + s < kZoneSamples) : probe(2, x, z - 1, z > 0);
            // Indexed by q: a patch with q = 3 touches +x and +z and takes range 8, which stitches
            // both.
            static const int kBoth[4] = {6, 7, 5, 8};
            int range = 0;
            if (xSide && zSide)
                range = kBoth[q];
            else if (xSide)
                range = (q & 1) ? 4 : 2;
            else if (zSide)
                range = (q & 2) ? 1 : 3;
            n.geometry->indexRange = static_cast<int8_t>(range);
        }
    }
}

void PatchSys_SmartGrid::Update(const Zek::Vector3& p)
{
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const bool extreme = t_SmartExtremeLowRes.GetBool();
    // Switching the setting cuts the trees back to their roots, so that records of one mode do not
    // linger in the other.
    if (extreme != mExtremeLowRes)
    {
        mExtremeLowRes = extreme;
        for (int i = 0; i < kZoneCount; ++i)
        {
            if (!gZoneManager.GetZone(i)->HasBits(ZONE_LOWRES_HEIGHTS))
                continue;
            ResetTree(i, true);
            if (extreme)
                AttachRootRecord(i);
        }
    }

    const float fov = mFovY * 3.14159265f / 180.0f;
    // The pixels that one metre covers at a distance of one metre, divided by the tolerated error.
    // A viewport 720 high with a 90 degree field and 6 pixels gives 360 / 6 = 60.
    const float k = mViewportHeight / (2.0f * std::tan(fov * 0.5f)) / t_SmartMaxScreenspaceError.GetFloat();
    for (int i = 0; i < kZoneCount; ++i)
    {
        const TerrainZone* zone = gZoneManager.GetZone(i);
        if (!zone->HasBits(ZONE_LOWRES_HEIGHTS))
            continue;
        // Such a zone stays with its root record, so its tree is not refined.
        if (extreme && !zone->HasBits(ZONE_HIRES_HEIGHTS))
            continue;
        Subdivide(i, p, k);
    }
    const auto t1 = Clock::now();
    if (t_Balance.GetInt() > 0)
        Balance();
    const auto t2 = Clock::now();
    UpdateAllGeometry(p);
    const auto t3 = Clock::now();
    AssignIndexRanges();
    const auto t4 = Clock::now();

    const float ms[4] = {std::chrono::duration<float, std::milli>(t1 - t0).count(),
                         std::chrono::duration<float, std::milli>(t2 - t1).count(),
                         std::chrono::duration<float, std::milli>(t3 - t2).count(),
                         std::chrono::duration<float, std::milli>(t4 - t3).count()};
    for (int i = 0; i < 4; ++i)
    {
        // Keeps a running sum over 64 frames: the new time replaces the one in this slot, and the
        // mask below wraps the slot from 63 to 0.
        mTimeSums[i] += ms[i] - mTimes[i][mTimeSlot];
        mTimes[i][mTimeSlot] = ms[i];
    }
    mTimeSlot = (mTimeSlot + 1) & 63;
    if (t_Info.GetInt() > 0)
    {
        const float m[4] = {mTimeSums[0] / 64, mTimeSums[1] / 64, mTimeSums[2] / 64, mTimeSums[3] / 64};
        AddDebugText("Total: %.2f,  Subdiv: %.2f, Balance: %.2f, Upd.Geometry: %.2f, Assign Idx Buf: %.2f",
                     m[0] + m[1] + m[2] + m[3], m[0], m[1], m[2], m[3]);
    }
}

// Also stores each zone's root distance, which BuildSortKeys uses to order zones. It is measured
// before this frame's boxes are refitted.
void PatchSys_SmartGrid::UpdateAllGeometry(const Zek::Vector3& p)
{
    const bool extreme = t_SmartExtremeLowRes.GetBool();
    for (int i = 0; i < kZoneCount; ++i)
    {
        const TerrainZone* zone = gZoneManager.GetZone(i);
        PatchTree& tree = mTrees[i];
        if (!zone->HasBits(ZONE_LOWRES_HEIGHTS) || tree.nodes.IsEmpty())
            continue;
        tree.rootDistance = std::sqrt(tree.nodes[0].box.DistanceSquared(p));
        if (extreme && !zone->HasBits(ZONE_HIRES_HEIGHTS))
        {
            if (tree.nodes[0].geometry)
                tree.nodes[0].geometry->distance = tree.rootDistance;
            continue;
        }
        UpdateGeometry(tree, 0, *zone, p);
    }
}

// Until low heights arrive the box still has the range OnZoneActivated gave it. An empty tree has
// no box and returns false.
bool PatchSys_SmartGrid::GetZoneBounds(Zek::AABB& box, int zoneIndex)
{
    if (zoneIndex < 0 || zoneIndex >= kZoneCount || mTrees[zoneIndex].nodes.IsEmpty())
        return false;
    box = mTrees[zoneIndex].nodes[0].box;
    return true;
}

// Adds zones and leaf patches to the caller's lists without clearing them. The patch pointers lead
// into the trees, so they hold just until a tree grows or is reset; use the list before the next
// Update.
void PatchSys_SmartGrid::CollectVisible(const Zek::Frustum& frustum, Zek::TArray<TerrainZone*>& zones,
                                        Zek::TArray<PatchNode*>& patches)
{
    for (int i = 0; i < kZoneCount; ++i)
    {
        TerrainZone* zone = gZoneManager.GetZone(i);
        PatchTree& tree = mTrees[i];
        if ((zone->problemBits & 1) || !zone->HasBits(ZONE_LOWRES_HEIGHTS | ZONE_W0 | ZONE_L0) || tree.nodes.IsEmpty())
            continue;
        const Zek::AABB& root = tree.nodes[0].box;
        // The zone is tested with 5 m more on each side and 20 m more on top, while patches below
        // the root use their own boxes, so a zone can be listed without adding a patch.
        const Zek::AABB wide(root.min - Zek::Vector3(5.0f, 0.0f, 5.0f), root.max + Zek::Vector3(5.0f, 20.0f, 5.0f));
        const int rootClass = wide.ClassifyFrustum(frustum);
        if (rootClass == 0)
            continue;
        zones.Add(zone);
        struct Item
        {
            int node;
            int parentClass;
        };
        Item stack[kStackSize];
        int top = 0;
        stack[top++] = {0, rootClass};
        while (top > 0)
        {
            const Item it = stack[--top];
            PatchNode& n = tree.nodes[it.node];
            int cls = it.parentClass;
            // Class 1 is tested again further down, and any other non-zero class is handed to the
            // whole subtree without more tests. The root keeps the class of the widened box.
            if (it.node != 0 && cls == 1)
                cls = n.box.ClassifyFrustum(frustum);
            if (cls == 0)
                continue;
            if (n.leaf)
            {
                // BuildSortKeys reads the record without a null check, so a leaf without one must
                // stay out of the list.
                if (n.geometry)
                    patches.Add(&n);
                continue;
            }
            for (int c = 3; c >= 0 && top < kStackSize; --c)
                stack[top++] = {n.firstChild + c, cls};
        }
    }
}

// Key and detail layers are stored in the patch's record, so a call for another pass overwrites
// them. Finish with one pass's list before building the next.
void PatchSys_SmartGrid::BuildSortKeys(const Zek::Vector3& /*cameraPosition*/, int passKind,
                                       Zek::TArray<PatchNode*>& patches)
{
    for (PatchNode* n : patches)
    {
        PatchGeometry& g = *n->geometry;
        const TerrainZone* zone = gZoneManager.GetZone(n->zone);
        g.detailCount = 0;
        if (passKind == 0)
        {
            if (g.distance < t_DetailTextureDistance.GetFloat() && t_UseDetailTextures.GetBool() &&
                zone->HasBits(ZONE_DETAIL_MASK) && zone->detail)
            {
                // The rows of the material map run against z: a patch at sample (64, 0) reads row
                // 31, column 2, which is cell 994.
                const int cell = (31 - n->sampleZ / 32) * 32 + n->sampleX / 32;
                const uint8_t* bytes = zone->detail->materialMap + cell * 4;
                std::memcpy(g.detailIds, bytes, 4);
                // A set high bit marks an empty slot, so the count covers the used ones.
                for (int i = 0; i < 4; ++i)
                    g.detailCount += (bytes[i] & 0x80) ? 0 : 1;
            }
            // Bits 29 to 31 put patches with more detail layers first, bits 11 to 28 order zones
            // from near to far, and bits 8 to 10 group patches by level. Two layers give 2 << 29 =
            // 0x40000000 as the top part.
            g.sortKey = (static_cast<uint32_t>(4 - g.detailCount) << 29) |
                        (Quantise(mTrees[n->zone].rootDistance, 18) << 11) | (static_cast<uint32_t>(n->level) << 8);
        }
        else if (passKind == 2)
        {
            // Nearer zones come first, and within the same root distance nearer patches.
            g.sortKey = (Quantise(mTrees[n->zone].rootDistance, 16) << 16) | Quantise(g.distance, 16);
        }
        else
        {
            g.sortKey = Quantise(g.distance, 32);
        }
    }
    std::sort(patches.begin(), patches.end(),
              [](const PatchNode* a, const PatchNode* b) { return a->geometry->sortKey < b->geometry->sortKey; });
}

// t counts in lengths of end - start and is not limited to 1, so a hit at t = 2 lies twice as far
// away as end. Equal start and end points give -1, and hit and normal are written just when
// something was hit.
float PatchSys_SmartGrid::Intersect(TerrainZone* const* zones, int count, const Zek::Vector3& start,
                                    const Zek::Vector3& end, Zek::Vector3* hit, Zek::Vector3* normal)
{
    const Zek::Vector3 d = end - start;
    // The box test gets the unit direction, while the triangles get d itself, which keeps t in the
    // unit the caller expects.
    Zek::Vector3 u = d;
    if (u.Normalize() <= 0.0f)
        return -1.0f;
    float best = FLT_MAX;
    Zek::Vector3 ba(0.0f, 0.0f, 0.0f), bb(0.0f, 0.0f, 0.0f), bc(0.0f, 0.0f, 0.0f);
    for (int z = 0; z < count; ++z)
    {
        const PatchTree& tree = mTrees[zones[z]->index];
        if (tree.nodes.IsEmpty())
            continue;
        int stack[kStackSize];
        int top = 0;
        stack[top++] = 0;
        while (top > 0)
        {
            const PatchNode& n = tree.nodes[stack[--top]];
            if (Zek::IntersectRayAABB(start, u, n.box) < 0.0f)
                continue;
            if (!n.leaf)
            {
                for (int c = 3; c >= 0 && top < kStackSize; --c)
                    stack[top++] = n.firstChild + c;
                continue;
            }
            if (!n.geometry)
                continue;
            // Goes through the index range the patch is drawn with, so hits agree with the
            // stitched edges.
            const PatchIndexRange& r = mRanges[n.geometry->indexRange];
            const Zek::Vector3* pos = n.geometry->positions;
            for (int i = r.offset; i < r.offset + r.count; i += 3)
            {
                const Zek::Vector3& a = pos[mIndices[i]];
                const Zek::Vector3& b = pos[mIndices[i + 1]];
                const Zek::Vector3& c = pos[mIndices[i + 2]];
                float t, uu, vv;
                if (Zek::IntersectRayTriangle(start, d, a, b, c, t, uu, vv, false, 1e-6f) && t > 0.0f && t < best)
                {
                    best = t;
                    ba = a, bb = b, bc = c;
                }
            }
        }
    }
    if (best == FLT_MAX)
        return -1.0f;
    if (hit)
        *hit = start + d * best;
    if (normal)
    {
        // The winding of the index lists makes this point upwards on level ground.
        Zek::Vector3 nrm = (bb - ba).Cross(bc - ba);
        nrm.Normalize();
        *normal = nrm;
    }
    return best;
}

void PatchSys_SmartGrid::PrintStats(int /*unused*/)
{
    int nodes = 0;
    int capacity = 0;
    int perLevel[6] = {};
    int tris[6] = {};
    for (const PatchTree& tree : mTrees)
    {
        // This count includes groups of four that wait on a tree's free list.
        nodes += tree.nodes.Count();
        capacity += tree.nodes.GetCapacity();
        for (const PatchNode& n : tree.nodes)
        {
            if (n.geometry && n.level <= 5)
            {
                ++perLevel[n.level];
                // Counts the range in use: 2048 triangles for a full patch and fewer for a
                // stitched one.
                tris[n.level] += mRanges[n.geometry->indexRange].count / 3;
            }
        }
    }
    AddDebugText("Patches used: %d (%d alloced = %.1fkb)", nodes, capacity, capacity * 48 / 1024.0f);
    AddDebugText("Hires Geometry: %d used, %d allocated (%.1fMb)", mPoolUsed, mPoolTotal,
                 mPoolTotal * 13144 / 1048576.0f);
    AddDebugText("Levels:");
    for (int l = 0; l <= 5; ++l)
        AddDebugText("Level %d: patches: %d, tris: %d", l, perLevel[l], tris[l]);
}
