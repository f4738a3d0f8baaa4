#include "game/screens/GameState.h"
#include "game/screens/LoadingState.h"

#include "game/screens/GameGlobals.h"
#include "game/screens/GolfSettings.h"

#include "game/golf/course/GreenGrid.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/golf/play/GolfLogicArcade2.h"
#include "game/golf/play/GolfLogicCTP.h"
#include "game/golf/play/GolfLogicCTPOnline.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/WebGui.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/Log.h"
#include "engine/framework/Input.h"
#include "engine/framework/StateManager.h"
#include "engine/framework/Window.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiLayout.h"
#include "engine/landscape/Environment.h"
#include "engine/landscape/TerrainRender.h"
#include "engine/render/Batcher.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

// Unclamped (a minimum above the maximum means no range).
CConsoleVar golf_screen_width("golf_screen_width", 5.0f, 1.0f, 0.0f);
CConsoleVar golf_screen_distance("golf_screen_distance", 3.0f, 1.0f, 0.0f);

namespace
{
const char* const kMaterialLibs[2] = {"content_parvane/materials.smt", "content_golf/object.smt"};
const char* const kLoadingGui = "content_parvane/guis/HV/loading.gui";
// The loading screen's spinner and bar, where the loading state draws them.
constexpr float kProgressOffset = -8.0f;
constexpr float kNearPlane = 0.1f;
constexpr float kFarPlane = 2048.0f;
constexpr int kCursorHidden = 1;

// What makes the game mode of a GameMode; tests install their own.
CGolfLogic* (*gMakeLogic)(int gameMode) = CState_Game::CreateLogic;

// The loading screen as the loading state draws it, progress included (none once the terrain is in).
void DrawLoadingScreen(Zek::CGui* gui)
{
    if (gRenderer)
        gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, Zek::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
    UpdateGuiProjection();
    gStateGui->Render(gui);
    DrawTerrainLoadingProgress(kProgressOffset);
}
}  // namespace

CState_Game::CState_Game(const char* name, const char* guiFile) : CState_Base(name, guiFile) {}

CState_Game::~CState_Game()
{
    // The program ends while a game runs: the game mode frees its balls before the scene goes.
    EndGame();
}

CGolfLogic* CState_Game::CreateLogic(int gameMode)
{
    switch (gameMode)
    {
    case GAMEMODE_COURSE:
        return new CGolfLogicCourseGame();
    case GAMEMODE_CTP:
        if (GolfLogic_IsOnline())
            return new CGolfLogicCTPOnline();
        return new CGolfLogicCTP();
    case GAMEMODE_RANGE:
        return new CGolfLogicRange();
    case GAMEMODE_ARCADE:
        return new CGolfLogicArcade();
    case GAMEMODE_TARGET:
        return new CGolfLogicArcade2();
    default:
        return nullptr;
    }
}

float CState_Game::ScreenFieldOfView(float width, float distance)
{
    return 2.0f * std::atan(width / (2.0f * distance)) * 180.0f / 3.1415927f;
}

bool CState_Game::Init()
{
    if (!InitCommon())
        return false;
    gGameLog.Printf("GolfLogic init mode %d , course %s, setup_xml %s \n", GameMode, gCourseName.GetBuffer(),
                    gSetupXml.GetBuffer());
    for (int i = 0; i < 2; ++i)
        mMaterialLibs[i] = gResourceFactory.LoadMaterialLib(kMaterialLibs[i], -1);
    Input_SetCursorMode(kCursorHidden);
    mAppliedScreenWidth = -1.0f;
    mAppliedScreenDistance = -1.0f;
    mRefused = false;

    EndGame();
    // Until the round's first view has streamed in the player keeps seeing the loading screen, not a black
    // window.
    mLoadingGui = gStateGui->Create();
    if (mLoadingGui && !gStateGui->Load(mLoadingGui, kLoadingGui))
        FreeLoadingGui();
    // Laid out for the window as the loading state lays out the same screen, so that the one hands over to
    // the other without a jump.
    if (Zek::CGuiFrame* root = mLoadingGui ? mLoadingGui->GetRoot() : nullptr)
    {
        AdaptFramesToAspect(root);
        LayoutDesktopFrames(root);
        Loading_ShowHint(root);
    }
    // The game mode's start builds the round (its players and balls, what it reads of the course, the HUD's
    // panels, the green's grid): what it cannot find the memory for refuses the course, never the game.
    try
    {
        StartGame();
    }
    catch (const std::bad_alloc&)
    {
        RefuseCourse("start its game");
    }
    return true;
}

void CState_Game::StartGame()
{
    mLogic = gMakeLogic(GameMode);
    if (!mLogic)
    {
        // Nothing in the game sets such a mode; a game that cannot start goes back to the menus.
        gLog.Warning("Game mode %d is not a game: back to the main menu", GameMode);
        gGameLog.Printf("Game mode %d is not a game: back to the main menu\n", GameMode);
        return;
    }
    gGolfLogic = mLogic;
    // Only a course game is one: the maker a test installs may make any logic for the course's mode.
    if (GameMode == GAMEMODE_COURSE)
        gGolfLogicCourseGame = dynamic_cast<CGolfLogicCourseGame*>(mLogic);
    gGolfCamera = gGameCamera;
    GameState_CopySettings();
    mLogic->Init(gCourseName.GetBuffer(), nullptr, mGui, gSetupXml.GetBuffer(), gResumeGame);

    GreenGrid* grid = GreenGrid::Create();
    mGreenGridEntity = grid ? grid->GetEntity() : nullptr;
    if (mGreenGridEntity)
        gScene.AddEntity(mGreenGridEntity, 1, nullptr);
}

void CState_Game::RefuseCourse(const char* step)
{
    // Told as a course refused while it loads is: the reason's line, the error shown once. What the game mode
    // built goes now; the course with the state, as the player goes back to the menu he came from.
    gLog.Warning("Course '%s' refused: the memory to %s could not be had", gCourseXmlPath.GetBuffer(), step);
    gLog.Report(Zek::CLog::Report_Error, "Could not load %s", gCourseXmlPath.GetBuffer());
    // An online round's page shows the round: it hears that it is over, as the player goes back to the lobby.
    if (GolfLogic_IsOnline())
        gWebGui->SendCommand(WEBGUI_ROUND_COMPLETED);
    EndGame();
    mRefused = true;
}

void CState_Game::FreeLoadingGui()
{
    if (mLoadingGui)
        gStateGui->Destroy(mLoadingGui);
    mLoadingGui = nullptr;
    mHandOverPending = false;
}

void CState_Game::FreeLoadingPicture()
{
    if (mLoadingPicture && gRenderer)
        gRenderer->DestroyTexture(mLoadingPicture);
    mLoadingPicture = nullptr;
    mHandOverSeconds = 0.0f;
}

void CState_Game::TakeLoadingPicture()
{
    FreeLoadingGui();
    const int32_t width = gRenderer->GetWidth();
    const int32_t height = gRenderer->GetHeight();
    if (width < 1 || height < 1)
        return;
    // What was just drawn, wherever the frame is being drawn to.
    gRenderer->BindFrameBuffer(gRenderer->GetDrawFrameBuffer(), false);
    // Without the memory for it the round comes without the fade.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
    if (!pixels)
        return;
    gRenderer->ReadPixels(pixels.get(), PF_8888, 0, 0, width, height);
    // The window's alpha says nothing about the picture; it is laid over the round as a whole.
    for (size_t i = 3; i < bytes; i += 4)
        pixels[i] = 255;
    mLoadingPicture =
        gRenderer->CreateTexture2D("loading picture", width, height, PF_8888, FILTER_LINEAR, WRAP_CLAMP, pixels.get());
    mHandOverSeconds = 0.0f;
}

bool CState_Game::ContinuesPicture(const CState& previous) const
{
    return previous.mGuiFile == kLoadingGui;
}

void CState_Game::EndGame()
{
    FreeLoadingGui();
    FreeLoadingPicture();
    if (mGreenGridEntity)
    {
        mGreenGridEntity->Delete();
        mGreenGridEntity = nullptr;
        gGreenGrid = nullptr;
    }
    if (mLogic)
    {
        mLogic->Exit();
        delete mLogic;
        mLogic = nullptr;
    }
    gGolfLogic = nullptr;
    gGolfLogicCourseGame = nullptr;
    gGolfCamera = nullptr;
}

void CState_Game::Exit()
{
    // The grid and the game mode go before the course the loading state loaded, so that nothing the game
    // mode still holds (its balls, the pins it placed) outlives the course's zones.
    EndGame();
    UnloadCourse();
    for (int& lib : mMaterialLibs)
    {
        if (lib >= 0)
            gResourceFactory.UnloadMaterialLib(lib);
        lib = -1;
    }
    CState::Exit();
}

void CState_Game::Update(float dt)
{
    CState_Base::Update(dt);
    if (!mLogic)
    {
        // No game: a mode outside the table, or a course refused as its game started.
        if (!mManager->GetQueued())
            mManager->SwitchTo(mRefused && GolfLogic_IsOnline() ? "OnlineMenu" : "MainMenu");
        return;
    }
    // The game mode may have shut the GUI's input off in the previous frame.
    if (mGui)
        mGui->SetInputEnabled(true);
    GameState_CopySettings();
    // The round's frames stream the course's zones around the camera and run the game mode: what they cannot
    // find the memory for refuses the course as its start does.
    try
    {
        if (gGameCamera)
            gScene.Update(gGameCamera, dt);
        mLogic->Update(dt);
    }
    catch (const std::bad_alloc&)
    {
        RefuseCourse("play it");
        mManager->SwitchTo(GolfLogic_IsOnline() ? "OnlineMenu" : "MainMenu");
        return;
    }
    if (mLoadingPicture)
    {
        mHandOverSeconds += dt;
        if (mHandOverSeconds >= mFadeIn)
            FreeLoadingPicture();
    }
    if (mLoadingGui && !mHandOverPending && mLogic->IsRoundInView())
    {
        // The loading screen fades into the round over the state's fade-in time, never through black; this
        // frame still shows it, and its picture is kept when it has been drawn.
        if (mFadeIn > 0.0f && gRenderer)
            mHandOverPending = true;
        else
            FreeLoadingGui();
    }
    else if (mLoadingGui && !mHandOverPending)
    {
        gStateGui->Update(mLoadingGui, dt);
    }
    if (mLogic->IsExitRequested())
    {
        mManager->SwitchTo("Exiting");
        mLogic->mExitRequested = false;
    }

    const float width = golf_screen_width.GetFloat();
    const float distance = golf_screen_distance.GetFloat();
    if (width != mAppliedScreenWidth || distance != mAppliedScreenDistance)
    {
        mAppliedScreenWidth = width;
        mAppliedScreenDistance = distance;
        if (gGameCamera)
            gGameCamera->SetPerspectiveHFov(ScreenFieldOfView(width, distance), kNearPlane, kFarPlane, -1.0f);
    }
}

void CState_Game::ProcessGui()
{
    if (!mGui)
        return;
    while (const Zek::GuiEvent* event = mGui->PopEvent())
    {
        if (mLogic && event->frame)
            mLogic->HandleGuiEvent(event->frame->GetName().GetBuffer(), event->type);
    }
}

void CState_Game::Render3D()
{
    if (mLoadingGui)
        return;
    if (gGameCamera)
        gScene.Render(gGameCamera, nullptr, nullptr);
    if (mLogic)
        mLogic->Render3D();
}

void CState_Game::RenderOverlay()
{
    if (mLoadingGui)
    {
        DrawLoadingScreen(mLoadingGui);
        if (mHandOverPending)
            TakeLoadingPicture();
        return;
    }
    // The loading screen fades into the course under the HUD: the HUD's panels stand whole from the first
    // frame, with nothing of the loading panel showing through them.
    if (mLoadingPicture && mFadeIn > 0.0f)
    {
        float alpha = 1.0f - mHandOverSeconds / mFadeIn;
        alpha = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
        SetUnitGuiProjection();
        // The rows read from the window, bottom first, are the texture's rows as the 2D batch samples them.
        Draw2D_TexturedRectUV(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, mLoadingPicture,
                              Zek::Color(255, 255, 255, static_cast<uint8_t>(alpha * 255.0f)), true);
        Draw2D_End();
    }
    CState_Base::RenderOverlay();
    if (gGameCamera)
        gScene.RenderDebugViews(gGameCamera);
    if (mLogic)
    {
        mLogic->DrawHud();
        mLogic->DrawOverlay();
    }
}

bool CState_Game::OnInput(const InputEvent& event)
{
    const bool used = mLogic ? mLogic->OnInput(event) : false;
    // Every event, used or not: the web view hands it to its page only while the round's HUD draws the page
    // (an online round), so an offline round's input reaches no page.
    gWebGui->PushInput(event);
    return used;
}

void GameState_SetLogicMaker(CGolfLogic* (*make)(int gameMode))
{
    gMakeLogic = make ? make : CState_Game::CreateLogic;
}
