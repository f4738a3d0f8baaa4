// The current model's flight against the flight table's own figures at sea level (drag 1.0), through the
// same rig the table program uses: a flat fairway of the shared surface physics generated with the demo
// course, the shot flown frame by frame through the real player ball. The other flight tests check each
// force on its own; this one pins how they are integrated (an explicit Euler step or a lost spin decay
// moves the driver's carry by more than a metre).
#include "bench/golf/FlightRig.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

TEST(FlightTable, ClubsCarryPeakAndRollAsTheTableSays)
{
    ASSERT_TRUE(std::filesystem::exists(kGlobalPhysicsPath)) << "run in the run folder, after the demo course";
    ASSERT_TRUE(FlightRig::MakeGround(GLOBALSURFACE_FAIRWAY));
    golf_newphysics.SetBool(true);
    gMasterDrag = 1.0f;

    struct Row
    {
        const char* club;
        float mph, launch, backRpm;
        float carry, apex, total;  // metres
    };
    const Row rows[] = {
        {"driver", 167.0f, 11.0f, 2700.0f, 257.5f, 32.7f, 274.9f},
        {"7-iron", 120.0f, 16.5f, 7100.0f, 148.2f, 29.6f, 151.2f},
        {"pitching wedge", 102.0f, 24.5f, 9300.0f, 118.1f, 28.2f, 119.2f},
    };
    CPlayerBall ball;
    for (const Row& r : rows)
    {
        CShotData shot = FlightRig::MakeShot(r.mph, r.launch, r.backRpm, 0.0f);
        const FlightRig::Result got = FlightRig::Fly(ball, shot);
        ASSERT_NE(ball.GetState(), PLAYERBALL_FLYING) << r.club << " still flying after a minute";
        EXPECT_NEAR(got.carry, r.carry, 0.2f) << r.club;
        EXPECT_NEAR(got.apex, r.apex, 0.2f) << r.club;
        EXPECT_NEAR(got.total, r.total, 0.2f) << r.club;
    }
}

}  // namespace
