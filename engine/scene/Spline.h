#pragma once
// Curves through control points and the components built on them.
//
// CentripetalSpline is a centripetal Catmull-Rom curve (knot spacing distance^0.5) with the cubic of each
// segment precomputed; its parameter u runs from 0 (first point) to n - 1 (last point). SplineArcTable
// maps even fractions of the curve's length back to curve parameters, with an up vector carried smoothly
// along. SplinePath keys positions, rotations and times along a curve and plays them back; SplineMesh
// sweeps the mesh of its entity's MeshComponent along a curve into a new mesh.
//
// Coincident neighbouring points are skipped when the segment cubics are formed, so no curve yields NaN;
// a curve whose points all coincide has length 0.
//
// Main thread only.
#include "engine/core/Array.h"
#include "engine/core/Vector.h"
#include "engine/scene/Component.h"

#include <cstdint>

struct SplineSegment
{
    // ((a t + b) t + c) t + d for t in [0, 1].
    Zek::Vector3 a, b, c, d;
};

class CentripetalSpline
{
public:
    // Segment sampling keeps at most this many pending intervals; further splits are dropped.
    static constexpr int kIntervalStack = 64;
    static constexpr int kMaxSamplesPerSegment = 128;

    CentripetalSpline() { Init(); }
    void Init();
    // n points (new ones zeroed) and n - 1 segments, recomputed by Rebuild.
    void SetPointCount(int n);
    // Inserts before index (clamped to [0, count]); segments are not touched.
    void InsertPoint(int index, const Zek::Vector3& point);
    // Any index: past either end the first or last step is extended linearly.
    Zek::Vector3 GetPoint(int i) const;
    // With resize the segment count becomes max(0, n - 1); then every segment is recomputed.
    void Rebuild(bool resize);
    // The segment of u and u reduced to the local parameter; the last segment ends at local 1.
    int FindSegment(float& u) const;
    Zek::Vector3 EvaluatePosition(int segment, float t) const;
    Zek::Vector3 EvaluateTangent(int segment, float t) const;
    Zek::Vector3 TangentAt(float u) const;
    Zek::Vector3 PositionAt(float u) const;
    // Adaptive polyline of the curve within the tolerance (metres); params may be null. Returns the count.
    int Sample(float tolerance, Zek::Vector3* outPoints, float* outParams, int maxCount) const;
    int SampleSegment(int segment, float toleranceSquared, Zek::Vector3* outPoints, float* outParams,
                      int maxCount) const;

    int GetPointCount() const { return points.Count(); }
    int GetSegmentCount() const { return segments.Count(); }

    Zek::TPodArray<Zek::Vector3> points;
    Zek::TPodArray<SplineSegment> segments;
    float alpha = 0.5f;
    uint8_t closed = 0;
};

struct SplineArcEntry
{
    float t;
    Zek::Vector3 up;
};

// A table of count + 2 entries owned by the caller: entry j holds the curve parameter at j / count of
// the curve's length.
struct SplineArcTable
{
    static constexpr int kMaxSamples = 512;

    // The curve's length; 0, leaving the table as it was, when the curve gives no samples.
    float Build(const CentripetalSpline& curve, SplineArcEntry* table, int steps, float tolerance);
    // The curve parameter at the length fraction f in [0, 1], and the up vector there.
    float Lookup(float f, Zek::Vector3& outUp) const;

    int32_t count = 0;
    float invCount = 0.0f;
    SplineArcEntry* entries = nullptr;
};

// Key times and playback of a SplinePath. Modes: 2 play once, 3 loop, anything else holds.
struct SplinePathTrack
{
    enum
    {
        MODE_HOLD = 0,
        MODE_ONCE = 2,
        MODE_LOOP = 3,
    };
    void Advance(float dt);

    Zek::TPodArray<float> times;
    float time = 0.0f;
    int32_t mode = MODE_HOLD;
    int32_t segment = 0;
    float fraction = 0.0f;
};

struct SplineRotation
{
    float q[4];
};

// Entity files keep at most this many points per spline; larger counts are cut with a warning.
constexpr int kMaxSplineFilePoints = 10000;

class SplinePath : public Component
{
    ZEL_COMPONENT_TYPE(SplinePath, Component)
    ZEK_POOLED_CLASS(SplinePath)

public:
    SplinePath();
    ~SplinePath() override = default;
    cJSON* Save() override;
    void Load(const cJSON* json) override;
    // Its points with their segments, rotations and times.
    static int64_t MadeBytes(const cJSON* json, int64_t childrenBytes);
    void Update(float dt) override;
    void Rebuild();

    Zek::TPodArray<SplineRotation> rotations;
    CentripetalSpline curve;
    SplinePathTrack track;
};

class SplineMesh : public Component
{
    ZEL_COMPONENT_TYPE(SplineMesh, Component)
    ZEK_POOLED_CLASS(SplineMesh)

public:
    static constexpr int kArcSteps = 256;
    static constexpr float kArcTolerance = 0.05f;

    SplineMesh();
    ~SplineMesh() override = default;
    cJSON* Save() override;
    void Load(const cJSON* json) override;
    // Its points with their segments and attributes. The mesh it sweeps is its MeshComponent's instance, charged
    // where it is made (it depends on the mesh named, not on this object's keys).
    static int64_t MadeBytes(const cJSON* json, int64_t childrenBytes);
    void OnAddedToScene() override;

    // Inserts the point with the attribute (0, 1, 1); index < 0 appends. Segments are not recomputed.
    void AddPoint(float x, float y, float z, int index = -1);
    void Reset();
    // Sweeps the MeshComponent's mesh along the curve into "TestSpline", its instance. A source mesh
    // without vertices, without extent along the axis or with more vertices than 16-bit indices can
    // address builds nothing (a warning) and the component keeps its mesh.
    void Build();

    // Per point: x roll in degrees, y ScaleW, z ScaleH.
    Zek::TPodArray<Zek::Vector3> pointAttributes;
    CentripetalSpline curve;
    bool dirty = true;
    int32_t axis = 0;
};

bool RegisterSplinePathType(int reserve);
bool RegisterSplineMeshType(int reserve);
