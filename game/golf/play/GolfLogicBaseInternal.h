#pragma once
// What the golf logic's source files share: the few helpers more than one of them uses (defined in
// GolfLogic.cpp). GolfLogic.cpp holds the logic's life and its frame, GolfLogicShotIntake.cpp the shots the
// providers deliver, GolfLogicSwing.cpp the club, the aim and the keyboard swing meter, GolfLogicCommands.cpp
// the commands of the page and the companion and the stroke reports' outcome, GolfLogicCourse.cpp the cup,
// the pins and the ball placed on the course. Only these files include it.

#include "game/golf/play/GolfLogic.h"

namespace GolfLogicInternal
{
// The shot provider's parameters; nothing without a provider.
void ProviderParam(const char* name, const char* value);
void ProviderFloat(const char* name, float value);
float Length(const Zek::Vector3& v);
}  // namespace GolfLogicInternal
