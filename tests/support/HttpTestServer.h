#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for the online tests: it records each request's
// verb, path (percent-decoded, so a blank sent as "%20" reads as a blank), raw target, header lines, bearer
// token and body, and answers from a script, one scripted step per request in order: an answer with a
// status and a text (200 by default), optionally sent in small pieces or dripped one byte at a time; a
// "drop" closes the connection without a reply; a "hang" reads the request and never answers (a
// black-holed service) until the server stops; a "held" answer waits for the test's Release (a slow
// service whose answer the test lets go when it wants); a "late" answer comes a fixed time after its request
// (a slow service that keeps its own pace). With the script used up it answers 404, or, with a handler
// (Handle), asks the handler: a service that decides each answer from the request and a state of its own. A
// route answers every
// request to its path (the query left out) with a page of its own type, before the script and without using
// it up: the pages a browser asks for in an order of its own. Connections are
// kept open between requests (HTTP/1.1 keep-alive), each served on a thread of its own; Connections() counts
// the ones accepted.
//
// The transport is plain TCP; a subclass may wrap each accepted connection (HttpsTestServer.h does TLS):
// it passes start = false and calls Start() once it is built, and Stop() first thing in its destructor.
// Header-only, free of the engine.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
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
        std::vector<std::string> headers;  // every header line as sent, in order
        std::string body;

        // The value of the first header of that name (any case); empty when there is none.
        std::string Header(const std::string& name) const
        {
            for (const std::string& line : headers)
            {
                const size_t colon = line.find(':');
                if (colon == std::string::npos || colon != name.size())
                    continue;
                bool same = true;
                for (size_t i = 0; i < colon && same; ++i)
                    same = std::tolower(static_cast<unsigned char>(line[i])) ==
                           std::tolower(static_cast<unsigned char>(name[i]));
                if (!same)
                    continue;
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value[0] == ' ')
                    value.erase(0, 1);
                return value;
            }
            return std::string();
        }
        int CountHeader(const std::string& name) const
        {
            int count = 0;
            for (const std::string& line : headers)
                if (line.size() > name.size() && line[name.size()] == ':' &&
                    strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
                    ++count;
            return count;
        }
    };

    // Listens on a port of its own, or on port (one that DeadUrl gave, say: a site that comes back).
    // The name of the threads that serve the connections.
    static constexpr const char* kConnectionThreadName = "zel-test-http";

    explicit HttpTestServer(bool start = true, int port = 0)
    {
        mListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        int yes = 1;
        setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        if (bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(mListen, 8) != 0)
            return;
        socklen_t length = sizeof(address);
        getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        if (start)
            Start();
    }
    virtual ~HttpTestServer()
    {
        Stop();
        close(mListen);
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    void Start()
    {
        if (mPort != 0 && !mThread.joinable())
            mThread = std::thread([this] { Serve(); });
    }
    void Stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
    }

    // An address on loopback where nothing listens: connections to it are refused at once.
    static std::string DeadUrl()
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        close(s);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }

    int Port() const { return mPort; }
    virtual std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort); }

    void Answer(const std::string& text, int status = 200) { Push({Kind::Answer, text, status, 0}); }
    // The answer's bytes in pieces of pieceSize, each sent on its own.
    void AnswerInPieces(const std::string& text, int pieceSize) { Push({Kind::Pieces, text, 200, pieceSize}); }
    // The answer one byte every intervalMs milliseconds, until done or the client leaves.
    void Drip(const std::string& text, int intervalMs) { Push({Kind::Drip, text, 200, intervalMs}); }
    void Drop() { Push({Kind::Drop, "", 0, 0}); }
    // The answer once Release has been called for it (held answers are let go in the order they were asked).
    void Hold(const std::string& text, int status = 200, const std::string& type = "application/json")
    {
        Step step{Kind::Held, text, status, 0};
        step.type = type;
        Push(step);
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(mLock);
            ++mReleases;
        }
        mReleased.notify_all();
    }
    void Hang() { Push({Kind::Hang, "", 0, 0}); }
    // The answer delayMs milliseconds after its request came.
    void AnswerLate(const std::string& text, int delayMs) { Push({Kind::Late, text, 200, delayMs}); }
    // A file's answer: the extra header lines (each ending in "\r\n") after Content-Type and Content-Length,
    // and of the body only its first sendBytes bytes before the connection closes (all of it by default).
    // A HEAD request is answered with the headers alone.
    void AnswerFile(const std::string& body, const std::string& headers, int status = 200,
                    size_t sendBytes = std::string::npos)
    {
        Step step{Kind::Answer, body, status, 0};
        step.headers = headers;
        step.sendBytes = sendBytes;
        Push(step);
    }

    // An HTML page's answer (status, extra header lines each ending in "\r\n"), one request's worth.
    void AnswerPage(const std::string& body, int status = 200, const std::string& headers = "")
    {
        Step step{Kind::Answer, body, status, 0};
        step.type = "text/html";
        step.headers = headers;
        Push(step);
    }

    // What a handler answers a request with: a text (JSON unless its type says otherwise) and status, at once, after delayMs, never (the
    // request is read and the connection held until the client leaves), twice (the answer written two times
    // on the connection), or no answer at all (the connection closed).
    struct Reply
    {
        enum Kind
        {
            ANSWER,
            LATE,
            NEVER,
            TWICE,
            CLOSE,
        };
        Kind kind = ANSWER;
        std::string text;
        int status = 200;
        int delayMs = 0;
        std::string type = "application/json";  // the Content-Type
    };
    // Requests the script has no step for go to the handler (on the connection's thread), in place of the 404.
    void Handle(std::function<Reply(const Recorded&)> handler)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mHandler = std::move(handler);
    }

    // Every request to path (the query left out) gets body as contentType, not cached, with the extra header
    // lines (each ending in "\r\n").
    void Route(const std::string& path, const std::string& contentType, const std::string& body,
               const std::string& headers = "")
    {
        Step step{Kind::Answer, body, 200, 0};
        step.type = contentType;
        step.headers = "Cache-Control: no-store\r\n" + headers;
        std::lock_guard<std::mutex> hold(mLock);
        mRoutes.emplace_back(path, step);
    }
    // The path of a request without its query.
    static std::string PathOf(const Recorded& r) { return r.path.substr(0, r.path.find('?')); }

    std::vector<Recorded> Requests()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mRequests;
    }
    int Connections() const { return mConnections.load(); }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(mLock);
        mRequests.clear();
        mScript.clear();
        mRoutes.clear();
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

protected:
    // One accepted connection, served on a thread of its own.
    struct Connection
    {
        int fd = -1;
        void* transport = nullptr;  // the subclass's state of the connection
        std::string pending;        // bytes read past the last request served
    };

    // The transport of one accepted connection. The plain one reads and writes the socket.
    virtual bool Open(Connection& c)
    {
        (void)c;
        return true;
    }
    virtual long Receive(Connection& c, char* buffer, size_t size) { return long(recv(c.fd, buffer, size, 0)); }
    virtual bool Send(Connection& c, const char* data, size_t size)
    {
        while (size > 0)
        {
            const ssize_t n = send(c.fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    // Bytes already read by the transport and waiting (TLS buffers whole records).
    virtual bool Pending(Connection& c)
    {
        (void)c;
        return false;
    }
    virtual void Close(Connection& c) { (void)c; }

    bool Stopping() const { return mStop.load(); }

private:
    enum class Kind
    {
        Answer,
        Pieces,
        Drip,
        Drop,
        Hang,
        Held,
        Late,
        Twice
    };
    struct Step
    {
        Kind kind;
        std::string text;
        int status;
        int value;
        std::string headers{};                 // extra header lines of AnswerFile
        std::string type{"application/json"};  // the Content-Type
        size_t sendBytes = std::string::npos;  // body bytes sent before closing
    };

    void Push(const Step& step)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mScript.push_back(step);
    }

    void Serve()
    {
        std::vector<std::thread> connections;
        while (!mStop)
        {
            pollfd p{mListen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const int client = accept(mListen, nullptr, nullptr);
            if (client < 0)
                continue;
            ++mConnections;
            int yes = 1;
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
            connections.emplace_back(
                [this, client]
                {
                    // A client that hung up raises SIGPIPE on the next write, and the signal would end the
                    // whole test program. The plain transport sends with MSG_NOSIGNAL, but a subclass's may
                    // not (OpenSSL writes with write()): this thread holds the signal back, so every write
                    // to a closed connection fails with EPIPE instead.
                    sigset_t brokenPipe;
                    sigemptyset(&brokenPipe);
                    sigaddset(&brokenPipe, SIGPIPE);
                    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
                    // Named, so that a test counting the program's own threads can leave the server's out.
                    pthread_setname_np(pthread_self(), kConnectionThreadName);
                    Connection c;
                    c.fd = client;
                    if (Open(c))
                        while (!mStop && Handle(c))
                        {
                        }
                    Close(c);
                    close(client);
                });
        }
        for (std::thread& t : connections)
            t.join();
    }

    // Waits for more bytes (checking for the stop every 50 ms); false when the client left or the server stops.
    bool ReadMore(Connection& c, std::string& data)
    {
        while (!mStop)
        {
            if (!Pending(c))
            {
                pollfd p{c.fd, POLLIN, 0};
                const int ready = poll(&p, 1, 50);
                if (ready < 0)
                    return false;
                if (ready == 0)
                    continue;
            }
            char buffer[4096];
            const long n = Receive(c, buffer, sizeof(buffer));
            if (n <= 0)
                return false;
            data.append(buffer, size_t(n));
            return true;
        }
        return false;
    }

    // Serves one request of the connection; false when the connection is done.
    bool Handle(Connection& c)
    {
        std::string& data = c.pending;
        size_t end;
        while ((end = data.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore(c, data))
            {
                data.clear();
                return false;
            }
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
            r.headers.push_back(line);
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
            if (!ReadMore(c, data))
                break;
        r.body = data.substr(end + 4, contentLength);
        data.erase(0, std::min(data.size(), end + 4 + contentLength));

        Step step{Kind::Answer, "", 404, 0};
        std::function<Reply(const Recorded&)> handler;
        {
            std::lock_guard<std::mutex> hold(mLock);
            mRequests.push_back(r);
            const std::string path = PathOf(r);
            const auto route = std::find_if(mRoutes.begin(), mRoutes.end(),
                                            [&](const std::pair<std::string, Step>& e) { return e.first == path; });
            if (route != mRoutes.end())
                step = route->second;
            else if (!mScript.empty())
            {
                step = mScript.front();
                mScript.pop_front();
            }
            else if (mHandler)
                handler = mHandler;
        }
        if (handler)
        {
            const Reply reply = handler(r);
            const Kind kinds[] = {Kind::Answer, Kind::Late, Kind::Hang, Kind::Twice, Kind::Drop};
            step = Step{kinds[reply.kind], reply.text, reply.status, reply.delayMs};
            step.type = reply.type;
        }
        if (step.kind == Kind::Held)
        {
            std::unique_lock<std::mutex> hold(mLock);
            const int mine = mHeld++;
            while (!mStop && mReleases <= mine)
                mReleased.wait_for(hold, std::chrono::milliseconds(50));
            step.kind = Kind::Answer;
        }
        if (step.kind == Kind::Late)
        {
            // The lateness the case asked for, as it asked it: the case's own time, no net for a hang.
            const auto asked = std::chrono::steady_clock::now();
            while (!mStop && std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(step.value))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            step.kind = Kind::Answer;
        }
        if (step.kind == Kind::Drop)
        {
            data.clear();
            return false;
        }
        if (step.kind == Kind::Hang)
        {
            // Nothing is ever answered; whatever else comes is swallowed until the client gives up.
            std::string swallowed;
            while (ReadMore(c, swallowed))
                swallowed.clear();
            data.clear();
            return false;
        }
        const std::string answerHead =
            "HTTP/1.1 " + std::to_string(step.status) + " " + Reason(step.status) + "\r\nContent-Type: " + step.type +
            "\r\nContent-Length: " + std::to_string(step.text.size()) + "\r\n" + step.headers + "\r\n";
        if (r.verb == "HEAD")
            return Send(c, answerHead.data(), answerHead.size());
        if (step.sendBytes < step.text.size())
        {
            Send(c, answerHead.data(), answerHead.size());
            Send(c, step.text.data(), step.sendBytes);
            data.clear();
            return false;
        }
        const std::string reply = answerHead + step.text;
        if (step.kind == Kind::Answer)
            return Send(c, reply.data(), reply.size());
        if (step.kind == Kind::Twice)
        {
            const std::string twice = reply + reply;
            return Send(c, twice.data(), twice.size());
        }
        const size_t piece = step.kind == Kind::Pieces && step.value > 0 ? size_t(step.value) : 1;
        for (size_t at = 0; at < reply.size() && !mStop; at += piece)
        {
            if (!Send(c, reply.data() + at, std::min(piece, reply.size() - at)))
                return false;
            // A pause lets each piece reach the client as a read of its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(step.kind == Kind::Drip ? step.value : 1));
        }
        return !mStop;
    }

    static const char* Reason(int status)
    {
        switch (status)
        {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
        }
    }

    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mConnections{0};
    std::thread mThread;
    std::mutex mLock;
    std::deque<Step> mScript;
    std::vector<std::pair<std::string, Step>> mRoutes;
    std::vector<Recorded> mRequests;
    std::function<Reply(const Recorded&)> mHandler;
    std::condition_variable mReleased;
    int mHeld = 0;      // held answers reached
    int mReleases = 0;  // Release calls
};
