#include "engine/landscape/ZoneContent.h"

#include "engine/landscape/Foliage.h"

#include "engine/core/Array.h"
#include "engine/core/FileReadAhead.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ResourceLoader.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/Scene.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// The placed-object records of each zone record, by its index.
Zek::TArray<PlacedObject> sZoneObjects[kZoneCount];
// The material libraries their meshes name, read on the streamer's thread with the records and held until every
// record has its object or the zone goes.
std::shared_ptr<Zek::CReadAhead> sZoneObjectFiles[kZoneCount];
}  // namespace

ZEK_POOLED_CLASS_POOL(ZoneComponent, 0, Zek::TPool<ZoneComponent>::kDefaultGrowth);

SceneZoneContentHost gSceneZoneContentHost;

void* SceneZoneContentHost::CreateZoneEntity(TerrainZone* zone, const char* name)
{
    Entity* entity = new Entity(name);
    // The zone's objects keep their own placement: the zone entity only groups them.
    entity->SetTransformFlag(false);
    ZoneComponent* component = new ZoneComponent(zone);
    if (!entity->AddComponent(component))
        delete component;
    gScene.AddEntity(entity, Entity::INSERT_BACK);
    return entity;
}

void SceneZoneContentHost::DeleteZoneEntity(TerrainZone*, void* entity)
{
    // Deleting takes it out of the scene with everything under it.
    if (entity)
        static_cast<Entity*>(entity)->Delete();
}

std::shared_ptr<ZoneEntityFile> SceneZoneContentHost::ParseZoneEntities(const uint8_t* data, int size,
                                                                       const char* path, const Zek::CoursePiece& piece)
{
    auto file = std::make_shared<ZoneEntityFile>();
    file->json = EntityFile_ParseCharged(reinterpret_cast<const char*>(data), size, path, piece, file->tree,
                                         &file->objectBytes, nullptr);
    if (!file->json)
        return nullptr;
    // Here, on the streamer's thread: the ".msh" meshes the entities name, read before the frame makes them (their
    // glTF models are read by the resource loader's worker, before the slices that make the entities).
    if (gRenderer)
    {
        std::vector<std::string> models;
        EntityFile_NamedModels(file->json, models);
        for (const std::string& model : models)
            gResourceFactory.PrepareMesh(model.c_str());
    }
    return file;
}

namespace
{
// A zone's entities on their way: the models they name, read on the resource loader's worker, then the entities
// made a slice a frame. A zone that went meanwhile (its serial moved on) gets nothing and keeps nothing.
struct ZoneEntitiesMaking
{
    TerrainZone* zone = nullptr;
    uint32_t serial = 0;
    std::shared_ptr<ZoneEntityFile> file;
    CEntityFileModels models;
    CEntityFileMaker maker;
};

void QueueZoneEntities(const std::shared_ptr<ZoneEntitiesMaking>& making)
{
    gResourceLoader.Queue([making] { making->models.Prepare(making->file->json); },
                          [making](int64_t& slice)
                          {
                              TerrainZone* zone = making->zone;
                              if (zone->serial != making->serial || !zone->entity)
                              {
                                  making->models.Release();
                                  return true;
                              }
                              // What the zone's components make later of the meshes and models they name is the
                              // course's too.
                              const CourseMakingScope ofCourse;
                              const CEntityFileModels::MakeStep step = making->models.MakeSlice(
                                  making->maker, making->file->json, static_cast<Entity*>(zone->entity), slice,
                                  &making->file->versionTold);
                              if (step == CEntityFileModels::PREPARE_AGAIN)
                                  QueueZoneEntities(making);
                              return step != CEntityFileModels::MORE;
                          });
}
}  // namespace

void SceneZoneContentHost::LoadZoneEntities(TerrainZone* zone)
{
    std::shared_ptr<ZoneEntityFile> file = zone ? zone->Data().entities : nullptr;
    if (!file)
        return;
    auto making = std::make_shared<ZoneEntitiesMaking>();
    making->zone = zone;
    making->serial = zone->serial;
    making->file = std::move(file);
    QueueZoneEntities(making);
}

void SceneZoneContentHost::ReadZoneObjects(TerrainZone* zone, const uint8_t* data, int size, const char* path,
                                           const Zek::CoursePiece& piece, int originX, int originZ)
{
    if (!zone || !data)
        return;
    // The records and the entities they make take their share before a record is read, and what the records' own
    // templates make past that once they are: past what is left the zone has no placed objects, with the budget's
    // line.
    Zek::CourseCharge charge;
    if (!charge.Take(piece, ZoneObjects_HeldBytes(data, size), "the placed objects of a zone"))
        return;
    Zek::TArray<PlacedObject>& records = sZoneObjects[zone->index];
    ::ReadZoneObjects(data, size, path, originX, originZ, records);
    const int64_t held = ZoneObjects_HeldBytes(records);
    if (held > charge.Bytes() && !charge.Take(piece, held - charge.Bytes(), "the placed objects of a zone"))
    {
        records.FreeStorage();
        return;
    }
    zone->Data().content.Absorb(charge);
    // Here, on the streamer's thread: the meshes of the templates the records place, read before the frame makes
    // their objects.
    if (!gRenderer)
        return;
    std::unordered_set<std::string> seen;
    auto files = std::make_shared<Zek::CReadAhead>();
    for (const PlacedObject& record : sZoneObjects[zone->index])
    {
        const ObjectTemplate* t = gObjectSets.FindTemplate(record.templateName.GetBuffer());
        if (t && !(t->flags & OBJT_EDITOR) && !t->meshPath.IsEmpty() && seen.insert(t->meshPath.GetBuffer()).second)
            gResourceFactory.PrepareMesh(t->meshPath.GetBuffer(), files.get());
    }
    files->Read();
    sZoneObjectFiles[zone->index] = std::move(files);
}

void SceneZoneContentHost::InstantiateZoneObjects(TerrainZone* zone)
{
    if (!zone || sZoneObjects[zone->index].IsEmpty())
        return;
    const uint32_t serial = zone->serial;
    auto next = std::make_shared<int>(0);
    gResourceLoader.Queue(nullptr,
                          [zone, serial, next](int64_t& slice)
                          {
                              if (zone->serial != serial || !zone->entity)
                                  return true;
                              // The far pass while the zone has no full resolution when the slice runs.
                              Zek::TArray<PlacedObject>& records = sZoneObjects[zone->index];
                              const Zek::CReadAhead::Serving serving(sZoneObjectFiles[zone->index].get());
                              const CourseMakingScope ofCourse;
                              *next = ::InstantiateZoneObjects(records, static_cast<Entity*>(zone->entity),
                                                             zone->hires == nullptr, *next, slice);
                              if (*next < records.Count())
                                  return false;
                              bool all = true;
                              for (const PlacedObject& record : records)
                                  all = all && record.instantiated;
                              if (all)
                                  sZoneObjectFiles[zone->index].reset();
                              return true;
                          });
}

void SceneZoneContentHost::ClearZoneObjects(TerrainZone* zone)
{
    // The storage goes too: what the course's budget gave back is memory the game no longer holds.
    if (zone)
    {
        sZoneObjects[zone->index].FreeStorage();
        sZoneObjectFiles[zone->index].reset();
    }
}

void SceneZoneContentHost::SetFoliageOrigin(TerrainZone* zone, const Zek::Vector2& origin)
{
    gFoliage.SetFoliageOrigin(zone, origin);
}

void SceneZoneContentHost::SetupFoliage(TerrainZone* zone, const uint8_t* data, int size, const Zek::CoursePiece& piece)
{
    gFoliage.SetupFoliage(zone, data, size, piece);
}

void SceneZoneContentHost::RegisterFoliage(TerrainZone* zone)
{
    gFoliage.RegisterFoliage(zone);
}

void SceneZoneContentHost::ReleaseFoliage(TerrainZone* zone)
{
    gFoliage.ReleaseFoliage(zone);
}
