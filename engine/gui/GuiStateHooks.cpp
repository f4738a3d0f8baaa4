/*
 * Adapts CGui to the IStateGui interface through one shared object, so the code calling these
 * hooks can run a document without using CGui itself.
 */
#include "engine/gui/GuiStateHooks.h"

#include "engine/framework/StateManager.h"
#include "engine/gui/Gui.h"

namespace
{
class CGuiStateHooks : public IStateGui
{
public:
    Zek::CGui* Create() override { return new Zek::CGui(); }
    bool Load(Zek::CGui* gui, const char* path) override { return gui->Load(path); }
    void Destroy(Zek::CGui* gui) override { delete gui; }
    void Update(Zek::CGui* gui, float dt) override { gui->Update(dt); }
    void Render(Zek::CGui* gui) override { gui->Render(); }
    bool HandleInput(Zek::CGui* gui, const InputEvent& event) override { return gui->HandleInput(event); }
    // Reports only whether an event came out; which one it was doesn't reach the caller.
    bool PopEvent(Zek::CGui* gui) override { return gui->PopEvent() != nullptr; }
};

// Static storage, because StateGui_Set receives its address.
CGuiStateHooks gGuiStateHooks;
}  // namespace

void Gui_InstallStateHooks()
{
    StateGui_Set(&gGuiStateHooks);
}
