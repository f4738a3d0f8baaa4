#pragma once
// The zones' contents in the scene: each zone's entity "Zone <% d, % d>" at the back of the scene, the
// entities of its "entities.json" and its placed objects under it.
//
// Main thread only.
#include "engine/core/Pool.h"
#include "engine/landscape/ZoneStorage.h"
#include "engine/scene/Component.h"

// Marks a zone's entity and leads back from it to its zone.
class ZoneComponent : public Component
{
    ZEL_COMPONENT_TYPE(ZoneComponent, Component)
    ZEK_POOLED_CLASS(ZoneComponent)

public:
    explicit ZoneComponent(TerrainZone* owner = nullptr) : zone(owner) {}

    TerrainZone* zone = nullptr;
};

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
    // The trees: handed on to the foliage (SetupFoliage on the file streamer's thread).
    void SetFoliageOrigin(TerrainZone* zone, const Zek::Vector2& origin) override;
    void SetupFoliage(TerrainZone* zone, const uint8_t* data, int size) override;
    void RegisterFoliage(TerrainZone* zone) override;
    void ReleaseFoliage(TerrainZone* zone) override;
};

extern SceneZoneContentHost gSceneZoneContentHost;
