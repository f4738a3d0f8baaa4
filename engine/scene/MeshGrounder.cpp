/*
 * Bends a private copy of an entity's mesh to the terrain below it. While grounded is false,
 * Update does one step a frame: first MakeCopy, which gives the mesh component its own instance,
 * then Ground, which reads the component's mesh and writes the moved vertices into that instance.
 * A vertex over terrain that is not loaded clears grounded again, so the next frame repeats the
 * whole pass.
 */
#include "engine/scene/MeshGrounder.h"

#include "engine/render/HwBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/SceneServices.h"

#include <cstring>

ZEK_POOLED_CLASS_POOL(MeshGrounder, 0, Zek::TPool<MeshGrounder>::kDefaultGrowth);

namespace
{
// Program-wide and never reset, so every copy has a name of its own.
int32_t sNextGrounderSerial = 0;
}  // namespace

bool RegisterMeshGrounderType(int reserve)
{
    return RegisterPooledComponentType<MeshGrounder>("MeshGrounder", reserve);
}

float Scene_GetHeightAt(const Zek::Vector3& point)
{
    return gSceneZoneManager->GetHeightRaw(point.x, point.z);
}

MeshGrounder* Entity::AddMeshGrounder()
{
    MeshGrounder* component = new MeshGrounder();
    if (!AddComponent(component))
    {
        delete component;
        return nullptr;
    }
    return component;
}

MeshGrounder::MeshGrounder() : serial(sNextGrounderSerial++)
{
    SetNeedsUpdate();
}

void MeshGrounder::Update(float)
{
    // A move of the entity clears this flag, which also gives a copy that was refused another try.
    if (grounded)
        return;
    if (copyMade)
        Ground();
    else
        MakeCopy();
}

void MeshGrounder::MakeCopy()
{
    MeshComponent* mc = entity ? entity->GetMeshComponent() : nullptr;
    if (!mc || !mc->GetMesh())
        return;
    Zek::CStrL name(mc->GetMesh()->GetName());
    name.Append("_grounder_");
    name.AppendInt(serial);
    Mesh* copy = mc->GetInstance(name.GetBuffer());
    if (!copy)
    {
        // The course's budget had no room for the copy (its line said so): the mesh stays as it is, and the next
        // frames do not ask again.
        grounded = true;
        return;
    }
    mc->ApplyMesh(copy, MeshComponent::SET_KEEP_SLOTS);
    copyMade = true;
}

void MeshGrounder::Ground()
{
    MeshComponent* mc = entity ? entity->GetMeshComponent() : nullptr;
    if (!mc)
        return;
    Mesh* src = mc->GetMesh();
    Mesh* dst = mc->instance;
    if (!src || !dst)
        return;
    HwBuffer* srcBuffer = src->GetVertexBuffer();
    HwBuffer* dstBuffer = dst->GetVertexBuffer();
    if (!srcBuffer || !dstBuffer)
        return;

    // Set before the loop, because a vertex without terrain clears it again.
    grounded = true;
    Zek::AABB box(Zek::kEmpty);
    const Zek::Matrix4& m = entity->GetLocalMatrix();
    const float posY = m.m[13];
    // The length of one matrix row is the entity's scale as long as the scale is uniform.
    const float s = Zek::Vector3(m.m[2], m.m[6], m.m[10]).Length();
    const float inverseScale = s > 0.0f ? 1.0f / s : 1.0f;

    const int stride = dst->GetVertexStride();
    const int srcStride = src->GetVertexStride();
    // The smaller count keeps the loop inside both buffers.
    const int n = dstBuffer->count < srcBuffer->count ? dstBuffer->count : srcBuffer->count;
    const uint8_t* from = srcBuffer->Lock(LOCK_READ, false, 0, 0);
    if (!from)
        return;
    uint8_t* to = dstBuffer->Lock(LOCK_WRITE, false, 0, 0);
    if (!to)
    {
        srcBuffer->Unlock();
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        Zek::Vector3 p;
        std::memcpy(&p, from + static_cast<size_t>(i) * srcStride, sizeof(p));
        const Zek::Vector3 w = m.TransformPoint(p);
        float h = gSceneZoneManager->GetHeight(w, nullptr, -1.0f);
        if (h == -1.0f)
        {
            // Height 0 stands in until a later pass finds the terrain.
            h = 0.0f;
            grounded = false;
        }
        // Chosen so that the world height is the terrain plus the mesh's own, unscaled height.
        // With h 12, posY 10, p.y 1 and scale 2, the local y is 1.5, and 10 + 2 x 1.5 = 13.
        p.y = (h - posY + p.y) * inverseScale;
        std::memcpy(to + static_cast<size_t>(i) * stride, &p, sizeof(p));
        box.AddPoint(p);
    }
    dstBuffer->Unlock();
    srcBuffer->Unlock();
    // Collision and bounds still describe the old shape and have to follow the moved vertices.
    dst->RebuildCollision();
    dst->bounds = box;
    mc->SetLocalBounds(box);
    mc->collision = &dst->collision;
}
