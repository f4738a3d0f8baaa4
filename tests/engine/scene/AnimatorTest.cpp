#include "tests/engine/scene/ComponentTestSupport.h"
#include "tests/support/Mutate.h"

#include "engine/render/Gltf.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Entity.h"

#include <cmath>
#include <vector>

namespace
{

// A two-node model: root 0 with child 1; node 1 is the joint of skin 0 and is moved along x by an
// animation whose x equals the time at keys 0, 1 and 2 s (and y follows a step sampler, which is ignored).
GltfModel* MakeModel(const std::vector<float>& times, bool withSkin = true)
{
    GltfModel* m = new GltfModel();
    m->SetName("walker.gltf");
    m->nodes.SetCount(2);
    m->nodes[0].children.Add(1);
    m->nodes[0].mesh = 0;
    m->nodes[0].skin = withSkin ? 0 : -1;
    m->nodes[1].translation = Zek::Vector3(0.0f, 5.0f, 0.0f);
    m->nodes[1].jointOfSkin = withSkin ? 0 : -1;
    m->rootNodes.Add(0);
    if (withSkin)
    {
        m->skins.SetCount(1);
        m->skins[0].joints.Add(1);
        m->skins[0].inverseBindMatrices.Add(Zek::Matrix4::Translation(Zek::Vector3(0.0f, -5.0f, 0.0f)));
    }
    m->animations.SetCount(1);
    GltfAnimation& a = m->animations[0];
    a.duration = times.empty() ? 0.0f : times.back();
    a.samplers.SetCount(2);
    for (float t : times)
    {
        a.samplers[0].times.Add(t);
        for (float v : {t, 5.0f, 0.0f})
            a.samplers[0].values.Add(v);
        a.samplers[1].times.Add(t);
        for (float v : {0.0f, 0.0f, 0.0f})
            a.samplers[1].values.Add(v);
    }
    a.samplers[1].interpolation = GLTF_INTERP_STEP;
    a.channelSets.SetCount(1);
    a.channelSets[0].count = 2;
    a.channelSets[0].pairs[0] = {GLTF_ANIM_TRANSLATION, 0};
    a.channelSets[0].pairs[1] = {GLTF_ANIM_SCALE, 1};
    a.channelSets[0].node = 1;
    return m;
}

class AnimatorTest : public ComponentFixture
{
protected:
    // The animator's entity with the node tree below it, depth levels deep.
    Animator* MakeTree(int depth)
    {
        mRoot = new Entity("Walker");
        Entity* parent = mRoot;
        for (int i = 0; i < depth; ++i)
        {
            Entity* child = new Entity(i == 0 ? "Hips" : "Spine");
            parent->InsertChild(child, false);
            parent = child;
        }
        mLeaf = parent;
        Animator* a = new Animator();
        EXPECT_TRUE(mRoot->AddComponent(a));
        return a;
    }
    void TearDown() override
    {
        if (mRoot)
            mRoot->Delete();
        delete mModel;
        ComponentFixture::TearDown();
    }
    Entity* mRoot = nullptr;
    Entity* mLeaf = nullptr;
    GltfModel* mModel = nullptr;
};

TEST_F(AnimatorTest, LinearKeysAreFoundAroundTheTime)
{
    mModel = MakeModel({0.0f, 1.0f, 2.0f});
    Animator* a = MakeTree(2);
    a->Bind(mModel);
    struct Case
    {
        float t, x;
    };
    const Case cases[] = {{1.5f, 1.5f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {2.0f, 2.0f}, {7.0f, 2.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        a->time = c.t;
        a->Sample();
        EXPECT_FLOAT_EQ(mLeaf->GetLocalPosition().x, c.x) << c.t;
        // The step sampler on scale is ignored: the rest scale stays.
        EXPECT_FLOAT_EQ(mLeaf->GetLocalMatrix().m[0], 1.0f);
        // The joint's palette entry: its world matrix times its inverse bind matrix.
        EXPECT_FLOAT_EQ(a->skinStates[0].palette[0].m[12], c.x);
        EXPECT_FLOAT_EQ(a->skinStates[0].palette[0].m[13], 0.0f);
    }
}

TEST_F(AnimatorTest, UpdateShowsThePoseBeforeAddingTheStepAndLoops)
{
    mModel = MakeModel({0.0f, 1.0f, 2.0f});
    Animator* a = MakeTree(2);
    a->Bind(mModel);
    const float expected[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 0.5f, 1.0f};
    for (float x : expected)
    {
        a->Update(0.5f);
        EXPECT_FLOAT_EQ(mLeaf->GetLocalPosition().x, x);
    }
}

TEST_F(AnimatorTest, AnAnimationWithoutLengthHoldsItsFirstPose)
{
    mModel = MakeModel({0.0f});
    Animator* a = MakeTree(2);
    a->Bind(mModel);
    for (int i = 0; i < 3; ++i)
        a->Update(0.5f);
    EXPECT_EQ(a->time, 0.0f);
}

TEST_F(AnimatorTest, TheLoopWrapsInOneStepWhateverTheDurationAndStep)
{
    struct Case
    {
        std::vector<float> keys;
        float dt;
        float time;  // after one update from 0
    };
    // A last key at 1e-30 s would take more subtractions than any frame has (and each leaves the time as
    // it was); a whole number of loops ends on the duration, as subtracting does; a step that is not a
    // number, or infinite, starts the animation over.
    const Case cases[] = {{{0.0f, 1e-30f}, 0.016f, -1.0f},      {{0.0f, 1.0f, 2.0f}, 4.0f, 2.0f},
                          {{0.0f, 1.0f, 2.0f}, 5.5f, 1.5f},     {{0.0f, 1.0f, 2.0f}, 1e30f, -1.0f},
                          {{0.0f, 1.0f, 2.0f}, INFINITY, 0.0f}, {{0.0f, 1.0f, 2.0f}, std::nanf(""), 0.0f}};
    for (const Case& c : cases)
    {
        mModel = MakeModel(c.keys);
        Animator* a = MakeTree(2);
        a->Bind(mModel);
        a->Update(c.dt);
        SCOPED_TRACE(c.dt);
        const float duration = c.keys.back();
        if (c.time >= 0.0f)
        {
            EXPECT_FLOAT_EQ(a->time, c.time);
        }
        else
        {
            EXPECT_GT(a->time, 0.0f);
            EXPECT_LE(a->time, duration);
        }
        a->Update(0.0f);  // samples the wrapped time without harm
        EXPECT_TRUE(std::isfinite(mLeaf->GetLocalPosition().x));
        mRoot->Delete();
        mRoot = nullptr;
        delete mModel;
        mModel = nullptr;
    }
}

TEST_F(AnimatorTest, ATreeTooSmallForTheModelBindsNothing)
{
    mModel = MakeModel({0.0f, 1.0f, 2.0f});
    Animator* a = MakeTree(1);
    a->Bind(mModel);
    EXPECT_TRUE(a->animationStates.IsEmpty());
    a->Update(0.5f);
    EXPECT_EQ(mLeaf->GetLocalPosition(), Zek::Vector3(0.0f, 0.0f, 0.0f));
}

TEST_F(AnimatorTest, TheModelNameIsSavedAndMutatedJsonLoadsWithoutHarm)
{
    Animator* a = MakeTree(0);
    cJSON* json = Parse(R"({"Type":"Animator","Model":"missing.gltf"})");
    a->Load(json);
    cJSON_Delete(json);
    a->OnLoaded();
    EXPECT_EQ(a->model, nullptr);
    cJSON* saved = a->Save();
    EXPECT_STREQ(Json_GetString(saved, "Model", ""), "missing.gltf");
    cJSON_Delete(saved);

    zeltest::Mutator mutator(122, {"\"", "Model", "null", "[", "1"});
    for (int i = 0; i < zeltest::FuzzCount(100); ++i)
    {
        cJSON* fuzz = Parse(mutator.Mutate(std::string(R"({"Type":"Animator","Enabled":true,"Model":"x.gltf"})")));
        Animator* b = new Animator();
        b->Load(fuzz);
        cJSON_Delete(fuzz);
        b->Update(0.1f);
        delete b;
    }
}

}  // namespace
