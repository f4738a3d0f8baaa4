#pragma once
// The immediate-mode primitive batcher. Every screen-space drawing of the program (GUI, HUD, console,
// fonts, overlays) asks for primitives here; their vertices and 16-bit indices are appended to CPU arrays
// with one batch entry each (texture and material), and Draw2D_Flush uploads them at once into one stream
// geometry and issues one indexed draw per run of equal texture and material. 3D debug lines are kept
// apart in two line buffers, in runs of equal line width, and drawn by the scene. Main thread only.

#include "engine/render/HwBuffer.h"

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Frustum.h"
#include "engine/core/Vector.h"

#include <cstdint>

class Material;
class Texture;

// The 2D vertex (layout gLayoutP2CT, 20 bytes).
struct Draw2DVertex
{
    float x, y;
    Zek::Color color;
    float u, v;
};
static_assert(sizeof(Draw2DVertex) == 20);

// The 3D debug line vertex (layout gLayoutP3C, 16 bytes).
struct DebugLineVertex
{
    Zek::Vector3 position;
    Zek::Color color;
};
static_assert(sizeof(DebugLineVertex) == 16);

struct Draw2DBatch
{
    Texture* texture;
    Material* material;  // may be null: drawn with whatever the caller has bound
    int32_t firstIndex;
    int32_t indexCount;
    uint16_t firstVertex;
    uint16_t vertexCount;
};

struct LineRun
{
    float width;  // GL line width in pixels
    int32_t firstVertex;
    int32_t vertexCount;
};

// Blend types of 2D primitives; they replace the material only when it is "Gui".
enum Draw2DBlend
{
    BLEND2D_ALPHA = 1,
    BLEND2D_ADD = 2,
    BLEND2D_MUL = 3,
    BLEND2D_OPAQUE = 4
};

enum GradientMode
{
    GRADIENT_NONE = 0,
    GRADIENT_LINEAR = 1,
    GRADIENT_SYMMETRIC = 2
};

// The batcher's materials, acquired by Draw2D_Init.
enum Draw2DMaterial
{
    MAT2D_GUI = 0,
    MAT2D_GUI_BLEND,
    MAT2D_GUI_BLEND_ADD,
    MAT2D_GUI_BLEND_MUL,
    MAT2D_LINE,
    MAT2D_ENGINE_COLORED,
    MAT2D_VERTEX_COLOR,
    MAT2D_COUNT
};
extern const char* const gDraw2DMaterialNames[MAT2D_COUNT];

struct Draw2DState
{
    static constexpr int kMaxBatches = 512;

    Draw2DBatch batches[kMaxBatches];
    int32_t batchCount = 0;
    Zek::TPodArray<Draw2DVertex> vertices;
    Zek::TPodArray<uint16_t> indices;
    Zek::Color color{255, 255, 255, 255};
    float colorF[4] = {1, 1, 1, 1};
    Zek::Color secondColor{255, 255, 255, 255};
    float secondColorF[4] = {1, 1, 1, 1};
    int32_t gradientMode = GRADIENT_NONE;
    float lineWidth = 1.0f;
    Material* materials[MAT2D_COUNT] = {};
    Texture* white = nullptr;
    GlGeom stream;
    GlGeom fullScreenTriangle;
    Zek::TPodArray<DebugLineVertex> lines[2];
    Zek::TPodArray<LineRun> runs[2];
    int32_t currentLineBuffer = 0;
    float lineWidth3D = 1.0f;
    Zek::TPodArray<Zek::Vector2> points;
};
extern Draw2DState gDraw2D;

// ---- Set-up and state ----
// Acquires the materials and "$white" and builds the full-screen triangle (needs the renderer and the
// resource factory).
bool Draw2D_Init();
void Draw2D_Shutdown();
// Opens the first line run of each line buffer; Draw2D_Init does it, headless users call it alone.
void Draw2D_ResetLines();
void Draw2D_SetColor(const Zek::Color& color);
void Draw2D_SetGradient(int mode, const Zek::Color& first, const Zek::Color& second);
void Draw2D_SetLineWidth(float width);
// Four vertices to fill (indices already written).
Draw2DVertex* Draw2D_BeginQuad(Texture* texture, int blendType, Material* material);
// Room for n vertices and t triangles, or null when n < 3, n > 65,536 or t < 1; the caller writes the
// vertices and 3t absolute indices (first vertex + local number) into the returned batch's ranges.
Draw2DBatch* Draw2D_BeginShape(int32_t vertexCount, int32_t triangleCount, Texture* texture, int blendType,
                               Material* material);
void Draw2D_Flush();
void Draw2D_End();

// ---- 2D primitives (GUI units) ----
void Draw2D_TexturedQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                         const Zek::Color& color0, const Zek::Color& color1, Texture* texture, bool blend);
void Draw2D_TexturedQuadEx(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                           const Zek::Color& color0, const Zek::Color& color1, Texture* texture, int blendType);
void Draw2D_TexturedRect(float x, float y, float w, float h, Texture* texture, const Zek::Color& color, bool blend);
void Draw2D_TexturedRectV(const Zek::Vector2& pos, const Zek::Vector2& size, Texture* texture, const Zek::Color& color,
                          bool blend);
void Draw2D_TexturedRectUV(float x, float y, float w, float h, float u0, float v0, float u1, float v1, Texture* texture,
                           const Zek::Color& color, bool blend);
void Draw2D_TexturedRectUVV(const Zek::Vector2& pos, const Zek::Vector2& size, const Zek::Vector2& uv0,
                            const Zek::Vector2& uv1, Texture* texture, const Zek::Color& color, bool blend);
void Draw2D_TexturedRectGradient(float x, float y, float w, float h, const Zek::Vector2& uv0, const Zek::Vector2& uv1,
                                 Texture* texture, const Zek::Color& color0, const Zek::Color& color1, int blendType);
void Draw2D_TextureAtScale(float x, float y, Texture* texture, bool blend, float scale, const Zek::Color& color);
void Draw2D_Quad4(const Zek::Vector2& p0, const Zek::Vector2& p1, const Zek::Vector2& p2, const Zek::Vector2& p3,
                  Texture* texture, const Zek::Color& color, bool blend);
void Draw2D_RotatedTexturedRect(const Zek::Vector2& center, const Zek::Vector2& halfSize, float degrees,
                                Texture* texture, const Zek::Color& color, bool blend);
// Drawn at once with whatever program, state and textures the caller has bound.
void Draw2D_QuadNow(float x, float y, float w, float h, const Zek::Color& color);
// Corner flags: bit 0 top right, 1 top left, 2 bottom left, 3 bottom right.
void Draw2D_RoundedRect(float x, float y, float w, float h, float radius, int cornerFlags, Texture* texture,
                        const Zek::Color& color, bool blend);
Draw2DBatch* Draw2D_PolyLine(const Zek::Vector2* points, int32_t count, bool closed);
void Draw2D_LineSegment(const Zek::Vector2& a, const Zek::Vector2& b);
void Draw2D_Line(const Zek::Vector2& a, const Zek::Vector2& b, const Zek::Color& color);
void Draw2D_RectOutline(float x0, float y0, float x1, float y1, const Zek::Color& color);
void Draw2D_RectOutlineV(const Zek::Vector2& a, const Zek::Vector2& b, const Zek::Color& color);
void Draw2D_CircleOutline(const Zek::Vector2& center, float radius, int segments, const Zek::Color& color);
void Draw2D_Arc(const Zek::Vector2& center, float radius, float startDegrees, float endDegrees, int segments);
void Draw2D_FrustumTopView(const Zek::Frustum& frustum, const Zek::Color& color);

// ---- 3D debug lines (world space, into the current line buffer) ----
void DebugDraw_SelectLineBuffer(bool overlay);
void DebugDraw_SetLineWidth(float width);
void DebugDraw_LineInCurrentColor(const Zek::Vector3& a, const Zek::Vector3& b);
void DebugDraw_Line(const Zek::Vector3& a, const Zek::Vector3& b, const Zek::Color& color);
void DebugDraw_Line2Colors(const Zek::Vector3& a, const Zek::Vector3& b, const Zek::Color& ca, const Zek::Color& cb);
void DebugDraw_AABB(const Zek::AABB& box);
void DebugDraw_CubeAt(const Zek::Vector3& center, const Zek::Vector3& halfSize);
void DebugDraw_Sphere(const Zek::Vector3& center, float radius);
void DebugDraw_Grid(const Zek::Vector3* points, int width, int height);
// True: the scene buffer (0); false: the blended overlay buffer (1).
void DebugDraw_Flush(bool sceneBuffer);

// ---- Immediate geometry ----
void Draw_ImmediateGeometry(int layout, const void* vertices, int32_t vertexCount, bool indices32, const void* indices,
                            int32_t indexCount);
void Draw_FullScreenTriangle();
