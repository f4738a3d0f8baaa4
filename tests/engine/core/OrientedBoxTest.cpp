/*
 * Checks how a box is fitted around points seen along a direction, and how the up vector of that
 * fitting frame is chosen. The up vector is world y for shallow directions and a horizontal axis
 * for steep ones, so the frame stays well defined.
 */
#include <gtest/gtest.h>

#include "engine/core/OrientedBox.h"

using namespace Zek;

TEST(OrientedBox, UpVectorNeverParallel)
{
    struct Case
    {
        Vector3 dir;
        Vector3 up;
    } cases[] = {
        {Vector3(0, -1, 0), Vector3(0, 0, 1)},       // tie between x and z: z, positive
        {Vector3(0.6f, 0, 0.8f), Vector3(0, 1, 0)},  // shallow
        {Vector3(-0.5f, -0.8f, 0.2f), Vector3(-1, 0, 0)},
        {Vector3(0.1f, 0.9f, -0.3f), Vector3(0, 0, -1)},
        {Vector3(0, 0.75f, 0.66f), Vector3(0, 1, 0)},  // exactly 0.75 is not steep
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpVectorFor(c.dir), c.up) << c.dir.x << " " << c.dir.y << " " << c.dir.z;
}

TEST(OrientedBox, FitPointsSnapsTowardZero)
{
    // Looking along -z the fitting frame is the world frame.
    const Vector3 dir(0, 0, -1);
    const Vector3 right[2] = {Vector3(1.0f, 0.0f, -2.0f), Vector3(1.6f, 1.0f, -5.0f)};
    const Vector3 left[2] = {Vector3(-1.6f, 0.0f, -2.0f), Vector3(-1.0f, 1.0f, -5.0f)};

    const OrientedBox free = OrientedBox::FitPoints(dir, right, 2, 0.0f, 0.0f);
    // Halfway between 1.0 and 1.6; the two zero steps leave the centre unsnapped.
    EXPECT_FLOAT_EQ(free.position.x, 1.3f);
    EXPECT_FLOAT_EQ(free.position.y, 0.5f);
    EXPECT_FLOAT_EQ(free.position.z, -2.0f);  // the face toward -dir
    EXPECT_EQ(free.up, Vector3(0, 1, 0));
    EXPECT_EQ(free.box, AABB(Vector3(1.0f, 0.0f, -5.0f), Vector3(1.6f, 1.0f, -2.0f)));

    const OrientedBox snappedRight = OrientedBox::FitPoints(dir, right, 2, 0.5f, 0.0f);
    const OrientedBox snappedLeft = OrientedBox::FitPoints(dir, left, 2, 0.5f, 0.0f);
    // In steps of 0.5 the centre 1.3 is 2.6 steps, cut to 2. Rounding to nearest would give 1.5,
    // and rounding down would take the mirrored -1.3 to -1.5 instead of -1.0.
    EXPECT_FLOAT_EQ(snappedRight.position.x, 1.0f);
    EXPECT_FLOAT_EQ(snappedLeft.position.x, -1.0f);
    EXPECT_FLOAT_EQ(snappedRight.position.y, 0.5f);
}
