#include "engine/gui/GuiEffect.h"

#include "engine/gui/GuiFrame.h"

#include <cstdio>

namespace Zek
{

namespace
{
constexpr int kEffectTypes = 6;
EffectConstructor gEffectConstructors[kEffectTypes] = {};
}  // namespace

void Effect_RegisterType(int typeCode, EffectConstructor constructor)
{
    if (typeCode >= 0 && typeCode < kEffectTypes)
        gEffectConstructors[typeCode] = constructor;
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
    const int last = frame->FindEffectByType(typeCode, &count);
    if (last >= 0 && frame->GetEffectSlot(last).effect->mName == effect->mName)
    {
        char number[16];
        std::snprintf(number, sizeof(number), "%d", count + 1);
        effect->mName += number;
    }
    frame->PlaceEffect(effect);
    return effect;
}

}  // namespace Zek
