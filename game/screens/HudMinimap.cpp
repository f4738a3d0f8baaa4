#include "game/screens/HudMinimap.h"

#include "engine/core/Color.h"
#include "engine/core/Log.h"
#include "engine/framework/Input.h"
#include "engine/framework/Window.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/GreenGrid.h"
#include "game/golf/play/GolfHud.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/GolfHud.h"
#include "game/screens/Settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

float sMinimapWorldWidth = 0.0f;
float sMinimapWorldHeight = 0.0f;

namespace
{
CHudMinimap gScreenMinimap;

constexpr float kMinimumFraming = 150.0f;  // metres: a shorter stretch is framed as this
constexpr float kGreenFraming = 50.0f;     // metres: the green view, 35 x 70 m
constexpr float kAcross = 0.35f;           // half-width over d
constexpr float kAlong = 0.7f;             // half-height over d
constexpr float kCameraHeight = 100.0f;    // metres above the centre
constexpr float kYard = 0.9144f;
constexpr float kFoot = 0.3048f;
constexpr float kPinCircleFeet[kMinimapArcs] = {10.0f, 30.0f, 60.0f};
const char* const kArcLabels[kMinimapArcs] = {"100", "150", "200"};

const char* const kIconFiles[5] = {
    "content_parvane/textures/minimap/Map_icon_flag.png", "content_parvane/textures/minimap/Map_icon_tee.png",
    "content_parvane/textures/minimap/Map_icon_ball.png", "content_parvane/textures/minimap/Map_icon_flag_left.png",
    "content_parvane/textures/minimap/Map_icon_flag_right.png"};

Zek::Vector3 Flat(Zek::Vector3 v)
{
    v.y = 0.0f;
    return v;
}

float Length(const Zek::Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

bool IsZero(const Zek::Vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The unit vector along v; straight ahead (+z) when v has no length (the ball on the pin).
Zek::Vector3 Direction(const Zek::Vector3& v)
{
    const float length = Length(v);
    return length > 1e-6f ? v * (1.0f / length) : Zek::Vector3(0.0f, 0.0f, 1.0f);
}

bool Metric()
{
    return gSettings.DistUnit == 1;
}

// Whether the render target still shows the view: the centre and the framing within a pixel of the picture
// (a ball settling on the tee moves by millimetres; a frame-by-frame scene render would cost the game its
// frame rate).
bool SameView(const MinimapView& a, const MinimapView& b)
{
    const float tolerance = 0.002f * std::max(a.distance, b.distance);
    const auto near = [&](float x, float y, float within) { return std::fabs(x - y) < within; };
    return near(a.centre.x, b.centre.x, tolerance) && near(a.centre.y, b.centre.y, tolerance) &&
           near(a.centre.z, b.centre.z, tolerance) && near(a.distance, b.distance, tolerance) &&
           near(a.direction.x, b.direction.x, 0.002f) && near(a.direction.z, b.direction.z, 0.002f);
}

MinimapView ViewOf(const Zek::Vector3& centre, const Zek::Vector3& direction, float distance)
{
    MinimapView view;
    view.centre = centre;
    view.direction = direction;
    view.distance = distance;
    view.halfWidth = kAcross * distance;
    view.halfHeight = kAlong * distance;
    view.ringCount = Minimap_RingCount(distance);
    return view;
}

// The font the HUD's document draws its texts with (its first slot), or -1.
int HudFont(Zek::CGui* gui)
{
    if (!gui)
        return -1;
    for (int slot = 0; slot < Zek::kGuiFontSlots; ++slot)
        if (const Zek::GuiFontSlot* font = gui->GetFontSlot(slot); font && font->fontId >= 0)
            return font->fontId;
    return -1;
}

void Text(int font, float x, float y, float size, const Zek::Color& colour, int align, const char* text)
{
    if (font < 0)
        return;
    gFontRenderer.SetStyle(font, size, colour, align);
    gFontRenderer.DrawText(x, y, text);
}

void Icon(Texture* icon, float x, float y, float size, const Zek::Color& colour)
{
    if (icon)
        Draw2D_TexturedRect(x, y, size, size, icon, colour, true);
}
}  // namespace

CHudMinimap& HudMinimap_Get()
{
    return gScreenMinimap;
}

MinimapView Minimap_FrameView(const Zek::Vector3& ball, const Zek::Vector3& pin, bool greenView)
{
    if (greenView)
        return ViewOf(pin, Direction(Flat(pin - ball)), kGreenFraming);
    const float distance = Length(ball - pin);
    return ViewOf((ball + pin) * 0.5f, Direction(Flat(pin - ball)), std::max(distance, kMinimumFraming));
}

MinimapView Minimap_FrameAim(const Zek::Vector3& ball, const Zek::Vector3& aim)
{
    return ViewOf((ball + aim) * 0.5f, Direction(aim - ball), Length(ball - aim));
}

int Minimap_RingCount(float distance)
{
    return distance > 250.0f ? 3 : distance > 200.0f ? 2 : distance > 150.0f ? 1 : 0;
}

float Minimap_ArcRadius(int arc, bool metric)
{
    const float r = 100.0f + 50.0f * static_cast<float>(arc);
    return metric ? r : r * kYard;
}

// The map lives from start-up to exit; what it holds is released by Shutdown, which the shell calls before
// the renderer and the scene go.
CHudMinimap::~CHudMinimap() = default;

Zek::CGuiFrame* CHudMinimap::MapFrame() const
{
    return mGui ? mGui->FindFrame(mFrameName.GetBuffer(), Zek::GUI_ANY, false) : nullptr;
}

Zek::CGuiFrame* CHudMinimap::HolePanel() const
{
    Zek::CGuiFrame* hole = mGui ? mGui->FindFrame("CurrentHole", Zek::GUI_ANY, false) : nullptr;
    return hole ? hole->GetParent() : nullptr;
}

void CHudMinimap::ReleaseResources()
{
    for (Texture** icon : {&mFlagIcon, &mTeeIcon, &mBallIcon, &mFlagLeftIcon, &mFlagRightIcon})
        if (*icon)
            gResourceFactory.ReleaseTexture(icon);
    if (mRenderTarget && gRenderer)
        gRenderer->DestroyTexture(mRenderTarget);
    mRenderTarget = nullptr;
    if (mCamera)
        DeleteCameraEntity(mCamera);
    mCamera = nullptr;
    mRendered = false;
}

void CHudMinimap::Init(Zek::CGui* gui, const char* frame)
{
    // A second Init (the contests and the arcade never shut the map down) replaces what the first made.
    ReleaseResources();
    mGui = gui;
    mFrameName = frame ? frame : "MapFrame";
    // The course game says through mRedraw that its map is valid; mOn belongs to the contests and the
    // arcade, which set it after this. Left over from an earlier game it would show a stale map.
    mOn = false;
    mCamera = CreateCameraEntity("Minimap Top Down");
    if (gRenderer)
    {
        const int side = std::max(1, static_cast<int>(static_cast<float>(gRenderer->GetSize().y) * 0.5f));
        mRenderTarget = gRenderer->CreateTextureEx("minimap", side, side, 1, TEX_2D, PF_8888, FILTER_LINEAR, WRAP_CLAMP,
                                                   nullptr, 0, 0, 0);
    }
    if (Zek::CGuiFrame* panel = HolePanel())
        panel->SetVisible(false);
    Texture** icons[5] = {&mFlagIcon, &mTeeIcon, &mBallIcon, &mFlagLeftIcon, &mFlagRightIcon};
    for (int i = 0; i < 5; ++i)
        *icons[i] = gResourceFactory.GetTexture(kIconFiles[i], FILTER_DEFAULT, WRAP_REPEAT, 0, true, 0);
    if (Zek::CGuiFrame* map = MapFrame())
        map->SetVisible(false);
    mTime = 0.0f;
    mSceneRenders = 0;
    mRingCount = 0;
    if (gGolfLogic)
        gGolfLogic->mMinimapOn = true;
}

void CHudMinimap::Shutdown()
{
    ReleaseResources();
    mGui = nullptr;
}

void CHudMinimap::Update(float dt, bool ballMoving, const Zek::Vector3& ballPosition, float headingDegrees, bool render)
{
    mShowHeading = !ballMoving;
    mBallPos = ballPosition;
    mHeading = headingDegrees;
    mTime += dt;
    // The course game says through mRedraw when its turn is set up, not through a render request: a valid
    // map is brought up to date here too. RenderHoleMap renders the scene only when the view changed.
    if (render || IsValid())
        RenderHoleMap(false);
}

void CHudMinimap::RenderHoleMap(bool skipScene)
{
    if (!gGolfLogic)
        return;
    MinimapScene scene;
    scene.hole = gGolfLogic->GetHole();
    scene.greenView = gGolfLogic->mGreenView;
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    const int tee = player ? player->tee : TEE_YELLOW;
    Zek::Vector3 aim, pin;
    // Black falls back to white when the hole has no black tee.
    gCourse.GetTeeAndPin(scene.hole, &scene.tee, tee, &aim, &pin);
    Course_GetPinPosition(-1, scene.pin);
    if (const CourseHole* hole = Course_GetHole(-1))
        scene.aim = hole->aim;
    scene.par = Course_GetPar(-1);
    scene.strokes = player ? player->strokes : 0;
    RenderHoleMap(scene, skipScene);
}

void CHudMinimap::PlaceCamera(const MinimapView& view)
{
    mView = view;
    if (!mCamera)
        return;
    mCamera->SetOrthographic(view.halfWidth, view.halfHeight, 10.0f, 1500.0f);
    if (Entity* entity = mCamera->GetEntity())
        entity->SetLookAt(view.centre + Zek::Vector3(0.0f, kCameraHeight, 0.0f),
                          view.centre + Zek::Vector3(0.0f, kCameraHeight - 1.0f, 0.0f), view.direction);
}

void CHudMinimap::RenderHoleMap(const MinimapScene& scene, bool skipScene)
{
    if (scene.hole >= 19)
        return;
    mPinPos = scene.pin;
    mGreenView = scene.greenView;
    MinimapView view = Minimap_FrameView(mBallPos, scene.pin, scene.greenView);
    mDirection = view.direction;
    PlaceCamera(view);

    // A tee shot on a dog-leg: when the aim point lies outside the pin's view, the view follows the aim.
    if (scene.strokes == 0 && !scene.greenView && scene.par != 3 && !IsZero(scene.aim) && mCamera && gRenderer)
    {
        const float u = gRenderer->ProjectToUnit(mCamera->GetViewProjection(), scene.aim).x;
        if (u > 1.0f || u < 0.0f)
        {
            view = Minimap_FrameAim(mBallPos, scene.aim);
            mDirection = view.direction;
            PlaceCamera(view);
        }
    }
    // An orthographic view spans its two extents wherever it is unprojected.
    sMinimapWorldWidth = 2.0f * view.halfWidth;
    sMinimapWorldHeight = 2.0f * view.halfHeight;

    ComputeMapCoordinates(scene);

    if (!skipScene && mCamera && mRenderTarget && !(mRendered && SameView(view, mRenderedView)))
    {
        if (scene.greenView && gGreenGrid)
            gGreenGrid->Build(true, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 0.0f), true);
        const auto start = std::chrono::steady_clock::now();
        gScene.RenderToTexture(mCamera, mRenderTarget, 1.0f, true, false);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        gLog.Printf("Minimap: hole %d seen from above, %.0f x %.0f m, in %.1f ms\n", scene.hole, 2.0f * view.halfWidth,
                    2.0f * view.halfHeight, took.count());
        if (scene.greenView && gGreenGrid)
            gGreenGrid->Build(false, Zek::Vector3(0.0f, 0.0f, 0.0f), Zek::Vector3(0.0f, 0.0f, 0.0f), true);
        mRenderedView = view;
        mRendered = true;
        ++mSceneRenders;
    }
}

void CHudMinimap::ComputeMapCoordinates(const MinimapScene& scene)
{
    if (!mCamera || !gRenderer)
        return;
    const Zek::Matrix4& vp = mCamera->GetViewProjection();
    const auto uv = [&](const Zek::Vector3& p)
    {
        const Zek::Vector4 v = gRenderer->ProjectToUnit(vp, p);
        return Zek::Vector2(v.x, v.y);
    };
    mPinUV = uv(Flat(scene.pin));
    mBallUV = uv(mBallPos);
    mTeeUV = uv(scene.tee);
    for (int i = 0; i < gPlayerRoster.GetPlayerCount(); ++i)
    {
        CGolfPlayer& player = gPlayerRoster.GetPlayer(i);
        if (!player.ball)
            continue;
        Zek::Vector3 position, aim;
        player.ball->GetPositionAndAim(position, aim, false);
        player.spare = uv(position);
    }

    const float texW = mRenderTarget ? static_cast<float>(mRenderTarget->width) : gRenderer->GetSize().y * 0.5f;
    const float texH = mRenderTarget ? static_cast<float>(mRenderTarget->height) : texW;
    const float mapW = std::floor(texW / 2.0f);
    const float mapH = texH;
    // The scale of the view the camera holds: after re-framing on the aim point the arcs keep their
    // distances.
    mPixelsPerMetre = texH / (2.0f * mView.halfHeight);
    const Zek::Vector2 ballPx(std::floor(mBallUV.x * mapW), std::floor(mBallUV.y * mapH));
    const Zek::Vector2 pinPx(std::floor(mPinUV.x * mapW), std::floor(mPinUV.y * mapH));
    const Zek::Vector2 pin10UV = uv(Flat(scene.pin) + Zek::Vector3(10.0f, 0.0f, 0.0f));
    const Zek::Vector2 pin10Px(std::floor(pin10UV.x * mapW), std::floor(pin10UV.y * mapH));
    mPixelsPerMetreAtPin = 0.1f * (pinPx - pin10Px).Length();

    // The arcs open towards the pin and end where the longest would leave the map at its left edge.
    mArcHalfAngle = std::fabs(std::asin(std::clamp(-ballPx.x / (200.0f * mPixelsPerMetre), -1.0f, 1.0f)));
    mArcCentre = ballPx;
    LayOutArcs();
    mRingCount = mView.ringCount;
}

void CHudMinimap::LayOutArcs()
{
    mArcsMetric = Metric();
    for (int i = 0; i < kMinimapArcs; ++i)
    {
        const float r = Minimap_ArcRadius(i, mArcsMetric) * mPixelsPerMetre;
        for (int j = 0; j < kMinimapArcPoints; ++j)
        {
            const float t = (0.1f * static_cast<float>(j) - 1.0f) * mArcHalfAngle;
            mRingArcs[i][j] = Zek::Vector2(mArcCentre.x + std::sin(t) * r, mArcCentre.y + std::cos(t) * r);
        }
    }
}

void CHudMinimap::DrawHoleMap()
{
    AddHoleMapToBatch();
    Draw2D_SetLineWidth(1.0f);
    Draw2D_End();
}

void CHudMinimap::AddHoleMapToBatch()
{
    Zek::CGuiFrame* map = MapFrame();
    Zek::CGuiFrame* panel = HolePanel();
    const bool shown = gSettings.ShowMinimap;
    if (map)
        map->SetVisible(shown);
    // The hole panel under the map holds the map frame: it shows with the map.
    if (panel)
        panel->SetVisible(shown);
    if (!shown || !map || !gRenderer)
        return;
    if (mArcsMetric != Metric())
        LayOutArcs();

    const Zek::Vector2i screen = gRenderer->GetSize();
    const float W = static_cast<float>(screen.x);
    const float H = static_cast<float>(screen.y);
    const float ui = H / 1080.0f;

    const int fh = map->GetScreenSize().y;
    const float mapW = static_cast<float>(fh / 2);
    const float mapH = static_cast<float>(fh);
    const float x0 = W - mapW;
    float y0 = static_cast<float>(map->GetScreenPos().y);
    if (panel)
    {
        const Zek::Vector2i own = panel->GetPosPixels();
        const Zek::Vector2i size = panel->GetSizePixels();
        panel->SetPosPixels(Zek::Vector2i(0, own.y));
        panel->SetSizePixels(Zek::Vector2i(static_cast<int>(mapW), size.y));
        if (map->GetParent() == panel)
            map->SetPosPixels(Zek::Vector2i(0, size.y));
        // The map stands on the panel.
        y0 = static_cast<float>(panel->GetScreenPos().y + panel->GetScreenSize().y);
    }
    // Render-target pixels to map pixels (the same when the map frame is half the screen high).
    const float texH = mRenderTarget && mRenderTarget->height > 0 ? static_cast<float>(mRenderTarget->height) : mapH;
    const float scale = mapH / texH;
    const int font = HudFont(mGui);
    const Zek::Color white(255, 255, 255, 255);
    const Zek::Color black(0, 0, 0, 255);

    if (mRenderTarget)
        Draw2D_TexturedRect(x0, y0, mapW, mapH, mRenderTarget, white, false);

    const Zek::Vector2 ballPx(std::floor(mBallUV.x * mapW), std::floor(mBallUV.y * mapH));
    const CGolfPlayer* current = gPlayerRoster.GetCurrentPlayer();
    const Zek::Color ballColour = current && current->ball ? current->ball->GetColour() : white;
    // The green view shows the green alone: a ball short of it lies beyond the picture, and its icon would be
    // drawn over whatever is there, outside the map.
    const bool ballOnMap = mBallUV.x >= 0.0f && mBallUV.x <= 1.0f && mBallUV.y >= 0.0f && mBallUV.y <= 1.0f;
    if (ballOnMap)
        Icon(mBallIcon, x0 + ballPx.x - 12.0f, y0 + ballPx.y - 12.0f, 25.0f, ballColour);

    Zek::Vector2 flagPx(std::floor(mPinUV.x * mapW), std::floor(mPinUV.y * mapH));
    Texture* flag = mFlagIcon;
    const bool flagOnMap = mPinUV.x >= 0.0f && mPinUV.x <= 1.0f;
    if (mPinUV.x < 0.0f)
    {
        flagPx.x = 0.0f;
        flag = mFlagLeftIcon;
    }
    else if (mPinUV.x > 1.0f)
    {
        flagPx.x = mapW;
        flag = mFlagRightIcon;
    }
    // The pole stands on the pin.
    Icon(flag, x0 + flagPx.x - 15.0f, y0 + flagPx.y, 30.0f, white);

    const bool greenView = mGreenView;
    if (greenView && ballOnMap)
        Icon(mBallIcon, x0 + ballPx.x - 15.0f, y0 + ballPx.y - 15.0f, 30.0f, white);

    for (const char* name : {"TopView", "CheckBoxGreenView"})
    {
        Zek::CGuiFrame* frame = mGui->FindFrame(name, Zek::GUI_ANY, false);
        if (frame && frame->IsVisible())
            GolfHudScreen_Get().DrawFrameAtOffset(name, 0);
    }

    // Rings around the pin where a launch monitor measures putts.
    const int hardware = gSettings.Hardware;
    if (flagOnMap && (hardware == 0 || hardware == 2 || hardware == 7))
    {
        const Zek::Color colours[kMinimapArcs] = {Zek::Color(255, 255, 255, 170), Zek::Color(0, 0, 255, 170),
                                                  Zek::Color(255, 0, 0, 170)};
        for (int i = 0; i < kMinimapArcs; ++i)
        {
            const float radius = kPinCircleFeet[i] * kFoot * mPixelsPerMetreAtPin * scale;
            for (int k = 0; k < kMinimapArcPoints; ++k)
            {
                const float a = static_cast<float>(k) * 0.31415927f;
                mPinCircles[i][k] = Zek::Vector2(flagPx.x + std::sin(a) * radius, flagPx.y + std::cos(a) * radius);
            }
            for (int k = 0; k < kMinimapArcPoints; ++k)
            {
                const Zek::Vector2& a = mPinCircles[i][k];
                const Zek::Vector2& b = mPinCircles[i][(k + 1) % kMinimapArcPoints];
                Draw2D_Line(Zek::Vector2(x0 + a.x, y0 + a.y), Zek::Vector2(x0 + b.x, y0 + b.y), colours[i]);
            }
        }
    }
    if (greenView)
        return;

    if (mTeeUV.x > 0.0f && mTeeUV.x < 1.0f && mTeeUV.y > 0.0f && mTeeUV.y < 1.0f)
        Icon(mTeeIcon, x0 + std::floor(mTeeUV.x * mapW) - 15.0f, y0 + std::floor(mTeeUV.y * mapH) - 15.0f, 30.0f,
             white);

    Draw2D_SetLineWidth(1.0f);
    const Zek::Color arcColours[kMinimapArcs] = {Zek::Color(255, 0, 0, 255), Zek::Color(255, 255, 0, 255),
                                                 Zek::Color(255, 255, 255, 255)};
    for (int i = 0; i < mRingCount && i < kMinimapArcs; ++i)
        for (int j = 0; j + 1 < kMinimapArcPoints; ++j)
        {
            Zek::Color colour = arcColours[i];
            colour.a = static_cast<uint8_t>(255 - std::abs(10 - j) * 20);
            const Zek::Vector2 a = mRingArcs[i][j] * scale;
            const Zek::Vector2 b = mRingArcs[i][j + 1] * scale;
            Draw2D_Line(Zek::Vector2(x0 + a.x, y0 + a.y), Zek::Vector2(x0 + b.x, y0 + b.y), colour);
        }

    if (mShowHeading)
    {
        const float a = HeadingDegrees(mDirection) - mHeading;
        const Zek::Vector2 v = Zek::Vector2::FromAngle(a);
        const float len = Length(mBallPos - mPinPos) < 200.0f ? 0.9f * (ballPx - flagPx).Length() : 250.0f;
        const Zek::Vector2 from(x0 + ballPx.x, y0 + ballPx.y);
        Draw2D_Line(from, from + Zek::Vector2(v.y * len, v.x * len), Zek::Color(255, 255, 255, 200));
    }

    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < mRingCount && i < kMinimapArcs; ++i)
        {
            char label[16];
            std::snprintf(label, sizeof(label), "%s%s", kArcLabels[i], Metric() ? " m" : " yd");
            const Zek::Vector2 at = mRingArcs[i][3] * scale;
            const float shift = pass == 0 ? 0.0f : 1.0f;
            Text(font, x0 + at.x - shift, y0 + at.y + shift, 15.0f * ui, pass == 0 ? black : white,
                 ALIGN_HCENTER | ALIGN_VCENTER, label);
        }

    // The other players' balls blink, with their names.
    for (int i = 0; i < gPlayerRoster.GetPlayerCount(); ++i)
    {
        const CGolfPlayer& player = gPlayerRoster.GetPlayer(i);
        if (!player.ball || (current && player.ball == current->ball) || player.holeDone || player.strokes < 1)
            continue;
        const Zek::Vector2 p(x0 + std::floor(player.spare.x * mapW), y0 + std::floor(player.spare.y * mapH));
        const int alpha = static_cast<int>((std::cos(4.0f * mTime) + 1.0f) * 127.0f);
        Icon(mBallIcon, p.x - 15.0f, p.y - 15.0f, 30.0f, Zek::Color(255, 255, 255, static_cast<uint8_t>(alpha)));
        Text(font, p.x + 10.0f, p.y - 2.0f, 20.0f * ui, black, ALIGN_LEFT | ALIGN_VCENTER, player.name.GetBuffer());
        Text(font, p.x + 8.0f, p.y, 20.0f * ui, white, ALIGN_LEFT | ALIGN_VCENTER, player.name.GetBuffer());
    }

    // Distances from the pointer to the pin and to the ball while it is over the map.
    const float mx = static_cast<float>(gInputState.mouseX);
    const float my = static_cast<float>(gInputState.mouseY);
    if (mx > x0 && mx < x0 + mapW && my > y0 && my < y0 + mapH)
    {
        const Zek::Vector2 mouse(mx, my);
        const Zek::Vector2 m(mx - x0, my - y0);
        for (const Zek::Vector2& point : {flagPx, ballPx})
        {
            const Zek::Vector2 to(x0 + point.x, y0 + point.y);
            Draw2D_Line(mouse, to, Zek::Color(155, 0, 255, 200));
            const Zek::Vector2 world((point.x - m.x) / mapW * sMinimapWorldWidth,
                                     (point.y - m.y) / mapH * sMinimapWorldHeight);
            // With its unit, as every distance of the HUD reads.
            const Zek::CStr text = FormatDistanceIn(world.Length(), Metric() ? DISTUNIT_METRES : DISTUNIT_YARDS, true);
            const Zek::Vector2 mid = (mouse + to) * 0.5f;
            Text(font, mid.x, mid.y, 30.0f * ui, black, ALIGN_HCENTER | ALIGN_VCENTER, text.GetBuffer());
            Text(font, mid.x + 2.0f, mid.y - 2.0f, 30.0f * ui, white, ALIGN_HCENTER | ALIGN_VCENTER, text.GetBuffer());
        }
    }
}

void CHudMinimap::Draw()
{
    Zek::CGuiFrame* map = MapFrame();
    if (gGolfLogic && gGolfLogic->mMinimapOn)
    {
        if (IsValid())
            AddHoleMapToBatch();
        const bool shown = IsValid() && gSettings.ShowMinimap;
        if (map)
        {
            map->SetVisible(shown);
            map->SetEnabled(true);
        }
        if (Zek::CGuiFrame* panel = HolePanel())
            panel->SetVisible(shown);
        Draw2D_SetLineWidth(1.0f);
        Draw2D_End();
    }
    else if (map)
        map->SetEnabled(false);
    Hud_DrawCursor(mGui);
}

void Hud_DrawCursor(Zek::CGui* gui)
{
    if (!gui || !gui->GetCursor().texture || Input_GetCursorMode() != 1 || gui->GetCursorTimer() <= 0.0f)
        return;
    gui->DrawCursor(gInputState.mouseX, gInputState.mouseY);
    Draw2D_End();
}
