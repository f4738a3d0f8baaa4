#include "engine/render/ResourceFactory.h"

#include "engine/render/Font.h"
#include "engine/render/Mesh.h"
#include "engine/render/Program.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceLoader.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/Texture.h"

#include "engine/core/CourseBudget.h"
#include "engine/core/CourseNames.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <strings.h>

ResourceFactory gResourceFactory;

namespace
{

// Folder of the open course, empty when there is none. While it is not empty it is also registered
// as a search path; SetCoursePath keeps the two in step.
Zek::CStrL gCoursePath;

// Keys of the program and shader caches are hashes: a different program may already sit under a key, so
// a request walks on to the next key until it finds its own program or a free key.
constexpr int kMaxKeyProbes = 64;

// Absent text and empty text are different values here: an entry stored without a macro matches a
// null request but not a request for "". The has-flag is needed because the stored string alone
// cannot tell the two apart.
bool SameOptionalText(bool hasA, const Zek::CStringBase& a, const char* b)
{
    if (hasA != (b != nullptr))
        return false;
    return !b || std::strcmp(a.GetBuffer(), b) == 0;
}

// Logs only. The object stays alive and in its cache.
void ReportLeak(const char* kind, const Resource* r)
{
    gLog.Warning("%s '%s' (ref count = %d) was not released", kind, r->GetName().GetBuffer(), r->GetRefCount());
}

// The option text a shader is specialised with: the material's option names, else its extra macro text.
const char* ShaderOptionText(const Material* material)
{
    // The result may be null, which GetShader passes to the key hash and stores as "no option
    // text". A material's options win outright over its optionText; the two are not joined.
    if (!material)
        return nullptr;
    if (!material->options.IsEmpty())
        return material->options.GetBuffer();
    return material->optionText;
}

// The upload request for parsed or caller-supplied pixels; KTX data keeps its flag.
TextureCreateInfo MakeCreateInfo(const char* name, const TextureData& data, uint8_t filter, uint8_t wrap,
                                 uint32_t flags, int maxSize)
{
    // The request borrows: info.data is the caller's pixel pointer, not a copy, so the pixels must
    // live until the upload has consumed them.
    TextureCreateInfo info;
    info.name = name;
    info.width = data.width;
    info.height = data.height;
    info.mipCount = data.mipCount;
    info.depth = data.depth;
    info.type = data.type;
    info.dataFormat = data.format;
    info.filter = filter;
    info.wrap = wrap;
    info.data = data.pixels;
    info.maxSize = maxSize;
    info.flags = static_cast<int32_t>(flags | (data.flag ? uint32_t(TEXREQ_KTX) : 0u));
    return info;
}

// Libraries loaded for a course name files that must stay inside the course and content folders: the
// course's own library (load number 0) and those loaded on demand for the materials its meshes name
// (load number 1). A name that leaves them is refused with the loader's log line: a texture becomes
// "$default" (as a missing file would), a shader file becomes no file (the program fails to build).
bool IsCourseLibrary(int loadNumber)
{
    // CreateDefaultTextures starts the automatic load numbers at 2, so a library loaded with -1 as
    // its number does not count as a course library.
    return loadNumber == 0 || loadNumber == 1;
}

// Rewrites the name in place while the library is being parsed, before any material is built or
// program compiled from it, so later steps work with the replaced name. An accepted name is left
// as it is.
void KeepContained(Zek::CStr& name, const char* fallBack, const char* library)
{
    if (!Zek::IsContainedFileName(name.GetBuffer(), 0, library))
        name = fallBack;
}

}  // namespace

ResourceFactory::ResourceFactory() = default;

// Frees the declarations, which LoadMaterialLib allocated with new. Cached textures, materials and
// programs are not freed here: they end through their Release functions.
ResourceFactory::~ResourceFactory()
{
    for (ProgramDecl* d : mProgramDecls)
        delete d;
    for (ShaderDecl* d : mShaderDecls)
        delete d;
}

// True means that this call dropped the last reference and the caller must now destroy the object;
// nothing is destroyed here. False covers a null pointer, a count that was already zero, and
// references that others still hold.
bool ResourceFactory::Release(Resource* resource)
{
    if (!resource)
        return false;
    // Tested before the decrement, so releasing an unreferenced object is reported instead of
    // taking its count below zero.
    if (resource->GetRefCount() == 0)
    {
        gLog.Warning("Resource refcount==0 (%s). Maybe this resource was NOT aquired with gResourceFactory and should "
                     "thus NOT be released by gResourceFactory",
                     resource->GetName().GetBuffer());
        return false;
    }
    return resource->IsZeroAfterDecRef();
}

// Puts the built-in textures in the cache under their "$" names, where GetTexture finds them
// without looking for a file. Each call leaves one reference in mDefaultTextures, which
// ReportLeaks gives back.
void ResourceFactory::CreateDefaultTextures()
{
    static const uint8_t kDefault[16] = {255, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    uint8_t white[16], black[16], flat[16];
    std::memset(white, 255, sizeof(white));
    std::memset(flat, 128, sizeof(flat));
    // Every fourth byte (i = 3, 7, 11, 15) is 255 and the others 0, so each of the four texels has
    // its last channel full and its first three at zero.
    for (int i = 0; i < 16; ++i)
        black[i] = (i % 4 == 3) ? 255 : 0;
    mDefaultTextures[0] =
        CreateTexture("$default", TEX_2D, PF_8888, 2, 2, 1, FILTER_NEAREST, WRAP_CLAMP, kDefault, 0x9);
    mDefaultTextures[1] = CreateTexture("$white", TEX_2D, PF_8888, 2, 2, 1, FILTER_LINEAR, WRAP_CLAMP, white, 0x9);
    mDefaultTextures[2] = CreateTexture("$black", TEX_2D, PF_8888, 2, 2, 1, FILTER_LINEAR, WRAP_CLAMP, black, 0x9);
    mDefaultTextures[3] = CreateTexture("$flat_dxt5nm", TEX_2D, PF_8888, 2, 2, 1, FILTER_LINEAR, WRAP_CLAMP, flat, 0x1);
    // Library ids restart at 0 and automatic load numbers at 2, because load numbers 0 and 1 are
    // reserved for the course's own and the on-demand libraries.
    mNextLibraryId = 0;
    mNextLoadNumber = 2;
    // Texture loading starts here; the streamer that zone loading starts later decodes with the same code.
    Image_InstallStreamSteps();
}

// Meant for shut-down, after the users have released their objects and UnloadMaterialLib has run:
// a library's materials stay in the cache even with no references, so those still loaded would be
// listed as leaks.
void ResourceFactory::ReportLeaks()
{
    for (const auto& e : mMeshes)
        ReportLeak("Mesh", e.value);
    for (const auto& e : mMaterials)
        ReportLeak("Material", e.value);
    for (const auto& e : mFonts)
        ReportLeak("Font", e.value);
    for (const auto& e : mPrograms)
        ReportLeak("Program", e.value.program);
    for (const auto& e : mShaders)
        ReportLeak("Shader", e.value.shader);
    // The factory's own references go before the texture cache is walked, so a built-in texture is
    // listed only if somebody else still holds it.
    for (Texture*& t : mDefaultTextures)
    {
        if (t)
            ReleaseTexture(&t);
        // ReleaseTexture leaves the pointer untouched when the cache does not know the texture, so
        // it is cleared here for that case too.
        t = nullptr;
    }
    for (const auto& e : mTextures)
        ReportLeak("Texture", e.value);
    ShaderSource_DeleteAll();
}

// ---------------------------------------------------------------------------------------------------------
// Textures

Texture* ResourceFactory::GetTexture(const char* name, uint8_t filter, uint8_t wrap, uint32_t flags, bool fallBack,
                                     int maxSize)
{
    // A null name becomes the empty one, which LoadTexture refuses, so such a request ends in the
    // fall-back or in null.
    if (!name)
        name = "";
    // The name alone is the key. The first request decides filter, wrap and flags; a later one
    // with other values shares the same texture and, unless it is marked TEXREQ_BUILTIN, causes a
    // warning.
    if (Texture* cached = mTextures.FindValue(name))
    {
        if (!(cached->flags & TEXREQ_BUILTIN) &&
            (cached->filter != filter || cached->wrap != wrap || cached->flags != flags))
            gLog.Warning("Same texture uses different parameters: '%s'", name);
        cached->AddRef();
        return cached;
    }
    // LoadTexture has already cached the texture and added the caller's reference, so none is
    // added here.
    if (Texture* loaded = LoadTexture(name, filter, wrap, flags, maxSize, fallBack))
        return loaded;
    // "$default" itself is the last resort: without it there is nothing to fall back on.
    if (fallBack && std::strcmp(name, "$default") != 0)
        return GetTexture("$default", FILTER_DEFAULT, WRAP_REPEAT, 0, true, 0);
    return nullptr;
}

// One texture file read, parsed and decoded (on the loader's worker for a course's picture, else at the
// call), then handed to the GPU. The file's bytes and the decoded pixels take their share of the course's
// budget while they are held; the texture takes what it holds on the GPU for as long as it lives.
struct ResourceFactory::TextureLoad
{
    Zek::CStr name;  // as requested (the cache's key)
    // The file name actually opened, as Image_MapCompressedFileName gives it. It can differ from
    // name, which is why both are kept.
    Zek::CStrL mapped;
    uint8_t filter = 0;
    uint8_t wrap = 0;
    uint32_t flags = 0;
    int maxSize = 0;
    // Filled while the file is read and parsed; TakeGpu charges the GPU share to the same piece.
    ImageCharge budget;
    // data.pixels can point into this object's bytes (Read tests for exactly that), so it must
    // live until the last row is uploaded. The queued callbacks keep the whole load alive for
    // that.
    Zek::CFile_Memory file;
    TextureData data;
    // Stays false when the file was skipped, missing or could not be parsed. The later steps test
    // only this flag, so all three cases end the same way.
    bool parsed = false;
    float mean[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool meanKnown = false;

    // The stand-in the deferred picture is uploaded into (a reference of the load's own, let go when the load
    // is done or dropped), and where its upload stands.
    ~TextureLoad()
    {
        if (texture)
            gResourceFactory.ReleaseTexture(&texture);
    }
    Texture* texture = nullptr;
    // Taken by TakeGpu and moved into the texture by Finished, so until the upload succeeds the
    // charge belongs to the load.
    Zek::CourseCharge gpu;
    TextureUpload upload;
    // The upload step is called many times; this flag makes TakeGpu and BeginTextureUpload run
    // once.
    bool uploading = false;

    // Opens, charges, reads and decodes the file: on the loader's worker for a course's picture. The file is
    // looked up once, as the thread's namer looks it up, and charged as the piece it turns out to be.
    void Read()
    {
        // A picture whose every asker let it go while it waited (the course was left) is not read.
        if (texture && texture->GetRefCount() <= 1)
            return;
        int size = 0;
        char* bytes = Zek::LoadFileCharged(mapped.GetBuffer(), &size, Zek::FILE_KIND_TEXTURE, budget.piece,
                                           budget.charge, "a texture file");
        if (!bytes)
        {
            // When no bytes come back, size carries the reason. READALL_TOO_LARGE adds no warning
            // here.
            if (size != Zek::READALL_TOO_LARGE)
                gLog.Warning("Failed to load texture: %s", mapped.GetBuffer());
            return;
        }
        // Ownership of the bytes passes to file, so no path below has to free them.
        file.SetData(mapped.GetBuffer(), bytes, size, Zek::CFile_Memory::OWNED_NEW);
        parsed = TextureData_Parse(data, file, (flags & TEXREQ_NO_FLIP) == 0, IMAGE_TEXTURE, &budget);
        // A decoded picture's mean colour, for the far look of the ground (the landscape's detail textures).
        if (parsed && file.GetData() == data.pixels)
            meanKnown = TextureData_MeanColor(data, mean);
    }

    // False (logged) when what the GPU would hold passes what is left of the budget.
    bool TakeGpu()
    {
        // Call it after a successful parse, since width, height and format are known only then.
        // The text in what names the item for the budget's message.
        char what[96];
        std::snprintf(what, sizeof(what), "a texture of %d x %d %s on the GPU", data.width, data.height,
                      PixelFormat_GetInfo(data.format).name);
        // The mip request is passed along because a chain that will be generated takes GPU memory
        // although the file's pixels do not contain it.
        return gpu.Take(budget.piece, TextureData_GpuBytes(data, (flags & TEXREQ_GEN_MIPS) != 0), what);
    }

    // Call it once all the pixels are in. Moving the charge into the texture ties it to the
    // texture's lifetime instead of the load's, which ends soon after.
    void Finished(Texture* t)
    {
        t->budget = std::move(gpu);
        // Without a known mean the texture's own fields are left alone, so a reader must test
        // meanKnown before using meanColor.
        if (meanKnown)
        {
            std::memcpy(t->meanColor, mean, sizeof(mean));
            t->meanKnown = true;
        }
    }
};

Texture* ResourceFactory::LoadTexture(const char* name, uint8_t filter, uint8_t wrap, uint32_t flags, int maxSize,
                                      bool fallBack)
{
    if (!gRenderer || !*name)
        return nullptr;
    // Shared ownership, because the deferred path gives the same load to two queued callbacks. On
    // the direct path it dies at the return, together with the file's bytes.
    auto load = std::make_shared<TextureLoad>();
    load->name = name;
    load->mapped = Image_MapCompressedFileName(name);
    load->filter = filter;
    load->wrap = wrap;
    load->flags = flags;
    load->maxSize = maxSize;
    // A course's picture (one the course names, or one whose path lies in the course) is opened, read and
    // decoded off the frame while a stand-in takes its place: which it is is known without the disc. A caller
    // that wants no fall-back must see a failure as one, so its pictures load here.
    const bool ofCourse =
        Zek::CourseNamer_Current().IsCourse() || Zek::CourseBudget_IsCoursePath(load->mapped.GetBuffer());
    // The loader must be running, since nothing else would carry out the queued steps; without it
    // even a course's picture is read and uploaded within this call.
    if (fallBack && ofCourse && gResourceLoader.IsRunning())
        return DeferTexture(load);

    // The direct path makes the same steps as the deferred one, in the same order: read, charge
    // the GPU share, upload. Charging first means a refused picture never reaches the renderer.
    load->Read();
    if (!load->parsed || !load->TakeGpu())
        return nullptr;
    Texture* texture = gRenderer->CreateTexture(
        MakeCreateInfo(name, load->data, filter, wrap, flags, maxSize));
    if (!texture)
    {
        gLog.Warning("Failed to upload texture: %s\n", load->file.GetName().GetBuffer());
        return nullptr;
    }
    // The texture enters the cache only after it is complete, then takes the caller's reference.
    // On each failure above nothing was inserted, so a later request tries the file again.
    load->Finished(texture);
    mTextures.Insert(name, texture);
    texture->AddRef();
    return texture;
}

// Returns a usable texture at once. It is cached under the real name, so later requests share it,
// and BeginTextureUpload changes the storage inside the same object, so every holder sees the
// picture arrive without asking again.
Texture* ResourceFactory::DeferTexture(const std::shared_ptr<TextureLoad>& load)
{
    // The stand-in looks as "$default" does until the picture is in, or for good when it never comes.
    static const uint8_t kStandIn[16] = {255, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    TextureCreateInfo info;
    info.name = load->name.GetBuffer();
    info.width = info.height = 2;
    info.dataFormat = PF_8888;
    info.filter = load->filter;
    info.wrap = load->wrap;
    info.data = kStandIn;
    info.flags = static_cast<int32_t>(load->flags & ~uint32_t(TEXREQ_GEN_MIPS | TEXREQ_SRGB));
    Texture* texture = gRenderer->CreateTexture(info);
    if (!texture)
        return nullptr;
    // Restores the requested flags, so that GetTexture's comparison finds no difference when the
    // same request comes again.
    texture->flags = load->flags;
    mTextures.Insert(load->name, texture);
    // The count is now 2. If a second user asks it becomes 3; when both let go it is back to 1,
    // the load's own, which the tests for a count of 1 or less read as "nobody wants it any more".
    texture->AddRef();  // the caller's
    texture->AddRef();  // the load's, until it is done
    load->texture = texture;
    // The first callback reads the file on the worker; the second runs with a slice of upload
    // bytes until it returns true. Both hold the shared load, but the factory is captured as a
    // plain pointer and must outlive the queue.
    gResourceLoader.Queue([load] { load->Read(); },
                          [this, load](int64_t& slice)
                          {
                              const bool done = ContinueDeferredTexture(*load, slice);
                              // Gives back the load's reference only after the last upload step.
                              // If all users have left meanwhile, this is the last reference and
                              // the texture is destroyed here.
                              if (done)
                                  ReleaseTexture(&load->texture);
                              return done;
                          });
    return texture;
}

bool ResourceFactory::ContinueDeferredTexture(TextureLoad& load, int64_t& slice)
{
    Texture* t = load.texture;
    // Whoever asked for it may have let it go meanwhile: the upload is not worth making.
    if (t->GetRefCount() <= 1)
        return true;
    if (!load.uploading)
    {
        if (!load.parsed || !load.TakeGpu())
            return true;
        // info is a local, but the pixels it points to belong to load and so outlast this call, as
        // BeginTextureUpload requires.
        const TextureCreateInfo info =
            MakeCreateInfo(load.name.GetBuffer(), load.data, load.filter, load.wrap, load.flags, load.maxSize);
        if (!gRenderer->BeginTextureUpload(t, info, load.upload))
        {
            gLog.Warning("Failed to upload texture: %s\n", load.file.GetName().GetBuffer());
            return true;
        }
        load.uploading = true;
    }
    // Lowers slice by the bytes it hands over. It sends at least one row a call, so a row larger
    // than the slice still gets through and the upload cannot stall.
    if (!gRenderer->ContinueTextureUpload(t, load.upload, slice))
        return false;
    load.Finished(t);
    return true;
}

// Looks in the cache and never loads a file. Unlike FindMaterial it adds a reference, also to the
// "$default" fall-back, so the result must be released.
Texture* ResourceFactory::FindTexture(const char* name, bool fallBack)
{
    Texture* t = mTextures.FindValue(name ? name : "");
    if (!t && fallBack)
        t = mTextures.FindValue("$default");
    if (t)
        t->AddRef();
    return t;
}

Texture* ResourceFactory::GetTextureFromRef(const TextureRef& ref)
{
    // The reference's switches become request flags: with srgb and genMipMaps both set the request
    // carries TEXREQ_SRGB and TEXREQ_GEN_MIPS. It always allows the fall-back, so a missing file
    // gives "$default" and not null.
    const uint32_t flags = (ref.srgb ? uint32_t(TEXREQ_SRGB) : 0u) | (ref.genMipMaps ? uint32_t(TEXREQ_GEN_MIPS) : 0u);
    return GetTexture(ref.name.GetBuffer(), ref.filter, ref.tile ? WRAP_REPEAT : WRAP_CLAMP, flags, true, 0);
}

Texture* ResourceFactory::CreateTexture(const char* name, int type, int format, int32_t width, int32_t height,
                                        int32_t mipCount, uint8_t filter, uint8_t wrap, const void* pixels,
                                        uint32_t flags)
{
    // Wraps loose parameters in a TextureData so that both creation calls share one path. The
    // const_cast is there because the pixels field is not const.
    TextureData data;
    data.pixels = static_cast<uint8_t*>(const_cast<void*>(pixels));
    data.width = width;
    data.height = height;
    data.depth = 0;
    data.mipCount = mipCount;
    data.format = static_cast<uint8_t>(format);
    data.type = static_cast<uint8_t>(type);
    return CreateTextureFromData(name, data, filter, wrap, flags);
}

Texture* ResourceFactory::CreateTextureFromData(const char* name, const TextureData& data, uint8_t filter, uint8_t wrap,
                                                uint32_t flags, int maxSize)
{
    if (!name)
        name = "";
    // An existing name wins: the new pixels are ignored and the caller gets the cached texture
    // with a reference of its own.
    if (Texture* existing = mTextures.FindValue(name))
    {
        gLog.Report(Zek::CLog::Report_Warning, "Tried to create texture '%s' which already exist", name);
        existing->AddRef();
        return existing;
    }
    Texture* texture = nullptr;
    // The refused cases leave texture null and so join the renderer's failures in the fall-back
    // below.
    if (!*name)
    {
        gLog.Warning("Tried to create texture without name");
    }
    else if (flags & TEXREQ_CUBE)
    {
        gLog.Warning("CUBESIDES not supported yet");
    }
    else if (gRenderer)
    {
        texture = gRenderer->CreateTexture(MakeCreateInfo(name, data, filter, wrap, flags, maxSize));
    }
    if (!texture)
    {
        // "$default" cannot stand in for itself, so its own failure is returned as null.
        if (std::strcmp(name, "$default") == 0)
            return nullptr;
        return GetTexture("$default", FILTER_DEFAULT, WRAP_REPEAT, 0, true, 0);
    }
    mTextures.Insert(name, texture);
    texture->AddRef();
    return texture;
}

// Clears the caller's pointer in every case but one: a texture whose count reached zero but whose
// name the cache does not know is neither destroyed nor cleared.
void ResourceFactory::ReleaseTexture(Texture** texture)
{
    if (!texture || !*texture)
        return;
    if (!Release(*texture))
    {
        *texture = nullptr;
        return;
    }
    // The cache entry goes before the object, so no lookup can return a destroyed texture. By now
    // the count is zero, which DestroyTexture demands.
    const Zek::CStr name((*texture)->GetName());
    if (!mTextures.Remove(name, true))
        return;  // not ours: the caller's pointer stays as it was
    if (gRenderer)
        gRenderer->DestroyTexture(*texture);
    *texture = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Materials

Material* ResourceFactory::FindMaterial(const char* name) const
{
    // A plain lookup: it adds no reference and builds nothing, so the result may have no resources
    // yet. Use GetMaterial for drawing.
    return mMaterials.FindValue(name ? name : "");
}

// Load number 0 is the course's own library. Number 1 is shared by every library that meshes ask
// for, the game's as well as the course's, so there the library's path decides.
bool ResourceFactory::IsCourseMaterial(const Material& material) const
{
    for (const MaterialLib& lib : mMaterialLibs)
        if (lib.libraryId == material.libraryId)
            return lib.loadNumber == 0 ||
                   (lib.loadNumber == 1 && !Zek::IsGameContentPath(Zek::NormalizedPath(lib.fileName.GetBuffer()).GetBuffer()));
    return false;
}

// The part after the dot is the material, the part before it the library: "trees/oak.bark" gives
// "trees/oak.smt". A name without a dot names no library and gives an empty string.
Zek::CStrL ResourceFactory::DemandMaterialLibrary(const char* name)
{
    if (!name || !std::strchr(name, '.'))
        return Zek::CStrL();
    Zek::CStrL lib = StripExtension(name);
    if (!lib.IsEmpty())
        lib.Append(".smt");
    return lib;
}

Material* ResourceFactory::GetMaterial(const char* name, bool fallBack, const char* optionText)
{
    if (!name)
        name = "";
    // Loading a library only parses its materials, so one found here may still be unbuilt.
    Material* m = mMaterials.FindValue(name);
    if (!m)
    {
        const Zek::CStrL lib = DemandMaterialLibrary(name);
        if (!lib.IsEmpty())
        {
            bool loaded = false;
            // For "trees/oak.bark" this looks for "trees/oak.smt" among the libraries with load
            // number 1. If it is there, the lookup above has already shown that it lacks the
            // material.
            for (const MaterialLib& l : mMaterialLibs)
                loaded = loaded || (l.loadNumber == 1 && l.fileName == lib.GetBuffer());
            // A library already loaded on demand that lacks the name would only repeat its warnings. The
            // name comes from a mesh file: its library stays inside the course and content folders.
            if (!loaded && Zek::IsContainedFileName(lib.GetBuffer(), 0, "Material library") &&
                LoadMaterialLib(lib.GetBuffer(), 1) == 1)
                m = mMaterials.FindValue(name);
        }
    }
    // A count of zero means that the material has no resources: it was never built, or
    // ReleaseMaterial dropped them with the last user. optionText therefore counts only for the
    // request that builds; while the material is in use, others share it as it is.
    if (m && m->GetRefCount() == 0)
    {
        if (optionText && *optionText)
        {
            // optionText is a C string from strdup, hence free. It must be replaced before Build,
            // because ShaderOptionText reads it when the shader is chosen.
            std::free(m->optionText);
            m->optionText = strdup(optionText);
        }
        // A material of the course's libraries names the course's files, whoever asks for it (a pin's flag, a
        // tee marker the round sets out).
        const Zek::CourseNaming naming(IsCourseMaterial(*m) ? Zek::CourseNamer_OfOpenCourse()
                                                            : Zek::CourseNamer_Current());
        // The naming object above must stay in scope across Build: LoadTexture asks
        // CourseNamer_Current whether a picture is the course's.
        if (!m->Build())
        {
            // Lets go of whatever the failed build had already acquired. The material stays in the
            // cache with a count of zero, so the next request tries again.
            m->ReleaseResources();
            m = nullptr;
        }
    }
    if (m)
    {
        m->AddRef();
        return m;
    }
    if (fallBack)
    {
        gLog.Warning("Failed to load material: %s", name);
        // The recursive call passes false, so a missing "$default" material ends in null and not
        // in endless recursion.
        return GetMaterial("$default", false, nullptr);
    }
    return nullptr;
}

// Does not look at the reference count; its callers do so first. The material is destroyed only if
// the cache held its name.
void ResourceFactory::RemoveMaterial(Material* material)
{
    const Zek::CStr name(material->GetName());
    if (mMaterials.Remove(name, true))
        Material_Destroy(material);
}

void ResourceFactory::ReleaseMaterial(Material** material)
{
    if (!material || !*material)
        return;
    if (Release(*material))
    {
        (*material)->ReleaseResources();
        // A negative libraryId marks a material made by CopyMaterial, which no library will ever
        // free, so it goes with its last reference. A library's material stays in the cache,
        // without resources, and can be built again.
        if ((*material)->libraryId < 0)
            RemoveMaterial(*material);
    }
    *material = nullptr;
}

// Parses the library and registers what it declares; nothing is built or compiled yet. Returns the
// load number, the handle for UnloadMaterialLib, or -1 when the file cannot be read. Several
// libraries may share one number and are then unloaded together.
int ResourceFactory::LoadMaterialLib(const char* path, int loadNumber)
{
    auto doc = std::make_unique<Zek::CXmlDocument>();
    Zek::CXmlNode* root = doc->LoadFile(path);
    if (!root)
    {
        gLog.Warning("Could not load material lib: '%s'", path);
        return -1;
    }
    MaterialLib lib;
    lib.fileName = path;
    // -1 asks for a fresh number: after CreateDefaultTextures the first such library gets 2 and
    // the next 3. The library id is new for each file even when the load number is shared.
    lib.loadNumber = loadNumber == -1 ? mNextLoadNumber++ : loadNumber;
    lib.libraryId = mNextLibraryId++;
    Zek::CStrL prefix;
    if (lib.loadNumber == 1)
    {
        // On-demand materials are stored under their full name: "trees/oak.smt" gives the prefix
        // "trees/oak.", and its material "bark" becomes "trees/oak.bark", the name GetMaterial
        // looks for after loading.
        prefix = StripExtension(path);
        prefix.Append(".");
    }

    for (Zek::CXmlNode* child = root->GetFirstChild(); child; child = child->GetNext())
    {
        if (child->GetKind() != Zek::XML_ELEMENT)
            continue;
        const char* element = child->GetName();
        if (std::strcmp(element, "Mat") == 0)
        {
            Material* m = Material_Create();
            if (!m)
                continue;
            m->Read(child);
            if (IsCourseLibrary(lib.loadNumber))
                for (int i = 0; i < m->textureCount; ++i)
                    KeepContained(m->textureRefs[i].name, "$default", path);
            if (lib.loadNumber == 1)
            {
                Zek::CStrL full(prefix);
                full.Append(m->GetName());
                m->SetName(full.GetBuffer());
            }
            // Tested after the prefix is added, since the full name is the key. The first material
            // of a name stays and the later one is dropped; for declarations it is the other way
            // round, as they are searched from the newest.
            if (mMaterials.Find(m->GetName()))
            {
                gLog.Warning("Material with name '%s' already exist\n", m->GetName().GetBuffer());
                Material_Destroy(m);
                continue;
            }
            mMaterials.Insert(m->GetName(), m);
            m->libraryId = lib.libraryId;
            lib.materials.Add(m);
            continue;
        }
        // Reached only by elements other than materials, so EditorOnly on a "Mat" element has no
        // effect here.
        if (child->GetAttributeBool("EditorOnly", false))
            continue;
        const char* name = child->GetAttribute("Name", "");
        const uint8_t sortBin = SortBinFromText(child->GetAttribute("SortBin", ""));
        if (std::strcmp(element, "Program") == 0)
        {
            ProgramDecl* d = new ProgramDecl();
            d->name = name;
            d->libraryId = lib.libraryId;
            d->loadNumber = lib.loadNumber;
            d->sortBin = sortBin;
            // One "Shader" file serves both stages and takes precedence; "VS" and "FS" are read
            // only when it is absent or empty.
            const char* both = child->GetAttribute("Shader", "");
            if (*both)
            {
                d->vertexFile = both;
                d->fragmentFile = both;
            }
            else
            {
                d->vertexFile = child->GetAttribute("VS", "");
                d->fragmentFile = child->GetAttribute("FS", "");
            }
            const char* macro = child->GetAttribute("Macro", "");
            // An attribute spells a line break as a backslash followed by n. The text A\nB becomes
            // "A ", a line break and "B", and the step below adds the final line break. Reading
            // p[1] is fine at the last character, where it is the terminator.
            for (const char* p = macro; *p; ++p)
            {
                if (p[0] == '\\' && p[1] == 'n')
                {
                    d->macroText.Append(" \n");
                    ++p;
                }
                else
                {
                    d->macroText.AppendChar(*p);
                }
            }
            // CreateProgramFromDecl appends extra macro text directly behind this, so it must end
            // with a line break for that text to start on its own line.
            if (!d->macroText.IsEmpty() && d->macroText[d->macroText.Length() - 1] != '\n')
                d->macroText.AppendChar('\n');
            d->smText = child->GetAttribute("SM", "");
            if (IsCourseLibrary(lib.loadNumber))
            {
                KeepContained(d->vertexFile, "", path);
                KeepContained(d->fragmentFile, "", path);
            }
            mProgramDecls.Add(d);
        }
        else if (std::strcmp(element, "Shader") == 0)
        {
            ShaderDecl* d = new ShaderDecl();
            d->Parse(child, name, sortBin, lib.libraryId, lib.loadNumber);
            if (IsCourseLibrary(lib.loadNumber))
                KeepContained(d->file, "", path);
            mShaderDecls.Add(d);
        }
    }
    const int number = lib.loadNumber;
    if (lib.loadNumber == 1)
    {
        // mDemandLibraries is changed only under mPreparedLock, here and in UnloadMaterialLib;
        // keep to that in new code.
        std::lock_guard<std::mutex> lock(mPreparedLock);
        mDemandLibraries.insert(path);
    }
    // The library is added once its material list is complete. IsCourseMaterial can match its id
    // only from here on, so no material may be built inside the loop above.
    mMaterialLibs.Add(lib);
    return number;
}

void ResourceFactory::UnloadMaterialLib(int loadNumber)
{
    // -1 is what LoadMaterialLib returns on failure, so its result can be passed back here
    // unchecked.
    if (loadNumber == -1)
        return;
    for (MaterialLib& lib : mMaterialLibs)
    {
        if (lib.loadNumber != loadNumber)
            continue;
        for (Material* m : lib.materials)
        {
            // Users must release their materials before the library is unloaded: one that is still
            // referenced is kept in the cache and reported.
            if (m->GetRefCount() == 0)
                RemoveMaterial(m);
            else
                gLog.Warning("Could not delete material '%s' since ref count != 0", m->GetName().GetBuffer());
        }
        lib.materials.Clear();
    }
    // Runs backwards because RemoveAtShift moves the later entries down: removing index 3 of 5
    // puts the old entry 4, already visited, at 3. A forward loop would skip it.
    for (int32_t i = mProgramDecls.Count() - 1; i >= 0; --i)
    {
        if (mProgramDecls[i]->loadNumber == loadNumber)
        {
            delete mProgramDecls[i];
            mProgramDecls.RemoveAtShift(i);
        }
    }
    for (int32_t i = mMaterialLibs.Count() - 1; i >= 0; --i)
    {
        if (mMaterialLibs[i].loadNumber == loadNumber)
            mMaterialLibs.RemoveAtShift(i);
    }
    // All on-demand libraries share number 1 and have just gone together, so the whole set is
    // emptied.
    if (loadNumber == 1)
    {
        std::lock_guard<std::mutex> lock(mPreparedLock);
        mDemandLibraries.clear();
    }
}

// Copies by writing the source to an in-memory XML tree and reading it back, so the copy holds
// what Write and Read carry. With build it returns with one reference; without, it has none and no
// resources, and GetMaterial builds it on first use. Null for a null source, a name already taken
// or a failed build.
Material* ResourceFactory::CopyMaterial(Material* source, const char* newName, bool build)
{
    if (!newName)
        newName = "";
    if (!source)
    {
        gLog.Warning("Tried to copy NULL material to %s", newName);
        return nullptr;
    }
    if (mMaterials.Find(newName))
    {
        gLog.Warning("Failed to create material '%s'. Name already exist", newName);
        return nullptr;
    }
    auto doc = std::make_unique<Zek::CXmlDocument>();
    Zek::CXmlNode* root = doc->NewElement("Materials");
    doc->SetRoot(root);
    source->Write(root);
    Material* m = Material_Create();
    if (!m)
        return nullptr;
    m->Read(root->GetElement(0));
    m->SetName(newName);
    // Marks the copy as belonging to no library, which makes ReleaseMaterial destroy it with its
    // last reference.
    m->libraryId = -1;
    mMaterials.Insert(m->GetName(), m);
    if (build)
    {
        // A copy that cannot be drawn is of no use to the caller and nobody would release it.
        // A material of the course's libraries names the course's files, whoever asks for it (a pin's flag, a
        // tee marker the round sets out).
        const Zek::CourseNaming naming(IsCourseMaterial(*m) ? Zek::CourseNamer_OfOpenCourse()
                                                            : Zek::CourseNamer_Current());
        if (!m->Build())
        {
            m->ReleaseResources();
            RemoveMaterial(m);
            return nullptr;
        }
        m->AddRef();
    }
    return m;
}

// ---------------------------------------------------------------------------------------------------------
// Programs and shaders

ProgramDecl* ResourceFactory::FindProgramDecl(const char* name) const
{
    // Searches from the newest entry, so a library loaded later overrides an earlier declaration
    // of the same name.
    for (int32_t i = mProgramDecls.Count() - 1; i >= 0; --i)
    {
        if (mProgramDecls[i]->name == name)
            return mProgramDecls[i];
    }
    return nullptr;
}

ShaderDecl* ResourceFactory::FindShaderDecl(const char* name) const
{
    // The newest declaration wins here as well.
    for (int32_t i = mShaderDecls.Count() - 1; i >= 0; --i)
    {
        if (mShaderDecls[i]->name == name)
            return mShaderDecls[i];
    }
    return nullptr;
}

Program* ResourceFactory::GetProgram(const char* declName, const char* macroText)
{
    if (!declName)
        declName = "";
    uint32_t key = ProgramKeyHash(declName, 0, macroText);
    // The loop ends with key at the slot to use. If another program sits under key 100 and 101 is
    // free, the second probe breaks with key = 101 and the new program is stored there. Name and
    // macro text are compared because an equal key proves nothing.
    for (int probe = 0; probe < kMaxKeyProbes; ++probe, ++key)
    {
        ProgramEntry* found = nullptr;
        if (auto* e = mPrograms.Find(static_cast<int32_t>(key)))
            found = &e->value;
        if (!found)
            break;
        if (found->declName == declName && SameOptionalText(found->hasMacro, found->macroText, macroText))
        {
            found->program->AddRef();
            return found->program;
        }
        // The last of the 64 keys also belongs to another program: give up, since going on would
        // overwrite that entry.
        if (probe == kMaxKeyProbes - 1)
        {
            gLog.Warning("No free program key for '%s'", declName);
            return nullptr;
        }
    }
    const ProgramDecl* decl = FindProgramDecl(declName);
    if (!decl)
    {
        gLog.Warning("Could not find program declaration '%s'", declName);
        return nullptr;
    }
    return CreateProgramFromDecl(key, *decl, 0, macroText);
}

// Compiles with the declaration's macro text first and the extra text after it, then caches the
// program under the free key that GetProgram found. The program returns with the caller's
// reference.
Program* ResourceFactory::CreateProgramFromDecl(uint32_t key, const ProgramDecl& decl, uint32_t optionMask,
                                                const char* extraMacro)
{
    Zek::CStrL macro(decl.macroText);
    if (extraMacro)
        macro.Append(extraMacro);
    Program* program = ::CreateProgram(decl.name.GetBuffer(), decl.vertexFile.GetBuffer(),
                                       decl.fragmentFile.GetBuffer(), macro.GetBuffer(), decl.sortBin);
    if (!program)
        return nullptr;
    program->optionMask = optionMask;
    // Keeps the key actually used, which may lie past the hash after probing, so ReleaseProgram
    // finds the entry without searching.
    program->cacheKey = key;
    StdUniforms_Register(program);
    ProgramEntry entry;
    entry.program = program;
    entry.declName = decl.name;
    // Remembers whether macro text was given at all, so that SameOptionalText can tell null from
    // "".
    entry.hasMacro = extraMacro != nullptr;
    if (extraMacro)
        entry.macroText = extraMacro;
    mPrograms.Insert(static_cast<int32_t>(key), entry);
    program->AddRef();
    return program;
}

Shader* ResourceFactory::GetShader(const char* declName, Material* material, bool withShadowAndDepth,
                                   bool withInstancing)
{
    if (!declName)
        declName = "";
    ShaderDecl* decl = FindShaderDecl(declName);
    if (!decl)
    {
        gLog.Warning("Could not find shader declaration '%s'", declName);
        return nullptr;
    }
    Zek::ShaderClass* shaderClass = ShaderClass_Find(decl);
    if (!shaderClass)
    {
        gLog.Warning("Could not find shader class '%s'", decl->className.GetBuffer());
        return nullptr;
    }
    // The class turns the material's settings into option bits. Name, bits and option text
    // together identify a shader, so materials that agree in all three share one.
    const uint32_t mask = material ? shaderClass->GetOptionMask(material) : 0;
    const char* optionText = ShaderOptionText(material);
    uint32_t key = ProgramKeyHash(declName, mask, optionText);
    for (int probe = 0; probe < kMaxKeyProbes; ++probe, ++key)
    {
        ShaderEntry* found = nullptr;
        if (auto* e = mShaders.Find(static_cast<int32_t>(key)))
            found = &e->value;
        if (!found)
            break;
        Shader* s = found->shader;
        if (s->GetName() == declName && s->optionMask == mask &&
            SameOptionalText(found->hasOption, found->optionText, optionText))
        {
            s->AddRef();
            return s;
        }
        if (probe == kMaxKeyProbes - 1)
        {
            gLog.Warning("No free shader key for '%s'", declName);
            return nullptr;
        }
    }

    Zek::CStrL macro = shaderClass->GetDefines(mask);
    Zek::CStrL defines;
    MacrosToDefines(optionText, defines);
    macro.Append(defines);
    macro.Append(decl->macroText);
    // This program belongs to the shader alone: it does not enter mPrograms, and ReleaseShader
    // destroys it directly.
    Program* program =
        ::CreateProgram(declName, decl->file.GetBuffer(), decl->file.GetBuffer(), macro.GetBuffer(), decl->sortBin);
    if (!program)
        return nullptr;

    Shader* shader = new Shader();
    shader->SetName(declName);
    shader->program = program;
    shader->key = static_cast<int32_t>(key);
    shader->optionMask = mask;
    // A pointer, not a copy, so the declaration must outlive the shader.
    shader->declaration = decl;
    shader->shaderClass = shaderClass;
    program->optionMask = mask;
    program->cacheKey = key;
    ShaderEntry entry;
    entry.shader = shader;
    entry.hasOption = optionText != nullptr;
    if (optionText)
        entry.optionText = optionText;
    mShaders.Insert(static_cast<int32_t>(key), entry);
    shader->AddRef();

    StdUniforms_Register(program);
    if (gRenderer)
    {
        // Property i takes uniform slot STDU_FIRST_PROPERTY + i, so the third one (i = 2) gets
        // STDU_FIRST_PROPERTY + 2. The final false keeps quiet about properties the program has no
        // uniform for.
        for (int i = 0; i < decl->propertyCount; ++i)
            gRenderer->RegisterUniform(program, STDU_FIRST_PROPERTY + i, decl->properties[i].name.GetText(), false);
    }
    shaderClass->BindClassUniforms(shader);

    if (withShadowAndDepth)
    {
        // Each variant is an ordinary cached shader, for which this one holds a reference until
        // ReleaseShader. Passing false twice stops the recursion after one level; a variant that
        // cannot be built stays null.
        if (!decl->shadowName.IsEmpty())
            shader->shadowVariant = GetShader(decl->shadowName.GetBuffer(), material, false, false);
        if (!decl->depthName.IsEmpty())
            shader->depthVariant = GetShader(decl->depthName.GetBuffer(), material, false, false);
    }
    if (withInstancing && !decl->instancingName.IsEmpty())
        shader->instancingVariant = GetShader(decl->instancingName.GetBuffer(), material, false, false);
    return shader;
}

void ResourceFactory::ReleaseProgram(Program** program)
{
    if (!program || !*program)
        return;
    if (Release(*program))
    {
        auto* e = mPrograms.Find(static_cast<int32_t>((*program)->cacheKey));
        // The key alone is not enough: the entry must hold this very program, or another program's
        // entry would be removed. A mismatch is logged and nothing is destroyed.
        if (e && e->value.program == *program)
        {
            mPrograms.Remove(static_cast<int32_t>((*program)->cacheKey));
            if (gRenderer)
                gRenderer->DestroyProgram(*program);
        }
        else
        {
            gLog.Warning("Tried to remove non-existing element");
            gLog.Error("Could not find and remove '%s'\n", (*program)->GetName().GetBuffer());
        }
    }
    *program = nullptr;
}

void ResourceFactory::ReleaseShader(Shader** shader)
{
    if (!shader || !*shader)
        return;
    Shader* s = *shader;
    *shader = nullptr;
    if (!Release(s))
        return;
    // As for programs, the entry under the key must be this shader before anything is taken down.
    auto* e = mShaders.Find(s->key);
    if (!e || e->value.shader != s)
    {
        gLog.Warning("Tried to remove non-existing element");
        gLog.Error("Could not find and remove shader\n");
        return;
    }
    // Out of the cache first, so nothing can find the shader while it is taken apart. The variants
    // then lose the references GetShader took for them; a null variant returns at once.
    mShaders.Remove(s->key);
    ReleaseShader(&s->shadowVariant);
    ReleaseShader(&s->depthVariant);
    ReleaseShader(&s->instancingVariant);
    if (gRenderer && s->program)
        gRenderer->DestroyProgram(s->program);
    delete s;
}

// ---------------------------------------------------------------------------------------------------------
// Course folder

void SetCoursePath(const char* path)
{
    // Takes the path of a file in the course and keeps its folder; null counts as no course. An
    // unchanged folder returns below, so its search path is not registered twice.
    const Zek::CStrL folder = GetDirectory(path ? path : "");
    if (folder == gCoursePath)
        return;
    // The old folder leaves the search list before the new one joins, so files of two courses
    // cannot mix.
    if (!gCoursePath.IsEmpty())
    {
        Zek::RemoveSearchPath(gCoursePath.GetBuffer());
        gCoursePath.Clear();
    }
    gLog.Printf("Set course path: %s\n", folder.GetBuffer());
    gCoursePath = folder;
    // No course (a path without a folder) adds no search path: an empty one would stand for the root.
    if (!gCoursePath.IsEmpty())
        Zek::AddSearchPath(gCoursePath.GetBuffer());
}

const Zek::CStrL& GetCoursePath()
{
    return gCoursePath;
}

// Joins the parts as they are, without adding separators, so subPath has to bring its own trailing
// slash. Null parts are left out.
Zek::CStrL MakeCoursePath(const char* subPath, const char* fileName)
{
    Zek::CStrL path(gCoursePath);
    if (subPath)
        path.Append(subPath);
    if (fileName)
        path.Append(fileName);
    return path;
}

// Removes "courses/" (8 characters, any case) and the folder after it:
// "courses/Pine/trees/oak.dds" gives "trees/oak.dds". "courses/Pine" has no second slash and comes
// back unchanged. The result points into the argument, so it lives no longer than that.
const char* StripCoursePrefix(const char* path)
{
    if (!path || strncasecmp(path, "courses/", 8) != 0)
        return path;
    const char* slash = std::strchr(path + 8, '/');
    return slash ? slash + 1 : path;
}

// ---------------------------------------------------------------------------------------------------------
// Render targets

void RenderTargetSlot::Reset()
{
    // Something attached but not owned is merely forgotten. A slot holds a texture or a
    // renderbuffer, not both; handle 0 is valid, and -1 means none.
    if (owned && gRenderer)
    {
        if (texture)
            gRenderer->DestroyTexture(texture);
        else if (renderbuffer >= 0)
            gRenderer->DestroyRenderBuffer(renderbuffer);
    }
    texture = nullptr;
    renderbuffer = -1;
    owned = false;
}

void RenderTarget::Init(const char* targetName, int32_t w, int32_t h)
{
    // Drops the old attachments but keeps the framebuffer object for reuse. Init must come before
    // the Create calls, which take name, width and height from here.
    Release(false);
    if (!frameBuffer && gRenderer)
        frameBuffer = gRenderer->CreateFrameBuffer();
    name = targetName ? targetName : "";
    width = w;
    height = h;
}

void RenderTarget::Release(bool destroyFrameBuffer)
{
    // The framebuffer goes before the slots, so the attachments are no longer part of it when they
    // are deleted.
    if (destroyFrameBuffer && frameBuffer && gRenderer)
        gRenderer->DestroyFrameBuffer(frameBuffer);
    for (RenderTargetSlot& slot : slots)
        slot.Reset();
}

Texture* RenderTarget::CreateAttachment(int slot, int format, uint8_t filter, uint8_t wrap)
{
    // Indexed by slot: for a target named "shadow", slot 2 gives "shadow_Depth", and slot 0 keeps
    // the plain name.
    static const char* const kSuffixes[4] = {"", "_Color1", "_Depth", "_Stencil"};
    if (slot < 0 || slot > 3 || !gRenderer)
        return nullptr;
    Zek::CStrL textureName(name);
    textureName.Append(kSuffixes[slot]);
    Texture* t = gRenderer->CreateTexture2D(textureName.GetBuffer(), width, height, format, filter, wrap, nullptr);
    // The slot owns the texture, so the caller must not destroy the returned pointer. It is not in
    // the factory's cache either, so ReleaseTexture is not for it.
    if (t)
        AttachTexture(slot, t, true);
    return t;
}

bool RenderTarget::CreateRenderbuffer(int slot, int format, int32_t samples)
{
    if (slot < 0 || slot > 3 || !gRenderer)
        return false;
    const int handle = gRenderer->CreateRenderBuffer(width, height, format, samples);
    if (handle < 0)
    {
        gLog.Warning("Render target '%s': no renderbuffer for slot %d", name.GetBuffer(), slot);
        return false;
    }
    AttachRenderbuffer(slot, handle, true);
    return true;
}

void RenderTarget::AttachTexture(int slot, Texture* texture, bool owned)
{
    if (slot < 0 || slot > 3)
        return;
    // Frees what the slot owned before, so the texture passed in must not be the one the slot
    // already owns.
    slots[slot].Reset();
    slots[slot].texture = texture;
    slots[slot].owned = owned;
    if (!gRenderer)
        return;
    // The renderer attaches to whichever framebuffer is bound, so this one is bound for the call
    // and the previous one restored. The renderer has a single save slot, so the caller must not
    // have a push of its own open.
    gRenderer->PushFrameBuffer(frameBuffer, false);
    gRenderer->AttachTextureToRenderTarget(slot, texture, 0, true, 0);
    gRenderer->PopFrameBuffer();
}

void RenderTarget::AttachRenderbuffer(int slot, int32_t handle, bool owned)
{
    if (slot < 0 || slot > 3)
        return;
    // The rules of AttachTexture hold here too: the previous content is freed first, and the
    // binding goes through the renderer's one save slot.
    slots[slot].Reset();
    slots[slot].renderbuffer = handle;
    slots[slot].owned = owned;
    if (!gRenderer)
        return;
    gRenderer->PushFrameBuffer(frameBuffer, false);
    gRenderer->AttachRenderBufferToRenderTarget(slot, handle);
    gRenderer->PopFrameBuffer();
}

// Call it after the attachments are in place. The check works on the bound framebuffer, hence the
// push and pop; without a renderer the answer is false.
bool RenderTarget::Check()
{
    if (!gRenderer)
        return false;
    gRenderer->PushFrameBuffer(frameBuffer, false);
    const bool ok = gRenderer->CheckFrameBuffer();
    gRenderer->PopFrameBuffer();
    return ok;
}
