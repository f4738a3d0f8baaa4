#pragma once
// The course's trees (gFoliage).
//
// Types: "foliage.xml" in the course folder lists up to 32 tree types; each is loaded from its tree file
// through the tree source (the cache file beside it, or a regeneration for tree files of version 6 and
// older) and gets a collision tree of its branch mesh.
//
// Instances: each zone's "foliage2.raw" (a count, then 24-byte records: angle in degrees, position with x
// and z relative to the zone origin, scale, tree type byte) becomes the zone's FoliageZone: world
// transforms and boxes, spatial cells of at most f_BucketSize metres, a box hierarchy for the ray and
// volume queries, a proxy in the program-wide zone tree, and, the first time the zone is drawn, one card
// per tree in one geometry. SetupZoneInstances runs on the file streamer's thread and writes only the
// zone being loaded; the main thread looks at the zone only after RegisterZone.
//
// Visibility: per view, the cells of visible zones are classified against the camera into near models
// fading in, middle opaque models and models cross-fading into their cards; every visible cell draws its
// cards in one draw. The object is the scene's tree service (ISceneFoliage) once CreateMaterials ran.
//
// Everything else runs on the main thread.

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/DynTree.h"
#include "engine/core/Frustum.h"
#include "engine/core/Matrix3.h"
#include "engine/core/Matrix4.h"
#include "engine/core/StaticBVH.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/landscape/ZoneStorage.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/MeshCollision.h"
#include "engine/render/MeshData.h"
#include "engine/scene/SceneServices.h"

#include <cstdint>

class Material;
class Texture;
namespace Zek
{
class CReadAhead;
class CXmlNode;
}  // namespace Zek
struct FoliageZone;

struct FoliageCardView
{
    int32_t atlasX = 0, atlasY = 0, atlasW = 0, atlasH = 0;  // pixels in the foliage atlas
    float pivotX = 0.5f, pivotY = 0.0f;                      // inside the rectangle, 0..1
    float sizeX = 0.0f, sizeY = 0.0f;                        // metres covered by the rectangle
    int32_t pointCount = 0;                                  // at most 8
    struct
    {
        float x, y;
    } points[8] = {};  // convex outline inside the rectangle, 0..1
};

struct FoliageTreeType
{
    Zek::TArray<MeshVertex> branchVertices;
    Zek::TArray<uint16_t> branchIndices;
    Zek::TArray<MeshVertex> frondVertices;
    Zek::TArray<uint16_t> frondIndices;
    Zek::AABB bounds{Zek::kEmpty};
    Zek::TSmallArray<FoliageCardView, 8> views;
    float viewAngleOffset = 0.0f;  // half a side-view sector, degrees
    float viewsPerDegree = 0.0f;
    uint8_t hasTopView = 0;
    Texture* branchAlbedo = nullptr;
    Texture* branchNormal = nullptr;
    Texture* frondAlbedo = nullptr;
    Texture* frondNormal = nullptr;
    float alphaRef = 0.5f;
    float windFactor = 1.0f;
    GlGeom branchGeom;
    GlGeom frondGeom;  // never made for a tree without fronds
    MeshCollision collision;
    Zek::CStr path;
    Zek::Vector2i atlasPos[8] = {};

    FoliageTreeType() = default;
    FoliageTreeType(const FoliageTreeType&) = delete;
    FoliageTreeType& operator=(const FoliageTreeType&) = delete;
    ~FoliageTreeType();

    // Textures released, GPU geometry destroyed, meshes and views emptied.
    void ReleaseResources();
    // ReleaseResources, then the collision tree and the path.
    void Clear();
    // Drops the textures and the GPU geometry without giving them back: for the end of the process, when
    // the renderer and the resource factory that held them are gone.
    void ForgetResources();
};

// How a tree type is read; the tree files and their cache files unless another source is set.
class IFoliageTreeSource
{
public:
    virtual ~IFoliageTreeSource() = default;
    // The tree file's "Ver" from a header read, 0 when the file cannot be read.
    virtual int ReadHeader(const char* path) = 0;
    // Fills the type from the cache file (after ReadHeader of its tree file); false when it cannot.
    virtual bool LoadBinary(FoliageTreeType& type, const char* binPath) = 0;
    // Reads the tree file in full and generates the type; false when the full read fails.
    virtual bool Generate(const char* path, FoliageTreeType& type) = 0;
};

struct FoliageBrushTree
{
    int32_t tree = 0;
    float probability = 1.0f;
    float scaleMin = 1.0f;
    float scaleMax = 1.0f;
    float overlap = 0.25f;
};

struct FoliageBrush
{
    int32_t density = 64;
    float spacing = 4.0f;
    float jitter = 0.0f;
    int32_t mask = -1;
    Zek::TArray<FoliageBrushTree> trees;
};

struct FoliageCell
{
    uint32_t sortKey = 0;
    uint32_t visitStamp = 0;
    uint8_t near = 0;
    uint16_t firstInstance = 0;
    uint16_t instanceCount = 0;
    uint16_t firstCardTriangle = 0;
    uint16_t cardTriangleCount = 0;
    FoliageZone* zone = nullptr;
    Zek::AABB box{Zek::kEmpty};
    float maxCardSize = 0.0f;
};

struct FoliageInstance
{
    Zek::AABB box;
    float distance;    // ground distance to the last classifying camera within lodDistance, else -1
    float distanceSq;  // squared 3-D distance, for sorting
    Zek::Matrix3 rotationScale;
    Zek::Vector3 position;
    float cardSize;
    float lodDistance;
    FoliageZone* zone;
    uint16_t indexInZone;
    uint8_t treeType;
    uint8_t view;

    Zek::Matrix4 GetMatrix() const { return Zek::Matrix4::FromMatrix3AndTranslation(rotationScale, position); }
};

struct FoliageInstanceParams
{
    float scale;
    float angle;
};

struct FoliageZone
{
    // What the zone's trees and cards hold of the course's budget (given back when the zone is cleared), and the
    // trees' file they are charged as.
    Zek::CourseCharge charge;
    Zek::CoursePiece piece;
    Zek::TPodArray<FoliageInstance> instances;
    Zek::TPodArray<FoliageInstanceParams> instanceParams;
    Zek::TPodArray<FoliageCell> cells;
    FoliageCell wholeZone;
    GlGeom cardGeom;
    Zek::CStaticBVH bvh;
    int32_t proxy = -1;
    Zek::Vector2 origin{0.0f, 0.0f};
    uint8_t cardsDirty = 0;

    FoliageZone() { wholeZone.zone = this; }
    ~FoliageZone();
    FoliageZone(const FoliageZone&) = delete;
    FoliageZone& operator=(const FoliageZone&) = delete;
};

// 36-byte card vertex.
struct FoliageCardVertex
{
    float position[3];
    float uv[2];
    float offset[2];  // metres across and up
    float cardSize;
    float windFactor;
};
static_assert(sizeof(FoliageCardVertex) == 36, "card vertex layout");

struct FoliageVisibleSet
{
    Zek::TPodArray<FoliageCell*> cells;
    Zek::TPodArray<FoliageInstance*> nearBlended;
    Zek::TPodArray<FoliageInstance*> middleOpaque;
    Zek::TPodArray<FoliageInstance*> crossFade;

    void Clear();
};

class CFoliage final : public ISceneFoliage
{
public:
    static constexpr int kMaxTreeTypes = 32;
    static constexpr int kMaxInstancesPerZone = 10922;
    static constexpr int kRecordBytes = 24;
    static constexpr int kMaterialCount = 13;

    CFoliage();
    ~CFoliage() override;

    // Materials (once with the environment); CreateMaterials also installs the object as the scene's trees.
    void CreateMaterials();
    void ReleaseMaterials();

    // Per course.
    bool Load();
    void LoadTextures();
    // The file's "Ver" (1 by default), 0 when it cannot be read or names more than 32 trees.
    int ReadFoliageXml(const char* path);
    // Adds to the set the files Load reads from the course folder (which ends in '/'), "foliage.xml" read first
    // to find its trees: their tree files and cache files. Any thread (the course's loading reads them ahead
    // off the frame); nothing is logged here, Load tells what it finds.
    static void AddFilesToRead(const char* folder, Zek::CReadAhead& set);
    bool LoadTree(const char* path, FoliageTreeType& type);
    void Unload();

    // Zones, as the zone content host hands them on: the zone's origin, its "foliage2.raw" (file streamer's
    // thread; null data for a failed read), registration once the read is collected, release.
    void SetFoliageOrigin(TerrainZone* zone, const Zek::Vector2& origin);
    void SetupFoliage(TerrainZone* zone, const uint8_t* data, int size, const Zek::CoursePiece& piece);
    void RegisterFoliage(TerrainZone* zone);
    void ReleaseFoliage(TerrainZone* zone);
    FoliageZone& GetZone(int zoneIndex) { return mZones[zoneIndex]; }

    // The same on a zone record itself.
    void SetZoneOrigin(FoliageZone& zone, const Zek::Vector2& origin) { zone.origin = origin; }
    // The instances' share of the course's budget (the file's piece) is taken before they are made: past what
    // is left, or without the memory, the zone has no trees, with a line.
    void SetupZoneInstances(FoliageZone& zone, const uint8_t* data, int size,
                            const Zek::CoursePiece& piece = Zek::CoursePiece());
    void RegisterZone(FoliageZone& zone);
    void ClearZone(FoliageZone& zone);
    void BuildZoneCards(FoliageZone& zone, const Zek::Vector3& camera);

    // Queries.
    float IntersectSegment(const Zek::Vector3& start, const Zek::Vector3& end, bool boxesOnly) override;
    int QueryVolume(const Zek::AABB& box, FoliageInstance** out, int maxCount);
    int QueryVolume(const Zek::AABB& box, SceneTreeInstance* out, int maxCount) override;

    // Visibility and drawing.
    static float LodDistance(float cardSize);
    void UpdateZoneVisibility(const Zek::Vector3& cameraPosition, const Zek::Frustum& frustum, VisibleSet& set,
                              bool mainOrDepthPass, bool shadows, bool reflectionPass) override;
    void UpdateCellVisibility(FoliageCell& cell, const Zek::Vector3& camera, const Zek::Frustum& frustum,
                              float translucentStart, float translucentEnd, FoliageVisibleSet& set);
    void UpdateVisibility(const Zek::Vector3& camera, VisibleSet& set) override;
    void SortVisibility(const Zek::Vector3& camera, FoliageVisibleSet& set);
    void Render(int group, VisibleSet& set) override;
    // f_Debug: each model's label (tree file and scale) and box, the frond frames of models within 25 m,
    // and the cells' boxes.
    void DrawDebug(VisibleSet& set) override;
    Zek::Vector3 GetWindVector(const FoliageTreeType* type) const;
    // The course wind in metres per second; the environment sets it every frame.
    void SetWindVelocity(const Zek::Vector3& velocity) { mWindVelocity = velocity; }
    static int CardViewFor(const FoliageTreeType& type, const Zek::Vector3& instancePosition, float angle,
                           const Zek::Vector3& camera);

    // Null restores the tree files.
    void SetTreeSource(IFoliageTreeSource* source);

    Zek::TArray<FoliageTreeType*> treeTypes;
    Zek::TArray<FoliageBrush> brushes;
    uint8_t pixPerMeter = 20;
    uint8_t sideViews = 3;
    uint8_t topView = 1;

private:
    void BuildZoneInstances(FoliageZone& zone, const uint8_t* data, int size, const Zek::CoursePiece& piece);
    void SetTreeTypeCount(int n);
    void BuildCells(FoliageZone& zone, Zek::CStaticBVH::Item* items, int count, float bucketSize);
    FoliageVisibleSet& SetOf(VisibleSet& set);
    void RenderBranches(int material, const Zek::TPodArray<FoliageInstance*>& list, int fade);
    void RenderFronds(int material, const Zek::TPodArray<FoliageInstance*>& list);
    void RenderCards(const Zek::TPodArray<FoliageCell*>& cells, bool fading);
    bool BindTreeMaterial(int index);

    FoliageZone mZones[kZoneCount];
    DynTree mZoneTree{kZoneCount};
    IFoliageTreeSource* mTreeSource = nullptr;
    Texture* mColourAtlas = nullptr;
    Texture* mNormalAtlas = nullptr;
    int mLibrary = -1;
    Material* mMaterials[kMaterialCount] = {};
    int mCardLayout = 0;
    Zek::Vector3 mWindVelocity{0.0f, 0.0f, 0.0f};
    Zek::TArray<FoliageVisibleSet*> mVisibleSets;
};

extern CFoliage gFoliage;
// Upper limit of every level-of-detail distance (metres); the scene raises it for render-to-texture.
extern float gFoliageMaxDistance;
// The names of the thirteen tree materials by index.
extern const char* const gTreeMaterialNames[CFoliage::kMaterialCount];

extern CConsoleVar l_Trees;
extern CConsoleVar f_RenderBranches;
extern CConsoleVar f_RenderFronds;
extern CConsoleVar f_RenderCards;
extern CConsoleVar f_AlphaBlend;
extern CConsoleVar f_ReceiveShadow;
extern CConsoleVar f_CastShadow;
extern CConsoleVar f_MaxBoxes;
extern CConsoleVar f_MaxMeshes;
extern CConsoleVar f_WindAffect;
extern CConsoleVar f_BucketSize;
extern CConsoleVar f_Debug;
extern CConsoleVar f_Sort;
extern CConsoleVar f_LODStart;
extern CConsoleVar f_LODRange;
extern CConsoleVar f_TranslucentStart;
extern CConsoleVar f_TranslucencyRange;
