// The page's rounds through the online lobby ("OnlineMenu"), its page on the headless engine and the game
// service on loopback: what the page hands over with "startGame" reaches the lobby's set-up or is refused, and
// nothing a page hands over keeps the player's own round from starting afterwards. A round on a course this
// machine does not hold leaves the player in the lobby, the page told; round texts of every size up to the
// bridge's limit, many in a row, hold no room in the secret registry once the lobby has taken or dropped them,
// and each refusal is a line and an answer the page reads.

#include "game/online/DownloadWorker.h"
#include "game/online/JsBridge.h"
#include "game/online/OnlineClient.h"
#include "game/online/OnlineLobbyState.h"
#include "game/online/OnlineRound.h"
#include "game/online/OnlineStore.h"
#include "game/online/WebKitHeadless.h"
#include "game/online/WebView.h"

#include "engine/core/Secrets.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/WebGui.h"

#include "tests/game/online/OnlineTestSupport.h"
#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Wait.h"

#include <cjson/cJSON.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{

const char kHealthy[] = R"({"checkResults":[{"name":"db","status":"ok"},{"name":"game","status":"ok"}]})";

// A player's token: 36 characters, different for every n.
std::string Token(unsigned n)
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08x-5c2e-4f1a-8b3d-%012x", n * 2654435761u, n);
    return text;
}

// A round text of the game mode on the course, with the players (tokens first .. first + players - 1), padded
// to the size given (when it is larger than the text without padding).
std::string RoundText(int gameMode, int courseId, unsigned first, unsigned players, size_t size = 0)
{
    std::string text = "{\"round\": {\"id\": " + std::to_string(first) +
                       ", \"game_mode\": " + std::to_string(gameMode) +
                       ", \"holes\": [{\"number\": 1, \"id\": 11}], \"course\": {\"in_game_id\": \"" +
                       std::to_string(courseId) + "\"}}, \"players\": [";
    for (unsigned n = 0; n < players; ++n)
        text += std::string(n ? ", " : "") + "{\"uuid\": \"u" + std::to_string(n) + "\", \"game_identifier\": \"" +
                Token(first + n) + "\", \"player_name\": \"P" + std::to_string(n) + "\"}";
    text += "], \"pad\": \"";
    const size_t closing = 2;
    if (size > text.size() + closing)
        text += std::string(size - text.size() - closing, 'x');
    return text + "\"}";
}

class OnlineRoundTextsTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        mServiceUrl = gOnlineServiceUrl;
        gOnlineServiceUrl = mService.Url().c_str();
        TestReset_OnlineSession();
        gSecrets.Clear();
        gWebViewHost.Stop();
        mKit = new CWebKitHeadless();
        gWebViewHost.SetKit(mKit);
        WebGui_Set(&gWebViewHost);
        mLog.Start();

        // This machine holds two courses: the demo course and another.
        mDemo = WriteCourse("zel_demo", "ZEL Demo Links", kDemoId);
        mOther = WriteCourse("other", "Other Links", kOtherId);
        CourseCatalog_Scan(true);
        ASSERT_EQ(gCourseCatalog.Count(), 2);

        RegionStore_Save((mService.Url() + "/lobby").c_str(), mService.Url().c_str());
        gOnlineStore = COnlineStore();
        mService.Answer(kHealthy);
        Enter<CState_OnlineWEB>(
            "OnlineMenu", {MFrame("Offline", {MText("OfflineTitle"), MText("OfflineText"), MFrame("GoOffline")})});
        ASSERT_TRUE(gOnlineClient.WaitIdle(WaitMs(std::chrono::seconds(30))));
        mState->Update(kFrame);  // the health answer, and the bridge learns the region's pages
        ASSERT_TRUE(WaitFor([&] { return mKit->IsCreated(); }, 10000ms));
    }
    void TearDown() override
    {
        Leave();
        mLog.Stop();
        gWebViewHost.Stop();
        WebGui_Set(nullptr);
        DownloadWorker_Stop();
        gOnlineClient.Reset();
        JsBridge_Reset();
        gOnlineStore = COnlineStore();
        gOnlineGolfLink.mLoggedIn = false;
        gHealthChecksOn = false;
        gOnlineHealthy = false;
        gOnlineServiceUrl = mServiceUrl;
        gOnlineRound = OnlineRound();
        gSecrets.Clear();
        MenuFixture::TearDown();
    }

    // "startGame" as the lobby page calls it: null (nullopt) when the text was taken, else the answer.
    std::optional<std::string> StartGame(const std::string& text)
    {
        const char* args[] = {text.c_str()};
        Zek::CStrL result;
        if (!JsBridge_Call((mService.Url() + "/lobby").c_str(), "startGame", 1, args, result))
            return std::nullopt;
        return std::string(result.GetBuffer());
    }

    // The answer's "error" when it is a refusal as the page reads it; empty otherwise.
    static std::string RefusalOf(const std::optional<std::string>& answer)
    {
        if (!answer)
            return "";
        cJSON* reply = cJSON_Parse(answer->c_str());
        const cJSON* success = cJSON_GetObjectItemCaseSensitive(reply, "success");
        const cJSON* error = cJSON_GetObjectItemCaseSensitive(reply, "error");
        const std::string why = cJSON_IsFalse(success) && cJSON_IsString(error) ? error->valuestring : "";
        cJSON_Delete(reply);
        return why;
    }

    // Whether the page was told the round is over.
    bool PageHears(const char* script)
    {
        return WaitFor(
            [&]
            {
                mState->Update(kFrame);
                for (const Zek::CStrL& s : mKit->Scripts())
                    if (s == script)
                        return true;
                return false;
            },
            10000ms);
    }

    int Lines(const std::string& text) const
    {
        const std::string log = mLog.Text();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    // The player's own round: two players on the demo course, handed over and set up at the next frame.
    void ThePlayersOwnRoundStarts(unsigned first)
    {
        const std::string own = RoundText(20, kDemoId, first, 2);
        EXPECT_EQ(StartGame(own), std::nullopt);
        mState->Update(kFrame);
        EXPECT_EQ(TakeSwitch(), "Loading");
        EXPECT_EQ(gCourseXmlPath.GetBuffer(), mDemo);
        const std::string setup = gSetupXml.GetBuffer();
        for (unsigned n = first; n < first + 2; ++n)
            EXPECT_NE(setup.find("gameid=\"" + Token(n) + "\""), std::string::npos) << setup;
    }

    static constexpr int kDemoId = 9001;
    static constexpr int kOtherId = 9002;

    TestOnlineClock mClock;  // no health check falls due meanwhile
    HttpTestServer mService;
    CWebKitHeadless* mKit = nullptr;
    Zek::CStr mServiceUrl;
    LogCapture mLog;
    std::string mDemo, mOther;
};

}  // namespace

// A round on a course this machine does not hold (an id the service knows and this machine not, a course whose
// archive is still arriving, one the catalogue left out) is refused before the round leaves the lobby: no
// "gotoHUD()", the page hears "roundCompleted()", a line says why, the player stays in the lobby, and the
// catalogue and the set-up are as they were, so that the next round on the demo course starts. A round on a
// course held, after an earlier round left the catalogue holding that one's course alone, starts too.
TEST_F(OnlineRoundTextsTest, ARoundOnACourseNotHeldLeavesThePlayerInTheLobbyAndThePageIsTold)
{
    const std::string downloads = mCommon.Path() + "/Halvek/Golf/download/";
    std::filesystem::create_directories(downloads);
    const struct
    {
        const char* row;
        int courseId;
        std::function<void()> arrange;
    } rows[] = {
        {"an id the service knows and this machine not", 4242, [] {}},
        {"a course whose download is still on its way", 4343,
         [&] { WriteWholeFile(downloads + "arriving.qpk.part", std::string(4096, 'q')); }},
        {"a course file the catalogue leaves out (no landscape settings)", 4444,
         [&]
         {
             WriteCourse("broken", "Broken Links", 4444);
             std::filesystem::remove(mCwd.Path() + "/courses/broken/LandscapeSettings.xml");
             CourseCatalog_Scan(true);
         }},
    };
    const size_t held = gSecrets.HeldCount();
    unsigned first = 100;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.row);
        r.arrange();
        const int courses = gCourseCatalog.Count();
        gSetupXml = "untouched";
        const int scripts = int(mKit->Scripts().size());
        EXPECT_EQ(StartGame(RoundText(20, r.courseId, first, 2)), std::nullopt);
        mState->Update(kFrame);
        EXPECT_EQ(TakeSwitch(), "") << "the player stays in the lobby";
        EXPECT_STREQ(gSetupXml.GetBuffer(), "untouched");
        EXPECT_EQ(gCourseCatalog.Count(), courses);
        EXPECT_TRUE(mLog.Has("is not on this machine, or not yet downloaded; the player stays in the lobby"))
            << mLog.Text();
        EXPECT_TRUE(PageHears("roundCompleted()"));
        for (size_t i = size_t(scripts); i < mKit->Scripts().size(); ++i)
            EXPECT_NE(mKit->Scripts()[i], "gotoHUD()");
        EXPECT_EQ(static_cast<CState_OnlineWEB*>(mState)->GetScreen(), CState_OnlineWEB::SCREEN_PAGE);
        // Nothing of the refused round is kept: its players' tokens are given back.
        EXPECT_EQ(gOnlineRound.players.Count(), 0);
        EXPECT_EQ(gSecrets.HeldCount(), held + (first > 100 ? 2 : 0)) << "the round set up before keeps its own";
        first += 10;
        ThePlayersOwnRoundStarts(first);
        first += 10;
    }

    // The round before left the catalogue holding the demo course alone: a round on the other course, which
    // the folders hold, starts all the same.
    ASSERT_EQ(gCourseCatalog.Count(), 1);
    EXPECT_EQ(StartGame(RoundText(20, kOtherId, first, 1)), std::nullopt);
    mState->Update(kFrame);
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_EQ(gCourseXmlPath.GetBuffer(), mOther);
}

// Round texts of every size up to the bridge's limit, many in a row, some replacing the one before before the
// lobby takes it: each is taken (null) or refused with a line and an answer that says why, and once the lobby
// has taken or dropped them they hold nothing in the secret registry. The player's own round starts after
// them, with its players' tokens held, and those of the texts before given back. The text of the report
// (239 players of a game the game does not play) among them, again and again.
TEST_F(OnlineRoundTextsTest, RoundTextsOfEverySizeLeaveRoomForThePlayersOwnRound)
{
    const size_t held = gSecrets.HeldCount();  // the game's own: its identifier
    enum Outcome
    {
        TAKEN,
        TOO_LONG,
        NO_ROOM,
    };
    const struct
    {
        const char* row;
        unsigned players;
        size_t size;
        Outcome outcome;
        bool frameAfter;  // the lobby takes it before the next text comes
    } rows[] = {
        {"an empty object", 0, 0, TAKEN, true},
        {"a small round", 3, 0, TAKEN, true},
        {"239 players of game mode 99", 239, 0, TAKEN, true},
        {"239 players, replaced before the lobby takes them", 239, 0, TAKEN, false},
        {"239 other players replace them", 239, 0, TAKEN, true},
        {"the largest text the hand-off takes", 60, size_t(kJsRoundTextMax) - 1, TAKEN, true},
        {"more players than the registry holds", 300, size_t(kJsRoundTextMax) - 1, NO_ROOM, true},
        {"one byte over the hand-off", 0, size_t(kJsRoundTextMax), TOO_LONG, true},
        {"a text at the bridge's limit", 0, size_t(kJsBridgeMessageMax) - 4096, TOO_LONG, true},
    };
    unsigned first = 1000;
    int refusals = 0;
    for (int pass = 0; pass < 3; ++pass)
        for (const auto& r : rows)
        {
            SCOPED_TRACE(std::string(r.row) + ", pass " + std::to_string(pass));
            const std::string text =
                r.players == 0 && r.size == 0 ? std::string("{}") : RoundText(99, kDemoId, first, r.players, r.size);
            first += 1000;
            if (r.size)
            {
                EXPECT_EQ(text.size(), r.size);
            }
            const std::optional<std::string> answer = StartGame(text);
            if (r.outcome == TAKEN)
                EXPECT_EQ(answer, std::nullopt);
            else
            {
                ++refusals;
                const std::string why = RefusalOf(answer);
                EXPECT_NE(why.find(r.outcome == TOO_LONG ? "bytes is more than the 32767 bytes the game takes"
                                                         : "cannot be masked in the logs"),
                          std::string::npos)
                    << answer.value_or("null");
            }
            if (r.frameAfter)
            {
                mState->Update(kFrame);
                EXPECT_EQ(TakeSwitch(), "");
                EXPECT_EQ(gSecrets.HeldCount(), held) << "nothing of the texts is held once the lobby took them";
            }
        }
    EXPECT_EQ(Lines("The page's round text is refused: "), refusals);

    ThePlayersOwnRoundStarts(first);
    EXPECT_EQ(gSecrets.HeldCount(), held + 2) << "the round's players' tokens are held, and only those";
}

// The round set up keeps its players' tokens, however many players the text names: the game plays the first
// kMaxGamePlayers and holds their tokens alone, so a round of many players leaves room for the next text.
TEST_F(OnlineRoundTextsTest, ARoundHoldsTheTokensOfThePlayersItSetsUpAlone)
{
    const size_t held = gSecrets.HeldCount();
    EXPECT_EQ(StartGame(RoundText(20, kDemoId, 5000, 200)), std::nullopt);
    mState->Update(kFrame);
    EXPECT_EQ(TakeSwitch(), "Loading");
    EXPECT_EQ(gOnlineRound.players.Count(), kMaxGamePlayers);
    EXPECT_EQ(gSecrets.HeldCount(), held + size_t(kMaxGamePlayers));
    const std::string setup = gSetupXml.GetBuffer();
    EXPECT_NE(setup.find(Token(5000 + kMaxGamePlayers - 1)), std::string::npos);
    EXPECT_EQ(setup.find(Token(5000 + kMaxGamePlayers)), std::string::npos);
    EXPECT_TRUE(mLog.Has("Online round: 200 players, the game plays the first 64"));
    // Back in the lobby, the next round of the page's starts.
    ThePlayersOwnRoundStarts(9000);
    EXPECT_EQ(gSecrets.HeldCount(), held + 2);
}

// Pages that hand over texts at once, from calls on threads of their own while the lobby's frames take them: a
// text is taken whole or refused whole (told), the one waiting is replaced without its tokens counting twice,
// and once the lobby has taken the last, nothing of any of them is held.
TEST_F(OnlineRoundTextsTest, TextsHandedOverAtOnceHoldNothingOnceTaken)
{
    const size_t held = gSecrets.HeldCount();
    constexpr int kCallers = 4;
    constexpr int kTexts = 25;
    std::atomic<int> refused{0}, done{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back(
            [&, c]
            {
                for (int t = 0; t < kTexts; ++t)
                {
                    const std::string text = RoundText(99, kDemoId, unsigned(100000 * (c + 1) + 1000 * t), 100);
                    const std::optional<std::string> answer = StartGame(text);
                    if (answer)
                        refused += RefusalOf(answer).empty() ? 0 : 1;
                }
                ++done;
            });
    while (done.load() < kCallers)
    {
        mState->Update(kFrame);
        EXPECT_EQ(TakeSwitch(), "");
    }
    for (std::thread& caller : callers)
        caller.join();
    mState->Update(kFrame);
    EXPECT_EQ(TakeSwitch(), "");
    EXPECT_EQ(gSecrets.HeldCount(), held);
    EXPECT_EQ(Lines("The page's round text is refused: "), refused.load());
    ThePlayersOwnRoundStarts(1);
}
