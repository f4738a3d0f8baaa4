/*
 * Builds bounding-box trees and compares what they return with small hand-made layouts or with a
 * plain loop over every item. Each item carries its index as the payload, so an answer from the
 * tree can be traced back to its triangle and sorted for comparison. Ray casts go through a
 * callback that tests one triangle and records the nearest hit in the ray and its context; the
 * brute-force pass calls the same function, so a difference points at the traversal. The last test
 * checks a large tree's structure as well as its contents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/core/Intersect.h"
#include "engine/core/StaticBVH.h"

using namespace Zek;

namespace
{

struct Triangle
{
    Vector3 a, b, c;
};

struct RayContext
{
    // Borrowed: the vector must outlive the ray that points to this context.
    const std::vector<Triangle>* triangles;
    // Index of the nearest triangle so far, -1 while nothing is hit.
    intptr_t best = -1;
};

// The pointer just carries a number and must not be dereferenced. Index 0 becomes a null pointer
// on common platforms, so a null payload is a valid item here.
void* ToPayload(intptr_t i)
{
    return reinterpret_cast<void*>(i);
}
intptr_t FromPayload(void* p)
{
    return reinterpret_cast<intptr_t>(p);
}

// Keeps the nearest two-sided hit within the ray's length.
void HitTriangle(Ray& ray, void* payload)
{
    RayContext* ctx = static_cast<RayContext*>(ray.userData);
    const Triangle& tri = (*ctx->triangles)[FromPayload(payload)];
    float t, u, v;
    if (!IntersectRayTriangle(ray.origin, ray.direction, tri.a, tri.b, tri.c, t, u, v, false, 1e-9f))
        return;
    // The first hit may lie exactly at the length limit. After that a hit must be strictly nearer,
    // so of two at equal distance the one visited first stays.
    if (t < 0.0f || t > ray.length || (ray.hit && t >= ray.length))
        return;
    // Shortening the ray makes the later calls refuse whatever lies farther away, which leaves the
    // nearest hit whatever the visiting order.
    ray.length = t;
    ray.hit = 1;
    ctx->best = FromPayload(payload);
}

AABB BoxOf(const Triangle& t)
{
    // Starting from a corner rather than from the origin keeps the box tight.
    AABB box(t.a, t.a);
    box.AddPoint(t.b);
    box.AddPoint(t.c);
    return box;
}

std::vector<Triangle> RandomTriangles(std::mt19937& rng, int n, float world, float size)
{
    std::uniform_real_distribution<float> pos(-world, world);
    std::uniform_real_distribution<float> off(-size, size);
    std::vector<Triangle> tris(n);
    for (Triangle& t : tris)
    {
        // C++ leaves the order of these argument calls open, so one seed can give other triangles
        // under another compiler; the tests must not rely on exact positions.
        const Vector3 centre(pos(rng), pos(rng), pos(rng));
        t.a = centre + Vector3(off(rng), off(rng), off(rng));
        t.b = centre + Vector3(off(rng), off(rng), off(rng));
        t.c = centre + Vector3(off(rng), off(rng), off(rng));
    }
    return tris;
}

std::vector<CStaticBVH::Item> ItemsOf(const std::vector<Triangle>& tris)
{
    std::vector<CStaticBVH::Item> items(tris.size());
    for (size_t i = 0; i < tris.size(); ++i)
        items[i] = {BoxOf(tris[i]), ToPayload(static_cast<intptr_t>(i))};
    return items;
}

// The tree's output order depends on its layout, so results are sorted before they are compared
// with a list made in index order.
std::vector<intptr_t> Sorted(void** payloads, int n)
{
    std::vector<intptr_t> r;
    for (int i = 0; i < n; ++i)
        r.push_back(FromPayload(payloads[i]));
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace

TEST(StaticBVH, EmptyTree)
{
    CStaticBVH bvh;
    EXPECT_EQ(bvh.Build(nullptr, 0), 0);
    EXPECT_EQ(bvh.GetNodeCount(), 0);
    void* out[4];
    EXPECT_EQ(bvh.QueryBox(AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1)), out, 4), 0);
    Ray ray(Vector3(0, 0, 0), Vector3(1, 0, 0), 10.0f);
    // A cast that hits nothing returns -1, which cannot be mistaken for a distance.
    EXPECT_EQ(bvh.RayCast(HitTriangle, ray), -1.0f);
}

TEST(StaticBVH, SmallBuilds)
{
    CStaticBVH bvh;
    CStaticBVH::Item one[1] = {{AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), ToPayload(7)}};
    EXPECT_EQ(bvh.Build(one, 1), 1);
    // A negative child marks a leaf, whose payload is the item's.
    EXPECT_EQ(bvh.GetNode(0).child, -1);
    EXPECT_EQ(bvh.GetNode(0).payload, ToPayload(7));

    // Spread along x; given out of order.
    CStaticBVH::Item three[3] = {
        {AABB(Vector3(4, 0, 0), Vector3(5, 1, 1)), ToPayload(2)},
        {AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)), ToPayload(0)},
        {AABB(Vector3(2, 0, 0), Vector3(3, 1, 1)), ToPayload(1)},
    };
    // Three leaves need two inner nodes, 2 * 3 - 1 = 5. The centres along x are 0.5, 2.5 and 4.5,
    // and the split puts one item on the left and two on the right.
    EXPECT_EQ(bvh.Build(three, 3), 5);
    ASSERT_EQ(bvh.GetNodeCount(), 5);
    // Siblings are adjacent: child names the first and child + 1 the second, here nodes 1 and 2.
    EXPECT_EQ(bvh.GetNode(0).child, 1);
    EXPECT_EQ(bvh.GetNode(0).box, AABB(Vector3(0, 0, 0), Vector3(5, 1, 1)));
    EXPECT_EQ(bvh.GetNode(1).child, -1);  // a leaf holding the lowest item by centre
    EXPECT_EQ(bvh.GetNode(1).payload, ToPayload(0));
    EXPECT_EQ(bvh.GetNode(2).child, 3);  // an inner node over the other two
    EXPECT_EQ(bvh.GetNode(2).box, AABB(Vector3(2, 0, 0), Vector3(5, 1, 1)));
}

TEST(StaticBVH, QueriesMatchBruteForce)
{
    std::mt19937 rng(1234);
    const std::vector<Triangle> tris = RandomTriangles(rng, 3000, 20.0f, 1.0f);
    std::vector<CStaticBVH::Item> items = ItemsOf(tris);
    CStaticBVH bvh;
    ASSERT_EQ(bvh.Build(items.data(), static_cast<int>(items.size())), 2 * 3000 - 1);

    // Corners of the triangles reach 21 at most on an axis, so queries out to 25 also cover empty
    // space.
    std::uniform_real_distribution<float> pos(-25.0f, 25.0f);
    std::uniform_real_distribution<float> ext(0.0f, 4.0f);
    // One slot per triangle, so no query below can be cut short by the output limit.
    std::vector<void*> out(tris.size());
    int rayHits = 0, boxHits = 0, sphereHits = 0;
    for (int q = 0; q < 400; ++q)
    {
        // Ray: from a random point toward another, with a random length limit.
        const Vector3 from(pos(rng), pos(rng), pos(rng));
        Vector3 dir = Vector3(pos(rng), pos(rng), pos(rng)) - from;
        // With a unit direction the hit parameter is a distance, comparable with the length limit
        // of 0 to 60.
        dir.Normalize();
        const float length = ext(rng) * 15.0f;

        RayContext treeCtx{&tris};
        Ray treeRay(from, dir, length, &treeCtx);
        const float treeResult = bvh.RayCast(HitTriangle, treeRay);

        // The callback changes the ray and its context, so the second pass needs fresh ones with
        // the same start.
        RayContext bruteCtx{&tris};
        Ray bruteRay(from, dir, length, &bruteCtx);
        for (size_t i = 0; i < tris.size(); ++i)
            HitTriangle(bruteRay, ToPayload(static_cast<intptr_t>(i)));
        EXPECT_EQ(treeRay.hit, bruteRay.hit) << q;
        EXPECT_EQ(treeCtx.best, bruteCtx.best) << q;
        EXPECT_EQ(treeResult, bruteRay.hit ? bruteRay.length : -1.0f) << q;
        rayHits += bruteRay.hit;

        // Box.
        const Vector3 corner(pos(rng), pos(rng), pos(rng));
        const AABB query(corner, corner + Vector3(ext(rng), ext(rng), ext(rng)) * 2.5f);
        const int n = bvh.QueryBox(query, out.data(), static_cast<int>(out.size()));
        std::vector<intptr_t> expected;
        for (size_t i = 0; i < tris.size(); ++i)
            if (BoxOf(tris[i]).Overlaps(query))
                expected.push_back(static_cast<intptr_t>(i));
        // Exact equality is fair: both sides apply a box overlap to the same triangle boxes.
        EXPECT_EQ(Sorted(out.data(), n), expected) << q;
        boxHits += n;

        // Sphere: the box query gathers candidates, the exact test filters them.
        const Vector3 centre(pos(rng), pos(rng), pos(rng));
        const float radius = ext(rng) * 0.5f;
        // The box encloses the sphere, so a triangle that touches the sphere has a box overlapping
        // it and cannot be missed among the candidates.
        const int candidates = bvh.QueryBox(AABB(centre, radius), out.data(), static_cast<int>(out.size()));
        std::vector<intptr_t> touched;
        for (int i = 0; i < candidates; ++i)
        {
            const Triangle& t = tris[FromPayload(out[i])];
            CollisionContact contact;
            if (IntersectSphereTriangle(centre, radius, t.a, t.b, t.c, 0, 0.0f, contact))
                touched.push_back(FromPayload(out[i]));
        }
        std::sort(touched.begin(), touched.end());
        std::vector<intptr_t> bruteTouched;
        for (size_t i = 0; i < tris.size(); ++i)
        {
            CollisionContact contact;
            if (IntersectSphereTriangle(centre, radius, tris[i].a, tris[i].b, tris[i].c, 0, 0.0f, contact))
                bruteTouched.push_back(static_cast<intptr_t>(i));
        }
        EXPECT_EQ(touched, bruteTouched) << q;
        sphereHits += static_cast<int>(touched.size());
    }
    // The random queries must actually find things for the comparison to mean anything.
    EXPECT_GT(rayHits, 40);
    EXPECT_GT(boxHits, 400);
    EXPECT_GT(sphereHits, 20);
}

TEST(StaticBVH, QueryStopsAtMaximum)
{
    std::mt19937 rng(5);
    const std::vector<Triangle> tris = RandomTriangles(rng, 100, 1.0f, 0.5f);
    std::vector<CStaticBVH::Item> items = ItemsOf(tris);
    CStaticBVH bvh;
    bvh.Build(items.data(), 100);
    void* out[10];
    // The query covers all 100 boxes, which lie within 1.5 of the origin. The return value is the
    // number written, not the number that matched, and the array has no room for an eleventh.
    EXPECT_EQ(bvh.QueryBox(AABB(Vector3(-5, -5, -5), Vector3(5, 5, 5)), out, 10), 10);
}

TEST(StaticBVH, BuildsBeyondSixteenBitIndices)
{
    // More items than 16-bit work items could index: the tree must still hold every item once.
    const int n = 70000;
    std::vector<CStaticBVH::Item> items(n);
    for (int i = 0; i < n; ++i)
    {
        // The x and y pair differs for each i, and boxes of 0.5 on a grid of step 1 do not touch,
        // so no two items coincide.
        const Vector3 p(static_cast<float>(i % 271), static_cast<float>(i / 271), static_cast<float>(i % 7));
        items[i] = {AABB(p, p + Vector3(0.5f, 0.5f, 0.5f)), ToPayload(i)};
    }
    CStaticBVH bvh;
    ASSERT_EQ(bvh.Build(items.data(), n), 2 * n - 1);
    // The spare slot lets an item returned twice show up as n + 1 instead of being hidden by the
    // limit.
    std::vector<void*> out(n + 1);
    const int found = bvh.QueryBox(AABB(Vector3(-1, -1, -1), Vector3(1000, 1000, 1000)), out.data(), n + 1);
    ASSERT_EQ(found, n);
    const std::vector<intptr_t> all = Sorted(out.data(), found);
    // With the count equal to n, the sorted run 0 to n - 1 proves that no item is missing or
    // doubled.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(all[i], i);
    // Every inner node's box is the union of its children's.
    for (int i = 0; i < bvh.GetNodeCount(); ++i)
    {
        const CStaticBVH::Node& node = bvh.GetNode(i);
        if (node.child < 0)
            continue;
        // Exact comparison works because a union picks the smaller and larger of existing
        // coordinates and computes no new ones.
        ASSERT_EQ(node.box, bvh.GetNode(node.child).box.Union(bvh.GetNode(node.child + 1).box)) << i;
    }
}
