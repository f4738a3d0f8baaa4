#pragma once
// Bounding-box hierarchy built once over a fixed set of boxes by median splits and only read
// afterwards. Each leaf holds one item; node 0 is the root and an inner node's children are
// child and child + 1.
//
// It may be built on a worker thread, but building and querying the same hierarchy at the same time
// is not allowed. Queries neither recurse nor allocate.

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/Ray.h"

namespace Zek
{

class CStaticBVH
{
public:
    struct Node
    {
        AABB box;       // bounds of everything below the node
        void* payload;  // the item's payload, in leaves only
        int32_t child;  // -1 in a leaf, else the first child
    };

    // Input of the build; the caller owns the array, which the build reorders.
    struct Item
    {
        AABB box;
        void* payload;
    };

    // Orders items by their box centre on one axis (min + max, ascending).
    struct CentreLess
    {
        int axis;
        bool operator()(const Item& a, const Item& b) const
        {
            return a.box.min[axis] + a.box.max[axis] < b.box.min[axis] + b.box.max[axis];
        }
    };

    // Tests the payload against the ray; on a nearer hit it lowers ray.length and sets ray.hit.
    using RayCallback = void (*)(Ray& ray, void* payload);

    // Builds over n items; returns the number of nodes (2n - 1), 0 and an empty tree when n <= 0 or
    // when n is too large for the node count to fit (logged).
    int Build(Item* items, int n);

    // Writes at most maxCount payloads of the leaves whose boxes overlap the box; returns how many.
    int QueryBox(const AABB& box, void** out, int maxCount) const;

    // Visits the leaves the ray reaches within its length, nearer child first. Returns ray.length
    // when the callbacks set ray.hit, else -1.
    float RayCast(RayCallback callback, Ray& ray) const;

    int GetNodeCount() const { return mNodes.Count(); }
    const Node& GetNode(int i) const { return mNodes[i]; }
    const TArray<Node>& GetNodes() const { return mNodes; }

private:
    TArray<Node> mNodes;
};

}  // namespace Zek
