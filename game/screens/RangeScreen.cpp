// The range screen's set-up, layout, per-frame update and drawing frame.

#include "game/screens/RangeScreen.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSurface.h"
#include "game/golf/course/GreenGrid.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/HudValues.h"
#include "game/screens/Settings.h"

#include "engine/core/Log.h"
#include "engine/framework/Input.h"
#include "engine/framework/Window.h"
#include "engine/gui/Gui.h"
#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/PixelFormat.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace
{

const char* const kFlagIconFiles[3] = {
    "content_parvane/textures/minimap/Map_icon_flag_red.png",
    "content_parvane/textures/minimap/Map_icon_flag_yellow.png",
    "content_parvane/textures/minimap/Map_icon_flag_blue.png",
};
const char* const kTeeIconFile = "content_parvane/textures/minimap/Map_icon_tee.png";
const char* const kBallIconFile = "content_parvane/textures/minimap/Map_icon_ball.png";
const char* const kMarkerFile = "content_parvane/textures/circle_10.png";
const char* const kTeeOffsetFrames[4] = {"TeeOffsetFwd", "TeeOffsetBwd", "TeeOffsetFwd5", "TeeOffsetBwd5"};

// The top camera stands this high above the middle of the view.
constexpr float kCameraHeight = 100.0f;
// The target view keeps this far from the HUD's panels and the window's edges, pixels at 1080 lines (the
// HUD's own gap between its panels).
constexpr float kPanelGap = 16.0f;
// However crowded the window, the target view keeps half its size: its flags and labels must still read.
constexpr float kSmallestWideView = 0.5f;

void RenderWithScene(CCamera* camera, Texture* texture)
{
    gScene.RenderToTexture(camera, texture, 1.0f, true, true);
}

Texture* AcquireIcon(const char* file)
{
    if (!gRenderer)
        return nullptr;
    return gResourceFactory.GetTexture(file, Zek::kGuiTextureFilter, Zek::kGuiTextureWrap, Zek::kGuiTextureFlags, false,
                                       0);
}

void ReleaseIcon(Texture*& texture)
{
    if (texture)
        gResourceFactory.ReleaseTexture(&texture);
    texture = nullptr;
}

// The ball paths drawn in the course would hide the top view's own lines: switched off for its render and
// put back as they were.
void CollectBallPaths(Entity* entity, Zek::TArray<Entity*>& paths)
{
    if (!entity)
        return;
    if (entity->GetName() == "Ballpath" && entity->IsActive())
        paths.Add(entity);
    for (int i = 0; i < entity->GetChildCount(); ++i)
        CollectBallPaths(entity->GetChild(i), paths);
}

// Unit vector from a to b, flattened; the fallback when they coincide.
Zek::Vector3 Direction(const Zek::Vector3& a, const Zek::Vector3& b, const Zek::Vector3& fallback)
{
    Zek::Vector3 d = b - a;
    d.y = 0.0f;
    const float length = d.Length();
    return length > 1e-4f ? d * (1.0f / length) : fallback;
}

// The hole's aim point; a hole without one (the practice holes around a green) is aimed at its pin.
Zek::Vector3 HoleAim(int holeIndex)
{
    const CourseHole& hole = gCourse.mHoles[holeIndex];
    return hole.aim.LengthSquared() > 0.0f ? hole.aim : hole.pin;
}

}  // namespace

CRangeScreenView::CRangeScreenView() : mRenderTopView(RenderWithScene) {}

CRangeScreenView::~CRangeScreenView()
{
    for (int i = 0; i < mTraces.Count(); ++i)
        delete mTraces[i];
    mTraces.Clear();
}

// ---- Helpers ----

const CGolfLogicRange* CRangeScreenView::RangeMode()
{
    return dynamic_cast<const CGolfLogicRange*>(gGolfLogic);
}

RangeLayoutKind CRangeScreenView::Layout() const
{
    const CGolfLogicRange* range = RangeMode();
    const int hole = range ? range->mHole : kPracticeHole;
    if (hole == -1)
        return RANGE_LAYOUT_HOLES;
    if (hole == kPracticeHole)
        return RANGE_LAYOUT_PRACTICE_HOLE;
    return RANGE_LAYOUT_AREA;
}

int CRangeScreenView::RangeHole(int i) const
{
    const CGolfLogicRange* range = RangeMode();
    const int first = range ? range->mHoleOffset : 0;
    return std::clamp(first + i, 0, kCourseHoles - 1);
}

Zek::Vector2 CRangeScreenView::Project(const Zek::Vector3& world)
{
    if (!mTopCamera)
        return Zek::Vector2(0.0f, 0.0f);
    const Zek::Vector4 clip = mTopCamera->GetViewProjection().Transform(Zek::Vector4(world, 1.0f));
    if (std::fabs(clip.w) < 1e-12f)
        return Zek::Vector2(0.0f, 0.0f);
    return Zek::Vector2(clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f);
}

Zek::Vector2 CRangeScreenView::ToWindow(const Zek::Vector2& p) const
{
    return Zek::Vector2(static_cast<float>(mViewX) + p.x * static_cast<float>(mViewWidth),
                        static_cast<float>(mViewY) + p.y * static_cast<float>(mViewHeight));
}

Zek::Vector2 CRangeScreenView::FromWindow(float x, float y) const
{
    const float w = mViewWidth > 0 ? static_cast<float>(mViewWidth) : 1.0f;
    const float h = mViewHeight > 0 ? static_cast<float>(mViewHeight) : 1.0f;
    return Zek::Vector2((x - static_cast<float>(mViewX)) / w, (y - static_cast<float>(mViewY)) / h);
}

Zek::Vector2 CRangeScreenView::LandingDotAt(const Zek::Vector2& at) const
{
    // The dot's quad runs from 9 left to 11 right of the point and 10 either side of it (the icon's ball is
    // drawn a pixel right of its middle).
    const float left = static_cast<float>(mViewX) + 9.0f;
    const float right = std::max(left, static_cast<float>(mViewX + mViewWidth) - 11.0f);
    const float bottom = static_cast<float>(mViewY) + 10.0f;
    const float top = std::max(bottom, static_cast<float>(mViewY + mViewHeight) - 10.0f);
    return Zek::Vector2(std::clamp(at.x, left, right), std::clamp(at.y, bottom, top));
}

bool CRangeScreenView::Metric()
{
    return gSettings.DistUnit == 1;
}

bool CRangeScreenView::MetresOnGreen() const
{
    if (!gSettings.DistUnitJapanese)
        return false;
    const Zek::Vector3 tee = gCourse.mHoles[RangeHole(0)].tees[TEE_YELLOW];
    return Course_GetSurfaceName(tee).kind == SURFACE_GREEN;
}

Zek::CGuiFrame* CRangeScreenView::Frame(const char* name) const
{
    return mGui ? mGui->FindFrame(name, Zek::GUI_ANY, true) : nullptr;
}

void CRangeScreenView::ShowFrame(const char* name, bool shown) const
{
    if (Zek::CGuiFrame* frame = Frame(name))
        frame->SetVisible(shown);
}

void CRangeScreenView::SetFrameText(const char* name, const char* text) const
{
    if (Zek::CGuiFrame* frame = Frame(name))
        frame->SetText(text);
}

void CRangeScreenView::SetChildText(const char* frameName, const char* child, const char* text) const
{
    Zek::CGuiFrame* frame = Frame(frameName);
    if (!frame)
        return;
    if (Zek::CGuiFrame* inner = frame->FindChild(child, Zek::GUI_ANY))
        inner->SetText(text);
    else
        gLog.Warning("Warning. Could not find frame '%s' in '%s'", child, frameName);
}

float CRangeScreenView::TextScale() const
{
    const int height = gRenderer ? gRenderer->GetHeight() : 1080;
    return static_cast<float>(height) / 1080.0f;
}

int CRangeScreenView::PanelGap() const
{
    return std::max(4, static_cast<int>(std::lround(kPanelGap * TextScale())));
}

void CRangeScreenView::DrawLabel(float x, float y, const char* text, float size, const Zek::Color& colour,
                                 int align) const
{
    if (!mGui || !text)
        return;
    const Zek::GuiFontSlot* slot = mGui->GetFontSlot(0);
    if (!slot || slot->fontId < 0)
        return;
    gFontRenderer.SetStyle(slot->fontId, size, colour, align);
    gFontRenderer.DrawText(x, y, text);
}

// ---- Set-up ----

void CRangeScreenView::Init(Zek::CGui* gui, const char* viewFrame)
{
    if (mInitialized)
        Shutdown();
    mGui = gui;
    mViewFrameName = viewFrame ? viewFrame : "";
    mTopCamera = CreateCameraEntity("Top Cam");
    mUnitKey = HudValue_UnitKey();

    if (Zek::CGuiFrame* view = Frame(mViewFrameName.GetBuffer()))
    {
        mSavedPosKey = view->GetPosKey();
        mSavedSizeKey = view->GetSizeKey();
    }

    const int side = gRenderer ? static_cast<int>(static_cast<float>(gRenderer->GetHeight()) * 0.5f) : 0;
    if (gRenderer && side > 0)
        mViewTexture = gRenderer->CreateTextureEx("minimap", side, side, 1, TEX_2D, PF_8888, FILTER_LINEAR, WRAP_CLAMP,
                                                  nullptr, 0, 0, 0);

    // The map's hole panel lines up with the map's right edge. Only the panel the map belongs to (or
    // that lies in the map) moves, never a panel of another part that has a text of the same name.
    Zek::CGuiFrame* hole = mGui ? mGui->FindFrame("CurrentHole", Zek::GUI_ANY, true) : nullptr;
    Zek::CGuiFrame* map = Frame("MapFrame");
    Zek::CGuiFrame* panel = hole ? hole->GetParent() : nullptr;
    if (panel && map && (map->GetParent() == panel || panel->GetParent() == map))
    {
        const Zek::Vector2 before = panel->GetPosKey();
        panel->SetPosPixels(Zek::Vector2i(map->GetScreenSize().x - panel->GetScreenSize().x, 0));
        panel->SetPosKey(Zek::Vector2(panel->GetPosKey().x, before.y));
    }

    for (int i = 0; i < kMaxItems; ++i)
        mFlagIcons[i] = AcquireIcon(kFlagIconFiles[i % 3]);
    mTeeIcon = AcquireIcon(kTeeIconFile);
    mBallIcon = AcquireIcon(kBallIconFile);
    mMarker = AcquireIcon(kMarkerFile);

    ShowFrame(mViewFrameName.GetBuffer(), false);
    SetFrameText("TextStatsSummary1", "$$Dev: -");
    SetFrameText("TextStatsSummary2", "$$Avg: -");
    SetFrameText("TextStatsNumShots", "$$TotalShots: 0");

    mFullscreen = Window_IsFullscreen();
    mRelayout = false;
    mTargetView = false;
    mPracticeType = RANGE_PRACTICE_DRIVING;
    if (gGolfLogic)
        gGolfLogic->mMinimapOn = true;
    mInitialized = true;
}

void CRangeScreenView::Shutdown()
{
    for (int i = 0; i < kMaxItems; ++i)
        ReleaseIcon(mFlagIcons[i]);
    ReleaseIcon(mTeeIcon);
    ReleaseIcon(mBallIcon);
    ReleaseIcon(mMarker);
    if (mViewTexture && gRenderer)
        gRenderer->DestroyTexture(mViewTexture);
    mViewTexture = nullptr;
    if (mTopCamera)
        DeleteCameraEntity(mTopCamera);
    mTopCamera = nullptr;
    for (int i = 0; i < mTraces.Count(); ++i)
        delete mTraces[i];
    mTraces.Clear();
    mGui = nullptr;
    mInitialized = false;
}

// ---- Layout ----

RangeRect RangeScreen_FitBetweenPanels(const RangeRect& wanted, const RangeRect& room, const RangeRect* panels,
                                       int count, int gap, float smallest)
{
    if (wanted.w <= 0 || wanted.h <= 0)
        return wanted;
    const float halfW = static_cast<float>(wanted.w) * 0.5f;
    const float halfH = static_cast<float>(wanted.h) * 0.5f;
    const float cx = static_cast<float>(wanted.x) + halfW;
    const float wantedY = static_cast<float>(wanted.y) + halfH;
    // The share of the wanted size the view may take about the middle (cx, cy): inside the room, and clear of
    // each panel either beside the middle line (by being narrower) or above or under the middle (by being
    // lower). A panel that straddles the middle line can only be kept clear of above or under it.
    const auto largest = [&](float cy)
    {
        float s = 1.0f;
        s = std::min(s, (cx - static_cast<float>(room.x)) / halfW);
        s = std::min(s, (static_cast<float>(room.x + room.w) - cx) / halfW);
        s = std::min(s, (cy - static_cast<float>(room.y)) / halfH);
        s = std::min(s, (static_cast<float>(room.y + room.h) - cy) / halfH);
        for (int i = 0; i < count; ++i)
        {
            const RangeRect& p = panels[i];
            if (p.w <= 0 || p.h <= 0)
                continue;
            const float left = static_cast<float>(p.x - gap), right = static_cast<float>(p.x + p.w + gap);
            const float bottom = static_cast<float>(p.y - gap), top = static_cast<float>(p.y + p.h + gap);
            const float beside = right <= cx ? (cx - right) / halfW : left >= cx ? (left - cx) / halfW : 0.0f;
            const float apart = top <= cy ? (cy - top) / halfH : bottom >= cy ? (bottom - cy) / halfH : 0.0f;
            s = std::min(s, std::max(beside, apart));
        }
        return s;
    };
    // From the wanted middle outwards, a pixel at a time: the nearest of the largest wins.
    float bestShare = largest(wantedY);
    float bestY = wantedY;
    const int reach =
        std::max(std::abs(static_cast<int>(wantedY) - room.y), std::abs(room.y + room.h - static_cast<int>(wantedY)));
    for (int k = 1; k <= reach && bestShare < 1.0f; ++k)
        for (const float cy : {wantedY - static_cast<float>(k), wantedY + static_cast<float>(k)})
        {
            const float share = largest(cy);
            if (share > bestShare + 1e-4f)
            {
                bestShare = share;
                bestY = cy;
            }
        }
    const float share = std::clamp(bestShare, std::min(smallest, 1.0f), 1.0f);
    RangeRect fitted;
    fitted.w = static_cast<int>(static_cast<float>(wanted.w) * share);
    fitted.h = static_cast<int>(static_cast<float>(wanted.h) * share);
    fitted.x = static_cast<int>(std::ceil(cx - static_cast<float>(fitted.w) * 0.5f));
    fitted.y = static_cast<int>(std::ceil(bestY - static_cast<float>(fitted.h) * 0.5f));
    return fitted;
}

void CRangeScreenView::CollectPanels(Zek::CGuiFrame* frame, Zek::TArray<RangeRect>& panels) const
{
    const int windowW = gRenderer ? gRenderer->GetWidth() : 1920;
    const int windowH = gRenderer ? gRenderer->GetHeight() : 1080;
    for (int i = 0; i < frame->GetChildCount(); ++i)
    {
        Zek::CGuiFrame* child = frame->GetChild(i);
        // The view's own frame takes the presses on the view (and holds what lies beside the shot view).
        if (!child->IsVisible() || child->GetName() == mViewFrameName)
            continue;
        Zek::Vector2i pos, size;
        child->GetScreenRect(pos, size);
        // A frame over most of the window is a page or a backdrop, not a panel beside the view; what it holds
        // may be.
        const bool whole = 2 * size.x > windowW && 2 * size.y > windowH;
        const bool draws =
            child->GetType() != Zek::GUI_TEXT && child->HasFlag(Zek::GFF_DRAWS) && child->GetColor(1).a > 0;
        const bool text = child->GetType() == Zek::GUI_TEXT && child->GetText() && child->GetText()[0];
        const bool presses = child->HasFlag(Zek::GFF_INTERACTIVE);
        if (!whole && size.x > 0 && size.y > 0 && (draws || text || presses))
            panels.Add(RangeRect{pos.x, pos.y, size.x, size.y});
        CollectPanels(child, panels);
    }
}

RangeRect CRangeScreenView::WideViewRect()
{
    mPanels.Clear();
    if (mGui && mGui->GetRoot())
        CollectPanels(mGui->GetRoot(), mPanels);
    return FitWideView();
}

RangeRect CRangeScreenView::FitWideView() const
{
    const int windowW = gRenderer ? gRenderer->GetWidth() : 1920;
    const int windowH = gRenderer ? gRenderer->GetHeight() : 1080;
    const int side = windowH / 2;
    RangeRect wanted;
    wanted.w = static_cast<int>(static_cast<float>(side) * 1.5f);
    wanted.h = side;
    wanted.x = (windowW - wanted.w) / 2;
    // Centred, a twentieth of its height below the middle.
    wanted.y = (windowH - wanted.h) / 2 - wanted.h / 20;
    // The HUD's margin between panels, at the window's scale; the view keeps it from the window's edges too,
    // and stays inside its frame, which takes the presses on it (unless the document lays the frame out too
    // small to hold the view at all: then the frame is no guide).
    const int gap = PanelGap();
    RangeRect room{gap, gap, windowW - 2 * gap, windowH - 2 * gap};
    if (Zek::CGuiFrame* frame = Frame(mViewFrameName.GetBuffer()))
    {
        Zek::Vector2i pos, size;
        frame->GetScreenRect(pos, size);
        const int x0 = std::max(room.x, pos.x), y0 = std::max(room.y, pos.y);
        const int x1 = std::min(room.x + room.w, pos.x + size.x), y1 = std::min(room.y + room.h, pos.y + size.y);
        if (static_cast<float>(x1 - x0) >= static_cast<float>(wanted.w) * kSmallestWideView &&
            static_cast<float>(y1 - y0) >= static_cast<float>(wanted.h) * kSmallestWideView)
            room = RangeRect{x0, y0, x1 - x0, y1 - y0};
    }
    return RangeScreen_FitBetweenPanels(wanted, room, mPanels.GetData(), mPanels.Count(), gap, kSmallestWideView);
}

void CRangeScreenView::Refresh(int practiceType, bool targetView, bool reuseLast)
{
    if (!mInitialized)
        return;
    ComputeTeeTargetDistances();
    if (reuseLast)
    {
        practiceType = mPracticeType;
        targetView = mTargetView;
    }
    else
    {
        mPracticeType = std::clamp(practiceType, 0, 2);
        mTargetView = targetView;
        practiceType = mPracticeType;
    }
    ShowFrame("FrameSelTarget", !targetView);
    ShowFrame("FrameClearTraces", !targetView);
    ShowFrame("FrameView", !targetView);

    const CGolfLogicRange* range = RangeMode();
    const RangeLayoutKind layout = Layout();
    const int targetIndex = range ? range->mTargetIndex : 0;
    const Zek::Vector3 forward(0.0f, 0.0f, -1.0f);
    Zek::Vector3 ball = range && range->mBall ? range->mBall->GetPosition() : gCourse.mPracticeTee;
    Zek::Vector3 start = ball;
    Zek::Vector3 aim = ball;
    Zek::Vector3 direction = forward;
    Zek::CGuiFrame* viewFrame = Frame(mViewFrameName.GetBuffer());

    if (layout == RANGE_LAYOUT_PRACTICE_HOLE)
    {
        start = gCourse.mPracticeTee;
        const Zek::TArray<HoleObject>& targets = gCourse.mPracticePins;
        if (targetView)
            aim = gCourse.mPracticeAim;
        else if (targetIndex >= 0 && targetIndex < targets.Count())
            aim = targets[targetIndex].position;
        else
            aim = gCourse.mPracticeAim;
        direction = Direction(ball, aim, forward);
    }
    else if (layout == RANGE_LAYOUT_HOLES)
    {
        const int teeIndex = range ? range->mRangeTeeIndex : 0;
        start = gCourse.mHoles[RangeHole(teeIndex)].tees[TEE_YELLOW];
        if (targetView)
        {
            if (viewFrame)
            {
                viewFrame->SetSizeKey(Zek::Vector2(0.8f, 0.8f));
                viewFrame->SetPosKey(Zek::Vector2(0.0f, 0.0f));
            }
            aim = HoleAim(RangeHole(targetIndex));
            direction = Zek::Vector3(1.0f, 0.0f, 0.0f);
            if (!reuseLast)
                ++mSelection;
        }
        else
        {
            if (viewFrame)
            {
                viewFrame->SetPosKey(mSavedPosKey);
                viewFrame->SetSizeKey(mSavedSizeKey);
            }
            aim = gCourse.mHoles[RangeHole(targetIndex)].pin;
            direction = Direction(ball, aim, forward);
        }
    }
    else
    {
        const Zek::Vector3 areaTee = range ? range->mPracticeTee : gCourse.mPracticeTee;
        const Zek::Vector3 areaAim = range ? range->mPracticePin : gCourse.mPracticeAim;
        aim = areaAim;
        direction = Direction(areaTee, areaAim, forward);
        start = areaTee + direction * mStartOffset;
        if (!targetView)
            aim = start + direction * (mFirstFlag + static_cast<float>(targetIndex) * mSpacing);
        ball = start;
    }

    Zek::Vector3 centre = (ball + aim) * 0.5f;
    float extent = (ball - aim).Length();
    extent = std::max(extent, RangeScreen_MinimumExtent(practiceType));

    float halfWidth = extent * 0.35f;
    float halfHeight = extent * 0.7f;
    const bool wideView = layout == RANGE_LAYOUT_HOLES && targetView;
    if (wideView)
    {
        const int firstHole = range ? range->mHoleOffset : 0;
        extent = firstHole > 8 ? 100.0f : 250.0f;
        halfWidth = extent * 1.05f;
        halfHeight = extent * 0.7f;
        // The centre hole counts from the range's first hole, like its tees and targets.
        if (mCenterPole >= 1 && mCenterPole <= kCourseHoles)
            centre = HoleAim(RangeHole(mCenterPole - 1));
        else if (gCourse.mPracticeAim.LengthSquared() > 0.0f)
            centre = gCourse.mPracticeAim;
        // Without a practice aim the view stays between the ball and the aim.
    }

    const int windowW = gRenderer ? gRenderer->GetWidth() : 1920;
    const int windowH = gRenderer ? gRenderer->GetHeight() : 1080;
    const int side = windowH / 2;
    if (wideView)
    {
        // Over the middle of the window, where the HUD's panels leave it room: no text or button of theirs
        // lies under it, whatever the window's shape.
        const RangeRect at = WideViewRect();
        mViewWidth = at.w;
        mViewHeight = at.h;
        mViewX = at.x;
        mViewY = at.y;
    }
    else
    {
        mViewWidth = static_cast<int>(static_cast<float>(side) * 0.5f);
        mViewHeight = side;
        mViewX = windowW - mViewWidth;
        mViewY = 0;
        if (viewFrame)
        {
            viewFrame->SetPosPixels(Zek::Vector2i(0, 0));
            viewFrame->SetSizePixels(Zek::Vector2i(mViewWidth, mViewHeight));
        }
    }
    mInvWidth = windowW > 0 ? 1.0f / static_cast<float>(windowW) : 1.0f;
    mInvHeight = windowH > 0 ? 1.0f / static_cast<float>(windowH) : 1.0f;

    const auto aimCamera = [&]
    {
        if (!mTopCamera)
            return;
        mTopCamera->SetOrthographic(halfWidth, halfHeight, 10.0f, 1500.0f);
        if (mTopCamera->entity)
            mTopCamera->entity->SetLookAt(centre + Zek::Vector3(0.0f, kCameraHeight, 0.0f), centre, direction);
    };
    // The places of the choices the target view offers.
    const auto projectChoices = [&]
    {
        if (layout == RANGE_LAYOUT_AREA)
        {
            const int n = practiceType == RANGE_PRACTICE_PUTTING ? 6 : 3;
            for (int l = 0; l < n; ++l)
                mTargetPoints[l] = Project(start + direction * (mFirstFlag + mSpacing * static_cast<float>(l)));
        }
        else if (layout == RANGE_LAYOUT_HOLES)
        {
            for (int i = 0; i < std::min(mNumTees, kMaxItems); ++i)
                mTeePoints[i] = Project(gCourse.mHoles[RangeHole(i)].tees[TEE_YELLOW]);
            for (int j = 0; j < std::min(std::max(mNumPins, mNumTees), kMaxItems); ++j)
                mTargetPoints[j] = Project(gCourse.mHoles[RangeHole(j)].pin);
        }
        else
        {
            const Zek::TArray<HoleObject>& targets = gCourse.mPracticePins;
            for (int i = 0; i < std::min(targets.Count(), kMaxItems); ++i)
                mTargetPoints[i] = Project(targets[i].position);
        }
        mStartPoint = Project(start);
    };
    aimCamera();
    if (targetView)
    {
        projectChoices();
        // Every choice of the step, its icon and its label inside the view, whatever the course put where:
        // the view moves and widens as far as they need (an area's own layout may lie anywhere on its
        // course), and a small ground is shown closer, its flags apart.
        RangeViewItem items[2 * kMaxItems + 1];
        const int count = TargetViewItems(items, 2 * kMaxItems + 1);
        const float size = 20.0f * TextScale();
        // The wide view of a small ground (a green and the tees around it) may come as close as 40 m.
        const float closest = wideView ? std::min(1.0f, 40.0f / extent) : 1.0f;
        float scale = 1.0f, dx = 0.0f, dy = 0.0f;
        if (RangeScreen_FitView(items, count, static_cast<float>(mViewWidth), static_cast<float>(mViewHeight),
                                20.0f + size * 0.5f, closest, scale, dx, dy))
        {
            // The view's right and up in the world, as the picture shows them.
            const Zek::Vector2 middle = Project(centre);
            Zek::Vector3 right(direction.z, 0.0f, -direction.x);
            if (Project(centre + right).x < middle.x)
                right = right * -1.0f;
            Zek::Vector3 up = direction;
            if (Project(centre + up).y < middle.y)
                up = up * -1.0f;
            centre = centre + right * (dx * 2.0f * halfWidth / static_cast<float>(std::max(mViewWidth, 1))) +
                     up * (dy * 2.0f * halfHeight / static_cast<float>(std::max(mViewHeight, 1)));
            halfWidth *= scale;
            halfHeight *= scale;
            extent *= scale;
            aimCamera();
            projectChoices();
        }
    }
    mExtent = extent;
    mAimPoint = Project(aim);
    mBallPoint = Project(ball);
    mStartPoint = Project(start);

    // The top view itself: without the ball paths and the green's grid.
    Zek::TArray<Entity*> paths;
    for (int r = 0; r < gScene.GetRootSlotCount(); ++r)
        CollectBallPaths(gScene.GetRootSlot(r), paths);
    for (int i = 0; i < paths.Count(); ++i)
        paths[i]->SetActive(false);
    if (gGreenGrid)
        gGreenGrid->Build(false, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 0.0f), false);
    if (mRenderTopView && mTopCamera && mViewTexture)
        mRenderTopView(mTopCamera, mViewTexture);
    for (int i = 0; i < paths.Count(); ++i)
        paths[i]->SetActive(true);

    // The picture spans twice the camera's half height.
    const float textureHeight = mViewTexture ? static_cast<float>(mViewTexture->height) : static_cast<float>(side);
    mPixelsPerMetre = textureHeight / (2.0f * halfHeight);
    ComputeArcsAndRings();
    // The rings' limits were written in the unit of now: the statistics beside them follow.
    const int units = HudValue_UnitKey();
    if (units != mUnitKey)
    {
        mUnitKey = units;
        UpdateStats(Zek::Vector3(0.0f, 0.0f, 0.0f), -1.0f);
    }
    LogLayout();
}

void CRangeScreenView::LogLayout() const
{
    // The view's rectangle and where the choices are, in window pixels from the top-left corner as a
    // screenshot shows them.
    const int windowH = gRenderer ? gRenderer->GetHeight() : 1080;
    const CGolfLogicRange* range = RangeMode();
    gLog.Printf("Range screen: %s view, %.0f m across, %d traces, %d landings, target %d, in %d %d %d %d\n",
                mTargetView ? "target" : "shot", mExtent, mTraces.Count(), mStatsPoints.Count(),
                range ? range->mTargetIndex : 0, mViewX, windowH - mViewY - mViewHeight, mViewWidth, mViewHeight);
    if (!mTargetView)
        return;
    // The tees while they can be picked (the tee step, and beside the targets), the targets unless tees
    // are chosen. A flag stands on its place, a tee's icon is centred on it.
    const bool holes = Layout() == RANGE_LAYOUT_HOLES;
    const auto log = [&](const char* kind, int i, const Zek::Vector2& point)
    {
        const Zek::Vector2 at = ToWindow(point);
        gLog.Printf("Range screen: %s %d at %d %d\n", kind, i, static_cast<int>(at.x),
                    windowH - 1 - static_cast<int>(at.y));
    };
    if (holes && mSelection >= 0)
        for (int i = 0; i < std::clamp(mNumTees, 0, kMaxItems); ++i)
            log("tee", i, mTeePoints[i]);
    if (!holes || mSelection != 0)
        for (int i = 0; i < SelectableCount(); ++i)
            log("target", i, mTargetPoints[i]);
}

// ---- Per frame ----

void CRangeScreenView::Update(float)
{
    if (!mInitialized)
        return;
    if (mRelayout)
    {
        mRelayout = false;
        Refresh(mPracticeType, mTargetView, true);
    }
    const bool fullscreen = Window_IsFullscreen();
    if (fullscreen != mFullscreen)
    {
        mRelayout = true;
        mFullscreen = fullscreen;
    }
    // The unit changed (the settings page over the range): the rings' limits, the arcs and the average read
    // in the new one from the next frame on, as the flags' distances drawn every frame do at once.
    const int units = HudValue_UnitKey();
    if (units != mUnitKey)
    {
        mUnitKey = units;
        mRelayout = true;
        UpdateStats(Zek::Vector3(0.0f, 0.0f, 0.0f), -1.0f);
    }
    // A panel shown over the middle target view since it was laid out (the HUD shows its frames as the shot
    // proceeds) has it laid out again, clear of the panel, in the next frame. Only then: a view that could
    // grow again waits for its next layout, so that a panel that comes and goes does not make it flicker.
    if (mTargetView && !mRelayout && Layout() == RANGE_LAYOUT_HOLES)
    {
        // A pixel of the gap is left to the rounding of the view's place.
        const int gap = PanelGap() - 1;
        mPanels.Clear();
        if (mGui && mGui->GetRoot())
            CollectPanels(mGui->GetRoot(), mPanels);
        const RangeRect now{mViewX, mViewY, mViewWidth, mViewHeight};
        for (const RangeRect& p : mPanels)
            if (p.x - gap < now.x + now.w && now.x < p.x + p.w + gap && p.y - gap < now.y + now.h &&
                now.y < p.y + p.h + gap)
            {
                // Unless the panels leave no better place (a window too small for the view).
                mRelayout = !(FitWideView() == now);
                break;
            }
    }
    const bool shown = mVisible && !mStatsPageOpen;
    ShowFrame(mViewFrameName.GetBuffer(), shown);
    // The statistics beside the view count the driving range's landings.
    if (Zek::CGuiFrame* stats = mGui ? mGui->FindFrame("RangeStats", Zek::GUI_ANY, false) : nullptr)
        stats->SetVisible(shown && !mTargetView && mPracticeType == RANGE_PRACTICE_DRIVING);
    ExtendTraces();
}

void CRangeScreenView::Draw()
{
    if (!mInitialized || !mVisible)
        return;
    if (mViewTexture)
        Draw2D_TexturedRect(static_cast<float>(mViewX), static_cast<float>(mViewY), static_cast<float>(mViewWidth),
                            static_cast<float>(mViewHeight), mViewTexture, Zek::Color(192, 192, 192, 255), false);
    // Traces, landings, flags and their labels belong to the view: what lies beyond its rectangle (a shot
    // that flew out of the picture, a label beside a flag at its edge) must not reach the panels around it.
    Draw2D_Flush();
    if (gRenderer)
    {
        const ViewportRect viewport = gRenderer->GetViewport();
        gRenderer->SetScissor(viewport.x + mViewX, viewport.y + mViewY, std::max(0, mViewWidth),
                              std::max(0, mViewHeight));
        gRenderer->EnableScissor(true);
    }
    if (mTargetView)
        DrawTargetSelection();
    else
        DrawShotView();

    if (mStartPoint.x > 0.0f && mStartPoint.x < 1.0f && mStartPoint.y > 0.0f && mStartPoint.y < 1.0f &&
        mSelection != 0 && mTeeIcon)
    {
        const Zek::Vector2 at = ToWindow(mStartPoint);
        Draw2D_TexturedRect(at.x - 15.0f, at.y - 15.0f, 30.0f, 30.0f, mTeeIcon, Zek::Color(255, 255, 255, 255), true);
    }
    Draw2D_Flush();
    if (gRenderer)
        gRenderer->EnableScissor(false);

    // The view covers the GUI, and with it the GUI's pointer.
    const bool cursorShown = mGui && Input_GetCursorMode() == 1 && mGui->GetCursorTimer() > 0.0f;
    if (cursorShown)
        mGui->DrawCursor(gInputState.mouseX, gInputState.mouseY);

    if (mPracticeType == RANGE_PRACTICE_DRIVING && Layout() == RANGE_LAYOUT_HOLES && !mTargetView)
    {
        const bool metres = Metric() || MetresOnGreen();
        const char* const labels[2][4] = {{"-1 yd", "+1 yd", "-5 yd", "+5 yd"}, {"-1 m", "+1 m", "-5 m", "+5 m"}};
        for (int i = 0; i < 4; ++i)
        {
            Zek::CGuiFrame* button = Frame(kTeeOffsetFrames[i]);
            if (!button)
                continue;
            if (Zek::CGuiFrame* text = button->FindChild("Text", Zek::GUI_ANY))
                text->SetText(labels[metres ? 1 : 0][i]);
            button->SetVisible(true);
            button->DrawTree(false, nullptr);
        }
        if (cursorShown)
            mGui->DrawCursor(gInputState.mouseX, gInputState.mouseY);
        ShowFrame("PrevTarget", false);
        ShowFrame("NextTarget", false);
    }
    else
    {
        for (const char* name : kTeeOffsetFrames)
            ShowFrame(name, false);
    }
    Draw2D_End();
}

CRangeScreenView& RangeScreenView_Get()
{
    static CRangeScreenView screen;
    return screen;
}
