// The course round's bookkeeping after every shot: the snapshot of all players and the saved game
// ("lastgame.xml" through a temporary file and a rename), for four players late in a round, beside the
// same work with the file write off. Compare the time per shot with a 60 Hz frame (16.7 ms).
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/PlayerRoster.h"

#include "engine/core/File.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
class CBenchCourseGame : public CGolfLogicCourseGame
{
public:
    void SetHole(int hole) { mHole = hole; }
};

void ShotBookkeeping(benchmark::State& state)
{
    char folder[] = "/tmp/zel_logic_bench_XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    Zek::SetDataPaths("", (std::string(folder) + "/").c_str());
    gPlayerRoster.Load("<setup><players><p name=\"Ann\" tee=\"white\"/><p name=\"Bo\" tee=\"red\"/>"
                       "<p name=\"Cy\"/><p name=\"Di\" tee=\"black\"/></players><info type=\"stroke\"/></setup>");
    for (int i = 0; i < gPlayerRoster.mPlayers.Count(); ++i)
        for (int h = 0; h < 9; ++h)
            gPlayerRoster.mPlayers[i].holeStrokes[h] = 4 + (i + h) % 3;
    CBenchCourseGame game;
    game.SetHole(10);
    game.mWriteSavedGame = state.range(0) != 0;
    int shots = 0;
    for (auto _ : state)
    {
        gPlayerRoster.mPlayers[shots % 4].strokes = 1 + shots % 5;
        game.SaveGameState(true);
        // A round of four players holds a few hundred snapshots at most.
        if (++shots % 400 == 0)
            gPlayerRoster.mSnapshots.Clear();
    }
    gPlayerRoster.Clear();
    Zek::SetDataPaths("", "");
    std::filesystem::remove_all(folder);
}
BENCHMARK(ShotBookkeeping)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
}  // namespace
