#include "game/golf/course/FlagMarker.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/FrameTime.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Entity.h"
#include "engine/scene/SceneServices.h"
#include "game/golf/course/GolfContent.h"

#include <cmath>
#include <cstring>

ZEK_POOLED_CLASS_POOL(FlagMarker, 0, Zek::TPool<FlagMarker>::kDefaultGrowth);

// The scene's switch for drawing every drawable (a console variable of the scene).
extern CConsoleVar drawable_render;

namespace
{

// The coordinate along the marker: the second texture coordinate of the 32-byte vertex.
constexpr int kCoordinateOffset = 28;
constexpr int kVertexBytes = 32;

}  // namespace

float FlagMarker_Scale(float distance)
{
    if (!(distance < kMarkerFullSizeDistance))
        return 1.0f;
    return distance > 0.0f ? distance / kMarkerFullSizeDistance : 0.0f;
}

Zek::Matrix4 FlagMarker_DrawnWorld(const Zek::Matrix4& world, const Zek::Vector3& eye)
{
    const float k = FlagMarker_Scale((eye - world.GetTranslation()).Length());
    if (k >= 1.0f)
        return world;
    // p -> pivot + k (p - pivot), in the marker's own space.
    const Zek::Vector3 pivot(0.0f, kMarkerPivotHeight, 0.0f);
    const Zek::Matrix4 shrink = Zek::Matrix4::FromAxes(Zek::Vector3(k, 0.0f, 0.0f), Zek::Vector3(0.0f, k, 0.0f),
                                                       Zek::Vector3(0.0f, 0.0f, k), pivot * (1.0f - k));
    return world * shrink;
}

bool FlagMarker_MayDraw(const Zek::Matrix4& world, const Zek::AABB& shape, const Zek::Vector3& eye,
                        const Zek::Vector3* ball)
{
    // Measured from the pin it stands over, as the modes measure it.
    const Zek::Vector3 foot = world.GetTranslation();
    if ((eye - foot).LengthSquared() <= kMarkerClearance * kMarkerClearance)
        return false;
    // The box is tested in the marker's own space, which the drawn matrix scales by k: the margin is
    // kMarkerBallMargin metres in the world, 1/k as many of the marker's own units.
    const float k = FlagMarker_Scale((eye - foot).Length());
    const float margin = k > 0.0f && k < 1.0f ? kMarkerBallMargin / k : kMarkerBallMargin;
    return Drawable_ClearOfSight(FlagMarker_DrawnWorld(world, eye), shape, eye, ball, 0.0f, margin);
}

Entity* FlagMarker::Create()
{
    Entity* entity = new Entity("FlagMarker");
    FlagMarker* marker = new FlagMarker();
    entity->AddComponent(marker);
    entity->SetFlag(Entity::FLAG_COLLIDE, false);
    // Not where it stands yet (at the world's origin, facing nowhere in particular): its mode shows it.
    entity->SetActive(false);
    if (gRenderer)
    {
        Golf_LoadContent();
        MeshCreateParams params;
        params.vertexBufferFlags = HWB_SHADOW | HWB_DYNAMIC;
        params.vertexLayout = gLayoutP3NT;
        marker->SetMesh(gResourceFactory.GetMesh(kFlagMarkerMesh, &params), SET_FACTORY);
    }
    marker->CaptureBaseCoordinates();
    return entity;
}

void FlagMarker::CaptureBaseCoordinates()
{
    baseCoordinates.Clear();
    HwBuffer* vb = mesh ? mesh->GetVertexBuffer() : nullptr;
    if (!vb || vb->strideOrIndexSize != kVertexBytes || !vb->shadow)
        return;
    for (int i = 0; i < vb->count; ++i)
    {
        float v;
        std::memcpy(&v, vb->shadow + i * kVertexBytes + kCoordinateOffset, sizeof(v));
        baseCoordinates.Add(v);
    }
}

float FlagMarker::ScrollOffset(double seconds)
{
    const double x = seconds * 0.5;
    return static_cast<float>(x - std::floor(x));
}

void FlagMarker::Update(float)
{
    // Not drawn in the previous frame: hidden, so its buffer is left alone.
    if (lastDrawnFrame + 1 < GetFrameNumber())
        return;
    HwBuffer* vb = mesh ? mesh->GetVertexBuffer() : nullptr;
    if (!vb || vb->strideOrIndexSize != kVertexBytes || baseCoordinates.IsEmpty())
        return;
    const float offset = ScrollOffset(GetTimeSeconds());
    uint8_t* data = vb->Lock(LOCK_WRITE, false, 0, 0);
    if (!data)
        return;
    const int n = vb->count < baseCoordinates.Count() ? vb->count : baseCoordinates.Count();
    for (int i = 0; i < n; ++i)
    {
        const float v = baseCoordinates[i] + offset;
        std::memcpy(data + i * kVertexBytes + kCoordinateOffset, &v, sizeof(v));
    }
    vb->Unlock();
}

int FlagMarker::Submit(CCamera* camera)
{
    if (!camera || !entity)
    {
        const int n = MeshComponent::Submit(camera);
        lastDrawnFrame = GetFrameNumber();
        return n;
    }
    const Zek::Vector3 eye = camera->GetPosition();
    Zek::Vector3 ball;
    const bool watched = gSceneSight->GetWatchedPoint(ball);
    if (!FlagMarker_MayDraw(entity->GetWorldMatrix(), localBounds, eye, watched ? &ball : nullptr))
        return 0;
    if (!drawable_render.GetBool())
        return 0;
    // The marker as it is drawn for this camera, not as it stands: the render queue takes its matrix.
    const Zek::Matrix4 world = FlagMarker_DrawnWorld(entity->GetWorldMatrix(), eye);
    for (Submesh* s : submeshes)
        s->sortDistance = (world.TransformPoint(s->centre) - eye).Length();
    const int n = gSceneRenderQueue->AddSubmeshes(submeshes.GetData(), submeshes.Count(), world, materials.GetData(),
                                                  materials.Count(), instanceData);
    lastDrawnFrame = GetFrameNumber();
    return n;
}
