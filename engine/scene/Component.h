#pragma once
// The component base of the scene, its type identity, and the registry of the types that entity files
// may create by name.
//
// A component class's type id is the djb2-xor hash of its class name (Zek::HashString, seed 0), fixed at
// build time. IsExactly compares with the class's own id; IsA also with every base's, so
// IsA(Drawable::kTypeId) holds for every drawable class. A class declares its identity with
// ZEL_COMPONENT_TYPE(Class, Base) and takes its objects from a pool of its own (ZEK_POOLED_CLASS).
//
// Main thread only.
#include "engine/core/Array.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/HashMap.h"
#include "engine/core/Pool.h"
#include "engine/core/Str.h"

#include <cjson/cJSON.h>
#include <cstdint>

class Entity;

// The type id of a class name, as Zek::HashString computes it (bytes taken as signed).
constexpr uint32_t ComponentTypeId(const char* name)
{
    uint32_t h = 5381u;
    for (; *name; ++name)
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*name)));
    return h;
}

#define ZEL_COMPONENT_TYPE(Class, Base)                                                                                \
public:                                                                                                                \
    static constexpr uint32_t kTypeId = ComponentTypeId(#Class);                                                       \
    bool IsExactly(uint32_t typeId) const override                                                                     \
    {                                                                                                                  \
        return typeId == kTypeId;                                                                                      \
    }                                                                                                                  \
    bool IsA(uint32_t typeId) const override                                                                           \
    {                                                                                                                  \
        return typeId == kTypeId || Base::IsA(typeId);                                                                 \
    }                                                                                                                  \
    const char* GetTypeName() const override                                                                           \
    {                                                                                                                  \
        return #Class;                                                                                                 \
    }

class Component
{
public:
    static constexpr uint32_t kTypeId = ComponentTypeId("Component");
    enum : uint32_t
    {
        FLAG_ENABLED = 1u << 0,
        FLAG_NEEDS_UPDATE = 1u << 1,
        FLAG_OF_COURSE = 1u << 2,  // made from a course's files (CourseMakingScope)
    };

    Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual bool IsExactly(uint32_t typeId) const { return typeId == kTypeId; }
    virtual bool IsA(uint32_t typeId) const { return typeId == kTypeId; }
    virtual const char* GetTypeName() const { return "Component"; }
    // Deleting returns the object to its class's pool.
    virtual ~Component() = default;
    // A new JSON object: the base's keys first, then the class's own. Null leaves the component out of
    // the file.
    virtual cJSON* Save();
    // Reads the keys written by Save; an override calls its base's Load first.
    virtual void Load(const cJSON* json);
    // The entity or an ancestor changed its active flag.
    virtual void OnActiveChanged() {}
    virtual void OnEnabledChanged() {}
    // The entity's world transform changed; also sent once when the component is attached.
    virtual void OnTransformChanged() {}
    virtual void OnBoundsChanged() {}
    // The entity joined a scene, or the component was attached to an entity in one.
    virtual void OnAddedToScene() {}
    // The entity is leaving its scene, or the component is detached from an entity in one.
    virtual void OnRemovedFromScene() {}
    // event 0: a referenced entity was created from JSON; 1: it is being destroyed.
    virtual void OnLinkedEntity(int /*event*/, Entity* /*entity*/) {}
    // Sent to every component of an entity once the entity has been loaded from JSON.
    virtual void OnLoaded() {}
    // Per-frame update, dt in seconds; only for components with the needs-Update bit.
    virtual void Update(float /*dt*/) {}

    // What a component of this class made from its JSON object holds at most beside its own object, in bytes:
    // what its Load (and its building once in a scene) makes of the object's own keys (points, particles, a cloth's
    // grid, copies of its entity's children, of which childrenBytes is what they hold). A class a file can name
    // (registered by name below) that makes more than its object says so by declaring its own.
    static int64_t MadeBytes(const cJSON* /*json*/, int64_t /*childrenBytes*/) { return 0; }

    void SetEnabled(bool enabled);
    bool IsEnabled() const { return (flags & FLAG_ENABLED) != 0; }
    // Asks for Update. Raises the entity's mark only when the component is attached afterwards.
    void SetNeedsUpdate() { flags |= FLAG_NEEDS_UPDATE; }
    bool NeedsUpdate() const { return (flags & FLAG_NEEDS_UPDATE) != 0; }
    Entity* GetEntity() const { return entity; }

    // What a course's component makes later of a shared resource it names (a copy of a mesh, an animated model's
    // states), which its file cannot tell, is charged to the course's budget as it is made: TakeFromCourse takes
    // bytes more (the line names the resource), false with the budget's line past what is left, and the
    // component goes without; true at once for a component that is not the course's. GiveBackToCourse returns
    // bytes of it (all of it at most) once what they held is gone; the rest goes with the component.
    bool TakeFromCourse(int64_t bytes, const char* name, const char* what);
    void GiveBackToCourse(int64_t bytes);

    uint32_t flags = FLAG_ENABLED;
    Entity* entity = nullptr;
    Zek::CourseCharge courseCharge;
};

// Held on this thread around each slice of the making of a course's entities (its objects' file, its zones'
// entities and placed objects): the components made meanwhile are the course's (FLAG_OF_COURSE).
class CourseMakingScope
{
public:
    CourseMakingScope();
    ~CourseMakingScope();
    CourseMakingScope(const CourseMakingScope&) = delete;
    CourseMakingScope& operator=(const CourseMakingScope&) = delete;
    static bool IsOn();

private:
    bool mWas;
};

// Deletes the component when the pointer is set, and clears the pointer.
void DeleteComponent(Component** component);

// The component types that entity files create by their "Type" name, each with an index in registration
// order.
class ComponentRegistry
{
public:
    using Factory = Component* (*)();
    // What an object of the type made from its JSON object holds at most, in bytes: the component with its share of
    // its pool, and what it makes of the object's keys (Component::MadeBytes). Those who make a course's entities
    // charge it before they make any.
    using HeldBytes = int64_t (*)(const cJSON* json, int64_t childrenBytes);
    // Gives back the spare storage of the type's pool (TPool::Trim).
    using Trim = void (*)();

    // The new type's index, or -1 with the warning box "Failed to register component '%s', since already
    // registered" when the name is taken.
    int Register(const char* name, Factory factory, HeldBytes heldBytes, Trim trim = nullptr);
    // A new component of the named type (case-sensitive), or null when none is registered.
    Component* Create(const char* name) const;
    // The bound of an object of the named type; -1 when no type of that name is registered. Any thread, while no
    // type is being registered (the registry is filled at start-up).
    int64_t HeldBytesOf(const char* name, const cJSON* json, int64_t childrenBytes) const;
    bool Has(const char* name) const { return mTypes.Find(name) != nullptr; }
    int Count() const { return mNames.Count(); }
    const char* GetName(int index) const { return mNames[index].GetBuffer(); }
    // Forgets every type (tests).
    void Clear();
    // Trims every registered type's pool: a course left, its components gone.
    void TrimPools() const;

private:
    struct Type
    {
        Factory factory = nullptr;
        HeldBytes heldBytes = nullptr;
        Trim trim = nullptr;
    };
    Zek::THashMap<Zek::CStr, Type> mTypes;
    Zek::TArray<Zek::CStr> mNames;
};

extern ComponentRegistry gComponentRegistry;

int RegisterComponentType(const char* name, ComponentRegistry::Factory factory, ComponentRegistry::HeldBytes heldBytes,
                          ComponentRegistry::Trim trim = nullptr);

// Registers T under the name and, with reserve > 0, grows T's pool so that that many objects are free. An object
// of T made from a file holds its slot of T's pool and what T::MadeBytes says.
template <class T>
bool RegisterPooledComponentType(const char* name, int reserve)
{
    const ComponentRegistry::HeldBytes heldBytes = [](const cJSON* json, int64_t childrenBytes) -> int64_t
    { return T::sPool.HeldBytesBound() + T::MadeBytes(json, childrenBytes); };
    if (RegisterComponentType(name, []() -> Component* { return new T(); }, heldBytes, [] { T::sPool.Trim(); }) < 0)
        return false;
    if (reserve > 0)
        T::sPool.Grow(reserve - T::sPool.GetFreeCount());
    return true;
}

// One on-screen debug line "%d: %s" per registered type, for the current frame.
void ListComponentTypes();
