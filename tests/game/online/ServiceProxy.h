#pragma once
// A reverse proxy on loopback in front of a service (a GameServiceDouble, say), as a load balancer stands in
// front of the real one: it passes each request on and hands back the service's answer, and answers with a page
// of its own where a proxy does. While the service is down (restarting) it answers 503 with its HTML page. And a
// plan for the n-th request of a kind (create, finalize, mulligan) makes it answer in the service's place:
// without passing the request on (a 502 or 503 page, a gateway's 429), or after the service carried it out (a
// 504 page, a 500 without a body, a 200 page that is not JSON).

#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/HttpTestServer.h"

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
    };
    static const char* AnswerName(Answer a)
    {
        static const char* const kNames[] = {"the service",   "a proxy's 502 page", "a proxy's 503 page", "a 429",
                                             "a proxy's 504 page", "a 500 without a body", "a body not JSON"};
        return kNames[a];
    }
    // Whether the service carries the request out under that answer.
    static bool PassesOn(Answer a) { return a == PASS || a == TIMEOUT || a == BARE_500 || a == NOT_JSON; }

    explicit ServiceProxy(int upstreamPort) : mUpstream("http://127.0.0.1:" + std::to_string(upstreamPort))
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

    static size_t Collect(char* data, size_t size, size_t count, void* user)
    {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    }

    // The request passed on to the service: its status and body, or status 0 when the service is not there.
    void PassOn(const HttpTestServer::Recorded& r, long& status, std::string& body)
    {
        status = 0;
        body.clear();
        CURL* curl = curl_easy_init();
        if (!curl)
            return;
        const std::string url = mUpstream + r.target;
        curl_slist* headers = nullptr;
        for (const std::string& line : r.headers)
        {
            const std::string name = line.substr(0, line.find(':'));
            if (strcasecmp(name.c_str(), "host") != 0 && strcasecmp(name.c_str(), "content-length") != 0)
                headers = curl_slist_append(headers, line.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.verb.c_str());
        if (r.verb != "GET")
        {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(r.body.size()));
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 120000L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl) == CURLE_OK)
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        curl_slist_free_all(headers);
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
            mOwn += planned == PASS ? 0 : 1;
        }
        switch (planned)
        {
        case BAD_GATEWAY:
            return Page(502, "502 Bad Gateway");
        case UNAVAILABLE:
            return Page(503, "503 Service Temporarily Unavailable");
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
        HttpTestServer::Reply reply;
        reply.status = planned == BARE_500 ? 500 : int(status);
        reply.text = planned == BARE_500 ? std::string() : body;
        return reply;
    }

    const std::string mUpstream;
    std::mutex mLock;
    std::map<std::pair<std::string, int>, Answer> mPlans;
    std::map<std::string, int> mSeen;
    int mOwn = 0;
    HttpTestServer mServer;  // last: its threads stop before the rest goes
};
