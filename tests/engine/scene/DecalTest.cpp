/*
 * Checks the box and material that decals share through gDecalShared, and what a decal made in
 * code hands to the render queue. The first decal sets the shared state up and the last one
 * deleted takes it down. The material is the library's "DecalDummy", so the fixture loads that
 * library before a test makes a decal.
 */
#include "tests/engine/scene/ComponentTestSupport.h"

#include "engine/render/Program.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Entity.h"

namespace
{

class DecalTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        ASSERT_GE(LoadMaterials("<Mat Name=\"$default\" Prog=\"TestProg\"/>\n"
                                "<Mat Name=\"DecalDummy\" Prog=\"TestProg\" Blend=\"Blend\"/>\n"),
                  0);
    }
};

TEST_F(DecalTest, TheSharedBoxAndMaterialLiveWhileADecalDoes)
{
    Decal* a = new Decal();
    Decal* b = new Decal();
    ASSERT_NE(gDecalShared.box, nullptr);
    ASSERT_NE(gDecalShared.material, nullptr);
    EXPECT_EQ(gDecalShared.liveCount, 2);
    EXPECT_EQ(gDecalShared.box->GetName(), "DecalBox");
    Material* material = gDecalShared.material;
    // The shared state's reference, the box submesh's and one per decal's slot.
    EXPECT_EQ(material->GetRefCount(), 4);
    EXPECT_EQ(material->program->bindCallback, &Decal_PerFrameUniforms);
    EXPECT_EQ(material->program->objectCallback, &Decal_PerObjectUniforms);
    EXPECT_EQ(a->GetMaterial(0), material);
    EXPECT_EQ(a->submeshes[0], &gDecalShared.box->submeshes[0]);
    EXPECT_EQ(a->localBounds.max, Zek::Vector3(0.5f, 0.5f, 0.5f));

    delete a;
    EXPECT_NE(gDecalShared.box, nullptr);
    delete b;
    EXPECT_EQ(gDecalShared.box, nullptr);
    EXPECT_EQ(gDecalShared.material, nullptr);
    // The library still has the material, but all four references counted above were given back.
    EXPECT_EQ(gResourceFactory.FindMaterial("DecalDummy")->GetRefCount(), 0);

    // The shared state can be set up again after it was taken down.
    Decal* c = new Decal();
    EXPECT_NE(gDecalShared.box, nullptr);
    EXPECT_EQ(gDecalShared.liveCount, 1);
    delete c;
}

TEST_F(DecalTest, ADecalMadeInCodeOnlyReceivesShadows)
{
    Entity* e = new Entity("Ring");
    Decal* d = new Decal();
    ASSERT_TRUE(e->AddComponent(d));
    // Only the low four bits are compared; other draw flags may be set.
    EXPECT_EQ(d->drawFlags & 15u, static_cast<uint32_t>(Drawable::DRAW_RECV_DYN_SHADOWS));
    e->SetLocalPosition(Zek::Vector3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(d->Submit(nullptr), 1);
    ASSERT_EQ(mQueue.items.size(), 1u);
    EXPECT_EQ(mQueue.items[0].world.GetTranslation(), Zek::Vector3(3.0f, 0.0f, 0.0f));
    e->Delete();
}

}  // namespace
