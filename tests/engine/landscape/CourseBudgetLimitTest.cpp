// A course's pieces under an address-space limit (RLIMIT_AS) that leaves less room than they need, though the
// course's budget allows them: the budget, which admits against the address space left, refuses each with its
// line before anything is allocated; and read as no course's piece (nothing charged, nothing admitted), each
// loader of it (a picture's decode, a model's read, a sound's decode, the objects' file's parse) refuses it
// with a line of its own when the memory runs short, and returns. Never an abort. Each case runs in a child
// process whose address space may grow by 48 MB.
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryLimit.h"
#include "tests/support/Scratch.h"

#include "engine/core/CourseBudget.h"
#include "engine/core/File.h"
#include "engine/core/Sound.h"
#include "engine/render/Gltf.h"
#include "engine/render/Image.h"
#include "engine/scene/EntityFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

constexpr int64_t kMB = 1024 * 1024;

class CourseBudgetLimit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!MemoryLimitWorks())
            GTEST_SKIP() << "an address-space limit means nothing under a sanitizer";
        mLog.Start();
    }
    void TearDown() override { mLog.Stop(); }

    ScratchDir mDir{"zel_course_limit_"};
    LogCapture mLog;
};

TEST_F(CourseBudgetLimit, APieceTheMemoryCannotHoldIsRefusedWithALineNeverAnAbort)
{
    const std::string folder = mDir.Path() + "/course/";
    WriteShapeFile(folder + "textures/big.png", FlatPicturePng(8192, 4096, 3, 8, 77));
    WriteShapeFile(folder + "models/m.bin", std::vector<uint8_t>(64 * kMB, 0));
    WriteShapeFile(folder + "models/m.gltf", SharedBufferGltf(2, "m.bin", 64 * kMB));
    WriteShapeFile(folder + "sounds/long.wav", SilentWav(15 * 1000 * 1000));
    // Two million values of an array: a tree of 128 MB, its objects none.
    std::string values;
    for (int i = 0; i < 2000000; ++i)
        values += i ? ",0" : "0";
    WriteShapeFile(folder + "entities.json", R"({"Ver":1,"Entities":[],"Pad":[)" + values + "]}");

    struct Case
    {
        const char* piece;
        std::function<bool()> load;  // true when the piece was loaded
        const char* line;            // the refusal's line
    };
    const Case cases[] = {
        {"an 8-bit RGB picture of 8192 x 4096",
         [&]
         {
             ImageCharge budget;
             budget.piece = Zek::CoursePiece_Named((folder + "textures/big.png").c_str());
             Zek::CFile_Memory file;
             if (!Zek::LoadFileToMemory((folder + "textures/big.png").c_str(), file, Zek::FILE_KIND_TEXTURE))
                 return false;
             TextureData data;
             return TextureData_Parse(data, file, true, IMAGE_TEXTURE, &budget);
         },
         "refused: no memory to decode it"},
        {"a model of two buffers of one file of 64 MB",
         [&]
         {
             GltfPrepared* prepared = Gltf_PrepareModel((folder + "models/m.gltf").c_str());
             delete prepared;
             return prepared != nullptr;
         },
         "Failed to parse gltf"},
        {"a sound of 15 million samples",
         [&]
         {
             SoundWave* wave = Sound_Decode((folder + "sounds/long.wav").c_str());
             Sound_DeleteDecoded(wave);
             return wave != nullptr;
         },
         "could not be decoded"},
        {"an objects' file of two million values",
         [&]
         {
             Zek::CourseCharge objects, tree;
             cJSON* json = EntityFile_LoadCourseJson((folder + "entities.json").c_str(), objects, tree);
             cJSON_Delete(json);
             return json != nullptr;
         },
         "does not parse (or there was no memory to parse it)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.piece);
        // The budget allows each of them: only the memory is short.
        for (const bool ofCourse : {true, false})
        {
            mLog.Start();
            if (ofCourse)
                Zek::CourseBudget_Open(folder.c_str());
            const int status = RunWithMemoryLimit(48 * kMB, [&] { return !c.load(); });
            Zek::CourseBudget_Close();
            EXPECT_EQ(status, 0) << "exit status " << status << "\n" << mLog.Text();
            EXPECT_TRUE(mLog.Has(ofCourse ? "more than the address space leaves beside the " : c.line)) << mLog.Text();
        }
        // With room enough, the same piece loads.
        Zek::CourseBudget_Open(folder.c_str());
        EXPECT_TRUE(c.load()) << mLog.Text();
        Zek::CourseBudget_Close();
    }
}

}  // namespace
