#pragma once
// The content the game cannot run without (its shaders, materials, GUI documents and fonts) is checked as the
// program starts, so that a content tree left half-written (a copy, an unpack or an update broken off) stops the
// start with a reason instead of opening a window that stays black.
//
// The build lists that content in the run folder's "content.manifest" (cmake/ContentManifest.cmake): one line per
// file, "<size in bytes> <path from the run folder>", and a last line "end <count>", so that a list cut short is
// told from a whole one. The list is trusted no further than it can be checked: a size or a count that is not a
// whole number, a path from the root, with a "." or ".." part or naming no file inside a folder, a count other
// than the lines before it, anything after the last line, or a list of no files at all does not pass. Nor does a
// file that is missing, is no regular file, leads (through a link) outside the folder its path starts in (that
// folder may itself be a link, as the build lays the engine's content out), or holds another number of bytes
// than its line says. Main thread, before anything of the content is read.

#include "engine/core/Str.h"

extern const char* const kContentManifest;

// True when every file the list names is there whole; false with one line that names what is wrong in why.
bool Content_Check(const char* manifest, Zek::CStrL& why);
