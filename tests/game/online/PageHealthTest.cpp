// The page's health as the web thread judges it at one pass: the page's own time, the check the engine left
// unanswered, the page's calls under way, the time-out and the wait, one row each way round every edge.

#include "game/online/PageHealth.h"

#include <gtest/gtest.h>

namespace
{

TEST(PageHealthTest, APageIsHungByItsOwnTimeOrTheTimeOutAndTheWaitTogether)
{
    struct Row
    {
        const char* what;
        PageHealthPass pass;  // own, since pass, unanswered, calls under way, time-out, wait
        float own;            // the own time handed on
        bool hung;
    };
    const Row rows[] = {
        // An answered check starts the own time anew, whatever came before.
        {"answered after a long silence", {19.0f, 0.5f, 0.0f, 0, 20.0f, 15.0f}, 0.0f, false},
        {"answered while a call waits", {5.0f, 0.5f, 0.0f, 2, 20.0f, 15.0f}, 0.0f, false},
        // The page's own time grows with each pass while no call of its own waits for the game.
        {"unanswered, no call: the pass is the page's", {1.0f, 0.5f, 1.5f, 0, 20.0f, 15.0f}, 1.5f, false},
        {"unanswered, a call waits: the pass is the game's", {1.0f, 0.5f, 1.5f, 1, 20.0f, 15.0f}, 1.0f, false},
        // The time-out, on the page's own time: at it the page stays, past it the page goes.
        {"own time reaches the time-out", {19.5f, 0.5f, 20.0f, 0, 20.0f, 15.0f}, 20.0f, false},
        {"own time passes the time-out", {19.75f, 0.5f, 20.0f, 0, 20.0f, 15.0f}, 20.25f, true},
        {"own time past a short time-out", {0.9f, 0.2f, 1.1f, 0, 1.0f, 15.0f}, 1.1f, true},
        // Waiting for the game, the page may stay unanswered for the time-out and the wait together, no longer.
        {"waiting beyond the time-out", {2.0f, 0.5f, 30.0f, 1, 20.0f, 15.0f}, 2.0f, false},
        {"waiting at the time-out and the wait", {2.0f, 0.5f, 35.0f, 1, 20.0f, 15.0f}, 2.0f, false},
        {"waiting past the time-out and the wait", {2.0f, 0.5f, 35.5f, 1, 20.0f, 15.0f}, 2.0f, true},
        {"calls without a pause past both", {0.0f, 0.5f, 1.3f, 1, 0.2f, 1.0f}, 0.0f, true},
        // A longer wait gives a page waiting for the game longer; a shorter time-out does not shorten the wait's share.
        {"a wait of a day", {0.0f, 0.5f, 3600.0f, 1, 20.0f, 86400.0f}, 0.0f, false},
        {"a short time-out, a call waiting", {0.0f, 0.5f, 15.5f, 1, 1.0f, 15.0f}, 0.0f, false},
        // A clock that went back adds nothing.
        {"a pass of no time", {3.0f, -1.0f, 4.0f, 0, 20.0f, 15.0f}, 3.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const PageHealthVerdict verdict = PageHealth_Judge(row.pass);
        EXPECT_FLOAT_EQ(verdict.ownSeconds, row.own);
        EXPECT_EQ(verdict.hung, row.hung);
    }
}

// Passes one after another, as the web thread makes them: a page that answers between its stretches keeps
// going however long it runs; one that never answers goes once its own time passes the time-out, the passes
// in which it waited for the game not counted.
TEST(PageHealthTest, PassesAddUpOnlyThePagesOwnTime)
{
    struct Step
    {
        float unanswered;
        int calls;
        bool hung;
    };
    // A time-out of 1 s, a wait of 5 s, passes of 0.25 s.
    const Step steps[] = {
        {0.25f, 0, false}, {0.5f, 0, false}, {0.75f, 1, false}, {1.0f, 1, false},
        {1.25f, 1, false}, {1.5f, 0, false}, {1.75f, 0, false}, {2.0f, 0, true},
    };
    PageHealthVerdict verdict;
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        SCOPED_TRACE(i);
        verdict = PageHealth_Judge({verdict.ownSeconds, 0.25f, steps[i].unanswered, steps[i].calls, 1.0f, 5.0f});
        EXPECT_EQ(verdict.hung, steps[i].hung) << verdict.ownSeconds;
    }
}

}  // namespace
