#include "engine/landscape/ZoneContent.h"

#include "engine/landscape/Foliage.h"

#include "engine/scene/Entity.h"
#include "engine/scene/EntityFile.h"
#include "engine/scene/Scene.h"

SceneZoneContentHost gSceneZoneContentHost;

void* SceneZoneContentHost::CreateZoneEntity(TerrainZone*, const char* name)
{
    Entity* entity = new Entity(name);
    entity->SetFlag(Entity::FLAG_COLLIDE, false);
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
