#pragma once
// What the course round's source files share: the ball's states as the round reads them, the foot the gimme
// distance is given in, and the few helpers more than one of them uses (defined in CourseGame.cpp).
// CourseGame.cpp holds the step machine, CourseGameSetup.cpp the round's set-up and resume, CourseGameTurn.cpp
// the turns, CourseGameInput.cpp the player's clicks, the companion's commands and the questions they open,
// CourseGameRules.cpp the gimme, the pick-up, the drops and the end of a hole, CourseGameSave.cpp the saved
// game and the round's statistics. Only these files include it.

#include "game/golf/play/CourseGame.h"

class CPlayerBall;

namespace CourseGameInternal
{
constexpr int kBallIdle = 0;
constexpr int kBallFlying = 1;
constexpr int kBallInPlay = 2;
constexpr int kBallAtRest = 3;
constexpr int kBallInWater = 4;
constexpr float kFeet = 0.3048f;

// The ball's path tube starts again.
void ClearPath(CPlayerBall* ball);
bool BallMoving(const CPlayerBall* ball);
float Distance(const Zek::Vector3& a, const Zek::Vector3& b);
int MulliganLimit(int allowance);  // -1 unlimited
void Message(const char* text);
bool IsHolePlayed(int hole);
}  // namespace CourseGameInternal
