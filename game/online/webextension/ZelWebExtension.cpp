// The game's web-process extension. WPE WebKit loads it into each web process it starts; on every new global
// object of a frame (each frame, each navigation) it binds the game's ten JavaScript functions, and a call of
// one of them is sent to the game over the bridge socket, whose path the game hands over as the extension's
// initialization data (a string). The page's script waits for the answer: a string, or null when the game
// answers null, does not answer within kCallTimeoutMs or cannot be reached. The page's console messages go
// the same way, one-way.
//
// Messages in both directions: a 4-byte little-endian length, then that many bytes of UTF-8 JSON.
//   call:    {"url": the address of the document the function was bound into, as it was then,
//             "origin": that document's security origin as the engine serialises it ("null" when opaque),
//             "current": whether that document is still its frame's, "name": the function,
//             "args": [text or null, ...]}
//   answer:  {"result": text or null}
//   console: {"console": {"source": 0..10, "text": the message}}
//   page:    {"navigate": an address the page's main frame is about to ask for its next document}
//   answer:  {"result": "shown"} when the game lets the main frame show it, {"result": null} otherwise
//
// A function belongs to the document it was bound into, not to its frame: a page may keep a frame's
// functions and then send the frame to another site, so the game judges a call by the document's address at
// binding time and by whether that document is still the one the frame shows. The address alone does not
// say who the document is: a page of the game's site loaded into a sandboxed frame keeps its address but has
// an opaque origin, so the document's security origin goes with every call too.
//
// Which sites the main frame may show is the game's to say. WebKit's navigation policy (in the game's process)
// does not tell a navigation of the main frame from one of an inner frame, but the request for the main
// frame's next document is known here: its address is the page's new address (or, after a redirect, the one
// it was redirected from). Before it is sent, the game is asked; a refused one (or one the game does not
// answer) is sent nowhere: its address becomes one the engine cannot load, so the load fails and the page
// keeps the document it shows. Inner frames load as the engine decides.
//
// Everything here runs on the web process's main thread, which also runs the page's scripts: one call at a
// time, so one connection serves them all. A connection that failed or timed out is closed (a late answer
// must never be read as the next call's) and made again at the next message. The game closes a connection
// that stays silent for a while: a message that cannot be sent on a kept connection is sent once more on a
// new one (the game has then read none of it).

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <cjson/cJSON.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <wpe/webkit-web-extension.h>

#include "game/online/JsBridgeLimits.h"

namespace
{

constexpr uint32_t kMessageMax = kJsBridgeMessageMax;
// How long a page's call waits for the game's answer: longer than the game waits for its frame.
constexpr int kCallTimeoutMs = kJsBridgeCallTimeoutMs;

// The console sources as the game's web log numbers them.
enum
{
    kSourceJs = 1,
    kSourceNetwork = 2,
    kSourceConsoleApi = 3,
    kSourceSecurity = 8,
    kSourceOther = 10,
};

const char* const kFunctionNames[] = {
    "quitGame",           "gotoOffline",      "gotoSettings",       "startGame",   "getVersions", "getAvailableCourses",
    "savePlayerSettings", "startInGameRound", "proceedInGameRound", "GameCommand",
};

std::string gSocketPath;
int gSocket = -1;
bool gReachable = true;
// The address of the main frame's newest document request (a redirect of it is the main frame's too).
std::string gMainRequest;

// How long the main frame's request waits for the game's word; the game answers from its socket thread
// without waiting for its frame.
constexpr int kPageQuestionTimeoutMs = 5000;

int64_t NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void CloseSocket()
{
    if (gSocket >= 0)
        close(gSocket);
    gSocket = -1;
}

bool Connect()
{
    if (gSocket >= 0)
        return true;
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (gSocketPath.empty() || gSocketPath.size() >= sizeof(addr.sun_path))
        return false;
    memcpy(addr.sun_path, gSocketPath.c_str(), gSocketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
    {
        // Said once until the game can be reached again, not at every console message.
        if (gReachable)
            g_warning("zel web extension: cannot reach the game at %s: %s", gSocketPath.c_str(), strerror(errno));
        gReachable = false;
        close(fd);
        return false;
    }
    gReachable = true;
    gSocket = fd;
    return true;
}

// Waits until the socket is ready for events or the deadline passes.
bool WaitReady(short events, int64_t deadline)
{
    for (;;)
    {
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd p = {gSocket, events, 0};
        const int n = poll(&p, 1, int(left));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool SendAll(const char* data, size_t size, int64_t deadline)
{
    while (size > 0)
    {
        if (!WaitReady(POLLOUT, deadline))
            return false;
        const ssize_t n = send(gSocket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool ReceiveAll(char* data, size_t size, int64_t deadline)
{
    while (size > 0)
    {
        if (!WaitReady(POLLIN, deadline))
            return false;
        const ssize_t n = recv(gSocket, data, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Sends one message (the JSON text) on the connection, made when there is none. False, with the connection
// closed, when it cannot be sent in time.
bool SendMessage(const char* json, int64_t deadline)
{
    const size_t size = strlen(json);
    if (size > kMessageMax)
    {
        g_warning("zel web extension: a message of %zu bytes is too long for the game", size);
        return false;
    }
    const uint8_t header[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    for (;;)
    {
        const bool kept = gSocket >= 0;
        if (!Connect())
            return false;
        if (SendAll(reinterpret_cast<const char*>(header), 4, deadline) && SendAll(json, size, deadline))
            return true;
        CloseSocket();
        // A kept connection the game has closed meanwhile: once more on a new one.
        if (!kept)
            return false;
    }
}

// Reads one message; the parsed JSON (the caller deletes it), or null with the connection closed.
cJSON* ReceiveMessage(int64_t deadline)
{
    uint8_t header[4];
    if (!ReceiveAll(reinterpret_cast<char*>(header), 4, deadline))
    {
        CloseSocket();
        return nullptr;
    }
    const uint32_t size =
        uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
    if (size > kMessageMax)
    {
        g_warning("zel web extension: the game's answer of %u bytes is too long", size);
        CloseSocket();
        return nullptr;
    }
    std::string body(size, '\0');
    if (!ReceiveAll(body.data(), size, deadline))
    {
        CloseSocket();
        return nullptr;
    }
    cJSON* answer = cJSON_ParseWithLength(body.data(), body.size());
    if (!answer)
    {
        g_warning("zel web extension: the game's answer is not JSON");
        CloseSocket();
    }
    return answer;
}

// One call to the game from a function bound into the document at url, of the security origin given: true
// with the answer's text, false for null.
bool CallGame(const char* url, const char* origin, bool current, const char* name, GPtrArray* args, std::string& result)
{
    cJSON* call = cJSON_CreateObject();
    cJSON_AddStringToObject(call, "url", url ? url : "");
    cJSON_AddStringToObject(call, "origin", origin ? origin : "null");
    cJSON_AddBoolToObject(call, "current", current);
    cJSON_AddStringToObject(call, "name", name);
    cJSON* list = cJSON_AddArrayToObject(call, "args");
    for (guint i = 0; args && i < args->len; ++i)
    {
        JSCValue* arg = static_cast<JSCValue*>(g_ptr_array_index(args, i));
        if (jsc_value_is_string(arg))
        {
            char* text = jsc_value_to_string(arg);
            cJSON_AddItemToArray(list, cJSON_CreateString(text ? text : ""));
            g_free(text);
        }
        else
        {
            cJSON_AddItemToArray(list, cJSON_CreateNull());
        }
    }
    char* json = cJSON_PrintUnformatted(call);
    cJSON_Delete(call);
    if (!json)
        return false;

    const int64_t deadline = NowMs() + kCallTimeoutMs;
    const bool sent = SendMessage(json, deadline);
    cJSON_free(json);
    if (!sent)
        return false;
    cJSON* answer = ReceiveMessage(deadline);
    if (!answer)
    {
        CloseSocket();  // an answer still to come belongs to this call, not to the next one
        g_warning("zel web extension: no answer from the game to %s", name);
        return false;
    }
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(answer, "result");
    const bool isText = cJSON_IsString(value) && value->valuestring;
    if (isText)
        result = value->valuestring;
    else if (!cJSON_IsNull(value))
        g_warning("zel web extension: the game's answer to %s has no result", name);
    cJSON_Delete(answer);
    return isText;
}

// What a bound function knows: its name, the address of the document it was bound into (as it was then),
// the frame that showed that document and the script world of its global object. The frame is held weakly:
// WebKit lets go of a frame's object when the frame itself goes, and a function kept past that must not
// reach it.
struct Binding
{
    std::string name;
    std::string url;
    GWeakRef frame;
    WebKitScriptWorld* world;
};

void FreeBinding(gpointer data)
{
    Binding* binding = static_cast<Binding*>(data);
    g_weak_ref_clear(&binding->frame);
    delete binding;
}

// The script world the extension reads a frame's security origin in: a world of its own, whose objects the
// page's scripts never see, so nothing a page sets (a "self.origin" of its own) can change what is read.
WebKitScriptWorld* OriginWorld()
{
    static WebKitScriptWorld* world = webkit_script_world_new_with_name("zel-origin");
    return world;
}

// The serialised security origin of the frame's current document: "scheme://host[:port]", or "null" when it
// is opaque (a sandboxed frame without allow-same-origin, a data: document) or cannot be read.
std::string SecurityOrigin(WebKitFrame* frame)
{
    std::string origin = "null";
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, OriginWorld());
    if (!context)
        return origin;
    JSCValue* value = jsc_context_evaluate(context, "self.origin", -1);
    if (value && jsc_value_is_string(value))
    {
        char* text = jsc_value_to_string(value);
        if (text && text[0])
            origin = text;
        g_free(text);
    }
    if (jsc_context_get_exception(context))
        jsc_context_clear_exception(context);
    if (value)
        g_object_unref(value);
    g_object_unref(context);
    return origin;
}

// Whether the document the running function was bound into is still its frame's: the frame's global object
// of the function's script world is the function's own. (Both contexts are WebKit's one wrapper of their
// global object; the running function keeps its own alive, so equal wrappers mean the same global.) While it
// is, origin receives that document's security origin; otherwise "null".
bool DocumentIsCurrent(Binding* binding, std::string& origin)
{
    origin = "null";
    WebKitFrame* frame = WEBKIT_FRAME(g_weak_ref_get(&binding->frame));
    if (!frame)
        return false;
    JSCContext* now = webkit_frame_get_js_context_for_script_world(frame, binding->world);
    const bool current = now && now == jsc_context_get_current();
    if (now)
        g_object_unref(now);
    if (current)
        origin = SecurityOrigin(frame);
    g_object_unref(frame);
    return current;
}

JSCValue* OnJsCall(GPtrArray* args, gpointer data)
{
    Binding* binding = static_cast<Binding*>(data);
    JSCContext* context = jsc_context_get_current();
    std::string origin;
    const bool current = DocumentIsCurrent(binding, origin);
    std::string result;
    if (CallGame(binding->url.c_str(), origin.c_str(), current, binding->name.c_str(), args, result))
        return jsc_value_new_string(context, result.c_str());
    return jsc_value_new_null(context);
}

// Puts one function of the game on the frame's global object as a plain property.
void BindJsFunction(JSCContext* context, JSCValue* global, WebKitScriptWorld* world, WebKitFrame* frame,
                    const char* url, const char* name)
{
    Binding* binding = new Binding{name, url, {}, world};
    g_weak_ref_init(&binding->frame, frame);
    JSCValue* function =
        jsc_value_new_function_variadic(context, name, G_CALLBACK(OnJsCall), binding, FreeBinding, JSC_TYPE_VALUE);
    jsc_value_object_set_property(global, name, function);
    g_object_unref(function);
}

// A new global object for the frame's new document: its functions remember the document's address now.
void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer)
{
    const char* uri = webkit_frame_get_uri(frame);
    const std::string url = uri ? uri : "";
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* global = jsc_context_get_global_object(context);
    for (const char* name : kFunctionNames)
        BindJsFunction(context, global, world, frame, url.c_str(), name);
    g_object_unref(global);
    g_object_unref(context);
}

int GameConsoleSource(WebKitConsoleMessageSource source)
{
    switch (source)
    {
    case WEBKIT_CONSOLE_MESSAGE_SOURCE_JAVASCRIPT:
        return kSourceJs;
    case WEBKIT_CONSOLE_MESSAGE_SOURCE_NETWORK:
        return kSourceNetwork;
    case WEBKIT_CONSOLE_MESSAGE_SOURCE_CONSOLE_API:
        return kSourceConsoleApi;
    case WEBKIT_CONSOLE_MESSAGE_SOURCE_SECURITY:
        return kSourceSecurity;
    default:
        return kSourceOther;
    }
}

void OnConsoleMessage(WebKitWebPage*, WebKitConsoleMessage* message, gpointer)
{
    const char* text = webkit_console_message_get_text(message);
    cJSON* root = cJSON_CreateObject();
    cJSON* console = cJSON_AddObjectToObject(root, "console");
    cJSON_AddNumberToObject(console, "source", GameConsoleSource(webkit_console_message_get_source(message)));
    cJSON_AddStringToObject(console, "text", text ? text : "");
    char* json = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (!json)
        return;
    SendMessage(json, NowMs() + kCallTimeoutMs);
    cJSON_free(json);
}

// Whether the game lets the main frame show a document from url; false when it says no or cannot be asked.
bool GameShowsPage(const char* url)
{
    cJSON* question = cJSON_CreateObject();
    cJSON_AddStringToObject(question, "navigate", url);
    char* json = cJSON_PrintUnformatted(question);
    cJSON_Delete(question);
    if (!json)
        return false;
    const int64_t deadline = NowMs() + kPageQuestionTimeoutMs;
    const bool sent = SendMessage(json, deadline);
    cJSON_free(json);
    cJSON* answer = sent ? ReceiveMessage(deadline) : nullptr;
    if (!answer)
    {
        CloseSocket();
        g_warning("zel web extension: the game did not say whether the page may go to %s; it stays", url);
        return false;
    }
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(answer, "result");
    const bool shown = cJSON_IsString(value) && value->valuestring && strcmp(value->valuestring, "shown") == 0;
    cJSON_Delete(answer);
    return shown;
}

gboolean OnSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer)
{
    // Without a game to ask (no socket given) nothing is judged here: the game's own check of each committed
    // document remains.
    if (gSocketPath.empty())
        return FALSE;
    const char* url = webkit_uri_request_get_uri(request);
    const char* pageUrl = webkit_web_page_get_uri(page);
    const char* from = redirected ? webkit_uri_response_get_uri(redirected) : nullptr;
    if (!url)
        return FALSE;
    const bool mainFrame = redirected ? from && ((pageUrl && strcmp(from, pageUrl) == 0) || gMainRequest == from ||
                                                 strcmp(url, pageUrl ? pageUrl : "") == 0)
                                      : pageUrl && strcmp(url, pageUrl) == 0;
    if (!mainFrame)
        return FALSE;
    gMainRequest = url;
    if (!GameShowsPage(url))
        webkit_uri_request_set_uri(request, kJsBridgeRefusedAddress);
    return FALSE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "console-message-sent", G_CALLBACK(OnConsoleMessage), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* userData)
{
    GVariant* data = const_cast<GVariant*>(userData);
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
        gSocketPath = g_variant_get_string(data, nullptr);
    else
        g_warning("zel web extension: no bridge socket given; the game's functions will answer null");
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                     nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
}
