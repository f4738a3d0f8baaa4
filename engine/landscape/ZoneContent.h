#pragma once
// The zones' contents in the scene: each zone's entity "Zone <% d, % d>" at the back of the scene, the
// entities of its "entities.json" and its placed objects under it.
//
// Main thread only.
#include "engine/landscape/ZoneStorage.h"

class SceneZoneContentHost : public IZoneContentHost
{
public:
    void* CreateZoneEntity(TerrainZone* zone, const char* name) override;
    void DeleteZoneEntity(TerrainZone* zone, void* entity) override;
    void LoadZoneEntities(TerrainZone* zone, cJSON* document) override;
    // The zone's placed objects ("objects2.raw"), kept per zone and instantiated under its entity.
    void ReadZoneObjects(TerrainZone* zone, const uint8_t* data, int size, const char* path, int originX,
                         int originZ) override;
    void InstantiateZoneObjects(TerrainZone* zone, bool lowDetail) override;
    void ClearZoneObjects(TerrainZone* zone) override;
    // The trees come with the foliage, which plugs in here.
    void SetFoliageOrigin(TerrainZone*, const Zek::Vector2&) override {}
    void SetupFoliage(TerrainZone*, const uint8_t*, int) override {}
    void RegisterFoliage(TerrainZone*) override {}
    void ReleaseFoliage(TerrainZone*) override {}
};

extern SceneZoneContentHost gSceneZoneContentHost;
