// gWebStateManager and kJsFunctionNames are defined here, with the bound functions (not in WebView.cpp).
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeTestHooks.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cjson/cJSON.h>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/PlatformShell.h"
#include "engine/core/Qpk.h"
#include "engine/core/Xml.h"
#include "engine/framework/StateManager.h"
#include "engine/framework/Window.h"
#include "engine/landscape/Environment.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogic.h"
#include "game/online/DownloadWorker.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineRound.h"
#include "game/online/OnlineStore.h"
#include "game/online/UrlTrust.h"
#include "game/screens/CourseCatalog.h"
#include "game/screens/CourseFiles.h"
#include "game/screens/GameGlobals.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"
#include "game/shotinput/DataProvider.h"

const char* const kJsFunctionNames[kJsFunctionCount] = {
    "quitGame",           "gotoOffline",      "gotoSettings",       "startGame",   "getVersions", "getAvailableCourses",
    "savePlayerSettings", "startInGameRound", "proceedInGameRound", "GameCommand",
};

CStateManager* gWebStateManager = nullptr;

namespace
{
enum JsFunction
{
    JS_QUIT_GAME = 0,
    JS_GOTO_OFFLINE,
    JS_GOTO_SETTINGS,
    JS_START_GAME,
    JS_GET_VERSIONS,
    JS_GET_AVAILABLE_COURSES,
    JS_SAVE_PLAYER_SETTINGS,
    JS_START_IN_GAME_ROUND,
    JS_PROCEED_IN_GAME_ROUND,
    JS_GAME_COMMAND,
};

// An argument text longer than this is cut (the page's texts are converted into a buffer of this size plus
// the terminator).
constexpr size_t kArgumentMax = 32767;
constexpr float kMetresToYards = 1.0936f;

using Argument = std::optional<std::string>;

// A call answered from the course list as the folders are when it is made: the ask for the scan, and the
// answer made from that scan's list. Or a call answered once the round has decided (the page's mulligan,
// which the game service decides): poll, asked on the main thread frame after frame, gives -1 while it waits,
// 1 with the answer made, 0 for the JavaScript null.
struct ListWait
{
    unsigned ask = 0;
    std::function<bool(const CourseList& list, std::string& result)> answer;
    std::function<int(std::string& result)> poll;
};

// One call waiting for the main thread.
struct PendingCall
{
    enum State
    {
        QUEUED,   // in the queue; may still be withdrawn
        RUNNING,  // taken by the main thread: it ends in DONE
        DONE,
    };
    std::string pageUrl;
    int function = -1;
    std::vector<Argument> args;
    // The answer the call gets whatever its run does (null, or {} for a command of acts alone); nullopt when
    // the answer is made by the run. A call whose answer is known is answered at the bridge's wait though its
    // frame has not come, and is carried out at the game's next frame all the same.
    std::optional<std::optional<std::string>> knownAnswer;
    bool answeredEarly = false;  // its caller has its known answer and no longer waits
    State state = QUEUED;
    bool answered = false;  // false: the JavaScript null
    std::string result;
    std::chrono::steady_clock::time_point made;  // when the page made the call
    // A running call that waits for the catalogue's scan: set by the main thread; once DONE, the caller makes
    // the answer from list on its own thread (a list of thousands of courses costs the frame nothing).
    ListWait wait;
    CourseListPtr list;
};

// A "startGame" call waiting for the lobby's word on its round text.
struct RoundCall
{
    enum State
    {
        WAITING,  // the text waits for the lobby
        TAKEN,    // the lobby took it and has not said yet whether the round starts
        STARTED,
        REFUSED,
    };
    State state = WAITING;
    std::string why;  // REFUSED: why (its line is written)
};

// Shared under gWebHandOffLock.
struct Shared
{
    std::deque<std::shared_ptr<PendingCall>> queue;
    // Calls taken by the main thread that wait for the course folders to be read, frame after frame.
    std::vector<std::shared_ptr<PendingCall>> held;
    bool shutDown = false;
    std::string shutDownWhy;    // what the calls of a closed bridge are answered
    bool shutDownTold = false;  // the log has said that the closed bridge's later calls are refused
    // The origins whose pages may call: the stored region's game page and the game site in use.
    std::string gameOrigin;
    std::string siteOrigin;
    // The round text of the last "startGame", waiting for the lobby.
    std::string roundText;
    bool roundWaiting = false;
    // Its players' tokens, masked in every log from its arrival while it waits, given back when another text
    // takes its place. A text the lobby took keeps them through the frame that reads it (no text arriving
    // meanwhile takes their room: the one being read goes first); the next frame gives them back, the round
    // read holding what it keeps.
    Zek::CSecretHold roundTokens;
    Zek::CSecretHold takenTokens;
    // Moves whenever the waiting text is replaced or taken.
    unsigned roundSerial = 0;
    // Round texts are taken only while the lobby runs and is not being left (it says so every frame); else why.
    bool roundsAccepted = false;
    std::string roundsRefusal = "the game is not in the lobby";
    // The "startGame" calls of the waiting text and of the text the lobby took last, waiting for its word.
    std::shared_ptr<RoundCall> roundCall;
    std::shared_ptr<RoundCall> takenCall;
};
Shared gShared;
std::condition_variable gCallDone;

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

Zek::CLog& OnlineLog()
{
    return gOnlineClient.OnlineLog();
}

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

const char* ArgumentText(const std::vector<Argument>& args, size_t index)
{
    return index < args.size() && args[index] ? args[index]->c_str() : nullptr;
}

// The reply in cJSON's formatted layout; takes the item.
bool Reply(cJSON* item, std::string& result)
{
    char* text = item ? cJSON_Print(item) : nullptr;
    cJSON_Delete(item);
    if (!text)
        return false;
    result = text;
    cJSON_free(text);
    return true;
}

bool EmptyObject(std::string& result)
{
    return Reply(cJSON_CreateObject(), result);
}

bool SuccessReply(bool success, std::string& result)
{
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddBoolToObject(reply, "success", success);
    return Reply(reply, result);
}

// The answer of a call the game did not carry out, which the page can read: {"success": false, "error": why}.
bool ErrorReply(const std::string& why, std::string& result)
{
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddBoolToObject(reply, "success", false);
    cJSON_AddStringToObject(reply, "error", why.c_str());
    return Reply(reply, result);
}

// A round call's word (under the lock): the one waiting for it is woken by the caller's notify.
void DecideRoundCallLocked(std::shared_ptr<RoundCall>& call, RoundCall::State state, const std::string& why)
{
    if (!call)
        return;
    call->state = state;
    call->why = why;
    call.reset();
}

// Drops the round text waiting for the lobby (under the lock), its call refused with why.
bool DropRoundTextLocked(const std::string& why)
{
    if (!gShared.roundWaiting)
        return false;
    gShared.roundText.clear();
    gShared.roundWaiting = false;
    gShared.roundTokens.Release();
    ++gShared.roundSerial;
    DecideRoundCallLocked(gShared.roundCall, RoundCall::REFUSED, why);
    return true;
}

void SwitchState(const char* name)
{
    if (!gWebStateManager)
    {
        gLog.Warning("The page asked for the state \"%s\" before the web view was started; nothing switched", name);
        return;
    }
    gWebStateManager->SwitchTo(name);
}

// A number as an int; false for a value that is no number or lies outside the int range.
bool NumberAsInt(const cJSON* item, int& value)
{
    if (!cJSON_IsNumber(item) || !std::isfinite(item->valuedouble) || item->valuedouble < -2147483648.0 ||
        item->valuedouble > 2147483647.0)
        return false;
    value = int(item->valuedouble);
    return true;
}

const cJSON* MemberAt(const cJSON* object, int position)
{
    const cJSON* member = object ? object->child : nullptr;
    for (int i = 0; member && i < position; ++i)
        member = member->next;
    return member;
}

int MemberCount(const cJSON* object)
{
    int n = 0;
    for (const cJSON* member = object ? object->child : nullptr; member; member = member->next)
        ++n;
    return n;
}

// A string member's text; empty when the member is missing or no string.
const char* StringMember(const cJSON* object, const char* name)
{
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(member) ? member->valuestring : "";
}

bool IsWebLink(const char* text)
{
    return text && (strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0);
}

// The allowed origins from the stores and the settings (main thread): each as the judge reads it, so that
// "http://127.1:8701" in the settings is the origin the engine reports as "http://127.0.0.1:8701". Only an
// address that may carry the saved login is trusted: https, or http to this machine.
void RefreshAllowedPages()
{
    Zek::CStrL game, site;
    UrlTrust_Judge(gOnlineStore.gameUrl.GetBuffer(), &game);
    UrlTrust_Judge((gDebugStaging ? gOnlineStagingUrl : gOnlineServiceUrl).GetBuffer(), &site);
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    gShared.gameOrigin = game.GetBuffer();
    gShared.siteOrigin = site.GetBuffer();
}

// ---- The functions ----

bool GetVersions(std::string& result)
{
    LoginStore_Load();
    const char* type = "r_floor";
    const char* version = "1.0.0";
    switch (gSettings.Hardware)
    {
    case HARDWARE_BF:
        type = "bf";
        version = "1.4.2";
        break;
    case HARDWARE_SARVO:
    {
        int kind = 0, b = 0, c = 0;
        if (gDataProvider)
        {
            Zek::CStr text;
            gDataProvider->GetStatusText(text, kind, b, c);
        }
        type = kind == 2 ? "zt2" : kind == 3 ? "sarvo" : "zt n/a";
        version = "5.6.0";
        break;
    }
    case HARDWARE_FV:
        type = "florvent";
        break;
    case HARDWARE_POMELA:
        type = "r_overhead";
        break;
    case HARDWARE_VASK:
        type = "r_floor";
        break;
    case HARDWARE_KORMLUND:
        type = "r_mobile";
        break;
    default:
        break;
    }
    cJSON* reply = cJSON_CreateObject();
    cJSON* software = cJSON_AddObjectToObject(reply, "software");
    cJSON_AddStringToObject(software, "version", gVersionText);
    cJSON* hardware = cJSON_AddObjectToObject(reply, "hardware");
    cJSON_AddStringToObject(hardware, "version", version);
    cJSON_AddStringToObject(hardware, "type", type);
    cJSON_AddBoolToObject(reply, "exe_debug_mode", gDebugStaging);
    return Reply(reply, result);
}

// The page's list at the catalogue's cap fits one bridge message: a course takes at most 110 bytes there (an
// id of 11 characters, a build of 42, the formatted layout's tabs, line ends and quotes, each escaped once
// more by the bridge's answer).
constexpr size_t kCourseListEntryMax = 110;
static_assert(size_t(kMaxCatalogueCourses) * kCourseListEntryMax + 64 <= size_t(kJsBridgeMessageMax),
              "the course list at the catalogue's cap fits one bridge message");

bool CourseListReply(const CourseList& courses, std::string& result)
{
    cJSON* list = cJSON_CreateArray();
    for (const CourseEntry& entry : courses.courses)
    {
        char id[16], build[64];
        std::snprintf(id, sizeof(id), "%d", entry.onlineId);
        std::snprintf(build, sizeof(build), "%.1f", double(entry.build));
        cJSON* course = cJSON_CreateObject();
        cJSON_AddStringToObject(course, "path", id);
        cJSON_AddStringToObject(course, "version", build);
        cJSON_AddItemToArray(list, course);
    }
    return Reply(list, result);
}

// The catalogue is asked for again and the page's call waits, while the frames go on, for the scan of the
// folders as they are now: a course downloaded just before is in the answer at the first ask.
void GetAvailableCourses(ListWait& wait)
{
    wait.ask = CourseCatalog_Refresh();
    wait.answer = [](const CourseList& courses, std::string& result) { return CourseListReply(courses, result); };
}

void SavePlayerSettings(const std::vector<Argument>& args)
{
    const char* text = ArgumentText(args, 0);
    if (!text)
        return;
    // The page's settings are read, but no setting of the game takes them.
    cJSON* settings = cJSON_Parse(text);
    int members = 0;
    for (const cJSON* member = settings ? settings->child : nullptr; member; member = member->next)
        ++members;
    (void)members;
    cJSON_Delete(settings);
}

// One round text is handed over at a time: a text replaces the waiting one whole, its tokens with it.
std::mutex gRoundTextLock;

// A round text refused: a line, and an answer the page can read ({"success": false, "error": why}).
bool RefuseRoundText(const std::string& why, std::string& result)
{
    gLog.Warning("The page's round text is refused: %s", why.c_str());
    return ErrorReply(why, result);
}

// The lobby's word on the round text of call, waited for at most the bridge's wait from made: null when its
// round starts (or the lobby took the text and said nothing), why when it does not. A text the lobby has not
// taken by then is withdrawn: no round starts from it later.
bool WaitForRound(const std::shared_ptr<RoundCall>& call, std::chrono::steady_clock::time_point made,
                  std::string& result)
{
    const int waitMs = JsBridge_WaitMs();
    std::unique_lock<std::mutex> lock(gWebHandOffLock);
    gCallDone.wait_until(lock, made + std::chrono::milliseconds(waitMs),
                         [&] { return call->state == RoundCall::STARTED || call->state == RoundCall::REFUSED; });
    if (call->state == RoundCall::STARTED || call->state == RoundCall::TAKEN)
        return false;
    if (call->state == RoundCall::REFUSED)
    {
        const std::string why = call->why;
        lock.unlock();
        return RefuseRoundText(why, result);
    }
    // Still waiting for the lobby, whose frames did not come: withdrawn.
    if (gShared.roundCall == call)
        DropRoundTextLocked("");
    lock.unlock();
    return RefuseRoundText(Zek::StrFormat("the lobby did not take it within %d ms", waitMs).GetBuffer(), result);
}

// The page's round for the lobby. A text the game cannot start now (no text, too long, tokens it cannot mask,
// the game not in the lobby) is refused at once, and the text waiting before stays; a text taken waits for the
// lobby's word (when the caller may wait: the page's way in), null when its round starts, why when it does not.
bool StartGame(const std::vector<Argument>& args, std::string& result, bool mayWait,
               std::chrono::steady_clock::time_point made)
{
    const char* text = ArgumentText(args, 0);
    if (!text)
        return RefuseRoundText("it is no text", result);
    const size_t length = std::strlen(text);
    if (length >= size_t(kJsRoundTextMax))
        return RefuseRoundText(Zek::StrFormat("the round text of %zu bytes is more than the %d bytes the game takes",
                                              length, kJsRoundTextMax - 1)
                                   .GetBuffer(),
                               result);
    // Only the lobby starts rounds: a text handed over during a round, or as the lobby is left, would wait and
    // start one the moment the page next leads the player there, with no lobby page between.
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if (!gShared.roundsAccepted)
        {
            const std::string why = gShared.roundsRefusal;
            return RefuseRoundText(why, result);
        }
    }

    std::unique_lock<std::mutex> one(gRoundTextLock);
    // The text replaces the one waiting: the waiting one's tokens are given up first, so that the new text's
    // need no room beside them. When the new text is refused, the waiting one holds its tokens again.
    std::string waitingText;
    unsigned serial = 0;
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if (gShared.roundWaiting)
            waitingText = gShared.roundText;
        serial = gShared.roundSerial;
        gShared.roundTokens.Release();
    }
    // The players' tokens are masked by value from here on, in this log line and every later one, while the
    // game holds the text; a text whose tokens cannot be masked beside the ones the game holds (a running
    // round's among them) is refused, never taken at their cost.
    Zek::CSecretHold tokens;
    if (OnlineRound_HoldTokens(text, tokens))
    {
        const auto call = std::make_shared<RoundCall>();
        std::string refused;
        {
            std::lock_guard<std::mutex> hold(gWebHandOffLock);
            if (!gShared.roundsAccepted)
                // The lobby was left meanwhile (and dropped what waited).
                refused = gShared.roundsRefusal;
            else
            {
                DecideRoundCallLocked(gShared.roundCall, RoundCall::REFUSED, "a newer round text took its place");
                gShared.roundText.assign(text, length);
                gShared.roundWaiting = true;
                gShared.roundTokens = tokens;
                gShared.roundCall = call;
                ++gShared.roundSerial;
            }
        }
        gCallDone.notify_all();
        if (!refused.empty())
            return RefuseRoundText(refused, result);
        OnlineLog().Printf("JS String received  %s \n", text);
        if (!mayWait)
            return false;
        // A text handed over meanwhile replaces this one, whose call then hears so.
        one.unlock();
        return WaitForRound(call, made, result);
    }
    if (!waitingText.empty())
    {
        // Values given up a moment ago are still known: held again at once, unless the lobby took the text.
        Zek::CSecretHold again;
        const bool heldAgain = OnlineRound_HoldTokens(waitingText.c_str(), again);
        bool dropped = false;
        {
            std::lock_guard<std::mutex> hold(gWebHandOffLock);
            if (gShared.roundWaiting && gShared.roundSerial == serial)
            {
                if (heldAgain)
                    gShared.roundTokens = again;
                else
                    dropped = DropRoundTextLocked("its players' tokens can no longer be masked in the logs");
            }
        }
        if (dropped)
        {
            gCallDone.notify_all();
            gLog.Warning(
                "The round text waiting for the lobby is dropped: its players' tokens can no longer be masked");
        }
    }
    return RefuseRoundText("its players' tokens cannot be masked in the logs beside the secrets the game holds",
                           result);
}

bool DistanceReply(int distance, std::string& result)
{
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddNumberToObject(reply, "distance", double(distance) * 100.0);
    return Reply(reply, result);
}

// The lengths are what the catalogue measured when it read the course (the call reads no file), from the
// scan of the folders as they are when the page asks, as for the course list.
bool HoleLengthReply(const char* text, std::string& result, ListWait& wait)
{
    if (!text)
        return DistanceReply(-1, result);
    cJSON* command = cJSON_Parse(text);
    int courseId = 0, holeNumber = 0, teeKind = 0;
    const bool asked = cJSON_IsObject(command) && NumberAsInt(MemberAt(command, 1), courseId) &&
                       NumberAsInt(MemberAt(command, 2), holeNumber) && NumberAsInt(MemberAt(command, 3), teeKind);
    cJSON_Delete(command);
    if (!asked)
    {
        OnlineLog().Printf("JS String received  %s \n", text);
        return DistanceReply(-1, result);
    }
    wait.ask = CourseCatalog_Refresh();
    wait.answer =
        [courseId, holeNumber, teeKind, asText = std::string(text)](const CourseList& list, std::string& reply)
    {
        int distance = -1;
        for (const CourseEntry& entry : list.courses)
        {
            if (entry.onlineId != courseId)
                continue;
            if (holeNumber >= 1 && holeNumber <= kCourseHoles)
                distance = HoleYards(entry.lengths, holeNumber - 1, teeKind);
            break;
        }
        OnlineLog().Printf("JS String received  %s \n", asText.c_str());
        return DistanceReply(distance, reply);
    };
    return false;
}

// The golf-mode actions: nothing while no golf mode runs.
void SendWebCommand(int command)
{
    if (gGolfLogic)
        gGolfLogic->OnWebCommand(command);
}

// The page's mulligan is answered with what the round decided, which the game service decides: the call waits
// for it (frames go on), at most the bridge's wait from the page's call; the page's null then says only that
// no decision has come yet. Asked while the round waits for the service's answer to a mulligan, it is that
// mulligan (the page asking again after its call gave up): never refused while the service may grant it. One
// the round cannot take now is refused at once, with the reason in the log.
bool MulliganReply(std::string& result, ListWait& wait)
{
    CGolfLogic* logic = gGolfLogic;
    if (!logic || (!logic->CanMakeMulligan() && !logic->MulliganUnderWay()))
    {
        const char* why = logic ? logic->MulliganRefusal() : "no round is running";
        gLog.Printf("The page's mulligan is refused: %s\n", why ? why : "the round could not take it then");
        return SuccessReply(false, result);
    }
    const int asked = logic->AskWebMulligan();
    wait.poll = [logic, asked](std::string& reply)
    {
        if (gGolfLogic != logic)
        {
            gLog.Warning("The page's mulligan is answered null: its round ended before the game service decided");
            return 0;
        }
        const int decision = logic->WebMulliganDecision(asked);
        if (decision == MULLIGAN_WAITING)
            return -1;
        if (decision == MULLIGAN_UNKNOWN)
        {
            gLog.Warning("The page's mulligan is answered null: the game service's decision could not be learnt");
            return 0;
        }
        SuccessReply(decision == MULLIGAN_GRANTED, reply);
        return 1;
    };
    return false;
}

bool GameCommand(const std::vector<Argument>& args, std::string& result, ListWait& wait)
{
    const char* text = ArgumentText(args, 0);
    if (args.empty())
        return EmptyObject(result);
    cJSON* command = text ? cJSON_Parse(text) : nullptr;
    if (!cJSON_IsObject(command))
    {
        cJSON_Delete(command);
        return EmptyObject(result);
    }
    bool regionArmed = false;
    bool regionRead = false;
    bool downloadArmed = false;
    // A save the game refused, or the disc did not take, is never answered as done: the page reads why.
    const char* notSaved = nullptr;
    for (const cJSON* member = command->child; member; member = member->next)
    {
        const char* name = member->string ? member->string : "";
        if (std::strcmp(name, "settings") == 0 && regionArmed)
        {
            regionRead = true;
            if (!cJSON_IsObject(member))
            {
                gLog.Warning("The page's region is no object; the stored region stays");
                notSaved = "the region is no object";
                continue;
            }
            Zek::CStrL gameUrl, apiUrl;
            if (JsBridge_IsRegionTrusted(StringMember(member, "gameUrl"), StringMember(member, "apiUrl"), &gameUrl,
                                         &apiUrl))
            {
                // The addresses as they were judged are the ones the lobby opens and connects to.
                if (!RegionStore_Save(gameUrl.GetBuffer(), apiUrl.GetBuffer()))
                    notSaved = "the region could not be saved";
                RefreshAllowedPages();
            }
            else
                notSaved = "the region names an address the game does not trust";
            continue;
        }
        if (std::strcmp(name, "url") == 0 && downloadArmed)
        {
            if (cJSON_IsString(member))
                DownloadWorker_Request(member->valuestring);  // refuses (and logs) an address it cannot hold
            else
                gLog.Warning("The page's course download has no address text; nothing is downloaded");
            continue;
        }
        if (std::strcmp(name, "action") != 0 || !cJSON_IsString(member))
            continue;

        const char* action = member->valuestring;
        if (std::strcmp(action, "verifiedLogin") == 0)
            gOnlineGolfLink.mLoggedIn = true;
        else if (std::strcmp(action, "persistLogin") == 0)
        {
            // The user and the password are the second and third members, whatever their names.
            const cJSON* user = MemberAt(command, 1);
            const cJSON* password = MemberAt(command, 2);
            if (cJSON_IsString(user) && cJSON_IsString(password))
            {
                if (!LoginStore_Save(user->valuestring, password->valuestring))
                    notSaved = "the login could not be saved";
            }
            else
            {
                gLog.Warning("The page's login to keep lacks a user or password text; the saved login stays");
                notSaved = "the login lacks a user or password text";
            }
        }
        else if (std::strcmp(action, "hasSavedLogin") == 0)
        {
            cJSON_Delete(command);
            cJSON* reply = cJSON_CreateObject();
            cJSON_AddStringToObject(reply, "user", gOnlineStore.savedUser.GetBuffer());
            cJSON_AddStringToObject(reply, "password", gOnlineStore.savedPassword.GetBuffer());
            return Reply(reply, result);
        }
        else if (std::strcmp(action, "logout") == 0 && !LoginStore_Save("", ""))
            notSaved = "the saved login could not be removed";
        else if (std::strcmp(action, "openLocalBrowser") == 0)
        {
            if (MemberCount(command) >= 3)
            {
                const cJSON* link = MemberAt(command, 1);
                const cJSON* close = MemberAt(command, 2);
                if (cJSON_IsString(link) && IsWebLink(link->valuestring))
                    Platform_OpenUrl(link->valuestring);
                else
                    gLog.Warning("The page asked to open something that is no web link; nothing is opened");
                if (cJSON_IsNumber(close) && close->valuedouble == 1.0)
                    Window_RequestClose();
            }
        }
        else if (std::strcmp(action, "canMakeMulligan") == 0)
        {
            const bool allowed = gGolfLogic && gGolfLogic->CanMakeMulligan();
            cJSON_Delete(command);
            return SuccessReply(allowed, result);
        }
        else if (std::strcmp(action, "mulligan") == 0)
        {
            cJSON_Delete(command);
            return MulliganReply(result, wait);
        }
        else if (std::strcmp(action, "concede") == 0)
            SendWebCommand(WEBCMD_CONCEDE);
        else if (std::strcmp(action, "show_minimap") == 0)
            SendWebCommand(WEBCMD_MINIMAP_ON);
        else if (std::strcmp(action, "hide_minimap") == 0)
            SendWebCommand(WEBCMD_MINIMAP_OFF);
        else if (std::strcmp(action, "enableGameInterface") == 0)
            SendWebCommand(WEBCMD_BLOCK_INPUT);
        else if (std::strcmp(action, "disableGameInterface") == 0)
            SendWebCommand(WEBCMD_UNBLOCK_INPUT);
        else if (std::strcmp(action, "openInGameSettings") == 0)
            SendWebCommand(WEBCMD_OPEN_SETTINGS);
        else if (std::strcmp(action, "back_to_lobby") == 0)
            SwitchState("OnlineMenu");
        else if (std::strcmp(action, "setRegion") == 0)
            regionArmed = true;
        else if (std::strcmp(action, "generateGameIdentifier") == 0)
        {
            GameIdentifier_New();
            // The identifier is the bearer token of the requests: the log shows only its place.
            OnlineLog().Printf("Generated identifier: %s \n", "****");
            cJSON_Delete(command);
            cJSON* reply = cJSON_CreateObject();
            cJSON_AddStringToObject(reply, "identifier", gGameIdentifier.GetBuffer());
            return Reply(reply, result);
        }
        else if (std::strcmp(action, "downloadCourseFile") == 0)
            downloadArmed = true;
        else if (std::strcmp(action, "getHoleLengthFromCourse") == 0)
        {
            cJSON_Delete(command);
            return HoleLengthReply(text, result, wait);
        }
    }
    cJSON_Delete(command);
    if (regionArmed && !regionRead && !notSaved)
    {
        gLog.Warning("The page's region has no settings after its action; the stored region stays");
        notSaved = "the region has no settings after its action";
    }
    if (notSaved)
    {
        cJSON* reply = cJSON_CreateObject();
        cJSON_AddBoolToObject(reply, "success", false);
        cJSON_AddStringToObject(reply, "error", notSaved);
        return Reply(reply, result);
    }
    return EmptyObject(result);
}

// The GameCommand actions whose answer their run makes (the saves among them: saved, refused or not taken by the
// disc); every other action answers {}.
const char* const kAnsweringActions[] = {"hasSavedLogin",           "canMakeMulligan", "mulligan",
                                         "generateGameIdentifier", "getHoleLengthFromCourse", "persistLogin",
                                         "logout",                  "setRegion"};

// The answer a call gets whatever its run does (the outer optional empty when only its run can make it): null
// for the functions that always answer null, {} for a command whose actions all answer {}.
std::optional<std::optional<std::string>> KnownAnswer(int function, const std::vector<Argument>& args)
{
    switch (function)
    {
    case JS_QUIT_GAME:
    case JS_GOTO_OFFLINE:
    case JS_GOTO_SETTINGS:
    case JS_START_IN_GAME_ROUND:
    case JS_PROCEED_IN_GAME_ROUND:
        return std::optional<std::string>();
    case JS_GAME_COMMAND:
    {
        const char* text = ArgumentText(args, 0);
        cJSON* command = text ? cJSON_Parse(text) : nullptr;
        bool fromRun = false;
        for (const cJSON* member = cJSON_IsObject(command) ? command->child : nullptr; member && !fromRun;
             member = member->next)
            if (member->string && std::strcmp(member->string, "action") == 0 && cJSON_IsString(member))
                for (const char* action : kAnsweringActions)
                    fromRun = fromRun || std::strcmp(member->valuestring, action) == 0;
        cJSON_Delete(command);
        if (fromRun)
            return std::nullopt;
        std::string empty;
        EmptyObject(empty);
        return std::optional<std::string>(empty);
    }
    default:
        return std::nullopt;
    }
}

// Runs one call of a function that acts on the main thread's objects; true with the answer in result. A call
// answered from the course list as it is now leaves its answer to wait (the scan it asked for).
bool RunOnMainThread(int function, const std::vector<Argument>& args, std::string& result, ListWait& wait)
{
    switch (function)
    {
    case JS_QUIT_GAME:
        Window_RequestClose();
        return false;
    case JS_GOTO_OFFLINE:
        gOnlineGolfLink.mLoggedIn = false;
        SwitchState("MainMenu");
        return false;
    case JS_GOTO_SETTINGS:
        SwitchState("Settings");
        return false;
    case JS_GET_VERSIONS:
        return GetVersions(result);
    case JS_GET_AVAILABLE_COURSES:
        GetAvailableCourses(wait);
        return false;
    case JS_START_IN_GAME_ROUND:
        if (gGolfLogicCourseGame)
            gGolfLogicCourseGame->RequestSkipFlyover();
        return false;
    case JS_PROCEED_IN_GAME_ROUND:
        if (gGolfLogicCourseGame)
            gGolfLogicCourseGame->RequestProceed();
        return false;
    case JS_GAME_COMMAND:
        return GameCommand(args, result, wait);
    default:
        return false;
    }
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

// ---- Reading a course's hole for its length, apart from the running course ----

}  // namespace

int HoleYards(const CourseHoleLengths& lengths, int hole, int teeKind)
{
    const int slot = teeKind == 20 ? TEE_YELLOW : teeKind == 30 ? TEE_BLACK : TEE_RED;
    const int length = lengths.Get(hole, slot);
    if (length < 0)
        return -1;
    return int(float(length) * kMetresToYards);
}

// The hole's records are read by the course data's own readers into a course data of its own
// (CourseHoleLengths_Compute). The course loaders themselves read through the one course folder of the
// running course and reseed the pin choice, so they are not used here: the running round's folder, archive,
// hole data and pins stay untouched.
int HoleLength(const char* courseXmlPath, const char* archivePath, int hole, int teeKind)
{
    if (hole < 0 || hole >= kCourseHoles || !courseXmlPath || !courseXmlPath[0])
        return -1;
    // The XML is "<folder>/<file>" or "<archive>/<entry>"; an archive's directory is read here, never added
    // to the search paths.
    const Zek::CStr xml(courseXmlPath);
    Zek::CQpkArchive archive;
    const bool inArchive = archivePath && archivePath[0];
    if (inArchive && !archive.ReadDirectory(archivePath))
    {
        gLog.Warning("Course archive '%s' could not be read for a hole length", archivePath);
        return -1;
    }
    const CourseFiles files(xml, inArchive ? &archive : nullptr);
    Zek::CXmlDocument courseDoc;
    const Zek::CXmlNode* root = files.Load(courseDoc, xml.GetFileName().GetBuffer());
    if (!root)
        return -1;
    Zek::CXmlDocument listDoc;
    Zek::CXmlNode* list = files.Load(listDoc, "objects_list.xml");
    if (!list)
        return -1;
    CourseHoleLengths lengths;
    CourseHoleLengths_Compute(root, list, files.PathOf("objects_list.xml").GetBuffer(), lengths);
    return HoleYards(lengths, hole, teeKind);
}

bool JsBridge_IsRegionTrusted(const char* gameUrl, const char* apiUrl, Zek::CStrL* gameAddress, Zek::CStrL* apiAddress)
{
    const struct
    {
        const char* member;
        const char* address;
        Zek::CStrL* rebuilt;
    } addresses[] = {{"gameUrl", gameUrl, gameAddress}, {"apiUrl", apiUrl, apiAddress}};
    for (const auto& a : addresses)
    {
        if (a.rebuilt)
            a.rebuilt->Clear();
        // A missing member stays empty, as the page may leave it out.
        if (!a.address || !a.address[0])
            continue;
        const UrlVerdict verdict = UrlTrust_Judge(a.address, nullptr, a.rebuilt);
        if (verdict != URL_TRUSTED)
        {
            gLog.Warning("The page's region is refused: its %s is not an address the game trusts (%s); the stored "
                         "region stays",
                         a.member, UrlTrust_Reason(verdict));
            return false;
        }
    }
    return true;
}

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

bool JsBridge_TakeRoundText(Zek::CStr& text)
{
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    if (!gShared.roundWaiting)
        return false;
    text = gShared.roundText.c_str();
    gShared.roundText.clear();
    gShared.roundWaiting = false;
    // Taken, the text is the lobby's: its tokens stay held until the next frame (JsBridge_RunPending), by when
    // the round read holds those it keeps.
    gShared.takenTokens = gShared.roundTokens;
    gShared.roundTokens.Release();
    ++gShared.roundSerial;
    // Its call waits on for the lobby's word (JsBridge_DecideRound).
    gShared.takenCall = gShared.roundCall;
    gShared.roundCall.reset();
    if (gShared.takenCall)
        gShared.takenCall->state = RoundCall::TAKEN;
    return true;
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

void JsBridge_AcceptRounds(bool accept, const char* why)
{
    bool dropped = false;
    std::string reason;
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        gShared.roundsAccepted = accept;
        if (!accept)
        {
            gShared.roundsRefusal = why && why[0] ? why : "the game is not in the lobby";
            reason = gShared.roundsRefusal;
            dropped = DropRoundTextLocked(reason);
        }
    }
    if (!dropped)
        return;
    gCallDone.notify_all();
    gLog.Warning("The round text waiting for the lobby is dropped: %s", reason.c_str());
}

void JsBridge_DecideRound(const char* refusal)
{
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if (refusal)
            DecideRoundCallLocked(gShared.takenCall, RoundCall::REFUSED, refusal);
        else
            DecideRoundCallLocked(gShared.takenCall, RoundCall::STARTED, "");
    }
    gCallDone.notify_all();
}
