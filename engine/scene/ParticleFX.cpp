/*
 * Simulates a particle emitter belonging to an entity and queues its particles as camera-facing
 * quads. Load takes in the settings, Rebuild sizes the quads or mesh copies for the particle
 * count, Update spawns, ages and moves the particles, and Submit writes their vertices and queues
 * them. Particles are kept in world space, so they do not follow the entity once spawned, and
 * their bounds are brought back into entity space. In mesh mode, copies of the entity's children
 * under a separate scene entity take the particles' positions instead of quads. A halo is one
 * particle, made in Rebuild and neither updated nor queued here. Rebuild must have run before
 * Spawn, which relies on its count and atlas values.
 */
#include "engine/scene/ParticleFX.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

// While off, both Update and Rebuild return at once, so particles already alive stand still but
// are still submitted.
CConsoleVar fx_update("fx_update", true);
// Gates the main draw in Submit; simulation and vertex writing go on without it.
CConsoleVar fx_render("fx_render", true);

ZEK_POOLED_CLASS_POOL(ParticleFX, 0, Zek::TPool<ParticleFX>::kDefaultGrowth);

namespace
{

constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = 3.1415927f / 180.0f;
// An atlas side beyond this would overflow the frame count long before any texture could hold it.
constexpr int kMaxAtlasSide = 256;

// t is not clamped, and a may be above b, so a range given the wrong way round still works.
float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Load and Rebuild both pass the count through here. A count clamped once is in range the second
// time, so the warning is not repeated.
int ClampParticleCount(int count)
{
    if (count < 0 || count > ParticleFX::kMaxParticles)
    {
        const int clamped = count < 0 ? 0 : ParticleFX::kMaxParticles;
        gLog.Warning("ParticleFX: NumParticles %d out of range, using %d", count, clamped);
        return clamped;
    }
    return count;
}

// Values past 1 wrap instead of saturating: 1.0 gives 255, but 2.0 gives 510, whose low byte is
// 254.
uint8_t ColourByte(float value)
{
    // Truncated to an integer whose low byte is kept; a value far outside the int range counts as 0.
    const float scaled = value * 255.0f;
    // Written as a negated range test so that NaN, which fails both comparisons, also lands on 0;
    // casting it to an integer would be undefined.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}

}  // namespace

bool RegisterParticleFXType(int reserve)
{
    return RegisterPooledComponentType<ParticleFX>("ParticleFX", reserve);
}

ParticleFX::ParticleFX()
{
    drawFlags &= ~(DRAW_CAST_DYN_SHADOWS | DRAW_RECV_DYN_SHADOWS | DRAW_CAST_LMAP | DRAW_REFLECTION);
    SetNeedsUpdate();
    // The submesh is a member, so its address holds as long as this object. It has no geometry to
    // draw until Rebuild attaches some.
    SetSubmeshes(&submesh, 1, false);
}

ParticleFX::~ParticleFX()
{
    if (material)
        gResourceFactory.ReleaseMaterial(&material);
    // The mesh copies hang under an entity added to the scene directly, not under the owner, so
    // they have to be deleted here.
    if (itemEntity)
    {
        itemEntity->Delete();
        itemEntity = nullptr;
    }
    // The submesh points at the geom member; it is detached before that geometry is destroyed.
    submesh.geom = nullptr;
    if (gRenderer)
        geom.Destroy();
}

cJSON* ParticleFX::Save()
{
    // Each default below must equal the one Load uses for the same key, since a value left out for
    // being the default is read back as Load's default.
    cJSON* o = Component::Save();
    Json_AddStringIfChanged(o, "Albedo", albedo.GetBuffer(), "");
    Json_AddBoolIfChanged(o, "Atlas", atlas, false);
    Json_AddIntIfChanged(o, "AtlasSideLength", atlasSideLength, 4);
    Json_AddBoolIfChanged(o, "WorldRelative", worldRelative, false);
    Json_AddBoolIfChanged(o, "InitialActive", initialActive, true);
    Json_AddBoolIfChanged(o, "Looped", looped, true);
    Json_AddIntIfChanged(o, "NumParticles", numParticles, 50);
    Json_AddFloatIfChanged(o, "Freq", freq, 1.0f);
    Json_AddFloatIfChanged(o, "BurstLength", burstLength, 1.0f);
    Json_AddFloatIfChanged(o, "LifeTime", lifeTime, 3.0f);
    Json_AddBoolIfChanged(o, "SpawnSingle", spawnSingle, false);
    Json_AddIntIfChanged(o, "EmitterGeom", emitterGeom, 0);
    // The _x and _y here are the low and high end of one speed range, not axes.
    Json_AddFloatIfChanged(o, "EmitterSpeed_x", emitterSpeedMin, 1.0f);
    Json_AddFloatIfChanged(o, "EmitterSpeed_y", emitterSpeedMax, 2.0f);
    Json_AddFloatIfChanged(o, "EmitterAngle_inner", emitterAngleInner, 0.0f);
    Json_AddFloatIfChanged(o, "EmitterAngle_outer", emitterAngleOuter, 90.0f);
    Json_AddFloatIfChanged(o, "EmitterSize", emitterSize, 0.1f);
    // In this vector and the next, x and y are the two ends of a speed range; Spawn does not read
    // z.
    Json_AddVector3IfChanged(o, "EmitterSpeedY", emitterSpeedY, Zek::Vector3(-1.0f, 1.0f, 0.0f));
    Json_AddVector3IfChanged(o, "EmitterSpeedZ", emitterSpeedZ, Zek::Vector3(-1.0f, 1.0f, 0.0f));
    Json_AddFloatIfChanged(o, "EmitterAreaLength", emitterAreaLength, 10.0f);
    Json_AddBoolIfChanged(o, "Brownian", brownian, false);
    Json_AddFloatIfChanged(o, "Forces_x", forces.x, 1.0f);
    Json_AddFloatIfChanged(o, "Forces_y", forces.y, 1.0f);
    Json_AddFloatIfChanged(o, "Forces_z", forces.z, 1.0f);
    Json_AddFloatIfChanged(o, "Growth", growth, 0.3f);
    Json_AddFloatIfChanged(o, "Damping", damping, 0.3f);
    Json_AddFloatIfChanged(o, "Col_r", colour.x, 1.0f);
    Json_AddFloatIfChanged(o, "Col_g", colour.y, 1.0f);
    Json_AddFloatIfChanged(o, "Col_b", colour.z, 1.0f);
    const Material* slot = GetMaterial(0);
    Json_AddStringIfChanged(o, "Material", slot ? slot->GetName().GetBuffer() : "", "");
    Json_AddBoolIfChanged(o, "DrawExtra", drawExtra, false);
    Json_AddBoolIfChanged(o, "UseMesh", useMesh, false);
    Json_AddBoolIfChanged(o, "IsHalo", isHalo, false);
    return o;
}

// Works from the json alone, before anything is made. The default 50 particles count as 200
// vertices and 300 indices. Quads are counted in mesh mode too, although Rebuild makes none there,
// so the figure errs on the high side.
int64_t ParticleFX::MadeBytes(const cJSON* json, int64_t childrenBytes)
{
    // The count as Load clamps it (quietly: the warning is Load's); a halo draws one.
    const int count = Json_GetInt(json, "NumParticles", 50);
    const int64_t n = Json_GetBool(json, "IsHalo", false) ? 1 : std::clamp(count, 0, kMaxParticles);
    // The quads' indices are made first, beside the mesh while it is made.
    int64_t bytes = Zek::PodArray_BytesExact(sizeof(FxParticle), n) +
                    Drawable_BuiltMeshBytes(4 * n, sizeof(ParticleVertex), 6 * n, sizeof(uint16_t), false) +
                    Zek::PodArray_BytesExact(sizeof(uint16_t), 6 * n);
    if (Json_GetBool(json, "UseMesh", false))
    {
        // Copies of copies multiply: saturated, so that such a file is refused rather than wrapped round.
        constexpr int64_t kHuge = int64_t(1) << 60;
        bytes += Entity_HeldBytes(11, 0, true);
        // Dividing kHuge tests for overflow without risking one, and checking childrenBytes first
        // keeps the divisor from being 0. Each particle is charged for all the children though
        // Rebuild copies one child per particle, so with several children this is an upper bound.
        bytes += childrenBytes > 0 && n > kHuge / childrenBytes ? kHuge : n * childrenBytes;
    }
    return bytes;
}

// Reads and checks values without building anything; geometry, material and atlas cell size follow
// in Rebuild.
void ParticleFX::Load(const cJSON* json)
{
    const char* text = Json_GetString(json, "Albedo", "");
    albedo = text ? text : "";
    atlas = Json_GetBool(json, "Atlas", false);
    atlasSideLength = Json_GetInt(json, "AtlasSideLength", 4);
    // The side is a divisor in Rebuild and Spawn, so 0 must not get through. The largest side,
    // 256, gives 65536 frames.
    if (atlasSideLength < 1 || atlasSideLength > kMaxAtlasSide)
    {
        gLog.Warning("ParticleFX: AtlasSideLength %d out of range, using 1", atlasSideLength);
        atlasSideLength = 1;
    }
    worldRelative = Json_GetBool(json, "WorldRelative", false);
    initialActive = Json_GetBool(json, "InitialActive", true);
    looped = Json_GetBool(json, "Looped", true);
    numParticles = ClampParticleCount(Json_GetInt(json, "NumParticles", 50));
    freq = Json_GetFloat(json, "Freq", 1.0f);
    burstLength = Json_GetFloat(json, "BurstLength", 1.0f);
    lifeTime = Json_GetFloat(json, "LifeTime", 3.0f);
    spawnSingle = Json_GetBool(json, "SpawnSingle", false);
    emitterGeom = Json_GetInt(json, "EmitterGeom", 0);
    emitterSpeedMin = Json_GetFloat(json, "EmitterSpeed_x", 1.0f);
    emitterSpeedMax = Json_GetFloat(json, "EmitterSpeed_y", 2.0f);
    emitterAngleInner = Json_GetFloat(json, "EmitterAngle_inner", 0.0f);
    emitterAngleOuter = Json_GetFloat(json, "EmitterAngle_outer", 90.0f);
    emitterSize = Json_GetFloat(json, "EmitterSize", 0.1f);
    emitterSpeedY = Json_GetVector3(json, "EmitterSpeedY", Zek::Vector3(-1.0f, 1.0f, 0.0f));
    emitterSpeedZ = Json_GetVector3(json, "EmitterSpeedZ", Zek::Vector3(-1.0f, 1.0f, 0.0f));
    // The check reads x, y and z as three floats in a row. One bad component replaces the whole
    // vector, not just itself.
    for (Zek::Vector3* speed : {&emitterSpeedY, &emitterSpeedZ})
    {
        if (!EntityFile_AreCoordinates(&speed->x, 3))
        {
            gLog.Warning("ParticleFX: an emitter speed (%g, %g, %g) is not finite or too large; the default is used",
                         speed->x, speed->y, speed->z);
            *speed = Zek::Vector3(-1.0f, 1.0f, 0.0f);
        }
    }
    emitterAreaLength = Json_GetFloat(json, "EmitterAreaLength", 10.0f);
    brownian = Json_GetBool(json, "Brownian", false);
    forces.x = Json_GetFloat(json, "Forces_x", 1.0f);
    forces.y = Json_GetFloat(json, "Forces_y", 1.0f);
    forces.z = Json_GetFloat(json, "Forces_z", 1.0f);
    growth = Json_GetFloat(json, "Growth", 0.3f);
    damping = Json_GetFloat(json, "Damping", 0.3f);
    colour.x = Json_GetFloat(json, "Col_r", 1.0f);
    colour.y = Json_GetFloat(json, "Col_g", 1.0f);
    colour.z = Json_GetFloat(json, "Col_b", 1.0f);
    // Kept as a name for now; Rebuild looks the material up through SetMaterial.
    text = Json_GetString(json, "Material", "");
    materialName = text ? text : "";
    drawExtra = Json_GetBool(json, "DrawExtra", false);
    useMesh = Json_GetBool(json, "UseMesh", false);
    isHalo = Json_GetBool(json, "IsHalo", false);
}

void ParticleFX::OnAddedToScene()
{
    // Update skips halos and so would not build one. This Rebuild also spawns its particle, placed
    // by the entity's world matrix at this moment.
    if (isHalo)
        Rebuild(1);
}

// Builds on first use and again when numParticles has changed, which drops the living particles.
// Rebuild stores its clamped count in both numbers compared here, so one run settles it. With
// fx_update off nothing is recorded, and the next call tries again.
void ParticleFX::EnsureBuilt()
{
    if (!mBuilt || mBuiltCount != numParticles)
        Rebuild(numParticles);
}

void ParticleFX::SetMaterial(const char* name)
{
    materialName = name ? name : "";
    Material* m = gResourceFactory.GetMaterial(materialName.GetBuffer(), false, nullptr);
    // A name that yields no material falls back to "$Particle".
    if (!m)
        m = gResourceFactory.GetMaterial("$Particle", true, nullptr);
    // The new material is fetched before the old one is released, so setting the same name again
    // does not give up its reference in between.
    if (material)
        gResourceFactory.ReleaseMaterial(&material);
    material = m;
    Drawable::SetMaterial(m, 0);
}

// Starts over with no particles: count becomes numParticles, and the quads or the mesh copies are
// made anew to match.
void ParticleFX::Rebuild(int count)
{
    if (!fx_update.GetBool())
        return;
    if (isHalo)
        count = 1;
    count = ClampParticleCount(count);
    if (initialActive)
        active = true;
    numParticles = count;
    // A spawnSingle emitter gets its particles from Start, so it has no burst to work off.
    burstRemainder = spawnSingle ? 0 : count;
    burst = false;
    particles.Clear();
    mBuilt = true;
    // Remembers how many particles the geometry was sized for. WriteVertices and Submit cap the
    // live count with it, in case numParticles is changed before the next build.
    mBuiltCount = count;

    if (!useMesh)
    {
        if (numParticles > 0 && gRenderer)
        {
            // Detached first, so the submesh does not point at destroyed geometry while the new
            // one is made.
            submesh.geom = nullptr;
            geom.Destroy();
            const int quadCount = numParticles;
            Zek::TPodArray<uint16_t> indices;
            indices.SetCount(6 * quadCount, true);
            for (int i = 0; i < quadCount; ++i)
            {
                // Two triangles share the diagonal of each quad: quad 1 has base 4 and indices 4,
                // 5, 6, 6, 7, 4. A 16-bit index ends at 65535, so 16384 quads are the most that
                // can be addressed and kMaxParticles must not exceed that.
                const uint16_t base = static_cast<uint16_t>(4 * i);
                const uint16_t quad[6] = {
                    base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2), uint16_t(base + 3), base};
                std::memcpy(&indices[6 * i], quad, sizeof(quad));
            }
            // A system copy: the quads are rewritten whole every frame, so locks need no mapping of GL memory.
            geom.Create(gLayoutP3CT, nullptr, 4 * quadCount, false, indices.GetData(), 6 * quadCount,
                        HWB_DYNAMIC | HWB_SHADOW, 0);
            submesh.SetGeom(&geom, false, 0, -1, Zek::Vector3(0.0f, 0.0f, 0.0f));
        }
        SetMaterial(materialName.GetBuffer());
    }

    particles.Reserve(numParticles, false);
    // A side of 4 gives 16 frames, each 0.25 wide and high in texture coordinates.
    atlasFrameCount = atlasSideLength * atlasSideLength;
    atlasCellSize = 1.0f / static_cast<float>(atlasSideLength);

    // The children serve as templates: they are switched off and copied in turn until there is one
    // copy per particle. With 2 children and 5 particles the copies are of child 0, 1, 0, 1, 0.
    if (useMesh && entity && entity->GetChildCount() > 0)
    {
        const int childCount = entity->GetChildCount();
        for (int c = 0; c < childCount; ++c)
            entity->GetChild(c)->SetActive(false);
        // The holder is made once and emptied on later rebuilds, so copies from an earlier build
        // do not pile up.
        if (!itemEntity)
        {
            itemEntity = new Entity("EffectItems");
            gScene.AddEntity(itemEntity, Entity::INSERT_BACK);
        }
        itemEntity->DeleteAllChildren();
        for (int j = 0; j < count; ++j)
        {
            cJSON* json = entity->GetChild(j % childCount)->Save();
            Entity* copy = Entity::CreateFromJson(json, true);
            cJSON_Delete(json);
            // A failed copy is left out, so the holder can have fewer children than there are
            // particles. Spawn and Update therefore check an index against its child count.
            if (!copy)
                continue;
            // The template was switched off before it was saved, so the copy is switched on
            // explicitly.
            copy->SetActive(true);
            itemEntity->InsertChild(copy, false, Entity::INSERT_BACK);
        }
    }

    // Comes last because Spawn needs the count, the atlas values and the mesh copies set above.
    if (isHalo)
        Spawn();
}

// Three ways to start: spawnSingle emits three particles at once, a looped emitter is marked
// active and left to Update, and any other begins a burst that Update spreads over burstLength.
void ParticleFX::Start(bool restart)
{
    EnsureBuilt();
    if (spawnSingle)
    {
        // All three or none: with room for 50, a call at 47 alive fills it up and a call at 48
        // adds nothing.
        if (particles.Count() + 3 <= numParticles)
            for (int i = 0; i < 3; ++i)
                Spawn();
        return;
    }
    if (restart)
        ResetBurst();
    if (looped)
    {
        active = true;
        if (itemEntity)
            for (int i = 0; i < itemEntity->GetChildCount(); ++i)
                itemEntity->GetChild(i)->SetActive(true);
    }
    else
    {
        ResetBurst();
        burst = true;
    }
}

void ParticleFX::ResetBurst()
{
    // The burst is refilled only once the last particle has died, so calling Start again in the
    // middle of one does not stack a second on top.
    if (!particles.IsEmpty())
        return;
    particles.Clear();
    burstRemainder = numParticles;
}

void ParticleFX::Spawn()
{
    // The geometry holds numParticles quads; a particle past them would have no room to be drawn.
    if (particles.Count() >= numParticles)
        return;
    // The reference holds only until the array is next changed, so nothing may be added to
    // particles while p is in use.
    FxParticle& p = particles[particles.Add(FxParticle())];
    const Zek::Matrix4 world = entity ? entity->GetWorldMatrix() : Zek::Matrix4(Zek::kIdentity);
    // The slot also picks the particle's mesh copy, here and in Update.
    const int index = particles.Count() - 1;
    if (emitterGeom == 1)
    {
        const Zek::Vector3 x = world.GetAxisX();
        const Zek::Vector3 y = world.GetAxisY();
        const Zek::Vector3 z = world.GetAxisZ();
        const float speed = Lerp(emitterSpeedMin, emitterSpeedMax, Zek::Random());
        // The main speed runs along the entity's Z axis; the emitterSpeedY range acts along its X
        // axis and the emitterSpeedZ range along its Y axis.
        const float speedX = Lerp(emitterSpeedY.x, emitterSpeedY.y, Zek::Random());
        const float speedY = Lerp(emitterSpeedZ.x, emitterSpeedZ.y, Zek::Random());
        p.velocity = z * speed + x * speedX + y * speedY;
        // A half length, measured both ways from the entity: 10 covers -10 to 10 along its X and Z
        // axes.
        const float l = emitterAreaLength;
        const float offsetX = Lerp(-l, l, Zek::Random());
        const float offsetZ = Lerp(-l, l, Zek::Random());
        p.position = world.GetTranslation() + x * offsetX + z * offsetZ;
    }
    else
    {
        // Unknown emitter kinds use the cone.
        const float phi = Zek::Random() * kTwoPi;
        // theta is measured from the local YZ plane towards +X, and phi turns around X. At 90
        // degrees s is 1 and c is 0, so the particle leaves straight along X; at 0 it leaves
        // somewhere in the YZ plane.
        const float theta = Lerp(emitterAngleInner, emitterAngleOuter, Zek::Random());
        const float s = std::sin(theta * kDegToRad);
        // The cosine comes from the sine; Max keeps a rounding error from putting a negative
        // number under the root.
        const float c = std::sqrt(Zek::Max(0.0f, 1.0f - s * s));
        const Zek::Vector3 direction = world.TransformDirection(Zek::Vector3(s, c * std::sin(phi), c * std::cos(phi)));
        p.velocity = direction * Lerp(emitterSpeedMin, emitterSpeedMax, Zek::Random());
        p.position = world.GetTranslation();
        if (useMesh && itemEntity && index < itemEntity->GetChildCount())
            p.position = p.position + itemEntity->GetChild(index)->GetLocalPosition();
    }
    p.colour = Zek::Color(ColourByte(colour.x), ColourByte(colour.y), ColourByte(colour.z), 255);
    p.size = emitterSize;
    p.life = lifeTime;
    // Already run out, so with brownian on, an area particle gets its first kick in its first
    // Update with a positive dt.
    p.kickTimer = 0.0f;
    if (atlas)
    {
        // Frames run along u, and their rows start at the high end of v. With side 4, frame 5 is
        // column 1 of row 1, so u is 0.25 and v is (4 - 1 - 1) * 0.25 = 0.5. The corners are
        // stored, so a particle keeps its frame for life.
        const int side = atlasSideLength;
        const float cell = atlasCellSize;
        const float u = static_cast<float>(atlasFrame % side) * cell;
        const float v = static_cast<float>(side - 1 - atlasFrame / side) * cell;
        p.corners[0] = Zek::Vector2(u, v);
        p.corners[1] = Zek::Vector2(u + cell, v);
        p.corners[2] = Zek::Vector2(u + cell, v + cell);
        p.corners[3] = Zek::Vector2(u, v + cell);
    }
    // Each spawn takes the next frame, going back to 0 after the last.
    if (++atlasFrame >= atlasFrameCount)
        atlasFrame = 0;
}

void ParticleFX::Update(float dt)
{
    if (!fx_update.GetBool() || isHalo || !(initialActive || active))
        return;
    // burst stays set after its last particle has spawned, so those still alive go on ageing here.
    if (!(looped || burst || spawnSingle))
        return;
    // Has to come before the spawning and the loop below, since a rebuild empties the particle
    // list.
    EnsureBuilt();

    // Seconds between two particles: a freq of 20 gives 0.05, a burst of 50 over 1 second gives
    // 0.02. Division by 0 gives infinity or NaN, which the test below turns away.
    const float interval = looped ? 1.0f / freq : burstLength / static_cast<float>(numParticles);
    spawnTimer += dt;
    // A rate of 0, a negative rate or an empty burst gives no usable interval: nothing spawns (a negative
    // one would never let the timer fall below it).
    if (interval > 0.0f && std::isfinite(interval))
    {
        // One particle per interval while one can be placed. No particle dies before the loop ends, so
        // once none can be placed the intervals left only drain the timer: they go in one step. A huge
        // "Freq" or a tiny "BurstLength" makes the interval too small to change the timer when
        // subtracted, so counting them off one by one would never end.
        auto canSpawn = [this]
        { return burst ? burstRemainder != 0 : !spawnSingle && particles.Count() < numParticles; };
        // The time left over carries into the next frame: from an empty timer, 0.12 seconds at an
        // interval of 0.05 spawn two particles and leave 0.02.
        while (spawnTimer > interval && canSpawn())
        {
            Spawn();
            if (burst)
                --burstRemainder;
            spawnTimer -= interval;
        }
        if (spawnTimer > interval)
        {
            // What the one-by-one loop would end on: above 0 and not above the interval.
            spawnTimer = std::fmod(spawnTimer, interval);
            // An exact multiple leaves 0 from fmod, where the loop, stopping at "not above", would
            // leave one whole interval: 0.5 at an interval of 0.25 ends on 0.25.
            if (spawnTimer <= 0.0f)
                spawnTimer = interval;
        }
    }
    else
    {
        // Emptied so that time spent without a usable interval does not come out as a flood of
        // particles once there is one.
        spawnTimer = 0.0f;
    }

    const Zek::Vector3 fdt = forces * dt;
    const float kdt = damping * dt;
    const float gdt = growth * dt;
    Zek::AABB bounds(Zek::kEmpty);
    // Positions are in world space but the bounds are local, so each point goes through the
    // inverse of the entity's matrix.
    const Zek::Matrix4 inv = entity ? entity->GetWorldMatrix().GetInverseAffine() : Zek::Matrix4(Zek::kIdentity);
    const int itemCount = useMesh && itemEntity ? itemEntity->GetChildCount() : 0;
    for (int i = 0; i < particles.Count();)
    {
        FxParticle& p = particles[i];
        p.life -= dt;
        if (p.life <= 0.0f)
        {
            // The last particle fills the gap and i stays put, so the moved one is still handled
            // in this step. The order of particles is therefore not kept.
            particles[i] = particles[particles.Count() - 1];
            particles.SetCount(particles.Count() - 1, false);
            continue;
        }
        // Force, then damping, then the move further down, which uses the new velocity. With
        // damping 0.3 and a step of 0.1 seconds, 97% of the velocity remains.
        p.velocity = p.velocity + fdt;
        p.velocity = p.velocity - p.velocity * kdt;
        if (brownian && emitterGeom == 1)
        {
            p.kickTimer -= dt;
            if (p.kickTimer < 0.0f)
            {
                // The next kick waits a random time on top of half a second, so particles spawned
                // together do not stay in step.
                p.kickTimer = 0.5f + Zek::Random();
                const Zek::Vector3 localZ = entity ? entity->GetLocalAxisZ() : Zek::Vector3(0.0f, 0.0f, 1.0f);
                p.velocity = p.velocity + localZ * ((Zek::Random() - 0.5f) * 2.0f);
                const Zek::Vector3 worldX = entity ? entity->GetWorldAxisX() : Zek::Vector3(1.0f, 0.0f, 0.0f);
                p.velocity = p.velocity + worldX * ((Zek::Random() - 0.5f) * 2.0f);
            }
        }
        p.position = p.position + p.velocity * dt;
        p.size += gdt;
        // Fades out over the last second: 0.5 seconds left gives 127. Without the test a longer
        // life would overflow the byte, as 3 seconds would make 765.
        p.colour.a = p.life < 1.0f ? static_cast<uint8_t>(static_cast<int>(255.0f * p.life)) : 255;
        const Zek::Vector3 extent(p.size, p.size, p.size);
        bounds.AddPoint(inv.TransformPoint(p.position - extent));
        bounds.AddPoint(inv.TransformPoint(p.position + extent));
        if (i < itemCount)
        {
            Entity* item = itemEntity->GetChild(i);
            Zek::Matrix4 m = item->GetLocalMatrix() * Zek::Matrix4::FromEuler(p.life * emitterSize,
                                                                              static_cast<float>(i) * emitterSize,
                                                                              p.life * emitterSize);
            // The multiplication turns the item on from its previous pose; its translation is then
            // overwritten, so the particle alone decides where it stands.
            m.SetTranslation(p.position);
            item->SetLocalMatrix(m);
        }
        ++i;
    }
    // With no particle alive the bounds stay empty.
    SetLocalBounds(bounds);
}

void ParticleFX::WriteVertices(const Zek::Vector3& right, const Zek::Vector3& up)
{
    // The living particles fill the front of the array, so writing and drawing the first quads
    // covers them all.
    const int live = (particles.Count() < mBuiltCount ? particles.Count() : mBuiltCount);
    HwBuffer* buffer = geom.vertexBuffer;
    if (live <= 0 || !buffer)
        return;
    uint8_t* data = buffer->Lock(LOCK_WRITE, true, 0, live * 4 * static_cast<int>(sizeof(ParticleVertex)));
    if (!data)
        return;
    // The fields of ParticleVertex must match the gLayoutP3CT layout the buffer was created with.
    ParticleVertex* v = reinterpret_cast<ParticleVertex*>(data);
    static const float kPlainUv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // The corners go round the quad in the order that the indices, the plain coordinates and the
    // atlas corners share. The signs make size a half side: 0.1 draws a quad 0.2 wide.
    static const float kCornerSigns[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < live; ++i)
    {
        const FxParticle& p = particles[i];
        const Zek::Vector3 r = right * p.size;
        const Zek::Vector3 u = up * p.size;
        for (int k = 0; k < 4; ++k, ++v)
        {
            const Zek::Vector3 corner = p.position + r * kCornerSigns[k][0] + u * kCornerSigns[k][1];
            v->position[0] = corner.x;
            v->position[1] = corner.y;
            v->position[2] = corner.z;
            v->colour[0] = p.colour.r;
            v->colour[1] = p.colour.g;
            v->colour[2] = p.colour.b;
            v->colour[3] = p.colour.a;
            if (atlas)
            {
                v->uv[0] = p.corners[k].x;
                v->uv[1] = p.corners[k].y;
            }
            else
            {
                v->uv[0] = kPlainUv[k][0];
                v->uv[1] = kPlainUv[k][1];
            }
        }
    }
    buffer->Unlock();
}

int ParticleFX::Submit(CCamera* camera)
{
    if (isHalo || particles.IsEmpty() || useMesh || !submesh.geom || !GetMaterial(0) || !camera)
        return 0;
    WriteVertices(camera->GetRight(), camera->GetUp());
    const int live = (particles.Count() < mBuiltCount ? particles.Count() : mBuiltCount);
    // Leaves out the unused quads at the end, whose vertices may be stale: 10 living particles
    // draw 60 indices of the whole buffer.
    submesh.indexCount = 6 * live;
    // The emitter is sorted as a whole, by the centre of its bounds; its particles are not sorted
    // among themselves.
    submesh.sortDistance = (GetWorldBounds().GetCenter() - camera->GetPosition()).Length();
    Submesh* table[1] = {&submesh};
    Material* slot[1] = {GetMaterial(0)};
    int added = 0;
    // The identity matrix, because the vertices are already in world space.
    if (fx_render.GetBool())
        added += gSceneRenderQueue->AddSubmeshes(table, 1, Zek::Matrix4(Zek::kIdentity), slot, 1, nullptr);
    // Queues the same vertices a second time, shifted along world Z by twice the half length: 20
    // for the default of 10.
    if (drawExtra)
    {
        drawExtraMatrix = Zek::Matrix4(Zek::kIdentity);
        drawExtraMatrix.SetTranslation(Zek::Vector3(0.0f, 0.0f, 2.0f * emitterAreaLength));
        added += gSceneRenderQueue->AddSubmeshes(table, 1, drawExtraMatrix, slot, 1, nullptr);
    }
    return added;
}
