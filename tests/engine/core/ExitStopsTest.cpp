// Threads still running when a program ends are stopped before the globals they use are destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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
    std::atomic<bool> quit{false};
    std::thread thread;
    void Start()
    {
        thread = std::thread([this] {
            gWitness.threadRan.store(true);
            while (!quit.load())
            {
                gLog.Warning("A repeated line of a thread at the end");
                gLog.TellRepeats();
            }
            gWitness.threadEnded.store(true);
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

}  // namespace
