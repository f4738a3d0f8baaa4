// The game's end of the bridge socket (JsBridgeSocket.h). This file is the bridge's platform-facing side:
// it talks to the socket API itself.
//
// Threads: one accepts connections; each connection is served by a thread of its own, so that a call
// waiting in JsBridge_Call (up to its time limit) holds up only its own web process. There are never more
// than kJsBridgeMaxConnections of them, and each ends when its client stays silent for the read time-out,
// so no client can make the game grow threads or memory. A connection's socket is closed only by whoever
// joins its thread (the accepting thread, woken as each connection ends, or Stop), so that a number is never
// closed while another thread may still use it, and none stays open after its web process went.

#include "game/online/JsBridgeSocket.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cjson/cJSON.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/core/ExitStops.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "game/online/JsBridge.h"
#include "game/online/WebKit.h"
#include "game/online/WebView.h"

namespace
{

// Message bytes are stored in steps of this size as they arrive, never as the length announces them.
constexpr size_t kReadStep = 64 * 1024;

struct Connection
{
    int fd = -1;
    int readTimeoutMs = kJsBridgeReadTimeoutMs;
    std::thread thread;
    std::atomic<bool> done{false};
};

struct Server
{
    std::mutex lock;  // guards connections and the start and stop of the server
    int listenFd = -1;
    int wakeFd = -1;   // an eventfd that Stop raises to end the accepting thread
    int endedFd = -1;  // an eventfd that a connection raises as it ends, so that it is joined and closed at once
    std::thread acceptThread;
    std::atomic<bool> running{false};
    std::vector<std::unique_ptr<Connection>> connections;
    std::string path;
    std::string madeFolder;  // the folder JsBridgeSocket_MakePath made last, removed by Stop
    bool refusing = false;   // a run of refused connections was logged (the accepting thread's)
    std::atomic<int> readTimeoutMs{kJsBridgeReadTimeoutMs};
};

Server gServer;

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

enum ReadResult
{
    READ_DONE,
    READ_ENDED,      // closed by the client, shut down by Stop, or failed
    READ_TIMED_OUT,  // the deadline passed first
};

// Reads size bytes before the deadline (NowMs).
ReadResult ReadBefore(int fd, void* data, size_t size, int64_t deadline)
{
    char* p = static_cast<char*>(data);
    while (size > 0)
    {
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return READ_TIMED_OUT;
        pollfd ready = {fd, POLLIN, 0};
        const int n = poll(&ready, 1, int(std::min<int64_t>(left, INT_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return READ_ENDED;
        if (n == 0)
            return READ_TIMED_OUT;
        const ssize_t got = recv(fd, p, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            return READ_ENDED;
        p += got;
        size -= size_t(got);
    }
    return READ_DONE;
}

// Reads a message body of size bytes before the deadline, storing it step by step as it arrives.
ReadResult ReadBody(int fd, std::string& body, size_t size, int64_t deadline)
{
    body.clear();
    while (body.size() < size)
    {
        const size_t have = body.size();
        body.resize(have + std::min(kReadStep, size - have));
        const ReadResult result = ReadBefore(fd, body.data() + have, body.size() - have, deadline);
        if (result != READ_DONE)
            return result;
    }
    return READ_DONE;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteMessage(int fd, const char* json)
{
    const size_t size = strlen(json);
    const uint8_t header[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    return WriteAll(fd, header, 4) && WriteAll(fd, json, size);
}

// Answers one call message; false when the answer cannot be written (the connection is gone).
bool AnswerCall(int fd, const cJSON* message)
{
    const cJSON* url = cJSON_GetObjectItemCaseSensitive(message, "url");
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(message, "name");
    const cJSON* args = cJSON_GetObjectItemCaseSensitive(message, "args");
    std::vector<const char*> argTexts;
    if (cJSON_IsArray(args))
    {
        const cJSON* arg = nullptr;
        cJSON_ArrayForEach(arg, args)
        {
            argTexts.push_back(cJSON_IsString(arg) ? arg->valuestring : nullptr);
        }
    }
    // Only a call that says its document is still its frame's counts as one.
    const bool current = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(message, "current"));
    // The engine always gives the document's security origin: a call without one counts as from an opaque
    // origin.
    const cJSON* origin = cJSON_GetObjectItemCaseSensitive(message, "origin");
    Zek::CStrL result;
    const bool isText = JsBridge_CallFromDocument(cJSON_IsString(url) ? url->valuestring : "",
                                                  cJSON_IsString(origin) ? origin->valuestring : "null", current,
                                                  name->valuestring, int(argTexts.size()), argTexts.data(), result);

    cJSON* answer = cJSON_CreateObject();
    if (isText)
        cJSON_AddStringToObject(answer, "result", result.GetBuffer());
    else
        cJSON_AddNullToObject(answer, "result");
    char* printed = cJSON_PrintUnformatted(answer);
    cJSON_Delete(answer);
    std::string json = printed ? printed : "{\"result\":null}";
    cJSON_free(printed);
    if (json.size() > size_t(kJsBridgeMessageMax))
    {
        gLog.Warning("Web bridge: the answer to %s is too long for the bridge (%d bytes); the page gets null",
                     name->valuestring, int(json.size()));
        json = "{\"result\":null}";
    }
    const bool written = WriteMessage(fd, json.c_str());
    return written;
}

// Serves one connection until it closes, stays silent for the read time-out, sends a message that is too
// long or too slowly, or Stop shuts it down.
void ServeConnection(Connection* connection)
{
    const int fd = connection->fd;
    const int timeoutMs = connection->readTimeoutMs;
    std::string body;
    for (;;)
    {
        // A client that has nothing to say gives its place up quietly (the extension connects again); once
        // a message has begun, all of it must arrive within the time-out.
        uint8_t header[4];
        if (ReadBefore(fd, header, 1, NowMs() + timeoutMs) != READ_DONE)
            break;
        const int64_t deadline = NowMs() + timeoutMs;
        ReadResult read = ReadBefore(fd, header + 1, 3, deadline);
        uint32_t size = 0;
        if (read == READ_DONE)
        {
            size = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                   uint32_t(header[3]) << 24;
            if (size > uint32_t(kJsBridgeMessageMax))
            {
                gLog.Warning("Web bridge: a message of %u bytes is longer than %d; the connection is closed", size,
                             kJsBridgeMessageMax);
                break;
            }
            read = ReadBody(fd, body, size, deadline);
        }
        if (read == READ_TIMED_OUT)
            gLog.Warning("Web bridge: a message did not arrive whole within %d ms; the connection is closed",
                         timeoutMs);
        if (read != READ_DONE)
            break;

        cJSON* message = cJSON_ParseWithLength(body.data(), body.size());
        const cJSON* console = cJSON_GetObjectItemCaseSensitive(message, "console");
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(message, "name");
        const cJSON* navigate = cJSON_GetObjectItemCaseSensitive(message, "navigate");
        bool keep = true;
        if (cJSON_IsString(navigate))
        {
            // Answered here, without the main thread: the web process holds the page's request meanwhile.
            const bool shown = WebView_AllowMainFrame(navigate->valuestring);
            keep = WriteMessage(fd, shown ? "{\"result\":\"shown\"}" : "{\"result\":null}");
        }
        else if (cJSON_IsObject(console))
        {
            const cJSON* source = cJSON_GetObjectItemCaseSensitive(console, "source");
            const cJSON* text = cJSON_GetObjectItemCaseSensitive(console, "text");
            WebView_LogConsoleMessage(cJSON_IsNumber(source) ? source->valueint : WEB_SOURCE_OTHER,
                                      cJSON_IsString(text) ? text->valuestring : "");
        }
        else if (cJSON_IsString(name))
        {
            keep = AnswerCall(fd, message);
        }
        else
        {
            // Whether the sender waits for an answer cannot be told, so none is sent.
            gLog.Warning("Web bridge: a message of %u bytes is neither a call nor a console message; ignored", size);
        }
        cJSON_Delete(message);
        if (!keep)
            break;
    }
    shutdown(fd, SHUT_RDWR);
    connection->done = true;
    const uint64_t one = 1;
    if (write(gServer.endedFd, &one, sizeof(one)) != sizeof(one))
        gLog.Warning("Web bridge: cannot tell that a connection ended: %s", strerror(errno));
}

// Joins and closes the connections whose threads have ended (all of them when every is set, after their
// sockets were shut down). Outside the server's lock.
void JoinConnections(bool every)
{
    std::vector<std::unique_ptr<Connection>> ended;
    {
        std::lock_guard<std::mutex> hold(gServer.lock);
        auto& list = gServer.connections;
        for (size_t i = 0; i < list.size();)
        {
            if (every || list[i]->done)
            {
                ended.push_back(std::move(list[i]));
                list.erase(list.begin() + long(i));
            }
            else
            {
                ++i;
            }
        }
    }
    for (auto& connection : ended)
    {
        connection->thread.join();
        close(connection->fd);
    }
}

void AcceptLoop()
{
    const int listenFd = gServer.listenFd;
    const int wakeFd = gServer.wakeFd;
    const int endedFd = gServer.endedFd;
    for (;;)
    {
        pollfd fds[3] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}, {endedFd, POLLIN, 0}};
        const int n = poll(fds, 3, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || fds[1].revents)
            break;
        if (fds[2].revents & POLLIN)
        {
            uint64_t ended = 0;
            if (read(endedFd, &ended, sizeof(ended)) < 0 && errno != EAGAIN)
                gLog.Warning("Web bridge: cannot read which connections ended: %s", strerror(errno));
        }
        JoinConnections(false);
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
        {
            // Out of descriptors, say: the socket stays readable, so wait a little before trying again.
            if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
                SleepMs(10);
            continue;
        }
        ucred peer = {};
        socklen_t length = sizeof(peer);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid())
        {
            gLog.Warning("Web bridge: refused a connection from process %d of user %d", int(peer.pid), int(peer.uid));
            close(fd);
            continue;
        }
        std::lock_guard<std::mutex> hold(gServer.lock);
        const int serving = int(std::count_if(gServer.connections.begin(), gServer.connections.end(),
                                              [](const std::unique_ptr<Connection>& c) { return !c->done; }));
        if (serving >= kJsBridgeMaxConnections)
        {
            if (!gServer.refusing)
                gLog.Warning("Web bridge: %d connections are served already; more are closed until one ends",
                             serving);
            gServer.refusing = true;
            close(fd);
            continue;
        }
        gServer.refusing = false;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->readTimeoutMs = gServer.readTimeoutMs.load();
        Connection* raw = connection.get();
        raw->thread = std::thread(ServeConnection, raw);
        gServer.connections.push_back(std::move(connection));
    }
}

}  // namespace

Zek::CStrL JsBridgeSocket_MakePath()
{
    const Zek::CStrL runtime = Platform_GetRuntimeFolder();
    if (runtime.IsEmpty())
    {
        gLog.Error("Web bridge: no runtime folder for the bridge socket");
        return Zek::CStrL();
    }
    std::string folder = std::string(runtime.GetBuffer()) + "zelclub-bridge-XXXXXX";
    if (!mkdtemp(folder.data()))  // made with mode 0700
    {
        gLog.Error("Web bridge: cannot make a folder for the bridge socket in %s: %s", runtime.GetBuffer(),
                   strerror(errno));
        return Zek::CStrL();
    }
    {
        std::lock_guard<std::mutex> hold(gServer.lock);
        gServer.madeFolder = folder;
    }
    return Zek::CStrL((folder + "/bridge.sock").c_str());
}

bool JsBridgeSocket_Start(const char* path)
{
    std::lock_guard<std::mutex> hold(gServer.lock);
    if (gServer.running)
    {
        gLog.Warning("Web bridge: the bridge socket is already running at %s", gServer.path.c_str());
        return false;
    }
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const size_t length = path ? strlen(path) : 0;
    if (length == 0 || length >= sizeof(addr.sun_path))
    {
        gLog.Error("Web bridge: the socket path \"%s\" is empty or too long", path ? path : "");
        return false;
    }
    memcpy(addr.sun_path, path, length + 1);

    const int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0)
    {
        gLog.Error("Web bridge: cannot make a socket: %s", strerror(errno));
        return false;
    }
    // The folder lets only this user in; the socket itself is made the user's alone right after binding.
    if (bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0 || chmod(path, 0600) != 0 ||
        listen(listenFd, 8) != 0)
    {
        gLog.Error("Web bridge: cannot listen at %s: %s", path, strerror(errno));
        close(listenFd);
        return false;
    }
    const int wakeFd = eventfd(0, EFD_CLOEXEC);
    const int endedFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0 || endedFd < 0)
    {
        gLog.Error("Web bridge: cannot make an event: %s", strerror(errno));
        if (wakeFd >= 0)
            close(wakeFd);
        if (endedFd >= 0)
            close(endedFd);
        close(listenFd);
        unlink(path);
        return false;
    }
    gServer.listenFd = listenFd;
    gServer.wakeFd = wakeFd;
    gServer.endedFd = endedFd;
    gServer.path = path;
    gServer.running = true;
    gServer.acceptThread = std::thread(AcceptLoop);
    Zek::ExitStop_Keep(&gServer, [](void*) { JsBridgeSocket_Stop(); });
    return true;
}

void JsBridgeSocket_Stop()
{
    if (!gServer.running)
        return;
    const uint64_t one = 1;
    if (write(gServer.wakeFd, &one, sizeof(one)) != sizeof(one))
        gLog.Warning("Web bridge: cannot wake the accepting thread: %s", strerror(errno));
    gServer.acceptThread.join();
    Zek::ExitStop_Forget(&gServer);
    {
        std::lock_guard<std::mutex> hold(gServer.lock);
        for (auto& connection : gServer.connections)
            shutdown(connection->fd, SHUT_RDWR);
    }
    JoinConnections(true);

    std::lock_guard<std::mutex> hold(gServer.lock);
    close(gServer.listenFd);
    close(gServer.wakeFd);
    close(gServer.endedFd);
    gServer.listenFd = gServer.wakeFd = gServer.endedFd = -1;
    unlink(gServer.path.c_str());
    const size_t slash = gServer.path.rfind('/');
    if (!gServer.madeFolder.empty() && slash != std::string::npos &&
        gServer.path.substr(0, slash) == gServer.madeFolder)
    {
        rmdir(gServer.madeFolder.c_str());
        gServer.madeFolder.clear();
    }
    gServer.path.clear();
    gServer.running = false;
}

void JsBridgeSocket_SetReadTimeoutMs(int ms)
{
    gServer.readTimeoutMs.store(ms > 0 ? ms : kJsBridgeReadTimeoutMs);
}

bool JsBridgeSocket_IsRunning()
{
    return gServer.running;
}
