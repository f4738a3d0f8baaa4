#pragma once
// Whether the web page still answers: the judgement the web thread makes at every pass of its loop, kept apart
// as a pure function of what the pass knows.
//
// The HTML engine asks the page about once a second whether it runs (WebKit.h, UnansweredSeconds). A page that
// leaves the check unanswered for the page time-out of its own time is hung (a script that never ends). While
// one of its calls waits for the game (the main thread's frame, the course folders' scan, the round's decision)
// the time is the game's; between its calls the page runs on its own time, however often it calls. No call
// holds a page beyond the bridge's wait (JsBridge.h), so a page left unanswering for the time-out and that wait
// together is hung whatever it was doing meanwhile (one that calls the game without a pause and never yields).
//
// No clock, no thread, no global: everything it reads is given.

// What one pass of the web thread knows of the page.
struct PageHealthPass
{
    float ownSeconds = 0.0f;  // the page's own time the check has gone unanswered, as the last verdict gave it
    float sincePass = 0.0f;   // seconds since the last pass
    float unanswered = 0.0f;  // seconds the engine's check has gone unanswered (0: it was answered)
    int callsUnderWay = 0;    // the page's calls the game has not answered yet
    float timeout = 0.0f;     // the page time-out, seconds
    float wait = 0.0f;        // the longest one call of the page waits for the game, seconds
};

struct PageHealthVerdict
{
    float ownSeconds = 0.0f;  // to hand to the next pass
    bool hung = false;        // the page no longer answers: it goes
};

// An answered check starts the page's own time anew; an unanswered one adds the pass's time unless a call of the
// page was waiting for the game. Hung once the own time passes the time-out, or the check has gone unanswered
// for longer than the time-out and the wait together.
PageHealthVerdict PageHealth_Judge(const PageHealthPass& pass);
