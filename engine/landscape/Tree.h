#pragma once
// Procedural trees. A tree file (XML, "Ver" up to 7) describes a hierarchy of branches, branch
// parameters per depth, frond generators that grow leaf blades along the branches, four textures and
// the card views. CTree is the short-lived working object it is read into: the foliage system reads a
// file's header into one CTree to load the cached meshes (TreeGeometry.h), or the whole file into
// another and calls Generate when no cache can be used. Generation is deterministic: every level and
// frond generator has its own random source, reset at the start, drawn in a fixed order.
//
// File layout (element names ignore case; the root may have any name; booleans "false" or "0" are
// false, anything else true; vectors are numbers separated by blanks; curves use ScalarSpline.h's text):
//   root: "Ver"
//   "Material": "Wind", "AlphaRef", "BranchA", "BranchN", "LeafA", "LeafN"
//   "CardViews" (version 6 on): "Views", "TopView"; one child per record whose "Poly" child holds
//       "Pos", "Size", "Root", "World", "NPoints" and one child per outline point ("Pos")
//   "FrondGenerators": "Darkening"; one child per generator (attributes and curves of FrondGenerator)
//   "Branches": first child is the trunk: "Time", then the elements "Shape" and "Radius", then every
//       further element child is a child branch, whatever its name
//   "Levels": one child per depth with the TreeLevel attributes and a "Displacement" curve
//
// Limits: 16 depths (deeper branches are not read), 512 branches, 256 samples along a branch, 128
// along a frond, 64 across a blade, and each of the two meshes below 65,536 vertices (16-bit indices).
//
// Main thread only, while a course loads.

#include "engine/landscape/ScalarSpline.h"

#include "engine/core/Array.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Spline.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/render/MeshData.h"

#include <cstdint>
#include <vector>

namespace Zek
{
class CXmlNode;
}
class CTree;
class TreeGeometry;
struct BranchInfo;

constexpr int kTreeVersion = 7;
constexpr int kTreeMaxLevels = 16;
constexpr int kTreeMaxBranches = 512;
constexpr int kTreeMaxBranchSamples = 256;
constexpr int kTreeMaxFrondSamples = 128;
constexpr int kTreeMaxContourSamples = 64;
constexpr int kTreeMaxCardViews = 8;
constexpr int kTreeMaxCardPoints = 8;
constexpr int kTreeMaxMeshVertices = 65536;
// Two rings and the tip of a branch must fit one mesh: a level with more sides cannot be built.
constexpr int kTreeMaxSides = (kTreeMaxMeshVertices - 1) / 2 - 1;

// The random source of one level or frond generator: a 32-bit linear congruential state.
struct TreeRandom
{
    uint32_t state = 0;

    // state = state * 69069 + 1; the low 15 bits of the new state.
    int Next()
    {
        state = state * 69069u + 1u;
        return static_cast<int>(state & 0x7FFFu);
    }
    float Unit() { return static_cast<float>(Next()) / 32768.0f; }  // [0, 1)
    float Signed() { return 2.0f * Unit() - 1.0f; }                 // [-1, 1)
    float Spread(float a) { return Signed() * a; }
    float Range(float a, float b) { return a + Unit() * (b - a); }
    float Vary(float value, float variation) { return value + Spread(variation); }
    float Vary(const Zek::Vector2& v) { return Vary(v.x, v.y); }
    float VaryPositive(const Zek::Vector2& v)
    {
        const float r = Vary(v);
        return r > 0.0f ? r : 0.0f;
    }
    Zek::Vector3 UnitVector();
};

// Branch parameters of one depth (0 = trunk).
struct TreeLevel
{
    float tesselation = 0.2f;  // sampling tolerance of the centre line, metres
    int sides = 4;             // vertices around a ring
    float radius = 0.2f;       // trunk: metres; deeper: factor on the parent's radius
    Zek::Vector2 tile{1.0f, 1.0f};
    float twist = 0.0f;
    float displacement = 0.0f;
    CScalarSpline displacementCurve{CScalarSpline::Kind_Unit, 1, "Displacement along branch"};
    bool weld = true;
    TreeRandom random;
};

class TreeBranch
{
public:
    TreeBranch();
    ~TreeBranch();
    TreeBranch(const TreeBranch&) = delete;
    TreeBranch& operator=(const TreeBranch&) = delete;

    int GetLevel() const;  // ancestors; the trunk is 0
    int GetDepth() const;  // 1 + the deepest child's depth
    // The raw radius curve at t times the level's radius, times the parent's radius where this branch
    // starts.
    float GetRadius(float t, const CTree& tree, int level) const;

    TreeBranch* parent = nullptr;
    Zek::TArray<TreeBranch*> children;  // owned
    float time = 0.5f;                  // where on the parent's shape this branch starts
    Zek::TSpline_CatmullRom<Zek::Vector3> shape;
    CScalarSpline radiusCurve{CScalarSpline::Kind_Unit, 4, "Radius"};
    Zek::Matrix4 localTransform;
    Zek::Matrix4 worldTransform;
    Zek::TSpline_CatmullRom<Zek::Vector3> worldShape;
    BranchInfo* info = nullptr;
};

struct TreeMaterial
{
    Zek::CStrL branchA = "$default";
    Zek::CStrL branchN = "$flat_dxt5nm";
    Zek::CStrL leafA = "$default";
    Zek::CStrL leafN = "$flat_dxt5nm";
    float alphaRef = 0.5f;
    float wind = 1.0f;
};

// One card (billboard) view, 100 bytes, handed to the foliage system unchanged.
struct TreeCardView
{
    Zek::Vector2i pos;
    Zek::Vector2i size;
    Zek::Vector2 root;
    Zek::Vector2 world;
    int32_t nPoints;
    Zek::Vector2 points[kTreeMaxCardPoints];
};
static_assert(sizeof(TreeCardView) == 100, "a card view record is 100 bytes");

struct TreeCardViews
{
    TreeCardView records[kTreeMaxCardViews];
    int count = 0;  // side views first, then the top view
    int views = 3;  // side views
    bool topView = true;
};

struct FrondGenerator
{
    FrondGenerator();

    bool enabled = true;
    int level = 0;
    float start = 0.0f;
    float stop = 1.0f;
    float density = 2.0f;
    float frondFreq = 1.0f;
    float offset = 0.0f;
    float orientationOffs = 0.0f;
    float orientationArc = 1.0f;
    Zek::Vector2 length{1.0f, 0.0f};
    float angleVar = 0.0f;
    Zek::Vector2 roll{0.0f, 0.0f};
    int forceAccuracy = 8;
    Zek::Vector2 gravityStrength{0.0f, 0.0f};
    Zek::Vector3 gravityDir{0.0f, -1.0f, 0.0f};
    float curlStrength = 0.0f;
    Zek::Vector2 disturbanceStrength{0.0f, 0.0f};
    Zek::Vector2 width{1.0f, 0.0f};
    Zek::Vector2 height{1.0f, 0.0f};
    bool scaleWithLength = true;
    int blades = 1;
    Zek::Vector2 bladesSeparation{1.0f, 0.0f};
    bool sphereNormals = true;
    float normalsTween = 0.0f;
    float tessLength = 1.0f;
    float tessWidth = 1.0f;

    CScalarSpline densityCurve, frondFreqCurve, lengthCurve, offsetCurve, angleCurve, rollParent, rollMe, gravityParent,
        gravityMe, curlParent, curlMe, disturbanceParent, disturbanceMe, widthParent, widthMe, heightParent, heightMe,
        contour, bladesCurve;

    // Derived when placement starts.
    TreeRandom random;
    float step = 1.0f / 9.0f;
    int contourCount = 0;
    float contourValues[kTreeMaxContourSamples] = {};
    float contourParams[kTreeMaxContourSamples] = {};
};

// Position and orthonormal axes of a branch or frond centre line at one sample.
struct BranchFrame
{
    Zek::Vector3 position;
    Zek::Vector3 b;
    Zek::Vector3 t;
    Zek::Vector3 a;
};

struct BranchInfo
{
    TreeBranch* branch = nullptr;
    Zek::TPodArray<BranchFrame> localFrames;
    Zek::TPodArray<BranchFrame> worldFrames;
    int vertexBase = 0;
    int indexBase = 0;
    int vertexCount = 0;
    int indexCount = 0;
    int sampleCount = 0;
    int ringSize = 0;
};

struct FrondInstance
{
    FrondGenerator* generator = nullptr;
    Zek::TSpline_CatmullRom<Zek::Vector3> centreline;
    float length = 0.0f;
    float t = 0.0f;
    float u = 0.0f;
    Zek::Vector3 direction;
    Zek::Vector3 position;
    int vertexBase = 0;
    int indexBase = 0;
    int vertexCount = 0;
    int indexCount = 0;
};

// The scratch of one generation, owned by the caller.
struct TreeBuildData
{
    std::vector<BranchInfo> branches;  // generation order
    std::vector<FrondInstance> fronds;

    void GrowFronds();
    void BuildFrondMeshes(const CTree& tree, TreeGeometry& geometry);
};

class CTree
{
public:
    CTree();
    ~CTree();
    CTree(const CTree&) = delete;
    CTree& operator=(const CTree&) = delete;

    // Reads the file and returns its version, or 0 when it cannot be read (also for a file without a
    // version, and for a full load of a file whose counts no mesh can hold). The header load (full false)
    // reads only the version, the material and the card views.
    int LoadXml(const char* path, bool full);
    // Drops the branches, the generators, the level count, the card view records and the path; level
    // records, material and card view settings keep their values.
    void Clear();

    // Builds the branch and frond meshes, bounds, GPU buffers and card views into the geometry.
    void Generate(TreeBuildData& data, TreeGeometry& geometry);
    // Reads a cache file written for this tree; false (with a warning box) when it is missing or
    // damaged. The tree needs only its header.
    static bool LoadBinary(TreeGeometry& geometry, const char* path, const CTree& tree);

    void AddBranch(TreeBranch* branch, TreeBranch* parent);
    // The branches in pre-order, at most max.
    int CollectBranches(TreeBranch** out, int max) const;

    TreeBranch* GetRoot() const { return mRoot; }
    TreeLevel& GetLevel(int depth) { return mLevels[depth]; }
    const TreeLevel& GetLevel(int depth) const { return mLevels[depth]; }
    int GetLevelCount() const { return mLevelCount; }
    TreeMaterial& GetMaterial() { return mMaterial; }
    const TreeMaterial& GetMaterial() const { return mMaterial; }
    const TreeCardViews& GetCardViews() const { return mCardViews; }
    const Zek::TArray<FrondGenerator*>& GetFrondGenerators() const { return mFrondGenerators; }
    float GetDarkening() const { return mDarkening; }
    int GetVersion() const { return mVersion; }
    const Zek::CStrL& GetPath() const { return mPath; }

private:
    TreeBranch* ReadBranch(const Zek::CXmlNode* element, TreeBranch* parent, int level);
    void ReadMaterial(const Zek::CXmlNode* root, int version);
    void ReadCardViews(const Zek::CXmlNode* root, int version);
    void ReadFrondGenerators(const Zek::CXmlNode* root);
    void ReadLevels(const Zek::CXmlNode* root);
    void BuildBranchMesh(BranchInfo& info, TreeBranch& branch, std::vector<MeshVertex>& vertices,
                         std::vector<uint16_t>& indices, const TreeGeometry& geometry);
    void PlaceFronds(TreeBuildData& data, TreeGeometry& geometry);

    TreeBranch* mRoot = nullptr;
    TreeLevel mLevels[kTreeMaxLevels];
    int mLevelCount = 0;
    TreeMaterial mMaterial;
    TreeCardViews mCardViews;
    Zek::TArray<FrondGenerator*> mFrondGenerators;  // owned, file order
    float mDarkening = 0.0f;
    int mVersion = 0;
    Zek::CStrL mPath;
    bool mSkippedDeepBranches = false;
    bool mUnbuildable = false;  // a count in the file no mesh can hold
};

// The vertex tangent from a normal and a direction along the surface: t = unit(N x V), with w = +1
// when (t x V) . N > 0, else -1.
Zek::Vector4 ComputeTangent(const Zek::Vector3& normal, const Zek::Vector3& direction);
