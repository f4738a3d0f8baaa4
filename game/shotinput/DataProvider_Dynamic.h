#pragma once
// The provider of interface plug-ins (HARDWARE_SARVO): shared libraries in the folder "Interfaces" under
// the current directory that follow the plug-in contract (PluginContract.h).
//
// Init probes every "*.so" there for its identity and unloads it again; SelectInterface binds the first
// one whose product name matches, registers the provider's shot and status callbacks and initialises it.
// The provider's operations are then forwarded to the plug-in's exports. Plug-ins are expected to call
// the callbacks only from inside their own calls; what a plug-in reports from another thread is held
// back and handed over on the main thread after its next call, so the queues, the status lines and the
// debug texts only ever change on the main thread.
//
// Console variable: sarvo_update (bool): reload the SV tweak table on the next frame.

#include "engine/core/ConsoleVar.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"

// One library found in "Interfaces".
struct DynamicInterface
{
    Zek::CStr path;         // "Interfaces/" + file name
    Zek::CStr productName;  // "Error: " + file name when the library did not load
    Zek::CStr manufacturer;
    Zek::CStr version;  // ProductVersion as "%d . %d"
    uint8_t error = 0;  // 1 when the library did not load
};

class CDataProvider_Dynamic : public IDataProviderInterface
{
public:
    CDataProvider_Dynamic() = default;
    // Unloads a bound plug-in (after its DeInit).
    ~CDataProvider_Dynamic() override;

    // Probes the libraries, pushes status 3 and reads the SV tweak table. Always true.
    bool Init() override;
    // The plug-in stays bound until the provider is deleted.
    void DeInit() override {}
    void Update(float dt) override;
    void TestShot(float value) override;
    void SetLaunchAngle(float degrees) override;
    // Passed to the plug-in; always discards a waiting shot; "club" also sets the club index.
    bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override;
    bool SetFloatParam(const Zek::CStr& name, const float* value) override;
    // state := 3; the text names the plug-in's connection state.
    void GetStatusText(Zek::CStr& text, int& state, int& b, int& c) override;
    void AutoTestShot(float distance, bool flag) override;

    // Passed through to the plug-in's optional exports; the defaults when it lacks them.
    virtual int NumberOfInterfaces(int kind);
    virtual Zek::CStr GetInterface(int a, int b, void* p);
    virtual Zek::CStr GetInterfaceOption(int a, int b, void* p);
    virtual bool HasInterfaceOption(int a, const Zek::CStr& name);
    virtual void SetInterfaceValue(int a, int b, const Zek::CStr& value);
    // For a data-block message (kCopyDataMessage) lParam goes to the plug-in's WinProc. Always 0.
    virtual intptr_t WinProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // width 640, height 480, and the plug-in's buffer or null.
    virtual void* GetFrameBuffer(int a, int b, int* width, int* height);
    virtual void GetSrcInfo(int a, void* p);

    // Binds the first listed plug-in with that product name; its index, or -1 when none matches.
    int SelectInterface(const Zek::CStr& productName) override;
    // Probes (probeOnly) or binds the library at path; a bound library is released first.
    void LoadInterface(const Zek::CStr& path, bool probeOnly);
    void LoadTweakTable();

    const Zek::TArray<DynamicInterface>& GetInterfaces() const;
    int GetSelectedIndex() const;
    int GetClubIndex() const;
    float GetSpeedFactor(int club) const;
    // Milliseconds to wait after a bound plug-in's DeInit before it is unloaded (1000).
    static int sUnloadPauseMs;

private:
    void HandOverCallbacks();
};

extern CConsoleVar sarvo_update;
