#pragma once
// The landscape settings of the loaded course ("LandscapeSettings.xml"): terrain scale and sea level, the
// grass and undergrowth definitions, the surfaces with their textures and physics, the ambient sound, and
// the times of day with light, fog, sky boxes and water. One serializer reads and writes the file, so
// files written and read agree. The first time of day becomes the active one.
//
// Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/landscape/LandscapeSurface.h"
#include "engine/render/Material.h"

namespace Zek
{
class CXmlArchive;
class CXmlNode;
}  // namespace Zek

// What the settings need of the sky, which lives in the scene above this library. The course environment
// installs its implementation; until then a silent stand-in has no sky.
class ILandscapeSkyHost
{
public:
    virtual ~ILandscapeSkyHost() = default;
    // True while the course environment has its Sky component.
    virtual bool HasSky() = 0;
    // Places the sun for the time of day (hours with fraction) and the sun's height in degrees.
    virtual void SetSunFromTime(float hours, float sunHeight) = 0;
    // Shows that sky box mesh; null or empty shows none.
    virtual void SetSkyboxMesh(const char* meshName) = 0;
};

// Never null.
extern ILandscapeSkyHost* gLandscapeSkyHost;
// Installs the host; null reinstalls the silent stand-in.
void LandscapeSkyHost_Set(ILandscapeSkyHost* host);

struct WaveSet
{
    int angle = 0;
    int angleOffs = 45;
    float speed = 0.1f;
    float speedScale = 1.9731f;
    float scale = 8.0f;
    float strength = 1.0f;
};

struct WaterSettings
{
    float reflDistort = 0.02f;
    float refrDistort = 0.02f;
    float specExp = 380.0f;
    float foamTile = 0.2f;
    float foamDepth = 1.0f;
    WaveSet bump0;
    WaveSet bump1{90, 45, 0.1f, 1.9731f, 128.0f, 1.0f};
    Zek::Vector3 startColor{0.5f, 0.7f, 1.0f};
    Zek::Vector3 waterColor{0.2f, 0.2f, 0.35f};
    Zek::Vector3 refractionColor{0.2f, 1.0f, 0.6f};
    Zek::Vector2 colorDepths{60.8f, 13.4f};
    TextureRef texture0;
    TextureRef texture1;

    WaterSettings();
};

// Two names kept and copied together.
struct StringPair
{
    Zek::CStr first;
    Zek::CStr second;
};

struct FogSettings
{
    float fogDensity = 0.001f;
    int fogStart = 500;
    int fogEnd = 1400;
    float fogOnSkyBox = 0.0f;
    Zek::Color fogCol{255, 255, 255, 255};
};

struct LightSettings
{
    Zek::Color directCol{255, 255, 255, 255};
    float diffuseModifier = 1.0f;
    Zek::Color skyCol{0, 0, 0, 255};
    float ambientModifier = 1.0f;
    Zek::Color sunCol{255, 255, 0, 255};
};

struct TimeOfDay
{
    Zek::CStr name{"Noon"};
    float hour = 12.0f;
    float minute = 0.0f;
    float sunHeight = 45.0f;
    WaterSettings water;
    WaterSettings waterMesh;
    StringPair skybox;  // first "Skybox", second "Skybox_Clear"
    FogSettings fog;
    LightSettings light;
};

// The undergrowth's lists, moved between the file and the grass system.
struct UndergrowthTexture
{
    Zek::CStr image;
    Zek::Vector2i pos{0, 0};
    Zek::Vector2i size{1, 1};
};

struct GrassType
{
    int textureIdx = 0;
    Zek::Vector2 size{1.0f, 1.0f};
    Zek::Vector2 variation{0.0f, 0.0f};
    Zek::Vector2 colorRamp{0.0f, 1.0f};
    float jitter = 0.5f;
    bool useTexRatio = false;
};

struct GrassBrushType
{
    int typeIdx = 0;
    float probability = 1.0f;
};

struct GrassBrush
{
    float density = 1.0f;
    bool conservativeMasking = true;
    Zek::TArray<GrassBrushType> types;
};

struct LegacyGrassTexture
{
    int idx = 0;
    float probability = 1.0f;
    Zek::Vector2 width{1.0f, 0.0f};
    Zek::Vector2 height{1.0f, 0.0f};
    float jitter = 0.5f;
};

struct LegacyGrassBrush
{
    float density = 1.0f;
    bool conservativeMasking = true;
    Zek::TArray<LegacyGrassTexture> textures;
};

struct UndergrowthLists
{
    Zek::TArray<UndergrowthTexture> textures;
    Zek::TArray<GrassType> grassTypes;
    Zek::TArray<GrassBrush> brushes;
    // Files of version 6 and older; the grass system converts between these and the lists above.
    Zek::TArray<LegacyGrassBrush> legacyBrushes;

    void Clear();
};

extern UndergrowthLists gUndergrowthLists;

class CLandscapeSettings
{
public:
    static constexpr int kVersion = 9;
    // A surface names its detail texture by a byte.
    static constexpr int kMaxDetailTextures = 256;

    CLandscapeSettings();
    ~CLandscapeSettings();
    CLandscapeSettings(const CLandscapeSettings&) = delete;
    CLandscapeSettings& operator=(const CLandscapeSettings&) = delete;

    // Reads the file; the version read, 0 when the file does not parse (nothing changes then).
    int Load(const char* path);
    // Writes the whole settings as a file of the current version.
    bool Save(const char* path);
    // The two-way serializer of the whole file over its root element.
    void ReadSections(Zek::CXmlNode* root, int version, bool reading);
    // Empties the surfaces, detail textures and times of day and releases the detail textures.
    void Clear();
    // Entry 0 becomes the active time of day and is applied to the sky.
    void ApplyTimeOfDay();

    // The index-th surface, or the default record past the list.
    LandscapeSurface* GetSurface(int index);
    // The first surface with exactly this name, or null.
    LandscapeSurface* FindSurface(const char* name);
    int GetSurfaceCount() const { return surfaces.Count(); }
    // Reads or writes "Surfaces" and "GolfPhysics" under the Terrain element.
    void ReadSurfaces(Zek::CXmlArchive& terrain);
    // Reads the shared physics file; called at the end of every Load.
    void LoadGlobalPhysics();
    // Acquires the detail textures and works out their average colours.
    void LoadDetailTextures();
    // The detail textures' far colours from their decoded pictures (grey for a picture without one).
    void TakeDetailColours();

    // Metres per raw height-map unit.
    float GetHeightUnit() const { return heightScale / 256.0f; }
    float GetHeightFactor() const { return GetHeightUnit(); }
    float GetSeaLevel() const { return seaLevel; }
    const FogSettings& GetFogSettings() const { return activeTimeOfDay.fog; }
    const LightSettings& GetLightSettings() const { return activeTimeOfDay.light; }
    const StringPair& GetSkyboxNames() const { return activeTimeOfDay.skybox; }
    void GetDate(float& hour, float& minute, float& sunHeight) const;

    int version = kVersion;
    Zek::CStr grassMaterial{"grass_short"};
    float grassWidth = 0.7f;
    float grassWidthDev = 0.1f;
    float grassHeight = 0.3f;
    float grassHeightDev = 0.0f;
    float grassUScale = 0.18f;
    Zek::CStr ambientSound;
    Zek::TArray<DetailTexture> detailTextures;
    Zek::TArray<LandscapeSurface> surfaces;
    SurfaceType surfaceTypes[SURFACEKIND_COUNT];
    LandscapeSurface defaultSurface;
    float heightScale = 1.0f;
    Zek::Vector2i defaultPatch{-1, -1};
    Zek::Vector2 specular{8.0f, 0.8f};
    float seaLevel = 50.0f;
    float worldDirection = 0.0f;
    bool relight = true;
    Zek::TArray<TimeOfDay> timesOfDay;
    TimeOfDay activeTimeOfDay;

private:
    void SerializeUndergrowth(Zek::CXmlArchive& terrain, int fileVersion);
    void SerializeTimesOfDay(Zek::CXmlArchive& root);
    void ReadGolfPhysics(Zek::CXmlArchive& terrain);
    void WriteGolfPhysics(Zek::CXmlArchive& terrain);
    // The record with that Texture name, appended when new; -1 when the table is full.
    int FindOrAddDetailTexture(const Zek::CStr (&names)[5]);
    static void SetDetailColour(DetailTexture& d, const float mean[4]);
};

extern CLandscapeSettings gLandscapeSettings;
