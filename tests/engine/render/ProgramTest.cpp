// Program creation, uniform slots and the uniform caches on the recording GL.

#include "tests/engine/render/RendererFixture.h"

#include <vector>

using GlRecorder::Count;
using GlRecorder::CountWith;

namespace
{
const char* kVs = "attribute vec3 a_position; void main() { gl_Position = vec4(a_position, 1.0); }\n";
const char* kFs = "void main() { gl_FragColor = vec4(1.0); }\n";
}  // namespace

// Gives the recording GL a fixed set of uniforms and attributes, so what a program finds depends
// on these tables and not on the shader text above.
class ProgramTest : public RendererFixture
{
protected:
    void Configure(GlRecorder::FakeState& f) override
    {
        // u_array and u_array[0] share location 5 to provoke the duplicate warning, and samp1 is
        // left out to make a gap in the sampler numbering.
        f.uniformLocations = {{"u_value", 3}, {"u_array", 5}, {"u_array[0]", 5}, {"samp0", 7}, {"samp2", 8}};
        f.attribLocations = {{"a_position", 0}};
        f.activeAttribs = {"a_position"};
    }
    Program* Create(const char* name = "prog", const char* defines = "")
    {
        return gRenderer->CreateProgram(name, kVs, kFs, "", defines, 3);
    }
};

TEST_F(ProgramTest, CreationBindsAttributesAndSamplers)
{
    Program* p = Create();
    ASSERT_NE(p, nullptr);
    // All nine attribute names get a location, although just one is active in this program. GL
    // applies such bindings at link time, so they have to be made before the link.
    EXPECT_EQ(Count("glBindAttribLocation"), 9);
    EXPECT_EQ(p->attribCount, 1);
    EXPECT_TRUE(p->attribUsed[VA_POSITION]);
    // The sampler count sits above the low byte that holds the id, so id 0 with three samplers
    // gives 768.
    EXPECT_EQ(p->sortKey, (3u << 8) | p->id);
    EXPECT_EQ(gRenderer->GetCurrentProgram(), p);
    EXPECT_EQ(CountWith("glUniform1i", 7), 1);  // samp0 = 0
    EXPECT_EQ(CountWith("glUniform1i", 8), 1);  // samp2 = 2 although samp1 is missing
    // CountWith matches on the first argument, the location, so the value sent to samp2 has to be
    // read from the recorded call itself.
    for (const GlRecorder::Call& c : GlRecorder::Calls())
    {
        if (std::string(c.name) == "glUniform1i" && c.args[0] == 8)
        {
            EXPECT_EQ(c.args[1], 2);
        }
    }
    // DestroyProgram takes the pointer by reference and sets it to null. It also drops the program
    // as the current one, which creation had made it.
    gRenderer->DestroyProgram(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(gRenderer->GetCurrentProgram(), nullptr);
}

TEST_F(ProgramTest, CompileAndLinkFailuresAreReported)
{
    GlRecorder::Fake().compileOk = false;
    // The defines are part of the message, so variants of one shader can be told apart in the log.
    EXPECT_EQ(Create("broken", "#define X 1\n"), nullptr);
    EXPECT_TRUE(LogHas("Failed to compile VERTEX shader 'broken' | '#define X 1\n'"));
    GlRecorder::Fake().compileOk = true;
    GlRecorder::Fake().linkOk = false;
    GlRecorder::Fake().programLog = "error: varying mismatch";
    EXPECT_EQ(Create("unlinked"), nullptr);
    EXPECT_TRUE(LogHas("(unlinked) - Program Link Log:\nerror: varying mismatch"));
    // One program object is deleted over the two failed creations.
    EXPECT_EQ(Count("glDeleteProgram"), 1);
}

TEST_F(ProgramTest, UnknownAttributeIsReportedButTheProgramKept)
{
    // Built-in names starting with gl_ may be reported as active by the driver, but they are no
    // mistake in the shader and must not be logged.
    GlRecorder::Fake().activeAttribs = {"a_position", "a_extra", "gl_VertexID"};
    Program* p = Create("extra");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(LogHas("Shader 'extra' uses unknown attribute 'a_extra'"));
    EXPECT_FALSE(LogHas("gl_VertexID'"));
    gRenderer->DestroyProgram(p);
}

TEST_F(ProgramTest, PrologueOnNvidiaCarriesLineDirectives)
{
    Program* none = nullptr;
    gRenderer->DestroyProgram(none);  // a null program is ignored
    GlRecorder::Reset();
    Configure(GlRecorder::Fake());
    // The vendor has to be set before Init runs on a fresh renderer, because the one made by the
    // fixture was initialised with a different string.
    GlRecorder::Fake().vendor = "NVIDIA Corporation";
    delete gRenderer;
    gRenderer = new Renderer();
    ASSERT_TRUE(gRenderer->Init(false, GlRecorder::FakeLoader));
    GlRecorder::ClearCalls();
    Program* p = gRenderer->CreateProgram("nv", kVs, kFs, "float common;", "", 0);
    ASSERT_NE(p, nullptr);
    // The second argument of glShaderSource is the number of strings. The vertex shader is sent
    // first, so counts[1] belongs to the fragment shader.
    std::vector<double> counts;
    for (const GlRecorder::Call& c : GlRecorder::Calls())
    {
        if (std::string(c.name) == "glShaderSource")
            counts.push_back(c.args[1]);
    }
    ASSERT_EQ(counts.size(), 2u);
    // Fragment: 12 prologue strings, two line directives, the common text and the source.
    EXPECT_EQ(counts[1], 16);
    gRenderer->DestroyProgram(p);
}

TEST_F(ProgramTest, UniformRegistration)
{
    Program* p = Create();
    EXPECT_TRUE(p->RegisterUniform(0, "u_value", true));
    EXPECT_FALSE(gRenderer->RegisterUniform(p, 1, "u_missing", true));
    EXPECT_TRUE(LogHas("No uniform with name: 'u_missing' in program 'prog'"));
    // Slot 63 exists in the array but is refused, and its location stays at -1 as for a uniform
    // that was not found.
    EXPECT_FALSE(p->RegisterUniform(63, "u_value", false));
    EXPECT_TRUE(LogHas("Too many uniforms in program"));
    EXPECT_EQ(p->uniforms[63].location, -1);
    EXPECT_TRUE(p->RegisterUniform(2, "u_array", false));
    // Both names resolve to GL location 5. The registration still succeeds with a warning, and the
    // 2 and 4 in the message are the slots, not GL locations.
    EXPECT_TRUE(p->RegisterUniform(4, "u_array[0]", false));
    EXPECT_TRUE(
        LogHas("In program 'prog' the uniform 'u_array[0]' is bound several times at different locations (2 & 4)"));
    // HasUniform takes no program and asks the current one, which is still the one created above.
    EXPECT_TRUE(gRenderer->HasUniform(0));
    EXPECT_FALSE(gRenderer->HasUniform(1));
    gRenderer->DestroyProgram(p);
}

TEST_F(ProgramTest, CachedSettersSkipRepeatedValues)
{
    Program* p = Create();
    p->RegisterUniform(0, "u_value", false);
    p->RegisterUniform(1, "u_missing", false);
    // Creation sends sampler uniforms of its own, so the recorder is cleared before anything is
    // counted.
    GlRecorder::ClearCalls();
    gRenderer->ResetStats();

    gRenderer->SetUniformFloatCached(0, 0.0f);  // equal to the zeroed cache, like the GL default
    EXPECT_EQ(Count("glUniform1f"), 0);
    // A skipped call is counted in uniformCalls as well as in uniformCallsSkipped.
    EXPECT_EQ(gRenderer->GetStats().uniformCalls, 1);
    EXPECT_EQ(gRenderer->GetStats().uniformCallsSkipped, 1);
    gRenderer->SetUniformFloatCached(0, -0.0f);  // other bytes
    EXPECT_EQ(Count("glUniform1f"), 1);
    const float zero = 0.0f;
    gRenderer->SetUniformFloatPtrCached(0, &zero);  // compares as floats: -0 equals 0
    EXPECT_EQ(Count("glUniform1f"), 1);
    gRenderer->SetUniformFloatCached(1, 5.0f);  // not found: nothing sent or counted
    // The two are 0.0f and -0.0f. The skipped pointer setter above did not touch the statistics.
    EXPECT_EQ(gRenderer->GetStats().uniformCalls, 2);

    const Zek::Vector4 v(1.0f, 2.0f, 3.0f, 4.0f);
    gRenderer->SetUniformVec4Cached(0, v);
    gRenderer->SetUniformVec4Cached(0, v);
    gRenderer->SetUniformVec4fCached(0, 1.0f, 2.0f, 3.0f, 4.0f);
    // The vector and the four-float setter share one cache per slot, so three calls with equal
    // values send one.
    EXPECT_EQ(Count("glUniform4fv"), 1);
    // One skip for the first 0.0f and two for the repeated vector.
    EXPECT_EQ(gRenderer->GetStats().uniformCallsSkipped, 3);
    const float raw[3] = {1.0f, 2.0f, 3.0f};
    gRenderer->SetUniformVec3PtrCachedRaw(0, raw);  // first 12 bytes equal the vec4 above
    EXPECT_EQ(Count("glUniform3fv"), 0);
    gRenderer->DestroyProgram(p);
}

TEST_F(ProgramTest, ProgramIdsAreRecycledAndLimited)
{
    std::vector<Program*> programs;
    for (int i = 0; i < Program::kMaxPrograms; ++i)
        programs.push_back(Create());
    ASSERT_NE(programs.back(), nullptr);
    EXPECT_EQ(programs[0]->id, 0u);
    // The sort key keeps just the low 8 bits of the id, so ids 256 and 0 collide there. Programs
    // are told apart by id, not by this byte.
    EXPECT_EQ(programs[256]->sortKey & 0xFF, programs[0]->sortKey & 0xFF);
    EXPECT_EQ(Create("one too many"), nullptr);
    EXPECT_TRUE(LogHas("Too many programs: no free program id for 'one too many'"));
    // With the table full, id 10 becomes the single free one, so the next program must receive it.
    gRenderer->DestroyProgram(programs[10]);
    Program* again = Create();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id, 10u);
    gRenderer->DestroyProgram(again);
    // Entry 10 is already null from its destruction above, and DestroyProgram ignores null.
    for (Program*& p : programs)
        gRenderer->DestroyProgram(p);
}

TEST_F(ProgramTest, UniformBlocks)
{
    Program* p = Create();
    // Added after creation, which works because the block is looked up in BindUniformBlock and not
    // when the program is made.
    GlRecorder::Fake().uniformLocations["LightingBlock"] = 0;
    GlRecorder::Fake().uniformBlockSize = 64;
    gRenderer->BindUniformBlock(p, "Missing", 1, 64);
    EXPECT_EQ(Count("glUniformBlockBinding"), 0);
    // A size mismatch, 80 expected against 64 reported by GL, is logged but does not stop the
    // binding.
    gRenderer->BindUniformBlock(p, "LightingBlock", 1, 80);
    EXPECT_EQ(Count("glUniformBlockBinding"), 1);
    EXPECT_TRUE(LogHas("Wrong uniform block size"));
    // Creating the buffer also attaches it to an indexed uniform binding point, so no separate
    // bind call is needed.
    const uint32_t ubo = gRenderer->CreateUniformBuffer(64, 1);
    EXPECT_NE(ubo, 0u);
    EXPECT_EQ(CountWith("glBindBufferBase", GL_UNIFORM_BUFFER), 1);
    gRenderer->DeleteGlBuffer(ubo);
    gRenderer->DestroyProgram(p);
}
