/*
 * Copies the shot input settings between the global object and the attributes of an XML root
 * element. Reading and writing use the same attribute names, so a name changed on one side must be
 * changed on the other. Both do nothing when the root is null.
 */
#include "game/shotinput/ShotInputSettings.h"

#include "engine/core/Xml.h"

ShotInputSettings gShotInputSettings;

void ShotInputSettings_Read(const Zek::CXmlNode* root)
{
    if (!root)
        return;
    // A fresh object supplies the fallbacks, not the current settings. Reading a second file
    // therefore resets each attribute that it lacks, rather than keeping the value from the first.
    const ShotInputSettings defaults;
    ShotInputSettings& s = gShotInputSettings;
    s.SerialDevice = root->GetAttribute("SerialDevice", defaults.SerialDevice.GetBuffer());
    s.PluginSerialDevice = root->GetAttribute("PluginSerialDevice", defaults.PluginSerialDevice.GetBuffer());
    s.KormlundAddress = root->GetAttribute("KormlundAddress", defaults.KormlundAddress.GetBuffer());
    s.KormlundBroadcastAddress =
        root->GetAttribute("KormlundBroadcastAddress", defaults.KormlundBroadcastAddress.GetBuffer());
    s.KormlundPort = root->GetAttributeInt("KormlundPort", defaults.KormlundPort);
    s.KormlundBroadcastPort = root->GetAttributeInt("KormlundBroadcastPort", defaults.KormlundBroadcastPort);
    s.SensorAddress = root->GetAttribute("SensorAddress", defaults.SensorAddress.GetBuffer());
    s.KormlundSessionKey = root->GetAttribute("KormlundSessionKey", defaults.KormlundSessionKey.GetBuffer());
}

void ShotInputSettings_Write(Zek::CXmlNode* root)
{
    if (!root)
        return;
    const ShotInputSettings& s = gShotInputSettings;
    root->AddAttribute("SerialDevice", s.SerialDevice.GetBuffer());
    root->AddAttribute("PluginSerialDevice", s.PluginSerialDevice.GetBuffer());
    root->AddAttribute("KormlundAddress", s.KormlundAddress.GetBuffer());
    root->AddAttribute("KormlundBroadcastAddress", s.KormlundBroadcastAddress.GetBuffer());
    root->AddAttributeInt("KormlundPort", s.KormlundPort);
    root->AddAttributeInt("KormlundBroadcastPort", s.KormlundBroadcastPort);
    root->AddAttribute("SensorAddress", s.SensorAddress.GetBuffer());
    // The key only lands in the file when the user changed it: the built-in one stays out of it.
    if (s.KormlundSessionKey.NotEqual(ShotInputSettings().KormlundSessionKey))
        root->AddAttribute("KormlundSessionKey", s.KormlundSessionKey.GetBuffer());
}
