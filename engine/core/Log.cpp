#include "engine/core/Log.h"

#include "engine/core/Platform.h"
#include "engine/core/Secrets.h"
#include "engine/core/StrUtils.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

Zek::CLog gLog;

namespace
{

// Serialises the appends of every log in the process (masking, size test, write, flush) and the list of
// open logs.
std::mutex gLogMutex;
// The first of the open logs (a plain pointer: logs that are globals of other files may close after this
// file's globals are gone).
Zek::CLog* gFirstOpenLog = nullptr;

// The whole of a regular file; false when it cannot be read.
bool ReadWhole(const char* path, std::string& text)
{
    text.clear();
    std::FILE* file = Platform_OpenRegularFile(path, "rb", nullptr);
    if (!file)
        return false;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

}  // namespace

namespace Zek
{

CLog::CLog() = default;

CLog::~CLog()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    CloseFile();
}

void CLog::CloseFile()
{
    if (mFile)
    {
        std::fclose(mFile);
        mFile = nullptr;
    }
    // A file that failed while opening was never linked, and leaves the list as it is.
    if (mPrevOpen || gFirstOpenLog == this)
    {
        (mPrevOpen ? mPrevOpen->mNextOpen : gFirstOpenLog) = mNextOpen;
        if (mNextOpen)
            mNextOpen->mPrevOpen = mPrevOpen;
        mPrevOpen = mNextOpen = nullptr;
    }
    mPath.Clear();
    mCarry.clear();
    mSize = 0;
}

CLog& CLog::Open(const char* path)
{
    return OpenFile(path, false, false);
}

CLog& CLog::OpenPrivate(const char* path)
{
    return OpenFile(path, true, false);
}

CLog& CLog::AppendPrivate(const char* path, int64_t startOverAt)
{
    return OpenFile(path, true, true, startOverAt);
}

CLog& CLog::OpenFile(const char* path, bool ownerOnly, bool append, int64_t startOverAt)
{
    mIndent = 0;
    mAtLineStart = true;
    if (!path || !path[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return *this;
    }

    std::lock_guard<std::mutex> lock(gLogMutex);
    CloseFile();
    mName.Clear();

    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);  // a failure shows in fopen below
    const char* mode = append ? "ab" : "wb";
    mFile = ownerOnly ? Platform_OpenPrivateFile(path, mode) : std::fopen(path, mode);
    if (mFile && append)
    {
        const bool placed = std::fseek(mFile, 0, SEEK_END) == 0;
        const long held = placed ? std::ftell(mFile) : -1;
        if (held < 0 || (held >= startOverAt && !Platform_TruncateStream(mFile, 0)))
            CloseFile();
        else
            mSize = held >= startOverAt ? 0 : held;
    }
    if (mFile)
    {
        // Every piece goes down at once anyway; without a buffer a failed write leaves nothing pending that
        // a later flush could add after the file was cut back.
        std::setvbuf(mFile, nullptr, _IONBF, 0);
        mName = path;
        mPath = path;
        mOwnerOnly = ownerOnly;
        mNextOpen = gFirstOpenLog;
        if (gFirstOpenLog)
            gFirstOpenLog->mPrevOpen = this;
        gFirstOpenLog = this;
    }
    mWriteFailed = false;
    return *this;
}

uint8_t CLog::Indent()
{
    return static_cast<uint8_t>(mIndent.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint8_t CLog::Unindent()
{
    return static_cast<uint8_t>(mIndent.fetch_sub(1, std::memory_order_relaxed) - 1);
}

void CLog::Write(const char* text, int flags)
{
    CStrL piece;
    bool hasText = text && text[0];
    uint8_t indent = mIndent.load(std::memory_order_relaxed);
    if (indent != 0 && hasText && mAtLineStart.load(std::memory_order_relaxed))
    {
        for (int i = 0; i < indent; ++i)
            piece.Append("   ", 3);
    }
    if (flags & Flag_Error)
        piece.Append("**** ERROR **** : ");
    else if (flags & Flag_Warning)
        piece.Append("- Warning -\t: ");
    if (hasText)
        piece.Append(text);
    if (flags & Flag_NewLine)
        piece.AppendChar('\n');
    if (piece.IsEmpty())
        return;
    if (const Filter filter = mFilter.load())
        filter(piece);

    Append(piece);
    if (!piece.IsEmpty())
        mAtLineStart.store(piece[piece.Length() - 1] == '\n', std::memory_order_relaxed);
}

void CLog::MaskPiece(CStrL& piece)
{
    // The piece after the end of what went before it that may begin a value: a value split between them
    // is found whole, and its rest masked here.
    const size_t length = static_cast<size_t>(piece.Length());
    const size_t carried = mCarry.size();
    std::string joined;
    const char* text = piece.GetBuffer();
    size_t n = length;
    if (carried > 0)
    {
        joined.reserve(carried + length);
        joined = mCarry;
        joined.append(piece.GetBuffer(), length);
        text = joined.data();
        n = joined.size();
    }
    std::vector<TextSpan> spans;
    const size_t begun = gSecrets.Find(text, n, spans);
    if (begun < n && n - begun <= kLongestCarry)
        mCarry.assign(text + begun, n - begun);
    else
        mCarry.clear();
    if (spans.empty())
        return;
    for (TextSpan& span : spans)
    {
        span.begin = span.begin > carried ? span.begin - carried : 0;
        span.end = span.end > carried ? span.end - carried : 0;
    }
    MaskSpans(piece, spans);
}

void CLog::Append(CStrL& piece)
{
    int failure = 0;
    CStrL name;
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        if (mName.IsEmpty() || !mFile)
            return;
        // Whatever the log and its filter: no secret the program holds reaches a file. Masked here, in the
        // order the pieces go down, with the values known when they do.
        MaskPiece(piece);
        if (mSize + piece.Length() > kMaxFileSize)
        {
            // Stop here rather than write a partial piece; the file stays open with what it has.
            mName.Clear();
            return;
        }
        const size_t length = static_cast<size_t>(piece.Length());
        errno = 0;
        const size_t written = std::fwrite(piece.GetBuffer(), 1, length, mFile);
        if (written == length && std::fflush(mFile) == 0 && !std::ferror(mFile))
        {
            mSize += static_cast<int64_t>(written);
            mWriteFailed = false;
            return;
        }
        // A full disc took part of the piece at most: the file is cut back to the pieces before it, so the
        // lines already there stay whole and no half line is left for the next piece to run on from.
        failure = errno ? errno : EIO;
        Platform_TruncateStream(mFile, mSize);
        if (mWriteFailed)
            return;  // said once until a piece goes through again
        mWriteFailed = true;
        name = mName;
    }
    char line[600];
    Snprintf(line, sizeof(line), "Could not write to '%s': %s; what it could not take is left out", name.GetBuffer(),
             strerror(failure));
    if (this != &gLog)
        gLog.Warning("%s", line);
    else
        std::fprintf(stderr, "%s\n", line);  // the engine log itself cannot take it
}

bool CLog::MaskFile()
{
    std::string text;
    if (!ReadWhole(mPath.GetBuffer(), text))
        return true;  // not a regular file (a device), or gone: nothing of it to mask
    std::vector<TextSpan> spans;
    // A value begun at the file's end is masked as a piece's would be, and kept for the next piece to finish.
    const size_t begun = gSecrets.Find(text.data(), text.size(), spans);
    if (begun < text.size() && text.size() - begun <= kLongestCarry)
        mCarry.assign(text, begun);
    if (spans.empty())
        return true;
    CStrL masked;
    masked.Assign(text.data(), static_cast<int>(text.size()));
    MaskSpans(masked, spans);
    // The file is replaced whole or not at all (a full disc leaves it as it was), with the rights it had;
    // the log goes on at the end of the new one.
    if (!Platform_ReplaceFile(mPath.GetBuffer(), masked.GetBuffer(), masked.Length(), mOwnerOnly ? REPLACE_PRIVATE : 0))
        return false;
    std::FILE* reopened = mOwnerOnly ? Platform_OpenPrivateFile(mPath.GetBuffer(), "ab") : std::fopen(mPath.GetBuffer(), "ab");
    if (!reopened)
    {
        // Its pieces would go to the file that was replaced: the log stops.
        mName.Clear();
        return false;
    }
    std::fclose(mFile);
    mFile = reopened;
    std::setvbuf(mFile, nullptr, _IONBF, 0);
    mSize = masked.Length();
    return true;
}

void CLog::MaskWrittenLogs()
{
    CStrL failed;
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        for (CLog* log = gFirstOpenLog; log; log = log->mNextOpen)
            if (!log->MaskFile() && failed.IsEmpty())
                failed = log->mPath;
    }
    if (!failed.IsEmpty())
        gLog.Warning("Could not mask a secret learnt late in '%s'", failed.GetBuffer());
}

void CLog::Printf(const char* format, ...)
{
    char buffer[12288];
    va_list args;
    va_start(args, format);
    Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Write(buffer, 0);
}

void CLog::Warning(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Write(buffer, Flag_Warning | Flag_NewLine);
}

void CLog::Error(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Write(buffer, Flag_Error | Flag_NewLine);
}

int CLog::Report(int flags, const char* format, ...)
{
    int logFlags;
    const char* caption;
    if (flags & Report_Warning)
    {
        logFlags = Flag_Warning | Flag_NewLine;
        caption = "Warning";
    }
    else if (flags & Report_Error)
    {
        logFlags = Flag_Error | Flag_NewLine;
        caption = "Error";
    }
    else if (flags & Report_Note)
    {
        logFlags = Flag_NewLine;
        caption = "Note";
    }
    else
    {
        return 0;
    }

    char buffer[1024];
    va_list args;
    va_start(args, format);
    Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Write(buffer, logFlags);
    // The box says what the log says: no secret the program holds (the box also goes to standard error).
    CStrL shown(buffer);
    gSecrets.Mask(shown);
    return ShowMessageBox(caption, shown.GetBuffer());
}

}  // namespace Zek
