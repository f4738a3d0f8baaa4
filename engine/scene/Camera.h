#pragma once
// The camera component: a point of view on an entity of its own, looking along the entity's -z axis.
// It holds the projection parameters, the clear flags and colour of the view it renders, and lazily
// computed view, projection and view-projection matrices with the six frustum planes.
//
// Dirty bits: every projection setter marks the projection and the view-projection stale; a change of
// the entity's transform marks the view and the view-projection stale; the getters recompute what is
// stale. The view is the rigid inverse of the entity's local transform (camera entities are roots).
//
// Main thread only.
#include "engine/core/Frustum.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"
#include "engine/scene/Component.h"

struct RenderCameraSource;

class CCamera : public Component
{
    ZEL_COMPONENT_TYPE(CCamera, Component)
    ZEK_POOLED_CLASS(CCamera)

public:
    enum : uint32_t
    {
        DIRTY_VIEW = 1u << 0,
        DIRTY_PROJECTION = 1u << 1,
        DIRTY_VIEW_PROJECTION = 1u << 2,
    };

    CCamera() = default;
    ~CCamera() override = default;
    void OnTransformChanged() override;

    // fov, near and far change only for values above 0; an aspect of 0 or less becomes the renderer's.
    void SetPerspective(float fov, float zNear, float zFar, float aspectRatio);
    // The same with a horizontal field of view.
    void SetPerspectiveHFov(float hfov, float zNear, float zFar, float aspectRatio);
    // Stores the values as given; the aspect becomes the renderer's.
    void SetOrthographic(float halfWidth, float halfHeight, float zNear, float zFar);
    void SetOrthographicLookAt(const Zek::Vector3& eye, const Zek::Vector3& target, const Zek::Vector3& up,
                               float halfWidth, float halfHeight, float zNear, float zFar);
    void SetNear(float value);
    void SetFar(float value);
    void SetFov(float value);
    void SetOrthoSize(const Zek::Vector2& halfSize);
    void SetPerspectiveMode(uint8_t on);
    void SetAspect(float value);

    float GetFov() const { return fov; }
    float GetNear() const { return zNear; }
    float GetFar() const { return zFar; }
    float GetAspect() const { return aspect; }
    Zek::Vector2 GetOrthoSize() const { return orthoHalfSize; }
    uint8_t IsPerspective() const { return perspective; }
    Zek::Vector3 GetPosition() const;
    Zek::Vector3 GetRight() const;
    Zek::Vector3 GetUp() const;
    // The entity's world -z axis.
    Zek::Vector3 GetForward() const;

    const Zek::Matrix4& GetViewMatrix();
    const Zek::Matrix4& GetProjectionMatrix();
    const Zek::Matrix4& GetViewProjection();
    const Zek::Frustum& GetFrustum();
    void UpdateProjection();
    void UpdateViewProjection();

    // Stores the view and moves the entity to its rigid inverse; the view stays exactly as given.
    void SetViewMatrix(const Zek::Matrix4& view);
    void SetProjectionMatrix(const Zek::Matrix4& projection);
    // Makes the destination a copy of this camera, pose included.
    void CopyTo(CCamera* destination);
    // The corners of the view volume between the two distances: near corners 0-3, far corners 4-7, each
    // in the order left-bottom, right-bottom, right-top, left-top.
    void GetFrustumCorners(Zek::Vector3 out[8], float nearDistance, float farDistance) const;

    // What PushRenderCamera takes from this camera.
    void FillRenderCameraSource(RenderCameraSource& out);
    // "_ZBuffer", and for a program that has it "_CamBasis" and "camPos", of the bound program.
    void SetShaderUniforms();

    uint32_t dirty = DIRTY_VIEW | DIRTY_PROJECTION | DIRTY_VIEW_PROJECTION;
    int32_t clearFlags = 3;
    Zek::Vector4 clearColor{1.0f, 1.0f, 1.0f, 1.0f};
    Zek::Frustum frustum;
    Zek::Matrix4 projection{Zek::kIdentity};
    Zek::Matrix4 view{Zek::kIdentity};
    Zek::Matrix4 viewProjection{Zek::kIdentity};
    uint8_t perspective = 1;
    float fov = 60.0f;
    float zNear = 1.0f;
    float zFar = 1000.0f;
    float aspect = 1.33f;
    Zek::Vector2 orthoHalfSize{100.0f, 100.0f};
};

// A new root entity of that name (fresh guid) carrying one new camera; in no scene.
CCamera* CreateCameraEntity(const char* name);
// Deletes the camera's entity, and the camera with it. Null, or a camera without an entity, is ignored.
void DeleteCameraEntity(CCamera* camera);
// Vertical field of view in degrees for a horizontal one at the aspect.
float HorizontalToVerticalFov(float hfov, float aspect);
// Routes the renderer's camera uniforms ("_ZBuffer", "_CamBasis", "camPos") to the camera components the
// render cameras come from (the scene's start-up), or back to the renderer's default (its shutdown).
void Camera_InstallRenderUniforms(bool install);
// Width over height of the renderer's output; 1 without a renderer.
float Camera_RendererAspect();
