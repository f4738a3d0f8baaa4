/*
 * Brings up the OpenGL renderer and serves the work around its draws: clearing, presenting,
 * viewports, projection, reading pixels back, error reports and statistics. Init runs first, on a
 * current context; it loads the entry points, fills mCaps from the driver and sets the cached
 * state to known values. Later methods trust those caches and skip GL calls for values that have
 * not changed, so they depend on Init having finished. Present polls the console variables once a
 * frame and passes changes on to the GL. BindMaterial joins this with the state, program and
 * texture caches before a draw.
 */
#include "engine/render/Renderer.h"

#include "engine/render/Image.h"
#include "engine/render/Material.h"

#include "engine/core/DebugText.h"
#include "engine/core/Log.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

Renderer* gRenderer = nullptr;
// The two are reciprocals (1 / 2.2 is about 0.4545) and must change together. Init replaces them
// with 2.0 and 0.5 on the lowest quality level.
float gGammaPower = 2.2f;
float gInvGammaPower = 0.45454544f;

CConsoleVar r_debug("r_debug", false);
CConsoleVar r_UseDiscardFramebuffer("r_UseDiscardFramebuffer", true);
CConsoleVar r_vsync("r_vsync", 1, 1, 0);
CConsoleVar r_maxAnisotropic("r_maxAnisotropic", 4.0f, 1.0f, 0.0f);
CConsoleVar r_textureFilter("r_textureFilter", "trilinear");
CConsoleVar r_aa("r_aa", true, true);
CConsoleVar r_sRGB("r_sRGB", false);

namespace
{

const char* SafeGlString(GLenum name)
{
    // glGetString gives null on an error, for instance without a usable context; the null is
    // passed on, and Init checks for it.
    return reinterpret_cast<const char*>(glGetString(name));
}

GLint GetInt(GLenum pname)
{
    // A query the GL rejects writes nothing, so the result is then 0 instead of garbage.
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

void EnableCap(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

void WireframeCommand(const char** args, int argCount)
{
    // Text that is not a number counts as 0 in atoi and so turns wireframe off.
    if (gRenderer && argCount >= 1)
        gRenderer->SetWireframe(std::atoi(args[0]) != 0);
}

// Skips "(TM)" style decorations after a GPU family name: one optional blank, an optional "(TM)" and one
// more optional blank.
const char* SkipAdrenoDecoration(const char* p)
{
    if (*p == ' ')
        ++p;
    if (std::strncmp(p, "(TM)", 4) == 0)
        p += 4;
    if (*p == ' ')
        ++p;
    return p;
}

struct GlErrorText
{
    GLenum code;
    const char* text;
};

// The position in this table is also the index into mReportedError. CheckGLError loops over
// exactly five entries and uses 5 for an unknown code, so a new entry means changing both numbers
// there.
const GlErrorText kGlErrors[] = {
    {GL_INVALID_ENUM,
     "GL_INVALID_ENUM: An unacceptable value is specified for an enumerated argument. The offending command is "
     "ignored and has no other side effect than to set the error flag."},
    {GL_INVALID_VALUE,
     "GL_INVALID_VALUE: A numeric argument is out of range. The offending command is ignored and has no other "
     "side effect than to set the error flag."},
    {GL_INVALID_OPERATION,
     "GL_INVALID_OPERATION: The specified operation is not allowed in the current state. The offending command is "
     "ignored and has no other side effect than to set the error flag. * This could be caused by wrong "
     "glUniform-type (i.e. calling glUniform4f() on a uniform that is declared as vec3 in the shader"},
    {GL_INVALID_FRAMEBUFFER_OPERATION,
     "GL_INVALID_FRAMEBUFFER_OPERATION: The command is trying to render to or read from the framebuffer while the "
     "currently bound framebuffer is not framebuffer complete (i.e. the return value from glCheckFramebufferStatus "
     "is not GL_FRAMEBUFFER_COMPLETE). The offending command is ignored and has no other side effect than to set "
     "the error flag."},
    {GL_OUT_OF_MEMORY,
     "GL_OUT_OF_MEMORY: There is not enough memory left to execute the command. The state of the GL is undefined, "
     "except for the state of the error flags, after this error is recorded."},
};

// Shown once per run: the driver repeats it for every partial clear.
bool gCsaaWarningShown = false;

void APIENTRY GlDebugCallback(GLenum, GLenum, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*)
{
    if (!message)
        return;
    // The driver's chatter about where it placed a buffer is not worth a line per buffer.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION && std::strncmp(message, "Buffer detailed info:", 21) == 0 &&
        std::strstr(message, "will use VIDEO memory"))
        return;
    // Relies on the vendor found by DetectGpu, which is why Init installs this callback only after
    // detection. The text must match in full; a driver that words it differently gets a line for
    // each message.
    if (gRenderer && gRenderer->GetCaps()->vendor == GPU_NVIDIA && severity == GL_DEBUG_SEVERITY_LOW &&
        std::strcmp(message,
                    "Rasterization quality warning: A non-fullscreen clear caused a fallback from CSAA to MSAA.") == 0)
    {
        if (gCsaaWarningShown)
            return;
        gCsaaWarningShown = true;
    }
    gLog.Printf("GL_DEBUG: %s\n", message);
}

}  // namespace

Renderer::Renderer() : mTextures(64), mRenderStates(8), mLayouts(24) {}

// GL objects still alive go with the context, which the window closes right after.
Renderer::~Renderer() = default;

// Needs a current GL context and returns false if the entry points, the identity strings or the
// final error check fail. The order matters: detection and the version numbers come before the
// capability tests, and those come before the choices built on them.
bool Renderer::Init(bool srgb, GlProcLoader loader)
{
    r_sRGB.SetBool(srgb);
    std::memset(mBufferCount, 0, sizeof(mBufferCount));
    std::memset(mShadowBytes, 0, sizeof(mShadowBytes));
    std::memset(mGpuBytes, 0, sizeof(mGpuBytes));
    mTextureBytes = 0;
    ResetStats();
    std::memset(&mCaps, 0, sizeof(mCaps));

    // A null loader means GLFW supplies the entry points; another way of creating the context has
    // to pass its own.
    GLADloadfunc load =
        loader ? reinterpret_cast<GLADloadfunc>(loader) : reinterpret_cast<GLADloadfunc>(glfwGetProcAddress);
    if (!gladLoadGL(load))
    {
        gLog.Warning("Failed to load the OpenGL entry points");
        return false;
    }

    const char* glRenderer = SafeGlString(GL_RENDERER);
    const char* glVersion = SafeGlString(GL_VERSION);
    const char* glVendor = SafeGlString(GL_VENDOR);
    const char* glslVersion = SafeGlString(GL_SHADING_LANGUAGE_VERSION);
    if (!glRenderer || !glVersion || !glVendor || !glslVersion)
        return false;
    gLog.Printf("----------------- RENDERER -----------------\n");
    gLog.Printf("Vendor:   %s\n", glVendor);
    gLog.Printf("Renderer: %s\n", glRenderer);
    gLog.Printf("GL Ver:   %s\n", glVersion);
    gLog.Printf("GLSL Ver: %s\n", glslVersion);

    // The framebuffer bound at this moment is taken as the window's. It is asked for rather than
    // assumed to be 0, so Init must run before anything else is bound.
    mWindowFramebuffer = static_cast<uint32_t>(GetInt(GL_FRAMEBUFFER_BINDING));
    GLint objectType = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_FRONT_LEFT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &objectType);
    // The colour sizes stay at -1 in the log when the window's framebuffer is not the default one,
    // because they are then never asked for.
    GLint bits[6] = {-1, -1, -1, -1, 0, 0};
    if (objectType == GL_FRAMEBUFFER_DEFAULT)
    {
        const GLenum names[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                                 GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
        for (int i = 0; i < 4; ++i)
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_FRONT_LEFT, names[i], &bits[i]);
    }
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits[4]);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &bits[5]);
    gLog.Printf("Framebuffer: r:%d g:%d b:%d a:%d d:%d s:%d msaa:%d\n", bits[0], bits[1], bits[2], bits[3], bits[4],
                bits[5], GetInt(GL_SAMPLES));
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    // Taken from the GL so that the first SetViewport compares with the real rectangle and does
    // not wrongly skip its call.
    mViewport = {vp[0], vp[1], vp[2], vp[3]};
    gLog.Printf("Viewport: [%d, %d, %d, %d]\n", vp[0], vp[1], vp[2], vp[3]);

    DetectGpu(glVendor, glRenderer);

    mCaps.maxVertexAttribs = GetInt(GL_MAX_VERTEX_ATTRIBS);
    mCaps.maxVertexTextures = GetInt(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    mCaps.maxFragmentTextures = GetInt(GL_MAX_TEXTURE_IMAGE_UNITS);
    mCaps.maxArrayLayers = GetInt(GL_MAX_ARRAY_TEXTURE_LAYERS);
    mCaps.maxTextures = GetInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    mCaps.maxTextureSize = GetInt(GL_MAX_TEXTURE_SIZE);
    mCaps.max3DTextureSize = GetInt(GL_MAX_3D_TEXTURE_SIZE);
    mCaps.maxCubeSize = GetInt(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    mCaps.maxRenderbufferSize = GetInt(GL_MAX_RENDERBUFFER_SIZE);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, mCaps.maxViewport);
    gLog.Printf("UBO: Vertex blocks: %d, Fragment blocks: %d, Combined blocks: %d, Bindings: %d, Block size: %d\n",
                GetInt(GL_MAX_VERTEX_UNIFORM_BLOCKS), GetInt(GL_MAX_FRAGMENT_UNIFORM_BLOCKS),
                GetInt(GL_MAX_COMBINED_UNIFORM_BLOCKS), GetInt(GL_MAX_UNIFORM_BUFFER_BINDINGS),
                GetInt(GL_MAX_UNIFORM_BLOCK_SIZE));
    // HasVersionOrExtension reads these two, so they must be set before the capability tests
    // below.
    mGlMajor = GetInt(GL_MAJOR_VERSION);
    mGlMinor = GetInt(GL_MINOR_VERSION);

    // Both branches use synchronous output, so a message arrives inside the GL call that caused it
    // and a breakpoint in the callback shows the culprit. GL_DEBUG_OUTPUT belongs to KHR_debug
    // alone; the ARB extension has no such switch.
    if (r_debug.GetBool())
    {
        if (HasExtension("GL_KHR_debug") && glDebugMessageCallback)
        {
            glDebugMessageCallback(GlDebugCallback, nullptr);
            glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
            glEnable(GL_DEBUG_OUTPUT);
        }
        else if (HasExtension("GL_ARB_debug_output") && glDebugMessageCallbackARB)
        {
            glDebugMessageCallbackARB(GlDebugCallback, nullptr);
            glDebugMessageControlARB(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        }
    }

    // A feature that has become core need not be listed as an extension any more, so the version
    // is tried first and the extension list only on older contexts.
    mCaps.clipControl = HasVersionOrExtension(4, 5, "GL_ARB_clip_control");
    mCaps.srgbTextures = true;
    mCaps.framebufferSrgb = HasExtension("GL_EXT_framebuffer_sRGB") || HasExtension("GL_ARB_framebuffer_sRGB");
    mCaps.textureStorage = HasVersionOrExtension(4, 2, "GL_ARB_texture_storage");
    mCaps.fragmentFloat32 = true;
    mCaps.dxt = HasExtension("GL_EXT_texture_compression_s3tc") || HasExtension("GL_WEBGL_compressed_texture_s3tc");
    mCaps.pvrtc = HasExtension("GL_IMG_texture_compression_pvrtc");
    mCaps.etc1 = HasExtension("GL_OES_compressed_ETC1_RGB8_texture");
    mCaps.astc =
        HasExtension("GL_KHR_texture_compression_astc_ldr") || HasExtension("GL_KHR_texture_compression_astc_hdr");
    mCaps.pvrtcSrgb = HasExtension("GL_EXT_pvrtc_sRGB");
    mCaps.debugMarker = HasExtension("GL_EXT_debug_marker");
    mCaps.framebufferFetchDepthStencil = HasExtension("GL_ARM_shader_framebuffer_fetch_depth_stencil");
    mCaps.framebufferFetch =
        HasExtension("GL_EXT_shader_framebuffer_fetch") || HasExtension("GL_ARM_shader_framebuffer_fetch") ||
        HasExtension("GL_NV_shader_framebuffer_fetch") || HasExtension("GL_APPLE_shader_framebuffer_fetch");

    // Without sRGB the capabilities found above are cleared again, so code that asks mCaps takes
    // the plain path even where the driver could do more.
    if (srgb)
    {
        mCaps.srgbOutput = true;
        EnableCap(GL_FRAMEBUFFER_SRGB, mCaps.framebufferSrgb);
    }
    else
    {
        mCaps.srgbOutput = false;
        mCaps.srgbTextures = false;
        mCaps.framebufferSrgb = false;
        mCaps.pvrtcSrgb = false;
    }

    // 1.0 means no anisotropic filtering and stays in place when the extension is missing.
    mCaps.maxAnisotropy = 1.0f;
    if (HasVersionOrExtension(4, 6, "GL_EXT_texture_filter_anisotropic") ||
        HasExtension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &mCaps.maxAnisotropy);
    // Software rasterizers take many seconds per frame for anisotropic sampling of ground seen at grazing
    // angles (a course from the tee): they sample plainly.
    if (const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER)))
        if (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe"))
            mCaps.maxAnisotropy = 1.0f;
    mCaps.seamlessCubePerTexture = HasVersionOrExtension(3, 2, "GL_ARB_seamless_cubemap_per_texture") ||
                                   HasExtension("GL_AMD_seamless_cubemap_per_texture");

    mCaps.DetectFormatSupport();
    LogCaps();

    // LogCaps has already printed the driver's own figures; from here on mCaps holds what this
    // renderer will use. A driver offering 16 vertex attributes is cut to 9, and texture counts
    // stop at kTextureUnits, beyond which BindTexture refuses a unit.
    mCaps.maxVertexAttribs = Zek::Clamp(mCaps.maxVertexAttribs, 0, 9);
    mCaps.maxVertexTextures = Zek::Clamp(mCaps.maxVertexTextures, 0, kTextureUnits);
    mCaps.maxFragmentTextures = Zek::Clamp(mCaps.maxFragmentTextures, 0, kTextureUnits);
    mCaps.maxTextures = Zek::Clamp(mCaps.maxTextures, 0, kTextureUnits);
    // One limit serves both shader stages, so the smaller counts. With 1024 vertex and 224
    // fragment vectors, and kMaxUniformSlots not lower, 224 is kept and maxUniformSlots becomes
    // 223.
    int32_t uniformVectors = GetInt(GL_MAX_VERTEX_UNIFORM_VECTORS);
    const int32_t fragmentVectors = GetInt(GL_MAX_FRAGMENT_UNIFORM_VECTORS);
    if (fragmentVectors < uniformVectors)
        uniformVectors = fragmentVectors;
    if (uniformVectors > Program::kMaxUniformSlots)
        uniformVectors = Program::kMaxUniformSlots;
    mCaps.maxUniformSlots = uniformVectors - 1;

    // An unrecognised GPU keeps the top level; only the models named below are lowered.
    mCaps.quality = 2;
    if (mCaps.model == GPU_INTEL_HD || mCaps.model == GPU_VEGA8 || mCaps.model == GPU_TEGRA)
        mCaps.quality = 1;
    if (mCaps.model == GPU_MALI_450 || mCaps.model == GPU_ADRENO_330)
        mCaps.quality = 0;
    if (mCaps.quality >= 1)
    {
        mCaps.fastGamma = false;
        gGammaPower = 2.2f;
        gInvGammaPower = 0.45454544f;
    }
    else
    {
        // Powers of 2 and 0.5 are a square and a square root, much cheaper than a general power
        // function on slow GPUs.
        mCaps.fastGamma = true;
        gGammaPower = 2.0f;
        gInvGammaPower = 0.5f;
    }

    if (mCaps.seamlessCubePerTexture)
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);

    // Entry 0 must exist before any state is registered, as it stands for what the GL has now.
    // Forcing it sends the defaults, so the record and the GL agree from the start. Clearing the
    // table also voids ids given out before.
    mRenderStates.Clear();
    mRenderStates.Add(RenderState());
    ForceRenderState(0);
    mLayouts.Clear();
    RegisterStdVertexLayouts();

    // The cached bindings are emptied so that the first bind of each kind reaches the GL instead
    // of being taken for a repeat.
    mDrawFb = nullptr;
    mReadFb = nullptr;
    mSavedFb = nullptr;
    mProgram = nullptr;
    mBoundGeom = nullptr;
    for (Texture*& t : mBoundTextures)
        t = nullptr;
    mActiveUnit = 0;
    mWireframe = false;
    // Values no ordinary clear asks for, since colours and depths normally lie in 0..1. The first
    // Clear therefore finds a difference and sends its own.
    mClearColor = Zek::Vector4(-1.0f, -1.0f, -1.0f, -1.0f);
    mClearDepth = -239.87366f;

    r_vsync.SetInt(r_vsync.GetInt());  // the first present applies the swap interval
    SetDefaultTextureFilter(true);
    // Index 3 is GL_LEQUAL: a fragment at the same depth passes, so the same geometry can be drawn
    // again over itself.
    SetDepthFunc(3);
    if (r_aa.CheckChanged())
        EnableCap(GL_MULTISAMPLE, r_aa.GetBool());

    // The GL keeps an error flag until it is read, so this one check also catches an error raised
    // by an earlier call in Init. On failure the console command is not registered.
    if (CheckGLError())
        return false;

    RegisterCommand("r_wireframe", WireframeCommand, 1);
    gLog.Printf("--------------------------------------------------------------\n");
    return true;
}

// Init calls this before it clamps the limits, so the log tells what the driver offers, not what
// the renderer will use.
void Renderer::LogCaps()
{
    auto mark = [](bool on) { return on ? 'X' : ' '; };
    gLog.Printf("--------------------------------------------------------------\n");
    gLog.Printf("Max Texture Anisotropy: %.0f\n", static_cast<double>(mCaps.maxAnisotropy));
    gLog.Printf("Max Vertex Attribs: %d\n", mCaps.maxVertexAttribs);
    gLog.Printf("Max Vertex Textures: %d\n", mCaps.maxVertexTextures);
    gLog.Printf("Max Fragment Textures: %d\n", mCaps.maxFragmentTextures);
    gLog.Printf("Max Textures: %d\n", mCaps.maxTextures);
    gLog.Printf("Max Array Textures: %d\n", mCaps.maxArrayLayers);
    gLog.Printf("Max Texture Size: %d\n", mCaps.maxTextureSize);
    gLog.Printf("Max Texture 3d: %d\n", mCaps.max3DTextureSize);
    gLog.Printf("Max Cube Size: %d\n", mCaps.maxCubeSize);
    gLog.Printf("Max Renderbuffer Size: %d\n", mCaps.maxRenderbufferSize);
    gLog.Printf("Max Viewport: %d x %d\n", mCaps.maxViewport[0], mCaps.maxViewport[1]);
    gLog.Printf("Max Vertex Uniform components: %d (Vec4s: %d)\n", GetInt(GL_MAX_VERTEX_UNIFORM_COMPONENTS),
                GetInt(GL_MAX_VERTEX_UNIFORM_VECTORS));
    gLog.Printf("Max Fragment Uniform components: %d (Vec4s: %d)\n", GetInt(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS),
                GetInt(GL_MAX_FRAGMENT_UNIFORM_VECTORS));
    gLog.Printf("Max Varying components: %d (Vec4s: %d)\n", GetInt(GL_MAX_VARYING_COMPONENTS),
                GetInt(GL_MAX_VARYING_VECTORS));
    gLog.Printf("Max Msaa Samples: %d\n", GetInt(GL_MAX_SAMPLES));
    gLog.Printf("Max MRT color buffers: %d\n", GetInt(GL_MAX_DRAW_BUFFERS));
    gLog.Printf("[%c] Framebuffer fetch\n", mark(mCaps.framebufferFetch));
    gLog.Printf("[%c] TexStorage\n", mark(mCaps.textureStorage));
    gLog.Printf("[%c] Fragment 32bit float\n", mark(mCaps.fragmentFloat32));
    gLog.Printf("Compressed textures support:\n");
    gLog.Indent();
    gLog.Printf("[%c] dxt\n", mark(mCaps.dxt));
    gLog.Printf("[%c] pvrtc\n", mark(mCaps.pvrtc));
    gLog.Printf("[%c] etc1\n", mark(mCaps.etc1));
    gLog.Printf("[%c] astc\n", mark(mCaps.astc));
    gLog.Unindent();
}

void Renderer::DetectGpu(const char* vendor, const char* renderer)
{
    mCaps.vendor = GPU_VENDOR_UNKNOWN;
    mCaps.model = GPU_MODEL_UNKNOWN;
    // This test must come before the one for "ATI", because the vendor string "NVIDIA CORPORATION"
    // contains those three letters as well.
    if (std::strstr(vendor, "NVIDIA"))
    {
        mCaps.vendor = GPU_NVIDIA;
        if (std::strstr(renderer, "GeForce"))
            mCaps.model = GPU_GEFORCE;
        else if (std::strstr(renderer, "Tegra"))
            mCaps.model = GPU_TEGRA;
    }
    else if (std::strstr(vendor, "ATI"))
    {
        mCaps.vendor = GPU_ATI;
        if (std::strstr(renderer, "Radeon"))
            mCaps.model = GPU_RADEON;
        else if (std::strstr(renderer, "Vega 8"))
            mCaps.model = GPU_VEGA8;
    }
    else if (std::strstr(renderer, "Internet Explorer"))
    {
        mCaps.vendor = GPU_IE;
        mCaps.model = GPU_IE_MODEL;
    }
    else if (std::strstr(renderer, "Intel"))
    {
        mCaps.vendor = GPU_INTEL;
        mCaps.model = GPU_INTEL_HD;
    }
    else if (const char* adreno = std::strstr(renderer, "Adreno"))
    {
        mCaps.vendor = GPU_ADRENO;
        // The 6 skips the word "Adreno" itself. From "Adreno (TM) 330" that leaves " (TM) 330",
        // and the helper moves on to "330".
        const char* p = SkipAdrenoDecoration(adreno + 6);
        mCaps.model = std::strncmp(p, "330", 3) == 0 ? GPU_ADRENO_330 : GPU_ADRENO_OTHER;
    }
    else if (const char* mali = std::strstr(renderer, "Mali"))
    {
        mCaps.vendor = GPU_MALI;
        // Past the word and an optional dash, "Mali-T760" leaves "T760", which matches on "T7" and
        // counts as GPU_MALI_T7XX.
        const char* p = mali + 4;
        if (*p == '-')
            ++p;
        if (std::strncmp(p, "450", 3) == 0)
            mCaps.model = GPU_MALI_450;
        else if (std::strncmp(p, "T7", 2) == 0)
            mCaps.model = GPU_MALI_T7XX;
        else
            mCaps.model = GPU_MALI_OTHER;
    }
}

Zek::Vector2i Renderer::GetSize() const
{
    return Zek::Vector2i(mWidth, mHeight);
}

// Only records the size, which ReadScreenToImage uses; the viewport stays as it is and needs its
// own call.
void Renderer::SetSize(int32_t width, int32_t height)
{
    mWidth = width;
    mHeight = height;
}

void Renderer::Present()
{
    // With no current GLFW context there is nothing to swap, but the other settings are still
    // brought up to date.
    GLFWwindow* window = glfwGetCurrentContext();
    if (r_vsync.CheckChanged() && window)
        glfwSwapInterval(r_vsync.GetInt());
    if (window)
        glfwSwapBuffers(window);
    if (r_textureFilter.CheckChanged() || r_maxAnisotropic.CheckChanged())
        SetDefaultTextureFilter(true);
    // Only the GL switch follows the variable here; the sRGB flags in mCaps stay as Init set them.
    if (r_sRGB.CheckChanged())
        EnableCap(GL_FRAMEBUFFER_SRGB, r_sRGB.GetBool());
    if (r_aa.CheckChanged())
        EnableCap(GL_MULTISAMPLE, r_aa.GetBool());
}

// The GL applies the colour and depth write masks to clears as well, so both are opened before
// glClear. They are not put back: the switches update entry 0 and forget the state id, and the
// next ApplyRenderState restores what its state wants.
void Renderer::Clear(int flags, const Zek::Vector4& color, float depth)
{
    GLbitfield mask = 0;
    if (flags & CLEAR_COLOR)
    {
        if (color.x != mClearColor.x || color.y != mClearColor.y || color.z != mClearColor.z ||
            color.w != mClearColor.w)
        {
            mClearColor = color;
            glClearColor(color.x, color.y, color.z, color.w);
        }
        SetColorMaskReset(MASK_ALL);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_DEPTH)
    {
        if (depth != mClearDepth)
        {
            mClearDepth = depth;
            glClearDepthf(depth);
        }
        SetDepthWriteReset(true);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL)
        mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
}

// Covers the counters that grow with drawing. Buffer counts and memory totals describe what exists
// now, so they are left alone; Init clears those separately.
void Renderer::ResetStats()
{
    mDrawCalls = 0;
    std::memset(mElements, 0, sizeof(mElements));
    mUniformCalls = 0;
    mUniformCallsSkipped = 0;
}

RenderStats Renderer::GetStats() const
{
    RenderStats s;
    // The counters hold indices or vertices, so 36 for a triangle list make 12 triangles. Strips
    // are counted under their own types and appear in neither figure, though their calls are in
    // drawCalls.
    s.triangles = mElements[PRIM_TRIANGLES] / 3;
    s.lines = mElements[PRIM_LINES] / 2;
    s.drawCalls = mDrawCalls;
    s.textureCount = mTextures.Count();
    s.textureMemoryKB = mTextureBytes / 1024;
    s.vertexBufferCount = mBufferCount[HWB_VERTEX];
    s.indexBufferCount = mBufferCount[HWB_INDEX];
    s.vertexShadowBytes = mShadowBytes[HWB_VERTEX];
    s.indexShadowBytes = mShadowBytes[HWB_INDEX];
    s.vertexGpuBytes = mGpuBytes[HWB_VERTEX];
    s.indexGpuBytes = mGpuBytes[HWB_INDEX];
    s.uniformCalls = mUniformCalls;
    s.uniformCallsSkipped = mUniformCallsSkipped;
    return s;
}

bool Renderer::HasExtension(const char* name) const
{
    // glad leaves this pointer null when the context lacks the function, and the extension is then
    // reported as absent.
    if (!glGetStringi)
        return false;
    const GLint count = GetInt(GL_NUM_EXTENSIONS);
    // Walks the driver's whole list on each call, so results are better stored in mCaps than asked
    // for while drawing. Names must match in full; a shared beginning is not enough.
    for (GLint i = 0; i < count; ++i)
    {
        const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (ext && std::strcmp(ext, name) == 0)
            return true;
    }
    return false;
}

bool Renderer::HasVersionOrExtension(int major, int minor, const char* name) const
{
    // The minor number counts only when the major ones are equal. For 4.2, a 4.3 context passes
    // here, while 4.1 and 3.3 go on to the extension list.
    if (mGlMajor > major || (mGlMajor == major && mGlMinor >= minor))
        return true;
    return HasExtension(name);
}

// Returns true when there was an error. glGetError hands out and clears one flag, so a second one,
// if set, waits for the next call.
bool Renderer::CheckGLError()
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return false;
    int kind = 5;
    const char* text = "GL UNKNOWN ERROR";
    for (int i = 0; i < 5; ++i)
    {
        if (kGlErrors[i].code == error)
        {
            kind = i;
            text = kGlErrors[i].text;
        }
    }
    // Every error is shown for one frame and reaches the log; only the first of its kind in a run also
    // interrupts the user.
    AddDebugText("%s", text);
    if (!mReportedError[kind])
    {
        mReportedError[kind] = true;
        gLog.Report(Zek::CLog::Report_Warning, "%s", text);
    }
    else
    {
        gLog.Warning("%s", text);
    }
    return true;
}

void Renderer::ReportTextureLeaks()
{
    // Whatever is still in the list is named but not freed, so this makes sense only once all
    // owners should have released their textures.
    for (Texture* t : mTextures)
        gLog.Warning("Texture: %s was never destroyed", t->GetName().GetBuffer());
}

// Returns the rectangle that was in force, even when nothing changes, and PushViewport relies on
// that to save it.
ViewportRect Renderer::SetViewport(const ViewportRect& rect)
{
    const ViewportRect previous = mViewport;
    if (rect == mViewport)
        return previous;
    mViewport = rect;
    glViewport(rect.x, rect.y, rect.width, rect.height);
    return previous;
}

void Renderer::SetViewportRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    SetViewport(ViewportRect{x, y, width, height});
}

void Renderer::PushViewport(const ViewportRect& rect)
{
    // There is one slot, not a stack. A second push before the pop saves the first pushed
    // rectangle over the original, so pairs must not nest.
    mSavedViewport = SetViewport(rect);
}

void Renderer::PopViewport()
{
    // Without a push there is nothing sensible to restore: keep the current viewport.
    if (mSavedViewport.width < 0)
        return;
    SetViewport(mSavedViewport);
    // The negative width marks the slot as empty, so a second pop in a row changes nothing.
    mSavedViewport = ViewportRect{-1, -1, -1, -1};
}

Zek::Vector2 Renderer::GetViewportFraction() const
{
    // A viewport 960 wide in a framebuffer of 1920 gives 0.5.
    const Zek::Vector2i size = GetFrameBufferSize(true);
    return Zek::Vector2(static_cast<float>(mViewport.width) / static_cast<float>(size.x),
                        static_cast<float>(mViewport.height) / static_cast<float>(size.y));
}

Zek::Vector4 Renderer::ProjectToUnit(const Zek::Matrix4& m, const Zek::Vector3& p) const
{
    Zek::Vector4 v = m.Transform(Zek::Vector4(p, 1.0f));
    // Maps -1..1 after the divide to 0..1: x = 2 with w = 4 becomes 2 * 0.5 / 4 + 0.5 = 0.75. The
    // original w is returned, so a caller can recognise a point behind a perspective camera by its
    // negative sign. With w = 0 the values come back undivided.
    if (v.w != 0.0f)
    {
        v.x = v.x * 0.5f / v.w + 0.5f;
        v.y = v.y * 0.5f / v.w + 0.5f;
        v.z = v.z * 0.5f / v.w + 0.5f;
    }
    return v;
}

Zek::Vector4 Renderer::ProjectToScreen(const Zek::Matrix4& m, const Zek::Vector3& p) const
{
    Zek::Vector4 v = ProjectToUnit(m, p);
    // The result is measured from the viewport's own corner, whose position is not added: 0.75 in
    // a viewport 800 wide gives 600.
    v.x *= static_cast<float>(mViewport.width);
    v.y *= static_cast<float>(mViewport.height);
    return v;
}

// Runs the projection backwards: window position to -1..1, then through the inverse matrix and the
// divide by w. In a viewport at 0 and 800 wide, x = 600 gives 2 * 600 / 800 - 1 = 0.5. s.z is a
// depth in 0..1, and a null viewport means the current one.
Zek::Vector3 Renderer::Unproject(const Zek::Vector3& s, const Zek::Matrix4& m, const ViewportRect* viewport) const
{
    const ViewportRect vp = viewport ? *viewport : mViewport;
    const Zek::Vector4 ndc(2.0f * (s.x - static_cast<float>(vp.x)) / static_cast<float>(vp.width) - 1.0f,
                           2.0f * (s.y - static_cast<float>(vp.y)) / static_cast<float>(vp.height) - 1.0f,
                           2.0f * s.z - 1.0f, 1.0f);
    const Zek::Vector4 r = m.Inverse().Transform(ndc);
    // A w this close to zero has no usable point, and the origin is returned instead. A caller who
    // must tell that from a real origin can use UnprojectUnit, which reports it.
    if (std::fabs(r.w) > 1.1754944e-38f)
        return Zek::Vector3(r.x / r.w, r.y / r.w, r.z / r.w);
    return Zek::Vector3(0.0f, 0.0f, 0.0f);
}

// The inverse of ProjectToUnit for the same matrix, so 0.75 goes back to 0.5 before the transform.
// On false, out keeps its old value.
bool Renderer::UnprojectUnit(const Zek::Vector3& u, const Zek::Matrix4& m, Zek::Vector3& out) const
{
    const Zek::Vector4 ndc(2.0f * u.x - 1.0f, 2.0f * u.y - 1.0f, 2.0f * u.z - 1.0f, 1.0f);
    const Zek::Vector4 r = m.Inverse().Transform(ndc);
    if (r.w == 0.0f)
        return false;
    out = Zek::Vector3(r.x / r.w, r.y / r.w, r.z / r.w);
    return true;
}

void Renderer::ReadPixels(void* dest, int format, int32_t x, int32_t y, int32_t width, int32_t height)
{
    const Zek::Vector2i size = GetFrameBufferSize(false);
    // A width or height below 1 means the full framebuffer size, so dest must then be large enough
    // for all of it.
    if (width < 1)
        width = size.x;
    if (height < 1)
        height = size.y;
    GLenum glFormat;
    switch (format)
    {
    case PF_8888:
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, dest);
        return;
    case PF_888:
        glFormat = GL_RGB;
        break;
    case PF_BGR:
        glFormat = GL_BGR;
        break;
    case PF_BGRA:
        glFormat = GL_BGRA;
        break;
    default:
        return;
    }
    // The GL pads rows to 4 bytes by default: five 3-byte pixels take 15 bytes but would fill 16,
    // shifting each following row and running past a tightly sized buffer. The default is restored
    // because other reads count on it; 4-byte pixels never need padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, glFormat, GL_UNSIGNED_BYTE, dest);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

void Renderer::ReadScreenToImage(Zek::CImage& image)
{
    image.Alloc(PF_888, mWidth, mHeight);
    // Nothing is read if the allocation failed. The GL starts at the lower left, so the bottom row
    // of the screen comes first in the image.
    if (image.pixels)
        ReadPixels(image.pixels, PF_888, 0, 0, mWidth, mHeight);
}

bool Renderer::ReadTextureToImage(Texture* texture, Zek::CImage& image, int level, int format, int face)
{
    if (!texture)
        return false;
    if (format == PF_NONE)
        format = texture->format;
    BindTextureForEdit(texture);
    // The size of a cube map level has to be asked of one face, not of the cube. Face 0 will do,
    // as the faces of a complete cube are equally large.
    const GLenum target = texture->type == TEX_CUBE_MAP ? GlTextureTarget(texture->type, 0) : texture->target;
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
    image.Alloc(format, width, height);
    if (!image.pixels)
        return false;
    return ReadTextureLevel(texture, image.pixels, level, format, face);
}

// dest must hold the whole level in the requested format, since no size is passed in to check.
// PF_NONE stands for the texture's own format, and one that cannot be transferred returns false
// before anything is bound.
bool Renderer::ReadTextureLevel(Texture* texture, void* dest, int level, int format, int face)
{
    if (!texture)
        return false;
    if (format == PF_NONE)
        format = texture->format;
    uint32_t internalFormat, glFormat, glType;
    if (!PixelTransferFits(format) || !mCaps.GetGlFormat(format, false, internalFormat, glFormat, glType) ||
        glFormat == 0)
        return false;
    BindTextureForEdit(texture);
    // A negative face reads the texture's plain target. glGetTexImage takes a cube map only one
    // face at a time, so a cube needs its face given.
    const GLenum target = face >= 0 ? GlTextureTarget(texture->type, face) : texture->target;
    if (format == PF_8888)
    {
        glGetTexImage(target, level, glFormat, glType, dest);
    }
    else
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, level, glFormat, glType, dest);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    return true;
}

Texture* Renderer::CreateTextureFromData(const char* name, const TextureData& data, int filter, int wrap, int32_t flags,
                                         int32_t maxSize)
{
    // Adds to the caller's flags without clearing any of them.
    if (data.flag)
        flags |= 0x10;
    return CreateTextureEx(name, data.width, data.height, data.mipCount, data.type, data.format, filter, wrap,
                           data.pixels, flags, maxSize, data.depth);
}

void Renderer::BindMaterial(Material* material)
{
    if (!material)
        return;
    // Each of these calls skips what is already set, so binding the same material twice in a row
    // sends nothing new. A missing program or texture is skipped as well and leaves the previous
    // one bound.
    ApplyRenderState(material->renderStateId);
    BindProgram(material->program);
    for (int32_t i = 0; i < material->textureCount; ++i)
        BindTexture(i, material->textures[i]);
}
