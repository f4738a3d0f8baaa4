// The primitive batcher's queue: the vertices and indices of its primitives, the limits of shapes and
// batches, gradients, and the 3D line runs. Headless: nothing reaches a GL.

#include "tests/engine/render/RendererFixture.h"

#include "engine/render/Batcher.h"
#include "engine/render/Texture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Drives the 2D and debug line functions and reads back what they leave in the global gDraw2D:
// batches, vertices, indices and line runs. Each shape call appends to that queue, so expected
// counts and positions hold only from an empty one, which is why the fixture empties it before and
// after each test. Outline tests rely on two vertices being stored for each point, so point k sits
// at 2k and 2k + 1. The last two tests flush the queue and compare the GL calls recorded on the
// way.
class BatcherTest : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Also called between the cases of one test, so that each case counts from vertex 0. Batches,
    // vertices and indices are emptied together because they describe the same shapes. The 3D
    // width goes back to 1 before the lines are reset; the line run test expects its first run at
    // that width.
    static void Reset()
    {
        gDraw2D.batchCount = 0;
        gDraw2D.vertices.Clear();
        gDraw2D.indices.Clear();
        gDraw2D.lineWidth = 1.0f;
        gDraw2D.lineWidth3D = 1.0f;
        gDraw2D.currentLineBuffer = 0;
        Draw2D_SetColor(Zek::Color(255, 255, 255, 255));
        Draw2D_ResetLines();
    }
    static int32_t VertexCount() { return gDraw2D.vertices.Count(); }
    static int32_t TriangleCount() { return gDraw2D.indices.Count() / 3; }
};

TEST_F(BatcherTest, ClosedSquareOutlineHasMitredCorners)
{
    Draw2D_SetLineWidth(2.0f);
    Draw2D_RectOutline(0, 0, 10, 10, Zek::Color(10, 20, 30, 40));
    // Four corners of two vertices each, and four segments, the closing one included, of two
    // triangles each.
    ASSERT_EQ(VertexCount(), 8);
    ASSERT_EQ(TriangleCount(), 8);
    const float d = 2.0f;  // √2 × 2 along the diagonal: 2 on each axis
    const struct
    {
        float x, y;
    } inner[4] = {{d, d}, {10 - d, d}, {10 - d, 10 - d}, {d, 10 - d}},
      outer[4] = {{-d, -d}, {10 + d, -d}, {10 + d, 10 + d}, {-d, 10 + d}};
    for (int k = 0; k < 4; ++k)
    {
        // The pair of corner k: the inner vertex first, then the outer one.
        const Draw2DVertex& a = gDraw2D.vertices[2 * k];
        const Draw2DVertex& b = gDraw2D.vertices[2 * k + 1];
        // The square runs counter-clockwise, so the segment normals point outwards: p - m lies inside.
        EXPECT_NEAR(a.x, inner[k].x, 1e-4f) << k;
        EXPECT_NEAR(a.y, inner[k].y, 1e-4f) << k;
        EXPECT_NEAR(b.x, outer[k].x, 1e-4f) << k;
        EXPECT_NEAR(b.y, outer[k].y, 1e-4f) << k;
        // u changes sign across the line, from -2 on the inner edge to 2 on the outer.
        EXPECT_FLOAT_EQ(a.u, -2.0f);
        EXPECT_FLOAT_EQ(b.u, 2.0f);
        EXPECT_FLOAT_EQ(a.v, 1.0f);
        EXPECT_EQ(a.color.g, 20);
    }
    // The closing segment joins the last pair to the first.
    const uint16_t closing[6] = {6, 7, 0, 7, 1, 0};
    // The three segments before the closing one take 6 indices each, so its own start at 18.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(gDraw2D.indices[18 + i], closing[i]);
}

TEST_F(BatcherTest, ArcAndCircleSegmentCountsAreClamped)
{
    // An open arc has one point more than it has segments: 500 is cut to 128 segments, hence 129
    // points. A circle comes back to its first point, so both counts are equal: 100 is cut to 64,
    // and 1 is raised to 3. An arc of zero or negative segments queues nothing.
    const struct
    {
        bool circle;
        int segments;
        int points;  // 0: nothing drawn
    } cases[] = {
        {false, 0, 0}, {false, -3, 0}, {false, 1, 2}, {false, 500, 129}, {true, 100, 64}, {true, 1, 3}, {true, 12, 12},
    };
    for (const auto& c : cases)
    {
        Reset();
        if (c.circle)
            Draw2D_CircleOutline(Zek::Vector2(0, 0), 5.0f, c.segments, Zek::Color(255, 255, 255, 255));
        else
            Draw2D_Arc(Zek::Vector2(0, 0), 5.0f, 0.0f, 90.0f, c.segments);
        EXPECT_EQ(VertexCount(), 2 * c.points) << c.segments;
        // For an arc that draws nothing this gives -1, so the triangle check below tests the point
        // count first.
        const int segments = c.circle ? c.points : c.points - 1;
        EXPECT_EQ(TriangleCount(), c.points ? 2 * segments : 0) << c.segments;
    }
}

TEST_F(BatcherTest, ArcEndsOnItsEndAngle)
{
    Draw2D_SetLineWidth(0.0f);
    // Three segments make four points, so the last pair is vertices 6 and 7. From centre (1, 1)
    // with radius 4, 90 degrees ends at (1, 5).
    Draw2D_Arc(Zek::Vector2(1, 1), 4.0f, 0.0f, 90.0f, 3);
    // The centre line lies midway between the two vertices of a point.
    const Draw2DVertex& a = gDraw2D.vertices[6];
    const Draw2DVertex& b = gDraw2D.vertices[7];
    EXPECT_NEAR((a.x + b.x) / 2, 1.0f, 1e-4f);
    EXPECT_NEAR((a.y + b.y) / 2, 5.0f, 1e-4f);
}

TEST_F(BatcherTest, ShapesOutsideTheLimitsAreRefused)
{
    // The first number counts vertices and the second triangles. Refused are fewer than three
    // vertices, more than a 16-bit index can reach, and no triangles at all.
    EXPECT_EQ(Draw2D_BeginShape(2, 1, nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(Draw2D_BeginShape(70000, 10, nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(Draw2D_BeginShape(3, 0, nullptr, 1, nullptr), nullptr);
    // A refused shape leaves no batch and no vertices behind, so a caller that gets null has
    // nothing to undo.
    EXPECT_EQ(gDraw2D.batchCount, 0);
    EXPECT_EQ(VertexCount(), 0);
    Draw2DBatch* b = Draw2D_BeginShape(3, 1, nullptr, 1, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->indexCount, 3);
    EXPECT_EQ(Draw2D_PolyLine(nullptr, 0, false), nullptr);
}

TEST_F(BatcherTest, The513thQuadFlushesTheFirst512)
{
    for (int i = 0; i < 513; ++i)
        Draw2D_TexturedRect(0, 0, 1, 1, nullptr, Zek::Color(255, 255, 255, 255), false);
    // Only the last rectangle is still queued, and its indices count from vertex 0 again.
    EXPECT_EQ(gDraw2D.batchCount, 1);
    EXPECT_EQ(VertexCount(), 4);
    const uint16_t quad[6] = {1, 2, 0, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(gDraw2D.indices[i], quad[i]);
}

TEST_F(BatcherTest, RoundedRectangleSegments)
{
    // Flags 15 round all four corners and 1 rounds a single one. A rounded corner takes more
    // points as the radius grows: 5 at radius 5, 7 at 30 and 17 at 100. A square corner is one
    // point, so one rounded corner at radius 30 gives 3 + 7.
    const struct
    {
        float radius;
        int flags;
        int points;
    } cases[] = {{100.0f, 15, 4 * 17}, {5.0f, 15, 4 * 5}, {30.0f, 0, 4}, {30.0f, 1, 3 + 7}};
    for (const auto& c : cases)
    {
        Reset();
        Draw2D_RoundedRect(0, 0, 300, 300, c.radius, c.flags, nullptr, Zek::Color(255, 255, 255, 255), true);
        EXPECT_EQ(VertexCount(), c.points) << c.radius << " " << c.flags;
        // A convex outline of n points is filled by n - 2 triangles.
        EXPECT_EQ(TriangleCount(), c.points - 2);
    }
}

TEST_F(BatcherTest, GradientsAlongAPolyline)
{
    const Zek::Color first(200, 0, 0, 255), second(0, 100, 0, 255);
    // Five evenly spaced points: vertices 0, 4 and 8 belong to the start, the middle and the end.
    // Halfway from 200 to 0 red is 100, and the tolerance of 1 allows for rounding to whole colour
    // steps.
    const Zek::Vector2 pts[5] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    Draw2D_SetGradient(GRADIENT_LINEAR, first, second);
    Draw2D_PolyLine(pts, 5, false);
    EXPECT_EQ(gDraw2D.vertices[0].color.r, 200);
    EXPECT_NEAR(gDraw2D.vertices[4].color.r, 100, 1);
    EXPECT_NEAR(gDraw2D.vertices[8].color.g, 100, 1);

    Reset();
    Draw2D_SetGradient(GRADIENT_SYMMETRIC, first, second);
    Draw2D_PolyLine(pts, 5, false);
    EXPECT_NEAR(gDraw2D.vertices[0].color.r, 200, 1);  // the ends take the first colour
    EXPECT_NEAR(gDraw2D.vertices[8].color.r, 200, 1);
    EXPECT_NEAR(gDraw2D.vertices[4].color.g, 100, 1);  // the middle the second
    EXPECT_NEAR(gDraw2D.vertices[2].color.r, 100, 1);  // halfway between
}

TEST_F(BatcherTest, SymmetricGradientOnTwoPointsKeepsTheSolidColour)
{
    // Both points are ends, so there is no middle to take the second colour, and all four vertices
    // keep the first.
    Draw2D_SetGradient(GRADIENT_SYMMETRIC, Zek::Color(200, 10, 0, 255), Zek::Color(0, 100, 0, 255));
    Draw2D_LineSegment(Zek::Vector2(0, 0), Zek::Vector2(5, 0));
    ASSERT_EQ(VertexCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(gDraw2D.vertices[i].color.r, 200);
        EXPECT_EQ(gDraw2D.vertices[i].color.g, 10);
    }
}

TEST_F(BatcherTest, LineRunsFollowTheLineWidth)
{
    DebugDraw_Line(Zek::Vector3(0, 0, 0), Zek::Vector3(1, 0, 0), Zek::Color(255, 0, 0, 255));
    DebugDraw_SetLineWidth(3.0f);
    DebugDraw_SetLineWidth(5.0f);  // the run opened for 3 holds no line yet: reused
    DebugDraw_Line(Zek::Vector3(0, 0, 0), Zek::Vector3(0, 0, 1), Zek::Color(255, 0, 0, 255));
    // Index 0 is the main line buffer and 1 the overlay.
    const auto& runs = gDraw2D.runs[0];
    ASSERT_EQ(runs.Count(), 2);
    EXPECT_FLOAT_EQ(runs[0].width, 1.0f);
    EXPECT_EQ(runs[0].vertexCount, 2);
    EXPECT_FLOAT_EQ(runs[1].width, 5.0f);
    // The first line's two vertices come before this run.
    EXPECT_EQ(runs[1].firstVertex, 2);

    // The overlay buffer opens a run at the current width when selected.
    DebugDraw_SelectLineBuffer(true);
    EXPECT_FLOAT_EQ(gDraw2D.runs[1].Last().width, 5.0f);
    DebugDraw_Line(Zek::Vector3(0, 0, 0), Zek::Vector3(1, 1, 1), Zek::Color(255, 0, 0, 255));
    EXPECT_EQ(gDraw2D.lines[1].Count(), 2);
    DebugDraw_SelectLineBuffer(false);
    DebugDraw_Flush(true);  // headless: empties the buffer and reopens one run
    EXPECT_EQ(gDraw2D.lines[0].Count(), 0);
    ASSERT_EQ(gDraw2D.runs[0].Count(), 1);
    // The reopened run takes the width now set, 5, not the 1 the test began with.
    EXPECT_FLOAT_EQ(gDraw2D.runs[0][0].width, 5.0f);
}

TEST_F(BatcherTest, DebugShapesLineCounts)
{
    DebugDraw_Sphere(Zek::Vector3(0, 0, 0), 1.0f);
    // The buffer holds two vertices for each line, here and in the checks below.
    EXPECT_EQ(gDraw2D.lines[0].Count(), 2 * 1152);
    Reset();
    DebugDraw_AABB(Zek::AABB(Zek::Vector3(0, 0, 0), Zek::Vector3(1, 1, 1)));
    EXPECT_EQ(gDraw2D.lines[0].Count(), 2 * 12);
    Reset();
    Zek::Vector3 grid[12];
    for (int i = 0; i < 12; ++i)
        grid[i] = Zek::Vector3(static_cast<float>(i % 4), static_cast<float>(i / 4), 0);
    DebugDraw_Grid(grid, 4, 3);
    // Four points across and three down: 3 rows of 3 lines and 4 columns of 2, so 17 lines.
    EXPECT_EQ(gDraw2D.lines[0].Count(), 2 * (3 * 3 + 4 * 2));
    Reset();
    // A grid one point wide draws nothing, although its 12 points could be joined in a column.
    DebugDraw_Grid(grid, 1, 12);
    EXPECT_EQ(gDraw2D.lines[0].Count(), 0);
}

TEST_F(BatcherTest, RotatedRectangleCorners)
{
    // The size is given as half extents: around (10, 10), x runs from 8 to 12 and y from 9 to 11.
    Draw2D_RotatedTexturedRect(Zek::Vector2(10, 10), Zek::Vector2(2, 1), 180.0f, nullptr,
                               Zek::Color(255, 255, 255, 255), false);
    // 180 degrees: no turn from the corner order (+x, +y), (-x, +y), (-x, -y), (+x, -y).
    const float expected[4][2] = {{12, 11}, {8, 11}, {8, 9}, {12, 9}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(gDraw2D.vertices[i].x, expected[i][0], 1e-4f);
        EXPECT_NEAR(gDraw2D.vertices[i].y, expected[i][1], 1e-4f);
    }
}

// The flush on the recording GL stand-in: one upload, one draw per run of equal texture and material.
class BatcherFlushTest : public RendererFixture
{
protected:
    void TearDown() override
    {
        // gDraw2D outlives the test, so the stream is destroyed here, before the base fixture
        // tears down.
        gDraw2D.stream.Destroy();
        RendererFixture::TearDown();
    }
};

TEST_F(BatcherFlushTest, EqualNeighboursShareOneDraw)
{
    Texture a, b;
    Draw2D_TexturedRect(0, 0, 1, 1, &a, Zek::Color(255, 255, 255, 255), false);
    Draw2D_TexturedRect(1, 0, 1, 1, &a, Zek::Color(255, 255, 255, 255), false);
    Draw2D_TexturedRect(2, 0, 1, 1, &b, Zek::Color(255, 255, 255, 255), false);
    // Forgets the calls made so far, so that those found below come from the flush alone.
    GlRecorder::ClearCalls();
    Draw2D_Flush();
    std::vector<GlRecorder::Call> draws;
    for (const GlRecorder::Call& c : GlRecorder::Calls())
        if (std::string(c.name) == "glDrawElements")
            draws.push_back(c);
    ASSERT_EQ(draws.size(), 2u);
    // The arguments follow glDrawElements: 1 is the index count and 3 the byte offset. Two
    // rectangles of 6 indices share the first draw.
    EXPECT_EQ(draws[0].args[1], 12);
    EXPECT_EQ(draws[0].args[3], 0);
    EXPECT_EQ(draws[1].args[1], 6);
    EXPECT_EQ(draws[1].args[3], 24);  // bytes of the 12 indices before it
    EXPECT_EQ(gDraw2D.batchCount, 0);
    EXPECT_EQ(gDraw2D.vertices.Count(), 0);
    // Nothing queued: nothing drawn.
    GlRecorder::ClearCalls();
    Draw2D_Flush();
    EXPECT_EQ(GlRecorder::Count("glDrawElements"), 0);
}

TEST_F(BatcherFlushTest, LineRunsDrawWithTheirWidths)
{
    // This fixture does not empty the line buffers itself, so the test does so at its start and
    // end.
    Draw2D_ResetLines();
    gDraw2D.lineWidth3D = 1.0f;
    DebugDraw_Line(Zek::Vector3(0, 0, 0), Zek::Vector3(1, 0, 0), Zek::Color(255, 0, 0, 255));
    DebugDraw_SetLineWidth(3.0f);
    DebugDraw_Line(Zek::Vector3(0, 0, 0), Zek::Vector3(0, 1, 0), Zek::Color(255, 0, 0, 255));
    DebugDraw_Line(Zek::Vector3(0, 0, 0), Zek::Vector3(0, 0, 1), Zek::Color(255, 0, 0, 255));
    GlRecorder::ClearCalls();
    DebugDraw_Flush(true);
    std::vector<std::vector<double>> seen;
    for (const GlRecorder::Call& c : GlRecorder::Calls())
    {
        const std::string name = c.name;
        if (name == "glLineWidth")
            seen.push_back({c.args[0]});
        else if (name == "glDrawArrays")
            seen.push_back({c.args[0], c.args[1], c.args[2]});
    }
    // Each run sets its width and then draws: mode, first vertex, vertex count. The two lines of
    // width 3 share one run, so it starts at vertex 2 and has 4 vertices.
    const std::vector<std::vector<double>> expected = {{1}, {GL_LINES, 0, 2}, {3}, {GL_LINES, 2, 4}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(gDraw2D.lines[0].Count(), 0);
    // The overlay buffer blends.
    DebugDraw_SelectLineBuffer(true);
    DebugDraw_Line(Zek::Vector3(0, 0, 0), Zek::Vector3(1, 0, 0), Zek::Color(255, 0, 0, 128));
    DebugDraw_SelectLineBuffer(false);
    GlRecorder::ClearCalls();
    // False flushes the overlay buffer, the opposite sense to DebugDraw_SelectLineBuffer, where
    // true selects it.
    DebugDraw_Flush(false);
    EXPECT_EQ(GlRecorder::CountWith("glEnable", GL_BLEND), 1);
    EXPECT_EQ(GlRecorder::Count("glDrawArrays"), 1);
    gDraw2D.lineWidth3D = 1.0f;
    Draw2D_ResetLines();
}

}  // namespace
