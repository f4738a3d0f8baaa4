/*
 * Builds the green's grid over a made-up ground and checks its points, colours, dashes and
 * submitted lines. Build lays out the points from the pin, the ball and the show and full flags.
 * DrawSegment turns two neighbouring points into one line, or three when a dash runs between them,
 * and Submit puts the lines into the global gDraw2D. The ground pointer, gGreenGrid and the line
 * buffer outlive a test, so they are reset around each use.
 */
#include "game/golf/course/GreenGrid.h"

#include <gtest/gtest.h>

#include "engine/core/ConsoleVar.h"
#include "engine/render/Batcher.h"
#include "engine/scene/Entity.h"

namespace
{
// A green for x < 300 whose height rises by slope per metre along z.
struct Slope : IGreenGridGround
{
    float slope = 0.0f;
    // The height is 10 at z = 200 whatever the slope; with slope 0.2, z = 217.5 gives 13.5.
    float GetHeight(const Zek::Vector3& p, float) const override { return 10.0f + slope * (p.z - 200.0f); }
    bool IsGreen(const Zek::Vector3& p) const override { return p.x < 300.0f; }
};

class GreenGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GreenGrid::SetGround(&mGround);
        mGrid = GreenGrid::Create();
    }
    void TearDown() override
    {
        // The ground is a member of the fixture and goes with it, so the pointer given in SetUp is
        // withdrawn.
        GreenGrid::SetGround(nullptr);
        mGrid->GetEntity()->Delete();
        // Create set this global to the grid whose entity was just deleted.
        gGreenGrid = nullptr;
    }
    Slope mGround;
    GreenGrid* mGrid = nullptr;
};
}  // namespace

TEST_F(GreenGridTest, FlatGreenIsAllLevelWithoutDashes)
{
    ASSERT_EQ(gGreenGrid, mGrid);
    EXPECT_FALSE(mGrid->GetEntity()->TestFlag(Entity::FLAG_COLLIDE));
    mGrid->Build(true, Zek::Vector3(250.0f, 10.0f, 200.0f), Zek::Vector3(250.0f, 10.0f, 215.0f), false);
    ASSERT_TRUE(mGrid->IsShown());
    GreenGrid::Line lines[3];
    for (int i = 0; i < GreenGrid::kRows; ++i)
    {
        for (int j = 0; j < GreenGrid::kColumns; ++j)
        {
            const GreenGrid::Point& p = mGrid->GetPoint(i, j);
            EXPECT_EQ(p.colour.r, 0);
            EXPECT_EQ(p.colour.g, 255);
            EXPECT_EQ(p.colour.b, 0);
            EXPECT_EQ(p.colour.a, 255);
            // Points lie 0.1 m above the ground, here at 10.
            EXPECT_FLOAT_EQ(p.position.y, 10.1f);
            if (j + 1 < GreenGrid::kColumns)
            {
                // Equal heights have no downhill direction, so even an animated segment stays one
                // line.
                EXPECT_EQ(GreenGrid::DrawSegment(p, mGrid->GetPoint(i, j + 1), 3.7f, true, lines), 1);
            }
        }
    }
    // Normal mode: 1 m rows centred 8 m short of the pin toward the ball.
    EXPECT_NEAR(mGrid->GetPoint(0, 0).position.z, 217.5f, 1e-4f);
    EXPECT_NEAR(mGrid->GetPoint(19, 0).position.z, 198.5f, 1e-4f);
}

TEST_F(GreenGridTest, ColoursByHeightAndOnlyOnTheGreen)
{
    mGround.slope = 0.2f;  // 0.2 m of height difference saturates
    mGrid->Build(true, Zek::Vector3(298.0f, 10.0f, 200.0f), Zek::Vector3(298.0f, 10.0f, 230.0f), false);
    // Row 0 lies 17.5 m toward the ball (higher here), the last row 1.5 m beyond the pin (lower).
    const GreenGrid::Point& high = mGrid->GetPoint(0, 0);
    // Row 0 is at height 13.5 and row 19 at 9.7, against 10 at the pin: both differ by more than
    // 0.2, so red and blue are full.
    EXPECT_EQ(high.colour.r, 255);
    EXPECT_EQ(high.colour.b, 0);
    const GreenGrid::Point& low = mGrid->GetPoint(19, 0);
    EXPECT_EQ(low.colour.b, 255);
    EXPECT_EQ(low.colour.r, 0);
    // The columns past x = 300 are off the green.
    int hidden = 0;
    for (int j = 0; j < GreenGrid::kColumns; ++j)
        hidden += mGrid->GetPoint(5, j).colour.a == 0 ? 1 : 0;
    // With the pin at x = 298 the green's edge crosses the row, so some of its points are hidden
    // but not all.
    EXPECT_GT(hidden, 0);
    EXPECT_LT(hidden, GreenGrid::kColumns);
}

TEST_F(GreenGridTest, FullModeFallsBackToTheLastNormalVisibility)
{
    const Zek::Vector3 pin(250.0f, 10.0f, 200.0f), ball(250.0f, 10.0f, 210.0f), zero(0.0f, 0.0f, 0.0f);
    // A hidden build still stores pin and ball, which the full build below relies on.
    mGrid->Build(false, pin, ball, false);
    EXPECT_FALSE(mGrid->IsShown());
    mGrid->Build(true, zero, zero, true);
    EXPECT_TRUE(mGrid->IsShown());
    EXPECT_TRUE(mGrid->IsFull());
    EXPECT_EQ(mGrid->mFrom, pin);  // zero vectors keep the stored points
    EXPECT_EQ(mGrid->mTo, ball);
    EXPECT_NEAR(mGrid->GetPoint(15, 15).position.z, 200.0f, 1e-3f);  // full mode centres on the pin
    // Leaving full mode returns to what the last normal build asked for: hidden here, shown in the
    // second round below.
    mGrid->Build(false, zero, zero, true);
    EXPECT_FALSE(mGrid->IsFull());
    EXPECT_FALSE(mGrid->IsShown());

    mGrid->Build(true, pin, ball, false);
    mGrid->Build(false, zero, zero, true);
    EXPECT_TRUE(mGrid->IsShown());
    EXPECT_FALSE(mGrid->IsFull());
}

TEST_F(GreenGridTest, DebugCentresOnTheBall)
{
    extern CConsoleVar golf_GridDebug;
    golf_GridDebug.SetBool(true);
    mGrid->Build(true, Zek::Vector3(250.0f, 10.0f, 200.0f), Zek::Vector3(250.0f, 10.0f, 260.0f), false);
    golf_GridDebug.SetBool(false);
    // The first and last rows lie evenly about the centre, so their sum is twice its z: 520 at the
    // ball, where the usual centre at 208 would give 416.
    EXPECT_NEAR(mGrid->GetPoint(0, 0).position.z + mGrid->GetPoint(19, 0).position.z, 2 * 260.0f, 1e-3f);
}

TEST_F(GreenGridTest, DashRunsDownhillInWhite)
{
    GreenGrid::Point high{Zek::Vector3(0.0f, 1.0f, 0.0f), Zek::Color(255, 0, 0, 255)};
    GreenGrid::Point low{Zek::Vector3(0.0f, 0.5f, 1.0f), Zek::Color(0, 0, 255, 0)};
    GreenGrid::Line lines[3];
    ASSERT_EQ(GreenGrid::DrawSegment(high, low, 0.5f, true, lines), 3);  // e = 0.5, b = 0.25, u = 0.225
    // The dash reaches 0.05 to either side of u: 0.225 - 0.05 = 0.175 and 0.225 + 0.05 = 0.275.
    EXPECT_NEAR(lines[1].a.z, 0.175f, 1e-5f);
    EXPECT_NEAR(lines[1].b.z, 0.275f, 1e-5f);
    EXPECT_EQ(lines[1].ca.r, 255);
    EXPECT_EQ(lines[1].ca.g, 255);
    // Only the colour turns white; the alpha carries on from the line before, so the dash fades
    // with the segment.
    EXPECT_EQ(lines[1].ca.a, lines[0].cb.a);
    EXPECT_EQ(lines[0].a, high.position);
    EXPECT_EQ(lines[2].b, low.position);
    // Uphill the dash starts from the other end; unanimated it is one line.
    ASSERT_EQ(GreenGrid::DrawSegment(low, high, 0.5f, true, lines), 3);
    EXPECT_NEAR(lines[1].a.z, 0.275f, 1e-5f);
    EXPECT_EQ(GreenGrid::DrawSegment(high, low, 0.5f, false, lines), 1);
}

TEST_F(GreenGridTest, SubmitDrawsIntoTheOverlayLineBuffer)
{
    gDraw2D.lines[1].Clear();
    mGrid->Build(true, Zek::Vector3(250.0f, 10.0f, 200.0f), Zek::Vector3(250.0f, 10.0f, 215.0f), false);
    mGrid->Submit(nullptr);
    const int rows = GreenGrid::kRows, columns = GreenGrid::kColumns;
    // Two vertices a line, one line for each segment along the rows and the columns, as a flat
    // green has no dashes.
    EXPECT_EQ(gDraw2D.lines[1].Count(), 2 * (rows * (columns - 1) + columns * (rows - 1)));
    EXPECT_EQ(gDraw2D.currentLineBuffer, 0);

    gDraw2D.lines[1].Clear();
    // Zero vectors reuse the pin and ball of the build above.
    mGrid->Build(true, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 0.0f), true);
    mGrid->Submit(nullptr);
    // Counting one direction twice matches the sum above only when the full grid has as many rows
    // as columns.
    EXPECT_EQ(gDraw2D.lines[1].Count(), 2 * 2 * GreenGrid::kFullRows * (GreenGrid::kFullColumns - 1));
    EXPECT_FLOAT_EQ(gDraw2D.lineWidth3D, 1.0f);
    gDraw2D.lines[1].Clear();
}
