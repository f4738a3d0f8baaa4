// Entities, components, drawables and mesh components: transforms, re-parenting, update marks, scene
// leaves, type identity, guids and CPU skinning.
#include "SceneTestSupport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/StrUtils.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Cloth.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/MeshGrounder.h"
#include "engine/scene/ParticleFX.h"
#include "engine/scene/PolyMesh.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Spline.h"

#include <cstring>

using Zek::Matrix4;
using Zek::Vector3;

namespace
{

// The tolerance is absolute and applies to each axis on its own. The checks don't stop the test,
// so one call can report all three axes; a failure names a line in here, not the caller's.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Goes over the 16 elements as a flat array and puts the index in the message, because a failure
// in a loop would otherwise not tell which element differs.
void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float eps = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

// A component that counts its updates and asks for them.
class Ticker : public Component
{
    ZEL_COMPONENT_TYPE(Ticker, Component)

public:
    // The request is made before the component has an entity, so AddComponent has to pick it up;
    // the update mark tests below depend on that.
    Ticker() { SetNeedsUpdate(); }
    void Update(float) override { ++updates; }
    int updates = 0;
};

}  // namespace

TEST(EntityTest, TransformFlagZeroFollowsTheParentWhateverItsLocalMatrix)
{
    Entity* parent = new Entity("p");
    Entity* child = new Entity("c");
    parent->InsertChild(child, false);
    child->SetLocalMatrix(Matrix4::FromEuler(10, 20, 30) * Matrix4::Translation(Vector3(5, 6, 7)));
    child->SetTransformFlag(false);
    // Written straight into the field, past the setter, so the flag alone decides whether this
    // matrix counts.
    child->local = Matrix4::Translation(Vector3(100, 0, 0));  // ignored with the flag off
    // The parent moves after the child was last touched, so the child's world matrix is right only
    // if the read takes in the later change.
    parent->SetLocalMatrix(Matrix4::FromEuler(0, 45, 0) * Matrix4::Translation(Vector3(1, 2, 3)));
    ExpectMatrixNear(child->GetWorldMatrix(), parent->GetWorldMatrix());

    // Reading the child recomputes the parent first.
    parent->SetLocalPosition(Vector3(9, 9, 9));
    child->SetTransformFlag(true);
    child->SetLocalPosition(Vector3(1, 0, 0));
    // The parent is a root, so its local matrix is also its world matrix and can serve to work out
    // the expected point. The child is read first on purpose: the parent's own world position is
    // asked for only afterwards.
    ExpectNear(child->GetWorldPosition(), parent->GetLocalMatrix().TransformPoint(Vector3(1, 0, 0)));
    EXPECT_NEAR(parent->GetWorldPosition().x, 9.0f, 1e-5f);
    parent->Delete();
}

// Both outcomes of InsertChild's second argument, followed in y, which the turns about y leave
// alone. The child is at y 2 under a, so its world y is 2. Kept in place under b, which stands at
// y 5, its local y becomes -3. Otherwise the 2 becomes its local y and its world y is 7.
TEST(EntityTest, ReparentingKeepsTheWorldPlacementOrTheLocalMatrix)
{
    for (bool keepWorld : {true, false})
    {
        Entity* a = new Entity("a");
        Entity* b = new Entity("b");
        Entity* child = new Entity("child");
        a->SetLocalMatrix(Matrix4::FromEuler(0, 30, 0) * Matrix4::Translation(Vector3(10, 0, 0)));
        b->SetLocalMatrix(Matrix4::FromEuler(0, -60, 0) * Matrix4::Translation(Vector3(0, 5, -3)));
        a->InsertChild(child, false);
        child->SetLocalPosition(Vector3(1, 2, 3));
        // Held by value, since it has to outlast the move to the other parent.
        const Matrix4 worldUnderA = child->GetWorldMatrix();

        b->InsertChild(child, keepWorld);
        // The old parent must let go of the child: both parents are deleted below, and a child
        // listed under both would be deleted twice.
        EXPECT_EQ(a->GetChildCount(), 0);
        ASSERT_EQ(child->GetParent(), b);
        if (keepWorld)
            ExpectMatrixNear(child->GetWorldMatrix(), worldUnderA);
        else
            ExpectMatrixNear(child->GetLocalMatrix(), worldUnderA);  // detaching made the world the local
        a->Delete();
        b->Delete();
    }
}

// The list grows as c0; then c1 c0; then c1 c2 c0; then c3 c1 c2 c0. Each mode is used on a list
// where a wrong position would show in the final order.
TEST(EntityTest, InsertModesAndReinsertionUnderTheSameParent)
{
    Entity* p = new Entity("p");
    Entity* c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = new Entity(nullptr);
    p->InsertChild(c[0], false, Entity::INSERT_BACK);
    p->InsertChild(c[1], false, Entity::INSERT_FRONT);
    p->InsertChild(c[2], false, Entity::INSERT_AFTER, c[1]);
    p->InsertChild(c[3], false, Entity::INSERT_BEFORE, nullptr);  // absent relative: the front
    const Entity* expected[4] = {c[3], c[1], c[2], c[0]};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p->GetChild(i), expected[i]);
    p->InsertChild(c[0], true, Entity::INSERT_FRONT);  // already its parent: nothing
    EXPECT_EQ(p->GetChild(3), c[0]);
    EXPECT_EQ(p->FindChild(""), c[3]);
    p->Delete();
}

// A mark means that the entity or something below it wants updates. Setting one climbs towards the
// root, and clearing one must stop at the first ancestor that still has a reason of its own to
// stay marked.
TEST(EntityTest, NeedsUpdateMarksRiseToTheFirstMarkedAncestorAndClearBack)
{
    Entity* chain[4];
    chain[0] = new Entity("root");
    for (int i = 1; i < 4; ++i)
    {
        chain[i] = new Entity(nullptr);
        chain[i - 1]->InsertChild(chain[i], false);
    }
    Ticker* deep = new Ticker();
    chain[3]->AddComponent(deep);
    for (Entity* e : chain)
        EXPECT_TRUE(e->IsMarkedForUpdate());

    // A second reason halfway up the chain. When the deep component goes, the marks of chain[3]
    // and chain[2] fall, but the climb ends at chain[1], which keeps the root marked as well.
    Ticker* mid = new Ticker();
    chain[1]->AddComponent(mid);
    // This also frees the component, so deep must not be used from here on.
    chain[3]->DeleteComponent(deep);
    EXPECT_FALSE(chain[3]->IsMarkedForUpdate());
    EXPECT_FALSE(chain[2]->IsMarkedForUpdate());
    EXPECT_TRUE(chain[1]->IsMarkedForUpdate());
    EXPECT_TRUE(chain[0]->IsMarkedForUpdate());

    // A disabled component is skipped; an inactive entity skips its subtree.
    chain[0]->Update(0.1f);
    // Update is called on the root alone, so a count of 1 shows that it came down to the child.
    EXPECT_EQ(mid->updates, 1);
    mid->SetEnabled(false);
    chain[0]->Update(0.1f);
    EXPECT_EQ(mid->updates, 1);
    // Enabled again before the entity is switched off, so that the unchanged count below is due to
    // the inactive entity and not to the component.
    mid->SetEnabled(true);
    chain[1]->SetActive(false);
    chain[0]->Update(0.1f);
    EXPECT_EQ(mid->updates, 1);

    // Removing a marked child rechecks the parent.
    chain[1]->SetActive(true);
    // The entity is made active first, so the root's cleared mark comes from the removal itself.
    // The removed child belongs to the caller from here, which is why it gets its own Delete.
    Entity* detached = chain[0]->RemoveChildAt(0);
    EXPECT_FALSE(chain[0]->IsMarkedForUpdate());
    detached->Delete();
    chain[0]->Delete();
}

TEST(EntityTest, ComponentsAreFoundByTypeAndRemovedBySwapping)
{
    Entity* e = new Entity("e");
    Ticker* t1 = new Ticker();
    MeshComponent* mc = new MeshComponent();
    Ticker* t2 = new Ticker();
    Ticker* t3 = new Ticker();
    ASSERT_TRUE(e->AddComponent(t1));
    ASSERT_TRUE(e->AddComponent(mc));
    ASSERT_TRUE(e->AddComponent(t2));
    ASSERT_TRUE(e->AddComponent(t3));
    // The search accepts derived types: asking for Drawable finds the MeshComponent. Code that
    // needs the precise class has to use IsExactly, as checked below.
    EXPECT_EQ(e->FindComponent(Drawable::kTypeId), mc);
    EXPECT_EQ(e->GetMeshComponent(), mc);
    EXPECT_TRUE(mc->IsA(Drawable::kTypeId));
    EXPECT_TRUE(mc->IsA(Component::kTypeId));
    EXPECT_FALSE(mc->IsExactly(Drawable::kTypeId));
    EXPECT_TRUE(mc->IsExactly(MeshComponent::kTypeId));
    EXPECT_EQ(e->GetDrawable(), mc);

    MeshComponent* second = new MeshComponent();
    // An entity takes one mesh component, while three Tickers were accepted above. A refused
    // component is left without an entity and still belongs to the caller, who has to delete it.
    EXPECT_FALSE(e->AddComponent(second));
    EXPECT_EQ(second->entity, nullptr);
    delete second;

    // From t1, mc, t2, t3 the list becomes t1, t3, t2. Component indices and order therefore don't
    // survive a removal, and a loop that deletes by index must look at the same slot again.
    e->DeleteComponentAt(1);  // the last one moves into the hole
    ASSERT_EQ(e->GetComponentCount(), 3);
    EXPECT_EQ(e->GetComponent(1), t3);
    // The entity must forget its drawable along with the list entry, or GetDrawable would hand out
    // a freed component.
    EXPECT_EQ(e->GetDrawable(), nullptr);
    e->Delete();
}

// Each id is written out as a literal and compared twice: with the id the class carries and with
// the hash of the name. A renamed class or a changed hash function fails here, even if the two
// still agree with each other.
TEST(EntityTest, TypeIdsAreTheHashesOfTheClassNames)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        uint32_t classId;
    };
    const Case cases[] = {
        {"Component", 0x72BB218A, Component::kTypeId},
        {"Drawable", 0xCDF2052F, Drawable::kTypeId},
        {"MeshComponent", 0x773E40D9, MeshComponent::kTypeId},
        {"UnknownComponent", 0xCDBB4302, UnknownComponent::kTypeId},
        {"PrefabInstance", 0x1A2A800E, PrefabInstance::kTypeId},
        {"SplinePath", 0xEDF445A5, SplinePath::kTypeId},
        {"SplineMesh", 0xEDE8C53B, SplineMesh::kTypeId},
        {"CCamera", 0x28C3CE1F, CCamera::kTypeId},
        {"WaterMesh", 0xBA38F643, ComponentTypeId("WaterMesh")},
        {"LegacyObject", 0xFDDA7485, LegacyObject::kTypeId},
        {"ParticleFX", 0x59937F0F, ParticleFX::kTypeId},
        {"Animator", 0x3C9735A6, Animator::kTypeId},
        {"ClothComponent", 0xE424D1F6, ClothComponent::kTypeId},
        {"Decal", 0x0C716FAA, Decal::kTypeId},
        {"GolfPin", 0xB821BB10, GolfPin::kTypeId},
        {"MeshGrounder", 0x79D021A4, MeshGrounder::kTypeId},
        {"PolyMesh", 0xF670209C, PolyMesh::kTypeId},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.classId, c.id) << c.name;
        EXPECT_EQ(Zek::HashString(c.name, 0), c.id) << c.name;
    }
    MeshComponent mc;
    EXPECT_STREQ(mc.GetTypeName(), "MeshComponent");
}

TEST(EntityTest, ADuplicateGuidGetsNoneAndStaysOutOfTheMap)
{
    const Zek::UniqueId id(0x0123456789abcdefull);
    Entity* first = new Entity("first", id);
    // The id is already taken, so the first holder keeps it and this entity ends up with a null
    // guid instead of replacing the map entry.
    Entity* second = new Entity("second", id);
    EXPECT_EQ(first->GetGuid(), id);
    EXPECT_TRUE(second->GetGuid().IsNull());
    EXPECT_EQ(FindEntityByGuid(id), first);
    // Deleting the entity that lost the id must not remove the entry, which belongs to the first
    // one.
    second->Delete();
    EXPECT_EQ(FindEntityByGuid(id), first);
    first->Delete();
    EXPECT_EQ(FindEntityByGuid(id), nullptr);
    Entity* fresh = new Entity(nullptr);
    // With no id passed, the entity gets one of its own; only a clash leaves it null.
    EXPECT_FALSE(fresh->GetGuid().IsNull());
    fresh->Delete();
}

TEST(EntityTest, HeadingAndDirectionHelpers)
{
    // Headings start at +z and grow towards +x, and stay positive: -x is 270, not -90.
    // DirectionFromAngles takes the elevation first and the heading second, so (0, 90) is +x and
    // (90, 0) is straight up.
    EXPECT_NEAR(HeadingDegrees(Vector3(0, 0, 1)), 0.0f, 1e-4f);
    EXPECT_NEAR(HeadingDegrees(Vector3(1, 0, 0)), 90.0f, 1e-4f);
    EXPECT_NEAR(HeadingDegrees(Vector3(-1, 0, 0)), 270.0f, 1e-3f);
    ExpectNear(DirectionFromAngles(0, 90), Vector3(1, 0, 0));
    ExpectNear(DirectionFromAngles(90, 0), Vector3(0, 1, 0));
}

class DrawableTest : public SceneFixture
{
};

TEST_F(DrawableTest, DeactivationDropsTheLeafAndReactivationRestoresItOnlyInAnActiveChain)
{
    CScene scene;
    Mesh* box = MakeBoxMesh("box", 1, 1, 1);
    ASSERT_NE(box, nullptr);
    Entity* root = new Entity("root");
    Entity* mid = new Entity("mid");
    Entity* leaf = new Entity("leaf");
    root->InsertChild(mid, false);
    mid->InsertChild(leaf, false);
    MeshComponent* mc = leaf->AddMeshComponent();
    mc->SetMesh(box, MeshComponent::SET_OWNED);
    scene.AddEntity(root);
    // A proxy of -1 means no leaf in the scene's tree. The component was filled before the root
    // joined the scene, so adding the root has to reach down to it.
    EXPECT_NE(mc->proxy, -1);

    root->SetActive(false);
    EXPECT_EQ(mc->proxy, -1);
    // Switched off while the root is already off. Nothing is left to drop, but the state must be
    // kept for when the root returns.
    mid->SetActive(false);
    root->SetActive(true);  // mid is still off: no leaf
    EXPECT_EQ(mc->proxy, -1);
    mid->SetActive(true);
    EXPECT_NE(mc->proxy, -1);

    // Moving the entity moves the leaf's box; disabling drops it.
    leaf->SetLocalPosition(Vector3(50, 0, 0));
    // Neither the scene nor the entity is updated in between: the move itself has to refresh the
    // box. Both ancestors are at the origin, so the local 50 is also the world 50.
    EXPECT_NEAR(scene.drawableTree.nodes[mc->proxy].box.GetCenter().x, 50.0f, 1e-3f);
    mc->SetEnabled(false);
    EXPECT_EQ(mc->proxy, -1);
    mc->SetEnabled(true);
    EXPECT_NE(mc->proxy, -1);

    // Removal takes the tree out of the scene without deleting it, so the root still has to be
    // deleted here.
    scene.RemoveEntity(root);
    EXPECT_EQ(mc->proxy, -1);
    EXPECT_EQ(leaf->GetScene(), nullptr);
    root->Delete();
    EXPECT_EQ(scene.drawableTree.root, -1);
}

// Deleting a tree in a scene, whatever its shape, gives every entity and component back to its pool and every
// drawable's leaf back to the scene's tree; a subtree deleted from the middle leaves the rest as it was, its
// parent's update mark rechecked.
TEST_F(DrawableTest, DeletingATreeGivesBackEveryEntityComponentAndLeaf)
{
    Mesh* box = MakeBoxMesh("box", 1, 1, 1);
    ASSERT_NE(box, nullptr);
    struct Shape
    {
        const char* name;
        int depth;  // levels below the root
        int width;  // entities at each level beside the one that goes deeper
    };
    // With the root these make 2,002, 301 and 3,301 entities: very wide, very deep, and both at
    // once.
    const Shape shapes[] = {{"flat: 2,000 under the root", 1, 2000},
                            {"a chain 300 deep", 300, 0},
                            {"300 deep with 10 at each level", 300, 10}};
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        CScene scene;
        // The pools are shared by the whole program, so the test compares with the counts before
        // the build rather than with zero.
        const int entities = Entity::sPool.GetLive().Count();
        const int meshes = MeshComponent::sPool.GetLive().Count();
        Entity* root = new Entity("root");
        // The root joins the scene while still empty, so each later InsertChild adds to a tree
        // that is already in a scene.
        scene.AddEntity(root);
        Entity* level = root;
        Entity* middle = nullptr;
        for (int d = 0; d < shape.depth; ++d)
        {
            for (int i = 0; i < shape.width; ++i)
            {
                Entity* e = new Entity("leaf");
                // Thousands of components share this one mesh. If they owned it, each would free
                // it again.
                e->AddMeshComponent()->SetMesh(box, 0);  // borrowed
                if (i % 2)
                    e->AddComponent(new Ticker());
                level->InsertChild(e, false);
            }
            Entity* next = new Entity("level");
            next->AddMeshComponent()->SetMesh(box, 0);
            next->AddComponent(new Ticker());
            level->InsertChild(next, false);
            // For a depth of 300 this is the entity made at d = 150, so 150 levels go with it and
            // 150 stay. For a depth of 1 it is the single entity beside the 2,000 leaves.
            if (d == shape.depth / 2)
                middle = next;
            level = next;
        }
        ASSERT_NE(scene.drawableTree.root, -1);

        // From the middle: what is above stays, with its marks.
        Entity* above = middle->GetParent();
        const int aboveChildren = above->GetChildCount();
        middle->Delete();
        EXPECT_EQ(above->GetChildCount(), aboveChildren - 1);
        // Tickers remain above the cut in all three shapes, so the recheck after the removal must
        // not clear the root's mark.
        EXPECT_TRUE(root->IsMarkedForUpdate());
        for (Entity* c : above->children)
            EXPECT_EQ(c->GetScene(), &scene);

        root->Delete();
        scene.CompactEntities();
        EXPECT_EQ(Entity::sPool.GetLive().Count(), entities);
        EXPECT_EQ(MeshComponent::sPool.GetLive().Count(), meshes);
        EXPECT_EQ(scene.drawableTree.root, -1);
    }
    // The mesh was only borrowed so far. An owner is made for it once the last borrower is gone,
    // and deleting that owner frees the mesh.
    Entity* owner = new Entity("owner");
    owner->AddMeshComponent()->SetMesh(box, MeshComponent::SET_OWNED);
    owner->Delete();
}

TEST_F(DrawableTest, SkinnedVertexAgainstAHandComputedOne)
{
    // Two joints: one translating by (1, 0, 0), one rotating 90 degrees about y; weights 0.25 and 0.75.
    const Matrix4 joints[2] = {Matrix4::Translation(Vector3(1, 0, 0)), Matrix4::FromEuler(0, 90, 0)};
    uint8_t source[kSkinnedVertexStride] = {};
    uint8_t dest[kSkinnedVertexStride];
    // A fill pattern, so that a write beyond the position can be told from untouched bytes.
    std::memset(dest, 0xAB, sizeof(dest));
    const float position[3] = {2, 3, 4};
    const uint8_t indices[4] = {0, 1, 7, 0};
    // The two valid weights already add up to 1, so if the 0.5 of joint 7 were counted, or its
    // matrix read from beyond the palette, the result would be off.
    const float weights[4] = {0.25f, 0.75f, 0.5f, 0.0f};  // joint 7 is outside the palette: no influence
    // The position takes the first 12 bytes of the record, the joint indices sit at 48 and the
    // weights at 52.
    std::memcpy(source, position, 12);
    std::memcpy(source + 48, indices, 4);
    std::memcpy(source + 52, weights, 16);

    SkinVertexPositions(source, dest, 1, joints, 2);
    // 0.25 * (3, 3, 4) + 0.75 * R(2, 3, 4), R about y by 90: (x, y, z) -> (z, y, -x) = (4, 3, -2).
    const Vector3 expected = Vector3(3, 3, 4) * 0.25f + Vector3(4, 3, -2) * 0.75f;
    float out[3];
    std::memcpy(out, dest, 12);
    ExpectNear(Vector3(out[0], out[1], out[2]), expected);
    EXPECT_EQ(dest[12], 0xAB);  // the rest of the record is not written
}

TEST_F(DrawableTest, MeshModesAndSkinningRecordLifetime)
{
    Entity* e = new Entity("skinned");
    MeshComponent* mc = e->AddMeshComponent();
    Mesh* box = MakeBoxMesh("box", 1, 2, 3);
    mc->SetMesh(box, MeshComponent::SET_OWNED);
    EXPECT_EQ(mc->meshMode, MeshComponent::MESH_OWNED);
    EXPECT_EQ(mc->GetWorldBounds().max.y, 2.0f);
    // The component points at the mesh's own collision data instead of copying it, so the pointer
    // is good only as long as the mesh.
    EXPECT_EQ(mc->collision, &box->collision);

    const Matrix4 palette[1] = {Matrix4(Zek::kIdentity)};
    mc->EnableSkinning(palette, 1);
    ASSERT_NE(mc->skin, nullptr);
    ASSERT_NE(mc->instance, nullptr);
    // With skinning on, the component draws from its own instance: its submesh list must have
    // moved from the shared mesh to that instance.
    EXPECT_EQ(mc->submeshes[0], &mc->instance->submeshes[0]);
    // The record, the instance and the owned mesh go with the component (ASan checks the record).
    e->Delete();

    MeshComponent loose;
    EXPECT_EQ(loose.GetInstance(), nullptr);
}

namespace
{

// Takes what drawables submit.
class RecordingQueue : public ISceneRenderQueue
{
public:
    // Returns the count it was given, so a Submit result of 1 below means that one submesh got
    // this far. The world matrix is copied, but the materials are kept as a bare pointer, good for
    // comparing only.
    int AddSubmeshes(Submesh* const* submeshes, int count, const Matrix4& world, Material* const* materials,
                     int materialCount, void* userData) override
    {
        calls++;
        lastCount = count;
        lastWorld = world;
        lastMaterials = materials;
        lastMaterialCount = materialCount;
        lastUserData = userData;
        lastFirst = count > 0 ? submeshes[0] : nullptr;
        return count;
    }
    int calls = 0;
    int lastCount = 0;
    Matrix4 lastWorld;
    Material* const* lastMaterials = nullptr;
    int lastMaterialCount = 0;
    void* lastUserData = nullptr;
    Submesh* lastFirst = nullptr;
};

}  // namespace

TEST_F(DrawableTest, SubmitHandsTheSubmeshesToTheQueueWithTheirDistances)
{
    RecordingQueue queue;
    SceneServices_SetRenderQueue(&queue);
    CCamera* camera = CreateCameraEntity("eye");
    camera->entity->SetLocalPosition(Vector3(0, 0, 10));

    Entity* e = new Entity("drawn");
    e->SetLocalPosition(Vector3(0, 0, 4));
    MeshComponent* mc = e->AddMeshComponent();
    mc->SetMesh(MakeBoxMesh("box", 1, 1, 1), MeshComponent::SET_OWNED);
    int marker = 0;
    mc->instanceData = &marker;
    EXPECT_EQ(mc->Submit(camera), 1);
    EXPECT_EQ(queue.lastFirst, &mc->GetMesh()->submeshes[0]);
    // The camera is at z 10 and the entity at z 4, hence 6. The distance is stored in the submesh
    // itself, before the queue takes it.
    EXPECT_NEAR(queue.lastFirst->sortDistance, 6.0f, 1e-5f);
    EXPECT_EQ(queue.lastWorld, e->GetWorldMatrix());
    EXPECT_EQ(queue.lastMaterialCount, 1);
    EXPECT_EQ(queue.lastUserData, &marker);

    // A global switch that outlives the test, so it is turned on again below. While it is off,
    // Submit returns 0 and the queue's call count stays at 1.
    extern CConsoleVar drawable_render;
    drawable_render.SetBool(false);
    EXPECT_EQ(mc->Submit(camera), 0);
    EXPECT_EQ(queue.calls, 1);
    drawable_render.SetBool(true);

    e->Delete();
    DeleteCameraEntity(camera);
    // The queue is a local of this test, so the services must not keep its address after it ends.
    SceneServices_SetRenderQueue(nullptr);
}

TEST_F(DrawableTest, SubmitSkinsTheInstanceFromTheSourceInTheEntitysSpace)
{
    // One skinned vertex at (1, 0, 0), fully bound to joint 0; a triangle so the mesh has indices.
    uint8_t vertices[3 * kSkinnedVertexStride] = {};
    // The joint indices stay at the zeros of the array, which binds all three vertices to joint 0
    // with full weight.
    for (int v = 0; v < 3; ++v)
    {
        const float p[3] = {1.0f, static_cast<float>(v), 0.0f};
        const float w[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        std::memcpy(vertices + v * kSkinnedVertexStride, p, sizeof(p));
        std::memcpy(vertices + v * kSkinnedVertexStride + 52, w, sizeof(w));
    }
    const uint16_t indices[3] = {0, 1, 2};
    Mesh* source = Mesh::Create("skinned", 1);
    source->CreateVertexBuffer(3, gLayoutP3NTGJW, HWB_SHADOW, vertices);
    source->CreateIndexBuffer(3, false, HWB_SHADOW, indices);
    source->SetSubmesh(0, 0, 3, 0, 3, 0, nullptr, Vector3(0, 0, 0));
    source->BuildGeoms();
    // The array above was laid out with this stride; with another one, the offsets used here would
    // hit the wrong fields.
    ASSERT_EQ(source->GetVertexStride(), kSkinnedVertexStride);

    Entity* e = new Entity("skinned");
    e->SetLocalPosition(Vector3(10, 0, 0));
    MeshComponent* mc = e->AddMeshComponent();
    mc->SetMesh(source, MeshComponent::SET_OWNED);
    // The palette is in world space: the joint lifts the vertex by 2 in y, from where the entity stands.
    const Matrix4 palette[1] = {Matrix4::Translation(Vector3(10, 2, 0))};
    mc->EnableSkinning(palette, 1);
    ASSERT_NE(mc->instance, nullptr);
    mc->Submit(nullptr);
    EXPECT_EQ(mc->instanceData, nullptr);
    // The entity's own place is taken out of the palette: (10, 2, 0) less (10, 0, 0) leaves (0, 2,
    // 0). Left in, the 10 would count twice, once in the vertices and again in the world matrix
    // they are drawn with.
    EXPECT_EQ(mc->skin->jointMatrices[0], Matrix4::Translation(Vector3(0, 2, 0)));

    const uint8_t* skinned = mc->instance->GetVertexBuffer()->Lock(LOCK_READ, false, 0, 0);
    ASSERT_NE(skinned, nullptr);
    float p[3];
    // Copied out before Unlock, since the pointer is good only while the buffer is locked. The
    // vertex (1, 1, 0) raised by 2 gives (1, 3, 0).
    std::memcpy(p, skinned + kSkinnedVertexStride, sizeof(p));  // the second vertex, (1, 1, 0) in the source
    mc->instance->GetVertexBuffer()->Unlock();
    ExpectNear(Vector3(p[0], p[1], p[2]), Vector3(1, 3, 0));
    e->Delete();
}
