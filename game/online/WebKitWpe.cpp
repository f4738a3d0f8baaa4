// The game's HTML engine: WPE WebKit with the fdo back-end exporting each rendered frame as a wl_shm buffer,
// which is copied into the kit's own frame buffer on the web thread. The engine's UI side runs on a GLib main
// context of the web thread's own, iterated by Update; the page itself runs in WebKit's web process.
//
// WebKit binds its main run loop to the thread-default context of the first thread that makes a WebKit
// object, and the fdo back-end attaches its compositor to that context once per process. So the context is
// made by the first Create and kept for the run; every later Create pushes the same one again.

#include <glib.h>
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>
#include <wpe/wpe.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/PlatformShell.h"
#include "game/online/DownloadWorker.h"
#include "game/online/WebKit.h"

namespace
{

constexpr const char* kBackendLibrary = "libWPEBackend-fdo-1.0.so.1";
// One Update dispatches at most this many sources, so a page that keeps the engine busy cannot hold the
// web thread inside one call.
constexpr int kMaxDispatchesPerUpdate = 256;
// The script world of the kit's own scripts in the page (the page's scripts never see its objects): the
// report of a parsed document and the check that the web process still answers.
constexpr const char* kWatchWorld = "zel-watch";
constexpr const char* kDocumentReadyHandler = "zelDocumentReady";
// How often the kit asks the page's web process whether it still answers, in microseconds.
constexpr gint64 kCheckIntervalUs = 1000 * 1000;

// Process-wide engine state (see the top of the file).
GMainContext* sContext = nullptr;
std::thread::id sEngineThread;
bool sBackendReady = false;
int sSandboxState = -1;      // -1 not probed yet, 0 unavailable, 1 available
Zek::CStrL sSandboxMissing;  // why it is unavailable

// GLib log domains of the engine and its libraries; their messages become the kit's log lines.
const char* const kLogDomains[] = {"WebKit", "WPE", "WPEBackend-FDO", "GLib", "GLib-GObject", "GLib-GIO", "libsoup"};

// Will the web process run in WebKit's bubblewrap sandbox? Probed once per run: WebKit itself never starts
// bubblewrap inside a Docker or Flatpak container, and elsewhere bubblewrap needs user namespaces.
bool SandboxAvailable()
{
    Zek::CStrL& why = sSandboxMissing;
    if (sSandboxState >= 0)
        return sSandboxState == 1;
    if (Platform_GetPathKind("/.dockerenv") != PATH_NONE || Platform_GetPathKind("/.flatpak-info") != PATH_NONE)
    {
        why = "inside a container, where WebKit does not start bubblewrap";
        sSandboxState = 0;
        return false;
    }
    IProgramSpawner& spawner = Platform_GetSpawner();
    const std::string bwrap = spawner.Find("bwrap");
    const std::string truePath = spawner.Find("true");
    if (bwrap.empty() || truePath.empty())
    {
        why = "bwrap not found";
        sSandboxState = 0;
        return false;
    }
    std::string output;
    const int status = spawner.Run(bwrap,
                                   {"bwrap", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--unshare-all",
                                    "--die-with-parent", "--", truePath},
                                   &output);
    sSandboxState = status == 0 ? 1 : 0;
    if (status != 0)
        why.Format("bwrap cannot make the sandbox's namespaces (status %d)", status);
    return status == 0;
}

// The engine's storage (its cache folder under the write root: the page's local storage, databases, cache
// storage and the HTTP cache) holds what the page keeps, the game identifier too when the page keeps it: the
// user's alone, as the game's other private saves. The folder must be a folder of the user's own, not a link
// (what a link leads to may be open to others, whatever is done here) nor another user's folder: it is made
// the owner's (0700), and whatever earlier runs left in it is narrowed the same way (no group or other rights;
// links inside are left alone, never followed). False, with a line, when it cannot be made private: the page
// then keeps what it stores in memory for the run.
bool MakeStoragePrivate(const char* folder)
{
    namespace fs = std::filesystem;
    Zek::CStrL why;
    if (!Platform_MakePrivateFolder(folder, &why))
    {
        gLog.Warning("HTML engine: the cache folder '%s' is not the user's alone (%s): what the page stores is "
                     "kept in memory for this run",
                     folder, why.GetBuffer());
        return false;
    }
    const auto narrow = [](const fs::path& path, fs::file_status status)
    {
        if (!fs::is_directory(status) && !fs::is_regular_file(status))
            return;
        const fs::perms group = fs::perms::group_all | fs::perms::others_all;
        if ((status.permissions() & group) == fs::perms::none)
            return;
        std::error_code failed;
        fs::permissions(path, group, fs::perm_options::remove, failed);
        if (failed)
            gLog.Warning("HTML engine: %s could not be made private: %s", path.c_str(), failed.message().c_str());
    };
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        narrow(it->path(), it->symlink_status(error));
    return true;
}

// What the page stores on the disc (its local storage, databases, caches, the HTTP cache) never takes that disc
// below the free room the game keeps for its own saves and logs, "OnlineDownloadKeepFreeMB", the floor its
// downloads keep too. This engine has no quota of the game's choosing, so the kit watches the disc's free room
// on every Update: below the floor the page's web process is ended at once (a transaction it has not committed
// is undone), what the page stored is removed, and from then on, for the rest of the run, the page stores in
// memory. A disc already below the floor when the engine starts gets the same: the storage an earlier run left is
// removed first, and the page stores in memory when that is not enough.
constexpr long long kMB = 1024 * 1024;
// Everything the engine keeps for a page: removed whole, as what a page stored cannot be told from what it
// stored past the floor.
constexpr WebKitWebsiteDataTypes kPageStorage = WEBKIT_WEBSITE_DATA_ALL;

long long FloorBytes()
{
    return (long long)DownloadWorker_GetKeepFreeMB() * kMB;
}

// The free room of the folder's disc in bytes; -1 when it cannot be read.
long long FreeRoom(const char* folder)
{
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    return error ? -1 : (long long)space.available;
}

// Removes what the folder holds (never following a link inside it), leaving the folder itself.
void EmptyFolder(const char* folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
    {
        std::error_code failed;
        fs::remove_all(it->path(), failed);
        if (failed)
            gLog.Warning("HTML engine: %s could not be removed: %s", it->path().c_str(), failed.message().c_str());
    }
}

uint32_t NowMs()
{
    return uint32_t(g_get_monotonic_time() / 1000);
}

class CWebKitWpe : public IWebKit
{
public:
    ~CWebKitWpe() override { Destroy(); }

    bool Create(const WebKitConfig& config, IWebKitListener* listener) override;
    void Destroy() override;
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
    bool RemakeView(IWebKitListener* listener) override;
    bool SetInspector(bool on) override;

private:
    static void OnExportShm(void* data, wpe_fdo_shm_exported_buffer* buffer);
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    static gboolean OnLoadFailedSignal(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                                       gpointer data);
    static void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data);
    static void OnClose(WebKitWebView* view, gpointer data);
    static void OnDocumentReadyMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                       gpointer data);
    static void OnCheckDone(GObject* object, GAsyncResult* result, gpointer data);
    static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
    static void OnDownloadStarted(WebKitWebContext* context, WebKitDownload* download, gpointer data);
    static void OnScriptDone(GObject* object, GAsyncResult* result, gpointer data);
    static void OnGLibLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data);

    // What a removal of the page's storage keeps until it is done.
    struct StorageHold
    {
        WebKitWebsiteDataManager* manager;
        WebKitWebContext* context;
    };
    static void OnStorageCleared(GObject* object, GAsyncResult* result, gpointer data);

    void Pointer(wpe_input_pointer_event_type type, int x, int y, uint32_t button, uint32_t state);
    void SendKey(uint32_t keysym, bool down);
    void KitLog(const char* text);
    void FlushLogs();
    void ViewGone(const char* why);
    void CheckAnswers();
    bool MakeView();
    void ReleaseView();
    // The engine's context with its data manager, on the disc (the cache folder) or in memory.
    void MakeContext(bool onDisc);
    void ReleaseContext();
    // Ends the page and removes what it stored when the disc has come below the floor.
    void CheckStorageRoom();

    IWebKitListener* mListener = nullptr;
    WebKitConfig mConfig;
    WebKitWebsiteDataManager* mDataManager = nullptr;
    WebKitWebContext* mContext = nullptr;
    // The page stores on the disc, in the cache folder (else in memory).
    bool mStorageOnDisc = false;
    // The page's storing took the disc below the floor in this run: the page stores in memory from now on.
    bool mStorageRefused = false;
    // The web process was ended for the floor: its end is told for that reason.
    bool mEndedForRoom = false;
    WebKitWebView* mView = nullptr;
    // The fdo back-end's side of the view. The view owns it and may outlive Destroy by a little (the engine
    // still holds references), so the back-end reaches the kit through it and finds null once the kit is
    // done with the view.
    struct Exportable
    {
        CWebKitWpe* kit = nullptr;
        wpe_view_backend_exportable_fdo* fdo = nullptr;
    };
    Exportable* mExportable = nullptr;
    GCancellable* mCancel = nullptr;               // cancels the scripts still running when the view goes
    WebKitUserContentManager* mContent = nullptr;  // the view's, while the kit listens to it

    // The check that the web process answers: asked from the first committed document on, one at a time.
    bool mCommitted = false;
    bool mCheckOut = false;
    gint64 mCheckSent = 0;      // monotonic microseconds
    gint64 mCheckAnswered = 0;  // the last answer (or the first commit)
    std::vector<guint> mLogHandlers;
    bool mPushed = false;

    std::vector<uint8_t> mPixels;
    int mWidth = 0, mHeight = 0, mStride = 0;  // the newest frame's
    int mViewWidth = 0, mViewHeight = 0;       // the view's, as configured
    bool mNewFrame = false;
    bool mWarnedFormat = false;
    // A document shows once it is parsed and drawn: the engine draws nothing of a document whose style sheets
    // have not all come, however long it runs. The parsed document waits here for its first frame.
    bool mDrawnSinceCommit = false;
    bool mReadyWaiting = false;
    std::string mReadyUrl;
    // The main frame's document since the last commit has been parsed: a second one parsed before the next
    // commit took its place without a load.
    bool mParsedSinceCommit = false;

    uint32_t mHeldButtons = 0;  // libwpe's pointer modifiers of the buttons held down
    int mPointerX = 0, mPointerY = 0;

    // GLib may log on any thread; the lines wait here until Update hands them to the listener.
    std::mutex mLogLock;
    std::vector<std::string> mLogLines;
};

bool CWebKitWpe::Create(const WebKitConfig& config, IWebKitListener* listener)
{
    Destroy();
    if (config.width <= 0 || config.height <= 0)
    {
        gLog.Warning("HTML engine: refused view size %d x %d", config.width, config.height);
        return false;
    }
    if (sContext && sEngineThread != std::this_thread::get_id())
    {
        // WebKit keeps its main run loop on the thread that first used it and aborts when another thread
        // drives it.
        gLog.Warning("HTML engine: made again on another thread than the first one; refused");
        return false;
    }
    mListener = listener;
    // Debug and info messages stay out: a handler of our own would get all of them, wanted or not.
    for (const char* domain : kLogDomains)
        mLogHandlers.push_back(
            g_log_set_handler(domain,
                              GLogLevelFlags(G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                             G_LOG_LEVEL_MESSAGE | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                              OnGLibLog, this));

    if (!sContext)
    {
        sContext = g_main_context_new();
        sEngineThread = std::this_thread::get_id();
    }
    g_main_context_push_thread_default(sContext);
    mPushed = true;

    if (!sBackendReady)
    {
        if (!wpe_loader_init(kBackendLibrary))
        {
            KitLog("The WPE back-end library libWPEBackend-fdo-1.0.so.1 could not be loaded\n");
            Destroy();
            return false;
        }
        if (!wpe_fdo_initialize_shm())
        {
            KitLog("The WPE fdo back-end could not start its shared-memory compositor\n");
            Destroy();
            return false;
        }
        sBackendReady = true;
    }

    // The page's stored data (local storage, databases) lives beside the cache, under the write root, on a disc
    // that keeps the game's floor free.
    mConfig = config;
    const char* folder = config.cacheFolder.GetBuffer();
    bool onDisc = !mStorageRefused && !config.cacheFolder.IsEmpty() && MakeStoragePrivate(folder);
    const long long floor = FloorBytes();
    long long room = onDisc ? FreeRoom(folder) : -1;
    if (onDisc && room >= 0 && room < floor)
    {
        std::error_code error;
        if (!std::filesystem::is_empty(folder, error))
        {
            gLog.Warning("HTML engine: the disc of the cache folder '%s' has %lld MB free, less than the %lld MB the "
                         "game keeps for its saves and logs (OnlineDownloadKeepFreeMB): what the page stored there is "
                         "removed",
                         folder, room / kMB, floor / kMB);
            EmptyFolder(folder);
            room = FreeRoom(folder);
        }
        if (room >= 0 && room < floor)
        {
            gLog.Warning("HTML engine: the disc of the cache folder '%s' has %lld MB free, less than the %lld MB the "
                         "game keeps for its saves and logs (OnlineDownloadKeepFreeMB): what the page stores is kept "
                         "in memory for this run",
                         folder, room / kMB, floor / kMB);
            onDisc = false;
        }
    }
    MakeContext(onDisc);

    mViewWidth = config.width;
    mViewHeight = config.height;
    if (!MakeView())
    {
        Destroy();
        return false;
    }
    return true;
}

void CWebKitWpe::MakeContext(bool onDisc)
{
    const WebKitConfig& config = mConfig;
    mStorageOnDisc = onDisc;
    if (!onDisc)
        mDataManager = webkit_website_data_manager_new_ephemeral();
    else
    {
        Zek::CStrL dataFolder;
        dataFolder.Format("%s/data", config.cacheFolder.GetBuffer());
        mDataManager = webkit_website_data_manager_new("base-cache-directory", config.cacheFolder.GetBuffer(),
                                                       "base-data-directory", dataFolder.GetBuffer(), nullptr);
    }
    mContext = webkit_web_context_new_with_website_data_manager(mDataManager);
    if (!config.extensionFolder.IsEmpty())
        webkit_web_context_set_web_extensions_directory(mContext, config.extensionFolder.GetBuffer());
    webkit_web_context_set_web_extensions_initialization_user_data(
        mContext, g_variant_new_string(config.bridgeSocket.GetBuffer()));

    if (SandboxAvailable())
    {
        webkit_web_context_set_sandbox_enabled(mContext, TRUE);
        if (!config.extensionFolder.IsEmpty())
        {
            gchar* folder = g_canonicalize_filename(config.extensionFolder.GetBuffer(), nullptr);
            webkit_web_context_add_path_to_sandbox(mContext, folder, TRUE);
            g_free(folder);
        }
        if (!config.bridgeSocket.IsEmpty())
        {
            gchar* socket = g_canonicalize_filename(config.bridgeSocket.GetBuffer(), nullptr);
            gchar* folder = g_path_get_dirname(socket);
            webkit_web_context_add_path_to_sandbox(mContext, folder, FALSE);
            g_free(folder);
            g_free(socket);
        }
    }
    else
    {
        Zek::CStrL line;
        line.Format("The web process runs unsandboxed: %s\n", sSandboxMissing.GetBuffer());
        KitLog(line.GetBuffer());
    }

    // Downloads are refused (see OnDecidePolicy).
    g_signal_connect(mContext, "download-started", G_CALLBACK(OnDownloadStarted), this);
}

void CWebKitWpe::ReleaseContext()
{
    if (mContext)
    {
        g_signal_handlers_disconnect_by_data(mContext, this);
        g_object_unref(mContext);
        mContext = nullptr;
    }
    if (mDataManager)
    {
        g_object_unref(mDataManager);
        mDataManager = nullptr;
    }
    mStorageOnDisc = false;
}

void CWebKitWpe::CheckStorageRoom()
{
    if (!mStorageOnDisc || mStorageRefused || !mView)
        return;
    const long long floor = FloorBytes();
    const long long room = FreeRoom(mConfig.cacheFolder.GetBuffer());
    if (room < 0 || room >= floor)
        return;
    mStorageRefused = true;
    gLog.Warning("HTML engine: what the page stores took the disc below the %lld MB of free room the game keeps for "
                 "its saves and logs (OnlineDownloadKeepFreeMB; %lld MB free): the page is ended, what it stored is "
                 "removed, and it stores in memory for the rest of the run",
                 floor / kMB, room / kMB);
    // At once: every moment it runs it may store more. Its end is told to the listener as the engine reports it.
    mEndedForRoom = true;
    webkit_web_view_terminate_web_process(mView);
    // The manager and its context (with the engine's processes that serve them) stay until the engine has removed
    // it all, whatever the kit does meanwhile: the next view stores in memory, on a context of its own.
    webkit_website_data_manager_clear(mDataManager, kPageStorage, 0, nullptr, OnStorageCleared,
                                      new StorageHold{WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(mDataManager)),
                                                      WEBKIT_WEB_CONTEXT(g_object_ref(mContext))});
}

void CWebKitWpe::OnStorageCleared(GObject* object, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    const gboolean cleared =
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(object), result, &error);
    if (cleared)
        gLog.Printf("HTML engine: what the page stored is removed\n");
    else
        gLog.Warning("HTML engine: what the page stored could not be removed: %s",
                     error && error->message ? error->message : "no reason given");
    if (error)
        g_error_free(error);
    StorageHold* hold = static_cast<StorageHold*>(data);
    g_object_unref(hold->context);
    g_object_unref(hold->manager);
    delete hold;
}

// The page view of the kit's size on its engine context, with its listeners and the kit's own scripts.
bool CWebKitWpe::MakeView()
{
    // The engine starts the processes that serve a view as the view is made, and they store what the page
    // keeps: they start with the owner-only mask and keep it for good. The mask is the process's; the platform
    // layer's holder keeps the game's own files made meanwhile as they would be at any other time.
    const CPlatformOwnerOnlyFiles ownerOnly;
    static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, OnExportShm, nullptr, nullptr};
    Exportable* exportable = new Exportable;
    exportable->fdo =
        wpe_view_backend_exportable_fdo_create(&client, exportable, uint32_t(mViewWidth), uint32_t(mViewHeight));
    if (!exportable->fdo)
    {
        delete exportable;
        KitLog("The WPE fdo back-end could not make a view\n");
        return false;
    }
    exportable->kit = this;
    mExportable = exportable;
    wpe_view_backend* wpeBackend = wpe_view_backend_exportable_fdo_get_view_backend(exportable->fdo);
    WebKitWebViewBackend* backend = webkit_web_view_backend_new(
        wpeBackend,
        [](gpointer data)
        {
            Exportable* exportable = static_cast<Exportable*>(data);
            wpe_view_backend_exportable_fdo_destroy(exportable->fdo);
            delete exportable;
        },
        exportable);
    mView = webkit_web_view_new_with_context(backend, mContext);
    // WPE's view is a plain object handed over with its one reference, which the kit owns: sinking it as a
    // widget's floating reference would add a second one that nothing gives back, and the view, its back-end and
    // the back-end's sockets would outlive every release.
    if (g_object_is_floating(mView))
        g_object_ref_sink(mView);

    const WebKitColor transparent = {0.0, 0.0, 0.0, 0.0};
    webkit_web_view_set_background_color(mView, const_cast<WebKitColor*>(&transparent));
    wpe_view_backend_dispatch_set_size(wpeBackend, uint32_t(mViewWidth), uint32_t(mViewHeight));
    wpe_view_backend_add_activity_state(wpeBackend, wpe_view_activity_state_visible | wpe_view_activity_state_focused |
                                                        wpe_view_activity_state_in_window);

    g_signal_connect(mView, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(mView, "load-failed", G_CALLBACK(OnLoadFailedSignal), this);
    g_signal_connect(mView, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
    // Course files arrive only through the game's own download worker, which checks their names and sizes;
    // nothing a page (or a frame in it) offers as a download is written by the engine.
    g_signal_connect(mView, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    // A right button going down opens the engine's context menu, which this view has nowhere to show; the
    // web process would then ignore the mouse until the menu closed, which never happens. Every page's own
    // contextmenu handlers still run: this listener, in a script world of its own, only cancels the menu.
    WebKitUserScript* noMenu = webkit_user_script_new_for_world(
        "window.addEventListener('contextmenu', function (e) { e.preventDefault(); });",
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "zel-no-menu", nullptr,
        nullptr);
    mContent = webkit_web_view_get_user_content_manager(mView);
    webkit_user_content_manager_add_script(mContent, noMenu);
    webkit_user_script_unref(noMenu);
    // The engine's own load events wait for every picture and inner frame: a document counts as shown once
    // it has been parsed, which a script of the kit's own world reports. Only that world has the handler, so
    // no page can report for it.
    g_signal_connect(mContent, "script-message-received::zelDocumentReady", G_CALLBACK(OnDocumentReadyMessage), this);
    webkit_user_content_manager_register_script_message_handler_in_world(mContent, kDocumentReadyHandler, kWatchWorld);
    WebKitUserScript* ready = webkit_user_script_new_for_world(
        "document.addEventListener('DOMContentLoaded', function () {"
        " window.webkit.messageHandlers.zelDocumentReady.postMessage(String(location.href)); });",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWatchWorld, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(mContent, ready);
    webkit_user_script_unref(ready);
    // The page's window.close(): there is no window to close, and the engine stops the page's loads.
    g_signal_connect(mView, "close", G_CALLBACK(OnClose), this);
    mCancel = g_cancellable_new();
    mCommitted = false;
    mCheckOut = false;
    mDrawnSinceCommit = false;
    mReadyWaiting = false;
    mParsedSinceCommit = false;

    mPixels.assign(size_t(mViewWidth) * size_t(mViewHeight) * 4, 0);
    mWidth = mViewWidth;
    mHeight = mViewHeight;
    mStride = mViewWidth * 4;
    mNewFrame = false;
    mHeldButtons = 0;
    mPointerX = mPointerY = 0;
    return true;
}

void CWebKitWpe::ReleaseView()
{
    if (mCancel)
    {
        g_cancellable_cancel(mCancel);
        g_object_unref(mCancel);
        mCancel = nullptr;
    }
    if (mContent)
    {
        g_signal_handlers_disconnect_by_data(mContent, this);
        webkit_user_content_manager_unregister_script_message_handler_in_world(mContent, kDocumentReadyHandler,
                                                                               kWatchWorld);
        mContent = nullptr;
    }
    if (mView)
    {
        g_signal_handlers_disconnect_by_data(mView, this);
        // A web process whose page runs a script for ever would never hear that its view went: it ends here.
        webkit_web_view_terminate_web_process(mView);
        mExportable->kit = nullptr;
        mExportable = nullptr;
        g_object_unref(mView);  // the exportable back-end goes with the view
        mView = nullptr;
    }
    mEndedForRoom = false;
    mCommitted = false;
    mCheckOut = false;
    mDrawnSinceCommit = false;
    mReadyWaiting = false;
    mParsedSinceCommit = false;
}

bool CWebKitWpe::RemakeView(IWebKitListener* listener)
{
    if (!mContext)
        return false;
    // The view that goes is cut off from the kit (its signals, its scripts, its frames) before the new one
    // reports: nothing of it reaches the new view's listener.
    ReleaseView();
    mListener = listener;
    // A page whose storing passed the floor stores in memory from now on: the engine's context goes with its
    // storage on the disc.
    if (mStorageOnDisc && mStorageRefused)
    {
        ReleaseContext();
        MakeContext(false);
    }
    if (MakeView())
        return true;
    KitLog("The page view could not be made again\n");
    return false;
}

void CWebKitWpe::Destroy()
{
    ReleaseView();
    ReleaseContext();
    if (mPushed)
    {
        // Let the engine finish what the releases started (closing its connections) before the context is
        // left alone until the next Create.
        for (int i = 0; i < kMaxDispatchesPerUpdate && g_main_context_iteration(sContext, FALSE); ++i)
        {
        }
        g_main_context_pop_thread_default(sContext);
        mPushed = false;
    }
    for (size_t i = 0; i < mLogHandlers.size(); ++i)
        g_log_remove_handler(kLogDomains[i], mLogHandlers[i]);
    mLogHandlers.clear();
    FlushLogs();
    mListener = nullptr;
    mPixels.clear();
    mPixels.shrink_to_fit();
    mNewFrame = false;
}

void CWebKitWpe::Load(const char* url)
{
    if (mView && url)
        webkit_web_view_load_uri(mView, url);
}

void CWebKitWpe::Update()
{
    if (!mPushed)
        return;
    for (int i = 0; i < kMaxDispatchesPerUpdate && g_main_context_iteration(sContext, FALSE); ++i)
    {
    }
    CheckStorageRoom();
    CheckAnswers();
    FlushLogs();
}

void CWebKitWpe::CheckAnswers()
{
    if (!mView || !mCommitted || mCheckOut || g_get_monotonic_time() - mCheckAnswered < kCheckIntervalUs)
        return;
    mCheckOut = true;
    mCheckSent = g_get_monotonic_time();
    webkit_web_view_run_javascript_in_world(mView, "0", kWatchWorld, mCancel, OnCheckDone, this);
}

void CWebKitWpe::OnCheckDone(GObject* object, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    WebKitJavascriptResult* js =
        webkit_web_view_run_javascript_in_world_finish(WEBKIT_WEB_VIEW(object), result, &error);
    if (js)
        webkit_javascript_result_unref(js);
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error)
        g_error_free(error);
    if (cancelled)
        return;  // the kit that asked may be gone
    // Any answer counts, an error as well: the web process is there to give it (a crash is told apart).
    CWebKitWpe* self = static_cast<CWebKitWpe*>(data);
    self->mCheckOut = false;
    self->mCheckAnswered = g_get_monotonic_time();
}

float CWebKitWpe::UnansweredSeconds()
{
    if (!mCheckOut)
        return 0.0f;
    return float(double(g_get_monotonic_time() - mCheckSent) / 1e6);
}

bool CWebKitWpe::TakeFrame(WebKitFrame& frame)
{
    if (!mNewFrame)
        return false;
    mNewFrame = false;
    frame.pixels = mPixels.data();
    frame.width = mWidth;
    frame.height = mHeight;
    frame.stride = mStride;
    return true;
}

// Called from inside Update when the web process has finished a frame.
void CWebKitWpe::OnExportShm(void* data, wpe_fdo_shm_exported_buffer* exported)
{
    Exportable* exportable = static_cast<Exportable*>(data);
    CWebKitWpe* self = exportable->kit;
    wl_shm_buffer* buffer = wpe_fdo_shm_exported_buffer_get_shm_buffer(exported);
    if (self && buffer)
    {
        const uint32_t format = wl_shm_buffer_get_format(buffer);
        const int width = wl_shm_buffer_get_width(buffer);
        const int height = wl_shm_buffer_get_height(buffer);
        const int stride = wl_shm_buffer_get_stride(buffer);
        if ((format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888) && width > 0 && height > 0 &&
            stride >= width * 4)
        {
            self->mPixels.resize(size_t(stride) * size_t(height));
            wl_shm_buffer_begin_access(buffer);
            std::memcpy(self->mPixels.data(), wl_shm_buffer_get_data(buffer), self->mPixels.size());
            wl_shm_buffer_end_access(buffer);
            if (format == WL_SHM_FORMAT_XRGB8888)
                for (int y = 0; y < height; ++y)
                {
                    uint8_t* row = self->mPixels.data() + size_t(y) * size_t(stride);
                    for (int x = 0; x < width; ++x)
                        row[x * 4 + 3] = 0xFF;
                }
            self->mWidth = width;
            self->mHeight = height;
            self->mStride = stride;
            self->mNewFrame = true;
            self->mDrawnSinceCommit = true;
            if (self->mReadyWaiting)
            {
                self->mReadyWaiting = false;
                if (self->mListener)
                    self->mListener->OnDocumentReady(self->mReadyUrl.c_str());
            }
        }
        else if (!self->mWarnedFormat)
        {
            self->mWarnedFormat = true;
            Zek::CStrL line;
            line.Format("Frame dropped: shared-memory format %u, %d x %d, stride %d\n", format, width, height, stride);
            self->KitLog(line.GetBuffer());
        }
    }
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(exportable->fdo, exported);
    wpe_view_backend_exportable_fdo_dispatch_frame_complete(exportable->fdo);
}

void CWebKitWpe::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    CWebKitWpe* self = static_cast<CWebKitWpe*>(data);
    if (!self->mListener)
        return;
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED)
        self->mListener->OnLoadStarted(uri ? uri : "");
    else if (event == WEBKIT_LOAD_COMMITTED)
    {
        if (!self->mCommitted)
            self->mCheckAnswered = g_get_monotonic_time();
        self->mCommitted = true;
        // Whatever the view drew so far was of the document before.
        self->mDrawnSinceCommit = false;
        self->mReadyWaiting = false;
        self->mParsedSinceCommit = false;
        self->mListener->OnLoadCommitted(uri ? uri : "");
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
        WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
        const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
        if (status >= 400 && self->mListener)
            self->mListener->OnErrorStatus(uri ? uri : "", int(status));
    }
    else if (event == WEBKIT_LOAD_FINISHED)
        self->mListener->OnLoadFinished(uri ? uri : "");
}

gboolean CWebKitWpe::OnLoadFailedSignal(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
{
    CWebKitWpe* self = static_cast<CWebKitWpe*>(data);
    // Broken off rather than failed: a newer load replaced it. An answer the view refused to show (a download,
    // a type it cannot show) is a load that came to nothing: there is no newer load to wait for.
    const bool interrupted = error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    const bool refusedAnswer = error && g_error_matches(error, WEBKIT_POLICY_ERROR,
                                                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    const char* why = refusedAnswer             ? "its answer is a download, not a page"
                      : error && error->message ? error->message
                                                : "";
    if (self->mListener)
        self->mListener->OnLoadFailed(uri ? uri : "", why, interrupted);
    // Handled: the engine's own error page would be drawn over the game.
    return TRUE;
}

void CWebKitWpe::OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    CWebKitWpe* self = static_cast<CWebKitWpe*>(data);
    if (self->mEndedForRoom && reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    {
        self->mEndedForRoom = false;
        self->KitLog("The web process was ended: the page's storing took the disc below the game's floor\n");
        self->ViewGone("it stored more than the disc has room for beside the game's saves and logs");
        return;
    }
    self->KitLog(reason == WEBKIT_WEB_PROCESS_CRASHED ? "The web process crashed\n"
                 : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                     ? "The web process was ended: it exceeded its memory limit\n"
                     : "The web process was ended\n");
    self->ViewGone(reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "its web process crashed or was killed"
                   : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "its web process exceeded its memory limit"
                                                                        : "its web process was ended");
}

void CWebKitWpe::OnClose(WebKitWebView*, gpointer data)
{
    CWebKitWpe* self = static_cast<CWebKitWpe*>(data);
    self->KitLog("The page closed its window\n");
    self->ViewGone("the page closed its window");
}

void CWebKitWpe::ViewGone(const char* why)
{
    // A check still out would never be answered by the process that went.
    mCheckOut = false;
    mCommitted = false;
    mReadyWaiting = false;
    mParsedSinceCommit = false;
    if (mListener)
        mListener->OnViewGone(why);
}

void CWebKitWpe::OnDocumentReadyMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    CWebKitWpe* self = static_cast<CWebKitWpe*>(data);
    gchar* url = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    // A "javascript:" address's result replaces the document without a load the engine reports: the kit's
    // script of the new document tells it parsed once more.
    if (self->mParsedSinceCommit)
    {
        self->mReadyWaiting = false;
        if (self->mListener)
            self->mListener->OnDocumentReplaced(url ? url : "");
        g_free(url);
        return;
    }
    self->mParsedSinceCommit = true;
    // Told once the document has been drawn as well (OnExportShm).
    if (self->mDrawnSinceCommit)
    {
        if (self->mListener)
            self->mListener->OnDocumentReady(url ? url : "");
    }
    else
    {
        self->mReadyWaiting = true;
        self->mReadyUrl = url ? url : "";
    }
    g_free(url);
}

// "scheme://host[:port]" of an address, for the log lines; "an unknown page" when it has none.
std::string OriginOf(const char* uri)
{
    std::string text = "an unknown page";
    WebKitSecurityOrigin* origin = uri && uri[0] ? webkit_security_origin_new_for_uri(uri) : nullptr;
    if (origin)
    {
        gchar* name = webkit_security_origin_to_string(origin);
        if (name)
            text = name;
        g_free(name);
        webkit_security_origin_unref(origin);
    }
    return text;
}

void LogRefusedDownload(WebKitWebView* view, const char* uri)
{
    gLog.Warning("HTML engine: a download of %s asked for by the page of %s was refused (course files come only "
                 "through the game's downloads)",
                 OriginOf(uri).c_str(), OriginOf(view ? webkit_web_view_get_uri(view) : nullptr).c_str());
}

// An answer the engine would store rather than show (an attachment, or a type it cannot show) is ignored.
gboolean CWebKitWpe::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;  // the engine's own handling
    WebKitResponsePolicyDecision* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    while (disposition && (*disposition == ' ' || *disposition == '\t'))
        ++disposition;
    const bool attachment = disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
    if (!attachment && webkit_response_policy_decision_is_mime_type_supported(answer))
    {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    LogRefusedDownload(view, response ? webkit_uri_response_get_uri(response) : nullptr);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Any other way to a download (a link with "download", a script's request) ends here, before a byte is
// stored; the destination the engine would then ask for is never given.
void CWebKitWpe::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    WebKitURIRequest* request = webkit_download_get_request(download);
    LogRefusedDownload(webkit_download_get_web_view(download), request ? webkit_uri_request_get_uri(request) : nullptr);
    g_signal_connect(download, "decide-destination",
                     G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean
                                {
                                    webkit_download_cancel(d);
                                    return TRUE;
                                }),
                     nullptr);
    webkit_download_cancel(download);
}

void CWebKitWpe::Pointer(wpe_input_pointer_event_type type, int x, int y, uint32_t button, uint32_t state)
{
    if (!mView)
        return;
    wpe_input_pointer_event event = {};
    event.type = type;
    event.time = NowMs();
    event.x = x;
    event.y = y;
    event.button = button;
    event.state = state;
    event.modifiers = mHeldButtons;
    mPointerX = x;
    mPointerY = y;
    wpe_view_backend_dispatch_pointer_event(webkit_web_view_backend_get_wpe_backend(webkit_web_view_get_backend(mView)),
                                            &event);
}

// libwpe numbers the buttons as the Linux input codes from BTN_LEFT on: 1 left, 2 right, 3 middle.
uint32_t WpeButton(WebMouseButton button)
{
    return button == WEB_BUTTON_LEFT ? 1 : button == WEB_BUTTON_RIGHT ? 2 : 0;
}

uint32_t WpeButtonModifier(WebMouseButton button)
{
    return button == WEB_BUTTON_LEFT    ? wpe_input_pointer_modifier_button1
           : button == WEB_BUTTON_RIGHT ? wpe_input_pointer_modifier_button2
                                        : 0;
}

void CWebKitWpe::MouseDown(int x, int y, WebMouseButton button)
{
    if (!WpeButton(button))
        return;
    mHeldButtons |= WpeButtonModifier(button);
    Pointer(wpe_input_pointer_event_type_button, x, y, WpeButton(button), 1);
}

void CWebKitWpe::MouseUp(int x, int y, WebMouseButton button)
{
    if (!WpeButton(button))
        return;
    mHeldButtons &= ~WpeButtonModifier(button);
    Pointer(wpe_input_pointer_event_type_button, x, y, WpeButton(button), 0);
}

void CWebKitWpe::MouseMove(int x, int y, WebMouseButton button)
{
    // The host knows which button is down; trust it over what this side saw pressed.
    mHeldButtons = WpeButtonModifier(button);
    Pointer(wpe_input_pointer_event_type_motion, x, y, 0, 0);
}

void CWebKitWpe::Scroll(int dx, int dy)
{
    if (!mView)
        return;
    // libwpe's axes count the other way round from the page: a positive value scrolls up (or left).
    wpe_input_axis_2d_event event = {};
    event.base.type =
        wpe_input_axis_event_type(wpe_input_axis_event_type_mask_2d | wpe_input_axis_event_type_motion_smooth);
    event.base.time = NowMs();
    event.base.x = mPointerX;  // the wheel turns what is under the pointer
    event.base.y = mPointerY;
    event.x_axis = -double(dx);
    event.y_axis = -double(dy);
    wpe_view_backend_dispatch_axis_event(webkit_web_view_backend_get_wpe_backend(webkit_web_view_get_backend(mView)),
                                         &event.base);
}

void CWebKitWpe::SendKey(uint32_t keysym, bool down)
{
    wpe_input_keyboard_event event = {};
    event.time = NowMs();
    event.key_code = keysym;
    event.pressed = down;
    // The hardware code gives the event's "code"; the default keymap knows it for most keys.
    wpe_input_xkb_keymap_entry* entries = nullptr;
    uint32_t count = 0;
    wpe_input_xkb_context* xkb = wpe_input_xkb_context_get_default();
    if (xkb && wpe_input_xkb_context_get_keymap(xkb))  // no keymap without the XKB data files
        wpe_input_xkb_context_get_entries_for_key_code(xkb, keysym, &entries, &count);
    if (entries && count > 0)
        event.hardware_key_code = entries[0].hardware_key_code;
    free(entries);
    wpe_view_backend_dispatch_keyboard_event(
        webkit_web_view_backend_get_wpe_backend(webkit_web_view_get_backend(mView)), &event);
}

void CWebKitWpe::Key(uint32_t keysym, bool down)
{
    if (mView && keysym != 0)
        SendKey(keysym, down);
}

void CWebKitWpe::Text(const char* utf8)
{
    if (!mView || !utf8)
        return;
    if (!g_utf8_validate(utf8, -1, nullptr))
    {
        KitLog("Typed text that is not UTF-8 was dropped\n");
        return;
    }
    for (const char* p = utf8; *p; p = g_utf8_next_char(p))
    {
        const gunichar c = g_utf8_get_char(p);
        uint32_t keysym;
        switch (c)
        {
        case '\r':
        case '\n':
            keysym = 0xff0d;  // Return
            break;
        case '\t':
            keysym = 0xff09;  // Tab
            break;
        case '\b':
            keysym = 0xff08;  // BackSpace
            break;
        default:
            keysym = wpe_unicode_to_key_code(c);
            break;
        }
        if (keysym == 0)
            continue;
        SendKey(keysym, true);
        SendKey(keysym, false);
    }
}

void CWebKitWpe::Evaluate(const char* script)
{
    if (mView && script)
        webkit_web_view_run_javascript(mView, script, mCancel, OnScriptDone, this);
}

void CWebKitWpe::OnScriptDone(GObject* object, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    WebKitJavascriptResult* js = webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    {
        // The kit that asked may be gone.
        g_error_free(error);
        return;
    }
    CWebKitWpe* self = static_cast<CWebKitWpe*>(data);
    if (js)
    {
        gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(js));
        if (self->mListener)
            self->mListener->OnScriptResult(text ? text : "");
        g_free(text);
        webkit_javascript_result_unref(js);
    }
    else
    {
        if (self->mListener)
            self->mListener->OnScriptResult(error && error->message ? error->message : "");
    }
    if (error)
        g_error_free(error);
}

bool CWebKitWpe::SetInspector(bool on)
{
    if (on)
        KitLog("The page inspector is not available with WPE WebKit\n");
    return false;
}

void CWebKitWpe::OnGLibLog(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
{
    CWebKitWpe* self = static_cast<CWebKitWpe*>(data);
    const char* kind = (level & G_LOG_LEVEL_ERROR)      ? "error"
                       : (level & G_LOG_LEVEL_CRITICAL) ? "critical"
                       : (level & G_LOG_LEVEL_WARNING)  ? "warning"
                                                        : "message";
    std::string line = std::string(domain ? domain : "") + " " + kind + ": " + (message ? message : "") + "\n";
    // A fatal message ends the program when this returns, before Update could pass it on.
    if (level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL))
        gLog.Error("HTML engine: %s %s: %s", domain ? domain : "", kind, message ? message : "");
    std::lock_guard<std::mutex> hold(self->mLogLock);
    self->mLogLines.push_back(std::move(line));
}

void CWebKitWpe::KitLog(const char* text)
{
    std::lock_guard<std::mutex> hold(mLogLock);
    mLogLines.emplace_back(text);
}

void CWebKitWpe::FlushLogs()
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(mLogLock);
        lines.swap(mLogLines);
    }
    if (mListener)
        for (const std::string& line : lines)
            mListener->OnKitLog(line.c_str());
}

}  // namespace

IWebKit* WebKit_CreateWpe()
{
    return new CWebKitWpe();
}
