#include "game/online/OnlineClient.h"

#include <chrono>
#include <cjson/cJSON.h>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <curl/curl.h>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "engine/core/ExitStops.h"
#include "engine/core/File.h"
#include "engine/core/Secrets.h"
#include "engine/core/UniqueId.h"
#include "engine/core/Xml.h"
#include "game/online/DownloadWorker.h"
#include "game/online/UrlTrust.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/LogMask.h"
#include "game/screens/Settings.h"

Zek::CStr gOnlineServiceUrl("https://api.zelclub.net");
Zek::CStr gOnlineStagingUrl("https://staging.zelclub.net");
Zek::CStr gGameIdentifier;
// The identifier in use is masked in every log, whatever the page makes the game learn besides.
static Zek::CSecretHold gGameIdentifierHold;
bool gOnlineHealthy = false;
bool gHealthChecksOn = false;
COnlineClient gOnlineClient;
COnlineGolfLink gOnlineGolfLink;

namespace
{
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

OnlineClock gOnlineClock = SteadySeconds;

const char kDefaultServiceUrl[] = "https://api.zelclub.net";
const char kDefaultStagingUrl[] = "https://staging.zelclub.net";

struct Answer
{
    std::string text;
    bool cut = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user)
{
    Answer* answer = static_cast<Answer*>(user);
    const size_t n = size * count;
    const size_t room = size_t(COnlineClient::kMaxAnswer) - answer->text.size();
    if (n > room)
        answer->cut = true;
    answer->text.append(data, n < room ? n : room);
    return n;  // the rest of a long answer is read and dropped
}

const char* VerbText(int verb)
{
    return verb == ONLINE_GET ? "GET" : verb == ONLINE_PATCH ? "PATCH" : "POST";
}

// The request's header text as the traces show it: the token is never written, only its place.
Zek::CStrL TraceHeader(bool authorise, const std::string& key)
{
    Zek::CStrL text("Accept: application/json \r\n Content-Type: application/json ");
    if (authorise)
        text += "\r\n Authorization: Bearer ****";
    if (!key.empty())
    {
        text += "\r\n Idempotency-Key: ";
        text += key.c_str();
    }
    return text;
}

// A request's key goes into a header line as it is: only letters, digits and '-', and not too long.
bool IsHeaderSafeKey(const char* key)
{
    size_t n = 0;
    for (const char* c = key; *c; ++c, ++n)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-'))
            return false;
    return n > 0 && n <= 64;
}

// Drops the '/' characters that end an address: the sites and the API endpoint are followed by paths that
// start with one.
void DropTrailingSlashes(Zek::CStr& address)
{
    while (address.EndsWith("/"))
        address.DropLast(1);
}

void ReadSite(const Zek::CXmlNode* root, const char* name, const char* fallback, Zek::CStr& site)
{
    site = root->GetAttribute(name, site.GetBuffer());
    DropTrailingSlashes(site);
    if (site.IsEmpty())
    {
        Settings_Warn("Setting '%s' is empty, using '%s'", name, fallback);
        site = fallback;
    }
    // The site is kept as it was judged: its pages, its picker and its health are reached at that address.
    Zek::CStrL address;
    const UrlVerdict verdict = UrlTrust_Judge(site.GetBuffer(), nullptr, &address);
    if (verdict != URL_TRUSTED)
    {
        Settings_Warn("Setting '%s' is refused (%s), using '%s'", name, UrlTrust_Reason(verdict), fallback);
        site = fallback;
        return;
    }
    site = address.GetBuffer();
    DropTrailingSlashes(site);
}
}  // namespace

Zek::CStr Online_EncodePath(const char* path)
{
    static const char kHex[] = "0123456789ABCDEF";
    Zek::CStr out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path ? path : ""); *p; ++p)
    {
        const unsigned char c = *p;
        if (c <= 0x20 || c >= 0x7f || strchr("\"<>\\^`{|}#", c))
        {
            out.AppendChar('%');
            out.AppendChar(kHex[c >> 4]);
            out.AppendChar(kHex[c & 15]);
        }
        else
            out.AppendChar(char(c));
    }
    return out;
}

// The worker thread and what the main thread shares with it, under its own lock (never held during a
// transfer). The transfer handle is the worker's alone.
struct COnlineClient::Worker
{
    struct Job
    {
        int ticket = 0;
        std::string url;  // the connection's address when the request was handed over
        std::string path;
        std::string body;
        std::string token;
        std::string key;  // the request's own name (Idempotency-Key); empty for none
        // A token still to be sent is masked in every log until the request has ended.
        Zek::CSecretHold tokenHold;
        bool tokenHeld = true;
        int verb = ONLINE_POST;
        bool authorise = false;
        unsigned connection = 0;  // the Connect it belongs to
        UrlVerdict verdict = URL_UNPARSABLE;  // the judge's verdict on the connection's address
        bool trace = false;       // the online log is open
        std::string caFile;
        long connectTimeoutMs = kConnectTimeoutMs;
        long totalTimeoutMs = kTotalTimeoutMs;
        ~Job()
        {
            // The token is a player's secret: no copy of it stays behind in freed memory.
            volatile char* wipe = token.empty() ? nullptr : &token[0];
            for (size_t i = 0; i < token.size(); ++i)
                wipe[i] = 0;
        }
    };
    struct Outcome
    {
        int result = 0;  // 1 the service's word, 0 not
        // Not the service's word, but the request may have reached it: the connection was made, so its bytes
        // may have gone out and been acted on before the answer was lost, or what answered in its place did so
        // after passing the request on.
        bool reached = false;
        long status = 0;
        double retryAfter = 0.0;  // the pause its sender asked for (Retry-After), seconds; 0 for none
        std::string response;
    };

    explicit Worker(COnlineClient& owner) : client(owner) {}
    ~Worker() { Stop(); }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable())
        {
            thread.join();
            Zek::ExitStop_Forget(this);
        }
        if (curl)
            curl_easy_cleanup(curl);
        curl = nullptr;
    }

    void Run()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;)
        {
            changed.wait(hold, [this] { return stop || !jobs.empty(); });
            if (stop)
                return;
            Job job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            hold.unlock();
            Outcome outcome = Perform(job);
            hold.lock();
            busy = false;
            if (forgotten.erase(job.ticket) == 0)
                done[job.ticket] = std::move(outcome);
            changed.notify_all();
        }
    }

    // A stop breaks the transfer under way off.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        Worker* worker = static_cast<Worker*>(user);
        std::lock_guard<std::mutex> hold(worker->lock);
        return worker->stop ? 1 : 0;
    }

    Outcome Perform(Job& job);

    COnlineClient& client;
    std::mutex lock;
    mutable std::condition_variable changed;
    std::deque<Job> jobs;
    std::map<int, Outcome> done;
    std::set<int> forgotten;  // tickets whose outcome nobody takes any more
    bool busy = false;
    bool stop = false;
    std::thread thread;
    // The worker thread's own.
    CURL* curl = nullptr;
    unsigned curlConnection = 0;
};

COnlineClient::Worker::Outcome COnlineClient::Worker::Perform(Job& job)
{
    Outcome outcome;
    const char* path = job.path.c_str();
    if (!job.tokenHeld)
    {
        gLog.Warning("Online request %s refused: its token could not be kept out of the logs", path);
        return outcome;
    }
    if (job.body.size() >= size_t(kMaxBody))
    {
        gLog.Warning("Online request %s refused: its body of %zu bytes is too long", path, job.body.size());
        return outcome;
    }
    // The path follows the address directly: without its leading '/' it would run on into the host name
    // ("@other.host/..." would send the request, token and all, to another host).
    if (path[0] != '/')
    {
        gLog.Warning("Online request refused: the path '%s' does not start with '/'", path);
        return outcome;
    }
    // The request goes to the address the judge rebuilt from the very text it judged.
    std::string target = job.url;
    target += Online_EncodePath(path).GetBuffer();
    Zek::CStrL url;
    const UrlVerdict verdict = job.verdict != URL_TRUSTED ? job.verdict : UrlTrust_Judge(target.c_str(), nullptr, &url);
    if (verdict != URL_TRUSTED)
    {
        gLog.Warning("Online request %s refused: the service address is neither https nor loopback (%s)", path,
                     UrlTrust_Reason(verdict));
        return outcome;
    }
    // A new connection for each Connect; its requests reuse the one transfer handle, and with it the TLS
    // session and, for reads, the open connection to the host.
    if (!curl || curlConnection != job.connection)
    {
        if (curl)
            curl_easy_cleanup(curl);
        curl = curl_easy_init();
        curlConnection = job.connection;
    }
    if (!curl)
    {
        gLog.Warning("Online request %s: no connection is open", path);
        return outcome;
    }
    if (job.trace)
        client.mOnlineLog.Printf("HTTP openrequest %s, header %s \n", path, TraceHeader(job.authorise, job.key).GetBuffer());

    struct curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    if (job.authorise)
    {
        // A line break in the token would start a header of its own: cut it there.
        std::string line = "Authorization: Bearer ";
        line.append(job.token, 0, job.token.find_first_of("\r\n"));
        headers = curl_slist_append(headers, line.c_str());
        // The header line is the only copy of the token outside the job's: wipe it.
        volatile char* wipe = &line[0];
        for (size_t i = 0; i < line.size(); ++i)
            wipe[i] = 0;
    }
    if (!job.key.empty())
        headers = curl_slist_append(headers, ("Idempotency-Key: " + job.key).c_str());

    // Every option of the earlier request goes; the open connection and the caches stay.
    curl_easy_reset(curl);
    Answer answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.GetBuffer());
    if (job.verb == ONLINE_GET)
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    else
    {
        // A request that changes something goes over a connection of its own: libcurl sends a request
        // again, unasked, when a reused connection turns out closed, and a stroke must never be reported
        // twice. Reads (the health check) reuse the open connection.
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, VerbText(job.verb));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(job.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "ZoviRare");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, job.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, job.totalTimeoutMs);
    // A request that waits long for its answer would otherwise wait its whole time on a connection whose
    // peer has gone without a word (a machine switched off, a network that drops everything).
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 10L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, job.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    const CURLcode result = curl_easy_perform(curl);
    // The handle keeps no pointer to the header list past the transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    for (curl_slist* h = headers; h; h = h->next)
        for (volatile char* c = h->data; *c; ++c)
            *c = 0;
    curl_slist_free_all(headers);
    if (job.trace)
        client.mOnlineLog.Printf("HTTP sendrequest %s \n", job.body.c_str());
    if (result != CURLE_OK)
    {
        // Before the transfer began (no connection, no TLS session) not a byte of the request went out.
        curl_off_t began = 0;
        outcome.reached = curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &began) != CURLE_OK || began > 0;
        if (job.trace)
            client.mOnlineLog.Printf("HTTP received FAILED %s \n", "");
        gLog.Warning("Online request %s %s failed%s: %s", VerbText(job.verb), path,
                     outcome.reached ? " after it may have reached the service" : " before reaching the service",
                     curl_easy_strerror(result));
        return outcome;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
    if (answer.cut)
        gLog.Warning("Online request %s: the answer was cut after %d bytes", path, kMaxAnswer);
    // The text up to its first zero byte, as the response string holds it.
    outcome.response.assign(answer.text.c_str());
    // Every request that asks the service to act (a stroke report, a mulligan, a result line) is decided by
    // its "success"; its reads (the health) answer with members of their own.
    const char* why = "";
    const OnlineAnswer who =
        Online_JudgeAnswer(outcome.status, outcome.response.c_str(), answer.cut, job.verb != ONLINE_GET, &why);
    outcome.result = who == ONLINE_ANSWER_SERVICE ? 1 : 0;
    outcome.reached = who == ONLINE_ANSWER_MAY_BE_CARRIED;
    // One line an answer: the service's word at a status outside 2xx here, any other in the line below.
    if (who == ONLINE_ANSWER_SERVICE && (outcome.status < 200 || outcome.status > 299))
        gLog.Warning("Online request %s %s answered with HTTP status %ld", VerbText(job.verb), path, outcome.status);
    if (who != ONLINE_ANSWER_SERVICE)
    {
        // A proxy or a gateway may say when to ask again (in seconds or as a date; libcurl gives seconds).
        curl_off_t after = 0;
        if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &after) == CURLE_OK && after > 0)
            outcome.retryAfter = double(after);
    }
    if (who != ONLINE_ANSWER_SERVICE)
    {
        const char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        // A 503 or 429 may be the service's own (a repeat it will not carry out now) or a proxy's; any other is
        // something in the service's place.
        gLog.Warning("Online request %s %s answered %s (HTTP %ld, %s, %zu bytes, %s): no word of the service's; %s",
                     VerbText(job.verb), path,
                     who == ONLINE_ANSWER_NOT_CARRIED ? "without the game service's word"
                                                      : "by something in the game service's place",
                     outcome.status, Zek::LogQuote(type ? type : "no content type", 64).GetBuffer(), answer.text.size(),
                     why,
                     who == ONLINE_ANSWER_NOT_CARRIED ? "the request was not carried out"
                                                      : "the service may have carried the request out");
    }
    if (job.trace)
    {
        client.mOnlineLog.Printf("HTTP status %ld \n", outcome.status);
        client.mOnlineLog.Printf("HTTP received %s \n", outcome.response.c_str());
    }
    return outcome;
}

COnlineClient::COnlineClient()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Round texts, request bodies and page messages may hold the players' bearer tokens.
    mOnlineLog.SetFilter(LogMask_Secrets);
    mWebLog.SetFilter(LogMask_Secrets);
    mDownloadLog.SetFilter(LogMask_Secrets);
}

COnlineClient::~COnlineClient()
{
    for (Worker*& worker : mWorkers)
    {
        delete worker;
        worker = nullptr;
    }
    curl_global_cleanup();
}

COnlineClient::Worker& COnlineClient::TheWorker(int lane) const
{
    Worker*& worker = mWorkers[lane == ONLINE_LANE_REPORTS ? 1 : 0];
    if (!worker)
        worker = new Worker(const_cast<COnlineClient&>(*this));
    if (!worker->thread.joinable())
    {
        worker->thread = std::thread([w = worker] { w->Run(); });
        Zek::ExitStop_KeepStop(worker);
    }
    return *worker;
}

void COnlineClient::Reset()
{
    for (Worker*& worker : mWorkers)
    {
        delete worker;
        worker = nullptr;
    }
    mLastTicket = 0;
    mConnection = 0;
    mHealthTicket = 0;
    mUrl.Clear();
    mVerdict = URL_UNPARSABLE;
    mHost.Clear();
    mHealthAskNow = true;
    mHealthDue = 0.0;
    mLastStatus = 0;
    mLastRetryAfter = 0.0;
    mLobbyReachable = false;
    mCaFile.Clear();
    mConnectTimeoutMs = kConnectTimeoutMs;
    mTotalTimeoutMs = kTotalTimeoutMs;
    if (mLogsOpen)
    {
        mOnlineLog.Open("/dev/null");
        mWebLog.Open("/dev/null");
        mDownloadLog.Open("/dev/null");
        mLogsOpen = false;
    }
}

void COnlineClient::Connect(const char* url)
{
    // The endpoint is kept as the judge reads it, so that the requests go where it was judged to be ("http:/h",
    // "HTTPS://H:443" and "h" alone, a host reached over https, become "http://h" and "https://h"). An
    // address it refuses is kept as given (for the traces): every request made for it is refused.
    Zek::CStrL address;
    mVerdict = UrlTrust_Judge(url, nullptr, &address, URL_BARE_HOST_HTTPS);
    if (mVerdict == URL_TRUSTED)
        mUrl = address.GetBuffer();
    else
        mUrl = url ? url : "";
    DropTrailingSlashes(mUrl);
    const char* scheme = strstr(mUrl.GetBuffer(), "://");
    mHost = scheme ? scheme + 3 : mUrl.GetBuffer();

    if (!mLogsOpen && gDebugLogs)
    {
        mOnlineLog.OpenPrivate(Zek::WritePath("online.log").GetBuffer());
        mWebLog.OpenPrivate(Zek::WritePath("ultralight.log").GetBuffer());
        mDownloadLog.OpenPrivate(Zek::WritePath("curl.log").GetBuffer());
        mLogsOpen = true;
    }

    // A new connection replaces the earlier one: the worker opens it with the first request made for it.
    ++mConnection;
    if (mLogsOpen)
        mOnlineLog.Printf("HTTP connect to %s \n", mHost.GetBuffer());
    // The health of the earlier address no longer tells anything: the next check asks the new one at once.
    if (mHealthTicket && mWorkers[0])
    {
        std::lock_guard<std::mutex> hold(mWorkers[0]->lock);
        if (mWorkers[0]->done.erase(mHealthTicket) == 0)
            mWorkers[0]->forgotten.insert(mHealthTicket);
    }
    mHealthTicket = 0;
    mHealthAskNow = true;
    // Course downloads run from the first connection on (after the logs have opened).
    DownloadWorker_Start();
}

int COnlineClient::Submit(const char* path, const char* body, const char* token, int verb, bool authorise, long waitMs,
                          int lane, const char* key)
{
    if (mConnection == 0)
        Connect(gOnlineServiceUrl.GetBuffer());
    Worker::Job job;
    job.url = mUrl.GetBuffer();
    job.verdict = mVerdict;
    job.path = path ? path : "";
    job.body = body ? body : "";
    job.token = (token && token[0]) ? token : gGameIdentifier.GetBuffer();
    // The bearer token as it goes on the wire (cut at a line break, below): from now on no log holds it.
    if (authorise)
        job.tokenHeld = job.tokenHold.Set(job.token.substr(0, job.token.find_first_of("\r\n")).c_str());
    if (key && key[0])
    {
        if (IsHeaderSafeKey(key))
            job.key = key;
        else
            gLog.Warning("Online request %s: its key is not sent, as it is no header value", job.path.c_str());
    }
    job.verb = verb;
    job.authorise = authorise;
    job.connection = mConnection;
    job.trace = mLogsOpen;
    job.caFile = mCaFile.GetBuffer();
    job.connectTimeoutMs = mConnectTimeoutMs;
    job.totalTimeoutMs = waitMs > 0 ? waitMs : mTotalTimeoutMs;
    // Tickets are numbered across both lanes, so that one number finds its outcome whichever lane sent it.
    const int ticket = mLastTicket = mLastTicket == INT_MAX ? 1 : mLastTicket + 1;
    job.ticket = ticket;
    Worker& worker = TheWorker(lane);
    {
        std::lock_guard<std::mutex> hold(worker.lock);
        worker.jobs.push_back(std::move(job));
    }
    worker.changed.notify_all();
    return ticket;
}

int COnlineClient::TakeAnswer(int ticket, Zek::CStr& response, bool* reached)
{
    response.Clear();
    if (reached)
        *reached = false;
    if (ticket <= 0)
        return -1;
    for (Worker* worker : mWorkers)
    {
        if (!worker)
            continue;
        std::lock_guard<std::mutex> hold(worker->lock);
        const auto found = worker->done.find(ticket);
        if (found == worker->done.end())
            continue;
        const int result = found->second.result;
        mLastStatus = found->second.status;
        mLastRetryAfter = found->second.retryAfter;
        if (reached)
            *reached = result != 1 && found->second.reached;
        response.Assign(found->second.response.c_str(), int(found->second.response.size()));
        worker->done.erase(found);
        return result;
    }
    return -1;
}

bool COnlineClient::WaitIdle(int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (Worker* worker : mWorkers)
    {
        if (!worker)
            continue;
        std::unique_lock<std::mutex> hold(worker->lock);
        if (!worker->changed.wait_until(hold, end, [worker] { return worker->jobs.empty() && !worker->busy; }))
            return false;
    }
    return true;
}

bool COnlineClient::Request(const char* path, const char* body, Zek::CStr& response, const char* token, int verb,
                            bool authorise)
{
    const int ticket = Submit(path, body, token, verb, authorise);
    Worker& worker = TheWorker(ONLINE_LANE_MAIN);
    {
        std::unique_lock<std::mutex> hold(worker.lock);
        worker.changed.wait(hold, [&] { return worker.done.count(ticket) != 0 || worker.stop; });
    }
    const int result = TakeAnswer(ticket, response);
    if (result < 0)
        mLastStatus = 0;
    return result == 1;
}

bool COnlineClient::CheckHealth(float)
{
    bool read = false;
    if (mHealthTicket)
    {
        Zek::CStr response;
        const int result = TakeAnswer(mHealthTicket, response);
        if (result >= 0)
        {
            mHealthTicket = 0;
            gOnlineHealthy = result == 1 && mLastStatus >= 200 && mLastStatus <= 299 &&
                             Online_IsHealthyAnswer(response.GetBuffer());
            read = true;
            ++mHealthAnswers;
        }
    }
    if (!gHealthChecksOn)
        return read;
    const double now = gOnlineClock();
    // One health request at a time: a slow one is not joined by the next, which goes once it has ended.
    if ((!mHealthAskNow && now < mHealthDue) || mHealthTicket)
        return read;
    mHealthTicket = Submit("/storage/health.json", "", "", ONLINE_GET, true);
    // The checks keep to their beat, a frame late or early; after a gap of more than an interval (the checks
    // were off, the program stood still) the beat starts anew rather than catching up.
    const bool onBeat = !mHealthAskNow && now - mHealthDue < double(kHealthInterval);
    mHealthDue = (onBeat ? mHealthDue : now) + double(kHealthInterval);
    mHealthAskNow = false;
    return read;
}

void OnlineClient_SetClock(OnlineClock clock)
{
    gOnlineClock = clock ? clock : SteadySeconds;
}

double OnlineClient_Now()
{
    return gOnlineClock();
}

OnlineAnswer Online_JudgeAnswer(long status, const char* body, bool cut, bool decision, const char** why)
{
    const char* unused = nullptr;
    const char*& said = why ? *why : unused;
    said = "";
    // A load balancer or proxy answers 503 while the service restarts, without passing the request on, and a
    // gateway that limits the rate answers 429 before the service hears of it; the service itself answers 503 to
    // a request it will not carry out now (a repeat that comes while it still carries out the first). Whoever
    // writes it, and whatever its body, such an answer to a request to act is no decision: the request was not
    // carried out, and goes again. A 502 says no such thing: a proxy answers it as well when the service closed the
    // connection after reading the request, having carried it out or not (it stopped, or crashed, after acting).
    const bool notPassedOn = status == 503 || status == 429;
    const OnlineAnswer inItsPlace = notPassedOn ? ONLINE_ANSWER_NOT_CARRIED : ONLINE_ANSWER_MAY_BE_CARRIED;
    // Part of an answer is no word of anyone's, and a redirect (a captive portal's, a proxy's) is no answer of
    // the service's, which redirects none of its requests: the service may have carried the request out.
    if (cut || (status >= 300 && status <= 399))
    {
        said = cut ? "an answer cut short" : "a redirect";
        return ONLINE_ANSWER_MAY_BE_CARRIED;
    }
    if (decision && notPassedOn)
    {
        said = status == 503 ? "a 503: not carried out now" : "a 429: too many requests";
        return ONLINE_ANSWER_NOT_CARRIED;
    }
    // One JSON object and blanks: a page, a text, an array or a number in its place is not the service's. Its
    // "success" is read by name, wherever it stands among the members.
    cJSON* answer = cJSON_ParseWithOpts(body ? body : "", nullptr, true);
    const bool object = cJSON_IsObject(answer);
    const cJSON* member = object ? cJSON_GetObjectItemCaseSensitive(answer, "success") : nullptr;
    const bool success = cJSON_IsBool(member);
    said = !object    ? "no JSON object"
           : !member  ? "JSON without \"success\""
           : !success ? "JSON whose \"success\" is no true or false"
                      : "";
    cJSON_Delete(answer);
    if (!object)
        return inItsPlace;
    // The service decides every request that asks it to act with its "success"; a gateway's own JSON ("message",
    // "error", "{}") has none, whatever its status. Where a proxy could answer in its place (5xx, 429), that is
    // so of the service's reads too.
    if (decision || (status >= 500 && status <= 599) || status == 429)
        return success ? ONLINE_ANSWER_SERVICE : inItsPlace;
    return ONLINE_ANSWER_SERVICE;
}

bool Online_IsHealthyAnswer(const char* json)
{
    cJSON* root = cJSON_Parse(json ? json : "");
    bool healthy = false;
    const cJSON* results = root ? cJSON_GetObjectItemCaseSensitive(root, "checkResults") : nullptr;
    if (cJSON_IsArray(results))
    {
        const cJSON* entry = nullptr;
        cJSON_ArrayForEach(entry, results)
        {
            const cJSON* name = cJSON_GetObjectItemCaseSensitive(entry, "name");
            if (!cJSON_IsString(name) || std::strcmp(name->valuestring, "game") != 0)
                continue;
            const cJSON* status = cJSON_GetObjectItemCaseSensitive(entry, "status");
            healthy = cJSON_IsString(status) && std::strcmp(status->valuestring, "ok") == 0;
        }
    }
    cJSON_Delete(root);
    return healthy;
}

void GameIdentifier_New()
{
    const Zek::CStr id(Zek::UniqueId::NewText128().GetBuffer());
    // The identifier is the bearer token of the requests that name no other and is handed to the page:
    // masked in every log from its making on, and as long as the game holds it. One the registry has no
    // room to mask is not made: the one in use stays.
    if (!gGameIdentifierHold.Set(id.GetBuffer()))
    {
        gLog.Warning("No new game identifier is made: the secrets held leave no room to mask it");
        return;
    }
    gGameIdentifier = id;
}

Zek::CStr OnlineSites_RegionPicker(bool staging)
{
    Zek::CStr url(staging ? gOnlineStagingUrl : gOnlineServiceUrl);
    url += staging ? "/region-picker/" : "/region-picker";
    return url;
}

void OnlineSettings_Read(const Zek::CXmlNode* root)
{
    if (!root)
        return;
    ReadSite(root, "OnlineServiceUrl", kDefaultServiceUrl, gOnlineServiceUrl);
    ReadSite(root, "OnlineStagingUrl", kDefaultStagingUrl, gOnlineStagingUrl);
}

void OnlineSettings_Write(Zek::CXmlNode* root)
{
    if (!root)
        return;
    root->AddAttribute("OnlineServiceUrl", gOnlineServiceUrl.GetBuffer());
    root->AddAttribute("OnlineStagingUrl", gOnlineStagingUrl.GetBuffer());
}
