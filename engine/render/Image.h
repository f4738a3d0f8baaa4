#pragma once
// Texture files and plain images: the texture description every loader fills (TextureData), the DDS,
// KTX 1.1 and PVR 3 containers, PNG/JPEG/BMP/TGA/HDR through stb_image, the vertical flip of DXT data,
// the container file that matches the GPU's texture compression, the PNG writer, and Zek::CImage.
//
// Container headers are checked against the file: a header that claims more pixel data than the file
// holds, or sizes and counts no texture can have, is refused.
//
// Threads: TextureData_ReadHeader and TextureData_DecodeStreamed run on the file streamer's thread
// (stb_image's flip setting is per thread); everything else runs on the main thread.

#include "engine/render/PixelFormat.h"

#include "engine/core/Array.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/File.h"
#include "engine/core/Str.h"

#include <cstdint>

// The description of a texture's pixel data. Mip levels follow each other without padding, level 0
// first; a cube level holds six faces, a 3D or array level `depth` layers.
struct TextureData
{
    uint8_t* pixels = nullptr;  // first byte of level 0
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;  // layers of 3D and array textures; 0 or 1 otherwise
    int32_t mipCount = 0;
    uint8_t format = PF_NONE;
    uint8_t type = 0;        // TextureType
    uint8_t flag = 0;        // 1 for data read from a KTX file
    int32_t ownsPixels = 0;  // > 0: the pixels are freed (free()) with the description
};

// Results of TextureData_ReadHeader: the kind of data the streamer reads.
enum TextureStreamKind
{
    TEXSTREAM_FAILED = 0,
    TEXSTREAM_DDS = 1,
    TEXSTREAM_PVR = 2,
    TEXSTREAM_IMAGE = 4
};

// What a picture is for, and so the most pixels it may have (Image_MaxPixels). Every picture's header is
// checked against the cap of its use before its pixels are allocated or used: a decoder allocates the whole
// picture from the header, and a PNG of 261 KB may claim 8192 x 8192.
enum ImageUse
{
    IMAGE_TEXTURE = 0,    // 8192 x 8192: textures, GUI pictures, terrain zones
    IMAGE_THUMBNAIL = 1,  // 1024 x 1024: a course's thumbnail, shown about 270 pixels wide
};

// The most pixels (width x height; of a container's cube or array, each face or layer) a picture of the use may
// have.
int64_t Image_MaxPixels(int use);

// Texture compression modes (SetTextureCompressionMode) and their container extensions.
enum TextureCompressionMode
{
    TCM_NONE = 0,
    TCM_DXT = 1,
    TCM_PVRTC = 2,
    TCM_ETC1 = 3
};

// Skips the leading levels until the first is within the limit. Returns the data position after the
// skipped levels; the mip count is reduced and the out sizes are those of the first level kept.
const uint8_t* Image_SkipMipsToFit(const uint8_t* data, int format, int32_t width, int32_t height, int32_t* outWidth,
                                   int32_t* outHeight, int32_t* mipCount, int32_t limit);

// Unless the compression mode is DXT, a name whose extension is exactly "dds" gets the mode's container
// extension in its place (".err", ".pvr", "_ad.pvr").
Zek::CStrL Image_MapCompressedFileName(const char* name);
// The same in place, with the extension compared without case.
void Image_MapCompressedExtension(Zek::CStringBase& name);

// A course picture's share of the course's budget (CourseBudget.h): the piece it is, and the charge that its
// decoding takes (the decode's peak, before anything is allocated) and its decoded pixels keep.
struct ImageCharge
{
    Zek::CoursePiece piece;
    Zek::CourseCharge charge;
};

// Fills the description from a whole file in memory (DDS, PVR 3, KTX 1.1, or any image stb_image reads).
// DXT data is flipped in place when flip is set; KTX levels are repacked in place without their size
// fields. Decoded images are handed to the memory file, which frees them. True on success.
// With a charge, a decoded image is charged as Image_DecodeWithStb says; a container's pixels are the file's
// bytes, which the caller has charged.
bool TextureData_Parse(TextureData& data, Zek::CFile_Memory& file, bool flip, int use = IMAGE_TEXTURE,
                       ImageCharge* charge = nullptr);
// Parses container bytes: the pure part of TextureData_Parse for DDS, PVR and KTX. `bytes` must be
// writable when flip is set or the file is KTX. Null name: no name in messages.
bool TextureData_ParseContainer(TextureData& data, uint8_t* bytes, int32_t length, bool flip, const char* name,
                                int use = IMAGE_TEXTURE);

// What the texture the description becomes holds on the GPU: its levels (the whole chain when the mip levels
// are to be generated), the pixels of a three-channel format padded to four, as drivers keep them.
int64_t TextureData_GpuBytes(const TextureData& data, bool generateMips);
// The mean colour of 8-bit pixels ("R8", "888", "8888"): 0..1 a channel, grey in red, green and blue for one
// channel, alpha 1 without alpha. False for any other format.
bool TextureData_MeanColor(const TextureData& data, float out[4]);

// First streamer step: reads the header of a ".dds" or ".pvr" file and skips the levels above the size
// limit (> 0); any other extension is read whole as an image. Returns a TextureStreamKind and the number
// of bytes still to read.
int TextureData_ReadHeader(TextureData& data, Zek::CFile& file, int32_t sizeLimit, int32_t* outDataSize);
// Second streamer step: kind TEXSTREAM_IMAGE decodes the bytes (no flip) into pixels of its own and
// returns true; other kinds return false (the bytes are the pixels).
bool TextureData_DecodeStreamed(TextureData& data, int kind, const uint8_t* bytes, int32_t length);
// Hands the two steps to the file streamer (before it starts).
void Image_InstallStreamSteps();

// What decoding an image file costs, from its header alone: the picture's size, the format it becomes, the
// most the decoder holds at once (its output, the data it inflates, the rows it converts, and for a picture
// of 16 bits a channel the 8-bit copy it ends as) and what the decoded pixels then hold. Float pictures
// ("#?RADIANCE") stay float: 12 bytes a pixel, where an 8-bit RGBA picture of the same size holds 4. False
// when no decoder knows the header.
struct ImageDecodeCost
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = PF_NONE;  // what the pixels become ("888" stands for "888" or "8888" of a palette)
    bool sixteenBit = false;
    int64_t peakBytes = 0;
    int64_t pixelBytes = 0;
};
bool Image_GetDecodeCost(const uint8_t* bytes, int32_t length, ImageDecodeCost& cost);


// Decodes an image file's bytes: Radiance HDR to "R32F"/"RG32F"/"RGB32F", everything else to "R8", "888"
// or "8888" (grey with alpha widened to "8888"). The pixels are stb_image's (free them with free()), or
// null. A header that claims more pixels than the use allows is refused with a log line, nothing decoded.
// With a charge, the decode's peak is taken from the course's budget first (refused with the budget's line
// past what is left), the decoder may allocate no more than that, and the charge keeps the pixels' bytes.
uint8_t* Image_DecodeWithStb(const uint8_t* bytes, int32_t length, int32_t* outWidth, int32_t* outHeight,
                             int32_t* outChannels, int32_t* outFormat, bool flip, const char* name,
                             int use = IMAGE_TEXTURE, ImageCharge* charge = nullptr);

// Tests: how many pictures this thread has parsed or decoded so far (a PNG the factory parses counts twice).
int64_t Image_DecodesOnThisThread();

// Flips every level of DXT1/3/5 data vertically; false (nothing changed) when the height is not a power
// of two.
bool Dxt_FlipImage(uint8_t* data, int32_t width, int32_t height, int32_t mipCount, int format);
void Dxt_FlipBlocks(uint8_t* data, int32_t width, int32_t height, int format);

// Encodes the pixels as a PNG file in memory (8 or 16 bits per channel, "D32F" as grey truecolour).
// False, with a warning, for formats that have no PNG form and for sizes outside 1..65535.
bool Image_EncodePng(const uint8_t* pixels, int format, int32_t width, int32_t height, bool flip,
                     Zek::TPodArray<uint8_t>& out);
bool Image_SavePngFile(const char* path, const uint8_t* pixels, int format, int32_t width, int32_t height, bool flip);

namespace Zek
{

// A plain image in memory with tightly packed rows.
class CImage
{
public:
    CImage() = default;
    ~CImage() { Free(); }
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Frees the old pixels; for sizes above 0 allocates width x bytes per pixel x height bytes.
    void Alloc(int format, int32_t width, int32_t height);
    // Reads the file and decodes it; true when pixels result. A course's file takes its share of the course's
    // budget while the image holds its pixels.
    bool Load(const char* path, bool flip, int use = IMAGE_TEXTURE);
    bool SavePng(const char* path, bool flip) const;
    void Free();

    int32_t width = 0;
    int32_t height = 0;
    uint32_t format = PF_NONE;
    uint8_t* pixels = nullptr;
    bool ownsPixels = true;
    Zek::CourseCharge charge;  // what a course's picture holds of the course's budget
};

}  // namespace Zek
