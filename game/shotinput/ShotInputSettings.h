#pragma once
// The shot input's own settings: where the serial sensor and the smartphone app are reached. They live
// in "settings.xml" beside the shell's settings (ShotInputSettings_Read / _Write take its root element);
// every value starts at the default below, which is what the game uses without a settings file.

#include "engine/core/Str.h"

namespace Zek
{
class CXmlNode;
}

struct ShotInputSettings
{
    // The outside ball-flight program that the ball-flight provider starts.
    Zek::CStrL BFPath = "C:/Program Files/Ditect/SwingBetterPrizm/SwingBetterPrizm_Zentrica.exe";
    // COM port number of the serial trigger sensor (1-based).
    int SerialPort = 3;
    // Device of the serial trigger sensor; empty: "/dev/ttyS" + (setting "SerialPort" - 1), the usual
    // name of COM port n on this platform.
    Zek::CStrL SerialDevice;
    // The smartphone provider's own IPv4 address; empty: the first private address of an adapter that
    // is up.
    Zek::CStr KormlundAddress;
    // Where the announcement is sent; empty: the own address with its last number replaced by 255.
    Zek::CStr KormlundBroadcastAddress;
    int KormlundPort = 12345;           // TCP port of the app's connection, named in the announcement
    int KormlundBroadcastPort = 12345;  // UDP port of the announcement
    // Device of the trigger sensor that the interface plug-in reads (its "serialdevice"), told to the
    // plug-in when it is selected; the plug-in's own port, COM4, by default.
    Zek::CStrL PluginSerialDevice = "/dev/ttyS3";
    // The camera sensor's IPv4 address on the local network.
    Zek::CStr SensorAddress = "192.168.2.10";
    // The key that the app must send to open a session. Never logged.
    Zek::CStr KormlundSessionKey = "5E3A1C9F-7B24-4D61-A8E0-3F92C6D471B8";
};

extern ShotInputSettings gShotInputSettings;

// Reads the attributes of the settings root; a missing attribute gives its default.
void ShotInputSettings_Read(const Zek::CXmlNode* root);
// Appends the attributes to the settings root.
void ShotInputSettings_Write(Zek::CXmlNode* root);
