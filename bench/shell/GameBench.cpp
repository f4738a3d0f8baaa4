// The running game's frames, load times and memory on the courses and services the end-to-end tests walk
// through (tests/game/shell), each beside the plain demo course or a plain start in the same run: the built
// program started and driven the way the tests' harness drives it (its own Xvfb when there is no display), its
// frame-time log ("e_LogFrameTimes") read for the frames and its status for the memory. Each benchmark is one
// walk (a few minutes each on two cores); its time is the figure named first, the rest are its counters:
//
//   BM_CostlyCourseLoading        the loading screen's longest frame with the costly course (ms), and beside it
//                                 the demo course's; the peak resident memory of each at the round's start
//   BM_CourseFullOfEntities       the demo course, then courses crowded with empty objects to their budget's edge
//                                 (in the zones that read the fallback folder, and in the course's own objects'
//                                 file): the time from SIGTERM on the tee to the end, and the peak resident
//                                 memory, each beside the demo course's and the course budget
//   BM_LargeObjectsListToTheTee   with an objects list of 60 MB and without: the longest frame from "Play
//                                 course" to the hole choice and from "Tee off" to the round, the frames of ten
//                                 seconds on the tee, the memory held there
//   BM_StartAmongCostlyArchives   with the costly archives in the download folder and without: the time to the
//                                 splash, the menu's longest frame while the catalogue reads them (and those
//                                 over 100 ms), the peak memory, the time from SIGTERM to the end
//   BM_CourseAtTheDirectorysCaps  the course at a directory's caps beside the demo course: the longest frame
//                                 from "Play course" to "Tee off" and of the loading screen (played and
//                                 resumed), the peak memory, the menu's longest frame
//   BM_LobbyAgainstASilentService the lobby's longest frame over 70 seconds against a service that never
//                                 answers, and the count and the longest of the page's calls to the game then
//   BM_RoundWithStrokeReportsAnsweredLate  the round's longest frame while its stroke reports are answered
//                                 three seconds late, and the seconds of frames logged while each was held
//
// The figures the end-to-end tests once judged, as they judged them (see the counters' names): the costly
// course's loading frame within twice the demo course's and a second, its peak within the course budget of
// the demo course's; with the large list no frame on the way to the holes over the plain course's or 100 ms,
// none at "Tee off" over twice the plain one's, the tee's frames at least half the plain course's, the held
// memory within 64 MB of it; among the archives the splash within 1.5 times a plain start's and 3 s, no menu
// frame over 100 ms, the peak within 256 MB of a plain start's, the end within 1.5 s of a plain one's; at the
// caps no menu frame over 100 ms, the options' frames within twice the plain course's (or 100 ms), the loading
// frames within twice, the peak within 256 MB; the silent lobby's frames under a second, its page's calls
// under 2.5 s and at least 30 of them; a second of frames logged for at least every other held report.
//
// The games whose frames are timed run, as every game the harness starts, with the software rasterizer on the
// game's own thread, and with the address sanitizer's quarantine kept small (ZELClubE2E::JudgeFrameTimes): run
// them on an otherwise quiet machine, one at a time (--benchmark_filter), and compare the figures within one run.

#include "bench/shell/GameRun.h"
#include "tests/game/shell/CourseArchiveE2E.h"
#include "tests/game/shell/CourseBudgetE2E.h"
#include "tests/game/shell/CourseFilesE2E.h"
#include "tests/game/shell/OnlineFramesE2E.h"

#include <benchmark/benchmark.h>

namespace
{

double Ms(std::chrono::milliseconds d)
{
    return d == std::chrono::milliseconds::max() ? -1.0 : static_cast<double>(d.count());
}

class CostlyCourseBench : public GameRun<course_budget_e2e::CourseBudgetE2E>
{
public:
    void Measure(benchmark::State& state)
    {
        if (!Begin(state))
            return;
        JudgeFrameTimes();
        const Round plain = Play({}, true);
        CostlyCourseInTheDownloads();
        const Round costly = Play({}, true);
        if (!End(state))
            return;
        state.SetIterationTime(costly.loading.longestMs / 1000.0);
        state.counters["loading_longest_ms_plain"] = plain.loading.longestMs;
        state.counters["loading_longest_ms_costly"] = costly.loading.longestMs;
        state.counters["loading_longest_within_twice_plain_and_1s"] =
            costly.loading.longestMs <= 2 * plain.loading.longestMs + 1000;
        state.counters["peak_mb_plain"] = plain.peakKB / 1024.0;
        state.counters["peak_mb_costly"] = costly.peakKB / 1024.0;
        state.counters["peak_within_budget_of_plain"] =
            costly.peakKB <= plain.peakKB + static_cast<long>(Zek::kCourseBudgetBytes / 1024);
    }
};

void BM_CostlyCourseLoading(benchmark::State& state)
{
    for (auto _ : state)
        CostlyCourseBench().Measure(state);
}
BENCHMARK(BM_CostlyCourseLoading)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

class CrowdedCourseBench : public GameRun<course_budget_e2e::CourseBudgetE2E>
{
public:
    void Measure(benchmark::State& state)
    {
        if (!Begin(state))
            return;
        JudgeFrameTimes();
        const Round plain = Play({}, false, true);
        CrowdedCourse(20000, true);
        const Round zones = Play({}, false, true);
        CrowdedCourse(450000, false);
        const Round course = Play({}, false, true);
        if (!End(state))
            return;
        state.SetIterationTime(static_cast<double>(zones.endMs) / 1000.0);
        state.counters["played"] = plain.played && zones.played && course.played;
        state.counters["sigterm_end_ms_plain"] = static_cast<double>(plain.endMs);
        state.counters["sigterm_end_ms_zones"] = static_cast<double>(zones.endMs);
        state.counters["sigterm_end_ms_course"] = static_cast<double>(course.endMs);
        state.counters["peak_mb_plain"] = plain.peakKB / 1024.0;
        state.counters["peak_mb_zones"] = zones.peakKB / 1024.0;
        state.counters["peak_mb_course"] = course.peakKB / 1024.0;
        const long budgetKB = static_cast<long>(Zek::kCourseBudgetBytes / 1024);
        state.counters["peak_within_budget_of_plain"] =
            zones.peakKB <= plain.peakKB + budgetKB && course.peakKB <= plain.peakKB + budgetKB;
    }
};

void BM_CourseFullOfEntities(benchmark::State& state)
{
    for (auto _ : state)
        CrowdedCourseBench().Measure(state);
}
BENCHMARK(BM_CourseFullOfEntities)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

class LargeListBench : public GameRun<course_files_e2e::CourseFilesE2E>
{
public:
    void Measure(benchmark::State& state)
    {
        if (!Begin(state))
            return;
        JudgeFrameTimes();
        CopyDemoCourse();
        const course_files_e2e::Way plain = PlayToTheTee(true);
        GrowTheObjectsList();
        const course_files_e2e::Way large = PlayToTheTee(true);
        if (!End(state))
            return;
        state.SetIterationTime(large.teeOff.longestMs / 1000.0);
        state.counters["holes_longest_ms_plain"] = plain.toTheHoles.longestMs;
        state.counters["holes_longest_ms_large"] = large.toTheHoles.longestMs;
        state.counters["holes_within_plain_or_100ms"] =
            large.toTheHoles.longestMs <= std::max(100, plain.toTheHoles.longestMs);
        state.counters["teeoff_longest_ms_plain"] = plain.teeOff.longestMs;
        state.counters["teeoff_longest_ms_large"] = large.teeOff.longestMs;
        state.counters["teeoff_within_twice_plain"] = large.teeOff.longestMs <= 2 * plain.teeOff.longestMs;
        state.counters["tee_frames_plain"] = plain.onTheTee.frames;
        state.counters["tee_frames_large"] = large.onTheTee.frames;
        state.counters["tee_frames_at_least_half_plain"] = large.onTheTee.frames * 2 >= plain.onTheTee.frames;
        state.counters["peak_mb_plain"] = plain.peakKB / 1024.0;
        state.counters["peak_mb_large"] = large.peakKB / 1024.0;
        state.counters["held_mb_plain"] = plain.heldKB / 1024.0;
        state.counters["held_mb_large"] = large.heldKB / 1024.0;
        state.counters["held_within_64mb_of_plain"] = large.heldKB <= plain.heldKB + 64 * 1024;
    }
};

void BM_LargeObjectsListToTheTee(benchmark::State& state)
{
    for (auto _ : state)
        LargeListBench().Measure(state);
}
BENCHMARK(BM_LargeObjectsListToTheTee)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

class ArchivesBench : public GameRun<course_archive_e2e::CourseArchiveE2E>
{
public:
    void Measure(benchmark::State& state)
    {
        if (!Begin(state))
            return;
        JudgeFrameTimes();
        WriteSettings("Window=\"0 0 640 360\"");
        pid_t plain = -1;
        const std::chrono::milliseconds plainSplash = StartToSplash(plain);
        const long plainPeakKB = ProcessStatusKB(plain, "VmHWM:");
        const std::chrono::milliseconds plainEnd = EndBySigterm(plain);
        const course_archive_e2e::CostlyArchives archives = WriteTheArchives();
        const course_archive_e2e::StartAmongTheArchives with = StartAmongThem(archives, true);
        if (!End(state))
            return;
        state.SetIterationTime(with.whileRead.longestMs / 1000.0);
        state.counters["splash_ms_without"] = Ms(plainSplash);
        state.counters["splash_ms_with"] = Ms(with.toTheSplash);
        state.counters["splash_within_1.5x_and_3s"] =
            with.toTheSplash.count() <= plainSplash.count() * 3 / 2 + 3000;
        state.counters["splash_longest_frame_ms"] = with.atTheSplash.longestMs;
        state.counters["menu_longest_frame_ms"] = with.whileRead.longestMs;
        state.counters["menu_frames_over_100ms"] = with.whileRead.slow;
        state.counters["peak_mb_plain"] = plainPeakKB / 1024.0;
        state.counters["peak_mb_with"] = with.peakKB / 1024.0;
        state.counters["peak_within_256mb_of_plain"] = with.peakKB <= plainPeakKB + 256 * 1024;
        state.counters["sigterm_end_ms_plain"] = Ms(plainEnd);
        state.counters["sigterm_end_ms_with"] = Ms(with.toTheEnd);
        state.counters["end_within_1.5s_of_plain"] = with.toTheEnd.count() <= plainEnd.count() + 1500;
    }
};

void BM_StartAmongCostlyArchives(benchmark::State& state)
{
    for (auto _ : state)
        ArchivesBench().Measure(state);
}
BENCHMARK(BM_StartAmongCostlyArchives)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

class AtTheCapsBench : public GameRun<course_archive_e2e::CourseAtTheCapsE2E>
{
public:
    void Measure(benchmark::State& state)
    {
        if (!Begin(state))
            return;
        JudgeFrameTimes();
        const course_archive_e2e::AtTheCapsRun run = PlayTheCourseAtTheCaps(true);
        if (!End(state))
            return;
        const course_archive_e2e::CoursePlayed& plain = run.plain;
        state.SetIterationTime(run.played.loading.longestMs / 1000.0);
        state.counters["played"] = run.played.played;
        state.counters["resumed"] = run.resumed.played;
        state.counters["menu_longest_frame_ms"] = run.menu.longestMs;
        state.counters["menu_frames_over_100ms"] = run.menu.slow;
        state.counters["options_longest_ms_plain"] = plain.options.longestMs;
        state.counters["options_longest_ms_caps"] = run.played.options.longestMs;
        state.counters["options_within_twice_plain_or_100ms"] =
            run.played.options.longestMs <= 2 * std::max(plain.options.longestMs, 100);
        state.counters["loading_longest_ms_plain"] = plain.loading.longestMs;
        state.counters["loading_longest_ms_caps"] = run.played.loading.longestMs;
        state.counters["loading_longest_ms_resumed"] = run.resumed.loading.longestMs;
        state.counters["loading_within_twice_plain"] =
            run.played.loading.longestMs <= 2 * plain.loading.longestMs &&
            run.resumed.loading.longestMs <= 2 * plain.loading.longestMs;
        state.counters["peak_mb_plain"] = plain.peakKB / 1024.0;
        state.counters["peak_mb_caps"] = run.played.peakKB / 1024.0;
        state.counters["peak_within_256mb_of_plain"] = run.played.peakKB <= plain.peakKB + 256 * 1024;
    }
};

void BM_CourseAtTheDirectorysCaps(benchmark::State& state)
{
    for (auto _ : state)
        AtTheCapsBench().Measure(state);
}
BENCHMARK(BM_CourseAtTheDirectorysCaps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

class SilentLobbyBench : public GameRun<online_frames_e2e::OnlineFramesE2E>
{
public:
    void Measure(benchmark::State& state)
    {
        using namespace online_frames_e2e;
        if (!Begin(state))
            return;
        JudgeFrameTimes();
        HttpTestServer site;
        HttpTestServer silent;
        StartTheLobbyAgainstASilentService(site, silent);
        const size_t from = Log().size();
        // 70 seconds of frames: the health checks at the start, after 30 and after 60 seconds.
        const std::string failed = "Online request GET /storage/health.json failed";
        EXPECT_TRUE(WaitFor(
            [&]
            {
                const std::string log = Log().substr(from);
                return ReadFrameSeconds(log).seconds >= 70 && Occurrences(log, failed) >= 2;
            },
            600000ms));
        const FrameSeconds frames = FramesSince(from);
        int longestCall = 0, calls = 0;
        for (const HttpTestServer::Recorded& r : site.Requests())
        {
            char version[64] = "";
            int took = -1;
            if (HttpTestServer::PathOf(r) != "/report/versions")
                continue;
            ++calls;
            if (std::sscanf(r.body.c_str(), "%63s %d", version, &took) == 2)
                longestCall = std::max(longestCall, took);
        }
        CloseTheGame();
        if (!End(state))
            return;
        state.SetIterationTime(frames.longestMs / 1000.0);
        state.counters["frames"] = frames.frames;
        state.counters["frames_over_100ms"] = frames.slow;
        state.counters["longest_frame_under_1s"] = frames.longestMs < 1000;
        state.counters["longest_page_call_ms"] = longestCall;
        state.counters["longest_page_call_under_2.5s"] = longestCall < 2500;
        state.counters["page_calls"] = calls;
        state.counters["page_calls_at_least_30"] = calls >= 30;
    }
};

void BM_LobbyAgainstASilentService(benchmark::State& state)
{
    for (auto _ : state)
        SilentLobbyBench().Measure(state);
}
BENCHMARK(BM_LobbyAgainstASilentService)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

class LateReportsBench : public GameRun<online_frames_e2e::OnlineFramesE2E>
{
public:
    void Measure(benchmark::State& state)
    {
        using namespace online_frames_e2e;
        if (!Begin(state))
            return;
        JudgeFrameTimes();
        HttpTestServer site;
        HttpTestServer api;  // answers each stroke report 3 seconds after it came
        constexpr int kShots = 2;
        for (int shot = 1; shot <= kShots; ++shot)
        {
            api.AnswerLate("{\"success\": true, \"data\": {\"id\": " + std::to_string(100 + shot) + "}}", 3000);
            api.AnswerLate("{\"success\": true, \"data\": {\"id\": " + std::to_string(200 + shot) + "}}", 3000);
        }
        StartTheOnlineRound(site, api);
        // The seconds of frames logged while each report was held: from when the service was seen to have it
        // until just before its answer went.
        int holds = 0, secondsWhileHeld = 0;
        size_t from = std::string::npos;
        for (int shot = 1; shot <= kShots && !HasFatalFailure(); ++shot)
        {
            Shoot(shot);
            if (shot == 1)
            {
                WaitFor([&] { return Log().find("Frame times: ") != std::string::npos; }, 60000ms);
                from = Log().find("Frame times: ");
            }
            for (int report = 2 * shot - 2; report < 2 * shot; ++report)
            {
                if (!WaitFor([&] { return StrokeReports(api).size() > size_t(report); }, 600000ms))
                    break;
                const int atStart = ReadFrameSeconds(Log()).seconds;
                std::this_thread::sleep_for(2800ms);
                secondsWhileHeld += ReadFrameSeconds(Log()).seconds - atStart;
                ++holds;
            }
        }
        const FrameSeconds frames = FramesSince(from == std::string::npos ? Log().size() : from);
        CloseTheGame();
        if (!End(state))
            return;
        state.SetIterationTime(frames.longestMs / 1000.0);
        state.counters["frames"] = frames.frames;
        state.counters["frames_over_100ms"] = frames.slow;
        state.counters["reports_held"] = holds;
        state.counters["seconds_of_frames_while_held"] = secondsWhileHeld;
        state.counters["a_second_for_every_other_hold"] = holds > 0 && secondsWhileHeld * 2 >= holds;
    }
};

void BM_RoundWithStrokeReportsAnsweredLate(benchmark::State& state)
{
    for (auto _ : state)
        LateReportsBench().Measure(state);
}
BENCHMARK(BM_RoundWithStrokeReportsAnsweredLate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
