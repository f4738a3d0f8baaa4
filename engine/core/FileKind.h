#pragma once
// What a file is read for, and the cap of each kind: the most bytes one file of it may hold. Every file read
// whole and every archive entry is opened for a kind. One that holds more (a loose file by its size, an
// archive entry by the size its directory says it unpacks to, both known before a byte is allocated) is
// refused with a log line naming it, its size, the cap and the kind; a whole read also stops at the cap when
// the file grows while it is read.
//
// The caps are what the game's own files and a real course's need, with wide room to spare; the kinds a
// download or the player can change get far smaller ones. Downloads decide the sizes: a packed entry of 6 MB
// may unpack to 1.5 GB, which only the cap tells from a thumbnail.
//
// A reader names its cap as a ReadCap, which a FileKind converts to and a count of bytes does not: a kind and
// a byte count can never stand in for each other at a call.

#include <cstdint>

namespace Zek
{

enum FileKind
{
    FILE_KIND_ANY = 0,      // 128 MB: content no other kind names (materials, landscape files, prefabs' XML)
    FILE_KIND_COURSE_XML,   // 64 MB until the setting "CourseXmlMaxMB" is applied: a course's XML files
    FILE_KIND_THUMBNAIL,    // 8 MB: a course's "thumbnail.png" (a 1024 x 1024 picture stored raw is 4 MB)
    FILE_KIND_TEXTURE,      // 128 MB: a texture or picture (an 8192 x 8192 DXT5 with its mip levels is 85 MB)
    FILE_KIND_TERRAIN,      // 16 MB: a terrain zone's files (the streamer's heap of 6.5 or 11.5 MB takes no more)
    FILE_KIND_SOUND,        // 64 MB: a sound file (six minutes of 48 kHz stereo stored raw)
    FILE_KIND_XML,          // 64 MB: an XML document no other kind names (as large as a course file may be)
    FILE_KIND_JSON,         // 16 MB: a JSON document: a course's entity and prefab files hold a few hundred KB
    FILE_KIND_GUI,          // 8 MB: a GUI document (the largest of the game's own holds 105 KB)
    FILE_KIND_SETTINGS,     // 1 MB: "settings.xml" (the game writes a few KB)
    FILE_KIND_TOP_LIST,     // 64 KB: a top list (the game writes ten entries)
    FILE_KIND_STATS_HINTS,  // 1 MB: the statistics hints' JSON
    FILE_KIND_SHADER,       // 1 MB: a shader's source
    FILE_KIND_MODEL,        // 256 MB: a mesh, or a glTF model and each of its buffers and pictures
    FILE_KIND_FONT,         // 64 MB: a font file
    FILE_KIND_VIDEO,        // 512 MB: a video
    FILE_KIND_TO_PACK,      // 2 GB less 2 bytes: a file the archive packer packs (positions are ints)
    FILE_KIND_COUNT
};

// The largest cap there can be: positions and sizes are ints.
constexpr int64_t kFileKindLargestMaxBytes = 0x7ffffffe;

// What a file is read for, as every reader of whole files is told it: the kind's name, for log lines, and the
// most bytes one file of it may hold (0 .. kFileKindLargestMaxBytes).
struct ReadCap
{
    constexpr ReadCap(const char* kindName, int64_t bytes) : kind(kindName), maxBytes(bytes) {}
    // The kind's cap as it stands at the call (the course files' follows the settings).
    ReadCap(FileKind fileKind);  // NOLINT(google-explicit-constructor): a kind is a cap

    const char* kind;
    int64_t maxBytes;
};

// The kind's cap (an unknown kind reads as FILE_KIND_ANY). Any thread.
ReadCap FileKind_GetCap(FileKind kind);
// Sets a kind's cap (the course files' from the settings); a cap below 0 restores the built-in one, and one
// past kFileKindLargestMaxBytes is taken as that.
void FileKind_SetMaxBytes(FileKind kind, int64_t maxBytes);

}  // namespace Zek
