#pragma once
// The golf logic: the base of every game mode, the one object between the shot input (the active
// provider's shot queue), the current player's ball, the course record, the HUD and minimap and the
// online service. Exactly one runs at a time (gGolfLogic); the game state creates the mode's subclass,
// calls Init, every frame Update, Render3D, DrawHud and DrawOverlay, hands it the input, and at the end
// calls Exit and deletes it.
//
// Threads: everything runs on the main thread except the web bridge's calls (OnWebCommand,
// CanMakeMulligan, and the course game's skip-fly-over and proceed requests). Those only queue a command
// or read a value the main thread published, so the web thread never touches the game's state.

#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/Spline.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/TopList.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CCamera;
class CPlayerBall;
class CShotData;
class Entity;
class GolfPin;
struct InputEvent;
struct GuiEvent;
struct ClubInfo;

namespace Zek
{
class CGui;
class CGuiFrame;
}  // namespace Zek

// Values of the global GameMode.
enum GameModeKind
{
    GAMEMODE_COURSE = 0,
    GAMEMODE_CTP = 1,
    GAMEMODE_NONE = 2,
    GAMEMODE_RANGE = 3,
    GAMEMODE_ARCADE = 4,
    GAMEMODE_TARGET = 5,
    GAMEMODE_HIDDEN_HUD = 6,
};

extern int GameMode;
// The smoothed tee (ball) position the provider reports.
extern Zek::Vector3 gTeePosition;
// The shot-data panel's layout, chosen with the shot-data GUI when a game mode starts (4 the Vask platform).
extern int gShotDataLayout;

// The user settings the golf logic reads each time it uses them. They live with the shell, above the
// golf play; the shell copies them in whenever they may have changed (start of the game and every frame).
struct GolfLogicSettings
{
    int Hardware = 0;
    int ShowShotData = 1;
    bool ShowSideShotdata = true;
    bool DefaultHandRight = true;
    bool CamModeFollow = true;
    bool CamModeHybrid = false;
    bool ShowFlagmarker = true;
    int DistTable = 3;
    int CTPNumShots = 3;  // tries of a closest-to-the-pin contest before the setup names its own
    // Not a setting: the status code the game state last took from the provider (the killbox shows it).
    int LastProviderStatus = 0;
};
extern GolfLogicSettings gGolfLogicSettings;

// What the step a game mode is in does with a shot the provider delivers (CGolfLogic::GetShotIntake).
enum ShotIntake
{
    SHOT_TAKEN = 0,    // played: launched when the step takes its shot, held until then for the turn it readies
    SHOT_REFUSED = 1,  // not played: the player is told why, on the screen and in the log
};

// Why a shot was not played. Each reason has a line for the player (a text of the game's texts) and one for
// the log (ShotRefusal_Text, ShotRefusal_LogText).
enum ShotRefusal
{
    SHOTREFUSED_IN_PLAY = 0,     // the ball of the last shot is still in play
    SHOTREFUSED_SCORING,         // the last shot is still being scored and shown
    SHOTREFUSED_CONCEDED,        // the hole was just conceded
    SHOTREFUSED_MULLIGAN,        // a mulligan is being taken
    SHOTREFUSED_HOLE_OVER,       // the hole is over
    SHOTREFUSED_ROUND_OVER,      // the round or game is over
    SHOTREFUSED_RESULTS,         // the results are being shown
    SHOTREFUSED_SIGN_IN,         // the player has not signed in yet
    SHOTREFUSED_SETUP,           // the game and its players are still being chosen
    SHOTREFUSED_REPLAY,          // the stroke the service holds is replayed first
    SHOTREFUSED_REPLACED,        // a newer shot replaced it before the game took it
    SHOTREFUSED_IMPLAUSIBLE,     // its values are none a golf shot can have
    SHOTREFUSED_UNREADABLE,      // the launch monitor marked it as not measured
    SHOTREFUSED_BEFORE_GAME,     // it came before the game began
    SHOTREFUSED_NO_PLAYER,       // there is no player to play it
    SHOTREFUSED_COUNT,
};
// The player's line ("$$" text key) and the log's words of a reason.
const char* ShotRefusal_Text(ShotRefusal reason);
const char* ShotRefusal_LogText(ShotRefusal reason);
// Seconds the player's line stays up, by the wall clock.
constexpr float kShotNoticeSeconds = 4.0f;
// While on, the line stays up past its seconds; once off, its seconds run out as usual. For whoever must look at
// it on a machine whose frames may take its seconds before a picture is taken (the end-to-end tests).
extern CConsoleVar golf_shot_notice_hold;

// Commands of the web page (OnWebCommand).
enum WebCommand
{
    WEBCMD_MULLIGAN = 0,
    WEBCMD_CONCEDE = 1,
    WEBCMD_MINIMAP_ON = 2,
    WEBCMD_MINIMAP_OFF = 3,
    WEBCMD_BLOCK_INPUT = 4,
    WEBCMD_UNBLOCK_INPUT = 5,
    WEBCMD_OPEN_SETTINGS = 6,
};

// The objects the course's zones hold (the children of every "Zone" root of the scene), in scene order, until
// visit answers true: that object is returned; null when none did.
Entity* VisitZoneObjects(const std::function<bool(Entity*)>& visit);

class CGolfLogic
{
public:
    CGolfLogic();
    virtual ~CGolfLogic();
    CGolfLogic(const CGolfLogic&) = delete;
    CGolfLogic& operator=(const CGolfLogic&) = delete;

    // Set-up: loads the course XML of that name from the course folder (an empty name: "course.xml"), the
    // cup and (with a game GUI) the HUD. The subclass reads
    // the setup text and the resume flag itself.
    virtual void Init(const char* courseFile, void* ballComponent, Zek::CGui* gameGui, const char* setup, bool resume);
    virtual void Exit();
    virtual void Render3D();
    // Base per-frame work; the subclass runs its GameStep after it.
    virtual void Update(float dt);
    virtual void OnGuiEvent(const char* frameName, int eventType);
    // The way in of the clicks of the round's documents (the game's and the shot-data panel's). While a question
    // is open ("Leave the round?", a mulligan's, the match's) it is answered first: the round takes no click but
    // its "Yes" and "No" (and the online error box's button), whatever panel opened under it meanwhile (a
    // contest's next sign-in, the shot's panel) and whichever mode runs.
    void HandleGuiEvent(const char* frameName, int eventType);
    bool TakesGuiEvent(const char* frameName) const;
    // Swallows everything while input is blocked; always true.
    virtual bool OnInput(const InputEvent& event);
    virtual void DrawHud();
    // The mode's overlay, and over everything the in-game settings page while it is open.
    void DrawOverlay();
    // What lies under the settings page: the HUD, the shot data and what the mode draws itself.
    virtual void DrawUnderPage();
    bool SettingsPageOpen() const { return mSettingsOpen && mSettingsGui; }
    virtual void OnRemoteCommand(const char* name, const char* value);
    virtual void OnStatsPanel() {}
    // False while the game mode has nothing of its round to show yet (its first view still streaming in);
    // the game state keeps the loading screen up until then.
    virtual bool IsRoundInView() const { return true; }
    virtual void GameStep(float dt) = 0;

    // The road of every shot from the provider's queue into the ball: the record at the front is played when
    // the mode's step takes shots (GetShotIntake), club data alone is merged into the ball launched last,
    // and anything else is told to the player as not played.
    void TakeShot(bool showShotData, bool checkLaunch);
    // What the mode's current step does with a shot delivered now; a refusal names its reason. The base
    // (a mode without steps of its own) plays every shot. A mode answers for every step it has: SHOT_TAKEN
    // only where its step launches the shot, or readies the turn that will.
    virtual ShotIntake GetShotIntake(ShotRefusal& reason) const;
    // Whether leaving now would lose play the player may want to keep (a round or a contest under way): the
    // game asks before it leaves only then. A round that is over, a contest showing its final results, a
    // game still waiting for its players lose nothing: "Exit" leaves at once.
    virtual bool LeavingLosesPlay() const;
    // The step's answer with the round's own rule first: while a stroke the service holds waits to be
    // replayed, no other shot is played.
    ShotIntake ShotIntakeNow(ShotRefusal& reason) const;
    // Every mode's Update ends with it, after its GameStep: the shots the provider's queue dropped and the
    // shots the step refuses are told to the player, and the notice is kept up for its time.
    void SettleShots();
    // The player is told, on the screen and in the log, that the shot was not played.
    void TellShotNotPlayed(int shotId, ShotRefusal reason);
    // The time the last frame took: the frame time, or the wall clock's when the frame took longer than the
    // engine's cap on a frame's time. The step timers grow by it, so that a wait lasts its seconds at any
    // frame rate. TickClock measures it (the base Update does; a mode without it calls it itself).
    void TickClock(float dt);
    float GetElapsed() const { return mElapsed; }
    // The notice of a shot not played: the panel shown and the text written in it (the HUD's "Frame_Info"
    // and its "Text"); false when there are none.
    virtual bool FindShotNoticeFrames(Zek::CGuiFrame*& panel, Zek::CGuiFrame*& text);
    void SetPuttingMode(bool on);
    void SelectClubForDistance(int column, bool useStored, bool show);
    // Hands the player the club (a gClubTable row): shown on the HUD when asked, and told to the provider.
    void HandClub(int club, bool show);
    void CycleClub(int delta, bool show);
    void Turn(float amount);
    bool PlaceBallForShot();
    void PlaceCourseFlags(bool keepAll);
    // One pin entity of a course zone: set on the ground at its hole's pin, or hidden when it stands at
    // another candidate position of that hole.
    void PlacePin(Entity* entity, GolfPin* pin, bool keepAll);
    void RecordShotSnapshot(bool useLive);
    bool CheckBallHoled();
    // Tells the provider ("left_offset", "right_offset", then "end_shot") and the HUD how far the ball came
    // to rest off the line from the lie it was played from towards its aim at launch. A ball in the water or
    // taken back after water or out of bounds has no offset: the HUD shows "-", the provider gets 0 and 0.
    void ReportEndOfShotOffset();
    // That offset, metres, right of the line positive; kUnknownValue where there is none.
    float MeasureOffline() const;
    // The hit button's test shot, released over the frame: the side spin comes from where the mouse is
    // across the button (-1 at its left edge, +1 at its right; none with the putter), the launch angle
    // from the club. The provider is only told to shoot while Control and Shift are both held, so a
    // stray click never launches a ball. The strength is the meter value (the hit power) unless given.
    void HitFromClick(Zek::CGuiFrame* frame);
    void HitFromClick(Zek::CGuiFrame* frame, float power);
    // Hands the test mode the side of a keyboard or mouse swing, as a share of its widest side spin: within
    // -1 .. 1 whatever it is given (the nearer end past it, none for a value that is no number).
    void HandSideShare(float share);
    void RequeuePendingShot();
    void UpdateTeePosition();
    void UpdateSwingMeter(float dt, bool show);
    // The online stroke report: true creates the pending stroke, false finalizes it.
    void ReportStroke(bool pending);
    // Leaving the round (every mode's Exit, before it tears the round down): a stroke of the current player's
    // that is open at the service while the mode's step has it in play is finished there. Its ball, still
    // flying, is played out at once, and the mode's own steps run on, at once, until they have reported it as
    // the round would have; with a line. Bounded: a stroke the steps do not finish is left, with a line.
    void FinishStrokeOnLeaving();
    // The mode's step has the current player's stroke in play: from its launch (or its concession's report)
    // until its finalize is made. The base: while its ball is in play or lies where the shot left it.
    virtual bool StrokeInPlay() const;
    // A stroke report's answer: one that failed for good stands on the HUD's error panel, with input
    // blocked and the shot-data panel closed, until the player leaves (UpdateOnlinePanel).
    void ApplyReportOutcome(bool failed, int errorKind);
    // The one panel of the online service, every frame of a logged-in player: a report that failed for
    // good shows its kind and stays; else a report that reaches no service shows "server not reached" until
    // it goes through; else a lost service, or a report whose answer is overdue or being asked again, shows
    // "connection lost, retrying...". Input is blocked while it shows.
    void UpdateOnlinePanel();
    // The rules (GameMode.h) move the course game to a step of theirs; other modes ignore it.
    virtual void SetGameStepFromRules(int step);

    // Called from the web thread: queued for the main thread's next Update.
    void OnWebCommand(int command);
    // The page's mulligan (any thread): queued as OnWebCommand(WEBCMD_MULLIGAN), with a number by which the
    // page's call learns the round's decision on it.
    int AskWebMulligan();
    // The round's decision on the page's mulligan of that number (main thread): MULLIGAN_WAITING while the
    // round has not decided (its service has not answered), else MULLIGAN_REFUSED, MULLIGAN_GRANTED, or
    // MULLIGAN_UNKNOWN when the service's decision could not be learnt (StrokeReport.h).
    int WebMulliganDecision(int asked) const;
    // The page's mulligan whose decision the page has not heard (main thread): its call gave up waiting before
    // the service decided, or is still waiting; 0 when there is none. The page's next mulligan call is that
    // ask, never a new one, so that a page that could not learn the decision never takes back another shot.
    int UnheardWebMulligan() const { return mWebMulliganUnheard; }
    // A call waits for the decision on that ask (main thread), or the page heard it: the ask is unheard until then.
    void SetWebMulliganUnheard(int asked);
    void WebMulliganHeard(int asked);
    // A mulligan is asked of the service and its answer awaited (main thread): the page's mulligan asked
    // meanwhile (again, once its call gave up waiting) is that request, and is answered its decision.
    virtual bool MulliganUnderWay() const { return false; }
    // The page's mulligans the round has taken so far (main thread): one asked is taken at the next Update.
    int WebMulligansTaken() const { return mWebMulligansTaken; }
    // Why a mulligan asked now would be refused (main thread), for the log; null when CanMakeMulligan holds.
    const char* MulliganRefusal() const;
    // Called from the web thread: the answer the main thread published at its last Update.
    bool CanMakeMulligan() const { return mMulliganPossible.load(); }
    // Publishes what CanMakeMulligan answers until the next frame (main thread).
    void PublishMulliganAnswer() { mMulliganPossible.store(ComputeMulliganPossible()); }

    // Fly-over (GolfLogicBaseFlyOver.cpp).
    float BuildFlyoverPath();
    bool UpdateFlyover(float dt);

    // Top lists and the result line (TopList.cpp keeps the files).
    void LoadTopList(const char* folder, const char* name, bool today);
    void SubmitToTopList(const char* name, float result, bool today, bool forceSave);
    int GetTopListRank(float result, float& rankValue, float& lastValue);
    // Sends the result line of the game mode, hole, current player's tee and course for the name (with
    // the result and rank when the rank is above 0) to the online service as a POST; the reply is ignored.
    void PostResultLine(const char* name, int rank, float result);

    // The shot-data document (GolfLogicBaseShotData.cpp): loaded by Init for the launch monitor in use (it sets
    // gShotDataLayout and hands the HUD its "ShotInfoCenter"), updated every frame with its clicks going to
    // OnGuiEvent, given the input and drawn while the HUD shows the panel, deleted by Exit.
    void LoadShotDataGui();
    void UpdateShotDataGui(float dt);
    void ShotDataGuiInput(const InputEvent& event);
    void DrawShotDataGui();
    void FreeShotDataGui();
    Zek::CGui* GetShotDataGui() const { return mShotDataGui; }

    // The in-game settings page (GolfSettingsPage.cpp): a copy of "settings.gui" loaded and filled by Init,
    // opened by "Settings" / "SettingsFrame" or the web page; while open it is updated with its clicks going
    // to OnGuiEvent (SettingsPageClick), given the input and drawn over the HUD, and the game document takes
    // no input. "Frame_Back" copies its edit boxes, closes it and saves the settings. Exit deletes it.
    void LoadSettingsGui(Zek::CGui* gameGui);
    void UpdateSettingsGui(float dt);
    void SettingsGuiInput(const InputEvent& event);
    // OnGuiEvent's step while the page is open: applies the click to the page. Always consumes it.
    void SettingsPageClick(const char* name);
    void DrawSettingsGui();
    void FreeSettingsGui();
    Zek::CGui* GetSettingsGui() const { return mSettingsGui; }

    // Accessors the game state, the HUD and the tests use.
    bool IsExitRequested() const { return mExitRequested; }
    int GetHole() const { return mHole; }
    int GetClub() const { return mClub; }
    void SetClub(int club) { mClub = club; }
    CPlayerBall* GetBall() const { return mBall; }
    float GetDistanceToPin() const { return mDistanceToPin; }
    bool IsInputBlocked() const { return mInputBlocked; }
    int GetMeterState() const { return mMeterState; }
    float GetMeterValue() const { return mMeterValue; }
    float GetMeterPower() const { return mMeterPower; }
    void TriggerMeter() { mMeterTrigger = true; }
    const Zek::TArray<ShotSnapshot>& GetSnapshots() const;

    // The holed-putt sound and the cup are left to the presentation: these hooks do nothing here.
    Entity* GetCupEntity() const { return mCup; }

protected:
    // The course of Init without the rest of it: the seams the ball, the rules and the shot camera read
    // installed, the course XML and objects list loaded and the shot camera set up. A mode that does
    // not run the base Init calls it itself; the base Exit undoes it.
    void LoadCourse(const char* courseFile);
    // The club and aim keys: Up and Down step through the bag, Left and Right turn ever faster.
    void UpdateKeys(float dt);
    // Takes the web commands queued since the last frame (main thread).
    void ApplyWebCommands();
    // Every page's mulligan taken by ApplyWebCommands so far gets the round's decision.
    void DecideWebMulligans(int decision);
    // What CanMakeMulligan answers until the next frame: a mulligan has a shot to take back whose stroke the
    // service has named (FindMulliganStroke), and the top view is off. A mode may narrow it to its turns.
    virtual bool ComputeMulliganPossible() const;
    void UpdateDistances();
    const ClubInfo* CurrentClubInfo() const;

public:
    // Fields in the order the game modes know them.
    bool mExitRequested = false;
    CPlayerBall* mBall = nullptr;
    int mHole = 1;
    int mLastShotId = -1;
    bool mSettingsOpen = false;
    int mHoleBase = 0;
    int mRangeTeeIndex = 0;
    int mHoleOffset = 0;
    float mDistanceToPin = 0.0f;
    float mDistanceFromTee = 0.0f;
    float mShotDistance = 0.0f;
    float mLieToPin = 0.0f;
    bool mLongDriveList = false;
    bool mGreenView = false;
    // Course game: skip fly-over, web proceed request, mulligan request, concede request.
    bool mSkipFlyover = false;
    bool mWebProceed = false;
    bool mMulliganRequest = false;
    bool mConcedeRequest = false;
    bool mMinimapOn = false;
    bool mInputBlocked = false;
    bool mOnlineReportFailed = false;
    // The error kind of the report that failed for good; the kind of the online panel shown (0: none).
    bool mOnlineHealthySeen = true;
    int mOnlineReportErrorKind = 0;
    int mOnlinePanelKind = 0;
    bool mTopView = false;
    float mTopViewHeight = 0.0f;
    bool mResumed = false;
    int mPendingReplay = 0;
    CShotData* mPendingShot = nullptr;
    int mClub = 4;
    bool mPutting = false;
    Zek::TSpline_CatmullRom<Zek::Vector3> mFlyoverPath;
    float mFlyoverTime = 0.0f;
    Entity* mCup = nullptr;
    // The top lists as last read or merged (their files are read and written off the frame).
    TopList mTopList;
    TopList mTodayList;
    // Lives as long as the mode: what the file writer hands back after the mode has ended is dropped.
    std::shared_ptr<int> mAlive = std::make_shared<int>(0);
    bool mHitHeld = false;
    float mMeterValue = 0.0f;
    bool mMeterTrigger = false;
    int mMeterState = 0;
    float mMeterPower = 0.0f;
    float mMeterSide = 0.0f;
    // The balls this mode has launched, and their count when the meter struck: the follow-through ends once
    // a launch after the strike has come to rest, however short its flight (a ball may rest within the frame
    // it left in, never seen moving).
    int mLaunches = 0;
    int mMeterLaunchesAtStrike = 0;
    bool mHand = true;
    bool mPanelDismissed = false;
    bool mFlagTexturesSet = false;
    Zek::CGui* mShotDataGui = nullptr;  // owned
    Zek::CGui* mSettingsGui = nullptr;  // owned
    // The game document, whose input waits while the settings page is open; the frame of the page's click
    // being handled.
    Zek::CGui* mSettingsGameGui = nullptr;
    Zek::CGuiFrame* mSettingsClicked = nullptr;

protected:
    float mTurnTimer = 1.0f;
    bool mDragging = false;
    float mDragX = 0.0f;
    bool mLastHealth = true;
    bool mShowSideShotdata = true;

    // The ball launched last, with the lie and aim it left with (the line its offset is measured from).
    const CPlayerBall* mShotBall = nullptr;
    Zek::Vector3 mShotLie{0.0f, 0.0f, 0.0f};
    Zek::Vector3 mShotAim{0.0f, 0.0f, 1.0f};

    // The records the balls were launched with, owned here.
    Zek::TArray<CShotData*> mLaunchedShots;

    // The shot notice up on the screen, and what its panel showed before it.
    struct ShotNotice
    {
        bool active = false;
        bool drawn = false;  // a frame has drawn it since it was shown
        float secondsLeft = 0.0f;
        Zek::CStr text;
        Zek::CStrL textBefore;
        bool panelWasVisible = false;
    };
    ShotNotice mShotNotice;
    void ShowShotNotice(const char* text);
    void UpdateShotNotice();
    // The one hand-off of a record taken from the provider: played, merged or told.
    void HandOffShot(CShotData* record, bool showShotData, bool checkLaunch);
    // Tells the shots the provider's queue dropped (its notes).
    void TellDroppedShots();
    // The frame clock (TickClock): the wall clock at the last frame, and the time the last frame took.
    float mLastFrameStart = 0.0f;
    bool mClockStarted = false;
    float mElapsed = 1.0f / 60.0f;
    // This frame's time: a ball launched in the frame flies it at once.
    float mFrameTime = 1.0f / 60.0f;

    // The web thread's side.
    mutable std::mutex mWebLock;
    Zek::TArray<int> mWebCommands;
    std::atomic<bool> mMulliganPossible{false};
    int mWebMulligansAsked = 0;  // under mWebLock: the number of the page's last mulligan
    // Main thread: the page's mulligans taken by ApplyWebCommands (the number of the last one), and the
    // decisions on the recent ones by number.
    int mWebMulligansTaken = 0;
    int mWebMulligansDecided = 0;
    int mWebMulligansForgotten = 0;          // the asks up to this one are no longer kept
    Zek::TArray<int> mWebMulliganDecisions;  // pairs: the last ask a decision covers, the decision
    int mWebMulliganUnheard = 0;                 // the ask whose decision the page has not heard; 0 none
    int mWebMulliganUnheardDecision = -1;        // its decision once made (kept while unheard); -1 waiting
};

// The running game mode; set by the creating game state.
extern CGolfLogic* gGolfLogic;
// Sets the "Green_speed" setting (the shell's); null until the shell installs it.
extern void (*gGolfSetGreenSpeed)(int speed);

// The camera the shot camera and the fly-over move; set by the game state before Init.
extern CCamera* gGolfCamera;

// The course record's hole as the running mode sees it: a negative hole is the current one (the record at
// hole base + hole offset while the current hole is -1, else current - 1), any other value a 0-based index.
// Null outside the 18 records.
CourseHole* Course_GetHole(int hole);
bool Course_GetPinPosition(int hole, Zek::Vector3& pin);
int Course_GetPar(int hole);  // -1 without a record
int Course_GetHoleValue(int hole);

// Terrain height at the point: false (point unchanged) where there is no terrain; otherwise the point
// ends on the ground.
bool DropToGround(Zek::Vector3& point);
// The pooled "Golf Cup" entity with the cup mesh, in the scene, not colliding; and its removal.
Entity* CreateCupEntity(bool active);
void DestroyCupEntity(Entity* cup);
// The horizontal unit vector of a heading in degrees (the inverse of the scene's HeadingDegrees).
Zek::Vector3 DirectionFromHeadingDegrees(float degrees);
// The signed distance of the rest from the line through the lie along the aim, measured flat: metres,
// positive to the right of the line, negative to its left; unknown without an aim.
float Shot_OfflineDistance(const Zek::Vector3& lie, const Zek::Vector3& aim, const Zek::Vector3& rest);
// 4x^3 below 0.5, else 0.5 (2x - 2)^3 + 1.
float Ease_CubicInOut(float x);

// The trees the hole's fly-over keeps clear of: the world boxes of the trees within the area, at most maxCount;
// returns how many were written. The course's own (the foliage of the zones streamed in) unless a test installs
// another; null installs the course's again.
using FlyoverTreeQuery = int (*)(const Zek::AABB& area, Zek::AABB* out, int maxCount);
void GolfLogic_SetFlyoverTrees(FlyoverTreeQuery query);
// The lowest height the fly-over's camera may take at the point's place: over a tree's crown (the footprint of
// its box widened by a margin) a margin above its top, and around it a slope down from there, so that the camera
// climbs over a tree ahead of it rather than through it and comes down behind it; never under the ground. Far
// from every tree and with no ground known, nothing (a very low height).
float Flyover_Floor(const Zek::Vector3& point);

// The keyboard meter's swing. Its power for a back swing's value: the value up to the full swing, then a
// tenth more over the quarter past it, to the meter's top power.
constexpr float kSwingMeterTopPower = 1.1f;
float SwingMeter_Power(float value);
// What the meter reads of a swing: its power as a share of the meter's range, 0 to 1.
float SwingMeter_Share(float power);
// The ball speed a keyboard swing of the club at that power asks for, mph: the club's own ball speed
// scaled by the power (the putter's is a putt's).
float SwingMeter_BallSpeedMph(int club, float power);
// The side-spin share of a side error of the meter: the test mode's whole side spin is reached at an error of
// a tenth, a strike half a window's width early or late.
constexpr float kSwingMeterSideScale = 10.0f;
// The side-spin share the test mode takes (-1 .. 1) for a side error of the meter: the error scaled, held at the
// whole share past it (the widest error, 0.4, would ask for four times the share); no number gives none.
float SwingMeter_SideShare(float side);

// The roster's current player for the shot input: false when there is none; otherwise its id in the online
// round and the id of its last finalized online stroke.
bool GolfLogic_GetCurrentPlayer(Zek::CStr& gameId, int& onlineStrokeId);
// The current player's newest stroke is still waiting for the id the service's answer gives it.
bool GolfLogic_IsStrokeIdComing();
// True while the player is logged in to the online service.
bool GolfLogic_IsOnline();
// True while a game mode runs whose step would play a shot delivered now (ShotIntakeNow): the one answer every
// mode gives, whichever provider asks.
bool GolfLogic_IsShotAwaited();
// The shot-data document for the setting "Hardware" (with shotdata_type_pc for the test mode, the serial
// sensor and unknown types) and its panel layout; null, layout unchanged, when there is none.
const char* ShotData_GuiFile(int hardware, int typePc, int& layout);
