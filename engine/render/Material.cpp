/*
 * Turns XML declarations of shaders and materials into objects, writes materials back to XML, and
 * hands materials out from a pool with reusable ids. A material runs from Material_Create through
 * Read, which records names, colours, properties and render state, to Build, which fetches the
 * shader or program and the textures from gResourceFactory; ApplyProperties then passes the
 * property values to gRenderer. SetTexture, SetBlendKind and UpdateShader change a material in
 * use. Render states are kept by the renderer and a material stores just an id. ReleaseResources
 * has to run before Material_Destroy, because the destructor frees nothing but the option text.
 */
#include "engine/render/Material.h"

#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/render/Texture.h"

#include "engine/core/FixedStack.h"
#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/core/StrUtils.h"
#include "engine/core/XmlArchive.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

// In these public tables a name's position is its enumeration value, and the closing null ends the
// search in IndexOfName. The names are both read from and written to libraries, so reordering an
// entry changes its meaning in code and renaming one makes existing files fall back to the
// default.
const char* const gTextureKindNames[] = {"Albedo", "Normalmap", "Specular", "Occlusion", "Emissive", nullptr};
const char* const gFilterNames[] = {"nearest",
                                    "linear",
                                    "bilinear",
                                    "trilinear",
                                    "TF_MIN_NEAREST_MAG_LINEAR_MIP_NEAREST",
                                    "TF_MIN_NEAREST_MAG_MIP_LINEAR",
                                    "default",
                                    nullptr};
const char* const gBlendFactorNames[] = {"ZERO",
                                         "ONE",
                                         "SRC_COLOR",
                                         "ONE_MINUS_SRC_COLOR",
                                         "DST_COLOR",
                                         "ONE_MINUS_DST_COLOR",
                                         "SRC_ALPHA",
                                         "ONE_MINUS_SRC_ALPHA",
                                         "DST_ALPHA",
                                         "ONE_MINUS_DST_ALPHA",
                                         "CONSTANT_COLOR",
                                         "ONE_MINUS_CONSTANT_COLOR",
                                         "CONSTANT_ALPHA",
                                         "ONE_MINUS_CONSTANT_ALPHA",
                                         "SRC_ALPHA_SATURATE",
                                         nullptr};
const char* const gBlendEquationNames[] = {"ADD", "SUBTRACT", "REVERSE_SUBTRACT", "MIN", "MAX", nullptr};
const char* const gPropertyTypeNames[] = {"Float", "Vec2", "Vec3", "Vec4", "Rgba", "Srgba", nullptr};

namespace
{

// This table and the next have no closing null, so they can't be passed to IndexOfName; their
// users bound the index themselves.
const char* const kBlendKindNames[] = {"Opaque", "Blend", "Add", "Mul", "Custom"};
const char* const kSortBinNames[] = {"DepthMask", "Water", "Skybox", "Refractive"};
// Number of floats per property type, in the order of gPropertyTypeNames. Read and Write use it to
// decide how much of the four-float value belongs in the "Val" text.
constexpr int kPropertyFloats[] = {1, 2, 3, 4, 4, 4};
constexpr float kOnes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kDiffuseDefault[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kEmissiveDefault[4] = {0.0f, 0.0f, 0.0f, 1.0f};

Zek::TPool<Material> gMaterialPool(400, 1.5f);

// Holds the free material ids. They are pushed from high to low so that the first pop yields 0,
// and a released id is the next one handed out.
struct MaterialIdStack
{
    MaterialIdStack()
    {
        for (int id = kMaterialIdMax - 1; id >= 0; --id)
            stack.Push(static_cast<int16_t>(id));
    }
    Zek::TFixedStack<int16_t, kMaterialIdMax> stack;
};
MaterialIdStack gMaterialIds;
int32_t gLiveMaterials = 0;

// Returns the first match, ignoring case, or -1. The text must not be null; callers check it or
// supply a default.
int IndexOfName(const char* text, const char* const* names)
{
    for (int i = 0; names[i]; ++i)
    {
        if (Zek::CStr(names[i]).CompareNoCase(text) == 0)
            return i;
    }
    return -1;
}

// An enumeration attribute: the index of its name (any case), the default when absent, and the warning
// "Unknown idx" with the default for a text that is no name.
int ReadEnum(const Zek::CXmlNode* node, const char* attribute, const char* const* names, int def)
{
    const char* text = node->GetAttribute(attribute, nullptr);
    if (!text)
        return def;
    const int index = IndexOfName(text, names);
    if (index < 0)
    {
        gLog.Warning("Unknown idx");
        return def;
    }
    return index;
}

// Raises the three colour components to gGammaPower and leaves alpha alone, since alpha is
// coverage and not light. With a power of 2, for example, 0.5 would become 0.25.
Zek::Vector4 LinearColour(const Zek::Vector4& c)
{
    return Zek::Vector4(std::pow(c.x, gGammaPower), std::pow(c.y, gGammaPower), std::pow(c.z, gGammaPower), c.w);
}

// Colours take the field archive's colour form: four bytes, each component x 255 rounded on writing and
// x (1/255) on reading, so a library reads "255 128 0 255" as (1, 0.5, 0, 1).
Zek::Vector4 ReadColour(const Zek::CXmlNode* node, const char* attribute, const float def[4])
{
    float v[4];
    Zek::CXmlArchive(0, const_cast<Zek::CXmlNode*>(node), true).Color(attribute, v, def);
    return Zek::Vector4(v[0], v[1], v[2], v[3]);
}

void WriteColour(Zek::CXmlNode* node, const char* attribute, const Zek::Vector4& colour, const float def[4])
{
    float v[4] = {colour.x, colour.y, colour.z, colour.w};
    Zek::CXmlArchive(0, node, false).Color(attribute, v, def);
}

// Macro text as the declarations keep it: "\n" escapes become a blank and a line feed, and a non-empty
// text ends in a line feed.
void ResolveMacro(const char* text, Zek::CStringBase& out)
{
    // For example, the attribute text A 1\nB 2 becomes "A 1", a blank, a line feed, "B 2" and a
    // final line feed. An empty text stays empty.
    out.Clear();
    for (const char* p = text; *p; ++p)
    {
        // Looking one character ahead stays inside the string: after a trailing backslash it meets
        // the terminator, and the backslash is copied as it is.
        if (p[0] == '\\' && p[1] == 'n')
        {
            out.Append(" \n");
            ++p;
        }
        else
        {
            out.AppendChar(*p);
        }
    }
    if (!out.IsEmpty() && out[out.Length() - 1] != '\n')
        out.AppendChar('\n');
}

// Stands in when there is no renderer. GetRenderState returns a reference, so the fallback needs
// static lifetime.
const RenderState kDefaultRenderState{};

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Enumerations

int BlendKindFromText(const char* text)
{
    if (!text)
        return BLENDKIND_OPAQUE;
    const Zek::CStr t(text);
    // "True" is accepted as another spelling of "Blend". A text that matches no kind gives opaque
    // without a warning, unlike the attributes that go through ReadEnum.
    if (t.CompareNoCase("Blend") == 0 || t.CompareNoCase("True") == 0)
        return BLENDKIND_BLEND;
    if (t.CompareNoCase("Add") == 0)
        return BLENDKIND_ADD;
    if (t.CompareNoCase("Mul") == 0)
        return BLENDKIND_MUL;
    if (t.CompareNoCase("Custom") == 0)
        return BLENDKIND_CUSTOM;
    return BLENDKIND_OPAQUE;
}

// A kind outside the table is named "Opaque", so the result can be written to a file without a
// null check.
const char* BlendKindName(int kind)
{
    return kind >= 0 && kind <= BLENDKIND_CUSTOM ? kBlendKindNames[kind] : kBlendKindNames[0];
}

// Overwrites just the blend fields; depth, colour mask and culling keep their values.
// BlendKindFromState is the reverse mapping, so a preset changed here must be changed there too or
// it will be saved as "Custom".
void ApplyBlendKind(RenderState& state, int kind)
{
    switch (kind)
    {
    case BLENDKIND_BLEND:
        state.blend = true;
        state.srcFactor = BLEND_SRC_ALPHA;
        state.dstFactor = BLEND_ONE_MINUS_SRC_ALPHA;
        state.equation = BLEND_ADD;
        break;
    case BLENDKIND_ADD:
        state.blend = true;
        state.srcFactor = BLEND_ONE;
        state.dstFactor = BLEND_ONE;
        state.equation = BLEND_ADD;
        break;
    // The source is multiplied by the destination colour and the destination by zero, so a source
    // of 0.5 over 0.8 leaves 0.4.
    case BLENDKIND_MUL:
        state.blend = true;
        state.srcFactor = BLEND_DST_COLOR;
        state.dstFactor = BLEND_ZERO;
        state.equation = BLEND_ADD;
        break;
    // Only blending is switched on. The factors and equation stay as they were, and Read fills
    // them in from their own attributes afterwards.
    case BLENDKIND_CUSTOM:
        state.blend = true;
        break;
    default:
        state.blend = false;
        state.srcFactor = BLEND_ONE;
        state.dstFactor = BLEND_ZERO;
        state.equation = BLEND_ADD;
        break;
    }
}

// Finds the preset that gives these factors, or custom when none does. The equation is tested
// first because each preset uses ADD.
int BlendKindFromState(const RenderState& s)
{
    if (!s.blend)
        return BLENDKIND_OPAQUE;
    if (s.equation != BLEND_ADD)
        return BLENDKIND_CUSTOM;
    if (s.srcFactor == BLEND_SRC_ALPHA && s.dstFactor == BLEND_ONE_MINUS_SRC_ALPHA)
        return BLENDKIND_BLEND;
    if (s.srcFactor == BLEND_ONE && s.dstFactor == BLEND_ONE)
        return BLENDKIND_ADD;
    if (s.srcFactor == BLEND_DST_COLOR && s.dstFactor == BLEND_ZERO)
        return BLENDKIND_MUL;
    // Source times one plus destination times zero is just the source, so an enabled blend with
    // these factors counts as opaque and Write leaves out "Blend".
    if (s.srcFactor == BLEND_ONE && s.dstFactor == BLEND_ZERO)
        return BLENDKIND_OPAQUE;
    return BLENDKIND_CUSTOM;
}

// Bins are numbered one above their place in the table: "Water" is entry 1 and returns 2. A
// missing or empty text means no bin and gives no warning, whereas an unknown name is reported
// first.
uint8_t SortBinFromText(const char* text)
{
    if (!text || !*text)
        return SORTBIN_NONE;
    for (int i = 0; i < 4; ++i)
    {
        if (Zek::CStr(kSortBinNames[i]).CompareNoCase(text) == 0)
            return static_cast<uint8_t>(i + 1);
    }
    gLog.Report(Zek::CLog::Report_Warning, "Unknown sort bin '%s'", text);
    return SORTBIN_NONE;
}

// ---------------------------------------------------------------------------------------------------------
// Texture references and declarations

void TextureRef::Read(const Zek::CXmlNode* node, int index)
{
    // Without a "Type" the position in the list decides the kind: the first entry is Albedo, the
    // second Normalmap.
    kind = static_cast<uint8_t>(ReadEnum(node, "Type", gTextureKindNames, index));
    name = node->GetAttribute("Name", "$default");
    // 6 is the position of "default" in gFilterNames, so a missing or unknown filter leaves the
    // choice open.
    filter = static_cast<uint8_t>(ReadEnum(node, "Filter", gFilterNames, 6));
    tile = node->GetAttributeBool("Tile", true);
    genMipMaps = node->GetAttributeBool("GenMipMaps", false);
    srgb = node->GetAttributeBool("sRGB", false);
}

void TextureRef::Write(Zek::CXmlNode* node, int index) const
{
    (void)index;
    // The type is written even when it matches the position, because Material::Write skips unnamed
    // references and a later entry may move to another position. A kind past the last name is
    // written as the first one.
    node->AddAttribute("Type", gTextureKindNames[kind <= TEXKIND_EMISSIVE ? kind : 0]);
    node->AddAttributeIfChanged("Name", name.GetBuffer(), "$default");
    // The default filter is left out, since Read restores it when the attribute is missing.
    if (filter < FILTER_DEFAULT)
        node->AddAttribute("Filter", gFilterNames[filter]);
    node->AddAttributeBoolIfChanged("Tile", tile, true);
    node->AddAttributeBoolIfChanged("GenMipMaps", genMipMaps, false);
    node->AddAttributeBoolIfChanged("sRGB", srgb, false);
}

// Fills a declaration from its XML node, replacing what it held before. Properties and options
// beyond their fixed arrays are dropped with a warning, not treated as an error.
void ShaderDecl::Parse(const Zek::CXmlNode* node, const char* name, uint8_t bin, int32_t library, int32_t load)
{
    this->name = name;
    shaderClass = nullptr;
    // A declaration without a "Class" uses its own name as the class name.
    className = node->GetAttribute("Class", name);
    file = node->GetAttribute("File", "");
    shadowName = node->GetAttribute("Shadow", "");
    depthName = node->GetAttribute("Depth", "");
    instancingName = node->GetAttribute("Instancing", "");
    ResolveMacro(node->GetAttribute("Macro", ""), macroText);
    sortBin = bin;
    libraryId = static_cast<int16_t>(library);
    loadNumber = static_cast<int16_t>(load);
    // Both counts are cleared first because the sections are optional; otherwise a declaration
    // parsed into a used object would keep its old entries.
    propertyCount = 0;
    optionCount = 0;

    if (const Zek::CXmlNode* props = node->FindElement("Properties"))
    {
        Zek::CXmlNode* list = const_cast<Zek::CXmlNode*>(props);
        int count = list->CountElements();
        if (count > kMaterialPropertyMax)
        {
            gLog.Report(Zek::CLog::Report_Warning, "Too many properties %d (max %d) in Shader '%s'", count,
                        kMaterialPropertyMax, name);
            count = kMaterialPropertyMax;
        }
        for (int i = 0; i < count; ++i)
        {
            const Zek::CXmlNode* child = list->GetElement(i);
            MaterialProperty& p = properties[i];
            p.name.Assign(child->GetAttribute("Id", ""));
            // Slots follow the order in the file, starting at 13, so the third property gets 15.
            // Build copies them into the material and ApplyProperties passes them to the renderer,
            // so reordering properties changes their slots.
            p.slot = static_cast<int16_t>(13 + i);
            const char* typeText = child->GetAttribute("Type", "Float");
            const int type = IndexOfName(typeText, gPropertyTypeNames);
            if (type < 0)
                gLog.Report(Zek::CLog::Report_Error, "Invalid shader property type '%s'", typeText);
            // An invalid type is kept as a float instead of being skipped, so the properties after
            // it hold their place and slot.
            p.type = static_cast<uint8_t>(type < 0 ? MPROP_FLOAT : type);
            // The declaration supplies no values of its own: each property starts as four ones
            // until a material provides a value under the same name.
            std::memcpy(p.value, kOnes, sizeof(kOnes));
        }
        propertyCount = static_cast<uint8_t>(count);
    }
    if (const Zek::CXmlNode* opts = node->FindElement("Options"))
    {
        Zek::CXmlNode* list = const_cast<Zek::CXmlNode*>(opts);
        int count = list->CountElements();
        if (count > kShaderOptionMax)
        {
            gLog.Report(Zek::CLog::Report_Warning, "Too many options %d (max %d) in Shader '%s'", count,
                        kShaderOptionMax, name);
            count = kShaderOptionMax;
        }
        for (int i = 0; i < count; ++i)
        {
            const Zek::CXmlNode* child = list->GetElement(i);
            options[i].name.Assign(child->GetAttribute("Id", ""));
            options[i].max = child->GetAttributeInt("Max", 1);
        }
        optionCount = static_cast<uint8_t>(count);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Material

Material::Material() = default;

// Textures, shader and program aren't touched here; ReleaseResources must have given them back
// already.
Material::~Material()
{
    std::free(optionText);
}

// Puts a material into its default state. Material_Create calls it on each new object and assigns
// the id afterwards, so the id and sort key aren't set here. Resource pointers are cleared without
// being released, so the material must not hold any.
void Material::Init()
{
    renderStateId = 0;
    program = nullptr;
    textureCount = 0;
    for (int i = 0; i < kMaterialTextureMax; ++i)
    {
        textures[i] = nullptr;
        textureKinds[i] = TEXKIND_NONE;
        // A reused object must not show its previous occupant's textures.
        textureRefs[i] = TextureRef();
    }
    // Set through the setters so that the linear copies match from the start.
    SetDiffuse(Zek::Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    SetEmissive(Zek::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
    metallic = 0.0f;
    roughness = 0.5f;
    smoothness = 0.5f;
    alphaRef = 0.5f;
    shadowBiasScale = 1.0f;
    flags = 0;
    translucentSortOrder = 0;
    libraryId = -1;
    declarationName.Clear();
    usesShaderDecl = false;
    // Freeing null does nothing, so this works with or without earlier text, and clearing the
    // pointer keeps the destructor from freeing it twice.
    std::free(optionText);
    optionText = nullptr;
    propertyCount = 0;
    for (MaterialProperty& p : properties)
    {
        p.name.Assign("");
        p.slot = 0;
        p.type = MPROP_FLOAT;
        std::memcpy(p.value, kOnes, sizeof(kOnes));
    }
    shader = nullptr;
    options.Clear();
}

// The reference may belong to the renderer, so callers that want to change the state copy it
// first, as SetBlendKind does.
const RenderState& Material::GetRenderState() const
{
    return gRenderer ? gRenderer->GetRenderState(renderStateId) : kDefaultRenderState;
}

// The linear copy is worked out here once, so a direct write to the colour field would leave it
// stale.
void Material::SetDiffuse(const Zek::Vector4& colour)
{
    diffuse = colour;
    diffuseLinear = LinearColour(colour);
}

void Material::SetEmissive(const Zek::Vector4& colour)
{
    emissive = colour;
    emissiveLinear = LinearColour(colour);
}

// Records the declaration without loading anything; Build does that from the names stored here. A
// missing attribute takes its default, and those same defaults decide what Write leaves out, so
// the two must change together.
void Material::Read(const Zek::CXmlNode* node)
{
    SetName(node->GetAttribute("Name", ""));
    const char* shaderName = node->GetAttribute("Shader", "");
    // "Shader" wins over the "Prog" form. Prog="Standard", also the default, becomes the
    // declaration "Legacy", or "Unlit" with that flag set; "SkyLast" keeps its name, and another
    // value names a program directly. Write stores the result under "Shader" or "Prog".
    if (*shaderName)
    {
        usesShaderDecl = true;
        declarationName = shaderName;
    }
    else
    {
        const char* prog = node->GetAttribute("Prog", "Standard");
        if (std::strcmp(prog, "Standard") == 0)
        {
            usesShaderDecl = true;
            declarationName = node->GetAttributeBool("Unlit", false) ? "Unlit" : "Legacy";
        }
        else if (std::strcmp(prog, "SkyLast") == 0)
        {
            usesShaderDecl = true;
            declarationName = "SkyLast";
        }
        else
        {
            usesShaderDecl = false;
            declarationName = prog;
        }
    }
    SetDiffuse(ReadColour(node, "Diffuse", kDiffuseDefault));
    SetEmissive(ReadColour(node, "Emissive", kEmissiveDefault));
    if (usesShaderDecl)
        options = node->GetAttribute("Options", "");
    metallic = node->GetAttributeFloat("Metallic", 0.0f);
    roughness = node->GetAttributeFloat("Roughness", 0.5f);
    smoothness = node->GetAttributeFloat("Smoothness", 0.5f);
    shadowBiasScale = node->GetAttributeFloat("ShadowBiasScale", 1.0f);
    flags = 0;
    if (node->GetAttributeBool("Specular", false))
        flags |= MATF_SPECULAR;
    if (node->GetAttributeBool("VertexColor", false))
        flags |= MATF_VERTEX_COLOR;
    // -1 marks a missing attribute, so AlphaTest="0" still turns the test on with a reference of
    // 0.
    const float alphaTest = node->GetAttributeFloat("AlphaTest", -1.0f);
    if (alphaTest >= 0.0f)
    {
        alphaRef = alphaTest;
        flags |= MATF_ALPHA_TEST;
    }
    // The low byte is read as signed before clamping to -3..4: 255 becomes -1, 200 becomes -56 and
    // then -3, and 9 becomes 4.
    int order = static_cast<int8_t>(node->GetAttributeInt("SortOrderTranslucent", 0) & 0xFF);
    translucentSortOrder = static_cast<int8_t>(order < -3 ? -3 : (order > 4 ? 4 : order));

    RenderState state;
    state.doubleSided = node->GetAttributeBool("TwoSided", false);
    state.depthTest = node->GetAttributeBool("ReadDepth", true);
    state.depthWrite = node->GetAttributeBool("WriteDepth", true);
    state.colorMask = static_cast<uint8_t>(node->GetAttributeInt("ColorMask", 15));
    state.alphaToCoverage = node->GetAttributeBool("AlphaToCoverage", false);
    // "Cull" is the inverse of "TwoSided" and overrides it when both are present.
    if (node->FindAttribute("Cull"))
        state.doubleSided = !node->GetAttributeBool("Cull", true);
    const int blendKind = BlendKindFromText(node->GetAttribute("Blend", "Opaque"));
    // The preset comes first; for a custom blend the three values below then replace what it left.
    ApplyBlendKind(state, blendKind);
    if (blendKind == BLENDKIND_CUSTOM)
    {
        // An absent equation means ADD and absent factors mean ZERO, which is why Write can leave
        // those out.
        state.equation = ReadEnum(node, "BlendEq", gBlendEquationNames, BLEND_ADD);
        state.srcFactor = ReadEnum(node, "BlendSrc", gBlendFactorNames, BLEND_ZERO);
        state.dstFactor = ReadEnum(node, "BlendDst", gBlendFactorNames, BLEND_ZERO);
    }

    Zek::CXmlNode* self = const_cast<Zek::CXmlNode*>(node);
    if (usesShaderDecl)
    {
        if (Zek::CXmlNode* props = self->FindElement("Properties"))
        {
            const int children = props->CountElements();
            // The list may state its own length. A missing or negative "Count" means the number of
            // children, and a larger one is cut to the children present, so GetElement stays in
            // range: Count="5" with 3 children reads 3.
            int count = props->GetAttributeInt("Count", -1);
            if (count < 0)
                count = children;
            if (count > kMaterialPropertyMax)
            {
                gLog.Warning("Material '%s' declares %d properties (max %d)", GetName().GetBuffer(), count,
                             kMaterialPropertyMax);
                count = kMaterialPropertyMax;
            }
            if (count > children)
                count = children;
            for (int i = 0; i < count; ++i)
            {
                const Zek::CXmlNode* child = props->GetElement(i);
                MaterialProperty& p = properties[i];
                // Here the element's own name gives the type, as in a "Vec3" element, whereas a
                // shader declaration uses a "Type" attribute.
                int type = IndexOfName(child->GetName(), gPropertyTypeNames);
                if (type < 0)
                {
                    gLog.Warning("Could not serialize");
                    type = MPROP_FLOAT;
                }
                p.type = static_cast<uint8_t>(type);
                p.name.Assign(child->GetAttribute("Id", ""));
                // Ones are set before parsing so that a missing "Val" leaves a defined value. The
                // slot isn't set here; it comes from the declaration in Build.
                std::memcpy(p.value, kOnes, sizeof(kOnes));
                if (const char* val = child->GetAttribute("Val", nullptr))
                    ParseFloatList(val, p.value, kPropertyFloats[type]);
            }
            propertyCount = static_cast<uint8_t>(count);
        }
    }

    // Texture references: the "Textures" child, or without one every element child of the "Mat".
    Zek::CXmlNode* list = self->FindElement("Textures");
    const bool explicitList = list != nullptr;
    if (!list)
        list = self;
    int children = list->CountElements();
    // Only a "Textures" list may carry a "Count"; without one the children of the material itself
    // are counted.
    int count = explicitList ? list->GetAttributeInt("Count", -1) : children;
    if (count < 0)
        count = children;
    if (count > kMaterialTextureMax)
    {
        gLog.Warning("Material '%s' declares %d textures (max %d)", GetName().GetBuffer(), count, kMaterialTextureMax);
        count = kMaterialTextureMax;
    }
    int read = 0;
    for (int i = 0; i < children && read < count; ++i)
    {
        textureRefs[read].Read(list->GetElement(i), read);
        ++read;
    }
    // References a "Count" promises but no element holds are not made up.
    textureCount = read;

    if (GetName().IsEmpty())
        gLog.Warning("Error with material declaration. Material must have name\n");
    if (state.srcFactor < 0 || state.dstFactor < 0)
        gLog.Warning("Error with material declaration (%s). Invalid blend mode\n", GetName().GetBuffer());
    // The finished state is exchanged for the renderer's id. Without a renderer the id is 0.
    renderStateId = gRenderer ? gRenderer->GetRenderStateId(state) : 0;
}

// Copies the name and settings of the bound texture back into the reference, so that Write saves
// what is in use and not what was first read.
void Material::RefreshTextureRef(int slot)
{
    Texture* t = textures[slot];
    // An empty slot or the "$default" texture leaves the reference alone, so a name that resolved
    // to the default texture isn't lost on saving.
    if (!t || t->GetName() == "$default")
        return;
    TextureRef& ref = textureRefs[slot];
    ref.kind = textureKinds[slot];
    ref.name = t->GetName();
    ref.filter = t->filter;
    ref.tile = t->wrap == WRAP_REPEAT;
    ref.srgb = (t->flags & TEXREQ_SRGB) != 0;
    ref.genMipMaps = (t->flags & TEXREQ_GEN_MIPS) != 0;
}

// Adds a "Mat" element under the parent, leaving out most values that equal Read's defaults.
void Material::Write(Zek::CXmlNode* parent)
{
    // A referenced material may have had textures replaced since it was read, so its references
    // are brought up to date first. An unreferenced one is written from the references it holds.
    if (GetRefCount() > 0)
    {
        for (int i = 0; i < textureCount; ++i)
            RefreshTextureRef(i);
    }
    Zek::CXmlNode* node = parent->AddElement("Mat");
    const char* name = GetName().GetBuffer();
    // Just the part after the last dot is saved: "city.walls.brick" is written as "brick".
    if (const char* dot = std::strrchr(name, '.'))
        name = dot + 1;
    node->AddAttribute("Name", name);
    node->AddAttribute(usesShaderDecl ? "Shader" : "Prog", declarationName.GetBuffer());
    WriteColour(node, "Diffuse", diffuse, kDiffuseDefault);
    WriteColour(node, "Emissive", emissive, kEmissiveDefault);
    if (usesShaderDecl && !options.IsEmpty())
        node->AddAttribute("Options", options.GetBuffer());
    node->AddAttributeFloatIfChanged("Metallic", metallic, 0.0f, 1);
    node->AddAttributeFloatIfChanged("Roughness", roughness, 0.5f, 1);
    node->AddAttributeFloatIfChanged("Smoothness", smoothness, 0.5f, 1);
    node->AddAttributeFloatIfChanged("ShadowBiasScale", shadowBiasScale, 1.0f, 1);
    node->AddAttributeBoolIfChanged("Specular", (flags & MATF_SPECULAR) != 0, false);
    node->AddAttributeBoolIfChanged("VertexColor", (flags & MATF_VERTEX_COLOR) != 0, false);
    // Tied to the flag and not to the value, because the mere presence of this attribute turns the
    // test on when read.
    if (flags & MATF_ALPHA_TEST)
        node->AddAttributeFloat("AlphaTest", alphaRef, 1);
    node->AddAttributeIntIfChanged("SortOrderTranslucent", translucentSortOrder, 0);

    const RenderState& state = GetRenderState();
    node->AddAttributeBoolIfChanged("TwoSided", state.doubleSided, false);
    node->AddAttributeBoolIfChanged("ReadDepth", state.depthTest, true);
    node->AddAttributeBoolIfChanged("WriteDepth", state.depthWrite, true);
    node->AddAttributeIntIfChanged("ColorMask", state.colorMask, 15);
    node->AddAttributeBoolIfChanged("AlphaToCoverage", state.alphaToCoverage, false);
    const int blendKind = BlendKindFromState(state);
    if (blendKind != BLENDKIND_OPAQUE)
        node->AddAttribute("Blend", BlendKindName(blendKind));
    if (blendKind == BLENDKIND_CUSTOM)
    {
        // Values that Read would assume anyway are left out, and the range checks keep the index
        // inside the name tables.
        if (state.equation != BLEND_ADD && state.equation >= 0 && state.equation <= BLEND_MAX)
            node->AddAttribute("BlendEq", gBlendEquationNames[state.equation]);
        if (state.srcFactor > 0 && state.srcFactor <= BLEND_SRC_ALPHA_SATURATE)
            node->AddAttribute("BlendSrc", gBlendFactorNames[state.srcFactor]);
        if (state.dstFactor > 0 && state.dstFactor <= BLEND_SRC_ALPHA_SATURATE)
            node->AddAttribute("BlendDst", gBlendFactorNames[state.dstFactor]);
    }

    if (usesShaderDecl && propertyCount > 0)
    {
        Zek::CXmlNode* props = node->AddElement("Properties");
        props->AddAttributeInt("Count", propertyCount);
        for (int i = 0; i < propertyCount; ++i)
        {
            const MaterialProperty& p = properties[i];
            // An unknown type falls back to float, which guards both the name table and the float
            // count below.
            const int type = p.type <= MPROP_SRGBA ? static_cast<int>(p.type) : static_cast<int>(MPROP_FLOAT);
            Zek::CXmlNode* child = props->AddElement(gPropertyTypeNames[type]);
            child->AddAttribute("Id", p.name.GetText());
            char text[160];
            FormatFloats(text, sizeof(text), p.value, kPropertyFloats[type], 1, 6);
            child->AddAttribute("Val", text);
        }
    }
    // Unnamed references are skipped, so they are counted first: "Count" has to equal the number
    // of "Tex" elements that follow.
    int written = 0;
    for (int i = 0; i < textureCount; ++i)
        written += textureRefs[i].name.IsEmpty() ? 0 : 1;
    if (written > 0)
    {
        Zek::CXmlNode* list = node->AddElement("Textures");
        list->AddAttributeInt("Count", written);
        for (int i = 0; i < textureCount; ++i)
        {
            if (!textureRefs[i].name.IsEmpty())
                textureRefs[i].Write(list->AddElement("Tex"), i);
        }
    }
}

// Turns the recorded names into resources. It overwrites the pointers without releasing them, so a
// material that is already built needs ReleaseResources first. On failure it returns before any
// texture is fetched.
bool Material::Build()
{
    if (usesShaderDecl)
    {
        shader = gResourceFactory.GetShader(declarationName.GetBuffer(), this, true, true);
        if (!shader)
        {
            gLog.Warning("Failed to create shader '%s' while creating material '%s'\n", declarationName.GetBuffer(),
                         GetName().GetBuffer());
            return false;
        }
        const ShaderDecl* decl = shader->declaration;
        // The old properties are copied aside because the loop below overwrites the array in place
        // while still looking up values by name.
        MaterialProperty previous[kMaterialPropertyMax];
        const int previousCount = propertyCount;
        for (int i = 0; i < previousCount; ++i)
            previous[i] = properties[i];
        // The declaration decides which properties exist, with their order, type and slot; the
        // material contributes values for matching names. If the shader declares Tint and Gloss
        // and the material holds Gloss = 0.2 and Old = 3, the result is Tint with the
        // declaration's value and Gloss = 0.2, and Old is dropped.
        for (int j = 0; j < decl->propertyCount; ++j)
        {
            properties[j] = decl->properties[j];
            for (int i = 0; i < previousCount; ++i)
            {
                if (previous[i].name == decl->properties[j].name)
                {
                    std::memcpy(properties[j].value, previous[i].value, sizeof(properties[j].value));
                    break;
                }
            }
        }
        propertyCount = decl->propertyCount;
        // This pointer is borrowed from the shader, so ReleaseResources releases the shader and
        // not the program in this case.
        program = shader->program;
    }
    else
    {
        program = gResourceFactory.GetProgram(declarationName.GetBuffer(), optionText);
        if (!program)
        {
            gLog.Warning("Failed to load program '%s' while creating material '%s'\n", declarationName.GetBuffer(),
                         GetName().GetBuffer());
            return false;
        }
    }
    for (int i = 0; i < textureCount; ++i)
    {
        textures[i] = gResourceFactory.GetTextureFromRef(textureRefs[i]);
        textureKinds[i] = textureRefs[i].kind;
    }
    return true;
}

// Gives back what Build and SetTexture acquired. The texture references and their count remain, so
// Build can fetch the same textures again.
void Material::ReleaseResources()
{
    std::free(optionText);
    optionText = nullptr;
    for (int i = 0; i < textureCount; ++i)
    {
        if (textures[i])
            gResourceFactory.ReleaseTexture(&textures[i]);
        textures[i] = nullptr;
    }
    // The shader is tested first because its program is only borrowed; the program is released
    // directly just when no shader owns it.
    if (shader)
        gResourceFactory.ReleaseShader(&shader);
    else if (program)
        gResourceFactory.ReleaseProgram(&program);
    program = nullptr;
}

// Binds a texture to the first slot of the given kind, adds a slot if there is none, or removes
// the slot when the texture is null. The material takes its own reference, so the caller keeps the
// one it had.
void Material::SetTexture(int kind, Texture* texture)
{
    // Taken before the old texture is released, so that setting the same texture again can't drop
    // its last reference in between.
    if (texture)
        texture->AddRef();
    int slot = -1;
    for (int i = 0; i < textureCount; ++i)
    {
        if (textureKinds[i] == kind)
        {
            slot = i;
            break;
        }
    }
    if (slot >= 0)
    {
        if (textures[slot])
            gResourceFactory.ReleaseTexture(&textures[slot]);
        if (texture)
        {
            textures[slot] = texture;
            RefreshTextureRef(slot);
            return;
        }
        // The last slot moves into the gap so that the used slots stay contiguous. With three
        // slots, removing slot 0 moves slot 2 there and leaves two, so slot order isn't preserved.
        const int last = textureCount - 1;
        if (slot != last)
        {
            textures[slot] = textures[last];
            textureKinds[slot] = textureKinds[last];
            textureRefs[slot] = textureRefs[last];
            RefreshTextureRef(slot);
        }
        // The pointer has moved together with its reference, so the old place is cleared without a
        // release.
        textures[last] = nullptr;
        textureKinds[last] = TEXKIND_NONE;
        textureRefs[last] = TextureRef();
        textureCount = last;
        return;
    }
    if (!texture)
        return;
    if (textureCount >= kMaterialTextureMax)
    {
        gLog.Warning("Material '%s' already has %d textures", GetName().GetBuffer(), kMaterialTextureMax);
        // Returns the reference taken at the top, since the texture isn't stored.
        gResourceFactory.ReleaseTexture(&texture);
        return;
    }
    textures[textureCount] = texture;
    textureKinds[textureCount] = static_cast<uint8_t>(kind);
    // Runs after the pointer and kind are stored, because it reads both from the slot.
    RefreshTextureRef(textureCount);
    ++textureCount;
}

// The renderer's state is reached by id, so the change is made on a copy and the material switches
// to the id of the result.
void Material::SetBlendKind(int kind, bool adjustDepthWrite)
{
    RenderState state = GetRenderState();
    ApplyBlendKind(state, kind);
    // On request, depth writing is on for opaque and off for the other kinds, whatever it was
    // before.
    if (adjustDepthWrite)
        state.depthWrite = kind == BLENDKIND_OPAQUE;
    renderStateId = gRenderer ? gRenderer->GetRenderStateId(state) : 0;
}

// Brings the shader in line with the material's current options. It also returns true when there
// was nothing to do; false means the rebuild failed and the old shader or program is still in
// place.
bool Material::UpdateShader()
{
    if (usesShaderDecl && shader && shader->shaderClass)
    {
        const uint32_t mask = shader->shaderClass->GetOptionMask(this);
        const int32_t key = static_cast<int32_t>(ProgramKeyHash(declarationName.GetBuffer(), mask, optionText));
        // Both the hash key and the mask must match, so a different mask still forces a new shader
        // when two keys collide.
        if (key == shader->key && mask == shader->optionMask)
            return true;
        Shader* rebuilt = gResourceFactory.GetShader(declarationName.GetBuffer(), this, true, true);
        if (!rebuilt)
        {
            gLog.Warning("Failed to re-compile shader '%s'", declarationName.GetBuffer());
            return false;
        }
        // The old shader is released only once its replacement exists, and the borrowed program
        // pointer must then move to the new one.
        gResourceFactory.ReleaseShader(&shader);
        shader = rebuilt;
        program = rebuilt->program;
        return true;
    }
    // A directly named program that carries options is fetched again under its own name without
    // option text. One whose mask is already 0 is left alone.
    if (!usesShaderDecl && program && program->optionMask != 0)
    {
        Program* rebuilt = gResourceFactory.GetProgram(program->GetName().GetBuffer(), nullptr);
        if (!rebuilt)
            return false;
        gResourceFactory.ReleaseProgram(&program);
        program = rebuilt;
    }
    return true;
}

// Sends the values to the slots taken from the shader declaration, so it is meant for a material
// that has been through Build.
void Material::ApplyProperties()
{
    if (!gRenderer)
        return;
    for (int i = 0; i < propertyCount; ++i)
    {
        const MaterialProperty& p = properties[i];
        const float* v = p.value;
        switch (p.type)
        {
        case MPROP_FLOAT:
            gRenderer->SetUniformFloatCached(p.slot, v[0]);
            break;
        case MPROP_VEC2:
            gRenderer->SetUniformVec2Cached(p.slot, v[0], v[1]);
            break;
        case MPROP_VEC3:
            gRenderer->SetUniformVec3Cached(p.slot, Zek::Vector3(v[0], v[1], v[2]));
            break;
        case MPROP_VEC4:
        case MPROP_RGBA:
            gRenderer->SetUniformVec4fCached(p.slot, v[0], v[1], v[2], v[3]);
            break;
        // The conversion happens on upload and the stored value stays as authored, so saving
        // doesn't apply the gamma a second time. Alpha is passed through.
        case MPROP_SRGBA:
            gRenderer->SetUniformVec4fCached(p.slot, std::pow(v[0], gGammaPower), std::pow(v[1], gGammaPower),
                                             std::pow(v[2], gGammaPower), v[3]);
            break;
        default:
            break;
        }
    }
}

// Returns null when the ids run out, so callers must check. The test comes before the allocation,
// so a refusal takes nothing from the pool.
Material* Material_Create()
{
    if (gMaterialIds.stack.IsEmpty())
    {
        gLog.Warning("Too many materials: all %d material ids are in use", kMaterialIdMax);
        return nullptr;
    }
    Material* m = new (gMaterialPool.Alloc()) Material();
    m->Init();
    m->materialId = gMaterialIds.stack.Pop();
    // The sort key keeps the low ten bits of the id, so ids 5 and 1029 would share a key; it
    // groups materials but doesn't identify one.
    m->sortKey = m->materialId & 0x3FF;
    ++gLiveMaterials;
    return m;
}

// Takes the pointer by reference and clears it, so a second call with the same variable does
// nothing; other copies of the pointer are left dangling.
void Material_Destroy(Material*& material)
{
    if (!material)
        return;
    // The id is read and returned first, while the object is still alive. The destructor is called
    // by hand because the object was built with placement new in pool memory.
    gMaterialIds.stack.Push(static_cast<int16_t>(material->materialId));
    material->materialId = -1;
    material->~Material();
    gMaterialPool.Free(material);
    material = nullptr;
    --gLiveMaterials;
}

// Counts materials created and not yet destroyed, whether or not they have been built.
int32_t Material_LiveCount()
{
    return gLiveMaterials;
}
