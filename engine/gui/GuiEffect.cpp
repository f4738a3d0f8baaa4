/*
 * Builds effects by type code and puts them into a frame's two effect slots. A table holds one
 * constructor per code, filled with the built-in types and changed through Effect_RegisterType.
 * CreateEffect constructs from that table, gives the new effect its id, name and starting frame,
 * then hands it to the frame; a failure on the way yields null.
 */
#include "engine/gui/GuiEffect.h"

#include "engine/gui/GuiEffectTypes.h"
#include "engine/gui/GuiFrame.h"

#include <cstdio>

namespace Zek
{

namespace
{
constexpr int kEffectTypes = 6;
EffectConstructor gEffectConstructors[kEffectTypes] = {Effect_BuiltinConstructor(0), Effect_BuiltinConstructor(1),
                                                       Effect_BuiltinConstructor(2), Effect_BuiltinConstructor(3),
                                                       Effect_BuiltinConstructor(4), Effect_BuiltinConstructor(5)};
}  // namespace

void Effect_RegisterType(int typeCode, EffectConstructor constructor)
{
    if (typeCode >= 0 && typeCode < kEffectTypes)
        gEffectConstructors[typeCode] = constructor ? constructor : Effect_BuiltinConstructor(typeCode);
}

CEffect* CreateEffect(CGuiFrame* frame, int typeCode)
{
    if (!frame || typeCode < 0 || typeCode >= kEffectTypes || !gEffectConstructors[typeCode])
        return nullptr;
    if (frame->GetEffectSlot(0).effect && frame->GetEffectSlot(1).effect)
        return nullptr;
    CEffect* effect = gEffectConstructors[typeCode]();
    if (!effect)
        return nullptr;
    effect->mId = frame->GetEffectsCreated();
    // A second effect of a type that still has its default name is told apart by
    // a number.
    int count = 0;
    // A frame with both slots taken was refused above, so at most one other effect can match here.
    // When count comes back as 1, the new name ends in 2.
    const int last = frame->FindEffectByType(typeCode, &count);
    if (last >= 0 && frame->GetEffectSlot(last).effect->mName == effect->mName)
    {
        char number[16];
        std::snprintf(number, sizeof(number), "%d", count + 1);
        effect->mName += number;
    }
    // The scaling types work on their own frame from the start.
    if (typeCode == EFFECT_SCALING)
    {
        const Vector2i size = frame->GetSizePixels();
        // A registered constructor may return a class of its own for this code, so the cast is
        // checked.
        if (auto* scaling = dynamic_cast<CEffectScaling*>(effect))
            scaling->AddFrame(frame, Vector2(size.x, size.y), frame->GetUid(), true);
    }
    else if (typeCode == EFFECT_SCALING_SWEEPING)
    {
        if (auto* sweeping = dynamic_cast<CEffectScalingSweeping*>(effect))
        {
            sweeping->mFrameToScale = frame;
            sweeping->mFrameToScaleUid = frame->GetUid();
        }
    }
    if (!frame->PlaceEffect(effect))
    {
        // Until PlaceEffect accepts the effect it belongs to this function, so a refusal has to
        // delete it.
        delete effect;
        return nullptr;
    }
    return effect;
}

}  // namespace Zek
