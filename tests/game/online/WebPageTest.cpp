// How the web view's page stands: the state machine's moves, as a table of what happens to a page and when,
// against what the lobby reads of it afterwards.

#include "game/online/WebPage.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace
{
using Clock = CWebPage::Clock;

// One call of CWebPage::Move. The two last fields have defaults, so most rows give only a move and
// a time; a row that gives a reason must spell out the time-out before it.
struct Step
{
    WebPageMove move;
    double at;             // seconds from the start
    // Handed over with every move, but a load is held to the one it began with: a load begun at 0
    // with 20 seconds is still loading at 5, though a later move brought 0.2.
    float timeout = 2.0f;  // the page time-out at that moment
    const char* why = nullptr;
};

// Turns a row's seconds into a made-up moment, so nothing sleeps: a read at 100.0 happens at once.
Clock::time_point At(double seconds)
{
    // Set on the first call and shared by all rows, so only the differences between moments count,
    // not how long the test takes to run.
    static const Clock::time_point start = Clock::now();
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

struct Case
{
    const char* name;
    std::vector<Step> steps;
    // Not before the last step. The read itself can find the time-out passed: with only a load at
    // 0 and its start at 0.1, reading at 2.5 gives the failure.
    double readAt;
    WebPageState state;
    // Compared in every row, so the empty default also checks that a page which has not failed
    // gives no reason, even when an earlier load failed.
    const char* reason = "";
};
}  // namespace

TEST(WebPage, TheMovesMakeTheStateTheLobbyReads)
{
    const Step load{WEBPAGE_HOST_LOADS, 0.0};
    const Step started{WEBPAGE_LOAD_STARTS, 0.1};
    const Step committed{WEBPAGE_COMMITS, 0.2};
    const Step shown{WEBPAGE_SHOWS, 0.3};
    // The 2 here is Step's default time-out; change both together.
    const char* const late = "it did not finish loading within 2 seconds";
    // Times are chosen to tell the possible starting points apart. A next document that starts at
    // 5.0 and commits at 6.0 has failed by 7.1, since 5.0 + 2 is past; counted from the commit it
    // would have until 8.0.
    const Case cases[] = {
        {"nothing asked", {}, 1.0, WEBPAGE_CLOSED},
        {"the host's load", {load}, 1.0, WEBPAGE_LOADING},
        {"its document shows", {load, started, committed, shown}, 100.0, WEBPAGE_LOADED},
        {"just in time", {load, committed, {WEBPAGE_SHOWS, 1.9}}, 100.0, WEBPAGE_LOADED},
        {"nothing within the time-out", {load, started}, 2.5, WEBPAGE_FAILED, late},
        {"its document after the time-out", {load, committed, {WEBPAGE_SHOWS, 2.5}}, 2.6, WEBPAGE_FAILED, late},
        {"late, whoever looks first",
         {load, {WEBPAGE_TIME_PASSES, 2.5}, {WEBPAGE_SHOWS, 2.6}},
         2.7,
         WEBPAGE_FAILED,
         late},
        {"a report of the document before", {load, {WEBPAGE_SHOWS, 0.1}}, 0.5, WEBPAGE_LOADING},
        {"its load fails", {load, started, {WEBPAGE_LOAD_FAILS, 0.2, 2.0f, "refused"}}, 0.3, WEBPAGE_FAILED, "refused"},
        {"an error status",
         {load, committed, {WEBPAGE_UNFIT, 0.2, 2.0f, "answered 500"}, shown},
         0.4,
         WEBPAGE_FAILED,
         "answered 500"},
        {"gone once shown", {load, committed, shown, {WEBPAGE_UNFIT, 5.0, 2.0f, "gone"}}, 5.1, WEBPAGE_FAILED, "gone"},
        {"a failure stays whatever the page does",
         {load, {WEBPAGE_LOAD_FAILS, 0.1, 2.0f, "x"}, {WEBPAGE_COMMITS, 0.2}, {WEBPAGE_SHOWS, 0.3}},
         0.4,
         WEBPAGE_FAILED,
         "x"},
        {"the page moves on: shown until its next document commits",
         {load, committed, shown, {WEBPAGE_LOAD_STARTS, 5.0}},
         100.0,
         WEBPAGE_LOADED},
        {"its next document commits",
         {load, committed, shown, {WEBPAGE_LOAD_STARTS, 5.0}, {WEBPAGE_COMMITS, 6.0}},
         6.5,
         WEBPAGE_LOADING},
        {"its next document is late, counted from its start",
         {load, committed, shown, {WEBPAGE_LOAD_STARTS, 5.0}, {WEBPAGE_COMMITS, 6.0}},
         7.1,
         WEBPAGE_FAILED,
         late},
        {"its own navigation fails: the document stays",
         {load, committed, shown, {WEBPAGE_LOAD_STARTS, 5.0}, {WEBPAGE_LOAD_FAILS, 6.0, 2.0f, "refused"}},
         100.0,
         WEBPAGE_LOADED},
        {"reloading before it is parsed keeps its time",
         {load, {WEBPAGE_LOAD_STARTS, 0.5}, {WEBPAGE_COMMITS, 1.0}, {WEBPAGE_LOAD_STARTS, 1.5}, {WEBPAGE_COMMITS, 1.9}},
         2.1,
         WEBPAGE_FAILED,
         late},
        {"the host's next load counts anew",
         {load, {WEBPAGE_LOAD_FAILS, 0.1, 2.0f, "x"}, {WEBPAGE_HOST_LOADS, 10.0}},
         10.5,
         WEBPAGE_LOADING},
        {"a load keeps the time-out it began with",
         {{WEBPAGE_HOST_LOADS, 0.0, 20.0f}, {WEBPAGE_TIME_PASSES, 3.0, 0.2f}},
         5.0,
         WEBPAGE_LOADING},
        {"closed", {load, committed, shown, {WEBPAGE_HOST_CLOSES, 1.0}}, 1.1, WEBPAGE_CLOSED},
        {"nothing of a closed page counts",
         {load,
          {WEBPAGE_HOST_CLOSES, 0.1},
          {WEBPAGE_COMMITS, 0.2},
          {WEBPAGE_SHOWS, 0.3},
          {WEBPAGE_UNFIT, 0.4, 2.0f, "gone"}},
         100.0,
         WEBPAGE_CLOSED},
        {"loaded after a close",
         {load, {WEBPAGE_HOST_CLOSES, 0.1}, {WEBPAGE_HOST_LOADS, 0.2}, committed, shown},
         100.0,
         WEBPAGE_LOADED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new page for each row, so no failure or deadline carries over to the next.
        CWebPage page;
        for (const Step& step : c.steps)
            page.Move(step.move, At(step.at), step.timeout, step.why);
        Zek::CStrL reason;
        EXPECT_EQ(page.Read(At(c.readAt), &reason), c.state);
        EXPECT_STREQ(reason.GetBuffer(), c.reason);
    }
}
