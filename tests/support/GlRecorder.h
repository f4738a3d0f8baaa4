/*
 * Lets a test see which GL calls a renderer makes and choose what GL answers. The usual course is
 * Reset, changes through Fake, loading with one of the two lookups, ClearCalls, the step under
 * test, and then the counting functions. Reset comes before loading because glad asks for the
 * version and the extensions while it loads, and in fake mode those answers come from the state.
 * There is one state for the whole process, so what one test leaves behind meets the next until
 * Reset. An entry point must be in the list at the end to be recorded.
 */
#pragma once
// A recording stand-in for the GL entry points. Its procedure lookup hands the renderer (through glad)
// shims of every entry point the renderer calls; each shim records the call, then either answers it
// itself (fake mode: no context needed, queries answered from the state below) or forwards it to the real
// driver (counting mode, for measurements under a real context).

#include <glad/gl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GlRecorder
{

// One call as the renderer made it, noted before it is answered or forwarded, so it holds the
// arguments and no result. Apart from C text, what a pointer argument points at is not copied: of
// glBufferData's data or glUniform4fv's values only the address is kept.
struct Call
{
    // The full name, such as glDrawArrays. It points to a string literal in the shim, so copies of
    // a Call may hold it without owning it; compare it with strcmp and not with ==.
    const char* name;
    // In the order of the GL parameters, so args[0] is a0 in the list below. A double holds every
    // 32-bit integer exactly, so enums and names compare well with ==. A float keeps its float
    // value: a glClearColor red of 0.1f equals 0.1f but not 0.1. The longest row, glTexSubImage3D,
    // has eleven arguments; whatever went past the twelfth would be dropped.
    double args[12];
    // How many places of args are filled, C text included. For a call without arguments, such as
    // glGetError, it is 0 and the zeros in args mean nothing.
    int argc;
    // A copy, so it outlives the caller's buffer. It is empty for a call without such an argument
    // and for a null text alike. The sources of glShaderSource come as a pointer to pointers and
    // so do not land here.
    std::string text;  // the last C-text argument (uniform and attribute names)
};

// What the fake answers.
struct FakeState
{
    // This and the next three texts answer glGetString; any other name asked for gets null.
    // Setting one of them to empty makes its answer null too, for a test of a driver that gives no
    // text.
    std::string vendor = "Fake Vendor";
    std::string renderer = "Fake Renderer";
    // glad reads the GL version from the number at the front while it loads. To play another
    // version, change this before the loader runs, and GL_MAJOR_VERSION and GL_MINOR_VERSION in
    // integers with it, as neither is derived from the other.
    std::string version = "4.6 (Core Profile) Fake";
    std::string glslVersion = "4.60";
    // Empty in a new FakeState; Reset puts three names in. GL_NUM_EXTENSIONS is answered with the
    // size, so the count and glGetStringi stay in step when a test adds or removes a name. An
    // index at or past the size gets null.
    std::vector<std::string> extensions;
    // Each vector is copied whole to the caller: the two values of GL_MAX_VIEWPORT_DIMS write two
    // ints, so a vector must not be longer than the room the caller gives for that query. A
    // missing key answers a single 0. An entry for GL_NUM_EXTENSIONS has no effect, as the size of
    // extensions is used instead.
    std::map<GLenum, std::vector<GLint>> integers;  // glGetIntegerv
    // The answer of glGetFloatv for GL_MAX_TEXTURE_MAX_ANISOTROPY. Other float queries get 0, even
    // where integers has an entry for them.
    float maxAnisotropy = 16.0f;
    // With {GL_INVALID_ENUM, GL_OUT_OF_MEMORY} two calls return these in that order and the third
    // returns GL_NO_ERROR, so a loop that drains the errors comes to its end. The fake adds
    // nothing here by itself: a call with wrong arguments raises no error.
    std::vector<GLenum> errors;  // glGetError pops the front
    // One answer for all shaders, read when GL_COMPILE_STATUS is asked for and not when
    // glCompileShader runs. A change therefore also changes the status of shaders compiled
    // earlier.
    bool compileOk = true;
    // The same for programs and GL_LINK_STATUS. It does not follow compileOk: with that false and
    // this true, a program still reports that it linked.
    bool linkOk = true;
    // Given out by glGetShaderInfoLog whatever compileOk says, cut to the caller's size less one
    // for the closing zero: "error" in a buffer of 4 arrives as "err" with length 3.
    // GL_INFO_LOG_LENGTH is not derived from it and answers 0.
    std::string shaderLog;
    // Given out by glGetProgramInfoLog under the same rules, and the same for every program.
    std::string programLog;
    // The program asked about is ignored, so all programs have the same uniforms.
    // glGetUniformBlockIndex looks its block names up here as well, with the value as the block's
    // index; a block that is missing answers GL_INVALID_INDEX.
    std::map<std::string, GLint> uniformLocations;  // missing names answer -1
    // Filled by the test alone: glBindAttribLocation is recorded but does not write here, so a
    // location the renderer binds is not what a later query returns unless the test has put it in.
    std::map<std::string, GLint> attribLocations;   // missing names answer -1
    // The names glGetActiveAttrib gives by index, with the size as the answer for
    // GL_ACTIVE_ATTRIBUTES. Each one is reported as a single GL_FLOAT_VEC4. An attribute that
    // should have a location needs an entry in attribLocations too.
    std::vector<std::string> activeAttribs;
    // What glGetActiveUniformBlockiv answers for any block and any parameter, not for the data
    // size alone.
    GLint uniformBlockSize = 0;
    // While it is true, glMapBufferRange returns null, as GL does when a mapping fails.
    // glUnmapBuffer goes on answering GL_TRUE.
    bool mapFails = false;
    // The memory behind every mapping, 1 << 20 = 1048576 bytes, zero at first. Target, offset and
    // length are ignored and each mapping starts at the first byte, so mappings overlap, and a
    // test that maps a longer range must enlarge this first. What the renderer wrote is still here
    // after glUnmapBuffer, for the test to read; glBufferData does not change it.
    std::vector<uint8_t> mapped = std::vector<uint8_t>(1 << 20);
    // The answer for every framebuffer, whatever is attached to it. Another value here leads the
    // renderer down its path for an incomplete one.
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    // One counter for the glGen shims, glCreateShader and glCreateProgram, so a number stands for
    // one object across all kinds. It starts at 1 because 0 means no object in GL. After Reset,
    // glGenTextures for three gives 1, 2 and 3, and glCreateShader then gives 4. Deleting does not
    // bring a number back.
    GLuint nextName = 1;
};

// Clears the calls and resets the fake state to a plain 4.6 core driver.
void Reset();
// The live state: a change counts from the next GL call on. The reference stays good across Reset,
// which gives the same object new values, so make changes after Reset and not before. Shims that
// forward do not look at it.
FakeState& Fake();

// Procedure lookups for Renderer::Init.
void* FakeLoader(const char* name);      // shims that answer themselves
// Needs a current GLFW context, as glfwGetProcAddress does.
void* CountingLoader(const char* name);  // shims that forward to GLFW's lookup

// Recording is on after Reset. With keepCalls off only the total is counted (cheap enough for timing).
void SetRecording(bool on, bool keepCalls = true);
// The recorder's own vector and not a copy. The next recorded call may move its elements and
// ClearCalls empties it, so copy what has to last.
const std::vector<Call>& Calls();
// Sets the total to 0 too, but leaves the switches and the fake state as they are, nextName
// included. Called after the set-up, it keeps glad's own queries and the renderer's start out of
// the counts.
void ClearCalls();
// The calls made while recording was on, kept or not. It equals the size of Calls() as long as
// keepCalls has stayed on since the last clearing.
int64_t TotalCalls();
// Wants the name with its prefix, as in Count("glDrawElements"). A misspelt name gives 0 just as a
// call that was not made does, so mind the spelling where 0 is expected. It looks at kept calls
// alone and finds none that were made with keepCalls off.
int Count(const char* name);
// Calls of the name whose first argument equals arg0.
int CountWith(const char* name, double arg0);
// The calls' names in order, joined by blanks (for readable expectations).
std::string Names();

}  // namespace GlRecorder

// X(kind, return type, name without "gl", parameters, arguments); kind C: the fake answers with its own function.
#define GL_RECORDER_FUNCTIONS(X)                                                                                       \
    X(D, void, ActiveTexture, (GLenum a0), (a0))                                                                       \
    X(D, void, AttachShader, (GLuint a0, GLuint a1), (a0, a1))                                                         \
    X(D, void, BindAttribLocation, (GLuint a0, GLuint a1, const GLchar* a2), (a0, a1, a2))                             \
    X(D, void, BindBuffer, (GLenum a0, GLuint a1), (a0, a1))                                                           \
    X(D, void, BindBufferBase, (GLenum a0, GLuint a1, GLuint a2), (a0, a1, a2))                                        \
    X(D, void, BindFramebuffer, (GLenum a0, GLuint a1), (a0, a1))                                                      \
    X(D, void, BindRenderbuffer, (GLenum a0, GLuint a1), (a0, a1))                                                     \
    X(D, void, BindTexture, (GLenum a0, GLuint a1), (a0, a1))                                                          \
    X(D, void, BindVertexArray, (GLuint a0), (a0))                                                                     \
    X(D, void, BlendEquation, (GLenum a0), (a0))                                                                       \
    X(D, void, BlendFunc, (GLenum a0, GLenum a1), (a0, a1))                                                            \
    X(D, void, BlitFramebuffer,                                                                                        \
      (GLint a0, GLint a1, GLint a2, GLint a3, GLint a4, GLint a5, GLint a6, GLint a7, GLbitfield a8, GLenum a9),      \
      (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9))                                                                        \
    X(D, void, BufferData, (GLenum a0, GLsizeiptr a1, const void* a2, GLenum a3), (a0, a1, a2, a3))                    \
    X(D, void, BufferSubData, (GLenum a0, GLintptr a1, GLsizeiptr a2, const void* a3), (a0, a1, a2, a3))               \
    X(C, GLenum, CheckFramebufferStatus, (GLenum a0), (a0))                                                            \
    X(D, void, Clear, (GLbitfield a0), (a0))                                                                           \
    X(D, void, ClearColor, (GLfloat a0, GLfloat a1, GLfloat a2, GLfloat a3), (a0, a1, a2, a3))                         \
    X(D, void, ClearDepthf, (GLfloat a0), (a0))                                                                        \
    X(D, void, ColorMask, (GLboolean a0, GLboolean a1, GLboolean a2, GLboolean a3), (a0, a1, a2, a3))                  \
    X(D, void, CompileShader, (GLuint a0), (a0))                                                                       \
    X(D, void, CompressedTexImage2D,                                                                                   \
      (GLenum a0, GLint a1, GLenum a2, GLsizei a3, GLsizei a4, GLint a5, GLsizei a6, const void* a7),                  \
      (a0, a1, a2, a3, a4, a5, a6, a7))                                                                                \
    X(D, void, CompressedTexSubImage2D,                                                                                \
      (GLenum a0, GLint a1, GLint a2, GLint a3, GLsizei a4, GLsizei a5, GLenum a6, GLsizei a7, const void* a8),        \
      (a0, a1, a2, a3, a4, a5, a6, a7, a8))                                                                            \
    X(C, GLuint, CreateProgram, (), ())                                                                                \
    X(C, GLuint, CreateShader, (GLenum a0), (a0))                                                                      \
    X(D, void, CullFace, (GLenum a0), (a0))                                                                            \
    X(D, void, DebugMessageCallback, (GLDEBUGPROC a0, const void* a1), (a0, a1))                                       \
    X(D, void, DebugMessageCallbackARB, (GLDEBUGPROCARB a0, const void* a1), (a0, a1))                                 \
    X(D, void, DebugMessageControl, (GLenum a0, GLenum a1, GLenum a2, GLsizei a3, const GLuint* a4, GLboolean a5),     \
      (a0, a1, a2, a3, a4, a5))                                                                                        \
    X(D, void, DebugMessageControlARB, (GLenum a0, GLenum a1, GLenum a2, GLsizei a3, const GLuint* a4, GLboolean a5),  \
      (a0, a1, a2, a3, a4, a5))                                                                                        \
    X(D, void, DeleteBuffers, (GLsizei a0, const GLuint* a1), (a0, a1))                                                \
    X(D, void, DeleteFramebuffers, (GLsizei a0, const GLuint* a1), (a0, a1))                                           \
    X(D, void, DeleteProgram, (GLuint a0), (a0))                                                                       \
    X(D, void, DeleteRenderbuffers, (GLsizei a0, const GLuint* a1), (a0, a1))                                          \
    X(D, void, DeleteShader, (GLuint a0), (a0))                                                                        \
    X(D, void, DeleteTextures, (GLsizei a0, const GLuint* a1), (a0, a1))                                               \
    X(D, void, DeleteVertexArrays, (GLsizei a0, const GLuint* a1), (a0, a1))                                           \
    X(D, void, DepthFunc, (GLenum a0), (a0))                                                                           \
    X(D, void, DepthMask, (GLboolean a0), (a0))                                                                        \
    X(D, void, Disable, (GLenum a0), (a0))                                                                             \
    X(D, void, DisableVertexAttribArray, (GLuint a0), (a0))                                                            \
    X(D, void, DrawArrays, (GLenum a0, GLint a1, GLsizei a2), (a0, a1, a2))                                            \
    X(D, void, DrawElements, (GLenum a0, GLsizei a1, GLenum a2, const void* a3), (a0, a1, a2, a3))                     \
    X(D, void, DrawElementsInstanced, (GLenum a0, GLsizei a1, GLenum a2, const void* a3, GLsizei a4),                  \
      (a0, a1, a2, a3, a4))                                                                                            \
    X(D, void, Enable, (GLenum a0), (a0))                                                                              \
    X(D, void, EnableVertexAttribArray, (GLuint a0), (a0))                                                             \
    X(D, void, FramebufferRenderbuffer, (GLenum a0, GLenum a1, GLenum a2, GLuint a3), (a0, a1, a2, a3))                \
    X(D, void, FramebufferTexture2D, (GLenum a0, GLenum a1, GLenum a2, GLuint a3, GLint a4), (a0, a1, a2, a3, a4))     \
    X(D, void, FramebufferTextureLayer, (GLenum a0, GLenum a1, GLuint a2, GLint a3, GLint a4), (a0, a1, a2, a3, a4))   \
    X(C, void, GenBuffers, (GLsizei a0, GLuint * a1), (a0, a1))                                                        \
    X(C, void, GenFramebuffers, (GLsizei a0, GLuint * a1), (a0, a1))                                                   \
    X(C, void, GenRenderbuffers, (GLsizei a0, GLuint * a1), (a0, a1))                                                  \
    X(C, void, GenTextures, (GLsizei a0, GLuint * a1), (a0, a1))                                                       \
    X(C, void, GenVertexArrays, (GLsizei a0, GLuint * a1), (a0, a1))                                                   \
    X(D, void, GenerateMipmap, (GLenum a0), (a0))                                                                      \
    X(C, void, GetActiveAttrib,                                                                                        \
      (GLuint a0, GLuint a1, GLsizei a2, GLsizei * a3, GLint * a4, GLenum * a5, GLchar * a6),                          \
      (a0, a1, a2, a3, a4, a5, a6))                                                                                    \
    X(C, void, GetActiveUniformBlockiv, (GLuint a0, GLuint a1, GLenum a2, GLint * a3), (a0, a1, a2, a3))               \
    X(C, GLint, GetAttribLocation, (GLuint a0, const GLchar* a1), (a0, a1))                                            \
    X(C, GLenum, GetError, (), ())                                                                                     \
    X(C, void, GetFloatv, (GLenum a0, GLfloat * a1), (a0, a1))                                                         \
    X(C, void, GetFramebufferAttachmentParameteriv, (GLenum a0, GLenum a1, GLenum a2, GLint * a3), (a0, a1, a2, a3))   \
    X(C, void, GetIntegerv, (GLenum a0, GLint * a1), (a0, a1))                                                         \
    X(C, void, GetProgramInfoLog, (GLuint a0, GLsizei a1, GLsizei * a2, GLchar * a3), (a0, a1, a2, a3))                \
    X(C, void, GetProgramiv, (GLuint a0, GLenum a1, GLint * a2), (a0, a1, a2))                                         \
    X(C, void, GetShaderInfoLog, (GLuint a0, GLsizei a1, GLsizei * a2, GLchar * a3), (a0, a1, a2, a3))                 \
    X(C, void, GetShaderiv, (GLuint a0, GLenum a1, GLint * a2), (a0, a1, a2))                                          \
    X(C, const GLubyte*, GetString, (GLenum a0), (a0))                                                                 \
    X(C, const GLubyte*, GetStringi, (GLenum a0, GLuint a1), (a0, a1))                                                 \
    X(C, void, GetTexImage, (GLenum a0, GLint a1, GLenum a2, GLenum a3, void* a4), (a0, a1, a2, a3, a4))               \
    X(C, GLuint, GetUniformBlockIndex, (GLuint a0, const GLchar* a1), (a0, a1))                                        \
    X(C, GLint, GetUniformLocation, (GLuint a0, const GLchar* a1), (a0, a1))                                           \
    X(D, void, InvalidateFramebuffer, (GLenum a0, GLsizei a1, const GLenum* a2), (a0, a1, a2))                         \
    X(D, void, LineWidth, (GLfloat a0), (a0))                                                                          \
    X(D, void, LinkProgram, (GLuint a0), (a0))                                                                         \
    X(C, void*, MapBufferRange, (GLenum a0, GLintptr a1, GLsizeiptr a2, GLbitfield a3), (a0, a1, a2, a3))              \
    X(D, void, PixelStorei, (GLenum a0, GLint a1), (a0, a1))                                                           \
    X(D, void, PolygonMode, (GLenum a0, GLenum a1), (a0, a1))                                                          \
    X(C, void, ReadPixels, (GLint a0, GLint a1, GLsizei a2, GLsizei a3, GLenum a4, GLenum a5, void* a6),               \
      (a0, a1, a2, a3, a4, a5, a6))                                                                                    \
    X(D, void, RenderbufferStorage, (GLenum a0, GLenum a1, GLsizei a2, GLsizei a3), (a0, a1, a2, a3))                  \
    X(D, void, RenderbufferStorageMultisample, (GLenum a0, GLsizei a1, GLenum a2, GLsizei a3, GLsizei a4),             \
      (a0, a1, a2, a3, a4))                                                                                            \
    X(D, void, Scissor, (GLint a0, GLint a1, GLsizei a2, GLsizei a3), (a0, a1, a2, a3))                                \
    X(D, void, ShaderSource, (GLuint a0, GLsizei a1, const GLchar* const* a2, const GLint* a3), (a0, a1, a2, a3))      \
    X(D, void, TexImage2D,                                                                                             \
      (GLenum a0, GLint a1, GLint a2, GLsizei a3, GLsizei a4, GLint a5, GLenum a6, GLenum a7, const void* a8),         \
      (a0, a1, a2, a3, a4, a5, a6, a7, a8))                                                                            \
    X(D, void, TexParameterf, (GLenum a0, GLenum a1, GLfloat a2), (a0, a1, a2))                                        \
    X(D, void, TexParameteri, (GLenum a0, GLenum a1, GLint a2), (a0, a1, a2))                                          \
    X(D, void, TexStorage3D, (GLenum a0, GLsizei a1, GLenum a2, GLsizei a3, GLsizei a4, GLsizei a5),                   \
      (a0, a1, a2, a3, a4, a5))                                                                                        \
    X(D, void, TexSubImage2D,                                                                                          \
      (GLenum a0, GLint a1, GLint a2, GLint a3, GLsizei a4, GLsizei a5, GLenum a6, GLenum a7, const void* a8),         \
      (a0, a1, a2, a3, a4, a5, a6, a7, a8))                                                                            \
    X(D, void, TexSubImage3D,                                                                                          \
      (GLenum a0, GLint a1, GLint a2, GLint a3, GLint a4, GLsizei a5, GLsizei a6, GLsizei a7, GLenum a8, GLenum a9,    \
       const void* a10),                                                                                               \
      (a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10))                                                                   \
    X(D, void, Uniform1f, (GLint a0, GLfloat a1), (a0, a1))                                                            \
    X(D, void, Uniform1fv, (GLint a0, GLsizei a1, const GLfloat* a2), (a0, a1, a2))                                    \
    X(D, void, Uniform1i, (GLint a0, GLint a1), (a0, a1))                                                              \
    X(D, void, Uniform2f, (GLint a0, GLfloat a1, GLfloat a2), (a0, a1, a2))                                            \
    X(D, void, Uniform2fv, (GLint a0, GLsizei a1, const GLfloat* a2), (a0, a1, a2))                                    \
    X(D, void, Uniform3fv, (GLint a0, GLsizei a1, const GLfloat* a2), (a0, a1, a2))                                    \
    X(D, void, Uniform4f, (GLint a0, GLfloat a1, GLfloat a2, GLfloat a3, GLfloat a4), (a0, a1, a2, a3, a4))            \
    X(D, void, Uniform4fv, (GLint a0, GLsizei a1, const GLfloat* a2), (a0, a1, a2))                                    \
    X(D, void, UniformBlockBinding, (GLuint a0, GLuint a1, GLuint a2), (a0, a1, a2))                                   \
    X(D, void, UniformMatrix3fv, (GLint a0, GLsizei a1, GLboolean a2, const GLfloat* a3), (a0, a1, a2, a3))            \
    X(D, void, UniformMatrix4fv, (GLint a0, GLsizei a1, GLboolean a2, const GLfloat* a3), (a0, a1, a2, a3))            \
    X(C, GLboolean, UnmapBuffer, (GLenum a0), (a0))                                                                    \
    X(D, void, UseProgram, (GLuint a0), (a0))                                                                          \
    X(D, void, VertexAttribIPointer, (GLuint a0, GLint a1, GLenum a2, GLsizei a3, const void* a4),                     \
      (a0, a1, a2, a3, a4))                                                                                            \
    X(D, void, VertexAttribPointer, (GLuint a0, GLint a1, GLenum a2, GLboolean a3, GLsizei a4, const void* a5),        \
      (a0, a1, a2, a3, a4, a5))                                                                                        \
    X(D, void, Viewport, (GLint a0, GLint a1, GLsizei a2, GLsizei a3), (a0, a1, a2, a3))
