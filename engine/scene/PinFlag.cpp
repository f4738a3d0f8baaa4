/*
 * Gives the one shared flag material name its storage and starting value.
 */
#include "engine/scene/PinFlag.h"

Zek::CStr gFlagMaterialName("redflag");
