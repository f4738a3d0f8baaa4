/*
 * Keeps a flat ring decal in the scene for as long as its RingDecal lives. The setters only store
 * radius and position; Update turns the shared angle and writes all three into the entity's
 * matrix, so it must run for a change to show.
 */
#include "game/golf/course/RingDecal.h"

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Decal.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "game/golf/course/GolfContent.h"

#include <cmath>

float gRingDecalAngle = 0.0f;
float gRingDecalSpin = 1.0f;

RingDecal::RingDecal(const char* material)
{
    mEntity = new Entity("DecalEntity");
    mEntity->SetFlag(Entity::FLAG_COLLIDE, false);
    mDecal = new Decal();
    // A refused decal is still owned here, so it is deleted and the ring goes on without one.
    if (!mEntity->AddComponent(mDecal))
    {
        delete mDecal;
        mDecal = nullptr;
    }
    if (mDecal && gRenderer)
    {
        // The material is looked up by name, so its library has to be loaded first.
        Golf_LoadContent();
        if (Material* ring = gResourceFactory.GetMaterial(material, true, nullptr))
        {
            mDecal->SetMaterial(ring, 0);
            gResourceFactory.ReleaseMaterial(&ring);
        }
    }
    mEntity->SetLocalMatrix(Transform(mRadius, gRingDecalAngle, mPosition));
    gScene.AddEntity(mEntity);
}

RingDecal::~RingDecal()
{
    if (mEntity)
    {
        gScene.RemoveEntity(mEntity);
        mEntity->Delete();
    }
}

void RingDecal::Show(bool visible)
{
    mEntity->SetActive(visible);
}

bool RingDecal::IsShown() const
{
    return mEntity->IsActive();
}

void RingDecal::Update(float dt)
{
    AdvanceSpin(dt);
    mEntity->SetLocalMatrix(Transform(mRadius, gRingDecalAngle, mPosition));
}

Zek::Matrix4 RingDecal::Transform(float radius, float spinDegrees, const Zek::Vector3& position)
{
    // Rz(0) * Ry(spin) * Rx(-90): the picture's plane (the decal's xy) becomes the ground.
    Zek::Matrix4 m = Zek::Matrix4::FromEuler(-90.0f, spinDegrees, 0.0f);
    // A radius of 4 gives 8 / 0.9375, a scale of about 8.53.
    const float scale = 2.0f * radius / kBaseSize;
    for (int i = 0; i < 3; ++i)
    {
        m.m[i] *= scale;
        m.m[4 + i] *= scale;
    }
    m.SetTranslation(position);
    return m;
}

// Because the spin is cleared, only the first ring updated after it is set turns the angle; the
// others reuse it. A spin of 1 with dt 0.02 adds 2 degrees.
void RingDecal::AdvanceSpin(float dt)
{
    gRingDecalAngle += gRingDecalSpin * dt * kSpinRate;
    gRingDecalSpin = 0.0f;
    // fmod keeps the sign: -370 becomes -10, and the step below makes it 350.
    gRingDecalAngle = std::fmod(gRingDecalAngle, 360.0f);
    if (gRingDecalAngle < 0.0f)
        gRingDecalAngle += 360.0f;
}
