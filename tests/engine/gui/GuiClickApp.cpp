// A small program for the GUI's end-to-end test: the engine with one game state
// whose document is the
// ".gui" file named on the command line. The state prints every GUI event it
// pops as "EVENT <type> <frame> <x> <y>", and "READY" once its document has
// been drawn.
//   gui_click_app <file.gui> <write folder>

#include "engine/core/Engine.h"
#include "engine/core/GameHooks.h"
#include "engine/core/StateManager.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiStateHooks.h"

#include <cstdio>

namespace
{
const char* gGuiPath = "";
int gFramesDrawn = 0;

class CState_Click : public CState
{
public:
    using CState::CState;
    void ProcessGui() override
    {
        if (!mGui)
            return;
        while (const Zek::GuiEvent* e = mGui->PopEvent())
        {
            std::printf("EVENT %d %s %d %d\n", e->type, e->frame ? e->frame->GetName().GetBuffer() : "-", e->x, e->y);
            std::fflush(stdout);
        }
    }
};
}  // namespace

bool Game_Init(void*)
{
    Gui_InstallStateHooks();
    gStateManager.AddState(new CState_Click("Click", gGuiPath));
    gStateManager.SwitchTo("Click");
    return true;
}

void Game_Update(float dt)
{
    gStateManager.Update(dt);
}

void Game_Render()
{
    gStateManager.Render3D();
    gStateManager.RenderOverlay();
    // The hit test walks what the last render listed: input is meaningful from
    // the second frame on.
    if (gStateManager.GetCurrent() && gStateManager.GetCurrent()->mGui && ++gFramesDrawn == 2)
    {
        std::printf("READY\n");
        std::fflush(stdout);
    }
}

bool Game_OnInput(const InputEvent& event)
{
    return gStateManager.OnInput(event);
}

bool Game_MayQuit()
{
    return true;
}

void Game_Shutdown()
{
    gStateManager.DeleteAll();
}

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: gui_click_app <file.gui> <write folder>\n");
        return 2;
    }
    gGuiPath = argv[1];
    if (!Engine_Init("GuiClick", "1", 400, 300, "", argv[2], 0, nullptr, nullptr))
        return 1;
    while (Engine_Tick())
    {
    }
    Engine_Shutdown();
    return 0;
}
