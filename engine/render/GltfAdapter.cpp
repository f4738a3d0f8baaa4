#include "engine/render/GltfAdapter.h"
#include "engine/render/GltfData.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

// What the file callbacks need: the model's folder, to keep buffer reads inside it, and the files already
// read for this model, each read once however many buffers name it.
struct FsContext
{
    std::string baseDir;  // with its trailing '/', or empty for the current folder
    std::map<std::string, std::vector<unsigned char>> read;
    const Zek::CoursePiece* piece = nullptr;
    Zek::CourseCharge* charge = nullptr;
    // A course's model reads the files its buffers name and nothing else: an image's file would be read
    // whole only to be dropped (the engine's materials name their own textures), outside the course's budget.
    bool onlyBufferFiles = false;
    std::set<std::string> bufferFiles;  // as the parser names them: the folder and the decoded URI
};

// A URI's %XX escapes and '+' read as the parser reads them, to name the file it will ask for.
std::string DecodedUri(const std::string& uri)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
    };
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i)
    {
        if (uri[i] == '+')
            out += ' ';
        else if (uri[i] == '%' && uri.size() > i + 2)
        {
            out += static_cast<char>((hex(uri[i + 1]) << 4) | hex(uri[i + 2]));
            i += 2;
        }
        else
            out += uri[i];
    }
    return out;
}

bool IsBufferFile(const FsContext& ctx, const std::string& path)
{
    return !ctx.onlyBufferFiles || ctx.bufferFiles.count(path) != 0;
}

// A buffer URI may name a file below the model's folder, nothing else: no absolute path, no "..", no
// scheme. Anything else would let a model file read arbitrary files of the machine.
bool IsInsideModelFolder(const FsContext& ctx, const std::string& path)
{
    if (path.compare(0, ctx.baseDir.size(), ctx.baseDir) != 0)
        return false;
    const std::string rest = path.substr(ctx.baseDir.size());
    if (rest.empty() || rest[0] == '/' || rest[0] == '\\' || rest.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= rest.size())
    {
        size_t end = rest.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = rest.size();
        if (rest.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool FsFileExists(const std::string& path, void* user)
{
    const FsContext& ctx = *static_cast<const FsContext*>(user);
    return IsInsideModelFolder(ctx, path) && IsBufferFile(ctx, path) && Zek::FileExists(path.c_str());
}

std::string FsExpandFilePath(const std::string& path, void*)
{
    return path;
}

bool FsReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user)
{
    const FsContext& ctx = *static_cast<const FsContext*>(user);
    if (!IsInsideModelFolder(ctx, path))
    {
        if (err)
            *err += "File outside the model's folder: " + path + "\n";
        return false;
    }
    if (!IsBufferFile(ctx, path))
        return false;
    FsContext& files = *static_cast<FsContext*>(user);
    auto known = files.read.find(path);
    if (known == files.read.end())
    {
        // The file's bytes are kept for the buffers that name it again; they were charged with the buffers.
        size_t size = 0;
        void* data = nullptr;
        if (Gltf_FileRead(path.c_str(), &size, &data) != GLTF_READ_SUCCESS)
        {
            if (err)
                *err += "File read error: " + path + "\n";
            return false;
        }
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        known = files.read.emplace(path, std::vector<unsigned char>(bytes, bytes + size)).first;
        std::free(data);
    }
    *out = known->second;
    return true;
}

bool FsWriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*)
{
    if (err)
        *err += "Writing is not supported\n";
    return false;
}

// Keeps images undecoded: the engine's materials name their own textures.
bool KeepImageUndecoded(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                        void*)
{
    return true;
}

// The GLB container checked before the parser sees it: header, then a JSON chunk and an optional BIN
// chunk, each lying inside the declared length, which lies inside the data.
bool IsSoundGlb(const uint8_t* bytes, size_t size)
{
    if (size < 20 || Zek::ReadLE32(bytes + 4) != 2)
        return false;
    const uint64_t total = Zek::ReadLE32(bytes + 8);
    if (total > size || total < 20)
        return false;
    const uint64_t jsonLength = Zek::ReadLE32(bytes + 12);
    if (Zek::ReadLE32(bytes + 16) != 0x4E4F534Au || 20 + jsonLength > total)
        return false;
    const uint64_t next = 20 + ((jsonLength + 3) & ~uint64_t(3));
    if (next + 8 <= total)
    {
        const uint64_t binLength = Zek::ReadLE32(bytes + next);
        if (next + 8 + binLength > total)
            return false;
    }
    return true;
}

// The parser turns "extras" and "extensions" into values by recursion, one call per level of nesting;
// a file nested deeper than any real model is refused before it can exhaust the stack.
constexpr int kMaxJsonDepth = 128;

bool JsonNestsTooDeeply(const uint8_t* text, size_t size)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i)
    {
        const uint8_t c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxJsonDepth)
                return true;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return false;
}

bool MentionsBuffer(const std::string& err)
{
    return err.find("Buffer") != std::string::npos || err.find("File read error") != std::string::npos ||
           err.find("File not found") != std::string::npos || err.find("outside the model") != std::string::npos ||
           err.find("File size mismatch") != std::string::npos;
}

// What the parser will hold of the buffers, from the file's JSON before it runs: every buffer's declared
// length (each gets its own copy), and once each the files they name (kept for the buffers that name them
// again). False when the JSON does not parse or a length is not a whole number of bytes.
bool DeclaredBufferBytes(const uint8_t* json, size_t size, int64_t& bytes, std::set<std::string>& files)
{
    bytes = 0;
    cJSON* root = cJSON_ParseWithLength(reinterpret_cast<const char*>(json), size);
    if (!root)
        return false;
    bool ok = true;
    files.clear();
    const cJSON* buffers = cJSON_GetObjectItemCaseSensitive(root, "buffers");
    for (const cJSON* b = cJSON_IsArray(buffers) ? buffers->child : nullptr; b && ok; b = b->next)
    {
        const cJSON* length = cJSON_GetObjectItemCaseSensitive(b, "byteLength");
        const double n = cJSON_IsNumber(length) ? length->valuedouble : -1.0;
        if (!(n >= 0.0 && n <= 9.0e15))
        {
            ok = false;
            break;
        }
        bytes += static_cast<int64_t>(n);
        const cJSON* uri = cJSON_GetObjectItemCaseSensitive(b, "uri");
        // A file the parser accepts holds exactly its first buffer's length.
        if (cJSON_IsString(uri) && uri->valuestring && std::strncmp(uri->valuestring, "data:", 5) != 0 &&
            files.insert(uri->valuestring).second)
            bytes += static_cast<int64_t>(n);
    }
    cJSON_Delete(root);
    return ok;
}

// Buffers that hold the same bytes become one: a file named by several buffers, and a GLB's buffers without a
// URI, which all begin at its binary chunk (the longest holds the others). Their views read the one kept.
void ShareDuplicateBuffers(tinygltf::Model& m)
{
    std::vector<int> keep(m.buffers.size());
    std::map<std::string, int> byUri;
    int chunk = -1;
    for (size_t i = 0; i < m.buffers.size(); ++i)
    {
        const std::string& uri = m.buffers[i].uri;
        keep[i] = static_cast<int>(i);
        if (uri.empty())
        {
            if (chunk < 0 || m.buffers[i].data.size() > m.buffers[static_cast<size_t>(chunk)].data.size())
                chunk = static_cast<int>(i);
        }
        else if (uri.compare(0, 5, "data:") != 0)
        {
            const auto found = byUri.emplace(uri, static_cast<int>(i));
            keep[i] = found.first->second;
        }
    }
    for (size_t i = 0; i < m.buffers.size(); ++i)
        if (m.buffers[i].uri.empty() && chunk >= 0)
            keep[i] = chunk;
    for (tinygltf::BufferView& view : m.bufferViews)
        if (view.buffer >= 0 && static_cast<size_t>(view.buffer) < keep.size())
            view.buffer = keep[static_cast<size_t>(view.buffer)];
    for (size_t i = 0; i < m.buffers.size(); ++i)
        if (keep[i] != static_cast<int>(i))
            std::vector<unsigned char>().swap(m.buffers[i].data);
}

int64_t HeldBufferBytes(const tinygltf::Model& m)
{
    int64_t bytes = 0;
    for (const tinygltf::Buffer& b : m.buffers)
        bytes += static_cast<int64_t>(b.data.size());
    return bytes;
}

}  // namespace

int Gltf_FileRead(const char* path, size_t* size, void** data)
{
    // A model and each of its buffers and pictures is read whole, within the cap of its kind.
    const Zek::ReadCap cap = Zek::FILE_KIND_MODEL;
    if (!size || *size == 0)
    {
        // The whole file: a packed archive entry is unpacked once, into the buffer handed out.
        int got = 0;
        char* whole = Zek::LoadFile(path, &got, Zek::FILE_STORAGE_MALLOC, cap);
        if (!whole)
            return got == Zek::READALL_NOT_OPENED ? GLTF_READ_FILE_NOT_FOUND : GLTF_READ_IO_ERROR;
        if (size)
            *size = static_cast<size_t>(got);
        *data = whole;
        return GLTF_READ_SUCCESS;
    }
    Zek::CFile file;
    if (!file.OpenForRead(path, cap))
        return file.WasRefused() ? GLTF_READ_IO_ERROR : GLTF_READ_FILE_NOT_FOUND;
    const size_t want = *size;
    // The model may ask for more bytes than the file holds; those are refused by the read below, but are
    // never allocated past the cap.
    if (want > static_cast<uint64_t>(cap.maxBytes))
    {
        gLog.Warning("File '%s' refused: %zu bytes, more than the %lld a file of its kind may hold (%s)", path, want,
                     static_cast<long long>(cap.maxBytes), cap.kind);
        return GLTF_READ_IO_ERROR;
    }
    void* memory = std::malloc(want > 0 ? want : 1);
    if (!memory)
        return GLTF_READ_IO_ERROR;
    const int got = want > 0 && want <= 0x7fffffff ? file.Read(memory, static_cast<int>(want)) : 0;
    if (got < 0 || static_cast<size_t>(got) != want)
    {
        std::free(memory);
        return GLTF_READ_IO_ERROR;
    }
    if (size)
        *size = want;
    *data = memory;
    return GLTF_READ_SUCCESS;
}

GltfData* GltfAdapter_Parse(const char* path, int* status, std::string* detail)
{
    *status = GLTF_PARSE_NOT_FOUND;
    Zek::CFile file;
    if (!path || !file.OpenForRead(path, Zek::FILE_KIND_MODEL, Zek::QPK_UNPACK_LATER))
        return nullptr;
    const Zek::CStrL resolved = file.GetResolvedPath();
    const int fileSize = file.GetSize();
    Zek::CoursePiece piece = Zek::CoursePiece_Of(file);
    Zek::CourseCharge charge;
    // The file's bytes are held while it is parsed.
    if (!charge.Take(piece, fileSize, "a model file"))
    {
        *status = GLTF_PARSE_REFUSED;
        return nullptr;
    }
    // The cap was checked as the file opened; within it the memory may still be short.
    std::vector<uint8_t> bytes;
    try
    {
        bytes.resize(fileSize > 0 ? static_cast<size_t>(fileSize) : 0);
    }
    catch (const std::bad_alloc&)
    {
        gLog.Warning("File '%s' refused: no memory for its %d bytes", path, fileSize);
        return nullptr;
    }
    if (fileSize < 0 || (fileSize > 0 && file.Read(bytes.data(), fileSize) != fileSize))
        return nullptr;
    file.Close();

    FsContext ctx;
    ctx.baseDir = GetDirectory(resolved.GetBuffer()).GetBuffer();
    std::string baseDir = ctx.baseDir;
    // The parser joins the folder and the URI with a '/' of its own.
    if (!baseDir.empty() && (baseDir.back() == '/' || baseDir.back() == '\\'))
        baseDir.pop_back();
    if (!ctx.baseDir.empty() && ctx.baseDir.back() == '\\')
        ctx.baseDir.back() = '/';

    // What the buffers will hold is taken before the parser allocates any of it.
    const bool glb = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    if (piece.ofCourse)
    {
        const bool sound = !glb || IsSoundGlb(bytes.data(), bytes.size());
        const uint8_t* json = glb ? bytes.data() + 20 : bytes.data();
        const size_t jsonSize = glb && sound ? Zek::ReadLE32(bytes.data() + 12) : bytes.size();
        int64_t declared = 0;
        std::set<std::string> uris;
        if (!sound || !DeclaredBufferBytes(json, jsonSize, declared, uris))
        {
            *status = GLTF_PARSE_FAILED;
            if (detail)
                *detail = "its JSON does not parse";
            return nullptr;
        }
        if (!charge.Take(piece, declared, "a model's buffers"))
        {
            *status = GLTF_PARSE_REFUSED;
            return nullptr;
        }
        ctx.onlyBufferFiles = true;
        for (const std::string& uri : uris)
            ctx.bufferFiles.insert((baseDir.empty() ? std::string() : baseDir + "/") + DecodedUri(uri));
    }

    GltfData* data = new GltfData();
    tinygltf::TinyGLTF loader;
    tinygltf::FsCallbacks fs = {FsFileExists, FsExpandFilePath, FsReadWholeFile, FsWriteWholeFile, &ctx};
    loader.SetFsCallbacks(fs);
    loader.SetImageLoader(KeepImageUndecoded, nullptr);

    std::string err, warn;
    bool ok = false;
    // The parser is a library that reports some damaged input by throwing; that must not end the program.
    try
    {
        if (glb ? IsSoundGlb(bytes.data(), bytes.size()) &&
                      JsonNestsTooDeeply(bytes.data() + 20, Zek::ReadLE32(bytes.data() + 12))
                : JsonNestsTooDeeply(bytes.data(), bytes.size()))
        {
            err = "JSON nested too deeply";
        }
        else if (glb)
        {
            if (IsSoundGlb(bytes.data(), bytes.size()))
                ok = loader.LoadBinaryFromMemory(&data->model, &err, &warn, bytes.data(),
                                                 static_cast<unsigned int>(bytes.size()), baseDir);
            else
                err = "Invalid GLB container";
        }
        else
        {
            ok = loader.LoadASCIIFromString(&data->model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<unsigned int>(bytes.size()), baseDir);
        }
    }
    catch (const std::exception& e)
    {
        ok = false;
        err = e.what();
    }
    catch (...)
    {
        ok = false;
        err = "unknown parser failure";
    }
    if (!ok)
    {
        *status = MentionsBuffer(err) ? GLTF_PARSE_BIN_FAILED : GLTF_PARSE_FAILED;
        if (detail)
            *detail = err;
        delete data;
        return nullptr;
    }
    // Each source once; what the model keeps is what it holds of the budget.
    ShareDuplicateBuffers(data->model);
    charge.Keep(HeldBufferBytes(data->model));
    data->piece = piece;
    data->charge = std::move(charge);
    *status = GLTF_PARSE_OK;
    return data;
}

void GltfAdapter_Free(GltfData* data)
{
    delete data;
}

int Gltf_NumComponents(int type)
{
    switch (type)
    {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
        return 4;
    case TINYGLTF_TYPE_MAT2:
        return 4;
    case TINYGLTF_TYPE_MAT3:
        return 9;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        return 0;
    }
}

int Gltf_ComponentSize(int componentType)
{
    switch (componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

bool Gltf_GetAccessorView(const GltfData& data, int accessorIndex, GltfAccessorView& view)
{
    const tinygltf::Model& m = data.model;
    if (accessorIndex < 0 || static_cast<size_t>(accessorIndex) >= m.accessors.size())
        return false;
    const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(accessorIndex)];
    const int components = Gltf_NumComponents(a.type);
    const int componentSize = Gltf_ComponentSize(a.componentType);
    if (components == 0 || componentSize == 0 || a.count > 0x7fffffffu)
        return false;
    GltfAccessorView v;
    v.count = static_cast<int64_t>(a.count);
    v.elementSize = components * componentSize;
    v.componentType = a.componentType;
    v.componentCount = components;
    v.normalized = a.normalized;
    v.sparse = a.sparse.isSparse;
    v.stride = v.elementSize;
    if (a.bufferView < 0)
    {
        view = v;  // all zeros
        return true;
    }
    if (static_cast<size_t>(a.bufferView) >= m.bufferViews.size())
        return false;
    const tinygltf::BufferView& bv = m.bufferViews[static_cast<size_t>(a.bufferView)];
    if (bv.buffer < 0 || static_cast<size_t>(bv.buffer) >= m.buffers.size())
        return false;
    const std::vector<unsigned char>& buffer = m.buffers[static_cast<size_t>(bv.buffer)].data;
    if (bv.byteOffset > buffer.size() || bv.byteLength > buffer.size() - bv.byteOffset)
        return false;
    if (bv.byteStride != 0)
    {
        if (bv.byteStride < static_cast<size_t>(v.elementSize) || bv.byteStride > 252)
            return false;
        v.stride = static_cast<int32_t>(bv.byteStride);
    }
    if (a.byteOffset > bv.byteLength)
        return false;
    if (v.count > 0)
    {
        const uint64_t needed = static_cast<uint64_t>(a.byteOffset) +
                                static_cast<uint64_t>(v.count - 1) * static_cast<uint64_t>(v.stride) +
                                static_cast<uint64_t>(v.elementSize);
        if (needed > bv.byteLength)
            return false;
    }
    v.data = buffer.data() + bv.byteOffset + a.byteOffset;
    view = v;
    return true;
}
