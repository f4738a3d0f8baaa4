/*
 * Collects 2D quads, shapes and lines, and 3D debug lines, in the arrays of gDraw2D and sends them
 * to the renderer only on a flush. The 2D calls end in Draw2D_BeginQuad or Draw2D_BeginShape,
 * which reserve a batch with its vertices and indices; Draw2D_Flush uploads everything at once and
 * merges neighbouring batches of equal texture and material. Debug lines go to one of two buffers,
 * cut into runs of equal width, and are drawn by DebugDraw_Flush. All uploads share one stream
 * geometry, and the view projection used is the one current at the flush, not at the call that
 * queued the drawing.
 */
#include "engine/render/Batcher.h"

#include "engine/render/Material.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"

#include "engine/core/MathUtil.h"

#include <cmath>
#include <cstring>

Draw2DState gDraw2D;

// A name's position here is its index in Draw2DState::materials, because Draw2D_Init loads them in
// this order; keep it in step with the MAT2D_ constants.
const char* const gDraw2DMaterialNames[MAT2D_COUNT] = {
    "Gui", "Gui_Blend", "Gui_BlendAdd", "Gui_BlendMul", "Line", "EngineColored", "VertexColor",
};

namespace
{

using Zek::kPi;
// Indices are 16 bits wide and count from the start of the whole vertex array, so a single upload
// can address vertices 0 to 65535.
constexpr int32_t kMaxShapeVertices = 65536;
// The highest vertex count at which four more still fit: 65532 + 4 = 65536.
constexpr int32_t kQuadFlushVertices = 65532;

void SetColorFloats(const Zek::Color& c, float out[4])
{
    out[0] = c.r / 255.0f;
    out[1] = c.g / 255.0f;
    out[2] = c.b / 255.0f;
    out[3] = c.a / 255.0f;
}

// The fraction is cut off, not rounded, and the components must lie in 0 to 1 for the conversion
// to fit a byte. The gradients keep to this by blending two colours with a factor from 0 to 1.
Zek::Color ColorFromFloats(const float c[4])
{
    return Zek::Color(static_cast<uint8_t>(c[0] * 255.0f), static_cast<uint8_t>(c[1] * 255.0f),
                      static_cast<uint8_t>(c[2] * 255.0f), static_cast<uint8_t>(c[3] * 255.0f));
}

// Only the plain Gui material has blend variants. With another material, or a null one, the blend
// type has no effect.
Material* MaterialForBlend(Material* material, int blendType)
{
    Draw2DState& s = gDraw2D;
    if (material != s.materials[MAT2D_GUI])
        return material;
    switch (blendType)
    {
    case BLEND2D_ALPHA:
        return s.materials[MAT2D_GUI_BLEND];
    case BLEND2D_ADD:
        return s.materials[MAT2D_GUI_BLEND_ADD];
    case BLEND2D_MUL:
        return s.materials[MAT2D_GUI_BLEND_MUL];
    default:
        return material;
    }
}

int BlendFromFlag(bool blend)
{
    return blend ? BLEND2D_ALPHA : BLEND2D_OPAQUE;
}

// Reserves the ranges without checking for room; Draw2D_BeginQuad and Draw2D_BeginShape flush
// first when the batch list or the index range would run out. The first vertex and first index are
// read before the arrays grow, so they point at the new elements. Index ranges therefore follow
// one another in batch order, which the merging in Draw2D_Flush relies on.
Draw2DBatch* AddBatch(int32_t vertexCount, int32_t indexCount, Texture* texture, int blendType, Material* material)
{
    Draw2DState& s = gDraw2D;
    Draw2DBatch& b = s.batches[s.batchCount++];
    // A missing texture becomes the white one, so the untextured case goes through the same
    // materials as the textured one.
    b.texture = texture ? texture : s.white;
    b.material = MaterialForBlend(material, blendType);
    b.firstVertex = static_cast<uint16_t>(s.vertices.Count());
    b.vertexCount = static_cast<uint16_t>(vertexCount);
    b.firstIndex = s.indices.Count();
    b.indexCount = indexCount;
    s.vertices.Append(vertexCount);
    s.indices.Append(indexCount);
    return &b;
}

void SetVertex(Draw2DVertex& v, float x, float y, const Zek::Color& c, float u, float tv)
{
    v.x = x;
    v.y = y;
    v.color = c;
    v.u = u;
    v.v = tv;
}

// Uploads into the shared stream geometry, growing its buffers as needed, and binds it.
void UploadStream(int layout, const void* vertices, int32_t vertexCount, bool indices32, const void* indices,
                  int32_t indexCount)
{
    GlGeom& g = gDraw2D.stream;
    const int32_t stride = gRenderer->GetVertexLayout(layout).stride;
    // Asks for room for at least one index, even when the geometry is drawn without indices.
    const int32_t icount = indexCount > 0 ? indexCount : 1;
    const bool rebuilt = g.EnsureCapacity(layout, vertexCount, indices32, icount, HWB_STREAM);
    // The buffers were large enough but still described another vertex format, so the geometry is
    // set up again around the same buffers. This happens when 2D batches and debug lines
    // alternate.
    if (!rebuilt && g.layout != layout)
        g.Init(layout, g.vertexBuffer, g.indexBuffer, g.own, 0);
    g.vertexBuffer->Update(vertices, vertexCount * stride, 0);
    if (indices && indexCount > 0)
        g.indexBuffer->Update(indices, indexCount * (indices32 ? 4 : 2), 0);
    // Unbinding first makes the next call a real change of geometry even when the stream was
    // already bound, since its buffers or layout may just have changed.
    gRenderer->BindGeom(nullptr);
    gRenderer->BindGeom(&g);
}

// Must follow the binding of the material, as the uniforms are set on what is bound; Draw2D_Flush
// calls it after each change of material.
void SetMaterialUniforms()
{
    const Zek::Matrix4& vp = gRenderGlobals.current.viewProjection;
    gRenderer->SetUniformMatrix4(STDU_MVP, vp);
    const ViewportRect viewport = gRenderer->GetViewport();
    // pixel_size is the extent of one pixel in the units of the 2D coordinates. An orthographic
    // view 1280 units wide has m[0] = 2/1280, so on a viewport 1280 pixels wide the result is 1,
    // and on one of 2560 it is 0.5. The tests keep zero out of the divisions.
    if (vp.m[0] != 0.0f && vp.m[5] != 0.0f && viewport.width > 0 && viewport.height > 0)
        gRenderer->SetUniformVec2fByName("pixel_size", 2.0f / vp.m[0] / static_cast<float>(viewport.width),
                                         2.0f / vp.m[5] / static_cast<float>(viewport.height));
}

// The vertex count stays 0 while the run is open. It is worked out from the buffer's length when
// the run is closed, so adding a line never has to touch the run.
void OpenLineRun(int buffer)
{
    Draw2DState& s = gDraw2D;
    LineRun run{s.lineWidth3D, s.lines[buffer].Count(), 0};
    s.runs[buffer].Add(run);
}

// Closes the last run of a buffer and opens one at the current 3D line width (reusing an empty last run).
void RestartLineRun(int buffer)
{
    Draw2DState& s = gDraw2D;
    if (s.runs[buffer].IsEmpty())
    {
        OpenLineRun(buffer);
        return;
    }
    LineRun& last = s.runs[buffer].Last();
    last.vertexCount = s.lines[buffer].Count() - last.firstVertex;
    // Nothing was drawn at the old width, so changing the width several times in a row leaves no
    // string of empty runs.
    if (last.vertexCount == 0)
    {
        last.width = s.lineWidth3D;
        return;
    }
    OpenLineRun(buffer);
}

}  // namespace

// ---- Set-up and state ----

bool Draw2D_Init()
{
    Draw2DState& s = gDraw2D;
    for (int i = 0; i < MAT2D_COUNT; ++i)
        s.materials[i] = gResourceFactory.GetMaterial(gDraw2DMaterialNames[i], true, nullptr);
    s.white = gResourceFactory.GetTexture("$white", FILTER_DEFAULT, WRAP_REPEAT, 0, true, 0);
    Draw2D_ResetLines();
    // One triangle that covers the whole clip square from -1 to 1: its long side runs from (3, -1)
    // to (-1, 3) and passes exactly through the corner (1, 1).
    const float tri[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    s.fullScreenTriangle.Create(gLayoutP2, tri, 3, false, nullptr, 0, 0, 0);
    return true;
}

void Draw2D_Shutdown()
{
    Draw2DState& s = gDraw2D;
    if (s.white)
        gResourceFactory.ReleaseTexture(&s.white);
    for (Material*& m : s.materials)
        if (m)
            gResourceFactory.ReleaseMaterial(&m);
    s.stream.Destroy();
    s.fullScreenTriangle.Destroy();
    // Batches not yet flushed are dropped here without being drawn.
    s.batchCount = 0;
    s.vertices.Clear();
    s.indices.Clear();
}

// Every buffer gets an open run at once, so the first line added already belongs to a run.
void Draw2D_ResetLines()
{
    Draw2DState& s = gDraw2D;
    for (int i = 0; i < 2; ++i)
    {
        s.lines[i].Clear();
        s.runs[i].Clear();
        OpenLineRun(i);
    }
}

void Draw2D_SetColor(const Zek::Color& color)
{
    gDraw2D.color = color;
    SetColorFloats(color, gDraw2D.colorF);
    // A plain colour ends any gradient, so a gradient has to be set after the colour. The helpers
    // that take a colour, such as Draw2D_Line and Draw2D_RectOutline, end it too;
    // Draw2D_LineSegment, Draw2D_PolyLine and Draw2D_Arc leave it running.
    gDraw2D.gradientMode = GRADIENT_NONE;
}

// Only Draw2D_PolyLine reads the mode and the second colour. Other drawing in the current colour,
// such as the debug lines, uses the first.
void Draw2D_SetGradient(int mode, const Zek::Color& first, const Zek::Color& second)
{
    gDraw2D.gradientMode = mode;
    gDraw2D.color = first;
    SetColorFloats(first, gDraw2D.colorF);
    gDraw2D.secondColor = second;
    SetColorFloats(second, gDraw2D.secondColorF);
}

void Draw2D_SetLineWidth(float width)
{
    gDraw2D.lineWidth = width;
}

// Returns the four vertices for the caller to fill, in order around the quad. Fill them before the
// next Begin call or flush, either of which may move or empty the array.
Draw2DVertex* Draw2D_BeginQuad(Texture* texture, int blendType, Material* material)
{
    Draw2DState& s = gDraw2D;
    if (s.batchCount >= Draw2DState::kMaxBatches || s.vertices.Count() > kQuadFlushVertices)
        Draw2D_Flush();
    Draw2DBatch* b = AddBatch(4, 6, texture, blendType, material);
    uint16_t* idx = &s.indices[b->firstIndex];
    const uint16_t f = b->firstVertex;
    // Triangles 1-2-0 and 0-2-3 share the diagonal from corner 0 to corner 2. The first vertex is
    // added to each index because the draw call is given no base vertex.
    idx[0] = static_cast<uint16_t>(f + 1);
    idx[1] = static_cast<uint16_t>(f + 2);
    idx[2] = f;
    idx[3] = f;
    idx[4] = static_cast<uint16_t>(f + 2);
    idx[5] = static_cast<uint16_t>(f + 3);
    return &s.vertices[b->firstVertex];
}

// Reserves a shape but leaves both its vertices and its indices to the caller, who must add
// firstVertex to every index. Gives null for fewer than 3 vertices, more than 65536, or no
// triangle, so callers have to test the result.
Draw2DBatch* Draw2D_BeginShape(int32_t vertexCount, int32_t triangleCount, Texture* texture, int blendType,
                               Material* material)
{
    Draw2DState& s = gDraw2D;
    if (vertexCount < 3 || vertexCount > kMaxShapeVertices || triangleCount < 1)
        return nullptr;
    // Flushing empties the arrays, so a shape of the permitted size then fits.
    if (s.batchCount >= Draw2DState::kMaxBatches || s.vertices.Count() + vertexCount > kMaxShapeVertices)
        Draw2D_Flush();
    return AddBatch(vertexCount, triangleCount * 3, texture, blendType, material);
}

void Draw2D_Flush()
{
    Draw2DState& s = gDraw2D;
    // The arrays are emptied at the end even without a renderer, so they cannot grow without limit
    // when nothing is drawn.
    if (s.batchCount == 0)
        return;
    if (gRenderer)
    {
        UploadStream(gLayoutP2CT, s.vertices.GetData(), s.vertices.Count(), false, s.indices.GetData(),
                     s.indices.Count());
        Material* lastMaterial = nullptr;
        int32_t drawn = 0;
        for (int32_t i = 0; i < s.batchCount;)
        {
            const Draw2DBatch& b = s.batches[i];
            // A batch with a null material binds neither material, uniforms nor texture and is
            // drawn with whatever is bound at that moment.
            if (b.material != lastMaterial)
            {
                lastMaterial = b.material;
                if (lastMaterial)
                {
                    gRenderer->BindMaterial(lastMaterial);
                    SetMaterialUniforms();
                }
            }
            if (lastMaterial)
                gRenderer->BindTexture(0, b.texture);
            int32_t count = b.indexCount;
            int32_t j = i + 1;
            // Only neighbours are merged, which keeps the drawing order and so the overlap of
            // blended quads. Three quads of one texture followed by one of another give two draws:
            // indices 0 to 17, then 18 to 23.
            while (j < s.batchCount && s.batches[j].texture == b.texture && s.batches[j].material == b.material)
                count += s.batches[j++].indexCount;
            gRenderer->DrawIndexed(PRIM_TRIANGLES, drawn, count, 1);
            drawn += count;
            i = j;
        }
    }
    s.batchCount = 0;
    s.vertices.Clear();
    s.indices.Clear();
}

void Draw2D_End()
{
    Draw2D_Flush();
}

// ---- 2D primitives ----

void Draw2D_TexturedQuadEx(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                           const Zek::Color& color0, const Zek::Color& color1, Texture* texture, int blendType)
{
    // color0 lies along the edge at y0 and color1 along the edge at y1, so two different colours
    // give a gradient in y.
    Draw2DVertex* v = Draw2D_BeginQuad(texture, blendType, gDraw2D.materials[MAT2D_GUI]);
    SetVertex(v[0], x0, y0, color0, u0, v0);
    SetVertex(v[1], x1, y0, color0, u1, v0);
    SetVertex(v[2], x1, y1, color1, u1, v1);
    SetVertex(v[3], x0, y1, color1, u0, v1);
}

void Draw2D_TexturedQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                         const Zek::Color& color0, const Zek::Color& color1, Texture* texture, bool blend)
{
    Draw2D_TexturedQuadEx(x0, y0, x1, y1, u0, v0, u1, v1, color0, color1, texture, BlendFromFlag(blend));
}

void Draw2D_TexturedRect(float x, float y, float w, float h, Texture* texture, const Zek::Color& color, bool blend)
{
    Draw2D_TexturedQuad(x, y, x + w, y + h, 0, 0, 1, 1, color, color, texture, blend);
}

void Draw2D_TexturedRectV(const Zek::Vector2& pos, const Zek::Vector2& size, Texture* texture, const Zek::Color& color,
                          bool blend)
{
    Draw2D_TexturedRect(pos.x, pos.y, size.x, size.y, texture, color, blend);
}

void Draw2D_TexturedRectUV(float x, float y, float w, float h, float u0, float v0, float u1, float v1, Texture* texture,
                           const Zek::Color& color, bool blend)
{
    Draw2D_TexturedQuad(x, y, x + w, y + h, u0, v0, u1, v1, color, color, texture, blend);
}

void Draw2D_TexturedRectUVV(const Zek::Vector2& pos, const Zek::Vector2& size, const Zek::Vector2& uv0,
                            const Zek::Vector2& uv1, Texture* texture, const Zek::Color& color, bool blend)
{
    Draw2D_TexturedRectUV(pos.x, pos.y, size.x, size.y, uv0.x, uv0.y, uv1.x, uv1.y, texture, color, blend);
}

void Draw2D_TexturedRectGradient(float x, float y, float w, float h, const Zek::Vector2& uv0, const Zek::Vector2& uv1,
                                 Texture* texture, const Zek::Color& color0, const Zek::Color& color1, int blendType)
{
    Draw2D_TexturedQuadEx(x, y, x + w, y + h, uv0.x, uv0.y, uv1.x, uv1.y, color0, color1, texture, blendType);
}

void Draw2D_TextureAtScale(float x, float y, Texture* texture, bool blend, float scale, const Zek::Color& color)
{
    // The size comes from the texture, so without one the quad has no area, though it still takes
    // up a batch.
    const float w = texture ? static_cast<float>(texture->width) * scale : 0.0f;
    const float h = texture ? static_cast<float>(texture->height) * scale : 0.0f;
    Draw2D_TexturedRect(x, y, w, h, texture, color, blend);
}

void Draw2D_Quad4(const Zek::Vector2& p0, const Zek::Vector2& p1, const Zek::Vector2& p2, const Zek::Vector2& p3,
                  Texture* texture, const Zek::Color& color, bool blend)
{
    // The points take the texture corners (0,0), (1,0), (1,1) and (0,1) in turn, so they must go
    // round the quad, not across it.
    Draw2DVertex* v = Draw2D_BeginQuad(texture, BlendFromFlag(blend), gDraw2D.materials[MAT2D_GUI]);
    SetVertex(v[0], p0.x, p0.y, color, 0, 0);
    SetVertex(v[1], p1.x, p1.y, color, 1, 0);
    SetVertex(v[2], p2.x, p2.y, color, 1, 1);
    SetVertex(v[3], p3.x, p3.y, color, 0, 1);
}

void Draw2D_RotatedTexturedRect(const Zek::Vector2& c, const Zek::Vector2& half, float degrees, Texture* texture,
                                const Zek::Color& color, bool blend)
{
    // At 0 degrees the angle is 180, cosine -1 and sine 0, so the first point is c - half and the
    // third c + half: the upright rectangle. Growing degrees turn the +x side towards -y; at 90
    // the first corner moves from (-hx, -hy) to (-hy, hx).
    const float t = (180.0f - degrees) * kPi / 180.0f;
    const float cs = std::cos(t);
    const float sn = std::sin(t);
    const float hx = half.x;
    const float hy = half.y;
    Draw2D_Quad4(c + Zek::Vector2(cs * hx - sn * hy, sn * hx + cs * hy),
                 c + Zek::Vector2(-cs * hx - sn * hy, cs * hy - sn * hx),
                 c + Zek::Vector2(sn * hy - cs * hx, -sn * hx - cs * hy),
                 c + Zek::Vector2(cs * hx + sn * hy, sn * hx - cs * hy), texture, color, blend);
}

void Draw2D_QuadNow(float x, float y, float w, float h, const Zek::Color& color)
{
    // The null material means the caller's bound material and texture are used. Batches queued
    // earlier are sent by the same flush, ahead of this quad.
    Draw2DVertex* v = Draw2D_BeginQuad(nullptr, BLEND2D_OPAQUE, nullptr);
    SetVertex(v[0], x, y, color, 0, 0);
    SetVertex(v[1], x + w, y, color, 1, 0);
    SetVertex(v[2], x + w, y + h, color, 1, 1);
    SetVertex(v[3], x, y + h, color, 0, 1);
    Draw2D_Flush();
}

// Bits 1, 2, 4 and 8 of flags round the corners at (right, y + h), (left, y + h), (left, y) and
// (right, y). The outline is gathered corner by corner in s.points and filled as a fan from its
// first point, which works because the shape is convex as long as the radii fit into the
// rectangle.
void Draw2D_RoundedRect(float x, float y, float w, float h, float radius, int flags, Texture* texture,
                        const Zek::Color& color, bool blend)
{
    Draw2DState& s = gDraw2D;
    // One step for every 5 units of radius, kept within 4 to 16. A radius of 50 gives 10 steps and
    // 11 points a corner; with all four rounded that is 44 points and 42 triangles.
    int n = static_cast<int>(radius * 0.2f);
    n = n < 4 ? 4 : (n > 16 ? 16 : n);
    const float r[4] = {(flags & 1) ? radius : 0.0f, (flags & 2) ? radius : 0.0f, (flags & 4) ? radius : 0.0f,
                        (flags & 8) ? radius : 0.0f};
    const Zek::Vector2 centers[4] = {
        {x + w - r[0], y + h - r[0]}, {x + r[1], y + h - r[1]}, {x + r[2], y + r[2]}, {x + w - r[3], y + r[3]}};
    s.points.Clear();
    for (int q = 0; q < 4; ++q)
    {
        // With no radius the centre is the corner itself, so a single point is enough.
        if (r[q] == 0.0f)
        {
            s.points.Add(centers[q]);
            continue;
        }
        for (int i = 0; i <= n; ++i)
        {
            const float th = static_cast<float>(i) * (kPi / 2.0f) / static_cast<float>(n);
            const float c = std::cos(th);
            const float sn = std::sin(th);
            Zek::Vector2 d;
            // Each case is the first quarter arc turned by a further 90 degrees, so the points run
            // on round the outline in one direction.
            switch (q)
            {
            case 0:
                d = Zek::Vector2(c, sn);
                break;
            case 1:
                d = Zek::Vector2(-sn, c);
                break;
            case 2:
                d = Zek::Vector2(-c, -sn);
                break;
            default:
                d = Zek::Vector2(sn, -c);
                break;
            }
            s.points.Add(centers[q] + d * r[q]);
        }
    }
    const int32_t count = s.points.Count();
    Draw2DBatch* b = Draw2D_BeginShape(count, count - 2, texture, BlendFromFlag(blend), s.materials[MAT2D_GUI]);
    if (!b)
        return;
    Draw2DVertex* v = &s.vertices[b->firstVertex];
    for (int32_t i = 0; i < count; ++i)
    {
        v[i].x = s.points[i].x;
        v[i].y = s.points[i].y;
        v[i].color = color;
        if (texture)
        {
            // Texture coordinates follow the position inside the rectangle, so the image is not
            // distorted by the rounding; a zero width or height would divide by zero.
            v[i].u = w != 0.0f ? (s.points[i].x - x) / w : 0.0f;
            v[i].v = h != 0.0f ? (s.points[i].y - y) / h : 0.0f;
        }
        else
        {
            v[i].u = 0.0f;
            v[i].v = 0.0f;
        }
    }
    uint16_t* idx = &s.indices[b->firstIndex];
    for (int32_t i = 0; i < count - 2; ++i)
    {
        idx[i * 3 + 0] = b->firstVertex;
        idx[i * 3 + 1] = static_cast<uint16_t>(b->firstVertex + i + 1);
        idx[i * 3 + 2] = static_cast<uint16_t>(b->firstVertex + i + 2);
    }
}

// Builds a strip with two vertices a point, one on either side, and two triangles a segment.
// Points share their pair between the segments that meet there, so joints have neither gaps nor
// overlaps. Colour, gradient and width come from the current state. Returns null for fewer than
// two points or when Draw2D_BeginShape refuses the size.
Draw2DBatch* Draw2D_PolyLine(const Zek::Vector2* p, int32_t a, bool closed)
{
    Draw2DState& s = gDraw2D;
    if (!p || a < 2)
        return nullptr;
    const float half = s.lineWidth * 0.5f;
    // The strip is one unit wider on each side than the line asked for, leaving room for a soft
    // edge.
    const float outer = half + 1.0f;
    const int32_t segments = closed ? a : a - 1;
    Draw2DBatch* b = Draw2D_BeginShape(2 * a, 2 * segments, s.white, BLEND2D_OPAQUE, s.materials[MAT2D_LINE]);
    if (!b)
        return nullptr;
    // A unit vector at right angles to the segment, or zero when both points coincide, which
    // avoids dividing by a length of 0.
    auto normal = [](const Zek::Vector2& from, const Zek::Vector2& to)
    {
        Zek::Vector2 n(to.y - from.y, from.x - to.x);
        const float len = std::sqrt(n.x * n.x + n.y * n.y);
        return len > 0.0f ? n * (1.0f / len) : Zek::Vector2(0.0f, 0.0f);
    };
    // Gives the mitre vector, whose projection on either unit normal is 1, so both segments keep
    // their width. For a right angle with normals (0,-1) and (1,0) the sum is (1,-1), mm is 2, the
    // scale 1 and the length 1.41.
    auto joint = [&normal](const Zek::Vector2& nIn, const Zek::Vector2& nOut)
    {
        Zek::Vector2 m = nIn + nOut;
        const float mm = m.x * m.x + m.y * m.y;
        if (mm > 1e-8f)
        {
            const float scale = 2.0f / mm;
            // The cap takes effect when mm falls below 0.02, at very sharp turns, and keeps the
            // mitre from growing beyond about 14 times the offset.
            return m * (scale < 100.0f ? scale : 100.0f);
        }
        // The line doubles back on itself and the normals cancel out, so there is no mitre; the
        // difference of the two normals supplies a direction instead.
        return normal(nOut, nIn);
    };
    Draw2DVertex* v = &s.vertices[b->firstVertex];
    const int32_t last = a - 1;
    for (int32_t k = 0; k < a; ++k)
    {
        Zek::Vector2 m;
        const bool inner = k > 0 && k < last;
        if (inner || closed)
        {
            // A closed line wraps round here: the point before the first is the last, and the
            // point after the last is the first.
            const Zek::Vector2& prev = p[k == 0 ? last : k - 1];
            const Zek::Vector2& next = p[k == last ? 0 : k + 1];
            m = joint(normal(prev, p[k]), normal(p[k], next));
        }
        else if (k == 0)
        {
            m = normal(p[0], p[1]);
        }
        else
        {
            m = normal(p[last - 1], p[last]);
        }
        Zek::Color c = s.color;
        if (s.gradientMode == GRADIENT_LINEAR)
        {
            // k runs from 0 to last, so the first point has the first colour and the last point
            // the second. On a closed line the closing segment blends back to the first.
            const float t = static_cast<float>(k) / static_cast<float>(last);
            float f[4];
            for (int i = 0; i < 4; ++i)
                f[i] = s.colorF[i] + (s.secondColorF[i] - s.colorF[i]) * t;
            c = ColorFromFloats(f);
        }
        else if (s.gradientMode == GRADIENT_SYMMETRIC)
        {
            // Two points have no middle: (a - 1) div 2 is 0 and both ends keep the solid colour.
            const int32_t halfCount = last / 2;
            if (halfCount > 0)
            {
                // The factor is 1 at the ends and 0 in the middle. With five points last is 4 and
                // halfCount 2, giving 1, 0.5, 0, 0.5, 1: first colour at both ends, second colour
                // in the middle.
                const float t = std::floor(std::fabs(static_cast<float>(k) - static_cast<float>(last) * 0.5f)) /
                                static_cast<float>(halfCount);
                float f[4];
                for (int i = 0; i < 4; ++i)
                    f[i] = s.secondColorF[i] + (s.colorF[i] - s.secondColorF[i]) * t;
                c = ColorFromFloats(f);
            }
        }
        // u carries the signed offset from the centre line and v half the wanted width, so
        // interpolation across the strip tells how far a pixel lies from the line.
        SetVertex(v[2 * k], p[k].x - m.x * outer, p[k].y - m.y * outer, c, -outer, half);
        SetVertex(v[2 * k + 1], p[k].x + m.x * outer, p[k].y + m.y * outer, c, outer, half);
    }
    uint16_t* idx = &s.indices[b->firstIndex];
    const uint16_t f = b->firstVertex;
    for (int32_t k = 0; k < segments; ++k)
    {
        const uint16_t v0 = static_cast<uint16_t>(f + 2 * k);
        uint16_t* o = idx + 6 * k;
        // Reached only for a closed line, whose last segment ends at the first pair of vertices,
        // not at a pair after the last.
        if (k == a - 1)
        {
            o[0] = v0;
            o[1] = static_cast<uint16_t>(v0 + 1);
            o[2] = f;
            o[3] = static_cast<uint16_t>(v0 + 1);
            o[4] = static_cast<uint16_t>(f + 1);
            o[5] = f;
        }
        else
        {
            o[0] = v0;
            o[1] = static_cast<uint16_t>(v0 + 1);
            o[2] = static_cast<uint16_t>(v0 + 2);
            o[3] = static_cast<uint16_t>(v0 + 1);
            o[4] = static_cast<uint16_t>(v0 + 3);
            o[5] = static_cast<uint16_t>(v0 + 2);
        }
    }
    return b;
}

void Draw2D_LineSegment(const Zek::Vector2& a, const Zek::Vector2& b)
{
    const Zek::Vector2 pts[2] = {a, b};
    Draw2D_PolyLine(pts, 2, false);
}

void Draw2D_Line(const Zek::Vector2& a, const Zek::Vector2& b, const Zek::Color& color)
{
    Draw2D_SetColor(color);
    Draw2D_LineSegment(a, b);
}

void Draw2D_RectOutline(float x0, float y0, float x1, float y1, const Zek::Color& color)
{
    Draw2D_SetColor(color);
    const Zek::Vector2 pts[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Draw2D_PolyLine(pts, 4, true);
}

void Draw2D_RectOutlineV(const Zek::Vector2& a, const Zek::Vector2& b, const Zek::Color& color)
{
    Draw2D_RectOutline(a.x, a.y, b.x, b.y, color);
}

void Draw2D_CircleOutline(const Zek::Vector2& center, float radius, int segments, const Zek::Color& color)
{
    // The upper limit matches the fixed array. The starting point is not repeated at the end
    // because the closed line joins it.
    const int n = segments < 3 ? 3 : (segments > 64 ? 64 : segments);
    Zek::Vector2 pts[64];
    for (int k = 0; k < n; ++k)
    {
        const float a = static_cast<float>(k) * 2.0f * kPi / static_cast<float>(n);
        pts[k] = center + Zek::Vector2(std::cos(a), std::sin(a)) * radius;
    }
    Draw2D_SetColor(color);
    Draw2D_PolyLine(pts, n, true);
}

void Draw2D_Arc(const Zek::Vector2& center, float radius, float startDegrees, float endDegrees, int segments)
{
    if (segments <= 0)
        return;
    // n steps need n + 1 points, hence 129 places for at most 128 steps. An end angle below the
    // start gives a negative step and runs the arc the other way.
    const int n = segments > 128 ? 128 : segments;
    Zek::Vector2 pts[129];
    const float a0 = startDegrees * kPi / 180.0f;
    const float step = (endDegrees - startDegrees) * kPi / 180.0f / static_cast<float>(n);
    for (int k = 0; k <= n; ++k)
    {
        const float a = a0 + step * static_cast<float>(k);
        pts[k] = center + Zek::Vector2(std::cos(a), std::sin(a)) * radius;
    }
    Draw2D_PolyLine(pts, n + 1, false);
}

void Draw2D_FrustumTopView(const Zek::Frustum& frustum, const Zek::Color& color)
{
    Zek::Vector3 c[8];
    // Without corners nothing is drawn and the current colour stays as it was.
    if (!frustum.GetCorners(c))
        return;
    Draw2D_SetColor(color);
    // The four edges of one end, the four of the other, then the four that join them; dropping y
    // gives the view from above.
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : kEdges)
        Draw2D_LineSegment(c[e[0]].XZ(), c[e[1]].XZ());
}

// ---- 3D debug lines ----

void DebugDraw_SelectLineBuffer(bool overlay)
{
    Draw2DState& s = gDraw2D;
    const int i = overlay ? 1 : 0;
    if (i == s.currentLineBuffer)
        return;
    s.currentLineBuffer = i;
    // DebugDraw_SetLineWidth restarts only the buffer in use, so this one's last run may still
    // have an older width. If the width went from 1 to 3 while the scene buffer was selected, the
    // overlay's run is brought to 3 here.
    if (s.runs[i].IsEmpty() || s.runs[i].Last().width != s.lineWidth3D)
        RestartLineRun(i);
}

void DebugDraw_SetLineWidth(float width)
{
    Draw2DState& s = gDraw2D;
    if (width == s.lineWidth3D)
        return;
    s.lineWidth3D = width;
    // Lines already collected keep the width of their run; only those added from now on get the
    // new one.
    RestartLineRun(s.currentLineBuffer);
}

void DebugDraw_Line2Colors(const Zek::Vector3& a, const Zek::Vector3& b, const Zek::Color& ca, const Zek::Color& cb)
{
    // The lines of both buffers wait here until DebugDraw_Flush is called for their buffer.
    DebugLineVertex* v = gDraw2D.lines[gDraw2D.currentLineBuffer].Append(2);
    v[0].position = a;
    v[0].color = ca;
    v[1].position = b;
    v[1].color = cb;
}

void DebugDraw_Line(const Zek::Vector3& a, const Zek::Vector3& b, const Zek::Color& color)
{
    DebugDraw_Line2Colors(a, b, color, color);
}

void DebugDraw_LineInCurrentColor(const Zek::Vector3& a, const Zek::Vector3& b)
{
    DebugDraw_Line2Colors(a, b, gDraw2D.color, gDraw2D.color);
}

void DebugDraw_AABB(const Zek::AABB& box)
{
    const Zek::Vector3& lo = box.min;
    const Zek::Vector3& hi = box.max;
    Zek::Vector3 c[8];
    // Bit 0 of the corner number picks x, bit 1 y and bit 2 z: corner 5 is (hi.x, lo.y, hi.z).
    // Each edge below joins two corners that differ in a single bit.
    for (int i = 0; i < 8; ++i)
        c[i] = Zek::Vector3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : kEdges)
        DebugDraw_LineInCurrentColor(c[e[0]], c[e[1]]);
}

void DebugDraw_CubeAt(const Zek::Vector3& center, const Zek::Vector3& halfSize)
{
    DebugDraw_AABB(Zek::AABB(center - halfSize, center + halfSize));
}

// Draws rings around the z axis in steps of 15 degrees and ties every ring to the one before. A
// call adds 24 x 24 x 2 = 1152 lines, so 2304 vertices.
void DebugDraw_Sphere(const Zek::Vector3& c, float r)
{
    constexpr int kSteps = 24;
    constexpr float kStep = 15.0f * kPi / 180.0f;
    Zek::Vector3 prevRing[kSteps];
    // The ring before the first is the pole, so the first ring's links all meet in that one point.
    for (Zek::Vector3& p : prevRing)
        p = Zek::Vector3(c.x, c.y, c.z + r);
    for (int i = 1; i <= kSteps; ++i)
    {
        const float a = kStep * static_cast<float>(i);
        const float s = r * std::sin(a);
        const float z = c.z + r * std::cos(a);
        // The point at angle 0, which is also where the 24th step ends, so each ring closes.
        Zek::Vector3 from(c.x, c.y + s, z);
        for (int j = 1; j <= kSteps; ++j)
        {
            const float b = kStep * static_cast<float>(j);
            const Zek::Vector3 to(c.x + s * std::sin(b), c.y + s * std::cos(b), z);
            DebugDraw_LineInCurrentColor(from, to);
            DebugDraw_LineInCurrentColor(prevRing[j - 1], to);
            prevRing[j - 1] = to;
            from = to;
        }
    }
}

// The points lie row by row, width to a row. Each is joined only to its next neighbour in the row
// and in the column, so no edge is drawn twice: 3 x 2 points give 4 + 3 = 7 lines.
void DebugDraw_Grid(const Zek::Vector3* points, int width, int height)
{
    if (!points || width < 2 || height < 2)
        return;
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
        {
            const Zek::Vector3& p = points[j + width * i];
            if (j + 1 < width)
                DebugDraw_LineInCurrentColor(p, points[j + 1 + width * i]);
            if (i + 1 < height)
                DebugDraw_LineInCurrentColor(p, points[j + width * (i + 1)]);
        }
}

// The flag has the opposite sense to the one of DebugDraw_SelectLineBuffer: true here is buffer 0,
// which is selected there with false.
void DebugDraw_Flush(bool sceneBuffer)
{
    Draw2DState& s = gDraw2D;
    const int i = sceneBuffer ? 0 : 1;
    if (s.lines[i].IsEmpty())
        return;
    // The last run is still open, so its count has to be filled in before drawing; earlier runs
    // were closed when the next one began.
    if (!s.runs[i].IsEmpty())
        s.runs[i].Last().vertexCount = s.lines[i].Count() - s.runs[i].Last().firstVertex;
    if (gRenderer)
    {
        UploadStream(gLayoutP3C, s.lines[i].GetData(), s.lines[i].Count(), false, nullptr, 0);
        gRenderer->BindMaterial(s.materials[MAT2D_ENGINE_COLORED]);
        gRenderer->SetUniformMatrix4(STDU_MVP, gRenderGlobals.current.viewProjection);
        // Only the overlay buffer turns on alpha blending, so the alpha of its line colours
        // counts.
        if (i == 1)
            gRenderer->SetBlend(true, BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA, BLEND_ADD);
        for (const LineRun& run : s.runs[i])
        {
            if (run.vertexCount <= 0)
                continue;
            gRenderer->SetLineWidth(run.width);
            gRenderer->DrawArrays(PRIM_LINES, run.firstVertex, run.vertexCount);
        }
    }
    s.lines[i].Clear();
    s.runs[i].Clear();
    // Leaves a run open at the current width, so lines can be added straight after the flush.
    OpenLineRun(i);
}

// ---- Immediate geometry ----

void Draw_ImmediateGeometry(int layout, const void* vertices, int32_t vertexCount, bool indices32, const void* indices,
                            int32_t indexCount)
{
    if (!gRenderer || !vertices || vertexCount <= 0)
        return;
    UploadStream(layout, vertices, vertexCount, indices32, indices, indexCount);
    if (indices && indexCount > 0)
        gRenderer->DrawIndexed(PRIM_TRIANGLES, 0, indexCount, 1);
    else
        gRenderer->DrawArrays(PRIM_TRIANGLES, 0, vertexCount);
}

// The vertices are already in clip space; the caller binds the material beforehand.
void Draw_FullScreenTriangle()
{
    if (!gRenderer)
        return;
    gRenderer->BindGeom(&gDraw2D.fullScreenTriangle);
    gRenderer->DrawArrays(PRIM_TRIANGLES, 0, 3);
}
