/*
 * Checks how a landscape settings file is read, written and passed on to the sky. Most tests build
 * a small XML text with SettingsXml, load it through the fixture's scratch folder and compare the
 * resulting fields, including what missing attributes read as. Others save a filled object and
 * load it again, or follow a time of day to a recording sky host and to the uniform sent to the
 * sky program. Loading also changes state outside the settings object, such as the shadow distance
 * variable, the undergrowth lists and the sky host, so tests that touch these globals put them
 * back where later tests could notice.
 */
#include "engine/landscape/LandscapeSettings.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Xml.h"
#include "engine/landscape/Environment.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/scene/Entity.h"
#include "engine/scene/SceneServices.h"
#include "engine/scene/Sky.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <string>

// Loading a time of day writes its ShadowmapDistance into this console variable, so the value is
// observable outside the settings object.
extern CConsoleVar sm_ShadowDistance;

namespace
{

// A settings file with the given Terrain attributes and inner elements, and the given TOD list.
std::string SettingsXml(const char* ver, const char* terrainAttributes, const char* terrainBody, const char* tod)
{
    // The arguments are pasted in unescaped, so they must be valid XML pieces. The TOD list sits
    // beside CourseSettings, not inside it.
    return std::string("<LandscapeSettings Ver=\"") + ver + "\"><CourseSettings><Terrain " + terrainAttributes + ">" +
           terrainBody + "</Terrain></CourseSettings>" + tod + "</LandscapeSettings>";
}

// Each load writes the text to the same file name in the scratch folder and returns what Load
// returns: the file's version, or 0 when it can't be parsed.
class LandscapeSettingsFile : public ::testing::Test
{
protected:
    int LoadText(CLandscapeSettings& s, const std::string& text)
    {
        const std::string path = mDir.WriteText("LandscapeSettings.xml", text.c_str());
        return s.Load(path.c_str());
    }
    ScratchDir mDir{"landscape_settings_"};
};

// The stored value is the attribute divided by eight: 80 gives 10. A missing attribute gives 1 / 8
// = 0.125, neither the constructor's 50 nor the 10 left by the earlier load.
TEST_F(LandscapeSettingsFile, SeaLevelIsReadInEighthsOfAMetre)
{
    CLandscapeSettings s;
    EXPECT_FLOAT_EQ(s.GetSeaLevel(), 50.0f);
    EXPECT_EQ(LoadText(s, SettingsXml("9", "SeaLevel=\"80\"", "", "")), 9);
    EXPECT_FLOAT_EQ(s.GetSeaLevel(), 10.0f);
    EXPECT_EQ(LoadText(s, SettingsXml("9", "", "", "")), 9);
    EXPECT_FLOAT_EQ(s.GetSeaLevel(), 0.125f) << "a missing SeaLevel reads as 1 editor unit";
}

// The tag is never closed, so parsing fails before any field is touched: the changed height scale
// and the one default time of day both remain.
TEST_F(LandscapeSettingsFile, UnreadableFileChangesNothing)
{
    CLandscapeSettings s;
    s.heightScale = 3.0f;
    EXPECT_EQ(LoadText(s, "<LandscapeSettings"), 0);
    EXPECT_FLOAT_EQ(s.heightScale, 3.0f);
    EXPECT_EQ(s.timesOfDay.Count(), 1);
}

// A time of day takes its name from its element's tag. Attributes absent from the file get read
// defaults that differ from those of a newly constructed entry, such as a sun height of 0 instead
// of 45. The shadow distance follows the last entry, 200 from Dusk, even though Dawn is the active
// one.
TEST_F(LandscapeSettingsFile, TimesOfDayKeepTheirNamesAndDefaults)
{
    CLandscapeSettings s;
    const char* tod = "<TOD Count=\"2\">"
                      "<Dawn><Date Hour=\"6\"/><Sun ShadowmapDistance=\"80\"/></Dawn>"
                      "<Dusk><Sun ShadowmapDistance=\"200\"/><Fog FogCol=\"1 2 3 4\"/></Dusk></TOD>";
    LoadText(s, SettingsXml("9", "", "", tod));
    ASSERT_EQ(s.timesOfDay.Count(), 2);
    EXPECT_TRUE(s.timesOfDay[0].name == "Dawn");
    EXPECT_TRUE(s.timesOfDay[1].name == "Dusk");
    EXPECT_TRUE(s.activeTimeOfDay.name == "Dawn") << "entry 0 is the active one";
    EXPECT_FLOAT_EQ(s.activeTimeOfDay.hour, 6.0f);
    EXPECT_FLOAT_EQ(s.activeTimeOfDay.sunHeight, 0.0f) << "read default, not Noon's 45";
    EXPECT_TRUE(s.activeTimeOfDay.fog.fogCol == Zek::Color(255, 0, 0, 255)) << "no FogCol reads red";
    EXPECT_FLOAT_EQ(sm_ShadowDistance.GetFloat(), 200.0f) << "the last entry read wins";
}

// Surfaces with the same texture share one detail entry, and the first to name it fixes the
// companion names. Inheritance copies whatever the parent holds at that moment: A is read before
// C's own entry, so it gets 0.4 and not the 0.9 that C receives a step later. The order of the S
// elements therefore matters.
TEST_F(LandscapeSettingsFile, SurfacesShareDetailTexturesAndGolfPhysicsInherit)
{
    CLandscapeSettings s;
    const char* body =
        "<Surfaces>"
        "<Surface Name=\"A\" Texture=\"rock.png\" TexNrm=\"first_nrm.png\"><C Color=\"1 2 3\"/></Surface>"
        "<Surface Name=\"B\" Texture=\"ROCK.png\" TexNrm=\"second_nrm.png\" Type=\"8\"/>"
        "<Surface Name=\"C\" Texture=\"grass.png\" Type=\"42\" GlobalSurfaceIdx=\"0\"/>"
        "</Surfaces>"
        "<GolfPhysics>"
        "<S Name=\"A\" Inherit=\"C\"/>"
        "<S Name=\"C\" Friction=\"0.9\"/>"
        "<S Name=\"Nobody\" Friction=\"0.1\"/>"
        "<S Name=\"B\" Inherit=\"Nobody\" Bounce=\"0.7\"/>"
        "</GolfPhysics>";
    LoadText(s, SettingsXml("9", "", body, ""));
    ASSERT_EQ(s.GetSurfaceCount(), 3);
    ASSERT_EQ(s.detailTextures.Count(), 2);
    EXPECT_EQ(s.surfaces[0].detailIndex, 0);
    EXPECT_EQ(s.surfaces[1].detailIndex, 0) << "texture names compare without case";
    EXPECT_TRUE(s.detailTextures[0].texNrm == "first_nrm.png") << "the first surface's names stay";
    EXPECT_EQ(s.surfaces[2].detailIndex, 1);
    ASSERT_EQ(s.surfaces[0].colorMap.Count(), 1);
    EXPECT_EQ(s.surfaces[0].colorMap[0].b, 3);
    EXPECT_FLOAT_EQ(s.surfaces[1].spinReduction.x, 0.7f) << "spin defaults from the Rough kind";
    EXPECT_FLOAT_EQ(s.surfaces[2].spinReduction.x, 1.0f) << "a kind past the table reads as Undefined";
    EXPECT_FLOAT_EQ(s.surfaces[0].golfPhysics.Friction, 0.4f) << "inherits C before C is read";
    EXPECT_TRUE(s.surfaces[0].inherit == "C");
    EXPECT_FLOAT_EQ(s.surfaces[2].golfPhysics.Friction, 0.9f);
    EXPECT_FLOAT_EQ(s.surfaces[1].golfPhysics.Bounce, 0.7f) << "an unknown Inherit reads its own values";
    EXPECT_EQ(s.GetSurface(2)->GetPhysics(), &s.surfaces[2].golfPhysics);
    // With three surfaces, 3 is the first index past the end. Bad indices on either side give the
    // fallback surface, not null, so callers can use the result directly.
    EXPECT_TRUE(s.GetSurface(3)->name == "Unmapped");
    EXPECT_TRUE(s.GetSurface(-1)->name == "Unmapped");
    EXPECT_EQ(s.FindSurface("b"), nullptr) << "names are case-sensitive";
}

// Version 6 reads the Brushes element into the legacy list and ignores grass types and Brushes7;
// version 7 fills the newer lists from those two. The differing brush counts, one against two,
// show which element was used.
TEST_F(LandscapeSettingsFile, VersionChoosesTheBrushLists)
{
    const char* body = "<UnderGrowth><GrassTypes><Type TextureIdx=\"2\"/></GrassTypes>"
                       "<Brushes7><Brush Density=\"3\"><Types><Type TypeIdx=\"0\"/></Types></Brush></Brushes7>"
                       "<Brushes><Brush Density=\"5\"/><Brush/></Brushes></UnderGrowth>";
    CLandscapeSettings s;
    LoadText(s, SettingsXml("6", "", body, ""));
    EXPECT_EQ(gUndergrowthLists.grassTypes.Count(), 0);
    EXPECT_EQ(gUndergrowthLists.brushes.Count(), 0);
    EXPECT_EQ(gUndergrowthLists.legacyBrushes.Count(), 2);
    LoadText(s, SettingsXml("7", "", body, ""));
    EXPECT_EQ(gUndergrowthLists.grassTypes.Count(), 1);
    ASSERT_EQ(gUndergrowthLists.brushes.Count(), 1);
    EXPECT_FLOAT_EQ(gUndergrowthLists.brushes[0].density, 3.0f);
    EXPECT_EQ(gUndergrowthLists.brushes[0].types.Count(), 1);
    // These lists are global and outlive the local settings object, so they are emptied by hand.
    gUndergrowthLists.Clear();
}

// One version below and one above the supported range are tried. Load still returns the number it
// found and reads the content; a HeightScale of 4 gives a height unit of 4 / 256 = 0.015625.
TEST_F(LandscapeSettingsFile, UnsupportedVersionsStillReadEverySection)
{
    for (const char* ver : {"2", "10"})
    {
        CLandscapeSettings s;
        EXPECT_EQ(LoadText(s, SettingsXml(ver, "HeightScale=\"4\"", "<Surfaces><Surface Name=\"x\"/></Surfaces>", "")),
                  atoi(ver));
        EXPECT_FLOAT_EQ(s.GetHeightUnit(), 4.0f / 256.0f) << ver;
        EXPECT_EQ(s.GetSurfaceCount(), 1) << ver;
    }
}

TEST_F(LandscapeSettingsFile, WrittenFileReadsBackEqual)
{
    CLandscapeSettings a;
    a.heightScale = 2.0f;
    a.seaLevel = 3.5f;
    a.defaultPatch = Zek::Vector2i(8192, -4096);
    a.worldDirection = 30.0f;
    a.grassWidth = 0.9f;
    a.ambientSound = "birds";
    DetailTexture& d = a.detailTextures.Add();
    d = DetailTexture();
    d.texture = "t0.png";
    d.texCrs = "t0_crs.png";
    for (int i = 0; i < 3; ++i)
    {
        // The three surfaces differ by index, so a mix-up in order shows: friction runs 0, 0.25,
        // 0.5 and the blue value 30, 31, 32.
        LandscapeSurface& s = a.surfaces.Add();
        s = LandscapeSurface();
        s.name.Format("surface%d", i);
        s.type = i == 1 ? 7 : 0;
        s.globalSurfaceIdx = i == 0 ? 0 : 3;
        s.physics.Friction = 0.25f * i;
        s.spinReduction = Zek::Vector2(0.5f, 0.75f);
        s.randomSpeedReduction = i == 2;
        s.colorMap.Add(Zek::ColorRGB{10, 20, static_cast<uint8_t>(30 + i)});
    }
    a.surfaces[0].golfPhysics = SurfacePhysicsParams(0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
    a.surfaces[2].inherit = "surface0";
    // An inheriting surface takes its parent's values on loading, so the copy must already match
    // here for the comparison below to hold. The parent is surface 0, which comes earlier in the
    // list.
    a.surfaces[2].golfPhysics = a.surfaces[0].golfPhysics;
    a.timesOfDay[0].name = "Evening";
    a.timesOfDay[0].hour = 19.5f;
    a.timesOfDay[0].water.bump1.scale = 64.0f;
    a.timesOfDay[0].waterMesh.texture1.name = "foam.dds";
    a.timesOfDay[0].skybox.second = "sky_clear";
    const std::string path = mDir.File("written.xml");
    ASSERT_TRUE(a.Save(path.c_str()));

    CLandscapeSettings b;
    EXPECT_EQ(b.Load(path.c_str()), CLandscapeSettings::kVersion);
    EXPECT_FLOAT_EQ(b.heightScale, 2.0f);
    EXPECT_FLOAT_EQ(b.seaLevel, 3.5f);
    EXPECT_EQ(b.defaultPatch.x, 8192);
    EXPECT_EQ(b.defaultPatch.y, -4096);
    EXPECT_FLOAT_EQ(b.worldDirection, 30.0f);
    EXPECT_FLOAT_EQ(b.grassWidth, 0.9f);
    EXPECT_TRUE(b.ambientSound == "birds");
    // Three surfaces come back but only one detail texture, so loading has not made an entry per
    // surface.
    ASSERT_EQ(b.detailTextures.Count(), 1);
    EXPECT_TRUE(b.detailTextures[0].texCrs == "t0_crs.png");
    ASSERT_EQ(b.GetSurfaceCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const LandscapeSurface& x = a.surfaces[i];
        const LandscapeSurface& y = b.surfaces[i];
        EXPECT_TRUE(x.name == y.name.GetBuffer()) << i;
        EXPECT_EQ(x.type, y.type) << i;
        EXPECT_EQ(x.globalSurfaceIdx, y.globalSurfaceIdx) << i;
        EXPECT_FLOAT_EQ(x.physics.Friction, y.physics.Friction) << i;
        EXPECT_FLOAT_EQ(x.spinReduction.y, y.spinReduction.y) << i;
        EXPECT_EQ(x.randomSpeedReduction, y.randomSpeedReduction) << i;
        ASSERT_EQ(y.colorMap.Count(), 1) << i;
        EXPECT_EQ(x.colorMap[0].b, y.colorMap[0].b) << i;
        EXPECT_TRUE(x.inherit == y.inherit.GetBuffer()) << i;
        EXPECT_FLOAT_EQ(x.golfPhysics.RollResistance, y.golfPhysics.RollResistance) << i;
        EXPECT_FLOAT_EQ(x.golfPhysics.SurfaceDeform, y.golfPhysics.SurfaceDeform) << i;
    }
    ASSERT_EQ(b.timesOfDay.Count(), 1);
    EXPECT_TRUE(b.timesOfDay[0].name == "Evening");
    EXPECT_FLOAT_EQ(b.timesOfDay[0].hour, 19.5f);
    // These were never set above, yet they return as the constructor's values. A missing attribute
    // would read as sun height 0 and red fog, so this shows that saving writes defaults out too.
    EXPECT_FLOAT_EQ(b.timesOfDay[0].sunHeight, 45.0f);
    EXPECT_TRUE(b.timesOfDay[0].fog.fogCol == Zek::Color(255, 255, 255, 255));
    EXPECT_TRUE(b.timesOfDay[0].light.skyCol == Zek::Color(0, 0, 0, 255));
    EXPECT_FLOAT_EQ(b.timesOfDay[0].water.bump1.scale, 64.0f);
    EXPECT_TRUE(b.timesOfDay[0].waterMesh.texture1.name == "foam.dds");
    EXPECT_EQ(b.timesOfDay[0].waterMesh.texture0.kind, TEXKIND_NORMALMAP);
    EXPECT_TRUE(b.timesOfDay[0].skybox.second == "sky_clear");
}

// Stands in for the scene's sky and keeps only the last values sent. A null skybox name is stored
// as "(null)", which tells a removed skybox from an empty name and avoids building a std::string
// from null.
class RecordingSky : public ILandscapeSkyHost
{
public:
    bool HasSky() override { return true; }
    void SetSunFromTime(float hours, float height) override
    {
        mHours = hours;
        mHeight = height;
    }
    void SetSkyboxMesh(const char* name) override { mSkybox = name ? name : "(null)"; }
    float mHours = 0.0f, mHeight = 0.0f;
    std::string mSkybox;
};

TEST_F(LandscapeSettingsFile, TimeOfDayGoesToTheSkyAndClearEmptiesTheLists)
{
    RecordingSky sky;
    // The host is a local object registered by address, so it must be unregistered before the test
    // returns. The checks in between are all EXPECT, which do not return early, so the last line
    // is reached.
    LandscapeSkyHost_Set(&sky);
    CLandscapeSettings s;
    LoadText(s, SettingsXml("9", "HeightScale=\"2\"", "<Surfaces><Surface Name=\"x\" Texture=\"t.png\"/></Surfaces>",
                            "<TOD><Late><Date Hour=\"17\" Minute=\"30\" SunHeight=\"20\"/>"
                            "<Sky Skybox=\"day\" Skybox_Clear=\"clear\"/></Late></TOD>"));
    // Hour 17 and minute 30 become 17 + 30 / 60 = 17.5. Of the two skybox names, the one from
    // Skybox_Clear is sent.
    EXPECT_FLOAT_EQ(sky.mHours, 17.5f);
    EXPECT_FLOAT_EQ(sky.mHeight, 20.0f);
    EXPECT_EQ(sky.mSkybox, "clear");
    // Clear empties the lists and takes the skybox away from the host, but keeps scalars. The
    // active time of day survives its list because it is a separate copy.
    s.Clear();
    EXPECT_EQ(sky.mSkybox, "(null)");
    EXPECT_EQ(s.GetSurfaceCount(), 0);
    EXPECT_EQ(s.detailTextures.Count(), 0);
    EXPECT_EQ(s.timesOfDay.Count(), 0);
    EXPECT_FLOAT_EQ(s.heightScale, 2.0f) << "scalars stay";
    EXPECT_TRUE(s.activeTimeOfDay.name == "Late") << "the active time of day stays";
    LandscapeSkyHost_Set(nullptr);
}

TEST_F(LandscapeSettingsFile, DetailTexturesPastTheByteIndexAreRefused)
{
    // 300 surfaces, each with a texture of its own: a byte names 256 of them.
    std::string body = "<Surfaces>";
    for (int i = 0; i < 300; ++i)
        body += "<Surface Name=\"s" + std::to_string(i) + "\" Texture=\"t" + std::to_string(i) + ".png\"/>";
    // Names a texture already stored at index 7, in other letter case, after the table is full. A
    // lookup must come before the limit check for this to succeed.
    body += "<Surface Name=\"again\" Texture=\"T7.PNG\"/></Surfaces>";
    LogCapture log;
    log.Start();
    CLandscapeSettings s;
    LoadText(s, SettingsXml("9", "", body.c_str(), ""));
    ASSERT_EQ(s.GetSurfaceCount(), 301);
    ASSERT_EQ(s.detailTextures.Count(), CLandscapeSettings::kMaxDetailTextures);
    EXPECT_EQ(s.surfaces[255].detailIndex, 255);
    EXPECT_TRUE(s.detailTextures[255].texture == "t255.png");
    EXPECT_EQ(s.surfaces[256].detailIndex, 0) << "refused, not wrapped round";
    // This index tells refusal from wrapping: 299 cut to a byte would be 43, whereas 256 would
    // wrap to 0 and look the same as a refusal.
    EXPECT_EQ(s.surfaces[299].detailIndex, 0);
    EXPECT_EQ(s.surfaces[300].detailIndex, 7) << "a texture already in the table is still found";
    EXPECT_TRUE(log.Has("surface 's256' names detail texture 't256.png' past the limit of 256"));
    EXPECT_TRUE(log.Has("surface 's299' names detail texture 't299.png' past the limit of 256"));
    EXPECT_FALSE(log.Has("surface 's255'"));
}

// The sky program on the recording GL stand-in, with the course environment as the scene's.
class SkyFogFromSettings : public LandscapeSettingsFile
{
protected:
    // An arbitrary number that the fake GL hands out for the fog uniform; SentFog picks out the
    // uploads by it.
    static constexpr int kFogLocation = 41;

    // The order matters: the uniform location is set before any program can ask for it, and the
    // renderer exists before the shader classes and the material library that depend on it.
    void SetUp() override
    {
        GlRecorder::Reset();
        GlRecorder::Fake().uniformLocations["_FogOnSkyBox"] = kFogLocation;
        gRenderer = new Renderer();
        ASSERT_TRUE(gRenderer->Init(false, GlRecorder::FakeLoader));
        ShaderClass_CreateAll();
        SceneServices_SetEnvironment(&gEnvironment);
        mSky = CreateSkyEntity();
        mLibrary = gResourceFactory.LoadMaterialLib("content/materials/scene.smt", -1);
    }
    // Undoes SetUp roughly backwards, with the renderer last because the steps before it may still
    // use it. The guards cover a test that stopped before the material or library was loaded.
    void TearDown() override
    {
        if (mMaterial)
            gResourceFactory.ReleaseMaterial(&mMaterial);
        if (mLibrary >= 0)
            gResourceFactory.UnloadMaterialLib(mLibrary);
        delete mSky;
        gLandscapeSettings.Clear();
        // Clear leaves the active time of day alone, so it is reset separately to keep this test's
        // fog out of later ones.
        gLandscapeSettings.activeTimeOfDay = TimeOfDay();
        SceneServices_SetEnvironment(nullptr);
        ShaderClass_DeleteAll();
        ShaderSource_DeleteAll();
        delete gRenderer;
        gRenderer = nullptr;
    }

    // The value the last per-frame upload sent to "_FogOnSkyBox"; -1 when none.
    static float SentFog()
    {
        // Starts at -1, a value no case uses, so an upload of 0 can be told from no upload at all.
        // Later calls overwrite earlier ones, which leaves the last.
        float sent = -1.0f;
        for (const GlRecorder::Call& c : GlRecorder::Calls())
            if (std::string(c.name) == "glUniform1f" && c.args[0] == kFogLocation)
                sent = static_cast<float>(c.args[1]);
        return sent;
    }

    Entity* mSky = nullptr;
    int mLibrary = -1;
    Material* mMaterial = nullptr;
};

TEST_F(SkyFogFromSettings, TheActiveTimeOfDaysFogOnTheSkyBoxReachesTheSkyProgramEachFrame)
{
    ASSERT_GE(mLibrary, 0);
    mMaterial = gResourceFactory.GetMaterial("Sky_Day", false, "");
    ASSERT_NE(mMaterial, nullptr);
    Shader* shader = mMaterial->shader;
    ASSERT_NE(shader, nullptr);
    ASSERT_NE(shader->shaderClass, nullptr);
    // The fog upload is made by this shader class, so a material bound to another class would make
    // the loop below test the wrong code.
    EXPECT_EQ(shader->shaderClass, ShaderClass_FindByName(Zek::CStr("SkyLast")));
    GlRecorder::SetRecording(true);
    // The first time of day is the active one; a later load replaces it.
    const struct
    {
        const char* tod;
        float fog;
    } cases[] = {
        {"<TOD><Hazy><Fog FogOnSkyBox=\"0.7\"/></Hazy><Clear><Fog FogOnSkyBox=\"0.1\"/></Clear></TOD>", 0.7f},
        {"<TOD><Clear><Fog FogOnSkyBox=\"0.25\"/></Clear></TOD>", 0.25f},
        {"<TOD><Plain/></TOD>", 0.0f},
    };
    // The cases run in sequence on the same global settings. The first expects 0.7 from the first
    // entry, not 0.1 from the second; the last has no Fog element and must give 0, not the 0.25
    // left by the case before.
    for (const auto& c : cases)
    {
        ASSERT_EQ(LoadText(gLandscapeSettings, SettingsXml("9", "", "", c.tod)), 9);
        // glUniform1f acts on the bound program, so binding comes first. The record is cleared
        // after that, so SentFog sees only what this PerFrame call uploads and not a value from an
        // earlier case.
        gRenderer->BindProgram(shader->program);
        GlRecorder::ClearCalls();
        shader->shaderClass->PerFrame(shader);
        EXPECT_FLOAT_EQ(SentFog(), c.fog) << c.tod;
    }
}

}  // namespace
