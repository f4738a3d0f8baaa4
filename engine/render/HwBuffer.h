#pragma once
// Vertex layouts, hardware buffers and geometry objects.
//
// A VertexLayout says which attributes a vertex has, in which format and at which byte offset; layouts are
// registered once with the renderer and shared by id. A HwBuffer holds vertex or index data in a GL buffer,
// optionally mirrored in system memory (then locks cost no GL call). A GlGeom is a vertex-array object
// tying one vertex buffer, one index buffer, a layout and a base vertex together, so one bind prepares a
// draw. Buffers come from the renderer's pools; a GlGeom is a plain object its owner embeds.

#include <cstdint>

// Attribute slots; every program binds them to the location of their number.
enum VertexAttrib
{
    VA_POSITION = 0,
    VA_COLOR = 1,
    VA_NORMAL = 2,
    VA_TANGENT = 3,
    VA_BINORMAL = 4,
    VA_TC0 = 5,
    VA_TC1 = 6,
    VA_JOINTS = 7,
    VA_WEIGHTS = 8,
    VA_COUNT = 9,
};
extern const char* const gVertexAttribNames[VA_COUNT];

// Element format codes 1..19 of an attribute (0 ends a list). The common ones by name:
enum VertexFormat
{
    VF_END = 0,
    VF_FLOAT1 = 1,
    VF_FLOAT2 = 2,
    VF_FLOAT3 = 3,
    VF_FLOAT4 = 4,
    VF_UBYTE4_NORM = 8,  // colours
    VF_UBYTE4_INT = 17,
    VF_USHORT2_INT = 19,
};

struct VertexAttribEntry
{
    uint8_t slot;
    uint8_t componentType;  // 0 byte, 1 unsigned byte, 2 short, 3 unsigned short, 4 float
    uint8_t count;          // 0: the layout has no such attribute
    bool normalized;
    bool asFloat;  // false: an integer attribute
    int32_t offset;
};

// Compared byte for byte, so every record is zero-filled before use (Clear).
struct VertexLayout
{
    VertexAttribEntry attribs[VA_COUNT];
    uint16_t stride;

    void Clear();
    // Codes outside 1..19 change nothing; otherwise the entry of slot is filled at the current stride and
    // the stride grows by the format's size (offsets follow the call order, not the slot numbers).
    void AddAttribute(int slot, int code);
    bool operator==(const VertexLayout& other) const;
};

// The standard layouts, registered at renderer start-up.
extern int gLayoutP2, gLayoutP2C, gLayoutP2T, gLayoutP2CT, gLayoutP2T3, gLayoutP3, gLayoutP3N, gLayoutP3C, gLayoutP3T,
    gLayoutP3NC, gLayoutP3CT, gLayoutP3NT, gLayoutP4N, gLayoutP4NT, gLayoutP4NC, gLayoutP4T4, gLayoutP3TT4,
    gLayoutP3CTT4, gLayoutP3NTG, gLayoutP3CNTG, gLayoutP3CNTGB, gLayoutP3NTGJW;

enum HwBufferKind
{
    HWB_VERTEX = 0,      // GL_ARRAY_BUFFER
    HWB_INDEX = 1,       // GL_ELEMENT_ARRAY_BUFFER
    HWB_PIXEL_PACK = 2,  // GL_PIXEL_PACK_BUFFER
    HWB_UNIFORM = 3,     // GL_UNIFORM_BUFFER
    HWB_KIND_COUNT = 4,
};

enum HwBufferFlags
{
    HWB_SHADOW = 1,   // keep a system-memory copy
    HWB_DYNAMIC = 4,  // wins over HWB_STREAM
    HWB_STREAM = 8,
};

enum HwLockMode
{
    LOCK_READ = 0,
    LOCK_WRITE = 1,
    LOCK_READ_WRITE = 2,
    LOCK_NONE = 3
};

uint32_t HwBufferTarget(int kind);
// Binds a buffer to its kind's target; a bound GlGeom is unbound first, so binding an index buffer never
// changes a vertex array.
void BindHwBuffer(int kind, uint32_t name);

class HwBuffer
{
public:
    // Sets up the GL buffer for the kind, stride or index size and count already stored.
    void Init(int32_t size, int32_t flags, const void* data);
    // Releases the GL buffer and the shadow copy and takes both out of the statistics.
    void Release();

    // Offset 0 and size 0 mean the whole buffer. Null (with a Warning) for a range outside the buffer, a
    // buffer already locked or a mapping the GL refuses.
    uint8_t* Lock(int mode, bool discard, int32_t offset, int32_t size);
    void Unlock();
    // Offset 0 and size 0 mean the whole buffer.
    void Update(const void* data, int32_t size, int32_t offset);
    // Stores 32-bit indices; a 16-bit buffer keeps the low 16 bits of each.
    void WriteIndices(const uint32_t* indices, int32_t count);

    bool Is32Bit() const { return strideOrIndexSize == 1; }

    uint32_t name = 0;
    uint8_t* shadow = nullptr;
    int32_t size = 0;
    int32_t kind = 0;
    int32_t flags = 0;
    int32_t lockMode = LOCK_NONE;
    int32_t lockOffset = 0;
    int32_t lockSize = 0;
    int32_t strideOrIndexSize = 0;  // vertex: bytes per vertex; index: 1 for 32-bit, 0 for 16-bit
    int32_t count = 0;
};

enum GlGeomOwn
{
    GEOM_OWN_VB = 1,
    GEOM_OWN_IB = 2
};

class GlGeom
{
public:
    GlGeom() = default;
    GlGeom(const GlGeom&) = delete;
    GlGeom& operator=(const GlGeom&) = delete;

    // Ties the buffers to the vertex array. A null vertex buffer only destroys. Owned buffers that the new
    // ones replace are destroyed.
    void Init(int layout, HwBuffer* vb, HwBuffer* ib, uint32_t own, int32_t baseVertex);
    // Creates both buffers and owns them.
    void Create(int layout, const void* vdata, int32_t vcount, bool is32, const void* idata, int32_t icount,
                int32_t vflags, int32_t iflags);
    // Makes room for the counts without keeping contents; true when it rebuilt the vertex array.
    bool EnsureCapacity(int layout, int32_t vcount, bool is32, int32_t icount, int32_t flags);
    // Deletes the vertex array and the owned buffers. After the renderer is gone it only logs a Warning.
    void Destroy();
    int32_t GetIndexCount() const { return indexBuffer ? indexBuffer->count : 0; }

    uint32_t vao = 0;
    HwBuffer* vertexBuffer = nullptr;
    HwBuffer* indexBuffer = nullptr;
    uint32_t own = 0;
    int32_t layout = 0;
    int32_t baseVertex = 0;
};
