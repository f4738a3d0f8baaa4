/*
 * Turns texture descriptions into GL textures and keeps their sampling state up to date. A
 * description first goes through PlanTexture, which settles size, levels and GL formats.
 * CreateTexture then sends the pixels at once, while BeginTextureUpload allocates storage under an
 * existing object and ContinueTextureUpload feeds it in slices until it reports completion. Format
 * choices rest on gFormatSupport, which RendererCaps::DetectFormatSupport fills, so detection has
 * to run before textures are made. Edits go through BindTextureForEdit, and the calls after it act
 * on that binding. The unpack alignment is kept at 4 between uploads: a method that lowers it puts
 * it back before returning.
 */
#include "engine/render/Texture.h"

#include "engine/render/Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/core/StrUtils.h"

#include <glad/gl.h>

#include <new>

// The PVRTC and ETC1 enums are not part of the core loader.
#ifndef GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif
#ifndef GL_ETC1_RGB8_OES
#define GL_ETC1_RGB8_OES 0x8D64
#endif
#ifndef GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT
#define GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT 0x8A54
#define GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT 0x8A55
#define GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT 0x8A56
#define GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT 0x8A57
#endif
#ifndef GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT 0x8C4D
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT 0x8C4E
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT 0x8C4F
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

// Indexed by PixelFormat. DetectFormatSupport writes it and GetGlFormat reads it to refuse formats
// the device cannot sample.
FormatSupport gFormatSupport[PF_COUNT];

namespace
{

// Storage for the Texture objects. CreateTexture constructs them in place here, so DestroyTexture
// has to run the destructor by hand before it returns the slot.
Zek::TPool<Texture> sTexturePool(256, 1.5f);

// The three GL values that describe one pixel format. Compressed formats leave format and type at
// 0, because the compressed upload calls take just the internal format and a byte size.
struct GlFormat
{
    uint32_t internalFormat;
    uint32_t format;
    uint32_t type;
};

// Indexed by PixelFormat; an internal format of 0 means no mapping ("BGR", "R32I").
const GlFormat kGlFormats[PF_COUNT] = {
    {0, 0, 0},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {0, 0, 0},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_R8I, GL_RED_INTEGER, GL_BYTE},
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE},
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
    {GL_R16I, GL_RED_INTEGER, GL_SHORT},
    {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT},
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT},
    {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT},
    {0, 0, 0},
    {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT},
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0},
    {GL_ETC1_RGB8_OES, 0, 0},
    {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGB32F, GL_RGB, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
};

// Gives the sRGB internal format that matches a pixel format, or 0 when there is none; GetGlFormat
// then keeps the linear one. The PVRTC cases need pvrtcSrgb because their sRGB enums come from a
// separate extension. The DXT cases need no such flag: the caller has already tested that the
// format itself is supported.
uint32_t SrgbVariant(int format, bool pvrtcSrgb)
{
    switch (format)
    {
    case PF_888:
        return GL_SRGB;
    case PF_8888:
        return GL_SRGB_ALPHA;
    case PF_DXT1:
        return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT;
    case PF_DXT3:
        return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT;
    case PF_DXT5:
        return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
    case PF_PVRTC_RGB2:
        return pvrtcSrgb ? GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT : 0;
    case PF_PVRTC_RGB4:
        return pvrtcSrgb ? GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT : 0;
    case PF_PVRTC_RGBA2:
        return pvrtcSrgb ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT : 0;
    case PF_PVRTC_RGBA4:
        return pvrtcSrgb ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT : 0;
    default:
        return 0;
    }
}

int32_t MaxI(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

}  // namespace

bool PixelTransferFits(int format)
{
    // "D24" data is 3 bytes a pixel, but the GL moves it as 32-bit integers: a transfer would read or
    // write a quarter more than the caller's buffer holds.
    return format != PF_D24;
}

// For cube maps a face from 0 to 5 gives that face's image target, as the GL numbers the six
// consecutively from +X; face 2 is +Y. A negative face gives the target used for binding and
// parameters. An unknown type gives 0, which PlanTexture treats as failure.
uint32_t GlTextureTarget(int type, int face)
{
    switch (type)
    {
    case TEX_2D:
        return GL_TEXTURE_2D;
    case TEX_3D:
        return GL_TEXTURE_3D;
    case TEX_CUBE_MAP:
        return face >= 0 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<uint32_t>(face) : GL_TEXTURE_CUBE_MAP;
    case TEX_2D_ARRAY:
        return GL_TEXTURE_2D_ARRAY;
    default:
        return 0;
    }
}

// Splits one filter kind into the GL's two settings. Mipmaps play a part in minification alone, so
// the mip kinds differ in minFilter while magFilter keeps the linear value set at the top. An
// unknown kind is logged and falls back to nearest, so both outputs are always set.
void FilterToGl(int kind, uint32_t& minFilter, uint32_t& magFilter)
{
    magFilter = GL_LINEAR;
    switch (kind)
    {
    case FILTER_NEAREST:
        minFilter = GL_NEAREST;
        magFilter = GL_NEAREST;
        break;
    case FILTER_LINEAR:
        minFilter = GL_LINEAR;
        break;
    case FILTER_BILINEAR:
        minFilter = GL_LINEAR_MIPMAP_NEAREST;
        break;
    case FILTER_TRILINEAR:
        minFilter = GL_LINEAR_MIPMAP_LINEAR;
        break;
    case FILTER_NEAREST_MIP_NEAREST:
        minFilter = GL_NEAREST_MIPMAP_NEAREST;
        break;
    case FILTER_NEAREST_MIP_LINEAR:
        minFilter = GL_NEAREST_MIPMAP_LINEAR;
        break;
    default:
        gLog.Report(Zek::CLog::Report_Warning, "Invalid filter");
        minFilter = GL_NEAREST;
        magFilter = GL_NEAREST;
        break;
    }
}

// Fills gFormatSupport from the capability flags. The tests are ranges over the PixelFormat enum,
// so they depend on its order: a format inserted in the middle silently joins the range around it.
// The kGlFormats table follows the same order and must change with it.
void RendererCaps::DetectFormatSupport() const
{
    for (int f = 0; f < PF_COUNT; ++f)
    {
        FormatSupport s{false, false, false, false};
        // BGR lies inside this range but has no GL mapping, so it is taken out by name and falls
        // through to unsupported.
        if ((f >= PF_888 && f <= PF_RG8 && f != PF_BGR) || f == PF_RGB10_A2 || (f >= PF_R16F && f <= PF_RGBA32F))
            s = {true, true, true, false};
        else if ((f >= PF_R8I && f <= PF_RGB32UI) || f == PF_RGB10_A2UI)
            s = {true, true, false, false};
        else if (f >= PF_D16 && f <= PF_D32F)
            s = {true, true, true, true};
        else if (f == PF_RGB9E5)
            s = {true, false, true, false};
        else if ((f >= PF_DXT1 && f <= PF_DXT5 && dxt) || (f >= PF_PVRTC_RGB2 && f <= PF_PVRTC_RGBA4 && pvrtc) ||
                 (f == PF_ETC1 && etc1))
            s = {true, false, true, false};
        gFormatSupport[f] = s;
    }
}

// Looks up the GL triple for a format. The outputs are written only once the format has passed
// both tests, so after a false return they must not be read. With srgb set, just the internal
// format changes; the layout of the caller's pixels stays the same.
bool RendererCaps::GetGlFormat(int format, bool srgb, uint32_t& internalFormat, uint32_t& glFormat,
                               uint32_t& glType) const
{
    if (format < 0 || format >= PF_COUNT || !gFormatSupport[format].texture)
    {
        gLog.Warning("This hardware do not support texture format %s", PixelFormat_GetInfo(format).name);
        return false;
    }
    const GlFormat& m = kGlFormats[format];
    // The support flag alone is not enough: the integer range in DetectFormatSupport also covers
    // an entry whose mapping is all zeros.
    if (m.internalFormat == 0)
        return false;
    internalFormat = m.internalFormat;
    glFormat = m.format;
    glType = m.type;
    if (srgb)
    {
        // A format without an sRGB variant is no failure: the texture is made with the linear
        // format and a warning is logged.
        const uint32_t variant = SrgbVariant(format, pvrtcSrgb);
        if (variant)
            internalFormat = variant;
        else
            gLog.Report(Zek::CLog::Report_Warning, "Non compatible sRGB format");
    }
    return true;
}

// The GL's default alignment of 4 makes it expect each row to start on a multiple of 4 bytes. A
// 24-bit image 5 pixels wide has rows of 15 bytes, so the GL would step 16 and shear the picture;
// alignment 1 reads it tightly packed. Nothing is set when the rows already fit, so this relies on
// the value being 4 on entry, and callers restore 4 after the upload.
void Renderer::SetUnpackAlignmentFor(int format, int32_t width)
{
    const PixelFormatInfo& info = PixelFormat_GetInfo(format);
    if (info.compressed)
        return;
    const int32_t rowBytes = width * (info.bitsPerPixel / 8);
    if (rowBytes % 4 != 0)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// What CreateTexture and an upload in slices make of a description: the checks every texture passes, the
// levels kept under the size limit and the GL formats. False (logged) when the texture cannot be made.
bool Renderer::PlanTexture(const TextureCreateInfo& info, TexturePlan& plan)
{
    const char* name = info.name ? info.name : "";
    int32_t limit = mCaps.maxTextureSize;
    if (info.type == TEX_CUBE_MAP)
        limit = mCaps.maxCubeSize;
    else if (info.type == TEX_3D)
        limit = mCaps.max3DTextureSize;
    // Too many layers cannot be cured by dropping mip levels, so this is a refusal and not a
    // smaller limit.
    if (info.type == TEX_2D_ARRAY && info.depth > mCaps.maxArrayLayers)
    {
        gLog.Warning("Texture have %d layers. Max is %d\n", info.depth, mCaps.maxArrayLayers);
        return false;
    }
    // The caller's maxSize can lower the device limit but never raise it; values below 1 mean no
    // wish of its own.
    if (info.maxSize >= 1 && info.maxSize < limit)
        limit = info.maxSize;

    // Either format may be left 0 and then takes the other's value. If both are 0 the lookup in
    // GetGlFormat fails, as entry 0 of the table has no mapping.
    plan.dataFormat = info.dataFormat ? info.dataFormat : info.textureFormat;
    plan.textureFormat = info.textureFormat ? info.textureFormat : info.dataFormat;
    plan.compressed = PixelFormat_IsCompressed(plan.textureFormat);
    const bool srgb = (info.flags & TEXF_SRGB) && mCaps.srgbTextures;

    // Oversized textures are shrunk by leaving out their largest levels, not by resampling. A
    // 4,096-square image with 13 levels under a limit of 2,048 gives a skip of 1: 12 levels are
    // kept, starting at 2,048. The shift can reach 0 on the short side of a narrow image, hence
    // the minimum of 1.
    plan.skip = MipCountForSize(info.width, info.height, limit);
    plan.mips = info.mipCount - plan.skip;
    plan.width = MaxI(1, info.width >> plan.skip);
    plan.height = MaxI(1, info.height >> plan.skip);

    // The plain compressed path defines its images from the data, so it needs some. Arrays are
    // exempt because glTexStorage3D reserves their storage without pixels.
    if (plan.compressed && !info.data && info.type != TEX_2D_ARRAY)
        return false;
    // The GL takes compressed blocks as they are, so the data must already be in the texture's own
    // format.
    if (plan.compressed && plan.dataFormat != plan.textureFormat)
    {
        gLog.Warning("Conversion of compressed formats is not supported (%s)", name);
        return false;
    }
    // Nothing is left after the skip. This is what happens to an oversized texture that brings a
    // single level: there is no smaller one to fall back on.
    if (plan.mips < 1)
    {
        gLog.Warning("Texture '%s' (%dx%d) exceeds max (%dx%d)", name, info.width, info.height, limit, limit);
        return false;
    }
    // This looks at the levels kept, not those supplied: two levels with one skipped leave one,
    // and generating the rest is then allowed.
    if (plan.mips >= 2 && (info.flags & TEXF_GEN_MIPS))
    {
        gLog.Warning("Tried to generate mipmaps for texture that already have mipmaps");
        return false;
    }
    if (plan.compressed && (info.width < 8 || info.height < 8 || plan.width < 8 || plan.height < 8))
        gLog.Warning("Texture %s is %d x %d. Should be at least 8x8", name, plan.width, plan.height);
    // The range test relies on the four PVRTC formats being neighbours in the enum. For them the
    // 8x8 minimum is a refusal, while other compressed formats just get the warning above.
    if (plan.textureFormat >= PF_PVRTC_RGB2 && plan.textureFormat <= PF_PVRTC_RGBA4)
    {
        if (info.width != info.height)
        {
            gLog.Warning("Texture %s is %d x %d. iOS(PowerVR?) do not support non-square pvrtc", name, plan.width,
                         plan.height);
            return false;
        }
        if (info.width < 8 || info.height < 8 || plan.width < 8 || plan.height < 8)
        {
            gLog.Warning("Texture %s is %d x %d. Must be at least 8x8", name, plan.width, plan.height);
            return false;
        }
    }

    uint32_t unusedFormat, unusedType, dataInternal;
    // Two lookups, because the data and the texture may differ in format: the data format supplies
    // how the pixels are read, the texture format how the GL stores them. The values not needed
    // from each go into throwaway variables. Both formats have to be supported, or the plan fails.
    if (!mCaps.GetGlFormat(plan.dataFormat, srgb, dataInternal, plan.uploadFormat, plan.uploadType))
        return false;
    if (!mCaps.GetGlFormat(plan.textureFormat, srgb, plan.internalFormat, unusedFormat, unusedType))
        return false;
    plan.target = GlTextureTarget(info.type);
    if (plan.target == 0)
        return false;
    if (info.data && !PixelTransferFits(plan.dataFormat))
    {
        gLog.Warning("Texture %s: %s pixel data cannot be uploaded", name, PixelFormat_GetInfo(plan.dataFormat).name);
        return false;
    }
    // The data starts with the full-size level, so the pointer moves past the skipped ones. Their
    // size is measured in the data format, as that is what lies in memory. The plan borrows this
    // memory and does not copy it.
    plan.data = static_cast<const uint8_t*>(info.data);
    if (plan.data && plan.skip > 0)
        plan.data += PixelFormat_GetMipChainSize(info.width, info.height, plan.dataFormat, 0, plan.skip);
    return true;
}

// The texture's fields as the plan makes them.
void Renderer::DescribeTexture(Texture* t, const TextureCreateInfo& info, const TexturePlan& plan)
{
    t->SetName(info.name ? info.name : "");
    t->target = plan.target;
    t->width = plan.width;
    t->height = plan.height;
    t->depth = static_cast<uint16_t>(info.depth);
    t->mips = static_cast<uint8_t>(plan.mips);
    t->type = info.type;
    t->format = static_cast<uint8_t>(plan.textureFormat);
    t->filter = info.filter;
    t->wrap = info.wrap;
    t->flags = static_cast<uint32_t>(info.flags);
    mTextureBytes += PixelFormat_GetTextureSize(plan.width, plan.height, info.depth, plan.textureFormat, 0, plan.mips,
                                                info.type);
}

// Makes a texture and uploads its pixels in one go. Planning comes before the allocation, so a
// refused description returns null with nothing to undo. Without data the storage is still made,
// with undefined contents.
Texture* Renderer::CreateTexture(const TextureCreateInfo& info)
{
    TexturePlan plan;
    if (!PlanTexture(info, plan))
        return nullptr;
    const uint32_t target = plan.target;
    const int32_t w = plan.width;
    const int32_t h = plan.height;
    const int32_t mips = plan.mips;

    Texture* t = new (sTexturePool.Alloc()) Texture();
    glGenTextures(1, &t->name);
    DescribeTexture(t, info, plan);

    // Besides the sampling state this leaves the new texture bound, which the storage and upload
    // calls below depend on.
    ApplyTextureFilter(t);
    SetUnpackAlignmentFor(plan.dataFormat, info.width);

    const uint8_t* data = plan.data;
    if (info.type == TEX_3D || info.type == TEX_2D_ARRAY)
    {
        // Storage for the levels is reserved in one call; the data then fills level 0, with its
        // slices or layers one after another.
        glTexStorage3D(target, mips, plan.internalFormat, w, h, info.depth);
        if (data)
            glTexSubImage3D(target, 0, 0, 0, 0, w, h, info.depth, plan.uploadFormat, plan.uploadType, data);
    }
    else
    {
        const int faces = info.type == TEX_CUBE_MAP ? 6 : 1;
        for (int face = 0; face < faces; ++face)
        {
            // The data is read face by face, and within a face from the largest level to the
            // smallest, packed without gaps.
            const uint32_t faceTarget = info.type == TEX_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
            for (int level = 0; level < mips; ++level)
            {
                const int32_t lw = MaxI(1, w >> level);
                const int32_t lh = MaxI(1, h >> level);
                const int32_t levelSize = PixelFormat_GetLevelSize(lw, lh, 1, plan.dataFormat);
                if (plan.compressed)
                    glCompressedTexImage2D(faceTarget, level, plan.internalFormat, lw, lh, 0, levelSize, data);
                else
                    glTexImage2D(faceTarget, level, static_cast<GLint>(plan.internalFormat), lw, lh, 0,
                                 plan.uploadFormat, plan.uploadType, data);
                // A null pointer has to stay null: adding a level's size to it would make the next
                // level read from a bogus address.
                if (data)
                    data += levelSize;
            }
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Runs after the pixels are in, as the smaller levels are computed from level 0.
    if (info.flags & TEXF_GEN_MIPS)
        GenerateMipmaps(t);
    // Listed so that SetDefaultTextureFilter can reach it when the default changes.
    mTextures.Add(t);
    return t;
}

// Starts a sliced upload into an existing Texture. A false return comes before anything on t is
// touched, so the old texture stays usable. After true, the caller keeps info.data alive and
// unchanged until ContinueTextureUpload returns true, since upload.cursor points into it.
bool Renderer::BeginTextureUpload(Texture* t, const TextureCreateInfo& info, TextureUpload& upload)
{
    upload = TextureUpload();
    if (!t || !PlanTexture(info, upload.plan) || !upload.plan.data)
        return false;
    // A new GL texture under the same object: its users keep their pointer, and the type may differ from the
    // stand-in's.
    for (int unit = 0; unit < kTextureUnits; ++unit)
        if (mBoundTextures[unit] == t)
            mBoundTextures[unit] = nullptr;
    glDeleteTextures(1, &t->name);
    glGenTextures(1, &t->name);
    // Uses the old fields of t, so it must stand before DescribeTexture overwrites them and adds
    // the new size.
    mTextureBytes -= PixelFormat_GetTextureSize(t->width, t->height, t->depth, t->format, 0, t->mips, t->type);
    DescribeTexture(t, info, upload.plan);
    ApplyTextureFilter(t);
    upload.depth = info.depth;
    upload.rowAlignmentWidth = info.width;
    upload.faces = info.type == TEX_CUBE_MAP ? 6 : 1;
    upload.whole = info.type == TEX_3D || info.type == TEX_2D_ARRAY;
    upload.generateMips = (info.flags & TEXF_GEN_MIPS) != 0;
    upload.cursor = upload.plan.data;
    const TexturePlan& plan = upload.plan;
    BindTextureForEdit(t);
    if (upload.whole)
    {
        glTexStorage3D(plan.target, plan.mips, plan.internalFormat, plan.width, plan.height, info.depth);
        return true;
    }
    // Every level's storage first, its pixels in the slices that follow.
    for (int face = 0; face < upload.faces; ++face)
    {
        const uint32_t faceTarget = upload.faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : plan.target;
        for (int level = 0; level < plan.mips; ++level)
        {
            const int32_t lw = MaxI(1, plan.width >> level);
            const int32_t lh = MaxI(1, plan.height >> level);
            if (plan.compressed)
                glCompressedTexImage2D(faceTarget, level, plan.internalFormat, lw, lh, 0,
                                       PixelFormat_GetLevelSize(lw, lh, 1, plan.dataFormat), nullptr);
            else
                glTexImage2D(faceTarget, level, static_cast<GLint>(plan.internalFormat), lw, lh, 0, plan.uploadFormat,
                             plan.uploadType, nullptr);
        }
    }
    return true;
}

// Sends the next slice and returns true once nothing is left, also for a null texture. bytes is
// the budget: it is reduced by what was sent and can end below zero, so that one budget can be
// passed on through several uploads. Between calls the position is held in upload as face, level
// and block row, with cursor at the start of the current level.
bool Renderer::ContinueTextureUpload(Texture* t, TextureUpload& upload, int64_t& bytes)
{
    if (!t || upload.done)
        return true;
    const TexturePlan& plan = upload.plan;
    BindTextureForEdit(t);
    SetUnpackAlignmentFor(plan.dataFormat, upload.rowAlignmentWidth);
    if (upload.whole)
    {
        // Volumes and arrays go in a single call whatever the budget; their whole level 0 is
        // charged to it.
        glTexSubImage3D(plan.target, 0, 0, 0, 0, plan.width, plan.height, upload.depth, plan.uploadFormat,
                        plan.uploadType, upload.cursor);
        bytes -= PixelFormat_GetLevelSize(plan.width, plan.height, upload.depth, plan.dataFormat);
        upload.done = true;
    }
    // Rows of a level, whole blocks of them for a compressed format, while the slice lasts; at least one row
    // goes in each call, so that every upload ends.
    const int32_t rowsPerBlock = plan.compressed ? 4 : 1;
    bool first = true;
    while (!upload.done && (first || bytes > 0))
    {
        first = false;
        const uint32_t faceTarget =
            upload.faces == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + upload.face : plan.target;
        const int32_t lw = MaxI(1, plan.width >> upload.level);
        const int32_t lh = MaxI(1, plan.height >> upload.level);
        const int64_t levelSize = PixelFormat_GetLevelSize(lw, lh, 1, plan.dataFormat);
        // Rounded up, so a level 10 pixels high has 3 block rows of 4.
        const int32_t blockRows = (lh + rowsPerBlock - 1) / rowsPerBlock;
        const int64_t blockRowBytes = levelSize / (blockRows > 0 ? blockRows : 1);
        // With 1,024 bytes to a row and a budget of 100,000, the first pass sends 97 rows and
        // leaves 672 bytes. That is still above zero, so a second pass sends one more row and ends
        // at -352. The overshoot stays below one row, or one row of blocks.
        int64_t rows = blockRowBytes > 0 ? bytes / blockRowBytes : blockRows;
        if (rows < 1)
            rows = 1;
        if (rows > blockRows - upload.row)
            rows = blockRows - upload.row;
        const int32_t y = upload.row * rowsPerBlock;
        int32_t height = static_cast<int32_t>(rows) * rowsPerBlock;
        // The last block row can reach past the image: at a height of 10 it starts at y = 8 and
        // covers 2 rows, not 4. The byte count passed below still covers whole blocks.
        if (y + height > lh)
            height = lh - y;
        const uint8_t* from = upload.cursor + upload.row * blockRowBytes;
        if (plan.compressed)
            glCompressedTexSubImage2D(faceTarget, upload.level, 0, y, lw, height, plan.internalFormat,
                                      static_cast<GLsizei>(rows * blockRowBytes), from);
        else
            glTexSubImage2D(faceTarget, upload.level, 0, y, lw, height, plan.uploadFormat, plan.uploadType, from);
        bytes -= rows * blockRowBytes;
        upload.row += static_cast<int32_t>(rows);
        // A finished level moves the cursor on by its full size, then level and face step in the
        // same order as the loops in CreateTexture, so both read the same data layout.
        if (upload.row >= blockRows)
        {
            upload.row = 0;
            upload.cursor += levelSize;
            if (++upload.level >= plan.mips)
            {
                upload.level = 0;
                if (++upload.face >= upload.faces)
                    upload.done = true;
            }
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Waits for the last slice: made earlier, the smaller levels would be computed from pixels
    // that have not arrived.
    if (upload.done && upload.generateMips)
        GenerateMipmaps(t);
    return upload.done;
}

// Uses one format for both data and texture, so no conversion takes place.
Texture* Renderer::CreateTextureEx(const char* name, int32_t width, int32_t height, int32_t mipCount, int type,
                                   int format, int filter, int wrap, const void* data, int32_t flags, int32_t maxSize,
                                   int32_t depth)
{
    TextureCreateInfo info;
    info.name = name;
    info.width = width;
    info.height = height;
    info.mipCount = mipCount;
    info.depth = depth;
    info.type = static_cast<uint8_t>(type);
    info.filter = static_cast<uint8_t>(filter);
    info.wrap = static_cast<uint8_t>(wrap);
    info.dataFormat = static_cast<uint8_t>(format);
    info.textureFormat = static_cast<uint8_t>(format);
    info.data = data;
    info.maxSize = maxSize;
    info.flags = flags;
    return CreateTexture(info);
}

Texture* Renderer::CreateTexture2D(const char* name, int32_t width, int32_t height, int format, int filter, int wrap,
                                   const void* data)
{
    return CreateTextureEx(name, width, height, 1, TEX_2D, format, filter, wrap, data, 0, 0, 0);
}

// No data is passed, so the faces have undefined contents until something is written to them, and
// compressed formats are refused by PlanTexture.
Texture* Renderer::CreateCubeTexture(const char* name, int32_t size, int format, int filter, int wrap)
{
    return CreateTextureEx(name, size, size, 1, TEX_CUBE_MAP, format, filter, wrap, nullptr, 0, 0, 0);
}

// Replaces a rectangle of one level; false means nothing was sent. A width or height below 1
// stands for the texture's full size, which fits only from offset 0: x = 16 with width 0 on a
// 256-wide texture gives 272 and is refused. The format describes the caller's data, PF_NONE
// meaning the texture's own. It refuses to work while r_sRGB is on.
bool Renderer::UpdateTexture(Texture* t, const void* data, int32_t x, int32_t y, int32_t width, int32_t height,
                             int level, int format, int layer)
{
    if (r_sRGB.GetBool() || !t)
        return false;
    if (width < 1)
        width = t->width;
    if (height < 1)
        height = t->height;
    if (format == PF_NONE)
        format = t->format;
    if (x < 0 || y < 0 || x + width > t->width || y + height > t->height || !PixelTransferFits(format))
        return false;
    // Updating a single face is not offered; saying "done" for nothing sent would hide the lost upload.
    if (t->type == TEX_CUBE_MAP)
        return false;
    uint32_t internalFormat, glFormat, glType;
    if (!mCaps.GetGlFormat(format, false, internalFormat, glFormat, glType))
        return false;
    BindTextureForEdit(t);
    SetUnpackAlignmentFor(format, width);
    if (t->type == TEX_2D)
        glTexSubImage2D(t->target, level, x, y, width, height, glFormat, glType, data);
    else
        glTexSubImage3D(t->target, level, x, y, layer, width, height, 1, glFormat, glType, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
}

// Refills the levels of a 2D texture in its existing storage. The data must hold t->mips levels in
// the texture's own format, largest first and without gaps; after GenerateMipmaps that count is
// the full chain.
void Renderer::UploadTextureMips(Texture* t, const void* data)
{
    if (!t || !data || !PixelTransferFits(t->format))
        return;
    uint32_t internalFormat, glFormat, glType;
    if (!mCaps.GetGlFormat(t->format, false, internalFormat, glFormat, glType))
        return;
    BindTextureForEdit(t);
    SetUnpackAlignmentFor(t->format, t->width);
    if (t->type == TEX_2D)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        const bool compressed = PixelFormat_IsCompressed(t->format);
        for (int level = 0; level < t->mips; ++level)
        {
            const int32_t lw = MaxI(1, t->width >> level);
            const int32_t lh = MaxI(1, t->height >> level);
            const int32_t levelSize = PixelFormat_GetLevelSize(lw, lh, 1, t->format);
            if (compressed)
                glCompressedTexSubImage2D(t->target, level, 0, 0, lw, lh, internalFormat, levelSize, p);
            else
                glTexSubImage2D(t->target, level, 0, 0, lw, lh, glFormat, glType, p);
            p += levelSize;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void Renderer::ApplyTextureFilter(Texture* t)
{
    int kind = t->filter == FILTER_DEFAULT ? mDefaultFilter : t->filter;
    // A minification filter that uses mipmaps makes a texture without its smaller levels
    // incomplete, and it would not sample properly. A single level therefore gets plain linear,
    // unless nearest was asked for.
    if (t->mips == 1 && kind != FILTER_NEAREST)
        kind = FILTER_LINEAR;
    BindTextureForEdit(t);
    uint32_t minFilter, magFilter;
    FilterToGl(kind, minFilter, magFilter);
    glTexParameteri(t->target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(t->target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    if (mCaps.maxAnisotropy > 1.0f)
    {
        // Anisotropy is reserved for textures that follow the default filter, and then just for
        // the mipmapped linear kinds. The others are set to 1 explicitly, so that a texture loses
        // its earlier value when the default changes.
        float anisotropy = 1.0f;
        if (t->filter == FILTER_DEFAULT && (kind == FILTER_BILINEAR || kind == FILTER_TRILINEAR))
        {
            anisotropy = r_maxAnisotropic.GetFloat();
            if (anisotropy > mCaps.maxAnisotropy)
                anisotropy = mCaps.maxAnisotropy;
        }
        glTexParameterf(t->target, GL_TEXTURE_MAX_ANISOTROPY, anisotropy);
    }
    GLint wrap = GL_REPEAT;
    if (t->wrap == WRAP_CLAMP)
        wrap = GL_CLAMP_TO_EDGE;
    else if (t->wrap == WRAP_MIRROR)
        wrap = GL_MIRRORED_REPEAT;
    glTexParameteri(t->target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(t->target, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(t->target, GL_TEXTURE_WRAP_R, wrap);
}

// Reads r_textureFilter and applies it again to the textures that follow the default; those with a
// filter of their own are left alone. An unknown name keeps the previous default. The log flag
// silences just the success message, not the warning.
void Renderer::SetDefaultTextureFilter(bool log)
{
    // The position in this list is stored directly as the filter kind, so the names must keep the
    // order of the FILTER_ values.
    static const char* const kNames[] = {"nearest", "linear", "bilinear", "trilinear", nullptr};
    const char* text = r_textureFilter.GetString();
    const int kind = FindNameInList(text ? text : "", kNames, -1);
    if (kind < 0)
    {
        gLog.Warning("Invalid texture filter. Must be one of nearest/linear/bilinear/trilinear");
        return;
    }
    mDefaultFilter = kind;
    if (log)
        gLog.Printf("Using '%s' filtering by default (%.0f max anisotropic)\n", text,
                    static_cast<double>(r_maxAnisotropic.GetFloat()));
    for (Texture* t : mTextures)
    {
        if (t->filter == FILTER_DEFAULT)
            ApplyTextureFilter(t);
    }
}

// With comparison on, a shadow sampler returns the result of reference <= stored depth instead of
// the depth. Switching it off makes the depth readable as a plain value; the compare function is
// then ignored.
void Renderer::SetShadowCompare(Texture* t, bool on)
{
    BindTextureForEdit(t);
    glTexParameteri(t->target, GL_TEXTURE_COMPARE_MODE, on ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
    glTexParameteri(t->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
}

void Renderer::SetTextureLodRange(Texture* t, float minLod, float maxLod)
{
    BindTextureForEdit(t);
    glTexParameterf(t->target, GL_TEXTURE_MIN_LOD, minLod);
    glTexParameterf(t->target, GL_TEXTURE_MAX_LOD, maxLod);
}

void Renderer::GenerateMipmaps(Texture* t)
{
    BindTextureForEdit(t);
    glGenerateMipmap(t->target);
    // The filter was chosen for the old level count, often 1, which forces plain linear. The new
    // count must be stored before the filter is applied again, or the generated levels would never
    // be sampled.
    t->mips = static_cast<uint8_t>(MipCountForSize(t->width, t->height, 0));
    ApplyTextureFilter(t);
}

// Each argument names the source channel, 0 to 3 for red to alpha. Anything else leaves that
// channel as it is: (0, 0, 0, -1) shows red as grey and keeps the alpha.
void Renderer::SetTextureSwizzle(Texture* t, int r, int g, int b, int a)
{
    static const GLint kSources[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    BindTextureForEdit(t);
    const int sources[4] = {r, g, b, a};
    const GLenum params[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
    {
        const GLint value = sources[i] >= 0 && sources[i] <= 3 ? kSources[sources[i]] : kSources[i];
        glTexParameteri(t->target, params[i], value);
    }
}

// Takes the pointer by reference and sets it to null on success. When the texture is still
// referenced the pointer is left as it was, which tells the caller that nothing was destroyed.
void Renderer::DestroyTexture(Texture*& t)
{
    if (!t)
        return;
    // Whoever still holds a reference would be left with a dangling pointer: keep the texture alive.
    if (t->GetRefCount() != 0)
    {
        gLog.Report(Zek::CLog::Report_Warning,
                    "Did you destroy a texture which should have been released with Resource Manager?");
        return;
    }
    // The pool can hand the same address to a later texture, which a leftover entry would then
    // report as already bound.
    for (int unit = 0; unit < kTextureUnits; ++unit)
    {
        if (mBoundTextures[unit] == t)
            mBoundTextures[unit] = nullptr;
    }
    glDeleteTextures(1, &t->name);
    t->name = 0;
    // Has to come before the slot is freed, as SetDefaultTextureFilter walks this list and uses
    // each texture in it.
    mTextures.RemoveValue(t);
    t->~Texture();
    sTexturePool.Free(t);
    t = nullptr;
}
