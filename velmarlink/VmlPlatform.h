#pragma once

// What velmarlink needs of the operating system: a named shared object that both processes read and write,
// and log lines on standard output. The library must not need the engine, so it keeps this small layer of its own.

#include <cstddef>
#include <string>

// One process's hold on the named object. The bytes are read and written through the descriptor, never
// through a mapping: another process can truncate or replace the object at any time, and a mapping would
// then fault (SIGBUS) on the next access, while a read or write only comes back short.
struct VmlMapping
{
    int fd = -1;               // the shared-memory object, held with a shared lock while open
    std::size_t viewSize = 0;  // the size the object is expected to keep
    std::string name;          // the object's name, with the leading '/'
};

enum class VmlOpenResult
{
    Created,   // this process made the object; it holds zeros and must be initialized
    Opened,    // another live process made it
    TooSmall,  // another live process holds an object smaller than asked; nothing is open
    Failed     // nothing could be created or opened (logged)
};

// Creates the named object of `size` bytes, or opens the one a live process holds. The object lives as long
// as one process holds it: one left behind by a process that ended without closing it is removed and
// created anew. On TooSmall, `*foundSize` is the size of the existing object.
VmlOpenResult VmlPlatform_OpenMapping(const std::string& name, std::size_t size, VmlMapping* mapping,
                                      long long* foundSize);

// Lets the object go; the last process to let it go removes its name (unless the name meanwhile belongs to
// another object).
void VmlPlatform_CloseMapping(VmlMapping* mapping);

enum class VmlAccess
{
    Ok,
    Truncated,  // the object is now smaller than it must be; *foundSize tells its size
    Removed,    // the object's name was removed (the block was replaced or taken away)
    Failed      // the read or write failed otherwise
};

// Reads or writes `size` bytes at `offset` of the object, after checking that it still has its size and its
// name. Never faults, whatever another process does to the object; nothing is written to an object that has
// lost its size or its name.
VmlAccess VmlPlatform_Read(const VmlMapping& mapping, std::size_t offset, void* bytes, std::size_t size,
                           long long* foundSize);
VmlAccess VmlPlatform_Write(const VmlMapping& mapping, std::size_t offset, const void* bytes, std::size_t size,
                            long long* foundSize);

// The lock file that serializes opening and closing the object between processes: in $XDG_RUNTIME_DIR,
// else $TMPDIR, else /tmp. It stays when the object goes (removing it would race with a waiting process).
std::string VmlPlatform_LockFilePath(const std::string& objectName);

// Names the calling thread, so that it can be told apart in a debugger or in /proc (at most 15 characters).
void VmlPlatform_NameThisThread(const char* name);

// printf-style text on standard output, flushed at once so that lines of two processes keep their order.
void VmlPlatform_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VmlPlatform_LogText(const std::string& text);
