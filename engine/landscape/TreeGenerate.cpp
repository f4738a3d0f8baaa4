// Tree generation as a whole and the branch meshes: a tube along each branch's sampled centre line with
// a cone to the tip, welded onto the parent's surface.
#include "engine/landscape/Tree.h"
#include "engine/landscape/TreeGeometry.h"

#include "engine/core/Intersect.h"
#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/core/StrUtils.h"

#include <cmath>

// The tangent is perpendicular to both the normal and the direction, and w holds the handedness as
// 1 or -1. For normal (0, 1, 0) and direction (1, 0, 0), t is (0, 0, -1), t cross direction is (0,
// -1, 0), and its dot product with the normal is negative, so w is -1. A direction parallel to the
// normal has a zero cross product and so gives no usable tangent.
Zek::Vector4 ComputeTangent(const Zek::Vector3& normal, const Zek::Vector3& direction)
{
    const Zek::Vector3 t = Zek::Normalized(normal.Cross(direction));
    const float w = t.Cross(direction).Dot(normal) > 0.0f ? 1.0f : -1.0f;
    return Zek::Vector4(t, w);
}

namespace
{

const Zek::Color kWhite(255, 255, 255, 255);

// Moves each vertex of the first ring along the tube onto the parent's surface, so the joint shows no
// gap or overlap.
void WeldFirstRing(std::vector<MeshVertex>& vertices, int ringSize, const BranchInfo& parent,
                   const TreeGeometry& geometry)
{
    // The parent's indices already have their base added by Generate, so they address the whole
    // branch vertex array. Only the index pointer is moved to the parent's range.
    const MeshVertex* pv = geometry.branchVertices.GetData();
    const uint16_t* pi = geometry.branchIndices.GetData() + parent.indexBase;
    // The ring's last vertex is a copy of its first, and so is the one in the second ring. Both
    // send the same ray and land on the same point, which keeps the seam closed after welding.
    for (int l = 0; l < ringSize; ++l)
    {
        MeshVertex& v = vertices[static_cast<size_t>(l)];
        const Zek::Vector3 origin = v.position;
        // The direction is left at its full length, so t counts in ring spacings: t = 0.25 moves
        // the vertex a quarter of the way to the second ring. Hits behind the ring have a negative
        // t and are ignored.
        const Zek::Vector3 dir = vertices[static_cast<size_t>(ringSize + l)].position - origin;
        float best = HUGE_VALF, bestU = 0.0f, bestV = 0.0f;
        int bestTri = -1;
        for (int j = 0; j + 2 < parent.indexCount; j += 3)
        {
            float t, u, w;
            if (Zek::IntersectRayTriangle(origin, dir, pv[pi[j]].position, pv[pi[j + 1]].position,
                                          pv[pi[j + 2]].position, t, u, w, false, 1e-6f) &&
                t >= 0.0f && t < best)
            {
                // Keeps the nearest hit, so a ray that passes through the parent stops at the
                // first side it meets. On equal distances the earlier triangle stays.
                best = t;
                bestU = u;
                bestV = w;
                bestTri = j;
            }
        }
        // A vertex whose ray misses the parent keeps the position and normal BuildBranchMesh gave
        // it.
        if (bestTri < 0)
            continue;
        const Zek::Vector3& n0 = pv[pi[bestTri]].normal;
        const Zek::Vector3& n1 = pv[pi[bestTri + 1]].normal;
        const Zek::Vector3& n2 = pv[pi[bestTri + 2]].normal;
        v.position = origin + dir * best;
        // The parent's normals are blended at the hit, u weighting the second corner and v the
        // third: u = 0.5 and v = 0.25 leave 0.25 for the first. The joint is then lit like the
        // surface it touches. Colour, tangent and uv stay as built.
        v.normal = Zek::Normalized(n0 + (n1 - n0) * bestU + (n2 - n0) * bestV);
    }
}

}  // namespace

// Builds one branch at a time into scratch arrays and appends it to the shared mesh. A parent has
// to come before its children in the order: BuildBranchMesh writes each child's localTransform,
// reads the parent's worldTransform, and welds onto parent triangles that must already be in the
// geometry.
void CTree::Generate(TreeBuildData& data, TreeGeometry& geometry)
{
    const Zek::CStrL folder = GetDirectory(mPath.GetBuffer());
    geometry.LoadTextures(&mMaterial, folder.GetBuffer());
    // The random sequences restart at zero, so generating the same tree again draws the same
    // displacements.
    for (TreeLevel& level : mLevels)
        level.random.state = 0;
    for (FrondGenerator* g : mFrondGenerators)
        g->random.state = 0;
    geometry.branchVertices.Clear();
    geometry.branchIndices.Clear();

    // The array has one place more than the limit, so a tree that fills the limit exactly can be
    // told from one that exceeds it.
    std::vector<TreeBranch*> order(kTreeMaxBranches + 1);
    const int found = CollectBranches(order.data(), kTreeMaxBranches + 1);
    if (found > kTreeMaxBranches)
        gLog.Warning("Tree %s: only the first %d branches are generated", mPath.GetBuffer(), kTreeMaxBranches);
    const int count = found > kTreeMaxBranches ? kTreeMaxBranches : found;
    data.branches.clear();
    // The records get their final places before any pointer to them is taken. Growing this vector
    // inside the loop could move them and leave branch.info dangling.
    data.branches.resize(static_cast<size_t>(count));
    // Branches left out keep no link to a record of this or an earlier generation.
    std::vector<TreeBranch*> stack;
    if (mRoot)
        stack.push_back(mRoot);
    while (!stack.empty())
    {
        TreeBranch* b = stack.back();
        stack.pop_back();
        b->info = nullptr;
        for (TreeBranch* c : b->children)
            stack.push_back(c);
    }

    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(1024);
    indices.reserve(2048);
    int built = 0;
    for (; built < count; ++built)
    {
        BranchInfo& info = data.branches[static_cast<size_t>(built)];
        TreeBranch& branch = *order[static_cast<size_t>(built)];
        info.branch = &branch;
        branch.info = &info;
        vertices.clear();
        indices.clear();
        BuildBranchMesh(info, branch, vertices, indices, geometry);
        const int base = geometry.branchVertices.Count();
        // Tested before anything is appended, so the mesh never holds half a branch and base plus
        // any local index still fits 16 bits. With a limit of 65,536, a base of 65,500 and 40 new
        // vertices would make 65,540, and the mesh stops at 65,500.
        if (static_cast<int64_t>(base) + static_cast<int64_t>(vertices.size()) > kTreeMaxMeshVertices)
        {
            gLog.Warning("Tree %s: the branch mesh stops at %d vertices; %d branches are left out", mPath.GetBuffer(),
                         base, count - built);
            // This record is cut off by the resize below, so the branch must not keep pointing at
            // it. Later branches still have the null link set by the walk above.
            branch.info = nullptr;
            break;
        }
        // The bases are taken before the append. A branch without a tube keeps its record and
        // frames, with both counts at zero.
        info.vertexBase = base;
        info.indexBase = geometry.branchIndices.Count();
        info.vertexCount = static_cast<int>(vertices.size());
        info.indexCount = static_cast<int>(indices.size());
        if (!vertices.empty())
            std::copy(vertices.begin(), vertices.end(), geometry.branchVertices.Append(info.vertexCount));
        uint16_t* out = info.indexCount > 0 ? geometry.branchIndices.Append(info.indexCount) : nullptr;
        // BuildBranchMesh numbers vertices from zero within the branch; adding base turns that
        // into a position in the shared array.
        for (int i = 0; i < info.indexCount; ++i)
            out[i] = static_cast<uint16_t>(indices[static_cast<size_t>(i)] + base);
    }
    // Shrinking does not reallocate the vector, so the info pointers of the branches that were
    // built stay valid.
    data.branches.resize(static_cast<size_t>(built));

    // Fronds come before the bounds and the buffers because both of those also cover the frond
    // vertices.
    PlaceFronds(data, geometry);

    geometry.ComputeBounds();
    geometry.CreateBuffers();
    geometry.SetCardViews(mCardViews);
}

// Samples the branch's centre line, gives each sample a frame and, if a tube is possible, puts a
// ring of vertices round it. The vertices are n rings of sides + 1, then one tip vertex: 4 samples
// and 6 sides give 4 * 7 + 1 = 29. The frames and the children's transforms are worked out even
// without a tube.
void CTree::BuildBranchMesh(BranchInfo& info, TreeBranch& branch, std::vector<MeshVertex>& vertices,
                            std::vector<uint16_t>& indices, const TreeGeometry& geometry)
{
    int d = branch.GetLevel();
    // Branches deeper than the last level share that level's settings and its random sequence.
    if (d >= kTreeMaxLevels)
        d = kTreeMaxLevels - 1;
    TreeLevel& level = mLevels[d];

    if (!branch.parent)
    {
        branch.localTransform.SetIdentity();
        branch.worldTransform.SetIdentity();
    }
    else
    {
        // The parent's own call has already set both factors: its world transform, and this
        // branch's localTransform from the loop over children.
        branch.worldTransform = branch.parent->worldTransform * branch.localTransform;
    }
    branch.worldShape.Clear();
    branch.worldShape.Reserve(branch.shape.GetNumKeys());
    for (int i = 0; i < branch.shape.GetNumKeys(); ++i)
        branch.worldShape.AppendKey(branch.shape.GetTimes()[i],
                                    branch.worldTransform.TransformPoint(branch.shape.GetPoints()[i]));

    Zek::Vector3 points[kTreeMaxBranchSamples];
    float params[kTreeMaxBranchSamples];
    const int n = branch.shape.SampleSegments(level.tesselation, points, params, kTreeMaxBranchSamples);
    const int sides = level.sides;
    info.sampleCount = n;
    info.localFrames.SetCount(n, true);
    info.worldFrames.SetCount(n, true);

    // A tube needs two rings and at least one side; a ring larger than a whole mesh cannot be indexed. The
    // sides come from the file: the sizes are worked out wide, before anything is sized by them.
    const int64_t wideRing = static_cast<int64_t>(sides) + 1;
    const bool tube = n >= 2 && sides >= 1 && static_cast<int64_t>(n) * wideRing + 1 <= kTreeMaxMeshVertices;
    if (n >= 2 && sides >= 1 && !tube)
        gLog.Warning("Tree %s: a branch of %d sides is too large to build", mPath.GetBuffer(), sides);
    // The extra vertex closes the ring at the same place as the first but with a different u, so
    // the texture runs on to the seam instead of jumping back across the last side.
    const int ringSize = tube ? sides + 1 : 0;
    info.ringSize = ringSize;
    if (tube)
        vertices.resize(static_cast<size_t>(n * ringSize + 1));

    const Zek::Matrix4& world = branch.worldTransform;
    // Without a tube, sides may be zero, so the divisions are skipped.
    const float uStep = tube ? level.tile.x / static_cast<float>(sides) : 0.0f;
    const float angleStep = tube ? 2.0f * Zek::kPi / static_cast<float>(sides) : 0.0f;
    float arc = 0.0f;
    // Both axes live outside the loop, so BuildFrame receives those left by the previous sample;
    // the flag in its last argument marks the first.
    Zek::Vector3 a(0.0f, 1.0f, 0.0f), b(1.0f, 0.0f, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        Zek::Vector3 t;
        if (i == 0)
        {
            t = !branch.parent ? Zek::Vector3(0.0f, 1.0f, 0.0f)
                               : (n > 1 ? points[1] - points[0] : Zek::Vector3(0.0f, 1.0f, 0.0f));
        }
        else
        {
            Zek::Vector3 step = points[i] - points[i - 1];
            arc += step.Normalize();
            // Normalize returns the segment's length for arc and leaves step as a unit vector. An
            // inner sample adds the two unit directions, so its ring halves the bend: (1, 0, 0)
            // followed by (0, 1, 0) gives (1, 1, 0). The last sample has no next segment and uses
            // the one before it.
            t = i == n - 1 ? step : step + Zek::Normalized(points[i + 1] - points[i]);
        }
        Zek::Vector3::BuildFrame(t, a, b, i == 0);
        info.localFrames[i] = {points[i], b, t, a};
        BranchFrame& wf = info.worldFrames[i];
        wf.position = world.TransformPoint(points[i]);
        wf.b = world.TransformDirection(b);
        wf.t = world.TransformDirection(t);
        wf.a = world.TransformDirection(a);
        if (!tube)
            continue;

        // Both texture coordinates follow the length along the branch, not the sample number, so
        // uneven sampling does not stretch the bark. Twist shifts u by the same length, winding
        // the texture round the tube.
        const float uStart = arc * level.twist;
        const float v = arc * level.tile.y;
        const float r = branch.GetRadius(params[i], *this, d);
        const float displacementScale = level.displacementCurve.Get(params[i]);
        MeshVertex* ring = &vertices[static_cast<size_t>(i * ringSize)];
        for (int k = 0; k < sides; ++k)
        {
            const float angle = static_cast<float>(k) * angleStep;
            const Zek::Vector3 normal = wf.a * std::cos(angle) + wf.b * std::sin(angle);
            MeshVertex& vert = ring[k];
            vert.colour = kWhite;
            vert.normal = normal;
            vert.tangent = ComputeTangent(normal, -wf.t);
            vert.position = wf.position + normal * (r + displacementScale * level.random.Spread(level.displacement));
            vert.uv = Zek::Vector2(uStart + static_cast<float>(k) * uStep, v);
        }
        // Copied, not computed again: another random displacement would open the seam. The new u
        // equals uStart + sides * uStep.
        ring[sides] = ring[0];
        ring[sides].uv.x = uStart + level.tile.x;
    }

    // Children start on this branch's shape; one past the last sample takes the last sample's frame.
    for (TreeBranch* child : branch.children)
    {
        if (n == 0)
        {
            child->localTransform = Zek::Matrix4::Translation(branch.shape.Evaluate(child->time));
            continue;
        }
        // Finds the first sample at or past the child's start. With params 0, 0.5 and 1, a time of
        // 0.6 takes sample 2; a time of 1.2 also ends at sample 2, with tc cut to 1.
        int i = 0;
        while (i < n && params[i] < child->time)
            ++i;
        const float tc = i < n ? child->time : params[n - 1];
        if (i == n)
            i = n - 1;
        // The child's x axis points back along this branch. Crossing with the frame's b gives z,
        // and z cross x gives a y at right angles to both, so the three form a right-handed set.
        const Zek::Vector3 x = Zek::Normalized(-branch.shape.EvaluateFirstDerivative(tc));
        const Zek::Vector3 z = Zek::Normalized(x.Cross(info.localFrames[i].b));
        const Zek::Vector3 y = Zek::Normalized(z.Cross(x));
        child->localTransform = Zek::Matrix4::FromAxes(x, y, z, branch.shape.Evaluate(tc));
    }

    if (!tube)
        return;

    const BranchFrame& tip = info.worldFrames[n - 1];
    MeshVertex& tipVertex = vertices[static_cast<size_t>(n * ringSize)];
    // The tip lies at the centre of the last ring, and the closing triangles run from that ring to
    // it.
    tipVertex.position = tip.position;
    tipVertex.colour = kWhite;
    tipVertex.normal = tip.t;
    tipVertex.tangent = ComputeTangent(tip.t, tip.b.Cross(tip.t));
    tipVertex.uv = Zek::Vector2(0.0f, arc * level.tile.y);

    // Welding needs the second ring for its ray directions, so it waits until all rings are
    // placed. A parent without triangles offers no surface, and the ring then stays where it is.
    if (level.weld && branch.parent && branch.parent->info && branch.parent->info->indexCount > 0)
        WeldFirstRing(vertices, ringSize, *branch.parent->info, geometry);

    indices.reserve(static_cast<size_t>(sides * 6 * (n - 1) + sides * 3));
    for (int i = 0; i + 1 < n; ++i)
    {
        const int m = i * ringSize;
        for (int k = 0; k < sides; ++k)
        {
            // For k = sides - 1, q + 1 is the seam copy, so no index has to wrap round. With 4
            // sides and ringSize 5, q = 3 gives the triangles 3, 4, 8 and 4, 9, 8.
            const int q = m + k;
            const uint16_t tri[6] = {uint16_t(q),
                                     uint16_t(q + 1),
                                     uint16_t(q + ringSize),
                                     uint16_t(q + 1),
                                     uint16_t(q + ringSize + 1),
                                     uint16_t(q + ringSize)};
            indices.insert(indices.end(), tri, tri + 6);
        }
    }
    const int m = (n - 1) * ringSize;
    for (int k = 0; k < sides; ++k)
    {
        const uint16_t tri[3] = {uint16_t(m + k), uint16_t(m + k + 1), uint16_t(n * ringSize)};
        indices.insert(indices.end(), tri, tri + 3);
    }
}
