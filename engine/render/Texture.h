#pragma once
// GL textures: the pooled Texture resource, its creation record, the per-format support table and the
// GL mapping of the pixel formats.

#include "engine/render/PixelFormat.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/Resource.h"

#include <cstdint>

enum TextureType : uint8_t
{
    TEX_2D = 0,
    TEX_3D = 1,
    TEX_CUBE_MAP = 2,
    TEX_2D_ARRAY = 3
};

enum TextureFilter : uint8_t
{
    FILTER_NEAREST = 0,
    FILTER_LINEAR = 1,
    FILTER_BILINEAR = 2,
    FILTER_TRILINEAR = 3,
    FILTER_NEAREST_MIP_NEAREST = 4,
    FILTER_NEAREST_MIP_LINEAR = 5,
    FILTER_DEFAULT = 6,  // the renderer's default, chosen by r_textureFilter
};

// 1 clamp to edge, 2 mirrored repeat, anything else repeat.
enum TextureWrap : uint8_t
{
    WRAP_REPEAT = 0,
    WRAP_CLAMP = 1,
    WRAP_MIRROR = 2
};

enum TextureFlags : uint32_t
{
    TEXF_SRGB = 0x08,      // sRGB internal format when the renderer allows sRGB textures
    TEXF_KTX = 0x10,       // the source data came from a KTX file
    TEXF_GEN_MIPS = 0x20,  // generate the mip chain after upload
};

// The GL target of a type; cube faces 0..5 give the face targets. Any other type gives 0.
uint32_t GlTextureTarget(int type, int face = -1);

class Texture : public Resource
{
public:
    uint32_t target = 0;
    uint32_t name = 0;  // 0 after destruction
    int32_t width = 0;
    int32_t height = 0;
    uint16_t depth = 0;  // depth of a 3D texture or layers of an array
    uint8_t mips = 0;
    uint8_t type = TEX_2D;
    uint8_t format = PF_NONE;
    uint8_t filter = FILTER_DEFAULT;  // as requested
    uint8_t wrap = WRAP_REPEAT;
    uint32_t flags = 0;
    // A course's texture: what it holds of the course's budget, given back when it is destroyed.
    Zek::CourseCharge budget;
    // The mean colour of the decoded picture (0..1, alpha 1 without one), when it was taken: the colour the
    // texture shows from so far away that it covers a pixel.
    float meanColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool meanKnown = false;
};

// What a texture description becomes: the levels kept under the size limit and the GL formats (Renderer).
struct TexturePlan
{
    int dataFormat = PF_NONE;
    int textureFormat = PF_NONE;
    bool compressed = false;
    int32_t skip = 0;
    int32_t mips = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t target = 0;
    uint32_t internalFormat = 0;
    uint32_t uploadFormat = 0;
    uint32_t uploadType = 0;
    const uint8_t* data = nullptr;  // the first level kept
};

// A texture's pixels handed to the GPU a slice at a time (Renderer::BeginTextureUpload): where the next
// slice starts.
struct TextureUpload
{
    TexturePlan plan;
    const uint8_t* cursor = nullptr;  // the current level's first byte
    int32_t depth = 0;
    int32_t rowAlignmentWidth = 0;
    int faces = 1;
    int face = 0;
    int level = 0;
    int32_t row = 0;  // in rows, or in rows of 4 x 4 blocks
    bool whole = false;
    bool generateMips = false;
    bool done = false;
};

struct TextureCreateInfo
{
    const char* name = "";
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    int32_t depth = 0;  // depth or layers
    uint8_t type = TEX_2D;
    uint8_t filter = FILTER_DEFAULT;
    uint8_t wrap = WRAP_REPEAT;
    uint8_t dataFormat = PF_NONE;     // 0: the texture format
    uint8_t textureFormat = PF_NONE;  // 0: the data format
    const void* data = nullptr;       // all levels of all faces or layers
    int32_t maxSize = 0;              // 0: the renderer's limit
    int32_t flags = 0;
};

struct FormatSupport
{
    bool texture;
    bool renderable;
    bool filterable;
    bool depth;
};
extern FormatSupport gFormatSupport[PF_COUNT];

// False for formats whose GL transfer size differs from their described size ("D24"): their pixels can be
// neither uploaded nor read back.
bool PixelTransferFits(int format);

// GL (min, mag) filters of a filter kind; an unknown kind reports "Invalid filter" and gives nearest.
void FilterToGl(int kind, uint32_t& minFilter, uint32_t& magFilter);
