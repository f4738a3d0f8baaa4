#pragma once
// The renderer: one global object, gRenderer, that owns the OpenGL 4.6 core context's state for the
// whole program. It creates and pools the GPU objects (buffers, geometry, textures, framebuffers,
// programs), and caches every GL state it sets (render states, bindings, clear values, viewport, uniform
// values), so it sends only what changes. No other code may change GL state behind it.
//
// Every GL entry point is called through glad's function pointers; Init loads them through a procedure
// lookup, GLFW's unless another is given (tests give a recording one). Main thread only.

#include "engine/render/FrameBuffer.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Program.h"
#include "engine/render/RenderState.h"
#include "engine/render/Texture.h"

#include "engine/core/Array.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"

#include <cstdint>

class Material;
struct TextureData;
namespace Zek
{
class CImage;
}

enum GpuVendor
{
    GPU_VENDOR_UNKNOWN = 0,
    GPU_NVIDIA = 1,
    GPU_ATI = 2,
    GPU_INTEL = 3,
    GPU_MALI = 4,
    GPU_ADRENO = 5,
    GPU_IE = 6
};
enum GpuModel
{
    GPU_MODEL_UNKNOWN = 0,
    GPU_TEGRA = 1,
    GPU_GEFORCE = 2,
    GPU_RADEON = 3,
    GPU_VEGA8 = 4,
    GPU_INTEL_HD = 5,
    GPU_MALI_OTHER = 6,
    GPU_MALI_450 = 7,
    GPU_MALI_T7XX = 8,
    GPU_ADRENO_OTHER = 9,
    GPU_ADRENO_330 = 10,
    GPU_IE_MODEL = 11,
};

enum ClearFlags
{
    CLEAR_COLOR = 1,
    CLEAR_DEPTH = 2,
    CLEAR_STENCIL = 4
};

struct RendererCaps
{
    int32_t quality;  // 0 low, 1 medium, 2 high
    int32_t vendor;   // GpuVendor
    int32_t model;    // GpuModel
    int32_t maxVertexAttribs;
    int32_t maxVertexTextures;
    int32_t maxFragmentTextures;
    int32_t maxArrayLayers;
    int32_t maxTextures;
    int32_t maxTextureSize;
    int32_t max3DTextureSize;
    int32_t maxCubeSize;
    int32_t maxRenderbufferSize;
    int32_t maxUniformSlots;
    int32_t maxViewport[2];
    bool dxt, pvrtc, etc1, astc;
    bool debugMarker;
    bool framebufferFetch;
    bool framebufferFetchDepthStencil;
    float maxAnisotropy;
    bool textureStorage;
    bool srgbOutput;
    bool srgbTextures;
    bool framebufferSrgb;
    bool pvrtcSrgb;
    bool clipControl;
    bool fragmentFloat32;
    bool seamlessCubePerTexture;
    bool fastGamma;

    // GL internal format, format and type of a pixel format (with its sRGB variant when srgb); false for
    // formats the hardware lacks ("This hardware do not support texture format %s") or that have no mapping.
    bool GetGlFormat(int format, bool srgb, uint32_t& internalFormat, uint32_t& glFormat, uint32_t& glType) const;
    // Fills gFormatSupport from the compressed-format flags.
    void DetectFormatSupport() const;
};

struct RenderStats
{
    int32_t triangles;
    int32_t lines;
    int32_t drawCalls;
    int32_t textureCount;
    int32_t textureMemoryKB;
    int32_t vertexBufferCount;
    int32_t indexBufferCount;
    int32_t vertexShadowBytes;
    int32_t indexShadowBytes;
    int32_t vertexGpuBytes;
    int32_t indexGpuBytes;
    int32_t uniformCalls;
    int32_t uniformCallsSkipped;
};

struct ViewportRect
{
    int32_t x, y, width, height;
    bool operator==(const ViewportRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// A GL procedure lookup (glad's GLADloadfunc).
using GlProcLoader = void* (*)(const char* name);

class Renderer
{
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // ---- Start-up, frame, statistics (the window's GL context must be current) ----
    // Loads the entry points (GLFW's lookup when loader is null), reads the capabilities, sets the
    // default state. False when the GL lacks its identification strings or an error is pending.
    bool Init(bool srgb, GlProcLoader loader = nullptr);
    void LogCaps();
    void SetSize(int32_t width, int32_t height);
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    Zek::Vector2i GetSize() const;
    const RendererCaps* GetCaps() const { return &mCaps; }
    // Applies changed console variables around the buffer swap of the current context's window.
    void Present();
    void Clear(int flags, const Zek::Vector4& color, float depth);
    void ResetStats();
    RenderStats GetStats() const;
    bool HasExtension(const char* name) const;
    bool HasVersionOrExtension(int major, int minor, const char* name) const;
    // True when a GL error was pending. Every error is logged and shown as a one-frame debug text; only
    // the first of each kind in a run also shows the message box.
    bool CheckGLError();
    void ReportTextureLeaks();

    // ---- Viewports and projection ----
    ViewportRect SetViewport(const ViewportRect& rect);  // returns the previous one
    void SetViewportRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void PushViewport(const ViewportRect& rect);  // one save slot
    void PopViewport();
    ViewportRect GetViewport() const { return mViewport; }
    Zek::Vector2 GetViewportFraction() const;
    Zek::Vector4 ProjectToUnit(const Zek::Matrix4& m, const Zek::Vector3& p) const;
    Zek::Vector4 ProjectToScreen(const Zek::Matrix4& m, const Zek::Vector3& p) const;
    Zek::Vector3 Unproject(const Zek::Vector3& screen, const Zek::Matrix4& m, const ViewportRect* viewport) const;
    bool UnprojectUnit(const Zek::Vector3& unit, const Zek::Matrix4& m, Zek::Vector3& out) const;

    // ---- Read-back ----
    void ReadPixels(void* dest, int format, int32_t x, int32_t y, int32_t width, int32_t height);
    bool ReadTextureLevel(Texture* texture, void* dest, int level, int format, int face);
    // The whole output as "888" rows (bottom row first) from the bound read framebuffer.
    void ReadScreenToImage(Zek::CImage& image);
    // One level at its own size; format PF_NONE: the texture's own. False when it cannot be read.
    bool ReadTextureToImage(Texture* texture, Zek::CImage& image, int level, int format, int face);

    // ---- Vertex layouts and buffers ----
    // Pairs of (slot, VertexFormat code) ended by code 0; equal layouts share one id.
    int RegisterVertexLayout(const int* pairs);
    void RegisterStdVertexLayouts();
    const VertexLayout& GetVertexLayout(int id) const { return mLayouts[id]; }
    int GetVertexLayoutCount() const { return mLayouts.Count(); }
    HwBuffer* CreateVertexBuffer(int32_t stride, int32_t count, int32_t flags, const void* data);
    HwBuffer* CreateIndexBuffer(bool is32, int32_t count, int32_t flags, const void* data);
    HwBuffer* CloneVertexBuffer(HwBuffer* buffer);
    HwBuffer* CloneIndexBuffer(HwBuffer* buffer);
    void DestroyVertexBuffer(HwBuffer*& buffer);
    void DestroyIndexBuffer(HwBuffer*& buffer);
    bool CheckVertexIndexRange(int32_t highestIndex);

    // ---- Textures ----
    Texture* CreateTexture(const TextureCreateInfo& info);
    // An upload in slices (a course's pictures while the loading screen draws): Begin gives the texture the
    // storage its description asks for, as CreateTexture would make it (the Texture object and its references
    // stay; the description's data must stay until the upload ends); Continue hands the GPU the pixels, row by
    // row of each level, until `bytes` are spent (at least one row a call), and is true once all are in (the
    // mip chain then generated when asked). False from Begin when the texture cannot be made (logged).
    bool BeginTextureUpload(Texture* texture, const TextureCreateInfo& info, TextureUpload& upload);
    bool ContinueTextureUpload(Texture* texture, TextureUpload& upload, int64_t& bytes);
    Texture* CreateTextureEx(const char* name, int32_t width, int32_t height, int32_t mipCount, int type, int format,
                             int filter, int wrap, const void* data, int32_t flags, int32_t maxSize, int32_t depth);
    // The description's size, levels, type, format, pixels and depth; flag 0x10 for KTX data.
    Texture* CreateTextureFromData(const char* name, const TextureData& data, int filter, int wrap, int32_t flags,
                                   int32_t maxSize);
    Texture* CreateTexture2D(const char* name, int32_t width, int32_t height, int format, int filter, int wrap,
                             const void* data);
    Texture* CreateCubeTexture(const char* name, int32_t size, int format, int filter, int wrap);
    bool UpdateTexture(Texture* texture, const void* data, int32_t x, int32_t y, int32_t width, int32_t height,
                       int level, int format, int layer);
    void UploadTextureMips(Texture* texture, const void* data);
    void ApplyTextureFilter(Texture* texture);
    void SetDefaultTextureFilter(bool log);
    int GetDefaultTextureFilter() const { return mDefaultFilter; }
    void SetShadowCompare(Texture* texture, bool on);
    void SetTextureLodRange(Texture* texture, float minLod, float maxLod);
    void GenerateMipmaps(Texture* texture);
    void SetTextureSwizzle(Texture* texture, int r, int g, int b, int a);
    // Refused with a Warning (the texture stays alive) while the texture is still referenced.
    void DestroyTexture(Texture*& texture);
    const Zek::TPodArray<Texture*>& GetTextures() const { return mTextures; }

    // ---- Framebuffers ----
    FrameBuffer* CreateFrameBuffer();
    // Clears the binding caches and the save slot that hold it.
    void DestroyFrameBuffer(FrameBuffer*& fb);
    FrameBuffer* BindFrameBuffer(FrameBuffer* fb, bool setViewport);  // returns the previous draw binding
    void PushFrameBuffer(FrameBuffer* fb, bool setViewport);
    void PopFrameBuffer();
    bool CheckFrameBuffer();
    void GetFrameBufferInfo(const FrameBuffer* fb, uint32_t& name, int32_t& width, int32_t& height) const;
    Zek::Vector2i GetFrameBufferSize(bool draw) const;
    FrameBuffer* GetDrawFrameBuffer() const { return mDrawFb; }
    FrameBuffer* GetReadFrameBuffer() const { return mReadFb; }
    int CreateRenderBuffer(int32_t width, int32_t height, int format, int32_t samples);  // -1 on failure
    void DestroyRenderBuffer(int& handle);
    bool AttachTextureToRenderTarget(int slot, Texture* texture, int mip, bool setViewport, int layer);
    void AttachRenderBufferToRenderTarget(int slot, int handle);
    // At most 4 slots; more are refused with a Warning.
    void DiscardAttachments(int count, const int* slots);
    void DiscardAttachment(int slot);
    void BlitFrameBufferRect(FrameBuffer* src, FrameBuffer* dst, int32_t x0, int32_t y0, int32_t w0, int32_t h0,
                             int32_t x1, int32_t y1, int32_t w1, int32_t h1, int flags, bool linear);
    void BlitFrameBuffer(FrameBuffer* src, FrameBuffer* dst, int flags);

    // ---- Programs and uniforms ----
    Program* CreateProgram(const char* name, const char* vs, const char* fs, const char* common, const char* defines,
                           uint8_t sortBin);
    void DestroyProgram(Program*& program);
    bool RegisterUniform(Program* program, int slot, const char* uniformName, bool warnIfMissing);
    int32_t GetUniformLocation(const char* uniformName) const;
    bool HasUniform(int slot) const;
    Program* GetCurrentProgram() const { return mProgram; }

    void SetUniformFloat(int slot, float v);
    void SetUniformVec2f(int slot, float x, float y);
    void SetUniformVec2(int slot, const Zek::Vector2& v);
    void SetUniformVec3(int slot, const Zek::Vector3& v);
    void SetUniformVec3Ptr(int slot, const float* v);
    void SetUniformVec4(int slot, const Zek::Vector4& v);
    void SetUniformVec2Array(int slot, const float* v, int count);
    void SetUniformVec3Array(int slot, const float* v, int count);
    void SetUniformVec4Array(int slot, const float* v, int count);
    void SetUniformMatrix3(int slot, const float* m);
    void SetUniformMatrix4(int slot, const Zek::Matrix4& m);
    void SetUniformMatrix4Array(int slot, const float* m, int count);

    void SetUniformIntByName(const char* n, int v);
    void SetUniformFloatByName(const char* n, float v);
    void SetUniformVec2fByName(const char* n, float x, float y);
    void SetUniformVec2ByName(const char* n, const Zek::Vector2& v);
    void SetUniformVec3ByName(const char* n, const Zek::Vector3& v);
    void SetUniformVec4ByName(const char* n, const Zek::Vector4& v);
    void SetUniformMatrix4ByName(const char* n, const Zek::Matrix4& m);
    void SetUniformFloatArrayByName(const char* n, const float* v, int count);
    void SetUniformVec3ArrayByName(const char* n, const float* v, int count);

    // Cached and counted in the statistics: identical bytes send nothing.
    void SetUniformFloatCached(int slot, float v);
    void SetUniformVec2Cached(int slot, float x, float y);
    void SetUniformVec4fCached(int slot, float x, float y, float z, float w);
    void SetUniformVec2PtrCached(int slot, const Zek::Vector2& v);
    void SetUniformVec3Cached(int slot, const Zek::Vector3& v);
    void SetUniformVec4Cached(int slot, const Zek::Vector4& v);
    // Cached, not counted. The float form compares as floats (NaN always differs, 0 equals -0).
    void SetUniformFloatPtrCached(int slot, const float* v);
    void SetUniformVec2PtrCachedRaw(int slot, const float* v);
    void SetUniformVec3PtrCachedRaw(int slot, const float* v);
    void SetUniformVec4PtrCachedRaw(int slot, const float* v);

    uint32_t CreateUniformBuffer(int32_t size, uint32_t binding);
    void UpdateUniformBuffer(uint32_t name, int32_t offset, int32_t size, const void* data);
    void DeleteGlBuffer(uint32_t name);
    void BindUniformBlock(Program* program, const char* block, uint32_t binding, int32_t expectedSize);

    // ---- Render states, bindings and draws ----
    int GetRenderStateId(const RenderState& state);
    const RenderState& GetRenderState(int id) const { return mRenderStates[id]; }
    int GetCurrentRenderStateId() const { return mCurrentStateId; }
    void ForceRenderState(int id);
    void ApplyRenderState(int id);
    void SetBlend(bool on, int src, int dst, int equation);
    bool SetBlendState(bool on, int src, int dst, int equation);
    void SetDepthFunc(int func);
    void SetCullFace(bool back);
    void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height);
    void EnableScissor(bool on);
    void EnableDepthClamp(bool on);
    void SetWireframe(bool on);
    bool IsWireframe() const { return mWireframe; }
    void SetLineWidth(float width);
    // The single switches forget the current render-state id when they change GL state, so that a later
    // ApplyRenderState of that id is applied again.
    void SetDepthWrite(bool on);
    bool SetColorMask(uint8_t mask);
    void SetDoubleSided(bool on);
    bool SetColorMaskReset(uint8_t mask);
    void SetDepthWriteReset(bool on);
    void LockDepthWrite(bool on);
    void UnlockDepthWrite();
    bool LockColorMask(uint8_t mask);
    void UnlockColorMask();

    void BindGeom(GlGeom* geom);
    GlGeom* GetBoundGeom() const { return mBoundGeom; }
    void BindProgram(Program* program);
    void BindTexture(int unit, Texture* texture);
    void BindTextureForEdit(Texture* texture);
    // The material's render state, program and textures (unit = slot); nothing for null.
    void BindMaterial(Material* material);
    Texture* GetBoundTexture(int unit) const
    {
        return unit >= 0 && unit < kTextureUnits ? mBoundTextures[unit] : nullptr;
    }

    void DrawIndexed(int type, int32_t first, int32_t count, int32_t instances);
    void DrawArrays(int type, int32_t first, int32_t count);
    void DrawGeom(GlGeom* geom, int32_t first, int32_t count, int type);

    static constexpr int kTextureUnits = 12;

    // Statistics fed by the buffer, texture and draw operations.
    int32_t mBufferCount[HWB_KIND_COUNT] = {};
    int32_t mShadowBytes[HWB_KIND_COUNT] = {};
    int32_t mGpuBytes[HWB_KIND_COUNT] = {};
    int32_t mTextureBytes = 0;
    int32_t mDrawCalls = 0;
    int32_t mElements[4] = {};
    int32_t mUniformCalls = 0;
    int32_t mUniformCallsSkipped = 0;

private:
    void DetectGpu(const char* vendor, const char* renderer);
    bool PlanTexture(const TextureCreateInfo& info, TexturePlan& plan);
    void DescribeTexture(Texture* t, const TextureCreateInfo& info, const TexturePlan& plan);
    void SetUnpackAlignmentFor(int format, int32_t width);
    bool UniformCacheUpdate(int slot, const void* value, int size);
    bool UniformCacheUpdateRaw(int slot, const void* value, int size);
    void ForgetRenderState() { mCurrentStateId = 0; }

    Zek::TPodArray<Texture*> mTextures;
    RendererCaps mCaps{};
    Zek::TArray<RenderState> mRenderStates;
    int mCurrentStateId = 0;
    Zek::TArray<VertexLayout> mLayouts;
    FrameBuffer* mDrawFb = nullptr;
    FrameBuffer* mReadFb = nullptr;
    Program* mProgram = nullptr;
    Texture* mBoundTextures[kTextureUnits] = {};
    int mActiveUnit = 0;
    Zek::Vector4 mClearColor{-1.0f, -1.0f, -1.0f, -1.0f};
    float mClearDepth = -239.87366f;
    int mDefaultFilter = FILTER_TRILINEAR;
    uint32_t mWindowFramebuffer = 0;
    bool mWireframe = false;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    ViewportRect mViewport{0, 0, 0, 0};

    // Bound geometry, save slots, locks and context version.
    GlGeom* mBoundGeom = nullptr;
    ViewportRect mSavedViewport{-1, -1, -1, -1};
    FrameBuffer* mSavedFb = nullptr;
    bool mDepthWriteLocked = false;
    bool mColorMaskLocked = false;
    int mGlMajor = 0;
    int mGlMinor = 0;
    bool mReportedError[6] = {};
    Zek::TArray<RenderBuffer> mRenderBuffers;
    int mFreeRenderBuffer = -1;
};

extern Renderer* gRenderer;
extern float gGammaPower;
extern float gInvGammaPower;

extern CConsoleVar r_debug;
extern CConsoleVar r_UseDiscardFramebuffer;
extern CConsoleVar r_vsync;
extern CConsoleVar r_maxAnisotropic;
extern CConsoleVar r_textureFilter;
extern CConsoleVar r_aa;
extern CConsoleVar r_sRGB;
