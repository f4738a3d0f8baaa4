#pragma once
// The course's placed objects: templates from "objectset2.xml" (and an optional second set), the records
// of each terrain zone's "objects2.raw", and the entities made from them (a water pond, a golf pin or a
// plain mesh object with a LegacyObject component that remembers its record).
//
// "objects2.raw", little-endian:
//   0    i32        record count (0 or less: no records)
//   4    200 x n    records:
//        0   16 x i32   4 x 4 transform, 16.16 fixed point, column-major (12..14 translation, 1/8 m units;
//                       x and z relative to the zone origin)
//        64  char[64]   template name (also the entity's name)
//        128 char[64]   second name
//        192 i32        number (a golf pin's id)
//        196 f32        value
// Course files are downloads: the reader trusts neither the count nor the names.
//
// Main thread only.
#include "engine/core/Array.h"
#include "engine/core/HashMap.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Str.h"
#include "engine/scene/Component.h"

#include <cstdint>

class Entity;
namespace Zek
{
class CFileBase;
}

enum ObjectTemplateFlags : uint8_t
{
    OBJT_LMAP = 1u << 0,
    OBJT_SMAP = 1u << 1,
    OBJT_TRANSLUCENT = 1u << 2,
    OBJT_EDITOR = 1u << 3,
    OBJT_PHYSICS = 1u << 4,
    OBJT_VISIBLE_GAME = 1u << 5,
    OBJT_VISIBLE_EDITOR = 1u << 6,
    OBJT_FAR = 1u << 7,
};

struct ObjectTemplate
{
    Zek::CStr name;
    Zek::CStr className;
    Zek::CStrL meshPath;
    float lodBias = 1.0f;
    Zek::CStr custom;
    uint8_t flags = 0;
    uint8_t locked = 0;
};

constexpr int kPlacedObjectRecordSize = 200;

struct PlacedObject
{
    Zek::Matrix4 matrix{Zek::kIdentity};
    Zek::CStr templateName;
    Zek::CStr name2;
    int32_t number = 0;
    float value = 0.0f;
    bool instantiated = false;
    int32_t raw[16] = {};
};

// Remembers the record an entity was made from; never written to an entity file.
class LegacyObject : public Component
{
    ZEL_COMPONENT_TYPE(LegacyObject, Component)
    ZEK_POOLED_CLASS(LegacyObject)

public:
    cJSON* Save() override { return nullptr; }
    void Load(const cJSON*) override {}

    PlacedObject* source = nullptr;
};

// Makes the entity of a "water" template: by default the template's water mesh placed where the record
// says (CreateWaterEntityForTemplate); tests may install another.
using WaterEntityFactory = Entity* (*)(const ObjectTemplate& objectTemplate, PlacedObject& instance);
Entity* CreateWaterEntityForTemplate(const ObjectTemplate& objectTemplate, PlacedObject& instance);

class CObjectSets
{
public:
    // Set 0 is the course's "objectset2.xml", set 1 an optional extra set. False when the file gives no
    // root element. A set loaded again first forgets its previous templates.
    bool LoadSet(int set, const char* path);
    // Forgets the set's templates (the name map keeps another set's template of the same name).
    void ClearSet(int set);
    // A new entity for the record, or null (editor-only templates; in the far pass, templates without
    // the Far flag and water). An unknown template gives an inactive entity.
    Entity* Instantiate(bool farPass, PlacedObject& instance);
    const ObjectTemplate* FindTemplate(const char* name) const;
    int GetSetCount(int set) const { return set >= 0 && set < 2 ? sets[set].Count() : 0; }

    void SetWaterFactory(WaterEntityFactory factory) { mWaterFactory = factory; }

    Zek::THashMap<Zek::CStr, ObjectTemplate*> templatesByName;
    Zek::TArray<ObjectTemplate> sets[2];

private:
    WaterEntityFactory mWaterFactory = CreateWaterEntityForTemplate;
};

extern CObjectSets gObjectSets;

// Appends the records of one "objects2.raw" to records; fileSize bounds the count a damaged file
// announces. origin: the zone's centre in whole metres. Returns the number of records appended, or the
// file's count when it is 0 or less.
int ReadZoneObjects(Zek::CFileBase& file, int fileSize, int originX, int originZ, Zek::TArray<PlacedObject>& records);
// The same over a file already in memory; path only names the file in log lines.
int ReadZoneObjects(const uint8_t* data, int size, const char* path, int originX, int originZ,
                    Zek::TArray<PlacedObject>& records);
// Instantiates the records not yet instantiated and appends their entities to zoneEntity's children
// (the record's matrix staying the local matrix); lowDetail is the far pass. Returns the number made.
int InstantiateZoneObjects(Zek::TArray<PlacedObject>& records, Entity* zoneEntity, bool lowDetail);
// The same a slice at a time: from record `from` on until the slice (bytes of the resource loader's frame slice)
// is spent, each record made taking a share by what it holds. Returns the record to go on from (the count when
// every record was looked at).
int InstantiateZoneObjects(Zek::TArray<PlacedObject>& records, Entity* zoneEntity, bool lowDetail, int from,
                           int64_t& slice);
// What the records of an "objects2.raw" and the entities they make hold at most, before they are read (its count,
// as far as its bytes reach): each as a placed object of a plain template.
int64_t ZoneObjects_HeldBytes(const uint8_t* data, int size);
// The same for the records once read, each by what its template makes of it (a pin makes three entities, water
// builds its mesh): what the course is charged for them, from the record with its names to the components of its
// entities (Entity_HeldBytes, each component's pool).
int64_t ZoneObjects_HeldBytes(const Zek::TArray<PlacedObject>& records);

// An entity named name (default: the record's template name) with a LegacyObject for the record and the
// record's matrix as its local matrix.
Entity* CreateObjectEntity(PlacedObject& instance, const char* name = nullptr);

bool RegisterLegacyObjectType(int reserve);
