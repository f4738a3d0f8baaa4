#pragma once
// The in-game HUD as the golf play sees it. The screens own the real HUD; the golf play reaches it only
// through this interface, so it runs headless and in tests. gGolfHud is never null: until the screens
// install theirs, a silent HUD answers (it shows nothing and keeps only the values the golf play reads
// back: the last shot record and the flags below). The recording HUD keeps every call as a text line
// for tests. Main thread only.

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/golf/course/CourseSurface.h"
#include "game/golf/play/HudValues.h"
#include "game/shotinput/ShotData.h"

namespace Zek
{
class CGui;
class CGuiFrame;
struct Color;
}  // namespace Zek

// Message frames of ShowMessage.
// The mulligan panel's count when the turn has no shot to take back: a mulligan takes back the newest shot
// of the hole, so it is offered from the turn after a shot.
constexpr int kMulligansNoShot = -2;
// ... and when the hole's newest shot was played before the round was resumed, which could not carry what taking
// it back needs.
constexpr int kMulligansBeforeResume = -3;

enum HudMessageType
{
    HUDMSG_TEXT = 0,  // "TextMessage"
    HUDMSG_INFO = 1,  // "Frame_Info"
    HUDMSG_TOP = 2,   // "TextMessageTop"
};

class CGolfHud
{
public:
    virtual ~CGolfHud() = default;

    // Set-up and per frame.
    virtual void Init(Zek::CGui* gui) = 0;
    virtual void ClearDynamicFrames() = 0;
    // 0 course round, 1 driving range, 2 chipping or putting green, 3 and 4 closest to the pin, 5 arcade.
    virtual void SetMode(int mode) = 0;
    // 0 hides the bottom bar, 2 shows the aiming frames while a shot is awaited.
    virtual void SetShotPhase(int phase) = 0;
    virtual void Update(float dt) = 0;
    virtual void UpdateKillbox(int status, const Zek::Vector3& teePosition) = 0;
    virtual void DrawPlayerInfo() = 0;
    virtual void DrawRange() = 0;
    virtual void Draw() = 0;
    virtual void DrawSwingSequence() = 0;

    // Shot data and results. An implementation must keep a copy of the record it is shown.
    virtual void ShowShotData(const CShotData& shot) = 0;
    // The copy kept by ShowShotData (an empty record before the first).
    virtual const CShotData& GetLastShot() const = 0;
    // Metres; a length the game does not know (kUnknownValue, or not above 0) reads "-" (HudValues.h).
    virtual void ShowTotalDistance(float length, float carry, float toTarget) = 0;
    virtual void ShowBallCarry(float carry) = 0;
    virtual void ShowApex(float height) = 0;
    virtual void ShowLengthInfo(bool closestToPin) = 0;
    // The rest's distance from the aim line, metres, right of it positive; kUnknownValue for a ball that
    // went into the water or back to its lie.
    virtual void ShowOfflineOrToPin(float offset) = 0;
    virtual void ShowLaunchCheck(bool show, const char* difference, const char* range, const Zek::Color& colour) = 0;
    virtual void ShowHitPercent(float fraction) = 0;
    // side: the side error fixed at the strike, -0.4 .. 0.4.
    virtual void ShowSwingMeter(float value, float power, int state, float side) = 0;
    // The turn goes to another player: the side read-outs of the last shot go back to "-" and the test
    // mode's meter to its rest, so nothing of the previous player's shot is shown as the new player's. The
    // record GetLastShot keeps stays.
    virtual void ClearShotData() = 0;
    virtual void ShowElevation(float factor) = 0;
    virtual void ShowSurface(const SurfaceInfo& surface) = 0;
    virtual void ShowTeeSurface() = 0;
    // line 0 or 1 of the statistics panel.
    virtual void ShowShotStats(int line, const char* title, const char* text) = 0;

    // Lists and messages.
    virtual void AddResultLine(const char* text) = 0;
    virtual void AddShotListLine(const char* text) = 0;
    // Null hides the frame; an empty text empties it.
    virtual void ShowMessage(const char* text, int type) = 0;
    // kind 1 no response, 3 unsuccessful, 4 unknown answer.
    virtual void ShowOnlineError(bool shown, int kind) = 0;
    // The online error box is on the screen.
    virtual bool IsOnlineErrorShown() const = 0;
    virtual void ShowClubName(const char* name) = 0;
    // left -1: the player has holed out; kMulligansNoShot: there is no shot to take back yet (the button is
    // greyed and says so, naming nobody); kMulligansBeforeResume: the shot was played before the resume (the
    // same, saying that).
    virtual void ShowMulligans(int left, const char* playerName) = 0;
    virtual void UpdateCurrentScore(bool holeFinished) = 0;
    virtual void ShowPlayerFrame(bool show, bool withScore) = 0;
    virtual void SetTopList(void* root, bool today) = 0;

    // Confirmations and panels. kind: "exit", "concede", "mulligan", "cleartop", "continuematch",
    // "dropplayer".
    virtual void ShowConfirm(const char* kind) = 0;
    virtual void HideConfirm() = 0;
    // The pending kind; empty when none.
    virtual const char* GetConfirmKind() const = 0;
    virtual void ShowFrame(const char* name) = 0;
    virtual void HideFrame(const char* name) = 0;
    virtual void HideStatsPage() = 0;
    virtual void BuildStatsPage(const void* statistics) = 0;
    // The selected row or -1; clears the selection.
    virtual int GetSelectedStatsRow() = 0;
    virtual void StatsPageBack() = 0;
    virtual void StatsPageForward() = 0;
    // The range mode's shots go away (its exit): the page drops them when they are the ones it was given.
    virtual void ForgetStatsShots(const void* statistics) = 0;
    virtual void HideScorecard() = 0;
    virtual void OnSwingSequenceButton(const char* name) = 0;
    virtual void ResetTipTimer() = 0;
    virtual void SetGreenViewChecked(bool checked) = 0;
    // The green-view check box as the player left it.
    virtual bool IsGreenViewChecked() const = 0;
    virtual void ClearFocus() = 0;
    virtual bool IsRightHandChecked() const = 0;
    // front 0, mid 1, back 3.
    virtual int GetSelectedTee() const = 0;
    virtual void ShowSignIn(bool show, int tee) = 0;
    // The name typed in the sign-in frame; hides the frame; true when the name is not empty.
    virtual bool ReadSignInName(Zek::CStr& name, bool flag) = 0;
    virtual void ResetCtpShots() = 0;
    // best: metres; below 0 (the contests' -1) or kUnknownValue while there is none.
    virtual void ShowCtpShots(float best, int shotsTaken, int tries) = 0;
    virtual void ShowCtpShotsLeft(int number) = 0;
    virtual void WebShowHud() = 0;
    virtual void WebReload() = 0;
    // The HUD's frame of that name (the hit button, a player's drop button), or null when there is none.
    virtual Zek::CGuiFrame* FindFrame(const char* name) = 0;

    void SetPuttingFlag(bool on) { mPutting = on; }
    void SetCtpFlag(bool on) { mClosestToPin = on; }
    // The centre panel ("ShotInfoCenter") of the shot-data document the running game mode loaded, or null
    // while there is none. The game mode owns the document; the HUD only writes the panel's frames.
    void SetShotInfoCenter(Zek::CGuiFrame* frame) { mShotInfoCenter = frame; }

    // The shot-data panel (the game mode's shot-data document with the swing pictures) is drawn and takes
    // clicks: after a shot, but never over what the player must read first, each of which it would cover in
    // part at some window size: the online error box and an open question ("Leave the round?" asked just as a
    // ball comes to rest), which are answered with their buttons, and the notice of a shot not played, for its
    // few seconds. The panel comes back when they have gone.
    bool IsShotDataPanelShown() const
    {
        const char* question = GetConfirmKind();
        return mShotDataShown && !IsOnlineErrorShown() && !(question && question[0]) && !mShotNoticeShown;
    }

    // Flags the golf logic writes and the HUD reads.
    bool mScorecardShown = false;
    bool mShotDataShown = false;
    // Set by the golf logic while the notice of a shot not played shows ("Frame_Info").
    bool mShotNoticeShown = false;
    bool mMulliganAllowed = false;
    bool mFarPin = false;
    float mTotalDistance = 0.0f;  // of the last shot, metres
    bool mFlagInfo = false;
    bool mRangeCircle = false;
    bool mEvent = false;
    bool mStatsPageOpen = false;
    bool mPutting = false;       // putting mode is on
    bool mClosestToPin = false;  // a closest-to-the-pin contest runs
    // Set by SetShotInfoCenter.
    Zek::CGuiFrame* mShotInfoCenter = nullptr;
    // Set by the course game while it waits for a shot: "Concede" may be used; "Scorecard" and "DropPlayer"
    // also while the score card is open, to close it again.
    bool mCanConcede = false;
    bool mCanShowScorecard = false;
    // Set while the turn waits for its shot: "DropPlayer" may be used.
    bool mCanDropPlayer = false;
    // Set by the course game while its round is over: nothing of the last ball (its lie) stays on show.
    bool mRoundOver = false;
    // Set by the course game while it shows the score of the hole just finished.
    bool mShowHoleScore = false;
    // The loft and bunker warnings pulse while set; no game mode sets them yet.
    bool mWarnLoft = false;
    bool mWarnBunker = false;
};

// Shows nothing. Keeps the last shot record and answers every question with "nothing there".
class CGolfHudSilent : public CGolfHud
{
public:
    void Init(Zek::CGui*) override {}
    void ClearDynamicFrames() override {}
    void SetMode(int) override {}
    void SetShotPhase(int) override {}
    void Update(float) override {}
    void UpdateKillbox(int, const Zek::Vector3&) override {}
    void DrawPlayerInfo() override {}
    void DrawRange() override {}
    void Draw() override {}
    void DrawSwingSequence() override {}
    void ShowShotData(const CShotData& shot) override { mLastShot = shot; }
    const CShotData& GetLastShot() const override { return mLastShot; }
    void ShowTotalDistance(float, float, float) override {}
    void ShowBallCarry(float) override {}
    void ShowApex(float) override {}
    void ShowLengthInfo(bool) override {}
    void ShowOfflineOrToPin(float) override {}
    void ShowLaunchCheck(bool, const char*, const char*, const Zek::Color&) override {}
    void ShowHitPercent(float) override {}
    void ShowSwingMeter(float, float, int, float) override {}
    void ClearShotData() override {}
    void ShowElevation(float) override {}
    void ShowSurface(const SurfaceInfo&) override {}
    void ShowTeeSurface() override {}
    void ShowShotStats(int, const char*, const char*) override {}
    void AddResultLine(const char*) override {}
    void AddShotListLine(const char*) override {}
    void ShowMessage(const char*, int) override {}
    void ShowOnlineError(bool, int) override {}
    bool IsOnlineErrorShown() const override { return false; }
    void ShowClubName(const char*) override {}
    void ShowMulligans(int, const char*) override {}
    void UpdateCurrentScore(bool) override {}
    void ShowPlayerFrame(bool, bool) override {}
    void SetTopList(void*, bool) override {}
    void ShowConfirm(const char*) override {}
    void HideConfirm() override {}
    // Nothing was asked, so nothing is pending.
    const char* GetConfirmKind() const override { return ""; }
    void ShowFrame(const char*) override {}
    void HideFrame(const char*) override {}
    void HideStatsPage() override {}
    void BuildStatsPage(const void*) override {}
    int GetSelectedStatsRow() override { return -1; }
    void StatsPageBack() override {}
    void StatsPageForward() override {}
    void ForgetStatsShots(const void*) override {}
    void HideScorecard() override {}
    void OnSwingSequenceButton(const char*) override {}
    void ResetTipTimer() override {}
    void SetGreenViewChecked(bool checked) override { mGreenViewChecked = checked; }
    bool IsGreenViewChecked() const override { return mGreenViewChecked; }
    void ClearFocus() override {}
    bool IsRightHandChecked() const override { return true; }
    int GetSelectedTee() const override { return 1; }
    void ShowSignIn(bool, int) override {}
    // No frame, so no name was typed.
    bool ReadSignInName(Zek::CStr& name, bool) override
    {
        name.Clear();
        return false;
    }
    void ResetCtpShots() override {}
    void ShowCtpShots(float, int, int) override {}
    void ShowCtpShotsLeft(int) override {}
    void WebShowHud() override {}
    void WebReload() override {}
    Zek::CGuiFrame* FindFrame(const char*) override { return nullptr; }

protected:
    CShotData mLastShot;
    bool mGreenViewChecked = false;
};

// Records every call as one line "Name arg arg ..." (floats with two decimals, texts as given, a null
// text as "(null)"), keeps the texts the tests look for, and answers questions from fields a test sets.
class CGolfHudRecorder : public CGolfHudSilent
{
public:
    void Init(Zek::CGui* gui) override;
    void SetMode(int mode) override;
    void SetShotPhase(int phase) override;
    void UpdateKillbox(int status, const Zek::Vector3& teePosition) override;
    void ShowShotData(const CShotData& shot) override;
    void ShowTotalDistance(float length, float carry, float toTarget) override;
    void ShowBallCarry(float carry) override;
    void ShowApex(float height) override;
    void ShowLengthInfo(bool closestToPin) override;
    void ShowOfflineOrToPin(float offset) override;
    void ShowLaunchCheck(bool show, const char* difference, const char* range, const Zek::Color& colour) override;
    void ShowHitPercent(float fraction) override;
    void ShowSwingMeter(float value, float power, int state, float side) override;
    void ClearShotData() override;
    void ShowElevation(float factor) override;
    void ShowSurface(const SurfaceInfo& surface) override;
    void ShowTeeSurface() override;
    void ShowShotStats(int line, const char* title, const char* text) override;
    void AddResultLine(const char* text) override;
    void AddShotListLine(const char* text) override;
    void ShowMessage(const char* text, int type) override;
    void ShowOnlineError(bool shown, int kind) override;
    bool IsOnlineErrorShown() const override { return mOnlineErrorKind != 0; }
    void ShowClubName(const char* name) override;
    void ShowMulligans(int left, const char* playerName) override;
    void UpdateCurrentScore(bool holeFinished) override;
    void ShowPlayerFrame(bool show, bool withScore) override;
    void ShowConfirm(const char* kind) override;
    void HideConfirm() override;
    const char* GetConfirmKind() const override { return mConfirmKind.GetBuffer(); }
    void ShowFrame(const char* name) override;
    void HideFrame(const char* name) override;
    void HideScorecard() override;
    bool IsRightHandChecked() const override { return mRightHand; }
    int GetSelectedTee() const override { return mSelectedTee; }
    void ShowSignIn(bool show, int tee) override;
    bool ReadSignInName(Zek::CStr& name, bool flag) override;
    void ShowCtpShots(float best, int shotsTaken, int tries) override;
    void ShowCtpShotsLeft(int number) override;
    // From the GUI a test gives it (mFrames), else none.
    Zek::CGuiFrame* FindFrame(const char* name) override;

    // Every call, oldest first.
    Zek::TArray<Zek::CStr> mCalls;
    // What the frames show now: the message of each type (empty when hidden), the two statistics lines.
    Zek::CStr mMessage[3];
    bool mMessageShown[3] = {false, false, false};
    Zek::CStr mStatsTitle[2];
    Zek::CStr mStatsText[2];
    int mOnlineErrorKind = 0;  // the last kind shown, 0 when none
    Zek::CStr mConfirmKind;
    // Answers a test sets.
    bool mRightHand = true;
    int mSelectedTee = 1;
    Zek::CStr mSignInName;
    Zek::CGui* mFrames = nullptr;

    // The number of recorded lines that start with the text.
    int Count(const char* prefix) const;
    void Clear();

private:
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Never null: the silent HUD until GolfHud_Set installs another.
extern CGolfHud* gGolfHud;
// Installs the HUD; null reinstalls the silent one.
void GolfHud_Set(CGolfHud* hud);

// With imperial units distances near the pin show in feet instead of yards (cleared when a game mode starts
// and when the main menu opens; set by the closest-to-the-pin, range and arcade modes).
extern bool gDistanceInFeet;
