// The engine's keys between the window's input and the game: what the console takes goes nowhere else.
#include "engine/core/FrameTime.h"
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

// Every frame until the queue has handed out all the events (the dispatch hands out eight a frame, the rest
// wait for the next frames); what the game saw of them, and the characters the input state was given.
Events Frames(const Events& events, std::vector<int>* typed = nullptr)
{
    for (const auto& [type, code] : events)
        Input_PushEvent(type, code, 0, 0);
    Events saw;
    do
    {
        gGameSaw.clear();
        Input_DispatchEventsTo(Engine_OnKeyEvent, GameInput);
        for (const InputEvent& e : gGameSaw)
            saw.emplace_back(e.type, e.code);
        for (int i = 0; typed && i < gInputState.chars.Count(); ++i)
            typed->push_back(gInputState.chars[i]);
    } while (Input_GetHeldEventCount() > 0 || gInputEvents.Count() > 0);
    return saw;
}

// A key's characters go where its press went, in whatever frame the queue hands them out: the characters of
// the key that opens or closes the console reach nothing (the closing one comes after its press has closed
// the console), nor do its repeats' characters or those of Control with it; the characters of a key the
// console took stay the console's; a key the game got types into the game. The input state's characters
// (which the game may read) get what the game gets.
TEST(EngineKeys, AKeysCharactersGoWhereItsPressWent)
{
    constexpr int kKeyA = 65, kKeyB = 66, kKeyC = 67, kKeyX = 88, kGrave = KEY_GRAVE_ACCENT;
    // A key counts as held from the frame of its press on; frame 0 is before the first.
    gFrameNumber = 1;
    // A key's press, the characters it types (one, or more while it repeats) and its release.
    const auto press = [](int key, std::vector<int> chars = {})
    {
        Events events{{INPUT_KEY_DOWN, key}};
        for (int c : chars)
            events.emplace_back(INPUT_CHAR, c);
        events.emplace_back(INPUT_KEY_UP, key);
        return events;
    };
    const auto join = [](std::initializer_list<Events> parts)
    {
        Events all;
        for (const Events& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Seven mouse moves: the next event's character waits for the frame after it.
    const Events moves(7, {INPUT_MOUSE_MOVE, 0});
    struct Case
    {
        const char* name;
        bool consoleOpen;  // before the events
        Events events;
        Events gameSaw;
        bool consoleOpenAfter;
    };
    const Case cases[] = {
        {"the opening key's character", false, press(kGrave, {'`'}), {}, true},
        {"grave, abc, Return, grave",
         false,
         join({press(kGrave, {'`'}), press(kKeyA, {'a'}), press(kKeyB, {'b'}), press(kKeyC, {'c'}), press(KEY_ENTER),
               press(kGrave, {'`'})}),
         {},
         false},
        {"the closing key's character in the frame after its press", true, join({moves, press(kGrave, {'`'})}), moves,
         false},
        {"the closing key held: its repeats' characters", true, press(kGrave, {'`', '`', '`'}), {}, false},
        {"the opening key held", false, press(kGrave, {'`', '`'}), {}, true},
        {"Control with grave",
         false,
         join({{{INPUT_KEY_DOWN, KEY_LEFT_CONTROL}}, press(kGrave, {'`'}), {{INPUT_KEY_UP, KEY_LEFT_CONTROL}}}),
         {{INPUT_KEY_DOWN, KEY_LEFT_CONTROL}, {INPUT_KEY_UP, KEY_LEFT_CONTROL}},
         false},
        {"a key typed into the open console, its character a frame later", true, join({moves, press(kKeyX, {'x'})}),
         moves, true},
        {"after the console closed, a letter and its repeats reach the game", true,
         join({press(kGrave, {'`'}), press(kKeyX, {'x', 'x'})}), press(kKeyX, {'x', 'x'}), false},
        {"the game's key's character a frame later", false, join({moves, press(kKeyA, {'a'})}),
         join({moves, press(kKeyA, {'a'})}), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Input_ClearEvents();
        if (Console_IsOpen() != c.consoleOpen)
            Frames(press(kGrave));
        ASSERT_EQ(Console_IsOpen(), c.consoleOpen);
        std::vector<int> typed;
        const Events saw = Frames(c.events, &typed);
        EXPECT_EQ(saw, c.gameSaw);
        std::vector<int> gameTyped;
        for (const auto& [type, code] : c.gameSaw)
            if (type == INPUT_CHAR)
                gameTyped.push_back(code);
        EXPECT_EQ(typed, gameTyped);
        EXPECT_EQ(Console_IsOpen(), c.consoleOpenAfter);
    }
    if (Console_IsOpen())
        Frames(press(kGrave));
    Input_ClearEvents();
}

}  // namespace
