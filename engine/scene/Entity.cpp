/*
 * Holds the scene's tree of entities: placement, activity, components, children and the marks that
 * say which branches need updating. World matrices are computed on demand from the parent chain,
 * and a change marks the whole subtree before its components are told. Attaching or detaching a
 * child or component also settles its scene membership and the update marks above it. An entity
 * owns its components and children, and deleting it deletes them. A global map, which owns
 * nothing, finds living entities by guid.
 */
#include "engine/scene/Entity.h"

#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/scene/Component.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Scene.h"

#include <cmath>
#include <random>

ZEK_POOLED_CLASS_POOL(Entity, 1024, 1.5f);

uint64_t Zek::EntityGuidHashKey()
{
    static const uint64_t key = [] {
        std::random_device source;
        // Two draws fill the high and low halves of the key. The static is initialised once, so
        // the value stays the same until the process ends.
        return (static_cast<uint64_t>(source()) << 32) ^ source();
    }();
    return key;
}

Zek::THashMap<Zek::UniqueId, Entity*> gEntityGuidMap(1024);

Entity* FindEntityByGuid(Zek::UniqueId guid)
{
    // An entity whose guid was refused as a duplicate holds the null guid, so it cannot be found
    // here.
    return guid.IsNull() ? nullptr : gEntityGuidMap.FindValue(guid);
}

int64_t Entity_HeldBytes(int64_t nameLength, int components, bool hasChildren)
{
    constexpr int64_t kPointer = static_cast<int64_t>(sizeof(void*));
    int64_t bytes = Entity::sPool.HeldBytesBound() + Zek::THashMap<Zek::UniqueId, Entity*>::kEntryBytesBound +
                    Zek::TypedArray_SlotBytesBound(kPointer) + Zek::CStr::HeapBytesBound(nameLength);
    if (components > 0)
        bytes += Zek::TypedArray_BytesBound(kPointer, components);
    if (hasChildren)
        bytes += Zek::TypedArray_BytesBound(kPointer, 0);
    return bytes;
}

Entity::Entity(const char* entityName, Zek::UniqueId id) : name(entityName ? entityName : "")
{
    guid = id.IsNull() ? Zek::UniqueId::Generate() : id;
    // The first holder of a guid keeps it. A second entity built with the same guid gets the null
    // one, so its destructor will not remove the first one's map entry.
    if (guid.IsNull() || !gEntityGuidMap.InsertUnique(guid, this))
        guid = Zek::UniqueId();
}

Entity::~Entity()
{
    if (!guid.IsNull())
        gEntityGuidMap.Remove(guid, true);
    if (parent)
        parent->RemoveChild(this);
    else if (scene)
        scene->RemoveEntity(this);
    DeleteAllComponents();
    // The subtree goes with this entity: it is already out of the scene (above), and nothing of it is looked at
    // again, so the children are taken apart without what RemoveChildAt keeps for a child that lives on (its
    // world placement, its invalidated subtree, its parent's update mark). That keeps deleting a tree linear
    // in its size, however deep it is.
    while (!children.IsEmpty())
    {
        Entity* child = children.Last();
        children.RemoveLast(1);
        // With no parent, the child's destructor does not call back into RemoveChild on this
        // entity.
        child->parent = nullptr;
        if (child->scene)
            CScene::DetachRecursive(child);
        delete child;
    }
}

// ---- Transform ----

void Entity::SetLocalMatrix(const Zek::Matrix4& m)
{
    local = m;
    Invalidate();
}

void Entity::SetLookAt(const Zek::Vector3& eye, const Zek::Vector3& target, const Zek::Vector3& up)
{
    SetLocalMatrix(Zek::Matrix4::LookAtWorld(eye, target, up));
}

void Entity::SetLocalPosition(const Zek::Vector3& p)
{
    local.SetTranslation(p);
    Invalidate();
}

Zek::Vector3 Entity::WorldToLocal(const Zek::Vector3& p)
{
    return GetWorldMatrix().GetInverseAffine().TransformPoint(p);
}

void Entity::SetWorldPosition(const Zek::Vector3& p)
{
    // The point is turned into the parent's space first: under an unrotated parent at (10, 0, 0),
    // world (12, 0, 0) becomes local (2, 0, 0). The rotation and scale in local are kept.
    SetLocalPosition(parent ? parent->WorldToLocal(p) : p);
}

void Entity::UpdateWorldMatrix()
{
    if (!worldDirty)
        return;
    // A root uses its local matrix whatever transformFlag says. A child with the flag off takes
    // its parent's world matrix unchanged and ignores its own local. GetWorldMatrix on the parent
    // brings any dirty ancestors up to date first.
    if (!parent)
        world = local;
    else if (transformFlag)
        world = parent->GetWorldMatrix() * local;
    else
        world = parent->GetWorldMatrix();
    worldDirty = 0;
}

const Zek::Matrix4& Entity::GetWorldMatrix()
{
    UpdateWorldMatrix();
    return world;
}

void Entity::SetTransformFlag(bool flag)
{
    transformFlag = flag ? 1 : 0;
    // The old placement is discarded, so setting the flag again later does not bring it back.
    if (!flag)
        SetLocalMatrix(Zek::Matrix4(Zek::kIdentity));
}

void Entity::MarkDirty()
{
    worldDirty = 1;
    for (Entity* child : children)
        child->MarkDirty();
}

void Entity::NotifyTransformChanged()
{
    for (Component* c : components)
        c->OnTransformChanged();
    for (Entity* child : children)
        child->NotifyTransformChanged();
}

void Entity::Invalidate()
{
    // Two full passes, in this order: a handler such as Drawable::OnTransformChanged reads world
    // matrices at once, and the subtree must already be marked or it could get an old one.
    MarkDirty();
    NotifyTransformChanged();
}

// ---- Activity and flags ----

namespace
{

void NotifyActiveChanged(Entity* e)
{
    for (Component* c : e->components)
        c->OnActiveChanged();
    // Descends even into children that are switched off themselves, so a handler must check
    // IsActiveInHierarchy rather than assume its state flipped.
    for (Entity* child : e->children)
        NotifyActiveChanged(child);
}

}  // namespace

void Entity::SetActive(bool value)
{
    if ((active != 0) == value)
        return;
    active = value ? 1 : 0;
    NotifyActiveChanged(this);
}

bool Entity::IsActiveInHierarchy() const
{
    for (const Entity* e = this; e; e = e->parent)
        if (!e->active)
            return false;
    return true;
}

void Entity::SetFlag(uint32_t bit, bool value)
{
    if (value)
        flags |= bit;
    else
        flags &= ~bit;
}

bool Entity::IsCollidable() const
{
    return TestFlag(FLAG_COLLIDE) && drawable && drawable->collision && IsActiveInHierarchy();
}

// ---- Components ----

bool Entity::AddComponent(Component* component)
{
    if (!component)
        return false;
    // On false nothing has been attached and the component still belongs to the caller;
    // AddMeshComponent deletes it then.
    const bool isDrawable = component->IsA(Drawable::kTypeId);
    if (isDrawable && drawable)
    {
        gLog.Report(Zek::CLog::Report_Warning, "Can't add more than 1 Drawable component to same Entity");
        return false;
    }
    if (isDrawable)
        drawable = static_cast<Drawable*>(component);
    // Set before the handlers run because they reach the world matrix and scene through it. In a
    // scene, OnTransformChanged may already give a drawable its leaf, and OnAddedToScene then
    // finds it and does nothing.
    component->entity = this;
    components.Add(component);
    component->OnTransformChanged();
    if (component->NeedsUpdate())
        MarkNeedsUpdate();
    if (scene)
        component->OnAddedToScene();
    return true;
}

void Entity::RemoveComponentAt(int i)
{
    if (i < 0 || i >= components.Count())
        return;
    Component* c = components[i];
    // Must come before entity is cleared, since a drawable needs it to reach the tree that holds
    // its leaf.
    if (scene)
        c->OnRemovedFromScene();
    if (c == drawable)
        drawable = nullptr;
    c->entity = nullptr;
    // The last component takes the freed place, so component order is not kept. The removed one is
    // not deleted and belongs to the caller.
    components.RemoveAtSwap(i);
    // Done after the removal, or the component would still count as a reason to update.
    if (c->NeedsUpdate())
        RecheckNeedsUpdate();
}

void Entity::DeleteComponentAt(int i)
{
    if (i < 0 || i >= components.Count())
        return;
    Component* c = components[i];
    RemoveComponentAt(i);
    delete c;
}

void Entity::DeleteComponent(Component* component)
{
    // A component that is not on this entity gives a negative index, which DeleteComponentAt
    // ignores.
    DeleteComponentAt(components.IndexOf(component));
}

void Entity::DeleteAllComponents()
{
    while (!components.IsEmpty())
        DeleteComponentAt(components.Count() - 1);
}

Component* Entity::FindComponent(uint32_t typeId) const
{
    for (Component* c : components)
        if (c->IsA(typeId))
            return c;
    return nullptr;
}

MeshComponent* Entity::GetMeshComponent() const
{
    return static_cast<MeshComponent*>(FindComponent(MeshComponent::kTypeId));
}

MeshComponent* Entity::AddMeshComponent()
{
    MeshComponent* mc = new MeshComponent();
    if (!AddComponent(mc))
    {
        delete mc;
        return nullptr;
    }
    return mc;
}

// ---- Children ----

void Entity::InsertChild(Entity* child, bool keepWorld, int mode, Entity* relative)
{
    if (!child || child == this || child->parent == this)
        return;
    // Leaves the child with its world placement as its local matrix, which the keepWorld step
    // below relies on.
    if (child->parent)
        child->parent->RemoveChild(child);

    int index = 0;
    switch (mode)
    {
    case INSERT_FRONT:
        index = 0;
        break;
    case INSERT_BACK:
        index = children.Count();
        break;
    case INSERT_BEFORE:
        index = children.IndexOf(relative);
        break;
    case INSERT_AFTER:
    {
        const int at = children.IndexOf(relative);
        index = at < 0 ? at : at + 1;
        break;
    }
    default:
        index = children.Count();
        break;
    }
    // With unrotated entities, a child at world (5, 0, 0) put under a parent at (3, 0, 0) gets
    // local (2, 0, 0) when keepWorld is set. Otherwise it keeps local (5, 0, 0) and moves to world
    // (8, 0, 0).
    children.InsertAt(index, child);
    child->parent = this;

    // The child's local matrix is its world placement here: it was just detached or was a root.
    if (keepWorld)
        child->SetLocalMatrix(GetWorldMatrix().GetInverseAffine() * child->local);
    else
        child->Invalidate();

    // Parent and placement are already final here, so components entering the scene see the right
    // world matrix.
    if (scene && !child->scene)
        scene->AddEntity(child, INSERT_BACK, nullptr);
    if (child->needsUpdate)
        MarkNeedsUpdate();
}

Entity* Entity::RemoveChildAt(int i)
{
    if (i < 0 || i >= children.Count())
        return nullptr;
    Entity* child = children[i];
    // Copied by value before the parent is cut: the matrix depends on the parent, and
    // SetLocalMatrix below makes it the child's local so that it stays where it was.
    const Zek::Matrix4 placement = child->GetWorldMatrix();
    children.RemoveAtShift(i);
    child->parent = nullptr;
    child->SetLocalMatrix(placement);
    if (needsUpdate && child->needsUpdate)
        RecheckNeedsUpdate();
    if (scene)
        CScene::DetachRecursive(child);
    return child;
}

void Entity::RemoveChild(Entity* child)
{
    const int i = children.IndexOf(child);
    if (i >= 0)
        RemoveChildAt(i);
}

void Entity::RemoveAllChildren()
{
    while (!children.IsEmpty())
        RemoveChildAt(children.Count() - 1);
}

void Entity::DeleteAllChildren()
{
    while (!children.IsEmpty())
    {
        Entity* child = RemoveChildAt(children.Count() - 1);
        child->Delete();
    }
}

Entity* Entity::FindChild(const char* childName) const
{
    for (Entity* child : children)
        if (child->name.CompareNoCase(childName ? childName : "") == 0)
            return child;
    return nullptr;
}

// ---- Update ----

void Entity::MarkNeedsUpdate()
{
    // Can stop at the first marked entity because a marked entity's ancestors are marked too.
    for (Entity* e = this; e && !e->needsUpdate; e = e->parent)
        e->needsUpdate = 1;
}

void Entity::RecheckNeedsUpdate()
{
    for (Entity* e = this; e; e = e->parent)
    {
        // One component or marked child is enough to keep this entity marked, and then its
        // ancestors must stay marked as well, so the walk ends.
        for (Component* c : e->components)
            if (c->NeedsUpdate())
                return;
        for (Entity* child : e->children)
            if (child->needsUpdate)
                return;
        e->needsUpdate = 0;
    }
}

void Entity::Update(float dt)
{
    // An inactive entity holds back its whole subtree; an unmarked one has nothing below it that
    // needs updating.
    if (!active || !needsUpdate)
        return;
    // The count is read again on each pass, so components added by an Update call are reached in
    // the same frame.
    for (int i = 0; i < components.Count(); ++i)
    {
        Component* c = components[i];
        if (c->IsEnabled() && c->NeedsUpdate())
            c->Update(dt);
    }
    for (int i = 0; i < children.Count(); ++i)
        children[i]->Update(dt);
}

// ---- Free functions ----

float HeadingDegrees(const Zek::Vector3& direction)
{
    // Measured from +z towards +x, ignoring height: (1, 0, 0) gives 90, and (-1, 0, 0) gives -90,
    // which becomes 270.
    float h = std::atan2(direction.x, direction.z) * 180.0f / Zek::kPi;
    if (h < 0.0f)
        h += 360.0f;
    return h;
}

Zek::Vector3 DirectionFromAngles(float pitchDegrees, float yawDegrees)
{
    const float p = pitchDegrees * Zek::kPi / 180.0f;
    const float y = yawDegrees * Zek::kPi / 180.0f;
    // Uses the same yaw as HeadingDegrees and has unit length: pitch 0 with yaw 90 gives (1, 0,
    // 0), and pitch 90 points straight up whatever the yaw.
    return Zek::Vector3(std::cos(p) * std::sin(y), std::sin(p), std::cos(p) * std::cos(y));
}
