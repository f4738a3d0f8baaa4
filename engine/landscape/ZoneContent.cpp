#include "engine/landscape/ZoneContent.h"

#include "engine/landscape/Foliage.h"

#include "engine/core/Array.h"
#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/Scene.h"

namespace
{
// The placed-object records of each zone record, by its index.
Zek::TArray<PlacedObject> sZoneObjects[kZoneCount];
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

void SceneZoneContentHost::LoadZoneEntities(TerrainZone* zone, cJSON* document)
{
    if (zone && zone->entity && document)
        LoadEntitiesJson(document, static_cast<Entity*>(zone->entity));
}

void SceneZoneContentHost::ReadZoneObjects(TerrainZone* zone, const uint8_t* data, int size, const char* path,
                                           int originX, int originZ)
{
    if (zone && data)
        ::ReadZoneObjects(data, size, path, originX, originZ, sZoneObjects[zone->index]);
}

void SceneZoneContentHost::InstantiateZoneObjects(TerrainZone* zone, bool lowDetail)
{
    if (zone && zone->entity)
        ::InstantiateZoneObjects(sZoneObjects[zone->index], static_cast<Entity*>(zone->entity), lowDetail);
}

void SceneZoneContentHost::ClearZoneObjects(TerrainZone* zone)
{
    if (zone)
        sZoneObjects[zone->index].Clear();
}

void SceneZoneContentHost::SetFoliageOrigin(TerrainZone* zone, const Zek::Vector2& origin)
{
    gFoliage.SetFoliageOrigin(zone, origin);
}

void SceneZoneContentHost::SetupFoliage(TerrainZone* zone, const uint8_t* data, int size)
{
    gFoliage.SetupFoliage(zone, data, size);
}

void SceneZoneContentHost::RegisterFoliage(TerrainZone* zone)
{
    gFoliage.RegisterFoliage(zone);
}

void SceneZoneContentHost::ReleaseFoliage(TerrainZone* zone)
{
    gFoliage.ReleaseFoliage(zone);
}
