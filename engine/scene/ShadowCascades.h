#pragma once
// Cascaded sun shadows: the view camera's depth range is cut into up to four slices between its near
// plane and the shadow distance; each slice gets an orthographic light camera fitted around it and
// snapped to whole shadow-map texels (so edges do not crawl as the camera moves), and is rendered into
// its own square of one depth atlas, cascade i at x = i * size. The shadow-mask pass reads the four light
// matrices. Each scene view owns one set, made on its first shadowed frame.
//
// Main thread only.
#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/ResourceFactory.h"

#include <cstdint>

class CCamera;

struct CascadeSlice
{
    Zek::Vector3 corners[8];  // world corners, near face then far face
    Zek::Vector3 centre;      // texel-snapped centre of the light-facing face of the slice's box
    float depthExtent = 0.0f;
    float size = 0.0f;  // largest distance between two corners: the light camera's width and height
    float texelY = 0.0f;
    float texelX = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
};

class CShadowCascades
{
public:
    static constexpr int kMaxCascades = 4;

    CShadowCascades();
    ~CShadowCascades();
    CShadowCascades(const CShadowCascades&) = delete;
    CShadowCascades& operator=(const CShadowCascades&) = delete;

    CCamera* GetCamera(int i) const { return cameras[i]; }
    // Keeps the atlas and the slices in step with the variables and the camera; returns sm_NumCascades.
    int Update(CCamera* viewCamera);
    // Fits slice i of the view camera and places light camera i.
    void SetupCamera(CCamera* viewCamera, int i);
    float GetTexelSize(int i) const;
    // Bit i set: cascade i is rendered this frame.
    uint32_t GetUpdateMask();
    void DrawDebug(CCamera* viewCamera);
    // The view-projections of the four light cameras.
    void GetMatrices(Zek::Matrix4 out[kMaxCascades]);
    Texture* GetShadowMap() const { return shadowMap.slots[ATTACH_DEPTH].texture; }

    CascadeSlice slices[kMaxCascades];
    CCamera* cameras[kMaxCascades] = {};
    float lastNear = -1.0f;
    int32_t lastSize = 0;
    int32_t lastCount = 0;
    int32_t lastDepthBuffer = 0;
    bool lastPcf = false;
    float lastDistance = 0.0f;
    float lastLogWeight = 0.0f;
    RenderTarget shadowMap;
    bool castOffCleared = false;
    bool renderAll = true;

private:
    void UpdateTarget(bool force);
};

// Where slice i of n ends for a camera whose near plane is zNear: the linear split blended toward the
// logarithmic one by logWeight. A near plane at or below 0 is taken as a small positive distance, where
// the logarithmic split is defined.
float ShadowCascades_SplitDistance(int i, int n, float zNear, float farDistance, float logWeight);
// The update mask of sm_UpdateReduction for a frame number (after the first frame, which renders all).
uint32_t ShadowCascades_MaskForFrame(int reduction, uint32_t frame);
