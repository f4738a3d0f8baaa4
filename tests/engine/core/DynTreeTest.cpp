/*
 * Exercises a tree of boxes through its node array as well as its queries. CheckTree walks the
 * nodes from the root and verifies the structure after insertions, moves and removals, while the
 * callbacks give the segment and ray queries a distance for a payload. Payloads are small integers
 * carried in pointers; in the randomised test they index the table gBoxes points to, which must be
 * set before a cast, along with gDir for the segment query. That last test compares the tree's
 * answers with a plain loop over the leaf boxes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/DynTree.h"
#include "engine/core/Intersect.h"

using namespace Zek;

namespace
{

// The number is only carried in the pointer and read back by FromPayload; nothing here
// dereferences it, so a negative value such as -4 works too.
void* ToPayload(intptr_t i)
{
    return reinterpret_cast<void*>(i);
}
intptr_t FromPayload(void* p)
{
    return reinterpret_cast<intptr_t>(p);
}

// Puts results in ascending order, because the tree reports them in the order of its own walk
// while the expected lists are built by rising index.
std::vector<intptr_t> Sorted(void** payloads, int n)
{
    std::vector<intptr_t> r;
    for (int i = 0; i < n; ++i)
        r.push_back(FromPayload(payloads[i]));
    std::sort(r.begin(), r.end());
    return r;
}

// Checks links, heights, boxes and the node count; returns the number of leaves.
int CheckTree(const DynTree& tree)
{
    if (tree.root == -1)
    {
        EXPECT_EQ(tree.nodeCount, 0);
        return 0;
    }
    EXPECT_EQ(tree.nodes[tree.root].parent, -1);
    int visited = 0, leaves = 0;
    std::vector<int> stack{tree.root};
    while (!stack.empty())
    {
        const int i = stack.back();
        stack.pop_back();
        ++visited;
        const DynTree::Node& n = tree.nodes[i];
        if (n.IsLeaf())
        {
            EXPECT_EQ(n.height, 0);
            ++leaves;
            continue;
        }
        const DynTree::Node& c1 = tree.nodes[n.child1];
        const DynTree::Node& c2 = tree.nodes[n.child2];
        EXPECT_EQ(c1.parent, i);
        EXPECT_EQ(c2.parent, i);
        EXPECT_EQ(n.height, 1 + std::max(c1.height, c2.height));
        // The union is exact: a margin belongs to leaves, and a parent adds none of its own.
        EXPECT_EQ(n.box, c1.box.Union(c2.box));
        stack.push_back(n.child1);
        stack.push_back(n.child2);
    }
    // The nodes reached from the root must be all that the tree counts, so one lost in a removal
    // or a rotation shows up here.
    EXPECT_EQ(visited, tree.nodeCount);
    return leaves;
}

// Distance along the segment to the payload's box (the payload indexes a table of boxes).
struct SegmentHit
{
    // Written by RayCast, not by the callbacks: FixedDistance never touches it, yet a test reads 3
    // back. Negative means no hit.
    float distance;
    intptr_t which;
};
// Null outside the randomised test; HitBox and RayHitBox dereference it without a check, so it
// must be set before either is used.
const std::vector<AABB>* gBoxes = nullptr;
// The segment's direction, fixed for the whole query so that distances are comparable exactly.
Vector3 gDir;

// Returns the distance to the payload's box, or -1 to have it ignored. It notes only which payload
// is nearest, judged against the distance RayCast has kept so far; on a tie the earlier payload
// stays.
float HitBox(const Vector3& start, Vector3, void* payload, void* hit)
{
    const float t = IntersectRayAABB(start, gDir, (*gBoxes)[FromPayload(payload)]);
    if (t < 0.0f)
        return -1.0f;
    SegmentHit* h = static_cast<SegmentHit*>(hit);
    if (h->distance < 0.0f || t < h->distance)
        h->which = FromPayload(payload);
    return t;
}

// Reports a hit by shortening the ray, so later boxes are tested against the nearest distance so
// far. A first hit exactly at the ray's end counts, while an equal distance after a hit changes
// nothing.
void RayHitBox(Ray& ray, void* payload, const AABB&)
{
    const float t = IntersectRayAABB(ray.origin, ray.direction, (*gBoxes)[FromPayload(payload)]);
    if (t < 0.0f || t > ray.length)
        return;
    if (ray.hit && t >= ray.length)
        return;
    ray.length = t;
    ray.hit = 1;
}

// Ignores the geometry, so a test sets each proxy's distance through its payload; a negative
// payload gives a negative distance, which counts as no hit.
float FixedDistance(const Vector3&, Vector3, void* payload, void*)
{
    return static_cast<float>(FromPayload(payload)) * 0.5f;  // payload 10 -> 5, 6 -> 3
}

}  // namespace

TEST(DynTree, Capacities)
{
    DynTree zones(121);
    // Room for 121 leaves and their 120 parents: 2 * 121 - 1 = 241. For 20 leaves the same sum
    // gives 39, and the capacity is 64 instead.
    EXPECT_EQ(zones.capacity, 241);
    DynTree small(20);
    EXPECT_EQ(small.capacity, 64);
    EXPECT_EQ(small.GetHeight(), 0);
    EXPECT_EQ(small.GetNodeCount(), 0);
    EXPECT_EQ(TreeNodeCount(1), 1);
    EXPECT_EQ(TreeNodeCount(0), 0);
}

TEST(DynTree, GrowthKeepsIdentifiers)
{
    DynTree tree(20);
    std::vector<int> ids;
    // 32 proxies use 63 nodes; the 33rd needs nodes 64 and 65.
    for (int i = 0; i < 33; ++i)
    {
        const float x = static_cast<float>(i) * 3.0f;
        ids.push_back(tree.CreateProxy(AABB(Vector3(x, 0, 0), Vector3(x + 1, 1, 1)), ToPayload(i), false));
        if (i == 31)
        {
            EXPECT_EQ(tree.capacity, 64);
        }
    }
    EXPECT_EQ(tree.capacity, 128);
    EXPECT_EQ(tree.GetNodeCount(), 65);
    for (int i = 0; i < 33; ++i)
    {
        ASSERT_GE(ids[i], 0);
        EXPECT_EQ(tree.nodes[ids[i]].payload, ToPayload(i));
        const float x = static_cast<float>(i) * 3.0f;
        EXPECT_EQ(tree.nodes[ids[i]].box, AABB(Vector3(x, 0, 0), Vector3(x + 1, 1, 1)));
    }
    EXPECT_EQ(CheckTree(tree), 33);
}

TEST(DynTree, SingleProxyLifecycle)
{
    DynTree tree(4);
    // Not const, because DestroyProxy sets the caller's identifier to -1. The last argument asks
    // for the margin of 0.2 on every side that is checked below.
    int id = tree.CreateProxy(AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), ToPayload(1), true);
    EXPECT_EQ(tree.root, id);
    EXPECT_EQ(tree.GetHeight(), 0);
    EXPECT_EQ(tree.nodes[id].box, AABB(Vector3(-0.2f, -0.2f, -0.2f), Vector3(1.2f, 1.2f, 1.2f)));
    tree.DestroyProxy(id);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(tree.root, -1);
    EXPECT_EQ(tree.GetHeight(), 0);
    EXPECT_EQ(tree.GetNodeCount(), 0);

    void* out[4];
    EXPECT_EQ(tree.QueryBox(AABB(Vector3(-9, -9, -9), Vector3(9, 9, 9)), out, 4), 0);
    EXPECT_EQ(tree.QueryPoint2D(Vector2(0.5f, 0.5f), out, 4), 0);
    Vector3 end(5, 0, 0);
    // Starts at 7 so that the test can see RayCast reset it to -1 even on an empty tree.
    SegmentHit hit{7.0f, -1};
    EXPECT_EQ(tree.RayCast(Vector3(0, 0, 0), end, FixedDistance, &hit), -1.0f);
    EXPECT_EQ(hit.distance, -1.0f);
    Ray ray(Vector3(0, 0, 0), Vector3(1, 0, 0), 10.0f);
    EXPECT_EQ(tree.RayQuery(RayHitBox, ray), -1.0f);
}

TEST(DynTree, MoveProxy)
{
    DynTree tree(8);
    const AABB box(Vector3(0, 0, 0), Vector3(1, 1, 1));
    const int other = tree.CreateProxy(AABB(Vector3(5, 0, 0), Vector3(6, 1, 1)), ToPayload(2), false);
    const int id = tree.CreateProxy(box, ToPayload(1), true);
    const int rootBefore = tree.root;

    // Inside the fat box, faces included: nothing changes.
    EXPECT_FALSE(tree.MoveProxy(id, AABB(Vector3(-0.2f, -0.2f, -0.2f), Vector3(1.2f, 1.0f, 1.0f)), nullptr));
    EXPECT_EQ(tree.nodes[id].box, box.Fatten());
    EXPECT_EQ(tree.root, rootBefore);

    // Moved out: a fresh margin, extended ahead of the motion only.
    const AABB moved(Vector3(2, 0, 0), Vector3(3, 1, 1));
    const Vector3 displacement(1.0f, 0.0f, -0.5f);
    EXPECT_TRUE(tree.MoveProxy(id, moved, &displacement));
    const AABB& fat = tree.nodes[id].box;
    EXPECT_FLOAT_EQ(fat.min.x, 1.8f);
    // Box edge, margin, then 1.7 times the displacement: 3 + 0.2 + 1.7 = 4.9 here, and on z 0 -
    // 0.2 - 0.85 = -1.05 at the min side, as the motion there is negative.
    EXPECT_FLOAT_EQ(fat.max.x, 3.2f + 1.7f);
    EXPECT_FLOAT_EQ(fat.min.y, -0.2f);
    EXPECT_FLOAT_EQ(fat.max.y, 1.2f);  // zero displacement goes to max, adding nothing
    EXPECT_FLOAT_EQ(fat.min.z, -0.2f - 0.85f);
    EXPECT_FLOAT_EQ(fat.max.z, 1.2f);

    // Without a displacement, just the margin (also for a proxy that was created lean).
    EXPECT_TRUE(tree.MoveProxy(other, AABB(Vector3(10, 0, 0), Vector3(11, 1, 1)), nullptr));
    EXPECT_EQ(tree.nodes[other].box, AABB(Vector3(10, 0, 0), Vector3(11, 1, 1)).Fatten());
    EXPECT_EQ(CheckTree(tree), 2);
}

TEST(DynTree, QueryPoint2DIgnoresHeight)
{
    DynTree tree(4);
    tree.CreateProxy(AABB(Vector3(0, 10, 0), Vector3(2, 20, 3)), ToPayload(1), false);
    tree.CreateProxy(AABB(Vector3(5, 0, 5), Vector3(6, 1, 6)), ToPayload(2), false);
    void* out[4];
    // The point's second coordinate is z: (1, 1.5) lies within x 0 to 2 and z 0 to 3, though the
    // box spans heights 10 to 20.
    ASSERT_EQ(tree.QueryPoint2D(Vector2(1.0f, 1.5f), out, 4), 1);
    EXPECT_EQ(out[0], ToPayload(1));
    ASSERT_EQ(tree.QueryPoint2D(Vector2(2.0f, 3.0f), out, 4), 1);  // bounds inclusive
    EXPECT_EQ(tree.QueryPoint2D(Vector2(2.01f, 3.0f), out, 4), 0);
}

TEST(DynTree, RayCastKeepsNearestWhateverTheOrder)
{
    for (int order = 0; order < 2; ++order)
    {
        DynTree tree(4);
        // Both proxies share this box, so the segment reaches both and the callback alone decides
        // which is nearer, at 5 or at 3.
        const AABB near(Vector3(0, -1, -1), Vector3(8, 1, 1));
        const intptr_t first = order == 0 ? 10 : 6;
        const intptr_t second = order == 0 ? 6 : 10;
        tree.CreateProxy(near, ToPayload(first), false);
        tree.CreateProxy(near, ToPayload(second), false);
        Vector3 end(8, 0, 0);
        // If RayCast did not clear this 0 first, it would pass for a hit nearer than 3 or 5.
        SegmentHit hit{0.0f, -1};
        EXPECT_EQ(tree.RayCast(Vector3(0, 0, 0), end, FixedDistance, &hit), 3.0f);
        EXPECT_EQ(hit.distance, 3.0f);
        EXPECT_EQ(end, Vector3(3, 0, 0));  // clipped to the hit
    }

    DynTree tree(4);
    const AABB box(Vector3(0, -1, -1), Vector3(8, 1, 1));
    tree.CreateProxy(box, ToPayload(16), false);  // exactly at the segment's length 8: accepted
    tree.CreateProxy(box, ToPayload(-4), false);  // negative: ignored
    Vector3 end(8, 0, 0);
    SegmentHit hit{0.0f, -1};
    EXPECT_EQ(tree.RayCast(Vector3(0, 0, 0), end, FixedDistance, &hit), 8.0f);
}

TEST(DynTree, RandomisedQueriesMatchBruteForce)
{
    // The fixed seed repeats the same run on one toolchain; the distributions may give other
    // values with another standard library, so results are compared with a brute-force loop, not
    // with stored numbers.
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.1f, 5.0f);
    auto randomBox = [&]()
    {
        const Vector3 p(pos(rng), pos(rng), pos(rng));
        return AABB(p, p + Vector3(size(rng), size(rng), size(rng)));
    };

    // 600 leaves need 1199 nodes, more than the 2 * 512 - 1 = 1023 that 512 leaves take, so the
    // tree must also grow while it fills.
    DynTree tree(512);
    const int count = 600;
    std::vector<AABB> boxes(count);
    std::vector<int> ids(count, -1);
    for (int i = 0; i < count; ++i)
    {
        boxes[i] = randomBox();
        // Even payloads get the margin and odd ones keep their exact box, so both kinds are mixed
        // in one tree.
        ids[i] = tree.CreateProxy(boxes[i], ToPayload(i), (i % 2) == 0);
    }
    // Move and destroy some, so the tree sees removals, re-insertions and rotations.
    for (int step = 0; step < 800; ++step)
    {
        const int i = static_cast<int>(rng() % count);
        if (ids[i] < 0)
            continue;
        if (step % 7 == 0)
        {
            // Sets ids[i] to -1, which the check above and the loops below rely on to skip a
            // destroyed proxy.
            tree.DestroyProxy(ids[i]);
            continue;
        }
        boxes[i] = randomBox();
        const Vector3 d(pos(rng) * 0.02f, pos(rng) * 0.02f, pos(rng) * 0.02f);
        tree.MoveProxy(ids[i], boxes[i], (step % 3) ? &d : nullptr);
    }
    int live = 0;
    for (int id : ids)
        live += id >= 0;
    EXPECT_EQ(CheckTree(tree), live);
    // At most 115 of the 600 are destroyed, so at least 485 leaves remain and the height cannot be
    // under 9; a limit of 20 leaves slack but catches a tree that degenerates towards a list.
    EXPECT_LE(tree.GetHeight(), 20);

    // The leaf boxes are what the queries see.
    std::vector<AABB> leafBoxes(count, AABB(kEmpty));
    // Copied from the nodes after the moves, since margins and displacements make these boxes
    // larger than the ones in boxes.
    for (int i = 0; i < count; ++i)
        if (ids[i] >= 0)
            leafBoxes[i] = tree.nodes[ids[i]].box;
    gBoxes = &leafBoxes;

    // Has room for every proxy, so no query is cut short by its output limit.
    std::vector<void*> out(count);
    int found = 0, rayHits = 0;
    for (int q = 0; q < 300; ++q)
    {
        const Vector3 corner(pos(rng), pos(rng), pos(rng));
        const AABB query(corner, corner + Vector3(size(rng), size(rng), size(rng)) * 4.0f);
        const int n = tree.QueryBox(query, out.data(), count);
        std::vector<intptr_t> expected;
        for (int i = 0; i < count; ++i)
            if (ids[i] >= 0 && leafBoxes[i].Overlaps(query))
                expected.push_back(i);
        EXPECT_EQ(Sorted(out.data(), n), expected);
        found += n;

        const Vector2 ground(pos(rng), pos(rng));
        const int m = tree.QueryPoint2D(ground, out.data(), count);
        expected.clear();
        for (int i = 0; i < count; ++i)
        {
            const AABB& b = leafBoxes[i];
            if (ids[i] >= 0 && b.min.x <= ground.x && ground.x <= b.max.x && b.min.z <= ground.y && ground.y <= b.max.z)
                expected.push_back(i);
        }
        EXPECT_EQ(Sorted(out.data(), m), expected);

        const Vector3 start(pos(rng), pos(rng), pos(rng));
        const Vector3 target(pos(rng), pos(rng), pos(rng));
        Vector3 dir = target - start;
        const float length = dir.Normalize();
        float brute = -1.0f;
        for (int i = 0; i < count; ++i)
        {
            if (ids[i] < 0)
                continue;
            const float t = IntersectRayAABB(start, dir, leafBoxes[i]);
            // Keeps the same limits as RayHitBox: both ends of the segment count, and -1 stands
            // for no hit.
            if (t >= 0.0f && t <= length && (brute < 0.0f || t < brute))
                brute = t;
        }
        Vector3 end = target;
        gDir = dir;
        SegmentHit hit{0.0f, -1};
        const float segmentResult = tree.RayCast(start, end, HitBox, &hit);
        Ray ray(start, dir, length);
        const float rayResult = tree.RayQuery(RayHitBox, ray);
        // Exact equality of floats is fair here, because the loop and both callbacks pass
        // IntersectRayAABB the same start, direction and boxes.
        EXPECT_EQ(segmentResult, brute) << q;
        EXPECT_EQ(rayResult, brute) << q;
        rayHits += brute >= 0.0f;
    }
    // Guards against agreement on nothing: with hardly any overlaps or hits the comparisons above
    // would prove little.
    EXPECT_GT(found, 100);
    EXPECT_GT(rayHits, 30);
    // leafBoxes ends with this test, so the global must not keep pointing at it.
    gBoxes = nullptr;
}
