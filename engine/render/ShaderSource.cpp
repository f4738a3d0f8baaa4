/*
 * Loads GLSL files once, resolves their include directives and joins them into the stage texts of
 * a program. ShaderSource_Get lists a file in gShaderSources and scans it, which loads its
 * includes through the same function, so the sources form a graph of shared nodes. CreateProgram
 * walks that graph with Concat into two static buffers and hands the result to the renderer. The
 * list owns the sources; the include lists merely point into it.
 */
#include "engine/render/ShaderSource.h"

#include "engine/render/Renderer.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/StrUtils.h"

#include <cstdlib>
#include <cstring>

const char* const kCommonShaderPath = "content/shaders/common.glsl";
Zek::TArray<ShaderSource*> gShaderSources;

namespace
{

// The two stage buffers of CreateProgram; programs are built on the main thread only.
char gVertexText[kShaderStageTextMax];
char gFragmentText[kShaderStageTextMax];

// Newlines do not count, so the marker, the word and the opening quote of a directive must share a
// line.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

ShaderSource::~ShaderSource()
{
    // text is the same block as ownedBlock and is therefore not freed again.
    if (ownedBlock)
    {
        std::free(path);
        std::free(ownedBlock);
    }
}

ShaderSource* ShaderSource_Get(const char* path)
{
    for (ShaderSource* source : gShaderSources)
    {
        // The comparison is exact, so two spellings of one path become two sources.
        if (std::strcmp(source->path, path) == 0)
            return source;
    }
    int size = 0;
    char* text = Zek::LoadFile(path, &size, Zek::FILE_STORAGE_MALLOC, Zek::FILE_KIND_SHADER);
    if (!text)
    {
        // A failed file is not listed, so the next request tries to load it again.
        gLog.Warning("Failed to load '%s'", path);
        return nullptr;
    }
    ShaderSource* source = new ShaderSource();
    // The caller's string may be a temporary, as the include path built in ScanIncludes is.
    source->path = strdup(path);
    source->length = size;
    source->text = text;
    source->ownedBlock = text;
    // Listed before its includes are scanned, so a file that includes itself finds itself.
    gShaderSources.Add(source);
    source->ScanIncludes();
    return source;
}

void ShaderSource_DeleteAll()
{
    for (ShaderSource* source : gShaderSources)
        delete source;
    gShaderSources.Clear();
}

void ShaderSource::ScanIncludes()
{
    // Concat joins texts without a separator, so a missing last newline would run the next file's
    // first line into this one's last. The length test comes first to keep the index from being
    // -1.
    if (length == 0 || text[length - 1] != '\n')
        gLog.Report(Zek::CLog::Report_Warning, "Shader '%s' is missing ending New Line", path);

    const Zek::CStrL folder = GetDirectory(path);
    const char* p = std::strstr(text, "//!");
    while (p)
    {
        p += 3;
        while (IsBlank(*p))
            ++p;
        if (std::strncmp(p, "#include", 8) == 0)
        {
            p += 8;
            while (IsBlank(*p))
                ++p;
            if (*p == '"')
            {
                ++p;
                const char* end = std::strchr(p, '"');
                // Without a closing quote the rest of the text counts as the name.
                const int nameLength = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
                if (nameLength > kShaderIncludeNameMax)
                {
                    gLog.Warning("Shader '%s' includes a name longer than %d characters", path, kShaderIncludeNameMax);
                    // Concat refuses a marked source, so every program that includes it fails to
                    // build.
                    badInclude = true;
                }
                else
                {
                    Zek::CStrL name;
                    name.Assign(p, nameLength);
                    // Compares the bare file name without regard to case, so the common file is
                    // skipped in any folder.
                    if (Zek::CStr(GetFileNamePart(name.GetBuffer())).CompareNoCase("common.glsl") != 0)
                    {
                        Zek::CStrL includePath(folder);
                        includePath.Append(name);
                        // A file that cannot be loaded is not added, and the joined text goes on
                        // without it.
                        if (ShaderSource* included = ShaderSource_Get(includePath.GetBuffer()))
                            includes.Add(included);
                    }
                }
                p += nameLength;
                if (*p == '"')
                    ++p;
            }
        }
        p = std::strstr(p, "//!");
    }
}

// Each text starts on the NUL of the one before: an include of 100 bytes ends with its NUL at 100,
// and 50 own bytes then fill 100 to 149. A file included from two places is written twice.
char* ShaderSource::Concat(char* out, char* end)
{
    if (mJoining)
    {
        gLog.Warning("Shader '%s' includes itself through its includes", path);
        return nullptr;
    }
    if (badInclude)
        return nullptr;
    mJoining = true;
    for (ShaderSource* include : includes)
    {
        out = include->Concat(out, end);
        if (!out)
            break;
    }
    // Cleared before the failure return, or the next build would take this source for a cycle.
    mJoining = false;
    if (!out)
        return nullptr;
    // The extra byte is for the NUL, so 65,535 characters fill a buffer completely.
    if (end - out < static_cast<ptrdiff_t>(length) + 1)
    {
        gLog.Warning("Shader '%s' with its includes is longer than %d bytes", path, kShaderStageTextMax - 1);
        return nullptr;
    }
    std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = 0;
    return out + length;
}

Program* CreateProgram(const char* name, const char* vertexFile, const char* fragmentFile, const char* macroText,
                       uint8_t sortBin)
{
    ShaderSource* common = ShaderSource_Get(kCommonShaderPath);
    if (!common)
        return nullptr;
    ShaderSource* vertex = ShaderSource_Get(vertexFile);
    ShaderSource* fragment = fragmentFile && *fragmentFile ? ShaderSource_Get(fragmentFile) : vertex;
    if (!vertex || !fragment)
        return nullptr;

    const char* fragmentText = gVertexText;
    bool joined = vertex->Concat(gVertexText, gVertexText + sizeof(gVertexText)) != nullptr;
    // The same path for both stages gives the same source, which is joined once and serves both.
    if (joined && fragment != vertex)
    {
        joined = fragment->Concat(gFragmentText, gFragmentText + sizeof(gFragmentText)) != nullptr;
        fragmentText = gFragmentText;
    }
    Program* program = nullptr;
    // Only the common file's own text is passed, without joining any includes it has.
    if (joined && gRenderer)
        program = gRenderer->CreateProgram(name, gVertexText, fragmentText, common->text, macroText, sortBin);
    if (!program)
        gLog.Warning("Failed to Create Program (%s) with vs -'%s' fs - '%s'", name, vertexFile,
                     fragmentFile ? fragmentFile : "");
    return program;
}

uint32_t ProgramKeyHash(const char* name, uint32_t seed, const char* macroText)
{
    uint32_t key = Zek::HashString(name, seed);
    if (macroText)
        key ^= Zek::HashString(macroText, seed);
    return key;
}

// "FOG;COUNT 4" becomes the lines "#define FOG" and "#define COUNT 4"; a final ';' adds nothing.
// Earlier content of out is discarded.
void MacrosToDefines(const char* optionText, Zek::CStringBase& out)
{
    out.Clear();
    if (!optionText)
        return;
    const char* p = optionText;
    while (*p)
    {
        const char* end = std::strchr(p, ';');
        const int n = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
        out.Append("#define ");
        out.Append(p, n);
        out.Append("\n");
        p += n;
        if (*p == ';')
            ++p;
    }
}
