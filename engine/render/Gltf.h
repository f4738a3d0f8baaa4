#pragma once
// The glTF importer: turns a glTF 2.0 file (JSON with its buffers, or binary GLB) into a GltfModel, a
// reference-counted resource with one Mesh per glTF mesh, the node hierarchy with local transforms,
// the skins and the animations. Materials are only named: each primitive's material comes from the
// engine's material library beside the model ("content/flag.gltf" + material "Flag.001" gives
// "content/flag.Flag_001", found in "content/flag.smt").
//
// Node, mesh and skin indices are kept in signed 16-bit fields, so a file with more nodes, meshes or
// skins than they can index is refused. A model is read, parsed and built in memory on any thread
// (Gltf_PrepareModel: a course's models on the resource loader's worker) and handed to the GPU on the main
// thread (Gltf_FinishModel).

#include "engine/render/HwBuffer.h"
#include "engine/render/MeshCollision.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/Resource.h"

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class Mesh;
class Submesh;
struct GltfData;

namespace tinygltf
{
struct Primitive;
}

struct GltfNode
{
    Zek::Matrix4 local{Zek::kIdentity};  // its matrix when given, else translation x rotation x scale
    Zek::TArray<int16_t> children;
    int16_t mesh = -1;
    int16_t skin = -1;
    int16_t jointOfSkin = -1;  // the last skin that lists this node as a joint
    Zek::Vector3 translation{0.0f, 0.0f, 0.0f};
    Zek::Quaternion rotation{Zek::kIdentity};
    Zek::Vector3 scale{1.0f, 1.0f, 1.0f};
};

struct GltfSkin
{
    Zek::TArray<int16_t> joints;
    Zek::TArray<Zek::Matrix4> inverseBindMatrices;  // one per joint; identity when the file gives none
    int16_t skeleton = -1;
};

enum GltfInterpolation
{
    GLTF_INTERP_LINEAR = 0,
    GLTF_INTERP_STEP = 1,
    GLTF_INTERP_CUBIC = 2
};
enum GltfAnimProperty
{
    GLTF_ANIM_TRANSLATION = 0,
    GLTF_ANIM_ROTATION = 1,
    GLTF_ANIM_SCALE = 2,
    GLTF_ANIM_WEIGHTS = 3
};

struct GltfAnimSampler
{
    int32_t interpolation = GLTF_INTERP_LINEAR;
    Zek::TArray<float> times;
    // Component count of the output type x output count; cubic splines keep the in-tangent, value,
    // out-tangent triples as stored. Empty when the keys were dropped.
    Zek::TArray<float> values;
};

// The animated properties of one node in one animation.
struct GltfAnimChannelSet
{
    uint8_t count = 0;  // 1 to 4 pairs used
    struct Pair
    {
        int16_t property;  // GltfAnimProperty
        int16_t sampler;
    } pairs[4] = {};
    int16_t node = -1;
};

struct GltfAnimation
{
    Zek::CStr name;         // the file's name, or the animation's index in decimal
    float duration = 0.0f;  // largest last key time of the samplers
    Zek::TArray<GltfAnimSampler> samplers;
    Zek::TArray<GltfAnimChannelSet> channelSets;
};

class GltfModel : public Resource
{
public:
    GltfModel() = default;
    // Deletes every mesh of the model.
    ~GltfModel();

    Zek::TPodArray<Mesh*> meshes;  // one per glTF mesh; null for a mesh without primitives
    Zek::TArray<GltfNode> nodes;
    Zek::TArray<int16_t> rootNodes;
    Zek::TArray<GltfSkin> skins;
    Zek::TArray<GltfAnimation> animations;
};

// A writer over a block of vertices in a layout.
struct VertexStream
{
    uint8_t* data = nullptr;
    VertexLayout layout{};
    HwBuffer* buffer = nullptr;  // unlocked by Unlock when set

    // The layout from the renderer's table.
    void Set(uint8_t* vertices, int layoutIndex);
    void Set(uint8_t* vertices, const VertexLayout& l)
    {
        data = vertices;
        layout = l;
    }
    int32_t GetStride() const { return layout.stride; }
    // Null when the layout lacks the slot.
    uint8_t* GetAttributePtr(int slot, int32_t vertex) const;
    void Unlock();
};

// What a glTF mesh becomes before the GPU sees it: its submeshes, its vertices in the engine's layout and its
// indices in memory, its bounds and collision tree. Built on any thread, handed to the GPU on the main one.
struct GltfMeshBuild
{
    struct Part
    {
        bool accepted = false;
        int32_t firstIndex = 0;
        int32_t indexCount = 0;
        int32_t firstVertex = 0;  // also the base vertex
        int32_t vertexCount = 0;
        Zek::CStrL material;
    };
    ~GltfMeshBuild();

    Zek::CStrL name;
    Zek::TArray<Part> parts;
    int layoutPairs[2 * VA_COUNT + 2] = {0, VF_END};  // (slot, format) pairs, as RegisterVertexLayout takes them
    uint8_t* vertices = nullptr;                       // malloc'd; null for a mesh without accepted primitives
    uint8_t* indices = nullptr;
    int64_t vertexCount = 0;
    int64_t indexCount = 0;
    bool is32 = false;
    Zek::AABB bounds{Zek::kEmpty};
    MeshCollision collision;
    Zek::CoursePiece piece;
    Zek::CourseCharge charge;  // what the memory copies and the tree hold of the course's budget
};

// A model read, parsed and built as far as it goes without the GPU: any thread. The model has its nodes,
// skins and animations; its meshes wait in their builds.
struct GltfPrepared
{
    ~GltfPrepared();
    GltfModel* model = nullptr;
    std::vector<std::unique_ptr<GltfMeshBuild>> meshes;  // null for a mesh without primitives
};

// A new model with reference count 0, or null (the reason is logged): Gltf_FinishModel of Gltf_PrepareModel.
GltfModel* Gltf_LoadFile(const char* path);
// Null when the file does not parse, is not a model the importer takes, or is refused by the course's budget
// (logged). Any thread.
GltfPrepared* Gltf_PrepareModel(const char* path);
// Hands the meshes to the GPU and returns the model (reference count 0); takes and deletes the prepared model.
// Main thread.
GltfModel* Gltf_FinishModel(GltfPrepared* prepared);
// The mesh of one glTF mesh: false when the budget or the memory refuses it (logged); out stays null for a mesh
// without primitives. Any thread.
bool Gltf_BuildMesh(const GltfData& data, int meshIndex, const char* path, bool skinned,
                    std::unique_ptr<GltfMeshBuild>& out);
// The Mesh of a build, its buffers filled from the build's memory copies (which it then frees). Main thread.
Mesh* Gltf_MakeMesh(GltfMeshBuild& build);
// The parsed file with its buffers loaded (they always are; the flag is kept for callers), or null;
// free it with Gltf_Free.
GltfData* Gltf_Parse(const char* path, bool loadBuffers);
void Gltf_Free(GltfData* data);
// A Mesh named "<path>/<index>", or null for a mesh without primitives.
Mesh* Gltf_CreateMesh(const GltfData& data, int meshIndex, const char* path, bool skinned);
void Gltf_LoadAnimations(const GltfData& data, GltfModel& model);
// A primitive of the parsed file by mesh and primitive index, or null when either is out of range; for
// callers that see the parsed file only as the opaque GltfData.
const tinygltf::Primitive* Gltf_FindPrimitive(const GltfData& data, int meshIndex, int primitiveIndex);
// Writes one checked primitive: its indices (relative to the primitive) at indexDest and its vertices at
// the submesh's base vertex of the stream; box receives POSITION's min/max when the file gives them
// (else it stays empty).
void Gltf_ReadPrimitive(const GltfData& data, const tinygltf::Primitive& primitive, const Submesh& submesh,
                        const VertexStream& stream, uint8_t* indexDest, bool is32, Zek::AABB& box);
// The material name of a primitive in the engine's library beside the model.
Zek::CStrL Gltf_MaterialName(const char* modelPath, const char* gltfMaterialName);
// Layout format code (VertexFormat, 1..15) for an accessor's component type, component count and
// normalisation; 0 when no layout format can take it.
int Gltf_AccessorFormat(int componentType, int componentCount, bool normalized);
