#pragma once
// The render camera every draw takes its transform from, the stack the scene pushes its cameras on, the
// screen-space projections, and the sun and ambient light uploaded once per frame into "LightingBlock".
// Also the matrix cache of the scene's camera component. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/Frustum.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"

#include <cstdint>

class CCamera;

struct RenderCamera
{
    Zek::Vector3 position;
    Zek::Matrix4 view;
    Zek::Matrix4 viewProjection;  // "_ViewProj" and the base of "_Mvp"
    float zNear;
    float zFar;
    int32_t orthographic;   // 1 when the source camera is not perspective
    const CCamera* camera;  // the component the record was taken from; null for the start record
};

// What a camera component hands to PushRenderCamera (the scene's CCamera fills it from its matrices).
struct RenderCameraSource
{
    const CCamera* camera;
    Zek::Vector3 position;
    Zek::Matrix4 view;
    Zek::Matrix4 viewProjection;
    float zNear;
    float zFar;
    bool perspective;
};

class RenderGlobals
{
public:
    RenderGlobals();

    void SetSun(const Zek::Vector3& direction, const Zek::Color& color, float intensity);
    void SetAmbient(const Zek::Color& color, float intensity);
    // Writes the 144 bytes of the block at offset 0 of lightingBuffer.
    void UploadLightingBlock();
    // The nine vec4 of the block as uploaded.
    void FillLightingBlock(float out[36]) const;

    int32_t lightingBuffer = 0;
    float shadowTexelSize = 0.0f;
    struct SceneRecord
    {
        void* scene = nullptr;
        void* zone = nullptr;
    } sceneRecord;
    float time = 0.0f;
    Zek::Vector3 sunColor;
    Zek::Vector3 sunDirection;
    Zek::Vector4 ambient;
    Zek::Vector3 ambientCube[6] = {};
    float ambientCubeScale = 1.0f;
    RenderCamera current;
    RenderCamera stack[4];
    int32_t stackCount = 0;
    Zek::Matrix4 projectionBackup;
};
extern RenderGlobals gRenderGlobals;

// The uniforms a camera uploads for itself to the bound program when it has "_ZBuffer": "_ZBuffer" and,
// where the program has them, "_CamBasis" and "camPos". The scene installs its camera component's at
// start-up; until then (and for records without a camera) "_ZBuffer" comes from the record alone.
class IRenderCameraUniforms
{
public:
    virtual ~IRenderCameraUniforms() = default;
    virtual void SetShaderUniforms(const RenderCamera& current) = 0;
};

// Never null; null given to the setter reinstalls the default.
extern IRenderCameraUniforms* gRenderCameraUniforms;
void RenderCamera_SetUniforms(IRenderCameraUniforms* uniforms);
// The default: "_ZBuffer" from the record's near and far.
void RenderCamera_UploadZBuffer(const RenderCamera& current);

// Null source or a full stack: the warning "Could not assign render camera" and nothing changes.
void PushRenderCamera(const RenderCameraSource* source);
void PopRenderCamera();
void SetRenderCameraPosition(const Zek::Vector3& position);
void SetRenderCameraProjection(const Zek::Matrix4& viewProjection);
void OverrideRenderProjection(const Zek::Matrix4& viewProjection);
void RestoreRenderProjection();
// GUI units: pixels of the output, origin bottom-left, y up.
void UpdateGuiProjection();
void SetUnitGuiProjection();
void MakeViewportOrtho(Zek::Matrix4& out);
// r, g, b raised to gGammaPower; a fourth component is copied.
Zek::Vector3 GammaToLinear(const Zek::Vector3& c);
Zek::Vector4 GammaToLinear(const Zek::Vector4& c);

// The matrix cache of a camera component. Whoever changes the entity transform or a projection parameter
// sets the matching dirty bits; the getters recompute what is dirty.
class CameraMatrices
{
public:
    enum
    {
        DIRTY_VIEW = 1,
        DIRTY_PROJECTION = 2,
        DIRTY_VIEW_PROJECTION = 4,
        DIRTY_ALL = 7
    };

    // world: the camera entity's world matrix, or null without an entity (the old view stays).
    const Zek::Matrix4& GetViewMatrix(const Zek::Matrix4* world);
    const Zek::Matrix4& GetProjectionMatrix();
    const Zek::Matrix4& GetViewProjection(const Zek::Matrix4* world);

    uint32_t dirty = DIRTY_ALL;
    Zek::Frustum frustum;
    Zek::Matrix4 projection{Zek::kIdentity};          // used for drawing
    Zek::Matrix4 computedProjection{Zek::kIdentity};  // used for the frustum
    Zek::Matrix4 view{Zek::kIdentity};
    Zek::Matrix4 viewProjection{Zek::kIdentity};
    bool perspective = true;
    bool infinite = false;
    float fovY = 60.0f;
    float zNear = 0.1f;
    float zFar = 1000.0f;
    float aspect = 1.0f;
    float halfWidth = 1.0f;
    float halfHeight = 1.0f;
};
