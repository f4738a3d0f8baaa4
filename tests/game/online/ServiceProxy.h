#pragma once
// A reverse proxy on loopback in front of a service (a GameServiceDouble, say), as a load balancer stands in
// front of the real one: it passes each request on and hands back the service's answer, and answers with a page
// of its own where a proxy does. While the service is down (restarting, or told so: the service's port is
// kept, which no other server of the machine can then take) it answers 503 with its HTML page. And a
// plan for the n-th request of a kind (create, finalize, mulligan) makes it answer in the service's place:
// without passing the request on (a 502 or 503 page, a gateway's 429, a portal's redirect), or after the service
// carried it out (a 502 page as when the service closed the connection after acting, a 504 page, a 500 without a
// body, a 200 page that is not JSON, a gateway's JSON without the service's "success"). Header-only and free of the engine, on the
// server's own sockets.

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

class ServiceProxy
{
public:
    enum Answer
    {
        PASS,          // the service's answer
        BAD_GATEWAY,   // 502 page, not passed on
        UNAVAILABLE,   // 503 page, not passed on
        TOO_MANY,      // 429 with a gateway's JSON, not passed on
        TIMEOUT,       // passed on and carried out, then a 504 page
        BARE_500,      // passed on and carried out, then 500 without a body
        NOT_JSON,      // passed on and carried out, then a 200 page of a portal or cache
        BAD_GATEWAY_AFTER,  // passed on and carried out, then a 502 page (the service closed after acting)
        REDIRECT,           // a portal's 302 to its login page, not passed on
        OTHER_JSON,         // passed on and carried out, then a 200 with JSON of another shape ({})
    };
    static const char* AnswerName(Answer a)
    {
        static const char* const kNames[] = {"the service",
                                             "a proxy's 502 page",
                                             "a proxy's 503 page",
                                             "a 429",
                                             "a proxy's 504 page",
                                             "a 500 without a body",
                                             "a body not JSON",
                                             "a proxy's 502 page after the service acted",
                                             "a portal's redirect",
                                             "JSON of another shape"};
        return kNames[a];
    }
    // Whether the service carries the request out under that answer.
    static bool PassesOn(Answer a)
    {
        return a == PASS || a == TIMEOUT || a == BARE_500 || a == NOT_JSON || a == BAD_GATEWAY_AFTER ||
               a == OTHER_JSON;
    }

    explicit ServiceProxy(int upstreamPort) : mUpstreamPort(upstreamPort)
    {
        mServer.Handle([this](const HttpTestServer::Recorded& r) { return Serve(r); });
    }

    std::string Url() const { return mServer.Url(); }

    // The n-th request (from 1) of kind "create", "finalize" or "mulligan" that reaches the proxy is answered so.
    void Plan(const std::string& kind, int nth, Answer answer)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mPlans[{kind, nth}] = answer;
    }
    // While set, the service behind is restarting: every request is answered with the 503 page, none passed on.
    void SetRestarting(bool restarting)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mRestarting = restarting;
    }
    // Requests of a kind that reached the proxy, and the answers it gave in the service's place.
    int Requests(const std::string& kind)
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mSeen[kind];
    }
    int OwnAnswers()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mOwn;
    }
    // Every request that reached the proxy, as it came.
    std::vector<HttpTestServer::Recorded> Recorded() { return mServer.Requests(); }

private:
    static std::string KindOf(const HttpTestServer::Recorded& r)
    {
        if (r.path.find("/finalize") != std::string::npos)
            return "finalize";
        if (r.path.find("/mulligan") != std::string::npos)
            return "mulligan";
        if (r.path.find("/pending-strokes") != std::string::npos)
            return "create";
        return "other";
    }

    static HttpTestServer::Reply Page(int status, const char* title)
    {
        HttpTestServer::Reply reply;
        reply.status = status;
        reply.type = "text/html";
        reply.text = std::string("<html>\r\n<head><title>") + title + "</title></head>\r\n<body>\r\n<center><h1>" +
                     title + "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
        return reply;
    }

    // The request passed on to the service over a connection of its own: its status and body, or status 0 when
    // the service is not there (its connection refused or closed without an answer).
    void PassOn(const HttpTestServer::Recorded& r, long& status, std::string& body)
    {
        status = 0;
        body.clear();
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(mUpstreamPort));
        if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        {
            if (s >= 0)
                close(s);
            return;
        }
        std::string request = r.verb + " " + r.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const std::string& line : r.headers)
        {
            const std::string name = line.substr(0, line.find(':'));
            if (strcasecmp(name.c_str(), "host") != 0 && strcasecmp(name.c_str(), "content-length") != 0)
                request += line + "\r\n";
        }
        request += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
        for (size_t sent = 0; sent < request.size();)
        {
            const ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
            {
                close(s);
                return;
            }
            sent += size_t(n);
        }
        // The answer: its head, then as many bytes as its length says (the service keeps the connection open).
        std::string data;
        size_t head = std::string::npos, length = 0;
        const auto end = WaitDeadline(std::chrono::seconds(120));
        while (std::chrono::steady_clock::now() < end)
        {
            if (head != std::string::npos && data.size() >= head + 4 + length)
                break;
            pollfd p{s, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = recv(s, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            data.append(buffer, size_t(n));
            if (head == std::string::npos && (head = data.find("\r\n\r\n")) != std::string::npos)
            {
                std::string lower = data.substr(0, head);
                for (char& c : lower)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                const size_t at = lower.find("content-length:");
                length = at == std::string::npos ? 0 : size_t(std::atol(lower.c_str() + at + 15));
            }
        }
        close(s);
        if (head == std::string::npos || data.size() < head + 4 + length || data.compare(0, 9, "HTTP/1.1 ") != 0)
            return;
        status = std::atol(data.c_str() + 9);
        body = data.substr(head + 4, length);
    }

    HttpTestServer::Reply Serve(const HttpTestServer::Recorded& r)
    {
        const std::string kind = KindOf(r);
        Answer planned = PASS;
        {
            std::lock_guard<std::mutex> hold(mLock);
            const auto plan = mPlans.find({kind, ++mSeen[kind]});
            if (plan != mPlans.end())
                planned = plan->second;
            if (mRestarting)
                planned = UNAVAILABLE;
            mOwn += planned == PASS ? 0 : 1;
        }
        switch (planned)
        {
        case BAD_GATEWAY:
            return Page(502, "502 Bad Gateway");
        case UNAVAILABLE:
            return Page(503, "503 Service Temporarily Unavailable");
        case REDIRECT:
            return Page(302, "302 Found");
        case TOO_MANY:
        {
            HttpTestServer::Reply reply;
            reply.status = 429;
            reply.text = R"({"message": "API rate limit exceeded"})";
            return reply;
        }
        default:
            break;
        }
        long status = 0;
        std::string body;
        PassOn(r, status, body);
        if (status == 0)
        {
            // No service behind it (restarting): the proxy's own page.
            std::lock_guard<std::mutex> hold(mLock);
            ++mOwn;
            return Page(503, "503 Service Temporarily Unavailable");
        }
        if (planned == TIMEOUT)
            return Page(504, "504 Gateway Time-out");
        if (planned == NOT_JSON)
            return Page(200, "Welcome");
        if (planned == BAD_GATEWAY_AFTER)
            return Page(502, "502 Bad Gateway");
        if (planned == OTHER_JSON)
        {
            HttpTestServer::Reply reply;
            reply.text = "{}";
            return reply;
        }
        HttpTestServer::Reply reply;
        reply.status = planned == BARE_500 ? 500 : int(status);
        reply.text = planned == BARE_500 ? std::string() : body;
        return reply;
    }

    const int mUpstreamPort;
    std::mutex mLock;
    std::map<std::pair<std::string, int>, Answer> mPlans;
    std::map<std::string, int> mSeen;
    int mOwn = 0;
    bool mRestarting = false;
    HttpTestServer mServer;  // last: its threads stop before the rest goes
};
