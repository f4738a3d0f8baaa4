#include "game/golf/course/CourseData.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneStorage.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/Scene.h"
#include "game/golf/course/CourseSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"
#include "engine/core/Xml.h"

namespace
{
const char* const kCourseXml = R"(<root>
  <Course h1="4 11 0" h2="3 18 7" h3="4 11 0" h4="5 1 0" h5="4 2 0" h6="4 3 0" h7="4 4 0" h8="4 5 0" h9="4 6 0"
          h10="4 7 0" h11="4 8 0" h12="4 9 0" h13="4 10 0" h14="4 12 0" h15="4 13 0" h16="4 14 0" h17="4 15 0"
          h18="3 16 0" h19="9 9 9"/>
</root>)";

// Hole 1 (number 1): a par 4 with white and red tees only; hole 2 (number 7): a par 3 with a black tee,
// three pins and an aim point off the line.
const char* const kObjects = R"(<objects>
  <TeeW index="1" type="golf_tee_white" pos="0 0 0"/>
  <TeeR index="1" type="golf_tee_red" pos="8 16 -8"/>
  <Aim1 index="1" type="golf_course_marker" pos="0 0 800"/>
  <Pin1 index="1" type="golf_pin" pos="0 0 1600"/>
  <TeeB index="7" type="golf_tee_black" pos="80 0 0"/>
  <Aim7 index="7" type="golf_course_marker" pos="400 0 400"/>
  <PinA index="7" type="golf_pin" pos="80 0 800"/>
  <PinB index="7" type="golf_pin" pos="80 0 880"/>
  <PinC index="7" type="golf_pin" pos="80 0 960"/>
  <Odd index="55" type="golf_tee_black" pos="1 1 1"/>
  <Practice index="19" type="golf_pin" pos="0 0 80"/>
  <PracticeTee index="19" type="golf_tee" pos="0 0 -80"/>
</objects>)";

class CourseDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDir.emplace("zel_course_");
        mDir->WriteText("course.xml", kCourseXml);
        mDir->WriteText("objects_list.xml", kObjects);
        SetCoursePath((mDir->Path() + "/").c_str());
        const char* names[TEE_SLOTS] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
        for (int k = 0; k < TEE_SLOTS; ++k)
            gTeeTypeNames[k] = names[k];
    }
    void TearDown() override
    {
        SetCoursePath("");
        for (Zek::CStr& name : gTeeTypeNames)
            name.Clear();
    }

    std::optional<ScratchDir> mDir;
    CourseData mCourse;
};
}  // namespace

TEST_F(CourseDataTest, CourseEntriesGiveParValueAndNumber)
{
    mCourse.LoadCourseXml("", true);
    EXPECT_STREQ(mCourse.mXmlFile.GetBuffer(), "course.xml");
    EXPECT_EQ(mCourse.mHoles[0].par, 4);
    EXPECT_EQ(mCourse.mHoles[0].value, 11);
    EXPECT_EQ(mCourse.mHoles[0].number, 1);
    EXPECT_EQ(mCourse.mHoles[1].number, 7);
    EXPECT_EQ(mCourse.mHoles[2].par, 4);
    EXPECT_EQ(mCourse.mHoles[2].value, 11);
    EXPECT_EQ(mCourse.mHoles[2].number, 3);
    EXPECT_EQ(mCourse.mHoles[17].par, 3);

    // A missing file leaves the holes as they were.
    LogCapture log;
    log.Start();
    mCourse.LoadCourseXml("missing.xml", true);
    EXPECT_EQ(mCourse.mHoles[2].number, 3);
    EXPECT_TRUE(log.Has("missing.xml"));
}

TEST_F(CourseDataTest, ObjectsGiveTeesPinsAndLengths)
{
    mCourse.LoadCourseXml("", true);
    mCourse.mPinSeed = 1234;
    ASSERT_TRUE(mCourse.LoadObjectsList());

    const CourseHole& h1 = mCourse.mHoles[0];
    EXPECT_EQ(h1.tees[TEE_RED], Zek::Vector3(257.0f, 2.0f, 255.0f));
    EXPECT_EQ(h1.tees[TEE_WHITE], Zek::Vector3(256.0f, 0.0f, 256.0f));
    EXPECT_STREQ(mCourse.mTeeNames[TEE_RED].GetBuffer(), "TeeR");
    EXPECT_STREQ(mCourse.mTeeNames[TEE_BLACK].GetBuffer(), "Odd");

    struct Case
    {
        int hole, slot;
        bool ok;
        Zek::Vector3 tee;
    };
    const Case cases[] = {
        {1, TEE_YELLOW, true, Zek::Vector3(257.0f, 2.0f, 255.0f)},  // yellow falls back to red
        {1, TEE_BLACK, true, Zek::Vector3(256.0f, 0.0f, 256.0f)},   // black falls back to white
        {2, TEE_WHITE, false, {}},                                  // white has no fallback
        {2, TEE_BLACK, true, Zek::Vector3(266.0f, 0.0f, 256.0f)},
        {3, TEE_YELLOW, false, {}},  // no tee at all
        {0, TEE_YELLOW, false, {}},
        {20, TEE_YELLOW, false, {}},
    };
    for (const Case& c : cases)
    {
        Zek::Vector3 tee(-1.0f, -1.0f, -1.0f), aim, pin;
        EXPECT_EQ(mCourse.GetTeeAndPin(c.hole, &tee, c.slot, &aim, &pin), c.ok) << c.hole << " " << c.slot;
        if (c.ok)
            EXPECT_EQ(tee, c.tee) << c.hole << " " << c.slot;
        else
            EXPECT_EQ(tee, Zek::Vector3(-1.0f, -1.0f, -1.0f));
    }

    // Par 4: tee to aim point to pin; par 3: straight to the pin although it has an aim point (the first
    // of the hole's pins, whichever is played).
    EXPECT_EQ(h1.lengths[TEE_WHITE], 200);
    const CourseHole& h2 = mCourse.mHoles[1];
    const Zek::Vector3 firstPin = h2.pinCandidates[0];
    const float straight =
        std::sqrt((firstPin.x - 266.0f) * (firstPin.x - 266.0f) + (firstPin.z - 256.0f) * (firstPin.z - 256.0f));
    EXPECT_EQ(h2.lengths[TEE_BLACK], int(straight));

    // The practice area.
    ASSERT_EQ(mCourse.mPracticePins.Count(), 1);
    Zek::Vector3 tee, pin;
    EXPECT_FALSE(mCourse.GetTeeAndPin(kPracticeHole, &tee, TEE_YELLOW, nullptr, &pin));
    EXPECT_EQ(pin, Zek::Vector3(256.0f, 0.0f, 266.0f));
    EXPECT_EQ(tee, Zek::Vector3(256.0f, 0.0f, 246.0f));
}

// The list read off the frame keeps the objects golf play reads, their texts and positions, and nothing else.
TEST_F(CourseDataTest, AReadListKeepsTheGolfObjectsAlone)
{
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.Parse(Zek::CStrL(R"(<objects>
  <Tree index="1" type="oak" pos="8 8 8"/>
  <TeeR index="1" type="golf_tee_red" pos="8 16 -8"/>
  <Odd index="2" type="GOLF_TEE_silver" pos="0 0 0"/>
  <Shed type="building_golf_tee"/>
  <Pin index="1" type="golf_pin" pos="0 0 1600"/>
  <!-- a comment -->
  <Aim type="golf_course_marker"/>
  <Pins index="1" type="golf_pins" pos="0 0 0"/>
</objects>)"));
    ASSERT_NE(root, nullptr);
    CourseObjectsList list;
    ASSERT_TRUE(list.Read(root, "x/objects_list.xml"));
    EXPECT_STREQ(list.File().GetBuffer(), "x/objects_list.xml");
    ASSERT_EQ(list.Count(), 4);
    const char* types[] = {"golf_tee_red", "GOLF_TEE_silver", "golf_pin", "golf_course_marker"};
    const int indices[] = {1, 2, 1, -1};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(list.Text(list.Get(i).type), types[i]);
        EXPECT_EQ(list.Get(i).index, indices[i]);
    }
    // The element's name is kept for the four tee types alone.
    EXPECT_STREQ(list.Text(list.Get(0).name), "TeeR");
    EXPECT_STREQ(list.Text(list.Get(1).name), "");
    EXPECT_EQ(list.Get(0).position, Zek::Vector3(257.0f, 2.0f, 255.0f));
    EXPECT_EQ(list.Get(3).position, Zek::Vector3(256.0f, 0.0f, 256.0f));

    CourseObjectsList empty;
    EXPECT_TRUE(empty.Read(nullptr, "none"));
    EXPECT_EQ(empty.Count(), 0);
}

// A course XML or objects list read before (off the frame) stands in for the file of its own course alone:
// the file is then not read again, whatever it holds now or whether it is there; another course's read, or
// none, leaves the file to be read.
TEST_F(CourseDataTest, AFileReadBeforeIsTakenForItsCourseAlone)
{
    Zek::CXmlDocument objectsDoc, courseDoc;
    const Zek::CXmlNode* objectsRoot = objectsDoc.Parse(Zek::CStrL(kObjects));
    const Zek::CXmlNode* courseRoot = courseDoc.Parse(Zek::CStrL(
        R"(<root><Info CourseName="Read" Halvekname="Nick"/><Course a="5 2 0"/></root>)"));
    ASSERT_NE(objectsRoot, nullptr);
    ASSERT_NE(courseRoot, nullptr);
    const auto upper = [](std::string text)
    {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string ownList = mDir->Path() + "/objects_list.xml";
    const std::string ownXml = mDir->Path() + "/course.xml";
    const std::string other = mDir->Path() + "/other/";
    struct Case
    {
        const char* what;
        std::string xmlFile;   // the course XML read before, empty: none
        std::string listFile;  // the objects list read before, empty: none
        bool taken;
    };
    const Case cases[] = {
        {"its own course's files", ownXml, ownList, true},
        {"its own, spelt in other case", upper(ownXml), upper(ownList), true},
        {"another course's files", other + "course.xml", other + "objects_list.xml", false},
        {"none", "", "", false},
    };
    for (const Case& c : cases)
    {
        mDir->WriteText("course.xml", kCourseXml);
        mDir->WriteText("objects_list.xml", R"(<objects><T index="1" type="golf_tee_red" pos="800 0 0"/></objects>)");
        CourseData course;
        course.mPinSeed = 1;
        std::shared_ptr<CourseXmlRead> xml;
        std::shared_ptr<CourseObjectsList> list;
        if (!c.xmlFile.empty())
        {
            xml = std::make_shared<CourseXmlRead>();
            xml->Read(courseRoot, c.xmlFile.c_str());
            list = std::make_shared<CourseObjectsList>();
            ASSERT_TRUE(list->Read(objectsRoot, c.listFile.c_str()));
        }
        course.SetReadFiles(xml, list);
        course.LoadCourseXml("", true);
        EXPECT_EQ(course.mHoles[0].par, c.taken ? 5 : 4) << c.what;
        ASSERT_TRUE(course.LoadObjectsList()) << c.what;
        EXPECT_EQ(course.mHoles[0].tees[TEE_RED],
                  c.taken ? Zek::Vector3(257.0f, 2.0f, 255.0f) : Zek::Vector3(356.0f, 0.0f, 256.0f))
            << c.what;
        // Without the files the reads made before still serve their course.
        std::remove(ownList.c_str());
        std::remove(ownXml.c_str());
        EXPECT_EQ(course.LoadObjectsList(), c.taken) << c.what;
        EXPECT_EQ(course.LoadDisplayName(ownXml.c_str()), c.taken) << c.what;
        if (c.taken)
        {
            EXPECT_STREQ(course.mDisplayName.GetBuffer(), "Nick") << c.what;
        }
    }
}

TEST_F(CourseDataTest, PinSeedChoosesTheSamePinsOnEveryLoad)
{
    mCourse.LoadCourseXml("", true);
    ASSERT_EQ(mCourse.mPinSeed, -1);
    ASSERT_TRUE(mCourse.LoadObjectsList());
    const int drawn = mCourse.mPinSeed;
    EXPECT_NE(drawn, -1);
    const Zek::Vector3 first = mCourse.mHoles[1].pin;
    for (int i = 0; i < 5; ++i)
    {
        mCourse.Unload();
        mCourse.LoadCourseXml("", true);
        ASSERT_TRUE(mCourse.LoadObjectsList());
        EXPECT_EQ(mCourse.mPinSeed, drawn);
        EXPECT_EQ(mCourse.mHoles[1].pin, first);
    }
}

// A hole reads one length on every screen, whichever of its pins a game plays: the score card of a round
// that drew another pin, the contests' list and the lobby's pages agree. The contests' seed 0 plays the pin
// that length is measured to, so that their tee reads it too.
TEST_F(CourseDataTest, AHoleHasOneLengthWhicheverPinIsPlayed)
{
    int lengths[TEE_SLOTS] = {};
    bool otherPinPlayed = false;
    for (const int seed : {0, 1, 2, 3, 7, 99, 12345})
    {
        mCourse.Unload();
        mCourse.LoadCourseXml("", true);
        mCourse.mPinSeed = seed;
        ASSERT_TRUE(mCourse.LoadObjectsList());
        const CourseHole& h2 = mCourse.mHoles[1];
        ASSERT_EQ(h2.pinCandidates.Count(), 3);
        if (seed == 0)
        {
            EXPECT_EQ(h2.pin, h2.pinCandidates[0]) << "the contests play the measured pin";
            for (int t = 0; t < TEE_SLOTS; ++t)
                lengths[t] = h2.lengths[t];
        }
        otherPinPlayed = otherPinPlayed || !(h2.pin == h2.pinCandidates[0]);
        for (int t = 0; t < TEE_SLOTS; ++t)
            EXPECT_EQ(h2.lengths[t], lengths[t]) << "seed " << seed << " tee " << t;
    }
    EXPECT_TRUE(otherPinPlayed) << "some seed draws another pin";
}

TEST_F(CourseDataTest, MissingObjectsListChangesNothing)
{
    mCourse.LoadCourseXml("", true);
    mCourse.mPinSeed = 7;
    ASSERT_TRUE(mCourse.LoadObjectsList());
    const Zek::Vector3 pin = mCourse.mHoles[0].pin;
    std::remove(mDir->File("objects_list.xml").c_str());
    EXPECT_FALSE(mCourse.LoadObjectsList());
    EXPECT_EQ(mCourse.mHoles[0].pin, pin);
}

namespace
{
struct GreenSpeed3 : IGolfSettings
{
    int GreenSpeed() const override { return 3; }
};
}  // namespace

TEST_F(CourseDataTest, SurfacesAreClassifiedAndTheirPhysicsOverridden)
{
    const char* names[] = {"green", "Rough", "u_green", "s_waste", "pathway", "fairway", "range"};
    gLandscapeSettings.surfaces.Clear();
    for (const char* n : names)
    {
        LandscapeSurface& s = gLandscapeSettings.surfaces[gLandscapeSettings.surfaces.Add(LandscapeSurface())];
        s.name = n;
        s.index = gLandscapeSettings.surfaces.Count() - 1;
    }
    GreenSpeed3 settings;
    GolfSettings_Set(&settings);
    LogCapture log;
    log.Start();
    mCourse.ClassifySurfaces();
    mCourse.ApplyPhysicsOverrides();
    const std::string text = log.Text();
    log.Stop();
    GolfSettings_Set(nullptr);

    const size_t header = text.find("Treated as rough:");
    ASSERT_NE(header, std::string::npos);
    EXPECT_NE(text.find("Rough", header + 17), std::string::npos);
    EXPECT_EQ(text.find("pathway"), std::string::npos);
    EXPECT_EQ(gSurfaceInfo[1].lie, LIE_ROUGH);
    EXPECT_EQ(gSurfaceInfo[2].kind, SURFACE_OTHER);
    EXPECT_EQ(gSurfaceInfo[2].lie, LIE_UNPLAYABLE);
    EXPECT_EQ(gSurfaceInfo[3].kind, SURFACE_BUNKER);
    EXPECT_EQ(gSurfaceInfo[6].kind, SURFACE_RANGE);

    const SurfacePhysicsParams& green = gLandscapeSettings.surfaces[0].physics;
    EXPECT_FLOAT_EQ(green.RollResistance, 0.0015f);
    EXPECT_FLOAT_EQ(green.Bounce, 0.4f);
    EXPECT_FLOAT_EQ(green.Factor7, 0.7f);
    EXPECT_FLOAT_EQ(gGlobalSurfacePhysics[GLOBALSURFACE_GREEN].RollResistance, 0.08f);
    EXPECT_FLOAT_EQ(gLandscapeSettings.surfaces[1].physics.Bounce, 0.25f);
    EXPECT_FLOAT_EQ(gLandscapeSettings.surfaces[5].physics.RollResistance, 0.002f);
    EXPECT_FLOAT_EQ(gLandscapeSettings.surfaces[6].physics.Bounce, 0.45f);
    EXPECT_FLOAT_EQ(gLandscapeSettings.surfaces[4].physics.Factor6, 0.5f);

    mCourse.Unload();
    gLandscapeSettings.surfaces.Clear();
    for (SurfaceInfo& info : gSurfaceInfo)
        info = SurfaceInfo();
}

TEST_F(CourseDataTest, ObjectPositionsOffEveryCourseAreRefused)
{
    mDir->WriteText("objects_list.xml",
                    "<Objects><t type=\"golf_tee\" index=\"1\" pos=\"1e39 0 0\"/>"
                    "<p type=\"golf_pin\" index=\"1\" pos=\"nan 8 8\"/><m type=\"golf_course_marker\" index=\"1\" "
                    "pos=\"8 16 -8\"/></Objects>");
    LogCapture log;
    log.Start();
    mCourse.LoadCourseXml("", true);
    ASSERT_TRUE(mCourse.LoadObjectsList());
    EXPECT_EQ(mCourse.mHoles[0].tees[TEE_YELLOW], Zek::Vector3(256.0f, 0.0f, 256.0f));
    ASSERT_EQ(mCourse.mHoles[0].pinCandidates.Count(), 1);
    EXPECT_EQ(mCourse.mHoles[0].pinCandidates[0], Zek::Vector3(256.0f, 0.0f, 256.0f));
    EXPECT_EQ(mCourse.mHoles[0].aim, Zek::Vector3(257.0f, 2.0f, 255.0f));
    EXPECT_TRUE(log.Has("<t pos=\"1e39 0 0\"> is not a position on a course; (0, 0, 0) is used")) << log.Text();
    EXPECT_TRUE(log.Has("<p pos=\"nan 8 8\"> is not a position on a course")) << log.Text();
}

TEST_F(CourseDataTest, MutatedFilesLoadWithoutHarm)
{
    zeltest::Mutator mutator(31, {"<", ">", "\"", "index=", "pos=", "type=", "golf_pin", "golf_tee", " ", "-1", "nan",
                                  "1e39", "-inf", "3e38"});
    for (int i = 0; i < zeltest::FuzzCount(300); ++i)
    {
        mDir->WriteText("course.xml", mutator.Mutate(std::string(kCourseXml)));
        mDir->WriteText("objects_list.xml", mutator.Mutate(std::string(kObjects)));
        mCourse.LoadCourseXml("", true);
        mCourse.LoadObjectsList();
        for (int h = -1; h <= 20; ++h)
        {
            Zek::Vector3 tee, aim, pin;
            if (mCourse.GetTeeAndPin(h, &tee, TEE_BLACK, &aim, &pin))
            {
                // Positions off every course never come out of the objects list.
                EXPECT_TRUE(Landscape_IsCoursePosition(tee) && Landscape_IsCoursePosition(pin)) << h;
            }
        }
    }
}

// The running mode as the pin calls see it.
class TestRoundInfo : public ICourseRoundInfo
{
public:
    int GetHoleBase() const override { return base; }
    int GetHoleOffset() const override { return offset; }
    int GetCurrentHole() const override { return current; }
    int base = 0, offset = 0, current = -1;
};

// Course pins as the zone streamer places them: each a child of its zone's entity, with its pin mesh on a
// child of its own.
TEST_F(CourseDataTest, PinsUnderAZoneEntityMoveShowAndCollideByHole)
{
    Entity* zone = new Entity("Zone_0_0");
    zone->SetLocalPosition(Zek::Vector3(512.0f, 0.0f, 0.0f));
    GolfPin* pins[3] = {};
    for (int h = 0; h < 3; ++h)
    {
        Entity* flag = new Entity("pin");
        pins[h] = flag->AddGolfPin();
        ASSERT_NE(pins[h], nullptr);
        Entity* mesh = new Entity("Pin");
        pins[h]->pinMesh = mesh->AddMeshComponent();
        flag->InsertChild(mesh, false);
        flag->SetLocalPosition(Zek::Vector3(10.0f * h, 0.0f, 0.0f));
        zone->InsertChild(flag, false);
        mCourse.mHoles[h].pinObject = pins[h];
    }
    gScene.AddEntity(zone);
    TestRoundInfo info;
    CourseRoundInfo_Set(&info);

    EXPECT_TRUE(CourseData::IsPinObjectLive(pins[1]));
    const Zek::Vector3 target(600.0f, 3.0f, 40.0f);
    mCourse.MovePin(1, target, false);
    EXPECT_EQ(mCourse.mHoles[1].pin, target);
    EXPECT_LT((pins[1]->GetEntity()->GetWorldPosition() - target).Length(), 1e-3f) << "moved in the world";
    EXPECT_FALSE(pins[1]->GetEntity()->IsActive());
    mCourse.MovePin(1, target, true);
    EXPECT_TRUE(pins[1]->GetEntity()->IsActive());
    EXPECT_LT((pins[0]->GetEntity()->GetWorldPosition() - Zek::Vector3(512.0f, 0.0f, 0.0f)).Length(), 1e-3f)
        << "hole 1's pin stays";

    struct Case
    {
        int current, base, offset;
        int hole;  // index of the pin whose collision changes, -1 none
    };
    const Case cases[] = {
        {2, 0, 0, 1},    // the course game on hole 2, whatever the base
        {1, 2, 0, 0},    // hole 1
        {-1, 1, 1, 2},   // a mode that plays by base and offset
        {19, 0, 0, -1},  // the practice hole has no course pin
    };
    for (const Case& c : cases)
    {
        for (GolfPin* pin : pins)
        {
            pin->GetEntity()->SetFlag(Entity::FLAG_COLLIDE, true);
            pin->pinMesh->GetEntity()->SetFlag(Entity::FLAG_COLLIDE, true);
        }
        info.current = c.current;
        info.base = c.base;
        info.offset = c.offset;
        mCourse.SetPinCollision(false);
        for (int h = 0; h < 3; ++h)
        {
            EXPECT_EQ(pins[h]->GetEntity()->TestFlag(Entity::FLAG_COLLIDE), h != c.hole) << c.current << " " << h;
            EXPECT_EQ(pins[h]->pinMesh->GetEntity()->TestFlag(Entity::FLAG_COLLIDE), h != c.hole)
                << c.current << " " << h;
        }
    }

    // Once the zone has gone the records' pointers are no pins: nothing follows them.
    gScene.RemoveEntity(zone);
    zone->Delete();
    gScene.CompactEntities();
    EXPECT_FALSE(CourseData::IsPinObjectLive(pins[1]));
    mCourse.MovePin(1, Zek::Vector3(1.0f, 1.0f, 1.0f), true);
    EXPECT_EQ(mCourse.mHoles[1].pin, target);
    info.current = 2;
    mCourse.SetPinCollision(true);
    CourseRoundInfo_Set(nullptr);
}

TEST_F(CourseDataTest, CourseFileNameStaysInTheCourseFolder)
{
    mDir->WriteText("other.xml", "<root><Course a=\"5 1 0\"/></root>");
    struct Case
    {
        const char* name;
        const char* read;
    };
    const Case cases[] = {{"other.xml", "other.xml"},
                          {"../other.xml", "other.xml"},
                          {"/etc/other.xml", "other.xml"},
                          {"..", "course.xml"},
                          {"sub/", "course.xml"}};
    for (const Case& c : cases)
    {
        mCourse.LoadCourseXml(c.name, true);
        EXPECT_STREQ(mCourse.mXmlFile.GetBuffer(), c.read) << c.name;
    }
}

// A course read anew (a practice course after a round of the demo course) keeps nothing of the places of
// the course before it: its holes without an aim point have none, its pins and practice area are its own.
// A reload of the same course (reloadOnly) keeps what the objects list gave.
TEST_F(CourseDataTest, ACourseReadAnewKeepsNoPlaceOfTheCourseBefore)
{
    mCourse.mPinSeed = 5;
    mCourse.LoadCourseXml("", false);
    ASSERT_TRUE(mCourse.LoadObjectsList());
    ASSERT_GT(mCourse.mHoles[0].aim.LengthSquared(), 0.0f);
    ASSERT_GT(mCourse.mHoles[0].pin.LengthSquared(), 0.0f);
    ASSERT_GT(mCourse.mPracticeTee.LengthSquared(), 0.0f);

    mCourse.LoadCourseXml("", true);
    EXPECT_GT(mCourse.mHoles[0].aim.LengthSquared(), 0.0f) << "a reload keeps the aim point";

    // The next course: hole 1 is a tee and a pin around a green, no aim point, no practice area.
    mDir->WriteText("objects_list.xml", R"(<objects>
  <Tee index="1" type="golf_tee" pos="800 0 800"/>
  <Pin index="1" type="golf_pin" pos="880 0 800"/>
</objects>)");
    mCourse.LoadCourseXml("", false);
    ASSERT_TRUE(mCourse.LoadObjectsList());
    EXPECT_EQ(mCourse.mHoles[0].aim, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mCourse.mHoles[0].pin, Zek::Vector3(366.0f, 0.0f, 356.0f));
    EXPECT_EQ(mCourse.mHoles[1].aim, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mCourse.mHoles[1].pin, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mCourse.mPracticeTee, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mCourse.mPracticeAim, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mCourse.mPracticePins.Count(), 0);
    mCourse.Unload();
}

// Every course load releases what the load before it made, and Unload what the last one made: one sand
// effect in the scene whatever the number of loads, the prefabs parsed for the course before dropped, the
// ambient sound the course's own (none when it names none), and nothing of them after Unload.
TEST_F(CourseDataTest, ACourseLoadReleasesWhatTheCourseBeforeMade)
{
    auto sandEffects = []
    {
        int n = 0;
        for (int i = 0; i < gScene.GetRootSlotCount(); ++i)
            if (Entity* e = gScene.GetRootSlot(i))
                n += e->name == "SandFX";
        return n;
    };
    const std::string withAmbient = std::string(kCourseXml).replace(
        std::string(kCourseXml).find("</root>"), 7, "<Ambient Sound=\"content_parvane/sounds/water.ogg\"/></root>");
    struct Load
    {
        bool ambient;  // the course names an ambient sound
        bool reloadOnly;
    };
    const Load loads[] = {{true, false}, {true, false}, {false, false}, {true, false}, {true, true}};
    for (const Load& load : loads)
    {
        SCOPED_TRACE(testing::Message() << "ambient " << load.ambient << ", reload only " << load.reloadOnly);
        mDir->WriteText("course.xml", load.ambient ? withAmbient.c_str() : kCourseXml);
        mCourse.LoadCourseXml("", load.reloadOnly);
        EXPECT_EQ(sandEffects(), 1);
        EXPECT_EQ(gPrefabCache.Count(), 1) << "the sand effect's prefab alone";
        EXPECT_EQ(mCourse.mAmbient != nullptr, load.ambient);
    }
    mCourse.Unload();
    EXPECT_EQ(sandEffects(), 0);
    EXPECT_EQ(gSandFX, nullptr);
    EXPECT_EQ(gPrefabCache.Count(), 0);
    EXPECT_EQ(mCourse.mAmbient, nullptr);
    EXPECT_FALSE(gSurfaceSoundsLoaded);
    gScene.CompactEntities();
}
