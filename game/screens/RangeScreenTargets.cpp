// The range screen's target view: the tees and targets to choose from with their distances, the marker under
// the pointer, the hit test that turns a press into a tee or target, and the tee-to-target distances shown
// under each tee of a range laid out on course holes.

#include "game/screens/RangeScreen.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/screens/Settings.h"

#include "engine/core/Color.h"
#include "engine/core/Localization.h"
#include "engine/framework/Input.h"
#include "engine/render/Batcher.h"
#include "engine/render/Font.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kFeetPerMetre = 3.2808f;
constexpr float kYardsPerMetre = 1.0936f;
constexpr float kYardMetres = 0.9144f;
// A press may pick a tee of the first six while targets are chosen.
constexpr int kTeesPickableInTargetStep = 6;

const Zek::Color kWhite(255, 255, 255, 255);
const Zek::Color kGrey(128, 128, 128, 255);
const Zek::Color kYellow(255, 255, 0, 255);

float Horizontal(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

float Distance(const Zek::Vector2& a, const Zek::Vector2& b)
{
    return (a - b).Length();
}

}  // namespace

Zek::CStr RangeScreen_TeeRangeText(float nearest, float farthest, bool metric, bool metresOnGreen)
{
    const float widen = metric || metresOnGreen ? 10.0f : 10.0f * kYardMetres;
    const float nearEnd = std::max(nearest - widen, 2.0f);
    const float farEnd = farthest + widen;
    Zek::CStr text;
    if (metresOnGreen)
        text.Format("%.0f m - %.0f m", nearEnd, farEnd);
    else
        text.Format("%s - %s", FormatDistance(nearEnd, true, false).GetBuffer(),
                    FormatDistance(farEnd, true, false).GetBuffer());
    return text;
}

Zek::CStr RangeScreen_TargetDistanceText(float metres, int practiceType, bool metric, bool japanese, bool onGreen)
{
    Zek::CStr text;
    if (metric)
        text.Format("%.0f m", metres);
    else if (practiceType == RANGE_PRACTICE_PUTTING)
        text.Format(japanese ? "%.0f m" : "%.0f ft", japanese ? metres : metres * kFeetPerMetre);
    else if (japanese && onGreen)
        text.Format("%.0f m", metres);
    else
        text.Format("%.0f yd", metres * kYardsPerMetre);
    return text;
}

void CRangeScreenView::ComputeTeeTargetDistances()
{
    const int tees = std::clamp(mNumTees, 0, kMaxItems);
    const int targets = std::clamp(mNumPins, 0, kMaxItems);
    for (int i = 0; i < tees; ++i)
    {
        const Zek::Vector3 tee = gCourse.mHoles[RangeHole(i)].tees[TEE_YELLOW];
        mNearestTarget[i] = 0.0f;
        mFarthestTarget[i] = 0.0f;
        for (int j = 0; j < targets; ++j)
        {
            const float d = Horizontal(tee, gCourse.mHoles[RangeHole(j)].pin);
            mTeeTargetDistance[i][j] = d;
            mNearestTarget[i] = j == 0 ? d : std::min(mNearestTarget[i], d);
            mFarthestTarget[i] = j == 0 ? d : std::max(mFarthestTarget[i], d);
        }
    }
}

int CRangeScreenView::SelectableCount() const
{
    switch (Layout())
    {
    case RANGE_LAYOUT_HOLES:
        // Every target only in the target step; the tee step and the view before any choice offer as many
        // items as there are tees (targets before a choice).
        return std::clamp(mSelection == 1 ? mNumPins : mNumTees, 0, kMaxItems);
    case RANGE_LAYOUT_PRACTICE_HOLE:
        return std::min(gCourse.mPracticePins.Count(), kMaxItems);
    default:
        return mPracticeType == RANGE_PRACTICE_PUTTING ? 6 : 3;
    }
}

void CRangeScreenView::DrawTargetSelection()
{
    const float scale = TextScale();
    const float size = 20.0f * scale;
    const int count = SelectableCount();
    DrawHoverMarker();

    const RangeLayoutKind layout = Layout();
    const CGolfLogicRange* range = RangeMode();
    const bool metric = Metric();
    const bool onGreen = MetresOnGreen();
    const bool teeStep = layout == RANGE_LAYOUT_HOLES && mSelection == 0;
    for (int i = 0; i < count; ++i)
    {
        if (teeStep)
        {
            const Zek::Vector2 at = ToWindow(mTeePoints[i]);
            if (mTeeIcon)
                Draw2D_TexturedRect(at.x - 15.0f, at.y - 15.0f, 30.0f, 30.0f, mTeeIcon, kWhite, true);
            const Zek::CStr text = RangeScreen_TeeRangeText(mNearestTarget[i], mFarthestTarget[i], metric, onGreen);
            DrawLabel(at.x, at.y - 30.0f, text.GetBuffer(), size, kWhite, ALIGN_HCENTER | ALIGN_VCENTER);
            continue;
        }
        const Zek::Vector2 at = ToWindow(mTargetPoints[i]);
        if (mFlagIcons[i])
            Draw2D_TexturedRect(at.x - 15.0f, at.y, 30.0f, 30.0f, mFlagIcons[i], kWhite, true);
        float distance = 0.0f;
        if (layout == RANGE_LAYOUT_AREA)
            distance = mFirstFlag + static_cast<float>(i) * mSpacing;
        else if (layout == RANGE_LAYOUT_HOLES)
        {
            const int teeIndex = range ? range->mRangeTeeIndex : 0;
            distance =
                Horizontal(gCourse.mHoles[RangeHole(teeIndex)].tees[TEE_YELLOW], gCourse.mHoles[RangeHole(i)].pin);
        }
        else if (i < gCourse.mPracticePins.Count())
            distance = Horizontal(gCourse.mPracticeTee, gCourse.mPracticePins[i].position);
        const Zek::CStr text =
            RangeScreen_TargetDistanceText(distance, mPracticeType, metric, gSettings.DistUnitJapanese, onGreen);
        DrawLabel(at.x, at.y + 30.0f + 10.0f, text.GetBuffer(), size, kWhite, ALIGN_HCENTER | ALIGN_VCENTER);
    }

    if (layout == RANGE_LAYOUT_HOLES && mSelection == 1 && mTeeIcon)
        for (int i = 0; i < std::clamp(mNumTees, 0, kMaxItems); ++i)
        {
            const Zek::Vector2 at = ToWindow(mTeePoints[i]);
            Draw2D_TexturedRect(at.x - 15.0f, at.y - 15.0f, 30.0f, 30.0f, mTeeIcon, kGrey, true);
        }

    const char* hint = mSelection == -1 || mSelection == 1 ? "$$ClickTeeSelectTarget" : "$$ClickTeeSelect";
    DrawLabel(static_cast<float>(mViewX) + static_cast<float>(mViewWidth) * 0.5f,
              static_cast<float>(mViewY + mViewHeight) - 20.0f, Localization_Expand(hint).GetBuffer(), size, kWhite,
              ALIGN_HCENTER | ALIGN_VCENTER);
}

void CRangeScreenView::DrawHoverMarker()
{
    if (Layout() != RANGE_LAYOUT_HOLES || mPracticeType != RANGE_PRACTICE_DRIVING || !mTargetView || !mMarker)
        return;
    const Zek::Vector2 m = FromWindow(static_cast<float>(gInputState.mouseX), static_cast<float>(gInputState.mouseY));
    const Zek::Vector2* found = nullptr;
    if (mSelection == 0)
    {
        for (int i = 0; i < std::clamp(mNumTees, 0, kMaxItems); ++i)
            if (Distance(mTeePoints[i], m) < kPickRadius)
                found = &mTeePoints[i];
    }
    else
    {
        for (int i = 0; i < SelectableCount(); ++i)
            if (Distance(mTargetPoints[i], m) < kPickRadius)
                found = &mTargetPoints[i];
        if (mSelection == 1)
            for (int i = 0; i < std::clamp(mNumTees, 0, kMaxItems); ++i)
                if (Distance(mTeePoints[i], m) < kPickRadius)
                    found = &mTeePoints[i];
    }
    if (!found)
        return;
    const Zek::Vector2 at = ToWindow(*found);
    Draw2D_TexturedRect(at.x - 20.0f, at.y - 20.0f, 40.0f, 40.0f, mMarker, kYellow, true);
}

int CRangeScreenView::HitTestTarget(int x, int y, bool& isTee)
{
    const Zek::Vector2 m = FromWindow(static_cast<float>(x), static_cast<float>(y));
    isTee = mSelection == 0;
    const RangeLayoutKind layout = Layout();
    if (layout == RANGE_LAYOUT_AREA)
    {
        const int n = mPracticeType == RANGE_PRACTICE_PUTTING ? 6 : 3;
        for (int i = 0; i < n; ++i)
            if (Distance(mTargetPoints[i], m) < kPickRadius)
                return i;
        return -1;
    }
    if (layout == RANGE_LAYOUT_HOLES)
    {
        const Zek::Vector2* points = mSelection == 0 ? mTeePoints : mTargetPoints;
        const int n = SelectableCount();
        for (int i = 0; i < n; ++i)
            if (Distance(points[i], m) < kPickRadius)
                return i;
        if (mSelection == 1)
        {
            const int tees = std::min(std::clamp(mNumTees, 0, kMaxItems), kTeesPickableInTargetStep);
            for (int i = 0; i < tees; ++i)
                if (Distance(mTeePoints[i], m) < kPickRadius)
                {
                    isTee = true;
                    return i;
                }
        }
        return -1;
    }
    const int n = std::min(gCourse.mPracticePins.Count(), kMaxItems);
    for (int i = 0; i < n; ++i)
        if (Distance(mTargetPoints[i], m) < kPickRadius)
            return i;
    return -1;
}
