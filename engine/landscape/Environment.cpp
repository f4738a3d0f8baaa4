#include "engine/landscape/Environment.h"

#include "engine/landscape/Foliage.h"
#include "engine/landscape/Undergrowth.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/CourseNames.h"
#include "engine/core/File.h"
#include "engine/core/FileReadAhead.h"
#include "engine/core/FileWriter.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/core/StrUtils.h"
#include "engine/core/Xml.h"
#include "engine/landscape/LandscapeSettings.h"
#include "engine/landscape/LandscapeSurface.h"
#include "engine/landscape/OrthoDetail.h"
#include "engine/landscape/TerrainRender.h"
#include "engine/landscape/ZoneContent.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/Ocean.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sky.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <strings.h>

ZEK_POOLED_CLASS_POOL(TerrainComponent, 0, Zek::TPool<TerrainComponent>::kDefaultGrowth);

// Console variables of the environment (registered without a clamping range).
CConsoleVar l_Wind("l_Wind", 1.0f, 1.0f, -1.0f);
CConsoleVar l_WindMagnitude("l_WindMagnitude", 1.0f, 1.0f, -1.0f);
CConsoleVar l_WindDirectionDegrees("l_WindDirectionDegrees", 120.0f, 1.0f, -1.0f);
CConsoleVar l_Trees("l_Trees", true);
CConsoleVar l_Water("l_Water", 1, 1, -1);
CConsoleVar l_WaterDebug("l_WaterDebug", false);
CConsoleVar l_WaterForceReflHeight("l_WaterForceReflHeight", 0.0f, 1.0f, -1.0f);

CEnvironment gEnvironment;

namespace
{
constexpr int kCurrentCourseVersion = 7;
constexpr float kEditorUnit = 0.125f;

// The landscape settings reach the sky through the environment.
class EnvironmentSkyHost : public ILandscapeSkyHost
{
public:
    bool HasSky() override { return gEnvironment.sky != nullptr; }
    void SetSunFromTime(float hours, float sunHeight) override
    {
        if (gEnvironment.sky)
            gEnvironment.sky->SetSunFromTime(hours, sunHeight);
    }
    void SetSkyboxMesh(const char* meshName) override { gEnvironment.SetSkyboxMesh(meshName); }
};

EnvironmentSkyHost gEnvironmentSkyHost;

void CheckCourseVersion(int version)
{
    if (version >= kCurrentCourseVersion)
        return;
    gLog.Printf("Course version is %d wich is less than current version %d. Some features may not work as expected\n",
                version, kCurrentCourseVersion);
    if (version == 5)
    {
        gLog.Warning("Surface lookups will not work. All surfaces will return the same physics parameters");
        gLog.Warning("This course do not support grass");
    }
}

// The course's objects ("entities.json"): the file is read and parsed off the frame, with the models and meshes
// they name, and the objects made on the main thread once every piece queued before them is in.
struct CourseObjects
{
    Zek::CStrL path;
    bool read = false;
    cJSON* document = nullptr;
    Zek::CourseCharge tree;
    CEntityFileModels models;
    CEntityFileMaker maker;
    ~CourseObjects() { cJSON_Delete(document); }
};

void QueueCourseObjects(const std::shared_ptr<CourseObjects>& objects)
{
    gResourceLoader.Queue(
        [objects]
        {
            if (!objects->read)
                objects->document =
                    EntityFile_LoadCourseJson(objects->path.GetBuffer(), gEnvironment.objectsCharge, objects->tree);
            objects->read = true;
            objects->models.Prepare(objects->document);
        },
        [objects](int64_t& slice)
        {
            // A slice a frame: a file of a hundred thousand objects never holds one frame.
            Entity* root = gScene.FindEntity("Globals");
            if (!objects->document || !root)
            {
                objects->models.Release();
                return true;
            }
            const CourseMakingScope ofCourse;
            const CEntityFileModels::MakeStep step =
                objects->models.MakeSlice(objects->maker, objects->document, root, slice, nullptr);
            if (step == CEntityFileModels::PREPARE_AGAIN)
                QueueCourseObjects(objects);
            return step != CEntityFileModels::MORE;
        });
}

void CreateGlobalsEntity()
{
    Entity* globals = new Entity("Globals");
    globals->SetFlag(Entity::FLAG_COLLIDE, false);
    globals->SetTransformFlag(false);
    gScene.AddEntity(globals, Entity::INSERT_BACK);
    auto objects = std::make_shared<CourseObjects>();
    objects->path = MakeCoursePath(nullptr, "entities.json");
    QueueCourseObjects(objects);
}

void DeleteGlobalsEntity()
{
    if (Entity* globals = gScene.FindEntity("Globals"))
        globals->Delete();
}

void DeleteRootEntity(const char* name)
{
    if (Entity* e = gScene.FindEntity(name))
        e->Delete();
}

}  // namespace

Zek::Vector3 Course_ReadPosition(const Zek::CXmlNode& node, const char* attribute, const Zek::Vector3& def,
                                 const char* file)
{
    if (!node.FindAttribute(attribute))
        return def;
    const Zek::Vector3 p = node.GetAttributeVec3(attribute, def);
    if (Landscape_IsCoursePosition(p))
        return p;
    gLog.Warning("%s: <%s %s=\"%s\"> is not a position on a course; (%g, %g, %g) is used", file ? file : "",
                 node.GetName(), attribute, node.GetAttribute(attribute, ""), def.x, def.y, def.z);
    return def;
}

void DirectionFromHeading(Zek::Vector3& out, float degrees)
{
    const float a = degrees * 3.1415927f / 180.0f;
    out = Zek::Vector3(std::sin(a), 0.0f, std::cos(a));
}

int CourseInfo::Load(const char* path)
{
    {
        Zek::CXmlDocument doc;
        ReadInformation(path ? doc.LoadFile(path, Zek::FILE_KIND_COURSE_XML) : nullptr, path);
    }
    Zek::CStrL listPath = GetDirectory(path ? path : "");
    listPath.Append("objects_list.xml");
    Zek::CXmlDocument list;
    ReadFirstTee(list.LoadFile(listPath.GetBuffer(), Zek::FILE_KIND_COURSE_XML), listPath.GetBuffer());
    return version;
}

void CourseInfo::ReadInformation(const Zek::CXmlNode* root, const char* path)
{
    courseName.Clear();
    coursePic.Clear();
    flagMaterial.Clear();
    ambientSound.Clear();
    version = 0;
    firstTee = Zek::Vector3(0.0f, 0.0f, 0.0f);
    infoRead = root != nullptr;
    if (!root)
        return;
    version = root->GetAttributeInt("Ver", 0);
    if (const Zek::CXmlNode* info = root->FindElement("Info"))
    {
        courseName = info->GetAttribute("CourseName", "");
        coursePic = info->GetAttribute("CoursePic", "course.dds");
        flagMaterial = info->GetAttribute("FlagMaterial", "");
        firstTee = Course_ReadPosition(*info, "ValidPos", Zek::Vector3(0.0f, 0.0f, 0.0f), path);
    }
    if (const Zek::CXmlNode* ambient = root->FindElement("Ambient"))
        ambientSound = ambient->GetAttribute("Sound", "");
}

void CourseInfo::ReadFirstTee(const Zek::CXmlNode* listRoot, const char* listPath)
{
    for (const Zek::CXmlNode* n = listRoot ? listRoot->GetFirstChild() : nullptr; n; n = n->GetNext())
    {
        if (n->GetKind() != Zek::XML_ELEMENT)
            continue;
        const char* type = n->GetAttribute("type", "");
        if (strncasecmp(type, "golf_tee", 8) != 0 || n->GetAttributeInt("index", -1) != 1)
            continue;
        const Zek::Vector3 p = Course_ReadPosition(*n, "pos", Zek::Vector3(0.0f, 0.0f, 0.0f), listPath);
        firstTee = Zek::Vector3(256.0f + p.x * kEditorUnit, p.y * kEditorUnit, 256.0f + p.z * kEditorUnit);
        break;
    }
    if (firstTee.x == 0.0f && firstTee.y == 0.0f && firstTee.z == 0.0f)
        gLog.Warning("Could not find first tee in %s", listPath ? listPath : "");
}

CEnvironment::CEnvironment() = default;

void CEnvironment::Create()
{
    gResourceLoader.Start();
    gZoneManager.Init(kZoneSamples, kZoneSize);
    // The ortho detail is on exactly when grass is.
    gUndergrowth.Init(ug_Enabled.GetBool());
    gOrthoDetail.Init(32.0f, OrthoDetail_GrassEnabled());

    Entity* terrain = new Entity("Terrain");
    terrain->SetTransformFlag(false);
    TerrainComponent* component = TerrainComponent::Create();
    component->SetZoneManager(&gZoneManager);
    if (!terrain->AddComponent(component))
        delete component;
    gScene.AddEntity(terrain, Entity::INSERT_BACK);

    skyEntity = CreateSkyEntity();
    sky = skyEntity ? static_cast<Sky*>(skyEntity->FindComponent(Sky::kTypeId)) : nullptr;
    gScene.AddEntity(skyEntity, Entity::INSERT_BACK);
    gFoliage.CreateMaterials();
    Ocean_Create();
}

void CEnvironment::Destroy()
{
    // A course still loaded goes while the scene, the renderer and the terrain's drawing are there: left to the
    // program's end, its patch system would free its GPU objects through a drawing already destroyed.
    if (courseLoaded)
        UnloadCourse();
    DeleteRootEntity("Terrain");
    DeleteRootEntity("Sky");
    Ocean_Destroy();
    skyEntity = nullptr;
    sky = nullptr;
    gFoliage.ReleaseMaterials();
    gUndergrowth.Shutdown();
    gOrthoDetail.Shutdown();
    gZoneManager.Shutdown();
    TerrainRender_ReleaseMaterials();
    gResourceLoader.Stop();
}

float CEnvironment::GetSeaLevel()
{
    return gLandscapeSettings.GetSeaLevel();
}

void CEnvironment::Update(float dt)
{
    UpdateWind(dt);
    Zek::Vector3 wind;
    GetWindVelocity(wind);
    gFoliage.SetWindVelocity(wind);
}

void CEnvironment::DrawWindTarget()
{
    const float m = l_WindMagnitude.GetFloat();
    windMagnitudeTarget = std::max(0.0f, m + Zek::RandomSigned() * m * 0.2f);
    const float d = l_WindDirectionDegrees.GetFloat();
    windHeadingTarget = std::max(0.0f, d + Zek::RandomSigned() * 10.0f);
}

void CEnvironment::UpdateWind(float dt)
{
    gustRemaining -= dt;
    bool draw = false;
    if (gustRemaining <= 0.0f)
    {
        gustPeriod = 5.0f;
        gustRemaining = gustPeriod;
        draw = true;
    }
    // Both marks are looked at (and cleared) every time.
    const bool magnitudeChanged = l_WindMagnitude.CheckChanged();
    const bool directionChanged = l_WindDirectionDegrees.CheckChanged();
    l_WindMagnitude.ClearChanged();
    l_WindDirectionDegrees.ClearChanged();
    if (draw || magnitudeChanged || directionChanged)
        DrawWindTarget();
    // The frame time is the blend factor; a frame longer than a second would overshoot the target and,
    // repeated, swing the wind up without bound, so the step ends at the target.
    const float blend = std::min(std::max(dt, 0.0f), 1.0f);
    windMagnitude += (windMagnitudeTarget - windMagnitude) * blend;
    windHeading += (windHeadingTarget - windHeading) * blend;
    DirectionFromHeading(windDirection, windHeading);
    windVelocity = windDirection * windMagnitude;
}

void CEnvironment::GetWindDirection(Zek::Vector3& out) const
{
    out = windDirection * l_Wind.GetFloat();
}

float CEnvironment::GetWindSpeed() const
{
    return windMagnitude * l_Wind.GetFloat();
}

void CEnvironment::GetWindVelocity(Zek::Vector3& out) const
{
    out = windVelocity * l_Wind.GetFloat();
}

void CEnvironment::GetSunDirection(Zek::Vector3& out)
{
    out = sky ? sky->sunDirection : Zek::Vector3(0.0f, 1.0f, 0.0f);
}

float CEnvironment::GetWorldDirection()
{
    return gLandscapeSettings.worldDirection;
}

float CEnvironment::GetFogOnSkyBox()
{
    return gLandscapeSettings.GetFogSettings().fogOnSkyBox;
}

const SceneWaterSettings* CEnvironment::GetWaterSettings(bool mesh)
{
    if (!courseLoaded || gLandscapeSettings.timesOfDay.IsEmpty())
        return nullptr;
    const WaterSettings& w =
        mesh ? gLandscapeSettings.activeTimeOfDay.waterMesh : gLandscapeSettings.activeTimeOfDay.water;
    SceneWaterSettings& out = mWater[mesh ? 1 : 0];
    out.reflDistort = w.reflDistort;
    out.refrDistort = w.refrDistort;
    out.specExp = w.specExp;
    out.foamTile = w.foamTile;
    out.foamDepth = w.foamDepth;
    const WaveSet* waves[2] = {&w.bump0, &w.bump1};
    for (int i = 0; i < 2; ++i)
        out.bump[i] = SceneWaterBump{waves[i]->angle,      waves[i]->angleOffs, waves[i]->speed,
                                     waves[i]->speedScale, waves[i]->scale,     waves[i]->strength};
    auto colour = [](const Zek::Vector3& c) { return Zek::Vector4(c.x, c.y, c.z, 1.0f); };
    out.startColor = colour(w.startColor);
    out.waterColor = colour(w.waterColor);
    out.refractionColor = colour(w.refractionColor);
    out.colorDepths = w.colorDepths;
    out.normalMap = w.texture0.name.GetBuffer();
    out.foamMap = w.texture1.name.GetBuffer();
    return &out;
}

const char* CEnvironment::GetRenderPassName() const
{
    static const char* const kCast[4] = {"CAST 0", "CAST 1", "CAST 2", "CAST 3"};
    switch (mRenderPass)
    {
    case RENDERPASS_FRAME:
        return "FRAME";
    case RENDERPASS_DEPTH:
        return "DEPTH";
    case RENDERPASS_REFLECTION:
        return "REFLECTION";
    case RENDERPASS_CAST:
        return mRenderCascade >= 0 && mRenderCascade < 4 ? kCast[mRenderCascade] : "CAST";
    case RENDERPASS_SHADOW_MASK:
        return "SHADOW MASK";
    case RENDERPASS_LMAP_GEN:
        return "LMAP GEN";
    default:
        return "UNKNOWN";
    }
}

void CEnvironment::SetSkyboxMesh(const char* meshName)
{
    Entity* box = skyEntity ? skyEntity->FindChild("SkyBox") : nullptr;
    if (!box || !box->FindComponent(SkyBox::kTypeId))
        return;
    // An empty name is a course without a sky box: nothing to acquire, nothing to warn about.
    // Without a renderer nothing draws the box (and meshes cannot be built).
    const bool named = meshName && *meshName && Zek::IsContainedFileName(meshName, 0, "Sky box mesh");
    const uint32_t serial = ++mSkyboxSerial;
    if (!named || !gRenderer)
    {
        ApplySkyboxMesh(nullptr);
        return;
    }
    // The mesh's file is read on the loader's worker; the box takes it in the frame after (the one it had
    // until then). A later choice of sky box overrides one still on its way.
    const std::string name(meshName);
    gResourceLoader.Queue([name] { gResourceFactory.PrepareMesh(name.c_str()); },
                          [this, name, serial](int64_t&)
                          {
                              if (serial == mSkyboxSerial)
                                  ApplySkyboxMesh(name.c_str());
                              return true;
                          });
}

void CEnvironment::ApplySkyboxMesh(const char* meshName)
{
    Entity* box = skyEntity ? skyEntity->FindChild("SkyBox") : nullptr;
    SkyBox* component = box ? static_cast<SkyBox*>(box->FindComponent(SkyBox::kTypeId)) : nullptr;
    if (!component)
        return;
    Mesh* mesh = meshName ? gResourceFactory.GetMesh(meshName, nullptr) : nullptr;
    if (mesh && mesh == component->GetMesh())
    {
        gResourceFactory.ReleaseMesh(&mesh);
        return;
    }
    component->SetMesh(mesh, MeshComponent::SET_FACTORY);
}

void CEnvironment::UpdateLighting()
{
    const LightSettings& light = gLandscapeSettings.GetLightSettings();
    const FogSettings& fog = gLandscapeSettings.GetFogSettings();
    Zek::Vector3 sun;
    GetSunDirection(sun);
    gRenderGlobals.SetSun(sun, light.directCol, light.diffuseModifier);
    gRenderGlobals.SetAmbient(fog.fogCol, fog.fogDensity);
    gRenderGlobals.time = std::fmod(GetFrameStartTime(), 3600.0f);
    gRenderGlobals.ambientCubeScale = light.ambientModifier;
    gRenderGlobals.UploadLightingBlock();
}

struct CEnvironment::Preread
{
    Zek::CStrL path;
    Zek::CReadAhead files;
    bool ready = false;  // main thread
};

bool CEnvironment::PrepareCourse(const char* path)
{
    const Zek::CStrL course(path ? path : "");
    if (mPreread && mPreread->path == course)
        return mPreread->ready;
    auto preread = std::make_shared<Preread>();
    preread->path = course;
    mPreread = preread;
    // The names as LoadCourse's steps make them: the course folder (SetCoursePath) and the file.
    const Zek::CStrL folder = GetDirectory(course.GetBuffer());
    gFileWriter.Queue(
        [preread, folder]
        {
            // Named as the course's load names them, so that the load may take what is read here.
            const Zek::CourseNaming naming(Zek::CourseNamer{Zek::MakeFolderPath(folder.GetBuffer())});
            Zek::CReadAhead& set = preread->files;
            CFoliage::AddFilesToRead(folder.GetBuffer(), set);
            set.Add((folder + "materials/materials.smt").GetBuffer(), Zek::FILE_KIND_XML);
            set.Add((folder + "objectset2.xml").GetBuffer(), Zek::FILE_KIND_XML);
            set.Add((folder + "LandscapeSettings.xml").GetBuffer(), Zek::FILE_KIND_COURSE_XML);
            set.Add(kGlobalPhysicsPath, Zek::FILE_KIND_XML);
            set.Read();
        },
        [preread] { preread->ready = true; });
    return preread->ready;
}

bool CEnvironment::LoadCourse(const char* path, Zek::Vector3* firstTee, const char* extraObjectSet,
                              const CourseInfo* read)
{
    // What was read ahead for this course is read from memory here, then dropped.
    std::shared_ptr<Preread> preread;
    if (mPreread && mPreread->ready && mPreread->path == Zek::CStrL(path ? path : ""))
        preread = mPreread;
    mPreread.reset();
    const Zek::CReadAhead::Serving serving(preread ? &preread->files : nullptr);

    if (courseLoaded)
    {
        // Loading over a loaded course would keep its zones and libraries for the life of the program.
        gLog.Warning("LoadCourse: a course is still loaded; unloading it first");
        ::UnloadCourse();
    }
    gLog.Printf("Loading course: %s\n", path ? path : "");
    SetCoursePath(path);
    // From here on, what the course's files make the game hold is charged to its budget.
    Zek::CourseBudget_Open(GetCoursePath().GetBuffer());
    // What the course's files name is looked up in the course or the game's content, and is the course's piece.
    const Zek::CourseNaming naming(Zek::CourseNamer_OfOpenCourse());
    // A course's files may say the same wrong thing a hundred thousand times (every record naming one missing
    // template): while it is loaded the log tells each such warning once, and its count when the course goes.
    gLog.CollapseRepeats(true);

    windHeading = windHeadingTarget = l_WindDirectionDegrees.GetFloat();
    windMagnitude = windMagnitudeTarget = l_WindMagnitude.GetFloat();
    UpdateWind(0.0f);

    CourseInfo info;
    if (read)
        info = *read;
    else
        info.Load(path);
    if (firstTee)
    {
        *firstTee = info.firstTee;
        const float h = kZoneSize * 0.5f;
        if (std::fmod(firstTee->x, h) < 0.001f)
            firstTee->x += 0.01f;
        if (std::fmod(firstTee->z, h) < 0.001f)
            firstTee->z += 0.01f;
    }
    gFlagMaterialName = info.flagMaterial.IsEmpty() ? "redflag" : info.flagMaterial.GetBuffer();
    CheckCourseVersion(info.version);

    // The tree types before the zones: each zone's tree file names them.
    gFoliage.Load();
    gResourceFactory.LoadMaterialLib(MakeCoursePath(nullptr, "materials/materials.smt").GetBuffer(), 0);
    if (!gObjectSets.LoadSet(0, MakeCoursePath(nullptr, "objectset2.xml").GetBuffer()))
        gLog.Warning("Missing objectset2.xml");
    if (extraObjectSet && !gObjectSets.LoadSet(1, extraObjectSet))
        gLog.Warning("Failed loading template set %s", extraObjectSet);
    gLandscapeSettings.Load(MakeCoursePath(nullptr, "LandscapeSettings.xml").GetBuffer());
    gUndergrowth.LoadTextures();
    Ocean_ReloadSettings();
    gZoneManager.LoadCourse();
    gOrthoDetail.Invalidate();
    CreateGlobalsEntity();
    // The course's ambient sound is decoded off the frame, before the round asks for it.
    if (!info.ambientSound.IsEmpty())
    {
        const Zek::CStrL sound(info.ambientSound.GetBuffer());
        gResourceLoader.Queue([sound] { gResourceFactory.PrepareSound(sound.GetBuffer()); }, nullptr);
    }
    RenderProbe(skyEntity, info.firstTee);
    courseLoaded = true;

    if (!info.infoRead)
    {
        gLog.Warning("LoadCourse: could not read the course information '%s'", path ? path : "");
        return false;
    }
    return true;
}

void CEnvironment::UnloadCourse()
{
    courseLoaded = false;
    // Pieces still on their way are dropped first: they hold the course's pictures and objects' file.
    if (gResourceLoader.IsRunning())
    {
        gResourceLoader.Stop();
        gResourceLoader.Start();
    }
    DeleteGlobalsEntity();
    objectsCharge.Release();
    gZoneManager.UnloadCourse();
    // After the zones: the streamer's thread reads meshes ahead for the entities of a zone it brings in.
    gResourceFactory.DropPrepared();
    gFoliage.Unload();
    gUndergrowth.UnloadCourse();
    gLandscapeSettings.Clear();
    gResourceFactory.UnloadMaterialLib(0);
    gResourceFactory.UnloadMaterialLib(1);
    gObjectSets.ClearSet(0);
    gObjectSets.ClearSet(1);
    if (environmentMap && gRenderer)
        gRenderer->DestroyTexture(environmentMap);
    environmentMap = nullptr;
    Scene_ReleaseSpareMemory();
    Zek::CourseBudget_Close();
    gLog.CollapseRepeats(false);
}

void UnloadCourse()
{
    gEnvironment.UnloadCourse();
}

void Landscape_Install()
{
    SceneServices_SetEnvironment(&gEnvironment);
    LandscapeSkyHost_Set(&gEnvironmentSkyHost);
    TerrainRender_Install();
    ZoneContentHost_Set(&gSceneZoneContentHost);
    SceneServices_SetOrthoDetail(&gOrthoDetail);
}

void Landscape_Uninstall()
{
    SceneServices_SetEnvironment(nullptr);
    LandscapeSkyHost_Set(nullptr);
    TerrainRender_Uninstall();
    ZoneContentHost_Set(nullptr);
    SceneServices_SetOrthoDetail(nullptr);
}
