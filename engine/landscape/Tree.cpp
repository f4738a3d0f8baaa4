/*
 * Loads a tree description from XML into a CTree and provides the branch queries that work on it.
 * LoadXml clears the tree, reads the material and card views, and for a full load adds the frond
 * generators, the branch hierarchy and the per-level settings. The tree owns its generators and
 * its root, and each branch owns its children, so Clear frees everything from there. Absent
 * attributes take the defaults given at each read; counts that exceed the fixed arrays are cut,
 * while too many sides on a level make the load report failure.
 */
#include "engine/landscape/Tree.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Xml.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

const Zek::CXmlNode* FirstElement(const Zek::CXmlNode* node)
{
    // Accepts a null node and returns null for it, which lets ReadCardViews pass on an absent
    // element. NextElement needs a real node.
    for (const Zek::CXmlNode* c = node ? node->GetFirstChild() : nullptr; c; c = c->GetNext())
        if (c->GetKind() == Zek::XML_ELEMENT)
            return c;
    return nullptr;
}

const Zek::CXmlNode* NextElement(const Zek::CXmlNode* node)
{
    for (const Zek::CXmlNode* c = node->GetNext(); c; c = c->GetNext())
        if (c->GetKind() == Zek::XML_ELEMENT)
            return c;
    return nullptr;
}

// Files saved by the old editor carry absolute texture paths; the part from the textures folder on is
// what still holds, one folder up from the tree files.
void RewriteTexturePath(Zek::CStrL& name)
{
    if (name.IsEmpty() || name == "$flat_dxt5nm")
        return;
    // "/old/work/textures/bark.tga" becomes "../textures/bark.tga". A name without "/textures/" is
    // left as it is.
    const char* found = std::strstr(name.GetBuffer(), "/textures/");
    if (!found)
        return;
    // Built in a separate string, because found points into the buffer of name, which the
    // assignment replaces.
    Zek::CStrL rewritten("..");
    rewritten.Append(found);
    name = rewritten;
}

void ReadGenerator(const Zek::CXmlNode* e, FrondGenerator& g)
{
    g.enabled = e->GetAttributeBool("Enabled", true);
    g.level = e->GetAttributeInt("Level", 0);
    g.start = e->GetAttributeFloat("Start", 0.0f);
    g.stop = e->GetAttributeFloat("Stop", 1.0f);
    g.density = e->GetAttributeFloat("Density", 2.0f);
    g.frondFreq = e->GetAttributeFloat("FrondFreq", 1.0f);
    g.offset = e->GetAttributeFloat("Offset", 0.0f);
    g.orientationOffs = e->GetAttributeFloat("OrientationOffs", 0.0f);
    g.orientationArc = e->GetAttributeFloat("OrientationArc", 1.0f);
    g.length = e->GetAttributeVec2("Length", Zek::Vector2(1.0f, 0.0f));
    g.angleVar = e->GetAttributeFloat("AngleVar", 0.0f);
    g.roll = e->GetAttributeVec2("Roll", Zek::Vector2(0.0f, 0.0f));
    g.forceAccuracy = e->GetAttributeInt("ForceAccuracy", 8);
    g.gravityStrength = e->GetAttributeVec2("GravityStrength", Zek::Vector2(0.0f, 0.0f));
    g.gravityDir = e->GetAttributeVec3("GravityDir", Zek::Vector3(0.0f, -1.0f, 0.0f));
    g.curlStrength = e->GetAttributeFloat("CurlStrength", 0.0f);
    g.disturbanceStrength = e->GetAttributeVec2("DisturbanceStrength", Zek::Vector2(0.0f, 0.0f));
    g.width = e->GetAttributeVec2("Width", Zek::Vector2(1.0f, 0.0f));
    g.height = e->GetAttributeVec2("Height", Zek::Vector2(1.0f, 0.0f));
    g.scaleWithLength = e->GetAttributeBool("ScaleWithLength", true);
    g.blades = e->GetAttributeInt("Blades", 1);
    g.bladesSeparation = e->GetAttributeVec2("BladesSeparation", Zek::Vector2(1.0f, 0.0f));
    g.sphereNormals = e->GetAttributeBool("SphereNormals", true);
    g.normalsTween = e->GetAttributeFloat("NormalsTween", 0.0f);
    g.tessLength = e->GetAttributeFloat("TessLength", 1.0f);
    g.tessWidth = e->GetAttributeFloat("TessWidth", 1.0f);

    // Several names serve twice: "Density", "FrondFreq", "Length", "Offset" and "Blades" are
    // scalar attributes above and curve names here, read into different fields.
    ReadCurve("Density", e, g.densityCurve);
    ReadCurve("FrondFreq", e, g.frondFreqCurve);
    ReadCurve("Length", e, g.lengthCurve);
    ReadCurve("Offset", e, g.offsetCurve);
    ReadCurve("Angle", e, g.angleCurve);
    ReadCurve("RollParent", e, g.rollParent);
    ReadCurve("RollMe", e, g.rollMe);
    ReadCurve("GravityParent", e, g.gravityParent);
    ReadCurve("GravityMe", e, g.gravityMe);
    ReadCurve("CurlParent", e, g.curlParent);
    ReadCurve("CurlMe", e, g.curlMe);
    ReadCurve("DisturbanceParent", e, g.disturbanceParent);
    ReadCurve("DisturbanceMe", e, g.disturbanceMe);
    ReadCurve("WidthParent", e, g.widthParent);
    ReadCurve("WidthMe", e, g.widthMe);
    ReadCurve("HeightParent", e, g.heightParent);
    ReadCurve("HeightMe", e, g.heightMe);
    ReadCurve("Contour", e, g.contour);
    ReadCurve("Blades", e, g.bladesCurve);
}

}  // namespace

// An even angle combined with an even height z spreads the directions evenly over the sphere; r is
// the radius of the circle at that height, 0.8 for z = 0.6. z has to stay within -1 and 1, or the
// root is not a number. Swapping the two draws would change the vectors that a given random
// sequence yields.
Zek::Vector3 TreeRandom::UnitVector()
{
    const float angle = Range(0.0f, 2.0f * Zek::kPi);
    const float z = Signed();
    const float r = std::sqrt(1.0f - z * z);
    return Zek::Vector3(r * std::cos(angle), r * std::sin(angle), z);
}

TreeBranch::TreeBranch()
{
    // A new branch starts as a straight line of 5 units along y.
    shape.AppendKey(0.0f, Zek::Vector3(0.0f, 0.0f, 0.0f));
    shape.AppendKey(1.0f, Zek::Vector3(0.0f, 5.0f, 0.0f));
    localTransform.SetIdentity();
    worldTransform.SetIdentity();
}

// Deletes the whole subtree recursively, so a branch that hangs on a parent must not be deleted by
// itself, or the parent would delete it again.
TreeBranch::~TreeBranch()
{
    for (TreeBranch* child : children)
        delete child;
}

// Counts the steps up to the root: the trunk is 0 and its direct children are 1.
int TreeBranch::GetLevel() const
{
    int level = 0;
    for (const TreeBranch* p = parent; p; p = p->parent)
        ++level;
    return level;
}

// Counts this branch as well, so a branch without children has depth 1.
int TreeBranch::GetDepth() const
{
    int deepest = 0;
    for (const TreeBranch* child : children)
    {
        const int d = child->GetDepth();
        if (d > deepest)
            deepest = d;
    }
    return deepest + 1;
}

// Radii below the trunk are fractions of the parent's radius at the point where the branch leaves
// it, given by time. With curves at 1 and level radii of 0.2 and 0.9, the trunk has 0.2, a child
// 0.18 and, with 0.9 again, a grandchild 0.162. The caller passes the level, which drops by one on
// the way up; the clamp keeps the table access in range, and the root ends the recursion.
float TreeBranch::GetRadius(float t, const CTree& tree, int level) const
{
    if (level < 0)
        level = 0;
    if (level >= kTreeMaxLevels)
        level = kTreeMaxLevels - 1;
    float r = radiusCurve.Evaluate(t) * tree.GetLevel(level).radius;
    if (parent)
        r *= parent->GetRadius(time, tree, level - 1);
    return r;
}

FrondGenerator::FrondGenerator()
    : densityCurve(0, 1, "Density"), frondFreqCurve(0, 1, "Frond Freq"), lengthCurve(0, 4, "Length"),
      offsetCurve(0, 1, "Offset"), angleCurve(0, 0, "Start angle"), rollParent(0, 1, "Roll along parent"),
      rollMe(0, 1, "Roll along frond"), gravityParent(1, 1, "Gravity along parent"),
      gravityMe(1, 1, "Gravity along frond"), curlParent(1, 1, "Curl along parent"), curlMe(1, 1, "Curl along frond"),
      disturbanceParent(0, 1, "Disturb along parent"), disturbanceMe(0, 1, "Disturb along frond"),
      widthParent(0, 1, "Width along parent"), widthMe(0, 1, "Width along frond"),
      heightParent(0, 1, "Height along parent"), heightMe(0, 1, "Height along frond"), contour(0, 0, "Frond contour"),
      bladesCurve(0, 1, "Blade Count")
{
}

CTree::CTree() = default;

CTree::~CTree()
{
    Clear();
}

void CTree::Clear()
{
    // Deleting the root frees the hierarchy below it; the generators hang on the tree itself and
    // are deleted one by one. Branch pointers obtained earlier are invalid afterwards.
    delete mRoot;
    mRoot = nullptr;
    for (FrondGenerator* g : mFrondGenerators)
        delete g;
    mFrondGenerators.Clear();
    mLevelCount = 0;
    mCardViews.count = 0;
    mPath.Clear();
    mSkippedDeepBranches = false;
    mUnbuildable = false;
}

// Gives the branch to the parent, which deletes it later. Without a parent the caller keeps it.
// The branch must not already hang on another parent, since it is not detached here.
void CTree::AddBranch(TreeBranch* branch, TreeBranch* parent)
{
    branch->parent = parent;
    if (parent)
        parent->children.Add(branch);
}

// Writes at most max borrowed pointers, so out needs room for that many. Parents come before their
// children, also when the list is cut short: a trunk A with children B and C, where B has a child
// D, gives A, B, D, C.
int CTree::CollectBranches(TreeBranch** out, int max) const
{
    if (!mRoot || max <= 0)
        return 0;
    // Pre-order with an explicit stack: children pushed last to first so the first is taken next.
    std::vector<TreeBranch*> stack{mRoot};
    int count = 0;
    while (!stack.empty() && count < max)
    {
        TreeBranch* b = stack.back();
        stack.pop_back();
        out[count++] = b;
        for (int i = b->children.Count() - 1; i >= 0; --i)
            stack.push_back(b->children[i]);
    }
    return count;
}

// Returns the file's version, or 0 when the file cannot be read or the tree cannot be built. A
// version outside the expected range is just logged, and reading goes on. A file without "Ver"
// counts as version 0, so it also returns 0.
int CTree::LoadXml(const char* path, bool full)
{
    Clear();
    std::unique_ptr<Zek::CXmlDocument> doc(new Zek::CXmlDocument());
    const Zek::CXmlNode* root = path ? doc->LoadFile(path) : nullptr;
    if (!root)
    {
        gLog.Warning("Could not load tree: %s", path ? path : "");
        return 0;
    }
    // Set before the readers run, because the texture name check and their warnings use it.
    mPath = path;
    const int version = root->GetAttributeInt("Ver", 0);
    if (version < 6)
        gLog.Warning("Trying to load a tree file with version %d. Expected version %d. Consider re-saving the tree "
                     "file(%s)",
                     version, kTreeVersion, path);
    else if (version > kTreeVersion)
        gLog.Warning("Trying to load a tree file with version %d. Expected version %d. Consider re-building "
                     "application",
                     version, kTreeVersion);

    ReadMaterial(root, version);
    ReadCardViews(root, version);
    mVersion = version;
    // A partial load ends here with the material and card views filled and no branches or
    // generators.
    if (!full)
        return version;

    ReadFrondGenerators(root);
    if (const Zek::CXmlNode* branches = root->FindElement("Branches"))
    {
        // The first element becomes the trunk; further elements beside it are not read.
        if (const Zek::CXmlNode* trunk = FirstElement(branches))
            mRoot = ReadBranch(trunk, nullptr, 0);
    }
    ReadLevels(root);
    if (mSkippedDeepBranches)
        gLog.Warning("Tree %s: branches deeper than %d levels are left out", path, kTreeMaxLevels);
    // ReadLevels sets the flag, so the result is known after it has run. The data already read
    // stays in the tree.
    return mUnbuildable ? 0 : version;
}

void CTree::ReadMaterial(const Zek::CXmlNode* root, int version)
{
    const Zek::CXmlNode* m = root->FindElement("Material");
    if (!m)
        return;
    mMaterial.wind = m->GetAttributeFloat("Wind", 1.0f);
    mMaterial.alphaRef = m->GetAttributeFloat("AlphaRef", 0.5f);
    mMaterial.branchA = m->GetAttribute("BranchA", "$default");
    mMaterial.branchN = m->GetAttribute("BranchN", "$flat_dxt5nm");
    mMaterial.leafA = m->GetAttribute("LeafA", "$default");
    mMaterial.leafN = m->GetAttribute("LeafN", "$flat_dxt5nm");
    // Runs before the containment check below: an old absolute path is first made relative and can
    // then pass, whereas the other way round it would be replaced by the default.
    if (version < kTreeVersion)
    {
        RewriteTexturePath(mMaterial.branchA);
        RewriteTexturePath(mMaterial.branchN);
        RewriteTexturePath(mMaterial.leafA);
        RewriteTexturePath(mMaterial.leafN);
    }
    // Textures lie beside the tree files or one folder up ("../textures/"), never further out.
    const char* const defaults[] = {"$default", "$flat_dxt5nm", "$default", "$flat_dxt5nm"};
    // Both arrays share one index, so each name falls back to the default of its own slot.
    Zek::CStrL* const names[] = {&mMaterial.branchA, &mMaterial.branchN, &mMaterial.leafA, &mMaterial.leafN};
    for (int i = 0; i < 4; ++i)
        if (!Zek::IsContainedFileName(names[i]->GetBuffer(), 1, mPath.GetBuffer()))
            *names[i] = defaults[i];
}

void CTree::ReadCardViews(const Zek::CXmlNode* root, int version)
{
    std::memset(mCardViews.records, 0, sizeof(mCardViews.records));
    // Older versions get a fixed layout of three side views and a top view, with the records left
    // at zero.
    if (version < 6)
    {
        mCardViews.views = 3;
        mCardViews.topView = true;
        mCardViews.count = 4;
        return;
    }
    const Zek::CXmlNode* cv = root->FindElement("CardViews");
    // The empty node answers with the defaults, so a file without "CardViews" gets three views and
    // a top view.
    const Zek::CXmlNode* source = cv ? cv : &Zek::gXmlEmptyNode;
    int views = source->GetAttributeInt("Views", 3);
    if (views < 0)
    {
        gLog.Warning("Tree %s: %d card views read as none", mPath.GetBuffer(), views);
        views = 0;
    }
    // Limited before the top view is added, so a huge number in the file cannot overflow the sum.
    if (views > kTreeMaxCardViews)
        views = kTreeMaxCardViews;
    const bool topView = source->GetAttributeBool("TopView", true);
    int count = views + (topView ? 1 : 0);
    // This happens when the side views fill the limit and a top view comes on top. The last side
    // view gives way, which keeps count equal to views plus the top view.
    if (count > kTreeMaxCardViews)
    {
        count = kTreeMaxCardViews;
        views = kTreeMaxCardViews - 1;
    }
    mCardViews.views = views;
    mCardViews.topView = topView;
    mCardViews.count = count;

    const Zek::CXmlNode* child = FirstElement(cv);
    // The record index follows the element's position: one without "Poly" still takes up its index
    // and leaves a zero record.
    for (int i = 0; i < count && child; ++i, child = NextElement(child))
    {
        const Zek::CXmlNode* poly = child->FindElement("Poly");
        if (!poly)
            continue;
        TreeCardView& r = mCardViews.records[i];
        r.pos = poly->GetAttributeVec2i("Pos", Zek::Vector2i(0, 0));
        r.size = poly->GetAttributeVec2i("Size", Zek::Vector2i(0, 0));
        r.root = poly->GetAttributeVec2("Root", Zek::Vector2(0.0f, 0.0f));
        r.world = poly->GetAttributeVec2("World", Zek::Vector2(0.0f, 0.0f));
        int points = 0;
        for (const Zek::CXmlNode* p = FirstElement(poly); p && points < kTreeMaxCardPoints; p = NextElement(p))
            r.points[points++] = p->GetAttributeVec2("Pos", Zek::Vector2(0.0f, 0.0f));
        // The outline is drawn from the points array: a count past what was read would reach stale zeros
        // or past the record.
        const int announced = poly->GetAttributeInt("NPoints", 0);
        // With 6 points read, an announced 9 becomes 6 and -1 becomes 0, both with a warning; an
        // announced 4 stays 4.
        r.nPoints = announced < 0 ? 0 : (announced > points ? points : announced);
        if (announced != r.nPoints)
            gLog.Warning("Tree %s: card view %d announces %d points and has %d", mPath.GetBuffer(), i, announced,
                         points);
    }
}

void CTree::ReadFrondGenerators(const Zek::CXmlNode* root)
{
    const Zek::CXmlNode* fg = root->FindElement("FrondGenerators");
    if (!fg)
        return;
    mDarkening = fg->GetAttributeFloat("Darkening", 0.0f);
    for (const Zek::CXmlNode* e = FirstElement(fg); e; e = NextElement(e))
    {
        FrondGenerator* g = new FrondGenerator();
        ReadGenerator(e, *g);
        mFrondGenerators.Add(g);
    }
}

TreeBranch* CTree::ReadBranch(const Zek::CXmlNode* element, TreeBranch* parent, int level)
{
    TreeBranch* branch = new TreeBranch();
    // Attached before its children are read, so the new branch belongs to its parent from the
    // start. For the trunk the parent is null, and LoadXml keeps the returned pointer.
    AddBranch(branch, parent);
    branch->time = element->GetAttributeFloat("Time", 0.5f);
    ReadVectorCurve("Shape", element, branch->shape);
    ReadCurve("Radius", element, branch->radiusCurve);
    int position = 0;
    for (const Zek::CXmlNode* c = FirstElement(element); c; c = NextElement(c), ++position)
    {
        // The first two elements are skipped by position, as the curves were read by name above.
        // From the third on, an element is taken as a child branch whatever its name, so the
        // curves have to come first in the file.
        if (position < 2)
            continue;
        if (level + 1 >= kTreeMaxLevels)
        {
            mSkippedDeepBranches = true;
            // The remaining siblings would be just as deep, so the loop ends. LoadXml logs one
            // warning for the whole tree.
            break;
        }
        ReadBranch(c, branch, level + 1);
    }
    return branch;
}

void CTree::ReadLevels(const Zek::CXmlNode* root)
{
    const Zek::CXmlNode* levels = root->FindElement("Levels");
    if (!levels)
        return;
    int i = 0;
    for (const Zek::CXmlNode* e = FirstElement(levels); e; e = NextElement(e), ++i)
    {
        if (i >= kTreeMaxLevels)
        {
            gLog.Warning("Tree %s: only the first %d level records are read", mPath.GetBuffer(), kTreeMaxLevels);
            break;
        }
        TreeLevel& l = mLevels[i];
        l.tesselation = e->GetAttributeFloat("Tesselation", 0.2f);
        l.sides = e->GetAttributeInt("Sides", 4);
        // The number is kept and the tree is marked as one that cannot be built; the remaining
        // levels are still read.
        if (l.sides > kTreeMaxSides)
        {
            gLog.Warning("Tree %s: level %d has %d sides, more than a branch mesh holds (%d): the tree cannot be "
                         "built",
                         mPath.GetBuffer(), i, l.sides, kTreeMaxSides);
            mUnbuildable = true;
        }
        l.radius = e->GetAttributeFloat("Radius", -1.0f);
        // A negative or absent radius takes the default: 0.2 as the trunk's own size, 0.9 as the
        // fraction of the parent's radius for later levels, matching the product in GetRadius.
        if (l.radius < 0.0f)
            l.radius = i == 0 ? 0.2f : 0.9f;
        l.tile = e->GetAttributeVec2("Tile", Zek::Vector2(1.0f, 1.0f));
        l.twist = e->GetAttributeFloat("Twist", 0.0f);
        l.displacement = e->GetAttributeFloat("Displacement", 0.0f);
        l.weld = e->GetAttributeBool("Weld", true);
        ReadCurve("Displacement", e, l.displacementCurve);
        // Updated with each record, so it holds the number of records actually read when the loop
        // stops at the limit.
        mLevelCount = i + 1;
    }
}
