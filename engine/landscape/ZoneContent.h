#pragma once
// The zones' contents in the scene: each zone's entity "Zone <% d, % d>" at the back of the scene and the
// entities of its "entities.json" under it.
//
// Main thread only.
#include "engine/landscape/ZoneStorage.h"

class SceneZoneContentHost : public IZoneContentHost
{
public:
    void* CreateZoneEntity(TerrainZone* zone, const char* name) override;
    void DeleteZoneEntity(TerrainZone* zone, void* entity) override;
    void LoadZoneEntities(TerrainZone* zone, cJSON* document) override;
    // The placed objects come with the legacy objects, which plug in here.
    void ReadZoneObjects(TerrainZone*, const uint8_t*, int, const char*, int, int) override {}
    void InstantiateZoneObjects(TerrainZone*, bool) override {}
    void ClearZoneObjects(TerrainZone*) override {}
    // The trees come with the foliage, which plugs in here.
    void SetFoliageOrigin(TerrainZone*, const Zek::Vector2&) override {}
    void SetupFoliage(TerrainZone*, const uint8_t*, int) override {}
    void RegisterFoliage(TerrainZone*) override {}
    void ReleaseFoliage(TerrainZone*) override {}
};

extern SceneZoneContentHost gSceneZoneContentHost;
