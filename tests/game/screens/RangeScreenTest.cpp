// The driving range's screen: the rules of its view (extents, landing classes, arcs, texts), the landing
// statistics in the GUI texts, the target view's hit test and hover marker, the tee-offset buttons, and its
// set-up and shutdown, on a small game document over the recording GL stand-in. The range mode is a real
// one that never started: the screen reads its hole, target and tee from it.

#include "game/screens/RangeScreen.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/HudValues.h"
#include "game/screens/GolfSettings.h"
#include "game/screens/Settings.h"

#include "engine/core/Xml.h"
#include "engine/framework/Input.h"
#include "engine/render/Batcher.h"
#include "engine/render/Texture.h"

#include "tests/game/screens/MenuTestSupport.h"
#include "tests/support/Built.h"

#include <filesystem>
#include <string>

namespace
{

std::vector<MenuNode> RangeFrames()
{
    std::vector<MenuNode> frames = {
        MFrame("ShotviewFrame", {}, 1650, 0, 270, 540),
        MFrame("FrameSelTarget"),
        MFrame("FrameClearTraces"),
        MFrame("FrameView"),
        MFrame("PrevTarget"),
        MFrame("NextTarget"),
        MText("TextStatsNumShots"),
        MText("TextStatsSummary1"),
        MText("TextStatsSummary2"),
        MFrame("RangeStats"),
        MFrame("FrameHoleInfo", {MText("CurrentHole"), MFrame("MapFrame")}, 1700, 400, 220, 56),
    };
    for (const char* name : {"TeeOffsetFwd", "TeeOffsetBwd", "TeeOffsetFwd5", "TeeOffsetBwd5"})
        frames.push_back(MFrame(name, {MText("Text")}));
    for (const char* name : {"RangeStatsNear", "RangeStatsMid", "RangeStatsFar", "RangeStatsOutside"})
        frames.push_back(MFrame(name, {MText("TextStatsLength"), MText("TextStatsPerc")}));
    return frames;
}

int gTopViewRenders = 0;
void CountTopViewRender(CCamera*, Texture*)
{
    ++gTopViewRenders;
}

class RangeScreenTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        GameState_InstallSettings();
        gTopViewRenders = 0;
        mRange = new CGolfLogicRange();
        gGolfLogic = mRange;
        ResetCourse();
        const std::string path = WriteGui("game.gui", MenuGui(RangeFrames()));
        ASSERT_TRUE(mGui.Load(path.c_str()));
        // The pictures as the factory would have loaded them.
        for (const char* file :
             {"content_parvane/textures/minimap/Map_icon_ball.png", "content_parvane/textures/minimap/Map_icon_tee.png",
              "content_parvane/textures/circle_10.png", "content_parvane/textures/minimap/Map_icon_flag_red.png"})
            MakeTexture(file, 16, 16);
        mScreen.mRenderTopView = CountTopViewRender;
        mScreen.Init(&mGui, "ShotviewFrame");
    }
    void TearDown() override
    {
        mScreen.ShowStats();
        mScreen.Shutdown();
        gGolfLogic = nullptr;
        delete mRange;
        ResetCourse();
        gInputState.mouseX = gInputState.mouseY = 0;
        MenuFixture::TearDown();
    }
    static void ResetCourse()
    {
        gCourse.mPracticeTee = Zek::Vector3(0.0f, 0.0f, 0.0f);
        gCourse.mPracticeAim = Zek::Vector3(0.0f, 0.0f, 0.0f);
        gCourse.mPracticePins.Clear();
        for (CourseHole& hole : gCourse.mHoles)
        {
            for (Zek::Vector3& tee : hole.tees)
                tee = Zek::Vector3(0.0f, 0.0f, 0.0f);
            hole.pin = hole.aim = Zek::Vector3(0.0f, 0.0f, 0.0f);
        }
    }
    // The practice course's driving range: its tee at the origin, targets straight ahead at these distances.
    void DrivingRange(std::initializer_list<float> distances)
    {
        mRange->mHole = kPracticeHole;
        gCourse.mPracticeTee = Zek::Vector3(256.0f, 0.0f, 400.0f);
        gCourse.mPracticeAim = Zek::Vector3(256.0f, 0.0f, 200.0f);
        for (float d : distances)
            gCourse.mPracticePins[gCourse.mPracticePins.Add(HoleObject())].position =
                Zek::Vector3(256.0f, 0.0f, 400.0f - d);
    }
    // A chipping ground on hole 10: its tee 50 m from its pin, the flags placed by the offsets the range writes.
    void ChippingGround()
    {
        mRange->mHole = 10;
        mRange->mPracticeTee = Zek::Vector3(100.0f, 0.0f, 100.0f);
        mRange->mPracticePin = Zek::Vector3(100.0f, 0.0f, 50.0f);
        mScreen.mStartOffset = -2.0f;
        mScreen.mFirstFlag = 10.0f;
        mScreen.mSpacing = 10.0f;
    }
    // A range laid out on holes 1.. : yellow tees side by side at z 400, pins straight ahead.
    void HolesRange(int tees, int pins)
    {
        mRange->mHole = -1;
        mRange->mHoleOffset = 0;
        mScreen.mNumTees = tees;
        mScreen.mNumPins = pins;
        for (int i = 0; i < 9; ++i)
        {
            gCourse.mHoles[i].tees[TEE_YELLOW] = Zek::Vector3(200.0f + 10.0f * i, 0.0f, 400.0f);
            gCourse.mHoles[i].pin = Zek::Vector3(150.0f + 25.0f * i, 0.0f, 400.0f - 80.0f - 10.0f * i);
            gCourse.mHoles[i].aim = Zek::Vector3(240.0f + 5.0f * i, 0.0f, 300.0f);
        }
    }
    std::string Text(const char* name)
    {
        Zek::CGuiFrame* f = mGui.FindFrame(name, Zek::GUI_ANY, false);
        return f && f->GetText() ? f->GetText() : "(none)";
    }
    std::string ChildText(const char* frame, const char* child)
    {
        Zek::CGuiFrame* f = mGui.FindFrame(frame, Zek::GUI_ANY, false);
        Zek::CGuiFrame* c = f ? f->FindChild(child, Zek::GUI_ANY) : nullptr;
        return c && c->GetText() ? c->GetText() : "(none)";
    }
    bool Visible(const char* name)
    {
        Zek::CGuiFrame* f = mGui.FindFrame(name, Zek::GUI_ANY, false);
        return f && f->IsVisible();
    }
    // The window point of a view point moved by (du, dv) view units.
    void WindowPoint(const Zek::Vector2& p, float du, float dv, int& x, int& y)
    {
        const Zek::Vector2 at = mScreen.ToWindow(Zek::Vector2(p.x + du, p.y + dv));
        x = static_cast<int>(std::lround(at.x));
        y = static_cast<int>(std::lround(at.y));
    }
    // Quads of the batch drawn with the texture, as their centres.
    std::vector<Zek::Vector2> QuadsOf(const Texture* texture)
    {
        std::vector<Zek::Vector2> centres;
        for (int b = 0; b < gDraw2D.batchCount; ++b)
        {
            const Draw2DBatch& batch = gDraw2D.batches[b];
            if (batch.texture != texture)
                continue;
            for (int v = batch.firstVertex; v + 3 < batch.firstVertex + batch.vertexCount; v += 4)
                centres.push_back(Zek::Vector2((gDraw2D.vertices[v].x + gDraw2D.vertices[v + 2].x) * 0.5f,
                                               (gDraw2D.vertices[v].y + gDraw2D.vertices[v + 2].y) * 0.5f));
        }
        return centres;
    }
    int VerticesOfColour(const Zek::Color& c)
    {
        int n = 0;
        for (int i = 0; i < gDraw2D.vertices.Count(); ++i)
        {
            const Zek::Color& v = gDraw2D.vertices[i].color;
            n += v.r == c.r && v.g == c.g && v.b == c.b && v.a == c.a ? 1 : 0;
        }
        return n;
    }

    Zek::CGui mGui;
    CRangeScreenView mScreen;
    CGolfLogicRange* mRange = nullptr;
};

// ---- The rules of the view ----

TEST(RangeScreenRules, LandingClassesByDistanceFromTheTarget)
{
    const struct
    {
        float metres;
        int expected;
    } cases[] = {
        {0.0f, RANGE_LANDING_NEAR},       {4.0f, RANGE_LANDING_NEAR},     {4.572f, RANGE_LANDING_MID},
        {9.0f, RANGE_LANDING_MID},        {9.2f, RANGE_LANDING_FAR},      {13.7f, RANGE_LANDING_FAR},
        {13.716f, RANGE_LANDING_OUTSIDE}, {40.0f, RANGE_LANDING_OUTSIDE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RangeScreen_LandingClass(c.metres), c.expected) << c.metres;
}

// The rings are round numbers of the player's unit, and a putt's rings suit a putt: a landing is counted and
// labelled by the same limits, whatever the unit and the practice.
TEST(RangeScreenRules, RingsAreRoundNumbersOfThePlayersUnitAndSuitThePractice)
{
    const struct
    {
        bool metric;
        int practice;
        const char* labels[3];
        float metres;  // a landing this far from the target
        int expected;
    } cases[] = {
        {false, RANGE_PRACTICE_DRIVING, {"5 yd", "10 yd", "15 yd"}, 4.8f, RANGE_LANDING_MID},
        {true, RANGE_PRACTICE_DRIVING, {"5 m", "10 m", "15 m"}, 4.8f, RANGE_LANDING_NEAR},
        {true, RANGE_PRACTICE_DRIVING, {"5 m", "10 m", "15 m"}, 14.2f, RANGE_LANDING_FAR},
        {true, RANGE_PRACTICE_CHIPPING, {"5 m", "10 m", "15 m"}, 15.0f, RANGE_LANDING_OUTSIDE},
        {true, RANGE_PRACTICE_PUTTING, {"1 m", "2 m", "3 m"}, 2.1f, RANGE_LANDING_FAR},
        {false, RANGE_PRACTICE_PUTTING, {"3 ft", "6 ft", "9 ft"}, 2.1f, RANGE_LANDING_FAR},
        {false, RANGE_PRACTICE_PUTTING, {"3 ft", "6 ft", "9 ft"}, 0.5f, RANGE_LANDING_NEAR},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.metric ? "metres" : "yards") + ", practice " + std::to_string(c.practice) + ", " +
                     std::to_string(c.metres));
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(RangeScreen_ClassLimitText(i, c.metric, c.practice).GetBuffer(), c.labels[i]);
        EXPECT_EQ(RangeScreen_LandingClass(c.metres, c.metric, c.practice), c.expected);
    }
    // A putt's average miss reads in feet and inches with yards, in metres with metres.
    EXPECT_STREQ(RangeScreen_AverageText(0.5f, false, RANGE_PRACTICE_PUTTING).GetBuffer(), "Avg: 1 ft 7 in.");
    EXPECT_STREQ(RangeScreen_AverageText(0.5f, true, RANGE_PRACTICE_PUTTING).GetBuffer(), "Avg: 0.5 m");
}

TEST(RangeScreenRules, ArcsAreWholeYardsOrMetres)
{
    const float yards[3] = {91.44f, 137.16f, 182.88f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(RangeScreen_ArcRadius(i, false), yards[i], 1e-3f) << i;
        EXPECT_FLOAT_EQ(RangeScreen_ArcRadius(i, true), 100.0f + 50.0f * i) << i;
    }
    const struct
    {
        float extent;
        int arcs;
    } counts[] = {{120.0f, 0}, {150.0f, 0}, {160.0f, 1}, {190.0f, 2}, {200.0f, 2}, {201.0f, 3}, {400.0f, 3}};
    for (const auto& c : counts)
        EXPECT_EQ(RangeScreen_ArcCount(c.extent), c.arcs) << c.extent;
}

// The average miss in the player's unit, the unit of the rings beside it (5, 10 and 15 yd, or metres) and
// of the rest of the range screen: never feet beside yards.
TEST(RangeScreenRules, TheAverageIsInThePlayersUnitAsTheRings)
{
    struct Case
    {
        float metres;
        bool metric;
        const char* text;
    };
    const Case cases[] = {
        {28.0f / 3.0f, false, "Avg: 10.2 yd"},
        {13.7f, false, "Avg: 15.0 yd"},
        {31.09f, false, "Avg: 34.0 yd"},
        {57.9f, false, "Avg: 63.3 yd"},
        {57.9f, true, "Avg: 57.9 m"},
        // No landing counted: no average, in either unit.
        {kUnknownValue, false, "Avg: -"},
        {kUnknownValue, true, "Avg: -"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(RangeScreen_AverageText(c.metres, c.metric).GetBuffer(), c.text) << c.metres;
}

TEST(RangeScreenRules, StatisticsAndDistanceTexts)
{
    EXPECT_STREQ(RangeScreen_AverageText(28.0f / 3.0f, true).GetBuffer(), "Avg: 9.3 m");
    EXPECT_STREQ(RangeScreen_AverageText(28.0f / 3.0f, false).GetBuffer(), "Avg: 10.2 yd");
    EXPECT_STREQ(RangeScreen_DeviationText(9.0f, 100.0f).GetBuffer(), "Dev: 9 %");
    // A target at no distance leaves nothing to compare with.
    EXPECT_STREQ(RangeScreen_DeviationText(9.0f, 0.0f).GetBuffer(), "Dev: -");
    // Nor does an average of no landings.
    EXPECT_STREQ(RangeScreen_DeviationText(kUnknownValue, 100.0f).GetBuffer(), "Dev: -");
    EXPECT_STREQ(RangeScreen_TargetDistanceText(100.0f, RANGE_PRACTICE_DRIVING, false, false, false).GetBuffer(),
                 "109 yd");
    EXPECT_STREQ(RangeScreen_TargetDistanceText(4.0f, RANGE_PRACTICE_PUTTING, false, false, false).GetBuffer(),
                 "13 ft");
    EXPECT_STREQ(RangeScreen_TargetDistanceText(4.0f, RANGE_PRACTICE_PUTTING, false, true, false).GetBuffer(), "4 m");
    EXPECT_STREQ(RangeScreen_TargetDistanceText(100.0f, RANGE_PRACTICE_DRIVING, true, false, false).GetBuffer(),
                 "100 m");
}

TEST(RangeScreenRules, TheTeeShowsTheRangeOfItsTargetsWidened)
{
    GameSettings saved = gSettings;
    GameState_InstallSettings();
    gSettings.DistUnit = 1;
    EXPECT_STREQ(RangeScreen_TeeRangeText(80.0f, 140.0f, true, false).GetBuffer(), "70 m - 150 m");
    EXPECT_STREQ(RangeScreen_TeeRangeText(5.0f, 40.0f, true, false).GetBuffer(), "2 m - 50 m");
    EXPECT_STREQ(RangeScreen_TeeRangeText(80.0f, 140.0f, false, true).GetBuffer(), "70 m - 150 m");
    gSettings.DistUnit = 0;
    // Ten yards each side, written in yards.
    EXPECT_STREQ(RangeScreen_TeeRangeText(80.0f, 140.0f, false, false).GetBuffer(), "77 yd - 163 yd");
    gSettings = saved;
}

// Where a fitted view shows an item's place, in its pixels.
Zek::Vector2 Fitted(const RangeViewItem& item, float width, float height, float scale, float dx, float dy)
{
    return Zek::Vector2(width * 0.5f + (item.at.x - width * 0.5f - dx) / scale,
                        height * 0.5f + (item.at.y - height * 0.5f - dy) / scale);
}

// The view of a target choice stays where it is while its choices fit; otherwise it moves to centre them and
// widens as far as they need, no further; it shows a small ground closer, and flags that run into each other
// apart; what it can never hold whole stops it widening at eight times.
TEST(RangeScreenRules, TheViewMovesAndWidensNoFurtherThanItsChoicesNeed)
{
    const float w = 810.0f, h = 540.0f, hint = 30.0f;
    // At (x, y), reaching as far each way.
    const auto item = [](int x, int y, int reach)
    {
        RangeViewItem i;
        i.at = Zek::Vector2(static_cast<float>(x), static_cast<float>(y));
        i.left = i.right = i.below = i.above = static_cast<float>(reach);
        return i;
    };
    struct Case
    {
        const char* what;
        std::vector<RangeViewItem> items;
        float closest;
        bool changes;
        float scale;  // 0: only more than 1
        float dx, dy;
    };
    const Case cases[] = {
        {"inside", {item(100, 100, 15), item(700, 400, 15)}, 1.0f, false, 1.0f, 0.0f, 0.0f},
        // Centred across: 180 and 630 in a view 810 wide, the reaches 15 each side.
        {"beyond the right edge", {item(400, 200, 15), item(850, 200, 15)}, 1.0f, true, 1.0f, 220.0f, 0.0f},
        // Centred up under the hint: 95 and 415, then 75 and 435.
        {"under the hint", {item(400, 200, 15), item(400, 520, 15)}, 1.0f, true, 1.0f, 0.0f, 105.0f},
        {"below the bottom", {item(400, -60, 15), item(400, 300, 15)}, 1.0f, true, 1.0f, 0.0f, -135.0f},
        {"wider than the view", {item(-300, 100, 40), item(1100, 100, 40)}, 1.0f, true, 0.0f, 0.0f, 0.0f},
        {"a small ground, not closer", {item(400, 250, 15), item(430, 260, 15)}, 1.0f, false, 1.0f, 0.0f, 0.0f},
        {"a small ground, closer", {item(400, 250, 15), item(430, 260, 15)}, 0.2f, true, 0.2f, 0.0f, 0.0f},
        {"one item, as close as asked", {item(405, 255, 15)}, 0.5f, true, 0.5f, 0.0f, 0.0f},
    };
    // Two flags whose distances run into each other (40 pixels apart, each label 60 wide) and a tee far below
    // them: the view comes as close as the flags need to come apart, where it may.
    RangeViewItem crowded[3] = {item(380, 200, 30), item(420, 200, 30), item(400, -66, 15)};
    crowded[0].flag = crowded[1].flag = true;
    crowded[0].below = crowded[1].below = 0.0f;
    crowded[0].above = crowded[1].above = 50.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        float scale = 0.0f, dx = 99.0f, dy = 99.0f;
        EXPECT_EQ(
            RangeScreen_FitView(c.items.data(), static_cast<int>(c.items.size()), w, h, hint, c.closest, scale, dx, dy),
            c.changes);
        if (c.scale > 0.0f)
            EXPECT_NEAR(scale, c.scale, 1e-3f);
        else
            EXPECT_GT(scale, 1.0f);
        if (c.scale == 1.0f)
        {
            EXPECT_NEAR(dx, c.dx, 1e-3f);
            EXPECT_NEAR(dy, c.dy, 1e-3f);
        }
        for (const RangeViewItem& i : c.items)
        {
            const Zek::Vector2 at = Fitted(i, w, h, scale, dx, dy);
            EXPECT_GE(at.x - i.left, -1e-2f);
            EXPECT_LE(at.x + i.right, w + 1e-2f);
            EXPECT_GE(at.y - i.below, -1e-2f);
            EXPECT_LE(at.y + i.above, h - hint + 1e-2f);
        }
    }
    for (const float closest : {0.2f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(closest);
        float scale = 0.0f, dx = 0.0f, dy = 0.0f;
        RangeScreen_FitView(crowded, 3, w, h, hint, closest, scale, dx, dy);
        // Apart needs 40 / 60: as far as that where the view may come so close.
        EXPECT_NEAR(scale, std::max(closest, 40.0f / 60.0f), 1e-3f);
        for (const RangeViewItem& i : crowded)
        {
            const Zek::Vector2 at = Fitted(i, w, h, scale, dx, dy);
            EXPECT_GE(at.y - i.below, -1e-2f);
            EXPECT_LE(at.y + i.above, h - hint + 1e-2f);
        }
    }
    // Two labels wider than the view side by side: it widens as far as it may and no further.
    const RangeViewItem wide[2] = {item(100, 100, 500), item(700, 100, 500)};
    float scale = 0.0f, dx = 0.0f, dy = 0.0f;
    EXPECT_TRUE(RangeScreen_FitView(wide, 2, w, h, hint, 1.0f, scale, dx, dy));
    EXPECT_FLOAT_EQ(scale, 8.0f);
    EXPECT_FALSE(RangeScreen_FitView(wide, 0, w, h, hint, 1.0f, scale, dx, dy));
}

// ---- Layout ----

TEST_F(RangeScreenTest, TheViewIsLaidOutForTheTargetOrItsLeastExtent)
{
    // A driving range's target 120 m away: laid out for 150 m.
    DrivingRange({120.0f});
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    EXPECT_FLOAT_EQ(mScreen.mExtent, 150.0f);
    EXPECT_EQ(gTopViewRenders, 1);
    // The shot view in the bottom-right corner, a quarter of the height wide and half of it high.
    EXPECT_EQ(mScreen.mViewWidth, 270);
    EXPECT_EQ(mScreen.mViewHeight, 540);
    EXPECT_EQ(mScreen.mViewX, 1920 - 270);
    EXPECT_EQ(mScreen.mViewY, 0);
    // Ball below the target, both on the view's middle line.
    EXPECT_NEAR(mScreen.mBallPoint.x, 0.5f, 1e-3f);
    EXPECT_NEAR(mScreen.mAimPoint.x, 0.5f, 1e-3f);
    EXPECT_LT(mScreen.mBallPoint.y, mScreen.mAimPoint.y);
    EXPECT_TRUE(Visible("FrameSelTarget"));

    // A target 190 m away: its own extent and two of the arcs.
    ResetCourse();
    DrivingRange({190.0f});
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    EXPECT_FLOAT_EQ(mScreen.mExtent, 190.0f);
    EXPECT_EQ(mScreen.mArcCount, 2);

    // A putting green's 4 m putt: laid out for 30 m.
    ResetCourse();
    mRange->mHole = 4;
    mRange->mPracticeTee = Zek::Vector3(100.0f, 0.0f, 100.0f);
    mRange->mPracticePin = Zek::Vector3(100.0f, 0.0f, 80.0f);
    mRange->mTargetIndex = 1;
    mScreen.mStartOffset = 2.0f;
    mScreen.mFirstFlag = 1.0f;
    mScreen.mSpacing = 3.0f;
    mScreen.Refresh(RANGE_PRACTICE_PUTTING, false, false);
    EXPECT_FLOAT_EQ(mScreen.mExtent, 30.0f);
    EXPECT_FLOAT_EQ(mScreen.ShotViewTargetDistance(), 4.0f);
}

TEST_F(RangeScreenTest, ARangeOnHolesOpensItsTargetViewLargeAndStepsToTheTargets)
{
    HolesRange(6, 3);
    mScreen.mSelection = -1;
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
    EXPECT_EQ(mScreen.mSelection, 0);
    // In the middle of the window, one and a half times as wide as high.
    EXPECT_EQ(mScreen.mViewWidth, 810);
    EXPECT_EQ(mScreen.mViewHeight, 540);
    EXPECT_EQ(mScreen.mViewX, (1920 - 810) / 2);
    EXPECT_FALSE(Visible("FrameSelTarget"));
    Zek::CGuiFrame* view = mGui.FindFrame("ShotviewFrame", Zek::GUI_ANY, false);
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->GetSizeKey().x, 0.8f);
    // Reusing the last layout (a full-screen switch) keeps the step.
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, true);
    EXPECT_EQ(mScreen.mSelection, 0);
    EXPECT_TRUE(mScreen.mTargetView);

    // Each tee's targets: the table, its nearest and its farthest.
    EXPECT_NEAR(mScreen.mTeeTargetDistance[0][0], std::hypot(50.0f, 80.0f), 1e-3f);
    EXPECT_NEAR(mScreen.mNearestTarget[0], std::hypot(25.0f, 90.0f), 1e-3f);
    EXPECT_NEAR(mScreen.mFarthestTarget[0], 100.0f, 1e-3f);

    // The centre hole counts from the range's first hole. Its choices (holes 3 to 8) fill the view around
    // it, which is left where that rule puts it.
    mRange->mHoleOffset = 2;
    mScreen.mCenterPole = 2;
    for (int k = 0; k < 6; ++k)
        gCourse.mHoles[2 + k].tees[TEE_YELLOW] = Zek::Vector3(160.0f + 25.0f * k, 0.0f, 420.0f);
    gCourse.mHoles[2].pin = Zek::Vector3(300.0f, 0.0f, 250.0f);
    gCourse.mHoles[3].pin = Zek::Vector3(255.0f, 0.0f, 330.0f);
    gCourse.mHoles[4].pin = Zek::Vector3(320.0f, 0.0f, 200.0f);
    gCourse.mHoles[3].aim = Zek::Vector3(255.0f, 0.0f, 350.0f);
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
    const Zek::Vector2 centre = mScreen.Project(gCourse.mHoles[3].aim);
    EXPECT_NEAR(centre.x, 0.5f, 1e-3f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-3f);
    // A hole without an aim point (a practice hole around a green) is centred on its pin.
    gCourse.mHoles[3].aim = Zek::Vector3(0.0f, 0.0f, 0.0f);
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
    const Zek::Vector2 pin = mScreen.Project(gCourse.mHoles[3].pin);
    EXPECT_NEAR(pin.x, 0.5f, 1e-3f);
    EXPECT_NEAR(pin.y, 0.5f, 1e-3f);
    mRange->mHoleOffset = 0;

    // Closing it puts the view back in the corner with its own keys.
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    EXPECT_EQ(mScreen.mViewWidth, 270);
    EXPECT_TRUE(Visible("FrameSelTarget"));
}

// The middle target view in the room the HUD's panels leave it: a window of 1000 x 600, the view wanted
// 600 x 400 in its middle, 10 pixels kept from every panel. Beside the middle the view narrows (keeping its
// shape), above or under the middle it moves up or down as far as that gives it its size, between panels
// above and under it it takes the height between them, never more than wanted nor less than half of it.
TEST(RangeScreenRules, TheMiddleViewTakesTheRoomThePanelsLeave)
{
    const RangeRect wanted{200, 100, 600, 400};
    const RangeRect window{10, 10, 980, 580};
    struct Case
    {
        const char* what;
        std::vector<RangeRect> panels;
        RangeRect room;
        RangeRect expected;
    };
    const Case cases[] = {
        {"nothing in the way", {}, window, wanted},
        {"panels far off", {{0, 0, 150, 600}, {850, 0, 150, 600}}, window, wanted},
        // The left column reaches to 250: 240 of the 300 a half takes.
        {"a column beside", {{0, 100, 250, 400}}, window, {260, 140, 480, 320}},
        {"columns both sides, the nearer counts",
         {{0, 100, 250, 400}, {770, 100, 230, 400}},
         window,
         {260, 140, 480, 320}},
        // A meter under the middle, its top at 130: the view moves up until it clears it by 10.
        {"a meter under the middle", {{400, 50, 200, 80}}, window, {200, 140, 600, 400}},
        // A meter under it and a button over it: 350 between them, in the middle of that.
        {"between a meter and a button", {{400, 50, 200, 80}, {300, 500, 100, 80}}, window, {238, 140, 525, 350}},
        {"a panel over the whole middle keeps half", {{450, 0, 100, 600}}, window, {350, 200, 300, 200}},
        // The room of its frame: 225 pixels each side of the middle.
        {"the room of its frame", {}, {275, 0, 450, 600}, {275, 150, 450, 300}},
        // Touching the gap is clear: a column ending 10 pixels left of the wanted view.
        {"a column at the gap", {{0, 0, 190, 600}}, window, wanted},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const RangeRect got =
            RangeScreen_FitBetweenPanels(wanted, c.room, c.panels.data(), static_cast<int>(c.panels.size()), 10, 0.5f);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.w, c.expected.w);
        EXPECT_EQ(got.h, c.expected.h);
        for (const RangeRect& p : c.panels)
        {
            const bool apart = got.x + got.w + 10 <= p.x || p.x + p.w + 10 <= got.x || got.y + got.h + 10 <= p.y ||
                               p.y + p.h + 10 <= got.y;
            EXPECT_TRUE(apart || got.w == wanted.w / 2) << p.x << " " << p.y;
        }
    }
}

// A panel the HUD shows over the open target view (the shot's values, a message) has the view laid out
// again in the next frame, clear of it; a panel that goes again leaves the view as it is until its next
// layout, so that one that comes and goes does not make it flicker.
TEST_F(RangeScreenTest, APanelShownOverTheTargetViewHasItLaidOutAgainClearOfIt)
{
    HolesRange(6, 3);
    mScreen.mSelection = -1;
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
    ASSERT_EQ(gTopViewRenders, 1);
    const RangeRect before{mScreen.mViewX, mScreen.mViewY, mScreen.mViewWidth, mScreen.mViewHeight};
    EXPECT_EQ(before.w, 810);

    // A text of the document (written by Init) put beside the view's middle, over its left part.
    Zek::CGuiFrame* text = mGui.FindFrame("TextStatsNumShots", Zek::GUI_ANY, false);
    ASSERT_NE(text, nullptr);
    text->SetPosPixels(Zek::Vector2i(before.x + 20, before.y + before.h / 2));
    mScreen.Update(1.0f / 60.0f);
    EXPECT_EQ(gTopViewRenders, 1) << "laid out in the next frame";
    mScreen.Update(1.0f / 60.0f);
    EXPECT_EQ(gTopViewRenders, 2);
    const RangeRect after{mScreen.mViewX, mScreen.mViewY, mScreen.mViewWidth, mScreen.mViewHeight};
    Zek::Vector2i pos, size;
    text->GetScreenRect(pos, size);
    EXPECT_TRUE(after.x >= pos.x + size.x || after.y >= pos.y + size.y || after.y + after.h <= pos.y)
        << after.x << " " << after.y << " " << after.w << " " << after.h;
    EXPECT_LT(after.w, before.w);
    EXPECT_EQ(after.w * 2, after.h * 3) << "the view keeps its shape";
    EXPECT_TRUE(mScreen.mTargetView);
    EXPECT_EQ(mScreen.mSelection, 0) << "a layout again is no step of the choice";

    // Gone again: nothing more is rendered until the view's next layout.
    text->SetVisible(false);
    mScreen.Update(1.0f / 60.0f);
    mScreen.Update(1.0f / 60.0f);
    EXPECT_EQ(gTopViewRenders, 2);
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, true);
    EXPECT_EQ(mScreen.mViewWidth, 810);
}

TEST_F(RangeScreenTest, AWindowSwitchOnlyAsksForANewLayoutInTheNextFrame)
{
    DrivingRange({100.0f});
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    EXPECT_EQ(gTopViewRenders, 1);
    mScreen.mFullscreen = !mScreen.mFullscreen;
    mScreen.Update(1.0f / 60.0f);
    EXPECT_EQ(gTopViewRenders, 1);
    mScreen.Update(1.0f / 60.0f);
    EXPECT_EQ(gTopViewRenders, 2);
    mScreen.Update(1.0f / 60.0f);
    EXPECT_EQ(gTopViewRenders, 2);
}

// ---- Statistics ----

TEST_F(RangeScreenTest, LandingsAreCountedByClassAndRemovedShotsRecounted)
{
    gSettings.DistUnit = 1;
    DrivingRange({100.0f});
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    for (float d : {2.0f, 6.0f, 20.0f})
    {
        mScreen.AddTrace(nullptr);
        mScreen.UpdateStats(Zek::Vector3(256.0f, 0.0f, 300.0f + d), d);
    }
    EXPECT_EQ(ChildText("RangeStatsNear", "TextStatsPerc"), "33%");
    EXPECT_EQ(ChildText("RangeStatsMid", "TextStatsPerc"), "33%");
    EXPECT_EQ(ChildText("RangeStatsFar", "TextStatsPerc"), "0%");
    EXPECT_EQ(ChildText("RangeStatsOutside", "TextStatsPerc"), "33%");
    EXPECT_EQ(Text("TextStatsNumShots"), "$$TotalShots: 3");
    EXPECT_EQ(Text("TextStatsSummary2"), "Avg: 9.3 m");
    EXPECT_EQ(Text("TextStatsSummary1"), "Dev: 9 %");
    // Round metres, not yards converted.
    EXPECT_EQ(ChildText("RangeStatsMid", "TextStatsLength"), "10 m");
    EXPECT_EQ(ChildText("RangeStatsOutside", "TextStatsLength"), ">15 m");
    // The unit turned over (the settings page over the range): the next frames read the limits and the
    // average in yards, as the flags' distances drawn every frame do.
    gSettings.DistUnit = 0;
    mScreen.Update(0.0f);
    mScreen.Update(0.0f);
    EXPECT_EQ(Text("TextStatsSummary2"), "Avg: 10.2 yd");
    EXPECT_EQ(ChildText("RangeStatsMid", "TextStatsLength"), "10 yd");
    EXPECT_EQ(ChildText("RangeStatsOutside", "TextStatsLength"), ">15 yd");
    EXPECT_EQ(ChildText("RangeStatsNear", "TextStatsPerc"), "33%");
    gSettings.DistUnit = 1;
    mScreen.Update(0.0f);

    // Shot 1 goes: 0 and 2 stay in order and are counted again.
    mScreen.RemoveTrace(1);
    ASSERT_EQ(mScreen.mStatsPoints.Count(), 2);
    EXPECT_FLOAT_EQ(mScreen.mStatsPoints[0].z, 2.0f);
    EXPECT_FLOAT_EQ(mScreen.mStatsPoints[1].z, 20.0f);
    EXPECT_EQ(mScreen.mTraces.Count(), 2);
    EXPECT_EQ(ChildText("RangeStatsMid", "TextStatsPerc"), "0%");
    EXPECT_EQ(ChildText("RangeStatsOutside", "TextStatsPerc"), "50%");
    EXPECT_EQ(Text("TextStatsSummary2"), "Avg: 11.0 m");

    // In yards the rings and the average beside them are yards alike.
    gSettings.DistUnit = 0;
    mScreen.UpdateStats(Zek::Vector3(0.0f, 0.0f, 0.0f), -1.0f);
    EXPECT_EQ(Text("TextStatsSummary2"), "Avg: 12.0 yd");
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    EXPECT_EQ(ChildText("RangeStatsNear", "TextStatsLength"), "5 yd");
    EXPECT_EQ(ChildText("RangeStatsMid", "TextStatsLength"), "10 yd");
    EXPECT_EQ(ChildText("RangeStatsFar", "TextStatsLength"), "15 yd");
    EXPECT_EQ(ChildText("RangeStatsOutside", "TextStatsLength"), ">15 yd");

    // The last landings taken off leave none to count: the texts read as after a clear, not an average of 0.
    mScreen.RemoveTrace(0);
    mScreen.RemoveTrace(0);
    EXPECT_EQ(Text("TextStatsSummary1"), "Dev: -");
    EXPECT_EQ(Text("TextStatsSummary2"), "Avg: -");
    EXPECT_EQ(Text("TextStatsNumShots"), "$$TotalShots: 0");
    EXPECT_EQ(ChildText("RangeStatsOutside", "TextStatsPerc"), "");

    mScreen.ShowStats();
    EXPECT_EQ(mScreen.mTraces.Count(), 0);
    EXPECT_EQ(Text("TextStatsSummary1"), "Dev: -");
    EXPECT_EQ(Text("TextStatsSummary2"), "Avg: -");
    EXPECT_EQ(Text("TextStatsNumShots"), "$$TotalShots: 0");
    EXPECT_EQ(ChildText("RangeStatsNear", "TextStatsPerc"), "");
}

TEST_F(RangeScreenTest, ARangeWithoutTargetsShowsNoDeviation)
{
    DrivingRange({});
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    mScreen.UpdateStats(Zek::Vector3(256.0f, 0.0f, 300.0f), 5.0f);
    EXPECT_EQ(Text("TextStatsSummary1"), "Dev: -");
    EXPECT_EQ(Text("TextStatsNumShots"), "$$TotalShots: 1");
}

// ---- Drawing ----

TEST_F(RangeScreenTest, OnlyTheNewestTraceIsALineEveryShotShowsItsEnd)
{
    DrivingRange({100.0f});
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    mScreen.mVisible = true;
    for (int t = 0; t < 2; ++t)
    {
        mScreen.AddTrace(nullptr);
        for (int p = 0; p < 4; ++p)
            mScreen.mTraces[t]->points.Add(Zek::Vector2(0.3f + 0.1f * t, 0.2f + 0.1f * p));
    }
    // Three yellow segments of the newest trace, not six.
    const int oneLine = [&]
    {
        ResetBatch();
        Draw2D_Line(Zek::Vector2(0.0f, 0.0f), Zek::Vector2(1.0f, 1.0f), Zek::Color(1, 2, 3, 4));
        return VerticesOfColour(Zek::Color(1, 2, 3, 4));
    }();
    ResetBatch();
    mScreen.DrawShotView();
    EXPECT_EQ(VerticesOfColour(Zek::Color(255, 255, 0, 255)), 3 * oneLine);
    // The grey ball at the end of both.
    ASSERT_NE(mScreen.mBallIcon, nullptr);
    const std::vector<Zek::Vector2> balls = QuadsOf(mScreen.mBallIcon);
    ASSERT_EQ(balls.size(), 2u);
    const Zek::Vector2 end = mScreen.ToWindow(Zek::Vector2(0.4f, 0.5f));
    EXPECT_NEAR(balls[1].x, end.x + 1.0f, 1e-3f);
    EXPECT_NEAR(balls[1].y, end.y, 1e-3f);
    // The target's flag: centred on the aim point across, its top edge on it.
    const std::vector<Zek::Vector2> flags = QuadsOf(mScreen.mFlagIcons[0]);
    ASSERT_EQ(flags.size(), 1u);
    const Zek::Vector2 aim = mScreen.ToWindow(mScreen.mAimPoint);
    EXPECT_NEAR(flags[0].x, aim.x, 1e-3f);
    EXPECT_NEAR(flags[0].y, aim.y - 15.0f, 1e-3f);
}

TEST_F(RangeScreenTest, EveryLandingDotShowsWholeInsideTheView)
{
    DrivingRange({100.0f});
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    mScreen.mVisible = true;
    ASSERT_NE(mScreen.mBallIcon, nullptr);
    const float viewLeft = static_cast<float>(mScreen.mViewX), viewBottom = static_cast<float>(mScreen.mViewY);
    const float viewRight = viewLeft + static_cast<float>(mScreen.mViewWidth);
    const float viewTop = viewBottom + static_cast<float>(mScreen.mViewHeight);
    // View-normalized ends of shots: inside, on each edge, beyond each edge, far off in a corner.
    const Zek::Vector2 ends[] = {{0.5f, 0.5f},   {1.0f, 0.5f},  {0.0f, 0.3f},   {0.5f, 1.0f}, {0.6f, 0.0f},
                                 {1.6f, 0.45f},  {-0.3f, 0.2f}, {0.5f, 1.4f},   {0.4f, -0.5f}, {40.0f, 40.0f},
                                 {-9.0f, -9.0f}};
    for (const Zek::Vector2& end : ends)
    {
        SCOPED_TRACE(std::to_string(end.x) + "," + std::to_string(end.y));
        mScreen.ShowStats();
        mScreen.AddTrace(nullptr);
        mScreen.mTraces[0]->points.Add(Zek::Vector2(0.5f, 0.1f));
        mScreen.mTraces[0]->points.Add(end);
        // The same landing counted in a class: its coloured dot is held to the same.
        mScreen.mClasses[0].Add(Zek::Vector3(end.x, end.y, 1.0f));
        ResetBatch();
        mScreen.DrawShotView();
        for (int b = 0; b < gDraw2D.batchCount; ++b)
        {
            const Draw2DBatch& batch = gDraw2D.batches[b];
            if (batch.texture != mScreen.mBallIcon)
                continue;
            EXPECT_GT(batch.vertexCount, 0);
            for (int v = batch.firstVertex; v < batch.firstVertex + batch.vertexCount; ++v)
            {
                EXPECT_GE(gDraw2D.vertices[v].x, viewLeft);
                EXPECT_LE(gDraw2D.vertices[v].x, viewRight);
                EXPECT_GE(gDraw2D.vertices[v].y, viewBottom);
                EXPECT_LE(gDraw2D.vertices[v].y, viewTop);
            }
        }
    }
    // A landing well inside stays where it fell.
    mScreen.ShowStats();
    mScreen.AddTrace(nullptr);
    mScreen.mTraces[0]->points.Add(Zek::Vector2(0.5f, 0.5f));
    ResetBatch();
    mScreen.DrawShotView();
    const std::vector<Zek::Vector2> balls = QuadsOf(mScreen.mBallIcon);
    ASSERT_EQ(balls.size(), 1u);
    const Zek::Vector2 at = mScreen.ToWindow(Zek::Vector2(0.5f, 0.5f));
    EXPECT_NEAR(balls[0].x, at.x + 1.0f, 1e-3f);
    EXPECT_NEAR(balls[0].y, at.y, 1e-3f);
}

TEST_F(RangeScreenTest, TeeOffsetButtonsShowOnARangeOnHolesInTheUnitInUse)
{
    HolesRange(6, 3);
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    mScreen.mVisible = true;
    const struct
    {
        int unit;
        const char* fwd;
        const char* bwd5;
    } cases[] = {{0, "-1 yd", "+5 yd"}, {1, "-1 m", "+5 m"}};
    for (const auto& c : cases)
    {
        gSettings.DistUnit = c.unit;
        mScreen.Draw();
        EXPECT_EQ(ChildText("TeeOffsetFwd", "Text"), c.fwd);
        EXPECT_EQ(ChildText("TeeOffsetBwd5", "Text"), c.bwd5);
        EXPECT_TRUE(Visible("TeeOffsetFwd"));
        EXPECT_FALSE(Visible("PrevTarget"));
    }
    // Not on the practice course's own range.
    ResetCourse();
    DrivingRange({100.0f});
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    mScreen.Draw();
    EXPECT_FALSE(Visible("TeeOffsetFwd"));
    EXPECT_FALSE(Visible("TeeOffsetBwd5"));
}

// ---- Choosing ----

TEST_F(RangeScreenTest, APressPicksTheTargetItIsNearTo)
{
    ChippingGround();
    mScreen.Refresh(RANGE_PRACTICE_CHIPPING, true, false);
    const Zek::Vector2 second = mScreen.mTargetPoints[1];
    const struct
    {
        float du;
        int expected;
    } cases[] = {{0.0f, 1}, {0.04f, 1}, {-0.04f, 1}, {0.06f, -1}, {-0.06f, -1}};
    for (const auto& c : cases)
    {
        int x = 0, y = 0;
        WindowPoint(second, c.du, 0.0f, x, y);
        bool isTee = true;
        EXPECT_EQ(mScreen.HitTestTarget(x, y, isTee), c.expected) << c.du;
        EXPECT_FALSE(isTee);
    }
}

// A flag stands on its place with its pennant above it: a press on the pennant picks it, where a press as
// far below the place does not (at 1280 x 720 the target view's pick radius is 18 pixels up and down).
TEST_F(RangeScreenTest, APressOnTheDrawnFlagPicksIt)
{
    gRenderer->SetSize(1280, 720);
    HolesRange(6, 9);
    mScreen.mSelection = 0;
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
    ASSERT_EQ(mScreen.mSelection, 1);
    ASSERT_EQ(mScreen.mViewHeight, 360);
    // The flags in a row across the middle, 54 pixels apart; the tees far below.
    for (int i = 0; i < 9; ++i)
    {
        mScreen.mTargetPoints[i] = Zek::Vector2(0.1f + 0.1f * static_cast<float>(i), 0.5f);
        mScreen.mTeePoints[i] = Zek::Vector2(0.1f + 0.1f * static_cast<float>(i), 0.05f);
    }
    mScreen.mVisible = true;
    const struct
    {
        float dx, dy;  // pixels from the flag's place, y up
        int expected;
    } cases[] = {
        {0.0f, 0.0f, 4},    {0.0f, 25.0f, 4},  {14.0f, 28.0f, 4},  {-14.0f, 2.0f, 4},
        {0.0f, -25.0f, -1}, {0.0f, 33.0f, -1}, {35.0f, 25.0f, -1},
    };
    const Zek::Vector2 at = mScreen.ToWindow(mScreen.mTargetPoints[4]);
    for (const auto& c : cases)
    {
        bool isTee = true;
        const int x = static_cast<int>(std::lround(at.x + c.dx));
        const int y = static_cast<int>(std::lround(at.y + c.dy));
        EXPECT_EQ(mScreen.HitTestTarget(x, y, isTee), c.expected) << c.dx << " " << c.dy;
        // The marker under the pointer agrees.
        gInputState.mouseX = x;
        gInputState.mouseY = y;
        ResetBatch();
        mScreen.DrawHoverMarker();
        EXPECT_EQ(QuadsOf(mScreen.mMarker).size(), c.expected < 0 ? 0u : 1u) << c.dx << " " << c.dy;
    }
    gRenderer->SetSize(1920, 1080);
}

TEST_F(RangeScreenTest, TwoTargetsUnderThePointerTheMarkerTakesTheLaterTheClickTheEarlier)
{
    HolesRange(3, 3);
    mScreen.mSelection = 0;
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
    ASSERT_EQ(mScreen.mSelection, 1);
    mScreen.mVisible = true;
    // Two targets close together, the pointer between them.
    mScreen.mTargetPoints[0] = Zek::Vector2(0.50f, 0.50f);
    mScreen.mTargetPoints[1] = Zek::Vector2(0.53f, 0.50f);
    mScreen.mTargetPoints[2] = Zek::Vector2(0.90f, 0.90f);
    for (int i = 0; i < 3; ++i)
        mScreen.mTeePoints[i] = Zek::Vector2(0.1f + 0.1f * i, 0.1f);
    int x = 0, y = 0;
    WindowPoint(Zek::Vector2(0.515f, 0.50f), 0.0f, 0.0f, x, y);
    bool isTee = true;
    EXPECT_EQ(mScreen.HitTestTarget(x, y, isTee), 0);
    EXPECT_FALSE(isTee);

    gInputState.mouseX = x;
    gInputState.mouseY = y;
    ResetBatch();
    mScreen.DrawHoverMarker();
    ASSERT_NE(mScreen.mMarker, nullptr);
    const std::vector<Zek::Vector2> marker = QuadsOf(mScreen.mMarker);
    ASSERT_EQ(marker.size(), 1u);
    const Zek::Vector2 later = mScreen.ToWindow(mScreen.mTargetPoints[1]);
    EXPECT_NEAR(marker[0].x, later.x, 1e-3f);
    EXPECT_NEAR(marker[0].y, later.y, 1e-3f);

    // While targets are chosen a tee can still be picked.
    WindowPoint(mScreen.mTeePoints[2], 0.01f, 0.0f, x, y);
    EXPECT_EQ(mScreen.HitTestTarget(x, y, isTee), 2);
    EXPECT_TRUE(isTee);
    // In the tee step the tees are the choice.
    mScreen.mSelection = 0;
    EXPECT_EQ(mScreen.HitTestTarget(x, y, isTee), 2);
    EXPECT_TRUE(isTee);
    // Nothing near: nothing picked.
    WindowPoint(Zek::Vector2(0.7f, 0.3f), 0.0f, 0.0f, x, y);
    EXPECT_EQ(mScreen.HitTestTarget(x, y, isTee), -1);
}

// ---- The view before any choice ----

// Before any choice the view offers every target: a ground of nine pins and six tees shows its nine pins
// (it showed as many as it has tees, six), the tees when one is to be chosen.
TEST_F(RangeScreenTest, BeforeAnyChoiceTheViewOffersEveryTarget)
{
    const struct
    {
        int tees, pins, step, offered;
    } cases[] = {
        {6, 9, -1, 9}, {6, 9, 0, 6}, {6, 9, 1, 9}, {3, 5, -1, 5}, {5, 3, -1, 3}, {5, 3, 1, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("tees " + std::to_string(c.tees) + " pins " + std::to_string(c.pins) + " step " +
                     std::to_string(c.step));
        HolesRange(c.tees, c.pins);
        mScreen.mSelection = c.step - 1;
        mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
        ASSERT_EQ(mScreen.mSelection, c.step);
        EXPECT_EQ(mScreen.SelectableCount(), c.offered);
        // Every item well apart: the last one offered is picked where it lies, the next one is not offered.
        for (int i = 0; i < 9; ++i)
        {
            mScreen.mTargetPoints[i] = Zek::Vector2(0.05f + 0.1f * static_cast<float>(i), 0.8f);
            mScreen.mTeePoints[i] = Zek::Vector2(0.05f + 0.1f * static_cast<float>(i), 0.2f);
        }
        const Zek::Vector2* points = c.step == 0 ? mScreen.mTeePoints : mScreen.mTargetPoints;
        int x = 0, y = 0;
        bool isTee = false;
        WindowPoint(points[c.offered - 1], 0.0f, 0.0f, x, y);
        EXPECT_EQ(mScreen.HitTestTarget(x, y, isTee), c.offered - 1);
        if (c.offered < 9)
        {
            WindowPoint(points[c.offered], 0.0f, 0.0f, x, y);
            EXPECT_EQ(mScreen.HitTestTarget(x, y, isTee), -1);
        }
        // Before a choice as many flags are drawn as offered (the first of every three in red).
        if (c.step == -1)
        {
            ResetBatch();
            mScreen.DrawTargetSelection();
            EXPECT_EQ(QuadsOf(mScreen.mFlagIcons[0]).size(), static_cast<size_t>((c.offered + 2) / 3));
        }
    }
}

// ---- The practice course's grounds in the target view ----

// Every tee and flag the target view offers, with the icon and the distance drawn with it, lies inside the
// view: their places are checked against its rectangle in window pixels, text counted half an em a
// character, and each one can be told from the others by a press (on a flag's pennant, on a tee's place).
void ExpectChoicesInside(CRangeScreenView& screen, int tees, int pins)
{
    const float size = 20.0f * screen.TextScale();
    const float left = static_cast<float>(screen.mViewX);
    const float right = left + static_cast<float>(screen.mViewWidth);
    const float bottom = static_cast<float>(screen.mViewY);
    // The hint over the view keeps its line.
    const float top = bottom + static_cast<float>(screen.mViewHeight) - 20.0f - size * 0.5f;
    auto inside = [&](const char* what, int i, float x0, float y0, float x1, float y1)
    {
        EXPECT_TRUE(x0 >= left && x1 <= right && y0 >= bottom && y1 <= top)
            << what << " " << i << " spans " << x0 << " " << y0 << " to " << x1 << " " << y1 << " of " << left << " "
            << bottom << " to " << right << " " << top;
    };
    for (int i = 0; i < tees; ++i)
    {
        const Zek::Vector2 at = screen.ToWindow(screen.mTeePoints[i]);
        const Zek::CStr text =
            RangeScreen_TeeRangeText(screen.mNearestTarget[i], screen.mFarthestTarget[i], false, false);
        const float half = std::max(15.0f, 0.25f * size * static_cast<float>(text.Length()));
        inside("tee", i, at.x - half, at.y - 30.0f - size * 0.5f, at.x + half, at.y + 15.0f);
    }
    for (int j = 0; j < pins; ++j)
    {
        const Zek::Vector2 at = screen.ToWindow(screen.mTargetPoints[j]);
        const Zek::CStr text =
            RangeScreen_TargetDistanceText(screen.TargetDistance(j), RANGE_PRACTICE_DRIVING, false, false, false);
        const float half = std::max(15.0f, 0.25f * size * static_cast<float>(text.Length()));
        inside("target", j, at.x - half, at.y, at.x + half, at.y + 40.0f + size * 0.5f);
    }
    const auto press = [&](const Zek::Vector2& point, bool flag)
    {
        const Zek::Vector2 at = screen.ToWindow(point);
        bool isTee = false;
        return screen.HitTestTarget(static_cast<int>(std::lround(at.x)),
                                    static_cast<int>(std::lround(at.y + (flag ? 18.0f : 0.0f))), isTee);
    };
    if (screen.Layout() != RANGE_LAYOUT_HOLES)
    {
        for (int j = 0; j < pins; ++j)
            EXPECT_EQ(press(screen.mTargetPoints[j], true), j);
        return;
    }
    const int step = screen.mSelection;
    for (int s : {0, 1})
    {
        screen.mSelection = s;
        const Zek::Vector2* points = s == 0 ? screen.mTeePoints : screen.mTargetPoints;
        for (int i = 0; i < screen.SelectableCount(); ++i)
            EXPECT_EQ(press(points[i], s == 1), i) << "step " << s;
    }
    screen.mSelection = step;
}

// No two flags' drawings (the pennant and the distance over it) run into each other.
void ExpectFlagsApart(CRangeScreenView& screen, int pins)
{
    const float size = 20.0f * screen.TextScale();
    const float height = 40.0f + size * 0.5f;
    const auto half = [&](int i)
    {
        const Zek::CStr text =
            RangeScreen_TargetDistanceText(screen.TargetDistance(i), RANGE_PRACTICE_DRIVING, false, false, false);
        return std::max(15.0f, 0.25f * size * static_cast<float>(text.Length()));
    };
    for (int i = 0; i < pins; ++i)
        for (int j = i + 1; j < pins; ++j)
        {
            const Zek::Vector2 a = screen.ToWindow(screen.mTargetPoints[i]);
            const Zek::Vector2 b = screen.ToWindow(screen.mTargetPoints[j]);
            EXPECT_TRUE(std::fabs(a.x - b.x) >= half(i) + half(j) - 1.0f || std::fabs(a.y - b.y) >= height - 1.0f)
                << "flags " << i << " and " << j << " at " << a.x << " " << a.y << " and " << b.x << " " << b.y;
        }
}

// The practice course's grounds as the practice choices start them (the practice ground, chipping and
// putting from its "Course.xml", the short game from its own "course.xml"), read as the game reads them, at
// the window sizes the game is played at: every choice inside the view. The same after a round of another
// course left its aim points in the course record (the view's centre then lay far off): the view follows its
// choices.
TEST_F(RangeScreenTest, ThePracticeGroundsLieInsideTheTargetViewAtEveryWindowSize)
{
    const std::string folder = mRunDir + "/courses/hvg_practicerange/";
    ASSERT_TRUE(Built(folder + "objects_list.xml"));
    ASSERT_TRUE(Built(folder + "course.xml"));
    const char* const teeTypes[TEE_SLOTS] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
    for (int i = 0; i < TEE_SLOTS; ++i)
        gTeeTypeNames[i] = teeTypes[i];

    const struct
    {
        const char* ground;
        const char* file;
        int firstHole, tees, pins, centre;
    } grounds[] = {{"practice ground", "Course.xml", 1, 6, 9, 0},
                   {"chipping", "Course.xml", 10, 5, 5, 1},
                   {"putting", "Course.xml", 15, 3, 3, 2},
                   {"short game", "course.xml", 1, 6, 3, 0}};
    const struct
    {
        int w, h;
    } windows[] = {{1280, 720}, {1920, 1080}, {1024, 768}};
    for (const auto& g : grounds)
        for (bool stale : {false, true})
            for (const auto& win : windows)
            {
                SCOPED_TRACE(std::string(g.ground) + (stale ? " after a round" : "") + " at " + std::to_string(win.w) +
                             "x" + std::to_string(win.h));
                ResetCourse();
                SetCoursePath((folder + g.file).c_str());
                gCourse.LoadCourseXml(g.file, true);
                ASSERT_TRUE(gCourse.LoadObjectsList());
                if (stale)
                    for (int h = 0; h < kCourseHoles; ++h)
                        gCourse.mHoles[h].aim = Zek::Vector3(300.0f + 20.0f * h, 0.0f, 700.0f);
                gRenderer->SetSize(win.w, win.h);
                mRange->mHole = -1;
                mRange->mHoleOffset = g.firstHole - 1;
                mRange->mRangeTeeIndex = 0;
                mRange->mTargetIndex = 0;
                mScreen.mNumTees = g.tees;
                mScreen.mNumPins = g.pins;
                mScreen.mCenterPole = g.centre;
                mScreen.mSelection = 0;
                mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
                ASSERT_EQ(mScreen.mSelection, 1);
                ExpectChoicesInside(mScreen, g.tees, g.pins);
                // Before any choice (the flags and the start's tee): the flags also apart, so that each
                // one's distance can be read.
                mScreen.mSelection = -1;
                mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, true);
                ExpectChoicesInside(mScreen, 0, g.pins);
                ExpectFlagsApart(mScreen, g.pins);
                // The short game's chips and pitches, not the practice ground's long targets.
                if (std::string(g.ground) == "short game")
                    for (int i = 0; i < g.tees; ++i)
                    {
                        EXPECT_GT(mScreen.mNearestTarget[i], 15.0f) << i;
                        EXPECT_LT(mScreen.mFarthestTarget[i], 80.0f) << i;
                    }
            }
    SetCoursePath("");
    for (Zek::CStr& name : gTeeTypeNames)
        name.Clear();
    gRenderer->SetSize(1920, 1080);
}

// A driving range's target view in the corner and a chipping area's: their flags inside the view, also
// where the practice aim lies far beyond the last flag.
TEST_F(RangeScreenTest, TheCornerTargetViewsHoldTheirFlags)
{
    const struct
    {
        int w, h;
    } windows[] = {{1280, 720}, {1024, 768}};
    for (const auto& win : windows)
    {
        SCOPED_TRACE(std::to_string(win.w) + "x" + std::to_string(win.h));
        gRenderer->SetSize(win.w, win.h);
        ResetCourse();
        DrivingRange({50.0f, 100.0f, 150.0f, 200.0f, 250.0f});
        gCourse.mPracticeAim = Zek::Vector3(256.0f, 0.0f, 200.0f);
        mScreen.Refresh(RANGE_PRACTICE_DRIVING, true, false);
        ExpectChoicesInside(mScreen, 0, 5);

        ResetCourse();
        ChippingGround();
        mScreen.Refresh(RANGE_PRACTICE_CHIPPING, true, false);
        ExpectChoicesInside(mScreen, 0, 3);
    }
    gRenderer->SetSize(1920, 1080);
}

// ---- Set-up ----

TEST_F(RangeScreenTest, InitResetsTheTextsAndASecondInitLeavesNothingOfTheFirst)
{
    EXPECT_EQ(Text("TextStatsSummary1"), "$$Dev: -");
    EXPECT_EQ(Text("TextStatsSummary2"), "$$Avg: -");
    EXPECT_EQ(Text("TextStatsNumShots"), "$$TotalShots: 0");
    EXPECT_FALSE(Visible("ShotviewFrame"));
    EXPECT_TRUE(mRange->mMinimapOn);
    ASSERT_NE(mScreen.mViewTexture, nullptr);
    EXPECT_EQ(mScreen.mViewTexture->width, 540);
    ASSERT_NE(mScreen.mTopCamera, nullptr);

    mScreen.AddTrace(nullptr);
    mScreen.Init(&mGui, "ShotviewFrame");
    EXPECT_EQ(mScreen.mTraces.Count(), 0);
    ASSERT_NE(mScreen.mViewTexture, nullptr);
    mScreen.Shutdown();
    EXPECT_EQ(mScreen.mViewTexture, nullptr);
    EXPECT_EQ(mScreen.mTopCamera, nullptr);
    // Nothing runs on a screen that is shut down.
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    mScreen.Update(0.1f);
    mScreen.Draw();
    EXPECT_EQ(gTopViewRenders, 0);
    mScreen.Init(&mGui, "ShotviewFrame");
}

TEST_F(RangeScreenTest, TheViewFrameShowsWithTheViewUnlessTheStatisticsPageIsOpen)
{
    DrivingRange({100.0f});
    mScreen.Refresh(RANGE_PRACTICE_DRIVING, false, false);
    const struct
    {
        bool shown, suppressed, expected;
    } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
    for (const auto& c : cases)
    {
        mScreen.mVisible = c.shown;
        mScreen.mStatsPageOpen = c.suppressed;
        mScreen.Update(0.0f);
        EXPECT_EQ(Visible("ShotviewFrame"), c.expected);
        EXPECT_EQ(Visible("RangeStats"), c.expected);
    }
}

}  // namespace
