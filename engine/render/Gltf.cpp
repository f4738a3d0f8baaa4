/*
 * Loads glTF models in two stages. The first parses the file, refuses what the engine cannot
 * index, copies nodes, skins and animations into a GltfModel, and builds each mesh in plain memory
 * with its layout, bounds and collision tree, without touching the renderer. The second turns
 * those builds into Mesh objects with GPU buffers and hands the model to the caller. The parsed
 * file must stay alive until the first stage has copied everything out. Checks made early, on
 * references and primitives, are what allow the later code to index without testing again.
 */
#include "engine/render/Gltf.h"

#include "engine/render/GltfAdapter.h"
#include "engine/render/GltfData.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Tangents.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

using Zek::Vector3;

namespace
{

// The signed 16-bit node, mesh and skin fields index at most this many entries.
constexpr size_t kMaxIndexed16 = 32768;

const char* const kTellPellam = " Tell Pellam and he will fix this.";

// Layout component types (HwBuffer.h): 0 byte, 1 unsigned byte, 2 short, 3 unsigned short, 4 float.
int LayoutComponentOf(int gltfComponentType)
{
    // glTF numbers its component types differently from the engine's layouts. Unsigned int has no
    // layout counterpart and gives -1, so ReadAccessorToStream finds no match for it and fails.
    switch (gltfComponentType)
    {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
        return 0;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 3;
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return -1;
    }
}

// Attribute name to vertex slot; -1 for semantics the engine skips, -2 for an unsupported set index.
int AttributeSlot(const std::string& name)
{
    // A base ending in an underscore expects a set number after it; the others must match the
    // whole name.
    struct Entry
    {
        const char* base;
        int slots[2];  // set 0, set 1 (-2: none)
    };
    static const Entry kEntries[] = {
        {"POSITION", {VA_POSITION, -2}}, {"NORMAL", {VA_NORMAL, -2}},     {"TANGENT", {VA_TANGENT, -2}},
        {"COLOR_", {VA_COLOR, -2}},      {"TEXCOORD_", {VA_TC0, VA_TC1}}, {"JOINTS_", {VA_JOINTS, -2}},
        {"WEIGHTS_", {VA_WEIGHTS, -2}},
    };
    // No base is the start of another, so the first prefix that matches settles the result.
    for (const Entry& e : kEntries)
    {
        const size_t n = std::strlen(e.base);
        if (name.compare(0, n, e.base) != 0)
            continue;
        // Names without a set must match to the end: "NORMAL" gives its slot, while "NORMAL2"
        // gives -1.
        if (e.base[n - 1] != '_')
            return name.size() == n ? e.slots[0] : -1;
        const std::string set = name.substr(n);
        if (set == "0")
            return e.slots[0];
        if (set == "1")
            return e.slots[1];
        // "TEXCOORD_2" or "COLOR_1" gives -2, which Gltf_ReadPrimitive logs; a bare "TEXCOORD_"
        // gives -1 and is skipped silently.
        return set.empty() ? -1 : -2;
    }
    return -1;
}

// Each group of three elements is one rotated axis multiplied by its scale, so scale applies
// before rotation and translation last. The quaternion must have unit length, or the axes come out
// stretched. With a quarter turn about z (z = w = 0.7071) and s.x = 2, m[0] is (1 - 1) * 2 = 0 and
// m[1] is 2 * 0.5 * 2 = 2: the x axis lands on y, twice as long.
Zek::Matrix4 TrsMatrix(const Vector3& t, const Zek::Quaternion& q, const Vector3& s)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Zek::Matrix4 m(Zek::kIdentity);
    m.m[0] = (1.0f - 2.0f * (y * y + z * z)) * s.x;
    m.m[1] = 2.0f * (x * y + w * z) * s.x;
    m.m[2] = 2.0f * (x * z - w * y) * s.x;
    m.m[4] = 2.0f * (x * y - w * z) * s.y;
    m.m[5] = (1.0f - 2.0f * (x * x + z * z)) * s.y;
    m.m[6] = 2.0f * (y * z + w * x) * s.y;
    m.m[8] = 2.0f * (x * z + w * y) * s.z;
    m.m[9] = 2.0f * (y * z - w * x) * s.z;
    m.m[10] = (1.0f - 2.0f * (x * x + y * y)) * s.z;
    m.SetTranslation(t);
    return m;
}

// glTF's "absent" index, -1, fails here, and so does an index equal to the count.
bool InRange(int index, size_t count)
{
    return index >= 0 && static_cast<size_t>(index) < count;
}

// Every node, mesh and skin reference of the file names an existing entry.
bool ReferencesAreValid(const tinygltf::Model& m)
{
    // Gltf_PrepareModel runs this before it copies anything, because the copying, the joint
    // marking and the mesh building index these arrays directly. Materials, textures and accessors
    // are not covered and are checked where they are used.
    for (const tinygltf::Scene& s : m.scenes)
        for (int n : s.nodes)
            if (!InRange(n, m.nodes.size()))
                return false;
    for (const tinygltf::Node& n : m.nodes)
    {
        // A negative mesh or skin means the node has none and passes; a negative child or scene
        // node is refused.
        if ((n.mesh >= 0 && !InRange(n.mesh, m.meshes.size())) || (n.skin >= 0 && !InRange(n.skin, m.skins.size())))
            return false;
        for (int c : n.children)
            if (!InRange(c, m.nodes.size()))
                return false;
    }
    for (const tinygltf::Skin& s : m.skins)
    {
        if (s.skeleton >= 0 && !InRange(s.skeleton, m.nodes.size()))
            return false;
        for (int j : s.joints)
            if (!InRange(j, m.nodes.size()))
                return false;
    }
    return true;
}

// Expects one of the three component types CheckPrimitive admits. An element without data reads as
// index 0.
uint32_t ReadIndex(const GltfAccessorView& v, int64_t i)
{
    const uint8_t* p = v.Element(i);
    if (!p)
        return 0;
    switch (v.componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return *p;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    {
        // File data need not be aligned for its type, so wider values are copied out rather than
        // read through a cast pointer.
        uint16_t x;
        std::memcpy(&x, p, 2);
        return x;
    }
    // Unsigned int is the one admitted type left.
    default:
    {
        uint32_t x;
        std::memcpy(&x, p, 4);
        return x;
    }
    }
}

// What the first pass learns of a primitive it accepts.
struct PrimitiveInfo
{
    // The other fields have a meaning only when this is true; a refused primitive can leave them
    // half filled.
    bool accepted = false;
    GltfAccessorView indices;
    int64_t vertexCount = 0;
};

// Accepts a triangle list whose accessors are all sound, whose attributes share one count and whose
// indices all name one of those vertices; logs and refuses anything else.
PrimitiveInfo CheckPrimitive(const GltfData& data, const tinygltf::Primitive& p)
{
    PrimitiveInfo info;
    // A mode of -1 means the file gave none, and glTF's default is triangles.
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1)
    {
        gLog.Warning("GLTF: Only triangle lists are supported");
        gLog.Printf("GLTF: Invalid primitive\n");
        return info;
    }
    // The order matters: the view's count and types are looked at only after Gltf_GetAccessorView
    // has succeeded in filling it.
    bool ok = !p.attributes.empty() && Gltf_GetAccessorView(data, p.indices, info.indices) && info.indices.count > 0 &&
              info.indices.componentCount == 1 &&
              (info.indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
               info.indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
               info.indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
    // -1 marks that no attribute has been measured yet. The first one sets the count, and a later
    // one with a different count refuses the primitive.
    info.vertexCount = -1;
    for (auto it = p.attributes.begin(); ok && it != p.attributes.end(); ++it)
    {
        GltfAccessorView v;
        ok = Gltf_GetAccessorView(data, it->second, v);
        if (!ok)
            break;
        if (info.vertexCount < 0)
            info.vertexCount = v.count;
        ok = v.count == info.vertexCount;
    }
    ok = ok && info.vertexCount > 0;
    // With 4 vertices an index of 3 passes and 4 refuses the primitive. The tangent and collision
    // code that follows relies on this, since it looks vertices up by these indices without
    // testing them.
    for (int64_t i = 0; ok && i < info.indices.count; ++i)
        ok = ReadIndex(info.indices, i) < static_cast<uint64_t>(info.vertexCount);
    if (!ok)
    {
        gLog.Printf("GLTF: Invalid primitive\n");
        return info;
    }
    info.accepted = true;
    return info;
}

bool IsLightMapped(const tinygltf::Model& m, const tinygltf::Primitive& p)
{
    // Follows material, occlusion texture and image in turn, testing each link because
    // ReferencesAreValid does not look at them. The match on the image's uri is case-sensitive,
    // and an image without a uri does not count as a light map.
    if (!InRange(p.material, m.materials.size()))
        return false;
    const int tex = m.materials[static_cast<size_t>(p.material)].occlusionTexture.index;
    if (!InRange(tex, m.textures.size()))
        return false;
    const int image = m.textures[static_cast<size_t>(tex)].source;
    if (!InRange(image, m.images.size()))
        return false;
    return m.images[static_cast<size_t>(image)].uri.find("lightmap") != std::string::npos;
}

// A layout from the attributes of a primitive, position first so that the collision tree finds it at
// the start of each vertex: (slot, format) pairs ending in (0, VF_END).
void BuildVertexLayoutPairs(const GltfData& data, const tinygltf::Primitive& p, int (&pairs)[2 * VA_COUNT + 2])
{
    int n = 0;
    // A slot is taken at most once, which bounds the output at VA_COUNT pairs plus the terminator,
    // exactly the size of the array.
    bool used[VA_COUNT] = {};
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& attr : p.attributes)
        {
            const int slot = AttributeSlot(attr.first);
            // The first pass lets through the position alone and the second everything else.
            // Unknown names and slots already taken are skipped in both.
            if (slot < 0 || used[slot] || (pass == 0) != (slot == VA_POSITION))
                continue;
            GltfAccessorView v;
            // A sparse accessor, or a component type and count the layouts cannot express, gives
            // format 0 and is left out of the layout.
            const int format = Gltf_GetAccessorView(data, attr.second, v) && !v.sparse
                                   ? Gltf_AccessorFormat(v.componentType, v.componentCount, v.normalized)
                                   : 0;
            if (format == 0)
            {
                DebugPrintf("Attrib failed\n");
                continue;
            }
            used[slot] = true;
            pairs[n++] = slot;
            pairs[n++] = format;
        }
    pairs[n++] = 0;
    pairs[n++] = VF_END;
}

// The standard layouts the importer writes, as the renderer registers them.
const int kMeshLayoutPairs[] = {VA_POSITION, 3, VA_NORMAL, 3, VA_TC0, 2, VA_TANGENT, 4, 0, VF_END};
// Joints use format 7, four plain unsigned bytes, so unsigned-short joints are narrowed on the way
// in. Weights are four floats, which lets Gltf_BuildMesh normalise them.
const int kSkinnedLayoutPairs[] = {VA_POSITION, 3, VA_NORMAL, 3, VA_TC0, 2, VA_TANGENT, 4, VA_JOINTS, 7, VA_WEIGHTS, 4,
                                   0, VF_END};

// The end is recognised by the format half of a pair, not by the slot, since the terminator's slot
// is an ordinary 0. The pairs must end in VF_END or the loop runs past the array.
VertexLayout LayoutOfPairs(const int* pairs)
{
    VertexLayout layout;
    layout.Clear();
    for (const int* p = pairs; p[1] != VF_END; p += 2)
        layout.AddAttribute(p[0], p[1]);
    return layout;
}

// What the collision tree of a mesh holds at most: the positions, the triangles and a node for every two
// triangles of its leaves.
int64_t CollisionBytes(int64_t vertices, int64_t triangles)
{
    // The same figure serves for the budget charge, the trial allocation and the share the
    // finished mesh keeps, so the three have to change together. Widening to 64 bits before
    // multiplying keeps large meshes from overflowing.
    return vertices * static_cast<int64_t>(sizeof(Vector3)) +
           triangles * static_cast<int64_t>(sizeof(MeshCollision::Triangle) + sizeof(MeshCollision::Node));
}

// Copies an accessor into a layout slot: the same component type element by element, joint indices
// from unsigned shorts to bytes, and unsigned-byte VEC4 to floats. False for anything else.
bool ReadAccessorToStream(const GltfAccessorView& v, const VertexStream& stream, int slot, int32_t baseVertex)
{
    const VertexAttribEntry& e = stream.layout.attribs[slot];
    // Counts are not padded or cut: a VEC3 colour does not go into a four-component slot. The
    // limit of 4 also keeps matrices out.
    if (v.componentCount != e.count || v.componentCount > 4)
        return false;
    const int32_t stride = stream.GetStride();
    uint8_t* dst = stream.GetAttributePtr(slot, baseVertex);
    const int type = LayoutComponentOf(v.componentType);
    if (type == e.componentType)
    {
        const int size = v.elementSize;
        // Sizes such as 3 or 6 bytes are refused even when the types agree.
        if (size != 2 && size != 4 && size != 8 && size != 12 && size != 16)
            return false;
        for (int64_t i = 0; i < v.count; ++i, dst += stride)
        {
            // Element may return null, in which case the vertex gets zeros, so the destination is
            // written for each vertex either way.
            if (const uint8_t* src = v.Element(i))
                std::memcpy(dst, src, static_cast<size_t>(size));
            else
                std::memset(dst, 0, static_cast<size_t>(size));
        }
        return true;
    }
    // Unsigned-short joints go into the byte slot of the skinned layout.
    if (type == 3 && e.componentType == 1 && v.componentCount == 4)
    {
        for (int64_t i = 0; i < v.count; ++i, dst += stride)
        {
            uint16_t c[4] = {};
            if (const uint8_t* src = v.Element(i))
                std::memcpy(c, src, 8);
            for (int k = 0; k < 4; ++k)
            {
                // A joint index of 256 or more does not fit in a byte; narrowing it would bind the
                // vertex to another joint, 256 becoming 0. The whole copy fails instead.
                if (c[k] > 255)
                    return false;
                dst[k] = static_cast<uint8_t>(c[k]);
            }
        }
        return true;
    }
    if (type == 1 && e.componentType == 4 && v.componentCount == 4)
    {
        for (int64_t i = 0; i < v.count; ++i, dst += stride)
        {
            const uint8_t* src = v.Element(i);
            float f[4];
            // The factor is 1/255, so a byte of 255 becomes about 1.0 and 128 about 0.502.
            for (int k = 0; k < 4; ++k)
                f[k] = src ? static_cast<float>(src[k]) * 0.003921569f : 0.0f;
            std::memcpy(dst, f, 16);
        }
        return true;
    }
    return false;
}

// Callers use this before treating a slot as Vector2, Vector3 or Vector4 through a cast pointer,
// which holds only for floats of exactly that count.
bool IsFloatSlot(const VertexLayout& l, int slot, int count)
{
    const VertexAttribEntry& e = l.attribs[slot];
    return e.count == count && e.componentType == 4;
}

// A key value of an integer output, decoded as normalised.
bool DecodeKeyframeValues(const GltfAccessorView& v, Zek::TArray<float>& out)
{
    // Unsigned int outputs are refused, and the caller then drops the sampler's keys.
    const int type = v.componentType;
    if (type != TINYGLTF_COMPONENT_TYPE_FLOAT && type != TINYGLTF_COMPONENT_TYPE_BYTE &&
        type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_SHORT &&
        type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
        return false;
    const int n = v.componentCount;
    // Values are stored flat, key after key: component 1 of key 2 in a VEC3 output lands at 2 * 3
    // + 1 = 7.
    out.SetCount(static_cast<int32_t>(v.count * n));
    for (int64_t i = 0; i < v.count; ++i)
    {
        const uint8_t* p = v.Element(i);
        for (int k = 0; k < n; ++k)
        {
            // Stays 0 for a key whose element has no data.
            float f = 0.0f;
            if (p)
            {
                switch (type)
                {
                case TINYGLTF_COMPONENT_TYPE_FLOAT:
                    std::memcpy(&f, p + 4 * k, 4);
                    break;
                case TINYGLTF_COMPONENT_TYPE_BYTE:
                    // Signed types have one more negative step than positive: -128 / 127 is about
                    // -1.008 and is held at -1. The short case does the same for -32768.
                    f = std::max(static_cast<float>(static_cast<int8_t>(p[k])) / 127.0f, -1.0f);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    f = static_cast<float>(p[k]) / 255.0f;
                    break;
                case TINYGLTF_COMPONENT_TYPE_SHORT:
                {
                    int16_t s;
                    std::memcpy(&s, p + 2 * k, 2);
                    f = std::max(static_cast<float>(s) / 32767.0f, -1.0f);
                    break;
                }
                // Unsigned short, the last type the test at the top lets through.
                default:
                {
                    uint16_t s;
                    std::memcpy(&s, p + 2 * k, 2);
                    f = static_cast<float>(s) / 65535.0f;
                    break;
                }
                }
            }
            out[static_cast<int32_t>(i * n + k)] = f;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

GltfModel::~GltfModel()
{
    // The model owns its meshes. Entries may be null, as Gltf_FinishModel stores null for a mesh
    // without primitives.
    for (Mesh*& m : meshes)
        DeleteMesh(m);
}

// Takes the index of a layout registered with the renderer, so gRenderer must exist.
// Gltf_BuildMesh passes a layout directly instead and can therefore work without a renderer.
void VertexStream::Set(uint8_t* vertices, int layoutIndex)
{
    data = vertices;
    layout = gRenderer->GetVertexLayout(layoutIndex);
}

uint8_t* VertexStream::GetAttributePtr(int slot, int32_t vertex) const
{
    // Null also tells callers that the layout lacks the slot; Gltf_ReadPrimitive uses it that way
    // to pass over attributes the mesh does not keep.
    if (slot < 0 || slot >= VA_COUNT || layout.attribs[slot].count == 0 || !data)
        return nullptr;
    // The vertex number is not checked against the buffer. With a stride of 48 and an offset of
    // 12, vertex 2 lies at 2 * 48 + 12 = 108. The multiplication is done in size_t so that it does
    // not overflow 32 bits.
    return data + static_cast<size_t>(vertex) * layout.stride + layout.attribs[slot].offset;
}

void VertexStream::Unlock()
{
    // A stream laid over plain memory has no buffer to unlock.
    if (buffer)
        buffer->Unlock();
}

// Returns the format number used in layout pairs, or 0 where there is none. For floats the number
// equals the component count, so a VEC3 gives 3; four unsigned bytes give 7 plain or 8 normalised;
// three bytes give 0.
int Gltf_AccessorFormat(int componentType, int n, bool normalized)
{
    switch (componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return n >= 1 && n <= 4 ? n : 0;
    case TINYGLTF_COMPONENT_TYPE_BYTE:
        return n == 4 ? (normalized ? 6 : 5) : 0;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return n == 4 ? (normalized ? 8 : 7) : 0;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
        return n == 2 ? (normalized ? 10 : 9) : n == 4 ? (normalized ? 13 : 12) : 0;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return n == 2 ? (normalized ? 11 : 0) : n == 4 ? (normalized ? 15 : 14) : 0;
    default:
        return 0;
    }
}

Zek::CStrL Gltf_MaterialName(const char* modelPath, const char* gltfMaterialName)
{
    // A missing or empty name falls back to a fixed one, so unnamed materials of one model share a
    // single name.
    Zek::CStrL name(gltfMaterialName && gltfMaterialName[0] ? gltfMaterialName : "Default Material");
    // Dots inside the material name are replaced so that the last dot of the result separates
    // model and material: "cars/van.glb" with "Paint.001" gives "cars/van.Paint_001".
    for (int i = 0; i < name.Length(); ++i)
        if (name[i] == '.')
            name[i] = '_';
    const char* dot = std::strrchr(modelPath, '.');
    Zek::CStrL out;
    out.Assign(modelPath, dot ? static_cast<int>(dot - modelPath) : static_cast<int>(std::strlen(modelPath)));
    out.AppendChar('.');
    out.Append(name);
    return out;
}

// The unnamed flag has no effect. The caller owns the result and releases it with Gltf_Free; null
// means failure.
GltfData* Gltf_Parse(const char* path, bool)
{
    DebugPrintf("Gltf_Parse(%s)\n", path);
    int status = 0;
    std::string detail;
    GltfData* data = GltfAdapter_Parse(path, &status, &detail);
    // The status decides only what is logged; the returned pointer is the adapter's in each case.
    switch (status)
    {
    case GLTF_PARSE_NOT_FOUND:
        gLog.Warning("Gltf_Parse: Could not find %s", path);
        break;
    case GLTF_PARSE_FAILED:
        gLog.Warning("Failed to parse '%s'", path);
        break;
    case GLTF_PARSE_BIN_FAILED:
        gLog.Warning("Failed to load bin for'%s'", path);
        break;
    case GLTF_PARSE_REFUSED:
        break;  // the budget's line says why
    default:
        break;
    }
    return data;
}

void Gltf_Free(GltfData* data)
{
    GltfAdapter_Free(data);
}

// The result points into the parsed model, so it is valid only while the data lives. Either index
// out of range gives null.
const tinygltf::Primitive* Gltf_FindPrimitive(const GltfData& data, int meshIndex, int primitiveIndex)
{
    const std::vector<tinygltf::Mesh>& meshes = data.model.meshes;
    if (meshIndex < 0 || static_cast<size_t>(meshIndex) >= meshes.size())
        return nullptr;
    const std::vector<tinygltf::Primitive>& primitives = meshes[static_cast<size_t>(meshIndex)].primitives;
    if (primitiveIndex < 0 || static_cast<size_t>(primitiveIndex) >= primitives.size())
        return nullptr;
    return &primitives[static_cast<size_t>(primitiveIndex)];
}

// Expects a primitive CheckPrimitive has accepted, room at indexDest for its indices and room in
// the stream from submesh.baseVertex on. Attributes the layout has but the file lacks are left as
// they were, apart from tangents. The box stays cleared when the file states no position bounds,
// which the caller must handle.
void Gltf_ReadPrimitive(const GltfData& data, const tinygltf::Primitive& p, const Submesh& submesh,
                        const VertexStream& stream, uint8_t* indexDest, bool is32, Zek::AABB& box)
{
    box.Clear();
    GltfAccessorView indices;
    if (!Gltf_GetAccessorView(data, p.indices, indices))
        return;
    for (int64_t i = 0; i < indices.count; ++i)
    {
        // Indices stay relative to the primitive's own first vertex and are not shifted by
        // baseVertex. That is what keeps them small enough for 16 bits in a mesh with many
        // vertices overall.
        const uint32_t x = ReadIndex(indices, i);
        if (is32)
            std::memcpy(indexDest + i * 4, &x, 4);
        else
        {
            // Nothing is lost by the mask, because Gltf_BuildMesh chooses 32 bits as soon as one
            // primitive has more than 65536 vertices.
            const uint16_t lo = static_cast<uint16_t>(x & 0xffff);
            std::memcpy(indexDest + i * 2, &lo, 2);
        }
    }

    bool read[VA_COUNT] = {};
    int64_t vertexCount = 0;
    for (const auto& attr : p.attributes)
    {
        const int slot = AttributeSlot(attr.first);
        if (slot == -2)
            gLog.Printf("Invalid vertex attribute\n");
        if (slot < 0)
            continue;
        // Indexed without a test, which the earlier check of the primitive makes possible.
        const tinygltf::Accessor& a = data.model.accessors[static_cast<size_t>(attr.second)];
        GltfAccessorView v;
        if (!Gltf_GetAccessorView(data, attr.second, v))
            continue;
        // One count serves for the primitive, since CheckPrimitive required the attributes to
        // agree.
        if (vertexCount == 0)
            vertexCount = v.count;
        // Bounds come from the accessor's declared minimum and maximum, before the layout is
        // consulted, so no vertex has to be read for them.
        if (slot == VA_POSITION && a.minValues.size() == 3 && a.maxValues.size() == 3)
            box = Zek::AABB(Vector3(static_cast<float>(a.minValues[0]), static_cast<float>(a.minValues[1]),
                                    static_cast<float>(a.minValues[2])),
                            Vector3(static_cast<float>(a.maxValues[0]), static_cast<float>(a.maxValues[1]),
                                    static_cast<float>(a.maxValues[2])));
        // A colour in a mesh that uses the standard layout, for example, ends here without a
        // message.
        if (!stream.GetAttributePtr(slot, 0))
            continue;
        if (!ReadAccessorToStream(v, stream, slot, submesh.baseVertex))
            gLog.Printf("Gltf: Failed to read attribute %s\n", attr.first.c_str());
        read[slot] = true;
    }

    const VertexLayout& l = stream.layout;
    // Tangents are made up only if the file supplied none and the layout has a four-float slot for
    // them.
    if (!read[VA_TANGENT] && IsFloatSlot(l, VA_TANGENT, 4))
    {
        const int stride = stream.GetStride();
        auto* tangents = reinterpret_cast<Zek::Vector4*>(stream.GetAttributePtr(VA_TANGENT, submesh.baseVertex));
        if (read[VA_NORMAL] && read[VA_TC0] && IsFloatSlot(l, VA_POSITION, 3) && IsFloatSlot(l, VA_NORMAL, 3) &&
            IsFloatSlot(l, VA_TC0, 2))
        {
            // These pointers start at the primitive's first vertex, matching its unshifted
            // indices. The texture coordinates still have the file's orientation, because
            // Gltf_BuildMesh flips them after the last primitive has been read; flipping earlier
            // would change the tangents.
            auto* pos = reinterpret_cast<const Vector3*>(stream.GetAttributePtr(VA_POSITION, submesh.baseVertex));
            auto* nrm = reinterpret_cast<const Vector3*>(stream.GetAttributePtr(VA_NORMAL, submesh.baseVertex));
            auto* uv = reinterpret_cast<const Zek::Vector2*>(stream.GetAttributePtr(VA_TC0, submesh.baseVertex));
            if (is32)
                Zek::ComputeTangents32(static_cast<int>(indices.count), reinterpret_cast<const uint32_t*>(indexDest),
                                       static_cast<int>(vertexCount), stride, pos, nrm, uv, tangents);
            else
                Zek::ComputeTangents16(static_cast<int>(indices.count), reinterpret_cast<const uint16_t*>(indexDest),
                                       static_cast<int>(vertexCount), stride, pos, nrm, uv, tangents);
        }
        else
        {
            // Without normals or texture coordinates there is no tangent frame to derive: a fixed one.
            const Zek::Vector4 t(1.0f, 0.0f, 0.0f, 1.0f);
            // Vertices are interleaved, so the step to the next tangent is the stride in bytes,
            // not the size of a Vector4.
            uint8_t* dst = reinterpret_cast<uint8_t*>(tangents);
            for (int64_t i = 0; i < vertexCount; ++i, dst += stride)
                std::memcpy(dst, &t, 16);
        }
    }
}

// Both come from malloc or calloc, hence free. Gltf_MakeMesh sets them to null once it has
// released them, and freeing null does nothing.
GltfMeshBuild::~GltfMeshBuild()
{
    std::free(vertices);
    std::free(indices);
}

bool Gltf_BuildMesh(const GltfData& data, int meshIndex, const char* path, bool skinned,
                    std::unique_ptr<GltfMeshBuild>& out)
{
    // The result stays null unless the function reaches the end of its work, so a false return
    // leaves nothing behind in it.
    out.reset();
    const tinygltf::Model& model = data.model;
    const tinygltf::Mesh& gm = model.meshes[static_cast<size_t>(meshIndex)];
    // True with a null result means the mesh has no primitives, which is not an error.
    if (gm.primitives.empty())
        return true;
    const int primitiveCount = static_cast<int>(std::min<size_t>(gm.primitives.size(), INT_MAX));
    auto build = std::make_unique<GltfMeshBuild>();
    build->name = Zek::StrFormat("%s/%d", path, meshIndex);
    // One part per primitive, refused ones included, so a part's index is also its submesh index
    // and its glTF primitive index.
    build->parts.SetCount(primitiveCount);

    Zek::TArray<PrimitiveInfo> infos;
    infos.SetCount(primitiveCount);
    int64_t vertexTotal = 0, indexTotal = 0;
    bool lightMapped = false, is32 = false;
    int firstAccepted = -1;
    for (int i = 0; i < primitiveCount; ++i)
    {
        const tinygltf::Primitive& p = gm.primitives[static_cast<size_t>(i)];
        // The totals hold only primitives accepted so far. The limits work out to 8388607 vertices
        // and 536870911 indices; a primitive that would pass either is left out, and a smaller one
        // after it can still fit.
        PrimitiveInfo info = CheckPrimitive(data, p);
        // The buffers' byte sizes are 32-bit: a mesh must stay well inside them.
        if (info.accepted &&
            ((vertexTotal + info.vertexCount) * 256 > INT_MAX || (indexTotal + info.indices.count) * 4 > INT_MAX))
        {
            gLog.Printf("GLTF: Invalid primitive\n");
            info.accepted = false;
        }
        infos[i] = info;
        if (!info.accepted)
            continue;
        // Remembered because a light-mapped mesh takes its layout from this primitive.
        if (firstAccepted < 0)
            firstAccepted = i;
        lightMapped = lightMapped || IsLightMapped(model, p);
        // 65536 vertices still fit in 16 bits, as the highest index is 65535. The test is per
        // primitive and not on the total, since indices count from the primitive's own first
        // vertex: two primitives of 40000 vertices stay 16-bit. One large primitive switches the
        // whole mesh to 32 bits.
        if (info.vertexCount > 65536)
            is32 = true;
        const char* gltfName = InRange(p.material, model.materials.size())
                                   ? model.materials[static_cast<size_t>(p.material)].name.c_str()
                                   : nullptr;
        // Primitives are laid end to end in the shared buffers: after one of 100 vertices, the
        // next has firstVertex 100.
        GltfMeshBuild::Part& part = build->parts[i];
        part.accepted = true;
        part.firstIndex = static_cast<int32_t>(indexTotal);
        part.indexCount = static_cast<int32_t>(info.indices.count);
        part.firstVertex = static_cast<int32_t>(vertexTotal);
        part.vertexCount = static_cast<int32_t>(info.vertexCount);
        part.material = Gltf_MaterialName(path, gltfName);
        vertexTotal += info.vertexCount;
        indexTotal += info.indices.count;
    }
    // Carried along so that Gltf_MakeMesh can charge the GPU copies to the same budget once the
    // parsed data is gone.
    build->piece = data.piece;
    // With nothing to draw the build still succeeds, without buffers; Gltf_MakeMesh then returns a
    // mesh that has no geometry.
    if (vertexTotal == 0 || indexTotal == 0)
    {
        out = std::move(build);
        return true;
    }

    const int* pairs = skinned ? kSkinnedLayoutPairs : kMeshLayoutPairs;
    int count = 0;
    // Counts the ints ahead of the terminator, 8 for the plain layout, and the copy takes two more
    // to include it.
    while (pairs[count + 1] != VF_END)
        count += 2;
    std::memcpy(build->layoutPairs, pairs, sizeof(int) * static_cast<size_t>(count + 2));
    // The standard layout has one texture coordinate set; building it from the file keeps the
    // second set and colours if present. Skinned meshes stay on their standard layout even when
    // light-mapped. Primitives other than the first must fit its layout, and attributes that
    // cannot be converted are logged.
    if (!skinned && lightMapped)
        BuildVertexLayoutPairs(data, gm.primitives[static_cast<size_t>(firstAccepted)], build->layoutPairs);
    const VertexLayout layout = LayoutOfPairs(build->layoutPairs);
    const int32_t stride = layout.stride;
    const int indexSize = is32 ? 4 : 2;

    // The vertices and indices in memory, and the collision tree over them, before the GPU sees any of it.
    if (!build->charge.Take(data.piece,
                            vertexTotal * stride + indexTotal * indexSize + CollisionBytes(vertexTotal, indexTotal / 3),
                            "a model's mesh"))
        return false;
    // Zero-filled, so an attribute that a primitive does not supply reads as zeros instead of
    // leftover memory.
    build->vertices = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(vertexTotal), static_cast<size_t>(stride)));
    build->indices = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(indexTotal * indexSize)));
    // The collision tree's arrays end the program when they cannot grow: the room they need is tried first.
    void* room = build->vertices && build->indices
                     ? std::malloc(static_cast<size_t>(CollisionBytes(vertexTotal, indexTotal / 3)))
                     : nullptr;
    std::free(room);
    // Null here also covers a failed vertex or index allocation, since the trial is not made then.
    // The build's destructor frees whichever of the two succeeded.
    if (!room)
    {
        gLog.Warning("Gltf: no memory for mesh %d of '%s' (%lld vertices, %lld indices)", meshIndex, path,
                     static_cast<long long>(vertexTotal), static_cast<long long>(indexTotal));
        return false;
    }
    build->vertexCount = vertexTotal;
    build->indexCount = indexTotal;
    build->is32 = is32;

    VertexStream stream;
    stream.Set(build->vertices, layout);
    // One primitive without usable declared bounds is enough to make the merged box too small, so
    // the box is then computed from the vertices.
    bool boundsComplete = true;
    for (int i = 0; i < primitiveCount; ++i)
    {
        if (!infos[i].accepted)
            continue;
        const GltfMeshBuild::Part& part = build->parts[i];
        Submesh s;
        s.firstIndex = part.firstIndex;
        s.indexCount = part.indexCount;
        s.baseVertex = part.firstVertex;
        Zek::AABB box;
        Gltf_ReadPrimitive(data, gm.primitives[static_cast<size_t>(i)], s, stream,
                           build->indices + static_cast<size_t>(part.firstIndex) * indexSize, is32, box);
        if (box.IsValid())
            build->bounds.Merge(box);
        else
            boundsComplete = false;
    }

    // Weights are scaled to a sum of 1: (0.5, 0.25, 0.25, 0.25) sums to 1.25 and becomes (0.4,
    // 0.2, 0.2, 0.2). It runs after the reading loop, when byte weights have already become
    // floats.
    if (IsFloatSlot(stream.layout, VA_WEIGHTS, 4))
        for (int64_t v = 0; v < vertexTotal; ++v)
        {
            float w[4];
            uint8_t* p = stream.GetAttributePtr(VA_WEIGHTS, static_cast<int32_t>(v));
            std::memcpy(w, p, 16);
            const float sum = w[0] + w[1] + w[2] + w[3];
            // A vertex with no weight is left alone, which avoids a division by zero.
            if (sum > 0.0f)
            {
                for (float& x : w)
                    x /= sum;
                std::memcpy(p, w, 16);
            }
        }

    const uint8_t* positions = stream.GetAttributePtr(VA_POSITION, 0);
    // The tree reads positions as three floats, so a light-mapped mesh whose file stores them in
    // another format gets no tree.
    if (positions && IsFloatSlot(stream.layout, VA_POSITION, 3))
    {
        build->collision.Init(reinterpret_cast<const Vector3*>(positions), static_cast<int32_t>(vertexTotal), stride,
                              static_cast<int32_t>(indexTotal / 3));
        for (int32_t i = 0; i < primitiveCount; ++i)
        {
            // Passing firstVertex along lets the tree resolve indices that count from the
            // primitive's own start. The loop number passed last is the submesh index.
            const GltfMeshBuild::Part& part = build->parts[i];
            if (part.accepted && part.indexCount > 0)
                build->collision.AddTriangles(is32, build->indices + static_cast<size_t>(part.firstIndex) * indexSize,
                                              part.indexCount, part.firstVertex, i);
        }
        build->collision.Finish(8);
        if (!boundsComplete)
            build->bounds.ComputeStrided(positions, static_cast<int32_t>(vertexTotal), stride);
    }

    // glTF's texture origin is the top-left corner, the renderer's the bottom-left.
    const int uvSlots[2] = {VA_TC0, VA_TC1};
    for (int slot : uvSlots)
    {
        const VertexAttribEntry& e = stream.layout.attribs[slot];
        // Skips absent slots, for which GetAttributePtr would return null, and formats other than
        // floats and normalised unsigned shorts, which stay unflipped.
        if (e.count < 2 || (e.componentType != 4 && !(e.componentType == 3 && e.normalized)))
            continue;
        for (int64_t v = 0; v < vertexTotal; ++v)
        {
            uint8_t* p = stream.GetAttributePtr(slot, static_cast<int32_t>(v));
            if (e.componentType == 4)
            {
                float f;
                std::memcpy(&f, p + 4, 4);
                // The second coordinate is mirrored: 0.25 becomes 0.75.
                f = 1.0f - f;
                std::memcpy(p + 4, &f, 4);
            }
            else
            {
                uint16_t u;
                std::memcpy(&u, p + 2, 2);
                // The same mirroring in integer form: 0, meaning 0.0, becomes 65535, meaning 1.0,
                // with no rounding.
                u = static_cast<uint16_t>(65535 - u);
                std::memcpy(p + 2, &u, 2);
            }
        }
    }
    out = std::move(build);
    return true;
}

// Uses up the build: after success its buffers are gone and its collision arrays and budget charge
// belong to the mesh. The caller still owns the build object itself and may destroy it at once.
Mesh* Gltf_MakeMesh(GltfMeshBuild& build)
{
    Mesh* mesh = Mesh::Create(build.name.GetBuffer(), build.parts.Count());
    for (int32_t i = 0; i < build.parts.Count(); ++i)
    {
        const GltfMeshBuild::Part& part = build.parts[i];
        // A refused primitive leaves its submesh unset, but the numbering of the others does not
        // shift.
        if (part.accepted)
            mesh->SetSubmesh(i, part.firstIndex, part.indexCount, part.firstVertex, part.vertexCount, part.firstVertex,
                             part.material.GetBuffer(), Vector3(0.0f, 0.0f, 0.0f));
    }
    // Without buffers or a renderer the mesh is returned with its submeshes described but no
    // geometry, and the build keeps whatever memory it has.
    if (!build.vertices || !build.indices || !gRenderer)
        return mesh;
    // These are the same pairs Gltf_BuildMesh computed its stride from, so the vertex bytes match
    // the registered layout.
    const int layout = gRenderer->RegisterVertexLayout(build.layoutPairs);
    // 1000 vertices of 48 bytes with 3000 16-bit indices come to 48000 + 6000 = 54000 bytes. If
    // the budget refuses them, the mesh is returned without geometry.
    const int64_t gpuBytes =
        build.vertexCount * gRenderer->GetVertexLayout(layout).stride + build.indexCount * (build.is32 ? 4 : 2);
    // The GPU's copies join the memory copies for a moment; the mesh keeps the GPU's and its collision tree.
    if (!mesh->budget.Take(build.piece, gpuBytes, "a model's mesh on the GPU"))
        return mesh;
    mesh->CreateVertexBuffer(static_cast<int32_t>(build.vertexCount), layout, 2, build.vertices);
    mesh->CreateIndexBuffer(static_cast<int32_t>(build.indexCount), build.is32, 2, build.indices);
    mesh->bounds = build.bounds;
    mesh->collision.positions = std::move(build.collision.positions);
    mesh->collision.triangles = std::move(build.collision.triangles);
    mesh->collision.nodes = std::move(build.collision.nodes);
    // Freed only after both GPU buffers have been filled from them, then set to null so that the
    // build's destructor does not free them again.
    std::free(build.vertices);
    std::free(build.indices);
    build.vertices = build.indices = nullptr;
    // The vertex and index memory is gone, so the charge shrinks to the collision tree before the
    // mesh takes it over. Absorbing first would leave the mesh paying for freed memory.
    build.charge.Keep(CollisionBytes(build.vertexCount, build.indexCount / 3));
    mesh->budget.Absorb(build.charge);
    // Comes last, when submeshes, buffers and bounds are in place.
    mesh->BuildGeoms();
    return mesh;
}

// Both stages for a single mesh. Null means either a refusal or a mesh without primitives.
// meshIndex must be valid, as Gltf_BuildMesh does not test it.
Mesh* Gltf_CreateMesh(const GltfData& data, int meshIndex, const char* path, bool skinned)
{
    std::unique_ptr<GltfMeshBuild> build;
    if (!Gltf_BuildMesh(data, meshIndex, path, skinned, build) || !build)
        return nullptr;
    return Gltf_MakeMesh(*build);
}

void Gltf_LoadAnimations(const GltfData& data, GltfModel& model)
{
    const tinygltf::Model& m = data.model;
    model.animations.SetCount(static_cast<int32_t>(m.animations.size()));
    // Maps a node to its channel set in the current animation, -1 for none yet, so channels of one
    // node are gathered without searching.
    Zek::TArray<int32_t> setOfNode;
    for (size_t ai = 0; ai < m.animations.size(); ++ai)
    {
        const tinygltf::Animation& ga = m.animations[ai];
        GltfAnimation& anim = model.animations[static_cast<int32_t>(ai)];
        // An unnamed animation is named by its index.
        anim.name = ga.name.empty() ? Zek::CStr(static_cast<int>(ai)) : Zek::CStr(ga.name.c_str());
        anim.duration = 0.0f;
        anim.samplers.SetCount(static_cast<int32_t>(ga.samplers.size()));
        anim.channelSets.Clear();
        for (size_t si = 0; si < ga.samplers.size(); ++si)
        {
            const tinygltf::AnimationSampler& gs = ga.samplers[si];
            GltfAnimSampler& s = anim.samplers[static_cast<int32_t>(si)];
            // An empty or unknown interpolation counts as linear, which is glTF's default.
            s.interpolation = gs.interpolation == "STEP"          ? GLTF_INTERP_STEP
                              : gs.interpolation == "CUBICSPLINE" ? GLTF_INTERP_CUBIC
                                                                  : GLTF_INTERP_LINEAR;
            s.times.Clear();
            s.values.Clear();
            GltfAccessorView in, out;
            if (!Gltf_GetAccessorView(data, gs.input, in) || !Gltf_GetAccessorView(data, gs.output, out) ||
                in.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || in.componentCount != 1)
            {
                gLog.Warning("Gltf: animation %d sampler %d has no usable keys", static_cast<int>(ai),
                             static_cast<int>(si));
                // The sampler stays in the array with no keys, so the sampler numbers held by the
                // channels still point to the right entries.
                continue;
            }
            if (!DecodeKeyframeValues(out, s.values))
            {
                // The keys are dropped rather than kept with values nobody wrote.
                gLog.Report(Zek::CLog::Report_Error, "Invalid gltf type in animation keryframe");
                s.values.Clear();
                continue;
            }
            // Output values are kept as the file stores them, so a CUBICSPLINE sampler has three
            // per time: in-tangent, value and out-tangent.
            s.times.SetCount(static_cast<int32_t>(in.count));
            for (int64_t k = 0; k < in.count; ++k)
            {
                float t = 0.0f;
                if (const uint8_t* p = in.Element(k))
                    std::memcpy(&t, p, 4);
                s.times[static_cast<int32_t>(k)] = t;
            }
            // glTF requires ascending key times, so a sampler's last key is its latest. Samplers
            // ending at 1.5 and 2.0 give a duration of 2.0.
            if (in.count > 0)
                anim.duration = std::max(anim.duration, s.times.Last());
        }

        // Reset for each animation, because the set numbers refer to that animation's own list.
        setOfNode.SetCount(static_cast<int32_t>(m.nodes.size()));
        for (int32_t& x : setOfNode)
            x = -1;
        for (const tinygltf::AnimationChannel& c : ga.channels)
        {
            int property = -1;
            if (c.target_path == "translation")
                property = GLTF_ANIM_TRANSLATION;
            else if (c.target_path == "rotation")
                property = GLTF_ANIM_ROTATION;
            else if (c.target_path == "scale")
                property = GLTF_ANIM_SCALE;
            else if (c.target_path == "weights")
                property = GLTF_ANIM_WEIGHTS;
            // A channel with an unknown property, or with a node or sampler that does not exist,
            // is dropped without failing the animation.
            if (property < 0 || !InRange(c.target_node, m.nodes.size()) || !InRange(c.sampler, ga.samplers.size()))
                continue;
            int32_t& setIndex = setOfNode[c.target_node];
            if (setIndex < 0)
            {
                // The count before Add is the index the new set will have.
                setIndex = anim.channelSets.Count();
                GltfAnimChannelSet& set = anim.channelSets.Add();
                set = GltfAnimChannelSet();
                // Fits because Gltf_PrepareModel refuses files with more than 32768 nodes.
                set.node = static_cast<int16_t>(c.target_node);
            }
            // Looked up by index after any Add, as growing the array may move its entries.
            GltfAnimChannelSet& set = anim.channelSets[setIndex];
            if (set.count >= 4)
                continue;  // not valid glTF: a node has at most four animated properties
            set.pairs[set.count].property = static_cast<int16_t>(property);
            set.pairs[set.count].sampler = static_cast<int16_t>(c.sampler);
            ++set.count;
        }
    }
    DebugPrintf("%d animations\n", static_cast<int>(m.animations.size()));
}

// The model is still here only if Gltf_FinishModel did not take it, as when preparation fails
// halfway; deleting null does nothing.
GltfPrepared::~GltfPrepared()
{
    delete model;
}

// Does the part of loading that needs no renderer. The caller owns the result and passes it to
// Gltf_FinishModel; null means the file was refused and the reason logged. The parsed data is not
// held by a smart pointer, so each early return has to free it.
GltfPrepared* Gltf_PrepareModel(const char* path)
{
    DebugPrintf("Gltf_LoadFile(%s)\n", path);
    GltfData* data = Gltf_Parse(path, true);
    if (!data)
    {
        gLog.Warning("Failed to parse gltf: %s", path);
        return nullptr;
    }
    const tinygltf::Model& m = data->model;
    // Counts are tested before anything is narrowed to 16 bits: with 32768 entries the highest
    // index is 32767, the largest an int16_t holds.
    const char* reason = nullptr;
    if (m.scenes.empty())
        reason = "Gltf file missing scene.";
    else if (m.scenes.size() > 1)
        reason = "Gltf importer do currently not support files with multiple scenes due to animation targeting.";
    else if (m.nodes.size() > kMaxIndexed16)
        reason = "Gltf importer do currently not support more than 32768 nodes.";
    else if (m.meshes.size() > kMaxIndexed16 || m.skins.size() > kMaxIndexed16)
        reason = "Gltf importer do currently not support more than 32768 meshes or skins.";
    if (reason)
    {
        gLog.Report(Zek::CLog::Report_Warning, "%s %s", reason, kTellPellam);
        Gltf_Free(data);
        return nullptr;
    }
    if (!ReferencesAreValid(m))
    {
        gLog.Warning("Gltf: '%s' refers to a node, mesh or skin that does not exist", path);
        Gltf_Free(data);
        return nullptr;
    }

    // Exactly one scene has passed the checks, so both branches lead to scene 0.
    const tinygltf::Scene& scene = m.scenes[InRange(m.defaultScene, m.scenes.size()) ? m.defaultScene : 0];
    auto prepared = std::make_unique<GltfPrepared>();
    prepared->model = new GltfModel();
    GltfModel* model = prepared->model;
    model->rootNodes.SetCount(static_cast<int32_t>(scene.nodes.size()));
    for (size_t i = 0; i < scene.nodes.size(); ++i)
        model->rootNodes[static_cast<int32_t>(i)] = static_cast<int16_t>(scene.nodes[i]);

    // Nodes keep the file's order, so children, joints and animation channels can go on using the
    // file's indices.
    model->nodes.SetCount(static_cast<int32_t>(m.nodes.size()));
    for (size_t i = 0; i < m.nodes.size(); ++i)
    {
        const tinygltf::Node& gn = m.nodes[i];
        GltfNode& n = model->nodes[static_cast<int32_t>(i)];
        n = GltfNode();
        // Narrowing keeps -1, the mark for no mesh or no skin.
        n.mesh = static_cast<int16_t>(gn.mesh);
        n.skin = static_cast<int16_t>(gn.skin);
        if (gn.translation.size() == 3)
            n.translation.Set(static_cast<float>(gn.translation[0]), static_cast<float>(gn.translation[1]),
                              static_cast<float>(gn.translation[2]));
        if (gn.rotation.size() == 4)
            n.rotation = Zek::Quaternion(static_cast<float>(gn.rotation[0]), static_cast<float>(gn.rotation[1]),
                                         static_cast<float>(gn.rotation[2]), static_cast<float>(gn.rotation[3]));
        if (gn.scale.size() == 3)
            n.scale.Set(static_cast<float>(gn.scale[0]), static_cast<float>(gn.scale[1]),
                        static_cast<float>(gn.scale[2]));
        // A matrix takes precedence over separate translation, rotation and scale if a node has
        // both.
        if (gn.matrix.size() == 16)
        {
            // A matrix node keeps the default translation, rotation and scale.
            for (int k = 0; k < 16; ++k)
                n.local.m[k] = static_cast<float>(gn.matrix[static_cast<size_t>(k)]);
            n.translation.Set(0.0f, 0.0f, 0.0f);
            n.rotation = Zek::Quaternion(Zek::kIdentity);
            n.scale.Set(1.0f, 1.0f, 1.0f);
        }
        else
        {
            n.local = TrsMatrix(n.translation, n.rotation, n.scale);
        }
        n.children.SetCount(static_cast<int32_t>(gn.children.size()));
        for (size_t c = 0; c < gn.children.size(); ++c)
            n.children[static_cast<int32_t>(c)] = static_cast<int16_t>(gn.children[c]);
    }

    model->skins.SetCount(static_cast<int32_t>(m.skins.size()));
    for (size_t si = 0; si < m.skins.size(); ++si)
    {
        const tinygltf::Skin& gs = m.skins[si];
        GltfSkin& s = model->skins[static_cast<int32_t>(si)];
        s.joints.SetCount(static_cast<int32_t>(gs.joints.size()));
        for (size_t j = 0; j < gs.joints.size(); ++j)
        {
            s.joints[static_cast<int32_t>(j)] = static_cast<int16_t>(gs.joints[j]);
            // A node that is a joint of several skins keeps the last one: used by skins 0 and 1,
            // it ends with 1.
            model->nodes[gs.joints[j]].jointOfSkin = static_cast<int16_t>(si);
        }
        // Any negative value is brought to -1.
        s.skeleton = static_cast<int16_t>(gs.skeleton >= 0 ? gs.skeleton : -1);
        GltfAccessorView v;
        if (gs.inverseBindMatrices >= 0 && Gltf_GetAccessorView(*data, gs.inverseBindMatrices, v) &&
            v.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && v.componentCount == 16)
        {
            s.inverseBindMatrices.SetCount(static_cast<int32_t>(v.count));
            for (int64_t k = 0; k < v.count; ++k)
            {
                Zek::Matrix4& mat = s.inverseBindMatrices[static_cast<int32_t>(k)];
                if (const uint8_t* p = v.Element(k))
                    std::memcpy(mat.m, p, 64);
                else
                    std::memset(mat.m, 0, 64);
            }
        }
        else
        {
            // Leaving the matrices out is valid glTF and means identity, so the warning is only
            // for matrices that are given but cannot be read.
            if (gs.inverseBindMatrices >= 0)
                gLog.Warning("Gltf: skin %d of '%s' has unusable inverse bind matrices", static_cast<int>(si), path);
            s.inverseBindMatrices.SetCount(static_cast<int32_t>(gs.joints.size()));
            for (Zek::Matrix4& mat : s.inverseBindMatrices)
                mat.SetIdentity();
        }
    }

    Zek::TArray<bool> skinned;
    skinned.SetCount(static_cast<int32_t>(m.meshes.size()));
    for (bool& b : skinned)
        b = false;
    // One node using the mesh with a skin is enough for the skinned layout, and other nodes using
    // the same mesh without a skin then share it.
    for (const tinygltf::Node& gn : m.nodes)
        if (gn.mesh >= 0 && gn.skin >= 0)
            skinned[gn.mesh] = true;

    DebugPrintf("Meshes: %d\n", static_cast<int>(m.meshes.size()));
    // One slot per mesh of the file, null where the mesh has no primitives, so that node mesh
    // indices stay correct.
    prepared->meshes.resize(m.meshes.size());
    for (size_t i = 0; i < m.meshes.size(); ++i)
        if (!Gltf_BuildMesh(*data, static_cast<int>(i), path, skinned[static_cast<int32_t>(i)], prepared->meshes[i]))
        {
            // A mesh the budget or the memory refuses is the model refused: half a model animates nothing.
            gLog.Warning("Failed to parse gltf: %s", path);
            Gltf_Free(data);
            return nullptr;
        }
    if (!m.animations.empty())
        Gltf_LoadAnimations(*data, *model);
    // Nodes, skins, meshes and animations have been copied by now, so nothing in the result needs
    // the parsed data.
    Gltf_Free(data);
    return prepared.release();
}

// Takes ownership of prepared and deletes it; the caller owns the returned model.
GltfModel* Gltf_FinishModel(GltfPrepared* prepared)
{
    // Lets a failed Gltf_PrepareModel be passed straight in.
    if (!prepared)
        return nullptr;
    GltfModel* model = prepared->model;
    // Cleared so that deleting prepared at the end does not delete the model with it.
    prepared->model = nullptr;
    model->meshes.SetCount(static_cast<int32_t>(prepared->meshes.size()), true);
    for (size_t i = 0; i < prepared->meshes.size(); ++i)
    {
        Mesh* mesh = prepared->meshes[i] ? Gltf_MakeMesh(*prepared->meshes[i]) : nullptr;
        // The mesh gets a pointer back to the model that owns it; the model must not be replaced
        // by a copy at another address afterwards.
        if (mesh)
            mesh->ownerModel = model;
        model->meshes[static_cast<int32_t>(i)] = mesh;
    }
    delete prepared;
    return model;
}

// Runs both stages in one call, so the renderer should be ready: without it the meshes come back
// with no geometry. Returns null when preparation fails.
GltfModel* Gltf_LoadFile(const char* path)
{
    return Gltf_FinishModel(Gltf_PrepareModel(path));
}
