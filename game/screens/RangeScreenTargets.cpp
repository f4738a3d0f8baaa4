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
#include "engine/gui/Gui.h"
#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

bool RangeScreen_FitView(const RangeViewItem* items, int count, float width, float height, float topReserve,
                         float minScale, float& scale, float& dx, float& dy)
{
    scale = 1.0f;
    dx = dy = 0.0f;
    if (!items || count <= 0 || width <= 0.0f || height <= 0.0f)
        return false;
    // Along one axis the view keeps [a, b] for the items; it widens about its middle c. With the extent
    // grown by s and the middle moved by d, an item at p comes to c + (p - c - d) / s: it must keep its reach
    // inside [a, b]. Every pair of items then asks s >= (p_i - p_j) / (b - a - high_i - low_j), and a given s
    // leaves d an interval: the view stays where it is when 0 lies in it, and otherwise moves to the middle
    // of it, which centres the items (a view centred far from its choices shows them in the middle).
    struct Axis
    {
        bool vertical;
        float a, b, c;
        float Position(const RangeViewItem& item) const { return vertical ? item.at.y : item.at.x; }
        float Low(const RangeViewItem& item) const { return vertical ? item.below : item.left; }
        float High(const RangeViewItem& item) const { return vertical ? item.above : item.right; }
    };
    // A pixel clear of every edge, so that what lands on a limit stays inside it after rounding.
    constexpr float kClear = 1.0f;
    const Axis axes[2] = {{false, kClear, width - kClear, width * 0.5f},
                          {true, kClear, std::max(height - topReserve - kClear, 2.0f * kClear), height * 0.5f}};
    // Items that could never fit side by side (a view smaller than two labels) stop the growth here.
    constexpr float kMostScale = 8.0f;
    const auto needed = [&](const Axis& axis)
    {
        float s = 0.0f;
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j)
            {
                const float span = axis.Position(items[i]) - axis.Position(items[j]);
                const float room = axis.b - axis.a - axis.High(items[i]) - axis.Low(items[j]);
                if (span > 0.0f)
                    s = std::max(s, room > 0.0f ? span / room : kMostScale);
            }
        return s;
    };
    const auto move = [&](const Axis& axis, float s)
    {
        float lo = -1e30f, hi = 1e30f;
        for (int i = 0; i < count; ++i)
        {
            const float p = axis.Position(items[i]) - axis.c;
            lo = std::max(lo, p - s * (axis.b - axis.High(items[i]) - axis.c));
            hi = std::min(hi, p - s * (axis.a + axis.Low(items[i]) - axis.c));
        }
        return lo <= 0.0f && 0.0f <= hi ? 0.0f : (lo + hi) * 0.5f;
    };
    const float need = std::max(needed(axes[0]), needed(axes[1]));
    if (need > 1.0f)
        scale = std::min(need, kMostScale);
    else if (minScale < 1.0f)
    {
        // Flags whose drawings (the pennant, the distance over it) run into each other come apart as the view
        // comes closer; items that take less than half the room come closer to fill most of it. Never closer
        // than asked, nor than every item fits.
        float closer = need < 0.5f ? need / 0.8f : 1.0f;
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j)
            {
                if (i == j || !items[i].flag || !items[j].flag || items[i].at.x > items[j].at.x)
                    continue;
                const float across = (items[j].at.x - items[i].at.x) / (items[i].right + items[j].left);
                const float up = std::fabs(items[j].at.y - items[i].at.y) / std::max(items[i].above, items[j].above);
                closer = std::min(closer, std::max(across, up));
            }
        scale = std::max({closer, need, minScale});
    }
    dx = move(axes[0], scale);
    dy = move(axes[1], scale);
    return scale != 1.0f || dx != 0.0f || dy != 0.0f;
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
        // The tee step offers the tees; the target step and the view before any choice every target (a
        // ground of nine pins and six tees shows its nine pins at once, the tees when one is to be chosen).
        return std::clamp(mSelection == 0 ? mNumTees : mNumPins, 0, kMaxItems);
    case RANGE_LAYOUT_PRACTICE_HOLE:
        return std::min(gCourse.mPracticePins.Count(), kMaxItems);
    default:
        return mPracticeType == RANGE_PRACTICE_PUTTING ? 6 : 3;
    }
}

float CRangeScreenView::TargetDistance(int i) const
{
    switch (Layout())
    {
    case RANGE_LAYOUT_AREA:
        return mFirstFlag + static_cast<float>(i) * mSpacing;
    case RANGE_LAYOUT_HOLES:
    {
        const CGolfLogicRange* range = RangeMode();
        const int teeIndex = range ? range->mRangeTeeIndex : 0;
        return Horizontal(gCourse.mHoles[RangeHole(teeIndex)].tees[TEE_YELLOW], gCourse.mHoles[RangeHole(i)].pin);
    }
    default:
        return i >= 0 && i < gCourse.mPracticePins.Count()
                   ? Horizontal(gCourse.mPracticeTee, gCourse.mPracticePins[i].position)
                   : 0.0f;
    }
}

float CRangeScreenView::LabelHalfWidth(const char* text, float size) const
{
    const Zek::GuiFontSlot* slot = mGui ? mGui->GetFontSlot(0) : nullptr;
    if (slot && slot->fontId >= 0 && gRenderer)
    {
        gFontRenderer.SetStyle(slot->fontId, size, kWhite, ALIGN_HCENTER | ALIGN_VCENTER);
        float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        gFontRenderer.GetTextBounds(bounds, 0.0f, 0.0f, text, nullptr);
        return 0.5f * (bounds[2] - bounds[0]);
    }
    // Without the face: digits and letters of the GUI's sans face are about 0.6 em wide.
    return 0.3f * size * static_cast<float>(text ? std::strlen(text) : 0);
}

int CRangeScreenView::TargetViewItems(RangeViewItem* items, int capacity) const
{
    const float size = 20.0f * TextScale();
    const float half = 0.5f * kIconSize;
    const bool metric = Metric();
    const bool onGreen = MetresOnGreen();
    const float w = static_cast<float>(mViewWidth);
    const float h = static_cast<float>(mViewHeight);
    int n = 0;
    const auto add = [&](const Zek::Vector2& point, float halfWidth, float below, float above, bool flag)
    {
        if (n >= capacity)
            return;
        RangeViewItem& item = items[n++];
        item.at = Zek::Vector2(point.x * w, point.y * h);
        item.left = item.right = std::max(half, halfWidth);
        item.below = below;
        item.above = above;
        item.flag = flag;
    };
    // What the step draws: on a range laid out on holes the tees in the tee step (each with the range of its
    // targets under it), beside the targets in the target step; the start's tee otherwise.
    const RangeLayoutKind layout = Layout();
    const bool holes = layout == RANGE_LAYOUT_HOLES;
    if (holes && mSelection >= 0)
        for (int i = 0; i < std::clamp(mNumTees, 0, kMaxItems); ++i)
        {
            const Zek::CStr text = RangeScreen_TeeRangeText(mNearestTarget[i], mFarthestTarget[i], metric, onGreen);
            add(mTeePoints[i], LabelHalfWidth(text.GetBuffer(), size), 30.0f + size * 0.5f, half, false);
        }
    else
        add(mStartPoint, half, half, half, false);
    // Each flag on its place with its distance over it.
    const int targets = holes                         ? (mSelection == 0 ? 0 : std::clamp(mNumPins, 0, kMaxItems))
                        : layout == RANGE_LAYOUT_AREA ? (mPracticeType == RANGE_PRACTICE_PUTTING ? 6 : 3)
                                                      : std::min(gCourse.mPracticePins.Count(), kMaxItems);
    for (int i = 0; i < targets; ++i)
    {
        const Zek::CStr text = RangeScreen_TargetDistanceText(TargetDistance(i), mPracticeType, metric,
                                                              gSettings.DistUnitJapanese, onGreen);
        add(mTargetPoints[i], LabelHalfWidth(text.GetBuffer(), size), 0.0f, kIconSize + 10.0f + size * 0.5f, true);
    }
    return n;
}

int CRangeScreenView::PickAmong(const Zek::Vector2* points, int n, bool flags, float x, float y, bool last) const
{
    const Zek::Vector2 m = FromWindow(x, y);
    const float half = 0.5f * kIconSize;
    // A flag's pennant: the icon above its place, less the pole's foot, where a press is one near its place.
    if (flags)
        for (int i = n - 1; i >= 0; --i)
        {
            const Zek::Vector2 at = ToWindow(points[i]);
            if (std::fabs(x - at.x) <= half && y >= at.y + kFootPixels && y <= at.y + kIconSize)
                return i;
        }
    int found = -1;
    for (int i = 0; i < n; ++i)
        if (Distance(points[i], m) < kPickRadius)
        {
            found = i;
            if (!last)
                break;
        }
    return found;
}

void CRangeScreenView::DrawTargetSelection()
{
    const float scale = TextScale();
    const float size = 20.0f * scale;
    const int count = SelectableCount();
    DrawHoverMarker();

    const RangeLayoutKind layout = Layout();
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
        // The flag stands on its place, its distance over it.
        const Zek::Vector2 at = ToWindow(mTargetPoints[i]);
        if (mFlagIcons[i])
            Draw2D_TexturedRect(at.x - 0.5f * kIconSize, at.y, kIconSize, kIconSize, mFlagIcons[i], kWhite, true);
        const Zek::CStr text = RangeScreen_TargetDistanceText(TargetDistance(i), mPracticeType, metric,
                                                              gSettings.DistUnitJapanese, onGreen);
        DrawLabel(at.x, at.y + kIconSize + 10.0f, text.GetBuffer(), size, kWhite, ALIGN_HCENTER | ALIGN_VCENTER);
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
    // What a press there would pick, but the last of the items near the pointer, as the marker shows on it.
    const float x = static_cast<float>(gInputState.mouseX);
    const float y = static_cast<float>(gInputState.mouseY);
    const int tees = std::clamp(mNumTees, 0, kMaxItems);
    const Zek::Vector2* found = nullptr;
    if (mSelection == 0)
    {
        const int i = PickAmong(mTeePoints, tees, false, x, y, true);
        found = i >= 0 ? &mTeePoints[i] : nullptr;
    }
    else
    {
        const int i = PickAmong(mTargetPoints, SelectableCount(), true, x, y, true);
        found = i >= 0 ? &mTargetPoints[i] : nullptr;
        const int tee = mSelection == 1 ? PickAmong(mTeePoints, tees, false, x, y, true) : -1;
        if (tee >= 0)
            found = &mTeePoints[tee];
    }
    if (!found)
        return;
    const Zek::Vector2 at = ToWindow(*found);
    Draw2D_TexturedRect(at.x - 20.0f, at.y - 20.0f, 40.0f, 40.0f, mMarker, kYellow, true);
}

int CRangeScreenView::HitTestTarget(int px, int py, bool& isTee)
{
    const float x = static_cast<float>(px);
    const float y = static_cast<float>(py);
    isTee = mSelection == 0;
    const RangeLayoutKind layout = Layout();
    if (layout == RANGE_LAYOUT_AREA)
        return PickAmong(mTargetPoints, mPracticeType == RANGE_PRACTICE_PUTTING ? 6 : 3, true, x, y, false);
    if (layout == RANGE_LAYOUT_HOLES)
    {
        const bool teeStep = mSelection == 0;
        const int found = PickAmong(teeStep ? mTeePoints : mTargetPoints, SelectableCount(), !teeStep, x, y, false);
        if (found >= 0 || mSelection != 1)
            return found;
        const int tees = std::min(std::clamp(mNumTees, 0, kMaxItems), kTeesPickableInTargetStep);
        const int tee = PickAmong(mTeePoints, tees, false, x, y, false);
        if (tee >= 0)
            isTee = true;
        return tee;
    }
    return PickAmong(mTargetPoints, std::min(gCourse.mPracticePins.Count(), kMaxItems), true, x, y, false);
}
