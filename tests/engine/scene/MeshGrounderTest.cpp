/*
 * Checks that a grounder copies its entity's mesh and shifts the copy's vertices onto the terrain,
 * using a sloped plane in place of the real zone manager. The first Update makes the copy, and
 * later ones try to ground it until terrain lies under the whole mesh. After that Update does no
 * work until the entity moves. Tests read the copy's vertex buffer back and compare it with the
 * plane's formula.
 */
#include "tests/engine/scene/ComponentTestSupport.h"

#include "engine/render/Mesh.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/MeshGrounder.h"

#include <cstring>

namespace
{

// Terrain at height 10 + x / 10, missing for x < missingBelow.
class TestTerrain final : public ISceneZoneManager
{
public:
    void Update(CCamera*) override {}
    void CullPatches(const Zek::Frustum&, VisibleSet&) override {}
    void SetTerrainQuality(int) override {}
    // Where terrain is missing the caller's default comes back, so the grounder can tell a gap
    // from a real height.
    float GetHeight(const Zek::Vector3& p, Zek::Vector3*, float def) override
    {
        // Counting the queries lets a test prove that an already grounded mesh asks for none.
        ++calls;
        return p.x < missingBelow ? def : 10.0f + p.x / 10.0f;
    }
    // The raw query has no default argument and reports missing terrain as -1. It is not counted.
    float GetHeightRaw(float x, float) override { return x < missingBelow ? -1.0f : 10.0f + x / 10.0f; }

    // The starting value is so low that there is terrain everywhere until a test raises it.
    float missingBelow = -1e9f;
    int calls = 0;
};

class MeshGrounderTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        SceneServices_SetZoneManager(&mTerrain);
    }
    void TearDown() override
    {
        // The services hold a plain pointer to a member of this fixture, so it is withdrawn before
        // the fixture goes away.
        SceneServices_SetZoneManager(nullptr);
        for (Entity* e : mEntities)
            e->Delete();
        ComponentFixture::TearDown();
    }
    // An entity with a box mesh of half height 0.5 and a grounder.
    MeshGrounder* MakeGrounded(const Zek::Matrix4& local)
    {
        Entity* e = new Entity("Marking");
        e->SetLocalMatrix(local);
        MeshComponent* mc = e->AddMeshComponent();
        mc->SetMesh(MakeBoxMesh("mark", 1.0f, 0.5f, 1.0f), MeshComponent::SET_OWNED);
        MeshGrounder* g = e->AddMeshGrounder();
        mEntities.push_back(e);
        return g;
    }
    // The world heights of the copy's vertices minus the terrain under them.
    static std::vector<float> HeightsAboveGround(MeshGrounder* g)
    {
        MeshComponent* mc = g->GetEntity()->GetMeshComponent();
        const Zek::Matrix4& m = g->GetEntity()->GetLocalMatrix();
        std::vector<float> out;
        HwBuffer* vb = mc->instance->GetVertexBuffer();
        // A failed lock gives null. The loop then adds nothing, and the check for an empty result
        // below reports it.
        const uint8_t* data = vb->Lock(LOCK_READ, false, 0, 0);
        for (int i = 0; data && i < vb->count; ++i)
        {
            Zek::Vector3 p;
            std::memcpy(&p, data + i * mc->instance->GetVertexStride(), sizeof(p));
            // The local matrix serves as the world matrix because these entities have no parent.
            const Zek::Vector3 w = m.TransformPoint(p);
            // The plane is computed here instead of asking the terrain, which keeps the call
            // counter untouched.
            out.push_back(w.y - (10.0f + w.x / 10.0f));
        }
        if (data)
            vb->Unlock();
        EXPECT_FALSE(out.empty());
        return out;
    }

    TestTerrain mTerrain;
    std::vector<Entity*> mEntities;
};

TEST_F(MeshGrounderTest, EachCopyIsNamedAfterTheMeshAndTheGroundersSerial)
{
    MeshGrounder* first = MakeGrounded(Zek::Matrix4(Zek::kIdentity));
    for (int i = 0; i < 3; ++i)
        MakeGrounded(Zek::Matrix4(Zek::kIdentity));
    MeshGrounder* fourth = static_cast<MeshGrounder*>(mEntities[3]->FindComponent(MeshGrounder::kTypeId));
    // Serials rise by one per grounder made, so the fourth is three past the first, whatever
    // number the first got.
    EXPECT_EQ(fourth->serial, first->serial + 3);
    fourth->Update(0.0f);
    ASSERT_TRUE(fourth->copyMade);
    const std::string expected = "mark_grounder_" + std::to_string(first->serial + 3);
    EXPECT_EQ(mEntities[3]->GetMeshComponent()->instance->GetName(), expected.c_str());
}

TEST_F(MeshGrounderTest, ItGroundsAgainUntilTheTerrainIsThereAndAfterEveryMove)
{
    // The box reaches from x = -0.5 to 1.5, so with no terrain below 0 one side of it has no
    // ground.
    mTerrain.missingBelow = 0.0f;
    MeshGrounder* g = MakeGrounded(Zek::Matrix4::Translation(Zek::Vector3(0.5f, 3.0f, 0.0f)));
    g->Update(0.0f);
    ASSERT_TRUE(g->copyMade);
    Mesh* copy = g->GetEntity()->GetMeshComponent()->instance;
    // The copy exists already, but one missing height is enough to leave the mesh ungrounded, and
    // the next Update tries again.
    g->Update(0.0f);
    EXPECT_FALSE(g->grounded);
    g->Update(0.0f);
    EXPECT_FALSE(g->grounded);

    mTerrain.missingBelow = -1e9f;
    g->Update(0.0f);
    EXPECT_TRUE(g->grounded);
    // Vertices of the box end 0.5 above or below the ground at their own x. The entity's y of 3 no
    // longer shows.
    for (float h : HeightsAboveGround(g))
        EXPECT_TRUE(std::fabs(h - 0.5f) < 1e-4f || std::fabs(h + 0.5f) < 1e-4f) << h;
    const int calls = mTerrain.calls;
    g->Update(0.0f);
    EXPECT_EQ(mTerrain.calls, calls);

    g->GetEntity()->SetLocalPosition(Zek::Vector3(20.0f, 0.0f, 0.0f));
    // The move itself clears the flag, before any Update runs.
    EXPECT_FALSE(g->grounded);
    g->Update(0.0f);
    EXPECT_TRUE(g->grounded);
    // Grounding again rewrites the existing copy; no second one is made.
    EXPECT_EQ(g->GetEntity()->GetMeshComponent()->instance, copy);
    for (float h : HeightsAboveGround(g))
        EXPECT_TRUE(std::fabs(h - 0.5f) < 1e-4f || std::fabs(h + 0.5f) < 1e-4f) << h;
}

TEST_F(MeshGrounderTest, AUniformScaleKeepsTheMeshsOwnReliefInWorldUnits)
{
    Zek::Matrix4 local(Zek::kIdentity);
    // Elements 0, 5 and 10 are the diagonal, which makes this a scale of 2 on each axis.
    for (int i : {0, 5, 10})
        local.m[i] = 2.0f;
    local.SetTranslation(Zek::Vector3(4.0f, 1.0f, 0.0f));
    MeshGrounder* g = MakeGrounded(local);
    // Two updates are needed: the first makes the copy, the second grounds it.
    g->Update(0.0f);
    g->Update(0.0f);
    ASSERT_TRUE(g->grounded);
    // The source's local heights are +-0.5; in world units they stay +-0.5 above the ground.
    for (float h : HeightsAboveGround(g))
        EXPECT_TRUE(std::fabs(h - 0.5f) < 1e-4f || std::fabs(h + 0.5f) < 1e-4f) << h;
    // The plane gives 10 - 5 / 10 = 9.5 here, and the same point yields -1 once its terrain is
    // missing.
    EXPECT_EQ(Scene_GetHeightAt(Zek::Vector3(-5.0f, 0.0f, 0.0f)), 9.5f);
    mTerrain.missingBelow = 0.0f;
    EXPECT_EQ(Scene_GetHeightAt(Zek::Vector3(-5.0f, 0.0f, 0.0f)), -1.0f);
}

}  // namespace
