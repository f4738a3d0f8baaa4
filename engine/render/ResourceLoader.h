#pragma once
// A course's loading off the frame. What a course names (its pictures, its models, its objects' file, its
// sound) is read, parsed and decoded by one worker thread, and what must be done on the main thread (the
// GPU's uploads, the objects made from a parsed file) is done there in slices: at most kFrameSliceBytes of
// uploads a frame, so that the loading screen keeps drawing whatever the course holds, and so does the game
// when a zone that streams in brings new pictures.
//
// Work is queued as a pair: a part for the worker and a part for the main thread, which runs once the
// worker's part is done, in queue order. One pair at a time: the worker starts the next once the main part
// before it is done, so that a piece's share of the course's budget while it decodes and uploads is never
// taken from under the next by a read ahead. A main part may take
// several frames (an upload in slices): it is called again in the next frame until it says it is done. A
// main part alone (no worker part) runs after everything queued before it: the course's probe, drawn once its
// ground picture is in.
//
// The environment starts the worker with the scene and stops it at shutdown; the zone manager's update runs
// the main parts once a frame, and the loading screen waits for them (its progress is the smaller of the
// zones' and this one's). Without a running worker a queued pair runs at once, whole.
//
// Both parts name files as the code that queued them did (CourseNames.h): a course's pieces are looked up the
// course's way on the worker and in the frame that finishes them.
//
// Threads: everything here on the main thread; the worker parts on the worker. A worker part must touch
// nothing the main thread uses until its main part runs.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/CourseNames.h"

class CResourceLoader
{
public:
    // The most the GPU is handed in one frame: at a gigabyte a second, the software rasterizer's pace, about
    // 16 ms.
    static constexpr int64_t kFrameSliceBytes = 16ll * 1024 * 1024;

    using WorkerPart = std::function<void()>;
    // Spends the frame's slice (bytes it may still hand the GPU); true when the work is done.
    using MainPart = std::function<bool(int64_t& slice)>;

    CResourceLoader() = default;
    ~CResourceLoader() { Stop(); }
    CResourceLoader(const CResourceLoader&) = delete;
    CResourceLoader& operator=(const CResourceLoader&) = delete;

    void Start();
    // Stops and joins the worker once its current part is done; work not yet done is dropped (its parts are
    // destroyed unrun, which releases what they hold).
    void Stop();
    bool IsRunning() const { return mThread.joinable(); }

    // Either part may be empty.
    void Queue(WorkerPart worker, MainPart main);
    // Runs, in order, the main parts whose worker parts are done, within the frame's slice. The share of the
    // work queued since the loader was last idle that is done: 1 when nothing waits.
    float Update();
    bool IsIdle() const;
    // Runs everything queued to its end, waiting for the worker (tests and tools, never the running game).
    void Finish();

private:
    struct Job
    {
        WorkerPart worker;
        MainPart main;
        Zek::CourseNamer namer;
        bool workerDone = false;
    };
    void Run();

    std::thread mThread;
    mutable std::mutex mLock;
    std::condition_variable mWake;
    std::condition_variable mDone;
    bool mQuit = false;
    std::deque<std::shared_ptr<Job>> mJobs;  // in queue order; the worker takes the first not done
    int mQueuedSinceIdle = 0;
    int mFinishedSinceIdle = 0;
};

extern CResourceLoader gResourceLoader;
