// What an entity file's objects make the game hold against what a course is charged for them: before any is made
// (EntityFile_ParseCharged's object bytes), and, for what they make of the meshes and models they name (a copy of a
// mesh, a mesh swept along a spline), as they make it (the course's budget's growth). For every kind of object a
// file can hold, many of them are made as a course's are made (under a parent in the scene, updated twice, so that
// what a component builds once in a scene or on its first updates is built), and the heap's growth over it is held
// against the charge. A course whose files fill its budget with any one kind then holds no more than its budget;
// the charge is also no wild overestimate, which would refuse courses that fit.
//
// The heap's growth is read from the C library (mallinfo2: every block in use, mapped ones too), in this one
// thread, each kind from cold pools and a cold guid map (as a course's first load finds them: their growth is
// part of what the objects hold); the renderer is the recording GL stand-in, whose buffers hold no storage of their
// own (the charge counts the GPU's copies too, which a software renderer keeps in memory).
#include "tests/engine/scene/ComponentTestSupport.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/CourseBudget.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Cloth.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Entity.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/MeshGrounder.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/ParticleFX.h"
#include "engine/scene/PolyMesh.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Spline.h"

#include <malloc.h>

#include <set>
#include <string>

namespace
{

// A sanitizer's allocator keeps its own books: the C library's then say nothing of what the objects hold, and only
// what the course is charged and given back is judged.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHeapMeasured = false;
#else
constexpr bool kHeapMeasured = true;
#endif

int64_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

std::string Repeat(const std::string& item, int n, const char* separator = ",")
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? separator : "") + item;
    return out;
}

class EntityCostTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        using Register = bool (*)(int);
        const std::pair<const char*, Register> types[] = {
            {"MeshComponent", RegisterMeshComponentType},
            {"MeshGrounder", RegisterMeshGrounderType},
            {"Decal", RegisterDecalType},
            {"SplineMesh", RegisterSplineMeshType},
            {"SplinePath", RegisterSplinePathType},
            {"WaterMesh", RegisterWaterMeshType},
            {"Animator", RegisterAnimatorType},
            {"ClothComponent", RegisterClothComponentType},
            {"PolyMesh", RegisterPolyMeshType},
            {"ParticleFX", RegisterParticleFXType},
            {"LegacyObject", RegisterLegacyObjectType},
        };
        for (const auto& [name, reg] : types)
            if (!gComponentRegistry.Has(name))
                reg(0);
        EntityFile_ResetUnknownTypeReports();
        LoadMaterials("<Mat Name=\"M\" Program=\"TestProg\"/>\n");
    }

    struct Cost
    {
        int64_t charged = -1;  // what the course is charged before any object is made
        int64_t held = 0;      // what the heap grew by while they were made, built and updated
    };

    // The pools and the guid map as a run's first course finds them, when nothing holds an object of theirs.
    template <class... T>
    static void ColdPools()
    {
        (..., (T::sPool.GetLive().Count() == 0 ? T::sPool.Clear() : void()));
    }
    static void Cold()
    {
        ColdPools<Entity, MeshComponent, MeshGrounder, Decal, SplineMesh, SplinePath, WaterMesh, Animator,
                  ClothComponent, PolyMesh, ParticleFX, LegacyObject, UnknownComponent, GolfPin>();
        if (gEntityGuidMap.Count() == 0)
            gEntityGuidMap = Zek::THashMap<Zek::UniqueId, Entity*>(1024);
    }

    // The file's objects made under a parent in the scene, which is then updated once; the parent is deleted.
    Cost Make(const std::string& objects)
    {
        Cost cost;
        const std::string text = "{\"Ver\":1,\"Entities\":[" + objects + "]}";
        Zek::CourseCharge tree;
        cJSON* json = EntityFile_ParseCharged(text.c_str(), static_cast<int>(text.size()), "objects.json",
                                              Zek::CoursePiece(), tree, &cost.charged, nullptr);
        if (!json)
            return cost;
        Cold();
        const int64_t before = HeapInUse();
        const int64_t taken = Zek::CourseBudget_Held();
        Entity* parent = new Entity("Parent");
        {
            const CourseMakingScope ofCourse;
            LoadEntitiesJson(json, parent);
        }
        gScene.AddEntity(parent, Entity::INSERT_BACK);
        parent->Update(1.0f / 60.0f);
        parent->Update(1.0f / 60.0f);
        cost.held = HeapInUse() - before;
        cost.charged += Zek::CourseBudget_Held() - taken;
        parent->Delete();
        gScene.CompactEntities();
        cJSON_Delete(json);
        // What the course was charged as they made it is given back with them.
        EXPECT_EQ(Zek::CourseBudget_Held(), taken);
        return cost;
    }
};

TEST_F(EntityCostTest, EveryKindOfObjectHoldsNoMoreThanItIsCharged)
{
    const std::string zeros = Repeat("0", 384);
    struct Row
    {
        const char* kind;
        const char* type;  // the component type the row makes, null for none
        std::string object;
        int copies;
    };
    const Row rows[] = {
        {"an empty object", nullptr, "{}", 20000},
        {"an object named with 200 letters", nullptr, "{\"Name\":\"" + std::string(200, 'n') + "\"}", 2000},
        {"an object with ten children", nullptr, "{\"Children\":[" + Repeat("{}", 10) + "]}", 2000},
        {"an object with a thousand components", nullptr,
         "{\"Components\":[" + Repeat("{\"Type\":\"SplinePath\"}", 1000) + "]}", 20},
        {"a mesh component naming 50 materials", "MeshComponent",
         "{\"Components\":[{\"Type\":\"MeshComponent\",\"Materials\":[" + Repeat("\"M\"", 50) + "]}]}", 500},
        {"a component of a type no one registered, its object of 2,000 values", nullptr,
         "{\"Components\":[{\"Type\":\"Nobody\",\"Values\":[" + Repeat("0", 2000) + "]}]}", 100},
        {"a prefab instance (made by code only, kept as an unknown component)", nullptr,
         "{\"Components\":[{\"Type\":\"PrefabInstance\",\"PrefabName\":\"p\"}]}", 1000},
        {"a polygon mesh of 20,000 points and 300,000 indices", "PolyMesh",
         "{\"Components\":[{\"Type\":\"PolyMesh\",\"Points\":20000,\"Idx count\":300000}]}", 3},
        {"a cloth of the largest resolution", "ClothComponent",
         "{\"Components\":[{\"Type\":\"ClothComponent\",\"Resolution\":181}]}", 5},
        {"particles at the most, drawn as quads", "ParticleFX",
         "{\"Components\":[{\"Type\":\"ParticleFX\",\"NumParticles\":16384}]}", 5},
        {"particles drawn as copies of the entity's two children", "ParticleFX",
         "{\"Components\":[{\"Type\":\"ParticleFX\",\"NumParticles\":200,\"UseMesh\":true}],\"Children\":[{},{}]}", 10},
        {"a spline path of the most points", "SplinePath",
         "{\"Components\":[{\"Type\":\"SplinePath\",\"Point count\":10000}]}", 20},
        {"a spline mesh of the most points", "SplineMesh",
         "{\"Components\":[{\"Type\":\"SplineMesh\",\"Point count\":10000}]}", 20},
        {"water of the most points", "WaterMesh",
         "{\"Components\":[{\"Type\":\"WaterMesh\",\"Point count\":128,\"Idx count\":384,\"Pos\":[" + zeros +
             "],\"Idx\":[" + zeros + "]}]}",
         50},
        {"a decal", "Decal", "{\"Components\":[{\"Type\":\"Decal\"}]}", 1000},
        {"a mesh grounder", "MeshGrounder", "{\"Components\":[{\"Type\":\"MeshGrounder\"}]}", 1000},
        {"an animator", "Animator", "{\"Components\":[{\"Type\":\"Animator\"}]}", 1000},
        {"a legacy object", "LegacyObject", "{\"Components\":[{\"Type\":\"LegacyObject\"}]}", 1000},
        {"a grounded copy of a mesh", "MeshGrounder",
         "{\"Components\":[{\"Type\":\"MeshComponent\",\"Mesh\":\"Sphere_t_5_1.prim\"},{\"Type\":\"MeshGrounder\"}]}",
         50},
        {"a mesh swept along a spline", "SplineMesh",
         "{\"Components\":[{\"Type\":\"MeshComponent\",\"Mesh\":\"Cube.prim\"},{\"Type\":\"SplineMesh\",\"Point "
         "count\":2,\"Pos\":[0,0,0,5000,0,0]}]}",
         10},
    };
    // The meshes they name are the factory's, loaded once before: what is measured is what the objects hold.
    Mesh* named[] = {gResourceFactory.GetMesh("Sphere_t_5_1.prim", nullptr),
                     gResourceFactory.GetMesh("Cube.prim", nullptr)};
    std::set<std::string> covered;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kind);
        const Cost cost = Make(Repeat(row.object, row.copies));
        ASSERT_GE(cost.charged, 0);
        std::printf("%-75s %6d: held %10lld, charged %10lld\n", row.kind, row.copies, static_cast<long long>(cost.held),
                    static_cast<long long>(cost.charged));
        if (kHeapMeasured)
        {
            EXPECT_LE(cost.held, cost.charged);
            // Not a wild overestimate either: at most four times what they hold, and a kilobyte a copy.
            EXPECT_LE(cost.charged, 4 * cost.held + 1024 * static_cast<int64_t>(row.copies));
        }
        if (row.type)
            covered.insert(row.type);
    }
    for (Mesh*& m : named)
        gResourceFactory.ReleaseMesh(&m);
    // Every type a file may name has its row: a type registered without one is caught here.
    for (int i = 0; i < gComponentRegistry.Count(); ++i)
        EXPECT_TRUE(covered.count(gComponentRegistry.GetName(i))) << gComponentRegistry.GetName(i);
}

// The placed objects of a zone's "objects2.raw", each kind its template makes of a record (a plain object, one
// grounded flat on the terrain, a pin of three entities, water, a name no template has), with names as long as a
// record holds: read and made as a zone makes them, against what the zone is charged for them once read
// (ZoneObjects_HeldBytes); only pins and water take more than the bound taken before they were read. The
// templates' meshes are missing (a grounder's copy is the entity table's), so water builds nothing here, while a
// record of water is charged the largest water mesh a record may build: no tightness is asked of that row.
TEST_F(EntityCostTest, EveryKindOfPlacedObjectHoldsNoMoreThanItIsCharged)
{
    LoadMaterials("");
    const std::string set = mScratch.WriteText("objectset2.xml", R"(<Objects>
  <stone Msh="Cube.prim"/>
  <flat Msh="Cube.prim" Custom="flat"/>
  <pin Class="golf_pin" Msh="Cube.prim"/>
  <pond Class="water" Msh="pond.msh"/>
</Objects>
)");
    ASSERT_TRUE(gObjectSets.LoadSet(0, set.c_str()));
    Mesh* cube = gResourceFactory.GetMesh("Cube.prim", nullptr);
    struct Row
    {
        const char* kind;
        std::string name;
        bool more;   // charged past the bound taken before the records were read
        bool tight;  // charged no more than four times what it holds
    };
    const Row rows[] = {
        {"a plain object", "stone", false, true},
        {"an object grounded on the terrain", "flat", false, true},
        {"a pin", "pin", true, true},
        {"water", "pond", true, false},
        {"a name of 63 letters no template has", std::string(63, 'g'), false, true},
    };
    constexpr int kRecords = 2000;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.kind);
        std::vector<uint8_t> file(4 + kRecords * kPlacedObjectRecordSize, 0);
        Zek::WriteLE32(file.data(), kRecords);
        for (int r = 0; r < kRecords; ++r)
        {
            uint8_t* record = file.data() + 4 + r * kPlacedObjectRecordSize;
            for (int d = 0; d < 4; ++d)
                Zek::WriteLE32(record + d * 20, 65536);
            std::memcpy(record + 64, row.name.data(), row.name.size());
            std::memset(record + 128, 'n', 63);
        }
        Cold();
        const int64_t before = HeapInUse();
        const int64_t taken = Zek::CourseBudget_Held();
        const int64_t bound = ZoneObjects_HeldBytes(file.data(), static_cast<int>(file.size()));
        Zek::TArray<PlacedObject> records;
        ASSERT_EQ(ReadZoneObjects(file.data(), static_cast<int>(file.size()), "objects2.raw", 0, 0, records), kRecords);
        const int64_t charged = ZoneObjects_HeldBytes(records);
        Entity* zone = new Entity("Zone");
        {
            const CourseMakingScope ofCourse;
            InstantiateZoneObjects(records, zone, false);
        }
        gScene.AddEntity(zone, Entity::INSERT_BACK);
        zone->Update(1.0f / 60.0f);
        zone->Update(1.0f / 60.0f);
        const int64_t held = HeapInUse() - before;
        const int64_t madeLater = Zek::CourseBudget_Held() - taken;
        std::printf("%-45s %6d: held %10lld, charged %10lld (%lld as made), before reading %10lld\n", row.kind,
                    kRecords, static_cast<long long>(held), static_cast<long long>(charged),
                    static_cast<long long>(madeLater), static_cast<long long>(bound));
        if (kHeapMeasured)
        {
            EXPECT_LE(held, charged + madeLater);
            if (row.tight)
            {
                EXPECT_LE(charged + madeLater, 4 * held + 1024 * kRecords);
            }
        }
        EXPECT_EQ(charged > bound, row.more);
        zone->Delete();
        gScene.CompactEntities();
        EXPECT_EQ(Zek::CourseBudget_Held(), taken);
    }
    gResourceFactory.ReleaseMesh(&cube);
    gObjectSets.ClearSet(0);
}

}  // namespace
