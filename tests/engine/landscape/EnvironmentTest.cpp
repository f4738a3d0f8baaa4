// The course environment without a renderer: the course information and first tee, the course load's
// result and order, the wind model, the pass names and the scene entities it keeps.
#include "engine/landscape/Environment.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/PatchSysSmartGrid.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Image.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

extern CConsoleVar l_Wind;
extern CConsoleVar l_WindMagnitude;
extern CConsoleVar l_WindDirectionDegrees;

namespace
{
std::string CourseXml(const std::string& info)
{
    return "<CourseInfo Ver=\"7\"><Info CourseName=\"Test\" " + info + "/></CourseInfo>";
}

class Environment : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetTextureCompressionMode(TCM_DXT);
        gEnvironment.Create();
    }
    static void TearDownTestSuite()
    {
        gEnvironment.UnloadCourse();
        gEnvironment.Destroy();
        gScene.CompactEntities();
        // The sky registered its shader class; the engine's shutdown frees the classes.
        ShaderClass_DeleteAll();
    }
    void SetUp() override { mLog.Start(); }
    void TearDown() override
    {
        if (gEnvironment.IsCourseLoaded())
            gEnvironment.UnloadCourse();
        gScene.CompactEntities();
        l_Wind.SetFloat(1.0f);
        l_WindMagnitude.SetFloat(1.0f);
        l_WindDirectionDegrees.SetFloat(120.0f);
        mLog.Stop();
    }

    int CountRoots(const char* name) const
    {
        int n = 0;
        for (Entity* e : gScene.roots)
            n += e && e->name == name ? 1 : 0;
        return n;
    }

    ScratchDir mDir{"zel_env_"};
    LogCapture mLog;
};
}  // namespace

TEST_F(Environment, FirstTeeFromTheObjectListOrTheCourseInformation)
{
    struct Case
    {
        const char* info;
        const char* objects;  // null: no objects_list.xml
        Zek::Vector3 tee;
        bool warning;
    } cases[] = {
        // A prefix in any case with index 1 counts; an earlier index 2 is skipped; editor units to metres.
        {"ValidPos=\"1 2 3\"",
         "<O><a type=\"golf_tee_black\" index=\"2\" pos=\"8 8 8\"/><!-- c --><b type=\"GOLF_TEE_red\" index=\"1\" "
         "pos=\"16 8 24\"/><c type=\"golf_tee\" index=\"1\" pos=\"80 80 80\"/></O>",
         {258.0f, 1.0f, 259.0f},
         false},
        // No tee of hole 1: "ValidPos" as it stands, no warning.
        {"ValidPos=\"300 12 700\"", "<O><a type=\"golf_pin\" index=\"1\" pos=\"8 8 8\"/></O>", {300, 12, 700}, false},
        {"ValidPos=\"300 12 700\"", nullptr, {300.0f, 12.0f, 700.0f}, false},
        // A tee at the editor's origin is the world's (256, 0, 256).
        {"", "<O><t type=\"golf_tee\" index=\"1\" pos=\"0 0 0\"/></O>", {256.0f, 0.0f, 256.0f}, false},
        // Neither: the warning names the list.
        {"", nullptr, {0.0f, 0.0f, 0.0f}, true},
        {"", "<O><t type=\"golf_te\" index=\"1\" pos=\"1 1 1\"/></O>", {0.0f, 0.0f, 0.0f}, true},
    };
    for (const Case& c : cases)
    {
        ScratchDir dir("zel_tee_");
        const std::string path = dir.WriteText("Course.xml", CourseXml(c.info));
        if (c.objects)
            dir.WriteText("objects_list.xml", c.objects);
        mLog.Start();
        CourseInfo info;
        EXPECT_EQ(info.Load(path.c_str()), 7);
        EXPECT_TRUE(info.infoRead);
        EXPECT_EQ(info.firstTee, c.tee) << c.info << " " << (c.objects ? c.objects : "-");
        EXPECT_EQ(mLog.Has("Could not find first tee in " + dir.File("objects_list.xml")), c.warning) << c.info;
        EXPECT_STREQ(info.coursePic.GetBuffer(), "course.dds");

        // Read in its two halves from documents parsed before, as a reader off the frame does: the same.
        Zek::CXmlDocument courseDoc, listDoc;
        CourseInfo halves;
        halves.ReadInformation(courseDoc.LoadFile(path.c_str()), path.c_str());
        halves.ReadFirstTee(c.objects ? listDoc.LoadFile(dir.File("objects_list.xml").c_str()) : nullptr,
                            dir.File("objects_list.xml").c_str());
        EXPECT_EQ(halves.version, 7);
        EXPECT_TRUE(halves.infoRead);
        EXPECT_EQ(halves.firstTee, c.tee) << c.info;
    }
}

TEST_F(Environment, LoadCourseMovesATeeOffAHalfZoneLineAndSetsTheFlagMaterial)
{
    struct Case
    {
        const char* info;
        float x, z;
        const char* flag;
    } cases[] = {
        {"ValidPos=\"512.0004 10 100\" FlagMaterial=\"blueflag\"", 512.0104f, 100.0f, "blueflag"},
        {"ValidPos=\"511.9996 10 768\" FlagMaterial=\"\"", 511.9996f, 768.01f, "redflag"},
        {"ValidPos=\"100 10 200\"", 100.0f, 200.0f, "redflag"},
    };
    for (const Case& c : cases)
    {
        const std::string path = mDir.WriteText("Course.xml", CourseXml(c.info));
        Zek::Vector3 tee;
        EXPECT_TRUE(gEnvironment.LoadCourse(path.c_str(), &tee));
        EXPECT_FLOAT_EQ(tee.x, c.x) << c.info;
        EXPECT_FLOAT_EQ(tee.z, c.z) << c.info;
        EXPECT_STREQ(gFlagMaterialName.GetBuffer(), c.flag);
        // The probe stands 20 m up over the tee as the information gives it.
        EXPECT_FLOAT_EQ(gEnvironment.probePosition.y, 20.0f);
        gEnvironment.UnloadCourse();
    }
    EXPECT_TRUE(mLog.Has("Loading course: " + mDir.File("Course.xml")));

    // The information read before (off the frame) is the course's: its files are not read again.
    const std::string path = mDir.WriteText("Course.xml", CourseXml("ValidPos=\"100 10 200\""));
    CourseInfo read;
    read.version = 7;
    read.infoRead = true;
    read.firstTee = Zek::Vector3(300.0f, 10.0f, 400.0f);
    read.flagMaterial = "greenflag";
    std::remove(path.c_str());
    Zek::Vector3 tee;
    EXPECT_TRUE(gEnvironment.LoadCourse(path.c_str(), &tee, nullptr, &read));
    EXPECT_EQ(tee, read.firstTee);
    EXPECT_STREQ(gFlagMaterialName.GetBuffer(), "greenflag");
    gEnvironment.UnloadCourse();
}

// A first tee that is not a number or lies beyond every course is refused where it is read, with a line
// naming the file and the text; the course loads (probe, zones) as without it.
TEST_F(Environment, PositionsOffEveryCourseAreRefusedWhereTheyAreRead)
{
    struct Case
    {
        const char* info;
        const char* objects;  // null: no objects_list.xml
        Zek::Vector3 tee;
        const char* line;
    } cases[] = {
        {"ValidPos=\"3e38 -3e38 nan\"", nullptr, {0, 0, 0}, "<Info ValidPos=\"3e38 -3e38 nan\"> is not a position"},
        {"ValidPos=\"nan nan nan\"", nullptr, {0, 0, 0}, "<Info ValidPos=\"nan nan nan\"> is not a position"},
        {"ValidPos=\"inf 0 0\"", nullptr, {0, 0, 0}, "<Info ValidPos=\"inf 0 0\"> is not a position"},
        {"ValidPos=\"1e39 10 10\"", nullptr, {0, 0, 0}, "<Info ValidPos=\"1e39 10 10\"> is not a position"},
        {"ValidPos=\"1000001 0 0\"", nullptr, {0, 0, 0}, "<Info ValidPos=\"1000001 0 0\"> is not a position"},
        {"ValidPos=\"-1000000 0 1000000\"", nullptr, {-1000000, 0, 1000000}, nullptr},
        // A bad "ValidPos" under a good tee of hole 1: the tee stands, the line is still written.
        {"ValidPos=\"nan 0 0\"",
         "<O><t type=\"golf_tee\" index=\"1\" pos=\"16 8 24\"/></O>",
         {258, 1, 259},
         "is not a position on a course"},
        // A tee at 1e39: the list's default (0, 0, 0) in editor units.
        {"ValidPos=\"300 12 700\"",
         "<O><t type=\"golf_tee\" index=\"1\" pos=\"1e39 0 0\"/></O>",
         {256, 0, 256},
         "objects_list.xml: <t pos=\"1e39 0 0\"> is not a position on a course; (0, 0, 0) is used"},
        {"",
         "<O><t type=\"golf_tee\" index=\"1\" pos=\"0 -inf 0\"/></O>",
         {256, 0, 256},
         "<t pos=\"0 -inf 0\"> is not a position"},
    };
    for (const Case& c : cases)
    {
        ScratchDir dir("zel_tee_");
        const std::string path = dir.WriteText("Course.xml", CourseXml(c.info));
        if (c.objects)
            dir.WriteText("objects_list.xml", c.objects);
        mLog.Start();
        CourseInfo info;
        info.Load(path.c_str());
        EXPECT_EQ(info.firstTee, c.tee) << c.info << " " << (c.objects ? c.objects : "-");
        if (c.line)
        {
            EXPECT_TRUE(mLog.Has(c.line)) << c.info << "\n" << mLog.Text();
        }
        else
        {
            EXPECT_FALSE(mLog.Has("is not a position")) << c.info;
        }

        // The whole load, with the streaming and the grass around the tee it gives.
        Zek::Vector3 tee;
        EXPECT_TRUE(gEnvironment.LoadCourse(path.c_str(), &tee));
        EXPECT_TRUE(std::isfinite(gEnvironment.probePosition.x + gEnvironment.probePosition.z)) << c.info;
        gZoneManager.UpdateStreaming(tee, Zek::Vector3(0.0f, 0.0f, -1.0f));
        gEnvironment.UnloadCourse();
    }
}

TEST_F(Environment, AMissingCourseInformationFailsTheLoadButLoadsTheRest)
{
    const std::string path = mDir.File("Missing.xml");
    EXPECT_FALSE(gEnvironment.LoadCourse(path.c_str()));
    EXPECT_TRUE(gEnvironment.IsCourseLoaded());
    EXPECT_EQ(CountRoots("Globals"), 1);
    EXPECT_TRUE(mLog.Has("Course version is 0 wich is less than current version 7"));
    EXPECT_TRUE(mLog.Has("could not read the course information"));
    // No tee at all: the probe goes to (0, 20, 0).
    EXPECT_EQ(gEnvironment.probePosition, Zek::Vector3(0.0f, 20.0f, 0.0f));

    const std::string broken = mDir.WriteText("Broken.xml", "<CourseInfo Ver=\"7\"><Info");
    EXPECT_FALSE(gEnvironment.LoadCourse(broken.c_str()));
}

TEST_F(Environment, ASecondLoadUnloadsTheFirstCourseWithAWarning)
{
    const std::string path = mDir.WriteText("Course.xml", CourseXml("ValidPos=\"300 12 700\""));
    mDir.WriteText("entities.json", R"({"Ver":1,"Entities":[{"Name":"Marker"}]})");
    ASSERT_TRUE(gEnvironment.LoadCourse(path.c_str()));
    // The objects' file is read off the frame; its objects come in once the loader is done.
    gResourceLoader.Finish();
    Entity* globals = gScene.FindEntity("Globals");
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->children.Count(), 1);
    EXPECT_EQ(globals->flags & Entity::FLAG_COLLIDE, 0u);

    ASSERT_TRUE(gEnvironment.LoadCourse(path.c_str()));
    gScene.CompactEntities();
    EXPECT_TRUE(mLog.Has("a course is still loaded; unloading it first"));
    EXPECT_EQ(CountRoots("Globals"), 1);

    gEnvironment.UnloadCourse();
    gScene.CompactEntities();
    EXPECT_EQ(CountRoots("Globals"), 0);
    EXPECT_FALSE(gEnvironment.IsCourseLoaded());
    // The permanent entities stay.
    EXPECT_EQ(CountRoots("Terrain"), 1);
    EXPECT_EQ(CountRoots("Sky"), 1);
}

TEST_F(Environment, TheDemoCourseLoadsAndUnloadsTwiceWithoutLeaks)
{
    for (int i = 0; i < 2; ++i)
    {
        Zek::Vector3 tee;
        ASSERT_TRUE(gEnvironment.LoadCourse("courses/zel_demo/Course.xml", &tee));
        EXPECT_EQ(tee, Zek::Vector3(300.0f, 12.0f, 700.0f));
        EXPECT_EQ(gEnvironment.probePosition, Zek::Vector3(300.0f, 20.0f, 700.0f));
        gEnvironment.UnloadCourse();
    }
    gResourceFactory.ReportLeaks();
    EXPECT_FALSE(mLog.Has("was not released")) << mLog.Text();
    EXPECT_FALSE(mLog.Has("Could not")) << mLog.Text();
}

// A game ended on its loading screen never unloads the course itself: the environment's end takes it out,
// while the drawing that made the terrain's GPU objects is there to free them. Left to the program's exit,
// the course's patch system freed them through a drawing already destroyed ("pure virtual method called").
TEST_F(Environment, ACourseStillLoadedGoesWithTheEnvironment)
{
    struct CountingPatchGpu : IPatchGpu
    {
        int buffers = 0;
        int geometries = 0;
        void* CreateIndexBuffer(const uint16_t*, int) override { return ++buffers, this; }
        void DestroyIndexBuffer(void*) override { --buffers; }
        void* CreateGeometry(void*, int) override { return ++geometries, this; }
        void UploadVertices(void*, const float*, int) override {}
        void DestroyGeometry(void*) override { --geometries; }
    } gpu;
    PatchGpu_Set(&gpu);
    const std::string path = mDir.WriteText("Course.xml", CourseXml("ValidPos=\"300 12 700\""));
    mDir.WriteText("entities.json", R"({"Ver":1,"Entities":[{"Name":"Marker"}]})");
    ASSERT_TRUE(gEnvironment.LoadCourse(path.c_str()));
    gResourceLoader.Finish();
    EXPECT_GT(gpu.geometries, 0);
    EXPECT_EQ(CountRoots("Globals"), 1);

    gEnvironment.Destroy();
    gScene.CompactEntities();
    EXPECT_FALSE(gEnvironment.IsCourseLoaded());
    EXPECT_EQ(CountRoots("Globals"), 0);
    EXPECT_EQ(gpu.geometries, 0);
    EXPECT_EQ(gpu.buffers, 0);
    PatchGpu_Set(nullptr);
    // The other cases find the environment made.
    gEnvironment.Create();
}

TEST_F(Environment, TheCoursesWorldDirectionTurnsTheSun)
{
    // The settings reach the sky the way the game wires them.
    Landscape_Install();
    auto sunOf = [](const char* worldDirection)
    {
        ScratchDir dir("zel_world_direction_");
        const std::string path = dir.WriteText("Course.xml", CourseXml("ValidPos=\"1 1 1\""));
        dir.WriteText("LandscapeSettings.xml",
                      std::string("<LandscapeSettings Ver=\"9\"><CourseSettings><Terrain WorldDirection=\"") +
                          worldDirection +
                          "\"/></CourseSettings><TOD><Late><Date Hour=\"16\" SunHeight=\"25\"/></Late></TOD>"
                          "</LandscapeSettings>");
        EXPECT_TRUE(gEnvironment.LoadCourse(path.c_str()));
        Zek::Vector3 sun;
        gEnvironment.GetSunDirection(sun);
        gEnvironment.UnloadCourse();
        return sun;
    };
    const Zek::Vector3 straight = sunOf("0");
    const Zek::Vector3 turned = sunOf("90");
    Landscape_Uninstall();
    gLandscapeSettings.worldDirection = 0.0f;
    EXPECT_NEAR(straight.x, -0.279f, 0.002f);
    EXPECT_NEAR(straight.y, 0.400f, 0.002f);
    EXPECT_NEAR(straight.z, -0.873f, 0.002f);
    // A quarter turn about the vertical: x takes z, z takes -x, the height stays.
    EXPECT_NEAR(turned.x, straight.z, 1e-4f);
    EXPECT_NEAR(turned.z, -straight.x, 1e-4f);
    EXPECT_NEAR(turned.y, straight.y, 1e-5f);
}

TEST_F(Environment, WindDrawsItsFirstTargetAfterOneSecondThenEveryFive)
{
    const std::string path = mDir.WriteText("Course.xml", CourseXml("ValidPos=\"1 1 1\""));
    ASSERT_TRUE(gEnvironment.LoadCourse(path.c_str()));
    CEnvironment& env = gEnvironment;
    env.gustPeriod = 1.0f;
    env.gustRemaining = 1.0f;
    float target = env.windHeadingTarget;
    // (step, whether a new target is drawn at its end)
    const std::pair<float, bool> steps[] = {{0.6f, false}, {0.5f, true}, {4.9f, false}, {0.2f, true}, {4.0f, false}};
    for (const auto& [dt, drawn] : steps)
    {
        env.UpdateWind(dt);
        EXPECT_EQ(env.windHeadingTarget != target, drawn) << dt;
        target = env.windHeadingTarget;
    }
    // A console change draws at the next frame, around the new values.
    l_WindMagnitude.SetFloat(3.0f);
    env.UpdateWind(0.01f);
    EXPECT_GE(env.windMagnitudeTarget, 2.4f);
    EXPECT_LE(env.windMagnitudeTarget, 3.6f);
    // The heading target never goes below 0; long frames end the blend at the target instead of
    // swinging past it.
    l_WindDirectionDegrees.SetFloat(5.0f);
    for (int i = 0; i < 200; ++i)
    {
        env.UpdateWind(5.0f);
        EXPECT_GE(env.windHeadingTarget, 0.0f);
        EXPECT_NEAR(env.windHeading, env.windHeadingTarget, 1e-3f);
    }
    // l_Wind 0 silences the getters while the wind itself goes on.
    l_Wind.SetFloat(0.0f);
    env.UpdateWind(0.5f);
    Zek::Vector3 v;
    env.GetWindVelocity(v);
    EXPECT_EQ(v, Zek::Vector3(0.0f, 0.0f, 0.0f));
    env.GetWindDirection(v);
    EXPECT_EQ(v, Zek::Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(env.GetWindSpeed(), 0.0f);
    EXPECT_GT(env.windMagnitude, 0.0f);
}

TEST(EnvironmentPieces, HeadingsAndPassNames)
{
    Zek::Vector3 d;
    DirectionFromHeading(d, 90.0f);
    EXPECT_NEAR(d.x, 1.0f, 1e-6f);
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);
    DirectionFromHeading(d, 180.0f);
    EXPECT_NEAR(d.z, -1.0f, 1e-6f);

    const struct
    {
        int kind, cascade;
        const char* name;
    } names[] = {{0, 0, "FRAME"}, {1, 0, "DEPTH"},       {2, 0, "REFLECTION"}, {3, 2, "CAST 2"},
                 {3, 7, "CAST"},  {4, 0, "SHADOW MASK"}, {5, 0, "LMAP GEN"},   {9, 0, "UNKNOWN"}};
    CEnvironment env;
    for (const auto& n : names)
    {
        env.SetRenderPass(n.kind, n.cascade);
        EXPECT_STREQ(env.GetRenderPassName(), n.name);
        EXPECT_EQ(env.GetRenderPass(), n.kind);
    }
}

TEST(EnvironmentFuzz, CourseInformationReadersSurviveDamagedFiles)
{
    const std::string course = CourseXml("FlagMaterial=\"blueflag\" ValidPos=\"300 12 700\" CoursePic=\"a.png\"");
    const std::string objects = "<Objects><tee_black type=\"golf_tee_black\" index=\"1\" pos=\"352 96 3552\"/>"
                                "<golf_pin type=\"golf_pin\" index=\"1\" pos=\"2712 101 3552\"/></Objects>";
    zeltest::Mutator mutator(17, {"<", ">", "=\"", "\"", "Info", "golf_tee", "index", "pos", "Ver", "-1", "1e39", "nan",
                                  "-inf", "3e38"});
    ScratchDir dir("zel_env_fuzz_");
    const std::string path = dir.File("Course.xml");
    const int count = zeltest::FuzzCount(150);
    for (int i = 0; i < count; ++i)
    {
        dir.WriteText("Course.xml", mutator.Mutate(course));
        dir.WriteText("objects_list.xml", mutator.Mutate(objects));
        CourseInfo info;
        info.Load(path.c_str());
        // Whatever the files hold, the reader stays inside its own memory (the sanitizer build checks
        // that), and an information file that does not parse gives version 0.
        if (!info.infoRead)
        {
            EXPECT_EQ(info.version, 0);
        }
        EXPECT_TRUE(Landscape_IsCoursePosition(info.firstTee)) << i;
    }
}
