/*
 * Builds the entity tree of a hole's flagstick and runs the one cloth that its flag shares with
 * the flags of other pins. The GolfPin constructor and destructor count pins in gGolfPinFlag, so
 * the cloth exists from the first pin to the last. CreateGolfPinEntity fills a pin's material
 * slots and mesh component pointers from a template and a placed record. Submit then uses them
 * each time the pin is drawn: it advances the cloth if no other pin has done so in this frame and
 * swaps materials by opacity.
 */
#include "engine/scene/GolfPin.h"

#include "engine/core/ConsoleVar.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/ResourceFactory.h"
#include "engine/scene/Entity.h"
#include "engine/scene/LegacyObjects.h"
#include "engine/scene/SceneServices.h"

GolfPinSharedFlag gGolfPinFlag;

GolfPinSharedFlag::~GolfPinSharedFlag()
{
    delete flagCloth;
    flagCloth = nullptr;
    // flagClothMesh is destroyed after this body, so it must find null pointers then and not the
    // cloth just deleted.
    flagClothMesh.mesh = nullptr;
    flagClothMesh.sim = nullptr;
}
Zek::CStr gFlagMaterialName("redflag");

ZEK_POOLED_CLASS_POOL(GolfPin, 0, Zek::TPool<GolfPin>::kDefaultGrowth);

namespace
{

constexpr float kFlagHeight = 1.88f;

// A material of that name from the factory, with shadow bias kept off the pin and the flag (a thin
// flagstick gets a bias scale of 1 or more turned into 0, so it keeps its shadow).
Material* AcquirePinMaterial(const char* name)
{
    Material* m = gResourceFactory.GetMaterial(name, true, nullptr);
    if (m && m->shadowBiasScale >= 1.0f)
        m->shadowBiasScale = 0.0f;
    return m;
}

// The "_blend" variant of a material: the existing one, or a copy drawn with alpha blending.
Material* AcquireBlendVariant(const char* name, Material* source)
{
    // "redflag" gives "redflag_blend". The variant is shared by name, so a second pin with the
    // same flag finds the copy the first one made.
    Zek::CStrL blendName(name);
    blendName.Append("_blend");
    Material* m = gResourceFactory.GetMaterial(blendName.GetBuffer(), false, nullptr);
    // Without a source there is nothing to copy, and the slot stays null.
    if (m || !source)
        return m;
    m = gResourceFactory.CopyMaterial(source, blendName.GetBuffer(), true);
    if (m)
        m->SetBlendKind(1, true);
    return m;
}

}  // namespace

GolfPin::GolfPin()
{
    if (gGolfPinFlag.pinCount == 0)
    {
        CreateSharedFlag(ClothComponent::kDefaultResolution, ClothComponent::kDefaultStiffness,
                         ClothComponent::kDefaultElasticity);
        // Stepping here gives the cloth mesh its vertices before any draw and records the frame,
        // so a Submit in the same frame does not step again.
        StepSharedFlag();
    }
    ++gGolfPinFlag.pinCount;
}

GolfPin::~GolfPin()
{
    if (--gGolfPinFlag.pinCount <= 0)
    {
        gGolfPinFlag.pinCount = 0;
        DestroySharedFlag();
    }
    // Each pin holds its own references to the four materials, and slots that were never filled
    // are skipped.
    Material** slots[4] = {&pinMaterial, &pinBlendMaterial, &flagMaterial, &flagBlendMaterial};
    for (Material** slot : slots)
        if (*slot)
            gResourceFactory.ReleaseMaterial(slot);
}

void GolfPin::CreateSharedFlag(int resolution, float stiffness, float elasticity)
{
    // Returns before the present flag is touched, so a resolution that is too small leaves the old
    // cloth in place.
    if (resolution < 2)
        return;
    if (gGolfPinFlag.flagCloth)
        DestroySharedFlag();
    gGolfPinFlag.flagCloth = new ClothSim(resolution, Zek::Vector2(0.4f, 0.4f), stiffness, elasticity);
    gGolfPinFlag.flagCloth->SetFixed(0, true);
    ClothSim::SetGravity(Zek::Vector3(0.0f, -9.8f, 0.0f));
    gGolfPinFlag.flagCloth->Randomize();
    // Forgets the last step, so the next Submit moves the new cloth even if the old one was
    // already stepped in this frame.
    gGolfPinFlag.lastStepFrame = 0;
    gGolfPinFlag.flagClothMesh.Create(gGolfPinFlag.flagCloth);
}

void GolfPin::StepSharedFlag()
{
    // Recorded before the cloth is checked, so with no cloth the other pins of this frame do not
    // come here again.
    gGolfPinFlag.lastStepFrame = static_cast<int32_t>(GetFrameNumber());
    if (!gGolfPinFlag.flagCloth)
        return;
    // A wind speed of 5 with flag_windfactor at 2 blows on the cloth with strength 10.
    const float strength = gSceneEnvironment->GetWindSpeed() * flag_windfactor.GetFloat();
    gGolfPinFlag.flagCloth->Update(GetLastFrameTime(), gSceneEnvironment->GetWindDirection(), strength);
    gGolfPinFlag.flagClothMesh.UpdateVertices();
}

void GolfPin::DestroySharedFlag()
{
    // The mesh goes first because it keeps a pointer to the cloth in its sim field.
    gGolfPinFlag.flagClothMesh.Release();
    delete gGolfPinFlag.flagCloth;
    gGolfPinFlag.flagCloth = nullptr;
}

int GolfPin::Submit(CCamera*)
{
    // With three pins submitted in one frame, the first steps the cloth and the other two find the
    // frame number equal.
    if (gGolfPinFlag.lastStepFrame != static_cast<int32_t>(GetFrameNumber()))
        StepSharedFlag();
    const bool blended = opacity < 1.0f;
    if (pinMesh)
        pinMesh->SetMaterial(blended ? pinBlendMaterial : pinMaterial, 0);
    if (flagMesh)
        flagMesh->SetMaterial(blended ? flagBlendMaterial : flagMaterial, 0);
    return 0;
}

GolfPin* Entity::AddGolfPin()
{
    GolfPin* pin = new GolfPin();
    if (!AddComponent(pin))
    {
        // The destructor lowers pinCount again, so if this was the only pin the shared flag goes
        // with it.
        delete pin;
        return nullptr;
    }
    return pin;
}

Entity* CreateGolfPinEntity(const ObjectTemplate& objectTemplate, PlacedObject& instance)
{
    Entity* root = CreateObjectEntity(instance);
    Mesh* pinMeshRes = objectTemplate.meshPath.IsEmpty()
                           ? nullptr
                           : gResourceFactory.GetMesh(objectTemplate.meshPath.GetBuffer(), nullptr);
    GolfPin* pin = root->AddGolfPin();
    if (!pin)
    {
        // No component will take the mesh, so its reference is given back here. The caller still
        // gets the plain object entity.
        if (pinMeshRes)
            gResourceFactory.ReleaseMesh(&pinMeshRes);
        return root;
    }
    pin->pinId = instance.number;

    // A template whose mesh does not load still gives a pin (without a mesh) in the default material.
    const char* pinName =
        pinMeshRes && pinMeshRes->GetSubmeshCount() > 0 ? pinMeshRes->submeshes[0].GetMaterialName() : "";
    if (!pinName[0])
        pinName = "$default";
    // The template's Custom text names the flag material when it is set.
    const Zek::CStr flagName(objectTemplate.custom.IsEmpty() ? gFlagMaterialName : objectTemplate.custom);
    pin->pinMaterial = AcquirePinMaterial(pinName);
    pin->flagMaterial = AcquirePinMaterial(flagName.GetBuffer());
    pin->pinBlendMaterial = AcquireBlendVariant(pinName, pin->pinMaterial);
    pin->flagBlendMaterial = AcquireBlendVariant(flagName.GetBuffer(), pin->flagMaterial);

    Entity* pinChild = CreateObjectEntity(instance, "Pin");
    // CreateObjectEntity gave the child the record's matrix. Under the root that would place it
    // twice: a pin at x = 100 would stand at 200.
    pinChild->SetLocalMatrix(Zek::Matrix4(Zek::kIdentity));
    root->InsertChild(pinChild, false, Entity::INSERT_BACK);
    MeshComponent* pinMesh = pinChild->AddMeshComponent();
    if (pinMesh)
    {
        pinMesh->SetMesh(pinMeshRes, MeshComponent::SET_FACTORY);
        pinMesh->drawFlags &= ~Drawable::DRAW_CAST_LMAP;
        // A pin beside the camera, or between it and the ball, would hide the ball.
        pinMesh->drawFlags |= Drawable::DRAW_CLEAR_OF_SIGHT;
    }
    else if (pinMeshRes)
    {
        gResourceFactory.ReleaseMesh(&pinMeshRes);
    }

    Entity* flagChild = CreateObjectEntity(instance, "Flag");
    flagChild->SetFlag(Entity::FLAG_COLLIDE, false);
    flagChild->SetLocalMatrix(Zek::Matrix4(Zek::kIdentity));
    flagChild->SetLocalPosition(Zek::Vector3(0.0f, kFlagHeight, 0.0f));
    root->InsertChild(flagChild, false, Entity::INSERT_BACK);
    MeshComponent* flagMesh = flagChild->AddMeshComponent();
    if (flagMesh)
    {
        // This mesh belongs to gGolfPinFlag and not to the resource factory, so SET_FACTORY is not
        // passed as it is for the pin mesh.
        flagMesh->SetMesh(gGolfPinFlag.flagClothMesh.GetMesh(), MeshComponent::SET_KEEP_SLOTS | 4);
        flagMesh->SetMaterial(pin->flagMaterial, 0);
        flagMesh->drawFlags &= ~Drawable::DRAW_CAST_LMAP;
        flagMesh->drawFlags |= Drawable::DRAW_CLEAR_OF_SIGHT;
    }

    // The flag can blow to any side, so the box reaches 0.4 each way from the pole, and from 1.88
    // up to 2.28.
    pin->SetLocalBounds(
        Zek::AABB(Zek::Vector3(-0.4f, kFlagHeight, -0.4f), Zek::Vector3(0.4f, kFlagHeight + 0.4f, 0.4f)));
    // Submit changes materials through these pointers and skips one that is null.
    pin->pinMesh = pinMesh;
    pin->flagMesh = flagMesh;

    pin->lodBias = objectTemplate.lodBias;
    if (pinMesh)
        pinMesh->lodBias = objectTemplate.lodBias;
    if (flagMesh)
        flagMesh->lodBias = objectTemplate.lodBias;
    const bool collide = (objectTemplate.flags & OBJT_PHYSICS) != 0;
    pinChild->SetFlag(Entity::FLAG_COLLIDE, collide);
    root->SetFlag(Entity::FLAG_COLLIDE, collide);
    flagChild->SetFlag(Entity::FLAG_COLLIDE, collide);
    root->SetActive((objectTemplate.flags & OBJT_VISIBLE_EDITOR) != 0);
    return root;
}
