// Fronds: leaf blades swept along centre lines that start on the branches of one depth and bend under
// gravity, curl and random disturbance. Three passes over all generators: placement, growth, meshes.
#include "engine/landscape/Tree.h"
#include "engine/landscape/TreeGeometry.h"

#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"

#include <cmath>

namespace
{

// Ordered so that each pair points opposite ways and each new pair splits the gaps left by the
// earlier ones: 0, 180, 90, 270 degrees, then the diagonals. A short run of fronds is therefore
// already spread around the branch. PlaceFronds adds up to 45 degrees of jitter, so eight kept
// fronds in a row each get their own eighth of the circle.
const float kBaseAngles[8] = {0.0f,
                              Zek::kPi,
                              Zek::kPi / 2.0f,
                              3.0f * Zek::kPi / 2.0f,
                              Zek::kPi / 4.0f,
                              5.0f * Zek::kPi / 4.0f,
                              3.0f * Zek::kPi / 4.0f,
                              7.0f * Zek::kPi / 4.0f};

// Generator values come from files: counts derived from them are kept to what a mesh can hold, and a
// value that is not a number counts as 0.
constexpr int kMaxSitesPerBranch = 65536;
constexpr int kMaxFrondsPerSite = 256;
constexpr int kMaxFronds = 65536;
// Placement steps (branches visited, sites and fronds looked at, placed or not) in one tree: huge counts of
// generators, densities and frequencies with fronds too short to keep would otherwise draw for billions.
constexpr int64_t kMaxPlacementSteps = 1 << 22;
constexpr int kMaxForceAccuracy = 1024;

// Rounds down into 0..limit: with a limit of 255, 3.7 gives 3, -2 gives 0 and 1e20 gives 255. The
// limit is compared as a float before the cast, because casting a float too large for an int is
// undefined.
int Truncate(float x, int limit)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends up here.
    if (!(x > 0.0f))
        return 0;
    return x >= static_cast<float>(limit) ? limit : static_cast<int>(x);
}

uint8_t ToByte(float x)
{
    return static_cast<uint8_t>(Truncate(x, 255));
}

// The number of keys between the two ends of a centre line, clamped to 0..1024. PlaceFronds
// derives the step from it and GrowFronds the key count, so both must go through this function or
// the keys would not span 0 to 1.
int ForceAccuracy(const FrondGenerator& g)
{
    return g.forceAccuracy < 0 ? 0 : (g.forceAccuracy > kMaxForceAccuracy ? kMaxForceAccuracy : g.forceAccuracy);
}

// Area-weighted vertex normals of one frond's triangles.
void ComputeVertexNormals(MeshVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    for (int i = 0; i < vertexCount; ++i)
        vertices[i].normal = Zek::Vector3(0.0f, 0.0f, 0.0f);
    // The cross product is left at full length, twice the triangle's area, and that is what gives
    // large triangles more weight. The indices must still count from the frond's own first vertex.
    for (int j = 0; j + 2 < indexCount; j += 3)
    {
        MeshVertex& v0 = vertices[indices[j]];
        MeshVertex& v1 = vertices[indices[j + 1]];
        MeshVertex& v2 = vertices[indices[j + 2]];
        const Zek::Vector3 face = (v1.position - v0.position).Cross(v2.position - v0.position);
        v0.normal += face;
        v1.normal += face;
        v2.normal += face;
    }
    for (int i = 0; i < vertexCount; ++i)
        vertices[i].normal.Normalize();
}

}  // namespace

// Needs data.branches filled with their world shapes. The growth and mesh passes go on drawing
// from the same generator random sources, so adding, dropping or reordering one draw here changes
// the bend and size of the fronds as well as their positions.
void CTree::PlaceFronds(TreeBuildData& data, TreeGeometry& geometry)
{
    data.fronds.clear();
    // Runs on across sites, branches and generators, and moves only for fronds that pass the
    // length cut-off.
    int c = 0;
    int64_t steps = 0;
    auto overBudget = [&]()
    {
        // Tested for equality so that the warning appears once, although the counter may still be
        // raised while the loops unwind.
        if (++steps == kMaxPlacementSteps + 1)
            gLog.Warning("Tree %s: frond placement stops after %d steps", mPath.GetBuffer(),
                         static_cast<int>(kMaxPlacementSteps));
        return steps > kMaxPlacementSteps;
    };
    for (FrondGenerator* gp : mFrondGenerators)
    {
        if (steps > kMaxPlacementSteps)
            break;
        FrondGenerator& g = *gp;
        if (!g.enabled)
            continue;
        if (g.forceAccuracy != ForceAccuracy(g))
            gLog.Warning("Tree %s: frond ForceAccuracy %d is read as %d", mPath.GetBuffer(), g.forceAccuracy,
                         ForceAccuracy(g));
        // The default accuracy of 8 gives a step of 1/9: nine segments between ten keys.
        g.step = 1.0f / static_cast<float>(ForceAccuracy(g) + 1);
        g.contourCount =
            g.contour.SampleAdaptive(g.tessWidth, g.contourValues, g.contourParams, kTreeMaxContourSamples);
        // Shifts the cross-section so that its height at mid-width is 0, which keeps the middle of
        // the blade on the centre line.
        const float middle = g.contour.Evaluate(0.5f);
        for (int i = 0; i < g.contourCount; ++i)
            g.contourValues[i] -= middle;

        for (BranchInfo& info : data.branches)
        {
            if (!info.branch || info.branch->GetLevel() != g.level)
                continue;
            if (overBudget())
                break;
            const Zek::TSpline_CatmullRom<Zek::Vector3>& shape = info.branch->worldShape;
            const float length = shape.GetArcLengthBetween(g.start, g.stop);
            // Sites on this stretch of branch: 3.4 m at a density of 2 gives 6.8, so 6 sites.
            // Leaving on 0 also protects the divisions by f below.
            const int f = Truncate(length * g.density, kMaxSitesPerBranch);
            if (f == 0)
                continue;
            // The site parameters advance as running sums, the way the trees are defined: working them out
            // from the site number rounds differently and can move a frond across the length cut-off.
            const float dt = (g.stop - g.start) / static_cast<float>(f);
            const float du = 1.0f / static_cast<float>(f);
            // t is the parameter on the branch shape, from start towards stop; u is the same
            // position as 0..1 within that stretch and feeds the generator's curves. The last site
            // lies one step short of stop.
            float t = g.start;
            float u = 0.0f;
            float acc = 0.0f;
            bool first = true;
            Zek::Vector3 a, b;
            for (int step = 0; step < f && !overBudget(); ++step, t += dt, u += du)
            {
                // The density curve thins the sites by accumulation: at a constant 0.5 the sum
                // reaches 1.0 on every second site, which is then used. Comparing with 0.99
                // forgives rounding in the sum.
                acc += g.densityCurve.Get(u);
                if (acc >= 0.99f)
                {
                    Zek::Vector3 tangent = shape.EvaluateFirstDerivative(t);
                    Zek::Vector3::BuildFrame(tangent, a, b, first);
                    // The 0.05 keeps a product that falls just under a whole number from losing a
                    // frond: 2.96 on a curve value of 1 gives 3.01, so 3.
                    const int count = Truncate((g.frondFreq + 0.05f) * g.frondFreqCurve.Get(u), kMaxFrondsPerSite);
                    for (int k = 0; k < count && !overBudget(); ++k)
                    {
                        // The length is drawn before the cut-off test, so a frond that is too
                        // short still uses up one random number, while one that passes uses three:
                        // length, angle and pitch.
                        const float frondLength = g.lengthCurve.Get(u) * g.random.Vary(g.length);
                        if (frondLength <= 0.1f)
                            continue;
                        float angle = kBaseAngles[c] + g.random.Unit() * Zek::kPi / 4.0f;
                        c = (c + 1) % 8;
                        // The arc squeezes the spread around the branch and the offset turns it in
                        // whole turns: a base of 180 degrees with arc 0.5 and offset 0.25 becomes
                        // 90 + 90 = 180.
                        angle = angle * g.orientationArc + g.orientationOffs * 2.0f * Zek::kPi;
                        Zek::Vector3 d = b * std::cos(angle) - a * std::sin(angle);
                        // The pitch runs from 0 to 1 and maps to -90..90 degrees: 0 points back
                        // along the branch, 0.5 straight out, 0.75 leans 45 degrees forward and 1
                        // follows the tangent.
                        float pitch = g.random.Spread(g.angleVar) + g.angleCurve.Get(u);
                        pitch = pitch < 0.0f ? 0.0f : (pitch > 1.0f ? 1.0f : pitch);
                        pitch = (2.0f * pitch - 1.0f) * Zek::kPi / 2.0f;
                        d = d * std::cos(pitch) + tangent * std::sin(pitch);
                        // Tested after the draws and the move of c, so the random sequence does
                        // not depend on whether the list is full.
                        if (static_cast<int>(data.fronds.size()) >= kMaxFronds)
                            continue;
                        FrondInstance& frond = data.fronds.emplace_back();
                        frond.generator = &g;
                        frond.t = t;
                        frond.u = u;
                        frond.direction = d;
                        frond.position = shape.Evaluate(t) + d * (g.offset * g.offsetCurve.Get(u));
                        frond.length = frondLength;
                        // The frame keeps being started afresh at each used site until this branch
                        // has kept a frond; from then on a and b carry over from site to site.
                        first = false;
                    }
                    // Subtracting 1 instead of clearing carries the remainder on, so the average
                    // spacing follows the curve.
                    acc -= 1.0f;
                }
            }
        }
    }
    // Growth starts only once all generators are placed; running it per branch or per generator
    // would interleave the draws differently.
    data.GrowFronds();
    data.BuildFrondMeshes(*this, geometry);
}

// Walks each frond from its root in equal steps, bending a unit direction by the forces at each
// key. One draw for gravity and one for disturbance come first, then a random vector per key.
void TreeBuildData::GrowFronds()
{
    for (FrondInstance& f : fronds)
    {
        FrondGenerator& g = *f.generator;
        const float step = g.step;
        // The direction is unit length at every move, so the segments add up to the frond's length
        // however much it bends.
        const float segment = f.length * step;
        const int keys = ForceAccuracy(g) + 2;
        f.centreline.Clear();
        f.centreline.Reserve(keys);
        const float gravity = g.gravityParent.Get(f.u) * g.random.Vary(g.gravityStrength);
        const float curl = g.curlStrength * g.curlParent.Get(f.u);
        const float disturbance = g.disturbanceParent.Get(f.u) * g.random.Vary(g.disturbanceStrength);
        float s = 0.0f;
        Zek::Vector3 p = f.position;
        Zek::Vector3 d = f.direction;
        Zek::Vector3 a, b;
        for (int k = 0; k < keys; ++k)
        {
            // The key is stored before the move, so the first lies at the frond's root. The move
            // after the last key is not stored, but its random vector is still drawn and belongs
            // to the sequence.
            f.centreline.AppendKey(s, p);
            Zek::Vector3 t = d;
            Zek::Vector3::BuildFrame(t, a, b, k == 0);
            const Zek::Vector3 pull = g.gravityDir * (gravity * g.gravityMe.Get(s));
            const Zek::Vector3 twist = a * (curl * g.curlMe.Get(s));
            Zek::Vector3 push = g.random.UnitVector() * (disturbance * g.disturbanceMe.Get(s));
            // Turned to the forward side, so the disturbance deflects the frond but never pushes
            // it back along its direction.
            if (push.Dot(d) < 0.0f)
                push = -push;
            // Scaling the forces by the step keeps the total bend roughly the same when the
            // accuracy changes.
            d += pull * step;
            d += push * step;
            d += twist * step;
            d.Normalize();
            p += d * segment;
            s += step;
        }
        // The running sum of steps can miss 1 by rounding; the end key is pinned to exactly 1.
        // There are at least two keys, so the root key is never the one moved.
        f.centreline.SetKeyTime(keys - 1, 1.0f);
    }
}

// Builds each frond in scratch arrays as blades of n rows by m points, then appends it with its
// indices rebased. The draws for width, height, roll and blade separation must stay in this order.
void TreeBuildData::BuildFrondMeshes(const CTree& tree, TreeGeometry& geometry)
{
    const float darkening = tree.GetDarkening();
    geometry.frondVertices.Clear();
    geometry.frondIndices.Clear();
    Zek::AABB box(Zek::kEmpty);

    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(1024);
    indices.reserve(1024);
    Zek::Vector3 q[kTreeMaxFrondSamples];
    float sp[kTreeMaxFrondSamples];
    size_t placed = 0;
    for (; placed < fronds.size(); ++placed)
    {
        FrondInstance& f = fronds[placed];
        FrondGenerator& g = *f.generator;
        const int n = f.centreline.SampleAdaptive(g.tessLength, q, sp, kTreeMaxFrondSamples);
        const int m = g.contourCount;

        float width = g.widthParent.Get(f.u) * g.random.VaryPositive(g.width);
        float height = g.heightParent.Get(f.u) * g.random.VaryPositive(g.height);
        const float roll = g.rollParent.Get(f.u) * g.random.VaryPositive(g.roll) * 2.0f * Zek::kPi;
        if (g.scaleWithLength)
        {
            width *= f.length;
            height *= f.length;
        }
        int blades = Truncate((static_cast<float>(g.blades) + 0.05f) * g.bladesCurve.Get(f.u), kTreeMaxMeshVertices);
        if (blades < 1)
            blades = 1;
        // A separation of 1 spreads the blades evenly over half a turn, 60 degrees apart for
        // three; half is enough because a blade reaches out on both sides of the centre line.
        const float bladeStep = g.random.Vary(g.bladesSeparation) * Zek::kPi / static_cast<float>(blades);

        const int64_t frondVertices = int64_t(blades) * n * m;
        // Checked before the scratch array is sized, and it keeps the highest index at 65,535. The
        // first frond that does not fit ends the mesh, even if a later, smaller one would.
        if (int64_t(geometry.frondVertices.Count()) + frondVertices > kTreeMaxMeshVertices)
        {
            gLog.Warning("Tree %s: the frond mesh stops at %d vertices; %d fronds are left out",
                         tree.GetPath().GetBuffer(), geometry.frondVertices.Count(),
                         static_cast<int>(fronds.size() - placed));
            break;
        }

        vertices.clear();
        indices.clear();
        vertices.resize(static_cast<size_t>(frondVertices));
        for (int bl = 0; bl < blades; ++bl)
        {
            Zek::Vector3 a, b;
            for (int k = 0; k < n; ++k)
            {
                const float s = sp[k];
                const float w = g.widthMe.Get(s) * width;
                // A two-point contour makes a flat blade, so the height is dropped.
                const float h = m > 2 ? g.heightMe.Get(s) * height : 0.0f;
                const float angle = g.rollMe.Get(s) * roll + static_cast<float>(bl) * bladeStep;
                Zek::Vector3 t = f.centreline.EvaluateFirstDerivative(s);
                Zek::Vector3::BuildFrame(t, a, b, k == 0);
                const Zek::Vector3 side = b * std::cos(angle) + a * std::sin(angle);
                const Zek::Vector3 up = side.Cross(t);
                const Zek::Vector3 base = q[k] - side * (w * 0.5f);
                // Brightens from root to tip: with a darkening of 0.5 the root row gets 127 and
                // the middle 191. The last row is set to 255 directly.
                const uint8_t grey = k < n - 1 ? ToByte(255.0f * (1.0f - darkening + darkening * s)) : 255;
                MeshVertex* row = &vertices[static_cast<size_t>((bl * n + k) * m)];
                for (int ci = 0; ci < m; ++ci)
                {
                    const float p = g.contourParams[ci];
                    const float value = g.contourValues[ci];
                    float alpha = 0.0f;
                    // Alpha is 1 at both edges and falls to 0 at mid-width, but never below half
                    // the distance along the frond: at the tip the middle has 0.5. The root row of
                    // a flat blade stays at 0.
                    if (k > 0 || m > 2)
                    {
                        alpha = std::fabs(2.0f * p - 1.0f);
                        if (s * 0.5f > alpha)
                            alpha = s * 0.5f;
                    }
                    MeshVertex& v = row[ci];
                    v.position = base + side * (p * w) + up * (value * h);
                    v.colour = Zek::Color(grey, grey, grey, ToByte(255.0f * alpha));
                    v.uv = Zek::Vector2(p, s);
                }
            }
            for (int k = 0; k + 1 < n; ++k)
                for (int ci = 0; ci + 1 < m; ++ci)
                {
                    // Counts from the frond's first vertex; the loop bounds keep every quad inside
                    // one blade.
                    const int qi = bl * n * m + k * m + ci;
                    const uint16_t tri[6] = {uint16_t(qi),         uint16_t(qi + 1), uint16_t(qi + m + 1),
                                             uint16_t(qi + m + 1), uint16_t(qi + m), uint16_t(qi)};
                    indices.insert(indices.end(), tri, tri + 6);
                }
        }

        const int vertexCount = static_cast<int>(vertices.size());
        if (vertexCount > 0)
        {
            ComputeVertexNormals(vertices.data(), vertexCount, indices.data(), static_cast<int>(indices.size()));
            for (int bl = 0; bl < blades; ++bl)
                for (int k = 0; k < n; ++k)
                    for (int ci = 0; ci < m; ++ci)
                    {
                        const int i = (bl * n + k) * m + ci;
                        MeshVertex& v = vertices[static_cast<size_t>(i)];
                        // The tangent follows the edge from the next row back to this one. The
                        // last row has no next row and copies the one before, which relies on k
                        // going upwards.
                        if (k + 1 < n)
                            v.tangent = ComputeTangent(
                                v.normal, Zek::Normalized(v.position - vertices[static_cast<size_t>(i + m)].position));
                        else if (k > 0)
                            v.tangent = vertices[static_cast<size_t>(i - m)].tangent;
                        else
                            v.tangent = Zek::Vector4(1.0f, 0.0f, 0.0f, 1.0f);
                        box.AddPoint(v.position);
                    }
        }
        // Both bases must be read before the Append calls below change the counts.
        f.vertexBase = geometry.frondVertices.Count();
        f.indexBase = geometry.frondIndices.Count();
        f.vertexCount = vertexCount;
        f.indexCount = static_cast<int>(indices.size());
        if (vertexCount > 0)
            std::copy(vertices.begin(), vertices.end(), geometry.frondVertices.Append(vertexCount));
        uint16_t* out = f.indexCount > 0 ? geometry.frondIndices.Append(f.indexCount) : nullptr;
        for (int i = 0; i < f.indexCount; ++i)
            out[i] = static_cast<uint16_t>(indices[static_cast<size_t>(i)] + f.vertexBase);
    }

    // The centre of all fronds together, known only after the last one is appended; hence the
    // second pass.
    const Zek::Vector3 centre = (box.min + box.max) * 0.5f;
    for (size_t i = 0; i < placed; ++i)
    {
        const FrondInstance& f = fronds[i];
        if (!f.generator->sphereNormals)
            continue;
        const float tween = f.generator->normalsTween;
        for (int j = 0; j < f.vertexCount; ++j)
        {
            MeshVertex& v = geometry.frondVertices[f.vertexBase + j];
            // The outward vector keeps its length in metres, so distant vertices turn more
            // strongly: at 4 m and a tween of 0.5, half the old normal is added to 2 m of outward
            // direction. A tween of 0 keeps the normal.
            v.normal = Zek::Normalized(v.normal + ((v.position - centre) - v.normal) * tween);
        }
    }
}
