#pragma once
// Geometric tests for culling, ray casts and the ball collision, and the records the ball collision
// exchanges with them. All tests are pure functions of their arguments and allocate nothing.

#include <cstdint>

#include "engine/core/AABB.h"
#include "engine/core/Plane.h"
#include "engine/core/Vector.h"

// Ball-physics coefficients of a surface. The first five are named after the course files' keys.
struct SurfacePhysicsParams
{
    float Friction = 0.35f;
    float Bounce = 0.45f;
    float PlasticBounce = 0.15f;
    float RollResistance = 0.0015f;
    float SurfaceDeform = 1.0f;
    float Factor6 = 0.5f;  // set by no file
    float Factor7 = 0.9f;  // set by no file

    SurfacePhysicsParams() = default;
    constexpr SurfacePhysicsParams(float friction, float bounce, float plasticBounce, float rollResistance,
                                   float surfaceDeform)
        : Friction(friction), Bounce(bounce), PlasticBounce(plasticBounce), RollResistance(rollResistance),
          SurfaceDeform(surfaceDeform)
    {
    }
};

// The values of a default record; used for trees and where no surface applies.
extern const SurfacePhysicsParams gSurfacePhysicsDefault;
// Where the landscape's surfaces start, and what the ball uses where no surface is found under it.
extern const SurfacePhysicsParams gSurfacePhysicsFallback;

// One sphere-against-triangle contact.
struct CollisionContact
{
    SurfacePhysicsParams surface;  // filled in by the caller after the test
    Zek::Vector3 point;            // placed by the contact-point mode
    Zek::Vector3 normal;           // unit, from the triangle toward the sphere
    void* object = nullptr;        // owner of the triangle; set by the caller
    float depth = 0.0f;            // how far the sphere reaches past the triangle along the normal
    int32_t part = -1;             // submesh of the triangle; set by the mesh query
    uint8_t edge = 0;              // 1 on an edge or corner, 0 when the centre projects into the face
    uint8_t filled = 0;            // 1 once a test wrote the contact
    uint8_t surfaceSet = 0;        // set by the ball physics once it wrote the surface

    CollisionContact() = default;

    // Writes the geometric result; the surface is left as it was.
    void Set(bool onEdge, const Zek::Vector3& p, const Zek::Vector3& n, float d)
    {
        edge = onEdge ? 1 : 0;
        point = p;
        normal = n;
        depth = d;
        part = -1;
        filled = 1;
        surfaceSet = 0;
        object = nullptr;
    }
};

namespace Zek
{

// The point of the segment a-b nearest p.
Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p);

// Distance along the ray to where it enters the box, 0 when the origin is inside, -1 for a miss.
// It is a distance when dir is a unit vector; the other axes get a tolerance of 1e-5.
float IntersectRayAABB(const Vector3& origin, const Vector3& dir, const AABB& box);

// Moller-Trumbore. Returns 1 for a hit with t, u, v written, else 0. One-sided misses triangles seen
// from behind (and grazing ones, det < eps). t is in units of dir and its sign is not tested.
int IntersectRayTriangle(const Vector3& origin, const Vector3& dir, const Vector3& a, const Vector3& b,
                         const Vector3& c, float& t, float& u, float& v, bool oneSided, float eps);

// Inside the triangle (with normal n) or within the tolerance of it.
bool PointInTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& n, const Vector3& p,
                     float tolerance);

// 0 in front, 1 touching (|distance| <= r), 2 behind. distance is the centre's plane distance;
// overlap is how far the sphere is clear of the plane (0 when touching).
int ClassifySpherePlane(const Vector3& centre, float radius, const Plane& plane, float& distance, float& overlap);

// Contact-point modes of IntersectSphereTriangle.
enum ContactPointMode
{
    CONTACT_ON_TRIANGLE = 0,  // the point on the triangle
    CONTACT_DEEPEST = 1,      // the sphere's point deepest past the triangle
    CONTACT_HALFWAY = 2,      // halfway between the two
};

// True when the sphere touches the triangle; the contact is then filled (and untouched otherwise).
// A face contact always pushes toward the triangle's front side. An edge contact takes the farthest
// of the edges within the radius (the first edge in the order A-B, B-C, C-A on equal distances).
bool IntersectSphereTriangle(const Vector3& centre, float radius, const Vector3& a, const Vector3& b, const Vector3& c,
                             int mode, float tolerance, CollisionContact& contact);

}  // namespace Zek
