#pragma once
// A callback slot that may be loaded, cleared and called from different threads.
// The holder's mutex is held while the callback runs, so a callback must never load, unload or
// call the holder that is calling it.

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

namespace jxr
{

template <typename Signature>
class safe_callback;

template <typename... Args>
class safe_callback<void(Args...)>
{
public:
    safe_callback() = default;
    safe_callback(const safe_callback&) = delete;
    safe_callback& operator=(const safe_callback&) = delete;
    virtual ~safe_callback() { unload(); }

    // Replaces the stored function; an empty function is ignored (the old one stays).
    void load(std::function<void(Args...)> function)
    {
        if (!function)
        {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        function_ = std::move(function);
        loaded_ = true;
    }

    void unload()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        function_ = nullptr;
        loaded_ = false;
    }

    bool is_loaded() const { return loaded_; }

    // Calls the stored function when loaded; an exception of the function passes through.
    void operator()(Args... args)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (loaded_)
        {
            function_(args...);
        }
    }

private:
    std::atomic_bool loaded_{false};
    std::function<void(Args...)> function_;
    std::mutex mutex_;
};

}  // namespace jxr
