/*
 * Builds vertex layouts, creates and fills GL buffers, and ties them into vertex arrays.
 * RegisterStdVertexLayouts turns tables of slot and format pairs into ids in the renderer's layout
 * list, and GlGeom::Init later looks an id up to set the attribute pointers. Buffers come from two
 * pools, are set up by HwBuffer::Init and stay in the renderer's statistics until Release.
 * Contents go in through Update or a Lock and Unlock pair, which keep a shadow copy and the GL
 * buffer in step. Creating and releasing buffers needs a live gRenderer and a current GL context.
 */
#include "engine/render/HwBuffer.h"

#include "engine/render/Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/Pool.h"

#include <glad/gl.h>

#include <cstdlib>
#include <cstring>
#include <new>

// Indexed by attribute slot, so the order must follow VertexAttrib.
const char* const gVertexAttribNames[VA_COUNT] = {"a_position", "a_color", "a_normal", "a_tangent", "a_binormal",
                                                  "a_tc0",      "a_tc1",   "a_joints", "a_weights"};

// Zero until RegisterStdVertexLayouts stores the ids.
int gLayoutP2, gLayoutP2C, gLayoutP2T, gLayoutP2CT, gLayoutP2T3, gLayoutP3, gLayoutP3N, gLayoutP3C, gLayoutP3T,
    gLayoutP3NC, gLayoutP3CT, gLayoutP3NT, gLayoutP4N, gLayoutP4NT, gLayoutP4NC, gLayoutP4T4, gLayoutP3TT4,
    gLayoutP3CTT4, gLayoutP3NTG, gLayoutP3CNTG, gLayoutP3CNTGB, gLayoutP3NTGJW;

namespace
{

// A buffer must go back to the pool it came from, which is why vertex and index buffers have
// separate destroy functions.
Zek::TPool<HwBuffer> sVertexBufferPool(768, 1.5f);
Zek::TPool<HwBuffer> sIndexBufferPool(128, 1.5f);

// What one format code means; AddAttribute copies these fields into the layout's entry.
struct FormatDesc
{
    uint8_t componentType;
    uint8_t count;
    bool normalized;
    bool asFloat;
};

// Codes 1..19.
const FormatDesc kFormats[20] = {
    {0, 0, false, false},                                                                    // 0: end
    {4, 1, false, true},  {4, 2, false, true},  {4, 3, false, true},  {4, 4, false, true},   // floats
    {0, 4, false, true},  {0, 4, true, true},   {1, 4, false, true},  {1, 4, true, true},    // bytes
    {2, 2, false, true},  {2, 2, true, true},   {3, 2, true, true},                          // 2 shorts
    {2, 4, false, true},  {2, 4, true, true},   {3, 4, false, true},  {3, 4, true, true},    // 4 shorts
    {0, 4, false, false}, {1, 4, false, false}, {2, 2, false, false}, {3, 2, false, false},  // integers
};

// Indexed by componentType, like kComponentGlTypes below; the two tables must keep the same order.
const uint8_t kComponentBytes[5] = {1, 1, 2, 2, 4};

const GLenum kComponentGlTypes[5] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_FLOAT};

// Code 3 (three floats) gives 4 * 3 = 12 bytes, code 19 (two unsigned shorts) 2 * 2 = 4, and code
// 8 (four bytes) takes 4 from the byte table.
int32_t FormatBytes(const FormatDesc& f)
{
    // Bytes are padded to 4 (a byte triple still takes a word), as the size table has it.
    static const uint8_t kByteSizes[5] = {0, 1, 2, 4, 4};
    if (f.componentType <= 1)
        return kByteSizes[f.count];
    return kComponentBytes[f.componentType] * f.count;
}

}  // namespace

void VertexLayout::Clear()
{
    // This also zeroes the padding inside the records, which operator== compares along with the
    // fields. A count of 0 marks a slot as absent.
    std::memset(this, 0, sizeof(*this));
}

void VertexLayout::AddAttribute(int slot, int code)
{
    if (code < 1 || code > 19 || slot < 0 || slot >= VA_COUNT)
        return;
    const FormatDesc& f = kFormats[code];
    VertexAttribEntry& e = attribs[slot];
    e.slot = static_cast<uint8_t>(slot);
    e.componentType = f.componentType;
    e.count = f.count;
    e.normalized = f.normalized;
    e.asFloat = f.asFloat;
    // Attributes are packed in call order: slot 0 with code 3, slot 1 with code 8 and slot 5 with
    // code 2 get offsets 0, 12 and 16, and the stride ends at 24.
    e.offset = stride;
    stride = static_cast<uint16_t>(stride + FormatBytes(f));
}

bool VertexLayout::operator==(const VertexLayout& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

// Returns the index of an equal layout when there is one, so equal lists share an id. The same
// attributes in another order have other offsets and get an id of their own. Ids are positions in
// mLayouts, so entries must not be moved.
int Renderer::RegisterVertexLayout(const int* pairs)
{
    VertexLayout layout;
    layout.Clear();
    // The end is recognised by the format, not the slot, because slot 0 is a valid attribute.
    for (const int* p = pairs; p[1] != VF_END; p += 2)
        layout.AddAttribute(p[0], p[1]);
    for (int i = 0; i < mLayouts.Count(); ++i)
    {
        if (mLayouts[i] == layout)
            return i;
    }
    return mLayouts.Add(layout);
}

void Renderer::RegisterStdVertexLayouts()
{
    struct Std
    {
        int* id;
        // Room for six attributes and the closing pair, which the longest lists below fill
        // exactly; shorter lists are padded with zeros.
        int pairs[14];
    };
    const Std layouts[] = {
        {&gLayoutP2, {0, 2, 0, 0}},
        {&gLayoutP2C, {0, 2, 1, 8, 0, 0}},
        {&gLayoutP2T, {0, 2, 5, 2, 0, 0}},
        {&gLayoutP2CT, {0, 2, 1, 8, 5, 2, 0, 0}},
        {&gLayoutP2T3, {0, 2, 5, 3, 0, 0}},
        {&gLayoutP3, {0, 3, 0, 0}},
        {&gLayoutP3N, {0, 3, 2, 3, 0, 0}},
        {&gLayoutP3C, {0, 3, 1, 8, 0, 0}},
        {&gLayoutP3T, {0, 3, 5, 2, 0, 0}},
        {&gLayoutP3NC, {0, 3, 2, 3, 1, 8, 0, 0}},
        {&gLayoutP3CT, {0, 3, 1, 8, 5, 2, 0, 0}},
        {&gLayoutP3NT, {0, 3, 2, 3, 5, 2, 0, 0}},
        {&gLayoutP4N, {0, 4, 2, 3, 0, 0}},
        {&gLayoutP4NT, {0, 4, 2, 3, 5, 2, 0, 0}},
        {&gLayoutP4NC, {0, 4, 2, 3, 1, 8, 0, 0}},
        {&gLayoutP4T4, {0, 4, 5, 4, 0, 0}},
        {&gLayoutP3TT4, {0, 3, 5, 2, 6, 4, 0, 0}},
        {&gLayoutP3CTT4, {0, 3, 1, 8, 5, 2, 6, 4, 0, 0}},
        {&gLayoutP3NTG, {0, 3, 2, 3, 5, 2, 3, 4, 0, 0}},
        {&gLayoutP3CNTG, {0, 3, 1, 8, 2, 3, 5, 2, 3, 4, 0, 0}},
        {&gLayoutP3CNTGB, {0, 3, 1, 8, 2, 3, 5, 2, 3, 3, 4, 3, 0, 0}},
        {&gLayoutP3NTGJW, {0, 3, 2, 3, 5, 2, 3, 4, 7, 7, 8, 4, 0, 0}},
    };
    for (const Std& s : layouts)
        *s.id = RegisterVertexLayout(s.pairs);
}

uint32_t HwBufferTarget(int kind)
{
    // In the order of HwBufferKind; a kind outside it falls back to GL_ARRAY_BUFFER.
    static const GLenum kTargets[HWB_KIND_COUNT] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER,
                                                    GL_UNIFORM_BUFFER};
    return kind >= 0 && kind < HWB_KIND_COUNT ? kTargets[kind] : GL_ARRAY_BUFFER;
}

void BindHwBuffer(int kind, uint32_t name)
{
    if (gRenderer && gRenderer->GetBoundGeom())
        gRenderer->BindGeom(nullptr);
    glBindBuffer(HwBufferTarget(kind), name);
}

// The kind must be set before the call, since it selects both the GL target and the statistics
// entry. With null data the storage is reserved but its contents, and those of a shadow copy, are
// undefined.
void HwBuffer::Init(int32_t bytes, int32_t bufferFlags, const void* data)
{
    size = bytes;
    flags = bufferFlags;
    shadow = nullptr;
    lockMode = LOCK_NONE;
    lockOffset = 0;
    lockSize = 0;
    gRenderer->mBufferCount[kind] += 1;
    gRenderer->mGpuBytes[kind] += size;

    glGenBuffers(1, &name);
    BindHwBuffer(kind, name);
    GLenum usage = GL_STATIC_DRAW;
    if (flags & HWB_DYNAMIC)
        usage = GL_DYNAMIC_DRAW;
    else if (flags & HWB_STREAM)
        usage = GL_STREAM_DRAW;
    glBufferData(HwBufferTarget(kind), size, data, usage);

    if (flags & HWB_SHADOW)
    {
        // At least one byte is requested because the other methods tell a shadowed buffer by its
        // non-null pointer, even at size 0.
        shadow = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
        gRenderer->mShadowBytes[kind] += size;
        if (data)
            std::memcpy(shadow, data, static_cast<size_t>(size));
    }
}

// Subtracts the same size that Init added, so size must not change in between. The name and shadow
// tests keep the byte totals from being reduced twice.
void HwBuffer::Release()
{
    gRenderer->mBufferCount[kind] -= 1;
    if (name)
    {
        glDeleteBuffers(1, &name);
        name = 0;
        gRenderer->mGpuBytes[kind] -= size;
    }
    if (shadow)
    {
        std::free(shadow);
        shadow = nullptr;
        gRenderer->mShadowBytes[kind] -= size;
    }
}

uint8_t* HwBuffer::Lock(int mode, bool discard, int32_t offset, int32_t bytes)
{
    if (offset < 0 || bytes < 0 || offset + bytes > size)
    {
        gLog.Warning("Tried to lock hw buffer out of range");
        return nullptr;
    }
    if (lockMode != LOCK_NONE)
    {
        gLog.Warning("Tried to lock an already locked hw buffer");
        return nullptr;
    }
    // Replaced by the real size here, so that the whole-buffer test below and the range kept for
    // Unlock see actual bytes.
    if (offset == 0 && bytes == 0)
        bytes = size;
    uint8_t* result;
    if (shadow)
    {
        // The caller works on the system copy, whatever the mode; changes reach the GL only in
        // Unlock.
        result = shadow + offset;
    }
    else
    {
        GLbitfield access;
        if (mode == LOCK_READ_WRITE)
        {
            access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
        }
        else if (mode == LOCK_READ)
        {
            access = GL_MAP_READ_BIT;
        }
        else
        {
            access = GL_MAP_WRITE_BIT;
            // Discard counts for write-only locks alone, since GL rejects the invalidate bits
            // together with read access. In a 4096-byte buffer, locking the first 1024 bytes
            // discards just that range, while offset 0 and size 0 discard the whole buffer.
            if (discard)
            {
                access |= GL_MAP_INVALIDATE_RANGE_BIT;
                if (offset == 0 && bytes == size)
                    access |= GL_MAP_INVALIDATE_BUFFER_BIT;
            }
        }
        BindHwBuffer(kind, name);
        result = static_cast<uint8_t*>(glMapBufferRange(HwBufferTarget(kind), offset, bytes, access));
        if (!result)
        {
            gLog.Warning("Failed to Lock gpu buffer. Probably because trying to read from a gpu buffer where "
                         "hardware does not allow it.");
            return nullptr;
        }
    }
    // Recorded only after success, so a refused lock leaves the buffer unlocked and must not be
    // followed by Unlock.
    lockMode = mode;
    lockOffset = offset;
    lockSize = bytes;
    return result;
}

void HwBuffer::Unlock()
{
    if (shadow)
    {
        // Only the locked range is uploaded, and only for the writing modes: changes made to the
        // shadow under LOCK_READ never reach the GL buffer.
        if (name && (lockMode == LOCK_WRITE || lockMode == LOCK_READ_WRITE))
        {
            BindHwBuffer(kind, name);
            glBufferSubData(HwBufferTarget(kind), lockOffset, lockSize, shadow + lockOffset);
        }
    }
    else
    {
        // Bound again because another buffer may have taken the target since Lock, and
        // glUnmapBuffer acts on whatever is bound there.
        BindHwBuffer(kind, name);
        glUnmapBuffer(HwBufferTarget(kind));
    }
    lockMode = LOCK_NONE;
}

void HwBuffer::Update(const void* data, int32_t bytes, int32_t offset)
{
    if (offset == 0 && bytes == 0)
        bytes = size;
    if (offset < 0 || bytes < 0 || offset + bytes > size)
    {
        gLog.Warning("Tried to update hw buffer out of range");
        return;
    }
    // The shadow is written as well, or a later lock would hand out old data and a write lock
    // could upload it again.
    if (shadow)
        std::memcpy(shadow + offset, data, static_cast<size_t>(bytes));
    if (name)
    {
        BindHwBuffer(kind, name);
        glBufferSubData(HwBufferTarget(kind), offset, bytes, data);
    }
}

// The 32-bit case passes the array straight to Update, which refuses more than the buffer holds;
// the 16-bit case narrows index by index and stops at the buffer's count.
void HwBuffer::WriteIndices(const uint32_t* indices, int32_t n)
{
    if (Is32Bit())
    {
        Update(indices, n * 4, 0);
        return;
    }
    // Discards the whole buffer, so without a shadow the entries from n onwards are undefined
    // afterwards.
    uint8_t* p = Lock(LOCK_WRITE, true, 0, 0);
    if (!p)
        return;
    const int32_t limit = n < count ? n : count;
    uint16_t* out = reinterpret_cast<uint16_t*>(p);
    for (int32_t i = 0; i < limit; ++i)
        out[i] = static_cast<uint16_t>(indices[i] & 0xFFFF);
    Unlock();
}

HwBuffer* Renderer::CreateVertexBuffer(int32_t stride, int32_t count, int32_t flags, const void* data)
{
    // The pool supplies raw memory, so the object is constructed in place; the destroy function
    // calls the destructor by hand to match.
    HwBuffer* b = new (sVertexBufferPool.Alloc()) HwBuffer();
    b->kind = HWB_VERTEX;
    b->strideOrIndexSize = stride;
    b->count = count;
    b->Init(stride * count, flags, data);
    return b;
}

HwBuffer* Renderer::CreateIndexBuffer(bool is32, int32_t count, int32_t flags, const void* data)
{
    HwBuffer* b = new (sIndexBufferPool.Alloc()) HwBuffer();
    b->kind = HWB_INDEX;
    // A width code that Is32Bit reads, not a byte count; the byte size is worked out separately
    // for Init.
    b->strideOrIndexSize = is32 ? 1 : 0;
    b->count = count;
    b->Init(count * (is32 ? 4 : 2), flags, data);
    return b;
}

HwBuffer* Renderer::CloneVertexBuffer(HwBuffer* source)
{
    if (!source)
        return nullptr;
    // A refused lock yields null, and the clone then gets the right size but undefined contents.
    const uint8_t* bytes = source->Lock(LOCK_READ, false, 0, 0);
    HwBuffer* b = CreateVertexBuffer(source->strideOrIndexSize, source->count, source->flags, bytes);
    // Only a lock taken here is released; otherwise this would end a lock held by someone else.
    if (bytes)
        source->Unlock();
    return b;
}

HwBuffer* Renderer::CloneIndexBuffer(HwBuffer* source)
{
    if (!source)
        return nullptr;
    const uint8_t* bytes = source->Lock(LOCK_READ, false, 0, 0);
    HwBuffer* b = CreateIndexBuffer(source->Is32Bit(), source->count, source->flags, bytes);
    if (bytes)
        source->Unlock();
    return b;
}

// Clears the caller's pointer, but no other copies of it: a GlGeom that still refers to the buffer
// must not use it again.
void Renderer::DestroyVertexBuffer(HwBuffer*& buffer)
{
    if (!buffer)
        return;
    buffer->Release();
    buffer->~HwBuffer();
    sVertexBufferPool.Free(buffer);
    buffer = nullptr;
}

void Renderer::DestroyIndexBuffer(HwBuffer*& buffer)
{
    if (!buffer)
        return;
    buffer->Release();
    buffer->~HwBuffer();
    sIndexBufferPool.Free(buffer);
    buffer = nullptr;
}

// Returns true when the index is too large for 16 bits: 65535 passes, 65536 warns.
bool Renderer::CheckVertexIndexRange(int32_t highestIndex)
{
    if (highestIndex > 65535)
    {
        gLog.Warning("Vertex index > 65535. May not work on all platforms\n");
        return true;
    }
    return false;
}

void GlGeom::Init(int layoutId, HwBuffer* vb, HwBuffer* ib, uint32_t ownFlags, int32_t base)
{
    if (!vb)
    {
        Destroy();
        return;
    }
    // Owned buffers that the new ones replace would otherwise leak with their GL storage.
    if ((own & GEOM_OWN_VB) && vertexBuffer && vertexBuffer != vb)
        gRenderer->DestroyVertexBuffer(vertexBuffer);
    if ((own & GEOM_OWN_IB) && indexBuffer && indexBuffer != ib)
        gRenderer->DestroyIndexBuffer(indexBuffer);

    layout = layoutId;
    vertexBuffer = vb;
    indexBuffer = ib;
    own = ownFlags;
    baseVertex = base;
    if (!vao)
        glGenVertexArrays(1, &vao);

    // The element buffer binding and attribute settings are stored in the bound vertex array, so
    // it has to be bound first. Plain glBindBuffer is used below because BindHwBuffer would unbind
    // it again.
    gRenderer->BindGeom(this);
    glBindBuffer(GL_ARRAY_BUFFER, vb->name);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib ? ib->name : 0);
    const VertexLayout& l = gRenderer->GetVertexLayout(layout);
    for (int slot = 0; slot < VA_COUNT; ++slot)
    {
        const VertexAttribEntry& e = l.attribs[slot];
        if (e.count == 0)
        {
            // The vertex array may have been set up for another layout before, so slots this one
            // lacks are switched off.
            glDisableVertexAttribArray(slot);
            continue;
        }
        glEnableVertexAttribArray(slot);
        // The base vertex is built into the pointers: with base 10, stride 32 and an attribute at
        // offset 24, reading starts at byte 10 * 32 + 24 = 344. Changing baseVertex alone
        // therefore has no effect until Init runs again.
        const uintptr_t offset = static_cast<uintptr_t>(base) * l.stride + static_cast<uintptr_t>(e.offset);
        const void* pointer = reinterpret_cast<const void*>(offset);
        if (e.asFloat)
            glVertexAttribPointer(slot, e.count, kComponentGlTypes[e.componentType], e.normalized ? GL_TRUE : GL_FALSE,
                                  l.stride, pointer);
        else
            glVertexAttribIPointer(slot, e.count, kComponentGlTypes[e.componentType], l.stride, pointer);
    }
    gRenderer->BindGeom(nullptr);
}

void GlGeom::Create(int layoutId, const void* vdata, int32_t vcount, bool is32, const void* idata, int32_t icount,
                    int32_t vflags, int32_t iflags)
{
    const int32_t stride = gRenderer->GetVertexLayout(layoutId).stride;
    // Both new buffers exist before Init destroys the owned ones they replace.
    HwBuffer* vb = gRenderer->CreateVertexBuffer(stride, vcount, vflags, vdata);
    HwBuffer* ib = gRenderer->CreateIndexBuffer(is32, icount, iflags, idata);
    Init(layoutId, vb, ib, GEOM_OWN_VB | GEOM_OWN_IB, 0);
}

bool GlGeom::EnsureCapacity(int layoutId, int32_t vcount, bool is32, int32_t icount, int32_t flags)
{
    const int32_t stride = gRenderer->GetVertexLayout(layoutId).stride;
    HwBuffer* vb = vertexBuffer;
    HwBuffer* ib = indexBuffer;
    bool rebuild;
    // Capacity is judged in bytes, not vertices: a 1200-byte buffer made for 100 vertices of 12
    // bytes also serves 50 of 24. Buffers grow when needed but never shrink here.
    if (!vb || vb->size < vcount * stride)
    {
        if (own & GEOM_OWN_VB)
            gRenderer->DestroyVertexBuffer(vertexBuffer);
        vb = gRenderer->CreateVertexBuffer(stride, vcount, flags, nullptr);
        vertexBuffer = nullptr;
        rebuild = true;
    }
    else
    {
        vb->count = vcount;
        vb->strideOrIndexSize = stride;
        // A reused buffer keeps its GL name, so only a different layout makes the attribute
        // pointers out of date.
        rebuild = layout != layoutId;
    }
    if (!ib || ib->size < icount * (is32 ? 4 : 2))
    {
        if (own & GEOM_OWN_IB)
            gRenderer->DestroyIndexBuffer(indexBuffer);
        ib = gRenderer->CreateIndexBuffer(is32, icount, flags, nullptr);
        indexBuffer = nullptr;
        rebuild = true;
    }
    else
    {
        // Index width and count are given at draw time and are not vertex array state, so changing
        // them needs no rebuild.
        ib->strideOrIndexSize = is32 ? 1 : 0;
        ib->count = icount;
    }
    if (!rebuild)
        return false;
    Init(layoutId, vb, ib, GEOM_OWN_VB | GEOM_OWN_IB, 0);
    return true;
}

void GlGeom::Destroy()
{
    if (gRenderer)
    {
        // Unbound before deletion so the renderer does not go on treating this object as the bound
        // one.
        if (gRenderer->GetBoundGeom() == this)
            gRenderer->BindGeom(nullptr);
        if (vao)
        {
            glDeleteVertexArrays(1, &vao);
            vao = 0;
        }
        if (own & GEOM_OWN_VB)
            gRenderer->DestroyVertexBuffer(vertexBuffer);
        if (own & GEOM_OWN_IB)
            gRenderer->DestroyIndexBuffer(indexBuffer);
    }
    else if (vertexBuffer || indexBuffer || vao)
    {
        gLog.Warning("Tried to destroy GlGeom after gRenderer was destroyed");
        vao = 0;
    }
    // Buffers that are not owned are merely forgotten. With all fields cleared, a second Destroy
    // does nothing, and Init can set the object up again.
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    own = 0;
}
