// Damaged course files: every zone file and settings file of the generated demo course, mutated and cut
// short, must be read without a crash (run under AddressSanitizer) and leave the zone complete.

#include "LandscapeTestSupport.h"

#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <chrono>
#include <cstdint>
#include <iterator>

#include <sys/stat.h>
#include <thread>

namespace
{

const char* const kDemo = "courses/zel_demo/";

// An empty result is what the tests take as a failed read, so a caller that needs the file must
// check for it.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Deterministic damage: flipped bytes, a cut, a run of 0xFF, garbage appended, or nothing left.
std::vector<std::vector<uint8_t>> Mutations(const std::vector<uint8_t>& original, uint32_t seed, int count)
{
    std::vector<std::vector<uint8_t>> out;
    // A xorshift generator stays at zero once its state is zero, so the seed is multiplied and
    // offset to start elsewhere. The same seed gives the same damage on each run, which makes a
    // failure repeatable.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&]()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // Three fixed cases come before the random ones, so a caller gets count + 3 buffers. For the
    // 27-byte pointer file they hold 0, 13 and 7 bytes.
    out.push_back({});
    out.push_back(std::vector<uint8_t>(original.begin(), original.begin() + original.size() / 2));
    out.push_back(std::vector<uint8_t>(original.begin(), original.begin() + (original.size() > 7 ? 7 : 0)));
    for (int k = 0; k < count; ++k)
    {
        std::vector<uint8_t> m = original;
        const int kind = static_cast<int>(next() % 4);
        // The branches below take remainders by m.size(), which must not be zero.
        if (m.empty())
            m.push_back(0);
        // The bound is drawn again before each pass: the first pass is certain, and sixteen is the
        // most there can be.
        if (kind == 0)
            for (int f = 0; f < 1 + static_cast<int>(next() % 16); ++f)
                m[next() % m.size()] ^= static_cast<uint8_t>(1u << (next() % 8));
        else if (kind == 1)
            m.resize(next() % m.size());
        else if (kind == 2)
        {
            // The run is clipped at the end of the buffer, so the file keeps its length and only
            // its content turns bad.
            const size_t at = next() % m.size();
            for (size_t i = at; i < m.size() && i < at + 64; ++i)
                m[i] = 0xFF;
        }
        else
            for (int g = 0; g < 100; ++g)
                m.push_back(static_cast<uint8_t>(next()));
        out.push_back(std::move(m));
    }
    return out;
}

class LandscapeFuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder names carry the zone's corner: zone (1, 0) lives in p4096_0, and p0_0 is the
        // folder a pointer file can send it to.
        FreshZoneManager();
        mCourse = mDir.Path() + "/";
        mkdir((mCourse + "p0_0").c_str(), 0755);
        mkdir((mCourse + "p4096_0").c_str(), 0755);
    }
    void TearDown() override
    {
        // Needed although StreamZone unloads too, because a fatal assertion there returns before
        // its own unload. It also runs before mDir is destroyed.
        gZoneManager.UnloadCourse();
        SetCoursePath("");
    }
    void Put(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        // Mode "wb" truncates, so a shorter damaged version leaves no tail of the file it
        // replaces.
        FILE* f = std::fopen((mCourse + relative).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // Streams zone (1, 0), whose folder may be redirected, to full detail and asks it the ground questions.
    void StreamZone()
    {
        SetCoursePath((mCourse + "Course.xml").c_str());
        TerrainZone* zone = nullptr;
        for (TerrainZone& z : gZoneManager.Storage().zones)
            if (!zone && z.state == ZONESTATE_FREE)
                zone = &z;
        ASSERT_NE(zone, nullptr);
        gZoneManager.RequestZone(zone, 1, 0, ZONE_LEVEL2);
        const auto deadline = WaitDeadline(std::chrono::seconds(120));
        // Loading moves on only while this thread polls for completions. The deadline turns a load
        // that never ends into a failed state check below instead of a hang.
        while (zone->state == ZONESTATE_LOADING && std::chrono::steady_clock::now() < deadline)
        {
            gZoneManager.PollCompletions();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        EXPECT_EQ(zone->state, ZONESTATE_READY);
        EXPECT_EQ(zone->levelBits, static_cast<uint32_t>(ZONE_LEVEL2));
        // The answers are dropped on purpose: damaged heights have no right value, and the queries
        // only have to survive them.
        for (float x : {512.0f, 700.25f, 1023.9f})
        {
            Zek::Vector3 n;
            gZoneManager.GetHeight(Zek::Vector3(x, 0.0f, 300.0f), &n, -1.0f);
            gZoneManager.GetSurface(Zek::Vector3(x, 0.0f, 300.0f));
        }
        Zek::Vector3 tri[3];
        // The direction has unit length and slopes down: from height 300 it reaches height 0 after
        // 375, at x = 600 + 225 = 825.
        gZoneManager.IntersectSegment(Zek::Vector3(600, 300, 100), Zek::Vector3(0.6f, -0.8f, 0.0f), 600.0f, tri);
        // Unloading here lets the next call find a free zone and read the files afresh.
        gZoneManager.UnloadCourse();
    }
    ScratchDir mDir{"landscape_fuzz_"};
    std::string mCourse;
};

// Nine files with 8 + 3 versions each make 99 streamings, each with exactly one damaged file.
TEST_F(LandscapeFuzz, DamagedZoneFilesStillCompleteTheZone)
{
    const char* const files[] = {"hmap.raw",  "surfmask.lz4", "materialmap.bin", "mask.png",     "world.dds",
                                 "light.dds", "objects2.raw", "foliage2.raw",    "entities.json"};
    std::vector<std::vector<uint8_t>> originals;
    for (const char* f : files)
    {
        originals.push_back(ReadBytes(std::string(kDemo) + "p4096_0/" + f));
        ASSERT_FALSE(originals.back().empty()) << f << ": run from the run folder after the demo course is built";
    }
    for (size_t target = 0; target < std::size(files); ++target)
    {
        for (const std::vector<uint8_t>& damaged : Mutations(originals[target], static_cast<uint32_t>(target + 1), 8))
        {
            // All nine files are written each time, which also restores the one damaged for the
            // previous target.
            for (size_t f = 0; f < std::size(files); ++f)
                Put(std::string("p4096_0/") + files[f], f == target ? damaged : originals[f]);
            StreamZone();
        }
    }
}

TEST_F(LandscapeFuzz, DamagedPointerAndSettingsFilesAreSurvived)
{
    // The zone's own folder holds nothing but this pointer, while the real files lie in p0_0. When
    // damage makes the pointer useless, the zone has no files to read and must still become ready.
    const std::vector<uint8_t> pointer = {'<', 'P', '>', '<', 'P', 'a', 't', 'c', 'h', ' ', 'x', '=', '"', '0',
                                          '"', ' ', 'y', '=', '"', '0', '"', '/', '>', '<', '/', 'P', '>'};
    const char* const files[] = {"hmap.raw", "surfmask.lz4", "world.dds", "light.dds"};
    for (const char* f : files)
        Put(std::string("p0_0/") + f, ReadBytes(std::string(kDemo) + "p4096_0/" + f));
    for (const std::vector<uint8_t>& damaged : Mutations(pointer, 99, 12))
    {
        Put("p4096_0/pointer.xml", damaged);
        StreamZone();
    }
    std::remove((mCourse + "p4096_0/pointer.xml").c_str());

    const std::vector<uint8_t> settings = ReadBytes(std::string(kDemo) + "LandscapeSettings.xml");
    const std::vector<uint8_t> physics = ReadBytes("content_dravis2/GlobalPhysicsParams.xml");
    ASSERT_FALSE(settings.empty());
    ASSERT_FALSE(physics.empty());
    for (const std::vector<uint8_t>& damaged : Mutations(settings, 7, 40))
    {
        Put("LandscapeSettings.xml", damaged);
        CLandscapeSettings s;
        s.Load((mCourse + "LandscapeSettings.xml").c_str());
        // The loop runs one step past both ends, so the fallback surface for a bad index must have
        // physics too, even when the damaged file gave no surfaces.
        for (int i = -1; i <= s.GetSurfaceCount(); ++i)
            ASSERT_NE(s.GetSurface(i)->GetPhysics(), nullptr);
        s.Clear();
    }
    for (const std::vector<uint8_t>& damaged : Mutations(physics, 8, 40))
    {
        Put("GlobalPhysicsParams.xml", damaged);
        Surface_LoadGlobalPhysics((mCourse + "GlobalPhysicsParams.xml").c_str());
    }
    std::remove((mCourse + "LandscapeSettings.xml").c_str());
    std::remove((mCourse + "GlobalPhysicsParams.xml").c_str());
}

}  // namespace
