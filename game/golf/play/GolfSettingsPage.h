#pragma once
// The in-game settings page as the golf logic sees it. The logic owns the page's document (a copy of
// "settings.gui"), opens it on "Settings" / "SettingsFrame" (or the web page's command), updates, draws and
// feeds it while it is open, and hands its clicks here; what the page's frames do lives above the golf play
// (the game screens) and is installed once at start-up. The default does nothing, so a logic without the
// screens (the golf tests) opens and closes an inert page. Main thread only.

namespace Zek
{
class CGui;
class CGuiFrame;
}  // namespace Zek

class IGolfSettingsPage
{
public:
    virtual ~IGolfSettingsPage() = default;

    // Fills the page's frames from the settings.
    virtual void Init(Zek::CGui*) {}
    // One click on a frame of the page.
    virtual void HandleClick(Zek::CGuiFrame*) {}
    // Copies the page's edit boxes into the settings.
    virtual void ReadEditBoxes(Zek::CGuiFrame*) {}
    // Writes the settings file.
    virtual void Save() {}
    // The click sound of the game's screens, after a press on the page.
    virtual void PlayClick() {}
};

// Never null: the silent default until GolfSettingsPage_Set installs the screens' page.
extern IGolfSettingsPage* gGolfSettingsPage;
// Null reinstalls the silent default.
void GolfSettingsPage_Set(IGolfSettingsPage* page);

// Readies a loaded copy of "settings.gui" to lie over the round, before it is laid out: the desktop and the
// menus' background picture do not draw, the veil over the round becomes opaque (nothing of the HUD may show
// through the page's texts), and the frames that have no use in a round are hidden.
void GolfSettingsPage_PrepareForRound(Zek::CGui& gui);
