#pragma once
// The fixture of the landscape tests that load a course as the game loads one. LandscapeCourseFixture: a scratch
// folder for the course's files (a folder or an archive), the course's budget, the log captured, and the frames
// that stream the zones around a camera; when the case ends, the course goes and every charge with it.
// LandscapeGlFixture adds what a course's pictures and models need: the renderer on the suite's GL context (Mesa
// under Xvfb) and the scene with its render pipeline, whose environment starts the resource loader's worker, as
// the game's start-up makes them, and the frames that run the loader's work until it is idle.

#include "tests/engine/core/QpkBuilder.h"
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/engine/render/GlTestContext.h"
#include "tests/support/BytesRead.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include "engine/core/CourseBudget.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Batcher.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"
#include "engine/scene/Entity.h"
#include "engine/scene/RenderPipeline.h"
#include "engine/scene/RenderQueue.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// What the cases of these fixtures make their courses of and judge them by.
namespace landscape_fixture
{

// The game's course budget of 512 MB at a sixteenth, as the courses here are scaled: each piece costs its share.
constexpr int64_t kCourseBudget = 32ll * 1024 * 1024;

// A course's files by their paths in the course.
using Files = std::map<std::string, std::vector<uint8_t>>;

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The folder of the zone at the grid key, as a course names it.
inline std::string ZoneFolder(int x, int z)
{
    return "p" + std::to_string(x * 4096) + "_" + std::to_string(z * 4096) + "/";
}


inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

}  // namespace landscape_fixture

class LandscapeCourseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zek::CourseBudget_SetTotal(landscape_fixture::kCourseBudget);
        mLog.Start();
    }
    void TearDown() override
    {
        if (gEnvironment.IsCourseLoaded())
            gEnvironment.UnloadCourse();
        gScene.CompactEntities();
        Zek::CourseBudget_SetTotal(0);
        mLog.Stop();
    }

    // The course's files in a folder, or in an archive beside it; the path of its information file. The archive's
    // entries are stored as they are, so that what is read of them shows in what the process read, unless the case
    // packs those over 4 KB as the game's archives pack them (mPackLargeEntries).
    std::string Write(const landscape_fixture::Files& files, const std::string& name, bool archive)
    {
        const std::string base = mDir.Path() + "/" + name;
        if (!archive)
        {
            for (const auto& [path, bytes] : files)
                WriteShapeFile(base + "/" + path, bytes);
            return base + "/Course.xml";
        }
        std::vector<QpkTestEntry> entries;
        for (const auto& [path, bytes] : files)
            entries.emplace_back(path, std::string(bytes.begin(), bytes.end()),
                                 mPackLargeEntries && bytes.size() > 4096);
        WriteShapeFile(base + ".qpk", BuildQpk(entries));
        return base + ".qpk/Course.xml";
    }

    static Entity* ZoneEntity(const Zek::Vector2i& key)
    {
        TerrainZone* zone = gZoneManager.FindZoneByKey(key, 0);
        return zone ? static_cast<Entity*>(zone->entity) : nullptr;
    }
    static Entity* ZoneEntity(int x, int z) { return ZoneEntity(Zek::Vector2i(x, z)); }
    static bool AnyLoading()
    {
        for (const TerrainZone& z : gZoneManager.Storage().zones)
            if (z.state == ZONESTATE_LOADING)
                return true;
        return false;
    }

    // Frames of the loading screen and the round around the camera, until `done` holds, or without it until the
    // whole window is in and nothing waits (five minutes at most: a hang's net). The most entities any one frame
    // made counts the entity pool's, nested ones and those not in the scene yet too.
    struct Streamed
    {
        bool done = false;
        int frames = 0;
        int mostMadeInAFrame = 0;
    };
    static Streamed StreamAround(const Zek::Vector3& camera, const std::function<bool()>& done = nullptr)
    {
        Streamed s;
        int live = Entity::sPool.GetLive().Count();
        const auto deadline = WaitDeadline(std::chrono::seconds(300));
        while (!s.done && std::chrono::steady_clock::now() < deadline)
        {
            const float progress = gZoneManager.Update(camera, Zek::Vector3(0.0f, -1.0f, 0.0f));
            ++s.frames;
            const int now = Entity::sPool.GetLive().Count();
            s.mostMadeInAFrame = std::max(s.mostMadeInAFrame, now - live);
            live = now;
            s.done = done ? done()
                          : progress >= 1.0f && gZoneManager.GetReadyCount() == kZoneCount &&
                                gResourceLoader.IsIdle() && !AnyLoading();
            if (!s.done)
                std::this_thread::yield();
        }
        return s;
    }

    ScratchDir mDir{
        (std::string("zel_") + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_")
            .c_str()};
    LogCapture mLog;
    bool mPackLargeEntries = false;
};

// The renderer, its shaders and queues, the landscape and the scene, started as the game starts them, on
// the test's GL context: the scene creates the environment, which starts the resource loader's worker.
inline void StartLandscapeRenderer(int width, int height)
{
    gRenderer = new Renderer();
    ASSERT_TRUE(gRenderer->Init(false));
    gRenderer->SetSize(width, height);
    SetTextureCompressionMode(TCM_DXT);
    gResourceFactory.CreateDefaultTextures();
    ShaderClass_CreateAll();
    ASSERT_TRUE(Draw2D_Init());
    RenderQueue_Install();
    RenderPipeline_Install();
    Landscape_Install();
    gScene.Init(nullptr);
}

class LandscapeGlFixture : public LandscapeCourseFixture
{
protected:
    static void SetUpTestSuite() { GlTestContext::Open(160, 120, "landscape test"); }
    static void TearDownTestSuite() { GlTestContext::Close(); }
    void SetUp() override
    {
        GL_TEST_SKIP_WITHOUT_CONTEXT();
        ASSERT_NO_FATAL_FAILURE(StartLandscapeRenderer(160, 120));
        ASSERT_TRUE(gResourceLoader.IsRunning());
        LandscapeCourseFixture::SetUp();
    }
    void TearDown() override
    {
        if (!gRenderer)
            return;
        LandscapeCourseFixture::TearDown();
        gScene.Shutdown();
        Landscape_Uninstall();
        Draw2D_Shutdown();
        ShaderClass_DeleteAll();
        EXPECT_FALSE(gRenderer->CheckGLError());
        delete gRenderer;
        gRenderer = nullptr;
    }

    // Frames until the loader is idle: each runs what one frame of the loading screen runs (four minutes at most: a
    // hang's net).
    static void PumpUntilIdle()
    {
        const auto deadline = WaitDeadline(std::chrono::seconds(240));
        while (!gResourceLoader.IsIdle() && std::chrono::steady_clock::now() < deadline)
        {
            gResourceLoader.Update();
            std::this_thread::yield();
        }
        ASSERT_TRUE(gResourceLoader.IsIdle()) << "the resource loader's work did not end";
    }
};
