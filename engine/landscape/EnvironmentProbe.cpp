// The environment probe: the surroundings of the first tee (the sky box and a large flat ground in the
// tee zone's colours) captured once per course into the prefiltered cube map "cube128", and six ambient
// colours, one per cube face, for the render globals.
#include "engine/landscape/Environment.h"

#include "engine/core/Log.h"
#include "engine/landscape/ZoneStorage.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "engine/scene/Entity.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Sky.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

// The world picture of the zone under a point: the ground the probe sees.
Zek::CStrL GroundPicturePath(const Zek::Vector3& at)
{
    // Sixty-four bytes are enough: two ints of at most 11 characters each, plus the fixed text,
    // come to about 35.
    char path[64];
    const int cx = Landscape_GridCell(at.x, 1.0f / kZoneSize);
    const int cz = Landscape_GridCell(at.z, 1.0f / kZoneSize);
    // Folder names step by 4096 per grid cell, so cell (1, -2) gives "p4096_-8192/world.dds".
    std::snprintf(path, sizeof(path), "p%d_%d/world.dds", cx * 4096, cz * 4096);
    return MakeCoursePath(nullptr, path);
}
constexpr int kTriangles = 2;
// The height is fixed, so the y of the tee plays no part. The warning in RenderProbe spells out
// the same 20 in its text; change both together.
constexpr float kProbeHeight = 20.0f;

// Entry i belongs to cube face i, in the order +X, -X, +Y, -Y, +Z, -Z that the face argument of
// AttachTextureToRenderTarget counts in. Capture and prefilter share both tables, so their faces
// line up.
const Zek::Vector3 kFaceLook[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// The side faces use -Y as up, as cube map faces are stored upside down. The two vertical faces
// look along Y and so need an up vector along Z.
const Zek::Vector3 kFaceUp[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};

// A flat square of size metres on a side in cells x cells, the texture repeating once per cell.
void BuildGroundGrid(GlGeom& geom, const Zek::Vector3& centre, float size, int cells)
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    // A row has one vertex more than it has cells. The indices are 16 bits wide, so cells may be
    // 255 at most (256 x 256 vertices); the probe's 40 cells make 1681.
    const int n = cells + 1;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
        {
            const float fx = static_cast<float>(x) / cells - 0.5f;
            const float fz = static_cast<float>(z) / cells - 0.5f;
            vertices.insert(vertices.end(), {centre.x + fx * size, 0.0f, centre.z + fz * size, static_cast<float>(x),
                                             static_cast<float>(z)});
        }
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
        {
            // The corners are a (x, z), b (x+1, z), c (x, z+1) and d (x+1, z+1). With n = 41, cell
            // x = 2, z = 1 gives 43, 44, 84, 85. Both triangles share the edge b-c and wind the
            // same way, facing up.
            const uint16_t a = static_cast<uint16_t>(z * n + x);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + n);
            const uint16_t d = static_cast<uint16_t>(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    geom.Create(gLayoutP3T, vertices.data(), n * n, false, indices.data(), static_cast<int32_t>(indices.size()), 0, 0);
}

// The unit box around the origin: 24 vertices, 36 indices.
void BuildUnitBox(GlGeom& geom)
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2)
        {
            // Three floats make a vertex, so this is the number of the side's first corner: 0, 4,
            // 8 and so on up to 20.
            const uint16_t first = static_cast<uint16_t>(vertices.size() / 3);
            for (int k = 0; k < 4; ++k)
            {
                float p[3];
                p[axis] = 0.5f * sign;
                // The two bits of k choose the corner: 0 is (-, -), 1 is (+, -), 2 is (-, +), 3 is
                // (+, +). The triangles 0-1-2 and 2-1-3 meet along the diagonal 1-2.
                p[(axis + 1) % 3] = (k & 1) ? 0.5f : -0.5f;
                p[(axis + 2) % 3] = (k & 2) ? 0.5f : -0.5f;
                vertices.insert(vertices.end(), {p[0], p[1], p[2]});
            }
            indices.insert(indices.end(), {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                                           static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 1),
                                           static_cast<uint16_t>(first + 3)});
        }
    geom.Create(gLayoutP3, vertices.data(), 24, false, indices.data(), 36, 0, 0);
}

// Setup comes first, then any number of RenderCube or ComputeAmbientCube calls, then Release.
// Setup leaves its frame buffer pushed on the renderer and there is no destructor, so a missing
// Release would leave later drawing aimed at the probe's target.
struct EnvironmentProbe
{
    Zek::Vector3 position;
    Zek::Matrix4 faceMatrix[6];
    Zek::Matrix4 faceView[6];
    // Borrowed from the sky entity, which has to live until Release; null when there is no sky to
    // draw.
    SkyBox* skyBox = nullptr;
    GlGeom groundGeometry;
    Material* groundMaterial = nullptr;
    FrameBuffer* frameBuffer = nullptr;

    void Setup(const Zek::Vector3& at, Entity* sky)
    {
        position = Zek::Vector3(at.x, kProbeHeight, at.z);
        // Ninety degrees at aspect 1 makes the six views meet edge to edge without gap or overlap.
        // RenderCube repeats the near and far distances 2 and 20000 in its camera source, so they
        // have to change together.
        const Zek::Matrix4 projection = Zek::Matrix4::Perspective(90.0f, 1.0f, 2.0f, 20000.0f);
        for (int i = 0; i < 6; ++i)
        {
            faceView[i] = Zek::Matrix4::LookAt(position, position + kFaceLook[i], kFaceUp[i]);
            faceMatrix[i] = projection * faceView[i];
        }
        // 10240 over 40 cells repeats the ground picture every 256 units. The far corners lie
        // about 7240 away, well inside the far plane.
        BuildGroundGrid(groundGeometry, Zek::Vector3(position.x, 0.0f, position.z), 10240.0f, 40);
        groundMaterial = gResourceFactory.GetMaterial("GroundPlane", false, "");
        if (groundMaterial)
        {
            // The path and sampling arguments repeat those of RenderProbe, whose queued callback
            // holds this picture while the probe is drawn.
            gEnvironment.probeGroundPath = GroundPicturePath(at);
            Texture* ground = gResourceFactory.GetTexture(gEnvironment.probeGroundPath.GetBuffer(), FILTER_DEFAULT,
                                                          WRAP_REPEAT, 0, true, 0);
            groundMaterial->SetTexture(TEXKIND_ALBEDO, ground);
            if (ground)
                gResourceFactory.ReleaseTexture(&ground);
        }
        Entity* box = sky ? sky->FindChild("SkyBox") : nullptr;
        skyBox = box ? static_cast<SkyBox*>(box->FindComponent(SkyBox::kTypeId)) : nullptr;
        frameBuffer = gRenderer->CreateFrameBuffer();
        gRenderer->PushFrameBuffer(frameBuffer, true);
    }

    // The caller owns the returned cube and destroys it; null means it could not be created. The
    // faces are attached to the frame buffer that Setup pushed.
    Texture* RenderCube(int edge)
    {
        Texture* cube = gRenderer->CreateCubeTexture("cubemap", edge, PF_888, FILTER_TRILINEAR, WRAP_CLAMP);
        if (!cube)
            return nullptr;
        gEnvironment.UpdateLighting();
        for (int face = 0; face < 6; ++face)
        {
            gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, cube, 0, true, face);
            gRenderer->CheckFrameBuffer();
            RenderCameraSource source{nullptr, position, faceView[face], faceMatrix[face], 2.0f, 20000.0f, true};
            PushRenderCamera(&source);
            gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
            // Emptied for each face, so that entries of the previous face or of other drawing do
            // not end up in this one.
            gRenderQueue.ClearLists();
            if (skyBox)
                skyBox->Submit(nullptr);
            gRenderQueue.Sort();
            gRenderQueue.DrawLayers(false, 0, 4);
            // The ground follows the sky because only a colour target is attached and cleared
            // here, so what is drawn later covers what was drawn before.
            if (groundMaterial && groundMaterial->program)
            {
                gRenderer->BindMaterial(groundMaterial);
                StdUniforms_PerFrame(groundMaterial->program);
                // The grid's vertices are already in world coordinates, so the face matrix serves
                // without a model matrix.
                gRenderer->SetUniformMatrix4(STDU_MVP, faceMatrix[face]);
                gRenderer->SetUniformVec4ByName("_AlbedoColor", Zek::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
                gRenderer->DrawGeom(&groundGeometry, 0, -1, kTriangles);
            }
            // The camera was pushed by address and source ends with this iteration, so it has to
            // be popped here.
            PopRenderCamera();
        }
        return cube;
    }

    // Averages a 16 x 16 capture of each face into one colour from 0 to 1. A face that cannot be
    // read stays black.
    void ComputeAmbientCube(Zek::Vector3 out[6])
    {
        Texture* cube = RenderCube(16);
        for (int face = 0; face < 6; ++face)
        {
            // The buffer size, the edge passed to RenderCube and the 256 in the loop below belong
            // together. Four bytes come per pixel, of which the alpha is skipped.
            uint8_t pixels[16 * 16 * 4] = {};
            out[face] = Zek::Vector3(0.0f, 0.0f, 0.0f);
            if (!cube || !gRenderer->ReadTextureLevel(cube, pixels, 0, PF_8888, face))
                continue;
            float sum[3] = {};
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 3; ++c)
                    sum[c] += pixels[i * 4 + c];
            // Divides by the pixel count and by the byte range: 256 pixels of 255 sum to 65280,
            // which gives 1.0.
            out[face] = Zek::Vector3(sum[0], sum[1], sum[2]) * (1.0f / 256.0f / 255.0f);
        }
        if (cube)
            gRenderer->DestroyTexture(cube);
    }

    void Release()
    {
        if (groundMaterial)
            gResourceFactory.ReleaseMaterial(&groundMaterial);
        groundGeometry.Destroy();
        skyBox = nullptr;
        // Popped before it is destroyed, so the renderer does not keep a dead frame buffer on its
        // stack.
        gRenderer->PopFrameBuffer();
        gRenderer->DestroyFrameBuffer(frameBuffer);
    }
};

// Draws a box into every face of eight mip levels of destination, with the roughness rising from
// level to level. Without the material the destination stays as it came.
void PrefilterEnvironmentMap(Texture* source, Texture* destination)
{
    Material* material = gResourceFactory.GetMaterial("PbrPrefilter", false, "");
    if (!material || !material->program)
    {
        if (material)
            gResourceFactory.ReleaseMaterial(&material);
        return;
    }
    Zek::Matrix4 faces[6];
    const Zek::Matrix4 projection = Zek::Matrix4::Ortho(-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 100.0f);
    for (int i = 0; i < 6; ++i)
        faces[i] = projection * Zek::Matrix4::LookAt(Zek::Vector3(0.0f, 0.0f, 0.0f), kFaceLook[i], kFaceUp[i]);
    GlGeom box;
    BuildUnitBox(box);
    FrameBuffer* frameBuffer = gRenderer->CreateFrameBuffer();
    gRenderer->PushFrameBuffer(frameBuffer, true);
    gRenderer->BindMaterial(material);
    gRenderer->BindTexture(0, source);
    gRenderer->SetUniformIntByName("_EnvMap", 0);
    // Eight levels take an edge of 128 down to 1, which ties this count to the size of "cube128".
    for (int level = 0; level < 8; ++level)
    {
        // Levels 0 to 4 get 0, 0.25, 0.5, 0.75 and 1; levels 5 to 7 stay at 1.
        gRenderer->SetUniformFloatByName("_Roughness", std::fmin(level / 4.0f, 1.0f));
        for (int face = 0; face < 6; ++face)
        {
            gRenderer->AttachTextureToRenderTarget(ATTACH_COLOR0, destination, level, true, face);
            gRenderer->CheckFrameBuffer();
            gRenderer->Clear(CLEAR_COLOR, Zek::Vector4(0.0f, 0.0f, 0.0f, 1.0f), 1.0f);
            gRenderer->SetUniformMatrix4(STDU_MVP, faces[face]);
            gRenderer->DrawGeom(&box, 0, 36, kTriangles);
        }
    }
    gRenderer->PopFrameBuffer();
    gResourceFactory.ReleaseMaterial(&material);
    gRenderer->DestroyFrameBuffer(frameBuffer);
    box.Destroy();
}
}  // namespace

void CEnvironment::RenderProbe(Entity* skyRoot, const Zek::Vector3& firstTee)
{
    Zek::Vector3 tee = firstTee;
    if (!Landscape_IsCoursePosition(tee))
    {
        gLog.Warning("The first tee (%g, %g, %g) is not on the course: the environment probe stands at (0, 20, 0)",
                     tee.x, tee.y, tee.z);
        tee = Zek::Vector3(0.0f, 0.0f, 0.0f);
    }
    probePosition = Zek::Vector3(tee.x, kProbeHeight, tee.z);
    if (!gRenderer)
        return;
    // The ground's picture comes in with the course's other pictures: the probe is drawn once they are in,
    // holding the picture meanwhile.
    struct GroundHold
    {
        Texture* texture = nullptr;
        ~GroundHold()
        {
            if (texture)
                gResourceFactory.ReleaseTexture(&texture);
        }
    };
    // Shared with the queued callback, so the picture is released when the last copy of that
    // callback is gone.
    auto ground = std::make_shared<GroundHold>();
    probeGroundPath = GroundPicturePath(tee);
    ground->texture =
        gResourceFactory.GetTexture(probeGroundPath.GetBuffer(), FILTER_DEFAULT, WRAP_REPEAT, 0, true, 0);
    // The callback keeps plain pointers to this object and to skyRoot, so both must still exist
    // when the loader runs it; the tee is copied.
    gResourceLoader.Queue(nullptr,
                          [this, skyRoot, tee, ground](int64_t&)
                          {
                              DrawProbe(skyRoot, tee);
                              return true;
                          });
}

void CEnvironment::DrawProbe(Entity* skyRoot, const Zek::Vector3& tee)
{
    EnvironmentProbe probe;
    probe.Setup(tee, skyRoot);
    probe.ComputeAmbientCube(gRenderGlobals.ambientCube);
    Texture* capture = probe.RenderCube(512);
    probe.Release();
    // Without a capture the previous environment map stays in use, since it is destroyed only
    // further down.
    if (!capture)
        return;
    gRenderer->GenerateMipmaps(capture);
    if (environmentMap)
        gRenderer->DestroyTexture(environmentMap);
    environmentMap = gRenderer->CreateCubeTexture("cube128", 128, PF_888, FILTER_TRILINEAR, WRAP_CLAMP);
    if (environmentMap)
    {
        // The prefilter attaches levels 0 to 7 as render targets, so the mip chain has to exist
        // before it runs.
        gRenderer->GenerateMipmaps(environmentMap);
        PrefilterEnvironmentMap(capture, environmentMap);
    }
    gRenderer->DestroyTexture(capture);
}
