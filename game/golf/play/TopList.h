#pragma once
// The top lists of a contest: the ten best results of all time and of today, each a small XML file in the
// user folder ("toplist" with children "p0", "p1", ... holding "name", "distance" and "date"). A
// long-drive list keeps the largest results first, every other list the smallest.
//
// The folder is the contest's kind ("ctp", "ld", "arcade_..."); the list name comes from the course's path,
// a setup text written by the menus and the online lobby: relative for a course of the working folder's
// "courses/", a whole path for an installed or downloaded one, anything at all from a hostile setup. Every
// list's file lies inside the user folder (TopList_KeptName), and the lists players have keep their files.
//
// Nothing a player stored is lost: an entry is merged into the list as it stands on the disc when it is saved,
// under the saver's lock (two games on one user folder enter their contests in turns, each into what the
// other saved), and a list that cannot be read is kept aside with a line, never written over. Names are kept
// to the player names' bound (Player_BoundName), so no list grows past what its reader takes.
//
// The functions are plain: the game runs the reads and the merges on the file writer's thread
// (GolfLogicBaseFlyOver.cpp).

#include "engine/core/Array.h"
#include "engine/core/Str.h"

namespace Zek
{
class CXmlDocument;
class CXmlNode;
}  // namespace Zek

constexpr int kTopListMaxEntries = 10;

struct TopListEntry
{
    Zek::CStr name;
    float distance = 0.0f;  // metres, or the contest's score
    int reserved = 0;
    Zek::CStr date;  // local date stamp without the time
};

struct TopList
{
    Zek::TArray<TopListEntry> entries;
    Zek::CStrL path;         // empty when the names were refused: nothing is read or written
    bool longDrive = false;  // larger results rank first
};

// The date stamp the lists compare: today's local date without the time.
Zek::CStr TopList_TodayStamp();

// The name a list is kept under inside its folder, taken from the name with its empty and "." parts left
// out (the spellings of one path give one list): the name itself when it is relative, without "..", drive
// or leading slash, outside "by_path/", and each of its parts fits a file name (the lists of "courses/"); the
// same for a whole path into the working folder. Any other name (a course of the common application-data
// folder, the install and download folders; a name that would climb out, is too long or lies in "by_path/")
// gives "by_path/" + its last two parts (at most 64 bytes, in letters, digits, '.', '-' and '_') + "-" + a
// 64-bit digest in 16 hex digits of the course's path inside the common folder, or of the whole name
// elsewhere. Empty for a name with no part.
Zek::CStrL TopList_KeptName(const char* name);

// The file of a list: the user folder, folder, "/", TopList_KeptName(name), "today" for today's list,
// ".xml". False (and a log line) when the name is empty, or the folder is empty, absolute, names a drive or
// climbs out with "..".
bool TopList_BuildPath(const char* folder, const char* name, bool today, Zek::CStrL& path);

// Reads the list's file into its entries (cleared first): its best kTopListMaxEntries entries in rank order,
// whatever the file holds (longDrive tells the order, so it is set first). For today's list, entries of
// another day than todayStamp are skipped. A missing or unreadable file, or one larger than the cap of its
// kind, FILE_KIND_TOP_LIST (refused unread, logged), leaves the list empty; false then.
bool TopList_Load(TopList& list, bool today, const char* todayStamp);

// Whether the result enters the list: fewer than ten entries, or it beats the tenth.
bool TopList_Qualifies(const TopList& list, float result);

// Inserts (name, result) before the first entry it beats, appending when it beats none, and keeps ten
// entries at most. An empty name or a result that does not qualify inserts nothing. True when inserted.
bool TopList_Insert(TopList& list, const char* name, float result, const char* todayStamp);

// Builds the "toplist" document of the entries into doc and returns its root.
Zek::CXmlNode* TopList_ToXml(const TopList& list, Zek::CXmlDocument& doc);

// Writes the list's file whole or not at all (Zek::SaveFile); false (logged) when it cannot, and the old
// file stays. It writes what the list holds: the game saves through TopList_Merge.
bool TopList_Save(const TopList& list);

// Saves an entry into the list's file as it stands now, under the saver's lock: the file is read (today's list
// keeps today's entries), the entry inserted as TopList_Insert does, and the file written back when the entry
// entered. With replace set, the file is written with the list's entries instead (the player cleared the
// list). A file that is there but cannot be read (it does not parse, is past its cap, is no regular file) is
// first kept aside (Zek::SetAsideFile) with the line "Top list '<path>' cannot be read: kept as '<aside>'",
// or, when it cannot be moved, left as it is with "Top list '<path>' cannot be read and could not be kept
// aside: the result is not saved". The list's entries become what the file holds afterwards (or would hold, when
// the write failed). False when the file could not be written or the entry could not be saved.
bool TopList_Merge(TopList& list, const char* name, float result, bool replace, bool today, const char* todayStamp);

// On an ascending list: the rank the result would take (1-based), 0 for an empty list and -1 when a full
// list is not beaten; rankValue := the distance of the entry it beats (-1 when none), lastValue := the
// last entry's distance.
int TopList_GetRank(const TopList& list, float result, float& rankValue, float& lastValue);

// The result line the arcade mode posts as a request path: "RESULT GolfKem1|" + the contest tag of the game
// mode ("GOLF_CTP|" 1, "GOLF_LD|" 2, "GOLF_ARCADE|" 4) + hole + "|" + tee + "|" + course + "|" + player, and
// with a rank above 0 ":" + the result as "%.2f m" + ":" + rank. Course, player and result are typed or
// set-up texts: each is percent-encoded (all but letters, digits and "-._~"), so no text can change the
// path, add a query or end the request line.
Zek::CStrL TopList_BuildResultLine(int gameMode, int hole, int tee, const char* course, const char* player, int rank,
                                   float result);
// Percent-encoding of one field.
Zek::CStrL TopList_PercentEncode(const char* text);
