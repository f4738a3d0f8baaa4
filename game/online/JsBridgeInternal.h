#pragma once
// What the bridge's source files share: the calls on their way (the queue, the held calls, the round hand-off,
// the closed bridge's word), kept under gWebHandOffLock, and the few helpers more than one of them uses.
// JsBridge.cpp holds the bridge itself (the page's way in, the waits, the main thread's runs, the answers of a
// closed bridge), JsBridgeFunctions.cpp the functions the page may call, JsBridgeRounds.cpp the round text
// "startGame" hands the lobby. Only these files include it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Secrets.h"
#include "game/online/JsBridge.h"
#include "game/screens/CourseCatalog.h"

namespace JsBridgeInternal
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
extern Shared gShared;
// Woken when a call is answered, a round text is decided or the bridge closes (under gWebHandOffLock).
extern std::condition_variable gCallDone;

// The online log, where the page's texts are written.
Zek::CLog& OnlineLog();
// The text of argument index; null when the call has no such argument or it is no string.
const char* ArgumentText(const std::vector<Argument>& args, size_t index);
// The answer of a call the game did not carry out, which the page can read: {"success": false, "error": why}.
bool ErrorReply(const std::string& why, std::string& result);

// A round call's word (under the lock): the one waiting for it is woken by the caller's notify.
void DecideRoundCallLocked(std::shared_ptr<RoundCall>& call, RoundCall::State state, const std::string& why);
// Drops the round text waiting for the lobby (under the lock), its call refused with why.
bool DropRoundTextLocked(const std::string& why);

// The allowed origins from the stores and the settings (main thread): each as the judge reads it, so that
// "http://127.1:8701" in the settings is the origin the engine reports as "http://127.0.0.1:8701". Only an
// address that may carry the saved login is trusted: https, or http to this machine.
void RefreshAllowedPages();

// The page's round for the lobby. A text the game cannot start now (no text, too long, tokens it cannot mask,
// the game not in the lobby) is refused at once, and the text waiting before stays; a text taken waits for the
// lobby's word (when the caller may wait: the page's way in), null when its round starts, why when it does not.
bool StartGame(const std::vector<Argument>& args, std::string& result, bool mayWait,
               std::chrono::steady_clock::time_point made);

// Reads the page's settings; no setting of the game takes them. Answered on the calling thread.
void SavePlayerSettings(const std::vector<Argument>& args);
// The answer a call gets whatever its run does (the outer optional empty when only its run can make it): null
// for the functions that always answer null, {} for a command whose actions all answer {}.
std::optional<std::optional<std::string>> KnownAnswer(int function, const std::vector<Argument>& args);
// Runs one call of a function that acts on the main thread's objects; true with the answer in result. A call
// answered from the course list as it is now leaves its answer to wait (the scan it asked for).
bool RunOnMainThread(int function, const std::vector<Argument>& args, std::string& result, ListWait& wait);
}  // namespace JsBridgeInternal
