#pragma once
// What a course's objects are charged, and what making them takes: shared by the test of the charge (what the
// course is charged for them and given back, EntityCostTest) and the benchmark of what they make the heap hold
// beside it (bench/scene/EntityCostBench.cpp). A row for every kind of object an entity file can hold and for
// every kind of placed object a zone's "objects2.raw" can hold, made as a course makes them: under a parent in the
// scene, updated twice (so that what a component builds once in a scene or on its first updates is built), from
// cold pools and a cold guid map (as a course's first load finds them: their growth is part of what the objects
// hold).
//
// The caller gives the renderer (the recording GL stand-in), a material "M" over the program "TestProg", the meshes
// the rows name (kEntityCostMeshes, loaded once before, so that what is measured is what the objects hold) and,
// for the placed objects, the object set kPlacedCostObjectSet as set 0.

#include "engine/core/ByteOrder.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/Json.h"
#include "engine/scene/Animator.h"
#include "engine/scene/Cloth.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/MeshGrounder.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/ParticleFX.h"
#include "engine/scene/PolyMesh.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Spline.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace entity_cost
{

// What the heap holds now, for a caller that measures it; the charge's test gives none.
using HeapReading = int64_t (*)();

inline std::string Repeat(const std::string& item, int n, const char* separator = ",")
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? separator : "") + item;
    return out;
}

// The meshes the rows name: the factory's, loaded by the caller before any row.
const char* const kEntityCostMeshes[] = {"Sphere_t_5_1.prim", "Cube.prim"};

// Every component type a file may name, registered unless it is.
inline void RegisterTypes()
{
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
}

// The pools and the guid map as a run's first course finds them, when nothing holds an object of theirs.
template <class... T>
void ColdPools()
{
    (..., (T::sPool.GetLive().Count() == 0 ? T::sPool.Clear() : void()));
}
inline void Cold()
{
    ColdPools<Entity, MeshComponent, MeshGrounder, Decal, SplineMesh, SplinePath, WaterMesh, Animator, ClothComponent,
              PolyMesh, ParticleFX, LegacyObject, UnknownComponent, GolfPin>();
    if (gEntityGuidMap.Count() == 0)
        gEntityGuidMap = Zek::THashMap<Zek::UniqueId, Entity*>(1024);
}

// A kind of object of an entity file, and how many of it a file holds.
struct Row
{
    const char* kind;
    const char* type;  // the component type the row makes, null for none
    std::string object;
    int copies;
};

inline std::vector<Row> Rows()
{
    const std::string zeros = Repeat("0", 384);
    return {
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
}

// What the objects of a row came to: the course's charge (what it is charged before any object is made,
// EntityFile_ParseCharged's object bytes, and what it is charged as they make what they name: a copy of a mesh, a
// mesh swept along a spline), the course's budget before they were made and once they were deleted, and what the
// heap grew by while they were made, built and updated.
struct Made
{
    int64_t charged = -1;
    int64_t budgetBefore = 0;
    int64_t budgetAfter = 0;
    int64_t held = 0;
};

// The row's copies made under a parent in the scene, which is updated twice and then deleted.
inline Made Make(const Row& row, HeapReading heap = nullptr)
{
    Made made;
    const std::string text = "{\"Ver\":1,\"Entities\":[" + Repeat(row.object, row.copies) + "]}";
    Zek::CourseCharge tree;
    cJSON* json = EntityFile_ParseCharged(text.c_str(), static_cast<int>(text.size()), "objects.json",
                                          Zek::CoursePiece(), tree, &made.charged, nullptr);
    if (!json)
        return made;
    Cold();
    const int64_t before = heap ? heap() : 0;
    made.budgetBefore = Zek::CourseBudget_Held();
    Entity* parent = new Entity("Parent");
    {
        const CourseMakingScope ofCourse;
        LoadEntitiesJson(json, parent);
    }
    gScene.AddEntity(parent, Entity::INSERT_BACK);
    parent->Update(1.0f / 60.0f);
    parent->Update(1.0f / 60.0f);
    made.held = heap ? heap() - before : 0;
    made.charged += Zek::CourseBudget_Held() - made.budgetBefore;
    parent->Delete();
    gScene.CompactEntities();
    cJSON_Delete(json);
    made.budgetAfter = Zek::CourseBudget_Held();
    return made;
}

// The placed objects' templates: a plain object, one grounded flat on the terrain, a pin of three entities, water.
// Their meshes are missing but the cube (a grounder's copy is the entity table's), so water builds nothing.
constexpr const char* kPlacedCostObjectSet = R"(<Objects>
  <stone Msh="Cube.prim"/>
  <flat Msh="Cube.prim" Custom="flat"/>
  <pin Class="golf_pin" Msh="Cube.prim"/>
  <pond Class="water" Msh="pond.msh"/>
</Objects>
)";
constexpr int kPlacedRecords = 2000;

// A kind of placed object, named as long as a record holds.
struct PlacedRow
{
    const char* kind;
    std::string name;
    bool more;  // charged past the bound taken before the records were read
};

inline std::vector<PlacedRow> PlacedRows()
{
    return {
        {"a plain object", "stone", false},
        {"an object grounded on the terrain", "flat", false},
        {"a pin", "pin", true},
        {"water", "pond", true},
        {"a name of 63 letters no template has", std::string(63, 'g'), false},
    };
}

// What a zone's records of a row came to: the bound taken before they were read (ZoneObjects_HeldBytes of the
// file), the charge once read (of the records), what the course was charged as they were made, the budget before
// and after, the records read, and the heap's growth while they were read, made and updated.
struct PlacedMade
{
    int64_t bound = 0;
    int64_t charged = 0;
    int64_t madeLater = 0;
    int64_t budgetBefore = 0;
    int64_t budgetAfter = 0;
    int read = 0;
    int64_t held = 0;
};

inline PlacedMade MakePlaced(const PlacedRow& row, HeapReading heap = nullptr)
{
    PlacedMade made;
    std::vector<uint8_t> file(4 + kPlacedRecords * kPlacedObjectRecordSize, 0);
    Zek::WriteLE32(file.data(), kPlacedRecords);
    for (int r = 0; r < kPlacedRecords; ++r)
    {
        uint8_t* record = file.data() + 4 + r * kPlacedObjectRecordSize;
        for (int d = 0; d < 4; ++d)
            Zek::WriteLE32(record + d * 20, 65536);
        std::memcpy(record + 64, row.name.data(), row.name.size());
        std::memset(record + 128, 'n', 63);
    }
    Cold();
    const int64_t before = heap ? heap() : 0;
    made.budgetBefore = Zek::CourseBudget_Held();
    made.bound = ZoneObjects_HeldBytes(file.data(), static_cast<int>(file.size()));
    Zek::TArray<PlacedObject> records;
    made.read = ReadZoneObjects(file.data(), static_cast<int>(file.size()), "objects2.raw", 0, 0, records);
    made.charged = ZoneObjects_HeldBytes(records);
    Entity* zone = new Entity("Zone");
    {
        const CourseMakingScope ofCourse;
        InstantiateZoneObjects(records, zone, false);
    }
    gScene.AddEntity(zone, Entity::INSERT_BACK);
    zone->Update(1.0f / 60.0f);
    zone->Update(1.0f / 60.0f);
    made.held = heap ? heap() - before : 0;
    made.madeLater = Zek::CourseBudget_Held() - made.budgetBefore;
    zone->Delete();
    gScene.CompactEntities();
    made.budgetAfter = Zek::CourseBudget_Held();
    return made;
}

}  // namespace entity_cost
