// The renderer on a real OpenGL 4.6 core context (Mesa under Xvfb): uploads and read-back of every
// uncompressed format, drawing into a framebuffer, programs and uniforms, and failure reports.

#include "engine/core/DebugText.h"
#include "engine/core/Log.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"

#include "tests/engine/render/GlTestContext.h"
#include "tests/support/LogCapture.h"

#include <glad/gl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Drives the renderer against a live OpenGL driver and checks the outcome by reading it back from
// texture levels, framebuffer pixels, uniforms, mapped buffers or the log. The suite shares one
// window and context, while each test gets its own Renderer through the global gRenderer, so GL
// state that a test changes directly can outlive its renderer. SetUp starts the log before the
// renderer because tests look for lines written during start-up. TearDown asks for a pending GL
// error while renderer and log are both still there, then takes them down in reverse order.
// PatternFor supplies bytes for the format tests.
class RendererGlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(320, 240, "renderer test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }

    void SetUp() override
    {
        // Has to come before anything is created: a skipped test leaves gRenderer null, and
        // GoogleTest still calls TearDown afterwards.
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        mLog.Start();
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false));
        int w = 0, h = 0;
        glfwGetFramebufferSize(GlTestContext::Window(), &w, &h);
        gRenderer->SetSize(w, h);
    }
    void TearDown() override
    {
        // Null here means SetUp skipped before the log was started, so there is nothing to check
        // or stop.
        if (!gRenderer)
            return;
        // Turns a GL error that a test left behind into a failure of that test, instead of letting
        // it surface in the next one on the shared context.
        EXPECT_FALSE(gRenderer->CheckGLError()) << LogText();
        delete gRenderer;
        gRenderer = nullptr;
        mLog.Stop();
    }

    std::string LogText() const { return mLog.Text(); }
    bool LogHas(const std::string& text) const { return mLog.Has(text); }

    LogCapture mLog;
};

// Bytes that survive the format's round trip: floats in 0..1 for float and depth formats, any bits for
// the others.
std::vector<uint8_t> PatternFor(int format, int width, int height)
{
    // The buffer is sized from the format's bits per pixel with rows tightly packed: 3 x 2 pixels
    // at 24 bits give 3 * 2 * 24 / 8 = 18 bytes.
    const PixelFormatInfo& info = PixelFormat_GetInfo(format);
    const int bytes = width * height * info.bitsPerPixel / 8;
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    if (format == PF_D32F || (format >= PF_R32F && format <= PF_RGBA32F))
    {
        // Steps of an eighth from 0 to 1 (0, 0.125, ... 1.0, then 0 again) are exact in binary, so
        // a byte comparison after the round trip is fair.
        float* f = reinterpret_cast<float*>(data.data());
        for (int i = 0; i < bytes / 4; ++i)
            f[i] = static_cast<float>(i % 9) / 8.0f;
    }
    else if (format >= PF_R16F && format <= PF_RGBA16F)
    {
        // Half floats for 0, 0.25, 0.5, 0.75 and 1. They are written as bit patterns because C++
        // has no built-in half type to convert from here.
        static const uint16_t kHalves[5] = {0x0000, 0x3400, 0x3800, 0x3A00, 0x3C00};
        uint16_t* h = reinterpret_cast<uint16_t*>(data.data());
        for (int i = 0; i < bytes / 2; ++i)
            h[i] = kHalves[i % 5];
    }
    else if (format == PF_D32)
    {
        uint32_t* d = reinterpret_cast<uint32_t*>(data.data());
        for (int i = 0; i < bytes / 4; ++i)
            d[i] = i % 2 ? 0xFFFFFFFFu : 0u;  // the ends of the range survive any depth precision
    }
    else if (format == PF_RGB9E5)
    {
        // Shared exponent 15 cancels the format's bias, so each 9-bit mantissa means mantissa /
        // 512: red 128 is 0.25 and green 256 is 0.5. Green keeps the top mantissa bit set, which
        // makes the encoding the normalized one, so a driver that decodes and encodes again
        // arrives at the same bits.
        uint32_t* e = reinterpret_cast<uint32_t*>(data.data());
        for (int i = 0; i < bytes / 4; ++i)
            e[i] = (15u << 27) | (static_cast<uint32_t>(i * 37 % 512) << 18) | (256u << 9) | 128u;
    }
    else
    {
        // The cast wraps modulo 256, for example i = 9 gives 268 and stores 12. As 29 is odd, no
        // value repeats within 256 bytes, so shifted or swapped bytes show up.
        for (int i = 0; i < bytes; ++i)
            data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 29 + 7);
    }
    return data;
}

}  // namespace

TEST_F(RendererGlTest, ContextIs46Core)
{
    // Asked of the driver directly rather than of the renderer, so the test confirms the context
    // itself before the caps are compared.
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 6);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(LogHas("----------------- RENDERER -----------------"));
    EXPECT_EQ(gRenderer->GetCaps()->maxTextures, 12);
    // Only a lower bound, because the real limit depends on the driver that runs the test.
    EXPECT_GE(gRenderer->GetCaps()->maxTextureSize, 2048);
}

TEST_F(RendererGlTest, EveryUncompressedFormatUploadsAndReadsBack)
{
    const int width = 3;  // odd rows exercise the pack and unpack alignment
    const int height = 2;
    int tested = 0;
    // Goes through the format numbers themselves, so a newly added format is tried without editing
    // a list; it then also changes the count expected after the loop.
    for (int format = 1; format < PF_COUNT; ++format)
    {
        if (PixelFormat_IsCompressed(format) || format == PF_BGR || format == PF_R32I || format == PF_D24)
            continue;  // no GL mapping for "BGR" and "R32I"; "D24" below
        SCOPED_TRACE(PixelFormat_GetInfo(format).name);
        const std::vector<uint8_t> data = PatternFor(format, width, height);
        Texture* t = gRenderer->CreateTexture2D(PixelFormat_GetInfo(format).name, width, height, format, FILTER_NEAREST,
                                                WRAP_CLAMP, data.data());
        ASSERT_NE(t, nullptr);
        // Sixteen spare bytes catch rows written with padding. For 3 pixels of 3 bytes, a pack
        // alignment of 4 would start the second row at byte 12 and end it at byte 20, running over
        // the guard at byte 18.
        std::vector<uint8_t> back(data.size() + 16, 0xCD);
        ASSERT_TRUE(gRenderer->ReadTextureLevel(t, back.data(), 0, 0, -1));
        EXPECT_EQ(std::memcmp(back.data(), data.data(), data.size()), 0);
        EXPECT_EQ(back[data.size()], 0xCD);  // nothing written past the level
        EXPECT_FALSE(gRenderer->CheckGLError());
        gRenderer->DestroyTexture(t);
        ++tested;
    }
    // Keeps the skip condition honest: if more formats were skipped, the loop would still pass,
    // but with fewer than 30 round trips.
    EXPECT_EQ(tested, 30);

    // "D24" pixels travel as 4 bytes in the GL but are 3 in the format: storage only, no transfers.
    const std::vector<uint8_t> depth = PatternFor(PF_D24, width, height);
    // The same call succeeds below with null data, so it is the pixel data that gets this one
    // refused, not the format or the size.
    EXPECT_EQ(gRenderer->CreateTexture2D("d24", width, height, PF_D24, FILTER_NEAREST, WRAP_CLAMP, depth.data()),
              nullptr);
    Texture* d24 = gRenderer->CreateTexture2D("d24", width, height, PF_D24, FILTER_NEAREST, WRAP_CLAMP, nullptr);
    ASSERT_NE(d24, nullptr);
    // Twice the 18 bytes of the format, so even a transfer of 4 bytes a pixel (24 bytes) would fit
    // if the expected refusal did not happen.
    std::vector<uint8_t> depthBack(depth.size() * 2);
    EXPECT_FALSE(gRenderer->ReadTextureLevel(d24, depthBack.data(), 0, 0, -1));
    gRenderer->DestroyTexture(d24);

    // A partial update lands where it was asked to.
    const uint8_t red[4] = {255, 0, 0, 255};
    Texture* t = gRenderer->CreateTexture2D("update", 2, 2, PF_8888, FILTER_NEAREST, WRAP_CLAMP, nullptr);
    ASSERT_TRUE(gRenderer->UpdateTexture(t, red, 1, 1, 1, 1, 0, 0, 0));
    uint8_t back[16] = {};
    ASSERT_TRUE(gRenderer->ReadTextureLevel(t, back, 0, 0, -1));
    // Pixel (1, 1) of a 2 x 2 picture starts at byte (1 * 2 + 1) * 4 = 12. The other pixels were
    // created without data, so their contents are undefined and are not compared.
    EXPECT_EQ(std::memcmp(back + 12, red, 4), 0);
    gRenderer->DestroyTexture(t);
}

namespace
{

// Positions go straight to clip space with w = 1, so test vertices are given in normalized device
// coordinates. The sources use attribute and gl_FragColor, which core-profile GLSL does not have,
// and rely on CreateProgram to make them acceptable to the context.
const char* kColorVs = "attribute vec3 a_position;\n"
                       "void main() { gl_Position = vec4(a_position, 1.0); }\n";
const char* kColorFs = "uniform vec4 u_color;\n"
                       "void main() { gl_FragColor = u_color; }\n";

}  // namespace

TEST_F(RendererGlTest, FramebufferWithColourAndDepthRendersTriangles)
{
    const int size = 64;
    Texture* color = gRenderer->CreateTexture2D("fb_color", size, size, PF_8888, FILTER_NEAREST, WRAP_CLAMP, nullptr);
    Texture* depth = gRenderer->CreateTexture2D("fb_depth", size, size, PF_D24, FILTER_NEAREST, WRAP_CLAMP, nullptr);
    FrameBuffer* fb = gRenderer->CreateFrameBuffer();
    // The attach and check calls below name no framebuffer; they work on the one bound here, so
    // the order matters.
    gRenderer->BindFrameBuffer(fb, false);
    ASSERT_TRUE(gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, color, 0, true, 0));
    ASSERT_TRUE(gRenderer->AttachTextureToRenderTarget(ATTACH_DEPTH, depth, 0, false, 0));
    ASSERT_TRUE(gRenderer->CheckFrameBuffer());
    // The viewport has to follow the attached target instead of staying at the window's size, as
    // the pixel positions checked below assume that the quad covers exactly 64 x 64.
    EXPECT_EQ(gRenderer->GetViewport().width, size);

    Program* program = gRenderer->CreateProgram("color", kColorVs, kColorFs, "", "", 0);
    ASSERT_NE(program, nullptr);
    // Ties the uniform to slot 0, the number that SetUniformVec4Cached takes below in place of a
    // name.
    ASSERT_TRUE(program->RegisterUniform(0, "u_color", true));

    // A full quad in the middle of the depth range, a triangle behind it and one in front of it, covering
    // the lower-left half; all counter-clockwise.
    const float vertices[] = {
        -1, -1, 0.0f,  1, -1, 0.0f,  1,  1, 0.0f,  -1, 1, 0.0f,  // quad
        -1, -1, 0.5f,  1, -1, 0.5f,  -1, 1, 0.5f,                // behind
        -1, -1, -0.5f, 1, -1, -0.5f, -1, 1, -0.5f,               // in front
    };
    // Indices 0 to 5 are the quad, 6 to 8 the triangle behind and 9 to 11 the one in front.
    // DrawGeom below receives the first index and the index count of these ranges.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9};
    GlGeom geom;
    geom.Create(gLayoutP3, vertices, 10, false, indices, 12, 0, 0);

    // Depth is cleared to the far end, 1.0, so the quad passes wherever it lands. With the usual
    // mapping z = 0 becomes depth 0.5, z = 0.5 becomes 0.75 and z = -0.5 becomes 0.25.
    gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, Zek::Vector4(0, 0, 0, 1), 1.0f);
    gRenderer->ApplyRenderState(gRenderer->GetRenderStateId(RenderState()));
    gRenderer->BindProgram(program);
    gRenderer->SetUniformVec4Cached(0, Zek::Vector4(1, 0, 0, 1));
    gRenderer->DrawGeom(&geom, 0, 6, PRIM_TRIANGLES);
    gRenderer->SetUniformVec4Cached(0, Zek::Vector4(0, 0, 1, 1));
    gRenderer->DrawGeom(&geom, 6, 3, PRIM_TRIANGLES);
    gRenderer->SetUniformVec4Cached(0, Zek::Vector4(0, 1, 0, 1));
    gRenderer->DrawGeom(&geom, 9, 3, PRIM_TRIANGLES);
    // Two for the quad and one for each triangle. The count is of triangles submitted, so hidden
    // ones are included.
    EXPECT_EQ(gRenderer->GetStats().triangles, 4);

    std::vector<uint8_t> pixels(size * size * 4);
    // Zero width and height ask for the whole target, which has to match the 64 * 64 * 4 bytes
    // reserved here.
    gRenderer->ReadPixels(pixels.data(), PF_8888, 0, 0, 0, 0);
    // GL returns the bottom row first, so y grows upwards as it does for the vertices: pixel (8,
    // 8) is near the lower left, at byte (8 * 64 + 8) * 4 = 2080.
    auto pixel = [&](int x, int y) { return &pixels[static_cast<size_t>((y * size + x) * 4)]; };
    const uint8_t green[4] = {0, 255, 0, 255};
    const uint8_t red[4] = {255, 0, 0, 255};
    // The diagonal runs where x + y is about 64. The point (8, 8) sums to 16 and lies inside the
    // front triangle, while (56, 56) sums to 112 and shows the quad.
    EXPECT_EQ(std::memcmp(pixel(8, 8), green, 4), 0);
    EXPECT_EQ(std::memcmp(pixel(56, 56), red, 4), 0);
    int blue = 0;
    for (int i = 0; i < size * size; ++i)
        blue += pixels[static_cast<size_t>(i * 4 + 2)] != 0;
    EXPECT_EQ(blue, 0);  // the triangle behind the quad failed the depth test everywhere

    geom.Destroy();
    // Goes back to the window's framebuffer before the bound one and its attachments are
    // destroyed, so nothing deleted stays bound.
    gRenderer->BindFrameBuffer(nullptr, true);
    gRenderer->DestroyFrameBuffer(fb);
    gRenderer->DestroyProgram(program);
    gRenderer->DestroyTexture(color);
    gRenderer->DestroyTexture(depth);
}

TEST_F(RendererGlTest, ProgramWithEveryUniformTypeSetsValues)
{
    // Every uniform feeds gl_FragColor because a linker may drop unused ones, and those would have
    // no location to set or read. Arrays are indexed at their last element since GL may also
    // shorten an array to the highest index in use.
    const char* fs = "uniform float u_f;\n"
                     "uniform vec2 u_v2;\n"
                     "uniform vec3 u_v3;\n"
                     "uniform vec4 u_v4;\n"
                     "uniform mat3 u_m3;\n"
                     "uniform mat4 u_m4;\n"
                     "uniform vec2 u_a2[2];\n"
                     "uniform vec3 u_a3[2];\n"
                     "uniform vec4 u_a4[2];\n"
                     "uniform mat4 u_am4[2];\n"
                     "uniform float u_af[3];\n"
                     "uniform int u_i;\n"
                     "uniform sampler2D samp0;\n"
                     "uniform sampler2D samp3;\n"
                     "void main() {\n"
                     "  vec4 s = texture2D(samp0, u_v2) + texture2D(samp3, u_a2[1]);\n"
                     "  gl_FragColor = s + u_f * u_v4 + vec4(u_v3 + u_m3[0] + u_a3[1], float(u_i))\n"
                     "      + u_m4[1] + u_a4[1] + u_am4[1][2] + vec4(u_af[2]);\n"
                     "}\n";
    Program* p = gRenderer->CreateProgram("uniforms", kColorVs, fs, "", "", 1);
    ASSERT_NE(p, nullptr);
    // A name's position is its slot, so this order must agree with the slot numbers in the setter
    // calls below. The uniforms u_af and u_i are left out on purpose of the loop: they are set by
    // name.
    const char* names[] = {"u_f", "u_v2", "u_v3", "u_v4", "u_m3", "u_m4", "u_a2", "u_a3", "u_a4", "u_am4"};
    for (int slot = 0; slot < 10; ++slot)
        ASSERT_TRUE(p->RegisterUniform(slot, names[slot], true)) << names[slot];

    // Two matrices' worth of rising values: u_m4 takes 0 to 15 and the array u_am4 takes all 32,
    // so its second element must read back as 16 to 31.
    float m4[32];
    for (int i = 0; i < 32; ++i)
        m4[i] = static_cast<float>(i);
    // Shared by three arrays of two elements, which use its first 4, 6 and 8 floats. Element 1
    // therefore starts at value 3, 4 or 5 depending on the vector size, which exposes a wrong
    // stride.
    const float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float m3[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    const float af[3] = {0.25f, 0.5f, 0.75f};
    gRenderer->BindProgram(p);
    gRenderer->SetUniformFloat(0, 1.5f);
    gRenderer->SetUniformVec2f(1, 2.0f, 3.0f);
    gRenderer->SetUniformVec3(2, Zek::Vector3(4.0f, 5.0f, 6.0f));
    gRenderer->SetUniformVec4Cached(3, Zek::Vector4(7.0f, 8.0f, 9.0f, 10.0f));
    gRenderer->SetUniformMatrix3(4, m3);
    Zek::Matrix4 matrix;
    std::memcpy(matrix.m, m4, sizeof(matrix.m));
    gRenderer->SetUniformMatrix4(5, matrix);
    gRenderer->SetUniformVec2Array(6, a, 2);
    gRenderer->SetUniformVec3Array(7, a, 2);
    gRenderer->SetUniformVec4Array(8, a, 2);
    gRenderer->SetUniformMatrix4Array(9, m4, 2);
    gRenderer->SetUniformFloatArrayByName("u_af", af, 3);
    gRenderer->SetUniformIntByName("u_i", 42);
    // GL reports an invalid operation when a setter's type or size does not fit the uniform, so
    // this check covers every setter call above at once.
    EXPECT_FALSE(gRenderer->CheckGLError());

    // Reads from the driver's program object, not from values the renderer may have cached. The
    // count must equal the uniform's number of components, because GL writes that many floats
    // without knowing the vector's size.
    auto get = [&](const char* name, int count)
    {
        std::vector<float> v(static_cast<size_t>(count));
        glGetUniformfv(p->name, glGetUniformLocation(p->name, name), v.data());
        return v;
    };
    EXPECT_EQ(get("u_f", 1), std::vector<float>({1.5f}));
    EXPECT_EQ(get("u_v2", 2), std::vector<float>({2, 3}));
    EXPECT_EQ(get("u_v3", 3), std::vector<float>({4, 5, 6}));
    EXPECT_EQ(get("u_v4", 4), std::vector<float>({7, 8, 9, 10}));
    // The matrix is not symmetric, so an unwanted transpose on the way to the driver would change
    // the order read back.
    EXPECT_EQ(get("u_m3", 9), std::vector<float>(m3, m3 + 9));
    EXPECT_EQ(get("u_m4", 16), std::vector<float>(m4, m4 + 16));
    EXPECT_EQ(get("u_a2[1]", 2), std::vector<float>({3, 4}));
    EXPECT_EQ(get("u_a3[1]", 3), std::vector<float>({4, 5, 6}));
    EXPECT_EQ(get("u_a4[1]", 4), std::vector<float>({5, 6, 7, 8}));
    EXPECT_EQ(get("u_am4[1]", 16), std::vector<float>(m4 + 16, m4 + 32));
    EXPECT_EQ(get("u_af[2]", 1), std::vector<float>({0.75f}));
    // The starting values differ from the expected ones, so a query that writes nothing cannot
    // pass.
    GLint i = 0, s0 = -1, s3 = -1;
    glGetUniformiv(p->name, glGetUniformLocation(p->name, "u_i"), &i);
    glGetUniformiv(p->name, glGetUniformLocation(p->name, "samp0"), &s0);
    glGetUniformiv(p->name, glGetUniformLocation(p->name, "samp3"), &s3);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(s0, 0);
    // The test sets no sampler itself. A sampler's default is unit 0, so samp3 is the one that
    // proves the number in the name chose the unit.
    EXPECT_EQ(s3, 3);
    gRenderer->DestroyProgram(p);
}

TEST_F(RendererGlTest, CompileAndLinkErrorsAreReportedWithoutCrashing)
{
    // An undeclared identifier stops the vertex stage. The log line expected next carries the
    // program name and the defines, here an empty pair of quotes.
    EXPECT_EQ(gRenderer->CreateProgram("bad_vs", "void main() { gl_Position = nonsense; }\n", kColorFs, "", "", 0),
              nullptr);
    EXPECT_TRUE(LogHas("Failed to compile VERTEX shader 'bad_vs' | ''"));
    EXPECT_EQ(
        gRenderer->CreateProgram("bad_fs", kColorVs, "void main() { gl_FragColor = 1; }\n", "", "#define Q 1\n", 0),
        nullptr);
    // The defines given to CreateProgram appear in the message with their line break, so a failing
    // variant of a shader can be told from the others.
    EXPECT_TRUE(LogHas("Failed to compile FRAGMENT shader 'bad_fs' | '#define Q 1\n'"));
    // Each stage compiles; linking fails because the fragment input is never written.
    EXPECT_EQ(gRenderer->CreateProgram("bad_link", kColorVs,
                                       "varying vec3 v_never;\nvoid main() { gl_FragColor = vec4(v_never, 1.0); }\n",
                                       "", "", 0),
              nullptr);
    EXPECT_TRUE(LogHas("(bad_link) - Program Link Log:")) << LogText();
    // This name comes from the driver's own link log, which shows that its text is passed on and
    // not just the renderer's heading.
    EXPECT_TRUE(LogHas("v_never")) << LogText();
}

TEST_F(RendererGlTest, DebugOutputLogsDriverMessages)
{
    // The fixture's renderer was started with r_debug off, and the setting is read during Init, so
    // a new renderer has to be started after switching it on.
    delete gRenderer;
    r_debug.SetBool(true);
    gRenderer = new Renderer();
    const bool started = gRenderer->Init(false);
    // Switched back before the assertion, because a failed ASSERT leaves the function and would
    // leave debugging on for the tests that follow.
    r_debug.SetBool(false);
    ASSERT_TRUE(started);
    glEnable(0x1234);  // behind the renderer's back, to provoke a driver message and an error
    // Emptied first so that the count of 1 below can only come from the CheckGLError call.
    gDebugTexts.Clear();
    EXPECT_TRUE(gRenderer->CheckGLError());
    ASSERT_EQ(gDebugTexts.Count(), 1);  // shown on screen for one frame
    EXPECT_EQ(std::strncmp(gDebugTexts[0].text.GetBuffer(), "GL_INVALID_ENUM: ", 17), 0);
    EXPECT_EQ(gDebugTexts[0].secondsLeft, 0.0f);
    gDebugTexts.Clear();
    // Two separate reports of one mistake: this line arrives through the driver's debug callback,
    // the next is the text CheckGLError writes for the error code.
    EXPECT_TRUE(LogHas("GL_DEBUG: ")) << LogText();
    EXPECT_TRUE(LogHas("GL_INVALID_ENUM: An unacceptable value"));
    // The context is shared by the suite, so debug output left enabled would carry over into later
    // tests. TearDown deletes the replacement renderer as usual.
    glDisable(GL_DEBUG_OUTPUT);
}

TEST_F(RendererGlTest, ImagesAreReadFromTheScreenAndFromTextures)
{
    // The whole output of the window, as a screenshot reads it.
    gRenderer->BindFrameBuffer(nullptr, true);
    gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(1.0f, 0.0f, 1.0f, 1.0f), 1.0f);
    Zek::CImage screen;
    gRenderer->ReadScreenToImage(screen);
    ASSERT_NE(screen.pixels, nullptr);
    EXPECT_EQ(screen.format, static_cast<uint32_t>(PF_888));
    EXPECT_EQ(screen.width, gRenderer->GetWidth());
    EXPECT_EQ(screen.height, gRenderer->GetHeight());
    // Byte offset of the last pixel at 3 bytes each; a 320 x 240 output gives (76800 - 1) * 3 =
    // 230397. Checking both ends shows that the read covered the whole screen.
    const size_t last = (static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) - 1) * 3;
    for (size_t p : {size_t(0), last})
    {
        EXPECT_EQ(screen.pixels[p], 255);
        EXPECT_EQ(screen.pixels[p + 1], 0);
        EXPECT_EQ(screen.pixels[p + 2], 255);
    }

    // A texture made from a description marked as KTX data, read back at its own size and format.
    uint8_t pixels[2 * 3 * 4];
    // 24 bytes in steps of 11 end at 253, so all values differ. Width 2 and height 3 also differ,
    // which would reveal swapped dimensions.
    for (size_t i = 0; i < sizeof(pixels); ++i)
        pixels[i] = static_cast<uint8_t>(i * 11);
    TextureData data;
    data.pixels = pixels;
    data.width = 2;
    data.height = 3;
    data.mipCount = 1;
    data.format = PF_8888;
    data.type = TEX_2D;
    data.flag = 1;
    Texture* t = gRenderer->CreateTextureFromData("from data", data, FILTER_NEAREST, WRAP_CLAMP, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->flags & 0x10);
    Zek::CImage image;
    ASSERT_TRUE(gRenderer->ReadTextureToImage(t, image, 0, PF_NONE, -1));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.format, static_cast<uint32_t>(PF_8888));
    EXPECT_EQ(std::memcmp(image.pixels, pixels, sizeof(pixels)), 0);
    // A null texture is reported as a failure by the return value, without a crash.
    EXPECT_FALSE(gRenderer->ReadTextureToImage(nullptr, image, 0, PF_NONE, -1));
    gRenderer->DestroyTexture(t);
}

TEST_F(RendererGlTest, ATextureHandedOverInSlicesEndsAsTheOneMadeAtOnce)
{
    struct Case
    {
        const char* name;
        int format;
        // The mip counts of the first and last case run down to 1 x 1: 37 x 29 halves, rounding
        // down, through 18 x 14, 9 x 7, 4 x 3 and 2 x 1, which makes 6 levels.
        int32_t width, height, mips;
        // A row of the first case is 37 * 3 = 111 bytes, so 500 bytes hold four whole rows. A DXT5
        // block row at 64 pixels wide is 16 blocks of 16 bytes, 256 in all, so 300 holds one.
        int64_t slice;  // bytes a call may hand over
    };
    // Odd rows (3 bytes a pixel, 37 wide: no row a multiple of 4), rows of 4 x 4 blocks, levels smaller than one
    // row of the slice, a slice smaller than a row (one row goes in each call all the same).
    const Case cases[] = {
        {"888 with its levels", PF_888, 37, 29, 6, 500},
        {"8888, one level, slices of a byte", PF_8888, 16, 16, 1, 1},
        {"DXT5 with its levels", PF_DXT5, 64, 32, 7, 300},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t bytes =
            PixelFormat_GetTextureSize(c.width, c.height, 0, c.format, 0, c.mips, TEX_2D);
        std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
        // The i / 251 term breaks the 256-byte period of i * 7. Without it each 256-byte row of
        // DXT5 blocks in the top level would be identical, and rows uploaded to the wrong place
        // would go unnoticed.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 7 + i / 251);
        TextureCreateInfo info;
        info.name = "whole";
        info.width = c.width;
        info.height = c.height;
        info.mipCount = c.mips;
        info.dataFormat = static_cast<uint8_t>(c.format);
        info.filter = FILTER_NEAREST;
        info.wrap = WRAP_CLAMP;
        info.data = pixels.data();
        Texture* whole = gRenderer->CreateTexture(info);
        ASSERT_NE(whole, nullptr);

        // The stand-in a deferred picture waits in, then the picture a slice at a time.
        uint8_t standIn[16] = {};
        TextureCreateInfo small;
        small.name = "sliced";
        small.width = small.height = 2;
        small.dataFormat = PF_8888;
        small.data = standIn;
        Texture* sliced = gRenderer->CreateTexture(small);
        ASSERT_NE(sliced, nullptr);
        // The same description, pixels included, serves both textures; only the name changes, so a
        // difference found below must come from the way of uploading.
        info.name = "sliced";
        TextureUpload upload;
        ASSERT_TRUE(gRenderer->BeginTextureUpload(sliced, info, upload));
        // The texture object takes on the final size and level count as soon as the upload begins,
        // before any slice has been handed over.
        EXPECT_EQ(sliced->width, c.width);
        EXPECT_EQ(sliced->mips, c.mips);
        int calls = 0;
        bool done = false;
        // The cap turns an upload that never reports completion into a test failure instead of an
        // endless loop.
        while (!done && calls < 100000)
        {
            // Refilled from the case for each call, so every slice starts with the full byte
            // budget.
            int64_t slice = c.slice;
            done = gRenderer->ContinueTextureUpload(sliced, upload, slice);
            ++calls;
        }
        ASSERT_TRUE(done);
        // Guards against an upload that ignores the budget and hands over everything in the first
        // call, which would make the comparison below meaningless.
        EXPECT_GT(calls, 3);

        for (int level = 0; level < c.mips; ++level)
        {
            Zek::CImage a, b;
            // Both textures are read as PF_8888, so compressed and 3-byte formats are compared by
            // their decoded pixels, at 4 bytes each.
            ASSERT_TRUE(gRenderer->ReadTextureToImage(whole, a, level, PF_8888, -1));
            ASSERT_TRUE(gRenderer->ReadTextureToImage(sliced, b, level, PF_8888, -1));
            // Equal sizes must be settled first, as the memcmp length is taken from a alone and
            // would otherwise run past a smaller b.
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            EXPECT_EQ(std::memcmp(a.pixels, b.pixels, static_cast<size_t>(a.width) * a.height * 4), 0) << level;
        }
        gRenderer->DestroyTexture(whole);
        gRenderer->DestroyTexture(sliced);
    }
}

TEST_F(RendererGlTest, MultisampleRenderBufferResolvesThroughABlit)
{
    const int size = 32;
    FrameBuffer* msaa = gRenderer->CreateFrameBuffer();
    int colorRb = gRenderer->CreateRenderBuffer(size, size, PF_8888, 4);
    int depthRb = gRenderer->CreateRenderBuffer(size, size, PF_D24, 4);
    // Render buffers are handled as integers rather than pointers, and a negative number means
    // that creation failed.
    ASSERT_GE(colorRb, 0);
    ASSERT_GE(depthRb, 0);
    gRenderer->BindFrameBuffer(msaa, false);
    gRenderer->AttachRenderBufferToRenderTarget(ATTACH_COLOR0, colorRb);
    gRenderer->AttachRenderBufferToRenderTarget(ATTACH_DEPTH, depthRb);
    ASSERT_TRUE(gRenderer->CheckFrameBuffer());
    gRenderer->BindFrameBuffer(msaa, true);
    // Clearing gives all four samples of a pixel the same blue, so averaging them in the resolve
    // yields exactly that colour.
    gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, Zek::Vector4(0.0f, 0.0f, 1.0f, 1.0f), 1.0f);

    // Multisampled storage cannot be read as plain pixels, so a single-sample texture receives the
    // result. It has the same size because GL does not scale while resolving.
    Texture* resolved =
        gRenderer->CreateTexture2D("resolved", size, size, PF_8888, FILTER_NEAREST, WRAP_CLAMP, nullptr);
    FrameBuffer* single = gRenderer->CreateFrameBuffer();
    gRenderer->BindFrameBuffer(single, false);
    ASSERT_TRUE(gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, resolved, 0, false, 0));
    gRenderer->BlitFrameBuffer(msaa, single, BLIT_COLOR);
    // DiscardAttachment names no framebuffer and acts on the bound one, so msaa is bound again.
    // The discard follows the blit, and only colour was copied, so the depth is no longer needed.
    gRenderer->BindFrameBuffer(msaa, false);
    gRenderer->DiscardAttachment(ATTACH_DEPTH);

    std::vector<uint8_t> pixels(size * size * 4);
    ASSERT_TRUE(gRenderer->ReadTextureLevel(resolved, pixels.data(), 0, 0, -1));
    const uint8_t blue[4] = {0, 0, 255, 255};
    EXPECT_EQ(std::memcmp(&pixels[0], blue, 4), 0);
    EXPECT_EQ(std::memcmp(&pixels[pixels.size() - 4], blue, 4), 0);

    gRenderer->BindFrameBuffer(nullptr, true);
    gRenderer->DestroyFrameBuffer(msaa);
    gRenderer->DestroyFrameBuffer(single);
    gRenderer->DestroyRenderBuffer(colorRb);
    gRenderer->DestroyRenderBuffer(depthRb);
    gRenderer->DestroyTexture(resolved);
}

TEST_F(RendererGlTest, MappedBuffersWriteAndCloneTheirContents)
{
    HwBuffer* vb = gRenderer->CreateVertexBuffer(4, 16, HWB_DYNAMIC, nullptr);
    // Offset and length 0 map the whole buffer, 4 * 16 = 64 bytes, which the loop fills with their
    // own positions.
    uint8_t* p = vb->Lock(LOCK_WRITE, true, 0, 0);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        p[i] = static_cast<uint8_t>(i);
    // GL does not allow a second mapping of a buffer that is already mapped, so each Lock is
    // paired with an Unlock before the next.
    vb->Unlock();
    // Maps only bytes 8 to 11. The pointer already stands at the offset, so writing begins at
    // part[0].
    uint8_t* part = vb->Lock(LOCK_WRITE, true, 8, 4);
    ASSERT_NE(part, nullptr);
    std::memset(part, 0xEE, 4);
    vb->Unlock();

    HwBuffer* clone = gRenderer->CloneVertexBuffer(vb);
    ASSERT_NE(clone, nullptr);
    const uint8_t* back = clone->Lock(LOCK_READ, false, 0, 0);
    ASSERT_NE(back, nullptr);
    // Bytes 7 and 63 prove that the partial write left its surroundings alone, 8 and 11 mark its
    // two ends, and all four prove that the clone copied the final contents.
    EXPECT_EQ(back[7], 7);
    EXPECT_EQ(back[8], 0xEE);
    EXPECT_EQ(back[11], 0xEE);
    EXPECT_EQ(back[63], 63);
    clone->Unlock();

    HwBuffer* ib = gRenderer->CreateIndexBuffer(false, 3, 0, nullptr);
    // The index buffer stores 16 bits an index, so 70000 keeps only its low half: 70000 - 65536 =
    // 4464.
    const uint32_t indices[3] = {0, 70000, 2};
    ib->WriteIndices(indices, 3);
    const uint16_t* stored = reinterpret_cast<const uint16_t*>(ib->Lock(LOCK_READ, false, 0, 0));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored[1], 4464);
    ib->Unlock();

    gRenderer->DestroyVertexBuffer(vb);
    gRenderer->DestroyVertexBuffer(clone);
    gRenderer->DestroyIndexBuffer(ib);
    // The original and the clone both leave the count; the index buffer does not enter into this
    // figure.
    EXPECT_EQ(gRenderer->GetStats().vertexBufferCount, 0);
}
