#include "engine/core/ExitStops.h"

#include "engine/core/Log.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <pthread.h>
#include <vector>

namespace
{

struct Kept
{
    void* owner;
    void (*stop)(void*);
};

// Made on first use and never destroyed: the exit's stops may run after every other global of this library is
// gone. As many owners as run at once are kept: one left out would be destroyed with the globals its thread
// uses.
std::vector<Kept>& KeptList()
{
    static std::vector<Kept>* const list = new std::vector<Kept>();
    return *list;
}
std::mutex gKeptLock;
bool gForkHandled = false;

// A child made by fork has none of its parent's threads: its exit has nothing of the parent's to stop, and a
// stop that joined one would wait for ever. The list is held across the fork, so the child never finds it
// locked by a thread it does not have.
void HoldForFork()
{
    gKeptLock.lock();
}
void ReleaseInParent()
{
    gKeptLock.unlock();
}
void ForgetInChild()
{
    KeptList().clear();
    gKeptLock.unlock();
}

}  // namespace

namespace Zek
{

void ExitStop_Keep(void* owner, void (*stop)(void*))
{
    {
        std::lock_guard<std::mutex> guard(gKeptLock);
        std::vector<Kept>& kept = KeptList();
        for (const Kept& k : kept)
            if (k.owner == owner)
                return;
        if (!gForkHandled)
            gForkHandled = pthread_atfork(HoldForFork, ReleaseInParent, ForgetInChild) == 0;
        // Set anew for every thread kept: the exit runs it before the destructor of every global made before,
        // those made since an earlier thread started included.
        std::atexit(ExitStop_RunAll);
        try
        {
            kept.push_back({owner, stop});
            return;
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    // Such an owner's destructor still joins its thread, wherever the globals' order puts it.
    gLog.Warning("No memory to keep a running thread's stop for the program's exit");
}

void ExitStop_Forget(void* owner)
{
    std::lock_guard<std::mutex> guard(gKeptLock);
    std::vector<Kept>& kept = KeptList();
    for (auto it = kept.begin(); it != kept.end(); ++it)
    {
        if (it->owner != owner)
            continue;
        kept.erase(it);
        return;
    }
}

int ExitStop_Count()
{
    std::lock_guard<std::mutex> guard(gKeptLock);
    return static_cast<int>(KeptList().size());
}

void ExitStop_RunAll()
{
    for (;;)
    {
        Kept last;
        {
            std::lock_guard<std::mutex> guard(gKeptLock);
            std::vector<Kept>& kept = KeptList();
            if (kept.empty())
                return;
            last = kept.back();
            kept.pop_back();
        }
        // Without the lock: the stop forgets its owner itself, and the thread it joins may start or stop others.
        last.stop(last.owner);
    }
}

}  // namespace Zek
