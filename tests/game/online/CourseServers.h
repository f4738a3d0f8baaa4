#pragma once
// Course servers of the download tests' own on 127.0.0.1, at ports the system chooses: each answers a HEAD
// with the headers that name its file, and a GET as the test sets it. A server starts its thread at the end of
// its constructor and stops it first thing in its destructor, while the members its thread reads still live.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// A listening socket on 127.0.0.1 at a port of the system's choosing (port is set), or -1.
inline int ListenOnLoopback(int& port)
{
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listening, 4) != 0)
    {
        close(listening);
        return -1;
    }
    getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listening;
}

// The next connection with its request's headers read into request, or -1 when none came within 50 ms.
inline int AcceptRequest(int listening, const std::atomic<bool>& stop, std::string& request)
{
    pollfd p{listening, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0)
        return -1;
    const int fd = accept(listening, nullptr, nullptr);
    if (fd < 0)
        return -1;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !stop)
    {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 50) <= 0)
            continue;
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        request.append(buffer, size_t(n));
    }
    return fd;
}

// A server of its own on 127.0.0.1 at a port the system chooses.
class LoopbackServer
{
public:
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    int Port() const { return mPort; }

protected:
    LoopbackServer() : mListen(ListenOnLoopback(mPort)) {}
    ~LoopbackServer() { close(mListen); }
    void Start(std::function<void()> serve)
    {
        if (mListen >= 0)
            mThread = std::thread(std::move(serve));
    }
    void Stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
    }

    int mPort = 0;  // before mListen, which sets it
    int mListen = -1;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

// A course server of its own on 127.0.0.1 whose file comes at a pace the test sets: a HEAD is answered at once
// with the file's name; a GET's headers go at once and its body one byte every intervalMs milliseconds, or,
// with an interval of 0, the whole answer once Open() has been called. One connection at a time, each closed after its answer.
class PacedServer : public LoopbackServer
{
public:
    PacedServer(const std::string& name, const std::string& body, int intervalMs)
        : mName(name), mBody(body), mIntervalMs(intervalMs)
    {
        Start([this] { Serve(); });
    }
    ~PacedServer() { Stop(); }
    void Open() { mOpen = true; }
    int Gets() const { return mGets.load(); }
    // Body bytes sent so far.
    size_t Sent() const { return mSent.load(); }

private:
    bool Wait(int ms)
    {
        for (int waited = 0; waited < ms && !mStop; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !mStop;
    }
    void Serve()
    {
        while (!mStop)
        {
            std::string request;
            const int fd = AcceptRequest(mListen, mStop, request);
            if (fd < 0)
                continue;
            const bool head = request.rfind("HEAD ", 0) == 0;
            const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                        "Content-Disposition: attachment; filename=" +
                                        mName + "\r\nContent-Length: " + std::to_string(mBody.size()) +
                                        "\r\nConnection: close\r\n\r\n";
            if (head)
                send(fd, headers.data(), headers.size(), MSG_NOSIGNAL);
            else if (request.rfind("GET ", 0) == 0)
            {
                ++mGets;
                if (mIntervalMs == 0)
                {
                    while (!mOpen && Wait(10))
                    {
                    }
                    const std::string answer = headers + mBody;
                    if (!mStop && send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) == ssize_t(answer.size()))
                        mSent += mBody.size();
                }
                else if (send(fd, headers.data(), headers.size(), MSG_NOSIGNAL) == ssize_t(headers.size()))
                {
                    for (size_t at = 0; at < mBody.size() && Wait(mIntervalMs); ++at)
                    {
                        if (send(fd, mBody.data() + at, 1, MSG_NOSIGNAL) != 1)
                            break;
                        ++mSent;
                    }
                }
            }
            close(fd);
        }
    }

    std::string mName, mBody;
    int mIntervalMs;
    std::atomic<bool> mOpen{false};
    std::atomic<int> mGets{0};
    std::atomic<size_t> mSent{0};
};
