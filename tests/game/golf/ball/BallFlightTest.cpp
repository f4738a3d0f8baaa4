// The ball's flight, bounce and roll, headless: synthetic terrain zones and bare balls without entities.
#include "game/golf/ball/GolfBall.h"

#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

constexpr float kH = 1.0f / 60.0f;

// Zone (0, 0) with full-resolution heights from a function of the sample (i, j), 1 m per raw unit / 256.
class BallFlight : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreshZoneManager();
        gLandscapeSettings.heightScale = 256.0f;
        mZone = PlaceZone(Zek::Vector2i(0, 0), ZONE_LEVEL1, true);
        ASSERT_NE(mZone, nullptr);
        Fill([](int, int) { return 10; });
        gGolfPhysicsParams = GolfPhysicsParams();
        gDragFactor = 1.0f;
        // Every point lies on the default surface, with the ball physics of a fairway.
        mSavedSurface = gLandscapeSettings.defaultSurface;
        gLandscapeSettings.defaultSurface.globalSurfaceIdx = GLOBALSURFACE_CUSTOM;
        gLandscapeSettings.defaultSurface.golfPhysics = gDefaultGolfPhysics;
        gLandscapeSettings.defaultSurface.physics = SurfacePhysicsParams(0.35f, 0.45f, 0.15f, 0.05f, 1.0f);
    }
    void TearDown() override
    {
        gZoneManager.UnloadCourse();
        gLandscapeSettings.heightScale = 1.0f;
        gLandscapeSettings.defaultSurface = mSavedSurface;
    }
    template <class F>
    void Fill(F f)
    {
        for (int j = -1; j <= 1025; ++j)
            for (int i = -1; i <= 1025; ++i)
                mZone->hires->heights[(j + 1) * kHiresEdge + i + 1] = static_cast<uint16_t>(f(i, j));
    }
    TerrainZone* mZone = nullptr;
    LandscapeSurface mSavedSurface;
};

TEST_F(BallFlight, FramesRunTheStepsThatCoverThem)
{
    CGolfBall ball;
    ball.Launch(Zek::Vector3(100, 60, 100), Zek::Vector3(30, 20, 0), 300.0f, 0.0f);
    ball.Step(0.0f, kH);
    EXPECT_EQ(ball.GetSimulation().states.Count(), 1) << "a frame of 0 runs no step";
    EXPECT_EQ(ball.GetSamples().Count(), 1);
    ball.Step(0.04f, kH);
    ASSERT_EQ(ball.GetSimulation().states.Count(), 4) << "0.0167, 0.0333, then 0.05";
    EXPECT_NEAR(ball.GetStepTime(), 0.05f, 1e-5f);
    EXPECT_EQ(ball.GetSamples().Count(), 4);
    // The pose is interpolated between the states around the frame time.
    RevoRuruduSim sim = ball.GetSimulation();
    const Zek::Vector3 p = sim.SamplePose(0.04f).GetTranslation();
    EXPECT_GT(p.x, sim.states[2].position.x);
    EXPECT_LT(p.x, sim.states[3].position.x);
    EXPECT_EQ(RevoRuruduSim().SamplePose(1.0f), Zek::Matrix4(Zek::kIdentity)) << "no states: identity";
}

TEST_F(BallFlight, APuttRollsFromTheFirstStepAndAFullShotAfterItsFirstBounce)
{
    CGolfBall putt;
    putt.Launch(Zek::Vector3(100.2f, 10.02135f, 100.1f), Zek::Vector3(2, 0, 0), 0.0f, 0.0f);
    EXPECT_TRUE(putt.IsPutt());
    EXPECT_NEAR(gGolfPhysicsParams.RollThreshold(), 0.654f, 1e-3f);

    CGolfBall drive;
    drive.Launch(Zek::Vector3(100.2f, 10.03f, 100.1f), Zek::Vector3(40, 12, 0), 250.0f, 0.0f);
    EXPECT_FALSE(drive.IsPutt());
    EXPECT_FLOAT_EQ(gGolfPhysicsParams.RollThreshold(), 0.0f);
    while (drive.IsFlying() && !drive.HasBounced())
        drive.Step(kH, kH);
    ASSERT_TRUE(drive.HasBounced());
    EXPECT_NEAR(gGolfPhysicsParams.RollThreshold(), 0.654f, 1e-3f) << "from the first bounce on";
}

TEST_F(BallFlight, AerodynamicCoefficients)
{
    const float k = 0.5f * 1.19f * kBallArea;
    Zek::Vector3 drag, lift;
    GolfAero_Compute(Zek::Vector3(50, 0, 0), Zek::Vector3(0, 0, 0), drag, lift);
    EXPECT_NEAR(drag.x, -k * 0.133909f * 2500.0f, 1e-6f) << "zero spin";
    EXPECT_EQ(lift, Zek::Vector3(0, 0, 0));

    float cd, cl;
    GolfAero_Coefficients(3.0f, cd, cl);
    EXPECT_NEAR(cd, 0.283723f, 1e-5f) << "a spin ratio above 1 counts as 1";
    EXPECT_NEAR(cl, 0.146836f, 1e-5f);
    // Back spin lifts; the drag factor scales only the drag.
    gDragFactor = 0.5f;
    GolfAero_Compute(Zek::Vector3(1, 0, 0), Ball_SpinFromVelocity(Zek::Vector3(1, 0, 0), 1000.0f, 0.0f), drag, lift);
    EXPECT_NEAR(drag.x, -k * 0.283723f * 0.5f, 1e-7f);
    EXPECT_NEAR(lift.y, k * 0.146836f, 1e-7f);

    GolfAero_ComputeLegacy(Zek::Vector3(10, 0, 0), Zek::Vector3(0, 0, 0), drag, lift);
    EXPECT_FLOAT_EQ(drag.x, 0.0f) << "legacy drag vanishes at 10 m/s";
    EXPECT_EQ(lift, Zek::Vector3(0, 0, 0)) << "legacy lift needs a spin axis";
    GolfAero_ComputeLegacy(Zek::Vector3(5, 0, 0), Zek::Vector3(0, 0, 0), drag, lift);
    EXPECT_GT(drag.x, 0.0f) << "and pushes along the velocity below it";
}

TEST_F(BallFlight, SpinVectorFollowsTheDirectionOfTravel)
{
    struct
    {
        Zek::Vector3 v;
        float back, side;
        Zek::Vector3 want;
    } const cases[] = {
        {{10, 5, 0}, 100.0f, 0.0f, {0, 0, 100}},
        {{0, 0, -4}, 50.0f, 7.0f, {50, 7, 0}},
        {{0, 20, 0}, 100.0f, 3.0f, {0, 3, 0}},  // vertical: only the side spin is left
    };
    for (const auto& c : cases)
    {
        const Zek::Vector3 w = Ball_SpinFromVelocity(c.v, c.back, c.side);
        EXPECT_NEAR((w - c.want).Length(), 0.0f, 1e-4f) << c.v.x << "," << c.v.y << "," << c.v.z;
    }
}

TEST_F(BallFlight, AFlightEndsAfterTwentySeconds)
{
    // Off the loaded zones nothing stops the ball.
    CGolfBall ball;
    ball.Launch(Zek::Vector3(5000, 100, 5000), Zek::Vector3(0, 1, 0), 0.0f, 0.0f);
    for (int i = 0; i < 30 * 60 && ball.IsFlying(); ++i)
        ball.Step(kH, kH);
    EXPECT_FALSE(ball.IsFlying());
    EXPECT_NEAR(ball.GetStepTime(), 20.0f, 0.02f);
    EXPECT_FLOAT_EQ(ball.GetFrameTime(), ball.GetStepTime());
}

TEST_F(BallFlight, AShotFliesBouncesRollsAndRests)
{
    CGolfBall ball;
    ball.Launch(Zek::Vector3(100.2f, 10.03f, 100.1f), Zek::Vector3(30, 15, 0), 300.0f, 0.0f);
    for (int i = 0; i < 25 * 60 && ball.IsFlying(); ++i)
        ball.Step(kH, kH);
    EXPECT_FALSE(ball.IsFlying());
    const auto& samples = ball.GetSamples();
    bool bounce = false, roll = false;
    for (const BallSample& s : samples)
    {
        bounce = bounce || s.contactKind == SAMPLE_BOUNCE;
        roll = roll || s.contactKind == SAMPLE_ROLL;
        EXPECT_GT(s.position.y, 10.0f) << "never below the ground";
    }
    EXPECT_TRUE(bounce && roll);
    EXPECT_GT(samples.Last().position.x, 150.0f);
    EXPECT_NEAR(samples.Last().position.y, 10.0f + kBallRadius, 0.01f);
    EXPECT_LT(ball.GetStepTime(), 20.0f) << "at rest before the time limit";
}

TEST_F(BallFlight, ABallSetDownOnASteepSlopeRollsDownhill)
{
    // 1 m rise per 2 m along x, in steps of 1/64 m.
    gLandscapeSettings.heightScale = 4.0f;
    Fill([](int i, int) { return 640 + 16 * i; });
    CGolfBall ball;
    const float y = gZoneManager.GetHeight(Zek::Vector3(100.2f, 0, 100.1f), nullptr, 0.0f);
    ball.Launch(Zek::Vector3(100.2f, y + 0.05f, 100.1f), Zek::Vector3(0, 0, 0), 0.0f, 0.0f);
    for (int i = 0; i < 3 * 60; ++i)
        ball.Step(kH, kH);
    EXPECT_LT(ball.GetSamples().Last().position.x, 99.7f);
    EXPECT_TRUE(ball.IsFlying());
}

TEST_F(BallFlight, AHitNearerThanHalfARadiusNeitherRewindsNorStalls)
{
    // Moving down fast from 5 mm above the ground's first hit distance.
    CGolfBall ball;
    ball.Launch(Zek::Vector3(100.2f, 10.005f, 100.1f), Zek::Vector3(0, -30, 0.1f), 0.0f, 0.0f);
    EXPECT_NEAR(Ball_SweepFraction(Zek::Vector3(100.2f, 10.005f, 100.1f), Zek::Vector3(100.2f, 9.5f, 100.1f), &ball),
                (0.005f - kBallRadius * 0.5f) / 0.505f, 1e-5f)
        << "the raw fraction is negative";
    ball.Step(kH, kH);
    const auto& states = ball.GetSimulation().states;
    ASSERT_EQ(states.Count(), 2);
    EXPECT_NEAR(states[1].time, kH, 1e-7f) << "time moves on by a whole step";
    EXPECT_GE(states[1].position.y, 10.005f) << "the ball is not moved back along its path";
    for (int i = 0; i < 600 && ball.IsFlying(); ++i)
        ball.Step(kH, kH);
    EXPECT_GT(ball.GetStepTime(), 0.5f);
}

// ---------------------------------------------------------------------------------------------------
// Contacts

SurfacePhysicsParams Surface(float friction, float bounce, float plastic, float rr, float deform)
{
    return SurfacePhysicsParams(friction, bounce, plastic, rr, deform);
}

TEST_F(BallFlight, OnlyEdgeContactsAreNoContacts)
{
    // A 10 m spike on one sample: just above its tip the ball touches nothing but the tip's corners.
    Fill([](int i, int j) { return i == 200 && j == 200 ? 20 : 10; });
    CGolfBall ball;
    ball.SetCurrentModel(true);
    BallContactList list;
    Ball_CollectContacts(Zek::Vector3(100.0f, 20.01f, 100.0f), &ball, list);
    EXPECT_EQ(list.Count(), 0);
    Ball_CollectContacts(Zek::Vector3(50.25f, 10.01f, 50.1f), &ball, list);
    ASSERT_GT(list.Count(), 0) << "a face contact on flat ground";
    EXPECT_EQ(list[0].surfaceSet, kContactTerrain);
    EXPECT_FLOAT_EQ(list[0].surface.RollResistance, 0.131f) << "the surface's golf physics";
    ball.SetCurrentModel(false);
    Ball_CollectContacts(Zek::Vector3(50.25f, 10.01f, 50.1f), &ball, list);
    ASSERT_GT(list.Count(), 0);
    EXPECT_FLOAT_EQ(list[0].surface.RollResistance, 0.05f) << "the legacy model reads the surface's own block";
}

TEST_F(BallFlight, BounceCases)
{
    const Zek::Vector3 up(0, 1, 0);
    const SurfacePhysicsParams p = Surface(0.4f, 0.4f, 0.12f, 0.131f, 1.0f);
    // Head on: straight back up at e |vn|, e = Bounce - (Bounce - emin)(0.1 vn - 0.0025 vn^2).
    Zek::Vector3 v(0, -10, 0), w(0, 0, 0);
    Ball_Bounce(v, w, up, p);
    const float e = 0.4f - (0.4f - 0.12f) * (1.0f - 0.25f);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.y, e * 10.0f, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);

    // The critical angle grows with speed and incidence until it meets the cap.
    EXPECT_NEAR(Ball_CriticalAngle(18.6f, 44.4f, 1.0f), 15.4f, 1e-4f);
    EXPECT_FLOAT_EQ(Ball_CriticalAngle(40.0f, 60.0f, 1.0f), 23.0f);
    EXPECT_FLOAT_EQ(Ball_CriticalAngle(60.0f, 80.0f, 1.0f), 23.0f);
    EXPECT_FLOAT_EQ(Ball_CriticalAngle(60.0f, 80.0f, 1.5f), 34.5f);

    // Straight down with back spin, the ball leaves rolling: backward on a firm surface, never on a soft one
    // (deform > 1).
    for (float deform : {1.0f, 1.5f})
    {
        Zek::Vector3 vs(0, -5, 0), ws(0, 0, 300);
        Ball_Bounce(vs, ws, up, Surface(0.9f, 0.3f, 0.1f, 0.2f, deform));
        if (deform > 1.0f)
            EXPECT_NEAR(Zek::Vector3(vs.x, 0, vs.z).Length(), 0.0f, 1e-5f);
        else
            EXPECT_GT(Zek::Vector3(vs.x, 0, vs.z).Length(), 0.01f);
        EXPECT_GT(vs.y, 0.0f);
    }
}

TEST_F(BallFlight, BouncesOnVerySoftOrBrokenSurfacesStayFinite)
{
    // Past a deform of about 3.9 the capped tilt would pass a right angle and the normal speed in the tilted
    // frame would be zero or less.
    EXPECT_FLOAT_EQ(Ball_CriticalAngle(60.0f, 80.0f, 5.0f), 89.0f);
    EXPECT_FLOAT_EQ(Ball_CriticalAngle(60.0f, 80.0f, -1.0f), 0.0f);
    const Zek::Vector3 up(0, 1, 0);
    const Zek::Vector3 incoming[] = {{0, -10, 0}, {10, -10, 0}, {30, -2, 0}, {-3, -40, 5}};
    for (float deform : {3.9f, 3.95f, 4.0f, 5.0f, 10.0f, 1000.0f, -2.0f})
        for (const Zek::Vector3& in : incoming)
            for (float back : {0.0f, 300.0f})
            {
                Zek::Vector3 v = in, w = Ball_SpinFromVelocity(in, back, 20.0f);
                Ball_Bounce(v, w, up, Surface(0.4f, 0.4f, 0.12f, 0.131f, deform));
                const float all[] = {v.x, v.y, v.z, w.x, w.y, w.z};
                for (float x : all)
                    ASSERT_TRUE(std::isfinite(x)) << deform << " " << in.x << "," << in.y << " " << back;
                EXPECT_LE(v.Length(), in.Length() * 1.0001f) << deform << " " << in.x << "," << in.y << " " << back;
            }
    // A whole shot onto such ground stays finite and comes to an end.
    for (float deform : {4.0f, 10.0f, 1000.0f})
    {
        gLandscapeSettings.defaultSurface.golfPhysics = Surface(0.4f, 0.4f, 0.12f, 0.131f, deform);
        CGolfBall ball;
        // A low, fast shot that skims the ground.
        ball.Launch(Zek::Vector3(100.2f, 10.03f, 100.1f), Zek::Vector3(35, 2, 0), 100.0f, 0.0f);
        for (int i = 0; i < 25 * 60 && ball.IsFlying(); ++i)
            ball.Step(kH, kH);
        EXPECT_FALSE(ball.IsFlying()) << deform;
        for (const BallSample& s : ball.GetSamples())
        {
            ASSERT_TRUE(std::isfinite(s.position.x) && std::isfinite(s.position.y) && std::isfinite(s.position.z) &&
                        std::isfinite(s.velocity.Length()))
                << deform;
            ASSERT_LT(s.velocity.Length(), 40.0f) << deform << ": no bounce speeds the ball up";
        }
    }
    // Nothing moving into the surface (a direct call; contacts bounce only approaching balls): no impact.
    Zek::Vector3 v(5, 0, 0), w(0, 0, 10);
    Ball_Bounce(v, w, up, Surface(0.4f, 0.4f, 0.12f, 0.131f, 0.0f));
    EXPECT_EQ(v, Zek::Vector3(5, 0, 0));
    EXPECT_EQ(w, Zek::Vector3(0, 0, 10));
}

TEST_F(BallFlight, RollingContactStopsDeadWhenItsDecelerationExceedsItsSpeed)
{
    BallState s;
    s.position = Zek::Vector3(0, kBallRadius, 0);
    s.velocity = Zek::Vector3(0.01f, -0.1635f, 0.0f);
    s.spin = Zek::Vector3(0, 0, 5);
    CollisionContact c;
    c.Set(false, Zek::Vector3(0, 0, 0), Zek::Vector3(0, 1, 0), 0.0f);
    c.surface = Surface(0.4f, 0.4f, 0.12f, 0.131f, 1.0f);
    const BallContactResult r = Ball_ContactResponse(s, c, 0.654f, kH);
    EXPECT_EQ(r.kind, BALLCONTACT_ROLL);
    EXPECT_EQ(s.velocity, Zek::Vector3(0, 0, 0));
    EXPECT_EQ(s.spin.Length(), 0.0f);

    // In a flight the rest test of that same step ends it.
    CGolfBall ball;
    ball.Launch(Zek::Vector3(100.2f, 10.0f + kBallRadius, 100.1f), Zek::Vector3(0.01f, 0, 0), 0.0f, 0.0f);
    ball.Step(kH, kH);
    EXPECT_FALSE(ball.IsFlying());
    EXPECT_EQ(ball.GetSimulation().states.Count(), 2);
}

TEST_F(BallFlight, SeveralContactsAllActAndTheStrongestIsRecorded)
{
    BallState s;
    s.position = Zek::Vector3(0, 0, 0);
    s.velocity = Zek::Vector3(-2, -6, 0);
    s.spin = Zek::Vector3(0, 0, 0);
    BallContactList list;
    CollisionContact floor, wall;
    floor.Set(false, Zek::Vector3(0, -0.02f, 0), Zek::Vector3(0, 1, 0), 0.002f);
    wall.Set(false, Zek::Vector3(-0.02f, 0, 0), Zek::Vector3(1, 0, 0), 0.003f);
    floor.surface = wall.surface = Surface(0.4f, 0.4f, 0.12f, 0.131f, 1.0f);
    list.Add(floor);
    list.Add(wall);
    const BallContactResult r = Ball_SelectContact(s, list, kH);
    EXPECT_NEAR(s.position.x, 0.003f, 1e-6f) << "both push out";
    EXPECT_NEAR(s.position.y, 0.002f, 1e-6f);
    EXPECT_GT(s.velocity.y, 0.0f) << "the floor turned the ball up";
    EXPECT_EQ(r.kind, BALLCONTACT_BOUNCE);
    EXPECT_FLOAT_EQ(r.strength, 6.0f) << "the floor was approached fastest";
    EXPECT_EQ(r.contact.normal, Zek::Vector3(0, 1, 0));
}

TEST_F(BallFlight, LegacyContactKinds)
{
    struct
    {
        float approach;
        uint8_t terrain;
        int want;
    } const cases[] = {
        {2.0f * kGravity * kH, kContactTerrain, SAMPLE_ROLL},  // exactly the limit is slow
        {2.0f, kContactTerrain, SAMPLE_BOUNCE},
        {2.0f, 0, SAMPLE_OBJECT},
        {-1.0f, kContactTerrain, SAMPLE_AIR},  // separating
    };
    for (const auto& c : cases)
    {
        CGolfBall ball;
        ball.LaunchLegacy(Zek::Vector3(0, kBallRadius, 0), Zek::Vector3(0, -c.approach, 0), 0.0f, 0.0f);
        CollisionContact contact;
        contact.Set(false, Zek::Vector3(0, 0, 0), Zek::Vector3(0, 1, 0), 0.0f);
        contact.surface = gDefaultSurfacePhysics;
        contact.surfaceSet = c.terrain;
        EXPECT_EQ(ball.ContactResponseLegacy(contact, kH), c.want) << c.approach;
    }
}

TEST_F(BallFlight, LegacyShotLandsAndRunsOut)
{
    CGolfBall ball;
    ball.LaunchLegacy(Zek::Vector3(100.2f, 10.03f, 100.1f), Zek::Vector3(30, 15, 0), 40.0f, 0.0f);
    bool bounced = false;
    for (int i = 0; i < 15 * 60 && ball.IsFlying(); ++i)
    {
        ball.StepLegacy(kH, kH);
        bounced = bounced || ball.GetSamples()[ball.GetSamples().Count() - 2].contactKind == SAMPLE_BOUNCE;
    }
    const BallSample& last = ball.GetSamples().Last();
    EXPECT_TRUE(bounced);
    EXPECT_GT(last.position.x, 130.0f);
    EXPECT_NEAR(last.position.y, 10.0f + kBallRadius, 0.01f);
    EXPECT_LT(last.velocity.Length(), 1.0f);
}

TEST_F(BallFlight, LegacyBallEndsItsFlightOnTheDefaultSurfaceWithinTwentySeconds)
{
    // The legacy model's own default surface (bounce 0.45): a ball lying on it never passes the slow test.
    gLandscapeSettings.defaultSurface.physics = gDefaultSurfacePhysics;
    CGolfBall ball;
    ball.LaunchLegacy(Zek::Vector3(100.2f, 10.03f, 100.1f), Zek::Vector3(20, 8, 0), 30.0f, 0.0f);
    // Frames of one and a half steps, so the flight may end on either step of a frame.
    const float frame = 1.5f * kH;
    for (int i = 0; i < static_cast<int>(25.0f / frame) && ball.IsFlying(); ++i)
        ball.StepLegacy(frame, kH);
    ASSERT_FALSE(ball.IsFlying());
    EXPECT_LE(ball.GetStepTime(), kBallMaxFlightTime + kH);
    const BallSample& last = ball.GetSamples().Last();
    EXPECT_NEAR(last.position.y, 10.0f + kBallRadius, 0.01f);
    // The pose stays with the ball: not the identity of a time past the last step.
    const Zek::Vector3 shown = ball.SampleLegacyPose().GetTranslation();
    EXPECT_LT((shown - last.position).Length(), 0.05f) << shown.x << "," << shown.y << "," << shown.z;
}

TEST_F(BallFlight, OneLongFrameRunsAtMostTheTwentySecondsOfAFlight)
{
    // Off the loaded zones nothing stops the ball; one frame of an hour must still end.
    for (bool current : {true, false})
    {
        CGolfBall ball;
        const Zek::Vector3 from(5000, 100, 5000), v(5, 0, 0);
        if (current)
        {
            ball.Launch(from, v, 0.0f, 0.0f);
            ball.Step(3600.0f, kH);
        }
        else
        {
            ball.LaunchLegacy(from, v, 0.0f, 0.0f);
            ball.StepLegacy(3600.0f, kH);
        }
        EXPECT_FALSE(ball.IsFlying()) << current;
        EXPECT_NEAR(ball.GetStepTime(), kBallMaxFlightTime, 2.0f * kH) << current;
        EXPECT_LE(ball.GetSamples().Count(), static_cast<int>(kBallMaxFlightTime / kH) + 3) << current;
    }
    // A step of no length would never catch up with the frame.
    CGolfBall ball;
    ball.LaunchLegacy(Zek::Vector3(5000, 100, 5000), Zek::Vector3(0, 1, 0), 0.0f, 0.0f);
    ball.StepLegacy(1.0f, 0.0f);
    EXPECT_EQ(ball.GetSamples().Count(), 1);
}

}  // namespace
