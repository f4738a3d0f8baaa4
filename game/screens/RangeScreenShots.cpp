// The range screen's shot view: the target's flag and distance, the distance arcs around the ball, the
// newest shot's flight line, the landing points by class, the statistics rings, and the traces and landing
// statistics behind them.

#include "game/screens/RangeScreen.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogicRange.h"

#include "engine/core/Color.h"
#include "engine/gui/Gui.h"
#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

namespace
{

// Rounded to four decimals, which is close enough for the labels: 9.144 m times 1.0936 is 9.99988,
// and "%.0f" prints it as 10.
constexpr float kYardsPerMetre = 1.0936f;
constexpr float kYardMetres = 0.9144f;
// The class limits in metres: 15, 30 and 45 ft (5, 10 and 15 yd); 5, 10 and 15 m; on the putting green 3, 6
// and 9 ft, or 1, 2 and 3 m.
constexpr float kClassLimits[3] = {4.572f, 9.144f, 13.716f};
constexpr float kClassLimitsMetric[3] = {5.0f, 10.0f, 15.0f};
constexpr float kPuttLimits[3] = {0.9144f, 1.8288f, 2.7432f};
constexpr float kPuttLimitsMetric[3] = {1.0f, 2.0f, 3.0f};
// Indexed by landing class, so the order must stay near, mid, far, outside, as in
// RangeLandingClass and mClasses.
const char* const kClassFrames[4] = {"RangeStatsNear", "RangeStatsMid", "RangeStatsFar", "RangeStatsOutside"};

const Zek::Color kWhite(255, 255, 255, 255);
const Zek::Color kBlack(0, 0, 0, 255);
const Zek::Color kGrey(128, 128, 128, 255);
const Zek::Color kYellow(255, 255, 0, 255);
const Zek::Color kGreen(0, 255, 0, 255);
const Zek::Color kRed(255, 0, 0, 255);
const Zek::Color kBlue(0, 0, 255, 255);

// The landing points' colours by class; the rings' and their labels' colours.
const Zek::Color kClassColours[4] = {kWhite, kGreen, kYellow, kRed};
const Zek::Color kRingColours[3] = {Zek::Color(255, 255, 255, 170), Zek::Color(0, 0, 255, 170),
                                    Zek::Color(255, 0, 0, 170)};
const Zek::Color kArcColours[3] = {Zek::Color(255, 150, 150, 255), kYellow, kWhite};

// The distance as seen from above: the height difference (y) is left out, so a raised or sunken
// pin does not read as farther away.
float Horizontal(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

float RangeScreen_ClassLimit(int landingClass, bool metric, int practiceType)
{
    const bool putting = practiceType == RANGE_PRACTICE_PUTTING;
    const float* limits = putting ? (metric ? kPuttLimitsMetric : kPuttLimits)
                                  : (metric ? kClassLimitsMetric : kClassLimits);
    // The clamp gives the outside class (3) the far ring's limit instead of reading past the
    // table, and a negative class the near one.
    return limits[std::clamp(landingClass, 0, 2)];
}

int RangeScreen_LandingClass(float metres, bool metric, int practiceType)
{
    // Limits are tried from the smallest up and compared with "less than", so a landing exactly on
    // a ring belongs to the class beyond it: 10.0 m in metric driving fails 5 and 10, passes 15
    // and is RANGE_LANDING_FAR.
    for (int i = 0; i < 3; ++i)
        if (metres < RangeScreen_ClassLimit(i, metric, practiceType))
            return i;
    return RANGE_LANDING_OUTSIDE;
}

Zek::CStr RangeScreen_ClassLimitText(int landingClass, bool metric, int practiceType)
{
    const float limit = RangeScreen_ClassLimit(landingClass, metric, practiceType);
    Zek::CStr text;
    if (metric)
        text.Format("%.0f m", limit);
    else if (practiceType == RANGE_PRACTICE_PUTTING)
        text.Format("%.0f ft", limit / 0.3048f);
    else
        text.Format("%.0f yd", limit * kYardsPerMetre);
    return text;
}

float RangeScreen_MinimumExtent(int practiceType)
{
    switch (practiceType)
    {
    case RANGE_PRACTICE_CHIPPING:
        return 50.0f;
    case RANGE_PRACTICE_PUTTING:
        return 30.0f;
    default:
        return 150.0f;
    }
}

int RangeScreen_ArcCount(float extent)
{
    // The upper bounds are inclusive: exactly 175 m still gives one arc. Arcs are drawn from the
    // smallest, so a count of two means 100 and 150.
    if (extent <= 150.0f)
        return 0;
    if (extent <= 175.0f)
        return 1;
    if (extent <= 200.0f)
        return 2;
    return 3;
}

float RangeScreen_ArcRadius(int arc, bool metric)
{
    // For example arc 1 is 150 units: 150 m in metric, 150 * 0.9144 = 137.16 m in yards.
    // DrawShotView writes its labels with the same 100 + 50 * i, so the two must change together.
    const float units = 100.0f + 50.0f * static_cast<float>(std::clamp(arc, 0, 2));
    return metric ? units : units * kYardMetres;
}

Zek::CStr RangeScreen_AverageText(float averageMetres, bool metric, int practiceType)
{
    // In the player's unit, as the rings beside it and the rest of the range screen, spelled as the HUD spells
    // a distance; "-" while no landing is counted.
    Zek::CStr text("Avg: ");
    const DistanceUnit unit = metric ? DISTUNIT_METRES
                                     : practiceType == RANGE_PRACTICE_PUTTING ? DISTUNIT_FEET : DISTUNIT_YARDS;
    text += FormatDistanceIn(averageMetres, unit, true);
    return text;
}

Zek::CStr RangeScreen_DeviationText(float averageMetres, float targetDistance)
{
    // Without a landing, or without a distance to the target, there is nothing to compare.
    if (!HudValue_IsKnown(averageMetres) || !(targetDistance > 0.0f))
        return Zek::CStr("Dev: -");
    Zek::CStr text;
    // An average miss of 12 m at a target 100 m away reads "Dev: 12 %". The ratio has no unit, so
    // it is the same for metres and yards.
    text.Format("Dev: %.0f %%", averageMetres / targetDistance * 100.0f);
    return text;
}

// ---- Traces ----

void CRangeScreenView::AddTrace(CGolfBall* ball)
{
    // mTraces owns the trace; RemoveTrace and ShowStats delete it. It starts without points, and
    // ExtendTraces fills it from the ball's first sample on.
    RangeTrace* trace = new RangeTrace();
    trace->ball = ball;
    mTraces.Add(trace);
}

// Takes shot n out of the picture and the statistics. Traces and landings are matched by index
// alone, so landings must be recorded in the order of their traces. Each list has its own range
// check because a shot that is still flying has a trace but no landing yet.
void CRangeScreenView::RemoveTrace(int n)
{
    if (n >= 0 && n < mTraces.Count())
    {
        delete mTraces[n];
        mTraces.RemoveAtShift(n);
    }
    if (n >= 0 && n < mStatsPoints.Count())
        mStatsPoints.RemoveAtShift(n);
    // The distance -1 adds no landing; the call only sorts the remaining ones again and rewrites
    // the texts.
    UpdateStats(Zek::Vector3(0.0f, 0.0f, 0.0f), -1.0f);
}

void CRangeScreenView::ShowStats()
{
    // The array holds plain pointers, so the traces have to be deleted before it is cleared.
    for (int i = 0; i < mTraces.Count(); ++i)
        delete mTraces[i];
    mTraces.Clear();
    mStatsPoints.Clear();
    for (Zek::TArray<Zek::Vector3>& list : mClasses)
        list.Clear();
    // The null shares are not read with a count of 0, and the unknown average turns both summary
    // texts into "-".
    WriteStatsTexts(0, nullptr, kUnknownValue, 0.0f);
}

void CRangeScreenView::ExtendTraces()
{
    for (int i = 0; i < mTraces.Count(); ++i)
    {
        RangeTrace* trace = mTraces[i];
        if (!trace->ball)
            continue;
        const Zek::TArray<BallSample>& samples = trace->ball->GetSamples();
        // The number of points doubles as the index of the next unread sample: with 40 points and
        // 43 samples, samples 40 to 42 are added. This runs before the flight test below so that
        // the last samples of a finished flight still reach the line. The ball must stay alive
        // until that test has let go of it.
        for (int s = trace->points.Count(); s < samples.Count(); ++s)
            trace->points.Add(Project(samples[s].position));
        // The flight is over: the line is complete and the ball is the range's to keep or delete.
        if (!trace->ball->IsFlying())
            trace->ball = nullptr;
    }
}

// ---- Statistics ----

void CRangeScreenView::UpdateStats(const Zek::Vector3& rest, float distance)
{
    // Only exactly -1 means "no new landing". A distance of 0 is a real landing, right on the
    // target.
    if (distance != -1.0f)
    {
        const Zek::Vector2 at = Project(rest);
        mStatsPoints.Add(Zek::Vector3(at.x, at.y, distance));
    }
    // The classes are rebuilt from all landings each time, not just extended, because the limits
    // depend on the current unit and practice. A landing 4.8 m away is near in metric driving
    // (below 5 m) but mid in yards (4.572 m or more).
    for (Zek::TArray<Zek::Vector3>& list : mClasses)
        list.Clear();
    float sum = 0.0f;
    for (int i = 0; i < mStatsPoints.Count(); ++i)
    {
        const Zek::Vector3& p = mStatsPoints[i];
        mClasses[RangeScreen_LandingClass(p.z, Metric(), RingPractice())].Add(p);
        sum += p.z;
    }
    const int n = mStatsPoints.Count();
    float shares[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The average of no landings is not known: it reads "-", as after a clear, not 0.
    float average = kUnknownValue;
    if (n > 0)
    {
        // The outside share is what the other three leave over. Of four landings with two near and
        // one mid, the shares are 0.5, 0.25 and 0, which leaves 0.25 outside.
        for (int c = 0; c < 3; ++c)
            shares[c] = static_cast<float>(mClasses[c].Count()) / static_cast<float>(n);
        shares[3] = 1.0f - shares[0] - shares[1] - shares[2];
        average = sum / static_cast<float>(n);
    }

    float targetDistance = 0.0f;
    const CGolfLogicRange* range = RangeMode();
    const int targetIndex = range ? range->mTargetIndex : 0;
    // On course holes the deviation is measured from the chosen tee. ShotViewTargetDistance would
    // measure from the ball, which is no longer on the tee once the shot has landed.
    if (Layout() == RANGE_LAYOUT_HOLES)
    {
        const int teeIndex = range ? range->mRangeTeeIndex : 0;
        targetDistance = Horizontal(gCourse.mHoles[RangeHole(teeIndex)].tees[TEE_YELLOW],
                                    gCourse.mHoles[RangeHole(targetIndex)].pin);
    }
    else
        targetDistance = ShotViewTargetDistance();
    WriteStatsTexts(n, shares, average, targetDistance);
}

void CRangeScreenView::WriteStatsTexts(int count, const float* shares, float average, float targetDistance)
{
    // Written in another unit than the rings' limits beside them: those follow in the next frame.
    const int units = HudValue_UnitKey();
    // mUnitKey takes the new unit here, so a later comparison with it no longer sees the change;
    // mRelayout carries the request for the new layout instead.
    if (units != mUnitKey)
    {
        mUnitKey = units;
        mRelayout = true;
    }
    // Without landings the shares are left empty.
    for (int c = 0; c < 4; ++c)
    {
        Zek::CStr text;
        if (count > 0 && shares)
            text.Format("%.0f%%", shares[c] * 100.0f);
        SetChildText(kClassFrames[c], "TextStatsPerc", text.GetBuffer());
    }
    Zek::CStr shots;
    shots.Format("$$TotalShots: %d", count);
    SetFrameText("TextStatsNumShots", shots.GetBuffer());
    SetFrameText("TextStatsSummary1", RangeScreen_DeviationText(average, targetDistance).GetBuffer());
    SetFrameText("TextStatsSummary2", RangeScreen_AverageText(average, Metric(), RingPractice()).GetBuffer());
}

// Also supplies UpdateStats with the target distance for the layouts that are not course holes.
// Without a running range mode it uses target 0 and tee 0.
float CRangeScreenView::ShotViewTargetDistance() const
{
    const CGolfLogicRange* range = RangeMode();
    const int targetIndex = range ? range->mTargetIndex : 0;
    switch (Layout())
    {
    case RANGE_LAYOUT_AREA:
        // The area's flags stand at even steps: with the first at 5 m and a spacing of 5 m, target
        // 2 is 5 + 2 * 5 = 15 m away.
        return mFirstFlag + static_cast<float>(targetIndex) * mSpacing;
    case RANGE_LAYOUT_HOLES:
    {
        const int teeIndex = range ? range->mRangeTeeIndex : 0;
        // Measured from where the ball is now, so the figure changes as the ball moves; the yellow
        // tee is used while there is no ball.
        const Zek::Vector3 ball =
            range && range->mBall ? range->mBall->GetPosition() : gCourse.mHoles[RangeHole(teeIndex)].tees[TEE_YELLOW];
        return Horizontal(ball, gCourse.mHoles[RangeHole(targetIndex)].pin);
    }
    default:
    {
        const Zek::TArray<HoleObject>& targets = gCourse.mPracticePins;
        // The 0 returned for an index without a practice pin makes the deviation read "Dev: -".
        if (targetIndex < 0 || targetIndex >= targets.Count())
            return 0.0f;
        return Horizontal(gCourse.mPracticeTee, targets[targetIndex].position);
    }
    }
}

// ---- Arcs and rings ----

int CRangeScreenView::RingPractice() const
{
    const CGolfLogicRange* range = RangeMode();
    // Any one of the three signs is enough. gGolfHud is read without a null test when the first
    // two fail, so it must exist by then.
    if (mPracticeType == RANGE_PRACTICE_PUTTING || (range && range->mKind == RANGE_PUTTING) || gGolfHud->mPutting)
        return RANGE_PRACTICE_PUTTING;
    return mPracticeType;
}

void CRangeScreenView::ComputeArcsAndRings()
{
    // Needs the view's size, its scale and the projected ball and aim points to be up to date. The
    // results are pixels from the view's own corner, which DrawShotView adds, so moving the view
    // alone does not spoil them.
    const float k = mPixelsPerMetre;
    const float w = static_cast<float>(mViewWidth);
    const float h = static_cast<float>(mViewHeight);
    const Zek::Vector2 c(std::trunc(mBallPoint.x * w), std::trunc(mBallPoint.y * h));
    const Zek::Vector2 a(std::trunc(mAimPoint.x * w), std::trunc(mAimPoint.y * h));

    // The arcs open towards the target and reach the view's left edge at 200 m.
    const float reach = 200.0f * k;
    // Half the opening angle, from sin(theta) = ball's distance to the left edge / 200 m, both in
    // pixels. With the ball 100 px from the edge at 1 px per metre it is asin(0.5), about 0.52
    // rad. The clamp keeps asin defined when the edge is more than 200 m away, and the test avoids
    // dividing by a zero scale.
    const float theta = reach > 0.0f ? std::fabs(std::asin(std::clamp(-c.x / reach, -1.0f, 1.0f))) : 0.0f;
    const bool metric = Metric();
    for (int i = 0; i < 3; ++i)
    {
        const float radius = RangeScreen_ArcRadius(i, metric) * k;
        for (int n = 0; n < kArcPoints; ++n)
        {
            // Runs from -theta at n = 0 through straight up at n = 10 to 0.9 theta at n = 19, so
            // the arc is slightly shorter on the right. The step 0.1 goes with kArcPoints being
            // 20.
            const float phi = (0.1f * static_cast<float>(n) - 1.0f) * theta;
            mArcs[i][n] = Zek::Vector2(c.x + std::sin(phi) * radius, c.y + std::cos(phi) * radius);
        }
    }
    mArcCount = RangeScreen_ArcCount(mExtent);

    for (int i = 0; i < 3; ++i)
    {
        const float r = RangeScreen_ClassLimit(i, metric, RingPractice());
        for (int f = 0; f < kArcPoints; ++f)
        {
            // A twentieth of a full turn in radians, so kArcPoints points go round exactly once
            // and the last one stops a step short of the first. A 5 m limit at 2 px per metre
            // gives a ring of 10 px radius.
            const float angle = 0.31415927f * static_cast<float>(f);
            mRings[i][f] = Zek::Vector2(a.x + std::sin(angle) * k * r, a.y + std::cos(angle) * k * r);
        }
    }

    for (int i = 0; i < 4; ++i)
    {
        // Round numbers of the player's unit, the outside class beyond the far ring.
        Zek::CStr text(i == 3 ? ">" : "");
        // The outside class borrows the far limit: in metric driving the four labels read "5 m",
        // "10 m", "15 m" and ">15 m".
        text += RangeScreen_ClassLimitText(std::min(i, 2), metric, RingPractice());
        SetChildText(kClassFrames[i], "TextStatsLength", text.GetBuffer());
    }
    const Zek::Color labelColours[3] = {kBlue, kRed, kGrey};
    // Starts at the mid class, whose blue matches its ring, as the far label's red does; the near
    // label keeps the colour it has. Outside has no ring and gets grey. Frames or labels that the
    // GUI does not have are skipped.
    for (int i = 1; i < 4; ++i)
    {
        Zek::CGuiFrame* frame = Frame(kClassFrames[i]);
        Zek::CGuiFrame* label = frame ? frame->FindChild("TextStatsLength", Zek::GUI_ANY) : nullptr;
        if (label)
            label->SetColor(labelColours[i - 1], 3);
    }
}

// ---- Drawing ----

void CRangeScreenView::DrawShotView()
{
    const CGolfLogicRange* range = RangeMode();
    // The icon lookup below wraps this index into 0 to 8 for either sign: 9 gives icon 0 and -1
    // gives icon 8.
    const int targetIndex = range ? range->mTargetIndex : 0;
    const float scale = TextScale();
    const Zek::Vector2 corner(static_cast<float>(mViewX), static_cast<float>(mViewY));
    const Zek::Vector2 aim = ToWindow(mAimPoint);

    // The flag hangs from the target: the icon's top edge on it (y counts up here).
    Texture* flag = mFlagIcons[((targetIndex % kMaxItems) + kMaxItems) % kMaxItems];
    if (flag)
        Draw2D_TexturedRect(aim.x - 15.0f, aim.y - 30.0f, 30.0f, 30.0f, flag, kWhite, true);

    const float distance = ShotViewTargetDistance();
    Zek::CStr text;
    if (MetresOnGreen())
        text.Format("%.0f m", distance);
    else
        text = FormatDistance(distance, true, false);
    // Beside the flag; moved left as far as needed to stay whole in the view (it is narrow, and what lies
    // beyond its edge is cut off).
    float x = aim.x + static_cast<float>(mViewWidth) / 8.0f + 30.0f;
    const Zek::GuiFontSlot* slot = mGui ? mGui->GetFontSlot(0) : nullptr;
    if (slot && slot->fontId >= 0 && gRenderer)
    {
        // The style has to be set before measuring, with the same size and alignment as the
        // DrawLabel call below, or the bounds would not fit the text that is drawn.
        gFontRenderer.SetStyle(slot->fontId, 30.0f * scale, kWhite, ALIGN_LEFT | ALIGN_VCENTER);
        float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        gFontRenderer.GetTextBounds(bounds, 0.0f, 0.0f, text.GetBuffer(), nullptr);
        const float right = static_cast<float>(std::min(mViewX + mViewWidth, gRenderer->GetWidth()));
        // With the right edge at 1200 and a text 90 px wide, x may be at most 1200 - 90 - 4 =
        // 1106. The left limit is applied last and wins, so a text wider than the view keeps its
        // beginning visible.
        x = std::max(std::min(x, right - (bounds[2] - bounds[0]) - 4.0f), static_cast<float>(mViewX) + 4.0f);
    }
    DrawLabel(x, aim.y, text.GetBuffer(), 30.0f * scale, kWhite, ALIGN_LEFT | ALIGN_VCENTER);

    // Set once for the arcs, the flight line and the rings.
    Draw2D_SetLineWidth(1.0f);
    const bool metric = Metric();
    for (int i = 0; i < std::min(mArcCount, 3); ++i)
    {
        for (int j = 0; j + 1 < kArcPoints; ++j)
        {
            Zek::Color colour = kArcColours[i];
            // The arc fades towards its ends: segment 10, in the middle, is opaque, segment 0 has
            // alpha 255 - 200 = 55 and segment 18 has 95.
            colour.a = static_cast<uint8_t>(std::clamp(255 - std::abs(10 - j) * 20, 0, 255));
            Draw2D_Line(corner + mArcs[i][j], corner + mArcs[i][j + 1], colour);
        }
        Zek::CStr label;
        label.Format("%d%s", 100 + 50 * i, metric ? " m" : " yd");
        // Point 3 lies at -0.7 theta, well to the left of the arc's middle, which keeps the label
        // out of the line to the target.
        const Zek::Vector2 at = corner + mArcs[i][3];
        // The black copy goes first and the white one a pixel up and to the left of it, so that
        // the label stands out from a bright picture.
        DrawLabel(at.x, at.y, label.GetBuffer(), 15.0f * scale, kBlack, ALIGN_LEFT | ALIGN_VCENTER);
        DrawLabel(at.x - 1.0f, at.y + 1.0f, label.GetBuffer(), 15.0f * scale, kWhite, ALIGN_LEFT | ALIGN_VCENTER);
    }

    // Only the newest shot's line; every shot's end.
    if (mTraces.Count() > 0)
    {
        // AddTrace appends, so the last trace is the newest; removing a trace must keep the others
        // in order for this to hold.
        const RangeTrace* latest = mTraces[mTraces.Count() - 1];
        for (int j = 0; j + 1 < latest->points.Count(); ++j)
            Draw2D_Line(ToWindow(latest->points[j]), ToWindow(latest->points[j + 1]), kYellow);
    }
    if (mBallIcon)
    {
        // Grey dots at the ends of all lines go first, and the coloured dots of the counted
        // landings are drawn over them. A ball still in flight therefore shows as a grey dot that
        // moves with its line.
        for (int i = 0; i < mTraces.Count(); ++i)
        {
            const RangeTrace* trace = mTraces[i];
            if (trace->points.Count() == 0)
                continue;
            const Zek::Vector2 at = LandingDotAt(ToWindow(trace->points[trace->points.Count() - 1]));
            Draw2D_TexturedRect(at.x - 9.0f, at.y - 10.0f, 20.0f, 20.0f, mBallIcon, kGrey, true);
        }
        // From near to outside, so where dots overlap the farther class ends up on top. The points
        // are stored view-normalized and converted in each frame, so they follow the view when it
        // moves or changes size.
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < mClasses[c].Count(); ++i)
            {
                const Zek::Vector2 at = LandingDotAt(ToWindow(Zek::Vector2(mClasses[c][i].x, mClasses[c][i].y)));
                Draw2D_TexturedRect(at.x - 9.0f, at.y - 10.0f, 20.0f, 20.0f, mBallIcon, kClassColours[c], true);
            }
    }

    // The modulo joins point 19 back to point 0 and closes each ring, while the arcs above stay
    // open. In chipping and putting the limits appear only as texts beside the view.
    if (mPracticeType == RANGE_PRACTICE_DRIVING)
        for (int i = 0; i < 3; ++i)
            for (int f = 0; f < kArcPoints; ++f)
                Draw2D_Line(corner + mRings[i][f], corner + mRings[i][(f + 1) % kArcPoints], kRingColours[i]);
}
