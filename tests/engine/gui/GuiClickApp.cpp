// A small program for the GUI's end-to-end tests: the engine with one game state
// whose document is the ".gui" file named on the command line. The state prints
// every GUI event it pops as "EVENT <type> <frame> <x> <y>", the text of its edit
// boxes and combo-box labels as "TEXT <frame> <text>" whenever it changes,
// "READY" once its document has been drawn, and after every update
// "CLOCK <milliseconds>", the frame times summed as the GUI's timers sum them. Items named after the write folder
// ("<list>=<a>,<b>,...") are added to the named lists through their templates.
//   gui_click_app <file.gui> <write folder> [<list>=<items> ...]

#include "engine/framework/Engine.h"
#include "engine/framework/GameHooks.h"
#include "engine/framework/StateManager.h"
#include "engine/gui/Gui.h"
#include "engine/gui/GuiFrameControls.h"
#include "engine/gui/GuiFrameList.h"
#include "engine/gui/GuiFrameText.h"
#include "engine/gui/GuiStateHooks.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
const char* gGuiPath = "";
int gFramesDrawn = 0;
double gClock = 0.0;
std::vector<std::string> gListItems;

// The text a frame shows the player: an edit box's "Text" child, a combo box's "_Label".
const char* ShownText(Zek::CGuiFrame* frame)
{
    Zek::CGuiFrame* text = nullptr;
    if (frame->GetType() == Zek::GUI_EDITBOX)
        text = frame->FindChild("Text", Zek::GUI_TEXT);
    else if (frame->GetType() == Zek::GUI_COMBOBOX)
        text = frame->FindChild("_Label", Zek::GUI_TEXT);
    return text ? static_cast<Zek::CGuiFrame_Text*>(text)->GetText() : nullptr;
}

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
        PrintChangedTexts(mGui->GetRoot());
    }

private:
    void PrintChangedTexts(Zek::CGuiFrame* frame)
    {
        if (!frame)
            return;
        if (const char* text = ShownText(frame))
        {
            std::string& last = mShown[frame->GetName().GetBuffer()];
            if (last != text)
            {
                last = text;
                std::printf("TEXT %s %s\n", frame->GetName().GetBuffer(), text);
                std::fflush(stdout);
            }
        }
        for (int i = 0; i < frame->GetChildCount(); ++i)
            PrintChangedTexts(frame->GetChild(i));
    }

    std::map<std::string, std::string> mShown;
};

void FillLists(Zek::CGui* gui)
{
    for (const std::string& spec : gListItems)
    {
        const size_t eq = spec.find('=');
        if (eq == std::string::npos)
            continue;
        auto* list = static_cast<Zek::CGuiFrame_List*>(gui->FindFrame(spec.substr(0, eq).c_str(), Zek::GUI_LIST, true));
        if (!list)
            continue;
        size_t start = eq + 1;
        while (start <= spec.size())
        {
            size_t end = spec.find(',', start);
            if (end == std::string::npos)
                end = spec.size();
            if (Zek::CGuiFrame* item = list->AddItem(); item && item->GetType() == Zek::GUI_TEXT)
                static_cast<Zek::CGuiFrame_Text*>(item)->SetText(spec.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
}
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
    gClock += static_cast<double>(dt);
    std::printf("CLOCK %.0f\n", gClock * 1000.0);
    std::fflush(stdout);
}

void Game_Render()
{
    gStateManager.Render3D();
    gStateManager.RenderOverlay();
    // The hit test walks what the last render listed: input is meaningful from
    // the second frame on.
    CState* state = gStateManager.GetCurrent();
    if (state && state->mGui && gFramesDrawn == 0)
        FillLists(state->mGui);
    if (state && state->mGui && ++gFramesDrawn == 2)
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
        std::fprintf(stderr, "usage: gui_click_app <file.gui> <write folder> [<list>=<items> ...]\n");
        return 2;
    }
    gGuiPath = argv[1];
    for (int i = 3; i < argc; ++i)
        gListItems.push_back(argv[i]);
    if (!Engine_Init("GuiClick", "1", 400, 300, "", argv[2], 0, nullptr, nullptr))
        return 1;
    while (Engine_Tick())
    {
    }
    Engine_Shutdown();
    return 0;
}
