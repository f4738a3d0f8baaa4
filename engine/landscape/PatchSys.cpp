/*
 * Makes patch systems through one replaceable maker function; it starts as the maker of
 * PatchSys_SmartGrid, and installing null restores that one.
 */
#include "engine/landscape/PatchSys.h"

#include "engine/landscape/PatchSysSmartGrid.h"

namespace
{
PatchSys* MakeSmartGrid()
{
    return new PatchSys_SmartGrid();
}

PatchSysFactory gPatchSysFactory = MakeSmartGrid;
}  // namespace

void PatchSys_SetFactory(PatchSysFactory factory)
{
    gPatchSysFactory = factory ? factory : MakeSmartGrid;
}

PatchSys* PatchSys_Create()
{
    return gPatchSysFactory();
}
