/*
 * Loads a course's tree types and brushes, places the trees of each terrain zone, and finds and
 * draws the visible ones as meshes or flat cards. Tree types must be loaded before a zone is set
 * up, because its records name types by index and take their boxes from them. A zone that is set
 * up is then registered in the zone tree, where ray and box queries start. For each view,
 * UpdateZoneVisibility fills a visible set, UpdateVisibility sorts it, and Render draws it by pass
 * and group.
 */
#include "engine/landscape/Foliage.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/DebugText.h"
#include "engine/core/File.h"
#include "engine/core/FileReadAhead.h"
#include "engine/framework/Engine.h"
#include "engine/core/FileStreamer.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Intersect.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Units.h"
#include "engine/core/Xml.h"
#include "engine/landscape/Tree.h"
#include "engine/landscape/TreeGeometry.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Program.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/StrokeFont.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/SceneQueries.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

CFoliage gFoliage;

CConsoleVar f_RenderBranches("f_RenderBranches", true);
CConsoleVar f_RenderFronds("f_RenderFronds", true);
CConsoleVar f_RenderCards("f_RenderCards", true);
CConsoleVar f_AlphaBlend("f_AlphaBlend", true);
CConsoleVar f_ReceiveShadow("f_ReceiveShadow", true);
CConsoleVar f_CastShadow("f_CastShadow", true);
// A value below 0 means no limit; otherwise RenderCards draws this many cells at most.
CConsoleVar f_MaxBoxes("f_MaxBoxes", -1, 1, -1);
CConsoleVar f_MaxMeshes("f_MaxMeshes", -1, 1, -1);
CConsoleVar f_WindAffect("f_WindAffect", 0.0015f, 1.0f, -1.0f);
// Read when a zone's cells are built, so a change affects zones set up afterwards and not those
// already standing.
CConsoleVar f_BucketSize("f_BucketSize", 250.0f, 1.0f, -1.0f);
CConsoleVar f_Debug("f_Debug", false);
CConsoleVar f_Sort("f_Sort", true);
// Multiplied by a tree's card size and added to f_LODRange, this gives the distance at which the
// mesh has fully given way to the card; see LodDistance.
CConsoleVar f_LODStart("f_LODStart", 70.0f, 1.0f, -1.0f);
// Width of the band before that distance in which mesh and card cross-fade.
CConsoleVar f_LODRange("f_LODRange", 8.0f, 1.0f, -1.0f);
CConsoleVar f_TranslucentStart("f_TranslucentStart", 0.0f, 1.0f, -1.0f);
// Length of the near band, counted from f_TranslucentStart, in which trees are blended: 0 to 11 by
// default.
CConsoleVar f_TranslucencyRange("f_TranslucencyRange", 11.0f, 1.0f, -1.0f);

// The position in this list is the material number, so the order has to match the TreeMaterial
// values: "TreeLeaf_AlphaTest" is 5 and "TreeCard_AlphaTest" is 10.
const char* const gTreeMaterialNames[CFoliage::kMaterialCount] = {"TreeBranch",
                                                                  "TreeBranch_AlphaTest",
                                                                  "TreeBranch_AlphaBlend",
                                                                  "TreeBranch_DepthOnly",
                                                                  "TreeBranch_DepthOnly_AlphaTest",
                                                                  "TreeLeaf_AlphaTest",
                                                                  "TreeLeaf_AlphaBlend",
                                                                  "TreeLeaf_DepthOnly_AlphaTest",
                                                                  "TreeLeaf_A2C",
                                                                  "TreeCard",
                                                                  "TreeCard_AlphaTest",
                                                                  "TreeCard_DepthOnly_AlphaTest",
                                                                  "Cast_TreeCard"};

namespace
{
enum TreeMaterial
{
    MAT_BRANCH = 0,
    MAT_BRANCH_ALPHATEST = 1,
    MAT_BRANCH_ALPHABLEND = 2,
    MAT_BRANCH_DEPTH = 3,
    MAT_BRANCH_DEPTH_ALPHATEST = 4,
    MAT_LEAF_ALPHATEST = 5,
    MAT_LEAF_ALPHABLEND = 6,
    MAT_LEAF_DEPTH_ALPHATEST = 7,
    MAT_CARD_ALPHATEST = 10,
};

// Uniform slots that CreateMaterials registers for each tree program. SLOT_TRANSITION changes its
// shape with the material: one float for branches, two for fronds, four for cards.
enum TreeSlot
{
    SLOT_TRANSITION = 13,
    SLOT_MODEL = 14,
    SLOT_ORIGO = 15,
    SLOT_WIND = 16,
    SLOT_ALPHA_REF = 17,
    SLOT_CAM_RIGHT = 18,
};

// Tells RenderBranches which factor to write: FADE_OUT falls towards the distance where the card
// takes over, FADE_IN rises with distance from the camera.
enum Fade
{
    FADE_NONE = 0,
    FADE_OUT = 1,
    FADE_IN = 2,
};

// Scratch memory from the engine's heap, or from the ordinary heap when the engine has none (tools, tests).
struct ScratchBlock
{
    void* data = nullptr;
    // Remembers where the block came from, so that it goes back to the same heap even if
    // gScratchHeap has changed between null and set. Either source may leave data null, which the
    // user of the block has to check.
    bool fromHeap = false;

    explicit ScratchBlock(int bytes)
    {
        if (gScratchHeap)
        {
            data = gScratchHeap->Alloc(bytes);
            fromHeap = true;
        }
        else
            data = std::malloc(static_cast<size_t>(bytes));
    }
    ~ScratchBlock()
    {
        if (fromHeap)
            gScratchHeap->Free(data);
        else
            std::free(data);
    }
    // A copy would free the same block twice.
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
};

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
void ReleaseTexture(Texture*& texture)
{
    if (texture)
        gResourceFactory.ReleaseTexture(&texture);
    texture = nullptr;
}

bool CentreOnAxisLessEqual(const Zek::CStaticBVH::Item& item, int axis, float mid)
{
    return (item.box.min[axis] + item.box.max[axis]) * 0.5f <= mid;
}

// The top 16 bits hold the sign, the exponent and 7 bits of the fraction. For values of zero or
// more, comparing them as integers orders the floats, coarsely: 1.0 gives 0x3F80, 2.0 gives
// 0x4000, and 1.001 still gives 0x3F80.
uint32_t HighBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u >> 16;
}

// Stable, so elements that compare equal keep the order in which the visibility pass found them.
template <class T, class Less>
void StableSort(Zek::TPodArray<T>& list, Less less)
{
    std::stable_sort(list.begin(), list.end(), less);
}

// Ray context of the segment query.
struct SegmentQuery
{
    CFoliage* foliage;
    bool boxesOnly;
};

void RayInstance(Zek::Ray& ray, void* payload);

// An instance's payload in the zone's own tree is just an index, so RayInstance needs the zone
// beside the query to resolve it.
struct ZoneRayContext
{
    FoliageZone* zone;
    SegmentQuery* query;
};

// Called for each zone the ray meets. It swaps the ray's user data for a context with this zone,
// casts through the zone's own tree, and puts the query back for the next zone.
void RayZone(Zek::Ray& ray, void* payload, const Zek::AABB&)
{
    auto* zone = static_cast<FoliageZone*>(payload);
    void* saved = ray.userData;
    ZoneRayContext context{zone, static_cast<SegmentQuery*>(saved)};
    ray.userData = &context;
    const uint8_t hitBefore = ray.hit;
    zone->bvh.RayCast(RayInstance, ray);
    // A hit from an earlier zone has to survive a miss in this one.
    ray.hit = ray.hit || hitBefore;
    ray.userData = saved;
}

void RayInstance(Zek::Ray& ray, void* payload)
{
    auto* context = static_cast<ZoneRayContext*>(ray.userData);
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(payload));
    // Payloads that do not name an instance of this zone are ignored.
    if (index < 0 || index >= context->zone->instances.Count())
        return;
    const FoliageInstance& inst = context->zone->instances[index];
    float d = -1.0f;
    if (context->query->boxesOnly)
        d = Zek::IntersectRayAABB(ray.origin, ray.direction, inst.box);
    else
    {
        if (inst.treeType >= context->query->foliage->treeTypes.Count())
            return;
        const FoliageTreeType& type = *context->query->foliage->treeTypes[inst.treeType];
        // In mesh mode a type without collision triangles cannot be hit; with boxesOnly its box
        // still counts.
        if (type.collision.IsEmpty())
            return;
        const Zek::Matrix4 m = inst.GetMatrix();
        // A fresh ray, so the mesh test cannot disturb the length, hit flag or user data of the
        // outer one. Only the returned distance is used.
        Zek::Ray local(ray.origin, ray.direction, ray.length);
        d = MeshCollision::RayCast(local, &type.collision, &m, nullptr);
    }
    // A negative distance is a miss. A hit shortens the ray, so later candidates have to be at
    // least as near: after a hit at 40, one at 60 is refused.
    if (d >= 0.0f && d <= ray.length)
    {
        ray.length = d;
        ray.hit = 1;
    }
}

// The tree files themselves: the header of the last tree read stays for its cache file; the finished
// geometry moves into the tree type.
class TreeFileSource final : public IFoliageTreeSource
{
public:
    // Has to come before LoadBinary for the same tree, because the header read here is what the
    // binary is loaded with. Returns the tree's version, 0 on failure.
    int ReadHeader(const char* path) override
    {
        mHeader.Clear();
        return mHeader.LoadXml(path, false);
    }
    bool LoadBinary(FoliageTreeType& type, const char* binPath) override
    {
        // Loaded into a local first, so a failing file leaves the type as it was.
        TreeGeometry geometry;
        if (!CTree::LoadBinary(geometry, binPath, mHeader))
            return false;
        MoveInto(geometry, type);
        return true;
    }
    // The slow way, without a binary: reads the whole tree description and builds the geometry
    // from it.
    bool Generate(const char* path, FoliageTreeType& type) override
    {
        CTree tree;
        if (tree.LoadXml(path, true) == 0)
            return false;
        TreeBuildData data;
        TreeGeometry geometry;
        tree.Generate(data, geometry);
        MoveInto(geometry, type);
        return true;
    }

private:
    static void MoveGeom(GlGeom& from, GlGeom& to)
    {
        // The renderer knows the bound geometry by its address. The source is about to be emptied
        // and go out of scope, so it must not stay the bound one.
        if (gRenderer && gRenderer->GetBoundGeom() == &from)
            gRenderer->BindGeom(nullptr);
        to.Destroy();
        to.vao = from.vao;
        to.vertexBuffer = from.vertexBuffer;
        to.indexBuffer = from.indexBuffer;
        to.own = from.own;
        to.layout = from.layout;
        to.baseVertex = from.baseVertex;
        // The handles now belong to the destination; clearing them here keeps the source from
        // destroying the same buffers.
        from.vao = 0;
        from.vertexBuffer = nullptr;
        from.indexBuffer = nullptr;
        from.own = 0;
    }
    template <class A, class B>
    static void CopyArray(const A& from, B& to)
    {
        to.SetCount(from.Count());
        for (int i = 0; i < from.Count(); ++i)
            to[i] = from[i];
    }
    static void MoveInto(TreeGeometry& g, FoliageTreeType& type)
    {
        // Frees what the type held from an earlier load before it is filled. The path and the
        // atlas positions from foliage.xml are not touched by this.
        type.ReleaseResources();
        CopyArray(g.branchVertices, type.branchVertices);
        CopyArray(g.branchIndices, type.branchIndices);
        CopyArray(g.frondVertices, type.frondVertices);
        CopyArray(g.frondIndices, type.frondIndices);
        type.bounds = g.bounds;
        type.views.Clear();
        // Stops at the source's own count or at kTreeMaxCardViews, whichever comes first.
        for (int i = 0; i < g.cardViewCount && i < kTreeMaxCardViews; ++i)
        {
            const TreeCardView& from = g.cardViews[i];
            FoliageCardView& to = type.views.Add();
            to.atlasX = from.pos.x;
            to.atlasY = from.pos.y;
            to.atlasW = from.size.x;
            to.atlasH = from.size.y;
            to.pivotX = from.root.x;
            to.pivotY = from.root.y;
            to.sizeX = from.world.x;
            to.sizeY = from.world.y;
            to.pointCount = std::clamp(from.nPoints, 0, kTreeMaxCardPoints);
            for (int k = 0; k < to.pointCount; ++k)
                to.points[k] = {from.points[k].x, from.points[k].y};
        }
        type.viewAngleOffset = g.viewHalfStep;
        type.viewsPerDegree = g.viewScale;
        type.hasTopView = g.topView ? 1 : 0;
        type.branchAlbedo = g.textures[TreeGeometry::Tex_BranchA];
        type.branchNormal = g.textures[TreeGeometry::Tex_BranchN];
        type.frondAlbedo = g.textures[TreeGeometry::Tex_LeafA];
        type.frondNormal = g.textures[TreeGeometry::Tex_LeafN];
        // The four textures kept above have changed owner, so the source drops its pointers to
        // them.
        for (Texture*& t : g.textures)
            t = nullptr;
        type.alphaRef = g.alphaRef;
        type.windFactor = g.wind;
        MoveGeom(g.branchGeometry, type.branchGeom);
        MoveGeom(g.frondGeometry, type.frondGeom);
    }

    CTree mHeader;
};

// Defined after gFoliage, whose constructor takes its address. That is allowed before this object
// is constructed, as long as nothing is called on it there.
TreeFileSource sTreeFileSource;
}  // namespace

// ---- Tree types ----

FoliageTreeType::~FoliageTreeType()
{
    ReleaseResources();
}

// Empties what a tree file supplies, both on the GPU and in memory. The collision mesh, the path
// and the atlas positions stay; Clear takes the first two as well.
void FoliageTreeType::ReleaseResources()
{
    ReleaseTexture(branchAlbedo);
    ReleaseTexture(branchNormal);
    ReleaseTexture(frondAlbedo);
    ReleaseTexture(frondNormal);
    if (branchGeom.vao || branchGeom.vertexBuffer)
        branchGeom.Destroy();
    if (frondGeom.vao || frondGeom.vertexBuffer)
        frondGeom.Destroy();
    branchVertices.Clear();
    branchIndices.Clear();
    frondVertices.Clear();
    frondIndices.Clear();
    bounds = Zek::AABB(Zek::kEmpty);
    views.Clear();
}

// Drops the handles without releasing them, for when the renderer is already gone. The
// destructor's ReleaseResources then finds nothing to free on the GPU.
void FoliageTreeType::ForgetResources()
{
    branchAlbedo = branchNormal = frondAlbedo = frondNormal = nullptr;
    for (GlGeom* g : {&branchGeom, &frondGeom})
    {
        g->vao = 0;
        g->vertexBuffer = g->indexBuffer = nullptr;
        g->own = 0;
    }
}

void FoliageTreeType::Clear()
{
    ReleaseResources();
    collision.Clear();
    path = "";
}

// Goes through gFoliage because the zone's proxy sits in that object's zone tree and has to leave
// it with the zone.
FoliageZone::~FoliageZone()
{
    gFoliage.ClearZone(*this);
}

// The lists hold plain pointers into the zones, so clearing them destroys no tree or cell.
void FoliageVisibleSet::Clear()
{
    cells.Clear();
    nearBlended.Clear();
    middleOpaque.Clear();
    crossFade.Clear();
}

// ---- Life cycle ----

CFoliage::CFoliage() : mTreeSource(&sTreeFileSource) {}

CFoliage::~CFoliage()
{
    // gFoliage is torn down with the other static objects, after the engine: GPU resources still held here
    // belonged to the renderer and the resource factory, which are gone by now (or go with the process),
    // so they are only forgotten.
    for (FoliageZone& z : mZones)
    {
        // With the handles gone, ClearZone skips its call to Destroy.
        z.cardGeom.vao = 0;
        z.cardGeom.vertexBuffer = z.cardGeom.indexBuffer = nullptr;
        z.cardGeom.own = 0;
        // Done while mZoneTree is still whole. The zones' own destructors run later and then find
        // no proxy to remove.
        ClearZone(z);
    }
    for (FoliageTreeType* t : treeTypes)
    {
        t->ForgetResources();
        delete t;
    }
    treeTypes.Clear();
    for (FoliageVisibleSet* s : mVisibleSets)
        delete s;
    mVisibleSets.Clear();
}

// Null brings back the tree files. The source is not owned here and has to outlive its use.
void CFoliage::SetTreeSource(IFoliageTreeSource* source)
{
    mTreeSource = source ? source : &sTreeFileSource;
}

void CFoliage::CreateMaterials()
{
    SceneServices_SetFoliage(this);
    if (!gRenderer)
        return;
    // Attribute and format in pairs, closed by 0 and VF_END: position, atlas coordinates, corner
    // offset, then two floats for the card size and the wind factor. It has to agree with
    // FoliageCardVertex as BuildZoneCards fills it.
    static const int kCardLayout[] = {VA_POSITION, VF_FLOAT3,  VA_TC0,    VF_FLOAT2, VA_TC1,
                                      VF_FLOAT2,   VA_TANGENT, VF_FLOAT2, 0,         VF_END};
    mCardLayout = gRenderer->RegisterVertexLayout(kCardLayout);
    mLibrary = gResourceFactory.LoadMaterialLib("content/materials/tree.smt", -1);
    static const float kBayer[16] = {1, 9, 3, 11, 13, 5, 15, 7, 4, 12, 2, 10, 16, 8, 14, 6};
    float bayer[16];
    // Dividing 1 to 16 by 17 gives thresholds from about 0.059 to 0.941, strictly between 0 and 1.
    for (int i = 0; i < 16; ++i)
        bayer[i] = kBayer[i] / 17.0f;
    for (int i = 0; i < kMaterialCount; ++i)
    {
        mMaterials[i] = gResourceFactory.GetMaterial(gTreeMaterialNames[i], true, nullptr);
        Material* m = mMaterials[i];
        // A missing material is passed over here, and BindTreeMaterial later refuses it, so
        // whatever needs it is just not drawn.
        if (!m || !m->program)
            continue;
        Program* p = m->program;
        gRenderer->RegisterUniform(p, SLOT_TRANSITION, "transition", false);
        gRenderer->RegisterUniform(p, SLOT_MODEL, "model", false);
        gRenderer->RegisterUniform(p, SLOT_ORIGO, "origo", false);
        gRenderer->RegisterUniform(p, SLOT_WIND, "wind", false);
        gRenderer->RegisterUniform(p, SLOT_ALPHA_REF, "alpha_ref", false);
        gRenderer->RegisterUniform(p, SLOT_CAM_RIGHT, "_CamRight", false);
        // The calls by name below go to the bound program, so it has to be bound first. Units 0
        // and 1 are those to which the draw methods bind colour and normal textures.
        gRenderer->BindProgram(p);
        gRenderer->SetUniformIntByName("_AlbedoMap", 0);
        gRenderer->SetUniformIntByName("_NormalMap", 1);
        gRenderer->SetUniformIntByName("_ShadowMap", 2);
        gRenderer->SetUniformIntByName("_ShadowMask", 11);
        gRenderer->SetUniformFloatArrayByName("_Bayer4x4", bayer, 16);
    }
}

void CFoliage::ReleaseMaterials()
{
    SceneServices_SetFoliage(nullptr);
    for (Material*& m : mMaterials)
        if (m)
            gResourceFactory.ReleaseMaterial(&m);
    if (mLibrary >= 0)
        gResourceFactory.UnloadMaterialLib(mLibrary);
    mLibrary = -1;
}

// Types that fall away are deleted before the array shrinks, and new places get fresh objects.
// Going from 3 to 5 keeps the first three and makes two; going to 0 deletes them all.
void CFoliage::SetTreeTypeCount(int n)
{
    for (int i = n; i < treeTypes.Count(); ++i)
        delete treeTypes[i];
    const int old = treeTypes.Count();
    treeTypes.SetCount(n);
    for (int i = old; i < n; ++i)
        treeTypes[i] = new FoliageTreeType();
}

void CFoliage::LoadTextures()
{
    if (!gRenderer)
        return;
    // The old atlases go first, so loading again does not leave them behind.
    ReleaseTexture(mColourAtlas);
    ReleaseTexture(mNormalAtlas);
    const Zek::CStrL dif = Image_MapCompressedFileName(MakeCoursePath("foliage/", "dif.dds").GetBuffer());
    const Zek::CStrL nrm = Image_MapCompressedFileName(MakeCoursePath("foliage/", "nrm.dds").GetBuffer());
    mColourAtlas = gResourceFactory.GetTexture(dif.GetBuffer(), FILTER_DEFAULT, WRAP_CLAMP, 8, true, 0);
    mNormalAtlas = gResourceFactory.GetTexture(nrm.GetBuffer(), FILTER_DEFAULT, WRAP_CLAMP, 0, true, 0);
}

// Fails only when foliage.xml cannot be used. A single tree that does not load keeps its place in
// the list without geometry, so the type numbers in the zone files still fit.
bool CFoliage::Load()
{
    LoadTextures();
    const Zek::CStrL path = MakeCoursePath(nullptr, "foliage.xml");
    if (ReadFoliageXml(path.GetBuffer()) == 0)
        return false;
    for (FoliageTreeType* type : treeTypes)
    {
        // A copy, because LoadTree assigns the given path to type->path and must not read from the
        // string it is overwriting.
        const Zek::CStr treePath(type->path);
        LoadTree(treePath.GetBuffer(), *type);
    }
    return true;
}

namespace
{
// The tree file a child of "Trees" names, in the course folder; the folder alone when the name leads out of it
// (told when tell is set).
Zek::CStrL TreeFilePath(const char* folder, const Zek::CXmlNode* tree, int version, bool tell)
{
    const char* exported = tree->GetAttribute("Exported", "");
    // Lists below version 4 carry a course prefix in the name. It comes off before the check, so
    // that what is checked is exactly what gets appended.
    if (version < 4)
        exported = StripCoursePrefix(exported);
    const bool contained = tell ? Zek::IsContainedFileName(exported, 0, "foliage.xml tree")
                                : Zek::IsContainedFileNameQuiet(exported, 0);
    Zek::CStrL path(folder ? folder : "");
    if (contained)
        path += exported;
    return path;
}
}  // namespace

// Tells the read-ahead set which files Load will want. It builds tree paths with the same
// TreeFilePath as ReadFoliageXml, so both arrive at the same names, but stays quiet about bad
// ones, which that method reports.
void CFoliage::AddFilesToRead(const char* folder, Zek::CReadAhead& set)
{
    Zek::CStrL list(folder ? folder : "");
    list += "foliage.xml";
    set.Add(list.GetBuffer(), Zek::FILE_KIND_XML);
    // The list has to be read at once, because the names of the other files are inside it.
    set.Read();
    const std::string* text = set.Find(list.GetBuffer());
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = text ? doc.Parse(Zek::CStrL(text->c_str())) : nullptr;
    Zek::CXmlNode* trees = root ? root->FindElement("Trees") : nullptr;
    const int n = trees ? trees->CountElements() : 0;
    // ReadFoliageXml refuses a list this long, so reading its trees ahead would be wasted.
    if (n > kMaxTreeTypes)
        return;
    const int version = root ? root->GetAttributeInt("Ver", 1) : 1;
    for (int i = 0; i < n; ++i)
    {
        const Zek::CStrL path = TreeFilePath(folder, trees->GetElement(i), version, false);
        set.Add(path.GetBuffer(), Zek::FILE_KIND_XML);
        // LoadTree looks for the binary beside the tree's xml under the same name.
        set.Add(ReplaceExtension(path.GetBuffer(), "bin").GetBuffer(), Zek::FILE_KIND_ANY);
    }
}

// Fills the tree types' paths and atlas positions and the brushes, without loading a tree. Returns
// the list's version, which is 1 if not given, and 0 when the file cannot be read or names too
// many trees.
int CFoliage::ReadFoliageXml(const char* path)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.LoadFile(path);
    if (!root)
        return 0;
    const int version = root->GetAttributeInt("Ver", 1);
    pixPerMeter = static_cast<uint8_t>(root->GetAttributeInt("PixPerMeter", 20));
    sideViews = static_cast<uint8_t>(root->GetAttributeInt("SideViews", 3));
    topView = root->GetAttributeBool("TopView", true) ? 1 : 0;
    Zek::CXmlNode* trees = root->FindElement("Trees");
    const int n = trees ? trees->CountElements() : 0;
    if (n > kMaxTreeTypes)
    {
        gLog.Warning("Too many trees (%d). Max allowed is %d", n, kMaxTreeTypes);
        return 0;
    }
    // Down to zero first, so every type is a new object and nothing of the previous list remains.
    SetTreeTypeCount(0);
    SetTreeTypeCount(n);
    for (int i = 0; i < n; ++i)
    {
        Zek::CXmlNode* tree = trees->GetElement(i);
        FoliageTreeType& type = *treeTypes[i];
        type.path = TreeFilePath(GetCoursePath().GetBuffer(), tree, version, true).GetBuffer();
        // Version 1 calls this element "Cards", later versions "Views".
        Zek::CXmlNode* views = tree->FindElement(version > 1 ? "Views" : "Cards");
        // LoadTree applies atlas positions for the first 8 views, so no more are read.
        const int viewCount = views ? std::min(8, views->CountElements()) : 0;
        for (int j = 0; j < viewCount; ++j)
            type.atlasPos[j] = views->GetElement(j)->GetAttributeVec2i("AtlasPos", Zek::Vector2i(0, 0));
    }
    for (FoliageBrush& b : brushes)
        b.trees.Clear();
    brushes.Clear();
    if (Zek::CXmlNode* list = root->FindElement("brushes"))
    {
        const int count = list->CountElements();
        for (int k = 0; k < count; ++k)
        {
            Zek::CXmlNode* e = list->GetElement(k);
            FoliageBrush& b = brushes.Add();
            b = FoliageBrush();
            b.density = e->GetAttributeInt("Density", 64);
            b.spacing = e->GetAttributeFloat("Spacing", 4.0f);
            b.jitter = e->GetAttributeFloat("Jitter", 0.0f);
            b.mask = e->GetAttributeInt("Mask", -1);
            const int entries = e->CountElements();
            for (int j = 0; j < entries; ++j)
            {
                Zek::CXmlNode* t = e->GetElement(j);
                FoliageBrushTree bt;
                bt.tree = t->GetAttributeInt("Tree", 0);
                // Entries that name a tree outside the list are dropped, so a brush holds just
                // numbers that are valid in treeTypes.
                if (bt.tree < 0 || bt.tree >= n)
                    continue;
                bt.probability = t->GetAttributeFloat("Probability", 1.0f);
                bt.scaleMin = t->GetAttributeFloat("ScaleMin", 1.0f);
                bt.scaleMax = t->GetAttributeFloat("ScaleMax", 1.0f);
                bt.overlap = t->GetAttributeFloat("Overlap", 0.25f);
                b.trees.Add(bt);
            }
        }
    }
    return version;
}

// Reads the header, then the binary file. If that fails, versions up to 6 are generated from the
// xml, while newer ones count as failed. Collision and atlas positions are set last, since loading
// replaces the vertices and views they depend on.
bool CFoliage::LoadTree(const char* path, FoliageTreeType& type)
{
    const int version = mTreeSource ? mTreeSource->ReadHeader(path) : 0;
    if (version == 0)
    {
        gLog.Report(Zek::CLog::Report_Warning,
                    "Could not load the tree '%s'. Please verify that the tree actually exists\n", path);
        return false;
    }
    const Zek::CStrL bin = ReplaceExtension(path, "bin");
    if (!mTreeSource->LoadBinary(type, bin.GetBuffer()))
    {
        gLog.Warning("Could not load the tree binary '%s'\n", bin.GetBuffer());
        if (version > 6)
            return false;
        if (!mTreeSource->Generate(path, type))
        {
            gLog.Report(Zek::CLog::Report_Warning,
                        "Could not load the tree '%s'. Please verify that the tree actually exists and that it is "
                        "correctly named in 'foliage.xml'\n",
                        path);
            return false;
        }
    }
    // The collision mesh comes from the branches alone, so fronds do not stop a ray. With no
    // vertices there is no element 0 to point at, hence the null.
    type.collision.Init(type.branchVertices.IsEmpty() ? nullptr : &type.branchVertices[0].position,
                        type.branchVertices.Count(), kMeshVertexStride, type.branchIndices.Count() / 3);
    type.collision.AddTriangles(false, type.branchIndices.GetData(), type.branchIndices.Count(), 0, 0);
    type.collision.Finish(16);
    // The course's atlas has its own layout, given in foliage.xml, so its positions replace those
    // the tree file brought along.
    for (int j = 0; j < type.views.Count() && j < 8; ++j)
    {
        type.views[j].atlasX = type.atlasPos[j].x;
        type.views[j].atlasY = type.atlasPos[j].y;
    }
    type.path = path;
    return true;
}

// The zones are not touched here. Their trees refer to types by index, so they have to be released
// through ReleaseFoliage as well.
void CFoliage::Unload()
{
    for (FoliageTreeType* t : treeTypes)
        t->Clear();
    SetTreeTypeCount(0);
    ReleaseTexture(mColourAtlas);
    ReleaseTexture(mNormalAtlas);
    for (FoliageBrush& b : brushes)
        b.trees.Clear();
    brushes.Clear();
}

// ---- Zones ----

void CFoliage::SetFoliageOrigin(TerrainZone* zone, const Zek::Vector2& origin)
{
    // Has to precede SetupFoliage, which adds the zone's origin to each position it reads. A
    // missing zone or an index out of range is passed over, here and in the three methods below.
    if (zone && zone->index < kZoneCount)
        SetZoneOrigin(mZones[zone->index], origin);
}

void CFoliage::SetupFoliage(TerrainZone* zone, const uint8_t* data, int size, const Zek::CoursePiece& piece)
{
    if (zone && zone->index < kZoneCount)
        SetupZoneInstances(mZones[zone->index], data, size, piece);
}

void CFoliage::RegisterFoliage(TerrainZone* zone)
{
    if (zone && zone->index < kZoneCount)
        RegisterZone(mZones[zone->index]);
}

void CFoliage::ReleaseFoliage(TerrainZone* zone)
{
    if (zone && zone->index < kZoneCount)
        ClearZone(mZones[zone->index]);
}

// If memory runs out halfway, the zone goes back to having no trees rather than staying half
// built, and its charge is given back.
void CFoliage::SetupZoneInstances(FoliageZone& zone, const uint8_t* data, int size, const Zek::CoursePiece& piece)
{
    try
    {
        BuildZoneInstances(zone, data, size, piece);
    }
    catch (const std::bad_alloc&)
    {
        // The streamer's thread: only the zone's own records are touched (it is not registered, it has no cards).
        zone.cells.Free();
        zone.instances.Free();
        zone.instanceParams.Free();
        zone.bvh = Zek::CStaticBVH();
        zone.wholeZone.box = Zek::AABB(Zek::kEmpty);
        zone.charge.Release();
        gLog.Warning("Zone <%d, %d>. The memory for its trees could not be had; it has none",
                     2 * static_cast<int>(zone.origin.x), 2 * static_cast<int>(zone.origin.y));
    }
}

// The data is a little-endian 32-bit count followed by records of kRecordBytes: angle in degrees
// at 0, position relative to the zone at 4, 8 and 12, scale at 16 and the type in the byte at 20.
// It makes the instances, their cells and the zone's bounding tree; the cards follow when the zone
// is first seen.
void CFoliage::BuildZoneInstances(FoliageZone& zone, const uint8_t* data, int size, const Zek::CoursePiece& piece)
{
    // Set before the early exits, so the zone's cards are looked at again whatever the data holds.
    zone.cardsDirty = 1;
    if (!data || size < 4)
        return;
    int n = Zek::ReadLEI32(data);
    if (n <= 0)
        return;
    // Only whole records inside the data are read; a file shorter than its count loses the rest.
    const int present = (size - 4) / kRecordBytes;
    if (n > present)
    {
        gLog.Warning("Zone <%d, %d>. The foliage file holds %d whole records, not %d",
                     2 * static_cast<int>(zone.origin.x), 2 * static_cast<int>(zone.origin.y), present, n);
        n = present;
    }
    // Instance numbers are stored in 16 bits in the instances and cells, which is why the count is
    // held down here.
    if (n > kMaxInstancesPerZone)
    {
        gLog.Warning("Zone <%d, %d>. Clamping foliage instances from %d to %d", 2 * static_cast<int>(zone.origin.x),
                     2 * static_cast<int>(zone.origin.y), n, kMaxInstancesPerZone);
        n = kMaxInstancesPerZone;
    }
    struct Record
    {
        Zek::Matrix3 m;
        Zek::Vector3 p;
        float scale;
        float angle;
        uint8_t type;
    };
    // What the instances hold (a cell and two tree nodes at most for each), with what building them holds for a
    // while, is taken before any of it is made.
    const int64_t kept = static_cast<int64_t>(sizeof(FoliageInstance) + sizeof(FoliageInstanceParams) +
                                              sizeof(FoliageCell) + 2 * sizeof(Zek::CStaticBVH::Node));
    const int64_t building = static_cast<int64_t>(sizeof(Record) + sizeof(Zek::CStaticBVH::Item));
    zone.piece = piece;
    // A refused charge leaves the zone without trees, before anything has been allocated.
    if (!zone.charge.Take(piece, static_cast<int64_t>(n) * (kept + building), "the trees of a zone"))
        return;
    Zek::TArray<Record> records;
    records.Reserve(n, false);
    Zek::TArray<Zek::CStaticBVH::Item> items;
    items.Reserve(n, false);
    const int typeCount = treeTypes.Count();
    int unknown = 0;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* r = data + 4 + i * kRecordBytes;
        Record rec;
        rec.angle = Zek::ReadLEF32(r);
        const Zek::Vector3 pos(Zek::ReadLEF32(r + 4), Zek::ReadLEF32(r + 8), Zek::ReadLEF32(r + 12));
        rec.scale = Zek::ReadLEF32(r + 16);
        rec.type = r[20];
        if (rec.type >= typeCount)
        {
            ++unknown;
            continue;
        }
        // One infinite or undefined value would spread through the merged boxes to the cells and
        // the whole zone, so such a record is left out.
        if (!std::isfinite(rec.angle) || !std::isfinite(rec.scale) || !std::isfinite(pos.x) || !std::isfinite(pos.y) ||
            !std::isfinite(pos.z))
        {
            ++unknown;
            continue;
        }
        const float radians = rec.angle * Zek::kPi / 180.0f;
        // The scale is multiplied into the rotation. With 90 degrees and scale 2, c is 0 and s is
        // 2, so the point (1, 0, 0) goes to (0, 0, -2).
        const float c = std::cos(radians) * rec.scale;
        const float s = std::sin(radians) * rec.scale;
        // Turns (x, z) into (cos x + sin z, -sin x + cos z), stored by columns.
        rec.m = Zek::Matrix3(c, 0.0f, -s, 0.0f, rec.scale, 0.0f, s, 0.0f, c);
        rec.p = Zek::Vector3(pos.x + zone.origin.x, pos.y, pos.z + zone.origin.y);
        const Zek::AABB& bounds = treeTypes[rec.type]->bounds;
        Zek::CStaticBVH::Item item;
        if (bounds.IsValid())
        {
            const Zek::Vector3 centre = bounds.GetCenter();
            const Zek::Vector3 half = bounds.GetSize() * 0.5f;
            const Zek::Vector3 wc(rec.m.m[0] * centre.x + rec.m.m[3] * centre.y + rec.m.m[6] * centre.z + rec.p.x,
                                  rec.m.m[1] * centre.x + rec.m.m[4] * centre.y + rec.m.m[7] * centre.z + rec.p.y,
                                  rec.m.m[2] * centre.x + rec.m.m[5] * centre.y + rec.m.m[8] * centre.z + rec.p.z);
            // Absolute matrix entries give the half size of the box that encloses the turned one.
            // At 45 degrees and scale 1, half sizes of 1 in x and z become 0.707 + 0.707 = 1.414.
            const Zek::Vector3 wh(
                std::fabs(rec.m.m[0]) * half.x + std::fabs(rec.m.m[3]) * half.y + std::fabs(rec.m.m[6]) * half.z,
                std::fabs(rec.m.m[1]) * half.x + std::fabs(rec.m.m[4]) * half.y + std::fabs(rec.m.m[7]) * half.z,
                std::fabs(rec.m.m[2]) * half.x + std::fabs(rec.m.m[5]) * half.y + std::fabs(rec.m.m[8]) * half.z);
            item.box = Zek::AABB(wc - wh, wc + wh);
        }
        else
            item.box = Zek::AABB(rec.p, rec.p);  // a type that failed to load: a point, so cells stay sound
        // For now the payload is the record's number, since BuildCells is about to reorder the
        // items.
        item.payload = reinterpret_cast<void*>(static_cast<intptr_t>(records.Count()));
        records.Add(rec);
        items.Add(item);
    }
    if (unknown > 0)
        gLog.Warning("Zone <%d, %d>. %d foliage instances of unknown tree types or with broken values skipped",
                     2 * static_cast<int>(zone.origin.x), 2 * static_cast<int>(zone.origin.y), unknown);
    n = items.Count();
    // The building's share goes with it; what is kept stays charged.
    zone.charge.Keep(static_cast<int64_t>(n) * kept);
    if (n == 0)
        return;
    // Has to run before the instances are written: it puts the items of a cell next to each other,
    // and that order becomes the order of the instances.
    BuildCells(zone, items.GetData(), n, f_BucketSize.GetFloat());
    zone.instances.SetCount(n, true);
    zone.instanceParams.SetCount(n, true);
    for (int i = 0; i < n; ++i)
    {
        // Finds the record behind the item now at place i. If record 5 was moved to the front,
        // instance 0 takes its values from it, and the payload then changes from 5 to 0.
        const int k = static_cast<int>(reinterpret_cast<intptr_t>(items[i].payload));
        const Record& rec = records[k];
        FoliageInstance& inst = zone.instances[i];
        std::memset(&inst, 0, sizeof(inst));
        inst.box = items[i].box;
        inst.distance = -1.0f;
        inst.rotationScale = rec.m;
        inst.position = rec.p;
        inst.zone = &zone;
        inst.indexInZone = static_cast<uint16_t>(i);
        inst.treeType = rec.type;
        zone.instanceParams[i] = FoliageInstanceParams{rec.scale, rec.angle};
        items[i].payload = reinterpret_cast<void*>(static_cast<intptr_t>(i));
    }
    // Queries on this tree hand back the payloads, which by now are instance numbers.
    zone.bvh.Build(items.GetData(), n);
}

// Halves the items at the middle of their longest axis until the box is shorter than bucketSize
// there, then stores a cell. With a bucket of 250, an extent of 600 splits into about 300 each,
// and those again into about 150. Items are reordered in place.
void CFoliage::BuildCells(FoliageZone& zone, Zek::CStaticBVH::Item* items, int count, float bucketSize)
{
    Zek::AABB box(Zek::kEmpty);
    for (int i = 0; i < count; ++i)
        box.Merge(items[i].box);
    const int axis = box.LongestAxis();
    const float extent = box.GetSize()[axis];
    if (count != 1 && extent >= bucketSize)
    {
        const float mid = box.CenterOnAxis(axis);
        int left = 0;
        int right = 0;
        // Partitions in place: left grows from the front, and what belongs to the right is swapped
        // to the back. The item swapped in has not been tested yet, so left stays where it is.
        while (left + right < count)
        {
            if (CentreOnAxisLessEqual(items[left], axis, mid))
                ++left;
            else
            {
                std::swap(items[left], items[count - 1 - right]);
                ++right;
            }
        }
        // Large boxes can have all their centres on one side of the middle. One item is then moved
        // across, since an empty half would leave the other as large as before and the recursion
        // would not end.
        if (left == 0)
        {
            left = 1;
            --right;
        }
        else if (right == 0)
        {
            right = 1;
            --left;
        }
        // Left before right: cells are added in the order of the items, and the first instance
        // below is counted from that.
        BuildCells(zone, items, left, bucketSize);
        BuildCells(zone, items + left, right, bucketSize);
        return;
    }
    zone.wholeZone.box.Merge(box);
    FoliageCell cell;
    // A cell starts where the previous one ended: after cells of 5 and 3 trees the next starts at
    // instance 8.
    cell.firstInstance = zone.cells.IsEmpty()
                             ? 0
                             : static_cast<uint16_t>(zone.cells.Last().firstInstance + zone.cells.Last().instanceCount);
    cell.instanceCount = static_cast<uint16_t>(count);
    cell.box = box;
    cell.zone = &zone;
    zone.cells.Add(cell);
}

void CFoliage::RegisterZone(FoliageZone& zone)
{
    // A zone without trees has no root box and is not entered, and one that already has a proxy is
    // not entered twice. Queries see a zone only after this.
    if (zone.bvh.GetNodeCount() > 0 && zone.proxy < 0)
        zone.proxy = mZoneTree.CreateProxy(zone.bvh.GetNode(0).box, &zone, false);
}

// Undoes both registration and setup. It can be called again on a cleared zone, because the proxy
// is reset to -1 and the card geometry is checked before it is destroyed.
void CFoliage::ClearZone(FoliageZone& zone)
{
    if (zone.proxy != -1)
        mZoneTree.DestroyProxy(zone.proxy);
    zone.proxy = -1;
    if (zone.cardGeom.vao || zone.cardGeom.vertexBuffer)
        zone.cardGeom.Destroy();
    zone.wholeZone.box = Zek::AABB(Zek::kEmpty);
    // The storage goes with the charge: what the budget gave back is memory the game no longer holds.
    zone.cells.Free();
    zone.bvh = Zek::CStaticBVH();
    zone.instances.Free();
    zone.instanceParams.Free();
    zone.charge.Release();
}

// Picks the card picture for the side from which the camera sees the tree. The bearing is 0 along
// +z, and the tree's own turn is taken off. Suppose four views, so 4/360 views per degree and an
// offset of 45: a camera towards +z gives 45, view 0; towards +x gives 135, view 1; towards -x
// gives -45, wrapped to 315, view 3.
int CFoliage::CardViewFor(const FoliageTreeType& type, const Zek::Vector3& instancePosition, float angle,
                          const Zek::Vector3& camera)
{
    const Zek::Vector3 v = camera - instancePosition;
    float a = std::atan2(v.x, v.z) * 180.0f / Zek::kPi + type.viewAngleOffset - angle;
    // Converting an undefined value to int has no defined result, so the first view stands in.
    if (!std::isfinite(a))
        return 0;
    a = std::fmod(a, 360.0f);
    while (a < 0.0f)
        a += 360.0f;
    // Adding 360 to a tiny negative angle can round to exactly 360, which would select one view
    // past the last.
    if (a >= 360.0f)
        a -= 360.0f;
    return static_cast<int>(a * type.viewsPerDegree);
}

// Works in two passes: the first picks each tree's view and counts vertices and triangles per
// cell, the second writes the buffers. The views fit the camera position of this call and stay
// until the zone is set up again.
void CFoliage::BuildZoneCards(FoliageZone& zone, const Zek::Vector3& camera)
{
    // Cleared at the start, so a zone whose cards cannot be made is not tried again for each view.
    zone.cardsDirty = 0;
    const int n = zone.instances.Count();
    if (n == 0)
        return;
    auto viewOf = [this](const FoliageInstance& inst) -> const FoliageCardView*
    {
        const FoliageTreeType& type = *treeTypes[inst.treeType];
        if (inst.view >= type.views.Count())
            return nullptr;
        const FoliageCardView& v = type.views[inst.view];
        // Both passes ask here. Fewer than 3 points make no triangle, and a view beyond the type's
        // list gives no card either.
        return v.pointCount >= 3 && v.pointCount <= 8 ? &v : nullptr;
    };
    int vertices = 0;
    int triangles = 0;
    for (FoliageCell& cell : zone.cells)
    {
        cell.firstCardTriangle = static_cast<uint16_t>(triangles);
        cell.maxCardSize = 0.0f;
        for (int i = cell.firstInstance; i < cell.firstInstance + cell.instanceCount; ++i)
        {
            FoliageInstance& inst = zone.instances[i];
            const FoliageTreeType& type = *treeTypes[inst.treeType];
            const int view = CardViewFor(type, inst.position, zone.instanceParams[i].angle, camera);
            // The view is kept in 8 bits.
            inst.view = static_cast<uint8_t>(std::clamp(view, 0, 255));
            const FoliageCardView* v = viewOf(inst);
            // Cards that would pass what 16-bit indices and triangle numbers address are left out.
            if (!v || vertices + v->pointCount > 65535 || triangles + v->pointCount - 2 > 65535)
            {
                inst.cardSize = 0.0f;
                continue;
            }
            vertices += v->pointCount;
            // An outline is cut into a fan, so 6 points take 6 vertices and 4 triangles.
            triangles += v->pointCount - 2;
            const float scale = zone.instanceParams[i].scale;
            // World width per atlas pixel, times 35: a width of 7 at scale 1 over 245 pixels gives
            // 1.0. The larger the value, the coarser the card looks and the farther away the mesh
            // is kept.
            inst.cardSize = v->atlasW > 0 ? v->sizeX * scale * 35.0f / static_cast<float>(v->atlasW) : 0.0f;
            // The largest card size decides how far the cell can still contain trees drawn as
            // meshes.
            cell.maxCardSize = std::max(cell.maxCardSize, inst.cardSize);
        }
        cell.cardTriangleCount = static_cast<uint16_t>(triangles - cell.firstCardTriangle);
    }
    // wholeZone covers the triangles of all the cells in one range, so a distant zone takes a
    // single draw call.
    zone.wholeZone.firstInstance = 0;
    zone.wholeZone.instanceCount = static_cast<uint16_t>(n);
    zone.wholeZone.firstCardTriangle = 0;
    zone.wholeZone.cardTriangleCount = static_cast<uint16_t>(triangles);
    zone.wholeZone.maxCardSize = 0.0f;
    for (const FoliageCell& c : zone.cells)
        zone.wholeZone.maxCardSize = std::max(zone.wholeZone.maxCardSize, c.maxCardSize);
    for (FoliageInstance& inst : zone.instances)
        inst.lodDistance = LodDistance(inst.cardSize);
    // Without a renderer the sizes and distances above are still filled in; only the buffers are
    // left out.
    if (vertices == 0 || !gRenderer)
        return;
    // The cards' buffers take their share: past what is left the zone's trees have no cards, with the budget's
    // line (the piece is its trees' file, whose instances were charged the same way).
    if (!zone.charge.Take(zone.piece, static_cast<int64_t>(vertices) * sizeof(FoliageCardVertex) + triangles * 6,
                          "the tree cards of a zone"))
        return;
    ScratchBlock vb(vertices * static_cast<int>(sizeof(FoliageCardVertex)));
    // Three 16-bit indices, so 6 bytes per triangle.
    ScratchBlock ib(triangles * 6);
    if (!vb.data || !ib.data)
        return;
    auto* v = static_cast<FoliageCardVertex*>(vb.data);
    auto* idx = static_cast<uint16_t*>(ib.data);
    // Without an atlas the divisor is 1, which avoids dividing by zero below.
    const float atlasW = mColourAtlas && mColourAtlas->width > 0 ? static_cast<float>(mColourAtlas->width) : 1.0f;
    const float atlasH = mColourAtlas && mColourAtlas->height > 0 ? static_cast<float>(mColourAtlas->height) : 1.0f;
    int vcount = 0;
    int tcount = 0;
    for (int i = 0; i < n; ++i)
    {
        const FoliageInstance& inst = zone.instances[i];
        const FoliageCardView* view = viewOf(inst);
        if (!view || inst.cardSize <= 0.0f || vcount + view->pointCount > vertices)
            continue;
        const FoliageTreeType& type = *treeTypes[inst.treeType];
        const float scale = zone.instanceParams[i].scale;
        const int base = vcount;
        for (int k = 0; k < view->pointCount - 2; ++k)
        {
            // A fan around the first point: 4 points from vertex 10 on give 10-11-12 and 10-12-13.
            idx[tcount * 3] = static_cast<uint16_t>(base);
            idx[tcount * 3 + 1] = static_cast<uint16_t>(base + k + 1);
            idx[tcount * 3 + 2] = static_cast<uint16_t>(base + k + 2);
            ++tcount;
        }
        for (int k = 0; k < view->pointCount; ++k)
        {
            const float x = view->points[k].x;
            const float y = view->points[k].y;
            FoliageCardVertex& out = v[vcount++];
            // Every corner of a card carries the same position, that of the tree. The corner's own
            // place is in offset, measured from the pivot in world units.
            out.position[0] = inst.position.x;
            out.position[1] = inst.position.y;
            out.position[2] = inst.position.z;
            // From the place inside the view to the whole atlas: x 0.5 of a view 128 wide at 256,
            // in an atlas 1024 wide, gives 320 / 1024 = 0.3125.
            out.uv[0] = (static_cast<float>(view->atlasX) + static_cast<float>(view->atlasW) * x) / atlasW;
            out.uv[1] = (static_cast<float>(view->atlasY) + static_cast<float>(view->atlasH) * y) / atlasH;
            out.offset[0] = (x - view->pivotX) * view->sizeX * scale;
            out.offset[1] = (y - view->pivotY) * view->sizeY * scale;
            out.cardSize = inst.cardSize;
            out.windFactor = type.windFactor;
        }
    }
    zone.cardGeom.Create(mCardLayout, v, vcount, false, idx, tcount * 3, 0, 0);
}

// ---- Queries ----

float CFoliage::IntersectSegment(const Zek::Vector3& start, const Zek::Vector3& end, bool boxesOnly)
{
    // No zone is registered, so there is nothing to hit; -1 stands for a miss.
    if (mZoneTree.root < 0)
        return -1.0f;
    Zek::Vector3 dir = end - start;
    const float length = dir.Length();
    // Written as a negation so that an undefined length is refused along with zero, before the
    // division below.
    if (!(length > 0.0f))
        return -1.0f;
    dir = dir * (1.0f / length);
    // Lives on the stack and travels through the ray's user data, which is enough because the
    // query ends before this method does.
    SegmentQuery query{this, boxesOnly};
    Zek::Ray ray(start, dir, length, &query);
    return mZoneTree.RayQuery(RayZone, ray);
}

// Writes at most maxCount trees whose boxes the zone trees report for the given box. The pointers
// lead into the zones and become invalid when a zone is cleared.
int CFoliage::QueryVolume(const Zek::AABB& box, FoliageInstance** out, int maxCount)
{
    if (maxCount <= 0)
        return 0;
    // No more than nine zones are looked into, so a box that reaches across more does not see all
    // its trees.
    void* zones[9];
    const int zoneCount = mZoneTree.QueryBox(box, zones, 9);
    int written = 0;
    for (int z = 0; z < zoneCount && written < maxCount; ++z)
    {
        auto* zone = static_cast<FoliageZone*>(zones[z]);
        // The free end of the caller's array serves as the buffer for the raw payloads. The loop
        // below then turns each index, in its own slot, into a pointer.
        void** slots = reinterpret_cast<void**>(out + written);
        const int k = zone->bvh.QueryBox(box, slots, maxCount - written);
        for (int i = 0; i < k; ++i)
        {
            const int index = static_cast<int>(reinterpret_cast<intptr_t>(slots[i]));
            out[written + i] = &zone->instances[index];
        }
        written += k;
    }
    return written;
}

// Gives matrix and collision mesh for the trees that have one. maxCount limits the search before
// the others are sorted out, so the result can be shorter even where more trees lie in the box.
int CFoliage::QueryVolume(const Zek::AABB& box, SceneTreeInstance* out, int maxCount)
{
    if (maxCount <= 0)
        return 0;
    Zek::TArray<FoliageInstance*> found;
    found.SetCount(maxCount);
    const int n = QueryVolume(box, found.GetData(), maxCount);
    int written = 0;
    for (int i = 0; i < n; ++i)
    {
        const FoliageInstance* inst = found[i];
        if (inst->treeType >= treeTypes.Count() || treeTypes[inst->treeType]->collision.IsEmpty())
            continue;
        out[written].world = inst->GetMatrix();
        out[written].collision = &treeTypes[inst->treeType]->collision;
        ++written;
    }
    return written;
}

// ---- Visibility ----

float CFoliage::LodDistance(float cardSize)
{
    // With the default settings a card size of 1 gives 70 + 8 = 78, and 0.5 gives 43, unless
    // gFoliageMaxDistance is smaller.
    return std::min(gFoliageMaxDistance, f_LODStart.GetFloat() * cardSize + f_LODRange.GetFloat());
}

FoliageVisibleSet& CFoliage::SetOf(VisibleSet& set)
{
    // Made at the first use of a visible set and kept for later views. mVisibleSets owns it and
    // the destructor of CFoliage deletes it.
    if (!set.foliage)
    {
        set.foliage = new FoliageVisibleSet();
        mVisibleSets.Add(set.foliage);
    }
    return *set.foliage;
}

void CFoliage::UpdateZoneVisibility(const Zek::Vector3& camera, const Zek::Frustum& frustum, VisibleSet& set,
                                    bool mainOrDepthPass, bool, bool reflectionPass)
{
    FoliageVisibleSet& out = SetOf(set);
    out.Clear();
    if (!l_Trees.GetBool())
        return;
    // In the other passes both limits are -1. Distances of visible trees start at 0, so nothing
    // reaches the blended list there and near trees count as opaque.
    const float start = mainOrDepthPass ? f_TranslucentStart.GetFloat() : -1.0f;
    const float end = mainOrDepthPass ? f_TranslucentStart.GetFloat() + f_TranslucencyRange.GetFloat() : -1.0f;
    for (TerrainZone* tz : set.zones)
    {
        if (!tz || tz->index >= kZoneCount || !tz->HasBits(ZONE_FOLIAGE))
            continue;
        FoliageZone& zone = mZones[tz->index];
        if (zone.instances.IsEmpty() || !frustum.IntersectsAABB(zone.wholeZone.box))
            continue;
        // Cards are built when a zone first comes into view, on the thread that does the
        // visibility.
        if (zone.cardsDirty)
            BuildZoneCards(zone, camera);
        // Zones beyond the detail window stand in with one card batch.
        if (reflectionPass || !tz->HasBits(ZONE_DETAIL_BITS))
        {
            // The whole zone goes in as one cell and its trees are not examined, so it adds
            // nothing to the mesh lists.
            out.cells.Add(&zone.wholeZone);
            continue;
        }
        for (FoliageCell& cell : zone.cells)
        {
            if (!frustum.IntersectsAABB(cell.box))
                continue;
            // Added whatever its distance, since its cards are drawn in any case; the call below
            // only decides which trees also appear as meshes.
            out.cells.Add(&cell);
            UpdateCellVisibility(cell, camera, frustum, start, end, out);
        }
    }
}

void CFoliage::UpdateCellVisibility(FoliageCell& cell, const Zek::Vector3& camera, const Zek::Frustum& frustum,
                                    float translucentStart, float translucentEnd, FoliageVisibleSet& set)
{
    FoliageZone& zone = *cell.zone;
    const uint32_t stamp = static_cast<uint32_t>(gRenderViewCounter);
    // Within one render view a cell can be asked about repeatedly. Nearness and distances depend
    // on the camera alone and are kept from the first time, while the frustum tests are made on
    // each call.
    const bool again = cell.visitStamp == stamp;
    if (!again)
    {
        cell.visitStamp = stamp;
        // The limit of the largest card size in the cell. If even the nearest point of the box is
        // farther away, no tree in it needs a mesh.
        const float d = LodDistance(cell.maxCardSize);
        cell.near = cell.box.DistanceSquared(camera) <= d * d ? 1 : 0;
    }
    if (!cell.near)
        return;
    const float range = f_LODRange.GetFloat();
    for (int i = cell.firstInstance; i < cell.firstInstance + cell.instanceCount && i < zone.instances.Count(); ++i)
    {
        FoliageInstance& inst = zone.instances[i];
        if (!again)
        {
            const float dx = camera.x - inst.position.x;
            const float dz = camera.z - inst.position.z;
            // Distance over the ground only; the height of the camera does not count.
            const float q = dx * dx + dz * dz;
            inst.lodDistance = LodDistance(inst.cardSize);
            // -1 marks a tree beyond its mesh distance, which saves the square root and is tested
            // below.
            inst.distance = inst.lodDistance * inst.lodDistance > q ? std::sqrt(q) : -1.0f;
        }
        if (inst.distance < 0.0f || !frustum.IntersectsAABB(inst.box))
            continue;
        // With a mesh distance of 78, a range of 8 and a blend end of 11, a tree at 75
        // cross-fades, one at 40 is opaque and one at 5 is blended. The cross-fade is asked first,
        // so a small tree with a mesh distance of 15 fades to its card from 7 on, even inside the
        // blend band.
        if (inst.distance > inst.lodDistance - range)
            set.crossFade.Add(&inst);
        else if (inst.distance > translucentEnd)
            set.middleOpaque.Add(&inst);
        else if (inst.distance > translucentStart)
            set.nearBlended.Add(&inst);
    }
}

// To be called after UpdateZoneVisibility has filled the same set, and before it is drawn.
void CFoliage::UpdateVisibility(const Zek::Vector3& camera, VisibleSet& set)
{
    if (!l_Trees.GetBool())
        return;
    SortVisibility(camera, SetOf(set));
}

void CFoliage::SortVisibility(const Zek::Vector3& camera, FoliageVisibleSet& set)
{
    const auto began = std::chrono::steady_clock::now();
    if (f_Sort.GetBool())
    {
        // By type first, because the draw methods bind textures and geometry anew at each change
        // of type; within a type the nearest come first.
        auto byTypeThenDistance = [](const FoliageInstance* a, const FoliageInstance* b)
        {
            if (a->treeType != b->treeType)
                return a->treeType < b->treeType;
            return a->distanceSq < b->distanceSq;
        };
        for (FoliageInstance* inst : set.middleOpaque)
            inst->distanceSq = (inst->position - camera).LengthSquared();
        StableSort(set.middleOpaque, byTypeThenDistance);
        for (FoliageInstance* inst : set.nearBlended)
            inst->distanceSq = (inst->position - camera).LengthSquared();
        // Blending needs the far trees drawn before the near ones. Without it the near trees are
        // alpha-tested, and grouping by type pays off again.
        if (f_AlphaBlend.GetBool())
            StableSort(set.nearBlended, [](const FoliageInstance* a, const FoliageInstance* b)
                       { return a->distanceSq > b->distanceSq; });
        else
            StableSort(set.nearBlended, byTypeThenDistance);
        for (FoliageCell* cell : set.cells)
        {
            const float zoneDist = cell->zone->wholeZone.box.DistanceSquared(camera);
            const float cellDist = cell->box.DistanceSquared(camera);
            // The zone's distance fills the upper half and the cell's the lower, so cells sort by
            // zone first and by their own distance within it. A zone at 0 with a cell at a squared
            // distance of 4 gives 0x00004080.
            cell->sortKey = HighBits(zoneDist) << 16 | HighBits(cellDist);
        }
        StableSort(set.cells, [](const FoliageCell* a, const FoliageCell* b) { return a->sortKey < b->sortKey; });
    }
    if (f_Debug.GetBool())
    {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        static const char* const kPassNames[] = {"FRAME", "DEPTH", "REFLECTION", "CAST", "SHADOW MASK", "LMAP GEN"};
        const int pass = gSceneEnvironment->GetRenderPass();
        AddDebugText("Page: %s", pass >= 0 && pass < 6 ? kPassNames[pass] : "?");
        AddDebugText("Foliage vis models NearCameraBlended: %d, MiddleOpaque: %d, XfadeToBillboard: %d",
                     set.nearBlended.Count(), set.middleOpaque.Count(), set.crossFade.Count());
        AddDebugText("Foliage vis boxes: %d", set.cells.Count());
        int cards = 0;
        for (const FoliageCell* c : set.cells)
            cards += c->instanceCount;
        AddDebugText("Foliage vis cards: %d", cards);
        AddDebugText("Foliage sort time %.2f", ms);
    }
}

void CFoliage::DrawDebug(VisibleSet& visible)
{
    if (!f_Debug.GetBool() || !visible.foliage)
        return;
    const FoliageVisibleSet& set = *visible.foliage;
    Zek::TSmallArray<const FoliageInstance*, 256> models;
    for (const Zek::TPodArray<FoliageInstance*>* list : {&set.nearBlended, &set.middleOpaque, &set.crossFade})
        for (const FoliageInstance* inst : *list)
            models.Add(inst);
    const Zek::Color white(255, 255, 255, 255), black(0, 0, 0, 255);
    const Zek::Color green(0, 255, 0, 255), red(255, 0, 0, 255), blue(0, 0, 255, 255);
    for (int i = 0; i < models.Count(); ++i)
    {
        const FoliageInstance& inst = *models[i];
        const FoliageTreeType* type = inst.treeType < treeTypes.Count() ? treeTypes[inst.treeType] : nullptr;
        const FoliageZone* zone = inst.zone;
        // The scale is kept in the zone, parallel to the instances; without a matching entry 1 is
        // shown.
        const float scale = zone && inst.indexInZone < zone->instanceParams.Count()
                                ? zone->instanceParams[inst.indexInZone].scale
                                : 1.0f;
        const char* name = type ? GetFileNamePart(type->path.GetBuffer()) : nullptr;
        DrawStrokeTextAt(gStrokeFont, Zek::Vector3(inst.position.x, inst.box.max.y + 1.0f, inst.position.z), 3.0f,
                         white, "%s (%.2f)", name ? name : "", scale);
        if (type && inst.distance < 25.0f)
        {
            // The fronds' frames: normal green, tangent red, bitangent blue, 0.2 m each.
            const Zek::Matrix3& m = inst.rotationScale;
            auto turn = [&m](const Zek::Vector3& v)
            { return m.GetAxisX() * v.x + m.GetAxisY() * v.y + m.GetAxisZ() * v.z; };
            for (const MeshVertex& v : type->frondVertices)
            {
                const Zek::Vector3 p = inst.position + turn(v.position);
                // The matrix contains the scale, so directions have to be normalised again after
                // turning.
                const Zek::Vector3 n = Zek::Normalized(turn(v.normal));
                const Zek::Vector3 t = Zek::Normalized(turn(Zek::Vector3(v.tangent.x, v.tangent.y, v.tangent.z)));
                // The w of the tangent carries the sign that tells mirrored texture coordinates
                // from plain ones.
                const Zek::Vector3 b = Zek::Cross(n, t) * v.tangent.w;
                DebugDraw_Line(p, p + n * 0.2f, green);
                DebugDraw_Line(p, p + t * 0.2f, red);
                DebugDraw_Line(p, p + b * 0.2f, blue);
            }
        }
        Draw2D_SetColor(black);
        DebugDraw_AABB(inst.box);
    }
    Draw2D_SetColor(Zek::Color(255, 255, 0, 255));
    for (const FoliageCell* cell : set.cells)
        DebugDraw_AABB(cell->box);
}

// Packs the wind along x and z into the first two components and the time into the third. At the
// default 0.0015 a wind of 10 on a type with factor 2 gives 0.03. Cards pass null, since each of
// their vertices carries the factor of its own type.
Zek::Vector3 CFoliage::GetWindVector(const FoliageTreeType* type) const
{
    float wx = mWindVelocity.x * f_WindAffect.GetFloat();
    float wz = mWindVelocity.z * f_WindAffect.GetFloat();
    if (type)
    {
        wx *= type->windFactor;
        wz *= type->windFactor;
    }
    // Wrapping the time at 3600 keeps it small enough for a float to resolve single frames.
    return Zek::Vector3(wx, wz, std::fmod(GetFrameStartTime(), 3600.0f));
}

// ---- Drawing ----

bool CFoliage::BindTreeMaterial(int index)
{
    // False means that nothing was bound and the caller must not draw.
    Material* m = mMaterials[index];
    if (!gRenderer || !m || !m->program)
        return false;
    gRenderer->BindMaterial(m);
    StdUniforms_PerFrame(m->program);
    return true;
}

// Draws one group of the current pass from a set that has been filled and sorted. Group 0 takes
// opaque branches, group 1 what is alpha-tested, and a later group in the frame pass what is
// blended. The pass numbers follow the names listed in SortVisibility.
void CFoliage::Render(int group, VisibleSet& visible)
{
    if (!l_Trees.GetBool() || !visible.foliage || !gRenderer)
        return;
    FoliageVisibleSet& set = *visible.foliage;
    switch (gSceneEnvironment->GetRenderPass())
    {
    case 0:
        if (group == 0)
            RenderBranches(MAT_BRANCH, set.middleOpaque, FADE_NONE);
        else if (group == 1)
        {
            // With blending switched off the near trees would otherwise be missing, since the
            // blended group below is skipped.
            if (!f_AlphaBlend.GetBool())
            {
                RenderFronds(MAT_LEAF_ALPHATEST, set.nearBlended);
                RenderBranches(MAT_BRANCH_ALPHATEST, set.nearBlended, FADE_IN);
            }
            RenderFronds(MAT_LEAF_ALPHATEST, set.middleOpaque);
            RenderFronds(MAT_LEAF_ALPHATEST, set.crossFade);
            RenderBranches(MAT_BRANCH_ALPHATEST, set.crossFade, FADE_OUT);
            RenderCards(set.cells, true);
        }
        else if (f_AlphaBlend.GetBool())
        {
            RenderBranches(MAT_BRANCH_ALPHABLEND, set.nearBlended, FADE_IN);
            RenderFronds(MAT_LEAF_ALPHABLEND, set.nearBlended);
        }
        break;
    case 1:
        if (!f_ReceiveShadow.GetBool())
            break;
        if (group == 0)
            RenderBranches(MAT_BRANCH_DEPTH, set.middleOpaque, FADE_NONE);
        else if (group == 1)
        {
            // The depth pass has no fronds. Near and cross-fading branches use the alpha-tested
            // material, so that they fade here as they do in the frame.
            RenderBranches(MAT_BRANCH_DEPTH_ALPHATEST, set.nearBlended, FADE_IN);
            RenderBranches(MAT_BRANCH_DEPTH_ALPHATEST, set.crossFade, FADE_OUT);
        }
        break;
    case 2:
        // In reflections trees are cards alone, in keeping with UpdateZoneVisibility, which lists
        // whole zones for that pass.
        if (group == 1)
            RenderCards(set.cells, false);
        break;
    case 3:
        if (!f_CastShadow.GetBool())
            break;
        if (group == 0)
            RenderBranches(MAT_BRANCH_DEPTH, set.middleOpaque, FADE_NONE);
        else if (group == 1)
        {
            RenderBranches(MAT_BRANCH_DEPTH_ALPHATEST, set.crossFade, FADE_OUT);
            RenderFronds(MAT_LEAF_DEPTH_ALPHATEST, set.crossFade);
            // nearBlended is not drawn here. This counts on a set filled with mainOrDepthPass
            // false, where near trees are in middleOpaque.
            RenderFronds(MAT_LEAF_DEPTH_ALPHATEST, set.middleOpaque);
        }
        break;
    case 5:
        RenderBranches(MAT_BRANCH_DEPTH, set.middleOpaque, FADE_NONE);
        RenderFronds(MAT_LEAF_DEPTH_ALPHATEST, set.middleOpaque);
        break;
    default:
        break;
    }
}

namespace
{
// Falls to 0 at the tree's mesh distance. With 78 and a range of 8 it is 1 at 70 and 0.5 at 74;
// nearer trees give more than 1, as it is not clamped. The lower limit of 0.1 avoids dividing by
// zero.
float FadeOut(const FoliageInstance& inst)
{
    return (inst.lodDistance - inst.distance) / std::max(0.1f, f_LODRange.GetFloat());
}

// Rises from 0 to 1 over the blend band: 0.5 at 5.5 with the default start 0 and range 11. A range
// of zero or less counts as 1, again to avoid a division by zero.
float FadeIn(const FoliageInstance& inst)
{
    const float range = f_TranslucencyRange.GetFloat() <= 0.0f ? 1.0f : f_TranslucencyRange.GetFloat();
    return std::clamp((inst.distance - f_TranslucentStart.GetFloat()) / range, 0.0f, 1.0f);
}
}  // namespace

void CFoliage::RenderBranches(int material, const Zek::TPodArray<FoliageInstance*>& list, int fade)
{
    if (!f_RenderBranches.GetBool() || list.IsEmpty() || !BindTreeMaterial(material))
        return;
    // No type has this number, so the first tree always binds its textures and geometry. After
    // that they are bound only when the type changes.
    int previous = -1;
    for (const FoliageInstance* inst : list)
    {
        if (inst->treeType >= treeTypes.Count())
            continue;
        FoliageTreeType& type = *treeTypes[inst->treeType];
        if (inst->treeType != previous)
        {
            previous = inst->treeType;
            gRenderer->BindTexture(0, type.branchAlbedo);
            gRenderer->BindTexture(1, type.branchNormal);
            gRenderer->BindGeom(&type.branchGeom);
            gRenderer->SetUniformVec3(SLOT_WIND, GetWindVector(&type));
        }
        if (!type.branchGeom.vao)
            continue;
        // With FADE_NONE the uniform is left alone.
        if (fade == FADE_OUT)
            gRenderer->SetUniformFloat(SLOT_TRANSITION, FadeOut(*inst));
        else if (fade == FADE_IN)
            gRenderer->SetUniformFloat(SLOT_TRANSITION, FadeIn(*inst));
        gRenderer->SetUniformMatrix3(SLOT_MODEL, inst->rotationScale.m);
        gRenderer->SetUniformVec3(SLOT_ORIGO, inst->position);
        gRenderer->DrawGeom(&type.branchGeom, 0, -1, PRIM_TRIANGLES);
    }
}

void CFoliage::RenderFronds(int material, const Zek::TPodArray<FoliageInstance*>& list)
{
    if (!f_RenderFronds.GetBool() || list.IsEmpty() || !BindTreeMaterial(material))
        return;
    int previous = -1;
    // Holds for the whole run of trees of one type, so a type without fronds is tested once and
    // its trees are passed over.
    bool skip = false;
    // The value stays in the program across types, so it is sent only when it differs. -1 makes
    // the first type send its own.
    float alphaRef = -1.0f;
    for (const FoliageInstance* inst : list)
    {
        if (inst->treeType >= treeTypes.Count())
            continue;
        FoliageTreeType& type = *treeTypes[inst->treeType];
        if (inst->treeType != previous)
        {
            previous = inst->treeType;
            skip = !type.frondGeom.vao;
            if (skip)
                continue;
            gRenderer->BindTexture(0, type.frondAlbedo);
            gRenderer->BindTexture(1, type.frondNormal);
            gRenderer->SetUniformVec3(SLOT_WIND, GetWindVector(&type));
            if (type.alphaRef != alphaRef)
            {
                alphaRef = type.alphaRef;
                gRenderer->SetUniformFloat(SLOT_ALPHA_REF, alphaRef);
            }
            gRenderer->BindGeom(&type.frondGeom);
        }
        if (skip)
            continue;
        // Fronds get both factors at once, since the same two materials serve near, middle and
        // cross-fading trees.
        gRenderer->SetUniformVec2f(SLOT_TRANSITION, FadeOut(*inst), FadeIn(*inst));
        gRenderer->SetUniformMatrix3(SLOT_MODEL, inst->rotationScale.m);
        gRenderer->SetUniformVec3(SLOT_ORIGO, inst->position);
        gRenderer->DrawGeom(&type.frondGeom, 0, -1, PRIM_TRIANGLES);
    }
}

// Draws the cells' ranges from the card buffers of their zones. Textures and wind are shared by
// all cards, so they are set once before the loop.
void CFoliage::RenderCards(const Zek::TPodArray<FoliageCell*>& cells, bool fading)
{
    if (!f_RenderCards.GetBool() || cells.IsEmpty() || !BindTreeMaterial(MAT_CARD_ALPHATEST))
        return;
    const float range = f_LODRange.GetFloat();
    // Start, width, inverse width and largest distance of the cross-fade, with the defaults 70, 8
    // and 0.125. A range of zero or less takes a huge inverse in place of a division by zero,
    // which makes the change abrupt.
    if (fading)
        gRenderer->SetUniformVec4(
            SLOT_TRANSITION,
            Zek::Vector4(f_LODStart.GetFloat(), range, range <= 0.0f ? 100000.0f : 1.0f / range, gFoliageMaxDistance));
    else
        gRenderer->SetUniformVec4(SLOT_TRANSITION, Zek::Vector4(0.0f, 0.0f, 100000.0f, gFoliageMaxDistance));
    gRenderer->SetUniformVec3(SLOT_WIND, GetWindVector(nullptr));
    const Zek::Matrix4& view = gRenderGlobals.current.view;
    // The first row of the view rotation, stored by columns, is the camera's right in world space.
    gRenderer->SetUniformVec3(SLOT_CAM_RIGHT, Zek::Vector3(view.m[0], view.m[4], view.m[8]));
    gRenderer->BindTexture(0, mColourAtlas);
    gRenderer->BindTexture(1, mNormalAtlas);
    int n = cells.Count();
    if (f_MaxBoxes.GetInt() >= 0)
        n = std::min(n, f_MaxBoxes.GetInt());
    for (int i = 0; i < n; ++i)
    {
        FoliageCell* cell = cells[i];
        GlGeom& geom = cell->zone->cardGeom;
        // Zones whose cards were refused or could not be made have no geometry, and a cell can be
        // left without triangles.
        if (!geom.vao || cell->cardTriangleCount == 0)
            continue;
        // The cell counts triangles while the draw call counts indices, hence the 3: first
        // triangle 20 starts at index 60.
        gRenderer->DrawGeom(&geom, 3 * cell->firstCardTriangle, 3 * cell->cardTriangleCount, PRIM_TRIANGLES);
    }
}
