/*
 * Computes a sun direction from the hour, and draws a sky box that follows the render camera.
 * CreateSkyEntity registers the shader class, then builds the parent and child entities and sets a
 * starting sun. SetSunFromTime and the shader class's PerFrame read gSceneEnvironment unchecked,
 * so it must exist before either runs. When drawn, Submit puts the camera's position into the
 * world matrix, and PerObject multiplies that matrix by the current view-projection.
 */
#include "engine/scene/Sky.h"

#include "engine/render/DrawRecord.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ShaderClass.h"
#include "engine/render/ShaderSource.h"
#include "engine/scene/Entity.h"
#include "engine/scene/SceneServices.h"

#include <algorithm>
#include <cmath>

ZEK_POOLED_CLASS_POOL(Sky, 0, Zek::TPool<Sky>::kDefaultGrowth);
ZEK_POOLED_CLASS_POOL(SkyBox, 0, Zek::TPool<SkyBox>::kDefaultGrowth);

namespace
{
constexpr float kPi = 3.14159265f;

// Gives sky materials the fog on the box and a matrix that keeps the box around the camera.
class SC_SkyLast final : public Zek::ShaderClass
{
public:
    void BindClassUniforms(Shader* shader) override { mFogSlot = RegisterClassUniform(shader, "_FogOnSkyBox"); }
    void PerFrame(Shader*) override
    {
        // Read every frame: the active time of day can change while the course is shown.
        if (mFogSlot >= 0)
            gRenderer->SetUniformFloatCached(mFogSlot, gSceneEnvironment->GetFogOnSkyBox());
    }
    void PerMaterial(const Material*) override {}
    void PerObject(const DrawRecord* record) override
    {
        gRenderer->SetUniformMatrix4(STDU_MVP, gRenderGlobals.current.viewProjection * record->world);
    }

private:
    int mFogSlot = -1;
};
}  // namespace

Zek::Vector3 Sky_SunDirection(float hour, float heightDegrees, float worldDirectionDegrees)
{
    hour = std::clamp(hour, 0.0f, 24.0f);
    // Used as the y beside a horizontal vector of length 1, before normalising. 25 degrees gives y
    // = 0.436, so the final direction rises about 23.6 degrees.
    const float elevationTerm = heightDegrees * kPi / 180.0f;
    const float latitude = 0.872665f;
    const float h = hour - 12.0f + 0.01f;
    const float hourAngle = h / 24.0f * 2.0f * kPi;
    const float day = 240.0f;
    const float declination = (23.45f * std::sin((day - 81.0f) * 2.0f * kPi / 365.0f)) / 360.0f * 2.0f * kPi;
    const float elevation = std::asin(std::sin(declination) * std::sin(latitude) +
                                      std::cos(declination) * std::cos(latitude) * std::cos(hourAngle));
    // Rounding can push the ratio just past 1 at noon; acos of that would be NaN.
    const float ratio = (std::cos(latitude) * std::sin(declination) -
                         std::cos(declination) * std::sin(latitude) * std::cos(hourAngle)) /
                        std::cos(elevation);
    float azimuth = std::acos(std::clamp(ratio, -1.0f, 1.0f));
    // acos gives the same angle for equal times before and after noon, so the sign of h picks the
    // side: 0 to pi before noon, -pi to 0 after it.
    azimuth = h < 0.0f ? kPi - azimuth : azimuth - kPi;
    azimuth = azimuth - 1.57f + worldDirectionDegrees / 360.0f * 2.0f * kPi;
    return Zek::Normalized(Zek::Vector3(std::sin(azimuth), elevationTerm, std::cos(azimuth)));
}

void Sky::SetSunFromTime(float hour, float heightDegrees)
{
    sunDirection = Sky_SunDirection(hour, heightDegrees, gSceneEnvironment->GetWorldDirection());
}

SkyBox::SkyBox()
{
    drawFlags &= ~(DRAW_CAST_DYN_SHADOWS | DRAW_RECV_DYN_SHADOWS | DRAW_CAST_LMAP);
}

void SkyBox::UpdateWorldBounds()
{
    // Submit draws around the camera, not where the entity stands, so the bounds are a fixed cube
    // that ignores both mesh and transform.
    worldBounds = Zek::AABB(Zek::Vector3(-10000.0f, -10000.0f, -10000.0f), Zek::Vector3(10000.0f, 10000.0f, 10000.0f));
}

int SkyBox::Submit(CCamera*)
{
    if (!entity || submeshes.Count() == 0)
        return 0;
    Zek::Matrix4 world = Zek::Matrix4::Translation(gRenderGlobals.current.position) * entity->GetWorldMatrix();
    // Enlarges the box tenfold for an orthographic camera; elements 12 to 15 are left alone, so
    // its position does not move.
    if (gRenderGlobals.current.orthographic)
        for (int i = 0; i < 12; ++i)
            if (i % 4 != 3)
                world.m[i] *= 10.0f;
    return gSceneRenderQueue->AddSubmeshes(submeshes.GetData(), submeshes.Count(), world, nullptr, 0, nullptr);
}

Entity* CreateSkyEntity()
{
    ShaderClass_Register("SkyLast", new SC_SkyLast());
    Entity* sky = new Entity("Sky");
    sky->SetFlag(Entity::FLAG_COLLIDE, false);
    sky->SetTransformFlag(false);
    Sky* component = new Sky();
    // A refused component still belongs to this function and is deleted here; the sun is set only
    // on an accepted one.
    if (sky->AddComponent(component))
        component->SetSunFromTime(16.0f, 25.0f);
    else
        delete component;
    Entity* box = new Entity("SkyBox");
    SkyBox* boxComponent = new SkyBox();
    if (!box->AddComponent(boxComponent))
        delete boxComponent;
    box->SetFlag(Entity::FLAG_COLLIDE, false);
    sky->InsertChild(box, false, Entity::INSERT_BACK);
    return sky;
}
