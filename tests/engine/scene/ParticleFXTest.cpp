/*
 * Runs particle effects through their life without a real renderer: JSON settings are loaded, the
 * effect is attached to an entity, Update or Start spawns particles, and Submit hands quads to a
 * recording queue. Expected counts follow from a spawn timer that gathers frame time and gives up
 * one interval per particle. Two global switches, fx_render and fx_update, are shared by the tests
 * and set back to true after each one.
 */
#include "tests/engine/scene/ComponentTestSupport.h"
#include "tests/support/Mutate.h"

#include "engine/core/ConsoleVar.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/ParticleFX.h"

namespace
{

// Each test starts with one empty entity and three materials, among them $Particle, which effects
// fall back to.
class ParticleFXTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        ASSERT_GE(LoadMaterials("<Mat Name=\"$default\" Prog=\"TestProg\"/>\n"
                                "<Mat Name=\"$Particle\" Prog=\"TestProg\" Blend=\"Blend\"/>\n"
                                "<Mat Name=\"fx_sand\" Prog=\"TestProg\"/>\n"),
                  0);
        mEntity = new Entity("FX");
    }
    void TearDown() override
    {
        // The switches are global, so a test that turns one off must not leave it off for the
        // next.
        fx_render.SetBool(true);
        fx_update.SetBool(true);
        // The entity takes the attached effect with it, and goes before the base fixture is torn
        // down.
        mEntity->Delete();
        ComponentFixture::TearDown();
    }
    // An effect loaded from the JSON members given (load defaults elsewhere), attached to the entity.
    ParticleFX* Make(const std::string& members)
    {
        // The members are spliced in after the type, with a comma only when there are any, so an
        // empty string still gives valid JSON.
        cJSON* json = Parse("{\"Type\":\"ParticleFX\"" + (members.empty() ? "" : "," + members) + "}");
        ParticleFX* fx = new ParticleFX();
        fx->Load(json);
        cJSON_Delete(json);
        EXPECT_TRUE(mEntity->AddComponent(fx));
        return fx;
    }

    Entity* mEntity = nullptr;
};

TEST_F(ParticleFXTest, LoopedEmissionSpawnsOncePerIntervalOnlyPastIt)
{
    ParticleFX* fx = Make(R"("Freq":5,"LifeTime":100)");
    struct Step
    {
        float dt;
        int live;
    };
    // The timer equal to the interval spawns nothing; past it one particle per 0.2 s.
    const Step steps[] = {{0.1f, 0}, {0.1f, 0}, {0.001f, 1}, {0.2f, 2}, {0.5f, 4}};
    for (const Step& s : steps)
    {
        fx->Update(s.dt);
        EXPECT_EQ(fx->GetLiveCount(), s.live);
    }
    EXPECT_TRUE(fx->IsBuilt());
    EXPECT_EQ(fx->GetMaterial(0)->GetName(), "$Particle");
}

// Ten particles over one second make an interval of 0.1, and the burst stops once its ten are out.
TEST_F(ParticleFXTest, ABurstEmitsItsParticlesOverItsLengthOnce)
{
    ParticleFX* fx = Make(R"("Looped":false,"NumParticles":10,"BurstLength":1,"LifeTime":100)");
    // A burst waits for Start, so a whole second of updates before it spawns nothing.
    fx->Update(1.0f);
    EXPECT_EQ(fx->GetLiveCount(), 0);
    fx->Start(true);
    int counts[12];
    for (int& c : counts)
    {
        // The step is slightly longer than the interval because the timer must go past it. Each of
        // the first ten updates then spawns one particle and the last two none.
        fx->Update(0.1001f);
        c = fx->GetLiveCount();
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(counts[i], i < 10 ? i + 1 : 10) << i;

    // Without InitialActive a burst never runs.
    ParticleFX* idle = new ParticleFX();
    cJSON* json = Parse(R"({"Looped":false,"InitialActive":false,"NumParticles":10})");
    idle->Load(json);
    cJSON_Delete(json);
    idle->Start(true);
    idle->Update(2.0f);
    EXPECT_EQ(idle->GetLiveCount(), 0);
    // This effect was never attached to an entity, so it is deleted by hand.
    delete idle;
}

TEST_F(ParticleFXTest, AHugeRateOrATinyBurstSpawnsWhatFitsInOneUpdateAndReturns)
{
    // Intervals far below the frame (down to ones that no longer change the timer when subtracted): one
    // update spawns what there is room for, or what the burst still holds, and leaves the timer above 0 and
    // not above one interval.
    struct Case
    {
        const char* members;
        bool start;
        int live;
        float interval;
    };
    // The last case spawns nothing, since single spawning waits for Start, yet its timer must come
    // down to one interval all the same.
    const Case cases[] = {
        {R"("Freq":1e12,"NumParticles":50,"LifeTime":100)", false, 50, 1e-12f},
        {R"("Freq":1e38,"NumParticles":7,"LifeTime":100)", false, 7, 1e-38f},
        {R"("Looped":false,"BurstLength":1e-30,"NumParticles":20,"LifeTime":100)", true, 20, 5e-32f},
        {R"("Looped":false,"SpawnSingle":true,"BurstLength":1e-30,"NumParticles":20)", false, 0, 5e-32f},
    };
    for (const Case& c : cases)
    {
        // One effect per entity: a fresh entity for each case.
        mEntity->Delete();
        mEntity = new Entity("FX");
        ParticleFX* fx = Make(c.members);
        if (c.start)
            fx->Start(true);
        fx->Update(0.02f);
        SCOPED_TRACE(c.members);
        EXPECT_EQ(fx->GetLiveCount(), c.live);
        EXPECT_GT(fx->spawnTimer, 0.0f);
        // The small factor leaves room for float rounding in the interval.
        EXPECT_LE(fx->spawnTimer, c.interval * 1.0001f);
        // Full: the next update spawns nothing more.
        fx->Update(0.02f);
        EXPECT_EQ(fx->GetLiveCount(), c.live);
    }
}

TEST_F(ParticleFXTest, ParticlesFadeOverTheirLastSecondAndTakeAtlasCellsInTurn)
{
    ParticleFX* fx = Make(R"("SpawnSingle":true,"LifeTime":1.5,"Atlas":true,"AtlasSideLength":4,"NumParticles":20)");
    // Rebuild makes room for the particles, so Spawn can be called directly without running the
    // timer.
    fx->Rebuild(20);
    for (int i = 0; i < 17; ++i)
        fx->Spawn();
    const FxParticle& first = fx->particles[0];
    const FxParticle& seventeenth = fx->particles[16];
    // Four cells a side make each cell 0.25 wide. Cells run from left to right starting at v =
    // 0.75, so the fifth particle begins the next row at v = 0.5 and the seventeenth is back at
    // the first cell.
    EXPECT_EQ(first.corners[0], Zek::Vector2(0.0f, 0.75f));
    EXPECT_EQ(first.corners[2], Zek::Vector2(0.25f, 1.0f));
    EXPECT_EQ(fx->particles[1].corners[0], Zek::Vector2(0.25f, 0.75f));
    EXPECT_EQ(fx->particles[4].corners[0], Zek::Vector2(0.0f, 0.5f));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(seventeenth.corners[k], first.corners[k]);

    fx->Update(1.0f);
    ASSERT_EQ(fx->GetLiveCount(), 17);
    // After 1 s of a 1.5 s life 0.5 s remains, and half of 255 is cut down to 127.
    EXPECT_EQ(fx->particles[0].colour.a, 127);
}

TEST_F(ParticleFXTest, SpawnSingleAddsThreeWhileThereIsRoom)
{
    ParticleFX* fx = Make(R"("SpawnSingle":true,"NumParticles":5,"LifeTime":100)");
    // However long the update, a single-spawn effect waits for Start.
    fx->Update(10.0f);
    EXPECT_EQ(fx->GetLiveCount(), 0);
    fx->Start(false);
    EXPECT_EQ(fx->GetLiveCount(), 3);
    fx->Start(false);
    // Three more would make 6, past the limit of 5, so none are added instead of the two that
    // would fit.
    EXPECT_EQ(fx->GetLiveCount(), 3);
    // Cutting the live list to two makes room for a full group again: 2 + 3 = 5.
    fx->particles.SetCount(2, false);
    fx->Start(false);
    EXPECT_EQ(fx->GetLiveCount(), 5);
}

TEST_F(ParticleFXTest, SubmitDrawsCameraFacingQuadsAndTheShiftedCopy)
{
    CCamera* camera = CreateCameraEntity("Cam");
    ParticleFX* fx = Make(R"("LifeTime":100,"Freq":10,"DrawExtra":true,"EmitterAreaLength":3,"Material":"fx_sand")");
    // At 10 per second, 0.25 s passes two intervals and leaves half of one on the timer.
    fx->Update(0.25f);
    ASSERT_EQ(fx->GetLiveCount(), 2);
    EXPECT_EQ(fx->Submit(camera), 2);
    ASSERT_EQ(mQueue.items.size(), 2u);
    EXPECT_EQ(mQueue.items[0].world, Zek::Matrix4(Zek::kIdentity));
    EXPECT_EQ(mQueue.items[0].material->GetName(), "fx_sand");
    // The extra copy reuses the same quads and differs only in its world matrix, moved along z by
    // twice the emitter length of 3.
    EXPECT_EQ(mQueue.items[1].world.GetTranslation(), Zek::Vector3(0.0f, 0.0f, 6.0f));
    // Two quads of two triangles each need 2 * 6 = 12 indices.
    EXPECT_EQ(fx->submesh.indexCount, 12);

    // The vertices are read from the buffer's own shadow copy when it has one, otherwise from the
    // memory the GL recorder handed out for mapping.
    const ParticleVertex* v = reinterpret_cast<const ParticleVertex*>(
        fx->geom.vertexBuffer->shadow ? fx->geom.vertexBuffer->shadow : GlRecorder::Fake().mapped.data());
    const FxParticle& p = fx->particles[0];
    // Size is half the quad's side: corner 0 lies one size to the left of the particle and one
    // below it, as seen by the camera. Corner 2 is the opposite one.
    const Zek::Vector3 corner0 = p.position - camera->GetRight() * p.size - camera->GetUp() * p.size;
    EXPECT_NEAR(v[0].position[0], corner0.x, 1e-5f);
    EXPECT_NEAR(v[0].position[1], corner0.y, 1e-5f);
    EXPECT_EQ(v[2].uv[0], 1.0f);
    EXPECT_EQ(v[2].uv[1], 1.0f);

    mQueue.items.clear();
    fx_render.SetBool(false);
    // With the switch off the main quads are dropped, but the shifted copy is still submitted.
    EXPECT_EQ(fx->Submit(camera), 1);
    ASSERT_EQ(mQueue.items.size(), 1u);
    EXPECT_EQ(mQueue.items[0].world.GetTranslation(), Zek::Vector3(0.0f, 0.0f, 6.0f));
    DeleteCameraEntity(camera);
}

// The requested 40 particles are cut to one, which appears when the effect is added to the scene
// instead of through the timer.
TEST_F(ParticleFXTest, AHaloHasOneParticleAndNeitherMovesNorDraws)
{
    ParticleFX* fx = Make(R"("IsHalo":true,"NumParticles":40)");
    fx->OnAddedToScene();
    EXPECT_EQ(fx->numParticles, 1);
    ASSERT_EQ(fx->GetLiveCount(), 1);
    const Zek::Vector3 before = fx->particles[0].position;
    fx->Update(1.0f);
    EXPECT_EQ(fx->particles[0].position, before);
    // No camera is needed, as a halo submits nothing here.
    EXPECT_EQ(fx->Submit(nullptr), 0);
}

TEST_F(ParticleFXTest, OutOfRangeSettingsAreTamed)
{
    ParticleFX* fx = Make(R"("NumParticles":20000,"EmitterGeom":7,"Freq":-4,"AtlasSideLength":0)");
    EXPECT_EQ(fx->numParticles, ParticleFX::kMaxParticles);
    EXPECT_TRUE(LogHas("NumParticles 20000 out of range, using 16384"));
    // A cell's width is one divided by the side length, so 0 has to be raised to 1.
    EXPECT_EQ(fx->atlasSideLength, 1);
    mEntity->SetLocalPosition(Zek::Vector3(5.0f, 6.0f, 7.0f));
    // A negative rate spawns nothing (and ends); an unknown emitter kind emits like the cone.
    fx->Update(1.0f);
    EXPECT_EQ(fx->GetLiveCount(), 0);
    fx->Spawn();
    // Particles start at the entity's position, which is why it was moved away from the origin
    // first.
    EXPECT_EQ(fx->particles[0].position, Zek::Vector3(5.0f, 6.0f, 7.0f));
    EXPECT_GT(fx->particles[0].velocity.Length(), 0.99f);
}

// Mesh effects move entities instead of drawing quads. One child is repeated until there is an
// item for each of the three particles, and the child itself is switched off.
TEST_F(ParticleFXTest, UseMeshDrivesCopiesOfTheChildrenAndParticlesPastThemGetNone)
{
    Entity* child = new Entity("Leaf");
    mEntity->InsertChild(child, false);
    ParticleFX* fx = Make(R"("UseMesh":true,"NumParticles":3,"LifeTime":100,"Freq":100)");
    fx->Rebuild(3);
    ASSERT_NE(fx->itemEntity, nullptr);
    EXPECT_EQ(fx->itemEntity->GetName(), "EffectItems");
    ASSERT_EQ(fx->itemEntity->GetChildCount(), 3);
    EXPECT_EQ(fx->itemEntity->GetChild(2)->GetName(), "Leaf");
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(fx->itemEntity->GetChild(0)->IsActive());
    // Items lost on the way leave the particles past the rest without one.
    fx->itemEntity->GetChild(2)->Delete();
    for (int i = 0; i < 3; ++i)
        fx->Spawn();
    // The step is far shorter than the 0.01 s interval and the effect is already full, so this
    // only moves the particles and their items.
    fx->Update(0.001f);
    EXPECT_EQ(fx->GetLiveCount(), 3);
    EXPECT_EQ(fx->itemEntity->GetChild(1)->GetLocalPosition(), fx->particles[1].position);
    // The items are entities of their own, so the effect submits no quads.
    EXPECT_EQ(fx->Submit(nullptr), 0);
}

TEST_F(ParticleFXTest, SaveWritesOnlyWhatDiffersFromTheLoadDefaults)
{
    ParticleFX* fx = Make("");
    cJSON* saved = fx->Save();
    int keys = 0;
    // Type and Enabled are left out of the count because they may be written even when every
    // setting has its default.
    for (const cJSON* item = saved->child; item; item = item->next)
        keys += std::string(item->string) != "Type" && std::string(item->string) != "Enabled" ? 1 : 0;
    EXPECT_EQ(keys, 0);
    EXPECT_STREQ(Json_GetString(saved, "Type", ""), "ParticleFX");
    cJSON_Delete(saved);
    fx->freq = 7.0f;
    fx->SetMaterial("nothing here");
    saved = fx->Save();
    EXPECT_EQ(Json_GetFloat(saved, "Freq", 0.0f), 7.0f);
    // An unknown material name is not kept: the effect falls back to $Particle, and that is what
    // gets saved.
    EXPECT_STREQ(Json_GetString(saved, "Material", ""), "$Particle");
    cJSON_Delete(saved);
}

// Damaged settings may give odd effects, but updating, starting and submitting must return and the
// particle limit must hold.
TEST_F(ParticleFXTest, MutatedEffectJsonRunsWithoutHarm)
{
    const std::string seed =
        R"({"Type":"ParticleFX","Atlas":true,"AtlasSideLength":4,"Looped":true,"NumParticles":50,"Freq":20,)"
        R"("BurstLength":1,"LifeTime":0.5,"EmitterGeom":1,"EmitterSpeedY":[-1,1,0],"EmitterAreaLength":2,)"
        R"("Brownian":true,"Forces_y":-9.8,"Growth":0.3,"Damping":0.3,"DrawExtra":true,"Material":"fx_sand"})";
    zeltest::Mutator mutator(121, {"-1", "0", "1e30", "99999", "true", "false", "[", "]", ","});
    CCamera* camera = CreateCameraEntity("Cam");
    for (int i = 0; i < zeltest::FuzzCount(150); ++i)
    {
        cJSON* json = Parse(mutator.Mutate(seed));
        ParticleFX* fx = new ParticleFX();
        fx->Load(json);
        cJSON_Delete(json);
        Entity* e = new Entity("Fuzz");
        e->AddComponent(fx);
        for (int f = 0; f < 4; ++f)
        {
            fx->Update(0.1f);
            // Start is called after each update, with true only in the third round, so both
            // variants meet an effect that is already running.
            fx->Start(f == 2);
            EXPECT_LE(fx->GetLiveCount(), ParticleFX::kMaxParticles);
            fx->Submit(camera);
        }
        e->Delete();
    }
    DeleteCameraEntity(camera);
}

}  // namespace
