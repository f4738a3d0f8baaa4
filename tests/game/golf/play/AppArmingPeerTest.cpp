// The smartphone app against the game modes as the game plays them, over loopback: the stand-in app opens its
// session before the round, then swings the moment it is armed, a few shots in a row. Every "Arm" it gets is
// logged against the round as the provider sent it: the mode's step, the ball, the provider's queue. It must
// come only when the round can play the next shot (its ball at rest, the next turn ready for its shot), never in
// the menus and never while the last ball is in play; and every swing made at an "Arm" is played, none told as
// not played.
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/GolfLogicRangeScreen.h"
#include "game/shotinput/DataProvider_Kormlund.h"
#include "game/shotinput/ShotInputHost.h"

#include "tests/game/golf/play/GolfModeFixture.h"
#include "tests/support/StandInApp.h"
#include "tests/support/Wait.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace standin;
using namespace std::chrono_literals;

const ::testing::Environment* const gRendererEnvironment =
    ::testing::AddGlobalTestEnvironment(new GolfRendererEnvironment());

// The game's own answers to the providers, as the shell installs them.
class GameHost : public IShotInputHost
{
public:
    void ShowDebugText(float, const char*) override {}
    bool IsControlKeyDown() override { return false; }
    bool GetCurrentPlayer(Zek::CStr& gameId, int& strokeId) override
    {
        return GolfLogic_GetCurrentPlayer(gameId, strokeId);
    }
    bool IsOnline() override { return online; }
    bool IsShotAwaited() override { return GolfLogic_IsShotAwaited(); }
    // An online round whose service has named none of the player's strokes by an id the game can read (its
    // answers name none, or they are late): the player's stroke id stays as it was.
    bool online = false;
};

// The round as an "Arm" found it.
struct ArmSeen
{
    int step;
    int ball;  // the current ball's state
    bool awaited;
    bool queued;
    int launches;  // shots launched before it
};

class AppArmingTest : public GolfModeTest<CGolfLogic>
{
protected:
    AppArmingTest() : GolfModeTest("arming") {}

    void Install() override
    {
        Platform_SetCommonDataFolder((mCommon.Path() + "/").c_str());
        UseTeesAndClubs();
        gShotInputSettings.KormlundAddress = "127.0.0.1";
        gShotInputSettings.KormlundBroadcastAddress = "127.0.0.1";
        gShotInputSettings.KormlundBroadcastPort = FreeTcpPort();
        gShotInputSettings.KormlundPort = FreeTcpPort();
        ShotInputHost_Set(&mHost);
        ASSERT_TRUE(mProvider.Init());
        gDataProvider = &mProvider;
        GolfHud_Set(&mHud);
        RangeScreen_Set(&mScreen);
        GolfSettings_Set(&mMetric);
    }
    void TearDown() override
    {
        End();
        mProvider.DeInit();
        gDataProvider = nullptr;
        ShotInputHost_Set(nullptr);
        GolfModeTest::TearDown();
    }

    // The provider's frame, then the app reads what it sent: an "Arm" is logged against the round as it stands
    // before the game's own frame.
    void ProviderFrame()
    {
        mProvider.Update(kFrameTime);
        mApp->Collect();
        for (; mRead < mApp->messages.size(); ++mRead)
        {
            if (mApp->messages[mRead].find(R"("msg_type": "Arm")") == std::string::npos)
                continue;
            ArmSeen arm{-1, -1, GolfLogic_IsShotAwaited(), mProvider.HasQueuedShot(), mGame ? mGame->mLaunches : 0};
            if (mGame)
            {
                arm.step = mStepOf();
                arm.ball = mGame->mBall ? mGame->mBall->GetState() : -1;
            }
            mArms.push_back(arm);
        }
    }
    void Frame() override
    {
        ProviderFrame();
        if (CGolfBall* ball = mGame->mBall ? mGame->mBall->GetGolfBall() : nullptr)
            ball->UpdateFrame(kFrameTime);
        mGame->Update(kFrameTime);
        // The app's messages reach the provider on its server thread, by the wall clock.
        std::this_thread::sleep_for(1ms);
    }
    bool Until(const std::function<bool()>& done, std::chrono::seconds cap = 120s)
    {
        const auto end = WaitDeadline(cap);
        while (!done() && std::chrono::steady_clock::now() < end)
            Frame();
        return done();
    }

    // The app connects and opens its session while no round runs.
    void OpenSession()
    {
        // The provider announces itself, and waits for a client, once its server listens.
        const auto reached = [&](int state)
        {
            const auto end = WaitDeadline(30s);
            while (mProvider.GetState() < state && std::chrono::steady_clock::now() < end)
            {
                mProvider.Update(kFrameTime);
                std::this_thread::sleep_for(5ms);
            }
            return mProvider.GetState() >= state;
        };
        ASSERT_TRUE(reached(KORMLUND_STATE_WAIT_CLIENT));
        mApp = std::make_unique<SimulatedApp>(gShotInputSettings.KormlundPort);
        ASSERT_TRUE(mApp->Connected());
        mApp->Send(StartSession(kBuiltInKey));
        ASSERT_TRUE(reached(KORMLUND_STATE_IDLE));
        // Long past the arm's delay, still no round.
        for (int i = 0; i < 60; ++i)
            ProviderFrame();
        EXPECT_TRUE(mArms.empty()) << "armed before a round began";
    }

    // The app swings the moment it is armed, `shots` times; each swing must be launched.
    void SwingAtEveryArm(int shots)
    {
        for (int shot = 0; shot < shots; ++shot)
        {
            SCOPED_TRACE("shot " + std::to_string(shot + 1));
            const size_t arms = mArms.size();
            ASSERT_TRUE(Until([&] { return mArms.size() > arms; })) << "never armed; step " << mStepOf();
            const int launches = mGame->mLaunches;
            mApp->Send(Shot(110, R"(, "back_spin": 5000, "side_spin": 0)"));
            ASSERT_TRUE(Until([&] { return mGame->mLaunches > launches || mLog.Has("not played"); }))
                << "the swing was neither played nor told; step " << mStepOf();
            EXPECT_EQ(mGame->mLaunches, launches + 1) << mLog.Text();
        }
        EXPECT_FALSE(mLog.Has("not played")) << mLog.Text();
    }

    // Every "Arm" came while the round awaited a shot, its queue empty and its ball not in play; after a shot,
    // not before the ball that shot had come to rest.
    void ExpectArmsOnlyWhenAShotIsAwaited(const std::function<bool(const ArmSeen&)>& ballAtRest)
    {
        ASSERT_FALSE(mArms.empty());
        for (size_t i = 0; i < mArms.size(); ++i)
        {
            const ArmSeen& a = mArms[i];
            SCOPED_TRACE("Arm " + std::to_string(i) + " at step " + std::to_string(a.step) + ", ball " +
                         std::to_string(a.ball) + ", after " + std::to_string(a.launches) + " launches");
            EXPECT_TRUE(a.awaited);
            EXPECT_FALSE(a.queued);
            EXPECT_TRUE(ballAtRest(a));
        }
    }

    ScratchDir mCommon{"zel_arming_common_"};
    GameHost mHost;
    CDataProvider_Kormlund mProvider;
    CGolfHudRecorder mHud;
    CRangeScreenRecorder mScreen;
    GolfModeMetricSettings mMetric;
    std::unique_ptr<SimulatedApp> mApp;
    size_t mRead = 0;
    std::vector<ArmSeen> mArms;
    std::function<int()> mStepOf = [] { return -1; };

    // One player's stroke round of the first hole, nothing saved of it.
    void StartSoloRound()
    {
        auto* game = new CGolfLogicCourseGame();
        game->mWriteSavedGame = false;
        mStepOf = [game] { return game->GetStep(); };
        GameMode = GAMEMODE_COURSE;
        StartGame(game,
                  "<setup><players><p name=\"Solo\"/></players>"
                  "<info type=\"stroke\" course=\"zel_demo\" gimmie=\"-1\" pinseed=\"7\"/><holes h1=\"1\"/></setup>");
    }
};

// A round of one player: three shots on the first hole, each swung the moment the app is armed.
TEST_F(AppArmingTest, TheRoundArmsTheAppOnlyOnceItsBallIsAtRestAndTheNextTurnWaits)
{
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    StartSoloRound();
    ASSERT_NO_FATAL_FAILURE(SwingAtEveryArm(3));
    ExpectArmsOnlyWhenAShotIsAwaited(
        [](const ArmSeen& a)
        {
            return a.ball != PLAYERBALL_FLYING && a.ball != PLAYERBALL_IN_PLAY && a.step != CGSTEP_BALL_IN_PLAY &&
                   a.step != CGSTEP_SHOT_OVER && a.step != CGSTEP_SCORE && a.step != CGSTEP_REVIEW &&
                   a.step != CGSTEP_AFTER_SHOT;
        });
}

// The driving range: its next ball waits on the tee once the last has landed and is measured; the app is armed
// then, never while that ball flies.
TEST_F(AppArmingTest, TheRangeArmsTheAppOnlyOnceItsBallHasLanded)
{
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    auto* game = new CGolfLogicRange();
    mStepOf = [game] { return game->GetStep(); };
    GameMode = GAMEMODE_RANGE;
    StartGame(game, "<setup><players><p name=\"Ann\"/></players><info course=\"zel_demo\"/></setup>");
    gCourse.mPracticeTee = Zek::Vector3(300.0f, kGround, 700.0f);
    ASSERT_NO_FATAL_FAILURE(SwingAtEveryArm(3));
    ExpectArmsOnlyWhenAShotIsAwaited([](const ArmSeen& a) { return a.step != RSTEP_FLIGHT; });
}

// Online, a round whose service names no stroke id the game can read (its finalize answered without one, or its
// answer is still to come through an outage) goes on: the game awaits each next shot as offline. The app is armed
// then too, as the game can take the shot; it never waits for an id that does not come.
TEST_F(AppArmingTest, OnlineTheAppIsArmedForEveryShotTheGameAwaitsWhetherOrNotAStrokeIdCame)
{
    mHost.online = true;
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    StartSoloRound();
    ASSERT_NO_FATAL_FAILURE(SwingAtEveryArm(3));
}

}  // namespace
