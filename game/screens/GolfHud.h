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
#include "engine/core/Xml.h"
#include "game/golf/play/GolfHud.h"

#include <functional>
#include <vector>

struct CGolfPlayer;
class Texture;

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
    // "Error" is shown.
    bool IsOnlineErrorShown() const override;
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
    // Every frame: a shot source that cannot reach its device at all (GetFaultText) says why on the status line.
    void ShowSourceFault();

    // ---- GolfHudShotData.cpp ----
    void ShowShotData(const CShotData& shot) override;
    void BuildShotDataTable(const CShotData& shot);
    void ShowBallCarry(float carry) override;
    void ShowApex(float apex) override;
    void ShowOfflineOrToPin(float offline) override;
    void ShowTotalDistance(float total, float carry, float toHole) override;
    void ClearShotData() override;
    // The test mode's side chip beside the swing button ("SpinText" on "SpinBack"), hidden while empty.
    void ShowSpinChip(const char* text);

    // ---- GolfHudScore.cpp ----
    // The player, hole, distance and score frames; the carry stays hidden with hideCarry.
    void UpdateCurrentScore(bool hideCarry) override;
    // compact hides the score and moves the name to the left edge.
    void ShowPlayerFrame(bool show, bool compact) override;
    void ShowStrokeScore();
    void ShowMatchScore();
    void ShowLengthInfo(bool toPin) override;
    void ShowElevation(float factor) override;
    // The range's "ToFlag": the distance from the ball's lie to the range's target (nothing without one).
    void ShowRangeTargetDistance();

    // ---- GolfHudLists.cpp: sign-in, closest-to-the-pin shots, result lines, top-list documents, shot list;
    // the lie panel, the top-list panel and the arcade totals ----
    // Opens "Frame_SignIn" with an empty name; the hand from "DefaultHandRight"; tee 0 front, 1 mid, 2 and 3 back.
    void ShowSignIn(bool showNumShots, int tee) override;
    // The typed name; hide closes the frame at once. True (and the frame closed) when the name is not empty.
    bool ReadSignInName(Zek::CStr& name, bool hide) override;
    // True when "CheckBoxRightHand" is checked or missing.
    bool IsRightHandChecked() const override;
    // 1 mid, else 3 back, else 0 front, else 1.
    int GetSelectedTee() const override;
    void AddResultLine(const char* text) override;
    void ResetCtpShots() override;
    void ShowCtpShots(float best, int shots, int total) override;
    // Keeps a copy of the element (a Zek::CXmlNode*) as list 0 (best ever) or, with second, list 1 (today).
    void SetTopList(void* element, bool second) override;
    // Newest first; the newest five show in "FrameShotList".
    void AddShotListLine(const char* text) override;
    void ShowSurface(const SurfaceInfo& surface) override;
    void ShowTeeSurface() override;
    // Fills "Toplist" from today's list or the best-ever list; nothing when that list is the one shown last.
    void ShowTopList(bool today);
    // The arcade players' names, result lines and totals, drawn with the font renderer (mode 5, more than one
    // player; called by Draw).
    void DrawArcadeTotals();

    // ---- GolfHudSwing.cpp: the swing pictures of the last shot and the top view of the impact ----
    // Draws while the shot-data layout is 0 (the layout with the swing pictures); called by Draw/DrawRange
    // and the golf logic's overlay.
    void DrawSwingSequence() override;
    // DrawSwingSequence without its final flush: the primitives stay in the 2D batch. True when the impact
    // view was queued (DrawSwingSequence then flushes the batch).
    bool QueueSwingSequence();
    // "FrameSeqStop", "FrameSeqPlay", "FrameSeqBwd", "FrameSeqFwd"; any other name does nothing.
    void OnSwingSequenceButton(const char* name) override;
    // The keyboard test mode's meter ("HitPcInterface"): one reading of the swing, its marker and its label on
    // the bar at every value the swing takes, the side of the shot it struck shown while its follow-through
    // holds, nothing of an earlier swing at rest.
    void ShowHitPercent(float fraction) override;  // 0..1, shown as a percentage
    void ShowSwingMeter(float position, float power, int state, float side) override;

    // Fields of the lists and the swing panel.
    Zek::CStr mTopListText0;  // the text list 0 (best ever) was last parsed from
    Zek::CStr mTopListText1;  // the same for list 1 (today's best)
    Zek::CXmlDocument mTopList0;
    Zek::CXmlDocument mTopList1;
    bool mShownTopList = false;  // the list "Toplist" shows: true today's best, false best ever
    // The swing pictures of the last shot (loaded by the shot-data panels, played by GolfHudSwing.cpp).
    Zek::TArray<Texture*> mSwingTextures;

    // ---- GolfHudCard.cpp: score card and hole score, second player and flag panel, lie panel, top lists,
    // arcade totals; GolfHudSwing.cpp: the swing sequence ----
    // Shows or hides "FullScoreCard"; showing rebuilds its rows from the roster and the course.
    void ShowFullScorecard(bool show);
    // Ends the card's back under the rows it holds, and makes a click on the card close it as its button does.
    void FitScorecardToRows(int rows, int rowHeight);
    // The overlay of the hole just finished: one line per player (name, score term, total against par).
    // Draws nothing before a hole is finished.
    void DrawHoleScore();
    // Draws the frame and its children now, moved down by dy pixels; its position is put back after.
    void DrawFrameAtOffset(const char* name, int dy);
    void HideScorecard() override;
    // "FramePlayer2" (who plays next, and where) and "FlagInfo" (height to the pin, placed above the flag).
    void DrawPlayerInfo() override;

    // ---- GolfHudDraw.cpp: Draw and DrawRange (the minimap itself is HudMinimap.{h,cpp}) ----
    // Once per frame after the scene and the game GUI: which round buttons may be used, the score card
    // opened or closed, the warnings placed and pulsing, the hole score, the top lists or arcade totals, the
    // minimap, and last the web page while online and the cursor. Every game mode but the target game.
    void Draw() override;
    // The driving range's frame, after Draw: its view frame, the swing sequence, the web page and cursor.
    void DrawRange() override;
    // The steps both begin with: score card, buttons, top-view controls, flag panel.
    void DrawCommonFrames();
    // The steps both end with: the open questions over everything drawn, the web page over the game while
    // online, the cursor, the flush.
    void DrawFinish();
    // The open question and the error box drawn again over what the HUD drew after the GUI.
    void DrawDialogsOnTop();
    // "WarningLoft" and "WarningBunker" placed over the ball (or at the top when seen from the ball), pulsing
    // while their flag is set.
    void DrawWarnings();
    // The questions and the error box ("Frame_Confirm", "Error") where their document puts them, or, while
    // the score card is open and they would lie over it, under the card (else over it); where neither leaves
    // room, the card steps back until the question is answered. A question never hides the card's holes.
    void PlaceDialogsClearOfTheCard();

    // ---- GolfHudStatsPage.cpp: the range's statistics page ----
    // Opens and fills the page; a given array of the range's shots (Zek::TArray<RangeShotRecord>) is
    // remembered and the page goes back to the first, null rebuilds from the remembered shots.
    void BuildStatsPage(const void* shots) override;
    void HideStatsPage() override;
    // The shot index of the selected row, or -1; the list's selection is cleared.
    int GetSelectedStatsRow() override;
    void StatsPageBack() override { ScrollStatsPage(-1); }
    void StatsPageForward() override { ScrollStatsPage(1); }
    void ForgetStatsShots(const void* shots) override;
    // Turns by pages, wrapping at both ends, and rebuilds.
    void ScrollStatsPage(int pages);
    // Every frame from Update: whether the page is open, the selected row and the club filter.
    void PollStatsPage();
    // Every frame from Update: the notice of a shot not played hugs the text it shows now (GolfHud.cpp).
    void FitNoticeToText();

    // ---- GolfHudValues.cpp: the texts that read in the player's unit ----
    using ValueText = std::function<Zek::CStr()>;
    // Writes the text compose gives into the frame, and writes it again whenever the unit it reads in changes
    // (HudValue_UnitKey), until something else is written there. Every text of the HUD that holds a distance
    // or names a distance's unit goes through here, so none is left in another unit than the player's.
    void SetValueText(Zek::CGuiFrame* frame, ValueText compose);
    void SetValueText(const char* name, ValueText compose);
    // Run by Update: when the unit changed since the last frame, RewriteValueTexts.
    void FollowUnit();
    // Every value text still standing is written again in the unit of now; the panels built from values (the
    // statistics page, the score card) are built again. The texts of frames that have gone (a document
    // unloaded, a list's rows built anew) or that show something else now are forgotten.
    void RewriteValueTexts();
    // Forgets every value text (the document they stand in goes).
    void ForgetValueTexts();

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
    bool mAimEnabled = false;  // "FrameAim" may be shown while a shot is awaited
    bool mScorecardWasOpen = false;
    // Whether the minimap's frame was shown when the card opened: the card hides it and gives it back.
    bool mMapShownUnderCard = false;
    // The card closed in this frame.
    bool mCardClosing = false;
    // The round's end as the lie panel last followed it.
    bool mRoundOverShown = false;
    bool mSequenceSeen = false;
    bool mSequencePlaying = true;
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
    int mShotsShown = 0;       // shots ShowShotData has shown since Init
    int mShotsAtStrike = -1;   // mShotsShown when the keyboard meter last struck; -1 before a strike
    float mTipTimer = 0.0f;      // seconds the tip text stays visible
    int mSidePanelHole = 0;      // the course hole the side panel and the lie panel show; 0 none yet
    // The text and the window height the notice was last fitted to; empty before its first fit.
    Zek::CStr mNoticeFitText;
    int mNoticeFitHeight = 0;
    float mKillboxTimer = 0.0f;  // seconds, advanced by Update, reset and tested by the killbox panel
    Zek::CStr mConfirmKind;      // the pending confirmation kind
    // The dialogs moved clear of the score card, with the places their document gave them; the card hidden
    // while a dialog that found no room beside it waits.
    struct MovedDialog
    {
        bool moved = false;
        Zek::Vector2 key{0.0f, 0.0f};
    };
    MovedDialog mMovedDialogs[2];
    bool mCardStepsBack = false;
    Zek::TArray<Zek::CStr> mResultLines;
    Zek::TArray<Zek::CStr> mShotList;  // newest first
    // The value texts and what each last wrote; the unit key they were written in (-1 before Init).
    struct ValueTextEntry
    {
        Zek::CGuiFrame* frame;
        ValueText compose;
        Zek::CStr written;
    };
    std::vector<ValueTextEntry> mValueTexts;
    int mUnitKey = -1;
};

// Texts of the score frames: the name cut to 16 characters and a "." when longer; the stroke total ("E",
// "+2", "-1"); the match standing ("A/S", "3 UP", "3 DN"); the range's elevation for a factor (0.8 "2000 ft"
// .. 0.95 "500 ft", else "$$SeaLevel").
Zek::CStr HudPlayerName(const char* name);
Zek::CStr HudStrokeScoreText(int total);
Zek::CStr HudMatchScoreText(int standing);
Zek::CStr HudElevationText(float factor);
// The player's panel's lines: "$$ToPin: " and the way to the pin (FormatToPin), "$$Distance: " and a shot's
// length so far, "$$Carry: " and its carry (FormatShotLength; "-" for a length not known).
Zek::CStr ToPinText(float metres, bool onGreen);
// "$$c_Strokes: " and the player's strokes on the hole, or "$$c_OnTee" before the first.
Zek::CStr StrokesText(const CGolfPlayer& player);
Zek::CStr ShotDistanceText(float metres);
Zek::CStr CarryText(float metres);
// The sum of the player's results against par over the holes before this one that the round plays.
int HudStrokeTotal(const CGolfPlayer& player, int hole);
// Holes up (above 0) or down of the first side after the holes before this one, from the second side's view
// when it plays.
int HudMatchStanding(const CGolfPlayer& first, const CGolfPlayer& second, int hole, bool secondPlays);
// The current player's result on the current hole for the course game's messages: the score term ("Par",
// "Birdie", ...) once the hole is finished, "In play" before (GolfHudCard.cpp).
void HoleScoreText(Zek::CStr& text);
// The score card's colour of a hole's score against par (-2 gold .. +2 dark blue, grey beyond).
Zek::Color ScoreCardColour(int score);
// Where the keyboard meter's marker stands for a value of the swing (-0.5 .. 1.25, other values taken at the
// nearer end): a share of the meter's width for its left edge, before it is kept on the bar.
float SwingMeter_MarkerPosition(float value);
// The colour of the box a total against par stands on in the hole score: green even, blue over, red under.
Zek::Color ScoreTotalColour(int total);
// The index of the hole the hole score shows while the round is at this hole: the last hole of the round
// before it; -1 before any.
int HoleScoreIndex(int currentHole);
// The two lines of "FramePlayer2" for the next player, dist metres from the pin, lying on that surface.
Zek::CStr NextPlayerLine(const CGolfPlayer& player, float dist, const SurfaceInfo& surface, Zek::CStr& line2);
// "HeightDiff": the pin dh metres above (below when negative) the ball.
Zek::CStr HeightDiffText(float dh, bool onGreen);
// Where "FlagInfo" goes, its top-left corner in pixels from the top-left of the screen, for the point above
// the flag projected there (same measure) in this HUD mode; always 10 pixels or more inside the top, left and
// bottom edges and 250 inside the right one.
Zek::Vector2i FlagInfoPlacement(const Zek::Vector2& projected, const Zek::Vector2i& size, const Zek::Vector2i& screen,
                                int hudMode);

// The screens' HUD instance (installed at start-up).
CGolfHudScreen& GolfHudScreen_Get();
