#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for the online tests: it records each request's
// verb, path (percent-decoded, so a blank sent as "%20" reads as a blank), raw target, bearer token and
// body, and answers from a script, one scripted answer per request in order (200 with the text; a "drop"
// answer closes the connection without a reply). With the script used up it answers 404. Header-only,
// free of the engine.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpTestServer
{
public:
    struct Recorded
    {
        std::string verb;
        std::string target;  // as sent
        std::string path;    // percent-decoded
        std::string token;   // after "Bearer "; empty without the header
        bool hasAuthorization = false;
        std::string body;
    };

    HttpTestServer()
    {
        mListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        int yes = 1;
        setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(mListen, 8) != 0)
            return;
        socklen_t length = sizeof(address);
        getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { Serve(); });
    }
    ~HttpTestServer()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        close(mListen);
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const { return mPort; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort); }

    void Answer(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mScript.push_back({false, text});
    }
    void Drop()
    {
        std::lock_guard<std::mutex> hold(mLock);
        mScript.push_back({true, ""});
    }
    std::vector<Recorded> Requests()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mRequests;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(mLock);
        mRequests.clear();
        mScript.clear();
    }

    static std::string Decode(const std::string& text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '%' && i + 2 < text.size())
            {
                out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            }
            else
                out += text[i];
        }
        return out;
    }

private:
    struct Step
    {
        bool drop;
        std::string text;
    };

    void Serve()
    {
        while (!mStop)
        {
            pollfd p{mListen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int client = accept(mListen, nullptr, nullptr);
            if (client < 0)
                continue;
            Handle(client);
            close(client);
        }
    }

    static bool ReadMore(int client, std::string& data)
    {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        data.append(buffer, size_t(n));
        return true;
    }

    void Handle(int client)
    {
        std::string data;
        size_t end;
        while ((end = data.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore(client, data))
                return;
        Recorded r;
        const std::string head = data.substr(0, end);
        const size_t sp1 = head.find(' ');
        const size_t sp2 = head.find(' ', sp1 + 1);
        r.verb = head.substr(0, sp1);
        r.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
        r.path = Decode(r.target);
        size_t contentLength = 0;
        size_t pos = head.find("\r\n");
        while (pos != std::string::npos && pos < head.size())
        {
            const size_t next = head.find("\r\n", pos + 2);
            const std::string line = head.substr(pos + 2, (next == std::string::npos ? head.size() : next) - pos - 2);
            const size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            while (!value.empty() && value[0] == ' ')
                value.erase(0, 1);
            if (name == "content-length")
                contentLength = size_t(std::atol(value.c_str()));
            if (name == "authorization")
            {
                r.hasAuthorization = true;
                r.token = value.rfind("Bearer ", 0) == 0 ? value.substr(7) : value;
            }
            pos = next;
        }
        while (data.size() - (end + 4) < contentLength)
            if (!ReadMore(client, data))
                break;
        r.body = data.substr(end + 4, contentLength);

        Step step{false, ""};
        bool scripted = false;
        {
            std::lock_guard<std::mutex> hold(mLock);
            mRequests.push_back(r);
            if (!mScript.empty())
            {
                step = mScript.front();
                mScript.pop_front();
                scripted = true;
            }
        }
        if (step.drop)
            return;
        const std::string status = scripted ? "200 OK" : "404 Not Found";
        const std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(step.text.size()) + "\r\nConnection: close\r\n\r\n" + step.text;
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    std::mutex mLock;
    std::deque<Step> mScript;
    std::vector<Recorded> mRequests;
};
