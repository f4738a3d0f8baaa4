// The scene's questions to its drawable tree: what a camera sees, what a segment hits first, how high the
// water stands and which triangles touch a sphere.
#include "engine/scene/SceneQueries.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/FixedStack.h"
#include "engine/core/Frustum.h"
#include "engine/core/Intersect.h"
#include "engine/core/MathUtil.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"

#include <cmath>

extern CConsoleVar obj_cull_pixel_threshold;
extern CConsoleVar query_test;

VisibleSet gVisibleSet;
VisibleSet gShadowVisibleSet;

namespace
{

constexpr int kMaxWaterCandidates = 64;
constexpr int kMaxTreeInstances = 8;
constexpr float kWaterProbeHeight = 9999.0f;

// The default surface of trees.
const SurfacePhysicsParams kTreeSurface(0.35f, 0.45f, 0.15f, 0.0015f, 1.0f);

// The segment test of Raycast; the record's first field is the distance the tree walk keeps.
struct RaycastContext
{
    float distance;
    RayHit* hit;
};

float RaycastLeaf(const Zek::Vector3& start, Zek::Vector3 end, void* payload, void* context)
{
    RaycastContext* ctx = static_cast<RaycastContext*>(context);
    Drawable* d = static_cast<Drawable*>(payload);
    if (!d->entity || !d->entity->IsCollidable() || d->proxy == ctx->hit->ignoreProxy)
        return -1.0f;
    Zek::Vector3 dir = end - start;
    const float length = dir.Normalize();
    Zek::Ray ray(start, dir, length);
    const float t = MeshCollision::RayCast(ray, d->collision, &d->entity->GetWorldMatrix(), nullptr);
    if (t < 0.0f || t > length)
        return -1.0f;
    if (ctx->distance < 0.0f || t < ctx->distance)
        ctx->hit->object = d;
    return t;
}

float DownwardHit(Drawable* d, const Zek::Vector3& from)
{
    Zek::Ray ray(from, Zek::Vector3(0.0f, -1.0f, 0.0f), kWaterProbeHeight * 2.0f);
    return MeshCollision::RayCast(ray, d->collision, &d->entity->GetWorldMatrix(), nullptr);
}

}  // namespace

VisibleSet::VisibleSet()
{
    drawables.Reserve(128, false);
    zones.Reserve(32, false);
    patches.Reserve(256, false);
}

void VisibleSet::Clear()
{
    drawables.Clear();
    zones.Clear();
    patches.Clear();
}

void CScene::Cull(CCamera* camera, VisibleSet& set, uint32_t mask)
{
    set.Clear();
    if (!camera)
        return;
    const Zek::Frustum& frustum = camera->GetFrustum();
    const bool exactBoxes = query_test.GetInt() == 0;

    // Tree walk: nodes outside are skipped, nodes inside give all their leaves, the rest are split.
    if (drawableTree.root >= 0)
    {
        Zek::TFixedStack<int32_t, 32> stack;
        stack.Push(drawableTree.root);
        while (!stack.IsEmpty())
        {
            const int32_t index = stack.Pop();
            const DynTree::Node& node = drawableTree.nodes[index];
            if (node.IsLeaf())
            {
                Drawable* d = static_cast<Drawable*>(node.payload);
                if (frustum.IntersectsAABB(exactBoxes ? d->GetWorldBounds() : node.box))
                    set.drawables.Add(d);
                continue;
            }
            const int side = node.box.ClassifyFrustum(frustum);
            if (side == 0)
                continue;
            if (side == 1)
            {
                stack.Push(node.child1);
                stack.Push(node.child2);
                continue;
            }
            Zek::TFixedStack<int32_t, 32> inside;
            inside.Push(index);
            while (!inside.IsEmpty())
            {
                const DynTree::Node& n = drawableTree.nodes[inside.Pop()];
                if (n.IsLeaf())
                {
                    set.drawables.Add(static_cast<Drawable*>(n.payload));
                    continue;
                }
                inside.Push(n.child1);
                inside.Push(n.child2);
            }
        }
    }

    // Flags and screen size. A removed drawable's slot takes the last one, which is examined next.
    const float threshold = static_cast<float>(obj_cull_pixel_threshold.GetInt());
    const float viewportHeight = gRenderer ? static_cast<float>(gRenderer->GetViewport().height) : 0.0f;
    const bool sizeCull = viewportHeight > 0.0f;
    const Zek::Vector3 eye = camera->GetPosition();
    const bool perspective = camera->IsPerspective() != 0;
    const float perspectiveFactor =
        perspective && sizeCull ? threshold * std::tan(camera->GetFov() * 0.5f * Zek::kPi / 180.0f) / viewportHeight
                                : 0.0f;
    const float pixelsPerUnit =
        !perspective && camera->GetOrthoSize().y != 0.0f ? viewportHeight / (2.0f * camera->GetOrthoSize().y) : 0.0f;
    for (int i = 0; i < set.drawables.Count();)
    {
        Drawable* d = set.drawables[i];
        bool keep = (d->drawFlags & mask) == mask;
        if (keep && sizeCull)
        {
            const Zek::AABB& box = d->GetWorldBounds();
            const float halfSize = (box.GetSize() * 0.5f).Length();
            if (perspective)
                keep = !((box.GetCenter() - eye).Length() * perspectiveFactor > halfSize * d->lodBias);
            else
                keep = !(threshold > box.GetSize().Length() * pixelsPerUnit);
        }
        if (keep)
            ++i;
        else
            set.drawables.RemoveAtSwap(i);
    }

    gSceneZoneManager->CullPatches(frustum, set);
    const int pass = gSceneEnvironment->GetRenderPass();
    gSceneFoliage->UpdateZoneVisibility(camera->GetPosition(), frustum, set, pass == 0 || pass == 1, true, pass == 2);
}

bool CScene::Raycast(const Zek::Vector3& start, const Zek::Vector3& end, int ignoreProxy, RayHit& hit)
{
    hit.ignoreProxy = ignoreProxy;
    hit.object = nullptr;
    hit.distance = gSceneFoliage->IntersectSegment(start, end, hit.treeBoxesOnly != 0);
    Zek::Vector3 segmentEnd = end;
    if (hit.distance >= 0.0f)
    {
        Zek::Vector3 dir = end - start;
        dir.Normalize();
        segmentEnd = start + dir * hit.distance;
    }
    RaycastContext context{-1.0f, &hit};
    Drawable* const treeObject = hit.object;
    const float d = drawableTree.RayCast(start, segmentEnd, RaycastLeaf, &context);
    if (d >= 0.0f && (hit.distance > d || hit.distance < 0.0f))
        hit.distance = d;
    else
        hit.object = treeObject;
    return hit.distance >= 0.0f;
}

int CScene::QueryWaterCandidates(const Zek::Vector2& groundXZ, Zek::TSmallArray<Drawable*, 64>& list)
{
    void* found[kMaxWaterCandidates];
    const int n = drawableTree.QueryPoint2D(groundXZ, found, kMaxWaterCandidates);
    for (int i = 0; i < n; ++i)
    {
        Drawable* d = static_cast<Drawable*>(found[i]);
        if (!d->collision || !d->entity)
            continue;
        if (DownwardHit(d, Zek::Vector3(groundXZ.x, kWaterProbeHeight, groundXZ.y)) >= 0.0f)
            list.Add(d);
    }
    return list.Count();
}

float CScene::GetWaterLevel(const Zek::Vector3& position)
{
    Zek::TSmallArray<Drawable*, 64> candidates;
    QueryWaterCandidates(Zek::Vector2(position.x, position.z), candidates);
    float best = 0.0f;
    const uint32_t waterMesh = ComponentTypeId("WaterMesh");
    for (Drawable* d : candidates)
    {
        if (!d->IsExactly(waterMesh))
            continue;
        const float top = d->GetWorldBounds().max.y + 1.0f;
        const float t = DownwardHit(d, Zek::Vector3(position.x, top, position.z));
        if (t >= 0.0f && top - t > best)
            best = top - t;
    }
    const float sea = gSceneEnvironment->GetSeaLevel();
    return best > sea ? best : sea;
}

int CScene::QueryBox(const Zek::AABB& box, int ignoreProxy, Zek::TSmallArray<Drawable*, 16>& list, bool collidableOnly)
{
    if (drawableTree.root < 0)
        return 0;
    Zek::TFixedStack<int32_t, 32> stack;
    stack.Push(drawableTree.root);
    while (!stack.IsEmpty())
    {
        const DynTree::Node& node = drawableTree.nodes[stack.Pop()];
        if (!node.box.Overlaps(box))
            continue;
        if (!node.IsLeaf())
        {
            stack.Push(node.child1);
            stack.Push(node.child2);
            continue;
        }
        Drawable* d = static_cast<Drawable*>(node.payload);
        if ((!collidableOnly || (d->entity && d->entity->IsCollidable())) && d->proxy != ignoreProxy)
            list.Add(d);
    }
    return list.Count();
}

int CScene::CollectTriangles(int ignoreProxy, const Zek::Vector3& centre, float radius, CollisionContactList& contacts,
                             int optionA, float optionB)
{
    const int before = contacts.Count();
    const Zek::AABB box(centre, radius);
    Zek::TSmallArray<Drawable*, 16> list;
    QueryBox(box, ignoreProxy, list, true);
    for (Drawable* d : list)
    {
        const int first = contacts.Count();
        const int k = MeshCollision::QuerySphere(centre, radius, d->collision, d->entity->GetWorldMatrix(), contacts,
                                                 optionA, optionB);
        for (int i = first; i < first + k; ++i)
        {
            CollisionContact& c = contacts[i];
            const Material* m = d->GetMaterial(c.part);
            c.surface = m ? m->surfacePhysics : SurfacePhysicsParams();
            c.object = d->entity;
        }
    }
    SceneTreeInstance trees[kMaxTreeInstances];
    const int treeCount = gSceneFoliage->QueryVolume(box, trees, kMaxTreeInstances);
    for (int t = 0; t < treeCount && t < kMaxTreeInstances; ++t)
    {
        const int first = contacts.Count();
        const int k =
            MeshCollision::QuerySphere(centre, radius, trees[t].collision, trees[t].world, contacts, optionA, optionB);
        for (int i = first; i < first + k; ++i)
            contacts[i].surface = kTreeSurface;
    }
    return contacts.Count() - before;
}
