// Shots per second through the driving range's whole shot cycle on the demo course's practice area: the
// test-mode record queued by the test provider, taken and launched by the range, flown frame by frame to
// rest, reviewed with "ShowShotData" 0, counted in the statistics and written as a CSV line. Beside it the
// bare flights of the same launches through the player ball alone (the flight benchmark's way): the
// difference is what the range mode costs per shot. No renderer and the silent HUD and range screen, so
// this is the game logic's share of a shot, not its drawing.
#include "RangeWorld.h"

#include "engine/core/FrameTime.h"
#include "engine/core/Platform.h"
#include "engine/render/ResourceFactory.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider_PC.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotInputSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
struct Launch
{
    const char* name;
    float strength;  // percent of the test provider's 167 mph
    float launch;
    float back;
};
// A driver, a 7-iron and a wedge as test-mode shots.
const Launch kLaunches[] = {
    {"driver", 100.0f, 11.0f, 2700.0f}, {"7-iron", 72.0f, 16.5f, 7100.0f}, {"wedge", 45.0f, 24.0f, 9000.0f}};

void SetTestShot(CDataProvider_PC& provider, const Launch& l)
{
    provider.SetLaunchAngle(l.launch);
    shot_backspin_neg.SetFloat(l.back);
    shot_sidespin.SetFloat(0.0f);
    shot_azimuth.SetFloat(0.0f);
}

void BM_RangeShotCycle(benchmark::State& state)
{
    RangeWorld::Prepare();
    char folder[] = "/tmp/zel_range_bench_XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string root = std::string(folder) + "/";
    Zek::SetDataPaths("", root.c_str());
    Platform_SetCommonDataFolder(root.c_str());

    CDataProvider_PC provider;
    provider.Init();
    gDataProvider = &provider;
    gGolfLogicSettings = GolfLogicSettings();
    gGolfLogicSettings.ShowShotData = 0;
    gMasterDrag = 1.0f;

    auto* range = new CGolfLogicRange();
    gGolfLogic = range;
    range->Init("Course.xml", nullptr, nullptr,
                "<setup><players><p name=\"Ann\"/></players><info course=\"courses/zel_demo/Course.xml\"/></setup>",
                false);
    const auto frame = [&]
    {
        provider.Update(FlightRig::kFrame);
        if (CGolfBall* ball = range->mBall ? range->mBall->GetGolfBall() : nullptr)
            ball->UpdateFrame(FlightRig::kFrame);
        range->Update(FlightRig::kFrame);
    };
    for (int i = 0; i < 120 && range->GetStep() != RSTEP_WAIT_SHOT; ++i)
        frame();
    if (range->GetStep() != RSTEP_WAIT_SHOT || range->mCsvPath.IsEmpty())
        state.SkipWithError("the range did not come to its first shot");

    const Launch& l = kLaunches[state.range(0)];
    int shots = 0;
    long frames = 0;
    for (auto _ : state)
    {
        if (range->GetStep() != RSTEP_WAIT_SHOT)
            break;
        SetTestShot(provider, l);
        provider.TestShot(l.strength);
        int n = 0;
        do
        {
            frame();
            ++n;
        } while (range->GetStep() != RSTEP_WAIT_SHOT && n < 60 * 60);
        frames += n;
        // A player clears the lying balls and traces now and then; the statistics keep growing.
        if (++shots % 25 == 0)
        {
            state.PauseTiming();
            range->OnGuiEvent("FrameClearTraces", 0);
            gPlayerRoster.mSnapshots.Clear();
            state.ResumeTiming();
        }
    }
    if (range->mStats.Count() != shots)
        state.SkipWithError("a shot was not recorded");
    state.SetLabel(l.name);
    state.counters["shots_per_s"] = benchmark::Counter(static_cast<double>(shots), benchmark::Counter::kIsRate);
    state.counters["frames"] = shots > 0 ? static_cast<double>(frames) / shots : 0.0;
    state.counters["carry_m"] = range->mStats.Count() > 0 ? range->mStats.Last().carry : 0.0f;
    state.counters["total_m"] = range->mStats.Count() > 0 ? range->mStats.Last().total : 0.0f;

    range->Exit();
    delete range;
    gGolfLogic = nullptr;
    gDataProvider = nullptr;
    gProviderLog.Open("/dev/null");
    Platform_SetCommonDataFolder("");
    Zek::SetDataPaths("", "");
    std::filesystem::remove_all(folder);
}

// The demo course's range tee (raised as the range tees up) and its aim at the first flag, along +x.
const Zek::Vector3 kRangeTee(256.0f - 1608.0f / 8.0f, FlightRig::kGround + 0.021f, 256.0f - 1248.0f / 8.0f);

// The same test-mode launches flown alone by a player ball from the range's tee, frame by frame to rest.
void BM_BareFlight(benchmark::State& state)
{
    RangeWorld::Prepare();
    CDataProvider_PC provider;
    gProviderLog.Open("/dev/null");
    const Launch& l = kLaunches[state.range(0)];
    SetTestShot(provider, l);
    provider.TestShot(l.strength);
    CShotData* record = provider.TakeShot();
    CPlayerBall ball;
    FlightRig::Result r;
    int shots = 0;
    for (auto _ : state)
    {
        CShotData shot = *record;
        ball.SetLiePosition(kRangeTee);
        ball.SetAimDirection(Zek::Vector3(1.0f, 0.0f, 0.0f));
        ball.Shoot(&shot, Zek::Vector3(0.0f, 0.0f, -1.0f), Zek::Vector3(1.0f, 0.0f, 0.0f));
        r.frames = 0;
        while (ball.GetState() == PLAYERBALL_FLYING && r.frames < 3600)
        {
            ball.GetGolfBall()->UpdateFrame(FlightRig::kFrame);
            ball.Update(FlightRig::kFrame);
            ++r.frames;
        }
        r.carry = ball.GetCarry();
        r.total = (ball.GetGolfBall()->GetPosition() - kRangeTee).Length();
        benchmark::DoNotOptimize(r);
        ++shots;
    }
    delete record;
    state.SetLabel(l.name);
    state.counters["shots_per_s"] = benchmark::Counter(static_cast<double>(shots), benchmark::Counter::kIsRate);
    state.counters["frames"] = r.frames;
    state.counters["carry_m"] = r.carry;
    state.counters["total_m"] = r.total;
}

BENCHMARK(BM_RangeShotCycle)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFlight)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
}  // namespace
