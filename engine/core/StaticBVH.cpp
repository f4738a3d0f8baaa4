#include "engine/core/StaticBVH.h"

#include <algorithm>

#include "engine/core/FixedStack.h"
#include "engine/core/Intersect.h"
#include "engine/core/Log.h"

namespace Zek
{

// The mesh and foliage code size their node storage by this record.
static_assert(sizeof(CStaticBVH::Node) == 40, "a hierarchy node is 40 bytes");

namespace
{

// The node count 2n - 1 must fit a signed 32-bit index.
constexpr int kMaxItems = 1 << 30;

// Work items carry full 32-bit indices, so any hierarchy that fits the node array can be built.
// A median split halves the count on every level, so at most 31 of them wait at once.
struct BuildWork
{
    int32_t node;
    int32_t first;
    int32_t count;
};

struct RayWork
{
    int32_t node;
    float t;
};

}  // namespace

int CStaticBVH::Build(Item* items, int n)
{
    mNodes.Clear();
    if (n <= 0)
        return 0;
    if (n > kMaxItems)
    {
        gLog.Error("Bounding-volume hierarchy of %d items refused: at most %d items fit", n, kMaxItems);
        return 0;
    }
    mNodes.SetCount(TreeNodeCount(n));

    int32_t next = 1;
    TFixedStack<BuildWork, 32> stack;
    stack.Push({0, 0, n});
    while (!stack.IsEmpty())
    {
        const BuildWork w = stack.Pop();
        AABB box = items[w.first].box;
        for (int32_t i = w.first + 1; i < w.first + w.count; ++i)
            box.Merge(items[i].box);

        Node& node = mNodes[w.node];
        node.box = box;
        if (w.count == 1)
        {
            node.payload = items[w.first].payload;
            node.child = -1;
            continue;
        }
        node.payload = nullptr;
        node.child = next;
        const int32_t half = w.count / 2;
        Item* first = items + w.first;
        std::nth_element(first, first + half, first + w.count, CentreLess{box.LongestAxis()});
        // The lower half is popped first; the upper half is the larger one when the count is odd.
        stack.Push({next + 1, w.first + half, w.count - half});
        stack.Push({next, w.first, half});
        next += 2;
    }
    return next;
}

int CStaticBVH::QueryBox(const AABB& box, void** out, int maxCount) const
{
    if (mNodes.IsEmpty())
        return 0;
    int found = 0;
    TFixedStack<int32_t, 32> stack;
    stack.Push(0);
    while (!stack.IsEmpty() && found < maxCount)
    {
        const Node& node = mNodes[stack.Pop()];
        if (!box.Overlaps(node.box))
            continue;
        if (node.child < 0)
        {
            out[found++] = node.payload;
        }
        else
        {
            stack.Push(node.child + 1);
            stack.Push(node.child);
        }
    }
    return found;
}

float CStaticBVH::RayCast(RayCallback callback, Ray& ray) const
{
    if (mNodes.IsEmpty())
        return -1.0f;
    TFixedStack<RayWork, 32> stack;
    stack.Push({0, IntersectRayAABB(ray.origin, ray.direction, mNodes[0].box)});
    while (!stack.IsEmpty())
    {
        const RayWork w = stack.Pop();
        // The callbacks may have shortened the ray since this entry was pushed.
        if (w.t < 0.0f || w.t > ray.length)
            continue;
        const Node& node = mNodes[w.node];
        if (node.child < 0)
        {
            callback(ray, node.payload);
            continue;
        }
        const float t1 = IntersectRayAABB(ray.origin, ray.direction, mNodes[node.child].box);
        const float t2 = IntersectRayAABB(ray.origin, ray.direction, mNodes[node.child + 1].box);
        // The farther child goes first so that the nearer one is searched next.
        if (t2 > t1)
        {
            stack.Push({node.child + 1, t2});
            stack.Push({node.child, t1});
        }
        else
        {
            stack.Push({node.child, t1});
            stack.Push({node.child + 1, t2});
        }
    }
    return ray.hit ? ray.length : -1.0f;
}

}  // namespace Zek
