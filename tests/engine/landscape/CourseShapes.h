#pragma once
// The shapes of course a download may hold, made by the tests and benchmarks in a folder of their own: its
// ground pictures in every decoded format (8-bit and 16-bit PNG, float HDR, DXT5 DDS, KTX), header-only where
// only the header matters, a glTF model whose buffers all name one file, an ambient sound, an objects' file
// of as many objects as asked. A course here is its information file, its landscape settings naming the
// pictures as the ground's detail textures, and its objects' file naming the model.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/FlatPng.h"

namespace course_shapes
{

inline void PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void AppendLE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void AppendLE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace course_shapes

// A Radiance HDR picture: its header, and flat pixels (uncompressed RGBE scanlines) unless headerOnly, in
// which case the file stops after a pixel in 2048 of its data: the header claims the size, and the file is as
// large as a picture that packs its pixels that well may be (8192 x 8192 in 128 KB).
inline std::vector<uint8_t> HdrPicture(uint32_t width, uint32_t height, bool headerOnly)
{
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                               std::to_string(width) + "\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    const size_t pixels = static_cast<size_t>(width) * height / (headerOnly ? 2048 : 1);
    for (size_t i = 0; i < pixels; ++i)
        file.insert(file.end(), {128, 128, 128, 128});
    return file;
}

// A Radiance HDR picture of flat pixels whose scanlines are run-length encoded: a picture at the pixel cap in
// about 4 MB, its decode as costly as any.
inline std::vector<uint8_t> RleHdrPicture(uint32_t width, uint32_t height)
{
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                               std::to_string(width) + "\n";
    std::vector<uint8_t> line = {2, 2, static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width & 255)};
    for (int component = 0; component < 4; ++component)
        for (uint32_t left = width; left > 0;)
        {
            const uint32_t run = left > 127 ? 127 : left;
            line.push_back(static_cast<uint8_t>(128 + run));
            line.push_back(128);
            left -= run;
        }
    std::vector<uint8_t> file(header.begin(), header.end());
    file.reserve(file.size() + line.size() * height);
    for (uint32_t y = 0; y < height; ++y)
        file.insert(file.end(), line.begin(), line.end());
    return file;
}

// A DXT5 DDS with its whole mip chain; the blocks are zeros.
inline std::vector<uint8_t> Dxt5Dds(uint32_t width, uint32_t height)
{
    using course_shapes::PutLE32;
    uint32_t mips = 0;
    size_t data = 0;
    for (uint32_t w = width, h = height;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
    {
        data += static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * 16;
        ++mips;
        if (w == 1 && h == 1)
            break;
    }
    std::vector<uint8_t> file(128 + data, 0);
    std::memcpy(file.data(), "DDS ", 4);
    PutLE32(file, 4, 124);
    PutLE32(file, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
    PutLE32(file, 12, height);
    PutLE32(file, 16, width);
    PutLE32(file, 28, mips);
    PutLE32(file, 76, 32);
    PutLE32(file, 80, 0x4);
    std::memcpy(file.data() + 84, "DXT5", 4);
    PutLE32(file, 108, 0x1000 | 0x400000 | 0x8);
    return file;
}

// A KTX 1.1 picture of RGBA 4-4-4-4 (16 bits a pixel), one level of flat pixels.
inline std::vector<uint8_t> Rgba4Ktx(uint32_t width, uint32_t height)
{
    using course_shapes::AppendLE32;
    static const uint8_t kIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> file(kIdentifier, kIdentifier + 12);
    for (uint32_t v : {0x04030201u, 0x8033u, 2u, 0x1908u, 0x8056u, 0x1908u, width, height, 0u, 0u, 1u, 1u, 0u})
        AppendLE32(file, v);
    const uint32_t bytes = width * height * 2;
    AppendLE32(file, bytes);
    file.resize(file.size() + bytes, 0x77);
    return file;
}

// A 16-bit PCM WAV of that many samples (mono, 44.1 kHz), all zero.
inline std::vector<uint8_t> SilentWav(uint32_t samples)
{
    using course_shapes::AppendLE16;
    using course_shapes::AppendLE32;
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    AppendLE32(file, 36 + samples * 2);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendLE32(file, 16);
    AppendLE16(file, 1);
    AppendLE16(file, 1);
    AppendLE32(file, 44100);
    AppendLE32(file, 88200);
    AppendLE16(file, 2);
    AppendLE16(file, 16);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    AppendLE32(file, samples * 2);
    file.resize(file.size() + static_cast<size_t>(samples) * 2, 0);
    return file;
}

// A glTF model of one triangle whose `buffers` buffers all name the file `bin` of `binBytes` bytes (the
// triangle's indices read from the first buffer, its positions from the last).
inline std::string SharedBufferGltf(int buffers, const std::string& bin, uint64_t binBytes)
{
    std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
                       R"("meshes":[{"primitives":[{"attributes":{"POSITION":1},"indices":0}]}],"buffers":[)";
    for (int i = 0; i < buffers; ++i)
        json += std::string(i ? "," : "") + R"({"uri":")" + bin + R"(","byteLength":)" + std::to_string(binBytes) +
                "}";
    json += R"(],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":6},{"buffer":)" +
            std::to_string(buffers - 1) + R"(,"byteOffset":8,"byteLength":36}],)";
    json += R"("accessors":[{"bufferView":0,"componentType":5123,"count":3,"type":"SCALAR"},)"
            R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[0,0,0]}]})";
    return json;
}

// The objects' file: one animator of the model (when given) and `fillers` empty objects.
inline std::string ObjectsJson(const std::string& model, int fillers)
{
    std::string json = R"({"Ver":1,"Entities":[)";
    bool first = true;
    if (!model.empty())
    {
        json += R"({"Name":"Mill","Components":[{"Type":"Animator","Model":")" + model + R"("}]})";
        first = false;
    }
    for (int i = 0; i < fillers; ++i, first = false)
        json += first ? "{}" : ",{}";
    return json + "]}";
}

// The course's information file, with its ambient sound when given.
inline std::string ShapeCourseXml(const std::string& ambient)
{
    std::string xml = "<CourseInfo Ver=\"7\"><Info CourseName=\"Shapes\" ValidPos=\"300 12 700\"/>";
    if (!ambient.empty())
        xml += "<Ambient Sound=\"" + ambient + "\"/>";
    return xml + "<Course Hole1=\"4 1 0\"/></CourseInfo>";
}

// Landscape settings whose surfaces name the pictures as the ground's detail textures, one surface each.
inline std::string ShapeLandscapeSettings(const std::vector<std::string>& pictures)
{
    std::string xml = "<LandscapeSettings Ver=\"9\"><CourseSettings><Terrain HeightScale=\"2\" SeaLevel=\"8\">"
                      "<Surfaces Count=\"" +
                      std::to_string(pictures.size()) + "\">";
    for (size_t i = 0; i < pictures.size(); ++i)
        xml += "<Surface Name=\"s" + std::to_string(i) + "\" Texture=\"" + pictures[i] + "\"/>";
    return xml + "</Surfaces></Terrain></CourseSettings></LandscapeSettings>";
}

inline void WriteShapeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteShapeFile(const std::string& path, const std::string& text)
{
    WriteShapeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}
