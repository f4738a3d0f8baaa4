// Spline curves, arc tables, keyed paths and swept meshes, with the guards against coincident points,
// keys that cannot wrap and sources that cannot be swept.
#include "SceneTestSupport.h"

#include "engine/core/Json.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Spline.h"

#include <cmath>
#include <vector>

using Zek::Vector3;

namespace
{

// Inserts each point one index past the last, so the order of the list is the order along the
// curve, and rebuilds before returning so that callers can evaluate the curve at once.
CentripetalSpline Curve(std::initializer_list<Vector3> points)
{
    CentripetalSpline c;
    int i = 0;
    for (const Vector3& p : points)
        c.InsertPoint(i++, p);
    c.Rebuild(true);
    return c;
}

// Rejects infinities as well as NaN, since a division by a zero distance can give either.
bool Finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Compares each component on its own with an absolute tolerance.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(SplineCurveTest, AStraightTwoPointCurveHasLengthTwoAndEvenSpeed)
{
    CentripetalSpline c = Curve({Vector3(0, 0, 0), Vector3(2, 0, 0)});
    ASSERT_EQ(c.GetSegmentCount(), 1);
    // The single segment runs from parameter 0 to 1 over a length of 2, so a quarter of the way
    // lies at x = 0.5.
    ExpectNear(c.PositionAt(0.25f), Vector3(0.5f, 0, 0));
    // The array has two entries more than the 256 passed to Build; the test with coincident points
    // reads all 258.
    SplineArcEntry entries[258];
    SplineArcTable table;
    EXPECT_NEAR(table.Build(c, entries, 256, 0.05f), 2.0f, 1e-5f);
    Vector3 up;
    // Lookup takes a fraction of the whole length and returns the curve parameter there. At even
    // speed the two agree, so half the length is parameter 0.5.
    EXPECT_NEAR(table.Lookup(0.5f, up), 0.5f, 1e-4f);
    ExpectNear(up, Vector3(0, 1, 0));
    EXPECT_NEAR(table.Lookup(1.0f, up), 1.0f, 1e-6f);
    EXPECT_NEAR(table.Lookup(7.0f, up), 1.0f, 1e-6f);  // fractions off the table are kept on it
}

TEST(SplineCurveTest, UpVectorsStartFromXForSteepCurvesElseFromY)
{
    struct Case
    {
        Vector3 end;
        Vector3 up;
    };
    // The first curve goes straight up, so Y would be parallel to its tangent and the cross
    // product would vanish; it starts from X instead. The other two are shallow enough to start
    // from Y.
    const Case cases[] = {{Vector3(0, 5, 0), Vector3(1, 0, 0)},
                          {Vector3(5, 1, 0), Vector3(0, 1, 0)},
                          {Vector3(0, 1, 5), Vector3(0, 1, 0)}};
    for (const Case& c : cases)
    {
        CentripetalSpline curve = Curve({Vector3(0, 0, 0), c.end});
        SplineArcEntry entries[258];
        SplineArcTable table;
        table.Build(curve, entries, 256, 0.05f);
        Vector3 up;
        table.Lookup(0.0f, up);
        const Vector3 t = Vector3(c.end.x, c.end.y, c.end.z) / c.end.Length();
        // The double cross product removes the part of the start vector that lies along the
        // tangent. For the end (5, 1, 0) that leaves (0, 1, 0) - (5, 1, 0) / 26, which normalizes
        // to about (-0.196, 0.981, 0).
        const Vector3 expected = t.Cross(c.up).Cross(t);
        ExpectNear(up, expected / expected.Length(), 1e-3f);
    }
}

TEST(SplineCurveTest, SegmentsSamplesAndTheEndOfTheCurve)
{
    CentripetalSpline c = Curve({Vector3(0, 0, 0), Vector3(3, 1, 0), Vector3(6, 0, 2), Vector3(9, 4, 1)});
    // Four points make three segments, so the curve's parameter runs from 0 to 3. FindSegment
    // changes its argument to the parameter within the segment: 3.0 must become the end of segment
    // 2, as there is no segment 3.
    float u = 3.0f;
    EXPECT_EQ(c.FindSegment(u), 2);
    EXPECT_EQ(u, 1.0f);
    ExpectNear(c.PositionAt(3.0f), Vector3(9, 4, 1));
    ExpectNear(c.PositionAt(1.0f), Vector3(3, 1, 0));

    Vector3 pts[512];
    float params[512];
    const int n = c.Sample(0.05f, pts, params, 512);
    ASSERT_GT(n, 4);
    // The order is strict, so a joint shared by two segments may appear once only; a repeated
    // parameter would make a piece of no length.
    for (int i = 1; i < n; ++i)
        EXPECT_LT(params[i - 1], params[i]);
    // Compared exactly: the last sample is the end of the curve itself, not a value that rounding
    // brought close to it.
    EXPECT_EQ(params[n - 1], 3.0f);
    EXPECT_EQ(c.Sample(0.05f, pts, params, 3), 0);  // less room than points

    // A single point has no segment to split, yet it still yields itself as one sample at
    // parameter 0, while a curve without points yields none.
    CentripetalSpline one = Curve({Vector3(4, 5, 6)});
    EXPECT_EQ(one.Sample(0.1f, pts, params, 10), 1);
    EXPECT_EQ(params[0], 0.0f);
    CentripetalSpline none;
    EXPECT_EQ(none.Sample(0.1f, pts, params, 10), 0);

    // A tolerance of 0 splits until the interval stack is full; sampling still ends within its room.
    const int dense = c.Sample(0.0f, pts, params, 512);
    EXPECT_GT(dense, 0);
    EXPECT_LE(dense, 512);
}

TEST(SplineCurveTest, CoincidentPointsGiveNoNaN)
{
    // A centripetal curve spaces its knots by the distance between points, so two equal points
    // give an interval of 0 that a plain evaluation would divide by. The sets put such pairs
    // throughout the curve, at its start and middle, and at its end.
    const std::vector<std::vector<Vector3>> curves = {
        {Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1)},
        {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 0, 0), Vector3(4, 1, 0)},
        {Vector3(0, 0, 0), Vector3(5, 0, 0), Vector3(5, 0, 0)},
    };
    for (const auto& points : curves)
    {
        CentripetalSpline c;
        for (size_t i = 0; i < points.size(); ++i)
            c.InsertPoint(static_cast<int>(i), points[i]);
        c.Rebuild(true);
        for (int s = 0; s < c.GetSegmentCount(); ++s)
            for (float t : {0.0f, 0.5f, 1.0f})
            {
                EXPECT_TRUE(Finite(c.EvaluatePosition(s, t)));
                EXPECT_TRUE(Finite(c.EvaluateTangent(s, t)));
            }
        SplineArcEntry entries[258];
        SplineArcTable table;
        // The table turns distances into fractions of the total and derives the up vectors from
        // tangents, so a zero length or a zero tangent could spread NaN into its entries.
        const float length = table.Build(c, entries, 256, 0.05f);
        EXPECT_TRUE(std::isfinite(length));
        for (const SplineArcEntry& e : entries)
        {
            EXPECT_TRUE(std::isfinite(e.t));
            EXPECT_TRUE(Finite(e.up));
        }
    }
    CentripetalSpline same = Curve({Vector3(1, 1, 1), Vector3(1, 1, 1)});
    SplineArcEntry entries[258];
    SplineArcTable table;
    // With both points equal there is no length at all, and Build must report exactly 0 for it.
    EXPECT_EQ(table.Build(same, entries, 256, 0.05f), 0.0f);
}

TEST(SplinePathTest, PlaybackModesAndKeysThatCannotWrap)
{
    struct Case
    {
        std::vector<float> keys;
        int mode;
        float start, dt;
        float time;
        int segment;
        float fraction;
    };
    // With the keys 0, 1, 3 a loop wraps at the last key: 3.5 becomes 0.5, halfway through segment
    // 0. Time 2 lies in segment 1 at (2 - 1) / (3 - 1) = 0.5. A held time ignores dt, so 7 wraps
    // to 7 - 2 * 3 = 1, which counts as the end of segment 0 and not as the start of segment 1.
    const Case cases[] = {
        {{0, 1, 3}, SplinePathTrack::MODE_LOOP, 0, 3.5f, 0.5f, 0, 0.5f},
        {{0, 1, 3}, SplinePathTrack::MODE_LOOP, 0, 2.0f, 2.0f, 1, 0.5f},
        {{0, 1, 3}, SplinePathTrack::MODE_ONCE, 0, 10.0f, 3.0f, 1, 1.0f},
        {{0, 1, 3}, SplinePathTrack::MODE_HOLD, 0, 5.0f, 0.0f, 0, 0.0f},
        {{0, 1, 3}, SplinePathTrack::MODE_HOLD, 7.0f, 5.0f, 1.0f, 0, 1.0f},  // a held time past the end wraps
        {{0, 0}, SplinePathTrack::MODE_LOOP, 0, 2.0f, 2.0f, 0, 1.0f},        // last 0: no wrapping
        {{-2, -1}, SplinePathTrack::MODE_HOLD, 5.0f, 1.0f, 5.0f, 0, 1.0f},   // negative last: no wrapping
        {{4}, SplinePathTrack::MODE_LOOP, 0, 9.0f, 1.0f, 0, 0.0f},           // one key: a fixed point
    };
    for (const Case& c : cases)
    {
        SplinePathTrack track;
        for (float k : c.keys)
            track.times.Add(k);
        track.mode = c.mode;
        // The start time is written straight into the track, so it may lie outside the keys before
        // Advance first sees it.
        track.time = c.start;
        track.Advance(c.dt);
        EXPECT_NEAR(track.time, c.time, 1e-5f) << c.mode << " " << c.dt;
        EXPECT_EQ(track.segment, c.segment) << c.mode << " " << c.dt;
        EXPECT_NEAR(track.fraction, c.fraction, 1e-5f) << c.mode << " " << c.dt;
    }
}

TEST(SplinePathTest, SavesItsKeysAsPlainArraysAndUpdatesEveryFrame)
{
    SplinePath path;
    // A path asks for updates even before it has any points.
    EXPECT_TRUE(path.NeedsUpdate());
    cJSON* empty = path.Save();
    // Without points the keys are left out altogether instead of being saved as a count of 0.
    EXPECT_EQ(cJSON_GetObjectItem(empty, "Point count"), nullptr);
    cJSON_Delete(empty);

    // The input mixes the accepted spellings: Pos is a string that gives each number as a hex word
    // followed by its decimal form, Rot is a plain array, and Time is a bare number for the single
    // key.
    cJSON* in = cJSON_Parse(
        R"({"Type":"SplinePath","Point count":1,"Pos":"0x0000803F 1 0x0 0 0x0 0","Rot":[0,0,0,1],"Time":2})");
    path.Load(in);
    // The input tree is freed before the path is read, so the checks also need Load to have kept
    // nothing that points into it.
    cJSON_Delete(in);
    ASSERT_EQ(path.curve.GetPointCount(), 1);
    EXPECT_EQ(path.curve.points[0], Vector3(1, 0, 0));
    EXPECT_EQ(path.track.times[0], 2.0f);
    cJSON* out = path.Save();
    // The printed text is a separate allocation from the tree, so it is released with cJSON_free
    // and the tree with cJSON_Delete.
    char* text = cJSON_PrintUnformatted(out);
    EXPECT_STREQ(text, R"({"Type":"SplinePath","Point count":1,"Pos":[1,0,0],"Rot":[0,0,0,1],"Time":[2]})");
    cJSON_free(text);
    cJSON_Delete(out);
}

// Gives each test a scene and a helper that puts a box mesh and a sweep on a new entity. The
// helper may run several times in one test, so the entities are collected in mEntities and deleted
// together at the end.
class SplineMeshTest : public SceneFixture
{
protected:
    // An entity with a box mesh of the half sizes and a sweep along the points.
    SplineMesh* Sweep(float hx, float hy, float hz, std::initializer_list<Vector3> points, float roll = 0.0f)
    {
        Entity* e = new Entity("road");
        mEntities.push_back(e);
        MeshComponent* mc = e->AddMeshComponent();
        mc->SetMesh(MakeBoxMesh("kerb", hx, hy, hz), MeshComponent::SET_OWNED);
        SplineMesh* sm = new SplineMesh();
        // A new SplineMesh starts with two default points. They and their attributes are removed
        // first, or the test's points would be added behind them.
        sm->curve.SetPointCount(0);
        sm->pointAttributes.Clear();
        for (const Vector3& p : points)
            sm->AddPoint(p.x, p.y, p.z);
        // The x of a point's attributes is its roll in degrees; all points get the same one, so
        // the section is turned evenly along the sweep.
        for (Vector3& a : sm->pointAttributes)
            a.x = roll;
        sm->Reset();
        e->AddComponent(sm);
        // The mesh, the points and the sweep component are all in place before the entity joins
        // the scene, because the tests read the finished instance as soon as this helper returns.
        mScene.AddEntity(e);
        return sm;
    }
    void TearDown() override
    {
        // The entities are deleted while mScene still exists, since the fixture's members are
        // destroyed after TearDown.
        for (Entity* e : mEntities)
            e->Delete();
        SceneFixture::TearDown();
    }
    CScene mScene;
    std::vector<Entity*> mEntities;
};

TEST_F(SplineMeshTest, TheMeshRepeatsAlongTheCurveStretchedToFitIt)
{
    struct Case
    {
        float length;
        int copies;
    };
    // The box is 2 * 0.5 = 1 long. A curve of 2.5 has room for two whole copies, each stretched to
    // 1.25. A curve of 0.4 has room for none, but one copy is still made and squeezed to fit.
    const Case cases[] = {{2.5f, 2}, {0.4f, 1}, {3.0f, 3}};
    for (const Case& c : cases)
    {
        SplineMesh* sm = Sweep(0.5f, 0.25f, 0.5f, {Vector3(0, 0, 0), Vector3(c.length, 0, 0)});
        MeshComponent* mc = sm->entity->GetMeshComponent();
        ASSERT_NE(mc->instance, nullptr);
        EXPECT_STREQ(mc->instance->GetName().GetBuffer(), "TestSpline");
        // Each copy brings its own full set of vertices; neighbouring copies share none at their
        // seam.
        EXPECT_EQ(mc->instance->GetVertexBuffer()->count, mc->GetMesh()->GetVertexBuffer()->count * c.copies);
        const Zek::AABB& b = mc->instance->bounds;
        EXPECT_NEAR(b.min.x, 0.0f, 1e-3f);
        EXPECT_NEAR(b.max.x, c.length, 1e-3f);
        EXPECT_NEAR(b.max.y, 0.25f, 1e-3f);  // height stays up
        EXPECT_NEAR(b.max.z, 0.5f, 1e-3f);   // width stays sideways
        // Collision must follow the swept shape, so the component points at the instance's
        // collision instead of the source mesh's.
        EXPECT_EQ(mc->collision, &mc->instance->collision);
        EXPECT_NEAR(mc->GetWorldBounds().max.x, c.length, 1e-3f);
        EXPECT_FALSE(sm->dirty);
    }
}

TEST_F(SplineMeshTest, RollTurnsTheCrossSection)
{
    SplineMesh* sm = Sweep(0.5f, 0.25f, 0.5f, {Vector3(0, 0, 0), Vector3(2, 0, 0)}, 90.0f);
    // A quarter turn swaps the half sizes of the section: the height goes from 0.25 to 0.5 and the
    // width from 0.5 to 0.25.
    const Zek::AABB& b = sm->entity->GetMeshComponent()->instance->bounds;
    EXPECT_NEAR(b.max.y, 0.5f, 1e-3f);
    EXPECT_NEAR(b.max.z, 0.25f, 1e-3f);
}

TEST_F(SplineMeshTest, SourcesThatCannotBeSweptLeaveTheComponentAsItWas)
{
    // No vertices.
    Entity* e = new Entity("empty");
    mEntities.push_back(e);
    MeshComponent* mc = e->AddMeshComponent();
    mc->SetMesh(Mesh::Create("nothing", 1), MeshComponent::SET_OWNED);
    e->AddComponent(new SplineMesh());
    // The sweep is attempted when the entity joins the scene, so the refusal can be checked right
    // after this call, by the missing instance and by the log line.
    mScene.AddEntity(e);
    EXPECT_EQ(mc->instance, nullptr);
    EXPECT_TRUE(LogHas("has no vertices"));

    // No extent along the axis: a quad facing +x.
    MeshData quad;
    quad.BuildQuad(1, 1, 0);
    MeshCreateParams params;
    params.vertexBufferFlags = HWB_SHADOW;
    params.indexBufferFlags = HWB_SHADOW;
    Entity* flat = new Entity("flat");
    mEntities.push_back(flat);
    MeshComponent* fc = flat->AddMeshComponent();
    Mesh* quadMesh = Mesh_CreateFromData("quad", &quad, 1, &params);
    fc->SetMesh(quadMesh, MeshComponent::SET_OWNED);
    flat->AddComponent(new SplineMesh());
    mScene.AddEntity(flat);
    EXPECT_EQ(fc->instance, nullptr);
    // The refused sweep has not replaced the submesh pointers, so they still lead to the source
    // mesh.
    EXPECT_EQ(fc->submeshes[0], &quadMesh->submeshes[0]);  // still draws its mesh
    EXPECT_TRUE(LogHas("has no extent along its axis"));

    // More vertices than 16-bit indices can address in one copy.
    MeshData big;
    MeshVertex* v = big.AddVertices(65536);
    for (int i = 0; i < 65536; ++i)
    {
        v[i] = MeshVertex();
        // Vertex i stands at column i % 256 and row i / 256, so the triangle 0, 1, 256 joins two
        // neighbours in the first row with the start of the second. The spread along x gives the
        // mesh an extent, which leaves the vertex count as the reason for the refusal.
        v[i].position.Set(static_cast<float>(i % 256), static_cast<float>(i / 256), 0.0f);
        v[i].normal.Set(0, 0, 1);
    }
    big.AddTriangle(0, 1, 256);
    Entity* huge = new Entity("huge");
    mEntities.push_back(huge);
    MeshComponent* hc = huge->AddMeshComponent();
    hc->SetMesh(Mesh_CreateFromData("big", &big, 1, &params), MeshComponent::SET_OWNED);
    // Creating the mesh must succeed, or the missing instance below would prove nothing about the
    // sweep.
    ASSERT_NE(hc->GetMesh(), nullptr);
    huge->AddComponent(new SplineMesh());
    mScene.AddEntity(huge);
    EXPECT_EQ(hc->instance, nullptr);
    EXPECT_TRUE(LogHas("The splinemesh contains too many vertices. Consider ending it"));

    // No mesh component at all.
    Entity* bare = new Entity("bare");
    mEntities.push_back(bare);
    bare->AddComponent(new SplineMesh());
    mScene.AddEntity(bare);
    EXPECT_TRUE(LogHas("Entity missing mesh component"));
}

TEST_F(SplineMeshTest, FileKeysAndDefaultPoints)
{
    SplineMesh sm;
    cJSON* saved = sm.Save();
    char* text = cJSON_PrintUnformatted(saved);
    // The default points are (0, 0, 0) and (2, 0, 0). Roll, scales and axis still have their
    // defaults and are left out of the file.
    EXPECT_STREQ(text, R"({"Type":"SplineMesh","Point count":2,"Pos":"0x0 0 0x0 0 0x0 0 0x00000040 2 0x0 0 0x0 0"})");
    cJSON_free(text);
    cJSON_Delete(saved);

    cJSON* in = cJSON_Parse(R"({"Type":"SplineMesh","Point count":0,"Axis":2})");
    sm.Load(in);
    cJSON_Delete(in);
    // A file that gives 0 points leaves the two default ones in place, so there is still a curve
    // to sweep.
    ASSERT_EQ(sm.curve.GetPointCount(), 2);
    EXPECT_EQ(sm.curve.points[1], Vector3(2, 0, 0));
    EXPECT_EQ(sm.axis, 2);
    EXPECT_TRUE(sm.dirty);

    in = cJSON_Parse(R"({"Point count":3,"Pos":[0,0,0,1,0,0,2,0,0],"Roll":[0,45,0],"ScaleH":2})");
    // Loading into the same component again must replace the earlier state, including the axis of
    // 2 that this file does not mention.
    sm.Load(in);
    cJSON_Delete(in);
    ASSERT_EQ(sm.pointAttributes.Count(), 3);
    EXPECT_EQ(sm.pointAttributes[1].x, 45.0f);
    // A bare number for ScaleH sets the first point alone; the remaining points keep the default
    // scale of 1.
    EXPECT_EQ(sm.pointAttributes[0].z, 2.0f);
    EXPECT_EQ(sm.pointAttributes[1].z, 1.0f);
    saved = sm.Save();
    // Json_GetInt returns the given -1 when the key is absent, so this shows that the axis went
    // back to its default and was not written.
    EXPECT_EQ(Json_GetInt(saved, "Axis", -1), -1);  // the second file has the default axis
    // An attribute is saved when some point differs from the default: the roll of 45 is enough for
    // Roll, while ScaleW was left untouched.
    EXPECT_NE(cJSON_GetObjectItem(saved, "Roll"), nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(saved, "ScaleW"), nullptr);
    cJSON_Delete(saved);
}
