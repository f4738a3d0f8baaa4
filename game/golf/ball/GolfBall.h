#pragma once
// One simulated golf ball: its flight through the air, its bounces and its roll, in fixed steps of 1/60 s,
// and the entities that show it in the scene (the ball mesh, its path tube and a soft shadow on the ground).
//
// Two physics models live side by side, chosen at each launch by golf_newphysics: the current one
// (spin-dependent drag and lift, a swept move per step, the bounce-and-roll model of BallContacts.cpp,
// a BallState history) and the legacy one (power-law drag and lift, impulse contacts, a BallSample history).
// Both keep the BallSample history that the trace, the player ball and the golf logic read.
//
// The simulation runs up to one step ahead of the accumulated frame time and the pose shown is interpolated
// between the two states around it. Main thread only, inside the scene update.
#include "engine/core/Array.h"
#include "engine/core/Color.h"
#include "engine/core/ConsoleVar.h"
#include "engine/core/Intersect.h"
#include "engine/core/Matrix3.h"
#include "engine/core/Matrix4.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector.h"
#include "engine/render/MeshCollision.h"
#include "engine/scene/Component.h"

#include <cstdint>

class CBallPath;
class CGolfBall;
class CSound;
class Entity;

// Ball constants (metres, kilograms, seconds).
constexpr float kBallRadius = 0.02135f;
constexpr float kBallDiameter = 0.0427f;
constexpr float kBallMass = 0.0459f;
constexpr float kBallInvMass = 21.786493f;
constexpr float kBallInvInertia = 119489.99f;  // 1 / (0.4 m r^2)
constexpr float kBallArea = 0.0014320086f;     // pi r^2
constexpr float kGravity = 9.81f;
constexpr float kBallStep = 1.0f / 60.0f;
// The current model stops a flight at this simulated time whatever the ball does.
constexpr float kBallMaxFlightTime = 20.0f;

struct GolfPhysicsParams
{
    float airDensity = 1.19f;
    int rollTickRate = 120;
    int rollTicks = 8;  // 0 or 8 by the launch, 8 from the first bounce
    bool shortenStepBySweep = true;
    float maxCriticalAngle = 23.0f;  // degrees
    float airSpinDecay = 3.8f;       // percent per second
    bool scaleBounceThreshold = true;

    // Below this approach speed a contact rolls instead of bouncing: 0.654 m/s with 8 roll ticks, 0 with 0.
    float RollThreshold() const { return kGravity * static_cast<float>(rollTicks) / static_cast<float>(rollTickRate); }
};

// Shared by every ball: the roll ticks one ball sets apply to the balls simulated after it.
extern GolfPhysicsParams gGolfPhysicsParams;
// The drag factor of the current model, copied from the round's gMasterDrag at every launch.
extern float gDragFactor;

extern CConsoleVar golf_newphysics;
extern CConsoleVar golf_drag_factor;
extern CConsoleVar golf_drag_pow;
extern CConsoleVar golf_magnus_factor;
extern CConsoleVar golf_magnus_pow;
extern CConsoleVar golf_short_shot_tweak;
extern CConsoleVar golf_skip_sidebounce;
extern CConsoleVar golf_cap_roll_spin;

// Contact kinds of the current model's states and results.
enum BallContactKind : uint8_t
{
    BALLCONTACT_NONE = 0,
    BALLCONTACT_BOUNCE = 1,
    BALLCONTACT_ROLL = 2,
};

// Contact kinds of the display samples.
enum BallSampleKind
{
    SAMPLE_AIR = 0,
    SAMPLE_BOUNCE = 1,
    SAMPLE_OBJECT = 3,
    SAMPLE_ROLL = 4,
};

// The current model's state after one step.
struct BallState
{
    Zek::Vector3 position;
    Zek::Vector3 velocity;
    Zek::Vector3 spin;  // rad/s, axis times rate
    Zek::Quaternion orientation{Zek::kIdentity};
    uint8_t contactKind = BALLCONTACT_NONE;
    float time = 0.0f;
    int contactIndex = -1;  // into RevoRuruduSim::contactResults
};

// One display sample; the legacy model's state.
struct BallSample
{
    Zek::Vector3 position;
    Zek::Vector3 velocity;
    Zek::Vector3 spin;
    Zek::Matrix3 orientation{Zek::kIdentity};
    int contactKind = SAMPLE_AIR;
    CollisionContact contact;  // present when contact.filled is set
    Zek::Vector3 impulse{0.0f, 0.0f, 0.0f};
};

// The strongest contact of one step.
struct BallContactResult
{
    uint8_t kind = BALLCONTACT_NONE;
    float strength = 0.0f;  // approach speed, m/s
    CollisionContact contact;
};

// The contacts of one ball position. A terrain contact carries kContactTerrain in its surfaceSet byte.
using BallContactList = CollisionContactList;
constexpr uint8_t kContactTerrain = 2;

// The current model's simulation record.
struct RevoRuruduSim
{
    Zek::TArray<BallState> states;
    Zek::TArray<BallContactResult> contactResults;
    int sampleCursor = 0;

    void Reset();
    // One step of h seconds for the ball; true when the ball has come to rest (or flown its 20 s).
    bool Simulate(CGolfBall* ball, float h);
    // The ball's pose at a time between the first and the newest state; the identity before the first step.
    Zek::Matrix4 SamplePose(float t);
};

class CGolfBall
{
public:
    CGolfBall();
    // Removes the entity set and releases the shared shadow when this ball was the mesh's last user.
    ~CGolfBall();
    CGolfBall(const CGolfBall&) = delete;
    CGolfBall& operator=(const CGolfBall&) = delete;

    // Builds the root, "Ball", "Ballpath" and "Shadow" entities; the caller adds the root to the scene.
    void Create(const char* name, const char* meshPath, const Zek::Color& pathColour, float pathRadius);

    // Current model; spins in rad/s.
    void Launch(const Zek::Vector3& position, const Zek::Vector3& velocity, float backSpin, float sideSpin);
    // Legacy model; spins in revolutions per second, used as they are.
    void LaunchLegacy(const Zek::Vector3& position, const Zek::Vector3& velocity, float backSpin, float sideSpin);
    // Advances the simulated time to cover the frame time a (already scaled) in steps of h. Either model
    // ends a flight after 20 s of simulated time, so no frame runs more steps than that.
    void Step(float a, float h);
    void StepLegacy(float a, float h);
    Zek::Matrix4 SampleLegacyPose() const;

    void SetVisible(bool active);
    void SetPosition(const Zek::Vector3& position);
    Zek::Vector3 GetPosition() const;
    void ResetPath();
    bool IsFlying() const { return mFlying; }
    void Stop() { mFlying = false; }
    bool IsCurrentModel() const { return mCurrentModel; }
    void SetCurrentModel(bool current) { mCurrentModel = current; }
    float GetFrameTime() const { return mFrameTime; }
    float GetStepTime() const { return mStepTime; }
    bool HasBounced() const { return mBounced; }
    bool IsPutt() const { return mPutt; }
    const Zek::TArray<BallSample>& GetSamples() const { return mSamples; }
    const RevoRuruduSim& GetSimulation() const { return mSim; }
    Entity* GetRoot() const { return mRoot; }
    Entity* GetBallEntity() const { return mBall; }
    Entity* GetShadowEntity() const { return mShadow; }
    CBallPath* GetPath() const { return mPath; }
    // The tree leaf of the ball's own mesh, which the ball's queries skip; -1 without one.
    int GetFilterProxy() const;

    // Legacy contact response on the newest sample: kind 0, 1, 3 or 4.
    int ContactResponseLegacy(const CollisionContact& contact, float h);
    Zek::Vector3 VelocityAtPoint(const BallSample& s, const Zek::Vector3& point) const;

    // Moves the pose and the shadow for the frame (GolfBallComponent::Update).
    void UpdateFrame(float dt);
    void PlaceShadow();

private:
    void SyncSamples();
    void OfferPathPoint(bool force, float spacing, const Zek::Vector3& position, float h);

    float mStepTime = 0.0f;
    float mFrameTime = 0.0f;
    float mRestTime = 0.0f;
    bool mFlying = false;
    Entity* mRoot = nullptr;
    Entity* mBall = nullptr;
    Entity* mBallpath = nullptr;
    Entity* mShadow = nullptr;
    CBallPath* mPath = nullptr;
    bool mCurrentModel = false;
    Zek::TArray<BallSample> mSamples;
    float mLegacyStep = 0.0f;
    RevoRuruduSim mSim;
    bool mBounced = false;
    bool mPutt = false;
    bool mOwnsShadowQuad = false;
};

// The scene's hook into the flight: steps the ball every frame and places it and its shadow.
class GolfBallComponent : public Component
{
    ZEL_COMPONENT_TYPE(GolfBallComponent, Component)
    ZEK_POOLED_CLASS(GolfBallComponent)

public:
    GolfBallComponent() { SetNeedsUpdate(); }
    void Update(float dt) override;

    CGolfBall* ball = nullptr;
};

// Spin of a ball moving with that velocity: back spin about the horizontal axis to the right of travel
// (positive lifts), side spin about the vertical (positive pushes left).
Zek::Vector3 Ball_SpinFromVelocity(const Zek::Vector3& velocity, float backRate, float sideRate);
// Drag and lift in newtons for a ball with that velocity and spin.
void GolfAero_Compute(const Zek::Vector3& velocity, const Zek::Vector3& spin, Zek::Vector3& drag, Zek::Vector3& lift);
void GolfAero_ComputeLegacy(const Zek::Vector3& velocity, const Zek::Vector3& spin, Zek::Vector3& drag,
                            Zek::Vector3& lift);
// The drag and lift coefficients of the current model at a spin ratio (clamped to 0..1), before the
// drag factor.
void GolfAero_Coefficients(float spinRatio, float& cd, float& cl);

// Contacts (BallContacts.cpp).
void Ball_CollectContacts(const Zek::Vector3& centre, const CGolfBall* ball, BallContactList& out);
float Ball_SweepFraction(const Zek::Vector3& from, const Zek::Vector3& to, const CGolfBall* ball);
BallContactResult Ball_SelectContact(BallState& s, const BallContactList& contacts, float h);
// Kind and strength of one contact's response, which acts on the state.
BallContactResult Ball_ContactResponse(BallState& s, const CollisionContact& contact, float threshold, float h);
// The tilt of the surface toward the incoming ball in degrees, capped at the max critical angle and kept
// within 0..89 whatever the surface's deform.
float Ball_CriticalAngle(float speed, float incidenceDegrees, float surfaceDeform);
void Ball_Bounce(Zek::Vector3& velocity, Zek::Vector3& spin, const Zek::Vector3& normal, const SurfacePhysicsParams& p);
float Ball_ClampMoveLegacy(const Zek::Vector3& from, const Zek::Vector3& to, int filter);

// The orientation turned by the spin for t seconds (unchanged for a spin below 1e-6 rad/s).
Zek::Quaternion Ball_TurnOrientation(const Zek::Quaternion& q, const Zek::Vector3& spin, float t);
Zek::Matrix4 Ball_PoseMatrix(const Zek::Quaternion& q, const Zek::Vector3& position);

// The sound of a ball striking the ground, shared by every ball ("content_halvekgolf/sounds/fairway.ogg").
extern CSound* gBallBounceSound;
// The number of balls whose mesh built the shared shadow quad (0 or 1) and the quad's users.
int GolfBall_ShadowQuadBuilds();
bool GolfBall_HasShadowQuad();
