#include "engine/framework/Input.h"
#include "engine/core/FrameTime.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<InputEvent> gGameEvents;
std::vector<InputEvent> gEngineEvents;
bool gEngineUsesKeyDowns = false;

bool GameHandler(const InputEvent& e)
{
    gGameEvents.push_back(e);
    return false;
}

// Stands in for the engine keys: records, keeps the state as the engine does, and with
// gEngineUsesKeyDowns uses every key-down up (as the open console does).
bool EngineHandler(InputEvent& e)
{
    gEngineEvents.push_back(e);
    if (e.type == INPUT_KEY_UP)
        Input_OnKeyUp(e.code);
    else if (e.type == INPUT_KEY_DOWN && !gEngineUsesKeyDowns)
        Input_OnKeyDown(e.code);
    else if (e.type == INPUT_CHAR && !gEngineUsesKeyDowns)
        Input_OnChar(e.code);
    return gEngineUsesKeyDowns && e.type != INPUT_KEY_UP;
}

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Input_ClearEvents();
        gGameEvents.clear();
        gEngineEvents.clear();
        gEngineUsesKeyDowns = false;
        Input_Reset();
        gFrameNumber = 1;
    }
    void Frame()
    {
        ++gFrameNumber;
        Input_DispatchEventsTo(EngineHandler, GameHandler);
    }
};

TEST_F(InputTest, AtMostEightEventsAFrameAndTheRestWaitInOrder)
{
    for (int key = 65; key < 74; ++key)  // nine presses
        Input_PushEvent(INPUT_KEY_DOWN, key, 0, 0);
    EXPECT_EQ(gInputEvents.Count(), 8);
    Input_PushEvent(INPUT_MOUSE_MOVE, 0, 5, 5);
    Input_PushEvent(INPUT_CHAR, 'a', 0, 0);
    // Releases of every kind wait their turn as well.
    Input_PushEvent(INPUT_KEY_UP, 65, 0, 0);
    Input_PushEvent(INPUT_LBUTTON_UP, 0, 0, 0);
    Input_PushEvent(INPUT_MBUTTON_UP, 0, 0, 0);
    Input_PushEvent(INPUT_RBUTTON_UP, 0, 0, 0);
    Input_PushEvent(INPUT_TOUCH_UP, 1, 0, 0);
    Input_PushEvent(INPUT_TOUCH_END, 1, 0, 0);
    EXPECT_EQ(gInputEvents.Count(), 8);
    EXPECT_EQ(Input_GetHeldEventCount(), 9);

    Frame();
    EXPECT_EQ(gGameEvents.size(), 8u);
    EXPECT_TRUE(Input_IsKeyDown(72));
    EXPECT_FALSE(Input_IsKeyDown(73));  // the ninth press comes next frame
    EXPECT_EQ(gInputEvents.Count(), 8);
    EXPECT_EQ(Input_GetHeldEventCount(), 1);

    Frame();
    EXPECT_TRUE(Input_WasKeyPressed(73));
    EXPECT_FALSE(Input_IsKeyDown(65));
    ASSERT_EQ(gInputState.chars.Count(), 1);
    EXPECT_EQ(gInputState.chars[0], 'a');
    Frame();
    ASSERT_EQ(gGameEvents.size(), 17u);
    EXPECT_EQ(gGameEvents[8].code, 73);
    EXPECT_EQ(gGameEvents[9].type, INPUT_MOUSE_MOVE);
    EXPECT_EQ(gGameEvents.back().type, INPUT_TOUCH_END);
    EXPECT_EQ(gInputEvents.Count(), 0);
    EXPECT_EQ(Input_GetHeldEventCount(), 0);
}

// A line typed in one slow frame (press, character and release for each key): every key reaches the
// frames after it, eight events a frame, in the order typed.
TEST_F(InputTest, FortyKeyEventsInOneFrameAllArriveInOrderOverFiveFrames)
{
    const std::string text = "shot simulate";
    std::vector<InputEvent> typed;
    for (char c : text)
    {
        const int key = c == ' ' ? 32 : c - 'a' + 'A';
        typed.push_back({INPUT_KEY_DOWN, key, 0, 0});
        typed.push_back({INPUT_CHAR, c, 0, 0});
        typed.push_back({INPUT_KEY_UP, key, 0, 0});
    }
    typed.push_back({INPUT_KEY_DOWN, KEY_ENTER, 0, 0});
    ASSERT_EQ(typed.size(), 40u);
    for (const InputEvent& e : typed)
        Input_PushEvent(e.type, e.code, e.x, e.y);

    std::string chars;
    for (int frame = 1; frame <= 5; ++frame)
    {
        const size_t before = gEngineEvents.size();
        Frame();
        EXPECT_EQ(gEngineEvents.size() - before, 8u) << "frame " << frame;
        for (int32_t i = 0; i < gInputState.chars.Count(); ++i)
            chars += static_cast<char>(gInputState.chars[i]);
    }
    EXPECT_EQ(chars, text);
    ASSERT_EQ(gEngineEvents.size(), typed.size());
    for (size_t i = 0; i < typed.size(); ++i)
    {
        EXPECT_EQ(gEngineEvents[i].type, typed[i].type) << i;
        EXPECT_EQ(gEngineEvents[i].code, typed[i].code) << i;
    }
    EXPECT_TRUE(Input_WasKeyPressed(KEY_ENTER));
    EXPECT_EQ(gInputEvents.Count(), 0);
    Frame();
    EXPECT_EQ(gEngineEvents.size(), typed.size());
}

TEST_F(InputTest, AReleaseInABusyFrameLeavesNoKeyStuck)
{
    Input_PushEvent(INPUT_KEY_DOWN, 87, 0, 0);
    Frame();
    EXPECT_TRUE(Input_IsKeyDown(87));
    for (int i = 0; i < 8; ++i)
        Input_PushEvent(INPUT_MOUSE_MOVE, 0, i, i);
    Input_PushEvent(INPUT_KEY_UP, 87, 0, 0);
    Frame();
    EXPECT_TRUE(Input_IsKeyDown(87));  // the release waits behind the frame's eight
    Frame();
    EXPECT_FALSE(Input_IsKeyDown(87));
    ASSERT_EQ(gGameEvents.size(), 10u);
    EXPECT_EQ(gGameEvents.back().type, INPUT_KEY_UP);
}

// Waiting moves become one at the newest position, so the pointer cannot crowd out keys; a full waiting
// queue drops presses with one log line, but never a release.
TEST_F(InputTest, WaitingQueueIsBoundedAndKeepsReleases)
{
    LogCapture log;
    log.Start();
    for (int i = 0; i < kInputEventsPerFrame; ++i)
        Input_PushEvent(INPUT_KEY_DOWN, 65 + i, 0, 0);
    for (int i = 0; i < 100; ++i)
        Input_PushEvent(INPUT_MOUSE_MOVE, 0, i, 2 * i);
    EXPECT_EQ(Input_GetHeldEventCount(), 1);
    for (int i = 1; i < kInputEventsHeld; ++i)
        Input_PushEvent(INPUT_CHAR, 'a' + i % 26, 0, 0);
    EXPECT_EQ(Input_GetHeldEventCount(), kInputEventsHeld);
    EXPECT_FALSE(log.Has("Input comes faster than the frames take it"));

    Input_PushEvent(INPUT_KEY_DOWN, 90, 0, 0);
    Input_PushEvent(INPUT_CHAR, 'z', 0, 0);
    EXPECT_EQ(Input_GetHeldEventCount(), kInputEventsHeld);
    const std::string text = log.Text();
    const std::string line = "Input comes faster than the frames take it: 256 events wait, later ones are dropped";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << "one line, not one per event";

    // Every key still goes up.
    for (int i = 0; i < kInputEventsPerFrame; ++i)
        Input_PushEvent(INPUT_KEY_UP, 65 + i, 0, 0);
    EXPECT_EQ(Input_GetHeldEventCount(), kInputEventsHeld + kInputEventsPerFrame);
    Frame();
    EXPECT_TRUE(Input_IsKeyDown(65));
    Frame();
    EXPECT_EQ(gInputState.mouseX, 99);
    EXPECT_EQ(gInputState.mouseY, 198);
    for (int i = 0; i < 40 && Input_GetHeldEventCount() + gInputEvents.Count() > 0; ++i)
        Frame();
    EXPECT_EQ(gInputEvents.Count(), 0);
    for (int i = 0; i < kInputEventsPerFrame; ++i)
        EXPECT_FALSE(Input_IsKeyDown(65 + i)) << i;
    EXPECT_FALSE(Input_IsKeyDown(90));
    log.Stop();
}

TEST_F(InputTest, KeyPressedOnlyInItsFrameDownUntilReleased)
{
    Input_PushEvent(INPUT_KEY_DOWN, 32, 0, 0);
    Frame();
    EXPECT_TRUE(Input_WasKeyPressed(32));
    EXPECT_TRUE(Input_IsKeyDown(32));
    Frame();
    EXPECT_FALSE(Input_WasKeyPressed(32));
    EXPECT_TRUE(Input_IsKeyDown(32));
    Input_PushEvent(INPUT_KEY_UP, 32, 0, 0);
    Frame();
    EXPECT_FALSE(Input_IsKeyDown(32));
    EXPECT_FALSE(Input_IsKeyDown(-1));
    EXPECT_FALSE(Input_IsKeyDown(KEY_COUNT));
}

// At a frame or two a second a quick click or tap is let go before the frame that takes its press: the
// press still counts in that frame (and only in it), while the button or key is no longer down.
TEST_F(InputTest, APressLetGoInItsOwnFrameStillCountsAsPressed)
{
    struct Case
    {
        const char* what;
        int down, up;  // event types; up -1: not let go
        bool button;   // a mouse button (code: its index), else a key
        int code;
        bool releasedInFrame;
    };
    const Case cases[] = {
        {"left click", INPUT_LBUTTON_DOWN, INPUT_LBUTTON_UP, true, 0, true},
        {"right click", INPUT_RBUTTON_DOWN, INPUT_RBUTTON_UP, true, 1, true},
        {"middle click", INPUT_MBUTTON_DOWN, INPUT_MBUTTON_UP, true, 2, true},
        {"left press held", INPUT_LBUTTON_DOWN, -1, true, 0, false},
        {"key tap", INPUT_KEY_DOWN, INPUT_KEY_UP, false, 'Q', true},
        {"key held", INPUT_KEY_DOWN, -1, false, 'Q', false},
    };
    const auto pressed = [](const Case& c)
    { return c.button ? Input_WasButtonPressed(c.code) : Input_WasKeyPressed(c.code); };
    const auto down = [](const Case& c) { return c.button ? Input_IsButtonDown(c.code) : Input_IsKeyDown(c.code); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Input_Reset();
        Frame();
        EXPECT_FALSE(pressed(c));
        Input_PushEvent(INPUT_MOUSE_MOVE, 0, 40, 30);
        Input_PushEvent(c.down, c.button ? 0 : c.code, 0, 0);
        if (c.up >= 0)
            Input_PushEvent(c.up, c.button ? 0 : c.code, 0, 0);
        Frame();
        EXPECT_TRUE(pressed(c)) << "the press of this frame";
        EXPECT_EQ(down(c), !c.releasedInFrame);
        Frame();
        EXPECT_FALSE(pressed(c)) << "a press counts in its own frame only";
        EXPECT_EQ(down(c), !c.releasedInFrame);
        // Pressed again in a later frame, it counts again.
        Input_PushEvent(c.down, c.button ? 0 : c.code, 0, 0);
        Frame();
        EXPECT_TRUE(pressed(c));
        Input_PushEvent(c.down + 1, c.button ? 0 : c.code, 0, 0);  // each release follows its press
        Frame();
        EXPECT_FALSE(down(c));
    }
    // Before the first frame nothing was pressed.
    Input_Reset();
    gFrameNumber = 0;
    EXPECT_FALSE(Input_WasKeyPressed('Q'));
    EXPECT_FALSE(Input_WasButtonPressed(0));
}

TEST_F(InputTest, UsedUpEventsDoNotReachTheGameButReleasesDo)
{
    gEngineUsesKeyDowns = true;  // as with the console open
    Input_PushEvent(INPUT_KEY_DOWN, 'A', 0, 0);
    Input_PushEvent(INPUT_CHAR, 'a', 0, 0);
    Input_PushEvent(INPUT_KEY_UP, 'A', 0, 0);
    Frame();
    EXPECT_EQ(gEngineEvents.size(), 3u);
    ASSERT_EQ(gGameEvents.size(), 1u);
    EXPECT_EQ(gGameEvents[0].type, INPUT_KEY_UP);
    EXPECT_EQ(gInputState.chars.Count(), 0);
}

TEST_F(InputTest, MouseEventsUpdateTheStateAndButtonsCarryThePosition)
{
    Input_PushEvent(INPUT_MOUSE_MOVE, 0, 100, 50);
    Input_PushEvent(INPUT_MOUSE_MOVE, 0, 110, 40);
    Input_PushEvent(INPUT_LBUTTON_DOWN, 0, 0, 0);
    Input_PushEvent(INPUT_MOUSE_WHEEL, -2, 0, 0);
    Frame();
    EXPECT_EQ(gInputState.mouseX, 110);
    EXPECT_EQ(gInputState.mouseY, 40);
    EXPECT_EQ(gInputState.mouseDx, 10);
    EXPECT_EQ(gInputState.mouseDy, -10);
    EXPECT_EQ(gInputState.wheel, -2);
    EXPECT_TRUE(Input_WasButtonPressed(0));
    ASSERT_EQ(gGameEvents.size(), 4u);
    EXPECT_EQ(gGameEvents[2].x, 110);
    EXPECT_EQ(gGameEvents[2].y, 40);

    // The first move after a reset reports no motion.
    Input_ForgetMousePosition();
    Input_PushEvent(INPUT_MOUSE_MOVE, 0, 300, 300);
    Frame();
    EXPECT_EQ(gInputState.mouseDx, 0);
    EXPECT_EQ(gInputState.wheel, 0);
    EXPECT_FALSE(Input_WasButtonPressed(0));

    Input_PushEvent(INPUT_RBUTTON_DOWN, 0, 0, 0);
    Input_PushEvent(INPUT_MBUTTON_DOWN, 0, 0, 0);
    Frame();
    EXPECT_TRUE(Input_WasButtonPressed(1));
    EXPECT_TRUE(Input_WasButtonPressed(2));
}

TEST_F(InputTest, TouchMotionAddsUpWithinAFrame)
{
    Input_OnTouchEvent(INPUT_TOUCH_DOWN, 2, 10, 10);
    ++gFrameNumber;
    Input_OnTouchEvent(INPUT_TOUCH_MOVE, 2, 15, 12);
    Input_OnTouchEvent(INPUT_TOUCH_MOVE, 2, 20, 20);
    const TouchPoint& t = gInputState.touches[2];
    EXPECT_FLOAT_EQ(t.dx, 10.0f);
    EXPECT_FLOAT_EQ(t.dy, 10.0f);
    Input_OnTouchEvent(INPUT_TOUCH_UP, 2, 20, 20);
    EXPECT_EQ(t.upFrame, GetFrameNumber());
    Input_OnTouchEvent(INPUT_TOUCH_DOWN, 6, 1, 1);  // beyond the six points: ignored
}

}  // namespace
