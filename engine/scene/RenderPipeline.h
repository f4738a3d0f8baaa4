#pragma once
// The render pipeline: the six targets a scene frame draws into and reads from, the chain of downsampled
// copies for blurring, and the full-screen shadow-mask, blur and tone-mapping passes. The targets are
// re-created at the start of every view render when the output size or one of their console variables
// changed; a frame without changes allocates nothing.
//
// Main thread only (it owns the OpenGL context).
#include "engine/core/Matrix4.h"

#include <cstdint>

class CCamera;
class FrameBuffer;
class RenderTarget;
class Texture;
struct ViewportRect;

enum PipelineTarget
{
    PIPE_GBUF = 0,
    PIPE_REFLECTION = 1,
    PIPE_REFRACTION = 2,
    PIPE_SHADOWMASK = 3,
    PIPE_FRAME = 4,
    PIPE_FRAMERESOLVED = 5,
    PIPE_TARGET_COUNT = 6
};

namespace CRenderPipeline
{
// Creates the targets (keeping the bound frame buffer), the full-screen state and the pass programs.
void Create();
void Destroy();
void UpdateTargets(bool restorePrevious);
RenderTarget& GetTarget(int index);
// Binds the target's frame buffer with a viewport of its size.
void BindTarget(int index);
Texture* GetGBufDepth();
Texture* GetReflectionTexture();
Texture* GetRefractionTexture();
Texture* GetDownsample(int level);
int GetDownsampleCount();
// The frame format for pipe_HDR.
int FrameFormat(int hdr);
// The shadow-mask program index for sm_Filter.
int ShadowFilterIndex(int filter);
// Resolves the cascades' shadow map into the screen-space shadow mask: nothing without a GBuf depth.
void ShadowMaskPass(CCamera* camera, Texture* shadowMap, const Zek::Matrix4 cascadeViewProj[4]);
void BlurPass();
// Tone maps source into frameBuffer (null: the window), in the viewport when one is given.
void TonemapPass(Texture* source, FrameBuffer* frameBuffer, const ViewportRect* viewport);
int GetFullScreenState();
// How many of the nine pass programs were built (each failure is logged by the shader loader).
int CountPrograms();
}  // namespace CRenderPipeline

// Renders the scene from the camera into the texture (face of a cube texture); defined by the scene's frame.
void CScene_RenderToTexture(CCamera* camera, Texture* texture, int face, bool fullTerrainDetail, bool noFoliageFade);

// Makes the pipeline the scene's.
void RenderPipeline_Install();
