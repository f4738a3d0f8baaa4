/*
 * Drives the in-game HUD by finding frames by name in the GUI document bound by Init, then
 * showing, hiding, filling and moving them. Init comes first and puts the frames and the per-game
 * state back to a known start. SetMode then picks what a mode shows, and SetShotPhase switches the
 * shot-time frames according to the mode stored there. Update runs once per frame and handles
 * timers, the tip, the aim marker and the size of the notice that ShowMessage fills.
 * ClearDynamicFrames ends the cycle by dropping the document and the kept pointers.
 */
#include "game/screens/GolfHud.h"

#include "engine/core/Color.h"
#include "engine/core/Localization.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/FontRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/CourseGame.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/WebGui.h"
#include "game/screens/GolfHudShotData.h"
#include "game/screens/Settings.h"

CConsoleVar gui_shotdata_bright("gui_shotdata_bright", 32, 1, 0);
CConsoleVar golf_stats("golf_stats", false);
CConsoleVar gui_online("gui_online", false);
CConsoleVar killbox_enabled("killbox_enabled", true);
CConsoleVar killbox_test("killbox_test", false);
CConsoleVar killbox_test_x("killbox_test_x", 0.0f, 1.0f, 0.0f);
CConsoleVar killbox_test_y("killbox_test_y", 0.0f, 1.0f, 0.0f);

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kToplistCycle = 10.0f;
constexpr int kToplistRows = 10;

// One instance serves every game mode, so its fields outlive a document; that is why Init resets
// so many of them.
CGolfHudScreen gScreenHud;

// The frames a mode other than the course round hides.
const char* const kRoundOnlyFrames[] = {"DropPlayer", "Mulligan",    "Concede",      "Scorecard", "LengthInfo",
                                        "CarryInfo",  "FramePlayer", "FramePlayer2", "TopView",   "CheckBoxGreenView"};
// The buttons the web page shows instead of the HUD in an online round.
const char* const kWebPageFrames[] = {"DropPlayer",   "Mulligan",    "Concede",       "Scorecard",     "FramePlayer",
                                      "FramePlayer2", "Toplist",     "CTP_Shots",     "FrameNumShots", "Restart",
                                      "ClearTop",     "BottomFrame", "SettingsFrame", "Exit"};
}  // namespace

CGolfHudScreen& GolfHudScreen_Get()
{
    return gScreenHud;
}

CGolfHudScreen::CGolfHudScreen()
{
    // Inherited field, hence assigned in the body; Init sets it again for each document.
    mRangeCircle = true;
}

Zek::CGuiFrame* CGolfHudScreen::Frame(const char* name) const
{
    // With no GUI bound or a null name the result is null, which turns Show and SetText into
    // no-ops. The last argument asks for the missing-frame warning.
    return mGui && name ? mGui->FindFrame(name, Zek::GUI_ANY, true) : nullptr;
}

void CGolfHudScreen::Show(const char* name, bool shown) const
{
    if (Zek::CGuiFrame* frame = Frame(name))
        frame->SetVisible(shown);
}

void CGolfHudScreen::SetText(const char* name, const char* text) const
{
    if (Zek::CGuiFrame* frame = Frame(name))
        frame->SetText(text);
}

Zek::CGuiFrame* CGolfHudScreen::FindFrame(const char* name)
{
    // Same lookup as Frame but without the warning, for callers to whom a missing frame is
    // acceptable or already reported.
    return mGui && name ? mGui->FindFrame(name, Zek::GUI_ANY, false) : nullptr;
}

void CGolfHudScreen::Init(Zek::CGui* gui)
{
    // Bound before anything else, because every lookup below goes through mGui.
    mGui = gui;
    ForgetValueTexts();
    // Frames of the document before: the new mode binds its own (SetMode, ResetCtpShots).
    mToplistFrame = nullptr;
    mCtpShotsFrame = nullptr;
    // Update compares this with the round's hole; 0 stands for none yet, so the first Update of a
    // course round resets the side panel and shows the tee surface.
    mSidePanelHole = 0;
    // A question still open when the last game ended (an exit asked twice) has no dialog in this document:
    // left pending it would hold back every button of the new game.
    mConfirmKind.Clear();
    // The dialogs of a new document stand where it puts them.
    for (MovedDialog& moved : mMovedDialogs)
        moved = MovedDialog();
    mCardStepsBack = false;
    for (const char* name : {"TextMessage", "FullScoreCard", "HoleScore", "CurrentScore", "ConnectionStatus"})
        Show(name, false);
    for (const char* name :
         {"BallCarry", "BallSpeed", "LaunchAngle", "Azimuth", "BackSpin", "SideSpin", "SI_TotalDist", "SI_Apex"})
        SetText(name, "-");
    for (const char* name : {"MapFrame", "ShotviewFrame", "Frame_SignIn", "Frame_Confirm", "FlagInfo", "WarningLoft",
                             "WarningBunker", "Toplist", "CTP_Shots", "FrameSelClub", "FrameBottom", "FrameSelTarget",
                             "FrameSelElevation", "FrameClearTraces", "FrameView", "FrameAim", "FrameShotList"})
        Show(name, false);
    // These two pointers belong to the document and hold only until ClearDynamicFrames or the next
    // Init.
    mHitButton = Frame("HitButton");
    mStatusMobileText = Frame("StatusMobileText");
    // Called before "Killbox" is hidden further down, so that later call has the last word and the
    // panel starts hidden.
    UpdateKillbox(4, Zek::Vector3(0.0f, 0.0f, 0.0f));
    for (const char* name : {"TipText", "TurnLeft", "TurnRight", "FramePlayer2", "RangeCircleStats", "FrameLeaderboard",
                             "ButtonLeaderboard", "ShowStats", "StatsPage", "Player_A", "Player_B", "FrameNumShots",
                             "OpenHelp", "HitPercent"})
        Show(name, false);
    mScorecardShown = false;
    mAimEnabled = false;
    mTipTimer = 0.0f;
    mShotList.Clear();
    mShotDataShown = false;
    for (const char* name :
         {"HitButton", "HitPcInterface", "Killbox", "EventName", "ButtonLeaderboardCode", "ButtonLeaderboardExit"})
        Show(name, false);
    if (Zek::CGuiFrame* dropTemplate = FindFrame("DropPlayerTemplate"))
        dropTemplate->SetVisible(false);
    Show("ShotStats", false);
    ShowSpinChip("");
    mEvent = false;
    Show("FrameCourseInfo", false);
    mRangeCircle = true;
    // Overwrites any value set earlier from the console. SetShotPhase reads it to decide whether
    // the web page replaces the HUD's buttons.
    gui_online.SetBool(GolfLogic_IsOnline());
}

void CGolfHudScreen::ClearDynamicFrames()
{
    // The pictures of the mode's last shot go with it (and before the resources are counted at the end).
    ShotData_ReleaseSwingPictures(mSwingTextures);
    ForgetValueTexts();
    // From here Frame and FindFrame return null, so a Show or SetText that arrives before the next
    // Init changes nothing.
    mGui = nullptr;
    mHitButton = nullptr;
    mStatusMobileText = nullptr;
    mToplistFrame = nullptr;
    mCtpShotsFrame = nullptr;
    mShotInfoCenter = nullptr;
}

void CGolfHudScreen::SetMode(int mode)
{
    mMode = mode;
    const bool online = GolfLogic_IsOnline();
    // Mode 0, the course round, skips this block and keeps the round frames as they stand; mode 2
    // gets only the part common to all five.
    if (mode >= 1 && mode <= 5)
    {
        for (const char* name : kRoundOnlyFrames)
            Show(name, false);
        Show("ShowStats", mode == 1 && !online);
        // Init clears mEvent, so it has to be set between Init and SetMode for this text to
        // appear.
        Show("EventText", mEvent);
        if (mode == 1)
        {
            Show("FrameSelTarget", true);
            Show("FrameClearTraces", true);
            Show("FrameView", true);
            Show("ShotInfo", gSettings.ShowSideShotdata);
            Show("FrameSelElevation", online);
            Show("FrameCourseInfo", false);
            Show("RangeCircleStats", mRangeCircle);
        }
    }

    const bool closestToPin = mode == 3 || mode == 4;
    // Arcade uses the top list only with a single player; with more, DrawArcadeTotals draws the
    // players' totals instead.
    if (closestToPin || (mode == 5 && gArcadePlayerNames.Count() == 1))
    {
        Show("ShotInfo", false);
        Show("Toplist", true);
        Show("CTP_Shots", closestToPin);
        Show("FrameNumShots", true);
        mToplistFrame = Frame("Toplist");
        mCtpShotsFrame = Frame("CTP_Shots");
        // The document supplies one row as a pattern, and the ten rows are copies of it. Rows are
        // added on each call, so one call per bound document keeps their names unique.
        Zek::CGuiFrame* rowTemplate = mToplistFrame ? mToplistFrame->FindChild("Template", Zek::GUI_ANY) : nullptr;
        if (rowTemplate)
        {
            const Zek::Vector2i pos = rowTemplate->GetPosPixels();
            const Zek::Vector2i size = rowTemplate->GetSizePixels();
            const int width = mToplistFrame->GetSizePixels().x - 10;
            for (int i = 0; i < kToplistRows; ++i)
            {
                Zek::CGuiFrame* row = rowTemplate->Duplicate();
                if (!row)
                    continue;
                Zek::CStr name;
                name.Format("Row%d", i);
                row->SetName(name.GetBuffer());
                // The row gets its parent before its pixel size and position, since a frame's
                // place and size are kept as fractions of its parent's.
                Zek::CGuiFrame::AddChild(mToplistFrame, row);
                row->SetSizePixels(Zek::Vector2i(width, row->GetSizePixels().y));
                // Rows stack downwards by the template's height: with the template at y 40 and 20
                // pixels high, Row3 stands at 40 + 3 * 20 = 100.
                row->SetPosPixels(Zek::Vector2i(pos.x, pos.y + i * size.y));
            }
            // Row0 takes exactly the template's place, so the template must not stay visible under
            // it.
            rowTemplate->SetVisible(false);
        }
        mToplistTimer = 0.0f;
        // ShowTopList does nothing for the list it showed last, and that memory outlives the
        // document. Asking for both lists in turn guarantees the new rows get filled, and ends on
        // today's list.
        ShowTopList(false);
        ShowTopList(true);
    }

    if (Zek::CGuiFrame* selClub = Frame("FrameSelClub"))
    {
        const Zek::Vector2 key = selClub->GetPosKey();
        // Only the horizontal key depends on the mode; the document's vertical place is kept.
        selClub->SetPosKey(Zek::Vector2(mode == 1 ? 0.025f : 0.1f, key.y));
    }
    const bool contest = mode >= 3 && mode <= 5;
    Show("Restart", contest);
    Show("ClearTop", contest);
    Show("Tracker_Status", false);
    mTipTimer = 0.0f;
    Show("Shape", false);
}

void CGolfHudScreen::SetShotPhase(int phase)
{
    // Phase 1 shows the bottom bar and the swing control; only phase 2 also brings up the frames
    // for preparing a shot. Phase 0 or less hides both groups.
    const bool active = phase >= 1;
    const bool awaited = phase == 2;
    const bool sideData = gSettings.ShowSideShotdata;
    const int hardware = gSettings.Hardware;
    const bool online = GolfLogic_IsOnline();

    Show("FrameBottom", active);
    // A first value only: the mode branches below override it, so they have to stay after this
    // line.
    Show("ShotInfo", active && sideData);

    Show("HitButton", active && hardware != 0);
    // Looked up without the warning, because the Show just above has already reported a missing
    // "HitButton".
    if (Zek::CGuiFrame* hit = FindFrame("HitButton"))
        if (Zek::CGuiFrame* mobile = hit->FindChild("FrameMobile", Zek::GUI_ANY))
            mobile->SetVisible(hardware == 7);
    // Hardware 0 uses this panel and any other value the button, so the two are never requested
    // together.
    Show("HitPcInterface", active && hardware == 0);

    Show("FrameSelClub", awaited);
    Show("Shape", false);
    Show("FrameAim", awaited && mAimEnabled);

    if (mMode == 1)
    {
        Show("FrameSelTarget", awaited);
        Show("FrameClearTraces", awaited);
        Show("FrameView", awaited);
        Show("FrameSelElevation", online);
        // On the range the side data goes away as soon as the shot is no longer awaited, whereas
        // the general rule keeps it through phase 1.
        Show("ShotInfo", awaited && sideData);
    }
    else if (mMode == 3 || mMode == 4)
    {
        // Stays hidden in every phase here, as SetMode left it when it opened the top list.
        Show("ShotInfo", false);
    }

    Show("TurnLeft", active);
    Show("TurnRight", active);
    if (mMode == 0)
    {
        Show("FramePlayer", active);
        Show("FramePlayer2", active && gPlayerRoster.mNext != nullptr);
    }

    Show("ShotStats", awaited && golf_stats.GetBool());
    // Update reads the stored phase to know when "FrameAim" has to follow the ball.
    mShotPhase = phase;

    if (online)
    {
        if (gOnlineRoundKind == 2)
        {
            Show("DropPlayer", false);
            Show("Scorecard", false);
        }
        // Must come last: several of these frames, such as "FramePlayer", may have been shown
        // above, and the web page takes their place.
        if (gui_online.GetBool())
            for (const char* name : kWebPageFrames)
                Show(name, false);
    }
}

void CGolfHudScreen::Update(float dt)
{
    // A new hole of a round (or a resumed one) starts from its tee: the last hole's shot values and lie
    // would otherwise stay on show through the fly-over and until the first shot.
    if (mMode == 0 && gGolfLogic && gGolfLogic->GetHole() != mSidePanelHole)
    {
        mSidePanelHole = gGolfLogic->GetHole();
        for (const char* name :
             {"BallSpeed", "LaunchAngle", "Azimuth", "BackSpin", "SideSpin", "BallCarry", "SI_Apex", "SI_TotalDist"})
            if (Zek::CGuiFrame* frame = FindFrame(name))
                frame->SetText("-");
        ShowTeeSurface();
    }
    mPulsePhase += dt;
    // One subtraction keeps the phase within 0 to 2 pi as long as a single frame lasts less than a
    // full turn.
    if (mPulsePhase > kTwoPi)
        mPulsePhase -= kTwoPi;
    if (mSequencePlaying)
        mSequenceTime += dt;
    mKillboxTimer += dt;
    mToplistTimer += dt;
    // Subtracting instead of zeroing keeps the remainder, so 10.02 becomes 0.02 and the cycle does
    // not drift.
    if (mToplistTimer > kToplistCycle)
        mToplistTimer -= kToplistCycle;

    // Runs on below zero when no tip is due; only a value above zero shows the tip.
    mTipTimer -= dt;
    if (Zek::CGuiFrame* tip = Frame("TipText"))
    {
        // The notice of a shot not played stands where the tip does and matters more: the tip gives way.
        const Zek::CGuiFrame* notice = Frame("Frame_Info");
        tip->SetVisible(mTipTimer > 0.0f && !(notice && notice->IsVisible()));
        if (mTipTimer > 0.0f)
        {
            // Opaque until the last second, then fading in step with the time left: 0.5 seconds
            // gives int(127.5) = 127.
            const int alpha = mTipTimer < 1.0f ? int(mTipTimer * 255.0f) : 255;
            tip->SetColor(Zek::Color(255, 255, 255, uint8_t(alpha)), 3);
        }
    }

    if (mShotPhase == 2 && gRenderer)
    {
        const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
        CCamera* camera = gShotCamera.GetCamera();
        const int width = gRenderer->GetWidth();
        // The width test also guards the division below.
        if (player && player->ball && camera && width > 0)
            if (Zek::CGuiFrame* aim = Frame("FrameAim"))
            {
                const Zek::Vector4 screen =
                    gRenderer->ProjectToScreen(camera->GetViewProjection(), player->ball->GetPosition());
                // Turns a pixel column into a key measured from the screen's centre: on a
                // 1920-pixel width, column 960 gives 0 and column 1440 gives 0.25. The height is
                // fixed, so the marker follows the ball only sideways.
                aim->SetPosKey(Zek::Vector2(screen.x / float(width) - 0.5f, 0.05f));
            }
    }

    if (GolfLogic_IsOnline())
        gWebGui->Update(dt);
    // After a change of the unit (the settings page over the game) every value reads in the new one.
    FollowUnit();
    PollStatsPage();
    FitNoticeToText();
}

// The notice's document gives it room for its longest text on two lines. A short notice keeps the margins
// around its text and no more: the panel narrows and shortens to its lines, centred where the document put
// it, with its top edge kept.
void CGolfHudScreen::FitNoticeToText()
{
    Zek::CGuiFrame* panel = mGui ? mGui->FindFrame("Frame_Info", Zek::GUI_ANY, false) : nullptr;
    // Searching for GUI_TEXT is what makes the static_cast below valid.
    Zek::CGuiFrame* child = panel ? panel->FindChild("Text", Zek::GUI_TEXT) : nullptr;
    if (!child || !panel->IsVisible())
        return;
    auto* text = static_cast<Zek::CGuiFrame_Text*>(child);
    const Zek::CStr shown = text->GetText() ? text->GetText() : "";
    const int height = mGui->GetRoot() ? mGui->GetRoot()->GetScreenSize().y : 0;
    // Called every frame, so the layout and measuring below run only when the text or the window
    // height has changed.
    if (shown == mNoticeFitText && height == mNoticeFitHeight)
        return;
    // Remembered before the early return for an empty text, so that case is not worked through
    // again each frame either.
    mNoticeFitText = shown;
    mNoticeFitHeight = height;
    // From the document's place each time: a longer text needs the room a shorter one gave back.
    panel->ApplyLayoutKey(panel->GetActiveKey());
    text->ApplyLayoutKey(text->GetActiveKey());
    const Zek::Vector2i panelPos = panel->GetPosPixels();
    const Zek::Vector2i panelSize = panel->GetSizePixels();
    const Zek::Vector2i textPos = text->GetPosPixels();
    const Zek::Vector2i textSize = text->GetSizePixels();
    // The frame's text may hold localization keys, so the expanded wording is what has to be
    // measured.
    const Zek::CStrL expanded = Localization_Expand(shown.GetBuffer());
    if (expanded.IsEmpty())
        return;
    // The first fit may lay the frame out, which sets its text's scale back: the second reads the window's.
    text->FitText();
    text->FitText();
    const Zek::GuiFontSlot* slot = text->GetFontSlot();
    Zek::IGuiFontBackend& fonts = Zek::GuiText_GetFontBackend();
    // Line breaking and line height depend on the font backend's current style, so the fitted size
    // is set before measuring.
    fonts.SetStyle(slot ? slot->fontId : -1, static_cast<float>(text->GetFittedSize()), Zek::Color(255, 255, 255, 255),
                   text->mAlign);
    TextRow rows[8];
    int split = 0;
    const int lines =
        std::max(1, fonts.BreakLines(expanded.GetBuffer(), nullptr, static_cast<float>(textSize.x), rows, 8, &split));
    float widest = 0.0f;
    // The row buffer holds eight entries, so the width comes from at most that many lines, while
    // the height below uses the full count.
    for (int i = 0; i < std::min(lines, 8); ++i)
        widest = std::max(widest, rows[i].width);
    // Rounded up with two pixels to spare and capped at the document's width: a widest line of
    // 181.3 gives 182 + 2 = 184.
    const int textW = std::min(textSize.x, static_cast<int>(std::ceil(widest)) + 2);
    const int textH = std::min(textSize.y, static_cast<int>(std::ceil(lines * fonts.GetLineHeight())) + 2);
    // The text's offset inside the panel serves as the margin on both sides: 184 wide with an
    // offset of 20 makes a panel of 224.
    const Zek::Vector2i size(textW + 2 * textPos.x, textH + 2 * textPos.y);
    panel->SetSizePixels(size);
    // Half the width given up goes to each side: a panel 400 wide at x 760, shrunk to 224, moves
    // to 760 + 88 = 848.
    panel->SetPosPixels(Zek::Vector2i(panelPos.x + (panelSize.x - size.x) / 2, panelPos.y));
    // The text's place and size are fractions of the panel's: set again in pixels for the new panel.
    text->SetPosPixels(textPos);
    text->SetSizePixels(Zek::Vector2i(textW, textH));
}

void CGolfHudScreen::ShowMessage(const char* text, int type)
{
    // All three message frames are hidden first, so at most one is shown afterwards. A null text
    // therefore clears the message, and so does an unknown type.
    Show("TextMessage", false);
    Show("TextMessageTop", false);
    Show("Frame_Info", false);
    if (!text)
        return;
    switch (type)
    {
    case HUDMSG_TEXT:
        Show("TextMessage", true);
        SetText("TextMessage", text);
        break;
    case HUDMSG_INFO:
        if (Zek::CGuiFrame* info = Frame("Frame_Info"))
        {
            info->SetVisible(true);
            // The text goes into the panel's child; the next Update then fits the panel around it
            // through FitNoticeToText.
            if (Zek::CGuiFrame* inner = info->FindChild("Text", Zek::GUI_ANY))
                inner->SetText(text);
        }
        break;
    case HUDMSG_TOP:
        Show("TextMessageTop", true);
        SetText("TextMessageTop", text);
        break;
    default:
        break;
    }
}

void CGolfHudScreen::ClearFocus()
{
    if (mGui)
        mGui->SetFocus(nullptr);
}

Zek::CGuiFrame* CGolfHudScreen::GetFocusFrame() const
{
    return mGui ? mGui->GetFocusFrame() : nullptr;
}
