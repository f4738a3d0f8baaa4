/*
 * Checks an axis-aligned box on small inputs whose results can be worked out by hand: the empty
 * box as the start of a merge, closed faces, measures, boxes built from points, and transforms.
 * Each test builds its own boxes and shares no state with the others, so their order does not
 * matter. Only the rotated box is compared with a tolerance, since its sines and cosines are
 * rounded.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "engine/core/AABB.h"

using namespace Zek;

TEST(AABB, EmptyBox)
{
    const AABB empty(kEmpty);
    EXPECT_EQ(empty, AABB::EmptyBox);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.Contains(Vector3(0, 0, 0)));
    EXPECT_FALSE(empty.Overlaps(AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1))));
    EXPECT_FALSE(empty.Overlaps(empty));

    // Merging into the empty box gives the other box unchanged, so a loop can start from kEmpty
    // without a special first step.
    const AABB b(Vector3(1, 2, 3), Vector3(4, 5, 6));
    AABB merged = empty;
    merged.Merge(b);
    EXPECT_EQ(merged, b);

    AABB point(kEmpty);
    point.AddPoint(Vector3(7, 8, 9));
    EXPECT_EQ(point, AABB(Vector3(7, 8, 9), Vector3(7, 8, 9)));

    // Transforming the empty box gives an enormous box, not an empty one.
    const AABB t = empty.Transformed(Matrix4(kIdentity));
    // The result no longer shows that its source was empty, so a caller who cares must test
    // IsValid before transforming.
    EXPECT_TRUE(t.IsValid());
    EXPECT_EQ(t.max.x, FLT_MAX);
    EXPECT_EQ(t.min.x, -FLT_MAX);
}

TEST(AABB, FacesBelongToTheBox)
{
    const AABB a(Vector3(0, 0, 0), Vector3(1, 1, 1));
    // Shares only the plane x = 1 with a, an overlap of no volume that still counts.
    const AABB sharesFace(Vector3(1, 0, 0), Vector3(2, 1, 1));
    const AABB apart(Vector3(1.001f, 0, 0), Vector3(2, 1, 1));
    EXPECT_TRUE(a.Overlaps(sharesFace));
    EXPECT_TRUE(sharesFace.Overlaps(a));
    EXPECT_FALSE(a.Overlaps(apart));
    EXPECT_TRUE(a.Contains(Vector3(1, 0.5f, 0)));
    EXPECT_FALSE(a.Contains(Vector3(1.001f, 0.5f, 0)));
    EXPECT_TRUE(a.Contains(AABB(Vector3(0, 0, 0), Vector3(1, 1, 1))));
    EXPECT_FALSE(a.Contains(AABB(Vector3(0, 0, 0), Vector3(1, 1.1f, 1))));
}

TEST(AABB, Measures)
{
    const AABB a(Vector3(0, 0, 0), Vector3(2, 4, 3));
    EXPECT_EQ(a.GetSize(), Vector3(2, 4, 3));
    EXPECT_EQ(a.GetCenter(), Vector3(1, 2, 1.5f));
    EXPECT_EQ(a.CenterOnAxis(2), 1.5f);
    EXPECT_EQ(a.LongestAxis(), 1);
    EXPECT_EQ(a.Volume(), 24.0f);
    EXPECT_EQ(a.DistanceSquared(Vector3(1, 1, 1)), 0.0f);
    // The point lies 1 below min.x, 2 above max.y and within the box on z.
    EXPECT_EQ(a.DistanceSquared(Vector3(-1, 6, 1)), 1.0f + 4.0f);

    Vector3 c[8];
    a.GetCorners(c);
    EXPECT_EQ(c[0], a.min);
    EXPECT_EQ(c[7], a.max);
    // The corner index is three bits: 4 picks max x, 2 picks max y and 1 picks max z.
    EXPECT_EQ(c[4], Vector3(2, 0, 0));
    EXPECT_EQ(c[2], Vector3(0, 4, 0));
    EXPECT_EQ(c[1], Vector3(0, 0, 3));

    EXPECT_EQ(AABB(Vector3(1, 1, 1), 0.5f), AABB(Vector3(0.5f, 0.5f, 0.5f), Vector3(1.5f, 1.5f, 1.5f)));
    EXPECT_EQ(a.Fatten(), AABB(Vector3(-0.2f, -0.2f, -0.2f), Vector3(2.2f, 4.2f, 3.2f)));
}

TEST(AABB, PointSets)
{
    const Vector3 pts[3] = {Vector3(1, 5, -1), Vector3(-2, 0, 3), Vector3(0, 1, 0)};
    const AABB box = AABB::FromPoints(pts, 3);
    EXPECT_EQ(box, AABB(Vector3(-2, 0, -1), Vector3(1, 5, 3)));

    struct Vertex
    {
        Vector3 position;
        float extra[3];
    };
    // The stride is the whole vertex, so extra is stepped over.
    Vertex verts[3] = {{pts[0], {}}, {pts[1], {}}, {pts[2], {}}};
    AABB strided;
    EXPECT_EQ(strided.ComputeStrided(&verts[0].position, 3, sizeof(Vertex)), 3);
    EXPECT_EQ(strided, box);

    const AABB moved = AABB::FromTransformedPoints(pts, 3, Matrix4::Translation(Vector3(1, 1, 1)));
    EXPECT_EQ(moved, AABB(Vector3(-1, 1, 0), Vector3(2, 6, 4)));
    EXPECT_EQ(AABB::FromSegment(Vector3(1, 0, 5), Vector3(0, 2, 3)), AABB(Vector3(0, 0, 3), Vector3(1, 2, 5)));
}

TEST(AABB, TransformedBoxEnclosesRotatedCorners)
{
    const AABB a(Vector3(-1, -2, -3), Vector3(1, 2, 3));
    // A quarter turn about y swaps the x and z half sizes: x reaches 3 either side of 10, z
    // reaches 1, and y keeps its 2.
    Matrix4 m = Matrix4::FromEuler(0.0f, 90.0f, 0.0f);
    m.SetTranslation(Vector3(10, 0, 0));
    const AABB t = a.Transformed(m);
    EXPECT_NEAR(t.min.x, 7.0f, 1e-5f);
    EXPECT_NEAR(t.max.x, 13.0f, 1e-5f);
    EXPECT_NEAR(t.min.z, -1.0f, 1e-5f);
    EXPECT_NEAR(t.max.y, 2.0f, 1e-5f);
}
