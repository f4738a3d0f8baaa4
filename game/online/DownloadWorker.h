#pragma once
// Course downloads: the lobby page asks for a course file by address ("downloadCourseFile"), and a worker
// thread of its own fetches it into the common download folder ("Halvek\Golf\download\"), whose archives
// the course catalogue lists. The worker is started once, by the service client's first Connect, sleeps
// 6 ms per loop while idle, serves one download at a time and is stopped and joined at shutdown.
//
// Requests wait in order (at most kDownloadQueueMax); an address already under way or waiting is fetched
// once. A request that cannot be served (too long an address, a full queue) is refused, and the page hears of
// it as of a failed download.
//
// A download first asks for the headers alone (no body) to learn the file name from the answer's
// "Content-Disposition: attachment; filename=" line, then fetches the body into a temporary file beside the
// final one, which is renamed to the final name only when the answer was 2xx and as long as it said. The
// name is the server's, so it is checked: quotes around it go, and a name with a path in it, "..", or not
// ending in ".qpk" is refused, as is an answer that names no file. A transfer that stays below the slowest
// rate for a whole window (a server that stalls before its headers, or drips its bytes) is broken off. The
// address is judged and used as the trust judge rebuilds it (UrlTrust.h). The traces go to the download log
// ("curl.log" with "debuglog").
//
// Threads: DownloadWorker_Start, _Stop, _Request, _GetProgress and _TakeResult and CDownloadNews are used
// on the main thread; the requests, the progress and the outcomes are handed over under gWebHandOffLock.

#include <mutex>

#include "engine/core/Str.h"

namespace Zek
{
class CXmlNode;
}

// The web hand-off lock: guards everything the main thread shares with the web thread and the download
// worker. Held only while data is copied in or out, never during a transfer or a file access.
extern std::mutex gWebHandOffLock;

// The longest address a request may have; a longer one is refused.
constexpr int kDownloadMaxAddress = 255;

// Starts the worker thread unless it runs already.
void DownloadWorker_Start();
// Ends the worker (a download under way is broken off within about a second, whatever its server does, and its
// temporary file removed) and joins it; the waiting requests and the outcomes not taken go. The worker can be
// started again afterwards.
void DownloadWorker_Stop();
bool DownloadWorker_IsRunning();
// A download belongs to the page that asked for it: when the web view closes that page or loads another in its
// place, every download asked for until then ends. The waiting ones go, the one under way is broken off within
// about a second (whatever its server does) and its temporary file removed, and nothing of them (progress,
// outcome) is told afterwards. A file stored before stays. One log line says how many ended, and why. The worker
// goes on serving what the next page asks.
void DownloadWorker_EndAll(const char* why);

// Hands an address to the worker, behind the requests waiting already. The download folder is taken now.
// An address under way or waiting already is not asked again (true). False, with a log line and a failed
// outcome, for an empty address, one longer than kDownloadMaxAddress characters, or when kDownloadQueueMax
// requests wait already.
constexpr int kDownloadQueueMax = 8;
bool DownloadWorker_Request(const char* address);
// The downloads under way or waiting.
int DownloadWorker_Waiting();
// The running download's progress, 0 to 1: 0 when a download starts, its last value after it.
float DownloadWorker_GetProgress();

// How a download ended, or that a request was refused.
enum DownloadResult
{
    DOWNLOAD_NONE = 0,      // nothing finished since the last call
    DOWNLOAD_COMPLETE = 1,  // the file is in the download folder under its name
    DOWNLOAD_FAILED = 2,    // nothing was stored (the log says why), or the request was refused
};
// The oldest outcome not yet taken, told once (with the stored file's name).
DownloadResult DownloadWorker_TakeResult(Zek::CStr* fileName);

// What the page is told of the downloads through "setCourseDownloadProgress(%d)": the download under way's
// progress in whole percents as it changes (each download followed from 0, at most 99 while it runs), then its
// end: 100 once its file is stored and the course catalogue, read again for it, lists a course from it (its
// own record, or the copy of that course that stays), so that the page that asks for the course list on
// hearing 100 finds the course; -1 when it failed or the catalogue lists nothing from it (logged; the file is
// then removed, DownloadWorker_Discard); -1 too for
// a refused request, after which the download under way is told again. One item at a time and in order, so
// that a page following one download after another hears each end: while a stored download waits for the
// catalogue, nothing after it is told. The outcomes are taken from the worker (DownloadWorker_TakeResult's)
// as they are told. The web view host keeps one and asks it only when the page has taken its last call; the
// catalogue's scans reach it through CourseCatalog_Update, earlier in the frame.
class CDownloadNews
{
public:
    struct Item
    {
        bool tell = false;                       // a call for the page
        int percent = 0;                         // 0..100, or -1
        DownloadResult outcome = DOWNLOAD_NONE;  // a download's end (or a refusal); NONE for progress
        Zek::CStr fileName;                      // the stored file's name for DOWNLOAD_COMPLETE
    };
    // The next item; false when there is nothing new.
    bool Next(Item& item);
    // What has happened so far counts as told (a new page follows only what comes).
    void Reset();

private:
    // The end of the stored download, once the catalogue's scan asked for it is in.
    bool StoredEnd(Item& item);

    unsigned mDownload = 0;  // the download the page heard of last
    int mPercent = 0;        // what it heard last
    bool mEnded = false;     // it heard that download's end
    Zek::CStrL mStored;      // a stored download waiting for the catalogue: its file
    Zek::CStr mStoredName;
    unsigned mStoredAsk = 0;  // the catalogue's ask for it
};

// The slowest a download may go before it is broken off: on average below bytesPerSecond for seconds. A line
// of a few kilobytes a second passes; a server that drips a byte a second, or says nothing after accepting
// the connection, does not. Values of 0 or less restore the defaults (tests shorten the window).
constexpr long kDownloadMinBytesPerSecond = 1024;
constexpr long kDownloadSlowSeconds = 30;
void DownloadWorker_SetMinRate(long bytesPerSecond, long seconds);

// What downloads may take, in MB, each a setting of the settings root:
//   "OnlineDownloadMaxMB"        the largest course file a download may store (1 .. kDownloadLargestMaxMB);
//   "OnlineDownloadFolderMaxMB"  what the download folder may hold in all, every file in it counted (a file a
//                                download replaces counts as gone);
//   "OnlineDownloadKeepFreeMB"   the free room the game keeps on the download folder's disc for its own saves and
//                                logs (0 .. kDownloadLargestMaxMB): no download takes the disc below it.
// An answer that announces more than any of them allows is refused before its body; a body that passes one (its
// length unannounced, or the disc filling meanwhile: the free room is looked at again every megabyte) is
// stopped. Each refusal writes a line naming the setting, the page hears the download failed, and nothing of
// the file is kept.
constexpr int kDownloadDefaultMaxMB = 2048;
constexpr int kDownloadDefaultFolderMaxMB = 65536;
constexpr int kDownloadDefaultKeepFreeMB = 512;
constexpr int kDownloadLargestMaxMB = 1048576;
// Each outside its range: the default.
void DownloadWorker_SetMaxMB(int megabytes);
int DownloadWorker_GetMaxMB();
void DownloadWorker_SetFolderMaxMB(int megabytes);
int DownloadWorker_GetFolderMaxMB();
void DownloadWorker_SetKeepFreeMB(int megabytes);
int DownloadWorker_GetKeepFreeMB();
// The three settings of the settings root: missing keeps the value, a text that is no whole number in range
// gives the default (with a warning).
void DownloadSettings_Read(const Zek::CXmlNode* root);
void DownloadSettings_Write(Zek::CXmlNode* root);

// A stored file the catalogue lists no course from (the page was told the download failed): the worker removes
// it, unless a later download has stored the file again since download stored it. The stop removes what is
// left to remove.
void DownloadWorker_Discard(const char* path, unsigned download);

// The file name of a "Content-Disposition" header line, checked as above; empty when the line is no such
// header or the name is refused (refusals are logged).
Zek::CStr Download_FileNameFromHeader(const char* line, int length);
