#pragma once
// The file writer: the game's saves, and the reads its frame needs, carried out on a thread of their own, so
// that the frame never waits for the disc (a network home or a slow card takes a quarter of a second and
// more for each open, write, sync and rename).
//
// Jobs run one at a time, in the order they were queued, whatever thread queued them: a save queued after
// another of the same file lands after it, and a read queued after a save reads what the save wrote. A job
// is a pair: a part for the writer's thread (the disc's work), and a part for the main thread that runs once
// the first is done, in queue order, from Update (once a frame); either may be empty. A save that has not
// begun yet gives way to a newer save of the same path when nothing but saves of other paths was queued
// between them (the newer text is queued at the end, in its place): a job between them may read the file,
// and reads what the first save wrote. So every job sees the files as the jobs before it in order leave
// them, and a slow disc is never asked to write what nothing will ever read.
//
// Failures are told where they happen, as the saver tells them (Zek::SaveFile's log line); what the main
// thread shows of one (a panel) is the done part's to show.
//
// The engine starts the thread at start-up and stops it at shutdown, after every job queued before (the
// settings saved at the close among them) is done. Without a running thread a job runs at once, whole, on
// the caller's thread (tools, tests).
//
// Threads: Queue and Save from any thread; Update, Flush, Start and Stop on the main thread.

#include "engine/core/Str.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CFileWriter
{
public:
    using WriterPart = std::function<void()>;
    using MainPart = std::function<void()>;

    CFileWriter() = default;
    // Finishes the writer's parts of every job queued (their main parts are dropped: what they would tell may
    // be gone by then).
    ~CFileWriter() { Finish(false); }
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    void Start();
    // Finishes every job queued (their main parts included), then ends the thread.
    void Stop() { Finish(true); }
    bool IsRunning() const { return mThread.joinable(); }

    void Queue(WriterPart writer, MainPart main = nullptr);
    // Zek::SaveFile of the bytes (copied) on the writer's thread; failed, when given, runs on the main thread
    // after a save that could not be written (the log line was given). True when the save was queued, or ran at
    // once and succeeded.
    bool Save(const char* path, const void* data, int length, int flags, MainPart failed = nullptr);

    // Main thread: the main parts of the jobs done so far, in queue order.
    void Update();
    // Main thread: waits until every job queued so far is done, and runs their main parts.
    void Flush();
    // Whether no job waits or runs.
    bool IsIdle() const;

private:
    struct Job
    {
        WriterPart writer;
        MainPart main;
        std::string path;  // a save's path; empty for any other job (which may read or write any file)
        bool done = false;
    };
    void Run();
    void Finish(bool runMainParts);
    // Takes a job that has not begun out of both queues (under mLock).
    void Withdraw(const std::shared_ptr<Job>& job);

    std::thread mThread;
    mutable std::mutex mLock;
    std::condition_variable mWake;
    std::condition_variable mDone;
    bool mQuit = false;
    bool mActive = false;  // jobs go to the thread (under mLock: other threads queue)
    // Every job whose main part has not run, in queue order (Update hands them back from the front).
    std::deque<std::shared_ptr<Job>> mJobs;
    // The jobs not begun, in queue order: the writer takes the first, and never looks at the done ones.
    std::deque<std::shared_ptr<Job>> mWaiting;
    std::shared_ptr<Job> mRunning;  // the job the writer carries out now
};

extern CFileWriter gFileWriter;
