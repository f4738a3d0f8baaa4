#include "game/screens/GolfHudKillbox.h"

#include <cmath>
#include <cstdio>

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Str.h"
#include "engine/core/Xml.h"
#include "engine/gui/Gui.h"
#include "game/golf/play/GolfLogic.h"
#include "game/screens/GolfHud.h"
#include "game/screens/Settings.h"
#include "game/shotinput/DataProvider.h"

namespace
{
constexpr Zek::Vector3 kVaskStart(0.0f, 13.0f, 12.0f);
constexpr Zek::Vector3 kAreaDefault(0.0f, 0.0f, 12.0f);
constexpr int kStartStatus = 6;

bool sKillboxLoaded = false;
int sLastKillboxStatus = kStartStatus;

bool IsFinite(const Zek::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// An area the file gives, or the default with a log line when its numbers are not numbers.
Zek::Vector3 ReadArea(const Zek::CXmlNode* root, const char* name, const char* path)
{
    const Zek::Vector3 area = root->GetAttributeVec3(name, kAreaDefault);
    if (IsFinite(area))
        return area;
    gLog.Warning("Killbox file '%s': attribute '%s' is not three numbers, using 0 0 12", path, name);
    return kAreaDefault;
}

void WriteDefaults(const Zek::CStrL& path)
{
    Zek::CXmlDocument doc;
    Zek::CXmlNode* root = doc.NewElement("KillBoxParams");
    doc.SetRoot(root);
    root->AddAttributeVec3("vask", kAreaDefault, 0);
    root->AddAttributeVec3("pomela", kAreaDefault, 0);
    if (!doc.SaveFile(path.GetBuffer()))
        gLog.Warning("Could not write the killbox file '%s'", path.GetBuffer());
}
}  // namespace

Zek::Vector3 gKillboxVask = kVaskStart;
Zek::Vector3 gKillboxPomela = kAreaDefault;
const char* const kKillboxFileName = "killbox_v2.xml";

void Killbox_Load()
{
    sKillboxLoaded = true;
    // The write root ends with a separator (an empty root is the current folder).
    const Zek::CStrL path = Zek::WritePath(kKillboxFileName);
    const PathKind kind = Platform_GetPathKind(path.GetBuffer());
    if (kind == PATH_FOLDER || kind == PATH_SPECIAL)
    {
        // Never opened: a FIFO would block the game until something writes to it.
        gLog.Warning("Killbox file '%s' is not a regular file: using the areas in memory", path.GetBuffer());
        return;
    }
    if (kind == PATH_FILE)
    {
        Zek::CXmlDocument doc;
        const Zek::CXmlNode* root = doc.LoadFile(path.GetBuffer());
        if (root)
        {
            gKillboxVask = ReadArea(root, "vask", path.GetBuffer());
            gKillboxPomela = ReadArea(root, "pomela", path.GetBuffer());
            return;
        }
        const Zek::CStrL aside = Settings_SetAsideFile(path);
        if (aside.IsEmpty())
        {
            gLog.Warning("Killbox file '%s' cannot be read and could not be set aside: left as it is",
                         path.GetBuffer());
            return;
        }
        gLog.Warning("Killbox file '%s' cannot be read: kept as '%s', writing the defaults", path.GetBuffer(),
                     aside.GetBuffer());
    }
    // The areas in memory keep their start values until the next run reads the new file.
    WriteDefaults(path);
}

bool Killbox_IsLoaded()
{
    return sKillboxLoaded;
}

void Killbox_Reset()
{
    sKillboxLoaded = false;
    sLastKillboxStatus = kStartStatus;
    gKillboxVask = kVaskStart;
    gKillboxPomela = kAreaDefault;
}

bool Killbox_TakeStatus(int status)
{
    if (status == sLastKillboxStatus)
        return false;
    sLastKillboxStatus = status;
    return true;
}

KillboxMarker Killbox_PlaceMarker(float x, float y, const Zek::Vector3& area, bool vask)
{
    const float size = area.z > 1.0f ? area.z : 1.0f;
    const float k = 0.82f / size * 0.5f;
    KillboxMarker marker;
    marker.x = -(x - area.x) * k;
    marker.y = (y - area.y) * k;
    if (vask)
        marker.y = -marker.y;
    marker.distance = std::sqrt(marker.x * marker.x + marker.y * marker.y);
    return marker;
}

KillboxStatusLook Killbox_GetStatusLook(int status)
{
    const Zek::Color white(255, 255, 255, 255);
    const Zek::Color yellow(255, 255, 0, 255);
    const Zek::Color red(255, 0, 0, 255);
    const Zek::Color green(0, 255, 0, 255);
    const char* const noConnection = "No connection to hardware";
    switch (status)
    {
    case 0:
        return {true, Zek::Color(128, 128, 128, 255), noConnection, white};
    case 3:
        return {true, white, "Device not ready", yellow};
    case 4:
        return {true, red, "No ball present", red};
    case 5:
        return {true, green, "Ready to hit", green};
    case 6:
        return {true, Zek::Color(255, 127, 0, 255), "Searching for ball", yellow};
    case 7:
        return {true, Zek::Color(0, 0, 255, 255), noConnection, white};
    case 8:
        return {true, Zek::Color(0, 255, 255, 255), noConnection, white};
    default:  // 1, 2, 9 and unknown codes leave the button's colour
        return {false, white, noConnection, white};
    }
}

Zek::Color Killbox_CaptionColour(const Zek::Color& button)
{
    // Perceived brightness (ITU-R BT.601 weights), 0 to 255.
    const int luma = (299 * button.r + 587 * button.g + 114 * button.b) / 1000;
    return luma > 140 ? Zek::Color(20, 24, 30, 255) : Zek::Color(255, 255, 255, 255);
}

const char* Killbox_StatusLineText(bool keyboardTestMode, const char* providerText)
{
    if (keyboardTestMode)
        return "$$c_KeyboardTestMode";
    return providerText ? providerText : "";
}

// ---- The HUD's panel ----

void CGolfHudScreen::LoadKillbox()
{
    Killbox_Load();
}

void CGolfHudScreen::UpdateKillbox(int status, const Zek::Vector3& teePosition)
{
    // Called every frame: a document without the panel is reported once, not at every frame.
    static const Zek::CGui* warnedGui = nullptr;
    Zek::CGuiFrame* killbox = FindFrame("Killbox");
    if (!killbox && mGui && mGui != warnedGui && gSettings.ShowKillbox > 0)
    {
        warnedGui = mGui;
        gLog.Warning("Could not find frame 'Killbox' in gui '%s'", mGui->GetPath().GetBuffer());
    }
    if (gSettings.ShowKillbox <= 0)
    {
        if (killbox)
            killbox->SetVisible(false);
    }
    else
    {
        const bool platform = gSettings.Hardware == HARDWARE_POMELA || gSettings.Hardware == HARDWARE_VASK;
        if (!Killbox_IsLoaded())
            LoadKillbox();
        if (killbox)
            UpdateKillboxPanel(killbox, status, teePosition, platform && mShotPhase == 2);
    }

    // The status frames change only with the status.
    if (!Killbox_TakeStatus(status))
    {
        ShowSourceFault();
        return;
    }
    Show("ConnectionStatus", status == 0);
    const KillboxStatusLook look = Killbox_GetStatusLook(status);
    if (mHitButton && look.colourButton)
    {
        mHitButton->SetColor(look.button, 3);
        // The captions are drawn over the status colour: on white ("Device not ready") a white caption
        // would leave an empty white rectangle.
        const Zek::Color caption = Killbox_CaptionColour(look.button);
        if (Zek::CGuiFrame* text = mHitButton->FindChild("Text", Zek::GUI_ANY))
            text->SetColor(caption, 3);
        if (Zek::CGuiFrame* mobile = mHitButton->FindChild("MobileText", Zek::GUI_ANY))
            mobile->SetColor(caption, 3);
    }
    if (mStatusMobileText)
    {
        mStatusMobileText->SetText(look.text);
        mStatusMobileText->SetColor(look.textColour, 3);
        // The keyboard test mode has no device to be ready or not: the test provider reports "not ready" for
        // every setting it has no use for, so the line names the mode the player is in instead.
        Zek::CStr testMode;
        int a = 0, b = 0, c = 0;
        if (gSettings.Hardware == HARDWARE_PC && gDataProvider)
            gDataProvider->GetStatusText(testMode, a, b, c);
        if (!testMode.IsEmpty())
        {
            mStatusMobileText->SetText(Killbox_StatusLineText(true, testMode.GetBuffer()));
            mStatusMobileText->SetColor(Zek::Color(255, 255, 255, 255), 3);
        }
    }
    if (killbox)
        if (Zek::CGuiFrame* text = killbox->FindChild("Text", Zek::GUI_ANY))
            text->SetText("");
    ShowSourceFault();
}

void CGolfHudScreen::ShowSourceFault()
{
    Zek::CStr fault;
    if (!mStatusMobileText || !gDataProvider || !gDataProvider->GetFaultText(fault))
        return;
    // No device can be reached at all: the line stands on the red of no connection, in white words that read
    // on it.
    if (Zek::CGuiFrame* backing = FindFrame("ConnectionStatus"))
        backing->SetVisible(true);
    const char* shown = mStatusMobileText->GetText();
    if (shown && fault == shown)
        return;
    mStatusMobileText->SetText(fault.GetBuffer());
    mStatusMobileText->SetColor(Zek::Color(255, 255, 255, 255), 3);
}

void CGolfHudScreen::UpdateKillboxPanel(Zek::CGuiFrame* killbox, int status, const Zek::Vector3& teePosition,
                                        bool shown)
{
    killbox->SetVisible(shown);
    Zek::CGuiFrame* ball = killbox->FindChild("BallIndicator", Zek::GUI_ANY);
    Zek::CGuiFrame* light = killbox->FindChild("Status", Zek::GUI_ANY);
    if (ball)
        ball->SetVisible(true);
    if (light)
        light->SetColor(Zek::Color(255, 0, 0, 255), 3);
    if (Zek::CGuiFrame* text = killbox->FindChild("Text", Zek::GUI_ANY))
        text->SetText("");

    const bool test = killbox_test.GetBool();
    if (status != 5 && !test && ball)
        ball->SetVisible(false);

    const bool vask = gShotDataLayout == 4;
    const Zek::Vector3& area = vask ? gKillboxVask : gKillboxPomela;
    const float x = test ? killbox_test_x.GetFloat() : teePosition.x;
    const float y = test ? killbox_test_y.GetFloat() : teePosition.y;
    const KillboxMarker marker = Killbox_PlaceMarker(x, y, area, vask);

    if (marker.distance < kKillboxInside && (status == 5 || test))
    {
        if (light)
            light->SetColor(Zek::Color(0, 255, 0, 255), 3);
        // Once the ball has lain still long enough the panel may step aside.
        if (mKillboxTimer > kKillboxHideSeconds && gSettings.ShowKillbox == 2)
            killbox->SetVisible(false);
    }
    else
    {
        mKillboxTimer = 0.0f;
        killbox->SetVisible(shown);
    }

    if (!ball)
        return;
    // A position that is not a number (a faulty device) hides the marker like one far away.
    if (!(marker.distance <= kKillboxMarkerHidden))
        ball->SetVisible(false);
    else
        ball->SetPosKey(Zek::Vector2(marker.x, marker.y));
}
