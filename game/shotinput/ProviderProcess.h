#pragma once
// The outside programs that providers start, watch and end.
//
// A program is started from its path alone, never through a shell, so nothing in the path can change
// what runs. A provider ends only a process it recognises: the one it started, or one running the same
// executable file under this user.

#include "engine/core/Str.h"

#include <sys/types.h>

// Starts the program with its path as the only argument, in the current directory. The process id, or -1
// with a log line.
pid_t Process_Start(const char* path);

// True while the process exists; a child of this process that has ended is collected here.
bool Process_IsRunning(pid_t pid);

// Asks the process to end (SIGTERM) and waits up to timeoutMs for it, then forces it (SIGKILL). A child
// is collected. False when the process was not running.
bool Process_End(pid_t pid, int timeoutMs);

// The executable file of a process of this user, with links resolved; false for another user's process
// or one that has ended.
bool Process_GetExecutable(pid_t pid, Zek::CStrL& path);

// The first process of this user, other than this one, whose executable file is the file at path (links
// resolved on both sides); -1 when none runs.
pid_t Process_FindByExecutable(const char* path);

// True when the process runs the executable file at path.
bool Process_RunsExecutable(pid_t pid, const char* path);
