/*
 * Draws decals as instances of one box mesh and one material, counted by the live decals. The
 * first constructor builds both and hooks two callbacks into the material's program; the last
 * destructor lets them go. While rendering, the per-frame callback supplies scene depth and camera
 * values, and the per-object callback supplies the matrix that takes world points into the decal's
 * box.
 */
#include "engine/scene/Decal.h"

#include "engine/render/DrawRecord.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshData.h"
#include "engine/render/Program.h"
#include "engine/render/RenderCamera.h"
#include "engine/render/Renderer.h"
#include "engine/render/ResourceFactory.h"
#include "engine/render/ShaderClass.h"
#include "engine/scene/SceneServices.h"

DecalSharedState gDecalShared;

ZEK_POOLED_CLASS_POOL(Decal, 0, Zek::TPool<Decal>::kDefaultGrowth);

bool RegisterDecalType(int reserve)
{
    return RegisterPooledComponentType<Decal>("Decal", reserve);
}

Decal::Decal()
{
    // Tested before this decal is counted, so the resources exist by the time the box is read
    // below.
    if (gDecalShared.liveCount == 0)
        CreateSharedResources();
    drawFlags &= ~(DRAW_CAST_DYN_SHADOWS | DRAW_CAST_LMAP | DRAW_REFLECTION);
    // The box is null when there was no renderer at creation; the decal then gets no bounds or
    // submeshes here.
    if (Mesh* box = gDecalShared.box)
    {
        SetLocalBounds(box->bounds);
        SetSubmeshes(box->submeshes.GetData(), box->GetSubmeshCount(), true);
    }
    ++gDecalShared.liveCount;
}

Decal::~Decal()
{
    if (--gDecalShared.liveCount <= 0)
    {
        gDecalShared.liveCount = 0;
        // The slots point into the box's submesh table and hold references to its material.
        SetSubmeshes(nullptr, 0, true);
        ReleaseSharedResources();
    }
}

void Decal::CreateSharedResources()
{
    MeshData data;
    // Half extents, giving a cube from -0.5 to 0.5 on each axis, so the entity's scale is the
    // decal's full size.
    data.BuildBox(0.5f, 0.5f, 0.5f);
    // The box draws with the decal material unless an entity file or the game puts another in its slot.
    data.materialName = "DecalDummy";
    gDecalShared.box = gRenderer ? Mesh_CreateFromData("DecalBox", &data, 1, nullptr) : nullptr;
    gDecalShared.material = gResourceFactory.GetMaterial("DecalDummy", true, nullptr);
    Program* program = gDecalShared.material ? gDecalShared.material->program : nullptr;
    if (program && gRenderer)
    {
        // The uniform setters act on the bound program, so binding comes first. The sampler units
        // are set once here; unit 1 must match the one Decal_PerFrameUniforms binds depth to.
        gRenderer->BindProgram(program);
        gRenderer->SetUniformIntByName("_AlbedoMap", 0);
        gRenderer->SetUniformIntByName("_DepthMap", 1);
        // The program's own material callback is passed back in, so only the frame and object
        // hooks are replaced.
        Program::SetUniformCallbacks(program, Decal_PerFrameUniforms, program->materialCallback,
                                     Decal_PerObjectUniforms);
    }
}

void Decal::ReleaseSharedResources()
{
    if (gDecalShared.material)
        gResourceFactory.ReleaseMaterial(&gDecalShared.material);
    if (gDecalShared.box)
        DeleteMesh(gDecalShared.box);
}

void Decal_PerFrameUniforms(Program* program)
{
    StdUniforms_PerFrame(program);
    if (!gRenderer)
        return;
    if (Texture* depth = gSceneRenderPipeline->GetGBufDepth())
    {
        gRenderer->BindTexture(1, depth);
    }
    else
    {
        // Without a depth pass the decal reads a depth of 1 everywhere and draws nothing.
        Texture* white = gResourceFactory.FindTexture("$white", false);
        gRenderer->BindTexture(1, white);
        if (white)
            gResourceFactory.ReleaseTexture(&white);
    }
    gRenderer->SetUniformVec3ByName("camPos", gRenderGlobals.current.position);
    gRenderer->SetUniformVec2ByName("vpRatio", gRenderer->GetViewportFraction());
}

void Decal_PerObjectUniforms(const DrawRecord* record)
{
    StdUniforms_PerObject(record);
    // For a decal at x = 10 scaled by 4 without rotation, world x = 11 becomes (11 - 10) / 4 =
    // 0.25, inside the box's 0.5 limit, while x = 13 becomes 0.75, outside it.
    if (gRenderer && record)
        gRenderer->SetUniformMatrix4ByName("_DecalMatrix", record->world.GetInverseAffine());
}
