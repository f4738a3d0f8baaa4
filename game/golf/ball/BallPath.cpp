/*
 * Turns a growing list of spline keys into an eight-sided tube. The first live path creates the
 * index buffer and template material that the others reuse, and the last one releases them. Start
 * lays down two keys, without which AddPoint does nothing. The last key is provisional: it moves
 * with the offered positions until one is due a key of its own, which leaves the old tail where it
 * was. UpdateTail then rewrites the final two rings and sets how many indices are drawn.
 */
#include "game/golf/ball/BallPath.h"

#include "engine/core/Log.h"
#include "engine/core/MathUtil.h"
#include "engine/render/HwBuffer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshData.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "game/golf/course/GolfContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ZEK_POOLED_CLASS_POOL(CBallPath, 0, Zek::TPool<CBallPath>::kDefaultGrowth);

namespace
{

// The highest vertex number, 4799, fits the 16-bit indices.
constexpr int kMaxVertices = CBallPath::kMaxKeys * CBallPath::kSides;                 // 4800
constexpr int kSharedIndexCount = (CBallPath::kMaxKeys - 1) * CBallPath::kSides * 6;  // 28752

struct TubeVertex
{
    Zek::Vector3 position;
    Zek::Vector3 normal;
};
// UpdateTail computes byte offsets from this size, so the two vectors must stay packed without
// padding.
static_assert(sizeof(TubeVertex) == 24);

HwBuffer* gSharedIndices = nullptr;
Material* gTubeMaterial = nullptr;
int gLivePaths = 0;
// Only ever grows, so material copies get different names even after earlier paths are gone; the
// live count would repeat.
int gInstanceNumber = 0;

Zek::Vector4 ToVector(const Zek::Color& c)
{
    return Zek::Vector4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

}  // namespace

// The output must hold kSharedIndexCount entries. Segment 0, side 0 gives the triangles 0, 7, 15
// and 15, 8, 0.
void CBallPath::BuildSharedIndices(uint16_t* out)
{
    for (int s = 0; s < kMaxKeys - 1; ++s)
    {
        const int b = s * kSides;
        for (int j = 0; j < kSides; ++j)
        {
            // The corner before j, wrapping round: side 0 closes the ring between corners 7 and 0.
            const int p = j == 0 ? kSides - 1 : j - 1;
            // Segments lie in key order, so a path with fewer keys simply draws a prefix of the
            // buffer.
            uint16_t* q = out + (s * kSides + j) * 6;
            q[0] = static_cast<uint16_t>(b + j);
            q[1] = static_cast<uint16_t>(b + p);
            q[2] = static_cast<uint16_t>(b + p + kSides);
            q[3] = static_cast<uint16_t>(b + p + kSides);
            q[4] = static_cast<uint16_t>(b + j + kSides);
            q[5] = static_cast<uint16_t>(b + j);
        }
    }
}

int CBallPath::GetLiveCount()
{
    return gLivePaths;
}

CBallPath::CBallPath(const Zek::Color& colour, float radius)
    : mKeys(Zek::TSpline<Zek::Vector3>::Mode_Extrapolate, kMaxKeys), mRadius(radius)
{
    if (gLivePaths == 0)
    {
        Golf_LoadContent();
        gTubeMaterial = gResourceFactory.GetMaterial(kBallPathMaterial, true, nullptr);
        // A scale of about 1 or more becomes 0, while a smaller one is kept. It is set on the
        // template before any copy is made.
        if (gTubeMaterial && gTubeMaterial->shadowBiasScale > 0.999f)
            gTubeMaterial->shadowBiasScale = 0.0f;
        if (gRenderer)
        {
            uint16_t* indices = new uint16_t[kSharedIndexCount];
            BuildSharedIndices(indices);
            gSharedIndices = gRenderer->CreateIndexBuffer(false, kSharedIndexCount, HWB_SHADOW, indices);
            delete[] indices;
        }
    }
    ++gLivePaths;

    for (int i = 0; i < kSides; ++i)
    {
        // Corners lie 45 degrees apart; corner 2 is at (0, radius).
        const float a = static_cast<float>(i) * 2.0f * Zek::kPi / kSides;
        mRing[i] = Zek::Vector2(std::cos(a) * radius, std::sin(a) * radius);
    }

    if (gTubeMaterial)
    {
        char name[128];
        std::snprintf(name, sizeof(name), "%s_%d", gTubeMaterial->GetName().GetBuffer(), gInstanceNumber);
        mMaterial = gResourceFactory.CopyMaterial(gTubeMaterial, name, gRenderer != nullptr);
        if (mMaterial && colour.a != 255 && gRenderer)
        {
            // The changed state goes to this path's instance only, so opaque paths keep the
            // template's state.
            RenderState state = mMaterial->GetRenderState();
            state.blend = true;
            state.srcFactor = BLEND_SRC_ALPHA;
            state.dstFactor = BLEND_ONE_MINUS_SRC_ALPHA;
            mMaterial->renderStateId = gRenderer->GetRenderStateId(state);
        }
    }

    if (gRenderer && gSharedIndices)
    {
        // Created at full size, 115200 bytes, so tail updates never have to grow it.
        HwBuffer* vertices = gRenderer->CreateVertexBuffer(sizeof(TubeVertex), kMaxVertices, HWB_DYNAMIC, nullptr);
        mGeom = new GlGeom();
        mGeom->Init(gLayoutP3N, vertices, gSharedIndices, GEOM_OWN_VB, 0);
    }
    // Zero indices: nothing is drawn until UpdateTail has two keys.
    mSubmesh.Init(mMaterial, mGeom, false, 0, 0, Zek::Vector3(0.0f, 0.0f, 0.0f));
    SetSubmeshes(&mSubmesh, 1, true);
    // The drawable's slot and the submesh hold the instance now; a built copy's own reference goes.
    if (mMaterial && gRenderer)
    {
        // The address of a local goes to the release, so mMaterial itself stays set for
        // SetColours.
        Material* own = mMaterial;
        gResourceFactory.ReleaseMaterial(&own);
    }

    mRingVertices = new Zek::Vector3[kMaxVertices];
    mRingNormals = new Zek::Vector3[kMaxVertices];
    SetColours(colour, Zek::Color(0, 0, 0, 255));
    ++gInstanceNumber;
}

CBallPath::~CBallPath()
{
    delete[] mRingVertices;
    delete[] mRingNormals;
    // The submesh's material reference goes with it; the drawable base releases its own slot.
    mSubmesh.Release();
    // Comes after the submesh's release because the submesh points at this geometry.
    if (mGeom)
    {
        if (gRenderer)
        {
            mGeom->Destroy();
            delete mGeom;
        }
        mGeom = nullptr;
    }
    if (--gLivePaths == 0)
    {
        if (gSharedIndices && gRenderer)
            gRenderer->DestroyIndexBuffer(gSharedIndices);
        // Cleared so that the next first path builds the shared buffer afresh.
        gSharedIndices = nullptr;
        if (gTubeMaterial)
            gResourceFactory.ReleaseMaterial(&gTubeMaterial);
    }
}

void CBallPath::SetColours(const Zek::Color& diffuse, const Zek::Color& emissive)
{
    if (!mMaterial)
        return;
    mMaterial->SetDiffuse(ToVector(diffuse));
    mMaterial->SetEmissive(ToVector(emissive));
    if (gRenderer)
        mMaterial->UpdateShader();
}

// The old rings stay in the buffer but the zero index count hides them. Points offered after this
// are ignored until Start runs.
void CBallPath::Reset()
{
    mKeys.Clear();
    mBounds.Clear();
    mTime = 0.0f;
    mLastKeyTime = 0.0f;
    mSubmesh.indexCount = 0;
    SetLocalBounds(mBounds);
}

void CBallPath::Start(const Zek::Vector3& origin, const Zek::Vector3& direction)
{
    Reset();
    mLastKey = origin;
    const Zek::Vector3 d = Zek::Normalized(direction);
    mKeys.AddKey(0.0f, origin);
    // One centimetre further on, so the first segment has a length and a direction; this key is
    // the tail that later points move.
    mKeys.AddKey(0.00001f, origin + d * 0.01f);
    UpdateTail();
}

void CBallPath::AddPoint(bool force, float spacing, const Zek::Vector3& position, float step)
{
    const int n = mKeys.GetNumKeys();
    // Needs a started path. Once 600 keys are in, further points are dropped and the tube ends
    // there.
    if (n < 2 || n >= kMaxKeys)
        return;
    mTime += step;
    const float d = (position - mLastKey).Length();
    bool due = force || (n > 2 && d > spacing);
    if (!due && n > 2 && d > 0.01f)
    {
        // The bend is the angle between the last fixed segment and the line from its start to the
        // new position. The cosine limit is 0.9998 for the shortest moves, about 1.1 degrees, and
        // reaches 0.99999, about 0.26 degrees, at roughly one metre.
        const Zek::Vector3 a = mKeys.GetValueAt(n - 3);
        const Zek::Vector3 b = mKeys.GetValueAt(n - 2);
        const Zek::Vector3 ab = Zek::Normalized(b - a);
        const Zek::Vector3 ax = Zek::Normalized(position - a);
        // Short moves tolerate less bending before they earn a key.
        due = std::min(0.9998f + d * 0.00018996f, 0.99999f) > ab.Dot(ax);
    }
    // With two keys there is no fixed segment to measure a bend against, so time and distance
    // decide instead.
    if (!due && n == 2 && mTime - mLastKeyTime > 0.05f && d > 1.0f)
        due = true;
    if (due)
    {
        UpdateTail();
        // The old tail stays at the previously offered position and the new key becomes the tail.
        mKeys.AddKey(mTime, position);
        mLastKeyTime = mTime;
        mLastKey = position;
    }
    else
    {
        mKeys.SetValue(n - 1, position);
        mKeys.ExtendLastTime(mTime);
    }
    UpdateTail();
}

// Two rings are enough because only the tail key has moved; after an added key they are the old
// tail's ring and the new one.
void CBallPath::UpdateTail()
{
    const int n = mKeys.GetNumKeys();
    if (n < 2)
        return;
    const int a = n - 2;
    const int b = n - 1;
    const Zek::Vector3* keys = mKeys.GetPoints().GetData();
    BuildTubeVertices(keys, a, b, mRing, kSides, mRingVertices, nullptr);
    TubeVertex out[2 * kSides];
    for (int r = 0; r < 2; ++r)
    {
        const Zek::Vector3& centre = keys[a + r];
        for (int k = 0; k < kSides; ++k)
        {
            const Zek::Vector3& p = mRingVertices[(a + r) * kSides + k];
            out[r * kSides + k].position = p;
            out[r * kSides + k].normal = Zek::Normalized(p - centre);
            // The box only grows until Reset, so it also covers places the tail has since left.
            mBounds.AddPoint(p);
        }
    }
    // With three keys, a is 1: 384 bytes are written from byte 192, leaving ring 0 alone.
    if (mGeom && mGeom->vertexBuffer)
        mGeom->vertexBuffer->Update(out, sizeof(out), a * kSides * static_cast<int>(sizeof(TubeVertex)));
    mSubmesh.indexCount = 48 * (n - 1);
    SetLocalBounds(mBounds);
}
