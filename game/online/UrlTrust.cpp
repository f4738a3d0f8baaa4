#include "game/online/UrlTrust.h"

#include <arpa/inet.h>
#include <cstring>
#include <curl/curl.h>
#include <string>
#include <strings.h>

namespace
{
// One part of a parsed address; empty when libcurl has none.
std::string Part(CURLU* handle, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || !text)
        return std::string();
    std::string value(text);
    curl_free(text);
    return value;
}

// libcurl reports a part it does not have with a code, an empty part with an empty text: both count.
bool HasPart(CURLU* handle, CURLUPart part)
{
    char* text = nullptr;
    const CURLUcode code = curl_url_get(handle, part, &text, 0);
    const bool present = code == CURLUE_OK && text != nullptr;
    curl_free(text);
    return present;
}
}  // namespace

bool UrlTrust_IsLoopbackHost(const char* host)
{
    if (!host || !host[0])
        return false;
    if (strcasecmp(host, "localhost") == 0)
        return true;
    const size_t length = std::strlen(host);
    if (host[0] == '[' && host[length - 1] == ']')
    {
        const std::string inner(host + 1, length - 2);
        in6_addr address{};
        return inet_pton(AF_INET6, inner.c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
    }
    // Only a whole dotted-quad address counts; inet_pton takes no shortened or hexadecimal forms and no
    // trailing name, and libcurl has written such forms out in full already.
    in_addr address{};
    if (inet_pton(AF_INET, host, &address) != 1)
        return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

UrlVerdict UrlTrust_Judge(const char* url, Zek::CStrL* origin)
{
    if (origin)
        origin->Clear();
    if (!url || !url[0])
        return URL_UNPARSABLE;
    CURLU* handle = curl_url();
    if (!handle)
        return URL_UNPARSABLE;
    // Any scheme is parsed, so that file: and javascript: are told apart from text that is no address.
    UrlVerdict verdict = URL_TRUSTED;
    if (curl_url_set(handle, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        verdict = URL_UNPARSABLE;
    const std::string scheme = verdict == URL_TRUSTED ? Part(handle, CURLUPART_SCHEME) : std::string();
    const bool https = scheme == "https";
    if (verdict == URL_TRUSTED && !https && scheme != "http")
        verdict = URL_NOT_WEB;
    if (verdict == URL_TRUSTED &&
        (HasPart(handle, CURLUPART_USER) || HasPart(handle, CURLUPART_PASSWORD) || HasPart(handle, CURLUPART_OPTIONS)))
        verdict = URL_USER_INFO;
    const std::string host = verdict == URL_TRUSTED ? Part(handle, CURLUPART_HOST) : std::string();
    if (verdict == URL_TRUSTED && host.empty())
        verdict = URL_UNPARSABLE;
    if (verdict == URL_TRUSTED && !https && !UrlTrust_IsLoopbackHost(host.c_str()))
        verdict = URL_CLEARTEXT;
    if (verdict == URL_TRUSTED && origin)
    {
        char* port = nullptr;
        curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        std::string text = scheme + "://" + host;
        if (port)
            text += std::string(":") + port;
        curl_free(port);
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        *origin = text.c_str();
    }
    curl_url_cleanup(handle);
    return verdict;
}

const char* UrlTrust_Reason(UrlVerdict verdict)
{
    switch (verdict)
    {
    case URL_TRUSTED:
        return "";
    case URL_UNPARSABLE:
        return "it is no address";
    case URL_NOT_WEB:
        return "it is neither https nor http";
    case URL_USER_INFO:
        return "it holds a user name or password";
    case URL_CLEARTEXT:
        return "plain http goes to this machine only";
    }
    return "";
}
