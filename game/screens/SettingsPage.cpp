#include "game/screens/SettingsPage.h"

#include "game/screens/GameGlobals.h"
#include "game/screens/GolfHudKillbox.h"
#include "game/screens/MenuFrames.h"
#include "game/screens/Settings.h"
#include "game/screens/StateBase.h"

#include "game/golf/ball/PlayerBall.h"
#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfSettingsPage.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"
#include "game/shotinput/DataProvider_FV.h"
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/File.h"
#include "engine/core/FileWriter.h"
#include "engine/core/Log.h"
#include "engine/core/PlatformShell.h"
#include "engine/framework/Window.h"
#include "engine/gui/Gui.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

const char* const ShotDataDisplayNames[4] = {"$$SD_NO", "$$SD_5", "$$SD_10", "$$SD_STAY"};
const char* const kBugReportUrl = "https://support.zelclub.net/report-a-bug";

namespace
{
constexpr int kDistanceTables = 5;
constexpr int kBallTypes = 4;  // "No Ball" is offered here
constexpr int kClubSets = 4;
constexpr int kShotShapes = 5;
constexpr int kShotDataChoices = 4;
constexpr float kOffsetStep = 0.01f;
// Whether the companion program is installed, as the disc last answered. The frame never waits for the disc: the
// answer is asked on the file writer's thread (at once where it has none, as in tools and tests).
std::atomic<bool> gCompanionProgramFound{false};
int gHardwareFallbackFrom = 0;

struct HardwareBox
{
    const char* frame;
    int hardware;
};
// The boxes Init checks from "Hardware"; the serial sensor's "CheckBoxZT2" is not set from it.
const HardwareBox kHardwareBoxes[] = {
    {"CheckBoxBF", HARDWARE_BF},     {"CheckBoxFV", HARDWARE_FV},       {"CheckBoxPomela", HARDWARE_POMELA},
    {"CheckBoxVask", HARDWARE_VASK}, {"CheckBoxSarvo", HARDWARE_SARVO},
};

// What the word "pc" (the test provider whatever the stored hardware) hides.
const char* const kHardwareFrames[] = {"CheckBoxBF",  "TextBF",           "CheckBoxFV",     "TextFV",
                                       "CheckBoxZT2", "CheckBoxFoamball", "CheckBoxPomela", "CheckBoxVask",
                                       "TextPomela",  "CheckBoxSarvo",    "TextSarvo"};

const char* const kTabs[4] = {"CheckBoxSystem", "CheckBoxGame", "CheckBoxView", "CheckBoxShotData"};
const char* const kPages[4] = {"FrameSystem", "FrameGame", "FrameView", "FrameShotData"};

Zek::CGuiFrame* Frame(Zek::CGui* gui, const char* name)
{
    return MenuFrame(gui, name);
}

// A frame the page uses only when the document has it: looked up without a warning.
Zek::CGuiFrame* Optional(Zek::CGui* gui, const char* name)
{
    return gui ? gui->FindFrame(name, Zek::GUI_ANY, false) : nullptr;
}

// Shows the row holding the choice box exactly when a choice in it is shown. Only a row of check boxes and
// "Label" texts counts, so that a page holding its boxes directly is never hidden with them.
void HideRowWithoutChoices(Zek::CGuiFrame* box)
{
    Zek::CGuiFrame* row = box ? box->GetParent() : nullptr;
    if (!row)
        return;
    bool anyShown = false;
    for (int i = 0; i < row->GetChildCount(); ++i)
    {
        const Zek::CGuiFrame* child = row->GetChild(i);
        const bool label = child->GetName() == "Label";
        if (!label && child->GetType() != Zek::GUI_CHECKBOX)
            return;
        anyShown = anyShown || (!label && child->IsVisible());
    }
    row->SetVisible(anyShown);
}

// Whether the frame shows anything: shown itself, and drawing, holding a text or holding such a frame.
bool ShowsSomething(const Zek::CGuiFrame* frame)
{
    if (!frame->IsVisible())
        return false;
    if (frame->GetType() == Zek::GUI_TEXT)
        return frame->GetText() && frame->GetText()[0];
    if (frame->HasFlag(Zek::GFF_DRAWS) && frame->GetColor(1).a > 0)
        return true;
    for (int i = 0; i < frame->GetChildCount(); ++i)
        if (ShowsSomething(frame->GetChild(i)))
            return true;
    return false;
}

// The rows of a page stand one under the other; a row this set-up does not offer (hidden, or showing
// nothing) would leave a blank band. Its band and the gap under it go: the rows below move up. A hidden row
// moves with the rows above it, so that it shows under them when shown later (the restart notice).
void CloseGapsOfHiddenRows(Zek::CGuiFrame* page)
{
    if (!page)
        return;
    struct Slot
    {
        std::vector<Zek::CGuiFrame*> frames;
        int top, bottom;  // screen pixels, y up
        bool shown;
    };
    std::vector<Zek::CGuiFrame*> children;
    for (int i = 0; i < page->GetChildCount(); ++i)
        children.push_back(page->GetChild(i));
    const auto top = [](Zek::CGuiFrame* f) { return f->GetScreenPos().y + f->GetScreenSize().y; };
    std::stable_sort(children.begin(), children.end(),
                     [&](Zek::CGuiFrame* a, Zek::CGuiFrame* b) { return top(a) > top(b); });
    // Frames whose bands overlap share a slot (a row and the one that takes its place, the notices).
    std::vector<Slot> slots;
    for (Zek::CGuiFrame* f : children)
    {
        const int t = top(f), b = f->GetScreenPos().y;
        if (!slots.empty() && t > slots.back().bottom)
        {
            Slot& last = slots.back();
            last.frames.push_back(f);
            last.bottom = std::min(last.bottom, b);
            last.shown = last.shown || ShowsSomething(f);
            continue;
        }
        slots.push_back(Slot{{f}, t, b, ShowsSomething(f)});
    }
    int shift = 0;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        for (Zek::CGuiFrame* f : slots[i].frames)
            if (shift != 0)
                MenuPlaceAtScreenY(f, f->GetPosPixels().x, f->GetScreenPos().y + shift);
        if (!slots[i].shown && i + 1 < slots.size())
            shift += slots[i].top - slots[i + 1].top;
    }
}

void Check(Zek::CGui* gui, const char* name, bool checked)
{
    MenuSetChecked(Frame(gui, name), checked);
}

void Show(Zek::CGui* gui, const char* name, bool shown)
{
    MenuSetVisible(Frame(gui, name), shown);
}

void SetText(Zek::CGui* gui, const char* name, const char* text)
{
    MenuSetText(Frame(gui, name), text);
}

bool IsOneOf(int value, std::initializer_list<int> values)
{
    for (int v : values)
        if (v == value)
            return true;
    return false;
}

// A choice stepped by one and kept within 0..count-1.
int StepClamped(int value, int step, int count)
{
    const int next = value + step;
    return next < 0 ? 0 : (next >= count ? count - 1 : next);
}

// "ShowShotData" for the table of its texts: a value outside 0..3 from a hand-edited file counts as the
// nearest end.
int ShotDataChoice()
{
    int& value = gSettings.ShowShotData;
    if (value < 0 || value >= kShotDataChoices)
    {
        const int clamped = value < 0 ? 0 : kShotDataChoices - 1;
        gLog.Warning("Setting 'ShowShotData' = %d is out of range (0..3), using %d", value, clamped);
        value = clamped;
    }
    return value;
}

void ShowUnits(Zek::CGui* gui)
{
    const GameSettings& s = gSettings;
    Check(gui, "CheckBoxMetric", s.DistUnit != 0);
    Check(gui, "CheckBoxImperial", s.DistUnit == 0 && !s.DistUnitJapanese);
    Check(gui, "CheckBoxJapanese", s.DistUnit == 0 && s.DistUnitJapanese);
}

void ShowCameras(Zek::CGui* gui)
{
    const GameSettings& s = gSettings;
    Check(gui, "CheckBoxCamFollow", s.CamModeFollow && !s.CamModeHybrid);
    Check(gui, "CheckBoxCamStatic", !s.CamModeFollow && !s.CamModeHybrid);
    Check(gui, "CheckBoxCamHybrid", s.CamModeHybrid);
}

void ShowOffsets(Zek::CGui* gui)
{
    Zek::CStr text;
    text.Format("$$Right: %0.2f", gSettings.OffsetScreen);
    SetText(gui, "OffsetText", text.GetBuffer());
    text.Format("$$Left: %0.2f", gSettings.OffsetScreen_L);
    SetText(gui, "OffsetText_L", text.GetBuffer());
    const struct
    {
        const char* name;
        float value;
    } indicators[2] = {{"OffsetIndicator", gSettings.OffsetScreen}, {"OffsetIndicatorLeft", gSettings.OffsetScreen_L}};
    for (const auto& i : indicators)
    {
        if (Zek::CGuiFrame* indicator = Frame(gui, i.name))
        {
            Zek::Vector2 key = indicator->GetPosKey();
            key.x = i.value;
            indicator->SetPosKey(key);
        }
    }
}

void ShowDefaults(Zek::CGui* gui)
{
    SetText(gui, "BallTypeText", gBallTypeNames[StepClamped(gSettings.DefaultBallType, 0, kBallTypes)].GetBuffer());
    SetText(gui, "ClubSetText", gClubSetNames[StepClamped(gSettings.DefaultClubSet, 0, kClubSets)].GetBuffer());
    SetText(gui, "ShotShapeText", gShotShapeNames[StepClamped(gSettings.DefaultShotShape, 0, kShotShapes)].GetBuffer());
}

void ShowCtpPlayer(Zek::CGui* gui, const char* frame, const Zek::CStr& name, const Zek::CStr& distance)
{
    Zek::CGuiFrame* player = Frame(gui, frame);
    MenuSetText(MenuChild(player, "EditBoxCTPName"), name.GetBuffer());
    MenuSetText(MenuChild(player, "EditBoxCTPDist"), distance.GetBuffer());
}

void ReadCtpPlayer(Zek::CGui* gui, const char* frame, Zek::CStr& name, Zek::CStr& distance)
{
    Zek::CGuiFrame* player = Frame(gui, frame);
    if (Zek::CGuiFrame* box = MenuChild(player, "EditBoxCTPName"))
        name = MenuText(box);
    if (Zek::CGuiFrame* box = MenuChild(player, "EditBoxCTPDist"))
        distance = MenuText(box);
}

// The first chain: units, language, camera, tee club, offsets, the plain check boxes, the steppers. The
// first line that matches applies.
void HandleSettingClick(Zek::CGuiFrame* f, const Zek::CStr& n)
{
    GameSettings& s = gSettings;
    Zek::CGui* gui = f->GetDocument();
    if (n == "CheckBoxMetric" || n == "CheckBoxImperial" || n == "CheckBoxJapanese")
    {
        s.DistUnit = n == "CheckBoxMetric" ? 1 : 0;
        s.DistUnitJapanese = n == "CheckBoxJapanese";
        // The page's own distance follows the unit at once, as the game's do.
        SettingsPage_ShowDistanceTable(f);
    }
    else if (n == "CheckBoxEnglish" || n == "CheckBoxFrench")
        gLanguageCode = n == "CheckBoxEnglish" ? "eng" : "fra";
    else if (n == "CheckBoxCamFollow" || n == "CheckBoxCamStatic" || n == "CheckBoxCamHybrid")
    {
        s.CamModeFollow = n == "CheckBoxCamFollow";
        s.CamModeHybrid = n == "CheckBoxCamHybrid";
    }
    else if (n == "CheckBoxDriver" || n == "CheckBoxFairwayWood")
        s.DriverFromTee = n == "CheckBoxDriver";
    else if (n == "OffsetLeft" || n == "OffsetRight" || n == "OffsetLeft_L" || n == "OffsetRight_L")
    {
        float& offset = (n == "OffsetLeft" || n == "OffsetRight") ? s.OffsetScreen : s.OffsetScreen_L;
        offset += (n == "OffsetLeft" || n == "OffsetLeft_L") ? -kOffsetStep : kOffsetStep;
        ShowOffsets(gui);
    }
    else if (f->GetType() == Zek::GUI_CHECKBOX)
    {
        const bool checked = f->IsChecked();
        if (n == "CheckBoxGrid")
            s.ShowGrid = checked;
        else if (n == "CheckBoxMinimap")
            s.ShowMinimap = checked;
        else if (n == "CheckBoxViewFromBall")
            s.ViewFromBall = checked;
        else if (n == "CheckBoxViewFromBehind")
            s.ViewFromBall = !checked;
        else if (n == "CheckBoxFlagMarker")
            s.ShowFlagmarker = checked;
        else if (n == "CheckBoxShotTrace")
            s.ShowShotTrace = checked;
        else if (n == "CheckBoxSideShotdata")
            s.ShowSideShotdata = checked;
        else if (n == "CheckBoxMulligan")
            s.AllowMulligan = checked;
        else if (n == "CheckBoxFullscreen")
        {
            s.Fullscreen = checked;
            const WindowRect current{s.Window[0], s.Window[1], s.Window[2], s.Window[3]};
            const WindowRect rect = Window_ToggleFullscreen(checked, current);
            s.Window[0] = rect.x;
            s.Window[1] = rect.y;
            s.Window[2] = rect.width;
            s.Window[3] = rect.height;
        }
        else if (n == "CheckBoxMinimize")
        {
            s.Minimize = checked;
            Window_SetAutoIconify(!checked);
        }
        else if (n == "CheckBoxRoughReduction")
            s.RoughReduction = checked;
        else if (n == "CheckBoxKillboxOff")
            s.ShowKillbox = 0;
        else if (n == "CheckBoxKillboxOn")
            s.ShowKillbox = 1;
        else if (n == "CheckBoxKillboxDynamic")
            s.ShowKillbox = 2;
    }
    else if (n == "ShotDataPrev" || n == "ShotDataNext")
    {
        int value = ShotDataChoice() + (n == "ShotDataPrev" ? -1 : 1);
        if (value < 0)
            value = kShotDataChoices - 1;
        else if (value >= kShotDataChoices)
            value = 0;
        s.ShowShotData = value;
        SetText(gui, "ShotDataText", ShotDataDisplayNames[value]);
    }
    else if (n == "PrevDistTable" || n == "NextDistTable")
    {
        s.DistTable += n == "PrevDistTable" ? -1 : 1;
        SettingsPage_ShowDistanceTable(f);
    }
    else if (n == "PrevBallType" || n == "NextBallType")
    {
        s.DefaultBallType = StepClamped(s.DefaultBallType, n == "PrevBallType" ? -1 : 1, kBallTypes);
        ShowDefaults(gui);
    }
    else if (n == "PrevClubSet" || n == "NextClubSet")
    {
        s.DefaultClubSet = StepClamped(s.DefaultClubSet, n == "PrevClubSet" ? -1 : 1, kClubSets);
        ShowDefaults(gui);
    }
    else if (n == "PrevShotShape" || n == "NextShotShape")
    {
        s.DefaultShotShape = StepClamped(s.DefaultShotShape, n == "PrevShotShape" ? -1 : 1, kShotShapes);
        ShowDefaults(gui);
    }
}

// The second chain: hand, altitude, the contest markers, the bug report, the tabs, the ball-flight program's
// commands and the camera sensor's high-speed mode.
void HandleOtherClick(Zek::CGuiFrame* f, const Zek::CStr& n)
{
    GameSettings& s = gSettings;
    Zek::CGui* gui = f->GetDocument();
    if (n == "CheckBoxLeft" || n == "CheckBoxRight")
        s.DefaultHandRight = n == "CheckBoxRight";
    else if (n.CompareNoCaseN("Condition", 9) == 0 && n.Length() > 9)
    {
        // The digit after the word: "Condition1" is sea level, each further one 5 % less drag.
        const char last = n[n.Length() - 1];
        if (last >= '1' && last <= '9')
        {
            const int k = last - '0';
            s.Altitude = k - 1;
            gMasterDrag = 1.0f - 0.05f * static_cast<float>(k - 1);
        }
    }
    else if (n == "CheckBoxUseCTPMarker")
        s.EnableCTPMarkers = f->IsChecked();
    else if (n == "ReportBug")
        Platform_OpenUrl(kBugReportUrl);

    for (int i = 0; i < 4; ++i)
    {
        if (n != kTabs[i])
            continue;
        for (int page = 0; page < 4; ++page)
            Show(gui, kPages[page], page == i);
        break;
    }

    if (n == "ButtonResetStance")
    {
        const struct
        {
            const char* name;
            float value;
        } stance[] = {{"stance_nrm_x", 0.0f}, {"stance_nrm_y", 1.0f}, {"stance_nrm_z", 0.0f}, {"stance_dir_x", 0.0f},
                      {"stance_dir_y", 0.0f}, {"stance_dir_z", 1.0f}, {"stance_done", 0.0f}};
        if (gDataProvider)
            for (const auto& p : stance)
                gDataProvider->SetFloatParam(p.name, &p.value);
    }
    else if (n == "ButtonBFCalibrate" || n == "ButtonBFBrightness")
    {
        const float zero = 0.0f;
        if (gDataProvider)
            gDataProvider->SetFloatParam(n == "ButtonBFCalibrate" ? "calibrate" : "brightness", &zero);
    }
    else if (n == "CheckBoxHiSpeedMode")
    {
        // Only the camera sensor's provider has the mode. The running provider is asked for it, not the
        // setting alone: the setting may name hardware that starts only at the next start, or "pc" may
        // have put the test provider in its place.
        if (s.Hardware == HARDWARE_FV)
            if (auto* camera = dynamic_cast<CDataProvider_FV*>(gDataProvider))
                camera->SetHighSpeedMode(f->IsChecked());
    }

    for (const char* name : {"Zt2Param", "Zt2Value"})
        MenuSetVisible(Optional(gui, name), false);
}

class CSettingsPageForGolf : public IGolfSettingsPage
{
public:
    void Init(Zek::CGui* gui) override { SettingsPage_Init(gui); }
    void HandleClick(Zek::CGuiFrame* frame) override { SettingsPage_HandleEvents(frame); }
    void ReadEditBoxes(Zek::CGuiFrame* frame) override { SettingsPage_ReadEditBoxes(frame); }
    void Save() override { Settings_Save(); }
    void PlayClick() override { Screens_PlayClick(); }
};

CSettingsPageForGolf gSettingsPageForGolf;
}  // namespace

void SettingsPage_ShowDistanceTable(Zek::CGuiFrame* anyFrame)
{
    int& table = gSettings.DistTable;
    // The arrows wrap around; a value further out (a hand-edited file) takes the nearest end.
    if (table == -1)
        table = kDistanceTables - 1;
    else if (table == kDistanceTables)
        table = 0;
    else if (table < 0)
        table = 0;
    else if (table > kDistanceTables)
        table = kDistanceTables - 1;
    const Zek::CStr text = ClubTable_DistanceText(table, gSettings.DistUnit == 1);
    if (anyFrame)
        SetText(anyFrame->GetDocument(), "DistTable", text.GetBuffer());
}

const char* const kCompanionProgramFile = "Quorsen.exe";

void SettingsPage_KnowCompanionProgram(bool found)
{
    gCompanionProgramFound = found;
}

bool SettingsPage_CompanionProgramFound()
{
    return gCompanionProgramFound;
}

void SettingsPage_KnowHardwareFallback(int from)
{
    gHardwareFallbackFrom = from;
}

const char* SettingsPage_CompanionNote()
{
    return gHardwareFallbackFrom != 0 ? "$$companion_fallback" : "$$set_companion_missing";
}

void SettingsPage_Init(Zek::CGui* gui)
{
    if (!gui)
        return;
    const GameSettings& s = gSettings;

    Zek::CStr build;
    build.Format("Build %s", gVersionText);
    SetText(gui, "BuildNumber", build.GetBuffer());
    Show(gui, "FrameSystem", true);
    for (const char* page : {"FrameGame", "FrameView", "FrameShotData", "FrameRestart"})
        Show(gui, page, false);
    Check(gui, "CheckBoxSystem", true);

    for (const HardwareBox& box : kHardwareBoxes)
        Check(gui, box.frame, s.Hardware == box.hardware);
    Zek::CGuiFrame* foam = Frame(gui, "CheckBoxFoamball");
    MenuSetChecked(foam, s.Foamball);
    MenuSetVisible(foam, IsOneOf(s.Hardware, {HARDWARE_KORMLUND, HARDWARE_POMELA, HARDWARE_VASK}));

    // The disc is asked again for the next set-up; this one shows its last answer.
    gFileWriter.Queue([] { gCompanionProgramFound = Zek::FileExists(kCompanionProgramFile); });
    if (!gCompanionProgramFound)
    {
        MenuSetEnabled(Frame(gui, "CheckBoxPomela"), false);
        MenuSetEnabled(Frame(gui, "CheckBoxVask"), false);
    }

    const bool kormlund = hw_kormlund.GetBool();
    if (Zek::CGuiFrame* box = Optional(gui, "CheckBoxKormlund"))
    {
        box->SetVisible(kormlund);
        box->SetEnabled(kormlund);
        MenuSetChecked(box, s.Hardware == HARDWARE_KORMLUND);
    }
    MenuSetEnabled(Optional(gui, "TextKormlund"), kormlund);

    MenuSetEnabled(Frame(gui, "TextSarvo"), gShowSarvoOption);
    MenuSetEnabled(Frame(gui, "CheckBoxSarvo"), gShowSarvoOption);

    Show(gui, "EditBoxBFPath", s.Hardware == HARDWARE_BF);
    // "Browse" fills the path box and goes with it; so does their row when they share one.
    if (Zek::CGuiFrame* browse = Optional(gui, "ButtonProgramPath"))
    {
        Zek::CGuiFrame* path = Optional(gui, "EditBoxBFPath");
        Zek::CGuiFrame* row = browse->GetParent();
        MenuSetVisible(path && row && path->GetParent() == row ? row : browse, s.Hardware == HARDWARE_BF);
    }
    Zek::CGuiFrame* ip = Frame(gui, "EditBox_IP");
    MenuSetText(ip, s.IPHost.GetBuffer());
    SetText(gui, "EditBoxBFPath", gShotInputSettings.BFPath.GetBuffer());
    MenuSetVisible(ip ? ip->GetParent() : nullptr, false);
    Check(gui, "CheckBoxOnlineBeta", false);
    SetText(gui, "EditLandcode", s.landcode.GetBuffer());
    Show(gui, "FrameSystem", true);

    if (gForceTestProvider)
    {
        for (const char* name : kHardwareFrames)
            Show(gui, name, false);
        // The keyboard test mode plays without a launch monitor: none of them is a choice.
        MenuSetVisible(Optional(gui, "CheckBoxKormlund"), false);
        MenuSetVisible(Optional(gui, "TextKormlund"), false);
    }
    // The greyed choices say why, while they are shown.
    bool greyedShown = false;
    for (const char* name : {"CheckBoxPomela", "CheckBoxVask"})
        if (const Zek::CGuiFrame* box = Optional(gui, name))
            greyedShown = greyedShown || (box->IsVisible() && !box->HasFlag(Zek::GFF_ENABLED));
    MenuSetVisible(Optional(gui, "FrameCompanion"), greyedShown);
    MenuSetText(Optional(gui, "CompanionText"), SettingsPage_CompanionNote());
    // A row of choices that are all hidden goes with them, its label too.
    for (const char* name : {"CheckBoxBF", "CheckBoxVask", "CheckBoxFoamball"})
        HideRowWithoutChoices(Optional(gui, name));

    ShowUnits(gui);
    Show(gui, "Language", false);
    ShowCameras(gui);
    Check(gui, "CheckBoxGrid", s.ShowGrid);
    Check(gui, "CheckBoxMinimap", s.ShowMinimap);
    MenuSetChecked(Optional(gui, "CheckBoxViewFromBall"), s.ViewFromBall);
    MenuSetChecked(Optional(gui, "CheckBoxViewFromBehind"), !s.ViewFromBall);
    Check(gui, "CheckBoxFlagMarker", s.ShowFlagmarker);
    Check(gui, "CheckBoxShotTrace", s.ShowShotTrace);
    Check(gui, "CheckBoxMulligan", s.AllowMulligan);
    Check(gui, "CheckBoxRoughReduction", s.RoughReduction);
    Check(gui, "CheckBoxDriver", s.DriverFromTee);
    Check(gui, "CheckBoxFairwayWood", !s.DriverFromTee);
    Check(gui, "CheckBoxFullscreen", s.Fullscreen);
    Check(gui, "CheckBoxMinimize", s.Minimize);
    Check(gui, "CheckBoxKillboxOff", s.ShowKillbox == 0);
    Check(gui, "CheckBoxKillboxOn", s.ShowKillbox == 1);
    Check(gui, "CheckBoxKillboxDynamic", s.ShowKillbox == 2);

    SettingsPage_ShowDistanceTable(gui->GetRoot());

    Check(gui, "CheckBoxLeft", !s.DefaultHandRight);
    Check(gui, "CheckBoxRight", s.DefaultHandRight);
    ShowDefaults(gui);
    Zek::CStr altitude;
    altitude.Format("Condition%d", s.Altitude + 1);
    Check(gui, altitude.GetBuffer(), true);

    Zek::CStr shots;
    shots.Format("%d", s.CTPNumShots);
    SetText(gui, "EditBoxCTPShots", shots.GetBuffer());
    Check(gui, "CheckBoxUseCTPMarker", s.EnableCTPMarkers);
    ShowCtpPlayer(gui, "FrameCTPPly1", s.CTPname0, s.CTPdist0);
    ShowCtpPlayer(gui, "FrameCTPPly2", s.CTPname1, s.CTPdist1);

    SetText(gui, "ShotDataText", ShotDataDisplayNames[ShotDataChoice()]);
    Check(gui, "CheckBoxSideShotdata", s.ShowSideShotdata);
    ShowOffsets(gui);

    Show(gui, "FrameSystem", true);
    Show(gui, "FrameZT3", false);
    MenuSetVisible(Optional(gui, "FrameBFResetStance"), s.Hardware == HARDWARE_BF);
    MenuSetVisible(Optional(gui, "FrameBFSettings"), s.Hardware == HARDWARE_BF);
    MenuSetVisible(Optional(gui, "HiSpeedMode"), false);
    MenuSetChecked(Optional(gui, "CheckBoxHiSpeedMode"), true);
    MenuSetVisible(Optional(gui, "CheckBoxMinimize"), false);
    MenuSetVisible(Optional(gui, "Frame_Altitude"), !GolfLogic_IsOnline());

    Zek::CStr status;
    int kind = 0, b = 0, c = 0;
    if (gDataProvider)
        gDataProvider->GetStatusText(status, kind, b, c);
    SetText(gui, "TextStatus",
            Killbox_StatusLineText(s.Hardware == HARDWARE_PC || gForceTestProvider, status.GetBuffer()));

    for (const char* page : kPages)
        CloseGapsOfHiddenRows(Optional(gui, page));
}

void SettingsPage_HandleEvents(Zek::CGuiFrame* frame)
{
    if (!frame || !frame->GetDocument())
        return;
    // The name is copied: a handler may change the document.
    const Zek::CStr name(frame->GetName());
    HandleSettingClick(frame, name);
    HandleOtherClick(frame, name);
}

void SettingsPage_ReadEditBoxes(Zek::CGuiFrame* anyFrame)
{
    Zek::CGui* gui = anyFrame ? anyFrame->GetDocument() : nullptr;
    if (!gui)
        return;
    GameSettings& s = gSettings;
    if (Zek::CGuiFrame* box = Frame(gui, "EditBox_IP"))
        s.IPHost = MenuText(box);
    if (Zek::CGuiFrame* box = Frame(gui, "EditBoxBFPath"))
        gShotInputSettings.BFPath = MenuText(box);
    if (Zek::CGuiFrame* box = Frame(gui, "EditLandcode"))
        s.landcode = MenuText(box);
    if (Zek::CGuiFrame* box = Frame(gui, "EditBoxCTPShots"))
        s.CTPNumShots = std::atoi(MenuText(box));
    ReadCtpPlayer(gui, "FrameCTPPly1", s.CTPname0, s.CTPdist0);
    ReadCtpPlayer(gui, "FrameCTPPly2", s.CTPname1, s.CTPdist1);
}

void SettingsPage_InstallForGolf()
{
    GolfSettingsPage_Set(&gSettingsPageForGolf);
}
