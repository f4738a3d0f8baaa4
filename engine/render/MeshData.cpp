/*
 * Generates boxes, quads, grids, spheres and cylinders into vertex and index arrays, and ring
 * points for tubes. A builder sizes the arrays through Prepare, then either appends to them or
 * writes vertices that are already counted. Spheres begin as a solid with unit-length corners,
 * which is subdivided before it is copied into the mesh. The tube functions work on the caller's
 * arrays and leave the mesh alone. Tangents are a separate last step, because they are derived
 * from finished positions, normals, uvs and indices.
 */
#include "engine/render/MeshData.h"

#include "engine/core/MathUtil.h"
#include "engine/core/Tangents.h"

#include <cmath>

using Zek::Vector2;
using Zek::Vector3;

namespace
{

using Zek::kPi;
constexpr Zek::Color kWhite(255, 255, 255, 255);

// Array slots are reused between builds: a slot handed out again must not keep an earlier colour.
void ResetColours(MeshVertex* v, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        v[i].colour = kWhite;
}

}  // namespace

// With reserveOnly the counts stay 0 and the caller appends. Otherwise all slots are counted at
// once and the caller must write the other fields, as colour is the one reset here.
void MeshData::Prepare(int32_t vertexCount, int32_t indexCount, bool reserveOnly)
{
    vertices.ReserveAndClear(vertexCount, true);
    indices.ReserveAndClear(indexCount, true);
    if (!reserveOnly)
    {
        vertices.SetCount(vertexCount);
        indices.SetCount(indexCount);
        ResetColours(vertices.GetData(), vertexCount);
    }
}

// The returned pointer reaches the first new vertex and should not be kept across later additions,
// which may move the storage.
MeshVertex* MeshData::AddVertices(int32_t n)
{
    const int32_t first = vertices.Count();
    vertices.Reserve(first + n, true);
    vertices.SetCount(first + n);
    ResetColours(vertices.GetData() + first, n);
    return vertices.GetData() + first;
}

void MeshData::AddTriangle(int32_t a, int32_t b, int32_t c)
{
    indices.Add(a);
    indices.Add(b);
    indices.Add(c);
}

void MeshData::AddQuadIndices(int32_t a, int32_t b, int32_t c, int32_t d)
{
    AddTriangle(a, b, c);
    AddTriangle(c, d, a);
}

// Corners go round the edge in the order of the uvs. The normal is not written here;
// AddQuadWithNormal fills it afterwards.
void MeshData::AddQuad(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3)
{
    const int32_t n = vertices.Count();
    const Vector3* p[4] = {&p0, &p1, &p2, &p3};
    static const Vector2 uvs[4] = {Vector2(0.0f, 0.0f), Vector2(1.0f, 0.0f), Vector2(1.0f, 1.0f), Vector2(0.0f, 1.0f)};
    for (int i = 0; i < 4; ++i)
    {
        MeshVertex& v = vertices.Add();
        v.position = *p[i];
        v.colour = kWhite;
        v.uv = uvs[i];
    }
    AddTriangle(n, n + 1, n + 2);
    AddTriangle(n, n + 2, n + 3);
}

void MeshData::AddQuadWithNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                 const Vector3& normal)
{
    AddQuad(p0, p1, p2, p3);
    MeshVertex* v = vertices.End() - 4;
    for (int i = 0; i < 4; ++i)
        v[i].normal = normal;
}

void MeshData::Scale(float factor)
{
    for (MeshVertex& v : vertices)
        v.position *= factor;
}

// Measured from the mesh origin, not from the centre of its bounds. Squares are compared so that a
// single root is taken at the end; an empty mesh gives 0.
float MeshData::GetMaxRadius() const
{
    float best = 0.0f;
    for (const MeshVertex& v : vertices)
    {
        const float q = v.position.LengthSquared();
        if (q > best)
            best = q;
    }
    return std::sqrt(best);
}

Zek::AABB MeshData::ComputeBounds() const
{
    Zek::AABB box(Zek::kEmpty);
    for (const MeshVertex& v : vertices)
        box.AddPoint(v.position);
    return box;
}

void MeshData::ComputeTangents()
{
    if (vertices.IsEmpty())
        return;
    MeshVertex* v = vertices.GetData();
    Zek::ComputeTangents32(indices.Count(), reinterpret_cast<const uint32_t*>(indices.GetData()), vertices.Count(),
                           kMeshVertexStride, &v->position, &v->normal, &v->uv, &v->tangent);
}

// x, y and z are half sizes: (1, 2, 3) gives a box of 2 by 4 by 6 centred on the origin. Faces
// share no vertices, since a corner needs a different flat normal on each. The corner order makes
// (b - a) x (c - a) point outward.
void MeshData::BuildBox(float x, float y, float z)
{
    const Vector3 p0(-x, -y, z), p1(x, -y, z), p2(x, y, z), p3(-x, y, z);
    const Vector3 p4(x, -y, -z), p5(-x, -y, -z), p6(-x, y, -z), p7(x, y, -z);
    Prepare(24, 36, true);
    AddQuadWithNormal(p0, p1, p2, p3, Vector3(0.0f, 0.0f, 1.0f));
    AddQuadWithNormal(p4, p5, p6, p7, Vector3(0.0f, 0.0f, -1.0f));
    AddQuadWithNormal(p5, p0, p3, p6, Vector3(-1.0f, 0.0f, 0.0f));
    AddQuadWithNormal(p1, p4, p7, p2, Vector3(1.0f, 0.0f, 0.0f));
    AddQuadWithNormal(p3, p2, p7, p6, Vector3(0.0f, 1.0f, 0.0f));
    AddQuadWithNormal(p5, p4, p1, p0, Vector3(0.0f, -1.0f, 0.0f));
}

void MeshData::BuildQuad(float w, float h, int axis)
{
    // p and q are half edges chosen so that p x q points along n, keeping winding and normal in
    // agreement. With axis 1, w = 2 and h = 1 the corners are (-2, 0, 1), (2, 0, 1), (2, 0, -1)
    // and (-2, 0, -1).
    Vector3 n, p, q;
    if (axis == 0)
    {
        n = Vector3(1.0f, 0.0f, 0.0f);
        p = Vector3(0.0f, 0.0f, -h);
        q = Vector3(0.0f, w, 0.0f);
    }
    else if (axis == 1)
    {
        n = Vector3(0.0f, 1.0f, 0.0f);
        p = Vector3(w, 0.0f, 0.0f);
        q = Vector3(0.0f, 0.0f, -h);
    }
    else
    {
        n = Vector3(0.0f, 0.0f, 1.0f);
        p = Vector3(w, 0.0f, 0.0f);
        q = Vector3(0.0f, h, 0.0f);
    }
    Prepare(4, 6, true);
    AddQuadWithNormal(-p - q, p - q, p + q, q - p, n);
}

void MeshData::BuildPlane(float width, float depth, int nx, int nz)
{
    // Tested before the divisions below; a grid without cells becomes an empty mesh.
    if (nx < 1 || nz < 1)
    {
        Prepare(0, 0, true);
        return;
    }
    Prepare((nx + 1) * (nz + 1), 6 * nx * nz, false);
    const float dx = width / static_cast<float>(nx), dz = depth / static_cast<float>(nz);
    const float du = 1.0f / static_cast<float>(nx), dv = 1.0f / static_cast<float>(nz);
    MeshVertex* v = vertices.GetData();
    float z = -depth * 0.5f, tv = 0.0f;
    for (int r = 0; r <= nz; ++r)
    {
        float x = -width * 0.5f, tu = 0.0f;
        for (int c = 0; c <= nx; ++c, ++v)
        {
            v->position.Set(x, 0.0f, z);
            v->normal.Set(0.0f, 1.0f, 0.0f);
            v->uv.Set(tu, tv);
            x += dx;
            tu += du;
        }
        z += dz;
        tv += dv;
    }
    // Prepare has already counted the index slots, so they are cleared to let AddQuadIndices
    // append from the start.
    indices.Clear();
    for (int r = 0; r < nz; ++r)
        for (int c = 0; c < nx; ++c)
        {
            // With nx = 2, the cell r = 0, c = 1 has g = 1 and uses vertices 1, 4, 5, 2, an order
            // that faces +y.
            const int g = r * (nx + 1) + c;
            AddQuadIndices(g, g + nx + 1, g + nx + 2, g + 1);
        }
}

// sx and sz are half sizes, and uv is centred on 0 with span as its full width. For n = 2, sx = 4
// and span = 8, both x and u run -4, 0, 4.
void MeshData::BuildHeightGrid(float sx, float sz, int n, float span)
{
    if (n < 1)
    {
        Prepare(0, 0, true);
        return;
    }
    Prepare((n + 1) * (n + 1), 6 * n * n, false);
    const float fn = static_cast<float>(n);
    const float cx = 2.0f * sx / fn, cz = 2.0f * sz / fn, ct = span / fn;
    MeshVertex* v = vertices.GetData();
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c, ++v)
        {
            v->position.Set(-sx + static_cast<float>(c) * cx, 0.0f, sz - static_cast<float>(r) * cz);
            v->normal.Set(0.0f, 1.0f, 0.0f);
            v->uv.Set(-span * 0.5f + static_cast<float>(c) * ct, -span * 0.5f + static_cast<float>(r) * ct);
        }
    indices.Clear();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
        {
            // Rows advance towards -z, opposite to BuildPlane, so the corners go round the other
            // way to keep the faces pointing to +y.
            const int e = r * (n + 1) + c;
            AddQuadIndices(e, e + 1, e + n + 2, e + n + 1);
        }
}

// ---------------------------------------------------------------------------------------------------
// Sphere from a subdivided polyhedron

namespace
{

// The edge count must be the solid's true one: SubdivideTriangles reserves points from it and
// derives the next count from it.
void SetSolid(PolySolid& s, const Vector3* points, int pointCount, const int32_t* tris, int triCount, int edges)
{
    s.points.SetCount(pointCount);
    for (int i = 0; i < pointCount; ++i)
        s.points[i] = points[i];
    s.triangles.SetCount(triCount * 3);
    for (int i = 0; i < triCount * 3; ++i)
        s.triangles[i] = tris[i];
    s.edgeCount = edges;
}

}  // namespace

void GetTetrahedron(PolySolid& s)
{
    // 3 * a * a is 1, which puts the corners on the unit sphere, where subdivision also places its
    // new points.
    const float a = 0.5773503f;
    const Vector3 p[4] = {Vector3(a, a, a), Vector3(-a, -a, a), Vector3(-a, a, -a), Vector3(a, -a, -a)};
    static const int32_t t[12] = {0, 2, 1, 0, 1, 3, 2, 3, 1, 3, 2, 0};
    SetSolid(s, p, 4, t, 4, 6);
}

void GetOctahedron(PolySolid& s)
{
    const Vector3 p[6] = {Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, -1, 0),
                          Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    static const int32_t t[24] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4};
    SetSolid(s, p, 6, t, 8, 12);
}

void GetIcosahedron(PolySolid& s)
{
    const float a = 0.8506508f, b = 0.5257311f;
    const Vector3 p[12] = {Vector3(a, b, 0), Vector3(-a, b, 0), Vector3(-a, -b, 0), Vector3(a, -b, 0),
                           Vector3(b, 0, a), Vector3(b, 0, -a), Vector3(-b, 0, -a), Vector3(-b, 0, a),
                           Vector3(0, a, b), Vector3(0, -a, b), Vector3(0, -a, -b), Vector3(0, a, -b)};
    static const int32_t t[60] = {4, 8, 7, 4, 7, 9, 5,  6,  11, 5, 10, 6,  0, 4,  3, 0,  3, 5, 2,  7,
                                  1, 2, 1, 6, 8, 0, 11, 8,  11, 1, 9,  10, 3, 9,  2, 10, 8, 4, 0,  11,
                                  0, 5, 4, 9, 3, 5, 3,  10, 7,  8, 1,  6,  1, 11, 7, 2,  9, 6, 10, 2};
    SetSolid(s, p, 12, t, 20, 30);
}

// Matching ignores direction, because neighbouring triangles walk their shared edge in opposite
// ways. The table holds edges met once so far, which keeps the linear search short but relies on a
// closed surface.
int32_t GetEdgeMidpoint(EdgeMidpointTable& table, Zek::TArray<Vector3>& points, int32_t a, int32_t b)
{
    for (int32_t i = 0; i < table.entries.Count(); ++i)
    {
        const EdgeMidpointTable::Entry& e = table.entries[i];
        if ((e.start == a && e.end == b) || (e.start == b && e.end == a))
        {
            // Read before the removal, which may overwrite the slot that e refers to.
            const int32_t m = e.midpoint;
            table.entries.RemoveAtSwap(i);  // an edge has exactly two triangles: this was the second
            return m;
        }
    }
    // Normalising lifts the midpoint onto the unit sphere: between (1, 0, 0) and (0, 1, 0) it
    // moves from (0.5, 0.5, 0) to about (0.707, 0.707, 0).
    Vector3 mid = (points[a] + points[b]) * 0.5f;
    mid.Normalize();
    const int32_t m = points.Add(mid);
    table.entries.Add(EdgeMidpointTable::Entry{a, b, m});
    return m;
}

void SubdivideTriangles(PolySolid& s)
{
    const int32_t faces = s.triangles.Count() / 3;
    const int32_t edges = s.edgeCount;
    s.points.Reserve(s.points.Count() + edges, false);
    EdgeMidpointTable table;
    table.entries.Reserve(3 * faces + 2 * edges, false);

    Zek::TArray<int32_t> out;
    out.SetCount(faces * 12);
    for (int32_t f = 0; f < faces; ++f)
    {
        const int32_t a = s.triangles[f * 3], b = s.triangles[f * 3 + 1], c = s.triangles[f * 3 + 2];
        const int32_t mab = GetEdgeMidpoint(table, s.points, b, a);
        const int32_t mbc = GetEdgeMidpoint(table, s.points, c, b);
        const int32_t mca = GetEdgeMidpoint(table, s.points, a, c);
        // Three corner triangles and the middle one, all keeping the winding of a, b, c.
        const int32_t block[12] = {a, mab, mca, mca, mab, mbc, mca, mbc, c, mab, b, mbc};
        for (int i = 0; i < 12; ++i)
            out[f * 12 + i] = block[i];
    }
    s.triangles = static_cast<Zek::TArray<int32_t>&&>(out);
    // An old edge becomes two, and a face adds three inside it. A tetrahedron goes from 6 edges
    // and 4 faces to 24 and 16; with its 10 points, 10 - 24 + 16 = 2 still holds.
    s.edgeCount = 3 * faces + 2 * edges;
}

void MeshData::BuildSphere(float radius, int kind, int subdivisions)
{
    PolySolid s;
    if (kind == 0)
        GetTetrahedron(s);
    else if (kind == 1)
        GetOctahedron(s);
    else
        GetIcosahedron(s);
    for (int i = 0; i < subdivisions; ++i)
        SubdivideTriangles(s);

    const int32_t pointCount = s.points.Count();
    Prepare(pointCount, s.triangles.Count(), false);
    for (int32_t i = 0; i < pointCount; ++i)
    {
        const Vector3& d = s.points[i];
        MeshVertex& v = vertices[i];
        v.position = d * radius;
        v.normal = Zek::Normalized(d);
        // u is the angle around the y axis and v rises from the bottom to the top: direction (1,
        // 0, 0) maps to (0.5, 0.5), and (0, 1, 0) has v = 1.
        v.uv.x = (std::atan2(d.z, d.x) / kPi + 1.0f) * 0.5f;
        v.uv.y = 1.0f - std::acos(d.y / d.Length()) / kPi;
    }
    for (int32_t i = 0; i < s.triangles.Count(); ++i)
        indices[i] = s.triangles[i];

    const int32_t triCount = indices.Count() / 3;
    // Triangles that straddle the u seam get a copy of their low-u corners shifted by one turn.
    for (int32_t t = 0; t < triCount; ++t)
    {
        int32_t* tri = indices.GetData() + t * 3;
        for (int k = 0; k < 3; ++k)
        {
            int32_t& i0 = tri[k];
            int32_t& i1 = tri[(k + 1) % 3];
            const float u0 = vertices[i0].uv.x, u1 = vertices[i1].uv.x;
            if (std::fabs(u0 - u1) >= 0.25f)
            {
                // low refers to an index slot, so this triangle alone is redirected and its
                // neighbours keep the original vertex. With u at 0.95 and 0.05, the second corner
                // moves to 1.05, and the next edge already compares against that value.
                int32_t& low = u0 < u1 ? i0 : i1;
                MeshVertex copy = vertices[low];
                copy.uv.x += 1.0f;
                low = vertices.Add(copy);
            }
        }
    }
    // The north pole gets one copy per triangle, centred between the triangle's other corners in u.
    for (int32_t t = 0; t < triCount; ++t)
    {
        int32_t* tri = indices.GetData() + t * 3;
        for (int k = 0; k < 3; ++k)
        {
            if (vertices[tri[k]].normal.y > 0.995f)
            {
                MeshVertex copy = vertices[tri[k]];
                // This relies on the seam pass having run: corners at 0.95 and 1.05 average to
                // 1.0, whereas 0.95 and 0.05 would give 0.5, on the far side of the texture.
                copy.uv.x = (vertices[tri[(k + 1) % 3]].uv.x + vertices[tri[(k + 2) % 3]].uv.x) * 0.5f;
                tri[k] = vertices.Add(copy);
                break;
            }
        }
    }
}

// The wall goes from radius r0 at y = 0 to r1 at y = height. Vertices lie in blocks: bottom ring,
// top ring, bottom cap, top cap. For d = 4 these start at 0, 5, 10 and 14, 18 vertices in total.
// Caps have their own vertices because their normals run along y.
void MeshData::BuildCylinder(float height, float r0, float r1, int d, bool caps)
{
    if (d < 1)
    {
        Prepare(0, 0, true);
        return;
    }
    const int capTris = caps && d > 2 ? d - 2 : 0;
    Prepare(caps ? 4 * d + 2 : 2 * d + 2, 6 * d + 6 * capTris, true);
    // All vertices are added before the loop, so the references taken inside it stay valid, while
    // the index count is still 0 for appending.
    AddVertices(caps ? 4 * d + 2 : 2 * d + 2);
    for (int i = 0; i <= d; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(d);
        const float angle = 2.0f * kPi * t;
        const float c = std::cos(angle), s = std::sin(angle);
        MeshVertex& b = vertices[i];
        MeshVertex& top = vertices[d + 1 + i];
        if (i == d)
        {
            // Close the seam exactly: the last column repeats column 0 bit for bit.
            b.position = vertices[0].position;
            b.normal = vertices[0].normal;
            top.position = vertices[d + 1].position;
            top.normal = vertices[d + 1].normal;
        }
        else
        {
            // The negated sine turns the columns from +x towards -z, which makes the wall quads
            // below face outward.
            b.position.Set(c * r0, 0.0f, -s * r0);
            b.normal.Set(c, 0.0f, -s);
            top.position.Set(c * r1, height, -s * r1);
            top.normal.Set(c, 0.0f, -s);
        }
        b.uv.Set(t, 0.0f);
        top.uv.Set(t, 1.0f);
        if (caps && i < d)
        {
            MeshVertex& cb = vertices[2 * d + 2 + i];
            MeshVertex& ct = vertices[3 * d + 2 + i];
            cb.position = b.position;
            cb.normal.Set(0.0f, -1.0f, 0.0f);
            ct.position = top.position;
            ct.normal.Set(0.0f, 1.0f, 0.0f);
            cb.uv.Set(c * 0.5f + 0.5f, -s * 0.5f + 0.5f);
            ct.uv = cb.uv;
        }
    }
    for (int j = 0; j < d; ++j)
        AddQuadIndices(j, j + 1, j + d + 2, j + d + 1);
    if (caps)
    {
        const int o = 2 * d + 2, m = 3 * d + 2;
        // The second and third corners are swapped compared with the top cap, so this fan faces
        // down. For d = 4 it gives (o, o + 2, o + 1) and (o, o + 3, o + 2).
        for (int k = 0; k + 3 <= d; ++k)
            AddTriangle(o, o + k + 2, o + k + 1);
        for (int k = 0; k + 3 <= d; ++k)
            AddTriangle(m, m + k + 1, m + k + 2);
    }
}

// ---------------------------------------------------------------------------------------------------
// Tubes

Vector3 GetCornerPlaneNormal(const Vector3& a, const Vector3& b, const Vector3& c, int* code)
{
    Vector3 p = b - a, q = c - b;
    const float lp = p.Length(), lq = q.Length();
    int result;
    Vector3 n;
    // The lengths are compared with each other, so the path's scale does not matter. Two zero
    // lengths also land here, and the inner test then avoids a division by zero.
    if (lp <= 2e-6f * lq)
    {
        if (lq == 0.0f)
        {
            n = Vector3(0.0f, 0.0f, 0.0f);
            result = 0;
        }
        else
        {
            n = q / lq;
            result = 1;
        }
    }
    else if (lq <= 2e-6f * lp)
    {
        n = p / lp;
        result = 2;
    }
    else
    {
        p = p / lp;
        q = q / lq;
        const float d = q.Dot(p);
        // Close to 1 or -1 the vector built below shrinks towards zero and loses its direction, so
        // the first step's direction is used.
        if (d >= 0.999998f || d <= -0.999998f)
        {
            n = p;
            result = 3;
        }
        else
        {
            // This equals (p + q) * (d - 1), the reversed bisector: steps (1, 0, 0) and (0, 1, 0)
            // give about (-0.707, -0.707, 0). The sign is harmless in BuildTubeVertices, which
            // derives the plane constant from the same n.
            n = Zek::Normalized((q + p) * d - q - p);
            result = 4;
        }
    }
    if (code)
        *code = result;
    return n;
}

// Solves n . (x + q * t) + e = 0 for t, which may be negative. On false t is not written; a zero
// normal ends there too.
bool IntersectRayPlane(const Vector3& x, const Vector3& q, const Vector3& n, float e, float& t)
{
    const float nq = n.Dot(q);
    if (std::fabs(nq) <= 1e-8f)
        return false;
    t = (-e - n.Dot(x)) / nq;
    return true;
}

// Ring i starts at out[i * c], so a call with first > 0 needs ring first - 1 already in place.
// After ring 0, a ring is the previous one slid along the path step onto the next plane, which
// keeps the section from twisting.
void BuildTubeVertices(const Vector3* path, int first, int last, const Vector2* section, int c, Vector3* out,
                       Vector3* normals)
{
    int start = first;
    if (first == 0)
    {
        const Vector3 t = Zek::Normalized(path[1] - path[0]);
        Vector3 u, v;
        Vector3::OrthonormalBasis(-t, u, v);
        for (int k = 0; k < c; ++k)
            out[k] = path[0] + u * section[k].x + v * section[k].y;
        start = 1;
    }
    for (int i = start; i <= last; ++i)
    {
        const Vector3 q = path[i] - path[i - 1];
        // The last ring pretends that the path continues straight on, so its plane is square to
        // the final step.
        const Vector3 n = i < last ? GetCornerPlaneNormal(path[i - 1], path[i], path[i + 1])
                                   : GetCornerPlaneNormal(path[i - 1], path[i], path[i] + q);
        // Puts the plane through path[i]. On a path (0, 0, 0), (1, 0, 0), (1, 1, 0), a point
        // starting at (0, 0.1, 0) stops at x = 0.9 and one at (0, -0.1, 0) at x = 1.1, forming the
        // mitre.
        const float e = -n.Dot(path[i]);
        for (int k = 0; k < c; ++k)
        {
            const Vector3& prev = out[(i - 1) * c + k];
            float t;
            // Without an intersection (a zero step, or a step along the plane) the point stays where the
            // previous ring had it.
            out[i * c + k] = IntersectRayPlane(prev, q, n, e, t) ? prev + q * t : prev;
        }
    }
    // Normals point from the path point to the ring point, so at a bend they lie in the slanted
    // plane of the mitre.
    if (normals)
        for (int i = first; i <= last; ++i)
            for (int k = 0; k < c; ++k)
                normals[i * c + k] = Zek::Normalized(out[i * c + k] - path[i]);
}
