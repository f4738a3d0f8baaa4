// The engine's plain-text log files.
//
// `gLog` writes "default.log" in the write root; further CLog instances serve the game log, the provider
// logs, the shot data files and the online logs, opened by their owners under their own names. Lines carry
// 3 spaces per indent level, then "**** ERROR **** : " for errors or "- Warning -\t: " for warnings, then
// the text; no time stamps. Every piece is flushed at once so the log survives a crash.
//
// Any thread may write. One process-wide mutex serialises the appends of all logs and their masking, so
// pieces of different threads never interleave inside one piece and each log's pieces are masked in the
// order they go down. A log stops for the rest of the run (until reopened) at the
// first piece that would take its file past 1,048,576 bytes; that piece is not written at all, and one warning
// says so (in the engine log, or on standard error for the engine log itself).
//
// Every piece passes the log's filter (SetFilter) and then the secret registry (Secrets.h), which masks
// every secret value the program has registered, in every log alike: a value that one piece begins and the
// next goes on with is masked in both, and when the registry learns a new value, every open log is masked
// again from its first byte (a page may log a token before the game learns it). That is the logs' own
// thread's work, started by the registration and ended when no log is left to mask: it reads and writes each
// file beside its writers, which wait for it only while it takes the pieces written meanwhile (a few
// kilobytes at most) and puts the masked file in its place. A log that closes finishes its masking first.
//
// A piece the disc cannot take whole (a full disc) is left out: the file is cut back to the end of the
// piece before it, so what is there stays whole, and one warning says so (in the engine log, or on
// standard error for the engine log itself) until a piece goes through again. Later pieces are tried.
//
// What a web page makes the game write (its calls refused or answered, its console, what it asks of the game) is
// the page's, not the game's: a thread marks it with a CPageLines scope while it works for the page. In every
// log, no line the game writes of its own is lost to lines a page made it write. The file's 1 MiB divides so:
// the pages' lines take at most kPagesShare of it in a run, each page (from the bridge's opening to its close,
// EndPage) at most kPageShare; and so that noisy pages early in a run never leave a later one without a word
// (its refusal of a foreign site, say), each page keeps its first kPageFirstRoom bytes even once the run's share
// is spent, from a room of their own that all pages of the run share (kPagesFirstShare). The game's own lines
// always keep at least kMaxFileSize - kPagesShare - kPagesFirstShare, however many pages come and whatever
// they call. A page's line past its room is left out, never stopping the log: the
// first one left out is told (once per page and log), and their count and bytes are summed up in one line as
// the page closes (or as the log closes, or opens another file).
//
// While the logs' writing runs (StartWriting, from the engine's start-up to its shutdown), no writer waits for
// the disc: a piece is masked, measured against the size limit and queued under the mutex, in the order the
// pieces go down, and the logs' thread writes and flushes it, the pieces of every log in that one order.
// Without it (tools, tests, the last lines of the program) each piece is written and flushed by its writer.
// A fatal signal writes what is still queued before the crash dump.
#pragma once

#include "engine/core/Str.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Zek
{

class CLog
{
public:
    // Flags of Write.
    enum
    {
        Flag_Warning = 0x02,  // "- Warning -\t: " before the text
        Flag_Error = 0x04,    // "**** ERROR **** : " before the text (wins over Flag_Warning)
        Flag_NewLine = 0x10,  // a line feed after the text
    };
    // Flags of Report; the first one set, in this order, decides.
    enum
    {
        Report_Warning = 0x02,  // logged as a warning, box titled "Warning"
        Report_Error = 0x04,    // logged as an error, box titled "Error"
        Report_Note = 0x08,     // logged as a plain line, box titled "Note"
    };

    static constexpr int64_t kMaxFileSize = 1048576;
    // The room of a log's file for what pages make the game write: one page, and all pages of a run.
    static constexpr int64_t kPageShare = 65536;
    static constexpr int64_t kPagesShare = 262144;
    // A page's first lines, kept past the run's share, and the room all pages of a run take so at most.
    static constexpr int64_t kPageFirstRoom = 4096;
    static constexpr int64_t kPagesFirstShare = 131072;

    CLog();
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // Opens (truncating) the file, creating missing folders. A null or empty path is refused with the
    // warning "Illegal (empty) filename" and leaves the open file as it was. Any other path closes the
    // current file first; when the new one cannot be created the log drops every write until a later Open
    // succeeds. In every case the indent level becomes 0 and the log is at line start.
    CLog& Open(const char* path);
    // As Open, for a log only its owner may read (it may hold what the player would not show): the file is
    // made readable and writable by its owner alone.
    CLog& OpenPrivate(const char* path);
    // As OpenPrivate, but the file keeps what it holds and the pieces follow it, the size limit counting
    // what it held: a log kept across runs. A file that holds startOverAt bytes or more is started over, so
    // that each run has room for at least kMaxFileSize - startOverAt bytes.
    CLog& AppendPrivate(const char* path, int64_t startOverAt = kMaxFileSize / 2);

    // Every piece is passed through filter (when set) before it is written, so that a log can keep secrets
    // out whatever its writers give it; the registered secret values are masked after it in every log.
    // Set it before the log is shared between threads.
    using Filter = void (*)(CStrL& piece);
    void SetFilter(Filter filter) { mFilter.store(filter); }

    // Indent level + 1 / - 1 (8-bit wrap-around); return the new level.
    uint8_t Indent();
    uint8_t Unindent();

    // Appends one piece: indentation (at line start, for non-empty text), the prefix of the flags, the text
    // (may be null) and the line feed of Flag_NewLine. An empty piece writes nothing.
    void Write(const char* text, int flags = 0);
    void WriteLine(const char* text, int flags = 0) { Write(text, flags | Flag_NewLine); }

    // printf-style writes. Printf formats into 12,288 bytes and writes with no flags; Warning and Error
    // format into 1,024 bytes and end the line. Longer output is cut.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Writes the formatted text (1,024 bytes at most) and shows it in a modal message box; returns the box's
    // result, or 0 when none of the report flags is set (then nothing is written or shown).
    int Report(int flags, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // A warning or error that comes again and again is told once, with its count. While collapsing, a Warning or
    // Error whose text this log has written since the counts were last told is counted, not written; so is one
    // of a format already written kFormatLinesTold times with other texts (a file of a hundred thousand records,
    // each naming a template no set holds, tells sixteen of them). The counts are told by TellRepeats, one line
    // each: "<the text> (repeated N more times)" and "N more like: <the format>"; turning it off, opening the
    // log again and its end tell them too.
    // A log of its own collapses everything while CollapseRepeats is on. gLog, every part's log, collapses only
    // what a thread writes while it works for a course (a CourseNaming scope of a course, CourseNames.h: the
    // course's load and zones, the menu reading its files, its files read ahead, its pieces made): every other
    // line (a stroke report's outcome, a refusal of what a player or a page asked) is a line of its own, however
    // often it comes. For gLog, CollapseRepeats only says a course is loaded (its loader turns it on): the counts
    // of the course's work are then told as the course goes; with none loaded, as each piece of work ends
    // (TellRepeatsOfCourseWork).
    void CollapseRepeats(bool on);
    // Tells the counts so far and counts afresh.
    void TellRepeats();
    // The end of a thread's work for a course: its counts told unless the log collapses for a loaded course (whose
    // going tells them).
    void TellRepeatsOfCourseWork();
    static constexpr int kFormatLinesTold = 16;

    // The page whose lines the CPageLines scopes mark has closed: each log's count of that page's lines left out
    // is told in a line of the log's own, "The web page made the game write N more lines (B bytes) than this log
    // keeps room for; they were left out", and the next page has its room afresh. Any thread.
    static void EndPage();

    // The path of the open file; empty when closed or stopped.
    const CStrL& GetName() const { return mName; }

    // Asks for the secret values the registry knows now to be masked in the files of every open log,
    // stopped ones too (the registry calls it when it learns a value); returns at once.
    static void MaskWrittenLogs();
    // Waits until no log is left to mask and every piece queued is written (tests; a program about to read its
    // own logs).
    static void WaitForMasking();

    // From StartWriting to StopWriting the pieces are written by the logs' thread; StopWriting returns once
    // every piece queued is on the disc, and from then on each writer writes its own again.
    static void StartWriting();
    static void StopWriting();
    // The fatal signal's handler: writes the pieces still queued, when nothing holds the logs' mutex.
    static void WritePendingOnCrash();

    // The longest end of a piece kept to find a value that the next piece finishes: a value's longest
    // spelling, escapes and all.
    static constexpr size_t kLongestCarry = 16384;

private:
    struct Repeats;
    // True when the piece is counted instead of written.
    bool CountRepeat(const char* format, const char* text, int flags);
    bool CountRepeatLocked(Repeats& r, const char* format, const char* text, int flags);
    // Write, the piece charged to the page (forPage) or the game's own.
    void WriteAs(const char* text, int flags, bool forPage);
    // A page's piece past the page's room is left out (the first of its page and log told).
    void Append(CStrL& piece, bool forPage);
    // With the logs' mutex held: whether a page's piece fits the room of its page and of the pages in this file
    // (PAGE_ROOM_SHARE), or the page's first room past the run's share (PAGE_ROOM_FIRST); when not it is counted
    // as left out (PAGE_ROOM_NONE).
    enum PageRoom
    {
        PAGE_ROOM_NONE = 0,
        PAGE_ROOM_SHARE = 1,
        PAGE_ROOM_FIRST = 2,
    };
    PageRoom TakePageRoom(const CStrL& piece, bool& firstLeftOut);
    // Tells this log's count of the current page's lines left out (when any) and forgets it.
    void TellPageLines();
    void TellPageLinesLeft(int64_t lines, int64_t bytes);
    // One warning that the log has stopped at its size limit; without the logs' mutex.
    static void TellFull(bool engineLog, const CStrL& name);
    // Tells that a piece of the log could not be written (once until one is again); without the logs' mutex.
    static void TellWriteFailed(bool engineLog, const CStrL& name, int failure);
    // The logs' thread: writes the first piece of the queue (with the logs' mutex held, which it lets go of
    // while it writes).
    static void WriteQueued(std::unique_lock<std::mutex>& lock);
    void MaskPiece(CStrL& piece);
    // Where the bytes [begin, end) of what the pieces brought (counted as mRawEnd) stand in the file: the
    // stars of a stretch that went down masked are taken whole.
    std::pair<int64_t, int64_t> WrittenStretch(int64_t begin, int64_t end) const;
    // Masks the file with the values known now; called and left with the logs' mutex held, which it lets go
    // of while it reads and writes the file.
    // False when the masked file could not take the old one's place (the old one stays as it was).
    bool MaskFile(std::unique_lock<std::mutex>& lock);
    void CloseFile(std::unique_lock<std::mutex>& lock);
    // The logs' thread: writes the pieces queued, in order, and masks every log that asks for it. StartMasking
    // starts it when it does not run (under the logs' mutex).
    static void MaskLogs();
    static void StartMasking();
    CLog& OpenFile(const char* path, bool ownerOnly, bool append, int64_t startOverAt = 0);

    CStrL mName;
    // Written by every thread that logs; atomics keep that defined without locking the piece building.
    std::atomic<bool> mAtLineStart{true};
    std::atomic<uint8_t> mIndent{0};
    std::atomic<Filter> mFilter{nullptr};
    std::FILE* mFile = nullptr;
    CStrL mPath;                // the open file's path, also once the log has stopped
    bool mOwnerOnly = false;    // the file is readable by its owner alone
    int64_t mSize = 0;          // bytes the file holds
    int64_t mQueued = 0;        // bytes of pieces queued and not yet written
    int mQueuedPieces = 0;      // pieces queued and not yet written
    bool mWriting = false;      // the logs' thread writes a piece of this log now, without the mutex
    bool mWriteFailed = false;  // the last piece could not be written (its warning was given)
    // The end of what was written that may begin a value, as it was before masking.
    std::string mCarry;
    // The last kLongestCarry bytes or more written, as they were before masking: where a value learnt later
    // may have begun.
    std::string mRawTail;
    int64_t mRawEnd = 0;  // bytes the log's pieces brought since it opened, before masking: where mRawTail ends
    // Stretches of those bytes (from the log's opening, reaching into mRawTail) that went down as kMask: the
    // bytes of the file that a stretch of mRawTail became.
    std::vector<std::pair<int64_t, int64_t>> mRawMasked;
    bool mCarryStale = false;   // values were learnt since mCarry was found
    // Stretches of what went down (offsets in the file, queued pieces counted) that began a value learnt
    // since, which the pieces after them finished: the masking of the file masks them too, as the file itself
    // no longer shows them as a value's beginning.
    std::vector<std::pair<int64_t, int64_t>> mLateSpans;
    bool mMaskPending = false;  // the file is to be masked with values learnt since it was written
    bool mMasking = false;      // the file is being masked (the log is not closed meanwhile)
    // The open logs, linked under the logs' mutex.
    CLog* mPrevOpen = nullptr;
    CLog* mNextOpen = nullptr;
    // What pages made the log write, under the logs' mutex: the bytes of all pages in this file, and of the page
    // numbered mPageOf (the scopes mark the newest page), with its lines and bytes left out.
    int64_t mPagesBytes = 0;
    int64_t mPagesFirstBytes = 0;  // of the pages' first rooms past the run's share
    uint64_t mPageOf = 0;
    int64_t mPageBytes = 0;
    int64_t mPageLinesLeft = 0;
    int64_t mPageBytesLeft = 0;
    // Made with the log; its own lock (any thread warns).
    std::unique_ptr<Repeats> mRepeats;
    std::atomic<bool> mCollapsing{false};
};

// While it lives, what this thread writes to any log is the web page's (see the top of the file): the bridge
// marks the work it does for a page's call or message with it. Scopes nest.
class CPageLines
{
public:
    CPageLines();
    ~CPageLines();
    CPageLines(const CPageLines&) = delete;
    CPageLines& operator=(const CPageLines&) = delete;
};

// Text from outside (a peer's answer, a file a user may have edited) as one line of a log may show it: every
// secret the program holds masked first, then control bytes and DEL written as "\xNN", and no more than
// `shown` bytes of the text kept ("..." after a text cut short). Masking before cutting matters: a secret cut in two
// is no longer the value the logs know.
CStrL LogQuote(const char* text, int shown);

}  // namespace Zek

extern Zek::CLog gLog;
