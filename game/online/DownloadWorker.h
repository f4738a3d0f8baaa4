#pragma once
// Course downloads: the lobby page asks for a course file by address ("downloadCourseFile"), and a worker
// thread of its own fetches it into the common download folder ("Halvek\Golf\download\"), whose archives
// the course catalogue lists. The worker is started once, by the service client's first Connect, sleeps
// 6 ms per loop while idle, serves one download at a time and is stopped and joined at shutdown.
//
// A download first asks for the headers alone (no body) to learn the file name from the answer's
// "Content-Disposition: attachment; filename=" line, then fetches the body into a temporary file beside the
// final one, which is renamed to the final name only when the answer was 2xx and as long as it said. The
// name is the server's, so it is checked: quotes around it go, and a name with a path in it, "..", or not
// ending in ".qpk" is refused, as is an answer that names no file. The traces go to the download log
// ("curl.log" with "debuglog").
//
// Threads: DownloadWorker_Start, _Stop, _Request, _GetProgress and _TakeResult are called on the main
// thread; the request, the progress and the result are handed over under gWebHandOffLock.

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
// Ends the worker (a download under way is broken off and its temporary file removed) and joins it. The
// worker can be started again afterwards.
void DownloadWorker_Stop();
bool DownloadWorker_IsRunning();

// Hands an address to the worker (replacing a request not yet taken; one made while a download runs is
// dropped when that download ends). The download folder is taken now. False, with a log line, for an
// empty address or one longer than kDownloadMaxAddress characters.
bool DownloadWorker_Request(const char* address);
// The running download's progress, 0 to 1; it keeps its last value after a download.
float DownloadWorker_GetProgress();

// How the last finished download ended, told once: the page learns whether its course arrived.
enum DownloadResult
{
    DOWNLOAD_NONE = 0,      // nothing finished since the last call
    DOWNLOAD_COMPLETE = 1,  // the file is in the download folder under its name
    DOWNLOAD_FAILED = 2,    // nothing was stored (the log says why)
};
DownloadResult DownloadWorker_TakeResult(Zek::CStr* fileName);

// The largest course file a download may store, in MB (the setting "OnlineDownloadMaxMB"): an answer that
// announces more is refused before its body, a body that passes it is stopped, and a download that does not
// fit the free room on the disk is refused; nothing is kept of any of them (the log says why).
constexpr int kDownloadDefaultMaxMB = 2048;
constexpr int kDownloadLargestMaxMB = 1048576;
void DownloadWorker_SetMaxMB(int megabytes);  // outside 1 .. kDownloadLargestMaxMB: the default
int DownloadWorker_GetMaxMB();
// "OnlineDownloadMaxMB" of the settings root: missing keeps the value, a text that is no whole number in
// range gives the default (with a warning).
void DownloadSettings_Read(const Zek::CXmlNode* root);
void DownloadSettings_Write(Zek::CXmlNode* root);

// The file name of a "Content-Disposition" header line, checked as above; empty when the line is no such
// header or the name is refused (refusals are logged).
Zek::CStr Download_FileNameFromHeader(const char* line, int length);
