#pragma once
// A ring laid on the ground around the pin: the gimme ring of the course game and the target rings of
// the closest-to-the-pin games. It owns a "DecalEntity" entity with a decal drawn with a ring material
// ("DecalRedRing", "DecalBlueRing"), which it adds to the scene and removes again when deleted. The ring
// turns slowly about the vertical; every ring shares one spin angle.
//
// Main thread only.
#include "engine/core/Matrix4.h"
#include "engine/core/Vector.h"

class Decal;
class Entity;

class RingDecal
{
public:
    // The ring picture's outer diameter in the decal's unit box: a ring of diameter d is the decal scaled
    // by d / base size, so a radius r takes 2 r / base size.
    static constexpr float kBaseSize = 0.9375f;
    // Degrees per second for each unit of spin.
    static constexpr float kSpinRate = 100.0f;

    explicit RingDecal(const char* material = "DecalRedRing");
    ~RingDecal();
    RingDecal(const RingDecal&) = delete;
    RingDecal& operator=(const RingDecal&) = delete;

    void SetRadius(float radius) { mRadius = radius; }
    float GetRadius() const { return mRadius; }
    void SetPosition(const Zek::Vector3& position) { mPosition = position; }
    const Zek::Vector3& GetPosition() const { return mPosition; }
    void Show(bool visible);
    bool IsShown() const;
    // Turns the shared spin angle on and puts the ring's transform on its entity.
    void Update(float dt);

    Entity* GetEntity() const { return mEntity; }
    Decal* GetDecal() const { return mDecal; }

    // Laid flat (-90 degrees about x), turned by spin degrees about the vertical and scaled in the
    // decal's x and y so that the ring's outer edge lies at the radius, at the position. The decal's
    // depth (1 m, vertical once laid flat) is left as it is.
    static Zek::Matrix4 Transform(float radius, float spinDegrees, const Zek::Vector3& position);
    // Adds spin x dt x kSpinRate degrees to the shared angle, wrapped below 360, and uses the spin up.
    static void AdvanceSpin(float dt);

private:
    Entity* mEntity = nullptr;
    Decal* mDecal = nullptr;
    float mRadius = 4.0f;
    Zek::Vector3 mPosition{0.0f, 0.0f, 0.0f};
};

// The spin angle every ring shows, in degrees [0, 360).
extern float gRingDecalAngle;
// The spin still to be applied: one-shot, used up by the next AdvanceSpin (1 at start).
extern float gRingDecalSpin;
