#include "engine/core/CourseBudget.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/core/CourseNames.h"
#include "engine/core/File.h"
#include "engine/core/FileReadAhead.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace Zek
{

namespace
{

std::atomic<int64_t> gTotal{kCourseBudgetBytes};
std::atomic<int64_t> gHeld{0};
std::atomic<int64_t> gPeak{0};
std::atomic<bool> gOpen{false};
// What drawing takes beyond a course's pieces, twice over: from the start of the demo course's load to eight
// seconds into its round the software renderer (eight threads, 1280 x 720 to 1920 x 1080) grew the address space
// by 140 to 193 MB.
constexpr int64_t kDrawingRoomBytes = 384ll * 1024 * 1024;
std::atomic<int64_t> gDrawingRoom{kDrawingRoomBytes};

// The open course's folder ("courses/x/" or "…/x.qpk/"), read by the decoding threads.
std::mutex gFolderLock;
CStrL gFolder;
CStrL gArchive;  // the folder's archive, without its '/', when the course is one
CStrL gFolderSpelt;  // the folder as NormalizedPath spells it

constexpr int64_t kMB = 1024 * 1024;

void RaisePeak(int64_t held)
{
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (held > peak && !gPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed))
    {
    }
}

}  // namespace

CoursePiece CoursePiece_Of(const CFile& file)
{
    CoursePiece piece;
    if (!gOpen.load() || !file.IsOpen())
        return piece;
    std::lock_guard<std::mutex> lock(gFolderLock);
    // What the course named is its piece wherever it lies, but for the game's own content; what lies in the
    // course is its piece whoever named it.
    const bool named = file.WasNamedByCourse() && !file.IsGameContent();
    if (file.IsFromArchive())
    {
        piece.ofCourse = named || (!gArchive.IsEmpty() && file.GetArchivePath() == gArchive);
        piece.entry = file.GetResolvedPath();
        piece.archive = file.GetArchivePath();
        return piece;
    }
    const CStrL& path = file.GetResolvedPath();
    piece.ofCourse = named || (!gFolderSpelt.IsEmpty() && gArchive.IsEmpty() &&
                               PathIsUnder(NormalizedPath(path.GetBuffer()), gFolderSpelt));
    piece.entry = path;
    return piece;
}

bool CourseBudget_IsCoursePath(const char* path)
{
    if (!gOpen.load() || !path || !path[0])
        return false;
    const CStrL spelt = NormalizedPath(path);
    std::lock_guard<std::mutex> lock(gFolderLock);
    return !gFolderSpelt.IsEmpty() && PathIsUnder(spelt, gFolderSpelt);
}

CourseNamer CourseNamer_OfOpenCourse()
{
    CourseNamer namer;
    if (!gOpen.load())
        return namer;
    std::lock_guard<std::mutex> lock(gFolderLock);
    namer.folder = gFolder;
    return namer;
}

CoursePiece CoursePiece_Named(const char* path)
{
    if (!gOpen.load() || !path || !path[0])
        return CoursePiece();
    // Resolved as a reader would find it; a packed entry is not unpacked for the answer.
    CFile file;
    if (!file.OpenForRead(path, ReadCap("file", INT64_MAX), QPK_UNPACK_LATER))
        return CoursePiece();
    CoursePiece piece = CoursePiece_Of(file);
    piece.size = file.GetSize();
    return piece;
}

char* LoadFileCharged(const char* name, int* outSize, const ReadCap& cap, CoursePiece& piece, CourseCharge& charge,
                      const char* what)
{
    char* bytes = nullptr;
    int result = READALL_NOT_OPENED;
    CFile file;
    if (!name || !name[0])
        gLog.Warning("Illegal (empty) filename");
    // The game's own content read ahead for this thread (FileReadAhead.h) is answered without the disc: it is no
    // course's piece. A name a course gives, or one in the course, is looked up and charged as ever.
    else if (!CourseNamer_Current().IsCourse() && !CourseBudget_IsCoursePath(name) &&
             CReadAhead::Serve(name, &bytes, FILE_STORAGE_NEW, cap, result))
        piece = CoursePiece();
    else if (file.OpenForRead(name, cap, QPK_UNPACK_LATER))
    {
        piece = CoursePiece_Of(file);
        piece.size = file.GetSize();
        result = charge.Take(piece, piece.size, what) ? file.ReadAllOpened(&bytes, FILE_STORAGE_NEW, cap)
                                                      : READALL_TOO_LARGE;
    }
    else if (file.WasRefused())
        result = READALL_TOO_LARGE;
    if (outSize)
        *outSize = result;
    return result >= 0 ? bytes : nullptr;
}

CourseCharge& CourseCharge::operator=(CourseCharge&& other) noexcept
{
    if (this != &other)
    {
        Release();
        mBytes = other.mBytes;
        other.mBytes = 0;
    }
    return *this;
}

namespace
{

// "Refused '<entry>'[ in archive '<archive>']: it takes N bytes (<what>), more than <why>".
void LogRefusal(const CoursePiece& piece, int64_t bytes, const char* what, const char* why)
{
    CStrL where;
    where.Format("'%s'", piece.entry.GetBuffer());
    if (!piece.archive.IsEmpty())
        where.Append(StrFormat(" in archive '%s'", piece.archive.GetBuffer()));
    gLog.Warning("Refused %s: it takes %lld bytes (%s), more than %s", where.GetBuffer(), static_cast<long long>(bytes),
                 what ? what : "", why);
}

}  // namespace

bool CourseCharge::Take(const CoursePiece& piece, int64_t bytes, const char* what)
{
    if (!piece.ofCourse || bytes <= 0)
        return true;
    const int64_t total = gTotal.load(std::memory_order_relaxed);
    int64_t held = gHeld.load(std::memory_order_relaxed);
    for (;;)
    {
        if (bytes > total - held)
        {
            const long long left = static_cast<long long>(total - held > 0 ? total - held : 0);
            LogRefusal(piece, bytes, what,
                       StrFormat("the %lld left of the course's budget of %lld", left, static_cast<long long>(total))
                           .GetBuffer());
            return false;
        }
        if (gHeld.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed))
            break;
    }
    // Under an address-space limit the piece must leave drawing its room as well: the renderer's own memory
    // (a software rasterizer's bins and compiled shaders) cannot be refused once the course is on screen.
    const int64_t room = gDrawingRoom.load(std::memory_order_relaxed);
    if (!Platform_AddressSpaceHasRoom(bytes + room))
    {
        gHeld.fetch_sub(bytes, std::memory_order_relaxed);
        LogRefusal(piece, bytes, what,
                   StrFormat("the address space leaves beside the %lld bytes kept for drawing",
                             static_cast<long long>(room))
                       .GetBuffer());
        return false;
    }
    mBytes += bytes;
    RaisePeak(held + bytes);
    return true;
}

void CourseCharge::Keep(int64_t bytes)
{
    if (bytes < 0)
        bytes = 0;
    if (mBytes <= bytes)
        return;
    gHeld.fetch_sub(mBytes - bytes, std::memory_order_relaxed);
    mBytes = bytes;
}

void CourseBudget_Open(const char* courseFolder)
{
    {
        std::lock_guard<std::mutex> lock(gFolderLock);
        gFolder = MakeFolderPath(courseFolder ? courseFolder : "");
        gArchive = CourseArchiveOf(gFolder.GetBuffer());
        gFolderSpelt = NormalizedPath(gFolder.GetBuffer());
    }
    gPeak.store(gHeld.load());
    CourseNames_TellUntold();
    gOpen.store(true);
}

void CourseBudget_Close()
{
    if (!gOpen.exchange(false))
        return;
    CourseNames_TellUntold();
    gLog.Printf("Course budget: the course held at most %lld MB of %lld MB\n",
                static_cast<long long>((gPeak.load() + kMB - 1) / kMB), static_cast<long long>(gTotal.load() / kMB));
    std::lock_guard<std::mutex> lock(gFolderLock);
    gFolder.Clear();
    gArchive.Clear();
    gFolderSpelt.Clear();
}

bool CourseBudget_IsOpen()
{
    return gOpen.load();
}

int64_t CourseBudget_Total()
{
    return gTotal.load();
}

int64_t CourseBudget_Held()
{
    return gHeld.load();
}

int64_t CourseBudget_PeakHeld()
{
    return gPeak.load();
}

void CourseBudget_SetTotal(int64_t bytes)
{
    gTotal.store(bytes > 0 ? bytes : kCourseBudgetBytes);
}

void CourseBudget_SetDrawingRoom(int64_t bytes)
{
    gDrawingRoom.store(bytes >= 0 ? bytes : kDrawingRoomBytes);
}

int64_t CourseBudget_DrawingRoom()
{
    return gDrawingRoom.load();
}

}  // namespace Zek
