#include "tests/engine/scene/ComponentTestSupport.h"
#include "tests/engine/scene/WatchedBallSight.h"

#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/LegacyObjects.h"

namespace
{

class GolfPinTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        ASSERT_GE(LoadMaterials("<Mat Name=\"$default\" Prog=\"TestProg\"/>\n"
                                "<Mat Name=\"redflag\" Prog=\"TestProg\" ShadowBiasScale=\"2.0\"/>\n"
                                "<Mat Name=\"yellowflag\" Prog=\"TestProg\" ShadowBiasScale=\"0.5\"/>\n"
                                "<Mat Name=\"blueflag\" Prog=\"TestProg\" ShadowBiasScale=\"1.0\"/>\n"
                                "<Mat Name=\"blueflag_blend\" Prog=\"TestProg\" ShadowBiasScale=\"1.0\"/>\n"),
                  0);
        mTemplate.name = "pin";
        mTemplate.className = "golf_pin";
        mTemplate.flags = OBJT_PHYSICS | OBJT_VISIBLE_GAME | OBJT_VISIBLE_EDITOR;
        mTemplate.lodBias = 2.5f;
    }
    Entity* MakePin(int number)
    {
        PlacedObject& p = mRecords[mCount++];
        p.templateName = "pin";
        p.number = number;
        p.matrix = Zek::Matrix4::Translation(Zek::Vector3(10.0f, 2.0f, 30.0f));
        return CreateGolfPinEntity(mTemplate, p);
    }
    static GolfPin* PinOf(Entity* e) { return static_cast<GolfPin*>(e->FindComponent(GolfPin::kTypeId)); }

    ObjectTemplate mTemplate;
    PlacedObject mRecords[8];
    int mCount = 0;
};

TEST_F(GolfPinTest, APinIsATreeOfPinAndFlagWithTheTemplatesSettings)
{
    Entity* root = MakePin(7);
    GolfPin* pin = PinOf(root);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->pinId, 7);
    EXPECT_EQ(root->GetName(), "pin");
    ASSERT_EQ(root->GetChildCount(), 2);
    Entity* pinChild = root->GetChild(0);
    Entity* flagChild = root->GetChild(1);
    EXPECT_EQ(pinChild->GetName(), "Pin");
    EXPECT_EQ(flagChild->GetName(), "Flag");
    EXPECT_EQ(flagChild->GetLocalPosition().y, 1.88f);
    EXPECT_TRUE(flagChild->TestFlag(Entity::FLAG_COLLIDE));
    EXPECT_EQ(pin->flagMesh->GetMesh(), gGolfPinFlag.flagClothMesh.GetMesh());
    EXPECT_EQ(pin->flagMesh->lodBias, 2.5f);
    EXPECT_EQ(pin->flagMesh->drawFlags & Drawable::DRAW_CAST_LMAP, 0u);
    EXPECT_EQ(pin->localBounds.min.y, 1.88f);
    // A template whose mesh does not load: no mesh, the default material.
    EXPECT_EQ(pin->pinMesh->GetMesh(), nullptr);
    ASSERT_NE(pin->pinMaterial, nullptr);
    EXPECT_EQ(pin->pinMaterial->GetName(), "$default");
    root->Delete();
}

TEST_F(GolfPinTest, FlagMaterialsComeFromCustomOrTheCourseFlagWithBlendVariants)
{
    struct Case
    {
        const char* custom;
        const char* flag;
        float bias;
    };
    const Case cases[] = {{"", "redflag", 0.0f}, {"yellowflag", "yellowflag", 0.5f}, {"blueflag", "blueflag", 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.custom);
        mTemplate.custom = c.custom;
        Entity* root = MakePin(1);
        GolfPin* pin = PinOf(root);
        ASSERT_NE(pin->flagMaterial, nullptr);
        EXPECT_EQ(pin->flagMaterial->GetName(), c.flag);
        EXPECT_EQ(pin->flagMaterial->shadowBiasScale, c.bias);
        ASSERT_NE(pin->flagBlendMaterial, nullptr);
        EXPECT_EQ(pin->flagBlendMaterial->GetName(), (std::string(c.flag) + "_blend").c_str());
        EXPECT_EQ(pin->flagMesh->GetMaterial(0), pin->flagMaterial);
        // A copy made here blends; an existing "_blend" material is used as it is.
        EXPECT_EQ(pin->flagBlendMaterial->GetRenderState().blend, std::string(c.flag) != "blueflag");
        pin->opacity = 0.5f;
        pin->Submit(nullptr);
        EXPECT_EQ(pin->flagMesh->GetMaterial(0), pin->flagBlendMaterial);
        root->Delete();
    }
}

TEST_F(GolfPinTest, TheSharedFlagStepsOncePerSubmittedFrame)
{
    Entity* a = MakePin(1);
    Entity* b = MakePin(2);
    ClothSim* cloth = gGolfPinFlag.flagCloth;
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(gGolfPinFlag.pinCount, 2);

    NextFrame(0.05f);
    float total = cloth->timer.total;
    PinOf(a)->Submit(nullptr);
    PinOf(b)->Submit(nullptr);
    EXPECT_FLOAT_EQ(cloth->timer.total, total + 0.05f);

    // A frame without a submitted pin does not step; the next one steps with its own time only.
    NextFrame(0.07f);
    NextFrame(0.03f);
    total = cloth->timer.total;
    PinOf(b)->Submit(nullptr);
    EXPECT_FLOAT_EQ(cloth->timer.total, total + 0.03f);

    a->Delete();
    EXPECT_EQ(gGolfPinFlag.flagCloth, cloth);
    b->Delete();
    EXPECT_EQ(gGolfPinFlag.flagCloth, nullptr);
    EXPECT_EQ(gGolfPinFlag.flagClothMesh.GetMesh(), nullptr);

    Entity* c = MakePin(3);
    EXPECT_NE(gGolfPinFlag.flagCloth, nullptr);
    EXPECT_NE(gGolfPinFlag.flagClothMesh.GetMesh(), nullptr);
    c->Delete();
}

TEST_F(GolfPinTest, TheFlagFollowsTheWind)
{
    struct Wind final : ISceneEnvironment
    {
        void Create() override {}
        void Destroy() override {}
        void UpdateLighting() override {}
        void Update(float) override {}
        float GetSeaLevel() override { return 0.0f; }
        int GetRenderPass() override { return 0; }
        Zek::Vector3 GetWindDirection() override { return Zek::Vector3(0.0f, 0.0f, 1.0f); }
        float GetWindSpeed() override { return 5.0f; }
    } wind;
    SceneServices_SetEnvironment(&wind);
    Entity* root = MakePin(1);
    const ClothSim& cloth = *gGolfPinFlag.flagCloth;
    const int corner = cloth.N * cloth.N - 1;
    for (int i = 0; i < 20; ++i)
    {
        NextFrame(1.0f / 30.0f);
        PinOf(root)->Submit(nullptr);
    }
    EXPECT_GT(cloth.GetPosition(corner).z, 0.02f);
    SceneServices_SetEnvironment(nullptr);
    root->Delete();
}

// A pin and its flag keep out of the picture's way: neither is drawn beside the camera (within
// kSightNearest of it) nor over the ball the player watches (within kSightMargin of the line from the camera
// to it), in every pass that shows the picture. The shadow pass casts them as they stand, and without a
// watched ball only the camera counts. The pin stands at (10, 2, 30), its pole 2.3 m high, the flag 1.88 m
// up; the cameras are where the shot camera puts them at a shot's result: 8 m behind the ball and 2 m over
// the ground (chase), 4 m behind it at eye height (follow), or raised over the ground (the top view).
TEST_F(GolfPinTest, APinAndItsFlagStayOutOfTheWayOfTheCameraAndTheBall)
{
    WatchedBallSight sight;
    SceneServices_SetSight(&sight);
    Entity* root = MakePin(1);
    GolfPin* pin = PinOf(root);
    // A pole of the template's size (its mesh does not load here).
    MeshData pole;
    pole.BuildBox(0.02f, 1.15f, 0.02f);
    pole.materialName = "$default";
    pin->pinMesh->SetMesh(Mesh_CreateFromData("TestPole", &pole, 1, nullptr), MeshComponent::SET_OWNED);
    pin->pinMesh->SetLocalBounds(Zek::AABB(Zek::Vector3(-0.02f, 0.0f, -0.02f), Zek::Vector3(0.02f, 2.3f, 0.02f)));
    EXPECT_NE(pin->pinMesh->drawFlags & Drawable::DRAW_CLEAR_OF_SIGHT, 0u);
    EXPECT_NE(pin->flagMesh->drawFlags & Drawable::DRAW_CLEAR_OF_SIGHT, 0u);
    CCamera* camera = CreateCameraEntity("Shot camera");
    const Zek::Vector3 foot(10.0f, 2.0f, 30.0f);
    const Zek::Vector3 onGround(0.0f, 0.02f, 0.0f);

    struct Case
    {
        const char* what;
        Zek::Vector3 camera;  // from the pin's foot
        Zek::Vector3 ball;    // from the pin's foot, on the ground
        bool watching;
        int pass;
        bool pinDrawn, flagDrawn;
    };
    const Case cases[] = {
        {"the ball 8 m past the pin, the chase camera at the pin",
         {0.0f, 2.0f, 0.3f},
         {0.0f, 0.0f, 8.3f},
         true,
         0,
         false,
         false},
        {"the same in the depth pass", {0.0f, 2.0f, 0.3f}, {0.0f, 0.0f, 8.3f}, true, 1, false, false},
        {"the same in the water's reflection", {0.0f, 2.0f, 0.3f}, {0.0f, 0.0f, 8.3f}, true, 2, false, false},
        {"the same in the shadow pass", {0.0f, 2.0f, 0.3f}, {0.0f, 0.0f, 8.3f}, true, 3, true, true},
        {"the ball 2 m past the pin: the pole over it, the flag above the line",
         {0.0f, 2.0f, -6.0f},
         {0.0f, 0.0f, 2.0f},
         true,
         0,
         false,
         true},
        {"the raised view 6 m short of the pin, the ball 2 m past it: both over it",
         {0.0f, 5.0f, -6.0f},
         {0.0f, 0.0f, 2.0f},
         true,
         0,
         false,
         false},
        {"the follow camera 4 m behind a ball 1 m short of the pin",
         {0.0f, 1.6f, -5.0f},
         {0.0f, 0.0f, -1.0f},
         true,
         0,
         true,
         true},
        {"the ball holed: the pin beside it, not before it",
         {0.0f, 1.6f, -4.0f},
         {0.0f, -0.1f, 0.0f},
         true,
         0,
         true,
         true},
        {"the ball against the pole", {0.0f, 1.6f, -4.3f}, {0.0f, 0.0f, 0.3f}, true, 0, true, true},
        {"the ball short of the pin", {0.0f, 2.0f, -12.0f}, {0.0f, 0.0f, -4.0f}, true, 0, true, true},
        {"the ball 3 m beside the line to the pin", {3.0f, 2.0f, -8.0f}, {3.0f, 0.0f, 0.0f}, true, 0, true, true},
        {"no ball watched, the camera 5 m off", {0.0f, 2.0f, -5.0f}, {0.0f, 0.0f, 3.0f}, false, 0, true, true},
        {"no ball watched, the camera beside the pole", {1.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 3.0f}, false, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        camera->GetEntity()->SetLocalPosition(foot + c.camera);
        sight.watching = c.watching;
        sight.ball = foot + c.ball + onGround;
        gSceneEnvironment->SetRenderPass(c.pass, 0);
        mQueue.items.clear();
        EXPECT_EQ(pin->pinMesh->Submit(camera) > 0, c.pinDrawn);
        EXPECT_EQ(!mQueue.items.empty(), c.pinDrawn);
        mQueue.items.clear();
        const int flagSubmeshes = pin->flagMesh->Submit(camera);
        EXPECT_EQ(flagSubmeshes > 0, c.flagDrawn);
        EXPECT_EQ(!mQueue.items.empty(), c.flagDrawn);
    }
    gSceneEnvironment->SetRenderPass(0, 0);
    DeleteCameraEntity(camera);
    root->Delete();
    SceneServices_SetSight(nullptr);
}

}  // namespace
