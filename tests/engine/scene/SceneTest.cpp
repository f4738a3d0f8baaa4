// The scene: root list with deferred compaction, scene membership, the frame update, start-up with its
// quality preset and cameras, and shutdown.
#include "SceneTestSupport.h"

#include "engine/framework/Console.h"
#include "engine/core/ConsoleVar.h"
#include "engine/render/RenderCamera.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneServices.h"

#include <cstring>
#include <memory>
#include <vector>

using Zek::Vector3;

namespace
{

// Counts updates; the first update of one marked to spawn adds a new root with a counter of its own.
class Spawner : public Component
{
    ZEL_COMPONENT_TYPE(Spawner, Component)

public:
    // With no target it is a plain counter, which is what ends the chain: the spawned one never
    // spawns another.
    explicit Spawner(CScene* target = nullptr) : scene(target) { SetNeedsUpdate(); }
    void Update(float) override
    {
        ++updates;
        if (scene)
        {
            Entity* e = new Entity("spawned");
            spawned = new Spawner();
            e->AddComponent(spawned);
            scene->AddEntity(e);
            // Clearing the target makes the spawn happen once; later updates only count.
            scene = nullptr;
        }
    }
    void OnAddedToScene() override { ++added; }
    void OnRemovedFromScene() override { ++removed; }
    CScene* scene;
    Spawner* spawned = nullptr;
    int updates = 0;
    int added = 0;
    int removed = 0;
};

// Records the calls the scene makes on the landscape's services.
class RecordingZones : public ISceneZoneManager
{
public:
    void Update(CCamera* camera) override { updatedWith = camera; }
    void CullPatches(const Zek::Frustum&, VisibleSet&) override {}
    void SetTerrainQuality(int level) override { quality = level; }
    CCamera* updatedWith = nullptr;
    // -1 means no quality has been passed on yet; the presets in the test send 0 to 2.
    int quality = -1;
};

// Walks the raw slots, so a removed root still shows as "-" until compaction. With b and d gone
// from a to e it gives a, -, c, -, e.
std::vector<std::string> RootNames(const CScene& scene)
{
    std::vector<std::string> names;
    for (int i = 0; i < scene.GetRootSlotCount(); ++i)
        names.push_back(scene.GetRootSlot(i) ? scene.GetRootSlot(i)->GetName().GetBuffer() : "-");
    return names;
}

}  // namespace

// Holds a scene that most tests use without Init, since the root list works without it; only the
// last test starts and shuts the scene down.
class SceneTest : public SceneFixture
{
protected:
    void TearDown() override
    {
        // Deleting a root empties its slot and shifts nothing, so the index stays valid through
        // the loop; the compaction afterwards drops the empty slots. This has to come before the
        // base class deletes the renderer.
        for (int i = 0; i < mScene.GetRootSlotCount(); ++i)
            if (Entity* e = mScene.GetRootSlot(i))
                e->Delete();
        mScene.CompactEntities();
        SceneFixture::TearDown();
    }
    // Appends at the end of the root list. TearDown deletes whatever still sits in a root slot, so
    // a test may drop the returned pointer.
    Entity* AddRoot(const char* name)
    {
        Entity* e = new Entity(name);
        mScene.AddEntity(e);
        return e;
    }
    CScene mScene;
};

TEST_F(SceneTest, RemovalsInOneFrameLeaveEmptySlotsUntilTheUpdateCompactsThemInOrder)
{
    for (const char* n : {"a", "b", "c", "d", "e"})
        AddRoot(n);
    mScene.RemoveEntity(mScene.FindEntity("d"));
    Entity* b = mScene.RemoveEntityByName("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(RootNames(mScene), (std::vector<std::string>{"a", "-", "c", "-", "e"}));
    // The search runs with slots 1 and 3 empty, so it has to step over null entries on its way to
    // the end.
    EXPECT_EQ(mScene.FindEntity("b"), nullptr);
    // The frame update accepts a null camera. It closes the gaps, five slots becoming three, and
    // keeps the remaining order.
    mScene.Update(nullptr, 0.016f);
    EXPECT_EQ(RootNames(mScene), (std::vector<std::string>{"a", "c", "e"}));
    b->Delete();
    mScene.FindEntity("e")->Delete();  // deleting a root removes it as well
    mScene.CompactEntities();
    EXPECT_EQ(RootNames(mScene), (std::vector<std::string>{"a", "c"}));
}

TEST_F(SceneTest, AnEntityAppendedDuringTheUpdateIsUpdatedTheSameFrame)
{
    Entity* e = AddRoot("spawner");
    Spawner* s = new Spawner(&mScene);
    e->AddComponent(s);
    // The entity is already in the scene when the component is attached, so the component is told
    // at once and not at the next update.
    EXPECT_EQ(s->added, 1);
    mScene.Update(nullptr, 0.016f);
    ASSERT_NE(s->spawned, nullptr);
    EXPECT_EQ(s->updates, 1);
    // The new root lands in slot 1, which did not exist when the update began, so the loop has to
    // notice that the list has grown.
    EXPECT_EQ(s->spawned->updates, 1);
    EXPECT_EQ(mScene.GetRootSlotCount(), 2);
}

TEST_F(SceneTest, FindEntityLooksAtRootsOnlyAndComparesCase)
{
    Entity* flag = AddRoot("Flag");
    Entity* child = new Entity("Pin");
    flag->InsertChild(child, false);
    EXPECT_EQ(child->GetScene(), &mScene);
    EXPECT_EQ(mScene.FindEntity("Flag"), flag);
    EXPECT_EQ(mScene.FindEntity("flag"), nullptr);
    EXPECT_EQ(mScene.FindEntity("Pin"), nullptr);

    // Removing a child takes its subtree out of the scene but leaves it under its parent.
    Spawner* s = new Spawner();
    child->AddComponent(s);
    mScene.RemoveEntity(child);
    EXPECT_EQ(child->GetParent(), flag);
    EXPECT_EQ(child->GetScene(), nullptr);
    EXPECT_EQ(s->removed, 1);
    // A child joins the scene through its parent and takes no slot of its own, so the count stays
    // at 1 before and after its removal.
    EXPECT_EQ(mScene.GetRootSlotCount(), 1);
}

TEST_F(SceneTest, AddModesPlaceRootsRelativeToOthers)
{
    Entity* a = AddRoot("a");
    Entity* loose = new Entity("loose");
    struct Case
    {
        const char* name;
        int mode;
        Entity* relative;
    };
    // Each case acts on the list the previous one left: a; front, a; front, a, afterA; front,
    // beforeA, a, afterA; and last notRoot ahead of them all.
    const Case cases[] = {
        {"front", Entity::INSERT_FRONT, nullptr},
        {"afterA", Entity::INSERT_AFTER, a},
        {"beforeA", Entity::INSERT_BEFORE, a},
        {"notRoot", Entity::INSERT_AFTER, loose},  // a relative that is no root counts as the front
    };
    for (const Case& c : cases)
        mScene.AddEntity(new Entity(c.name), c.mode, c.relative);
    EXPECT_EQ(RootNames(mScene), (std::vector<std::string>{"notRoot", "front", "beforeA", "a", "afterA"}));
    // It never joined the scene, so TearDown would not reach it.
    loose->Delete();
}

TEST_F(SceneTest, InitShutdownAndTheFrameUpdateUseTheCamerasAndServices)
{
    // Variables of systems the scene sets by name; those not linked here are made for the test, those linked
    // (the render pipeline's) start from the test's value and get their own back at the end.
    std::vector<std::unique_ptr<CConsoleVar>> owned;
    // Runs parallel to vars and linkedBefore: the same index means the same variable in all three.
    std::vector<CConsoleVar*> made;
    std::vector<int> linkedBefore;
    struct Var
    {
        const char* name;
        int start;
        // The value after preset 0. It differs from start in every row, so a variable the preset
        // missed would show up.
        int expectLow;
    };
    const Var vars[] = {{"ug_Enabled", 1, 0},     {"f_LODStart", 100, 25},  {"f_LODRange", 9, 5},
                        {"rs_Enable", 0, 1},      {"pipe_DepthPass", 1, 0}, {"pipe_Msaa", 4, 0},
                        {"pipe_Refraction", 1, 0}};
    for (const Var& v : vars)
    {
        CConsoleVar* linked = nullptr;
        // A bucket can hold other names too, so the full name is compared before userData is taken
        // as a variable.
        for (CommandEntry* e = CCommandManager::Get()->GetBucket(v.name); e; e = e->next)
            if (std::strcmp(e->name, v.name) == 0)
                linked = static_cast<CConsoleVar*>(e->userData);
        linkedBefore.push_back(linked ? linked->GetInt() : 0);
        if (linked)
        {
            linked->SetInt(v.start);
        }
        else
        {
            // The lower bound 1 lies above the upper bound -1, which leaves the value unclamped;
            // otherwise the preset could not store a 25. The variable has to exist before Init,
            // because the scene looks it up by name.
            owned.push_back(std::make_unique<CConsoleVar>(v.name, v.start, 1, -1));
            linked = owned.back().get();
        }
        made.push_back(linked);
    }

    RecordingZones zones;
    SceneServices_SetZoneManager(&zones);
    IRenderCameraUniforms* rendererDefault = gRenderCameraUniforms;
    // The zone manager is set beforehand because Init itself applies a quality preset and passes
    // its level on, here 2.
    ASSERT_TRUE(mScene.Init(nullptr));
    EXPECT_NE(gRenderCameraUniforms, rendererDefault);  // the camera components upload their own uniforms
    EXPECT_TRUE(LogHas("HIGH Quality"));                // the stand-in driver reports the highest capability level
    EXPECT_EQ(zones.quality, 2);
    EXPECT_EQ(made[1]->GetInt(), 100);  // high quality leaves the variables alone
    Scene_ApplyQualityPreset(0);
    EXPECT_TRUE(LogHas("LOW Quality"));
    EXPECT_EQ(zones.quality, 0);
    for (size_t i = 0; i < std::size(vars); ++i)
        EXPECT_EQ(made[i]->GetInt(), vars[i].expectLow) << vars[i].name;
    // A declaration inside a function refers to the enclosing namespace, here the global one,
    // since the test stands outside the unnamed namespace.
    extern CConsoleVar obj_cull_pixel_threshold;
    extern CConsoleVar r_textureFilter;
    EXPECT_EQ(obj_cull_pixel_threshold.GetInt(), 12);
    EXPECT_STREQ(r_textureFilter.GetString(), "bilinear");
    // This variable is not in vars, so the loop at the end does not restore it and it is set by
    // hand, as is the pixel threshold further down.
    r_textureFilter.SetString("trilinear");
    ASSERT_NE(mScene.tickCamera, nullptr);
    ASSERT_NE(mScene.reflectionCamera, nullptr);
    EXPECT_STREQ(mScene.tickCamera->entity->GetName().GetBuffer(), "Tick Cam");
    EXPECT_STREQ(mScene.reflectionCamera->entity->GetName().GetBuffer(), "Reflection Cam");
    // The scene's own cameras stay outside its root list, so they take no slot and are not
    // reported as forgotten entities.
    EXPECT_EQ(mScene.tickCamera->entity->GetScene(), nullptr);
    EXPECT_TRUE(gComponentRegistry.Has("MeshComponent"));
    EXPECT_TRUE(gComponentRegistry.Has("SplineMesh"));
    EXPECT_GE(MeshComponent::sPool.GetFreeCount(), 1024);

    // The large screenshot needs both sizes.
    const char* oneArgument[] = {"100"};
    // The usage text goes to the console's lines and not to the log, so every line is searched for
    // it.
    gConsole.ExecuteCommand("sc_HiResShot", oneArgument, 1);
    bool usage = false;
    for (int i = 0; i < CConsole::kLines; ++i)
        usage |= std::strstr(gConsole.GetLine(i).text, "Usage: sc_HiResShot [resX] [resY]") != nullptr;
    EXPECT_TRUE(usage);

    // The middle preset raises f_LODStart from the 25 of the low one to 60 and lowers the pixel
    // threshold from 12 to 8.
    Scene_ApplyQualityPreset(1);
    EXPECT_EQ(made[1]->GetInt(), 60);
    EXPECT_EQ(obj_cull_pixel_threshold.GetInt(), 8);
    obj_cull_pixel_threshold.SetIntValue(6);

    CCamera* game = CreateCameraEntity("Game Camera");
    game->SetPerspectiveHFov(72, 1, 4000, 0);
    game->entity->SetLocalPosition(Vector3(5, 6, 7));
    mScene.Update(game, 0.016f);
    // The update copies the game camera's position and far distance into the tick camera, and the
    // zones are given that copy, not the game camera.
    EXPECT_EQ(mScene.tickCamera->GetPosition(), Vector3(5, 6, 7));
    EXPECT_EQ(mScene.tickCamera->GetFar(), 4000.0f);
    EXPECT_EQ(zones.updatedWith, mScene.tickCamera);
    DeleteCameraEntity(game);

    Entity* forgotten = AddRoot("Forgotten");
    // Shutdown reports a root that is still listed and empties the list but does not delete the
    // entity, so the test deletes it below.
    mScene.Shutdown();
    EXPECT_TRUE(LogHas("Entity 'Forgotten' was not removed from scene"));
    EXPECT_EQ(mScene.GetRootSlotCount(), 0);
    EXPECT_EQ(mScene.tickCamera, nullptr);
    EXPECT_EQ(gRenderCameraUniforms, rendererDefault);
    // The recorder is a local, so the service pointer has to be cleared before the test returns.
    SceneServices_SetZoneManager(nullptr);
    forgotten->Delete();
    for (size_t i = 0; i < made.size(); ++i)
    {
        bool ownedHere = false;
        for (const auto& o : owned)
            ownedHere |= o.get() == made[i];
        // Linked variables outlive the test and get their earlier value back; those made here are
        // destroyed along with owned.
        if (!ownedHere)
            made[i]->SetInt(linkedBefore[i]);
    }
}
