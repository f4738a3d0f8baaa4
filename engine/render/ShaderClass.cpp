/*
 * Keeps a registry of named shader classes and uploads the uniform values of the programs they
 * specialise. A declaration finds its class by name; the class turns a material into an option
 * mask and the mask into define lines, then registers its own uniforms and stores their slots in
 * itself. At draw time the per-frame, per-material and per-object calls write to the bound
 * program, taking the camera from gRenderGlobals and the rest from the material or draw record.
 * ShaderClass_CreateAll has to run before lookups, and ShaderClass_DeleteAll needs the renderer
 * still present to release the lighting buffer.
 */
#include "engine/render/ShaderClass.h"

#include "engine/render/DrawRecord.h"
#include "engine/render/Material.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderSource.h"

#include "engine/core/FrameTime.h"
#include "engine/core/Matrix3.h"

#include <cmath>
#include <cstring>

Zek::THashMap<Zek::CStr, Zek::ShaderClass*> gShaderClasses;
uint32_t gLightingBlockBuffer = 0;

CConsoleVar sm_BiasLinear("sm_BiasLinear", 0.00025f, -1.0f, 1.0f);
CConsoleVar sm_BiasNormal("sm_BiasNormal", 0.1f, -1.0f, 1.0f);

namespace
{

// The index is the bit number, so the order must follow ShaderOptionBits. The null at 7 keeps the
// later bits in place, and GetDefines skips it.
const char* const kOptionDefines[11] = {
    "#define ALBEDOMAP 1\n",   "#define NORMALMAP 1\n",   "#define SPECULARMAP 1\n", "#define OCCLUSIONMAP 1\n",
    "#define EMISSIVEMAP 1\n", "#define EMISSIVECOL 1\n", "#define ALPHATEST 1\n",   nullptr,
    "#define ALPHABLEND 1\n",  "#define SPECULAR 1\n",    "#define VERTEXCOLOR 1\n",
};

// Indexed by StdUniformSlot: a name moved without its enum value would receive another slot's
// data.
const char* const kStdUniformNames[STDU_COUNT] = {
    "_ViewProj", "_ViewMatrix",    "_ViewRotation", "_Viewer",    "_Mvp",     "_ModelView", "_ModelViewRotation",
    "_Model",    "_ModelRotation", "_Time",         "_CamParams", "_ZBuffer", "_CamBasis"};

struct SamplerUnit
{
    const char* name;
    int unit;
};
// The units belong to the names, not to a program, so a texture bound to unit 8 is read as
// _SsaoMap by whichever registered program draws.
const SamplerUnit kSamplerUnits[] = {{"_AlbedoMap", 0},   {"_NormalMap", 1}, {"_SpecularMap", 2}, {"_OcclusionMap", 3},
                                     {"_EmissiveMap", 4}, {"_SsaoMap", 8},   {"_IBL", 10},        {"_ShadowMask", 11}};

// The rotation part of a matrix (rows of the upper 3x3), re-orthonormalised, in column order for GL.
void RotationOf(const Zek::Matrix4& m, float out[9])
{
    Zek::Matrix3 r;
    // Both arrays are stored by column, so the stride drops from 4 to 3: row 2 of column 1 moves
    // from m.m[6] to r.m[5]. Translation and the bottom row are left behind.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m[col * 3 + row] = m.m[col * 4 + row];
    // Takes the scale out: the axes of a model scaled by 2 have length 2 and come back with length
    // 1.
    r.Orthonormalize();
    std::memcpy(out, r.m, sizeof(float) * 9);
}

}  // namespace

namespace Zek
{

void ShaderClass::BindClassUniforms(Shader*) {}

// Collects one bit per feature, so an albedo map, a normal map and alpha test give 1 + 2 + 64 =
// 67.
uint32_t ShaderClass::GetOptionMask(const Material* material) const
{
    uint32_t mask = 0;
    const RenderState& state = material->GetRenderState();
    const Vector4& e = material->emissive;
    // Black with a w of 1 counts as no emissive colour; any other w sets the bit even when the
    // colour is black.
    if (e.x != 0.0f || e.y != 0.0f || e.z != 0.0f || e.w != 1.0f)
        mask |= SOPT_EMISSIVECOL;
    if (material->flags & MATF_ALPHA_TEST)
        mask |= SOPT_ALPHATEST;
    if (state.alphaToCoverage)
        mask |= SOPT_ALPHATOCOVERAGE;
    if (state.blend)
        mask |= SOPT_ALPHABLEND;
    if (material->flags & MATF_SPECULAR)
        mask |= SOPT_SPECULAR;
    if (material->flags & MATF_VERTEX_COLOR)
        mask |= SOPT_VERTEXCOLOR;
    for (int i = 0; i < material->textureCount; ++i)
    {
        const int kind = material->textureRefs[i].kind;
        // The kind serves as the bit number, so the kinds up to TEXKIND_EMISSIVE must be numbered
        // like the first option bits. Higher kinds add no option, and two textures of one kind set
        // the same bit.
        if (kind <= TEXKIND_EMISSIVE)
            mask |= 1u << kind;
    }
    return mask;
}

// Equal masks give identical text because the bits are walked in a fixed order. Mask 67 yields the
// ALBEDOMAP, NORMALMAP and ALPHATEST lines.
CStrL ShaderClass::GetDefines(uint32_t mask) const
{
    CStrL text;
    for (int bit = 0; bit <= 10; ++bit)
    {
        if ((mask & (1u << bit)) && kOptionDefines[bit])
            text.Append(kOptionDefines[bit]);
    }
    return text;
}

void ShaderClass::PerFrame(Shader* shader)
{
    StdUniforms_PerFrame(shader ? shader->program : nullptr);
}

// Empty here, like PerObject, so a class that overrides neither, such as SC_Basic, uploads nothing
// beyond the frame's values.
void ShaderClass::PerMaterial(const Material*) {}

void ShaderClass::PerObject(const DrawRecord*) {}

int ShaderClass::RegisterClassUniform(Shader* shader, const char* uniformName)
{
    // A new shader's count is 0, so its first class uniform gets slot 21, the next 22.
    const int slot = STDU_FIRST_CLASS + shader->classUniformCount;
    if (gRenderer)
        gRenderer->RegisterUniform(shader->program, slot, uniformName, false);
    // Counted even without a renderer, so the slot numbers come out the same either way.
    ++shader->classUniformCount;
    return slot;
}

// ---- DepthOnly ----
void SC_DepthOnly::BindClassUniforms(Shader* shader)
{
    // The slots live in the one registered class object that all its shaders share. They fit every
    // program because each shader starts counting at 0 and the names are registered in the same
    // order: 21 and 22 here.
    slotAlpha = static_cast<int16_t>(RegisterClassUniform(shader, "_Alpha"));
    slotBiasNormal = static_cast<int16_t>(RegisterClassUniform(shader, "_BiasNormal"));
}

// Opaque materials share the program with mask 0. Cut-out ones need the albedo map for its alpha,
// so the two bits are set together (64 + 1 = 65) or not at all.
uint32_t SC_DepthOnly::GetOptionMask(const Material* material) const
{
    const bool alphaTest = (material->flags & MATF_ALPHA_TEST) != 0;
    if (!alphaTest && !material->GetRenderState().alphaToCoverage)
        return 0;
    for (int i = 0; i < material->textureCount; ++i)
    {
        if (material->textureRefs[i].kind == TEXKIND_ALBEDO)
            return SOPT_ALPHATEST | SOPT_ALBEDOMAP;
    }
    // Without an albedo map there is no texture to test, so the material is drawn as opaque.
    return 0;
}

void SC_DepthOnly::PerFrame(Shader*)
{
    // Replaces the base upload: a depth pass gets the view-projection and no time or other camera
    // values.
    if (gRenderer)
        gRenderer->SetUniformMatrix4(STDU_VIEWPROJ, gRenderGlobals.current.viewProjection);
}

void SC_DepthOnly::PerMaterial(const Material* material)
{
    if (!gRenderer)
        return;
    if (gRenderer->HasUniform(slotBiasNormal))
    {
        // With a bias of 0.1, a texel size of 0.02 and a material scale of 1 the result is 0.002.
        const float bias = sm_BiasNormal.GetFloat() * gRenderGlobals.shadowTexelSize * material->shadowBiasScale;
        gRenderer->SetUniformFloatCached(slotBiasNormal, bias);
    }
    // Packs two values in one uniform: x is the diffuse alpha, y the alpha test threshold.
    gRenderer->SetUniformVec2Cached(slotAlpha, material->diffuse.w, material->alphaRef);
}

void SC_DepthOnly::PerObject(const DrawRecord* record)
{
    StdUniforms_PerObject(record);
}

// ---- Pbr ----
void SC_Pbr::BindClassUniforms(Shader* shader)
{
    // Gives slots 21 to 24 in this order; the stored members are right for every program only
    // while the order stays fixed.
    slotAlbedo = static_cast<int16_t>(RegisterClassUniform(shader, "_AlbedoColor"));
    slotEmissive = static_cast<int16_t>(RegisterClassUniform(shader, "_EmissiveColor"));
    slotMetallicRoughness = static_cast<int16_t>(RegisterClassUniform(shader, "_MetallicRoughness"));
    slotAlphaRef = static_cast<int16_t>(RegisterClassUniform(shader, "_AlphaRef"));
}

void SC_Pbr::PerMaterial(const Material* m)
{
    if (!gRenderer)
        return;
    gRenderer->SetUniformFloatCached(slotAlphaRef, m->alphaRef);
    gRenderer->SetUniformVec4Cached(slotAlbedo, m->diffuseLinear);
    // The emissive w is dropped here; it matters only when GetOptionMask decides on the option
    // bit.
    gRenderer->SetUniformVec3Cached(slotEmissive,
                                    Vector3(m->emissiveLinear.x, m->emissiveLinear.y, m->emissiveLinear.z));
    gRenderer->SetUniformVec2Cached(slotMetallicRoughness, m->metallic, m->roughness);
}

void SC_Pbr::PerObject(const DrawRecord* record)
{
    StdUniforms_PerObject(record);
}

// ---- Legacy ----
void SC_Legacy::BindClassUniforms(Shader* shader)
{
    slotAlbedo = static_cast<int16_t>(RegisterClassUniform(shader, "_AlbedoColor"));
    slotEmissive = static_cast<int16_t>(RegisterClassUniform(shader, "_EmissiveColor"));
    // Sits in the third slot, where SC_Pbr has roughness, so each class needs shaders written for
    // its own pair.
    slotMetallicSmoothness = static_cast<int16_t>(RegisterClassUniform(shader, "_MetallicSmoothness"));
    slotAlphaRef = static_cast<int16_t>(RegisterClassUniform(shader, "_AlphaRef"));
}

void SC_Legacy::PerMaterial(const Material* m)
{
    if (!gRenderer)
        return;
    gRenderer->SetUniformFloatCached(slotAlphaRef, m->alphaRef);
    gRenderer->SetUniformVec4Cached(slotAlbedo, m->diffuseLinear);
    gRenderer->SetUniformVec3Cached(slotEmissive,
                                    Vector3(m->emissiveLinear.x, m->emissiveLinear.y, m->emissiveLinear.z));
    gRenderer->SetUniformVec2Cached(slotMetallicSmoothness, m->metallic, m->smoothness);
}

void SC_Legacy::PerObject(const DrawRecord* record)
{
    StdUniforms_PerObject(record);
}

// ---- Unlit ----
void SC_Unlit::BindClassUniforms(Shader* shader)
{
    slotAlbedo = static_cast<int16_t>(RegisterClassUniform(shader, "_AlbedoColor"));
    // Slot 22 here but 24 in SC_Pbr: class slots mean something only together with their class.
    slotAlphaRef = static_cast<int16_t>(RegisterClassUniform(shader, "_AlphaRef"));
}

void SC_Unlit::PerMaterial(const Material* m)
{
    if (!gRenderer)
        return;
    gRenderer->SetUniformVec4Cached(slotAlbedo, m->diffuseLinear);
    gRenderer->SetUniformFloatCached(slotAlphaRef, m->alphaRef);
}

void SC_Unlit::PerObject(const DrawRecord* record)
{
    StdUniforms_PerObject(record);
}

// ---- Particle ----
void SC_Particle::BindClassUniforms(Shader* shader)
{
    slotAlbedo = static_cast<int16_t>(RegisterClassUniform(shader, "_AlbedoColor"));
}

void SC_Particle::PerMaterial(const Material* m)
{
    // Uploads the diffuse colour as stored, while the surface classes above upload its linear
    // form.
    if (gRenderer)
        gRenderer->SetUniformVec4Cached(slotAlbedo, m->diffuse);
}

void SC_Particle::PerObject(const DrawRecord* record)
{
    StdUniforms_PerObject(record);
}

}  // namespace Zek

bool ShaderClass_Register(const char* name, Zek::ShaderClass* shaderClass)
{
    if (gShaderClasses.Find(name))
    {
        // The registry takes ownership even on refusal, so the caller must not use the pointer
        // after a false result.
        delete shaderClass;
        return false;
    }
    gShaderClasses.Insert(name, shaderClass);
    return true;
}

bool ShaderClass_CreateAll()
{
    // Without a renderer no buffer is made, yet the classes are still registered.
    if (gRenderer)
        gLightingBlockBuffer = gRenderer->CreateUniformBuffer(kLightingBlockSize, 0);
    gRenderGlobals.lightingBuffer = static_cast<int32_t>(gLightingBlockBuffer);
    ShaderClass_Register("Basic", new Zek::SC_Basic());
    ShaderClass_Register("DepthOnly", new Zek::SC_DepthOnly());
    ShaderClass_Register("Pbr", new Zek::SC_Pbr());
    ShaderClass_Register("Legacy", new Zek::SC_Legacy());
    ShaderClass_Register("Unlit", new Zek::SC_Unlit());
    return ShaderClass_Register("Particle", new Zek::SC_Particle());
}

void ShaderClass_DeleteAll()
{
    // The GL buffer can be deleted only through the renderer, so this has to run before gRenderer
    // goes away.
    if (gLightingBlockBuffer && gRenderer)
        gRenderer->DeleteGlBuffer(gLightingBlockBuffer);
    gLightingBlockBuffer = 0;
    gRenderGlobals.lightingBuffer = 0;
    // The map holds plain pointers, so the objects are deleted before it is cleared. Pointers
    // remembered by ShaderClass_Find end here too.
    for (auto& entry : gShaderClasses)
        delete entry.value;
    gShaderClasses.Clear();
}

Zek::ShaderClass* ShaderClass_FindByName(const Zek::CStringBase& name)
{
    return gShaderClasses.FindValue(name);
}

Zek::ShaderClass* ShaderClass_Find(ShaderDecl* decl)
{
    // A null result is not final: the next call looks again, so a class registered later can still
    // be found.
    if (!decl->shaderClass)
        decl->shaderClass = ShaderClass_FindByName(decl->className);
    return decl->shaderClass;
}

void StdUniforms_Register(Program* program)
{
    if (!gRenderer || !program)
        return;
    gRenderer->BindUniformBlock(program, "LightingBlock", 0, kLightingBlockSize);
    for (int slot = 0; slot < STDU_COUNT; ++slot)
        gRenderer->RegisterUniform(program, slot, kStdUniformNames[slot], false);
    // The sampler calls below name no program and act on the bound one, so binding comes first.
    gRenderer->BindProgram(program);
    for (const SamplerUnit& s : kSamplerUnits)
        gRenderer->SetUniformIntByName(s.name, s.unit);
    Program::SetUniformCallbacks(program, StdUniforms_PerFrame, nullptr, StdUniforms_PerObject);
}

void StdUniforms_PerFrame(Program*)
{
    // The uploads go to whichever program is bound; the parameter is not consulted.
    StdUniforms_Camera();
    if (gRenderer)
        gRenderer->SetUniformFloat(STDU_TIME, GetFrameStartTime());
}

void StdUniforms_Camera()
{
    if (!gRenderer)
        return;
    const RenderCamera& cam = gRenderGlobals.current;
    gRenderer->SetUniformMatrix4(STDU_VIEWPROJ, cam.viewProjection);
    gRenderer->SetUniformMatrix4(STDU_VIEWMATRIX, cam.view);
    gRenderer->SetUniformVec3(STDU_VIEWER, cam.position);
    // The check saves the orthonormalising for programs that do not use the rotation.
    if (gRenderer->HasUniform(STDU_VIEWROTATION))
    {
        float r[9];
        RotationOf(cam.view, r);
        gRenderer->SetUniformMatrix3(STDU_VIEWROTATION, r);
    }
    // Near, far, their distance and a projection flag: a perspective camera from 0.5 to 100 gives
    // (0.5, 100, 99.5, 0).
    gRenderer->SetUniformVec4fCached(STDU_CAMPARAMS, cam.zNear, cam.zFar, cam.zFar - cam.zNear,
                                     cam.orthographic ? 1.0f : 0.0f);
    if (gRenderer->HasUniform(STDU_ZBUFFER))
        gRenderCameraUniforms->SetShaderUniforms(cam);
}

void RenderCamera_UploadZBuffer(const RenderCamera& cam)
{
    // Both distances are divided by below, so a zero in either leaves the old value in place.
    if (!gRenderer || cam.zNear == 0.0f || cam.zFar == 0.0f)
        return;
    const float ratio = cam.zFar / cam.zNear;
    // For near 0.5 and far 100 the ratio is 200 and the vector (-199, 200, -1.99, 2). Depth d then
    // gives z * d + w = 1 / distance: 2 at d = 0, which is 0.5, and 0.01 at d = 1, which is 100.
    gRenderer->SetUniformVec4fCached(STDU_ZBUFFER, 1.0f - ratio, ratio, (1.0f - ratio) / cam.zFar, 1.0f / cam.zNear);
}

void StdUniforms_PerObject(const DrawRecord* record)
{
    if (!gRenderer || !record)
        return;
    const Zek::Matrix4& w = record->world;
    gRenderer->SetUniformMatrix4(STDU_MODEL, w);
    // The world matrix stands on the right because it is applied to the vertex first.
    if (gRenderer->HasUniform(STDU_MVP))
        gRenderer->SetUniformMatrix4(STDU_MVP, gRenderGlobals.current.viewProjection * w);
    if (gRenderer->HasUniform(STDU_MODELROTATION))
    {
        float r[9];
        RotationOf(w, r);
        gRenderer->SetUniformMatrix3(STDU_MODELROTATION, r);
    }
    // Both uniforms need the same product, so it is computed once when either is present.
    if (gRenderer->HasUniform(STDU_MODELVIEW) || gRenderer->HasUniform(STDU_MODELVIEWROTATION))
    {
        const Zek::Matrix4 mv = gRenderGlobals.current.view * w;
        gRenderer->SetUniformMatrix4(STDU_MODELVIEW, mv);
        if (gRenderer->HasUniform(STDU_MODELVIEWROTATION))
        {
            float r[9];
            RotationOf(mv, r);
            gRenderer->SetUniformMatrix3(STDU_MODELVIEWROTATION, r);
        }
    }
}
