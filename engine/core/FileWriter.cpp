#include "engine/core/FileWriter.h"

#include "engine/core/ExitStops.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"

#include <exception>
#include <vector>

CFileWriter gFileWriter;

namespace
{

// A part that throws (no memory for a copy) is that job's failure, never the end of the program.
void RunPart(const std::function<void()>& part)
{
    if (!part)
        return;
    try
    {
        part();
    }
    catch (const std::exception& e)
    {
        gLog.Warning("A file job failed: %s", e.what());
    }
    catch (...)
    {
        gLog.Warning("A file job failed");
    }
}

}  // namespace

void CFileWriter::Start()
{
    if (IsRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(mLock);
        mQuit = false;
        mActive = true;
    }
    mThread = std::thread([this] { Run(); });
    // Ended at the program's exit as its destructor ends it, without the main thread's parts.
    Zek::ExitStop_Keep(this, [](void* writer) { static_cast<CFileWriter*>(writer)->Finish(false); });
}

void CFileWriter::Finish(bool runMainParts)
{
    if (!IsRunning())
        return;
    if (runMainParts)
        Flush();
    {
        std::lock_guard<std::mutex> lock(mLock);
        mQuit = true;
        mActive = false;
    }
    mWake.notify_all();
    mThread.join();
    Zek::ExitStop_Forget(this);
    // A job queued by another thread meanwhile runs here, as it would without the thread.
    std::deque<std::shared_ptr<Job>> left;
    {
        std::lock_guard<std::mutex> lock(mLock);
        left.swap(mJobs);
        mWaiting.clear();
    }
    for (const std::shared_ptr<Job>& job : left)
    {
        if (!job->done)
            RunPart(job->writer);
        if (runMainParts)
            RunPart(job->main);
    }
}

void CFileWriter::Run()
{
    for (;;)
    {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mLock);
            mWake.wait(lock, [&] { return mQuit || !mWaiting.empty(); });
            if (mWaiting.empty())
                return;
            job = std::move(mWaiting.front());
            mWaiting.pop_front();
            mRunning = job;
        }
        RunPart(job->writer);
        {
            std::lock_guard<std::mutex> lock(mLock);
            job->writer = nullptr;
            job->done = true;
            mRunning = nullptr;
        }
        mDone.notify_all();
    }
}

void CFileWriter::Withdraw(const std::shared_ptr<Job>& job)
{
    for (auto it = mWaiting.begin(); it != mWaiting.end(); ++it)
        if (*it == job)
        {
            mWaiting.erase(it);
            break;
        }
    for (auto it = mJobs.begin(); it != mJobs.end(); ++it)
        if (*it == job)
        {
            mJobs.erase(it);
            break;
        }
}

void CFileWriter::Queue(WriterPart writer, MainPart main)
{
    auto job = std::make_shared<Job>();
    job->writer = std::move(writer);
    job->main = std::move(main);
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mActive)
        {
            mWaiting.push_back(job);
            mJobs.push_back(std::move(job));
            mWake.notify_one();
            return;
        }
    }
    // Nothing runs beside the caller: the job is done here, whole.
    RunPart(job->writer);
    RunPart(job->main);
}

bool CFileWriter::Save(const char* path, const void* data, int length, int flags, MainPart failed)
{
    const std::string name = path ? path : "";
    auto bytes = std::make_shared<std::string>(static_cast<const char*>(data ? data : ""),
                                               data && length > 0 ? static_cast<size_t>(length) : 0);
    auto saved = std::make_shared<bool>(false);
    auto job = std::make_shared<Job>();
    job->path = name;
    job->writer = [name, bytes, flags, saved]
    { *saved = Zek::SaveFile(name.c_str(), bytes->data(), static_cast<int>(bytes->size()), flags); };
    job->main = [saved, failed]
    {
        if (!*saved && failed)
            failed();
    };
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mActive)
        {
            // A save of the same path that has not begun, with nothing but saves of other paths after it, is
            // out of date: no job will see what it writes. The newer one goes last, in its place. Any other job
            // after it may read the path, and must find the older text there.
            if (!name.empty())
                for (auto it = mWaiting.rbegin(); it != mWaiting.rend() && !(*it)->path.empty(); ++it)
                    if ((*it)->path == name)
                    {
                        Withdraw(*it);
                        break;
                    }
            mWaiting.push_back(job);
            mJobs.push_back(std::move(job));
            mWake.notify_one();
            return true;
        }
    }
    RunPart(job->writer);
    RunPart(job->main);
    return *saved;
}

void CFileWriter::Update()
{
    for (;;)
    {
        std::shared_ptr<Job> job;
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (mJobs.empty() || !mJobs.front()->done)
                return;
            job = mJobs.front();
            mJobs.pop_front();
        }
        RunPart(job->main);
    }
}

void CFileWriter::Flush()
{
    if (IsRunning())
    {
        std::unique_lock<std::mutex> lock(mLock);
        mDone.wait(lock, [&] { return mWaiting.empty() && !mRunning; });
    }
    Update();
}

bool CFileWriter::IsIdle() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mJobs.empty();
}
