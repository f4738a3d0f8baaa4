// The scene's queries: screen-size and flag culling, ray casts, box and triangle queries (each also
// against a brute-force scan over random scenes), and the water level.
#include "SceneTestSupport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/render/Material.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using Zek::Matrix4;
using Zek::Vector3;

extern CConsoleVar obj_cull_pixel_threshold;

namespace
{

// Trees for the queries: one tree of the given collision at the given place, hit at a fixed distance.
class FakeFoliage : public ISceneFoliage
{
public:
    void UpdateZoneVisibility(const Zek::Vector3&, const Zek::Frustum&, VisibleSet&, bool, bool, bool) override {}
    // The segment is not looked at: the caller gets the distance set by the test, where a negative
    // one stands for no hit.
    float IntersectSegment(const Zek::Vector3&, const Zek::Vector3&, bool) override { return segmentHit; }
    int QueryVolume(const Zek::AABB&, SceneTreeInstance* out, int maxCount) override
    {
        // The box is not looked at either. A tree, once set, is offered for a query anywhere, so
        // rejecting it is left to the triangle test.
        if (!tree || maxCount < 1)
            return 0;
        out[0] = {Matrix4::Translation(treeAt), tree};
        return 1;
    }
    float segmentHit = -1.0f;
    const MeshCollision* tree = nullptr;
    Vector3 treeAt{0, 0, 0};
};

class FakeEnvironment : public ISceneEnvironment
{
public:
    void Create() override {}
    void Destroy() override {}
    void UpdateLighting() override {}
    void Update(float) override {}
    float GetSeaLevel() override { return seaLevel; }
    int GetRenderPass() override { return 0; }
    float seaLevel = 0.0f;
};

}  // namespace

// The scene is filled with copies of one unit box, so an entity's scale is also its side length
// and the expected numbers can be worked out by hand. The camera stays where it is created unless
// a test turns it, and Cull writes its result to the global gVisibleSet, which Visible then
// searches.
class SceneQueryTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        mBox = MakeBoxMesh("unit", 0.5f, 0.5f, 0.5f);
        ASSERT_NE(mBox, nullptr);
        mCamera = CreateCameraEntity("view");
        mCamera->SetPerspective(60, 1, 5000, 16.0f / 9.0f);
        // Six pixels is also written as 6.0f in the scans below, so the two have to change
        // together.
        obj_cull_pixel_threshold.SetIntValue(6);
    }
    void TearDown() override
    {
        for (Entity* e : mEntities)
            e->Delete();
        DeleteCameraEntity(mCamera);
        DeleteMesh(mBox);
        SceneFixture::TearDown();
    }
    // A root with the shared box mesh, scaled by s, at p.
    MeshComponent* AddBox(const Vector3& p, float s = 1.0f, uint32_t flags = Entity::FLAG_COLLIDE)
    {
        Entity* e = new Entity(nullptr);
        e->flags = flags;
        Matrix4 m(Zek::kIdentity);
        m.m[0] = m.m[5] = m.m[10] = s;
        m.SetTranslation(p);
        e->SetLocalMatrix(m);
        MeshComponent* mc = e->AddMeshComponent();
        mc->SetMesh(mBox, 0);  // borrowed
        mScene.AddEntity(e);
        mEntities.push_back(e);
        return mc;
    }
    bool Visible(Drawable* d, uint32_t mask = CULL_MAIN)
    {
        // The whole scene is culled again for this one answer, so changes to lodBias, flags or
        // position since the last call are taken into account.
        mScene.Cull(mCamera, gVisibleSet, mask);
        return gVisibleSet.drawables.IndexOf(d) >= 0;
    }

    CScene mScene;
    Mesh* mBox = nullptr;
    CCamera* mCamera = nullptr;
    std::vector<Entity*> mEntities;
};

TEST_F(SceneQueryTest, ScreenSizeCullingDistanceFollowsThresholdFovAndLodBias)
{
    // A half size of length 1 m: culled beyond 1080 / (6 tan 30 deg) = 311.77 m, twice that with lodBias 2.
    const float side = 2.0f / std::sqrt(3.0f);
    struct Case
    {
        float distance;
        float lodBias;
        bool visible;
    };
    // The cases sit on both sides of the limit: 311.77 m for a bias of 1, 623.5 m for 2, and 93.5
    // m for 0.3, which is why a box as near as 100 m is gone in the last one.
    const Case cases[] = {{300, 1, true}, {311, 1, true},  {313, 1, false},
                          {620, 2, true}, {626, 2, false}, {100, 0.3f, false}};
    for (const Case& c : cases)
    {
        MeshComponent* mc = AddBox(Vector3(0, 0, -c.distance), side);
        mc->lodBias = c.lodBias;
        EXPECT_EQ(Visible(mc), c.visible) << c.distance << " lodBias " << c.lodBias;
        mScene.RemoveEntity(mc->entity);
    }
}

TEST_F(SceneQueryTest, OrthographicCullingUsesTheBoxDiagonalAndIgnoresLodBias)
{
    mCamera->SetOrthographic(100, 100, -1000, 1000);
    // 1080 / 200 = 5.4 pixels per metre: a diagonal below 6 / 5.4 = 1.11 m is culled.
    struct Case
    {
        float diagonal;
        float lodBias;
        bool visible;
    };
    // 1.0 m covers 5.4 pixels and is dropped, 1.2 m covers 6.48 and stays. Biases of 50 and 0.01
    // would turn both answers round if they were used.
    const Case cases[] = {{1.0f, 1, false}, {1.0f, 50, false}, {1.2f, 1, true}, {1.2f, 0.01f, true}};
    for (const Case& c : cases)
    {
        MeshComponent* mc = AddBox(Vector3(0, 0, -10), c.diagonal / std::sqrt(3.0f));
        mc->lodBias = c.lodBias;
        EXPECT_EQ(Visible(mc), c.visible) << c.diagonal << " " << c.lodBias;
        mScene.RemoveEntity(mc->entity);
    }
}

TEST_F(SceneQueryTest, PassMasksKeepOnlyDrawablesWithTheFlags)
{
    MeshComponent* plain = AddBox(Vector3(0, 0, -20));
    MeshComponent* noReflection = AddBox(Vector3(2, 0, -20));
    MeshComponent* noShadow = AddBox(Vector3(-2, 0, -20));
    MeshComponent* behind = AddBox(Vector3(0, 0, 20));
    noReflection->drawFlags &= ~Drawable::DRAW_REFLECTION;
    noShadow->drawFlags &= ~Drawable::DRAW_CAST_DYN_SHADOWS;
    struct Case
    {
        MeshComponent* d;
        uint32_t mask;
        bool visible;
    };
    // A drawable must carry the flag a pass asks for. Taking one flag away removes the box from
    // that pass and leaves it in the others, which is why the same boxes appear here with
    // different masks.
    const Case cases[] = {{plain, CULL_MAIN, true},          {plain, CULL_REFLECTION, true},
                          {noReflection, CULL_MAIN, true},   {noReflection, CULL_REFLECTION, false},
                          {noShadow, CULL_MAIN, true},       {noShadow, CULL_SHADOW_CASTERS, false},
                          {noShadow, CULL_REFLECTION, true}, {behind, CULL_MAIN, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Visible(c.d, c.mask), c.visible) << c.mask;
}

TEST_F(SceneQueryTest, RaycastNeverHitsTheIgnoredLeafAndPrefersNearerTrees)
{
    // Scales are side lengths: the ball's near face is at 5 - 0.05 = 4.95 and the wall's at 10 - 1
    // = 9, the distances expected below.
    MeshComponent* ball = AddBox(Vector3(0, 0, -5), 0.1f);
    MeshComponent* wall = AddBox(Vector3(0, 0, -10), 2.0f);
    RayHit hit;
    ASSERT_TRUE(mScene.Raycast(Vector3(0, 0, 0), Vector3(0, 0, -50), -1, hit));
    EXPECT_EQ(hit.object, ball);
    EXPECT_NEAR(hit.distance, 4.95f, 1e-3f);
    ASSERT_TRUE(mScene.Raycast(Vector3(0, 0, 0), Vector3(0, 0, -50), ball->proxy, hit));
    EXPECT_EQ(hit.object, wall);
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);
    EXPECT_EQ(hit.ignoreProxy, ball->proxy);

    // Inactive and non-colliding entities are not hit; a segment too short misses.
    wall->entity->SetFlag(Entity::FLAG_COLLIDE, false);
    EXPECT_FALSE(mScene.Raycast(Vector3(0, 0, 0), Vector3(0, 0, -50), ball->proxy, hit));
    wall->entity->SetFlag(Entity::FLAG_COLLIDE, true);
    // The segment ends at z = -4, before the ball at 4.95. A miss sets the distance to -1, which
    // the random test relies on as well.
    EXPECT_FALSE(mScene.Raycast(Vector3(0, 0, 0), Vector3(0, 0, -4), -1, hit));
    EXPECT_EQ(hit.distance, -1.0f);

    FakeFoliage trees;
    SceneServices_SetFoliage(&trees);
    trees.segmentHit = 3.0f;  // a tree in front of everything: its distance, no object
    ASSERT_TRUE(mScene.Raycast(Vector3(0, 0, 0), Vector3(0, 0, -50), -1, hit));
    EXPECT_EQ(hit.object, nullptr);
    EXPECT_EQ(hit.distance, 3.0f);
    trees.segmentHit = 7.0f;  // behind the ball
    ASSERT_TRUE(mScene.Raycast(Vector3(0, 0, 0), Vector3(0, 0, -50), -1, hit));
    EXPECT_EQ(hit.object, ball);
    // The service holds a pointer to a local object, so it is cleared before the test ends.
    SceneServices_SetFoliage(nullptr);
}

TEST_F(SceneQueryTest, TriangleContactsCarryTheirSurfaces)
{
    Material* grass = Material_Create();
    ASSERT_NE(grass, nullptr);
    grass->AddRef();
    grass->surfacePhysics.Friction = 0.9f;
    MeshComponent* ground = AddBox(Vector3(0, -0.5f, 0), 1.0f);
    ground->SetMaterial(grass, 0);
    FakeFoliage trees;
    Mesh* trunk = MakeBoxMesh("trunk", 0.5f, 0.5f, 0.5f);
    trees.tree = &trunk->collision;
    // This puts the trunk's left face at x = 0, standing on the ground's top at y = 0. The small
    // sphere at (0, 0.01, 0) therefore touches both: it is 0.01 from the ground, less than its
    // radius of 0.02135, and its centre lies on the trunk's face.
    trees.treeAt = Vector3(0.5f, 0.5f, 0.0f);
    SceneServices_SetFoliage(&trees);

    CollisionContactList contacts;
    const int n = mScene.CollectTriangles(-1, Vector3(0, 0.01f, 0), 0.02135f, contacts, 0, 0.0f);
    ASSERT_GT(n, 0);
    bool sawMesh = false, sawTree = false;
    for (const CollisionContact& c : contacts)
    {
        if (c.object == ground->entity)
        {
            sawMesh = true;
            EXPECT_EQ(c.surface.Friction, 0.9f);
        }
        else
        {
            sawTree = true;
            EXPECT_EQ(c.surface.Friction, 0.35f);
            EXPECT_EQ(c.surface.Factor7, 0.9f);
        }
    }
    EXPECT_TRUE(sawMesh);
    EXPECT_TRUE(sawTree);
    // At y = 50 the fake still offers its tree and the ground is ignored by its proxy, so a count
    // of 0 shows that the tree's distant triangles are dropped.
    EXPECT_EQ(mScene.CollectTriangles(ground->proxy, Vector3(0, 50, 0), 0.02f, contacts, 0, 0.0f), 0);
    SceneServices_SetFoliage(nullptr);
    // The trunk goes after the foliage service is cleared, since the fake still points at its
    // collision.
    DeleteMesh(trunk);
}

TEST_F(SceneQueryTest, WaterLevelIsNeverBelowZeroOrTheSea)
{
    FakeEnvironment env;
    SceneServices_SetEnvironment(&env);
    AddBox(Vector3(0, 3, 0));  // not water
    env.seaLevel = -5.0f;
    // The level is the larger of 0 and the sea. The box overhead, with its top at 3.5, adds
    // nothing as it is not water.
    EXPECT_EQ(mScene.GetWaterLevel(Vector3(0, 0, 0)), 0.0f);
    env.seaLevel = 12.0f;
    EXPECT_EQ(mScene.GetWaterLevel(Vector3(0, 0, 0)), 12.0f);
    Zek::TSmallArray<Drawable*, 64> candidates;
    // Candidates are picked by their extent in x and z, before it is known whether they are water:
    // the plain box counts at x = 0 and not at x = 5, beyond its edge at 0.5.
    EXPECT_EQ(mScene.QueryWaterCandidates(Zek::Vector2(0.0f, 0.0f), candidates), 1);
    candidates.Clear();
    EXPECT_EQ(mScene.QueryWaterCandidates(Zek::Vector2(5.0f, 0.0f), candidates), 0);
    SceneServices_SetEnvironment(nullptr);
}

// The cull against a scan of every drawable for views chosen to take the tree's shortcuts: everything in
// view (the root wholly inside), nothing in view, narrow and wide views that cut across many nodes, views
// from inside the crowd, straight down and orthographic, with exact and with fattened leaf boxes.
TEST_F(SceneQueryTest, CullFindsWhatAScanFindsForATableOfViews)
{
    extern CConsoleVar query_test;
    std::mt19937 rng(23);
    // Written by hand on top of mt19937, whose numbers are set by the standard, while the values
    // of uniform_real_distribution may differ between libraries. The result runs from lo up to but
    // not including hi, in 10000 steps.
    auto uniform = [&rng](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rng() % 10000) / 10000.0f; };
    std::vector<MeshComponent*> all;
    for (int i = 0; i < 600; ++i)
    {
        const uint32_t flags = rng() % 3 ? 0u : static_cast<uint32_t>(Entity::FLAG_DYNAMIC);
        MeshComponent* mc =
            AddBox(Vector3(uniform(-300, 300), uniform(-5, 25), uniform(-300, 300)), uniform(0.3f, 12.0f), flags);
        // Zero and negative biases take the size test's rooted form.
        const float biases[] = {1.0f, 0.5f, 2.0f, 0.0f, -1.0f, 1.5f};
        // With a bias of 0 or less the limit is 0 or negative, so the box counts as too small at a
        // distance above 0. Comparing squares instead would read -1 as 1 and could keep it.
        mc->lodBias = biases[rng() % 6];
        if (rng() % 5 == 0)
            mc->drawFlags &= ~Drawable::DRAW_CAST_DYN_SHADOWS;
        all.push_back(mc);
    }
    for (int i = 0; i < 100; ++i)
        all[rng() % all.size()]->entity->SetLocalPosition(Vector3(uniform(-300, 300), 0, uniform(-300, 300)));

    struct View
    {
        Vector3 eye;
        Vector3 target;
        Vector3 up;
        float fov;  // 0: orthographic, 700 m across
        int queryTest;
        uint32_t mask;
        bool seesSome;  // so that two empty sets do not pass for agreement
    };
    const Vector3 y(0, 1, 0);
    const Vector3 north(0, 0, -1);
    const View views[] = {
        {{0, 400, 2500}, {0, 0, 0}, y, 40, 0, CULL_MAIN, true},            // all of it
        {{0, 400, 2500}, {0, 0, 0}, y, 40, 1, CULL_SHADOW_CASTERS, true},  // all of it, fat leaves
        {{0, 10, 0}, {0, 10, -100}, y, 90, 0, CULL_MAIN, true},            // from the middle
        {{0, 10, 0}, {100, 0, 0}, y, 150, 1, CULL_MAIN, true},             // very wide, fat leaves
        {{0, 30, 320}, {0, 0, -300}, y, 3, 0, CULL_MAIN, true},            // a slit across the field
        {{0, 500, 0}, {0, 0, 0}, north, 60, 0, CULL_MAIN, true},           // straight down
        {{0, 500, 0}, {0, 0, 0}, north, 0, 0, CULL_SHADOW_CASTERS, true},  // orthographic
        {{0, 10, 0}, {0, 1000, 0}, north, 30, 0, CULL_MAIN, false},        // up at the sky
        {{0, 10, 4000}, {0, 10, 5000}, y, 60, 0, CULL_MAIN, false},        // away from it all
        {{-290, 3, -290}, {300, 0, 300}, y, 50, 1, CULL_MAIN, true},       // corner to corner
    };
    for (const View& v : views)
    {
        query_test.SetInt(v.queryTest);
        if (v.fov > 0.0f)
            mCamera->SetPerspective(v.fov, 1, 5000, 16.0f / 9.0f);
        else
            mCamera->SetOrthographic(350, 350, 1, 5000);
        mCamera->entity->SetLookAt(v.eye, v.target, v.up);
        mScene.Cull(mCamera, gVisibleSet, v.mask);
        std::vector<Drawable*> got(gVisibleSet.drawables.begin(), gVisibleSet.drawables.end());

        const Zek::Frustum& f = mCamera->GetFrustum();
        const Vector3 eye = mCamera->GetPosition();
        // Distance times this factor is the half diagonal that just meets the threshold, before
        // the bias. For fov 60 it is 0.0032, so a box 100 away needs a half diagonal of 0.32. For
        // an orthographic view it is 0 and not used.
        const float factor = 6.0f * std::tan(v.fov * 0.5f * 3.1415927f / 180.0f) / 1080.0f;
        // Matches the half width of 350 set above. 1080 / 700 = 1.54 pixels per unit, so an
        // orthographic view drops boxes with a diagonal below 3.89.
        const float pixelsPerUnit = 1080.0f / 700.0f;
        std::vector<Drawable*> want;
        for (MeshComponent* mc : all)
        {
            if (mc->proxy == -1 || (mc->drawFlags & v.mask) != v.mask)
                continue;
            const Zek::AABB& box = mc->GetWorldBounds();
            // With query_test at 1 the cull tests the leaf's fattened box and not the exact
            // bounds, so the scan has to do the same or it could report fewer. The size test below
            // uses the exact bounds in both modes.
            if (!f.IntersectsAABB(v.queryTest == 0 ? box : mScene.drawableTree.nodes[mc->proxy].box))
                continue;
            const bool small =
                v.fov > 0.0f ? (box.GetCenter() - eye).Length() * factor > (box.GetSize() * 0.5f).Length() * mc->lodBias
                             : 6.0f > box.GetSize().Length() * pixelsPerUnit;
            if (!small)
                want.push_back(mc);
        }
        // The order of the tree walk does not matter, so both lists are sorted. They are compared
        // whole, and a drawable found twice would fail.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "view from (" << v.eye.x << ", " << v.eye.y << ", " << v.eye.z << ") fov " << v.fov;
        if (v.seesSome)
        {
            EXPECT_FALSE(want.empty());
        }
    }
    query_test.SetInt(0);
}

// Random scenes against brute force: the tree walks must find exactly what a scan of every drawable does.
TEST_F(SceneQueryTest, QueriesAgreeWithABruteForceScan)
{
    std::mt19937 rng(11);
    auto uniform = [&rng](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rng() % 10000) / 10000.0f; };
    std::vector<MeshComponent*> all;
    for (int i = 0; i < 400; ++i)
    {
        const uint32_t collide = Entity::FLAG_COLLIDE;
        const uint32_t dynamic = Entity::FLAG_DYNAMIC;
        const uint32_t flags = (rng() % 5 ? collide : 0u) | (rng() % 3 ? 0u : dynamic);
        MeshComponent* mc =
            AddBox(Vector3(uniform(-200, 200), uniform(-20, 20), uniform(-200, 200)), uniform(0.2f, 8.0f), flags);
        mc->lodBias = uniform(0.5f, 2.0f);
        if (rng() % 7 == 0)
            mc->drawFlags &= ~Drawable::DRAW_REFLECTION;
        if (rng() % 9 == 0)
            mc->entity->SetActive(false);
        all.push_back(mc);
    }
    // Move some after insertion, so that fattened leaves are exercised.
    for (int i = 0; i < 60; ++i)
        all[rng() % all.size()]->entity->SetLocalPosition(Vector3(uniform(-200, 200), 0, uniform(-200, 200)));

    for (int round = 0; round < 25; ++round)
    {
        // Cull from a random pose.
        mCamera->entity->SetLookAt(Vector3(uniform(-150, 150), uniform(0, 50), uniform(-150, 150)),
                                   Vector3(uniform(-50, 50), 0, uniform(-50, 50)), Vector3(0, 1, 0));
        const uint32_t mask = round % 3 == 0 ? CULL_REFLECTION : CULL_MAIN;
        mScene.Cull(mCamera, gVisibleSet, mask);
        std::vector<Drawable*> got(gVisibleSet.drawables.begin(), gVisibleSet.drawables.end());
        std::vector<Drawable*> want;
        const Zek::Frustum& f = mCamera->GetFrustum();
        const Vector3 eye = mCamera->GetPosition();
        const float factor = 6.0f * std::tan(30.0f * 3.1415927f / 180.0f) / 1080.0f;
        for (MeshComponent* mc : all)
        {
            if (mc->proxy == -1 || (mc->drawFlags & mask) != mask)
                continue;
            const Zek::AABB& box = mc->GetWorldBounds();
            if (!f.IntersectsAABB(box))
                continue;
            if ((box.GetCenter() - eye).Length() * factor > (box.GetSize() * 0.5f).Length() * mc->lodBias)
                continue;
            want.push_back(mc);
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "cull round " << round;

        // Ray cast.
        const Vector3 start(uniform(-200, 200), uniform(-20, 20), uniform(-200, 200));
        const Vector3 end(uniform(-200, 200), uniform(-20, 20), uniform(-200, 200));
        // The picked drawable may have no leaf; the proxy is then -1 and excludes nothing that is
        // in the tree.
        const int ignore = all[rng() % all.size()]->proxy;
        RayHit hit;
        mScene.Raycast(start, end, ignore, hit);
        Vector3 dir = end - start;
        const float length = dir.Normalize();
        // Starts at -1, the distance Raycast reports for a miss, so hits and misses go through the
        // same comparison below.
        float best = -1.0f;
        for (MeshComponent* mc : all)
        {
            if (!mc->entity->IsCollidable() || mc->proxy == ignore)
                continue;
            Zek::Ray ray(start, dir, length);
            const float t = MeshCollision::RayCast(ray, mc->collision, &mc->entity->GetWorldMatrix(), nullptr);
            // Keeps the nearest hit within the segment; dir has length 1, so t is a distance and
            // can be held against length.
            if (t >= 0.0f && t <= length && (best < 0.0f || t < best))
                best = t;
        }
        EXPECT_NEAR(hit.distance, best, 1e-3f) << "ray round " << round;

        // Box and triangle queries.
        const Vector3 centre(uniform(-200, 200), uniform(-10, 10), uniform(-200, 200));
        const float radius = uniform(1, 30);
        const Zek::AABB box(centre, radius);
        for (bool collidableOnly : {false, true})
        {
            Zek::TSmallArray<Drawable*, 16> list;
            mScene.QueryBox(box, ignore, list, collidableOnly);
            std::vector<Drawable*> gotBox(list.begin(), list.end());
            std::vector<Drawable*> wantBox;
            // Overlap is judged by the leaf boxes, which can be larger than the exact bounds after
            // a move. QueryBox answers at that level, so a scan with exact bounds could find
            // fewer.
            for (MeshComponent* mc : all)
                if (mc->proxy != -1 && mc->proxy != ignore && mScene.drawableTree.nodes[mc->proxy].box.Overlaps(box) &&
                    (!collidableOnly || mc->entity->IsCollidable()))
                    wantBox.push_back(mc);
            std::sort(gotBox.begin(), gotBox.end());
            std::sort(wantBox.begin(), wantBox.end());
            EXPECT_EQ(gotBox, wantBox) << "box round " << round;
        }
        CollisionContactList contacts;
        const int n = mScene.CollectTriangles(ignore, centre, radius * 0.2f, contacts, 0, 0.0f);
        int expected = 0;
        for (MeshComponent* mc : all)
        {
            if (mc->proxy == -1 || mc->proxy == ignore || !mc->entity->IsCollidable() ||
                !mScene.drawableTree.nodes[mc->proxy].box.Overlaps(Zek::AABB(centre, radius * 0.2f)))
                continue;
            // A fresh list for each mesh, so the contacts of earlier meshes do not use up the room
            // and cut the sum short.
            CollisionContactList own;
            expected += MeshCollision::QuerySphere(centre, radius * 0.2f, mc->collision, mc->entity->GetWorldMatrix(),
                                                   own, 0, 0.0f);
        }
        // CollectTriangles fills a single list with room for kMaxContacts, so a larger total is
        // cut to that.
        EXPECT_EQ(n, std::min(expected, MeshCollision::kMaxContacts)) << "triangles round " << round;
    }
}
