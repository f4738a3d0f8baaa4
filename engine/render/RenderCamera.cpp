/*
 * Keeps the camera record that draws read, along with the sun and ambient light, in the single
 * global gRenderGlobals. Pushing a camera saves the current record on a small stack and copies the
 * source over it; popping brings the saved one back. The projection functions in between replace
 * just the record's viewProjection. Light setters change values in memory, and UploadLightingBlock
 * has to follow before shaders see them. CameraMatrices works apart from the global and recomputes
 * its matrices on request from dirty bits.
 */
#include "engine/render/RenderCamera.h"

#include "engine/render/Renderer.h"

#include "engine/core/Log.h"

#include <cmath>

RenderGlobals gRenderGlobals;

namespace
{

// Works from the record alone and never looks at its camera pointer, so it also serves records
// without a camera.
class RecordCameraUniforms final : public IRenderCameraUniforms
{
public:
    void SetShaderUniforms(const RenderCamera& current) override { RenderCamera_UploadZBuffer(current); }
};

RecordCameraUniforms sRecordCameraUniforms;

}  // namespace

IRenderCameraUniforms* gRenderCameraUniforms = &sRecordCameraUniforms;

void RenderCamera_SetUniforms(IRenderCameraUniforms* uniforms)
{
    // Stores the bare pointer without taking ownership, so the object must outlive its time as the
    // installed one.
    gRenderCameraUniforms = uniforms ? uniforms : &sRecordCameraUniforms;
}

RenderGlobals::RenderGlobals()
{
    current.position = Zek::Vector3(0, 0, 0);
    current.view = Zek::Matrix4(Zek::kIdentity);
    current.viewProjection = Zek::Matrix4(Zek::kIdentity);
    current.zNear = 1.0f;
    current.zFar = 100.0f;
    current.orthographic = 1;
    current.camera = nullptr;
    projectionBackup = Zek::Matrix4(Zek::kIdentity);
    // RenderCamera has members without initialisers, so the stack entries are filled from the
    // start record rather than left undefined.
    for (RenderCamera& c : stack)
        c = current;
    SetSun(Zek::Vector3(0, 1, 0), Zek::Color(255, 255, 255, 255), 1.0f);
    SetAmbient(Zek::Color(255, 255, 0, 255), 1.0f);
}

Zek::Vector3 GammaToLinear(const Zek::Vector3& c)
{
    return Zek::Vector3(std::pow(c.x, gGammaPower), std::pow(c.y, gGammaPower), std::pow(c.z, gGammaPower));
}

Zek::Vector4 GammaToLinear(const Zek::Vector4& c)
{
    return Zek::Vector4(GammaToLinear(Zek::Vector3(c.x, c.y, c.z)), c.w);
}

// The colour is scaled to 0..1 and made linear before intensity multiplies it, so intensity scales
// linear light: 255 at intensity 2 gives 2.0. Alpha is ignored.
void RenderGlobals::SetSun(const Zek::Vector3& direction, const Zek::Color& color, float intensity)
{
    sunDirection = direction;
    sunColor = GammaToLinear(Zek::Vector3(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f)) * intensity;
}

// The intensity is kept apart in w, squared, instead of being multiplied into the colour: 0.5 is
// stored as 0.25.
void RenderGlobals::SetAmbient(const Zek::Color& color, float intensity)
{
    ambient = Zek::Vector4(GammaToLinear(Zek::Vector3(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f)),
                           intensity * intensity);
}

void RenderGlobals::FillLightingBlock(float out[36]) const
{
    // Each row is one vec4, so a three-component vector never straddles rows; w fills the fourth
    // float.
    auto put = [out](int row, const Zek::Vector3& v, float w)
    {
        out[row * 4 + 0] = v.x;
        out[row * 4 + 1] = v.y;
        out[row * 4 + 2] = v.z;
        out[row * 4 + 3] = w;
    };
    put(0, sunColor, 1.0f);
    put(1, sunDirection, 1.0f);
    // The six cube colours take rows 2 to 7, so ambient lands in row 8, floats 32 to 35. The
    // shader block must keep this order.
    for (int i = 0; i < 6; ++i)
        put(2 + i, ambientCube[i], ambientCubeScale);
    put(8, Zek::Vector3(ambient.x, ambient.y, ambient.z), ambient.w);
}

void RenderGlobals::UploadLightingBlock()
{
    // Does nothing until a renderer and a buffer exist; the values remain for a later upload.
    if (!gRenderer || lightingBuffer == 0)
        return;
    float block[36];
    FillLightingBlock(block);
    gRenderer->UpdateUniformBuffer(static_cast<uint32_t>(lightingBuffer), 0, sizeof(block), block);
}

void PushRenderCamera(const RenderCameraSource* source)
{
    RenderGlobals& g = gRenderGlobals;
    if (!source || g.stackCount == 4)
    {
        gLog.Warning("Could not assign render camera");
        return;
    }
    // Saves the old record before the lines below overwrite it. Four pushes can be open at once.
    g.stack[g.stackCount++] = g.current;
    g.current.position = source->position;
    g.current.view = source->view;
    g.current.viewProjection = source->viewProjection;
    g.current.zNear = source->zNear;
    g.current.zFar = source->zFar;
    g.current.orthographic = source->perspective ? 0 : 1;
    g.current.camera = source->camera;
}

void PopRenderCamera()
{
    RenderGlobals& g = gRenderGlobals;
    if (g.stackCount == 0)
    {
        gLog.Warning("Stack underflow in PopRenderCamera()");
        return;
    }
    // Restores the whole record, which also undoes position and projection changes made since the
    // push.
    g.current = g.stack[--g.stackCount];
}

// Changes the position alone; view and viewProjection keep the old viewpoint.
void SetRenderCameraPosition(const Zek::Vector3& position)
{
    gRenderGlobals.current.position = position;
}

void SetRenderCameraProjection(const Zek::Matrix4& viewProjection)
{
    gRenderGlobals.current.viewProjection = viewProjection;
}

// There is one backup, so overrides do not nest: a second one before the restore saves the first
// override's matrix and the original is lost.
void OverrideRenderProjection(const Zek::Matrix4& viewProjection)
{
    gRenderGlobals.projectionBackup = gRenderGlobals.current.viewProjection;
    gRenderGlobals.current.viewProjection = viewProjection;
}

void RestoreRenderProjection()
{
    gRenderGlobals.current.viewProjection = gRenderGlobals.projectionBackup;
}

void UpdateGuiProjection()
{
    // The size is read at the time of the call, so call this again after a resize. The replaced
    // viewProjection is not backed up.
    const float w = gRenderer ? static_cast<float>(gRenderer->GetWidth()) : 1.0f;
    const float h = gRenderer ? static_cast<float>(gRenderer->GetHeight()) : 1.0f;
    gRenderGlobals.current.viewProjection = Zek::Matrix4::Ortho(0.0f, w, h, 0.0f, 0.0f, 100.0f);
}

void SetUnitGuiProjection()
{
    gRenderGlobals.current.viewProjection = Zek::Matrix4::Ortho(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 100.0f);
}

// Writes to out and leaves the current camera alone. A viewport at 100, 50 of 640 x 480 passes
// 100, 740, 530 and 50 as its edges.
void MakeViewportOrtho(Zek::Matrix4& out)
{
    const ViewportRect vp = gRenderer ? gRenderer->GetViewport() : ViewportRect{0, 0, 1, 1};
    out = Zek::Matrix4::Ortho(static_cast<float>(vp.x), static_cast<float>(vp.x + vp.width),
                              static_cast<float>(vp.y + vp.height), static_cast<float>(vp.y), 0.0f, 100.0f);
}

// ---- Camera component matrices ----

const Zek::Matrix4& CameraMatrices::GetViewMatrix(const Zek::Matrix4* world)
{
    if (dirty & DIRTY_VIEW)
    {
        // The world matrix, not the local one: a camera on a child entity must see from where it is.
        if (world)
            view = world->InverseRigid();
        // Cleared even when world is null, so the view is not retried until someone sets the bit
        // again.
        dirty &= ~DIRTY_VIEW;
    }
    return view;
}

const Zek::Matrix4& CameraMatrices::GetProjectionMatrix()
{
    if (dirty & DIRTY_PROJECTION)
    {
        // The half sizes count only without perspective, and infinite only with it; the infinite
        // form takes no far plane.
        if (!perspective)
            computedProjection = Zek::Matrix4::Ortho(-halfWidth, halfWidth, halfHeight, -halfHeight, zNear, zFar);
        else if (infinite)
            computedProjection = Zek::Matrix4::PerspectiveInfiniteReversed(fovY, aspect, zNear);
        else
            computedProjection = Zek::Matrix4::Perspective(fovY, aspect, zNear, zFar);
        // A matrix written to projection from outside lasts until the next recompute, while
        // computedProjection keeps the one built from the parameters.
        projection = computedProjection;
        dirty &= ~DIRTY_PROJECTION;
    }
    return projection;
}

const Zek::Matrix4& CameraMatrices::GetViewProjection(const Zek::Matrix4* world)
{
    // Tests its own bit alone, so a moved camera needs DIRTY_VIEW and DIRTY_VIEW_PROJECTION, 1 + 4
    // = 5. With 5 the view is rebuilt, the projection reused, both products redone, and dirty ends
    // at 0.
    if (dirty & DIRTY_VIEW_PROJECTION)
    {
        const Zek::Matrix4& v = GetViewMatrix(world);
        // Must come before the frustum line, because GetProjectionMatrix is what refreshes
        // computedProjection.
        viewProjection = GetProjectionMatrix() * v;
        frustum.FromMatrix(computedProjection * v);
        dirty &= ~DIRTY_VIEW_PROJECTION;
    }
    return viewProjection;
}
