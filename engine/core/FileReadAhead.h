#pragma once
// Files read ahead, off the frame: a thread that may wait for the disc reads a set of named files whole, each
// within the cap its reader will give; then, while the set serves a thread (CReadAhead::Serving), that thread's
// whole-file reads of those names (CFile::ReadAll, and so Zek::LoadFile and the XML and JSON loaders) are
// answered from memory, a file that was missing or refused as missing or refused again (its line was given
// when it was read), without the disc. A name is matched exactly as given, with its cap, and by who names it: a
// file read the game's way never answers a course's reader (whose names keep inside the course), nor one read for
// a course another's, but for the game's own content; any other read goes to the disc as before.
//
// The course's loading reads this way what its main-thread steps open: the foliage list and its trees, the
// material library, the objects' templates, the landscape settings and the course's entities.
//
// Threads: Add and Read on one thread, before the set is handed to the thread it serves; a set serves one
// thread at a time, and is not changed while it does.

#include "engine/core/FileKind.h"
#include "engine/core/Str.h"

#include <memory>
#include <string>
#include <vector>

namespace Zek
{

class CReadAhead
{
public:
    // A name to read, as its reader will give it, with its reader's cap. A name added twice is read once.
    void Add(const char* name, const ReadCap& cap);
    // Reads every name added and not yet read (through the search paths as they stand now).
    void Read();
    // What was read for the name: its bytes (not terminated), or null when it was missing, refused, or not read
    // ahead at all.
    const std::string* Find(const char* name) const;

    // While it lives, the calling thread's whole-file reads are served from the set first, then from the sets
    // of the scopes around it and the thread's own (a name none holds: from the disc). Null adds no set.
    class Serving
    {
    public:
        explicit Serving(const CReadAhead* set);
        ~Serving();
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;

    private:
        const CReadAhead* mSet;
        const Serving* mOuter;
        friend class CReadAhead;
    };

    // The calling thread's whole-file reads are served from the set from now on (null: from the disc), after
    // the sets of the Serving scopes on the thread.
    static void ServeThisThread(const CReadAhead* set);

    // CFile::ReadAll's way in: true when the calling thread's set holds the name with that cap, with the result
    // in result (the count, or a ReadAllError) and a buffer made the storage way in out.
    static bool Serve(const char* name, char** out, int storage, const ReadCap& cap, int& result);

private:
    struct Entry
    {
        CStrL name;
        int64_t capBytes = 0;
        const char* kindName = "";  // the kinds' names are static texts
        bool read = false;
        CStrL readBy;    // the folder of the course that named it as it was read (CourseNames.h); empty: the game
        int result = 0;  // the count read, or a ReadAllError
        std::string bytes;
    };
    const Entry* FindEntry(const char* name) const;
    // The entry that answers the calling thread's reader of the name with that cap, if this set holds one.
    const Entry* ServedEntry(const char* name, const ReadCap& cap) const;

    std::vector<std::unique_ptr<Entry>> mEntries;
};

}  // namespace Zek
