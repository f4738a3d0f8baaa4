#pragma once
// The flagstick of a hole: a pin mesh with a cloth flag waving in the course wind. CreateGolfPinEntity
// turns a "golf_pin" placed object into a small tree: the object's entity with the GolfPin, a child "Pin"
// with the pin mesh and a child "Flag" with the flag cloth. Every flag shows the one shared cloth, which
// steps at most once per frame and only in frames in which some pin is submitted for drawing.
//
// Golf play finds pins by pinId, moves, hides and shows their entities and puts its own textures on the
// flag materials. Main thread only.
#include "engine/core/Str.h"
#include "engine/scene/Cloth.h"
#include "engine/scene/Drawable.h"

#include <cstdint>

class Entity;
class Material;
class MeshComponent;
struct ObjectTemplate;
struct PlacedObject;

class GolfPin : public Drawable
{
    ZEL_COMPONENT_TYPE(GolfPin, Drawable)
    ZEK_POOLED_CLASS(GolfPin)

public:
    // The first pin makes the shared flag and steps it once.
    GolfPin();
    // The last pin frees the shared flag.
    ~GolfPin() override;

    // Steps the shared flag once per frame number and picks the plain or blend materials; draws nothing
    // itself (the children's mesh components do).
    int Submit(CCamera* camera) override;

    static void CreateSharedFlag(int resolution, float stiffness, float elasticity);
    static void StepSharedFlag();
    static void DestroySharedFlag();

    int32_t pinId = 0;
    float opacity = 1.0f;
    Material* pinMaterial = nullptr;
    Material* pinBlendMaterial = nullptr;
    Material* flagMaterial = nullptr;
    Material* flagBlendMaterial = nullptr;
    MeshComponent* pinMesh = nullptr;
    MeshComponent* flagMesh = nullptr;
};

// The program-wide flag of every pin.
struct GolfPinSharedFlag
{
    // gGolfPinFlag is a static object, torn down after the engine: a flag still here then (a pin outlived
    // the scene) has its cloth freed and its mesh only forgotten, as the renderer that held it is gone.
    ~GolfPinSharedFlag();

    int32_t pinCount = 0;
    int32_t lastStepFrame = 0;
    ClothSim* flagCloth = nullptr;
    ClothMesh flagClothMesh;
};
extern GolfPinSharedFlag gGolfPinFlag;

// The flag material of pins whose template names none ("redflag"; the course may name another).
extern Zek::CStr gFlagMaterialName;

Entity* CreateGolfPinEntity(const ObjectTemplate& objectTemplate, PlacedObject& instance);
