#pragma once
// The sky: a "Sky" root entity whose Sky component holds the direction toward the sun, with a "SkyBox"
// child that draws the active time of day's sky box around the render camera.
//
// Main thread only.
#include "engine/core/Pool.h"
#include "engine/core/Vector.h"
#include "engine/scene/Component.h"
#include "engine/scene/Drawable.h"

class Entity;

class Sky : public Component
{
    ZEL_COMPONENT_TYPE(Sky, Component)
    ZEK_POOLED_CLASS(Sky)

public:
    // The sun from a time of day (hours, clamped to 0..24) and a sun height in degrees, for a fixed date and
    // latitude, turned by the course's world direction (the scene environment's).
    void SetSunFromTime(float hour, float heightDegrees);

    Zek::Vector3 sunDirection{0.0f, 1.0f, 0.0f};
};

// The sun direction formula alone.
Zek::Vector3 Sky_SunDirection(float hour, float heightDegrees, float worldDirectionDegrees);

class SkyBox : public MeshComponent
{
    ZEL_COMPONENT_TYPE(SkyBox, MeshComponent)
    ZEK_POOLED_CLASS(SkyBox)

public:
    SkyBox();
    void UpdateWorldBounds() override;
    int Submit(CCamera* camera) override;
};

// Registers the "SkyLast" shader class and makes the "Sky" entity with its "SkyBox" child. Sky materials
// (class "SkyLast") get "_FogOnSkyBox" from the scene environment once per frame and "_Mvp" per object.
Entity* CreateSkyEntity();
