#pragma once
// The game's client of the game service: HTTPS requests with JSON bodies and a bearer token to the
// service's API address, a health check every 30 seconds and the three text logs of the online side.
//
// Only the service's own word is an answer (Online_JudgeAnswer): a page that a load balancer, a reverse proxy
// or a gateway sends in the service's place (a 502, 503 or 504 of its own, a 429, a redirect, a body that is not
// the service's JSON) is told apart from it in the one place every request passes, with a line, and taken as no
// answer, marked with whether the service may have carried the request out all the same.
//
// Requests never hold up the frame: they are handed to one of the client's two worker threads (Submit),
// each of which sends its requests one at a time in the order they were handed over, each exactly once,
// and the frame takes the outcome on a later call (TakeAnswer); the health check reads the last answer the
// same way. The stroke reports have a lane of their own (ONLINE_LANE_REPORTS): a report may wait long for
// its answer, and the health check and the lobby's requests must not wait behind it. A request ends with
// its answer or its time-out (kConnectTimeoutMs to reach the host; kTotalTimeoutMs for the whole exchange
// unless the caller gives its own), so a service that is gone, black-holed or dripping delays only the
// requests behind it in its lane, never a frame. Request, which waits for its own answer, is for callers
// off the frame loop. Every call is made on the main thread.
//
// The bearer token never reaches a log: the traces show it masked.

#include "engine/core/Log.h"
#include "engine/core/Str.h"
#include "game/golf/play/StrokeReport.h"
#include "game/online/UrlTrust.h"

namespace Zek
{
class CXmlNode;
}

// The production game site (scheme and host, no trailing '/'): the lobby's health target while no region
// is stored and the home of the production region picker. Plain "http://" is accepted only for a loopback
// host (tests, a local stand-in): the token must not cross a network in clear. Read from the settings as
// the trust judge rebuilds it ("http://127.1:8701" becomes "http://127.0.0.1:8701").
extern Zek::CStr gOnlineServiceUrl;
// The staging game site, which the lobby uses when the program was started with "debugstaging".
extern Zek::CStr gOnlineStagingUrl;
// The game identifier (36 characters, 8-4-4-4-12): the bearer token when a caller gives none; empty until
// GameIdentifier_New makes one.
extern Zek::CStr gGameIdentifier;
// The last health request reached the service with a 2xx answer that reported the game as working.
extern bool gOnlineHealthy;
// The periodic health check is active.
extern bool gHealthChecksOn;

// The client's two worker threads: every request but the stroke reports, and the stroke reports.
enum OnlineLane
{
    ONLINE_LANE_MAIN = 0,
    ONLINE_LANE_REPORTS = 1,
};

class COnlineClient
{
public:
    // Bodies from this size on, and answers past this size, are beyond the client's buffers: a larger body
    // is refused, a longer answer is cut there.
    static constexpr int kMaxBody = 65536;
    static constexpr int kMaxAnswer = 196608;
    // Time-outs of every request, the health check's included: reaching the host, and the whole exchange
    // (unless the caller gives its own wait, as the stroke reports do).
    static constexpr long kConnectTimeoutMs = 2000;
    static constexpr long kTotalTimeoutMs = 5000;
    // Seconds between two health requests.
    static constexpr float kHealthInterval = 30.0f;

    COnlineClient();
    ~COnlineClient();
    COnlineClient(const COnlineClient&) = delete;
    COnlineClient& operator=(const COnlineClient&) = delete;

    // Makes url ("https://host[:port]") the current API endpoint and opens a new connection for it (the
    // earlier one is closed); a url without a scheme is a host reached over https. The endpoint is the address
    // as the trust judge rebuilds it (UrlTrust.h: the address judged is the address used) without the '/'
    // that ends it; the host is what follows its scheme. The first call opens the three logs when the program was started with "debuglog". The
    // next CheckHealth asks at once.
    void Connect(const char* url);
    // Hands the request (verb 1 GET, 2 PATCH, anything else POST) to the lane's worker and returns its
    // ticket (above 0) at once. The worker sends it to the connection's address of the time of the call with
    // the body, the Accept and Content-Type headers and, with authorise, "Authorization: Bearer" and the token
    // (the game identifier when empty), and waits waitMs for the whole exchange (0: the client's time-out). A
    // request refused before sending (a body too long, a path without its leading '/', an address neither
    // https nor loopback) gets its ticket all the same and ends unanswered. A request given a key names itself
    // with it ("Idempotency-Key"): every attempt of one report carries the same, so that a service can tell an
    // attempt made again from a new request (a key of anything but letters, digits and '-' is not sent).
    int Submit(const char* path, const char* body, const char* token, int verb, bool authorise, long waitMs = 0,
               int lane = ONLINE_LANE_MAIN, const char* key = nullptr);
    // The outcome of a ticket: -1 while its request is under way (or for a ticket unknown); 1 when the
    // service's own word was read into response, whatever its HTTP status (GetLastStatus then gives it; the
    // caller judges its members); 0 when the request could not be sent, no answer came (response empty) or
    // what answered was not the service (response holds its page, for nothing but a trace). With 0, reached
    // tells whether the service may have carried the request out all the same: the connection was made
    // before the exchange broke off or ran out of time, or something in its place answered after the request
    // may have reached it (Online_JudgeAnswer); false means it cannot have: not a byte of it went out
    // (refused here, or no connection could be made) or the page in its place says the request never reached
    // it. A ticket's outcome is given once.
    int TakeAnswer(int ticket, Zek::CStr& response, bool* reached = nullptr);
    // Waits up to timeoutMs for every request handed over so far (in both lanes) to end; true when none is
    // left. For callers off the frame loop (tests, Request).
    bool WaitIdle(int timeoutMs) const;
    // Submit, then waits for the answer: true when the service's word was read into response (see
    // TakeAnswer). Blocks the caller for the request's whole time: never on the frame loop.
    bool Request(const char* path, const char* body, Zek::CStr& response, const char* token, int verb, bool authorise);
    // Called once per frame: reads the answer of a health request that has come (and sets gOnlineHealthy
    // from it; true then), and while gHealthChecksOn is set asks the service's health every kHealthInterval
    // seconds of wall-clock time (OnlineClient_SetClock), at once after a Connect or AskHealthNow, one request
    // at a time. The frame time is not what it counts: the engine caps it, so a slow frame (a busy machine, a
    // round on a software renderer) would stretch the interval and keep a lost service's notice up long after
    // the service came back. The k-th request of a run of checks goes out at the first call at or after k
    // intervals from the first (a call that comes later than a whole interval starts the count anew).
    bool CheckHealth(float seconds);
    // How many health answers CheckHealth has read, whoever called it (the lobby, a round): a caller that does
    // not call it sees that a new one came.
    unsigned HealthAnswersRead() const { return mHealthAnswers; }
    // Makes the next CheckHealth ask at once (the lobby's health on entering it is the periodic check's
    // first request, so entering asks once).
    void AskHealthNow() { mHealthAskNow = true; }

    const Zek::CStr& GetHost() const { return mHost; }
    const Zek::CStr& GetUrl() const { return mUrl; }
    // The HTTP status of the last answer; 0 when the last request got none.
    long GetLastStatus() const { return mLastStatus; }
    // The pause before asking again that the last answer asked for when it was no word of the service's (a
    // proxy's or a gateway's Retry-After), in seconds; 0 when it asked for none.
    double GetLastRetryAfter() const { return mLastRetryAfter; }
    // The lobby's first health request on entering it reached the service.
    bool IsLobbyReachable() const { return mLobbyReachable; }
    void SetLobbyReachable(bool reachable) { mLobbyReachable = reachable; }
    // A file of certificate authorities to trust instead of the system's (empty: the system's). The
    // server's certificate is always verified.
    void SetCaFile(const char* path) { mCaFile = path ? path : ""; }
    // The time-outs of the requests handed over from now on (tests shorten them); Reset restores
    // kConnectTimeoutMs and kTotalTimeoutMs.
    void SetTimeouts(long connectMs, long totalMs)
    {
        mConnectTimeoutMs = connectMs;
        mTotalTimeoutMs = totalMs;
    }

    // The online side's logs: request traces (and the web view's script traces), the web pages' console
    // messages and the download worker's traces. Closed unless the program was started with "debuglog";
    // lines written to a closed log are dropped.
    Zek::CLog& OnlineLog() { return mOnlineLog; }
    Zek::CLog& WebLog() { return mWebLog; }
    Zek::CLog& DownloadLog() { return mDownloadLog; }
    bool AreLogsOpen() const { return mLogsOpen; }

    // Back to the state of a program start: the worker ended (a request under way broken off, the ones
    // waiting dropped), connection and logs closed, health countdown 0.
    void Reset();

private:
    struct Worker;
    Worker& TheWorker(int lane) const;

    Zek::CLog mOnlineLog;
    Zek::CLog mWebLog;
    Zek::CLog mDownloadLog;
    bool mLogsOpen = false;
    bool mLobbyReachable = false;
    Zek::CStr mHost;
    bool mHealthAskNow = true;  // the next check asks whatever the clock says
    double mHealthDue = 0.0;    // the clock's reading at which the next check is due
    Zek::CStr mUrl;
    UrlVerdict mVerdict = URL_UNPARSABLE;  // the judge's verdict on mUrl as it was given to Connect
    Zek::CStrL mCaFile;
    long mLastStatus = 0;
    double mLastRetryAfter = 0.0;
    long mConnectTimeoutMs = kConnectTimeoutMs;
    long mTotalTimeoutMs = kTotalTimeoutMs;
    unsigned mConnection = 0;  // counts the Connect calls: the worker opens a new connection for each
    int mHealthTicket = 0;     // the health request under way, 0 when none
    unsigned mHealthAnswers = 0;
    int mLastTicket = 0;
    mutable Worker* mWorkers[2] = {nullptr, nullptr};  // by lane
};

extern COnlineClient gOnlineClient;

// The clock the health check counts its interval on: seconds from any fixed start, never going back. The
// program's is the platform's steady clock; a test installs its own to run minutes of checks without waiting
// for them. Null restores the steady clock. Main thread.
using OnlineClock = double (*)();
void OnlineClient_SetClock(OnlineClock clock);
// The clock's reading now.
double OnlineClient_Now();

// Makes a new game identifier from two random 64-bit values and stores it in gGameIdentifier, masked in every
// log while it is the one in use. When the secrets the game holds leave no room to mask it, none is made (a
// log line says so) and the one in use stays.
void GameIdentifier_New();

// Who answered a request: the one judge of every answer the client reads. The service answers in JSON: an
// answer is its own word when its body (up to its first zero byte, as the caller reads it) is one JSON object
// and nothing else but blanks, and when that object holds the service's "success" member with a true or false
// value wherever something else could answer with JSON of its own: at every status for a request that asks the
// service to act (decision: every request but a read; the service decides each with its "success"), and for a
// read at a status of the 5xx family or 429. That is what a load balancer, a reverse proxy or a gateway sends in
// the service's place while the service restarts (502, 503), is slow (504) or is not asked at all (429, a 404 or
// 403 of a gateway), a page of its own, and a gateway's own JSON has no "success". A redirect (3xx: a captive
// portal, a proxy) is never the service's word. Of the answers that are not the service's, a 503 or 429 says
// that the request never reached the service, which cannot have carried it out; any other (a 502, which a
// proxy also answers when the service closed the connection after reading the request, a 504, a 500 without
// the service's body, a redirect, a page that is not JSON, an answer cut at the client's limit) may come after
// the service carried it out.
enum OnlineAnswer
{
    ONLINE_ANSWER_SERVICE = 0,      // the service's own word
    ONLINE_ANSWER_NOT_CARRIED = 1,  // something in its place, and the service cannot have carried the request out
    ONLINE_ANSWER_MAY_BE_CARRIED = 2,  // something in its place, after the service may have carried it out
};
// why, when given, is set to what made an answer no word of the service's ("no JSON object", "JSON without
// \"success\"", "JSON whose \"success\" is no true or false", "a redirect", "an answer cut short"), for the log.
OnlineAnswer Online_JudgeAnswer(long status, const char* body, bool cut, bool decision, const char** why = nullptr);

// True when a health answer reports the game as working: its "checkResults" holds an element named "game"
// whose "status" is "ok", the last such element deciding.
bool Online_IsHealthyAnswer(const char* json);

// The region pickers of the two game sites: production + "/region-picker", staging + "/region-picker/".
Zek::CStr OnlineSites_RegionPicker(bool staging);

// The attributes "OnlineServiceUrl" and "OnlineStagingUrl" of the settings root (the shell's
// "settings.xml"); missing: the defaults.
void OnlineSettings_Read(const Zek::CXmlNode* root);
void OnlineSettings_Write(Zek::CXmlNode* root);

// The golf play's view of the online side: the logged-in flag (the game's one online-mode flag, which the
// lobby sets) and the round id of the online round, requests through gOnlineClient with the Authorization
// header, and the client's health check. The shell installs gOnlineGolfLink with GolfOnline_Set.
class COnlineGolfLink : public IGolfOnline
{
public:
    bool IsLoggedIn() const override { return mLoggedIn; }
    void LogOut() override { mLoggedIn = false; }
    int GetRoundId() const override { return mRoundId; }
    bool Request(const char* path, const char* body, Zek::CStr& response, const char* token, int verb) override
    {
        return gOnlineClient.Request(path, body, response, token, verb, true);
    }
    // The stroke reports go in their own lane, each waiting its own time for its answer.
    int Send(const char* path, const char* body, const char* token, int verb, int waitMs, const char* key) override
    {
        return gOnlineClient.Submit(path, body, token, verb, true, waitMs, ONLINE_LANE_REPORTS, key);
    }
    int TakeAnswer(int ticket, Zek::CStr& response, bool* reached) override
    {
        return gOnlineClient.TakeAnswer(ticket, response, reached);
    }
    long LastStatus() const override { return gOnlineClient.GetLastStatus(); }
    double LastRetryAfter() const override { return gOnlineClient.GetLastRetryAfter(); }
    void WaitForAnswers(int ms) override { gOnlineClient.WaitIdle(ms); }
    double Now() const override { return OnlineClient_Now(); }
    Zek::CStr ServiceAddress() const override { return gOnlineClient.GetUrl(); }
    void CheckHealth(float seconds) override { gOnlineClient.CheckHealth(seconds); }
    // Without the periodic check nothing is known of a loss: healthy.
    bool IsHealthy() const override { return !gHealthChecksOn || gOnlineHealthy; }

    bool mLoggedIn = false;
    int mRoundId = 0;
};

extern COnlineGolfLink gOnlineGolfLink;

// Characters that may not stand in a request target as they are (blanks, controls, quotes, bytes from 0x7f)
// percent-encoded; '/', '?', '&', '=' and '%' stay, so an already encoded path is kept.
Zek::CStr Online_EncodePath(const char* path);
