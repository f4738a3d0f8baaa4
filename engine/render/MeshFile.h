#pragma once
// The ".msh" mesh file and the primitive mesh names, read into mesh data parts (no GPU work here; the
// Mesh resource uploads the parts).
//
// ".msh", little-endian, no padding: int32 version (1), int32 part count, then per part a 64-byte
// NUL-terminated material name, int32 vertex count V, int32 index count I, V vertices of 32 bytes
// (float position xyz, normal xyz, uv) and I int32 indices relative to the part's first vertex. The
// file's axes are z-up; positions are converted to the engine's y-up on reading.

#include "engine/render/MeshData.h"

#include "engine/core/Array.h"

#include <cstdint>

constexpr int32_t kMshVersion = 1;
constexpr int32_t kMshNameBytes = 64;
constexpr int32_t kMshVertexBytes = 32;

// Reads every part of the file, positions multiplied by `scale`: (x, y, z) becomes (x, z, -y) scaled,
// normals the same way (normalised), v negated. Returns the part count, 0 on failure. A part with an
// index outside its own vertices is refused (left out, with a warning); a file shorter than its
// counts, or with a negative count, is refused as a whole.
int32_t Msh_Read(const char* path, float scale, Zek::TArray<MeshData>& parts);
// The same over bytes already in memory; `name` only names the data in log lines.
int32_t Msh_ReadMemory(const char* name, const uint8_t* data, int64_t size, float scale, Zek::TArray<MeshData>& parts);

// Builds the shape a primitive name describes ("Cube", "Sphere_%c_%d_%f", "Cylinder_%c_%d_%f_%f",
// "Plane_%d_%d_%f_%f_"), with the material "Default Material". A name that matches no shape, or whose
// numbers do not all convert, leaves the data empty. Subdivisions are clamped to 0..6 and segments to
// 2..16383 so that the shape stays within one mesh part; plane cell counts below 1, or too many cells
// for one part, leave the data empty with a warning.
void Mesh_BuildPrimitiveData(const char* name, MeshData& data);
