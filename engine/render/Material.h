#pragma once
// Materials and the material-library format ".smt".
//
// A Material says how a surface is drawn: the shader declaration or program declaration that builds its
// program, its render state, up to 12 textures, colours, a few scalars and up to 8 shader properties. A
// library (XML) holds "Mat" elements, "Program" declarations and "Shader" declarations; the resource
// factory loads libraries (ResourceFactory::LoadMaterialLib) and hands materials out by name. A library
// material is built (program and textures acquired) at its first acquisition and unbuilt at its last
// release, but stays cached until its library is unloaded.
//
// Main thread only.

#include "engine/core/Resource.h"
#include "engine/render/RenderState.h"
#include "engine/render/Texture.h"

#include "engine/core/Array.h"
#include "engine/core/Atom.h"
#include "engine/core/Intersect.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/core/Xml.h"

#include <cstdint>

class Program;
class Texture;
class Shader;
namespace Zek
{
class ShaderClass;
}

constexpr int kMaterialTextureMax = 12;
constexpr int kMaterialPropertyMax = 8;
constexpr int kShaderOptionMax = 4;
constexpr int kMaterialIdMax = 1024;

enum TextureKind : uint8_t
{
    TEXKIND_ALBEDO = 0,
    TEXKIND_NORMALMAP = 1,
    TEXKIND_SPECULAR = 2,
    TEXKIND_OCCLUSION = 3,
    TEXKIND_EMISSIVE = 4,
    TEXKIND_NONE = 255,
};

enum MaterialFlags : uint32_t
{
    MATF_ALPHA_TEST = 1,
    MATF_SPECULAR = 2,
    MATF_VERTEX_COLOR = 4
};

enum MaterialPropertyType : uint8_t
{
    MPROP_FLOAT = 0,
    MPROP_VEC2 = 1,
    MPROP_VEC3 = 2,
    MPROP_VEC4 = 3,
    MPROP_RGBA = 4,
    MPROP_SRGBA = 5,
};

enum SortBin : uint8_t
{
    SORTBIN_NONE = 0,
    SORTBIN_DEPTHMASK = 1,
    SORTBIN_WATER = 2,
    SORTBIN_SKYBOX = 3,
    SORTBIN_REFRACTIVE = 4
};

enum BlendKind
{
    BLENDKIND_OPAQUE = 0,
    BLENDKIND_BLEND = 1,
    BLENDKIND_ADD = 2,
    BLENDKIND_MUL = 3,
    BLENDKIND_CUSTOM = 4
};

struct MaterialProperty
{
    Zek::CAtom name;
    int16_t slot = 0;  // 13 + the property's index in its shader declaration
    uint8_t type = MPROP_FLOAT;
    float value[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// A declared texture of a material ("Tex").
struct TextureRef
{
    Zek::CStr name;
    uint8_t kind = TEXKIND_ALBEDO;
    uint8_t filter = FILTER_DEFAULT;
    bool tile = true;
    bool srgb = false;
    bool genMipMaps = false;

    // Reads (reading) or writes the "Tex" attributes; index is the reference's position, the default kind.
    void Read(const Zek::CXmlNode* node, int index);
    void Write(Zek::CXmlNode* node, int index) const;
};

struct ProgramDecl
{
    Zek::CStr name;
    Zek::CStr vertexFile;
    Zek::CStr fragmentFile;
    Zek::CStrL macroText;
    Zek::CStr smText;
    uint8_t sortBin = 0;
    int32_t libraryId = -1;
    int32_t loadNumber = -1;
};

struct ShaderOption
{
    Zek::CAtom name;
    int32_t max = 1;
};

struct ShaderDecl
{
    Zek::CStr name;                           // the declaration's name, the key it is found by
    Zek::ShaderClass* shaderClass = nullptr;  // found on first use by the class name
    Zek::CStr className;
    Zek::CStr file;
    Zek::CStr shadowName;
    Zek::CStr depthName;
    Zek::CStr instancingName;
    Zek::CStrL macroText;
    uint8_t sortBin = 0;
    int16_t libraryId = -1;
    int16_t loadNumber = -1;
    uint8_t propertyCount = 0;
    uint8_t optionCount = 0;
    MaterialProperty properties[kMaterialPropertyMax];
    ShaderOption options[kShaderOptionMax];

    // Reads a "Shader" element (Name and SortBin are read by the caller).
    void Parse(const Zek::CXmlNode* node, const char* name, uint8_t sortBin, int32_t libraryId, int32_t loadNumber);
};

class Material : public Resource
{
public:
    Material();
    ~Material();

    // Resets every field to its default, texture references and declaration name included.
    void Init();
    // Reads a "Mat" element; sets the render state id.
    void Read(const Zek::CXmlNode* node);
    // Refreshes the texture references from the live textures and adds a "Mat" element to parent.
    void Write(Zek::CXmlNode* parent);
    // Acquires program or shader and textures; false (with a warning) when the program cannot be had.
    bool Build();
    // Gives back program or shader, textures and the option text.
    void ReleaseResources();
    // Sets, replaces or removes (null) the texture of that kind.
    void SetTexture(int kind, Texture* texture);
    void SetDiffuse(const Zek::Vector4& colour);
    void SetEmissive(const Zek::Vector4& colour);
    void SetBlendKind(int kind, bool adjustDepthWrite);
    // Rebuilds the shader or option program when its option bits changed.
    bool UpdateShader();
    // Uploads the properties to the current program.
    void ApplyProperties();
    // The render state this material draws with (from the renderer's table).
    const RenderState& GetRenderState() const;

    int32_t sortKey = 0;
    int32_t materialId = -1;
    int32_t renderStateId = 0;
    Program* program = nullptr;
    int32_t textureCount = 0;
    Texture* textures[kMaterialTextureMax] = {};
    uint8_t textureKinds[kMaterialTextureMax] = {};
    Zek::Vector4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Zek::Vector4 diffuseLinear{1.0f, 1.0f, 1.0f, 1.0f};
    Zek::Vector4 emissive{0.0f, 0.0f, 0.0f, 1.0f};
    Zek::Vector4 emissiveLinear{0.0f, 0.0f, 0.0f, 1.0f};
    float metallic = 0.0f;
    float roughness = 0.5f;
    float smoothness = 0.5f;
    float alphaRef = 0.5f;
    float shadowBiasScale = 1.0f;
    uint32_t flags = 0;
    SurfacePhysicsParams surfacePhysics;
    int8_t translucentSortOrder = 0;
    int32_t libraryId = -1;
    TextureRef textureRefs[kMaterialTextureMax];
    Zek::CStr declarationName;
    bool usesShaderDecl = false;
    char* optionText = nullptr;
    uint8_t propertyCount = 0;
    MaterialProperty properties[kMaterialPropertyMax];
    Shader* shader = nullptr;
    Zek::CStr options;

private:
    void RefreshTextureRef(int slot);
};

// A material from the pool with a fresh id, initialised; null (with a warning) when all 1024 ids are
// in use.
Material* Material_Create();
// Returns the id and the object to their pools and clears the pointer.
void Material_Destroy(Material*& material);
int32_t Material_LiveCount();

struct MaterialLib
{
    Zek::CStr fileName;
    int32_t loadNumber = -1;
    int32_t libraryId = -1;
    Zek::TArray<Material*> materials;
};

int BlendKindFromText(const char* text);
const char* BlendKindName(int kind);
// The blend part of a render state for a kind (Custom keeps the state's factors).
void ApplyBlendKind(RenderState& state, int kind);
int BlendKindFromState(const RenderState& state);
// "Unknown sort bin '%s'" box and 0 for anything that is not a sort-bin name; 0 for empty text.
uint8_t SortBinFromText(const char* text);
// The texts of the enumerations of the format (null-terminated tables).
extern const char* const gTextureKindNames[];
extern const char* const gFilterNames[];
extern const char* const gBlendFactorNames[];
extern const char* const gBlendEquationNames[];
extern const char* const gPropertyTypeNames[];
