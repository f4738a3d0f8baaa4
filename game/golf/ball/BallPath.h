#pragma once
// The flight of a ball drawn as a coloured tube through the air. The ball simulation starts it at launch and
// offers it every simulated position; the path keeps a key only where the flight bends or after enough
// distance and rebuilds only the last two rings of the tube, so a long flight costs the same work per step.
//
// Every path shares one index buffer (599 segments of 8 sides) and the material "ballpath_tube"; each has
// its own vertex buffer of 600 rings and a material instance in its own colour. Without a renderer (tools,
// headless tests) the keys are kept all the same and nothing is drawn. Main thread only.
#include "engine/core/AABB.h"
#include "engine/core/Color.h"
#include "engine/core/Spline.h"
#include "engine/core/Vector.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Drawable.h"

class GlGeom;
class HwBuffer;
class Material;

class CBallPath : public Drawable
{
    ZEL_COMPONENT_TYPE(CBallPath, Drawable)
    ZEK_POOLED_CLASS(CBallPath)

public:
    static constexpr int kMaxKeys = 600;
    static constexpr int kSides = 8;

    // colour: the tube's colour (alpha below 255 blends); radius in metres.
    CBallPath(const Zek::Color& colour, float radius);
    ~CBallPath() override;

    // Empties the keys and the bounds and zeroes the times.
    void Reset();
    // Starts a path at the origin heading along the direction.
    void Start(const Zek::Vector3& origin, const Zek::Vector3& direction);
    // Offers one simulated position; force adds a key whatever the spacing (a bounce), spacing is the least
    // distance between keys on a straight path, step the simulation step in seconds.
    void AddPoint(bool force, float spacing, const Zek::Vector3& position, float step);
    void SetColours(const Zek::Color& diffuse, const Zek::Color& emissive);

    int GetKeyCount() const { return mKeys.GetNumKeys(); }
    const Zek::TSpline_CatmullRom<Zek::Vector3>& GetKeys() const { return mKeys; }
    // Indices the tube draws: 48 per segment between keys.
    int GetIndexCount() const { return mSubmesh.indexCount; }
    const Zek::AABB& GetPathBounds() const { return mBounds; }
    Material* GetMaterialInstance() const { return mMaterial; }

    // The shared index buffer's content: segment s joins rings s and s + 1 with 6 indices per side.
    static void BuildSharedIndices(uint16_t* out);
    static int GetLiveCount();

private:
    void UpdateTail();

    Zek::TSpline_CatmullRom<Zek::Vector3> mKeys;
    Zek::Vector3 mLastKey{0.0f, 0.0f, 0.0f};
    float mRadius = 0.02135f;
    Zek::Vector2 mRing[kSides];
    float mTime = 0.0f;
    float mLastKeyTime = 0.0f;
    Zek::Vector3* mRingVertices = nullptr;
    Zek::Vector3* mRingNormals = nullptr;
    GlGeom* mGeom = nullptr;
    Submesh mSubmesh;
    Material* mMaterial = nullptr;
    Zek::AABB mBounds{Zek::kEmpty};
};
