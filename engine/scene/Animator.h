#pragma once
// Plays the first animation of a glTF model on an entity tree that mirrors the model's nodes (one child
// entity per node, in the file's node order). Binding happens once the entity is loaded; every frame the
// animator samples the animation at its time (linear keys, shortest-path rotation blending; step and
// cubic keys and morph weights are ignored), writes each animated node's local transform, refreshes the
// joint palettes of the skins the animation moves, and advances the time, looping.
//
// Main thread only.
#include "engine/core/Array.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/scene/Component.h"

#include <cstdint>

class Entity;
class GltfModel;

struct ChannelState
{
    Entity* entity;
    Zek::Vector3 translation;
    Zek::Quaternion rotation;
    Zek::Vector3 scale;
};

struct AnimationState
{
    Zek::TPodArray<ChannelState> channels;
    Zek::TPodArray<uint8_t> skins;
};

struct SkinState
{
    Zek::TPodArray<Entity*> joints;
    // Handed to the skinned mesh components; rewritten in place, never reallocated after binding.
    Zek::TPodArray<Zek::Matrix4> palette;
};

class Animator : public Component
{
    ZEL_COMPONENT_TYPE(Animator, Component)
    ZEK_POOLED_CLASS(Animator)

public:
    static constexpr uint32_t kPlayLoop = 3;

    Animator();
    ~Animator() override;

    cJSON* Save() override;
    void Load(const cJSON* json) override;
    void OnLoaded() override;
    void Update(float dt) override;

    // Ties the model to the entity tree; a tree that does not fit leaves the animator idle, and so does a course's
    // animator whose states the course's budget has no room for (with the budget's line).
    void Bind(GltfModel* model);
    // What the states of the model's animations and skins hold.
    static int64_t StateBytes(const GltfModel& model);
    // nodeMap: one slot per model node. False when some entity has fewer children than its node.
    static bool MatchHierarchy(const GltfModel& model, Entity* entity, Entity** nodeMap);
    static bool MatchNode(const GltfModel& model, int node, Entity* entity, Entity** nodeMap);
    // Writes the pose of the current animation at the current time.
    void Sample();

    float time = 0.0f;
    uint32_t playMode = kPlayLoop;
    int32_t animation = 0;
    Zek::TArray<AnimationState> animationStates;
    Zek::TArray<SkinState> skinStates;
    GltfModel* model = nullptr;
    Zek::CStrL modelName;
    int64_t stateBytes = 0;  // of the course's budget, for the states
};

// The local matrix of a translation, a rotation and a per-axis scale.
Zek::Matrix4 ComposeTransform(const Zek::Vector3& translation, const Zek::Quaternion& rotation,
                              const Zek::Vector3& scale);

bool RegisterAnimatorType(int reserve);
