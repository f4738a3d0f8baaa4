#include "game/golf/play/GolfLogicRange.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/FlagMarker.h"
#include "game/golf/course/GreenGrid.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogicCTPOnline.h"
#include "game/golf/play/GolfLogicRangeScreen.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotData.h"

#include "engine/core/FileWriter.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Xml.h"
#include "engine/framework/Input.h"
#include "engine/gui/Gui.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

const char* const kRangeCsvHeader = "id,club,carry,total,elevation_factor";
const char* const kRangeFlagMarkerMaterial = "Flag_marker_alt";

namespace
{
constexpr int kKeySpace = 32;
constexpr float kTeeRaise = 0.021f;
constexpr float kYard = 0.9144f;
const char* const kBallMesh = "content_parvane/meshes/golfball.msh";

float Horizontal(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

float Straight(const Zek::Vector3& a, const Zek::Vector3& b)
{
    return (b - a).Length();
}

// The unit vector from a to b; the fallback when they coincide.
Zek::Vector3 UnitTowards(const Zek::Vector3& a, const Zek::Vector3& b, bool horizontal, const Zek::Vector3& fallback)
{
    Zek::Vector3 d = b - a;
    if (horizontal)
        d.y = 0.0f;
    const float length = d.Length();
    return length > 1e-6f ? d * (1.0f / length) : fallback;
}

void ProviderParam(const char* name, const char* value)
{
    if (gDataProvider)
        gDataProvider->SetParam(Zek::CStr(name), Zek::CStr(value));
}

bool Is(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

// The course's "golf_tee" object (the yellow tee type) placed for the hole, among the zones' objects;
// null when no zone holds it.
Entity* FindHoleTeeEntity(int holeNumber)
{
    const Zek::CStr& teeName = gCourse.mTeeNames[TEE_YELLOW];
    if (teeName.IsEmpty())
        return nullptr;
    return VisitZoneObjects([&](Entity* child) {
        if (!(child->GetName() == teeName))
            return false;
        const auto* legacy = static_cast<const LegacyObject*>(child->FindComponent(LegacyObject::kTypeId));
        return legacy && legacy->source && legacy->source->number == holeNumber;
    });
}
}  // namespace

Zek::CStrL RangeCsv_FileName(const char* timeStamp)
{
    Zek::CStrL name("Shotdata_");
    for (const char* c = timeStamp; c && *c; ++c)
    {
        name += *c == ':' ? '_' : *c;
    }
    name += ".csv";
    return name;
}

Zek::CStrL RangeCsv_Open(Zek::CLog& csv)
{
    const Zek::CStrL folder = GetAppDataFolder(false, "Zentrica\\UlmarLive\\Range\\");
    if (folder.IsEmpty())
    {
        gLog.Warning("Range: no folder for the range shot data, no lines are written");
        return Zek::CStrL();
    }
    const Zek::CStr stamp = GetTimeStamp(TIMESTAMP_COLON);
    Zek::CStrL path = folder;
    path += RangeCsv_FileName(stamp.GetBuffer());
    // Two visits to the range within one minute would share the name; the second gets its own file.
    path = MakeUniqueFilePath(path);
    csv.Open(path.GetBuffer());
    if (csv.GetName().IsEmpty())
    {
        gLog.Warning("Range: cannot open %s, no lines are written", path.GetBuffer());
        return Zek::CStrL();
    }
    csv.WriteLine(kRangeCsvHeader);
    return path;
}

CGolfLogicRange::CGolfLogicRange() = default;

CGolfLogicRange::~CGolfLogicRange()
{
    CloseCsv();
    RemoveLyingBalls();
    for (int i = 0; i < mRemovedBalls.Count(); ++i)
        delete mRemovedBalls[i];
    mRemovedBalls.Clear();
}

int CGolfLogicRange::TargetCount() const
{
    return gCourse.mPracticePins.Count();
}

void CGolfLogicRange::Setup(const char* setup)
{
    gPlayerRoster.Load(setup ? setup : "");
    CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
    if (!current && gPlayerRoster.mPlayers.Count() > 0)
    {
        gPlayerRoster.SetCurrentPlayer(&gPlayerRoster.mPlayers[0]);
        current = gPlayerRoster.GetCurrentPlayer();
    }
    mBall = current ? current->ball : nullptr;

    mKind = RANGE_DRIVING;
    mCourseHoleRange = false;
    mLongDrive = false;
    mLongDriveHole = 0;
    mHoleOffset = 0;
    // The range screen outlives the modes: an area starts from its own set-up, not the last area's.
    gRangeScreen->ResetChoice();

    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = setup ? doc.Parse(Zek::CStrL(setup)) : nullptr;
    const Zek::CXmlNode* info = root ? root->FindElement("info") : nullptr;
    if (info)
    {
        gCourse.LoadDisplayName(info->GetAttribute("course", "coursename"));
        const char* mode = info->GetAttribute("mode", "");
        if (Is(mode, "chip"))
            mKind = RANGE_CHIPPING;
        else if (Is(mode, "putting"))
            mKind = RANGE_PUTTING;
        else if (Is(mode, "range2"))
            mCourseHoleRange = true;
        if (mCourseHoleRange)
        {
            // Hole indices beyond the course would reach past the hole records; keep them inside.
            mHoleOffset = std::clamp(info->GetAttributeInt("hole_starts", 0) - 1, 0, kCourseHoles - 1);
            gRangeScreen->mNumTees = std::clamp(info->GetAttributeInt("num_tees", 6), 0, kCourseHoles);
            gRangeScreen->mNumPins = std::clamp(info->GetAttributeInt("num_pins", 3), 0, kCourseHoles);
            gRangeScreen->mCenterPole = info->GetAttributeInt("center_pole", 0);
        }
        mLongDrive = Is(info->GetAttribute("type", ""), "ld");
        // The practice hole (19 and on) is no course hole: the long drive then tees off from the course's
        // practice tee towards its practice aim, which a drivers' range has even without course holes.
        const int longDriveHole = info->GetAttributeInt("hole", 1);
        mLongDriveHole =
            longDriveHole >= kPracticeHole ? kPracticeHoleIndex : std::clamp(longDriveHole - 1, 0, kCourseHoles - 1);
        if (mKind == RANGE_DRIVING)
        {
            const int holeId = info->GetAttributeInt("hole_id", -1);
            if (holeId != -1)
                gCourse.mHoles[0].OnlineId = holeId;
        }
    }
    OpenCsv();
}

void CGolfLogicRange::OpenCsv()
{
    mCsvPath.Clear();
    CloseCsv();
    auto csv = std::make_shared<Zek::CLog>();
    mCsv = csv;
    auto opened = std::make_shared<Zek::CStrL>();
    const std::weak_ptr<int> alive = mAlive;
    gFileWriter.Queue([csv, opened] { *opened = RangeCsv_Open(*csv); },
                      [this, alive, opened]
                      {
                          if (!alive.expired())
                              mCsvPath = *opened;
                      });
}

void CGolfLogicRange::CloseCsv()
{
    if (!mCsv)
        return;
    // However the range is left (its Exit, the window closed, a signal, a new set-up), a shot still under review
    // has been played: its line goes down before the file closes, as the end of its review would have written it.
    if (mHasReviewedShot)
    {
        WriteCsvLine();
        mHasReviewedShot = false;
    }
    gFileWriter.Queue([csv = std::move(mCsv)]() mutable { csv.reset(); });
}

void CGolfLogicRange::WriteCsvLine()
{
    if (!mCsv || !mHasReviewedShot)
        return;
    // The shot under review, even when the player took its row off the statistics meanwhile.
    const RangeShotRecord& r = mReviewedShot;
    const ClubInfo* club = CurrentClubInfo();
    char line[160];
    std::snprintf(line, sizeof(line), "%d,%s,%0.2f,%0.2f,%0.2f", r.shotId, club ? club->name : "", r.carry, r.total,
                  gMasterDrag);
    // A file that could not be opened takes no line (its warning was given).
    gFileWriter.Queue([csv = mCsv, text = std::string(line)] { csv->WriteLine(text.c_str()); });
}

void CGolfLogicRange::Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool)
{
    Setup(setup);
    gRangeScreen->mVisible = false;
    gGolfHud->mFlagInfo = false;

    CGolfLogic::Init(courseFile, ballComponent, gameGui, setup, false);
    // A range visit is a local session of its own.
    gLocalPlayerId.NewLocalSession("range");

    CGolfPlayer* first = gPlayerRoster.mPlayers.Count() > 0 ? &gPlayerRoster.mPlayers[0] : nullptr;
    if (mLongDrive)
    {
        const Zek::Vector3 aim = gCourse.mPracticeAim;
        gCourse.mPracticePins.Clear();
        HoleObject& target = gCourse.mPracticePins[gCourse.mPracticePins.Add(HoleObject())];
        target.position = aim;
        if (mLongDriveHole != kPracticeHoleIndex)
        {
            const CourseHole& hole = gCourse.mHoles[mLongDriveHole];
            target.position = hole.aim;
            gCourse.mPracticeTee = hole.tees[first ? std::clamp(first->tee, 0, TEE_SLOTS - 1) : TEE_YELLOW];
        }
        mTargetIndex = 0;
    }

    CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
    ProviderParam(current && current->leftHanded ? "hand_left" : "hand_right", "");

    SetStep(RSTEP_SETUP);
    gGolfHud->mRangeCircle = !(mCourseHoleRange && mHoleOffset > 8);
    gGolfHud->SetMode(mKind == RANGE_DRIVING ? 1 : 2);

    if (mKind == RANGE_DRIVING)
    {
        if (mBall)
            mBall->SetLiePosition(mCourseHoleRange
                                      ? gCourse.mHoles[(mTargetIndex + mHoleOffset) % kCourseHoles].tees[TEE_YELLOW]
                                      : gCourse.mPracticeTee);
    }
    else
    {
        const bool chipping = mKind == RANGE_CHIPPING;
        gRangeScreen->mStartOffset = chipping ? -2.0f : 2.0f;
        gRangeScreen->mFirstFlag = chipping ? 10.0f : 1.0f;
        gRangeScreen->mSpacing = chipping ? 10.0f : 3.0f;
        mHole = chipping ? 10 : 4;
        const CourseHole& hole = gCourse.mHoles[mHole - 1];
        mPracticePin = hole.pinCandidates.Count() > 0 ? hole.pinCandidates[0] : hole.pin;
        const Zek::Vector3 d = UnitTowards(mPracticePin, hole.aim, false, Zek::Vector3(0.0f, 0.0f, 1.0f));
        mPracticeTee = mPracticePin + d * (chipping ? 10.0f : 16.0f);
        gCourse.mPracticeTee = mPracticeTee;
        if (mBall)
            mBall->SetLiePosition(mPracticeTee);
        gCourse.MovePin(mHole - 1, mPracticePin, true);
        if (!chipping && !gGolfSettings->Metric())
            gDistanceInFeet = true;
    }

    gShotCamera.SetBall(mBall);
    gShotCamera.SetMode(1, 1);
    gRangeScreen->Init(gameGui, "ShotviewFrame");

    mFlagMarker = FlagMarker::Create();
    if (gRenderer)
    {
        // The range's own marker colour, so a range flag is not taken for a course pin's marker.
        auto* drawable = static_cast<FlagMarker*>(mFlagMarker->FindComponent(FlagMarker::kTypeId));
        Material* material = gResourceFactory.GetMaterial(kRangeFlagMarkerMaterial, true, nullptr);
        if (drawable && material)
            drawable->SetMaterial(material, 0);
        if (material)
            gResourceFactory.ReleaseMaterial(&material);
    }
    gScene.AddEntity(mFlagMarker);
    mKeepOverview = mCourseHoleRange;
}

void CGolfLogicRange::Exit()
{
    if (mFlagMarker)
    {
        gScene.RemoveEntity(mFlagMarker);
        mFlagMarker->Delete();
        mFlagMarker = nullptr;
    }
    CGolfLogic::Exit();
    // The HUD outlives this mode: its statistics page must not keep pointing at these shots.
    gGolfHud->ForgetStatsShots(&mStats);
    gRangeScreen->ShowStats();
    mTraceShots.Clear();
    RemoveLyingBalls();
    for (int i = 0; i < mRemovedBalls.Count(); ++i)
        delete mRemovedBalls[i];
    mRemovedBalls.Clear();
    gRangeScreen->Shutdown();
    mBall = nullptr;
    CloseCsv();
}

void CGolfLogicRange::RemoveLyingBalls()
{
    for (int i = 0; i < mLyingBalls.Count(); ++i)
        delete mLyingBalls[i];
    mLyingBalls.Clear();
    mLyingShots.Clear();
}

void CGolfLogicRange::ClearTraces(bool removeLyingBalls)
{
    gRangeScreen->ShowStats();
    mTraceShots.Clear();
    if (mBall && mBall->GetGolfBall())
        mBall->GetGolfBall()->ResetPath();
    if (removeLyingBalls)
        RemoveLyingBalls();
}

void CGolfLogicRange::SetTopViewCamera()
{
    gShotCamera.SetMode(1, 1);
    gShotCamera.SetFollowLift(10.0f);
}

void CGolfLogicRange::StepElevation(int direction)
{
    // Whole steps of 0.05 so repeated presses never drift past the ends.
    int steps = static_cast<int>(std::lround(gMasterDrag * 20.0f)) + direction;
    steps = std::clamp(steps, 16, 20);
    gMasterDrag = static_cast<float>(steps) / 20.0f;
    gGolfHud->ShowElevation(gMasterDrag);
}

void CGolfLogicRange::ChangeTarget(int delta)
{
    const int before = mTargetIndex;
    mTargetIndex += delta;
    if (mKind == RANGE_DRIVING && !mCourseHoleRange)
    {
        const int n = TargetCount();
        if (mTargetIndex < 0)
            mTargetIndex = n - 1;
        if (mTargetIndex >= n)
            mTargetIndex = 0;
        if (mTargetIndex < 0)
            mTargetIndex = 0;
    }
    else if (mKind == RANGE_PUTTING)
        mTargetIndex = std::clamp(mTargetIndex, 0, 5);
    else if (mKind == RANGE_CHIPPING)
        mTargetIndex = std::clamp(mTargetIndex, 0, 2);
    else
        mTargetIndex = std::clamp(mTargetIndex, 0, kCourseHoles - 1 - mHoleOffset);
    // A step past the first or last target keeps the target: its rings, statistics and balls stay with it.
    const bool kept = delta != 0 && mTargetIndex == before;

    PlaceBall(true);
    if (gGreenGrid)
        gGreenGrid->Build(false, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 0.0f), false);
    gRangeScreen->Refresh(mKind, false, false);
    if (!kept)
        ClearTraces(false);
    PlaceBall(true);
    if (mKind == RANGE_DRIVING && mHasTarget)
        ChooseClub();
    if (!kept)
        RemoveLyingBalls();
    if (mTopView)
        SetTopViewCamera();
    gGolfHud->UpdateCurrentScore(false);
}

void CGolfLogicRange::ChooseClub()
{
    // A long drive is a driver's contest: its tee is no tee surface and its target may lie nearer a fairway
    // wood's length, so the choice by distance would never hand the driver out there.
    if (mLongDrive)
        HandClub(kClubDriver, true);
    else
        SelectClubForDistance(-1, false, true);
    mClubFitsLie = mLongDrive || GroundReadyUnderBall();
}

bool CGolfLogicRange::NeedsClubForLie() const
{
    return mKind == RANGE_DRIVING && mHasTarget && !mClubFitsLie;
}

bool CGolfLogicRange::GroundReadyUnderBall() const
{
    if (!mBall || !gCourseGameTerrain.groundReadyAt)
        return true;
    return gCourseGameTerrain.groundReadyAt(mBall->GetPosition());
}

void CGolfLogicRange::MoveTee(float units)
{
    if (gGolfSettings->Metric())
        mTeeOffset = std::clamp(mTeeOffset + units, -10.0f, 10.0f);
    else
        mTeeOffset = std::clamp(mTeeOffset + units * kYard, -10.0f * kYard, 10.0f * kYard);
    PlaceBall(true);
    gLog.Printf("Range: the tee is %.2f m from its place\n", mTeeOffset);
}

void CGolfLogicRange::PlaceBall(bool drop)
{
    if (!mBall)
        return;
    const Zek::Vector3 forward(0.0f, 0.0f, -1.0f);
    Zek::Vector3 tee = mBall->GetPosition();
    Zek::Vector3 target = tee;
    Zek::Vector3 d = mBall->GetAimDirection();
    mHasTarget = true;

    if (mKind != RANGE_DRIVING)
    {
        d = UnitTowards(mPracticeTee, mPracticePin, false, forward);
        tee = mPracticeTee + d * gRangeScreen->mStartOffset;
        target = tee + d * (gRangeScreen->mFirstFlag + static_cast<float>(mTargetIndex) * gRangeScreen->mSpacing);
        gCourse.MovePin(0, target, true);
        gCourse.MovePin(mHole - 1, target, false);
    }
    else if (mCourseHoleRange)
    {
        const int targetHole = std::clamp(mTargetIndex + mHoleOffset, 0, kCourseHoles - 1);
        const int teeHole = std::clamp(mRangeTeeIndex + mHoleOffset, 0, kCourseHoles - 1);
        // The hole the running mode plays (hole base + offset) is the target's: the distance to the pin, the
        // club chosen for it and the holed test measure to the flag aimed at, not to the range's first.
        mHoleBase = targetHole - mHoleOffset;
        target = gCourse.mHoles[targetHole].pin;
        tee = gCourse.mHoles[teeHole].tees[TEE_YELLOW];
        d = UnitTowards(tee, target, true, forward);
        // The ball never starts nearer than 2 m to the flag.
        const float distance = Straight(tee, target);
        if (mTeeOffset > distance - 2.0f)
            mTeeOffset = distance - 2.0f;
        tee = tee + d * mTeeOffset;
        // The marker carries the hole's number in the objects list, which a course file may give it.
        const int number = gCourse.mHoles[teeHole].number;
        MoveTeeMarker(number > 0 ? number : teeHole + 1, tee, d);
        for (int h = 0; h < kCourseHoles; ++h)
            gCourse.MovePin(h, gCourse.mHoles[h].pin, h == targetHole);
    }
    else
    {
        tee = gCourse.mPracticeTee;
        if (mTargetIndex >= 0 && mTargetIndex < TargetCount())
        {
            target = gCourse.mPracticePins[mTargetIndex].position;
            d = UnitTowards(tee, target, false, forward);
            mHoleBase = mTargetIndex;
        }
        else
        {
            mHasTarget = false;
            if (!mNoTargetsLogged)
            {
                gLog.Warning("Range: the course has no range targets; shots are played without a target distance");
                mNoTargetsLogged = true;
            }
            if (d.LengthSquared() < 1e-6f)
                d = forward;
            target = tee;
        }
    }

    if (drop)
    {
        DropToGround(tee);
        tee.y += kTeeRaise;
    }
    DropToGround(target);
    target.y += 0.01f;
    if (mKind != RANGE_DRIVING)
        gCourse.MovePin(0, target, true);
    mTee = tee;
    mTarget = target;

    mBall->SetLiePosition(tee);
    mBall->SetAimDirection(d);
    CycleClub(0, true);
    // The lie the ball is played from: the short game's spots lie in the rough, on the fringe or in sand as
    // often as on a tee.
    gGolfHud->ShowSurface(Course_GetSurfaceName(tee));

    mTargetDistance = mHasTarget ? Straight(tee, target) : 0.0f;
    ProviderParam("ball_marker", mTargetDistance < 80.0f ? "0" : "1");

    if (gGreenGrid)
    {
        const Zek::Vector3 to = target;
        const bool visible = (gGolfSettings->ShowGrid() && Straight(tee, to) < 20.0f) || mHoleOffset > 8;
        gGreenGrid->Build(visible && mHasTarget, tee, to, false);
    }
    gGolfHud->UpdateCurrentScore(false);
    SetPuttingMode(mClub == kClubPutter);
}

void CGolfLogicRange::MoveTeeMarker(int holeNumber, const Zek::Vector3& tee, const Zek::Vector3& toTarget)
{
    Entity* marker = FindHoleTeeEntity(holeNumber);
    if (!marker)
        return;
    // The marker stands where the player addresses the ball, its height taken where the ball starts off.
    Zek::Vector3 p = tee;
    p.y = gZoneManager.GetHeight(tee + toTarget * 2.0f, nullptr, tee.y);
    const Zek::Matrix4 world = Zek::Matrix4::LookAtWorld(p, p - toTarget, Zek::Vector3(0.0f, 1.0f, 0.0f));
    Entity* zone = marker->GetParent();
    marker->SetLocalMatrix(zone ? zone->GetWorldMatrix().GetInverseAffine() * world : world);
}

void CGolfLogicRange::SortTargets()
{
    const Zek::Vector3 tee = gCourse.mPracticeTee;
    Zek::TArray<HoleObject>& targets = gCourse.mPracticePins;
    // Insertion sort: stable, so flags at the same distance keep their order.
    for (int i = 1; i < targets.Count(); ++i)
    {
        const HoleObject moving = targets[i];
        const float d = Straight(tee, moving.position);
        int j = i;
        while (j > 0 && Straight(tee, targets[j - 1].position) > d)
        {
            targets[j] = targets[j - 1];
            --j;
        }
        targets[j] = moving;
    }
}

void CGolfLogicRange::Update(float dt)
{
    CGolfLogic::Update(dt);
    if (mBall && mBall->GetTraceEntity())
        mBall->GetTraceEntity()->SetActive(mKind == RANGE_DRIVING && gGolfSettings->ShowShotTrace());
    GameStep(dt);
    mPanelDismissed = false;
    if (mHitHeld)
    {
        mHitPower = 1.0f;
        gGolfHud->ShowHitPercent(mHitPower);
    }
    gRangeScreen->Update(dt);
    // In the keyboard test mode the Space key is the swing meter's: it ends the follow-through of the last
    // swing, and must not move the target (and wipe the sitting's rings with it) on the way.
    if (Input_WasKeyPressed(kKeySpace) && gGolfLogicSettings.Hardware != HARDWARE_PC)
        ChangeTarget(-1);
    if (mKind == RANGE_DRIVING)
        UpdateFlagMarker();
    SettleShots();
}

ShotIntake CGolfLogicRange::GetShotIntake(ShotRefusal& reason) const
{
    if (mStep == RSTEP_FLIGHT)
    {
        reason = SHOTREFUSED_IN_PLAY;
        return SHOT_REFUSED;
    }
    // One player hits from one tee: a shot while the last one is measured and shown is the next, played as
    // soon as the ball is back on the tee.
    return SHOT_TAKEN;
}

void CGolfLogicRange::UpdateFlagMarker()
{
    if (!mFlagMarker)
        return;
    const Zek::Vector3 at = mTarget;
    const Zek::Vector3 camera = gGolfCamera && gGolfCamera->entity ? gGolfCamera->entity->GetWorldPosition() : at;
    Zek::Vector3 toCamera = camera - at;
    toCamera.y = 0.0f;
    if (toCamera.LengthSquared() > 1e-6f)
        mFlagMarker->SetLookAt(at, at - toCamera, Zek::Vector3(0.0f, 1.0f, 0.0f));
    mFlagMarker->SetActive(mHasTarget && Straight(camera, at) > 30.0f && gGolfLogicSettings.ShowFlagmarker);
}

void CGolfLogicRange::PickMarker(const Zek::Vector2& point)
{
    bool isTee = false;
    const int index = gRangeScreen->HitTestTarget(static_cast<int>(point.x), static_cast<int>(point.y), isTee);
    if (index < 0)
        return;
    if (mKind != RANGE_DRIVING)
    {
        mTargetIndex = index;
        ChangeTarget(0);
    }
    else if (mCourseHoleRange && isTee)
    {
        mRangeTeeIndex = std::clamp(index, 0, kCourseHoles - 1 - mHoleOffset);
        gRangeScreen->mSelection = 0;
        gRangeScreen->Refresh(mKind, true, false);
    }
    else
    {
        mTargetIndex = index;
        mTeeOffset = 0.0f;
        ChangeTarget(0);
    }
}

void CGolfLogicRange::RemoveStatsRow()
{
    const int n = gGolfHud->GetSelectedStatsRow();
    if (n < 0 || n >= mStats.Count() || n >= mRowShots.Count())
        return;
    const int shot = mRowShots[n];
    // The ball still shows the line of the shot it played last.
    if (shot == mShotNumber && mBall && mBall->GetGolfBall())
        mBall->GetGolfBall()->ResetPath();
    // The shot's trace and landing, when the range screen still shows them.
    const int trace = mTraceShots.IndexOf(shot);
    if (trace >= 0)
    {
        gRangeScreen->RemoveTrace(trace);
        mTraceShots.RemoveAtShift(trace);
    }
    mStats.RemoveAtShift(n);
    mRowShots.RemoveAtShift(n);
    gGolfHud->BuildStatsPage(&mStats);
    // The shot's ball, when it still lies on the range; the ball of the shot under review lies there only once
    // the review is over.
    const int lying = mLyingShots.IndexOf(shot);
    if (lying >= 0)
    {
        CGolfBall* ball = mLyingBalls[lying];
        mLyingBalls.RemoveAtShift(lying);
        mLyingShots.RemoveAtShift(lying);
        ball->SetVisible(false);
        mRemovedBalls.Add(ball);
    }
    else if (mHasReviewedShot && shot == mShotNumber)
        mReviewedRowRemoved = true;
}

void CGolfLogicRange::OnGuiEvent(const char* name, int type)
{
    CGolfLogic::OnGuiEvent(name, type);
    if (!name)
        return;
    if (type == Zek::GUI_EVENT_PRESS)
    {
        // Full power from the press on: a click let go within one slow frame is no weaker.
        if (Is(name, "HitButton"))
        {
            mHitHeld = true;
            mHitPower = 1.0f;
        }
        else if (Is(name, "ShotviewFrame"))
            PickMarker(mPointer);
        return;
    }
    if (type != Zek::GUI_EVENT_CLICK)
        return;
    if (Is(name, "HitButton"))
    {
        mHitHeld = false;
        HitFromClick(gGolfHud->FindFrame(name), mHitPower);
        mHitPower = 0.0f;
    }
    else if (Is(name, "ButtonErrorOk"))
        gGolfHud->ShowOnlineError(false, 0);
    else if (Is(name, "TeeOffsetFwd"))
        MoveTee(1.0f);
    else if (Is(name, "TeeOffsetBwd"))
        MoveTee(-1.0f);
    else if (Is(name, "TeeOffsetFwd5"))
        MoveTee(5.0f);
    else if (Is(name, "TeeOffsetBwd5"))
        MoveTee(-5.0f);
    else if (Is(name, "PrevTarget"))
        ChangeTarget(-1);
    else if (Is(name, "NextTarget"))
        ChangeTarget(+1);
    else if (Is(name, "PrevElevation"))
        StepElevation(+1);
    else if (Is(name, "NextElevation"))
        StepElevation(-1);
    else if (Is(name, "FrameSelTarget"))
    {
        if (gGreenGrid)
            gGreenGrid->Build(false, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 0.0f), false);
        gRangeScreen->mSelection = -1;
        gRangeScreen->Refresh(mKind, true, false);
        // Opened while a shot is under way or under review: the address that follows keeps it open.
        mKeepOverview = mStep != RSTEP_WAIT_SHOT;
        // The view takes the middle of the window, where the shot-data panel lies: it ends the review, as
        // the statistics page does, rather than hide the shot's values under it.
        mPanelDismissed = true;
        ClearTraces(false);
        PlaceBall(true);
    }
    else if (Is(name, "FrameClearTraces"))
        ClearTraces(true);
    else if (Is(name, "FrameView"))
    {
        mTopView = !mTopView;
        if (mTopView)
            SetTopViewCamera();
        else
            gShotCamera.SetMode(0, 0);
    }
    else if (Is(name, "ShowStats"))
    {
        gGolfHud->BuildStatsPage(&mStats);
        gGolfHud->HideConfirm();
        mPanelDismissed = true;
    }
    else if (Is(name, "CloseStats"))
        gGolfHud->HideStatsPage();
    else if (Is(name, "FrameStatsRemove"))
        RemoveStatsRow();
    else if (Is(name, "FrameStatsClear"))
    {
        mStats.Clear();
        mRowShots.Clear();
        gGolfHud->BuildStatsPage(&mStats);
    }
    else if (Is(name, "StatsPagePrev"))
        gGolfHud->StatsPageBack();
    else if (Is(name, "StatsPageNext"))
        gGolfHud->StatsPageForward();
}

bool CGolfLogicRange::OnInput(const InputEvent& event)
{
    // Only the pointer's events carry where it is (a key's event carries nothing).
    if (event.type >= INPUT_LBUTTON_DOWN && event.type <= INPUT_MOUSE_MOVE)
        mPointer = Zek::Vector2(static_cast<float>(event.x), static_cast<float>(event.y));
    CGolfLogic::OnInput(event);
    return true;
}

void CGolfLogicRange::DrawHud()
{
    gGolfHud->DrawPlayerInfo();
}

void CGolfLogicRange::DrawUnderPage()
{
    CGolfLogic::DrawUnderPage();
    gRangeScreen->mStatsPageOpen = gGolfHud->mStatsPageOpen;
    // The view, its tee and its buttons are drawn outside the document: under an open page they are not drawn.
    if (!gGolfHud->mStatsPageOpen && !SettingsPageOpen())
        gRangeScreen->Draw();
    gGolfHud->DrawRange();
}

void CGolfLogicRange::OnStatsPanel()
{
    gRangeScreen->Refresh(mKind, false, false);
}

void CGolfLogicRange::GameStep(float)
{
    const bool zoneReady = gCourseGameTerrain.firstZoneReady();
    switch (mStep)
    {
    case RSTEP_SETUP:
        mHole = mCourseHoleRange ? -1 : (mKind == RANGE_DRIVING ? kPracticeHole : mHole);
        gGolfHud->ShowElevation(gMasterDrag);
        PlaceBall(false);
        gShotCamera.SetBall(mBall);
        gGolfHud->SetShotPhase(0);
        if (mKind == RANGE_DRIVING && mHasTarget)
            ChooseClub();
        SetStep(RSTEP_WAIT_COURSE);
        break;
    case RSTEP_WAIT_COURSE:
        if (gCourseGameTerrain.loadProgress() >= 1.0f && zoneReady)
        {
            PlaceCourseFlags(false);
            SortTargets();
            gGolfHud->SetShotPhase(2);
            if (mCourseHoleRange)
            {
                gRangeScreen->Refresh(mKind, true, false);
                gRangeScreen->mSelection = -1;
            }
            SetStep(RSTEP_ADDRESS);
        }
        break;
    case RSTEP_ADDRESS:
        // The first club was chosen before the ground under the ball was there to tell a green from the
        // rest: the first address waits for it, and the club is chosen again for the lie.
        if (!zoneReady || (NeedsClubForLie() && !GroundReadyUnderBall()))
            break;
        gShotCamera.SetMode(1, 1);
        // The side panel keeps the last shot's carry beside its total until the next shot is launched.
        gGolfHud->ShowLengthInfo(false);
        if (gGreenGrid)
            gGreenGrid->Build(false, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 0.0f), false);
        gRangeScreen->Refresh(mKind, mKeepOverview, mKeepOverview);
        mKeepOverview = false;
        gRangeScreen->mVisible = true;
        PlaceBall(true);
        gShotCamera.SetBall(mBall);
        if (mTopView)
            SetTopViewCamera();
        if (mKind != RANGE_DRIVING)
            CycleClub(0, false);
        else if (NeedsClubForLie())
            ChooseClub();
        gGolfHud->UpdateCurrentScore(false);
        gGolfHud->mFlagInfo = mKind == RANGE_DRIVING;
        mHitPower = 0.0f;
        SetStep(RSTEP_WAIT_SHOT);
        break;
    case RSTEP_WAIT_SHOT:
        TakeShot(true, true);
        if (mBall && mBall->GetState() == PLAYERBALL_FLYING)
        {
            // A shot taken over the target view gives the choice up: the view makes room for the flight.
            if (gRangeScreen->IsTargetViewOpen())
            {
                gRangeScreen->mSelection = -1;
                gRangeScreen->Refresh(mKind, false, false);
            }
            gRangeScreen->AddTrace(mBall->GetGolfBall());
            mTraceShots.Add(++mShotNumber);
            gGolfHud->mFlagInfo = false;
            RecordShotSnapshot(true);
            ReportStroke(true);
            SetStep(RSTEP_FLIGHT);
        }
        break;
    case RSTEP_FLIGHT:
    {
        TakeShot(true, false);
        if (!mBall)
            break;
        const int state = mBall->GetState();
        if (state == PLAYERBALL_FLYING || state == PLAYERBALL_IN_PLAY)
        {
            const GolfLogicSettings& s = gGolfLogicSettings;
            if ((!s.CamModeHybrid && s.CamModeFollow) || (s.CamModeHybrid && mLieToPin < 27.0f))
                gShotCamera.SetMode(0, 0);
            else if (s.CamModeHybrid && mStepTimer > 1.0f)
                gShotCamera.SetMode(0, 2);
            else
                gShotCamera.SetMode(3, 0);
            gGolfHud->ShowLengthInfo(false);
            gGolfHud->ShowApex(mBall->GetApex());
        }
        if (state == PLAYERBALL_IN_WATER)
            SetStep(RSTEP_RESULT);
        else if (mHasTarget && CheckBallHoled())
            SetStep(RSTEP_HOLED);
        else if (state == PLAYERBALL_AT_REST)
            SetStep(RSTEP_RESULT);
        if (mBall->GetCarry() != 0.0f)
            gGolfHud->ShowBallCarry(mBall->GetCarry());
        break;
    }
    case RSTEP_HOLED:
        if (mStepTimer > 3.0f)
            SetStep(RSTEP_RESULT);
        break;
    case RSTEP_RESULT:
        StepResult();
        break;
    case RSTEP_REVIEW:
    {
        const int show = gGolfLogicSettings.ShowShotData;
        if (mPanelDismissed || (show == 1 && mStepTimer > 5.0f) || (show == 2 && mStepTimer > 10.0f) || show == 0 ||
            mKind == RANGE_PUTTING)
            EndReview();
        break;
    }
    default:
        break;
    }
    mStepTimer += GetElapsed();
}

void CGolfLogicRange::StepResult()
{
    if (!mBall)
        return;
    const bool stopped = mBall->GetState() == PLAYERBALL_AT_REST || mBall->GetState() == PLAYERBALL_IDLE;
    const bool water = mBall->GetState() == PLAYERBALL_IN_WATER;
    if (!stopped && !(water && mStepTimer > 3.0f))
        return;
    Zek::Vector3 rest, dir;
    mBall->GetPositionAndAim(rest, dir, true);
    const float total = Straight(mTee, rest);
    ReportEndOfShotOffset();
    RecordShotSnapshot(true);
    // The stroke report sends the HUD's total distance: the shot's, before the HUD shows it below.
    gGolfHud->mTotalDistance = total;
    ReportStroke(false);

    float toTarget = 0.0f;
    if (mKind != RANGE_PUTTING && mHasTarget)
    {
        Zek::Vector3 target = mTarget;
        if (mCourseHoleRange)
            target = gCourse.mHoles[std::clamp(mTargetIndex + mHoleOffset, 0, kCourseHoles - 1)].pin;
        else if (mKind == RANGE_CHIPPING)
            target = gCourse.mHoles[0].pin;
        toTarget = Horizontal(rest, target);
        // The landing is counted beside its trace, for the target it was played to: a shot whose trace was
        // cleared in flight (a new target, the target view) is counted for none.
        const bool traced = mTraceShots.Count() > 0 && mTraceShots[mTraceShots.Count() - 1] == mShotNumber;
        if (mKind == RANGE_DRIVING && traced)
            gRangeScreen->UpdateStats(rest, toTarget);
    }

    // The putting green keeps no statistics and writes no lines.
    if (mKind != RANGE_PUTTING)
    {
        RangeShotRecord record;
        if (const CShotData* shot = mBall->GetShot())
        {
            record.shotId = shot->shotId;
            record.valid = shot->valid;
            record.clubDataOnly = shot->clubDataOnly;
            record.launch = shot->launch;
            record.club = shot->club;
        }
        record.carry = mBall->GetCarry();
        record.total = total;
        record.clubIndex = mClub;
        mStats.Add(record);
        mRowShots.Add(mShotNumber);
        mReviewedShot = record;
        mHasReviewedShot = true;
        mReviewedRowRemoved = false;
    }
    // A ball in the water came to no rest: its length is not known (the statistics file keeps where it went
    // in, as it always did).
    const float shownTotal = water ? kUnknownValue : total;
    gGolfHud->ShowTotalDistance(shownTotal, mBall->GetCarry(), toTarget);
    if (gGolfLogicSettings.ShowShotData > 0)
        gGolfHud->mShotDataShown = true;
    const CShotData* shot = mBall->GetShot();
    char line[128];
    std::snprintf(line, sizeof(line), "Spd:%s C:%s D:%s",
                  FormatValue(shot ? shot->launch.ballSpeed * 2.236934f : kUnknownValue, "%.1f").GetBuffer(),
                  FormatShotLength(HudValue_Length(mBall->GetCarry()), false).GetBuffer(),
                  FormatShotLength(HudValue_Length(shownTotal), false).GetBuffer());
    gGolfHud->AddShotListLine(line);
    SetStep(RSTEP_REVIEW);
}

void CGolfLogicRange::EndReview()
{
    mBall->SetState(PLAYERBALL_IDLE);
    if (mKind != RANGE_PUTTING)
        WriteCsvLine();
    mHasReviewedShot = false;
    CGolfBall* fresh = new CGolfBall();
    fresh->Create("GolfBall", kBallMesh, Zek::Color(0, 0, 255, 255), 0.01f);
    gScene.AddEntity(fresh->GetRoot(), Entity::INSERT_BACK);
    CGolfBall* previous = mBall->SetGolfBall(fresh);
    // The record still names the ball it launched; that ball now lies on the range and may be deleted.
    if (CShotData* shot = mBall->GetShot())
        shot->ball = fresh;
    if (previous && mReviewedRowRemoved)
    {
        // Its row went during the review: the ball goes with it, as a lying ball goes with its row.
        previous->SetVisible(false);
        mRemovedBalls.Add(previous);
    }
    else if (previous)
    {
        if (mKind == RANGE_PUTTING)
            previous->ResetPath();
        mLyingBalls.Add(previous);
        mLyingShots.Add(mShotNumber);
    }
    mReviewedRowRemoved = false;
    if (CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer())
    {
        player->strokes = 0;
        player->holeShots = 0;
    }
    gGolfHud->mShotDataShown = false;
    SetStep(RSTEP_ADDRESS);
}
