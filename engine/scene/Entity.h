#pragma once
// The entity: a named node of the transform hierarchy that owns its components.
//
// World matrices are lazy: reading one recomputes it when worldDirty is set (parent first). With
// transformFlag 0 the world matrix is the parent's and the local matrix is ignored. The needs-Update mark
// tells the scene which subtrees hold components that want Update, so unmarked subtrees are skipped.
// Entities come from one pool, are registered under their guid in a global map, and end with Delete.
//
// Main thread only.
#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/HashMap.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Pool.h"
#include "engine/core/Str.h"
#include "engine/core/UniqueId.h"
#include "engine/core/Vector.h"

#include <cjson/cJSON.h>
#include <cstdint>

class CScene;
class Component;
class Drawable;
class GolfPin;
class LegacyObject;
class MeshComponent;
class MeshGrounder;
struct ObjectTemplate;

namespace Zek
{
// Guid keys for the engine's hash map.
// The guids of loaded entities come from course files: a plain fold of the value would let a file name a
// hundred thousand guids of one chain and make every insertion walk it. The value is mixed with a key drawn
// when the program starts, so no file can know which guids share a chain.
uint64_t EntityGuidHashKey();
template <>
struct THashKeyTraits<UniqueId>
{
    using Arg = UniqueId;
    static int32_t Hash(const UniqueId& key)
    {
        uint64_t x = key.value ^ EntityGuidHashKey();
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        x ^= x >> 31;
        return static_cast<int32_t>(x ^ (x >> 32));
    }
    static bool Equal(const UniqueId& stored, const UniqueId& key) { return stored == key; }
    static void Store(UniqueId& stored, const UniqueId& key) { stored = key; }
    static UniqueId ArgOf(const UniqueId& stored) { return stored; }
};
}  // namespace Zek

class Entity
{
    ZEK_POOLED_CLASS(Entity)

public:
    enum : uint32_t
    {
        FLAG_COLLIDE = 1u << 0,
        FLAG_DYNAMIC = 1u << 1,
        FLAG_INPUT = 1u << 2,
    };
    // Placement of InsertChild and CScene::AddEntity.
    enum InsertMode
    {
        INSERT_FRONT = 0,
        INSERT_BACK = 1,
        INSERT_BEFORE = 2,
        INSERT_AFTER = 3,
    };

    // A null guid asks for a fresh one. A guid already in the map leaves this entity with guid 0, unmapped.
    explicit Entity(const char* name = nullptr, Zek::UniqueId guid = Zek::UniqueId());
    // Leaves the guid map, its parent or its scene, then deletes its components and its subtree.
    ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // Destroys the entity and returns its storage to the pool.
    void Delete() { delete this; }

    // Transform.
    void SetLocalMatrix(const Zek::Matrix4& m);
    const Zek::Matrix4& GetLocalMatrix() const { return local; }
    // The local matrix whose -z axis points at the target, with translation eye.
    void SetLookAt(const Zek::Vector3& eye, const Zek::Vector3& target, const Zek::Vector3& up);
    void SetLocalPosition(const Zek::Vector3& p);
    Zek::Vector3 GetLocalPosition() const { return local.GetTranslation(); }
    Zek::Vector3 GetLocalAxisZ() const { return local.GetAxisZ(); }
    void SetWorldPosition(const Zek::Vector3& p);
    // p carried by the inverse of the world matrix.
    Zek::Vector3 WorldToLocal(const Zek::Vector3& p);
    // Recomputes the world matrix when it is dirty (the parent's first).
    void UpdateWorldMatrix();
    const Zek::Matrix4& GetWorldMatrix();
    Zek::Vector3 GetWorldPosition() { return GetWorldMatrix().GetTranslation(); }
    Zek::Vector3 GetWorldAxisX() { return GetWorldMatrix().GetAxisX(); }
    Zek::Vector3 GetWorldAxisY() { return GetWorldMatrix().GetAxisY(); }
    Zek::Vector3 GetWorldAxisZ() { return GetWorldMatrix().GetAxisZ(); }
    // Flag 0 also resets the local matrix to the identity and invalidates the subtree.
    void SetTransformFlag(bool flag);
    void MarkDirty();
    void NotifyTransformChanged();
    // MarkDirty, then NotifyTransformChanged.
    void Invalidate();

    // Activity and flags.
    void SetActive(bool active);
    bool IsActive() const { return active != 0; }
    bool IsActiveInHierarchy() const;
    void SetFlag(uint32_t bit, bool value);
    bool TestFlag(uint32_t bit) const { return (flags & bit) != 0; }
    Zek::UniqueId GetGuid() const { return guid; }
    const Zek::CStr& GetName() const { return name; }
    void SetName(const char* text) { name = text; }
    // Active in its hierarchy, with a drawable that has a collision tree, and the Collide flag set.
    bool IsCollidable() const;

    // Components. AddComponent refuses a second Drawable (warning box) and returns false; the component
    // then stays the caller's.
    bool AddComponent(Component* component);
    void RemoveComponentAt(int i);
    void DeleteComponentAt(int i);
    void DeleteComponent(Component* component);
    void DeleteAllComponents();
    Component* FindComponent(uint32_t typeId) const;
    MeshComponent* GetMeshComponent() const;
    // A new MeshComponent attached to this entity, or null when it already has a drawable.
    MeshComponent* AddMeshComponent();
    // New components from their pools, attached; null (the component deleted) when refused.
    LegacyObject* AddLegacyObject();
    MeshGrounder* AddMeshGrounder();
    GolfPin* AddGolfPin();
    // Collide flag, level-of-detail bias, activity and mesh of a placed object's template
    // (LegacyObjects.cpp).
    void ApplyTemplate(const ObjectTemplate& objectTemplate);
    int GetComponentCount() const { return components.Count(); }
    Component* GetComponent(int i) const { return components[i]; }
    Drawable* GetDrawable() const { return drawable; }

    // Children.
    void InsertChild(Entity* child, bool keepWorld, int mode = INSERT_BACK, Entity* relative = nullptr);
    // The detached child, keeping its world placement; null past the end.
    Entity* RemoveChildAt(int i);
    void RemoveChild(Entity* child);
    void RemoveAllChildren();
    void DeleteAllChildren();
    Entity* GetChild(int i) const { return i >= 0 && i < children.Count() ? children[i] : nullptr; }
    int GetChildCount() const { return children.Count(); }
    // The first direct child with that name, ignoring letter case.
    Entity* FindChild(const char* childName) const;
    Entity* GetParent() const { return parent; }
    CScene* GetScene() const { return scene; }

    // Update.
    void MarkNeedsUpdate();
    void RecheckNeedsUpdate();
    bool IsMarkedForUpdate() const { return needsUpdate != 0; }
    void Update(float dt);

    // Files (EntityFile.cpp). Save returns a new object of the entity and its subtree.
    cJSON* Save() const;
    static void Load(Entity* entity, const cJSON* json, bool freshGuids);
    static Entity* CreateFromJson(const cJSON* json, bool freshGuids);
    // A copy of the subtree with fresh guids, made through the JSON form.
    Entity* Clone() const;

    uint8_t active = 1;
    uint8_t transformFlag = 1;
    uint8_t worldDirty = 1;
    uint8_t needsUpdate = 0;
    Zek::Matrix4 local{Zek::kIdentity};
    Zek::Matrix4 world;
    Zek::UniqueId guid;
    uint32_t flags = FLAG_COLLIDE;
    Zek::CStr name;
    Entity* parent = nullptr;
    Zek::TArray<Entity*> children;
    Zek::TArray<Component*> components;
    CScene* scene = nullptr;
    Drawable* drawable = nullptr;
};

// Every live entity with a non-zero guid.
extern Zek::THashMap<Zek::UniqueId, Entity*> gEntityGuidMap;

// What one made entity holds at most, in bytes, beside its components' own objects: its slot in the entity pool
// with its share of the pool's spare slots and live lists, its guid's entry in the guid map, its place in its
// parent's list of children, the first storage of its own lists (components, children) and its name's copy on
// the heap. Whoever makes entities from a course's files charges this (and each component's share, Component.h)
// to the course's budget before making any: the course is charged what its entities hold, not its file's bytes.
int64_t Entity_HeldBytes(int64_t nameLength, int components, bool hasChildren);
Entity* FindEntityByGuid(Zek::UniqueId guid);

// atan2(x, z) in degrees, in [0, 360).
float HeadingDegrees(const Zek::Vector3& direction);
// (cos pitch sin yaw, sin pitch, cos pitch cos yaw).
Zek::Vector3 DirectionFromAngles(float pitchDegrees, float yawDegrees);
