// What an answer to a stroke report means: its body read by the names of its members, and the one judgement of
// an attempt's answer, a row for each kind of report, who answered, its status and body, whether an earlier
// attempt may have acted, and whose stroke the answer names.

#include "game/golf/play/StrokeAnswer.h"

#include <gtest/gtest.h>

#include <string>

#include "game/golf/play/StrokeReport.h"

namespace
{

TEST(StrokeAnswerTest, TheBodyIsReadByTheNamesOfItsMembers)
{
    struct Row
    {
        const char* body;
        int success;
        int id;
        int value;
        const char* seen;
    };
    const Row rows[] = {
        // The Part's own form, and the same members in any order, among others the game does not read.
        {R"({"success": true, "data": {"id": 5117}})", SUCCESS_TRUE, ID_READ, 5117, "5117"},
        {R"({"data": {"round_id": 5210, "id": 5117}, "success": true})", SUCCESS_TRUE, ID_READ, 5117, "5117"},
        {R"({"message": "ok", "data": {"hole": 3, "id": 7, "x": [1]}, "meta": {}, "success": false})", SUCCESS_FALSE,
         ID_READ, 7, "7"},
        // An id as a string of decimal digits, as many services write ids.
        {R"({"success": true, "data": {"id": "5164"}})", SUCCESS_TRUE, ID_READ, 5164, R"("5164")"},
        {R"({"success": true, "data": {"id": "0"}})", SUCCESS_TRUE, ID_READ, 0, R"("0")"},
        {R"({"success": true, "data": {"id": "2147483647"}})", SUCCESS_TRUE, ID_READ, 2147483647, R"("2147483647")"},
        {R"({"success": true, "data": {"id": 2147483647}})", SUCCESS_TRUE, ID_READ, 2147483647, "2147483647"},
        {R"({"success": true, "data": {"id": 9001.0}})", SUCCESS_TRUE, ID_READ, 9001, "9001"},
        // Every other id names no stroke, and what stood there is told.
        {R"({"success": true, "data": {"id": -3}})", SUCCESS_TRUE, ID_REFUSED, -1, "-3"},
        {R"({"success": true, "data": {"id": 9001.5}})", SUCCESS_TRUE, ID_REFUSED, -1, "9001.5"},
        {R"({"success": true, "data": {"id": 2147483648}})", SUCCESS_TRUE, ID_REFUSED, -1, "2147483648"},
        {R"({"success": true, "data": {"id": "2147483648"}})", SUCCESS_TRUE, ID_REFUSED, -1, R"("2147483648")"},
        {R"({"success": true, "data": {"id": "-7"}})", SUCCESS_TRUE, ID_REFUSED, -1, R"("-7")"},
        {R"({"success": true, "data": {"id": "007"}})", SUCCESS_TRUE, ID_REFUSED, -1, R"("007")"},
        {R"({"success": true, "data": {"id": " 7"}})", SUCCESS_TRUE, ID_REFUSED, -1, R"(" 7")"},
        {R"({"success": true, "data": {"id": "7.0"}})", SUCCESS_TRUE, ID_REFUSED, -1, R"("7.0")"},
        {R"({"success": true, "data": {"id": ""}})", SUCCESS_TRUE, ID_REFUSED, -1, R"("")"},
        {R"({"success": true, "data": {"id": "abc"}})", SUCCESS_TRUE, ID_REFUSED, -1, R"("abc")"},
        {R"({"success": true, "data": {"id": null}})", SUCCESS_TRUE, ID_REFUSED, -1, "null"},
        {R"({"success": true, "data": {"id": true}})", SUCCESS_TRUE, ID_REFUSED, -1, "true"},
        {R"({"success": true, "data": {"id": {"id": 7}}})", SUCCESS_TRUE, ID_REFUSED, -1, R"({"id":7})"},
        {R"({"success": true, "data": {"id": [7]}})", SUCCESS_TRUE, ID_REFUSED, -1, "[7]"},
        {R"({"success": true, "data": {"id": "12345678901234567890123456789012345678"}})", SUCCESS_TRUE, ID_REFUSED, -1,
         R"("12345678901234567890123456789012345678")"},
        // No id: no "data", "data" of another kind, no "id" in it (one of another case is another member).
        {R"({"success": true})", SUCCESS_TRUE, ID_ABSENT, -1, "nothing"},
        {R"({"success": true, "data": [7]})", SUCCESS_TRUE, ID_ABSENT, -1, "nothing"},
        {R"({"success": true, "data": {"ID": 7}})", SUCCESS_TRUE, ID_ABSENT, -1, "nothing"},
        {R"({"id": 7, "success": true})", SUCCESS_TRUE, ID_ABSENT, -1, "nothing"},
        // "success" absent, or no true or false.
        {R"({"data": {"id": 3}})", SUCCESS_ABSENT, ID_READ, 3, "3"},
        {R"({"success": "true"})", SUCCESS_NOT_BOOL, ID_ABSENT, -1, "nothing"},
        {R"({"success": 1})", SUCCESS_NOT_BOOL, ID_ABSENT, -1, "nothing"},
        {R"({"Success": true})", SUCCESS_ABSENT, ID_ABSENT, -1, "nothing"},
        // No JSON object at all.
        {"<html>504</html>", SUCCESS_ABSENT, ID_ABSENT, -1, "nothing"},
        {"[true]", SUCCESS_ABSENT, ID_ABSENT, -1, "nothing"},
        {"", SUCCESS_ABSENT, ID_ABSENT, -1, "nothing"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.body);
        const StrokeAnswerBody body = StrokeAnswer_Read(row.body);
        EXPECT_EQ(body.success, row.success);
        EXPECT_EQ(body.id, row.id);
        EXPECT_EQ(body.value, row.value);
        EXPECT_STREQ(body.seen.GetBuffer(), row.seen);
    }
    EXPECT_EQ(StrokeAnswer_Read(nullptr).success, SUCCESS_ABSENT);
}

// Every row of the judgement: a create, a finalize and a mulligan; the service's yes or no, a refusal because
// what the request names is not there, something in the service's place, nothing at all; at the report's first
// attempt or after one that may have acted; the stroke the answer names, known to the game as another or not; and
// what stands once no further attempt is made.
TEST(StrokeAnswerTest, OneJudgementOfEveryAnswer)
{
    enum
    {
        C = REPORT_CREATE,
        F = REPORT_FINALIZE,
        M = REPORT_MULLIGAN,
    };
    const int S = VERDICT_SETTLED, ASK = VERDICT_ASK_AGAIN, SEND = VERDICT_SEND_AGAIN;
    const int G = MULLIGAN_GRANTED, R = MULLIGAN_REFUSED, U = MULLIGAN_UNKNOWN, K = kReportKeptEarlierTry;
    struct Row
    {
        const char* what;
        int kind;
        int came;
        bool reached;
        long status;
        const char* body;
        bool lost;
        int owner;
        bool last;
        // The verdict.
        int step;
        bool word;
        int errorKind;
        int strokeId;
        int mulligan;
        int why;
    };
    const char* yes7 = R"({"data": {"round_id": 5, "id": "7"}, "success": true})";
    const char* yesNoId = R"({"success": true, "data": {"id": "seven"}})";
    const char* no = R"({"error": "x", "success": false})";
    const char* no7 = R"({"success": false, "error": "a stroke is already pending", "data": {"id": 7}})";
    const char* page = "<html>Gateway Time-out</html>";
    const Row rows[] = {
        // The service's yes: done, naming what it made wherever its members stand.
        {"create yes", C, CAME_WORD, true, 200, yes7, false, STROKE_UNKNOWN, false, S, true, -1, 7, R, WHY_DONE},
        {"create yes after a lost try", C, CAME_WORD, true, 200, yes7, true, STROKE_UNKNOWN, false, S, true, -1, 7, R,
         WHY_DONE},
        {"create yes naming no id it can read", C, CAME_WORD, true, 200, yesNoId, false, STROKE_UNKNOWN, false, S, true,
         -1, -1, R, WHY_DONE_WITHOUT_ID},
        {"finalize yes", F, CAME_WORD, true, 200, yes7, false, STROKE_UNKNOWN, false, S, true, -1, 7, R, WHY_DONE},
        {"finalize yes naming none", F, CAME_WORD, true, 200, R"({"success": true})", false, STROKE_UNKNOWN, false, S,
         true, -1, -1, R, WHY_DONE_WITHOUT_ID},
        {"mulligan yes, success last", M, CAME_WORD, true, 200, R"({"message": "cancelled", "success": true})", false,
         STROKE_UNKNOWN, false, S, true, -1, -1, G, WHY_DONE},
        {"mulligan yes at a 404", M, CAME_WORD, true, 404, R"({"success": true})", true, STROKE_UNKNOWN, false, S, true,
         -1, -1, G, WHY_DONE},
        // The service's no at the first attempt: refused.
        {"create no", C, CAME_WORD, true, 400, no, false, STROKE_UNKNOWN, false, S, true, 3, -1, R, WHY_REFUSED},
        {"create 409 naming a stroke, first attempt", C, CAME_WORD, true, 409, no7, false, STROKE_UNKNOWN, false, S,
         true, 3, -1, R, WHY_REFUSED},
        {"finalize no", F, CAME_WORD, true, 200, no, false, STROKE_UNKNOWN, false, S, true, 3, -1, R, WHY_REFUSED},
        {"mulligan no", M, CAME_WORD, true, 200, no, false, STROKE_UNKNOWN, false, S, true, -1, -1, R, WHY_REFUSED},
        // Not there, whoever's page, at the first attempt: refused; after a lost attempt: that attempt acted.
        {"finalize 404 page, first", F, CAME_STAND_IN, true, 404, page, false, STROKE_UNKNOWN, false, S, true, 3, -1, R,
         WHY_NOT_THERE},
        {"finalize 410 bare, lost", F, CAME_STAND_IN, true, 410, "", true, STROKE_UNKNOWN, false, S, true, -1, -1, R,
         WHY_GONE_AFTER_LOST},
        {"finalize 409 no, lost", F, CAME_WORD, true, 409, no, true, STROKE_UNKNOWN, false, S, true, -1, -1, R,
         WHY_GONE_AFTER_LOST},
        {"mulligan 404 page, first", M, CAME_STAND_IN, true, 404, page, false, STROKE_UNKNOWN, false, S, true, -1, -1,
         R, WHY_NOT_THERE},
        {"mulligan 409 no, lost", M, CAME_WORD, true, 409, no, true, STROKE_UNKNOWN, false, S, true, -1, -1, G,
         WHY_GONE_AFTER_LOST},
        {"create 404 page is no word", C, CAME_STAND_IN, true, 404, page, false, STROKE_UNKNOWN, false, ASK, false, -1,
         -1, R, WHY_DONE},
        // A create refused when asked again: the stroke it names is that try, unless the game knows it as another.
        {"create 409 naming an unknown stroke, lost", C, CAME_WORD, true, 409, no7, true, STROKE_UNKNOWN, false, S,
         true, -1, 7, R, WHY_KEPT_NAMED},
        {"create no at 200 naming an unknown stroke, lost", C, CAME_WORD, true, 200, no7, true, STROKE_UNKNOWN, false,
         S, true, -1, 7, R, WHY_KEPT_NAMED},
        {"create 409 naming the player's earlier stroke", C, CAME_WORD, true, 409, no7, true, STROKE_PLAYERS_EARLIER,
         false, S, true, K, -1, R, WHY_KEPT_NAMES_KNOWN},
        {"create 409 naming another player's pending stroke", C, CAME_WORD, true, 409, no7, true, STROKE_OTHER_PLAYERS,
         false, S, true, K, -1, R, WHY_KEPT_NAMES_KNOWN},
        {"create 409 naming a stroke the game finalized", C, CAME_WORD, true, 409, no7, true, STROKE_OTHERS_FINALIZED,
         false, S, true, K, -1, R, WHY_KEPT_NAMES_KNOWN},
        {"create 409 page naming none, lost", C, CAME_STAND_IN, true, 409, page, true, STROKE_UNKNOWN, false, S, true,
         K, -1, R, WHY_KEPT_UNNAMED},
        {"create 409 naming an id it cannot read, lost", C, CAME_WORD, true, 409,
         R"({"success": false, "data": {"id": -7}})", true, STROKE_UNKNOWN, false, S, true, K, -1, R, WHY_KEPT_UNNAMED},
        {"create no naming none, lost", C, CAME_WORD, true, 400, no, true, STROKE_UNKNOWN, false, S, true, 4, -1, R,
         WHY_REFUSED_AFTER_LOST},
        {"finalize no, lost", F, CAME_WORD, true, 200, no, true, STROKE_UNKNOWN, false, S, true, 4, -1, R,
         WHY_REFUSED_AFTER_LOST},
        {"mulligan no, lost", M, CAME_WORD, true, 400, no, true, STROKE_UNKNOWN, false, S, true, 4, -1, U,
         WHY_REFUSED_AFTER_LOST},
        // No word of the service's: the same request again when it may have acted, sent again when it reached
        // nothing; once no further attempt is made, settled as it stands.
        {"create 504 page", C, CAME_STAND_IN, true, 504, page, false, STROKE_UNKNOWN, false, ASK, false, -1, -1, R,
         WHY_DONE},
        {"finalize 503 page", F, CAME_STAND_IN, false, 503, page, true, STROKE_UNKNOWN, false, SEND, false, -1, -1, R,
         WHY_DONE},
        {"mulligan, a framework's 400 without success", M, CAME_STAND_IN, true, 400, R"({"detail": "bad"})", false,
         STROKE_UNKNOWN, false, ASK, false, -1, -1, R, WHY_DONE},
        {"create, nothing came", C, CAME_NOTHING, true, 0, "", false, STROKE_UNKNOWN, false, ASK, false, -1, -1, R,
         WHY_DONE},
        {"create, no service", C, CAME_NOTHING, false, 0, "", false, STROKE_UNKNOWN, false, SEND, false, -1, -1, R,
         WHY_DONE},
        {"create, no service to the last", C, CAME_NOTHING, false, 0, "", false, STROKE_UNKNOWN, true, S, false, 1, -1,
         R, WHY_NO_WORD},
        {"create, hidden to the last", C, CAME_STAND_IN, true, 502, page, true, STROKE_UNKNOWN, true, S, false, 4, -1,
         R, WHY_NO_WORD},
        {"finalize, nothing to the last", F, CAME_NOTHING, true, 0, "", true, STROKE_UNKNOWN, true, S, false, 4, -1, R,
         WHY_NO_WORD},
        {"mulligan, hidden to the last", M, CAME_STAND_IN, true, 400, R"({"detail": "bad"})", true, STROKE_UNKNOWN,
         true, S, false, 4, -1, U, WHY_NO_WORD},
        {"mulligan, no service to the last", M, CAME_NOTHING, false, 0, "", false, STROKE_UNKNOWN, true, S, false, 4,
         -1, U, WHY_NO_WORD},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        StrokeAnswerFacts facts;
        facts.kind = row.kind;
        facts.came = row.came;
        facts.reached = row.reached;
        facts.status = row.status;
        facts.body = StrokeAnswer_Read(row.body);
        facts.lost = row.lost;
        facts.owner = row.owner;
        facts.last = row.last;
        const StrokeAnswerVerdict v = StrokeAnswer_Judge(facts);
        EXPECT_EQ(v.step, row.step);
        EXPECT_EQ(v.serviceWord, row.word);
        if (v.step != VERDICT_SETTLED)
            continue;
        EXPECT_EQ(v.errorKind, row.errorKind);
        EXPECT_EQ(v.why, row.why);
        if (row.kind == REPORT_MULLIGAN)
            EXPECT_EQ(v.mulligan, row.mulligan);
        else
            EXPECT_EQ(v.strokeId, row.strokeId);
    }
}

// The contract tells a service still carrying out a report's first attempt to answer its repeat 503, which the
// game takes as a request not carried out and sends again. A service's 503 in its own JSON, with its "success":
// false, is that pause all the same (the client tells it no word of the service's, not carried out): sent again,
// not a refusal after a lost attempt.
TEST(StrokeAnswerTest, TheServicesOwn503ToARepeatIsSentAgain)
{
    for (const int kind : {REPORT_CREATE, REPORT_FINALIZE, REPORT_MULLIGAN})
    {
        SCOPED_TRACE(kind);
        StrokeAnswerFacts facts;
        facts.kind = kind;
        facts.came = CAME_STAND_IN;
        facts.reached = false;
        facts.status = 503;
        facts.body = StrokeAnswer_Read(R"({"success": false, "error": "the first attempt is still under way"})");
        facts.lost = true;
        const StrokeAnswerVerdict v = StrokeAnswer_Judge(facts);
        EXPECT_EQ(v.step, VERDICT_SEND_AGAIN) << "settled with kind " << v.errorKind << ", mulligan " << v.mulligan;
    }
}

}  // namespace
