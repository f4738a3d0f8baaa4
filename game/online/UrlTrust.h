#pragma once
// The one rule for every address the game trusts with its secrets (the service's API, whose requests carry
// the bearer token; the pages that may call the game's functions and receive the saved login; course
// downloads): "https://" to any host, or plain "http://" to this machine only (127.0.0.0/8, ::1 or
// "localhost"), and never with a user name or password in the address.
//
// The address is judged by the host libcurl itself would connect to (its URL parser decides what the
// scheme, the user info and the host are), so a text that merely starts like a loopback address
// ("http://localhost:1@10.9.9.9/", "http://127.0.0.1.nip.io/") is not taken for one.
//
// What is judged is what is used: a trusted address comes back as libcurl rebuilds it from that same reading,
// and every caller connects to, loads, stores and compares that rebuilt form, never the text it was given.
// Texts that two readers could take for different hosts ("http:/127.0.0.1:8701", "http://127.1:8701",
// "HTTPS://Game.Example.Test:443") so become one address ("http://127.0.0.1:8701",
// "https://game.example.test"). Any thread.

#include "engine/core/Str.h"

enum UrlVerdict
{
    URL_TRUSTED = 0,    // https, or http to this machine
    URL_UNPARSABLE,     // no absolute address libcurl can read, or a host name that is not plain ASCII
                        // (an international name is trusted in its "xn--" form only)
    URL_NOT_WEB,        // a scheme other than http and https (file:, javascript:, ftp: ...)
    URL_USER_INFO,      // a user name or password inside the address
    URL_CLEARTEXT,      // plain http to a host that is not this machine
};

// How a text without a scheme ("api.example.test:8443") is read: as no address, or, for the service client's
// endpoint, as a host reached over https.
enum UrlBareHost
{
    URL_BARE_HOST_REFUSED = 0,
    URL_BARE_HOST_HTTPS,
};

// The verdict on url. For a trusted url, address receives the address as libcurl rebuilds it (lower-case
// scheme and host, no default port, "." and ".." segments resolved; a host's own address, whose path is "/"
// alone, without that '/') and origin its "scheme://host:port" (the scheme's port filled in); both
// are empty otherwise. Judging the rebuilt address again gives the same address.
UrlVerdict UrlTrust_Judge(const char* url, Zek::CStrL* origin = nullptr, Zek::CStrL* address = nullptr,
                          UrlBareHost bareHost = URL_BARE_HOST_REFUSED);
inline bool UrlTrust_IsTrusted(const char* url)
{
    return UrlTrust_Judge(url) == URL_TRUSTED;
}
// The rebuilt address of a trusted url (see UrlTrust_Judge); empty when it is not trusted.
Zek::CStrL UrlTrust_Address(const char* url);
// "scheme://host:port" of any address libcurl reads with a host, trusted or not (user info left out, the
// scheme's port filled in where libcurl knows it), in the spelling of UrlTrust_Judge's origins; empty
// otherwise. For log lines: trust is decided by UrlTrust_Judge alone.
Zek::CStrL UrlTrust_Origin(const char* url);
// Why an address was refused, for log lines ("" for URL_TRUSTED).
const char* UrlTrust_Reason(UrlVerdict verdict);
// True when host (as libcurl gives it: "[::1]" for IPv6) is this machine: "localhost", 127.0.0.0/8 or ::1.
bool UrlTrust_IsLoopbackHost(const char* host);
