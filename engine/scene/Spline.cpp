/*
 * Turns lists of control points into smooth curves, and uses them to time movement along a path or
 * to bend copies of a mesh along a line. CentripetalSpline keeps one cubic per pair of
 * neighbouring points; after its points change, Rebuild must run before anything is evaluated. A
 * curve parameter is the segment index plus a fraction within that segment. SplineArcTable
 * converts even distances along the curve into such parameters, with an up vector for each.
 * SplineMesh marks itself dirty when its curve changes, and builds the swept mesh from that table
 * when it is added to the scene.
 */
#include "engine/scene/Spline.h"

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Matrix3.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ZEK_POOLED_CLASS_POOL(SplinePath, 0, Zek::TPool<SplinePath>::kDefaultGrowth);
ZEK_POOLED_CLASS_POOL(SplineMesh, 0, Zek::TPool<SplineMesh>::kDefaultGrowth);

namespace
{

// Knot spans shorter than this count as coincident points.
constexpr float kMinKnotSpan = 1e-6f;

Zek::Vector3 Normalised(Zek::Vector3 v)
{
    v.Normalize();
    return v;
}

// The matrix is stored by columns: m[0] to m[2] is the image of the x axis.
Zek::Vector3 Rotate(const Zek::Matrix3& r, const Zek::Vector3& v)
{
    return Zek::Vector3(r.m[0] * v.x + r.m[3] * v.y + r.m[6] * v.z, r.m[1] * v.x + r.m[4] * v.y + r.m[7] * v.z,
                        r.m[2] * v.x + r.m[5] * v.y + r.m[8] * v.z);
}

// A point count read from a file, bounded so that no file makes a huge allocation.
int ReadPointCount(const cJSON* json, const char* owner)
{
    int n = Json_GetInt(json, "Point count", 0);
    if (n > kMaxSplineFilePoints)
    {
        gLog.Warning("%s: \"Point count\" %d is more than %d, cut", owner, n, kMaxSplineFilePoints);
        n = kMaxSplineFilePoints;
    }
    return n > 0 ? n : 0;
}

// The stride counts floats, not bytes, unlike the 4 and 12 given to Json_GetFloats in this file.
void AddPlainFloatArray(cJSON* object, const char* name, const float* values, int n, int stride)
{
    cJSON* list = cJSON_AddArrayToObject(object, name);
    for (int i = 0; i < n; ++i)
        cJSON_AddItemToArray(list, cJSON_CreateNumber(static_cast<double>(values[i * stride])));
}

bool sSampleLimitReported = false;

}  // namespace

// ---- Curve ----

void CentripetalSpline::Init()
{
    points.Clear();
    segments.Clear();
    alpha = 0.5f;
    closed = 0;
}

// Only points past the old count are zeroed, while all segments are. Until Rebuild runs, every
// segment therefore evaluates to the origin, whatever the points hold.
void CentripetalSpline::SetPointCount(int n)
{
    if (n < 0)
        n = 0;
    const int old = points.Count();
    points.SetCount(n, false);
    for (int i = old; i < n; ++i)
        points[i] = Zek::Vector3(0.0f, 0.0f, 0.0f);
    const int segs = n > 0 ? n - 1 : 0;
    segments.SetCount(segs, false);
    if (segs > 0)
        std::memset(static_cast<void*>(segments.GetData()), 0, sizeof(SplineSegment) * static_cast<size_t>(segs));
}

// Clamps the index into 0..n and moves later points up from the end, so none is overwritten before
// it is copied. Segments are not touched: Rebuild(true) has to follow.
void CentripetalSpline::InsertPoint(int index, const Zek::Vector3& point)
{
    const int n = points.Count();
    if (index < 0)
        index = 0;
    if (index > n)
        index = n;
    points.Append(1);
    for (int i = n; i > index; --i)
        points[i] = points[i - 1];
    points[index] = point;
}

// Indices outside the list continue the first or last pair in a straight line, which gives Rebuild
// the outer neighbours it needs at both ends. With points at x = 0 and 2, index -1 gives -2 and
// index 2 gives 4.
Zek::Vector3 CentripetalSpline::GetPoint(int i) const
{
    const int n = points.Count();
    if (n == 0)
        return Zek::Vector3(0.0f, 0.0f, 0.0f);
    if (n == 1)
        return points[0];
    if (i < 0)
        return points[0] + (points[1] - points[0]) * static_cast<float>(i);
    if (i > n - 1)
        return points[n - 1] + (points[n - 1] - points[n - 2]) * static_cast<float>(i - (n - 1));
    return points[i];
}

// Fits a Hermite cubic between points i and i + 1, taking its end tangents from the neighbours on
// either side. Without resize the segment count stays as it was, so that is only right when the
// number of points has not changed.
void CentripetalSpline::Rebuild(bool resize)
{
    const int n = points.Count();
    if (resize)
    {
        const int segs = n > 1 ? n - 1 : 0;
        segments.SetCount(segs, false);
    }
    for (int i = 0; i < segments.Count(); ++i)
    {
        const Zek::Vector3 p1 = GetPoint(i);
        const Zek::Vector3 p2 = GetPoint(i + 1);
        Zek::Vector3 p0 = GetPoint(i - 1);
        Zek::Vector3 p3 = GetPoint(i + 2);
        SplineSegment& s = segments[i];
        // With alpha 0.5 the knot span is the square root of the distance: points 4 apart get a
        // span of 2. The negated test below also catches NaN.
        const float t12 = std::pow((p2 - p1).Length(), alpha);
        if (!(t12 > kMinKnotSpan))
        {
            // Coincident points: the segment stays at the point.
            s.a = s.b = s.c = Zek::Vector3(0.0f, 0.0f, 0.0f);
            s.d = p1;
            continue;
        }
        // A neighbour on top of its end point has no direction of its own: mirror the segment instead.
        float t01 = std::pow((p1 - p0).Length(), alpha);
        if (!(t01 > kMinKnotSpan))
        {
            p0 = p1 * 2.0f - p2;
            t01 = t12;
        }
        float t23 = std::pow((p3 - p2).Length(), alpha);
        if (!(t23 > kMinKnotSpan))
        {
            p3 = p2 * 2.0f - p1;
            t23 = t12;
        }
        // Tangents are scaled to this segment's span so that t can run from 0 to 1. For points at
        // 0, 1 and 5 the spans are 1 and 2, and m1 = 4 + (1/1 - 5/3) * 2 = 2.67.
        const Zek::Vector3 m1 = (p2 - p1) + ((p1 - p0) / t01 - (p2 - p0) / (t01 + t12)) * t12;
        const Zek::Vector3 m2 = (p2 - p1) + ((p3 - p2) / t23 - (p3 - p1) / (t12 + t23)) * t12;
        s.a = (p1 - p2) * 2.0f + m1 + m2;
        s.b = (p1 - p2) * -3.0f - m1 - m1 - m2;
        s.c = m1;
        s.d = p1;
    }
}

// Splits a curve parameter into a segment, returned, and a local parameter, written back into u.
// With three segments 2.25 becomes segment 2 and 0.25, and 3.0 becomes segment 2 and 1.0, the
// curve's end. Only the segment is clamped: a u off the curve leaves a local value outside 0..1,
// which extends the end cubic. Without segments it returns 0, which the evaluators treat as out of
// range.
int CentripetalSpline::FindSegment(float& u) const
{
    const int count = segments.Count();
    // Parameters come from positions in files: only a value on the curve is converted.
    int s = !(u >= 0.0f) ? 0 : u >= static_cast<float>(count) ? count - 1 : static_cast<int>(u);
    if (s > count - 1)
        s = count - 1;
    if (s < 0)
        s = 0;
    u -= static_cast<float>(s);
    return s;
}

// An out-of-range segment gives the first point, which is how a curve of a single point evaluates.
Zek::Vector3 CentripetalSpline::EvaluatePosition(int segment, float t) const
{
    if (segment < 0 || segment >= segments.Count())
        return points.Count() > 0 ? points[0] : Zek::Vector3(0.0f, 0.0f, 0.0f);
    const SplineSegment& s = segments[segment];
    return ((s.a * t + s.b) * t + s.c) * t + s.d;
}

// The derivative by the local parameter, not a unit vector. It is zero all along a segment between
// coincident points.
Zek::Vector3 CentripetalSpline::EvaluateTangent(int segment, float t) const
{
    if (segment < 0 || segment >= segments.Count())
        return Zek::Vector3(0.0f, 0.0f, 0.0f);
    const SplineSegment& s = segments[segment];
    return s.a * (3.0f * t * t) + s.b * (2.0f * t) + s.c;
}

Zek::Vector3 CentripetalSpline::TangentAt(float u) const
{
    const int s = FindSegment(u);
    return EvaluateTangent(s, u);
}

Zek::Vector3 CentripetalSpline::PositionAt(float u) const
{
    const int s = FindSegment(u);
    return EvaluatePosition(s, u);
}

int CentripetalSpline::Sample(float tolerance, Zek::Vector3* outPoints, float* outParams, int maxCount) const
{
    // Fewer slots than control points is refused outright with 0, so callers must treat 0 as
    // failure and not only as an empty curve.
    const int n = points.Count();
    if (n == 0 || maxCount < n || !outPoints)
        return 0;
    if (n == 1)
    {
        outPoints[0] = points[0];
        if (outParams)
            outParams[0] = 0.0f;
        return 1;
    }
    const float toleranceSquared = tolerance * tolerance;
    int written = 0;
    for (int i = 0; i < segments.Count(); ++i)
    {
        int room = maxCount - written;
        if (room > kMaxSamplesPerSegment)
            room = kMaxSamplesPerSegment;
        if (room <= 0)
            break;
        const int k =
            SampleSegment(i, toleranceSquared, outPoints + written, outParams ? outParams + written : nullptr, room);
        // SampleSegment writes parameters in 0..1; adding the segment index makes them curve
        // parameters that FindSegment accepts.
        if (outParams)
            for (int j = 0; j < k; ++j)
                outParams[written + j] += static_cast<float>(i);
        written += k;
    }
    // Each segment writes the starts of its pieces but never its own end, which the next segment
    // supplies. The last point therefore has to be added here, and is left out when the buffer is
    // full or the curve is closed.
    if (!closed && written < maxCount)
    {
        outPoints[written] = points[n - 1];
        if (outParams)
            outParams[written] = static_cast<float>(segments.Count());
        ++written;
    }
    return written;
}

// Splits the segment until each piece lies close enough to its chord, using a small stack in place
// of recursion. Writes only the start of each accepted piece and returns how many it wrote;
// maxCount ends the work early.
int CentripetalSpline::SampleSegment(int segment, float toleranceSquared, Zek::Vector3* outPoints, float* outParams,
                                     int maxCount) const
{
    struct Interval
    {
        float t0, t1;
    };
    Interval stack[kIntervalStack];
    int depth = 0;
    stack[depth++] = {0.0f, 1.0f};
    int written = 0;
    while (depth > 0 && written < maxCount)
    {
        const Interval iv = stack[--depth];
        const Zek::Vector3 q = EvaluatePosition(segment, iv.t0);
        const Zek::Vector3 dir = Normalised(EvaluatePosition(segment, iv.t1) - q);
        const float e = (iv.t1 - iv.t0) * 0.25f;
        float bestT = iv.t0 + e;
        float best = -1.0f;
        for (int k = 1; k <= 3; ++k)
        {
            const float t = iv.t0 + e * static_cast<float>(k);
            const Zek::Vector3 v = EvaluatePosition(segment, t) - q;
            // Removing the part of v along the chord leaves its sideways offset. The squared
            // length is compared with the squared tolerance, which saves a root.
            const float d2 = (v - dir * v.Dot(dir)).LengthSquared();
            if (k == 1 || d2 > best)
            {
                best = d2;
                bestT = t;
            }
        }
        if (toleranceSquared < best)
        {
            // The later part is pushed first so that the earlier one is popped next and points
            // come out in rising t. Splitting 0..1 at 0.5 pushes 0.5..1, then 0..0.5.
            if (depth < kIntervalStack)
                stack[depth++] = {bestT, iv.t1};
            if (depth < kIntervalStack)
                stack[depth++] = {iv.t0, bestT};
            continue;
        }
        outPoints[written] = q;
        if (outParams)
            outParams[written] = iv.t0;
        ++written;
    }
    return written;
}

// ---- Arc table ----

float SplineArcTable::Build(const CentripetalSpline& curve, SplineArcEntry* table, int steps, float tolerance)
{
    // The table needs room for steps + 2 entries, and it is kept by pointer, so it must outlive
    // this object's use. A failed build returns 0 before any member is set; SplineMesh::Build
    // detects that through entries.
    if (!table || steps <= 0)
        return 0.0f;
    Zek::Vector3 pts[kMaxSamples];
    float params[kMaxSamples];
    const int n = curve.Sample(tolerance, pts, params, kMaxSamples);
    if (n == 0)
        return 0.0f;
    if (n == kMaxSamples && !sSampleLimitReported)
    {
        sSampleLimitReported = true;
        gLog.Report(Zek::CLog::Report_Warning, "Spline Mesh limit reached. Tell Pellam and he will fix it");
    }
    float lengths[kMaxSamples];
    lengths[0] = 0.0f;
    // Running length of the sampled polyline: samples at 0, 3 and 7 along a line give 0, 3 and 7.
    for (int k = 1; k < n; ++k)
        lengths[k] = lengths[k - 1] + (pts[k] - pts[k - 1]).Length();
    const float total = lengths[n - 1];
    const float step = total / static_cast<float>(steps);

    // Crossing twice removes the part of up that lies along the tangent. Starting each time from
    // the previous entry's up carries the frame along the curve, so it does not flip where the
    // curve turns steep.
    auto carryUp = [](const Zek::Vector3& tangent, const Zek::Vector3& up)
    { return Normalised(tangent.Cross(up).Cross(tangent)); };

    Zek::Vector3 t0 = Normalised(curve.TangentAt(0.0f));
    // A start tangent that is mostly vertical is nearly parallel to +y and their cross product
    // would almost vanish, so +x serves as the reference instead.
    const bool steep = std::fabs(t0.y) > std::fabs(t0.x) && std::fabs(t0.y) > std::fabs(t0.z);
    const Zek::Vector3 reference = steep ? Zek::Vector3(1.0f, 0.0f, 0.0f) : Zek::Vector3(0.0f, 1.0f, 0.0f);
    table[0] = {0.0f, t0.Cross(reference).Cross(t0)};
    int k = 0;
    for (int j = 1; j < steps; ++j)
    {
        const float target = static_cast<float>(j) * step;
        // Targets only grow, so k never has to go back. With lengths 0, 3, 7, 10 and step 2, the
        // target 4 stops at k = 1 with f = (4 - 3) / 4 = 0.25, a quarter of the way between those
        // two parameters.
        while (k + 2 < n && target > lengths[k + 1])
            ++k;
        float t = params[k];
        if (k + 1 < n)
        {
            const float span = lengths[k + 1] - lengths[k];
            const float f = span > 0.0f ? (target - lengths[k]) / span : 0.0f;
            t = params[k] + (params[k + 1] - params[k]) * f;
        }
        table[j] = {t, carryUp(Normalised(curve.TangentAt(t)), table[j - 1].up)};
    }
    const float last = params[n - 1];
    table[steps] = {last, carryUp(Normalised(curve.TangentAt(last)), table[steps - 1].up)};
    // Lookup reads entry i + 1 even when i equals count, at fraction 1; this copy of the last
    // entry makes that read valid.
    table[steps + 1] = table[steps];
    count = steps;
    invCount = 1.0f / static_cast<float>(steps);
    entries = table;
    return total;
}

float SplineArcTable::Lookup(float f, Zek::Vector3& outUp) const
{
    if (!entries || count <= 0)
    {
        outUp = Zek::Vector3(0.0f, 1.0f, 0.0f);
        return 0.0f;
    }
    // Fractions come from vertex positions: keep them on the table.
    if (!(f >= 0.0f))
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    // With count 10, a fraction of 0.37 gives x = 3.7: entry 3 blended 0.7 of the way to entry 4.
    // The blended up is normalised, since mixing two unit vectors shortens them.
    const float x = f * static_cast<float>(count);
    int i = static_cast<int>(x);
    if (i > count)
        i = count;
    const float r = x - static_cast<float>(i);
    const SplineArcEntry& a = entries[i];
    const SplineArcEntry& b = entries[i + 1];
    outUp = Normalised(a.up + (b.up - a.up) * r);
    return a.t + (b.t - a.t) * r;
}

// ---- Path ----

void SplinePathTrack::Advance(float dt)
{
    // Moves the time on, then turns it into a segment and a fraction between two keys. Modes other
    // than once and loop do not add dt, but their time is still wrapped past the last key. Without
    // keys nothing changes, not even the time.
    const int n = times.Count();
    if (n == 0)
        return;
    const float last = times[n - 1];
    if (mode == MODE_ONCE || mode == MODE_LOOP)
        time += dt;
    if (mode == MODE_ONCE)
    {
        if (time > last)
            time = last;
    }
    else if (last > 0.0f && last < time)
    {
        // Wraps into (0, last]; a last key time of 0 or less has nothing to wrap into.
        const float r = std::fmod(time, last);
        time = r > 0.0f ? r : last;
    }

    // Also takes the single-key case, which must leave here because n - 2 below would be -1.
    if (n == 1 || !(times[0] < time))
    {
        segment = 0;
        fraction = 0.0f;
        return;
    }
    if (last <= time)
    {
        segment = n - 2;
        fraction = 1.0f;
        return;
    }
    for (int i = 0; i + 1 < n; ++i)
    {
        if (times[i + 1] >= time)
        {
            segment = i;
            // The divisor is above 0: times[i] is below time, by the check on the first key or by
            // the previous turn of the loop, and times[i + 1] is not. Keys 0, 2, 5 at time 3 give
            // segment 1 and fraction 1/3.
            fraction = (time - times[i]) / (times[i + 1] - times[i]);
            return;
        }
    }
    // Reached only when the last key is NaN; otherwise that key is above time here and the loop
    // has returned.
    segment = n - 2;
    fraction = 1.0f;
}

bool RegisterSplinePathType(int reserve)
{
    return RegisterPooledComponentType<SplinePath>("SplinePath", reserve);
}

SplinePath::SplinePath()
{
    SetNeedsUpdate();
}

cJSON* SplinePath::Save()
{
    cJSON* object = Component::Save();
    // Load gives points, rotations and times the same count, so the rotations' count serves for
    // all three arrays. Any code that adds a point must keep them equal, or the writes below read
    // past an array.
    const int n = rotations.Count();
    if (n <= 0)
        return object;
    Json_AddInt(object, "Point count", n);
    AddPlainFloatArray(object, "Pos", &curve.points[0].x, n * 3, 1);
    AddPlainFloatArray(object, "Rot", rotations[0].q, n * 4, 1);
    AddPlainFloatArray(object, "Time", track.times.GetData(), n, 1);
    return object;
}

namespace
{
// What a curve of the file's points holds (its arrays are sized once for them, `none` points when the file gives
// none), with per point the extra bytes its owner keeps in arrays of its own.
int64_t SplinePointsBytes(const cJSON* json, int64_t perPoint, int none)
{
    // Applies the same limit as ReadPointCount, so the estimate is for the number of points Load
    // will really make.
    const int count = Json_GetInt(json, "Point count", 0);
    const int64_t n = count > 0 ? std::min(count, kMaxSplineFilePoints) : none;
    if (n <= 0)
        return 0;
    // Counts n segments although the curve keeps n - 1, and two owner arrays of perPoint bytes
    // each.
    return Zek::PodArray_BytesExact(sizeof(Zek::Vector3), n) + Zek::PodArray_BytesExact(sizeof(SplineSegment), n) +
           2 * Zek::PodArray_BytesExact(perPoint, n);
}
}  // namespace

int64_t SplinePath::MadeBytes(const cJSON* json, int64_t)
{
    // Times and rotations are separate arrays; charging both at the larger element size covers
    // either one.
    return SplinePointsBytes(json, std::max(sizeof(float), sizeof(SplineRotation)), 0);
}

int64_t SplineMesh::MadeBytes(const cJSON* json, int64_t)
{
    // Without points it makes a straight one of two.
    return SplinePointsBytes(json, sizeof(Zek::Vector3), 2);
}

void SplinePath::Load(const cJSON* json)
{
    Component::Load(json);
    const int n = ReadPointCount(json, "SplinePath");
    curve.SetPointCount(n);
    track.times.SetCount(n, true);
    rotations.SetCount(n, true);
    if (n > 0)
    {
        // Cleared before reading, so an entry that the reads below do not write is zero and not
        // leftover memory.
        std::memset(static_cast<void*>(track.times.GetData()), 0, sizeof(float) * static_cast<size_t>(n));
        std::memset(static_cast<void*>(rotations.GetData()), 0, sizeof(SplineRotation) * static_cast<size_t>(n));
        Json_GetFloats(json, "Pos", &curve.points[0].x, 4, n * 3);
        Json_GetFloats(json, "Rot", rotations[0].q, 4, n * 4);
        Json_GetFloats(json, "Time", track.times.GetData(), 4, n);
        if (!EntityFile_AreCoordinates(&curve.points[0].x, n * 3))
        {
            gLog.Warning("SplinePath: \"Pos\" holds a point that is not a position on a course; the points are zero");
            std::memset(static_cast<void*>(&curve.points[0].x), 0, sizeof(float) * 3 * static_cast<size_t>(n));
        }
        // Checked apart from the positions: bad keys leave the points standing and bad points
        // leave the keys. Rotations and times are dropped together.
        if (!EntityFile_AreCoordinates(rotations[0].q, n * 4) || !EntityFile_AreCoordinates(track.times.GetData(), n))
        {
            gLog.Warning("SplinePath: \"Rot\" or \"Time\" is not finite or too large; they are zero");
            std::memset(static_cast<void*>(rotations.GetData()), 0, sizeof(SplineRotation) * static_cast<size_t>(n));
            std::memset(static_cast<void*>(track.times.GetData()), 0, sizeof(float) * static_cast<size_t>(n));
        }
    }
    Rebuild();
}

void SplinePath::Update(float dt)
{
    track.Advance(dt);
}

void SplinePath::Rebuild()
{
    curve.Rebuild(true);
}

// ---- Spline mesh ----

bool RegisterSplineMeshType(int reserve)
{
    return RegisterPooledComponentType<SplineMesh>("SplineMesh", reserve);
}

SplineMesh::SplineMesh()
{
    AddPoint(0.0f, 0.0f, 0.0f);
    AddPoint(2.0f, 0.0f, 0.0f);
    Reset();
}

void SplineMesh::AddPoint(float x, float y, float z, int index)
{
    // An index out of range, negative included, means the end. It is settled before InsertPoint,
    // which would clamp a negative one to the front, so the attribute and the point land at the
    // same place. The attributes are roll, width scale and height scale. The curve is stale until
    // Reset.
    const int n = pointAttributes.Count();
    if (index < 0 || index > n)
        index = n;
    pointAttributes.Append(1);
    for (int i = n; i > index; --i)
        pointAttributes[i] = pointAttributes[i - 1];
    pointAttributes[index] = Zek::Vector3(0.0f, 1.0f, 1.0f);
    curve.InsertPoint(index, Zek::Vector3(x, y, z));
}

void SplineMesh::Reset()
{
    // Refits the curve at once but only marks the mesh: the sweep itself waits for OnAddedToScene.
    curve.Rebuild(true);
    dirty = true;
}

cJSON* SplineMesh::Save()
{
    cJSON* object = Component::Save();
    Json_AddIntIfChanged(object, "Axis", axis, 0);
    const int n = pointAttributes.Count();
    if (n <= 0)
        return object;
    Json_AddInt(object, "Point count", n);
    Json_AddFloats(object, "Pos", &curve.points[0].x, n * 3, 2);
    bool roll = false, scaleW = false, scaleH = false;
    for (int i = 0; i < n; ++i)
    {
        // An array is written only if some point differs from the defaults 0, 1, 1, which Load
        // fills in before reading. The 12 below is the byte step from one point's attributes to
        // the next.
        roll |= pointAttributes[i].x != 0.0f;
        scaleW |= pointAttributes[i].y != 1.0f;
        scaleH |= pointAttributes[i].z != 1.0f;
    }
    if (roll)
        Json_AddFloatsStrided(object, "Roll", &pointAttributes[0].x, n, 12, 0);
    if (scaleW)
        Json_AddFloatsStrided(object, "ScaleW", &pointAttributes[0].y, n, 12, 0);
    if (scaleH)
        Json_AddFloatsStrided(object, "ScaleH", &pointAttributes[0].z, n, 12, 0);
    return object;
}

void SplineMesh::Load(const cJSON* json)
{
    Component::Load(json);
    axis = Json_GetInt(json, "Axis", 0);
    if (axis < 0 || axis > 2)
    {
        gLog.Warning("SplineMesh: \"Axis\" %d is not 0, 1 or 2; 0 used", axis);
        axis = 0;
    }
    const int n = ReadPointCount(json, "SplineMesh");
    // Emptied first so that the two default points go into empty lists and nothing of an earlier
    // load remains.
    curve.SetPointCount(0);
    pointAttributes.Clear();
    if (n <= 0)
    {
        AddPoint(0.0f, 0.0f, 0.0f);
        AddPoint(2.0f, 0.0f, 0.0f);
    }
    else
    {
        curve.SetPointCount(n);
        pointAttributes.SetCount(n, true);
        for (int i = 0; i < n; ++i)
            pointAttributes[i] = Zek::Vector3(0.0f, 1.0f, 1.0f);
        Json_GetFloats(json, "Pos", &curve.points[0].x, 4, n * 3);
        Json_GetFloats(json, "Roll", &pointAttributes[0].x, 12, n);
        Json_GetFloats(json, "ScaleW", &pointAttributes[0].y, 12, n);
        Json_GetFloats(json, "ScaleH", &pointAttributes[0].z, 12, n);
        if (!EntityFile_AreCoordinates(&pointAttributes[0].x, n * 3))
        {
            gLog.Warning(
                "SplineMesh: \"Roll\", \"ScaleW\" or \"ScaleH\" is not finite or too large; the defaults are used");
            for (int i = 0; i < n; ++i)
                pointAttributes[i] = Zek::Vector3(0.0f, 1.0f, 1.0f);
        }
        if (!EntityFile_AreCoordinates(&curve.points[0].x, n * 3))
        {
            gLog.Warning(
                "SplineMesh: \"Pos\" holds a point that is not a position on a course; the default points are used");
            // The default curve has two points whatever the file's count was, so the attributes
            // are replaced too; both lists must stay equally long.
            curve.SetPointCount(0);
            pointAttributes.Clear();
            AddPoint(0.0f, 0.0f, 0.0f);
            AddPoint(2.0f, 0.0f, 0.0f);
        }
    }
    Reset();
}

void SplineMesh::OnAddedToScene()
{
    if (dirty)
        Build();
}

// Lays whole copies of the component's mesh end to end along the curve, bends every vertex onto
// it, and gives the result to the component as its own instance. The source is checked first; only
// then is the old instance released, the memory charged and the new mesh made.
void SplineMesh::Build()
{
    // Cleared before any check, so a build that gives up is not tried again until Reset marks it
    // dirty.
    dirty = false;
    if (!entity)
        return;
    MeshComponent* mc = entity->GetMeshComponent();
    if (!mc)
    {
        gLog.Warning("Entity missing mesh component");
        return;
    }
    Mesh* src = mc->GetMesh();
    if (!src)
    {
        mc->ReleaseInstance();
        mc->ApplyMesh(nullptr, MeshComponent::SET_KEEP_SLOTS);
        gLog.Warning("Could not retrieve shared mesh in mesh component");
        return;
    }

    // A source that cannot be swept leaves the component as it is.
    static const Zek::Vector3 kAxes[3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
    };
    // A is the source axis laid along the curve, B becomes height and C becomes the sideways
    // direction. In each row C = A x B, matching side = T x up below, so the sweep does not mirror
    // the mesh.
    const Zek::Vector3& A = kAxes[axis][0];
    const Zek::Vector3& B = kAxes[axis][1];
    const Zek::Vector3& C = kAxes[axis][2];
    const int V = src->GetVertexBuffer() ? src->GetVertexBuffer()->count : 0;
    const int indexCount = src->GetIndexCount();
    const float E = src->bounds.IsValid() ? src->bounds.max[axis] - src->bounds.min[axis] : 0.0f;
    if (V <= 0 || indexCount <= 0)
    {
        gLog.Warning("The splinemesh source mesh '%s' has no vertices", src->GetName().GetBuffer());
        return;
    }
    if (!(E > 0.0f) || !std::isfinite(E))
    {
        gLog.Warning("The splinemesh source mesh '%s' has no extent along its axis", src->GetName().GetBuffer());
        return;
    }
    // Indices are 16 bits wide, which limits the vertices of all copies together: a source of 1000
    // vertices allows 65 copies.
    const int maxCopies = 65535 / V;
    if (maxCopies < 1)
    {
        gLog.Warning("The splinemesh contains too many vertices. Consider ending it");
        return;
    }
    // The loops below copy these ranges straight out of the raw buffers, so a range beyond them
    // would read foreign memory.
    for (const Submesh& s : src->submeshes)
    {
        if (s.firstVertex < 0 || s.vertexCount < 0 || s.firstVertex + s.vertexCount > V || s.firstIndex < 0 ||
            s.indexCount < 0 || s.firstIndex + s.indexCount > indexCount)
        {
            gLog.Warning("The splinemesh source mesh '%s' has a submesh outside its buffers",
                         src->GetName().GetBuffer());
            return;
        }
    }

    const VertexLayout& layout = src->GetVertexLayout();
    const int stride = layout.stride;
    const VertexAttribEntry& posAttr = layout.attribs[VA_POSITION];
    const VertexAttribEntry& nrmAttr = layout.attribs[VA_NORMAL];
    if (posAttr.count < 3 || posAttr.componentType != 4)
    {
        gLog.Warning("The splinemesh source mesh '%s' has no float positions", src->GetName().GetBuffer());
        return;
    }
    const bool hasNormals = nrmAttr.count >= 3 && nrmAttr.componentType == 4;

    // Both copies belong to this function, so each return from here on has to delete them.
    uint8_t* srcVertices = src->CopyVertexData();
    uint8_t* srcIndices = src->CopyIndexData();
    if (!srcVertices || !srcIndices)
    {
        delete[] srcVertices;
        delete[] srcIndices;
        gLog.Warning("The splinemesh source mesh '%s' could not be read", src->GetName().GetBuffer());
        return;
    }
    mc->ReleaseInstance();

    SplineArcEntry entries[kArcSteps + 2];
    SplineArcTable table;
    const float length = table.Build(curve, entries, kArcSteps, kArcTolerance);
    if (!table.entries)
    {
        for (SplineArcEntry& e : entries)
            e = {0.0f, Zek::Vector3(0.0f, 1.0f, 0.0f)};
        table.entries = entries;
        table.count = kArcSteps;
        table.invCount = 1.0f / kArcSteps;
    }

    // The curve's length comes from the file's points: one past the limit is enough to be cut below.
    const float span = length / E;
    // Whole copies only, and at least one; they are then stretched or squeezed to fill the curve.
    // A length of 7 with an extent of 2 gives 3 copies, each covering 7/3. A NaN span also gives
    // one.
    int copies = !(span >= 1.0f) ? 1 : span > static_cast<float>(maxCopies) ? maxCopies + 1 : static_cast<int>(span);
    if (maxCopies < copies)
    {
        gLog.Warning("The splinemesh contains too many vertices. Consider ending it");
        copies = maxCopies;
    }
    const float inv = 1.0f / (E * static_cast<float>(copies));
    const float minA = src->bounds.min[axis];
    const int pointCount = pointAttributes.Count();

    // The swept mesh is the instance of a course's component made of the course's mesh: charged before it is made,
    // with the copies of the source's buffers it is made from.
    const int64_t vertexTotal = static_cast<int64_t>(V) * copies;
    const int64_t indexTotal = static_cast<int64_t>(indexCount) * copies;
    const int64_t bytes = Drawable_BuiltMeshBytes(vertexTotal, stride, indexTotal, sizeof(uint16_t), true) +
                          static_cast<int64_t>(V) * stride + static_cast<int64_t>(indexCount) * 2 +
                          Zek::TypedArray_BytesBound(sizeof(Submesh), src->GetSubmeshCount());
    if (!mc->TakeFromCourse(bytes, src->GetName().GetBuffer(), "a mesh swept along a spline"))
    {
        delete[] srcVertices;
        delete[] srcIndices;
        return;
    }
    Mesh* dst = Mesh::Create("TestSpline", src->GetSubmeshCount());
    uint8_t* vertices = new uint8_t[static_cast<size_t>(V) * copies * stride];
    uint16_t* indices = new uint16_t[static_cast<size_t>(indexCount) * copies];
    const uint16_t* srcIndex16 = reinterpret_cast<const uint16_t*>(srcIndices);

    // All copies of one submesh are written before the next submesh starts, so each keeps a single
    // index range and a single material.
    int vBase = 0;
    int iBase = 0;
    for (int s = 0; s < src->GetSubmeshCount(); ++s)
    {
        const Submesh& ss = src->submeshes[s];
        const int firstVertex = vBase;
        const int firstIndex = iBase;
        Zek::AABB box(Zek::kEmpty);
        for (int j = 0; j < copies; ++j)
        {
            std::memcpy(vertices + static_cast<size_t>(vBase) * stride,
                        srcVertices + static_cast<size_t>(ss.firstVertex) * stride,
                        static_cast<size_t>(ss.vertexCount) * stride);
            // Moves copy j to its place in the row, measured from 0. With minA = -1, E = 2 and
            // three copies, copy 1 has offset 3: its vertex at -1 lands at 2, and f = 2/6.
            const float offset = static_cast<float>(j) * E - minA;
            for (int v = 0; v < ss.vertexCount; ++v)
            {
                uint8_t* record = vertices + static_cast<size_t>(vBase + v) * stride;
                Zek::Vector3 p;
                std::memcpy(&p, record + posAttr.offset, sizeof(p));
                Zek::Vector3 nrm(0.0f, 0.0f, 0.0f);
                if (hasNormals)
                    std::memcpy(&nrm, record + nrmAttr.offset, sizeof(nrm));

                const float f = (offset + p[axis]) * inv;
                Zek::Vector3 up;
                const float t = table.Lookup(f, up);
                // Keeps the curve's end just inside the last pair of points. With three points t =
                // 2 becomes 1.998, so k = 1 and r = 0.998 instead of an index with no point after
                // it.
                const float tp = t * 0.999f;
                int k = !(tp >= 0.0f) ? 0 : tp >= static_cast<float>(pointCount) ? pointCount : static_cast<int>(tp);
                if (k > pointCount - 2)
                    k = pointCount - 2;
                if (k < 0)
                    k = 0;
                const float r = tp - static_cast<float>(k);
                const Zek::Vector3 a0 = pointAttributes[k];
                const Zek::Vector3 a1 = pointAttributes[k + 1 < pointCount ? k + 1 : k];
                const Zek::Vector3 attr = Zek::Vector3::Lerp(a0, a1, r);

                // FindSegment overwrites its argument with the local parameter, so it works on a
                // copy of t.
                float local = t;
                const int segment = curve.FindSegment(local);
                const Zek::Vector3 P = curve.EvaluatePosition(segment, local);
                const Zek::Vector3 T = Normalised(curve.EvaluateTangent(segment, local));
                // Roll turns the up vector about the tangent. The table's up is interpolated and
                // not exactly perpendicular to T, so side and upO are rebuilt with cross products
                // to get a square frame.
                const Zek::Vector3 rolledUp = Rotate(Zek::Matrix3::FromAxisAngle(T, attr.x), up);
                const Zek::Vector3 side = Normalised(T.Cross(rolledUp));
                const Zek::Vector3 upO = Normalised(side.Cross(T));

                // The vertex's coordinate along A is absent here because it already chose P
                // through f; only its height and sideways offsets are added, scaled by the blended
                // attributes.
                const Zek::Vector3 moved = P + upO * (p.Dot(B) * attr.z) + side * (p.Dot(C) * attr.y);
                std::memcpy(record + posAttr.offset, &moved, sizeof(moved));
                box.AddPoint(moved);
                if (hasNormals)
                {
                    const Zek::Vector3 turned = T * nrm.Dot(A) + upO * nrm.Dot(B) + side * nrm.Dot(C);
                    std::memcpy(record + nrmAttr.offset, &turned, sizeof(turned));
                }
            }
            // Source indices are taken as counted from their submesh's first vertex, so adding the
            // copy's own base is enough.
            for (int l = 0; l < ss.indexCount; ++l)
                indices[iBase + l] = static_cast<uint16_t>(srcIndex16[ss.firstIndex + l] + vBase);
            vBase += ss.vertexCount;
            iBase += ss.indexCount;
        }
        // vBase and iBase now stand past the last copy, so the differences are the totals for this
        // submesh.
        dst->SetSubmesh(s, firstIndex, iBase - firstIndex, firstVertex, vBase - firstVertex, 0, nullptr,
                        box.IsValid() ? box.GetCenter() : Zek::Vector3(0.0f, 0.0f, 0.0f));
        dst->submeshes[s].SetMaterial(ss.material);
    }
    delete[] srcVertices;
    delete[] srcIndices;

    // Without a renderer the GPU buffers are skipped, but the mesh still gets its collision and
    // bounds.
    if (gRenderer)
    {
        dst->CreateVertexBuffer(vBase, src->vertexLayout, 0, vertices);
        dst->CreateIndexBuffer(iBase, false, 0, indices);
        dst->BuildGeoms();
    }
    // Collision and bounds are computed from the swept arrays in main memory, so both must come
    // before the deletes.
    dst->BuildCollision(vertices + posAttr.offset, vBase, stride, indices, iBase, false);
    dst->bounds.Clear();
    dst->bounds.ComputeStrided(vertices + posAttr.offset, vBase, stride);
    delete[] vertices;
    delete[] indices;

    // The arrays it was made from are gone: the instance keeps the GPU's copy and its collision tree.
    const int64_t made =
        vertexTotal * stride + indexTotal * 2 + static_cast<int64_t>(V) * stride + static_cast<int64_t>(indexCount) * 2;
    mc->GiveBackToCourse(made);
    // The sum given back and the sum passed on here add up to the bytes taken earlier; a change to
    // either formula must keep that balance.
    mc->SetInstanceMesh(dst, bytes - made);
    mc->ApplyMesh(dst, MeshComponent::SET_KEEP_SLOTS);
}
