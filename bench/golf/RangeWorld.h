#pragma once
// The world the range benchmarks play in: the demo course's practice area over flat fairway ground that is
// always streamed in, the club table built, no serial trigger, frame 1. Needs ZEL_RUN_FOLDER, where the
// demo course and the shared surface physics are generated.
#include "FlightRig.h"

#include "engine/core/FrameTime.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/ShotInputSettings.h"

#include <filesystem>

namespace RangeWorld
{
inline float Loaded()
{
    return 1.0f;
}
inline bool Ready()
{
    return true;
}
inline const CourseGameTerrain kTerrain = {Loaded, Ready, nullptr};  // the ground is always there

inline void Prepare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (!std::filesystem::exists(kGlobalPhysicsPath))
        std::filesystem::current_path(ZEL_RUN_FOLDER);
    FlightRig::MakeGround(GLOBALSURFACE_FAIRWAY);
    ClubTable_Build(gClubBags);
    gShotInputSettings.SerialDevice = "/nonexistent/zel-serial";
    CourseGame_SetTerrain(&kTerrain);
    SetCoursePath("courses/zel_demo/Course.xml");
    gFrameNumber = 1;
}
}  // namespace RangeWorld
