#include "engine/scene/EntityFile.h"

#include "engine/core/File.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Matrix3.h"
#include "engine/core/StrUtils.h"
#include "engine/render/Gltf.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Entity.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_set>

ZEK_POOLED_CLASS_POOL(UnknownComponent, 0, Zek::TPool<UnknownComponent>::kDefaultGrowth);
ZEK_POOLED_CLASS_POOL(PrefabInstance, 0, Zek::TPool<PrefabInstance>::kDefaultGrowth);

PrefabCache gPrefabCache;

namespace
{

// The unknown type names already reported this run, looked up by hash: a file may name a hundred thousand of
// them. Past kReportedTypesKept names no more are remembered (the log counts what it is told again).
std::unordered_set<std::string> sReportedUnknownTypes;
constexpr size_t kReportedTypesKept = 4096;

constexpr int kEntitiesJsonVersion = 1;

bool IsIdentity3(const Zek::Matrix3& m)
{
    static const float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        if (std::fabs(m.m[i] - kIdentity3[i]) > 1e-8f)
            return false;
    return true;
}

const char* EntityLabel(const Entity* e)
{
    return e && !e->name.IsEmpty() ? e->name.GetBuffer() : "(unnamed)";
}

// A prefab name is placed inside the course folder: it may not climb out of it or name another root.
bool IsSafePrefabName(const char* name)
{
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':'))
        return false;
    for (const char* p = name; *p; ++p)
    {
        const bool segmentStart = p == name || p[-1] == '/' || p[-1] == '\\';
        if (segmentStart && p[0] == '.' && p[1] == '.' && (p[2] == 0 || p[2] == '/' || p[2] == '\\'))
            return false;
    }
    return true;
}

}  // namespace

void EntityFile_ResetUnknownTypeReports()
{
    sReportedUnknownTypes.clear();
}

// ---- Entity ----

cJSON* Entity::Save() const
{
    cJSON* object = cJSON_CreateObject();
    Json_AddUniqueId(object, "Guid", guid);
    Json_AddString(object, "Name", name.GetBuffer());
    Json_AddBoolIfChanged(object, "Collide", TestFlag(FLAG_COLLIDE), true);
    Json_AddBoolIfChanged(object, "Transform", transformFlag != 0, true);
    Json_AddBoolIfChanged(object, "Dynamic", TestFlag(FLAG_DYNAMIC), false);
    Json_AddBoolIfChanged(object, "Input", TestFlag(FLAG_INPUT), false);
    const Zek::Vector3 t = local.GetTranslation();
    if (t.x != 0.0f || t.y != 0.0f || t.z != 0.0f)
        Json_AddVector3Ex(object, "Pos", t, 2);
    const Zek::Matrix3 rotation = local.GetMatrix3();
    if (!IsIdentity3(rotation))
        Json_AddMatrix3(object, "Matrix", rotation, 2);
    if (!components.IsEmpty())
    {
        cJSON* list = cJSON_AddArrayToObject(object, "Components");
        for (Component* c : components)
            if (cJSON* saved = c->Save())
                cJSON_AddItemToArray(list, saved);
    }
    if (!children.IsEmpty())
    {
        cJSON* list = cJSON_AddArrayToObject(object, "Children");
        for (const Entity* child : children)
            cJSON_AddItemToArray(list, child->Save());
    }
    return object;
}

namespace
{

// Entity::Load's first steps: the entity's own keys and components (not its children). False when the JSON is not
// an object (the entity is then invalidated and left as it was made).
bool LoadOwnKeys(Entity* entity, const cJSON* json)
{
    if (!cJSON_IsObject(json))
    {
        gLog.Warning("Entity '%s': its JSON is not an object", EntityLabel(entity));
        entity->Invalidate();
        return false;
    }

    // The name first: the warnings below name the entity.
    const char* text = Json_GetString(json, "Name", "");
    entity->name = text ? text : "";

    Zek::Matrix3 rotation = Json_GetMatrix3(json, "Matrix", Zek::Matrix3::IdentityMatrix);
    Zek::Vector3 position = Json_GetVector3(json, "Pos", Zek::Vector3(0.0f, 0.0f, 0.0f));
    if (!EntityFile_AreCoordinates(rotation.m, 9))
    {
        gLog.Warning("Entity '%s': \"Matrix\" is not finite or too large, identity used", EntityLabel(entity));
        rotation = Zek::Matrix3::IdentityMatrix;
    }
    if (!EntityFile_AreCoordinates(&position.x, 3))
    {
        gLog.Warning("Entity '%s': \"Pos\" (%g, %g, %g) is not a position on a course, origin used",
                     EntityLabel(entity), position.x, position.y, position.z);
        position = Zek::Vector3(0.0f, 0.0f, 0.0f);
    }
    entity->local = Zek::Matrix4::FromMatrix3AndTranslation(rotation, position);

    entity->SetFlag(Entity::FLAG_COLLIDE, Json_GetBool(json, "Collide", true));
    entity->SetFlag(Entity::FLAG_DYNAMIC, Json_GetBool(json, "Dynamic", false));
    entity->SetFlag(Entity::FLAG_INPUT, Json_GetBool(json, "Input", false));
    entity->transformFlag = Json_GetBool(json, "Transform", true) ? 1 : 0;

    const cJSON* list = cJSON_GetObjectItem(json, "Components");
    if (list && !cJSON_IsArray(list))
        gLog.Warning("Entity '%s': \"Components\" is not an array", EntityLabel(entity));
    else if (list)
    {
        int index = 0;
        for (const cJSON* item = list->child; item; item = item->next, ++index)
        {
            if (!cJSON_IsObject(item))
            {
                gLog.Warning("Entity '%s': component %d is not an object, skipped", EntityLabel(entity), index);
                continue;
            }
            Component* c = CreateComponentByType(item, entity);
            // A refused component (a second drawable) belongs to nobody: it is not kept.
            bool added = false;
            try
            {
                added = c && entity->AddComponent(c);
            }
            catch (...)
            {
                if (c && c->entity == entity && entity->components.IndexOf(c) < 0)
                {
                    c->entity = nullptr;
                    delete c;
                }
                throw;
            }
            if (c && !added)
                delete c;
        }
    }
    return true;
}

// The first of the entity's children to make (null for none), with the warning for a list that is not one.
const cJSON* FirstChild(const Entity* entity, const cJSON* json)
{
    const cJSON* list = cJSON_GetObjectItem(json, "Children");
    if (list && !cJSON_IsArray(list))
    {
        gLog.Warning("Entity '%s': \"Children\" is not an array", EntityLabel(entity));
        return nullptr;
    }
    return list ? list->child : nullptr;
}

// Entity::Load's last steps, once the children are in.
void FinishLoad(Entity* entity)
{
    entity->Invalidate();
    for (int i = 0; i < entity->components.Count(); ++i)
        entity->components[i]->OnLoaded();
}

// A new entity with the guid its object names (or a fresh one), as CreateFromJson takes it from the pool.
Entity* MakeEntityFor(const cJSON* json, bool freshGuids)
{
    const Zek::UniqueId id = freshGuids ? Zek::UniqueId() : Json_GetUniqueId(json, "Guid", Zek::UniqueId());
    return new Entity(nullptr, id);
}

}  // namespace

void Entity::Load(Entity* entity, const cJSON* json, bool freshGuids)
{
    if (!entity || !LoadOwnKeys(entity, json))
        return;
    int index = 0;
    for (const cJSON* item = FirstChild(entity, json); item; item = item->next, ++index)
    {
        if (!cJSON_IsObject(item))
        {
            gLog.Warning("Entity '%s': child %d is not an object, skipped", EntityLabel(entity), index);
            continue;
        }
        Entity* child = CreateFromJson(item, freshGuids);
        try
        {
            entity->InsertChild(child, false, INSERT_BACK, nullptr);
        }
        catch (...)
        {
            if (child->GetParent() != entity)
                child->Delete();
            throw;
        }
    }
    FinishLoad(entity);
}

bool EntityFile_AreCoordinates(const float* values, int count)
{
    // Written so that a NaN fails.
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(values[i]) <= kFileMaxCoordinate))
            return false;
    return true;
}

Entity* Entity::CreateFromJson(const cJSON* json, bool freshGuids)
{
    Entity* entity = MakeEntityFor(json, freshGuids);
    // What could not find its memory leaves nothing half made behind: the entity goes with what it holds.
    try
    {
        Load(entity, json, freshGuids);
    }
    catch (...)
    {
        entity->Delete();
        throw;
    }
    return entity;
}

Entity* Entity::Clone() const
{
    cJSON* object = Save();
    Entity* copy = CreateFromJson(object, true);
    cJSON_Delete(object);
    return copy;
}

// ---- Components by type ----

Component* CreateComponentByType(const cJSON* json, Entity* entity)
{
    const char* typeName = Json_GetString(json, "Type", "Component");
    if (typeName)
    {
        if (Component* c = gComponentRegistry.Create(typeName))
        {
            c->entity = entity;
            try
            {
                c->Load(json);
            }
            catch (...)
            {
                c->entity = nullptr;
                delete c;
                throw;
            }
            return c;
        }
    }
    const char* shown = typeName ? typeName : "(not a text)";
    if (!sReportedUnknownTypes.count(shown))
    {
        if (sReportedUnknownTypes.size() < kReportedTypesKept)
            sReportedUnknownTypes.insert(shown);
        gLog.Warning("Unknown component type: %s", shown);
    }
    UnknownComponent* unknown = new UnknownComponent();
    unknown->entity = entity;
    unknown->Load(json);
    return unknown;
}

UnknownComponent::UnknownComponent()
{
    SetEnabled(false);
}

UnknownComponent::~UnknownComponent()
{
    cJSON_Delete(json);
}

cJSON* UnknownComponent::Save()
{
    return json ? cJSON_Duplicate(json, true) : nullptr;
}

void UnknownComponent::Load(const cJSON* source)
{
    cJSON_Delete(json);
    json = source ? cJSON_Duplicate(source, true) : nullptr;
}

// ---- Prefabs ----

PrefabInstance::~PrefabInstance()
{
    if (entity)
        entity->DeleteAllChildren();
}

cJSON* PrefabInstance::Save()
{
    cJSON* object = Component::Save();
    Json_AddString(object, "PrefabName", prefabName.GetBuffer());
    return object;
}

void PrefabInstance::Load(const cJSON* json)
{
    const char* text = Json_GetString(json, "PrefabName", "");
    prefabName = text ? text : "";
}

void PrefabInstance::SetPrefab(const char* name, bool path)
{
    prefabName = name ? name : "";
    isPath = path ? 1 : 0;
    Instantiate(true, false);
}

void PrefabInstance::Instantiate(bool enable, bool force)
{
    if (!enable || !entity)
        return;
    if (entity->GetChildCount() > 0 && !force)
        return;
    while (entity->GetChildCount() > 0)
    {
        Entity* child = entity->RemoveChildAt(entity->GetChildCount() - 1);
        child->Delete();
    }

    Zek::CStrL path;
    if (isPath)
    {
        path = prefabName.GetBuffer();
    }
    else
    {
        if (!IsSafePrefabName(prefabName.GetBuffer()))
        {
            gLog.Warning("Prefab name '%s' does not name a file in the course's Prefabs folder",
                         prefabName.GetBuffer());
            return;
        }
        path.Format("%s/Prefabs/%s.prefab", GetCoursePath().GetBuffer(), prefabName.GetBuffer());
    }

    Entity* root = gPrefabCache.Load(path.GetBuffer());
    if (!root)
        return;
    Entity* clone = root->Clone();
    while (clone->GetChildCount() > 0)
    {
        Entity* c = clone->GetChild(0);
        c->SetWorldPosition(Zek::Vector3(0.0f, 0.0f, 0.0f));
        entity->InsertChild(c, false, Entity::INSERT_BACK, nullptr);
    }
    clone->Delete();
}

PrefabCache::~PrefabCache()
{
    // The entity pool and the guid map may already be gone at exit: the roots go with the process. The
    // scene's shutdown clears the cache while everything is still there.
}

Entity* PrefabCache::Load(const char* path)
{
    if (!path)
        return nullptr;
    for (const Entry& e : mEntries)
        if (std::strcmp(e.path.GetBuffer(), path) == 0)
            return e.root;
    cJSON* object = Json_LoadFileOrCreate(path);
    Entity* root = new Entity(nullptr, Zek::UniqueId());
    Entity::Load(root, object, false);
    cJSON_Delete(object);
    Entry& entry = mEntries.Add();
    entry.path = path;
    entry.root = root;
    return root;
}

void PrefabCache::Clear()
{
    for (Entry& e : mEntries)
    {
        if (e.root)
            e.root->Delete();
        e.root = nullptr;
    }
    mEntries.Clear();
}

// ---- entities.json ----

namespace
{

// What the objects of an entity file make the game hold, reckoned from the parsed tree before any is made: each
// object's entity (Entity_HeldBytes: its record, its guid's entry, its name), each of its components by its type
// (the registry's bound: the component and what it builds from its keys) or, for a type no one registered, the
// copy of its object the unknown component keeps, and its children. Sums saturate: a file whose objects multiply
// each other (copies of copies of children) is refused, never wrapped round to a small charge.
constexpr int64_t kHugeBytes = int64_t(1) << 60;

int64_t SaturatedSum(int64_t a, int64_t b)
{
    return a >= kHugeBytes - b ? kHugeBytes : a + b;
}

// What a copy of the object (cJSON_Duplicate) holds: a node for every value, a block for every text and key, each
// with the C library's chunk header.
int64_t JsonCopyBytes(const cJSON* item)
{
    auto text = [](const char* t) -> int64_t
    { return t ? (static_cast<int64_t>(std::strlen(t)) + 1 + 31) / 16 * 16 : 0; };
    int64_t bytes = static_cast<int64_t>(sizeof(cJSON)) + Zek::kHeapChunkBytes + text(item->string) +
                    (cJSON_IsString(item) || cJSON_IsRaw(item) ? text(item->valuestring) : 0);
    for (const cJSON* c = item->child; c; c = c->next)
        bytes = SaturatedSum(bytes, JsonCopyBytes(c));
    return bytes;
}

int64_t ComponentBytes(const cJSON* component, int64_t childrenBytes)
{
    const char* type = Json_GetString(component, "Type", "Component");
    const int64_t known = type ? gComponentRegistry.HeldBytesOf(type, component, childrenBytes) : -1;
    if (known >= 0)
        return known;
    return SaturatedSum(UnknownComponent::sPool.HeldBytesBound(), JsonCopyBytes(component));
}

int64_t ObjectBytes(const cJSON* item, bool siblings = true);

// What one object of an entity file holds by itself (its entity and components, not its children); children
// holding childrenBytes (what a component copies of them counts here).
int64_t OwnBytes(const cJSON* item, int64_t childrenBytes)
{
    const char* name = Json_GetString(item, "Name", "");
    const cJSON* components = cJSON_GetObjectItem(item, "Components");
    const cJSON* children = cJSON_GetObjectItem(item, "Children");
    int count = 0;
    int64_t bytes = 0;
    // Only an object becomes a component; anything else in the list is skipped when the entity is made.
    if (cJSON_IsArray(components))
        for (const cJSON* k = components->child; k; k = k->next)
            if (cJSON_IsObject(k))
            {
                ++count;
                bytes = SaturatedSum(bytes, ComponentBytes(k, childrenBytes));
            }
    const bool hasChildren = cJSON_IsArray(children) && children->child;
    return SaturatedSum(bytes,
                        Entity_HeldBytes(name ? static_cast<int64_t>(std::strlen(name)) : 0, count, hasChildren));
}

int64_t ChildrenBytes(const cJSON* item)
{
    const cJSON* children = cJSON_GetObjectItem(item, "Children");
    return cJSON_IsArray(children) ? ObjectBytes(children->child) : 0;
}

int64_t ObjectBytes(const cJSON* item, bool siblings)
{
    int64_t bytes = 0;
    for (const cJSON* c = item; c; c = siblings ? c->next : nullptr)
    {
        if (cJSON_IsObject(c))
        {
            const int64_t children = ChildrenBytes(c);
            bytes = SaturatedSum(bytes, SaturatedSum(OwnBytes(c, children), children));
        }
    }
    return bytes;
}

// Making an object takes about as long as handing the GPU this many times the bytes it holds: the share of a
// frame's slice an object takes when the objects of a file are made a slice a frame.
constexpr int64_t kMakeWeight = 9;

bool HasGltfExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && strncasecmp(dot + 1, "gltf", 4) == 0;
}

bool HasMshExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot + 1, "msh") == 0;
}

void CollectModels(const cJSON* item, std::vector<std::string>& models)
{
    for (const cJSON* c = item; c; c = c->next)
    {
        if (cJSON_IsString(c) && c->string && c->valuestring && c->valuestring[0])
        {
            std::string name = c->valuestring;
            if (strcasecmp(c->string, "Mesh") == 0 && HasGltfExtension(name.c_str()))
            {
                // "file.gltf/3" names the file's mesh 3.
                const char* dot = std::strrchr(name.c_str(), '.');
                if (std::strlen(dot) > 5)
                    name = name.substr(0, name.find_last_of("/\\"));
            }
            else if (strcasecmp(c->string, "Model") != 0 &&
                     !(strcasecmp(c->string, "Mesh") == 0 && HasMshExtension(name.c_str())))
                continue;
            if (std::find(models.begin(), models.end(), name) == models.end())
                models.push_back(name);
        }
        else if (c->child)
            CollectModels(c->child, models);
    }
}

}  // namespace

cJSON* EntityFile_ParseCharged(const char* text, int size, const char* path, const Zek::CoursePiece& piece,
                               Zek::CourseCharge& treeCharge, int64_t* objectBytes, Zek::CourseCharge* objectsCharge)
{
    if (objectBytes)
        *objectBytes = 0;
    if (!text || size < 0)
        return nullptr;
    // Every value of the tree is a node, and every value but the first follows a ',' or opens a container: the
    // count bounds the nodes before one is made. Every object may become an entity or a component: the count
    // of objects bounds what they make.
    int64_t nodes = 1, objects = 0;
    for (int i = 0; i < size; ++i)
    {
        nodes += text[i] == ',' || text[i] == '[' || text[i] == '{';
        objects += text[i] == '{';
    }
    // Each object becomes an entity or a component, never both: the least either holds bounds the objects from
    // below, so that a file whose objects cannot fit is refused before it is parsed. What they hold is reckoned
    // from the tree once it is there.
    const int64_t leastObject =
        std::min<int64_t>(Entity_HeldBytes(0, 0, false), UnknownComponent::sPool.HeldBytesBound());
    const int64_t objectBound = objects * leastObject;
    const int64_t treeBytes = nodes * static_cast<int64_t>(sizeof(cJSON)) + size;
    if (!treeCharge.Take(piece, treeBytes + objectBound, "an objects' file, its parsed tree and its objects"))
        return nullptr;
    cJSON* json = nullptr;
    try
    {
        json = cJSON_ParseWithLength(text, static_cast<size_t>(size));
    }
    catch (const std::bad_alloc&)
    {
        json = nullptr;
    }
    if (!json)
    {
        gLog.Warning("Objects' file '%s' does not parse (or there was no memory to parse it)", path ? path : "");
        treeCharge.Release();
        return nullptr;
    }
    // What the objects will hold is known now; the bound goes.
    const cJSON* list = cJSON_GetObjectItem(json, "Entities");
    const int64_t made = cJSON_IsArray(list) ? ObjectBytes(list->child) : 0;
    if (objectBytes)
        *objectBytes = made;
    if (objectsCharge)
    {
        // The objects' own share moves to their charge (what they hold past the bound taken first, taken now); the
        // tree keeps its own until it is deleted.
        if (made > objectBound &&
            !treeCharge.Take(piece, made - objectBound, "an objects' file, its parsed tree and its objects"))
        {
            cJSON_Delete(json);
            treeCharge.Release();
            return nullptr;
        }
        treeCharge.Keep(treeBytes + made);
        Zek::CourseCharge share = treeCharge.Split(made);
        objectsCharge->Absorb(share);
    }
    else
    {
        treeCharge.Keep(treeBytes);
    }
    return json;
}

cJSON* EntityFile_LoadCourseJson(const char* path, Zek::CourseCharge& objectsCharge, Zek::CourseCharge& treeCharge)
{
    const Zek::CoursePiece piece = Zek::CoursePiece_Named(path);
    Zek::CourseCharge fileCharge;
    if (!fileCharge.Take(piece, piece.size, "an objects' file"))
        return nullptr;
    int size = 0;
    char* text = Zek::LoadFile(path, &size, Zek::FILE_STORAGE_MALLOC, Zek::FILE_KIND_JSON);
    if (!text)
        return nullptr;
    cJSON* json = EntityFile_ParseCharged(text, size, path, piece, treeCharge, nullptr, &objectsCharge);
    std::free(text);
    return json;
}

void EntityFile_NamedModels(const cJSON* json, std::vector<std::string>& models)
{
    if (json)
        CollectModels(json->child, models);
}

void CEntityFileModels::Prepare(const cJSON* json)
{
    std::vector<std::string> named;
    EntityFile_NamedModels(json, named);
    mModels.clear();
    mLoaded.clear();
    for (const std::string& name : named)
    {
        if (HasMshExtension(name.c_str()))
        {
            // With the libraries of its parts' materials, which the frame would load when it makes the mesh.
            gResourceFactory.PrepareMesh(name.c_str(), &mFiles);
            continue;
        }
        mModels.push_back(name);
        if (!gResourceFactory.PrepareGltfModel(name.c_str()))
        {
            if (gResourceFactory.IsGltfModelLoaded(name.c_str()))
                mLoaded.push_back(name);
            continue;
        }
        mPrepared.push_back(name);
        // Its meshes' materials are found in the library named as they are, read when the first is asked for.
        Zek::CStrL library = StripExtension(Gltf_MaterialName(name.c_str(), "").GetBuffer());
        library.Append(".smt");
        mFiles.Add(library.GetBuffer(), Zek::FILE_KIND_XML);
    }
    mFiles.Read();
}

bool CEntityFileModels::Hold()
{
    for (const std::string& name : mModels)
    {
        if (GltfModel* model = gResourceFactory.HoldLoadedGltfModel(name.c_str()))
            mHeld.push_back(model);
        else if (std::find(mLoaded.begin(), mLoaded.end(), name) != mLoaded.end() &&
                 !gResourceFactory.IsGltfModelPrepared(name.c_str()))
        {
            // Let go since Prepare found it loaded. What Prepare read stays for the next Prepare to find.
            for (GltfModel*& model : mHeld)
                gResourceFactory.ReleaseGltfModel(&model);
            mHeld.clear();
            return false;
        }
    }
    return true;
}

CEntityFileModels::MakeStep CEntityFileModels::MakeSlice(CEntityFileMaker& maker, const cJSON* json, Entity* parent,
                                                          int64_t& slice, bool* versionTold)
{
    if (!mHolding && !Hold())
        return PREPARE_AGAIN;
    mHolding = true;
    const Zek::CReadAhead::Serving serving(&mFiles);
    if (!maker.Make(json, parent, slice, versionTold))
        return MORE;
    Release();
    return MADE;
}

void CEntityFileModels::Release()
{
    for (GltfModel*& model : mHeld)
        gResourceFactory.ReleaseGltfModel(&model);
    mHeld.clear();
    for (const std::string& name : mPrepared)
        gResourceFactory.DropPreparedGltfModel(name.c_str());
    mPrepared.clear();
}

void LoadEntitiesJson(const cJSON* json, Entity* parent)
{
    CEntityFileMaker maker;
    int64_t unlimited = INT64_MAX;
    maker.Make(json, parent, unlimited, nullptr);
}

CEntityFileMaker::~CEntityFileMaker()
{
    // A file given up half made (its course or zone went): what was begun and is nowhere yet goes.
    for (auto it = mStack.rbegin(); it != mStack.rend(); ++it)
        if (it->entity && !it->entity->GetParent())
            it->entity->Delete();
    mStack.clear();
}

bool CEntityFileMaker::Make(const cJSON* json, Entity* parent, int64_t& slice, bool* versionTold)
{
    if (!mStarted)
    {
        mStarted = true;
        if (!json)
            return true;
        if (!parent)
        {
            gLog.Warning("entities.json: no parent entity to load under");
            return true;
        }
        const int version = Json_GetInt(json, "Ver", 0);
        if (version > kEntitiesJsonVersion && !(versionTold && *versionTold))
            gLog.Report(Zek::CLog::Report_Warning,
                        "entities.json is a newer version than supported (file v%d, expected v%d). Everything might "
                        "not work as expected",
                        version, kEntitiesJsonVersion);
        if (versionTold)
            *versionTold = true;
        const cJSON* list = cJSON_GetObjectItem(json, "Entities");
        if (!list)
            return true;
        if (!cJSON_IsArray(list))
        {
            gLog.Warning("entities.json: \"Entities\" is not an array");
            return true;
        }
        mNext = list->child;
    }
    if (!parent)
        return true;
    // One entity at a time, however the file nests them: an entity is made with its own keys and components,
    // then its children one by one, and once they are in it is finished and handed to its parent, as
    // Entity::Load does it at once. What is being made stays out of the scene until its top entity is done.
    while (slice > 0)
    {
        if (!mStack.empty() && mStack.back().nextChild)
        {
            Frame& top = mStack.back();
            const cJSON* item = top.nextChild;
            top.nextChild = item->next;
            const int index = top.childIndex++;
            if (!cJSON_IsObject(item))
            {
                gLog.Warning("Entity '%s': child %d is not an object, skipped", EntityLabel(top.entity), index);
                continue;
            }
            Begin(item);
            slice -= OwnBytes(item, 0) * kMakeWeight;
            continue;
        }
        if (!mStack.empty())
        {
            // Every child is in: the entity is done and goes to its parent.
            Entity* done = mStack.back().entity;
            FinishLoad(done);
            Entity* to = mStack.size() > 1 ? mStack[mStack.size() - 2].entity : parent;
            // Handed over before it leaves the stack: when inserting finds no memory, it is still there for
            // the destructor to delete.
            to->InsertChild(done, false, Entity::INSERT_BACK, nullptr);
            mStack.pop_back();
            continue;
        }
        if (!mNext)
            return true;
        const cJSON* item = mNext;
        mNext = mNext->next;
        const int index = mIndex++;
        if (!cJSON_IsObject(item))
        {
            gLog.Warning("entities.json: entity %d is not an object, skipped", index);
            continue;
        }
        Begin(item);
        slice -= OwnBytes(item, 0) * kMakeWeight;
    }
    return mStack.empty() && !mNext;
}

void CEntityFileMaker::Begin(const cJSON* item)
{
    // Room first: once made, the entity is on the stack, where a failure below finds it.
    mStack.reserve(mStack.size() + 1);
    Entity* entity = MakeEntityFor(item, false);
    mStack.push_back(Frame{entity, nullptr, 0});
    LoadOwnKeys(entity, item);
    mStack.back().nextChild = FirstChild(entity, item);
}
