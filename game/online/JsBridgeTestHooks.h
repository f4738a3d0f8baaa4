#pragma once
// Seams the tests hold and count the bridge's calls with; the game never calls them.

#include "game/online/JsBridge.h"

// How long a call waits for the main thread from now on; 0 restores kJsBridgeWaitMs.
void JsBridge_SetWaitMs(int ms);
// How many calls wait in the queue for the main thread.
int JsBridge_WaitingCalls();
// How many calls the main thread has taken that wait for the course folders' scan or the round's decision.
int JsBridge_HeldCalls();
