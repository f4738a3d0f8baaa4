#pragma once
// The HTML engine's stand-in for the tests: a page view with no engine behind it that behaves as the real
// one does where the host can see it. A load reports started, committed, its document ready, then finished
// (or, as the test chooses, started, failed and finished; started and nothing more; its document ready and
// no finish, as a page whose picture never comes; or committed with an error status or at another address,
// as a redirect); the test can end the page's process, have a script put a document in its place and leave
// the kit's check unanswered; a frame is the whole view in BGRA (the test paints it); scripts are recorded and
// answered with a result the test sets; input is recorded in the kit's own terms. The test thread reaches it
// through the accessors, which take its own lock, while the web thread drives it.

#include <mutex>
#include <vector>

#include "game/online/WebKit.h"

class CWebKitHeadless : public IWebKit
{
public:
    struct InputRecord
    {
        enum Kind
        {
            MOUSE_DOWN,
            MOUSE_UP,
            MOUSE_MOVE,
            SCROLL,
            KEY_DOWN,
            KEY_UP,
            TEXT,
        } kind;
        int x = 0, y = 0;  // position, or scroll offsets
        WebMouseButton button = WEB_BUTTON_NONE;
        uint32_t keysym = 0;
        Zek::CStrL text;
    };

    bool Create(const WebKitConfig& config, IWebKitListener* listener) override;
    void Destroy() override;
    bool RemakeView(IWebKitListener* listener) override;
    void Load(const char* url) override;
    void Update() override;
    bool TakeFrame(WebKitFrame& frame) override;
    void MouseDown(int x, int y, WebMouseButton button) override;
    void MouseUp(int x, int y, WebMouseButton button) override;
    void MouseMove(int x, int y, WebMouseButton button) override;
    void Scroll(int dx, int dy) override;
    void Key(uint32_t keysym, bool down) override;
    void Text(const char* utf8) override;
    void Evaluate(const char* script) override;
    float UnansweredSeconds() override;
    bool SetInspector(bool on) override;

    // What the loads the engine takes from now on come to.
    enum LoadOutcome
    {
        LOAD_FINISHES,
        LOAD_FAILS,           // as a connection refused
        LOAD_HANGS,           // started, and nothing more
        LOAD_DOCUMENT_READY,  // committed and its document ready, never finished (a picture that never comes)
    };

    // Test side (any thread).
    void SetLoadOutcome(LoadOutcome outcome);
    // The status the next loads' documents commit with (an error status is reported), and the address they
    // commit or fail at (empty: the address loaded).
    void SetCommit(int status, const char* url = "");
    // The page's process ends at the next update (OnViewGone with why).
    void EndPage(const char* why);
    // A script replaces the page's document at the next update (OnDocumentReplaced at the last address
    // loaded).
    void ReplaceDocument();
    // What UnansweredSeconds says from now on (until the view is made again).
    void SetUnanswered(float seconds);
    // How often the view was made (by Create or RemakeView).
    int Creates() const;
    // Fills the page's frame with one BGRA colour, or one row range of it, as a new frame.
    void Paint(uint32_t bgra);
    void PaintRows(int first, int count, uint32_t bgra);
    std::vector<Zek::CStrL> Loads() const;
    std::vector<Zek::CStrL> Scripts() const;
    std::vector<InputRecord> Inputs() const;
    WebKitConfig Config() const;
    bool IsCreated() const;
    int Updates() const;
    // Frames handed out by TakeFrame so far.
    int FramesTaken() const;
    bool IsInspectorOn() const;
    void SetScriptResult(const char* text);

private:
    void Record(InputRecord::Kind kind, int x, int y, WebMouseButton button = WEB_BUTTON_NONE, uint32_t keysym = 0,
                const char* text = nullptr);

    mutable std::mutex mLock;
    WebKitConfig mConfig;
    IWebKitListener* mListener = nullptr;
    bool mCreated = false;
    bool mInspector = false;
    int mUpdates = 0;
    std::vector<uint8_t> mPixels;
    bool mNewFrame = false;
    int mFramesTaken = 0;
    std::vector<uint8_t> mFrame;  // the frame handed out last (rows of its own stride)
    std::vector<Zek::CStrL> mLoads;
    std::vector<Zek::CStrL> mPendingLoads;
    std::vector<Zek::CStrL> mScripts;
    std::vector<Zek::CStrL> mPendingScripts;
    std::vector<InputRecord> mInputs;
    Zek::CStrL mScriptResult{"undefined"};
    LoadOutcome mLoadOutcome = LOAD_FINISHES;
    int mCommitStatus = 200;
    Zek::CStrL mCommitUrl;
    Zek::CStrL mEndWhy;
    bool mReplace = false;
    float mUnanswered = 0.0f;
    int mCreates = 0;
};
