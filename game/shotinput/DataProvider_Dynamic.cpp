/*
 * Keeps at most one shared library loaded and drives it through function pointers looked up by
 * name. The state sits in the file-wide gDyn: the list of probed libraries, the bound one with its
 * entry points, the speed factors and the queue of reports. Init fills the list, SelectInterface
 * turns a product name into a path, and LoadInterface swaps the bound library for the one at that
 * path. Reports flow the other way: the two callbacks copy them into gDyn.pending under a lock,
 * and HandOverCallbacks turns them into shots, statuses and texts. Methods such as Update,
 * TestShot and SetParam therefore call it right after the plug-in returns.
 */
#include "game/shotinput/DataProvider_Dynamic.h"

#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "game/shotinput/CopyDataChannel.h"
#include "game/shotinput/PluginContract.h"
#include "game/shotinput/ProviderFiles.h"
#include "game/shotinput/ShotInputHost.h"
#include "game/shotinput/ShotInputSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

CConsoleVar sarvo_update("sarvo_update", false);

int CDataProvider_Dynamic::sUnloadPauseMs = 1000;

namespace
{
// The entry points of the loaded library. A null pointer means that the library lacks the export,
// so callers test before they call. The pointers lead into the library's code and are reset as a
// whole whenever it is closed.
struct PluginEntries
{
    PluginVersionFn Version = nullptr;
    PluginProductNameFn ProductName = nullptr;
    PluginManufacturerFn Manufacturer = nullptr;
    PluginProductVersionFn ProductVersion = nullptr;
    PluginInitFn Init = nullptr;
    PluginDeInitFn DeInit = nullptr;
    PluginUpdateFn Update = nullptr;
    PluginGetStatusFn GetStatus = nullptr;
    PluginSetWritePathFn SetWritePath = nullptr;
    PluginWinProcFn WinProc = nullptr;
    PluginSetStrFn SetStr = nullptr;
    PluginSetFloatFn SetFloat = nullptr;
    void* GetStr = nullptr;
    PluginSetShotCallbackFn SetShotCallback = nullptr;
    PluginNumberOfInterfacesFn NumberOfInterfaces = nullptr;
    PluginGetInterfaceFn GetInterface = nullptr;
    PluginGetInterfaceOptionFn GetInterfaceOption = nullptr;
    PluginHasInterfaceOptionFn HasInterfaceOption = nullptr;
    PluginSetInterfaceValueFn SetInterfaceValue = nullptr;
    void* GetClubData = nullptr;
    PluginSetStatusCallbackFn SetStatusCallback = nullptr;
    PluginGetFrameBufferFn GetFrameBuffer = nullptr;
    PluginGetSrcInfoFn GetSrcInfo = nullptr;
};

// What a plug-in reported, waiting for the main thread.
struct PendingCallback
{
    bool isShot = false;
    ShotLaunchData launch{};
    ShotClubData club{};
    StatusMessage status{};
};

// Shared by all instances, because the plug-in callbacks carry no pointer to a provider. The
// provider that ran Init last counts as the owner.
struct DynamicState
{
    CDataProvider_Dynamic* provider = nullptr;
    void* library = nullptr;
    PluginEntries entries;
    Zek::TArray<DynamicInterface> interfaces;
    // Index into interfaces, -1 while none is selected. The forwarding of frames, shots and
    // parameters depends on it as well as on the export.
    int selected = -1;
    Zek::CStr requestedName;
    float speedFactors[kClubCount];
    // Stays 7 until a "club" parameter arrives. It is stored as received, so GetSpeedFactor checks
    // the range.
    int club = 7;
    Zek::CStr statusTexts[2];
    int shotCounter = 0;

    // Guards pending alone; the other fields have no lock and belong to the main thread.
    std::mutex pendingLock;
    std::vector<PendingCallback> pending;
};

DynamicState gDyn;

// Needs an open library in gDyn.library. A missing name gives null, which marks the export as
// absent.
template <typename Fn>
void Lookup(Fn& fn, const char* name)
{
    fn = reinterpret_cast<Fn>(dlsym(gDyn.library, name));
}

// May run on a thread of the plug-in, so it does no more than copy and queue. The copy frees the
// plug-in to reuse its records once the call returns. A null record leaves that half of the
// callback zeroed.
void OnPluginShot(const ShotLaunchData* launch, const ShotClubData* club)
{
    PendingCallback callback;
    callback.isShot = true;
    if (launch)
        std::memcpy(&callback.launch, launch, sizeof(ShotLaunchData));
    if (club)
        std::memcpy(&callback.club, club, sizeof(ShotClubData));
    std::lock_guard<std::mutex> lock(gDyn.pendingLock);
    gDyn.pending.push_back(callback);
}

void OnPluginStatus(const StatusMessage* message)
{
    if (!message)
        return;
    PendingCallback callback;
    callback.status.kind = message->kind;
    callback.status.value = message->value;
    // The text is taken only up to its terminator, and never beyond the record.
    const void* end = std::memchr(message->text, 0, sizeof(message->text));
    // Text "OK" with a zero at offset 2 gives length 2. Without a terminator, the last byte of the
    // field is given up so that the zero written below still fits.
    const size_t length =
        end ? static_cast<size_t>(static_cast<const char*>(end) - message->text) : sizeof(message->text) - 1;
    std::memcpy(callback.status.text, message->text, length);
    callback.status.text[length] = 0;
    std::lock_guard<std::mutex> lock(gDyn.pendingLock);
    gDyn.pending.push_back(callback);
}

// Does nothing when no library is open, so probing a row of libraries costs no pause. Otherwise it
// blocks the calling thread for sUnloadPauseMs.
void ReleaseLibrary()
{
    if (!gDyn.library)
        return;
    if (gDyn.entries.DeInit)
        gDyn.entries.DeInit();
    // The pause has to lie between DeInit and dlclose: plug-in code still running on another
    // thread would crash once the library is unmapped.
    SleepMs(CDataProvider_Dynamic::sUnloadPauseMs);
    dlclose(gDyn.library);
    gDyn.library = nullptr;
    gDyn.entries = PluginEntries();
}
}  // namespace

// An instance that does not own the state leaves it alone; otherwise deleting an old provider
// would unload the plug-in of its successor.
CDataProvider_Dynamic::~CDataProvider_Dynamic()
{
    if (gDyn.provider != this)
        return;
    if (gDyn.library)
    {
        if (gDyn.entries.DeInit)
            gDyn.entries.DeInit();
        dlclose(gDyn.library);
        gDyn.library = nullptr;
        gDyn.entries = PluginEntries();
    }
    gDyn.selected = -1;
    gDyn.provider = nullptr;
    // Cleared after DeInit, so that reports made during shutdown do not reach the next provider.
    std::lock_guard<std::mutex> lock(gDyn.pendingLock);
    gDyn.pending.clear();
}

bool CDataProvider_Dynamic::Init()
{
    gDyn.provider = this;
    Zek::TArray<Zek::CStrL> files;
    FindFiles("Interfaces", "*.so", true, &files, nullptr, 0);
    // The file system's order differs between machines; "the first plug-in" must not.
    std::vector<std::string> paths;
    for (const Zek::CStrL& path : files)
        paths.emplace_back(path.GetBuffer());
    // Byte order, so "Interfaces/B.so" comes before "Interfaces/a.so". SelectInterface takes the
    // first match, which makes this order decide between libraries with the same product name.
    std::sort(paths.begin(), paths.end());
    gDyn.interfaces.Clear();
    gDyn.selected = -1;
    for (const std::string& path : paths)
        LoadInterface(Zek::CStr(path.c_str()), true);
    PushStatus(PROVIDER_STATUS_NOT_READY);
    // Static storage starts the factors at 0, which as a factor would cancel the ball speed. They
    // are set to 1.0 before the table is read over them.
    for (float& factor : gDyn.speedFactors)
        factor = 1.0f;
    LoadTweakTable();
    return true;
}

// Probing adds a record to the list and closes the library again; binding leaves it open with its
// entry points filled. A failed bind sets selected to -1, which SelectInterface then returns. A
// successful bind does not touch selected, so the caller sets it.
void CDataProvider_Dynamic::LoadInterface(const Zek::CStr& path, bool probeOnly)
{
    ReleaseLibrary();

    // RTLD_NOW resolves the symbols here, so a library with unresolved functions fails now and not
    // at a later call. RTLD_LOCAL keeps its names out of the lookup of other libraries, which
    // matters because plug-ins share export names.
    gDyn.library = dlopen(path.GetBuffer(), RTLD_NOW | RTLD_LOCAL);
    if (!gDyn.library)
    {
        // dlerror clears the message as it returns it, so it is called once and the result kept.
        const char* reason = dlerror();
        gLog.Warning("Interface %s did not load: %s", path.GetBuffer(), reason ? reason : "");
        if (probeOnly)
        {
            // A library that cannot be opened still gets a record, so the list shows it. One that
            // opens but lacks an identity export is logged and gets none.
            DynamicInterface record;
            record.path = path;
            record.productName = "Error: ";
            record.productName += path.GetFileName();
            record.error = 1;
            gDyn.interfaces.Add(record);
        }
        else
        {
            gDyn.selected = -1;
        }
        return;
    }

    PluginEntries& e = gDyn.entries;
    Lookup(e.Version, "Version");
    Lookup(e.ProductName, "ProductName");
    Lookup(e.Manufacturer, "Manufacturer");
    Lookup(e.ProductVersion, "ProductVersion");
    const bool identified = e.Version && e.ProductName && e.Manufacturer && e.ProductVersion;
    if (!identified)
    {
        gLog.Warning("Interface %s lacks the identity exports", path.GetBuffer());
        dlclose(gDyn.library);
        gDyn.library = nullptr;
        e = PluginEntries();
        if (!probeOnly)
            gDyn.selected = -1;
        return;
    }

    int major = 0;
    int minor = 0;
    e.Version(&major, &minor);
    const char* product = e.ProductName();
    const char* manufacturer = e.Manufacturer();

    if (probeOnly)
    {
        DynamicInterface record;
        record.path = path;
        // The record must own copies of these texts, since the plug-in's strings may vanish with
        // dlclose below.
        record.productName = product ? product : "";
        record.manufacturer = manufacturer ? manufacturer : "";
        // Reuses the two variables, replacing the contract version with the product's own: 2 and 5
        // become "2 . 5".
        e.ProductVersion(&major, &minor);
        record.version.Format("%d . %d", major, minor);
        gDyn.interfaces.Add(record);
        dlclose(gDyn.library);
        gDyn.library = nullptr;
        e = PluginEntries();
        return;
    }

    Lookup(e.Init, "Init");
    Lookup(e.DeInit, "DeInit");
    Lookup(e.Update, "Update");
    Lookup(e.GetStatus, "GetStatus");
    Lookup(e.SetWritePath, "SetWritePath");
    Lookup(e.WinProc, "WinProc");
    Lookup(e.SetStr, "SetStr");
    Lookup(e.SetFloat, "SetFloat");
    Lookup(e.GetStr, "GetStr");
    Lookup(e.SetShotCallback, "SetShotCallback");
    Lookup(e.NumberOfInterfaces, "NumberOfInterfaces");
    Lookup(e.GetInterface, "GetInterface");
    Lookup(e.GetInterfaceOption, "GetInterfaceOption");
    Lookup(e.HasInterfaceOption, "HasInterfaceOption");
    Lookup(e.SetInterfaceValue, "SetInterfaceValue");
    Lookup(e.GetClubData, "GetClubData");
    Lookup(e.SetStatusCallback, "SetStatusCallback");
    Lookup(e.GetFrameBuffer, "GetFrameBuffer");
    Lookup(e.GetSrcInfo, "GetSrcInfo");

    // The callbacks are registered before Init, so that what the plug-in reports while starting is
    // caught. HandOverCallbacks below then delivers it.
    if (e.SetShotCallback)
        e.SetShotCallback(OnPluginShot);
    if (e.SetStatusCallback)
        e.SetStatusCallback(OnPluginStatus);
    if (e.Init)
    {
        // Has to precede Init, so that the plug-in knows where it may write when it starts.
        if (e.SetWritePath)
            e.SetWritePath(Zek::gWriteRoot.GetBuffer());
        e.Init();
    }
    HandOverCallbacks();
}

int CDataProvider_Dynamic::SelectInterface(const Zek::CStr& productName)
{
    // Kept even when nothing matches, because GetStatusText names it in its message.
    gDyn.requestedName = productName;
    for (int i = 0; i < gDyn.interfaces.Count(); ++i)
    {
        const DynamicInterface& record = gDyn.interfaces[i];
        // Records with an error are passed over, so asking for an "Error: " name binds nothing.
        if (record.error == 0 && record.productName == productName)
        {
            gDyn.selected = i;
            const Zek::CStr path = record.path;
            LoadInterface(path, false);
            // The trigger sensor's port is the game's setting, not one the plug-in picks for itself.
            if (gDyn.selected >= 0 && gDyn.entries.SetStr)
            {
                gDyn.entries.SetStr("serialdevice", gShotInputSettings.PluginSerialDevice.GetBuffer());
                HandOverCallbacks();
            }
            return gDyn.selected;
        }
    }
    return -1;
}

// Main thread only. Handles the reports in the order they arrived.
void CDataProvider_Dynamic::HandOverCallbacks()
{
    std::vector<PendingCallback> pending;
    {
        std::lock_guard<std::mutex> lock(gDyn.pendingLock);
        // The swap empties the queue in one step and the lock ends with the block, so a reporting
        // thread does not wait while shots are built.
        pending.swap(gDyn.pending);
    }
    for (const PendingCallback& callback : pending)
    {
        if (callback.isShot)
        {
            CShotData* shot = new CShotData();
            std::memcpy(&shot->launch, &callback.launch, sizeof(ShotLaunchData));
            std::memcpy(&shot->club, &callback.club, sizeof(ShotClubData));
            // Written after the copy, so it replaces whatever factor the plug-in supplied. Online
            // the factor is 1.0; offline it is that of the club set now, for example
            // speedFactors[7] before any club was chosen.
            shot->launch.speedFactor = gShotInputHost->IsOnline() ? 1.0f : GetSpeedFactor(gDyn.club);
            shot->valid = 1;
            shot->shotId = gDyn.shotCounter++;
            ReplaceShot(shot);
            continue;
        }
        const StatusMessage& m = callback.status;
        switch (m.kind)
        {
        case STATUS_MESSAGE_CODE:
            PushStatus(m.value);
            break;
        case STATUS_MESSAGE_ERROR_TEXT:
            ShotInput_DebugText(10.0f, "ERROR: %s", m.text);
            break;
        case STATUS_MESSAGE_LINE:
            // The value is the index into the two status lines; other values are ignored, which
            // keeps the access inside the array.
            if (m.value == 0 || m.value == 1)
                gDyn.statusTexts[m.value] = m.text;
            break;
        default:
            break;
        }
    }
}

void CDataProvider_Dynamic::Update(float dt)
{
    if (!gDyn.entries.Update)
        return;
    if (gDyn.selected >= 0)
        gDyn.entries.Update(dt);
    // Also collects what other threads reported since the last call.
    HandOverCallbacks();
    for (int slot = 0; slot < 2; ++slot)
    {
        // Sent again on each frame with a duration of 0 until the plug-in replaces the line with
        // an empty text.
        if (!gDyn.statusTexts[slot].IsEmpty())
            ShotInput_DebugText(0.0f, "State %d %s", slot, gDyn.statusTexts[slot].GetBuffer());
    }
    if (sarvo_update.GetBool())
    {
        LoadTweakTable();
        // Reset after the reload, so setting the variable once reloads the table once.
        sarvo_update.SetBool(false);
    }
}

void CDataProvider_Dynamic::TestShot(float value)
{
    if (gDyn.selected >= 0 && gDyn.entries.SetFloat)
    {
        gDyn.entries.SetFloat("shot", value);
        HandOverCallbacks();
    }
}

void CDataProvider_Dynamic::SetLaunchAngle(float degrees)
{
    if (gDyn.selected >= 0 && gDyn.entries.SetFloat)
    {
        gDyn.entries.SetFloat("angle", degrees);
        HandOverCallbacks();
    }
}

// The order matters: the plug-in gets the value first and its reports are handed over, and only
// then is the queue emptied. A shot reported in answer to the parameter is thus discarded too.
bool CDataProvider_Dynamic::SetParam(const Zek::CStr& name, const Zek::CStr& value)
{
    if (gDyn.selected >= 0 && gDyn.entries.SetStr)
    {
        gDyn.entries.SetStr(name.GetBuffer(), value.GetBuffer());
        HandOverCallbacks();
    }
    // A new parameter makes a waiting shot stale.
    Zek::TArray<CShotData*> dropped;
    {
        std::lock_guard<std::mutex> lock(mQueueLock);
        dropped = mShotQueue;
        mShotQueue.Clear();
    }
    // The pointers were moved out under the lock, so the deletes run without holding up other
    // users of the queue.
    for (CShotData* shot : dropped)
        delete shot;
    if (name == "club")
        gDyn.club = value.ToInt();
    return true;
}

bool CDataProvider_Dynamic::SetFloatParam(const Zek::CStr& name, const float* value)
{
    // A null value is skipped, and the result is still true.
    if (gDyn.selected >= 0 && gDyn.entries.SetFloat && value)
    {
        gDyn.entries.SetFloat(name.GetBuffer(), *value);
        HandOverCallbacks();
    }
    return true;
}

void CDataProvider_Dynamic::GetStatusText(Zek::CStr& text, int& state, int& b, int& c)
{
    (void)b;
    (void)c;
    state = 3;
    // Stays 0 without a GetStatus export, which then reads as no unit connection. A code outside
    // -1..2, such as 3, shows the bare name.
    int status = 0;
    if (gDyn.entries.GetStatus)
        gDyn.entries.GetStatus(&status);
    if (gDyn.selected < 0)
    {
        text.Format("Missing DLL for %s", gDyn.requestedName.GetBuffer());
        return;
    }
    const char* name = "Sarvo";
    switch (status)
    {
    case -1:
        text.Format("%s , $$Bluetoothmissing", name);
        break;
    case 0:
        text.Format("%s , $$NoUnitconnection", name);
        break;
    case 1:
        text.Format("%s , $$Unitconnected", name);
        break;
    case 2:
        text.Format("%s , $$Scanning", name);
        break;
    default:
        text = name;
        break;
    }
}

void CDataProvider_Dynamic::AutoTestShot(float distance, bool flag)
{
    (void)distance;
    (void)flag;
    // The angle goes first, so that the plug-in has it when the shot request arrives.
    SetLaunchAngle(30.0f);
    // The remainder is 0..99, which gives values from 97.5 to 97.5 + 0.05 x 99 = 102.45.
    TestShot(97.5f + 0.05f * static_cast<float>(std::rand() % 100));
}

int CDataProvider_Dynamic::NumberOfInterfaces(int kind)
{
    return gDyn.entries.NumberOfInterfaces ? gDyn.entries.NumberOfInterfaces(kind) : 0;
}

Zek::CStr CDataProvider_Dynamic::GetInterface(int a, int b, void* p)
{
    const char* text = gDyn.entries.GetInterface ? gDyn.entries.GetInterface(a, b, p) : nullptr;
    return Zek::CStr(text ? text : "");
}

Zek::CStr CDataProvider_Dynamic::GetInterfaceOption(int a, int b, void* p)
{
    const char* text = gDyn.entries.GetInterfaceOption ? gDyn.entries.GetInterfaceOption(a, b, p) : nullptr;
    return Zek::CStr(text ? text : "");
}

bool CDataProvider_Dynamic::HasInterfaceOption(int a, const Zek::CStr& name)
{
    // Without the export an option counts as present, unlike the other queries, which fall back to
    // 0, an empty text or null.
    return gDyn.entries.HasInterfaceOption ? gDyn.entries.HasInterfaceOption(a, name.GetBuffer()) : true;
}

void CDataProvider_Dynamic::SetInterfaceValue(int a, int b, const Zek::CStr& value)
{
    if (gDyn.entries.SetInterfaceValue)
        gDyn.entries.SetInterfaceValue(a, b, value.GetBuffer());
}

intptr_t CDataProvider_Dynamic::WinProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    (void)window;
    (void)wParam;
    if (message == kCopyDataMessage && gDyn.entries.WinProc)
    {
        // The message's lParam carries a pointer, which is passed on as it is; window and wParam
        // are not forwarded.
        gDyn.entries.WinProc(reinterpret_cast<void*>(lParam));
        HandOverCallbacks();
    }
    return 0;
}

void* CDataProvider_Dynamic::GetFrameBuffer(int a, int b, int* width, int* height)
{
    // The size is written even when the result is null, so callers test the pointer and not the
    // size. Either size pointer may be null.
    if (width)
        *width = 640;
    if (height)
        *height = 480;
    return gDyn.entries.GetFrameBuffer ? gDyn.entries.GetFrameBuffer(a, b) : nullptr;
}

void CDataProvider_Dynamic::GetSrcInfo(int a, void* p)
{
    if (gDyn.entries.GetSrcInfo)
        gDyn.entries.GetSrcInfo(a, p);
}

void CDataProvider_Dynamic::LoadTweakTable()
{
    TweakTable_Read("tweak_sv_v2.xml", gDyn.speedFactors, "Tweak read SV");
}

const Zek::TArray<DynamicInterface>& CDataProvider_Dynamic::GetInterfaces() const
{
    return gDyn.interfaces;
}

int CDataProvider_Dynamic::GetSelectedIndex() const
{
    return gDyn.selected;
}

int CDataProvider_Dynamic::GetClubIndex() const
{
    return gDyn.club;
}

float CDataProvider_Dynamic::GetSpeedFactor(int club) const
{
    // An invalid index gives the neutral 1.0, so a bad "club" value leaves the ball speed
    // unchanged.
    return ClubTable_IsValidIndex(club) ? gDyn.speedFactors[club] : 1.0f;
}
