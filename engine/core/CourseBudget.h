#pragma once
// The course's budget: one total for everything loading a course makes the game hold, whatever file,
// entry or kind it comes from. Each file's own cap (FileKind.h) bounds a piece; a course names as many
// pieces as it likes (six pictures, eight buffers of one model, thousands of objects), and only the budget
// bounds their sum. A piece takes its share before the memory is allocated: pictures by the bytes their
// decoder holds at its peak and then by what the GPU holds in the format they become, a model by its
// buffers and its meshes, a sound by its samples, an object by its records. A piece past what is left is
// refused with one line naming its archive and entry (or its file), the bytes it wants and what is left:
//
//     Refused 'textures/a.hdr' in archive 'download/x.qpk': it takes 805306368 bytes (a picture of 8192 x
//     8192 decoded as RGB32F), more than the 536870912 left of the course's budget of 536870912
//
// The figure: 512 MB. The demo course holds about 20 MB of it. A course of the size a player buys (six
// ground textures of 2048 x 2048 DXT5 with their mip levels, two foliage atlases of 4096 x 4096, some sixty
// object textures of 1024 x 1024, a few animated models of 100,000 vertices and its ambient sound) holds
// about 150 MB: the budget has room for three such courses, and for one 8-bit RGB picture at the pixel cap
// (8192 x 8192: its PNG holds 384 MB while it decodes, the inflated rows and the pixels). What it refuses are
// the shapes no real course has: an 8-bit RGBA or 16-bit picture at the cap (over 512 MB while it decodes),
// float pictures at the cap (768 MB each), many pictures or buffers at their caps at once.
//
// Only a course's own pieces are charged, while the budget is open (from the start of a course's load to its
// unload): what the course named (CourseNames.h), and what lies in its archive or its folder whoever named it.
// The game's own content, read from "content/", is not, even when a course names it.
// A charge is given back when its piece goes, so what the budget holds is what the course holds now.
//
// Under an address-space limit (RLIMIT_AS: "ulimit -v", "prlimit --as") the budget also admits against the
// address space left: a piece is taken only while, beside it, the process can still map the room drawing
// keeps (CourseBudget_DrawingRoom()), and refused past that with the line
//
//     Refused 'textures/a.png': it takes 100663296 bytes (a picture of 4096 x 4096 decoded as 888), more than
//     the address space leaves beside the <room> bytes kept for drawing
//
// The renderer cannot refuse what it needs once the course is on screen (a software rasterizer's bins, the
// shaders it compiles as the round shows new things), so the course's pieces give way to it.
//
// Any thread: the worker that decodes a course's pictures takes from the same total as the main thread.

#include <cstdint>

#include "engine/core/FileKind.h"
#include "engine/core/Str.h"

namespace Zek
{

class CFile;

constexpr int64_t kCourseBudgetBytes = 512ll * 1024 * 1024;

// Where a piece comes from, for the budget and its lines. A piece that is not the course's is never charged.
struct CoursePiece
{
    bool ofCourse = false;
    CStrL entry;    // the entry in its archive, or the loose file's path
    CStrL archive;  // empty for a loose file
    int64_t size = 0;  // the file's bytes, as CoursePiece_Named opened it
};

// The piece a file opened for reading is (its resolved entry and archive).
CoursePiece CoursePiece_Of(const CFile& file);
// The piece a path names, opened as this thread's namer looks it up (CourseNames.h).
CoursePiece CoursePiece_Named(const char* path);
// Whether the path, by its text alone, lies in the open course's folder or archive (nothing is opened).
bool CourseBudget_IsCoursePath(const char* path);

// A piece's share of the budget. Taken before the piece's memory is; given back when the charge is released
// or destroyed. Moves, never copies.
class CourseCharge
{
public:
    CourseCharge() = default;
    ~CourseCharge() { Release(); }
    CourseCharge(CourseCharge&& other) noexcept : mBytes(other.mBytes) { other.mBytes = 0; }
    CourseCharge& operator=(CourseCharge&& other) noexcept;
    CourseCharge(const CourseCharge&) = delete;
    CourseCharge& operator=(const CourseCharge&) = delete;

    // Takes `bytes` more for the piece. A piece that is not the course's takes nothing and passes. False, with
    // the line naming the piece and `what` it is, when the bytes pass what is left: nothing is taken then.
    bool Take(const CoursePiece& piece, int64_t bytes, const char* what);
    // Gives back all but `bytes` (the piece now holds less: its decoder's scratch is freed).
    void Keep(int64_t bytes);
    void Release() { Keep(0); }
    // Takes over what the other charge holds (the piece it belonged to lives on in this one's).
    void Absorb(CourseCharge& other)
    {
        mBytes += other.mBytes;
        other.mBytes = 0;
    }
    // A charge of `bytes` of this one's (at most all of it), for a part of the piece that goes its own way.
    CourseCharge Split(int64_t bytes)
    {
        CourseCharge part;
        part.mBytes = bytes < 0 ? 0 : (bytes > mBytes ? mBytes : bytes);
        mBytes -= part.mBytes;
        return part;
    }
    int64_t Bytes() const { return mBytes; }

private:
    int64_t mBytes = 0;
};

// Reads a whole file as LoadFile does (array new, a NUL after its bytes), its bytes first taken from the budget as
// `what` when it is a piece of the course: the name is looked up once, as this thread's namer looks it up, and
// nothing is allocated before the charge. `piece` gets the piece it is, with its size. Null when the file is
// missing or damaged (outSize READALL_NOT_OPENED), refused by its cap or by the budget (READALL_TOO_LARGE, each
// with its line), or when the memory for it could not be had (READALL_BAD_CALL, with its line).
char* LoadFileCharged(const char* name, int* outSize, const ReadCap& cap, CoursePiece& piece, CourseCharge& charge,
                      const char* what);

// A course starts loading: its files (under the folder, or in the archive the folder names, "x.qpk/") are
// charged from here on. Main thread.
void CourseBudget_Open(const char* courseFolder);
// The course is unloaded: nothing more is charged. What its pieces still hold stays counted until they go.
// Logs "Course budget: the course held at most N MB of M MB". Main thread.
void CourseBudget_Close();
bool CourseBudget_IsOpen();

// The total, what is held now and the most held since the budget last opened.
int64_t CourseBudget_Total();
int64_t CourseBudget_Held();
int64_t CourseBudget_PeakHeld();
// Under an address-space limit, what a piece must leave of it beside itself for drawing: the software
// rasterizer's bins, its compiled shaders, the driver's copies of what is uploaded meanwhile.
int64_t CourseBudget_DrawingRoom();
// Tests and benchmarks: another total (<= 0 restores kCourseBudgetBytes), another room for drawing (< 0
// restores the game's).
void CourseBudget_SetTotal(int64_t bytes);
void CourseBudget_SetDrawingRoom(int64_t bytes);

}  // namespace Zek
