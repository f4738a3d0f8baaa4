#include "engine/render/ResourceLoader.h"

#include "engine/core/ExitStops.h"
#include "engine/core/Log.h"

#include <exception>
#include <system_error>

CResourceLoader gResourceLoader;

namespace
{

// A worker part that fails to allocate is that piece refused, never the end of the program.
void RunWorkerPart(const CResourceLoader::WorkerPart& part)
{
    if (!part)
        return;
    try
    {
        part();
    }
    catch (const std::exception& e)
    {
        gLog.Warning("Loading a piece of the course failed: %s", e.what());
    }
    catch (...)
    {
        gLog.Warning("Loading a piece of the course failed");
    }
}

}  // namespace

void CResourceLoader::Start()
{
    if (IsRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mQuit = false;
    }
    // A thread the system cannot give (an address-space limit, too many threads) leaves the loader without its
    // worker: pieces are then made where they are queued, whole, and the program goes on.
    try
    {
        mThread = std::thread([this] { Run(); });
        Zek::ExitStop_KeepStop(this);
    }
    catch (const std::system_error& e)
    {
        gLog.Warning("The resource loader's worker could not start (%s): pieces load where they are asked for",
                     e.what());
    }
}

void CResourceLoader::Stop()
{
    if (!IsRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mQuit = true;
    }
    mWake.notify_all();
    mThread.join();
    Zek::ExitStop_Forget(this);
    std::deque<std::shared_ptr<Job>> dropped;
    {
        std::lock_guard<std::mutex> lock(mLock);
        dropped.swap(mJobs);
        mQueuedSinceIdle = mFinishedSinceIdle = 0;
    }
}

void CResourceLoader::Run()
{
    for (;;)
    {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mLock);
            // One piece at a time: the next is read once the one before has gone to the GPU, so that what a piece
            // holds while it decodes and while it uploads is all the budget ever sees beyond what is kept.
            mWake.wait(lock, [&] { return mQuit || (!mJobs.empty() && !mJobs.front()->workerDone); });
            if (mQuit)
                return;
            job = mJobs.front();
        }
        {
            const Zek::CourseNaming naming(job->namer);
            RunWorkerPart(job->worker);
        }
        {
            std::lock_guard<std::mutex> lock(mLock);
            job->worker = nullptr;
            job->workerDone = true;
        }
        mDone.notify_all();
    }
}

void CResourceLoader::Queue(WorkerPart worker, MainPart main)
{
    if (!IsRunning())
    {
        // Nothing runs beside the frame: the pair is done here, whole.
        RunWorkerPart(worker);
        int64_t unlimited = INT64_MAX;
        while (main && !main(unlimited))
            unlimited = INT64_MAX;
        return;
    }
    auto job = std::make_shared<Job>();
    job->worker = std::move(worker);
    job->main = std::move(main);
    job->namer = Zek::CourseNamer_Current();
    job->workerDone = !job->worker;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mJobs.push_back(std::move(job));
        ++mQueuedSinceIdle;
    }
    mWake.notify_one();
}

float CResourceLoader::Update()
{
    int64_t slice = kFrameSliceBytes;
    for (;;)
    {
        std::shared_ptr<Job> job;
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (mJobs.empty() || !mJobs.front()->workerDone)
                break;
            job = mJobs.front();
        }
        if (job->main)
        {
            if (slice <= 0)
                break;
            const Zek::CourseNaming naming(job->namer);
            if (!job->main(slice))
                break;  // more of it in the next frame
        }
        {
            std::lock_guard<std::mutex> lock(mLock);
            mJobs.pop_front();
            ++mFinishedSinceIdle;
        }
        mWake.notify_one();
    }
    std::lock_guard<std::mutex> lock(mLock);
    if (mJobs.empty())
    {
        mQueuedSinceIdle = mFinishedSinceIdle = 0;
        return 1.0f;
    }
    return mQueuedSinceIdle > 0 ? static_cast<float>(mFinishedSinceIdle) / static_cast<float>(mQueuedSinceIdle) : 0.0f;
}

bool CResourceLoader::IsIdle() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mJobs.empty();
}

void CResourceLoader::Finish()
{
    while (!IsIdle())
    {
        {
            std::unique_lock<std::mutex> lock(mLock);
            mDone.wait(lock, [&] { return mJobs.empty() || mJobs.front()->workerDone; });
        }
        Update();
    }
}
