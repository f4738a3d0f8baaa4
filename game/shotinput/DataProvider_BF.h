#pragma once
// The provider of the camera-based ball-flight program (HARDWARE_BF).
//
// The provider starts the program when it is not running, sends it fixed 524-byte command blocks and
// receives its status and shot blocks, both as data-block messages: the provider sends to the program's
// window "SwingBetterPrizm" (CopyDataChannel.h), the program sends to the game window, whose listener
// (PlatformShell.h) hands each block to the window procedure on the main thread, and the shell's hook
// passes it to WindowProc while this provider is the active one. Blocks are taken only from the program's
// own process: the one this provider started, or the one that listens under the program's title; any
// other sender is logged and refused. Main thread only.
//
// Console variables (no range): debug_bf (bool) shows debug texts; shot_tweak_ballspeed (float, 1.0) is
// the speed factor of every shot from the program.

#include "engine/core/ConsoleVar.h"
#include "game/shotinput/DataProvider.h"

#include <cstdint>
#include <sys/types.h>

// The window titles by which the program and the game find each other.
extern const char* const kBfProgramTitle;
extern const char* const kBfGameTitle;

// Size of a command block, and the most of a message block that is read.
constexpr int kBfBlockSize = 524;
// Larger messages are logged and dropped unread.
constexpr uint32_t kBfMaxMessageBytes = 64 * 1024;

// The program's club code of a club index 0..24; 7 for an index outside the table.
int BF_ClubCode(int clubIndex);
// The name the provider log writes for a command code ("Unknown" for codes without one).
const char* BF_CommandName(int code);

class CDataProvider_BF : public IDataProviderInterface
{
public:
    CDataProvider_BF() = default;
    // Lets go of the module-wide state if DeInit was not called.
    ~CDataProvider_BF() override;

    // Finds the program (or starts it from the setting "BFPath") and opens the provider log "RevoRurudu".
    // Always true.
    bool Init() override;
    // Asks the program to close.
    void DeInit() override;
    void Update(float dt) override;
    // A test shot of 80 x value m/s, and StartRecording to the program.
    void TestShot(float value) override;
    bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override;
    bool SetFloatParam(const Zek::CStr& name, const float* value) override;
    // Always an empty text.
    void GetStatusText(Zek::CStr& text, int& a, int& b, int& c) override;

    // Sends one command block (codes 1 and 2 set the hand, 3 and 4 the marker, -1 stops recording).
    void SendCommand(int code);
    // A data-block message to the game window (kWindowMessageCopyData); wParam is the sender's process
    // id as the kernel reported it, lParam a WindowCopyData. Always 0.
    intptr_t WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // 0 until the first block was accepted, then 3, 4 or 6.
    int GetProtocolVersion() const { return mProtocolVersion; }
    int GetClubIndex() const;
    // The process the provider started, -1 when it started none.
    pid_t GetStartedProcess() const;

private:
    void SendBlock(int command, uint8_t hand, uint8_t marker, bool distances, bool stance);
    void OnShotMessage(const uint8_t* block);

    int mProtocolVersion = 0;
    bool mStarted = false;
    float mBallReadyTimer = 0.0f;
};

extern CConsoleVar debug_bf;
extern CConsoleVar shot_tweak_ballspeed;
