// The course's budget on a real GL context (Mesa under Xvfb), course by course: ground pictures of each decoded
// format at the pixel cap, one and many, a model whose buffers all name one file, an ambient sound and an
// objects' file of many objects. Each course loads as the game loads it, its pieces read and decoded by the
// resource loader's worker and handed to the GPU a slice a frame; each piece is held within the budget or
// refused with a line naming it, and what the budget holds never passes it.
//
// The shapes are those of the game at a sixteenth of their size: a budget of 32 MB for the game's 512, and
// pictures of 2048 x 2048 for the pixel cap's 8192 x 8192. What a picture costs grows with its pixels and what
// a model costs with its buffers, so each shape is held or refused here as it is at full size, in a
// sixteenth of the time; the full-size figures of each format are checked from their headers alone.
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/support/LandscapeFixture.h"

#include "LandscapeTestSupport.h"

#include "engine/core/CourseBudget.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/render/Batcher.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "engine/scene/Entity.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace landscape_fixture;

constexpr int64_t kMB = 1024 * 1024;
constexpr int64_t kScaledBudget = kCourseBudget;
constexpr uint32_t kScaledCap = 2048;

// The peak resident memory since the last reset, and the reset (Linux's "clear_refs" 5).
int64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

int64_t ResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// What a course of a shape holds: its files, written into its folder.
struct CourseFiles
{
    std::vector<std::string> pictures;  // the ground's detail textures
    std::string ambient;
    std::string objects;  // the objects' file, empty for none
};

struct Shape
{
    const char* name;
    std::function<void(const std::string& folder, CourseFiles& files)> make;
    int refused;              // lines "Refused '...' ... the course's budget"
    const char* line;         // a part of one of them, or null
    int fullPictures;         // detail textures that end up in full (not left as their stand-in)
    const char* extraLine;    // another line the load must log, or null
};

void Pictures(const std::string& folder, CourseFiles& files, int count, const std::string& ext,
              const std::vector<uint8_t>& bytes)
{
    for (int i = 0; i < count; ++i)
    {
        const std::string name = "textures/t" + std::to_string(i) + "." + ext;
        WriteShapeFile(folder + name, bytes);
        files.pictures.push_back(name);
    }
}

using CourseBudgetGl = LandscapeGlFixture;

TEST_F(CourseBudgetGl, EachShapeOfCourseIsHeldWithinTheBudgetOrItsPiecesRefusedWithALine)
{
    const uint32_t cap = kScaledCap;
    const Shape shapes[] = {
        {"plain: a small picture of each format, a small model, a short sound",
         [](const std::string& f, CourseFiles& c)
         {
             WriteShapeFile(f + "textures/a.png", FlatPicturePng(128, 128, 3, 8, 90));
             WriteShapeFile(f + "textures/b.dds", Dxt5Dds(128, 128));
             WriteShapeFile(f + "textures/c.hdr", HdrPicture(64, 64, false));
             c.pictures = {"textures/a.png", "textures/b.dds", "textures/c.hdr"};
             WriteShapeFile(f + "models/m.bin", std::vector<uint8_t>(4096, 0));
             WriteShapeFile(f + "models/m.gltf", SharedBufferGltf(1, "m.bin", 4096));
             c.objects = ObjectsJson("models/m.gltf", 10);
             WriteShapeFile(f + "sounds/wind.wav", SilentWav(44100));
             c.ambient = "sounds/wind.wav";
         },
         0, nullptr, 3, nullptr},
        {"8-bit RGB at the pixel cap: one", [=](const std::string& f, CourseFiles& c)
         { Pictures(f, c, 1, "png", FlatPicturePng(cap, cap, 3, 8, 90)); }, 0, nullptr, 1, nullptr},
        {"8-bit RGB at the pixel cap: six, held until the budget is spent",
         [=](const std::string& f, CourseFiles& c) { Pictures(f, c, 6, "png", FlatPicturePng(cap, cap, 3, 8, 90)); },
         5, "decoded as 888)", 1, nullptr},
        {"8-bit RGBA at the pixel cap",
         [=](const std::string& f, CourseFiles& c) { Pictures(f, c, 1, "png", FlatPicturePng(cap, cap, 4, 8, 90)); },
         1, "a picture of 2048 x 2048 decoded as 8888)", 0, nullptr},
        {"16-bit RGB at the pixel cap",
         [=](const std::string& f, CourseFiles& c) { Pictures(f, c, 1, "png", FlatPicturePng(cap, cap, 3, 16, 90)); },
         1, "decoded as 888 from 16 bits a channel)", 0, nullptr},
        {"float HDR at the pixel cap, six headers",
         [=](const std::string& f, CourseFiles& c) { Pictures(f, c, 6, "hdr", HdrPicture(cap, cap, true)); }, 6,
         "a picture of 2048 x 2048 decoded as RGB32F)", 0, nullptr},
        {"DXT5 DDS at the pixel cap with its mip levels: six",
         [=](const std::string& f, CourseFiles& c) { Pictures(f, c, 6, "dds", Dxt5Dds(cap, cap)); }, 2,
         "x 2048 DXT5 on the GPU)", 4, nullptr},
        {"KTX RGBA 4-4-4-4 at the pixel cap: six",
         [=](const std::string& f, CourseFiles& c) { Pictures(f, c, 6, "ktx", Rgba4Ktx(cap, cap)); }, 4,
         "x 2048 4444 on the GPU)", 2, nullptr},
        {"a model whose eight buffers name one file of 8 MB",
         [](const std::string& f, CourseFiles& c)
         {
             WriteShapeFile(f + "models/m.bin", std::vector<uint8_t>(8 * kMB, 0));
             WriteShapeFile(f + "models/m.gltf", SharedBufferGltf(8, "m.bin", 8 * kMB));
             c.objects = ObjectsJson("models/m.gltf", 0);
         },
         1, "models/m.gltf': it takes 75497472 bytes (a model's buffers)", 0, "Could not load gltf: models/m.gltf"},
        {"a model whose two buffers name one file of 8 MB: read once, held once",
         [](const std::string& f, CourseFiles& c)
         {
             WriteShapeFile(f + "models/m.bin", std::vector<uint8_t>(8 * kMB, 0));
             WriteShapeFile(f + "models/m.gltf", SharedBufferGltf(2, "m.bin", 8 * kMB));
             c.objects = ObjectsJson("models/m.gltf", 0);
         },
         0, nullptr, 0, nullptr},
        {"an ambient sound whose samples pass the budget",
         [](const std::string& f, CourseFiles& c)
         {
             WriteShapeFile(f + "sounds/long.wav", SilentWav(6 * kMB));
             c.ambient = "sounds/long.wav";
         },
         1, "(a sound's samples)", 0, nullptr},
        {"an objects' file of a million objects",
         [](const std::string&, CourseFiles& c) { c.objects = ObjectsJson("", 1000000); }, 1,
         "(an objects' file, its parsed tree and its objects)", 0, nullptr},
    };

    int index = 0;
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        const std::string folder = mDir.Path() + "/c" + std::to_string(index++) + "/";
        CourseFiles files;
        shape.make(folder, files);
        WriteShapeFile(folder + "Course.xml", ShapeCourseXml(files.ambient));
        WriteShapeFile(folder + "LandscapeSettings.xml", ShapeLandscapeSettings(files.pictures));
        if (!files.objects.empty())
            WriteShapeFile(folder + "entities.json", files.objects);
        mLog.Start();

        const int64_t resident = ResidentBytes();
        ResetPeakResident();
        ASSERT_TRUE(gEnvironment.LoadCourse((folder + "Course.xml").c_str()));
        // Off the frame: the load returns with the pictures still on their way, each a stand-in of 2 x 2.
        for (const DetailTexture& d : gLandscapeSettings.detailTextures)
        {
            if (d.loaded)
            {
                EXPECT_EQ(d.loaded->width, 2) << d.texture.GetBuffer();
            }
        }
        PumpUntilIdle();
        ASSERT_TRUE(gResourceLoader.IsIdle());
        const int64_t grown = PeakResidentBytes() - resident;

        const std::string log = mLog.Text();
        int refused = 0;
        for (size_t p = log.find("Refused '"); p != std::string::npos; p = log.find("Refused '", p + 1))
            refused += log.find("course's budget", p) < log.find('\n', p) ? 1 : 0;
        EXPECT_EQ(refused, shape.refused) << log;
        if (shape.line)
        {
            EXPECT_NE(log.find(shape.line), std::string::npos) << log;
        }
        if (shape.extraLine)
        {
            EXPECT_NE(log.find(shape.extraLine), std::string::npos) << log;
        }
        int full = 0;
        for (const DetailTexture& d : gLandscapeSettings.detailTextures)
            full += d.loaded && d.loaded->width > 2 ? 1 : 0;
        EXPECT_EQ(full, shape.fullPictures);
        // Within the budget at every moment. How much the process grew meanwhile is the benchmark's
        // (bench/landscape, BM_CourseShapeLoad): an allocator's or a sanitizer's own keeping moves it.
        EXPECT_LE(Zek::CourseBudget_PeakHeld(), kScaledBudget);
        std::printf("%-70s peak held %3lld MB, grown %3lld MB, %d refused\n", shape.name,
                    static_cast<long long>(Zek::CourseBudget_PeakHeld() / kMB), static_cast<long long>(grown / kMB),
                    refused);
        gEnvironment.UnloadCourse();
        gScene.CompactEntities();
        // Every piece gave its share back.
        EXPECT_EQ(Zek::CourseBudget_Held(), 0);
        EXPECT_FALSE(gRenderer->CheckGLError());
    }
}

TEST_F(CourseBudgetGl, AModelNamedByTheObjectsIsReadOnceOffTheFrameAndKeepsOnlyItsMeshes)
{
    const std::string folder = mDir.Path() + "/model/";
    WriteShapeFile(folder + "models/m.bin", std::vector<uint8_t>(4 * kMB, 0));
    WriteShapeFile(folder + "models/m.gltf", SharedBufferGltf(3, "m.bin", 4 * kMB));
    WriteShapeFile(folder + "entities.json", ObjectsJson("models/m.gltf", 0));
    WriteShapeFile(folder + "Course.xml", ShapeCourseXml(""));
    WriteShapeFile(folder + "LandscapeSettings.xml", ShapeLandscapeSettings({}));
    const int64_t read = BytesRead();
    ASSERT_TRUE(gEnvironment.LoadCourse((folder + "Course.xml").c_str()));
    Entity* globals = gScene.FindEntity("Globals");
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->children.Count(), 0) << "the objects wait for their file, read off the frame";
    PumpUntilIdle();
    ASSERT_EQ(globals->children.Count(), 1);
    // Three buffers of one file of 4 MB: the file was read once.
    EXPECT_LT(BytesRead() - read, 5 * kMB);
    // While it was parsed the model held the file and each buffer's copy, all taken from the budget before;
    // built, it keeps its meshes (one triangle here), not its buffers.
    EXPECT_GE(Zek::CourseBudget_PeakHeld(), 16 * kMB);
    EXPECT_LT(Zek::CourseBudget_Held(), 1 * kMB);
}

// A course model's images name files the engine never uses (its materials name their own textures): none is
// read, however large, whether the URI is plain or escaped; the model is built from its buffer all the same.
TEST_F(CourseBudgetGl, AModelsImageFilesAreNotRead)
{
    const std::string folder = mDir.Path() + "/images/";
    WriteShapeFile(folder + "models/m.bin", std::vector<uint8_t>(64, 0));
    WriteShapeFile(folder + "models/big picture.png", std::vector<uint8_t>(16 * kMB, 7));
    std::string gltf = SharedBufferGltf(1, "m.bin", 64);
    gltf.pop_back();
    gltf += R"(,"images":[{"uri":"big picture.png"},{"uri":"big%20picture.png"},{"uri":"big+picture.png"}]})";
    WriteShapeFile(folder + "models/m.gltf", gltf);
    WriteShapeFile(folder + "entities.json", ObjectsJson("models/m.gltf", 0));
    WriteShapeFile(folder + "Course.xml", ShapeCourseXml(""));
    WriteShapeFile(folder + "LandscapeSettings.xml", ShapeLandscapeSettings({}));
    const int64_t read = BytesRead();
    ASSERT_TRUE(gEnvironment.LoadCourse((folder + "Course.xml").c_str()));
    PumpUntilIdle();
    Entity* globals = gScene.FindEntity("Globals");
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->children.Count(), 1) << "the model is built from its buffer";
    EXPECT_LT(BytesRead() - read, 8 * kMB) << "an image's file was read";
    EXPECT_LT(Zek::CourseBudget_PeakHeld(), 8 * kMB);
}

TEST_F(CourseBudgetGl, AtFullSizeTheBudgetHoldsOneAndRefusesTheShapesNoCourseHas)
{
    // The game's figures, from the pictures' headers: what each format at the pixel cap costs to decode and what
    // its pixels then hold, against the budget of 512 MB.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> header;
        bool fits;  // its decode's peak fits the whole budget
    };
    const uint32_t full = 8192;
    const Case cases[] = {
        {"8-bit RGB", FlatPicturePng(full, 64, 3, 8, 1), true},
        {"8-bit RGBA", FlatPicturePng(full, 64, 4, 8, 1), false},
        {"16-bit RGB", FlatPicturePng(full, 64, 3, 16, 1), false},
        {"float HDR", HdrPicture(full, full, true), false},
    };
    for (Case c : cases)
    {
        SCOPED_TRACE(c.name);
        // A PNG's height is the four bytes at 20: the header claims the whole cap.
        if (c.header[0] == 137)
            for (int i = 0; i < 4; ++i)
                c.header[20 + i] = static_cast<uint8_t>(full >> (24 - 8 * i));
        ImageDecodeCost cost;
        ASSERT_TRUE(Image_GetDecodeCost(c.header.data(), static_cast<int32_t>(c.header.size()), cost));
        EXPECT_EQ(cost.width, static_cast<int32_t>(full));
        EXPECT_EQ(cost.height, static_cast<int32_t>(full));
        EXPECT_EQ(cost.peakBytes <= Zek::kCourseBudgetBytes, c.fits) << cost.peakBytes / kMB << " MB";
        std::printf("%-12s at 8192 x 8192: decoding holds %4lld MB at its peak, its pixels %4lld MB\n", c.name,
                    static_cast<long long>(cost.peakBytes / kMB), static_cast<long long>(cost.pixelBytes / kMB));
    }
}

}  // namespace
