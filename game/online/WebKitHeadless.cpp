// The HTML engine's stand-in for the tests. Loads and scripts are answered in the next Update, as the real
// engine answers them from its own work; a frame is handed out with rows a little wider than the view (a
// stride of its own), as the real engine's shared-memory buffers may have them.

#include "game/online/WebKitHeadless.h"

#include <algorithm>
#include <cstring>

namespace
{
// Bytes of padding after each row of a handed-out frame.
constexpr int kRowPadding = 64;

// Rows here are packed, width * 4 bytes each, with none of the padding a handed-out frame has. The
// caller must keep first and count within the buffer, as nothing is checked here.
void FillRows(std::vector<uint8_t>& pixels, int width, int first, int count, uint32_t bgra)
{
    // The colour is copied in memory order: on a little-endian machine 0x80402010 becomes the
    // bytes 10 20 40 80, which is blue, green, red, alpha.
    uint8_t colour[4];
    std::memcpy(colour, &bgra, 4);
    for (int y = first; y < first + count; ++y)
    {
        uint8_t* row = pixels.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x)
            std::memcpy(row + x * 4, colour, 4);
    }
}
}  // namespace

// Starts an empty, transparent view and drops work still queued. The histories (loads, scripts,
// inputs) and the counters carry on, so a test can look across several creations; the load outcome
// and commit settings stay as well.
bool CWebKitHeadless::Create(const WebKitConfig& config, IWebKitListener* listener)
{
    std::lock_guard<std::mutex> guard(mLock);
    mConfig = config;
    mListener = listener;
    mCreated = true;
    ++mCreates;
    mUnanswered = 0.0f;  // a new view has no page to leave a check unanswered
    mEndWhy.Clear();
    mInspector = false;
    // A negative width or height counts as 0 and leaves mPixels empty. Paint and PaintRows then do
    // nothing, so no frame of such a size ever reaches TakeFrame.
    mPixels.assign(static_cast<size_t>(std::max(config.width, 0)) * std::max(config.height, 0) * 4, 0);
    mNewFrame = false;
    mPendingLoads.clear();
    mPendingScripts.clear();
    return true;
}

void CWebKitHeadless::Destroy()
{
    std::lock_guard<std::mutex> guard(mLock);
    mCreated = false;
    // Without a listener, later Updates still count but report nothing.
    mListener = nullptr;
    mPendingLoads.clear();
    mPendingScripts.clear();
    mFrame.clear();
}

// Needs a created kit, and keeps its configuration and the size of its pixel buffer. Pending loads
// and scripts are dropped unanswered, so the new listener hears nothing of them.
bool CWebKitHeadless::RemakeView(IWebKitListener* listener)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mCreated)
        return false;
    ++mCreates;
    mListener = listener;
    mReplace = false;    // the script that was to write over the page went with it
    mUnanswered = 0.0f;  // a new view has no page to leave a check unanswered
    mEndWhy.Clear();
    mPendingLoads.clear();
    mPendingScripts.clear();
    mNewFrame = false;
    std::fill(mPixels.begin(), mPixels.end(), uint8_t(0));
    return true;
}

void CWebKitHeadless::Load(const char* url)
{
    std::lock_guard<std::mutex> guard(mLock);
    // Two lists: mLoads is the lasting history that Loads returns, mPendingLoads is what the next
    // Update takes and answers.
    mLoads.push_back(Zek::CStrL(url ? url : ""));
    mPendingLoads.push_back(Zek::CStrL(url ? url : ""));
}

// Takes everything waiting in one step under the lock, then reports from local copies. The
// outcome, status and script result are those set when Update runs, not when Load or Evaluate was
// called, and they hold for the whole batch.
void CWebKitHeadless::Update()
{
    std::vector<Zek::CStrL> loads;
    std::vector<Zek::CStrL> scripts;
    IWebKitListener* listener;
    Zek::CStrL result;
    LoadOutcome outcome;
    int status;
    Zek::CStrL commitUrl;
    Zek::CStrL endWhy;
    bool replace = false;
    Zek::CStrL lastLoad;
    {
        std::lock_guard<std::mutex> guard(mLock);
        ++mUpdates;
        // Swapping empties the queues, so a Load or Evaluate made from inside a listener call
        // waits for the next Update instead of growing the list being walked.
        loads.swap(mPendingLoads);
        scripts.swap(mPendingScripts);
        listener = mListener;
        result = mScriptResult;
        outcome = mLoadOutcome;
        status = mCommitStatus;
        commitUrl = mCommitUrl;
        endWhy = mEndWhy;
        mEndWhy.Clear();
        replace = mReplace;
        mReplace = false;
        lastLoad = mLoads.empty() ? Zek::CStrL() : mLoads.back();
    }
    // What was taken above is dropped here, not kept for a later listener.
    if (!listener)
        return;
    // The listener runs without the kit's lock, as the real engine calls it from its own work.
    for (const Zek::CStrL& url : loads)
    {
        listener->OnLoadStarted(url.GetBuffer());
        if (outcome == LOAD_HANGS)
            continue;
        const char* at = commitUrl.IsEmpty() ? url.GetBuffer() : commitUrl.GetBuffer();
        // A failed load is reported finished too, as the real engine reports it.
        if (outcome == LOAD_FAILS)
        {
            listener->OnLoadFailed(at, "Could not connect: Connection refused", false);
            listener->OnLoadFinished(at);
            continue;
        }
        listener->OnLoadCommitted(at);
        // With status 404 and LOAD_FINISHES the listener hears started, committed, error status
        // 404, document ready, finished.
        if (status >= 400)
            listener->OnErrorStatus(at, status);
        listener->OnDocumentReady(at);
        if (outcome == LOAD_FINISHES)
            listener->OnLoadFinished(at);
    }
    // Each script gets one answer, all with the same text.
    for (size_t i = 0; i < scripts.size(); ++i)
        listener->OnScriptResult(result.GetBuffer());
    if (replace)
        listener->OnDocumentReplaced(lastLoad.GetBuffer());
    // Last, so loads and scripts of the same Update are reported before the page is gone.
    if (!endWhy.IsEmpty())
        listener->OnViewGone(endWhy.GetBuffer());
}

// Copies the packed page into mFrame with padded rows. At width 1920 the stride is 7680 + 64 =
// 7744, so row 1 starts at byte 7744 here but at 7680 in mPixels. The pixels handed out last until
// the next TakeFrame that gives a frame, or Destroy.
bool CWebKitHeadless::TakeFrame(WebKitFrame& frame)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (!mCreated || !mNewFrame)
        return false;
    mNewFrame = false;
    const int width = mConfig.width;
    const int height = mConfig.height;
    const int stride = width * 4 + kRowPadding;
    // The padding keeps the 0xAB filler, so a reader that ignores the stride picks up wrong pixels
    // rather than harmless zeros.
    mFrame.assign(static_cast<size_t>(stride) * height, 0xAB);
    for (int y = 0; y < height; ++y)
        std::memcpy(mFrame.data() + static_cast<size_t>(y) * stride,
                    mPixels.data() + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    frame.pixels = mFrame.data();
    frame.width = width;
    frame.height = height;
    frame.stride = stride;
    ++mFramesTaken;
    return true;
}

void CWebKitHeadless::Record(InputRecord::Kind kind, int x, int y, WebMouseButton button, uint32_t keysym,
                             const char* text)
{
    InputRecord record;
    record.kind = kind;
    record.x = x;
    record.y = y;
    record.button = button;
    record.keysym = keysym;
    record.text = text ? text : "";
    std::lock_guard<std::mutex> guard(mLock);
    mInputs.push_back(record);
}

void CWebKitHeadless::MouseDown(int x, int y, WebMouseButton button)
{
    Record(InputRecord::MOUSE_DOWN, x, y, button);
}

void CWebKitHeadless::MouseUp(int x, int y, WebMouseButton button)
{
    Record(InputRecord::MOUSE_UP, x, y, button);
}

void CWebKitHeadless::MouseMove(int x, int y, WebMouseButton button)
{
    Record(InputRecord::MOUSE_MOVE, x, y, button);
}

void CWebKitHeadless::Scroll(int dx, int dy)
{
    // The offsets travel in the record's x and y.
    Record(InputRecord::SCROLL, dx, dy);
}

void CWebKitHeadless::Key(uint32_t keysym, bool down)
{
    Record(down ? InputRecord::KEY_DOWN : InputRecord::KEY_UP, 0, 0, WEB_BUTTON_NONE, keysym);
}

void CWebKitHeadless::Text(const char* utf8)
{
    Record(InputRecord::TEXT, 0, 0, WEB_BUTTON_NONE, 0, utf8);
}

void CWebKitHeadless::Evaluate(const char* script)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScripts.push_back(Zek::CStrL(script ? script : ""));
    mPendingScripts.push_back(Zek::CStrL(script ? script : ""));
}

float CWebKitHeadless::UnansweredSeconds()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCreated ? mUnanswered : 0.0f;
}

// Both settings last until the next SetCommit, and a call without url goes back to committing at
// the loaded address.
void CWebKitHeadless::SetCommit(int status, const char* url)
{
    std::lock_guard<std::mutex> guard(mLock);
    mCommitStatus = status;
    mCommitUrl = url ? url : "";
}

void CWebKitHeadless::EndPage(const char* why)
{
    std::lock_guard<std::mutex> guard(mLock);
    // The text is also the flag: an empty or null why ends nothing.
    mEndWhy = why ? why : "";
}

void CWebKitHeadless::ReplaceDocument()
{
    std::lock_guard<std::mutex> guard(mLock);
    mReplace = true;
}

void CWebKitHeadless::SetUnanswered(float seconds)
{
    std::lock_guard<std::mutex> guard(mLock);
    mUnanswered = seconds;
}

int CWebKitHeadless::Creates() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCreates;
}

bool CWebKitHeadless::SetInspector(bool on)
{
    std::lock_guard<std::mutex> guard(mLock);
    mInspector = on;
    return true;
}

void CWebKitHeadless::Paint(uint32_t bgra)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mPixels.empty())
        return;
    FillRows(mPixels, mConfig.width, 0, mConfig.height, bgra);
    // Several paints before a TakeFrame give one frame, showing them all.
    mNewFrame = true;
}

// The range is cut to the view: at height 1080, first -10 and count 30 give begin 0 and end 20, so
// rows 0 to 19 are filled. A range wholly outside, or a count of 0 or less, fills nothing but
// still counts as a new frame.
void CWebKitHeadless::PaintRows(int first, int count, uint32_t bgra)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mPixels.empty())
        return;
    const int begin = std::clamp(first, 0, mConfig.height);
    const int end = std::clamp(first + std::max(count, 0), begin, mConfig.height);
    FillRows(mPixels, mConfig.width, begin, end - begin, bgra);
    mNewFrame = true;
}

void CWebKitHeadless::SetLoadOutcome(LoadOutcome outcome)
{
    std::lock_guard<std::mutex> guard(mLock);
    mLoadOutcome = outcome;
}

// Returns a copy made under the lock, as Scripts and Inputs do, so a test can walk it while the
// web thread adds more.
std::vector<Zek::CStrL> CWebKitHeadless::Loads() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mLoads;
}

std::vector<Zek::CStrL> CWebKitHeadless::Scripts() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mScripts;
}

std::vector<CWebKitHeadless::InputRecord> CWebKitHeadless::Inputs() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mInputs;
}

WebKitConfig CWebKitHeadless::Config() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mConfig;
}

bool CWebKitHeadless::IsCreated() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mCreated;
}

int CWebKitHeadless::Updates() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mUpdates;
}

int CWebKitHeadless::FramesTaken() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mFramesTaken;
}

bool CWebKitHeadless::IsInspectorOn() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mInspector;
}

// Stays in force for all later answers; null gives an empty text.
void CWebKitHeadless::SetScriptResult(const char* text)
{
    std::lock_guard<std::mutex> guard(mLock);
    mScriptResult = text ? text : "";
}
