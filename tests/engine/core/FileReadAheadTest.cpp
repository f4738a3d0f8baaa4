#include "engine/core/FileReadAhead.h"

#include "engine/core/CourseBudget.h"
#include "engine/core/CourseNames.h"
#include "engine/core/File.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace
{

// What a whole read of the name gives: its text, or "<result>" when it gives none.
std::string Read(const std::string& name, const Zek::ReadCap& cap)
{
    int size = 0;
    char* text = Zek::LoadFile(name.c_str(), &size, Zek::FILE_STORAGE_MALLOC, cap);
    if (!text)
        return "<" + std::to_string(size) + ">";
    std::string read(text, size_t(size));
    std::free(text);
    return read;
}

// A scope's set comes before the ones around it, and a name it does not hold is still answered by them: the
// thread's own set (the game's content read ahead at start) serves a shader that objects made in a scope ask
// for. The disc (emptied after the reads here) is asked only for a name no set holds.
TEST(FileReadAhead, AScopesSetComesFirstAndTheSetsAroundItStillServe)
{
    ScratchDir dir("zel_readahead_nested_");
    const std::string shader = dir.WriteText("lit.glsl", "thread's");
    const std::string library = dir.WriteText("lib.smt", "outer's");
    const std::string both = dir.WriteText("both.xml", "outer's");
    Zek::CReadAhead threads, outer, inner;
    threads.Add(shader.c_str(), Zek::FILE_KIND_ANY);
    threads.Add(both.c_str(), Zek::FILE_KIND_ANY);
    threads.Read();
    outer.Add(library.c_str(), Zek::FILE_KIND_ANY);
    outer.Add(both.c_str(), Zek::FILE_KIND_ANY);
    outer.Read();
    dir.WriteText("both.xml", "inner's");
    inner.Add(both.c_str(), Zek::FILE_KIND_ANY);
    inner.Read();
    for (const std::string& file : {shader, library, both})
        std::filesystem::remove(file);
    const std::string notOpened = "<" + std::to_string(Zek::READALL_NOT_OPENED) + ">";

    Zek::CReadAhead::ServeThisThread(&threads);
    {
        const Zek::CReadAhead::Serving outerScope(&outer);
        {
            const Zek::CReadAhead::Serving innerScope(&inner);
            const Zek::CReadAhead::Serving none(nullptr);
            EXPECT_EQ(Read(both, Zek::FILE_KIND_ANY), "inner's");
            EXPECT_EQ(Read(library, Zek::FILE_KIND_ANY), "outer's");
            EXPECT_EQ(Read(shader, Zek::FILE_KIND_ANY), "thread's");
            EXPECT_EQ(Read(dir.File("other.xml"), Zek::FILE_KIND_ANY), notOpened);
        }
        EXPECT_EQ(Read(both, Zek::FILE_KIND_ANY), "outer's");
    }
    EXPECT_EQ(Read(both, Zek::FILE_KIND_ANY), "outer's") << "the thread's own set, read before the others";
    EXPECT_EQ(Read(library, Zek::FILE_KIND_ANY), notOpened);
    Zek::CReadAhead::ServeThisThread(nullptr);
    EXPECT_EQ(Read(shader, Zek::FILE_KIND_ANY), notOpened);
}

// Files read ahead are read from memory by the thread they serve, and only by it, only for the cap they were
// read with: the disc (emptied after the read here) is not asked. A file missing or past its cap when it was
// read ahead stays so, its line given once.
TEST(FileReadAhead, TheThreadItServesReadsFromMemoryAlone)
{
    ScratchDir dir("zel_readahead_");
    LogCapture log;
    log.Start();
    const std::string list = dir.WriteText("foliage.xml", "<Foliage/>");
    const std::string cache = dir.WriteText("oak.bin", std::string("\0\1\2", 3));
    const std::string large = dir.WriteText("large.xml", std::string(2000, 'x'));
    const std::string missing = dir.File("missing.xml");
    const Zek::ReadCap small("small file", 1000);

    Zek::CReadAhead set;
    set.Add(list.c_str(), Zek::FILE_KIND_XML);
    set.Add(cache.c_str(), Zek::FILE_KIND_ANY);
    set.Add(large.c_str(), small);
    set.Add(missing.c_str(), Zek::FILE_KIND_XML);
    set.Read();
    EXPECT_TRUE(log.Has("File '" + large + "' refused")) << log.Text();
    // The disc no longer has any of them; they are put back below for the reads that go to it.
    for (const std::string& file : {list, cache, large})
        std::filesystem::remove(file);
    dir.WriteText("foliage.xml", "<changed/>");

    const std::string notOpened = "<" + std::to_string(Zek::READALL_NOT_OPENED) + ">";
    const std::string tooLarge = "<" + std::to_string(Zek::READALL_TOO_LARGE) + ">";
    const struct
    {
        std::string name;
        Zek::ReadCap cap;
        std::string served;  // read by the served thread
        std::string disc;    // read by any other, or after the serving ends
    } cases[] = {
        {list, Zek::FILE_KIND_XML, "<Foliage/>", "<changed/>"},
        {cache, Zek::FILE_KIND_ANY, std::string("\0\1\2", 3), notOpened},
        {large, small, tooLarge, notOpened},
        {missing, Zek::FILE_KIND_XML, notOpened, notOpened},
        // Another cap is another read: the disc's.
        {list, Zek::FILE_KIND_GUI, "<changed/>", "<changed/>"},
    };
    {
        const Zek::CReadAhead::Serving serving(&set);
        for (const auto& c : cases)
        {
            EXPECT_EQ(Read(c.name, c.cap), c.served) << c.name << " " << c.cap.kind;
            std::string other;
            std::thread([&] { other = Read(c.name, c.cap); }).join();
            EXPECT_EQ(other, c.disc) << c.name << " on another thread";
        }
    }
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.name, c.cap), c.disc) << c.name << " after the serving";
    const std::string refusal = "File '" + large + "' refused";
    EXPECT_EQ(log.Text().find(refusal), log.Text().rfind(refusal)) << "told once";
}

// A picture or a sound the game reads and charges as it reads it (LoadFileCharged) is served from the set too
// when it is the game's own: no course's piece, nothing charged. A name in the open course's folder, or one a
// course gives, is the disc's, looked up and charged as ever.
TEST(FileReadAhead, ChargedReadsServeTheGamesOwnContentAlone)
{
    ScratchDir dir("zel_readahead_charged_");
    const std::string course = dir.Path() + "/courses/green/";
    std::filesystem::create_directories(course);
    const std::string game = dir.WriteText("atlas.png", "game's");
    const std::string ofCourse = dir.WriteText("courses/green/grass.png", "course's");

    Zek::CReadAhead set;
    set.Add(game.c_str(), Zek::FILE_KIND_TEXTURE);
    set.Add(ofCourse.c_str(), Zek::FILE_KIND_TEXTURE);
    set.Read();
    dir.WriteText("atlas.png", "disc's");
    dir.WriteText("courses/green/grass.png", "disc's");

    Zek::CourseBudget_Open(course.c_str());
    const auto read = [](const std::string& name, Zek::CoursePiece& piece, Zek::CourseCharge& charge)
    {
        int size = 0;
        char* bytes = Zek::LoadFileCharged(name.c_str(), &size, Zek::FILE_KIND_TEXTURE, piece, charge, "a picture");
        std::string text = bytes ? std::string(bytes, size_t(size)) : "<" + std::to_string(size) + ">";
        delete[] bytes;
        return text;
    };
    {
        const Zek::CReadAhead::Serving serving(&set);
        Zek::CoursePiece piece;
        Zek::CourseCharge charge;
        EXPECT_EQ(read(game, piece, charge), "game's");
        EXPECT_FALSE(piece.ofCourse);
        EXPECT_EQ(charge.Bytes(), 0);

        Zek::CoursePiece coursePiece;
        Zek::CourseCharge courseCharge;
        EXPECT_EQ(read(ofCourse, coursePiece, courseCharge), "disc's");
        EXPECT_TRUE(coursePiece.ofCourse);
        EXPECT_EQ(courseCharge.Bytes(), 6);

        // Named by the course, the game's own name is looked up the course's way, on the disc.
        const Zek::CourseNaming naming(Zek::CourseNamer_OfOpenCourse());
        Zek::CoursePiece named;
        Zek::CourseCharge namedCharge;
        EXPECT_EQ(read("grass.png", named, namedCharge), "disc's");
        EXPECT_TRUE(named.ofCourse);
    }
    Zek::CourseBudget_Close();
}

// A file read ahead answers a reader who names it as it was named when it was read, and no other: what the game
// read its way (from the working folder, through any link) never answers a course's reader, whose names keep
// inside the course, and what was read for one course answers neither the game nor another course.
TEST(FileReadAhead, AFileReadAheadAnswersOnlyAReaderWhoNamesItTheSameWay)
{
    ScratchDir dir("zel_readahead_named_");
    LogCapture log;
    log.Start();
    const std::string course = dir.Path() + "/courses/c/";
    const std::string other = dir.Path() + "/courses/d/";
    std::filesystem::create_directories(course);
    std::filesystem::create_directories(other);
    std::filesystem::create_directories(dir.Path() + "/sibling");
    dir.WriteText("sibling/LandscapeSettings.xml", "sibling's");
    std::filesystem::create_symlink(dir.Path() + "/sibling/LandscapeSettings.xml", course + "LandscapeSettings.xml");
    const std::string linkOut = course + "LandscapeSettings.xml";
    const std::string plain = course + "objectset2.xml";
    const std::string notOpened = "<" + std::to_string(Zek::READALL_NOT_OPENED) + ">";

    const struct
    {
        const char* what;
        std::string name;
        std::string readAheadBy;  // the course folder that named it as it was read ahead; empty: the game
        std::string readBy;       // likewise, for the reader
        std::string read;
    } cases[] = {
        {"a link out, read ahead by the game, read by the course", linkOut, "", course, notOpened},
        {"a link out, read ahead and read by the course", linkOut, course, course, notOpened},
        {"a link out, read ahead and read by the game", linkOut, "", "", "sibling's"},
        {"a course's file, read ahead and read by the game", plain, "", "", "course's"},
        {"a course's file, read ahead and read by the course", plain, course, course, "course's"},
        {"a course's file, read ahead by the course, read by the game", plain, course, "", "disc's"},
        {"a course's file, read ahead by the course, read by another, to whom it leads out", plain, course, other,
         notOpened},
        {"a course's file, read ahead by another course, read by the course", plain, other, course, "disc's"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        dir.WriteText("courses/c/objectset2.xml", "course's");
        Zek::CReadAhead set;
        set.Add(c.name.c_str(), Zek::FILE_KIND_XML);
        {
            const Zek::CourseNaming naming(Zek::CourseNamer{c.readAheadBy.c_str()});
            set.Read();
        }
        dir.WriteText("courses/c/objectset2.xml", "disc's");
        const Zek::CReadAhead::Serving serving(&set);
        const Zek::CourseNaming naming(Zek::CourseNamer{c.readBy.c_str()});
        EXPECT_EQ(Read(c.name, Zek::FILE_KIND_XML), c.read);
    }
    EXPECT_TRUE(log.Has("named by the course leads out of the course")) << log.Text();
    Zek::CourseNames_TellUntold();
}

}  // namespace
