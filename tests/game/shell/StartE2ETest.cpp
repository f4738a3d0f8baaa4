// A start from anywhere. Started from another working folder through a link whose names hold blanks (as a
// launcher or a desktop shortcut starts it), the game finds its files beside the program, plays the demo course
// from its first tee and puts its screenshots there, leaving the working folder as it was. A start that cannot
// go on ends with a failure status and one line on standard error saying why, the same line in the log: no
// display, no OpenGL 4.6 core context, the content missing.
#include "tests/game/shell/ZELClubE2E.h"

#include <sys/mman.h>
#include <sys/sendfile.h>

namespace
{

class StartE2E : public ZELClubE2E
{
protected:
    // The texts as the null-ended list of pointers the spawning calls take; it lives as long as the texts.
    static std::vector<char*> NullEnded(const std::vector<std::string>& texts)
    {
        std::vector<char*> list;
        for (const std::string& t : texts)
            list.push_back(const_cast<char*>(t.c_str()));
        list.push_back(nullptr);
        return list;
    }
    // Starts the program from the working folder with the environment; its standard output goes to
    // "stdout.txt" of the test's folder and its standard error to "stderr.txt".
    pid_t StartFrom(const std::string& folder, const std::vector<std::string>& args,
                    const std::vector<std::string>& env)
    {
        std::vector<char*> argv = NullEnded(args);
        std::vector<char*> envp = NullEnded(env);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (mRoot + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, StandardError().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid > 0)
            mPrograms.push_back(pid);
        return pid;
    }

    std::string StandardError() const { return mRoot + "/stderr.txt"; }

    // The lines of standard error that are not blank.
    std::vector<std::string> ErrorLines() const
    {
        std::vector<std::string> lines;
        std::istringstream text(ReadWholeFile(StandardError()));
        for (std::string line; std::getline(text, line);)
            if (line.find_first_not_of(" \t\r") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    // The start ends by itself, with a failure status and one line on standard error holding the reason; the
    // log holds it too.
    void ExpectAFailedStart(pid_t program, const std::string& reason)
    {
        ASSERT_GT(program, 0);
        const int status = WaitExit(program, 120000ms);
        mPrograms.clear();
        EXPECT_NE(status, 0) << "a start that cannot go on fails";
        EXPECT_NE(status, -1) << "it ends by itself";
        const std::vector<std::string> lines = ErrorLines();
        ASSERT_EQ(lines.size(), 1u) << ReadWholeFile(StandardError());
        EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
        EXPECT_NE(Log().find(reason), std::string::npos) << Log();
    }

    // Starts the program from the working folder through a file descriptor of a copy of it that lies in no folder
    // (as a launcher that starts what it was handed, not a path, does); standard output and error as StartFrom.
    pid_t StartThroughADescriptor(const std::string& folder, const std::vector<std::string>& args)
    {
        const int copy = memfd_create("ZELClub", 0);
        if (copy < 0)
            return -1;
        const int program = open("ZELClub", O_RDONLY | O_CLOEXEC);
        struct stat st;
        bool copied = program >= 0 && fstat(program, &st) == 0;
        for (off_t at = 0; copied && at < st.st_size;)
        {
            const ssize_t n = sendfile(copy, program, &at, size_t(st.st_size - at));
            copied = n > 0;
        }
        if (program >= 0)
            close(program);
        const int out = open((mRoot + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(StandardError().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<char*> argv = NullEnded(args);
        std::vector<char*> envp = NullEnded(mEnv);
        pid_t pid = -1;
        if (copied && out >= 0 && err >= 0)
        {
            // The child only calls what is safe between a fork and an exec.
            pid = fork();
            if (pid == 0)
            {
                if (chdir(folder.c_str()) != 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                    _exit(127);
                fexecve(copy, argv.data(), envp.data());
                _exit(127);
            }
        }
        for (int fd : {copy, out, err})
            if (fd >= 0)
                close(fd);
        if (pid > 0)
            mPrograms.push_back(pid);
        return pid;
    }

    std::vector<std::string> EnvironmentWithout(const std::string& name) const
    {
        std::vector<std::string> env;
        for (const std::string& variable : mEnv)
            if (variable.rfind(name + "=", 0) != 0)
                env.push_back(variable);
        return env;
    }
};

TEST_F(StartE2E, StartedFromAnotherFolderThroughALinkTheGamePlaysTheDemoCourse)
{
    // The working folder of the harness (links to the run folder's entries) is the program's folder here: the
    // program is started through a link to its link, from a folder of its own that holds nothing of the game.
    const std::string programFolder = std::filesystem::current_path().string();
    const std::string elsewhere = mRoot + "/a launcher's folder";
    std::filesystem::create_directories(elsewhere + "/my games");
    ASSERT_EQ(symlink((programFolder + "/ZELClub").c_str(), (elsewhere + "/my games/zel club").c_str()), 0);
    WriteSettings("Window=\"0 0 800 450\"");
    const pid_t program = StartFrom(elsewhere, {"my games/zel club", "-legacy", "-pc"}, mEnv);
    ASSERT_GT(program, 0);
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << Log() << ReadWholeFile(StandardError());
    ASSERT_TRUE(Focus(window));
    ASSERT_NO_FATAL_FAILURE(ThroughTheMenusToTheRound(window, false));
    const std::string round =
        WaitForTheRoundToStart(mUserFolder + "lastgame.xml",
                               [&]
                               {
                                   Xdo({"mousemove", "--window", window, std::to_string(mWindowW / 2),
                                        std::to_string(mWindowH * 11 / 20), "click", "1"});
                               });
    ASSERT_FALSE(round.empty()) << Log();
    // The screenshots go into the program's folder, where the harness looks for them.
    ASSERT_NO_FATAL_FAILURE(ExpectTheCourseInView(window, [&](const char* key) { Xdo({"key", key}); }));
    EXPECT_NE(Log().find("| Running from: " + programFolder + "\n"), std::string::npos) << Log();
    EXPECT_EQ(ListFolder(elsewhere), std::set<std::string>{"my games"}) << "the working folder is left as it was";
    CloseAndExit(window, program);
    EXPECT_TRUE(ErrorLines().empty()) << ReadWholeFile(StandardError());
}

TEST_F(StartE2E, WithoutADisplayTheStartFailsAndSaysWhy)
{
    WriteSettings("");
    ExpectAFailedStart(
        StartFrom(".", {"./ZELClub", "-legacy", "-pc"}, EnvironmentWithout("DISPLAY")),
        "Cannot reach a display for the game's window: X11: The DISPLAY environment variable is missing");
}

TEST_F(StartE2E, WithoutAnOpenGl46CoreContextTheStartFailsAndSaysWhy)
{
    WriteSettings("");
    // The software renderer offers no more than the version the variable names.
    std::vector<std::string> env = EnvironmentWithout("MESA_GL_VERSION_OVERRIDE");
    env.push_back("MESA_GL_VERSION_OVERRIDE=4.5");
    ExpectAFailedStart(StartFrom(".", {"./ZELClub", "-legacy", "-pc"}, env),
                       "Cannot open the game's window with an OpenGL 4.6 core context: ");
}

// Started where its own folder cannot be told (through a file descriptor of a copy in no folder), the program does
// not take the working folder for its own: a working folder that holds the game's content and a plug-in of someone
// else's in its "Interfaces" is neither read nor loaded from. The start fails and says why, on standard error (the
// log is not open yet).
TEST_F(StartE2E, WhereItsFolderCannotBeToldTheStartFailsAndSaysWhy)
{
    const std::string run = std::filesystem::read_symlink("ZELClub").parent_path().string();
    const std::string working = mRoot + "/downloads";
    std::filesystem::create_directories(working + "/Interfaces");
    ASSERT_EQ(symlink((run + "/content").c_str(), (working + "/content").c_str()), 0);
    WriteWholeFile(working + "/Interfaces/evil.so", "not the game's");
    WriteSettings("Hardware=\"2\"");
    const pid_t program = StartThroughADescriptor(working, {"ZELClub", "-legacy"});
    ASSERT_GT(program, 0);
    const int status = WaitExit(program, 120000ms);
    mPrograms.clear();
    EXPECT_NE(status, 0) << "a start that cannot go on fails";
    EXPECT_NE(status, -1) << "it ends by itself";
    const std::vector<std::string> lines = ErrorLines();
    ASSERT_EQ(lines.size(), 1u) << ReadWholeFile(StandardError());
    EXPECT_NE(lines[0].find("Cannot tell the program's folder"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(working), std::string::npos) << lines[0];
    EXPECT_FALSE(std::filesystem::exists(mUserFolder + "default.log")) << "nothing was started";
    EXPECT_EQ(ListFolder(working), (std::set<std::string>{"Interfaces", "content"}));
}

// A copy of the program's folder whose content was left half-written (a copy or an update broken off) does not
// open a window that stays black: the start fails and names what is missing or cut short, the engine's own
// materials too (the first file the start reads). A tree whole by the list whose materials cannot be read fails
// on them.
TEST_F(StartE2E, WithHalfWrittenContentTheStartFailsAndNamesWhatIsMissing)
{
    const std::string run = std::filesystem::read_symlink("ZELClub").parent_path().string();
    enum Damage
    {
        Remove,
        CutInHalf,
        Garble,  // the same number of bytes, none of them the file's
    };
    struct Case
    {
        const char* file;  // from the program's folder
        Damage damage;
        const char* told;
    };
    const Case cases[] = {
        {"content/shaders/gui.glsl", Remove,
         "The game's content is incomplete: 'content/shaders/gui.glsl' is missing"},
        {"content/materials/engine.smt", Remove,
         "The game's content is incomplete: 'content/materials/engine.smt' is missing"},
        {"content_parvane/guis/HV/splash.gui", CutInHalf,
         "The game's content is incomplete: 'content_parvane/guis/HV/splash.gui' holds "},
        {"content/materials/engine.smt", Garble, "Failed to load engine materials. Running from wrong directory?"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // The program itself and the two content trees are the copy's own; the rest are links to the run folder.
        const std::string copy = mRoot + "/copy" + std::to_string(n++);
        std::filesystem::create_directories(copy);
        for (const std::string& name : ListFolder(run))
            if (name != "content" && name != "content_parvane" && name != "ZELClub" && name != "ScreenShots")
            {
                ASSERT_EQ(symlink((run + "/" + name).c_str(), (copy + "/" + name).c_str()), 0) << name;
            }
        for (const char* tree : {"content", "content_parvane"})
            std::filesystem::copy(std::filesystem::canonical(run + "/" + tree), copy + "/" + tree,
                                  std::filesystem::copy_options::recursive);
        std::error_code error;
        std::filesystem::create_hard_link(run + "/ZELClub", copy + "/ZELClub", error);
        if (error)
            std::filesystem::copy_file(run + "/ZELClub", copy + "/ZELClub");
        const std::string damaged = copy + "/" + c.file;
        if (c.damage == Remove)
            ASSERT_TRUE(std::filesystem::remove(damaged));
        else if (c.damage == CutInHalf)
            std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) / 2);
        else
            WriteWholeFile(damaged, std::string(std::filesystem::file_size(damaged), '#'));
        WriteSettings("");
        ExpectAFailedStart(StartFrom(copy, {"./ZELClub", "-legacy", "-pc"}, mEnv), c.told);
    }
}

TEST_F(StartE2E, WithoutItsContentTheStartFailsAndSaysWhy)
{
    // A program folder of its own beside the run folder's entries, but for its content: the program itself is
    // there (not a link, which would lead to the run folder's content).
    const std::string run = std::filesystem::read_symlink("ZELClub").parent_path().string();
    const std::string bare = mRoot + "/bare";
    std::filesystem::create_directories(bare);
    for (const std::string& name : ListFolder(run))
        if (name != "content" && name != "ZELClub" && name != "ScreenShots")
        {
            ASSERT_EQ(symlink((run + "/" + name).c_str(), (bare + "/" + name).c_str()), 0) << name;
        }
    std::error_code error;
    std::filesystem::create_hard_link(run + "/ZELClub", bare + "/ZELClub", error);
    if (error)
        std::filesystem::copy_file(run + "/ZELClub", bare + "/ZELClub");
    WriteSettings("");
    ExpectAFailedStart(StartFrom(bare, {"./ZELClub", "-legacy", "-pc"}, mEnv),
                       "The game's content is incomplete: 'content/");
}

}  // namespace
