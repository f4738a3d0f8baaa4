#pragma once
// The JavaScript functions the game puts on every page of the game service ("quitGame", "gotoOffline",
// "gotoSettings", "startGame", "getVersions", "getAvailableCourses", "savePlayerSettings",
// "startInGameRound", "proceedInGameRound", "GameCommand"): the web process's extension forwards each call
// to JsBridge_Call (through JsBridgeSocket on its own thread) and blocks until the answer.
//
// What holds for every call a page makes: it is answered once, and a call that asks the game to act is either
// carried out by the game's main thread, whatever state the game is in and however long its frames take, or
// answered {"success": false, "error": why} with a line in the log; none is dropped in silence. The one way in
// is JsBridge_CallFromDocument, the one place calls are carried out is JsBridge_RunPending, which the game's
// frame runs in every state of the online part (OnlinePart_Update).
//
// Threads: "savePlayerSettings" touches only its own data and is answered on the calling thread. "startGame"
// hands its round text over on the calling thread and waits for the lobby's word on it (below). The others act
// on objects the main thread uses every frame (the golf logic, the state manager, the window, the course
// catalogue and course data, the stores, the game identifier): the call waits in a queue until the main thread
// runs it in JsBridge_RunPending, so its effect falls between two frames. A call whose frame has not come
// within the bridge's wait (a loading frame that stalls, say) is never dropped for that: one whose answer does
// not depend on its run (null for "quitGame", "gotoOffline", "gotoSettings", "startInGameRound" and
// "proceedInGameRound", {} for a GameCommand of actions that all answer {}) gets that answer then and is
// carried out at the game's next frame; any other is withdrawn, never run, and answers why.
// "getAvailableCourses" and the hole-length command answer from the course list as
// the folders are when the page asks: the call asks the catalogue for a scan and waits, frame after frame,
// until that scan is taken (the frames go on; the page's script waits for its answer), at most the bridge's
// wait, after which it answers from the list before. The mulligan action waits the same way for the round's
// decision, which the game service makes, and answers what it decided ({"success": true} granted, false
// refused); at the bridge's wait from the page's call with no decision yet, or one the game could not learn,
// it answers null. A closed bridge (the page closed, the game ending) answers every call waiting and every
// later one with why. The queue, the waiting calls, the round hand-off and the allowed pages are guarded by
// gWebHandOffLock.
//
// Only pages of the game's own sites may call: the origin (scheme, host and port) of the document the
// functions were bound into must be the stored region's game page's or the game site's in use (all three
// as the one address judge reads them), the engine's security origin of that document must be that same
// origin (never the opaque origin of a sandboxed frame or a data: document), and that document must still be
// its frame's (a page that kept a frame's functions and sent the frame elsewhere
// cannot use them); any other call gets null and a log line naming the origin.

#include "engine/core/Str.h"
#include "game/online/JsBridgeLimits.h"

class CStateManager;
struct CourseHoleLengths;

// The ten bound functions, in the order they are bound.
constexpr int kJsFunctionCount = 10;
extern const char* const kJsFunctionNames[kJsFunctionCount];

// The round hand-off buffer of "startGame": texts of this many bytes or more are refused, not cut. Only the
// lobby starts rounds: a text handed over while the game is anywhere else (a round, the loading screen, the
// lobby being left) is refused at once, never kept for a later visit. A text's players' tokens are masked in
// every log from its arrival and held while it waits for the lobby: a text that replaces it gives them back,
// and so does the frame after the one where the lobby took it (the round the lobby sets up holds its own
// players'; the text being read keeps its room, so that one arriving meanwhile never takes it). A text whose
// tokens the secret registry has no room for beside the secrets the game holds (a running round's tokens among
// them) is refused too, never taken at their cost, and the text waiting before stays. A text taken waits for
// the lobby's word: null when its round starts; a round the lobby cannot start (its course not on this
// machine, a game it does not play), a text the lobby did not take within the bridge's wait, or one a newer
// text replaced answers why. Every refusal writes a line and answers {"success": false, "error": why}.
constexpr int kJsRoundTextMax = 32768;
// How long a call waits for the main thread: kJsBridgeWaitMs (JsBridgeLimits.h).

// The state manager the functions switch states through (the program's, set by the first
// CWebViewHost::Start).
extern CStateManager* gWebStateManager;

// Answers one call of the bound function name made through a function bound into the document at
// documentUrl (its address when the functions were bound), whose security origin the engine gave as
// documentOrigin ("null" when opaque; nullptr when the engine gives none: the address alone is judged), and
// which is (documentCurrent) or is no longer its frame's current document. args holds the call's argc arguments: the text of a string argument, or null
// for any other value. True with the answer's text in result; false for the JavaScript null (also for a
// document of another origin, a document whose origin is opaque (a sandboxed frame) or not its address's,
// a function kept from a document its frame has left, an unknown name). On the main thread (never the page's
// way in) a call runs at once and "startGame" answers as the text is taken.
bool JsBridge_CallFromDocument(const char* documentUrl, const char* documentOrigin, bool documentCurrent,
                               const char* name, int argc, const char* const* args, Zek::CStrL& result);
// The same for a call from its frame's current document at pageUrl, judged by its address alone.
bool JsBridge_Call(const char* pageUrl, const char* name, int argc, const char* const* args, Zek::CStrL& result);
// How long a call waits for the main thread (JsBridgeTestHooks.h shortens it for tests).
int JsBridge_WaitMs();

// Main thread, once per frame: refreshes the allowed pages from the stores and runs the waiting calls,
// waking their callers.
void JsBridge_RunPending();
// How many of the pages' calls have not been answered yet: waiting in the queue, run by the main thread,
// waiting for the course folders' scan or having their answer made. A page whose call is among them waits for
// the game, not hung.
int JsBridge_CallsUnderWay();

// True when both addresses of a region the page stores ("setRegion") are trusted (UrlTrust.h) or empty, with
// each one's rebuilt address (the form that is stored and used; empty for an empty address) where asked;
// otherwise logs which one is refused and why.
bool JsBridge_IsRegionTrusted(const char* gameUrl, const char* apiUrl, Zek::CStrL* gameAddress = nullptr,
                              Zek::CStrL* apiAddress = nullptr);
// True when the page at url may call the bound functions: its origin, as UrlTrust_Judge reads it, is one of
// the allowed origins, read the same way.
bool JsBridge_IsAllowedPage(const char* url);

// Under the hand-off lock: when a round text is waiting, copies it into text, clears it and returns true. Its
// players' tokens stay held until the next JsBridge_RunPending (the rest of the frame, where the lobby reads it).
// Its "startGame" call waits for JsBridge_DecideRound (at most the bridge's wait, then null).
bool JsBridge_TakeRoundText(Zek::CStr& text);
// The lobby's word on the text it took last: refusal null when its round starts, else why it does not (the page
// reads it as the answer of its "startGame").
void JsBridge_DecideRound(const char* refusal);
// Whether round texts are taken now: the lobby says yes every frame it stays, no (with why) as it is left. A
// no drops a text waiting, its call answered why. No until the lobby first says yes.
void JsBridge_AcceptRounds(bool accept, const char* why = nullptr);

// The length in yards of hole (from 0) from the tee of teeKind (10 red, 20 yellow, 30 black; 0 slot for
// any other) of the course whose XML is courseXmlPath (archivePath: its archive, whose files are read from it
// alone, when not empty). Works on a copy of the course data: a running round's course, hole data and
// mounted archive stay as they are. -1 when the course or hole cannot be read. Reads the files: the page's
// call answers from the lengths the catalogue measured instead.
int HoleLength(const char* courseXmlPath, const char* archivePath, int hole, int teeKind);
// The same from the lengths the catalogue measured (the page's call reads no file).
int HoleYards(const CourseHoleLengths& lengths, int hole, int teeKind);

// Answers every waiting call {"success": false, "error": why} (a round text waiting or taken as well; why
// defaults to the page being closed), with a line, and makes later calls answer the same at once: the web view
// host's shutdown, before it joins the bridge thread, and its close of the page. Calls that were answered at the
// bridge's wait and still waited for their frame are not carried out; a line says how many. JsBridge_Reset
// undoes it and drops any round text (a call still waiting answered as by a close).
void JsBridge_Shutdown(const char* why = nullptr);
void JsBridge_Reset();
