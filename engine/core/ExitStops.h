#pragma once
// Threads of ours still running when the program ends. The globals that own a thread (the readers, the loader,
// the streamer, the writer, the online workers) join it in their destructors, but globals are destroyed in the
// reverse order they were made, across libraries in link order: a thread could still be writing to the log, or
// reading a course through the read-ahead, after those were destroyed, and hang or crash the end of a program
// that never stopped it (a tool, a test, a start that failed half way).
//
// While its thread runs, its owner keeps a stop here; the program's exit runs every stop still kept, the last
// started first, before any global made before that thread started is destroyed. The game's shutdown stops its
// threads itself, in its own order, and so leaves nothing here. A child made by fork keeps none of its parent's
// stops: it has none of its parent's threads.
//
// Threads: any; a stop runs on the thread that ends the program.

namespace Zek
{

// Keeps stop(owner) to be run at the program's exit; an owner kept already keeps its first stop.
void ExitStop_Keep(void* owner, void (*stop)(void* owner));
// Forgets the owner's stop (its thread has ended). An owner not kept is ignored.
void ExitStop_Forget(void* owner);
// How many stops are kept now (tests).
int ExitStop_Count();

// The stop of an owner whose thread is ended by its Stop().
template <class T>
void ExitStop_KeepStop(T* owner)
{
    ExitStop_Keep(owner, [](void* o) { static_cast<T*>(o)->Stop(); });
}

// Runs every stop kept, the last kept first (the program's exit does this; tests call it).
void ExitStop_RunAll();

}  // namespace Zek
