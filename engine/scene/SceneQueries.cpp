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
// How many drawables ahead the cull's size pass asks for memory.
constexpr int kReadAhead = 8;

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

constexpr uint32_t kAllPlanes = 0x3F;
constexpr uint32_t kOutside = ~0u;

// The frustum's planes, each with the box corners that lie farthest along and against its normal, chosen
// once per cull rather than at every box. Straddled gives the planes of the mask that a box crosses, or
// kOutside when it lies wholly behind one of them: the same corner distances as Zek::AABB::ClassifyFrustum
// and Zek::Frustum::IntersectsAABB, so a box gets the same answer from any of them.
class CullPlanes
{
public:
    explicit CullPlanes(const Zek::Frustum& frustum)
    {
        for (int i = 0; i < 6; ++i)
        {
            planes[i] = frustum.planes[i];
            const Zek::Vector3& n = planes[i].normal;
            // Corner coordinates are read from {min.x, min.y, min.z, max.x, max.y, max.z}.
            const uint8_t alongX = n.x >= 0.0f ? 3 : 0;
            const uint8_t alongY = n.y >= 0.0f ? 4 : 1;
            const uint8_t alongZ = n.z >= 0.0f ? 5 : 2;
            corners[i][0] = alongX;
            corners[i][1] = alongY;
            corners[i][2] = alongZ;
            corners[i][3] = static_cast<uint8_t>(3 - alongX);
            corners[i][4] = static_cast<uint8_t>(5 - alongY);
            corners[i][5] = static_cast<uint8_t>(7 - alongZ);
        }
    }

    // Deep in the walk few planes are left, so only those are visited.
    uint32_t Straddled(const Zek::AABB& box, uint32_t mask) const
    {
        const float b[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
        uint32_t straddled = 0;
        while (mask != 0)
        {
            const int i = __builtin_ctz(mask);
            mask &= mask - 1;
            const uint8_t* c = corners[i];
            if (planes[i].Distance(Zek::Vector3(b[c[0]], b[c[1]], b[c[2]])) < 0.0f)
                return kOutside;
            if (planes[i].Distance(Zek::Vector3(b[c[3]], b[c[4]], b[c[5]])) < 0.0f)
                straddled |= 1u << i;
        }
        return straddled;
    }

    // A leaf only needs to know whether it is out.
    bool Outside(const Zek::AABB& box, uint32_t mask) const
    {
        const float b[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
        while (mask != 0)
        {
            const int i = __builtin_ctz(mask);
            mask &= mask - 1;
            const uint8_t* c = corners[i];
            if (planes[i].Distance(Zek::Vector3(b[c[0]], b[c[1]], b[c[2]])) < 0.0f)
                return true;
        }
        return false;
    }

private:
    Zek::Plane planes[6];
    uint8_t corners[6][6];
};

// The walk's note on a leaf when its own box must still be tested against the planes in the low six bits
// (0: only flags and size are left).
constexpr uint8_t kPlaneTest = 0x80;

// Storage for n entries, grown with room to spare so that a tree growing a node at a time does not
// reallocate every frame; the contents are not kept.
template <class T>
T* RoomFor(Zek::TPodArray<T>& array, int n)
{
    if (array.GetCapacity() < n)
        array.Reserve(n + n / 2, true);
    return array.SetCount(n, true);
}

// Asks for the cache lines that the tests after the walk read: lodBias and drawFlags, then the world box.
inline void PrefetchCullFields(const Drawable* d)
{
    __builtin_prefetch(&d->lodBias);
    __builtin_prefetch(&d->worldBounds.min);
    __builtin_prefetch(&d->worldBounds.max.z);
}

// Where the squared size test trusts itself: sides well above the smallest normal floats, and outside a
// relative band around a tie much wider than the rounding of either form.
constexpr float kSquaredMin = 1e-30f;
constexpr float kTieMargin = 1e-4f;

// The cull's test of one drawable after the frustum: all flags of the mask set and, when the renderer has a
// viewport, not smaller on screen than obj_cull_pixel_threshold pixels.
class SizeCull
{
public:
    SizeCull(CCamera& camera, int thresholdPixels, uint32_t mask)
        : mask(mask), threshold(static_cast<float>(thresholdPixels)), eye(camera.GetPosition())
    {
        const float viewportHeight = gRenderer ? static_cast<float>(gRenderer->GetViewport().height) : 0.0f;
        sizeCull = viewportHeight > 0.0f;
        perspective = camera.IsPerspective() != 0;
        if (perspective && sizeCull)
            perspectiveFactor = threshold * std::tan(camera.GetFov() * 0.5f * Zek::kPi / 180.0f) / viewportHeight;
        // The squared test needs a factor that squares without losing precision (or is 0).
        if (perspectiveFactor == 0.0f ||
            (perspectiveFactor > 0.0f && perspectiveFactor * perspectiveFactor > kSquaredMin))
            squaredFactor = perspectiveFactor * perspectiveFactor;
        if (!perspective && camera.GetOrthoSize().y != 0.0f)
            pixelsPerUnit = viewportHeight / (2.0f * camera.GetOrthoSize().y);
    }

    bool Keeps(Drawable* d) const
    {
        if ((d->drawFlags & mask) != mask)
            return false;
        if (!sizeCull)
            return true;
        const Zek::AABB& box = d->GetWorldBounds();
        if (!perspective)
            return !(threshold > box.GetSize().Length() * pixelsPerUnit);
        const Zek::Vector3 toCentre = box.GetCenter() - eye;
        const Zek::Vector3 halfSize = box.GetSize() * 0.5f;
        // Compared squared the two sides need no roots. A near tie, a negative bias or a side too small
        // to square precisely takes the rooted form, whose answer is the rule's; a side that overflows
        // when squared still compares the right way round.
        const float lodBias = d->lodBias;
        if (squaredFactor >= 0.0f && lodBias >= 0.0f)
        {
            const float far = toCentre.Dot(toCentre) * squaredFactor;
            const float near = halfSize.Dot(halfSize) * (lodBias * lodBias);
            if (near > kSquaredMin)
            {
                if (far > near * (1.0f + kTieMargin))
                    return false;
                if (far < near * (1.0f - kTieMargin))
                    return true;
            }
        }
        return !(toCentre.Length() * perspectiveFactor > halfSize.Length() * lodBias);
    }

private:
    uint32_t mask;
    float threshold;
    Zek::Vector3 eye;
    bool sizeCull = false;
    bool perspective = false;
    float perspectiveFactor = 0.0f;
    float squaredFactor = -1.0f;  // negative: only the rooted form
    float pixelsPerUnit = 0.0f;
};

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
    const CullPlanes planesOf(frustum);
    const SizeCull size(*camera, obj_cull_pixel_threshold.GetInt(), mask);

    // Tree walk: nodes outside are skipped, nodes inside give all their leaves, the rest are split. A node
    // carries the planes its parent straddles: a box wholly in front of a plane keeps every box it holds in
    // front of it, so the children test only the others, and a node left straddling none is inside. The
    // walk is breadth first: a node is asked for from memory when it joins the queue and read when its
    // turn comes, with the rest of its level in between, so the reads overlap instead of waiting one after
    // another. Leaves only note what is left to test; the pass after the walk tests them, reading ahead.
    // There is room for every node up front, so the walk stores without checks.
    int count = 0;
    if (drawableTree.root >= 0)
    {
        const int capacity = drawableTree.nodeCount;
        set.drawables.Reserve(capacity, true);
        set.drawables.SetCount(capacity);
        Drawable** list = set.drawables.GetData();
        uint8_t* note = RoomFor(set.notes, capacity);
        CullWalkEntry* queue = RoomFor(set.walk, capacity);
        const DynTree::Node* nodes = drawableTree.nodes;
        int head = 0;
        int tail = 0;
        queue[tail++] = CullWalkEntry{drawableTree.root, kAllPlanes};
        while (head < tail)
        {
            const CullWalkEntry at = queue[head++];
            const DynTree::Node& node = nodes[at.node];
            if (node.IsLeaf())
            {
                if (at.planes != 0 && !exactBoxes && planesOf.Outside(node.box, at.planes))
                    continue;
                list[count] = static_cast<Drawable*>(node.payload);
                note[count++] = exactBoxes && at.planes != 0 ? static_cast<uint8_t>(kPlaneTest | at.planes) : 0;
                continue;
            }
            const uint32_t planes = at.planes == 0 ? 0 : planesOf.Straddled(node.box, at.planes);
            if (planes == kOutside)
                continue;
            __builtin_prefetch(&nodes[node.child1]);
            __builtin_prefetch(&nodes[node.child2]);
            queue[tail++] = CullWalkEntry{node.child1, planes};
            queue[tail++] = CullWalkEntry{node.child2, planes};
        }
        set.drawables.SetCount(count);
    }

    // The leaves' own boxes where the walk left planes to test, then flags and screen size; what fails
    // leaves the list, the rest keep their order.
    Drawable** list = set.drawables.GetData();
    const uint8_t* notes = set.notes.GetData();
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        if (i + kReadAhead < count)
            PrefetchCullFields(list[i + kReadAhead]);
        Drawable* d = list[i];
        const uint8_t note = notes[i];
        if ((note & kPlaneTest) && planesOf.Outside(d->GetWorldBounds(), note & kAllPlanes))
            continue;
        if (size.Keeps(d))
            list[kept++] = d;
    }
    set.drawables.SetCount(kept);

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
