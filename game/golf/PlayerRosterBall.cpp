// The roster's balls. The player ball is built on another line of work; until its header is part of the
// tree the roster hands out placeholders that stand for a ball without one, so the roster, the rules and
// their tests run on their own.
#include "game/golf/PlayerRoster.h"

#if __has_include("game/golf/PlayerBall.h")
#include "game/golf/PlayerBall.h"

CPlayerBall* PlayerBall_New()
{
    return new CPlayerBall();
}

void PlayerBall_Delete(CPlayerBall* ball)
{
    delete ball;
}
#else
class CPlayerBall
{
};

float gMasterDrag = 1.0f;

CPlayerBall* PlayerBall_New()
{
    return new CPlayerBall();
}

void PlayerBall_Delete(CPlayerBall* ball)
{
    delete ball;
}
#endif
