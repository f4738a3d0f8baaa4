// The golf logic's hand on the course: the holes' records, the cup, the ground under a point, the ball
// placed for its shot, the pins and tees of the round dressed and set on the ground, and the ball holed.
// Apart from the logic's frame (GolfLogic.cpp) because it reads the zones and the scene rather than the
// round.

#include "game/golf/play/GolfLogic.h"
#include "game/golf/play/GolfLogicBaseInternal.h"

#include "game/golf/ball/GolfBall.h"
#include "game/golf/ball/PlayerBall.h"
#include "game/golf/course/GolfContent.h"
#include "game/golf/play/CourseGame.h"

#include "engine/core/Sound.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/GolfPin.h"
#include "engine/scene/Scene.h"

#include <cmath>

using namespace GolfLogicBaseInternal;

namespace
{
// The logo the flags of a game carry, and the shadow bias of the pin's material: the thin pole would lose
// its shadow to the usual normal offset, so it is pulled the other way.
const char* const kFlagLogoTexture = "content_parvane/textures/HV/KelvaneLogo.png";
constexpr float kPinShadowBiasScale = -0.5f;

float HorizontalDistance(const Zek::Vector3& a, const Zek::Vector3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}
}  // namespace

CConsoleVar golf_putt_radius("golf_putt_radius", 0.1f, 1.0f, 0.0f);
CConsoleVar golf_putt_speed_threshold("golf_putt_speed_threshold", 3.0f, 1.0f, 0.0f);

Entity* CreateCupEntity(bool active)
{
    Entity* cup = new Entity("Golf Cup");
    MeshComponent* mesh = new MeshComponent();
    cup->AddComponent(mesh);
    if (gRenderer)
        mesh->SetMesh(gResourceFactory.GetMesh(kCupMesh, nullptr),
                      MeshComponent::SET_FACTORY);
    gScene.AddEntity(cup);
    cup->SetFlag(Entity::FLAG_COLLIDE, false);
    cup->SetActive(active);
    return cup;
}

void DestroyCupEntity(Entity* cup)
{
    if (!cup)
        return;
    gScene.RemoveEntity(cup);
    cup->Delete();
}

bool DropToGround(Zek::Vector3& point)
{
    const float height = gZoneManager.GetHeight(point, nullptr, -1.0f);
    if (height == -1.0f)
        return false;
    const Zek::Vector3 start(point.x, height + 1.0f, point.z);
    const float hit = gZoneManager.IntersectSegment(start, Zek::Vector3(0.0f, -1.0f, 0.0f), 5.0f, nullptr);
    // A segment that misses although the height query answered keeps the ball on that height.
    point = Zek::Vector3(point.x, hit >= 0.0f ? start.y - hit : height, point.z);
    return true;
}

CourseHole* Course_GetHole(int hole)
{
    int index = hole;
    if (hole < 0)
    {
        const int current = gGolfLogic ? gGolfLogic->GetHole() : 1;
        index = current == -1 ? (gGolfLogic ? gGolfLogic->mHoleBase + gGolfLogic->mHoleOffset : 0) : current - 1;
    }
    return index >= 0 && index < kCourseHoles ? &gCourse.mHoles[index] : nullptr;
}

bool Course_GetPinPosition(int hole, Zek::Vector3& pin)
{
    const CourseHole* record = Course_GetHole(hole);
    if (record)
        pin = record->pin;
    return record != nullptr;
}

int Course_GetPar(int hole)
{
    const CourseHole* record = Course_GetHole(hole);
    return record ? record->par : -1;
}

int Course_GetHoleValue(int hole)
{
    const CourseHole* record = Course_GetHole(hole);
    return record ? record->value : -1;
}

bool CGolfLogic::PlaceBallForShot()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
    if (!mBall || !player || !gCourse.GetTeeAndPin(mHole, &tee, player->tee, &aim, &pin))
        return false;
    bool ok;
    Zek::Vector3 direction;
    if (player->strokes == 0)
    {
        Zek::Vector3 p = tee;
        ok = DropToGround(p);
        p.y += 0.021f;
        mBall->SetLiePosition(ok ? p : tee);
        direction = (Course_GetPar(mHole - 1) == 3 ? pin : aim) - tee;
    }
    else
    {
        Zek::Vector3 p = mBall->GetPosition();
        ok = DropToGround(p);
        if (ok)
        {
            p.y += 0.021f;
            mBall->SetLiePosition(p);
        }
        direction = pin - p;
    }
    if (mPendingReplay != 2)
    {
        direction.y = 0.0f;
        const float length = Length(direction);
        if (length > 0.0f)
            mBall->SetAimDirection(direction * (1.0f / length));
    }
    return ok;
}

Entity* VisitZoneObjects(const std::function<bool(Entity*)>& visit)
{
    for (int r = 0; r < gScene.GetRootSlotCount(); ++r)
    {
        Entity* root = gScene.GetRootSlot(r);
        if (!root || !root->GetName().StartsWith("Zone"))
            continue;
        for (int c = 0; c < root->GetChildCount(); ++c)
        {
            Entity* child = root->GetChild(c);
            if (visit(child))
                return child;
        }
    }
    return nullptr;
}

void CGolfLogic::PlaceCourseFlags(bool keepAll)
{
    VisitZoneObjects([&](Entity* child) {
        if (GolfPin* pin = static_cast<GolfPin*>(child->FindComponent(GolfPin::kTypeId)))
            PlacePin(child, pin, keepAll);
        for (int t = 0; t < TEE_SLOTS; ++t)
        {
            if (gCourse.mTeeNames[t].IsEmpty() || !(child->GetName() == gCourse.mTeeNames[t]))
                continue;
            Zek::Vector3 p = child->GetWorldPosition();
            p.y = gZoneManager.GetHeight(p, nullptr, p.y);
            child->SetWorldPosition(p);
        }
        return false;
    });
}

void CGolfLogic::PlacePin(Entity* entity, GolfPin* pin, bool keepAll)
{
    if (!mFlagTexturesSet)
    {
        mFlagTexturesSet = true;
        // The flags of every pin share their materials: one change dresses them all.
        Texture* logo = gRenderer ? gResourceFactory.GetTexture(kFlagLogoTexture, FILTER_DEFAULT, WRAP_REPEAT,
                                                                TEXREQ_GEN_MIPS, false, 0)
                                  : nullptr;
        if (logo)
        {
            for (Material* flag : {pin->flagMaterial, pin->flagBlendMaterial})
                if (flag)
                    flag->SetTexture(TEXKIND_ALBEDO, logo);
            gResourceFactory.ReleaseTexture(&logo);
        }
    }
    for (int h = 0; h < kCourseHoles; ++h)
    {
        CourseHole& hole = gCourse.mHoles[h];
        if (hole.number != pin->pinId)
            continue;
        Zek::Vector3 p = entity->GetWorldPosition();
        const float dx = p.x - hole.pin.x;
        const float dz = p.z - hole.pin.z;
        if (!keepAll && dx * dx + dz * dz > 1.0f)
        {
            // Another candidate position of this hole's pin: not the one drawn for the round.
            entity->SetActive(false);
            continue;
        }
        p.y = gZoneManager.GetHeight(p, nullptr, p.y) - 0.05f;
        entity->SetWorldPosition(p);
        // The pole's mesh draws with the plain or the faded material, whichever the pin's opacity asks for.
        for (Material* pole : {pin->pinMaterial, pin->pinBlendMaterial})
            if (pole)
                pole->shadowBiasScale = kPinShadowBiasScale;
        hole.pinObject = pin;
    }
}

bool CGolfLogic::CheckBallHoled()
{
    CGolfPlayer* player = gPlayerRoster.GetCurrentPlayer();
    Zek::Vector3 tee(0.0f, 0.0f, 0.0f), aim(0.0f, 0.0f, 0.0f), pin(0.0f, 0.0f, 0.0f);
    if (!mBall || !player || !gCourse.GetTeeAndPin(mHole, &tee, player->tee, &aim, &pin))
        return false;
    Zek::Vector3 live, dir;
    mBall->GetPositionAndAim(live, dir, true);
    const float r = golf_putt_radius.GetFloat();
    const float h = HorizontalDistance(live, pin);
    if (!(h < r) || r <= 0.0f)
        return false;
    const float threshold = golf_putt_speed_threshold.GetFloat() * (r - h) / r;
    CGolfBall* golfBall = mBall->GetGolfBall();
    const float speed =
        golfBall && golfBall->GetSamples().Count() > 0 ? Length(golfBall->GetSamples().Last().velocity) : 0.0f;
    const float ground = gZoneManager.GetHeight(pin, nullptr, pin.y);
    if (speed > threshold || live.y - ground > 0.05f)
        return false;
    player->holeDone = true;
    if (golfBall)
        golfBall->Stop();
    mBall->SetVisible(false);
    if (gSurfaceSoundsLoaded)
        Sound_Play(gSurfaceSounds[SURFSOUND_CUP], 1.0f);
    return true;
}
