#pragma once
// A marker drawn over the pin whose texture scrolls, so that a distant flag can be found on screen. The
// game modes create one at start-up (hidden until they place it), add it to the scene, place and show it
// themselves. Its texture moves by half a repeat per second, and only while it is drawn: a hidden marker
// costs nothing.
//
// A marker is never large on the screen: nearer the camera than kMarkerFullSizeDistance it is drawn smaller,
// in proportion to its distance, so that it looks the size it has from there, and shrinks toward the top of
// the flag it marks (kMarkerPivotHeight) rather than toward the ground: it stands just over the flag, not
// high in the sky over a near target.
//
// Whatever a mode shows, a marker is drawn only for a camera it stays away from: its foot (the pin) more
// than kMarkerClearance from the camera, and its shape off the line from the camera to the ball the player
// watches. Every camera that draws the scene (the shot camera in each of its modes, the
// fixed and the raised views, the views rendered into textures) meets the rule where the marker is handed
// to the renderer, so no mode's camera can bring the marker up beside it or over the ball (the pins and
// their flags keep out of the way by the scene's own rule, Drawable_ClearOfSight). Main thread only.
#include "engine/core/AABB.h"
#include "engine/core/Array.h"
#include "engine/core/Matrix4.h"
#include "engine/scene/Drawable.h"

class Entity;

// A marker nearer the camera than this is not drawn, metres.
constexpr float kMarkerClearance = 30.0f;
// How far the marker's shape keeps from the line of sight to the ball, metres: the ball and the ground
// just around it stay in view.
constexpr float kMarkerBallMargin = 2.0f;

// Beyond this distance from the camera a marker is drawn at its full size, metres; nearer, smaller.
constexpr float kMarkerFullSizeDistance = 150.0f;
// The height over the pin's foot toward which a nearer marker shrinks: the top of the flagstick, metres.
constexpr float kMarkerPivotHeight = 2.3f;

// The size a marker is drawn at for a camera `distance` metres from its foot: 1 at kMarkerFullSizeDistance
// and beyond, in proportion nearer.
float FlagMarker_Scale(float distance);
// The matrix a marker placed by `world` (its foot at the matrix's translation, its height along its own y) is
// drawn with for a camera at `eye`: scaled by FlagMarker_Scale about the top of the flag.
Zek::Matrix4 FlagMarker_DrawnWorld(const Zek::Matrix4& world, const Zek::Vector3& eye);

// Whether a marker whose shape takes the box `shape` in its own space, placed by `world` (its foot at the
// matrix's translation), may be drawn for a camera at `eye`: the foot more than kMarkerClearance from it and,
// with a ball (the scene's watched point), the shape as drawn for that camera (FlagMarker_DrawnWorld) at
// least kMarkerBallMargin metres off the line from the camera to the ball, whatever size it is drawn at.
bool FlagMarker_MayDraw(const Zek::Matrix4& world, const Zek::AABB& shape, const Zek::Vector3& eye,
                        const Zek::Vector3* ball);

class FlagMarker : public MeshComponent
{
    ZEL_COMPONENT_TYPE(FlagMarker, MeshComponent)
    ZEK_POOLED_CLASS(FlagMarker)

public:
    FlagMarker() { SetNeedsUpdate(); }

    // The "FlagMarker" entity with its marker mesh, hidden until its mode places and shows it; the caller
    // adds it to the scene.
    static Entity* Create();
    void Update(float dt) override;
    // Hands the marker to the renderer for a camera the rule above lets it be drawn for, at the size it is
    // drawn for that camera; 0 otherwise.
    int Submit(CCamera* camera) override;

    // Takes the mesh's texture coordinates along the marker as the base of the scroll.
    void CaptureBaseCoordinates();
    // The scroll offset at that running time: half a repeat per second.
    static float ScrollOffset(double seconds);

    uint32_t lastDrawnFrame = 0;
    // One per vertex of the marker mesh, however many it has.
    Zek::TArray<float> baseCoordinates;
};
