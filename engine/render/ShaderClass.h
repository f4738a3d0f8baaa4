#pragma once
// Shader classes and the standard uniforms of every factory-built program.
//
// A shader class specialises a shader declaration for one material: it turns the material's features
// into option bits and "#define" lines, registers its own uniforms on each built program (slots 21 up)
// and uploads the material's and the frame's values before drawing. Uniform slots of every program the
// resource factory builds: 0..12 the standard uniforms, 13..20 the declaration's properties, 21.. the
// class's own.
//
// Main thread only.

#include "engine/core/ConsoleVar.h"
#include "engine/core/HashMap.h"
#include "engine/core/Str.h"

#include <cstdint>

class Material;
class Program;
class Shader;
struct DrawRecord;
struct ShaderDecl;

enum StdUniformSlot
{
    STDU_VIEWPROJ = 0,
    STDU_VIEWMATRIX = 1,
    STDU_VIEWROTATION = 2,
    STDU_VIEWER = 3,
    STDU_MVP = 4,
    STDU_MODELVIEW = 5,
    STDU_MODELVIEWROTATION = 6,
    STDU_MODEL = 7,
    STDU_MODELROTATION = 8,
    STDU_TIME = 9,
    STDU_CAMPARAMS = 10,
    STDU_ZBUFFER = 11,
    STDU_CAMBASIS = 12,
    STDU_COUNT = 13,
    STDU_FIRST_PROPERTY = 13,
    STDU_FIRST_CLASS = 21,
};

// Option bits and their define lines.
enum ShaderOptionBits : uint32_t
{
    SOPT_ALBEDOMAP = 1u << 0,
    SOPT_NORMALMAP = 1u << 1,
    SOPT_SPECULARMAP = 1u << 2,
    SOPT_OCCLUSIONMAP = 1u << 3,
    SOPT_EMISSIVEMAP = 1u << 4,
    SOPT_EMISSIVECOL = 1u << 5,
    SOPT_ALPHATEST = 1u << 6,
    SOPT_ALPHATOCOVERAGE = 1u << 7,  // no define; still separates the cached programs
    SOPT_ALPHABLEND = 1u << 8,
    SOPT_SPECULAR = 1u << 9,
    SOPT_VERTEXCOLOR = 1u << 10,
};

constexpr int32_t kLightingBlockSize = 144;

namespace Zek
{

class ShaderClass
{
public:
    virtual ~ShaderClass() = default;
    // Registers the class's own uniforms on a newly built shader (RegisterClassUniform, in a fixed order).
    virtual void BindClassUniforms(Shader* shader);
    // The option bits of the material's features.
    virtual uint32_t GetOptionMask(const Material* material) const;
    // One define line per set bit (bit 7 excepted), in bit order.
    virtual CStrL GetDefines(uint32_t mask) const;
    // Uploads the frame's values to the bound program.
    virtual void PerFrame(Shader* shader);
    // Uploads the material's values to the bound program.
    virtual void PerMaterial(const Material* material);
    // Uploads one draw item's values.
    virtual void PerObject(const DrawRecord* record);

    // Registers the name in slot 21 + the shader's class uniform count; returns the slot.
    int RegisterClassUniform(Shader* shader, const char* uniformName);
};

class SC_Basic : public ShaderClass
{
public:
    uint32_t GetOptionMask(const Material*) const override { return 0; }
    CStrL GetDefines(uint32_t) const override { return CStrL(); }
};

class SC_DepthOnly : public ShaderClass
{
public:
    void BindClassUniforms(Shader* shader) override;
    uint32_t GetOptionMask(const Material* material) const override;
    void PerFrame(Shader* shader) override;
    void PerMaterial(const Material* material) override;
    void PerObject(const DrawRecord* record) override;
    int16_t slotAlpha = -1;
    int16_t slotBiasNormal = -1;
};

class SC_Pbr : public ShaderClass
{
public:
    void BindClassUniforms(Shader* shader) override;
    void PerMaterial(const Material* material) override;
    void PerObject(const DrawRecord* record) override;
    int16_t slotAlbedo = -1, slotEmissive = -1, slotMetallicRoughness = -1, slotAlphaRef = -1;
};

class SC_Legacy : public ShaderClass
{
public:
    void BindClassUniforms(Shader* shader) override;
    void PerMaterial(const Material* material) override;
    void PerObject(const DrawRecord* record) override;
    int16_t slotAlbedo = -1, slotEmissive = -1, slotMetallicSmoothness = -1, slotAlphaRef = -1;
};

class SC_Unlit : public ShaderClass
{
public:
    void BindClassUniforms(Shader* shader) override;
    void PerMaterial(const Material* material) override;
    void PerObject(const DrawRecord* record) override;
    int16_t slotAlbedo = -1, slotAlphaRef = -1;
};

class SC_Particle : public ShaderClass
{
public:
    void BindClassUniforms(Shader* shader) override;
    void PerMaterial(const Material* material) override;
    void PerObject(const DrawRecord* record) override;
    int16_t slotAlbedo = -1;
};

}  // namespace Zek

extern Zek::THashMap<Zek::CStr, Zek::ShaderClass*> gShaderClasses;
// GL name of the "LightingBlock" uniform buffer (binding 0); 0 when none.
extern uint32_t gLightingBlockBuffer;

// Creates the LightingBlock buffer and registers the six engine classes; the last registration's result.
bool ShaderClass_CreateAll();
void ShaderClass_DeleteAll();
// False (nothing added) when the name is taken; the registry owns the class object either way.
bool ShaderClass_Register(const char* name, Zek::ShaderClass* shaderClass);
Zek::ShaderClass* ShaderClass_FindByName(const Zek::CStringBase& name);
// The declaration's class, looked up by its class name on first use and remembered there.
Zek::ShaderClass* ShaderClass_Find(ShaderDecl* decl);

// Binds the LightingBlock, registers the 13 standard slots, sets the sampler units and the program's
// callbacks.
void StdUniforms_Register(Program* program);
void StdUniforms_PerFrame(Program* program);
void StdUniforms_Camera();
void StdUniforms_PerObject(const DrawRecord* record);

extern CConsoleVar sm_BiasLinear;
extern CConsoleVar sm_BiasNormal;
