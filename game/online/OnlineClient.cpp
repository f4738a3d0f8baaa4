#include "game/online/OnlineClient.h"

#include <cjson/cJSON.h>
#include <cstring>
#include <curl/curl.h>
#include <string>

#include "engine/core/File.h"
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
bool gOnlineHealthy = false;
bool gHealthChecksOn = false;
COnlineClient gOnlineClient;
COnlineGolfLink gOnlineGolfLink;

namespace
{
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
Zek::CStrL TraceHeader(bool authorise)
{
    Zek::CStrL text("Accept: application/json \r\n Content-Type: application/json ");
    if (authorise)
        text += "\r\n Authorization: Bearer ****";
    return text;
}

void ReadSite(const Zek::CXmlNode* root, const char* name, const char* fallback, Zek::CStr& site)
{
    site = root->GetAttribute(name, site.GetBuffer());
    while (site.EndsWith("/"))
        site.DropLast(1);
    if (site.IsEmpty())
    {
        Settings_Warn("Setting '%s' is empty, using '%s'", name, fallback);
        site = fallback;
    }
    const UrlVerdict verdict = UrlTrust_Judge(site.GetBuffer());
    if (verdict != URL_TRUSTED)
    {
        Settings_Warn("Setting '%s' is refused (%s), using '%s'", name, UrlTrust_Reason(verdict), fallback);
        site = fallback;
    }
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
    if (mConnection)
        curl_easy_cleanup(static_cast<CURL*>(mConnection));
    curl_global_cleanup();
}

void COnlineClient::Reset()
{
    if (mConnection)
        curl_easy_cleanup(static_cast<CURL*>(mConnection));
    mConnection = nullptr;
    mUrl.Clear();
    mHost.Clear();
    mHealthCountdown = 0.0f;
    mLastStatus = 0;
    mLobbyReachable = false;
    mCaFile.Clear();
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
    mUrl = url ? url : "";
    while (mUrl.EndsWith("/"))
        mUrl.DropLast(1);
    const char* scheme = strstr(mUrl.GetBuffer(), "://");
    mHost = scheme ? scheme + 3 : mUrl.GetBuffer();
    if (!scheme)
    {
        // A bare host is reached the one way the service is: over TLS.
        Zek::CStr full("https://");
        full += mHost;
        mUrl = full;
    }

    if (!mLogsOpen && gDebugLogs)
    {
        mOnlineLog.OpenPrivate(Zek::WritePath("online.log").GetBuffer());
        mWebLog.OpenPrivate(Zek::WritePath("ultralight.log").GetBuffer());
        mDownloadLog.OpenPrivate(Zek::WritePath("curl.log").GetBuffer());
        mLogsOpen = true;
    }

    // A new connection replaces the earlier one; its requests reuse the one transfer handle, and with it
    // the TLS session and, for reads, the open connection to the host.
    if (mConnection)
        curl_easy_cleanup(static_cast<CURL*>(mConnection));
    mConnection = curl_easy_init();
    if (!mConnection)
        gLog.Warning("Online: no connection could be opened to %s", mHost.GetBuffer());
    if (mLogsOpen)
        mOnlineLog.Printf("HTTP connect to %s \n", mHost.GetBuffer());
    mHealthCountdown = 0.0f;
    // Course downloads run from the first connection on (after the logs have opened).
    DownloadWorker_Start();
}

bool COnlineClient::Request(const char* path, const char* body, Zek::CStr& response, const char* token, int verb,
                            bool authorise)
{
    response.Clear();
    mLastStatus = 0;
    if (!path)
        path = "";
    if (mUrl.IsEmpty())
        Connect(gOnlineServiceUrl.GetBuffer());
    const size_t bodyLength = body ? strlen(body) : 0;
    if (bodyLength >= size_t(kMaxBody))
    {
        gLog.Warning("Online request %s refused: its body of %zu bytes is too long", path, bodyLength);
        return false;
    }
    // The path follows the address directly: without its leading '/' it would run on into the host name
    // ("@other.host/..." would send the request, token and all, to another host).
    if (path[0] != '/')
    {
        gLog.Warning("Online request refused: the path '%s' does not start with '/'", path);
        return false;
    }
    const UrlVerdict verdict = UrlTrust_Judge(mUrl.GetBuffer());
    if (verdict != URL_TRUSTED)
    {
        gLog.Warning("Online request %s refused: the service address is neither https nor loopback (%s)", path,
                     UrlTrust_Reason(verdict));
        return false;
    }
    CURL* curl = static_cast<CURL*>(mConnection);
    if (!curl)
    {
        gLog.Warning("Online request %s: no connection is open", path);
        return false;
    }
    if (mLogsOpen)
        mOnlineLog.Printf("HTTP openrequest %s, header %s \n", path, TraceHeader(authorise).GetBuffer());

    Zek::CStrL url(mUrl.GetBuffer());
    url += Online_EncodePath(path);
    struct curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    if (authorise)
    {
        // A line break in the token would start a header of its own: cut it there.
        const char* t = (token && token[0]) ? token : gGameIdentifier.GetBuffer();
        std::string line = "Authorization: Bearer ";
        line.append(t, strcspn(t, "\r\n"));
        headers = curl_slist_append(headers, line.c_str());
        // The header line is the only copy of the token outside the caller's: wipe it.
        volatile char* wipe = &line[0];
        for (size_t i = 0; i < line.size(); ++i)
            wipe[i] = 0;
    }

    // Every option of the earlier request goes; the open connection and the caches stay.
    curl_easy_reset(curl);
    Answer answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.GetBuffer());
    if (verb == ONLINE_GET)
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    else
    {
        // A request that changes something goes over a connection of its own: libcurl sends a request
        // again, unasked, when a reused connection turns out closed, and a stroke must never be reported
        // twice. Reads (the health check) reuse the open connection.
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, VerbText(verb));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body ? body : "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(bodyLength));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "ZoviRare");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!mCaFile.IsEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, mCaFile.GetBuffer());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);

    const CURLcode result = curl_easy_perform(curl);
    // The handle keeps no pointer to the header list past the transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    for (curl_slist* h = headers; h; h = h->next)
        for (volatile char* c = h->data; *c; ++c)
            *c = 0;
    curl_slist_free_all(headers);
    if (mLogsOpen)
        mOnlineLog.Printf("HTTP sendrequest %s \n", body ? body : "");
    if (result != CURLE_OK)
    {
        if (mLogsOpen)
            mOnlineLog.Printf("HTTP received FAILED %s \n", "");
        gLog.Warning("Online request %s %s failed: %s", VerbText(verb), path, curl_easy_strerror(result));
        return false;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &mLastStatus);
    if (answer.cut)
        gLog.Warning("Online request %s: the answer was cut after %d bytes", path, kMaxAnswer);
    if (mLastStatus < 200 || mLastStatus > 299)
        gLog.Warning("Online request %s %s answered with HTTP status %ld", VerbText(verb), path, mLastStatus);
    response.Assign(answer.text.c_str(), int(answer.text.size()));
    if (mLogsOpen)
    {
        mOnlineLog.Printf("HTTP status %ld \n", mLastStatus);
        mOnlineLog.Printf("HTTP received %s \n", response.GetBuffer());
    }
    return true;
}

void COnlineClient::CheckHealth(float seconds)
{
    if (!gHealthChecksOn)
        return;
    if (mHealthCountdown > 0.0f)
    {
        mHealthCountdown -= seconds;
        return;
    }
    Zek::CStr response;
    const bool answered = Request("/storage/health.json", "", response, "", ONLINE_GET, true);
    gOnlineHealthy =
        answered && mLastStatus >= 200 && mLastStatus <= 299 && Online_IsHealthyAnswer(response.GetBuffer());
    mHealthCountdown = kHealthInterval;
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
    char digits[33];
    Zek::UniqueId::Generate().ToHex(digits);
    Zek::UniqueId::Generate().ToHex(digits + 16);
    Zek::CStr id;
    for (int i = 0; i < 32; ++i)
    {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id.AppendChar('-');
        id.AppendChar(digits[i]);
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
