#pragma once
// The course environment: created once with the scene and destroyed with it, it loads and unloads one
// course at a time and owns the landscape's two permanent root entities ("Terrain" and "Sky"), the
// environment cube map of the loaded course, the wind, the hand-over of the active time of day's light to
// the renderer and the kind of the render pass in progress. It is the scene's ISceneEnvironment and the
// landscape settings' sky host once Landscape_Install has run.
//
// Main thread only. Loading starts at once and ends off the frame: the course's pictures and its objects'
// file are read and decoded by the resource loader (ResourceLoader.h), which the environment starts with
// the scene; the zone manager's update hands them to the GPU in slices while the zone files stream in.

#include "engine/core/CourseBudget.h"

#include <memory>
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "engine/scene/Component.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/SceneServices.h"

class CZoneManager;
class Entity;
class Sky;
class Texture;

// Marks the "Terrain" entity and leads its holders to the zone manager; draws nothing itself.
class TerrainComponent : public Component
{
    ZEL_COMPONENT_TYPE(TerrainComponent, Component)
    ZEK_POOLED_CLASS(TerrainComponent)

public:
    static TerrainComponent* Create() { return new TerrainComponent(); }
    void SetZoneManager(CZoneManager* manager) { zoneManager = manager; }

    CZoneManager* zoneManager = nullptr;
};

namespace Zek
{
class CXmlNode;
}

// What a course's information files say: names, version and the first tee in world metres.
struct CourseInfo
{
    Zek::CStr courseName;
    Zek::CStr coursePic;
    Zek::CStr flagMaterial;
    Zek::CStrL ambientSound;  // the course's ambient sound ("Ambient" "Sound"), empty without one
    int version = 0;
    Zek::Vector3 firstTee{0.0f, 0.0f, 0.0f};
    // Whether the information file itself was read and parsed by the last Load.
    bool infoRead = false;

    // Reads the information XML at path and the "objects_list.xml" beside it; returns the version (0 when
    // the information file is missing).
    int Load(const char* path);
    // Load's two halves, for a reader that has parsed the two files already (off the frame): the
    // information file's root at path (null: it did not load), then the objects list's at listPath (null
    // likewise), which tells when it found no first tee. Any thread.
    void ReadInformation(const Zek::CXmlNode* root, const char* path);
    void ReadFirstTee(const Zek::CXmlNode* listRoot, const char* listPath);
};

// The three numbers of a position attribute in a course file (world metres, or editor units of an objects
// list). A position that is not finite or lies beyond any course (kCourseMaxCoordinate) is refused with a
// log line naming the file, the element and the text, and the default is used; a missing attribute gives
// the default without a word.
Zek::Vector3 Course_ReadPosition(const Zek::CXmlNode& node, const char* attribute, const Zek::Vector3& def,
                                 const char* file);

enum RenderPassKind
{
    RENDERPASS_FRAME = 0,
    RENDERPASS_DEPTH = 1,
    RENDERPASS_REFLECTION = 2,
    RENDERPASS_CAST = 3,
    RENDERPASS_SHADOW_MASK = 4,
    RENDERPASS_LMAP_GEN = 5,
};

class CEnvironment : public ISceneEnvironment
{
public:
    CEnvironment();

    void Create() override;
    void Destroy() override;
    void Update(float dt) override;
    void UpdateLighting() override;
    float GetSeaLevel() override;
    Texture* GetEnvironmentMap() override { return environmentMap; }
    int GetRenderPass() override { return mRenderPass; }

    // Loads the course whose information XML is at path. False when that file could not be read or
    // parsed; the rest of the course is loaded all the same. firstTee, when given, receives the first tee
    // moved 1 cm off a half-zone line; extraObjectSet names a second object template set. read, when given,
    // is the course's information as it was read before, off the frame, and its files are not read again.
    bool LoadCourse(const char* path, Zek::Vector3* firstTee = nullptr, const char* extraObjectSet = nullptr,
                    const CourseInfo* read = nullptr);
    void UnloadCourse();
    // Reads the files LoadCourse reads for the course at path (its trees, its material library, its objects'
    // templates, its landscape settings, the golf physics) ahead, on the file writer's thread, so that the
    // load waits for no disc; true once they are read (at once without the writer's thread). A LoadCourse of
    // that path then reads them from memory, and drops them. The course's archive is mounted first.
    bool PrepareCourse(const char* path);
    bool IsCourseLoaded() const { return courseLoaded; }

    void UpdateWind(float dt);
    void GetWindDirection(Zek::Vector3& out) const;
    float GetWindSpeed() const;
    void GetWindVelocity(Zek::Vector3& out) const;
    void GetSunDirection(Zek::Vector3& out) override;
    // The landscape settings' "WorldDirection" and the active time of day's "FogOnSkyBox".
    float GetWorldDirection() override;
    float GetFogOnSkyBox() override;
    const SceneWaterSettings* GetWaterSettings(bool mesh) override;
    const char* GetRenderPassName() const;
    void SetSkyboxMesh(const char* meshName);

    // Renders the course's environment cube map around the first tee and makes it the environment map, once
    // the course's pictures queued so far are in (at once when no loader runs).
    void RenderProbe(Entity* sky, const Zek::Vector3& tee);

    Sky* sky = nullptr;
    Entity* skyEntity = nullptr;
    Texture* environmentMap = nullptr;
    bool courseLoaded = false;
    Zek::Vector3 windDirection{0.0f, 0.0f, 1.0f};
    Zek::Vector3 windVelocity{0.0f, 0.0f, 0.0f};
    float gustPeriod = 1.0f;
    float gustRemaining = 1.0f;
    float windMagnitude = 0.0f;
    float windMagnitudeTarget = 0.0f;
    float windHeading = 0.0f;
    float windHeadingTarget = 0.0f;
    // Where the last probe was rendered (tests and debug views).
    Zek::Vector3 probePosition{0.0f, 0.0f, 0.0f};
    Zek::CStrL probeGroundPath;
    // What the course's objects ("entities.json") hold of its budget.
    Zek::CourseCharge objectsCharge;

private:
    void DrawWindTarget();
    void DrawProbe(Entity* sky, const Zek::Vector3& tee);

    // The files read ahead for a course's load.
    struct Preread;
    // The sky box's mesh once it is read (null: none).
    void ApplySkyboxMesh(const char* meshName);

    std::shared_ptr<Preread> mPreread;
    uint32_t mSkyboxSerial = 0;  // the sky box chosen last

    SceneWaterSettings mWater[2];
};

extern CEnvironment gEnvironment;

// (sin a, 0, cos a) for a heading of a degrees.
void DirectionFromHeading(Zek::Vector3& out, float degrees);

// Takes the loaded course out again (when the game state that showed it ends).
void UnloadCourse();

// Wires the landscape into the scene: the environment, the zone manager's drawing, the zone contents, the
// terrain's GPU objects and the sky host. Before the scene's Init; Landscape_Uninstall after its Shutdown.
void Landscape_Install();
void Landscape_Uninstall();
