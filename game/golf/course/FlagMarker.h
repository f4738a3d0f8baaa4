#pragma once
// A marker drawn over the pin whose texture scrolls, so that a distant flag can be found on screen. The
// game modes create one at start-up, add it to the scene, place and show it themselves. Its texture
// moves by half a repeat per second, and only while it is drawn: a hidden marker costs nothing.
// Main thread only.
#include "engine/core/Array.h"
#include "engine/scene/Drawable.h"

class Entity;

class FlagMarker : public MeshComponent
{
    ZEL_COMPONENT_TYPE(FlagMarker, MeshComponent)
    ZEK_POOLED_CLASS(FlagMarker)

public:
    FlagMarker() { SetNeedsUpdate(); }

    // The "FlagMarker" entity with its marker mesh; the caller adds it to the scene.
    static Entity* Create();
    void Update(float dt) override;
    int Submit(CCamera* camera) override;

    // Takes the mesh's texture coordinates along the marker as the base of the scroll.
    void CaptureBaseCoordinates();
    // The scroll offset at that running time: half a repeat per second.
    static float ScrollOffset(double seconds);

    uint32_t lastDrawnFrame = 0;
    // One per vertex of the marker mesh, however many it has.
    Zek::TArray<float> baseCoordinates;
};
