#include "engine/core/ExitStops.h"

#include <cstdlib>
#include <mutex>

namespace
{

struct Kept
{
    void* owner;
    void (*stop)(void*);
};

// Plain storage, made before any code runs and never destroyed: the exit's stops may run after every other
// global of this library is gone.
constexpr int kMaxKept = 64;
Kept gKept[kMaxKept];
int gKeptCount = 0;
bool gAtExitSet = false;
std::mutex gKeptLock;

}  // namespace

namespace Zek
{

void ExitStop_Keep(void* owner, void (*stop)(void*))
{
    std::lock_guard<std::mutex> guard(gKeptLock);
    for (int i = 0; i < gKeptCount; ++i)
        if (gKept[i].owner == owner)
            return;
    // Set once, by the first thread's start: it runs before the destructor of every global made before.
    if (!gAtExitSet)
        gAtExitSet = std::atexit(ExitStop_RunAll) == 0;
    // More owners at once than the game has threads is a fault of ours; such an owner's destructor still joins.
    if (gKeptCount < kMaxKept)
        gKept[gKeptCount++] = {owner, stop};
}

void ExitStop_Forget(void* owner)
{
    std::lock_guard<std::mutex> guard(gKeptLock);
    for (int i = 0; i < gKeptCount; ++i)
    {
        if (gKept[i].owner != owner)
            continue;
        for (int j = i + 1; j < gKeptCount; ++j)
            gKept[j - 1] = gKept[j];
        --gKeptCount;
        return;
    }
}

int ExitStop_Count()
{
    std::lock_guard<std::mutex> guard(gKeptLock);
    return gKeptCount;
}

void ExitStop_RunAll()
{
    for (;;)
    {
        Kept last;
        {
            std::lock_guard<std::mutex> guard(gKeptLock);
            if (gKeptCount == 0)
                return;
            last = gKept[--gKeptCount];
        }
        // Without the lock: the stop forgets its owner itself, and the thread it joins may start or stop others.
        last.stop(last.owner);
    }
}

}  // namespace Zek
