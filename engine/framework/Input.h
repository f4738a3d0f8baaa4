#pragma once
// Input events and the input state.
//
// The window callbacks turn what GLFW reports into InputEvent records and queue them; once per frame
// Engine_Tick hands the queue to Input_DispatchEvents, which lets the engine keys (screenshot, console)
// use events up first and passes the rest to the game. The input state (keys, buttons, mouse, touch,
// characters) is what game code polls. Positions are window pixels with the origin at the bottom-left
// corner of the client area, y up, as the GUI projection uses them. Main thread only.

#include "engine/core/Array.h"

#include <cstdint>

// Event types; the payload of each is described at Input_PushEvent's callers (Window.cpp).
enum InputEventType
{
    INPUT_LBUTTON_DOWN = 0,
    INPUT_LBUTTON_UP = 1,
    INPUT_MBUTTON_DOWN = 2,
    INPUT_MBUTTON_UP = 3,
    INPUT_RBUTTON_DOWN = 4,
    INPUT_RBUTTON_UP = 5,
    INPUT_MOUSE_WHEEL = 6,
    INPUT_MOUSE_MOVE = 7,
    INPUT_TOUCH_DOWN = 8,
    INPUT_TOUCH_UP = 9,
    INPUT_TOUCH_END = 10,  // a second kind of touch end, treated like INPUT_TOUCH_UP
    INPUT_TOUCH_MOVE = 11,
    INPUT_KEY_DOWN = 12,
    INPUT_KEY_UP = 13,
    INPUT_CHAR = 14,
    INPUT_PASTE = 15,
    INPUT_CLEAR_FOCUS = 16,
};

struct InputEvent
{
    int32_t type;
    int32_t code;  // key code, code point, wheel offset or touch point
    int32_t x;
    int32_t y;
};

// The events the next dispatch hands out: at most kInputEventsPerFrame. What comes on top waits, in
// order, for the frames after it, so that a slow frame loses no typed key; at most kInputEventsHeld
// presses, moves and characters wait (releases have room of their own, so no key is left down), and
// consecutive waiting mouse moves become one at the newest position.
constexpr int kInputEventsPerFrame = 8;
constexpr int kInputEventsHeld = 256;
extern Zek::TSmallArray<InputEvent, kInputEventsPerFrame> gInputEvents;

// GLFW key codes the engine acts on.
enum EngineKeys
{
    KEY_GRAVE_ACCENT = 96,
    KEY_ENTER = 257,
    KEY_TAB = 258,
    KEY_BACKSPACE = 259,
    KEY_DOWN = 264,
    KEY_UP = 265,
    KEY_PAGE_UP = 266,
    KEY_PAGE_DOWN = 267,
    KEY_F11 = 300,
    KEY_LEFT_CONTROL = 341,
    KEY_COUNT = 350,
};

struct TouchPoint
{
    uint32_t downFrame, moveFrame, upFrame;
    float startX, startY, x, y, dx, dy;
};

// A press is kept apart from the key or button being down: a quick click or tap whose release comes in the
// same frame as its press (a slow frame, a second or two at a time) still was pressed in that frame, though
// it is no longer down.
struct InputState
{
    uint32_t keyFrames[KEY_COUNT];  // the frame of each key's last press
    bool keysDown[KEY_COUNT];
    uint32_t buttonFrames[3];  // the frame of each button's last press: left, right, middle
    bool buttonsDown[3];
    int32_t mouseX, mouseY;
    int32_t mouseDx, mouseDy;
    int32_t wheel;
    bool firstMoveSeen;
    TouchPoint touches[6];
    Zek::TSmallArray<int32_t, 8> chars;  // typed in this frame, in order
};
extern InputState gInputState;

// Queues an event for the next dispatch, or behind the waiting ones when that frame has its eight. A
// full waiting queue drops presses, moves and characters (one log line each time it fills up).
void Input_PushEvent(int type, int code, int x, int y);
// The events waiting behind the next dispatch's.
int Input_GetHeldEventCount();
// Forgets every queued and waiting event.
void Input_ClearEvents();

// Decides about one queued event; true when it is used up (removed from the queue). The event may be
// changed (mouse buttons get the mouse position).
using InputEngineFn = bool (*)(InputEvent& event);
// Receives every event the engine left, in order.
using InputGameFn = bool (*)(const InputEvent& event);

// One frame's dispatch: Input_BeginFrame; key and character events go to engineKeys, mouse and touch
// events update the state; the events left go to game; the queue is emptied and the next waiting events
// move up into it. Engine_Tick calls this with Engine_OnKeyEvent and Game_OnInput (Input_DispatchEvents,
// Engine.h).
void Input_DispatchEventsTo(InputEngineFn engineKeys, InputGameFn game);

// The input state.
void Input_Reset();
void Input_BeginFrame();
bool Input_IsKeyDown(int key);
// Pressed in this frame, whether or not it was let go again in it.
bool Input_WasKeyPressed(int key);
bool Input_WasButtonPressed(int button);  // 0 left, 1 right, 2 middle
bool Input_IsButtonDown(int button);
void Input_OnMouseEvent(int type, int code, int x, int y);
void Input_OnKeyDown(int key);
void Input_OnKeyUp(int key);
void Input_OnChar(int codePoint);
void Input_OnTouchEvent(int type, int point, int x, int y);
// Clears the first-move flag, so the next move reports no motion (cursor modes, Window.cpp).
void Input_ForgetMousePosition();

// The 128-byte paste buffer that the GUI hands its focused edit box; nothing in this program fills it.
char* Input_GetPasteBuffer();

// The current frame number (FrameTime.h); declared here so the input state needs nothing else.
uint32_t GetFrameNumber();
