// A course's zones and objects under an address-space limit (RLIMIT_AS) that leaves less room than they need,
// though the course's budget of 512 MB allows them: what cannot find its memory is refused with a line (a file
// on the streamer's thread, the objects' file on the loader's worker) or surfaces as std::bad_alloc on the frame,
// which the game's loading screen and round turn into the course refused; never an abort. Each case runs in a
// child process that starts the engine's threads itself and then may grow by 24 MB; the course goes afterwards
// and gives every charge back.
#include "tests/engine/landscape/CourseShapes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryLimit.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include "LandscapeTestSupport.h"

#include "engine/core/CourseBudget.h"
#include "engine/core/Log.h"
#include "engine/landscape/Environment.h"
#include "engine/render/ResourceLoader.h"
#include "engine/scene/Scene.h"

#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <thread>

namespace
{
constexpr int64_t kMB = 1024 * 1024;

std::string ZoneFolder(int x, int z)
{
    return "p" + std::to_string(x * 4096) + "_" + std::to_string(z * 4096) + "/";
}

std::vector<uint8_t> PlacedObjects(int n)
{
    std::vector<uint8_t> file;
    course_shapes::AppendLE32(file, static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i)
    {
        std::vector<uint8_t> record(200, 0);
        for (int d = 0; d < 4; ++d)
            course_shapes::PutLE32(record, static_cast<size_t>(d * 20), 65536);
        std::memcpy(record.data() + 64, "stone", 5);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// Forks; the child sets the engine up (its threads are its own), then lives under the limit for the body. The
// child's exit status: 0 when the body returned true, 1 when false, 128 + the signal (an abort is 134).
int RunLimited(int64_t headroom, const std::function<void()>& setUp, const std::function<bool()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        setUp();
        const rlim_t limit = static_cast<rlim_t>(AddressSpaceBytes() + headroom);
        const struct rlimit r = {limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0)
            _exit(2);
        const bool passed = body();
        std::fflush(nullptr);
        _exit(passed ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool AnyLoading()
{
    for (const TerrainZone& z : gZoneManager.Storage().zones)
        if (z.state == ZONESTATE_LOADING)
            return true;
    return false;
}

// The course loaded and streamed as the loading screen does: what the frame cannot find the memory for refuses
// the course (its line, and the course unloaded). True when the course was held or refused, and in both cases
// gave back all it held.
bool LoadOrRefuse(const std::string& course)
{
    bool refused = false;
    try
    {
        gEnvironment.LoadCourse(course.c_str());
        const auto deadline = WaitDeadline(std::chrono::seconds(240));
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (gZoneManager.Update(Zek::Vector3(256.0f, 10.0f, 256.0f), Zek::Vector3(0.0f, -1.0f, 0.0f)) >= 1.0f &&
                gZoneManager.GetReadyCount() == kZoneCount && gResourceLoader.IsIdle() && !AnyLoading())
                break;
            std::this_thread::yield();
        }
    }
    catch (const std::bad_alloc&)
    {
        gLog.Warning("Course '%s' refused: the memory to load it could not be had", course.c_str());
        refused = true;
    }
    gEnvironment.UnloadCourse();
    gScene.CompactEntities();
    gLog.Printf("%s, %lld bytes held after\n", refused ? "refused" : "held",
                static_cast<long long>(Zek::CourseBudget_Held()));
    return Zek::CourseBudget_Held() == 0;
}

class ZoneBudgetLimit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!MemoryLimitWorks())
            GTEST_SKIP() << "an address-space limit means nothing under a sanitizer";
    }
    ScratchDir mDir{"zel_zone_limit_"};
    LogCapture mLog;
};

}  // namespace

TEST_F(ZoneBudgetLimit, WhatTheMemoryCannotHoldIsRefusedWithALineNeverAnAbort)
{
    const std::string fallback = ZoneFolder(-10, -10);
    struct Case
    {
        const char* name;
        std::map<std::string, std::vector<uint8_t>> files;
        bool fallback;
    };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    const Case cases[] = {
        {"a zone's entity file of 300,000 objects", {{ZoneFolder(0, 0) + "entities.json", text(ObjectsJson("", 300000))}},
         false},
        {"a zone's 50,000 placed objects", {{ZoneFolder(0, 0) + "objects2.raw", PlacedObjects(50000)}}, false},
        {"the fallback folder's 5,000 objects in every zone",
         {{fallback + "hmap.raw", std::vector<uint8_t>(kHiresBytes, 0)},
          {fallback + "entities.json", text(ObjectsJson("", 5000))}},
         true},
        {"the course's objects' file of 300,000 objects", {{"entities.json", text(ObjectsJson("", 300000))}}, false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string folder = mDir.Path() + "/c" + std::to_string(index++) + "/";
        for (const auto& [path, bytes] : c.files)
            WriteShapeFile(folder + path, bytes);
        WriteShapeFile(folder + "Course.xml", ShapeCourseXml(""));
        WriteShapeFile(folder + "objectset2.xml", std::string("<ObjectSet><stone Class=\"general\"/></ObjectSet>"));
        std::string settings = "<LandscapeSettings Ver=\"9\"><CourseSettings><Terrain HeightScale=\"2\" SeaLevel=\"8\"";
        if (c.fallback)
            settings += " DefaultPatch=\"-40960 -40960\"";
        WriteShapeFile(folder + "LandscapeSettings.xml", settings + "/></CourseSettings></LandscapeSettings>");
        mLog.Start();
        const int status = RunLimited(
            24 * kMB,
            []
            {
                SetTextureCompressionMode(TCM_DXT);
                Landscape_Install();
                gEnvironment.Create();
            },
            [&] { return LoadOrRefuse(folder + "Course.xml"); });
        const std::string log = mLog.Text();
        EXPECT_EQ(status, 0) << "exit status " << status << "\n" << log;
        // The memory ran short, and said so: a file refused, or the course.
        const bool said = log.find("could not be had") != std::string::npos ||
                          log.find("there was no memory to parse it") != std::string::npos ||
                          log.find("more than the address space leaves beside the") != std::string::npos;
        EXPECT_TRUE(said) << log;
        EXPECT_NE(log.find(" bytes held after"), std::string::npos) << log;
        for (size_t p = 0, e; (e = log.find('\n', p)) != std::string::npos; p = e + 1)
        {
            const std::string line = log.substr(p, e - p);
            if (line.find("memory") != std::string::npos || line.find("held after") != std::string::npos)
                std::printf("  %s\n", line.c_str());
        }
    }
}
