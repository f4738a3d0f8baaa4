#include "tests/engine/scene/ComponentTestSupport.h"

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

}  // namespace
