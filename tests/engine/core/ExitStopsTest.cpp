// Threads still running when a program ends are stopped before the globals they use are destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/core/ExitStops.h"
#include "engine/core/Log.h"

namespace
{

// Made before main, as the log and every other global a thread uses: destroyed after the exit's stops ran.
struct Witness
{
    std::atomic<bool> threadEnded{false};
    std::atomic<bool> threadRan{false};
    ~Witness()
    {
        if (threadRan.load())
            std::fprintf(stderr, threadEnded.load() ? "the thread ended first\n" : "the thread still runs\n");
    }
};
Witness gWitness;

// A global's thread that writes to the log, its repeats collapsed, until it is stopped.
struct LoggingOwner
{
    Witness* witness = &gWitness;
    std::atomic<bool> quit{false};
    std::thread thread;
    void Start()
    {
        thread = std::thread([this] {
            witness->threadRan.store(true);
            while (!quit.load())
            {
                gLog.Warning("A repeated line of a thread at the end");
                gLog.TellRepeats();
            }
            witness->threadEnded.store(true);
        });
        Zek::ExitStop_KeepStop(this);
    }
    void Stop()
    {
        quit.store(true);
        if (thread.joinable())
            thread.join();
        Zek::ExitStop_Forget(this);
    }
};

TEST(ExitStops, AThreadStillRunningAtTheExitEndsBeforeTheGlobalsItUses)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gLog.CollapseRepeats(true);
            static LoggingOwner owner;
            owner.Start();
            while (!gWitness.threadRan.load())
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "the thread ended first");
}

// A global made after an earlier thread started, used by a thread started after it: the exit stops that
// thread before the global goes, as it does for those made before the first.
TEST(ExitStops, AThreadStartedAfterAGlobalWasMadeEndsBeforeThatGlobal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static LoggingOwner first;
            first.Start();
            static Witness madeLater;
            static LoggingOwner second;
            second.witness = &madeLater;
            second.Start();
            while (!madeLater.threadRan.load())
                std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "the thread ended first");
}

std::vector<int> gRan;
struct Numbered
{
    int number;
    void Stop()
    {
        gRan.push_back(number);
        Zek::ExitStop_Forget(this);
    }
};

TEST(ExitStops, TheLastKeptRunsFirstAndAStoppedOwnerIsForgotten)
{
    gRan.clear();
    Numbered one{1}, two{2}, three{3};
    const int before = Zek::ExitStop_Count();
    Zek::ExitStop_KeepStop(&one);
    Zek::ExitStop_KeepStop(&two);
    Zek::ExitStop_KeepStop(&two);  // kept once
    Zek::ExitStop_KeepStop(&three);
    EXPECT_EQ(Zek::ExitStop_Count(), before + 3);
    two.Stop();  // its thread ended on its own road: nothing to run for it at the exit
    EXPECT_EQ(Zek::ExitStop_Count(), before + 2);
    Zek::ExitStop_RunAll();
    EXPECT_EQ(gRan, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(Zek::ExitStop_Count(), 0);
    Zek::ExitStop_Forget(&one);  // not kept: ignored
}

TEST(ExitStops, EveryOwnerRunningAtOnceIsStoppedAtTheExit)
{
    gRan.clear();
    std::vector<Numbered> owners;
    for (int i = 0; i < 200; ++i)
        owners.push_back(Numbered{i});
    const int before = Zek::ExitStop_Count();
    for (Numbered& owner : owners)
        Zek::ExitStop_KeepStop(&owner);
    EXPECT_EQ(Zek::ExitStop_Count(), before + 200);
    Zek::ExitStop_RunAll();
    ASSERT_EQ(gRan.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(gRan[i], 199 - i);
}

// An owner whose stop tells a pipe it ran, and in which process.
struct Telling
{
    int fd;
    void Stop()
    {
        const char ran = 's';
        EXPECT_EQ(write(fd, &ran, 1), 1);
        Zek::ExitStop_Forget(this);
    }
};

// A child made by fork (a death test's fast style does this) has none of its parent's threads: a stop of the
// parent's run at the child's exit would join a thread that is not there and wait for ever. The parent's stop
// stays kept in the parent.
TEST(ExitStops, AForkedChildsExitRunsNoneOfItsParentsStops)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    Telling parents{fds[1]};
    Zek::ExitStop_KeepStop(&parents);
    const int kept = Zek::ExitStop_Count();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char ran = 0;
    EXPECT_EQ(read(fds[0], &ran, 1), -1) << "the child ran its parent's stop";
    EXPECT_EQ(Zek::ExitStop_Count(), kept);
    Zek::ExitStop_RunAll();
    EXPECT_EQ(read(fds[0], &ran, 1), 1);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
