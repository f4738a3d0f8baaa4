#include "engine/landscape/ZoneContent.h"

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
