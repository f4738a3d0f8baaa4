// Texture creation checks, the pixel-format mapping, filtering and destruction on the recording GL.

#include "tests/engine/render/RendererFixture.h"

#include <vector>

using GlRecorder::Count;
using GlRecorder::CountWith;

using TextureTest = RendererFixture;

namespace
{

// Checks the renderer's texture functions by the GL calls they send, which a recording GL keeps
// with their arguments. A test builds a request with Info, adjusts it, creates the texture and
// then counts the calls or picks one out with First or Last. Calls pile up during a test, so
// ClearCalls has to come first where only later ones matter. Console variables outlive a texture,
// so the tests that change one set it again before they end.
TextureCreateInfo Info(int width, int height, int format, int mips = 1)
{
    TextureCreateInfo info;
    info.name = "tex";
    info.width = width;
    info.height = height;
    info.mipCount = mips;
    info.dataFormat = static_cast<uint8_t>(format);
    return info;
}

// Gives the earliest recorded call of that name, or null if there was none. The pointer leads into
// the recorder's own list, so it must be read before the calls are cleared.
const GlRecorder::Call* First(const char* name)
{
    for (const GlRecorder::Call& c : GlRecorder::Calls())
    {
        if (std::string(c.name) == name)
            return &c;
    }
    return nullptr;
}

// Runs through the whole list so that a later match replaces an earlier one; null if the name was
// never recorded.
const GlRecorder::Call* Last(const char* name)
{
    const GlRecorder::Call* found = nullptr;
    for (const GlRecorder::Call& c : GlRecorder::Calls())
    {
        if (std::string(c.name) == name)
            found = &c;
    }
    return found;
}

}  // namespace

TEST_F(TextureTest, FormatMappingAndSupport)
{
    const RendererCaps* caps = gRenderer->GetCaps();
    uint32_t internal = 0, format = 0, type = 0;
    ASSERT_TRUE(caps->GetGlFormat(PF_BGRA, false, internal, format, type));
    EXPECT_EQ(internal, static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(format, static_cast<uint32_t>(GL_BGRA));
    ASSERT_TRUE(caps->GetGlFormat(PF_RGB9E5, false, internal, format, type));
    EXPECT_EQ(type, static_cast<uint32_t>(GL_UNSIGNED_INT_5_9_9_9_REV));
    ASSERT_TRUE(caps->GetGlFormat(PF_DXT1, false, internal, format, type));  // the fake has s3tc
    // Compressed data goes to GL without a separate pixel format, so the mapping succeeds with 0
    // here.
    EXPECT_EQ(format, 0u);
    EXPECT_FALSE(caps->GetGlFormat(PF_PVRTC_RGB4, false, internal, format, type));
    EXPECT_FALSE(caps->GetGlFormat(PF_R32I, false, internal, format, type));
    ASSERT_TRUE(caps->GetGlFormat(PF_8888, true, internal, format, type));
    EXPECT_EQ(internal, static_cast<uint32_t>(GL_SRGB_ALPHA));
    // PF_R8 has no sRGB counterpart in the mapping. The request still succeeds, but with the
    // linear format and a log line.
    ASSERT_TRUE(caps->GetGlFormat(PF_R8, true, internal, format, type));
    EXPECT_EQ(internal, static_cast<uint32_t>(GL_R8));
    EXPECT_TRUE(LogHas("Non compatible sRGB format"));

    // Support is kept per use: a format may be sampled and yet not be filterable, as with integer
    // formats, or not be a render target, as with the shared-exponent one.
    EXPECT_TRUE(gFormatSupport[PF_D24].depth);
    EXPECT_FALSE(gFormatSupport[PF_R8UI].filterable);
    EXPECT_FALSE(gFormatSupport[PF_RGB9E5].renderable);
    EXPECT_FALSE(gFormatSupport[PF_BGR].texture);
}

TEST_F(TextureTest, OversizedChainSkipsItsTopLevels)
{
    // Thirteen levels are the full chain of 4096 x 2048, because 4096 halves twelve times before
    // it reaches 1.
    std::vector<uint8_t> data(PixelFormat_GetMipChainSize(4096, 2048, PF_R8, 0, 13));
    TextureCreateInfo info = Info(4096, 2048, PF_R8, 13);
    info.data = data.data();
    // The limit is half the width, so one level has to go: the texture starts at 2048 x 1024 and
    // keeps 13 - 1 = 12 levels.
    info.maxSize = 2048;
    Texture* t = gRenderer->CreateTexture(info);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 2048);
    EXPECT_EQ(t->height, 1024);
    EXPECT_EQ(t->mips, 12);
    EXPECT_EQ(Count("glTexImage2D"), 12);
    const GlRecorder::Call* first = First("glTexImage2D");
    ASSERT_NE(first, nullptr);
    // Argument 8 of glTexImage2D is the pixel pointer, recorded as a double. It must point past
    // the skipped level, which takes 4096 * 2048 bytes at one byte per texel.
    EXPECT_EQ(first->args[8], static_cast<double>(reinterpret_cast<uintptr_t>(data.data() + 4096 * 2048)));
    gRenderer->DestroyTexture(t);
}

// One creation request that must be refused, with the log text to look for. The label becomes part
// of the test's name, so it has to be unique and made of letters, digits or underscores.
struct RefusalCase
{
    const char* label;
    int width, height, format, mips, type, depth, flags, maxSize;
    bool withData;
    const char* message;  // null: refused silently
};

// What is asked for (a test's name holds what GoogleTest prints; the struct's bytes hold pointers).
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.width << "x" << c.height << " " << PixelFormat_GetInfo(c.format).name << " mips " << c.mips << " type "
         << c.type << " depth " << c.depth << " flags " << c.flags << " max " << c.maxSize
         << (c.withData ? " with data" : "");
}

class TextureRefusalTest : public RendererFixture, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(TextureRefusalTest, CreationIsRefused)
{
    const RefusalCase& c = GetParam();
    // One buffer of 65536 zero bytes serves each row that passes data; the largest such picture is
    // 64 x 32 in a compressed format.
    std::vector<uint8_t> data(1 << 16);
    TextureCreateInfo info = Info(c.width, c.height, c.format, c.mips);
    info.type = static_cast<uint8_t>(c.type);
    info.depth = c.depth;
    info.flags = c.flags;
    info.maxSize = c.maxSize;
    info.data = c.withData ? data.data() : nullptr;
    EXPECT_EQ(gRenderer->CreateTexture(info), nullptr);
    // The refusal has to come before a GL name is generated, otherwise the name would be left
    // behind with no texture to own it.
    EXPECT_EQ(Count("glGenTextures"), 0);
    if (c.message)
    {
        EXPECT_TRUE(LogHas(c.message)) << LogText();
    }
    EXPECT_EQ(gRenderer->GetStats().textureCount, 0);
}

// TooLarge has a single level, so unlike the 13-level chain above it has no smaller level to start
// from and is refused. MipsAndGenerate contradicts itself by bringing two levels and also asking
// for generated ones. The rows with a null message check only the null result and the untouched
// counters.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureRefusalTest,
    ::testing::Values(RefusalCase{"TooLarge", 4096, 4096, PF_8888, 1, TEX_2D, 0, 0, 2048, false,
                                  "Texture 'tex' (4096x4096) exceeds max (2048x2048)"},
                      RefusalCase{"TooManyLayers", 4096, 4096, PF_8888, 1, TEX_2D_ARRAY, 300, 0, 0, false,
                                  "Texture have 300 layers. Max is 256"},
                      RefusalCase{"PvrtcNonSquare", 64, 32, PF_PVRTC_RGBA4, 1, TEX_2D, 0, 0, 0, true,
                                  "iOS(PowerVR?) do not support non-square pvrtc"},
                      RefusalCase{"NoMappingR32I", 4, 4, PF_R32I, 1, TEX_2D, 0, 0, 0, false, nullptr},
                      RefusalCase{"UnsupportedBGR", 4, 4, PF_BGR, 1, TEX_2D, 0, 0, 0, false,
                                  "This hardware do not support texture format BGR"},
                      RefusalCase{"MipsAndGenerate", 8, 8, PF_8888, 2, TEX_2D, 0, TEXF_GEN_MIPS, 0, false,
                                  "Tried to generate mipmaps for texture that already have mipmaps"},
                      RefusalCase{"CompressedWithoutData", 8, 8, PF_DXT1, 1, TEX_2D, 0, 0, 0, false, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TextureTest, SmallCompressedTextureWarnsAndIsCreated)
{
    // DXT5 stores each 4 x 4 block in 16 bytes, so this is exactly one block. The small size is
    // logged but does not stop the creation.
    std::vector<uint8_t> data(16);
    TextureCreateInfo info = Info(4, 4, PF_DXT5);
    info.data = data.data();
    Texture* t = gRenderer->CreateTexture(info);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(LogHas("Texture tex is 4 x 4. Should be at least 8x8"));
    EXPECT_EQ(Count("glCompressedTexImage2D"), 1);
    gRenderer->DestroyTexture(t);
}

TEST_F(TextureTest, CubeUploadsSixFacesAndArraysUseStorage)
{
    Texture* cube = gRenderer->CreateCubeTexture("cube", 16, PF_8888, FILTER_LINEAR, WRAP_CLAMP);
    ASSERT_NE(cube, nullptr);
    // One level for each of the six faces. Every face has its own upload target, so the negative Z
    // target appears once.
    EXPECT_EQ(Count("glTexImage2D"), 6);
    EXPECT_EQ(CountWith("glTexImage2D", GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), 1);
    // Three layers of 4 x 4 pixels at 4 bytes, 192 bytes in all. The array's storage is reserved
    // in one call and the layers are filled by a second one.
    std::vector<uint8_t> layers(4 * 4 * 3 * 4);
    Texture* array = gRenderer->CreateTextureEx("array", 4, 4, 1, TEX_2D_ARRAY, PF_8888, FILTER_LINEAR, WRAP_CLAMP,
                                                layers.data(), 0, 0, 3);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Count("glTexStorage3D"), 1);
    EXPECT_EQ(Count("glTexSubImage3D"), 1);
    gRenderer->DestroyTexture(cube);
    gRenderer->DestroyTexture(array);
}

TEST_F(TextureTest, OddRowsUnpackWithAlignmentOne)
{
    Texture* t = gRenderer->CreateTexture2D("odd", 3, 3, PF_888, FILTER_LINEAR, WRAP_CLAMP, nullptr);
    // A row of three 3-byte pixels takes 9 bytes, while GL's default alignment of 4 would step 12
    // bytes from row to row. The alignment is therefore set to 1 for the upload and put back to 4
    // afterwards, which makes two calls.
    EXPECT_EQ(CountWith("glPixelStorei", GL_UNPACK_ALIGNMENT), 2);
    const GlRecorder::Call* restore = Last("glPixelStorei");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->args[1], 4);
    gRenderer->DestroyTexture(t);
}

// Pairs a requested filter, level count and anisotropy setting with the two values that must reach
// GL.
struct FilterCase
{
    const char* label;
    int filter;
    int mips;
    float requested;  // r_maxAnisotropic
    GLint minFilter;
    float anisotropy;
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << "filter " << c.filter << " mips " << c.mips << " anisotropy " << c.requested;
}

class TextureFilterTest : public RendererFixture, public ::testing::WithParamInterface<FilterCase>
{
    // The fake hardware limit of 8 lies between the requested 16 and 2, so the rows cover both a
    // capped and an uncapped request.
    void Configure(GlRecorder::FakeState& f) override { f.maxAnisotropy = 8.0f; }
};

TEST_P(TextureFilterTest, FilterAndAnisotropy)
{
    const FilterCase& c = GetParam();
    r_maxAnisotropic.SetFloat(c.requested);
    std::vector<uint8_t> data(PixelFormat_GetMipChainSize(16, 16, PF_8888, 0, c.mips));
    Texture* t =
        gRenderer->CreateTextureEx("f", 16, 16, c.mips, TEX_2D, PF_8888, c.filter, WRAP_REPEAT, data.data(), 0, 0, 0);
    // Set again before the first ASSERT, because a failure there would leave the test with the
    // changed value still in place.
    r_maxAnisotropic.SetFloat(4.0f);
    ASSERT_NE(t, nullptr);
    bool sawMin = false, sawAniso = false;
    for (const GlRecorder::Call& call : GlRecorder::Calls())
    {
        if (std::string(call.name) == "glTexParameteri" && call.args[1] == GL_TEXTURE_MIN_FILTER)
        {
            EXPECT_EQ(call.args[2], c.minFilter);
            sawMin = true;
        }
        if (std::string(call.name) == "glTexParameterf" && call.args[1] == GL_TEXTURE_MAX_ANISOTROPY)
        {
            EXPECT_FLOAT_EQ(static_cast<float>(call.args[2]), c.anisotropy);
            sawAniso = true;
        }
    }
    // The loop compares only the calls it finds, so without these flags it would pass even if no
    // parameter had been sent.
    EXPECT_TRUE(sawMin);
    EXPECT_TRUE(sawAniso);
    gRenderer->DestroyTexture(t);
}

// With one level a trilinear request falls back to GL_LINEAR, since a mipmap filter would need the
// missing levels. In these rows only FILTER_DEFAULT takes up the anisotropy setting, as the
// smaller of request and limit: 16 against 8 gives 8, and 2 against 8 gives 2. A filter named by
// the texture itself stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TextureFilterTest,
    ::testing::Values(FilterCase{"OneLevelTrilinear", FILTER_TRILINEAR, 1, 16.0f, GL_LINEAR, 1.0f},
                      FilterCase{"OwnTrilinear", FILTER_TRILINEAR, 5, 16.0f, GL_LINEAR_MIPMAP_LINEAR, 1.0f},
                      FilterCase{"DefaultCappedByHardware", FILTER_DEFAULT, 5, 16.0f, GL_LINEAR_MIPMAP_LINEAR, 8.0f},
                      FilterCase{"DefaultBelowHardware", FILTER_DEFAULT, 5, 2.0f, GL_LINEAR_MIPMAP_LINEAR, 2.0f},
                      FilterCase{"Nearest", FILTER_NEAREST, 5, 16.0f, GL_NEAREST, 1.0f}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TextureTest, DefaultFilterFromTheConsoleVariable)
{
    Texture* t =
        gRenderer->CreateTextureEx("d", 16, 16, 5, TEX_2D, PF_8888, FILTER_DEFAULT, WRAP_REPEAT, nullptr, 0, 0, 0);
    // Drops the calls made by the creation, so that the count below holds only what the filter
    // change sends.
    GlRecorder::ClearCalls();
    // Upper case here and lower case further down are both accepted.
    r_textureFilter.SetString("BILINEAR");
    gRenderer->SetDefaultTextureFilter(true);
    EXPECT_EQ(gRenderer->GetDefaultTextureFilter(), FILTER_BILINEAR);
    EXPECT_EQ(CountWith("glTexParameteri", GL_TEXTURE_2D), 5);  // min, mag and three wraps re-sent
    // An unknown name keeps the filter set before, here bilinear, and logs the valid choices.
    r_textureFilter.SetString("fuzzy");
    gRenderer->SetDefaultTextureFilter(false);
    EXPECT_EQ(gRenderer->GetDefaultTextureFilter(), FILTER_BILINEAR);
    EXPECT_TRUE(LogHas("Invalid texture filter. Must be one of nearest/linear/bilinear/trilinear"));
    r_textureFilter.SetString("trilinear");
    gRenderer->SetDefaultTextureFilter(false);
    gRenderer->DestroyTexture(t);
}

TEST_F(TextureTest, UpdateTextureRefusals)
{
    std::vector<uint8_t> pixels(16 * 16 * 4);
    Texture* t = gRenderer->CreateTexture2D("u", 16, 16, PF_8888, FILTER_LINEAR, WRAP_CLAMP, nullptr);
    // The offset plus the size may reach the edge exactly: 8 + 8 = 16. The next call starts at 9,
    // ends at 17 and is refused.
    EXPECT_TRUE(gRenderer->UpdateTexture(t, pixels.data(), 8, 8, 8, 8, 0, 0, 0));
    EXPECT_FALSE(gRenderer->UpdateTexture(t, pixels.data(), 9, 8, 8, 8, 0, 0, 0));  // out of range
    // The same texture and pixels are refused while r_sRGB is on.
    r_sRGB.SetBool(true);
    EXPECT_FALSE(gRenderer->UpdateTexture(t, pixels.data(), 0, 0, 0, 0, 0, 0, 0));
    r_sRGB.SetBool(false);
    // Only the accepted update reached GL; the two refused ones sent nothing.
    EXPECT_EQ(Count("glTexSubImage2D"), 1);

    Texture* cube = gRenderer->CreateCubeTexture("cube", 16, PF_8888, FILTER_LINEAR, WRAP_CLAMP);
    GlRecorder::ClearCalls();
    EXPECT_FALSE(gRenderer->UpdateTexture(cube, pixels.data(), 0, 0, 0, 0, 0, 0, 0));  // nothing is sent for cubes
    EXPECT_EQ(Count("glTexSubImage2D") + Count("glTexSubImage3D"), 0);
    gRenderer->DestroyTexture(t);
    gRenderer->DestroyTexture(cube);
}

TEST_F(TextureTest, GenerateMipmapsCountsTheFullChain)
{
    Texture* t = gRenderer->CreateTextureEx("m", 256, 64, 1, TEX_2D, PF_8888, FILTER_TRILINEAR, WRAP_REPEAT, nullptr,
                                            TEXF_GEN_MIPS, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Count("glGenerateMipmap"), 1);
    // The longer side decides the count: 256 halves eight times down to 1, which gives nine
    // levels, while the side of 64 gets to 1 earlier and stays there.
    EXPECT_EQ(t->mips, 9);
    gRenderer->DestroyTexture(t);
}

TEST_F(TextureTest, DestroyingAReferencedTextureIsRefused)
{
    Texture* t = gRenderer->CreateTexture2D("held", 4, 4, PF_8888, FILTER_LINEAR, WRAP_CLAMP, nullptr);
    t->AddRef();
    // DestroyTexture takes the pointer by reference and clears it on success. The copy shows
    // whether that happened, and t stays usable for the second half.
    Texture* alias = t;
    gRenderer->DestroyTexture(alias);
    EXPECT_EQ(alias, t);  // still alive
    EXPECT_NE(t->name, 0u);
    EXPECT_EQ(Count("glDeleteTextures"), 0);
    EXPECT_TRUE(LogHas("Did you destroy a texture which should have been released with Resource Manager?"));
    t->DecRef();
    // Bound on purpose: destroying the texture must also empty slot 5, or the renderer would go on
    // holding a pointer to a dead texture.
    gRenderer->BindTexture(5, t);
    gRenderer->DestroyTexture(t);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(gRenderer->GetBoundTexture(5), nullptr);
    EXPECT_EQ(gRenderer->GetStats().textureCount, 0);
}

TEST_F(TextureTest, SwizzleShadowAndLod)
{
    Texture* t = gRenderer->CreateTexture2D("s", 4, 4, PF_R8, FILTER_LINEAR, WRAP_CLAMP, nullptr);
    GlRecorder::ClearCalls();
    gRenderer->SetTextureSwizzle(t, 0, 0, 0, 7);
    const GlRecorder::Call* alpha = Last("glTexParameteri");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->args[1], GL_TEXTURE_SWIZZLE_A);
    EXPECT_EQ(alpha->args[2], GL_ALPHA);   // a source above 3 keeps the channel
    EXPECT_EQ(Count("glBindTexture"), 0);  // already bound for editing
    gRenderer->SetShadowCompare(t, true);
    // Six calls since the list was cleared: four for the swizzled channels and two for the compare
    // mode and function.
    EXPECT_EQ(CountWith("glTexParameteri", GL_TEXTURE_2D), 6);
    gRenderer->SetTextureLodRange(t, 0.0f, 3.0f);
    // The lowest and the highest level of detail are two separate float parameters.
    EXPECT_EQ(Count("glTexParameterf"), 2);
    gRenderer->DestroyTexture(t);
}
