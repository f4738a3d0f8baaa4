#pragma once
// The glTF file-format layer under the importer. Parsing is done by the packaged tinygltf library;
// this adapter gives the importer what it needs of it: the file read through the engine's file
// system, buffers resolved next to the model, the parse outcome as one of a few statuses, and
// accessors as checked views that can never reach past their buffer.
//
// Images are not decoded here (materials come from the engine's material library); the library's own
// image decoder is replaced by one that only keeps the image's URI.
//
// The parsed file stays opaque here: tinygltf's header is several thousand lines of templates, and every
// file that reaches this one (the importer's callers, their tests) would otherwise parse it. Only the
// renderer's glTF sources see its layout, through GltfData.h.

#include <cstddef>
#include <cstdint>
#include <string>

// The parsed file with its buffers loaded (GltfData.h).
struct GltfData;

// Results of Gltf_FileRead.
enum GltfReadResult
{
    GLTF_READ_SUCCESS = 0,
    GLTF_READ_FILE_NOT_FOUND = 6,
    GLTF_READ_IO_ERROR = 7,
};

// Reads a file through the engine's file system into memory from malloc (freed with free). *size is the
// byte count wanted, or 0 for the whole file; it receives the count read.
int Gltf_FileRead(const char* path, size_t* size, void** data);

enum GltfParseStatus
{
    GLTF_PARSE_OK = 0,
    GLTF_PARSE_NOT_FOUND,   // the file itself cannot be read
    GLTF_PARSE_FAILED,      // not a glTF or GLB the parser accepts
    GLTF_PARSE_BIN_FAILED,  // a buffer (external file or data URI) cannot be loaded
    GLTF_PARSE_REFUSED,     // past the course's budget (logged)
};

// Parses the file (JSON, or GLB when the bytes start with "glTF") and loads every buffer; external
// buffers are looked up next to the file and must lie inside its folder. Null on failure, with the
// status set and the parser's own explanation in `detail` when given.
//
// Each file is read once however many buffers name it, and the model holds each source once: buffers that
// name one file, or a GLB's buffers that all take its binary chunk, share the first one's bytes. A course's
// model takes from the course's budget, before anything is allocated for them, the file's bytes and what the
// parser will hold: every buffer's declared length (the parser gives each buffer its own copy before the
// duplicates are let go) and each file it reads. Past what is left it is refused with the budget's line
// (status GLTF_PARSE_REFUSED). Any thread.
GltfData* GltfAdapter_Parse(const char* path, int* status, std::string* detail);
void GltfAdapter_Free(GltfData* data);

// An accessor checked against its buffer view and buffer. Without a buffer view the accessor's
// elements are all zero (data null).
struct GltfAccessorView
{
    const uint8_t* data = nullptr;
    int64_t count = 0;
    int32_t stride = 0;          // bytes between elements
    int32_t elementSize = 0;     // bytes of one element
    int32_t componentType = 0;   // TINYGLTF_COMPONENT_TYPE_*
    int32_t componentCount = 0;  // 1 SCALAR .. 4 VEC4, 16 MAT4
    bool normalized = false;
    bool sparse = false;

    const uint8_t* Element(int64_t i) const { return data ? data + i * stride : nullptr; }
};

// Component count of an accessor type (SCALAR 1 .. MAT4 16), 0 for an unknown type.
int Gltf_NumComponents(int type);
// Bytes of one component, 0 for an unknown component type.
int Gltf_ComponentSize(int componentType);
// False (view untouched) when the index is out of range, the types are unknown or any element would lie
// outside its buffer.
bool Gltf_GetAccessorView(const GltfData& data, int accessorIndex, GltfAccessorView& view);
