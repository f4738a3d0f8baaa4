// The render queue: which list an item joins, the opaque and translucent orders, runs and layers, the
// main-pass item limit, and what DrawLayers and DrawDepth bind and draw, on the recording GL stand-in.
#include "SceneTestSupport.h"

#include "engine/core/ConsoleVar.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Program.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/scene/RenderQueue.h"

#include <memory>
#include <vector>

// Limits how many items the main pass keeps; -1 means no limit, and TearDown returns to it.
extern CConsoleVar obj_max;

namespace
{

// Counts the class's per-frame, per-material and per-object uploads.
class CountingClass : public Zek::ShaderClass
{
public:
    // The uploads only count and never look at their arguments. The counters keep running until a
    // test resets them.
    void PerFrame(Shader*) override { ++frames; }
    void PerMaterial(const Material*) override { ++materials; }
    void PerObject(const DrawRecord*) override { ++objects; }
    int frames = 0;
    int materials = 0;
    int objects = 0;
};

// An environment whose render pass the test sets.
class PassEnvironment : public ISceneEnvironment
{
public:
    void Create() override {}
    void Destroy() override {}
    void UpdateLighting() override {}
    void Update(float) override {}
    float GetSeaLevel() override { return 0.0f; }
    int GetRenderPass() override { return pass; }
    // Tests write this directly to move the queue between the main pass, 0, and other passes.
    int pass = 0;
};

// Owns all that the queue's items point to. The queue is handed raw pointers to materials,
// submeshes and one shared geometry, so these have to stay alive until the queue is gone.
class RenderQueueTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The environment is registered before the queue is created, so the queue can ask for the
        // render pass from the start.
        SceneServices_SetEnvironment(&mEnvironment);
        // Six indices match the indexCount that NewSubmesh gives each submesh, so a draw stays
        // within the buffer.
        mGeom.Create(gLayoutP3, nullptr, 4, false, nullptr, 6, 0, 0);
        mQueue = std::make_unique<RenderQueue>();
    }
    void TearDown() override
    {
        // The queue goes first because its items may still refer to the materials destroyed below.
        mQueue.reset();
        for (Material* m : mMaterials)
        {
            // Shader and program belong to the fixture's own lists, so they are detached before
            // the material is destroyed and can't be released through it.
            m->shader = nullptr;
            m->program = nullptr;
            Material_Destroy(m);
        }
        mGeom.Destroy();
        // The environment is a member of this fixture and must not stay registered after it.
        SceneServices_SetEnvironment(nullptr);
        obj_max.SetInt(-1);
        SceneFixture::TearDown();
    }

    // The bin sits above the low eight bits of the sort key and the id fills them: bin 2 with id 3
    // gives 0x203. The bin thus outranks the id, and becomes the layer of an opaque item.
    Program* NewProgram(uint32_t sortBin)
    {
        // Holding each object by unique_ptr keeps its address fixed when the vector grows, as
        // materials and shaders keep raw pointers to it.
        mPrograms.push_back(std::make_unique<Program>());
        Program* p = mPrograms.back().get();
        p->id = static_cast<uint32_t>(mPrograms.size());
        // Each program gets its own GL name, which lets a test find its glUseProgram call in the
        // recording.
        p->name = 100 + p->id;
        p->sortKey = (sortBin << 8) | (p->id & 0xFF);
        return p;
    }
    // All shaders share one counting class, so its counters add up over every shader in a test. A
    // variant left null means that the depth pass has nothing to draw with.
    Shader* NewShader(Program* program, Shader* depth = nullptr, Shader* shadow = nullptr)
    {
        mShaders.push_back(std::make_unique<Shader>());
        Shader* s = mShaders.back().get();
        s->program = program;
        s->shaderClass = &mClass;
        s->depthVariant = depth;
        s->shadowVariant = shadow;
        return s;
    }
    // Without a shader the material can still be sorted and drawn, but no class uploads happen for
    // it.
    Material* NewMaterial(Program* program, bool blends = false, int8_t sortOrder = 0, Shader* shader = nullptr)
    {
        Material* m = Material_Create();
        m->program = program;
        m->shader = shader;
        RenderState state;
        state.blend = blends;
        if (blends)
        {
            state.srcFactor = BLEND_SRC_ALPHA;
            state.dstFactor = BLEND_ONE_MINUS_SRC_ALPHA;
        }
        // The state is registered with the renderer and the material keeps just the id, so the
        // blend settings must be complete before this call.
        m->renderStateId = gRenderer->GetRenderStateId(state);
        m->translucentSortOrder = sortOrder;
        mMaterials.push_back(m);
        return m;
    }
    Submesh* NewSubmesh(float distance)
    {
        mSubmeshes.push_back(std::make_unique<Submesh>());
        Submesh* s = mSubmeshes.back().get();
        s->geom = &mGeom;
        s->firstIndex = 0;
        s->indexCount = 6;
        // The queue takes an item's depth from here, not from its matrix, so tests set distances
        // without a camera.
        s->sortDistance = distance;
        return s;
    }
    // Element 12 is the x translation, so matrices built with different x are different instances.
    static Zek::Matrix4 At(float x)
    {
        Zek::Matrix4 m(Zek::kIdentity);
        m.m[12] = x;
        return m;
    }

    PassEnvironment mEnvironment;
    CountingClass mClass;
    GlGeom mGeom;
    std::unique_ptr<RenderQueue> mQueue;
    std::vector<std::unique_ptr<Program>> mPrograms;
    std::vector<std::unique_ptr<Shader>> mShaders;
    std::vector<std::unique_ptr<Submesh>> mSubmeshes;
    std::vector<Material*> mMaterials;
};

TEST_F(RenderQueueTest, BlendingMaterialsGoToTheTranslucentListWithTheSubmeshDistance)
{
    Material* solid = NewMaterial(NewProgram(0));
    Material* glass = NewMaterial(NewProgram(0), true);
    Submesh* a = NewSubmesh(4.0f);
    Submesh* b = NewSubmesh(9.0f);
    // The blend state alone decides the list: both materials use bin 0, yet only the second item
    // is translucent. The item copies the submesh's distance, here 4, as its depth.
    mQueue->Add(a, solid, At(1), 7);
    mQueue->Add(b, glass, At(2), 8);
    ASSERT_EQ(mQueue->opaque.items.Count(), 1);
    ASSERT_EQ(mQueue->translucent.items.Count(), 1);
    EXPECT_EQ(mQueue->opaque.GetItem(0).depth, 4.0f);
    EXPECT_EQ(mQueue->opaque.GetItem(0).userData, 7u);
    EXPECT_EQ(mQueue->translucent.GetItem(0).material, glass);
}

TEST_F(RenderQueueTest, AddSubmeshesUsesTheSlotMaterialsOrEachSubmeshsOwn)
{
    Material* own = NewMaterial(NewProgram(0));
    Material* slot = NewMaterial(NewProgram(0));
    Submesh* s[2] = {NewSubmesh(1.0f), NewSubmesh(2.0f)};
    s[0]->material = own;
    s[1]->material = own;
    // With no slot array each submesh brings its own material; the second call overrides both
    // through the slots. The lists are not sorted here, so items 0 and 1 come from the first call
    // and 2 and 3 from the second.
    EXPECT_EQ(mQueue->AddSubmeshes(s, 2, At(0), nullptr, 0, nullptr), 2);
    Material* slots[2] = {slot, slot};
    EXPECT_EQ(mQueue->AddSubmeshes(s, 2, At(0), slots, 2, nullptr), 2);
    EXPECT_EQ(mQueue->opaque.GetItem(0).material, own);
    EXPECT_EQ(mQueue->opaque.GetItem(3).material, slot);
    // TearDown destroys the materials before the submeshes go, so the pointers are cleared to
    // leave none dangling.
    s[0]->material = nullptr;
    s[1]->material = nullptr;
}

TEST_F(RenderQueueTest, RunsSplitOnSubmeshOrMaterialAndKeepInstancesTogether)
{
    Material* m = NewMaterial(NewProgram(0));
    Submesh* first = NewSubmesh(1.0f);
    Submesh* second = NewSubmesh(1.0f);
    // Material, matrix and distance are all equal, so only the differing submesh can split the two
    // items into runs.
    mQueue->Add(first, m, At(0), 0);
    mQueue->Add(second, m, At(0), 0);
    mQueue->Sort();
    EXPECT_EQ(mQueue->opaqueRuns.Count(), 2);

    // Clearing lets the queue be filled afresh, so the next count holds no items from the first
    // half.
    mQueue->ClearLists();
    mQueue->Add(first, m, At(0), 0);
    // Only the matrix differs now, and that does not split a run: both items become instances of
    // one run with count 2.
    mQueue->Add(first, m, At(5), 0);
    mQueue->Sort();
    ASSERT_EQ(mQueue->opaqueRuns.Count(), 1);
    EXPECT_EQ(mQueue->opaqueRuns[0].count, 2);
}

TEST_F(RenderQueueTest, OpaqueItemsSortByBinThenProgramThenMaterialThenNearFirst)
{
    Program* p = NewProgram(0);
    Material* m = NewMaterial(p);
    Material* refractive = NewMaterial(NewProgram(4));
    Material* water = NewMaterial(NewProgram(2));
    Submesh* far = NewSubmesh(50.0f);
    Submesh* near = NewSubmesh(2.0f);
    Submesh* glassMesh = NewSubmesh(1.0f);
    Submesh* waterMesh = NewSubmesh(1.0f);
    // The items are added out of order on purpose: bin 4, then far, then bin 2, then near. The
    // result can't come from submission order.
    mQueue->Add(glassMesh, refractive, At(0), 0);
    mQueue->Add(far, m, At(0), 0);
    mQueue->Add(waterMesh, water, At(0), 0);
    mQueue->Add(near, m, At(0), 0);
    mQueue->Sort();
    ASSERT_EQ(mQueue->opaque.items.Count(), 4);
    // Both items share program and material, so depth decides, and the nearer one leads.
    EXPECT_EQ(mQueue->opaque.GetItem(0).submesh, near);
    EXPECT_EQ(mQueue->opaque.GetItem(1).submesh, far);
    EXPECT_EQ(mQueue->opaque.GetItem(2).submesh, waterMesh);
    EXPECT_EQ(mQueue->opaque.GetItem(3).submesh, glassMesh);
    // The layer is in the key's bits from 29 up, above everything else, so no program, material or
    // depth can move an item across layers.
    EXPECT_EQ(mQueue->opaque.GetItem(3).key >> 29, 4u);
    // Layer 0 holds two runs, layer 2 one, layer 4 one; empty layers are empty ranges.
    const int expected[7] = {0, 2, 2, 3, 3, 4, 4};
    // Layer l covers the runs from layerStart[l] up to, but not including, layerStart[l + 1].
    // Layer 2 is 2 to 3 and layer 4 is 3 to 4, while layer 3 starts and ends at 3.
    for (int l = 0; l < 7; ++l)
        EXPECT_EQ(mQueue->layerStart[l], expected[l]) << "layer " << l;

    // The refractive item is drawn by layer 4 alone.
    mClass.objects = 0;
    GlRecorder::SetRecording(true);
    GlRecorder::ClearCalls();
    // The layer range includes both ends, so 0 to 3 draws near, far and water.
    mQueue->DrawLayers(false, 0, 3);
    EXPECT_EQ(GlRecorder::CountWith("glUseProgram", refractive->program->name), 0);
    mQueue->DrawLayers(false, 4, 4);
    EXPECT_EQ(GlRecorder::CountWith("glUseProgram", refractive->program->name), 1);
    // The recording was not cleared between the calls, so this is three draws from the first and
    // one from the second.
    EXPECT_EQ(GlRecorder::Count("glDrawElements"), 4);
}

TEST_F(RenderQueueTest, WithoutOpaqueItemsEveryLayerIsEmpty)
{
    mQueue->Add(NewSubmesh(1.0f), NewMaterial(NewProgram(0), true), At(0), 0);
    mQueue->Sort();
    // The table describes the opaque runs only; the translucent item leaves it at zero.
    for (int l = 0; l < 7; ++l)
        EXPECT_EQ(mQueue->layerStart[l], 0);
    int begin = -1;
    int end = -1;
    mQueue->GetRuns(false, 0, 4, &begin, &end);
    EXPECT_EQ(begin, end);
}

TEST_F(RenderQueueTest, TranslucentItemsGroupBySortOrderAndDrawFarToNear)
{
    Material* later = NewMaterial(NewProgram(0), true, 0);
    Material* earlier = NewMaterial(NewProgram(0), true, -1);
    Submesh* nearLater = NewSubmesh(1.0f);
    Submesh* farLater = NewSubmesh(30.0f);
    Submesh* nearEarlier = NewSubmesh(2.0f);
    // The item with order -1 is added last and is nearer than farLater, yet must lead: the order
    // outranks distance. Within order 0 the item at 30 is drawn before the one at 1, as blending
    // needs the farther surface first.
    mQueue->Add(nearLater, later, At(0), 0);
    mQueue->Add(farLater, later, At(0), 0);
    mQueue->Add(nearEarlier, earlier, At(0), 0);
    mQueue->Sort();
    ASSERT_EQ(mQueue->translucent.items.Count(), 3);
    EXPECT_EQ(mQueue->translucent.GetItem(0).submesh, nearEarlier);
    EXPECT_EQ(mQueue->translucent.GetItem(1).submesh, farLater);
    EXPECT_EQ(mQueue->translucent.GetItem(2).submesh, nearLater);
    // Three different submeshes can't share a run, even where the material is the same.
    EXPECT_EQ(mQueue->translucentRuns.Count(), 3);
}

TEST_F(RenderQueueTest, SortOrdersOutsideTheKeysRangeStayAtItsEnds)
{
    // Each case: two orders given in the order submitted, and whether the second must draw first. A far
    // item of the first order and a near one of the second: the groups alone decide.
    struct Case
    {
        int8_t first;
        int8_t second;
        bool secondFirst;
    };
    // The pair -3 and -4 keeps the far item first, so both fall into the lowest group, while -2
    // stays above it. Likewise 5 and 4 share the top group. The values 127 and -128 are the limits
    // of int8_t and must land at the ends without wrapping round.
    const Case cases[] = {{-2, 5, false}, {4, 5, false},   {5, 4, false},    {-3, -4, false}, {-4, -3, false},
                          {-2, -4, true}, {3, 127, false}, {-2, -128, true}, {-1, 0, false},  {0, -1, true}};
    for (const Case& c : cases)
    {
        // Only the queue is emptied for each case; the materials and submeshes made here pile up
        // in the fixture until it ends.
        mQueue->ClearLists();
        Submesh* far = NewSubmesh(50.0f);
        Submesh* near = NewSubmesh(1.0f);
        mQueue->Add(far, NewMaterial(NewProgram(0), true, c.first), At(0), 0);
        mQueue->Add(near, NewMaterial(NewProgram(0), true, c.second), At(0), 0);
        mQueue->Sort();
        ASSERT_EQ(mQueue->translucent.items.Count(), 2);
        // Orders that clamp to the same end share a group, where the farther item is drawn first.
        EXPECT_EQ(mQueue->translucent.GetItem(0).submesh, c.secondFirst ? near : far)
            << int(c.first) << " then " << int(c.second);
    }
}

TEST_F(RenderQueueTest, ObjMaxLimitsOnlyTheMainPass)
{
    struct Case
    {
        int limit;
        int pass;
        int drawn;
    };
    // In the main pass a limit of 2 keeps two of the three items, 0 keeps none and 5 changes
    // nothing. With a limit of 0, passes 1 and 3 still keep all three.
    const Case cases[] = {{-1, 0, 3}, {0, 0, 0}, {2, 0, 2}, {0, 1, 3}, {0, 3, 3}, {5, 0, 3}};
    Material* m = NewMaterial(NewProgram(0));
    Submesh* s = NewSubmesh(1.0f);
    for (const Case& c : cases)
    {
        // Limit and pass are set before Add and Sort, so both steps see the same values.
        obj_max.SetInt(c.limit);
        mEnvironment.pass = c.pass;
        mQueue->ClearLists();
        for (int i = 0; i < 3; ++i)
            mQueue->Add(s, m, At(static_cast<float>(i)), 0);
        mQueue->Sort();
        EXPECT_EQ(mQueue->opaque.items.Count(), c.drawn) << c.limit << " in pass " << c.pass;
    }
}

TEST_F(RenderQueueTest, DrawLayersBindsEachMaterialOnceAndUploadsPerFrameOncePerView)
{
    // Both materials share one program and one shader, so only the change of material separates
    // their uploads.
    Program* p = NewProgram(0);
    Shader* shader = NewShader(p);
    Material* a = NewMaterial(p, false, 0, shader);
    Material* b = NewMaterial(p, false, 0, shader);
    Submesh* s1 = NewSubmesh(1.0f);
    Submesh* s2 = NewSubmesh(2.0f);
    // Material a has two runs, s1 with two instances and s2 with one, and b has a single run. That
    // makes three runs and four items, hence four object uploads.
    mQueue->Add(s1, a, At(0), 0);
    mQueue->Add(s2, a, At(0), 0);
    mQueue->Add(s1, a, At(1), 0);
    mQueue->Add(s1, b, At(0), 0);
    mQueue->Sort();
    // Advancing the counter starts a new view, so the class can't count as already current when
    // the first draw comes.
    ++gRenderViewCounter;
    mQueue->DrawLayers(false, 0, 4);
    EXPECT_EQ(mClass.frames, 1);
    EXPECT_EQ(mClass.materials, 2);  // a once for its two runs, then b
    EXPECT_EQ(mClass.objects, 4);
    mQueue->DrawLayers(false, 0, 4);
    EXPECT_EQ(mClass.frames, 1);  // same view: the class's frame values are current
    // The new view makes the frame values stale, so the next draw uploads them once more although
    // the queue is unchanged.
    ++gRenderViewCounter;
    mQueue->DrawLayers(false, 0, 4);
    EXPECT_EQ(mClass.frames, 2);
}

TEST_F(RenderQueueTest, DrawDepthDrawsLayerZeroWithTheVariantAndSkipsMaterialsWithoutOne)
{
    Program* depthProgram = NewProgram(0);
    Program* shadowProgram = NewProgram(0);
    Shader* depth = NewShader(depthProgram);
    Shader* shadow = NewShader(shadowProgram);
    // The shader is created without a program because the material's program is made in the same
    // statement. The next line joins them, so both name the same program.
    Material* caster = NewMaterial(NewProgram(0), false, 0, NewShader(nullptr, depth, shadow));
    caster->shader->program = caster->program;
    // This material has no shader and so no variant to draw with; the depth pass must pass over
    // it.
    Material* plain = NewMaterial(NewProgram(0));
    // It has both variants, but bin 3 puts it in layer 3, and the depth pass draws layer 0 only.
    Material* sky = NewMaterial(NewProgram(3), false, 0, NewShader(nullptr, depth, shadow));
    sky->shader->program = sky->program;
    mQueue->Add(NewSubmesh(1.0f), caster, At(0), 0);
    mQueue->Add(NewSubmesh(1.0f), plain, At(0), 0);
    mQueue->Add(NewSubmesh(1.0f), sky, At(0), 0);
    mQueue->Sort();
    GlRecorder::SetRecording(true);
    GlRecorder::ClearCalls();
    // The second argument picks the variant: false uses the depth one, true the shadow one. Of the
    // three items only the caster is drawn either way.
    mQueue->DrawDepth(false, false);
    EXPECT_EQ(GlRecorder::Count("glDrawElements"), 1);
    EXPECT_EQ(GlRecorder::CountWith("glUseProgram", depthProgram->name), 1);
    // The counts start over, so the second pass is judged on its own.
    GlRecorder::ClearCalls();
    mQueue->DrawDepth(false, true);
    EXPECT_EQ(GlRecorder::Count("glDrawElements"), 1);
    EXPECT_EQ(GlRecorder::CountWith("glUseProgram", shadowProgram->name), 1);
}

TEST(FloatSortBits, KeepsTheTopBitsOfThePattern)
{
    // Eleven bits keep the sign, the eight exponent bits and two of the fraction, giving 508 for
    // 1.0. Close distances can therefore tie: 4.0 and 4.9 have the same bits.
    EXPECT_EQ(FloatSortBits(1.0f, 11), 0x3F800000u >> 21);
    EXPECT_EQ(FloatSortBits(0.0f, 11), 0u);
    // For values from zero up the bit pattern grows with the number, so comparing bits compares
    // distances: 2 gives 512 and 300 gives 540.
    EXPECT_LT(FloatSortBits(2.0f, 11), FloatSortBits(300.0f, 11));
}

}  // namespace
