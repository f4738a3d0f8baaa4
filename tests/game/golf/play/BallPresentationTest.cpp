// The ball in the scene, the player ball, its path tube and trace, the flag marker and the shot camera, on
// the recording GL stand-in (meshes and buffers without a context) over synthetic terrain zones.
#include "game/golf/ball/BallPath.h"
#include "game/golf/ball/BallTrace.h"
#include "game/golf/course/FlagMarker.h"
#include "game/golf/ball/GolfBall.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/ball/GolfServices.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/ShotCamera.h"

#include "engine/core/FrameTime.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"
#include "game/shotinput/ShotData.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/engine/scene/WatchedBallSight.h"
#include "tests/support/GlRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

extern CConsoleVar sc_PhysicsTimeScale;

namespace
{

constexpr float kH = 1.0f / 60.0f;

class Settings : public IGolfSettings
{
public:
    bool ShowShotTrace() override { return true; }
    bool RoughReduction() override { return roughReduction; }
    bool ViewFromBall() override { return viewFromBall; }
    float OffsetScreen() override { return 0.0f; }
    float OffsetScreenLeft() override { return 0.0f; }
    bool roughReduction = true;
    bool viewFromBall = false;
};

class GameInfo : public IShotCameraGameInfo
{
public:
    float GetDistanceToPin(const CPlayerBall*) override { return toPin; }
    bool IsCurrentPlayerLeftHanded() override { return false; }
    float toPin = -1.0f;
};

// The renderer is made once for the program (below) and ends with it, after the golf materials, as the
// engine's shutdown ends it.
class RendererEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        Golf_UnloadContent();
        ShaderClass_DeleteAll();
        ShaderSource_DeleteAll();
        delete gRenderer;
        gRenderer = nullptr;
    }
};
const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new RendererEnvironment());

// A renderer on the recording stand-in, the golf materials, and zone (0, 0) flat at 10 m.
class BallPresentation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One renderer for the whole program: the golf materials, once loaded, keep the shader classes and
        // programs they were built with.
        if (!gRenderer)
        {
            GlRecorder::Reset();
            gRenderer = new Renderer();
            ASSERT_TRUE(gRenderer->Init(false, GlRecorder::FakeLoader));
            gRenderer->SetSize(1920, 1080);
            ShaderClass_CreateAll();
        }
        FreshZoneManager();
        gLandscapeSettings.heightScale = 256.0f;
        gLandscapeSettings.seaLevel = -100.0f;
        mZone = PlaceZone(Zek::Vector2i(0, 0), ZONE_LEVEL1, true);
        ASSERT_NE(mZone, nullptr);
        Fill(10);
        gGolfPhysicsParams = GolfPhysicsParams();
        GolfServices_SetSettings(&mSettings);
        GolfServices_SetShotCameraGameInfo(&mInfo);
        sc_PhysicsTimeScale.SetFloat(1.0f);
    }
    void TearDown() override
    {
        GolfServices_SetSettings(nullptr);
        GolfServices_SetShotCameraGameInfo(nullptr);
        gZoneManager.UnloadCourse();
        gLandscapeSettings.heightScale = 1.0f;
        gLandscapeSettings.seaLevel = 50.0f;
        gScene.CompactEntities();
    }
    void Fill(int height)
    {
        for (uint16_t& h : mZone->hires->heights)
            h = static_cast<uint16_t>(height);
    }
    static CShotData Shot(float speed, float launch, float back, float side = 0.0f)
    {
        CShotData s;
        s.valid = 1;
        s.launch.ballSpeed = speed;
        s.launch.launchAngle = launch;
        s.launch.backSpin = back;
        s.launch.sideSpin = side;
        return s;
    }
    // Steps the scene's part of the frame for the ball, then the player ball's bookkeeping.
    static void Frame(CPlayerBall& ball, float dt)
    {
        ball.GetGolfBall()->UpdateFrame(dt);
        ball.Update(dt);
    }

    TerrainZone* mZone = nullptr;
    Settings mSettings;
    GameInfo mInfo;
};

TEST_F(BallPresentation, TheShadowQuadIsBuiltOnceAndReleasedOnce)
{
    const int builds = GolfBall_ShadowQuadBuilds();
    {
        CGolfBall first, second;
        first.Create("A", "content_parvane/meshes/golfball.msh", Zek::Color(0, 0, 255, 255), 0.0f);
        second.Create("B", "content_parvane/meshes/golfball.msh", Zek::Color(0, 0, 255, 255), 0.0f);
        EXPECT_EQ(GolfBall_ShadowQuadBuilds(), builds + 1);
        ASSERT_NE(first.GetBallEntity()->GetMeshComponent()->GetMesh(), nullptr) << "the generated ball mesh";
        EXPECT_NE(first.GetShadowEntity()->GetDrawable()->submeshes.Count(), 0);
        EXPECT_EQ(second.GetShadowEntity()->GetName(), "BallShadow");
        EXPECT_EQ(first.GetRoot()->GetChild(0), first.GetShadowEntity()) << "inserted at the front in turn";
        EXPECT_TRUE(GolfBall_HasShadowQuad());
    }
    EXPECT_FALSE(GolfBall_HasShadowQuad());
    EXPECT_EQ(GolfBall_ShadowQuadBuilds(), builds + 1);
}

TEST_F(BallPresentation, WithoutGroundUnderTheSunRayTheShadowIsOutOfSight)
{
    CGolfBall ball;
    ball.Create("A", "content_parvane/meshes/golfball.msh", Zek::Color(0, 0, 255, 255), 0.0f);
    ball.SetPosition(Zek::Vector3(100, 10.5f, 100));
    ball.UpdateFrame(kH);
    EXPECT_EQ(ball.GetShadowEntity()->GetLocalPosition(), Zek::Vector3(999999, 999999, 999999));
}

TEST_F(BallPresentation, TimeScaleZeroFreezesTheBall)
{
    CGolfBall ball;
    ball.Create("A", "content_parvane/meshes/golfball.msh", Zek::Color(0, 0, 255, 255), 0.0f);
    ball.Launch(Zek::Vector3(100.2f, 10.03f, 100.1f), Zek::Vector3(30, 15, 0), 300.0f, 0.0f);
    ball.UpdateFrame(0.1f);
    const Zek::Vector3 at = ball.GetPosition();
    EXPECT_GT(at.x, 102.0f);
    sc_PhysicsTimeScale.SetFloat(0.0f);
    for (int i = 0; i < 10; ++i)
        ball.UpdateFrame(0.1f);
    EXPECT_EQ(ball.GetPosition(), at);
    EXPECT_TRUE(ball.IsFlying());
    sc_PhysicsTimeScale.SetFloat(2.0f);
    ball.UpdateFrame(0.1f);
    EXPECT_NEAR(ball.GetFrameTime(), 0.3f, 1e-5f) << "double speed, same steps";
}

TEST_F(BallPresentation, LieReductionsOfTheLaunchSpeed)
{
    struct
    {
        int kind, lieClass;
        bool roughReduction;
        float lowest, highest;
    } const cases[] = {
        {5, 0, true, 1.0f, 1.0f},     // fairway
        {3, 0, false, 0.8f, 0.8f},    // bunker, always
        {0, 2, false, 1.0f, 1.0f},    // rough without the setting
        {0, 2, true, 0.90f, 0.94f},   // rough with it
        {3, 2, true, 0.72f, 0.752f},  // both
    };
    for (const auto& c : cases)
    {
        mSettings.roughReduction = c.roughReduction;
        CPlayerBall ball;
        ball.SetLiePosition(Zek::Vector3(100.2f, 10.03f, 100.1f));
        ball.SetLieSurface(c.kind, c.lieClass);
        CShotData shot = Shot(50.0f, 12.0f, 3000.0f);
        ball.Shoot(&shot, Zek::Vector3(0, 0, -1), Zek::Vector3(1, 0, 0));
        const float speed = ball.GetGolfBall()->GetSimulation().states[0].velocity.Length() / 50.0f;
        EXPECT_GE(speed, c.lowest - 1e-4f) << c.kind << " " << c.lieClass;
        EXPECT_LE(speed, c.highest + 1e-4f) << c.kind << " " << c.lieClass;
        EXPECT_EQ(shot.ball, ball.GetGolfBall());
    }
}

TEST_F(BallPresentation, AShotLandsRollsAndRestsWithItsApexCountedFromTheLie)
{
    CPlayerBall ball;
    ball.SetLiePosition(Zek::Vector3(100.2f, 10.03f, 100.1f));
    CShotData shot = Shot(40.0f, 20.0f, 4000.0f);
    ball.Shoot(&shot, Zek::Vector3(0, 0, -1), Zek::Vector3(1, 0, 0));
    float highest = 0.0f;
    for (int i = 0; i < 30 * 60 && ball.GetState() == PLAYERBALL_FLYING; ++i)
    {
        Frame(ball, kH);
        highest = std::max(highest, ball.GetGolfBall()->GetPosition().y - 10.03f);
    }
    EXPECT_EQ(ball.GetState(), PLAYERBALL_AT_REST);
    EXPECT_GT(ball.GetCarry(), 50.0f);
    EXPECT_NEAR(ball.GetLandingPoint().y, 10.0f + kBallRadius, 0.3f);
    EXPECT_TRUE(ball.HasRolled());
    EXPECT_NEAR(ball.GetApex(), highest, 0.01f);
    EXPECT_GT(ball.GetFlightPoints().Count(), 60);
    EXPECT_GT(ball.GetGolfBall()->GetPosition().x, 100.2f + ball.GetCarry() - 1.0f) << "along the aim (+x)";
}

TEST_F(BallPresentation, WaterAfterABounceKeepsTheCarry)
{
    CPlayerBall ball;
    ball.SetLiePosition(Zek::Vector3(100.2f, 10.03f, 100.1f));
    CShotData shot = Shot(35.0f, 18.0f, 3000.0f);
    ball.Shoot(&shot, Zek::Vector3(0, 0, -1), Zek::Vector3(1, 0, 0));
    for (int i = 0; i < 30 * 60 && ball.GetCarry() == 0.0f; ++i)
        Frame(ball, kH);
    ASSERT_GT(ball.GetCarry(), 0.0f);
    const float carry = ball.GetCarry();
    gLandscapeSettings.seaLevel = 10.5f;  // the course floods
    Frame(ball, kH);
    EXPECT_EQ(ball.GetState(), PLAYERBALL_IN_WATER);
    EXPECT_TRUE(ball.IsInWater());
    EXPECT_FALSE(ball.GetGolfBall()->IsFlying());
    EXPECT_FLOAT_EQ(ball.GetCarry(), carry);
    EXPECT_FLOAT_EQ(ball.GetWaterPoint().y, 10.5f);
    EXPECT_EQ(ball.GetGolfBall()->GetPath()->GetKeyCount(), 0) << "the path tube is emptied";
}

TEST_F(BallPresentation, FlightPointsStayBoundedWhileTheBallIsHeldInPlay)
{
    CPlayerBall ball;
    ball.SetLiePosition(Zek::Vector3(100.2f, 10.03f, 100.1f));
    CShotData shot = Shot(40.0f, 20.0f, 3000.0f);
    ball.Shoot(&shot, Zek::Vector3(0, 0, -1), Zek::Vector3(1, 0, 0));
    sc_PhysicsTimeScale.SetFloat(0.0f);
    for (int i = 0; i < CPlayerBall::kMaxFlightPoints + 100; ++i)
        Frame(ball, kH);
    EXPECT_EQ(ball.GetState(), PLAYERBALL_FLYING);
    EXPECT_EQ(ball.GetFlightPoints().Count(), CPlayerBall::kMaxFlightPoints);
}

TEST_F(BallPresentation, TraceFadesOverTheLastFortyTwoSegments)
{
    // 170 - 4 (n - i): the newest segment (i = n - 2) is 162, and 0 from the 42nd segment back.
    const int n = 100;
    EXPECT_EQ(BallTrace_SegmentAlpha(n, n - 2, 40.0f), 162);
    EXPECT_EQ(BallTrace_SegmentAlpha(n, n - 3, 40.0f), 158);
    EXPECT_EQ(BallTrace_SegmentAlpha(n, n - 42, 40.0f), 2);
    EXPECT_EQ(BallTrace_SegmentAlpha(n, n - 43, 40.0f), 0);
    EXPECT_EQ(BallTrace_SegmentAlpha(n, n - 2, 5.0f), 81) << "slower than 10 m/s fades in proportion";
    EXPECT_EQ(BallTrace_SegmentAlpha(n, n - 2, 0.0f), 0) << "a ball at rest draws nothing";

    CGolfBall ball;
    CBallTrace trace;
    trace.ball = &ball;
    EXPECT_EQ(trace.Submit(nullptr), 0) << "fewer than two samples";
    ball.Launch(Zek::Vector3(5000, 100, 5000), Zek::Vector3(30, 20, 0), 0.0f, 0.0f);
    ball.Step(2.0f, kH);
    EXPECT_EQ(trace.Submit(nullptr), 41) << "the 42nd segment back has faded out";
}

TEST_F(BallPresentation, PathKeysFollowTheFlight)
{
    CBallPath path(Zek::Color(0, 0, 255, 255), 0.02135f);
    path.Start(Zek::Vector3(0, 0, 0), Zek::Vector3(1, 0, 0));
    EXPECT_EQ(path.GetKeyCount(), 2);
    EXPECT_EQ(path.GetIndexCount(), 48);

    // Straight along x at 0.5 m per step: the first key at 2 m (more than a metre and 0.05 s on), then one
    // each time the ball is more than 4 m past the last: 6.5, 11, ... 38.
    for (int i = 1; i <= 80; ++i)
        path.AddPoint(false, 4.0f, Zek::Vector3(0.5f * i, 0, 0), kH);
    EXPECT_EQ(path.GetKeyCount(), 3 + 8);
    EXPECT_EQ(path.GetIndexCount(), 48 * (path.GetKeyCount() - 1));
    // Rolling: more than a metre past the last key: 40.5, 42, ... 49.5.
    const int before = path.GetKeyCount();
    for (int i = 1; i <= 20; ++i)
        path.AddPoint(false, 1.0f, Zek::Vector3(40.0f + 0.5f * i, 0, 0), kH);
    EXPECT_EQ(path.GetKeyCount(), before + 7);
    // A bounce adds a key even 2 cm on.
    const int beforeForce = path.GetKeyCount();
    path.AddPoint(true, 4.0f, Zek::Vector3(50.02f, 0, 0), kH);
    EXPECT_EQ(path.GetKeyCount(), beforeForce + 1);
    // The cap: 600 keys, then nothing changes.
    for (int i = 0; path.GetKeyCount() < CBallPath::kMaxKeys; ++i)
        path.AddPoint(true, 4.0f, Zek::Vector3(60.0f + i, 0, 0), kH);
    const Zek::Vector3 last = path.GetKeys().GetPoints().Last();
    path.AddPoint(true, 4.0f, Zek::Vector3(0, 50, 0), kH);
    EXPECT_EQ(path.GetKeyCount(), CBallPath::kMaxKeys);
    EXPECT_EQ(path.GetKeys().GetPoints().Last(), last);
    EXPECT_EQ(path.GetIndexCount(), 48 * 599);
    path.Reset();
    EXPECT_EQ(path.GetKeyCount(), 0);

    uint16_t indices[(CBallPath::kMaxKeys - 1) * 48];
    CBallPath::BuildSharedIndices(indices);
    const uint16_t first[6] = {0, 7, 15, 15, 8, 0};
    EXPECT_EQ(std::memcmp(indices, first, sizeof(first)), 0);
    EXPECT_EQ(indices[(CBallPath::kMaxKeys - 1) * 48 - 1], 598 * 8 + 7);
}

TEST_F(BallPresentation, AHiddenFlagMarkerLeavesItsBufferAlone)
{
    EXPECT_FLOAT_EQ(FlagMarker::ScrollOffset(3.0), 0.5f);
    EXPECT_FLOAT_EQ(FlagMarker::ScrollOffset(1.0), FlagMarker::ScrollOffset(5.0)) << "2 s apart: the same";

    Entity* entity = FlagMarker::Create();
    FlagMarker* marker = static_cast<FlagMarker*>(entity->GetDrawable());
    ASSERT_NE(marker->GetMesh(), nullptr);
    HwBuffer* vb = marker->GetMesh()->GetVertexBuffer();
    ASSERT_NE(vb->shadow, nullptr);
    EXPECT_EQ(marker->baseCoordinates.Count(), vb->count);
    std::vector<uint8_t> before(vb->shadow, vb->shadow + vb->size);

    marker->lastDrawnFrame = 0;
    gFrameNumber = 10;
    marker->Update(kH);
    EXPECT_EQ(std::memcmp(before.data(), vb->shadow, before.size()), 0) << "not drawn last frame";

    marker->lastDrawnFrame = 9;
    marker->Update(kH);
    float v;
    std::memcpy(&v, vb->shadow + 28, sizeof(v));
    EXPECT_NEAR(v, marker->baseCoordinates[0] + FlagMarker::ScrollOffset(GetTimeSeconds()), 0.05f);
    gFrameNumber = 0;
    entity->Delete();
}

TEST_F(BallPresentation, MarkerMeshesOfManyVerticesKeepEveryBaseCoordinate)
{
    // Seven vertices in the 32-byte layout, coordinate v = i.
    float data[7 * 8] = {};
    for (int i = 0; i < 7; ++i)
        data[i * 8 + 7] = static_cast<float>(i);
    Mesh* mesh = Mesh::Create("sevenMarker", 1);
    mesh->CreateVertexBuffer(7, gLayoutP3NT, HWB_SHADOW | HWB_DYNAMIC, data);
    FlagMarker marker;
    marker.SetMesh(mesh, MeshComponent::SET_OWNED);
    marker.CaptureBaseCoordinates();
    ASSERT_EQ(marker.baseCoordinates.Count(), 7);
    marker.lastDrawnFrame = GetFrameNumber();
    marker.Update(kH);
    float v;
    std::memcpy(&v, mesh->GetVertexBuffer()->shadow + 6 * 32 + 28, sizeof(v));
    EXPECT_NEAR(v, 6.0f + FlagMarker::ScrollOffset(GetTimeSeconds()), 0.05f);
}

// ---------------------------------------------------------------------------------------------------
// Shot camera

class ShotCameraTest : public BallPresentation
{
protected:
    void SetUp() override
    {
        BallPresentation::SetUp();
        mCameraEntity = new Entity("Game Camera");
        mCamera = new CCamera();
        mCameraEntity->AddComponent(mCamera);
        gShotCamera.Init(mCamera);
    }
    void TearDown() override
    {
        gShotCamera.Shutdown();
        mCameraEntity->Delete();
        BallPresentation::TearDown();
    }
    Entity* mCameraEntity = nullptr;
    CCamera* mCamera = nullptr;
};

TEST_F(ShotCameraTest, NothingMovesBeforeABallIsGiven)
{
    const Zek::Matrix4 before = mCameraEntity->GetLocalMatrix();
    gShotCamera.SetMode(CShotCamera::MODE_CHASE, 1);
    gShotCamera.Update(0.1f);
    gShotCamera.SetMode(CShotCamera::MODE_FOLLOW, 1);
    gShotCamera.Update(0.1f);
    EXPECT_EQ(mCameraEntity->GetLocalMatrix(), before);
}

TEST_F(ShotCameraTest, ChaseSettlesBehindAndAboveTheHighestGround)
{
    // Ground 10 m under the ball, 14 m under the camera's place 8 m behind it.
    for (int j = -1; j <= 1025; ++j)
        for (int i = -1; i <= 1025; ++i)
            mZone->hires->heights[(j + 1) * kHiresEdge + i + 1] = static_cast<uint16_t>(i < 192 ? 14 : 10);
    CPlayerBall ball;
    ball.SetLiePosition(Zek::Vector3(100.2f, 10.02f, 100.1f));
    gShotCamera.SetBall(&ball);
    gShotCamera.SetMode(CShotCamera::MODE_CHASE, 1);
    const ChaseCamera* chase = gShotCamera.GetChase();
    EXPECT_NEAR(chase->position.x, 92.2f, 1e-4f);
    EXPECT_NEAR(chase->position.y, 16.0f, 1e-4f);

    // From a place away from the target it moves at 0.2 x 3 per second, then 1.2 x 3 from 0.8 s on.
    ChaseCamera c = *chase;
    c.position = Zek::Vector3(92.2f, 26.0f, 100.1f);
    c.timer = 0.0f;
    c.Update(0.001f);
    EXPECT_NEAR((26.0f - c.position.y) / (10.0f * 0.001f), 0.2f * 3.0f, 0.01f);
    c.timer = 0.8f;
    const float y = c.position.y;
    c.Update(0.001f);
    EXPECT_NEAR((y - c.position.y) / ((y - 16.0f) * 0.001f), 1.2f * 3.0f, 0.01f);
    for (int i = 0; i < 600; ++i)
        gShotCamera.Update(kH);
    EXPECT_NEAR(mCameraEntity->GetLocalPosition().y, 16.0f, 1e-3f);
    EXPECT_NEAR(mCameraEntity->GetLocalPosition().x, 92.2f, 1e-3f);
}

TEST_F(ShotCameraTest, FollowStandsBehindTheBallByTheDistanceToThePin)
{
    mSettings.viewFromBall = true;
    CPlayerBall ball;
    ball.SetLiePosition(Zek::Vector3(100.2f, 10.02f, 100.1f));
    gShotCamera.SetBall(&ball);
    struct
    {
        float toPin;
        float behind;
        bool level;
    } const cases[] = {{100.0f, 1.0f, true}, {20.0f, 4.0f, false}};
    for (const auto& c : cases)
    {
        mInfo.toPin = c.toPin;
        gShotCamera.SetMode(CShotCamera::MODE_FOLLOW, 1);
        const FollowCamera* f = gShotCamera.GetFollow();
        EXPECT_NEAR(f->position.x, 100.2f - c.behind, 1e-4f) << c.toPin;
        EXPECT_NEAR(f->position.y, 11.6f, 1e-4f) << c.toPin;
        if (c.level)
        {
            EXPECT_FLOAT_EQ(f->look.y, 0.0f);
        }
        else
        {
            EXPECT_LT(f->look.y, 0.0f) << "tilted down toward the ball";
            EXPECT_NEAR(f->look.y, -Zek::Normalized(Zek::Vector3(4.0f, 0.3f, 0.0f)).y, 1e-4f);
        }
    }
    gShotCamera.SetMode(2, 0);
    const Zek::Matrix4 before = mCameraEntity->GetLocalMatrix();
    gShotCamera.Update(0.5f);
    EXPECT_EQ(mCameraEntity->GetLocalMatrix(), before) << "other modes leave the camera alone";
}

// The flag marker at a shot's result, in the modes that show one, from every camera that shows the
// result: it is drawn only more than 30 m from the camera (measured from the pin it stands over) and never
// over the ball. The chase and follow cameras are placed by the shot camera itself,
// settled after the ball came to rest; the others stand where their views put them. The pin (or the short
// game's target) is at (120, 10, 100), the ball played along +x on flat ground 10 m high.
TEST_F(ShotCameraTest, AtAShotsResultNoMarkerIsDrawnByTheCameraOrOverTheBall)
{
    struct Queue final : ISceneRenderQueue
    {
        int AddSubmeshes(Submesh* const*, int count, const Zek::Matrix4&, Material* const*, int, void*) override
        {
            submitted += count;
            return count;
        }
        int submitted = 0;
    } queue;
    WatchedBallSight sight;
    SceneServices_SetRenderQueue(&queue);
    SceneServices_SetSight(&sight);
    Entity* marker = FlagMarker::Create();
    EXPECT_FALSE(marker->IsActive()) << "hidden until its mode places it";
    FlagMarker* drawable = static_cast<FlagMarker*>(marker->GetDrawable());
    ASSERT_NE(drawable->GetMesh(), nullptr);
    const Zek::Vector3 pin(120.0f, 10.0f, 100.0f);
    marker->SetLookAt(pin, pin + Zek::Vector3(1.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 1.0f, 0.0f));

    enum Camera
    {
        CHASE,   // the shot camera's chase, settled
        FOLLOW,  // the shot camera's follow, settled
        PLACED,  // where the view puts it
    };
    struct Case
    {
        const char* what;
        float ballX;  // the ball at rest on the line through the pin, or in flight (ballY above the ground)
        float ballY;
        Camera camera;
        Zek::Vector3 placed;  // the placed camera
        bool watching;
        bool drawn;
    };
    const Case cases[] = {
        {"closest to the pin, the ball 8 m past the pin, the chase camera", 128.0f, 0.0f, CHASE, {}, true, false},
        {"closest to the pin, the ball 25 m short, the chase camera 33 m away", 95.0f, 0.0f, CHASE, {}, true, true},
        {"closest to the pin, the ball 25 m short, the follow camera 29 m away", 95.0f, 0.0f, FOLLOW, {}, true, false},
        // The marker stands 3 to 8 m over the pin: seen from 24 m up and 60 m short of the pin, it lies over
        // a ball 20 m past it.
        {"closest to the pin, the fly-over high behind, the ball past the pin under the marker",
         140.0f,
         0.0f,
         PLACED,
         {60.0f, 34.0f, 100.0f},
         true,
         false},
        {"the same with no ball to watch", 140.0f, 0.0f, PLACED, {60.0f, 34.0f, 100.0f}, false, true},
        {"closest to the pin, the green view's camera 100 m over the green",
         121.0f,
         0.0f,
         PLACED,
         {120.0f, 110.0f, 100.0f},
         true,
         false},
        {"short game, the chase camera up in the air 25 m over the target in flight",
         126.0f,
         23.0f,
         PLACED,
         {118.0f, 35.0f, 100.0f},
         true,
         false},
        {"short game, the ball 8 m past the target, the chase camera", 128.0f, 0.0f, CHASE, {}, true, false},
        {"short game, the top view 20 m over a ball 40 m short",
         80.0f,
         0.0f,
         PLACED,
         {80.0f, 30.0f, 100.0f},
         true,
         true},
        {"range, the fixed camera at the tee 150 m back, the ball 2 m short",
         118.0f,
         0.0f,
         PLACED,
         {-30.0f, 11.6f, 100.0f},
         true,
         true},
        {"range, the follow camera 4 m behind a ball 40 m short", 80.0f, 0.0f, FOLLOW, {}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPlayerBall ball;
        ball.SetLiePosition(Zek::Vector3(c.ballX, 10.02f + c.ballY, 100.0f));
        ball.SetAimDirection(Zek::Vector3(1.0f, 0.0f, 0.0f));
        gShotCamera.SetBall(&ball);
        if (c.camera == PLACED)
        {
            gShotCamera.SetMode(3, 0);
            mCameraEntity->SetLocalPosition(c.placed);
        }
        else
        {
            mInfo.toPin = std::fabs(pin.x - c.ballX);
            gShotCamera.SetMode(c.camera == CHASE ? CShotCamera::MODE_CHASE : CShotCamera::MODE_FOLLOW, 1);
            for (int i = 0; i < 600; ++i)
                gShotCamera.Update(kH);
        }
        const Zek::Vector3 eye = mCamera->GetPosition();
        // The mode's own placing: over the pin, turned away from the camera, shown beyond 30 m.
        Zek::Vector3 toCamera = eye - pin;
        toCamera.y = 0.0f;
        if (toCamera.LengthSquared() > 1e-6f)
            marker->SetLookAt(pin, pin - toCamera, Zek::Vector3(0.0f, 1.0f, 0.0f));
        marker->SetActive((eye - pin).Length() > 30.0f);
        sight.watching = c.watching;
        sight.ball = Zek::Vector3(c.ballX, 10.02f + c.ballY, 100.0f);
        queue.submitted = 0;
        drawable->Submit(mCamera);
        EXPECT_EQ(queue.submitted > 0, c.drawn) << "camera at " << eye.x << " " << eye.y << " " << eye.z;
        if (queue.submitted > 0)
        {
            EXPECT_GT((eye - pin).Length(), 30.0f);
        }
    }
    marker->Delete();
    SceneServices_SetSight(nullptr);
    SceneServices_SetRenderQueue(nullptr);
    mInfo.toPin = -1.0f;
}

}  // namespace

namespace
{

// A marker drawn smaller for a near camera keeps kMarkerBallMargin metres of the world off the line to the
// ball, not that many of its own shrunk units: a camera 60 m off draws it at about 0.4 of its size, its top
// about 4.6 m over the pin, and a ball watched along a level line 6 m over the pin (1.4 m over the drawn
// marker) has it hidden; along a line 7 m over the pin (2.4 m over it) the marker is drawn.
TEST(FlagMarkerSightTest, ANearMarkerKeepsItsMarginInMetresOffTheBall)
{
    const Zek::Vector3 pin(120.0f, 10.0f, 100.0f);
    const Zek::Matrix4 world = Zek::Matrix4::FromAxes(Zek::Vector3(1.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 1.0f, 0.0f),
                                                      Zek::Vector3(0.0f, 0.0f, 1.0f), pin);
    const Zek::AABB shape(Zek::Vector3(-0.5f, 3.0f, -0.5f), Zek::Vector3(0.5f, 8.0f, 0.5f));
    for (float over : {6.0f, 7.0f})
    {
        const Zek::Vector3 eye(60.0f, 10.0f + over, 100.0f);
        const Zek::Vector3 ball(180.0f, 10.0f + over, 100.0f);
        const float k = FlagMarker_Scale((eye - pin).Length());
        ASSERT_GT(k, 0.39f);
        ASSERT_LT(k, 0.41f);
        const float top = kMarkerPivotHeight + k * (8.0f - kMarkerPivotHeight);
        EXPECT_EQ(FlagMarker_MayDraw(world, shape, eye, &ball), over - top >= kMarkerBallMargin)
            << "the line to the ball " << over - top << " m over the drawn marker";
        EXPECT_TRUE(FlagMarker_MayDraw(world, shape, eye, nullptr)) << "with no ball it is drawn";
    }
}

}  // namespace
