#include "game/online/PageHealth.h"

PageHealthVerdict PageHealth_Judge(const PageHealthPass& pass)
{
    PageHealthVerdict verdict;
    if (pass.unanswered <= 0.0f)
        return verdict;
    verdict.ownSeconds = pass.ownSeconds;
    // Time spent waiting for the game is not the page's.
    if (pass.callsUnderWay == 0 && pass.sincePass > 0.0f)
        verdict.ownSeconds += pass.sincePass;
    verdict.hung = verdict.ownSeconds > pass.timeout || pass.unanswered > pass.timeout + pass.wait;
    return verdict;
}
