#pragma once
// Linked GLSL programs with a fixed table of uniform slots. Uniforms are registered by slot once per
// program and then set by slot, optionally through each slot's value cache, which skips redundant calls.

#include "engine/core/Resource.h"

#include <cstdint>

class Material;
class Program;
struct DrawRecord;

using ProgramBindFn = void (*)(Program* program);
using ProgramMaterialFn = void (*)(Material* material);
using ProgramObjectFn = void (*)(const DrawRecord* record);

struct UniformSlot
{
    int32_t location = -1;  // -1: not registered or not found
    uint8_t cache[72] = {};
};

class Program : public Resource
{
public:
    static constexpr int kMaxUniformSlots = 64;
    static constexpr int kMaxPrograms = 1024;

    // Looks the name up and stores its location in the slot; true when the uniform exists.
    bool RegisterUniform(int slot, const char* uniformName, bool warnIfMissing);
    static void SetUniformCallbacks(Program* program, ProgramBindFn bind, ProgramMaterialFn material,
                                    ProgramObjectFn object);

    uint32_t sortKey = 0;  // sort bin << 8 | low 8 bits of the id
    uint32_t name = 0;     // GL name, 0 after destruction
    uint32_t id = 0;       // 0..1023, -1 after destruction
    uint32_t optionMask = 0;
    uint32_t cacheKey = 0;
    UniformSlot uniforms[kMaxUniformSlots];
    uint8_t attribCount = 0;
    bool attribUsed[9] = {};
    uint8_t attribList[9] = {};
    ProgramBindFn bindCallback = nullptr;
    ProgramMaterialFn materialCallback = nullptr;
    ProgramObjectFn objectCallback = nullptr;
};
