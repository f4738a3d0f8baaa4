/*
 * Runs a round of golf as one game state. Init shows the start course, makes the logic object for
 * GameMode and starts it with a setup text; after that Update, Render3D, RenderOverlay and OnInput
 * pass the frame and the input on to that object. The state owns it through mLogic, while
 * gGolfLogic and gGolfCamera are borrowed pointers that have to be cleared when it is deleted. The
 * shell's settings reach the golf play in two ways: live, through an installed interface, and as a
 * snapshot taken in Init and in each Update.
 */
#include "game/shell/GameState.h"

#include "game/shell/CourseWiring.h"
#include "game/shell/Game.h"
#include "game/shell/SceneWiring.h"
#include "game/shell/Settings.h"

#include "game/golf/course/CourseData.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/golf/play/GolfLogicArcade2.h"
#include "game/golf/play/GolfLogicCTP.h"
#include "game/golf/play/GolfLogicCTPOnline.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/ball/GolfServices.h"
#include "game/golf/play/PlayerRoster.h"

#include "game/shotinput/ClubTable.h"

#include "engine/core/DebugText.h"
#include "engine/core/File.h"
#include "engine/core/Localization.h"
#include "engine/core/Log.h"
#include "engine/core/Xml.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"

namespace
{
const char kDefaultSetup[] = "<setup><players><p name=\"Player 1\" tee=\"yellow\" hand=\"right\"/></players>"
                             "<info type=\"stroke\" course=\"zel_demo\"/></setup>";

// Holds the loaded setup text, because GameState_DefaultSetup returns a raw pointer into it; the
// pointer goes stale when a later call loads the file again.
Zek::CStrL gSetupText;

// The shell's settings as the golf play reads them.
class CShellGolfSettings : public IGolfSettings
{
public:
    // Each getter reads gSettings at the moment of the call, so a changed setting shows at once,
    // without the copy that gGolfLogicSettings needs.
    int Hardware() const override { return gSettings.Hardware; }
    int GreenSpeed() const override { return gSettings.Green_speed; }
    int Altitude() const override { return gSettings.Altitude; }
    bool ShowGrid() const override { return gSettings.ShowGrid; }
    // A DistUnit of 1 means metric; any other value counts as not metric.
    bool Metric() const override { return gSettings.DistUnit == 1; }
    bool ShowShotTrace() override { return gSettings.ShowShotTrace; }
    bool RoughReduction() override { return gSettings.RoughReduction; }
    bool ViewFromBall() override { return gSettings.ViewFromBall; }
    float OffsetScreen() override { return gSettings.OffsetScreen; }
    float OffsetScreenLeft() override { return gSettings.OffsetScreen_L; }
};

// Static because GolfSettings_Set is given its address, which has to outlive every round.
CShellGolfSettings gShellGolfSettings;

void SetGreenSpeed(int speed)
{
    gSettings.Green_speed = speed;
}
}  // namespace

void GameState_InstallSettings()
{
    GolfSettings_Set(&gShellGolfSettings);
    gGolfSetGreenSpeed = SetGreenSpeed;
}

// The file is read anew on each call, so a setup written between two rounds takes effect at the
// next Init.
const char* GameState_DefaultSetup()
{
    const Zek::CStrL path = Zek::WritePath("gamesetup.xml");
    int size = 0;
    char* data = Zek::LoadFile(path.GetBuffer(), &size);
    if (data)
    {
        // The text is appended by its size, not up to a terminator, and replaces what the previous
        // call left. The loaded block belongs to this function, which frees it with delete[].
        gSetupText.Clear();
        gSetupText.Append(data, size);
        delete[] data;
        return gSetupText.GetBuffer();
    }
    return kDefaultSetup;
}

void GameState_SetTeeTypeNames(const char* courseInfoPath)
{
    // The order is that of the tee slots in gTeeTypeNames. Each attribute name doubles as the
    // standard type name, so a missing file, a missing "Types" element and a missing attribute all
    // end in the same default for that slot.
    static const char* const kAttributes[TEE_SLOTS] = {"golf_tee_red", "golf_tee", "golf_tee_white", "golf_tee_black"};
    Zek::CXmlDocument doc;
    const Zek::CXmlNode* root = doc.LoadFile(courseInfoPath);
    const Zek::CXmlNode* types = root ? root->FindElement("Types") : nullptr;
    for (int i = 0; i < TEE_SLOTS; ++i)
        gTeeTypeNames[i] = types ? types->GetAttribute(kAttributes[i], kAttributes[i]) : kAttributes[i];
}

void GameState_CopySettings()
{
    gGolfLogicSettings.Hardware = gSettings.Hardware;
    gGolfLogicSettings.ShowShotData = gSettings.ShowShotData;
    gGolfLogicSettings.ShowSideShotdata = gSettings.ShowSideShotdata;
    gGolfLogicSettings.DefaultHandRight = gSettings.DefaultHandRight;
    gGolfLogicSettings.CamModeFollow = gSettings.CamModeFollow;
    gGolfLogicSettings.CamModeHybrid = gSettings.CamModeHybrid;
    gGolfLogicSettings.ShowFlagmarker = gSettings.ShowFlagmarker;
    gGolfLogicSettings.DistTable = gSettings.DistTable;
    gGolfLogicSettings.CTPNumShots = gSettings.CTPNumShots;
    // The one value here that is not a setting: Update refreshes gLastProviderStatus just before
    // it calls this function, so the logic sees the new status in the same frame.
    gGolfLogicSettings.LastProviderStatus = gLastProviderStatus;
}

CState_Game::CState_Game(const char* name, const char* guiFile) : CState(name, guiFile) {}

// Exit sets mLogic to null, so this branch runs just when the state is destroyed without a
// preceding Exit.
CState_Game::~CState_Game()
{
    // The game ends while this state is current: the logic frees its balls before the scene goes.
    if (mLogic)
    {
        mLogic->Exit();
        delete mLogic;
        gGolfLogic = nullptr;
        gGolfCamera = nullptr;
    }
}

// The order matters: the course is shown and the settings are copied before a logic object exists,
// and the tee names are set before the logic starts on the course. If the base state fails,
// nothing of the round is set up.
bool CState_Game::Init()
{
    if (!CState::Init())
        return false;
    CourseWiring_ShowStartCourse(gGameCamera);
    GameState_CopySettings();
    delete mLogic;
    mLogic = nullptr;
    if (GameMode != GAMEMODE_COURSE && GameMode != GAMEMODE_RANGE && GameMode != GAMEMODE_CTP &&
        GameMode != GAMEMODE_ARCADE && GameMode != GAMEMODE_TARGET)
    {
        // The other modes come with the screens issue; the course round stands in for them.
        gLog.Warning("Game mode %d is not available yet: playing a course round", GameMode);
        // This changes the global GameMode itself, so the choice below and later readers of the
        // mode agree on a course round.
        GameMode = GAMEMODE_COURSE;
    }
    // The online closest-to-pin case has to be tested before the plain one, which would otherwise
    // match GAMEMODE_CTP first.
    if (GameMode == GAMEMODE_RANGE)
        mLogic = new CGolfLogicRange();
    else if (GameMode == GAMEMODE_CTP && GolfLogic_IsOnline())
        mLogic = new CGolfLogicCTPOnline();
    else if (GameMode == GAMEMODE_CTP)
        mLogic = new CGolfLogicCTP();
    else if (GameMode == GAMEMODE_ARCADE)
        mLogic = new CGolfLogicArcade();
    else if (GameMode == GAMEMODE_TARGET)
        mLogic = new CGolfLogicArcade2();
    else
        mLogic = new CGolfLogicCourseGame();
    // Both globals are set before the logic's own Init, so code called from there can already
    // reach the logic and the camera through them.
    gGolfLogic = mLogic;
    gGolfCamera = gGameCamera;
    // The course path is the start course's folder; the logic reads the course XML of that folder by name.
    const Zek::CStrL courseFile(CourseWiring_GetStartCoursePath());
    GameState_SetTeeTypeNames(courseFile.GetBuffer());
    // The target game plays on the state's own GUI; the other modes' HUD is not wired yet.
    Zek::CGui* gui = GameMode == GAMEMODE_TARGET ? mGui : nullptr;
    mLogic->Init(courseFile.GetFileName().GetBuffer(), nullptr, gui, GameState_DefaultSetup(), false);
    return true;
}

// The logic gets its own Exit before it is deleted, and the base state leaves last. Clearing
// mLogic keeps the destructor from ending the same logic twice.
void CState_Game::Exit()
{
    if (mLogic)
    {
        mLogic->Exit();
        delete mLogic;
        mLogic = nullptr;
    }
    gGolfLogic = nullptr;
    gGolfCamera = nullptr;
    CState::Exit();
}

// Status and settings are taken over first, then the scene moves on, and the logic runs last, so
// it works with this frame's values.
void CState_Game::Update(float dt)
{
    CState::Update(dt);
    gGameProviders->TakeStatus(gLastProviderStatus);
    GameState_CopySettings();
    if (gGameCamera)
        gScene.Update(gGameCamera, dt);
    if (!mLogic)
        return;
    mLogic->Update(dt);
    // The logic is not deleted here, in the middle of its own frame; it goes when this state is
    // left through Exit.
    if (mLogic->IsExitRequested())
        mManager->QueueSwitch(mManager->FindState("MainMenu"));
}

void CState_Game::Render3D()
{
    // While the round waits for the terrain around the camera, frames stay cheap so the streaming (a
    // zone a frame) finishes soon; the screen shows how far it got.
    const CGolfLogicCourseGame* round = dynamic_cast<const CGolfLogicCourseGame*>(mLogic);
    // The cast gives null for the other modes and for a missing logic. The step is then -1, which
    // matches no loading step, and the scene is drawn normally.
    const int step = round ? round->GetStep() : -1;
    if (step == CGSTEP_LOAD || step == CGSTEP_ZONES || step == CGSTEP_FLYOVER_LOAD)
    {
        if (gRenderer)
            gRenderer->Clear(CLEAR_COLOR | CLEAR_DEPTH, Zek::Vector4(0.05f, 0.1f, 0.05f, 1.0f), 1.0f);
        AddDebugText("Loading course: %.0f%%", 100.0f * gZoneManager.GetLoadProgress());
        return;
    }
    if (gRenderer && gGameCamera)
        gScene.Render(gGameCamera, nullptr, nullptr);
    if (mLogic)
        mLogic->Render3D();
}

void CState_Game::RenderOverlay()
{
    CState::RenderOverlay();
    if (gGameCamera)
        gScene.RenderDebugViews(gGameCamera);
    if (!mLogic)
        return;
    mLogic->DrawHud();
    mLogic->DrawOverlay();
    // Until the HUD exists the player reads the round from a few debug lines.
    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    const int hole = mLogic->GetHole();
    // Holes count from 1 here but from 0 in Course_GetPar, so hole 1 asks for par 0 and hole 18
    // for par 17. A hole number outside 1 to 18 is shown as a finished round.
    if (hole >= 1 && hole <= 18)
    {
        // The club index is checked before it is used on gClubTable; an invalid one shows an empty
        // club name. The roster may have no current player, in which case the name is empty and
        // the strokes are 0.
        const int club = mLogic->GetClub();
        AddDebugText("%s  Hole %d  Par %d  Strokes %d  To pin %.0f m  Club %s", player ? player->name.GetBuffer() : "",
                     hole, Course_GetPar(hole - 1), player ? player->strokes : 0, mLogic->GetDistanceToPin(),
                     ClubTable_IsValidIndex(club) ? Localization_Expand(gClubTable[club].name).GetBuffer() : "");
    }
    else
        AddDebugText("Round over");
}

bool CState_Game::OnInput(const InputEvent& event)
{
    return mLogic ? mLogic->OnInput(event) : false;
}
