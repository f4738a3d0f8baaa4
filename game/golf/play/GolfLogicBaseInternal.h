#pragma once
// What the golf logic base's source files share: the few helpers more than one of them uses (defined in
// GolfLogic.cpp). The base is GolfLogic.h with GolfLogic.cpp and the GolfLogicBase*.cpp files; a game mode is
// GolfLogic<Mode> (the course round CourseGame*).
// These include it: GolfLogic.cpp holds the logic's life and its frame, GolfLogicBaseShotIntake.cpp the shots
// the providers deliver, GolfLogicBaseSwing.cpp the club, the aim and the keyboard swing meter,
// GolfLogicBaseCommands.cpp the commands of the page and the companion and the stroke reports' outcome,
// GolfLogicBaseCourse.cpp the cup, the pins and the ball placed on the course.
// The rest of the base needs none of it: GolfLogicBaseShotData.cpp the shot-data panel's document,
// GolfLogicBaseFlyOver.cpp the hole fly-over, the top lists and the result line, GolfLogicBaseLeave.cpp the
// stroke still under way when a round is left, and GolfSettingsPage.cpp (beside the page's seam) the in-game
// settings page.

#include "game/golf/play/GolfLogic.h"

namespace GolfLogicBaseInternal
{
// The shot provider's parameters; nothing without a provider.
void ProviderParam(const char* name, const char* value);
void ProviderFloat(const char* name, float value);
float Length(const Zek::Vector3& v);
}  // namespace GolfLogicBaseInternal
