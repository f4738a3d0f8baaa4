/*
 * Drives the cloth simulation directly and through the component that draws it. The first tests
 * build a ClothSim and check its springs, its fixed-step timer, the limit on spring length and its
 * fixed particles. The later ones load components from JSON and follow the cloth that components
 * with the same ClothRef share through gClothCache, from the first load to the last delete. Step
 * rate and gravity are global to all cloths, so the fixture puts both back after each test.
 */
#include "tests/engine/scene/ComponentTestSupport.h"
#include "tests/support/Mutate.h"

#include "engine/core/ConsoleVar.h"
#include "engine/scene/Cloth.h"
#include "engine/scene/Entity.h"

#include <cmath>
#include <cstring>

namespace
{

// The variable registered under exactly that name, or null.
CConsoleVar* FindConsoleVar(const char* name)
{
    // A bucket can chain several names, so each entry's full name is compared. The cast is right
    // only for a name registered as a console variable, not for a plain command.
    for (CommandEntry* e = CCommandManager::Get()->GetBucket(name); e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return static_cast<CConsoleVar*>(e->userData);
    return nullptr;
}

class ClothTest : public ComponentFixture
{
protected:
    void TearDown() override
    {
        cloth_StepsPerSec.SetFloat(60.0f);
        ClothSim::SetGravity(Zek::Vector3(0.0f, -9.8f, 0.0f));
        ComponentFixture::TearDown();
    }
    // The JSON is freed as soon as Load returns, so the component must keep nothing that points
    // into it. The caller deletes the component or hands it to an entity.
    ClothComponent* LoadCloth(const std::string& json)
    {
        cJSON* object = Parse(json);
        ClothComponent* c = new ClothComponent();
        c->Load(object);
        cJSON_Delete(object);
        return c;
    }
};

TEST_F(ClothTest, ResolutionGivesTheSpringGroupsAndIsClampedToWhatSixteenBitIndicesHold)
{
    struct Case
    {
        int n, expectedN, structural, shear, flexion;
    };
    // For N points a side there are 2N(N - 1) structural springs, 2(N - 1)^2 shear and 2N(N - 2)
    // flexion: 12, 8 and 6 for N = 3. The mesh has two vertices per particle, so 181 gives 65522,
    // which 16-bit indices can reach, while 182 would give 66248.
    const Case cases[] = {
        {2, 2, 4, 2, 0}, {3, 3, 12, 8, 6}, {1, 2, 4, 2, 0}, {-5, 2, 4, 2, 0}, {500, 181, 65160, 64800, 64798}};
    for (const Case& c : cases)
    {
        ClothSim sim(c.n, Zek::Vector2(0.4f, 0.4f), 235.0f, 0.1f);
        SCOPED_TRACE(c.n);
        EXPECT_EQ(sim.N, c.expectedN);
        EXPECT_EQ(sim.GetParticleCount(), c.expectedN * c.expectedN);
        EXPECT_EQ(sim.structuralCount, c.structural);
        EXPECT_EQ(sim.shearCount, c.shear);
        EXPECT_EQ(sim.flexionCount, c.flexion);
        EXPECT_EQ(sim.springs.Count(), c.structural + c.shear + c.flexion);
    }
    EXPECT_TRUE(LogHas("Cloth resolution 500 too large, using 181"));
}

TEST_F(ClothTest, FixedStepsCarryTheirDebtIntoTheNextFrame)
{
    ClothSim sim(2, Zek::Vector2(0.4f, 0.4f), 235.0f, 0.1f);
    int steps[2] = {};
    // Steps of 1/60 s run while the accumulator is above zero. The first frame goes from 0.02 to
    // 0.0033 to -0.0133, two steps; the second starts at 0.0067 and needs one, which leaves -0.01.
    for (int frame = 0; frame < 2; ++frame)
    {
        const float before = sim.timer.accumulator;
        sim.Update(0.02f, Zek::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
        // The number of steps is worked out from the time they drained, at 60 steps to the second.
        steps[frame] = static_cast<int>(std::lround((before + 0.02f - sim.timer.accumulator) * 60.0f));
        EXPECT_EQ(sim.changed, 1);
    }
    EXPECT_EQ(steps[0], 2);
    EXPECT_EQ(steps[1], 1);
    EXPECT_NEAR(sim.timer.accumulator, -0.01f, 1e-5f);

    // A rate of 0 or below, or one that is not a number, steps nothing and returns.
    for (float rate : {0.0f, -30.0f, std::nanf(""), INFINITY})
    {
        cloth_StepsPerSec.SetFloat(rate);
        const float before = sim.timer.accumulator;
        sim.Update(0.1f, Zek::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
        EXPECT_EQ(sim.changed, 0) << rate;
        // The frame's time is still added though no step drains it, so the accumulator grows by
        // 0.1 with each rate and is read anew before each update.
        EXPECT_NEAR(sim.timer.accumulator, before + 0.1f, 1e-6f) << rate;
    }
}

TEST_F(ClothTest, TheStepRateIsAFloatAndAHugeRateCannotHoldTheFrame)
{
    struct Case
    {
        float rate;
        float dt;
        int steps;          // steps run in the one update
        float accumulator;  // left for the next frame
    };
    // 0.5 steps per second: one step of 2 s makes up a frame of 0.2 s and leaves a debt of 1.8 s. A rate
    // of 1e12 (or one whose step no longer drains a second's accumulator) stops at 1000 steps and drops
    // the rest of the frame's time.
    const Case cases[] = {{0.5f, 0.2f, 1, -1.8f}, {1e12f, 0.2f, 1000, 0.0f}, {1e30f, 1.0f, 1000, 0.0f}};
    // The slot test below sees only whether the number of steps is odd: one step leaves slot 1
    // current, 1000 steps leave slot 0.
    for (const Case& c : cases)
    {
        cloth_StepsPerSec.SetFloat(c.rate);
        ClothSim sim(2, Zek::Vector2(0.4f, 0.4f), 235.0f, 0.1f);
        sim.Update(c.dt, Zek::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(sim.changed, 1);
        EXPECT_NEAR(sim.timer.accumulator, c.accumulator, 1e-5f);
        // Each step swaps the current position slot.
        EXPECT_EQ(sim.current, c.steps % 2);
    }
    // Logged once for the update, not once for each step.
    EXPECT_EQ(LogCount("cloth_StepsPerSec 1e+12 asks for more than 1000 steps in a frame"), 1);
}

TEST_F(ClothTest, TheSpringDebugSwitchesAreRegistered)
{
    struct Case
    {
        const char* name;
        bool value;
    };
    const Case cases[] = {
        {"cloth_Dbg", false}, {"cloth_DbgStructural", true}, {"cloth_DbgShear", true}, {"cloth_DbgFlexion", true}};
    for (const Case& c : cases)
    {
        CConsoleVar* v = FindConsoleVar(c.name);
        // An assert rather than an expect, because the lines after it read through the pointer.
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->GetType(), CConsoleVar::TYPE_BOOL) << c.name;
        EXPECT_EQ(v->GetBool(), c.value) << c.name;
    }
    EXPECT_EQ(cloth_StepsPerSec.GetType(), CConsoleVar::TYPE_FLOAT);
    EXPECT_EQ(cloth_StepsPerSec.GetFloat(), 60.0f);
}

TEST_F(ClothTest, AClampedSpringWithOneFixedEndMovesOnlyTheFreeParticle)
{
    // Without gravity and with zero stiffness, only the limit on spring length can move the free
    // particle.
    ClothSim::SetGravity(Zek::Vector3(0.0f, 0.0f, 0.0f));
    struct Case
    {
        int freeParticle;
        int fixedSelectors[3];
        Zek::Vector3 start;
        Zek::Vector3 expected;
    };
    // Particle 0 at (0, 0), 1 at (0.4, 0), 2 at (0, 0.4), 3 at (0.4, 0.4); rest 0.4, longest 0.44.
    const Case cases[] = {
        {1, {0, 3, 0}, Zek::Vector3(0.8f, 0.0f, 0.0f), Zek::Vector3(0.44f, 0.0f, 0.0f)},
        {0, {2, 3, 4}, Zek::Vector3(-0.4f, 0.0f, 0.0f), Zek::Vector3(-0.04f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        ClothSim sim(2, Zek::Vector2(0.4f, 0.4f), 0.0f, 0.1f);
        for (int s : c.fixedSelectors)
            sim.SetFixed(s, true);
        // Taken before the free particle is displaced, as the places the other three must keep.
        Zek::Vector3 fixedBefore[4];
        for (int i = 0; i < 4; ++i)
            fixedBefore[i] = sim.GetPosition(i);
        ClothParticle& p = sim.particles[c.freeParticle];
        p.position[0] = c.start;
        // The previous position where the correction puts it, so the Verlet step adds no motion.
        p.position[1] = c.expected;
        sim.Update(1.0f / 60.0f, Zek::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
        SCOPED_TRACE(c.freeParticle);
        for (int i = 0; i < 4; ++i)
        {
            const Zek::Vector3 now = sim.GetPosition(i);
            const Zek::Vector3 want = i == c.freeParticle ? c.expected : fixedBefore[i];
            EXPECT_NEAR(now.x, want.x, 1e-5f);
            EXPECT_NEAR(now.y, want.y, 1e-5f);
            EXPECT_NEAR(now.z, want.z, 1e-5f);
        }
    }
}

TEST_F(ClothTest, WithoutWindTheFreeEdgeFallsAndThePinnedColumnStays)
{
    ClothSim sim(6, Zek::Vector2(0.4f, 0.4f), 235.0f, 0.1f);
    sim.SetFixed(0, true);
    // Particles are numbered row by row, so 5 * 6 is the first of the last row, in the pinned
    // column, and 5 * 6 + 5 is the free corner of that row.
    const Zek::Vector3 pinned = sim.GetPosition(5 * 6);
    const Zek::Vector3 freeCorner = sim.GetPosition(5 * 6 + 5);
    for (int i = 0; i < 30; ++i)
        sim.Update(1.0f / 60.0f, Zek::Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(sim.GetPosition(5 * 6).y, pinned.y);
    EXPECT_LT(sim.GetPosition(5 * 6 + 5).y, freeCorner.y - 0.01f);
    // With no wind, nothing pushes the cloth out of its plane.
    EXPECT_NEAR(sim.GetPosition(5 * 6 + 5).z, 0.0f, 1e-6f);
}

TEST_F(ClothTest, ComponentsWithOneClothRefShareTheFirstSetUp)
{
    ClothComponent* a =
        LoadCloth(R"({"Type":"ClothComponent","ClothRef":"00000000000000ab","Resolution":4,"Size":[2,1]})");
    // The cloth already exists under this key, so the resolution of 9 is not used.
    ClothComponent* b = LoadCloth(R"({"Type":"ClothComponent","ClothRef":"00000000000000ab","Resolution":9})");
    ASSERT_NE(a->shared, nullptr);
    EXPECT_EQ(a->shared, b->shared);
    EXPECT_EQ(b->shared->sim.N, 4);
    EXPECT_EQ(a->shared->refCount, 2);
    ASSERT_NE(a->shared->mesh.GetMesh(), nullptr);
    // Two sides of 4 x 4 points give 32 vertices; each of the 3 x 3 cells takes 12 indices, two
    // triangles a side.
    EXPECT_EQ(a->shared->mesh.GetVertexCount(), 32);
    EXPECT_EQ(a->shared->mesh.GetMesh()->GetIndexCount(), 12 * 9);
    // The bounds do not follow the size.
    EXPECT_EQ(b->localBounds.max.x, 0.4f);
    EXPECT_EQ(b->localBounds.min.y, -0.4f);

    // Saving writes the shared cloth's values, so b saves the resolution and size that a brought.
    cJSON* saved = b->Save();
    EXPECT_EQ(Json_GetUniqueId(saved, "ClothRef", Zek::UniqueId()), Zek::UniqueId(0xAB));
    EXPECT_EQ(Json_GetInt(saved, "Resolution", 0), 4);
    EXPECT_EQ(Json_GetVector2(saved, "Size", Zek::Vector2(0, 0)).x, 2.0f);
    cJSON_Delete(saved);

    // The cache entry lasts as long as one component holds the cloth; deleting the second removes
    // it.
    delete a;
    ASSERT_EQ(gClothCache.Count(), 1);
    delete b;
    EXPECT_EQ(gClothCache.Count(), 0);
}

TEST_F(ClothTest, ASizeThatIsNotFiniteOrTooLargeGivesTheDefaultSize)
{
    // One bad number rejects the pair: the valid 1 in the first two is replaced by 0.4 as well.
    // The limit applies to the magnitude, so -2000000 is too large.
    const char* const sizes[] = {"[1e30,1]", "[1,-2000000]", "\"0x0000C07F nan 0x0000803F 1\"",
                                 "\"0x0000807F inf 0x0 0\""};
    for (const char* size : sizes)
    {
        ClothComponent* c = LoadCloth(std::string(R"({"Type":"ClothComponent","Size":)") + size + "}");
        ASSERT_NE(c->shared, nullptr) << size;
        EXPECT_EQ(c->shared->sim.size.x, 0.4f) << size;
        EXPECT_EQ(c->shared->sim.size.y, 0.4f) << size;
        delete c;
    }
    EXPECT_EQ(LogCount("ClothComponent: \"Size\" is not finite or too large; the default size is used"), 4);
}

TEST_F(ClothTest, AComponentWithoutClothRefGetsANewOneThatItSaves)
{
    ClothComponent* c = LoadCloth(R"({"Type":"ClothComponent"})");
    ASSERT_NE(c->shared, nullptr);
    EXPECT_FALSE(c->shared->key.IsNull());
    cJSON* saved = c->Save();
    // Saving the new key lets a later load name the same cloth. Values left at their defaults are
    // not written.
    EXPECT_EQ(Json_GetUniqueId(saved, "ClothRef", Zek::UniqueId()), c->shared->key);
    EXPECT_EQ(cJSON_GetObjectItem(saved, "Resolution"), nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(saved, "Stiffness"), nullptr);
    cJSON_Delete(saved);
    delete c;
}

TEST_F(ClothTest, TheSharedClothStepsInTheFirstSubmitOfAFrameOnly)
{
    Entity* e = new Entity("Cloth");
    ClothComponent* c = LoadCloth(R"({"Type":"ClothComponent","ClothRef":"0000000000000042"})");
    ASSERT_TRUE(e->AddComponent(c));
    // Moves the frame number on once, so both submits below fall in the same frame: each queues
    // the cloth, but only the first adds the 0.05 s.
    NextFrame(0.05f);
    const float before = c->shared->sim.timer.total;
    EXPECT_EQ(c->Submit(nullptr), 1);
    EXPECT_EQ(c->Submit(nullptr), 1);
    EXPECT_FLOAT_EQ(c->shared->sim.timer.total, before + 0.05f);
    ASSERT_EQ(mQueue.items.size(), 2u);
    EXPECT_EQ(mQueue.items[0].submesh, &c->shared->mesh.GetMesh()->submeshes[0]);
    // The entity owns the component by now and deletes it too.
    e->Delete();
}

TEST_F(ClothTest, MutatedComponentJsonLoadsWithoutHarm)
{
    const std::string seed = R"({"Type":"ClothComponent","Enabled":true,"ClothRef":"00000000000000ab","Resolution":6,)"
                             R"("Stiffness":"0x436B0000 235","Elasticity":0.1,"Size":[0.4,0.4],"LodBias":1})";
    zeltest::Mutator mutator(24, {"-1", "1e9", "99999", "[", "]", "\"", ",", "null"});
    for (int i = 0; i < zeltest::FuzzCount(200); ++i)
    {
        // Text that is no longer JSON parses to null, and Load is given that as well.
        cJSON* json = Parse(mutator.Mutate(seed));
        ClothComponent* c = new ClothComponent();
        c->Load(json);
        // A load that fails can leave the component without a cloth.
        if (c->shared)
        {
            EXPECT_LE(c->shared->sim.N, ClothSim::kMaxResolution);
        }
        cJSON_Delete(json);
        delete c;
    }
    // Each deleted component gave back its reference, whatever its JSON had become.
    EXPECT_EQ(gClothCache.Count(), 0);
}

}  // namespace
