/*
 * Keeps each drawable's world box, its leaf in the scene's tree and its material references in
 * step, and hands submeshes to the render queue. Entity and scene events end in AddSceneProxy,
 * RemoveSceneProxy or UpdateSceneProxy, which read the world box, recomputed when it is marked
 * dirty. MeshComponent puts a mesh, or its private copy, behind that machinery through ApplyMesh,
 * which sets the submesh pointers, collision pointer and local box together. Those pointers lead
 * into the mesh, so they must be replaced before anything draws after the mesh is freed. A skinned
 * component blends the mesh's vertices into the private copy just before it is submitted.
 */
#include "engine/scene/Drawable.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/File.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Intersect.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshCollision.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"

#include <cstring>

// Switches off every drawable at once: while it is false, Drawable::Submit returns 0 before it
// touches the queue.
CConsoleVar drawable_render("drawable_render", true);

ZEK_POOLED_CLASS_POOL(MeshComponent, 0, Zek::TPool<MeshComponent>::kDefaultGrowth);

// ---- Drawable ----

Drawable::Drawable() = default;

Drawable::~Drawable()
{
    // Detaching already took the leaf away; a drawable deleted while still attached must not leave one.
    if (proxy != -1 && entity && entity->scene)
        entity->scene->drawableTree.DestroyProxy(proxy);
    // Each filled slot holds one reference taken in SetMaterial, so a material used in two slots
    // is released twice.
    for (Material*& m : materials)
        if (m)
            gResourceFactory.ReleaseMaterial(&m);
}

cJSON* Drawable::Save()
{
    // The last argument of each call is the value that is left out of the JSON. It must match the
    // default Load uses for the same key, or an omitted setting would come back changed.
    cJSON* object = Component::Save();
    Json_AddBoolIfChanged(object, "CastDynShadows", (drawFlags & DRAW_CAST_DYN_SHADOWS) != 0, true);
    Json_AddBoolIfChanged(object, "RecvDynShadows", (drawFlags & DRAW_RECV_DYN_SHADOWS) != 0, true);
    Json_AddBoolIfChanged(object, "CastLmap", (drawFlags & DRAW_CAST_LMAP) != 0, true);
    Json_AddBoolIfChanged(object, "Reflection", (drawFlags & DRAW_REFLECTION) != 0, true);
    Json_AddFloatIfChanged(object, "LodBias", lodBias, 1.0f);
    return object;
}

void Drawable::Load(const cJSON* json)
{
    Component::Load(json);
    // Changes one bit at a time so that DRAW_BOUNDS_DIRTY and DRAW_CLEAR_OF_SIGHT, which are not
    // stored in the JSON, survive a load.
    auto setBit = [this](uint32_t bit, bool on)
    {
        if (on)
            drawFlags |= bit;
        else
            drawFlags &= ~bit;
    };
    setBit(DRAW_CAST_DYN_SHADOWS, Json_GetBool(json, "CastDynShadows", true));
    setBit(DRAW_RECV_DYN_SHADOWS, Json_GetBool(json, "RecvDynShadows", true));
    setBit(DRAW_CAST_LMAP, Json_GetBool(json, "CastLmap", true));
    setBit(DRAW_REFLECTION, Json_GetBool(json, "Reflection", true));
    lodBias = Json_GetFloat(json, "LodBias", 1.0f);
}

void Drawable::SetLocalBounds(const Zek::AABB& box)
{
    // The dirty bit must be set before OnBoundsChanged: the handler moves the leaf by
    // GetWorldBounds, which would otherwise return the box computed from the old local bounds.
    localBounds = box;
    drawFlags |= DRAW_BOUNDS_DIRTY;
    OnBoundsChanged();
}

void Drawable::RefreshWorldBounds()
{
    // The dirty bit is still set while UpdateWorldBounds runs, so an override must not call
    // GetWorldBounds: it would come straight back here without end.
    UpdateWorldBounds();
    drawFlags &= ~DRAW_BOUNDS_DIRTY;
}

void Drawable::UpdateWorldBounds()
{
    // An invalid local box is never transformed; it gives an empty world box, which keeps the
    // drawable out of the tree. Without an entity the local box stands as the world box.
    if (!localBounds.IsValid())
        worldBounds.Clear();
    else if (entity)
        worldBounds = localBounds.Transformed(entity->GetWorldMatrix());
    else
        worldBounds = localBounds;
}

void Drawable::GetBoundingSphere(Zek::Vector3& centre, float& radius)
{
    const Zek::AABB& box = GetWorldBounds();
    if (!box.IsValid())
    {
        centre = Zek::Vector3(0.0f, 0.0f, 0.0f);
        radius = -1.0f;
        return;
    }
    centre = box.GetCenter();
    // Half the box's diagonal, so the sphere encloses the corners: a box of size 2 x 4 x 4 has
    // half size (1, 2, 2) and radius 3.
    radius = (box.GetSize() * 0.5f).Length();
}

void Drawable::SetSubmeshes(Submesh* table, int count, bool reassign)
{
    // A null table or a negative count is treated as an empty table.
    if (!table || count < 0)
        count = 0;
    // Only pointers to the entries are kept, so the table must outlive this list or be replaced by
    // another call before it goes.
    submeshes.SetCount(count);
    for (int i = 0; i < count; ++i)
        submeshes[i] = &table[i];
    if (reassign)
    {
        // Slots past the new count are emptied but stay in the list. With three slots and a count
        // of 2, slot 2 remains as null.
        for (int i = count; i < materials.Count(); ++i)
            SetMaterial(nullptr, i);
        for (int i = 0; i < count; ++i)
            SetMaterial(table[i].material, i);
    }
    else
    {
        // Starts at the first slot that does not exist, so materials loaded or set earlier are
        // kept. With one slot and a count of 3, slot 0 is untouched and slots 1 and 2 take the
        // submeshes' own materials.
        for (int i = materials.Count(); i < count; ++i)
            SetMaterial(table[i].material, i);
    }
}

void Drawable::SetMaterial(Material* material, int i)
{
    if (i < 0)
        return;
    // Filling with null up to i lets slots be set in any order: setting slot 2 of an empty list
    // makes slots 0 and 1 null.
    while (materials.Count() <= i)
        materials.Add(nullptr);
    // Setting the same material again must stop here. Releasing first could drop its last
    // reference before AddRef takes the new one.
    if (materials[i] == material)
        return;
    if (materials[i])
        gResourceFactory.ReleaseMaterial(&materials[i]);
    materials[i] = material;
    if (material)
        material->AddRef();
}

bool Drawable::IsVisibleInScene() const
{
    return IsEnabled() && entity && entity->IsActiveInHierarchy();
}

void Drawable::AddSceneProxy()
{
    // Calling this while a leaf exists does nothing, so the event handlers can call it freely
    // without making a second one.
    if (proxy != -1 || !IsVisibleInScene() || !entity->scene)
        return;
    const Zek::AABB& box = GetWorldBounds();
    if (!box.IsValid())
        return;
    // The dynamic flag is handed over only when the leaf is created. Changing FLAG_DYNAMIC later
    // does not reach the tree until the leaf is removed and added again.
    proxy = entity->scene->drawableTree.CreateProxy(box, this, entity->TestFlag(Entity::FLAG_DYNAMIC));
}

void Drawable::RemoveSceneProxy()
{
    if (proxy == -1)
        return;
    // The tree is reached through the entity, so this has to run while entity and scene are still
    // set. Entity::RemoveComponentAt keeps that order.
    if (entity && entity->scene)
        entity->scene->drawableTree.DestroyProxy(proxy);
    proxy = -1;
}

void Drawable::UpdateSceneProxy()
{
    if (proxy != -1)
    {
        const Zek::AABB& box = GetWorldBounds();
        // A box that has become invalid, as when the mesh is taken away, gives up its leaf instead
        // of leaving it at the old place.
        if (box.IsValid() && entity && entity->scene)
            entity->scene->drawableTree.MoveProxy(proxy, box, nullptr);
        else
            RemoveSceneProxy();
    }
    else if (entity && entity->scene)
    {
        // Covers a drawable that entered the scene with no valid box: once a mesh gives it bounds,
        // the leaf is made here.
        AddSceneProxy();
    }
}

void Drawable::OnActiveChanged()
{
    if (IsVisibleInScene())
        AddSceneProxy();
    else
        RemoveSceneProxy();
}

void Drawable::OnEnabledChanged()
{
    // Being enabled is not enough for a leaf; AddSceneProxy still checks the entity, its
    // ancestors' activity and the box.
    if (IsEnabled())
        AddSceneProxy();
    else
        RemoveSceneProxy();
}

void Drawable::OnTransformChanged()
{
    // Only marks the box. If there is no leaf and the drawable is not visible, AddSceneProxy
    // returns before reading it and the recomputation waits for the next GetWorldBounds.
    drawFlags |= DRAW_BOUNDS_DIRTY;
    UpdateSceneProxy();
}

void Drawable::OnBoundsChanged()
{
    UpdateSceneProxy();
}

void Drawable::OnAddedToScene()
{
    AddSceneProxy();
}

void Drawable::OnRemovedFromScene()
{
    RemoveSceneProxy();
}

bool Drawable_ClearOfSight(const Zek::Matrix4& world, const Zek::AABB& local, const Zek::Vector3& eye,
                           const Zek::Vector3* watched, float nearest, float margin)
{
    const Zek::AABB shape = local.IsValid() ? local : Zek::AABB(Zek::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    // In the shape's own space the box is the shape's, whichever way it is turned.
    const Zek::Matrix4 toShape = world.GetInverseAffine();
    // Distances from here on are measured in the shape's space, so nearest and margin are world
    // metres only when the world matrix does not scale.
    const Zek::Vector3 localEye = toShape.TransformPoint(eye);
    // Compares squares to avoid a root, and the limit itself counts as too near: with nearest at
    // 3, a squared distance of 9 is refused.
    if (shape.DistanceSquared(localEye) <= nearest * nearest)
        return false;
    if (!watched)
        return true;
    const Zek::Vector3 localWatched = toShape.TransformPoint(*watched);
    const Zek::AABB around(shape.min - margin, shape.max + margin);
    // A ball at the shape (in the hole at the pin, against the pole) has it beside it, not before it.
    if (around.Contains(localWatched))
        return true;
    const Zek::Vector3 sight = localWatched - localEye;
    const float length = sight.Length();
    // The eye and the watched point practically coincide, so there is no line to block and the
    // division below would blow up.
    if (length <= 1e-4f)
        return true;
    // The direction has unit length, so the entry distance compares directly with length. For a
    // point 20 away, a box entered at 12 stands in between and gives false; one entered at 25 lies
    // beyond the point and gives true. A negative result is taken as a miss.
    const float enters = Zek::IntersectRayAABB(localEye, sight * (1.0f / length), around);
    return enters < 0.0f || enters > length;
}

int Drawable::Submit(CCamera* camera)
{
    if (!drawable_render.GetBool() || !entity)
        return 0;
    // The marks on the course stay out of the picture's way; the shadow pass casts them as they stand.
    if ((drawFlags & DRAW_CLEAR_OF_SIGHT) && camera && gSceneEnvironment->GetRenderPass() != 3)
    {
        Zek::Vector3 watched;
        const bool watching = gSceneSight->GetWatchedPoint(watched);
        if (!Drawable_ClearOfSight(entity->GetWorldMatrix(), localBounds, camera->GetPosition(),
                                   watching ? &watched : nullptr, kSightNearest, kSightMargin))
            return 0;
    }
    const Zek::Vector3 p = camera ? camera->GetPosition() : Zek::Vector3(0.0f, 0.0f, 0.0f);
    const Zek::Matrix4& world = entity->GetWorldMatrix();
    if (submeshes.Count() == 1)
    {
        // A single submesh is sorted by the centre of the world box; several are sorted by their
        // own centres moved into the world. The distance is stored in the submesh, which belongs
        // to the mesh's table, so it is rewritten on each submit.
        submeshes[0]->sortDistance = (GetWorldBounds().GetCenter() - p).Length();
    }
    else
    {
        for (Submesh* s : submeshes)
            s->sortDistance = (world.TransformPoint(s->centre) - p).Length();
    }
    return gSceneRenderQueue->AddSubmeshes(submeshes.GetData(), submeshes.Count(), world, materials.GetData(),
                                           materials.Count(), instanceData);
}

// ---- Skinning ----

void SkinVertexPositions(const uint8_t* source, uint8_t* destination, int vertexCount,
                         const Zek::Matrix4* jointMatrices, int jointCount)
{
    for (int v = 0; v < vertexCount; ++v)
    {
        // The index is widened before the multiplication so that a large buffer's offset does not
        // overflow int. Vertex 2 starts at byte 136.
        const uint8_t* src = source + static_cast<size_t>(v) * kSkinnedVertexStride;
        uint8_t* dst = destination + static_cast<size_t>(v) * kSkinnedVertexStride;
        float position[3];
        uint8_t joints[4];
        float weights[4];
        // Copied out with memcpy because the records are plain bytes and need not be aligned for
        // floats.
        std::memcpy(position, src, sizeof(position));
        std::memcpy(joints, src + 48, sizeof(joints));
        std::memcpy(weights, src + 52, sizeof(weights));

        // The matrices are blended first and the position is transformed once. Weights of 0.75 and
        // 0.25 give 0.75 of the first matrix plus 0.25 of the second. The weights are not
        // normalised, and a vertex with no counted influence ends at the origin.
        float m[16] = {};
        for (int k = 0; k < 4; ++k)
        {
            if (joints[k] >= jointCount || weights[k] == 0.0f)
                continue;
            const float* j = jointMatrices[joints[k]].m;
            for (int e = 0; e < 16; ++e)
                m[e] += weights[k] * j[e];
        }
        // The matrices are column by column, with the translation in elements 12 to 14.
        const float out[3] = {
            m[0] * position[0] + m[4] * position[1] + m[8] * position[2] + m[12],
            m[1] * position[0] + m[5] * position[1] + m[9] * position[2] + m[13],
            m[2] * position[0] + m[6] * position[1] + m[10] * position[2] + m[14],
        };
        // Only the 12 position bytes are written; the rest of the destination record keeps what it
        // held.
        std::memcpy(dst, out, sizeof(out));
    }
}

// ---- MeshComponent ----

int64_t Drawable_BuiltMeshBytes(int64_t vertices, int64_t vertexBytes, int64_t indices, int64_t indexBytes,
                                bool collision)
{
    // For 100 vertices of 32 bytes and 300 two-byte indices this is 2 * (3200 + 600) = 7600 bytes
    // plus the fixed part. With collision, it adds 100 positions, 100 triangles and 100 nodes.
    int64_t bytes = 2 * (vertices * vertexBytes + indices * indexBytes) + static_cast<int64_t>(sizeof(Mesh)) + 1024;
    if (collision)
        bytes += vertices * static_cast<int64_t>(sizeof(Zek::Vector3)) +
                 indices / 3 * static_cast<int64_t>(sizeof(MeshCollision::Triangle) + sizeof(MeshCollision::Node));
    return bytes;
}

int64_t MeshComponent::MadeBytes(const cJSON* json, int64_t)
{
    const cJSON* names = cJSON_GetObjectItem(json, "Materials");
    const int n = cJSON_IsArray(names) ? cJSON_GetArraySize(names) : 0;
    // Counts every entry of the list, including empty names, since a later name still makes the
    // slots before it. A missing or non-array list costs nothing.
    return n > 0 ? Zek::TypedArray_BytesBound(static_cast<int64_t>(sizeof(Material*)), n) : 0;
}

bool RegisterMeshComponentType(int reserve)
{
    return RegisterPooledComponentType<MeshComponent>("MeshComponent", reserve);
}

MeshComponent::~MeshComponent()
{
    // Goes through the normal path so that the emptied bounds also take the leaf out of the tree
    // while the component is still whole.
    SetMesh(nullptr, SET_FACTORY);
    ReleaseInstance();
    delete skin;
    skin = nullptr;
}

cJSON* MeshComponent::Save()
{
    cJSON* object = Drawable::Save();
    if (!mesh)
        return object;
    const int count = mesh->GetSubmeshCount();
    bool differs = false;
    for (int i = 0; i < count && !differs; ++i)
    {
        const Material* slot = GetMaterial(i);
        const char* slotName = slot ? slot->GetName().GetBuffer() : "";
        // The list is written only if some slot's name differs from the mesh's own; otherwise the
        // file follows the mesh if its materials change.
        differs = std::strcmp(slotName, mesh->submeshes[i].GetMaterialName()) != 0;
    }
    if (differs)
    {
        cJSON* names = cJSON_AddArrayToObject(object, "Materials");
        for (int i = 0; i < count; ++i)
        {
            const Material* slot = GetMaterial(i);
            // An empty slot is written as an empty name so that the entries after it keep their
            // index.
            cJSON_AddItemToArray(names, cJSON_CreateString(slot ? slot->GetName().GetBuffer() : ""));
        }
    }
    Json_AddString(object, "Mesh", mesh->GetName().GetBuffer());
    return object;
}

void MeshComponent::Load(const cJSON* json)
{
    Drawable::Load(json);
    int namesRead = 0;
    const cJSON* names = cJSON_GetObjectItem(json, "Materials");
    if (cJSON_IsArray(names))
    {
        int i = 0;
        for (const cJSON* item = names->child; item; item = item->next, ++i)
        {
            ++namesRead;
            // A skipped entry still advances i and counts as read, so later names land in their
            // own slots.
            if (!cJSON_IsString(item) || !item->valuestring || !item->valuestring[0])
                continue;
            Material* m = gResourceFactory.GetMaterial(item->valuestring, true, nullptr);
            if (!m)
                continue;
            SetMaterial(m, i);
            // SetMaterial took a reference for the slot, so the one returned by the factory is
            // given back.
            gResourceFactory.ReleaseMaterial(&m);
        }
    }
    const char* meshName = Json_GetString(json, "Mesh", "");
    if (meshName && meshName[0] && Zek::IsContainedFileName(meshName, 0, "Entity mesh"))
    {
        Mesh* m = gResourceFactory.GetMesh(meshName, nullptr);
        // The factory's reference passes to SetMesh, which releases it later. The materials were
        // loaded first so that SET_KEEP_SLOTS can keep them: with two slots filled and three
        // submeshes, only slot 2 takes the mesh's own material.
        if (m)
            SetMesh(m, namesRead > 0 ? (SET_FACTORY | SET_KEEP_SLOTS) : SET_FACTORY);
    }
}

void MeshComponent::SetMesh(Mesh* newMesh, int setFlags)
{
    // The old mesh is let go by the mode it was set with, so meshMode may only change afterwards.
    // From here until ApplyMesh the submesh pointers still refer to the old table.
    if (mesh && mesh != newMesh)
    {
        if (meshMode == MESH_ACQUIRED)
            gResourceFactory.ReleaseMesh(&mesh);
        else if (meshMode == MESH_OWNED)
            DeleteMesh(mesh);
    }
    mesh = newMesh;
    // SET_FACTORY wins over SET_OWNED, and with neither the mesh is borrowed. SET_KEEP_MODE leaves
    // the current mode.
    if (!(setFlags & SET_KEEP_MODE))
        meshMode = (setFlags & SET_FACTORY) ? MESH_ACQUIRED : (setFlags & SET_OWNED) ? MESH_OWNED : MESH_BORROWED;
    ApplyMesh(mesh, setFlags);
}

void MeshComponent::ApplyMesh(Mesh* shown, int setFlags)
{
    // SET_KEEP_SLOTS is the only flag that matters here; showing a mesh does not change who owns
    // it, which is how a private copy can be shown while mesh stays the source.
    const bool reassign = (setFlags & SET_KEEP_SLOTS) == 0;
    if (shown)
    {
        collision = &shown->collision;
        SetSubmeshes(shown->submeshes.GetData(), shown->GetSubmeshCount(), reassign);
        // Comes last because it updates the leaf, by which time the submeshes and collision
        // already belong to the new mesh.
        SetLocalBounds(shown->bounds);
    }
    else
    {
        collision = nullptr;
        SetSubmeshes(nullptr, 0, reassign);
        SetLocalBounds(Zek::AABB(Zek::kEmpty));
    }
}

Mesh* MeshComponent::GetInstance(const char* instanceName)
{
    if (instance)
        return instance;
    if (!mesh)
    {
        gLog.Warning("Can not instantiate empty mesh");
        return nullptr;
    }
    // A course's component copies a course's mesh as the course's piece: charged before it is made.
    const int64_t bytes = CopyBytes(*mesh);
    if (!TakeFromCourse(bytes, mesh->GetName().GetBuffer(), "a copy of a mesh"))
        return nullptr;
    instance = mesh->Clone(instanceName && instanceName[0] ? instanceName : "Clone");
    // Remembered so that ReleaseInstance gives back exactly the amount taken, even if the source
    // mesh has changed since.
    instanceBytes = bytes;
    return instance;
}

int64_t MeshComponent::CopyBytes(const Mesh& m)
{
    const HwBuffer* vertices = m.GetVertexBuffer();
    const MeshCollision& c = m.collision;
    // Passes false for collision because the real array counts are added below instead of the
    // estimate made from the index count.
    return Drawable_BuiltMeshBytes(vertices ? vertices->count : 0, vertices ? m.GetVertexStride() : 0,
                                   m.GetIndexCount(), m.Uses32BitIndices() ? 4 : 2, false) +
           Zek::PodArray_BytesExact(sizeof(Zek::Vector3), c.positions.Count()) +
           Zek::PodArray_BytesExact(sizeof(MeshCollision::Triangle), c.triangles.Count()) +
           Zek::PodArray_BytesExact(sizeof(MeshCollision::Node), c.nodes.Count()) +
           Zek::TypedArray_BytesBound(sizeof(Submesh), m.GetSubmeshCount());
}

void MeshComponent::ReleaseInstance()
{
    if (!instance)
        return;
    // The drawable may still point into the instance's submesh table.
    if (!submeshes.IsEmpty() && submeshes[0] >= instance->submeshes.GetData() &&
        submeshes[0] < instance->submeshes.GetData() + instance->GetSubmeshCount())
    {
        // Dropped before the instance is deleted, since these pointers lead into its table. If the
        // drawable shows another mesh, its list is left alone.
        submeshes.Clear();
        if (collision == &instance->collision)
            collision = nullptr;
    }
    DeleteMesh(instance);
    GiveBackToCourse(instanceBytes);
    instanceBytes = 0;
}

void MeshComponent::EnableSkinning(const Zek::Matrix4* joints, int jointCount)
{
    // A course's component holds the palette brought into its space for every joint of the course's model.
    if (!skin && !TakeFromCourse(static_cast<int64_t>(sizeof(SkinData)) +
                                     Zek::TypedArray_BytesBound(sizeof(Zek::Matrix4), jointCount > 0 ? jointCount : 0),
                                 mesh ? mesh->GetName().GetBuffer() : "", "a skinned mesh's joints"))
        return;
    if (!skin)
        skin = new SkinData();
    // The caller's array is kept by pointer and read on each submit, so it must stay alive and
    // hold jointCount matrices. jointMatrices is this component's own storage for the converted
    // palette.
    skin->joints = joints;
    skin->jointCount = jointCount > 0 ? jointCount : 0;
    skin->jointMatrices.SetCount(skin->jointCount);
    instanceData = skin->jointMatrices.GetData();
    // If no copy can be made the drawable goes on showing the plain mesh, and Submit skips the
    // skinning because instance is null.
    if (Mesh* copy = GetInstance(nullptr))
        ApplyMesh(copy, SET_OWNED);
}

int MeshComponent::Submit(CCamera* camera)
{
    if (skin && entity && mesh && instance && skin->joints)
    {
        skin->frame = static_cast<int32_t>(GetFrameNumber());
        const Zek::Matrix4 toEntity = entity->GetWorldMatrix().GetInverseAffine();
        // The palette is in world space, but the queue applies the entity's world matrix when
        // drawing. Multiplying by its inverse here keeps that placement from being applied twice.
        for (int i = 0; i < skin->jointCount; ++i)
            skin->jointMatrices[i] = toEntity * skin->joints[i];
        instanceData = nullptr;

        HwBuffer* srcBuffer = mesh->GetVertexBuffer();
        HwBuffer* dstBuffer = instance->GetVertexBuffer();
        // Both buffers must have the exact record layout SkinVertexPositions reads and writes;
        // with any other stride the copy is drawn unblended.
        if (srcBuffer && dstBuffer && mesh->GetVertexStride() == kSkinnedVertexStride &&
            instance->GetVertexStride() == kSkinnedVertexStride)
        {
            const int count = srcBuffer->count < dstBuffer->count ? srcBuffer->count : dstBuffer->count;
            const uint8_t* src = srcBuffer->Lock(LOCK_READ, false, 0, 0);
            if (src)
            {
                uint8_t* dst = dstBuffer->Lock(LOCK_WRITE, false, 0, 0);
                if (dst)
                {
                    // Reads from the mesh and writes to the copy, so each frame starts from the
                    // unposed positions and blends do not pile up.
                    SkinVertexPositions(src, dst, count, skin->jointMatrices.GetData(), skin->jointCount);
                    dstBuffer->Unlock();
                }
                srcBuffer->Unlock();
            }
        }
    }
    return Drawable::Submit(camera);
}
