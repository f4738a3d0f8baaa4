#pragma once
// Texts that the player sees are written in GUI files and code as keys: "$$" followed by a tag. The
// localization is a table from tag to translated text, loaded from one XML file per language; the root
// element's "RTL" attribute says whether the language is written right to left, and each element child of
// the root is one entry (its name is the tag, its first child, when that is text, the translation).
// Files are only ever added. Main thread only.

#include "engine/core/HashMap.h"
#include "engine/core/Str.h"

#include <cstdint>

extern Zek::THashMap<Zek::CStr, Zek::CStr> gLocalization;
// The "RTL" value of the last file loaded.
extern bool gLocalizationRtl;
extern uint16_t gLocalizationFileCount;
// Raised (wrapping) by every file loaded; the GUI lays its texts out again when it changes.
extern uint16_t gLocalizationVersion;

// Adds the file's entries. False when the file is missing or broken, or when it repeats a tag already in
// the table (that entry is skipped with a warning, the rest of the file is still read).
bool Localization_Load(const char* path);
// The text with every key replaced by its translation; a key ends at the next blank or the end of the text,
// and a key whose tag is unknown expands to nothing. A run between the marks kLiteralBegin and kLiteralEnd
// (control characters no text shows) is copied as it stands, without the marks: it holds no keys.
Zek::CStrL Localization_Expand(const char* text);
constexpr char kLiteralBegin = '\x02';
constexpr char kLiteralEnd = '\x03';
// What a player typed (a name), made safe to put into a text that is expanded: a text holding a "$" is
// marked as a literal run (the marks themselves, which nobody types, are left out of it), so that it shows as
// typed and is never looked up as a key; any other text is returned as it is.
Zek::CStr Localization_Literal(const char* text);
bool Localization_IsRightToLeft();
uint16_t Localization_GetVersion();
