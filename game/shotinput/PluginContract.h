#pragma once
// The contract between the game and an interface plug-in (a shared library in "Interfaces").
// The game looks each export up by the name below and calls it through the matching pointer type;
// the plug-in calls the game back only through the two callback types.

#include "game/shotinput/ShotBlocks.h"

#include <cstddef>
#include <cstdint>

// A status report from the plug-in, 72 bytes.
struct StatusMessage
{
    int32_t kind;   // StatusMessageKind
    int32_t value;  // the status code for kind 0, the text slot for kind 2
    char text[64];  // zero-terminated, for kinds 1 and 2
};

static_assert(sizeof(StatusMessage) == 72);
static_assert(offsetof(StatusMessage, kind) == 0);
static_assert(offsetof(StatusMessage, value) == 4);
static_assert(offsetof(StatusMessage, text) == 8);

enum StatusMessageKind : int32_t
{
    STATUS_MESSAGE_CODE = 0,        // value goes onto the game's status queue
    STATUS_MESSAGE_ERROR_TEXT = 1,  // shown as "ERROR: %s"
    STATUS_MESSAGE_LINE = 2,        // replaces the numbered status line
};

extern "C"
{
    // Both records belong to the plug-in and are valid only during the call.
    typedef void (*ShotCallback)(const ShotLaunchData* launch, const ShotClubData* club);
    // The record is valid only during the call.
    typedef void (*StatusCallback)(const StatusMessage* message);

    // Identity, valid before Init.
    typedef void (*PluginVersionFn)(int* major, int* minor);
    typedef const char* (*PluginProductNameFn)();
    typedef const char* (*PluginManufacturerFn)();
    typedef void (*PluginProductVersionFn)(int* major, int* minor);

    // Binding, lifecycle and parameters.
    typedef void (*PluginSetShotCallbackFn)(ShotCallback callback);
    typedef void (*PluginSetStatusCallbackFn)(StatusCallback callback);
    typedef void (*PluginSetWritePathFn)(const char* folder);  // the folder text ends with its separator
    typedef void (*PluginInitFn)();
    typedef void (*PluginDeInitFn)();
    typedef void (*PluginUpdateFn)(float dt);
    typedef void (*PluginGetStatusFn)(int* status);  // -1 no radio, 0 no unit, 1 connected, 2 scanning
    typedef int (*PluginSetStrFn)(const char* name, const char* value);
    typedef void (*PluginSetFloatFn)(const char* name, float value);

    // Optional exports that a plug-in may leave out.
    typedef void (*PluginWinProcFn)(void* copyData);
    typedef int (*PluginNumberOfInterfacesFn)(int);
    typedef const char* (*PluginGetInterfaceFn)(int, int, void*);
    typedef const char* (*PluginGetInterfaceOptionFn)(int, int, void*);
    typedef bool (*PluginHasInterfaceOptionFn)(int, const char* name);
    typedef void (*PluginSetInterfaceValueFn)(int, int, const char* value);
    typedef void* (*PluginGetFrameBufferFn)(int, int);
    typedef void (*PluginGetSrcInfoFn)(int, void*);
}

// Export names, in the order the game looks them up.
inline constexpr const char* kPluginExportNames[] = {
    "Version",
    "ProductName",
    "Manufacturer",
    "ProductVersion",
    "Init",
    "DeInit",
    "Update",
    "GetStatus",
    "SetWritePath",
    "WinProc",
    "SetStr",
    "SetFloat",
    "GetStr",
    "SetShotCallback",
    "NumberOfInterfaces",
    "GetInterface",
    "GetInterfaceOption",
    "HasInterfaceOption",
    "SetInterfaceValue",
    "GetClubData",
    "SetStatusCallback",
    "GetFrameBuffer",
    "GetSrcInfo",
};
