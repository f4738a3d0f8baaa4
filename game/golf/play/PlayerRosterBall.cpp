// The roster's balls: the roster holds its players' balls through these two, so its header needs only the
// ball's name.
#include "game/golf/play/PlayerRoster.h"
#include "game/golf/ball/PlayerBall.h"

CPlayerBall* PlayerBall_New()
{
    return new CPlayerBall();
}

void PlayerBall_Delete(CPlayerBall* ball)
{
    delete ball;
}
