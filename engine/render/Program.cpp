/*
 * Builds linked GLSL programs from a vertex and a fragment source and sends values to their
 * uniforms. CreateProgram puts a prologue before each source, links, takes an id from a shared
 * stack and assigns sampler units; DestroyProgram returns the id and the storage. RegisterUniform
 * fills a program's slot table with locations, and the slot setters look them up in mProgram, so
 * registering and binding come before setting. Some setters write straight to GL, others compare
 * with the slot's cache first, and the ByName ones ask GL for the location on each call. Uniform
 * buffers meet shader blocks through a shared binding number.
 */
#include "engine/render/Program.h"

#include "engine/render/Renderer.h"

#include "engine/core/FixedStack.h"
#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/core/Str.h"
#include "engine/core/StrUtils.h"

#include <glad/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{

// Used as raw storage: CreateProgram constructs in it with placement new, and DestroyProgram runs
// the destructor by hand before Free.
Zek::TPool<Program> sProgramPool(64, 1.5f);

// Program ids 0..1023; the first handed out is 0.
struct ProgramIdStack
{
    ProgramIdStack()
    {
        // Pushed from 1023 down to 0, so 0 ends on top of the stack and ids are handed out in
        // rising order until one is returned.
        for (int id = Program::kMaxPrograms - 1; id >= 0; --id)
            stack.Push(static_cast<uint16_t>(id));
    }
    Zek::TFixedStack<uint16_t, Program::kMaxPrograms> stack;
};
// CreateProgram pops and DestroyProgram pushes, so the id freed last is the next one reused.
ProgramIdStack gProgramIds;

// Prints the failing source numbered line by line, for whoever watches the debug output.
void DebugPrintSource(const char* const* sources, int count)
{
    // The count runs on across all strings, so the numbers include the prologue and differ from
    // line numbers in the shader's own text.
    int line = 1;
    for (int i = 0; i < count; ++i)
    {
        const char* p = sources[i];
        while (*p)
        {
            const char* end = std::strchr(p, '\n');
            const int length = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
            // The precision limits the print to this line, since the text is not terminated at the
            // newline.
            DebugPrintf("%4d: %.*s\n", line++, length, p);
            // Steps over the newline as well; without the extra 1 the loop would stay on it
            // forever, printing empty lines.
            p += length + (end ? 1 : 0);
        }
    }
}

// Compiles one stage with the renderer's prologue; 0 on failure.
GLuint CompileShader(GLenum stage, const char* source, const char* common, const char* defines,
                     const RendererCaps& caps)
{
    const bool vertex = stage == GL_VERTEX_SHADER;
    // The code below fills at most 20 of the 32 entries, in a fragment stage with every option on.
    // A new prologue line has to fit in the rest.
    const char* sources[32];
    char lineDirectives[2][32];
    int n = 0;
    // GLSL wants #version before anything but comments and white space, so it stays first and
    // shader texts must not carry their own.
    sources[n++] = "#version 460 \n";
    if (vertex)
    {
        // Sources are written with the older keywords. A varying is an output of the vertex stage
        // and an input of the fragment stage, hence the opposite mapping further down.
        sources[n++] = "#define attribute in\n";
        sources[n++] = "#define varying out\n";
    }
    sources[n++] = "#define texture2D texture\n";
    sources[n++] = "#define textureCube texture\n";
    sources[n++] = "#define texture2DProj textureProj\n";
    if (!vertex)
    {
        sources[n++] = "#define varying in\n";
        // Core GLSL has no gl_FragColor, so an output at location 0 is declared and the old name
        // is mapped to it.
        sources[n++] = "layout (location=0) out vec4 outColor;\n";
        sources[n++] = "#define gl_FragColor outColor\n";
    }
    sources[n++] =
        "#define half1    float \n#define half2    vec2  \n#define half3    vec3  \n#define half4    vec4  \n"
        "#define half3x3  mat3  \n#define half4x4  mat4  \n#define float2   vec2  \n#define float3   vec3  \n"
        "#define float4   vec4  \n#define float3x3 mat3  \n#define float4x4 mat4  \n";
    sources[n++] = vertex ? "#define _VERTEX_ 1\n" : "#define _FRAGMENT_ 1\n";
    // Read at compile time: a program built before the compression mode is set lacks this define
    // and does not gain it later.
    if (GetTextureCompressionMode() == 1)
        sources[n++] = "#define _DXT5NM_ 1\n";
    if (caps.fragmentFloat32)
        sources[n++] = "#define FLOAT_32 1\n";
    if (caps.fastGamma)
        sources[n++] = "#define GAMMA_FAST 1\n";
    sources[n++] = "#define IBL 1\n";
    sources[n++] = "#define IBL_MAX_SPECULAR_MIP 4\n#define IBL_DIFFUSE_MIP 4\n";
    // GL joins the strings without separators, so defines must end with a newline or its last line
    // runs into the next string.
    if (defines && *defines)
        sources[n++] = defines;
    if (caps.model == GPU_RADEON)
        sources[n++] = "#define FIX_AMD_POW_BUG\n";
    const bool nvidia = caps.vendor == GPU_NVIDIA;
    if (nvidia)
    {
        std::snprintf(lineDirectives[0], sizeof(lineDirectives[0]), "#line 1 %d\n", n + 1);
        sources[n++] = lineDirectives[0];
    }
    if (common && *common)
        sources[n++] = common;
    if (nvidia)
    {
        // Needs a buffer of its own, because the first directive's text is still referenced until
        // glShaderSource copies the strings.
        std::snprintf(lineDirectives[1], sizeof(lineDirectives[1]), "#line 1 %d\n", n + 1);
        sources[n++] = lineDirectives[1];
    }
    sources[n++] = source ? source : "";

    GLuint shader = glCreateShader(stage);
    // Null lengths tell GL that each string is null-terminated.
    glShaderSource(shader, n, sources, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    DebugPrintf("%s\n", log);
    DebugPrintSource(sources, n);
    glDeleteShader(shader);
    return 0;
}

// Runs for successful links too, as drivers may leave warnings there. Empty logs and those
// containing one of two known phrases are dropped.
void LogProgramLinkInfo(GLuint program, const char* name)
{
    char log[1024] = {};
    GLsizei length = 0;
    glGetProgramInfoLog(program, sizeof(log), &length, log);
    if (length <= 0 || log[0] == 0 || std::strstr(log, "Link was successful.") ||
        std::strstr(log, "to match BindAttributeLocation request"))
        return;
    gLog.Printf("\n(%s) - %s\n%s\n", name, "Program Link Log:", log);
    // GL writes at most 1023 characters plus the terminator, so a length of 1023 means the buffer
    // is full and the log may go on.
    if (length > 1022)
        gLog.Printf(" ... MORE INFO");
}

bool IsKnownAttribute(const char* name)
{
    // Built-in inputs that GL can list among the active attributes although no vertex data feeds
    // them.
    if (std::strcmp(name, "gl_VertexID") == 0 || std::strcmp(name, "gl_InstanceID") == 0)
        return true;
    for (const char* known : gVertexAttribNames)
    {
        if (std::strcmp(name, known) == 0)
            return true;
    }
    return false;
}

}  // namespace

// A slot out of range leaves the table untouched. Otherwise the slot's location is overwritten
// even when the uniform is missing: it becomes -1, which turns later sets of that slot into
// no-ops.
bool Program::RegisterUniform(int slot, const char* uniformName, bool warnIfMissing)
{
    // Without a renderer the limit is 63, so slot 63 is refused. The second upper check below
    // keeps the index inside the table when the renderer reports more than 64.
    const int maxSlots = gRenderer ? gRenderer->GetCaps()->maxUniformSlots : kMaxUniformSlots - 1;
    if (slot < 0 || slot >= maxSlots || slot >= kMaxUniformSlots)
    {
        gLog.Report(Zek::CLog::Report_Warning, "Too many uniforms in program");
        return false;
    }
    const GLint location = glGetUniformLocation(name, uniformName);
    uniforms[slot].location = location;
    if (location >= 0)
    {
        // Compares with lower slots only, so a shared location is noticed when the higher slot is
        // registered after the lower one.
        for (int other = 0; other < slot; ++other)
        {
            if (uniforms[other].location == location)
                gLog.Report(Zek::CLog::Report_Warning,
                            "In program '%s' the uniform '%s' is bound several times at different locations (%d & %d)",
                            GetName().GetBuffer(), uniformName, other, slot);
        }
    }
    else if (warnIfMissing)
    {
        gLog.Warning("No uniform with name: '%s' in program '%s'", uniformName, GetName().GetBuffer());
    }
    return location >= 0;
}

void Program::SetUniformCallbacks(Program* program, ProgramBindFn bind, ProgramMaterialFn material,
                                  ProgramObjectFn object)
{
    program->bindCallback = bind;
    program->materialCallback = material;
    program->objectCallback = object;
}

// Returns null on failure, and each early exit first deletes the GL objects made so far. Missing
// attributes or samplers do not count as failure.
Program* Renderer::CreateProgram(const char* name, const char* vs, const char* fs, const char* common,
                                 const char* defines, uint8_t sortBin)
{
    const char* definesText = defines ? defines : "";
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vs, common, defines, mCaps);
    if (!vertex)
    {
        gLog.Report(Zek::CLog::Report_Warning, "Failed to compile VERTEX shader '%s' | '%s'", name, definesText);
        return nullptr;
    }
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fs, common, defines, mCaps);
    if (!fragment)
    {
        glDeleteShader(vertex);
        gLog.Report(Zek::CLog::Report_Warning, "Failed to compile FRAGMENT shader '%s' | '%s'", name, definesText);
        return nullptr;
    }

    const GLuint glProgram = glCreateProgram();
    glAttachShader(glProgram, vertex);
    glAttachShader(glProgram, fragment);
    // Must precede the link, where these bindings take effect. It puts each named attribute at the
    // location equal to its slot, the same in all programs made here.
    for (int slot = 0; slot < VA_COUNT; ++slot)
        glBindAttribLocation(glProgram, static_cast<GLuint>(slot), gVertexAttribNames[slot]);
    glLinkProgram(glProgram);
    // The shaders are still attached, so GL only marks them now and frees them together with the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    LogProgramLinkInfo(glProgram, name);
    GLint linked = 0;
    glGetProgramiv(glProgram, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        glDeleteProgram(glProgram);
        return nullptr;
    }
    // Checked before the pool and the stack are touched; with 1024 programs alive there is no id
    // left to pop.
    if (gProgramIds.stack.IsEmpty())
    {
        gLog.Warning("Too many programs: no free program id for '%s'", name);
        glDeleteProgram(glProgram);
        return nullptr;
    }

    Program* p = new (sProgramPool.Alloc()) Program();
    p->SetName(name);
    p->name = glProgram;
    p->id = gProgramIds.stack.Pop();
    // Only the low 8 bits of the id fit beside the bin: bin 2 with id 300 gives 512 + 44 = 556,
    // the same key as id 44. Equal keys therefore do not prove equal programs.
    p->sortKey = static_cast<uint32_t>(sortBin) << 8 | (p->id & 0xFF);

    for (int slot = 0; slot < VA_COUNT; ++slot)
    {
        const GLint location = glGetAttribLocation(glProgram, gVertexAttribNames[slot]);
        // The linker drops attributes the shader does not use, and their location is -1.
        // attribUsed is indexed by slot, while attribList packs the found locations without gaps.
        if (location >= 0)
        {
            p->attribUsed[slot] = true;
            p->attribList[p->attribCount++] = static_cast<uint8_t>(location);
        }
    }

    // glUniform1i acts on the program in use, so the new one has to be bound first. The previous
    // program is not restored afterwards.
    BindProgram(p);
    for (int unit = 0; unit < mCaps.maxTextures && unit < kTextureUnits; ++unit)
    {
        // Sampler "samp3" reads texture unit 3. The value is stored in the program, so once after
        // linking is enough.
        char sampler[16];
        std::snprintf(sampler, sizeof(sampler), "samp%d", unit);
        const GLint location = glGetUniformLocation(glProgram, sampler);
        if (location >= 0)
            glUniform1i(location, unit);
    }

    GLint attributes = 0;
    glGetProgramiv(glProgram, GL_ACTIVE_ATTRIBUTES, &attributes);
    // A name outside the table gets its location from the linker rather than from a slot. It is
    // reported, but the program is still returned.
    for (GLint i = 0; i < attributes; ++i)
    {
        char attribute[32] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(glProgram, static_cast<GLuint>(i), sizeof(attribute), nullptr, &size, &type, attribute);
        if (!IsKnownAttribute(attribute))
            gLog.Report(Zek::CLog::Report_Warning, "Shader '%s' uses unknown attribute '%s'", name, attribute);
    }
    return p;
}

// Clears the caller's pointer through the reference; other copies of it are left dangling. Null is
// ignored.
void Renderer::DestroyProgram(Program*& p)
{
    if (!p)
        return;
    // The id goes back before it is overwritten with -1, which marks the object as dead.
    gProgramIds.stack.Push(static_cast<uint16_t>(p->id));
    p->id = static_cast<uint32_t>(-1);
    p->sortKey = 0;
    // With mProgram null the setters resolve to location -1 instead of reading the freed object.
    if (mProgram == p)
        mProgram = nullptr;
    glDeleteProgram(p->name);
    p->name = 0;
    p->~Program();
    sProgramPool.Free(p);
    p = nullptr;
}

bool Renderer::RegisterUniform(Program* program, int slot, const char* uniformName, bool warnIfMissing)
{
    return program && program->RegisterUniform(slot, uniformName, warnIfMissing);
}

// Asks GL anew on each call and gives -1 with no program bound.
int32_t Renderer::GetUniformLocation(const char* uniformName) const
{
    return mProgram ? glGetUniformLocation(mProgram->name, uniformName) : -1;
}

bool Renderer::HasUniform(int slot) const
{
    return mProgram && slot >= 0 && slot < Program::kMaxUniformSlots && mProgram->uniforms[slot].location >= 0;
}

namespace
{

// Folds no program, a bad slot and a missing uniform into -1. GL silently ignores a set to
// location -1, so the setters below need no checks of their own.
GLint SlotLocation(const Program* p, int slot)
{
    if (!p || slot < 0 || slot >= Program::kMaxUniformSlots)
        return -1;
    return p->uniforms[slot].location;
}

}  // namespace

// The uncached setters leave the slot's cache alone, so keep a slot to one family. After a cached
// 1, a direct 2 and another cached 1, the last call is skipped and GL keeps 2.
void Renderer::SetUniformFloat(int slot, float v)
{
    glUniform1f(SlotLocation(mProgram, slot), v);
}
void Renderer::SetUniformVec2f(int slot, float x, float y)
{
    glUniform2f(SlotLocation(mProgram, slot), x, y);
}
void Renderer::SetUniformVec2(int slot, const Zek::Vector2& v)
{
    // Passes the address of x and relies on the components lying next to each other.
    glUniform2fv(SlotLocation(mProgram, slot), 1, &v.x);
}
void Renderer::SetUniformVec3(int slot, const Zek::Vector3& v)
{
    glUniform3fv(SlotLocation(mProgram, slot), 1, &v.x);
}
void Renderer::SetUniformVec3Ptr(int slot, const float* v)
{
    glUniform3fv(SlotLocation(mProgram, slot), 1, v);
}
void Renderer::SetUniformVec4(int slot, const Zek::Vector4& v)
{
    glUniform4fv(SlotLocation(mProgram, slot), 1, &v.x);
}
// count is in vectors, not floats: 3 reads 6 floats here, 9 in the Vec3 and 12 in the Vec4
// version.
void Renderer::SetUniformVec2Array(int slot, const float* v, int count)
{
    glUniform2fv(SlotLocation(mProgram, slot), count, v);
}
void Renderer::SetUniformVec3Array(int slot, const float* v, int count)
{
    glUniform3fv(SlotLocation(mProgram, slot), count, v);
}
void Renderer::SetUniformVec4Array(int slot, const float* v, int count)
{
    glUniform4fv(SlotLocation(mProgram, slot), count, v);
}
// GL_FALSE means no transpose, so the matrix has to be in column-major order.
void Renderer::SetUniformMatrix3(int slot, const float* m)
{
    glUniformMatrix3fv(SlotLocation(mProgram, slot), 1, GL_FALSE, m);
}
void Renderer::SetUniformMatrix4(int slot, const Zek::Matrix4& m)
{
    glUniformMatrix4fv(SlotLocation(mProgram, slot), 1, GL_FALSE, m.m);
}
void Renderer::SetUniformMatrix4Array(int slot, const float* m, int count)
{
    glUniformMatrix4fv(SlotLocation(mProgram, slot), count, GL_FALSE, m);
}

// The ByName setters pay for a string lookup on each call and bypass the caches; slots suit values
// set often.
void Renderer::SetUniformIntByName(const char* n, int v)
{
    glUniform1i(GetUniformLocation(n), v);
}
void Renderer::SetUniformFloatByName(const char* n, float v)
{
    glUniform1f(GetUniformLocation(n), v);
}
void Renderer::SetUniformVec2fByName(const char* n, float x, float y)
{
    glUniform2f(GetUniformLocation(n), x, y);
}
void Renderer::SetUniformVec2ByName(const char* n, const Zek::Vector2& v)
{
    glUniform2fv(GetUniformLocation(n), 1, &v.x);
}
void Renderer::SetUniformVec3ByName(const char* n, const Zek::Vector3& v)
{
    glUniform3fv(GetUniformLocation(n), 1, &v.x);
}
void Renderer::SetUniformVec4ByName(const char* n, const Zek::Vector4& v)
{
    glUniform4fv(GetUniformLocation(n), 1, &v.x);
}
void Renderer::SetUniformMatrix4ByName(const char* n, const Zek::Matrix4& m)
{
    glUniformMatrix4fv(GetUniformLocation(n), 1, GL_FALSE, m.m);
}
void Renderer::SetUniformFloatArrayByName(const char* n, const float* v, int count)
{
    glUniform1fv(GetUniformLocation(n), count, v);
}
void Renderer::SetUniformVec3ArrayByName(const char* n, const float* v, int count)
{
    glUniform3fv(GetUniformLocation(n), count, v);
}

// True means the caller must make the GL call, and the cache already holds the new value. The
// cache sits in the program because GL keeps uniform values per program, so it stays valid across
// program switches. size must not exceed the 72 bytes of the cache.
bool Renderer::UniformCacheUpdate(int slot, const void* value, int size)
{
    if (SlotLocation(mProgram, slot) < 0)
        return false;
    ++mUniformCalls;
    uint8_t* cache = mProgram->uniforms[slot].cache;
    // Compares bytes, so 0.0 and -0.0 count as different. The cache starts at zero, as GL uniforms
    // do unless the shader initialises them, so a first set to 0 is skipped.
    if (std::memcmp(cache, value, static_cast<size_t>(size)) == 0)
    {
        ++mUniformCallsSkipped;
        return false;
    }
    std::memcpy(cache, value, static_cast<size_t>(size));
    return true;
}

// The same test without touching the two call counters.
bool Renderer::UniformCacheUpdateRaw(int slot, const void* value, int size)
{
    if (SlotLocation(mProgram, slot) < 0)
        return false;
    uint8_t* cache = mProgram->uniforms[slot].cache;
    if (std::memcmp(cache, value, static_cast<size_t>(size)) == 0)
        return false;
    std::memcpy(cache, value, static_cast<size_t>(size));
    return true;
}

void Renderer::SetUniformFloatCached(int slot, float v)
{
    // A true result implies a bound program and a found uniform, so the location is used without
    // further checks.
    if (UniformCacheUpdate(slot, &v, sizeof(v)))
        glUniform1f(mProgram->uniforms[slot].location, v);
}
void Renderer::SetUniformVec2Cached(int slot, float x, float y)
{
    const float v[2] = {x, y};
    if (UniformCacheUpdate(slot, v, sizeof(v)))
        glUniform2f(mProgram->uniforms[slot].location, x, y);
}
void Renderer::SetUniformVec4fCached(int slot, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    if (UniformCacheUpdate(slot, v, sizeof(v)))
        glUniform4f(mProgram->uniforms[slot].location, x, y, z, w);
}
void Renderer::SetUniformVec2PtrCached(int slot, const Zek::Vector2& v)
{
    if (UniformCacheUpdate(slot, &v.x, 8))
        glUniform2fv(mProgram->uniforms[slot].location, 1, &v.x);
}
void Renderer::SetUniformVec3Cached(int slot, const Zek::Vector3& v)
{
    if (UniformCacheUpdate(slot, &v.x, 12))
        glUniform3fv(mProgram->uniforms[slot].location, 1, &v.x);
}
void Renderer::SetUniformVec4Cached(int slot, const Zek::Vector4& v)
{
    if (UniformCacheUpdate(slot, &v.x, 16))
        glUniform4fv(mProgram->uniforms[slot].location, 1, &v.x);
}

// Compares as floats, unlike the byte test: -0.0 after 0.0 is skipped, and a NaN is uploaded each
// time because it never equals itself. The counters are not touched.
void Renderer::SetUniformFloatPtrCached(int slot, const float* v)
{
    if (SlotLocation(mProgram, slot) < 0)
        return;
    float cached;
    // Copied out because the cache is a plain byte array with no promise of float alignment.
    std::memcpy(&cached, mProgram->uniforms[slot].cache, sizeof(cached));
    if (cached == *v)
        return;
    std::memcpy(mProgram->uniforms[slot].cache, v, sizeof(float));
    glUniform1f(mProgram->uniforms[slot].location, *v);
}
void Renderer::SetUniformVec2PtrCachedRaw(int slot, const float* v)
{
    if (UniformCacheUpdateRaw(slot, v, 8))
        glUniform2fv(mProgram->uniforms[slot].location, 1, v);
}
void Renderer::SetUniformVec3PtrCachedRaw(int slot, const float* v)
{
    if (UniformCacheUpdateRaw(slot, v, 12))
        glUniform3fv(mProgram->uniforms[slot].location, 1, v);
}
void Renderer::SetUniformVec4PtrCachedRaw(int slot, const float* v)
{
    if (UniformCacheUpdateRaw(slot, v, 16))
        glUniform4fv(mProgram->uniforms[slot].location, 1, v);
}

// Allocates size bytes with undefined contents, so UpdateUniformBuffer has to fill them before a
// draw reads them.
uint32_t Renderer::CreateUniformBuffer(int32_t size, uint32_t binding)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_UNIFORM_BUFFER, name);
    glBufferData(GL_UNIFORM_BUFFER, size, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // Attaches the buffer to the numbered binding point that BindUniformBlock links shader blocks
    // to. It also makes the buffer the current GL_UNIFORM_BUFFER again.
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, name);
    return name;
}

// offset + size must stay within the size given at creation, since glBufferSubData cannot grow a
// buffer. The buffer stays bound afterwards.
void Renderer::UpdateUniformBuffer(uint32_t name, int32_t offset, int32_t size, const void* data)
{
    glBindBuffer(GL_UNIFORM_BUFFER, name);
    glBufferSubData(GL_UNIFORM_BUFFER, offset, size, data);
}

void Renderer::DeleteGlBuffer(uint32_t name)
{
    glDeleteBuffers(1, &name);
}

void Renderer::BindUniformBlock(Program* program, const char* block, uint32_t binding, int32_t expectedSize)
{
    if (!program)
        return;
    const GLuint index = glGetUniformBlockIndex(program->name, block);
    // The program has no active block of this name, which is accepted quietly so that one call can
    // serve programs with and without it.
    if (index == GL_INVALID_INDEX)
        return;
    // The index belongs to this program alone; the binding number is what different programs share
    // to read one buffer.
    glUniformBlockBinding(program->name, index, binding);
    // Catches a C++ struct that no longer matches the GLSL layout. A mismatch is only reported and
    // the binding stays; an expectedSize below 1 skips the check.
    if (expectedSize >= 1)
    {
        GLint size = 0;
        glGetActiveUniformBlockiv(program->name, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        if (size != expectedSize)
            gLog.Report(Zek::CLog::Report_Error, "Wrong uniform block size");
    }
}
