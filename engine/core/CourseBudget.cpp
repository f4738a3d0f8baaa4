#include "engine/core/CourseBudget.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/core/File.h"
#include "engine/core/Log.h"

namespace Zek
{

namespace
{

std::atomic<int64_t> gTotal{kCourseBudgetBytes};
std::atomic<int64_t> gHeld{0};
std::atomic<int64_t> gPeak{0};
std::atomic<bool> gOpen{false};

// The open course's folder ("courses/x/" or "…/x.qpk/"), read by the decoding threads.
std::mutex gFolderLock;
CStrL gFolder;
CStrL gArchive;  // the folder's archive, without its '/', when the course is one

constexpr int64_t kMB = 1024 * 1024;

void RaisePeak(int64_t held)
{
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (held > peak && !gPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed))
    {
    }
}

// The archive a course folder lies in ("…/x.qpk/" or a folder inside it), or empty.
CStrL ArchiveOf(const CStrL& folder)
{
    CStrL archive;
    const char* text = folder.GetBuffer();
    const char* last = nullptr;
    for (const char* p = std::strstr(text, ".qpk/"); p; p = std::strstr(p + 1, ".qpk/"))
        last = p;
    if (last)
        archive.Assign(text, static_cast<int>(last - text) + 4);
    return archive;
}

}  // namespace

CoursePiece CoursePiece_Of(const CFile& file)
{
    CoursePiece piece;
    if (!gOpen.load() || !file.IsOpen())
        return piece;
    std::lock_guard<std::mutex> lock(gFolderLock);
    if (file.IsFromArchive())
    {
        piece.ofCourse = !gArchive.IsEmpty() && file.GetArchivePath() == gArchive;
        piece.entry = file.GetResolvedPath();
        piece.archive = file.GetArchivePath();
        return piece;
    }
    const CStrL& path = file.GetResolvedPath();
    piece.ofCourse = !gFolder.IsEmpty() && gArchive.IsEmpty() &&
                     std::strncmp(path.GetBuffer(), gFolder.GetBuffer(), static_cast<size_t>(gFolder.Length())) == 0;
    piece.entry = path;
    return piece;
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
            if (piece.archive.IsEmpty())
                gLog.Warning("Refused '%s': it takes %lld bytes (%s), more than the %lld left of the course's budget "
                             "of %lld",
                             piece.entry.GetBuffer(), static_cast<long long>(bytes), what ? what : "", left,
                             static_cast<long long>(total));
            else
                gLog.Warning("Refused '%s' in archive '%s': it takes %lld bytes (%s), more than the %lld left of the "
                             "course's budget of %lld",
                             piece.entry.GetBuffer(), piece.archive.GetBuffer(), static_cast<long long>(bytes),
                             what ? what : "", left, static_cast<long long>(total));
            return false;
        }
        if (gHeld.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed))
            break;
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
        gArchive = ArchiveOf(gFolder);
    }
    gPeak.store(gHeld.load());
    gOpen.store(true);
}

void CourseBudget_Close()
{
    if (!gOpen.exchange(false))
        return;
    gLog.Printf("Course budget: the course held at most %lld MB of %lld MB\n",
                static_cast<long long>((gPeak.load() + kMB - 1) / kMB), static_cast<long long>(gTotal.load() / kMB));
    std::lock_guard<std::mutex> lock(gFolderLock);
    gFolder.Clear();
    gArchive.Clear();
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

}  // namespace Zek
