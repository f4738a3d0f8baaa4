#pragma once
// Game states and the state manager.
//
// The game is a set of named screens (CState). gStateManager owns them, knows the current one and
// switches by name, with an optional fade to black out of the old state and back from black into the
// new one; a state that carries its predecessor's picture on is switched to without the black. A state's
// GUI document is loaded from its ".gui" file each time the state is entered and deleted when it is left.
// Main thread only.
//
// The GUI system sits above the engine and is reached through IStateGui, which the GUI installs once at
// start-up. Until then a silent stand-in makes no document: entering a state succeeds, nothing is drawn
// or asked.

#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/Str.h"
#include "engine/core/Tween.h"

struct InputEvent;
class CStateManager;

namespace Zek
{
class CGui;
}

// What the states need of the GUI system: one document per state, made, loaded, driven and deleted here.
class IStateGui
{
public:
    virtual ~IStateGui() = default;

    // A new, empty document; null when there is no GUI system (the state then has no document).
    virtual Zek::CGui* Create() = 0;
    // Loads the ".gui" file into the document; false refuses the state.
    virtual bool Load(Zek::CGui* gui, const char* path) = 0;
    virtual void Destroy(Zek::CGui* gui) = 0;
    virtual void Update(Zek::CGui* gui, float dt) = 0;
    virtual void Render(Zek::CGui* gui) = 0;
    // True when the document used the event.
    virtual bool HandleInput(Zek::CGui* gui, const InputEvent& event) = 0;
    // Takes the oldest GUI event; false when there is none.
    virtual bool PopEvent(Zek::CGui* gui) = 0;
};

// Never null: the silent stand-in until StateGui_Set installs another.
extern IStateGui* gStateGui;

// Installs the GUI system; null reinstalls the silent stand-in.
void StateGui_Set(IStateGui* gui);

class CState
{
public:
    CState(const char* name, const char* guiFile);
    // Deletes a GUI document still held (Exit normally has).
    virtual ~CState();

    // Leaves the state: deletes the GUI document.
    virtual void Exit();
    // Every frame while current: updates the GUI and processes its events.
    virtual void Update(float dt);
    // Takes the GUI's events; the base discards them. Overrides react to their buttons.
    virtual void ProcessGui();
    // Draws the 3-D part of the state; the base draws nothing.
    virtual void Render3D();
    virtual void Reserved5() {}
    // Draws the screen-space part; the base draws the GUI.
    virtual void RenderOverlay();
    // Enters the state: loads the GUI file when there is one. False refuses the switch.
    virtual bool Init();
    // An input event the GUI did not take; true when used. The base uses none.
    virtual bool OnInput(const InputEvent& event);
    virtual void Reserved9() {}
    // True when this state opens on the picture the previous state leaves on the screen (it draws that picture
    // on and takes it away itself): the switch between the two then keeps its timing but is not darkened.
    virtual bool ContinuesPicture(const CState& previous) const;

    void SetFadeTimes(float fadeIn, float fadeOut)
    {
        mFadeIn = fadeIn;
        mFadeOut = fadeOut;
    }

    CStateManager* mManager = nullptr;
    Zek::CStr mName;
    Zek::CStr mGuiFile;
    Zek::CGui* mGui = nullptr;
    bool mDeleteOnLeave = false;
    float mFadeIn = 0.0f;
    float mFadeOut = 0.0f;
};

class CStateManager
{
public:
    enum Phase
    {
        PHASE_IDLE = 0,
        PHASE_REQUESTED = 1,
        PHASE_FADING_OUT = 2,
        PHASE_SWITCHING = 3,
        PHASE_FADING_IN = 4,
    };

    CStateManager();
    CStateManager(const CStateManager&) = delete;
    CStateManager& operator=(const CStateManager&) = delete;

    // Takes ownership; returns the state's index.
    int AddState(CState* state);
    CState* FindState(const char* name) const;
    // Queues the named state; an unknown name shows the warning "No state named '%s'".
    void SwitchTo(const char* name);
    // Queues a state unless a switch is already queued.
    void QueueSwitch(CState* state);
    // Runs the switch phases, then updates the current state.
    void Update(float dt);
    void Render3D();
    // The current state's overlay, then the fade.
    void RenderOverlay();
    // True when the current state's GUI or the state itself used the event; while the current state is being
    // left (the switch queued, its fade-out) the event goes to no one and counts as used.
    bool OnInput(const InputEvent& event);
    // Exits the current state and deletes every state.
    void DeleteAll();

    CState* GetCurrent() const { return mCurrent; }
    CState* GetQueued() const { return mQueued; }
    int GetPhase() const { return mPhase; }
    // True from the moment a switch is queued until the new state's fade-in has ended.
    bool IsSwitching() const { return mPhase != PHASE_IDLE; }
    float GetFadeAlpha() const { return mFadeAlpha; }
    // True while the switch under way hands the old state's picture to the new one (no fade is drawn).
    bool IsHandingOverPicture() const { return mHandOver && mPhase != PHASE_IDLE; }
    int GetStateCount() const { return mStates.Count(); }

private:
    void EnterQueued();

    CState* mCurrent = nullptr;
    CState* mQueued = nullptr;
    int mPhase = PHASE_IDLE;
    Zek::TArray<CState*> mStates;
    float mFadeAlpha = 0.0f;
    Zek::Tween mFadeTween;
    Zek::ColorRGB mFadeColor;
    bool mHandOver = false;
};

extern CStateManager gStateManager;
