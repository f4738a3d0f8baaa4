/*
 * Draws the sea and the smaller water surfaces, and feeds the shaders of both. The sea is one mesh
 * of nested grids, fine in the middle and coarser outwards, which Submit places around the
 * camera's view, while a WaterMesh keeps a small mesh of its own where its entity stands.
 * PrepareWaterMaterial hooks Ocean_PerFrameUniforms into a water material's program, and that
 * callback uploads settings, scroll offsets and scene textures. sOcean holds the sea, its entity
 * and the three materials; Ocean_LoadMaterials and Ocean_Create fill it, and Ocean_Destroy takes
 * it down.
 */
#include "engine/scene/Ocean.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/DebugText.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/framework/Console.h"
#include "engine/render/Batcher.h"
#include "engine/render/DrawRecord.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFile.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Program.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/StrokeFont.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneQueries.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

ZEK_POOLED_CLASS_POOL(Ocean2, 0, Zek::TPool<Ocean2>::kDefaultGrowth);
ZEK_POOLED_CLASS_POOL(WaterMesh, 0, Zek::TPool<WaterMesh>::kDefaultGrowth);

extern float gSceneColorDepth;

namespace
{
constexpr float kRingBase = 42.666668f;
constexpr float kWeightRadius = 128.0f;
// As many points as a 16-bit index can name, 0 to 65535.
constexpr int kMaxOceanPoints = 65536;
// A power of two, because slots are masked with kHashSlots - 1, and twice kMaxOceanPoints, so a
// probe always meets a free slot in the end.
constexpr int kHashSlots = 131072;
constexpr uint32_t kNoShadowOrReflection = Drawable::DRAW_CAST_DYN_SHADOWS | Drawable::DRAW_RECV_DYN_SHADOWS |
                                           Drawable::DRAW_CAST_LMAP | Drawable::DRAW_REFLECTION;

// Uniform slots of the water programs. PrepareWaterMaterial registers them by counting up from the
// first, so the order here must match its kSlots list; a slot added in one place has to be added
// in the other.
enum WaterSlot
{
    SLOT_BUMP_OFFSET_FINE = 13,
    SLOT_BUMP_OFFSET_LARGE,
    SLOT_BUMP_SCALE,
    SLOT_BUMP_STRENGTH,
    SLOT_RP_PARAMS,
    SLOT_FOAM,
    SLOT_START_COLOR,
    SLOT_REFRACTION_COLOR,
    SLOT_WATER_COLOR,
    SLOT_COLOR_DEPTHS,
    SLOT_OCEAN_RADIUS_INV,
    SLOT_WAVES,
};

// The index is also the place in sOcean.materials: 0 for the near part of the sea, 1 for its far
// part, 2 for water meshes.
const char* const kMaterialNames[3] = {"Ocean", "OceanFar", "OceanMesh"};

// The ocean belongs to the entity once it has been added as a component, and to this module until
// then; Ocean_Destroy tells the two cases apart by whether entity is set.
struct OceanModule
{
    Material* materials[3] = {};
    Ocean2* ocean = nullptr;
    Entity* entity = nullptr;
} sOcean;

// A variable of the landscape; fallback while it is not part of the program.
int VarInt(const char* name, int fallback)
{
    CCommandManager* manager = CCommandManager::Get();
    // The entry's userData is taken as a CConsoleVar, so name has to be that of a variable and not
    // of a command.
    for (CommandEntry* e = manager ? manager->GetBucket(name) : nullptr; e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return static_cast<CConsoleVar*>(e->userData)->GetInt();
    return fallback;
}

// 0 draws no water, 1 the sea and the water meshes, 3 the water meshes alone; any other value
// draws the sea alone. The two Submit methods apply this.
int WaterMode()
{
    return VarInt("l_Water", 1);
}

// The open table of distinct (x, z) points of the ocean mesh.
class PointTable
{
public:
    PointTable() : mSlots(new int32_t[kHashSlots]) { std::fill(mSlots.get(), mSlots.get() + kHashSlots, -1); }

    // The point's index; -1 once the 16-bit range is full.
    int32_t Find(float x, float z, Zek::TPodArray<Zek::Vector3>& points)
    {
        // Whole-number coordinates spread well here: (1, 2) starts at slot 7921. Negative sums
        // wrap when made unsigned, and the mask brings them into the table.
        uint32_t slot = static_cast<uint32_t>(static_cast<int>(z) + static_cast<int>(x) * 7919) & (kHashSlots - 1);
        for (uint32_t i = 0;; ++i)
        {
            const int32_t at = mSlots[slot];
            if (at < 0)
                break;
            // Exact comparison is enough, because neighbouring triangles compute a shared corner
            // from whole-number steps that floats hold without rounding.
            if (points[at].x == x && points[at].z == z)
                return at;
            // The step grows by one each time (1, 2, 3, ...), which in a table whose size is a
            // power of two reaches every slot.
            slot = (slot + i + 1) & (kHashSlots - 1);
        }
        if (points.Count() >= kMaxOceanPoints)
            return -1;
        mSlots[slot] = points.Count();
        points.Add(Zek::Vector3(x, 0.0f, z));
        return mSlots[slot];
    }

private:
    std::unique_ptr<int32_t[]> mSlots;
};

struct MeshBuilder
{
    Zek::TPodArray<Zek::Vector3>& points;
    Zek::TPodArray<uint16_t>& indices;
    PointTable table;
    bool overflow = false;

    void Add(float x, float z)
    {
        const int32_t i = table.Find(x, z, points);
        if (i < 0)
        {
            // The index is dropped, so the triangles after it are no longer aligned; the flag
            // makes BuildGeometry report failure and the caller discard the lists.
            overflow = true;
            return;
        }
        indices.Add(static_cast<uint16_t>(i));
    }
    void Triangle(float x0, float z0, float x1, float z1, float x2, float z2)
    {
        Add(x0, z0);
        Add(x1, z1);
        Add(x2, z2);
    }
};

// A tileable wave normal map for water whose time of day names none.
Texture* MakeWaveNormals()
{
    constexpr int kSize = 128;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[kSize * kSize * 4]);
    const float k = 2.0f * Zek::kPi / kSize;
    // Integer frequencies keep the slopes periodic across the tile.
    const struct
    {
        float fx, fy, amplitude, phase;
    } waves[] = {
        {3, 1, 1.0f, 0.3f}, {-2, 5, 0.6f, 1.7f}, {7, -4, 0.35f, 2.9f}, {1, 9, 0.25f, 0.8f}, {-11, 6, 0.15f, 4.1f}};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            float dx = 0.0f, dy = 0.0f;
            for (const auto& w : waves)
            {
                const float c = std::cos((w.fx * x + w.fy * y) * k + w.phase) * w.amplitude;
                // The slope of a sine wave is its cosine times its frequency, so short waves tilt
                // the normal more than their amplitude alone suggests.
                dx += c * w.fx * 0.12f;
                dy += c * w.fy * 0.12f;
            }
            Zek::Vector3 n(-dx, -dy, 1.0f);
            n.Normalize();
            uint8_t* p = pixels.get() + (y * kSize + x) * 4;
            // Maps -1..1 to 0..255: a flat normal (0, 0, 1) is stored as 127, 127, 255.
            p[0] = static_cast<uint8_t>((n.x * 0.5f + 0.5f) * 255.0f);
            p[1] = static_cast<uint8_t>((n.y * 0.5f + 0.5f) * 255.0f);
            p[2] = static_cast<uint8_t>((n.z * 0.5f + 0.5f) * 255.0f);
            p[3] = 255;
        }
    return gResourceFactory.CreateTexture("$ocean_normals", TEX_2D, PF_8888, kSize, kSize, 1, FILTER_LINEAR,
                                          WRAP_REPEAT, pixels.get(), 0);
}

// The environment's settings for the sea or for water meshes, or the built-in ones when it has
// none, so callers never handle null.
const SceneWaterSettings& Settings(bool mesh)
{
    const SceneWaterSettings* s = gSceneEnvironment->GetWaterSettings(mesh);
    return s ? *s : Ocean_DefaultSettings();
}

// The texture itself, or the built-in one called name when it is null. The result carries no
// reference for the caller to release, and it is null when the built-in one is not found either.
Texture* Fallback(Texture* texture, const char* name)
{
    if (texture)
        return texture;
    Texture* t = gResourceFactory.FindTexture(name, false);
    Texture* kept = t;
    if (t)
        gResourceFactory.ReleaseTexture(&t);  // the factory keeps its built-in textures
    return kept;
}
}  // namespace

static void PrepareWaterMaterial(Material* m);

// ---- Ocean2 ----

void Ocean2::ComputeRings(OceanRing out[kRingCount])
{
    for (int i = 0; i < kRingCount; ++i)
    {
        const int step = 1 << i;
        // Half the ring's width in its own cells. Ring 0 gives 43, rounded up below to 44: 88
        // cells of size 1, reaching 44 units out. Ring 1 also gives 44, but with cells of size 2
        // it reaches 88.
        int d = static_cast<int>(kRingBase * static_cast<float>(i + 1) / static_cast<float>(step) + 0.5f);
        // A multiple of 4 keeps the cell count even for the edge strips and lets the ring's edge
        // fall on whole cells of the next ring, whose cells are twice as large.
        d = (d + 3) & ~3;
        out[i].cellSize = static_cast<float>(step);
        out[i].cells = 2 * d;
        out[i].halfExtent = d * step;
    }
}

bool Ocean2::BuildGeometry(Zek::TPodArray<Zek::Vector3>& vertices, Zek::TPodArray<uint16_t>& indices,
                           int& nearIndexCount)
{
    OceanRing rings[kRingCount];
    ComputeRings(rings);
    vertices.Clear();
    indices.Clear();
    MeshBuilder b{vertices, indices, PointTable(), false};
    for (int j = 0; j < kRingCount; ++j)
    {
        const float c = rings[j].cellSize;
        const int n = rings[j].cells;
        const float f = static_cast<float>(rings[j].halfExtent);
        // Width of the hole the finer ring fills, in this ring's cells. For ring 1 it is 2 x 44 /
        // 2 = 44 of 88 cells, so cells 22 to 65 are left out in both directions.
        const int e = j == 0 ? 0 : static_cast<int>(2.0f * static_cast<float>(rings[j - 1].halfExtent) / c);
        // The outermost row and column of cells are left to the edge strips below.
        for (int k = 1; k <= n - 2; ++k)
        {
            const bool holeRow = (n - e) / 2 <= k && k < (n + e) / 2;
            for (int l = 1; l <= n - 2; ++l)
            {
                if (holeRow && (n - e) / 2 <= l && l < (n + e) / 2)
                    continue;
                const float x = -f + static_cast<float>(l) * c;
                const float z = -f + static_cast<float>(k) * c;
                b.Triangle(x, z, x, z + c, x + c, z);
                b.Triangle(x, z + c, x + c, z + c, x + c, z);
            }
        }
        // Bottom and top edges meet the next coarser ring, whose vertices lie every second cell.
        for (int side = 0; side < 2; ++side)
        {
            float o = side == 0 ? -f : f;
            const float t = o;
            // The second side runs backwards from the opposite corner. That turns the strip by
            // half a circle instead of mirroring it, so its triangles keep the winding of the
            // first side.
            const float m = side == 0 ? c : -c;
            for (int l = 0; l <= n - 2; ++l)
            {
                const float u = o + m;
                const float v = t + m;
                if (l & 1)
                {
                    // Odd steps fill the gaps with two triangles that meet in an edge vertex the
                    // coarser ring also has.
                    b.Triangle(o, v, u, v, u, t);
                    b.Triangle(u, v, o + 2.0f * m, v, u, t);
                }
                else
                {
                    // Even steps span two cells along the edge with one triangle. The edge vertex
                    // between them is never used, so no crack can open against the coarser ring.
                    b.Triangle(o, t, u, v, o + 2.0f * m, t);
                }
                o = u;
            }
        }
        // Right and left edges.
        for (int side = 0; side < 2; ++side)
        {
            const float h = side == 0 ? f : -f;
            // The inner side of the strip, one cell in from the edge h. The pattern is that of the
            // bottom and top strips with x and z exchanged.
            const float o = side == 0 ? f - c : -f + c;
            float t = side == 0 ? -f : f;
            const float m = side == 0 ? c : -c;
            for (int l = 0; l <= n - 2; ++l)
            {
                const float u = t + m;
                if (l & 1)
                {
                    b.Triangle(o, t, o, u, h, u);
                    b.Triangle(o, u, o, t + 2.0f * m, h, u);
                }
                else
                {
                    b.Triangle(h, t, o, u, h, t + 2.0f * m);
                }
                t = u;
            }
        }
    }
    // Indices up to here form the near submesh, those added below the far one.
    nearIndexCount = indices.Count();
    // Each far ring is a 4 x 4 block of tiles of size r, reaching from -2r to 2r. Doubling r makes
    // the next ring's hole exactly as large as the block before it.
    for (int r = kFarRingStart; r < kFarRingEnd; r *= 2)
    {
        const float s = static_cast<float>(r);
        for (int gz = 0; gz < 4; ++gz)
            for (int gx = 0; gx < 4; ++gx)
            {
                // The middle four tiles cover -r to r, which the rings inside already fill.
                if ((gx == 1 || gx == 2) && (gz == 1 || gz == 2))
                    continue;
                const float x = -2.0f * s + static_cast<float>(gx) * s;
                const float z = -2.0f * s + static_cast<float>(gz) * s;
                b.Triangle(x, z, x + s, z + s, x + s, z);
                b.Triangle(x, z, x, z + s, x + s, z + s);
            }
    }
    for (Zek::Vector3& p : vertices)
    {
        // The y of a point is a weight, not a height: 1 at the centre, 0.75 at distance 64 and 0
        // from kWeightRadius on, measured along the larger axis. It is written last, because
        // PointTable knows points by x and z alone.
        const float d = std::min(1.0f, std::max(std::fabs(p.x), std::fabs(p.z)) / kWeightRadius);
        p.y = std::min(1.0f - d * d, 1.0f);
    }
    return !b.overflow;
}

Ocean2::Ocean2()
{
    drawFlags &= ~kNoShadowOrReflection;
    ComputeRings(rings);
    BuildMesh();
    Zek::Vector3 a(1.0f, 0.5f, 0.0f);
    Zek::Vector3 b(0.5f, 1.0f, 0.0f);
    a.Normalize();
    b.Normalize();
    // The first two numbers are the unit vector made above. Both entries are uploaded together as
    // the _Waves uniform.
    waves[0] = Zek::Vector4(a.x, a.y, 10.1f, 0.01f);
    waves[1] = Zek::Vector4(b.x, b.y, 40.3f, 0.01f);
}

Ocean2::~Ocean2()
{
    // The drawable was given the mesh's own submesh array, so it has to let go of it before the
    // mesh is deleted.
    SetSubmeshes(nullptr, 0, true);
    if (mesh)
        DeleteMesh(mesh);
}

void Ocean2::BuildMesh()
{
    Zek::TPodArray<Zek::Vector3> vertices;
    Zek::TPodArray<uint16_t> indices;
    int nearCount = 0;
    // Without a renderer, or with too many points, no mesh is made; Submit then finds fewer than
    // two submeshes and draws nothing.
    if (!BuildGeometry(vertices, indices, nearCount) || !gRenderer)
        return;
    mesh = Mesh::Create("Ocean", 2);
    mesh->CreateVertexBuffer(vertices.Count(), gLayoutP3, 0, vertices.GetData());
    mesh->CreateIndexBuffer(indices.Count(), false, 0, indices.GetData());
    const Zek::Vector3 zero(0.0f, 0.0f, 0.0f);
    // Both submeshes share the one vertex buffer and differ only in index range and material.
    mesh->SetSubmesh(0, 0, nearCount, 0, vertices.Count(), 0, kMaterialNames[0], zero);
    mesh->SetSubmesh(1, nearCount, indices.Count() - nearCount, 0, vertices.Count(), 0, kMaterialNames[1], zero);
    mesh->BuildGeoms();
    for (Submesh& sub : mesh->submeshes)
        PrepareWaterMaterial(sub.material);
    SetSubmeshes(mesh->submeshes.GetData(), mesh->GetSubmeshCount(), true);
}

// A fixed, very large box, because the sea has no place of its own: Submit picks one for each
// camera.
void Ocean2::UpdateWorldBounds()
{
    worldBounds = Zek::AABB(Zek::Vector3(-10000.0f, -10000.0f, -10000.0f), Zek::Vector3(10000.0f, 10000.0f, 10000.0f));
}

// Where the mesh centre goes for this camera: at sea level, pushed along the view so the finest
// ring is not spent on water behind the camera, and snapped to that ring's cells so its vertices
// stay on the same world grid as the camera moves.
Zek::Vector3 Ocean2::CentreFor(CCamera* camera) const
{
    Zek::Vector3 p = camera->GetPosition();
    const Zek::Vector3 d = camera->GetForward();
    const float half = static_cast<float>(rings[0].halfExtent);
    const float cell = rings[0].cellSize;
    Zek::Vector3 corners[8];
    // Only the part of the view as deep as the finest ring is wide matters here, 88 units beyond
    // the near plane.
    camera->GetFrustumCorners(corners, camera->GetNear(), camera->GetNear() + 2.0f * half);
    Zek::Vector3 lo = corners[0];
    Zek::Vector3 hi = corners[0];
    for (const Zek::Vector3& c : corners)
    {
        lo = Zek::Vector3(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
        hi = Zek::Vector3(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
    }
    // Push the finest ring forward over what the camera sees, then snap to its cells.
    auto place = [half, cell](float& v, float dir, float minV, float maxV)
    {
        if (dir >= 0.0f)
        {
            // Looking towards positive: with v 100.3, half 44 and the view starting at 90.4, the
            // ring would begin at 56.3, so v becomes 134.4.
            if (minV > v - half)
                v = minV + half;
            // Rounding down moves the ring back towards the camera, so the start of the view stays
            // covered: 134.4 becomes 134 and the ring begins at 90.
            v = std::floor(v / cell) * cell;
        }
        else
        {
            if (v + half > maxV)
                v = maxV - half;
            // The mirrored case, where rounding up keeps the high end of the view inside the ring.
            v = std::ceil(v / cell) * cell;
        }
    };
    place(p.x, d.x, lo.x, hi.x);
    place(p.z, d.z, lo.z, hi.z);
    p.y = gSceneEnvironment->GetSeaLevel();
    return p;
}

int Ocean2::Submit(CCamera* camera)
{
    const int mode = WaterMode();
    if (mode == 0 || mode == 3 || !camera || submeshes.Count() < 2)
        return 0;
    // The entity's own transform plays no part; the same mesh can be queued at a different place
    // for each camera.
    const Zek::Matrix4 world = Zek::Matrix4::Translation(CentreFor(camera));
    int n = 0;
    for (int i = 0; i < 2; ++i)
        n += gSceneRenderQueue->AddSubmeshes(&submeshes[i], 1, world, nullptr, 0, nullptr);
    return n;
}

// ---- WaterMesh ----

bool RegisterWaterMeshType(int reserve)
{
    return RegisterPooledComponentType<WaterMesh>("WaterMesh", reserve);
}

WaterMesh::WaterMesh()
{
    drawFlags &= ~kNoShadowOrReflection;
    // The pointer leads into this object, so UpdateCentre only has to rewrite the value and never
    // sets the pointer again.
    instanceData = &centre;
}

WaterMesh::~WaterMesh()
{
    SetMesh(nullptr, 0);
    if (waterMesh)
        DeleteMesh(waterMesh);
}

// An upper bound: it counts the point array and the built mesh at their largest sizes, whatever
// counts the json announces.
int64_t WaterMesh::MadeBytes(const cJSON* json, int64_t childrenBytes)
{
    return MeshComponent::MadeBytes(json, childrenBytes) +
           Zek::TypedArray_BytesBound(sizeof(Zek::Vector3), kMaxPoints) +
           Drawable_BuiltMeshBytes(kMaxPoints, sizeof(Zek::Vector3), kMaxIndices, sizeof(uint16_t), true);
}

// Reads the points and indices into fixed local arrays, checks them and hands them to Build. A
// refusal leaves the function before Build, and zero counts pass here but are refused there.
void WaterMesh::Load(const cJSON* json)
{
    MeshComponent::Load(json);
    const int pointCount = Json_GetInt(json, "Point count", 0);
    const int indexCount = Json_GetInt(json, "Idx count", 0);
    // The counts come from the file: they are checked before anything is read into the fixed buffers.
    if (pointCount < 0 || pointCount > kMaxPoints || indexCount < 0 || indexCount > kMaxIndices || indexCount % 3)
    {
        gLog.Warning("WaterMesh: %d points and %d indices are more than a water mesh holds (%d, %d); no water",
                     pointCount, indexCount, kMaxPoints, kMaxIndices);
        return;
    }
    Zek::Vector3 pos[kMaxPoints];
    uint16_t idx[kMaxIndices];
    static_assert(sizeof(Zek::Vector3) == 3 * sizeof(float), "points are read as packed floats");
    // Fills the vectors as one run of floats, three for each point; 4 points ask for 12 numbers,
    // and fewer than that means no water.
    const int read = Json_GetFloatArray(json, "Pos", &pos[0].x, pointCount * 3);
    Json_GetUInt16Array(json, "Idx", idx, indexCount, 0);
    if (read < pointCount * 3)
    {
        gLog.Warning("WaterMesh: \"Pos\" holds %d of %d coordinates; no water", read, pointCount * 3);
        return;
    }
    if (!EntityFile_AreCoordinates(&pos[0].x, pointCount * 3))
    {
        gLog.Warning("WaterMesh: \"Pos\" holds a point that is not a position on a course; no water");
        return;
    }
    // The points are stored first, so Build is given the component's own array and skips its copy.
    points.SetCount(pointCount, false);
    for (int i = 0; i < pointCount; ++i)
        points[i] = pos[i];
    UpdateCentre();
    Build(points.GetData(), pointCount, idx, indexCount);
}

// Replaces the component's mesh by one made of these points and indices. The old mesh goes before
// the checks, so a refused call leaves the component without a mesh. Without a renderer it still
// sets points, bounds and centre and returns true.
bool WaterMesh::Build(const Zek::Vector3* pointList, int pointCount, const uint16_t* indices, int indexCount)
{
    SetMesh(nullptr, 0);
    if (waterMesh)
        DeleteMesh(waterMesh);
    if (pointCount <= 0 || pointCount > kMaxPoints || indexCount <= 0 || indexCount > kMaxIndices)
    {
        gLog.Warning("WaterMesh: %d points and %d indices do not make a water mesh", pointCount, indexCount);
        return false;
    }
    for (int i = 0; i < indexCount; ++i)
    {
        // Checked before the buffers are made, since both drawing and collision look points up by
        // these indices.
        if (indices[i] >= pointCount)
        {
            gLog.Warning("WaterMesh: index %d names point %d of %d; no water", i, indices[i], pointCount);
            return false;
        }
    }
    // Skipped when the caller passes the component's own array: resizing it could move the memory
    // pointList refers to.
    if (pointList != points.GetData())
    {
        points.SetCount(pointCount, false);
        for (int i = 0; i < pointCount; ++i)
            points[i] = pointList[i];
    }
    Zek::AABB bounds(Zek::kEmpty);
    for (int i = 0; i < pointCount; ++i)
        bounds.AddPoint(pointList[i]);
    if (gRenderer)
    {
        waterMesh = Mesh::Create("Water", 1);
        waterMesh->CreateVertexBuffer(pointCount, gLayoutP3, HWB_SHADOW, pointList);
        waterMesh->CreateIndexBuffer(indexCount, false, HWB_SHADOW, indices);
        waterMesh->SetSubmesh(0, 0, indexCount, 0, pointCount, 0, "OceanMesh", Zek::Vector3(0.0f, 0.0f, 0.0f));
        waterMesh->BuildGeoms();
        PrepareWaterMaterial(waterMesh->submeshes[0].material);
        waterMesh->bounds = bounds;
        waterMesh->BuildCollision(pointList, pointCount, sizeof(Zek::Vector3), indices, indexCount, false);
        SetMesh(waterMesh, 0);
    }
    SetLocalBounds(bounds);
    UpdateCentre();
    return true;
}

// Averages the points and stores the world x and z of the result, so centre.y is a z coordinate.
// Without an entity the local average is kept, and without points the old centre stays.
void WaterMesh::UpdateCentre()
{
    if (points.Count() == 0)
        return;
    Zek::Vector3 mean(0.0f, 0.0f, 0.0f);
    for (const Zek::Vector3& p : points)
        mean = mean + p;
    mean = mean * (1.0f / static_cast<float>(points.Count()));
    // Transforming the average once gives the same point as averaging transformed points, because
    // the matrix is affine.
    if (entity)
        mean = entity->GetWorldMatrix().TransformPoint(mean);
    centre = Zek::Vector2(mean.x, mean.z);
}

// The centre is in world space and goes stale whenever the entity moves.
void WaterMesh::OnTransformChanged()
{
    Drawable::OnTransformChanged();
    UpdateCentre();
}

int WaterMesh::Submit(CCamera* camera)
{
    const int mode = WaterMode();
    if (mode != 1 && mode != 3)
        return 0;
    return Drawable::Submit(camera);
}

// Makes a water entity from a mesh file that has exactly one part and fits the fixed arrays below.
// Returns null otherwise, and the caller owns the entity and has to place it.
Entity* CreateWaterMeshEntity(const char* meshFile, const char* name)
{
    Zek::TArray<MeshData> parts;
    const int count = gResourceFactory.ReadMeshParts(meshFile, parts);
    if (count != 1)
    {
        gLog.Warning("Watermesh with geom count other than 1");
        return nullptr;
    }
    const MeshData& part = parts[0];
    // Has to come before the copies, whose local arrays are exactly this large.
    if (part.vertices.Count() > WaterMesh::kMaxPoints || part.indices.Count() > WaterMesh::kMaxLegacyIndices)
    {
        gLog.Warning("Watermesh geometry have to many vertices or triangles");
        return nullptr;
    }
    Zek::Vector3 pos[WaterMesh::kMaxPoints];
    uint16_t idx[WaterMesh::kMaxLegacyIndices];
    for (int i = 0; i < part.vertices.Count(); ++i)
        pos[i] = part.vertices[i].position;
    for (int i = 0; i < part.indices.Count(); ++i)
        idx[i] = static_cast<uint16_t>(part.indices[i]);
    Entity* entity = new Entity(name ? name : "Water");
    entity->SetFlag(Entity::FLAG_COLLIDE, false);
    WaterMesh* water = new WaterMesh();
    if (!entity->AddComponent(water))
    {
        // The entity did not take the component, so both have to be deleted here.
        delete water;
        delete entity;
        return nullptr;
    }
    water->Build(pos, part.vertices.Count(), idx, part.indices.Count());
    water->UpdateCentre();
    return entity;
}

// ---- The module ----

const SceneWaterSettings& Ocean_DefaultSettings()
{
    // Built on the first call and kept for the rest of the program, so references to it stay
    // valid.
    static const SceneWaterSettings kDefault = []
    {
        SceneWaterSettings s;
        s.reflDistort = 0.02f;
        s.refrDistort = 0.03f;
        s.specExp = 180.0f;
        s.foamTile = 0.05f;
        s.foamDepth = 0.15f;
        s.bump[0] = {20, 70, 0.6f, 1.3f, 6.0f, 0.5f};
        s.bump[1] = {-40, 50, 0.3f, 1.1f, 24.0f, 0.6f};
        s.startColor = Zek::Vector4(0.30f, 0.45f, 0.42f, 1.0f);
        s.waterColor = Zek::Vector4(0.05f, 0.20f, 0.28f, 1.0f);
        s.refractionColor = Zek::Vector4(0.55f, 0.75f, 0.72f, 1.0f);
        s.colorDepths = Zek::Vector2(1.5f, 6.0f);
        return s;
    }();
    return kDefault;
}

// Turns the two depths into factors, so the shader can multiply instead of divide: 1.5 and 6
// become about 0.667 and 0.167. A depth of 0 or less gives 10000, as if it were 0.0001.
Zek::Vector4 Ocean_ColorDepths(const Zek::Vector2& colorDepths, float sceneColorDepth)
{
    return Zek::Vector4(colorDepths.x > 0.0f ? 1.0f / colorDepths.x : 10000.0f,
                        colorDepths.y > 0.0f ? 1.0f / colorDepths.y : 10000.0f, sceneColorDepth, 0.0f);
}

// Bind callback of the water programs: uploads what is the same for everything drawn with this
// program. The program decides whether the sea's settings or those of the water meshes are used.
void Ocean_PerFrameUniforms(Program* program)
{
    StdUniforms_PerFrame(program);
    const bool meshBlock = sOcean.materials[2] && program == sOcean.materials[2]->program;
    const SceneWaterSettings& s = Settings(meshBlock);
    const float t = static_cast<float>(GetTimeSeconds());
    float inv[2], inv2[2];
    for (int i = 0; i < 2; ++i)
    {
        const SceneWaterBump& b = s.bump[i];
        // Each of the two bump layers is sampled twice, with its own direction and speed for each
        // sample.
        inv[i] = b.scale > 0.0f ? 1.0f / b.scale : 0.0f;
        // The second sample tiles at an uneven ratio, so the two patterns do not repeat together.
        inv2[i] = inv[i] * 1.9731f;
        const float a1 = static_cast<float>(b.angle) * Zek::kPi / 180.0f;
        const float a2 = static_cast<float>(b.angle + b.angleOffs) * Zek::kPi / 180.0f;
        const float s1 = t * b.speed * inv[i];
        const float s2 = t * b.speed * b.speedScale * inv2[i];
        // Only the fraction of each offset is sent: whole tiles change nothing in a repeating
        // texture, and a long running time would cost the shader precision. fmod keeps the sign,
        // so offsets lie between -1 and 1.
        gRenderer->SetUniformVec4fCached(i == 0 ? SLOT_BUMP_OFFSET_FINE : SLOT_BUMP_OFFSET_LARGE,
                                         std::fmod(std::cos(a1) * s1, 1.0f), std::fmod(std::sin(a1) * s1, 1.0f),
                                         std::fmod(std::cos(a2) * s2, 1.0f), std::fmod(std::sin(a2) * s2, 1.0f));
    }
    gRenderer->SetUniformVec4fCached(SLOT_BUMP_SCALE, inv[0], inv2[0], inv[1], inv2[1]);
    gRenderer->SetUniformVec2Cached(SLOT_BUMP_STRENGTH, s.bump[0].strength, s.bump[1].strength);
    gRenderer->SetUniformVec3Cached(SLOT_RP_PARAMS, Zek::Vector3(s.reflDistort, s.refrDistort, s.specExp));
    gRenderer->SetUniformVec4Cached(SLOT_COLOR_DEPTHS, Ocean_ColorDepths(s.colorDepths, gSceneColorDepth));
    gRenderer->SetUniformVec4Cached(SLOT_START_COLOR, GammaToLinear(s.startColor));
    gRenderer->SetUniformVec4Cached(SLOT_REFRACTION_COLOR, GammaToLinear(s.refractionColor));
    gRenderer->SetUniformVec4Cached(SLOT_WATER_COLOR, GammaToLinear(s.waterColor));
    gRenderer->SetUniformVec2Cached(SLOT_FOAM, s.foamDepth > 0.0f ? 1.0f / s.foamDepth : 10000.0f, s.foamTile);

    // Units 2 to 4 match the sampler numbers set in PrepareWaterMaterial; units 0 and 1, foam and
    // normal map, are not bound here.
    gRenderer->BindTexture(2, Fallback(CRenderPipeline::GetReflectionTexture(), "$black"));
    gRenderer->BindTexture(3, Fallback(CRenderPipeline::GetGBufDepth(), "$white"));
    gRenderer->BindTexture(4, Fallback(CRenderPipeline::GetRefractionTexture(), "$black"));
    // Both waves go up as one array starting at the first. Without a sea the uniform is left as it
    // is.
    if (sOcean.ocean)
        gRenderer->SetUniformVec4Array(SLOT_WAVES, &sOcean.ocean->waves[0].x, 2);
    gRenderer->SetUniformFloatCached(SLOT_OCEAN_RADIUS_INV, 1.0f / kWeightRadius);
}

void Ocean_PerObjectUniforms(const DrawRecord* record)
{
    if (record)
        gRenderer->SetUniformMatrix4(STDU_MODEL, record->world);
}

// Gives a water material's program its slots, samplers and uploads, and the material a normal map when
// its library names none. Done wherever a water material comes into use (the sea, every water mesh), so
// a pond draws right even on a course without the sea.
static void PrepareWaterMaterial(Material* m)
{
    if (!gRenderer || !m || !m->program)
        return;
    Program* p = m->program;
    // The callback doubles as the mark that this program is set up, so repeated calls and
    // materials sharing a program do the work once.
    if (p->bindCallback != Ocean_PerFrameUniforms)
    {
        static const char* const kSlots[] = {
            "_BumpOffsetFine", "_BumpOffsetLarge", "_BumpScale",  "_BumpStrength", "rpParams",        "_Foam",
            "_StartColor",     "_RefractionColor", "_WaterColor", "_ColorDepths",  "_OceanRadiusInv", "_Waves"};
        for (int s = 0; s < 12; ++s)
            gRenderer->RegisterUniform(p, SLOT_BUMP_OFFSET_FINE + s, kSlots[s], false);
        // The sampler numbers below are written into the bound program, so it has to be bound
        // first.
        gRenderer->BindProgram(p);
        gRenderer->SetUniformIntByName("_FoamMap", 0);
        gRenderer->SetUniformIntByName("_NormalMap", 1);
        gRenderer->SetUniformIntByName("_ReflectionMap", 2);
        gRenderer->SetUniformIntByName("_DepthMap", 3);
        gRenderer->SetUniformIntByName("_RefractionMap", 4);
        Program::SetUniformCallbacks(p, Ocean_PerFrameUniforms, nullptr, Ocean_PerObjectUniforms);
    }
    // Checked for every material, also when its program was already set up, because the texture
    // belongs to the material.
    if (!Material_GetTextureOfKind(m, TEXKIND_NORMALMAP))
    {
        // Made once and kept by the resource factory under its name.
        Texture* normals = gResourceFactory.FindTexture("$ocean_normals", false);
        if (!normals)
            normals = MakeWaveNormals();
        if (normals)
        {
            m->SetTexture(TEXKIND_NORMALMAP, normals);
            gResourceFactory.ReleaseTexture(&normals);  // the materials hold it from here
        }
    }
}

// May be called again: materials and ocean that already exist are kept. The Ocean2 made here has
// no entity until Ocean_Create adds it to one.
void Ocean_LoadMaterials()
{
    if (!gRenderer)
        return;
    for (int i = 0; i < 3; ++i)
    {
        if (!sOcean.materials[i])
            sOcean.materials[i] = gResourceFactory.GetMaterial(kMaterialNames[i], true, nullptr);
        PrepareWaterMaterial(sOcean.materials[i]);
    }
    if (!sOcean.ocean)
        sOcean.ocean = new Ocean2();
}

// Puts the sea into the scene. It overwrites sOcean.entity, so an earlier sea has to be taken down
// with Ocean_Destroy first.
void Ocean_Create()
{
    Ocean_LoadMaterials();
    // Still needed without a renderer, where Ocean_LoadMaterials returns before making the ocean.
    if (!sOcean.ocean)
        sOcean.ocean = new Ocean2();
    sOcean.entity = new Entity("Ocean");
    sOcean.entity->SetFlag(Entity::FLAG_COLLIDE, false);
    gScene.AddEntity(sOcean.entity, Entity::INSERT_BACK);
    if (!sOcean.entity->AddComponent(sOcean.ocean))
    {
        // The entity refused the component, so it is still ours to delete; the empty entity stays
        // until Ocean_Destroy.
        delete sOcean.ocean;
        sOcean.ocean = nullptr;
    }
}

// Applies the sea settings' normal and foam maps to all three materials, water meshes included.
// The numbers in the settings need no reload, since Ocean_PerFrameUniforms reads them at each
// call.
void Ocean_ReloadSettings()
{
    const SceneWaterSettings* s = gSceneEnvironment->GetWaterSettings(false);
    if (!s)
        return;
    const struct
    {
        const char* name;
        // The foam map takes the albedo place of the material.
        int kind;
    } refs[2] = {{s->normalMap, TEXKIND_NORMALMAP}, {s->foamMap, TEXKIND_ALBEDO}};
    for (const auto& r : refs)
    {
        // A map without a name leaves the materials' present texture alone.
        if (!r.name || !*r.name)
            continue;
        Texture* texture = gResourceFactory.GetTexture(r.name, FILTER_DEFAULT, WRAP_REPEAT, 0, true, 0);
        for (Material* m : sOcean.materials)
            if (m && texture)
                m->SetTexture(r.kind, texture);
        if (texture)
            gResourceFactory.ReleaseTexture(&texture);
    }
}

void Ocean_Destroy()
{
    if (sOcean.entity)
    {
        // The component goes first, while its entity still exists and is in the scene.
        if (sOcean.ocean)
            sOcean.entity->DeleteComponent(sOcean.ocean);
        gScene.RemoveEntity(sOcean.entity);
        delete sOcean.entity;
    }
    else
    {
        // Ocean_LoadMaterials made the ocean but no entity took it over, so the module deletes it
        // itself.
        delete sOcean.ocean;
    }
    sOcean.entity = nullptr;
    sOcean.ocean = nullptr;
    for (Material*& m : sOcean.materials)
        gResourceFactory.ReleaseMaterial(&m);
}

// Null before the sea is made, after Ocean_Destroy, and when the entity refused the component.
Ocean2* Ocean_Get()
{
    return sOcean.ocean;
}

Material* Ocean_GetMaterial(int i)
{
    return i >= 0 && i < 3 ? sOcean.materials[i] : nullptr;
}

// Shows the water heights as text and marks each visible water mesh with its box, its height, and
// cubes at its centre and its entity's position. The text needs no camera; the markers do.
void Ocean_WaterDebug(CCamera* camera, VisibleSet& set)
{
    AddDebugText("Sea level: %.1f", gSceneEnvironment->GetSeaLevel());
    AddDebugText("Water Refl. Height: %.1f", gScene.waterLevel);
    if (!camera || !camera->entity)
        return;
    const Zek::Color blue(0, 0, 255, 255);
    const Zek::Color yellow(255, 255, 0, 255);
    const Zek::Vector3 eye = camera->entity->GetWorldPosition();
    for (Drawable* d : set.drawables)
    {
        // The type name is what makes the cast below valid.
        if (!d || std::strcmp(d->GetTypeName(), "WaterMesh") != 0 || !d->entity)
            continue;
        WaterMesh* water = static_cast<WaterMesh*>(d);
        Zek::AABB box = d->GetWorldBounds();
        box.max.y += 5.0f;
        Draw2D_SetColor(blue);
        DebugDraw_AABB(box);
        const Zek::Vector3 q = d->entity->GetWorldPosition();
        // Height above the water and text size both grow with distance, so labels stay readable:
        // at 100 units the label is 10 higher and its size is 11.
        const float dist = (eye - q).Length();
        const Zek::Vector3 label = q + Zek::Vector3(0.0f, 0.1f * dist, 0.0f);
        // The camera's rotation with the label's position makes the text face the viewer.
        Zek::Matrix4 at = camera->entity->GetWorldMatrix();
        at.SetTranslation(label);
        DrawStrokeText(gStrokeFont, at, 1.0f + 0.1f * dist, false, Zek::Color(255, 255, 255, 255), "%.1f", q.y);
        Draw2D_SetColor(yellow);
        DebugDraw_CubeAt(Zek::Vector3(water->centre.x, box.max.y, water->centre.y), Zek::Vector3(0.5f, 0.5f, 0.5f));
        Draw2D_SetColor(blue);
        DebugDraw_CubeAt(q, Zek::Vector3(0.5f, 0.5f, 0.5f));
        DebugDraw_Line(q, label, blue);
    }
}
