#pragma once
// The web view's bridge as the golf play sees it. The web view lives with the online side, above the golf
// play, which reaches it only through this interface. gWebGui is never null: without a web view a silent
// bridge drops the calls and reports no game address. The recording bridge keeps the calls for tests.
// Main thread only (the web view hands the texts to its own thread).

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/framework/Input.h"

enum WebGuiCommand
{
    WEBGUI_ROUND_COMPLETED = 4,  // runs "roundCompleted()" in the page
};

class CWebGui
{
public:
    virtual ~CWebGui() = default;
    // Hands one JavaScript call text to the web thread; the text is run as given, so every value placed in
    // it must already be a JavaScript literal (see WebGui_JsString).
    virtual void QueueJsCall(const char* text) = 0;
    virtual void SendCommand(int command) = 0;
    // The web view's current game address; empty when no online game page is shown.
    virtual const char* GetCurrentGameAddress() const = 0;
    // One input event of the game window for the page drawn over the game (the game state hands it every
    // event, whether the game mode used it or not). The default drops it.
    virtual void PushInput(const InputEvent&) {}
    // The per-frame update of the page drawn over the game (the HUD calls it in online rounds). The default
    // does nothing.
    virtual void Update(float) {}
    // Draws the page over the game (the HUD calls it last in every frame of an online round). The default
    // draws nothing.
    virtual void Draw() {}
    // Something opaque was drawn over the whole page after Draw in this frame (the in-game settings page): the
    // player does not see the page, which takes input as if it was not drawn. The default does nothing.
    virtual void DrawnOver() {}
};

class CWebGuiSilent : public CWebGui
{
public:
    void QueueJsCall(const char*) override {}
    void SendCommand(int) override {}
    const char* GetCurrentGameAddress() const override { return ""; }
};

class CWebGuiRecorder : public CWebGui
{
public:
    void QueueJsCall(const char* text) override { mJsCalls.Add(Zek::CStr(text)); }
    void SendCommand(int command) override { mCommands.Add(command); }
    const char* GetCurrentGameAddress() const override { return mGameAddress.GetBuffer(); }
    void PushInput(const InputEvent& event) override { mInputs.Add(event); }
    void DrawnOver() override { ++mDrawnOver; }

    Zek::TArray<Zek::CStr> mJsCalls;
    Zek::TArray<InputEvent> mInputs;
    Zek::TArray<int> mCommands;
    Zek::CStr mGameAddress;
    int mDrawnOver = 0;
};

// Never null: the silent bridge until WebGui_Set installs another.
extern CWebGui* gWebGui;
void WebGui_Set(CWebGui* web);

// The text as a JavaScript string literal in double quotes (JSON string encoding: quotes, backslashes,
// control characters and the line separators U+2028/U+2029 escaped), so that no text can end the literal.
Zek::CStr WebGui_JsString(const char* text);
