#pragma once
// The one rule for every address the game trusts with its secrets (the service's API, whose requests carry
// the bearer token; the pages that may call the game's functions and receive the saved login; course
// downloads): "https://" to any host, or plain "http://" to this machine only (127.0.0.0/8, ::1 or
// "localhost"), and never with a user name or password in the address.
//
// The address is judged by the host libcurl itself would connect to (its URL parser decides what the
// scheme, the user info and the host are), so a text that merely starts like a loopback address
// ("http://localhost:1@10.9.9.9/", "http://127.0.0.1.nip.io/") is not taken for one. Any thread.

#include "engine/core/Str.h"

enum UrlVerdict
{
    URL_TRUSTED = 0,    // https, or http to this machine
    URL_UNPARSABLE,     // no absolute address libcurl can read
    URL_NOT_WEB,        // a scheme other than http and https (file:, javascript:, ftp: ...)
    URL_USER_INFO,      // a user name or password inside the address
    URL_CLEARTEXT,      // plain http to a host that is not this machine
};

// The verdict on url; with origin given, a trusted address's "scheme://host:port" as libcurl reads it
// (lower-case scheme, the scheme's port filled in), empty otherwise.
UrlVerdict UrlTrust_Judge(const char* url, Zek::CStrL* origin = nullptr);
inline bool UrlTrust_IsTrusted(const char* url)
{
    return UrlTrust_Judge(url) == URL_TRUSTED;
}
// Why an address was refused, for log lines ("" for URL_TRUSTED).
const char* UrlTrust_Reason(UrlVerdict verdict);
// True when host (as libcurl gives it: "[::1]" for IPv6) is this machine: "localhost", 127.0.0.0/8 or ::1.
bool UrlTrust_IsLoopbackHost(const char* host);
