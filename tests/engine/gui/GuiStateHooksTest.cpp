// Game states with GUI documents: the state manager offers each input event to
// the current state's document first, and the state's own input operation sees
// only what the document did not take.

#include "GuiTestSupport.h"

#include "engine/framework/StateManager.h"
#include "engine/gui/GuiStateHooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Drives a state manager through a state that records what reaches it, to show how input is
// divided between the state and its GUI document. Hooks are installed first, then a state is
// added, switched to and entered by an update. Input goes to the manager, and whatever the
// document leaves lands in the state's list of seen types. GUI events are collected separately,
// when a later update lets the state drain its document's queue.
class CState_Recording : public CState
{
public:
    using CState::CState;
    bool OnInput(const InputEvent& event) override
    {
        seen.push_back(event.type);
        // Since the state never claims input, a true result from the manager can only come from
        // the document.
        return false;
    }
    void ProcessGui() override
    {
        // Pops until null, so one call empties the queue and keeps the order of events.
        while (const Zek::GuiEvent* e = mGui->PopEvent())
            events.push_back(e->type);
    }
    std::vector<int> seen;
    std::vector<int> events;
};

class GuiStateHooksTest : public GuiFixture
{
protected:
    void TearDown() override
    {
        // The states go first, while the renderer their documents were loaded with still exists;
        // the base teardown comes last.
        mManager.DeleteAll();
        StateGui_Set(nullptr);
        GuiFixture::TearDown();
    }
    CStateManager mManager;
};

TEST_F(GuiStateHooksTest, TheCurrentStatesDocumentTakesInputFirst)
{
    Gui_InstallStateHooks();
    const std::string path = WriteGui("state.gui",
                                      R"(<Gui Ver="7"><Frame FrameFlags="48"><Keys><Key Flags="37"/></Keys>
      <Children><Frame Name="Button" FrameFlags="124"><Keys><Key Pos="100 100" Size="200 100"/></Keys></Frame></Children>
    </Frame></Gui>)");
    auto* state = new CState_Recording("Menu", path.c_str());
    mManager.AddState(state);
    mManager.SwitchTo("Menu");
    mManager.Update(0.016f);
    ASSERT_EQ(mManager.GetCurrent(), state);
    ASSERT_NE(state->mGui, nullptr);
    ASSERT_NE(state->mGui->FindFrame("Button", Zek::GUI_FRAME, false), nullptr);
    mManager.RenderOverlay();

    // The button spans x 100 to 300 and y 100 to 200, so 150, 150 is inside it and 10, 10 below is
    // outside.
    EXPECT_TRUE(mManager.OnInput(Event(INPUT_LBUTTON_DOWN, 150, 150)));
    EXPECT_TRUE(mManager.OnInput(Event(INPUT_LBUTTON_UP, 150, 150)));
    EXPECT_TRUE(state->seen.empty());
    // Empty space and the wheel reach the state.
    EXPECT_FALSE(mManager.OnInput(Event(INPUT_LBUTTON_DOWN, 10, 10)));
    EXPECT_FALSE(mManager.OnInput(Event(INPUT_MOUSE_WHEEL, 0, 0, 1)));
    EXPECT_EQ(state->seen, (std::vector<int>{INPUT_LBUTTON_DOWN, INPUT_MOUSE_WHEEL}));
    mManager.Update(0.016f);
    // The press and release on the button give one event each; the press on empty space adds none.
    EXPECT_EQ(state->events, (std::vector<int>{Zek::GUI_EVENT_PRESS, Zek::GUI_EVENT_CLICK}));
}

TEST_F(GuiStateHooksTest, AStateWhoseDocumentDoesNotLoadIsNotEntered)
{
    Gui_InstallStateHooks();
    // No such file is written to the scratch folder, so the load must fail.
    mManager.AddState(new CState_Recording("Broken", (mDir.Path() + "/missing.gui").c_str()));
    mManager.SwitchTo("Broken");
    mManager.Update(0.016f);
    EXPECT_EQ(mManager.GetCurrent(), nullptr);
    EXPECT_TRUE(LogHas("Could not load gui: '"));
}

}  // namespace
