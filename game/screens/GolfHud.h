#pragma once
// The in-game heads-up display of the screens. The golf play reaches it through its CGolfHud interface
// (game/golf/play/GolfHud.h); the screens install one instance at start-up with GolfHud_Set. It owns no GUI
// document: the running game mode hands it the game GUI in Init, and every operation looks its frames up by
// name in that document (only a few frames are kept as pointers). Operations the screens do not show yet
// stay silent (CGolfHudSilent).
//
// The members are defined in several files: GolfHud.cpp (set-up, modes, shot phases, update, messages),
// GolfHudDialogs.cpp (confirmations and message panels), GolfHudKillbox.cpp (the killbox panel),
// GolfHudShotData.cpp (the shot-data panels), GolfHudScore.cpp (score and player frames), and the files
// named at each section below.
//
// Main thread only.

#include "engine/core/ConsoleVar.h"
#include "engine/core/Str.h"
#include "game/golf/play/GolfHud.h"

struct CGolfPlayer;

namespace Zek
{
class CGui;
class CGuiFrame;
}  // namespace Zek

// Console variables of the HUD.
extern CConsoleVar gui_shotdata_bright;  // int, brightening of the swing pictures
extern CConsoleVar golf_stats;           // bool, "ShotStats" shown while a shot is awaited
extern CConsoleVar gui_online;           // bool, the web page shows the round's buttons instead of the HUD
extern CConsoleVar killbox_enabled;      // bool
extern CConsoleVar killbox_test;         // bool, the killbox panel shows the test position
extern CConsoleVar killbox_test_x;       // float
extern CConsoleVar killbox_test_y;       // float

class CGolfHudScreen : public CGolfHudSilent
{
public:
    CGolfHudScreen();
    CGolfHudScreen(const CGolfHudScreen&) = delete;
    CGolfHudScreen& operator=(const CGolfHudScreen&) = delete;

    // ---- GolfHud.cpp ----
    void Init(Zek::CGui* gui) override;
    // The game mode ends and its GUI goes: the HUD forgets the document and the frames it kept.
    void ClearDynamicFrames() override;
    void SetMode(int mode) override;
    void SetShotPhase(int phase) override;
    void Update(float dt) override;
    void ShowMessage(const char* text, int type) override;
    void ClearFocus() override;
    Zek::CGuiFrame* FindFrame(const char* name) override;
    // The frame of the game GUI that has the keyboard focus, or null.
    Zek::CGuiFrame* GetFocusFrame() const;

    // ---- GolfHudDialogs.cpp ----
    void ShowConfirm(const char* kind) override;
    void HideConfirm() override;
    const char* GetConfirmKind() const override;
    void ShowFrame(const char* name) override;
    void HideFrame(const char* name) override;
    void ShowMulligans(int left, const char* playerName) override;
    void ShowOnlineError(bool shown, int kind) override;
    void ShowClubName(const char* name) override;
    void SetGreenViewChecked(bool checked) override;
    bool IsGreenViewChecked() const override;
    void ShowCtpShotsLeft(int number) override;
    void ShowShotStats(int line, const char* title, const char* text) override;
    void WebShowHud() override;
    void WebReload() override;
    void ResetTipTimer() override;

    // ---- GolfHudKillbox.cpp ----
    void UpdateKillbox(int status, const Zek::Vector3& teePosition) override;
    void LoadKillbox();
    void UpdateKillboxPanel(Zek::CGuiFrame* killbox, int status, const Zek::Vector3& teePosition, bool shown);

    // ---- GolfHudShotData.cpp ----
    void ShowShotData(const CShotData& shot) override;
    void BuildShotDataTable(const CShotData& shot);
    void ShowBallCarry(float carry) override;
    void ShowApex(float apex) override;
    void ShowOfflineOrToPin(float offline) override;
    void ShowTotalDistance(float total, float carry, float toHole) override;
    void ShowHitPercent(float fraction) override;  // 0..1, shown as a percentage
    void ShowSwingMeter(float position, float power, int state, float side) override;

    // ---- GolfHudScore.cpp ----
    // The player, hole, distance and score frames; the carry stays hidden with hideCarry.
    void UpdateCurrentScore(bool hideCarry) override;
    // compact hides the score and moves the name to the left edge.
    void ShowPlayerFrame(bool show, bool compact) override;
    void ShowStrokeScore();
    void ShowMatchScore();
    void ShowLengthInfo(bool toPin) override;
    void ShowElevation(float factor) override;

    // ---- GolfHudLists.cpp: sign-in, closest-to-the-pin shots, result lines, top-list documents, shot list ----

    // ---- GolfHudCard.cpp: score card and hole score, second player and flag panel, lie panel, top lists,
    // arcade totals; GolfHudSwing.cpp: the swing sequence ----

    // ---- GolfHudDraw.cpp: Draw and DrawRange (the minimap itself is HudMinimap.{h,cpp}) ----

    // ---- GolfHudStatsPage.cpp: the range's statistics page ----

    // ---- Frame helpers for every panel: lookups in mGui by name with the missing-frame warning ----
    // The frame, or null (warning logged) when the GUI or the frame is missing.
    Zek::CGuiFrame* Frame(const char* name) const;
    // Shows or hides the frame; nothing when it is missing.
    void Show(const char* name, bool shown) const;
    // Writes the frame's text; nothing when it is missing.
    void SetText(const char* name, const char* text) const;

    // ---- Fields (the golf logic also writes the flags of CGolfHud) ----
    Zek::CGui* mGui = nullptr;  // the game GUI bound by Init; not owned
    int mMode = 0;              // 0 course, 1 range, 2 chipping or putting, 3 and 4 closest to the pin, 5 arcade
    int mShotPhase = 0;         // 0 or less no shot expected, 1 bottom bar, 2 a shot is awaited
    bool mCanConcede = false;
    bool mCanShowScorecard = false;
    bool mAimEnabled = false;  // "FrameAim" may be shown while a shot is awaited
    bool mScorecardWasOpen = false;
    bool mShowHoleScore = false;
    bool mSequenceSeen = false;
    bool mWarnLoft = false;
    bool mWarnBunker = false;
    bool mSequencePlaying = true;
    Zek::CGuiFrame* mShotInfoCenter = nullptr;    // "ShotInfoCenter" of the shot-data GUI
    Zek::CGuiFrame* mHitButton = nullptr;         // "HitButton", bound by Init
    Zek::CGuiFrame* mStatusMobileText = nullptr;  // "StatusMobileText", bound by Init
    Zek::CGuiFrame* mToplistFrame = nullptr;      // "Toplist", bound by SetMode
    Zek::CGuiFrame* mCtpShotsFrame = nullptr;     // "CTP_Shots", bound by SetMode
    float mHoleLength = -1.0f;                    // metres shown in "LengthInfo"
    float mOfflineDistance = 0.0f;                // metres, last sideways offset from the target line
    float mToplistTimer = 0.0f;                   // seconds into the ten-second top-list cycle
    float mPulsePhase = 0.0f;                     // radians, 0 to 2 pi
    float mSequenceTime = 0.0f;                   // seconds the swing sequence has played
    int mSequenceFrame = 0;
    float mTipTimer = 0.0f;      // seconds the tip text stays visible
    float mKillboxTimer = 0.0f;  // seconds, advanced by Update, reset and tested by the killbox panel
    Zek::CStr mConfirmKind;      // the pending confirmation kind
    Zek::TArray<Zek::CStr> mResultLines;
    Zek::TArray<Zek::CStr> mShotList;  // newest first
};

// Texts of the score frames: the name cut to 16 characters and a "." when longer; the stroke total ("E",
// "+2", "-1"); the match standing ("A/S", "3 UP", "3 DN"); the range's elevation for a factor (0.8 "2000 ft"
// .. 0.95 "500 ft", else "$$SeaLevel").
Zek::CStr HudPlayerName(const char* name);
Zek::CStr HudStrokeScoreText(int total);
Zek::CStr HudMatchScoreText(int standing);
const char* HudElevationText(float factor);
// The sum of the player's results against par over the holes before this one that the round plays.
int HudStrokeTotal(const CGolfPlayer& player, int hole);
// Holes up (above 0) or down of the first side after the holes before this one, from the second side's view
// when it plays.
int HudMatchStanding(const CGolfPlayer& first, const CGolfPlayer& second, int hole, bool secondPlays);

// The screens' HUD instance (installed at start-up).
CGolfHudScreen& GolfHudScreen_Get();
