#pragma once
// GLSL source files under "content/shaders/", their include directives, and the programs built from them.
//
// A source may pull in other files with a directive hidden in a comment:
//     //! #include "lighting.glsl"
// The name (at most 127 characters) is taken relative to the including file's folder. Includes of
// "common.glsl" are skipped: "content/shaders/common.glsl" goes to every program separately. Sources are
// loaded once and kept for the whole run; a program's stage text is its includes (depth first) followed
// by its own text, at most 65,536 bytes. A build that meets an include cycle, an over-long include name
// or an over-long stage text fails with a log line.
//
// Main thread only.

#include "engine/core/Resource.h"

#include "engine/core/Array.h"
#include "engine/core/Str.h"

#include <cstdint>

class Program;
class Material;
struct ShaderDecl;
namespace Zek
{
class ShaderClass;
}

constexpr int kShaderIncludeNameMax = 127;
constexpr int kShaderStageTextMax = 65536;
extern const char* const kCommonShaderPath;  // "content/shaders/common.glsl"

class ShaderSource
{
public:
    ShaderSource() = default;
    ~ShaderSource();
    ShaderSource(const ShaderSource&) = delete;
    ShaderSource& operator=(const ShaderSource&) = delete;

    // Reads the include directives of the text and loads each included source.
    void ScanIncludes();
    // Writes the joined text (includes first, depth first, then the own text and its NUL) at out, never
    // past end. Returns the position of the terminating NUL, or null (with a log line) on an include
    // cycle, a bad include name or a text that does not fit.
    char* Concat(char* out, char* end);

    char* path = nullptr;  // own heap copy; unique key of gShaderSources
    int32_t length = 0;
    char* text = nullptr;  // the file's bytes and a NUL (malloc'ed by the file layer)
    char* ownedBlock = nullptr;
    Zek::TArray<ShaderSource*> includes;
    bool badInclude = false;  // an include name over the limit was met while scanning

private:
    bool mJoining = false;  // set while Concat is inside this source: meeting it again is a cycle
};

extern Zek::TArray<ShaderSource*> gShaderSources;

// The listed source of that path, loaded and scanned when missing; null with "Failed to load '%s'".
ShaderSource* ShaderSource_Get(const char* path);
// Deletes every source (shutdown).
void ShaderSource_DeleteAll();

// The joined vertex and fragment texts handed to Renderer::CreateProgram with common.glsl. An empty
// fragment file means the vertex file serves both stages. Null on failure.
Program* CreateProgram(const char* name, const char* vertexFile, const char* fragmentFile, const char* macroText,
                       uint8_t sortBin);

// HashString of the name with the seed, XOR the same hash of the macro text when one is given.
uint32_t ProgramKeyHash(const char* name, uint32_t seed, const char* macroText);

// One "#define <name>\n" line per ';'-separated name of the option text.
void MacrosToDefines(const char* optionText, Zek::CStringBase& out);

// The program of a shader declaration specialised for one material by its shader class, with optional
// shadow, depth and instancing variants. Cached by the resource factory under its key.
class Shader : public Resource
{
public:
    Program* program = nullptr;
    int32_t key = 0;
    uint32_t optionMask = 0;
    uint8_t classUniformCount = 0;
    ShaderDecl* declaration = nullptr;
    Zek::ShaderClass* shaderClass = nullptr;
    Shader* shadowVariant = nullptr;
    Shader* depthVariant = nullptr;
    Shader* instancingVariant = nullptr;
    int32_t passStamp = 0;
};
