#pragma once
// The golf play's own content: the materials of the ball's shadow and path tube, kept in one material
// library that the first ball loads, and the paths of the meshes and sounds that the build generates.

constexpr const char* kGolfMaterialLib = "content/materials/golf.smt";
constexpr const char* kBallShadowMaterial = "golfball_shadow";
constexpr const char* kBallPathMaterial = "ballpath_tube";
constexpr const char* kGolfBallMesh = "content_parvane/meshes/golfball.msh";
constexpr const char* kFlagMarkerMesh = "content_parvane/meshes/flag_marker.msh";
constexpr const char* kCupMesh = "content_parvane/meshes/hvg_cup.msh";
constexpr const char* kBounceSoundPath = "content_halvekgolf/sounds/fairway.ogg";

// Has the meshes every round shows (the ball, the cup, the flag's marker) and the ball's bounce read on the
// resource loader's worker, ahead of the round: called as a course loads, whose loading screen waits for them.
void Golf_PrepareRoundContent();

// Loads the golf material library once (when its materials are not known yet); true when they are there.
bool Golf_LoadContent();
// Unloads the library Golf_LoadContent loaded, once nothing of golf play holds its materials.
void Golf_UnloadContent();
