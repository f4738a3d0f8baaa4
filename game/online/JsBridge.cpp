// The bridge between the page's bound functions and the game: a call comes in on the bridge socket's thread
// (JsBridge_CallFromDocument), is judged (the page's origin, its document, the function's name), waits in the
// queue for the main thread's frame (JsBridge_RunPending) or for the scan or decision it was held for, and is
// answered once; a closed bridge answers every call with why. What the functions do is JsBridgeFunctions.cpp's,
// the round hand-off JsBridgeRounds.cpp's.
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeInternal.h"
#include "game/online/JsBridgeTestHooks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "game/online/DownloadWorker.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineStore.h"
#include "game/online/UrlTrust.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/GameGlobals.h"

using namespace JsBridgeInternal;

namespace JsBridgeInternal
{
Shared gShared;
std::condition_variable gCallDone;

void RefreshAllowedPages()
{
    Zek::CStrL game, site;
    UrlTrust_Judge(gOnlineStore.gameUrl.GetBuffer(), &game);
    UrlTrust_Judge((gDebugStaging ? gOnlineStagingUrl : gOnlineServiceUrl).GetBuffer(), &site);
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    gShared.gameOrigin = game.GetBuffer();
    gShared.siteOrigin = site.GetBuffer();
}
}  // namespace JsBridgeInternal

namespace
{
// An argument text longer than this is cut (the page's texts are converted into a buffer of this size plus
// the terminator).
constexpr size_t kArgumentMax = 32767;

// The calls made and not yet answered, whatever they wait for.
std::atomic<int> gCallsUnderWay{0};
struct CallUnderWay
{
    CallUnderWay() { ++gCallsUnderWay; }
    ~CallUnderWay() { --gCallsUnderWay; }
    CallUnderWay(const CallUnderWay&) = delete;
    CallUnderWay& operator=(const CallUnderWay&) = delete;
};

// The thread that runs JsBridge_RunPending (the main thread), known from its first call.
std::atomic<bool> gMainThreadKnown{false};
std::thread::id gMainThread;

int FindFunction(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; i < kJsFunctionCount; ++i)
        if (std::strcmp(name, kJsFunctionNames[i]) == 0)
            return i;
    return -1;
}

// The argument as the bound functions see it: null for a value that is no string, a text cut at
// kArgumentMax bytes (never inside a UTF-8 character) otherwise.
Argument TakeArgument(const char* text)
{
    if (!text)
        return std::nullopt;
    size_t length = std::strlen(text);
    if (length > kArgumentMax)
    {
        length = kArgumentMax;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    return std::string(text, length);
}

bool OriginAllowedLocked(const std::string& origin)
{
    if (origin.empty() || (origin.compare(0, 7, "http://") != 0 && origin.compare(0, 8, "https://") != 0))
        return false;
    return (!gShared.gameOrigin.empty() && origin == gShared.gameOrigin) ||
           (!gShared.siteOrigin.empty() && origin == gShared.siteOrigin);
}

void LogRefusedPage(const char* name, const char* pageUrl)
{
    const Zek::CStrL origin = UrlTrust_Origin(pageUrl);
    gLog.Warning("\"%.64s\" called by a page of %s, which is not the game's site: answered null", name ? name : "",
                 origin.IsEmpty() ? "no web origin" : origin.GetBuffer());
}

void LogLeftDocument(const char* name, const char* pageUrl)
{
    const Zek::CStrL origin = UrlTrust_Origin(pageUrl);
    gLog.Warning("\"%.64s\" called through a function kept from a page of %s that its frame has left: answered null",
                 name ? name : "", origin.IsEmpty() ? "no web origin" : origin.GetBuffer());
}

// Whether the engine's security origin of a document (its serialisation: "scheme://host[:port]", or "null"
// for an opaque origin: a sandboxed frame, a data: document) is the origin of the document's address. A trusted
// page loaded into a sandboxed frame keeps its address but has an opaque origin: it is not the game's site.
bool SecurityOriginIsThePages(const char* documentOrigin, const char* pageUrl)
{
    Zek::CStrL document, page;
    UrlTrust_Judge(documentOrigin, &document);
    UrlTrust_Judge(pageUrl, &page);
    return !document.IsEmpty() && document == page;
}

// The bridge's wait for the main thread (kJsBridgeWaitMs unless a test shortened it).
std::atomic<int> gWaitMs{kJsBridgeWaitMs};
// One slow request on the main thread must not make a page's call come back null.
static_assert(kJsBridgeWaitMs >= 2 * COnlineClient::kTotalTimeoutMs,
              "the bridge waits well beyond the longest single wait of the main thread");

// The list a call answers from when the scan it asked for did not come: the last one known, with a line.
CourseListPtr ListBefore(int function, int waitedMs)
{
    if (waitedMs > 0)
        gLog.Warning("\"%s\" waited %d ms for the course folders to be read: answered from the list before them",
                     kJsFunctionNames[function], waitedMs);
    else
        gLog.Warning("\"%s\": the course folders could not be read now: answered from the list before them",
                     kJsFunctionNames[function]);
    CourseListPtr list = CourseCatalog_LastList();
    return list ? list : std::make_shared<const CourseList>();
}
}  // namespace

bool JsBridge_IsAllowedPage(const char* url)
{
    Zek::CStrL origin;
    UrlTrust_Judge(url, &origin);
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    return OriginAllowedLocked(origin.GetBuffer());
}

void JsBridge_SetWaitMs(int ms)
{
    gWaitMs.store(ms > 0 ? ms : kJsBridgeWaitMs);
}

int JsBridge_WaitMs()
{
    return gWaitMs.load();
}

bool JsBridge_Call(const char* pageUrl, const char* name, int argc, const char* const* args, Zek::CStrL& result)
{
    return JsBridge_CallFromDocument(pageUrl, nullptr, true, name, argc, args, result);
}

bool JsBridge_CallFromDocument(const char* pageUrl, const char* documentOrigin, bool documentCurrent, const char* name,
                               int argc, const char* const* args, Zek::CStrL& result)
{
    const CallUnderWay underWay;
    // What the game writes for the call is the page's, within the page's room of the logs.
    const Zek::CPageLines forThePage;
    result.Clear();
    // The document the function was made for counts, never the frame's later one: a page may keep a frame's
    // functions and send the frame to the game's site.
    if (!JsBridge_IsAllowedPage(pageUrl))
    {
        LogRefusedPage(name, pageUrl);
        return false;
    }
    if (!documentCurrent)
    {
        LogLeftDocument(name, pageUrl);
        return false;
    }
    if (documentOrigin && !SecurityOriginIsThePages(documentOrigin, pageUrl))
    {
        const Zek::CStrL origin = UrlTrust_Origin(pageUrl);
        if (std::strcmp(documentOrigin, "null") == 0)
            gLog.Warning("\"%.64s\" called by a page of %s whose origin is opaque (a sandboxed frame): answered null",
                         name ? name : "", origin.GetBuffer());
        else
            gLog.Warning("\"%.64s\" called by a page of %s whose origin is %.128s: answered null", name ? name : "",
                         origin.GetBuffer(), documentOrigin);
        return false;
    }
    const int function = FindFunction(name);
    if (function < 0)
    {
        gLog.Warning("The page called \"%.64s\", which the game does not offer: answered null", name ? name : "");
        return false;
    }
    // A closed bridge carries nothing out: the page reads why.
    {
        std::string why;
        bool tell = false;
        {
            std::lock_guard<std::mutex> hold(gWebHandOffLock);
            if (gShared.shutDown)
            {
                why = gShared.shutDownWhy;
                tell = !gShared.shutDownTold;
                gShared.shutDownTold = true;
            }
        }
        if (!why.empty())
        {
            if (tell)
                gLog.Warning("The page's calls are not carried out from now on (\"%s\" the first): %s",
                             kJsFunctionNames[function], why.c_str());
            std::string answer;
            ErrorReply(why, answer);
            result = answer.c_str();
            return true;
        }
    }

    auto call = std::make_shared<PendingCall>();
    call->made = std::chrono::steady_clock::now();
    call->function = function;
    call->pageUrl = pageUrl ? pageUrl : "";
    for (int i = 0; i < argc && args; ++i)
    {
        // The round text is taken whole: one that does not fit the hand-off is refused, not cut.
        if (function == JS_START_GAME && i == 0 && args[i])
            call->args.emplace_back(std::string(args[i]));
        else
            call->args.push_back(TakeArgument(args[i]));
    }
    const bool onMainThread = gMainThreadKnown.load() && std::this_thread::get_id() == gMainThread;

    if (function == JS_START_GAME)
    {
        // Its answer waits for the lobby's word, which the main thread gives: never on the main thread itself.
        std::string answer;
        const bool answered = StartGame(call->args, answer, !onMainThread, call->made);
        result = answer.c_str();
        return answered;
    }
    if (function == JS_SAVE_PLAYER_SETTINGS)
    {
        SavePlayerSettings(call->args);
        return false;
    }

    // On the main thread itself (never the page's way in) the call runs at once; one that waits for the
    // course folders waits here for their scan.
    if (onMainThread)
    {
        std::string answer;
        bool answered = RunOnMainThread(function, call->args, answer, call->wait);
        // Nothing can be waited for here: a decision not made yet is no answer.
        if (call->wait.poll)
            answered = call->wait.poll(answer) == 1;
        else if (call->wait.answer)
        {
            CourseCatalog_Finish();
            CourseListPtr list = CourseCatalog_ListSince(call->wait.ask);
            if (!list)
                list = ListBefore(function, 0);
            answered = call->wait.answer(*list, answer);
        }
        result = answer.c_str();
        return answered;
    }

    call->knownAnswer = KnownAnswer(function, call->args);
    std::unique_lock<std::mutex> lock(gWebHandOffLock);
    if (gShared.shutDown)
    {
        const std::string why = gShared.shutDownWhy;
        lock.unlock();
        std::string answer;
        ErrorReply(why, answer);
        result = answer.c_str();
        return true;
    }
    gShared.queue.push_back(call);
    const int waitMs = gWaitMs.load();
    const auto deadline = call->made + std::chrono::milliseconds(waitMs);
    const bool ended = gCallDone.wait_until(lock, deadline, [&] { return call->state == PendingCall::DONE; });
    if (!ended && call->state == PendingCall::QUEUED)
    {
        // The game's frame has not come (a loading frame that outlasts the wait, say). A call that asks the game
        // to act is never dropped for that: one whose answer is known gets it now and stays in the queue, carried
        // out at the game's next frame; one whose answer only its run can give is withdrawn, never run, and the
        // page reads why.
        if (call->knownAnswer)
        {
            call->answeredEarly = true;
            const std::optional<std::string> known = *call->knownAnswer;
            lock.unlock();
            gLog.Warning("\"%s\" waited %d ms for the game's frame: answered now, and carried out at the game's "
                         "next frame",
                         kJsFunctionNames[function], waitMs);
            if (!known)
                return false;
            result = known->c_str();
            return true;
        }
        for (auto it = gShared.queue.begin(); it != gShared.queue.end(); ++it)
            if (*it == call)
            {
                gShared.queue.erase(it);
                break;
            }
        lock.unlock();
        gLog.Warning("\"%s\" waited %d ms for the game's frame and was withdrawn: the page reads that nothing was "
                     "done",
                     kJsFunctionNames[function], waitMs);
        std::string answer;
        ErrorReply(Zek::StrFormat("the game was busy for %d ms and did not carry it out", waitMs).GetBuffer(), answer);
        result = answer.c_str();
        return true;
    }
    // A call the main thread has taken ends with its frame, or with the frame that takes the scan it waits for
    // (a closed bridge answers it too).
    gCallDone.wait(lock, [&] { return call->state == PendingCall::DONE; });
    if (call->list)
    {
        lock.unlock();
        std::string answer;
        const bool answered = call->wait.answer(*call->list, answer);
        result = answer.c_str();
        return answered;
    }
    if (!call->answered)
        return false;
    result = call->result.c_str();
    return true;
}

void JsBridge_RunPending()
{
    if (!gMainThreadKnown.load())
    {
        gMainThread = std::this_thread::get_id();
        gMainThreadKnown.store(true);
    }
    RefreshAllowedPages();

    std::deque<std::shared_ptr<PendingCall>> calls;
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        // A round text the lobby took in an earlier part of the frame has been read, or dropped.
        gShared.takenTokens.Release();
        calls.swap(gShared.queue);
        for (const auto& call : calls)
            call->state = PendingCall::RUNNING;
    }
    bool ended = false;
    for (const auto& call : calls)
    {
        const Zek::CPageLines forThePage;
        std::string answer;
        bool answered = false;
        // The region may have changed since the call was made: the page is checked again.
        if (JsBridge_IsAllowedPage(call->pageUrl.c_str()))
            answered = RunOnMainThread(call->function, call->args, answer, call->wait);
        else
            LogRefusedPage(kJsFunctionNames[call->function], call->pageUrl.c_str());
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if ((call->wait.answer || call->wait.poll) && !gShared.shutDown)
        {
            gShared.held.push_back(call);
            continue;
        }
        call->answered = answered;
        call->result.swap(answer);
        call->state = PendingCall::DONE;
        ended = true;
    }

    // The calls that wait for the course folders: answered once the scan each asked for is taken, or from the
    // list before it when the scan is not done within the bridge's wait (the page gives up soon after).
    std::vector<std::shared_ptr<PendingCall>> held;
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        held.swap(gShared.held);
    }
    // The frame takes the catalogue's scans before the web view's update; taken here too, the calls do not
    // hang on that order.
    if (!held.empty())
        CourseCatalog_Update();
    const auto now = std::chrono::steady_clock::now();
    const int waitMs = gWaitMs.load();
    std::vector<std::shared_ptr<PendingCall>> still;
    for (const auto& call : held)
    {
        const Zek::CPageLines forThePage;
        if (call->wait.poll)
        {
            std::string answer;
            const int polled = call->wait.poll(answer);
            const bool waited = now - call->made >= std::chrono::milliseconds(waitMs);
            if (polled < 0 && !waited)
            {
                still.push_back(call);
                continue;
            }
            if (polled < 0)
                gLog.Warning("\"%s\" waited %d ms for the round's decision and is answered null: the game service "
                             "has not decided yet",
                             kJsFunctionNames[call->function], waitMs);
            std::lock_guard<std::mutex> hold(gWebHandOffLock);
            call->answered = polled == 1;
            call->result.swap(answer);
            call->state = PendingCall::DONE;
            ended = true;
            continue;
        }
        CourseListPtr list = CourseCatalog_ListSince(call->wait.ask);
        if (!list && now - call->made < std::chrono::milliseconds(waitMs))
        {
            still.push_back(call);
            continue;
        }
        if (!list)
            list = ListBefore(call->function, waitMs);
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        call->list = std::move(list);
        call->state = PendingCall::DONE;
        ended = true;
    }
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if (!gShared.shutDown)
            gShared.held.insert(gShared.held.end(), still.begin(), still.end());
    }
    if (ended)
        gCallDone.notify_all();
}

int JsBridge_HeldCalls()
{
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    return int(gShared.held.size());
}

int JsBridge_CallsUnderWay()
{
    return gCallsUnderWay.load();
}

int JsBridge_WaitingCalls()
{
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    return int(gShared.queue.size());
}

namespace
{
// Answers every call waiting for the game with why and empties the queue and the held calls (under the lock);
// counts those answered and those that had their answer already and are not carried out.
void AnswerWaitingLocked(const std::string& why, int& answered, int& early)
{
    for (const auto& call : gShared.queue)
    {
        if (call->answeredEarly)
        {
            ++early;
            continue;
        }
        ErrorReply(why, call->result);
        call->answered = true;
        call->state = PendingCall::DONE;
        ++answered;
    }
    for (const auto& call : gShared.held)
    {
        ErrorReply(why, call->result);
        call->answered = true;
        call->list.reset();
        call->state = PendingCall::DONE;
        ++answered;
    }
    gShared.queue.clear();
    gShared.held.clear();
}
}  // namespace

void JsBridge_Shutdown(const char* why)
{
    const std::string reason = why && why[0] ? why : "the page was closed";
    int answered = 0;
    int early = 0;
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        gShared.shutDown = true;
        gShared.shutDownWhy = reason;
        gShared.shutDownTold = false;
        // Every call waiting for the game is answered, with why: none waits for a frame that no longer serves it.
        AnswerWaitingLocked(reason, answered, early);
        if (DropRoundTextLocked(reason))
            ++answered;
        if (gShared.takenCall)
        {
            DecideRoundCallLocked(gShared.takenCall, RoundCall::REFUSED, reason);
            ++answered;
        }
        gShared.takenTokens.Release();
    }
    gCallDone.notify_all();
    if (answered)
        gLog.Warning("The page's %d call(s) waiting for the game are not carried out: %s", answered, reason.c_str());
    if (early)
        gLog.Warning("The page's %d call(s) answered before the game's frame came are not carried out: %s", early,
                     reason.c_str());
    // The page is closed: what it made the logs leave out is told, and the next one has its room afresh.
    Zek::CLog::EndPage();
}

void JsBridge_Reset()
{
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        // A bridge reset while calls wait answers them as a close would (a reset follows a close in the game).
        int answered = 0, early = 0;
        AnswerWaitingLocked("the page's bridge was reset", answered, early);
        gShared.shutDown = false;
        gShared.shutDownWhy.clear();
        gShared.shutDownTold = false;
        gShared.queue.clear();
        gShared.held.clear();
        DropRoundTextLocked("the page's bridge was reset");
        DecideRoundCallLocked(gShared.takenCall, RoundCall::REFUSED, "the page's bridge was reset");
        gShared.takenTokens.Release();
        ++gShared.roundSerial;
    }
    gCallDone.notify_all();
}
