// The course's budget: one total for what a course's pieces hold, taken before their memory is, refused past
// what is left with a line naming the piece's archive and entry, given back when a piece goes; only the
// course's own files are charged, from any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/CourseBudget.h"
#include "engine/core/File.h"
#include "tests/engine/core/QpkBuilder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"

using namespace Zek;

namespace
{

// 1048576 as a 64-bit value, so products such as 100 * kMB are computed in 64 bits.
constexpr int64_t kMB = 1024 * 1024;

// The budget and the search paths are shared by the whole process, so each test begins from a
// reset state and the teardown closes the course and resets them again.
class CourseBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(mCwd.Enter("zel_budgettest_"));
        TestReset_DataPaths();
        mLog.Start();
        // Zero selects the default total, which the closing log line of the last test shows as 512
        // MB.
        CourseBudget_SetTotal(0);
    }
    void TearDown() override
    {
        // Closing can log what the course held at most, so it comes before the log capture stops.
        CourseBudget_Close();
        CourseBudget_SetTotal(0);
        TestReset_SearchPaths();
        mLog.Stop();
        ASSERT_NO_FATAL_FAILURE(mCwd.Leave());
    }

    // Describes a piece by hand, with no file behind it. An empty archive means a loose file, and
    // the refusal line then leaves out the part about the archive.
    static CoursePiece Piece(const char* entry, const char* archive)
    {
        CoursePiece piece;
        piece.ofCourse = true;
        piece.entry = entry;
        piece.archive = archive;
        return piece;
    }

    ScratchCwd mCwd;
    LogCapture mLog;
};

TEST_F(CourseBudgetTest, PiecesTakeFromOneTotalAndPastItAreRefusedWithALineNamingArchiveAndEntry)
{
    CourseBudget_SetTotal(100 * kMB);
    CourseBudget_Open("download/x.qpk/");
    const CoursePiece hdr = Piece("textures/a.hdr", "download/x.qpk");
    const CoursePiece loose = Piece("courses/c/b.png", "");
    struct Step
    {
        const CoursePiece* piece;
        int64_t bytes;
        bool taken;
        int64_t heldAfter;
        const char* line;  // the refusal, or null
    };
    // One charge per step, kept outside the loop so that shares add up from step to step; a charge
    // local to the loop would give its bytes back before the next one asked.
    CourseCharge charges[5];
    // The total is 104857600 bytes. 60 MB and 40 MB fill it exactly, so even a single byte more is
    // refused, while a request for 0 bytes still succeeds.
    const Step steps[] = {
        {&hdr, 60 * kMB, true, 60 * kMB, nullptr},
        {&hdr, 40 * kMB, true, 100 * kMB, nullptr},  // exactly what is left
        {&hdr, 1, false, 100 * kMB,
         "Refused 'textures/a.hdr' in archive 'download/x.qpk': it takes 1 bytes (a picture), more than the 0 left "
         "of the course's budget of 104857600"},
        {&loose, 5 * kMB, false, 100 * kMB,
         "Refused 'courses/c/b.png': it takes 5242880 bytes (a picture), more than the 0 left of the course's "
         "budget of 104857600"},
        {&hdr, 0, true, 100 * kMB, nullptr},  // nothing asked, nothing refused
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& s = steps[i];
        EXPECT_EQ(charges[i].Take(*s.piece, s.bytes, "a picture"), s.taken) << i;
        EXPECT_EQ(CourseBudget_Held(), s.heldAfter) << i;
        if (s.line)
        {
            EXPECT_TRUE(mLog.Has(s.line)) << i << "\n" << mLog.Text();
        }
    }
    // A refused piece holds nothing; the taken ones give their share back as they go.
    EXPECT_EQ(charges[2].Bytes(), 0);
    // Giving back the first 60 MB leaves the 40 MB of the second charge, while the recorded peak
    // stays at 100 MB.
    charges[0].Release();
    EXPECT_EQ(CourseBudget_Held(), 40 * kMB);
    EXPECT_EQ(CourseBudget_PeakHeld(), 100 * kMB);
}

TEST_F(CourseBudgetTest, AChargeKeepsWhatItsPieceStillHoldsAndGivesItBackWhereverItGoes)
{
    CourseBudget_Open("courses/c/");
    const CoursePiece piece = Piece("courses/c/t.png", "");
    {
        // The inner scope matters: leaving it destroys the charges, and the budget must then be
        // back at zero.
        CourseCharge decode;
        ASSERT_TRUE(decode.Take(piece, 30 * kMB, "a picture"));
        decode.Keep(10 * kMB);  // the decoder's scratch is freed, the pixels stay
        EXPECT_EQ(CourseBudget_Held(), 10 * kMB);
        decode.Keep(20 * kMB);  // keeping more than is held takes nothing
        EXPECT_EQ(CourseBudget_Held(), 10 * kMB);
        // Moving hands the 10 MB over and leaves the source with 0, so the same bytes cannot be
        // given back twice.
        CourseCharge moved(std::move(decode));
        EXPECT_EQ(decode.Bytes(), 0);
        CourseCharge texture;
        ASSERT_TRUE(texture.Take(piece, 5 * kMB, "a texture"));
        // Adds the 10 MB of the moved charge to the texture's own 5 MB. The bytes change owner
        // without being taken again, so the budget still holds 15 MB.
        texture.Absorb(moved);
        EXPECT_EQ(texture.Bytes(), 15 * kMB);
        EXPECT_EQ(CourseBudget_Held(), 15 * kMB);
        CourseCharge assigned;
        assigned = std::move(texture);
        EXPECT_EQ(CourseBudget_Held(), 15 * kMB);
    }
    EXPECT_EQ(CourseBudget_Held(), 0);
}

TEST_F(CourseBudgetTest, OnlyTheOpenCoursesOwnFilesAreCharged)
{
    // A folder course and an archive course, beside the game's own content.
    ASSERT_TRUE(SaveFile("courses/c/textures/a.png", "12345678", 8));
    ASSERT_TRUE(SaveFile("content/textures/b.png", "123", 3));
    // Has the same name below its folder as the open course's file, to show that being under
    // courses/ is not enough to be charged.
    ASSERT_TRUE(SaveFile("courses/other/textures/a.png", "1", 1));
    const std::vector<uint8_t> archive =
        BuildQpk({{"textures/a.png", std::string(1000, 'x'), true}, {"Course.xml", "<CourseInfo/>"}});
    ASSERT_TRUE(SaveFile("download/x.qpk", archive.data(), static_cast<int>(archive.size())));

    struct Case
    {
        const char* course;  // the open course's folder, or null when none is open
        const char* mount;   // a search path the course adds
        const char* name;
        bool ofCourse;
        const char* entry;
        const char* archive;
        int64_t size;
    };
    // A short name is resolved through the search path first, so textures/a.png and its full path
    // describe the same piece. For a folder course the entry is the full path and the archive is
    // empty; for an archive course the entry is the path inside the archive.
    const Case cases[] = {
        {"courses/c/", "courses/c", "courses/c/textures/a.png", true, "courses/c/textures/a.png", "", 8},
        {"courses/c/", "courses/c", "textures/a.png", true, "courses/c/textures/a.png", "", 8},
        {"courses/c/", "courses/c", "content/textures/b.png", false, "", "", 0},
        {"courses/c/", "courses/c", "courses/other/textures/a.png", false, "", "", 0},
        {"courses/c/", "courses/c", "textures/missing.png", false, "", "", 0},
        {"download/x.qpk/", "download/x.qpk", "textures/a.png", true, "textures/a.png", "download/x.qpk", 1000},
        {"download/x.qpk/", "download/x.qpk", "download/x.qpk/textures/a.png", true, "textures/a.png",
         "download/x.qpk", 1000},
        {"download/x.qpk/", "download/x.qpk", "content/textures/b.png", false, "", "", 0},
        {nullptr, "courses/c", "courses/c/textures/a.png", false, "", "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.course ? c.course : "(none)") + " " + c.name);
        // Without this, the folder or archive mounted by an earlier case could still answer for a
        // short name.
        TestReset_SearchPaths();
        AddSearchPath(c.mount);
        if (c.course)
            CourseBudget_Open(c.course);
        else
            CourseBudget_Close();
        const CoursePiece piece = CoursePiece_Named(c.name);
        EXPECT_EQ(piece.ofCourse, c.ofCourse);
        // The remaining fields are compared only for pieces that belong to the course.
        if (!c.ofCourse)
            continue;
        EXPECT_EQ(std::string(piece.entry.GetBuffer()), c.entry);
        EXPECT_EQ(std::string(piece.archive.GetBuffer()), c.archive);
        EXPECT_EQ(piece.size, c.size);
    }
    // A piece that is not the course's passes without taking anything, whatever it asks.
    CourseBudget_Open("courses/c/");
    CourseCharge engine;
    // INT64_MAX is beyond any total that could be set, so success here shows that the amount is
    // not weighed at all for the game's own content.
    EXPECT_TRUE(engine.Take(CoursePiece_Named("content/textures/b.png"), INT64_MAX, "a picture"));
    EXPECT_EQ(CourseBudget_Held(), 0);
}

TEST_F(CourseBudgetTest, ManyThreadsTakingAtOnceNeverHoldMoreThanTheTotal)
{
    CourseBudget_SetTotal(64 * kMB);
    CourseBudget_Open("courses/c/");
    const CoursePiece piece = Piece("courses/c/t.png", "");
    std::atomic<int> taken{0};
    std::atomic<int64_t> worst{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    // Lives for one round, so its share goes back before the same thread asks
                    // again.
                    CourseCharge c;
                    if (c.Take(piece, 3 * kMB, "a picture"))
                        ++taken;
                    // Read while this thread's charge is still alive, so its own share is part of
                    // the figure.
                    int64_t held = CourseBudget_Held();
                    int64_t seen = worst.load();
                    // Raises the shared maximum without a lock. A failed exchange reloads seen
                    // with the current value, so the loop ends once this figure is stored or
                    // another thread has recorded one at least as high; the weak form may also
                    // fail for no reason, which the loop absorbs.
                    while (held > seen && !worst.compare_exchange_weak(seen, held))
                    {
                    }
                }
            });
    // The final checks need every thread finished, as a running one could still hold a charge and
    // keep the budget above zero.
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(taken.load(), 0);
    EXPECT_LE(worst.load(), 64 * kMB);
    EXPECT_LE(CourseBudget_PeakHeld(), 64 * kMB);
    EXPECT_EQ(CourseBudget_Held(), 0);
}

TEST_F(CourseBudgetTest, ClosingTheCourseLogsWhatItHeldAtMost)
{
    CourseBudget_Open("courses/c/");
    {
        CourseCharge c;
        // One byte over 3 MB is logged as 4 MB, so the figure is rounded up to whole megabytes.
        ASSERT_TRUE(c.Take(Piece("courses/c/t.png", ""), 3 * kMB + 1, "a picture"));
    }
    // The charge has already been given back by now, so the line has to report the remembered peak
    // and not what is held at closing.
    CourseBudget_Close();
    EXPECT_TRUE(mLog.Has("Course budget: the course held at most 4 MB of 512 MB")) << mLog.Text();
    // Closed, nothing is the course's.
    EXPECT_FALSE(CoursePiece_Named("courses/c/t.png").ofCourse);
}

}  // namespace
