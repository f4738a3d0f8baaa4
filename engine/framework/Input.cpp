/*
 * Takes queued input through one frame at a time and keeps the state that game code polls. Events
 * enter through Input_PushEvent, which fills gInputEvents and, once that is full, the ring gHeld.
 * Input_DispatchEventsTo clears the per-frame values, offers key and character events to the
 * engine callback, applies mouse and touch events to gInputState, passes the rest to the game and
 * then refills gInputEvents from the ring. Presses are stored as frame numbers, so the frame
 * counter must have advanced before each dispatch. Key state is not changed by the dispatch
 * itself, only through Input_OnKeyDown and Input_OnKeyUp.
 */
#include "engine/framework/Input.h"

#include "engine/core/Log.h"

#include <cstring>

Zek::TSmallArray<InputEvent, kInputEventsPerFrame> gInputEvents;
InputState gInputState;

namespace
{
char gPasteBuffer[128];

// Releases may wait beyond kInputEventsHeld: every key, button and touch point can be let go once.
constexpr int kReleaseRoom = KEY_COUNT + 3 + 6;

// The events waiting behind gInputEvents, oldest first, in a ring that the callbacks fill without
// allocating.
struct HeldEvents
{
    InputEvent ring[kInputEventsHeld + kReleaseRoom];
    int first = 0;
    int count = 0;
    bool fullReported = false;

    static constexpr int kSize = kInputEventsHeld + kReleaseRoom;
    // Index 0 is the oldest event and count - 1 the newest; At(count) is the free slot behind
    // them, valid only while count is below kSize. With 615 slots, first 614 and i 1 wrap round to
    // slot 0.
    InputEvent& At(int i) { return ring[(first + i) % kSize]; }
};
HeldEvents gHeld;

bool IsRelease(int type)
{
    return type == INPUT_LBUTTON_UP || type == INPUT_MBUTTON_UP || type == INPUT_RBUTTON_UP || type == INPUT_KEY_UP ||
           type == INPUT_TOUCH_UP || type == INPUT_TOUCH_END;
}

bool ValidKey(int key)
{
    return key >= 0 && key < KEY_COUNT;
}
}  // namespace

void Input_PushEvent(int type, int code, int x, int y)
{
    const InputEvent event{type, code, x, y};
    // The direct way is open only while nothing waits; otherwise a new event would overtake older
    // ones in the ring.
    if (gHeld.count == 0 && gInputEvents.Count() < kInputEventsPerFrame)
    {
        gInputEvents.Add(event);
        return;
    }
    // While frames are slow the pointer's path piles up fastest; only where it ended matters.
    if (type == INPUT_MOUSE_MOVE && gHeld.count > 0 && gHeld.At(gHeld.count - 1).type == INPUT_MOUSE_MOVE)
    {
        // Only the newest waiting event is replaced, so a press between two moves keeps both and
        // their order. This comes before the room check, so a full ring still takes the pointer's
        // latest position.
        gHeld.At(gHeld.count - 1) = event;
        return;
    }
    // Releases may push the count past 256, up to 615; other events are then refused until it has
    // dropped below 256 again.
    const int room = IsRelease(type) ? HeldEvents::kSize : kInputEventsHeld;
    if (gHeld.count >= room)
    {
        if (!gHeld.fullReported)
            gLog.Warning("Input comes faster than the frames take it: %d events wait, later ones are dropped",
                         gHeld.count);
        gHeld.fullReported = true;
        return;
    }
    gHeld.At(gHeld.count++) = event;
}

int Input_GetHeldEventCount()
{
    return gHeld.count;
}

void Input_ClearEvents()
{
    gInputEvents.Clear();
    gHeld.first = gHeld.count = 0;
    gHeld.fullReported = false;
}

void Input_DispatchEventsTo(InputEngineFn engineKeys, InputGameFn game)
{
    // Must come before the loop, which writes this frame's motion and wheel values.
    Input_BeginFrame();
    for (int32_t i = 0; i < gInputEvents.Count();)
    {
        InputEvent& e = gInputEvents[i];
        bool usedUp = false;
        // The three ranges rely on the numeric order of InputEventType. Types 15 and 16 match none
        // of them and reach the game unchanged.
        if (e.type >= INPUT_KEY_DOWN && e.type <= INPUT_CHAR)
        {
            usedUp = engineKeys && engineKeys(e);
        }
        else if (e.type >= INPUT_LBUTTON_DOWN && e.type <= INPUT_MOUSE_MOVE)
        {
            Input_OnMouseEvent(e.type, e.code, e.x, e.y);
            if (e.type <= INPUT_RBUTTON_UP)
            {
                // Button events get the position as of the moves queued before them, replacing the
                // one they were pushed with.
                e.x = gInputState.mouseX;
                e.y = gInputState.mouseY;
            }
        }
        else if (e.type >= INPUT_TOUCH_DOWN && e.type <= INPUT_TOUCH_MOVE)
        {
            Input_OnTouchEvent(e.type, e.code, e.x, e.y);
        }
        // After a removal the next event has shifted into slot i, so the index stays.
        if (usedUp)
            gInputEvents.RemoveAtShift(i);
        else
            ++i;
    }
    // A second pass, so the game's callback sees gInputState with all of this frame's mouse and
    // touch events already applied.
    if (game)
        for (const InputEvent& e : gInputEvents)
            game(e);
    gInputEvents.Clear();
    // With 28 events pushed before one dispatch, 8 go out at once and 20 wait; this moves 8 up and
    // leaves 12 for later frames.
    while (gHeld.count > 0 && gInputEvents.Count() < kInputEventsPerFrame)
    {
        gInputEvents.Add(gHeld.At(0));
        gHeld.first = (gHeld.first + 1) % HeldEvents::kSize;
        --gHeld.count;
    }
    if (gHeld.count == 0)
        gHeld.fullReported = false;
}

void Input_Reset()
{
    std::memset(gInputState.keyFrames, 0, sizeof(gInputState.keyFrames));
    std::memset(gInputState.keysDown, 0, sizeof(gInputState.keysDown));
    std::memset(gInputState.buttonFrames, 0, sizeof(gInputState.buttonFrames));
    std::memset(gInputState.buttonsDown, 0, sizeof(gInputState.buttonsDown));
    std::memset(gInputState.touches, 0, sizeof(gInputState.touches));
    gInputState.mouseX = gInputState.mouseY = 0;
    gInputState.mouseDx = gInputState.mouseDy = 0;
    gInputState.wheel = 0;
    gInputState.firstMoveSeen = false;
}

void Input_BeginFrame()
{
    // Key and button states and their press frames stay; a press goes out of date by itself when
    // the frame number moves on.
    gInputState.chars.Clear();
    gInputState.mouseDx = gInputState.mouseDy = 0;
    gInputState.wheel = 0;
}

bool Input_IsKeyDown(int key)
{
    return ValidKey(key) && gInputState.keysDown[key];
}

// Frames count from 1 (Engine_Tick counts before it dispatches), so a press frame of 0 is no press.
bool Input_WasKeyPressed(int key)
{
    return ValidKey(key) && gInputState.keyFrames[key] != 0 && gInputState.keyFrames[key] == GetFrameNumber();
}

bool Input_WasButtonPressed(int button)
{
    return button >= 0 && button < 3 && gInputState.buttonFrames[button] != 0 &&
           gInputState.buttonFrames[button] == GetFrameNumber();
}

bool Input_IsButtonDown(int button)
{
    return button >= 0 && button < 3 && gInputState.buttonsDown[button];
}

void Input_OnMouseEvent(int type, int code, int x, int y)
{
    const uint32_t f = GetFrameNumber();
    // The press frame stays when the button is let go: the release ends "down", never "pressed".
    switch (type)
    {
    case INPUT_LBUTTON_DOWN:
        gInputState.buttonFrames[0] = f;
        gInputState.buttonsDown[0] = true;
        break;
    case INPUT_LBUTTON_UP:
        gInputState.buttonsDown[0] = false;
        break;
    case INPUT_MBUTTON_DOWN:
        gInputState.buttonFrames[2] = f;
        gInputState.buttonsDown[2] = true;
        break;
    case INPUT_MBUTTON_UP:
        gInputState.buttonsDown[2] = false;
        break;
    case INPUT_RBUTTON_DOWN:
        gInputState.buttonFrames[1] = f;
        gInputState.buttonsDown[1] = true;
        break;
    case INPUT_RBUTTON_UP:
        gInputState.buttonsDown[1] = false;
        break;
    case INPUT_MOUSE_WHEEL:
        gInputState.wheel = code;
        break;
    case INPUT_MOUSE_MOVE:
        // The first move has no earlier position to measure from, so it sets the position and
        // reports no motion instead of a jump.
        if (gInputState.firstMoveSeen)
        {
            gInputState.mouseDx = x - gInputState.mouseX;
            gInputState.mouseDy = y - gInputState.mouseY;
        }
        else
        {
            gInputState.mouseDx = gInputState.mouseDy = 0;
            gInputState.firstMoveSeen = true;
        }
        gInputState.mouseX = x;
        gInputState.mouseY = y;
        break;
    default:
        break;
    }
}

void Input_OnKeyDown(int key)
{
    if (!ValidKey(key))
        return;
    // Each call stamps the current frame, so a further call for a key already down counts as
    // pressed again.
    gInputState.keyFrames[key] = GetFrameNumber();
    gInputState.keysDown[key] = true;
}

void Input_OnKeyUp(int key)
{
    // The press frame is left alone, so Input_WasKeyPressed still holds for a key let go in the
    // frame of its press.
    if (ValidKey(key))
        gInputState.keysDown[key] = false;
}

void Input_OnChar(int codePoint)
{
    gInputState.chars.Add(codePoint);
}

void Input_OnTouchEvent(int type, int point, int x, int y)
{
    if (point < 0 || point > 5)
        return;
    TouchPoint& t = gInputState.touches[point];
    const uint32_t f = GetFrameNumber();
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    switch (type)
    {
    case INPUT_TOUCH_DOWN:
        t.downFrame = f;
        t.startX = fx;
        t.startY = fy;
        t.dx = t.dy = 0.0f;
        break;
    case INPUT_TOUCH_UP:
    case INPUT_TOUCH_END:
        t.upFrame = f;
        break;
    case INPUT_TOUCH_MOVE:
        // Input_BeginFrame does not clear dx and dy; moveFrame tells which frame they belong to.
        // Subtracting the motion so far gives the frame's starting point: from 100 to 104 dx is 4,
        // then a move to 109 gives 109 - (104 - 4) = 9.
        if (t.moveFrame == f)
        {
            // A second move in one frame: the motion adds up over the frame.
            t.dx = fx - static_cast<float>(static_cast<int>(t.x - t.dx));
            t.dy = fy - static_cast<float>(static_cast<int>(t.y - t.dy));
        }
        else
        {
            t.moveFrame = f;
            t.dx = fx - t.x;
            t.dy = fy - t.y;
        }
        break;
    default:
        // Returns, not breaks, so that an unrelated type leaves the stored position as it was.
        return;
    }
    t.x = fx;
    t.y = fy;
}

void Input_ForgetMousePosition()
{
    gInputState.firstMoveSeen = false;
}

char* Input_GetPasteBuffer()
{
    return gPasteBuffer;
}
