#include "game/online/WebPage.h"

bool CWebPage::TooLate(Clock::time_point at) const
{
    if (mStep != STEP_ASKED && mStep != STEP_COMMITTED)
        return false;
    const std::chrono::duration<float> waited = at - mBegan;
    return waited.count() > mTimeout;
}

Zek::CStrL CWebPage::LateReason() const
{
    Zek::CStrL late;
    late.Format("it did not finish loading within %g seconds", double(mTimeout));
    return late;
}

void CWebPage::Fail(const char* why)
{
    mStep = STEP_FAILED;
    mNavigating = false;
    mReason = why && why[0] ? why : "the page did not load";
}

void CWebPage::Move(WebPageMove move, Clock::time_point at, float timeout, const char* why)
{
    // The host's requests stand whatever the page did before: the outcome of an earlier load no longer tells.
    if (move == WEBPAGE_HOST_LOADS)
    {
        mStep = STEP_ASKED;
        mBegan = at;
        mTimeout = timeout;
        mNavigating = false;
        mReason.Clear();
        return;
    }
    if (move == WEBPAGE_HOST_CLOSES)
    {
        mStep = STEP_EMPTY;
        mNavigating = false;
        mReason.Clear();
        return;
    }

    // A page too late has failed before anything it does now: its document coming after all does not bring
    // it back, as the lobby may show the offline screen for it already.
    if (TooLate(at))
        Fail(LateReason().GetBuffer());

    switch (mStep)
    {
    case STEP_EMPTY:
    case STEP_FAILED:
        // Nothing the page does ends a failure: only the host's next load.
        return;
    case STEP_ASKED:
        // A page that shows nothing yet keeps the time it set out with, however often it starts again (one that
        // reloads itself before it is parsed would otherwise be on its way for ever). A report of a document
        // shown before any of this load committed is of the one before.
        if (move == WEBPAGE_COMMITS)
            mStep = STEP_COMMITTED;
        else if (move == WEBPAGE_LOAD_FAILS || move == WEBPAGE_UNFIT)
            Fail(why);
        return;
    case STEP_COMMITTED:
        if (move == WEBPAGE_SHOWS)
            mStep = STEP_SHOWN;
        else if (move == WEBPAGE_LOAD_FAILS || move == WEBPAGE_UNFIT)
            Fail(why);
        return;
    case STEP_SHOWN:
        switch (move)
        {
        case WEBPAGE_LOAD_STARTS:
            // The page leaves the document it shows, which shows on until its next one commits: that one has the
            // time-out from here.
            mNavigating = true;
            mBegan = at;
            mTimeout = timeout;
            return;
        case WEBPAGE_COMMITS:
            if (!mNavigating)
            {
                mBegan = at;
                mTimeout = timeout;
            }
            mNavigating = false;
            mStep = STEP_COMMITTED;
            return;
        case WEBPAGE_LOAD_FAILS:
            // A navigation of the page's own that fails (or is refused) leaves the document it shows, which runs
            // on.
            mNavigating = false;
            return;
        case WEBPAGE_UNFIT:
            Fail(why);
            return;
        default:
            return;
        }
    }
}

WebPageState CWebPage::Read(Clock::time_point now, Zek::CStrL* reason) const
{
    if (reason)
        reason->Clear();
    switch (mStep)
    {
    case STEP_EMPTY:
        return WEBPAGE_CLOSED;
    case STEP_SHOWN:
        return WEBPAGE_LOADED;
    case STEP_FAILED:
        if (reason)
            *reason = mReason;
        return WEBPAGE_FAILED;
    case STEP_ASKED:
    case STEP_COMMITTED:
        break;
    }
    if (!TooLate(now))
        return WEBPAGE_LOADING;
    if (reason)
        *reason = LateReason();
    return WEBPAGE_FAILED;
}
