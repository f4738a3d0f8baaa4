#include "engine/core/FileWriter.h"

#include "engine/core/File.h"

#include "tests/support/LogCapture.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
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
// then carried out in the order they were queued, and their main-thread parts run in that order from Update.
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
    EXPECT_TRUE(mWriter.Save(a.c_str(), "a2", 2, Zek::SAVE_DURABLE));  // after the read, which must see "a1"
    mWriter.Queue([&] { order.push_back("a " + ReadWholeFile(a) + ", b " + ReadWholeFile(b)); },
                  [&] { told.push_back("last"); });
    EXPECT_FALSE(mWriter.IsIdle());
    mWriter.Update();
    EXPECT_TRUE(told.empty()) << "nothing is done while the disc is slow";

    slowDisc.Open();
    mWriter.Flush();
    EXPECT_TRUE(mWriter.IsIdle());
    const std::vector<std::string> expectedOrder = {"read a: a1", "a a2, b b1"};
    EXPECT_EQ(order, expectedOrder);
    const std::vector<std::string> expectedTold = {"slow", "read", "last"};
    EXPECT_EQ(told, expectedTold);
    EXPECT_EQ(ReadWholeFile(a), "a2");
}

// What every read sees, whatever was queued before it: the files as the jobs before it in queue order leave
// them, while the writer's thread is held up (a slow disc) so that everything waits in the queue together, and
// with no thread at all. A newer save of a file may take an older one's place only where no job between them
// could see the difference. File "a" holds "0" at the start; "b" and "c" are never there before a save.
TEST_F(FileWriterTest, EveryReadSeesTheFilesAsTheJobsBeforeItLeaveThem)
{
    struct Step
    {
        char op;  // 'S' save, 'R' read
        const char* file;
        const char* text;  // a save's
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> reads;  // what each read sees, in order; "-" for no file
        std::string a, b;                // what the files end as ("-" for none)
    };
    const std::vector<Case> cases = {
        {"save, read, save of one file", {{'S', "a", "1"}, {'R', "a", ""}, {'S', "a", "2"}}, {"1"}, "2", "-"},
        {"two saves, then the read", {{'S', "a", "1"}, {'S', "a", "2"}, {'R', "a", ""}}, {"2"}, "2", "-"},
        {"a save of another file between two saves",
         {{'S', "a", "1"}, {'S', "b", "1"}, {'S', "a", "2"}, {'R', "a", ""}, {'R', "b", ""}},
         {"2", "1"},
         "2",
         "1"},
        {"a read of another file between two saves",
         {{'S', "a", "1"}, {'R', "b", ""}, {'S', "a", "2"}, {'R', "a", ""}},
         {"-", "2"},
         "2",
         "-"},
        {"reads between three saves",
         {{'S', "a", "1"}, {'R', "a", ""}, {'S', "a", "2"}, {'R', "a", ""}, {'S', "a", "3"}},
         {"1", "2"},
         "3",
         "-"},
        {"two files interleaved",
         {{'S', "a", "1"}, {'S', "b", "1"}, {'R', "b", ""}, {'S', "b", "2"}, {'R', "a", ""}, {'S', "a", "2"}},
         {"1", "1"},
         "2",
         "2"},
        {"a read before the first save", {{'R', "a", ""}, {'S', "a", "1"}, {'R', "a", ""}}, {"0", "1"}, "1", "-"},
        {"a file never saved", {{'R', "c", ""}, {'S', "a", "1"}, {'R', "c", ""}}, {"-", "-"}, "1", "-"},
    };
    const auto contents = [](const std::string& path)
    { return std::filesystem::exists(path) ? ReadWholeFile(path) : std::string("-"); };
    int row = 0;
    for (const bool threaded : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (threaded ? ", on the writer's thread" : ", at once"));
            const std::string folder = mDir.File("case" + std::to_string(row++));
            std::filesystem::create_directories(folder);
            WriteWholeFile(folder + "/a", "0");
            if (threaded)
                mWriter.Start();
            Gate slowDisc;
            if (threaded)
            {
                mWriter.Queue([&] { slowDisc.Wait(); });
                ASSERT_TRUE(WaitFor([&] { return slowDisc.Entered(); }, 60000ms));
            }
            std::vector<std::string> seen;  // the writer's thread's, read after Flush
            for (const Step& step : c.steps)
            {
                const std::string path = folder + "/" + step.file;
                if (step.op == 'S')
                    EXPECT_TRUE(mWriter.Save(path.c_str(), step.text, static_cast<int>(std::strlen(step.text)), 0));
                else
                    mWriter.Queue([&seen, &contents, path] { seen.push_back(contents(path)); });
            }
            slowDisc.Open();
            mWriter.Flush();
            mWriter.Stop();
            EXPECT_EQ(seen, c.reads);
            EXPECT_EQ(contents(folder + "/a"), c.a);
            EXPECT_EQ(contents(folder + "/b"), c.b);
        }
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
