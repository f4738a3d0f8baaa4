// Ground height, segment and sphere queries on the full-resolution heights of the zones around the
// camera. Each 0.5 m cell is two triangles split along a checkerboard diagonal, the same split the patch
// renderer draws at full resolution, so queried heights lie on the drawn ground.

#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"

#include <cmath>

namespace
{
// A rectangle no larger than a zone on either axis overlaps at most two zones along each, so four
// at most.
constexpr int kMaxZonesPerQuery = 4;
// Counts the contacts already in the caller's array too, not just those one call adds.
constexpr int kMaxContacts = 8;

int ClampCell(int c)
{
    return c < 0 ? 0 : c > kZoneSamples - 1 ? kZoneSamples - 1 : c;
}

// Truncation toward zero, as the cell of a local coordinate; values far outside the zone only clamp.
int CellOf(float local, float samplesPerMetre)
{
    const float s = local * samplesPerMetre;
    // Converting a float outside the int range is undefined, so large values are settled before
    // the cast. NaN fails the range test and then the sign test, giving cell 0. At 2 samples per
    // metre, 10.3 m becomes 20.6 and so cell 20.
    if (!(s > -1.0e6f && s < 1.0e6f))
        return s > 0.0f ? kZoneSamples - 1 : 0;
    return static_cast<int>(s);
}

struct CellTriangles
{
    Zek::Vector3 a[3];
    Zek::Vector3 b[3];
};

// Zone-local corners of cell (i, j), triangle A then B.
void BuildCell(const ZoneHiresData& h, int i, int j, float spacing, float unit, CellTriangles& out)
{
    auto corner = [&](int ci, int cj)
    {
        // The + 1 on row and column skips a border, so sample (0, 0) sits at heights[kHiresEdge +
        // 1]. The last cell reads its far corners at ci or cj = kZoneSamples, one past the last
        // cell index.
        const float height = static_cast<float>(h.heights[(cj + 1) * kHiresEdge + ci + 1]) * unit;
        return Zek::Vector3(ci * spacing, height, cj * spacing);
    };
    const Zek::Vector3 c0 = corner(i, j);
    const Zek::Vector3 c1 = corner(i + 1, j);
    const Zek::Vector3 c2 = corner(i, j + 1);
    const Zek::Vector3 c3 = corner(i + 1, j + 1);
    // Even cells are split from c0 to c3, odd ones from c1 to c2, so cells sharing an edge have
    // opposite diagonals.
    if (((i + j) & 1) == 0)
    {
        out.a[0] = c0, out.a[1] = c2, out.a[2] = c3;
        out.b[0] = c3, out.b[1] = c1, out.b[2] = c0;
    }
    else
    {
        out.a[0] = c0, out.a[1] = c2, out.a[2] = c1;
        out.b[0] = c1, out.b[1] = c2, out.b[2] = c3;
    }
}
}  // namespace

float CZoneManager::GetHeight(const Zek::Vector3& position, Zek::Vector3* normal, float defaultHeight) const
{
    const TerrainZone* zone = FindZone(position.x, position.z, ZONE_HIRES_HEIGHTS);
    // This exit leaves the caller's normal untouched, unlike the fallback at the end, which writes
    // straight up.
    if (!zone || !zone->hires)
        return defaultHeight;
    const float lx = position.x - zone->origin.x;
    // The zone origin is two-dimensional: its y holds the world z.
    const float lz = position.z - zone->origin.y;
    const int i = ClampCell(CellOf(lx, mSamplesPerMetre));
    const int j = ClampCell(CellOf(lz, mSamplesPerMetre));
    const float unit = gLandscapeSettings.GetHeightUnit();
    CellTriangles cell;
    BuildCell(*zone->hires, i, j, mSampleSpacing, unit, cell);

    // The vertical ray starts 1 m below height zero, so ground at height 0 is hit at distance 1
    // instead of right at the start. The direction has unit length, so ground at 12.5 m is hit at
    // 13.5 and subtracting 1 gives the height.
    const Zek::Vector3 origin(lx, -1.0f, lz);
    const Zek::Vector3 up(0.0f, 1.0f, 0.0f);
    const Zek::Vector3* tris[2] = {cell.a, cell.b};
    for (const Zek::Vector3* t : tris)
    {
        float hit = 0.0f, u = 0.0f, v = 0.0f;
        if (Zek::IntersectRayTriangle(origin, up, t[0], t[1], t[2], hit, u, v, false, 1.0e-6f))
        {
            if (normal)
            {
                Zek::Vector3 n = (t[1] - t[0]).Cross(t[2] - t[0]);
                n.Normalize();
                *normal = n;
            }
            return hit - 1.0f;
        }
    }
    // Reached when the ray hits neither triangle, as rounding at a cell's rim can cause. The
    // height of the cell's lower corner then stands in, with an upward normal.
    if (normal)
        *normal = up;
    return static_cast<float>(zone->hires->heights[(j + 1) * kHiresEdge + i + 1]) * unit;
}

float CZoneManager::GetHeightRaw(const Zek::Vector2& xz) const
{
    const TerrainZone* zone = FindZone(xz.x, xz.y, ZONE_HIRES_HEIGHTS);
    if (!zone || !zone->hires)
        return -1.0f;
    // No interpolation: the sample at the cell's lower corner is used, so a local x of 10.4 m with
    // 0.5 m cells reads the sample at 10.0 m.
    const int i = ClampCell(CellOf(xz.x - zone->origin.x, mSamplesPerMetre));
    const int j = ClampCell(CellOf(xz.y - zone->origin.y, mSamplesPerMetre));
    return static_cast<float>(zone->hires->heights[(j + 1) * kHiresEdge + i + 1]) * gLandscapeSettings.GetHeightUnit();
}

// Tests the cells in the segment's bounding rectangle in each zone and keeps the smallest hit, so
// the work grows with the rectangle's area and not just the length. The result is in multiples of
// direction, which makes it a distance in metres when direction has unit length. A miss returns -1
// and leaves triangle unwritten.
float CZoneManager::IntersectSegment(const Zek::Vector3& start, const Zek::Vector3& direction, float length,
                                     Zek::Vector3* triangle) const
{
    const Zek::Vector3 end = start + direction * length;
    TerrainZone* zones[kMaxZonesPerQuery];
    const int count = GetZonesInRect(std::fmin(start.x, end.x), std::fmin(start.z, end.z), std::fmax(start.x, end.x),
                                     std::fmax(start.z, end.z), zones, kMaxZonesPerQuery, false);
    const float unit = gLandscapeSettings.GetHeightUnit();
    float best = -1.0f;
    Zek::Vector3 bestCorners[3];
    Zek::Vector3 bestOrigin(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < count; ++k)
    {
        const TerrainZone* zone = zones[k];
        // Zones without full-resolution heights are passed over, so the segment goes through them
        // as if there were no ground.
        if (!zone->HasBits(ZONE_HIRES_HEIGHTS) || !zone->hires)
            continue;
        const Zek::Vector3 offset(zone->origin.x, 0.0f, zone->origin.y);
        const Zek::Vector3 ls = start - offset;
        const Zek::Vector3 le = end - offset;
        // Clamping limits the scan to this zone's cells when an end lies in a neighbour. The ends
        // are swapped below because a segment may run toward lower x or z, which would leave the
        // loops empty.
        int i0 = ClampCell(CellOf(ls.x, mSamplesPerMetre)), i1 = ClampCell(CellOf(le.x, mSamplesPerMetre));
        int j0 = ClampCell(CellOf(ls.z, mSamplesPerMetre)), j1 = ClampCell(CellOf(le.z, mSamplesPerMetre));
        if (i0 > i1)
            std::swap(i0, i1);
        if (j0 > j1)
            std::swap(j0, j1);
        for (int j = j0; j <= j1; ++j)
        {
            for (int i = i0; i <= i1; ++i)
            {
                CellTriangles cell;
                BuildCell(*zone->hires, i, j, mSampleSpacing, unit, cell);
                const Zek::Vector3* tris[2] = {cell.a, cell.b};
                for (const Zek::Vector3* t : tris)
                {
                    // Only ground the segment runs into from above.
                    const Zek::Vector3 n = (t[1] - t[0]).Cross(t[2] - t[0]);
                    // The normal is not normalised; over a flat 0.5 m cell it is 0.25 long, so a
                    // unit direction straight down gives -0.25. Directions along the surface or
                    // out of it fail here before the costlier ray test.
                    if (direction.Dot(n) > -1.0e-6f)
                        continue;
                    float hit = 0.0f, u = 0.0f, v = 0.0f;
                    if (!Zek::IntersectRayTriangle(ls, direction, t[0], t[1], t[2], hit, u, v, false, 1.0e-6f))
                        continue;
                    // The far end is exclusive, and on equal distances the triangle found first
                    // stays. Hits compare directly across zones because each local start is the
                    // same point, merely shifted.
                    if (hit < 0.0f || hit >= length || (best >= 0.0f && hit >= best))
                        continue;
                    best = hit;
                    bestCorners[0] = t[0];
                    bestCorners[1] = t[1];
                    bestCorners[2] = t[2];
                    // The offset is kept with the corners since the nearest hit may belong to an
                    // earlier zone than the last one scanned.
                    bestOrigin = offset;
                }
            }
        }
    }
    if (best < 0.0f)
        return -1.0f;
    if (triangle)
        for (int c = 0; c < 3; ++c)
            triangle[c] = bestCorners[c] + bestOrigin;
    return best;
}

// Appends a contact for each triangle the sphere test accepts, in the order of zones, rows and
// cells. When the array fills up, the contacts kept are the first found and not necessarily the
// nearest or deepest.
void CZoneManager::CollectTriangles(const Zek::Vector3& centre, float radius, Zek::TArray<CollisionContact>& contacts,
                                    int contactMode, float edgeTolerance) const
{
    if (contacts.Count() >= kMaxContacts)
        return;
    TerrainZone* zones[kMaxZonesPerQuery];
    const int count = GetZonesInRect(centre.x - radius, centre.z - radius, centre.x + radius, centre.z + radius, zones,
                                     kMaxZonesPerQuery, false);
    const float unit = gLandscapeSettings.GetHeightUnit();
    for (int k = 0; k < count; ++k)
    {
        const TerrainZone* zone = zones[k];
        if (!zone->HasBits(ZONE_HIRES_HEIGHTS) || !zone->hires)
            continue;
        const Zek::Vector3 offset(zone->origin.x, 0.0f, zone->origin.y);
        const Zek::Vector3 local = centre - offset;
        // The cell range covers the sphere's extent in x and z: a local x of 10 m with radius 0.5
        // m spans 9.5 to 10.5 m, cells 19 to 21. Height plays no part until the triangle test.
        const int i0 = ClampCell(CellOf(local.x - radius, mSamplesPerMetre));
        const int i1 = ClampCell(CellOf(local.x + radius, mSamplesPerMetre));
        const int j0 = ClampCell(CellOf(local.z - radius, mSamplesPerMetre));
        const int j1 = ClampCell(CellOf(local.z + radius, mSamplesPerMetre));
        for (int j = j0; j <= j1; ++j)
        {
            for (int i = i0; i <= i1; ++i)
            {
                CellTriangles cell;
                BuildCell(*zone->hires, i, j, mSampleSpacing, unit, cell);
                const Zek::Vector3* tris[2] = {cell.a, cell.b};
                for (const Zek::Vector3* t : tris)
                {
                    CollisionContact contact;
                    if (!Zek::IntersectSphereTriangle(local, radius, t[0], t[1], t[2], contactMode, edgeTolerance,
                                                      contact))
                        continue;
                    // The test ran in zone-local space, so the point is moved back to the world
                    // before it is stored.
                    contact.point = contact.point + offset;
                    contacts.Add(contact);
                    // Checked after each addition, so the array stops at exactly kMaxContacts even
                    // in the middle of a cell.
                    if (contacts.Count() >= kMaxContacts)
                        return;
                }
            }
        }
    }
}
