// One full flight to rest on flat fairway, frame by frame through the real player ball: the driver, the
// 7-iron and a 10 m putt with the current model and with the legacy model, beside the free flight of the
// same launches (the current aerodynamics integrated in the same steps, without terrain or scene queries).
// Compare microseconds per flight with the 16.7 ms of one frame at 60 Hz: the game spreads a flight over
// hundreds of frames.
#include "FlightRig.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace
{

struct Launch
{
    const char* name;
    float mph, launch, back;
};
// Driver and 7-iron from the club table; the putt rolls about 10 m on the fairway.
const Launch kLaunches[] = {
    {"driver", 167.0f, 11.0f, 2700.0f}, {"7-iron", 120.0f, 16.5f, 7100.0f}, {"putt 10 m", 16.4f, 0.0f, 0.0f}};

CPlayerBall* Rig()
{
    static CPlayerBall* ball = nullptr;
    if (!ball)
    {
        if (!std::filesystem::exists(kGlobalPhysicsPath))
            std::filesystem::current_path(ZEL_RUN_FOLDER);
        FlightRig::MakeGround(GLOBALSURFACE_FAIRWAY);
        ball = new CPlayerBall();
    }
    return ball;
}

void FlyToRest(benchmark::State& state, bool current)
{
    const Launch& l = kLaunches[state.range(0)];
    CPlayerBall* ball = Rig();
    golf_newphysics.SetBool(current);
    FlightRig::Result r;
    for (auto _ : state)
    {
        CShotData shot = FlightRig::MakeShot(l.mph, l.launch, l.back, 0.0f);
        r = FlightRig::Fly(*ball, shot);
        benchmark::DoNotOptimize(r);
    }
    golf_newphysics.SetBool(true);
    state.SetLabel(l.name);
    state.counters["frames"] = static_cast<double>(r.frames);
    state.counters["total_m"] = r.total;
}

void BM_FlightCurrent(benchmark::State& state)
{
    FlyToRest(state, true);
}

void BM_FlightLegacy(benchmark::State& state)
{
    FlyToRest(state, false);
}

// The same steps of drag, lift and gravity alone, until the ball comes down to the launch height.
void BM_FreeFlight(benchmark::State& state)
{
    const Launch& l = kLaunches[state.range(0)];
    const CShotData shot = FlightRig::MakeShot(l.mph, l.launch, l.back, 0.0f);
    const float a = l.launch * Zek::kPi / 180.0f;
    const Zek::Vector3 v0 = Zek::Vector3(std::cos(a), std::sin(a), 0.0f) * shot.launch.ballSpeed;
    int steps = 0;
    for (auto _ : state)
    {
        Zek::Vector3 p(0.0f, 0.0f, 0.0f), v = v0;
        Zek::Vector3 w = Ball_SpinFromVelocity(v, l.back * 2.0f * Zek::kPi / 60.0f, 0.0f);
        steps = 0;
        do
        {
            Zek::Vector3 drag, lift;
            GolfAero_Compute(v, w, drag, lift);
            v += (Zek::Vector3(0.0f, -kGravity * kBallMass, 0.0f) + drag + lift) * (kBallInvMass * kBallStep);
            w *= 1.0f - 0.038f * kBallStep;
            p += v * kBallStep;
            ++steps;
        } while (p.y > 0.0f && steps < 1200);
        benchmark::DoNotOptimize(p);
    }
    state.SetLabel(l.name);
    state.counters["steps"] = steps;
}

BENCHMARK(BM_FlightCurrent)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlightLegacy)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeFlight)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
