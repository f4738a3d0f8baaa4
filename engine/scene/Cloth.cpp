/*
 * Simulates a rectangular cloth as a square grid of particles joined by springs and draws it as a
 * two-sided mesh. Components with the same ClothRef share one reference-counted SharedCloth from
 * gClothCache, which the first holder sets up. Submitting a component steps that cloth at most
 * once per frame: the simulation runs in fixed time steps, then the mesh copies positions and
 * normals into its vertex buffer. Setup order matters, because springs measure the rest grid,
 * pinned particles must be marked before the random push, and the mesh reads the finished
 * simulation.
 */
#include "engine/scene/Cloth.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Camera.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CConsoleVar cloth_StepsPerSec("cloth_StepsPerSec", 60.0f, 1.0f, -1.0f);
// Registered for the console; nothing draws the springs yet.
CConsoleVar cloth_Dbg("cloth_Dbg", false);
CConsoleVar cloth_DbgStructural("cloth_DbgStructural", true);
CConsoleVar cloth_DbgShear("cloth_DbgShear", true);
CConsoleVar cloth_DbgFlexion("cloth_DbgFlexion", true);
// Multiplies the scene's wind speed in SharedCloth::Update before it reaches the simulation.
CConsoleVar flag_windfactor("flag_windfactor", 3.2f, 1.0f, -1.0f);
// Holds plain pointers that do not count as references; an entry exists from the first Acquire to
// the last Release of its key.
Zek::THashMap<Zek::UniqueId, SharedCloth*> gClothCache;

ZEK_POOLED_CLASS_POOL(ClothComponent, 0, Zek::TPool<ClothComponent>::kDefaultGrowth);

namespace
{

// Vertex of the cloth mesh: position, normal, texture coordinate (the renderer's P3NT layout).
struct ClothVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};
// UpdateVertices writes these structs straight into the locked vertex buffer, so their size has to
// match the buffer's stride.
static_assert(sizeof(ClothVertex) == 32, "cloth vertices are 32 bytes");

const Zek::Vector2 kDefaultClothSize(0.4f, 0.4f);
// At 60 steps per second this covers a frame of about 16.7 seconds.
constexpr int kMaxStepsPerUpdate = 1000;

}  // namespace

// ---- FixedStepTimer ----

void FixedStepTimer::Add(float dt)
{
    accumulator += dt;
    total += dt;
    stepped = 0;
}

bool FixedStepTimer::Step(float step)
{
    // Steps until the accumulator is no longer positive, so the simulation ends level with the
    // frame's time or less than one step ahead. With a step of 1/60 and 0.025 s added, it goes
    // 0.025, 0.0083, -0.0083: two steps, and blend becomes 0.5. A blend of 1 means exactly level.
    if (accumulator > 0.0f)
    {
        accumulator -= step;
        stepped = 1;
        return true;
    }
    blend = 1.0f + accumulator / step;
    return false;
}

// ---- ClothSim ----

ClothSim::ClothSim(int n, const Zek::Vector2& clothSize, float clothStiffness, float clothElasticity)
{
    Init(n, clothSize, clothStiffness, clothElasticity);
}

void ClothSim::Init(int n, const Zek::Vector2& clothSize, float clothStiffness, float clothElasticity)
{
    if (n < 2)
        n = 2;
    if (n > kMaxResolution)
    {
        gLog.Warning("Cloth resolution %d too large, using %d", n, kMaxResolution);
        n = kMaxResolution;
    }
    N = static_cast<uint16_t>(n);
    size = clothSize;
    stiffness = clothStiffness;
    elasticity = clothElasticity;
    // These counts size the spring array and must match what BuildSprings adds. For n = 3: 12
    // structural, 6 flexion and 8 shear, 26 in all.
    structuralCount = static_cast<uint16_t>(2 * n * (n - 1));
    flexionCount = static_cast<uint16_t>(2 * n * (n - 2));
    shearCount = static_cast<uint16_t>(2 * (n - 1) * (n - 1));
    particles.SetCount(n * n, true);
    springs.SetCount(structuralCount + flexionCount + shearCount, true);
    // Everything starts free, so SetFixed has to be called after Init.
    for (ClothParticle& p : particles)
        p.fixed = 0;
    // Positions come first: BuildSprings measures each rest length between them.
    ResetPositions();
    BuildSprings();
}

void ClothSim::ResetPositions()
{
    current = 0;
    if (N < 2)
        return;
    // N particles span N - 1 cells: a size of 0.4 with N = 5 gives a spacing of 0.1.
    const float dx = size.x / static_cast<float>(N - 1);
    const float dy = size.y / static_cast<float>(N - 1);
    for (int i = 0; i < N; ++i)
    {
        for (int j = 0; j < N; ++j)
        {
            ClothParticle& p = particles[i * N + j];
            p.position[0] = Zek::Vector3(dx * static_cast<float>(j), dy * static_cast<float>(i), 0.0f);
            // The integration takes velocity from the difference of the two slots, so equal slots
            // mean the cloth starts at rest.
            p.position[1] = p.position[0];
            p.acceleration = Zek::Vector3(0.0f, 0.0f, 0.0f);
        }
    }
    ComputeNormals();
    changed = 1;
}

// Fills the springs in a fixed order: structural, then shear, then flexion. Update tells the kinds
// apart by index alone, so the groups must not be reordered. For n = 3, indices 0-11 are
// structural, 12-19 shear and 20-25 flexion.
void ClothSim::BuildSprings()
{
    const int n = N;
    int k = 0;
    auto add = [&](int a, int b)
    {
        ClothSpring& s = springs[k++];
        s.a = static_cast<uint16_t>(a);
        s.b = static_cast<uint16_t>(b);
        const float length = (particles[a].position[current] - particles[b].position[current]).Length();
        s.rest = length;
        // The range Update forces structural and shear springs back into. A rest length of 0.1
        // with elasticity 0.1 allows 0.09 to 0.11.
        s.longest = length * (1.0f + elasticity);
        s.shortest = length * (1.0f - elasticity);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j + 1 < n; ++j)
            add(i * n + j, i * n + j + 1);
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j < n; ++j)
            add(i * n + j, (i + 1) * n + j);
    // Shear springs follow both diagonals of each cell and keep it from collapsing sideways.
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j)
            add(i * n + j, (i + 1) * n + j + 1);
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 1; j < n; ++j)
            add(i * n + j, (i + 1) * n + j - 1);
    // Flexion springs skip one particle, along rows and then columns, and so resist folding. At n
    // = 2 neither loop adds one, matching a flexionCount of 0.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j + 2 < n; ++j)
            add(i * n + j, i * n + j + 2);
    for (int i = 0; i + 2 < n; ++i)
        for (int j = 0; j < n; ++j)
            add(i * n + j, (i + 2) * n + j);
}

void ClothSim::Randomize()
{
    if (N < 2)
        return;
    // Pushes free particles out of the flat plane; with gravity along y and no wind, the forces on
    // a flat cloth would never leave it. Only the current slot moves, so the push also acts as a
    // starting velocity. A width of 0.4 with N = 8 gives an amplitude of 0.025.
    const float amplitude = size.x / static_cast<float>(N) * 0.5f;
    for (ClothParticle& p : particles)
        if (!p.fixed)
            p.position[current].z += amplitude * Zek::RandomSigned();
    ComputeNormals();
    changed = 1;
}

void ClothSim::SetFixed(int which, bool value)
{
    const int n = N;
    if (n < 2)
        return;
    const uint8_t v = value ? 1 : 0;
    // 0 is the whole first column, 1 to 4 are single corners. For n = 4 that is particles 0, 4, 8,
    // 12, then 0, 3, 15 and 12. Other values change nothing.
    switch (which)
    {
    case 0:
        for (int i = 0; i < n; ++i)
            particles[i * n].fixed = v;
        break;
    case 1:
        particles[0].fixed = v;
        break;
    case 2:
        particles[n - 1].fixed = v;
        break;
    case 3:
        particles[n * n - 1].fixed = v;
        break;
    case 4:
        particles[(n - 1) * n].fixed = v;
        break;
    default:
        break;
    }
}

void ClothSim::Update(float dt, const Zek::Vector3& wind, float windStrength)
{
    timer.Add(dt);
    // Stays 0 when no step runs, which lets UpdateVertices skip the buffer.
    changed = 0;
    const float stepsPerSecond = cloth_StepsPerSec.GetFloat();
    // A rate of 0 or less would make the step infinite or negative, and a negative step never drains
    // the accumulator: the cloth stands still instead, as it does for a rate that is not a number.
    if (!(stepsPerSecond > 0.0f) || !std::isfinite(stepsPerSecond) || N < 2)
        return;
    const float step = 1.0f / stepsPerSecond;
    const float step2 = step * step;
    const int clampedCount = structuralCount + shearCount;
    for (int steps = 0; timer.Step(step); ++steps)
    {
        // A huge rate would demand more steps than a frame can run (and a step too small to drain the
        // accumulator never ends): past the limit the cloth drops the rest of the frame's time.
        if (steps == kMaxStepsPerUpdate)
        {
            // One value for all cloths: the warning appears again only when the rate differs from
            // the one last warned about.
            static float warnedRate = 0.0f;
            if (warnedRate != stepsPerSecond)
            {
                warnedRate = stepsPerSecond;
                gLog.Warning("cloth_StepsPerSec %g asks for more than %d steps in a frame; the cloth runs slow",
                             static_cast<double>(stepsPerSecond), kMaxStepsPerUpdate);
            }
            timer.accumulator = 0.0f;
            break;
        }
        changed = 1;
        const int c = current;
        // The other slot holds the previous positions and receives the new ones at the end of the
        // step.
        const int o = 1 - c;
        // Wind pushes along its own direction, in proportion to how squarely it meets the surface:
        // fully when face on, not at all when edge on. The absolute value makes both sides catch
        // it alike. The normals are those left by the previous step or the setup.
        for (ClothParticle& p : particles)
            p.acceleration = gClothGravity + wind * (Zek::Abs(p.normal.Dot(wind)) * windStrength);
        for (int k = 0; k < springs.Count(); ++k)
        {
            const ClothSpring& s = springs[k];
            ClothParticle& a = particles[s.a];
            ClothParticle& b = particles[s.b];
            Zek::Vector3 d = a.position[c] - b.position[c];
            float len = d.Length();
            // Makes d the unit vector from b to a. Two particles at the same spot leave it zero,
            // which avoids a division by zero and produces no push.
            if (len > 0.0f)
                d = d * (1.0f / len);
            // Only structural and shear springs have their length limited; flexion springs act
            // through the force below alone.
            if (k < clampedCount)
            {
                // Signed excess: positive pulls the ends together, negative pushes them apart.
                // With longest 0.11 and a length of 0.15 it is 0.04, so two free ends move 0.02
                // each. Positions change at once, so springs later in the array see the corrected
                // ones.
                float e = 0.0f;
                if (len > s.longest)
                    e = len - s.longest;
                else if (len < s.shortest)
                    e = len - s.shortest;
                if (e != 0.0f)
                {
                    if (a.fixed)
                    {
                        b.position[c] = b.position[c] + d * e;
                    }
                    else if (b.fixed)
                    {
                        a.position[c] = a.position[c] - d * e;
                    }
                    else
                    {
                        a.position[c] = a.position[c] - d * (e * 0.5f);
                        b.position[c] = b.position[c] + d * (e * 0.5f);
                    }
                    // The force below then works from the length after the correction, which is
                    // the limit just enforced.
                    len -= e;
                }
            }
            // Stretch gives a positive value that draws the ends together, compression a negative
            // one. No mass is involved, so stiffness is acceleration per unit of length.
            const float f = (len - s.rest) * stiffness;
            a.acceleration = a.acceleration - d * f;
            b.acceleration = b.acceleration + d * f;
        }
        // Verlet integration: equal to p + 0.995 * (p - previous) + acceleration * step squared,
        // so 0.5% of the motion is lost per step. At 60 steps per second about 74% is left after a
        // second; another rate damps differently. Fixed particles are skipped and rely on both
        // slots already holding the same place.
        for (ClothParticle& p : particles)
            if (!p.fixed)
                p.position[o] = p.position[c] * 1.995f - p.position[o] * 0.995f + p.acceleration * step2;
        // The slots swap before the normals are computed, since ComputeNormals reads the current
        // one.
        current = static_cast<uint8_t>(o);
        ComputeNormals();
    }
}

void ClothSim::ComputeNormals()
{
    const int n = N;
    const int c = current;
    for (ClothParticle& p : particles)
        p.normal = Zek::Vector3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i + 1 < n; ++i)
    {
        for (int j = 0; j + 1 < n; ++j)
        {
            ClothParticle& s = particles[i * n + j];
            ClothParticle& r = particles[i * n + j + 1];
            ClothParticle& u = particles[(i + 1) * n + j];
            ClothParticle& q = particles[(i + 1) * n + j + 1];
            // Each cell is split into two triangles along the r-u diagonal, and both cross
            // products point to +z on the flat starting grid. They are summed unnormalized, so
            // larger triangles weigh more in the normal of a shared particle.
            const Zek::Vector3 first = (r.position[c] - s.position[c]).Cross(u.position[c] - s.position[c]);
            s.normal = s.normal + first;
            r.normal = r.normal + first;
            u.normal = u.normal + first;
            const Zek::Vector3 second = (u.position[c] - q.position[c]).Cross(r.position[c] - q.position[c]);
            r.normal = r.normal + second;
            q.normal = q.normal + second;
            u.normal = u.normal + second;
        }
    }
    for (ClothParticle& p : particles)
        p.normal.Normalize();
}

// ---- ClothMesh ----

void ClothMesh::Create(ClothSim* simulation)
{
    // Release also clears sim, so the new pointer has to be stored after it.
    Release();
    sim = simulation;
    if (!sim || sim->N < 2 || !gRenderer)
        return;
    const int n = sim->N;
    // The grid is stored twice, front then back, because the sides need opposite normals. For n =
    // 3 that makes 18 vertices, 4 quads and 48 indices.
    const int vertexCount = 2 * n * n;
    const int quadCount = (n - 1) * (n - 1);
    const int indexCount = 12 * quadCount;

    Zek::TPodArray<ClothVertex> vertices;
    vertices.SetCount(vertexCount, true);
    std::memset(vertices.GetData(), 0, sizeof(ClothVertex) * static_cast<size_t>(vertexCount));
    const float t = 1.0f / static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            ClothVertex& front = vertices[i * n + j];
            front.uv[0] = static_cast<float>(j) * t;
            front.uv[1] = static_cast<float>(i) * t;
            ClothVertex& back = vertices[n * n + i * n + j];
            // The back runs u the other way, so the texture is not mirrored when seen from behind.
            back.uv[0] = 1.0f - static_cast<float>(j) * t;
            back.uv[1] = static_cast<float>(i) * t;
        }
    }
    Zek::TPodArray<uint16_t> indices;
    indices.SetCount(indexCount, true);
    int front = 0;
    // Back indices fill the second half of the buffer, so one submesh draws both sides.
    int back = 6 * quadCount;
    for (int i = 0; i + 1 < n; ++i)
    {
        for (int j = 0; j + 1 < n; ++j)
        {
            const int a = i * n + j;
            // Indices are 16-bit, so 2 * n * n vertices must not exceed 65536; 181 is the largest
            // n that fits. The back face lists the same triangles with two corners exchanged,
            // which reverses the winding.
            const uint16_t f[6] = {uint16_t(a),     uint16_t(a + 1),     uint16_t(a + n),
                                   uint16_t(a + 1), uint16_t(a + n + 1), uint16_t(a + n)};
            const int b = n * n + a;
            const uint16_t r[6] = {uint16_t(b),     uint16_t(b + n), uint16_t(b + 1),
                                   uint16_t(b + 1), uint16_t(b + n), uint16_t(b + n + 1)};
            for (int k = 0; k < 6; ++k)
            {
                indices[front++] = f[k];
                indices[back++] = r[k];
            }
        }
    }

    mesh = Mesh::Create("ClothMesh", 1);
    mesh->CreateVertexBuffer(vertexCount, gLayoutP3NT, HWB_DYNAMIC | HWB_SHADOW, vertices.GetData());
    mesh->CreateIndexBuffer(indexCount, false, 0, indices.GetData());
    mesh->SetSubmesh(0, 0, indexCount, 0, vertexCount, 0, nullptr, Zek::Vector3(0.0f, 0.0f, 0.0f));
    mesh->BuildGeoms();
    // Forces the first write: the vertices above have texture coordinates but still zero positions
    // and normals.
    sim->changed = 1;
    UpdateVertices();
}

void ClothMesh::UpdateVertices()
{
    // The flag is not cleared here; the next ClothSim::Update does that.
    if (!mesh || !sim || !sim->changed)
        return;
    HwBuffer* buffer = mesh->GetVertexBuffer();
    const int n = sim->N;
    const int count = n * n;
    // The buffer keeps the size it was created with, so a simulation that has since grown is not
    // written past its end.
    if (!buffer || buffer->count < 2 * count)
        return;
    uint8_t* data = buffer->Lock(LOCK_WRITE, false, 0, 0);
    if (!data)
        return;
    ClothVertex* vertices = reinterpret_cast<ClothVertex*>(data);
    mesh->bounds.Clear();
    const float t = 1.0f / static_cast<float>(n - 1);
    for (int i = 0; i < count; ++i)
    {
        const ClothParticle& p = sim->particles[i];
        const Zek::Vector3& pos = p.position[sim->current];
        ClothVertex& front = vertices[i];
        ClothVertex& back = vertices[count + i];
        // Splits the running index into column and row: for n = 4, i = 6 is column 2, row 1,
        // giving u = 2/3 and v = 1/3.
        const float u = static_cast<float>(i % n) * t;
        const float v = static_cast<float>(i / n) * t;
        front = {{pos.x, pos.y, pos.z}, {p.normal.x, p.normal.y, p.normal.z}, {u, v}};
        back = {{pos.x, pos.y, pos.z}, {-p.normal.x, -p.normal.y, -p.normal.z}, {1.0f - u, v}};
        mesh->bounds.AddPoint(pos);
    }
    buffer->Unlock();
}

void ClothMesh::Release()
{
    if (mesh)
        DeleteMesh(mesh);
    sim = nullptr;
}

// ---- SharedCloth ----

SharedCloth* SharedCloth::Acquire(Zek::UniqueId ref)
{
    // Each Acquire needs a matching Release. A newly made cloth has no simulation yet;
    // ClothComponent::Init recognises it by a count of 1.
    SharedCloth* cloth = gClothCache.FindValueOr(ref, nullptr);
    if (!cloth)
    {
        cloth = new SharedCloth();
        cloth->key = ref;
        gClothCache.Insert(ref, cloth);
    }
    ++cloth->refCount;
    return cloth;
}

void SharedCloth::Release(SharedCloth*& cloth)
{
    if (!cloth)
        return;
    // The last holder takes the cloth out of the cache before deleting it, so a later Acquire
    // cannot find a dead pointer. The caller's pointer is nulled either way, which makes a second
    // Release harmless.
    if (--cloth->refCount <= 0)
    {
        gClothCache.Remove(cloth->key, false);
        cloth->mesh.Release();
        delete cloth;
    }
    cloth = nullptr;
}

void SharedCloth::Update()
{
    const int32_t frame = static_cast<int32_t>(GetFrameNumber());
    // Several components or cameras may ask in the same frame; only the first request advances the
    // time.
    if (lastStepFrame == frame)
        return;
    lastStepFrame = frame;
    sim.Update(GetLastFrameTime(), gSceneEnvironment->GetWindDirection(),
               gSceneEnvironment->GetWindSpeed() * flag_windfactor.GetFloat());
    mesh.UpdateVertices();
}

// ---- ClothComponent ----

bool RegisterClothComponentType(int reserve)
{
    return RegisterPooledComponentType<ClothComponent>("ClothComponent", reserve);
}

ClothComponent::~ClothComponent()
{
    SharedCloth::Release(shared);
    if (material)
        gResourceFactory.ReleaseMaterial(&material);
}

void ClothComponent::Init(Zek::UniqueId ref, int resolution, Zek::Vector2 clothSize, float clothStiffness,
                          float clothElasticity, const char* materialName, const cJSON* json)
{
    // The old cloth is let go first. If this component was its only holder and ref is the same,
    // the cloth is destroyed and set up afresh.
    SharedCloth::Release(shared);
    shared = SharedCloth::Acquire(ref);
    // Only the first holder sets the cloth up. Later ones join it as it is, and their own
    // resolution, size and spring values are ignored.
    if (shared->refCount == 1)
    {
        if (json)
        {
            resolution = Json_GetInt(json, "Resolution", kDefaultResolution);
            clothStiffness = Json_GetFloat(json, "Stiffness", kDefaultStiffness);
            clothElasticity = Json_GetFloat(json, "Elasticity", kDefaultElasticity);
            clothSize = Json_GetVector2(json, "Size", kDefaultClothSize);
            if (!EntityFile_AreCoordinates(&clothSize.x, 2))
            {
                gLog.Warning("ClothComponent: \"Size\" is not finite or too large; the default size is used");
                clothSize = kDefaultClothSize;
            }
        }
        Setup(resolution, clothSize, clothStiffness, clothElasticity);
    }
    SetLocalBounds(Zek::AABB(Zek::Vector3(-0.4f, -0.4f, -0.4f), Zek::Vector3(0.4f, 0.4f, 0.4f)));
    // The new material is fetched before the old one is released, so reloading the same one does
    // not drop it in between.
    Material* m = gResourceFactory.GetMaterial(materialName, true, nullptr);
    if (material)
        gResourceFactory.ReleaseMaterial(&material);
    material = m;
}

void ClothComponent::Setup(int resolution, const Zek::Vector2& clothSize, float clothStiffness, float clothElasticity)
{
    if (!shared)
        return;
    // Init must come first because it clears the fixed flags. The first column is pinned before
    // Randomize, which leaves fixed particles alone, and the mesh is built last from the finished
    // state.
    shared->sim.Init(resolution < 2 ? 2 : resolution, clothSize, clothStiffness, clothElasticity);
    shared->sim.SetFixed(0, true);
    // Gravity is shared by all cloths, not stored per simulation.
    ClothSim::SetGravity(Zek::Vector3(0.0f, -9.8f, 0.0f));
    shared->sim.Randomize();
    shared->lastStepFrame = 0;
    shared->mesh.Create(&shared->sim);
}

// Estimates what a cloth loaded from this JSON allocates, and so must follow Init, BuildSprings
// and ClothMesh::Create when they change. Resolution 3 counts 9 particles, 26 springs, 18 vertices
// and 48 indices. A cloth already in the cache is counted in full too.
int64_t ClothComponent::MadeBytes(const cJSON* json, int64_t)
{
    // The resolution as ClothSim::Init clamps it.
    const int64_t n = std::clamp(Json_GetInt(json, "Resolution", kDefaultResolution), 2, ClothSim::kMaxResolution);
    const int64_t springs = 2 * n * (n - 1) + 2 * n * (n - 2) + 2 * (n - 1) * (n - 1);
    return static_cast<int64_t>(sizeof(SharedCloth)) + Zek::THashMap<Zek::UniqueId, SharedCloth*>::kEntryBytesBound +
           Zek::PodArray_BytesExact(sizeof(ClothParticle), n * n) +
           Zek::PodArray_BytesExact(sizeof(ClothSpring), springs) +
           Drawable_BuiltMeshBytes(2 * n * n, sizeof(ClothVertex), 12 * (n - 1) * (n - 1), sizeof(uint16_t), false) +
           // The vertices and indices the mesh is made from, beside it while it is made.
           Zek::PodArray_BytesExact(sizeof(ClothVertex), 2 * n * n) +
           Zek::PodArray_BytesExact(sizeof(uint16_t), 12 * (n - 1) * (n - 1));
}

void ClothComponent::Load(const cJSON* json)
{
    Drawable::Load(json);
    Zek::UniqueId ref = Json_GetUniqueId(json, "ClothRef", Zek::UniqueId());
    // A missing or null reference gets a fresh id, so such a cloth is not shared with another
    // component loaded the same way.
    if (ref.IsNull())
        ref = Zek::UniqueId::Generate();
    Init(ref, kDefaultResolution, kDefaultClothSize, kDefaultStiffness, kDefaultElasticity, "Default Material", json);
}

cJSON* ClothComponent::Save()
{
    cJSON* object = Drawable::Save();
    if (!shared)
    {
        // Load turns this null reference into a new id.
        Json_AddUniqueId(object, "ClothRef", Zek::UniqueId());
        return object;
    }
    const ClothSim& sim = shared->sim;
    Json_AddUniqueId(object, "ClothRef", shared->key);
    // Values equal to their defaults are left out, and Init fills in the same constants on
    // loading; changing a default therefore changes saved cloths that omit it. The resolution
    // written is the clamped one.
    Json_AddIntIfChanged(object, "Resolution", sim.N, kDefaultResolution);
    Json_AddFloatExactIfChanged(object, "Stiffness", sim.stiffness, kDefaultStiffness, 2);
    Json_AddFloatExactIfChanged(object, "Elasticity", sim.elasticity, kDefaultElasticity, 2);
    Json_AddVector2IfChanged(object, "Size", sim.size, kDefaultClothSize, 2);
    return object;
}

int ClothComponent::Submit(CCamera* camera)
{
    if (!shared || !entity)
        return 0;
    // Submission drives the simulation, using the last frame's duration; frames in which no
    // component submits the cloth are not caught up later.
    if (shared->lastStepFrame != static_cast<int32_t>(GetFrameNumber()))
        shared->Update();
    Mesh* mesh = shared->mesh.GetMesh();
    if (!mesh || mesh->GetSubmeshCount() < 1)
        return 0;
    Submesh* submesh = &mesh->submeshes[0];
    const Zek::Vector3 eye = camera ? camera->GetPosition() : Zek::Vector3(0.0f, 0.0f, 0.0f);
    // The submesh belongs to the shared mesh, so the distance is set anew for each component right
    // before queueing. Without a camera it is measured from the origin.
    submesh->sortDistance = (GetWorldBounds().GetCenter() - eye).Length();
    Material* const materialSlot[1] = {material};
    return gSceneRenderQueue->AddSubmeshes(&submesh, 1, entity->GetWorldMatrix(), materialSlot, 1, nullptr);
}
