// The round text of "startGame" on its way to the lobby: one text waits at a time, its players' tokens masked
// in every log while the game holds it, and its call waits for the lobby's word (JsBridge_TakeRoundText,
// JsBridge_DecideRound); only the lobby takes texts (JsBridge_AcceptRounds). Apart from the bridge's calls
// (JsBridge.cpp) because the hand-off has a lock, a state and a reader of its own.
#include "game/online/JsBridge.h"
#include "game/online/JsBridgeInternal.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Secrets.h"
#include "game/online/DownloadWorker.h"
#include "game/online/OnlineRound.h"

using namespace JsBridgeInternal;

namespace JsBridgeInternal
{
void DecideRoundCallLocked(std::shared_ptr<RoundCall>& call, RoundCall::State state, const std::string& why)
{
    if (!call)
        return;
    call->state = state;
    call->why = why;
    call.reset();
}

bool DropRoundTextLocked(const std::string& why)
{
    if (!gShared.roundWaiting)
        return false;
    gShared.roundText.clear();
    gShared.roundWaiting = false;
    gShared.roundTokens.Release();
    ++gShared.roundSerial;
    DecideRoundCallLocked(gShared.roundCall, RoundCall::REFUSED, why);
    return true;
}
}  // namespace JsBridgeInternal

namespace
{
// One round text is handed over at a time: a text replaces the waiting one whole, its tokens with it.
std::mutex gRoundTextLock;

// A round text refused: a line, and an answer the page can read ({"success": false, "error": why}).
bool RefuseRoundText(const std::string& why, std::string& result)
{
    gLog.Warning("The page's round text is refused: %s", why.c_str());
    return ErrorReply(why, result);
}

// The lobby's word on the round text of call, waited for at most the bridge's wait from made: null when its
// round starts (or the lobby took the text and said nothing), why when it does not. A text the lobby has not
// taken by then is withdrawn: no round starts from it later.
bool WaitForRound(const std::shared_ptr<RoundCall>& call, std::chrono::steady_clock::time_point made,
                  std::string& result)
{
    const int waitMs = JsBridge_WaitMs();
    std::unique_lock<std::mutex> lock(gWebHandOffLock);
    gCallDone.wait_until(lock, made + std::chrono::milliseconds(waitMs),
                         [&] { return call->state == RoundCall::STARTED || call->state == RoundCall::REFUSED; });
    if (call->state == RoundCall::STARTED || call->state == RoundCall::TAKEN)
        return false;
    if (call->state == RoundCall::REFUSED)
    {
        const std::string why = call->why;
        lock.unlock();
        return RefuseRoundText(why, result);
    }
    // Still waiting for the lobby, whose frames did not come: withdrawn.
    if (gShared.roundCall == call)
        DropRoundTextLocked("");
    lock.unlock();
    return RefuseRoundText(Zek::StrFormat("the lobby did not take it within %d ms", waitMs).GetBuffer(), result);
}
}  // namespace

namespace JsBridgeInternal
{
bool StartGame(const std::vector<Argument>& args, std::string& result, bool mayWait,
               std::chrono::steady_clock::time_point made)
{
    const char* text = ArgumentText(args, 0);
    if (!text)
        return RefuseRoundText("it is no text", result);
    const size_t length = std::strlen(text);
    if (length >= size_t(kJsRoundTextMax))
        return RefuseRoundText(Zek::StrFormat("the round text of %zu bytes is more than the %d bytes the game takes",
                                              length, kJsRoundTextMax - 1)
                                   .GetBuffer(),
                               result);
    // Only the lobby starts rounds: a text handed over during a round, or as the lobby is left, would wait and
    // start one the moment the page next leads the player there, with no lobby page between.
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if (!gShared.roundsAccepted)
        {
            const std::string why = gShared.roundsRefusal;
            return RefuseRoundText(why, result);
        }
    }

    std::unique_lock<std::mutex> one(gRoundTextLock);
    // The text replaces the one waiting: the waiting one's tokens are given up first, so that the new text's
    // need no room beside them. When the new text is refused, the waiting one holds its tokens again.
    std::string waitingText;
    unsigned serial = 0;
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if (gShared.roundWaiting)
            waitingText = gShared.roundText;
        serial = gShared.roundSerial;
        gShared.roundTokens.Release();
    }
    // The players' tokens are masked by value from here on, in this log line and every later one, while the
    // game holds the text; a text whose tokens cannot be masked beside the ones the game holds (a running
    // round's among them) is refused, never taken at their cost.
    Zek::CSecretHold tokens;
    if (OnlineRound_HoldTokens(text, tokens))
    {
        const auto call = std::make_shared<RoundCall>();
        std::string refused;
        {
            std::lock_guard<std::mutex> hold(gWebHandOffLock);
            if (!gShared.roundsAccepted)
                // The lobby was left meanwhile (and dropped what waited).
                refused = gShared.roundsRefusal;
            else
            {
                DecideRoundCallLocked(gShared.roundCall, RoundCall::REFUSED, "a newer round text took its place");
                gShared.roundText.assign(text, length);
                gShared.roundWaiting = true;
                gShared.roundTokens = tokens;
                gShared.roundCall = call;
                ++gShared.roundSerial;
            }
        }
        gCallDone.notify_all();
        if (!refused.empty())
            return RefuseRoundText(refused, result);
        OnlineLog().Printf("JS String received  %s \n", text);
        if (!mayWait)
            return false;
        // A text handed over meanwhile replaces this one, whose call then hears so.
        one.unlock();
        return WaitForRound(call, made, result);
    }
    if (!waitingText.empty())
    {
        // Values given up a moment ago are still known: held again at once, unless the lobby took the text.
        Zek::CSecretHold again;
        const bool heldAgain = OnlineRound_HoldTokens(waitingText.c_str(), again);
        bool dropped = false;
        {
            std::lock_guard<std::mutex> hold(gWebHandOffLock);
            if (gShared.roundWaiting && gShared.roundSerial == serial)
            {
                if (heldAgain)
                    gShared.roundTokens = again;
                else
                    dropped = DropRoundTextLocked("its players' tokens can no longer be masked in the logs");
            }
        }
        if (dropped)
        {
            gCallDone.notify_all();
            gLog.Warning(
                "The round text waiting for the lobby is dropped: its players' tokens can no longer be masked");
        }
    }
    return RefuseRoundText("its players' tokens cannot be masked in the logs beside the secrets the game holds",
                           result);
}
}  // namespace JsBridgeInternal

bool JsBridge_TakeRoundText(Zek::CStr& text)
{
    std::lock_guard<std::mutex> hold(gWebHandOffLock);
    if (!gShared.roundWaiting)
        return false;
    text = gShared.roundText.c_str();
    gShared.roundText.clear();
    gShared.roundWaiting = false;
    // Taken, the text is the lobby's: its tokens stay held until the next frame (JsBridge_RunPending), by when
    // the round read holds those it keeps.
    gShared.takenTokens = gShared.roundTokens;
    gShared.roundTokens.Release();
    ++gShared.roundSerial;
    // Its call waits on for the lobby's word (JsBridge_DecideRound).
    gShared.takenCall = gShared.roundCall;
    gShared.roundCall.reset();
    if (gShared.takenCall)
        gShared.takenCall->state = RoundCall::TAKEN;
    return true;
}

void JsBridge_AcceptRounds(bool accept, const char* why)
{
    bool dropped = false;
    std::string reason;
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        gShared.roundsAccepted = accept;
        if (!accept)
        {
            gShared.roundsRefusal = why && why[0] ? why : "the game is not in the lobby";
            reason = gShared.roundsRefusal;
            dropped = DropRoundTextLocked(reason);
        }
    }
    if (!dropped)
        return;
    gCallDone.notify_all();
    gLog.Warning("The round text waiting for the lobby is dropped: %s", reason.c_str());
}

void JsBridge_DecideRound(const char* refusal)
{
    {
        std::lock_guard<std::mutex> hold(gWebHandOffLock);
        if (refusal)
            DecideRoundCallLocked(gShared.takenCall, RoundCall::REFUSED, refusal);
        else
            DecideRoundCallLocked(gShared.takenCall, RoundCall::STARTED, "");
    }
    gCallDone.notify_all();
}
