// Entity, component and prefab JSON: key omission, exact float text, round trips, unknown types,
// prefabs, and damaged input.
#include "SceneTestSupport.h"
#include "tests/engine/render/GltfFixtures.h"
#include "tests/support/Scratch.h"

#include "engine/core/File.h"
#include "engine/core/Json.h"
#include "engine/render/Gltf.h"
#include "engine/render/Material.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/ParticleFX.h"
#include "engine/scene/Scene.h"
#include "engine/scene/PolyMesh.h"
#include "engine/scene/Spline.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using Zek::Matrix4;
using Zek::Vector3;

namespace
{

// Frees a whole tree through its root, so a JsonPtr may hold just what Parse or a Save gives back.
// Items found inside a tree with cJSON_GetObjectItem or cJSON_GetArrayItem still belong to it and
// stay plain pointers here; wrapping one would free it twice.
struct JsonDeleter
{
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

// Gives a tree as text without spaces, so two trees can be compared as strings; the members' order
// counts in such a comparison. cJSON allocates the text, which is why it is copied and then handed
// to cJSON_free. A tree that cannot be printed gives an empty string.
std::string Print(const cJSON* j)
{
    char* text = cJSON_PrintUnformatted(j);
    std::string s = text ? text : "";
    cJSON_free(text);
    return s;
}

// Gives a null pointer for text that is not JSON: the tests with fixed text mostly assert on it,
// and the mutation test counts on it to skip what no longer parses.
JsonPtr Parse(const std::string& text)
{
    return JsonPtr(cJSON_Parse(text.c_str()));
}

// Prepares what the tests here share: the component types their JSON names, and a clean record of
// which unknown types were reported.
class FileTest : public SceneFixture
{
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The registry is global, so a type that is already there is left alone instead of being
        // registered a second time.
        if (!gComponentRegistry.Has("MeshComponent"))
            RegisterMeshComponentType(0);
        if (!gComponentRegistry.Has("SplinePath"))
            RegisterSplinePathType(0);
        if (!gComponentRegistry.Has("SplineMesh"))
            RegisterSplineMeshType(0);
        // An unknown type is logged once per name for the run. Without this reset, a name reported
        // by an earlier test would not be logged again, and the counts of log lines below would
        // come out as 0.
        EntityFile_ResetUnknownTypeReports();
    }
};

}  // namespace

TEST_F(FileTest, PositionAndRotationAreSavedOnlyWhenTheyDiffer)
{
    struct Case
    {
        Vector3 position;
        float rotationOffset;  // added to element 1 of the rotation
        const char* pos;       // expected "Pos", or null for none
        bool matrix;
    };
    // The text holds a float's four bytes in memory order and then its decimal form: 1.0f is
    // 0x3F800000, written 0x0000803F 1. The two small offsets bracket the tolerance for a
    // rotation: 1e-9 still counts as the identity, 1e-6 does not.
    const Case cases[] = {
        {Vector3(0, 0, 0), 0.0f, nullptr, false},
        {Vector3(1, 0, 2), 0.0f, "0x0000803F 1 0x0 0 0x00000040 2", false},
        {Vector3(0, 0, 0), 1e-9f, nullptr, false},
        {Vector3(0, 0, 0), 1e-6f, nullptr, true},
        {Vector3(-2.5f, 0, 0), 0.0f, "0x000020C0 -2.5 0x0 0 0x0 0", false},
    };
    for (const Case& c : cases)
    {
        Entity* e = new Entity("e");
        Matrix4 m(Zek::kIdentity);
        // Element 1 is zero in the identity, so even 1e-9 is held there. Added to an element that
        // is 1, it would be lost to float rounding and the case would test nothing.
        m.m[1] += c.rotationOffset;
        m.SetTranslation(c.position);
        e->SetLocalMatrix(m);
        JsonPtr saved(e->Save());
        // The null default tells a key that was left out from one saved with empty text.
        const char* pos = Json_GetString(saved.get(), "Pos", nullptr);
        if (c.pos)
            EXPECT_STREQ(pos, c.pos);
        else
            EXPECT_EQ(pos, nullptr);
        // A position alone must not bring out a "Matrix": the case at (1, 0, 2) saves "Pos" and no
        // matrix.
        EXPECT_EQ(cJSON_GetObjectItem(saved.get(), "Matrix") != nullptr, c.matrix) << c.rotationOffset;
        // Defaults are left out; the guid and the name are always there.
        EXPECT_NE(cJSON_GetObjectItem(saved.get(), "Guid"), nullptr);
        EXPECT_NE(cJSON_GetObjectItem(saved.get(), "Name"), nullptr);
        for (const char* key : {"Collide", "Transform", "Dynamic", "Input", "Components", "Children"})
            EXPECT_EQ(cJSON_GetObjectItem(saved.get(), key), nullptr) << key;
        e->Delete();
    }
}

// Saves a tree whose flags, transforms and components differ from a plain entity's, deletes it,
// then loads the same JSON twice: once keeping the file's guids and once with new ones.
TEST_F(FileTest, RoundTripsKeepGuidsOrdersFlagsAndTransforms)
{
    Entity* root = new Entity("root");
    root->SetLocalMatrix(Matrix4::FromEuler(10, 20, 30) * Matrix4::Translation(Vector3(1.25f, -3, 7)));
    root->SetFlag(Entity::FLAG_COLLIDE, false);
    root->SetFlag(Entity::FLAG_DYNAMIC, true);
    root->SetTransformFlag(true);
    for (const char* n : {"one", "two", "three"})
    {
        Entity* c = new Entity(n);
        // The name's length is used as x, giving 3, 3 and 5.
        c->SetLocalPosition(Vector3(static_cast<float>(std::strlen(n)), 0, 0));
        root->InsertChild(c, false);
    }
    // One child alone gets another value, so the reload must restore this flag for each entity and
    // not copy it down from the root.
    root->GetChild(1)->transformFlag = 0;
    SplinePath* path = new SplinePath();
    SplineMesh* sweep = new SplineMesh();
    root->AddComponent(path);
    root->AddComponent(sweep);

    // The saved tree stands on its own: it is read again after the entities it came from are
    // deleted, and serves both reloads.
    JsonPtr saved(root->Save());
    const std::string text = Print(saved.get());
    // The guids are copied here because the entities they are compared with later no longer exist
    // by then.
    const Zek::UniqueId guids[4] = {root->GetGuid(), root->GetChild(0)->GetGuid(), root->GetChild(1)->GetGuid(),
                                    root->GetChild(2)->GetGuid()};
    const Matrix4 local = root->GetLocalMatrix();
    root->Delete();  // frees the guids for the reload

    // False runs first and takes over the guids the deleted root let go. The entity made in each
    // pass is deleted at the end of that pass, before the next load.
    for (bool fresh : {false, true})
    {
        Entity* back = Entity::CreateFromJson(saved.get(), fresh);
        EXPECT_EQ(back->GetGuid() == guids[0], !fresh);
        ASSERT_EQ(back->GetChildCount(), 3);
        EXPECT_STREQ(back->GetChild(0)->GetName().GetBuffer(), "one");
        EXPECT_STREQ(back->GetChild(2)->GetName().GetBuffer(), "three");
        EXPECT_EQ(back->GetChild(1)->GetGuid() == guids[2], !fresh);
        EXPECT_EQ(back->GetChild(1)->transformFlag, 0);
        EXPECT_FALSE(back->TestFlag(Entity::FLAG_COLLIDE));
        EXPECT_TRUE(back->TestFlag(Entity::FLAG_DYNAMIC));
        // Compared without a tolerance: the rotation from the Euler angles has entries that short
        // decimals would round, and the hex form is what carries them through.
        EXPECT_EQ(back->GetLocalMatrix(), local);  // exact text keeps every bit
        ASSERT_EQ(back->GetComponentCount(), 2);
        EXPECT_TRUE(back->GetComponent(0)->IsExactly(SplinePath::kTypeId));
        EXPECT_TRUE(back->GetComponent(1)->IsExactly(SplineMesh::kTypeId));
        // The text holds the guids, so a second save can equal the first only when the load kept
        // them.
        if (!fresh)
        {
            JsonPtr again(back->Save());
            EXPECT_EQ(Print(again.get()), text);
        }
        back->Delete();
    }
    (void)guids[1];
    (void)guids[3];
}

TEST_F(FileTest, UnknownAndUntypedComponentsComeBackUnchanged)
{
    // The first object names a type that is not registered; the second has no "Type" at all and is
    // reported under the name "Component".
    const char* objects[] = {
        R"({"Type":"Gizmo","Enabled":false,"Speed":[1,2,3],"Nested":{"a":"b"}})",
        R"({"Colour":"red","N":4})",
    };
    for (const char* object : objects)
    {
        // A known component stands before the unknown one and a child follows, which shows that
        // the unknown one keeps its place in the list and does not stop the rest of the entity
        // from loading.
        const std::string text = std::string(R"({"Guid":"00000000000000a1","Name":"holder","Components":[)") +
                                 R"({"Type":"SplinePath"},)" + object +
                                 R"(],"Children":[{"Guid":"00000000000000a2","Name":"kid"}]})";
        JsonPtr in = Parse(text);
        ASSERT_TRUE(in);
        Entity* e = Entity::CreateFromJson(in.get(), false);
        ASSERT_EQ(e->GetComponentCount(), 2);
        EXPECT_TRUE(e->GetComponent(1)->IsExactly(UnknownComponent::kTypeId));
        // Holds for both objects, though only the first says "Enabled": false: a component of
        // unknown type is disabled whatever its JSON says.
        EXPECT_FALSE(e->GetComponent(1)->IsEnabled());
        EXPECT_EQ(e->GetChildCount(), 1);
        JsonPtr out(e->Save());
        const cJSON* list = cJSON_GetObjectItem(out.get(), "Components");
        // Comparing printed text covers the nested values and the order of the members, so a save
        // must write the object back as it was read and add no keys of its own, such as an
        // "Enabled" to the second.
        EXPECT_EQ(Print(cJSON_GetArrayItem(list, 1)), Print(Parse(object).get()));
        e->Delete();
    }
    EXPECT_EQ(LogCount("Unknown component type: Gizmo"), 1);
    EXPECT_EQ(LogCount("Unknown component type: Component"), 1);

    // Reported once per name for the run.
    JsonPtr again = Parse(R"({"Components":[{"Type":"Gizmo"},{"Type":"Gizmo"}]})");
    // Two more of the same type are loaded, and the count below must still be 1.
    Entity::CreateFromJson(again.get(), true)->Delete();
    EXPECT_EQ(LogCount("Unknown component type: Gizmo"), 1);
}

// Follows one component through three saves: slots as the mesh has them, then one slot changed,
// then flags changed.
TEST_F(FileTest, MaterialsAreSavedOnlyWhenASlotDiffersFromTheMesh)
{
    Material* own = Material_Create();
    Material* other = Material_Create();
    ASSERT_TRUE(own && other);
    own->SetName("Own");
    other->SetName("Other");
    own->AddRef();
    other->AddRef();

    Mesh* box = MakeBoxMesh("box", 1, 1, 1);
    box->submeshes[0].SetMaterial(own);
    Entity* e = new Entity("m");
    MeshComponent* mc = e->AddMeshComponent();
    // SET_OWNED hands the box to the component, so the test does not release the mesh itself and
    // drops its pointer once the entity is deleted.
    mc->SetMesh(box, MeshComponent::SET_OWNED);
    // Setting the mesh fills the component's slots from the submeshes, so at this point there is
    // no difference to save.
    EXPECT_EQ(mc->GetMaterial(0), own);
    JsonPtr same(mc->Save());
    EXPECT_EQ(cJSON_GetObjectItem(same.get(), "Materials"), nullptr);
    EXPECT_STREQ(Json_GetString(same.get(), "Mesh", ""), "box");

    mc->SetMaterial(other, 0);
    JsonPtr changed(mc->Save());
    EXPECT_EQ(Print(cJSON_GetObjectItem(changed.get(), "Materials")), R"(["Other"])");

    mc->lodBias = 2.0f;
    // Clears a single bit. "Reflection" must then be saved as false, while "CastDynShadows", whose
    // bit was not touched, stays out of the JSON.
    mc->drawFlags &= ~Drawable::DRAW_REFLECTION;
    JsonPtr flags(mc->Save());
    EXPECT_EQ(Json_GetFloat(flags.get(), "LodBias", 0), 2.0f);
    EXPECT_FALSE(Json_GetBool(flags.get(), "Reflection", true));
    EXPECT_EQ(cJSON_GetObjectItem(flags.get(), "CastDynShadows"), nullptr);
    e->Delete();
    box = nullptr;
}

// Two entities name the same prefab file; the cache must gain one entry for both, while each
// entity gets its own copies of the children.
TEST_F(FileTest, PrefabsAreParsedOnceAndInstantiatedOnlyWhenForcedOverChildren)
{
    ScratchDir dir("zel_prefab_");
    const std::string path = dir.File("tree.prefab");
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // out and closed before SetPrefab reads it.
    std::ofstream(path)
        << R"({"Name":"r","Pos":[10,0,0],"Children":[{"Name":"trunk","Pos":[10,1,0]},{"Name":"crown"}]})";

    Entity* a = new Entity("a");
    Entity* b = new Entity("b");
    PrefabInstance* pa = new PrefabInstance();
    PrefabInstance* pb = new PrefabInstance();
    a->AddComponent(pa);
    b->AddComponent(pb);
    // The cache is global and may already hold entries, so the test checks its growth and not its
    // size.
    const int before = gPrefabCache.Count();
    pa->SetPrefab(path.c_str(), true);
    pb->SetPrefab(path.c_str(), true);
    EXPECT_EQ(gPrefabCache.Count(), before + 1);
    ASSERT_EQ(a->GetChildCount(), 2);
    EXPECT_STREQ(a->GetChild(0)->GetName().GetBuffer(), "trunk");
    // Each copy is moved to the world origin under the clone root, so it sits at its new parent's origin.
    EXPECT_EQ(a->GetChild(0)->GetLocalPosition(), Vector3(0, 0, 0));
    // Copies made from one parsed prefab must not share guids, or two entities in the scene would
    // answer to the same one.
    EXPECT_NE(a->GetChild(0)->GetGuid(), b->GetChild(0)->GetGuid());

    // The pointer serves to tell whether the children were made anew: it stays the first child as
    // long as nothing is instantiated over them.
    Entity* first = a->GetChild(0);
    // Neither argument is enough alone: with (true, false) and with (false, true) the existing
    // children stay.
    pa->Instantiate(true, false);
    EXPECT_EQ(a->GetChild(0), first);
    pa->Instantiate(false, true);
    EXPECT_EQ(a->GetChild(0), first);
    // With both arguments set the prefab is made over the children. The count stays 2, where
    // adding to the old ones would give 4. The pointer kept in "first" must not be used from here
    // on.
    pa->Instantiate(true, true);
    ASSERT_EQ(a->GetChildCount(), 2);

    JsonPtr saved(pa->Save());
    EXPECT_STREQ(Json_GetString(saved.get(), "PrefabName", ""), path.c_str());

    // A name is placed in the course folder and may not climb out of it.
    Entity* c = new Entity("c");
    PrefabInstance* pc = new PrefabInstance();
    c->AddComponent(pc);
    pc->SetPrefab("../../secret", false);
    EXPECT_EQ(c->GetChildCount(), 0);
    EXPECT_TRUE(LogHas("does not name a file in the course's Prefabs folder"));
    a->Delete();
    b->Delete();
    c->Delete();
    // Empties the global cache so that the entry for this test's scratch file does not stay behind
    // for later tests.
    gPrefabCache.Clear();
}

TEST_F(FileTest, EntitiesJsonLoadsUnderTheParentAndWarnsOfNewerVersions)
{
    Entity* parent = new Entity("zone");
    // The version is one too high and the middle item is a number. Neither stops the load: "a" and
    // "b" are both made, and "b" becomes child 1 because the skipped item leaves no gap.
    JsonPtr file = Parse(R"({"Ver":2,"Entities":[{"Name":"a"},7,{"Name":"b"}]})");
    LoadEntitiesJson(file.get(), parent);
    ASSERT_EQ(parent->GetChildCount(), 2);
    EXPECT_STREQ(parent->GetChild(1)->GetName().GetBuffer(), "b");
    EXPECT_TRUE(LogHas("entities.json is a newer version than supported (file v2, expected v1)"));
    EXPECT_TRUE(LogHas("entities.json: entity 1 is not an object, skipped"));
    // A null file must be accepted and leave the parent usable.
    LoadEntitiesJson(nullptr, parent);
    parent->Delete();
}

// Positions read from entity JSON that are not finite or lie beyond any course (kFileMaxCoordinate) are
// refused with a log line and the default; positions on a course, however far out, are kept.
TEST_F(FileTest, EntityPositionsOffAnyCourseAreRefused)
{
    struct Case
    {
        const char* pos;
        Vector3 expected;
        const char* line;  // the warning, or null when kept
    };
    // The limit itself is allowed: -1000000 is kept and 1000001 is refused. 1e39 does not fit a
    // float and becomes inf. In the last case the log shows 3.40282e+38 where the decimal text
    // says 3e38, so the hex is what is read and the decimal beside it is for people. One bad axis
    // refuses the whole position.
    const Case cases[] = {
        {"[999999,-5,-1000000]", Vector3(999999, -5, -1000000), nullptr},
        {"\"0x0000803F 1 0x0 0 0x00000040 2\"", Vector3(1, 0, 2), nullptr},
        {"[1000001,0,0]", Vector3(0, 0, 0),
         "Entity 'e': \"Pos\" (1e+06, 0, 0) is not a position on a course, origin used"},
        {"[0,1e39,0]", Vector3(0, 0, 0), "Entity 'e': \"Pos\" (0, inf, 0) is not a position on a course, origin used"},
        {"\"0xFFFF7F7F 3e38 0xFFFF7FFF -3e38 0x0000C07F nan\"", Vector3(0, 0, 0),
         "Entity 'e': \"Pos\" (3.40282e+38, -3.40282e+38, nan) is not a position on a course, origin used"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pos);
        // Refused cases are named "e" and kept ones "kept", so the check that a kept position
        // logged nothing cannot be upset by a line another case has logged.
        JsonPtr json = Parse(std::string(c.line ? R"({"Name":"e","Pos":)" : R"({"Name":"kept","Pos":)") + c.pos + "}");
        ASSERT_NE(json, nullptr);
        Entity* e = Entity::CreateFromJson(json.get(), true);
        EXPECT_EQ(e->GetLocalPosition(), c.expected);
        if (c.line)
            EXPECT_TRUE(LogHas(c.line)) << LogText();
        else
            EXPECT_FALSE(LogHas("Entity 'kept'")) << LogText();
        e->Delete();
    }

    // A rotation whose entries are not finite or far too large is the identity.
    for (const char* matrix :
         {"[1e7,0,0,0,1,0,0,0,1]", "\"0x0000807F inf 0x0 0 0x0 0 0x0 0 0x0000803F 1 0x0 0 0x0 0 0x0 0 0x0000803F 1\""})
    {
        // The first matrix is finite but too large (1e7), the second has an infinite entry. The
        // rotation is refused apart from the position, which must still come through as (1, 2, 3).
        JsonPtr json = Parse(std::string(R"({"Name":"m","Pos":[1,2,3],"Matrix":)") + matrix + "}");
        Entity* e = Entity::CreateFromJson(json.get(), true);
        EXPECT_EQ(e->GetLocalMatrix(), Matrix4::Translation(Vector3(1, 2, 3))) << matrix;
        e->Delete();
    }
    EXPECT_EQ(LogCount("Entity 'm': \"Matrix\" is not finite or too large, identity used"), 2);

    // The points of the entity's components: the component refuses the whole list.
    const char* const far = "[0,0,0, 1,0,0, 0,0,2e6]";
    {
        // The component is added to the entity, which then owns it, so the test does not delete
        // it. The third point's z of 2e6 is beyond the limit, and one such point costs the water
        // its whole mesh.
        Entity e("Water");
        WaterMesh* water = new WaterMesh();
        ASSERT_TRUE(e.AddComponent(water));
        JsonPtr json = Parse(std::string(R"({"Point count":3,"Idx count":3,"Idx":[0,1,2],"Pos":)") + far + "}");
        water->Load(json.get());
        EXPECT_EQ(water->GetMesh(), nullptr);
        EXPECT_TRUE(LogHas("WaterMesh: \"Pos\" holds a point that is not a position on a course; no water"));
    }
    {
        // This component reads its count from "Points", where the water above reads "Point count".
        // It is loaded without an entity, so the test deletes it.
        JsonPtr json = Parse(std::string(R"({"Points":3,"Idx count":3,"Idx":[0,1,2],"Pos":)") + far + "}");
        PolyMesh* poly = new PolyMesh();
        poly->Load(json.get());
        EXPECT_EQ(poly->positions.Count(), 0);
        delete poly;
        EXPECT_TRUE(LogHas("PolyMesh: \"Pos\" holds a point that is not a position on a course; no mesh"));
    }
    {
        // Unlike the two meshes above, a path keeps its count of 3 and has its points set to zero,
        // so what refers to a point by index still finds one. The time of 1e30 is finite but too
        // large, and is refused by a check of its own.
        JsonPtr json = Parse(std::string(R"({"Point count":3,"Time":[0,1,1e30],"Pos":)") + far + "}");
        SplinePath path;
        path.Load(json.get());
        ASSERT_EQ(path.curve.GetPointCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(path.curve.GetPoint(i), Vector3(0, 0, 0));
        EXPECT_TRUE(
            LogHas("SplinePath: \"Pos\" holds a point that is not a position on a course; the points are zero"));
        EXPECT_TRUE(LogHas("SplinePath: \"Rot\" or \"Time\" is not finite or too large; they are zero"));
    }
    {
        // The nan is the x of the second point. The file asks for 3 points, but the component goes
        // back to its default curve of 2, the second at (2, 0, 0). The width list, with 1e30 in
        // it, falls back to the defaults as well, which leaves (0, 1, 1) as that point's
        // attributes.
        JsonPtr json =
            Parse(R"({"Point count":3,"Pos":"0x0 0 0x0 0 0x0 0 0x0000C07F nan 0x0 0 0x0 0 0x0 0 0x0 0 0x00000040 2",)"
                  R"("ScaleW":[1,1e30,1]})");
        SplineMesh* mesh = new SplineMesh();
        mesh->Load(json.get());
        EXPECT_EQ(mesh->curve.GetPointCount(), 2);
        EXPECT_EQ(mesh->curve.GetPoint(1), Vector3(2, 0, 0));
        EXPECT_EQ(mesh->pointAttributes[1], Vector3(0, 1, 1));
        delete mesh;
        EXPECT_TRUE(LogHas(
            "SplineMesh: \"Pos\" holds a point that is not a position on a course; the default points are used"));
        EXPECT_TRUE(
            LogHas("SplineMesh: \"Roll\", \"ScaleW\" or \"ScaleH\" is not finite or too large; the defaults are used"));
    }
    {
        // Only the Y speed holds a bad value. It must come back as its default (-1, 1, 0), while
        // the Z speed beside it is kept as read.
        JsonPtr json = Parse(R"({"EmitterSpeedY":[-1,1e30,0],"EmitterSpeedZ":[-2,2,0]})");
        ParticleFX* fx = new ParticleFX();
        fx->Load(json.get());
        EXPECT_EQ(fx->emitterSpeedY, Vector3(-1, 1, 0));
        EXPECT_EQ(fx->emitterSpeedZ, Vector3(-2, 2, 0));
        delete fx;
        EXPECT_TRUE(
            LogHas("ParticleFX: an emitter speed (-1, 1e+30, 0) is not finite or too large; the default is used"));
    }
}

// Damaged entity, prefab and component JSON: truncated text, wrong types, huge and negative counts. Each
// either fails to parse or loads without a crash and without a large allocation (ASan watches both).
TEST_F(FileTest, MutatedEntityJsonLoadsWithoutHarm)
{
    // Sound files to start from. Between them they spell number lists both as arrays and as hex
    // text, nest children two deep, and hold an unknown type and a wrongly typed "Time", so that
    // edits land in many different readers.
    const std::string seeds[] = {
        R"({"Guid":"00000000000000b1","Name":"n","Collide":false,"Pos":"0x0000803F 1 0x0 0 0x00000040 2",)"
        R"("Matrix":[1,0,0,0,1,0,0,0,1],"Components":[{"Type":"SplinePath","Point count":2,"Pos":[0,0,0,1,1,1],)"
        R"("Rot":[0,0,0,1,0,0,0,1],"Time":[0,1]},{"Type":"SplineMesh","Axis":1,"Point count":3,)"
        R"("Pos":"0x0 0 0x0 0 0x0 0 0x0000803F 1 0x0 0 0x0 0 0x00000040 2 0x0 0 0x0 0","Roll":[0,90,0]},)"
        R"({"Type":"MeshComponent","Materials":["a","b"],"LodBias":2},{"Type":"Mystery","x":[1,2]}],)"
        R"("Children":[{"Name":"c","Children":[{"Name":"d"}]}]})",
        R"({"Ver":1,"Entities":[{"Name":"e","Components":[{"Type":"SplinePath","Point count":1,"Time":5}]}]})",
    };
    // Values of the wrong kind or at the edges of int, for counts, lists, names and flags alike.
    const char* replacements[] = {"-1",   "2147483647", "-2147483648",      "1e30", "\"x\"", "[]", "{}", "null",
                                  "true", "[[[]]]",     "\"0xFFFFFFFF 1\"", "0"};
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failure
    // comes back on the next run.
    std::mt19937 rng(7);
    int parsed = 0;
    for (const std::string& seed : seeds)
    {
        for (int round = 0; round < 150; ++round)
        {
            std::string text = seed;
            const int edits = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < edits; ++k)
            {
                // The text must not be empty here, as the size is a divisor. The check at the end
                // of the loop sees to that, since a truncation at 0 leaves nothing.
                const size_t at = rng() % text.size();
                switch (rng() % 4)
                {
                case 0:
                    text.resize(at);
                    break;  // truncated
                case 1:
                {
                    // Replace the value after a ':' with another kind of value.
                    const size_t colon = text.find(':', at);
                    // With no ':' after the chosen place, this edit changes nothing; the break
                    // leaves the switch and not the loop over the edits.
                    if (colon == std::string::npos)
                        break;
                    size_t end = colon + 1;
                    int nesting = 0;
                    // Finds the end of the value: the first ',' or '}' outside any bracket opened
                    // since the colon. In "Time":[0,1]}, the comma inside the list is passed over
                    // at nesting 1, the ']' brings it back to 0, and the '}' ends the scan.
                    while (end < text.size() && (nesting > 0 || (text[end] != ',' && text[end] != '}')))
                    {
                        if (text[end] == '[' || text[end] == '{')
                            ++nesting;
                        if (text[end] == ']' || text[end] == '}')
                            --nesting;
                        ++end;
                    }
                    // The colon stays and the characters from colon + 1 up to end are replaced, so
                    // the text usually still parses and the wrong kind of value reaches the
                    // loader.
                    text.replace(colon + 1, end - colon - 1, replacements[rng() % std::size(replacements)]);
                    break;
                }
                case 2:
                    // Gives a printable character, from ' ' (32) to 'y' (121).
                    text[at] = static_cast<char>(' ' + rng() % 90);
                    break;
                default:
                    text.erase(at, 1 + rng() % 8);
                    break;
                }
                if (text.empty())
                    break;
            }
            JsonPtr json = Parse(text);
            if (!json)
                continue;
            ++parsed;
            Entity* holder = new Entity("holder");
            // The same JSON is read both as a file of entities and, below, as a single entity, so
            // each seed also goes through the reader it was not written for.
            LoadEntitiesJson(json.get(), holder);
            // Even rounds give new guids and odd rounds keep those in the file, so damaged guid
            // text is read as well.
            holder->InsertChild(Entity::CreateFromJson(json.get(), round % 2 == 0), false);
            // What was loaded must also survive being saved, cloned and deleted; an object left
            // half made by a bad value would show up there.
            JsonPtr saved(holder->Save());
            EXPECT_TRUE(saved);
            Entity* copy = holder->Clone();
            copy->Delete();
            holder->Delete();
        }
    }
    // Guards the test itself: of the 300 damaged texts more than 50 must parse, or the loaders
    // would hardly have been reached.
    EXPECT_GT(parsed, 50);

    // Counts far outside the storage are cut with a log line.
    JsonPtr huge = Parse(R"({"Components":[{"Type":"SplinePath","Point count":2000000000},)"
                         R"({"Type":"SplineMesh","Point count":2000000000,"Axis":9}]})");
    Entity* e = Entity::CreateFromJson(huge.get(), true);
    ASSERT_EQ(e->GetComponentCount(), 2);
    // A count of two billion is cut to the limit, and the component is still made.
    EXPECT_EQ(static_cast<SplinePath*>(e->GetComponent(0))->curve.GetPointCount(), kMaxSplineFilePoints);
    EXPECT_TRUE(LogHas("\"Point count\" 2000000000 is more than"));
    EXPECT_TRUE(LogHas("\"Axis\" 9 is not 0, 1 or 2"));
    e->Delete();
}

namespace
{
// An entity's tree as text: names, flags, components' types and children, in order.
std::string TreeOf(Entity* e)
{
    // Gives, for an entity "a" that collides and has a SplinePath and a colliding child "b", the
    // text "(a c SplinePath(b c))". The brackets keep the nesting, so a child hung under the wrong
    // parent changes the text. Guids and transforms are left out.
    std::string s = "(" + std::string(e->GetName().GetBuffer()) + (e->TestFlag(Entity::FLAG_COLLIDE) ? " c" : "") +
                    (e->TestFlag(Entity::FLAG_DYNAMIC) ? " d" : "");
    for (int i = 0; i < e->components.Count(); ++i)
        s += " " + std::string(e->components[i]->GetTypeName());
    for (int i = 0; i < e->GetChildCount(); ++i)
        s += TreeOf(e->GetChild(i));
    return s + ")";
}

std::string Nested(int levels)
{
    // Nested(2) gives l0 holding a leaf and l1, and l1 holding a leaf and an unnamed {}. An array
    // and an object are opened per level, so 450 levels nest about 900 deep, which stays below
    // cJSON's default limit of 1000.
    std::string s = R"({"Ver":1,"Entities":[)";
    for (int i = 0; i < levels; ++i)
        s += R"({"Name":"l)" + std::to_string(i) + R"(","Children":[{"Name":"leaf"},)";
    s += "{}";
    for (int i = 0; i < levels; ++i)
        s += "]}";
    return s + "]}";
}
}  // namespace

// An objects' file made one entity a call, however its children are spelt and however deep they nest, makes the
// tree that making each object whole makes; a maker given up half way deletes what it began and leaves the
// parent's children whole.
TEST_F(FileTest, ASliceAtATimeMakesWhatOneCallMakesWhateverTheSpelling)
{
    // "Children" and "Components" come as arrays, as a single object, as a string, as null and
    // empty, with items that are not objects mixed in, and with spaces and an escaped letter in
    // the text. The slicing maker must treat each as CreateFromJson does.
    const std::string files[] = {
        R"({"Ver":1,"Entities":[{"Name":"a","Children":[{"Name":"b"},{"Name":"c","Children":[{"Name":"d"}]}]},{"Name":"e"}]})",
        R"({"Ver":1,"Entities":[{"Name":"a","Children":{"Name":"b"}},{"Name":"c","Children":"x"}]})",
        R"({"Ver":1,"Entities":[{"Name":"a","Children":[1,"x",null,[],{"Name":"k"},true]}]})",
        R"({"Ver":1,"Entities":[{"Name":"a","Children":[]},{"Name":"b","Children":null},7,"s",{}]})",
        R"({"Ver":1,"Entities":[{"Name":"a","Collide":false,"Dynamic":true,"Components":{"Type":"SplinePath"}},)"
        R"({"Name":"b","Components":[{"Type":"SplinePath"},{"Type":"Mystery"},3],"Children":[{"Name":"c"}]}]})",
        R"({"Ver":1,"Entities":[{"Name":"a"  ,  "Children" : [ {"Name":"\u0062"} ] }]})",
        Nested(450),
    };
    for (const std::string& text : files)
    {
        SCOPED_TRACE(text.substr(0, 120));
        JsonPtr json = Parse(text);
        ASSERT_TRUE(json);

        // The live count before the first entity is made; the same count is expected again once
        // the three parents are deleted.
        const int base = Entity::sPool.GetLive().Count();
        Entity* whole = new Entity("parent");
        // The tree to compare with: each object made whole by one call, with items such as 7 or
        // "s" passed over.
        for (const cJSON* item = cJSON_GetObjectItem(json.get(), "Entities")->child; item; item = item->next)
            if (cJSON_IsObject(item))
                whole->InsertChild(Entity::CreateFromJson(item, false), false);

        // Taken after the whole tree is made, so that the difference later covers the sliced tree
        // alone.
        const int before = Entity::sPool.GetLive().Count();
        Entity* sliced = new Entity("parent");
        CEntityFileMaker maker;
        int calls = 0;
        // The bound turns a maker that never reports being done into a failure instead of a hang.
        // The call that finishes is counted too.
        for (bool done = false; !done && calls < 100000; ++calls)
        {
            // Set to 1 again for each call, so each call gets the smallest slice and must stop
            // after one entity at most.
            int64_t slice = 1;
            done = maker.Make(json.get(), sliced, slice, nullptr);
        }
        EXPECT_EQ(TreeOf(sliced), TreeOf(whole));
        // The extra 1 takes off the parent, which the maker did not make. The first file makes
        // five entities, a to e, so it must take at least five calls.
        EXPECT_GE(calls, Entity::sPool.GetLive().Count() - before - 1) << "more than one entity in a call";

        // Half way: what was begun goes with the maker, what the parent holds stays whole.
        Entity* half = new Entity("parent");
        {
            // Lives in its own block so that it is destroyed, with whatever it had begun, before
            // the parent's tree is looked at.
            CEntityFileMaker given;
            for (int i = 0; i < calls / 2; ++i)
            {
                int64_t slice = 1;
                given.Make(json.get(), half, slice, nullptr);
            }
        }
        // Walks the children the parent kept, which would reach a deleted entity if the maker had
        // left one linked in. The text is taken before the deletes because the message below uses
        // it.
        const std::string held = TreeOf(half);
        half->Delete();
        sliced->Delete();
        whole->Delete();
        // The live list is compacted before it is counted, so the entities deleted just above are
        // no longer in it.
        gScene.CompactEntities();
        EXPECT_EQ(Entity::sPool.GetLive().Count(), base) << held;
    }
}

// What a parsed file names to be read ahead: animators' models and meshes of glTF files (without their mesh
// numbers) and of ".msh" files, each once; a "Mesh" of any other kind (a primitive) is made, not read.
TEST(EntityFileModels, TheFileNamesItsModelsAndMeshesOnce)
{
    // The rock is named twice, the second time inside a child, which shows that children are
    // searched too. The tree's "/2" is a mesh number and is dropped, and ".MSH" counts as ".msh"
    // while its spelling is kept.
    const JsonPtr json = Parse(R"({"Entities": [
        {"Components": [{"Type": "MeshComponent", "Mesh": "meshes/rock.msh"}]},
        {"Components": [{"Type": "MeshComponent", "Mesh": "models/tree.gltf/2"}]},
        {"Components": [{"Type": "Animator", "Model": "models/deer.gltf"}]},
        {"Components": [{"Type": "MeshComponent", "Mesh": "Sphere_t_2_0.5.prim"}]},
        {"Children": [{"Components": [{"Type": "MeshComponent", "Mesh": "meshes/rock.msh"},
                                      {"Type": "MeshComponent", "Mesh": "meshes/ROOF.MSH"}]}]}
    ]})");
    ASSERT_TRUE(json);
    std::vector<std::string> models;
    EntityFile_NamedModels(json.get(), models);
    // The names come in the order in which they are first met, so the order of the expected list
    // matters.
    EXPECT_EQ(models, (std::vector<std::string>{"meshes/rock.msh", "models/tree.gltf", "models/deer.gltf",
                                                 "meshes/ROOF.MSH"}));
}

// The models a file names, read ahead off the main thread (here by a thread of the test's) for the making of its
// objects: read once whoever else holds them, one loaded when they were read held from Hold until the objects
// have it, one let go between its reading and Hold read again before them, and what no object took let go at
// Release. The main thread looks up no file meanwhile.
TEST(EntityFileModels, EachModelIsReadOnceAndHeldUntilTheObjectsHaveIt)
{
    ScratchDir dir("zel_entity_models_");
    std::string rest;
    const GltfFixtures::Builder b = GltfFixtures::StandardModel(rest);
    const std::string path = dir.File("m.gltf");
    b.SaveBase64(path, rest);
    const JsonPtr json =
        Parse(R"({"Entities": [{"Components": [{"Type": "Animator", "Model": ")" + path + R"("}]}]})");
    ASSERT_TRUE(json);
    // The thread is joined before the lambda returns, so nothing here runs at the same time as the
    // reading. The other thread is needed because file lookups are counted per thread.
    auto prepareOffThread = [&json](CEntityFileModels& models)
    { std::thread([&] { models.Prepare(json.get()); }).join(); };
    const char* name = path.c_str();

    struct Case
    {
        const char* name;
        bool loadedBefore;     // another holds the model when the file's models are read
        bool letGoBeforeHold;  // and lets go of it before the objects are made
        bool objectsTakeIt;    // the objects ask for it (else none does)
    };
    const Case cases[] = {
        {"not loaded: read ahead and taken by the objects", false, false, true},
        {"not loaded: read ahead, taken by no object and let go", false, false, false},
        {"loaded: not read again, held until the objects have it", true, false, true},
        {"loaded and let go before the objects: read again before them", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Loaded through the factory before the file's models are prepared, so that Prepare finds
        // it already there.
        GltfModel* other = c.loadedBefore ? gResourceFactory.GetGltfModel(name, true) : nullptr;
        ASSERT_EQ(other != nullptr, c.loadedBefore);
        CEntityFileModels models;
        prepareOffThread(models);
        // Prepare reads a model only when nobody has it loaded, so "prepared" is the opposite of
        // "loaded before".
        EXPECT_EQ(gResourceFactory.IsGltfModelPrepared(name), !c.loadedBefore);

        // Counted from here because getting the other holder's model may have looked the file up
        // on this thread. From Hold to Release the number must not move.
        const int64_t lookups = Zek::File_LookupsOnThisThread();
        if (c.letGoBeforeHold)
        {
            // The model was loaded when the file's models were prepared, so it was not read ahead,
            // and now its last holder goes. Hold has nothing to keep and says so by returning
            // false; preparing again reads the file and lets the next Hold succeed.
            gResourceFactory.ReleaseGltfModel(&other);
            EXPECT_FALSE(models.Hold()) << "its objects would read it on the main thread";
            prepareOffThread(models);
            EXPECT_TRUE(gResourceFactory.IsGltfModelPrepared(name));
        }
        ASSERT_TRUE(models.Hold());
        // Null when nothing was loaded before, and also after the early release above, which goes
        // through the pointer's address and clears it.
        if (other)
        {
            // The other holder goes: the file's objects still find it loaded.
            GltfModel* was = other;
            gResourceFactory.ReleaseGltfModel(&other);
            // Finds a model only if it is loaded and never reads a file, so getting the same
            // pointer back shows that Hold kept the model alive. The call adds a holder, which is
            // why it is released again.
            GltfModel* still = gResourceFactory.HoldLoadedGltfModel(name);
            EXPECT_EQ(still, was);
            gResourceFactory.ReleaseGltfModel(&still);
        }
        GltfModel* taken = nullptr;
        if (c.objectsTakeIt)
        {
            // As an object's animator asks for it, with what was read ahead for the making.
            const Zek::CReadAhead::Serving serving(&models.ReadAhead());
            // The serving object above must be alive during this call: it lets the factory take
            // the model from what was read ahead instead of from the file. It ends with the block.
            taken = gResourceFactory.GetGltfModel(name, true);
            EXPECT_NE(taken, nullptr);
        }
        // Comes after the objects have had their chance to take the model: one that was taken
        // lives on through its new holder, one that was not goes here.
        models.Release();
        EXPECT_EQ(Zek::File_LookupsOnThisThread(), lookups) << "the main thread looked a file up";
        EXPECT_FALSE(gResourceFactory.IsGltfModelPrepared(name)) << "what no object took was kept";
        // Still null in the case where no object asked for the model.
        gResourceFactory.ReleaseGltfModel(&taken);
        // With the other holder, the file's models and the object gone, the model must be
        // unloaded. One still found here would mean a holder that was never released.
        GltfModel* left = gResourceFactory.HoldLoadedGltfModel(name);
        EXPECT_EQ(left, nullptr) << "the model outlived every holder";
        gResourceFactory.ReleaseGltfModel(&left);
    }
}
