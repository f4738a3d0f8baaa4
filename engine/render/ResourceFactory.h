#pragma once
// The resource factory: one global object, gResourceFactory, that hands out every shareable rendering
// resource by name (textures, materials, programs, shaders, meshes, glTF models, fonts, sounds, videos)
// with one more reference, and destroys it at the last release. One cache per kind; the first
// acquisition of a name loads or builds the resource. Release operations take the address of the
// caller's pointer and clear it; releasing a resource whose count is already 0 is refused with a warning.
// At shutdown ReportLeaks lists every resource still cached.
//
// Also here: the four built-in textures, the course folder, and RenderTarget.
//
// Main thread only (the counts are atomic, the caches are not).

#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/ShaderSource.h"

#include "engine/core/Array.h"
#include "engine/core/HashMap.h"
#include "engine/core/Str.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CSound;
struct SoundWave;
class Font;
class FrameBuffer;
class GltfModel;
struct GltfPrepared;
class Mesh;
class MeshData;
class Program;
class Texture;
class Video;
struct MeshCreateParams;
namespace Zek
{
class CReadAhead;
}

// Texture request flags as the factory uses them (the renderer keeps them on the texture).
enum FactoryTextureFlags : uint32_t
{
    TEXREQ_BUILTIN = 0x1,  // exempt from the parameter check of GetTexture
    TEXREQ_CUBE = 0x2,     // refused by the factory
    TEXREQ_NO_FLIP = 0x4,  // keep the stored row order
    TEXREQ_SRGB = 0x8,
    TEXREQ_KTX = 0x10,  // added when the decoded file was KTX
    TEXREQ_GEN_MIPS = 0x20,
};

class ResourceFactory
{
public:
    ResourceFactory();
    ~ResourceFactory();
    ResourceFactory(const ResourceFactory&) = delete;
    ResourceFactory& operator=(const ResourceFactory&) = delete;

    // ---- Lifetime ----
    // The common release step: false for null or a count already 0 (warning); true when the count
    // reached 0.
    bool Release(Resource* resource);
    // The four built-in textures; also hands the image steps to the file streamer.
    void CreateDefaultTextures();
    // Logs every cached mesh, material, font, program, shader, then (after releasing the built-in ones)
    // texture, and deletes the shader sources.
    void ReportLeaks();

    // ---- Textures ----
    Texture* GetTexture(const char* name, uint8_t filter, uint8_t wrap, uint32_t flags, bool fallBack, int maxSize);
    Texture* FindTexture(const char* name, bool fallBack);
    Texture* GetTextureFromRef(const TextureRef& ref);
    Texture* CreateTexture(const char* name, int type, int format, int32_t width, int32_t height, int32_t mipCount,
                           uint8_t filter, uint8_t wrap, const void* pixels, uint32_t flags);
    Texture* CreateTextureFromData(const char* name, const TextureData& data, uint8_t filter, uint8_t wrap,
                                   uint32_t flags, int maxSize = 0);
    void ReleaseTexture(Texture** texture);

    // ---- Materials ----
    // A name with a dot ("<library>.<material>") not yet loaded loads its library, "<library>.smt", on demand.
    Material* GetMaterial(const char* name, bool fallBack, const char* optionText);
    // The library GetMaterial loads on demand for the name: empty for a name without one. Any thread.
    static Zek::CStrL DemandMaterialLibrary(const char* name);
    void ReleaseMaterial(Material** material);
    // Returns the load number, or -1 when the file does not load.
    int LoadMaterialLib(const char* path, int loadNumber);
    void UnloadMaterialLib(int loadNumber);
    // A library-less copy under a new name; with build set it is built and referenced once, and a copy
    // whose build fails is destroyed (null).
    Material* CopyMaterial(Material* source, const char* newName, bool build);
    // The cached material without a reference (tests, tools), or null.
    Material* FindMaterial(const char* name) const;

    // ---- Programs and shaders ----
    Program* GetProgram(const char* declName, const char* macroText);
    Program* CreateProgramFromDecl(uint32_t key, const ProgramDecl& decl, uint32_t optionMask, const char* extraMacro);
    Shader* GetShader(const char* declName, Material* material, bool withShadowAndDepth, bool withInstancing);
    void ReleaseProgram(Program** program);
    void ReleaseShader(Shader** shader);
    ProgramDecl* FindProgramDecl(const char* name) const;
    ShaderDecl* FindShaderDecl(const char* name) const;
    int32_t GetProgramDeclCount() const { return mProgramDecls.Count(); }
    const ProgramDecl* GetProgramDecl(int32_t i) const { return mProgramDecls[i]; }

    // ---- Meshes, models, fonts, sounds, videos ----
    Mesh* GetMesh(const char* name, const MeshCreateParams* params);
    void ReleaseMesh(Mesh** mesh);
    GltfModel* GetGltfModel(const char* fileName, bool reportFailure);
    void ReleaseGltfModel(GltfModel** model);
    // Reads and builds a model ahead of its first request, as far as it goes without the GPU (a course's
    // objects name it), and reads and decodes a sound (a course's ambient sound): any thread, on the resource
    // loader's worker. GetGltfModel and GetSound then take it instead of reading the file, or fail at once
    // when it failed here: the file is read once. What was prepared and never asked for goes with
    // DropPrepared (the course's unload), or DropPreparedGltfModel.
    // A model the factory holds or has prepared already is not read again: true when this call prepared it.
    bool PrepareGltfModel(const char* fileName);
    void PrepareSound(const char* fileName);
    // Main thread: the model the factory holds under the name, with one reference more; null when it holds none
    // (nothing is read).
    GltfModel* HoldLoadedGltfModel(const char* fileName);
    // Whether a model of the name waits prepared, or its preparation failed: asking for it reads no file. Any
    // thread.
    bool IsGltfModelPrepared(const char* fileName);
    // Whether the factory holds a model of the name loaded. Any thread.
    bool IsGltfModelLoaded(const char* fileName);
    // Lets go of a model prepared and not asked for: what it held of the course's budget goes with it. Any thread.
    void DropPreparedGltfModel(const char* fileName);
    // Reads the parts of a ".msh" mesh ahead of its requests (any thread, on the resource loader's worker; any
    // other name is left alone). GetMesh builds the mesh from them on the GPU instead of reading the file, or
    // fails at once when the read failed here; they are kept until DropPrepared, so that a mesh let go and
    // asked for again within the course is built again without the disc. With libraries, the material libraries
    // its parts' names load on demand (those a course may name) are added to the set, for its reader to read
    // ahead, whether this call or an earlier one read the mesh.
    void PrepareMesh(const char* fileName, Zek::CReadAhead* libraries = nullptr);
    // The parts of a ".msh" mesh: a copy of those prepared, or read now (0 when none could be had).
    int32_t ReadMeshParts(const char* fileName, Zek::TArray<MeshData>& parts);
    void DropPrepared();
    Font* GetFont(const char* fileName);
    void ReleaseFont(Font** font);
    CSound* GetSound(const char* fileName);
    void ReleaseSound(CSound** sound);
    Video* GetVideo(const char* fileName);
    void ReleaseVideo(Video** video);

    int32_t GetMaterialLibCount() const { return mMaterialLibs.Count(); }
    // The materials the factory holds by name.
    int32_t GetMaterialCount() const { return mMaterials.Count(); }
    const MaterialLib& GetMaterialLib(int32_t i) const { return mMaterialLibs[i]; }

private:
    struct ProgramEntry
    {
        Program* program = nullptr;
        Zek::CStr declName;
        Zek::CStrL macroText;
        bool hasMacro = false;
    };
    struct ShaderEntry
    {
        Shader* shader = nullptr;
        Zek::CStrL optionText;
        bool hasOption = false;
    };

    struct TextureLoad;
    Texture* LoadTexture(const char* name, uint8_t filter, uint8_t wrap, uint32_t flags, int maxSize, bool fallBack);
    Texture* DeferTexture(const std::shared_ptr<TextureLoad>& load);
    bool ContinueDeferredTexture(TextureLoad& load, int64_t& slice);
    void RemoveMaterial(Material* material);
    // Whether the material is of a library the course brought: its own, or one a course's mesh named.
    bool IsCourseMaterial(const Material& material) const;

    Zek::TArray<MaterialLib> mMaterialLibs;
    Zek::THashMap<Zek::CStr, Material*> mMaterials{256};
    Zek::THashMap<Zek::CStr, Texture*> mTextures{128};
    Zek::TArray<ProgramDecl*> mProgramDecls;  // searched newest first
    Zek::TArray<ShaderDecl*> mShaderDecls;
    Zek::THashMap<int32_t, ShaderEntry> mShaders{128};
    Zek::THashMap<int32_t, ProgramEntry> mPrograms{128};
    Zek::THashMap<Zek::CStr, Mesh*> mMeshes{128};
    Zek::THashMap<Zek::CStr, GltfModel*> mGltfModels{128};
    std::mutex mPreparedLock;
    // Each with the function that deletes it: null when its preparation failed.
    using PreparedModel = std::unique_ptr<GltfPrepared, void (*)(GltfPrepared*)>;
    using PreparedSound = std::unique_ptr<SoundWave, void (*)(SoundWave*)>;
    std::map<std::string, PreparedModel> mPreparedModels;
    // The names of mGltfModels, for the worker that prepares models.
    std::set<std::string> mLoadedModelNames;
    std::map<std::string, PreparedSound> mPreparedSounds;
    std::map<std::string, std::shared_ptr<const Zek::TArray<MeshData>>> mPreparedMeshes;
    // The libraries loaded on demand (mMaterialLibs' of load number 1), for the worker that prepares meshes.
    std::set<std::string> mDemandLibraries;
    Zek::THashMap<Zek::CStr, CSound*> mSounds;
    Zek::THashMap<Zek::CStr, Font*> mFonts;
    Zek::THashMap<Zek::CStr, Video*> mVideos;
    Texture* mDefaultTextures[4] = {};
    int32_t mNextLibraryId = 0;
    int32_t mNextLoadNumber = 2;
};

extern ResourceFactory gResourceFactory;

// The course folder; while set it is also a file search path.
void SetCoursePath(const char* path);
const Zek::CStrL& GetCoursePath();
Zek::CStrL MakeCoursePath(const char* subPath, const char* fileName);
const char* StripCoursePrefix(const char* path);

struct RenderTargetSlot
{
    Texture* texture = nullptr;
    int32_t renderbuffer = -1;
    bool owned = false;
    void Reset();
};

// A framebuffer with four attachment slots (0 colour 0, 1 colour 1, 2 depth, 3 stencil) whose textures
// and renderbuffers it creates and frees.
class RenderTarget
{
public:
    RenderTarget() = default;
    ~RenderTarget() = default;

    void Init(const char* name, int32_t width, int32_t height);
    void Release(bool destroyFrameBuffer);
    Texture* CreateAttachment(int slot, int format, uint8_t filter, uint8_t wrap);
    // False (slot left empty) when the renderer refuses the renderbuffer.
    bool CreateRenderbuffer(int slot, int format, int32_t samples);
    void AttachTexture(int slot, Texture* texture, bool owned);
    void AttachRenderbuffer(int slot, int32_t handle, bool owned);
    bool Check();

    FrameBuffer* frameBuffer = nullptr;
    Zek::CStr name;
    int32_t width = 0;
    int32_t height = 0;
    RenderTargetSlot slots[4];
};
