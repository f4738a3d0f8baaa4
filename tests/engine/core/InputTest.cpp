/*
 * Pushes raw events into the global queue, dispatches them as simulated frames, and checks which
 * events survive, which handler sees them and what key, mouse and touch state results. Each
 * dispatch offers an event to EngineHandler, which keeps the key state by calling back into the
 * input module, and then, unless it was used up, to GameHandler, which just records it. Queue,
 * recorders, input state and frame number are globals, so the fixture resets them before each
 * test. The touch test bypasses the queue and calls the touch function directly.
 */
#include "engine/core/Input.h"
#include "engine/core/FrameTime.h"

#include <gtest/gtest.h>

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
    // True uses the event up and keeps it from the game. A key-up returns false even with the flag
    // set, so the game still hears of the release.
    return gEngineUsesKeyDowns && e.type != INPUT_KEY_UP;
}

class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gInputEvents.Clear();
        gGameEvents.clear();
        gEngineEvents.clear();
        gEngineUsesKeyDowns = false;
        Input_Reset();
        gFrameNumber = 1;
    }
    void Frame()
    {
        // Raised before the dispatch, so the presses it records belong to the new frame and stop
        // counting as "pressed" at the next Frame().
        ++gFrameNumber;
        Input_DispatchEventsTo(EngineHandler, GameHandler);
    }
};

TEST_F(InputTest, AtMostEightEventsPerFrameButReleasesAlwaysCount)
{
    // Keys 65 to 73: the ninth, 73, finds eight events queued and is dropped.
    for (int key = 65; key < 74; ++key)  // nine presses
        Input_PushEvent(INPUT_KEY_DOWN, key, 0, 0);
    EXPECT_EQ(gInputEvents.Count(), 8);
    Input_PushEvent(INPUT_MOUSE_MOVE, 0, 5, 5);
    Input_PushEvent(INPUT_CHAR, 'a', 0, 0);
    EXPECT_EQ(gInputEvents.Count(), 8);
    // Releases of every kind get through the full queue.
    Input_PushEvent(INPUT_KEY_UP, 65, 0, 0);
    Input_PushEvent(INPUT_LBUTTON_UP, 0, 0, 0);
    Input_PushEvent(INPUT_MBUTTON_UP, 0, 0, 0);
    Input_PushEvent(INPUT_RBUTTON_UP, 0, 0, 0);
    Input_PushEvent(INPUT_TOUCH_UP, 1, 0, 0);
    Input_PushEvent(INPUT_TOUCH_END, 1, 0, 0);
    // The eight presses plus six releases.
    EXPECT_EQ(gInputEvents.Count(), 14);

    Frame();
    EXPECT_EQ(gInputEvents.Count(), 0);
    EXPECT_FALSE(Input_IsKeyDown(73));  // the ninth press was lost
    EXPECT_FALSE(Input_IsKeyDown(65));  // pressed and released in one frame
    EXPECT_TRUE(Input_IsKeyDown(72));
}

TEST_F(InputTest, AReleaseInABusyFrameLeavesNoKeyStuck)
{
    Input_PushEvent(INPUT_KEY_DOWN, 87, 0, 0);
    Frame();
    EXPECT_TRUE(Input_IsKeyDown(87));
    for (int i = 0; i < 8; ++i)
        Input_PushEvent(INPUT_MOUSE_MOVE, 0, i, i);
    // The ninth event of this frame. Were it dropped as a press would be, key 87 would stay down.
    Input_PushEvent(INPUT_KEY_UP, 87, 0, 0);
    Frame();
    EXPECT_FALSE(Input_IsKeyDown(87));
    // One press from the first frame, then eight moves and the release.
    ASSERT_EQ(gGameEvents.size(), 10u);
    EXPECT_EQ(gGameEvents.back().type, INPUT_KEY_UP);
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
    // EngineHandler skipped Input_OnChar, so no typed character was stored.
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
    // The first move had no earlier position to compare with, so only the second counts: 110 - 100
    // = 10 and 40 - 50 = -10.
    EXPECT_EQ(gInputState.mouseDx, 10);
    EXPECT_EQ(gInputState.mouseDy, -10);
    EXPECT_EQ(gInputState.wheel, -2);
    EXPECT_TRUE(Input_WasButtonPressed(0));
    ASSERT_EQ(gGameEvents.size(), 4u);
    // The button was pushed with 0, 0 and arrives with the position of the last move.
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
    // Both moves are summed: 5 + 5 across and 2 + 8 down. Keeping just the last would give 5 and
    // 8.
    EXPECT_FLOAT_EQ(t.dx, 10.0f);
    EXPECT_FLOAT_EQ(t.dy, 10.0f);
    Input_OnTouchEvent(INPUT_TOUCH_UP, 2, 20, 20);
    EXPECT_EQ(t.upFrame, gFrameNumber);
    Input_OnTouchEvent(INPUT_TOUCH_DOWN, 6, 1, 1);  // beyond the six points: ignored
}

}  // namespace
