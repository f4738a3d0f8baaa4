#include "game/online/DownloadWorker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <strings.h>
#include <thread>

#include "engine/core/ExitStops.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "game/online/OnlineClient.h"
#include "game/online/UrlTrust.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/Settings.h"

std::mutex gWebHandOffLock;

namespace
{
const char kDownloadFolder[] = "Halvek\\Golf\\download\\";
const char kNamePrefix[] = "Content-Disposition: attachment; filename=";
// What the web view's Update, a test or the shutdown may wait on at most for a stalled server: the worker
// is its own thread, so only a stop waits for these.
constexpr long kConnectTimeoutMs = 10000;
// Outcomes not yet taken beyond this many are dropped, the oldest first (a page that asks and asks while its
// calls are not run).
constexpr size_t kOutcomesMax = 64;

struct Request
{
    std::string address;  // as the trust judge rebuilds it (the text given when the judge refuses it)
    Zek::CStrL folder;
};

struct Outcome
{
    unsigned download = 0;  // 0: a request refused before it was queued
    DownloadResult result = DOWNLOAD_NONE;
    Zek::CStr name;
    Zek::CStrL path;  // the stored file: the download folder and the name
};

// A stored file the page was told had failed, for the worker to remove: the download that stored it.
struct Discard
{
    std::string path;
    unsigned download = 0;
};

// Shared with the main thread under gWebHandOffLock.
struct Shared
{
    std::deque<Request> waiting;
    std::string current;    // the address under way; empty when idle
    unsigned download = 0;  // the number of the download under way, or of the last one
    float progress = 0.0f;
    std::deque<Outcome> outcomes;
    std::deque<Discard> discards;
    // Which download stored each file last: a file stored again since a discard was asked for is kept.
    std::map<std::string, unsigned> storedBy;
};
Shared gShared;

std::atomic<bool> gRunning{false};
// The page the downloads are for: DownloadWorker_EndAll moves it on, and a download of an earlier page is broken
// off, its temporary file removed, nothing of it told.
std::atomic<unsigned> gPage{0};
// The setting "OnlineDownloadMaxMB", in bytes: set on the main thread, read by the worker.
std::atomic<long long> gMaxBytes{(long long)kDownloadDefaultMaxMB * 1024 * 1024};
// "OnlineDownloadFolderMaxMB" and "OnlineDownloadKeepFreeMB", in bytes.
std::atomic<long long> gFolderMaxBytes{(long long)kDownloadDefaultFolderMaxMB * 1024 * 1024};
std::atomic<long long> gKeepFreeBytes{(long long)kDownloadDefaultKeepFreeMB * 1024 * 1024};
constexpr long long kMB = 1024 * 1024;
// The body written between two looks at the disc's free room.
constexpr long long kFreeRoomCheckBytes = 1024 * 1024;
// The slowest a download may go: below kDownloadMinBytesPerSecond on average for kDownloadSlowSeconds it is
// broken off (tests shorten the window).
std::atomic<long> gMinBytesPerSecond{kDownloadMinBytesPerSecond};
std::atomic<long> gSlowSeconds{kDownloadSlowSeconds};

void AddOutcomeLocked(const Outcome& outcome)
{
    // A run of refusals tells the page one -1.
    if (outcome.download == 0 && !gShared.outcomes.empty() && gShared.outcomes.back().download == 0)
        return;
    gShared.outcomes.push_back(outcome);
    while (gShared.outcomes.size() > kOutcomesMax)
        gShared.outcomes.pop_front();
}

// A request refused before it was queued: the page hears of it as of a failed download.
void Refuse()
{
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    AddOutcomeLocked({0, DOWNLOAD_FAILED, Zek::CStr(), Zek::CStrL()});
}

// The worker's thread; a worker still running when the program ends is stopped and joined then.
struct WorkerThread
{
    std::thread thread;
    ~WorkerThread() { Stop(); }
    void Stop()
    {
        gRunning.store(false);
        if (thread.joinable())
            thread.join();
        Zek::ExitStop_Forget(this);
    }
};
WorkerThread gWorker;

// The worker's own state for one download.
// Which bound a download's body stays within.
enum Bound
{
    BOUND_FILE,    // "OnlineDownloadMaxMB"
    BOUND_FOLDER,  // "OnlineDownloadFolderMaxMB"
    BOUND_FLOOR,   // "OnlineDownloadKeepFreeMB"
};

struct Transfer
{
    Zek::CStr fileName;     // from the headers
    FILE* file = nullptr;   // the temporary file being written
    long long written = 0;  // body bytes in the file
    long long limit = 0;    // the most body bytes the file may take
    Bound bound = BOUND_FILE;      // the bound the limit is
    bool overLimit = false;        // the body passed the limit, or the disc its floor: the transfer was stopped
    const char* folder = nullptr;  // where the disc's free room is looked at
    long long keepFree = 0;
    long long checkedAt = 0;  // written when the free room was last looked at
    unsigned page = 0;        // the page it is for (gPage when it began)
    bool pageGone = false;    // that page's downloads were ended: the transfer was broken off
};

// Whether the transfer must stop: the program ends, or the page it is for is gone.
bool BreakOff(Transfer* transfer)
{
    if (!gRunning.load())
        return true;
    if (transfer && transfer->page != gPage.load())
        transfer->pageGone = true;
    return transfer && transfer->pageGone;
}

Zek::CLog& Trace()
{
    return gOnlineClient.DownloadLog();
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    Transfer* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const int length = n > 4096 ? 4096 : int(n);
    if (length > int(sizeof(kNamePrefix)) - 1 && std::strncmp(data, kNamePrefix, sizeof(kNamePrefix) - 1) == 0)
    {
        transfer->fileName = Download_FileNameFromHeader(data, length);
        Trace().Printf("File name %s \n", transfer->fileName.GetBuffer());
    }
    return n;
}

int OnProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    Transfer* transfer = static_cast<Transfer*>(user);
    // What a page that is gone asked for is not told: no progress either.
    if (BreakOff(transfer))
        return 1;
    if (total != 0)
    {
        const float p = float(double(received) / double(total));
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if (p != 0.0f)
            gShared.progress = p > 1.0f ? 1.0f : p;
        if (received == total)
            gShared.progress = 1.0f;
    }
    // A stop, or the end of the page's downloads, breaks the transfer off.
    return BreakOff(transfer) ? 1 : 0;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    Transfer* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!transfer->file || BreakOff(transfer))
        return 0;
    // A body that passes the limit is stopped here, whether or not its length was announced.
    if (transfer->written + (long long)n > transfer->limit)
    {
        transfer->overLimit = true;
        return 0;
    }
    // Others write to the disc too: the free room is looked at again as the body grows.
    if (transfer->written + (long long)n - transfer->checkedAt >= kFreeRoomCheckBytes)
    {
        transfer->checkedAt = transfer->written;
        std::error_code error;
        const std::filesystem::space_info space = std::filesystem::space(transfer->folder, error);
        if (!error && (long long)space.available - (long long)n < transfer->keepFree)
        {
            transfer->bound = BOUND_FLOOR;
            transfer->overLimit = true;
            return 0;
        }
    }
    const size_t written = std::fwrite(data, 1, n, transfer->file);
    transfer->written += (long long)written;
    return written;
}

// The options both transfers share.
void SetCommonOptions(CURL* curl, const char* address, Transfer& transfer)
{
    curl_easy_setopt(curl, CURLOPT_URL, address);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    // A redirect never leaves TLS.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // A server that stalls, before its headers or inside the body, or drips its bytes, is left once the
    // transfer has stayed below the slowest rate for the whole window.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, gMinBytesPerSecond.load());
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, gSlowSeconds.load());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
}

// The bytes of the regular files in the folder (links and folders in it count nothing), less the files named in
// leaving (a file the download replaces, its own temporary file).
long long FolderBytes(const char* folder, std::initializer_list<std::string> leaving)
{
    long long bytes = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code statusError;
        if (!it->is_regular_file(statusError) || it->is_symlink(statusError))
            continue;
        const std::string name = it->path().filename().string();
        if (std::any_of(leaving.begin(), leaving.end(), [&](const std::string& left) { return name == left; }))
            continue;
        const uintmax_t size = it->file_size(statusError);
        if (!statusError)
            bytes += (long long)size;
    }
    return bytes;
}

// Fetches the file for the page; true when it is stored under its name in the folder.
bool Run(const char* given, const Zek::CStrL& folder, unsigned page, Zek::CStr& storedName)
{
    // A signed address carries its credentials in the query: the trace shows only where it goes.
    Zek::CStrL shown;
    shown.Assign(given, int(strcspn(given, "?#")));
    if (given[shown.Length()])
        shown.Append("?****");
    Trace().Printf("Start download %s \n", shown.GetBuffer());
    // The transfer goes to the address the judge rebuilt from the very text it judged.
    Zek::CStrL rebuilt;
    const UrlVerdict verdict = UrlTrust_Judge(given, nullptr, &rebuilt);
    if (verdict != URL_TRUSTED)
    {
        gLog.Warning("Download refused: the address is neither https nor this machine's http (%s)",
                     UrlTrust_Reason(verdict));
        return false;
    }
    const char* address = rebuilt.GetBuffer();
    if (folder.IsEmpty())
    {
        gLog.Warning("Download refused: there is no download folder");
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        gLog.Warning("Download failed: no transfer handle");
        return false;
    }

    // The headers alone tell the name: no body is asked for.
    Transfer transfer;
    transfer.page = page;
    SetCommonOptions(curl, address, transfer);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.pageGone)
    {
        gLog.Printf("Download ended before its file: the page that asked for it is gone\n");
        curl_easy_cleanup(curl);
        return false;
    }
    if (code != CURLE_OK || status < 200 || status > 299 || transfer.fileName.IsEmpty())
    {
        if (code != CURLE_OK)
            Trace().Printf("Error %d \n", int(code));
        gLog.Warning("Download failed: the server named no file to store (%s, HTTP status %ld)",
                     curl_easy_strerror(code), status);
        curl_easy_cleanup(curl);
        return false;
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    Trace().Printf("File length %f \n", double(announced));
    const long long fileCap = gMaxBytes.load();
    if ((long long)announced > fileCap)
    {
        gLog.Warning("Download refused: the answer's %lld bytes are over the limit of %lld MB (OnlineDownloadMaxMB)",
                     (long long)announced, fileCap / kMB);
        Trace().Printf("Download refused: over the size limit \n");
        curl_easy_cleanup(curl);
        return false;
    }

    const Zek::CStr name(transfer.fileName);
    Zek::CStrL final(folder);
    final.Append(name.GetBuffer());
    Zek::CStrL temp(final);
    temp.Append(".part");
    CreateFolders(final.GetBuffer());
    // The body must fit all three bounds: the file's own, what the folder may hold in all (the file it
    // replaces and a temporary file of its own name go), and the free room the game keeps on the disc.
    // A temporary file a download of an earlier run left (the game ended during it) counts no more.
    if (const int left = Platform_RemoveLeftFiles(folder.GetBuffer(), ".part"))
        Trace().Printf("Removed %d unfinished download(s) of an earlier run \n", left);
    transfer.folder = folder.GetBuffer();
    transfer.keepFree = gKeepFreeBytes.load();
    const long long folderCap = gFolderMaxBytes.load();
    const long long inFolder =
        FolderBytes(folder.GetBuffer(), {name.GetBuffer(), std::string(name.GetBuffer()) + ".part"});
    std::error_code spaceError;
    const std::filesystem::space_info space = std::filesystem::space(folder.GetBuffer(), spaceError);
    const long long room = spaceError ? fileCap : (long long)space.available - transfer.keepFree;
    transfer.limit = fileCap;
    transfer.bound = BOUND_FILE;
    if (folderCap - inFolder < transfer.limit)
    {
        transfer.limit = folderCap - inFolder;
        transfer.bound = BOUND_FOLDER;
    }
    if (room < transfer.limit)
    {
        transfer.limit = room;
        transfer.bound = BOUND_FLOOR;
    }
    // An answer of unknown length needs a byte at least.
    const long long needs = announced >= 0 ? (long long)announced : 1;
    if (needs > transfer.limit)
    {
        const Zek::CStrL size = announced >= 0 ? Zek::StrFormat("the answer's %lld bytes", (long long)announced)
                                               : Zek::CStrL("an answer of unknown length");
        if (transfer.bound == BOUND_FOLDER)
            gLog.Warning("Download refused: the download folder holds %lld MB, and %s would take it over its %lld MB "
                         "(OnlineDownloadFolderMaxMB)",
                         inFolder / kMB, size.GetBuffer(), folderCap / kMB);
        else
            gLog.Warning("Download refused: %s would leave less than the %lld MB of free room the game keeps on the "
                         "disc for its saves and logs (OnlineDownloadKeepFreeMB; %lld MB are free)",
                         size.GetBuffer(), transfer.keepFree / kMB, (long long)space.available / kMB);
        Trace().Printf("Download refused: no room for it \n");
        curl_easy_cleanup(curl);
        return false;
    }
    // Locked while it is written: the cleaner above, in this game or another sharing the folder, leaves it.
    bool notRegular = false;
    transfer.file = Platform_OpenLockedWriteFile(temp.GetBuffer(), &notRegular);
    if (!transfer.file)
    {
        gLog.Warning("Download failed: \"%s\" cannot be written%s", temp.GetBuffer(),
                     errno == EAGAIN ? " (another download writes it)" : "");
        curl_easy_cleanup(curl);
        return false;
    }

    transfer.fileName.Clear();
    // An announced length over the limit ends the transfer before the body; OnWrite stops one that is not
    // announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(transfer.limit));
    curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        Trace().Printf("Error %d \n", int(code));
    status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_cleanup(curl);
    const bool closed = std::fclose(transfer.file) == 0;
    transfer.file = nullptr;

    // A name learnt from the second answer must be the one the file is stored under.
    const bool sameName = transfer.fileName.IsEmpty() || transfer.fileName == name.GetBuffer();
    const bool whole = length < 0 || transfer.written == (long long)length;
    if (transfer.pageGone)
    {
        // Nothing of it is kept: its part goes, and the page that comes next hears nothing of it.
        gLog.Printf("Download of \"%s\" ended after %lld bytes: the page that asked for it is gone; its part is "
                    "removed\n",
                    name.GetBuffer(), transfer.written);
        std::remove(temp.GetBuffer());
        return false;
    }
    if (transfer.overLimit || code == CURLE_FILESIZE_EXCEEDED)
    {
        if (transfer.bound == BOUND_FILE)
            gLog.Warning("Download of \"%s\" stopped: the answer passed the limit of %lld MB (OnlineDownloadMaxMB); "
                         "nothing is kept",
                         name.GetBuffer(), fileCap / kMB);
        else if (transfer.bound == BOUND_FOLDER)
            gLog.Warning("Download of \"%s\" stopped: the download folder would pass its %lld MB "
                         "(OnlineDownloadFolderMaxMB); nothing is kept",
                         name.GetBuffer(), folderCap / kMB);
        else
            gLog.Warning("Download of \"%s\" stopped: the disc came down to the %lld MB of free room the game keeps "
                         "for its saves and logs (OnlineDownloadKeepFreeMB); nothing is kept",
                         name.GetBuffer(), transfer.keepFree / kMB);
        std::remove(temp.GetBuffer());
        return false;
    }
    if (code != CURLE_OK || status < 200 || status > 299 || !whole || !closed || !sameName)
    {
        gLog.Warning("Download of \"%s\" failed: %s, HTTP status %ld, %lld of %lld bytes", name.GetBuffer(),
                     curl_easy_strerror(code), status, transfer.written, (long long)length);
        std::remove(temp.GetBuffer());
        return false;
    }
    if (std::rename(temp.GetBuffer(), final.GetBuffer()) != 0)
    {
        gLog.Warning("Download of \"%s\" failed: the file cannot be put in place", name.GetBuffer());
        std::remove(temp.GetBuffer());
        return false;
    }
    storedName = name;
    return true;
}

// Removes the stored files the page was told had failed, unless a later download stored the file again.
void RemoveDiscarded()
{
    std::deque<Discard> discards;
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        discards.swap(gShared.discards);
        for (auto it = discards.begin(); it != discards.end();)
        {
            const auto stored = gShared.storedBy.find(it->path);
            if (stored == gShared.storedBy.end() || stored->second != it->download)
                it = discards.erase(it);
            else
            {
                gShared.storedBy.erase(stored);
                ++it;
            }
        }
    }
    for (const Discard& discard : discards)
    {
        if (std::remove(discard.path.c_str()) == 0)
            Trace().Printf("Removed %s: no course of it is listed \n", discard.path.c_str());
        else
            gLog.Warning("Download: \"%s\", which brings no course, could not be removed", discard.path.c_str());
    }
}

void WorkerMain()
{
    while (gRunning.load())
    {
        SleepMs(6);
        RemoveDiscarded();
        Request request;
        unsigned download = 0;
        unsigned page = 0;
        {
            std::lock_guard<std::mutex> hold(gWebHandOffLock);
            if (gShared.waiting.empty())
                continue;
            request = std::move(gShared.waiting.front());
            gShared.waiting.pop_front();
            gShared.current = request.address;
            download = ++gShared.download;
            page = gPage.load();
            // Each download is followed from its own start.
            gShared.progress = 0.0f;
        }
        Zek::CStr name;
        const bool stored = Run(request.address.c_str(), request.folder, page, name);
        if (stored)
            Trace().Printf("Download complete \n");
        else
            Trace().Printf("Download failed \n");
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        gShared.current.clear();
        const bool pageGone = page != gPage.load();
        const Zek::CStrL path = stored ? request.folder + name.GetBuffer() : Zek::CStrL();
        if (stored)
            gShared.storedBy[path.GetBuffer()] = download;
        // A download broken off by a stop is no outcome the page waits for: the program is ending. Nor is one
        // whose page is gone: no other page hears of it.
        if (gRunning.load() && !pageGone)
            AddOutcomeLocked({download, stored ? DOWNLOAD_COMPLETE : DOWNLOAD_FAILED, name, path});
    }
}
}  // namespace

Zek::CStr Download_FileNameFromHeader(const char* line, int length)
{
    const int prefix = int(sizeof(kNamePrefix)) - 1;
    if (!line || length <= prefix || std::strncmp(line, kNamePrefix, size_t(prefix)) != 0)
        return Zek::CStr();
    const char* p = line + prefix;
    const char* end = line + length;
    while (end > p && (end[-1] == '\r' || end[-1] == '\n' || end[-1] == ' ' || end[-1] == '\t'))
        --end;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end && *p == '"')
    {
        // A quoted name ends at its closing quote.
        ++p;
        const char* close = static_cast<const char*>(std::memchr(p, '"', size_t(end - p)));
        if (close)
            end = close;
    }
    else
    {
        const char* semicolon = static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
        if (semicolon)
            end = semicolon;
        while (end > p && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
    }
    Zek::CStr name;
    name.Assign(p, int(end - p));

    // The name is the server's: it may only name a course archive inside the download folder.
    bool refused = name.Length() <= 4 || name.Length() > 200 || name[0] == '.';
    for (int i = 0; i < name.Length() && !refused; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        refused = c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '"';
    }
    refused = refused || std::strstr(name.GetBuffer(), "..") != nullptr;
    refused = refused || strcasecmp(name.GetBuffer() + name.Length() - 4, ".qpk") != 0;
    if (refused)
    {
        gLog.Warning("Download: the file name the server gave is refused (a course archive name \"*.qpk\" "
                     "without a path is needed)");
        return Zek::CStr();
    }
    return name;
}

void DownloadWorker_Start()
{
    if (gWorker.thread.joinable())
        return;
    gRunning.store(true);
    gWorker.thread = std::thread(WorkerMain);
    Zek::ExitStop_KeepStop(&gWorker);
}

void DownloadWorker_Stop()
{
    gWorker.Stop();
    // What the page was told had failed goes now, the worker being gone.
    RemoveDiscarded();
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    gShared.waiting.clear();
    gShared.current.clear();
    gShared.outcomes.clear();
}

void DownloadWorker_Discard(const char* path, unsigned download)
{
    if (!path || !*path)
        return;
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    gShared.discards.push_back({path, download});
}

void DownloadWorker_EndAll(const char* why)
{
    int ended = 0;
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        ended = int(gShared.waiting.size()) + (gShared.current.empty() ? 0 : 1);
        gPage.fetch_add(1);
        gShared.waiting.clear();
        // The one under way is broken off by the worker; from now on it is no one's.
        gShared.current.clear();
        gShared.outcomes.clear();
        gShared.progress = 0.0f;
    }
    if (ended)
        gLog.Printf("Course downloads ended (%d): %s\n", ended, why && why[0] ? why : "their page is gone");
}

bool DownloadWorker_IsRunning()
{
    return gWorker.thread.joinable() && gRunning.load();
}

bool DownloadWorker_Request(const char* address)
{
    const size_t length = address ? std::strlen(address) : 0;
    if (length == 0 || length > size_t(kDownloadMaxAddress))
    {
        gLog.Warning("Download refused: the address has %zu characters (1 to %d are accepted)", length,
                     kDownloadMaxAddress);
        Refuse();
        return false;
    }
    // Requests are told apart by the address the judge reads, so that two spellings of one address are one
    // download. One the judge refuses stays as given: the worker refuses it in turn, with its log line.
    Zek::CStrL rebuilt;
    UrlTrust_Judge(address, nullptr, &rebuilt);
    const std::string key = rebuilt.IsEmpty() ? std::string(address) : std::string(rebuilt.GetBuffer());
    const Zek::CStrL folder = GetAppDataFolder(false, kDownloadFolder);
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    const bool asked = key == gShared.current || std::any_of(gShared.waiting.begin(), gShared.waiting.end(),
                                                             [&](const Request& r) { return r.address == key; });
    if (asked)
    {
        // The one download under way or waiting serves both asks; the page hears of it once.
        gLog.Warning("Download of an address already asked for: it is fetched once");
        return true;
    }
    if (gShared.waiting.size() >= size_t(kDownloadQueueMax))
    {
        gLog.Warning("Download refused: %d downloads wait already", kDownloadQueueMax);
        AddOutcomeLocked({0, DOWNLOAD_FAILED, Zek::CStr(), Zek::CStrL()});
        return false;
    }
    gShared.waiting.push_back({key, folder});
    return true;
}

int DownloadWorker_Waiting()
{
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    return int(gShared.waiting.size()) + (gShared.current.empty() ? 0 : 1);
}

float DownloadWorker_GetProgress()
{
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    return gShared.progress;
}

DownloadResult DownloadWorker_TakeResult(Zek::CStr* fileName)
{
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    if (gShared.outcomes.empty())
    {
        if (fileName)
            fileName->Clear();
        return DOWNLOAD_NONE;
    }
    const Outcome outcome = gShared.outcomes.front();
    gShared.outcomes.pop_front();
    if (fileName)
        *fileName = outcome.name;
    return outcome.result;
}

bool CDownloadNews::Next(Item& item)
{
    item = Item();
    if (!mStored.IsEmpty())
        return StoredEnd(item);
    unsigned download = 0;
    float progress = 0.0f;
    {
        // The outcomes and the progress are read together: a download that ends and the next one that starts
        // between two reads would otherwise be told in the wrong order.
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if (!gShared.outcomes.empty())
        {
            const Outcome outcome = gShared.outcomes.front();
            gShared.outcomes.pop_front();
            if (outcome.download == 0)
            {
                // A refused request ends nothing: the download under way is told again from its progress.
                item.outcome = DOWNLOAD_FAILED;
                item.percent = -1;
                item.tell = true;
                mPercent = -1;
                return true;
            }
            mDownload = outcome.download;
            if (outcome.result == DOWNLOAD_COMPLETE)
            {
                // Told once the catalogue holds what the file brings (below).
                mStored = outcome.path;
                mStoredName = outcome.name;
            }
            else
            {
                item.outcome = DOWNLOAD_FAILED;
                item.percent = -1;
                item.tell = true;
                mPercent = -1;
                mEnded = true;
                return true;
            }
        }
        else
        {
            // Progress is told of a download under way only.
            if (gShared.current.empty())
                return false;
            download = gShared.download;
            progress = gShared.progress;
        }
    }
    if (!mStored.IsEmpty())
    {
        // The page asks for the course list as soon as it hears 100: the folders are read again first.
        mStoredAsk = CourseCatalog_Refresh();
        return StoredEnd(item);
    }
    if (download != mDownload)
    {
        // A download the page has not heard of yet is followed from 0.
        mDownload = download;
        mPercent = 0;
        mEnded = false;
    }
    // 100 is the stored course's alone: a body that has all arrived is not yet a course in the catalogue.
    int percent = static_cast<int>(progress * 100.0f);
    if (percent > 99)
        percent = 99;
    if (mEnded || percent == mPercent)
        return false;
    mPercent = percent;
    item.percent = percent;
    item.tell = true;
    return true;
}

bool CDownloadNews::StoredEnd(Item& item)
{
    // The frame takes the catalogue's scans before the web view's update; taken here too, the news does not
    // hang on that order.
    CourseCatalog_Update();
    const CourseListPtr list = CourseCatalog_ListSince(mStoredAsk);
    if (!list)
        return false;
    item.tell = true;
    if (list->HoldsCourseOf(mStored.GetBuffer()))
    {
        item.outcome = DOWNLOAD_COMPLETE;
        item.percent = 100;
        item.fileName = mStoredName;
    }
    else
    {
        gLog.Warning("Download of \"%s\": the file is stored, but the catalogue lists no course from it: the page "
                     "hears it failed, and the file is removed",
                     mStoredName.GetBuffer());
        // Nothing of a download the page heard had failed is left, and it counts no more in the folder's room.
        DownloadWorker_Discard(mStored.GetBuffer(), mDownload);
        item.outcome = DOWNLOAD_FAILED;
        item.percent = -1;
    }
    mPercent = item.percent;
    mEnded = true;
    mStored.Clear();
    mStoredName.Clear();
    return true;
}

void CDownloadNews::Reset()
{
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    mDownload = gShared.download;
    mPercent = static_cast<int>(gShared.progress * 100.0f);
    mEnded = false;
    mStored.Clear();
    mStoredName.Clear();
}

void DownloadWorker_SetMinRate(long bytesPerSecond, long seconds)
{
    gMinBytesPerSecond.store(bytesPerSecond > 0 ? bytesPerSecond : kDownloadMinBytesPerSecond);
    gSlowSeconds.store(seconds > 0 ? seconds : kDownloadSlowSeconds);
}

namespace
{
// One of the download settings: its name, its range and default, and where it goes.
struct DownloadSetting
{
    const char* name;
    int least;
    int most;
    int fallback;
    void (*set)(int megabytes);
    int (*get)();
};
const DownloadSetting kDownloadSettings[] = {
    {"OnlineDownloadMaxMB", 1, kDownloadLargestMaxMB, kDownloadDefaultMaxMB, DownloadWorker_SetMaxMB,
     DownloadWorker_GetMaxMB},
    {"OnlineDownloadFolderMaxMB", 1, kDownloadLargestMaxMB, kDownloadDefaultFolderMaxMB, DownloadWorker_SetFolderMaxMB,
     DownloadWorker_GetFolderMaxMB},
    {"OnlineDownloadKeepFreeMB", 0, kDownloadLargestMaxMB, kDownloadDefaultKeepFreeMB, DownloadWorker_SetKeepFreeMB,
     DownloadWorker_GetKeepFreeMB},
};

// A megabyte setting within [least, most], else the default; values are kept as bytes.
long long MegabytesOrDefault(int megabytes, int least, int most, int fallback)
{
    return (long long)(megabytes < least || megabytes > most ? fallback : megabytes) * kMB;
}
}  // namespace

void DownloadSettings_Read(const Zek::CXmlNode* root)
{
    for (const DownloadSetting& setting : kDownloadSettings)
    {
        const char* text = root ? root->GetAttribute(setting.name, nullptr) : nullptr;
        if (!text)
            continue;
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (end == text || *end != 0 || value < setting.least || value > setting.most)
        {
            Settings_Warn("Setting '%s' is not a whole number from %d to %d; %d is used", setting.name, setting.least,
                          setting.most, setting.fallback);
            setting.set(setting.fallback);
            continue;
        }
        setting.set(int(value));
    }
}

void DownloadSettings_Write(Zek::CXmlNode* root)
{
    if (!root)
        return;
    for (const DownloadSetting& setting : kDownloadSettings)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", setting.get());
        root->AddAttribute(setting.name, text);
    }
}

void DownloadWorker_SetMaxMB(int megabytes)
{
    gMaxBytes.store(MegabytesOrDefault(megabytes, 1, kDownloadLargestMaxMB, kDownloadDefaultMaxMB));
}

int DownloadWorker_GetMaxMB()
{
    return int(gMaxBytes.load() / kMB);
}

void DownloadWorker_SetFolderMaxMB(int megabytes)
{
    gFolderMaxBytes.store(MegabytesOrDefault(megabytes, 1, kDownloadLargestMaxMB, kDownloadDefaultFolderMaxMB));
}

int DownloadWorker_GetFolderMaxMB()
{
    return int(gFolderMaxBytes.load() / kMB);
}

void DownloadWorker_SetKeepFreeMB(int megabytes)
{
    gKeepFreeBytes.store(MegabytesOrDefault(megabytes, 0, kDownloadLargestMaxMB, kDownloadDefaultKeepFreeMB));
}

int DownloadWorker_GetKeepFreeMB()
{
    return int(gKeepFreeBytes.load() / kMB);
}
