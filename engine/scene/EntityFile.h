#pragma once
// Entity trees as JSON: the entity object (Entity::Save / Entity::Load in EntityFile.cpp), components
// created by their "Type" name, UnknownComponent keeping what it cannot interpret, the "entities.json"
// frame, and prefabs (PrefabInstance and the cache of parsed prefab files).
//
// Files are outside input: every key may be missing or of the wrong type. A wrong type reads as the
// key's default, an entry that is not an object is skipped with a log line, and nothing read from a
// file decides the size of an allocation by itself.
//
// Main thread only, except the reading of a course's objects' file (EntityFile_LoadCourseJson,
// EntityFile_NamedModels, CEntityFileModels::Prepare), which the resource loader's worker or the file streamer's
// does.
#include "engine/core/Array.h"
#include "engine/core/CourseBudget.h"
#include "engine/core/FileReadAhead.h"
#include "engine/core/Str.h"
#include "engine/scene/Component.h"

#include <cjson/cJSON.h>

#include <string>
#include <vector>

class Entity;
class GltfModel;

// A component of the object's "Type" (default "Component"), loaded from it, with its entity set but not
// attached. Types the registry does not know become an UnknownComponent ("Unknown component type: %s"
// once per name).
Component* CreateComponentByType(const cJSON* json, Entity* entity);

// Keeps the object it was loaded from and writes it back unchanged. Always disabled; does nothing.
class UnknownComponent : public Component
{
    ZEL_COMPONENT_TYPE(UnknownComponent, Component)
    ZEK_POOLED_CLASS(UnknownComponent)

public:
    UnknownComponent();
    ~UnknownComponent() override;
    cJSON* Save() override;
    void Load(const cJSON* json) override;

    cJSON* json = nullptr;
};

// Places a copy of a prefab's entities under its entity.
class PrefabInstance : public Component
{
    ZEL_COMPONENT_TYPE(PrefabInstance, Component)
    ZEK_POOLED_CLASS(PrefabInstance)

public:
    PrefabInstance() = default;
    // Still attached (deleted without being detached first): deletes every child of its entity.
    ~PrefabInstance() override;
    cJSON* Save() override;
    // Reads only "PrefabName"; does not instantiate.
    void Load(const cJSON* json) override;

    void SetPrefab(const char* name, bool path);
    // Nothing unless enable; nothing when the entity has children unless force; otherwise replaces the
    // entity's children with a fresh copy of the prefab's.
    void Instantiate(bool enable, bool force);

    Zek::CStr prefabName;
    uint8_t isPath = 0;
};

// Prefab roots by path, each parsed once and kept, outside any scene, for the rest of the run.
class PrefabCache
{
public:
    ~PrefabCache();
    // The cached root; a missing or unreadable file gives an empty root.
    Entity* Load(const char* path);
    int Count() const { return mEntries.Count(); }
    // Deletes every cached root (the scene's shutdown, tests).
    void Clear();

private:
    struct Entry
    {
        Zek::CStrL path;
        Entity* root = nullptr;
    };
    Zek::TArray<Entry> mEntries;
};

extern PrefabCache gPrefabCache;

// The "entities.json" frame: each element of "Entities" is created and appended under the parent. A
// "Ver" above 1 shows a warning box and loading goes on.
void LoadEntitiesJson(const cJSON* json, Entity* parent);

// LoadEntitiesJson a slice at a time, so that a file of a hundred thousand objects never holds one frame: each
// call makes the elements from where the last one stopped until the slice (bytes of the resource loader's frame
// slice) is spent, an element taking a share by what it holds. True once every element is made. The tree and
// the parent must live until then. versionTold (may be null): a newer file's warning box is shown only while it
// is false, and it is set (one tree made under many parents warns once).
class CEntityFileMaker
{
public:
    CEntityFileMaker() = default;
    // What was begun and not handed to the parent yet is deleted.
    ~CEntityFileMaker();
    CEntityFileMaker(const CEntityFileMaker&) = delete;
    CEntityFileMaker& operator=(const CEntityFileMaker&) = delete;

    bool Make(const cJSON* json, Entity* parent, int64_t& slice, bool* versionTold);

private:
    // An entity being made: its children are made one by one into it; it is handed to its parent once done.
    struct Frame
    {
        Entity* entity;
        const cJSON* nextChild;
        int childIndex;
    };
    void Begin(const cJSON* item);

    bool mStarted = false;
    const cJSON* mNext = nullptr;  // the next element of "Entities"
    int mIndex = 0;
    std::vector<Frame> mStack;  // the entities being made, the one being filled last
};

// A course's objects' file read off the frame (any thread): its bytes, the parsed tree (at most a node for
// every value the text separates, bounded from the text before it is parsed) and the objects it makes (an
// entity record each, and one for each component) take their share of the course's budget; past what is
// left the file is refused with the budget's line and null returned. The charge holds the objects' share
// once the file is parsed; the parsed tree's share goes with cJSON_Delete's caller releasing `treeCharge`.
cJSON* EntityFile_LoadCourseJson(const char* path, Zek::CourseCharge& objectsCharge, Zek::CourseCharge& treeCharge);
// The same over an entity file's text already in memory (a zone's, from the file streamer), as the piece it is:
// the tree's share stays on treeCharge; what its objects will hold is given in objectBytes and, when
// objectsCharge is given, taken on it (else the caller takes it, once for each place the tree is made).
// An allocation that fails is the text refused with the parse's line.
cJSON* EntityFile_ParseCharged(const char* text, int size, const char* path, const Zek::CoursePiece& piece,
                               Zek::CourseCharge& treeCharge, int64_t* objectBytes, Zek::CourseCharge* objectsCharge);
// The models a parsed entity file names: animators' "Model", mesh components' "Mesh" of a glTF file (its mesh
// number cut off) and of a ".msh" file, each once.
void EntityFile_NamedModels(const cJSON* json, std::vector<std::string>& models);

// The models and meshes an entity file names, read and built ahead on the resource loader's worker, as far as it
// goes without the GPU, so that the frames that make its objects read no file: the worker's part of the loader's
// job that makes them calls Prepare, its main part Hold before the first object, makes the objects while
// ReadAhead serves the main thread, and calls Release once they are made or given up. A name the factory holds
// loaded or has prepared already is not read again (one model, one charge to the course's budget); one it held
// loaded is held here from Hold until the objects have it, and what Prepare read and no object took goes at
// Release with its charge. The material library beside each model read here ("models/m.gltf" names its
// materials from "models/m.smt") is read ahead with it, and so are the libraries a ".msh" mesh's parts name their
// materials from ("lib.stone" from "lib.smt") that are not loaded yet.
class CEntityFileModels
{
public:
    CEntityFileModels() = default;
    CEntityFileModels(const CEntityFileModels&) = delete;
    CEntityFileModels& operator=(const CEntityFileModels&) = delete;
    // What is still held is let go: a job dropped unrun is destroyed on the main thread.
    ~CEntityFileModels() { Release(); }

    // The worker's part (any thread but the main one); again after a Hold that failed.
    void Prepare(const cJSON* json);
    // Main thread, before the first object is made: false when a model that was loaded when Prepare ran has been
    // let go since (its objects would read it on the frame): the job is queued again, to Prepare it. A model
    // Prepare did not come to (the memory failed it half way) is left to its object, as without Prepare.
    bool Hold();
    // Main thread: the models Hold took, and what Prepare read that no object took.
    void Release();
    // The files Prepare read ahead for the making of the objects.
    const Zek::CReadAhead& ReadAhead() const { return mFiles; }

    // Main thread: a frame's slice of the making of the file's objects under the parent, the models held from the
    // first slice and the files read ahead served. MADE: every object made, what was held let go; MORE: the next
    // frame goes on; PREPARE_AGAIN: Hold failed, the job is to be queued again for its worker part.
    enum MakeStep
    {
        MADE,
        MORE,
        PREPARE_AGAIN,
    };
    MakeStep MakeSlice(CEntityFileMaker& maker, const cJSON* json, Entity* parent, int64_t& slice, bool* versionTold);

private:
    std::vector<std::string> mModels;    // the glTF models the file names
    std::vector<std::string> mPrepared;  // those Prepare read
    std::vector<std::string> mLoaded;    // those the factory held loaded when Prepare came to them
    std::vector<GltfModel*> mHeld;
    bool mHolding = false;  // Hold has succeeded for this making
    Zek::CReadAhead mFiles;
};

// Forgets which unknown type names were already reported (tests).
void EntityFile_ResetUnknownTypeReports();

// Positions, transforms, points, sizes, speeds and key times read from entity and prefab JSON must be
// finite and no larger than kFileMaxCoordinate (as far as any course reaches), or what is built from them
// (bounds, zone and grid cells) leaves every range. A reader refuses other values with a log line and
// uses the key's default.
constexpr float kFileMaxCoordinate = 1.0e6f;
bool EntityFile_AreCoordinates(const float* values, int count);
