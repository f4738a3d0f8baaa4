#pragma once
// Practice without a score (game mode 3): the driving range of the practice course, a range laid out on
// the holes of a real course ("range2"), a chipping green and a putting green. Every shot is shown on the
// range screen, counted for the selected target, kept in a statistics list the HUD pages through and
// written as one line of the range's shot CSV; the balls of finished shots stay lying until the player
// clears the traces.
//
// The shot CSV is the file writer's (FileWriter.h), as every file the game writes: its folder, its name, its
// opening, each line and its closing are jobs on the writer's thread, in that order, so that entering or
// leaving a practice area never waits for the disc.

#include "game/golf/play/GolfLogic.h"
#include "game/shotinput/ShotBlocks.h"

#include "engine/core/Log.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CGolfBall;

// One finished range shot, in memory only. The first 84 bytes mirror the shot record from its shot id
// through its club block, so the statistics page reads them as it reads a record.
struct RangeShotRecord
{
    int32_t shotId = 0;
    uint8_t valid = 0;
    uint8_t clubDataOnly = 0;
    ShotLaunchData launch{};
    ShotClubData club{};
    float carry = 0.0f;  // metres
    float total = 0.0f;  // metres, from the teed position to the rest position
    int32_t clubIndex = 0;
};
static_assert(sizeof(RangeShotRecord) == 96);
static_assert(offsetof(RangeShotRecord, launch) == 8);
static_assert(offsetof(RangeShotRecord, carry) == 84);

enum RangeKind
{
    RANGE_DRIVING = 0,
    RANGE_CHIPPING = 1,
    RANGE_PUTTING = 2,
};

// The range's shot cycle.
enum RangeStep
{
    RSTEP_SETUP = 0,
    RSTEP_WAIT_COURSE = 1,
    RSTEP_ADDRESS = 2,
    RSTEP_WAIT_SHOT = 3,
    RSTEP_FLIGHT = 4,
    RSTEP_HOLED = 5,
    RSTEP_RESULT = 6,
    RSTEP_REVIEW = 7,
};

// The header line of the range CSV, without its line break.
extern const char* const kRangeCsvHeader;
// The material of the range's flag marker.
extern const char* const kRangeFlagMarkerMaterial;
// The file name of the range CSV for a time stamp with ':' between hour and minute: "Shotdata_" + the
// stamp with every ':' turned into '_' + ".csv".
Zek::CStrL RangeCsv_FileName(const char* timeStamp);
// Opens the range CSV (emptied) in the common data folder's "Zentrica/UlmarLive/Range/", its folders made,
// under the name of the time now (with a number when the name is taken), and writes its header line: its
// path, or empty with a warning in the log when it cannot. Disc work, for the file writer's thread.
Zek::CStrL RangeCsv_Open(Zek::CLog& csv);

class CGolfLogicRange : public CGolfLogic
{
public:
    CGolfLogicRange();
    ~CGolfLogicRange() override;

    // setup: the setup XML (or a path to it).
    void Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool resume) override;
    void Exit() override;
    void Update(float dt) override;
    void OnGuiEvent(const char* frameName, int eventType) override;
    bool OnInput(const InputEvent& event) override;
    void DrawHud() override;
    void DrawUnderPage() override;
    void OnStatsPanel() override;
    void GameStep(float dt) override;
    ShotIntake GetShotIntake(ShotRefusal& reason) const override;
    // The sitting's shots (its statistics list, and the rings and traces of the putting green, which keeps no
    // list) go with it: leaving asks only when there are some.
    bool LeavingLosesPlay() const override { return mStats.Count() > 0 || mTraceShots.Count() > 0; }

    void Setup(const char* setup);
    void ChangeTarget(int delta);
    void MoveTee(float units);
    void PlaceBall(bool drop);
    void SortTargets();
    // Steps the elevation factor (the round's air-drag factor) by 0.05, within 0.80..1.00.
    void StepElevation(int direction);
    // Picks the range screen's marker under the point (the view frame was pressed there).
    void PickMarker(const Zek::Vector2& point);

    void SetStep(int step)
    {
        mStep = step;
        mStepTimer = 0.0f;
    }
    int GetStep() const { return mStep; }

    int mKind = RANGE_DRIVING;
    bool mCourseHoleRange = false;
    bool mKeepOverview = false;
    float mTeeOffset = 0.0f;
    bool mLongDrive = false;
    // The long drive's hole index (0..17), or kPracticeHoleIndex for the course's practice tee and aim.
    static constexpr int kPracticeHoleIndex = -1;
    int mLongDriveHole = 0;
    int mTargetIndex = 0;
    float mHitPower = 0.0f;
    float mStepTimer = 0.0f;
    Zek::TArray<CGolfBall*> mLyingBalls;
    Zek::TArray<CGolfBall*> mRemovedBalls;
    Zek::TArray<RangeShotRecord> mStats;
    // Which shot each row of the statistics, each trace of the range screen (its landing follows it) and each
    // lying ball belongs to, by the shot's number (counted at each launch). The player clears them apart (a
    // new target clears the traces and the balls, the statistics page only its rows): a row taken off takes
    // its own shot's trace, landing and ball, whatever stands at the same place in the other lists.
    Zek::TArray<int> mRowShots;    // beside mStats
    Zek::TArray<int> mTraceShots;  // in the range screen's order
    Zek::TArray<int> mLyingShots;  // beside mLyingBalls
    int mShotNumber = 0;           // the latest launched shot's
    Entity* mFlagMarker = nullptr;
    Zek::Vector3 mTee{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mTarget{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mPracticePin{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mPracticeTee{0.0f, 0.0f, 0.0f};
    float mTargetDistance = 0.0f;
    bool mHasTarget = false;
    // The range CSV's path once the file writer has opened it; empty until then, and when it could not be.
    Zek::CStrL mCsvPath;

private:
    void OpenCsv();
    // Hands the CSV to the file writer to be closed after the lines queued before, the line of a shot still under
    // review among them.
    void CloseCsv();
    // Moves the course's tee marker of the hole to the tee the ball starts from, turned away from the target.
    void MoveTeeMarker(int holeNumber, const Zek::Vector3& tee, const Zek::Vector3& toTarget);
    void WriteCsvLine();
    void StepResult();
    void EndReview();
    void ClearTraces(bool removeLyingBalls);
    void RemoveLyingBalls();
    void RemoveStatsRow();
    void UpdateFlagMarker();
    void SetTopViewCamera();
    int TargetCount() const;
    // The club for the target: the driver on a long drive, else the club for the distance and the lie.
    void ChooseClub();
    // The club was chosen before the lie under the ball was known (a driving kind with a target).
    bool NeedsClubForLie() const;
    bool GroundReadyUnderBall() const;

    int mStep = 0;
    Zek::Vector2 mPointer{0.0f, 0.0f};  // where the pointer last was, for picking on the range screen
    bool mNoTargetsLogged = false;
    bool mClubFitsLie = false;  // the club was chosen with the ground under the ball known
    // The record of the shot under review, for its CSV line.
    RangeShotRecord mReviewedShot;
    bool mHasReviewedShot = false;
    // The row of the shot under review was taken off: its ball leaves the range with the review.
    bool mReviewedRowRemoved = false;
    // The range CSV, touched on the file writer's thread alone (and its last owner is a job there, so that it
    // closes there too); null once closed.
    std::shared_ptr<Zek::CLog> mCsv;
};
