// The player, hole and score frames of the game screen: the current player's name, hole and strokes, the
// distance to the pin, the round's standing (stroke play against par, match play as holes up or down), the
// hole or shot length with the carry, and the range's elevation.

#include "game/screens/GolfHud.h"

#include "engine/core/Localization.h"

#include <cmath>

#include "engine/core/Color.h"
#include "engine/gui/GuiFrame.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/CourseData.h"
#include "game/golf/course/CourseSettings.h"
#include "game/golf/course/CourseSurface.h"
#include "game/golf/play/GameMode.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicRange.h"
#include "game/golf/play/PlayerRoster.h"
#include "game/screens/Settings.h"

namespace
{
constexpr int kNameLength = 16;  // longer names are cut to this and get a "."

const Zek::Color kScoreEven(0, 128, 0, 255);
const Zek::Color kScoreOver(0, 0, 170, 255);
const Zek::Color kScoreUnder(170, 0, 0, 255);
const Zek::Color kMatchFirst(0, 10, 170, 255);
const Zek::Color kMatchSecond(170, 10, 0, 255);
const Zek::Color kPlayerFirst(0, 0, 255, 255);
const Zek::Color kPlayerSecond(255, 0, 0, 255);

float Distance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int CurrentHole()
{
    return gGolfLogic ? gGolfLogic->GetHole() : 1;
}

bool BallOnGreen(const CGolfPlayer* player)
{
    return player && player->ball && player->ball->GetLieKind() == SURFACE_GREEN;
}

void SetFrameColour(Zek::CGuiFrame* frame, const Zek::Color& colour)
{
    if (frame)
        frame->SetColor(colour, 3);
}
}  // namespace

Zek::CStr StrokesText(const CGolfPlayer& player)
{
    Zek::CStr text;
    if (player.strokes > 0)
        text.Format("$$c_Strokes: %d", player.strokes);
    else
        text = "$$c_OnTee";
    return text;
}

Zek::CStr ToPinText(float metres, bool onGreen)
{
    Zek::CStr text;
    text.Format("$$ToPin: %s", FormatToPin(metres, onGreen).GetBuffer());
    return text;
}

Zek::CStr ShotDistanceText(float metres)
{
    Zek::CStr text;
    text.Format("$$Distance: %s", FormatShotLength(HudValue_Length(metres)).GetBuffer());
    return text;
}

Zek::CStr CarryText(float metres)
{
    Zek::CStr text;
    text.Format("$$Carry: %s", FormatShotLength(HudValue_Length(metres)).GetBuffer());
    return text;
}

Zek::CStr HudPlayerName(const char* name)
{
    Zek::CStr text(name ? name : "");
    if (text.Length() > kNameLength)
    {
        Zek::CStr cut;
        cut.Format("%.*s.", kNameLength, text.GetBuffer());
        text = cut;
    }
    // Shown as typed: a name is never read as a text key.
    return Localization_Literal(text.GetBuffer());
}

Zek::CStr HudStrokeScoreText(int total)
{
    Zek::CStr text;
    if (total == 0)
        text = "E";
    else
        text.Format(total > 0 ? "+%d" : "%d", total);
    return text;
}

Zek::CStr HudMatchScoreText(int standing)
{
    Zek::CStr text;
    if (standing == 0)
        text = "A/S";
    else
        text.Format(standing > 0 ? "%d UP" : "%d DN", std::abs(standing));
    return text;
}

int HudStrokeTotal(const CGolfPlayer& player, int hole)
{
    int total = 0;
    for (int j = 0; j < hole - 1 && j < kCourseHoles; ++j)
        if (gCourse.mHoles[j].Played)
            total += player.holeResults[j];
    return total;
}

int HudMatchStanding(const CGolfPlayer& first, const CGolfPlayer& second, int hole, bool secondPlays)
{
    // The golf play stores each hole of a match as +1 won, 0 halved, -1 lost for each side.
    int standing = 0;
    for (int j = 0; j < hole - 1 && j < kCourseHoles; ++j)
    {
        const int r = first.holeResults[j] != 0 ? first.holeResults[j] : -second.holeResults[j];
        standing += r > 0 ? 1 : r < 0 ? -1 : 0;
    }
    return secondPlays ? -standing : standing;
}

Zek::CStr HudElevationText(float factor)
{
    int feet = 0;
    switch (int(std::lround(factor * 100.0f)))
    {
    case 80:
        feet = 2000;
        break;
    case 85:
        feet = 1500;
        break;
    case 90:
        feet = 1000;
        break;
    case 95:
        feet = 500;
        break;
    default:
        return Zek::CStr("$$SeaLevel");
    }
    // An altitude in the player's unit, as every other height: whole metres with the metric setting.
    Zek::CStr text;
    if (gGolfSettings->Metric())
        text.Format("%.0f m", static_cast<double>(feet) * 0.3048);
    else
        text.Format("%d ft", feet);
    return text;
}

void CGolfHudScreen::UpdateCurrentScore(bool hideCarry)
{
    const int hole = CurrentHole();
    CGolfPlayer* player = GetCurrentPlayer();
    if (hole < kPracticeHole && hole >= 1 && player)
    {
        SetText("CurrentPlayer", HudPlayerName(player->name.GetBuffer()).GetBuffer());
        if (mMode != 1 && mMode != 4)
            Show("FrameCourseInfo", !gui_online.GetBool());

        const CourseHole& courseHole = gCourse.mHoles[hole - 1];
        Zek::CStr text;
        text.Format("$$Hole %d, $$Par %d", hole, courseHole.par);
        SetText("CurrentHole", text.GetBuffer());
        // The course's display name; the course path only when the course has none.
        SetText("Course_name",
                (gCourse.mDisplayName.IsEmpty() ? gCourse.mCourseName : gCourse.mDisplayName).GetBuffer());
        Show("EventText", mEvent);

        SetText("CurrentShot", StrokesText(*player).GetBuffer());

        Zek::Vector3 tee, aim, pin;
        if (gCourse.GetTeeAndPin(hole, &tee, player->tee, &aim, &pin))
        {
            float d;
            if (mMode == 5)
                d = Distance(courseHole.grayTee, courseHole.greenTee);
            else if (player->strokes > 0 && player->ball)
            {
                Zek::Vector3 position, aimPoint;
                player->ball->GetPositionAndAim(position, aimPoint, true);
                d = Distance(position, pin);
            }
            else if (courseHole.par == 3)
                d = Distance(tee, pin);
            else
                d = Distance(tee, aim) + Distance(aim, pin);

            // From the tee the hole's length reads as the score card reads it: whole metres to the pin.
            if (player->strokes == 0 && mMode != 5 && d >= kNearPinMetres)
                d = std::floor(d);
            // The way to the pin reads as it does on every panel (the flag's, the next player's line, the shot
            // panel's cell), with its label: the panel also shows a shot's length.
            const bool onGreen = BallOnGreen(player) && player->strokes > 0;
            SetValueText("LengthInfo", [d, onGreen] { return ToPinText(d, onGreen); });
            SetText("CarryInfo", "");
            if (Zek::CGuiFrame* flagInfo = Frame("FlagInfo"))
                SetValueText(flagInfo->FindChild("ToFlag", Zek::GUI_ANY),
                             [d, onGreen] { return FormatToPin(d, onGreen); });
        }
        Show("CarryInfo", !hideCarry);
        Show("LengthInfo", false);
    }

    // The driving range's distance to its target: on the practice tee or a course hole used as a range.
    if (mMode == 1 && (hole == kPracticeHole || hole == -1))
        ShowRangeTargetDistance();

    if (mMode == 0 && gGolfGameMode)
    {
        if (gGolfGameMode->mKind == GAMEKIND_MATCH)
            ShowMatchScore();
        else
            ShowStrokeScore();
    }
}

void CGolfHudScreen::ShowRangeTargetDistance()
{
    const CGolfLogicRange* range =
        GameMode == GAMEMODE_RANGE ? static_cast<const CGolfLogicRange*>(gGolfLogic) : nullptr;
    if (!range || !range->mHasTarget || !range->GetBall())
        return;
    const CPlayerBall* ball = range->GetBall();
    const float d = Distance(ball->GetPosition(), range->mTarget);
    const bool onGreen = ball->GetLieKind() == SURFACE_GREEN;
    // The target's distance from the tee the ball stands on, read as the range screen reads it beside the
    // target's flag.
    const auto compose = [d, onGreen]
    {
        Zek::CStr text;
        if (onGreen && gSettings.DistUnitJapanese)
            text.Format("%.0f m", d);
        else
            text = FormatDistance(d, true, false);
        return text;
    };
    // The range's own "ToFlag" (the top-level one), and the flag panel's beside its height difference.
    SetValueText("ToFlag", compose);
    if (Zek::CGuiFrame* flagInfo = Frame("FlagInfo"))
        SetValueText(flagInfo->FindChild("ToFlag", Zek::GUI_ANY), compose);
}

void CGolfHudScreen::ShowPlayerFrame(bool show, bool compact)
{
    Show("FramePlayer", show);
    if (compact)
    {
        Show("CurrentScoreFrame", false);
        // To the left, where the lines under it begin: the panel's inner margin, not its edge.
        Zek::CGuiFrame* name = Frame("CurrentPlayer");
        Zek::CGuiFrame* line = Frame("CurrentShot");
        if (name && line && name->GetParent() == line->GetParent())
            name->SetPosKey(Zek::Vector2(line->GetPosKey().x, name->GetPosKey().y));
    }
    UpdateCurrentScore(false);
    // The course's line stands under the player's panel: without a player (a contest waiting for its sign-in)
    // it goes with the panel rather than stand under the sign-in's dialog.
    if (!show)
        Show("FrameCourseInfo", false);
}

void CGolfHudScreen::ShowStrokeScore()
{
    CGolfPlayer* player = GetCurrentPlayer();
    if (!player)
        return;
    Show("CurrentScore", true);
    const bool scramble = gGolfGameMode && gGolfGameMode->mKind == GAMEKIND_SCRAMBLE;
    const int total = HudStrokeTotal(scramble ? gPlayerRoster.mScramble : *player, CurrentHole());

    SetText("CurrentScore", HudStrokeScoreText(total).GetBuffer());
    SetFrameColour(Frame("CurrentScoreFrame"), total == 0 ? kScoreEven : total > 0 ? kScoreOver : kScoreUnder);
}

void CGolfHudScreen::ShowMatchScore()
{
    Show("CurrentScore", true);
    if (gPlayerRoster.GetPlayerCount() < 2)
        return;
    const CGolfPlayer& second = gPlayerRoster.GetPlayer(1);
    const bool secondPlays = GetCurrentPlayer() == &second;
    const int standing = HudMatchStanding(gPlayerRoster.GetPlayer(0), second, CurrentHole(), secondPlays);

    SetText("CurrentScore", HudMatchScoreText(standing).GetBuffer());
    SetFrameColour(Frame("FramePlayer"), secondPlays ? kPlayerSecond : kPlayerFirst);
    SetFrameColour(Frame("CurrentScoreFrame"), secondPlays ? kMatchSecond : kMatchFirst);
}

void CGolfHudScreen::ShowLengthInfo(bool toPin)
{
    mHoleLength = gGolfLogic ? (toPin ? gGolfLogic->mDistanceToPin : gGolfLogic->mShotDistance) : 0.0f;
    Show("LengthInfo", true);
    if (!toPin)
        Show("CarryInfo", true);

    CPlayerBall* ball = gGolfLogic ? gGolfLogic->GetBall() : nullptr;
    const bool onGreen = ball && ball->GetLieKind() == SURFACE_GREEN;
    // The way from the tee before the shot reads as the score card and the contest's list read the hole's
    // length: whole metres to the pin (near the pin the short unit keeps its tenths).
    const bool waiting = !ball || ball->GetState() == PLAYERBALL_IDLE;
    const float length = toPin && waiting && mHoleLength >= kNearPinMetres ? std::floor(mHoleLength) : mHoleLength;
    // Each with its label: the same panel gives the way to the pin in a contest and the length of the shot in
    // flight in a round. The way to the pin reads as the flag's panel under it reads it, which it also
    // writes: both give the one value the player aims by. A shot's length reads as the shot panel reads its
    // total.
    // The strokes beside them count the shot in play: "On the tee" stays no longer than the ball does.
    if (const CGolfPlayer* player = GetCurrentPlayer())
        SetText("CurrentShot", StrokesText(*player).GetBuffer());
    if (toPin)
    {
        SetValueText("LengthInfo", [length, onGreen] { return ToPinText(length, onGreen); });
        if (Zek::CGuiFrame* flagInfo = Frame("FlagInfo"))
            SetValueText(flagInfo->FindChild("ToFlag", Zek::GUI_ANY),
                         [length, onGreen] { return FormatToPin(length, onGreen); });
    }
    else
        SetValueText("LengthInfo", [length] { return ShotDistanceText(length); });

    // The carry of the shot in play only: a ball waiting on its tee for the next shot has none yet, whatever
    // its last flight carried.
    const float carry = waiting ? kUnknownValue : HudValue_Length(ball->GetCarry());
    if (HudValue_IsKnown(carry))
        SetValueText("CarryInfo", [carry] { return CarryText(carry); });
    else
        SetText("CarryInfo", "");
}

void CGolfHudScreen::ShowElevation(float factor)
{
    SetValueText("TextElevation", [factor] { return HudElevationText(factor); });
}
