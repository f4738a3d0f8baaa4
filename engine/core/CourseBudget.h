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
// Only a course's own files are charged: those read from its archive or its folder while the budget is open
// (from the start of a course's load to its unload). The game's own content, read from "content/", is not.
// A charge is given back when its piece goes, so what the budget holds is what the course holds now.
//
// Any thread: the worker that decodes a course's pictures takes from the same total as the main thread.

#include <cstdint>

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
// The piece a path names, as the course's files are looked up: under the course's folder, or an entry of its
// archive (the name as the archive holds it, or with the archive's path in front).
CoursePiece CoursePiece_Named(const char* path);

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
// Tests and benchmarks: another total (<= 0 restores kCourseBudgetBytes).
void CourseBudget_SetTotal(int64_t bytes);

}  // namespace Zek
