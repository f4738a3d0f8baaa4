#include "engine/core/FileWriter.h"

#include "engine/core/File.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{

// A job the test lets go of when it chooses: the writer's thread waits in it, as it would for a slow disc.
class Gate
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mLock);
        mEntered = true;
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return mOpen; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mLock);
        mOpen = true;
        mChanged.notify_all();
    }
    bool Entered()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mEntered;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mEntered = false;
    bool mOpen = false;
};

class FileWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { mLog.Start(); }
    void TearDown() override
    {
        mWriter.Stop();
        mLog.Stop();
    }

    ScratchDir mDir{"zel_writer_"};
    LogCapture mLog;
    CFileWriter mWriter;
};

// While the writer's thread waits for the disc, the caller goes on: saves and jobs are queued at once. They are
// then carried out in the order they were queued, a save that had not begun giving way to a newer save of its
// path, and their main-thread parts run in that order from Update.
TEST_F(FileWriterTest, JobsRunInTheirOrderAndNoCallerWaitsForTheDisc)
{
    mWriter.Start();
    Gate slowDisc;
    std::vector<std::string> order;  // written by the writer's thread, read after Flush
    std::vector<std::string> told;   // main thread
    mWriter.Queue([&] { slowDisc.Wait(); }, [&] { told.push_back("slow"); });
    ASSERT_TRUE(WaitFor([&] { return slowDisc.Entered(); }, 60000ms));

    const std::string a = mDir.File("a.xml"), b = mDir.File("b.xml");
    EXPECT_TRUE(mWriter.Save(a.c_str(), "a1", 2, Zek::SAVE_DURABLE));
    mWriter.Queue([&] { order.push_back("read a: " + ReadWholeFile(a)); }, [&] { told.push_back("read"); });
    EXPECT_TRUE(mWriter.Save(b.c_str(), "b1", 2, 0));
    EXPECT_TRUE(mWriter.Save(a.c_str(), "a2", 2, Zek::SAVE_DURABLE));  // takes the place of "a1", after b1
    mWriter.Queue([&] { order.push_back("a " + ReadWholeFile(a) + ", b " + ReadWholeFile(b)); },
                  [&] { told.push_back("last"); });
    EXPECT_FALSE(mWriter.IsIdle());
    mWriter.Update();
    EXPECT_TRUE(told.empty()) << "nothing is done while the disc is slow";

    slowDisc.Open();
    mWriter.Flush();
    EXPECT_TRUE(mWriter.IsIdle());
    const std::vector<std::string> expectedOrder = {"read a: ", "a a2, b b1"};
    EXPECT_EQ(order, expectedOrder);
    const std::vector<std::string> expectedTold = {"slow", "read", "last"};
    EXPECT_EQ(told, expectedTold);
    EXPECT_EQ(ReadWholeFile(a), "a2");
}

// A save that fails is told as the saver tells it, and its main part says so; without the thread a save runs at
// once and gives its result. Stop finishes what was queued.
TEST_F(FileWriterTest, FailuresAreToldAndStopFinishesTheQueue)
{
    const std::string blocked = mDir.File("folder");
    ASSERT_TRUE(Zek::SaveFile((blocked + "/inside").c_str(), "x", 1));  // a folder where the file would go
    bool failedAtOnce = false;
    EXPECT_FALSE(mWriter.Save(blocked.c_str(), "x", 1, 0, [&] { failedAtOnce = true; }));
    EXPECT_TRUE(failedAtOnce);
    EXPECT_TRUE(mLog.Has("Could not write '" + blocked + "'")) << mLog.Text();

    mWriter.Start();
    bool failedLater = false;
    EXPECT_TRUE(mWriter.Save(blocked.c_str(), "y", 1, 0, [&] { failedLater = true; }));
    const std::string last = mDir.File("last.xml");
    EXPECT_TRUE(mWriter.Save(last.c_str(), "settings", 8, Zek::SAVE_DURABLE));
    mWriter.Stop();
    EXPECT_TRUE(failedLater);
    EXPECT_EQ(ReadWholeFile(last), "settings");
    EXPECT_FALSE(mWriter.IsRunning());
}

}  // namespace
