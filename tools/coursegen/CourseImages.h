#pragma once
// Pictures of the course tools: RGBA images with box-filtered mip chains, written as DXT1 or DXT5 ".dds"
// files (the container the game reads in DXT mode) or as PNG.

#include <cstdint>
#include <string>
#include <vector>

namespace CourseGen
{

// Tightly packed RGBA8, row 0 first.
struct Rgba
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    Rgba() = default;
    Rgba(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 255) {}
    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Half size, each pixel the mean of its 2 x 2 source pixels.
Rgba Downsample(const Rgba& src);
// One 4 x 4 block of RGBA pixels as DXT1 (opaque, four-colour mode).
void EncodeDxt1Block(const uint8_t rgba[64], uint8_t out[8]);
// The whole mip chain down to 1 x 1 as a DXT1 ".dds" file.
bool SaveDxt1Dds(const std::string& path, const Rgba& image);
// The same as DXT5: the colour blocks of DXT1 with the alpha in eight steps per block.
bool SaveDxt5Dds(const std::string& path, const Rgba& image);
bool SavePng(const std::string& path, const Rgba& image);

bool SaveBytes(const std::string& path, const void* data, size_t size);

}  // namespace CourseGen
