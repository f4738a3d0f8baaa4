#pragma once
// The zones' contents in the scene: each zone's entity "Zone <% d, % d>" at the back of the scene, the
// entities of its "entities.json" and its placed objects under it.
//
// The files are read, parsed and charged to the course's budget on the file streamer's thread (ReadZoneObjects,
// ParseZoneEntities, SetupFoliage); the entities are made on the main thread a slice a frame, queued on the
// resource loader behind the course's other pieces, whose worker first reads the glTF models they name; each
// slice finds its zone as it was queued or does nothing (the zone was released meanwhile).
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
    std::shared_ptr<ZoneEntityFile> ParseZoneEntities(const uint8_t* data, int size, const char* path,
                                                      const Zek::CoursePiece& piece) override;
    void LoadZoneEntities(TerrainZone* zone) override;
    // The zone's placed objects ("objects2.raw"), kept per zone and instantiated under its entity.
    void ReadZoneObjects(TerrainZone* zone, const uint8_t* data, int size, const char* path,
                         const Zek::CoursePiece& piece, int originX, int originZ) override;
    void InstantiateZoneObjects(TerrainZone* zone) override;
    void ClearZoneObjects(TerrainZone* zone) override;
    // The trees: handed on to the foliage (SetupFoliage on the file streamer's thread).
    void SetFoliageOrigin(TerrainZone* zone, const Zek::Vector2& origin) override;
    void SetupFoliage(TerrainZone* zone, const uint8_t* data, int size, const Zek::CoursePiece& piece) override;
    void RegisterFoliage(TerrainZone* zone) override;
    void ReleaseFoliage(TerrainZone* zone) override;
};

extern SceneZoneContentHost gSceneZoneContentHost;
