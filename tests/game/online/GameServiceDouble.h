#pragma once
// A game service of the stroke paths on loopback that keeps the round's strokes as a service does: the
// pending strokes its creates made, the strokes their finalizes made from them (each with its player's token,
// hole and count), and the ones a mulligan cancelled. It is strict: a pending stroke is finalized once, a
// stroke cancelled once, and a request naming one already done is refused ({"success": false}), as nothing
// promises more of the service the game talks to.
//
// What it does with each request and when it answers is planned per request: by default it acts at once and
// answers at once; a plan for the n-th request of a kind (create, finalize, mulligan) acts on it and answers
// late, after the game stopped waiting, never, twice, or closes the connection before or after acting, or
// refuses it. Down() stops it (connections are refused, as to a service restarting) and Up() brings it back on
// the same port with its record. The health path answers healthy while it is up.
//
// Ways of a real service can be asked for. By default it takes every request for a new one, as a service written
// from the paths and bodies alone does: a create sent again makes another pending stroke. Asked for: requests
// recognised by their name (a request carrying an "Idempotency-Key" it has carried out for that token is
// answered as that one was and not carried out again); one pending stroke per player (a create while the
// player's token holds a pending stroke is refused with 409, "a stroke is already pending", naming that
// stroke's id or not); and the status of its refusal of a request naming what it does not hold (a pending stroke
// to finalize, a stroke to cancel): 409 by default, 404 for a service that checks what it is asked. And a service
// whose JSON library writes its answers its own way: "success" after "data", the id after other members of "data",
// and every id as a string of its digits.

#include <cjson/cJSON.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"

class GameServiceDouble
{
public:
    enum Timing
    {
        AT_ONCE,
        LATE,         // acted on at once, answered lateMs later (within the game's wait)
        AFTER_WAIT,   // acted on at once, answered afterWaitMs later (after the game stopped waiting)
        NEVER,        // acted on, never answered
        TWICE,        // acted on, the answer written twice
        CLOSED,       // the connection closed before it was acted on
        LOST,         // acted on, then the connection closed without an answer
        REFUSED,      // not acted on: {"success": false}
        HELD,         // acted on at once, answered once the test lets it go (the first Release after the plan): late
                      // however slow the game, and never held past a Release that came before the request did
    };
    static const char* TimingName(Timing t)
    {
        static const char* const kNames[] = {"at once", "late",        "after the wait", "never",
                                             "twice",   "closed first", "answer lost",    "refused",
                                             "held"};
        return kNames[t];
    }

    GameServiceDouble(int lateMs, int afterWaitMs) : mLateMs(lateMs), mAfterWaitMs(afterWaitMs) { Up(); }
    ~GameServiceDouble()
    {
        Release();
        mServer.reset();
    }
    GameServiceDouble(const GameServiceDouble&) = delete;
    GameServiceDouble& operator=(const GameServiceDouble&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    int Port() const { return mPort; }

    void KeepOnePendingStrokePerPlayer(bool namesIt)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mOnePending = true;
        mNamesPending = namesIt;
    }
    void RecogniseRepeatsByTheirName()
    {
        std::lock_guard<std::mutex> hold(mLock);
        mByKey = true;
    }
    void AnswerInItsOwnWay()
    {
        std::lock_guard<std::mutex> hold(mLock);
        mOwnWay = true;
    }
    void RefuseWhatIsNotThereWith(int status)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mMissingStatus = status;
    }
    // The pending strokes it holds for the token (created, never finalized).
    int PendingStrokes(const std::string& token)
    {
        std::lock_guard<std::mutex> hold(mLock);
        int n = 0;
        for (const auto& [id, pending] : mPending)
            n += pending.token == token ? 1 : 0;
        return n;
    }

    // The n-th request (from 1) of kind "create", "finalize" or "mulligan" is handled so.
    void Plan(const std::string& kind, int nth, Timing timing)
    {
        std::lock_guard<std::mutex> hold(mLock);
        mPlans[{kind, nth}] = timing;
        mPlannedAt[{kind, nth}] = mReleases;
    }
    // Lets every answer held so far go.
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(mLock);
            ++mReleases;
        }
        mReleased.notify_all();
    }
    // Stops serving: every connection is refused until Up. An answer held is let go first: the server's end
    // waits for the requests it is serving.
    void Down()
    {
        Release();
        mServer.reset();
    }
    void Up()
    {
        mServer = std::make_unique<HttpTestServer>(false, mPort);
        mPort = mServer->Port();
        mServer->Route("/storage/health.json", "application/json",
                       R"({"checkResults":[{"name":"game","status":"ok"}]})");
        mServer->Handle([this](const HttpTestServer::Recorded& r) { return Serve(r); });
        mServer->Start();
    }
    bool IsUp() const { return mServer != nullptr; }

    // The strokes it counts for the token on the hole id: the counts of its finalized strokes not cancelled.
    int Strokes(const std::string& token, int holeId)
    {
        std::lock_guard<std::mutex> hold(mLock);
        int total = 0;
        for (const auto& [id, stroke] : mStrokes)
            if (!stroke.cancelled && stroke.token == token && stroke.hole == holeId)
                total += stroke.count;
        return total;
    }
    // Requests of a kind it has had (repeats included), and strokes a mulligan cancelled.
    int Requests(const std::string& kind)
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mSeen[kind];
    }
    int Cancelled()
    {
        std::lock_guard<std::mutex> hold(mLock);
        int n = 0;
        for (const auto& [id, stroke] : mStrokes)
            n += stroke.cancelled ? 1 : 0;
        return n;
    }
    // Requests that came with a name ("Idempotency-Key"), and those it recognised as a request carried out.
    int Named()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mKeys;
    }
    int Recognised()
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mRecognised;
    }
    // Whether the n-th mulligan request was acted on (the stroke cancelled), -1 before it came.
    int MulliganGranted(int nth)
    {
        std::lock_guard<std::mutex> hold(mLock);
        const auto found = mMulligans.find(nth);
        return found == mMulligans.end() ? -1 : found->second;
    }

private:
    struct Pending
    {
        std::string token;
        int hole = 0;
    };
    struct Stroke
    {
        std::string token;
        int hole = 0;
        int count = 0;
        bool cancelled = false;
    };

    static int Number(const cJSON* item, const char* name)
    {
        const cJSON* n = cJSON_GetObjectItemCaseSensitive(item, name);
        return cJSON_IsNumber(n) ? n->valueint : 0;
    }

    HttpTestServer::Reply Serve(const HttpTestServer::Recorded& r)
    {
        std::unique_lock<std::mutex> hold(mLock);
        std::string kind;
        int round = 0, id = 0;
        char tail[64] = {};
        if (r.verb == "POST" && std::sscanf(r.path.c_str(), "/v1/rounds/%d/pending-strokes%63s", &round, tail) == 1)
            kind = "create";
        else if (r.verb == "PATCH" &&
                 std::sscanf(r.path.c_str(), "/v1/rounds/%d/pending-strokes/%d/finalize%63s", &round, &id, tail) == 2)
            kind = "finalize";
        else if (r.verb == "PATCH" && std::sscanf(r.path.c_str(), "/v1/rounds/%d/strokes/%d/mulligan%63s", &round,
                                                  &id, tail) == 2 &&
                 r.path.back() == ' ')
            kind = "mulligan";
        HttpTestServer::Reply reply;
        if (kind.empty())
        {
            reply.status = 404;
            reply.text = R"({"success": false})";
            return reply;
        }
        const int nth = ++mSeen[kind];
        const std::string key = r.Header("Idempotency-Key");
        mKeys += key.empty() ? 0 : 1;
        const auto done = mDone.find({r.token, key});
        if (mByKey && !key.empty() && done != mDone.end())
        {
            ++mRecognised;
            reply.status = done->second.first;
            reply.text = done->second.second;
            return reply;
        }
        const auto planned = mPlans.find({kind, nth});
        const Timing timing = planned == mPlans.end() ? AT_ONCE : planned->second;
        if (timing == CLOSED)
        {
            reply.kind = HttpTestServer::Reply::CLOSE;
            return reply;
        }
        reply.text = R"({"success": false})";
        reply.status = 409;
        if (timing != REFUSED)
        {
            Act(kind, round, id, r, nth, reply);
            if (!key.empty())
                mDone[{r.token, key}] = {reply.status, reply.text};
        }
        switch (timing)
        {
        case LATE:
            reply.kind = HttpTestServer::Reply::LATE;
            reply.delayMs = mLateMs;
            break;
        case AFTER_WAIT:
            reply.kind = HttpTestServer::Reply::LATE;
            reply.delayMs = mAfterWaitMs;
            break;
        case HELD:
        {
            const int releases = mPlannedAt[{kind, nth}];
            mReleased.wait_until(hold, WaitDeadline(std::chrono::minutes(5)), [&] { return mReleases != releases; });
            break;
        }
        case NEVER:
            reply.kind = HttpTestServer::Reply::NEVER;
            break;
        case TWICE:
            reply.kind = HttpTestServer::Reply::TWICE;
            break;
        case LOST:
            reply.kind = HttpTestServer::Reply::CLOSE;
            break;
        default:
            break;
        }
        return reply;
    }

    // The yes that names what it made, in the Part's form or the service's own.
    std::string Made(int round, int id) const
    {
        if (mOwnWay)
            return R"({"data": {"round_id": )" + std::to_string(round) + R"(, "id": ")" + std::to_string(id) +
                   R"("}, "success": true})";
        return R"({"success": true, "data": {"id": )" + std::to_string(id) + "}}";
    }

    // Carries the request out, as the service would, and makes its answer.
    void Act(const std::string& kind, int round, int id, const HttpTestServer::Recorded& r, int nth,
             HttpTestServer::Reply& reply)
    {
        cJSON* body = cJSON_Parse(r.body.c_str());
        const cJSON* data = cJSON_GetObjectItemCaseSensitive(body, "data");
        if (kind == "create")
        {
            for (const auto& [held, pending] : mPending)
                if (mOnePending && pending.token == r.token)
                {
                    // Refused: the player's pending stroke is not finalized.
                    reply.status = 409;
                    if (mOwnWay)
                        reply.text = R"({"error": "a stroke is already pending", )" +
                                     (mNamesPending ? R"("data": {"round_id": )" + std::to_string(round) +
                                                          R"(, "id": ")" + std::to_string(held) + R"("}, )"
                                                    : std::string()) +
                                     R"("success": false})";
                    else
                        reply.text = R"({"success": false, "error": "a stroke is already pending")" +
                                     (mNamesPending ? R"(, "data": {"id": )" + std::to_string(held) + "}}" : "}");
                    cJSON_Delete(body);
                    return;
                }
            const int made = mNextPending++;
            mPending[made] = Pending{r.token, Number(data, "hole_id")};
            reply.status = 200;
            reply.text = Made(round, made);
        }
        else if (kind == "finalize")
        {
            const auto pending = mPending.find(id);
            if (pending != mPending.end() && pending->second.token == r.token)
            {
                const int made = mNextStroke++;
                const cJSON* result = cJSON_GetObjectItemCaseSensitive(data, "stroke_result");
                mStrokes[made] = Stroke{r.token, pending->second.hole, Number(result, "num_strokes"), false};
                mPending.erase(pending);
                reply.status = 200;
                reply.text = Made(round, made);
            }
            else
                reply.status = mMissingStatus;
        }
        else
        {
            const auto stroke = mStrokes.find(id);
            const bool granted = stroke != mStrokes.end() && !stroke->second.cancelled && stroke->second.token == r.token;
            if (granted)
            {
                stroke->second.cancelled = true;
                reply.status = 200;
                reply.text = mOwnWay ? R"({"message": "stroke cancelled", "success": true})" : R"({"success": true})";
            }
            else
                reply.status = mMissingStatus;
            mMulligans[nth] = granted ? 1 : 0;
        }
        cJSON_Delete(body);
    }

    const int mLateMs;
    const int mAfterWaitMs;
    int mPort = 0;
    std::unique_ptr<HttpTestServer> mServer;
    std::mutex mLock;
    std::condition_variable mReleased;  // a held answer is let go
    int mReleases = 0;
    std::map<std::pair<std::string, int>, Timing> mPlans;
    std::map<std::pair<std::string, int>, int> mPlannedAt;  // the releases made when the plan was made
    std::map<std::string, int> mSeen;
    std::map<int, Pending> mPending;
    std::map<int, Stroke> mStrokes;
    std::map<int, int> mMulligans;
    // By token and name: the status and answer of each named request carried out.
    std::map<std::pair<std::string, std::string>, std::pair<int, std::string>> mDone;
    int mKeys = 0;        // requests that came with a name
    int mRecognised = 0;  // requests it answered as the one of their name it had carried out
    bool mOnePending = false;
    bool mNamesPending = false;
    bool mByKey = false;
    bool mOwnWay = false;
    int mMissingStatus = 409;
    int mNextPending = 5001;
    int mNextStroke = 9001;
};
