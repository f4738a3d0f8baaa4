// What a course names from outside itself, on a real GL context (Mesa under Xvfb), course by course, each in a
// folder and in an archive: pictures named from inside the course (in the spellings its readers accept), from a
// sibling course's folder and by an absolute path (with "../", backslashes and the folder's own path in front),
// from the game's content, a model whose buffer's URI climbs out percent-encoded, an ambient sound named by
// "..\". Each course loads as the game loads one; every picture is opened and decoded by the resource loader's
// worker, never on the main thread; what the course holds is charged to its budget and held, or refused with a
// line; what leads out of the course is refused with its line and never read.
#include "tests/engine/core/QpkBuilder.h"
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/support/LandscapeFixture.h"

#include "LandscapeTestSupport.h"

#include "engine/core/CourseBudget.h"
#include "engine/core/CourseNames.h"
#include "engine/core/File.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace landscape_fixture;

constexpr int64_t kMB = 1024 * 1024;
// The game's budget and pixel cap at a sixteenth, as the budget's own GL test scales them.
constexpr int64_t kScaledBudget = kCourseBudget;
constexpr uint32_t kScaledCap = 2048;
constexpr const char* kLeadsOut = "named by the course leads out of the course and the game's content folders";
// The sibling's files: large enough that a read of one shows in what the process read.
constexpr size_t kSiblingBytes = 24 * kMB;

// A course's own files, by their names in the course (the folder's files or the archive's entries).
using CourseFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The names a shape's course gives, made from where its course and its sibling lie.
struct Where
{
    std::string course;   // the course's folder, with its '/' ("…/c3/" or "…/a3.qpk/")
    std::string sibling;  // the sibling course's folder, without its '/'
    std::string siblingName;  // the sibling's folder's own name
};

struct Outcome
{
    int full;         // pictures that end up in full (not left as their stand-in)
    int leadsOut;     // lines of a name leading out of the course
    int overBudget;   // lines of the budget's refusal
    int missing;      // pictures with a "Failed to load texture" line
    bool charged;     // the course's budget held something of its pictures
    const char* extraLine;
};

struct Shape
{
    const char* name;
    std::function<void(const Where&, CourseFiles&, std::vector<std::string>& pictures, std::string& ambient)> make;
    Outcome folder;
    Outcome archive;
};

using CourseNamesGl = LandscapeGlFixture;

TEST_F(CourseNamesGl, EachNameACourseGivesIsHeldInItsBudgetOrRefusedWithALineAndNoneIsDecodedOnTheFrame)
{
    const std::vector<uint8_t> small = FlatPicturePng(512, 512, 3, 8, 120);
    const Shape shapes[] = {
        {"pictures inside the course, in the spellings its readers accept",
         [&](const Where& w, CourseFiles& f, std::vector<std::string>& p, std::string&)
         {
             for (int i = 0; i < 4; ++i)
                 f.push_back({"textures/t" + std::to_string(i) + ".png", small});
             p = {"textures/t0.png", "textures\\t1.png", "./textures//t2.png", w.course + "textures/t3.png"};
         },
         {4, 0, 0, 0, true, nullptr},
         {4, 0, 0, 0, true, nullptr}},
        {"a picture inside named in other letters: the disc's folders are retried, an archive's names are exact",
         [&](const Where&, CourseFiles& f, std::vector<std::string>& p, std::string&)
         {
             f.push_back({"textures/t.png", small});
             p = {"TEXTURES/T.PNG"};
         },
         {1, 0, 0, 0, true, nullptr},
         {0, 0, 0, 1, false, nullptr}},
        {"six pictures inside at the pixel cap: held until the budget is spent",
         [&](const Where&, CourseFiles& f, std::vector<std::string>& p, std::string&)
         {
             const std::vector<uint8_t> cap = FlatPicturePng(kScaledCap, kScaledCap, 3, 8, 90);
             for (int i = 0; i < 6; ++i)
             {
                 f.push_back({"textures/c" + std::to_string(i) + ".png", cap});
                 p.push_back("textures/c" + std::to_string(i) + ".png");
             }
         },
         {1, 0, 5, 0, true, nullptr},
         {1, 0, 5, 0, true, nullptr}},
        {"pictures of a sibling course named by its place in the working folder: looked for in the course alone",
         [&](const Where& w, CourseFiles&, std::vector<std::string>& p, std::string&)
         {
             p = {"courses/" + w.siblingName + "/textures/big.png", "courses/zel_demo/textures/fairway.png"};
         },
         {0, 0, 0, 2, false, nullptr},
         {0, 0, 0, 2, false, nullptr}},
        {"pictures of a sibling course named by \"../\", absolutely, and through the course's own folder",
         [&](const Where& w, CourseFiles&, std::vector<std::string>& p, std::string&)
         {
             p = {"../" + w.siblingName + "/textures/big.png", "..\\" + w.siblingName + "\\textures\\big.png",
                  w.sibling + "/textures/big.png", w.course + "../" + w.siblingName + "/textures/big.png",
                  "textures/../../" + w.siblingName + "/textures/big.png"};
         },
         {0, 5, 0, 5, false, nullptr},
         {0, 5, 0, 5, false, nullptr}},
        {"links in the course's folder: to its own picture followed, out to the sibling's by a file or a folder not",
         [&](const Where& w, CourseFiles& f, std::vector<std::string>& p, std::string&)
         {
             f.push_back({"textures/t.png", small});
             if (w.course.find(".qpk/") == std::string::npos)
             {
                 namespace fs = std::filesystem;
                 fs::create_directories(w.course + "textures");
                 fs::create_symlink("t.png", w.course + "textures/in.png");
                 fs::create_symlink(w.sibling + "/textures/big.png", w.course + "textures/out.png");
                 fs::create_symlink(w.sibling + "/textures", w.course + "shared");
             }
             p = {"textures/in.png", "textures/out.png", "shared/big.png"};
         },
         {1, 2, 0, 2, true, nullptr},
         {0, 0, 0, 3, false, nullptr}},
        {"the course's own landscape settings a link out to a sibling's: not read, whichever way the course loads",
         [&](const Where& w, CourseFiles& f, std::vector<std::string>&, std::string&)
         {
             f.push_back({"textures/t.png", small});
             if (w.course.find(".qpk/") == std::string::npos)
             {
                 // The sibling's settings name the course's own picture: what they would bring shows at once.
                 WriteShapeFile(w.sibling + "/LandscapeSettings.xml", ShapeLandscapeSettings({"textures/t.png"}));
                 std::filesystem::create_directories(w.course);
                 std::filesystem::create_symlink(w.sibling + "/LandscapeSettings.xml",
                                                 w.course + "LandscapeSettings.xml");
             }
         },
         {0, 1, 0, 0, false, nullptr},
         {0, 0, 0, 0, false, nullptr}},
        {"a picture of the game's content: found there, and free",
         [&](const Where&, CourseFiles&, std::vector<std::string>& p, std::string&)
         { p = {"content_parvane/textures/circle_10.png"}; },
         {1, 0, 0, 0, false, nullptr},
         {1, 0, 0, 0, false, nullptr}},
        {"a model whose buffer's URI climbs out, percent-encoded, and a sound named by \"..\\\"",
         [&](const Where& w, CourseFiles& f, std::vector<std::string>&, std::string& ambient)
         {
             std::string gltf = SharedBufferGltf(1, "m.bin", 64);
             const std::string uri = "\"m.bin\"";
             gltf.replace(gltf.find(uri), uri.size(), "\"..%2F..%2F" + w.siblingName + "%2Fbig.bin\"");
             f.push_back({"models/m.gltf", Bytes(gltf)});
             f.push_back({"entities.json", Bytes(ObjectsJson("models/m.gltf", 0))});
             ambient = "..\\" + w.siblingName + "\\big.wav";
         },
         {0, 1, 0, 0, false, "Could not load gltf: models/m.gltf"},
         {0, 1, 0, 0, false, "Could not load gltf: models/m.gltf"}},
    };

    // The sibling beside every course: its pictures, model buffer and sound large enough to show when read.
    const std::string sibling = mDir.Path() + "/sibling";
    WriteShapeFile(sibling + "/textures/big.png", std::vector<uint8_t>(kSiblingBytes, 7));
    WriteShapeFile(sibling + "/big.bin", std::vector<uint8_t>(kSiblingBytes, 0));
    WriteShapeFile(sibling + "/big.wav", SilentWav(kSiblingBytes / 2));

    int index = 0;
    for (const Shape& shape : shapes)
    {
        for (const int way : {0, 1, 2, 3})
        {
            const bool inArchive = (way & 1) != 0;
            // As the loading screen loads a course: its files read ahead off the frame, then loaded from memory.
            const bool readAhead = (way & 2) != 0;
            SCOPED_TRACE(std::string(shape.name) + (inArchive ? ", in an archive" : ", in a folder") +
                         (readAhead ? ", read ahead" : ""));
            const std::string id = std::to_string(index++);
            const std::string archive = mDir.Path() + "/a" + id + ".qpk";
            Where where;
            where.course = inArchive ? archive + "/" : mDir.Path() + "/c" + id + "/";
            where.sibling = sibling;
            where.siblingName = "sibling";
            CourseFiles files;
            std::vector<std::string> pictures;
            std::string ambient;
            shape.make(where, files, pictures, ambient);
            files.push_back({"Course.xml", Bytes(ShapeCourseXml(ambient))});
            files.push_back({"LandscapeSettings.xml", Bytes(ShapeLandscapeSettings(pictures))});
            if (inArchive)
            {
                std::vector<QpkTestEntry> entries;
                for (const auto& [name, bytes] : files)
                    entries.push_back({name, std::string(bytes.begin(), bytes.end())});
                WriteShapeFile(archive, BuildQpk(entries));
                // Mounted as the menu mounts a downloaded course's archive.
                Zek::AddSearchPath(archive.c_str());
            }
            else
                for (const auto& [name, bytes] : files)
                    if (!std::filesystem::is_symlink(where.course + name))  // a link the shape made stays
                        WriteShapeFile(where.course + name, bytes);
            mLog.Start();

            const int64_t decodes = Image_DecodesOnThisThread();
            const int64_t read = BytesRead();
            const std::string course = where.course + "Course.xml";
            if (readAhead)
            {
                ASSERT_TRUE(gEnvironment.PrepareCourse(course.c_str()));
            }
            ASSERT_TRUE(gEnvironment.LoadCourse(course.c_str()));
            ASSERT_NO_FATAL_FAILURE(PumpUntilIdle());
            const std::string log = mLog.Text();
            const Outcome& want = inArchive ? shape.archive : shape.folder;

            EXPECT_EQ(Image_DecodesOnThisThread(), decodes) << "a picture was decoded on the main thread";
            EXPECT_LT(BytesRead() - read, static_cast<int64_t>(kSiblingBytes) / 2) << "a sibling's file was read";
            int full = 0;
            for (const DetailTexture& d : gLandscapeSettings.detailTextures)
                full += d.loaded && d.loaded->width > 2 ? 1 : 0;
            EXPECT_EQ(full, want.full) << log;
            EXPECT_EQ(CountOf(log, kLeadsOut), want.leadsOut) << log;
            EXPECT_EQ(CountOf(log, "of the course's budget of"), want.overBudget) << log;
            int missing = 0;
            for (const std::string& picture : pictures)
                missing += CountOf(log, "Failed to load texture: " + picture + "\n") > 0 ? 1 : 0;
            EXPECT_EQ(missing, want.missing) << log;
            if (want.extraLine)
            {
                EXPECT_NE(log.find(want.extraLine), std::string::npos) << log;
            }
            EXPECT_LE(Zek::CourseBudget_PeakHeld(), kScaledBudget);
            EXPECT_EQ(Zek::CourseBudget_PeakHeld() > 256 * 1024, want.charged)
                << Zek::CourseBudget_PeakHeld() << " bytes held at most";
            gEnvironment.UnloadCourse();
            gScene.CompactEntities();
            EXPECT_EQ(Zek::CourseBudget_Held(), 0);
            if (inArchive)
                Zek::RemoveSearchPath(archive.c_str());
            EXPECT_FALSE(gRenderer->CheckGLError());
        }
    }
}

// The frame that asks for a course's picture neither looks its file up nor decodes it: it gets a stand-in at
// once, whose picture the worker reads; a picture its asker let go before the worker came to it is not read.
TEST_F(CourseNamesGl, ACoursesPictureIsNeitherLookedUpNorDecodedByTheFrameThatAsksForIt)
{
    const std::string folder = mDir.Path() + "/course/";
    WriteShapeFile(folder + "Course.xml", ShapeCourseXml(""));
    WriteShapeFile(folder + "LandscapeSettings.xml", ShapeLandscapeSettings({}));
    WriteShapeFile(folder + "textures/a.png", FlatPicturePng(512, 512, 3, 8, 60));
    WriteShapeFile(folder + "textures/b.png", std::vector<uint8_t>(kSiblingBytes, 9));
    ASSERT_TRUE(gEnvironment.LoadCourse((folder + "Course.xml").c_str()));
    ASSERT_NO_FATAL_FAILURE(PumpUntilIdle());

    struct Case
    {
        const char* name;
        bool byTheCourse;  // named while the course names (else by the game, with the course's path)
    };
    const Case cases[] = {{"textures/a.png", true}, {"", false}};
    for (const Case& c : cases)
    {
        const std::string name = c.byTheCourse ? c.name : folder + "textures/a.png";
        SCOPED_TRACE(name);
        const int64_t lookups = Zek::File_LookupsOnThisThread();
        const int64_t decodes = Image_DecodesOnThisThread();
        Texture* texture = nullptr;
        {
            const Zek::CourseNaming naming(c.byTheCourse ? Zek::CourseNamer_OfOpenCourse() : Zek::CourseNamer());
            texture = gResourceFactory.GetTexture(name.c_str(), FILTER_DEFAULT, WRAP_REPEAT, 0, true, 0);
        }
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Zek::File_LookupsOnThisThread(), lookups);
        EXPECT_EQ(texture->width, 2) << "the stand-in";
        ASSERT_NO_FATAL_FAILURE(PumpUntilIdle());
        EXPECT_EQ(texture->width, 512);
        EXPECT_EQ(Image_DecodesOnThisThread(), decodes);
        gResourceFactory.ReleaseTexture(&texture);
    }

    // Let go before the worker comes to it (the worker is held by the piece before it): its file is not read.
    std::atomic<bool> hold{true};
    gResourceLoader.Queue(
        [&hold]
        {
            while (hold.load())
                std::this_thread::yield();
        },
        nullptr);
    const int64_t read = BytesRead();
    {
        const Zek::CourseNaming naming(Zek::CourseNamer_OfOpenCourse());
        Texture* texture = gResourceFactory.GetTexture("textures/b.png", FILTER_DEFAULT, WRAP_REPEAT, 0, true, 0);
        EXPECT_EQ(texture->width, 2);
        gResourceFactory.ReleaseTexture(&texture);
    }
    hold.store(false);
    ASSERT_NO_FATAL_FAILURE(PumpUntilIdle());
    EXPECT_LT(BytesRead() - read, static_cast<int64_t>(kSiblingBytes) / 2);
}

}  // namespace
