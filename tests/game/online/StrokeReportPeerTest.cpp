// Stroke reports and mulligans through the real service client against a scripted HTTP server on loopback.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Secrets.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/StrokeReport.h"
#include "game/golf/play/TopList.h"
#include "game/online/JsBridgeLimits.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineRound.h"
#include "tests/game/online/GameServiceDouble.h"
#include "tests/game/online/OnlineTestSupport.h"
#include "tests/game/online/ServiceContract.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Wait.h"

namespace
{
// The game's wait for each attempt's answer where a case lets an attempt go unanswered, and a slow service's
// answers within that wait and after it. An answer that comes at once must come within it however slow the
// build or machine: a sanitizer build answers that much later, and its waits are that much longer
// (tests/support/Wait.h); a loaded machine schedules the request's and the answer's threads late, so the wait
// leaves seconds beside the late answer.
constexpr int kShortWaitMs = WaitMs(std::chrono::milliseconds(3000));
constexpr int kLateMs = WaitMs(std::chrono::milliseconds(300));
constexpr int kAfterWaitMs = WaitMs(std::chrono::milliseconds(4000));

// One answer of the scripted service to one attempt.
struct Reply
{
    Reply(const char* t, int st = 200, bool pg = false) : text(t), status(st), page(pg) {}
    const char* text;  // null: the connection closed unanswered
    int status;
    bool page;  // text/html
};

class StrokeReportPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gOnlineClient.Connect(mServer.Url().c_str());
        mLink.mLoggedIn = true;
        mLink.mRoundId = 77;
        GolfOnline_Set(&mLink);
        GolfHud_Set(&mHud);
        gPlayerRoster.Load(
            R"(<s><players><p name="Ann" gameid="tok-ann"/><p name="Bob" gameid="tok-bob"/></players></s>)");
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.GetPlayer(1));
        gCourse.mHoles[2].par = 4;
        gCourse.mHoles[2].tees[TEE_YELLOW] = Zek::Vector3(100.0f, 0.0f, 100.0f);
        gCourse.mHoles[2].pin = Zek::Vector3(100.0f, 0.0f, 250.0f);

        ShotSnapshot& s = gPlayerRoster.mSnapshots[gPlayerRoster.mSnapshots.Add(ShotSnapshot())];
        s.hole = 3;
        s.onlineHoleId = 9003;
        s.currentIndex = 1;
        s.entries.Add(ShotSnapshotEntry());
        ShotSnapshotEntry& e = s.entries[s.entries.Add(ShotSnapshotEntry())];
        e.position = Zek::Vector3(100.0f, 0.0f, 100.0f);
        e.surface = -1;
        e.strokes = 0;
        e.strokeId = 41;

        CShotData shot;
        shot.launch.ballSpeed = 60.25f;
        shot.launch.clubSpeed = 40.5f;
        shot.launch.launchAngle = 75.0f;
        shot.launch.azimuth = -1.5f;
        shot.launch.backSpin = 2999.9f;
        shot.launch.sideSpin = -350.7f;
        shot.club.faceOffset = 0.004f;
        mHud.ShowShotData(shot);
    }
    void TearDown() override
    {
        gPlayerRoster.Clear();
        // The balls loaded the golf materials; the game's shutdown unloads them.
        Golf_UnloadContent();
        gCourse.mHoles[2] = CourseHole();
        GolfOnline_Set(nullptr);
        GolfHud_Set(nullptr);
    }

    // A report as the frames after it see it: queued, sent by the worker, its answer applied; the outcome
    // goes into the context as a report answered at once would have it.
    static void Report(bool pending, StrokeReportContext& ctx)
    {
        ReportStroke(pending, ctx);
        ASSERT_TRUE(SettleOnline());
        StrokeReportOutcome outcome;
        if (!ctx.answered && StrokeReports_TakeOutcome(outcome, ctx.report))
        {
            ctx.answered = true;
            ctx.failed = outcome.failed;
            ctx.errorKind = outcome.errorKind;
        }
    }
    // Bob's shot between his turn's snapshot and the newest one, which holds the stroke's id (41): the
    // shot a mulligan takes back.
    static void BobsShotBeforeTheNewestSnapshot()
    {
        ShotSnapshot turn = gPlayerRoster.mSnapshots[0];
        turn.entries[1].strokeId = -1;
        gPlayerRoster.mSnapshots[0].entries[1].strokes = 1;
        gPlayerRoster.mSnapshots[0].entries[1].shots = 1;
        gPlayerRoster.mSnapshots.InsertAt(0, turn);
    }
    // The server's answers to the attempts to come, in order.
    void Script(const std::vector<Reply>& answers)
    {
        for (const Reply& a : answers)
        {
            if (!a.text)
                mServer.Drop();
            else if (a.page)
                mServer.AnswerPage(a.text, a.status);
            else
                mServer.Answer(a.text, a.status);
        }
    }
    // The mulligan's answer once it has come.
    static bool Mulligan()
    {
        const int report = RequestMulligan();
        EXPECT_TRUE(SettleOnline());
        return report != 0 && StrokeReports_MulliganAnswer(report) == 1;
    }

    static std::vector<std::string> Members(const cJSON* object)
    {
        std::vector<std::string> names;
        for (const cJSON* m = object ? object->child : nullptr; m; m = m->next)
            names.push_back(m->string);
        return names;
    }

    HttpTestServer mServer;
    COnlineGolfLink mLink;
    CGolfHudRecorder mHud;
};
}  // namespace

TEST_F(StrokeReportPeerTest, CreateThenFinalizeWithExactPathsAndMembers)
{
    mServer.Answer(R"({"success": true, "data": {"id": 555}})");
    mServer.Answer(R"({"success": true, "data": {"id": 556}})");
    StrokeReportContext ctx;
    ctx.club = 24;
    ctx.aimHeading = 90.0f;
    Report(true, ctx);
    EXPECT_FALSE(ctx.failed);
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    EXPECT_EQ(bob.pendingStrokeId, 555);

    bob.strokes = 1;
    ctx.ballPosition = Zek::Vector3(100.0f, 0.0f, 240.0f);
    ctx.ballCarry = 131.9f;
    ctx.distanceToPin = 10.259f;
    mHud.mTotalDistance = 140.004f;
    Report(false, ctx);
    EXPECT_FALSE(ctx.failed);
    EXPECT_EQ(bob.onlineStrokeId, 556);
    EXPECT_EQ(bob.reportedStrokes, 1);

    const auto requests = mServer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].verb, "POST");
    EXPECT_EQ(requests[0].path, "/v1/rounds/77/pending-strokes");
    EXPECT_EQ(requests[0].token, "tok-bob");
    EXPECT_EQ(requests[1].verb, "PATCH");
    EXPECT_EQ(requests[1].path, "/v1/rounds/77/pending-strokes/555/finalize");

    cJSON* create = cJSON_Parse(requests[0].body.c_str());
    const cJSON* data = cJSON_GetObjectItem(create, "data");
    EXPECT_EQ(Members(create), (std::vector<std::string>{"data"}));
    EXPECT_EQ(Members(data), (std::vector<std::string>{"hole_id", "preconditions", "stroke_data"}));
    const cJSON* pre = cJSON_GetObjectItem(data, "preconditions");
    EXPECT_EQ(Members(pre), (std::vector<std::string>{"coordinates", "surface_type", "distance_to_hole"}));
    EXPECT_STREQ(cJSON_GetObjectItem(pre, "coordinates")->valuestring, "100.0,0.0,100.0");
    EXPECT_EQ(cJSON_GetObjectItem(pre, "surface_type")->valueint, 10);  // the tee shot
    EXPECT_EQ(cJSON_GetObjectItem(pre, "distance_to_hole")->valueint, 15000);
    const cJSON* stroke = cJSON_GetObjectItem(data, "stroke_data");
    EXPECT_EQ(Members(stroke),
              (std::vector<std::string>{"club_speed", "ball_speed", "launch_angle", "azimuth", "back_spin", "side_spin",
                                        "club", "aim_at_launch", "club_path_deg", "club_face_angle_deg",
                                        "club_attack_deg", "club_centeredness_mm"}));
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(stroke, "launch_angle")->valuedouble, 60.0);
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(stroke, "back_spin")->valuedouble, 2999.0);
    EXPECT_DOUBLE_EQ(cJSON_GetObjectItem(stroke, "side_spin")->valuedouble, -350.0);
    EXPECT_EQ(cJSON_GetObjectItem(stroke, "club")->valueint, 140);
    EXPECT_EQ(cJSON_GetObjectItem(data, "hole_id")->valueint, 9003);
    cJSON_Delete(create);

    cJSON* finalize = cJSON_Parse(requests[1].body.c_str());
    const cJSON* result = cJSON_GetObjectItem(cJSON_GetObjectItem(finalize, "data"), "stroke_result");
    EXPECT_EQ(Members(result),
              (std::vector<std::string>{"total_distance", "distance_to_hole", "hole_completed", "ball_max_height",
                                        "carry_distance", "surface_type", "coordinates", "num_strokes"}));
    EXPECT_EQ(cJSON_GetObjectItem(result, "total_distance")->valueint, 14000);
    EXPECT_EQ(cJSON_GetObjectItem(result, "distance_to_hole")->valueint, 1025);
    EXPECT_EQ(cJSON_GetObjectItem(result, "carry_distance")->valueint, 131);
    EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(result, "hole_completed")));
    EXPECT_EQ(cJSON_GetObjectItem(result, "num_strokes")->valueint, 1);
    cJSON_Delete(finalize);
}

TEST_F(StrokeReportPeerTest, ConcededHoleFinalizesCompletedWithReason)
{
    mServer.Answer(R"({"success": true})");
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    bob.pendingStrokeId = 555;  // the conceded stroke, created before
    bob.strokes = 3;
    bob.strokeReason = STROKE_REASON_PICKED_UP;
    bob.reportedStrokes = 5;
    bob.strokesBeforePickup = 3;
    StrokeReportContext ctx;
    ctx.ballCarry = 20.0f;
    Report(false, ctx);
    EXPECT_FALSE(ctx.failed);
    EXPECT_TRUE(ctx.carryCleared);
    cJSON* body = cJSON_Parse(mServer.Requests().at(0).body.c_str());
    const cJSON* result = cJSON_GetObjectItem(cJSON_GetObjectItem(body, "data"), "stroke_result");
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(result, "hole_completed")));
    EXPECT_EQ(cJSON_GetObjectItem(result, "num_stroke_reason")->valueint, 10);
    EXPECT_EQ(cJSON_GetObjectItem(result, "num_strokes")->valueint, 2);
    EXPECT_EQ(cJSON_GetObjectItem(result, "carry_distance")->valueint, 0);
    cJSON_Delete(body);
    EXPECT_EQ(mServer.Requests().at(0).path, "/v1/rounds/77/pending-strokes/555/finalize");
}

// The service's word decides a report: an unsuccessful answer, or one the game cannot read, fails it with its
// kind. One that brought no answer is not failed on a guess: an attempt that may have reached the service is
// asked again as it was, one that reached none is sent again once the service is there; the report fails only
// once that is settled, and offline nothing is sent.
TEST_F(StrokeReportPeerTest, FailedReportsShowTheirKindAndTheUnansweredAreAskedAgain)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> answers;  // one per attempt; null: the server closes the connection unanswered
        int kind;                          // -1: not failed
        size_t attempts;
    };
    const Case cases[] = {
        {"unsuccessful", {R"({"success": false})"}, 3, 1},
        {"no success member, asked again", {R"({"data": {"id": 3}})", "{}", R"({"status": "ok"})"}, 4,
         size_t(kReportMaxAttempts)},
        {"not JSON, asked again", {"not json", "not json", "not json"}, 4, size_t(kReportMaxAttempts)},
        {"closed, then answered", {nullptr, R"({"success": true, "data": {"id": 8}})"}, -1, 2},
        {"closed, then refused: the first attempt may have created it", {nullptr, R"({"success": false})"}, 4, 2},
        {"never answered", {nullptr, nullptr, nullptr}, 4, size_t(kReportMaxAttempts)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mServer.Clear();
        for (const char* answer : c.answers)
        {
            if (answer)
                mServer.Answer(answer);
            else
                mServer.Drop();
        }
        // Answers in the service's place are asked again until the round's further attempts are spent (lowered
        // here to the attempts the row scripts).
        StrokeReports_SetRoundBudget(kReportMaxAttempts - 1);
        StrokeReportContext ctx;
        Report(true, ctx);
        EXPECT_EQ(ctx.failed, c.kind != -1);
        EXPECT_EQ(ctx.errorKind, c.kind);
        const auto sent = mServer.Requests();
        ASSERT_EQ(sent.size(), c.attempts);
        for (const auto& r : sent)
        {
            EXPECT_EQ(r.body, sent[0].body) << "every attempt is the same request";
            EXPECT_EQ(r.Header("Idempotency-Key"), sent[0].Header("Idempotency-Key")) << "under the same name";
        }
        EXPECT_EQ(sent[0].Header("Idempotency-Key").size(), 36u);
    }

    StrokeReports_SetRoundBudget(0);

    // No service there: nothing failed yet; it waits, shown as not reached, and goes once the service is up.
    TestOnlineClock clock;
    const std::string dead = HttpTestServer::DeadUrl();
    gOnlineClient.Connect(dead.c_str());
    StrokeReportContext ctx;
    ReportStroke(true, ctx);
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        ASSERT_TRUE(WaitFor(
            [&]
            {
                StrokeReports_Update();
                return gOnlineClient.WaitIdle(0) && StrokeReports_Trouble() == REPORTS_UNREACHED;
            },
            std::chrono::milliseconds(30000)));
        clock.Advance(16.0);
    }
    EXPECT_FALSE(StrokeReports_IsIdle());
    StrokeReportOutcome outcome;
    EXPECT_FALSE(StrokeReports_TakeOutcome(outcome, ctx.report));
    HttpTestServer later(false, std::atoi(dead.c_str() + dead.rfind(':') + 1));
    later.Answer(R"({"success": true, "data": {"id": 77}})");
    later.Start();
    // The last attempt may have been told unreached after the clock last moved: its pause runs from then, by the
    // test's clock, which moves on until the report has gone.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            clock.Advance(16.0);
            return SettleOnline(1000);
        },
        std::chrono::milliseconds(30000)));
    ASSERT_TRUE(StrokeReports_TakeOutcome(outcome, ctx.report));
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(gPlayerRoster.GetPlayer(1).pendingStrokeId, 77);
    EXPECT_EQ(later.Requests().size(), 1u);
    EXPECT_EQ(StrokeReports_Trouble(), REPORTS_FINE);
    gOnlineClient.Connect(mServer.Url().c_str());

    // Offline nothing is sent.
    mServer.Clear();
    mLink.mLoggedIn = false;
    Report(true, ctx);
    EXPECT_FALSE(ctx.failed);
    EXPECT_TRUE(mServer.Requests().empty());
}

// The id the service gives a stroke, read by its name wherever "data" and its "id" stand among other members, names
// the stroke only when the game can hold it as it is: a whole number as a JSON number or a string of its decimal
// digits. One the game would cut or round (past the int range, fractional, negative) or of any other form would
// name another of the service's strokes, which the next finalize or mulligan would close or cancel: such an id
// names none, with a line that says what stood at data.id. The finalize of a create that named none is not sent,
// and its line says what the create's answer held.
TEST_F(StrokeReportPeerTest, OnlyAnIdTheGameCanHoldNamesAStroke)
{
    struct Case
    {
        const char* id;  // as the answer spells it
        int held;        // the id the game keeps; -1 none
    };
    const Case cases[] = {
        {"0", 0},           {"2147483647", 2147483647},
        {"9001.0", 9001},   {R"("9001")", 9001},
        {R"("0")", 0},      {"2147483648", -1},
        {"3000000001", -1}, {"9001.5", -1},
        {"-3", -1},         {"1e400", -1},
        {R"("007")", -1},   {R"("9001a")", -1},
        {R"("-9")", -1},    {"null", -1},
        {"[9001]", -1},     {R"({"id": 9001})", -1},
    };
    // The Part's own form, and a service's library writing its members in its own order beside others.
    const char* const forms[] = {R"({"success": true, "data": {"id": @}})",
                                 R"({"data": {"round_id": 77, "hole_id": 9003, "id": @}, "success": true})"};
    LogCapture log;
    for (const char* form : forms)
        for (const Case& c : cases)
        {
            std::string answer = form;
            answer.replace(answer.find('@'), 1, c.id);
            SCOPED_TRACE(answer);
            CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
            bob.onlineStrokeId = -1;
            // The create's id names the stroke its finalize closes; a finalize of a create that named none is not
            // sent, and says why.
            // The finalize's answer is scripted too: a 404 for it, come back before the frame that queued it looks,
            // would fail the report.
            mServer.Clear();
            mServer.Answer(answer);
            mServer.Answer(answer);
            log.Start();
            StrokeReportContext ctx;
            Report(true, ctx);
            EXPECT_EQ(bob.pendingStrokeId, c.held);
            EXPECT_EQ(log.Has("named no stroke id the game can read at data.id (found "), c.held < 0) << log.Text();
            Report(false, ctx);
            EXPECT_EQ(mServer.Requests().size(), c.held < 0 ? 1u : 2u);
            EXPECT_EQ(ctx.failed, c.held < 0) << ctx.errorKind;
            if (c.held < 0)
            {
                EXPECT_EQ(ctx.errorKind, 4);
                EXPECT_TRUE(log.Has("finalize not sent: the game service's answer to its create (HTTP 200, "
                                    "\"success\": true) named no stroke id the game can read at data.id (found "))
                    << log.Text();
            }
            log.Stop();
            // The finalize's names the stroke a mulligan cancels.
            mServer.Clear();
            mServer.Answer(R"({"success": true, "data": {"id": 5}})");
            mServer.Answer(answer);
            Report(true, ctx);
            Report(false, ctx);
            EXPECT_EQ(bob.onlineStrokeId, c.held);
            const auto sent = mServer.Requests();
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[1].path, "/v1/rounds/77/pending-strokes/5/finalize");
        }
}

TEST_F(StrokeReportPeerTest, MulliganOnlyWithTheServicesYes)
{
    BobsShotBeforeTheNewestSnapshot();
    struct Case
    {
        std::vector<Reply> answers;  // one per attempt
        int answer;
    };
    const Reply lost = {nullptr};
    const Reply p504 = {"<html><h1>504 Gateway Time-out</h1></html>", 504, true};
    const Case cases[] = {
        {{R"({"success": true})"}, MULLIGAN_GRANTED},
        {{R"({"success": false})"}, MULLIGAN_REFUSED},
        // "success" is read by its name, wherever it stands.
        {{R"({"data": 1, "success": true})"}, MULLIGAN_GRANTED},
        {{R"({"message": "stroke cancelled", "data": {"id": 41}, "success": true})"}, MULLIGAN_GRANTED},
        {{R"({"error": "not allowed", "success": false})"}, MULLIGAN_REFUSED},
        // A "success" that is no true or false is no word of the service's (a stand-in's JSON): asked again as it
        // was; the service's word then decides, and without it the game cannot learn what was done.
        {{R"({"success": "true"})", R"({"success": true})"}, MULLIGAN_GRANTED},
        {{R"({"success": 1})", R"({"success": false})"}, MULLIGAN_UNKNOWN},
        {{R"({"success": "true"})", R"({"success": 1})", "{}"}, MULLIGAN_UNKNOWN},
        {{R"({"success": true, "success": false})"}, MULLIGAN_GRANTED},
        {{lost, {R"({"success": true})"}}, MULLIGAN_GRANTED},  // asked again: granted then
        // Refused when asked again for another reason: the first may have cancelled it. The game cannot learn
        // which.
        {{lost, {R"({"success": false})"}}, MULLIGAN_UNKNOWN},
        {{lost, {R"({"success": false, "error": "bad request"})", 400}}, MULLIGAN_UNKNOWN},
        {{lost, lost, lost}, MULLIGAN_UNKNOWN},
        // Refused because the stroke is not there, whatever the page: at the first attempt nothing was cancelled;
        // asked again after an attempt that may have been carried out, that attempt cancelled it.
        {{{R"({"success": false})", 404}}, MULLIGAN_REFUSED},
        {{{"<html>Not Found</html>", 404, true}}, MULLIGAN_REFUSED},
        {{lost, {R"({"success": false})", 404}}, MULLIGAN_GRANTED},
        {{lost, {R"({"success": false, "error": "cancelled"})", 409}}, MULLIGAN_GRANTED},
        {{lost, {"<html>Gone</html>", 410, true}}, MULLIGAN_GRANTED},
        {{p504, {"Not Found", 404}}, MULLIGAN_GRANTED},
    };
    for (const Case& c : cases)
    {
        mServer.Clear();
        Script(c.answers);
        SCOPED_TRACE(c.answers.size());
        // The further attempts the rows script at most.
        StrokeReports_SetRoundBudget(2);
        const int report = RequestMulligan();
        ASSERT_NE(report, 0);
        ASSERT_TRUE(SettleOnline());
        EXPECT_EQ(StrokeReports_MulliganAnswer(report), c.answer);
        const auto requests = mServer.Requests();
        ASSERT_EQ(requests.size(), c.answers.size());
        for (const auto& request : requests)
        {
            EXPECT_EQ(request.verb, "PATCH");
            EXPECT_EQ(request.path, "/v1/rounds/77/strokes/41/mulligan ");
            EXPECT_EQ(request.token, "tok-bob");
            EXPECT_TRUE(request.body.empty());
            EXPECT_EQ(request.Header("Idempotency-Key"), requests[0].Header("Idempotency-Key"))
                << "every attempt carries the mulligan's name";
        }
        EXPECT_EQ(requests[0].Header("Idempotency-Key").size(), 36u);
    }
    StrokeReports_SetRoundBudget(0);
    // The service gave the shot no id of its own: on the player's first shot there is no stroke to name
    // (never stroke 0), and later the id Bob held before it names his stroke before, which the game keeps.
    // Nothing is sent; neither without a shot between the snapshots.
    LogCapture log;
    log.Start();
    gPlayerRoster.mSnapshots[1].entries[1].strokeId = -1;
    mServer.Clear();
    EXPECT_EQ(RequestMulligan(), 0);
    EXPECT_TRUE(log.Has("Mulligan refused: the game service gave Bob's last stroke no id")) << log.Text();
    gPlayerRoster.mSnapshots[0].entries[1].strokeId = 40;
    gPlayerRoster.mSnapshots[1].entries[1].strokeId = 40;
    EXPECT_EQ(RequestMulligan(), 0);
    gPlayerRoster.mSnapshots[1].entries[1].shots = 0;
    gPlayerRoster.mSnapshots[1].entries[1].strokeId = 41;
    EXPECT_EQ(RequestMulligan(), 0);
    EXPECT_TRUE(log.Has("Mulligan refused: no shot of this hole to take back")) << log.Text();
    ASSERT_TRUE(SettleOnline());
    EXPECT_TRUE(mServer.Requests().empty());
    log.Stop();
}

// A 404, 409 or 410 says that what the request names is not there, whoever's page it comes in (the service's
// JSON, its framework's JSON without "success", an HTML page, no body): the attempt it answers carried nothing
// out. At a finalize's or a mulligan's first attempt it is the refusal, at once: the finalize fails as refused
// (the service holds the stroke only pending), the mulligan is refused. Only after an attempt that may have been
// carried out does it tell that that attempt was: the finalize done, the mulligan granted.
TEST_F(StrokeReportPeerTest, ANotThereAnswerIsARefusalUnlessAnEarlierAttemptMayHaveActed)
{
    BobsShotBeforeTheNewestSnapshot();
    struct Row
    {
        const char* what;
        bool mulligan;               // else a finalize
        std::vector<Reply> answers;  // one per attempt
        int expected;                // finalize: the failure kind, -1 done; mulligan: its MulliganAnswer
    };
    const Reply lost = {nullptr, 0, false};
    const Reply p504 = {"<html><h1>504 Gateway Time-out</h1></html>", 504, true};
    const Reply framework404 = {R"({"detail": "Not Found"})", 404, false};
    const Reply page404 = {"<html><h1>404 Not Found</h1></html>", 404, true};
    const Reply page409 = {"<html><h1>409 Conflict</h1></html>", 409, true};
    const Reply bare410 = {"", 410, false};
    const Row rows[] = {
        {"a finalize refused 404 by the service's JSON", false, {{R"({"success": false})", 404, false}}, 3},
        {"a finalize refused 404 by its framework's JSON", false, {framework404}, 3},
        {"a finalize refused by a 404 page", false, {page404}, 3},
        {"a finalize refused by a 409 page", false, {page409}, 3},
        {"a finalize refused by a bodiless 410", false, {bare410}, 3},
        {"a finalize closed, then a 404 page", false, {lost, page404}, -1},
        {"a finalize hidden by a 504 page, then a framework's 409", false, {p504, {R"({"detail": "x"})", 409, false}},
         -1},
        {"a mulligan refused 404 by its framework's JSON", true, {framework404}, MULLIGAN_REFUSED},
        {"a mulligan refused by a bodiless 410", true, {bare410}, MULLIGAN_REFUSED},
        {"a mulligan closed, then a bodiless 410", true, {lost, bare410}, MULLIGAN_GRANTED},
    };
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        mServer.Clear();
        Script(row.answers);
        // Every attempt past those the row scripts would meet the unscripted path's bodiless 404.
        StrokeReports_SetRoundBudget(2);
        if (row.mulligan)
        {
            const int report = RequestMulligan();
            ASSERT_NE(report, 0);
            ASSERT_TRUE(SettleOnline());
            EXPECT_EQ(StrokeReports_MulliganAnswer(report), row.expected);
        }
        else
        {
            // A stroke pending at the service from before (a resumed round's).
            bob.pendingStrokeId = 555;
            bob.strokes = 1;
            StrokeReportContext ctx;
            Report(false, ctx);
            EXPECT_EQ(ctx.failed, row.expected != -1);
            EXPECT_EQ(ctx.errorKind, row.expected);
        }
        EXPECT_EQ(mServer.Requests().size(), row.answers.size());
    }
    StrokeReports_SetRoundBudget(0);
}

// A create whose answer a 504 page hid, refused when asked again by a service that keeps one pending stroke per
// player: the stroke its refusal names ("data" "id", read by name, as a JSON number or a string of its digits) is
// this stroke only when the game can hold the id as it is and knows it as no other stroke of the round: not a stroke
// of the player's before this one, not another player's pending stroke (made in this round or before it), not one the
// game has finalized. Any other names none, and the create fails in its own words (the service kept the try).
TEST_F(StrokeReportPeerTest, AHiddenCreatesRefusalNamesItsStrokeOnlyByAnIdTheGameKnowsAsNoOther)
{
    enum Known
    {
        NONE,
        BOBS_BEFORE,           // Bob's pending stroke before this one (his create before, or a resumed round's)
        BOBS_FINALIZED,        // Bob's create before this one made it, its finalize sent
        ANNS_PENDING,          // Ann's create made it
        ANNS_FINALIZED,        // Ann's create made it, and her finalize closed it
        ANNS_RESUMED_PENDING,  // the round began with it pending for Ann
        ANNS_OTHER,            // Ann's create made stroke 8
    };
    struct Row
    {
        const char* data;  // the refusal's "data"
        Known known;
        int held;                     // the pending stroke the game keeps for Bob; -1 none
        const char* whose = nullptr;  // the line's words for the stroke the game knows
    };
    const Row rows[] = {
        {R"({"id": 7})", NONE, 7},
        {R"({"id": 7.0})", NONE, 7},
        {R"({"id": "7"})", NONE, 7},
        {R"({"stroke": 3, "id": 7})", NONE, 7},
        {R"({"id": -7})", NONE, -1},
        {R"({"id": "07"})", NONE, -1},
        {R"({"id": 1099511627776})", NONE, -1},
        {R"({"id": 7.5})", NONE, -1},
        {R"({"id": {"id": 7}})", NONE, -1},
        {"[7]", NONE, -1},
        {R"({"id": 7})", BOBS_BEFORE, -1, "a stroke of the player's before this one"},
        {R"({"id": "7"})", BOBS_FINALIZED, -1, "a stroke of the player's before this one"},
        {R"({"id": 7})", ANNS_PENDING, -1, "another player's pending stroke"},
        {R"({"id": 7})", ANNS_FINALIZED, -1, "a stroke of another player's that the game has finalized"},
        {R"({"id": 7})", ANNS_RESUMED_PENDING, -1, "another player's pending stroke"},
        {R"({"id": 7})", ANNS_OTHER, 7},
    };
    CGolfPlayer& ann = gPlayerRoster.GetPlayer(0);
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    ShotSnapshot& snapshot = gPlayerRoster.mSnapshots[0];
    // A stroke of the player's made at the service: created with the id, and finalized when asked.
    const auto stroke = [&](CGolfPlayer& p, int index, const char* id, bool finalized)
    {
        gPlayerRoster.SetCurrentPlayer(&p);
        snapshot.currentIndex = index;
        mServer.Answer(std::string(R"({"data": {"id": )") + id + R"(}, "success": true})");
        if (finalized)
            mServer.Answer(R"({"success": true, "data": {"id": 900}})");
        StrokeReportContext made;
        Report(true, made);
        if (finalized)
            Report(false, made);
        gPlayerRoster.SetCurrentPlayer(&bob);
        snapshot.currentIndex = 1;
    };
    LogCapture log;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.data) + ", known " + std::to_string(row.known));
        // A round of its own: the strokes known are those of the round's reports.
        GolfOnline_Set(nullptr);
        GolfOnline_Set(&mLink);
        ann.pendingStrokeId = bob.pendingStrokeId = -1;
        mServer.Clear();
        if (row.known == BOBS_BEFORE)
            bob.pendingStrokeId = 7;
        else if (row.known == BOBS_FINALIZED)
            stroke(bob, 1, "7", true);
        else if (row.known == ANNS_PENDING || row.known == ANNS_FINALIZED)
            stroke(ann, 0, "7", row.known == ANNS_FINALIZED);
        else if (row.known == ANNS_RESUMED_PENDING)
            ann.pendingStrokeId = 7;
        else if (row.known == ANNS_OTHER)
            stroke(ann, 0, "8", false);
        mServer.Clear();
        mServer.AnswerPage("<html><h1>504 Gateway Time-out</h1></html>", 504);
        mServer.Answer(std::string(R"({"success": false, "error": "a stroke is already pending", "data": )") +
                           row.data + "}",
                       409);
        StrokeReports_SetRoundBudget(1);
        log.Start();
        StrokeReportContext ctx;
        Report(true, ctx);
        EXPECT_EQ(bob.pendingStrokeId, row.held);
        EXPECT_EQ(ctx.errorKind, row.held >= 0 ? -1 : kReportKeptEarlierTry);
        EXPECT_EQ(mServer.Requests().size(), 2u);
        if (row.whose)
        {
            EXPECT_TRUE(log.Has("for Bob not settled: the game service names stroke 7, " + std::string(row.whose) +
                                ", as the one it keeps pending (HTTP 409)"))
                << log.Text();
        }
        // Its finalize has nothing of its own to name: not sent, and the line says why.
        if (row.held < 0)
        {
            Report(false, ctx);
            EXPECT_EQ(ctx.errorKind, kReportKeptEarlierTry);
            EXPECT_EQ(mServer.Requests().size(), 2u);
            EXPECT_TRUE(log.Has("finalize not sent: the game service kept an earlier try of its create")) << log.Text();
        }
        log.Stop();
    }
    StrokeReports_SetRoundBudget(0);
}

TEST_F(StrokeReportPeerTest, ClientSendsHeadersAndKeepsTokensOnOneLine)
{
    mServer.Answer("{}");
    mServer.Answer(R"({"success": true})");
    Zek::CStr response;
    gGameIdentifier = "game-id";
    ASSERT_TRUE(gOnlineClient.Request("/a b?x=1", "", response, "", ONLINE_GET, true));
    EXPECT_STREQ(response.GetBuffer(), "{}");
    ASSERT_TRUE(gOnlineClient.Request("/p", "{\"k\":1}", response, "t1\r\nX-Evil: 1", 5, true));
    const auto requests = mServer.Requests();
    EXPECT_EQ(requests[0].verb, "GET");
    EXPECT_EQ(requests[0].target, "/a%20b?x=1");
    EXPECT_EQ(requests[0].token, "game-id");
    EXPECT_EQ(requests[1].verb, "POST");
    EXPECT_EQ(requests[1].token, "t1");
    EXPECT_EQ(requests[1].body, "{\"k\":1}");
    gGameIdentifier.Clear();

    // Plain http only to loopback: the token never crosses a network in clear.
    for (const char* url : {"http://example.invalid", "http://127.0.0.1.example.invalid:1", "ftp://127.0.0.1"})
    {
        gOnlineClient.Connect(url);
        EXPECT_FALSE(gOnlineClient.Request("/x", "", response, "tok", ONLINE_POST, true)) << url;
    }
    gOnlineClient.Connect(mServer.Url().c_str());

    // Without authorise no header is sent (the unscripted path's bodiless 404 is no word of the service's).
    mServer.Clear();
    EXPECT_FALSE(gOnlineClient.Request("/none", "", response, "tok", ONLINE_POST, false));
    EXPECT_EQ(gOnlineClient.GetLastStatus(), 404);
    EXPECT_FALSE(mServer.Requests().at(0).hasAuthorization);
}

// Only the service's word decides a report, whatever its status: its yes, or its no (kind 3). What answers in
// its place decides nothing: after a proxy's 503 page or a gateway's 429, which the service never saw, the
// report is sent again; after a 502 page (a proxy answers it too when the service closed the connection after
// reading the request), a 504 page, a 500 without the service's body, a redirect, a page that is not JSON or
// JSON without the service's "success", which may come after the service carried it out, it is asked again as
// the same request, and a no then may be the service refusing what that attempt did: not settled (kind 4). Each
// attempt is a line.
TEST_F(StrokeReportPeerTest, OnlyTheServicesWordDecidesAReport)
{
    struct Answer
    {
        int status;
        const char* text;
        bool page;     // text/html
        bool service;  // the service's own word
    };
    const Answer yes = {200, R"({"success": true, "data": {"id": 5}})", false, true};
    const Answer no = {422, R"({"success": false})", false, true};
    // A service that keeps one pending stroke per player refuses another create, naming that stroke or not.
    const Answer pendingNamed = {409, R"({"success": false, "error": "a stroke is already pending", "data": {"id": 7}})",
                                 false, true};
    const Answer pending = {409, R"({"success": false, "error": "a stroke is already pending"})", false, true};
    const Answer pendingPage = {409, "<html>Conflict</html>", true, false};
    const Answer p502 = {502, "<html><h1>502 Bad Gateway</h1></html>", true, false};
    const Answer p503 = {503, "<html><h1>503 Service Temporarily Unavailable</h1></html>", true, false};
    const Answer p504 = {504, "<html><h1>504 Gateway Time-out</h1></html>", true, false};
    const Answer gateway429 = {429, R"({"message": "API rate limit exceeded"})", false, false};
    const Answer bare500 = {500, "", false, false};
    const Answer text500 = {500, "Internal error", false, false};
    const Answer portal = {200, "<html>Welcome</html>", true, false};
    const Answer redirect = {302, "<html>Moved</html>", true, false};
    const Answer gatewayJson = {404, R"({"message": "no Route matched with those values"})", false, false};
    const Answer empty = {200, "{}", false, false};
    struct Case
    {
        const char* what;
        std::vector<Answer> answers;  // one per attempt
        int kind;                     // -1: not failed
        int status;                   // of the last answer
    };
    const Case cases[] = {
        {"the service's yes", {yes}, -1, 200},
        {"the service's yes, 201", {{201, R"({"success": true, "data": {"id": 6}})", false, true}}, -1, 201},
        {"the service's no, 401", {{401, R"({"success": false, "error": "token"})", false, true}}, 3, 401},
        {"the service's no, 500 with its body", {{500, R"({"success": false})", false, true}}, 3, 500},
        {"a 502 page, then the service", {p502, yes}, -1, 200},
        {"a 503 page, then the service", {p503, yes}, -1, 200},
        {"a 429, then the service", {gateway429, yes}, -1, 200},
        {"a 504 page, then the service", {p504, yes}, -1, 200},
        {"a 500 without a body, then the service", {bare500, yes}, -1, 200},
        {"a 500 in words, then the service", {text500, yes}, -1, 200},
        {"a page not JSON, then the service", {portal, yes}, -1, 200},
        {"a 503 page, then the service's no", {p503, no}, 3, 422},
        {"a 504 page, then the service's no", {p504, no}, 4, 422},
        {"504 pages to the end", {p504, p504, p504}, 4, 504},
        {"a 502 page, then the service's no", {p502, no}, 4, 422},
        {"502 pages to the end", {p502, p502, p502}, 4, 502},
        {"a redirect, then the service", {redirect, yes}, -1, 200},
        {"a redirect, then the service's no", {redirect, no}, 4, 422},
        {"a gateway's JSON, then the service's no", {gatewayJson, no}, 4, 422},
        // Its earlier try pending at the service, which names it: that is this stroke. Unnamed, the game cannot
        // finalize it, and says so. The same refusal before anything may have been carried out is a refusal.
        {"a 504 page, then the pending stroke named", {p504, pendingNamed}, -1, 409},
        {"a 500 without a body, then the pending stroke named", {bare500, pendingNamed}, -1, 409},
        {"a 504 page, then a stroke pending unnamed", {p504, pending}, kReportKeptEarlierTry, 409},
        {"a page not JSON, then a conflict page", {portal, pendingPage}, kReportKeptEarlierTry, 409},
        {"a 503 page, then a stroke pending unnamed", {p503, pending}, 3, 409},
        {"a conflict page at once", {pendingPage}, 3, 409},
        {"an empty object, then the service", {empty, yes}, -1, 200},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mServer.Clear();
        for (const Answer& a : c.answers)
        {
            if (a.page)
                mServer.AnswerPage(a.text, a.status);
            else
                mServer.Answer(a.text, a.status);
        }
        log.Start();
        // Pages in the service's place are asked again until the round's further attempts are spent (lowered
        // here to those the longest row scripts). Each row is the player's first stroke, of a round of its own: a
        // stroke an earlier row's service named is not one the game knows.
        GolfOnline_Set(nullptr);
        GolfOnline_Set(&mLink);
        StrokeReports_SetRoundBudget(2);
        gPlayerRoster.GetPlayer(1).pendingStrokeId = -1;
        StrokeReportContext ctx;
        Report(true, ctx);
        EXPECT_EQ(ctx.failed, c.kind != -1);
        EXPECT_EQ(ctx.errorKind, c.kind);
        EXPECT_EQ(gOnlineClient.GetLastStatus(), c.status);
        const auto sent = mServer.Requests();
        ASSERT_EQ(sent.size(), c.answers.size());
        for (const auto& r : sent)
        {
            EXPECT_EQ(r.body, sent[0].body) << "every attempt is the same request";
            EXPECT_EQ(r.Header("Idempotency-Key"), sent[0].Header("Idempotency-Key")) << "under the same name";
        }
        if (c.kind == -1)
        {
            EXPECT_EQ(gPlayerRoster.GetPlayer(1).pendingStrokeId, c.status == 409 ? 7 : c.status == 201 ? 6 : 5);
        }
        size_t inItsPlace = 0;
        for (const Answer& a : c.answers)
            inItsPlace += a.service ? 0 : 1;
        const std::string text = log.Text();
        size_t lines = 0;
        for (size_t at = text.find("no word of the service's"); at != std::string::npos;
             at = text.find("no word of the service's", at + 1))
            ++lines;
        EXPECT_EQ(lines, inItsPlace) << text;
        if (c.kind == 4)
        {
            EXPECT_TRUE(log.Has("not settled") || log.Has("no answer came after the last attempt")) << log.Text();
        }
        if (c.kind == kReportKeptEarlierTry)
        {
            EXPECT_TRUE(log.Has("Stroke report /v1/rounds/77/pending-strokes of round 77 for Bob not settled: the "
                                "game service kept an earlier try of this stroke"))
                << log.Text();
        }
        log.Stop();
    }
    StrokeReports_SetRoundBudget(0);
}

// A service that holds each answer until the test lets it go: the golf logic's frames keep returning while
// a report waits, a finalize made meanwhile waits its turn and is sent with the stroke id the create's
// answer gave, every report reaches the service once and in the order the game made it, and a failure
// that comes on a later frame still blocks input and shows its panel.
TEST_F(StrokeReportPeerTest, ASlowServiceHoldsNoFrameAndGetsEveryReportOnceInOrder)
{
    class BareLogic : public CGolfLogic
    {
    public:
        void GameStep(float) override {}
    } logic;
    // Frames until the condition holds (a minute at most: a hang's safety net); between frames the test waits
    // for the client, 10 ms at most.
    const auto framesUntil = [&](const std::function<bool()>& done)
    {
        const auto end = WaitDeadline(std::chrono::seconds(60));
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            logic.Update(1.0f / 60.0f);
            gOnlineClient.WaitIdle(10);
        }
        return done();
    };
    const auto requests = [&] { return mServer.Requests().size(); };
    mServer.Hold(R"({"success": true, "data": {"id": 555}})");
    mServer.Hold(R"({"success": true, "data": {"id": 556}})");
    mServer.Hold(R"({"success": false})");
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);

    logic.ReportStroke(true);
    ASSERT_TRUE(framesUntil([&] { return requests() == 1u; }));
    // The finalize is made while the create waits for its answer; frames go on meanwhile.
    bob.strokes = 1;
    logic.ReportStroke(false);
    for (int frame = 0; frame < 30; ++frame)
    {
        logic.Update(1.0f / 60.0f);
        EXPECT_FALSE(gOnlineClient.WaitIdle(0)) << "the create is still under way as the frame returns";
    }
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(bob.pendingStrokeId, -1);
    EXPECT_FALSE(logic.IsInputBlocked());

    mServer.Release();
    ASSERT_TRUE(framesUntil([&] { return bob.pendingStrokeId == 555 && requests() == 2u; }));
    EXPECT_EQ(bob.onlineStrokeId, -1);
    mServer.Release();
    ASSERT_TRUE(framesUntil([&] { return bob.onlineStrokeId == 556; }));
    EXPECT_FALSE(logic.mOnlineReportFailed);

    // The next stroke's create fails on a later frame: the panel and blocked input as at once.
    logic.ReportStroke(true);
    ASSERT_TRUE(framesUntil([&] { return requests() == 3u; }));
    EXPECT_FALSE(logic.IsInputBlocked());
    mServer.Release();
    ASSERT_TRUE(framesUntil([&] { return logic.IsInputBlocked(); }));
    EXPECT_TRUE(logic.mOnlineReportFailed);
    EXPECT_EQ(logic.mOnlineReportErrorKind, 3);
    EXPECT_EQ(mHud.Count("ShowOnlineError 1 3"), 1);

    ASSERT_TRUE(SettleOnline());
    const auto sent = mServer.Requests();
    ASSERT_EQ(sent.size(), 3u);
    const char* const verbs[] = {"POST", "PATCH", "POST"};
    const char* const paths[] = {"/v1/rounds/77/pending-strokes", "/v1/rounds/77/pending-strokes/555/finalize",
                                 "/v1/rounds/77/pending-strokes"};
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i].verb, verbs[i]) << i;
        EXPECT_EQ(sent[i].path, paths[i]) << i;
        EXPECT_EQ(sent[i].token, "tok-bob") << i;
    }
    EXPECT_EQ(mServer.Connections(), 3) << "each report on a connection of its own, none sent again";
}

// A finalize whose answer comes after the next turn's snapshot: the snapshot and a mulligan naming it get
// the finalized stroke's id, as if the answer had come at once.
TEST_F(StrokeReportPeerTest, AMulliganNamesTheStrokeWhoseIdCameLate)
{
    mServer.Hold(R"({"success": true, "data": {"id": 900}})");
    mServer.Answer(R"({"success": true})");
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    bob.onlineStrokeId = 41;
    bob.pendingStrokeId = 899;
    gPlayerRoster.mSnapshots[0].entries[1].player = 1;
    bob.strokes = 1;
    StrokeReportContext ctx;
    ReportStroke(false, ctx);
    EXPECT_FALSE(ctx.answered);
    ASSERT_TRUE(WaitFor([&] { return mServer.Requests().size() == 1u; }, std::chrono::milliseconds(10000)));

    // The next snapshot, recorded while the answer is on its way, holds the stroke before and the finalize
    // that will name the new one.
    ShotSnapshot next = gPlayerRoster.mSnapshots[0];
    next.entries[1].strokes = 1;
    next.entries[1].shots = 1;
    next.entries[1].strokeReport = bob.strokeReport;
    ASSERT_EQ(bob.strokeReport, ctx.report);
    gPlayerRoster.mSnapshots.Add(next);
    const int mulligan = RequestMulligan();
    ASSERT_NE(mulligan, 0);
    StrokeReports_Update();
    EXPECT_EQ(StrokeReports_MulliganAnswer(mulligan), -1);

    mServer.Release();
    ASSERT_TRUE(SettleOnline());
    EXPECT_EQ(bob.onlineStrokeId, 900);
    EXPECT_EQ(gPlayerRoster.mSnapshots[1].entries[1].strokeId, 900);
    EXPECT_EQ(gPlayerRoster.mSnapshots[0].entries[1].strokeId, 41) << "recorded before the finalize";
    EXPECT_EQ(StrokeReports_MulliganAnswer(mulligan), 1);
    const auto sent = mServer.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/v1/rounds/77/pending-strokes/899/finalize");
    EXPECT_EQ(sent[1].path, "/v1/rounds/77/strokes/900/mulligan ");
}

// Strokes against a service whose create answers come at once, late, after the game stopped waiting, never,
// or not at all (the connection closed): a create whose answer did not come is asked again, and every
// finalize names the stroke its own create's answer gave, none an earlier stroke or -1, whether the ball came
// to rest before that answer or after. The service holds each stroke once, with its own result, and nothing
// is shown as failed.
TEST_F(StrokeReportPeerTest, AFinalizeNamesTheStrokeItsOwnCreateMade)
{
    class BareLogic : public CGolfLogic
    {
    public:
        void GameStep(float) override {}
    };
    struct Stroke
    {
        int player;
        GameServiceDouble::Timing create;
        bool finalizeWhileCreating;  // the ball rests before the create's answer came
    };
    struct Case
    {
        const char* name;
        std::vector<Stroke> strokes;
    };
    using G = GameServiceDouble;
    const Case cases[] = {
        {"all answered", {{0, G::AT_ONCE, false}, {1, G::AT_ONCE, true}, {0, G::AT_ONCE, false}}},
        {"a player's second create late", {{0, G::AT_ONCE, false}, {0, G::LATE, true}, {1, G::AT_ONCE, false}}},
        {"creates answered after the wait", {{0, G::AFTER_WAIT, true}, {1, G::AFTER_WAIT, false}, {0, G::AT_ONCE, true}}},
        {"a silent service, two players", {{0, G::NEVER, false}, {1, G::NEVER, true}, {0, G::LOST, true}}},
        {"closed before it was read", {{1, G::CLOSED, true}, {0, G::TWICE, true}}},
    };
    StrokeReports_SetWaitMs(kShortWaitMs);
    const char* const tokens[] = {"tok-ann", "tok-bob"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameServiceDouble service(kLateMs, kAfterWaitMs);
        gOnlineClient.Connect(service.Url().c_str());
        BareLogic logic;
        // Frames until done; the service's waits are the wall clock's (a minute at most: a hang's safety net).
        const auto framesUntil = [&](const std::function<bool()>& done)
        {
            const auto end = WaitDeadline(std::chrono::seconds(60));
            while (!done() && std::chrono::steady_clock::now() < end)
            {
                logic.Update(1.0f / 60.0f);
                gOnlineClient.WaitIdle(10);
            }
            return done();
        };
        int strokes[2] = {0, 0};
        for (size_t i = 0; i < c.strokes.size(); ++i)
        {
            const Stroke& stroke = c.strokes[i];
            service.Plan("create", service.Requests("create") + 1, stroke.create);
            gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.GetPlayer(stroke.player));
            gPlayerRoster.mSnapshots[0].currentIndex = stroke.player;
            const int before = service.Requests("create");
            logic.ReportStroke(true);
            if (!stroke.finalizeWhileCreating)
                ASSERT_TRUE(framesUntil([] { return StrokeReports_IsIdle(); }));
            else
                ASSERT_TRUE(framesUntil([&] { return service.Requests("create") > before; }));
            // The stroke's result tells its finalize apart from the others'.
            mHud.mTotalDistance = float(i + 1);
            CGolfPlayer& p = *gPlayerRoster.GetCurrentPlayer();
            p.strokes = ++strokes[stroke.player];
            logic.ReportStroke(false);
            ASSERT_TRUE(framesUntil([] { return StrokeReports_IsIdle(); }));
        }
        EXPECT_FALSE(logic.mOnlineReportFailed);
        EXPECT_FALSE(logic.IsInputBlocked());
        for (int player = 0; player < 2; ++player)
            EXPECT_EQ(service.Strokes(tokens[player], 9003), strokes[player]) << tokens[player];
        EXPECT_EQ(service.Requests("finalize"), int(c.strokes.size())) << "each finalize once";
        for (CGolfPlayer& p : gPlayerRoster.mPlayers)
        {
            p.pendingStrokeId = -1;
            p.onlineStrokeId = -1;
            p.strokeReport = 0;
            p.strokes = 0;
            p.reportedStrokes = 0;
        }
    }
    StrokeReports_SetWaitMs(0);
    gOnlineClient.Connect(mServer.Url().c_str());
}

// The attempts beyond their first are bounded for a round as a whole, not only for each report: against a proxy
// that answers its 503 page for ever, the reports of a round make the round's budget of further attempts
// between them (lowered here), then each is settled at once as not reached, told and logged. The next round's
// reports have a budget of their own.
TEST_F(StrokeReportPeerTest, TheReportsOfARoundShareOneBudgetOfAttempts)
{
    constexpr int kBudget = 6;
    TestOnlineClock clock;
    // Every report settled, the test clock moved past each pause between attempts.
    const auto settle = [&]
    {
        return WaitFor(
            [&]
            {
                clock.Advance(16.0);
                return SettleOnline(1000);
            },
            std::chrono::milliseconds(60000));
    };
    LogCapture log;
    log.Start();
    StrokeReports_SetRoundBudget(kBudget);
    for (int i = 0; i < 40; ++i)
        mServer.AnswerPage("<html><h1>503 Service Temporarily Unavailable</h1></html>", 503);
    std::vector<int> reports;
    for (int i = 0; i < 3; ++i)
    {
        StrokeReportContext ctx;
        ReportStroke(true, ctx);
        ASSERT_GT(ctx.report, 0);
        reports.push_back(ctx.report);
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(mServer.Requests().size(), reports.size() + kBudget);
    for (const int report : reports)
    {
        StrokeReportOutcome outcome;
        ASSERT_TRUE(StrokeReports_TakeOutcome(outcome, report));
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.errorKind, 1);
    }
    EXPECT_TRUE(log.Has("have made the 6 further attempts a round may make")) << log.Text();

    // The same round goes on: the service answers again, which ends the outage and gives the budget back whole,
    // so that a short blip after it is ridden out rather than failed at once. Rows: the answers each report
    // meets in turn.
    const std::vector<std::vector<int>> blips = {{200}, {503, 200}, {503, 503, 200}, {200}};
    for (const std::vector<int>& blip : blips)
    {
        SCOPED_TRACE(std::to_string(blip.size() - 1) + " 503 page(s) first");
        mServer.Clear();
        for (const int status : blip)
        {
            if (status == 503)
                mServer.AnswerPage("<html><h1>503 Service Temporarily Unavailable</h1></html>", 503);
            else
                mServer.Answer(R"({"success": true, "data": {"id": 11}})");
        }
        StrokeReportContext ctx;
        ReportStroke(true, ctx);
        ASSERT_TRUE(settle());
        StrokeReportOutcome outcome;
        if (!ctx.answered)
        {
            ASSERT_TRUE(StrokeReports_TakeOutcome(outcome, ctx.report));
        }
        else
            outcome.failed = ctx.failed;
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(mServer.Requests().size(), blip.size());
    }

    // The next round: a budget of its own.
    StrokeReports_Detach();
    mServer.Clear();
    mServer.AnswerPage("<html><h1>503 Service Temporarily Unavailable</h1></html>", 503);
    mServer.Answer(R"({"success": true, "data": {"id": 12}})");
    StrokeReportContext ctx;
    ReportStroke(true, ctx);
    ASSERT_TRUE(settle());
    EXPECT_EQ(mServer.Requests().size(), 2u);
    EXPECT_EQ(gPlayerRoster.GetPlayer(1).pendingStrokeId, 12);
    StrokeReports_SetRoundBudget(0);
}

// A report that brings no word of the service's is sent again until its give-up time has passed since its first
// attempt (on the client's clock, which the test moves in steps of five seconds), and then fails: one that
// reached no service (a proxy's 503 page) as not reached, one a stand-in answered after it may have reached the
// service (a 504 page) as not settled; each told and logged. The round's budget is set beyond what the give-up
// time allows, so that only the time ends it.
TEST_F(StrokeReportPeerTest, AReportWithoutTheServicesWordGivesUpAfterItsTime)
{
    struct Row
    {
        const char* what;
        int status;
        const char* page;
        int kind;
    };
    const Row rows[] = {
        {"a proxy's 503 page", 503, "<html><h1>503 Service Temporarily Unavailable</h1></html>", 1},
        {"a proxy's 504 page", 504, "<html><h1>504 Gateway Time-out</h1></html>", 4},
    };
    constexpr double kStep = 5.0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TestOnlineClock clock;
        LogCapture log;
        log.Start();
        StrokeReports_SetRoundBudget(100000);
        mServer.Clear();
        for (int i = 0; i < 400; ++i)
            mServer.AnswerPage(row.page, row.status);
        StrokeReportContext ctx;
        ReportStroke(true, ctx);
        ASSERT_GT(ctx.report, 0);
        const double began = clock.Now();
        StrokeReportOutcome outcome;
        bool settled = false;
        // Each attempt answered, then the clock moved on, until it settles or twice its time has gone.
        ASSERT_TRUE(WaitFor(
            [&]
            {
                gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
                StrokeReports_Update();
                settled = StrokeReports_TakeOutcome(outcome, ctx.report);
                if (settled || clock.Now() - began >= 2 * kReportGiveUpSeconds)
                    return true;
                clock.Advance(kStep);
                StrokeReports_Update();
                return false;
            },
            std::chrono::seconds(120)));
        ASSERT_TRUE(settled) << "still sent again " << clock.Now() - began << " s after its first attempt";
        const double after = clock.Now() - began;
        EXPECT_GE(after, kReportGiveUpSeconds);
        EXPECT_LE(after, kReportGiveUpSeconds + 15.0 + kStep) << "within one pause past its time";
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.errorKind, row.kind);
        EXPECT_GT(mServer.Requests().size(), 35u) << "sent again all along, at most 15 s apart";
        EXPECT_TRUE(log.Has("failed (kind " + std::to_string(row.kind) + ")")) << log.Text();
        log.Stop();
    }
    StrokeReports_SetRoundBudget(0);
}

// A proxy's or gateway's Retry-After on its page is the pause before the report is sent again, up to the longest
// pause (15 s); without one the pause is the usual first one (1 s). On the client's clock, which the test moves.
TEST_F(StrokeReportPeerTest, AStandInsRetryAfterIsThePauseUpToTheLongest)
{
    const struct
    {
        int status;
        const char* header;
        double before;  // the clock moved this far, it is not sent again yet
        double after;   // this far, it is
    } rows[] = {
        {503, "Retry-After: 7\r\n", 6.5, 7.5},
        {429, "Retry-After: 3\r\n", 2.5, 3.5},
        {503, "Retry-After: 3600\r\n", 14.5, 15.5},
        {503, "", 0.5, 1.5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.header);
        TestOnlineClock clock;
        mServer.Clear();
        mServer.AnswerPage("<html><h1>Unavailable</h1></html>", row.status, row.header);
        mServer.Answer(R"({"success": true, "data": {"id": 21}})");
        StrokeReportContext ctx;
        ReportStroke(true, ctx);
        ASSERT_TRUE(WaitFor(
            [&]
            {
                StrokeReports_Update();
                return gOnlineClient.WaitIdle(0) && StrokeReports_Trouble() == REPORTS_UNREACHED;
            },
            std::chrono::milliseconds(30000)));
        clock.Advance(row.before);
        StrokeReports_Update();
        ASSERT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::milliseconds(30000))));
        EXPECT_EQ(mServer.Requests().size(), 1u);
        clock.Advance(row.after - row.before);
        ASSERT_TRUE(SettleOnline());
        EXPECT_EQ(mServer.Requests().size(), 2u);
        StrokeReportOutcome outcome;
        ASSERT_TRUE(StrokeReports_TakeOutcome(outcome, ctx.report));
        EXPECT_FALSE(outcome.failed);
    }
}

// The queue holds kMaxQueuedReports reports: with the service holding its first answer, a report made
// while the queue is full is not sent and fails at once as "server not reached" (input blocked, the panel),
// a mulligan is refused, and the finalize of a refused create is not sent either; the queued ones go out
// once the service answers, each finalize naming its own create's stroke.
TEST_F(StrokeReportPeerTest, TheQueueIsBoundedAndAFullQueueFailsTheReport)
{
    class BareLogic : public CGolfLogic
    {
    public:
        void GameStep(float) override {}
    } logic;
    BobsShotBeforeTheNewestSnapshot();
    const int strokes = kMaxQueuedReports / 2;
    for (int i = 0; i < strokes; ++i)
    {
        const std::string created = R"({"success": true, "data": {"id": )" + std::to_string(7000 + i) + "}}";
        if (i == 0)
            mServer.Hold(created);
        else
            mServer.Answer(created);
        mServer.Answer(R"({"success": true, "data": {"id": )" + std::to_string(8000 + i) + "}}");
    }
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    for (int i = 0; i < strokes; ++i)
    {
        logic.ReportStroke(true);
        bob.strokes = i + 1;
        logic.ReportStroke(false);
        EXPECT_FALSE(logic.IsInputBlocked()) << i;
    }
    EXPECT_FALSE(StrokeReports_IsIdle());

    logic.ReportStroke(true);
    EXPECT_TRUE(logic.IsInputBlocked());
    EXPECT_TRUE(logic.mOnlineReportFailed);
    EXPECT_EQ(logic.mOnlineReportErrorKind, 1);
    EXPECT_EQ(mHud.Count("ShowOnlineError 1 1"), 1);
    EXPECT_EQ(RequestMulligan(), 0);
    logic.ReportStroke(false);
    EXPECT_EQ(logic.mOnlineReportErrorKind, 1);

    mServer.Release();
    ASSERT_TRUE(SettleOnline());
    const auto sent = mServer.Requests();
    ASSERT_EQ(sent.size(), size_t(kMaxQueuedReports));
    for (int i = 0; i < strokes; ++i)
    {
        EXPECT_EQ(sent[2 * i].path, "/v1/rounds/77/pending-strokes") << i;
        EXPECT_EQ(sent[2 * i + 1].path, "/v1/rounds/77/pending-strokes/" + std::to_string(7000 + i) + "/finalize") << i;
    }
    EXPECT_EQ(bob.onlineStrokeId, -1) << "his newest stroke's finalize was refused: it has no id";

    // Once the queue has room again, a report goes out as before.
    mServer.Clear();
    mServer.Answer(R"({"success": true, "data": {"id": 9000}})");
    StrokeReportContext ctx;
    Report(true, ctx);
    EXPECT_FALSE(ctx.failed);
    EXPECT_EQ(bob.pendingStrokeId, 9000);
}

// A mulligan asked while the shot's finalize is on its way names the stroke the game takes back, or none:
// the finalize's answer gives the id it sends, on the player's first shot and on a later one; a finalize
// that is unsuccessful (whatever id it names), names no stroke, or never comes leaves the mulligan unsent
// and refused, with a line, never naming the stroke before the shot or a stroke 0.
TEST_F(StrokeReportPeerTest, AMulliganNamesTheStrokeItTakesBackOrNone)
{
    enum Finalize
    {
        AT_ONCE,
        LATE,
        UNSUCCESSFUL,
        NEVER,
    };
    struct Case
    {
        const char* what;
        Finalize finalize;
        const char* answer;
        bool named;  // the mulligan names stroke 900
    };
    const Case cases[] = {
        {"answered at once", AT_ONCE, R"({"success": true, "data": {"id": 900}})", true},
        {"answered late", LATE, R"({"success": true, "data": {"id": 900}})", true},
        {"unsuccessful", UNSUCCESSFUL, R"({"success": false})", false},
        {"unsuccessful, naming a stroke", UNSUCCESSFUL, R"({"success": false, "data": {"id": 900}})", false},
        {"successful without a stroke", LATE, R"({"success": true})", false},
        {"never answered", NEVER, nullptr, false},
    };
    StrokeReports_SetWaitMs(kShortWaitMs);
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    gPlayerRoster.mSnapshots[0].entries[1].player = 1;
    for (const int before : {41, -1})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (before < 0 ? ", the player's first shot" : ", a later shot"));
            // A round of its own, taken up with Bob's stroke 899 pending: the game knows no finalize of it yet.
            GolfOnline_Set(nullptr);
            GolfOnline_Set(&mLink);
            LogCapture log;
            log.Start();
            mServer.Clear();
            gPlayerRoster.mSnapshots.SetCount(1);
            gPlayerRoster.mSnapshots[0].entries[1].strokeId = before;
            gPlayerRoster.mSnapshots[0].entries[1].strokes = 0;
            gPlayerRoster.mSnapshots[0].entries[1].shots = 0;
            bob.onlineStrokeId = before;
            bob.pendingStrokeId = 899;
            bob.strokes = 1;
            bob.holeShots = 1;
            if (c.finalize == NEVER)
                mServer.Hang();
            else if (c.finalize == AT_ONCE)
                mServer.Answer(c.answer);
            else
                mServer.Hold(c.answer);
            mServer.Answer(R"({"success": true})");
            StrokeReportContext ctx;
            ReportStroke(false, ctx);
            if (c.finalize == AT_ONCE)
                ASSERT_TRUE(SettleOnline());
            else
                ASSERT_TRUE(WaitFor([&] { return mServer.Requests().size() == 1u; }, std::chrono::milliseconds(10000)));
            // The next turn's snapshot, recorded after the shot; the mulligan is asked at once.
            ShotSnapshot next = gPlayerRoster.mSnapshots[0];
            next.entries[1].strokes = 1;
            next.entries[1].shots = 1;
            next.entries[1].strokeId = bob.onlineStrokeId;
            next.entries[1].strokeReport = bob.strokeReport;
            gPlayerRoster.mSnapshots.Add(next);
            const int mulligan = RequestMulligan();
            ASSERT_NE(mulligan, 0) << "queued behind its finalize, or sent at once";
            if (c.finalize == LATE || c.finalize == UNSUCCESSFUL)
                mServer.Release();
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    StrokeReports_Update();
                    return StrokeReports_IsIdle();
                },
                std::chrono::milliseconds(10000)));
            std::vector<std::string> mulligans;
            for (const HttpTestServer::Recorded& r : mServer.Requests())
                if (r.path.find("/mulligan") != std::string::npos)
                    mulligans.push_back(r.path);
            if (c.named)
            {
                ASSERT_EQ(mulligans.size(), 1u);
                EXPECT_EQ(mulligans[0], "/v1/rounds/77/strokes/900/mulligan ");
                EXPECT_EQ(StrokeReports_MulliganAnswer(mulligan), 1);
            }
            else
            {
                EXPECT_TRUE(mulligans.empty()) << mulligans[0];
                EXPECT_EQ(StrokeReports_MulliganAnswer(mulligan), 0);
                EXPECT_TRUE(log.Has("Mulligan refused: the game service gave the shot taken back no stroke id"))
                    << log.Text();
                EXPECT_EQ(bob.onlineStrokeId, -1) << "a finalize that failed names no stroke";
            }
            StrokeReportOutcome outcome;
            while (StrokeReports_TakeOutcome(outcome))
            {
            }
            log.Stop();
        }
    }
    StrokeReports_SetWaitMs(0);
}

// A report belongs to the service its round played with: one still on its way when the game has connected to
// another since (the lobby's page chose another region after the round) is sent to none, never to the other
// service with the first one's round id and token, whether the first was not there or never answered; the log
// says so; so is one queued behind it and never sent yet. Connected anew to the same service, they go on to it.
TEST_F(StrokeReportPeerTest, AReportGoesToNoServiceButTheOneItWasMadeFor)
{
    enum First
    {
        NOT_THERE,
        SILENT,
        THE_SAME,
    };
    struct Case
    {
        const char* what;
        First first;
    };
    const Case cases[] = {
        {"the first service not there", NOT_THERE},
        {"the first service silent", SILENT},
        {"the same service connected anew", THE_SAME},
    };
    StrokeReports_SetWaitMs(kShortWaitMs);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestOnlineClock clock;
        LogCapture log;
        log.Start();
        mServer.Clear();
        HttpTestServer silent;
        silent.Hang();
        std::string first = c.first == NOT_THERE ? HttpTestServer::DeadUrl() : silent.Url();
        if (c.first == THE_SAME)
        {
            mServer.Hang();
            mServer.Answer(R"({"success": true, "data": {"id": 7}})");
            mServer.Answer(R"({"success": true, "data": {"id": 8}})");
            first = mServer.Url();
        }
        gOnlineClient.Connect(first.c_str());
        // Bob's stroke, and Ann's behind it in the queue.
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.GetPlayer(1));
        gPlayerRoster.mSnapshots[0].currentIndex = 1;
        StrokeReportContext ctx;
        ReportStroke(true, ctx);
        ASSERT_NE(ctx.report, 0);
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.GetPlayer(0));
        gPlayerRoster.mSnapshots[0].currentIndex = 0;
        ReportStroke(true, ctx);
        ASSERT_NE(ctx.report, 0);
        // Bob's first attempt ends unanswered; the round ends, and the game connects to the service in use now.
        ASSERT_TRUE(WaitFor(
            [&]
            {
                StrokeReports_Update();
                return gOnlineClient.WaitIdle(0) && StrokeReports_Trouble() != REPORTS_FINE;
            },
            std::chrono::milliseconds(30000)));
        StrokeReports_Detach();
        gOnlineClient.Connect(mServer.Url().c_str());
        clock.Advance(16.0);
        ASSERT_TRUE(SettleOnline());
        const auto sent = mServer.Requests();
        if (c.first == THE_SAME)
        {
            ASSERT_EQ(sent.size(), 3u) << "asked again of the same service, then the next";
            EXPECT_EQ(sent[1].body, sent[0].body);
            EXPECT_EQ(sent[2].token, "tok-ann");
        }
        else
        {
            EXPECT_TRUE(sent.empty()) << sent[0].path << " with " << sent[0].token;
            EXPECT_TRUE(log.Has("not sent: it was made for the game service at")) << log.Text();
        }
        log.Stop();
    }
    StrokeReports_SetWaitMs(0);
    gOnlineClient.Connect(mServer.Url().c_str());
}

namespace
{
// The values of a JSON object by their dotted paths ("data.stroke_result.num_strokes").
void MemberPaths(const cJSON* object, const std::string& prefix, std::set<std::string>& paths)
{
    for (const cJSON* m = object ? object->child : nullptr; m; m = m->next)
    {
        const std::string path = prefix + m->string;
        if (cJSON_IsObject(m))
            MemberPaths(m, path + ".", paths);
        else
            paths.insert(path);
    }
}
}  // namespace

// The operator's contract (docs/service-contract.md) against what the game sends and reads: every request the
// game makes to the service appears there with its verb and path, every member of a stroke's body has its row
// and every row names a member the game sends, the name each report carries is there, and the round text it
// shows is one the game reads as it says.
TEST_F(StrokeReportPeerTest, TheServiceContractNamesWhatTheGameSendsAndReads)
{
    const std::string contract = ServiceContract_Read();
    ASSERT_FALSE(contract.empty()) << "docs/service-contract.md";
    // A result line names no player: it carries the game's own identifier.
    GameIdentifier_New();
    mServer.Answer(R"({"success": true, "data": {"id": 555}})");
    mServer.Answer(R"({"success": true, "data": {"id": 556}})");
    mServer.Answer(R"({"success": true})");
    mServer.Answer("ok");
    StrokeReportContext ctx;
    Report(true, ctx);
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    bob.strokes = 9;
    bob.strokeReason = STROKE_REASON_PICKED_UP;  // its finalize names its reason too
    Report(false, ctx);
    BobsShotBeforeTheNewestSnapshot();
    EXPECT_TRUE(Mulligan());
    const Zek::CStrL line = TopList_BuildResultLine(1, 3, 1, "Demo Links", "Ann", 1, 4.5f);
    StrokeReports_Post(("/" + std::string(line.GetBuffer())).c_str(), nullptr);
    ASSERT_TRUE(SettleOnline());

    const auto requests = mServer.Requests();
    ASSERT_EQ(requests.size(), 4u);
    std::set<std::string> sent;
    for (const auto& r : requests)
    {
        std::string path = std::regex_replace(r.path, std::regex("^/v1/rounds/77/"), "/v1/rounds/{round}/");
        path = std::regex_replace(path, std::regex("pending-strokes/555/"), "pending-strokes/{pending}/");
        path = std::regex_replace(path, std::regex("strokes/41/mulligan"), "strokes/{stroke}/mulligan");
        if (path.rfind("/RESULT GolfKem1|", 0) == 0)
            path = "/RESULT GolfKem1";
        else
            EXPECT_NE(contract.find("`" + r.verb + " " + path + "`"), std::string::npos) << r.verb << " " << path;
        EXPECT_NE(contract.find(r.verb + " " + path), std::string::npos) << r.verb << " " << path;
        cJSON* body = cJSON_Parse(r.body.c_str());
        MemberPaths(body, "", sent);
        cJSON_Delete(body);
    }
    // The headers the contract names are those every request carries, the token the player's (the game's own for
    // a result line); every report carries a key of the form it gives, its own, and a result line none.
    const size_t headersAt = contract.find("with the headers ");
    ASSERT_NE(headersAt, std::string::npos);
    const std::string headerText = contract.substr(headersAt, contract.find(". ", headersAt) - headersAt);
    static const std::regex kHeader(R"re(`([A-Za-z-]+): ([^`]+)`)re");
    int headers = 0;
    for (auto it = std::sregex_iterator(headerText.begin(), headerText.end(), kHeader); it != std::sregex_iterator();
         ++it, ++headers)
        for (const auto& r : requests)
        {
            const std::string expected =
                std::regex_replace((*it)[2].str(), std::regex("<token>"),
                                   r.path.rfind("/RESULT", 0) == 0 ? gGameIdentifier.GetBuffer() : "tok-bob");
            EXPECT_EQ(r.Header((*it)[1].str()), expected) << r.path << " " << (*it)[1].str();
        }
    EXPECT_EQ(headers, 4) << headerText;
    EXPECT_NE(contract.find("`Idempotency-Key: <key>`"), std::string::npos);
    EXPECT_NE(contract.find("(8-4-4-4-12 lower-case hexadecimal digits)"), std::string::npos);
    static const std::regex kKey("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    std::set<std::string> keys;
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(std::regex_match(requests[i].Header("Idempotency-Key"), kKey)) << requests[i].path;
        keys.insert(requests[i].Header("Idempotency-Key"));
    }
    EXPECT_EQ(keys.size(), 3u) << "each report its own key";
    EXPECT_EQ(requests[3].Header("Idempotency-Key"), "") << "a result line carries none";
    // The mulligan: no body, under the JSON content type all the same.
    EXPECT_TRUE(requests[2].body.empty());
    EXPECT_EQ(requests[2].Header("Content-Type"), "application/json");
    for (const std::string& member : sent)
    {
        if (member.find('.') != std::string::npos)
        {
            EXPECT_NE(contract.find("| `" + member + "` |"), std::string::npos) << member << " has no row";
        }
    }
    static const std::regex kRow(R"re(\| `(data\.[a-z_.]+)` \|)re");
    for (auto it = std::sregex_iterator(contract.begin(), contract.end(), kRow); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(sent.count((*it)[1].str())) << (*it)[1].str() << " is not sent";
    for (const char* read : {"`success`", "`data.id`"})
        EXPECT_NE(contract.find(read), std::string::npos) << read;

    // The contract's numbers are the game's: every sentence that gives one holds the code's value.
    struct Number
    {
        const char* sentence;  // a regular expression whose group is the number, in digits or in words
        double value;
    };
    const Number numbers[] = {
        {R"(gives up after (\w+) minutes)", kReportGiveUpSeconds / 60.0},
        {R"(no attempt of it is sent later than (\w+) minutes)", kReportGiveUpSeconds / 60.0},
        {R"(at least (\w+) minutes after the report's first attempt)",
         (kReportGiveUpSeconds + kReportWaitMs / 1000.0) / 60.0},
        {R"(the last may take the (\w+) minutes of an attempt's wait)", kReportWaitMs / 60000.0},
        {R"(make (\w+) further attempts)", double(kRoundRetryBudget)},
        {R"(made (\w+) times at most)", double(kReportMaxAttempts)},
        {R"(the game's wait \((\w+) seconds\))", kReportWaitMs / 1000.0},
        {R"(The game waits (\w+) seconds for an answer)", kReportWaitMs / 1000.0},
        {R"(grows from 1 to (\w+) seconds)", kMaxRetryPause},
        {R"("Retry-After" sets it, up to (\w+))", kMaxRetryPause},
        {R"(a `Retry-After` of up to (\w+))", kMaxRetryPause},
        {R"(after the service has answered \(up to (\w+) seconds\))", kJsBridgeWaitMs / 1000.0},
    };
    const std::map<std::string, double> words = {{"one", 1},  {"two", 2},  {"three", 3},
                                                 {"four", 4}, {"five", 5}, {"ten", 10}};
    for (const Number& n : numbers)
    {
        // A sentence may break across lines of the document, and a list's lines are indented.
        const std::string flat = std::regex_replace(contract, std::regex("\\s+"), " ");
        const std::regex sentence(n.sentence);
        int found = 0;
        for (auto it = std::sregex_iterator(flat.begin(), flat.end(), sentence); it != std::sregex_iterator();
             ++it, ++found)
        {
            const std::string given = (*it)[1].str();
            const auto word = words.find(given);
            const double value = word != words.end() ? word->second : std::atof(given.c_str());
            EXPECT_EQ(value, n.value) << n.sentence << ": " << given;
        }
        EXPECT_GT(found, 0) << n.sentence << " is not in the contract";
    }

    // The round text it shows: read by the game as a stroke round of its round id, hole and player.
    const size_t json = contract.find("```json\n");
    ASSERT_NE(json, std::string::npos);
    const size_t end = contract.find("```", json + 8);
    const std::string round = contract.substr(json + 8, end - json - 8);
    EXPECT_EQ(OnlineRound_Read(round.c_str()), 20);
    EXPECT_EQ(gOnlineGolfLink.mRoundId, 4502);
    ASSERT_EQ(gOnlineRound.players.Count(), 1);
    EXPECT_STREQ(gOnlineRound.players[0].gameIdentifier.GetBuffer(), "a1b2c3d4-0000-4000-8000-00000000a001");
    EXPECT_EQ(gOnlineRound.courseId, 9001);
    ASSERT_EQ(gOnlineRound.holeIds.Count(), 2);
    EXPECT_EQ(gOnlineRound.holeIds[1], 12);
    // Every reason a finalize names its strokes by has its code in the reason's row.
    const size_t reasonRow = contract.find("| `data.stroke_result.num_stroke_reason` |");
    ASSERT_NE(reasonRow, std::string::npos);
    const std::string reasons = contract.substr(reasonRow, contract.find('\n', reasonRow) - reasonRow);
    for (int reason = STROKE_REASON_PICKED_UP; reason <= STROKE_REASON_UNPLAYABLE; ++reason)
    {
        mServer.Clear();
        mServer.Answer(R"({"success": true, "data": {"id": 557}})");
        bob.pendingStrokeId = 555;
        bob.strokeReason = reason;
        Report(false, ctx);
        cJSON* body = cJSON_Parse(mServer.Requests().at(0).body.c_str());
        const cJSON* code = cJSON_GetObjectItem(
            cJSON_GetObjectItem(cJSON_GetObjectItem(body, "data"), "stroke_result"), "num_stroke_reason");
        ASSERT_TRUE(cJSON_IsNumber(code)) << reason;
        EXPECT_NE(reasons.find(" " + std::to_string(code->valueint) + " "), std::string::npos)
            << code->valueint << " is not in " << reasons;
        cJSON_Delete(body);
    }
    gGameIdentifier.Clear();
}

// A service that is still carrying out the first attempt of a report when its repeat comes answers the repeat 503
// with a Retry-After, as the operator's contract tells it to, and the game is to send it again later under the same
// key. A service writes its 503 as it writes every answer, with its "success": false beside why. That is the
// service's pause, not its refusal: the report is sent again and settles as the service then decides.
TEST_F(StrokeReportPeerTest, ARepeatAnsweredByTheServicesOwn503IsSentAgain)
{
    BobsShotBeforeTheNewestSnapshot();
    const std::string busy = R"({"success": false, "error": "the first attempt of this request is still under way"})";
    struct Row
    {
        const char* what;
        const char* busy;  // the service's 503 body
    };
    const Row rows[] = {
        {"a JSON 503 with success false", busy.c_str()},
        {"a bare JSON 503", R"({"error": "the first attempt of this request is still under way"})"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        TestOnlineClock clock;
        StrokeReports_SetWaitMs(kShortWaitMs);
        // The create: its first attempt's answer lost, the repeat told to wait, then the service's yes.
        mServer.Clear();
        mServer.Drop();
        mServer.AnswerFile(row.busy, "Retry-After: 2\r\n", 503);
        mServer.Answer(R"({"success": true, "data": {"id": 7}})");
        StrokeReportContext ctx;
        ReportStroke(true, ctx);
        StrokeReportOutcome outcome;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
                StrokeReports_Update();
                if (StrokeReports_TakeOutcome(outcome, ctx.report))
                    return true;
                clock.Advance(3.0);
                return false;
            },
            std::chrono::seconds(60)));
        EXPECT_FALSE(outcome.failed) << "kind " << outcome.errorKind;
        EXPECT_EQ(gPlayerRoster.GetPlayer(1).pendingStrokeId, 7);
        EXPECT_EQ(mServer.Requests().size(), 3u);

        // The mulligan the same way: granted.
        mServer.Clear();
        mServer.Drop();
        mServer.AnswerFile(row.busy, "Retry-After: 2\r\n", 503);
        mServer.Answer(R"({"success": true})");
        const int report = RequestMulligan();
        ASSERT_NE(report, 0);
        int answer = MULLIGAN_WAITING;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
                StrokeReports_Update();
                answer = StrokeReports_MulliganAnswer(report);
                if (answer != MULLIGAN_WAITING)
                    return true;
                clock.Advance(3.0);
                return false;
            },
            std::chrono::seconds(60)));
        EXPECT_EQ(answer, MULLIGAN_GRANTED);
        StrokeReports_SetWaitMs(0);
    }
}

// No piece of a player's token reaches a log, whatever the service's answer holds where the game looks for an id:
// the game cuts what it found there to 32 characters before the log masks the tokens it holds, and a token cut so
// is no longer the value the log knows.
TEST_F(StrokeReportPeerTest, NoPieceOfATokenReachesTheLogThroughAnAnswersId)
{
    const std::string token = "a1b2c3d4-0000-4000-8000-00000000b0b0";
    Zek::CSecretHold hold;
    ASSERT_TRUE(hold.Set(token.c_str()));
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    bob.gameId = token.c_str();
    const std::string answers[] = {
        R"({"success": true, "data": {"id": ")" + token + R"("}})",
        R"({"success": true, "data": {"id": {"token": ")" + token + R"("}}})",
    };
    for (const std::string& answer : answers)
    {
        SCOPED_TRACE(answer);
        LogCapture log;
        log.Start();
        mServer.Clear();
        mServer.Answer(answer);
        StrokeReportContext ctx;
        Report(true, ctx);
        Report(false, ctx);
        Zek::CLog::WaitForMasking();
        const std::string text = log.Text();
        EXPECT_TRUE(log.Has("named no stroke id the game can read")) << text;
        EXPECT_EQ(text.find(token.substr(0, 12)), std::string::npos) << text;
        log.Stop();
    }
}

// The operator's contract says the service's word is one JSON object holding a boolean "success", and names no
// size; the game reads an answer up to COnlineClient::kMaxAnswer bytes and takes a longer one as something in the
// service's place, asking again until it gives up. A service whose yes is longer (one that answers a create with
// the round's strokes so far) then fails every stroke of a round. Either the game reads the service's yes, or the
// contract names the size an answer must keep within.
TEST_F(StrokeReportPeerTest, AServicesLongYesIsReadOrTheContractNamesTheSizeOfAnAnswer)
{
    const std::string contract = ServiceContract_Read();
    const bool named = contract.find(std::to_string(COnlineClient::kMaxAnswer)) != std::string::npos ||
                       contract.find(std::to_string(COnlineClient::kMaxAnswer / 1024) + " KiB") != std::string::npos;
    std::string strokes;
    while (strokes.size() < size_t(COnlineClient::kMaxAnswer))
        strokes += R"({"id": 4000, "hole_id": 9003, "num_strokes": 1, "coordinates": "100.0,0.0,240.0"},)";
    strokes.pop_back();
    const std::string yes = R"({"success": true, "data": {"id": 7, "round_strokes": [)" + strokes + "]}}";
    StrokeReports_SetRoundBudget(2);
    mServer.Answer(yes);
    mServer.Answer(yes);
    mServer.Answer(yes);
    StrokeReportContext ctx;
    Report(true, ctx);
    EXPECT_TRUE(!ctx.failed || named) << "a yes of " << yes.size() << " bytes failed the stroke (kind " << ctx.errorKind
                                      << ") after " << mServer.Requests().size()
                                      << " attempts, and the contract names no size an answer must keep within";
    StrokeReports_SetRoundBudget(0);
}

// The contract asks a service to keep a report's key at least 10 minutes after the report's first attempt reached
// it, since no attempt goes later than that. But an attempt that goes just before then waits its whole time for
// its answer, and a slow service (the reason it is asked again) carries it out within that time, after the key it
// would recognise it by may be gone: a second stroke. No attempt may be carried out past the key's time.
TEST_F(StrokeReportPeerTest, NoAttemptCanBeCarriedOutAfterTheServiceMayDropItsKey)
{
    const std::string contract = std::regex_replace(ServiceContract_Read(), std::regex("\n"), " ");
    std::smatch kept;
    ASSERT_TRUE(std::regex_search(contract, kept, std::regex(R"(keeps a key at least (\w+) minutes after)")));
    const double keptSeconds = (kept[1].str() == "ten" ? 10.0 : std::atof(kept[1].str().c_str())) * 60.0;

    TestOnlineClock clock;
    StrokeReports_SetRoundBudget(100000);
    mServer.Clear();
    for (int i = 0; i < 400; ++i)
        mServer.AnswerPage("<html><h1>504 Gateway Time-out</h1></html>", 504);
    StrokeReportContext ctx;
    ReportStroke(true, ctx);
    ASSERT_GT(ctx.report, 0);
    const double began = clock.Now();
    double lastSent = began;
    size_t seen = 0;
    StrokeReportOutcome outcome;
    // Each second of the client's clock: what is due goes, and its answer is taken.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            StrokeReports_Update();
            gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
            if (mServer.Requests().size() != seen)
            {
                seen = mServer.Requests().size();
                lastSent = clock.Now();
            }
            StrokeReports_Update();
            if (StrokeReports_TakeOutcome(outcome, ctx.report) || clock.Now() - began > 2 * kReportGiveUpSeconds)
                return true;
            clock.Advance(1.0);
            return false;
        },
        std::chrono::seconds(180)));
    ASSERT_TRUE(outcome.failed);
    const double latest = lastSent - began + kReportWaitMs / 1000.0;
    EXPECT_LE(latest, keptSeconds) << "the last attempt went " << lastSent - began
                                   << " s after the first and may be carried out up to " << latest
                                   << " s after it; the key is kept " << keptSeconds << " s";
    StrokeReports_SetRoundBudget(0);
}

// A round left while a stroke's finalize is on its way, and the same round taken up again at once (the page's
// round text still names the stroke pending: the service has not had the finalize yet): the game knows that the
// stroke is being finalized, and the resumed round does not finalize it a second time, which the service refuses
// and which blocks the resumed round.
TEST_F(StrokeReportPeerTest, AResumedRoundDoesNotFinalizeAgainTheStrokeTheLeftRoundIsFinalizing)
{
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    mServer.Answer(R"({"success": true, "data": {"id": 555}})");
    mServer.Hold(R"({"success": true, "data": {"id": 900}})");
    mServer.Answer(R"({"success": false, "error": "no such pending stroke"})", 409);
    StrokeReportContext ctx;
    Report(true, ctx);
    ASSERT_EQ(bob.pendingStrokeId, 555);
    bob.strokes = 1;
    ReportStroke(false, ctx);
    ASSERT_TRUE(WaitFor([&] { return mServer.Requests().size() == 2; }, std::chrono::seconds(30)));
    // The round is left; the same round comes back with Bob's stroke 555 pending, and its finalize is made.
    StrokeReports_Detach();
    bob.strokeReport = 0;
    bob.pendingStrokeId = 555;
    StrokeReportContext resumed;
    ReportStroke(false, resumed);
    mServer.Release();
    ASSERT_TRUE(SettleOnline());
    StrokeReportOutcome outcome;
    const bool settled = resumed.answered || StrokeReports_TakeOutcome(outcome, resumed.report);
    int finalizes = 0;
    for (const auto& r : mServer.Requests())
        finalizes += r.path == "/v1/rounds/77/pending-strokes/555/finalize" ? 1 : 0;
    EXPECT_EQ(finalizes, 1) << "stroke 555 was finalized by the round left; the resumed round asked again";
    EXPECT_FALSE(settled && (resumed.failed || outcome.failed)) << "kind " << outcome.errorKind;
}

// Every report of a round carries a key of its own: two strokes of one player, another player's, and two
// mulligans. (A key made of the player and the report's kind passes the contract's case, which has one report of
// each kind.)
TEST_F(StrokeReportPeerTest, NoTwoReportsOfARoundShareAKey)
{
    CGolfPlayer& ann = gPlayerRoster.GetPlayer(0);
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    int id = 100;
    const auto stroke = [&](CGolfPlayer& p, int index)
    {
        gPlayerRoster.SetCurrentPlayer(&p);
        gPlayerRoster.mSnapshots[gPlayerRoster.mSnapshots.Count() - 1].currentIndex = index;
        mServer.Answer(R"({"success": true, "data": {"id": )" + std::to_string(id++) + "}}");
        mServer.Answer(R"({"success": true, "data": {"id": )" + std::to_string(id++) + "}}");
        StrokeReportContext ctx;
        Report(true, ctx);
        p.strokes += 1;
        Report(false, ctx);
    };
    stroke(bob, 1);
    stroke(bob, 1);
    stroke(ann, 0);
    gPlayerRoster.SetCurrentPlayer(&bob);
    gPlayerRoster.mSnapshots[0].currentIndex = 1;
    BobsShotBeforeTheNewestSnapshot();
    mServer.Answer(R"({"success": false})");
    mServer.Answer(R"({"success": false})");
    Mulligan();
    Mulligan();
    const auto sent = mServer.Requests();
    ASSERT_EQ(sent.size(), 8u);
    std::set<std::string> keys;
    for (const auto& r : sent)
        keys.insert(r.Header("Idempotency-Key"));
    EXPECT_EQ(keys.size(), sent.size()) << "reports sharing a key";
}

namespace
{
// A service in the game's own process that answers each attempt at once, as its script says, on a clock the case
// moves.
class ScriptedService : public IGolfOnline
{
public:
    struct Answer
    {
        int result = 1;  // 1 the service's word, 0 none
        long status = 200;
        std::string text;
        bool reached = true;
    };
    std::function<Answer(const std::string& path)> script;
    std::vector<std::string> sent;
    double now = 1000.0;

    bool IsLoggedIn() const override { return true; }
    int GetRoundId() const override { return 77; }
    int Send(const char* path, const char*, const char*, int, int, const char*) override
    {
        sent.emplace_back(path);
        mAnswers[++mTicket] = script(path);
        return mTicket;
    }
    int TakeAnswer(int ticket, Zek::CStr& response, bool* reached) override
    {
        const Answer a = mAnswers[ticket];
        mAnswers.erase(ticket);
        response = a.text.c_str();
        mStatus = a.status;
        if (reached)
            *reached = a.result != 1 && a.reached;
        return a.result;
    }
    long LastStatus() const override { return mStatus; }
    double Now() const override { return now; }
    Zek::CStr ServiceAddress() const override { return Zek::CStr("http://127.0.0.1:9"); }

private:
    std::map<int, Answer> mAnswers;
    int mTicket = 0;
    long mStatus = 0;
};
}  // namespace

// The strokes the game knows in a round (every pending stroke its creates were given) are what tells a create's
// refusal naming a stroke of another's from one naming its own lost try. A long online session (the range: a
// stroke every few seconds for hours) makes more of them than the game keeps, and it forgets the oldest: a refusal
// naming one of those is then taken for the player's own stroke, and its finalize is sent for another player's
// stroke. The known strokes of the round in use are kept, whatever their number, or the refusal is told as one the
// game cannot tell.
TEST_F(StrokeReportPeerTest, ARefusalNamingAStrokeFinalizedLongAgoIsNotThisOne)
{
    ScriptedService service;
    int nextId = 1;
    bool bobsTurn = false;
    int bobsAttempts = 0;
    service.script = [&](const std::string& path) -> ScriptedService::Answer
    {
        if (bobsTurn && path == "/v1/rounds/77/pending-strokes")
        {
            // Bob's create: its first attempt's answer lost, then refused, naming Ann's first stroke.
            if (++bobsAttempts == 1)
                return {0, 0, "", true};
            return {1, 409, R"({"success": false, "error": "a stroke is already pending", "data": {"id": 1}})", true};
        }
        return {1, 200, R"({"success": true, "data": {"id": )" + std::to_string(nextId++) + "}}", true};
    };
    GolfOnline_Set(&service);
    CGolfPlayer& ann = gPlayerRoster.GetPlayer(0);
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    gPlayerRoster.SetCurrentPlayer(&ann);
    gPlayerRoster.mSnapshots[0].currentIndex = 0;
    const int strokes = 4200;
    for (int i = 0; i < strokes; ++i)
    {
        StrokeReportContext ctx;
        ReportStroke(true, ctx);
        ann.strokes = i + 1;
        ReportStroke(false, ctx);
        ASSERT_FALSE(ctx.failed) << i;
    }
    ASSERT_TRUE(StrokeReports_IsIdle());
    bobsTurn = true;
    gPlayerRoster.SetCurrentPlayer(&bob);
    gPlayerRoster.mSnapshots[0].currentIndex = 1;
    StrokeReportContext ctx;
    ReportStroke(true, ctx);
    service.now += 2.0;
    StrokeReports_Update();
    StrokeReportOutcome outcome;
    ASSERT_TRUE(StrokeReports_TakeOutcome(outcome, ctx.report));
    EXPECT_EQ(bobsAttempts, 2);
    EXPECT_EQ(bob.pendingStrokeId, -1) << "Ann's first stroke taken for Bob's";
    EXPECT_EQ(outcome.errorKind, kReportKeptEarlierTry);
    GolfOnline_Set(&mLink);
}

// A service that keeps one pending stroke per player may keep it in one record per player, and give every pending
// stroke of the player the same id. The game tells a create's refusal naming its own lost try from one naming an
// earlier stroke by the id alone, so such a service's refusal of a repeat that its lost try made is taken for an
// earlier stroke: the stroke fails ("the service kept an earlier try") though the service named it. The contract
// says a pending stroke's id is given once in a round, or the game takes the refusal.
TEST_F(StrokeReportPeerTest, APendingStrokesIdGivenAgainIsTakenOrTheContractForbidsIt)
{
    const std::string contract = std::regex_replace(ServiceContract_Read(), std::regex("\n"), " ");
    const bool forbidden =
        std::regex_search(contract, std::regex(R"(\bids?\b[^.]*\b(never|not|once)\b[^.]*\b(twice|again|reused?)\b)"));
    CGolfPlayer& bob = gPlayerRoster.GetPlayer(1);
    // Bob's stroke before: pending stroke 7, finalized.
    mServer.Answer(R"({"success": true, "data": {"id": 7}})");
    mServer.Answer(R"({"success": true, "data": {"id": 900}})");
    StrokeReportContext before;
    Report(true, before);
    bob.strokes = 1;
    Report(false, before);
    // His next: the create's answer hidden by a 504 after the service made pending stroke 7 again in his record, and
    // its repeat refused naming it.
    mServer.AnswerPage("<html><h1>504 Gateway Time-out</h1></html>", 504);
    mServer.Answer(R"({"success": false, "error": "a stroke is already pending", "data": {"id": 7}})", 409);
    StrokeReports_SetRoundBudget(1);
    StrokeReportContext ctx;
    Report(true, ctx);
    StrokeReports_SetRoundBudget(0);
    EXPECT_TRUE(bob.pendingStrokeId == 7 || forbidden)
        << "failed with kind " << ctx.errorKind
        << ", and the contract does not say that a service gives a pending stroke's id once in a round";
}
