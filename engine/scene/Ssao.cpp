/*
 * Renders an occlusion term into a one-channel target and, when blurring is on, filters it into a
 * second target of the same size. Both targets, the programs, the kernel and the noise are
 * file-level state shared by the functions here, so Create has to run before Render has anything
 * to draw with. Destroy undoes Create but keeps the noise unless asked, and the surviving noise
 * pointer tells the next Create that the kernel is filled too. Render returns early if a resource
 * it needs is absent, and GetResult picks the texture to hand on.
 */
#include "engine/scene/Ssao.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/MathUtil.h"
#include "engine/render/Batcher.h"
#include "engine/render/Material.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Program.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/RenderPipeline.h"

#include <cmath>

CConsoleVar ssao_blur("ssao_blur", true);

namespace
{
// Serves twice in BuildKernel: as the lowest z before normalising and as the length of the
// shortest vector.
constexpr float kMinKernelLength = 0.1f;
constexpr float kBias = 0.025f;
constexpr float kPower = 1.6f;
constexpr float kDepthAwareThreshold = 0.05f;
constexpr float kDegreesToRadians = 0.017453292f;

Zek::Vector3 sHemisphere[CSsao::kKernelSize];
Zek::Vector2 sRadius(0.25f, 6.0f);
Texture* sNoise = nullptr;
RenderTarget sRaw;
RenderTarget sBlurred;
Program* sProgram = nullptr;
Material* sBlurMaterial = nullptr;

Texture* Colour(const RenderTarget& t)
{
    return t.slots[ATTACH_COLOR0].texture;
}
}  // namespace

// Works in two passes: random unit directions first, then a length for each that grows with its
// index. The directions are random but the lengths are not.
int CSsao::BuildKernel(Zek::Vector3* vectors, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // With Random() in [0, 1], z stays at 0.1 or more, so no vector lies in the surface plane
        // and none has zero length when it is normalised.
        const float z = kMinKernelLength + Zek::Random() * (1.0f - kMinKernelLength);
        const float y = Zek::RandomSigned();
        const float x = Zek::RandomSigned();
        vectors[i] = Zek::Vector3(x, y, z);
        vectors[i].Normalize();
    }
    for (int i = 0; i < n; ++i)
    {
        // A single vector takes t = 1 and full length, which avoids dividing by zero. Squaring t
        // packs samples near the centre: with n = 16, i = 5 gives t = 1/3 and length 0.1 + 0.9 / 9
        // = 0.2, while i = 15 gives 1.
        const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 1.0f;
        vectors[i] = vectors[i] * (kMinKernelLength + (1.0f - kMinKernelLength) * t * t);
    }
    return n;
}

void CSsao::BuildNoise(unsigned char texels[kNoiseSize * kNoiseSize * 4])
{
    for (int i = 0; i < kNoiseSize * kNoiseSize; ++i)
    {
        const float y = Zek::RandomSigned();
        const float x = Zek::RandomSigned();
        Zek::Vector3 v(x, y, 0.0f);
        v.Normalize();
        // Maps [-1, 1] to a byte by truncation: -1 becomes 0, 0 becomes 127 and 1 becomes 255. A
        // reader has to undo the same scale and offset.
        texels[i * 4 + 0] = static_cast<unsigned char>((v.x * 0.5f + 0.5f) * 255.0f);
        texels[i * 4 + 1] = static_cast<unsigned char>((v.y * 0.5f + 0.5f) * 255.0f);
        texels[i * 4 + 2] = static_cast<unsigned char>((0.0f * 0.5f + 0.5f) * 255.0f);
        texels[i * 4 + 3] = 255;
    }
}

const Zek::Vector3* CSsao::GetKernel()
{
    return sHemisphere;
}

Program* CSsao::GetProgram()
{
    return sProgram;
}

bool CSsao::HasBlurTarget()
{
    return sBlurred.frameBuffer != nullptr;
}

// On a re-creation Destroy has to come first, because the program pointer is overwritten here
// without being destroyed.
void CSsao::Create(int width, int height)
{
    if (!gRenderer)
        return;
    // This test guards the kernel as well as the texture, so both keep their values while the
    // targets are re-created.
    if (!sNoise)
    {
        BuildKernel(sHemisphere, kKernelSize);
        unsigned char texels[kNoiseSize * kNoiseSize * 4];
        BuildNoise(texels);
        // Repeat wrapping lets the small tile cover the screen, and nearest filtering keeps
        // neighbouring directions from being mixed.
        sNoise = gRenderer->CreateTexture2D("ssao_noise", kNoiseSize, kNoiseSize, PF_8888, FILTER_NEAREST, WRAP_REPEAT,
                                            texels);
    }
    sRaw.Init("ssao", width, height);
    sRaw.CreateAttachment(ATTACH_COLOR0, PF_R8, FILTER_LINEAR, WRAP_CLAMP);
    sProgram = ::CreateProgram("Ssao", "content/shaders/ssao.glsl", "", "", 0);
    if (sProgram)
    {
        StdUniforms_Register(sProgram);
        // The uniform calls name no program, so the right one must be bound first. The units 0, 1
        // and 2 must match the BindTexture calls in Render.
        gRenderer->BindProgram(sProgram);
        gRenderer->SetUniformIntByName("_DepthMap", 0);
        gRenderer->SetUniformIntByName("_NoiseMap", 1);
        gRenderer->SetUniformIntByName("_NormalMap", 2);
    }
    // The second target exists only if the variable was on at this moment. Switching it on later
    // has no effect until Create runs again, which is why the other functions test the frame
    // buffer as well.
    if (ssao_blur.GetBool())
    {
        sBlurred.Init("ssaoBur", width, height);
        sBlurred.CreateAttachment(ATTACH_COLOR0, PF_R8, FILTER_LINEAR, WRAP_CLAMP);
        sBlurMaterial = gResourceFactory.GetMaterial("Blur_Grayscale_Simple", true, nullptr);
        if (sBlurMaterial && sBlurMaterial->program)
        {
            gRenderer->BindProgram(sBlurMaterial->program);
            gRenderer->SetUniformIntByName("_Source", 0);
            gRenderer->SetUniformIntByName("_DepthMap", 1);
        }
    }
}

void CSsao::Destroy(bool withNoise)
{
    if (!gRenderer)
        return;
    sBlurred.Release(true);
    gResourceFactory.ReleaseMaterial(&sBlurMaterial);
    sRaw.Release(true);
    if (sProgram)
        gRenderer->DestroyProgram(sProgram);
    sProgram = nullptr;
    if (withNoise && sNoise)
        gRenderer->DestroyTexture(sNoise);
    if (withNoise)
        sNoise = nullptr;
}

// Tests the variable as well as the target, so switching the blur off selects the raw texture at
// once, even while the blurred target still exists.
Texture* CSsao::GetResult()
{
    return ssao_blur.GetBool() && sBlurred.frameBuffer ? Colour(sBlurred) : Colour(sRaw);
}

Texture* CSsao::GetRawResult()
{
    return Colour(sRaw);
}

void CSsao::Render(CCamera* camera)
{
    Texture* depth = CRenderPipeline::GetGBufDepth();
    if (!gRenderer || !sProgram || !sRaw.frameBuffer || !depth || !camera)
        return;
    // Remembered so that the caller's frame buffer can be bound again at the end. The early return
    // above comes before any binding changes and needs no restore.
    FrameBuffer* previous = gRenderer->GetDrawFrameBuffer();
    gRenderer->BindFrameBuffer(sRaw.frameBuffer, false);
    gRenderer->SetViewportRect(0, 0, sRaw.width, sRaw.height);
    gRenderer->ApplyRenderState(CRenderPipeline::GetFullScreenState());
    gRenderer->BindProgram(sProgram);
    gRenderer->BindTexture(0, depth);
    gRenderer->BindTexture(1, sNoise);
    Texture* normals = CRenderPipeline::GetTarget(PIPE_GBUF).slots[ATTACH_COLOR0].texture;
    if (normals)
        gRenderer->BindTexture(2, normals);

    camera->SetShaderUniforms();
    const float fov = camera->GetFov();
    const float dw = static_cast<float>(depth->width);
    const float dh = static_cast<float>(depth->height);
    gRenderer->SetUniformMatrix4ByName("_ProjMat", camera->GetProjectionMatrix());
    gRenderer->SetUniformVec2fByName("_PixelUvSize", 1.0f / dw, 1.0f / dh);
    // Read after SetViewportRect, so this is the height of the occlusion target. With a field of
    // view of 60 degrees and height 1080, the factor is 2 * tan(30) / 1080, about 0.00107: the
    // height one pixel covers at distance 1.
    const float viewportHeight = static_cast<float>(gRenderer->GetViewport().height);
    gRenderer->SetUniformFloatByName("_PixelWorldSizeFactor",
                                     2.0f * std::tan(fov * kDegreesToRadians * 0.5f) / viewportHeight);
    // Counts noise tiles across the depth buffer: 1920 by 1080 gives 480 by 270, one tile for
    // every 4 by 4 pixels.
    gRenderer->SetUniformVec2fByName("_NoiseScale", dw / kNoiseSize, dh / kNoiseSize);
    // Passes the vectors as one run of floats, which relies on Vector3 being three packed floats.
    gRenderer->SetUniformVec3ArrayByName("_Hemisphere", &sHemisphere[0].x, kKernelSize);
    gRenderer->SetUniformVec2ByName("_Radius", sRadius);
    gRenderer->SetUniformFloatByName("_Bias", kBias);
    gRenderer->SetUniformVec2fByName("_CamSetup", fov * kDegreesToRadians, camera->GetAspect());
    gRenderer->SetUniformFloatByName("_Power", kPower);
    Draw_FullScreenTriangle();

    if (ssao_blur.GetBool() && sBlurred.frameBuffer && sBlurMaterial && sBlurMaterial->program)
    {
        // The blur reads the raw target, so it needs a target of its own to write to. Its uniforms
        // follow BindMaterial because they belong to the material's program.
        gRenderer->BindFrameBuffer(sBlurred.frameBuffer, false);
        gRenderer->SetViewportRect(0, 0, sBlurred.width, sBlurred.height);
        gRenderer->BindMaterial(sBlurMaterial);
        gRenderer->ApplyRenderState(CRenderPipeline::GetFullScreenState());
        gRenderer->BindTexture(0, Colour(sRaw));
        gRenderer->BindTexture(1, depth);
        gRenderer->SetUniformVec2fByName("_PixelSize", 1.0f / dw, 1.0f / dh);
        gRenderer->SetUniformFloatByName("_DepthAwareThreshold", kDepthAwareThreshold);
        // Set again because the camera uniforms above went to the occlusion program, not to this
        // one.
        camera->SetShaderUniforms();
        Draw_FullScreenTriangle();
    }
    gRenderer->BindFrameBuffer(previous, true);
}
