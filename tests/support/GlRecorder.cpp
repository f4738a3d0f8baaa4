/*
 * Turns the list of GL entry points in GlRecorder.h into working functions that note each call and
 * then answer it or pass it on. The list is expanded twice, into the shims and into a table from
 * name to shim, so the two cannot drift apart. A loader finds a name in that table and, by nulling
 * or setting the shim's real pointer, decides which way that shim goes from then on. Calls,
 * switches and fake answers sit in one Recorder without a lock, so the GL calls and the questions
 * about them belong on one thread.
 */
#include "tests/support/GlRecorder.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace GlRecorder
{

namespace
{

struct Recorder
{
    bool recording = true;
    bool keepCalls = true;
    int64_t total = 0;
    std::vector<Call> calls;
    FakeState fake;
};

// Built at the first use, so it exists for whichever GL call comes first. Until Reset has run it
// holds no extensions and no integer answers.
Recorder& Rec()
{
    static Recorder recorder;
    return recorder;
}

// The text takes a place in args too, as 0.0, so that later arguments keep their positions:
// glGetUniformLocation(7, "uColor") gives args {7, 0}, argc 2 and the text "uColor".
void Push(Call& c, const char* text)
{
    c.text = text ? text : "";
    if (c.argc < 12)
        c.args[c.argc++] = 0.0;
}

// For a char* the template below would be the better match and would keep only the address; this
// overload sends it the way of the const text.
void Push(Call& c, char* text)
{
    Push(c, static_cast<const char*>(text));
}

// Pointers, function pointers included, are kept as their address, so a null pointer can be tested
// as 0.
template <class T>
void Push(Call& c, T v)
{
    double d;
    if constexpr (std::is_pointer_v<T>)
        d = static_cast<double>(reinterpret_cast<uintptr_t>(v));
    else
        d = static_cast<double>(v);
    if (c.argc < 12)
        c.args[c.argc++] = d;
}

// Used as CallRecorder{name}(args...), so that the shims can pass their argument lists as they are.
struct CallRecorder
{
    const char* name;
    template <class... A>
    void operator()(A... a) const
    {
        Recorder& r = Rec();
        if (!r.recording)
            return;
        // Counted before the look at keepCalls, so the total goes on while no Call is built and
        // nothing is allocated.
        ++r.total;
        if (!r.keepCalls)
            return;
        // Zeroed first, so the places past argc read 0. The comma fold below runs from left to
        // right, which puts the first GL argument in args[0].
        Call c{};
        c.name = name;
        c.argc = 0;
        (Push(c, a), ...);
        r.calls.push_back(std::move(c));
    }
};

// The answer for rows of kind D: nothing for void, otherwise the type's zero value.
template <class R, class... A>
R DefaultFake(A...)
{
    if constexpr (!std::is_void_v<R>)
        return R();
}

void GenNames(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        names[i] = Rec().fake.nextName++;
}

// Where there is no room or no buffer, length is left unwritten as well. The length given back
// does not count the closing zero, as in GL.
void CopyText(const std::string& text, GLsizei size, GLsizei* length, GLchar* out)
{
    if (size <= 0 || !out)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    if (length)
        *length = static_cast<GLsizei>(n);
}

GLenum Fake_CheckFramebufferStatus(GLenum)
{
    return Rec().fake.framebufferStatus;
}
GLuint Fake_CreateProgram()
{
    return Rec().fake.nextName++;
}
GLuint Fake_CreateShader(GLenum)
{
    return Rec().fake.nextName++;
}
void Fake_GenBuffers(GLsizei n, GLuint* names)
{
    GenNames(n, names);
}
void Fake_GenFramebuffers(GLsizei n, GLuint* names)
{
    GenNames(n, names);
}
void Fake_GenRenderbuffers(GLsizei n, GLuint* names)
{
    GenNames(n, names);
}
void Fake_GenTextures(GLsizei n, GLuint* names)
{
    GenNames(n, names);
}
void Fake_GenVertexArrays(GLsizei n, GLuint* names)
{
    GenNames(n, names);
}
void Fake_GetActiveAttrib(GLuint, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLchar* name)
{
    const auto& attribs = Rec().fake.activeAttribs;
    if (count)
        *count = 1;
    if (type)
        *type = GL_FLOAT_VEC4;
    CopyText(index < attribs.size() ? attribs[index] : std::string(), size, length, name);
}
void Fake_GetActiveUniformBlockiv(GLuint, GLuint, GLenum, GLint* value)
{
    *value = Rec().fake.uniformBlockSize;
}
GLint Fake_GetAttribLocation(GLuint, const GLchar* name)
{
    const auto& m = Rec().fake.attribLocations;
    auto it = m.find(name);
    return it == m.end() ? -1 : it->second;
}
GLenum Fake_GetError()
{
    auto& errors = Rec().fake.errors;
    if (errors.empty())
        return GL_NO_ERROR;
    const GLenum e = errors.front();
    errors.erase(errors.begin());
    return e;
}
void Fake_GetFloatv(GLenum pname, GLfloat* value)
{
    *value = pname == GL_MAX_TEXTURE_MAX_ANISOTROPY ? Rec().fake.maxAnisotropy : 0.0f;
}
void Fake_GetFramebufferAttachmentParameteriv(GLenum, GLenum, GLenum pname, GLint* value)
{
    *value = pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE ? GL_FRAMEBUFFER_DEFAULT : 8;
}
void Fake_GetIntegerv(GLenum pname, GLint* value)
{
    FakeState& f = Rec().fake;
    if (pname == GL_NUM_EXTENSIONS)
    {
        *value = static_cast<GLint>(f.extensions.size());
        return;
    }
    auto it = f.integers.find(pname);
    if (it == f.integers.end())
    {
        *value = 0;
        return;
    }
    std::copy(it->second.begin(), it->second.end(), value);
}
void Fake_GetProgramInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* out)
{
    CopyText(Rec().fake.programLog, size, length, out);
}
void Fake_GetProgramiv(GLuint, GLenum pname, GLint* value)
{
    const FakeState& f = Rec().fake;
    if (pname == GL_LINK_STATUS)
        *value = f.linkOk ? GL_TRUE : GL_FALSE;
    else if (pname == GL_ACTIVE_ATTRIBUTES)
        *value = static_cast<GLint>(f.activeAttribs.size());
    else
        *value = 0;
}
void Fake_GetShaderInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* out)
{
    CopyText(Rec().fake.shaderLog, size, length, out);
}
void Fake_GetShaderiv(GLuint, GLenum pname, GLint* value)
{
    *value = pname == GL_COMPILE_STATUS ? (Rec().fake.compileOk ? GL_TRUE : GL_FALSE) : 0;
}
// The pointer goes into the fake state, so it must not be used after the string is changed or
// Reset has run.
const GLubyte* Fake_GetString(GLenum name)
{
    const FakeState& f = Rec().fake;
    const std::string* s = nullptr;
    switch (name)
    {
    case GL_VENDOR:
        s = &f.vendor;
        break;
    case GL_RENDERER:
        s = &f.renderer;
        break;
    case GL_VERSION:
        s = &f.version;
        break;
    case GL_SHADING_LANGUAGE_VERSION:
        s = &f.glslVersion;
        break;
    default:
        return nullptr;
    }
    return s->empty() ? nullptr : reinterpret_cast<const GLubyte*>(s->c_str());
}
const GLubyte* Fake_GetStringi(GLenum, GLuint index)
{
    const auto& ext = Rec().fake.extensions;
    return index < ext.size() ? reinterpret_cast<const GLubyte*>(ext[index].c_str()) : nullptr;
}
void Fake_GetTexImage(GLenum, GLint, GLenum, GLenum, void*) {}
GLuint Fake_GetUniformBlockIndex(GLuint, const GLchar* name)
{
    const auto& m = Rec().fake.uniformLocations;
    auto it = m.find(name);
    return it == m.end() ? GL_INVALID_INDEX : static_cast<GLuint>(it->second);
}
GLint Fake_GetUniformLocation(GLuint, const GLchar* name)
{
    const auto& m = Rec().fake.uniformLocations;
    auto it = m.find(name);
    return it == m.end() ? -1 : it->second;
}
void* Fake_MapBufferRange(GLenum, GLintptr, GLsizeiptr, GLbitfield)
{
    FakeState& f = Rec().fake;
    return f.mapFails ? nullptr : f.mapped.data();
}
GLboolean Fake_UnmapBuffer(GLenum)
{
    return GL_TRUE;
}
void Fake_ReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) {}

// FAKE_ with the row's kind pasted on picks one of these two. A row of kind C needs a Fake_
// function of its name above, with the same parameters, or its shim does not compile.
#define FAKE_C(Ret, Name, Args) Fake_##Name Args
#define FAKE_D(Ret, Name, Args) DefaultFake<Ret> Args

// Args carries its own brackets, so one spelling serves the recorder, the real function and the
// fake. The call is noted before it is carried out, so the record keeps the order in which the
// renderer made its calls. Returning a void expression is legal C++, so void rows need no form of
// their own.
#define DEFINE_SHIM(Kind, Ret, Name, Params, Args)                                                                     \
    Ret(*sReal_##Name) Params = nullptr;                                                                               \
    Ret APIENTRY Shim_##Name Params                                                                                    \
    {                                                                                                                  \
        CallRecorder{"gl" #Name} Args;                                                                                 \
        if (sReal_##Name)                                                                                              \
            return sReal_##Name Args;                                                                                  \
        return FAKE_##Kind(Ret, Name, Args);                                                                           \
    }

GL_RECORDER_FUNCTIONS(DEFINE_SHIM)

struct Entry
{
    const char* name;
    void* shim;
    // The address of the shim's sReal_ pointer, through which a loader switches it: null there
    // means the shim answers itself, anything else is called.
    void** real;
};

#define TABLE_ENTRY(Kind, Ret, Name, Params, Args)                                                                     \
    {"gl" #Name, reinterpret_cast<void*>(&Shim_##Name), reinterpret_cast<void**>(&sReal_##Name)},

const Entry kEntries[] = {GL_RECORDER_FUNCTIONS(TABLE_ENTRY)};

// A plain search from the front, run once per name looked up and not per GL call, so its cost
// stays out of the timings.
const Entry* Find(const char* name)
{
    for (const Entry& e : kEntries)
    {
        if (std::strcmp(e.name, name) == 0)
            return &e;
    }
    return nullptr;
}

}  // namespace

// The shims' real pointers are not touched: a shim loaded for forwarding still forwards after
// this, until FakeLoader is asked for its name.
void Reset()
{
    Recorder& r = Rec();
    r.recording = true;
    r.keepCalls = true;
    r.total = 0;
    r.calls.clear();
    r.fake = FakeState();
    r.fake.extensions = {"GL_KHR_debug", "GL_ARB_debug_output", "GL_EXT_texture_compression_s3tc"};
    auto& i = r.fake.integers;
    // Has to agree with the version text in FakeState, which is set separately.
    i[GL_MAJOR_VERSION] = {4};
    i[GL_MINOR_VERSION] = {6};
    i[GL_MAX_VERTEX_ATTRIBS] = {16};
    i[GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS] = {16};
    i[GL_MAX_TEXTURE_IMAGE_UNITS] = {16};
    i[GL_MAX_ARRAY_TEXTURE_LAYERS] = {256};
    i[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = {32};
    i[GL_MAX_TEXTURE_SIZE] = {2048};
    i[GL_MAX_3D_TEXTURE_SIZE] = {256};
    i[GL_MAX_CUBE_MAP_TEXTURE_SIZE] = {2048};
    i[GL_MAX_RENDERBUFFER_SIZE] = {4096};
    i[GL_MAX_VIEWPORT_DIMS] = {8192, 8192};
    i[GL_MAX_VERTEX_UNIFORM_VECTORS] = {256};
    i[GL_MAX_FRAGMENT_UNIFORM_VECTORS] = {224};
    i[GL_VIEWPORT] = {0, 0, 640, 480};
    i[GL_SAMPLES] = {0};
}

FakeState& Fake()
{
    return Rec().fake;
}

// Nulls the real pointer in case CountingLoader set it earlier. A name outside the list gets null,
// which reads as an entry point the driver does not have.
void* FakeLoader(const char* name)
{
    const Entry* e = Find(name);
    if (!e)
        return nullptr;
    *e->real = nullptr;
    return e->shim;
}

// A name the driver lacks gives null and not the shim, so the caller sees it as missing. A name
// outside the list gives the driver's own function, whose calls are then not counted.
void* CountingLoader(const char* name)
{
    void* real = reinterpret_cast<void*>(glfwGetProcAddress(name));
    const Entry* e = Find(name);
    if (!e || !real)
        return real;
    *e->real = real;
    return e->shim;
}

// Affects the noting alone: with recording off the shims still answer or forward, and calls kept
// earlier stay.
void SetRecording(bool on, bool keepCalls)
{
    Rec().recording = on;
    Rec().keepCalls = keepCalls;
}

const std::vector<Call>& Calls()
{
    return Rec().calls;
}

void ClearCalls()
{
    Rec().calls.clear();
    Rec().total = 0;
}

int64_t TotalCalls()
{
    return Rec().total;
}

int Count(const char* name)
{
    int n = 0;
    for (const Call& c : Rec().calls)
        n += std::strcmp(c.name, name) == 0;
    return n;
}

// The argc test keeps out calls without arguments: their zeroed args[0] would otherwise match an
// arg0 of 0, so CountWith("glGetError", 0) is 0 however often it was called.
int CountWith(const char* name, double arg0)
{
    int n = 0;
    for (const Call& c : Rec().calls)
        n += std::strcmp(c.name, name) == 0 && c.argc > 0 && c.args[0] == arg0;
    return n;
}

std::string Names()
{
    std::string s;
    for (const Call& c : Rec().calls)
    {
        if (!s.empty())
            s += ' ';
        s += c.name;
    }
    return s;
}

}  // namespace GlRecorder
