#pragma once
// The minimap of a round: a top view of the current hole in a narrow panel at the right edge of the screen,
// above the hole panel (the parent of "CurrentHole"). An orthographic camera ("Minimap Top Down") looks
// straight down on the stretch between the ball and the pin (or the aim point, or the green); the scene is
// rendered into the render target "minimap", and the HUD draws that picture with the ball, the flag, the
// tee, the other players' balls, arcs at 100, 150 and 200 yards (or metres) ahead of the ball, the aim line,
// rings of 10, 30 and 60 feet around the pin and, while the pointer is over the map, the distances from the
// pointer to the pin and to the ball.
//
// The golf play reaches it through its CMinimap seam (game/golf/play/Minimap.h); the screens install one
// instance at start-up with Minimap_Set. The seam's two flags both say that the map of the present view may
// be drawn: the course game writes mRedraw, the contests and the arcade write mOn.
//
// Coordinates: map coordinates (u, v) are those of Renderer::ProjectToUnit with the minimap camera, v
// growing towards the pin; map pixels are map coordinates times the map's size; the 2D batch and the GUI
// count y upwards from the bottom of the window, so a map pixel (x, y) is drawn at (x0 + x, y0 + y) with
// (x0, y0) the map's bottom-left corner.
//
// Main thread only.

#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/play/Minimap.h"

class CCamera;
class Texture;

namespace Zek
{
class CGui;
class CGuiFrame;
}  // namespace Zek

constexpr int kMinimapArcs = 3;
constexpr int kMinimapArcPoints = 20;

// How the camera frames a view: along the line from the ball to the pin (or aim point), centred between
// them, 0.7 d across and 1.4 d along, d the distance it was framed with.
struct MinimapView
{
    Zek::Vector3 centre{0.0f, 0.0f, 0.0f};
    Zek::Vector3 direction{0.0f, 0.0f, 1.0f};  // up on the map
    float distance = 150.0f;                   // d, metres
    float halfWidth = 52.5f;                   // metres, across the line of play
    float halfHeight = 105.0f;                 // metres, along it
    int ringCount = 0;                         // distance arcs worth drawing
};

// The view on the ball and the pin: at least as wide as for 150 m; the green view is 35 x 70 m on the pin.
MinimapView Minimap_FrameView(const Zek::Vector3& ball, const Zek::Vector3& pin, bool greenView);
// The same on the ball and the aim point, without the lower limit (a tee shot whose aim point lies outside
// the pin's view).
MinimapView Minimap_FrameAim(const Zek::Vector3& ball, const Zek::Vector3& aim);
// Arcs at 100, 150 and 200 units drawn for a view framed with distance d: 1 above 150 m, 2 above 200 m, 3
// above 250 m.
int Minimap_RingCount(float distance);
// The radius of arc i in metres: 100, 150, 200 metres, or yards when metric is false.
float Minimap_ArcRadius(int arc, bool metric);

// What a render of the hole's map reads of the running game; gathered from the golf play by
// CHudMinimap::RenderHoleMap, or given by a test.
struct MinimapScene
{
    int hole = 1;  // 19 and above: practice, nothing is rendered
    bool greenView = false;
    Zek::Vector3 tee{0.0f, 0.0f, 0.0f};  // the current player's tee
    Zek::Vector3 pin{0.0f, 0.0f, 0.0f};
    Zek::Vector3 aim{0.0f, 0.0f, 0.0f};  // the hole's aim point, zero when it has none
    int par = 4;
    int strokes = 0;  // the current player's strokes on the hole
};

class CHudMinimap : public CMinimap
{
public:
    CHudMinimap() = default;
    ~CHudMinimap() override;
    CHudMinimap(const CHudMinimap&) = delete;
    CHudMinimap& operator=(const CHudMinimap&) = delete;

    // Binds the GUI and makes the camera, the render target and the icons. What an earlier Init made is
    // released first: the contests and the arcade start with Init and never shut the map down.
    void Init(Zek::CGui* gui, const char* frame) override;
    // Releases the icons, the render target and the camera entity; the map forgets the GUI.
    void Shutdown() override;
    // Keeps the ball, the aim heading and whether the aim line shows (not while the ball moves); brings the
    // hole's map up to date when render is set (the modes' frame steps) or the map is valid (the course
    // game's turn), rendering the scene again only when the view changed since the last render.
    void Update(float dt, bool ballMoving, const Zek::Vector3& ballPosition, float headingDegrees,
                bool render) override;
    // The per-frame entry of the HUD drawing: the map while it is valid, the frame's state, the cursor.
    void Draw() override;

    // Frames the camera on the running game's hole, computes the map coordinates, arcs and scales, and
    // unless skipScene renders the scene into the render target.
    void RenderHoleMap(bool skipScene);
    void RenderHoleMap(const MinimapScene& scene, bool skipScene);
    // The map and its overlays, added to the 2D batch and flushed.
    void DrawHoleMap();
    // DrawHoleMap without the flush (tests read the batch).
    void AddHoleMapToBatch();

    // The map of the present view may be drawn (either of the seam's two flags).
    bool IsValid() const { return mOn || mRedraw; }
    bool HasResources() const { return mCamera || mRenderTarget; }

    // ---- State (read by tests) ----
    Zek::CGui* mGui = nullptr;  // not owned
    Zek::CStr mFrameName;       // "MapFrame"
    Texture* mRenderTarget = nullptr;
    Zek::Vector2 mTeeUV{0.0f, 0.0f};
    Zek::Vector2 mBallUV{0.0f, 0.0f};
    Zek::Vector2 mPinUV{0.0f, 0.0f};
    Texture* mFlagIcon = nullptr;
    Texture* mFlagLeftIcon = nullptr;
    Texture* mFlagRightIcon = nullptr;
    Texture* mTeeIcon = nullptr;
    Texture* mBallIcon = nullptr;
    Zek::Vector2 mRingArcs[kMinimapArcs][kMinimapArcPoints];  // render-target pixels
    int mRingCount = 0;
    // Where the arcs open from and how far they reach round, and the unit they were laid out in: arcs of 100
    // yards are laid out again as arcs of 100 metres when the unit changes, as their labels change.
    Zek::Vector2 mArcCentre{0.0f, 0.0f};
    float mArcHalfAngle = 0.0f;
    bool mArcsMetric = false;
    Zek::Vector3 mDirection{0.0f, 0.0f, 1.0f};
    bool mShowHeading = false;
    Zek::Vector3 mBallPos{0.0f, 0.0f, 0.0f};
    float mHeading = 0.0f;
    CCamera* mCamera = nullptr;  // of the entity "Minimap Top Down", owned through it
    float mTime = 0.0f;
    float mPixelsPerMetre = 0.0f;                               // render-target pixels per metre along the view
    Zek::Vector2 mPinCircles[kMinimapArcs][kMinimapArcPoints];  // map pixels of the last draw
    float mPixelsPerMetreAtPin = 0.0f;
    Zek::Vector3 mPinPos{0.0f, 0.0f, 0.0f};
    bool mGreenView = false;    // the last render was of the green
    MinimapView mView;          // the view of the last render
    MinimapView mRenderedView;  // the view the render target shows
    int mSceneRenders = 0;      // scene renders into the target since Init
    bool mRendered = false;     // the target holds the current view's picture

private:
    void ReleaseResources();
    // Flags, aim arcs and scales of the view the camera holds now.
    void ComputeMapCoordinates(const MinimapScene& scene);
    void PlaceCamera(const MinimapView& view);
    // The three arcs about mArcCentre in the unit of now.
    void LayOutArcs();
    Zek::CGuiFrame* MapFrame() const;
    Zek::CGuiFrame* HolePanel() const;
};

// The world size the last view spans (metres across and along); the mouse measurement reads them.
extern float sMinimapWorldWidth;
extern float sMinimapWorldHeight;

// The GUI's software cursor, drawn again over what the HUD drew on top of the GUI, while the GUI shows it.
void Hud_DrawCursor(Zek::CGui* gui);

// The screens' minimap (installed at start-up).
CHudMinimap& HudMinimap_Get();
