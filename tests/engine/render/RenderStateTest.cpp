// Render states, bindings and draw calls on the recording GL: redundant switches send nothing, forgotten
// state ids are applied again, draws check their ranges.

#include "tests/engine/render/RendererFixture.h"

using GlRecorder::Count;
using GlRecorder::CountWith;

namespace
{

// Differs from the default state in blending, blend factors and depth writing. On a fresh
// renderer, applying it therefore takes three GL calls: glEnable, glBlendFunc and glDepthMask.
RenderState Blended()
{
    RenderState s;
    s.blend = true;
    s.srcFactor = BLEND_SRC_ALPHA;
    s.dstFactor = BLEND_ONE_MINUS_SRC_ALPHA;
    s.depthWrite = false;
    return s;
}

}  // namespace

using RenderStateTest = RendererFixture;

// States are looked up by content: two separately built default states share id 1, and registering
// a state again adds no entry.
TEST_F(RenderStateTest, RegisteringReturnsStableIdsFromEntryOne)
{
    const int defaultId = gRenderer->GetRenderStateId(RenderState());
    EXPECT_EQ(defaultId, 1);  // entry 0 is the live state
    EXPECT_EQ(gRenderer->GetRenderStateId(RenderState()), 1);
    const int blended = gRenderer->GetRenderStateId(Blended());
    EXPECT_EQ(blended, 2);
    EXPECT_EQ(gRenderer->GetRenderStateId(Blended()), 2);
}

TEST_F(RenderStateTest, NoOpBlendModeWarnsButRegisters)
{
    RenderState s;
    s.blend = true;  // one / zero / add: blending that changes nothing
    // The source times one plus the target times zero is just the source. The state gets a valid
    // id all the same, so the caller can go on using it.
    EXPECT_GT(gRenderer->GetRenderStateId(s), 0);
    EXPECT_TRUE(LogHas("Hmm. This blend mode is no good"));
}

TEST_F(RenderStateTest, ApplyingTheCurrentIdSendsNothing)
{
    const int blended = gRenderer->GetRenderStateId(Blended());
    gRenderer->ApplyRenderState(blended);
    EXPECT_EQ(Count("glEnable"), 1);  // GL_BLEND
    EXPECT_EQ(Count("glBlendFunc"), 1);
    EXPECT_EQ(Count("glDepthMask"), 1);
    GlRecorder::ClearCalls();
    // The id is already current, so the call ends without a single GL call.
    gRenderer->ApplyRenderState(blended);
    EXPECT_EQ(GlRecorder::Calls().size(), 0u);
}

TEST_F(RenderStateTest, SwitchingBetweenStatesSendsOnlyTheDifferences)
{
    const int opaque = gRenderer->GetRenderStateId(RenderState());
    RenderState twoSided;
    twoSided.doubleSided = true;
    const int other = gRenderer->GetRenderStateId(twoSided);
    // The id is new to the renderer, but its fields match the live state in entry 0. The
    // comparison is made field by field, so nothing is sent.
    gRenderer->ApplyRenderState(opaque);
    EXPECT_EQ(GlRecorder::Calls().size(), 0u);  // equal to what the GL has
    gRenderer->ApplyRenderState(other);
    // Names lists the whole recording, so this also proves that no other call was made.
    // Double-sided means culling is switched off.
    EXPECT_EQ(GlRecorder::Names(), "glDisable");
    EXPECT_EQ(CountWith("glDisable", GL_CULL_FACE), 1);
}

// Each single switch that changes GL state must make the next ApplyRenderState of the current id run.
struct ForgetCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(Renderer&);
    // The GL call expected exactly once when the id is applied again.
    const char* restoringCall;
};

// The call that puts the state back (a test's name holds what GoogleTest prints; the struct's bytes hold
// pointers).
void PrintTo(const ForgetCase& c, std::ostream* out)
{
    *out << "restored by " << c.restoringCall;
}

// RendererFixture is already a GoogleTest fixture, so the parameter is mixed in with
// WithParamInterface. TestWithParam would bring in a second Test base.
class RenderStateForgetTest : public RendererFixture, public ::testing::WithParamInterface<ForgetCase>
{
};

TEST_P(RenderStateForgetTest, SingleSwitchForgetsTheCurrentId)
{
    const int id = gRenderer->GetRenderStateId(Blended());
    gRenderer->ApplyRenderState(id);
    GetParam().change(*gRenderer);
    // Entry 0 is the live state, so a current id of 0 means that no registered state is known to
    // match the GL.
    EXPECT_EQ(gRenderer->GetCurrentRenderStateId(), 0);
    GlRecorder::ClearCalls();
    // If the id had been kept, this call would return early and leave the single switch in force.
    gRenderer->ApplyRenderState(id);
    EXPECT_EQ(Count(GetParam().restoringCall), 1);
    EXPECT_EQ(gRenderer->GetCurrentRenderStateId(), id);
}

// Each change must differ from Blended(), which has depth writing off, culling on and alpha
// blending, or the id would rightly be kept. Clear belongs here because it turns depth writing on,
// as glClear obeys the depth mask, and leaves it on.
INSTANTIATE_TEST_SUITE_P(
    Switches, RenderStateForgetTest,
    ::testing::Values(ForgetCase{"DepthWrite", [](Renderer& r) { r.SetDepthWrite(true); }, "glDepthMask"},
                      ForgetCase{"ColorMask", [](Renderer& r) { r.SetColorMask(MASK_RED); }, "glColorMask"},
                      ForgetCase{"DoubleSided", [](Renderer& r) { r.SetDoubleSided(true); }, "glEnable"},
                      ForgetCase{"Blend", [](Renderer& r) { r.SetBlend(false, 1, 0, 0); }, "glEnable"},
                      ForgetCase{"BlendState", [](Renderer& r) { r.SetBlendState(true, 1, 1, 0); }, "glBlendFunc"},
                      ForgetCase{"ColorMaskReset", [](Renderer& r) { r.SetColorMaskReset(MASK_RED); }, "glColorMask"},
                      ForgetCase{"DepthWriteReset", [](Renderer& r) { r.SetDepthWriteReset(true); }, "glDepthMask"},
                      ForgetCase{"Clear", [](Renderer& r) { r.Clear(CLEAR_DEPTH, Zek::Vector4(0, 0, 0, 0), 1.0f); },
                                 "glDepthMask"}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the test above: a switch to the value already live must not cost a full
// reapply. SetColorMask reports through its result whether anything changed.
TEST_F(RenderStateTest, UnchangedSingleSwitchKeepsTheId)
{
    const int id = gRenderer->GetRenderStateId(Blended());
    gRenderer->ApplyRenderState(id);
    gRenderer->SetDepthWrite(false);  // already off
    gRenderer->SetDoubleSided(false);
    EXPECT_FALSE(gRenderer->SetColorMask(MASK_ALL));
    EXPECT_EQ(gRenderer->GetCurrentRenderStateId(), id);
}

TEST_F(RenderStateTest, SetBlendWithOneZeroAddDisablesBlending)
{
    // Blending has to be on first, otherwise the disable expected below would be redundant and
    // skipped.
    gRenderer->SetBlend(true, BLEND_SRC_ALPHA, BLEND_ONE, BLEND_ADD);
    GlRecorder::ClearCalls();
    // One, zero and add leave the source unchanged, so blending is turned off despite the true,
    // and the factors are not sent.
    gRenderer->SetBlend(true, BLEND_ONE, BLEND_ZERO, BLEND_ADD);
    EXPECT_EQ(CountWith("glDisable", GL_BLEND), 1);
    EXPECT_EQ(Count("glBlendFunc"), 0);
}

TEST_F(RenderStateTest, DepthWriteLockHoldsAgainstStatesButNotClear)
{
    // While the lock holds, a state that wants depth writing on does not reach the GL.
    gRenderer->LockDepthWrite(false);
    const int id = gRenderer->GetRenderStateId(RenderState());  // depth writing on
    GlRecorder::ClearCalls();
    gRenderer->ApplyRenderState(id);
    EXPECT_EQ(Count("glDepthMask"), 0);
    // The depth buffer cannot be cleared while its writes are masked, so Clear overrides the lock.
    // The live state then records depth writing as on.
    gRenderer->Clear(CLEAR_DEPTH, Zek::Vector4(0, 0, 0, 0), 1.0f);
    EXPECT_EQ(Count("glDepthMask"), 1);
    EXPECT_TRUE(gRenderer->GetRenderState(0).depthWrite);
}

TEST_F(RenderStateTest, UnlockingTheColorMaskReappliesTheSameId)
{
    const int id = gRenderer->GetRenderStateId(Blended());
    gRenderer->ApplyRenderState(id);
    gRenderer->LockColorMask(0);
    // Unlocking does not put the mask back itself; the next ApplyRenderState does. The current id
    // must be forgotten here, or applying the same id would return early and the mask would stay
    // at 0.
    gRenderer->UnlockColorMask();
    GlRecorder::ClearCalls();
    gRenderer->ApplyRenderState(id);
    EXPECT_EQ(Count("glColorMask"), 1);
}

TEST_F(RenderStateTest, UncachedSwitches)
{
    gRenderer->SetDepthFunc(8);
    EXPECT_EQ(CountWith("glDepthFunc", GL_NEVER), 1);
    gRenderer->SetScissor(1, 2, 3, 4);
    // The same rectangle goes to the GL a second time, as scissor values are not compared with
    // earlier ones.
    gRenderer->SetScissor(1, 2, 3, 4);
    EXPECT_EQ(Count("glScissor"), 2);
    // Wireframe, unlike the scissor, is compared with its current setting, so this sends nothing.
    gRenderer->SetWireframe(false);  // already off
    EXPECT_EQ(Count("glPolygonMode"), 0);
    gRenderer->SetWireframe(true);
    EXPECT_EQ(CountWith("glPolygonMode", GL_FRONT_AND_BACK), 1);
}

TEST_F(RenderStateTest, WireframeCommandParsesItsArgument)
{
    const char* on[] = {"1"};
    const char* word[] = {"yes"};
    // A bucket is a linked list that may hold other commands too, so the loop below walks it until
    // the name matches.
    CommandEntry* e = CCommandManager::Get()->GetBucket("r_wireframe");
    while (e && std::string(e->name) != "r_wireframe")
        e = e->next;
    ASSERT_NE(e, nullptr);
    CCommandManager::Get()->Execute(e, on, 1);
    EXPECT_EQ(Count("glPolygonMode"), 1);
    // Wireframe is on from the call before, so switching it off is a real change and sends a
    // second glPolygonMode.
    CCommandManager::Get()->Execute(e, word, 1);  // not a number: off
    EXPECT_EQ(Count("glPolygonMode"), 2);
}

// Gives the fake GL a renderer string that names Intel, on which line widths are held back.
class IntelRenderStateTest : public RendererFixture
{
    void Configure(GlRecorder::FakeState& f) override { f.renderer = "Mesa Intel(R) UHD Graphics"; }
};

TEST_F(IntelRenderStateTest, LineWidthIsNotSentToIntel)
{
    gRenderer->SetLineWidth(2.0f);
    EXPECT_EQ(Count("glLineWidth"), 0);
}

TEST_F(RenderStateTest, BindingsAreCachedPerObjectAndUnit)
{
    TextureCreateInfo info;
    info.name = "t";
    info.width = info.height = 4;
    info.dataFormat = PF_8888;
    // Creating a texture binds it on unit 0. b comes last and stays there, which the edit binds
    // further down rely on.
    Texture* a = gRenderer->CreateTexture(info);
    Texture* b = gRenderer->CreateTexture(info);
    GlRecorder::ClearCalls();

    gRenderer->BindTexture(3, a);
    gRenderer->BindTexture(3, a);
    EXPECT_EQ(Count("glActiveTexture"), 1);
    EXPECT_EQ(Count("glBindTexture"), 1);
    gRenderer->BindTexture(4, a);  // another unit holds its own binding
    EXPECT_EQ(Count("glBindTexture"), 2);
    // Ignored without touching the GL or the cached bindings.
    gRenderer->BindTexture(12, b);  // no such unit
    EXPECT_EQ(Count("glBindTexture"), 2);
    gRenderer->BindTextureForEdit(b);  // still on unit 0 since its creation
    EXPECT_EQ(Count("glBindTexture"), 2);
    gRenderer->BindTextureForEdit(a);
    // Unit 4 was active after the binds above, so unit 0 is activated once for the two edit binds
    // together.
    EXPECT_EQ(CountWith("glActiveTexture", GL_TEXTURE0), 1);
    // Unit 0 still held b. The bindings of a on units 3 and 4 do not help, as each unit is tracked
    // by itself.
    EXPECT_EQ(Count("glBindTexture"), 3);

    GlGeom geom;
    geom.Create(gLayoutP3, nullptr, 3, false, nullptr, 3, 0, 0);
    GlRecorder::ClearCalls();
    gRenderer->BindGeom(&geom);
    gRenderer->BindGeom(&geom);
    EXPECT_EQ(Count("glBindVertexArray"), 1);
    geom.Destroy();
    // A pointer left behind would be dangerous: a later geometry at the same address would look
    // already bound and be skipped.
    EXPECT_EQ(gRenderer->GetBoundGeom(), nullptr);

    gRenderer->DestroyTexture(a);
    gRenderer->DestroyTexture(b);
}

TEST_F(RenderStateTest, BufferBindUnbindsTheGeometryFirst)
{
    GlGeom geom;
    geom.Create(gLayoutP3, nullptr, 3, false, nullptr, 3, 0, 0);
    gRenderer->BindGeom(&geom);
    GlRecorder::ClearCalls();
    // The index buffer binding is part of the bound vertex array. Binding a buffer for an update
    // without unbinding the array first would change the index buffer of that geometry.
    geom.indexBuffer->Update(nullptr, 0, 0);
    EXPECT_EQ(GlRecorder::Names(), "glBindVertexArray glBindBuffer glBufferSubData");
    geom.Destroy();
}

struct DrawCase
{
    int32_t indexCount;
    int32_t first;
    int32_t count;
    int32_t instances;
    // Otherwise count times instances, the number of indices processed.
    int expectedElements;  // 0: nothing drawn
};

void PrintTo(const DrawCase& c, std::ostream* out)
{
    *out << "indices " << c.indexCount << " first " << c.first << " count " << c.count << " instances "
         << c.instances;
}

class DrawRangeTest : public RendererFixture, public ::testing::WithParamInterface<DrawCase>
{
};

// Draws a range from a geometry with the given number of indices. A range that does not fit is
// refused as a whole, not cut short, and leaves the statistics alone.
TEST_P(DrawRangeTest, DrawIndexedChecksTheRange)
{
    const DrawCase& c = GetParam();
    GlGeom geom;
    geom.Create(gLayoutP3, nullptr, 4, false, nullptr, c.indexCount, 0, 0);
    gRenderer->ResetStats();
    gRenderer->BindGeom(&geom);
    GlRecorder::ClearCalls();
    gRenderer->DrawIndexed(PRIM_TRIANGLES, c.first, c.count, c.instances);
    // Instanced draws use another GL function, so both are added up.
    const int draws = Count("glDrawElements") + Count("glDrawElementsInstanced");
    EXPECT_EQ(draws, c.expectedElements ? 1 : 0);
    EXPECT_EQ(gRenderer->GetStats().drawCalls, c.expectedElements ? 1 : 0);
    EXPECT_EQ(gRenderer->mElements[PRIM_TRIANGLES], c.expectedElements);
    if (c.expectedElements && c.instances <= 1)
    {
        const GlRecorder::Call& call = GlRecorder::Calls().back();
        EXPECT_EQ(call.args[2], GL_UNSIGNED_SHORT);
        // Indices are 16 bits wide here, so starting at index 10 means byte offset 20.
        EXPECT_EQ(call.args[3], c.first * 2);  // byte offset of the first index
    }
    geom.Destroy();
}

// With 12 indices, 10 + 5 = 15 runs past the end, while with 15 it just fits. Six indices in four
// instances count as 24 elements.
INSTANTIATE_TEST_SUITE_P(Ranges, DrawRangeTest,
                         ::testing::Values(DrawCase{12, 10, 5, 1, 0},    // past the end
                                           DrawCase{15, 10, 5, 1, 5},    // ends exactly at the end
                                           DrawCase{15, 0, 0, 1, 0},     // nothing to draw
                                           DrawCase{15, 0, -3, 1, 0},    // negative count
                                           DrawCase{12, 0, 6, 4, 24}));  // instances multiply

TEST_F(RenderStateTest, DrawGeomWithNegativeCountDrawsAllIndices)
{
    GlGeom geom;
    // The true selects 32-bit indices, where the other tests use 16-bit ones.
    geom.Create(gLayoutP3, nullptr, 4, true, nullptr, 9, 0, 0);
    // DrawGeom binds the geometry itself. Its count of -1 means all 9 indices, whereas DrawIndexed
    // draws nothing for a negative count.
    gRenderer->DrawGeom(&geom, 0, -1, PRIM_TRIANGLES);
    ASSERT_EQ(Count("glDrawElements"), 1);
    EXPECT_EQ(GlRecorder::Calls().back().args[1], 9);
    EXPECT_EQ(GlRecorder::Calls().back().args[2], GL_UNSIGNED_INT);
    EXPECT_EQ(gRenderer->GetStats().triangles, 3);
    geom.Destroy();
}

TEST_F(RenderStateTest, DrawArraysCountsOnlyRealDraws)
{
    gRenderer->DrawArrays(PRIM_LINES, 0, 0);
    // Four vertices make two separate lines. The empty draw before it reaches neither the GL nor
    // the statistics.
    gRenderer->DrawArrays(PRIM_LINES, 0, 4);
    EXPECT_EQ(Count("glDrawArrays"), 1);
    EXPECT_EQ(gRenderer->GetStats().lines, 2);
}
