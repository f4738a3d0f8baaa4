#include "engine/gui/GuiStateHooks.h"

#include "engine/core/StateManager.h"
#include "engine/gui/Gui.h"

namespace
{
Zek::CGui* Create()
{
    return new Zek::CGui();
}

bool Load(Zek::CGui* gui, const char* path)
{
    return gui->Load(path);
}

void Destroy(Zek::CGui* gui)
{
    delete gui;
}

void Update(Zek::CGui* gui, float dt)
{
    gui->Update(dt);
}

void Render(Zek::CGui* gui)
{
    gui->Render();
}

bool HandleInput(Zek::CGui* gui, const InputEvent& event)
{
    return gui->HandleInput(event);
}

bool PopEvent(Zek::CGui* gui)
{
    return gui->PopEvent() != nullptr;
}
}  // namespace

void Gui_InstallStateHooks()
{
    gGuiSeam = GuiSeam{Create, Load, Destroy, Update, Render, HandleInput, PopEvent};
}
