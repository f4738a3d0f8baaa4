// The score card, the hole score, the second player's panel and the flag panel of the game HUD.
//
// The full score card is built from frames when it opens: one row of hole numbers, one row of lengths per tee
// in use, par and handicap, then one row per player. The hole score is drawn straight into the frame after the
// GUI: the three template frames once per player, moved down line by line, with the texts over them.

#include "game/screens/GolfHud.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Localization.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrame.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/render/Batcher.h"
#include "engine/render/Font.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/CourseSurface.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/play/ShotCamera.h"
#include "game/screens/Settings.h"
#include "game/shotinput/ClubTable.h"

namespace
{
constexpr int kCardCells = 18;
constexpr float kCellWidth = 1.0f / kCardCells;
constexpr float kHoleScoreTextSize = 60.0f;  // at 1080 lines, like the documents
constexpr float kDocumentHeight = 1080.0f;

// The hole score's texts are sized from the window's height like the documents' texts, while their boxes
// narrow with its width: on a squarer window a long name or "Double bogey" is made smaller to fit its box.
void SetFittedStyle(Zek::IGuiFontBackend& fonts, int font, float size, const Zek::Color& colour, int align,
                    const char* text, int room)
{
    fonts.SetStyle(font, size, colour, align);
    const float width = fonts.GetTextWidth(text);
    if (room > 0 && width > static_cast<float>(room))
        fonts.SetStyle(font, size * static_cast<float>(room) / width, colour, align);
}

const Zek::Color kHeaderCell(32, 32, 32, 255);
const Zek::Color kWhite(255, 255, 255, 255);
const Zek::Color kBlack(0, 0, 0, 255);
const Zek::Color kGrey(63, 63, 63, 255);
const Zek::Color kUnderPar(170, 0, 0, 255);
const Zek::Color kOverPar(0, 0, 255, 255);
// The hole score's total stands on a box of the colour the player's own score box takes (green even, blue
// over, red under par), in white: a dark blue or red word on a dark box over the grass could not be read.
const Zek::Color kTotalEven(0, 128, 0, 255);
const Zek::Color kTotalOver(0, 0, 170, 255);
const Zek::Color kTotalUnder(170, 0, 0, 255);
const Zek::Color kMatchFirst(0, 0, 255, 255);
const Zek::Color kMatchSecond(255, 0, 0, 255);

// The tee rows from the back tee forwards, with their captions.
const int kTeeRowOrder[TEE_SLOTS] = {TEE_BLACK, TEE_WHITE, TEE_YELLOW, TEE_RED};
const char* TeeCaption(int tee)
{
    switch (tee)
    {
    case TEE_BLACK:
        return "Back tee";
    case TEE_WHITE:
        return "Club tee";
    case TEE_YELLOW:
        return "Middle tee";
    default:
        return "Front tee";
    }
}

int CurrentHole()
{
    return gGolfLogic ? gGolfLogic->GetHole() : 1;
}

bool Scramble()
{
    return gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE;
}

bool MatchPlay()
{
    return gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_MATCH;
}

// Shown with every parent: a frame of a hidden panel is not on the screen.
bool guiShown(const Zek::CGuiFrame* frame)
{
    for (const Zek::CGuiFrame* f = frame; f; f = f->GetParent())
        if (!f->IsVisible())
            return false;
    return true;
}

void SetColour(Zek::CGuiFrame* frame, const Zek::Color& colour)
{
    if (frame)
        frame->SetColor(colour, 3);
}

void SetChildText(Zek::CGuiFrame* frame, const char* child, const char* text)
{
    if (Zek::CGuiFrame* found = frame ? frame->FindChild(child, Zek::GUI_ANY) : nullptr)
        found->SetText(text);
}

// A number, or "-" where the course has none (-1).
Zek::CStr NumberOrDash(int value)
{
    Zek::CStr text;
    if (value < 0)
        text = "-";
    else
        text.Format("%d", value);
    return text;
}

float Distance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Where "FlagInfo" points at: the current pin, or on the driving range the target the range aims at.
bool FlagTarget(int hudMode, Zek::Vector3& target)
{
    if (hudMode == 1)
        if (const auto* range = dynamic_cast<const CGolfLogicRange*>(gGolfLogic))
        {
            target = range->mTarget;
            return true;
        }
    return Course_GetPinPosition(-1, target);
}

// The colour of a hole of a match on the card: won, halved or lost by the row's player.
const Zek::Color kHoleWon(0, 128, 0, 255);
// The strokes a match stores for a hole given up: 99 conceded, 98 lost before it could be halved.
constexpr int kMatchPickedUp = 98;
const Zek::Color kHoleLost(0, 0, 170, 255);

// The one look of a hole the row has no score for, on every card: a hole the round leaves out, one not played
// yet or never played (a match decided early), a dropped player's. The cell keeps the card's plain colour.
constexpr const char* kHoleNotPlayed = "-";

// A player's row (or, past the players, a scramble side's): the strokes of every finished hole of the round
// with their colour and the total, in a stroke round against par, in a match the player's standing. A
// scramble's players show their names only; the side's row under them holds the strokes they share. A row
// without scores (a scramble's player, a match's onlooker) shows no cells.
void FillScorecardPlayerRow(int index, int hole, Zek::CGuiFrame* left, Zek::CGuiFrame* right,
                            Zek::CGuiFrame* const* cells)
{
    const int players = gPlayerRoster.GetPlayerCount();
    const bool sideRow = index >= players;
    const CGolfPlayer& player = sideRow ? gPlayerRoster.mScramble : gPlayerRoster.GetPlayer(index);
    SetChildText(left, "Text", sideRow ? "Side" : Localization_Literal(player.name.GetBuffer()).GetBuffer());
    const bool match = MatchPlay();
    // A match is played by its first two players; a scramble's players score as the side.
    const bool scored = sideRow || (!Scramble() && (!match || index < 2));
    if (!scored)
    {
        for (int j = 0; j < kCardCells; ++j)
            cells[j]->SetVisible(false);
        if (right)
            right->SetVisible(false);
        return;
    }
    Zek::CStr text;
    int total = 0;
    for (int j = 0; j < kCardCells; ++j)
    {
        if (j > hole - 2 || j >= kCourseHoles || !gCourse.mHoles[j].Played || player.dropped)
        {
            SetChildText(cells[j], "Text", kHoleNotPlayed);
            continue;
        }
        const int result = player.holeResults[j];
        const int strokes = player.holeStrokes[j];
        if (match)
            SetColour(cells[j], result > 0 ? kHoleWon : result < 0 ? kHoleLost : kGrey);
        else
            SetColour(cells[j], ScoreCardColour(result));
        // A match's hole given up (conceded, or lost before it could be halved) counts no real strokes: "X".
        // The other player may have won it before his first stroke: his strokes, none, under the colour of the
        // hole won, never the mark of a hole not played.
        if (match && strokes >= kMatchPickedUp)
            text = "X";
        else
            text.Format("%d", strokes);
        SetChildText(cells[j], "Text", text.GetBuffer());
        total += result;
    }

    Zek::Color colour = kGrey;
    if (player.dropped)
    {
        text = "-";
        colour = kBlack;
    }
    else if (match && players >= 2)
    {
        const int standing =
            HudMatchStanding(gPlayerRoster.GetPlayer(0), gPlayerRoster.GetPlayer(1), hole, index == 1);
        text = HudMatchScoreText(standing);
        colour = standing > 0 ? kHoleWon : standing < 0 ? kHoleLost : kGrey;
    }
    else if (total == 0)
        text = "E";
    else
    {
        text.Format("%+d", total);
        colour = total < 0 ? kUnderPar : kOverPar;
    }
    SetChildText(right, "Text", text.GetBuffer());
    SetColour(right, colour);
}
}  // namespace

Zek::Color ScoreCardColour(int score)
{
    switch (score)
    {
    case -2:
        return Zek::Color(255, 215, 0, 255);
    case -1:
        return Zek::Color(170, 0, 0, 255);
    case 0:
        return Zek::Color(0, 128, 0, 255);
    case 1:
        return Zek::Color(0, 0, 255, 255);
    case 2:
        return Zek::Color(0, 0, 170, 255);
    default:
        return kGrey;
    }
}

Zek::Color ScoreTotalColour(int total)
{
    return total > 0 ? kTotalOver : total < 0 ? kTotalUnder : kTotalEven;
}

int HoleScoreIndex(int currentHole)
{
    // The hole just finished is the last hole of the round before the current one; the holes between that the
    // round skips have no score to show.
    for (int j = std::min(currentHole - 2, kCourseHoles - 1); j >= 0; --j)
        if (gCourse.mHoles[j].Played)
            return j;
    return -1;
}

void CGolfHudScreen::ShowFullScorecard(bool show)
{
    Zek::CGuiFrame* card = Frame("FullScoreCard");
    if (card)
        card->SetVisible(show);

    bool teeUsed[TEE_SLOTS] = {false, false, false, false};
    const int players = gPlayerRoster.GetPlayerCount();
    for (int i = 0; i < players; ++i)
    {
        const int tee = gPlayerRoster.GetPlayer(i).tee;
        if (tee >= 0 && tee < TEE_SLOTS)
            teeUsed[tee] = true;
    }
    int nTees = 0;
    for (bool used : teeUsed)
        nTees += used ? 1 : 0;
    if (!show || !card)
        return;

    card->SetEnabled(true);
    for (const char* name : {"SC_Row", "SC_Left", "SC_Total", "SC_RowAlt", "SC_RowTemplate"})
        Show(name, false);
    Zek::CStr info;
    info.Format("%s - %s", (gCourse.mDisplayName.IsEmpty() ? gCourse.mCourseName : gCourse.mDisplayName).GetBuffer(),
                gCourse.mLocation.GetBuffer());
    // The lengths' unit on the card's last line, before how it closes: the cells carry none.
    SetText("SC_CloseHint", gGolfSettings->Metric() ? "$$sc_lengths_metres $$hud_card_close"
                                                    : "$$sc_lengths_yards $$hud_card_close");
    SetChildText(Frame("SC_CourseInfo"), "Text", info.GetBuffer());

    Zek::CGuiFrame* rowTemplate = Frame("SC_RowTemplate");
    Zek::CGuiFrame* holder = Frame("ScorecardHolder");
    if (!rowTemplate || !holder)
        return;
    // The rows one under the other at the template's height in pixels, whatever the holder's own height.
    const Zek::Vector2i rowSize = rowTemplate->GetSizePixels();
    // A scramble's players share one score: the side's row under their names holds it.
    const int nRows = players + nTees + 3 + (Scramble() ? 1 : 0);
    holder->SetEnabled(true);
    while (holder->GetChildCount() > 0)
        holder->DeleteDescendant(holder->GetChild(holder->GetChildCount() - 1));
    FitScorecardToRows(nRows, rowSize.y);

    const int hole = CurrentHole();
    int nextTee = 0;
    for (int k = 0; k < nRows; ++k)
    {
        Zek::CGuiFrame* row = rowTemplate->Duplicate();
        if (!row)
            return;
        row->SetVisible(true);
        Zek::CGuiFrame::AddChild(holder, row);
        row->SetSizePixels(rowSize);
        row->SetPosPixels(Zek::Vector2i(0, k * rowSize.y));

        Zek::CGuiFrame* left = row->FindChild("Left", Zek::GUI_ANY);
        Zek::CGuiFrame* right = row->FindChild("Right", Zek::GUI_ANY);
        Zek::CGuiFrame* mid = row->FindChild("Mid", Zek::GUI_ANY);
        Zek::CGuiFrame* first = mid ? mid->FindChild("bg", Zek::GUI_ANY) : nullptr;
        if (!first)
            continue;
        Zek::CGuiFrame* cells[kCardCells] = {first};
        for (int m = 1; m < kCardCells; ++m)
        {
            cells[m] = first->Duplicate();
            Zek::CGuiFrame::AddChild(mid, cells[m]);
        }
        const bool header = k < nTees + 3;
        for (int m = 0; m < kCardCells; ++m)
        {
            cells[m]->SetPosRelative(true);
            cells[m]->SetSizeRelative(true);
            if (header)
            {
                cells[m]->SetSizeKey(Zek::Vector2(kCellWidth, 1.0f));
                cells[m]->SetPosKey(Zek::Vector2(m * kCellWidth, 0.0f));
            }
            else
            {
                cells[m]->SetSizeKey(Zek::Vector2(0.8f * kCellWidth, 0.8f));
                cells[m]->SetPosKey(Zek::Vector2(m * kCellWidth + 0.1f * kCellWidth, 0.1f));
            }
        }

        Zek::CStr text;
        if (k == 0)
        {
            if (left)
                left->SetVisible(false);
            if (right)
                right->SetVisible(false);
            for (int h = 0; h < kCardCells; ++h)
            {
                text.Format("%d", h + 1);
                SetChildText(cells[h], "Text", text.GetBuffer());
            }
        }
        else if (k < nTees + 1)
        {
            while (nextTee < TEE_SLOTS && !teeUsed[kTeeRowOrder[nextTee]])
                ++nextTee;
            const int tee = nextTee < TEE_SLOTS ? kTeeRowOrder[nextTee++] : TEE_RED;
            int total = 0;
            for (int h = 0; h < kCardCells; ++h)
            {
                const int length = gCourse.mHoles[h].lengths[tee];
                // A hole's length reads in yards or metres, never in the feet a contest's short distances take.
                text = length < 0 ? Zek::CStr("-") : FormatDistance(static_cast<float>(length), false, true);
                SetChildText(cells[h], "Text", text.GetBuffer());
                total += std::atoi(text.GetBuffer());
            }
            SetChildText(left, "Text", TeeCaption(tee));
            text.Format("%d", total);
            SetChildText(right, "Text", text.GetBuffer());
            if (left)
                left->SetEnabled(true);
            if (right)
                right->SetEnabled(true);
        }
        else if (k == nTees + 1 || k == nTees + 2)
        {
            const bool par = k == nTees + 1;
            SetChildText(left, "Text", par ? "Par" : "Hcp");
            if (right)
                right->SetVisible(false);
            for (int h = 0; h < kCardCells; ++h)
            {
                const CourseHole& courseHole = gCourse.mHoles[h];
                SetChildText(cells[h], "Text", NumberOrDash(par ? courseHole.par : courseHole.value).GetBuffer());
                SetColour(cells[h], kHeaderCell);
            }
        }
        else
            FillScorecardPlayerRow(k - nTees - 3, hole, left, right, cells);
    }
}

void CGolfHudScreen::FitScorecardToRows(int rows, int rowHeight)
{
    // The card ends under its last row and the line that says how it closes: no empty part below.
    Zek::CGuiFrame* card = Frame("FullScoreCard");
    Zek::CGuiFrame* holder = Frame("ScorecardHolder");
    if (!card || !holder)
        return;
    const int gap = rowHeight / 4;
    int bottom = holder->GetPosPixels().y + rows * rowHeight + gap;
    Zek::CGuiFrame* hint = Frame("SC_CloseHint");
    // The card's frames keep their places and sizes in pixels: their keys are shares of the card, which
    // would shrink them with it.
    struct Kept
    {
        Zek::CGuiFrame* frame;
        Zek::Vector2i pos;
        Zek::Vector2i size;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < card->GetChildCount(); ++i)
    {
        Zek::CGuiFrame* child = card->GetChild(i);
        kept.push_back(Kept{child, child->GetPosPixels(), child->GetSizePixels()});
        if (child == hint)
        {
            kept.back().pos.y = bottom;
            bottom += kept.back().size.y;
        }
    }
    card->SetSizePixels(Zek::Vector2i(card->GetSizePixels().x, bottom + gap));
    for (const Kept& k : kept)
    {
        k.frame->SetSizePixels(k.size);
        k.frame->SetPosPixels(k.pos);
    }
    // A click anywhere on the card is a click on the button that opens and closes it: the round closes the
    // card as it does for the button, in the steps that take it.
    card->SetEventCallback(
        [](Zek::CGuiFrame* frame, int id, uint64_t)
        {
            Zek::CGui* gui = frame->GetDocument();
            if (id != Zek::GUI_CB_RELEASE || !gui)
                return;
            if (Zek::CGuiFrame* button = gui->FindFrame("Scorecard", Zek::GUI_ANY, false))
                gui->PushEvent(Zek::GuiEvent(button, Zek::GUI_EVENT_CLICK, 0, 0));
        });
}

void CGolfHudScreen::DrawHoleScore()
{
    // Nothing has been finished before the first hole of the round is.
    const int index = HoleScoreIndex(CurrentHole());
    if (index < 0 || !mGui)
        return;
    Zek::CGuiFrame* holeScore = Frame("HoleScore");
    Zek::CGuiFrame* name = Frame("HS_Name");
    Zek::CGuiFrame* result = Frame("HS_Result");
    Zek::CGuiFrame* score = Frame("HS_Score");
    if (!holeScore || !name || !result || !score)
        return;
    holeScore->SetPosKey(Zek::Vector2(0.0f, 0.0f));

    Zek::Vector2i namePos, nameSize, resultPos, resultSize, scorePos, scoreSize;
    name->GetScreenRect(namePos, nameSize);
    result->GetScreenRect(resultPos, resultSize);
    score->GetScreenRect(scorePos, scoreSize);
    const int nameH = nameSize.y;
    const int players = gPlayerRoster.GetPlayerCount();
    const int half = static_cast<int>(static_cast<float>(players) * static_cast<float>(nameH) * 0.5f);
    const Zek::GuiFontSlot* slot = mGui->GetFontSlot(0);
    const int font = slot ? slot->fontId : -1;
    Zek::IGuiFontBackend& fonts = Zek::GuiText_GetFontBackend();
    const int par = gCourse.mHoles[index].par;
    const float textSize = gRenderer && gRenderer->GetHeight() > 0
                               ? kHoleScoreTextSize * gRenderer->GetHeight() / kDocumentHeight
                               : kHoleScoreTextSize;

    for (int i = 0; i < players; ++i)
    {
        const CGolfPlayer& player = gPlayerRoster.GetPlayer(i);
        // Down the screen by dy pixels; GUI units grow upwards.
        const int dy = half - (nameH + 2) * i;
        const int total = HudStrokeTotal(player, index + 2);
        score->SetColor(ScoreTotalColour(total), 3);
        DrawFrameAtOffset("HS_Name", dy);
        DrawFrameAtOffset("HS_Result", dy);
        DrawFrameAtOffset("HS_Score", dy);

        SetFittedStyle(fonts, font, textSize, kWhite, ALIGN_LEFT | ALIGN_VCENTER, player.name.GetBuffer(),
                       nameSize.x - 20);
        fonts.DrawText(static_cast<float>(namePos.x + 10), static_cast<float>(namePos.y + nameH / 2 - dy),
                       player.name.GetBuffer());

        const Zek::CStr term = ScoreTermText(player.holeStrokes[index], par);
        SetFittedStyle(fonts, font, textSize, kWhite, ALIGN_HCENTER | ALIGN_VCENTER, term.GetBuffer(),
                       resultSize.x - 16);
        fonts.DrawText(static_cast<float>(resultPos.x + resultSize.x / 2),
                       static_cast<float>(resultPos.y + resultSize.y / 2 - dy), term.GetBuffer());

        Zek::CStr text;
        if (total > 0)
            text.Format("+%d", total);
        else if (total < 0)
            text.Format("%d", total);
        else
            text = "E";
        SetFittedStyle(fonts, font, textSize, kWhite, ALIGN_HCENTER | ALIGN_VCENTER, text.GetBuffer(),
                       scoreSize.x - 16);
        fonts.DrawText(static_cast<float>(scorePos.x + scoreSize.x / 2),
                       static_cast<float>(scorePos.y + scoreSize.y / 2 - dy), text.GetBuffer());
    }
}

void CGolfHudScreen::DrawFrameAtOffset(const char* name, int dy)
{
    Zek::CGuiFrame* frame = Frame(name);
    if (!frame)
        return;
    frame->SetVisible(true);
    frame->SetEnabled(true);
    const Zek::Vector2 saved = frame->GetPosKey();
    // The offset is in pixels and downwards, whatever edge the frame is laid out from.
    const Zek::Vector2i pixels = frame->GetPosPixels();
    const bool fromTop = frame->HasKeyFlag(Zek::GKF_TOP) && !frame->HasKeyFlag(Zek::GKF_BOTTOM);
    frame->SetPosPixels(Zek::Vector2i(pixels.x, fromTop ? pixels.y + dy : pixels.y - dy));
    frame->DrawTree(false, nullptr);
    frame->SetPosKey(saved);
}

void CGolfHudScreen::HideScorecard()
{
    Show("IndividualScorecard", false);
}

void HoleScoreText(Zek::CStr& text)
{
    const CGolfPlayer* player = GetCurrentPlayer();
    if (player && player->holeDone)
        text = ScoreTermText(player->strokes, Course_GetPar(-1));
    else
        text = "In play";
}

Zek::CStr NextPlayerLine(const CGolfPlayer& player, float dist, const SurfaceInfo& surface, Zek::CStr& line2)
{
    Zek::CStr line1 = Localization_Literal(player.name.GetBuffer());
    line2.Clear();
    if (player.strokes == 0)
        line1 += " - $$UpNext";
    else if (player.holeDone && player.strokes == 99)
        line1 += " - $$Conceded";
    else if (player.holeDone)
    {
        line1 += " - $$InHole";
        line2.Format("$$c_Strokes: %d", player.strokes);
    }
    else
    {
        const bool green = surface.kind == SURFACE_GREEN;
        if (green)
            line1 += " - Green";
        else if (surface.kind == 2 || surface.lie == LIE_ROUGH)
            line1 += " - Rough";
        else if (surface.kind == SURFACE_BUNKER)
            line1 += " - Bunker";
        else if (surface.kind == SURFACE_FAIRWAY)
            line1 += " - Fairway";
        // As the player's own way to the pin reads on the other panels and the shot panel.
        line2.Format("$$ToHole: %s - $$c_Strokes: %d", FormatToPin(dist, green).GetBuffer(), player.strokes);
    }
    return line1;
}

Zek::CStr HeightDiffText(float dh, bool onGreen)
{
    const Zek::CStr height = FormatHeight(std::fabs(dh), onGreen);
    // A difference that reads as nought in the panel's unit is neither up- nor downhill.
    bool nought = true;
    for (const char* c = height.GetBuffer(); *c; ++c)
        if (*c >= '1' && *c <= '9')
            nought = false;
    if (nought)
        return Zek::CStr("$$c_level");
    const char* word = dh < 0.0f ? "$$c_downhill" : "$$c_uphill";
    Zek::CStr text;
    text.Format("%s %s", height.GetBuffer(), word);
    return text;
}

Zek::Vector2i FlagInfoPlacement(const Zek::Vector2& projected, const Zek::Vector2i& size, const Zek::Vector2i& screen,
                                int hudMode)
{
    const int W = screen.x, H = screen.y, w = size.x, h = size.y;
    float x = projected.x - static_cast<float>(w) * 0.5f;
    float y = projected.y;
    if (x - 10.0f < 0.0f)
        x = 10.0f;
    if (x + static_cast<float>(w) + 250.0f > static_cast<float>(W))
        x = static_cast<float>(W - w - 250);
    // A flag nearer than some 150 m puts the point 50 m above it over the top edge: the panel stays in sight.
    if (y - 10.0f < 0.0f)
        y = 10.0f;
    if (y + static_cast<float>(h) + 10.0f > static_cast<float>(H))
        y = static_cast<float>(H - h - 10);
    if (hudMode == 5)
        y = static_cast<float>(H - h - 80);
    if (hudMode == 1 || hudMode == 3 || hudMode == 4)
    {
        x = static_cast<float>(W / 2) - static_cast<float>(w) * 0.5f;
        y = static_cast<float>(H - h);
    }
    return Zek::Vector2i(static_cast<int>(x), static_cast<int>(y));
}

void CGolfHudScreen::DrawPlayerInfo()
{
    UpdateGuiProjection();
    Draw2D_End();

    Show("FramePlayer2", false);
    SetText("CurrentPlayer2", "");
    SetText("CurrentShot2", "");

    CGolfPlayer* current = GetCurrentPlayer();
    const int players = gPlayerRoster.GetPlayerCount();
    CGolfPlayer* next = gPlayerRoster.mNext;
    for (int i = 0; i < players && next && !mScorecardShown; ++i)
    {
        CGolfPlayer& player = gPlayerRoster.GetPlayer(i);
        if (&player != next || !player.ball)
            continue;
        if (gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_MATCH)
            SetColour(Frame("FramePlayer2"), i == 0 ? kMatchFirst : kMatchSecond);
        Zek::Vector3 lie = player.ball->GetPosition();
        if (player.strokes != 0)
        {
            Zek::Vector3 aim;
            player.ball->GetPositionAndAim(lie, aim, true);
        }
        Zek::Vector3 pin(0.0f, 0.0f, 0.0f);
        Course_GetPinPosition(-1, pin);
        const float dist = Distance(player.ball->GetPosition(), pin);
        if (&player == current || player.dropped || dist <= 0.0f)
            continue;
        // The line is about another player than the one the player's panel names: for the frames a turn
        // changes in, the panel may still name the player the rules have just made the next.
        if (const Zek::CGuiFrame* shown = Frame("CurrentPlayer"))
            if (shown->GetText() && HudPlayerName(player.name.GetBuffer()) == shown->GetText())
                continue;
        Show("FramePlayer2", mShotPhase != 0 && players > 1);

        const SurfaceInfo surface =
            player.strokes != 0 && !player.holeDone ? Course_GetSurfaceName(lie) : SurfaceInfo();
        Zek::CStr line2;
        const Zek::CStr line1 = NextPlayerLine(player, dist, surface, line2);
        SetText("CurrentPlayer2", line1.GetBuffer());
        SetText("CurrentShot2", line2.GetBuffer());
    }

    Draw2D_End();
    if (!mFlagInfo)
        return;

    Zek::Vector3 target(0.0f, 0.0f, 0.0f);
    FlagTarget(mMode, target);
    const CPlayerBall* ball = current ? current->ball : nullptr;
    Zek::CGuiFrame* flagInfo = Frame("FlagInfo");
    if (!ball || !flagInfo)
        return;
    const Zek::Vector3 lie = ball->GetPosition();
    const bool onGreen = Course_GetSurfaceName(lie).kind == SURFACE_GREEN;
    SetChildText(flagInfo, "HeightDiff", HeightDiffText(target.y - lie.y, onGreen).GetBuffer());

    CCamera* camera = gShotCamera.GetCamera();
    if (!camera || !gRenderer)
        return;
    const Zek::Vector2i screen = gRenderer->GetSize();
    const Zek::Vector4 p =
        gRenderer->ProjectToScreen(camera->GetViewProjection(), target + Zek::Vector3(0.0f, 50.0f, 0.0f));
    // Measured from the top edge, as the placement rules are.
    const Zek::Vector2 projected(p.x, static_cast<float>(screen.y) - p.y);
    const Zek::Vector2i size = flagInfo->GetSizePixels();
    Zek::Vector2i topLeft = FlagInfoPlacement(projected, size, screen, mMode);
    // The box follows the flag, which a turn's camera sweeps across the screen: it never lies over the
    // player's panels or the settings button, whatever the camera shows on the way.
    for (int pass = 0; pass < 2; ++pass)
        for (const char* name : {"FramePlayer", "FramePlayer2", "Settings", "SettingsFrame", "Exit"})
        {
            Zek::CGuiFrame* other = Frame(name);
            if (!other || !guiShown(other))
                continue;
            Zek::Vector2i pos, otherSize;
            other->GetScreenRect(pos, otherSize);
            // Measured from the top edge, as the box's place is.
            const int top = screen.y - pos.y - otherSize.y;
            const int bottom = top + otherSize.y;
            const bool apart = topLeft.x >= pos.x + otherSize.x || topLeft.x + size.x <= pos.x ||
                               topLeft.y >= bottom || topLeft.y + size.y <= top;
            if (!apart)
                topLeft.y = bottom + 10;
        }
    topLeft.y = std::min(topLeft.y, screen.y - size.y - 10);
    // The frame's own anchoring decides its key: place its lower-left corner in GUI units (y up).
    Zek::Vector2i parentPos(0, 0);
    if (Zek::CGuiFrame* parent = flagInfo->GetParent())
        parentPos = parent->GetScreenPos();
    flagInfo->ResolveAnchor(Zek::Vector2i(topLeft.x - parentPos.x, screen.y - topLeft.y - size.y - parentPos.y));
}
