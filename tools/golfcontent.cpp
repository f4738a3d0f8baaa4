// golfcontent <run folder>: the golf play's generated content, written into the run folder:
//   content_parvane/meshes/golfball.msh      a round white ball (material "golfball")
//   content_parvane/meshes/flag_marker.msh   a five-point arrow that hangs over the pin (material "flag_marker")
//   content_halvekgolf/sounds/fairway.ogg    the ball striking the ground
//   content_parvane/sounds/{rough,fairway,sand,tree,water}.ogg   the course's surface sounds
//   content_parvane/sounds/in_cup.ogg          the ball dropping into the cup
//   content_parvane/textures/decal_{red,blue}ring.tga   the rings laid on the ground around the pin
//   content_parvane/textures/fx_sand.tga     a soft grain of sand for the sand effect (material "fx_sand")
//   content_parvane/textures/pin_flag.tga    the flag on the pin (material "golf_flag")
//   content_parvane/hv/prefabs/SandFX.prefab  the sand thrown up by a ball played from a bunker
//   content_parvane/hv/AllRounds_results.json.json  the round statistics the HUD's hints quote
// The output is the same on every run (fixed random seeds).
#include <sndfile.h>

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

// ".msh": int32 version 1, int32 part count, per part a 64-byte material name, vertex and index counts, the
// 32-byte vertices and the int32 indices. The file's axes are z-up.
bool WriteMsh(const std::string& path, const char* material, const std::vector<Vertex>& vertices,
              const std::vector<int32_t>& indices)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
    {
        std::fprintf(stderr, "golfcontent: cannot write %s\n", path.c_str());
        return false;
    }
    const int32_t header[2] = {1, 1};
    char name[64] = {};
    std::strncpy(name, material, sizeof(name) - 1);
    const int32_t counts[2] = {static_cast<int32_t>(vertices.size()), static_cast<int32_t>(indices.size())};
    bool ok = std::fwrite(header, sizeof(header), 1, f) == 1 && std::fwrite(name, sizeof(name), 1, f) == 1 &&
              std::fwrite(counts, sizeof(counts), 1, f) == 1 &&
              std::fwrite(vertices.data(), sizeof(Vertex), vertices.size(), f) == vertices.size() &&
              std::fwrite(indices.data(), sizeof(int32_t), indices.size(), f) == indices.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// A UV sphere of radius 1: smooth enough at a ball's size on screen, with a seam-free normal field.
void BuildBall(std::vector<Vertex>& v, std::vector<int32_t>& idx)
{
    const int rings = 16;
    const int segments = 24;
    const float pi = 3.14159265f;
    for (int r = 0; r <= rings; ++r)
    {
        const float phi = pi * static_cast<float>(r) / rings;
        for (int s = 0; s <= segments; ++s)
        {
            const float theta = 2.0f * pi * static_cast<float>(s) / segments;
            Vertex x;
            x.n[0] = std::sin(phi) * std::cos(theta);
            x.n[1] = std::sin(phi) * std::sin(theta);
            x.n[2] = std::cos(phi);
            std::memcpy(x.p, x.n, sizeof(x.p));
            x.uv[0] = static_cast<float>(s) / segments;
            x.uv[1] = static_cast<float>(r) / rings;
            v.push_back(x);
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            const int a = r * (segments + 1) + s;
            const int b = a + segments + 1;
            // Counter-clockwise seen from outside.
            idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
}

// A downward arrow 2.4 m wide and 5 m tall whose tip sits 3 m above the pin, facing the camera (-y in the
// file is +z in the game, where the marker's front looks). v runs along the arrow, so the scroll moves
// its stripes toward the pin. The loader scales positions by 1/8.
void BuildMarker(std::vector<Vertex>& v, std::vector<int32_t>& idx)
{
    const float s = 8.0f;
    const float pts[5][3] = {
        {0.0f, 3.0f, 0.0f}, {1.2f, 5.0f, 0.0f}, {0.6f, 8.0f, 0.0f}, {-0.6f, 8.0f, 0.0f}, {-1.2f, 5.0f, 0.0f}};
    for (const auto& p : pts)
    {
        Vertex x;
        x.p[0] = p[0] * s;
        x.p[1] = 0.0f;
        x.p[2] = p[1] * s;
        x.n[0] = 0.0f;
        x.n[1] = -1.0f;
        x.n[2] = 0.0f;
        x.uv[0] = (p[0] + 1.2f) / 2.4f;
        x.uv[1] = -(p[1] - 3.0f) / 5.0f;  // the loader negates v
        v.push_back(x);
    }
    idx = {0, 1, 4, 1, 2, 4, 2, 3, 4};
}

// ---------------------------------------------------------------------------------------------------
// Pictures

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows from the top
};

// An uncompressed 32-bit TGA, rows stored from the top (descriptor bit 5), 8 alpha bits.
bool WriteTga(const std::string& path, const Picture& picture)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
    {
        std::fprintf(stderr, "golfcontent: cannot write %s\n", path.c_str());
        return false;
    }
    uint8_t header[18] = {};
    header[2] = 2;
    header[12] = static_cast<uint8_t>(picture.width & 0xff);
    header[13] = static_cast<uint8_t>(picture.width >> 8);
    header[14] = static_cast<uint8_t>(picture.height & 0xff);
    header[15] = static_cast<uint8_t>(picture.height >> 8);
    header[16] = 32;
    header[17] = 0x28;
    std::vector<uint8_t> bgra(picture.rgba.size());
    for (size_t i = 0; i + 3 < bgra.size(); i += 4)
    {
        bgra[i] = picture.rgba[i + 2];
        bgra[i + 1] = picture.rgba[i + 1];
        bgra[i + 2] = picture.rgba[i];
        bgra[i + 3] = picture.rgba[i + 3];
    }
    bool ok = std::fwrite(header, sizeof(header), 1, f) == 1 && std::fwrite(bgra.data(), bgra.size(), 1, f) == 1;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// A ring whose outer edge lies at 0.9375 of the picture's half width (the ring decal's base size), a band
// 7% of the half width wide with soft edges, a faint tint inside and four gaps, so that its turning
// shows.
Picture Ring(uint8_t r, uint8_t g, uint8_t b)
{
    Picture p;
    p.width = 256;
    p.height = 256;
    p.rgba.assign(static_cast<size_t>(p.width * p.height * 4), 0);
    const float pi = 3.14159265f;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const float u = (static_cast<float>(x) + 0.5f) / p.width * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / p.height * 2.0f - 1.0f;
            const float d = std::sqrt(u * u + v * v);
            const float edge = 2.0f / p.width;
            const float outer = std::fmin(std::fmax((0.9375f - d) / edge, 0.0f), 1.0f);
            const float inner = std::fmin(std::fmax((d - 0.8675f) / edge, 0.0f), 1.0f);
            float band = outer * inner;
            // Gaps of 10 degrees every 90 degrees.
            const float angle = std::atan2(v, u) * 180.0f / pi + 360.0f;
            const float inGap = std::fmod(angle + 5.0f, 90.0f);
            if (inGap < 10.0f)
                band *= 0.25f;
            const float tint = d < 0.8675f ? 0.1f : 0.0f;
            const float alpha = std::fmax(band * 0.9f, tint);
            uint8_t* px = &p.rgba[static_cast<size_t>((y * p.width + x) * 4)];
            px[0] = r;
            px[1] = g;
            px[2] = b;
            px[3] = static_cast<uint8_t>(alpha * 255.0f + 0.5f);
        }
    return p;
}

// A soft round puff of sand: sand-coloured, its alpha falling off from the centre.
Picture SandGrain()
{
    Picture p;
    p.width = 64;
    p.height = 64;
    p.rgba.assign(static_cast<size_t>(p.width * p.height * 4), 0);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const float u = (static_cast<float>(x) + 0.5f) / p.width * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / p.height * 2.0f - 1.0f;
            const float d = std::sqrt(u * u + v * v);
            const float a = d >= 1.0f ? 0.0f : (1.0f - d) * (1.0f - d);
            uint8_t* px = &p.rgba[static_cast<size_t>((y * p.width + x) * 4)];
            px[0] = 200;
            px[1] = 172;
            px[2] = 120;
            px[3] = static_cast<uint8_t>(a * 250.0f + 0.5f);
        }
    return p;
}

// The flag on the pin: a red flag with a white hem and a white ball in its middle, the same from either
// side and either way up, since the cloth may show it mirrored.
Picture PinFlag()
{
    Picture p;
    p.width = 128;
    p.height = 128;
    p.rgba.assign(static_cast<size_t>(p.width * p.height * 4), 255);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const float u = (static_cast<float>(x) + 0.5f) / p.width * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / p.height * 2.0f - 1.0f;
            const float edge = std::fmax(std::fabs(u), std::fabs(v));
            const float d = std::sqrt(u * u + v * v);
            const bool white = edge > 0.9f || d < 0.36f;
            // A darker ring around the ball, as a dimple shadow.
            const bool rim = d >= 0.36f && d < 0.42f;
            uint8_t* px = &p.rgba[static_cast<size_t>((y * p.width + x) * 4)];
            px[0] = white ? 245 : rim ? 150 : 204;
            px[1] = white ? 245 : rim ? 8 : 16;
            px[2] = white ? 240 : rim ? 8 : 16;
            px[3] = 255;
        }
    return p;
}

// The sand effect's prefab: an entity whose first child holds a one-shot burst of particles thrown up
// and forward in a cone about the child's x axis, which the child's matrix turns upward. Gravity pulls
// the grains back down as they fade.
const char* const kSandPrefab =
    "{\"Name\":\"SandFX\",\"Children\":[{\"Name\":\"SandBurst\",\"Collide\":false,"
    "\"Matrix\":[0,1,0,-1,0,0,0,0,1],\"Components\":[{\"Type\":\"ParticleFX\",\"Looped\":false,"
    "\"NumParticles\":80,\"BurstLength\":0.12,\"LifeTime\":1.1,\"EmitterSpeed_x\":1.5,"
    "\"EmitterSpeed_y\":4.5,\"EmitterAngle_inner\":0,\"EmitterAngle_outer\":40,\"EmitterSize\":0.12,"
    "\"Forces_x\":0,\"Forces_y\":-7,\"Forces_z\":0,\"Growth\":0.5,\"Damping\":0.9,"
    "\"Material\":\"fx_sand\"}]}]}\n";

bool WriteText(const std::string& path, const char* text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
    {
        std::fprintf(stderr, "golfcontent: cannot write %s\n", path.c_str());
        return false;
    }
    const size_t n = std::strlen(text);
    bool ok = std::fwrite(text, 1, n, f) == n;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// ---------------------------------------------------------------------------------------------------
// Sounds

struct Noise
{
    uint32_t state;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

constexpr int kRate = 22050;

bool WriteOgg(const std::string& path, const std::vector<float>& samples)
{
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
    {
        std::fprintf(stderr, "golfcontent: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    double quality = 0.4;
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
    const sf_count_t n = static_cast<sf_count_t>(samples.size());
    const bool ok = sf_write_float(f, samples.data(), n) == n;
    return sf_close(f) == 0 && ok;
}

// A low thump with a short grassy rustle: the ball landing on short grass.
std::vector<float> Thud(float pitch, float rustle, float seconds, uint32_t seed)
{
    Noise noise{seed};
    std::vector<float> out(static_cast<size_t>(seconds * kRate));
    float low = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float t = static_cast<float>(i) / kRate;
        low += (noise.Next() - low) * 0.08f;
        const float body = std::sin(2.0f * 3.14159265f * pitch * t * (1.0f - 0.3f * t)) * std::exp(-t * 28.0f);
        out[i] = 0.8f * body + rustle * low * std::exp(-t * 14.0f);
    }
    return out;
}

// A filtered noise burst: sand or splashing water.
std::vector<float> Burst(float smoothing, float decay, float seconds, float wobble, uint32_t seed)
{
    Noise noise{seed};
    std::vector<float> out(static_cast<size_t>(seconds * kRate));
    float y = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float t = static_cast<float>(i) / kRate;
        y += (noise.Next() - y) * smoothing;
        const float envelope = (1.0f - std::exp(-t * 200.0f)) * std::exp(-t * decay);
        out[i] = 1.6f * y * envelope * (1.0f + wobble * std::sin(2.0f * 3.14159265f * 9.0f * t));
    }
    return out;
}

// A hollow knock of a few decaying partials: the ball hitting wood.
std::vector<float> Knock()
{
    std::vector<float> out(static_cast<size_t>(0.35f * kRate));
    const float partials[3][2] = {{420.0f, 1.0f}, {1130.0f, 0.5f}, {2210.0f, 0.25f}};
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float t = static_cast<float>(i) / kRate;
        float s = 0.0f;
        for (const auto& p : partials)
            s += p[1] * std::sin(2.0f * 3.14159265f * p[0] * t) * std::exp(-t * (18.0f + p[0] * 0.02f));
        out[i] = 0.6f * s;
    }
    return out;
}

// The ball dropping into the cup: a plastic knock and two smaller rattles after it.
std::vector<float> Rattle()
{
    std::vector<float> out(static_cast<size_t>(0.5f * kRate));
    const float hits[3][2] = {{0.0f, 1.0f}, {0.11f, 0.45f}, {0.19f, 0.25f}};
    const float partials[3][2] = {{780.0f, 1.0f}, {1910.0f, 0.6f}, {3340.0f, 0.3f}};
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float t = static_cast<float>(i) / kRate;
        float s = 0.0f;
        for (const auto& h : hits)
        {
            const float u = t - h[0];
            if (u < 0.0f)
                continue;
            for (const auto& p : partials)
                s += h[1] * p[1] * std::sin(2.0f * 3.14159265f * p[0] * u) * std::exp(-u * (40.0f + p[0] * 0.01f));
        }
        out[i] = 0.5f * s;
    }
    return out;
}

}  // namespace

// Accumulated statistics of many club golfers' rounds, as the hints show them: the share of putts holed
// by distance band (225-231), the average score from inside 30 m (174-176) and the average distance to
// the pin left by approach shots of each band (22-32, 162).
const char kRoundResults[] = R"({
  "stat_22_value": "24.1 m",
  "stat_23_value": "21.5 m",
  "stat_24_value": "18.9 m",
  "stat_26_value": "15.7 m",
  "stat_27_value": "13.2 m",
  "stat_28_value": "11.0 m",
  "stat_30_value": "9.1 m",
  "stat_31_value": "7.6 m",
  "stat_32_value": "6.4 m",
  "stat_162_value": "5.3 m",
  "stat_174_value": "3.1",
  "stat_175_value": "2.8",
  "stat_176_value": "2.5",
  "stat_225_value": "3%",
  "stat_226_value": "6%",
  "stat_228_value": "11%",
  "stat_230_value": "24%",
  "stat_231_value": "48%"
}
)";

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: golfcontent <run folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    std::filesystem::create_directories(root + "/content_parvane/meshes");
    std::filesystem::create_directories(root + "/content_parvane/sounds");
    std::filesystem::create_directories(root + "/content_halvekgolf/sounds");
    std::filesystem::create_directories(root + "/content_parvane/textures");
    std::filesystem::create_directories(root + "/content_parvane/hv/prefabs");

    bool ok = true;
    std::vector<Vertex> v;
    std::vector<int32_t> idx;
    BuildBall(v, idx);
    ok = WriteMsh(root + "/content_parvane/meshes/golfball.msh", "golfball", v, idx) && ok;
    v.clear();
    idx.clear();
    BuildMarker(v, idx);
    ok = WriteMsh(root + "/content_parvane/meshes/flag_marker.msh", "flag_marker", v, idx) && ok;

    const std::vector<float> fairway = Thud(95.0f, 0.5f, 0.3f, 11u);
    ok = WriteOgg(root + "/content_halvekgolf/sounds/fairway.ogg", fairway) && ok;
    ok = WriteOgg(root + "/content_parvane/sounds/fairway.ogg", fairway) && ok;
    ok = WriteOgg(root + "/content_parvane/sounds/rough.ogg", Thud(70.0f, 1.2f, 0.4f, 23u)) && ok;
    ok = WriteOgg(root + "/content_parvane/sounds/sand.ogg", Burst(0.5f, 9.0f, 0.45f, 0.0f, 37u)) && ok;
    ok = WriteOgg(root + "/content_parvane/sounds/tree.ogg", Knock()) && ok;
    ok = WriteOgg(root + "/content_parvane/sounds/water.ogg", Burst(0.15f, 3.5f, 1.0f, 0.4f, 51u)) && ok;
    ok = WriteOgg(root + "/content_parvane/sounds/in_cup.ogg", Rattle()) && ok;

    ok = WriteTga(root + "/content_parvane/textures/decal_redring.tga", Ring(235, 40, 30)) && ok;
    ok = WriteTga(root + "/content_parvane/textures/decal_bluering.tga", Ring(40, 110, 240)) && ok;
    ok = WriteTga(root + "/content_parvane/textures/fx_sand.tga", SandGrain()) && ok;
    ok = WriteTga(root + "/content_parvane/textures/pin_flag.tga", PinFlag()) && ok;
    ok = WriteText(root + "/content_parvane/hv/prefabs/SandFX.prefab", kSandPrefab) && ok;
    ok = WriteText(root + "/content_parvane/hv/AllRounds_results.json.json", kRoundResults) && ok;
    return ok ? 0 : 1;
}
