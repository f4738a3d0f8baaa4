#include "game/screens/GolfHudShotData.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/gui/Gui.h"
#include "engine/render/Image.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/Texture.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/GolfLogic.h"
#include "game/screens/GolfHud.h"
#include "game/screens/Settings.h"

#include "game/golf/course/CourseSettings.h"
#include "game/golf/play/GolfHud.h"

namespace
{
constexpr float kMph = 2.236934f;  // metres per second to miles per hour
constexpr int kSwingPictures = 20;

// The unit of the shot's lengths, as the cells' titles name it.
const char* LengthUnitName()
{
    return DistanceUnitName(ShotLengthUnit());
}

bool ClubSpeedMeasured(const CShotData& shot)
{
    return HudValue_IsKnown(HudValue_ClubSpeed(shot.launch));
}

// The offset from the aim line, its side after it as the horizontal angle beside it reads ("3.2 R"); "-"
// when there is none.
Zek::CStr OfflineText(float offline, bool withUnit)
{
    Zek::CStr text = FormatShotLength(HudValue_IsKnown(offline) ? std::fabs(offline) : kUnknownValue, withUnit);
    if (!HudValue_IsKnown(offline))
        return text;
    // The side only when the distance reads as something; rightwards is positive.
    Zek::CStr zero = FormatShotLength(0.0f, withUnit);
    if (text != zero)
        text += offline > 0.0f ? " R" : " L";
    return text;
}

// A cell while it is being filled.
struct Cell
{
    Zek::CStr title;
    Zek::CStr value;
    const char* unit = "";
    bool measured = true;

    void Set(const char* cellTitle, const char* cellUnit)
    {
        title = cellTitle;
        unit = cellUnit;
    }
    void Estimate(uint8_t estimated)
    {
        if (estimated)
            measured = false;
    }
};

void BallSpeedCell(Cell& c, const CShotData& shot)
{
    c.Set("$$Ballspeed", "mph");
    c.value = FormatValue(shot.launch.ballSpeed * kMph, "%.1f");
    c.Estimate(shot.launch.ballSpeedEstimated);
}

void LaunchAngleCell(Cell& c, const CShotData& shot)
{
    c.Set("$$LaunchAngle", "deg");
    c.value = FormatValue(shot.launch.launchAngle, "%.1f");
    c.Estimate(shot.launch.launchAngleEstimated);
}

void HorizontalAngleCell(Cell& c, const CShotData& shot)
{
    c.Set("$$c_HorizontalBallAngle", "deg");
    FormatLeftRight(c.value, -shot.launch.azimuth, true);
}

// The club speed cell of the tables with units: "-" and not measured without a club speed.
void ClubSpeedCell(Cell& c, const CShotData& shot)
{
    c.Set("$$Clubspeed", "mph");
    c.value = FormatValue(HudValue_ClubSpeed(shot.launch) * kMph, "%.1f");
    if (!ClubSpeedMeasured(shot))
        c.measured = false;
}

// Layout 2 (four rows) and, where it differs, layout 4 (Vask).
void FourRowCell(Cell& c, int layout, int key, int hardware, const CShotData& shot, float offlineDistance)
{
    const ShotClubData& club = shot.club;
    switch (key)
    {
    case 0:
        BallSpeedCell(c, shot);
        break;
    // The lengths are not known before the ball lands and stops; the HUD writes them then.
    case 1:
        c.Set("$$Carry", LengthUnitName());
        c.value = FormatShotLength(kUnknownValue, false);
        break;
    case 2:
        c.Set("$$TotalDistance", LengthUnitName());
        c.value = FormatShotLength(kUnknownValue, false);
        break;
    case 10:
        if (layout == 4)
            ClubSpeedCell(c, shot);
        else
            LaunchAngleCell(c, shot);
        break;
    case 11:
        c.Set("$$Backspin", "rpm");
        c.value = FormatValue(shot.launch.backSpin, "%.0f");
        c.Estimate(shot.launch.spinEstimated);
        break;
    case 12:
        c.Set("$$Sidespin", "rpm");
        FormatLeftRight(c.value, shot.launch.sideSpin, false);
        c.Estimate(shot.launch.spinEstimated);
        break;
    case 20:
        if (layout == 4)
        {
            LaunchAngleCell(c, shot);
            break;
        }
        ClubSpeedCell(c, shot);
        // The Pomela platform measures the club speed it reports.
        if (ClubSpeedMeasured(shot) && club.clubSpeedMissing && hardware != 4)
            c.measured = false;
        break;
    case 21:
        if (layout == 4)
        {
            HorizontalAngleCell(c, shot);
            break;
        }
        c.Set("$$c_FaceOffset", "");
        if (club.faceOffsetMissing)
            c.value = "-";
        else
        {
            const float offset = club.faceOffset * 100.0f;
            c.value = offset > 1.5f ? "$$c_Toe" : (offset < -1.5f ? "$$c_Heel" : "$$c_Center");
        }
        break;
    case 22:
        if (layout == 4)
        {
            // The offset is a distance like the carry beside it: its title names the unit, as the one the
            // HUD writes over it once the ball flies does.
            c.Set("Offline center", LengthUnitName());
            c.value = OfflineText(offlineDistance, false);
            break;
        }
        HorizontalAngleCell(c, shot);
        break;
    case 30:
        c.Set("$$c_FaceAngle", "");
        if (club.faceAngleMissing)
            c.value = "-";
        else
            c.value = club.faceAngle > 1.0f ? "$$c_Open" : (club.faceAngle < -1.0f ? "$$c_Closed" : "$$c_Flush");
        break;
    case 31:
        c.Set("$$c_ClubPath", "");
        if (club.clubPathMissing)
            c.value = "-";
        else if (club.clubPath > 0.4f)
            c.value.Format("%.1f deg In-Out", std::fabs(club.clubPath));
        else if (club.clubPath < -0.4f)
            c.value.Format("%.1f deg Out-In", std::fabs(club.clubPath));
        else
            c.value = "$$c_Square";
        break;
    case 32:
        c.Set("$$c_VerticalAttack", "");
        if (club.attackAngleMissing)
            c.value = "-";
        else if (club.attackAngle < 0.0f)
            c.value.Format("%.1f D", std::fabs(club.attackAngle));
        else
            c.value.Format("%.1f A", club.attackAngle);
        break;
    default:
        break;
    }
}

// Layouts 1 and 3 (three rows, units in the values).
void ThreeRowCell(Cell& c, int key, int hardware, const CShotData& shot)
{
    const ShotLaunchData& launch = shot.launch;
    const bool sarvo = hardware == 2;
    switch (key)
    {
    case 0:
        c.Set("$$Clubspeed", "");
        // A club speed of 0 or less was not measured (devices report -9999).
        c.value = FormatValue(HudValue_ClubSpeed(launch) * kMph, "%.1f mph");
        if (!ClubSpeedMeasured(shot))
        {
            c.measured = false;
            break;
        }
        c.Estimate(shot.club.clubSpeedMissing);
        break;
    case 1:
        c.Set("$$Ballspeed", "");
        c.value = FormatValue(launch.ballSpeed * kMph, "%.1f mph");
        c.Estimate(launch.ballSpeedEstimated);
        break;
    case 2:
        c.Set("$$SmashFactor", "");
        ShotData_FormatSmash(c.value, shot);
        break;
    case 10:
        if (sarvo)
        {
            c.Set("$$LaunchAngle", "");
            c.value = FormatValue(launch.launchAngle, "%.1f");
            c.Estimate(launch.launchAngleEstimated);
        }
        else
        {
            c.Set("$$c_LaunchDirection", "");
            c.value = FormatValue(launch.azimuth, "%.1f");
            c.Estimate(launch.azimuthEstimated);
        }
        break;
    case 11:
        if (sarvo)
        {
            c.Set("$$LaunchVertical", "");
            c.value = FormatValue(launch.azimuth, "%.1f");
            c.Estimate(launch.azimuthEstimated);
        }
        else
        {
            c.Set("$$Backspin", "");
            c.value = FormatValue(launch.backSpin, "%.0f");
        }
        break;
    case 12:
        if (sarvo)
        {
            c.Set("$$Apex", "");
            c.value = FormatShotLength(kUnknownValue, true);
        }
        else
        {
            c.Set("$$Sidespin", "");
            c.value = FormatValue(-launch.sideSpin, "%.0f");
        }
        break;
    case 20:
        if (sarvo)
        {
            c.Set("$$Spin", "");
            c.value = FormatValue(launch.backSpin, "%.0f");
        }
        else
        {
            c.Set("$$LaunchAngle", "");
            c.value = FormatValue(launch.launchAngle, "%.1f");
            c.Estimate(launch.launchAngleEstimated);
        }
        break;
    case 21:
        c.Set("$$Carry", "");
        c.value = FormatShotLength(kUnknownValue, true);
        break;
    case 22:
        c.Set("$$TotalDistance", "");
        c.value = FormatShotLength(kUnknownValue, true);
        break;
    default:
        break;
    }
}
}  // namespace

namespace
{
// The absolute value's digits into number; returns its side, " L" when positive and " R" when negative, or
// nothing when it prints as "0" or "0.0".
const char* SideOf(Zek::CStr& number, float value, bool oneDecimal)
{
    number = FormatValue(std::fabs(value), oneDecimal ? "%.1f" : "%.0f");
    if (number == "0.0" || number == "0" || number == "-")
        return "";
    return value > 0.0f ? " L" : " R";
}
}  // namespace

void FormatLeftRight(Zek::CStringBase& out, float value, bool oneDecimal)
{
    Zek::CStr number;
    const char* side = SideOf(number, value, oneDecimal);
    out.Format("%s%s", number.GetBuffer(), side);
}

void ShotData_FormatSideValue(Zek::CStringBase& out, float value, bool oneDecimal, const char* unit, bool leftRight)
{
    Zek::CStr number;
    // The side after the unit, as the club path reads ("2.0 deg In-Out"). A value not known has neither.
    const char* side = "";
    if (leftRight)
        side = SideOf(number, value, oneDecimal);
    else
        number = FormatValue(value, oneDecimal ? "%.1f" : "%.0f");
    if (number == "-")
        out = "-";
    else
        out.Format("%s %s%s", number.GetBuffer(), unit, side);
}

int ShotData_TableRows(int layout)
{
    switch (layout)
    {
    case 2:
        return 4;
    case 1:
    case 3:
    case 4:
        return 3;
    default:
        return 0;
    }
}

void ShotData_FormatSmash(Zek::CStringBase& out, const CShotData& shot)
{
    out = FormatValue(HudValue_Smash(shot.launch), "%.2f").GetBuffer();
}

ShotDataCellText ShotData_GetCellText(int layout, int key, int hardware, const CShotData& shot, float offlineDistance)
{
    Cell c;
    if (layout == 2 || layout == 4)
        FourRowCell(c, layout, key, hardware, shot, offlineDistance);
    else if (layout == 1 || layout == 3)
        ThreeRowCell(c, key, hardware, shot);

    ShotDataCellText text;
    text.title = c.title;
    if (c.unit[0])
    {
        text.title += " (";
        text.title += c.unit;
        text.title += ")";
    }
    if (!c.measured)
        text.title += " *";
    text.value = c.value;
    return text;
}

// ---- The HUD's shot-data panels ----

namespace
{
// A child of the centre panel, or null when the panel or the child is missing.
Zek::CGuiFrame* CentreChild(Zek::CGuiFrame* centre, const char* name)
{
    return centre ? centre->FindChild(name, Zek::GUI_ANY) : nullptr;
}

void SetChildText(Zek::CGuiFrame* parent, const char* name, const char* text)
{
    if (Zek::CGuiFrame* frame = parent ? parent->FindChild(name, Zek::GUI_ANY) : nullptr)
        frame->SetText(text);
}

// The frame "Value" of a table cell ("C" with the key's two digits), or null.
Zek::CGuiFrame* CellValue(Zek::CGuiFrame* centre, const char* cell)
{
    Zek::CGuiFrame* frame = CentreChild(centre, cell);
    return frame ? frame->FindChild("Value", Zek::GUI_ANY) : nullptr;
}

// The shot as every panel shows it: what the panels cannot know of it (a putt's spins) unknown.
CShotData ShownShot(const CShotData& shot)
{
    CShotData shown = shot;
    shown.launch = HudValue_ShownLaunch(shot.launch, gGolfLogic ? gGolfLogic->GetClub() : -1);
    return shown;
}

bool IsTableLayout(int layout)
{
    return layout >= 1 && layout <= 4;
}

// A length of the shot with the unit's name when withUnit; "-" while it is not known (not above 0).
Zek::CStr DisplayText(float metres, bool withUnit)
{
    return FormatShotLength(HudValue_Length(metres), withUnit);
}
}  // namespace

void CGolfHudScreen::ShowShotData(const CShotData& shot)
{
    mLastShot = shot;
    ++mShotsShown;
    // A new shot: the offset of the last one no longer holds, and this one's is not known before it rests.
    // Club data that completes the shot in flight (or later) leaves the offset as it is.
    if (!shot.clubDataOnly)
        mOfflineDistance = kUnknownValue;
    const int hardware = gSettings.Hardware;
    const int layout = gShotDataLayout;
    if (Zek::CGuiFrame* header = CentreChild(mShotInfoCenter, "Header"))
    {
        if (hardware == 3)
            header->SetText("Revorurudu 2.0 Shot Data");
        else if (hardware == 1)
            header->SetText("Revorurudu 1.0 Shot Data");
        else if (hardware == 0)
            // The keyboard's test shots: the player is told, in the panel's own words, that they are not a
            // launch monitor's readings.
            header->SetText("$$sd_header - $$c_KeyboardTestMode");
    }
    // Both panels show the shot alike: a putt's launch angle and spins read "-" in each.
    const CShotData shown = ShownShot(shot);
    if (IsTableLayout(layout))
        BuildShotDataTable(shown);

    // The side panel.
    const ShotLaunchData& launch = shown.launch;
    const auto estimated = [](Zek::CStr& text, uint8_t flag)
    {
        if (flag && text != "-")
            text += "*";
    };
    Zek::CStr text;
    for (const char* name : {"BallCarry", "SI_TotalDist", "SI_Apex"})
        SetText(name, "-");
    text = FormatValue(launch.ballSpeed * kMph, "%.1f mph");
    SetText("BallSpeed", text.GetBuffer());
    // The side panel's captions name no unit, so every value carries its own, as speed and distances do.
    ShotData_FormatSideValue(text, -launch.azimuth, true, "deg", true);
    SetText("Azimuth", text.GetBuffer());
    ShotData_FormatSideValue(text, launch.launchAngle, true, "deg", false);
    SetText("LaunchAngle", text.GetBuffer());
    ShotData_FormatSideValue(text, launch.backSpin, false, "rpm", false);
    estimated(text, launch.spinEstimated);
    SetText("BackSpin", text.GetBuffer());
    ShotData_FormatSideValue(text, launch.sideSpin, false, "rpm", true);
    estimated(text, launch.spinEstimated);
    SetText("SideSpin", text.GetBuffer());

    // The classic centre panel.
    if (layout != 0 || !mShotInfoCenter)
        return;
    text = FormatValue(launch.ballSpeed * kMph, "%.1f mph");
    SetChildText(mShotInfoCenter, "BallSpeed", text.GetBuffer());
    text = FormatValue(launch.launchAngle, "%.1f");
    SetChildText(mShotInfoCenter, "LaunchAngle", text.GetBuffer());
    text = FormatValue(launch.backSpin, "%.1f");
    estimated(text, launch.spinEstimated);
    SetChildText(mShotInfoCenter, "BackSpin", text.GetBuffer());
    text = FormatValue(launch.azimuth, "%.1f");
    SetChildText(mShotInfoCenter, "Azimuth", text.GetBuffer());
    text = FormatValue(launch.clubSpeed * kMph, "%.1f mph");
    SetChildText(mShotInfoCenter, "ClubSpeed", text.GetBuffer());
    ShotData_FormatSmash(text, shot);
    SetChildText(mShotInfoCenter, "SmashFactor", text.GetBuffer());
    // The lengths come once the ball has landed and stopped.
    for (const char* name : {"Distance", "Carry", "DistanceHole"})
        SetChildText(mShotInfoCenter, name, "-");
}

void CGolfHudScreen::BuildShotDataTable(const CShotData& shot)
{
    if (!mShotInfoCenter)
        return;
    const int layout = gShotDataLayout;
    const int rows = ShotData_TableRows(layout);
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            char name[24];
            std::snprintf(name, sizeof(name), "C%d%d", row, column);
            Zek::CGuiFrame* cell = mShotInfoCenter->FindChild(name, Zek::GUI_ANY);
            if (!cell)
            {
                gLog.Warning("Could not find the shot-data cell '%s'", name);
                continue;
            }
            // The titles name the unit of the lengths under them: both follow the player's unit.
            const int key = row * 10 + column;
            const int hardware = gSettings.Hardware;
            SetValueText(cell->FindChild("Title", Zek::GUI_ANY), [this, layout, key, hardware, shot]
                         { return ShotData_GetCellText(layout, key, hardware, shot, mOfflineDistance).title; });
            SetValueText(cell->FindChild("Value", Zek::GUI_ANY), [this, layout, key, hardware, shot]
                         { return ShotData_GetCellText(layout, key, hardware, shot, mOfflineDistance).value; });
            if (Zek::CGuiFrame* measured = cell->FindChild("Measured", Zek::GUI_ANY))
                measured->SetVisible(false);
        }
    }
    Zek::CStr text;
    text.Format("Azimuth: %.1f", shot.launch.azimuth);
    SetChildText(mShotInfoCenter, "TextAzimuth", text.GetBuffer());
    text.Format("Face Angle: %.1f", shot.club.faceAngle);
    SetChildText(mShotInfoCenter, "TextFaceAngle", text.GetBuffer());
    text.Format("Club Path: %.1f", shot.club.clubPath);
    SetChildText(mShotInfoCenter, "TextClubPath", text.GetBuffer());
    text.Format("Face Contact: %s", ShotData_GetFaceContactLabel(shot.club.faceContact));
    SetChildText(CentreChild(mShotInfoCenter, "SwingFrame"), "Hit_position_text", text.GetBuffer());
}

void CGolfHudScreen::ShowBallCarry(float carry)
{
    const int layout = gShotDataLayout;
    // The tables of layouts 2 and 4 carry the unit in the title; the side panel has no title with a unit,
    // so its carry always has one, as its apex and total do.
    const bool cellUnit = layout != 2 && layout != 4;
    SetValueText("BallCarry", [carry] { return DisplayText(carry, true); });
    if (IsTableLayout(layout))
        SetValueText(CellValue(mShotInfoCenter, layout == 2 || layout == 4 ? "C01" : "C21"),
                     [carry, cellUnit] { return DisplayText(carry, cellUnit); });
}

void CGolfHudScreen::ShowApex(float apex)
{
    SetValueText("SI_Apex", [apex] { return DisplayText(apex, true); });
    if (gSettings.Hardware == 2)
        SetValueText(CellValue(mShotInfoCenter, "C12"), [apex] { return DisplayText(apex, true); });
}

void CGolfHudScreen::ShowOfflineOrToPin(float offline)
{
    mOfflineDistance = offline;
    const float toPin = gGolfLogic ? gGolfLogic->GetDistanceToPin() : 0.0f;
    CPlayerBall* ball = gGolfLogic ? gGolfLogic->GetBall() : nullptr;
    const bool onGreen = ball && ball->GetLieKind() == SURFACE_GREEN;
    // In a closest-to-the-pin contest the way to the pin is the contest's own measure, which the message,
    // the player's panel and the strip give in the contest's unit; the cell keeps the offset there. Near the
    // pin the cell gives the way to it as every panel does (FormatToPin), its unit in the title.
    const bool far = mClosestToPin || !(toPin < kNearPinMetres);
    if (gShotDataLayout != 4)
        return;
    Zek::CGuiFrame* cell = CentreChild(mShotInfoCenter, "C22");
    const auto unit = [far, toPin, onGreen] { return far ? ShotLengthUnit() : ToPinUnit(toPin, onGreen); };
    SetValueText(cell ? cell->FindChild("Title", Zek::GUI_ANY) : nullptr,
                 [far, unit]
                 {
                     Zek::CStr title(far ? "$$c_OfflineCenter" : "$$c_ToPin");
                     title += " (";
                     title += DistanceUnitName(unit());
                     title += ")";
                     return title;
                 });
    SetValueText(cell ? cell->FindChild("Value", Zek::GUI_ANY) : nullptr, [far, offline, toPin, unit]
                 { return far ? OfflineText(offline, false) : FormatDistanceIn(toPin, unit(), false); });
}

void CGolfHudScreen::ShowTotalDistance(float total, float carry, float toHole)
{
    const int layout = gShotDataLayout;
    // With the unit wherever no title carries it: beside the carry and apex of the side panel, and in the
    // tables whose carry shows its unit in the value (layouts 1 and 3).
    const bool cellUnit = layout != 2 && layout != 4;
    SetValueText("SI_TotalDist", [total] { return DisplayText(total, true); });
    if (IsTableLayout(layout))
    {
        SetValueText(CellValue(mShotInfoCenter, layout == 2 || layout == 4 ? "C02" : "C22"),
                     [total, cellUnit] { return DisplayText(total, cellUnit); });
        return;
    }
    if (layout != 0)
        return;
    SetValueText(CentreChild(mShotInfoCenter, "Distance"), [total, cellUnit] { return DisplayText(total, cellUnit); });
    SetValueText(CentreChild(mShotInfoCenter, "Carry"), [carry] { return DisplayText(carry, true); });
    // The way to the hole is known (0 in it), and reads as it does on every panel.
    SetValueText(CentreChild(mShotInfoCenter, "DistanceHole"), [toHole] { return FormatToPin(toHole); });
    ShotData_LoadSwingPictures(gSettings.SwingImageFolder.GetBuffer(), gui_shotdata_bright.GetInt(), mSwingTextures);
}

void CGolfHudScreen::ClearShotData()
{
    // As the document shows them before the first shot.
    for (const char* name :
         {"BallSpeed", "LaunchAngle", "Azimuth", "BackSpin", "SideSpin", "BallCarry", "SI_Apex", "SI_TotalDist"})
        SetText(name, "-");
    ShowSwingMeter(0.0f, 0.0f, 0, 0.0f);
    ShowSpinChip("");
}

void CGolfHudScreen::ShowSpinChip(const char* text)
{
    SetText("SpinText", text);
    // The chip shows with its words only: no empty box beside the swing button.
    Show("SpinBack", text && text[0]);
}

// ---- The swing pictures the camera program leaves after each shot ----

void ShotData_BrightenSwingPixels(const uint8_t* pixels, int channels, int count, int brighten, uint8_t* rgba)
{
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* p = pixels + static_cast<size_t>(i) * static_cast<size_t>(channels);
        const int v = static_cast<int>(p[0]) + brighten;
        const uint8_t grey = static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
        uint8_t* out = rgba + static_cast<size_t>(i) * 4;
        out[0] = out[1] = out[2] = grey;
        out[3] = channels == 4 ? p[3] : 255;
    }
}

void ShotData_ReleaseSwingPictures(Zek::TArray<Texture*>& textures)
{
    for (int i = 0; i < textures.Count(); ++i)
        gResourceFactory.ReleaseTexture(&textures[i]);
    textures.Clear();
}

void ShotData_LoadSwingPictures(const char* folder, int brighten, Zek::TArray<Texture*>& textures)
{
    ShotData_ReleaseSwingPictures(textures);
    for (int n = 1; n <= kSwingPictures; ++n)
    {
        Zek::CStr path;
        path.Format("%s1C00%02d.bmp", folder ? folder : "", n);
        if (!Zek::FileExists(path.GetBuffer()))
            continue;
        Zek::CImage image;
        if (!image.Load(path.GetBuffer(), true) || image.width <= 0 || image.height <= 0)
        {
            gLog.Warning("Could not read the swing picture '%s'", path.GetBuffer());
            continue;
        }
        const int channels = image.format == PF_R8 ? 1 : image.format == PF_888 ? 3 : image.format == PF_8888 ? 4 : 0;
        if (channels == 0)
        {
            gLog.Warning("The swing picture '%s' has a pixel format the panel cannot show", path.GetBuffer());
            continue;
        }
        const int count = image.width * image.height;
        std::vector<uint8_t> rgba(static_cast<size_t>(count) * 4);
        ShotData_BrightenSwingPixels(image.pixels, channels, count, brighten, rgba.data());
        Texture* texture = gResourceFactory.CreateTexture(path.GetBuffer(), TEX_2D, PF_8888, image.width, image.height,
                                                          1, FILTER_LINEAR, WRAP_CLAMP, rgba.data(), 0);
        if (texture)
            textures.Add(texture);
    }
}
