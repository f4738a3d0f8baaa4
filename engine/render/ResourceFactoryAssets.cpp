// The factory's mesh, glTF model and sound caches. Kept apart from the core of the factory so that a
// program that never asks for these kinds does not link their loaders.

#include "engine/render/ResourceFactory.h"

#include "engine/render/Gltf.h"
#include "engine/render/Mesh.h"

#include "engine/core/File.h"
#include "engine/core/FileReadAhead.h"
#include "engine/core/Log.h"
#include "engine/core/Sound.h"
#include "engine/core/StrUtils.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{
// Hands out shared, counted meshes, glTF models and sounds by name: from the cache first, then
// from data prepared ahead, then from the file. The Prepare methods do the slow reading beforehand
// and leave results in maps guarded by mPreparedLock, where a null entry records a failed attempt.
// The Get methods finish and cache the object, and the Release methods drop it with its last
// reference. The caches themselves are touched without that lock, so mLoadedModelNames repeats the
// loaded models' names for the worker to check. A mesh from a glTF model holds a reference to that
// model.
void DeletePrepared(GltfPrepared* prepared)
{
    delete prepared;
}
}  // namespace

// Picks the loader by extension and returns the mesh with a reference that the caller gives back
// through ReleaseMesh, or null after a warning. A failure is not cached here.
Mesh* ResourceFactory::GetMesh(const char* name, const MeshCreateParams* params)
{
    if (!name || !*name)
    {
        gLog.Warning("Invalid mesh name");
        return nullptr;
    }
    if (Mesh* cached = mMeshes.FindValue(name))
    {
        cached->AddRef();
        return cached;
    }
    Mesh* mesh = nullptr;
    const Zek::CStr extension = GetExtensionLower(name);
    if (extension.StartsWith("gltf"))
    {
        int32_t index = 0;
        Zek::CStrL modelName(name);
        // A name may carry a mesh index: for "cars/a.gltf/2" the extension is "gltf/2", six
        // characters, so the number is read past "gltf/" and gives 2. The cut falls at index 11 of
        // 13, which drops two characters and leaves "cars/a.gltf". A plain "gltf" keeps index 0.
        if (extension.Length() > 5)
        {
            index = std::atoi(extension.GetBuffer() + 5);
            const int cut = modelName.LastSeparatorIndex();
            if (cut >= 0)
                modelName.DropLast(modelName.Length() - cut);
        }
        if (GltfModel* model = GetGltfModel(modelName.GetBuffer(), true))
        {
            // The index comes from the name: it must not reach past the model's mesh table.
            if (index >= 0 && index < model->meshes.Count())
                mesh = model->meshes[index];
            if (mesh && mesh->GetRefCount() > 0)
            {
                // Already handed out under its other name ("file.gltf" and "file.gltf/0"): one object, one
                // cache entry, and the model keeps the single reference of that entry.
                ReleaseGltfModel(&model);
                // The second name is not inserted, so each later request under it misses the cache
                // and comes through here again.
                mesh->AddRef();
                return mesh;
            }
            if (mesh)
            {
                // ReleaseMesh finds the cache entry by the mesh's own name, so it must equal the
                // key inserted below.
                mesh->SetName(name);
                // The reference taken by GetGltfModel passes to the mesh here; ReleaseMesh gives
                // it back.
                mesh->ownerModel = model;
            }
            else
            {
                // No mesh at that index: the model's reference goes back at once, which unloads
                // the model if nobody else holds it.
                ReleaseGltfModel(&model);
            }
        }
    }
    else if (extension == "msh")
    {
        Zek::TArray<MeshData> parts;
        const int32_t count = ReadMeshParts(name, parts);
        if (count > 0)
            mesh = Mesh_CreateFromData(name, parts.GetData(), count, params);
    }
    else if (extension == "prim")
    {
        mesh = Mesh_CreatePrimitive(name);
    }
    if (!mesh)
    {
        gLog.Warning("Failed to load mesh: %s", name);
        return nullptr;
    }
    mMeshes.Insert(name, mesh);
    mesh->AddRef();
    return mesh;
}

// Gives back one reference and clears the caller's pointer, whether or not others still hold the
// mesh.
void ResourceFactory::ReleaseMesh(Mesh** mesh)
{
    if (!mesh || !*mesh)
        return;
    if (Release(*mesh))
    {
        const Zek::CStr name((*mesh)->GetName());
        const bool cached = mMeshes.Remove(name, true);
        // A mesh that came from a model is not deleted on its own; only its hold on the model
        // ends.
        if ((*mesh)->ownerModel)
        {
            // ReleaseGltfModel writes null through the pointer it is given. A local takes that
            // write, so the mesh is not touched once its model may be gone.
            GltfModel* model = (*mesh)->ownerModel;
            ReleaseGltfModel(&model);
        }
        else if (cached)
        {
            DeleteMesh(*mesh);
        }
    }
    *mesh = nullptr;
}

// Runs in three steps: cache, prepared data, file. The lock is held only to move the prepared data
// out, so the worker is not held up while the model is finished or loaded.
GltfModel* ResourceFactory::GetGltfModel(const char* fileName, bool reportFailure)
{
    if (!fileName)
        fileName = "";
    if (GltfModel* cached = mGltfModels.FindValue(fileName))
    {
        cached->AddRef();
        return cached;
    }
    GltfModel* model = nullptr;
    PreparedModel prepared(nullptr, DeletePrepared);
    bool wasPrepared = false;
    bool taken = false;
    {
        std::lock_guard<std::mutex> lock(mPreparedLock);
        auto found = mPreparedModels.find(fileName);
        if (found != mPreparedModels.end())
        {
            wasPrepared = true;
            // A null entry counts as prepared but not as taken, since nothing was moved out and no
            // name was marked as loaded.
            taken = found->second != nullptr;
            // A preparation that failed stays: the name fails at once, its file is not read again.
            if (found->second)
            {
                prepared = std::move(found->second);
                mPreparedModels.erase(found);
                // Taken: from here the worker finds it loaded, never missing and to be read again.
                mLoadedModelNames.insert(fileName);
            }
        }
    }
    if (wasPrepared)
        model = Gltf_FinishModel(prepared.release());
    else
        model = Gltf_LoadFile(fileName);
    if (!model)
    {
        // Undoes the early mark made when the data was taken. Left in place, it would make
        // PrepareGltfModel refuse this name although no such model is loaded.
        if (taken)
        {
            std::lock_guard<std::mutex> lock(mPreparedLock);
            mLoadedModelNames.erase(fileName);
        }
        if (reportFailure)
            gLog.Warning("Could not load gltf: %s", fileName);
        return nullptr;
    }
    model->SetName(fileName);
    mGltfModels.Insert(fileName, model);
    {
        // A model read straight from its file was not marked before, so its name is added here.
        std::lock_guard<std::mutex> lock(mPreparedLock);
        mLoadedModelNames.insert(fileName);
    }
    model->AddRef();
    return model;
}

// Checks, parses without the lock, then checks again, because the main thread may load the same
// model during the parse. True means that a new entry was stored, and that includes the null entry
// of a failed parse.
bool ResourceFactory::PrepareGltfModel(const char* fileName)
{
    if (!fileName || !*fileName)
        return false;
    {
        std::lock_guard<std::mutex> lock(mPreparedLock);
        if (mPreparedModels.count(fileName) || mLoadedModelNames.count(fileName))
            return false;
    }
    PreparedModel prepared(Gltf_PrepareModel(fileName), DeletePrepared);
    std::lock_guard<std::mutex> lock(mPreparedLock);
    // Loaded on the main thread meanwhile: the one loaded is the one kept, this copy goes (after the lock).
    if (mLoadedModelNames.count(fileName))
        return false;
    return mPreparedModels.emplace(fileName, std::move(prepared)).second;
}

// Looks in the cache alone and loads nothing. A model that is found gains a reference, to be given
// back with ReleaseGltfModel.
GltfModel* ResourceFactory::HoldLoadedGltfModel(const char* fileName)
{
    GltfModel* model = fileName ? mGltfModels.FindValue(fileName) : nullptr;
    if (model)
        model->AddRef();
    return model;
}

// Also true for a name whose preparation failed, as its null entry is counted too.
bool ResourceFactory::IsGltfModelPrepared(const char* fileName)
{
    std::lock_guard<std::mutex> lock(mPreparedLock);
    return fileName && mPreparedModels.count(fileName) > 0;
}

// Can be true shortly before the model is in the cache: the name is marked as soon as GetGltfModel
// takes the prepared data.
bool ResourceFactory::IsGltfModelLoaded(const char* fileName)
{
    std::lock_guard<std::mutex> lock(mPreparedLock);
    return fileName && mLoadedModelNames.count(fileName) > 0;
}

// Discards parsed data that was not used. The record of a failure is left, so that name still
// fails without a new read.
void ResourceFactory::DropPreparedGltfModel(const char* fileName)
{
    if (!fileName)
        return;
    // Declared before the lock and so destroyed after it: the parsed data is freed with the lock
    // already released.
    PreparedModel dropped(nullptr, DeletePrepared);
    std::lock_guard<std::mutex> lock(mPreparedLock);
    auto found = mPreparedModels.find(fileName);
    if (found == mPreparedModels.end() || !found->second)
        return;
    dropped = std::move(found->second);
    mPreparedModels.erase(found);
}

// Decodes outside the lock and stores the outcome even when it is null, so GetSound does not try
// the file again on its next request.
void ResourceFactory::PrepareSound(const char* fileName)
{
    if (!fileName || !*fileName)
        return;
    {
        std::lock_guard<std::mutex> lock(mPreparedLock);
        if (mPreparedSounds.count(fileName))
            return;
    }
    PreparedSound wave(Sound_Decode(fileName), Sound_DeleteDecoded);
    std::lock_guard<std::mutex> lock(mPreparedLock);
    mPreparedSounds.emplace(fileName, std::move(wave));
}

// Fills parts from the prepared mesh or from the file and returns the number of parts. A
// preparation that failed gives an empty array and 0, which GetMesh treats as a failed load.
int32_t ResourceFactory::ReadMeshParts(const char* fileName, Zek::TArray<MeshData>& parts)
{
    std::shared_ptr<const Zek::TArray<MeshData>> prepared;
    bool wasPrepared = false;
    if (fileName)
    {
        std::lock_guard<std::mutex> lock(mPreparedLock);
        auto found = mPreparedMeshes.find(fileName);
        if (found != mPreparedMeshes.end())
        {
            wasPrepared = true;
            // Sharing ownership keeps the parts alive for the copy below even if DropPrepared
            // empties the map after the lock is released. The entry stays for further requests.
            prepared = found->second;
        }
    }
    if (!wasPrepared)
        return Mesh_ReadMshParts(fileName, parts);
    // The caller's own copy: a mesh made from it turns its parts to the layout and the size asked for.
    parts = prepared ? *prepared : Zek::TArray<MeshData>();
    return parts.Count();
}

// Reads the parts once, then passes their material libraries to the read-ahead. A mesh prepared
// earlier skips the first step but still goes through the second, so a later call with libraries
// is not wasted.
void ResourceFactory::PrepareMesh(const char* fileName, Zek::CReadAhead* libraries)
{
    if (!fileName || !*fileName || GetExtensionLower(fileName) != "msh")
        return;
    std::shared_ptr<const Zek::TArray<MeshData>> read;
    bool prepared = false;
    {
        std::lock_guard<std::mutex> lock(mPreparedLock);
        auto found = mPreparedMeshes.find(fileName);
        if (found != mPreparedMeshes.end())
        {
            prepared = true;
            read = found->second;
        }
    }
    if (!prepared)
    {
        auto parts = std::make_shared<Zek::TArray<MeshData>>();
        // When no parts are read, the pointer stays null and is stored that way, which marks the
        // failure.
        if (Mesh_ReadMshParts(fileName, *parts) > 0)
            read = std::move(parts);
        std::lock_guard<std::mutex> lock(mPreparedLock);
        mPreparedMeshes.emplace(fileName, read);
    }
    if (!libraries || !read)
        return;
    // A library loaded already is not read again. GetMaterial tells of a name that leaves the course's folders
    // when the mesh is made; here it is only passed.
    for (const MeshData& part : *read)
    {
        const Zek::CStrL library = DemandMaterialLibrary(part.materialName.GetBuffer());
        if (library.IsEmpty() || !Zek::IsContainedFileNameQuiet(library.GetBuffer(), 0))
            continue;
        {
            std::lock_guard<std::mutex> lock(mPreparedLock);
            if (mDemandLibraries.count(library.GetBuffer()))
                continue;
        }
        libraries->Add(library.GetBuffer(), Zek::FILE_KIND_XML);
    }
}

// Swaps the maps into locals declared before the lock, so their contents are freed after it is
// released. Recorded failures go as well, and those names can be tried again.
void ResourceFactory::DropPrepared()
{
    std::map<std::string, PreparedModel> models;
    std::map<std::string, PreparedSound> sounds;
    std::map<std::string, std::shared_ptr<const Zek::TArray<MeshData>>> meshes;
    std::lock_guard<std::mutex> lock(mPreparedLock);
    models.swap(mPreparedModels);
    sounds.swap(mPreparedSounds);
    meshes.swap(mPreparedMeshes);
}

void ResourceFactory::ReleaseGltfModel(GltfModel** model)
{
    if (!model || !*model)
        return;
    if (Release(*model))
    {
        const Zek::CStr name((*model)->GetName());
        if (mGltfModels.Remove(name, true))
        {
            {
                // With the name gone from the set, PrepareGltfModel accepts this model again.
                std::lock_guard<std::mutex> lock(mPreparedLock);
                mLoadedModelNames.erase(name.GetBuffer());
            }
            delete *model;
        }
    }
    *model = nullptr;
}

// Follows the order of GetGltfModel, but a prepared entry is removed even when it is null: a
// failed decode answers one request, and the next one goes to the file.
CSound* ResourceFactory::GetSound(const char* fileName)
{
    if (!fileName)
        fileName = "";
    if (CSound* cached = mSounds.FindValue(fileName))
    {
        cached->AddRef();
        return cached;
    }
    CSound* sound = nullptr;
    bool wasPrepared = false;
    SoundWave* prepared = nullptr;
    {
        std::lock_guard<std::mutex> lock(mPreparedLock);
        auto found = mPreparedSounds.find(fileName);
        if (found != mPreparedSounds.end())
        {
            wasPrepared = true;
            // Ownership leaves the map here and passes to Sound_Finish, so erasing the entry does
            // not delete the wave.
            prepared = found->second.release();
            mPreparedSounds.erase(found);
        }
    }
    sound = wasPrepared ? Sound_Finish(prepared, fileName) : Sound_Load(fileName);
    if (!sound)
    {
        gLog.Warning("Failed to load sound file: %s", fileName);
        return nullptr;
    }
    sound->SetName(fileName);
    mSounds.Insert(fileName, sound);
    sound->AddRef();
    return sound;
}

// While others hold the sound, only the caller's pointer is cleared. With the last reference the
// cache entry is removed and Sound_Release gets the caller's pointer.
void ResourceFactory::ReleaseSound(CSound** sound)
{
    if (!sound || !*sound)
        return;
    if (!Release(*sound))
    {
        *sound = nullptr;
        return;
    }
    const Zek::CStr name((*sound)->GetName());
    if (mSounds.Remove(name, true))
        Sound_Release(sound);
}
