#include "game/online/OnlineClient.h"

#include <cstring>
#include <curl/curl.h>
#include <string>
#include <strings.h>

#include "engine/core/Log.h"
#include "engine/core/Xml.h"

Zek::CStr gOnlineServiceUrl("https://api.zelclub.net");
Zek::CStr gGameIdentifier;
COnlineClient gOnlineClient;

namespace
{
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

// "https://" anywhere, "http://" only to 127.0.0.0/8, ::1 or localhost.
bool IsAllowedUrl(const Zek::CStr& url)
{
    if (url.StartsWith("https://", false))
        return true;
    if (!url.StartsWith("http://", false))
        return false;
    const char* host = url.GetBuffer() + 7;
    const size_t length = strcspn(host, ":/");
    if (length == 9 && strncasecmp(host, "localhost", 9) == 0)
        return true;
    if (strncmp(host, "[::1]", 5) == 0 && (host[5] == 0 || host[5] == ':' || host[5] == '/'))
        return true;
    // A dotted address in 127.0.0.0/8, never a name that merely starts with "127.".
    return length > 4 && strncmp(host, "127.", 4) == 0 && strspn(host, "0123456789.") == length;
}

const char* VerbText(int verb)
{
    return verb == ONLINE_GET ? "GET" : verb == ONLINE_PATCH ? "PATCH" : "POST";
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
}

COnlineClient::~COnlineClient()
{
    curl_global_cleanup();
}

void COnlineClient::Connect(const char* url)
{
    mUrl = url ? url : "";
    while (mUrl.EndsWith("/"))
        mUrl.DropLast(1);
    const char* scheme = strstr(mUrl.GetBuffer(), "://");
    mHost = scheme ? scheme + 3 : mUrl.GetBuffer();
}

bool COnlineClient::Request(const char* path, const char* body, Zek::CStr& response, const char* token, int verb,
                            bool authorise)
{
    response.Clear();
    if (mUrl.IsEmpty())
        Connect(gOnlineServiceUrl.GetBuffer());
    const size_t bodyLength = body ? strlen(body) : 0;
    if (bodyLength >= size_t(kMaxBody))
    {
        gLog.Warning("Online request %s refused: its body of %zu bytes is too long", path, bodyLength);
        return false;
    }
    if (!IsAllowedUrl(mUrl))
    {
        gLog.Warning("Online request %s refused: the service address is neither https nor loopback", path);
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        gLog.Warning("Online request %s: no connection could be opened", path);
        return false;
    }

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
    }

    Answer answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.GetBuffer());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, VerbText(verb));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (verb != ONLINE_GET)
    {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body ? body : "");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(bodyLength));
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "ZoviRare");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);

    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
    {
        gLog.Warning("Online request %s %s failed: %s", VerbText(verb), path, curl_easy_strerror(result));
        return false;
    }
    if (answer.cut)
        gLog.Warning("Online request %s: the answer was cut after %d bytes", path, kMaxAnswer);
    response.Assign(answer.text.c_str(), int(answer.text.size()));
    return true;
}

void OnlineSettings_Read(const Zek::CXmlNode* root)
{
    if (root)
        gOnlineServiceUrl = root->GetAttribute("OnlineServiceUrl", gOnlineServiceUrl.GetBuffer());
}

void OnlineSettings_Write(Zek::CXmlNode* root)
{
    if (root)
        root->AddAttribute("OnlineServiceUrl", gOnlineServiceUrl.GetBuffer());
}
