/*
 * Turns object set files and a zone's placed object records into entities. CObjectSets::LoadSet
 * reads templates from XML into one of two sets and maps them by name. ReadZoneObjects decodes the
 * binary records, each of which names its template. InstantiateZoneObjects then passes the records
 * to CObjectSets::Instantiate, which picks the kind of entity by the template's class, and puts
 * the results under the zone's entity. The sets have to be loaded before that step, and the record
 * array has to stay where it is afterwards, because entities keep pointers into it. The held-bytes
 * functions estimate what the records and their entities cost in memory.
 */
#include "engine/scene/LegacyObjects.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/MeshGrounder.h"
#include "engine/scene/Ocean.h"

#include <climits>
#include <cstring>

CObjectSets gObjectSets;

ZEK_POOLED_CLASS_POOL(LegacyObject, 0, Zek::TPool<LegacyObject>::kDefaultGrowth);

namespace
{

struct FlagAttribute
{
    const char* name;
    uint8_t bit;
    bool def;
};

// The third value applies when the attribute is absent: a template that names none of these gets
// the Lmap, Physics, VisibleGame and VisibleEditor bits.
const FlagAttribute kTemplateFlags[] = {
    {"Lmap", OBJT_LMAP, true},
    {"Smap", OBJT_SMAP, false},
    {"Translucent", OBJT_TRANSLUCENT, false},
    {"Editor", OBJT_EDITOR, false},
    {"Physics", OBJT_PHYSICS, true},
    {"VisibleGame", OBJT_VISIBLE_GAME, true},
    {"VisibleEditor", OBJT_VISIBLE_EDITOR, true},
    {"Far", OBJT_FAR, false},
};

bool HasFolderPart(const char* path)
{
    // The colon counts too, so a name with a drive letter is not put behind the mesh folder.
    return std::strpbrk(path, "/\\:") != nullptr;
}

void ReadTemplate(const Zek::CXmlNode* node, const Zek::CStrL& meshFolder, ObjectTemplate& t)
{
    t.name = node->GetName();
    t.className = node->GetAttribute("Class", "general");
    const char* msh = node->GetAttribute("Msh", "");
    // Cleared first because a name with its own folder is only appended to. With the mesh folder
    // "a/meshes/", "oak" becomes "a/meshes/oak.msh", while "b/oak" becomes "b/oak.msh". A name
    // that fails the check leaves the path empty, which means no mesh.
    t.meshPath.Clear();
    if (msh[0] && Zek::IsContainedFileName(msh, 0, "Object set template mesh"))
    {
        if (!HasFolderPart(msh))
            t.meshPath = meshFolder;
        t.meshPath.Append(msh);
        t.meshPath.Append(".msh");
    }
    t.lodBias = node->GetAttributeFloat("LodBias", 1.0f);
    t.custom = node->GetAttribute("Custom", "");
    t.flags = 0;
    for (const FlagAttribute& f : kTemplateFlags)
        if (node->GetAttributeBool(f.name, f.def))
            t.flags |= f.bit;
    t.locked = node->GetAttributeBool("Locked", false) ? 1 : 0;
}

// A fixed-size name field as text: a field without a NUL ends at its last byte.
void ReadName(const uint8_t* field, Zek::CStr& out)
{
    char text[64];
    // Copies 64 bytes however short the text is, so the field must have that many. A name that
    // fills all 64 loses its last character.
    std::memcpy(text, field, sizeof(text));
    text[sizeof(text) - 1] = '\0';
    out = text;
}

bool IsMarkerClass(const Zek::CStr& className)
{
    return className == "golf_course_marker" || className == "golf_marker_front" || className == "golf_marker_back" ||
           className == "golf_course_marker_fairway";
}

}  // namespace

bool RegisterLegacyObjectType(int reserve)
{
    // Counts the free places already there: with 100 asked for and 30 free, the pool grows by 70.
    if (reserve > 0)
        LegacyObject::sPool.Grow(reserve - LegacyObject::sPool.GetFreeCount());
    return true;
}

// ---- CObjectSets ----

bool CObjectSets::LoadSet(int set, const char* path)
{
    if (set < 0 || set > 1 || !path)
        return false;
    Zek::CXmlDocument document;
    Zek::CXmlNode* root = document.LoadFile(path);
    // A file that does not load returns before ClearSet, so the set keeps its old templates.
    if (!root)
        return false;

    // The name map points into the set's array: the old templates leave it before the array is refilled.
    ClearSet(set);
    const int count = root->CountElements();
    // The array gets its final size before the loop, because the map stores the address of each
    // template and a later resize could move them.
    sets[set].SetCount(count);
    templatesByName.Reserve(templatesByName.Count() + count);
    const Zek::CStrL meshFolder = [&]
    {
        Zek::CStrL folder = Zek::CStrL(path).GetPath();
        folder.Append("meshes/");
        return folder;
    }();

    for (int i = 0; i < count; ++i)
    {
        ObjectTemplate& t = sets[set][i];
        ReadTemplate(root->GetElement(i), meshFolder, t);
        // The first template of a name wins, whichever set it is in. The later one stays in its
        // array but is not found by name.
        if (templatesByName.Find(t.name))
            gLog.Report(Zek::CLog::Report_Warning, "Duplicate object template '%s'", t.name.GetBuffer());
        else
            templatesByName.Insert(t.name, &t);
    }
    return true;
}

void CObjectSets::ClearSet(int set)
{
    if (set < 0 || set > 1)
        return;
    for (ObjectTemplate& t : sets[set])
    {
        // A duplicate name maps to the other set's template, which stays.
        if (templatesByName.FindValueOr(t.name, nullptr) == &t)
            templatesByName.Remove(t.name, false);
    }
    sets[set].SetCount(0);
}

const ObjectTemplate* CObjectSets::FindTemplate(const char* name) const
{
    // A null name is looked up as an empty one. The pointer returned is good only until its set is
    // loaded again or cleared.
    return templatesByName.FindValueOr(name ? name : "", nullptr);
}

Entity* CObjectSets::Instantiate(bool farPass, PlacedObject& instance)
{
    const ObjectTemplate* t = FindTemplate(instance.templateName.GetBuffer());
    if (!t)
    {
        gLog.Warning("Could not find entity template for '%s'", instance.templateName.GetBuffer());
        // An inactive entity stands in for the unknown template, so the caller marks the record as
        // instantiated and does not try it again, with the same warning, on the next pass.
        Entity* entity = CreateObjectEntity(instance);
        entity->SetActive(false);
        return entity;
    }
    // From here on, null means that this pass makes nothing of the record, and the caller leaves
    // it unmarked.
    if (t->flags & OBJT_EDITOR)
        return nullptr;
    if (farPass && !(t->flags & OBJT_FAR))
        return nullptr;

    if (t->className == "water")
    {
        // Water is left out of the far pass even when its template has the OBJT_FAR bit.
        if (farPass || !mWaterFactory)
            return nullptr;
        return mWaterFactory(*t, instance);
    }
    if (t->className == "golf_pin")
    {
        // Only the position is kept, so a pin stands upright and unscaled however the record was
        // turned. The record itself is changed, because CreateObjectEntity takes the matrix from
        // there.
        instance.matrix = Zek::Matrix4::Translation(instance.matrix.GetTranslation());
        return CreateGolfPinEntity(*t, instance);
    }
    if (t->className == "bunker")
    {
        gLog.Printf("Bunker objects not implemented yet\n");
        return nullptr;
    }

    Entity* entity = CreateObjectEntity(instance);
    if (MeshComponent* mc = entity->AddMeshComponent())
    {
        if (IsMarkerClass(t->className))
            mc->drawFlags &= ~Drawable::DRAW_CAST_LMAP;
        else
            mc->drawFlags |= Drawable::DRAW_CAST_LMAP;
    }
    if (t->custom == "flat")
        entity->AddMeshGrounder();
    // Comes after AddMeshComponent, because ApplyTemplate loads the mesh into that component and
    // would find none before.
    entity->ApplyTemplate(*t);
    return entity;
}

// ---- Entities ----

LegacyObject* Entity::AddLegacyObject()
{
    LegacyObject* component = new LegacyObject();
    if (!AddComponent(component))
    {
        delete component;
        return nullptr;
    }
    return component;
}

// Works on what the entity already has: without a drawable or a mesh component those parts are
// skipped. An empty mesh path sets a null mesh.
void Entity::ApplyTemplate(const ObjectTemplate& objectTemplate)
{
    SetFlag(FLAG_COLLIDE, (objectTemplate.flags & OBJT_PHYSICS) != 0);
    if (drawable)
        drawable->lodBias = objectTemplate.lodBias;
    SetActive((objectTemplate.flags & OBJT_VISIBLE_GAME) != 0);
    if (MeshComponent* mc = GetMeshComponent())
    {
        Mesh* mesh = objectTemplate.meshPath.IsEmpty()
                         ? nullptr
                         : gResourceFactory.GetMesh(objectTemplate.meshPath.GetBuffer(), nullptr);
        mc->SetMesh(mesh, MeshComponent::SET_FACTORY);
    }
}

Entity* CreateWaterEntityForTemplate(const ObjectTemplate& objectTemplate, PlacedObject& instance)
{
    // Water does not go through CreateObjectEntity, so the record's matrix is set here and no
    // LegacyObject is added.
    Entity* entity = CreateWaterMeshEntity(objectTemplate.meshPath.GetBuffer(), instance.templateName.GetBuffer());
    if (!entity)
        return nullptr;
    entity->SetLocalMatrix(instance.matrix);
    // The centre is kept in world space: measured again once the entity stands where the record says.
    if (auto* water = static_cast<WaterMesh*>(entity->FindComponent(WaterMesh::kTypeId)))
        water->UpdateCentre();
    return entity;
}

Entity* CreateObjectEntity(PlacedObject& instance, const char* name)
{
    Entity* entity = new Entity(name ? name : instance.templateName.GetBuffer());
    if (LegacyObject* legacy = entity->AddLegacyObject())
        legacy->source = &instance;
    entity->SetLocalMatrix(instance.matrix);
    return entity;
}

// ---- Zone records ----

int ReadZoneObjects(Zek::CFileBase& file, int fileSize, int originX, int originZ, Zek::TArray<PlacedObject>& records)
{
    uint8_t header[4];
    if (file.Read(header, 4) != 4)
    {
        gLog.Warning("objects2.raw: no record count");
        return 0;
    }
    int32_t count = static_cast<int32_t>(Zek::ReadLE32(header));
    // A zero or negative count is returned as it is, so a caller can get a result below zero.
    if (count <= 0)
        return count;
    // The count comes from the file, so it is held to what the file's size allows before memory is
    // reserved. A file with room for 10 records that announces 1000 gives 10.
    const int room = fileSize > 4 ? (fileSize - 4) / kPlacedObjectRecordSize : 0;
    if (count > room)
    {
        gLog.Warning("objects2.raw: %d records announced, room for %d", count, room);
        count = room;
    }
    records.Reserve(records.Count() + count, false);

    int read = 0;
    uint8_t record[kPlacedObjectRecordSize];
    for (; read < count; ++read)
    {
        // A record cut short is not added, and the result counts only whole ones.
        if (file.Read(record, kPlacedObjectRecordSize) != kPlacedObjectRecordSize)
        {
            gLog.Warning("objects2.raw: file ends inside record %d", read);
            break;
        }
        // The reference is good until the next Add, so the record is filled completely within this
        // turn of the loop.
        PlacedObject& p = records[records.Add(PlacedObject())];
        for (int j = 0; j < 16; ++j)
        {
            p.raw[j] = static_cast<int32_t>(Zek::ReadLE32(record + 4 * j));
            // The numbers are 16.16 fixed point: 65536 reads as 1.0 and 98304 as 1.5. The raw
            // integers are kept beside the result.
            p.matrix.m[j] = static_cast<float>(p.raw[j]) / 65536.0f;
        }
        // Positions are stored in eighths on top of the fixed point: a raw 524288 is 8.0, then
        // 1.0, and with originX at 512 ends as 513. The height in m[13] is scaled too but has no
        // origin added.
        p.matrix.m[12] = p.matrix.m[12] * 0.125f + static_cast<float>(originX);
        p.matrix.m[13] = p.matrix.m[13] * 0.125f;
        p.matrix.m[14] = p.matrix.m[14] * 0.125f + static_cast<float>(originZ);
        ReadName(record + 64, p.templateName);
        ReadName(record + 128, p.name2);
        p.number = static_cast<int32_t>(Zek::ReadLE32(record + 192));
        const uint32_t valueBits = Zek::ReadLE32(record + 196);
        // The four bytes are already the value's bit pattern, so they are copied and not converted
        // as a number.
        std::memcpy(&p.value, &valueBits, sizeof(p.value));
        p.instantiated = false;
    }
    return read;
}

int ReadZoneObjects(const uint8_t* data, int size, const char* path, int originX, int originZ,
                    Zek::TArray<PlacedObject>& records)
{
    if (!data || size <= 0)
        return 0;
    Zek::CFile_Memory file;
    // The cast only suits SetData's signature, as the buffer is just read here. NOT_OWNED leaves
    // freeing it to the caller.
    file.SetData(path ? path : "objects2.raw", const_cast<uint8_t*>(data), size, Zek::CFile_Memory::NOT_OWNED);
    return ReadZoneObjects(file, size, originX, originZ, records);
}

namespace
{
// The longest name a record holds (its 64-byte field with the terminator).
constexpr int64_t kRecordNameLength = 63;

// What one record holds with what Instantiate makes of it by its template's class: the record with its names, and
// its entities with their components. A pin is three entities (the object, "Pin" and "Flag", each with its
// LegacyObject; a GolfPin and two mesh components); water an entity with the water mesh built of the template's
// mesh; anything else (a template the course has not too) one entity with its LegacyObject, a mesh component and
// a grounder, whose copy of the mesh is charged where it is made.
int64_t RecordHeldBytes(const ObjectTemplate* t)
{
    const int64_t record =
        static_cast<int64_t>(sizeof(PlacedObject)) + 2 * Zek::CStr::HeapBytesBound(kRecordNameLength);
    const int64_t legacy = LegacyObject::sPool.HeldBytesBound();
    const int64_t mesh = MeshComponent::sPool.HeldBytesBound();
    // The 4 is the length of "Flag", the longer of the two child names, so it covers "Pin" as
    // well. The second argument is the number of components: the root has a LegacyObject and the
    // GolfPin, each child a LegacyObject and a mesh component.
    if (t && t->className == "golf_pin")
        return record + Entity_HeldBytes(kRecordNameLength, 2, true) + 2 * Entity_HeldBytes(4, 2, false) + 3 * legacy +
               GolfPin::sPool.HeldBytesBound() + 2 * mesh;
    if (t && t->className == "water")
        return record + Entity_HeldBytes(kRecordNameLength, 1, false) + WaterMesh::sPool.HeldBytesBound() +
               WaterMesh::MadeBytes(nullptr, 0);
    return record + Entity_HeldBytes(kRecordNameLength, 3, false) + legacy + mesh +
           MeshGrounder::sPool.HeldBytesBound();
}

// Making a record's entity takes about as long as handing the GPU this many times the bytes it holds.
constexpr int64_t kMakeWeight = 9;
}  // namespace

int64_t ZoneObjects_HeldBytes(const uint8_t* data, int size)
{
    if (!data || size < 4)
        return 0;
    const int32_t count = static_cast<int32_t>(Zek::ReadLE32(data));
    const int room = (size - 4) / kPlacedObjectRecordSize;
    // Limits the count as ReadZoneObjects does, so a false count does not inflate the charge. It
    // is widened to 64 bits before the multiplication. Names are not decoded here, so each record
    // is charged as an ordinary object.
    return static_cast<int64_t>(count <= 0 ? 0 : (count < room ? count : room)) * RecordHeldBytes(nullptr);
}

int64_t ZoneObjects_HeldBytes(const Zek::TArray<PlacedObject>& records)
{
    int64_t bytes = 0;
    // With the records read, each is charged by the class of its own template, so the sum can
    // differ from the estimate made from the raw bytes.
    for (const PlacedObject& record : records)
        bytes += RecordHeldBytes(gObjectSets.FindTemplate(record.templateName.GetBuffer()));
    return bytes;
}

int InstantiateZoneObjects(Zek::TArray<PlacedObject>& records, Entity* zoneEntity, bool lowDetail)
{
    auto waiting = [&records]
    {
        int n = 0;
        for (const PlacedObject& record : records)
            n += record.instantiated ? 0 : 1;
        return n;
    };
    // The sliced overload returns an index and not a count, so the number made is the difference
    // in waiting records before and after.
    const int before = waiting();
    int64_t unlimited = INT64_MAX;
    InstantiateZoneObjects(records, zoneEntity, lowDetail, 0, unlimited);
    return before - waiting();
}

int InstantiateZoneObjects(Zek::TArray<PlacedObject>& records, Entity* zoneEntity, bool lowDetail, int from,
                           int64_t& slice)
{
    int i = from < 0 ? 0 : from;
    // The slice is checked before a record and not during it, so the last one may overdraw it. At
    // 900 a record, a slice of 1000 makes two and ends at -800.
    for (; i < records.Count() && slice > 0; ++i)
    {
        PlacedObject& record = records[i];
        if (record.instantiated)
            continue;
        Entity* entity = gObjectSets.Instantiate(lowDetail, record);
        // Charged even when nothing was made, at the ordinary object's rate whatever the template.
        // Records that were already instantiated cost nothing.
        slice -= RecordHeldBytes(nullptr) * kMakeWeight;
        // The record stays unmarked, so an object left out of the low detail pass can still be
        // made by a later full one.
        if (!entity)
            continue;
        record.instantiated = true;
        if (zoneEntity)
            zoneEntity->InsertChild(entity, false, Entity::INSERT_BACK);
    }
    // The caller passes this index as from in the next call. The work is finished when it reaches
    // the number of records.
    return i;
}
