// What a course is charged for an entity file's objects, the game's own bookkeeping of them: before any is made
// (EntityFile_ParseCharged's object bytes) and, for what they make of the meshes and models they name (a copy of a
// mesh, a mesh swept along a spline), as they make it (the course's budget's growth). For every kind of object a
// file can hold and every kind of placed object a zone's "objects2.raw" can hold, many of them are made as a
// course's are made (tests/engine/scene/EntityCost.h), and what the course was charged is given back with them.
// What they make the heap hold beside the charge is a measured figure, the benchmark's:
// bench/scene/EntityCostBench.cpp. The renderer is the recording GL stand-in.
#include "tests/engine/scene/ComponentTestSupport.h"
#include "tests/engine/scene/EntityCost.h"

#include <set>
#include <string>

namespace
{

class EntityCostTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        entity_cost::RegisterTypes();
        EntityFile_ResetUnknownTypeReports();
        LoadMaterials("<Mat Name=\"M\" Program=\"TestProg\"/>\n");
    }
};

TEST_F(EntityCostTest, EveryKindOfObjectIsChargedAndGivenBack)
{
    // The meshes they name are the factory's, loaded once before.
    std::vector<Mesh*> named;
    for (const char* mesh : entity_cost::kEntityCostMeshes)
        named.push_back(gResourceFactory.GetMesh(mesh, nullptr));
    std::set<std::string> covered;
    for (const entity_cost::Row& row : entity_cost::Rows())
    {
        SCOPED_TRACE(row.kind);
        const entity_cost::Made made = entity_cost::Make(row);
        // Charged something for each copy, and the charge given back with them.
        ASSERT_GE(made.charged, row.copies);
        EXPECT_EQ(made.budgetAfter, made.budgetBefore);
        if (row.type)
            covered.insert(row.type);
    }
    for (Mesh*& m : named)
        gResourceFactory.ReleaseMesh(&m);
    // Every type a file may name has its row: a type registered without one is caught here.
    for (int i = 0; i < gComponentRegistry.Count(); ++i)
        EXPECT_TRUE(covered.count(gComponentRegistry.GetName(i))) << gComponentRegistry.GetName(i);
}

// The placed objects of a zone's "objects2.raw", each kind its template makes of a record, with names as long as a
// record holds: read and made as a zone makes them, against what the zone is charged for them once read
// (ZoneObjects_HeldBytes); only pins and water take more than the bound taken before they were read, and what the
// course was charged as they were made is given back with them.
TEST_F(EntityCostTest, EveryKindOfPlacedObjectIsChargedAndGivenBack)
{
    LoadMaterials("");
    const std::string set = mScratch.WriteText("objectset2.xml", entity_cost::kPlacedCostObjectSet);
    ASSERT_TRUE(gObjectSets.LoadSet(0, set.c_str()));
    Mesh* cube = gResourceFactory.GetMesh("Cube.prim", nullptr);
    for (const entity_cost::PlacedRow& row : entity_cost::PlacedRows())
    {
        SCOPED_TRACE(row.kind);
        const entity_cost::PlacedMade made = entity_cost::MakePlaced(row);
        ASSERT_EQ(made.read, entity_cost::kPlacedRecords);
        EXPECT_GE(made.bound, entity_cost::kPlacedRecords);
        EXPECT_EQ(made.charged > made.bound, row.more);
        EXPECT_EQ(made.budgetAfter, made.budgetBefore);
    }
    gResourceFactory.ReleaseMesh(&cube);
    gObjectSets.ClearSet(0);
}

}  // namespace
