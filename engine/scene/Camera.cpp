/*
 * Keeps a camera's projection parameters and pose, and turns them into matrices on demand. Setters
 * store a value and mark bits in the shared dirty field. GetViewProjection pulls the stale view
 * and projection through their own getters, multiplies them and rebuilds the frustum in the same
 * step, so matrices and planes agree. Matrices handed in directly are kept by clearing their bit
 * after the store. Free functions create and delete camera entities, convert field of view and
 * route the renderer's camera uniforms to the component being rendered.
 */
#include "engine/scene/Camera.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/MathUtil.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Entity.h"

#include <cmath>

ZEK_POOLED_CLASS_POOL(CCamera, 0, Zek::TPool<CCamera>::kDefaultGrowth);

// Registered for the console; nothing reads it.
CConsoleVar c_speed("c_speed", 600.0f, 1.0f, -1.0f);

namespace
{

// The render camera's own uniforms come from the camera component the record was taken from.
class CameraComponentUniforms final : public IRenderCameraUniforms
{
public:
    void SetShaderUniforms(const RenderCamera& current) override
    {
        // The const is cast away because SetShaderUniforms may refresh the lazily computed
        // matrices and frustum. A record that was not taken from a component gets the depth values
        // only.
        if (current.camera)
            const_cast<CCamera*>(current.camera)->SetShaderUniforms();
        else
            RenderCamera_UploadZBuffer(current);
    }
};

// Static storage, because the renderer is handed its address and keeps using it until
// Camera_InstallRenderUniforms(false).
CameraComponentUniforms sCameraComponentUniforms;

}  // namespace

void Camera_InstallRenderUniforms(bool install)
{
    RenderCamera_SetUniforms(install ? &sCameraComponentUniforms : nullptr);
}

float Camera_RendererAspect()
{
    // A height of 0 would divide by zero below, so it counts as a square output.
    if (!gRenderer || gRenderer->GetHeight() == 0)
        return 1.0f;
    return static_cast<float>(gRenderer->GetWidth()) / static_cast<float>(gRenderer->GetHeight());
}

float HorizontalToVerticalFov(float hfov, float aspect)
{
    const float pi = Zek::kPi;
    // Halves the angle, scales its tangent by the aspect and doubles the result. For 90 degrees at
    // 16:9: tan 45 = 1, 1 / 1.778 = 0.5625, atan gives 29.4, so about 58.7 degrees vertically.
    return 2.0f * std::atan(std::tan(hfov * 0.5f * pi / 180.0f) / aspect) * 180.0f / pi;
}

CCamera* CreateCameraEntity(const char* name)
{
    Entity* e = new Entity(name, Zek::UniqueId());
    CCamera* camera = new CCamera();
    e->AddComponent(camera);
    return camera;
}

void DeleteCameraEntity(CCamera* camera)
{
    if (camera && camera->entity)
        camera->entity->Delete();
}

void CCamera::OnTransformChanged()
{
    dirty |= DIRTY_VIEW | DIRTY_VIEW_PROJECTION;
}

void CCamera::SetPerspective(float fovDegrees, float nearValue, float farValue, float aspectRatio)
{
    perspective = 1;
    if (fovDegrees > 0.0f)
        fov = fovDegrees;
    if (nearValue > 0.0f)
        zNear = nearValue;
    if (farValue > 0.0f)
        zFar = farValue;
    aspect = aspectRatio > 0.0f ? aspectRatio : Camera_RendererAspect();
    dirty |= DIRTY_PROJECTION | DIRTY_VIEW_PROJECTION;
}

void CCamera::SetPerspectiveHFov(float hfov, float nearValue, float farValue, float aspectRatio)
{
    // The aspect has to be settled before the conversion, which divides by it. SetPerspective then
    // resolves the same argument to the same value. An hfov of 0 converts to 0, which
    // SetPerspective ignores, so the old field of view stays.
    aspect = aspectRatio > 0.0f ? aspectRatio : Camera_RendererAspect();
    SetPerspective(HorizontalToVerticalFov(hfov, aspect), nearValue, farValue, aspectRatio);
}

void CCamera::SetOrthographic(float halfWidth, float halfHeight, float nearValue, float farValue)
{
    perspective = 0;
    zNear = nearValue;
    zFar = farValue;
    orthoHalfSize = Zek::Vector2(halfWidth, halfHeight);
    // The orthographic projection does not use the aspect; it is stored for a later switch to
    // perspective.
    aspect = Camera_RendererAspect();
    dirty |= DIRTY_PROJECTION | DIRTY_VIEW_PROJECTION;
}

void CCamera::SetOrthographicLookAt(const Zek::Vector3& eye, const Zek::Vector3& target, const Zek::Vector3& up,
                                    float halfWidth, float halfHeight, float nearValue, float farValue)
{
    SetOrthographic(halfWidth, halfHeight, nearValue, farValue);
    if (entity)
        entity->SetLookAt(eye, target, up);
}

void CCamera::SetNear(float value)
{
    zNear = value;
    dirty |= DIRTY_PROJECTION | DIRTY_VIEW_PROJECTION;
}

void CCamera::SetFar(float value)
{
    zFar = value;
    dirty |= DIRTY_PROJECTION | DIRTY_VIEW_PROJECTION;
}

void CCamera::SetFov(float value)
{
    fov = value;
    dirty |= DIRTY_PROJECTION | DIRTY_VIEW_PROJECTION;
}

void CCamera::SetOrthoSize(const Zek::Vector2& halfSize)
{
    orthoHalfSize = halfSize;
    dirty |= DIRTY_PROJECTION | DIRTY_VIEW_PROJECTION;
}

void CCamera::SetPerspectiveMode(uint8_t on)
{
    perspective = on;
    dirty |= DIRTY_PROJECTION | DIRTY_VIEW_PROJECTION;
}

void CCamera::SetAspect(float value)
{
    aspect = value;
    dirty |= DIRTY_PROJECTION | DIRTY_VIEW_PROJECTION;
}

Zek::Vector3 CCamera::GetPosition() const
{
    // Without an entity, position and axes are those of an identity pose: at the origin, looking
    // along -z.
    return entity ? entity->GetWorldPosition() : Zek::Vector3(0.0f, 0.0f, 0.0f);
}

Zek::Vector3 CCamera::GetRight() const
{
    return entity ? entity->GetWorldAxisX() : Zek::Vector3(1.0f, 0.0f, 0.0f);
}

Zek::Vector3 CCamera::GetUp() const
{
    return entity ? entity->GetWorldAxisY() : Zek::Vector3(0.0f, 1.0f, 0.0f);
}

Zek::Vector3 CCamera::GetForward() const
{
    return entity ? -entity->GetWorldAxisZ() : Zek::Vector3(0.0f, 0.0f, -1.0f);
}

const Zek::Matrix4& CCamera::GetViewMatrix()
{
    // Without an entity the bit stays set and the stored view is returned: the identity, or what
    // SetViewMatrix last stored.
    if ((dirty & DIRTY_VIEW) && entity)
    {
        view = entity->GetLocalMatrix().InverseRigid();
        dirty &= ~DIRTY_VIEW;
    }
    return view;
}

void CCamera::UpdateProjection()
{
    if (perspective)
        projection = Zek::Matrix4::Perspective(fov, aspect, zNear, zFar);
    else
        projection =
            Zek::Matrix4::Ortho(-orthoHalfSize.x, orthoHalfSize.x, orthoHalfSize.y, -orthoHalfSize.y, zNear, zFar);
    dirty &= ~DIRTY_PROJECTION;
}

const Zek::Matrix4& CCamera::GetProjectionMatrix()
{
    if (dirty & DIRTY_PROJECTION)
        UpdateProjection();
    return projection;
}

void CCamera::UpdateViewProjection()
{
    // Both getters refresh their own part and clear its bit first; the frustum must follow the
    // product, since its planes are taken from it.
    viewProjection = GetProjectionMatrix() * GetViewMatrix();
    frustum.FromMatrix(viewProjection);
    dirty &= ~DIRTY_VIEW_PROJECTION;
}

const Zek::Matrix4& CCamera::GetViewProjection()
{
    // All three bits are tested, so a stale view or projection is enough to force a rebuild even
    // if the combined bit is clear.
    if (dirty & (DIRTY_VIEW_PROJECTION | DIRTY_VIEW | DIRTY_PROJECTION))
        UpdateViewProjection();
    return viewProjection;
}

const Zek::Frustum& CCamera::GetFrustum()
{
    // Called for its side effect: the frustum is rebuilt along with the view-projection.
    GetViewProjection();
    return frustum;
}

void CCamera::SetViewMatrix(const Zek::Matrix4& m)
{
    view = m;
    if (entity)
        entity->SetLocalMatrix(m.InverseRigid());
    dirty |= DIRTY_VIEW_PROJECTION;
    // Must come after SetLocalMatrix: a transform change marks the view stale through
    // OnTransformChanged, and the next getter would then replace the given matrix with one
    // recomputed from the entity.
    dirty &= ~DIRTY_VIEW;
}

void CCamera::SetProjectionMatrix(const Zek::Matrix4& m)
{
    projection = m;
    dirty |= DIRTY_VIEW_PROJECTION;
    // The given matrix holds until a projection setter marks it stale again; fov, near, far and
    // aspect are not derived from it.
    dirty &= ~DIRTY_PROJECTION;
}

void CCamera::CopyTo(CCamera* destination)
{
    if (!destination || destination == this)
        return;
    destination->dirty = dirty;
    destination->clearFlags = clearFlags;
    destination->clearColor = clearColor;
    destination->SetNear(zNear);
    destination->SetFar(zFar);
    destination->SetFov(fov);
    destination->SetOrthoSize(orthoHalfSize);
    destination->SetPerspectiveMode(perspective);
    destination->SetAspect(aspect);
    // The matrices go last. The setters above mark the destination's projection stale, and storing
    // the source's matrix afterwards clears that bit, so a projection set by hand survives the
    // copy. SetViewMatrix also moves the destination's entity.
    destination->SetViewMatrix(GetViewMatrix());
    destination->SetProjectionMatrix(GetProjectionMatrix());
}

void CCamera::GetFrustumCorners(Zek::Vector3 out[8], float nearDistance, float farDistance) const
{
    Zek::Matrix4 world(Zek::kIdentity);
    if (entity)
        world = entity->GetWorldMatrix();
    const Zek::Vector3 p = world.GetTranslation();
    const Zek::Vector3 r = world.GetAxisX();
    const Zek::Vector3 u = world.GetAxisY();
    const Zek::Vector3 f = -world.GetAxisZ();
    // Tangent of half the vertical angle, in one conversion from degrees. With fov 60 it is 0.577,
    // so at distance 10 the half height is 5.77 and, at aspect 1.33, the half width 7.68.
    const float t = std::tan(fov * Zek::kPi / 360.0f);
    const float distances[2] = {nearDistance, farDistance};
    for (int k = 0; k < 2; ++k)
    {
        const float d = distances[k];
        // An orthographic volume has the same half size at both distances; perspective replaces it
        // with one that grows with the distance.
        float w = orthoHalfSize.x;
        float h = orthoHalfSize.y;
        if (perspective)
        {
            h = t * d;
            w = t * d * aspect;
        }
        const Zek::Vector3 c = p + f * d;
        out[k * 4 + 0] = c - r * w - u * h;
        out[k * 4 + 1] = c + r * w - u * h;
        out[k * 4 + 2] = c + r * w + u * h;
        out[k * 4 + 3] = c - r * w + u * h;
    }
}

void CCamera::FillRenderCameraSource(RenderCameraSource& out)
{
    out.camera = this;
    out.position = GetPosition();
    out.view = GetViewMatrix();
    out.viewProjection = GetViewProjection();
    out.zNear = zNear;
    out.zFar = zFar;
    out.perspective = perspective != 0;
}

void CCamera::SetShaderUniforms()
{
    if (!gRenderer)
        return;
    if (zNear != 0.0f && zFar != 0.0f)
    {
        // For near 1 and far 1000 the four values are -999, 1000, -0.999 and 1. The first times a
        // depth plus the second runs from 1000 at depth 0 to 1 at depth 1; its reciprocal is the
        // distance as a fraction of far.
        const float ratio = zFar / zNear;
        gRenderer->SetUniformVec4fCached(STDU_ZBUFFER, 1.0f - ratio, ratio, (1.0f - ratio) / zFar, 1.0f / zNear);
    }
    // Programs without the basis skip the frustum work and the camera position as well.
    if (!gRenderer->HasUniform(STDU_CAMBASIS))
        return;
    Zek::Vector3 corners[8];
    GetFrustum().GetCorners(corners);
    // Corners 4, 5 and 6 are used as neighbours on one face: half of each edge gives a half
    // extent, and the camera's position cancels out in the difference. The third vector reaches
    // from the eye to the centre of the far plane.
    const Zek::Vector3 basis[3] = {
        (corners[5] - corners[4]) * 0.5f,
        (corners[6] - corners[5]) * 0.5f,
        GetForward() * zFar,
    };
    const float values[9] = {basis[0].x, basis[0].y, basis[0].z, basis[1].x, basis[1].y,
                             basis[1].z, basis[2].x, basis[2].y, basis[2].z};
    gRenderer->SetUniformVec3Array(STDU_CAMBASIS, values, 3);
    gRenderer->SetUniformVec3ByName("camPos", GetPosition());
}
