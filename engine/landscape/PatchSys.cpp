#include "engine/landscape/PatchSys.h"

namespace
{
PatchSys* MakeSilentPatchSys()
{
    return new PatchSys();
}

PatchSysFactory gPatchSysFactory = MakeSilentPatchSys;
}  // namespace

void PatchSys_SetFactory(PatchSysFactory factory)
{
    gPatchSysFactory = factory ? factory : MakeSilentPatchSys;
}

PatchSys* PatchSys_Create()
{
    return gPatchSysFactory();
}
