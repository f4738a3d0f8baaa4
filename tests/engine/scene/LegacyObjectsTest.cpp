/*
 * Checks how object set XML becomes templates and how binary zone records become entities, with
 * both inputs built in memory or in a scratch folder. The fixture loads one set into slot 0 of the
 * global gObjectSets, and tests that need another set use slot 1. Control follows the engine's
 * order: LoadSet fills the templates, ReadZoneObjects decodes records into an array, and
 * InstantiateZoneObjects looks each record up by template name and hangs entities under a zone.
 * The record array has to outlive those entities, because they keep pointers into it.
 */
#include "tests/engine/scene/ComponentTestSupport.h"
#include "tests/support/Mutate.h"

#include "engine/core/ByteOrder.h"
#include "engine/scene/Entity.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/MeshGrounder.h"

#include <cstring>

namespace
{

// One record before encoding. On disk it takes 200 bytes: 64 for the matrix, 64 for each name,
// then 4 for the number and 4 for the value.
struct RawRecord
{
    int32_t matrix[16];
    std::string name;
    std::string name2;
    int32_t number;
    float value;
};

// Encodes the records behind a 4-byte count. The count is a separate argument so that a test can
// announce more or fewer records than the file holds.
zeltest::Bytes ObjectsFile(const std::vector<RawRecord>& records, int32_t count)
{
    // The zero fill matters: a name shorter than 64 bytes gets its terminator and padding from it.
    zeltest::Bytes bytes(4 + records.size() * 200, 0);
    Zek::WriteLE32(bytes.data(), static_cast<uint32_t>(count));
    for (size_t r = 0; r < records.size(); ++r)
    {
        uint8_t* p = bytes.data() + 4 + r * 200;
        for (int j = 0; j < 16; ++j)
            Zek::WriteLE32(p + 4 * j, static_cast<uint32_t>(records[r].matrix[j]));
        // The copy stops at 64 bytes, so a name of that length or more fills its field and leaves
        // no terminator in the file.
        std::memcpy(p + 64, records[r].name.data(), std::min<size_t>(64, records[r].name.size()));
        std::memcpy(p + 128, records[r].name2.data(), std::min<size_t>(64, records[r].name2.size()));
        Zek::WriteLE32(p + 192, static_cast<uint32_t>(records[r].number));
        // The float goes through an integer with the same bits, so it is stored little-endian like
        // the other fields.
        uint32_t bits;
        std::memcpy(&bits, &records[r].value, 4);
        Zek::WriteLE32(p + 196, bits);
    }
    return bytes;
}

// Builds an unrotated, unscaled record. The matrix is 16.16 fixed point, where 65536 is 1.0, and
// elements 12 to 14 hold the translation in eighths of a unit.
RawRecord Placed(const char* name, int32_t x, int32_t y, int32_t z)
{
    RawRecord r{{65536, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 65536, 0, x, y, z, 65536}, name, "second", 12, 0.5f};
    return r;
}

// Ten elements with nine distinct names, each there for one rule: defaults, attribute overrides, a
// repeated name, visibility or a special class.
const char* const kSet = R"(<Objects>
  <stone Msh="stone" LodBias="2" Physics="0" Far="true"/>
  <rock Msh="rocks/stone" Class="general" Custom="flat" Lmap="false" Smap="true" Translucent="TRUE" Locked="1"/>
  <stone Msh="other"/>
  <pin Class="golf_pin" Msh="pinmesh"/>
  <marker Class="golf_marker_front"/>
  <hidden VisibleGame="false"/>
  <editoronly Editor="true"/>
  <trap Class="bunker"/>
  <pond Class="water"/>
</Objects>
)";

// Gives each test a freshly loaded set in slot 0.
class LegacyObjectsTest : public ComponentFixture
{
protected:
    void SetUp() override
    {
        ComponentFixture::SetUp();
        mSetPath = mScratch.WriteText("objectset2.xml", kSet);
        ASSERT_TRUE(gObjectSets.LoadSet(0, mSetPath.c_str()));
    }
    void TearDown() override
    {
        // The sets are global, so both slots are emptied; otherwise templates from one test would
        // be found by the next.
        gObjectSets.ClearSet(0);
        gObjectSets.ClearSet(1);
        ComponentFixture::TearDown();
    }
    std::string mSetPath;
};

TEST_F(LegacyObjectsTest, TemplatesTakeTheirAttributesAndTheFirstOfTwoNamesWins)
{
    const ObjectTemplate* stone = gObjectSets.FindTemplate("stone");
    const ObjectTemplate* rock = gObjectSets.FindTemplate("rock");
    ASSERT_NE(stone, nullptr);
    ASSERT_NE(rock, nullptr);
    // A bare mesh name is looked up in the meshes folder beside the set file, while one with a
    // slash keeps its own path. Both gain the .msh extension.
    EXPECT_EQ(stone->meshPath, (mScratch.Path() + "/meshes/stone.msh").c_str());
    EXPECT_EQ(rock->meshPath, "rocks/stone.msh");
    EXPECT_EQ(stone->className, "general");
    EXPECT_EQ(stone->lodBias, 2.0f);
    // Stone names only Physics and Far. The lightmap and two visibility flags are therefore
    // defaults, and Physics="0" has removed the physics flag that rock below gets by default.
    EXPECT_EQ(stone->flags, OBJT_LMAP | OBJT_VISIBLE_GAME | OBJT_VISIBLE_EDITOR | OBJT_FAR);
    EXPECT_EQ(rock->flags, OBJT_SMAP | OBJT_TRANSLUCENT | OBJT_PHYSICS | OBJT_VISIBLE_GAME | OBJT_VISIBLE_EDITOR);
    EXPECT_EQ(rock->locked, 1);
    EXPECT_EQ(rock->custom, "flat");
    EXPECT_EQ(LogCount("Duplicate object template 'stone'"), 1);
    // The second stone is logged and dropped, which leaves nine of the ten elements.
    EXPECT_EQ(gObjectSets.GetSetCount(0), 9);

    // A second set with a name of the first: clearing it leaves the first set's template.
    const std::string extra = mScratch.WriteText("extra.xml", "<Objects><stone Msh=\"x\"/><tree/></Objects>");
    ASSERT_TRUE(gObjectSets.LoadSet(1, extra.c_str()));
    EXPECT_NE(gObjectSets.FindTemplate("tree"), nullptr);
    gObjectSets.ClearSet(1);
    // Comparing pointers shows that the first set's template is still the same object, not one
    // loaded again.
    EXPECT_EQ(gObjectSets.FindTemplate("stone"), stone);
    EXPECT_EQ(gObjectSets.FindTemplate("tree"), nullptr);
    EXPECT_FALSE(gObjectSets.LoadSet(1, (mScratch.Path() + "/missing.xml").c_str()));
}

TEST_F(LegacyObjectsTest, MeshNamesThatLeaveTheCourseAreRefused)
{
    const std::string path = mScratch.WriteText(
        "escape.xml",
        "<Objects><a Msh=\"../../../../etc/passwd\"/><b Msh=\"/etc/passwd\"/><c Msh=\"ok/../fine\"/></Objects>");
    ASSERT_TRUE(gObjectSets.LoadSet(1, path.c_str()));
    ASSERT_NE(gObjectSets.FindTemplate("a"), nullptr);
    // Refusing a path does not drop the template: it is still found by name, only with an empty
    // mesh path.
    EXPECT_TRUE(gObjectSets.FindTemplate("a")->meshPath.IsEmpty());
    EXPECT_TRUE(gObjectSets.FindTemplate("b")->meshPath.IsEmpty());
    // A ".." is accepted as long as the path stays inside: ok/../fine climbs only out of ok.
    EXPECT_EQ(gObjectSets.FindTemplate("c")->meshPath, "ok/../fine.msh");
    EXPECT_EQ(LogCount("\"../../../../etc/passwd\" leads out of the course and content folders; it is not loaded"), 1);
    EXPECT_EQ(LogCount("\"/etc/passwd\" leads out of the course and content folders"), 1);
}

TEST_F(LegacyObjectsTest, RecordsArePlacedFromFixedPointEighthsAroundTheZoneOrigin)
{
    const zeltest::Bytes file = ObjectsFile({Placed("stone", 8 * 65536, 16 * 65536, -8 * 65536)}, 1);
    Zek::TArray<PlacedObject> records;
    ASSERT_EQ(ReadZoneObjects(file.data(), static_cast<int>(file.size()), "objects2.raw", 768, 256, records), 1);
    const PlacedObject& p = records[0];
    // The raw x is 8.0 in 16.16, and 8 eighths make 1, so the zone origin of 768 gives 769.
    // Likewise y is 16 / 8 = 2 with no origin added, and z is -8 / 8 + 256 = 255.
    EXPECT_FLOAT_EQ(p.matrix.m[12], 769.0f);
    EXPECT_FLOAT_EQ(p.matrix.m[13], 2.0f);
    EXPECT_FLOAT_EQ(p.matrix.m[14], 255.0f);
    EXPECT_FLOAT_EQ(p.matrix.m[0], 1.0f);
    // The undecoded matrix is kept next to the converted one.
    EXPECT_EQ(p.raw[12], 8 * 65536);
    EXPECT_EQ(p.templateName, "stone");
    EXPECT_EQ(p.name2, "second");
    EXPECT_EQ(p.number, 12);
    EXPECT_EQ(p.value, 0.5f);
    EXPECT_FALSE(p.instantiated);
}

TEST_F(LegacyObjectsTest, ADamagedFileGivesWhatItHoldsAndNoMore)
{
    // A file is written with `records` real records and `count` announced, then loses `cut` bytes
    // from its end.
    struct Case
    {
        const char* what;
        int32_t count;
        int records;
        size_t cut;
        int expected;
        const char* log;
    };
    // A negative count is returned as it is, with no records. Two records make 404 bytes; cutting
    // 100 leaves 300 after the count, room for one whole record. Cutting 202 of 204 bytes leaves
    // 2, too few for the count itself.
    const Case cases[] = {
        {"empty count", 0, 1, 0, 0, nullptr},
        {"negative count", -3, 1, 0, -3, nullptr},
        {"count past the file", 1000000, 2, 0, 2, "1000000 records announced, room for 2"},
        {"cut inside a record", 2, 2, 100, 1, "room for 1"},
        {"no count", 1, 1, 4 + 200 - 2, 0, "no record count"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zeltest::Bytes file = ObjectsFile(std::vector<RawRecord>(c.records, Placed("stone", 0, 0, 0)), c.count);
        file.resize(file.size() - c.cut);
        Zek::TArray<PlacedObject> records;
        EXPECT_EQ(ReadZoneObjects(file.data(), static_cast<int>(file.size()), "objects2.raw", 0, 0, records),
                  c.expected);
        EXPECT_EQ(records.Count(), c.expected > 0 ? c.expected : 0);
        if (c.log)
        {
            EXPECT_TRUE(LogHas(c.log));
        }
    }
    // A name filling all 64 bytes ends at its 63rd character.
    zeltest::Bytes file = ObjectsFile({Placed(std::string(64, 'x').c_str(), 0, 0, 0)}, 1);
    Zek::TArray<PlacedObject> records;
    ASSERT_EQ(ReadZoneObjects(file.data(), static_cast<int>(file.size()), "objects2.raw", 0, 0, records), 1);
    EXPECT_EQ(records[0].templateName, std::string(63, 'x').c_str());
}

// Runs the far pass and then the other pass over the same records, and checks which records each
// one takes and what the entities look like.
TEST_F(LegacyObjectsTest, InstantiationFollowsTheTemplatesClass)
{
    const zeltest::Bytes file = ObjectsFile(
        {Placed("stone", 0, 0, 0), Placed("rock", 0, 0, 0), Placed("nothing", 0, 0, 0), Placed("marker", 0, 0, 0),
         Placed("hidden", 0, 0, 0), Placed("editoronly", 0, 0, 0), Placed("trap", 0, 0, 0), Placed("pond", 0, 0, 0)},
        8);
    Zek::TArray<PlacedObject> records;
    ASSERT_EQ(ReadZoneObjects(file.data(), static_cast<int>(file.size()), "objects2.raw", 0, 0, records), 8);
    Entity* zone = new Entity("Zone");

    // The far pass takes only templates with the Far flag.
    EXPECT_EQ(InstantiateZoneObjects(records, zone, true), 2);
    // The two are stone, which has the Far flag, and the record whose name matches no template.
    EXPECT_TRUE(records[0].instantiated);
    EXPECT_TRUE(records[2].instantiated);
    EXPECT_FALSE(records[1].instantiated);
    // The second pass skips what is already instantiated and adds rock, marker and hidden. The
    // editor-only, bunker and water records give no entity and stay unmarked.
    EXPECT_EQ(InstantiateZoneObjects(records, zone, false), 3);
    EXPECT_FALSE(records[5].instantiated);
    EXPECT_FALSE(records[6].instantiated);
    EXPECT_FALSE(records[7].instantiated);
    EXPECT_TRUE(LogHas("Bunker objects not implemented yet"));
    // Children stand in order of creation, so the far pass comes first: stone, nothing, rock,
    // marker, hidden.
    ASSERT_EQ(zone->GetChildCount(), 5);

    Entity* stone = zone->GetChild(0);
    EXPECT_FALSE(stone->TestFlag(Entity::FLAG_COLLIDE));
    EXPECT_EQ(stone->GetDrawable()->lodBias, 2.0f);
    EXPECT_NE(stone->GetMeshComponent()->drawFlags & Drawable::DRAW_CAST_LMAP, 0u);
    auto* legacy = static_cast<LegacyObject*>(stone->FindComponent(LegacyObject::kTypeId));
    ASSERT_NE(legacy, nullptr);
    // The component points into the records array, so the array must not be resized or freed while
    // the entity lives.
    EXPECT_EQ(legacy->source, &records[0]);
    EXPECT_EQ(legacy->Save(), nullptr);

    // An unknown template: an inactive entity without a mesh, counted as instantiated.
    Entity* unknown = zone->GetChild(1);
    EXPECT_EQ(unknown->GetName(), "nothing");
    EXPECT_FALSE(unknown->IsActive());
    EXPECT_EQ(unknown->GetMeshComponent(), nullptr);
    EXPECT_TRUE(LogHas("Could not find entity template for 'nothing'"));

    Entity* rock = zone->GetChild(2);
    // Rock is the record whose template has Custom="flat", and it carries a grounder.
    EXPECT_NE(rock->FindComponent(MeshGrounder::kTypeId), nullptr);
    EXPECT_EQ(zone->GetChild(3)->GetMeshComponent()->drawFlags & Drawable::DRAW_CAST_LMAP, 0u);
    // VisibleGame="false" still makes the entity, but leaves it inactive.
    EXPECT_FALSE(zone->GetChild(4)->IsActive());
    zone->Delete();
}

// The value 131072 is 2.0 in 16.16. The rotation and scale built from it must vanish, while the
// translation of 8, 16 and 24 eighths becomes 1, 2 and 3.
TEST_F(LegacyObjectsTest, ARotatedPinKeepsOnlyItsTranslation)
{
    // 90 degrees about y, scaled by 2, at raw (8, 16, 24) eighths.
    RawRecord r{{0, 0, -131072, 0, 0, 131072, 0, 0, 131072, 0, 0, 0, 8 * 65536, 16 * 65536, 24 * 65536, 65536},
                "pin",
                "",
                4,
                0.0f};
    const zeltest::Bytes file = ObjectsFile({r}, 1);
    Zek::TArray<PlacedObject> records;
    ASSERT_EQ(ReadZoneObjects(file.data(), static_cast<int>(file.size()), "objects2.raw", 0, 0, records), 1);
    Entity* pin = gObjectSets.Instantiate(false, records[0]);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->GetLocalMatrix(), Zek::Matrix4::Translation(Zek::Vector3(1.0f, 2.0f, 3.0f)));
    // The record's number, 4 here, becomes the pin's id.
    EXPECT_EQ(static_cast<GolfPin*>(pin->FindComponent(GolfPin::kTypeId))->pinId, 4);
    pin->Delete();
}

TEST_F(LegacyObjectsTest, MutatedSetAndZoneFilesLoadWithoutHarm)
{
    zeltest::Mutator mutator(117, {"<", ">", "/>", "=\"", "\"", "Msh", "Class", "golf_pin", "water", "flat"});
    for (int i = 0; i < zeltest::FuzzCount(150); ++i)
    {
        const std::string path = mScratch.WriteText("fuzz.xml", mutator.Mutate(std::string(kSet)));
        // The result is ignored because a mutated set may load or be refused; either outcome is
        // fine as long as the call returns.
        gObjectSets.LoadSet(1, path.c_str());
    }
    const zeltest::Bytes seed =
        ObjectsFile({Placed("pin", 8, 8, 8), Placed("rock", 0, 0, 0), Placed("stone", 1, 2, 3)}, 3);
    for (int i = 0; i < zeltest::FuzzCount(300); ++i)
    {
        const zeltest::Bytes file = mutator.Mutate(seed);
        Zek::TArray<PlacedObject> records;
        const int n = ReadZoneObjects(file.data(), static_cast<int>(file.size()), "fuzz.raw", 0, 0, records);
        // The returned count is bounded by the file's size, whatever count the mutated header
        // announces. The 3 is slack on top of the whole records that fit.
        EXPECT_LE(n, 3 + static_cast<int>(file.size()) / 200);
        Entity* zone = new Entity("Zone");
        InstantiateZoneObjects(records, zone, false);
        // The zone goes before the records leave scope, since its entities may point at them.
        zone->Delete();
    }
}

}  // namespace
