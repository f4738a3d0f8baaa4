/*
 * Builds PolyMesh components from JSON text and checks the vertices, normals, texture coordinates
 * and index counts that reach the mesh each one makes for itself. The normal calculation is also
 * called directly, on a bare point array, to pin its winding rule. Most tests go through the
 * fixture's Load and read results back from the buffer's system copy. The later tests feed in
 * damaged or mutated lists and check that whole triangles are left, and that an entity's save
 * leaves the component out.
 */
#include "tests/engine/scene/ComponentTestSupport.h"
#include "tests/support/Mutate.h"

#include "engine/render/Mesh.h"
#include "engine/scene/Entity.h"
#include "engine/scene/PolyMesh.h"

#include <cstring>

namespace
{

class PolyMeshTest : public ComponentFixture
{
protected:
    // The JSON tree is freed before the component is returned, so nothing in the component may
    // point into it. The caller owns the result and deletes it, unless an entity has taken it.
    PolyMesh* Load(const std::string& json)
    {
        cJSON* object = Parse(json);
        PolyMesh* p = new PolyMesh();
        p->Load(object);
        cJSON_Delete(object);
        return p;
    }
    // Attribute slot of vertex i of the component's mesh (the buffer keeps a system copy).
    static const float* Attribute(PolyMesh* p, int slot, int i)
    {
        // The slot's place is found from the layout: i strides into the buffer, then the
        // attribute's own offset. The pointer is valid only while the component lives.
        const VertexLayout& layout = p->ownMesh->GetVertexLayout();
        return reinterpret_cast<const float*>(p->ownMesh->GetVertexBuffer()->shadow + i * layout.stride +
                                              layout.attribs[slot].offset);
    }
};

TEST_F(PolyMeshTest, NormalsFollowTheWindingAndUnusedVerticesStayZero)
{
    const Zek::Vector3 points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}};
    struct Case
    {
        uint16_t indices[3];
        float y;
        bool keepArea;
    };
    // For 0, 2, 1 the edges are (0,0,1) and (1,0,0), whose cross product is (0,1,0); the reversed
    // winding gives -1. That product already has length 1, so keepArea must not change the answer.
    const Case cases[] = {{{0, 2, 1}, 1.0f, true}, {{0, 1, 2}, -1.0f, true}, {{0, 2, 1}, 1.0f, false}};
    for (const Case& c : cases)
    {
        Zek::Vector3 normals[4];
        EXPECT_EQ(ComputeVertexNormals(points, 12, 4, c.indices, 1, normals, 0, c.keepArea), 4);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(normals[i], Zek::Vector3(0.0f, c.y, 0.0f));
        EXPECT_EQ(normals[3], Zek::Vector3(0.0f, 0.0f, 0.0f));
    }
    // A triangle naming a vertex past the count is skipped, not written through.
    const uint16_t bad[3] = {0, 2, 9};
    // Points 0 and 2 exist, but the bad third index drops the whole triangle, so even vertex 0
    // gathers nothing.
    Zek::Vector3 normals[4];
    ComputeVertexNormals(points, 0, 4, bad, 1, normals, 12, true);
    EXPECT_EQ(normals[0], Zek::Vector3(0.0f, 0.0f, 0.0f));
}

TEST_F(PolyMeshTest, TheMeshIsBuiltFromTheFileWithTopDownTextureCoordinates)
{
    PolyMesh* p = Load(R"({"Type":"PolyMesh","Points":4,"Pos":[0,0,0, 5,0,20, 10,0,0, 1,1,1],)"
                       R"("Idx count":3,"Idx":[0,1,2],"Texture size":10,"Polyline":2})");
    ASSERT_NE(p->ownMesh, nullptr);
    EXPECT_EQ(p->GetMesh(), p->ownMesh);
    EXPECT_EQ(p->polyline, 2);
    EXPECT_EQ(p->ownMesh->GetIndexCount(), 3);
    // Vertex 1 is at x 5, z 20; divided by the texture size 10 that gives 0.5 and 2. Height plays
    // no part.
    const float* uv = Attribute(p, VA_TC0, 1);
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    EXPECT_FLOAT_EQ(uv[1], 2.0f);
    const float* n = Attribute(p, VA_NORMAL, 0);
    EXPECT_FLOAT_EQ(n[1], 1.0f);
    EXPECT_EQ(Attribute(p, VA_NORMAL, 3)[1], 0.0f);
    // The height of 1 comes from the fourth point, which no triangle uses: the bounds cover all
    // points.
    EXPECT_EQ(p->ownMesh->bounds.max, Zek::Vector3(10.0f, 1.0f, 20.0f));
    EXPECT_EQ(p->collision, &p->ownMesh->collision);
    // Never written back.
    EXPECT_EQ(p->Save(), nullptr);
    delete p;
}

TEST_F(PolyMeshTest, DamagedListsAreTrimmedToWholeTrianglesOfExistingPoints)
{
    struct Case
    {
        const char* what;
        const char* json;
        int indices;
        bool warns;
    };
    // In the second case 0, 1, 7 names a point past the three given, so that triangle goes and 3
    // indices stay. In the third, five indices hold one whole triangle and two left over. A
    // missing index list is no damage and logs nothing.
    const Case cases[] = {
        {"no indices", R"({"Points":3,"Pos":[0,0,0,1,0,0,0,0,1]})", 0, false},
        {"index past the points", R"({"Points":3,"Pos":[0,0,0,1,0,0,0,0,1],"Idx count":6,"Idx":[0,2,1,0,1,7]})", 3,
         true},
        {"partial triangle", R"({"Points":3,"Pos":[0,0,0,1,0,0,0,0,1],"Idx count":5,"Idx":[0,2,1,0,1]})", 3, true},
        {"texture size 0", R"({"Points":3,"Pos":[2,0,4,1,0,0,0,0,1],"Texture size":0})", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The count is taken before loading, so messages from earlier cases don't matter.
        const int warnings = LogCount("indices dropped");
        PolyMesh* p = Load(c.json);
        ASSERT_NE(p->ownMesh, nullptr);
        EXPECT_EQ(p->ownMesh->GetIndexCount(), c.indices);
        EXPECT_EQ(p->ownMesh->submeshes[0].indexCount, c.indices);
        EXPECT_EQ(LogCount("indices dropped") > warnings, c.warns);
        // A size of 0 can't be inverted, so the factor falls back to 1, as it does when the key is
        // absent.
        EXPECT_EQ(p->invTextureSize, 1.0f);
        delete p;
    }
}

TEST_F(PolyMeshTest, AnEntitySavedAndLoadedComesBackWithoutIt)
{
    Entity* e = new Entity("Green");
    PolyMesh* p = Load(R"({"Points":3,"Pos":[0,0,0,1,0,0,0,0,1],"Idx count":3,"Idx":[0,2,1]})");
    ASSERT_TRUE(e->AddComponent(p));
    // The component's Save gives null, so the entity's tree has no entry to rebuild it from.
    cJSON* saved = e->Save();
    Entity* copy = Entity::CreateFromJson(saved, true);
    cJSON_Delete(saved);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponentCount(), 0);
    copy->Delete();
    e->Delete();
}

TEST_F(PolyMeshTest, MutatedJsonBuildsWithoutHarm)
{
    const std::string seed = R"({"Type":"PolyMesh","CastLmap":false,"Points":4,"Pos":[0,0,0,1,0,0,0,0,1,1,0,1],)"
                             R"("Idx count":6,"Idx":[0,2,1,1,2,3],"Texture size":2,"Polyline":1})";
    zeltest::Mutator mutator(133, {"-1", "0", "65535", "99999999", "[", "]", ",", "\"0x7F800000 0\""});
    for (int i = 0; i < zeltest::FuzzCount(200); ++i)
    {
        PolyMesh* p = Load(mutator.Mutate(seed));
        // Mutated text may yield no mesh at all; where there is one, its index count must still be
        // whole triangles.
        if (p->ownMesh)
        {
            EXPECT_EQ(p->ownMesh->GetIndexCount() % 3, 0);
        }
        delete p;
    }
}

}  // namespace
