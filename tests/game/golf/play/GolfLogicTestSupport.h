#pragma once
// What the golf logic tests share: a provider that records what the logic tells it and lets the test
// queue records, and a course game whose terrain always counts as loaded.

#include "engine/core/ConsoleVar.h"
#include "engine/core/File.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/Scene.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSurface.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/WebGui.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"
#include "tests/engine/landscape/LandscapeTestSupport.h"
#include "tests/support/GlRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern CConsoleVar sc_PhysicsTimeScale;

// What the golf logic tests stand on: the program's renderer (recording GL; made by the first test), the
// demo course's four zones as flat ground at the given height, physics in real time and every surface at
// its defaults. Call it through ASSERT_NO_FATAL_FAILURE.
inline void SetUpFlatCourseGround(float ground)
{
    if (!gRenderer)
    {
        GlRecorder::Reset();
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false, GlRecorder::FakeLoader));
        gRenderer->SetSize(1920, 1080);
        ShaderClass_CreateAll();
    }
    FreshZoneManager();
    gLandscapeSettings.heightScale = 256.0f;
    gLandscapeSettings.seaLevel = -100.0f;
    for (int x = 0; x < 2; ++x)
        for (int z = 0; z < 2; ++z)
        {
            TerrainZone* zone = PlaceZone(Zek::Vector2i(x, z), ZONE_LEVEL1, true);
            ASSERT_NE(zone, nullptr);
            for (uint16_t& h : zone->hires->heights)
                h = static_cast<uint16_t>(ground);
        }
    sc_PhysicsTimeScale.SetFloat(1.0f);
    for (SurfaceInfo& s : gSurfaceInfo)
        s = SurfaceInfo();
}

// The renderer is made once for a test program (by its first test) and ends with it, as the engine's
// shutdown ends it; a program registers this with ::testing::AddGlobalTestEnvironment.
class GolfRendererEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // The scene's shutdown clears the cached prefabs (the course's sand effect) before the resources go.
        gPrefabCache.Clear();
        Golf_UnloadContent();
        ShaderClass_DeleteAll();
        ShaderSource_DeleteAll();
        delete gRenderer;
        gRenderer = nullptr;
    }
};

class CRecordingProvider : public IDataProviderInterface
{
public:
    bool Init() override { return true; }
    void Update(float) override {}
    bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override
    {
        params.push_back(std::string(name.GetBuffer()) + "=" + value.GetBuffer());
        return true;
    }
    bool SetFloatParam(const Zek::CStr& name, const float* value) override
    {
        floats.push_back({name.GetBuffer(), *value});
        return true;
    }
    void GetStatusText(Zek::CStr& text, int&, int&, int&) override { text = "test"; }
    void TestShot(float strength) override { testShots.push_back(strength); }
    void SetLaunchAngle(float degrees) override { launchAngles.push_back(degrees); }

    int Count(const std::string& param) const
    {
        int n = 0;
        for (const std::string& p : params)
            n += p == param ? 1 : 0;
        return n;
    }

    std::vector<std::string> params;
    std::vector<std::pair<std::string, float>> floats;
    std::vector<float> testShots;
    std::vector<float> launchAngles;
};

// What a course game leaves set once it is gone: the provider, the HUD, the terrain's answers, the round
// files' folder, the data and course paths, the course's zones, the ground's scale and the scene's freed
// entities.
inline void ClearCourseGameGlobals()
{
    gDataProvider = nullptr;
    GolfHud_Set(nullptr);
    CourseGame_SetTerrain(nullptr);
    gRoundStatsFolder.Clear();
    Zek::SetDataPaths("", "");
    SetCoursePath("");
    gZoneManager.UnloadCourse();
    gLandscapeSettings.heightScale = 1.0f;
    gLandscapeSettings.seaLevel = 50.0f;
}

inline float AlwaysLoaded()
{
    return 1.0f;
}
inline bool AlwaysReady()
{
    return true;
}
// Terrain that is loaded at once, ground detail everywhere.
inline const CourseGameTerrain kReadyTerrain = {AlwaysLoaded, AlwaysReady, nullptr};

// What a course game test stands on beside its ground: the demo course with its tee types, the user folder
// and the statistics in the given scratch folder, the provider and HUD, the terrain ready, the default
// settings without the shot-data panel, and unlimited mulligans. ClearCourseGameGlobals undoes it.
inline void StartCourseGameWorld(const std::string& userFolder, IDataProviderInterface* provider, CGolfHud* hud)
{
    Zek::SetDataPaths("", (userFolder + "/").c_str());
    gRoundStatsFolder = (userFolder + "/Stats/").c_str();
    SetCoursePath("courses/zel_demo/Course.xml");
    const char* const teeTypes[] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
    for (int i = 0; i < TEE_SLOTS; ++i)
        gTeeTypeNames[i] = teeTypes[i];
    gDataProvider = provider;
    GolfHud_Set(hud);
    CourseGame_SetTerrain(&kReadyTerrain);
    gGolfLogicSettings = GolfLogicSettings();
    gGolfLogicSettings.ShowShotData = 0;
    gMulliganAllowance = 4;
}


// A launchable record with the given ball speed (m/s), launch angle and azimuth (degrees).
inline CShotData* MakeShot(float speed, float launch, float azimuth, int id)
{
    CShotData* shot = new CShotData();
    shot->valid = 1;
    shot->shotId = id;
    shot->launch.ballSpeed = speed;
    shot->launch.launchAngle = launch;
    shot->launch.azimuth = azimuth;
    shot->launch.backSpin = 3000.0f;
    shot->launch.speedFactor = 1.0f;
    shot->launch.sideSpinFactor = 1.0f;
    return shot;
}
