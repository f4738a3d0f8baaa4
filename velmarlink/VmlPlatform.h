#pragma once

// What velmarlink needs of the operating system: a named shared mapping that both processes map, and log
// lines on standard output. The library must not need the engine, so it keeps this small layer of its own.

#include <cstddef>
#include <string>

// One process's hold on the named mapping.
struct VmlMapping
{
    void* view = nullptr;  // the mapped bytes; null while nothing is mapped
    std::size_t viewSize = 0;
    int fd = -1;       // the shared-memory object, held with a shared lock while mapped
    std::string name;  // the object's name, with the leading '/'
};

enum class VmlOpenResult
{
    Created,   // this process made the object; it holds zeros and must be initialized
    Opened,    // another live process made it
    TooSmall,  // another live process holds an object smaller than asked; nothing is mapped
    Failed     // nothing could be created, opened or mapped (logged)
};

// Creates the named object of `size` bytes, or opens the one a live process holds, and maps it whole.
// The object lives as long as one process holds it: one left behind by a process that ended without
// closing it is removed and created anew. On TooSmall, `*foundSize` is the size of the existing object.
VmlOpenResult VmlPlatform_OpenMapping(const std::string& name, std::size_t size, VmlMapping* mapping,
                                      long long* foundSize);

// Unmaps the view and lets the object go; the last process to let it go removes its name.
void VmlPlatform_CloseMapping(VmlMapping* mapping);

// The lock file that serializes opening and closing the object between processes: in $XDG_RUNTIME_DIR,
// else $TMPDIR, else /tmp. It stays when the object goes (removing it would race with a waiting process).
std::string VmlPlatform_LockFilePath(const std::string& objectName);

// Names the calling thread, so that it can be told apart in a debugger or in /proc (at most 15 characters).
void VmlPlatform_NameThisThread(const char* name);

// printf-style text on standard output, flushed at once so that lines of two processes keep their order.
void VmlPlatform_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VmlPlatform_LogText(const std::string& text);
