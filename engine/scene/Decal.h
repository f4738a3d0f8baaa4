#pragma once
// A decal: the shared unit box "DecalBox" drawn at its entity, the box being the decal's volume. Every
// decal shares the box and the material "DecalDummy", whose program gets the scene depth, the camera
// position and the viewport ratio once per frame and the inverse of the decal's world matrix per draw, so
// the shader can bring the scene point under each pixel into the box. The shared state lives while at
// least one decal does.
//
// Main thread only.
#include "engine/scene/Drawable.h"

#include <cstdint>

class Material;
class Mesh;
class Program;
struct DrawRecord;

class Decal : public Drawable
{
    ZEL_COMPONENT_TYPE(Decal, Drawable)
    ZEK_POOLED_CLASS(Decal)

public:
    Decal();
    ~Decal() override;

    static void CreateSharedResources();
    static void ReleaseSharedResources();
};

struct DecalSharedState
{
    Mesh* box = nullptr;
    Material* material = nullptr;
    int32_t liveCount = 0;
};
extern DecalSharedState gDecalShared;

// The program hooks of the DecalDummy program.
void Decal_PerFrameUniforms(Program* program);
void Decal_PerObjectUniforms(const DrawRecord* record);

bool RegisterDecalType(int reserve);
