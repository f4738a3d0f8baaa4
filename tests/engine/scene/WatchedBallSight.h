#pragma once
// The sight the pictures' checks set: the ball the player watches stands where the test puts it, or there is
// none while watching is false.

#include "engine/core/Vector.h"
#include "engine/scene/SceneServices.h"

struct WatchedBallSight final : ISceneSight
{
    bool GetWatchedPoint(Zek::Vector3& point) override
    {
        point = ball;
        return watching;
    }
    bool watching = true;
    Zek::Vector3 ball;
};
