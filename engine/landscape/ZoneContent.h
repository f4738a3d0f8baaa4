#pragma once
// The zones' contents in the scene: each zone's entity "Zone <% d, % d>" at the back of the scene and the
// entities of its "entities.json" under it, and its trees.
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
    // The trees: handed on to the foliage (SetupFoliage on the file streamer's thread).
    void SetFoliageOrigin(TerrainZone* zone, const Zek::Vector2& origin) override;
    void SetupFoliage(TerrainZone* zone, const uint8_t* data, int size) override;
    void RegisterFoliage(TerrainZone* zone) override;
    void ReleaseFoliage(TerrainZone* zone) override;
};

extern SceneZoneContentHost gSceneZoneContentHost;
