#pragma once
// A page's call of a bound function as the bridge socket makes it: on a thread of its own, which waits for
// the answer while the test's thread, the game's main thread, runs the frames that answer it.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/online/JsBridge.h"
#include "game/screens/CourseCatalog.h"

class PageCall
{
public:
    PageCall(const char* page, const char* name, std::vector<std::string> args)
        : mArgs(std::move(args)), mThread([this, page, name] { Run(page, name); })
    {
    }
    ~PageCall() { mThread.join(); }
    PageCall(const PageCall&) = delete;
    PageCall& operator=(const PageCall&) = delete;

    bool Done() const { return mDone.load(); }
    // The answer once Done; nullopt for the JavaScript null.
    std::optional<std::string> Answer() const
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mAnswer;
    }

private:
    void Run(const char* page, const char* name)
    {
        std::vector<const char*> texts;
        for (const std::string& a : mArgs)
            texts.push_back(a.c_str());
        Zek::CStrL result;
        const bool answered = JsBridge_Call(page, name, int(texts.size()), texts.data(), result);
        {
            std::lock_guard<std::mutex> hold(mMutex);
            if (answered)
                mAnswer = std::string(result.GetBuffer());
        }
        mDone.store(true);
    }

    std::vector<std::string> mArgs;
    mutable std::mutex mMutex;
    std::optional<std::string> mAnswer;
    std::atomic<bool> mDone{false};
    std::thread mThread;  // last: it starts once the rest is made
};

// What a frame of the game does for the page's calls: a scan of the course folders finished on the
// catalogue's thread is taken first, then the calls waiting for the main thread are run.
inline void PageFrame()
{
    CourseCatalog_Update();
    JsBridge_RunPending();
}
