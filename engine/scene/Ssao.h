#pragma once
// Screen-space ambient occlusion: an occlusion term per pixel estimated from the depth pre-pass (and its
// normals where the pre-pass writes them), optionally smoothed by a depth-aware blur, handed to the main
// pass on texture unit 8. Made and re-made by the render pipeline when the output size, pipe_Ssao or
// ssao_blur change; the kernel and the noise are made once per run.
//
// Main thread only.
#include "engine/core/Vector.h"

class CCamera;
class Program;
class Texture;

namespace CSsao
{
constexpr int kKernelSize = 16;
constexpr int kNoiseSize = 4;

void Create(int width, int height);
// withNoise also frees the noise texture (the pipeline's end); re-creation keeps it.
void Destroy(bool withNoise);
void Render(CCamera* camera);
// The blurred result while ssao_blur is on, else the raw one; null while the pass is off.
Texture* GetResult();
Texture* GetRawResult();
// Fills n vectors in the unit hemisphere around +z, the first 0.1 long and the last 1, clustered toward
// the centre; returns n.
int BuildKernel(Zek::Vector3* vectors, int n);
// 16 RGBA texels of random directions in the xy plane (bytes 0 and 1), z byte 127, alpha 255.
void BuildNoise(unsigned char texels[kNoiseSize * kNoiseSize * 4]);
const Zek::Vector3* GetKernel();
bool HasBlurTarget();
Program* GetProgram();
}  // namespace CSsao
