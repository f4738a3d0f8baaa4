// The HUD's per-frame drawing: Draw for every game mode but the target game, DrawRange after it on the
// driving range.

#include "game/screens/GolfHud.h"

#include "engine/core/Color.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/render/Batcher.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicArcade.h"
#include "game/golf/play/Minimap.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/golf/play/WebGui.h"
#include "game/screens/HudMinimap.h"
#include "game/screens/Settings.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kToplistHalfCycle = 5.0f;  // seconds of today's best, then as long of the best ever

void Enable(Zek::CGuiFrame* frame, bool enabled)
{
    if (frame)
        frame->SetEnabled(enabled);
}

void Visible(Zek::CGuiFrame* frame, bool shown)
{
    if (frame)
        frame->SetVisible(shown);
}

// Puts the frame's top-left corner at the point (window pixels, y up from the bottom), whichever edges of
// its parent its layout key is anchored to.
void PlaceTopLeftAt(Zek::CGuiFrame* frame, int x, int yUp)
{
    Zek::CGuiFrame* parent = frame ? frame->GetParent() : nullptr;
    if (!parent)
        return;
    const Zek::Vector2i p = parent->GetScreenPos();
    const Zek::Vector2i s = parent->GetScreenSize();
    const Zek::Vector2i size = frame->GetSizePixels();
    const int bottom = yUp - size.y;
    Zek::Vector2i offset;
    if (frame->HasKeyFlag(Zek::GKF_LEFT))
        offset.x = x - p.x;
    else if (frame->HasKeyFlag(Zek::GKF_RIGHT))
        offset.x = p.x + s.x - size.x - x;
    else
        offset.x = x - p.x - (s.x - size.x) / 2;
    if (frame->HasKeyFlag(Zek::GKF_BOTTOM))
        offset.y = bottom - p.y;
    else if (frame->HasKeyFlag(Zek::GKF_TOP))
        offset.y = p.y + s.y - yUp;
    else
        offset.y = bottom - p.y - (s.y - size.y) / 2;
    frame->SetPosPixels(offset);
}
}  // namespace

void CGolfHudScreen::PlaceDialogsClearOfTheCard()
{
    static const char* const kDialogs[2] = {"Frame_Confirm", "Error"};
    Zek::CGuiFrame* card = FindFrame("FullScoreCard");
    const int screenH = gRenderer && gRenderer->GetHeight() > 0 ? gRenderer->GetHeight() : 1080;
    // The space kept between the card and a dialog, and between either and the screen's edge.
    const int gap = std::max(4, screenH * 16 / 1080);
    bool stepBack = false;
    for (int i = 0; i < 2; ++i)
    {
        Zek::CGuiFrame* dialog = FindFrame(kDialogs[i]);
        MovedDialog& moved = mMovedDialogs[i];
        if (!dialog)
            continue;
        // Back to the document's place first: a card that closed, or another card, needs another place.
        if (moved.moved)
        {
            dialog->SetPosKey(moved.key);
            moved.moved = false;
        }
        if (!card || !mScorecardShown || !dialog->IsVisible())
            continue;
        Zek::Vector2i cardPos, cardSize, pos, size;
        card->GetScreenRect(cardPos, cardSize);
        dialog->GetScreenRect(pos, size);
        const bool apart = pos.y >= cardPos.y + cardSize.y || pos.y + size.y <= cardPos.y ||
                           pos.x >= cardPos.x + cardSize.x || pos.x + size.x <= cardPos.x;
        if (apart)
            continue;
        // Window pixels upwards from the bottom edge: under the card, else over it.
        int top = -1;
        if (cardPos.y - gap - size.y >= gap)
            top = cardPos.y - gap;
        else if (cardPos.y + cardSize.y + gap + size.y <= screenH - gap)
            top = cardPos.y + cardSize.y + gap + size.y;
        if (top < 0)
        {
            stepBack = true;
            continue;
        }
        moved.key = dialog->GetPosKey();
        moved.moved = true;
        PlaceTopLeftAt(dialog, pos.x, top);
    }
    if (card && (stepBack || mCardStepsBack))
        card->SetVisible(mScorecardShown && !stepBack);
    mCardStepsBack = stepBack;
}

void CGolfHudScreen::DrawCommonFrames()
{
    // The card is rebuilt when it opens and hidden when it closes, not on every frame between.
    // The open card is the page in front, whole: the minimap at the right edge would lie over its last holes,
    // so it is hidden while the card is open and shown again as it was when the card closes.
    Zek::CGuiFrame* map = FindFrame("MapFrame");
    if (mScorecardShown != mScorecardWasOpen)
    {
        if (mScorecardShown)
            mMapShownUnderCard = map && map->IsVisible();
        else
            Visible(map, mMapShownUnderCard);
        ShowFullScorecard(mScorecardShown);
    }
    // The card's last picture was drawn before this frame closed it: the minimap waits a frame, so that it
    // never lies over the card as it goes.
    mCardClosing = mScorecardWasOpen && !mScorecardShown;
    mScorecardWasOpen = mScorecardShown;
    const bool open = mScorecardShown;
    if (open)
        Visible(map, false);
    // A round that is over has no ball to lie anywhere: the lie panel goes, and comes back should the round go
    // on (a decided match played to its last hole).
    if (mRoundOver != mRoundOverShown)
    {
        Visible(FindFrame("Grass type"), !mRoundOver);
        mRoundOverShown = mRoundOver;
    }

    int active = 0;
    for (int i = 0; i < gPlayerRoster.GetPlayerCount(); ++i)
        active += gPlayerRoster.GetPlayer(i).dropped ? 0 : 1;

    Enable(FindFrame("DropPlayer"), !open && mCanDropPlayer && active >= 2);
    Enable(FindFrame("Mulligan"), mMulliganAllowed && !open && gSettings.AllowMulligan);
    Enable(FindFrame("Concede"), mCanConcede && !open);
    Enable(FindFrame("Scorecard"), mCanShowScorecard);

    const bool topView = !open && mMode != 3;
    Visible(FindFrame("TopView"), topView);
    Visible(FindFrame("CheckBoxGreenView"), topView);
    // The score card hides the flag's panel with the rest of the HUD under it.
    Visible(FindFrame("FlagInfo"), mFlagInfo && !open);
    // The game document's own centre panel, when it has one; the shot-data document's stays the panels'.
    Visible(FindFrame("ShotinfoCenter"), false);
    PlaceDialogsClearOfTheCard();
}

void CGolfHudScreen::DrawDialogsOnTop()
{
    // The GUI drew the questions and the error box with the rest of the document; what the HUD draws after
    // it (the hole's standings, the minimap, the swing pictures, the arcade totals) would lie over them. They
    // are drawn once more, last, so that an open question is always whole and readable.
    Draw2D_End();
    bool projected = false;
    for (const char* name : {"Frame_Confirm", "Error"})
    {
        Zek::CGuiFrame* dialog = mGui ? mGui->FindFrame(name, Zek::GUI_ANY, false) : nullptr;
        bool shown = dialog != nullptr;
        for (const Zek::CGuiFrame* f = dialog; f && shown; f = f->GetParent())
            shown = f->IsVisible();
        if (!shown)
            continue;
        // The minimap leaves its own projection behind.
        if (!projected)
            UpdateGuiProjection();
        projected = true;
        DrawFrameAtOffset(name, 0);
    }
}

void CGolfHudScreen::DrawFinish()
{
    DrawDialogsOnTop();
    if (GolfLogic_IsOnline())
        gWebGui->Draw();
    Hud_DrawCursor(mGui);
    Draw2D_End();
}

void CGolfHudScreen::DrawWarnings()
{
    Zek::CGuiFrame* warnings[2] = {FindFrame("WarningLoft"), FindFrame("WarningBunker")};
    const bool flags[2] = {mWarnLoft, mWarnBunker};
    const bool fromBall = gSettings.ViewFromBall;

    const CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    if (gRenderer && (warnings[0] || warnings[1]))
    {
        const int width = gRenderer->GetSize().x;
        const int height = gRenderer->GetSize().y;
        if (fromBall)
        {
            for (Zek::CGuiFrame* warning : warnings)
                PlaceTopLeftAt(warning, width / 2, height - 120);
        }
        else if (player && player->ball)
        {
            Zek::Vector3 ball, aim;
            player->ball->GetPositionAndAim(ball, aim, false);
            CCamera* camera = gShotCamera.GetCamera();
            // Outside the view the warnings stay where they were.
            if (camera && camera->GetFrustum().ContainsPoint(ball))
            {
                const Zek::Vector4 at = gRenderer->ProjectToScreen(camera->GetViewProjection(), ball);
                for (Zek::CGuiFrame* warning : warnings)
                    PlaceTopLeftAt(warning, static_cast<int>(at.x), static_cast<int>(at.y));
            }
        }
    }

    const int alpha = std::min(255, static_cast<int>((std::cos(2.0f * mPulsePhase) + 1.0f) * 103.0f + 50.0f));
    for (int i = 0; i < 2; ++i)
    {
        Zek::CGuiFrame* warning = warnings[i];
        if (!warning)
            continue;
        Zek::CGuiFrame* pulse = warning->FindChild("PulseFrame", Zek::GUI_ANY);
        Zek::CGuiFrame* pointer = warning->FindChild("PulseFrame_Pointer", Zek::GUI_ANY);
        if (flags[i])
            for (Zek::CGuiFrame* frame : {pulse, pointer})
                if (frame)
                    frame->SetColor(Zek::Color(255, 0, 0, static_cast<uint8_t>(alpha)), 3);
        const bool shown = flags[i] && mFlagInfo;
        warning->SetVisible(shown);
        Visible(pointer, shown && !fromBall);
    }
}

void CGolfHudScreen::Draw()
{
    DrawCommonFrames();
    if (!gGolfLogic || gGolfLogic->GetHole() > 18)
        return;
    if (mShowHoleScore)
        DrawHoleScore();
    DrawWarnings();

    const bool firstHalf = mToplistTimer < kToplistHalfCycle;
    if (mMode == 3 || mMode == 4)
        ShowTopList(firstHalf);
    else if (mMode == 5)
    {
        if (gArcadePlayerNames.Count() == 1)
            ShowTopList(firstHalf);
        else
            DrawArcadeTotals();
    }
    Draw2D_End();

    // The minimap is not drawn over the open score card.
    if ((mMode == 3 || mMode == 0) && !mScorecardShown && !mCardClosing)
        gMinimap->Draw();
    DrawFinish();
}

void CGolfHudScreen::DrawRange()
{
    DrawCommonFrames();
    Enable(FindFrame("ShotviewFrame"), gGolfLogic && gGolfLogic->mMinimapOn);
    Visible(FindFrame("LengthInfo"), false);
    Visible(FindFrame("MapFrame"), false);
    // The map's two view buttons go with the map: on the range they would act on nothing and cover the
    // range's "To target" panel.
    Visible(FindFrame("TopView"), false);
    Visible(FindFrame("CheckBoxGreenView"), false);
    Enable(FindFrame("Concede"), false);
    // The swing pictures belong to the shot's panel, which is not drawn over the statistics page.
    if (!mStatsPageOpen)
        DrawSwingSequence();
    Draw2D_End();
    DrawFinish();
}
