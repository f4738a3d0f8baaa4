/*
 * Plays a glTF model's animations on a tree of entities that has the same shape as the model's
 * nodes. OnLoaded fetches the model named in the saved data and hands it to Bind, which pairs
 * nodes with entities by child position and builds the channel and skin states. Each Update
 * samples the current animation into the entities' local matrices, then the skin palettes from
 * their world matrices, and then advances the time. The states keep plain entity pointers, so the
 * paired entities must outlive their use here.
 */
#include "engine/scene/Animator.h"

#include "engine/core/Json.h"
#include "engine/render/Gltf.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"

#include <cmath>
#include <cstring>

ZEK_POOLED_CLASS_POOL(Animator, 0, Zek::TPool<Animator>::kDefaultGrowth);

namespace
{

// The two keys around t and the fraction between them.
void FindKeys(const Zek::TArray<float>& times, float t, int& k0, int& k1, float& fraction)
{
    // Needs at least one key, with times in ascending order. Outside the range it gives the first
    // or last key twice, which also settles a single key. For keys 0, 0.5 and 1 with t = 0.6 it
    // gives keys 1 and 2 and fraction 0.1 / 0.5 = 0.2.
    const int n = times.Count();
    if (times[0] >= t)
    {
        k0 = k1 = 0;
        fraction = 0.0f;
        return;
    }
    if (t >= times[n - 1])
    {
        k0 = k1 = n - 1;
        fraction = 1.0f;
        return;
    }
    int j = 0;
    while (j + 1 < n - 1 && times[j + 1] < t)
        ++j;
    k0 = j;
    k1 = j + 1;
    const float span = times[k1] - times[k0];
    // Two keys at the same time would divide by zero, so the earlier one is taken.
    fraction = span > 0.0f ? (t - times[k0]) / span : 0.0f;
}

// Values lie N floats to a key: key 2 of a rotation reads values 8 to 11. If the sampler has too
// few values it returns false and leaves out unwritten.
template <int N>
bool ReadOutput(const GltfAnimSampler& sampler, int key, float (&out)[N])
{
    const int at = key * N;
    if (at < 0 || at + N > sampler.values.Count())
        return false;
    for (int i = 0; i < N; ++i)
        out[i] = sampler.values[at + i];
    return true;
}

}  // namespace

// Builds translation * rotation * scale, with the axes in m[0..2], m[4..6] and m[8..10] and the
// translation in m[12..14]. The quaternion must have unit length, as it is not normalised here. A
// quarter turn about z has zz = wz = 0.5, so with scale 1 the x axis becomes (0, 1, 0).
Zek::Matrix4 ComposeTransform(const Zek::Vector3& t, const Zek::Quaternion& q, const Zek::Vector3& s)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Zek::Matrix4 m;
    m.m[0] = (1.0f - 2.0f * (yy + zz)) * s.x;
    m.m[1] = (2.0f * (xy + wz)) * s.x;
    m.m[2] = (2.0f * (xz - wy)) * s.x;
    m.m[3] = 0.0f;
    m.m[4] = (2.0f * (xy - wz)) * s.y;
    m.m[5] = (1.0f - 2.0f * (xx + zz)) * s.y;
    m.m[6] = (2.0f * (yz + wx)) * s.y;
    m.m[7] = 0.0f;
    m.m[8] = (2.0f * (xz + wy)) * s.z;
    m.m[9] = (2.0f * (yz - wx)) * s.z;
    m.m[10] = (1.0f - 2.0f * (xx + yy)) * s.z;
    m.m[11] = 0.0f;
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    m.m[15] = 1.0f;
    return m;
}

bool RegisterAnimatorType(int reserve)
{
    return RegisterPooledComponentType<Animator>("Animator", reserve);
}

Animator::Animator()
{
    // All sampling happens in Update, so the component asks for updates from the start.
    SetNeedsUpdate();
}

Animator::~Animator()
{
    if (model)
        gResourceFactory.ReleaseGltfModel(&model);
}

// Just the model's name is stored; the states are rebuilt from the model by Bind.
cJSON* Animator::Save()
{
    cJSON* object = Component::Save();
    Json_AddString(object, "Model", modelName.GetBuffer());
    return object;
}

void Animator::Load(const cJSON* json)
{
    Component::Load(json);
    const char* name = Json_GetString(json, "Model", "");
    modelName = name ? name : "";
}

void Animator::OnLoaded()
{
    if (modelName.IsEmpty())
        return;
    if (model)
        gResourceFactory.ReleaseGltfModel(&model);
    GltfModel* loaded = gResourceFactory.GetGltfModel(modelName.GetBuffer(), true);
    if (!loaded)
        return;
    // Set before Bind, which then finds model equal to its argument and takes no further
    // reference. The one from GetGltfModel is the one the destructor gives back.
    model = loaded;
    Bind(loaded);
}

// Compares shape alone: child i must stand for node i, names are not looked at, and surplus
// children at the end are allowed. nodeMap needs a slot for each node of the model. After a
// failure it may be partly filled and must not be used.
bool Animator::MatchHierarchy(const GltfModel& m, Entity* e, Entity** nodeMap)
{
    if (!e || e->GetChildCount() < m.rootNodes.Count())
        return false;
    for (int i = 0; i < m.rootNodes.Count(); ++i)
        if (!MatchNode(m, m.rootNodes[i], e->GetChild(i), nodeMap))
            return false;
    return true;
}

bool Animator::MatchNode(const GltfModel& m, int node, Entity* e, Entity** nodeMap)
{
    if (node < 0 || node >= m.nodes.Count() || !e)
        return false;
    const GltfNode& n = m.nodes[node];
    if (e->GetChildCount() < n.children.Count())
        return false;
    // Nodes not reachable from the roots never get here and keep their null entry.
    nodeMap[node] = e;
    for (int i = 0; i < n.children.Count(); ++i)
        if (!MatchNode(m, n.children[i], e->GetChild(i), nodeMap))
            return false;
    return true;
}

// A tree that does not match leaves the existing states as they are, because the match is tested
// before anything is changed.
void Animator::Bind(GltfModel* m)
{
    if (!m || !entity)
        return;
    const int nodeCount = m->nodes.Count();
    // Models of up to 256 nodes bind without a heap allocation.
    Zek::TSmallArray<Entity*, 256> nodeMap;
    nodeMap.Reserve(nodeCount, false);
    for (int i = 0; i < nodeCount; ++i)
        nodeMap.Add(nullptr);
    if (!MatchHierarchy(*m, entity, nodeMap.begin()))
        return;
    // A course's animator holds states for the model's every channel and joint: charged before they are made.
    GiveBackToCourse(stateBytes);
    // Cleared before the new charge is tried, so a refused charge leaves no amount recorded that
    // would be given back again.
    stateBytes = 0;
    const int64_t bytes = StateBytes(*m);
    if (!TakeFromCourse(bytes, m->GetName().GetBuffer(), "an animated model's states"))
        return;
    stateBytes = bytes;
    if (model != m)
    {
        // The caller's reference moves to this animator only when it was handed over through OnLoaded;
        // a direct Bind takes one of its own.
        if (model)
            gResourceFactory.ReleaseGltfModel(&model);
        m->AddRef();
        model = m;
    }
    modelName = m->GetName();

    animationStates.SetCount(m->animations.Count());
    for (int a = 0; a < m->animations.Count(); ++a)
    {
        const GltfAnimation& anim = m->animations[a];
        AnimationState& state = animationStates[a];
        state.channels.SetCount(anim.channelSets.Count(), true);
        state.skins.Clear();
        for (int j = 0; j < anim.channelSets.Count(); ++j)
        {
            const int t = anim.channelSets[j].node;
            ChannelState& c = state.channels[j];
            if (t < 0 || t >= nodeCount)
            {
                // The slot stays so that channel indices keep matching the model's channel sets.
                // With a null entity, Sample writes no matrix for it.
                c = {nullptr, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Quaternion(Zek::kIdentity),
                     Zek::Vector3(1.0f, 1.0f, 1.0f)};
                continue;
            }
            const GltfNode& node = m->nodes[t];
            // Starting from the node's own pose matters for properties the animation does not
            // move: a channel with rotation alone keeps the node's translation and scale.
            c = {nodeMap[t], node.translation, node.rotation, node.scale};
            // Collects the skins whose joints this animation moves, each once, so that Sample
            // computes a palette a single time. Indices are stored in 8 bits, hence the limit of
            // 256.
            if (node.jointOfSkin >= 0 && node.jointOfSkin < 256 && state.skins.IndexOf(uint8_t(node.jointOfSkin)) < 0)
                state.skins.Add(static_cast<uint8_t>(node.jointOfSkin));
        }
    }

    skinStates.SetCount(m->skins.Count());
    for (int s = 0; s < m->skins.Count(); ++s)
    {
        const GltfSkin& skin = m->skins[s];
        SkinState& state = skinStates[s];
        state.joints.SetCount(skin.joints.Count(), true);
        state.palette.SetCount(skin.joints.Count(), true);
        for (int k = 0; k < skin.joints.Count(); ++k)
        {
            const int j = skin.joints[k];
            state.joints[k] = j >= 0 && j < nodeCount ? nodeMap[j] : nullptr;
            // Identity stays in place for a joint without an entity, as Sample skips those.
            state.palette[k] = Zek::Matrix4(Zek::kIdentity);
        }
    }

    for (int i = 0; i < nodeCount; ++i)
    {
        const GltfNode& node = m->nodes[i];
        // Picks the nodes that draw a skinned mesh. The palette passed on is the array that Sample
        // rewrites.
        if (node.mesh < 0 || node.skin < 0 || node.skin >= skinStates.Count() || !nodeMap[i])
            continue;
        if (MeshComponent* mc = nodeMap[i]->GetMeshComponent())
            mc->EnableSkinning(skinStates[node.skin].palette.GetData(), skinStates[node.skin].palette.Count());
    }
}

// Must follow the allocations in Bind: an array added there has to be counted here too. It runs
// before they are made, so it works from the model's counts alone.
int64_t Animator::StateBytes(const GltfModel& m)
{
    int64_t bytes = Zek::TypedArray_BytesBound(sizeof(AnimationState), m.animations.Count()) +
                    Zek::TypedArray_BytesBound(sizeof(SkinState), m.skins.Count());
    // The skin list grows one entry at a time and its length is not known yet, so the full 256
    // one-byte entries are charged.
    for (const GltfAnimation& anim : m.animations)
        bytes += Zek::PodArray_BytesExact(sizeof(ChannelState), anim.channelSets.Count()) +
                 Zek::PodArray_SlotBytesBound(1) * 256;
    for (const GltfSkin& skin : m.skins)
        bytes += Zek::PodArray_BytesExact(sizeof(Entity*), skin.joints.Count()) +
                 Zek::PodArray_BytesExact(sizeof(Zek::Matrix4), skin.joints.Count());
    return bytes;
}

void Animator::Sample()
{
    // Both counts are tested because the states may not belong to the current model when Bind has
    // turned it down.
    if (!model || animation < 0 || animation >= animationStates.Count() || animation >= model->animations.Count())
        return;
    const GltfAnimation& anim = model->animations[animation];
    AnimationState& state = animationStates[animation];
    for (int j = 0; j < state.channels.Count() && j < anim.channelSets.Count(); ++j)
    {
        const GltfAnimChannelSet& group = anim.channelSets[j];
        ChannelState& s = state.channels[j];
        // At most four pairs are read, whatever count says.
        const int pairCount = group.count < 4 ? group.count : 4;
        for (int p = 0; p < pairCount; ++p)
        {
            const int samplerIndex = group.pairs[p].sampler;
            if (samplerIndex < 0 || samplerIndex >= anim.samplers.Count())
                continue;
            const GltfAnimSampler& sampler = anim.samplers[samplerIndex];
            // Samplers with another interpolation, or without keys, are passed over, and the
            // property keeps the value it had.
            if (sampler.interpolation != GLTF_INTERP_LINEAR || sampler.times.IsEmpty())
                continue;
            int k0, k1;
            float f;
            FindKeys(sampler.times, time, k0, k1, f);
            const int property = group.pairs[p].property;
            if (property == GLTF_ANIM_TRANSLATION || property == GLTF_ANIM_SCALE)
            {
                float a[3], b[3];
                // Both keys are read before the state is touched, so a short value array cannot
                // leave a half-written vector.
                if (!ReadOutput(sampler, k0, a) || !ReadOutput(sampler, k1, b))
                    continue;
                // A plain linear blend: from 2 to 4 at f = 0.25 gives 2.5.
                const Zek::Vector3 v(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f);
                (property == GLTF_ANIM_TRANSLATION ? s.translation : s.scale) = v;
            }
            else if (property == GLTF_ANIM_ROTATION)
            {
                float a[4], b[4];
                if (!ReadOutput(sampler, k0, a) || !ReadOutput(sampler, k1, b))
                    continue;
                // glTF stores a rotation as x, y, z, w, which is the order passed on here.
                s.rotation = Zek::Quaternion::Slerp(Zek::Quaternion(a[0], a[1], a[2], a[3]),
                                                    Zek::Quaternion(b[0], b[1], b[2], b[3]), f, true);
            }
        }
        // The whole local matrix is replaced, so the three properties are composed together even
        // if one of them changed.
        if (s.entity)
            s.entity->SetLocalMatrix(ComposeTransform(s.translation, s.rotation, s.scale));
    }
    // Runs after all channels are written, because a joint's world matrix depends on its parents,
    // and they may come later in the channel list.
    for (int i = 0; i < state.skins.Count(); ++i)
    {
        const int k = state.skins[i];
        if (k >= skinStates.Count() || k >= model->skins.Count())
            continue;
        SkinState& skin = skinStates[k];
        const GltfSkin& source = model->skins[k];
        // The inverse bind matrix takes a vertex from its bind position into the joint's space,
        // and the world matrix takes it on to where the joint is now. Skinned vertices therefore
        // come out in world space.
        for (int j = 0; j < skin.joints.Count() && j < source.inverseBindMatrices.Count(); ++j)
            if (skin.joints[j])
                skin.palette[j] = skin.joints[j]->GetWorldMatrix() * source.inverseBindMatrices[j];
    }
}

void Animator::Update(float dt)
{
    if (!model || animationStates.IsEmpty())
        return;
    // Sampling before the time advances makes the first update show the pose at the starting time.
    Sample();
    // An animation without length (one key at 0) holds its first pose instead of looping forever.
    const float duration =
        animation >= 0 && animation < model->animations.Count() ? model->animations[animation].duration : 0.0f;
    if (duration <= 0.0f)
    {
        time = 0.0f;
        return;
    }
    time += dt;
    // The loop comes round as often as the duration fits, and a duration far below the time (a last key
    // at 1e-30 s) would not even change the time when subtracted: the wrap is one step. It ends where
    // subtracting would: above 0 and not above the duration.
    if (time > duration)
    {
        // With a duration of 1, a time of 2.5 becomes 0.5. A time of 2 leaves remainder 0 and is
        // set to 1, which shows the last pose, not the first.
        time = std::fmod(time, duration);
        if (time <= 0.0f)
            time = duration;
    }
    // An infinite dt turns the remainder into NaN, which no later addition could repair, so
    // playback starts over at 0.
    if (!std::isfinite(time))
        time = 0.0f;
}
