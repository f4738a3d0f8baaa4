// The ball's ground: the triangles of the terrain and of scene objects it touches, the sweep that keeps it
// from tunnelling through them, and the answer to each contact (push-out, then a bounce, a rolling contact
// or nothing).
#include "engine/core/DebugText.h"
#include "engine/landscape/LandscapeSurface.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "game/golf/ball/GolfBall.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

CConsoleVar golf_skip_sidebounce("golf_skip_sidebounce", false);
CConsoleVar golf_cap_roll_spin("golf_cap_roll_spin", false);

namespace
{

constexpr float kMaxSweep = 10.0f;
// Degrees: the most a deforming surface tilts toward the ball in a bounce.
constexpr float kMaxSurfaceTilt = 89.0f;

// The physics of a surface as the ball's current or legacy model reads it.
SurfacePhysicsParams TerrainPhysics(const LandscapeSurface* surface, bool currentModel)
{
    if (currentModel)
    {
        const SurfacePhysicsParams* p = surface ? surface->GetPhysics() : nullptr;
        return p ? *p : gDefaultGolfPhysics;
    }
    return surface ? surface->physics : gDefaultSurfacePhysics;
}

// The contact frame of Ball_Bounce: the tangential direction of travel t, the axis b across it, the
// tangential speed vt and the spin about b and about the normal.
struct ContactFrame
{
    Zek::Vector3 t, b;
    float vn, vt, wb, wn;
};

ContactFrame MakeContactFrame(const Zek::Vector3& v, const Zek::Vector3& w, const Zek::Vector3& n)
{
    ContactFrame f;
    f.vn = v.Dot(n);
    const Zek::Vector3 tangential = v - n * f.vn;
    f.vt = tangential.Length();
    f.wn = w.Dot(n);
    if (f.vt >= 0.0001f)
    {
        f.t = tangential * (1.0f / f.vt);
        f.b = Zek::Normalized(f.t.Cross(n));
        f.wb = w.Dot(f.b);
        return f;
    }
    const Zek::Vector3 spinTangential = w - n * f.wn;
    const float spinLength = spinTangential.Length();
    f.vt = 0.0f;
    if (spinLength > 0.0001f)
    {
        f.b = spinTangential * (1.0f / spinLength);
        f.t = Zek::Normalized(n.Cross(f.b));
        f.wb = spinLength;
        return f;
    }
    Zek::Vector3::OrthonormalBasis(n, f.t, f.b);
    f.wb = 0.0f;
    return f;
}

}  // namespace

void Ball_CollectContacts(const Zek::Vector3& centre, const CGolfBall* ball, BallContactList& out)
{
    // The terrain query fills a heap array; one kept for the main thread's steps saves an allocation each.
    static Zek::TArray<CollisionContact> terrain;
    terrain.Clear();
    gZoneManager.CollectTriangles(centre, kBallRadius, terrain, 2, 0.0f);
    const bool currentModel = ball && ball->IsCurrentModel();
    BallContactList all;
    for (CollisionContact& c : terrain)
    {
        c.surface = TerrainPhysics(gZoneManager.GetSurface(c.point), currentModel);
        c.surfaceSet = kContactTerrain;
        all.Add(c);
    }

    const int filter = ball ? ball->GetFilterProxy() : -1;
    const int first = all.Count();
    gScene.CollectTriangles(filter, centre, kBallRadius, all, 2, 0.0f);
    for (int i = first; i < all.Count(); ++i)
    {
        const Entity* e = static_cast<const Entity*>(all[i].object);
        if (e && e->GetName() == "Cup")
            AddDebugTextTimed(3.0f, "Ball intersects with cup");
    }

    // Edge and corner contacts are dropped: each is swapped with the last kept one at the back.
    int kept = all.Count();
    for (int i = 0; i < kept;)
    {
        if (all[i].edge)
        {
            std::swap(all[i], all[kept - 1]);
            --kept;
        }
        else
        {
            ++i;
        }
    }
    out.Clear();
    for (int i = 0; i < kept; ++i)
        out.Add(all[i]);
}

float Ball_SweepFraction(const Zek::Vector3& from, const Zek::Vector3& to, const CGolfBall* ball)
{
    const Zek::Vector3 d = to - from;
    const float len = d.Length();
    if (len <= 0.001f)
        return 1.0f;
    const float reach = std::min(len, kMaxSweep);
    float t = gZoneManager.IntersectSegment(from, d * (1.0f / len), reach, nullptr);
    RayHit hit;
    if (gScene.Raycast(from, to, ball ? ball->GetFilterProxy() : -1, hit) && (t < 0.0f || t > hit.distance))
        t = hit.distance;
    if (t > 0.0f)
        return (t - kBallRadius * 0.5f) / len;
    return reach / len;
}

BallContactResult Ball_ContactResponse(BallState& s, const CollisionContact& contact, float threshold, float h)
{
    const Zek::Vector3& n = contact.normal;
    const SurfacePhysicsParams& p = contact.surface;
    BallContactResult r;
    const float vn = -s.velocity.Dot(n);
    r.strength = vn;
    r.kind = BALLCONTACT_NONE;
    r.contact = contact;
    s.position += n * contact.depth;

    float approach = vn;
    if (gGolfPhysicsParams.scaleBounceThreshold)
        approach = vn * (0.9f * p.Bounce + 0.1f);
    if (approach > threshold)
    {
        r.kind = BALLCONTACT_BOUNCE;
        Ball_Bounce(s.velocity, s.spin, n, p);
    }
    else if (vn > 0.0f)
    {
        r.kind = BALLCONTACT_ROLL;
        s.velocity += n * vn;
        const float pressing = std::max(kGravity * n.y, 0.0f);
        const float deceleration = p.RollResistance * p.SurfaceDeform * (pressing + vn / h);
        Zek::Vector3 direction = s.velocity;
        const float speed = std::max(direction.Normalize() - deceleration * h, 0.0f);
        s.velocity = direction * speed;
        float rate = -speed / kBallRadius;
        if (golf_cap_roll_spin.GetBool())
            rate = std::clamp(rate, -100.0f, 100.0f);
        s.spin = Ball_SpinFromVelocity(s.velocity, rate, 0.0f);
    }
    return r;
}

BallContactResult Ball_SelectContact(BallState& s, const BallContactList& contacts, float h)
{
    const float threshold = gGolfPhysicsParams.RollThreshold();
    BallContactResult best;
    for (const CollisionContact& c : contacts)
    {
        const BallContactResult r = Ball_ContactResponse(s, c, threshold, h);
        if (r.strength > best.strength)
            best = r;
    }
    return best;
}

float Ball_CriticalAngle(float speed, float incidenceDegrees, float surfaceDeform)
{
    const float angle = std::min(15.4f * (speed / 18.6f) * (incidenceDegrees / 44.4f) * surfaceDeform,
                                 gGolfPhysicsParams.maxCriticalAngle * surfaceDeform);
    // A surface soft enough (SurfaceDeform above about 3.9) would tilt past a right angle, and a negative
    // deform away from the ball: either way the ball no longer presses into the tilted surface and the
    // bounce would divide by a normal speed of zero or less. The tilt stays short of upright.
    return std::clamp(angle, 0.0f, kMaxSurfaceTilt);
}

void Ball_Bounce(Zek::Vector3& velocity, Zek::Vector3& spin, const Zek::Vector3& normal, const SurfacePhysicsParams& p)
{
    Zek::Vector3 w = spin;
    if (golf_skip_sidebounce.GetBool())
        w.y = 0.0f;
    const ContactFrame f = MakeContactFrame(velocity, w, normal);
    const float vnAbs = std::fabs(f.vn);
    const float theta = std::atan2(f.vt, vnAbs) * 180.0f / 3.14159265f;
    const float speed = std::sqrt(f.vt * f.vt + f.vn * f.vn);

    const float deform = p.SurfaceDeform;
    const float thetaC = Ball_CriticalAngle(speed, theta, deform) * 3.14159265f / 180.0f;
    const float c = std::cos(thetaC);
    const float sn = std::sin(thetaC);
    const float vt1 = f.vt * c - vnAbs * sn;
    const float vn1 = f.vt * sn + vnAbs * c;
    // Not moving into the tilted surface (only a ball that does not approach the ground): no impact.
    if (!(vn1 > 0.0f))
        return;

    const float emin = std::min(p.Bounce, p.PlasticBounce);
    const float e = vn1 <= 20.0f ? p.Bounce - (p.Bounce - emin) * (0.1f * vn1 - 0.0025f * vn1 * vn1) : emin;

    float vt2, wb2;
    const float muC = 2.0f * (vt1 + kBallRadius * f.wb) / (7.0f * (1.0f + e) * vn1);
    if (muC > p.Friction)
    {
        vt2 = vt1 - p.Friction * vn1 * (1.0f + e);
        wb2 = f.wb - (5.0f * p.Friction / kBallDiameter) * vn1 * (1.0f + e);
    }
    else
    {
        vt2 = 0.714286f * vt1 - 0.0061f * f.wb;
        if (deform > 1.0f && vt2 < 0.0f)
            vt2 = 0.0f;
        wb2 = -vt2 / kBallRadius;
    }
    const float vn2 = e * vn1;

    const float x = vt2 * c - vn2 * sn;
    const float y = vt2 * sn + vn2 * c;
    velocity = f.t * x + normal * y;
    spin = f.b * wb2 + normal * f.wn;
}

int CGolfBall::ContactResponseLegacy(const CollisionContact& contact, float h)
{
    BallSample& s = mSamples.Last();
    const Zek::Vector3& n = contact.normal;
    const Zek::Vector3 vp = VelocityAtPoint(s, contact.point);
    const float vn = vp.Dot(n);
    if (vn >= 0.0f)
        return 0;
    const Zek::Vector3 rho = contact.point - s.position;
    const float j = -(1.0f + contact.surface.Bounce) * vn * kBallMass;
    s.velocity += n * (j * kBallInvMass);

    const Zek::Vector3 vt = vp - n * vn;
    const float vtLength = vt.Length();
    if (vtLength > 0.0f)
    {
        const Zek::Vector3 t = vt * (1.0f / vtLength);
        const float k = kBallInvMass + t.Dot((rho.Cross(t) * kBallInvInertia).Cross(rho));
        const float jt = std::min(k > 0.0f ? vtLength / k : 0.0f, contact.surface.Friction * j);
        const Zek::Vector3 impulse = t * -jt;
        s.velocity += impulse * kBallInvMass;
        s.spin += rho.Cross(impulse) * kBallInvInertia;
    }
    s.impulse = n * (j * h);
    s.position += n * contact.depth;
    if (vn < -2.0f * kGravity * h)
        return contact.surfaceSet == kContactTerrain ? SAMPLE_BOUNCE : SAMPLE_OBJECT;
    return SAMPLE_ROLL;
}

float Ball_ClampMoveLegacy(const Zek::Vector3& from, const Zek::Vector3& to, int filter)
{
    Zek::Vector3 d = to - from;
    float len = d.Length();
    if (!(len > FLT_MIN))
        return -1.0f;
    d *= 1.0f / len;
    Zek::Vector3 end = to;
    if (len > kMaxSweep)
    {
        len = kMaxSweep;
        end = from + d * kMaxSweep;
    }
    float t = gZoneManager.IntersectSegment(from, d, len, nullptr);
    RayHit hit;
    if (gScene.Raycast(from, end, filter, hit) && (t < 0.0f || t > hit.distance))
        t = hit.distance;
    return t;
}
