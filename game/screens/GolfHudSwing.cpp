// The swing panel of the shot-data layout with the camera's pictures: the pictures of the last shot played
// at four a second, with a small player to pause and step through them, and a top view of the club at
// impact (club head turned by the face angle, the face and path arrows, the ball turned by the launch
// direction, the marker of where the face met the ball). Every frame is a child of "ShotInfoCenter".
//
// And the keyboard test mode's swing meter of the game screen ("HitPcInterface"): the marker runs along the
// bar through the back swing and the down swing, one label beside it reads the swing (the back swing's share,
// then the power it struck with), and the chip beside the swing button reads the side of the shot the
// swing played, as the side panel reads it.

#include "game/screens/GolfHud.h"

#include "engine/core/Color.h"
#include "engine/gui/GuiFrame.h"
#include "engine/render/Batcher.h"
#include "engine/render/Texture.h"
#include "game/golf/play/GolfLogic.h"
#include "game/screens/GolfHudShotData.h"
#include "game/screens/Settings.h"
#include "game/shotinput/ClubTable.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr float kSecondsPerPicture = 0.25f;
constexpr int kImpactMarkers = 7;  // "Pos_1" (toe) .. "Pos_7" (heel)
const Zek::Color kWhite(255, 255, 255, 255);

// The club head picture and the side view of a club index (0 driver .. 24 putter); no side view for null.
struct ClubPictures
{
    const char* top;
    const char* side;
};

ClubPictures PicturesOfClub(int club)
{
    if (club == 0)
        return {"Driver", "Driver"};
    if (club == 2)
        return {"Wood", "Wood"};
    if (club >= 1 && club <= 7)
        return {"Wood", nullptr};
    if (club >= 8 && club <= 10)
        return {"Hybrid", "Hybrid"};
    if (club == 11 || club == 12)
        return {"Iron", nullptr};
    if (club >= 13 && club <= 15)
        return {"Iron", "Iron"};
    if (club >= 16 && club <= 19)
        return {"Iron_2_top", "Iron_2"};
    if (club >= 20 && club <= 22)
        return {"Wedge", "Wedge"};
    if (club == 23)
        return {"Wedge", nullptr};
    if (club == 24)
        return {"Putter", "Putter"};
    return {nullptr, nullptr};
}

Zek::CGuiFrame* Child(Zek::CGuiFrame* parent, const char* name)
{
    return parent ? parent->FindChild(name, Zek::GUI_ANY) : nullptr;
}

Texture* Picture(const Zek::CGuiFrame* frame)
{
    return frame ? frame->GetImage(0).texture : nullptr;
}

Zek::Vector2 Centre(Zek::CGuiFrame* frame)
{
    Zek::Vector2i pos, size;
    frame->GetScreenRect(pos, size);
    return Zek::Vector2(static_cast<float>(pos.x + size.x / 2), static_cast<float>(pos.y + size.y / 2));
}

Zek::Vector2 HalfSize(Zek::CGuiFrame* frame)
{
    const Zek::Vector2i size = frame->GetScreenSize();
    return Zek::Vector2(static_cast<float>(size.x / 2), static_cast<float>(size.y / 2));
}

void DrawTurned(Texture* texture, const Zek::Vector2& centre, const Zek::Vector2& half, float degrees,
                const Zek::Color& colour)
{
    if (texture)
        Draw2D_RotatedTexturedRect(centre, half, degrees, texture, colour, true);
}

// The keyboard meter's states (the golf logic's swing): at rest, back swing, down swing, strike and the
// follow-through that holds until the Space key.
enum MeterState
{
    METER_REST = 0,
    METER_BACK = 1,
    METER_DOWN = 2,
    METER_STRIKE = 3,
    METER_FOLLOW = 4,
};
// The values the swing takes: down to half a swing below the start (further for a moment at a slow frame)
// and up to a quarter past the full back swing.
constexpr float kMeterLowest = -0.5f;
constexpr float kMeterHighest = 1.25f;

// The width of a frame as a share of its parent's: the unit the meter's keys are written in.
float WidthShare(Zek::CGuiFrame* frame)
{
    const Zek::CGuiFrame* parent = frame ? frame->GetParent() : nullptr;
    const int parentW = parent ? parent->GetSizePixels().x : 0;
    return parentW > 0 ? static_cast<float>(frame->GetSizePixels().x) / static_cast<float>(parentW) : 0.0f;
}
}  // namespace

float SwingMeter_MarkerPosition(float value)
{
    // Half the bar per swing, the start at a quarter of it; past three quarters the marker runs faster, so
    // that the quarter past the full swing fills the bar's end.
    const float p = std::clamp(value, kMeterLowest, kMeterHighest) * 0.5f + 0.25f - 0.01f;
    return p > 0.75f ? (p - 0.75f) * 1.8f + 0.75f : p;
}

void CGolfHudScreen::DrawSwingSequence()
{
    if (QueueSwingSequence())
        Draw2D_End();
}

bool CGolfHudScreen::QueueSwingSequence()
{
    const bool start = mShotDataShown && !mSequenceSeen;
    mSequenceSeen = mShotDataShown;
    if (gShotDataLayout != 0)
        return false;
    if (start)
    {
        mSequenceTime = 0.0f;
        mSequenceFrame = 0;
    }

    // The pictures of the last shot. Their number changes from shot to shot, so the picture shown is kept
    // inside the pictures there are now.
    const int count = mSwingTextures.Count();
    Zek::CGuiFrame* box = Child(mShotInfoCenter, "FrameSequence");
    const bool shown = IsShotDataPanelShown();
    if (box && count > 0 && shown)
    {
        if (mSequenceFrame >= count)
            mSequenceFrame = count - 1;
        if (mSequenceFrame < 0)
            mSequenceFrame = 0;
        Zek::Vector2i pos, size;
        box->GetScreenRect(pos, size);
        const float cx = static_cast<float>(pos.x + size.x / 2);
        const float cy = static_cast<float>(pos.y + size.y / 2);
        const float boxW = static_cast<float>(size.x);
        const Texture* first = mSwingTextures[0];
        float w = first ? static_cast<float>(first->width) : 0.0f;
        float h = first ? static_cast<float>(first->height) : 0.0f;
        if (w > boxW)
        {
            h *= boxW / w;
            w = boxW;
        }
        if (Texture* picture = mSwingTextures[mSequenceFrame])
            Draw2D_TexturedRect(cx - w / 2.0f, cy - h / 2.0f, w, h, picture, kWhite, false);
        if (mSequenceTime > kSecondsPerPicture)
        {
            ++mSequenceFrame;
            mSequenceTime = 0.0f;
            if (mSequenceFrame >= count)
                mSequenceFrame = 0;
        }
    }

    // The top view of the impact, from the last shot.
    Zek::CGuiFrame* swing = Child(mShotInfoCenter, "SwingFrame");
    if (!swing || !shown)
        return false;
    Zek::CGuiFrame* club = Child(mShotInfoCenter, "Club");
    Zek::CGuiFrame* clubDir = Child(mShotInfoCenter, "ClubDir");
    Zek::CGuiFrame* swingPath = Child(mShotInfoCenter, "SwingPath");
    Zek::CGuiFrame* ball = Child(mShotInfoCenter, "BallFrame");
    // The HUD draws these itself, turned.
    for (Zek::CGuiFrame* frame : {club, clubDir, swingPath, ball})
        if (frame)
            frame->SetVisible(false);

    const CShotData& shot = mLastShot;
    const float azimuth = shot.launch.azimuth;
    const float face = shot.club.faceAngle;
    const float path = shot.club.clubPath;
    const int clubIndex = gGolfLogic ? gGolfLogic->GetClub() : -1;
    const ClubPictures pictures = PicturesOfClub(clubIndex);

    if (club)
    {
        const Zek::Vector2 centre = Centre(club);
        const Zek::Vector2 half = HalfSize(club);
        if (ball)
        {
            DrawTurned(Picture(ball), centre, HalfSize(ball), azimuth, kWhite);
            if (Zek::CGuiFrame* text = Child(mShotInfoCenter, "TextAzimuth"))
            {
                // Beside the ball along its direction and under it (GUI units count upwards).
                const Zek::Vector2i ballPos = ball->GetScreenPos();
                const Zek::Vector2 along = Zek::Vector2::FromAngle(180.0f - azimuth);
                const Zek::Vector2i parentPos = text->GetParent() ? text->GetParent()->GetScreenPos() : Zek::Vector2i();
                const int x = ballPos.x + static_cast<int>(50.0f * along.x);
                const int y = ballPos.y + static_cast<int>(50.0f * along.y) - 60;
                text->ResolveAnchor(Zek::Vector2i(x - parentPos.x, y - parentPos.y));
            }
        }
        // The picture of the club type when the club frame carries them, else its own.
        Texture* head = Picture(club);
        if (club->GetChildCount() > 0 && pictures.top)
            if (Texture* typed = Picture(club->FindChild(pictures.top, Zek::GUI_ANY)))
                head = typed;
        DrawTurned(head, centre, half, face, kWhite);
        if (clubDir)
            DrawTurned(Picture(clubDir), centre, half, face, clubDir->GetColors().base);
        if (swingPath)
            DrawTurned(Picture(swingPath), centre, half, path, swingPath->GetColors().base);
    }

    // Contact code 3 (toe) lights the first marker, 0 the middle one, -3 (heel) the last; a miss none.
    const int lit = 3 - shot.club.faceContact;
    for (int i = 0; i < kImpactMarkers; ++i)
    {
        Zek::CStr name;
        name.Format("Pos_%d", i + 1);
        if (Zek::CGuiFrame* marker = Child(mShotInfoCenter, name.GetBuffer()))
            marker->SetEnabled(i == lit);
    }

    if (Zek::CGuiFrame* side = Child(mShotInfoCenter, "ClubSide"))
        for (int i = 0; i < side->GetChildCount(); ++i)
        {
            Zek::CGuiFrame* view = side->GetChild(i);
            view->SetVisible(pictures.side && view->GetName().CompareNoCase(pictures.side) == 0);
        }
    return true;
}

void CGolfHudScreen::OnSwingSequenceButton(const char* name)
{
    if (!name)
        return;
    const int count = mSwingTextures.Count();
    if (std::strcmp(name, "FrameSeqStop") == 0)
        mSequencePlaying = false;
    else if (std::strcmp(name, "FrameSeqPlay") == 0)
        mSequencePlaying = true;
    else if (std::strcmp(name, "FrameSeqBwd") == 0)
    {
        if (mSequencePlaying)
            mSequencePlaying = false;
        else if (mSequenceFrame > 0)
            --mSequenceFrame;
    }
    else if (std::strcmp(name, "FrameSeqFwd") == 0)
    {
        if (mSequencePlaying)
            mSequencePlaying = false;
        else
        {
            ++mSequenceFrame;
            // Never past the last picture, nor past the first when there are none.
            if (mSequenceFrame >= count)
                mSequenceFrame = count > 0 ? count - 1 : 0;
        }
    }
}

void CGolfHudScreen::ShowHitPercent(float fraction)
{
    if (gSettings.Hardware != 0)
        return;
    Zek::CGuiFrame* frame = Frame("HitPercent");
    if (!frame)
        return;
    Zek::CStr text;
    text.Format("%.0f%%", std::clamp(fraction, 0.0f, 1.0f) * 100.0f);
    frame->SetText(text.GetBuffer());
    // The keyboard meter reads the swing with its own label; beside it, this second number would read the
    // meter's raw value (the swing's value on the way down while the label reads the power, a negative one
    // after the strike).
    const Zek::CGuiFrame* meter = FindFrame("HitPcInterface");
    frame->SetVisible(!(meter && meter->IsVisible()));
}

void CGolfHudScreen::ShowSwingMeter(float position, float power, int state, float side)
{
    (void)side;
    // At rest the meter shows the start of a swing, not what the last swing left in it.
    const float value = state == METER_REST ? 0.0f : position;
    Zek::CGuiFrame* marker = Frame("PowerMarker");
    Zek::CGuiFrame* percent = Frame("HitClickPercent");
    const float markerW = WidthShare(marker);
    // The marker stays on the bar: its whole picture within the meter, at every value.
    const float x = std::clamp(SwingMeter_MarkerPosition(value), 0.0f, 1.0f - markerW);
    if (marker)
        marker->SetPosKey(Zek::Vector2(x, 0.0f));

    // The meter reads the swing's power as a share of its range: the back swing up to the meter's top is 0 to
    // 100 %, and the power it fixed while the club comes down.
    Zek::CStr text;
    if (state == METER_REST || state == METER_BACK)
    {
        text.Format("%.0f%%", SwingMeter_Share(SwingMeter_Power(value)) * 100.0f);
        // The label beside the marker, on its right while the bar has room there, else on its left; it stays
        // where the back swing ended while the club comes down, marking the power.
        if (percent)
        {
            const float labelW = WidthShare(percent);
            const float right = x + markerW;
            const float labelX = right + labelW <= 1.0f ? right : std::max(0.0f, x - labelW);
            percent->SetPosKey(Zek::Vector2(labelX, 0.05f));
        }
    }
    else if (state == METER_DOWN)
        text.Format("%.0f%%", SwingMeter_Share(power) * 100.0f);
    if (percent)
        percent->SetText(text.GetBuffer());

    // The strike's side, read from the shot it played once the round has shown that shot, for as long as
    // the follow-through holds; a shot the round did not play shows nothing here.
    if (state == METER_STRIKE)
        mShotsAtStrike = mShotsShown;
    Zek::CStr chip;
    if (state == METER_FOLLOW && mShotsAtStrike >= 0 && mShotsShown > mShotsAtStrike)
    {
        const ShotLaunchData& launch = mLastShot.launch;
        // A putt's side is its direction; the side panel reads no spin for a putt.
        if (gGolfLogic && gGolfLogic->GetClub() == kClubPutter)
            ShotData_FormatSideValue(chip, -launch.azimuth, true, "deg", true);
        else
            ShotData_FormatSideValue(chip, launch.sideSpin, false, "rpm", true);
    }
    ShowSpinChip(chip.GetBuffer());

    // After a swing the meter holds its follow-through until the Space key is pressed, and a click on
    // "Swing" alone does nothing then: the button says which key it waits for.
    if (Zek::CGuiFrame* swing = Frame("HitZone"))
        if (Zek::CGuiFrame* label = swing->FindChild("Text", Zek::GUI_ANY))
            label->SetText(state == METER_FOLLOW ? "$$hud_swing_space" : "$$hud_swing");
}
