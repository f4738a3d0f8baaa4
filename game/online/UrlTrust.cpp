#include "game/online/UrlTrust.h"

#include <arpa/inet.h>
#include <cstring>
#include <curl/curl.h>
#include <string>
#include <strings.h>

namespace
{
// One part of a parsed address; empty when libcurl has none.
std::string Part(CURLU* handle, CURLUPart part, unsigned int flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, flags) != CURLUE_OK || !text)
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

// libcurl's reading of an address, with the host in its one spelling.
struct Reading
{
    CURLU* handle = nullptr;
    bool parsed = false;
    std::string scheme;
    std::string host;   // lower case; "[...]" for IPv6
    bool ascii = true;  // the host is plain ASCII

    Reading(const char* url, unsigned int flags)
    {
        handle = curl_url();
        // Any scheme is parsed, so that file: and javascript: are told apart from text that is no address.
        parsed = handle && url && url[0] &&
                 curl_url_set(handle, CURLUPART_URL, url, flags | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
        if (!parsed)
            return;
        scheme = Part(handle, CURLUPART_SCHEME);
        // As the web engine spells a page's origin: lower case.
        host = Part(handle, CURLUPART_HOST);
        for (char& c : host)
        {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (static_cast<unsigned char>(c) >= 0x80)
                ascii = false;
        }
        // The rebuilt address carries the same spelling.
        if (!host.empty() && curl_url_set(handle, CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK)
            host.clear();
    }
    ~Reading() { curl_url_cleanup(handle); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // "scheme://host:port", the scheme's port filled in where libcurl knows it.
    std::string Origin() const
    {
        const std::string port = Part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        return scheme + "://" + host + (port.empty() ? "" : ":" + port);
    }
};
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

UrlVerdict UrlTrust_Judge(const char* url, Zek::CStrL* origin, Zek::CStrL* address, UrlBareHost bareHost)
{
    if (origin)
        origin->Clear();
    if (address)
        address->Clear();
    const Reading reading(url, bareHost == URL_BARE_HOST_HTTPS ? CURLU_DEFAULT_SCHEME : 0);
    if (!reading.parsed)
        return URL_UNPARSABLE;
    const bool https = reading.scheme == "https";
    if (!https && reading.scheme != "http")
        return URL_NOT_WEB;
    if (HasPart(reading.handle, CURLUPART_USER) || HasPart(reading.handle, CURLUPART_PASSWORD) ||
        HasPart(reading.handle, CURLUPART_OPTIONS))
        return URL_USER_INFO;
    // An international name has two spellings, the engine's being its ASCII form, which this libcurl cannot
    // make: such a host is trusted only as written in that form ("xn--...").
    if (reading.host.empty() || !reading.ascii)
        return URL_UNPARSABLE;
    if (!https && !UrlTrust_IsLoopbackHost(reading.host.c_str()))
        return URL_CLEARTEXT;
    std::string rebuilt = Part(reading.handle, CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (rebuilt.empty())
        return URL_UNPARSABLE;
    // A host's own address is written as the sites and endpoints are given, without the '/' of its empty path.
    if (Part(reading.handle, CURLUPART_PATH) == "/" && !HasPart(reading.handle, CURLUPART_QUERY) &&
        !HasPart(reading.handle, CURLUPART_FRAGMENT) && rebuilt.back() == '/')
        rebuilt.pop_back();
    if (address)
        *address = rebuilt.c_str();
    if (origin)
        *origin = reading.Origin().c_str();
    return URL_TRUSTED;
}

Zek::CStrL UrlTrust_Address(const char* url)
{
    Zek::CStrL address;
    UrlTrust_Judge(url, nullptr, &address);
    return address;
}

Zek::CStrL UrlTrust_Origin(const char* url)
{
    const Reading reading(url, 0);
    Zek::CStrL origin;
    if (reading.parsed && !reading.host.empty())
        origin = reading.Origin().c_str();
    return origin;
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
