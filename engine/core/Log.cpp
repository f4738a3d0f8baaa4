#include "engine/core/Log.h"

#include "engine/core/CourseNames.h"
#include "engine/core/Platform.h"
#include "engine/core/Secrets.h"
#include "engine/core/StrUtils.h"

#include <cerrno>
#include <cstdarg>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <new>
#include <thread>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unistd.h>
#include <vector>

Zek::CLog gLog;

namespace
{

// Serialises the appends of every log in the process (masking, size test, write, flush) and the list of
// open logs.
std::mutex gLogMutex;
// The first of the open logs (a plain pointer: logs that are globals of other files may close after this
// file's globals are gone).
Zek::CLog* gFirstOpenLog = nullptr;
// The page whose lines the CPageLines scopes mark now: one more at each EndPage. Under gLogMutex.
uint64_t gPage = 1;
// CPageLines scopes open on this thread.
thread_local int tPageLines = 0;

// The lines of a piece as a reader counts them: its line feeds, and an unfinished line at its end.
int64_t LinesOf(const Zek::CStrL& piece)
{
    int64_t lines = 0;
    for (int i = 0; i < piece.Length(); ++i)
        lines += piece[i] == '\n' ? 1 : 0;
    return lines + (piece.Length() > 0 && piece[piece.Length() - 1] != '\n' ? 1 : 0);
}

// A piece on its way to its log's file, masked and measured.
struct QueuedPiece
{
    Zek::CLog* log;
    std::string bytes;
};

// The logs' thread: made when a piece is first queued or a log first asks to be masked, it writes and masks
// until the program ends.
struct Masker
{
    std::thread thread;
    bool made = false;                // under gLogMutex
    bool stop = false;                // under gLogMutex
    bool queueing = false;            // under gLogMutex: pieces are queued for the thread (StartWriting)
    std::deque<QueuedPiece> queue;    // under gLogMutex: in the order the pieces went down
    std::condition_variable wake;     // with gLogMutex: a piece is queued, a log asks to be masked, or the end
    std::condition_variable settled;  // with gLogMutex: a log's masking ended, or a piece was written
    ~Masker()
    {
        {
            std::lock_guard<std::mutex> hold(gLogMutex);
            queueing = false;
            stop = true;
        }
        wake.notify_all();
        // The thread writes what is queued before it ends.
        if (thread.joinable())
            thread.join();
    }
};
Masker gMasker;

// Writes the bytes at the end of a file of size bytes and flushes them; false, with the reason, when the disc
// did not take them all: the file is then cut back to size, so the pieces before stay whole.
bool WriteWhole(std::FILE* file, int64_t size, const char* data, size_t length, int& failure)
{
    errno = 0;
    const size_t written = std::fwrite(data, 1, length, file);
    if (written == length && std::fflush(file) == 0 && !std::ferror(file))
        return true;
    failure = errno ? errno : EIO;
    Platform_TruncateStream(file, size);
    return false;
}

// The first `length` bytes of an open file; false when they cannot all be read.
bool ReadFirst(std::FILE* file, int64_t length, std::string& text)
{
    text.resize(size_t(length));
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fread(text.data(), 1, text.size(), file) == text.size();
}

// Appends the bytes [from, to) of an open file to another.
bool CopyRange(std::FILE* file, int64_t from, int64_t to, std::FILE* out)
{
    bool copied = std::fseek(file, long(from), SEEK_SET) == 0;
    char buffer[65536];
    for (int64_t left = to - from; copied && left > 0;)
    {
        const size_t want = size_t(std::min<int64_t>(left, int64_t(sizeof(buffer))));
        copied = std::fread(buffer, 1, want, file) == want && std::fwrite(buffer, 1, want, out) == want;
        left -= int64_t(want);
    }
    return copied;
}

// Overwrites each span of the file's first `length` bytes with as many '*': the masking a file takes where
// no copy of it can be made (a full disc), since it needs no byte more than the file has.
bool MaskInPlace(const Zek::CStrL& path, const std::vector<Zek::TextSpan>& spans, size_t length)
{
    std::FILE* file = Platform_OpenRegularFile(path.GetBuffer(), "r+b", nullptr);
    if (!file)
        return false;
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool masked = true;
    std::string stars;
    for (const Zek::TextSpan& span : spans)
    {
        const size_t end = std::min(span.end, length);
        if (span.begin >= end)
            continue;
        // Every span is tried, so that what can be masked is, whatever one of them met.
        stars.assign(end - span.begin, '*');
        const bool done = std::fseek(file, long(span.begin), SEEK_SET) == 0 &&
                          std::fwrite(stars.data(), 1, stars.size(), file) == stars.size();
        masked = masked && done;
    }
    masked = std::fclose(file) == 0 && masked;
    return masked;
}

// The place of what a log's pieces brought (counted up to rawEnd, which went down up to the file's writtenEnd)
// that went down at the file's `written`, given the stretches of it that went down as kMask (in order): a
// place inside the stars of one goes to the stretch's beginning, or to its end for the end of a stretch.
int64_t RawPlace(const std::vector<std::pair<int64_t, int64_t>>& masked, int64_t rawEnd, int64_t writtenEnd,
                 int64_t written, bool isEnd)
{
    int64_t raw = rawEnd;
    int64_t at = writtenEnd;
    for (auto stretch = masked.rbegin(); stretch != masked.rend(); ++stretch)
    {
        const int64_t starsEnd = at - (raw - stretch->second);
        if (written >= starsEnd)
            break;
        const int64_t starsBegin = starsEnd - int64_t(Zek::kMaskLength);
        if (written > starsBegin)
            return isEnd ? stretch->second : stretch->first;
        raw = stretch->first;
        at = starsBegin;
    }
    return raw - (at - written);
}

// Where a place of a text stands once MaskSpans has put kMask in the place of the stretches (its result, in
// order): a place inside one goes to the beginning of its stars, or to their end for the end of a stretch.
int64_t PlaceMasked(const std::vector<Zek::TextSpan>& stretches, int64_t at, bool isEnd)
{
    int64_t shrunk = 0;
    for (const Zek::TextSpan& stretch : stretches)
    {
        const int64_t begin = int64_t(stretch.begin);
        const int64_t end = int64_t(stretch.end);
        if (end <= at)
            shrunk += (end - begin) - int64_t(Zek::kMaskLength);
        else if (begin < at)
            return (isEnd ? begin + int64_t(Zek::kMaskLength) : begin) - shrunk;
        else
            break;
    }
    return at - shrunk;
}

}  // namespace

namespace Zek
{

// What a collapsing log has written and counted since it last told its counts, in the order first met.
struct CLog::Repeats
{
    struct Counted
    {
        std::string text;     // the text written once, or the format whose further texts are counted
        int flags = 0;        // its Write flags
        bool format = false;  // counts texts of the format beyond the ones told
        int64_t count = 0;    // pieces counted, not written
    };
    std::mutex lock;
    std::vector<Counted> counted;
    std::unordered_map<std::string, size_t> byText;  // written texts -> their entry
    std::unordered_map<const char*, int> toldOf;     // format -> texts of it written
    std::unordered_map<const char*, size_t> byFormat;  // format -> the entry counting its further texts
    // A bound on what is remembered: past it a text is written as if new (the formats still count).
    static constexpr size_t kTextsKept = 4096;
};

// Made with the log: any thread may collapse its repeats (CountRepeat) while another turns collapsing on.
CLog::CLog() : mRepeats(std::make_unique<Repeats>()) {}

CLog::~CLog()
{
    TellRepeats();
    TellPageLines();
    std::unique_lock<std::mutex> lock(gLogMutex);
    CloseFile(lock);
}

void CLog::CollapseRepeats(bool on)
{
    if (!on)
        TellRepeats();
    mCollapsing.store(on);
}

void CLog::TellRepeatsOfCourseWork()
{
    if (!mCollapsing.load())
        TellRepeats();
}

void CLog::TellRepeats()
{
    if (!mRepeats)
        return;
    std::vector<Repeats::Counted> counted;
    {
        std::lock_guard<std::mutex> hold(mRepeats->lock);
        counted.swap(mRepeats->counted);
        mRepeats->byText.clear();
        mRepeats->toldOf.clear();
        mRepeats->byFormat.clear();
    }
    // Told on the way out of a course, which may be going for want of memory: a count that cannot be told is
    // left out rather than thrown at the caller.
    try
    {
        CStrL line;
        for (const Repeats::Counted& c : counted)
        {
            if (c.count <= 0)
                continue;
            if (c.format)
                line.Format("%lld more like: %s", static_cast<long long>(c.count), c.text.c_str());
            else
                line.Format("%s (repeated %lld more times)", c.text.c_str(), static_cast<long long>(c.count));
            Write(line.GetBuffer(), c.flags);
        }
    }
    catch (const std::bad_alloc&)
    {
    }
}

bool CLog::CountRepeat(const char* format, const char* text, int flags)
{
    // gLog takes every part's lines: only a course's own work says the same thing a hundred thousand times, and
    // everything else is told line by line (a log of its own collapses as its owner says).
    const bool collapse =
        this == &gLog ? CourseNamer_Current().IsCourse() : mCollapsing.load(std::memory_order_relaxed);
    if (!collapse || !mRepeats)
        return false;
    Repeats& r = *mRepeats;
    std::lock_guard<std::mutex> hold(r.lock);
    // Remembering takes memory; without it the line is simply written.
    try
    {
        return CountRepeatLocked(r, format, text, flags);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

bool CLog::CountRepeatLocked(Repeats& r, const char* format, const char* text, int flags)
{
    const auto seen = r.byText.find(text);
    if (seen != r.byText.end())
    {
        ++r.counted[seen->second].count;
        return true;
    }
    int& told = r.toldOf[format];
    if (told >= kFormatLinesTold)
    {
        auto entry = r.byFormat.find(format);
        if (entry == r.byFormat.end())
        {
            entry = r.byFormat.emplace(format, r.counted.size()).first;
            r.counted.push_back({format, flags, true, 0});
        }
        ++r.counted[entry->second].count;
        return true;
    }
    ++told;
    if (r.byText.size() < Repeats::kTextsKept)
    {
        r.byText.emplace(text, r.counted.size());
        r.counted.push_back({text, flags, false, 0});
    }
    return false;
}

void CLog::CloseFile(std::unique_lock<std::mutex>& lock)
{
    // What the logs' thread does to this file is finished first (its queued pieces are written), and what is
    // still to be masked is masked now: no value learnt late stays in a file that nothing writes any more.
    while (mMasking || mWriting || mQueuedPieces > 0)
        gMasker.settled.wait(lock);
    if (mMaskPending && mFile)
        MaskFile(lock);
    // Pieces queued while it was masked go down too: no queued piece outlives its log.
    while (mWriting || mQueuedPieces > 0)
        gMasker.settled.wait(lock);
    mMaskPending = false;
    if (mFile)
    {
        std::fclose(mFile);
        mFile = nullptr;
    }
    // A file that failed while opening was never linked, and leaves the list as it is.
    if (mPrevOpen || gFirstOpenLog == this)
    {
        (mPrevOpen ? mPrevOpen->mNextOpen : gFirstOpenLog) = mNextOpen;
        if (mNextOpen)
            mNextOpen->mPrevOpen = mPrevOpen;
        mPrevOpen = mNextOpen = nullptr;
    }
    mPath.Clear();
    mCarry.clear();
    mRawTail.clear();
    mRawEnd = 0;
    mRawMasked.clear();
    mLateSpans.clear();
    mCarryStale = false;
    mSize = 0;
    mPagesBytes = 0;
    mPagesFirstBytes = 0;
    mPageBytes = 0;
    mPageLinesLeft = 0;
    mPageBytesLeft = 0;
    gMasker.settled.notify_all();
}

CLog& CLog::Open(const char* path)
{
    return OpenFile(path, false, false);
}

CLog& CLog::OpenPrivate(const char* path)
{
    return OpenFile(path, true, false);
}

CLog& CLog::AppendPrivate(const char* path, int64_t startOverAt)
{
    return OpenFile(path, true, true, startOverAt);
}

CLog& CLog::OpenFile(const char* path, bool ownerOnly, bool append, int64_t startOverAt)
{
    // What was counted belongs to the file that was open.
    if (path && path[0])
    {
        TellRepeats();
        TellPageLines();
    }
    mIndent = 0;
    mAtLineStart = true;
    if (!path || !path[0])
    {
        gLog.Warning("Illegal (empty) filename");
        return *this;
    }

    std::unique_lock<std::mutex> lock(gLogMutex);
    CloseFile(lock);
    mName.Clear();

    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);  // a failure shows in fopen below
    const char* mode = append ? "ab" : "wb";
    mFile = ownerOnly ? Platform_OpenPrivateFile(path, mode) : std::fopen(path, mode);
    if (mFile && append)
    {
        const bool placed = std::fseek(mFile, 0, SEEK_END) == 0;
        const long held = placed ? std::ftell(mFile) : -1;
        if (held < 0 || (held >= startOverAt && !Platform_TruncateStream(mFile, 0)))
            CloseFile(lock);
        else
            mSize = held >= startOverAt ? 0 : held;
    }
    if (mFile)
    {
        // Every piece goes down at once anyway; without a buffer a failed write leaves nothing pending that
        // a later flush could add after the file was cut back.
        std::setvbuf(mFile, nullptr, _IONBF, 0);
        mName = path;
        mPath = path;
        mOwnerOnly = ownerOnly;
        mNextOpen = gFirstOpenLog;
        if (gFirstOpenLog)
            gFirstOpenLog->mPrevOpen = this;
        gFirstOpenLog = this;
        // What an earlier run left in a log kept across runs is masked with the values this run knows.
        if (mSize > 0)
        {
            mMaskPending = true;
            StartMasking();
        }
    }
    mWriteFailed = false;
    return *this;
}

uint8_t CLog::Indent()
{
    return static_cast<uint8_t>(mIndent.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint8_t CLog::Unindent()
{
    return static_cast<uint8_t>(mIndent.fetch_sub(1, std::memory_order_relaxed) - 1);
}

void CLog::Write(const char* text, int flags)
{
    WriteAs(text, flags, tPageLines > 0);
}

void CLog::WriteAs(const char* text, int flags, bool forPage)
{
    CStrL piece;
    bool hasText = text && text[0];
    uint8_t indent = mIndent.load(std::memory_order_relaxed);
    if (indent != 0 && hasText && mAtLineStart.load(std::memory_order_relaxed))
    {
        for (int i = 0; i < indent; ++i)
            piece.Append("   ", 3);
    }
    if (flags & Flag_Error)
        piece.Append("**** ERROR **** : ");
    else if (flags & Flag_Warning)
        piece.Append("- Warning -\t: ");
    if (hasText)
        piece.Append(text);
    if (flags & Flag_NewLine)
        piece.AppendChar('\n');
    if (piece.IsEmpty())
        return;
    if (const Filter filter = mFilter.load())
        filter(piece);

    Append(piece, forPage);
    if (!piece.IsEmpty())
        mAtLineStart.store(piece[piece.Length() - 1] == '\n', std::memory_order_relaxed);
}

void CLog::MaskPiece(CStrL& piece)
{
    // The next piece finishes a value that what was written begins under the values known now, learnt since
    // the last piece or not: the end that may begin one is found again, here where the piece is masked.
    const bool stale = mCarryStale;
    if (mCarryStale)
    {
        mCarryStale = false;
        std::vector<TextSpan> unused;
        const size_t tail = std::min(mRawTail.size(), kLongestCarry);
        const char* tailText = mRawTail.data() + mRawTail.size() - tail;
        const size_t begun = gSecrets.Find(tailText, tail, unused, false);
        mCarry.assign(tailText + begun, tail - begun);
    }
    // The piece after the end of what went before it that may begin a value: a value split between them
    // is found whole, and its rest masked here.
    const size_t length = static_cast<size_t>(piece.Length());
    const size_t carried = mCarry.size();
    std::string joined;
    const char* text = piece.GetBuffer();
    size_t n = length;
    if (carried > 0)
    {
        joined.reserve(carried + length);
        joined = mCarry;
        joined.append(piece.GetBuffer(), length);
        text = joined.data();
        n = joined.size();
    }
    std::vector<TextSpan> spans;
    const size_t begun = gSecrets.Find(text, n, spans);
    // A value learnt since the carried end went down, finished here: that end is masked with the file, which
    // then reads it followed by this piece's stars, no value's beginning any more. The carried bytes may have
    // gone down masked in part (a beginning of the value, or of another, masked where its piece ended): the
    // stretch is where they stand in the file, not as many bytes back as they were.
    const int64_t carriedFrom = mRawEnd - int64_t(carried);
    if (stale && mMaskPending)
    {
        for (const TextSpan& span : spans)
            if (span.begin < carried)
                mLateSpans.push_back(WrittenStretch(carriedFrom + int64_t(span.begin),
                                                    carriedFrom + int64_t(std::min(span.end, carried))));
    }
    if (begun < n && n - begun <= kLongestCarry)
        mCarry.assign(text + begun, n - begun);
    else
        mCarry.clear();
    mRawTail.append(piece.GetBuffer(), length);
    mRawEnd += int64_t(length);
    if (mRawTail.size() > 2 * kLongestCarry)
        mRawTail.erase(0, mRawTail.size() - kLongestCarry);
    // The stretches that no longer reach into what is kept are forgotten.
    const int64_t kept = mRawEnd - int64_t(mRawTail.size());
    const auto gone = std::find_if(mRawMasked.begin(), mRawMasked.end(),
                                   [kept](const std::pair<int64_t, int64_t>& stretch) { return stretch.second > kept; });
    mRawMasked.erase(mRawMasked.begin(), gone);
    if (spans.empty())
        return;
    for (TextSpan& span : spans)
    {
        span.begin = span.begin > carried ? span.begin - carried : 0;
        span.end = span.end > carried ? span.end - carried : 0;
    }
    MaskSpans(piece, spans);
    const int64_t pieceFrom = mRawEnd - int64_t(length);
    for (const TextSpan& stretch : spans)
        mRawMasked.emplace_back(pieceFrom + int64_t(stretch.begin), pieceFrom + int64_t(stretch.end));
}

std::pair<int64_t, int64_t> CLog::WrittenStretch(int64_t begin, int64_t end) const
{
    // Counted back from the end of what went down (the pieces queued too), which the end of the bytes brought
    // stands for: each byte after a place is one byte of the file, but a masked stretch is kMask however long
    // it was. A place inside a masked stretch widens to the whole stretch.
    for (const auto& stretch : mRawMasked)
    {
        if (stretch.first < begin && begin < stretch.second)
            begin = stretch.first;
        if (stretch.first < end && end < stretch.second)
            end = stretch.second;
    }
    int64_t beginBack = mRawEnd - begin;
    int64_t endBack = mRawEnd - end;
    for (const auto& stretch : mRawMasked)
    {
        const int64_t shrunk = (stretch.second - stretch.first) - int64_t(kMaskLength);
        if (stretch.first >= begin)
            beginBack -= shrunk;
        if (stretch.first >= end)
            endBack -= shrunk;
    }
    const int64_t written = mSize + mQueued;
    return {written - beginBack, written - endBack};
}

void CLog::Append(CStrL& piece, bool forPage)
{
    int failure = 0;
    CStrL name;
    {
        std::unique_lock<std::mutex> lock(gLogMutex);
        if (mName.IsEmpty() || !mFile)
            return;
        bool first = false;
        const PageRoom room = forPage ? TakePageRoom(piece, first) : PAGE_ROOM_NONE;
        if (forPage && room == PAGE_ROOM_NONE)
        {
            // The first piece of the page left out is told, in a line of the game's own.
            lock.unlock();
            if (first)
                WriteAs("The web page has filled the room this log keeps for what a page makes the game write; the "
                        "rest is counted and told when the page closes",
                        Flag_Warning | Flag_NewLine, false);
            return;
        }
        // Whatever the log and its filter: no secret the program holds reaches a file. Masked here, in the
        // order the pieces go down, with the values known when they do.
        MaskPiece(piece);
        const size_t length = static_cast<size_t>(piece.Length());
        if (mSize + mQueued + int64_t(length) > kMaxFileSize)
        {
            // Stop here rather than write a partial piece; the file stays open with what it has. What is left
            // out from here on is told once, elsewhere: a shot file of a long session is the player's data.
            name = mName;
            mName.Clear();
            lock.unlock();
            TellFull(this == &gLog, name);
            return;
        }
        if (forPage)
        {
            mPageBytes += int64_t(length);
            (room == PAGE_ROOM_FIRST ? mPagesFirstBytes : mPagesBytes) += int64_t(length);
        }
        if (gMasker.queueing)
        {
            // The logs' thread writes it, after the pieces before it: no writer waits for the disc.
            gMasker.queue.push_back(QueuedPiece{this, std::string(piece.GetBuffer(), length)});
            mQueued += int64_t(length);
            ++mQueuedPieces;
            StartMasking();
            return;
        }
        // A writer of its own goes after the pieces queued before it (while the thread's writing ends).
        while (mQueuedPieces > 0 || mWriting)
            gMasker.settled.wait(lock);
        if (mName.IsEmpty() || !mFile)
            return;
        if (WriteWhole(mFile, mSize, piece.GetBuffer(), length, failure))
        {
            mSize += static_cast<int64_t>(length);
            mWriteFailed = false;
            return;
        }
        if (mWriteFailed)
            return;  // said once until a piece goes through again
        mWriteFailed = true;
        name = mName;
    }
    TellWriteFailed(this == &gLog, name, failure);
}

CLog::PageRoom CLog::TakePageRoom(const CStrL& piece, bool& firstLeftOut)
{
    // The counts of an earlier page were told as it closed.
    if (mPageOf != gPage)
    {
        mPageOf = gPage;
        mPageBytes = mPageLinesLeft = mPageBytesLeft = 0;
    }
    // Judged before masking, which a piece must not pass through unless it goes down: masking makes a piece at
    // most kMaskLength times as long (each masked stretch, a byte at least, becomes kMask), so a page's piece that
    // is taken never meets the file's limit, which would stop the log for the game's own lines as well.
    const int64_t raw = piece.Length();
    const bool fits = mSize + mQueued + raw * int64_t(kMaskLength) <= kMaxFileSize;
    if (fits && mPageBytes + raw <= kPageShare && mPagesBytes + raw <= kPagesShare)
        return PAGE_ROOM_SHARE;
    // The run's share spent by the pages before: the page's first lines still go, from the first rooms' share.
    if (fits && mPageBytes + raw <= kPageFirstRoom && mPagesFirstBytes + raw <= kPagesFirstShare)
        return PAGE_ROOM_FIRST;
    firstLeftOut = mPageLinesLeft == 0 && mPageBytesLeft == 0;
    mPageLinesLeft += LinesOf(piece);
    mPageBytesLeft += raw;
    return PAGE_ROOM_NONE;
}

void CLog::TellPageLines()
{
    int64_t lines = 0, bytes = 0;
    {
        std::lock_guard<std::mutex> lock(gLogMutex);
        if (mPageOf != gPage)
            return;
        lines = mPageLinesLeft;
        bytes = mPageBytesLeft;
        mPageLinesLeft = mPageBytesLeft = 0;
    }
    TellPageLinesLeft(lines, bytes);
}

void CLog::TellPageLinesLeft(int64_t lines, int64_t bytes)
{
    if (lines == 0 && bytes == 0)
        return;
    char line[200];
    Snprintf(line, sizeof(line),
             "The web page made the game write %lld more lines (%lld bytes) than this log keeps room for; they were "
             "left out",
             static_cast<long long>(lines), static_cast<long long>(bytes));
    WriteAs(line, Flag_Warning | Flag_NewLine, false);
}

void CLog::EndPage()
{
    struct Told
    {
        CLog* log;
        int64_t lines, bytes;
    };
    std::vector<Told> told;
    {
        // Taken and the next page begun at once: a line of the page that comes meanwhile is the next one's.
        std::lock_guard<std::mutex> lock(gLogMutex);
        for (CLog* log = gFirstOpenLog; log; log = log->mNextOpen)
            if (log->mPageOf == gPage && (log->mPageLinesLeft > 0 || log->mPageBytesLeft > 0))
            {
                told.push_back({log, log->mPageLinesLeft, log->mPageBytesLeft});
                log->mPageLinesLeft = log->mPageBytesLeft = 0;
            }
        ++gPage;
    }
    for (const Told& t : told)
        t.log->TellPageLinesLeft(t.lines, t.bytes);
}

CPageLines::CPageLines()
{
    ++tPageLines;
}

CPageLines::~CPageLines()
{
    --tPageLines;
}

void CLog::TellFull(bool engineLog, const CStrL& name)
{
    char line[600];
    Snprintf(line, sizeof(line), "'%s' has reached its size limit of %lld bytes: nothing more is written to it in this run",
             name.GetBuffer(), static_cast<long long>(kMaxFileSize));
    if (!engineLog)
        gLog.Warning("%s", line);
    else
        std::fprintf(stderr, "%s\n", line);  // the engine log itself cannot take it
}

void CLog::TellWriteFailed(bool engineLog, const CStrL& name, int failure)
{
    char line[600];
    Snprintf(line, sizeof(line), "Could not write to '%s': %s; what it could not take is left out", name.GetBuffer(),
             strerror(failure));
    if (!engineLog)
        gLog.Warning("%s", line);
    else
        std::fprintf(stderr, "%s\n", line);  // the engine log itself cannot take it
}

void CLog::WriteQueued(std::unique_lock<std::mutex>& lock)
{
    QueuedPiece item = std::move(gMasker.queue.front());
    gMasker.queue.pop_front();
    CLog* log = item.log;
    // A log masked as it closes (its owner's thread) takes its file's place first.
    while (log->mMasking)
        gMasker.settled.wait(lock);
    const size_t length = item.bytes.size();
    bool written = true;
    int failure = 0;
    if (log->mFile)
    {
        // Written without the mutex: the writers go on queueing meanwhile. The file and its size stay (a close
        // or a masking of this log waits for the piece).
        std::FILE* file = log->mFile;
        const int64_t size = log->mSize;
        log->mWriting = true;
        lock.unlock();
        written = WriteWhole(file, size, item.bytes.data(), length, failure);
        lock.lock();
        log->mWriting = false;
        if (written)
        {
            log->mSize += int64_t(length);
            log->mWriteFailed = false;
        }
    }
    log->mQueued -= int64_t(length);
    --log->mQueuedPieces;
    CStrL name;
    const bool engineLog = log == &gLog;
    if (!written && !log->mWriteFailed)
    {
        log->mWriteFailed = true;
        name = log->mName.IsEmpty() ? log->mPath : log->mName;
    }
    gMasker.settled.notify_all();
    if (!name.IsEmpty())
    {
        lock.unlock();
        TellWriteFailed(engineLog, name, failure);
        lock.lock();
    }
}

bool CLog::MaskFile(std::unique_lock<std::mutex>& lock)
{
    mMaskPending = false;
    std::vector<std::pair<int64_t, int64_t>> late;
    late.swap(mLateSpans);
    const std::shared_ptr<const CSpellingMatcher> matcher = gSecrets.Matcher();
    if (!matcher || !mFile)
        return true;

    // The file as it is now is read through a handle of its own (a device or a file gone has nothing to
    // mask); the log's writers go on meanwhile, after the bytes read.
    const CStrL path = mPath;
    const bool ownerOnly = mOwnerOnly;
    int64_t from = mSize;
    const int64_t read = from;
    mMasking = true;
    lock.unlock();
    std::FILE* in = Platform_OpenRegularFile(path.GetBuffer(), "rb", nullptr);
    if (!in)
    {
        lock.lock();
        mMasking = false;
        gMasker.settled.notify_all();
        return true;
    }

    bool replaced = true;
    std::FILE* replacedFile = nullptr;
    std::string text;
    std::vector<TextSpan> spans;
    // A value begun at the read's end is masked as a piece's would be; the next piece finishes it (its carry
    // is found again under the values known now).
    if (ReadFirst(in, from, text))
    {
        matcher->Find(text.data(), text.size(), spans);
        for (const auto& span : late)
            if (span.first >= 0 && span.first < span.second && span.second <= from)
                spans.push_back(TextSpan{size_t(span.first), size_t(span.second)});
    }
    if (!spans.empty())
    {
        CStrL masked;
        masked.Assign(text.data(), static_cast<int>(text.size()));
        MaskSpans(masked, spans);
        int64_t size = masked.Length();
        // The masked file is made beside the log with the rights the log's file has, and synced here, where
        // nobody waits. The pieces written meanwhile follow it; the last few kilobytes of them are copied
        // while the writers wait, and the log goes on in it from there. Then it takes the log's place.
        CStrL temp = path;
        temp += ".masking";
        replaced = Platform_ReplaceFile(temp.GetBuffer(), masked.GetBuffer(), masked.Length(),
                                        REPLACE_SYNC | (ownerOnly ? REPLACE_PRIVATE : 0));
        // Only a file made here is removed: what stood in the way under that name (a folder) is not ours.
        const bool made = replaced;
        std::FILE* out = replaced ? (ownerOnly ? Platform_OpenPrivateFile(temp.GetBuffer(), "ab")
                                               : Platform_OpenRegularFile(temp.GetBuffer(), "ab", nullptr))
                                  : nullptr;
        replaced = out != nullptr;
        if (out)
            std::setvbuf(out, nullptr, _IONBF, 0);
        for (;;)
        {
            lock.lock();
            const int64_t to = mSize;
            if (!replaced || to - from <= int64_t(kLongestCarry))
            {
                replaced = replaced && CopyRange(in, from, to, out);
                if (replaced)
                {
                    // What the pieces' last bytes went down as is masked too: the stretches they brought that the
                    // file has as kMask now.
                    const int64_t writtenEnd = to + mQueued;
                    const int64_t tailFrom = mRawEnd - int64_t(mRawTail.size());
                    std::vector<std::pair<int64_t, int64_t>> now;
                    for (auto stretch = spans.rbegin(); stretch != spans.rend(); ++stretch)
                    {
                        const int64_t end = RawPlace(mRawMasked, mRawEnd, writtenEnd, int64_t(stretch->end), true);
                        if (end <= tailFrom)
                            break;
                        now.emplace_back(RawPlace(mRawMasked, mRawEnd, writtenEnd, int64_t(stretch->begin), false), end);
                    }
                    if (!now.empty())
                    {
                        // A stretch masked again is taken whole by the one it is in now.
                        for (const auto& stretch : mRawMasked)
                            if (std::none_of(now.begin(), now.end(),
                                             [&stretch](const std::pair<int64_t, int64_t>& in)
                                             { return in.first <= stretch.first && stretch.second <= in.second; }))
                                now.push_back(stretch);
                        std::sort(now.begin(), now.end());
                        mRawMasked.swap(now);
                    }
                    replacedFile = mFile;
                    mFile = out;
                    mSize = size + (to - from);
                    out = nullptr;
                    // Stretches found meanwhile lie where the masked file has them, one begun in what was read
                    // too.
                    const int64_t moved = mSize - to;
                    for (auto& span : mLateSpans)
                    {
                        span.first = span.first >= read ? span.first + moved : PlaceMasked(spans, span.first, false);
                        span.second = span.second >= read ? span.second + moved : PlaceMasked(spans, span.second, true);
                    }
                }
                break;
            }
            lock.unlock();
            replaced = CopyRange(in, from, to, out);
            size += to - from;
            from = to;
        }
        lock.unlock();
        if (out)
            std::fclose(out);
        if (!replaced)
        {
            if (made)
                std::remove(temp.GetBuffer());
        }
        else if (std::rename(temp.GetBuffer(), path.GetBuffer()) != 0)
        {
            // The log goes on in the masked file, under the name it has.
            lock.lock();
            mPath = temp;
            lock.unlock();
            replaced = false;
        }
        // No masked copy could take the file's place (a full disc, a name in the way): the file is masked
        // where it lies instead. The writers go on after the bytes read, which this leaves alone.
        if (!replaced)
            replaced = MaskInPlace(path, spans, text.size());
    }
    // The file that was replaced goes with its last handle, which may take the file system a while: not while
    // the writers wait.
    if (replacedFile)
        std::fclose(replacedFile);
    std::fclose(in);
    lock.lock();
    mMasking = false;
    gMasker.settled.notify_all();
    return replaced;
}

void CLog::StartMasking()
{
    if (!gMasker.made && !gMasker.stop)
    {
        gMasker.made = true;
        gMasker.thread = std::thread(MaskLogs);
    }
    gMasker.wake.notify_one();
}

void CLog::MaskLogs()
{
    std::unique_lock<std::mutex> lock(gLogMutex);
    for (;;)
    {
        // The pieces first, in order: a log is masked once what went down before the request is in its file.
        if (!gMasker.queue.empty())
        {
            WriteQueued(lock);
            continue;
        }
        CLog* log = gFirstOpenLog;
        while (log && (!log->mMaskPending || log->mMasking))
            log = log->mNextOpen;
        if (!log)
        {
            if (gMasker.stop)
                return;
            gMasker.wake.wait(lock);
            continue;
        }
        const CStrL path = log->mPath;
        const bool masked = log->MaskFile(lock);
        gMasker.settled.notify_all();
        if (!masked)
        {
            lock.unlock();
            gLog.Warning("Could not mask a secret learnt late in '%s'", path.GetBuffer());
            lock.lock();
        }
    }
}

void CLog::MaskWrittenLogs()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    bool any = false;
    for (CLog* log = gFirstOpenLog; log; log = log->mNextOpen)
        if (log->mFile)
        {
            log->mMaskPending = true;
            log->mCarryStale = true;
            any = true;
        }
    if (any)
        StartMasking();
}

void CLog::WaitForMasking()
{
    std::unique_lock<std::mutex> lock(gLogMutex);
    gMasker.settled.wait(lock,
                         []
                         {
                             if (!gMasker.queue.empty())
                                 return false;
                             for (CLog* log = gFirstOpenLog; log; log = log->mNextOpen)
                                 if (log->mMasking || log->mMaskPending || log->mWriting)
                                     return false;
                             return true;
                         });
}

void CLog::StartWriting()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (!gMasker.stop)
        gMasker.queueing = true;
}

void CLog::StopWriting()
{
    std::unique_lock<std::mutex> lock(gLogMutex);
    gMasker.queueing = false;
    gMasker.settled.wait(lock,
                         []
                         {
                             if (!gMasker.queue.empty())
                                 return false;
                             for (CLog* log = gFirstOpenLog; log; log = log->mNextOpen)
                                 if (log->mWriting)
                                     return false;
                             return true;
                         });
}

void CLog::WritePendingOnCrash()
{
    // Nothing here may wait or allocate: the pieces go down with write(2), unless the mutex is held (a piece is
    // being queued or taken: then the crash dump comes without them).
    if (!gLogMutex.try_lock())
        return;
    for (const QueuedPiece& item : gMasker.queue)
        if (item.log->mFile)
        {
            const int fd = fileno(item.log->mFile);
            for (size_t done = 0; done < item.bytes.size();)
            {
                const ssize_t n = write(fd, item.bytes.data() + done, item.bytes.size() - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
        }
    gLogMutex.unlock();
}

void CLog::Printf(const char* format, ...)
{
    char buffer[12288];
    va_list args;
    va_start(args, format);
    Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Write(buffer, 0);
}

void CLog::Warning(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (CountRepeat(format, buffer, Flag_Warning | Flag_NewLine))
        return;
    Write(buffer, Flag_Warning | Flag_NewLine);
}

void CLog::Error(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (CountRepeat(format, buffer, Flag_Error | Flag_NewLine))
        return;
    Write(buffer, Flag_Error | Flag_NewLine);
}

int CLog::Report(int flags, const char* format, ...)
{
    int logFlags;
    const char* caption;
    if (flags & Report_Warning)
    {
        logFlags = Flag_Warning | Flag_NewLine;
        caption = "Warning";
    }
    else if (flags & Report_Error)
    {
        logFlags = Flag_Error | Flag_NewLine;
        caption = "Error";
    }
    else if (flags & Report_Note)
    {
        logFlags = Flag_NewLine;
        caption = "Note";
    }
    else
    {
        return 0;
    }

    char buffer[1024];
    va_list args;
    va_start(args, format);
    Vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Write(buffer, logFlags);
    // The box says what the log says: no secret the program holds (the box also goes to standard error).
    CStrL shown(buffer);
    gSecrets.Mask(shown);
    return ShowMessageBox(caption, shown.GetBuffer());
}

CStrL LogQuote(const char* text, int shown)
{
    CStrL masked(text ? text : "");
    gSecrets.Mask(masked);
    CStrL told;
    const char* c = masked.GetBuffer();
    for (int n = 0; *c && n < shown; ++c, ++n)
    {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u < 0x20 || u == 0x7f)
            told.Append(StrFormat("\\x%02x", u));
        else
            told.AppendChar(*c);
    }
    if (*c)
        told.Append("...");
    return told;
}

}  // namespace Zek
