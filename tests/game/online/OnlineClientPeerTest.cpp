// The service client against a scripted HTTP server on loopback: the requests as the server receives them,
// answers by status, the health check, the traces of "debuglog" and the game identifier.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/File.h"
#include "engine/core/Secrets.h"
#include "engine/core/Xml.h"
#include "game/online/OnlineClient.h"
#include "game/screens/GameGlobals.h"
#include "tests/game/online/OnlineTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutate.h"
#include "tests/support/ResetCore.h"
#include "tests/support/Scratch.h"
#include "tests/support/Wait.h"

namespace
{
class OnlineClientPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gOnlineClient.Reset();
        gOnlineClient.Connect(mServer.Url().c_str());
    }
    void TearDown() override
    {
        gOnlineClient.Reset();
        gGameIdentifier.Clear();
        gHealthChecksOn = false;
        gOnlineHealthy = false;
        gDebugLogs = false;
        TestReset_DataPaths();
    }

    HttpTestServer mServer;
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

TEST_F(OnlineClientPeerTest, RequestsArriveWithTheirVerbHeadersAndBody)
{
    gGameIdentifier = "0123abcd-0000-1111-2222-333344445555";
    struct Case
    {
        int verb;
        const char* path;
        const char* body;
        const char* token;
        bool authorise;
        const char* verbSent;
        const char* tokenSent;  // null: no Authorization header
    };
    const Case cases[] = {
        {ONLINE_GET, "/storage/health.json", "", "", true, "GET", "0123abcd-0000-1111-2222-333344445555"},
        {ONLINE_POST, "/v1/rounds/3/pending-strokes", R"({"data":{"a":1}})", "tok-1", true, "POST", "tok-1"},
        {ONLINE_PATCH, "/v1/rounds/3/pending-strokes/9/finalize", R"({"b":2})", "tok-2", true, "PATCH", "tok-2"},
        {5, "/v1/x", "{}", "tok-3", true, "POST", "tok-3"},
        {ONLINE_POST, "/v1/y", "{}", "tok-4", false, "POST", nullptr},
        {ONLINE_GET, "/v1/z", "", "", false, "GET", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        mServer.Clear();
        mServer.Answer(R"({"success": true})");
        Zek::CStr response;
        ASSERT_TRUE(gOnlineClient.Request(c.path, c.body, response, c.token, c.verb, c.authorise));
        const auto requests = mServer.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const HttpTestServer::Recorded& r = requests[0];
        EXPECT_EQ(r.verb, c.verbSent);
        EXPECT_EQ(r.target, c.path);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.Header("Accept"), "application/json");
        EXPECT_EQ(r.Header("Content-Type"), "application/json");
        EXPECT_EQ(r.CountHeader("Accept"), 1);
        EXPECT_EQ(r.CountHeader("Content-Type"), 1);
        EXPECT_EQ(r.Header("User-Agent"), "ZoviRare");
        EXPECT_EQ(r.hasAuthorization, c.tokenSent != nullptr);
        if (c.tokenSent)
        {
            EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + c.tokenSent);
        }
        EXPECT_EQ(r.CountHeader("Authorization"), c.tokenSent ? 1 : 0);
    }
}

// A request's own name goes as one "Idempotency-Key" header, as given; a key that could add to or change the
// request's header lines (a line break, a blank, a colon, more than 64 characters) is not sent at all, with a
// line, and the request goes without it.
TEST_F(OnlineClientPeerTest, ARequestsKeyGoesAsOneHeaderOnlyWhenItCannotChangeTheRequest)
{
    struct Case
    {
        std::string key;
        bool sent;
    };
    const Case cases[] = {
        {"0123abcd-0000-1111-2222-333344445555", true},
        {std::string(64, 'k'), true},
        {"", false},
        {std::string(65, 'k'), false},
        {"abc\r\nX-Injected: 1", false},
        {"abc\nX-Injected: 1", false},
        {"abc def", false},
        {"abc:def", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        mServer.Clear();
        mServer.Answer(R"({"success": true})");
        LogCapture log;
        log.Start();
        const int ticket = gOnlineClient.Submit("/v1/k", "{}", "tok", ONLINE_POST, true, 0, ONLINE_LANE_MAIN,
                                                c.key.c_str());
        ASSERT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30))));
        Zek::CStr response;
        EXPECT_EQ(gOnlineClient.TakeAnswer(ticket, response, nullptr), 1);
        const auto requests = mServer.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const HttpTestServer::Recorded& r = requests[0];
        EXPECT_EQ(r.CountHeader("Idempotency-Key"), c.sent ? 1 : 0);
        if (c.sent)
        {
            EXPECT_EQ(r.Header("Idempotency-Key"), c.key);
        }
        EXPECT_EQ(r.CountHeader("X-Injected"), 0);
        EXPECT_EQ(log.Has("its key is not sent"), !c.sent && !c.key.empty()) << log.Text();
    }
}

// Only the service's own word counts as an answer, whatever its status: its JSON, which at a status of the 5xx
// family or 429 holds its "success". What a load balancer, a proxy or a gateway answers in its place is no
// answer, with a line, and says whether the service may have carried the request out (reached): a 503 or 429 of
// theirs says it never reached it. The status and the text read are kept either way.
TEST_F(OnlineClientPeerTest, OnlyTheServicesWordCountsAndTheStatusIsKept)
{
    struct Case
    {
        int status;  // 0: no server at all
        const char* text;
        const char* type;
        bool answered;
        bool reached;  // not answered: the service may have carried it out
    };
    const Case cases[] = {
        {200, R"({"success": true})", "application/json", true, false},
        {201, R"({"success": true})", "application/json", true, false},
        {401, R"({"success": false, "error": "token"})", "application/json", true, false},
        {500, R"({"success": false})", "application/json", true, false},
        // A 503 or 429 carries nothing out, whoever writes it: even the service's own, with its "success".
        {503, R"({"success": false, "message": "maintenance"})", "application/json", false, false},
        {500, "<html>oops</html>", "text/html", false, true},
        {500, "", "text/html", false, true},
        {502, "<html><center><h1>502 Bad Gateway</h1></center></html>", "text/html", false, true},
        {302, R"({"success": true})", "application/json", false, true},
        {200, "{}", "application/json", false, true},
        {404, R"({"message": "no Route matched"})", "application/json", false, true},
        {503, "<html><center><h1>503 Service Unavailable</h1></center></html>", "text/html", false, false},
        {503, R"({"message": "no healthy upstream"})", "application/json", false, false},
        {429, R"({"message": "API rate limit exceeded"})", "application/json", false, false},
        {504, "<html><center><h1>504 Gateway Time-out</h1></center></html>", "text/html", false, true},
        {200, "<html>Welcome to the hotel network</html>", "text/html", false, true},
        {0, "", "", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.text);
        LogCapture log;
        log.Start();
        mServer.Clear();
        if (c.status)
        {
            gOnlineClient.Connect(mServer.Url().c_str());
            if (std::string(c.type) == "text/html")
                mServer.AnswerPage(c.text, c.status);
            else
                mServer.Answer(c.text, c.status);
        }
        else
            gOnlineClient.Connect("http://127.0.0.1:1");
        Zek::CStr response("stale");
        EXPECT_EQ(gOnlineClient.Request("/v1/r", "{}", response, "tok", ONLINE_POST, true), c.answered);
        EXPECT_STREQ(response.GetBuffer(), c.text);
        EXPECT_EQ(gOnlineClient.GetLastStatus(), c.status);
        // One line an answer: the service's word at a status outside 2xx, or an answer without its word (a 503 or
        // 429, which carried nothing out, or something in its place) with its status and kind.
        const bool statusLogged = log.Has("answered with HTTP status " + std::to_string(c.status));
        EXPECT_EQ(statusLogged, c.status >= 300 && c.answered);
        const std::string without = (c.status == 503 || c.status == 429)
                                        ? "answered without the game service's word"
                                        : "answered by something in the game service's place";
        EXPECT_EQ(log.Has(without + " (HTTP " + std::to_string(c.status) + ", " + c.type), c.status && !c.answered)
            << log.Text();
        if (!c.status)
        {
            EXPECT_TRUE(log.Has("Online request POST /v1/r failed"));
        }
        // The same request handed over: its outcome says whether the service may have carried it out.
        if (c.status)
        {
            if (std::string(c.type) == "text/html")
                mServer.AnswerPage(c.text, c.status);
            else
                mServer.Answer(c.text, c.status);
        }
        const int ticket = gOnlineClient.Submit("/v1/r", "{}", "tok", ONLINE_POST, true);
        ASSERT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30))));
        bool reached = !c.reached;
        EXPECT_EQ(gOnlineClient.TakeAnswer(ticket, response, &reached), c.answered ? 1 : 0);
        EXPECT_EQ(reached, c.reached);
    }
}

// The one judge of who answered, over the spellings of an answer: blanks around the object are the JSON's, but
// anything else around it, another kind of JSON value, a "success" that is not true or false where the service's
// word needs it (every answer to a request that asks the service to act, and a read's at a status of the 5xx
// family or 429), a redirect, or an answer cut at the client's limit is not the service's word. Of those, only a
// 503 or a 429 says that the service never heard of the request.
TEST(OnlineAnswerJudgeTest, TheServicesWordIsItsJsonObjectAndItsSuccessWhereAProxyCouldAnswer)
{
    constexpr OnlineAnswer S = ONLINE_ANSWER_SERVICE, N = ONLINE_ANSWER_NOT_CARRIED, M = ONLINE_ANSWER_MAY_BE_CARRIED;
    struct Case
    {
        long status;
        const char* body;
        bool cut;
        OnlineAnswer read;  // the answer to a read (the health)
        OnlineAnswer act;   // the answer to a request that asks the service to act (a report, a mulligan)
    };
    const Case cases[] = {
        {200, R"({"success": true, "data": {"id": 5}})", false, S, S},
        {200, " \r\n\t{\"success\":true}\n ", false, S, S},
        {200, "{}", false, S, M},
        {200, R"({"status": "ok"})", false, S, M},
        {200, R"({"data": {"id": 3}})", false, S, M},
        {200, R"({"checkResults": [{"name": "game", "status": "ok"}]})", false, S, M},
        {200, R"({"success": "true"})", false, S, M},
        {200, R"({"Success": true})", false, S, M},
        {201, R"({"success": true})", false, S, S},
        {204, "", false, M, M},
        {200, "", false, M, M},
        {200, "<html>Welcome</html>", false, M, M},
        {200, "[{\"success\": true}]", false, M, M},
        {200, "\"success\"", false, M, M},
        {200, "null", false, M, M},
        {200, "true", false, M, M},
        {200, R"({"success": true} <html>)", false, M, M},
        {200, R"({"success": true}{"success": true})", false, M, M},
        {200, R"({"success": tr)", false, M, M},
        {200, "\xEF\xBB\xBF{\"success\": true}", false, S, S},  // the parser skips a byte-order mark, the reader's too
        {200, R"({"success": true})", true, M, M},
        {301, "<html>Moved</html>", false, M, M},
        {302, R"({"success": true})", false, M, M},
        {303, "", false, M, M},
        {307, R"({"success": false})", false, M, M},
        {308, "{}", false, M, M},
        {401, R"({"success": false})", false, S, S},
        {403, R"({"message": "Forbidden"})", false, S, M},
        {404, "<html>Not Found</html>", false, M, M},
        {404, R"({"message": "no Route matched with those values"})", false, S, M},
        {409, R"({"success": false})", false, S, S},
        {429, R"({"message": "API rate limit exceeded"})", false, N, N},
        {429, "", false, N, N},
        // The service's own 429 or 503 (a repeat it will not carry out now) carries nothing out either: to a request
        // to act it is no decision, whatever its body.
        {429, R"({"success": false})", false, S, N},
        {500, "", false, M, M},
        {500, "Internal error", false, M, M},
        {500, R"({"success": false})", false, S, S},
        {500, R"({"success": "false"})", false, M, M},
        {500, R"({"success": null})", false, M, M},
        {500, R"({"error": "upstream"})", false, M, M},
        {502, "<html>502 Bad Gateway</html>", false, M, M},
        {502, "", false, M, M},
        {502, R"({"message": "An invalid response was received from the upstream server"})", false, M, M},
        {502, R"({"success": false})", false, S, S},
        {503, "<html>503 Service Temporarily Unavailable</html>", false, N, N},
        {503, R"({"message": "no healthy upstream"})", false, N, N},
        {503, R"({"success": false, "message": "maintenance"})", false, S, N},
        {503, R"({"error": "the first attempt is still under way", "success": false})", false, S, N},
        {503, R"({"success": true})", true, M, M},
        {504, "<html>504 Gateway Time-out</html>", false, M, M},
        {504, R"({"success": true})", false, S, S},
        {599, "", false, M, M},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body + (c.cut ? " (cut)" : ""));
        EXPECT_EQ(Online_JudgeAnswer(c.status, c.body, c.cut, false), c.read) << "a read";
        EXPECT_EQ(Online_JudgeAnswer(c.status, c.body, c.cut, true), c.act) << "a request to act";
    }
    // What made an answer to a request to act no word of the service's, in the words of its log line; "success"
    // counts wherever it stands among the members.
    const struct
    {
        long status;
        const char* body;
        bool cut;
        const char* why;
    } whys[] = {
        {200, R"({"data": {"id": 1}, "success": true})", false, ""},
        {200, R"({"data": {"id": 1}, "success": "true"})", false, "JSON whose \"success\" is no true or false"},
        {200, R"({"data": {"id": 1}, "success": null})", false, "JSON whose \"success\" is no true or false"},
        {400, R"({"detail": "Expecting value"})", false, "JSON without \"success\""},
        {200, "<html>Welcome</html>", false, "no JSON object"},
        {302, R"({"success": true})", false, "a redirect"},
        {200, R"({"success": true})", true, "an answer cut short"},
    };
    for (const auto& w : whys)
    {
        SCOPED_TRACE(w.body);
        const char* why = "?";
        EXPECT_EQ(Online_JudgeAnswer(w.status, w.body, w.cut, true, &why) == ONLINE_ANSWER_SERVICE, *w.why == 0);
        EXPECT_STREQ(why, w.why);
    }
}

TEST_F(OnlineClientPeerTest, AnswersArriveWholeInPiecesAndAreCutPastTheLimit)
{
    std::string text = "{\"list\":[";
    for (int i = 0; i < 300; ++i)
        text += (i ? "," : "") + std::to_string(i);
    text += "]}";
    mServer.AnswerInPieces(text, 7);
    Zek::CStr response;
    ASSERT_TRUE(gOnlineClient.Request("/pieces", "", response, "", ONLINE_GET, true));
    EXPECT_EQ(std::string(response.GetBuffer()), text);

    // An empty answer and an answer cut at the limit are read as they came, and are no word of the service's.
    mServer.Answer("");
    EXPECT_FALSE(gOnlineClient.Request("/empty", "", response, "", ONLINE_GET, true));
    EXPECT_TRUE(response.IsEmpty());

    LogCapture log;
    log.Start();
    mServer.Answer("{\"pad\": \"" + std::string(COnlineClient::kMaxAnswer + 5000, 'x') + "\"}");
    EXPECT_FALSE(gOnlineClient.Request("/long", "", response, "", ONLINE_GET, true));
    EXPECT_EQ(response.Length(), COnlineClient::kMaxAnswer);
    EXPECT_TRUE(log.Has("cut after 196608 bytes"));

    // A path must start with '/': it could otherwise name another host.
    mServer.Clear();
    EXPECT_FALSE(gOnlineClient.Request("@127.0.0.2/steal", "", response, "tok", ONLINE_GET, true));
    EXPECT_FALSE(gOnlineClient.Request("", "", response, "tok", ONLINE_GET, true));
    EXPECT_TRUE(mServer.Requests().empty());
    EXPECT_TRUE(log.Has("does not start with '/'"));

    // A body beyond the send buffer is refused before anything is sent.
    mServer.Clear();
    EXPECT_FALSE(gOnlineClient.Request("/big", std::string(COnlineClient::kMaxBody, 'b').c_str(), response, "",
                                       ONLINE_POST, true));
    EXPECT_TRUE(mServer.Requests().empty());
    EXPECT_TRUE(log.Has("body of 65536 bytes is too long"));
}

TEST_F(OnlineClientPeerTest, ReadsShareTheConnectionAndChangesNeverTravelTwice)
{
    Zek::CStr response;
    for (int i = 0; i < 3; ++i)
    {
        mServer.Answer("{}");
        ASSERT_TRUE(gOnlineClient.Request("/again", "", response, "", ONLINE_GET, true));
    }
    EXPECT_EQ(mServer.Connections(), 1);
    gOnlineClient.Connect(mServer.Url().c_str());
    mServer.Answer("{}");
    ASSERT_TRUE(gOnlineClient.Request("/again", "", response, "", ONLINE_GET, true));
    EXPECT_EQ(mServer.Connections(), 2);

    // A POST or PATCH whose connection is closed without an answer is not sent again behind the caller's
    // back: the service may have taken it.
    for (int verb : {ONLINE_POST, ONLINE_PATCH})
    {
        mServer.Clear();
        mServer.Answer("{}");
        ASSERT_TRUE(gOnlineClient.Request("/read", "", response, "", ONLINE_GET, true));
        mServer.Drop();
        mServer.Answer(R"({"success": true})");
        EXPECT_FALSE(gOnlineClient.Request("/v1/stroke", "{}", response, "tok", verb, true));
        EXPECT_EQ(mServer.Requests().size(), 2u) << verb;
    }
}

TEST_F(OnlineClientPeerTest, HealthTableDecidesTheHealthyFlag)
{
    struct Case
    {
        const char* text;
        int status;
        bool healthy;
    };
    const Case cases[] = {
        {R"({"checkResults":[{"name":"game","status":"ok"}]})", 200, true},
        {R"({"checkResults":[{"name":"db","status":"down"},{"name":"game","status":"ok"}]})", 200, true},
        {R"({"status":"ok"})", 200, false},
        {R"({"checkResults":[]})", 200, false},
        {R"({"checkResults":[{"name":"game","status":"degraded"}]})", 200, false},
        {R"({"checkResults":[{"name":"game","status":"ok"},{"name":"game","status":"down"}]})", 200, false},
        {R"({"checkResults":[{"name":"game","status":"down"},{"name":"game","status":"ok"}]})", 200, true},
        {R"({"checkResults":{"name":"game","status":"ok"}})", 200, false},
        {R"({"checkResults":[{"name":"game","status":1}, 7, "game"]})", 200, false},
        {"not json", 200, false},
        {R"({"checkResults":[{"name":"game","status":"ok"}]})", 500, false},
        {R"({"checkResults":[{"name":"game","status":"ok"}]})", 401, false},
    };
    gHealthChecksOn = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text + std::string(" ") + std::to_string(c.status));
        mServer.Clear();
        mServer.Answer(c.text, c.status);
        gOnlineHealthy = !c.healthy;
        gOnlineClient.Connect(mServer.Url().c_str());  // the next check asks at once
        EXPECT_TRUE(CheckHealthAndSettle(0.016f));
        EXPECT_EQ(gOnlineHealthy, c.healthy);
        const auto requests = mServer.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].verb, "GET");
        EXPECT_EQ(requests[0].path, "/storage/health.json");
        EXPECT_TRUE(requests[0].body.empty());
        EXPECT_TRUE(requests[0].hasAuthorization);
    }

    // No server: unhealthy.
    gOnlineClient.Connect("http://127.0.0.1:1");
    gOnlineHealthy = true;
    EXPECT_TRUE(CheckHealthAndSettle(0.016f));
    EXPECT_FALSE(gOnlineHealthy);
}

TEST_F(OnlineClientPeerTest, HealthIsAskedEveryThirtySecondsWhileTheChecksAreOn)
{
    const char* good = R"({"checkResults":[{"name":"game","status":"ok"}]})";
    TestOnlineClock clock;
    for (int i = 0; i < 7; ++i)
        mServer.Answer(good);

    // Off: nothing is asked.
    gOnlineClient.CheckHealth(100.0f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_TRUE(mServer.Requests().empty());

    gHealthChecksOn = true;
    // At once after Connect; the answer is read by the next frame.
    EXPECT_FALSE(gOnlineClient.CheckHealth(0.5f));
    EXPECT_TRUE(CheckHealthAndSettle(0.0f));
    EXPECT_EQ(mServer.Requests().size(), 1u);
    EXPECT_TRUE(gOnlineHealthy);
    // The wall clock counts, not the frame time the caller passes: 29.5 seconds of frames that each say they
    // took far longer ask nothing; the frame at 30 seconds asks again.
    for (int frame = 0; frame < 59; ++frame)
    {
        clock.Advance(0.5);
        gOnlineClient.CheckHealth(100.0f);
    }
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_EQ(mServer.Requests().size(), 1u);
    clock.Advance(0.5);
    gOnlineClient.CheckHealth(0.0f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_EQ(mServer.Requests().size(), 2u);
    // A frame late does not put the next check later: 31 seconds on, then 29.
    clock.Advance(31.0);
    gOnlineClient.CheckHealth(0.0f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_EQ(mServer.Requests().size(), 3u);
    clock.Advance(28.5);
    gOnlineClient.CheckHealth(0.0f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_EQ(mServer.Requests().size(), 3u);
    clock.Advance(0.5);
    gOnlineClient.CheckHealth(0.0f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_EQ(mServer.Requests().size(), 4u);
    // A program that stood still for minutes asks once, not for every interval it missed, and keeps its beat
    // from there.
    clock.Advance(100.0);
    gOnlineClient.CheckHealth(0.0f);
    gOnlineClient.CheckHealth(0.0f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    gOnlineClient.CheckHealth(0.0f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_EQ(mServer.Requests().size(), 5u);
    clock.Advance(29.5);
    gOnlineClient.CheckHealth(0.0f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_EQ(mServer.Requests().size(), 5u);
    clock.Advance(0.5);
    gOnlineClient.CheckHealth(0.0f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_EQ(mServer.Requests().size(), 6u);
    // A Connect makes the next check ask at once.
    gOnlineClient.Connect(mServer.Url().c_str());
    gOnlineClient.CheckHealth(0.5f);
    gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10)));
    EXPECT_EQ(mServer.Requests().size(), 7u);
}

TEST_F(OnlineClientPeerTest, DebugLogsTraceRequestsWithTheTokenMasked)
{
    ScratchDir dir("zel_online_logs_");
    Zek::SetDataPaths("", (dir.Path() + "/").c_str());
    LogCapture log;
    log.Start();
    const std::string secret = "s3cr3t-Bearer-Token-42";
    gGameIdentifier = "9f0e1d2c-3b4a-5968-7766-554433221100";

    // Without "debuglog" the logs stay closed.
    gOnlineClient.Reset();
    gOnlineClient.Connect(mServer.Url().c_str());
    mServer.Answer(R"({"success": true})");
    Zek::CStr response;
    ASSERT_TRUE(gOnlineClient.Request("/v1/quiet", "{}", response, secret.c_str(), ONLINE_POST, true));
    EXPECT_FALSE(gOnlineClient.AreLogsOpen());
    for (const char* name : {"online.log", "ultralight.log", "curl.log"})
        EXPECT_FALSE(std::filesystem::exists(dir.File(name))) << name;

    gDebugLogs = true;
    gOnlineClient.Reset();
    gOnlineClient.Connect(mServer.Url().c_str());
    ASSERT_TRUE(gOnlineClient.AreLogsOpen());
    for (const char* name : {"online.log", "ultralight.log", "curl.log"})
        EXPECT_TRUE(std::filesystem::exists(dir.File(name))) << name;
    mServer.Answer(R"({"success": true})");
    ASSERT_TRUE(gOnlineClient.Request("/v1/rounds/7/pending-strokes", R"({"data":1})", response, secret.c_str(),
                                      ONLINE_POST, true));
    mServer.Answer(R"({"error": "no"})", 401);
    ASSERT_TRUE(gOnlineClient.Request("/v1/plain", "", response, "", ONLINE_GET, false));
    // The game identifier is a bearer token too.
    mServer.Answer("{}");
    ASSERT_TRUE(gOnlineClient.Request("/v1/id", "", response, "", ONLINE_GET, true));
    gOnlineClient.Connect("http://127.0.0.1:1");
    EXPECT_FALSE(gOnlineClient.Request("/v1/gone", "{}", response, secret.c_str(), ONLINE_POST, true));
    EXPECT_EQ(mServer.Requests().at(1).token, secret);

    const std::string online = ReadText(dir.File("online.log"));
    const std::string port = std::to_string(mServer.Port());
    const char* expected[] = {
        "HTTP connect to 127.0.0.1:",
        "HTTP openrequest /v1/rounds/7/pending-strokes, header Accept: application/json \r\n Content-Type: "
        "application/json \r\n Authorization: Bearer **** \n",
        "HTTP sendrequest {\"data\":1} \n",
        "HTTP received {\"success\": true} \n",
        "HTTP openrequest /v1/plain, header Accept: application/json \r\n Content-Type: application/json  \n",
        "HTTP status 401 \n",
        "HTTP received {\"error\": \"no\"} \n",
        "HTTP connect to 127.0.0.1:1 \n",
        "HTTP received FAILED  \n",
    };
    for (const char* line : expected)
        EXPECT_NE(online.find(line), std::string::npos) << line << "\nin:\n" << online;
    EXPECT_NE(online.find("HTTP connect to 127.0.0.1:" + port + " \n"), std::string::npos);

    // The token reaches no log, neither the online side's nor the engine's.
    for (const std::string& text :
         {online, ReadText(dir.File("ultralight.log")), ReadText(dir.File("curl.log")), log.Text()})
    {
        EXPECT_EQ(text.find(secret), std::string::npos);
        EXPECT_EQ(text.find(gGameIdentifier.GetBuffer()), std::string::npos);
    }
}

TEST_F(OnlineClientPeerTest, HostIsWhatFollowsTheScheme)
{
    struct Case
    {
        const char* url;
        const char* host;
        const char* address;
    };
    const Case cases[] = {
        {"https://api.example.test", "api.example.test", "https://api.example.test"},
        {"https://api.example.test/", "api.example.test", "https://api.example.test"},
        {"http://127.0.0.1:8080", "127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"abc", "abc", "https://abc"},
        {"api.example.test:8443", "api.example.test:8443", "https://api.example.test:8443"},
        // The address as the trust judge read it, not as it was written.
        {"HTTPS://API.Example.Test:443/", "api.example.test", "https://api.example.test"},
        {"http:/127.0.0.1:8080", "127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.1:8080/", "127.0.0.1:8080", "http://127.0.0.1:8080"},
        // An address the judge refuses is kept as given; no request is made for it.
        {"", "", ""},
        {"http:\\127.0.0.1:8080", "http:\\127.0.0.1:8080", "http:\\127.0.0.1:8080"},
    };
    for (const Case& c : cases)
    {
        gOnlineClient.Connect(c.url);
        EXPECT_STREQ(gOnlineClient.GetHost().GetBuffer(), c.host) << c.url;
        EXPECT_STREQ(gOnlineClient.GetUrl().GetBuffer(), c.address) << c.url;
    }
    // Nor does a connection to the empty address fall back to the game site.
    gOnlineClient.Connect("");
    Zek::CStr response;
    EXPECT_FALSE(gOnlineClient.Request("/storage/health.json", "", response, "", ONLINE_GET, true));
    EXPECT_STREQ(gOnlineClient.GetUrl().GetBuffer(), "");
}

TEST(OnlineIdentifierTest, IdentifiersAreUuidShapedAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        GameIdentifier_New();
        const std::string id = gGameIdentifier.GetBuffer();
        ASSERT_EQ(id.size(), 36u) << id;
        for (size_t at = 0; at < id.size(); ++at)
        {
            if (at == 8 || at == 13 || at == 18 || at == 23)  // positions 9, 14, 19, 24 counting from 1
                EXPECT_EQ(id[at], '-') << id;
            else
                EXPECT_TRUE((id[at] >= '0' && id[at] <= '9') || (id[at] >= 'a' && id[at] <= 'f')) << id;
        }
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
    gGameIdentifier.Clear();
}

TEST(OnlineSettingsTest, SitesAreReadWrittenAndGiveTheRegionPickers)
{
    const Zek::CStr service = gOnlineServiceUrl;
    const Zek::CStr staging = gOnlineStagingUrl;
    EXPECT_STREQ(OnlineSites_RegionPicker(false).GetBuffer(), "https://api.zelclub.net/region-picker");
    EXPECT_STREQ(OnlineSites_RegionPicker(true).GetBuffer(), "https://staging.zelclub.net/region-picker/");

    Zek::CXmlDocument doc;
    Zek::CXmlNode* root =
        doc.Parse(Zek::CStr(R"(<root OnlineServiceUrl="https://prod.test/" OnlineStagingUrl="https://stage.test"/>)"));
    ASSERT_NE(root, nullptr);
    OnlineSettings_Read(root);
    EXPECT_STREQ(OnlineSites_RegionPicker(false).GetBuffer(), "https://prod.test/region-picker");
    EXPECT_STREQ(OnlineSites_RegionPicker(true).GetBuffer(), "https://stage.test/region-picker/");

    Zek::CXmlDocument out(false);
    Zek::CXmlNode* written = out.NewElement("root");
    out.SetRoot(written);
    OnlineSettings_Write(written);
    EXPECT_STREQ(written->GetAttribute("OnlineServiceUrl", ""), "https://prod.test");
    EXPECT_STREQ(written->GetAttribute("OnlineStagingUrl", ""), "https://stage.test");

    // An empty address falls back to the default; a missing one keeps the value.
    Zek::CXmlDocument second;
    Zek::CXmlNode* empty = second.Parse(Zek::CStr(R"(<root OnlineServiceUrl=""/>)"));
    ASSERT_NE(empty, nullptr);
    OnlineSettings_Read(empty);
    EXPECT_STREQ(gOnlineServiceUrl.GetBuffer(), "https://api.zelclub.net");
    EXPECT_STREQ(gOnlineStagingUrl.GetBuffer(), "https://stage.test");

    gOnlineServiceUrl = service;
    gOnlineStagingUrl = staging;
}

TEST(OnlineHealthAnswerTest, MutatedAnswersAreJudgedWithoutHarm)
{
    const std::string seed =
        R"({"checkResults":[{"name":"db","status":"ok"},{"name":"game","status":"ok"}],"status":"ok"})";
    zeltest::Mutator mutator(
        44, {"\"game\"", "\"ok\"", "[", "]", "{", "}", ",", ":", "null", "\"checkResults\"", "\\u0000"});
    int healthy = 0;
    const int count = zeltest::FuzzCount(3000);
    for (int i = 0; i < count; ++i)
    {
        const std::string text = mutator.Mutate(seed);
        // Only a well-formed list whose last "game" entry says "ok" is healthy.
        const bool judged = Online_IsHealthyAnswer(text.c_str());
        healthy += judged ? 1 : 0;
        if (judged)
        {
            EXPECT_NE(text.find("\"checkResults\""), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(Online_IsHealthyAnswer(seed.c_str()));
    EXPECT_FALSE(Online_IsHealthyAnswer(nullptr));
    EXPECT_FALSE(Online_IsHealthyAnswer(""));
    EXPECT_LT(healthy, count);
}

// A request on its way keeps its token masked until it has ended, however many values the game learns
// meanwhile: the identifier it was sent with is the current one no more, the registry has made room many
// times over, and the service's answer, which names it, is logged masked.
TEST_F(OnlineClientPeerTest, ARequestOnItsWayKeepsItsTokenMasked)
{
    ScratchDir dir("zel_online_token_");
    Zek::SetDataPaths("", (dir.Path() + "/").c_str());
    gSecrets.Clear();
    gDebugLogs = true;
    gOnlineClient.Reset();
    gOnlineClient.Connect(mServer.Url().c_str());
    ASSERT_TRUE(gOnlineClient.AreLogsOpen());
    GameIdentifier_New();
    const std::string sent = gGameIdentifier.GetBuffer();
    mServer.Hold("{\"echo\": \"" + sent + "\"}");
    // The answer is held while the game makes its identifiers, each masked into every open log at once: seconds
    // on a busy machine or under a sanitizer. The request's time-out is only a net for a hang here.
    gOnlineClient.SetTimeouts(COnlineClient::kConnectTimeoutMs, WaitMs(std::chrono::seconds(120)));
    const int ticket = gOnlineClient.Submit("/v1/echo", "", "", ONLINE_GET, true);
    ASSERT_TRUE(WaitFor([&] { return mServer.Requests().size() == 1; }, std::chrono::seconds(10)));
    for (unsigned n = 0; n < 2 * Zek::CSecretRegistry::kMaxValues; ++n)
        GameIdentifier_New();
    EXPECT_NE(sent, gGameIdentifier.GetBuffer());
    mServer.Release();
    ASSERT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(10))));
    Zek::CStr response;
    EXPECT_EQ(gOnlineClient.TakeAnswer(ticket, response), 1);
    EXPECT_EQ(mServer.Requests().at(0).token, sent);
    gOnlineClient.OnlineLog().Open("/dev/null");
    const std::string online = ReadText(dir.File("online.log"));
    EXPECT_NE(online.find("HTTP received {\"echo\": \"****\"} \n"), std::string::npos) << online;
    EXPECT_EQ(online.find(sent.substr(0, 8)), std::string::npos) << online;
    gSecrets.Clear();
}
