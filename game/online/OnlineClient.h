#pragma once
// The game's client of the game service: synchronous HTTPS requests with JSON bodies and a bearer token
// to the service's API address. The address is a setting (gOnlineServiceUrl), so tests can point the
// client at a server on loopback. A request blocks the calling thread until its answer has been read.
// Main thread only.
//
// The token is never logged.

#include "engine/core/Str.h"
#include "game/golf/play/StrokeReport.h"

namespace Zek
{
class CXmlNode;
}

// The service's API address: scheme, host and optionally port, no trailing '/'. Plain "http://" is
// accepted only for a loopback host (tests, a local stand-in): the token must not cross a network in clear.
extern Zek::CStr gOnlineServiceUrl;
// The game identifier: the bearer token when a caller gives none.
extern Zek::CStr gGameIdentifier;

class COnlineClient
{
public:
    // Bodies from this size on, and answers past this size, are beyond the client's buffers: a larger body
    // is refused, a longer answer is cut there.
    static constexpr int kMaxBody = 65536;
    static constexpr int kMaxAnswer = 196608;

    COnlineClient();
    ~COnlineClient();
    COnlineClient(const COnlineClient&) = delete;
    COnlineClient& operator=(const COnlineClient&) = delete;

    // Makes url ("https://host[:port]") the current API endpoint; the host is what follows the scheme.
    void Connect(const char* url);
    // Sends the request (verb 1 GET, 2 PATCH, anything else POST) with the body, the Accept and
    // Content-Type headers and, with authorise, "Authorization: Bearer" and the token (the game identifier
    // when empty). True when an answer was read into response, whatever its status; false when the
    // request could not be sent or no answer came (response empty then).
    bool Request(const char* path, const char* body, Zek::CStr& response, const char* token, int verb, bool authorise);

    const Zek::CStr& GetHost() const { return mHost; }
    const Zek::CStr& GetUrl() const { return mUrl; }

private:
    Zek::CStr mUrl;
    Zek::CStr mHost;
};

extern COnlineClient gOnlineClient;

// The attribute "OnlineServiceUrl" of the settings root (the shell's "settings.xml"); missing: the default.
void OnlineSettings_Read(const Zek::CXmlNode* root);
void OnlineSettings_Write(Zek::CXmlNode* root);

// The golf play's view of the online side: logged-in flag and round id as the lobby sets them, requests
// through gOnlineClient with the Authorization header. The shell installs it with GolfOnline_Set.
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

    bool mLoggedIn = false;
    int mRoundId = 0;
};

// Characters that may not stand in a request target as they are (blanks, controls, quotes, bytes from 0x7f)
// percent-encoded; '/', '?', '&', '=' and '%' stay, so an already encoded path is kept.
Zek::CStr Online_EncodePath(const char* path);
