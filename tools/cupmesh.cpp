// cupmesh <run folder>: the hole's cup, "content_parvane/meshes/hvg_cup.msh", generated at build time: a
// regulation cup (108 mm across, 102 mm deep) as seen from above the green: the inner wall with its
// normals toward the axis, the bottom facing up, and a 6 mm lip of liner that catches the light at the
// rim. The file's axes are z-up (see engine/render/MeshFile.h); the rim lies at z = 0.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
struct Vertex
{
    float p[3];
    float n[3];
    float uv[2];
};

constexpr float kRadius = 0.054f;
constexpr float kDepth = 0.102f;
constexpr float kLip = 0.006f;
constexpr int kSegments = 32;

void AddQuadStrip(std::vector<int32_t>& idx, int first, int count)
{
    // Two rings of count + 1 vertices each, the second after the first; counter-clockwise from the side
    // the normals face.
    for (int s = 0; s < count; ++s)
    {
        const int a = first + s, b = a + count + 1;
        idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
}

void BuildCup(std::vector<Vertex>& v, std::vector<int32_t>& idx)
{
    const float pi = 3.14159265f;
    // Inner wall: top ring, then bottom ring; normals inward.
    const int wall = int(v.size());
    for (int ring = 0; ring < 2; ++ring)
    {
        for (int s = 0; s <= kSegments; ++s)
        {
            const float a = 2.0f * pi * float(s) / kSegments;
            const float c = std::cos(a), sn = std::sin(a);
            const float z = ring == 0 ? 0.0f : -kDepth;
            v.push_back({{kRadius * c, kRadius * sn, z}, {-c, -sn, 0.0f}, {float(s) / kSegments, float(ring)}});
        }
    }
    AddQuadStrip(idx, wall, kSegments);

    // Bottom: a fan around the centre, facing up.
    const int centre = int(v.size());
    v.push_back({{0.0f, 0.0f, -kDepth}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.5f}});
    for (int s = 0; s <= kSegments; ++s)
    {
        const float a = 2.0f * pi * float(s) / kSegments;
        v.push_back({{kRadius * std::cos(a), kRadius * std::sin(a), -kDepth},
                     {0.0f, 0.0f, 1.0f},
                     {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}});
    }
    for (int s = 0; s < kSegments; ++s)
        idx.insert(idx.end(), {centre, centre + 1 + s, centre + 2 + s});

    // Lip: a flat ring just inside the rim, a hair below the green so the grass does not flicker over it.
    const int lip = int(v.size());
    for (int ring = 0; ring < 2; ++ring)
    {
        const float r = ring == 0 ? kRadius : kRadius - kLip;
        for (int s = 0; s <= kSegments; ++s)
        {
            const float a = 2.0f * pi * float(s) / kSegments;
            v.push_back(
                {{r * std::cos(a), r * std::sin(a), -0.002f}, {0.0f, 0.0f, 1.0f}, {float(s) / kSegments, 1.0f}});
        }
    }
    AddQuadStrip(idx, lip, kSegments);
}

bool WriteMsh(const std::string& path, const char* material, const std::vector<Vertex>& vertices,
              const std::vector<int32_t>& indices)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const int32_t head[2] = {1, 1};
    char name[64] = {};
    std::snprintf(name, sizeof(name), "%s", material);
    const int32_t counts[2] = {int32_t(vertices.size()), int32_t(indices.size())};
    bool ok = std::fwrite(head, sizeof(head), 1, f) == 1;
    ok = ok && std::fwrite(name, sizeof(name), 1, f) == 1;
    ok = ok && std::fwrite(counts, sizeof(counts), 1, f) == 1;
    ok = ok && std::fwrite(vertices.data(), sizeof(Vertex), vertices.size(), f) == vertices.size();
    ok = ok && std::fwrite(indices.data(), sizeof(int32_t), indices.size(), f) == indices.size();
    return std::fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv)
{
    static_assert(sizeof(Vertex) == 32, "the file's vertex is 32 bytes");
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: cupmesh <run folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/content_parvane/meshes";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::vector<Vertex> v;
    std::vector<int32_t> idx;
    BuildCup(v, idx);
    const std::string path = folder + "/hvg_cup.msh";
    if (!WriteMsh(path, "Default Material", v, idx))
    {
        std::fprintf(stderr, "cupmesh: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
