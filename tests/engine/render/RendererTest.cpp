// Renderer start-up, GPU detection, clearing, viewports, projection, read-back and error reports on the
// recording GL.

#include "tests/engine/render/RendererFixture.h"

#include <cmath>
#include <limits>

using GlRecorder::Count;
using GlRecorder::CountWith;

using RendererTest = RendererFixture;

TEST_F(RendererTest, InitLogsIdentityAndReadsLimits)
{
    EXPECT_TRUE(LogHas("Vendor:   Fake Vendor"));
    EXPECT_TRUE(LogHas("Viewport: [0, 0, 640, 480]"));
    EXPECT_TRUE(LogHas("Max Texture Size: 2048"));
    EXPECT_TRUE(LogHas("Max Vertex Attribs: 16"));  // logged before clamping
    const RendererCaps* caps = gRenderer->GetCaps();
    // The driver reports 16 attributes, as logged, but the renderer limits itself to 9, so callers
    // must go by the caps and not by the log.
    EXPECT_EQ(caps->maxVertexAttribs, 9);
    EXPECT_EQ(caps->maxTextures, 12);
    EXPECT_EQ(caps->maxUniformSlots, 63);
    EXPECT_FLOAT_EQ(caps->maxAnisotropy, 16.0f);
    EXPECT_TRUE(caps->dxt);
    EXPECT_TRUE(caps->textureStorage);
    EXPECT_TRUE(caps->clipControl);
    EXPECT_FALSE(caps->srgbTextures);  // started without sRGB
    EXPECT_EQ(gRenderer->GetViewport().width, 640);
    EXPECT_EQ(gRenderer->GetVertexLayoutCount(), 22);
}

// Does without the fixture, whose SetUp insists that Init succeeds. The global gRenderer points at
// the local object during start-up and is cleared before that object goes out of scope, so it is
// not left dangling.
TEST(RendererInitTest, MissingIdentityStringFailsStartUp)
{
    GlRecorder::Reset();
    GlRecorder::Fake().renderer = "";
    Renderer renderer;
    gRenderer = &renderer;
    EXPECT_FALSE(renderer.Init(false, GlRecorder::FakeLoader));
    gRenderer = nullptr;
}

TEST(RendererInitTest, PendingErrorFailsStartUp)
{
    GlRecorder::Reset();
    // Queued before Init runs, so start-up meets an error waiting in GL and must return false.
    GlRecorder::Fake().errors = {GL_INVALID_ENUM};
    Renderer renderer;
    gRenderer = &renderer;
    EXPECT_FALSE(renderer.Init(false, GlRecorder::FakeLoader));
    gRenderer = nullptr;
}

// One set of driver extensions together with the debug calls that Init is expected to make for it.
struct DebugCase
{
    std::vector<std::string> extensions;
    const char* callback;  // entry point expected, or null
    int debugOutputEnables;
};

// The case's extensions name it: a test's name holds what GoogleTest prints, and the bytes of a pointer
// would change from run to run.
void PrintTo(const DebugCase& c, std::ostream* out)
{
    for (size_t i = 0; i < c.extensions.size(); ++i)
        *out << (i ? " " : "") << c.extensions[i];
}

// Built on the plain GoogleTest class because r_debug and the extensions must both be set before
// Init, which the fixture would already have run.
class RendererDebugTest : public ::testing::TestWithParam<DebugCase>
{
};

TEST_P(RendererDebugTest, DebugOutputUsesTheAvailableEntryPoints)
{
    GlRecorder::Reset();
    GlRecorder::Fake().extensions = GetParam().extensions;
    // Init picks the entry point, so the setting is needed only around that call and is switched
    // off again right after it.
    r_debug.SetBool(true);
    Renderer renderer;
    gRenderer = &renderer;
    EXPECT_TRUE(renderer.Init(false, GlRecorder::FakeLoader));
    r_debug.SetBool(false);
    if (GetParam().callback)
    {
        EXPECT_EQ(Count(GetParam().callback), 1);
    }
    // Adding up both names also rules out that the two callbacks are installed together, or that
    // one is installed when no extension offers it.
    EXPECT_EQ(Count("glDebugMessageCallback") + Count("glDebugMessageCallbackARB"), GetParam().callback ? 1 : 0);
    // GL_KHR_debug has a switch of its own that must be enabled, whereas GL_ARB_debug_output has
    // none, hence 1 and 0 in the cases below.
    EXPECT_EQ(CountWith("glEnable", GL_DEBUG_OUTPUT), GetParam().debugOutputEnables);
    gRenderer = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Extensions, RendererDebugTest,
                         ::testing::Values(DebugCase{{"GL_KHR_debug"}, "glDebugMessageCallback", 1},
                                           DebugCase{{"GL_ARB_debug_output"}, "glDebugMessageCallbackARB", 0},
                                           DebugCase{{"GL_ARB_clip_control"}, nullptr, 0}));

// The two strings a driver reports, followed by the caps that Init should derive from them.
struct GpuCase
{
    const char* vendor;
    const char* renderer;
    int gpuVendor;
    int model;
    int quality;
};

void PrintTo(const GpuCase& c, std::ostream* out)
{
    *out << c.vendor << ", " << c.renderer;
}

class GpuDetectTest : public RendererFixture, public ::testing::WithParamInterface<GpuCase>
{
    void Configure(GlRecorder::FakeState& f) override
    {
        f.vendor = GetParam().vendor;
        f.renderer = GetParam().renderer;
    }
};

TEST_P(GpuDetectTest, VendorModelQualityAndGamma)
{
    const RendererCaps* caps = gRenderer->GetCaps();
    EXPECT_EQ(caps->vendor, GetParam().gpuVendor);
    EXPECT_EQ(caps->model, GetParam().model);
    EXPECT_EQ(caps->quality, GetParam().quality);
    // Gamma follows from quality alone: at quality 0 the cheap power 2.0 replaces 2.2. An Adreno
    // 330 is expected to get 2.0, an Adreno 420 gets 2.2.
    EXPECT_EQ(caps->fastGamma, GetParam().quality == 0);
    EXPECT_FLOAT_EQ(gGammaPower, GetParam().quality == 0 ? 2.0f : 2.2f);
}

// Some pairs pin down precedence: "AMD Radeon Vega 8 Graphics" counts as Radeon with quality 2,
// while "Vega 8" alone is GPU_VEGA8 with quality 1. Unrecognized names, such as the Quadro or
// llvmpipe, give model 0 and quality 2.
INSTANTIATE_TEST_SUITE_P(
    Gpus, GpuDetectTest,
    ::testing::Values(GpuCase{"NVIDIA Corporation", "Quadro P400", GPU_NVIDIA, 0, 2},
                      GpuCase{"NVIDIA Corporation", "GeForce GTX 1060", GPU_NVIDIA, GPU_GEFORCE, 2},
                      GpuCase{"NVIDIA Corporation", "NVIDIA Tegra X1", GPU_NVIDIA, GPU_TEGRA, 1},
                      GpuCase{"ATI Technologies Inc.", "AMD Radeon Vega 8 Graphics", GPU_ATI, GPU_RADEON, 2},
                      GpuCase{"ATI Technologies Inc.", "Vega 8", GPU_ATI, GPU_VEGA8, 1},
                      GpuCase{"Intel", "Mesa Intel(R) UHD Graphics 620", GPU_INTEL, GPU_INTEL_HD, 1},
                      GpuCase{"Qualcomm", "Adreno (TM) 330", GPU_ADRENO, GPU_ADRENO_330, 0},
                      GpuCase{"Qualcomm", "Adreno 420", GPU_ADRENO, GPU_ADRENO_OTHER, 2},
                      GpuCase{"ARM", "Mali-450 MP", GPU_MALI, GPU_MALI_450, 0},
                      GpuCase{"ARM", "Mali-T760", GPU_MALI, GPU_MALI_T7XX, 2},
                      GpuCase{"ARM", "Mali-G71", GPU_MALI, GPU_MALI_OTHER, 2},
                      GpuCase{"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", 0, 0, 2}));

TEST_F(RendererTest, ClearSendsClearValuesOnlyWhenTheyChange)
{
    const Zek::Vector4 blue(0.0f, 0.0f, 1.0f, 1.0f);
    gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, blue, 1.0f);
    gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, blue, 1.0f);
    // Two equal clears send the colour and depth values once, but glClear itself goes out both
    // times.
    EXPECT_EQ(Count("glClearColor"), 1);
    EXPECT_EQ(Count("glClearDepthf"), 1);
    EXPECT_EQ(Count("glClear"), 2);
    // NaN is not equal even to itself, so a comparison with the last value sent always finds a
    // change. Each of the two clears resends the depth, which raises the count from 1 to 3.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    gRenderer->Clear(CLEAR_DEPTH, blue, nan);
    gRenderer->Clear(CLEAR_DEPTH, blue, nan);
    EXPECT_EQ(Count("glClearDepthf"), 3);
    gRenderer->Clear(0, blue, 1.0f);
    EXPECT_EQ(CountWith("glClear", 0), 1);  // an empty mask is still sent
}

TEST_F(RendererTest, ViewportIsCachedAndSavedOnce)
{
    const ViewportRect current = gRenderer->GetViewport();
    EXPECT_TRUE(gRenderer->SetViewport(current) == current);
    // Setting the rectangle that is already current must not reach GL.
    EXPECT_EQ(Count("glViewport"), 0);
    gRenderer->PushViewport(ViewportRect{0, 0, 64, 32});
    EXPECT_EQ(gRenderer->GetViewport().width, 64);
    const Zek::Vector2 fraction = gRenderer->GetViewportFraction();
    EXPECT_FLOAT_EQ(fraction.x, 64.0f / 640.0f);
    gRenderer->PopViewport();
    EXPECT_TRUE(gRenderer->GetViewport() == current);
    // One call for the push and one for the pop; the earlier SetViewport added none.
    EXPECT_EQ(Count("glViewport"), 2);
    gRenderer->PopViewport();  // nothing saved: stays
    EXPECT_TRUE(gRenderer->GetViewport() == current);
}

TEST_F(RendererTest, ProjectionEdgeCases)
{
    Zek::Matrix4 zeroW(Zek::kIdentity);
    zeroW.m[15] = 0.0f;  // w of every point becomes 0
    // Dividing by w = 0 would give infinities, so x is expected to come back as the plain 2.0.
    const Zek::Vector4 p = gRenderer->ProjectToUnit(zeroW, Zek::Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_FLOAT_EQ(p.w, 0.0f);

    const Zek::Matrix4 identity(Zek::kIdentity);
    const Zek::Vector4 centre = gRenderer->ProjectToScreen(identity, Zek::Vector3(0.0f, 0.0f, 0.0f));
    // The origin lands in the middle of the output: 640 / 2 = 320 and 480 / 2 = 240. Unproject
    // then reverses this, with depth 0.5 leading back to z = 0.
    EXPECT_FLOAT_EQ(centre.x, 320.0f);
    EXPECT_FLOAT_EQ(centre.y, 240.0f);
    const Zek::Vector3 back = gRenderer->Unproject(Zek::Vector3(320.0f, 240.0f, 0.5f), identity, nullptr);
    EXPECT_NEAR(back.x, 0.0f, 1e-6f);
    EXPECT_NEAR(back.z, 0.0f, 1e-6f);

    // n maps the unit centre (ndc origin) to w = 0; UnprojectUnit is given its inverse.
    Zek::Matrix4 n(Zek::kIdentity);
    // With these entries w takes the value of z, which is 0 at the origin. The matrix can still be
    // inverted, since its lower 2 x 2 block has determinant 1 * 0 - 1 * 1 = -1.
    n.m[11] = 1.0f;
    n.m[14] = 1.0f;
    n.m[15] = 0.0f;
    // The 7s are markers: on failure UnprojectUnit must leave the output as it was. Unproject has
    // no result flag and returns a zero vector in the same situation.
    Zek::Vector3 out(7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(gRenderer->UnprojectUnit(Zek::Vector3(0.5f, 0.5f, 0.5f), n.Inverse(), out));
    EXPECT_FLOAT_EQ(out.x, 7.0f);
    const Zek::Vector3 zero = gRenderer->Unproject(Zek::Vector3(320.0f, 240.0f, 0.5f), n.Inverse(), nullptr);
    EXPECT_FLOAT_EQ(zero.x, 0.0f);
    EXPECT_FLOAT_EQ(zero.y, 0.0f);
    EXPECT_FLOAT_EQ(zero.z, 0.0f);
}

TEST_F(RendererTest, ReadPixelsByFormat)
{
    uint8_t pixels[16];
    gRenderer->ReadPixels(pixels, PF_565, 0, 0, 1, 1);
    EXPECT_EQ(Count("glReadPixels"), 0);
    gRenderer->ReadPixels(pixels, PF_888, 0, 0, 1, 1);
    // Rows of 3-byte pixels need a different pack alignment, set before the read and put back
    // after it. The full list of names also shows that the PF_565 request made no recorded GL
    // call.
    EXPECT_EQ(GlRecorder::Names(), "glPixelStorei glReadPixels glPixelStorei");
    GlRecorder::ClearCalls();
    gRenderer->ReadPixels(pixels, PF_8888, 0, 0, 0, 0);  // whole output
    ASSERT_EQ(Count("glReadPixels"), 1);
    // The read is the first call recorded, so 4-byte pixels need no alignment change. Argument 2
    // of glReadPixels is the width, filled in from the output size because 0 was passed.
    EXPECT_EQ(GlRecorder::Calls()[0].args[2], 640);
}

TEST_F(RendererTest, EveryGlErrorIsReported)
{
    // Each CheckGLError call takes one error from this queue, so three calls report and the fourth
    // finds it empty.
    GlRecorder::Fake().errors = {GL_INVALID_VALUE, GL_INVALID_VALUE, 0x1234};
    EXPECT_TRUE(gRenderer->CheckGLError());
    EXPECT_TRUE(gRenderer->CheckGLError());  // the same kind again is still an error
    EXPECT_TRUE(gRenderer->CheckGLError());
    EXPECT_FALSE(gRenderer->CheckGLError());
    const std::string log = LogText();
    const std::string text = "GL_INVALID_VALUE: A numeric argument is out of range.";
    const size_t first = log.find(text);
    ASSERT_NE(first, std::string::npos);
    // Searching again from just after the first match proves that the repeated error was logged a
    // second time and not merged with the first.
    EXPECT_NE(log.find(text, first + 1), std::string::npos);
    EXPECT_NE(log.find("GL UNKNOWN ERROR"), std::string::npos);
}

TEST_F(RendererTest, StatisticsFollowCreationAndDestruction)
{
    Texture* t = gRenderer->CreateTexture2D("stats", 256, 256, PF_8888, FILTER_LINEAR, WRAP_CLAMP, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(gRenderer->GetStats().textureCount, 1);
    gRenderer->DestroyTexture(t);
    EXPECT_EQ(gRenderer->GetStats().textureCount, 0);
    // 256 * 256 pixels of 4 bytes are 262144 bytes, or 256 KB. Unlike the count, this figure does
    // not drop when the texture is destroyed.
    EXPECT_EQ(gRenderer->GetStats().textureMemoryKB, 256);  // a running total of created storage

    // Taken as a copy, so it keeps the old figures while the renderer's own statistics change.
    const RenderStats before = gRenderer->GetStats();
    HwBuffer* b = gRenderer->CreateVertexBuffer(12, 10, HWB_SHADOW, nullptr);
    EXPECT_EQ(gRenderer->GetStats().vertexBufferCount, before.vertexBufferCount + 1);
    // The shadow copy takes 12 * 10 = 120 bytes.
    EXPECT_EQ(gRenderer->GetStats().vertexShadowBytes, before.vertexShadowBytes + 120);
    gRenderer->DestroyVertexBuffer(b);
    // DestroyVertexBuffer also clears the caller's pointer, so b cannot be used by mistake
    // afterwards.
    EXPECT_EQ(b, nullptr);
    const RenderStats after = gRenderer->GetStats();
    EXPECT_EQ(after.vertexBufferCount, before.vertexBufferCount);
    EXPECT_EQ(after.vertexGpuBytes, before.vertexGpuBytes);
    EXPECT_EQ(after.vertexShadowBytes, before.vertexShadowBytes);
}

TEST_F(RendererTest, TextureLeaksAreReported)
{
    Texture* t = gRenderer->CreateTexture2D("leaky", 4, 4, PF_8888, FILTER_LINEAR, WRAP_CLAMP, nullptr);
    // Asked for while the texture is still alive, which is what makes it count as a leak; it is
    // destroyed afterwards.
    gRenderer->ReportTextureLeaks();
    EXPECT_TRUE(LogHas("Texture: leaky was never destroyed"));
    gRenderer->DestroyTexture(t);
}

TEST_F(RendererTest, DriverDebugMessagesAreFilteredAndLogged)
{
    GLDEBUGPROC callback = nullptr;
    GlRecorder::Reset();  // start again on an NVIDIA driver with debug output, keeping Init's calls
    GlRecorder::Fake().vendor = "NVIDIA Corporation";
    r_debug.SetBool(true);
    ASSERT_TRUE(gRenderer->Init(false, GlRecorder::FakeLoader));
    r_debug.SetBool(false);
    for (const GlRecorder::Call& c : GlRecorder::Calls())
    {
        if (std::string(c.name) == "glDebugMessageCallback")
            callback = reinterpret_cast<GLDEBUGPROC>(static_cast<uintptr_t>(c.args[0]));
    }
    ASSERT_NE(callback, nullptr);
    const char* csaa = "Rasterization quality warning: A non-fullscreen clear caused a fallback from CSAA to MSAA.";
    callback(0, 0, 0, GL_DEBUG_SEVERITY_NOTIFICATION, 0, "Buffer detailed info: Buffer 3 will use VIDEO memory",
             nullptr);
    // Sent twice on purpose: this warning should reach the log once, while the notification above
    // it should not appear at all.
    callback(0, 0, 0, GL_DEBUG_SEVERITY_LOW, 0, csaa, nullptr);
    callback(0, 0, 0, GL_DEBUG_SEVERITY_LOW, 0, csaa, nullptr);
    callback(0, 0, 0, GL_DEBUG_SEVERITY_HIGH, 0, "something broke", nullptr);
    const std::string log = LogText();
    EXPECT_EQ(log.find("VIDEO memory"), std::string::npos);
    const size_t first = log.find(std::string("GL_DEBUG: ") + csaa);
    ASSERT_NE(first, std::string::npos);
    // "GL_DEBUG: " is 10 characters, so the message begins at first + 10. Starting at first + 20
    // is already inside it, and only a second copy could match.
    EXPECT_EQ(log.find(csaa, first + 20), std::string::npos);
    EXPECT_NE(log.find("GL_DEBUG: something broke"), std::string::npos);
}
