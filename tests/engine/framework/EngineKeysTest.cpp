// The engine's keys between the window's input and the game: what the console takes goes nowhere else.
#include "engine/framework/Console.h"
#include "engine/framework/Engine.h"
#include "engine/framework/GameHooks.h"
#include "engine/framework/Input.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// The game's hooks: a game that takes no input of its own.
bool Game_Init(void*)
{
    return true;
}
void Game_Update(float) {}
void Game_Render() {}
bool Game_OnInput(const InputEvent&)
{
    return false;
}
bool Game_MayQuit()
{
    return true;
}
void Game_Shutdown() {}

namespace
{

using Events = std::vector<std::pair<int, int>>;

std::vector<InputEvent> gGameSaw;
bool GameInput(const InputEvent& event)
{
    gGameSaw.push_back(event);
    return false;
}

// One frame of input through the engine's keys to the game; what the game saw of it (type, code).
Events Frame(const Events& events)
{
    for (const auto& [type, code] : events)
        Input_PushEvent(type, code, 0, 0);
    gGameSaw.clear();
    Input_DispatchEventsTo(Engine_OnKeyEvent, GameInput);
    Events saw;
    for (const InputEvent& e : gGameSaw)
        saw.emplace_back(e.type, e.code);
    return saw;
}

// While the console is open, the keys and characters typed into it, Return included, reach nothing else:
// neither their presses nor their releases (the web view acts on Return's release). A key held down from
// before the console opened is released to the game, which saw it go down; once closed, the game gets its
// keys again.
TEST(EngineKeys, WhatTheConsoleTakesGoesNowhereElse)
{
    constexpr int kKeyA = 65, kKeyX = 88, kKeypadEnter = 335;
    Input_ClearEvents();
    ASSERT_FALSE(Console_IsOpen());
    EXPECT_EQ(Frame({{INPUT_KEY_DOWN, kKeyA}}), (Events{{INPUT_KEY_DOWN, kKeyA}}));
    EXPECT_EQ(Frame({{INPUT_KEY_DOWN, KEY_GRAVE_ACCENT}, {INPUT_KEY_UP, KEY_GRAVE_ACCENT}}), Events{});
    ASSERT_TRUE(Console_IsOpen());

    EXPECT_EQ(Frame({{INPUT_KEY_DOWN, kKeyX},
                     {INPUT_CHAR, 'x'},
                     {INPUT_KEY_UP, kKeyX},
                     {INPUT_KEY_DOWN, KEY_ENTER},
                     {INPUT_KEY_UP, KEY_ENTER}}),
              Events{});
    EXPECT_EQ(Frame({{INPUT_KEY_DOWN, kKeypadEnter}, {INPUT_KEY_DOWN, kKeypadEnter}, {INPUT_KEY_UP, kKeypadEnter}}),
              Events{});
    EXPECT_EQ(Frame({{INPUT_KEY_UP, kKeyA}}), (Events{{INPUT_KEY_UP, kKeyA}}));

    // Return pressed in the console and released after it closed is still the console's.
    EXPECT_EQ(Frame({{INPUT_KEY_DOWN, KEY_ENTER}, {INPUT_KEY_DOWN, KEY_GRAVE_ACCENT}, {INPUT_KEY_UP, KEY_GRAVE_ACCENT}}),
              Events{});
    ASSERT_FALSE(Console_IsOpen());
    EXPECT_EQ(Frame({{INPUT_KEY_UP, KEY_ENTER}}), Events{});

    EXPECT_EQ(Frame({{INPUT_KEY_DOWN, KEY_ENTER}, {INPUT_CHAR, 'x'}, {INPUT_KEY_UP, KEY_ENTER}}),
              (Events{{INPUT_KEY_DOWN, KEY_ENTER}, {INPUT_CHAR, 'x'}, {INPUT_KEY_UP, KEY_ENTER}}));
    Input_ClearEvents();
}

}  // namespace
