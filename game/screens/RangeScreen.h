#pragma once
// The driving range's screen: a live top view of the range, rendered by an orthographic camera ("Top Cam")
// into the texture "minimap" and drawn over the game GUI. While the player plays it is the shot view in the
// window's bottom-right corner (the chosen target's flag and distance, distance arcs around the ball, the
// newest shot's flight line, every landing point coloured by how near it came, three rings around the
// target, and the landing statistics in the GUI texts beside it); while the player chooses where to play
// from and to it is the target view (the tees and targets to pick, their distances, a marker under the
// pointer), which a range laid out on course holes shows enlarged in the middle of the window.
//
// The range mode drives it through golf's CRangeScreen seam; the screens install one instance at start-up
// with RangeScreen_Set. It reads the running range mode (gGolfLogic) and the course record (gCourse) for
// where the ball, tees and targets are.
//
// Coordinates: like the GUI, the input and the 2D batch, window pixels count from the bottom-left corner,
// y up. A point of the top view is kept "view-normalized": its place in the top camera's picture, (0, 0)
// at the picture's bottom-left corner and (1, 1) at its top-right; it is drawn at (view x + u × view width,
// view y + v × view height), where the picture itself is drawn, so that picture and markers agree.
//
// The members are defined in RangeScreen.cpp (set-up, layout, per-frame update and drawing frame),
// RangeScreenShots.cpp (shot view, traces and landing statistics) and RangeScreenTargets.cpp (tee and
// target choice). Main thread only.

#include "game/golf/play/GolfLogicRangeScreen.h"

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"

class CCamera;
class CGolfBall;
class CGolfLogicRange;
class Texture;

namespace Zek
{
class CGui;
class CGuiFrame;
struct Color;
}  // namespace Zek

// What the range shows: the practice type the range mode passes to Refresh.
enum RangePracticeType
{
    RANGE_PRACTICE_DRIVING = 0,
    RANGE_PRACTICE_CHIPPING = 1,
    RANGE_PRACTICE_PUTTING = 2,
};

// How the range is laid out, from the range mode's current hole.
enum RangeLayoutKind
{
    RANGE_LAYOUT_PRACTICE_HOLE = 0,  // hole 19: the course's practice tee and its practice targets
    RANGE_LAYOUT_HOLES = 1,          // hole -1: the yellow tees and pins of a run of course holes
    RANGE_LAYOUT_AREA = 2,           // any other hole: a chipping or putting area
};

// Landing classes by the distance from the target.
enum RangeLandingClass
{
    RANGE_LANDING_NEAR = 0,     // below 15 ft
    RANGE_LANDING_MID = 1,      // below 30 ft
    RANGE_LANDING_FAR = 2,      // below 45 ft
    RANGE_LANDING_OUTSIDE = 3,  // 45 ft or more
};

// A choice of the target view as it is drawn: its place in view pixels (from the view's bottom-left corner)
// and how far its icon and label reach from it to the left, right, below and above, in pixels.
struct RangeViewItem
{
    Zek::Vector2 at{0.0f, 0.0f};
    float left = 0.0f;
    float right = 0.0f;
    float below = 0.0f;
    float above = 0.0f;
    bool flag = false;  // a flag, kept apart from the other flags when the view may come closer
};

// One shot's flight line in the top view.
struct RangeTrace
{
    Zek::TArray<Zek::Vector2> points;  // view-normalized
    // The ball it follows while the ball flies (not owned). Forgotten once the flight is over: the range
    // keeps or deletes its balls as it likes, and a finished line never grows again.
    CGolfBall* ball = nullptr;
};

// ---- The rules of the view, as plain functions ----
// The upper limit of a class in metres; the outside class has the far limit. The rings are round numbers of
// the player's unit: 5, 10 and 15 yards (15, 30 and 45 ft) or metres, and on the putting green, where a putt
// misses by a few feet, 3, 6 and 9 ft or 1, 2 and 3 m.
float RangeScreen_ClassLimit(int landingClass, bool metric = false, int practiceType = 0);
// The class of a landing this many metres from the target, by those limits.
int RangeScreen_LandingClass(float metres, bool metric = false, int practiceType = 0);
// A ring's limit as its label reads: "5 m", "10 yd", "3 ft".
Zek::CStr RangeScreen_ClassLimitText(int landingClass, bool metric, int practiceType);
// The smallest extent the view is laid out for: 150 m driving, 50 m chipping, 30 m putting.
float RangeScreen_MinimumExtent(int practiceType);
// How many distance arcs the shot view draws for an extent in metres: none up to 150 m, one up to 175 m,
// two up to 200 m, all three above.
int RangeScreen_ArcCount(float extent);
// The radius of distance arc 0..2 in metres: 100, 150 and 200 m, or those yards.
float RangeScreen_ArcRadius(int arc, bool metric);
// "Avg: 9.3 m" (metric) or "Avg: 10.2 yd"; "Avg: -" for an average that is not known (no landings). A putt's
// miss reads in feet and inches with yards.
Zek::CStr RangeScreen_AverageText(float averageMetres, bool metric, int practiceType = 0);
// "Dev: 12 %" of average / target distance; "Dev: -" without an average or a target distance.
Zek::CStr RangeScreen_DeviationText(float averageMetres, float targetDistance);
// The text under a tee: the nearest and farthest target distances widened by 10 m (metres) or 10 yd on
// each side, the near end at least 2 m: "70 m - 150 m" (metresOnGreen: always whole metres), else the
// distances as the HUD writes them joined by " - ".
Zek::CStr RangeScreen_TeeRangeText(float nearest, float farthest, bool metric, bool metresOnGreen);
// The distance label of a selectable target in the target view.
Zek::CStr RangeScreen_TargetDistanceText(float metres, int practiceType, bool metric, bool japanese, bool onGreen);
// How a view of width x height pixels, whose top topReserve pixels belong to the hint, must change so that
// every item shows whole inside it: the factor its extent changes by (uniform, so the picture keeps its
// shape) and how far its middle moves, in its present pixels (dx to the right, dy up), no further than
// needed. It grows as far as the items need. With minScale below 1 it may come closer, down to minScale but
// never so close that an item leaves it: as far as flags whose drawings run into each other need to come
// apart, and to fill most of its room with items that take less than half of it. False, with (1, 0, 0), when
// the view stays as it is.
bool RangeScreen_FitView(const RangeViewItem* items, int count, float width, float height, float topReserve,
                         float minScale, float& scale, float& dx, float& dy);

// A rectangle in window pixels: its bottom-left corner (y up, as the GUI lays frames out) and its size.
struct RangeRect
{
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const RangeRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Where the target view over the middle of the window goes: the largest rectangle of the wanted one's shape,
// never larger than it and never smaller than `smallest` of it, that stays inside `room` and `gap` pixels
// clear of every one of the panels. Its middle stays on the wanted one's vertical middle line and as near to
// the wanted one's middle as the panels allow: the wanted rectangle itself when nothing is in its way.
RangeRect RangeScreen_FitBetweenPanels(const RangeRect& wanted, const RangeRect& room, const RangeRect* panels,
                                       int count, int gap, float smallest);

class CRangeScreenView : public CRangeScreen
{
public:
    static constexpr int kMaxItems = 9;
    static constexpr int kArcPoints = 20;
    // Half the side of the square around an item that a press or the pointer must be inside.
    static constexpr float kPickRadius = 0.05f;
    // The side of a flag's or a tee's icon, pixels; the height of a flag's foot, the pole under its pennant.
    static constexpr float kIconSize = 30.0f;
    static constexpr float kFootPixels = 5.0f;

    CRangeScreenView();
    ~CRangeScreenView() override;
    CRangeScreenView(const CRangeScreenView&) = delete;
    CRangeScreenView& operator=(const CRangeScreenView&) = delete;

    // ---- RangeScreen.cpp ----
    void Init(Zek::CGui* gui, const char* viewFrame) override;
    void Shutdown() override;
    void Refresh(int practiceType, bool targetView, bool reuseLast) override;
    void Update(float dt) override;
    void Draw() override;
    // One log line for every layout, and one per choice of the target view with its place in the window.
    void LogLayout() const;
    // The place of the target view over the middle of the window, clear of the HUD's panels shown now.
    RangeRect WideViewRect();
    // The same among the panels WideViewRect or the frame's check collected last.
    RangeRect FitWideView() const;
    // The shown frames of the GUI that draw, hold a text or take presses (the panels beside which the
    // target view keeps), but for the view's own frame and pages that fill the window.
    void CollectPanels(Zek::CGuiFrame* frame, Zek::TArray<RangeRect>& panels) const;
    // Renders the scene from the top camera into the view texture; the tests replace it.
    void (*mRenderTopView)(CCamera* camera, Texture* texture);

    // ---- RangeScreenShots.cpp ----
    void AddTrace(CGolfBall* ball) override;
    void RemoveTrace(int n) override;
    // Deletes every trace and the statistics and resets the statistics texts.
    void ShowStats() override;
    void UpdateStats(const Zek::Vector3& rest, float distanceToTarget) override;
    // The statistics texts for count landings: shares (four, near to outside), the average distance from the
    // target and the target's distance, metres. Without landings they read as after a clear.
    void WriteStatsTexts(int count, const float* shares, float average, float targetDistance);
    void DrawShotView();
    // Extends the traces of balls in flight (step 4 of Update).
    void ExtendTraces();
    // The distance arcs and the statistics rings with their labels (the end of Refresh).
    void ComputeArcsAndRings();
    // The target distance the shot view writes beside the flag.
    float ShotViewTargetDistance() const;

    // ---- RangeScreenTargets.cpp ----
    void ComputeTeeTargetDistances();
    void DrawTargetSelection();
    void DrawHoverMarker();
    int HitTestTarget(int x, int y, bool& isTee) override;
    bool IsTargetViewOpen() const override { return mTargetView; }
    // The selectable items of the target view: their count and the view-normalized points.
    int SelectableCount() const;
    // The distance written at target i of the target view, metres.
    float TargetDistance(int i) const;
    // The item of n at the points that a press at the window point (x, y) picks, or -1: the flag whose
    // pennant it is on (a flag stands on its place, its pennant above; the one drawn last lies on top), else
    // the first item whose place is near it (the last with `last`, as the hover marker shows).
    int PickAmong(const Zek::Vector2* points, int n, bool flags, float x, float y, bool last) const;
    // Every choice of the target view with the reach of its icon and label (Refresh fits the view to them).
    int TargetViewItems(RangeViewItem* items, int capacity) const;
    // Half the width of a label in the GUI's regular face; estimated without one.
    float LabelHalfWidth(const char* text, float size) const;

    // ---- Helpers (RangeScreen.cpp) ----
    // The running range mode, or null.
    static const CGolfLogicRange* RangeMode();
    // The practice the rings are drawn for: a putt's wherever the ball is putted (the putting green, or a
    // range's ball on a green), else the view's own.
    int RingPractice() const;
    RangeLayoutKind Layout() const;
    // Course hole index (0..17) of range item i of a range laid out on holes.
    int RangeHole(int i) const;
    // The view-normalized place of a world point in the top camera's picture.
    Zek::Vector2 Project(const Zek::Vector3& world);
    // Window pixels of a view-normalized point.
    Zek::Vector2 ToWindow(const Zek::Vector2& viewPoint) const;
    // The view-normalized place of a window point.
    Zek::Vector2 FromWindow(float x, float y) const;
    // Where a landing's dot goes for a landing at this window point: there, or pulled in to the view's edge so
    // that the whole dot shows (a shot that ended beyond the picture still shows on its side of it).
    Zek::Vector2 LandingDotAt(const Zek::Vector2& at) const;
    // Distances are written in metres: the setting "DistUnit" is 1.
    static bool Metric();
    // "DistUnitJapanese" is on and the first range tee lies on a green: distances on the green in metres.
    bool MetresOnGreen() const;
    Zek::CGuiFrame* Frame(const char* name) const;
    void ShowFrame(const char* name, bool shown) const;
    void SetFrameText(const char* name, const char* text) const;
    void SetChildText(const char* frame, const char* child, const char* text) const;
    // Text in the GUI's regular face; nothing without one.
    void DrawLabel(float x, float y, const char* text, float size, const Zek::Color& colour, int align) const;
    // The window's height / 1080.
    float TextScale() const;
    // The pixels the target view keeps between itself and the HUD's panels and the window's edges.
    int PanelGap() const;

    // ---- Fields (the range mode writes those of CRangeScreen) ----
    Zek::CGui* mGui = nullptr;  // the range mode's GUI; not owned
    Zek::CStr mViewFrameName;
    Zek::Vector2 mSavedPosKey{0.0f, 0.0f};
    Zek::Vector2 mSavedSizeKey{0.0f, 0.0f};
    int mViewWidth = 0;
    int mViewHeight = 0;
    int mViewX = 0;  // left edge, window pixels
    int mViewY = 0;  // bottom edge, window pixels
    Texture* mViewTexture = nullptr;
    Zek::Vector2 mStartPoint{0.0f, 0.0f};
    Zek::Vector2 mBallPoint{0.0f, 0.0f};
    Zek::Vector2 mAimPoint{0.0f, 0.0f};
    Zek::Vector2 mTargetPoints[kMaxItems];
    Zek::Vector2 mTeePoints[kMaxItems];
    Texture* mFlagIcons[kMaxItems] = {};
    Texture* mTeeIcon = nullptr;
    Texture* mBallIcon = nullptr;
    Zek::Vector2 mArcs[3][kArcPoints];  // view pixels
    int mArcCount = 0;
    Texture* mMarker = nullptr;
    Zek::Vector2 mRings[3][kArcPoints];  // view pixels
    CCamera* mTopCamera = nullptr;
    float mInvWidth = 1.0f;
    float mInvHeight = 1.0f;
    Zek::TArray<RangeTrace*> mTraces;
    Zek::TArray<Zek::Vector3> mStatsPoints;  // view-normalized landing (x, y), metres from the target (z)
    Zek::TArray<Zek::Vector3> mClasses[4];   // near, mid, far, outside
    bool mTargetView = false;
    int mPracticeType = RANGE_PRACTICE_DRIVING;
    float mTeeTargetDistance[kMaxItems + 1][kMaxItems + 1] = {};
    float mNearestTarget[kMaxItems + 1] = {};
    float mFarthestTarget[kMaxItems + 1] = {};
    float mPixelsPerMetre = 1.0f;
    float mExtent = 0.0f;            // metres the view was last laid out for
    Zek::TArray<RangeRect> mPanels;  // kept between frames, so that the per-frame check allocates nothing
    bool mFullscreen = false;
    bool mRelayout = false;
    bool mInitialized = false;
    // The player's unit the texts were last written in (HudValue_UnitKey): a change lays the view out again,
    // which writes the rings' limits and the arcs in the new unit, and writes the statistics again.
    int mUnitKey = -1;
};

// The screens' range screen (installed at start-up).
CRangeScreenView& RangeScreenView_Get();
