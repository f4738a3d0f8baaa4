/*
 * Flies a golf ball in fixed steps and places its entities each frame. The component's Update
 * calls UpdateFrame, which runs Step or StepLegacy depending on how the ball was launched, poses
 * the ball between the last two results and then drops the shadow on the ground. The current model
 * records its states in mSim and SyncSamples copies them to mSamples; the legacy model writes
 * mSamples directly. Create builds the entities, and a launch must come before any stepping. The
 * physics parameters, shadow quad and bounce sound are shared by all balls.
 */
#include "game/golf/ball/GolfBall.h"

#include "engine/core/FrameTime.h"
#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/core/Sound.h"
#include "engine/landscape/ZoneManager.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Drawable.h"
#include "engine/scene/Entity.h"
#include "game/golf/ball/BallPath.h"
#include "game/golf/course/GolfContent.h"

#include <algorithm>
#include <cmath>

extern CConsoleVar sc_PhysicsTimeScale;

GolfPhysicsParams gGolfPhysicsParams;
// Scales drag in the current model only; the legacy model has its own console variables.
float gDragFactor = 1.0f;
CSound* gBallBounceSound = nullptr;

// Registered without a range: every value is accepted.
CConsoleVar golf_newphysics("golf_newphysics", true);
CConsoleVar golf_drag_factor("golf_drag_factor", 22.0f, 1.0f, -1.0f);
CConsoleVar golf_drag_pow("golf_drag_pow", 1.2f, 1.0f, -1.0f);
CConsoleVar golf_magnus_factor("golf_magnus_factor", 10.0f, 1.0f, -1.0f);
CConsoleVar golf_magnus_pow("golf_magnus_pow", 1.42f, 1.0f, -1.0f);
CConsoleVar golf_short_shot_tweak("golf_short_shot_tweak", true);

ZEK_POOLED_CLASS_POOL(GolfBallComponent, 0, Zek::TPool<GolfBallComponent>::kDefaultGrowth);

namespace
{

// A state's speed below this is rest.
constexpr float kRestSpeed = 0.0000010000001f;

// The quad every ball's shadow draws, built by the first ball whose mesh loaded and released by the last.
Submesh* gShadowQuad = nullptr;
Zek::AABB gShadowBounds{Zek::kEmpty};
// Counts builds and is not lowered on release.
int gShadowQuadBuilds = 0;

// The product a * b, which turns by b first and then by a.
Zek::Quaternion QuatMul(const Zek::Quaternion& a, const Zek::Quaternion& b)
{
    return Zek::Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                           a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Column-major 3x3 product: b is applied first.
Zek::Matrix3 Mat3Mul(const Zek::Matrix3& a, const Zek::Matrix3& b)
{
    Zek::Matrix3 r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.m[c * 3 + row] = a.m[0 * 3 + row] * b.m[c * 3 + 0] + a.m[1 * 3 + row] * b.m[c * 3 + 1] +
                               a.m[2 * 3 + row] * b.m[c * 3 + 2];
    return r;
}

// The spin's direction is the axis and its length the rate in radians per second. FromAxisAngle
// takes degrees, hence the conversion: 100 rad/s over 0.01 s is 1 radian, or 57.3 degrees.
// Orthonormalizing keeps rounding errors from building up over the many steps of a flight.
Zek::Matrix3 TurnMatrix(const Zek::Matrix3& m, const Zek::Vector3& spin, float t)
{
    const float rate = spin.Length();
    if (rate <= 0.0f)
        return m;
    Zek::Matrix3 r = Mat3Mul(Zek::Matrix3::FromAxisAngle(spin * (1.0f / rate), rate * t * 180.0f / Zek::kPi), m);
    r.Orthonormalize();
    return r;
}

Zek::Vector3 Unit(const Zek::Vector3& v)
{
    return Zek::Normalized(v);
}

void BuildShadowQuad()
{
    MeshData quad;
    const float half = 0.02562f * 0.5f;
    quad.BuildQuad(half, half, 1);
    // Kept in a global because the mesh data is local, while later balls reuse the quad with the
    // same bounds.
    gShadowBounds = quad.ComputeBounds();
    // If the geometry cannot be created the submesh still gets its material and no indices, so
    // gShadowQuad is set either way and later balls do not try again.
    gShadowQuad = new Submesh();
    if (!gShadowQuad->CreateFromMeshData(gLayoutP3NT, quad, kBallShadowMaterial))
        gShadowQuad->InitNamed(kBallShadowMaterial, nullptr, false, 0, 0, Zek::Vector3(0.0f, 0.0f, 0.0f));
    ++gShadowQuadBuilds;
}

// There is no count of users here: the caller must make sure no drawable still points at the quad.
void ReleaseShadowQuad()
{
    if (!gShadowQuad)
        return;
    gShadowQuad->Release();
    delete gShadowQuad;
    gShadowQuad = nullptr;
}

}  // namespace

int GolfBall_ShadowQuadBuilds()
{
    return gShadowQuadBuilds;
}

bool GolfBall_HasShadowQuad()
{
    return gShadowQuad != nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Spin, aerodynamics and orientation

Zek::Vector3 Ball_SpinFromVelocity(const Zek::Vector3& velocity, float backRate, float sideRate)
{
    // The axis is level and square to the travel. Moving along +z it is -x, so a positive backRate
    // is backspin, whose lift points up, and a negative one is forward roll. The vertical part of
    // the spin comes from sideRate alone.
    const Zek::Vector3 axis = Unit(Zek::Vector3(-velocity.z, 0.0f, velocity.x));
    return axis * backRate + Zek::Vector3(0.0f, sideRate, 0.0f);
}

void GolfAero_Coefficients(float spinRatio, float& cd, float& cl)
{
    // The curves hold for ratios from 0 to 1 only: at 2 the drag formula would give about -1.14
    // and push the ball forward. At 0.1 they give a drag of about 0.220 and a lift of about 0.169.
    const float s = std::clamp(spinRatio, 0.0f, 1.0f);
    cd = 0.133909f + 0.937987f * s - 0.788173f * s * s;
    cl = 0.05393f + 1.268895f * s - 1.175989f * s * s;
}

// Returns forces, which the caller turns into a velocity change through the inverse mass and the
// step. The spin ratio is the ball's surface speed over its travel speed.
void GolfAero_Compute(const Zek::Vector3& velocity, const Zek::Vector3& spin, Zek::Vector3& drag, Zek::Vector3& lift)
{
    const float k = 0.5f * gGolfPhysicsParams.airDensity * kBallArea;
    const float s = velocity.Length();
    const Zek::Vector3 u = s > 0.0f ? velocity * (1.0f / s) : Zek::Vector3(0.0f, 0.0f, 0.0f);
    const float w = spin.Length();
    float cd, cl;
    // A ball standing still gets ratio 0 instead of a division by zero, and both forces come out
    // as zero.
    GolfAero_Coefficients(s > 0.0f ? w * kBallRadius / s : 0.0f, cd, cl);
    cd *= gDragFactor;
    drag = u * (-k * cd * s * s);
    lift = Unit(spin.Cross(velocity)) * (k * s * s * cl);
}

// Uses power laws in the speed with tunable exponents and factors. Unlike in the current model,
// the spin gives the lift its direction but not its size.
void GolfAero_ComputeLegacy(const Zek::Vector3& velocity, const Zek::Vector3& spin, Zek::Vector3& drag,
                            Zek::Vector3& lift)
{
    const float k = 0.5f * gGolfPhysicsParams.airDensity * kBallArea;
    const float s = velocity.Length();
    const Zek::Vector3 u = s > 0.0f ? velocity * (1.0f / s) : Zek::Vector3(0.0f, 0.0f, 0.0f);
    float cd, ramp;
    if (golf_short_shot_tweak.GetBool())
    {
        // Not clamped below: under 10 m/s the term turns round and pushes along the velocity.
        cd = 0.25f;
        // Drag fades in between 10 and 25 m/s: at 17.5 m/s the ramp is 0.5.
        ramp = std::min((s - 10.0f) / 15.0f, 1.0f);
    }
    else
    {
        cd = s >= 15.0f ? 0.25f : 0.5f;
        ramp = 1.0f;
    }
    drag = u * (-k * cd * ramp * std::pow(s, golf_drag_pow.GetFloat()) * golf_drag_factor.GetFloat());
    lift = Unit(spin.Cross(velocity)) *
           (k * std::pow(s, golf_magnus_pow.GetFloat()) * 0.17f * golf_magnus_factor.GetFloat());
}

// Turns q about the fixed world axis of the spin for t seconds. Almost no spin returns q
// unchanged, which avoids dividing by a rate near zero. The result is normalized because
// Ball_PoseMatrix relies on a unit quaternion.
Zek::Quaternion Ball_TurnOrientation(const Zek::Quaternion& q, const Zek::Vector3& spin, float t)
{
    const float rate = spin.Length();
    if (rate <= 0.000001f)
        return q;
    const Zek::Vector3 axis = spin * (1.0f / rate);
    const float half = rate * t * 0.5f;
    const float s = std::sin(half);
    Zek::Quaternion r = QuatMul(Zek::Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half)), q);
    r.Normalize();
    return r;
}

// Writes out where q takes the three unit axes; q must have unit length or the axes lose theirs.
Zek::Matrix4 Ball_PoseMatrix(const Zek::Quaternion& q, const Zek::Vector3& position)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const Zek::Vector3 ax(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y));
    const Zek::Vector3 ay(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x));
    const Zek::Vector3 az(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y));
    return Zek::Matrix4::FromAxes(ax, ay, az, position);
}

// ---------------------------------------------------------------------------------------------------
// The current model's record

void RevoRuruduSim::Reset()
{
    // These go together: contactIndex in a state points into contactResults, and the cursor points
    // into states.
    states.Clear();
    contactResults.Clear();
    sampleCursor = 0;
}

// Appends exactly one state, built from the last one, so Launch must have added the first. Returns
// true when the flight is over, through rest or the time limit.
bool RevoRuruduSim::Simulate(CGolfBall* ball, float h)
{
    const BallState prev = states.Last();
    BallState s;
    s.contactKind = BALLCONTACT_NONE;
    s.contactIndex = -1;

    Zek::Vector3 drag, lift;
    GolfAero_Compute(prev.velocity, prev.spin, drag, lift);
    const Zek::Vector3 weight(0.0f, -kGravity * kBallMass, 0.0f);
    // The velocity is updated first and the new one moves the ball.
    s.velocity = prev.velocity + (weight + drag + lift) * (kBallInvMass * h);
    s.spin = prev.spin;
    // The decay is in percent per second and applies only if the previous state touched nothing. A
    // value of 4 with a step of 0.01 s multiplies the spin by 0.9996.
    if (prev.contactKind == BALLCONTACT_NONE)
        s.spin = s.spin * (1.0f - gGolfPhysicsParams.airSpinDecay / 100.0f * h);
    s.position = prev.position + s.velocity * h;
    s.orientation = Ball_TurnOrientation(prev.orientation, s.spin, h);

    // A hit nearer than half a radius would give a negative fraction, moving the ball back and running its
    // time backward; it is held at the start instead. A zero fraction keeps the whole step, so simulated
    // time always advances and the rolling deceleration never divides by a zero step.
    const float f = std::max(Ball_SweepFraction(prev.position, s.position, ball), 0.0f);
    if (f < 1.0f)
    {
        // The turn is redone from the previous orientation with the shortened time, so it matches
        // the shortened move. The velocity stays that of the whole step.
        s.position = prev.position + (s.position - prev.position) * f;
        s.orientation = Ball_TurnOrientation(prev.orientation, s.spin, h * f);
        // From here on h is the shortened step, used both by the contact response and for the
        // state's time.
        if (gGolfPhysicsParams.shortenStepBySweep && f > 0.0f)
            h *= f;
    }

    BallContactList contacts;
    Ball_CollectContacts(s.position, ball, contacts);
    if (!contacts.IsEmpty())
    {
        // Every contact is answered on s itself, changing position, velocity and spin, so this
        // must come before s is stored. Only the strongest one is kept as the result.
        const BallContactResult result = Ball_SelectContact(s, contacts, h);
        s.contactIndex = contactResults.Add(result);
        s.contactKind = result.kind;
    }
    s.time = prev.time + h;
    states.Add(s);
    return s.velocity.Length() < kRestSpeed || s.time >= kBallMaxFlightTime;
}

// Finds the two states around t and blends between them. The search resumes at the cursor, so
// forward playback moves on a state or so per call; a time before the cursor starts again from the
// first state.
Zek::Matrix4 RevoRuruduSim::SamplePose(float t)
{
    const int n = states.Count() - 1;
    // A pose needs two states; with fewer the identity is returned, so UpdateFrame checks the
    // count first.
    if (n < 1)
        return Zek::Matrix4(Zek::kIdentity);
    int i = sampleCursor;
    if (i >= n || states[i].time > t)
        i = 0;
    while (i < n && t > states[i + 1].time)
        ++i;
    sampleCursor = i;
    if (i >= n)  // asked past the newest state: show the newest
        return Ball_PoseMatrix(states[n].orientation, states[n].position);
    const BallState& a = states[i];
    const BallState& b = states[i + 1];
    const float span = b.time - a.time;
    // Between states at 1.00 and 1.01 s, a t of 1.0025 gives 0.25. Two states at the same time
    // give 1, the later position.
    const float f = span > 0.0f ? std::min(1.0f, (t - a.time) / span) : 1.0f;
    const Zek::Vector3 position = a.position + (b.position - a.position) * f;
    // The orientation is turned on from a by its spin rather than blended towards b, so a fast
    // spin of several turns is not lost.
    return Ball_PoseMatrix(Ball_TurnOrientation(a.orientation, a.spin, t - a.time), position);
}

// ---------------------------------------------------------------------------------------------------
// CGolfBall: flight

CGolfBall::CGolfBall()
{
    mSamples.Reserve(512, false);
}

void CGolfBall::OfferPathPoint(bool force, float spacing, const Zek::Vector3& position, float h)
{
    if (mPath)
        mPath->AddPoint(force, spacing, position, h);
}

// Starts a flight with the current model. The simulation record and the samples are cleared
// together because SyncSamples matches them by index.
void CGolfBall::Launch(const Zek::Vector3& position, const Zek::Vector3& velocity, float backSpin, float sideSpin)
{
    mCurrentModel = true;
    mStepTime = 0.0f;
    mFrameTime = 0.0f;
    mFlying = true;
    mRestTime = 0.0f;
    mBounced = false;
    // A launch with almost no upward speed, or a downward one, counts as a putt.
    mPutt = velocity.y <= 0.01f;
    // The parameters are global, so this also affects any other ball in flight. A putt gets 8 at
    // once; other shots get it at their first bounce, in SyncSamples.
    gGolfPhysicsParams.rollTicks = mPutt ? 8 : 0;

    mSim.Reset();
    BallState first;
    first.position = position;
    first.velocity = velocity;
    first.spin = Ball_SpinFromVelocity(velocity, backSpin, sideSpin);
    mSim.states.Add(first);

    if (mPath)
        mPath->Start(position, Unit(velocity));
    mSamples.Clear();
    // Copies the launch state, so the sample history is not empty before the first step.
    SyncSamples();
}

// Adds the frame's time and simulates until the record reaches it. With steps of 0.01 s a first
// frame of 0.025 s runs three, to 0.03 s, and SamplePose then shows the moment in between.
void CGolfBall::Step(float a, float h)
{
    mFrameTime += a;
    while (mFrameTime > mStepTime)
    {
        const int n = mSim.states.Count();
        const bool rest = mSim.Simulate(this, h);
        const BallState& newest = mSim.states.Last();
        // Taken from the state instead of adding h, since a sweep may have shortened the step.
        mStepTime = newest.time;
        OfferPathPoint(newest.contactKind == BALLCONTACT_BOUNCE, newest.contactKind == BALLCONTACT_ROLL ? 1.0f : 4.0f,
                       newest.position, h);
        if (rest)
        {
            // Drops the rest of the frame's time so that the final pose is exactly the newest
            // state.
            mFrameTime = mStepTime;
            mFlying = false;
            break;
        }
        // n was read before the simulation, so only contacts made by this step are heard.
        for (int i = n; i < mSim.states.Count(); ++i)
        {
            const int c = mSim.states[i].contactIndex;
            if (c < 0)
                continue;
            // A strength of 1 or less is silent, 10 or more is full volume and 5.5 is half.
            const float volume = std::clamp((mSim.contactResults[c].strength - 1.0f) / (10.0f - 1.0f), 0.0f, 1.0f);
            if (volume > 0.0f)
                Sound_Play(gBallBounceSound, volume);
        }
    }
    SyncSamples();
}

// Appends a sample for each state that has none yet, so samples already made are left as they are.
void CGolfBall::SyncSamples()
{
    for (int i = mSamples.Count(); i < mSim.states.Count(); ++i)
    {
        const BallState& s = mSim.states[i];
        BallSample& out = mSamples.Add();
        out = BallSample();
        out.position = s.position;
        out.velocity = s.velocity;
        out.spin = s.spin;
        out.contactKind = s.contactKind == BALLCONTACT_BOUNCE ? SAMPLE_BOUNCE
                          : s.contactKind == BALLCONTACT_ROLL ? SAMPLE_ROLL
                                                              : SAMPLE_AIR;
        if (s.contactIndex >= 0)
            out.contact = mSim.contactResults[s.contactIndex].contact;
        if (out.contactKind == SAMPLE_BOUNCE && !mBounced)
        {
            // Only the first bounce of a flight gets here. The samples are synced after a frame's
            // steps, so the new rollTicks takes effect from the next frame's steps.
            mBounced = true;
            gGolfPhysicsParams.rollTicks = 8;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// CGolfBall: legacy flight

void CGolfBall::LaunchLegacy(const Zek::Vector3& position, const Zek::Vector3& velocity, float backSpin, float sideSpin)
{
    // Makes UpdateFrame choose StepLegacy. mSim is left alone, as this model keeps its record in
    // mSamples.
    mCurrentModel = false;
    mStepTime = 0.0f;
    mFrameTime = 0.0f;
    mFlying = true;
    mRestTime = 0.0f;
    mLegacyStep = 0.0f;
    mSamples.Clear();
    BallSample& first = mSamples.Add();
    first = BallSample();
    first.position = position;
    first.velocity = velocity;
    first.spin = Ball_SpinFromVelocity(velocity, backSpin, sideSpin);
    if (mPath)
        mPath->Start(position, Unit(velocity));
}

Zek::Vector3 CGolfBall::VelocityAtPoint(const BallSample& s, const Zek::Vector3& point) const
{
    // The speed of the ball's material at that point: travel plus the part due to spin.
    return s.velocity + s.spin.Cross(point - s.position);
}

// Each pass answers the contacts of the newest sample and then adds the next one, moved on by h. A
// contact therefore changes the sample already stored before the new one is derived from it.
void CGolfBall::StepLegacy(float a, float h)
{
    mLegacyStep = h;
    mFrameTime += a;
    // A step that does not move time on would never catch up with the frame time.
    if (!(h > 0.0f))
        return;
    while (mFlying && mFrameTime >= mStepTime)
    {
        mStepTime += h;
        BallContactList contacts;
        Ball_CollectContacts(mSamples.Last().position, this, contacts);
        // Indexed by the code ContactResponseLegacy returns, where 0 means the ball is not moving
        // into the surface. With several contacts the lowest nonzero code wins.
        bool seen[5] = {false, false, false, false, false};
        for (const CollisionContact& c : contacts)
            seen[ContactResponseLegacy(c, h)] = true;
        BallSample& last = mSamples.Last();
        last.contactKind = seen[1] ? 1 : seen[2] ? 2 : seen[3] ? 3 : seen[4] ? 4 : 0;
        if (!contacts.IsEmpty() && last.contactKind != 0)
        {
            last.contact = contacts[0];
            last.contact.filled = 1;
        }
        else
        {
            last.contact.filled = 0;
        }

        mSamples.Add();
        // Both references are taken after the Add, since growing the array may move its samples.
        BallSample& prev = mSamples[mSamples.Count() - 2];
        BallSample& next = mSamples.Last();
        next = BallSample();
        Zek::Vector3 drag, lift;
        GolfAero_ComputeLegacy(prev.velocity, prev.spin, drag, lift);
        const Zek::Vector3 weight(0.0f, -kGravity * kBallMass, 0.0f);
        next.velocity = prev.velocity + (weight + drag + lift) * (kBallInvMass * h);
        next.spin = prev.spin;
        if (seen[4])
        {
            const float rr = contacts[0].surface.RollResistance;
            // Rolling resistance works against the spin. If it would reverse the spin within one
            // step the spin becomes zero, so a slow ball does not rock back and forth.
            next.spin = prev.spin + Unit(-prev.spin) * (kBallInvInertia * rr * h);
            if (next.spin.Dot(prev.spin) <= 0.0f)
                next.spin = Zek::Vector3(0.0f, 0.0f, 0.0f);
        }
        next.position = prev.position + next.velocity * h;
        next.orientation = TurnMatrix(prev.orientation, next.spin, h);

        float u = Ball_ClampMoveLegacy(prev.position, next.position, GetFilterProxy());
        // A negative distance means nothing was hit and the whole move stands.
        if (u >= 0.0f)
        {
            // Stops the ball short of the surface; a hit within one radius is too near for that
            // and is used as it is.
            if (u > kBallRadius)
                u -= kBallRadius * 0.5f;
            next.position = prev.position + Unit(next.position - prev.position) * u;
        }

        // Both the travel and the spin must be slow; a step that is not restarts the rest count.
        if (next.velocity.Length() < 0.1f && next.spin.Length() < 0.5f)
        {
            mRestTime += a;
            if (mRestTime > 1.0f)
                mFlying = false;
        }
        else
        {
            mRestTime = 0.0f;
        }
        // On a surface whose bounce is below about 0.63 a ball lying still keeps gaining and losing the
        // step's gravity (about 0.11 m/s) and never passes the slow test: the flight ends after 20 s, as
        // the current model's does, which also bounds the steps one long frame can run.
        if (mStepTime >= kBallMaxFlightTime)
            mFlying = false;
        OfferPathPoint(prev.contactKind == 1, prev.contactKind == 4 ? 1.0f : 4.0f, next.position, h);
    }
    // A flight that ends within a frame that would have run more steps shows the newest sample, not a pose
    // past the end of its last step (which would be the identity, the ball at the world origin).
    if (!mFlying)
        mFrameTime = std::min(mFrameTime, mStepTime);
}

Zek::Matrix4 CGolfBall::SampleLegacyPose() const
{
    // Time into the newest step. With the step ending at 0.03 s, a step of 0.01 s and a frame time
    // of 0.025 s it is 0.005 s.
    const float t = mFrameTime - (mStepTime - mLegacyStep);
    if (mSamples.IsEmpty() || t > mLegacyStep)
        return Zek::Matrix4(Zek::kIdentity);
    const BallSample& newest = mSamples.Last();
    if (t <= 0.0f || mSamples.Count() == 1)
        return Zek::Matrix4::FromMatrix3AndTranslation(newest.orientation, newest.position);
    const BallSample& before = mSamples[mSamples.Count() - 2];
    // Runs on from the older sample with the newer one's velocity and spin, the values with which
    // the step itself was made.
    return Zek::Matrix4::FromMatrix3AndTranslation(TurnMatrix(before.orientation, newest.spin, t),
                                                   before.position + newest.velocity * t);
}

// ---------------------------------------------------------------------------------------------------
// CGolfBall: entities

void CGolfBall::Create(const char* name, const char* meshPath, const Zek::Color& pathColour, float pathRadius)
{
    // The content is loaded before the mesh, path and sound are asked for.
    Golf_LoadContent();
    mSamples.Reserve(512, false);
    mSim.Reset();

    mRoot = new Entity(name);
    mRoot->SetTransformFlag(false);

    mBall = new Entity("Ball");
    mBall->SetFlag(Entity::FLAG_DYNAMIC, true);
    mBall->SetFlag(Entity::FLAG_COLLIDE, false);
    MeshComponent* meshComponent = mBall->AddMeshComponent();
    MeshCreateParams params;
    params.targetRadius = kBallRadius;
    // Without a renderer (tools, headless tests) the ball flies without a mesh.
    Mesh* mesh = gRenderer ? gResourceFactory.GetMesh(meshPath, &params) : nullptr;
    if (!mesh && gRenderer)
        gLog.Warning("Golf ball mesh '%s' could not be loaded", meshPath);
    if (meshComponent)
    {
        meshComponent->SetMesh(mesh, MeshComponent::SET_FACTORY);
        meshComponent->lodBias = 4.0f;
    }
    GolfBallComponent* component = new GolfBallComponent();
    mBall->AddComponent(component);
    component->ball = this;
    mFlying = false;

    mBallpath = new Entity("Ballpath");
    // A radius of zero or less makes the tube as thick as the ball.
    mPath = new CBallPath(pathColour, pathRadius > 0.0f ? pathRadius : kBallRadius);
    mBallpath->SetFlag(Entity::FLAG_COLLIDE, false);
    mBallpath->SetFlag(Entity::FLAG_DYNAMIC, true);
    mBallpath->AddComponent(mPath);

    // A reference count of 1 means that no other ball holds this mesh, so this ball is its first
    // user. The destructor uses the same test to find the last.
    if (mesh && mesh->GetRefCount() == 1 && !gShadowQuad)
    {
        BuildShadowQuad();
        mOwnsShadowQuad = true;
    }

    mShadow = new Entity("Shadow");
    Drawable* shadow = new Drawable();
    mShadow->AddComponent(shadow);
    // Without a quad the shadow entity still exists but has nothing to draw.
    if (gShadowQuad)
    {
        shadow->SetSubmeshes(gShadowQuad, 1, false);
        shadow->SetLocalBounds(gShadowBounds);
    }
    mShadow->SetName("BallShadow");
    mShadow->SetFlag(Entity::FLAG_DYNAMIC, true);
    mShadow->SetFlag(Entity::FLAG_COLLIDE, false);

    // The root takes in all three entities, so showing, hiding and deleting the ball go through it
    // alone.
    mRoot->InsertChild(mBall, false, Entity::INSERT_FRONT);
    mRoot->InsertChild(mBallpath, false, Entity::INSERT_FRONT);
    mRoot->InsertChild(mShadow, false, Entity::INSERT_FRONT);

    mCurrentModel = false;
    // Loaded by the first ball created and then shared.
    if (!gBallBounceSound)
        gBallBounceSound = gResourceFactory.GetSound(kBounceSoundPath);
}

CGolfBall::~CGolfBall()
{
    MeshComponent* meshComponent = mBall ? mBall->GetMeshComponent() : nullptr;
    Mesh* mesh = meshComponent ? meshComponent->GetMesh() : nullptr;
    // Must be read before the root is deleted, because the mesh component goes with it.
    const bool lastUser = mesh && mesh->GetRefCount() == 1;
    // The shadow drawable points at the shared quad: it goes first, the quad after it.
    if (mRoot)
    {
        mRoot->Delete();
        mRoot = nullptr;
    }
    if (lastUser)
        ReleaseShadowQuad();
    // These belonged to the root's tree and are only forgotten here, not deleted again.
    mBall = mBallpath = mShadow = nullptr;
    mPath = nullptr;
}

void CGolfBall::SetVisible(bool active)
{
    if (mRoot)
        mRoot->SetActive(active);
}

void CGolfBall::SetPosition(const Zek::Vector3& position)
{
    if (mBall)
        mBall->SetLocalPosition(position);
}

// Prefers the entity's position, which may lie between two samples in flight; a ball without
// entities reports its newest sample, or the origin if it has none.
Zek::Vector3 CGolfBall::GetPosition() const
{
    if (mBall)
        return mBall->GetLocalPosition();
    if (!mSamples.IsEmpty())
        return mSamples.Last().position;
    return Zek::Vector3(0.0f, 0.0f, 0.0f);
}

// After this the path ignores points until the next launch starts it, so calling it in flight
// leaves the rest of that flight undrawn.
void CGolfBall::ResetPath()
{
    if (mPath)
        mPath->Reset();
}

// Passed to the scene queries as their filter; -1 when the ball has no drawable.
int CGolfBall::GetFilterProxy() const
{
    const Drawable* d = mBall ? mBall->GetDrawable() : nullptr;
    return d ? d->proxy : -1;
}

void CGolfBall::UpdateFrame(float dt)
{
    if (mFlying)
    {
        // Scaling time changes how many steps a frame runs, not their length, so each step's
        // physics stays the same.
        const float a = dt * sc_PhysicsTimeScale.GetFloat();
        if (mCurrentModel)
        {
            Step(a, kBallStep);
            // Before its first step the record holds only the launch, whose pose would be the origin.
            if (mBall && mSim.states.Count() > 1)
                mBall->SetLocalMatrix(mSim.SamplePose(mFrameTime));
        }
        else
        {
            StepLegacy(a, kBallStep);
            if (mBall && !mSamples.IsEmpty())
                mBall->SetLocalMatrix(SampleLegacyPose());
        }
    }
    // Also runs for a ball at rest, so the shadow follows SetPosition.
    PlaceShadow();
}

void CGolfBall::PlaceShadow()
{
    if (!mShadow || !mBall)
        return;
    // The ray starts half a radius below the centre and runs up to 25 m away from the sun.
    const Zek::Vector3 p = mBall->GetLocalPosition() - Zek::Vector3(0.0f, kBallRadius * 0.5f, 0.0f);
    Zek::Vector3 sun = gRenderGlobals.sunDirection;
    if (sun.Normalize() <= 0.0f)
        sun = Zek::Vector3(0.0f, 1.0f, 0.0f);  // no sun set yet: straight down
    Zek::Vector3 hit, normal;
    const float t = gZoneManager.IntersectRay(p, p - sun * 25.0f, 1, &hit, &normal);
    if (t >= 0.0f && t <= 1.0f)
    {
        // Makes the normal face up, so the offset below lifts the shadow off the ground instead of
        // sinking it.
        if (normal.y < 0.0f)
            normal = -normal;
        const Zek::Vector3 x(1.0f, 0.0f, 0.0f);
        // The x axis is fixed, so the shadow tilts with the ground but does not spin with the
        // ball. The 5 mm lift avoids flicker against the terrain.
        mShadow->SetLocalMatrix(Zek::Matrix4::FromAxes(x, normal, x.Cross(normal), hit + normal * 0.005f));
    }
    else
    {
        // With no ground in reach the shadow is parked far away and stays active.
        mShadow->SetLocalMatrix(Zek::Matrix4::Translation(Zek::Vector3(999999.0f, 999999.0f, 999999.0f)));
    }
}

void GolfBallComponent::Update(float dt)
{
    // Create sets the ball after adding the component; until then an update does nothing.
    if (ball)
        ball->UpdateFrame(dt);
}
