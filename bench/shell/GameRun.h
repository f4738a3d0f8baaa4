#pragma once
// A benchmark's run of the built game through the end-to-end tests' harness (tests/game/shell/ZELClubE2E.h):
// a fixture of the tests made outside GoogleTest's runner, set up in the run folder and torn down again. What
// the harness finds wrong on the way (a window that never came, a screen that was not entered) it reports as
// GoogleTest would, and the benchmark that met it is skipped with an error instead of reporting a figure.

#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

template <class Fixture>
class GameRun : public Fixture
{
public:
    void TestBody() override {}

    // Sets the fixture up in the run folder; false, with the benchmark skipped, when it could not be.
    bool Begin(benchmark::State& state)
    {
        if (chdir(ZEL_RUN_FOLDER) != 0)
        {
            state.SkipWithError("no run folder");
            return false;
        }
        mFirstReport = Reports().total_part_count();
        this->SetUp();
        return Ok(state, "set-up");
    }

    // Tears the fixture down; false, with the benchmark skipped, when anything failed on the way.
    bool End(benchmark::State& state)
    {
        this->TearDown();
        return Ok(state, "the game's walk");
    }

    // Whether the harness has reported nothing wrong since Begin; when it has, the benchmark is skipped with
    // the first report.
    bool Ok(benchmark::State& state, const char* where)
    {
        const ::testing::TestResult& reports = Reports();
        for (int i = mFirstReport; i < reports.total_part_count(); ++i)
        {
            const ::testing::TestPartResult& part = reports.GetTestPartResult(i);
            if (part.failed() || part.skipped())
            {
                mError = std::string(where) + ": " + part.summary();
                state.SkipWithError(mError.c_str());
                return false;
            }
        }
        return true;
    }

private:
    // Outside a test, GoogleTest keeps what assertions report here.
    static const ::testing::TestResult& Reports()
    {
        return ::testing::UnitTest::GetInstance()->ad_hoc_test_result();
    }

    int mFirstReport = 0;
    std::string mError;
};
