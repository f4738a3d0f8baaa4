#pragma once
// The flag material of pins whose template names none of their own. The course loader sets it from the
// course information; "redflag" until a course names another.
#include "engine/core/Str.h"

extern Zek::CStr gFlagMaterialName;
