#include "engine/framework/StateManager.h"

#include "engine/core/Log.h"
#include "engine/framework/ScreenDraw.h"

#include "engine/render/RenderCamera.h"

#include <cstring>

namespace
{
// No GUI system: no document is ever made, so the other calls never come.
class CNoStateGui : public IStateGui
{
public:
    Zek::CGui* Create() override { return nullptr; }
    bool Load(Zek::CGui*, const char*) override { return true; }
    void Destroy(Zek::CGui*) override {}
    void Update(Zek::CGui*, float) override {}
    void Render(Zek::CGui*) override {}
    bool HandleInput(Zek::CGui*, const InputEvent&) override { return false; }
    bool PopEvent(Zek::CGui*) override { return false; }
};

CNoStateGui gNoStateGui;

void DestroyGui(Zek::CGui*& gui)
{
    if (gui)
        gStateGui->Destroy(gui);
    gui = nullptr;
}
}  // namespace

IStateGui* gStateGui = &gNoStateGui;
CStateManager gStateManager;

void StateGui_Set(IStateGui* gui)
{
    gStateGui = gui ? gui : &gNoStateGui;
}

CState::CState(const char* name, const char* guiFile) : mName(name), mGuiFile(guiFile) {}

CState::~CState()
{
    DestroyGui(mGui);
}

void CState::Exit()
{
    DestroyGui(mGui);
}

void CState::Update(float dt)
{
    if (!mGui)
        return;
    gStateGui->Update(mGui, dt);
    ProcessGui();
}

void CState::ProcessGui()
{
    if (!mGui)
        return;
    while (gStateGui->PopEvent(mGui))
    {
    }
}

void CState::Render3D() {}

void CState::RenderOverlay()
{
    // The GUI is laid out in window pixels, whatever the 3-D part left as the projection.
    UpdateGuiProjection();
    if (mGui)
        gStateGui->Render(mGui);
}

bool CState::Init()
{
    if (mGuiFile.IsEmpty())
        return true;
    // A document left by an earlier failed Init is replaced, not leaked.
    DestroyGui(mGui);
    mGui = gStateGui->Create();
    // Without a GUI system the state is entered without a document.
    if (!mGui)
        return true;
    const bool loaded = gStateGui->Load(mGui, mGuiFile.GetBuffer());
    // A state that fails to initialise is not entered, so its Exit would never delete the document.
    if (!loaded)
        DestroyGui(mGui);
    return loaded;
}

bool CState::OnInput(const InputEvent&)
{
    return false;
}

bool CState::ContinuesPicture(const CState&) const
{
    return false;
}

CStateManager::CStateManager() : mFadeColor(Zek::ColorRGB::Black) {}

int CStateManager::AddState(CState* state)
{
    state->mManager = this;
    return mStates.Add(state);
}

CState* CStateManager::FindState(const char* name) const
{
    if (!name)
        return nullptr;
    for (CState* state : mStates)
        if (std::strcmp(state->mName.GetBuffer(), name) == 0)
            return state;
    return nullptr;
}

void CStateManager::SwitchTo(const char* name)
{
    CState* state = FindState(name);
    if (!state)
    {
        gLog.Report(Zek::CLog::Report_Warning, "No state named '%s'", name ? name : "");
        return;
    }
    QueueSwitch(state);
}

void CStateManager::QueueSwitch(CState* state)
{
    if (mQueued)
        return;
    mQueued = state;
    mPhase = PHASE_REQUESTED;
    mHandOver = mCurrent && mCurrent != state && state->ContinuesPicture(*mCurrent);
}

void CStateManager::EnterQueued()
{
    CState* next = mQueued;
    const bool reenter = next == mCurrent;
    // Entering the current state again leaves it first, so that its Exit does not delete the document
    // its Init has just loaded (and the earlier one is not left behind).
    if (reenter)
        mCurrent->Exit();
    if (!next->Init())
    {
        gLog.Report(Zek::CLog::Report_Warning, "Failed to initialize state: '%s - %s'", next->mName.GetBuffer(),
                    next->mGuiFile.GetBuffer());
        mQueued = nullptr;
        mPhase = PHASE_IDLE;
        mHandOver = false;
        return;
    }
    if (mCurrent && !reenter)
    {
        mCurrent->Exit();
        if (mCurrent->mDeleteOnLeave)
        {
            const int index = mStates.IndexOf(mCurrent);
            if (index >= 0)
                mStates.RemoveAtSwap(index);
            delete mCurrent;
        }
    }
    mCurrent = next;
    mQueued = nullptr;
    if (mCurrent->mFadeIn > 0.0f)
    {
        mFadeAlpha = 1.0f;
        mFadeTween.Start(Zek::Tween::Curve_Linear, 0.0f, mCurrent->mFadeIn, &mFadeAlpha, 0.0f, -1);
        mPhase = PHASE_FADING_IN;
    }
    else
    {
        mPhase = PHASE_IDLE;
    }
}

void CStateManager::Update(float dt)
{
    if (mPhase == PHASE_REQUESTED)
    {
        if (mCurrent && mCurrent->mFadeOut > 0.0f)
        {
            mFadeAlpha = 0.0f;
            mFadeTween.Start(Zek::Tween::Curve_Linear, 0.0f, mCurrent->mFadeOut, &mFadeAlpha, 1.0f, -1);
            mPhase = PHASE_FADING_OUT;
        }
        else
        {
            mPhase = PHASE_SWITCHING;
        }
    }
    if (mPhase == PHASE_FADING_OUT && mFadeTween.Update(dt))
        mPhase = PHASE_SWITCHING;
    if (mPhase == PHASE_SWITCHING)
    {
        if (mQueued)
            EnterQueued();
        else
            mPhase = PHASE_IDLE;
    }
    if (mPhase == PHASE_FADING_IN && mFadeTween.Update(dt))
        mPhase = PHASE_IDLE;
    if (mCurrent)
        mCurrent->Update(dt);
}

void CStateManager::Render3D()
{
    if (mCurrent)
        mCurrent->Render3D();
}

void CStateManager::RenderOverlay()
{
    if (mCurrent)
        mCurrent->RenderOverlay();
    if ((mPhase == PHASE_FADING_OUT || mPhase == PHASE_FADING_IN) && !mHandOver && gScreenDraw.fadeQuad)
    {
        gScreenDraw.fadeQuad(mFadeColor, mFadeAlpha);
        if (gScreenDraw.flush)
            gScreenDraw.flush();
    }
}

bool CStateManager::OnInput(const InputEvent& event)
{
    if (!mCurrent)
        return false;
    // A state on its way out takes no more input: a click while it fades would act on a screen the player
    // has already left (a question opened over the fading round). The event is used up, by no one.
    if (mPhase == PHASE_REQUESTED || mPhase == PHASE_FADING_OUT || mPhase == PHASE_SWITCHING)
        return true;
    if (mCurrent->mGui && gStateGui->HandleInput(mCurrent->mGui, event))
        return true;
    return mCurrent->OnInput(event);
}

void CStateManager::DeleteAll()
{
    if (mCurrent)
    {
        mCurrent->Exit();
        mCurrent = nullptr;
    }
    for (CState* state : mStates)
        delete state;
    mStates.Clear();
    mQueued = nullptr;
    mPhase = PHASE_IDLE;
    mHandOver = false;
}
