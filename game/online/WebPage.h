#pragma once
// How the web view's page stands: one state machine, its states and its moves in this one place.
//
// The web thread owns it. Every report of the HTML engine (a load began, a document committed, was parsed and
// drawn, a load failed), every loss of the page (its web process ended, it closed its window, a script that
// never ends, a site that is not the game's, an error status, a document a script put in place of the page's)
// and every load or close the host asks for is one move, made by the web thread when it sees it. The host asks
// for its loads and closes on the main thread; until the web thread takes them, the host reads the page as
// if they were taken (CWebViewHost::GetPageState applies them to a copy).
//
// Moves and readings are made under gWebHandOffLock, each with the time of the moment it is made, and a way
// to a document carries the time-out it began with: a page read as too late by one thread is too late for
// every later move of the other, whatever either saw meanwhile or the setting says by then.

#include <chrono>

#include "engine/core/Str.h"

// How the page stands, as the lobby sees it.
enum WebPageState
{
    WEBPAGE_LOADING,  // on its way, for at most the page time-out
    WEBPAGE_LOADED,   // the view shows a live document of the page: its main frame's document has been parsed and
                      // drawn, whatever its pictures and inner frames still do
    WEBPAGE_FAILED,   // nothing of the page may show: the load failed or came to nothing within the time-out, the
                      // server answered with an error status, the main frame went to a site that is not the
                      // game's, a script put a document of its own in its place, the page stopped answering for
                      // the time-out, its web process ended, it closed its window, or the HTML engine is
                      // missing. It stays so until the host loads a page again.
    WEBPAGE_CLOSED,   // no page: none was loaded yet, or the host closed it; nothing loads until the host loads
                      // one
};

// What happens to the page.
enum WebPageMove
{
    WEBPAGE_HOST_LOADS,   // the host loads an address into the view
    WEBPAGE_HOST_CLOSES,  // the host empties the view
    WEBPAGE_LOAD_STARTS,  // the engine began a load of the main frame: the host's, or one of the page's own
    WEBPAGE_COMMITS,      // a new document took the main frame
    WEBPAGE_SHOWS,        // the main frame's document has been parsed and drawn (or has finished loading)
    WEBPAGE_LOAD_FAILS,   // a load ended without a document of its own (one broken off by a newer load is no move)
    WEBPAGE_UNFIT,        // nothing the page shows may show any more, whatever it is
    WEBPAGE_TIME_PASSES,  // nothing happened; a way to a document past its time-out fails
};

class CWebPage
{
public:
    using Clock = std::chrono::steady_clock;

    // Makes the move at the time given. timeout (seconds) is what a way to a document that begins here gets
    // (the host's load, the page's navigation away from a document it shows); why is the reason of a move that
    // fails the page.
    void Move(WebPageMove move, Clock::time_point at, float timeout, const char* why = nullptr);
    // How the page stands at now: a way to a document past its time-out has failed. reason (when given) gets
    // why it failed.
    WebPageState Read(Clock::time_point now, Zek::CStrL* reason = nullptr) const;

private:
    enum Step
    {
        STEP_EMPTY,      // no page
        STEP_ASKED,      // the host's load: nothing of it has committed yet
        STEP_COMMITTED,  // a document took the main frame and has not shown yet
        STEP_SHOWN,      // the document shows (and may be on its way to the page's next one)
        STEP_FAILED,
    };

    bool TooLate(Clock::time_point at) const;
    Zek::CStrL LateReason() const;
    void Fail(const char* why);

    Step mStep = STEP_EMPTY;
    Clock::time_point mBegan;  // when the way to the next document began
    float mTimeout = 0.0f;     // seconds it may take
    bool mNavigating = false;  // STEP_SHOWN: the page set out for a document of its own
    Zek::CStrL mReason;        // STEP_FAILED: why
};
