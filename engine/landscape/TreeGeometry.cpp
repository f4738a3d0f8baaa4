/*
 * Fills a tree's meshes from its cache file and turns mesh arrays, loaded or generated, into
 * bounds, GPU geometry, textures and card view angles. LoadBinary loads the textures first, checks
 * the header's counts against the file size, reads the arrays in file order, then calls
 * CreateBuffers and SetCardViews. CTree::Generate ends with the same two calls after
 * ComputeBounds. The CPU arrays are the source of the GPU geometry, so CreateBuffers has to run
 * again after they change. A refused file leaves the arrays and bounds empty.
 */
#include "engine/landscape/TreeGeometry.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"

#include <bit>
#include <cstring>
#include <vector>

namespace
{

constexpr int kHeaderSize = 24;
constexpr int kBoundsSize = 24;
// Position 12 bytes, colour 4, normal 12, uv 8 and tangent 16 make 52. ReadVertices copies such
// records straight into MeshVertex, so that struct has to keep this size and field order.
constexpr int kRecordSize = 52;
constexpr int kOldRecordSize = 60;

float ReadFloat(const uint8_t* p)
{
    // Goes through the integer so that the stored byte order is honoured and p needs no alignment.
    const uint32_t bits = Zek::ReadLE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

Zek::Vector3 ReadVector3(const uint8_t* p)
{
    return Zek::Vector3(ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8));
}

// A vertex record as stored; 52-byte records are MeshVertex itself on a little-endian machine.
void DecodeVertex(const uint8_t* p, bool old, MeshVertex& v)
{
    v.position = ReadVector3(p);
    v.colour = Zek::Color(p[12], p[13], p[14], p[15]);
    v.normal = ReadVector3(p + 16);
    v.uv = Zek::Vector2(ReadFloat(p + 28), ReadFloat(p + 32));
    if (old)
        v.tangent = ComputeTangent(v.normal, ReadVector3(p + 48));
    else
        v.tangent = Zek::Vector4(ReadFloat(p + 36), ReadFloat(p + 40), ReadFloat(p + 44), ReadFloat(p + 48));
}

// The caller has already limited count, so count * size stays within an int. On a short read, out
// keeps its new size with incomplete contents, and LoadBinary clears it.
bool ReadVertices(Zek::CFile_Memory& file, int count, bool old, Zek::TPodArray<MeshVertex>& out, std::vector<uint8_t>& scratch)
{
    out.SetCount(count, true);
    if (count == 0)
        return true;
    // New records on a little-endian machine already match memory and are read in one go. Old
    // records and other byte orders are decoded one by one through scratch.
    if (!old && std::endian::native == std::endian::little)
        return file.Read(out.GetData(), count * kRecordSize) == count * kRecordSize;
    const int size = old ? kOldRecordSize : kRecordSize;
    scratch.resize(static_cast<size_t>(count) * size);
    if (file.Read(scratch.data(), count * size) != count * size)
        return false;
    for (int i = 0; i < count; ++i)
        DecodeVertex(scratch.data() + static_cast<size_t>(i) * size, old, out[i]);
    return true;
}

// False when the file ends early or an index reaches past the mesh's vertices.
bool ReadIndices(Zek::CFile_Memory& file, int count, int vertexCount, Zek::TPodArray<uint16_t>& out)
{
    out.SetCount(count, true);
    if (count == 0)
        return true;
    if (file.Read(out.GetData(), count * 2) != count * 2)
        return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(out.GetData());
    for (int i = 0; i < count; ++i)
    {
        // Converts in place: element i is read from its own two bytes before being written back to
        // them, so no later index is disturbed.
        out[i] = Zek::ReadLE16(bytes + 2 * i);
        // Such an index would make the GPU read outside the vertex buffer. With no vertices, any
        // index at all is refused.
        if (out[i] >= vertexCount)
            return false;
    }
    return true;
}

}  // namespace

TreeGeometry::TreeGeometry() : bounds(Zek::kEmpty)
{
    std::memset(cardViews, 0, sizeof(cardViews));
}

TreeGeometry::~TreeGeometry()
{
    Clear();
}

// The vertex and index arrays and the bounds are left alone, so CreateBuffers could still rebuild
// the GPU geometry afterwards.
void TreeGeometry::Clear()
{
    LoadTextures(nullptr, nullptr);
    branchGeometry.Destroy();
    frondGeometry.Destroy();
    cardViewCount = 0;
}

void TreeGeometry::LoadTextures(const TreeMaterial* material, const char* folder)
{
    if (!material)
    {
        for (Texture*& t : textures)
            if (t)
                gResourceFactory.ReleaseTexture(&t);
        return;
    }
    alphaRef = material->alphaRef;
    wind = material->wind;
    // Listed in the order of the Tex_ values, since j serves both as the slot and as the index
    // here. The leaf test below also relies on the leaf slots coming last.
    const Zek::CStrL* names[Tex_Count] = {&material->branchA, &material->branchN, &material->leafA, &material->leafN};
    for (int j = 0; j < Tex_Count; ++j)
    {
        const Zek::CStrL path = ResolveRelativePath(folder ? folder : "", names[j]->GetBuffer());
        // A slot that already holds this path, ignoring ASCII case, is kept, so generating a tree
        // again does not reload unchanged textures.
        if (textures[j] && Zek::EqualNoCaseAscii(textures[j]->GetName().GetBuffer(), path.GetBuffer()))
            continue;
        if (textures[j])
            gResourceFactory.ReleaseTexture(&textures[j]);
        const bool leaf = j >= Tex_LeafA;
        const bool colour = j == Tex_BranchA || j == Tex_LeafA;
        textures[j] = gResourceFactory.GetTexture(path.GetBuffer(), FILTER_DEFAULT, leaf ? WRAP_CLAMP : WRAP_REPEAT,
                                                  colour ? uint32_t(TEXREQ_SRGB) : 0u, true, 0);
    }
}

void TreeGeometry::ComputeBounds()
{
    bounds = Zek::AABB(Zek::kEmpty);
    for (const MeshVertex& v : branchVertices)
        bounds.AddPoint(v.position);
    for (const MeshVertex& v : frondVertices)
        bounds.AddPoint(v.position);
}

void TreeGeometry::CreateBuffers()
{
    // The old geometry goes first, even when there is no renderer or the mesh is now empty, so
    // nothing stale is left to draw.
    branchGeometry.Destroy();
    frondGeometry.Destroy();
    if (!gRenderer)
        return;
    if (branchVertices.Count() > 0)
        branchGeometry.Create(gLayoutP3CNTG, branchVertices.GetData(), branchVertices.Count(), false,
                              branchIndices.GetData(), branchIndices.Count(), 2, 2);
    if (frondVertices.Count() > 0)
        frondGeometry.Create(gLayoutP3CNTG, frondVertices.GetData(), frondVertices.Count(), false,
                             frondIndices.GetData(), frondIndices.Count(), 2, 2);
}

void TreeGeometry::SetCardViews(const TreeCardViews& views)
{
    if (views.count > 0)
    {
        cardViewCount = views.count < kTreeMaxCardViews ? views.count : kTreeMaxCardViews;
        std::memcpy(cardViews, views.records, sizeof(TreeCardView) * static_cast<size_t>(cardViewCount));
    }
    else
    {
        cardViewCount = 1;
        std::memset(&cardViews[0], 0, sizeof(TreeCardView));
        cardViews[0].nPoints = 4;
    }
    topView = views.topView;
    // The top view takes one of the records but is no part of the circle of side views. Nine
    // records with a top view leave n = 8, a step of 45.0125 degrees and a half step of about
    // 22.506.
    const int n = topView ? cardViewCount - 1 : cardViewCount;
    // A single record that is the top view leaves no side views; the division is skipped and both
    // angle values stay as they were.
    if (n > 0)
    {
        // Slightly more than a full turn keeps 360 * viewScale below n: with 8 side views it is
        // about 7.998, not 8.
        const float step = 360.1f / static_cast<float>(n);
        viewScale = 1.0f / step;
        viewHalfStep = step * 0.5f;
    }
}

bool CTree::LoadBinary(TreeGeometry& geometry, const char* path, const CTree& tree)
{
    const Zek::CStrL folder = GetDirectory(path);
    geometry.LoadTextures(&tree.GetMaterial(), folder.GetBuffer());

    // Read whole, as a course's loading may have read it ahead off the frame (FileReadAhead.h).
    Zek::CFile_Memory file;
    if (!path || !Zek::LoadFileToMemory(path, file, Zek::FILE_KIND_ANY))
    {
        gLog.Report(Zek::CLog::Report_Warning, "Failed to load %s", path ? path : "");
        return false;
    }
    // The counts are checked against the file's size before anything is allocated for them.
    const int size = file.GetSize();
    uint8_t header[kHeaderSize];
    const char* reason = nullptr;
    int32_t version = 0, vb = 0, ib = 0, vf = 0, nf = 0;
    if (size < kHeaderSize || file.Read(header, kHeaderSize) != kHeaderSize)
        reason = "shorter than its header";
    else
    {
        version = static_cast<int32_t>(Zek::ReadLE32(header));
        vb = static_cast<int32_t>(Zek::ReadLE32(header + 8));
        ib = static_cast<int32_t>(Zek::ReadLE32(header + 12));
        vf = static_cast<int32_t>(Zek::ReadLE32(header + 16));
        nf = static_cast<int32_t>(Zek::ReadLE32(header + 20));
        // Only the vertex counts have a fixed upper limit; the index counts are bounded by the
        // file size below.
        if (vb < 0 || ib < 0 || vf < 0 || nf < 0 || vb > kTreeMaxMeshVertices || vf > kTreeMaxMeshVertices)
            reason = "impossible counts";
    }
    const bool old = version == 1;
    const int record = old ? kOldRecordSize : kRecordSize;
    // Summed in 64 bits, as an index count near the int limit would overflow once doubled. A file
    // longer than needed is accepted.
    const int64_t needed = int64_t(kHeaderSize) + int64_t(vb) * record + int64_t(ib) * 2 + int64_t(vf) * record +
                           int64_t(nf) * 2 + kBoundsSize;
    if (!reason && needed > size)
        reason = "shorter than its counts";

    if (!reason)
    {
        std::vector<uint8_t> scratch;
        uint8_t box[kBoundsSize];
        // The calls follow the file's layout and stop at the first failure, since each one
        // continues where the last left the read position.
        if (!ReadVertices(file, vb, old, geometry.branchVertices, scratch) ||
            !ReadIndices(file, ib, vb, geometry.branchIndices) ||
            !ReadVertices(file, vf, old, geometry.frondVertices, scratch) ||
            !ReadIndices(file, nf, vf, geometry.frondIndices) || file.Read(box, kBoundsSize) != kBoundsSize)
            reason = "an index past its vertices, or a read that came short";
        else
            geometry.bounds = Zek::AABB(ReadVector3(box), ReadVector3(box + 12));
    }
    file.SetData(nullptr, nullptr, 0, Zek::CFile_Memory::NOT_OWNED);
    if (reason)
    {
        gLog.Warning("Tree cache %s refused: %s", path, reason);
        // Some arrays may already be filled when a later one fails, so all four are emptied
        // together.
        geometry.branchVertices.Clear();
        geometry.branchIndices.Clear();
        geometry.frondVertices.Clear();
        geometry.frondIndices.Clear();
        geometry.bounds = Zek::AABB(Zek::kEmpty);
        gLog.Report(Zek::CLog::Report_Warning, "Failed to load %s", path);
        return false;
    }
    // The bounds come from the file here and are not recomputed from the vertices, unlike in
    // Generate.
    geometry.CreateBuffers();
    geometry.SetCardViews(tree.GetCardViews());
    return true;
}
