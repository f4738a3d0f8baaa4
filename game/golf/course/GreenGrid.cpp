/*
 * Samples the ground into a net of coloured points and draws the lines between neighbouring
 * points. Build does the sampling and stores the result; Submit only reads it, so new endpoints or
 * a new ground show after the next visible Build. The mode flag mFull picks which of the two point
 * arrays both use, and with it the net's size, spacing and animation. Heights and the green test
 * come through gGround, which SetGround can swap.
 */
#include "game/golf/course/GreenGrid.h"

#include <algorithm>
#include <cmath>

#include "engine/core/AABB.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/FrameTime.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/scene/Entity.h"
#include "game/golf/course/CourseSurface.h"

CConsoleVar golf_GridDebug("golf_GridDebug", false);
GreenGrid* gGreenGrid = nullptr;
ZEK_POOLED_CLASS_POOL(GreenGrid, 0, Zek::TPool<GreenGrid>::kDefaultGrowth);

namespace
{
const IGreenGridGround gDefaultGround;
// Borrowed, not owned: an object given to SetGround must outlive the builds that sample it.
const IGreenGridGround* gGround = &gDefaultGround;

Zek::Vector3 Lerp(const Zek::Vector3& a, const Zek::Vector3& b, float u)
{
    return Zek::Vector3(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
}

// Works in float because b may be below a, then truncates: 0 to 255 at 0.5 gives 127. The clamp
// keeps the conversion within a byte.
uint8_t LerpByte(uint8_t a, uint8_t b, float u)
{
    const float v = float(a) + (float(b) - float(a)) * u;
    return uint8_t(std::clamp(v, 0.0f, 255.0f));
}

Zek::Color Color_Lerp(const Zek::Color& a, const Zek::Color& b, float u)
{
    return Zek::Color(LerpByte(a.r, b.r, u), LerpByte(a.g, b.g, u), LerpByte(a.b, b.b, u), LerpByte(a.a, b.a, u));
}

bool IsZero(const Zek::Vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}
}  // namespace

float IGreenGridGround::GetHeight(const Zek::Vector3& position, float defaultHeight) const
{
    return gZoneManager.GetHeight(position, nullptr, defaultHeight);
}

bool IGreenGridGround::IsGreen(const Zek::Vector3& position) const
{
    return Course_GetSurfaceName(position).kind == SURFACE_GREEN;
}

void GreenGrid::SetGround(const IGreenGridGround* ground)
{
    gGround = ground ? ground : &gDefaultGround;
}

GreenGrid::GreenGrid()
{
    // No shadows and no reflection for a net of lines.
    drawFlags &= ~(DRAW_CAST_DYN_SHADOWS | DRAW_RECV_DYN_SHADOWS | DRAW_REFLECTION);
}

GreenGrid* GreenGrid::Create()
{
    Entity* entity = new Entity("GreenGrid");
    entity->SetFlag(Entity::FLAG_COLLIDE, false);
    GreenGrid* grid = new GreenGrid();
    entity->AddComponent(grid);
    gGreenGrid = grid;
    return grid;
}

bool GreenGrid::IsShown() const
{
    return IsEnabled();
}

// Row and column must lie within the current mode's counts; they are not checked here.
const GreenGrid::Point& GreenGrid::GetPoint(int row, int column) const
{
    return mFull ? mFullGrid[row * kFullColumns + column] : mNormal[row * kColumns + column];
}

void GreenGrid::Build(bool visible, const Zek::Vector3& from, const Zek::Vector3& to, bool full)
{
    mFull = full ? 1 : 0;
    bool shown = visible;
    // Only normal builds update the remembered flag, so leaving full mode restores what the last
    // of them asked for.
    if (!full)
        mRememberedVisible = visible ? 1 : 0;
    else if (!visible)
    {
        mFull = 0;
        shown = mRememberedVisible != 0;
    }
    SetEnabled(shown);
    if (!IsZero(from))
        mFrom = from;
    if (!IsZero(to))
        mTo = to;
    // A hidden grid has taken the new endpoints by now, but its points stay stale until a visible
    // build.
    if (!shown)
        return;

    Zek::Vector3 fwd(mFrom.x - mTo.x, 0.0f, mFrom.z - mTo.z);
    fwd.Normalize();
    Zek::Vector3 side = Zek::Cross(fwd, Zek::Vector3(0.0f, 1.0f, 0.0f));
    const float h0 = gGround->GetHeight(mFrom, -1.0f);

    // fwd points from mTo to mFrom, so subtracting 8 shifts the normal net towards mTo: its rows
    // run from 17.5 units short of mFrom to 1.5 beyond it.
    Zek::Vector3 centre;
    if (golf_GridDebug.GetBool())
        centre = mTo;
    else if (!mFull)
        centre = mFrom - fwd * 8.0f;
    else
        centre = mFrom;

    const float spacing = mFull ? 1.5f : 1.0f;
    // These count gaps, one fewer than the points: 19 by 7 units in normal mode, 45 by 45 in full
    // mode.
    const int rows = mFull ? kFullRows - 1 : kRows - 1;
    const int columns = mFull ? kFullColumns - 1 : kColumns - 1;
    fwd = fwd * spacing;
    side = side * spacing;
    const Zek::Vector3 start = centre - fwd * (float(rows) / 2.0f) - side * (float(columns) / 2.0f);
    Point* points = mFull ? mFullGrid : mNormal;
    Zek::AABB bounds;
    bounds.Clear();
    for (int i = 0; i <= rows; ++i)
    {
        for (int j = 0; j <= columns; ++j)
        {
            Zek::Vector3 p = start + fwd * float(i) + side * float(j);
            const float h = gGround->GetHeight(p, -1.0f);
            p.y = h;
            const float dh = h - h0;
            // The three weights sum to 1: a point 0.1 above h0 gets up 0.5 and level 0.5, so red
            // 127, green 127, blue 0.
            const float up = std::clamp(5.0f * dh, 0.0f, 1.0f);
            const float down = std::clamp(-5.0f * dh, 0.0f, 1.0f);
            const float level = std::max(1.0f - up - down, 0.0f);
            // The + 1 turns gaps back into points, giving the row stride that GetPoint reads with.
            Point& point = points[i * (columns + 1) + j];
            point.colour = Zek::Color(uint8_t(255.0f * up), uint8_t(255.0f * level), uint8_t(255.0f * down),
                                      gGround->IsGreen(p) ? 255 : 0);
            bounds.AddPoint(p);
            // Lifted only after the height has set the colour, so the offset clears the ground
            // without tinting the net.
            p.y += 0.1f;
            point.position = p;
        }
    }
    SetLocalBounds(bounds);
}

int GreenGrid::DrawSegment(const Point& p1, const Point& p2, float t, bool animated, Line* out)
{
    const float e = p1.position.y - p2.position.y;
    if (std::fabs(e) <= 0.01f || !animated)
    {
        out[0] = Line{p1.position, p2.position, p1.colour, p2.colour};
        return 1;
    }
    // The dash's pace follows the drop: a difference of 0.1 makes one pass each time t grows by
    // 10. The sign of e survives trunc, so b runs from 0 to 1 or from 0 to -1, and u moves towards
    // the lower end either way. With t = 3, e = 0.2 gives u = 0.61 and e = -0.2 gives 0.39.
    const float et = e * t;
    const float b = et - std::trunc(et);
    const float u = e > 0.0f ? b * 1.1f - 0.05f : b * 1.1f + 1.05f;
    // u overshoots both ends by 0.05, so with these limits the dash shrinks to nothing at an end
    // instead of jumping.
    const float u0 = std::max(0.0f, u - 0.05f);
    const float u1 = std::min(1.0f, u + 0.05f);
    const Zek::Vector3 a = Lerp(p1.position, p2.position, u0);
    const Zek::Vector3 bp = Lerp(p1.position, p2.position, u1);
    const Zek::Color ca = Color_Lerp(p1.colour, p2.colour, u0);
    const Zek::Color cb = Color_Lerp(p1.colour, p2.colour, u1);
    out[0] = Line{p1.position, a, p1.colour, ca};
    // White takes the alpha of the line beneath, so the dash fades out with it off the green.
    out[1] = Line{a, bp, Zek::Color(255, 255, 255, ca.a), Zek::Color(255, 255, 255, cb.a)};
    out[2] = Line{bp, p2.position, cb, p2.colour};
    return 3;
}

int GreenGrid::Submit(CCamera* camera)
{
    (void)camera;
    DebugDraw_SelectLineBuffer(true);
    if (mFull)
        DebugDraw_SetLineWidth(2.0f);
    const float t = float(10.0 * GetTimeSeconds());
    const bool animated = !mFull;
    const int rows = GetRowCount();
    const int columns = GetColumnCount();
    Line lines[3];
    for (int i = 0; i < rows; ++i)
    {
        for (int j = 0; j < columns; ++j)
        {
            // Each point draws only to its next column and next row, so no edge is drawn twice.
            const Point& p = GetPoint(i, j);
            if (j + 1 < columns)
            {
                const int n = DrawSegment(p, GetPoint(i, j + 1), t, animated, lines);
                for (int k = 0; k < n; ++k)
                    DebugDraw_Line2Colors(lines[k].a, lines[k].b, lines[k].ca, lines[k].cb);
            }
            if (i + 1 < rows)
            {
                const int n = DrawSegment(p, GetPoint(i + 1, j), t, animated, lines);
                for (int k = 0; k < n; ++k)
                    DebugDraw_Line2Colors(lines[k].a, lines[k].b, lines[k].ca, lines[k].cb);
            }
        }
    }
    // The batcher is shared, so the buffer choice and line width are put back for whoever draws
    // next.
    DebugDraw_SelectLineBuffer(false);
    if (mFull)
        DebugDraw_SetLineWidth(1.0f);
    return 0;
}
