#pragma once
// The finished geometry of one tree type, held by the foliage system: branch and frond meshes with
// 16-bit indices, their bounds, GPU geometry, the four textures and the card views. It comes from the
// tree's cache file (CTree::LoadBinary) or from generation (CTree::Generate).
//
// Cache file (the tree file's path with the extension "bin"; little-endian; written by the course tools,
// only read by the game):
//   0  int32 version: 1 = vertex records of 60 bytes, anything else = 52-byte MeshVertex records
//   4  int32 reserved
//   8  int32 Vb, 12 int32 Ib, 16 int32 Vf, 20 int32 If: branch vertices and indices, frond vertices and
//      indices
//   24 Vb vertex records, Ib uint16 indices, Vf vertex records, If uint16 indices, then the bounds:
//      min x, y, z, max x, y, z (floats)
// A 52-byte record is position (3 floats), colour (RGBA bytes), normal (3), uv (2), tangent (4, w the
// handedness). A 60-byte record has position, colour, normal and uv at the same places, 12 bytes not
// used and a direction along the surface (3 floats) from which the tangent is computed.
// A file with negative counts, more than 65,536 vertices in a mesh, fewer bytes than its counts or an
// index at or past its mesh's vertex count is refused like a missing file.
//
// Main thread; the GPU geometry is made on the thread that owns the GL context.

#include "engine/landscape/Tree.h"

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/MeshData.h"

#include <cstdint>

class Texture;

class TreeGeometry
{
public:
    enum
    {
        Tex_BranchA = 0,
        Tex_BranchN = 1,
        Tex_LeafA = 2,
        Tex_LeafN = 3,
        Tex_Count = 4,
    };

    TreeGeometry();
    ~TreeGeometry();
    TreeGeometry(const TreeGeometry&) = delete;
    TreeGeometry& operator=(const TreeGeometry&) = delete;

    // Without a material the four textures are released. Otherwise AlphaRef and Wind are copied and each
    // slot whose texture is missing or named differently is loaded again, relative to folder (branch
    // textures tiled, leaf textures clamped, colour textures sRGB), "$default" when a file is missing.
    void LoadTextures(const TreeMaterial* material, const char* folder);
    // The box of every branch and frond vertex.
    void ComputeBounds();
    // Rebuilds the two GPU geometries from the arrays; an empty mesh gets none. Without a renderer
    // (course tools, headless tests) there is nothing to build.
    void CreateBuffers();
    // Copies the card views; a tree without any gets one zero record with 4 points. The angle between
    // side views is 360.1 degrees over their number.
    void SetCardViews(const TreeCardViews& views);
    // Releases the textures, destroys the GPU geometry and empties the card views.
    void Clear();

    Zek::TPodArray<MeshVertex> branchVertices;
    Zek::TPodArray<uint16_t> branchIndices;
    Zek::TPodArray<MeshVertex> frondVertices;
    Zek::TPodArray<uint16_t> frondIndices;
    Zek::AABB bounds;
    TreeCardView cardViews[kTreeMaxCardViews];
    int cardViewCount = 0;
    float viewHalfStep = 0.0f;  // degrees
    float viewScale = 0.0f;     // side views per degree
    bool topView = false;
    Texture* textures[Tex_Count] = {};
    float alphaRef = 0.5f;
    float wind = 1.0f;
    GlGeom branchGeometry;
    GlGeom frondGeometry;
};
