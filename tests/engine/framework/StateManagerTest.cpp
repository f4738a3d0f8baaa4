/*
 * Runs a CStateManager frame by frame with counting states and a fake GUI system, and checks which
 * state is current, how long the fades last, who gets input and which documents are alive. The
 * fixture installs the fake with StateGui_Set, so a document made for a state lands in gLiveGuis
 * and must leave it again by TearDown. QueueSwitch takes a state and SwitchTo a name; both only
 * ask for the switch, and the Update calls after them carry it out.
 */
#include "engine/framework/StateManager.h"
#include "engine/framework/Input.h"
#include "engine/framework/ScreenDraw.h"
#include "engine/render/RenderCamera.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Zek
{
// The test's GUI document: whether it loaded and whether it takes input.
class CGui
{
public:
    std::string path;
    // FakeLoad sets this to 2 and FakePopEvent counts it down, so 0 after an Update shows that the
    // events were taken.
    int pendingEvents = 0;
};
}  // namespace Zek

namespace
{

// Documents created and not yet destroyed; what is left here after DeleteAll has leaked.
std::set<Zek::CGui*> gLiveGuis;
std::set<std::string> gMissingFiles;
bool gGuiTakesInput = false;
// SetUp does not clear this, so a test that reads it has to zero it first.
int gGuiInputs = 0;

Zek::CGui* FakeCreate()
{
    Zek::CGui* gui = new Zek::CGui();
    gLiveGuis.insert(gui);
    return gui;
}
// A failed load still leaves the document in gLiveGuis: whoever created it has to destroy it.
bool FakeLoad(Zek::CGui* gui, const char* path)
{
    gui->path = path;
    gui->pendingEvents = 2;
    return !gMissingFiles.count(path);
}
void FakeDestroy(Zek::CGui* gui)
{
    EXPECT_EQ(gLiveGuis.erase(gui), 1u) << "a GUI document deleted twice or never made";
    delete gui;
}
bool FakeHandleInput(Zek::CGui*, const InputEvent&)
{
    ++gGuiInputs;
    return gGuiTakesInput;
}
// True for each event taken, false once none is left, so a loop that pops until false ends after
// two.
bool FakePopEvent(Zek::CGui* gui)
{
    if (gui->pendingEvents == 0)
        return false;
    --gui->pendingEvents;
    return true;
}

class FakeStateGui : public IStateGui
{
public:
    Zek::CGui* Create() override { return FakeCreate(); }
    bool Load(Zek::CGui* gui, const char* path) override { return FakeLoad(gui, path); }
    void Destroy(Zek::CGui* gui) override { FakeDestroy(gui); }
    void Update(Zek::CGui*, float) override {}
    // The projection the document is drawn with.
    void Render(Zek::CGui*) override { renderedWith = gRenderGlobals.current.viewProjection; }
    // Starts as the identity and changes only in Render, so the overlay test can tell which
    // projection was current at that moment.
    Zek::Matrix4 renderedWith{Zek::kIdentity};
    bool HandleInput(Zek::CGui* gui, const InputEvent& event) override { return FakeHandleInput(gui, event); }
    bool PopEvent(Zek::CGui* gui) override { return FakePopEvent(gui); }
};
FakeStateGui gFakeStateGui;

// Counts the calls and passes Init, Exit and Update on to CState, so the base class's own work is
// tested too. OnInput stops here and reports every event as used.
class TestState : public CState
{
public:
    TestState(const char* name, const char* gui, int* deletions = nullptr) : CState(name, gui), mDeletions(deletions) {}
    ~TestState() override
    {
        if (mDeletions)
            ++*mDeletions;
    }
    bool Init() override
    {
        // Counted before the base class runs, so an attempt that fails to load its document counts
        // as well.
        ++inits;
        return CState::Init();
    }
    void Exit() override
    {
        ++exits;
        CState::Exit();
    }
    void Update(float dt) override
    {
        ++updates;
        CState::Update(dt);
    }
    bool OnInput(const InputEvent&) override
    {
        ++inputs;
        return true;
    }
    int inits = 0, exits = 0, updates = 0, inputs = 0;
    // Optional counter owned by the test: it must outlive the state, as the destructor writes to
    // it.
    int* mDeletions;
};

class StateManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StateGui_Set(&gFakeStateGui);
        gMissingFiles.clear();
        gGuiTakesInput = false;
    }
    void TearDown() override
    {
        // The states go first, while the fake GUI is still installed, so that their documents are
        // destroyed through it before the leak check.
        mManager.DeleteAll();
        EXPECT_TRUE(gLiveGuis.empty()) << "GUI documents leaked";
        gLiveGuis.clear();
        StateGui_Set(nullptr);
    }
    // The manager owns the state from here on; the returned pointer is good until the state is
    // deleted.
    TestState* Add(const char* name, const char* gui, float fadeIn, float fadeOut)
    {
        TestState* s = new TestState(name, gui);
        s->SetFadeTimes(fadeIn, fadeOut);
        mManager.AddState(s);
        return s;
    }
    // Frames until the manager is idle again; the phases seen on the way.
    int RunUntilIdle(int limit = 200)
    {
        int frames = 0;
        // Updates at least once before looking at the phase, because a switch just asked for has
        // not started to fade. The limit of 200 frames is over three seconds, well beyond the
        // longest pair of fades set here (0.5 s + 0.5 s, about 60 frames).
        do
        {
            mManager.Update(1.0f / 60.0f);
            ++frames;
        } while (mManager.GetPhase() != CStateManager::PHASE_IDLE && frames < limit);
        return frames;
    }

    CStateManager mManager;
};

TEST_F(StateManagerTest, FirstSwitchHasNoFadeOutAndFadesIn)
{
    TestState* splash = Add("Splash", "splash.gui", 0.5f, 0.5f);
    mManager.QueueSwitch(splash);
    mManager.Update(1.0f / 60.0f);
    EXPECT_EQ(mManager.GetCurrent(), splash);
    EXPECT_EQ(mManager.GetPhase(), CStateManager::PHASE_FADING_IN);
    EXPECT_EQ(splash->updates, 1);  // updated in the frame it was entered
    EXPECT_NE(splash->mGui, nullptr);
    const int frames = RunUntilIdle();
    // 0.5 s at 60 frames a second is 30 frames; the tolerance covers the Update already made above
    // and rounding of the time step.
    EXPECT_NEAR(frames, 30, 3);
    EXPECT_FLOAT_EQ(mManager.GetFadeAlpha(), 0.0f);
}

TEST_F(StateManagerTest, SwitchWithFadesAtSixtyFramesPerSecond)
{
    // A has no fade in and B no fade out, so the two counts below measure just A's fade out and
    // B's fade in.
    TestState* a = Add("A", "a.gui", 0.0f, 0.5f);
    TestState* b = Add("B", "b.gui", 0.5f, 0.0f);
    mManager.QueueSwitch(a);
    RunUntilIdle();

    mManager.SwitchTo("B");
    int fadeOutFrames = 0;
    while (mManager.GetCurrent() == a && fadeOutFrames < 100)
    {
        mManager.Update(1.0f / 60.0f);
        ++fadeOutFrames;
        // The last Update of the loop already enters B, so the phase is checked only while A is
        // still current.
        if (mManager.GetCurrent() == a)
        {
            EXPECT_EQ(mManager.GetPhase(), CStateManager::PHASE_FADING_OUT);
        }
    }
    EXPECT_NEAR(fadeOutFrames, 30, 3);
    EXPECT_EQ(a->exits, 1);
    EXPECT_EQ(a->mGui, nullptr);
    EXPECT_GE(a->updates, fadeOutFrames - 1);  // still updated while fading out
    EXPECT_FLOAT_EQ(mManager.GetFadeAlpha(), 1.0f);
    EXPECT_NEAR(RunUntilIdle(), 30, 3);
    EXPECT_EQ(mManager.GetCurrent(), b);
}

// A state that opens on the picture its predecessor "A" leaves: the switch from A keeps the fades' timing
// but never darkens the screen; a switch the other way fades through black as usual.
class CarryOnState : public TestState
{
public:
    using TestState::TestState;
    // Depends on the state being left, so one pair of states gives both cases below: A to B and B
    // to A.
    bool ContinuesPicture(const CState& previous) const override { return previous.mName == "A"; }
};

int gFadeQuads = 0;

TEST_F(StateManagerTest, AStateCarryingThePictureOnIsSwitchedToWithoutBlack)
{
    // The drawing hooks are global; they are put back at the end so that later tests do not count
    // into gFadeQuads.
    const ScreenDraw saved = gScreenDraw;
    gScreenDraw.fadeQuad = [](Zek::ColorRGB, float) { ++gFadeQuads; };
    gScreenDraw.flush = nullptr;
    TestState* a = Add("A", "a.gui", 0.5f, 0.5f);
    CarryOnState* b = new CarryOnState("B", "b.gui");
    b->SetFadeTimes(0.5f, 0.5f);
    mManager.AddState(b);
    mManager.QueueSwitch(a);
    RunUntilIdle();

    struct Case
    {
        const char* to;
        bool black;
    };
    // The order matters: A is current at first, so the first case goes from A to B and the second
    // starts from B.
    for (const Case& c : {Case{"B", false}, Case{"A", true}})
    {
        gFadeQuads = 0;
        mManager.SwitchTo(c.to);
        int frames = 0;
        do
        {
            mManager.Update(1.0f / 60.0f);
            // Drawn after every Update, since a fade that is only timed and not drawn would leave
            // the count at 0 in both cases.
            mManager.RenderOverlay();
            ++frames;
        } while (mManager.GetPhase() != CStateManager::PHASE_IDLE && frames < 200);
        EXPECT_STREQ(mManager.GetCurrent()->mName.GetBuffer(), c.to);
        EXPECT_NEAR(frames, 60, 4) << c.to;  // the fade out of the one and the fade into the other
        EXPECT_EQ(gFadeQuads > 0, c.black) << c.to;
        EXPECT_FALSE(mManager.IsHandingOverPicture());
    }
    gScreenDraw = saved;
}

TEST_F(StateManagerTest, SwitchWithoutFadesCompletesInOneUpdate)
{
    TestState* a = Add("A", "a.gui", 0.0f, 0.0f);
    TestState* b = Add("B", "", 0.0f, 0.0f);
    mManager.QueueSwitch(a);
    mManager.Update(0.016f);
    mManager.SwitchTo("B");
    mManager.Update(0.016f);
    EXPECT_EQ(mManager.GetCurrent(), b);
    EXPECT_EQ(mManager.GetPhase(), CStateManager::PHASE_IDLE);
    EXPECT_EQ(b->mGui, nullptr);  // no GUI file, no document
}

TEST_F(StateManagerTest, SecondSwitchWhilePendingIsIgnoredUnknownNameChangesNothing)
{
    TestState* a = Add("A", "", 0.0f, 0.5f);
    TestState* b = Add("B", "", 0.0f, 0.0f);
    TestState* c = Add("C", "", 0.0f, 0.0f);
    mManager.QueueSwitch(a);
    RunUntilIdle();
    mManager.SwitchTo("B");
    // B is already asked for, so C must not replace it; c->inits below shows that C was not even
    // tried.
    mManager.SwitchTo("C");
    mManager.SwitchTo("Nowhere");
    RunUntilIdle();
    EXPECT_EQ(mManager.GetCurrent(), b);
    EXPECT_EQ(c->inits, 0);
    mManager.SwitchTo("Nowhere");
    EXPECT_EQ(mManager.GetPhase(), CStateManager::PHASE_IDLE);
    EXPECT_EQ(mManager.FindState("b"), nullptr);  // names are case-sensitive
}

TEST_F(StateManagerTest, FailedInitKeepsTheOldStateAndTheDocumentIsNotLeaked)
{
    TestState* a = Add("A", "a.gui", 0.0f, 0.0f);
    TestState* broken = Add("Broken", "missing.gui", 0.0f, 0.0f);
    gMissingFiles.insert("missing.gui");
    mManager.QueueSwitch(a);
    RunUntilIdle();
    mManager.SwitchTo("Broken");
    RunUntilIdle();
    EXPECT_EQ(mManager.GetCurrent(), a);
    // A must not have been left by the time Broken fails to start, or there would be no state to
    // stay in.
    EXPECT_EQ(a->exits, 0);
    EXPECT_NE(a->mGui, nullptr);
    // The failed attempt keeps no document, nor does a second one.
    EXPECT_EQ(broken->mGui, nullptr);
    mManager.SwitchTo("Broken");
    RunUntilIdle();
    EXPECT_EQ(broken->inits, 2);
    // Only A's document is alive: each of the two failed attempts made one and destroyed it.
    EXPECT_EQ(gLiveGuis.size(), 1u);
}

TEST_F(StateManagerTest, SwitchingToTheCurrentStateReentersIt)
{
    TestState* a = Add("A", "a.gui", 0.5f, 0.5f);
    mManager.QueueSwitch(a);
    RunUntilIdle();
    Zek::CGui* first = a->mGui;
    ASSERT_NE(first, nullptr);
    mManager.SwitchTo("A");
    RunUntilIdle();
    EXPECT_EQ(mManager.GetCurrent(), a);
    EXPECT_EQ(a->exits, 1);
    EXPECT_EQ(a->inits, 2);
    ASSERT_NE(a->mGui, nullptr);
    EXPECT_EQ(gLiveGuis.size(), 1u);  // the old document went, the new one stays
    // Checks the live set and not whether the pointer differs from the first one, since new memory
    // may get the old address.
    EXPECT_EQ(gLiveGuis.count(a->mGui), 1u);
}

TEST_F(StateManagerTest, StateMarkedDeleteOnLeaveIsDeleted)
{
    int deletions = 0;
    // Made by hand because Add passes no counter. After the switch temp points to a deleted state,
    // so only the counter is read.
    TestState* temp = new TestState("Temp", "t.gui", &deletions);
    temp->mDeleteOnLeave = true;
    mManager.AddState(temp);
    Add("Next", "", 0.0f, 0.0f);
    mManager.QueueSwitch(temp);
    RunUntilIdle();
    mManager.SwitchTo("Next");
    RunUntilIdle();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(mManager.GetStateCount(), 1);
    EXPECT_EQ(mManager.FindState("Temp"), nullptr);
}

TEST_F(StateManagerTest, GuiIsAskedFirstAndEventsAreTaken)
{
    TestState* a = Add("A", "a.gui", 0.0f, 0.0f);
    const InputEvent e{INPUT_KEY_DOWN, 65, 0, 0};
    EXPECT_FALSE(mManager.OnInput(e));  // no current state
    mManager.QueueSwitch(a);
    mManager.Update(0.016f);
    EXPECT_EQ(a->mGui->pendingEvents, 0);  // the base state drains the GUI events
    gGuiTakesInput = true;
    EXPECT_TRUE(mManager.OnInput(e));
    EXPECT_EQ(a->inputs, 0);
    gGuiTakesInput = false;
    EXPECT_TRUE(mManager.OnInput(e));
    EXPECT_EQ(a->inputs, 1);
}

// A click while the round fades out must not open anything on it: from the moment the switch is asked for
// until the next state is entered, input reaches neither the leaving state nor its GUI; the next state takes
// input again as it fades in.
TEST_F(StateManagerTest, InputWhileAStateIsLeftGoesToNoOne)
{
    TestState* a = Add("A", "a.gui", 0.0f, 0.5f);
    TestState* b = Add("B", "b.gui", 0.5f, 0.0f);
    mManager.QueueSwitch(a);
    RunUntilIdle();
    const InputEvent e{INPUT_LBUTTON_DOWN, 0, 10, 10};
    gGuiInputs = 0;
    // With nothing pending the GUI is asked, declines, and the state gets the event: both counters
    // go to 1 and must stay there until B is entered.
    EXPECT_TRUE(mManager.OnInput(e));
    EXPECT_EQ(gGuiInputs, 1);
    EXPECT_EQ(a->inputs, 1);

    mManager.SwitchTo("B");
    // True although nobody received it: the manager uses the event up itself.
    EXPECT_TRUE(mManager.OnInput(e));  // asked for, not yet fading
    int frames = 0;
    while (mManager.GetCurrent() == a && frames < 100)
    {
        EXPECT_TRUE(mManager.OnInput(e));
        mManager.Update(1.0f / 60.0f);
        ++frames;
    }
    // Makes sure the clicks really fell into a fade; 0.5 s gives about 30 frames.
    EXPECT_GT(frames, 20);
    EXPECT_EQ(gGuiInputs, 1);
    EXPECT_EQ(a->inputs, 1);
    ASSERT_EQ(mManager.GetCurrent(), b);
    EXPECT_EQ(mManager.GetPhase(), CStateManager::PHASE_FADING_IN);
    EXPECT_TRUE(mManager.OnInput(e));
    EXPECT_EQ(gGuiInputs, 2);
    EXPECT_EQ(b->inputs, 1);
}

TEST_F(StateManagerTest, WithoutAGuiSystemStatesStillSwitch)
{
    StateGui_Set(nullptr);
    TestState* a = Add("A", "a.gui", 0.0f, 0.0f);
    mManager.QueueSwitch(a);
    mManager.Update(0.016f);
    EXPECT_EQ(mManager.GetCurrent(), a);
    EXPECT_EQ(a->mGui, nullptr);
}

TEST_F(StateManagerTest, TheOverlayDrawsTheGuiInWindowPixels)
{
    TestState* a = Add("A", "a.gui", 0.0f, 0.0f);
    mManager.QueueSwitch(a);
    mManager.Update(0.016f);
    // The 3-D part leaves its own projection behind.
    gRenderGlobals.current.viewProjection = Zek::Matrix4::Ortho(-5.0f, 5.0f, -5.0f, 5.0f, 1.0f, 50.0f);
    mManager.RenderOverlay();
    // Has to come after RenderOverlay: called before it, this would set the expected projection
    // and hide an overlay that does not set its own.
    UpdateGuiProjection();
    const Zek::Matrix4 pixels = gRenderGlobals.current.viewProjection;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(gFakeStateGui.renderedWith.m[i], pixels.m[i]) << i;
}

}  // namespace
