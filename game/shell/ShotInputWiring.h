#pragma once
// The shot input wired into the game. The default IGameProviders (Game.h) is
// defined here over the providers of game/shotinput: the hardware type picks
// the class, the provider becomes gDataProvider, and the window procedure's
// data blocks go to the ball-flight provider while it is the active one.
//
// The providers see the game through a host (ShotInputHost.h); Game_Init
// installs this one and Game_Shutdown takes it away again.

class IShotInputHost;

// Debug texts become the engine's timed debug text lines; the Control key is
// either Control key of the input state; the current player is the roster's and
// the online state the golf logic's.
IShotInputHost& Game_ShotInputHost();
